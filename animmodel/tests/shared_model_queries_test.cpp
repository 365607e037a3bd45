// Several animations posing one scene model, queried and edited: each answer is the one a
// separate copy of the model played alone gives, whatever the others posed last.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/motion.h"
#include "scene/body.h"
#include "scene/polygon.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"

namespace {

using animtest::kHead;
using animtest::kPelvis;
using animtest::kProp;
using animtest::kScaled;
using animtest::kSpine;
using animtest::near;

// The fixture model with a skinned square on the head (flex towards the spine, flex to the
// head's parent, and one rigid corner), so that its posed shape depends on the frame.
std::unique_ptr<BagModel> SkinnedModel() {
    auto model = animtest::makeModel();
    BagBody* head = model->body(kHead);
    // The z offsets of 0.5 and -0.5 on two corners keep the square out of a single plane.
    const BtPoint corners[4] = {BtPoint(0, 0, 0), BtPoint(2, 0, 0.5f), BtPoint(2, 2, 0), BtPoint(0, 2, -0.5f)};
    BagVertex* ring[4];
    for (int i = 0; i < 4; ++i) {
        auto* v = new BagVertex();
        // Only the BtPoint part of the new vertex is overwritten; its effects list starts from
        // whatever the vertex constructor gives.
        static_cast<BtPoint&>(*v) = corners[i];
        // Effects are picked by corner index, and corner 3 gets none.
        if (i == 0) v->effects.append(new BagVertexFlex2Effect(1.0f, kSpine));
        if (i == 1) v->effects.append(new BagVertexFlex2Effect(0.5f, kPelvis));
        if (i == 2) v->effects.append(new BagVertexFlexEffect(0.4f));
        head->vertices.append(v);
        ring[i] = v;
    }
    auto* square = new BagPolygon();
    // The polygon takes the same vertex pointers that were appended to the head, so the body's
    // vertex list and the square share each corner.
    square->vertices.assign(ring, 4);
    head->addElement(square);
    // Runs after every corner has its effects and the polygon is attached, so it sees the finished
    // set.
    head->rebuildEffectVertices();
    model->body(0)->updateGlobal();
    return model;
}

// One animation of the crowd and its twin: the same take played alone on a copy of the model.
struct Player {
    // take is played by anim on the shared model; takeAlone is played by alone on own, this
    // player's private copy of the model.
    std::unique_ptr<BaMotion> take, takeAlone;
    BagAnim anim, alone;
    std::unique_ptr<BagModel> own;
};

class SharedModelQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the global messages here lets Take() in a test report only what that test
        // caused.
        BtGlobalMessages.clear();
        // Set up again within a test: the players let go of the model, mapping and takes
        // that are about to be replaced before those are freed.
        for (Player* p : {&a, &b, &c, &d})
            for (BagAnim* anim : {&p->anim, &p->alone}) {
                // Motion, then mapping, then model are detached from both anims of every player;
                // the assignments below free the previous shared model, mapping and takes.
                anim->setMotion(nullptr);
                anim->setMapping(nullptr);
                anim->setModel(nullptr);
            }
        // The previous shared model is freed here, after no player points at it any more.
        shared = SkinnedModel();
        mapping = animtest::makeMapping();
        // a and b side by side, c hung on a's spine, d a take that has ended by the frame shown.
        setUp(a, 300, 0);
        setUp(b, 300, 0);
        setUp(c, 300, 13);
        setUp(d, 40, 0);
        a.anim.setTransform(BtCoordSystem::identity);
        // c is hung on the spine in both worlds, so c's answers depend on a's pose in the crowd
        // and in its twin alike; TearDown undoes both links.
        ASSERT_TRUE(a.anim.appendChildToBody(kSpine, &c.anim));
        ASSERT_TRUE(a.alone.appendChildToBody(kSpine, &c.alone));
        // Each crowd anim and its alone twin get the same frame, so paired answers are taken at
        // the same moment.
        a.anim.setFrame(120);
        a.alone.setFrame(120);
        b.anim.setFrame(57);
        b.alone.setFrame(57);
        d.anim.setFrame(90);
        d.alone.setFrame(90);
    }
    // Walks from head through older(), so texts come newest first, and it leaves the message list
    // empty.
    std::vector<std::string> Take() {
        std::vector<std::string> texts;
        for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) texts.push_back(m->text().c_str());
        BtGlobalMessages.clear();
        return texts;
    }
    // Also called directly by the edit test before each SetUp, so it must leave every player ready
    // to be set up again.
    void TearDown() override {
        a.anim.removeChildFromBody(kSpine, &c.anim);
        a.alone.removeChildFromBody(kSpine, &c.alone);
        BtGlobalMessages.clear();
    }
    void setUp(Player& p, int frames, int offset) {
        p.take = animtest::makeMotion(frames);
        // Each take its own: the variables drift with the player.
        for (int f = 0; f < p.take->frames.count; ++f)
            for (int v = 0; v < p.take->frames.data[f]->count; ++v)
                p.take->frames.data[f]->data[v].value += 0.05f * float(&p - &a) * float(v + 1);
        // The copy is taken after the drift, so both anims of a player start from identical
        // values; the edit test compares them value by value.
        p.takeAlone = std::make_unique<BaMotion>(*p.take);
        p.own = SkinnedModel();
        // Both anims of a player get the same mapping and offset and differ only in model and
        // take.
        for (auto [anim, model, take] : {std::tuple{&p.anim, shared.get(), p.take.get()},
                                          std::tuple{&p.alone, p.own.get(), p.takeAlone.get()}}) {
            anim->setModel(model);
            anim->setMapping(mapping.get());
            anim->setMotion(take);
            anim->frameOffset = offset;
        }
    }
    // Poses the shared model for each of the others, as their draws would.
    void othersPose(const Player& asked) {
        // The asked player is skipped, so the shared model is left posed by whichever other player
        // came last in this order.
        for (Player* p : {&d, &a, &b, &c})
            if (p != &asked) p->anim.applyFrame(p->anim.currentMotionFrame(false));
    }

    std::unique_ptr<BagModel> shared;
    std::unique_ptr<BaAnimMapping> mapping;
    Player a, b, c, d;
};

TEST_F(SharedModelQueries, QueriesAnswerAsTheModelPlayedAlone) {
    // d is left out here because its take has ended; the next test covers it.
    for (Player* p : {&a, &b, &c}) {
        SCOPED_TRACE(p == &a ? "a" : p == &b ? "b" : "c hung on a");
        // head is the shared model's head for every player, while ownHead belongs to the player's
        // private model.
        BagBody* head = shared->body(kHead);
        BagBody* ownHead = p->own->body(kHead);
        const BaFrame* frame = p->anim.currentMotionFrame(false);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(p->alone.currentMotionFrame(false), nullptr);
        // Checks that the pair resolves to the same frame before any answers are compared.
        ASSERT_EQ(frame->frameId, p->alone.currentMotionFrame(false)->frameId);

        // Every query below is preceded by othersPose, so each one runs with the shared model in
        // someone else's pose.
        othersPose(*p);
        BtCoordSystem g, gAlone;
        p->anim.bodyGlobalTransformById(g, kHead, false);
        p->alone.bodyGlobalTransformById(gAlone, kHead, false);
        EXPECT_TRUE(near(g, gAlone));

        othersPose(*p);
        bool ok = false, okAlone = false;
        BtPoint centre, centreAlone;
        p->anim.bodyCentreAtCurrentFrame(centre, head, ok);
        p->alone.bodyCentreAtCurrentFrame(centreAlone, ownHead, okAlone);
        EXPECT_TRUE(ok && okAlone);
        EXPECT_TRUE(near(centre, centreAlone)) << "centre";

        othersPose(*p);
        BtPoint vertex, vertexAlone;
        // Vertex 0 is the corner that flexes fully towards the spine, so its position depends on
        // the frame.
        p->anim.effectVertexPositionAtFrame(vertex, frame, head, 0);
        const BaFrame* frameAlone = p->alone.currentMotionFrame(false);
        p->alone.effectVertexPositionAtFrame(vertexAlone, frameAlone, ownHead, 0);
        EXPECT_TRUE(near(vertex, vertexAlone)) << "effect vertex";

        othersPose(*p);
        // The probe sits above the square; which corner is nearest depends on how the frame poses
        // the head.
        const BtPoint probe(1.5f, 0.5f, 3.0f);
        BagVertex* nearest = p->anim.nearestVertexAtFrame(probe, head, frame);
        BagVertex* nearestAlone = p->alone.nearestVertexAtFrame(probe, ownHead, frameAlone);
        ASSERT_NE(nearest, nullptr);
        // The two models hold distinct vertex objects, so the nearest vertices are compared by
        // their index in the body; -1 means not found.
        auto indexOf = [](const BagBody* body, const BagVertex* v) {
            for (int i = 0; i < body->vertices.count; ++i)
                if (body->vertices.data[i] == v) return i;
            return -1;
        };
        EXPECT_EQ(indexOf(head, nearest), indexOf(ownHead, nearestAlone));

        othersPose(*p);
        BtPoint w, wAlone;
        float side = 0, sideAlone = 0;
        // tri is filled by nearestSurfacePointAtFrame and then passed, with w as the weights, to
        // surfacePointAtFrame, so the two calls must stay in this order.
        BagVertex* tri[3] = {}, *triAlone[3] = {};
        p->anim.nearestSurfacePointAtFrame(w, &side, tri, probe, head, frame);
        p->alone.nearestSurfacePointAtFrame(wAlone, &sideAlone, triAlone, probe, ownHead, frameAlone);
        EXPECT_TRUE(near(w, wAlone)) << "weights";
        EXPECT_NEAR(side, sideAlone, 1e-4f);
        // The re-pose between the two calls means surfacePointAtFrame must work from frame, not
        // from the pose left by the previous call.
        othersPose(*p);
        BtPoint onSurface, onSurfaceAlone;
        p->anim.surfacePointAtFrame(onSurface, head, frame, tri, w);
        p->alone.surfacePointAtFrame(onSurfaceAlone, ownHead, frameAlone, triAlone, wAlone);
        EXPECT_TRUE(near(onSurface, onSurfaceAlone)) << "surface point";

        othersPose(*p);
        BtDArray<BagAnimBody_t> bodies, bodiesAlone;
        // Each entry pairs an animation with the body whose box is wanted.
        bodies.append(BagAnimBody_t{&p->anim, head});
        bodiesAlone.append(BagAnimBody_t{&p->alone, ownHead});
        BtDArray<BtPoint> box, boxAlone;
        p->anim.bodyBoxCorners(box, bodies);
        p->alone.bodyBoxCorners(boxAlone, bodiesAlone);
        // Counts are checked before corners are compared index by index.
        ASSERT_EQ(box.count, boxAlone.count);
        for (int i = 0; i < box.count; ++i) EXPECT_TRUE(near(box.data[i], boxAlone.data[i])) << "corner " << i;
        othersPose(*p);
        p->anim.boundingBoxAtFrame(box, bodies, &p->anim, p->anim.frameNumber());
        p->alone.boundingBoxAtFrame(boxAlone, bodiesAlone, &p->alone, p->alone.frameNumber());
        ASSERT_EQ(box.count, boxAlone.count);
        for (int i = 0; i < box.count; ++i) EXPECT_TRUE(near(box.data[i], boxAlone.data[i])) << "box " << i;

        othersPose(*p);
        p->anim.bodyCentreAtFrameNumber(centre, head, p->anim.frameNumber());
        p->alone.bodyCentreAtFrameNumber(centreAlone, ownHead, p->alone.frameNumber());
        EXPECT_TRUE(near(centre, centreAlone)) << "centre at the frame number";

        // Centroids of the head's centre in the crowd: each pair counts the shape its own
        // animation gives the head.
        BtList<BagAnim*> anims, animsAlone;
        BtList<BagBody*> heads, headsAlone;
        // The list is a, b and then p itself, so p is a or b twice over, or c once; every crowd
        // entry uses the shared head, and each alone entry uses that player's own head.
        for (Player* q : {&a, &b, p}) {
            anims.append(&q->anim);
            heads.append(head);
            animsAlone.append(&q->alone);
            headsAlone.append(q->own->body(kHead));
        }
        othersPose(*p);
        p->anim.bodyCentresCentroid(centre, anims, heads, ok);
        p->alone.bodyCentresCentroid(centreAlone, animsAlone, headsAlone, okAlone);
        EXPECT_TRUE(ok && okAlone);
        // The tolerance is looser than the default near used elsewhere.
        EXPECT_TRUE(near(centre, centreAlone, 1e-3f)) << "centroid";
        othersPose(*p);
        p->anim.bodyCentresCentroidAtFrame(centre, anims, heads, p->anim.frameNumber(), ok);
        p->alone.bodyCentresCentroidAtFrame(centreAlone, animsAlone, headsAlone, p->alone.frameNumber(), okAlone);
        // Only agreement on ok is required; positions are compared only when both succeeded.
        EXPECT_EQ(ok, okAlone);
        if (ok) {
            EXPECT_TRUE(near(centre, centreAlone, 1e-3f)) << "centroid at the frame number";
        }
    }
}

// The animation whose take has ended has no pose to answer from, whatever the others posed.
TEST_F(SharedModelQueries, EndedTakeAnswersNothing) {
    // d is at frame 90 of a 40-frame take.
    othersPose(d);
    bool ok = true;
    // The centre starts at 7,7,7; only ok is checked, not the value written.
    BtPoint centre(7, 7, 7);
    d.anim.bodyCentreAtCurrentFrame(centre, shared->body(kHead), ok);
    EXPECT_FALSE(ok);
    BtDArray<BagAnimBody_t> bodies;
    bodies.append(BagAnimBody_t{&d.anim, shared->body(kHead)});
    BtDArray<BtPoint> box;
    d.anim.bodyBoxCorners(box, bodies);
    // An ended take yields no corners at all.
    EXPECT_EQ(box.count, 0);
}

// Edits of one animation's own motion (motion edits, a splice, root moves, hiding a subtree)
// while the others pose the shared model between the steps: the motion comes out as the
// same edit gives alone, and the others' motions and hidden bodies are untouched.
TEST_F(SharedModelQueries, EditsGiveWhatTheyGiveAlone) {
    // Each edit has a name for the trace and an action, which is run once on the crowd anim with
    // the shared model and once on the alone anim with b's own model.
    struct Edit {
        const char* name;
        std::function<void(BagAnim&, BagModel&)> run;
    };
    // turn starts as a unit diagonal, is rotated about its local Z by 0.3, then has its origin
    // moved.
    BtCoordSystem turn;
    turn.setDiagonal(1.0f);
    turn.rotateLocalZ(0.3f);
    turn.setOrigin(BtPoint(1, -2, 0.5f));
    const Edit edits[] = {
        {"transform a body over frames",
         [&](BagAnim& x, BagModel& m) { x.transformBodyOverFrames(m.body(kPelvis), turn, 100, 140, false); }},
        {"set a body's frame at a frame",
         [&](BagAnim& x, BagModel& m) { x.setBodyCoordSystemAtFrame(m.body(kPelvis), turn, 60, false); }},
        {"smooth the motion",
         [&](BagAnim& x, BagModel&) { x.smoothMotionAll(x.motion(), 20, 200, 2, nullptr, nullptr); }},
        {"move the movable roots about their centroid",
         [&](BagAnim& x, BagModel&) { x.transformMovableRootsAboutCentroid(turn, 30, 90, 50); }},
        {"move a point of the head to a target",
         [&](BagAnim& x, BagModel& m) {
             x.moveBodyPointOverFrames(m.body(kHead), BtPoint(1, 1, 0), BtPoint(3, 20, -1), 10, 20);
         }},
        {"splice a range within the motion",
         [&](BagAnim& x, BagModel&) { x.spliceMotion(&x, 50, 30, &x, 150, nullptr, nullptr, nullptr, nullptr); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Each edit starts from a freshly built fixture, so edits do not pile up on one take.
        TearDown();
        SetUp();
        // This copy of b's take is used only to prove that the edit changed some value.
        const BaMotion before(*b.take);
        othersPose(b);
        edit.run(b.anim, *shared);
        edit.run(b.alone, *b.own);
        // The edit must not have posted any global message.
        EXPECT_TRUE(Take().empty());
        bool changed = false;
        // The loop stops at the shorter frame count, since an edit may leave the take with a
        // different number of frames.
        for (int f = 0; f < before.frames.count && f < b.take->frames.count; ++f)
            for (int v = 0; v < before.frames.data[f]->count; ++v)
                changed |= before.frames.data[f]->data[v].value != b.take->frames.data[f]->data[v].value;
        EXPECT_TRUE(changed) << "the edit changed nothing";
        // The crowd and alone results must have the same frame count before the values are
        // compared within 1e-4.
        ASSERT_EQ(b.take->frames.count, b.takeAlone->frames.count);
        for (int f = 0; f < b.take->frames.count; ++f)
            for (int v = 0; v < b.take->frames.data[f]->count; ++v)
                ASSERT_NEAR(b.take->frames.data[f]->data[v].value, b.takeAlone->frames.data[f]->data[v].value, 1e-4f)
                    << "frame " << b.take->frames.data[f]->frameId << " variable " << v + 1;
        // The other players' takes must still equal their untouched copies exactly.
        for (Player* q : {&a, &c, &d})
            for (int f = 0; f < q->take->frames.count; ++f)
                for (int v = 0; v < q->take->frames.data[f]->count; ++v)
                    ASSERT_EQ(q->take->frames.data[f]->data[v].value, q->takeAlone->frames.data[f]->data[v].value);
    }
    // Runs on the fixture left by the last edit; hiding the spine's subtree is expected to hide
    // the head for b only.
    b.anim.hideBodyTree(kSpine);
    EXPECT_TRUE(b.anim.isBodyHidden(kHead));
    for (Player* q : {&a, &c, &d}) EXPECT_FALSE(q->anim.isBodyHidden(kHead));
}

}  // namespace
