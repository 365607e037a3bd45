// Loops of the per-body members of the model data over every body of a model of n bodies
// with 100 quadrilaterals each (1 000 and 2 000 bodies by default):
//   take:        takeBodyPolygons of each body, beside the same loop written out as the
//                scan of the model's vector that a take is;
//   delete:      deleteBodyPolygons of each body, beside the loop of its steps: the body's
//                list emptied, its polygons taken out and deleted;
//   triangulate: triangulateBody of each body, beside the loop of its steps: the fan
//                triangles made, deleteBodyPolygons, setBodyPolygons with the triangles,
//                and the triangles deleted (the model holds copies);
//   add:         addBodyPolygons of 100 quadrilaterals to each body;
//   set:         setBodyPolygons of 100 triangles to each of n more bodies, whose old
//                polygons are gone (as the member's callers leave them), beside the n
//                bodies with their quadrilaterals;
//   describe:    BaMDModel::addBodyOf of each body, into one description;
//   remove:      removeBody of each body, beside the loop of its own steps (bones deleted,
//                children handed on, body unlinked and deleted), for the figures only.
// A take or a delete scans the model's vector, so their loops grow with the square of the
// bodies; each is shown beside the loop of its steps. The add, set and describe loops grow
// linearly (x2 per doubling). Each figure is the best of five runs in seconds of the thread's
// processor time, a run of a member's loop and one of its steps taken in turn; the model of
// each run is made outside the time. Plain timed program; pin
// it to one core (taskset).
//
// usage: bench_body_family [LOOP...] [N...]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

constexpr int kQuads = 100;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

BaPolygon quad(int body, float x, float y) {
    BaPolygon p;
    p.bodyId = body;
    p.materialId = 1;
    BtDArray<BaVertex> v;
    v.append(BaVertex(x, y, 0));
    v.append(BaVertex(x + 1, y, 0));
    v.append(BaVertex(x + 1, y + 1, 0));
    v.append(BaVertex(x, y + 1, 0));
    p.setVertices(v);
    return p;
}

// Bodies 1 to n under the root with 100 quadrilaterals each, then `empty` bodies without.
std::unique_ptr<BaModelData> makeModel(int n, int empty = 0) {
    auto md = std::make_unique<BaModelData>();
    md->addRootBody();
    BaMaterial m;
    m.setDefaults(1);
    md->addMaterial(m);
    for (int b = 1; b <= n + empty; ++b) {
        md->addBody(b, 0, ("b" + std::to_string(b)).c_str(), BtCoordSystem::identity);
        if (b > n) continue;
        for (int k = 0; k < kQuads; ++k) md->addPolygon(b, quad(b, static_cast<float>(k), static_cast<float>(b)));
    }
    return md;
}

struct Figures {
    double member = 0;
    double steps = -1;  // -1: no loop of steps
};

using Loop = std::function<void(BaModelData&)>;

// Seconds of one run of `loop` on a fresh model from `make`.
double once(const std::function<std::unique_ptr<BaModelData>()>& make, const Loop& loop) {
    auto md = make();
    const double t0 = threadSeconds();
    loop(*md);
    const double s = threadSeconds() - t0;
    md.reset();
    BtGlobalMessages.clear();
    return s;
}

// Best of five runs of the member's loop and, taken in turn with them so that a busy
// machine weighs on both alike, of the loop of its steps.
void best(Figures& f, const std::function<std::unique_ptr<BaModelData>()>& make, const Loop& member,
          const Loop& steps = nullptr) {
    f.member = 1e30;
    if (steps) f.steps = 1e30;
    for (int run = 0; run < 5; ++run) {
        f.member = std::min(f.member, once(make, member));
        if (steps) f.steps = std::min(f.steps, once(make, steps));
    }
}

// The take of the member's description: the elements of the body's id go to the end of
// the output, the others stay in order.
void takeBySteps(std::vector<BaPolygon*>& vec, std::vector<BaPolygon*>& out, int body) {
    size_t kept = 0;
    for (BaPolygon* e : vec) {
        if (e && e->bodyId == body)
            out.push_back(e);
        else
            vec[kept++] = e;
    }
    vec.resize(kept);
}

// The fan triangles of the body's polygons, each of area, as new polygons.
std::vector<BaPolygon*> fanTriangles(const BaBody& body) {
    std::vector<BaPolygon*> out;
    out.reserve(1000);
    for (uint64_t i = 0; i < body.polygonList.used(); ++i) {
        const BaPolygon* s = body.polygonList.slots[i];
        if (!s) continue;
        const BaVertex* v = s->vertices.data;
        for (int k = 1; k + 1 < s->vertices.count; ++k) {
            if (!(BtPoint(v[k] - v[0], v[k + 1] - v[0]).length() > 0.0f)) continue;
            auto* t = new BaPolygon;
            t->bodyId = s->bodyId;
            t->materialId = s->materialId;
            BtDArray<BaVertex> corners;
            corners.append(v[0]);
            corners.append(v[k]);
            corners.append(v[k + 1]);
            t->setVertices(corners);
            out.push_back(t);
        }
    }
    return out;
}

Figures run(const std::string& loop, int n) {
    auto model = [n] { return makeModel(n); };
    Figures f;
    if (loop == "take") {
        best(f, model, [n](BaModelData& md) {
            std::vector<BaPolygon*> out;
            for (int b = 1; b <= n; ++b) md.takeBodyPolygons(out, b);
            md.polygons.swap(out);  // the model deletes them
        },
             [n](BaModelData& md) {
            std::vector<BaPolygon*> out;
            for (int b = 1; b <= n; ++b) takeBySteps(md.polygons, out, b);
            md.polygons.swap(out);
        });
    } else if (loop == "delete") {
        best(f, model, [n](BaModelData& md) {
            for (int b = 1; b <= n; ++b) md.deleteBodyPolygons(b);
        },
             [n](BaModelData& md) {
            for (int b = 1; b <= n; ++b) {
                md.bodies.data[b]->clearPolygons();
                std::vector<BaPolygon*> gone;
                md.takeBodyPolygons(gone, b);
                for (BaPolygon* e : gone) delete e;
            }
        });
    } else if (loop == "triangulate") {
        best(f, model, [n](BaModelData& md) {
            for (int b = 1; b <= n; ++b) md.triangulateBody(md.bodies.data[b]);
        },
             [n](BaModelData& md) {
            for (int b = 1; b <= n; ++b) {
                std::vector<BaPolygon*> triangles = fanTriangles(*md.bodies.data[b]);
                md.deleteBodyPolygons(b);
                md.setBodyPolygons(b, triangles);
                for (BaPolygon* t : triangles) delete t;
            }
        });
    } else if (loop == "add") {
        std::vector<BaPolygon> given;
        for (int k = 0; k < kQuads; ++k) given.push_back(quad(0, static_cast<float>(k), -1.0f));
        std::vector<BaPolygon*> pointers;
        for (BaPolygon& p : given) pointers.push_back(&p);
        best(f, model, [n, &pointers](BaModelData& md) {
            for (int b = 1; b <= n; ++b) md.addBodyPolygons(b, pointers);
        });
    } else if (loop == "set") {
        std::vector<BaPolygon*> triangles;
        {
            auto one = makeModel(1);
            one->triangulate();
            for (BaPolygon* p : one->polygons) triangles.push_back(new BaPolygon(*p));
        }
        best(f, [n] { return makeModel(n, n); },
                        [n, &triangles](BaModelData& md) {
                            for (int b = n + 1; b <= 2 * n; ++b) md.setBodyPolygons(b, triangles);
                        });
        for (BaPolygon* t : triangles) delete t;
    } else if (loop == "describe") {
        best(f, model, [n](BaModelData& md) {
            BaMDModel d;
            for (int b = 1; b <= n; ++b) d.addBodyOf(md, b, 0);
        });
    } else if (loop == "remove") {
        best(f, model, [n](BaModelData& md) {
            for (int b = 1; b <= n; ++b) md.removeBody(md.bodies.data[b]);
        },
             [n](BaModelData& md) {
            for (int b = 1; b <= n; ++b) {
                BaBody* body = md.bodies.data[b];
                md.deleteBodyBones(b);
                if (BaBody* parent = body->parent()) parent->removeChild(body);
                md.bodies.data[b] = nullptr;
                delete body;
            }
            int count = md.bodies.count;
            while (count > 1 && !md.bodies.data[count - 1]) --count;
            md.bodies.setCount(count);
        });
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> loops;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n > 0)
            sizes.push_back(n);
        else
            loops.push_back(argv[i]);
    }
    if (loops.empty()) loops = {"take", "delete", "triangulate", "add", "set", "describe", "remove"};
    if (sizes.empty()) sizes = {1000, 2000};
    std::printf("%-12s %8s %12s %12s %10s %10s\n", "loop", "bodies", "member s", "steps s", "ratio", "growth");
    for (const std::string& loop : loops) {
        double previous = 0;
        for (int n : sizes) {
            const Figures f = run(loop, n);
            char ratio[32] = "-", steps[32] = "-", growth[32] = "-";
            if (f.steps >= 0) {
                std::snprintf(steps, sizeof steps, "%.4f", f.steps);
                std::snprintf(ratio, sizeof ratio, "%.2f", f.member / f.steps);
            }
            if (previous > 0) std::snprintf(growth, sizeof growth, "x%.2f", f.member / previous);
            std::printf("%-12s %8d %12.4f %12s %10s %10s\n", loop.c_str(), n, f.member, steps, ratio, growth);
            std::fflush(stdout);
            previous = f.member;
        }
    }
    return 0;
}
