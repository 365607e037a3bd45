// Who owns what an animation poses and draws with, and what a holder sees after it ends or
// changes: the pose scratch (read for the frame it holds only), the materials and default
// colours, the GL resources, the slider values and texture frames driven from a frame, and the
// model's bodies handed to the posing and effect operations.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_draw.h"
#include "animmodel/drawable.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/anim_support.h"
#include "gl/gl_matrix.h"
#include "scene/body.h"
#include "scene/bone.h"
#include "modeldata/material.h"
#include "scene/material.h"
#include "scene/slider_group.h"
#include "scene/vertex_effect.h"
#include "gl/texture_registry.h"

namespace {

using animtest::AnimGLTest;
using animtest::kFixtureVars;
using animtest::kHead;
using animtest::kProp;
using animtest::kSpine;

// An animation that records, for every body it is about to draw, the motion transform that
// drawBody hands out, and the one the current motion frame gives at that moment.
class OwnPoseRecorder : public BagAnim {
public:
    struct Seen {
        int id;
        bool moved, expectedMoved;
        BtCoordSystem got, expected;
    };
    bool drawBody(BagBody* body, const BagDrawParams* params, BtCoordSystem& out) override {
        const bool moved = BagAnim::drawBody(body, params, out);
        Seen s{body->id(), moved, false, out, BtCoordSystem::identity};
        s.expectedMoved = bodyMotionTransform(s.expected, body, currentMotionFrame(false));
        seen.push_back(s);
        return moved;
    }
    std::vector<Seen> seen;
};

// The fixture model, mapping and a ten-frame motion under a recording animation, with one
// skinned vertex on the head so that the effect operations have work to do.
class OwnPoseScratch : public AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        model = animtest::makeModel();
        mapping = animtest::makeMapping();
        motion = animtest::makeMotion(10);
        BagBody* head = model->body(kHead);
        auto* v = new BagVertex();
        v->x = 0.5f, v->y = 2.0f, v->z = -1.0f;
        v->effects.append(new BagVertexFlex2Effect(0.5f, kSpine));
        head->vertices.append(v);
        head->rebuildEffectVertices();
        model->body(0)->updateGlobal();
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
        anim.setFrame(2);
    }
    void TearDown() override {
        anim.setModel(nullptr);
        AnimGLTest::TearDown();
    }
    // drawBody (and posedTransform) of every body outside a pass, against the current frame's
    // own transform.
    void expectCurrentFrameTransforms(const std::string& what) {
        for (int id = 1; id <= kProp; ++id) {
            BagBody* body = model->body(id);
            BtCoordSystem want, got, viaCallback;
            const bool wantMoved = anim.bodyMotionTransform(want, body, anim.currentMotionFrame(false));
            BgPushMatrix();
            const bool moved = anim.drawBody(body, nullptr, got);
            BgPopMatrix();
            BgPushMatrix();
            const bool movedViaCallback = BagAnimDrawBodyCallback(body, nullptr, &viaCallback, &anim);
            BgPopMatrix();
            BtCoordSystem evaluated;
            const BtCoordSystem* posed = anim.posedTransform(body, anim.currentMotionFrame(false), evaluated);
            EXPECT_EQ(posed != nullptr, wantMoved) << what << ", body " << id;
            if (posed && wantMoved) {
                EXPECT_TRUE(animtest::near(*posed, want)) << what << ", body " << id;
            }
            EXPECT_EQ(moved, wantMoved) << what << ", body " << id;
            EXPECT_EQ(movedViaCallback, wantMoved) << what << ", body " << id;
            if (wantMoved) {
                EXPECT_TRUE(animtest::near(got, want)) << what << ", body " << id;
                EXPECT_TRUE(animtest::near(viaCallback, want)) << what << ", body " << id;
            }
        }
    }
    std::unique_ptr<BagModel> model;
    std::unique_ptr<BaAnimMapping> mapping;
    std::unique_ptr<BaMotion> motion;
    OwnPoseRecorder anim;
};

struct OwnPlainDrawable : BagDrawable {
    std::function<void()> onDraw;
    void draw(bool) override {
        if (onDraw) onDraw();
    }
};

// Every operation that poses the model at a frame outside a draw pass, followed by a change of
// what drawBody is to read: the transform drawBody hands out afterwards is the current frame's.
TEST_F(OwnPoseScratch, DrawBodyOutsideAPassGivesTheCurrentFrame) {
    OwnPlainDrawable attached;
    struct Row {
        const char* filler;
        std::function<void()> fill;
    };
    const std::vector<Row> fillers = {
        {"applyFrame", [&] { anim.applyFrame(anim.motionFrame(2)); }},
        {"applyBodyEffectsAtFrame", [&] { anim.applyBodyEffectsAtFrame(model->body(kHead), anim.motionFrame(2), 0, 1); }},
        {"applyAllBodyEffectsAtFrame", [&] { anim.applyAllBodyEffectsAtFrame(model->body(kHead), anim.motionFrame(2)); }},
        {"effectVertexPositionAtFrame",
         [&] {
             BtPoint p;
             anim.effectVertexPositionAtFrame(p, anim.motionFrame(2), model->body(kHead), 0);
         }},
        {"poseBodies", [&] { anim.poseBodies(model->body(0), anim.motionFrame(2)); }},
        {"poseAllAt", [&] { anim.poseAllAt(anim.motionFrame(2)); }},
        {"drawAttachedDrawables",
         [&] {
             anim.setFrame(2);
             anim.addBodyAttachedDrawable(kHead, &attached);
             anim.drawAttachedDrawables(true);
             anim.removeBodyAttachedDrawable(kHead, &attached);
         }},
    };
    struct Change {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Change> changes = {
        {"another current frame", [&] { anim.setFrame(6); }},
        // The same frame object with other values: the frame the scratch was filled for is
        // not the frame as it is now.
        {"the frame's values edited",
         [&] {
             anim.setFrame(2);
             BaFrame* f = motion->findFrame(2);
             for (int v = 0; v < kFixtureVars; ++v) f->data[v].value += 0.75f;
         }},
    };
    for (const Row& row : fillers)
        for (const Change& c : changes) {
            anim.setFrame(2);
            row.fill();
            c.change();
            expectCurrentFrameTransforms(std::string(row.filler) + " then " + c.what);
        }
}

// A drawable drawn inside the model's pass poses the same animation at another frame, moves
// its current frame or edits the frame: every body drawn after it gets the transform of the current frame
// as it is when that body is drawn.
TEST_F(OwnPoseScratch, APoseInsideThePassSpoilsNoLaterBody) {
    OwnPlainDrawable onPelvis;
    // Every body moved on other variables than the fixture mapping's.
    std::unique_ptr<BaAnimMapping> otherMapping;
    {
        BaMapping m;
        for (int id = 1; id <= kProp; ++id) m.adoptBodyMap(animtest::makeBodyMap(id, {2, 5}, {kFixtureVars - id, id}));
        m.countSysVars();
        otherMapping = std::make_unique<BaAnimMapping>(m);
    }
    struct Row {
        const char* what;
        std::function<void()> duringPass;
    };
    const std::vector<Row> rows = {
        {"applyFrame at another frame", [&] { anim.applyFrame(anim.motionFrame(9)); }},
        {"effects of another frame",
         [&] { anim.applyAllBodyEffectsAtFrame(model->body(kHead), anim.motionFrame(9)); }},
        {"poseBodies at another frame", [&] { anim.poseBodies(model->body(0), anim.motionFrame(9)); }},
        {"another current frame", [&] { anim.setFrame(9); }},
        {"the frame's values edited",
         [&] {
             BaFrame* f = motion->findFrame(4);
             for (int v = 0; v < kFixtureVars; ++v) f->data[v].value += 0.5f;
         }},
        {"another mapping", [&] { anim.setMapping(otherMapping.get()); }},
    };
    ASSERT_TRUE(anim.addBodyDrawable(animtest::kPelvis, &onPelvis));
    for (const Row& row : rows) {
        anim.setFrame(4);
        anim.seen.clear();
        onPelvis.onDraw = row.duringPass;
        anim.drawOpaquePass(true);
        int checked = 0;
        for (const OwnPoseRecorder::Seen& s : anim.seen) {
            EXPECT_EQ(s.moved, s.expectedMoved) << row.what << ", body " << s.id;
            if (s.moved && s.expectedMoved) {
                EXPECT_TRUE(animtest::near(s.got, s.expected)) << row.what << ", body " << s.id;
                ++checked;
            }
        }
        EXPECT_GT(checked, 1) << row.what;
        anim.setMapping(mapping.get());
    }
    anim.removeBodyDrawable(animtest::kPelvis, &onPelvis);
}

}  // namespace

namespace {

// The two-quad scene (red quad on body 1, blue on body 2) with a second animation at hand.
class OwnMaterials : public AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        s = animtest::makeQuadScene(true);
    }
    void TearDown() override {
        BagAnimHighlight() = BagAnimHighlightSettings();
        s.anim.reset();
        AnimGLTest::TearDown();
    }
    std::unique_ptr<BagAnim> secondAnim() {
        auto b = std::make_unique<BagAnim>();
        b->setModel(s.model.get());
        b->setMapping(s.mapping.get());
        b->setMotion(s.motion.get());
        b->setFrame(1);
        b->createGLResources(false);
        return b;
    }
    static BagMaterial* ownGreenMaterial() {
        auto* m = new BagMaterial();
        auto* d = static_cast<BaMatDiffuseAttr*>(m->addDiffuseAttr());
        d->red = 0.0f, d->green = 1.0f, d->blue = 0.0f;
        m->buildDisplayList();
        return m;
    }
    bool anyBodyHolds(const BagMaterial* m) const {
        for (int i = 0; i < s.model->bodies.count; ++i) {
            const BagBody* b = s.model->bodies.data[i];
            if (!b) continue;
            if (b->overrideMaterial == m) return true;
            for (int k = 0; k < b->bones.count; ++k)
                if (b->bones.data[k].overrideMaterial == m) return true;
        }
        return false;
    }
    BagMaterial keptOverride;  // outlives every scene of a test
    animtest::QuadScene s;
};

// A material the caller owns, handed to the animation as its override, a body's override or
// a highlight material: the draw puts it on the model's bodies. The caller lets go of it in
// one of the ways the header names, frees it, and the model is drawn and edited again.
TEST_F(OwnMaterials, AMaterialFreedAfterItIsLetGoIsReadByNoOne) {
    struct Hand {
        const char* how;
        std::function<void(BagAnim&, BagMaterial*)> give;
    };
    const std::vector<Hand> hands = {
        {"the animation's override", [](BagAnim& a, BagMaterial* m) { a.setOverrideMaterial(m, false); }},
        {"a body's override",
         [](BagAnim& a, BagMaterial* m) {
             BagAnimRenderSettings r;
             r.material = m;
             a.setBodyRenderSettings(1, r, false);
         }},
        {"a body's override, then another drawn with the default colours",
         [this](BagAnim& a, BagMaterial* m) {
             BagAnimRenderSettings r;
             r.material = m;
             a.setBodyRenderSettings(1, r, false);
             a.drawOpaquePass(false);
             a.useDefaultColours = true;
             r.material = &keptOverride;
             a.setBodyRenderSettings(1, r, false);
         }},
        {"the highlight material",
         [](BagAnim& a, BagMaterial* m) {
             BagAnimHighlight().mode = 1;
             BagAnimHighlight().primaryMaterial = m;
             BagAnimHighlight().otherMaterial = m;
             a.highlightBody(1);
         }},
    };
    struct LetGo {
        const char* how;
        std::function<void(animtest::QuadScene&, BagMaterial*)> release;
    };
    const std::vector<LetGo> letGos = {
        {"forgetMaterial while the animation draws the model",
         [](animtest::QuadScene& q, BagMaterial* m) {
             q.anim->forgetMaterial(m, true);
             if (BagAnimHighlight().primaryMaterial == m) BagAnimHighlight() = BagAnimHighlightSettings();
         }},
        {"the animation destroyed, then the model's overrides cleared",
         [](animtest::QuadScene& q, BagMaterial*) {
             q.anim.reset();
             BagAnimHighlight() = BagAnimHighlightSettings();
             q.model->clearBodyMaterialOverrides();
         }},
    };
    for (const Hand& hand : hands)
        for (const LetGo& letGo : letGos) {
            SCOPED_TRACE(std::string(hand.how) + ", " + letGo.how);
            s = animtest::makeQuadScene(true);
            s.model->body(1)->addBone(BagBone());  // bones take the override too
            BagMaterial* m = ownGreenMaterial();
            hand.give(*s.anim, m);
            s.anim->drawOpaquePass(false);
            ASSERT_TRUE(anyBodyHolds(m)) << "the draw hands the material to the bodies";
            letGo.release(s, m);
            EXPECT_FALSE(anyBodyHolds(m));
            delete m;
            // Whoever draws or edits the model next reads no freed material.
            auto b = secondAnim();
            clear();
            b->drawOpaquePass(false);
            EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
            s.model->setAlphaOverride(0.5f);
            s.model->clearAlphaOverride();
            if (s.anim) {
                s.anim->drawOpaquePass(false);
                s.anim->setAlphaOverride(false, true, 0.25f);
                s.anim->clearAlphaOverride(false, true);
            }
        }
}

// The eight default colours belong to the animation: they stay the same objects while it
// lives, a copy starts without them, and they and their display lists end with it.
TEST_F(OwnMaterials, DefaultColoursLiveAndEndWithTheirAnimation) {
    ASSERT_EQ(s.anim->defaultColourMaterials.count, 8);
    std::vector<BagMaterial*> held(s.anim->defaultColourMaterials.data, s.anim->defaultColourMaterials.data + 8);
    s.anim->setModel(nullptr);
    s.anim->setModel(s.model.get());
    s.anim->createDefaultColourMaterials();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.anim->defaultColourMaterials.data[i], held[static_cast<std::size_t>(i)]);
    s.anim->createGLResources(false);
    std::vector<GLuint> lists;
    for (BagMaterial* m : held) lists.push_back(static_cast<GLuint>(m->displayList));

    for (bool copyOutlives : {true, false}) {
        SCOPED_TRACE(copyOutlives ? "the copy outlives the original" : "the original outlives the copy");
        auto original = std::make_unique<BagAnim>();
        original->setModel(s.model.get());
        original->setMapping(s.mapping.get());
        original->createGLResources(false);
        auto copy = std::make_unique<BagAnim>(*original);
        EXPECT_EQ(copy->defaultColourMaterials.count, 0);
        const GLuint first = static_cast<GLuint>(original->defaultColourMaterials.data[0]->displayList);
        ASSERT_TRUE(glIsList(first));
        if (copyOutlives) {
            original.reset();
            EXPECT_FALSE(glIsList(first)) << "its lists end with it";
            copy->setModel(s.model.get());
            EXPECT_EQ(copy->defaultColourMaterials.count, 8) << "made for the copy's first model";
            copy->createGLResources(false);
            copy->useDefaultColours = true;
            copy->drawOpaquePass(false);
        } else {
            copy.reset();
            EXPECT_TRUE(glIsList(first)) << "the copy took none of them";
            original->useDefaultColours = true;
            original->drawOpaquePass(false);
        }
    }
    // The first animation's colours were untouched by the others.
    for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_TRUE(glIsList(lists[i]));
    s.anim.reset();
    for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_FALSE(glIsList(lists[i]));
}

// Two animations draw one model: the model's display lists are the model's, so deleting the
// GL resources of one takes them from both until one makes them again, and destroying an
// animation leaves them.
TEST_F(OwnMaterials, GLResourcesOfASharedModel) {
    auto b = secondAnim();
    BagMaterial* red = s.model->body(1)->elements.count > 0 ? s.model->body(1)->elements.data[0]->material : nullptr;
    ASSERT_NE(red, nullptr);
    ASSERT_GT(red->displayList, 0);
    const GLuint bColour = static_cast<GLuint>(b->defaultColourMaterials.data[0]->displayList);
    s.anim->deleteGLResources(false);
    EXPECT_EQ(red->displayList, 0) << "gone for every animation drawing the model";
    EXPECT_TRUE(glIsList(bColour)) << "the other animation's own colours stay";
    b->createGLResources(false);
    EXPECT_GT(red->displayList, 0);
    const int list = red->displayList;
    s.anim.reset();
    EXPECT_EQ(red->displayList, list) << "destroying an animation leaves the model's lists";
    clear();
    b->drawOpaquePass(false);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
}

}  // namespace

namespace {

// The model's sliders take the values of the frame the animation poses; the slider maps are
// the animation's own, so a copy drives the sliders whichever of the two ends first, and a
// group the model frees is written by neither.
TEST(OwnSliders, EachAnimationDrivesTheModelsSlidersThroughItsOwnMaps) {
    auto model = animtest::makeModel();
    auto mapping = animtest::makeMapping();
    BagSliderGroup* face = addSliderGroup(*model, "Face", {"blink", "jaw"});
    BaBlendEffectMap effect;
    effect.sliderGroup = "Face";
    effect.sliders.push_back(BaBlendSliderMap{BtStr("jaw"), 3});
    mapping->blendEffectMaps.assign(1, effect);
    BaFrame frame(1, kFixtureVars);
    for (int i = 0; i < kFixtureVars; ++i) frame.data[i] = 0.25f * static_cast<float>(i + 1);

    for (bool copyOutlives : {true, false}) {
        SCOPED_TRACE(copyOutlives ? "the copy outlives the original" : "the original outlives the copy");
        auto original = std::make_unique<BagAnim>();
        original->setModel(model.get());
        original->setMapping(mapping.get());
        auto copy = std::make_unique<BagAnim>(*original);
        (copyOutlives ? original : copy).reset();
        BagAnim& left = copyOutlives ? *copy : *original;
        face->sliders.data[1].value = -1.0f;
        left.applyFrame(&frame);
        EXPECT_EQ(face->sliders.data[1].value, frame.valueAt(2));
        EXPECT_EQ(face->sliders.data[0].value, 0.0f) << "a slider the mapping does not name";
    }

    // The group moves within the model's list: it is still found and driven.
    BagAnim anim;
    anim.setModel(model.get());
    anim.setMapping(mapping.get());
    BagSliderGroup* other = addSliderGroup(*model, "Other", {"x"});
    model->sliderGroups.data[1] = face;
    model->sliderGroups.data[0] = other;
    face->sliders.data[1].value = -1.0f;
    anim.applyFrame(&frame);
    EXPECT_EQ(face->sliders.data[1].value, frame.valueAt(2));
    delete other;
    model->sliderGroups.setCount(1);
    model->sliderGroups.data[0] = face;

    // The model frees the group after the maps were set up: nothing writes into it, the map
    // lets go of it, and setting the model again maps the group that took its place.
    delete model->sliderGroups.data[0];
    model->sliderGroups.setCount(0);
    anim.applyFrame(&frame);
    anim.applyCurrentSliders();
    ASSERT_EQ(anim.sliderGroupMaps.count, 1);
    EXPECT_EQ(anim.sliderGroupMaps.data[0].group, nullptr);
    BagSliderGroup* again = addSliderGroup(*model, "Face", {"jaw"});
    anim.setModel(model.get());
    anim.applyFrame(&frame);
    EXPECT_EQ(again->sliders.data[0].value, frame.valueAt(2));
}

// A texture frame is chosen for the textures the model's material lists when the frame is
// applied; a material the model removed, or a texture the material no longer lists, is not
// touched, and the texture's own frame never is.
class OwnTextureFrames : public ::testing::Test {
protected:
    void SetUp() override {
        BgTextureRegistry::clear();
        const std::string path = std::string(VARNEL_TEST_DATA_DIR) + "/seq/walk%N.png";
        texture = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), BgTextureRegistry::Plane);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->frames.count, 3);
        materialId = model->addMaterial(BaMaterial());
        model->material(materialId)->textures.append(texture);
        mapping->materialTextureIndexMaps.append(BaMaterialTextureIndexMap{materialId, 2});
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
    }
    void TearDown() override { BgTextureRegistry::clear(); }
    // The index of the frame the material shows; -1 when it shows none of the texture's.
    int shownAfter(float value) {
        BaFrame frame(1, 3);
        frame.data[1] = value;
        anim.applyTextureFrames(&frame);
        const BagMaterial* material = model->material(materialId);
        const BgTexture* leaf = material ? material->shownTexture(0) : nullptr;
        for (int i = 0; i < texture->frames.count; ++i)
            if (texture->frames.data[i] == leaf) return i;
        return -1;
    }
    std::unique_ptr<BagModel> model = animtest::makeModel();
    std::unique_ptr<BaAnimMapping> mapping = animtest::makeMapping();
    BgTexture* texture = nullptr;
    int materialId = 0;
    BagAnim anim;
};

TEST_F(OwnTextureFrames, OnlyTexturesTheModelStillListsAreSet) {
    EXPECT_EQ(shownAfter(3.0f), 2);
    model->material(materialId)->textures.setCount(0);
    EXPECT_EQ(shownAfter(1.0f), -1) << "the material holds no texture";
    model->material(materialId)->textures.append(texture);
    EXPECT_EQ(shownAfter(2.0f), 1);
    ASSERT_TRUE(model->removeMaterial(materialId));
    EXPECT_EQ(shownAfter(3.0f), -1) << "the material's id now names nothing";
    EXPECT_EQ(texture->currentFrame, 0);
}

// Bodies handed to the posing and effect operations: none, no model, or a body the model has
// removed since.
TEST(OwnBodies, AbsentAndRemovedBodiesAreNeverFollowed) {
    auto model = animtest::makeModel();
    auto mapping = animtest::makeMapping();
    auto motion = animtest::makeMotion(4);
    const BaFrame* frame = motion->findFrame(2);
    BtCoordSystem cs = BtCoordSystem::identity;
    BtPoint p(7.0f, 8.0f, 9.0f);

    BagAnim bare;  // no model
    bare.poseAllAt(frame);
    bare.applyFrame(frame);
    bare.applyAllBodyEffectsAtFrame(model->body(kHead), frame);

    BagAnim a;
    a.setModel(model.get());
    a.setMapping(mapping.get());
    a.setMotion(motion.get());
    a.setFrame(2);
    EXPECT_EQ(a.posedTransform(nullptr, frame, cs), nullptr);
    EXPECT_FALSE(a.bodyMotionTransform(cs, nullptr, frame));
    a.applyBodyEffectsAtFrame(nullptr, frame, 0, 1);
    a.applyAllBodyEffectsAtFrame(nullptr, frame);
    a.effectVertexPositionAtFrame(p, frame, nullptr, 0);
    a.effectVertexPositionAtFrame(p, frame, model->body(kHead), 5);
    EXPECT_TRUE(animtest::near(p, BtPoint(7.0f, 8.0f, 9.0f))) << "nothing to read: out untouched";
    a.poseBodies(nullptr, frame);

    // A child hung on the head; the head then removed through the animation, and the spine
    // through the model itself.
    BagAnim child;
    ASSERT_TRUE(a.addChildToBody(kHead, &child, -1));
    a.removeBody(kHead);
    model->removeBody(kSpine);
    a.applyFrame(frame);
    a.bodyGlobalTransformById(cs, kHead, false);
    EXPECT_EQ(cs, BtCoordSystem::identity);
    child.parentBodyTransform(cs, false);
    EXPECT_EQ(cs, BtCoordSystem::identity);
}

}  // namespace
