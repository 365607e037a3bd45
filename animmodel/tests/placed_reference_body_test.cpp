// A model whose reference body is placed (by its file's BODY with id 0, or by
// BagModel::applyMatrixToRoot) stands where that frame puts it: every answer of the animated
// model that says where a body, a point or a hung child is agrees with the picture, checked in
// pixels and against the matrices GL drew with; an edit handed a position in that space lands
// there; a child hung on a body casts its shadow from where it is drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "animmodel/anim.h"
#include "animmodel/drawable.h"
#include "animmodel/shadow_pass.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/anim_support.h"
#include "gl/gl_matrix.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/body.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/picker.h"
#include "scene/shadow_data.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

using animtest::near;
using animtest::Pixel;

// The model as its file gives it. The reference body "world" is moved to (0.3, -0.2, 0.5) and
// turned 0.7 about x; the torso (a red square 0.3 wide at its origin) hangs on it 0.4 left and
// 0.3 up; the arm (a green square 0.2 wide) on the torso 0.45 to its right.
std::string modelText(bool placed) {
    const char* world = placed ? "    TRANSLATION: 0.3 -0.2 0.5\n    ROTATION: 0.7 0 0 Z Y X\n"
                               : "    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n";
    return std::string("Zan Graphic Model File\nv2.00\n"
                       "BODY {\n  NAME: world\n  ID: 0\n  COORDINATE_SYSTEM {\n") +
           world +
           "  }\n  PARENT_NAME: GLOBAL\n}\n"
           "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: -0.4 0.3 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: world\n}\n"
           "BODY {\n  NAME: arm\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.45 0 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: torso\n}\n"
           "MATERIAL {\n  NAME: red\n  EMISSION: 1 0 0\n  DIFFUSE: 0 0 0\n}\n"
           "MATERIAL {\n  NAME: green\n  EMISSION: 0 1 0\n  DIFFUSE: 0 0 0\n}\n"
           "VERTICES {\n  NAME: big\n  COORDINATES {\n"
           "    -0.15 -0.15 0\n    0.15 -0.15 0\n    0.15 0.15 0\n    -0.15 0.15 0\n  }\n}\n"
           "VERTICES {\n  NAME: small\n  COORDINATES {\n"
           "    -0.1 -0.1 0\n    0.1 -0.1 0\n    0.1 0.1 0\n    -0.1 0.1 0\n  }\n}\n"
           "GEOMETRY {\n  BODY: torso\n  VERTICES: big\n  MATERIAL_GROUP {\n    MATERIAL: red\n"
           "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: arm\n  VERTICES: small\n  MATERIAL_GROUP {\n    MATERIAL: green\n"
           "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n";
}

// The child's model: a blue square 0.16 wide on its one body.
const char* kHatText =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: hat\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: blue\n  EMISSION: 0 0 1\n  DIFFUSE: 0 0 0\n}\n"
    "VERTICES {\n  NAME: v\n  COORDINATES {\n"
    "    -0.08 -0.08 0\n    0.08 -0.08 0\n    0.08 0.08 0\n    -0.08 0.08 0\n  }\n}\n"
    "GEOMETRY {\n  BODY: hat\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: blue\n"
    "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n";

// The reference frame the file gives, built by hand: a point p of the model lands at
// p·Rx(0.7) + (0.3, -0.2, 0.5), with Rx's rows the turned axes.
BtCoordSystem referenceByHand() {
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    BtCoordSystem r;
    r.setDiagonal(1.0f);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    r.m[3][0] = 0.3f;
    r.m[3][1] = -0.2f;
    r.m[3][2] = 0.5f;
    return r;
}

// Records the modelview it is drawn under: the frame a body is drawn in, when hung on it.
struct FrameGrab : BagDrawable {
    BtCoordSystem seen = BtCoordSystem::identity;
    int draws = 0;
    void draw(bool) override {
        BgGetModelviewMatrix(&seen.m[0][0]);
        ++draws;
    }
};

// How the model got its placed reference body.
enum class Placed { ByFile, ByApplyMatrixToRoot };

class PlacedReferenceBody : public animtest::AnimGLTest, public ::testing::WithParamInterface<Placed> {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        BtGlobalMessages.clear();
        dir = TestMakeScratchDir("refbody-");
        model = load(modelText(GetParam() == Placed::ByFile), "torso.mdl");
        ASSERT_TRUE(model);
        if (GetParam() == Placed::ByApplyMatrixToRoot) model->applyMatrixToRoot(referenceByHand());
        // torso free on 1-6 (tx ty tz rz ry rx), arm rz on 7; frame 2 moves and turns both.
        BaMapping m;
        m.adoptBodyMap(animtest::makeBodyMap(1, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 4, 5, 6}));
        m.adoptBodyMap(animtest::makeBodyMap(2, {6}, {7}));
        m.countSysVars();
        mapping = std::make_unique<BaAnimMapping>(m);
        motion = std::make_unique<BaMotion>();
        motion->numSysVars = 7;
        const float values[2][7] = {{0, 0, 0, 0, 0, 0, 0}, {-0.1f, 0.05f, 0.02f, 0.1f, 0.05f, -0.08f, 0.4f}};
        for (int id = 1; id <= 2; ++id) {
            auto* f = new BaFrame(id, 7);
            for (int v = 0; v < 7; ++v) f->data[v] = values[id - 1][v];
            motion->adoptFrame(f);
        }
        anim = std::make_unique<BagAnim>();
        anim->setModel(model.get());
        anim->setMapping(mapping.get());
        anim->setMotion(motion.get());
        anim->setFrame(2);
        anim->createGLResources(false);
    }
    void TearDown() override {
        if (anim) anim->deleteGLResources(false);
        anim.reset();
        model.reset();
        std::filesystem::remove_all(dir);
        BtGlobalMessages.clear();
        AnimGLTest::TearDown();
    }

    std::unique_ptr<BagModel> load(const std::string& text, const char* name) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        auto m = std::make_unique<BagModel>();
        if (!m->read(path.c_str())) return nullptr;
        return m;
    }

    // The picture at a point of the view (orthographic down -z: x and y as they are).
    static Pixel seen(const BtPoint& p) { return at(p.x, p.y); }
    static bool isGreen(const Pixel& p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }
    static bool isBlue(const Pixel& p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }

    void drawModel() {
        clear();
        anim->drawAtFrame(true, false, false, false);
    }

    std::string dir;
    std::unique_ptr<BagModel> model;
    std::unique_ptr<BaAnimMapping> mapping;
    std::unique_ptr<BaMotion> motion;
    std::unique_ptr<BagAnim> anim;
};

TEST_P(PlacedReferenceBody, TheFileAndThePlacementGiveTheReferenceBodyItsFrame) {
    const BagBody* root = model->body(0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(near(root->base, referenceByHand(), 1e-6f));
    EXPECT_TRUE(near(root->drawMatrix, referenceByHand(), 1e-6f));
    EXPECT_EQ(model->body(1)->parentBody, root);
    // The model's own frame keeps the one rule: body 0 contributes nothing there.
    BtCoordSystem g;
    BagBodyGlobalCoordSystemInto(g, model->body(1));
    EXPECT_TRUE(near(g, model->body(1)->base, 1e-6f));
}

// The frames GL drew each body in (read where a drawable hung on the body is drawn, in the
// model pass and in the attached-drawables pass) are the globals every query gives.
TEST_P(PlacedReferenceBody, EveryGlobalIsTheFrameTheBodyIsDrawnIn) {
    FrameGrab inModelPass[3], attached[3];
    for (int id = 0; id < 3; ++id) {
        ASSERT_TRUE(anim->addBodyDrawable(id, &inModelPass[id]));
        ASSERT_TRUE(anim->addBodyAttachedDrawable(id, &attached[id]));
    }
    drawModel();
    clear();
    anim->drawAttachedDrawables(true);
    BtDArray<BagAnimBody_t> entries;
    for (int id = 0; id < 3; ++id) entries.append(BagAnimBody_t{anim.get(), model->body(id)});
    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> valid;
    anim->bodyGlobalTransforms(globals, valid, entries);
    for (int id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        BagBody* b = model->body(id);
        const BtCoordSystem& drawn = inModelPass[id].seen;
        ASSERT_EQ(inModelPass[id].draws, 1);
        ASSERT_EQ(attached[id].draws, 1);
        EXPECT_TRUE(near(attached[id].seen, drawn));
        BtCoordSystem g;
        anim->bodyGlobalTransform(g, b, false);
        EXPECT_TRUE(near(g, drawn));
        anim->bodyGlobalTransformAtFrame(g, id, 2, nullptr);
        EXPECT_TRUE(near(g, drawn));
        anim->bodyGlobalTransformAtFrameNumber(g, b, 2);
        EXPECT_TRUE(near(g, drawn));
        anim->descendantBodyGlobalTransform(g, 2, anim.get(), b);
        EXPECT_TRUE(near(g, drawn));
        EXPECT_TRUE(valid.data[id] && near(globals.data[id], drawn));
    }
    for (int id = 0; id < 3; ++id) {
        anim->removeBodyDrawable(id, &inModelPass[id]);
        anim->removeBodyAttachedDrawable(id, &attached[id]);
    }
}

// A mapping may drive the reference body itself: the draw then moves the whole model by that
// motion on top of its frame, and the answers and the edits follow it.
TEST_P(PlacedReferenceBody, AReferenceBodyTheMotionTurnsCarriesTheWholeModel) {
    BaMapping m;
    m.adoptBodyMap(animtest::makeBodyMap(0, {6, 1}, {8, 9}));
    m.adoptBodyMap(animtest::makeBodyMap(1, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 4, 5, 6}));
    m.adoptBodyMap(animtest::makeBodyMap(2, {6}, {7}));
    m.countSysVars();
    BaAnimMapping moving(m);
    BaMotion take;
    take.numSysVars = 9;
    for (int id = 1; id <= 2; ++id) {
        auto* f = new BaFrame(id, 9);
        for (int v = 0; v < 9; ++v) f->data[v] = id == 2 ? 0.05f * static_cast<float>(v % 4) : 0.0f;
        f->data[7] = id == 2 ? 0.5f : 0.0f;    // body 0 turns about z
        f->data[8] = id == 2 ? -0.2f : 0.0f;  // and moves along x
        take.adoptFrame(f);
    }
    anim->setMapping(&moving);
    anim->setMotion(&take);
    anim->setFrame(2);
    // The animation plays the fixture's mapping and motion again however the test ends.
    struct Restore {
        BagAnim* a;
        BaAnimMapping* own;
        BaMotion* ownMotion;
        ~Restore() {
            a->setMapping(own);
            a->setMotion(ownMotion);
        }
    } restore{anim.get(), mapping.get(), motion.get()};
    FrameGrab drawn[3];
    for (int id = 0; id < 3; ++id) ASSERT_TRUE(anim->addBodyDrawable(id, &drawn[id]));
    drawModel();
    for (int id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(drawn[id].draws, 1);
        BtCoordSystem g;
        anim->bodyGlobalTransform(g, model->body(id), false);
        EXPECT_TRUE(near(g, drawn[id].seen));
        anim->bodyGlobalTransformAtFrameNumber(g, model->body(id), 2);
        EXPECT_TRUE(near(g, drawn[id].seen));
        BtPoint p, origin;
        BtGetOrigin(&origin, drawn[id].seen);
        BtList<BagAnim*> anims;
        BtList<BagBody*> bodies;
        anims.append(anim.get());
        bodies.append(model->body(id));
        bool ok = false;
        anim->bodyOriginsCentroid(p, anims, bodies, ok);
        EXPECT_TRUE(ok && near(p, origin));
    }
    for (int id = 0; id < 3; ++id) anim->removeBodyDrawable(id, &drawn[id]);

    const BtPoint target(-0.5f, -0.4f, 0.2f);
    anim->moveBodyPointOverFrames(model->body(1), BtPoint(0, 0, 0), target, 2, 2);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    drawModel();
    EXPECT_TRUE(isRed(seen(target)));
}

// Where the queries say a body is, the picture shows it: origins, centres, centroids and the
// box that frames a body, at the current frame and at the frame asked by number.
TEST_P(PlacedReferenceBody, BodiesAreFoundWhereTheyAreDrawn) {
    drawModel();
    struct Row {
        int id;
        bool (*colour)(const Pixel&);
    };
    for (const Row row : {Row{1, &isRed}, Row{2, &isGreen}}) {
        SCOPED_TRACE(row.id);
        BagBody* b = model->body(row.id);
        BtPoint p, back;
        bool ok = false;
        anim->bodyOriginAtCurrentFrame(p, b, ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(row.colour(seen(p)));
        anim->bodyOriginAtFrameNumber(p, b, 2);
        EXPECT_TRUE(row.colour(seen(p)));
        anim->bodyCentreAtCurrentFrame(p, b, ok);
        EXPECT_TRUE(ok && row.colour(seen(p)));
        anim->bodyCentreAtFrameNumber(p, b, 2);
        EXPECT_TRUE(row.colour(seen(p)));
        // A point picked where the body is drawn is the body's own origin.
        anim->bodyOriginAtCurrentFrame(p, b, ok);
        anim->bodyPointToLocalAtCurrentFrame(back, b, p, ok);
        EXPECT_TRUE(ok && near(back, BtPoint(0, 0, 0)));
        anim->bodyPointToLocalAtFrameNumber(back, b, p, 2);
        EXPECT_TRUE(near(back, BtPoint(0, 0, 0)));

        // A pick there hits the body, and only it.
        anim->bodyOriginAtCurrentFrame(p, b, ok);
        BagPicker::instance().begin((p.x + 1.0f) * 0.5f * BgTestGLContext::kWidth,
                                    (p.y + 1.0f) * 0.5f * BgTestGLContext::kHeight);
        anim->drawAtFrame(true, false, false, false);
        BagPicker::instance().end();
        const BtArray<BagPickAnimBody> hits = BagPicker::instance().hits();
        bool hit = false;
        for (int i = 0; i < hits.count; ++i) {
            EXPECT_EQ(hits.data[i].depth < FLT_MAX, hits.data[i].body == b) << i;
            hit |= hits.data[i].body == b && hits.data[i].depth < FLT_MAX;
        }
        EXPECT_TRUE(hit);
        drawModel();

        BtList<BagAnim*> anims;
        BtList<BagBody*> bodies;
        anims.append(anim.get());
        bodies.append(b);
        anim->bodyCentresCentroid(p, anims, bodies, ok);
        EXPECT_TRUE(ok && row.colour(seen(p)));
        anim->bodyOriginsCentroidAtFrame(p, anims, bodies, 2, ok);
        EXPECT_TRUE(ok && row.colour(seen(p)));
    }
    // Drawn as an overlay, the model stands in the same place.
    anim->overlay = true;
    clear();
    anim->drawOverlayTree(true);
    anim->overlay = false;
    for (const Row row : {Row{1, &isRed}, Row{2, &isGreen}}) {
        BtPoint p;
        bool ok = false;
        anim->bodyOriginAtCurrentFrame(p, model->body(row.id), ok);
        EXPECT_TRUE(ok && row.colour(seen(p))) << "overlay " << row.id;
    }
    // The box around the torso at frame 1, where the motion leaves it unturned (the view
    // sees its square tilted about x only, as a rectangle), is the drawn rectangle: just
    // inside each corner is red, just outside is empty.
    anim->setFrame(1);
    drawModel();
    BtDArray<BagAnimBody_t> torso;
    torso.append(BagAnimBody_t{anim.get(), model->body(1)});
    BtDArray<BtPoint> box;
    ASSERT_TRUE(anim->boundingBoxAtFrame(box, torso, anim.get(), 1));
    ASSERT_EQ(box.count, 8);
    const BtPoint lo = box.data[0], hi = box.data[7];
    const float in = 0.02f, out = 0.02f;
    for (const float x : {lo.x, hi.x})
        for (const float y : {lo.y, hi.y}) {
            const float sx = x == lo.x ? 1.0f : -1.0f, sy = y == lo.y ? 1.0f : -1.0f;
            EXPECT_TRUE(isRed(at(x + sx * in, y + sy * in))) << x << "," << y;
            EXPECT_TRUE(isBlack(at(x - sx * out, y - sy * out))) << x << "," << y;
        }
}

// A child hung on the torso is drawn on it, and is found there: by the carries from the
// child's space, by the parent's view of the child's body, in both drawing walks.
TEST_P(PlacedReferenceBody, AChildHungOnABodyIsFoundWhereItIsDrawn) {
    auto hat = load(kHatText, "hat.mdl");
    ASSERT_TRUE(hat);
    BagAnim child;
    child.setModel(hat.get());
    BtCoordSystem placement;
    placement.setDiagonal(1.0f);
    placement.setOrigin(BtPoint(0, 0.25f, 0));
    child.setTransform(placement);
    child.createGLResources(false);
    ASSERT_TRUE(anim->appendChildToBody(1, &child));

    BagBody* hatBody = hat->body(1);
    BtPoint p, q;
    anim->pointFromDescendantAtCurrentFrames(p, &child, BtPoint(0, 0, 0));
    child.bodyOrigin(q, hatBody);
    anim->pointFromDescendant(q, &child, q, false);
    BtCoordSystem g;
    anim->descendantBodyGlobalTransform(g, 1, &child, hatBody);
    BtPoint viaGlobal;
    BtGetOrigin(&viaGlobal, g);
    BtDArray<BagAnimBody_t> entries;
    entries.append(BagAnimBody_t{&child, hatBody});
    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> valid;
    anim->bodyGlobalTransforms(globals, valid, entries);
    ASSERT_TRUE(valid.data[0]);
    BtPoint viaTree;
    BtGetOrigin(&viaTree, globals.data[0]);
    // The placement keeps the hat off the torso's square, where only the hat is blue.
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree walk" : "the parent's draw");
        clear();
        if (tree)
            anim->drawOpaqueTree(true);
        else
            anim->drawAtFrame(true, false, false, false);
        EXPECT_TRUE(isBlue(seen(p)));
        EXPECT_TRUE(isBlue(seen(q)));
        EXPECT_TRUE(isBlue(seen(viaGlobal)));
        EXPECT_TRUE(isBlue(seen(viaTree)));
    }
    anim->removeChild(&child);
    child.deleteGLResources(false);
}

// An edit of the roots is handed its target in the animation's space, where the model is
// drawn: the torso's origin moved onto a point is drawn there.
TEST_P(PlacedReferenceBody, AMovedPointIsDrawnAtItsTarget) {
    const BtPoint target(0.5f, -0.5f, 0.3f);
    anim->moveBodyPointOverFrames(model->body(1), BtPoint(0, 0, 0), target, 2, 2);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    drawModel();
    EXPECT_TRUE(isRed(seen(target)));
    BtPoint p;
    bool ok = false;
    anim->bodyOriginAtCurrentFrame(p, model->body(1), ok);
    EXPECT_TRUE(ok && near(p, target, 1e-3f));
}

// The other root edits take their moves and pivots in that space too: a shift of the roots
// moves the drawn torso by the shift, and a turn about the point where the arm is drawn
// leaves the arm drawn there.
TEST_P(PlacedReferenceBody, RootEditsMoveTheDrawnModelAsTheyAreTold) {
    FrameGrab torso, arm;
    ASSERT_TRUE(anim->addBodyDrawable(1, &torso));
    ASSERT_TRUE(anim->addBodyDrawable(2, &arm));
    auto drawnOrigin = [&](FrameGrab& g) {
        drawModel();
        BtPoint o;
        BtGetOrigin(&o, g.seen);
        return o;
    };
    const BtPoint before = drawnOrigin(torso);
    const BtPoint shift(0.3f, 0.2f, -0.1f);
    BtCoordSystem move;
    move.setDiagonal(1.0f);
    move.setOrigin(shift);
    anim->transformMovableRoots(move, 2, 2, true);
    EXPECT_TRUE(near(drawnOrigin(torso), before + shift, 1e-4f));

    const BtPoint pivot = drawnOrigin(arm);
    BtCoordSystem turn;
    turn.setDiagonal(1.0f);
    turn.rotateLocalZ(0.6f);
    turn.rotateLocalX(-0.3f);
    anim->transformRootAboutPointOverFrames(model->body(2), turn, pivot, 2, 2);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_TRUE(near(drawnOrigin(arm), pivot, 1e-4f));
    anim->removeBodyDrawable(1, &torso);
    anim->removeBodyDrawable(2, &arm);
}

// The shadow pass walks a hung child under its parent body as drawn: each of the child's
// bodies takes the light into the frame it is drawn in.
TEST_P(PlacedReferenceBody, AHungChildTakesTheLightIntoTheFrameItIsDrawnIn) {
    auto hat = load(kHatText, "hat.mdl");
    ASSERT_TRUE(hat);
    hat->body(1)->buildShadows();
    ASSERT_NE(hat->body(1)->shadows, nullptr);
    BagAnim child;
    child.setModel(hat.get());
    child.createGLResources(false);
    ASSERT_TRUE(anim->appendChildToBody(1, &child));
    FrameGrab grab;
    ASSERT_TRUE(child.addBodyDrawable(1, &grab));
    drawModel();
    ASSERT_EQ(grab.draws, 1);

    clear();
    BagShadowPass pass(anim.get());
    BagLight light;
    light.on = true;
    light.addAttribute(BaLightPosAttr(0.4f, 0.7f, 3.0f, 1.0f));
    pass.prepare(light);
    BtCoordSystem inverse;
    inverse.setInverse(grab.seen);
    const float given[4] = {0.4f, 0.7f, 3.0f, 1.0f};
    float want[4];
    BtTransformVector4(want, given, inverse);
    const BaLightPosAttr& stored = hat->body(1)->shadows->lightPosition;
    EXPECT_NEAR(stored.x, want[0], 1e-4f);
    EXPECT_NEAR(stored.y, want[1], 1e-4f);
    EXPECT_NEAR(stored.z, want[2], 1e-4f);
    EXPECT_NEAR(stored.w, want[3], 1e-5f);
    child.removeBodyDrawable(1, &grab);
    anim->removeChild(&child);
    child.deleteGLResources(false);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlacedReferenceBody, ::testing::Values(Placed::ByFile, Placed::ByApplyMatrixToRoot),
                         [](const ::testing::TestParamInfo<Placed>& info) {
                             return info.param == Placed::ByFile ? std::string("ByFile")
                                                                 : std::string("ByApplyMatrixToRoot");
                         });

}  // namespace
