// Body scalings of scene bodies and of the scene model carry the blend shapes with the
// geometry: a posed shape is the shape of the scaled geometry, and the removal gives the
// offsets back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scene/model.h"
#include "scene/tests/rig_support.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace sceneblendshapes {

// The rig's text with a slider group and, in every vertex block, blend offsets on the
// first, fourth and seventh vertices.
std::string shapedText(const testrigs::Rig& rig, float flexWeight) {
    // The rig's own model text is the base; flexWeight goes to it unchanged, and the blend offsets
    // are spliced into that text below.
    std::string text = scenerig::rigModelText(rig, flexWeight);
    const std::string blend =
        "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n"
        "        0 0.5 0 1\n        0.3 -0.2 0.4 4\n        0.1 0.1 -0.6 7\n      }\n    }\n";
    // The group "face" with slider "smile" is declared before the first vertex block, so it comes
    // ahead of every BLEND that names it.
    text.insert(text.find("VERTICES {"), "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n");
    // Each pass finds the next coordinate block; the search starts at the end of the previous one,
    // so a block is handled once.
    for (size_t at = 0; (at = text.find("  COORDINATES {\n", at)) != std::string::npos;) {
        // A coordinate block ends at the first two-space closing brace after it; end points just
        // past that brace and its newline.
        const size_t end = text.find("  }\n", at) + 4;
        const std::string effects = "  EFFECTS {\n";
        // If an EFFECTS block already follows the coordinates, the blend becomes its first entry;
        // otherwise a new EFFECTS block holding only the blend is opened there.
        if (text.compare(end, effects.size(), effects) == 0)
            text.insert(end + effects.size(), blend);
        else
            text.insert(end, effects + blend + "  }\n");
        at = end;
    }
    return text;
}

bool read(BagModel& m, const std::string& text) {
    std::istringstream in(text);
    return m.read(in, BtStr("."));
}

// Sums the offsets of every Blend effect on the vertex and ignores other effect kinds, so a vertex
// without blends gives (0, 0, 0).
BtPoint blendOffset(const BagVertex& v) {
    BtPoint sum(0, 0, 0);
    for (int k = 0; k < v.effects.count; ++k)
        if (v.effects.data[k]->kind == Ba_VertexEffect::Blend)
            sum += static_cast<const BagVertexBlendEffect*>(v.effects.data[k])->offset;
    return sum;
}

// A vertex counts as weighted as soon as it has one Flex or Flex2 effect.
bool weighted(const BagVertex& v) {
    for (int k = 0; k < v.effects.count; ++k)
        if (v.effects.data[k]->kind == Ba_VertexEffect::Flex || v.effects.data[k]->kind == Ba_VertexEffect::Flex2)
            return true;
    return false;
}

// The shape at slider value 1 made the model's rest geometry.
void bake(BagModel& m) {
    // Body ids start at 1; an id for which body() returns null is skipped.
    for (int id = 1; id < m.bodies.count; ++id) {
        BagBody* b = m.body(id);
        if (!b) continue;
        for (int i = 0; i < b->vertices.count; ++i) {
            BagVertex* v = b->vertices.data[i];
            // The vertex moves to its shape at slider value 1. Its blend effects stay on it, but
            // only positions are read from the baked model.
            const BtPoint p = *v + blendOffset(*v);
            v->set(p.x, p.y, p.z);
        }
        // Called once per body, after all of its vertices have moved.
        b->storeEffectVertexRest();
    }
}

// Every vertex of every body, posed at 1 (position plus offsets) or as it is.
std::vector<BtPoint> vertices(const BagModel& m, bool posed) {
    // vertices, offsets and weights all walk bodies by rising id and then vertices by index.
    // Element i therefore names the same vertex in all three lists, and in two models read from
    // the same text.
    std::vector<BtPoint> out;
    for (int id = 1; id < m.bodies.count; ++id)
        if (const BagBody* b = m.body(id))
            for (int i = 0; i < b->vertices.count; ++i)
                out.push_back(posed ? *b->vertices.data[i] + blendOffset(*b->vertices.data[i])
                                    : BtPoint(*b->vertices.data[i]));
    return out;
}

std::vector<BtPoint> offsets(const BagModel& m) {
    std::vector<BtPoint> out;
    for (int id = 1; id < m.bodies.count; ++id)
        if (const BagBody* b = m.body(id))
            for (int i = 0; i < b->vertices.count; ++i) out.push_back(blendOffset(*b->vertices.data[i]));
    return out;
}

std::vector<bool> weights(const BagModel& m) {
    std::vector<bool> out;
    for (int id = 1; id < m.bodies.count; ++id)
        if (const BagBody* b = m.body(id))
            for (int i = 0; i < b->vertices.count; ++i) out.push_back(weighted(*b->vertices.data[i]));
    return out;
}

// Picks the scaling entry point under test: a body's apply/remove, a body's geometry
// scale/unscale, or the model's scaling set.
enum class Op { BodyApply, BodyGeometry, ModelSet };

struct Case {
    const char* name;
    Op op;
    float flexWeight;
    bool doubled;  // (2, 2, 2) along unturned axes: everything comes back exactly
};

void run(BagModel& m, const scenerig::RigIds& ids, const Case& c, const testrigs::Rig& rig, bool undo) {
    // The measured body's scaling comes from the rig, with ids.child passed as its child list.
    BaBodyScaling s = scenerig::rigScaling(rig, *m.body(ids.measured), {ids.child});
    // Doubling replaces the rig's scaling with a uniform 2 and an identity rotation. Multiplying
    // by 2 and halving are exact in floating point, so values can come back bit for bit.
    if (c.doubled) {
        s.scaling = BtPoint(2, 2, 2);
        s.rotation.setDiagonal(1.0f);
    }
    BagBody* body = m.body(ids.measured);
    switch (c.op) {
    case Op::BodyApply:
        if (undo)
            body->removeBodyScaling(s, m.bodies);
        else
            body->applyBodyScaling(s, m.bodies);
        break;
    case Op::BodyGeometry:
        if (undo)
            body->unscaleGeometry(s, m.bodies);
        else
            body->scaleGeometry(s, m.bodies);
        break;
    case Op::ModelSet:
        if (undo) {
            // The removal takes no set; it undoes whatever setBodyScalings installed.
            m.removeBodyScalings();
        } else {
            BaBodyScalingSet set;
            set.add(s);
            // The child gets its own rig scaling, with no children of its own. In the doubled case
            // it is a uniform 0.5 with identity rotation, so it stays a power of two.
            BaBodyScaling child = scenerig::rigScaling(rig, *m.body(ids.child), {});
            if (c.doubled) {
                child.scaling = BtPoint(0.5f, 0.5f, 0.5f);
                child.rotation.setDiagonal(1.0f);
            }
            set.add(child);
            m.setBodyScalings(set);
        }
        break;
    }
}

// Allows 1e-4 per coordinate. A size mismatch stops this helper only, not the calling test.
void expectSame(const std::vector<BtPoint>& a, const std::vector<BtPoint>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-4) << what << " " << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-4) << what << " " << i;
        EXPECT_NEAR(a[i].z, b[i].z, 1e-4) << what << " " << i;
    }
}

class SceneScalingBlendShapes : public ::testing::TestWithParam<testrigs::Rig> {};

TEST_P(SceneScalingBlendShapes, ShapesScaleWithTheGeometryAndComeBack) {
    const Case cases[] = {
        {"body scaling applied and removed", Op::BodyApply, 0.0f, false},
        {"body scaling doubled", Op::BodyApply, 0.0f, true},
        {"geometry scaled and unscaled", Op::BodyGeometry, 0.0f, false},
        {"geometry doubled", Op::BodyGeometry, 0.0f, true},
        {"model scalings set and removed", Op::ModelSet, 0.0f, false},
        {"model scalings, weighted vertices", Op::ModelSet, 0.5f, false},
        {"model scalings doubled and halved", Op::ModelSet, 0.0f, true},
    };
    const testrigs::Rig& rig = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are cleared for each case so one case's messages do not carry into the next.
        BtGlobalMessages.clear();
        const std::string text = shapedText(rig, c.flexWeight);
        // Both models are read from the same text. shaped keeps its offsets, while baked has them
        // folded into its rest geometry, so shaped posed at 1 should match baked as it is.
        BagModel shaped, baked;
        ASSERT_TRUE(read(shaped, text));
        ASSERT_TRUE(read(baked, text));
        bake(baked);
        scenerig::RigIds ids;
        // The measured body is the one right after the rig's posed parents, and its child is the
        // next id.
        ids.measured = rig.posedParents + 1;
        ids.child = ids.measured + 1;
        // Offsets, positions and weight flags are taken before any scaling, so the removal can be
        // compared with them.
        const std::vector<BtPoint> offsetsBefore = offsets(shaped);
        const std::vector<BtPoint> positionsBefore = vertices(shaped, false);
        const std::vector<bool> weightedVertex = weights(shaped);

        // The shape posed at 1 is the shape of the scaled geometry, after the scaling and
        // after its removal.
        for (bool undo : {false, true}) {
            // Both models get the same operation at each step: first the scaling, then its
            // removal.
            run(shaped, ids, c, rig, undo);
            run(baked, ids, c, rig, undo);
            expectSame(vertices(shaped, true), vertices(baked, false), undo ? "removed" : "scaled");
        }
        // The removal gives the offsets back where it gives the vertices back (those
        // without weights): exactly where the vertices come back exactly (the doubling of
        // the scaled body's own vertices), else to their rounding.
        const std::vector<BtPoint> offsetsAfter = offsets(shaped);
        const std::vector<BtPoint> positionsAfter = vertices(shaped, false);
        int exact = 0;
        for (size_t i = 0; i < offsetsAfter.size(); ++i) {
            // Weighted vertices are not expected to come back, so they are skipped.
            if (weightedVertex[i]) continue;
            // Bit-exact equality is required only when doubling was used and the position itself
            // came back bit for bit.
            if (c.doubled && positionsAfter[i] == positionsBefore[i]) {
                ++exact;
                EXPECT_EQ(offsetsAfter[i], offsetsBefore[i]) << "offset " << i;
            } else {
                // Everywhere else the offset need only be close to its value before the scaling.
                EXPECT_TRUE(offsetsAfter[i].isClose(offsetsBefore[i])) << "offset " << i;
            }
        }
        if (c.doubled) {
            // At least seven unweighted vertices must take the exact path.
            EXPECT_GE(exact, 7) << "the scaled body's vertices come back exactly";
        }
    }
    // Clearing again keeps this test's messages from reaching later tests.
    BtGlobalMessages.clear();
}

// One instance runs per rig, and each instance is named after its rig.
INSTANTIATE_TEST_SUITE_P(Rigs, SceneScalingBlendShapes, ::testing::ValuesIn(testrigs::allRigs()),
                         [](const ::testing::TestParamInfo<testrigs::Rig>& info) { return info.param.name; });

}  // namespace sceneblendshapes
