// The operations that go through a check of state kept beside public fields, each at two
// sizes (10 000 and 20 000 by default):
//   mdread:   a model description of n sliders and n BLEND effects read from text (each
//             effect's slider looked up in its group);
//   mdwrite:  the same description written (each effect's slider looked up again);
//   sliders:  BaMDSliderGroup::findSlider of each of n names;
//   moves:    n elements taken out of one body by hand and added to another
//             (BagBody::addElement asks its index of held elements about each);
//   groups:   BaWFObj::findGroup of n new names, each added when not found;
//   arrays:   n arrays of ints, each grown by append to 8 (the room of the block asked
//             on every append);
//   setup:    a mapping's slider map set up against a group of n sliders, from n names of
//             which nine in ten are missing (each miss posts its warning);
//   fromdata: BaMDModel::setFromModelData of a model data of n bodies under the root, a
//             triangle each (the bodies' element lists first brought in step with the
//             element vectors).
// Each walk's best of five runs in seconds of the thread's processor time, which a busy
// machine's other work does not add to (the short walks repeated within a run, so that a run
// takes tens of milliseconds), and its growth per doubling: linear growth shows as about x2.
// Plain timed program; pin it to one core (taskset).
//
// usage: bench_kept_checks [WALK...] [N...]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animmodel/slider_map.h"
#include "mapping/mapping.h"
#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "scene/body.h"
#include "scene/line.h"
#include "scene/slider_group.h"
#include "toolkit/array.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"

namespace {

constexpr int kRuns = 5;      // best of
constexpr int kRepeats = 20;  // a short walk's repeats within a run

// Processor seconds of this thread.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The best of `runs` runs of `work`, in processor seconds.
double best(const std::function<void()>& work, int runs) {
    double least = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = threadSeconds();
        work();
        least = std::min(least, threadSeconds() - t0);
    }
    return least;
}

std::string sliderName(int k) {
    return "s" + std::to_string(k);
}

// One body, one slider group of n sliders, and a vertex set of n coordinates whose k-th
// vertex has a BLEND effect on slider k.
std::string sliderDescription(int n) {
    std::string t = "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n";
    t += "BODY {\n  NAME: b\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
         "  PARENT_NAME: GLOBAL\n}\n";
    t += "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n";
    for (int k = 0; k < n; ++k) t += "    " + sliderName(k) + "\n";
    t += "  }\n}\nVERTICES {\n  NAME: v\n  COORDINATES {\n";
    for (int k = 0; k < n; ++k) t += "    " + std::to_string(k) + " 0 0\n";
    t += "  }\n  EFFECTS {\n";
    for (int k = 0; k < n; ++k)
        t += "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: " + sliderName(k) +
             "\n      VECTORS {\n        0.1 0 0 " + std::to_string(k + 1) + "\n      }\n    }\n";
    t += "  }\n}\n";
    return t;
}

bool readDescription(const std::string& text, BaMDModel& model) {
    std::istringstream in(text);
    if (model.readWithHeader(in, BtStr("."), false)) return true;
    std::fprintf(stderr, "the generated description did not read\n");
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) std::fprintf(stderr, "  %s\n", m->text().c_str());
    BtGlobalMessages.clear();
    return false;
}

double mdread(int n) {
    const std::string text = sliderDescription(n);
    return best(
        [&] {
            BaMDModel model;
            readDescription(text, model);
        },
        kRuns);
}

double mdwrite(int n) {
    BaMDModel model;
    if (!readDescription(sliderDescription(n), model)) return 0;
    std::size_t size = 0;
    const double s = best(
        [&] {
            std::ostringstream out;
            if (!model.write(out)) std::fprintf(stderr, "the description did not write\n");
            size = out.str().size();
        },
        kRuns);
    if (size == 0) std::fprintf(stderr, "nothing written\n");
    return s;
}

double sliders(int n) {
    BaMDSliderGroup group;
    BtDArray<BtStr> names;
    std::vector<BtStr> wanted;
    for (int k = 0; k < n; ++k) {
        names.append(BtStr(sliderName(k).c_str()));
        wanted.push_back(names.data[k]);
    }
    group.setSliders(names);
    long found = 0;
    const double s = best(
        [&] {
            found = 0;
            for (int r = 0; r < kRepeats; ++r)
                for (const BtStr& name : wanted) found += group.findSlider(name) >= 0;
        },
        kRuns);
    if (found != long(n) * kRepeats) std::fprintf(stderr, "found %ld of %d sliders\n", found, n);
    return s;
}

double moves(int n) {
    double least = 1e30;
    for (int round = 0; round < kRuns; ++round) {
        std::vector<std::unique_ptr<BagBody>> bodies;
        for (int r = 0; r <= kRepeats; ++r) bodies.push_back(std::make_unique<BagBody>());
        for (int k = 0; k < n; ++k) bodies[0]->addElement(new BagLine());
        // Each body in turn hands all its elements on to the next.
        const double t0 = threadSeconds();
        for (int r = 0; r < kRepeats; ++r) {
            BagBody& from = *bodies[std::size_t(r)];
            BagBody& to = *bodies[std::size_t(r) + 1];
            for (int k = 0; k < n; ++k) {
                Bag_BodyElement* e = from.elements.data[k];
                from.elements.data[k] = nullptr;
                to.addElement(e);
            }
            from.usedElementCount = 0;
        }
        const double s = threadSeconds() - t0;
        const int moved = bodies.back()->usedElementCount;
        if (moved != n) std::fprintf(stderr, "moved %d of %d elements\n", moved, n);
        least = std::min(least, s);
    }
    BtGlobalMessages.clear();
    return least;
}

double groups(int n) {
    std::vector<BtStr> names;
    for (int k = 0; k < n; ++k) names.push_back(BtStr(("group" + std::to_string(k)).c_str()));
    std::size_t made = 0;
    const double s = best(
        [&] {
            for (int r = 0; r < kRepeats; ++r) {
                BaWFObj doc;
                for (const BtStr& name : names)
                    if (!doc.findGroup(name)) doc.addGroup(name);
                made = doc.groups().size();
            }
        },
        kRuns);
    if (made != names.size()) std::fprintf(stderr, "made %zu of %d groups\n", made, n);
    return s;
}

double arrays(int n) {
    long sum = 0;
    const double s = best(
        [&] {
            sum = 0;
            for (int r = 0; r < kRepeats; ++r) {
                std::vector<BtArray<int>> all(static_cast<std::size_t>(n));
                for (BtArray<int>& a : all)
                    for (int i = 0; i < 8; ++i) a.append(i);
                for (const BtArray<int>& a : all) sum += a.data[7];
            }
        },
        kRuns);
    if (sum != 7L * n * kRepeats) std::fprintf(stderr, "unexpected sum %ld\n", sum);
    return s;
}

double setup(int n) {
    BagSliderGroup group;
    group.name = "face";
    BtDArray<BagSlider> list(n);
    for (int k = 0; k < n; ++k) list.data[k].name = sliderName(k).c_str();
    group.setSliders(list);
    BtArray<BagSliderGroup*> groups(1);
    groups.data[0] = &group;
    BaBlendEffectMap effects;
    effects.sliderGroup = "face";
    for (int k = 0; k < n; ++k)
        effects.sliders.push_back(
            {BtStr((k % 10 == 0 ? sliderName(k) : "missing" + std::to_string(k)).c_str()), k + 1});
    double least = 1e30;
    int mapped = 0;
    for (int round = 0; round < kRuns; ++round) {
        double spent = 0;
        for (int r = 0; r < kRepeats; ++r) {
            BagSliderGroupMap map;
            const double t0 = threadSeconds();
            map.setUp(effects, groups);
            spent += threadSeconds() - t0;
            mapped = map.entries.count;
            BtGlobalMessages.clear();  // the warnings, outside the time
        }
        least = std::min(least, spent);
    }
    if (mapped != (n + 9) / 10) std::fprintf(stderr, "mapped %d of %d sliders\n", mapped, (n + 9) / 10);
    return least;
}

double fromdata(int n) {
    BaModelData md;
    md.addRootBody();
    BaMaterial material;
    material.setDefaults(1);
    material.name = "skin";
    md.addMaterial(material);
    for (int k = 1; k <= n; ++k) {
        md.addBody(k, 0, ("body" + std::to_string(k)).c_str(), BtCoordSystem::identity);
        BaPolygon p;
        p.bodyId = k;
        p.materialId = 1;
        BtDArray<BaVertex> corners;
        const float x = float(k);
        corners.append(BaVertex(BtPoint(x, 0, 0)));
        corners.append(BaVertex(BtPoint(x + 1, 0, 0)));
        corners.append(BaVertex(BtPoint(x, 1, 0)));
        p.setVertices(corners);
        md.addPolygon(k, p);
    }
    int geometries = 0;
    const double s = best(
        [&] {
            BaMDModel model;
            model.setFromModelData(md, true);
            geometries = model.geometries.count;
        },
        kRuns);
    if (geometries != n) std::fprintf(stderr, "%d geometries for %d bodies\n", geometries, n);
    BtGlobalMessages.clear();
    return s;
}

struct Walk {
    const char* name;
    double (*run)(int);
};

const Walk kWalks[] = {{"mdread", mdread}, {"mdwrite", mdwrite}, {"sliders", sliders}, {"moves", moves},
                       {"groups", groups}, {"arrays", arrays},   {"setup", setup},     {"fromdata", fromdata}};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> chosen;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (*a >= '0' && *a <= '9')
            sizes.push_back(std::atoi(a));
        else
            chosen.push_back(a);
    }
    if (sizes.empty()) sizes = {10000, 20000};
    std::printf("%-10s", "walk");
    for (int n : sizes) std::printf("%12d", n);
    std::printf("   growth per doubling\n");
    for (const Walk& w : kWalks) {
        bool wanted = chosen.empty();
        for (const std::string& c : chosen) wanted = wanted || c == w.name;
        if (!wanted) continue;
        std::printf("%-10s", w.name);
        std::vector<double> times;
        for (int n : sizes) {
            times.push_back(w.run(n));
            std::printf("%12.4f", times.back());
            std::fflush(stdout);
        }
        std::printf("  ");
        for (std::size_t i = 1; i < times.size(); ++i) {
            // Per doubling of n, whatever the step between the sizes.
            const double ratio = times[i] / (times[i - 1] > 0 ? times[i - 1] : 1e-9);
            const double doublings = std::log2(double(sizes[i]) / double(sizes[i - 1]));
            std::printf(" x%.2f", doublings > 0 ? std::pow(ratio, 1.0 / doublings) : ratio);
        }
        std::printf("\n");
    }
    return 0;
}
