// Which earlier effects a vertex keeps when seam skin weights are given: a vertex that gets
// weights loses every effect it had; one that gets none keeps them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/flex_coincident.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/tests/skin_weight_test_util.h"
#include "toolkit/list.h"

namespace seam_vertex_effects {

using mdedit::AddBody;
using mdedit::AddPolygon;
using skintest::Effects;

using Effect = std::function<Ba_VertexEffect*()>;

struct Kind {
    const char* name;
    Effect make;
    const char* shown;  // as Effects() lists it
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"morph", [] { return new BaVertexMorphL1V2Effect(); }, "kind 0"},
        {"bulge", [] { return new BaVertexBulgeEffect(); }, "kind 1"},
        {"blend", [] { return new BaVertexBlendEffect(BtPoint(0, 0, 1), "face", "smile"); }, "kind 4"},
        {"flex", [] { return new BaVertexFlexEffect(0.9f); }, "flex 0.900"},
        {"flex2", [] { return new BaVertexFlex2Effect(0.7f, 3); }, "flex2 3 0.700"},
    };
    return kinds;
}

// Body 1 and body 2 (both under the root) meet at (0, 0, 0); body 3 stands apart. The
// first vertex of each polygon is the one probed.
struct Model {
    BaModelData md;
    BaPolygon* one;
    BaPolygon* two;
    BaPolygon* alone;
    Model() {
        md.addRootBody();
        AddBody(md, 1, 0);
        AddBody(md, 2, 0);
        AddBody(md, 3, 0);
        one = AddPolygon(md, 1, 0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        two = AddPolygon(md, 2, 0, {{0, 0, 0}, {-1, 0, 0}, {-1, -1, 0}});
        alone = AddPolygon(md, 3, 0, {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}});
    }
};

class SeamVertexEffects : public mdedit::ModelDataFixture {
protected:
    void TearDown() override {
        BaFlexTolerance = 0.001f;
        mdedit::ModelDataFixture::TearDown();
    }
};

TEST_F(SeamVertexEffects, AVertexThatGetsWeightsLosesEveryEarlierEffect) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Model m;
        m.one->vertices.data[0].addEffect(k.make());
        m.one->vertices.data[0].addEffect(k.make());
        m.alone->vertices.data[0].addEffect(k.make());
        BtDoubleLinkedList all;
        BaFlexCoincidentVertices(m.md, *m.md.bodies.data[0], all, 0.001f);
        EXPECT_EQ(Effects(m.one->vertices.data[0]), std::vector<std::string>{"flex2 2 0.500"});
        EXPECT_EQ(Effects(m.two->vertices.data[0]), std::vector<std::string>{"flex2 1 0.500"});
        // Off the seam nothing changes.
        EXPECT_EQ(Effects(m.alone->vertices.data[0]), std::vector<std::string>{k.shown});
    }
}

// A body list that leaves out both bodies of a seam gives its vertices no weights, so they
// keep what they had; applied twice, the weights are the same.
TEST_F(SeamVertexEffects, VerticesOfPairsLeftOutKeepTheirEffects) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Model m;
        m.one->vertices.data[0].addEffect(k.make());
        BtList<int> onlyThree;
        onlyThree.append(3);
        BaFlexCoincidentVertices(m.md, *m.md.bodies.data[0], onlyThree, 0.001f);
        EXPECT_EQ(Effects(m.one->vertices.data[0]), std::vector<std::string>{k.shown});
        BtDoubleLinkedList all;
        BaFlexCoincidentVertices(m.md, *m.md.bodies.data[0], all, 0.001f);
        BaFlexCoincidentVertices(m.md, *m.md.bodies.data[0], all, 0.001f);
        EXPECT_EQ(Effects(m.one->vertices.data[0]), std::vector<std::string>{"flex2 2 0.500"});
    }
}

}  // namespace seam_vertex_effects
