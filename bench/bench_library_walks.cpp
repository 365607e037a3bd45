// The library walks over body and animation trees and over wide key lists, on chains
// (depth = n) and wide trees (one parent of n children) of 25 000, 50 000 and 100 000:
//   lastframe: BagRangeFinder::lastFrameInTree over a tree of animations;
//   match:     BaMatchModels of two models of the tree, mapped every seventh body;
//   normals:   BagModel::combineVertexNormalsAcrossBodies of a model of small bodies (the
//              body-box pick and the coincident-vertex search);
//   groups:    BaWFObj::findGroup of every group of a document of n groups (a tenth named
//              twice);
//   tags:      BtTagNode::setValue of n keys under one node, then find of each.
// Each walk's best of three runs in seconds, and its growth per doubling: linear growth
// shows as about x2. Plain timed program; pin it to one core (taskset).
//
// usage: bench_library_walks [WALK...] [N...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "bench/bench_support.h"
#include "mapping/anim_mapping.h"
#include "mapping/match_models.h"
#include "mapping/motion.h"
#include "mapping/unlocked_body_map.h"
#include "mapping/unlocked_transform.h"
#include "modeldata/model_data.h"
#include "scene/model.h"
#include "toolkit/message_list.h"
#include "toolkit/tag_node.h"
#include "wavefront/wf_obj.h"

namespace {

int parentOf(bool chain, int k) {  // bodies and animations numbered from 0
    return k == 0 ? -1 : (chain ? k - 1 : 0);
}

double lastFrame(bool chain, int n) {
    BaMotion motion;
    motion.numSysVars = 1;
    for (int id = 1; id <= 3; ++id) motion.adoptFrame(new BaFrame(id, 1));
    std::vector<std::unique_ptr<BagAnim>> anims;
    for (int k = 0; k < n; ++k) {
        anims.push_back(std::make_unique<BagAnim>());
        if (k % 3 == 0) anims.back()->setMotion(&motion);
        anims.back()->frameOffset = k % 4;
    }
    // Linked directly: the walk is timed, not the building of the tree.
    for (int k = 1; k < n; ++k) {
        BagAnim* parent = anims[std::size_t(parentOf(chain, k))].get();
        parent->children.push_back(anims[std::size_t(k)].get());
        anims[std::size_t(k)]->parent = parent;
    }
    BagDefaultRangeFinder finder;
    int last = 0;
    const double s = seconds([&] { last = finder.lastFrameInTree(anims[0].get()); });
    if (last < 3) std::fprintf(stderr, "unexpected last frame %d\n", last);
    // Unlinked again the way they were linked, so that no animation looks for itself among
    // its parent's children on the way out.
    for (auto& a : anims) {
        a->children.clear();
        a->parent = nullptr;
    }
    return s;
}

double match(bool chain, int n) {
    BaModelData a, b;
    BaMapping mapping;
    for (BaModelData* m : {&a, &b}) {
        m->addRootBody();
        for (int k = 0; k < n; ++k) {
            BtCoordSystem frame = BtCoordSystem::identity;
            frame.m[3][0] = chain ? 0.0f : 0.01f * float(k);  // siblings apart
            frame.m[3][1] = 1.0f;
            const std::string name = (m == &a ? "a" : "b") + std::to_string(k + 1);
            m->addBody(k + 1, parentOf(chain, k) + 1, name.c_str(), frame);
        }
    }
    for (int k = 0; k < n; k += 7) {
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = k + 1;
        map->appendTransform(BaDofIndexFromName(BtStr("rx")), 1);
        mapping.adoptBodyMap(map);
    }
    BaAnimMapping ma(mapping), mb(mapping);
    bool matched = false;
    const double s = seconds([&] {
        std::map<BtStr, BtStr> names;
        matched = BaMatchModels(a, ma, b, mb, &names, false);
    });
    if (!matched) std::fprintf(stderr, "the models did not match\n");
    return s;
}

double normals(bool chain, int n) {
    // Three vertices and two polygons a body; a chain climbs so that each body's box meets
    // its neighbours', a wide tree spreads the children over a grid.
    std::ostringstream text;
    text << "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n";
    for (int k = 0; k < n; ++k) {
        const int p = parentOf(chain, k);
        const double tx = p < 0 || chain ? 0.0 : 2.0 * (k % 300), ty = p < 0 ? 0.0 : (chain ? 0.6 : 2.0 * (k / 300));
        text << "BODY {\n  NAME: b" << k + 1 << "\n  ID: " << k + 1 << "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " << tx
             << ' ' << ty << " 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " << (p < 0 ? std::string("GLOBAL") : "b" + std::to_string(p + 1))
             << "\n}\n";
    }
    text << "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";
    for (int k = 0; k < n; ++k)
        text << "VERTICES {\n  NAME: v" << k + 1 << "\n  COORDINATES {\n    -0.5 0 0\n    0.5 0 0\n    0 1 0\n  }\n}\n";
    for (int k = 0; k < n; ++k)
        text << "GEOMETRY {\n  BODY: b" << k + 1 << "\n  VERTICES: v" << k + 1
             << "\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n      1 3 2\n    }\n  }\n}\n";
    std::istringstream in(text.str());
    BagModel model;
    if (!model.read(in, BtStr("."))) {
        std::fprintf(stderr, "the generated model did not read\n");
        for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) std::fprintf(stderr, "  %s\n", m->text().c_str());
        BtGlobalMessages.clear();
        return 0;
    }
    return seconds([&] { model.combineVertexNormalsAcrossBodies(); });
}

double groups(int n) {
    BaWFObj doc;
    std::vector<BtStr> names;
    for (int k = 0; k < n; ++k) {
        names.push_back(BtStr(("group" + std::to_string(k % 10 == 9 ? k - 1 : k)).c_str()));
        doc.addGroup(names.back());
    }
    std::size_t found = 0;
    const double s = seconds([&] {
        found = 0;
        for (const BtStr& name : names) found += doc.findGroup(name) != nullptr;
    });
    if (found != names.size()) std::fprintf(stderr, "groups not found\n");
    return s;
}

double tags(int n) {
    std::vector<BtStr> paths;
    for (int k = 0; k < n; ++k) paths.push_back(BtStr(("user.key" + std::to_string(k) + "x").c_str()));
    std::size_t found = 0;
    const double s = seconds([&] {
        BtTagNode root;
        for (const BtStr& path : paths) root.setValue(path, BtStr("1"));
        found = 0;
        for (const BtStr& path : paths) found += root.find(path) != nullptr;
    });
    if (found != paths.size()) std::fprintf(stderr, "tags not found\n");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::vector<std::string> only;  // walk names given: those only
    for (int i = 1; i < argc; ++i) {
        if (std::atoi(argv[i]) > 0) {
            sizes.push_back(std::atoi(argv[i]));
        } else {
            only.push_back(argv[i]);
        }
    }
    if (sizes.empty()) sizes = {25000, 50000, 100000};
    struct Row {
        const char* walk;
        const char* shape;
        double (*run)(bool, int);
        bool chain;
    };
    const Row rows[] = {
        {"lastframe", "chain", lastFrame, true},
        {"lastframe", "wide", lastFrame, false},
        {"match", "chain", match, true},
        {"match", "wide", match, false},
        {"normals", "chain", normals, true},
        {"normals", "wide", normals, false},
        {"groups", "-", [](bool, int n) { return groups(n); }, false},
        {"tags", "-", [](bool, int n) { return tags(n); }, false},
    };
    std::printf("%-10s %-6s", "walk", "shape");
    for (int n : sizes) std::printf(" %12d", n);
    std::printf("   growth per doubling\n");
    for (const Row& row : rows) {
        if (!only.empty() && std::find(only.begin(), only.end(), row.walk) == only.end()) continue;
        std::printf("%-10s %-6s", row.walk, row.shape);
        std::vector<double> s;
        for (int n : sizes) {
            s.push_back(row.run(row.chain, n));
            std::printf(" %11.4fs", s.back());
            std::fflush(stdout);
        }
        std::printf("  ");
        for (std::size_t i = 1; i < s.size(); ++i) std::printf(" x%.2f", s[i - 1] > 0 ? s[i] / s[i - 1] : 0.0);
        std::printf("\n");
    }
    return 0;
}
