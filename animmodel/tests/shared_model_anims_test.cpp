// Several animations posing one scene model: side by side, one hung in the other, and one whose
// take has ended while the other plays. Whatever the others left in the shared model, a child
// hung on a body is placed from its own parent's pose at the parent's frame, skinning follows
// the animation being drawn, and shadow volumes are cast from each animation's own pose.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/shadow_pass.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/anim_support.h"
#include "gl/gl_matrix.h"
#include "gl/texture_registry.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/picker.h"
#include "scene/shadow_data.h"
#include "scene/slider_group.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"

namespace {

using animtest::kHead;
using animtest::kPelvis;
using animtest::kSpine;
using animtest::near;

BtCoordSystem SharedModelview() {
    BtCoordSystem m;
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.m[0][0]);
    return m;
}

// Keeps the modelview each time its model's pelvis is drawn (under the pelvis's matrix).
class SharedPelvisWatch : public BagAnim {
public:
    bool drawBody(BagBody* body, const BagDrawParams* params, BtCoordSystem& out) override {
        const bool moved = BagAnim::drawBody(body, params, out);
        if (body && body->id() == kPelvis) seen.push_back(SharedModelview());
        return moved;
    }
    std::vector<BtCoordSystem> seen;
};

// Keeps the modelview each time it is drawn.
struct SharedMatrixSeen : BagDrawable {
    std::vector<BtCoordSystem> seen;
    void draw(bool) override { seen.push_back(SharedModelview()); }
};

// The fixture model's bodies drawn at their bases, as a loaded model's are.
void SharedDrawFromBases(BagModel& model) {
    for (int id = 0; id <= animtest::kProp; ++id)
        if (BagBody* b = model.body(id)) b->drawMatrix = b->base;
}

// Keeps a body's posed global each time it is drawn (a drawable places itself from the poses
// of the bodies it is attached to).
struct SharedPoseSeen : BagDrawable {
    explicit SharedPoseSeen(const BagBody* b) : body(b) {}
    const BagBody* body;
    std::vector<BtCoordSystem> seen;
    void draw(bool) override { seen.push_back(body->poseGlobal); }
};

BtCoordSystem SharedPlacement(const BtPoint& origin, float turnZ, float scale) {
    BtCoordSystem cs;
    BagComposeCoordSystem(cs, origin, BtPoint(0, 0, turnZ), BtPoint(scale, scale, scale));
    return cs;
}

void SharedPlay(BagAnim& a, BagModel* model, BaAnimMapping* mapping, BaMotion* motion) {
    a.setModel(model);
    a.setMapping(mapping);
    a.setMotion(motion);
}

// Where the walk must draw a pelvis of `anim` under `root` (modelview identity at the start):
// the pelvis's global at its own frame, carried through the tree at the current frames, under
// the root's placement.
BtCoordSystem SharedExpectedPelvis(BagAnim& root, BagAnim& anim) {
    BtCoordSystem pelvis, carry, placed, out;
    anim.bodyGlobalTransformById(pelvis, kPelvis, false);
    root.transformFromAtCurrentFrames(carry, &anim);
    placed.setProduct(pelvis, carry);
    out.setProduct(placed, root.placement);
    return out;
}

class SharedModelAnims : public animtest::AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        modelA = animtest::makeModel();
        modelB = animtest::makeModel();
        SharedDrawFromBases(*modelA);
        SharedDrawFromBases(*modelB);
        mapping = animtest::makeMapping();
        takeP = animtest::makeMotion(300);
        takeC1 = animtest::makeMotion(300);
        takeC2 = animtest::makeMotion(300);
        // Root P plays model A, turned and scaled by its placement; C1 plays model A too and
        // hangs on P's pelvis at a frame of its own; C2 plays model B on P's head.
        SharedPlay(p, modelA.get(), mapping.get(), takeP.get());
        p.setTransform(SharedPlacement(BtPoint(0.1f, -0.2f, 0), 0.2f, 2.0f));
        SharedPlay(c1, modelA.get(), mapping.get(), takeC1.get());
        c1.frameOffset = 37;
        SharedPlay(c2, modelB.get(), mapping.get(), takeC2.get());
        c2.setTransform(SharedPlacement(BtPoint(0.5f, 1, 0), -0.4f, 1.0f));
        c2.frameOffset = 11;
        ASSERT_TRUE(p.appendChildToBody(kPelvis, &c1));
        ASSERT_TRUE(p.appendChildToBody(kHead, &c2));
        p.setFrame(200);
        BgLoadIdentity();
    }
    void TearDown() override {
        p.removeChildFromBody(kHead, &c2);
        p.removeChildFromBody(kPelvis, &c1);
        AnimGLTest::TearDown();
    }

    std::unique_ptr<BagModel> modelA, modelB;
    std::unique_ptr<BaAnimMapping> mapping;
    std::unique_ptr<BaMotion> takeP, takeC1, takeC2;
    BagAnim p, c1;
    SharedPelvisWatch c2;
};

// Every tree walk places C2 on P's own pose of the head, although C1, drawn before it in the
// same walk, poses model A at its own frame; the animation's own draw agrees.
TEST_F(SharedModelAnims, HungChildStandsOnItsParentsPoseInEveryWalk) {
    struct Walk {
        std::string name;
        std::function<void(BagAnim&, BagAnim&, BagAnim&)> setUp;  // P, C1, C2
        std::function<void(BagAnim&)> run;
    };
    const std::vector<Walk> walks = {
        {"opaque", [](BagAnim&, BagAnim&, BagAnim&) {}, [](BagAnim& a) { a.drawOpaqueTree(true); }},
        // P's own model pass is skipped here: the child still stands on P's pose.
        {"overlay",
         [](BagAnim&, BagAnim& c1, BagAnim& c2) {
             c1.overlay = true;
             c2.overlay = true;
         },
         [](BagAnim& a) { a.drawOverlayTree(true); }},
        {"hidden bodies",
         [](BagAnim&, BagAnim& c1, BagAnim& c2) {
             c1.overlay = c2.overlay = false;
             c1.hideBody(kSpine);
             c2.hideBody(kSpine);
         },
         [](BagAnim& a) { a.drawHiddenBodiesTree(true); }},
    };
    const BtCoordSystem expected = SharedExpectedPelvis(p, c2);
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        w.setUp(p, c1, c2);
        c2.seen.clear();
        w.run(p);
        ASSERT_EQ(c2.seen.size(), 1u);
        EXPECT_TRUE(near(c2.seen[0], expected, 1e-4f));
        EXPECT_EQ(SharedModelview(), BtCoordSystem::identity);
    }
    // The animation's own draw draws the children from the bodies' drawable lists.
    c2.seen.clear();
    p.draw(true);
    ASSERT_EQ(c2.seen.size(), 1u);
    EXPECT_TRUE(near(c2.seen[0], expected, 1e-4f));
    // Hung on another model, C1 leaves model A alone: the same place.
    auto modelC = animtest::makeModel();
    SharedDrawFromBases(*modelC);
    c1.setModel(modelC.get());
    c2.seen.clear();
    p.drawOpaqueTree(true);
    ASSERT_EQ(c2.seen.size(), 1u);
    EXPECT_TRUE(near(c2.seen[0], expected, 1e-4f));
    c1.setModel(modelA.get());
}

// The attached-drawables pass places the drawables of C2 on P's pose of the head, though C1's
// pass, on P's pelvis before it, poses model A for its own drawables.
TEST_F(SharedModelAnims, AttachedDrawablesPassStandsOnTheParentsPose) {
    SharedMatrixSeen onC1, onC2;
    c1.addAttachedDrawable(&onC1);
    c2.addAttachedDrawable(&onC2);
    // A drawable on P's pelvis, drawn after C1, sees P's pose in the model (a drawable places
    // itself from the bodies' poses).
    SharedPoseSeen onPelvis(modelA->body(kSpine));
    p.addBodyAttachedDrawable(kPelvis, &onPelvis);
    BtCoordSystem carry, expected, spine;
    p.transformFromAtCurrentFrames(carry, &c2);
    expected.setProduct(carry, p.placement);
    p.bodyGlobalTransformById(spine, kSpine, false);
    p.drawAttachedDrawables(true);
    EXPECT_EQ(onC1.seen.size(), 1u);
    ASSERT_EQ(onC2.seen.size(), 1u);
    EXPECT_TRUE(near(onC2.seen[0], expected, 1e-4f));
    ASSERT_EQ(onPelvis.seen.size(), 1u);
    EXPECT_TRUE(near(onPelvis.seen[0], spine, 1e-4f));
    EXPECT_EQ(SharedModelview(), BtCoordSystem::identity);
    p.removeBodyAttachedDrawable(kPelvis, &onPelvis);
    c2.removeAttachedDrawable(&onC2);
    c1.removeAttachedDrawable(&onC1);
}

// The bodies and drawables drawn after a hung child of the same model are skinned from their
// own animation's pose and read its slider values and texture frames, not those the child's
// draw left in the model.
TEST_F(SharedModelAnims, SkinSlidersAndTexturesAfterAHungChildOfTheSameModel) {
    BagBody* head = modelA->body(kHead);
    auto* v = new BagVertex();
    v->x = 0.5f, v->y = 2.0f, v->z = -1.0f;
    v->effects.append(new BagVertexFlex2Effect(0.5f, kSpine));
    head->vertices.append(v);
    head->rebuildEffectVertices();
    modelA->body(0)->updateGlobal();
    // A slider of model A driven by variable 8, read by a drawable of P's spine, drawn after
    // C1 (on the pelvis) has set the slider for its own frame.
    BagSliderGroup* face = animtest::addSliderGroup(*modelA, "Face", {"smile"});
    BaBlendEffectMap smile;
    smile.sliderGroup = "Face";
    smile.sliders.push_back(BaBlendSliderMap{BtStr("smile"), 8});
    mapping->blendEffectMaps.push_back(smile);
    p.setMapping(mapping.get());
    c1.setMapping(mapping.get());
    // A texture sequence of model A's material, its frame chosen by variable 2: the third
    // picture for P, the first for C1.
    BgTextureRegistry::clear();
    const std::string path = std::string(VARNEL_TEST_DATA_DIR) + "/seq/walk%N.png";
    BgTexture* sequence = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), BgTextureRegistry::Plane);
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->frames.count, 3);
    BagMaterial* material = modelA->material(modelA->addMaterial(BaMaterial()));
    material->textures.append(sequence);
    mapping->materialTextureIndexMaps.append(BaMaterialTextureIndexMap{material->id, 2});
    ASSERT_EQ(p.currentMotionFrame(false), takeP->frames.data[199]);
    ASSERT_EQ(c1.currentMotionFrame(false), takeC1->frames.data[162]);
    takeP->frames.data[199]->data[1] = 3.0f;
    takeC1->frames.data[162]->data[1] = 1.0f;
    struct SliderSeen : BagDrawable {
        const BagSliderGroup* group = nullptr;
        const BgTexture* texture = nullptr;
        const BagMaterial* material = nullptr;
        std::vector<float> seen;
        std::vector<int> pictures;
        void draw(bool) override {
            seen.push_back(group->sliders.data[0].value);
            // The frame the material shows when it is next drawn.
            const BgTexture* shown = material->shownTexture(0);
            int index = -1;
            for (int i = 0; i < texture->frames.count; ++i)
                if (texture->frames.data[i] == shown) index = i;
            pictures.push_back(index);
        }
    } onSpine;
    onSpine.group = face;
    onSpine.texture = sequence;
    onSpine.material = material;
    p.addBodyDrawable(kSpine, &onSpine);
    // Listed after C1 on the pelvis: drawn right after C1.
    SharedPoseSeen afterC1(modelA->body(kSpine));
    p.addBodyDrawable(kPelvis, &afterC1);
    p.removeChildFromBody(kHead, &c2);  // only the child of model A
    p.draw(true);
    ASSERT_EQ(onSpine.seen.size(), 1u);
    EXPECT_FLOAT_EQ(onSpine.seen[0], p.currentMotionFrame(false)->data[7]);
    ASSERT_EQ(onSpine.pictures.size(), 1u);
    EXPECT_EQ(onSpine.pictures[0], 2);
    p.removeBodyDrawable(kSpine, &onSpine);
    const BtPoint drawn(v->x, v->y, v->z);
    BtPoint expected;
    p.effectVertexPositionAtFrame(expected, p.currentMotionFrame(false), head, 0);
    EXPECT_TRUE(near(drawn, expected, 1e-4f));
    // The model is left in the pose of the animation drawn.
    BtCoordSystem spine;
    p.bodyGlobalTransformById(spine, kSpine, false);
    EXPECT_TRUE(near(modelA->body(kSpine)->poseGlobal, spine, 1e-4f));
    ASSERT_EQ(afterC1.seen.size(), 1u);
    EXPECT_TRUE(near(afterC1.seen[0], spine, 1e-4f));
    p.removeBodyDrawable(kPelvis, &afterC1);
    material->textures.setCount(0);
    BgTextureRegistry::clear();
    ASSERT_TRUE(p.appendChildToBody(kHead, &c2));
}

// P's take ends while Q, on the same model, plays on: P has no pose at frame 90, and the child
// hung on its head is drawn by no walk, in either order, rather than on Q's pose.
TEST_F(SharedModelAnims, ChildOfAParentWhoseTakeHasEndedIsNotDrawn) {
    p.removeChildFromBody(kHead, &c2);
    p.removeChildFromBody(kPelvis, &c1);
    auto longTake = animtest::makeMotion(100);
    auto shortTake = animtest::makeMotion(80);
    BagAnim q, ended;
    SharedPlay(q, modelA.get(), mapping.get(), longTake.get());
    SharedPlay(ended, modelA.get(), mapping.get(), shortTake.get());
    ended.setTransform(SharedPlacement(BtPoint(3, 0, 0), 0, 1));
    c2.frameOffset = 15;
    SharedMatrixSeen attached;
    c2.addAttachedDrawable(&attached);
    ASSERT_TRUE(ended.appendChildToBody(kHead, &c2));
    q.setFrame(90);
    ended.setFrame(90);
    ASSERT_EQ(ended.currentMotionFrame(false), nullptr);
    ASSERT_NE(c2.currentMotionFrame(false), nullptr) << "the child's own take still plays";
    const std::vector<std::function<void(BagAnim&)>> walks = {
        [](BagAnim& a) { a.drawOpaqueTree(true); }, [](BagAnim& a) { a.drawOverlayTree(true); },
        [](BagAnim& a) { a.drawAttachedDrawables(true); }, [](BagAnim& a) { a.draw(true); }};
    for (bool qFirst : {true, false})
        for (const auto& walk : walks) {
            walk(qFirst ? q : ended);
            walk(qFirst ? ended : q);
        }
    EXPECT_TRUE(c2.seen.empty());
    EXPECT_TRUE(attached.seen.empty());
    // Nor does it cast a shadow: the shadow walk leaves it out as the drawing walks do.
    auto cube = std::make_unique<BagModel>();
    ASSERT_TRUE(cube->read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
    cube->body(2)->buildShadows();
    BagAnim caster;
    caster.setModel(cube.get());
    ASSERT_TRUE(ended.appendChildToBody(kPelvis, &caster));
    BagLight light;
    light.on = true;
    light.addAttribute(BaLightPosAttr(0.3f, 0.2f, 4.0f, 1.0f));
    BaLightPosAttr& stored = cube->body(2)->shadows->lightPosition;
    stored.set(0.0f, 0.0f, 0.0f, -1.0f);
    BagShadowPass onEnded(&ended);
    onEnded.prepare(light);
    EXPECT_EQ(stored.w, -1.0f) << "the light was brought into the cube";
    // Hung on Q, which plays, it does.
    ASSERT_TRUE(caster.moveTo(&q, kPelvis, -1));
    BagShadowPass onPlaying(&q);
    onPlaying.prepare(light);
    EXPECT_EQ(stored.w, 1.0f);
    q.removeChildFromBody(kPelvis, &caster);
    BtCoordSystem parentBody;
    c2.parentBodyTransform(parentBody, false);
    EXPECT_EQ(parentBody, BtCoordSystem::identity);
    ended.removeChildFromBody(kHead, &c2);
    c2.removeAttachedDrawable(&attached);
    ASSERT_TRUE(p.appendChildToBody(kPelvis, &c1));
    ASSERT_TRUE(p.appendChildToBody(kHead, &c2));
}

// A crowd that shares its models: horses of one model, side by side, with takes of different
// lengths; on each a rider of the same model (one nested in the other), and in each rider's
// hand a prop of another model. Drawn in one walk, every rider and prop stands where the
// queries put it, and a horse whose take has ended carries no one.
TEST_F(SharedModelAnims, CrowdSharingModelsCarriesRidersAndProps) {
    p.removeChildFromBody(kHead, &c2);
    p.removeChildFromBody(kPelvis, &c1);
    constexpr int kHorses = 5;
    std::vector<std::unique_ptr<BaMotion>> takes;
    std::vector<std::unique_ptr<BagAnim>> horses;
    std::vector<std::unique_ptr<SharedPelvisWatch>> riders, props;
    BagAnim crowd;
    for (int i = 0; i < kHorses; ++i) {
        takes.push_back(animtest::makeMotion(60 + 20 * i));
        auto horse = std::make_unique<BagAnim>();
        SharedPlay(*horse, modelA.get(), mapping.get(), takes.back().get());
        horse->setTransform(SharedPlacement(BtPoint(2.0f * i, 0, 0), 0.3f * i, 1));
        auto rider = std::make_unique<SharedPelvisWatch>();
        SharedPlay(*rider, modelA.get(), mapping.get(), takeC1.get());
        rider->frameOffset = 5 * i;
        auto prop = std::make_unique<SharedPelvisWatch>();
        SharedPlay(*prop, modelB.get(), mapping.get(), takeC2.get());
        ASSERT_TRUE(horse->appendChildToBody(kSpine, rider.get()));
        ASSERT_TRUE(rider->appendChildToBody(kHead, prop.get()));
        ASSERT_TRUE(crowd.appendChild(horse.get()));
        horses.push_back(std::move(horse));
        riders.push_back(std::move(rider));
        props.push_back(std::move(prop));
    }
    crowd.setFrame(90);
    crowd.drawOpaqueTree(true);
    for (int i = 0; i < kHorses; ++i) {
        SCOPED_TRACE("horse " + std::to_string(i));
        const bool plays = horses[i]->currentMotionFrame(false) != nullptr;
        EXPECT_EQ(plays, 60 + 20 * i >= 90);
        ASSERT_EQ(riders[i]->seen.size(), plays ? 1u : 0u);
        ASSERT_EQ(props[i]->seen.size(), plays ? 1u : 0u);
        if (!plays) continue;
        EXPECT_TRUE(near(riders[i]->seen[0], SharedExpectedPelvis(crowd, *riders[i]), 1e-4f));
        EXPECT_TRUE(near(props[i]->seen[0], SharedExpectedPelvis(crowd, *props[i]), 1e-4f));
    }
    // The queries over the tree give the riders where the walk drew them.
    BtArray<BagAnimBody_t> asked;
    for (int i = 0; i < kHorses; ++i) asked.append(BagAnimBody_t{riders[i].get(), modelA->body(kPelvis)});
    BtArray<BtCoordSystem> globals;
    BtArray<bool> valid;
    crowd.bodyGlobalTransforms(globals, valid, asked);
    for (int i = 0; i < kHorses; ++i) {
        if (riders[i]->seen.empty()) continue;
        ASSERT_TRUE(valid.data[i]);
        EXPECT_TRUE(near(globals.data[i], riders[i]->seen[0], 1e-4f)) << "rider " << i;
    }
    for (int i = 0; i < kHorses; ++i) {
        riders[i]->removeChildFromBody(kHead, props[i].get());
        horses[i]->removeChildFromBody(kSpine, riders[i].get());
        crowd.removeChild(horses[i].get());
    }
}

// Two animations of one model side by side, each at its own frame: a pick names the
// animation whose body was hit, although the second has posed the shared model last.
TEST_F(SharedModelAnims, PickNamesTheAnimationOfTheSharedModelHit) {
    animtest::QuadScene s = animtest::makeQuadScene(true);
    BagAnim other;
    SharedPlay(other, s.model.get(), s.mapping.get(), s.motion.get());
    other.setFrame(2);
    // The red quad (body 1) stands at (-0.5, 0.4) at frame 1, at (0.5, 0.4) at frame 2.
    auto pick = [&](float x, float y) {
        BagPicker& picker = BagPicker::instance();
        picker.begin((x + 1) * 0.5f * BgTestGLContext::kWidth, (y + 1) * 0.5f * BgTestGLContext::kHeight);
        s.anim->drawOpaquePass(false);
        other.drawOpaquePass(false);
        picker.end();
        return picker.hits();
    };
    for (const auto& [x, anim] : {std::pair<float, BagAnim*>{-0.5f, s.anim.get()}, {0.5f, &other}}) {
        const BtArray<BagPickAnimBody> hits = pick(x, 0.4f);
        ASSERT_EQ(hits.count, 1) << x;
        EXPECT_EQ(hits.data[0].anim, anim) << x;
        EXPECT_EQ(hits.data[0].body, s.model->body(1)) << x;
    }
    s.anim->deleteGLResources(false);
}

// The stencil a z-pass count leaves for the tree under `first`, drawn first (as a frame is),
// then its shadows cast by one point light.
std::vector<GLubyte> SharedZPassStencil(BagAnim& first) {
    first.createGLResources(true);
    animtest::loadInfiniteView();
    BgTranslate(-0.2f, 0.0f, 0.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    first.drawOpaqueTree(true);
    BagLight light;
    light.on = true;
    light.addAttribute(BaLightPosAttr(-0.3f, 0.2f, 1.0f, 1.0f));
    BagShadowPass pass(&first);
    pass.nearLeft = pass.nearBottom = -0.1f;
    pass.nearRight = pass.nearTop = 0.1f;
    pass.nearDistance = 1.0f;
    pass.drawSides = true;
    pass.uncappedGroups = true;
    pass.prepare(light);
    animtest::drawZPassVolumes(pass);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    std::vector<GLubyte> stencil(static_cast<std::size_t>(BgTestGLContext::kWidth * BgTestGLContext::kHeight));
    glReadPixels(0, 0, BgTestGLContext::kWidth, BgTestGLContext::kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 stencil.data());
    first.deleteGLResources(true);
    return stencil;
}

// The stencil of two animations of one model equals that of two copies: something marked, and
// not one pixel different.
void SharedExpectSameStencil(const std::vector<GLubyte>& apart, const std::vector<GLubyte>& shared) {
    int marked = 0;
    for (GLubyte s : apart) marked += s != 0;
    EXPECT_GT(marked, 100) << "both cubes cast a shadow on their grounds";
    ASSERT_EQ(apart.size(), shared.size());
    int differing = 0;
    for (std::size_t i = 0; i < apart.size(); ++i) differing += apart[i] != shared[i];
    EXPECT_EQ(differing, 0);
}

// Two animations of one model cast their shadows each from its own pose: the stencil a
// z-pass count leaves is the one two animations of two copies of the model leave.
TEST_F(SharedModelAnims, ShadowVolumesOfTwoAnimationsOfOneModel) {
    auto stencilOf = [](bool shared) {
        auto model = std::make_unique<BagModel>();
        EXPECT_TRUE(model->read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
        model->body(2)->buildShadows();
        auto copy = std::make_unique<BagModel>();
        EXPECT_TRUE(copy->read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
        copy->body(2)->buildShadows();
        BagAnim first, second;
        first.setModel(model.get());
        second.setModel(shared ? model.get() : copy.get());
        second.setTransform(SharedPlacement(BtPoint(0.45f, 0.1f, 0), 0.5f, 1));
        EXPECT_TRUE(first.appendChild(&second));
        std::vector<GLubyte> stencil = SharedZPassStencil(first);
        first.removeChild(&second);
        return stencil;
    };
    SharedExpectSameStencil(stencilOf(false), stencilOf(true));
}

// The cube over its ground, skinned: its top corners FLEX with weight 1 (they keep the place
// the unmoved cube gives them) while its bottom follows the cube's motion, so that every frame
// has a skin of its own. The cube slides in x and turns about z, one variable each.
std::unique_ptr<BagModel> SharedSkinnedCube() {
    auto model = std::make_unique<BagModel>();
    EXPECT_TRUE(model->read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
    BagBody* cube = model->body(2);
    EXPECT_EQ(cube->vertices.count, 8);
    for (int i = 4; i < 8 && i < cube->vertices.count; ++i)
        cube->vertices.data[i]->effects.append(new BagVertexFlexEffect(1.0f));
    cube->rebuildEffectVertices();
    cube->buildShadows();
    return model;
}

// Two animations of one skinned model at different frames, side by side and one hung on the
// other's ground: each casts from its own skin at its own frame, whichever animation was drawn
// or cast last, as two animations of two copies of the model do.
TEST_F(SharedModelAnims, ShadowVolumesOfTwoAnimationsOfOneSkinnedModel) {
    BaMapping slideAndTurn;
    slideAndTurn.adoptBodyMap(animtest::makeBodyMap(2, {1, 6}, {1, 2}));
    slideAndTurn.countSysVars();
    BaAnimMapping cubeMapping(slideAndTurn);
    BaMotion take;
    take.numSysVars = 2;
    for (int id = 1; id <= 10; ++id) {
        auto* f = new BaFrame(id, 2);
        f->data[0] = 0.12f * std::sin(0.9f * id);
        f->data[1] = 0.6f * std::cos(1.1f * id);
        take.adoptFrame(f);
    }
    auto stencilOf = [&](bool shared, bool hung, bool secondSkinned) {
        std::unique_ptr<BagModel> model = SharedSkinnedCube();
        std::unique_ptr<BagModel> copy = SharedSkinnedCube();
        BagAnim first, second;
        SharedPlay(first, model.get(), &cubeMapping, &take);
        SharedPlay(second, shared ? model.get() : copy.get(), &cubeMapping, &take);
        second.setTransform(SharedPlacement(BtPoint(0.45f, 0.1f, hung ? -0.3f : 0.0f), 0.5f, 1));
        second.frameOffset = 5;
        if (!secondSkinned) second.setVertexEffects(false, false);
        EXPECT_TRUE(hung ? first.appendChildToBody(1, &second) : first.appendChild(&second));
        first.setFrame(8);
        std::vector<GLubyte> stencil = SharedZPassStencil(first);
        if (hung)
            first.removeChildFromBody(1, &second);
        else
            first.removeChild(&second);
        return stencil;
    };
    for (bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "hung on the ground" : "side by side");
        SharedExpectSameStencil(stencilOf(false, hung, true), stencilOf(true, hung, true));
        // With its effects switched off the second casts from the rest shape it shows.
        SCOPED_TRACE("second's effects off");
        SharedExpectSameStencil(stencilOf(false, hung, false), stencilOf(true, hung, false));
    }
}

}  // namespace
