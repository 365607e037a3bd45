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
#include "scene/material.h"
#include "scene/vertex_effect.h"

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
    // drawBody of every body outside a pass, against the current frame's own transform.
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
    }
    anim.removeBodyDrawable(animtest::kPelvis, &onPelvis);
}

}  // namespace
