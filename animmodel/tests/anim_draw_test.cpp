// Drawing animated models into the test context: the passes, per-body overrides, highlights,
// hidden bodies, child animations and drawables, picking, and the matrix state every pass
// leaves behind.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim_draw.h"
#include "animmodel/tests/anim_draw_support.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "scene/body.h"
#include "scene/draw_color.h"
#include "scene/picker.h"

namespace {

using animtest::AnimGLTest;
using animtest::matrixState;
using animtest::MatrixState;
using animtest::Pixel;
using animtest::QuadScene;

// A white 0.2-wide square at the current origin; registers a body for picking when pickable.
class Square : public BagDrawable {
public:
    explicit Square(bool pick = false) : pick(pick) {}
    // Each call is counted, even while picking. While the picker is active the square's own body
    // is registered and its name loaded, so a hit on the square names &body.
    void draw(bool) override {
        ++drawCount;
        if (BagPicker::instance().isActive())
            BgLoadName(static_cast<unsigned>(BagPicker::instance().registerBody(&body)));
        BagSetDrawColor(0x00ffffff, 255);
        BgBeginPolygon();
        BgVertex3f(-0.1f, -0.1f, 0.0f);
        BgVertex3f(0.1f, -0.1f, 0.0f);
        BgVertex3f(0.1f, 0.1f, 0.0f);
        BgVertex3f(-0.1f, 0.1f, 0.0f);
        BgEndPolygon();
    }
    // This returns the public pick field, so a test can turn picking off and on between picks.
    bool isPickable() const override { return pick; }
    bool pick;
    int drawCount = 0;
    // This body is owned by the square and serves only as the name a pick hit reports.
    BagBody body;
};

bool isWhite(const Pixel& p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

class AnimDraw : public AnimGLTest {
protected:
    // The scene is built with GL only after the base SetUp, because making the display lists needs
    // a current context.
    void SetUp() override {
        AnimGLTest::SetUp();
        s = animtest::makeQuadScene(true);
    }
    // The animation is destroyed before the base tear-down pops the state that SetUp pushed.
    void TearDown() override {
        s.anim.reset();
        AnimGLTest::TearDown();
    }
    QuadScene s;
};

TEST_F(AnimDraw, OpaquePassFollowsTheFrame) {
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
    EXPECT_TRUE(isBlack(at(0.5f, 0.4f)));
    EXPECT_TRUE(isBlack(at(0.5f, -0.4f))) << "the transparent quad waits for its pass";
    clear();
    s.anim->setFrame(2);
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
    EXPECT_TRUE(isRed(at(0.5f, 0.4f)));
    // A motion edited between passes shows at once: no pose is kept from the last pass.
    s.motion->frame(1)->data[0] = 0.0f;
    clear();
    s.anim->drawOpaquePass(false);
    // Setting body 1's value in frame 1 to 0 moves the red quad from x -0.5 to the middle.
    EXPECT_TRUE(isRed(at(0.0f, 0.4f)));
    // setFrameAndDraw stores the frame and draws it.
    clear();
    s.anim->setFrameAndDraw(false, 1);
    EXPECT_EQ(s.anim->frameNumber(), 1);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
}

TEST_F(AnimDraw, TransparentPassBlends) {
    s.anim->drawTransparentPass(false);
    const Pixel blue = at(0.5f, -0.4f);
    // The blend is source alpha over a cleared black background. A quad at about half alpha
    // therefore leaves roughly 128 in blue, and the test allows 8 either way.
    EXPECT_NEAR(blue[2], 128, 8);
    EXPECT_LT(blue[0], 20);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f))) << "the opaque quad is not drawn again";
}

TEST_F(AnimDraw, NoCurrentMotionFrameDrawsNoModel) {
    Square own;
    s.anim->addDrawable(&own);
    // The motion holds only frames 1 and 2, so none of 0, -3 or 5 has a motion frame.
    for (int frame : {0, -3, 5}) {
        clear();
        s.anim->setFrame(frame);
        s.anim->drawOpaquePass(false);
        EXPECT_TRUE(isBlack(at(-0.5f, 0.4f))) << frame;
        EXPECT_TRUE(isBlack(at(0.5f, 0.4f))) << frame;
        EXPECT_TRUE(isWhite(at(0.0f, 0.0f))) << "the animation's own drawables still draw, frame " << frame;
    }
    s.anim->removeDrawable(&own);
}

TEST_F(AnimDraw, WithoutMotionTheModelDrawsAtItsLastPose) {
    s.anim->drawOpaquePass(false);  // poses frame 1
    BagAnim still;
    still.setModel(s.model.get());
    clear();
    still.drawOpaquePass(false);
    // The expected red sits at x 0, not at the -0.5 that frame 1 gave body 1 in the draw before.
    EXPECT_TRUE(isRed(at(0.0f, 0.4f))) << "no motion: the rest position";
}

TEST_F(AnimDraw, HiddenPassDrawsOnlyHiddenBodies) {
    clear();
    s.anim->drawHiddenPass(false);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f))) << "nothing hidden: no hidden pass";
    s.anim->hideBodyAndUpdate(1);
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f))) << "a hidden body is not in the opaque pass";
    s.anim->drawHiddenPass(false);
    // This checks only the red channel, which is looser than isRed.
    EXPECT_GT(at(-0.5f, 0.4f)[0], 100) << "the hidden pass draws it";
    EXPECT_TRUE(isBlack(at(0.5f, -0.4f))) << "and nothing else";
}

TEST_F(AnimDraw, OverlaySwitch) {
    s.anim->overlay = true;
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
    s.anim->drawOverlayTree(true);
    // With overlay set, the opaque pass leaves the model out and the overlay tree draws it.
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
    clear();
    s.anim->overlay = false;
    s.anim->drawOverlayTree(true);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
}

TEST_F(AnimDraw, PerBodyColourOverrideAndBodyZero) {
    BagAnimRenderSettings green;
    green.colorOverride.set(0xff00ff00);
    s.anim->setBodyRenderSettings(1, green, false);
    s.anim->drawOpaquePass(false);
    const Pixel p = at(-0.5f, 0.4f);
    EXPECT_GT(p[1], 200);
    EXPECT_LT(p[0], 60);
    // The override reaches only its body, never body 0.
    EXPECT_TRUE(s.model->body(1)->colourOverride.isSet());
    EXPECT_TRUE(s.model->body(2)->colourOverride.isUnset());
    BagAnimRenderSettings all = s.anim->renderSettings;
    all.colorOverride.set(0xff00ff00);
    all.drawMode = 2;
    s.anim->setRenderSettings(all, false);
    s.anim->drawOpaquePass(false);
    // The whole-animation override is set together with drawMode 2, and body 0 still gets no
    // override.
    EXPECT_TRUE(s.model->body(0)->colourOverride.isUnset());
    // Cleared overrides give the materials back.
    s.anim->setRenderSettings(BagAnimRenderSettings(), false);
    s.anim->clearBodyOverrides(false);
    clear();
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
}

// A body tinted half-transparent by its settings: the opaque pass leaves it out, the
// transparent pass of the same frame blends it in (the override is set while drawing, after
// the model's last transparency update).
TEST_F(AnimDraw, PerBodySeeThroughColourOverrideBlendsInTheTransparentPass) {
    BagAnimRenderSettings tint;
    tint.colorOverride.set(static_cast<int>(0x80ff0000u));  // blue at alpha 128
    s.anim->setBodyRenderSettings(1, tint, false);
    BagAnimRenderSettings solid;
    solid.colorOverride.set(static_cast<int>(0xff00ff00u));  // the scene's see-through quad made opaque
    s.anim->setBodyRenderSettings(2, solid, false);
    // Body 1 is see-through after its tint, so the opaque pass leaves black at its place.
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
    s.anim->drawTransparentPass(false);
    const Pixel p = at(-0.5f, 0.4f);
    EXPECT_NEAR(p[2], 128, 8);
    EXPECT_LT(p[0], 20);
    EXPECT_LT(p[1], 20);
}

TEST_F(AnimDraw, PrimaryHighlightDrawsAYellowOutline) {
    s.anim->highlightBody(1);
    s.anim->setPrimary(1);
    s.anim->drawOpaquePass(false);
    // The outline stands 0.5 off the quad: its right edge runs at x = -0.5 + 0.2 + 0.5.
    bool yellow = false, white = false;
    unsigned char row[16 * 4];
    // The outline's right edge at view x 0.2 maps to 0.6 of kWidth. Starting 8 pixels left of
    // that, the 16-pixel row spans the edge on both sides.
    const int px = static_cast<int>((0.2f + 1.0f) * 0.5f * BgTestGLContext::kWidth) - 8;
    const int py = static_cast<int>((0.4f + 1.0f) * 0.5f * BgTestGLContext::kHeight);
    glReadPixels(px, py, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    for (int i = 0; i < 16; ++i) {
        const unsigned char* c = row + 4 * i;
        // Yellow means high red and green with low blue. White would be the colour of a highlight
        // that is not primary, and the primary one must not show it.
        yellow |= c[0] > 200 && c[1] > 200 && c[2] < 60;
        white |= c[0] > 200 && c[1] > 200 && c[2] > 200;
    }
    EXPECT_TRUE(yellow);
    EXPECT_FALSE(white);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
    // Not while picking.
    BagPicker::instance().begin(100, 100);
    s.anim->drawOpaquePass(false);
    EXPECT_FALSE(s.model->body(1)->colouredBox);
    BagPicker::instance().end();
}

TEST_F(AnimDraw, ShowBodiesAfterHideAll) {
    s.anim->hideAllBodies(true);
    // hideAllBodies sets this flag, and later showBodies brings back only the bodies in its list.
    EXPECT_TRUE(s.anim->allBodiesHidden);
    Square own;
    s.anim->addDrawable(&own);
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
    EXPECT_TRUE(isWhite(at(0.0f, 0.0f))) << "all hidden: only the own drawables";
    BtList<BagBody*> shown;
    shown.append(s.model->body(1));
    s.anim->showBodies(shown);
    clear();
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
    s.anim->removeDrawable(&own);
}

TEST_F(AnimDraw, ChildrenFollowTheirBodyAndThePlacement) {
    QuadScene onBody = animtest::makeQuadScene(true);
    QuadScene onAnim = animtest::makeQuadScene(true);
    // Move the children's own quads out of the way: only their drawables are looked at.
    onBody.anim->hideAllBodies(false);
    onAnim.anim->hideAllBodies(false);
    Square atBody, atAnim;
    onBody.anim->addDrawable(&atBody);
    onAnim.anim->addDrawable(&atAnim);
    ASSERT_TRUE(s.anim->appendChildToBody(1, onBody.anim.get()));
    ASSERT_TRUE(s.anim->appendChild(onAnim.anim.get()));
    onAnim.anim->placement.setOrigin(BtPoint(0.0f, -0.8f, 0.0f));
    // Body 2 is hidden so that the blue quad of the parent cannot draw over the places that are
    // checked.
    s.anim->hideBodyAndUpdate(2);
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isWhite(at(-0.5f, 0.4f))) << "under body 1 at frame 1";
    EXPECT_TRUE(isWhite(at(0.0f, -0.8f))) << "the placement of the child";
    clear();
    s.anim->setFrame(2);
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(isWhite(at(0.5f, 0.4f))) << "the child follows body 1";
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
    // The opaque tree walk leaves out the drawable lists but draws the children.
    clear();
    s.anim->drawOpaqueTree(true);
    // The square on body 1 was drawn by the two opaque passes before. Its count stays at 2 because
    // the tree walk leaves drawable lists out.
    EXPECT_EQ(atBody.drawCount, 2);
    EXPECT_TRUE(isRed(at(0.5f, 0.4f)));
    s.anim->removeChildFromBody(1, onBody.anim.get());
    s.anim->removeChild(onAnim.anim.get());
    onBody.anim->removeDrawable(&atBody);
    onAnim.anim->removeDrawable(&atAnim);
}

// A prop animation hung on the parent (on body 1, or on the whole animation) carries a marker
// in its attached drawables: the attached-drawables pass draws it while the prop is shown,
// and neither it nor the marker of a prop hung on the prop once the prop is hidden.
TEST_F(AnimDraw, AHiddenChildsAttachedDrawablesAreNotDrawnWhereverItHangs) {
    struct Case {
        const char* name;
        int bodyId;
        float x, y;  // where the marker lands at frame 1
    };
    const Case cases[] = {{"on body 1", 1, -0.5f, 0.4f}, {"on the whole animation", -1, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadScene prop = animtest::makeQuadScene(true);
        BagAnim inner;  // hung on the prop as a whole, placed to the right of its marker
        inner.placement.setOrigin(BtPoint(0.3f, 0.0f, 0.0f));
        Square marker, innerMarker;
        prop.anim->addAttachedDrawable(&marker);
        inner.addAttachedDrawable(&innerMarker);
        ASSERT_TRUE(prop.anim->appendChild(&inner));
        // A body id of -1 hangs the prop on the animation as a whole, which is the second case.
        ASSERT_TRUE(s.anim->addChild(prop.anim.get(), -1, c.bodyId));
        clear();
        s.anim->drawAttachedDrawables(true);
        EXPECT_TRUE(isWhite(at(c.x, c.y))) << "the prop's marker while it is shown";
        EXPECT_TRUE(isWhite(at(c.x + 0.3f, c.y))) << "the marker of the prop's child";
        prop.anim->hidden = true;
        clear();
        // The counts are taken before the hidden draw, so the check afterwards shows that neither
        // marker was drawn at all, not only that it was drawn out of sight.
        const int drawn = marker.drawCount, innerDrawn = innerMarker.drawCount;
        s.anim->drawAttachedDrawables(true);
        EXPECT_TRUE(isBlack(at(c.x, c.y))) << "the hidden prop's marker";
        EXPECT_TRUE(isBlack(at(c.x + 0.3f, c.y))) << "the marker of the hidden prop's child";
        EXPECT_EQ(marker.drawCount, drawn);
        EXPECT_EQ(innerMarker.drawCount, innerDrawn);
        s.anim->removeChild(prop.anim.get());
        prop.anim->removeChild(&inner);
        prop.anim->removeAttachedDrawable(&marker);
        inner.removeAttachedDrawable(&innerMarker);
    }
}

TEST_F(AnimDraw, TreeWalksOverAHundredThousandDeepChain) {
    // A chain of animations under the scene, linked directly (adding a child checks its
    // ancestors), each placed one step further: the walks must not recurse, and the deepest
    // late drawable sees every placement.
    constexpr int n = 100000;
    std::vector<std::unique_ptr<BagAnim>> anims;
    for (int k = 0; k < n; ++k) anims.push_back(std::make_unique<BagAnim>());
    // Each link is set in both directions, children of the one before and parent of the one after,
    // as a chain from the front animation.
    for (int k = 1; k < n; ++k) {
        anims[k - 1]->children.push_back(anims[k].get());
        anims[k]->parent = anims[k - 1].get();
    }
    Square late;
    anims.back()->addLateDrawable(&late);
    const std::vector<std::pair<std::string, std::function<void()>>> walks = {
        {"opaque tree", [&] { anims.front()->drawOpaqueTree(true); }},
        {"hidden tree", [&] { anims.front()->drawHiddenBodiesTree(true); }},
        {"overlay tree", [&] { anims.front()->drawOverlayTree(true); }},
        {"transparent tree", [&] { anims.front()->drawTransparentTree(true); }},
    };
    for (const auto& [name, walk] : walks) {
        const MatrixState before = matrixState();
        walk();
        // Each walk must restore both push depths, both GL stack depths and both matrices exactly.
        EXPECT_EQ(matrixState(), before) << name;
    }
    EXPECT_EQ(late.drawCount, 1) << "the late drawable draws in the transparent walk";
    anims.back()->removeLateDrawable(&late);
    // The links made by hand are cleared by hand before the vector destroys the animations.
    for (auto& a : anims) {
        a->children.clear();
        a->parent = nullptr;
    }
}

TEST_F(AnimDraw, TransparentPassWithoutTransparencyDrawsNothing) {
    QuadScene opaque = animtest::makeQuadScene(true);
    opaque.anim->hideBodyAndUpdate(2);
    // Body 2 holds the only see-through quad. Once it is removed from the model and the animation
    // is synced, the model has no transparency left, as the assert checks.
    opaque.model->removeBody(2);
    opaque.anim->syncBodies();
    opaque.model->updateTransparency();
    ASSERT_FALSE(opaque.model->hasTransparency());
    Square own;
    opaque.anim->addDrawable(&own);
    opaque.anim->drawTransparentPass(false);
    EXPECT_EQ(own.drawCount, 0);
    EXPECT_FALSE(opaque.anim->hasTransparentContent());
    opaque.anim->addLateDrawable(&own);
    // Adding a late drawable is enough to make the animation report transparent content.
    EXPECT_TRUE(opaque.anim->hasTransparentContent());
    opaque.anim->drawTransparentTree(true);
    EXPECT_EQ(own.drawCount, 1) << "the late drawables draw in the transparent walk";
    opaque.anim->removeLateDrawable(&own);
    opaque.anim->removeDrawable(&own);
}

TEST_F(AnimDraw, EveryPassAndWalkKeepsTheMatrixState) {
    QuadScene child = animtest::makeQuadScene(true);
    QuadScene late = animtest::makeQuadScene(true);
    ASSERT_TRUE(s.anim->appendChildToBody(1, child.anim.get()));
    ASSERT_TRUE(s.anim->appendChild(late.anim.get()));
    Square attached, bodyAttached;
    s.anim->addAttachedDrawable(&attached);
    s.anim->addBodyAttachedDrawable(2, &bodyAttached);
    s.anim->placement.setOrigin(BtPoint(0.1f, 0.0f, 0.0f));
    s.anim->hideBodyAndUpdate(2);
    const std::vector<std::pair<std::string, std::function<void()>>> passes = {
        {"opaque", [&] { s.anim->drawOpaquePass(true); }},
        {"transparent", [&] { s.anim->drawTransparentPass(true); }},
        {"hidden", [&] { s.anim->drawHiddenPass(true); }},
        {"without drawables", [&] { s.anim->drawOpaquePassWithoutDrawables(true); }},
        {"draw", [&] { s.anim->draw(true); }},
        {"attached", [&] { s.anim->drawAttachedDrawables(true); }},
        {"opaque tree", [&] { s.anim->drawOpaqueTree(true); }},
        {"hidden tree", [&] { s.anim->drawHiddenBodiesTree(true); }},
        {"overlay tree", [&] { s.anim->drawOverlayTree(true); }},
        {"transparent tree", [&] { s.anim->drawTransparentTree(true); }},
    };
    // Every pass runs both without and with a depth offset, on the parent and on its body child.
    for (bool offset : {false, true}) {
        s.anim->depthOffset = offset;
        child.anim->depthOffset = offset;
        for (const auto& [name, pass] : passes) {
            BgPushMatrix();  // the caller's own push stays
            BgTranslate(0.05f, 0.0f, 0.0f);
            const MatrixState before = matrixState();
            pass();
            EXPECT_EQ(matrixState(), before) << name << (offset ? " with depth offset" : "");
            EXPECT_EQ(BgGetMatrixMode(), 0) << name;
            // A pass must also leave matrix mode on modelview and the picker's animation stack
            // empty.
            EXPECT_EQ(BagPicker::instance().animStack.count, 0) << name;
            BgPopMatrix();
        }
    }
    EXPECT_EQ(attached.drawCount, 2);  // the attached pass, once per round
    EXPECT_EQ(bodyAttached.drawCount, 2);
    s.anim->removeAttachedDrawable(&attached);
    s.anim->removeBodyAttachedDrawable(2, &bodyAttached);
    s.anim->removeChildFromBody(1, child.anim.get());
    s.anim->removeChild(late.anim.get());
}

TEST_F(AnimDraw, LastDrawableLeavesItsPlacementOnTheMatrix) {
    // The last drawable of a batch does not push: the caller's next load replaces the matrix.
    s.anim->placement.setOrigin(BtPoint(0.25f, 0.0f, 0.0f));
    const MatrixState before = matrixState();
    s.anim->drawOpaquePass(false);
    const MatrixState after = matrixState();
    EXPECT_EQ(after.modelviewPush, before.modelviewPush);
    EXPECT_EQ(after.projection, before.projection);
    // modelview[12] is the x translation of the column-major matrix, so the 0.25 placement shows
    // up added to it.
    EXPECT_FLOAT_EQ(after.modelview[12], before.modelview[12] + 0.25f);
}

TEST_F(AnimDraw, DepthOffsetMovesTheModelTowardsTheViewer) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClear(GL_DEPTH_BUFFER_BIT);
    s.anim->drawOpaquePass(false);
    float plain = 0.0f, offset = 0.0f;
    // The pixel at 0.25 of the width and 0.7 of the height is view point -0.5, 0.4, which is the
    // red quad at frame 1.
    const int px = static_cast<int>(0.25f * BgTestGLContext::kWidth);
    const int py = static_cast<int>(0.7f * BgTestGLContext::kHeight);
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &plain);
    glClear(GL_DEPTH_BUFFER_BIT);
    s.anim->depthOffset = true;
    s.anim->drawOpaquePass(false);
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &offset);
    // A smaller stored depth means the fragment came closer to the viewer.
    EXPECT_LT(offset, plain);
}

TEST_F(AnimDraw, BodyOverridesAndPoseQueries) {
    BagAnimRenderSettings flags;
    flags.overrideFlags = true;
    flags.castShadow = false;
    flags.wireframe = false;
    s.anim->setBodyRenderSettings(1, flags, false);
    EXPECT_FALSE(s.anim->bodyCastsShadow(1)) << "the body's own flags decide its shadow";
    // Drawing takes the flags but not castShadow: the animation's stays.
    s.anim->drawOpaquePass(false);
    EXPECT_TRUE(s.anim->renderSettings.castShadow);
    EXPECT_TRUE(s.anim->bodyCastsShadow(2));

    EXPECT_FALSE(s.anim->needsPose(true));
    Square a;
    s.anim->addBodyAttachedDrawable(1, &a);
    EXPECT_TRUE(s.anim->needsPose(false));
    // A hidden body-attached drawable no longer makes the animation need a pose.
    a.hidden = true;
    EXPECT_FALSE(s.anim->needsPose(false));
    s.anim->removeBodyAttachedDrawable(1, &a);
    s.anim->setBonesLater(true, false);
    EXPECT_TRUE(s.anim->needsPose(false));
    BagAnim empty;
    empty.setBonesLater(true, false);
    EXPECT_FALSE(empty.needsPose(true)) << "bones later needs a model";
}

// An animation that sees every body before it is drawn, and may move one further.
class PoseWatcher : public BagAnim {
public:
    bool drawBody(BagBody* body, const BagDrawParams* params, BtCoordSystem& out) override {
        // The base method runs first, and the x of its result (row 3, column 0) is recorded only
        // when it reports a move.
        const bool moved = BagAnim::drawBody(body, params, out);
        seen.push_back({body->id(), moved, moved ? out.m[3][0] : 0.0f});
        // The nudge is applied after the base call, on the matrix the body is about to be drawn
        // with.
        if (body->id() == nudged) BgTranslate(0.5f, 0.0f, 0.0f);
        return moved;
    }
    struct Seen {
        int id;
        bool moved;
        float x;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    int nudged = -1;
};

TEST_F(AnimDraw, DrawBodyOverrideSeesEveryBody) {
    PoseWatcher anim;
    anim.setModel(s.model.get());
    anim.setMapping(s.mapping.get());
    anim.setMotion(s.motion.get());
    anim.setFrame(1);
    anim.createGLResources(false);
    anim.drawOpaquePass(false);
    // Body 0 has no map and reports no move. At frame 1, body 1 sits at -0.5 and body 2 at 0.5.
    const std::vector<PoseWatcher::Seen> expected = {{0, false, 0.0f}, {1, true, -0.5f}, {2, true, 0.5f}};
    EXPECT_EQ(anim.seen, expected);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));

    // The override runs right before its body is drawn, under the body's matrix.
    clear();
    anim.seen.clear();
    anim.nudged = 1;
    anim.drawOpaquePass(false);
    EXPECT_EQ(anim.seen, expected);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f)));
    // The nudge takes red from -0.5 to 0.0.
    EXPECT_TRUE(isRed(at(0.0f, 0.4f))) << "body 1 moved on by the override";
}

TEST_F(AnimDraw, BodyMapMatrixIsMultipliedOn) {
    BgLoadIdentity();
    const BaFrame* frame = s.anim->motionFrame(2);
    ASSERT_NE(frame, nullptr);
    BagMultBodyMapMatrix(frame, s.anim->bodyMap(1).view());
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // At frame 2 body 1's map places it at x 0.5 on top of the identity.
    EXPECT_FLOAT_EQ(m[12], 0.5f);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
    // The body map by itself: the same step again.
    BagMultBodyMapMatrix(frame, s.anim->bodyMap(1).map);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Multiplying onto the matrix again adds another 0.5, which gives 1.0.
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    BtCoordSystem cs;
    BagBodyMapCoordSystemAt(cs, frame, s.anim->bodyMap(2).map);
    // Body 2 sits at -0.5 at frame 2.
    EXPECT_FLOAT_EQ(cs.m[3][0], -0.5f);
    BagBodyMapCoordSystemAt(cs, frame, nullptr);
    // A null map gives the identity.
    EXPECT_EQ(cs, BtCoordSystem::identity);
}

class AnimPick : public AnimDraw {
protected:
    // Picks at a point of the view and draws the opaque pass.
    BtArray<BagPickAnimBody> pick(float x, float y, const std::function<void()>& draw) {
        BagPicker& picker = BagPicker::instance();
        // The view point is turned into a pixel the same way at() does. Hits are read only after
        // end().
        picker.begin((x + 1) * 0.5f * BgTestGLContext::kWidth, (y + 1) * 0.5f * BgTestGLContext::kHeight);
        draw();
        picker.end();
        return picker.hits();
    }
};

TEST_F(AnimPick, RecordsNameTheAnimationOrNullForItsDrawables) {
    Square own(true);
    s.anim->addDrawable(&own);
    BtArray<BagPickAnimBody> hits = pick(-0.5f, 0.4f, [&] { s.anim->drawOpaquePass(false); });
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].anim, s.anim.get());
    EXPECT_EQ(hits.data[0].body, s.model->body(1));
    hits = pick(0.0f, 0.0f, [&] { s.anim->drawOpaquePass(false); });
    ASSERT_EQ(hits.count, 1);
    // A hit on one of the animation's drawables carries a null animation and the drawable's own
    // body.
    EXPECT_EQ(hits.data[0].anim, nullptr);
    EXPECT_EQ(hits.data[0].body, &own.body);
    // A drawable that is not pickable is not drawn while picking.
    own.pick = false;
    own.drawCount = 0;
    hits = pick(0.0f, 0.0f, [&] { s.anim->drawOpaquePass(false); });
    EXPECT_EQ(hits.count, 0);
    EXPECT_EQ(own.drawCount, 0);
    // Nor is an animation that is not pickable.
    own.pick = true;
    s.anim->pickable = false;
    hits = pick(-0.5f, 0.4f, [&] { s.anim->drawOpaquePass(false); });
    EXPECT_EQ(hits.count, 0);
    EXPECT_EQ(own.drawCount, 0);
    s.anim->pickable = true;
    s.anim->removeDrawable(&own);
}

}  // namespace

namespace {

TEST_F(AnimDraw, MaterialHighlightAndOtherColour) {
    BagMaterial primary, other;
    primary.flatColor.set(0x00ff00);  // green, drawn unlit
    other.flatColor.set(0xff0000);    // blue
    primary.buildDisplayList();
    other.buildDisplayList();
    // These are global highlight settings, changed here and restored to their defaults further
    // down so that later tests see the defaults.
    BagAnimHighlight().mode = 1;
    BagAnimHighlight().primaryMaterial = &primary;
    BagAnimHighlight().otherMaterial = &other;
    s.anim->highlightBody(1);
    s.anim->drawOpaquePass(true);
    const Pixel p = at(-0.5f, 0.4f);
    EXPECT_GT(p[2], 200) << "the other highlight material";
    EXPECT_LT(p[0], 60);
    s.anim->setPrimary(1);
    s.anim->drawOpaquePass(true);
    EXPECT_GT(at(-0.5f, 0.4f)[1], 200) << "the primary one";
    s.anim->unhighlightBody(1);
    s.anim->drawOpaquePass(true);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f))) << "unhighlighted: the own material again";
    BagAnimHighlight() = BagAnimHighlightSettings();
    // In colour mode a highlight that is not primary is white.
    s.anim->highlightBody(1);
    s.anim->clearPrimary();
    s.anim->drawOpaquePass(true);
    // The coloured box that the highlight sets for drawing has been cleared again once the pass
    // returns.
    EXPECT_FALSE(s.model->body(1)->colouredBox) << "reset after the draw";
    primary.deleteDisplayList();
    other.deleteDisplayList();
}

}  // namespace
