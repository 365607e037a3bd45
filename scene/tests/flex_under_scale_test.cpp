// Skin weights of a body that carries its own scale (a scale list's, or the ratio that a
// re-parent keeping globals leaves): the body is drawn scaled before its motion moves it, so a
// vertex weighted wholly to a body at rest stays where it is drawn at rest, whatever the pose
// and the scale. Each vertex is checked where it is drawn (its body's scale, pose, base and
// parent), by this file's own products.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scene/body.h"
#include "scene/model.h"
#include "scene/slider_group.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/matrix.h"
#include "toolkit/tests/support/test_frames.h"

namespace flexscale {

// hips (1) at the origin and prop (2) at (3, 0, 0), both top level; arm (3) below hips at
// (1, 1, 0). The arm's vertices weigh towards prop (weight w) and carry a blend shape on the
// slider "reach".
std::string modelText(float weight) {
    std::ostringstream w;
    w << weight;
    return "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
           "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n"
           "SLIDER_GROUP {\n  NAME: shape\n  SLIDERS {\n    reach\n  }\n}\n"
           "BODY {\n  NAME: hips\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
           "BODY {\n  NAME: prop\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 3 0 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
           "BODY {\n  NAME: arm\n  ID: 3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1 1 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: hips\n}\n"
           "VERTICES {\n  NAME: arm_v\n  COORDINATES {\n    1 1 0\n    2 1 0\n    1 2 0\n  }\n"
           "  EFFECTS {\n    FLEX {\n      BODY: prop\n      WEIGHTS {\n        " +
           w.str() + " 1\n        " + w.str() + " 2\n        " + w.str() +
           " 3\n      }\n    }\n"
           "    BLEND {\n      SLIDER_GROUP: shape\n      SLIDER_NAME: reach\n      VECTORS {\n"
           "        0.2 -0.1 0.3 1\n        0.2 -0.1 0.3 2\n        0.2 -0.1 0.3 3\n      }\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
           "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

BtCoordSystem move(const BtPoint& origin, const BtPoint& turn) {
    BtCoordSystem m;
    m.setDiagonal(1.0f);
    m.rotateLocalX(turn.x);
    m.rotateLocalY(turn.y);
    m.rotateLocalZ(turn.z);
    m.m[3][0] = origin.x, m.m[3][1] = origin.y, m.m[3][2] = origin.z;
    return m;
}

using testframes::through;

// How the draw places a point of the body posed by `pose`, its parent at rest: the body's
// scale, then its pose, its draw matrix and the parent's rest chain (its scale included).
BtCoordSystem drawnChain(const BagBody& b, const BtCoordSystem& pose) {
    BtCoordSystem out;
    out.setDiagonal(1.0f);
    const float s = b.scale();
    out.scaleLocal(s, s, s);
    out.setProduct(out, pose);
    out.setProduct(out, b.drawMatrix);
    if (b.parentBody) out.setProduct(out, b.parentBody->restGlobal);
    return out;
}

bool near(const BtPoint& a, const BtPoint& b, float tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

std::string str(const BtPoint& p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

struct Case {
    const char* name;
    float hipsScale;      // set as a scale list sets it, before the arm is re-parented
    bool reparent;        // arm to prop keeping globals: its weight becomes a flex towards its parent
    float armScale;       // multiplies the arm's own scale afterwards
    float propScale;      // prop's scale: a scaled parent for a re-parented arm
    BtPoint poseOrigin;   // the arm's pose
    BtPoint poseTurn;
    float weight;
    float slider;         // the blend slider's value
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class FlexUnderScale : public ::testing::TestWithParam<Case> {};

// A vertex weighted w towards a body at rest is drawn at the blend of where the arm's pose puts
// it (1 − w) and where it is drawn at rest (w), its blend shape added first; its normal, with
// weight 1, is the rest normal (the arm's scale and turn undone as drawn).
TEST_P(FlexUnderScale, VertexStaysWhereTheRestingBodyHoldsIt) {
    const Case& c = GetParam();
    BagModel model;
    std::istringstream in(modelText(c.weight));
    ASSERT_TRUE(model.read(in, BtStr("."))) << "load";
    BagBody* hips = model.body(1);
    BagBody* prop = model.body(2);
    BagBody* arm = model.body(3);
    ASSERT_TRUE(hips && prop && arm);
    hips->bodyScale = c.hipsScale;
    model.body(0)->updateGlobal();
    if (c.reparent) {
        ASSERT_TRUE(model.reparentBody(3, 2, true));
    }
    arm->bodyScale *= c.armScale;
    prop->bodyScale = c.propScale;
    model.body(0)->updateGlobal();
    ASSERT_EQ(arm->effectVertices.count, 3);
    ASSERT_EQ(model.sliderGroups.count, 1);
    model.sliderGroups.data[0]->sliders.data[0].value = c.slider;
    int weights = 0;
    const BagVertex& first = *arm->effectVertices.data[0].vertex;
    for (int k = 0; k < first.effects.count; ++k)
        weights += first.effects.data[k]->kind == (c.reparent ? Ba_VertexEffect::Flex : Ba_VertexEffect::Flex2);
    ASSERT_EQ(weights, 1) << "one weight, towards the parent after a re-parent, else towards prop";

    const BtCoordSystem identity = BtCoordSystem::identity;
    const BtCoordSystem pose = move(c.poseOrigin, c.poseTurn);
    for (int id : {0, 1, 2}) model.body(id)->updatePoseGlobal(identity);
    arm->updatePoseGlobal(pose);
    arm->applyVertexEffects(&pose);

    const BtCoordSystem posedChain = drawnChain(*arm, pose), restChain = drawnChain(*arm, identity);
    const BtPoint offset = BtPoint(0.2f, -0.1f, 0.3f) * c.slider;
    for (int i = 0; i < arm->effectVertices.count; ++i) {
        const BagBody_EffectVertex& rec = arm->effectVertices.data[i];
        const BtPoint rest(rec.restPosition[0], rec.restPosition[1], rec.restPosition[2]);
        const BtPoint n(rec.restNormal[0], rec.restNormal[1], rec.restNormal[2]);
        const BagVertex& v = *rec.vertex;
        const BtPoint carried = through(rest + offset, posedChain);
        const BtPoint kept = through(rest, restChain) + through(offset, posedChain) - through(BtPoint(), posedChain);
        const BtPoint want = carried * (1.0f - c.weight) + kept * c.weight;
        const BtPoint drawn = through(v, posedChain);
        EXPECT_TRUE(near(drawn, want, 2e-5f)) << "vertex " << i << " drawn at " << str(drawn) << ", not "
                                              << str(want);
        if (c.weight == 1.0f) {
            BtMatrix3x3 turn;
            pose.getRotation(&turn);
            BtPoint m;
            BtTransformVector(&m, v.normal, turn);
            EXPECT_TRUE(near(m * (1.0f / m.length()), n * (1.0f / n.length()), 1e-5f))
                << "vertex " << i << " normal drawn as " << str(m);
        }
    }
}

const Case kCases[] = {
    // The arm re-parented from hips scaled 1.5 keeps its place with scale 1.5 of its own,
    // then moves up by 0.5: its vertex (1, 1, 0), drawn at (3, 3, 0), stays there.
    {"ReparentedFromScaledHipsTranslated", 1.5f, true, 1, 1, {0, 0.5f, 0}, {0, 0, 0}, 1, 0},
    {"ReparentedFromScaledHipsTurned", 1.5f, true, 1, 1, {0, 0, 0}, {0.3f, -0.5f, 0.7f}, 1, 0},
    {"ReparentedFromScaledHipsTurnedAndMoved", 1.5f, true, 1, 1, {0.4f, -0.7f, 1.1f}, {0.3f, -0.5f, 0.7f}, 1, 0},
    {"OwnScaleBelowOneHalfWeight", 1, true, 0.8f, 1, {0.4f, -0.7f, 1.1f}, {-0.2f, 0.6f, 0.1f}, 0.4f, 0},
    {"OwnScaleUnderScaledParent", 1.25f, true, 1, 2, {1, 0.5f, -0.25f}, {0.5f, 0, -0.3f}, 1, 0},
    {"OwnScaleWithBlendShape", 1.5f, true, 1, 1, {0.4f, -0.7f, 1.1f}, {0.3f, -0.5f, 0.7f}, 1, 0.75f},
    {"UnscaledTranslated", 1, true, 1, 1, {0, 0.5f, 0}, {0, 0, 0}, 1, 0},
    {"UnscaledUnderScaledParentHalfWeight", 1, true, 1, 2, {0.4f, -0.7f, 1.1f}, {0.3f, -0.5f, 0.7f}, 0.5f, 0.5f},
    // Towards a body that is not the parent: the arm under hips scaled 1.5, with a scale of
    // its own on top.
    {"OtherBodyUnderScaledHips", 1.5f, false, 1, 1, {0.4f, -0.7f, 1.1f}, {0.3f, -0.5f, 0.7f}, 1, 0},
    {"OtherBodyOwnScaleTranslated", 1, false, 1.5f, 1, {0, 0.5f, 0}, {0, 0, 0}, 1, 0},
    {"OtherBodyOwnScaleHalfWeight", 1.25f, false, 0.8f, 2, {0.4f, -0.7f, 1.1f}, {0.3f, -0.5f, 0.7f}, 0.5f, 0.5f},
};

INSTANTIATE_TEST_SUITE_P(Cases, FlexUnderScale, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The case the re-parent makes: the vertex drawn at (3, 3, 0) at rest stays there when the arm
// is moved up by 0.5, rather than ending at (3, 2.75, 0); a body of scale 1 gets today's values.
TEST(FlexUnderScaleValues, ReparentedArmVertexStaysAtItsRestPlace) {
    for (float hipsScale : {1.5f, 1.0f}) {
        SCOPED_TRACE(hipsScale);
        BagModel model;
        std::istringstream in(modelText(1.0f));
        ASSERT_TRUE(model.read(in, BtStr(".")));
        model.body(1)->bodyScale = hipsScale;
        model.body(0)->updateGlobal();
        ASSERT_TRUE(model.reparentBody(3, 2, true));
        BagBody* arm = model.body(3);
        EXPECT_FLOAT_EQ(arm->scale(), hipsScale);
        const BtCoordSystem pose = move(BtPoint(0, 0.5f, 0), BtPoint(0, 0, 0));
        arm->applyVertexEffects(&pose);
        const BagVertex& v = *arm->effectVertices.data[0].vertex;
        const BtPoint drawn = through(v, drawnChain(*arm, pose));
        const BtPoint rest = hipsScale == 1.0f ? BtPoint(2, 2, 0) : BtPoint(3, 3, 0);
        EXPECT_TRUE(near(drawn, rest, 1e-5f)) << str(drawn);
        if (hipsScale == 1.0f) {
            // The rows of the pose undo it as they always did: (1, 1, 0) − (0, 0.5, 0).
            EXPECT_TRUE(near(v, BtPoint(1, 0.5f, 0), 1e-6f)) << str(v);
        }
    }
}

}  // namespace flexscale
