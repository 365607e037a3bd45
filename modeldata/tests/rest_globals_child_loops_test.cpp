// Rest global frames over children lists that a caller linked into loops: the walk ends
// and each body still gets its frame from its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/model_data.h"

namespace md_rest_globals_loops {

BtCoordSystem Shifted(float x) {
    BtCoordSystem cs = BtCoordSystem::identity;
    cs.m[3][0] = x;
    return cs;
}

TEST(RestGlobalsChildLoops, LoopsBelowTheStartEndAndEveryBodyIsFilled) {
    struct Case {
        const char* what;
        int parent, child;  // parent.addChild(child), by id
    };
    const std::vector<Case> cases = {
        {"two bodies list each other", 2, 1},
        {"a body lists itself", 2, 2},
        {"the deepest lists the root", 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BaModelData model;
        model.addRootBody();
        model.addBody(1, 0, "a", Shifted(1));
        model.addBody(2, 1, "b", Shifted(2));
        model.addBody(3, 2, "c", Shifted(4));
        model.bodies.data[k.parent]->addChild(model.bodies.data[k.child]);
        BtDArray<BtCoordSystem> out(4, Shifted(-100));
        BaComputeRestGlobals(out, model, 0);
        EXPECT_EQ(out.data[0].m[3][0], 0.0f);
        EXPECT_EQ(out.data[1].m[3][0], 1.0f);
        EXPECT_EQ(out.data[2].m[3][0], 3.0f);
        EXPECT_EQ(out.data[3].m[3][0], 7.0f);
    }
}

}  // namespace md_rest_globals_loops
