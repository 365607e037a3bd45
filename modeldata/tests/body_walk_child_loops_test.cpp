// The model data's subtree walks over children lists that a caller linked into loops:
// each body is met once and the walk ends.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"

namespace md_body_walk_loops {

// Root, a (1), b (2) below a, c (3) below b; then parent.addChild(child) by id.
void Chain(BaModelData& model, int parent, int child) {
    model.addRootBody();
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    model.addBody(2, 1, "b", BtCoordSystem::identity);
    model.addBody(3, 2, "c", BtCoordSystem::identity);
    model.bodies.data[parent]->addChild(model.bodies.data[child]);
}

TEST(BodyWalkChildLoops, EachBodyOnceAndTheWalkEnds) {
    struct Case {
        const char* what;
        int parent, child;
    };
    const std::vector<Case> cases = {
        {"two bodies list each other", 2, 1},
        {"a body lists itself", 3, 3},
        {"a leaf lists the root", 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BaModelData model;
        Chain(model, k.parent, k.child);

        std::set<BtStr> names;
        model.collectBodyNames(names);
        // The root too where a leaf lists it.
        std::set<BtStr> expected{"a", "b", "c"};
        if (k.child == 0) expected.insert(BtStr("ReferenceSystemZero"));
        EXPECT_EQ(names, expected);

        BtList<BaBody*> leaves;
        BaCollectLeafBodies(model.bodies.data[1], leaves);
        EXPECT_LE(leaves.count, 1);

        BaPolygon p;
        p.bodyId = 2;
        p.materialId = 4;
        for (const BtPoint& q : {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0)}) p.vertices.append(BaVertex(q));
        p.numVertices = 3;
        BaPolygon* stored = model.addPolygon(2, p);
        model.remapMaterialIds(model.bodies.data[1], std::map<int, int>{{4, 5}});
        EXPECT_EQ(stored->materialId, 5);
    }
}

}  // namespace md_body_walk_loops
