// Walks of the body tree over children lists that a caller linked into loops: posed global
// frames and the searches for mapped bodies end, with the answers of the tree without the
// extra link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/globalize_geometry.h"
#include "mapping/mapping.h"
#include "mapping/retarget_motion.h"
#include "mapping/tests/pose_test_util.h"

namespace mapping_posed_globals_loops {

TEST(PosedGlobalsChildLoops, LoopsBelowTheStartEndWithTheTreesFrames) {
    struct Case {
        const char* what;
        int parent, child;  // parent.addChild(child), by id
    };
    const std::vector<Case> cases = {
        {"two bodies list each other", 2, 1},
        {"a body lists itself", 3, 3},
        {"a leaf lists the root", 4, 0},
    };
    posetest::Tree plain;
    BaMapping mapping;
    posetest::AddMap(mapping, 1, "tx:1 rz:2");
    posetest::AddMap(mapping, 2, "rx:3");
    BaFrame frame = posetest::ZeroFrame(3);
    const float values[3] = {0.5f, 0.3f, -0.2f};
    for (int i = 0; i < 3; ++i) frame.data[i].value = values[i];
    BtDArray<BtCoordSystem> expected(5, BtCoordSystem::identity);
    BaComputePosedGlobals(expected, plain.model, mapping, frame, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        posetest::Tree looped;
        looped.model.bodies.data[k.parent]->addChild(looped.model.bodies.data[k.child]);
        BtDArray<BtCoordSystem> out(5, BtCoordSystem::identity);
        BaComputePosedGlobals(out, looped.model, mapping, frame, 0);
        for (int id = 0; id < 5; ++id)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(out.data[id].m[r][c], expected.data[id].m[r][c]) << id;
    }
}

TEST(PosedGlobalsChildLoops, MappedBodySearchesEndWithTheTreesAnswers) {
    // Tree: hips 1 (spine 2 (head 3), leg 4); only the head is mapped.
    const std::vector<std::pair<int, int>> links = {{2, 1}, {3, 3}, {4, 1}, {3, 0}};
    for (const auto& [parent, child] : links) {
        SCOPED_TRACE(std::to_string(parent) + " lists " + std::to_string(child));
        posetest::Tree looped;
        looped.model.bodies.data[parent]->addChild(looped.model.bodies.data[child]);
        BaMapping mapping;
        posetest::AddMap(mapping, 3, "rz:1");
        EXPECT_TRUE(BaHasMappedDescendant(*looped.hips, mapping));
        BtDoubleLinkedList top;
        BaCollectTopMappedBodies(top, looped.model, mapping);
        std::vector<int> ids;
        while (top.count > 0) {
            auto* cell = static_cast<const BaBody**>(top.removeAt(0));
            ids.push_back((*cell)->id());
            delete cell;
        }
        EXPECT_EQ(ids, std::vector<int>{3});
    }
}

}  // namespace mapping_posed_globals_loops
