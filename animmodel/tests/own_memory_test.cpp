// Operations of animated models handed what an animation (or another argument) holds: the
// animation itself, its own motion, a set that is also the target. Each gives what the same
// call gives with a separate copy.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_edit.h"
#include "animmodel/anim_set.h"
#include "animmodel/anim_splice.h"
#include "animmodel/body_vertex_iterator.h"
#include "animmodel/drawable.h"
#include "animmodel/tests/take_test_util.h"
#include "mapping/interp_curve.h"
#include "scene/polygon.h"
#include "scene/vertex.h"
#include "toolkit/tests/twin_table.h"

using namespace taketest;

namespace own_memory_test {

// Each value is 0.1 times the frame id times the variable's number, plus 0.5 only at frame 4. For
// variable 2, frame 3 gives 0.6 and frame 4 gives 0.8 + 0.5 = 1.3. Without the bump, every
// variable would be linear in the frame id, so linear fills and resamples could leave it unchanged
// and a comparison would show nothing.
std::unique_ptr<BaMotion> Ramp(int frames) {
    return MakeMotion(Ids(1, frames), 6, [](int id, int v) { return 0.1f * id * v + (id == 4 ? 0.5f : 0.0f); });
}

// Builds a fresh take with bodies given as id and parent: body 2 under body 1, and body 1 free in
// the mapping. Ten frames of Ramp. Every call is independent, so the separate run and the own run
// start from equal state.
std::unique_ptr<Take> MakeTake() {
    return std::make_unique<Take>(MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1)}), Ramp(10));
}

// Writes each frame as its id, a colon, then every value through std::to_string, ending with a
// space. A frame 3 holding 0.3 and 0.6 gives "3:0.300000,0.600000, ". Two motions compare equal
// when their frame ids, their order and their values agree to six decimals.
std::string MotionText(const BaMotion& m) {
    std::string out;
    for (int i = 0; i < m.numFrames(); ++i) {
        out += std::to_string(m.frame(i)->frameId) + ":";
        for (int v = 0; v < m.frame(i)->numValues(); ++v) out += std::to_string(m.frame(i)->valueAt(v)) + ",";
        out += " ";
    }
    return out;
}

// An easing that bends every weight, so that re-timing moves frames.
struct SquareEasing : BtInterpCurve {
    // The curve is never empty, so callers that test for an empty curve take the easing path
    // rather than a linear one.
    bool isEmpty() const override { return false; }
    // Squaring bends every weight except 0 and 1: the midpoint 0.5 becomes 0.25, so frames
    // re-timed with this curve move off their linear places.
    float evaluate(float x) const override { return x * x; }
    // The clone copies the whole curve, so a caller that keeps its own copy gets the same
    // squaring.
    BtInterpCurve* clone() const override { return new SquareEasing(*this); }
};

// A motion edit run with the animation's own motion as its target, or with a separate copy.
struct MotionRow {
    // Names the row for SCOPED_TRACE.
    const char* what;
    // Runs the edit on the animation with the given motion as the target, and returns the edit's
    // success flag. For edits that return nothing, the row returns true.
    std::function<bool(BagAnim&, BaMotion&)> run;
};

// Every row runs twice on fresh takes. First it runs on a copy of the take's motion, with the
// played motion left alone. Then it runs on the very motion the animation plays. The flags and the
// motion texts must agree.
TEST_F(TakeTest, MotionEditsGivenTheOwnMotionMatchASeparateCopy) {
    const MotionRow rows[] = {
        {"fill key frames linearly",
         [](BagAnim& a, BaMotion& m) { return a.fillKeyFramesLinear(2, 8, &m, nullptr, nullptr); }},
        {"smooth the whole motion", [](BagAnim& a, BaMotion& m) { return a.smoothMotionAll(&m, 1, 10, 2, nullptr, nullptr); }},
        {"warp the motion",
         [](BagAnim& a, BaMotion& m) {
             // warpMotionBetween returns void, so only the motion text is compared for this row.
             a.warpMotionBetween(&m, 2, 8, 0, nullptr);
             return true;
         }},
        {"resample a range",
         [](BagAnim& a, BaMotion& m) { return a.resampleRange(2, 6, 9, m, nullptr, nullptr, nullptr); }},
        {"resample a range eased",
         [](BagAnim& a, BaMotion& m) { return a.resampleRangeEased(2, 6, 9, m, 1.0f, 0.5f, nullptr, nullptr); }},
        {"resample a range by steps",
         [](BagAnim& a, BaMotion& m) { return a.resampleRangeEased(2, 6, m, 0.5f, 1.0f, nullptr, nullptr); }},
        {"stretch a range",
         [](BagAnim& a, BaMotion& m) { return a.stretchRange(2, 6, m, nullptr, 9.0f, nullptr, nullptr); }},
        {"fill key frames eased",
         [](BagAnim& a, BaMotion& m) {
             // The lambda captures nothing, so a static local gives it a curve that outlives the
             // call. One instance serves every run, which is possible because evaluate is const.
             static const SquareEasing easing;
             return a.fillKeyFrames(2, 8, &m, &easing, nullptr, nullptr);
         }},
        {"retime frames",
         [](BagAnim& a, BaMotion& m) {
             static const SquareEasing easing;
             return a.retimeFrames(&m, nullptr, false, 2, 9, &easing, nullptr, nullptr);
         }},
        {"retime a body's frames",
         [](BagAnim& a, BaMotion& m) {
             static const SquareEasing easing;
             // Restricts the retiming to body 1 of the animation's own model, so the separate and
             // own runs pick the body from their own takes.
             return a.retimeFrames(&m, a.model()->body(1), true, 2, 9, &easing, nullptr, nullptr);
         }},
        {"smooth a body tree",
         [](BagAnim& a, BaMotion& m) {
             // Starts from body 0, the model's root entry, so the whole body tree below it is
             // smoothed.
             return a.smoothBodyTree(&m, a.model()->body(0), true, 1, 10, 1, nullptr, nullptr);
         }},
        {"smooth a motion from a body",
         [](BagAnim& a, BaMotion& m) {
             return a.smoothMotion(&m, a.model()->body(1), true, 1, 10, 2, nullptr, nullptr);
         }},
        {"shift the movable roots",
         [](BagAnim& a, BaMotion& m) {
             // Returns void like the warp, so the row reports success itself.
             a.shiftMovableRootsOfMotion(&m, 1, 10, 2, 6, nullptr, nullptr);
             return true;
         }},
        {"warp one body",
         [](BagAnim& a, BaMotion& m) {
             // The view wraps body 1's map together with the mapping's held data. It is built from
             // the take that runs the row, never shared between the two runs.
             const BaReadOnlyBodyMapWrapper view(a.mapping()->bodyMap(1), &a.mapping()->held);
             a.warpBodyBetween(&m, 2, 8, view, 0, nullptr);
             return true;
         }},
    };
    for (const MotionRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The separate run: the edit targets `copy`, while the take's played motion stays as
        // built.
        auto separate = MakeTake();
        BaMotion copy = *separate->motion;
        // Runs on the copy while the animation still plays its original, unedited motion.
        const bool copyOk = row.run(*separate->anim, copy);
        auto own = MakeTake();
        // The own run: the target is the motion this animation plays, so the edit reads and writes
        // the same object.
        const bool ownOk = row.run(*own->anim, *own->motion);
        EXPECT_EQ(ownOk, copyOk);
        // Frame ids, order and values must match, including frames that an edit added or moved.
        EXPECT_EQ(MotionText(*own->motion), MotionText(copy));
        // The frame index follows the own motion as it now is.
        for (int i = 0; i < own->motion->numFrames(); ++i) {
            const int id = own->motion->frame(i)->frameId;
            const BaFrame* indexed = own->anim->motionFrame(id);
            // Checks that the frame is found and that the lookup returns the frame with that very
            // id, not a neighbour.
            EXPECT_TRUE(indexed && indexed->frameId == id) << id;
        }
    }
}

// The second progress call cancels, and every edit must then return false and leave its target
// motion as the test captured it beforehand.
TEST_F(TakeTest, MotionEditsStoppedInTheOwnMotionLeaveItAsItWas) {
    // An editor edits its take in place and the user cancels at the second progress call:
    // the own motion, its frames where they were, is as before, and the frame index still
    // finds them. A gap from 4 to 8 gives the filling in-between frames.
    auto stopAtSecond = [](BagAnim*, BaMotion*, void* data, int) { return ++*static_cast<int*>(data) < 2; };
    // Static, so the capture-less lambdas in the array below can refer to it without capturing.
    static const SquareEasing easing;
    // Each row takes the progress callback and its data, so the test controls when the cancel
    // happens.
    const std::function<bool(BagAnim&, BaMotion&, BagAnimMotionCallback, void*)> rows[] = {
        [](BagAnim& a, BaMotion& m, BagAnimMotionCallback cb, void* d) {
            return a.fillKeyFrames(1, 12, &m, &easing, cb, d);
        },
        [](BagAnim& a, BaMotion& m, BagAnimMotionCallback cb, void* d) {
            return a.retimeFrames(&m, nullptr, false, 8, 12, &easing, cb, d);
        },
        [](BagAnim& a, BaMotion& m, BagAnimMotionCallback cb, void* d) {
            return a.smoothBodyTree(&m, a.model()->body(0), true, 1, 12, 1, cb, d);
        },
        [](BagAnim& a, BaMotion& m, BagAnimMotionCallback cb, void* d) {
            return a.smoothMotion(&m, a.model()->body(0), true, 1, 12, 1, cb, d);
        },
        [](BagAnim& a, BaMotion& m, BagAnimMotionCallback cb, void* d) {
            return a.smoothMotionAll(&m, 1, 12, 3, cb, d);
        },
        [](BagAnim& a, BaMotion& m, BagAnimMotionCallback cb, void* d) {
            // The resample covers frames 8 to 11, on the side of the gap that starts at 8.
            return a.resampleRange(8, 11, 6, m, nullptr, cb, d);
        },
    };
    // A fresh gapped take per row, so one row's cancellation cannot affect the next.
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // Ids jump from 4 to 8, leaving 5 to 7 for fills to create. The 0.5 bump at frame 9 gives
        // smoothing something to change.
        auto gapped = MakeMotion({1, 2, 3, 4, 8, 9, 10, 11, 12}, 6,
                                 [](int id, int v) { return 0.1f * id * v + (id == 9 ? 0.5f : 0.0f); });
        Take take(MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1)}), std::move(gapped));
        const std::string before = MotionText(*take.motion);
        // Frame addresses are kept so the test can tell frames restored in place from equal-valued
        // copies.
        std::vector<const BaFrame*> addresses;
        for (int k = 0; k < take.motion->numFrames(); ++k) addresses.push_back(take.motion->frame(k));
        // The callback increments `calls` and continues while it stays below 2: the first call
        // sees 1 and goes on, the second sees 2 and stops.
        int calls = 0;
        EXPECT_FALSE(rows[i](*take.anim, *take.motion, stopAtSecond, &calls));
        // Exactly two calls means the edit asked for no more progress after the cancel.
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(MotionText(*take.motion), before);
        // Frames added during the edit must be gone again.
        EXPECT_EQ(take.motion->numFrames(), static_cast<int>(addresses.size()));
        // Skips the address loop when the counts differ, since `addresses[k]` would then run past
        // the recorded frames.
        if (take.motion->numFrames() != static_cast<int>(addresses.size())) continue;
        for (int k = 0; k < take.motion->numFrames(); ++k) {
            // The same frame object must sit at the same index.
            EXPECT_EQ(take.motion->frame(k), addresses[k]);
            // The animation's frame lookup must still reach those original frames.
            EXPECT_EQ(take->motionFrame(take.motion->frame(k)->frameId), addresses[k]);
        }
    }
    // No cancelled row may leave a global error set.
    EXPECT_FALSE(BtHasGlobalError());
}

TEST_F(TakeTest, SetsAndTreesHandedThemselves) {
    auto a = MakeTake();
    auto b = MakeTake();
    // A set merged into itself keeps what a merge of its copy gives.
    BagAnimSet set, twin;
    // Two members, so that merging a set into itself has something to repeat.
    set.insert(a->anim.get());
    set.insert(b->anim.get());
    twin = set;
    // `separate` is taken before the merge and holds the expected members.
    BagAnimSet separate = set;
    // Source and target are one set, so the merge reads members while it writes them. Afterwards
    // the set must still equal its earlier copy.
    BagAnimSetMerge(set, set);
    BagAnimSetMerge(twin, separate);
    EXPECT_EQ(set, separate);

    // Pairs taken from a set's own listing assign it what a copy of the pairs assigns.
    BagAnimBodySet pairs;
    // One pair per animation: body 1 of a, and body 2 of b.
    BagAnimBodySetInsert(pairs, a->anim.get(), a->body(1));
    BagAnimBodySetInsert(pairs, b->anim.get(), b->body(2));
    BtArray<BagAnimBody_t> listed;
    // The set iterates as an animation with its bodies. Flattening it yields the same two pairs as
    // an array.
    for (const auto& [anim, bodies] : pairs)
        for (BagBody* body : bodies) listed.append(BagAnimBody_t{anim, body});
    // Assigns the set from a listing of its own contents. The count must stay 2, with no pair lost
    // or doubled.
    BagAnimBodySetAssign(pairs, listed);
    EXPECT_EQ(BagAnimBodySetCount(pairs), 2);
    EXPECT_TRUE(BagAnimBodySetContains(pairs, a->anim.get(), a->body(1)));

    // An animation is never its own child or parent: the tree would have a cycle.
    EXPECT_FALSE(a->anim->appendChild(a->anim.get()));
    EXPECT_FALSE(a->anim->appendChildToBody(1, a->anim.get()));
    EXPECT_FALSE(a->anim->moveTo(a->anim.get(), -1, -1));
    EXPECT_TRUE(a->anim->children.empty());
    EXPECT_EQ(a->anim->parent, nullptr);
    // Nor the child of its own descendant.
    ASSERT_TRUE(a->anim->appendChild(b->anim.get()));
    // Appending an ancestor to its descendant must fail.
    EXPECT_FALSE(b->anim->appendChild(a->anim.get()));
    // Moving a under its own child must also fail, so a stays a root.
    EXPECT_FALSE(a->anim->moveTo(b->anim.get(), -1, -1));
    EXPECT_EQ(a->anim->parent, nullptr);
    // Detaches b so that the two takes no longer link when they are destroyed.
    a->anim->removeChild(b->anim.get());
}

// ---- outputs handed the inputs they are computed from

std::string Text(float f) {
    // 32 characters are enough for the shortest round-trip form of a float.
    char buf[32];
    // std::to_chars without a format writes the shortest text that reads back to the same float.
    // Any bit-level difference between two results therefore shows in the text, unlike the six
    // decimals of std::to_string.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
}

// Writes all sixteen entries, row by row, so any changed factor of the frame shows.
std::string Text(const BtCoordSystem& cs) {
    std::string out;
    for (const auto& row : cs.m)
        for (float f : row) out += Text(f) + " ";
    return out;
}

// The three coordinates, with spaces between them.
std::string Text(const BtPoint& p) {
    return Text(p.x) + " " + Text(p.y) + " " + Text(p.z);
}

// Two sibling bodies posed at frame 2: body 1 turned about z, body 2 about x, both moved, so
// that every factor of a placement shows.
struct Posed {
    // A drawable that draws nothing. It serves only through place, its target body and its
    // placement mode.
    struct Marker : BagDrawable {
        void draw(bool) override {}
    };
    std::unique_ptr<Take> take;
    Marker marker;

    // `mode` becomes the marker's placement mode, and `attached` decides whether the marker hangs
    // on body 1 or on no body.
    explicit Posed(int mode, bool attached = true) {
        // Bodies 1 and 2 are both children of body 0. At frame 2 the listed variables are 0.6, 0.5
        // (body 1's rz), -0.4 (body 2's ty) and 0.7 (body 2's rx); every other variable is 0.
        take = std::make_unique<Take>(MakeModel({{1, 0}, {2, 0}}), MakeMapping({FreeBody(1, 1), FreeBody(2, 7)}),
                                      MakeMotion(Ids(1, 3), 12, [](int id, int v) {
                                          switch (v) {
                                              case 1: return 0.3f * id;
                                              case 4: return 0.25f * id;   // body 1: rz
                                              case 8: return -0.2f * id;   // body 2: ty
                                              case 12: return 0.35f * id;  // body 2: rx
                                              default: return 0.0f;
                                          }
                                      }));
        // Non-zero base origins put translations into the poses, alongside the turns.
        take->body(1)->base.setOrigin(BtPoint(0.0f, 1.0f, 0.0f));
        take->body(2)->base.setOrigin(BtPoint(2.0f, 0.0f, 0.5f));
        // Sets frame 2 and applies its values, so that the poses the tests read are those of frame
        // 2.
        take->anim->setFrame(2);
        take->anim->applyFrame(take->anim->motionFrame(2));
        if (attached) {
            // The addition must succeed, or the attached rows would run with a detached marker.
            EXPECT_TRUE(take->anim->addBodyDrawable(1, &marker));
        }
        // The target is set in both cases, so detached rows differ only in having no body the
        // marker hangs on.
        marker.setTargetBody(take->body(2));
        marker.placementMode = mode;
    }
    BagBody* body(int id) const { return take->body(id); }
};

TEST_F(TakeTest, PlaceGivenABodysOwnPoseMatchesASeparateFrame) {
    // The frame place fills on a separate copy, after the pose it will be handed is read.
    auto separate = [](int mode, bool attached) {
        return [=] {
            Posed posed(mode, attached);
            BtCoordSystem cs = posed.body(2)->poseGlobal;
            posed.marker.place(cs);
            return Text(cs);
        };
    };
    // `bodyId` picks which body's own global pose place is handed as its output: the target's, or
    // the attached body's.
    auto own = [](int mode, bool attached, int bodyId) {
        return [=] {
            Posed posed(mode, attached);
            // A reference, so place writes into the very pose it may read from.
            BtCoordSystem& pose = posed.body(bodyId)->poseGlobal;
            posed.marker.place(pose);
            return Text(pose);
        };
    };
    // Each row pairs the separate lambda with the own lambda, so the own-memory result must equal
    // the separate one.
    twintable::Run({
        {"the target's own pose", separate(2, true), own(2, true, 2)},
        {"the attached body's own pose", separate(2, true), own(2, true, 1)},
        {"mode 1, the target's own pose", separate(1, true), own(1, true, 2)},
        {"mode 1, the attached body's own pose", separate(1, true), own(1, true, 1)},
        {"detached, the target's own pose", separate(2, false), own(2, false, 2)},
    });

    // The separate frame is the turn from the attached body to the target: R(T)·inverse(R(A)).
    Posed posed(2);
    BtCoordSystem cs;
    // A default frame handed as output, so any result comes only from the bodies' poses.
    posed.marker.place(cs);
    // Zeroes the translation entries in row 3 and keeps the rotation part. This layout keeps the
    // origin in m[3][0..2].
    auto rotationOf = [](const BtCoordSystem& pose) {
        BtCoordSystem r = pose;
        r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
        return r;
    };
    BtCoordSystem inverse, expected;
    // For an orthogonal rotation the inverse is its transpose; the translation has already been
    // removed.
    inverse.setInverseOrthogonal(rotationOf(posed.body(1)->poseGlobal));
    // The target's rotation times the inverse of body 1's, in that order: the turn from the
    // attached body to the target.
    expected.setProduct(rotationOf(posed.body(2)->poseGlobal), inverse);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(cs.m[r][c], expected.m[r][c], 1e-5f) << r << "," << c;
}

// Global frames and points of bodies and animations, written into a base, a placement or a
// point that the computation reads on its way.
TEST_F(TakeTest, GlobalFramesGivenWhatTheyReadMatchASeparateCopy) {
    // A parent animation with a child hung on its body 2; the child's body 2 hangs under its
    // body 1, so a walk up from it reads both bases.
    struct Tree {
        // The parent is a Posed take in mode 2, with its marker on body 1.
        Posed parent{2};
        // Variable 6 is 0.1 per frame id; every other variable is 0.05 times its number. At frame
        // 2, variable 6 is 0.2.
        Take child{MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1)}),
                   MakeMotion(Ids(1, 3), 6, [](int id, int v) { return v == 6 ? 0.1f * id : 0.05f * v; })};
        Tree() {
            // Offsets on both bases, so a walk up from body 2 picks up two translations.
            child.body(1)->base.setOrigin(BtPoint(1.0f, 0.0f, 0.0f));
            child.body(2)->base.setOrigin(BtPoint(0.0f, 0.0f, 3.0f));
            child->placement.setOrigin(BtPoint(0.5f, -1.0f, 2.0f));
            // The scale by 2 makes the placement non-rigid, so a result that skipped or doubled it
            // would differ.
            child->placement.scaleLocal(2.0f, 2.0f, 2.0f);
            // Hangs the child on the parent's body 2, so the child's world frames pass through
            // that turned and moved body.
            EXPECT_TRUE(parent.take->anim->appendChildToBody(2, child.anim.get()));
            child->setFrame(2);
        }
        // The child is declared after the parent, so it is destroyed first. Detaching it here
        // keeps the parent from holding a destroyed child.
        ~Tree() { parent.take->anim->removeChild(child.anim.get()); }
        BagAnim& top() { return *parent.take->anim; }
    };
    // first: into a separate frame, then stored where the own-memory call writes; second:
    // the call given that place itself.
    using Place = std::function<BtCoordSystem&(Tree&)>;
    using Call = std::function<void(Tree&, BtCoordSystem&)>;
    // The first lambda copies the place into a local and writes there. The second binds the place
    // itself, so the call writes into a frame it reads. Both start from the same values.
    auto row = [](const char* name, Place place, Call call) {
        return twintable::Row{name,
                              [=] {
                                  Tree t;
                                  BtCoordSystem out = place(t);
                                  call(t, out);
                                  return Text(out);
                              },
                              [=] {
                                  Tree t;
                                  BtCoordSystem& out = place(t);
                                  call(t, out);
                                  return Text(out);
                              }};
    };
    // Body 1's base lies on the walk up from body 2, so writing into it alters a factor
    // mid-computation.
    Place childBase = [](Tree& t) -> BtCoordSystem& { return t.child.body(1)->base; };
    // The child's placement: every transform up through the tree reads it.
    Place childPlacement = [](Tree& t) -> BtCoordSystem& { return t.child->placement; };
    // The child's reference body placed (turned and moved), and its base handed out.
    Place placedReference = [](Tree& t) -> BtCoordSystem& {
        // Turns and moves body 0's base, then copies it into its draw matrix, so both start out
        // placed and equal.
        BtCoordSystem& base = t.child.body(0)->base;
        base.rotateLocalX(0.4f);
        base.setOrigin(BtPoint(0.3f, -0.2f, 1.0f));
        t.child.body(0)->drawMatrix = base;
        return base;
    };
    twintable::Run({
        row("posed global frame into a base on its path", childBase,
            [](Tree& t, BtCoordSystem& out) {
                // Body 2's global frame at frame 2 is built from body 1's base, which here is also
                // the output.
                BagBodyGlobalCoordSystemAt(out, t.child->motionFrame(2), t.child.mapping.get(), t.child.body(2));
            }),
        row("global frame at a frame into a base on its path", childBase,
            [](Tree& t, BtCoordSystem& out) { t.child->bodyGlobalTransformAtFrame(out, 2, 2, nullptr); }),
        row("global frame at a frame number into a base on its path", childBase,
            [](Tree& t, BtCoordSystem& out) { t.child->bodyGlobalTransformAtFrameNumber(out, t.child.body(2), 2); }),
        row("descendant's body frame into its base", childBase,
            [](Tree& t, BtCoordSystem& out) {
                t.top().descendantBodyGlobalTransform(out, 2, t.child.anim.get(), t.child.body(2));
            }),
        row("descendant's body frame into its placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) {
                t.top().descendantBodyGlobalTransform(out, 2, t.child.anim.get(), 2);
            }),
        row("transform from a descendant into its placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.top().transformFrom(out, t.child.anim.get(), false); }),
        row("transform at the current frames into the placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.top().transformFromAtCurrentFrames(out, t.child.anim.get()); }),
        row("transform at a frame into the placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.top().transformFromAtFrame(out, t.child.anim.get(), 2, nullptr); }),
        row("world transform into the placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.child->worldTransform(out, false); }),
        row("relative transform into the placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.top().relativeTransform(out, t.child.anim.get(), &t.top()); }),
        row("world transform at a frame into the placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.child->worldTransformAtFrame(out, 2, nullptr); }),
        row("current world transform into the placement", childPlacement,
            [](Tree& t, BtCoordSystem& out) { t.child->currentWorldTransform(out); }),
        row("pose step into the stepped body's own base", childBase,
            [](Tree& t, BtCoordSystem& out) {
                // The stepped body is body 1 itself, so the step writes into the base it starts
                // from.
                BagApplyBodyPoseStep(out, t.child->motionFrame(2), t.child.mapping.get(), t.child.body(1));
            }),
        row("reference frame into the placed reference body's own base", placedReference,
            [](Tree& t, BtCoordSystem& out) { t.child->referenceFrameAt(out, t.child->motionFrame(2)); }),
        row("global carried to the animation's space in the reference body's base", placedReference,
            [](Tree& t, BtCoordSystem& out) { t.child->toAnimationSpace(out, t.child.body(2), nullptr); }),
    });
    // The placement multiplied by itself.
    twintable::Run({{"multiply the placement by itself",
                     [] {
                         Tree t;
                         // The copy keeps the factor fixed while the placement is overwritten.
                         const BtCoordSystem by = t.child->placement;
                         t.child->multiplyTransform(by);
                         return Text(t.child->placement);
                     },
                     [] {
                         Tree t;
                         // The argument is the placement being multiplied. The result must equal
                         // the product with the unchanged copy.
                         t.child->multiplyTransform(t.child->placement);
                         return Text(t.child->placement);
                     }}});
}

// The nearest surface point written into the point it is asked for, or into a vertex of the
// surface the walk still reads.
TEST_F(TakeTest, NearestSurfacePointGivenItsOwnInputsMatchesASeparateCopy) {
    struct Surface {
        BagBody body;
        BagVertex* corner[6];
        Surface() {
            // Corners 0 to 2 lie in z = 0; corners 3 to 5 lie near z = 1, with corner 4 raised to
            // 1.5, so the second face is tilted.
            const BtPoint at[6] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1.5f}, {0, 2, 1}};
            for (int i = 0; i < 6; ++i) {
                corner[i] = new BagVertex();
                // A vertex is used as a point, so the cast writes its coordinates.
                static_cast<BtPoint&>(*corner[i]) = at[i];
                body.vertices.append(corner[i]);
            }
            for (int f = 0; f < 2; ++f) {
                auto* polygon = new BagPolygon();
                // Face 0 takes corners 0, 1 and 2; face 1 takes corners 3, 4 and 5.
                BagVertex* ring[3] = {corner[3 * f], corner[3 * f + 1], corner[3 * f + 2]};
                polygon->vertices.assign(ring, 3);
                body.addElement(polygon);
            }
        }
    };
    // Lies above both faces' shared corner region, between z = 0 and the tilted face.
    const BtPoint asked(0.5f, 0.25f, 0.6f);
    auto separate = [=] {
        Surface s;
        BtPoint out;
        BagBodyNearestSurfacePoint(out, &s.body, asked, nullptr, nullptr);
        return Text(out);
    };
    twintable::Run({
        {"out is the point asked for", separate,
         [=] {
             Surface s;
             BtPoint p = asked;
             // The point asked about is also the output, so it may be overwritten while the search
             // still compares against it.
             BagBodyNearestSurfacePoint(p, &s.body, p, nullptr, nullptr);
             return Text(p);
         }},
        {"out is a vertex of the first face", separate,
         [=] {
             Surface s;
             // Corner 1 belongs to face 0, so the output changes a face the walk has yet to read.
             BtPoint& out = *s.corner[1];
             BagBodyNearestSurfacePoint(out, &s.body, asked, nullptr, nullptr);
             return Text(out);
         }},
    });
}

// Smoothing one body's frames of a motion into that motion itself.
TEST_F(TakeTest, SmoothingAMotionIntoItselfMatchesASeparateTarget) {
    auto motion = [] {
        // Adds 0.4 on every third frame: frame 3 gets 0.1·v·3 + 0.4. That gives the smoothing
        // peaks to flatten.
        return MakeMotion(Ids(1, 12), 6, [](int id, int v) { return 0.1f * v * id + (id % 3 == 0 ? 0.4f : 0.0f); });
    };
    auto mapping = MakeMapping({FreeBody(1, 1)});
    // One mapping and view, shared by reference by both lambdas. Neither run changes them.
    const BaReadOnlyBodyMapWrapper view(mapping->bodyMap(1), &mapping->held);
    twintable::Run({{"target is the source",
                     [&] {
                         auto source = motion();
                         // A separate target starting as a copy of the source, so the smoothing
                         // reads only unchanged source frames.
                         BaMotion target = *source;
                         BagSmoothBodyFrames(&target, source.get(), 1, 12, view);
                         return MotionText(target);
                     },
                     [&] {
                         auto own = motion();
                         // Source and target are one motion, so smoothed frames may feed later
                         // ones.
                         BagSmoothBodyFrames(own.get(), own.get(), 1, 12, view);
                         return MotionText(*own);
                     }}});
}

// Outputs and flags handed what the query reads: a flag of the body, a flag of the filter, a
// link of the model's tree, a highlight record.
TEST_F(TakeTest, QueryOutputsGivenWhatTheQueryReadsMatchASeparateCopy) {
    // Body 1 gets a face, so that its bounds are not the default box.
    auto withFace = [] {
        auto take = MakeTake();
        BagBody* body = take->body(1);
        // A face that puts body 1's vertices away from the origin: x from 2 to 4, y from 2 to 4, z
        // from 2 to 3.
        const BtPoint at[3] = {{2, 2, 2}, {4, 2, 2}, {2, 4, 3}};
        BagVertex* ring[3];
        for (int i = 0; i < 3; ++i) {
            ring[i] = new BagVertex();
            static_cast<BtPoint&>(*ring[i]) = at[i];
            body->vertices.append(ring[i]);
        }
        auto* polygon = new BagPolygon();
        polygon->vertices.assign(ring, 3);
        body->addElement(polygon);
        // Stale bounds that a recompute corrects.
        body->minX = body->minY = body->minZ = body->maxX = body->maxY = body->maxZ = 0.0f;
        body->boundsValid = false;
        take->anim->setFrame(2);
        return take;
    };
    auto name = [](const BagBody* b) { return b ? std::to_string(b->bodyId) : std::string("none"); };
    twintable::Run({
        {"centre at the current frame, ok is the body's bounds flag",
         [&] {
             auto take = withFace();
             BtPoint out;
             bool ok = false;
             take->anim->bodyCentreAtCurrentFrame(out, take->body(1), ok);
             return Text(out) + (ok ? " ok" : " not");
         },
         [&] {
             auto take = withFace();
             BtPoint out;
             // `ok` is the body's own bounds-valid flag, the flag the centre computation may test
             // and set.
             bool& ok = take->body(1)->boundsValid;
             take->anim->bodyCentreAtCurrentFrame(out, take->body(1), ok);
             return Text(out) + (ok ? " ok" : " not");
         }},
        {"filter match, descend is the filter's movable flag",
         [] {
             auto take = MakeTake();
             const BagBodyFilter filter;
             bool descend = false;
             const bool matches = take->anim->bodyMatchesFilter(take->body(2), filter, descend);
             // std::to_string takes the bools as ints, so each result reads as "1" or "0".
             return std::to_string(matches) + std::to_string(descend);
         },
         [] {
             auto take = MakeTake();
             BagBodyFilter filter;
             // The output flag is the filter's own movableOnly field, read by the match it is
             // written during.
             const bool matches = take->anim->bodyMatchesFilter(take->body(2), filter, filter.movableOnly);
             return std::to_string(matches) + std::to_string(filter.movableOnly);
         }},
        {"first root body of the tree, out is the root's first child link",
         [&] {
             auto take = MakeTake();
             BagAnim* anim = nullptr;
             BagBody* body = nullptr;
             take->anim->firstRootBodyInTree(anim, body);
             return name(body) + (anim == take->anim.get() ? " own" : " other");
         },
         [&] {
             auto take = MakeTake();
             BagAnim* anim = nullptr;
             // The output is body 0's first child link, the very link the search may follow to
             // find a root body.
             BagBody*& body = take->body(0)->children.data[0];
             take->anim->firstRootBodyInTree(anim, body);
             return name(body) + (anim == take->anim.get() ? " own" : " other");
         }},
        {"latest highlighted body, sequence is the latest record's own",
         [&] {
             auto take = MakeTake();
             take->anim->highlightBody(1);
             // Two highlights, so the latest one is body 2's.
             take->anim->highlightBody(2);
             BagBody* body = nullptr;
             std::int64_t sequence = -1;
             take->anim->latestHighlightedBody(body, sequence);
             return name(body) + (sequence == take->anim->findBodyData(2)->highlightSequence ? " latest" : " other");
         },
         [&] {
             auto take = MakeTake();
             take->anim->highlightBody(1);
             take->anim->highlightBody(2);
             // Saved before the call, because the call's output is this very sequence field.
             const std::int64_t latest = take->anim->findBodyData(2)->highlightSequence;
             BagBody* body = nullptr;
             // The sequence output is body 2's own highlight record, which the search compares
             // against.
             take->anim->latestHighlightedBody(body, take->anim->findBodyData(2)->highlightSequence);
             return name(body) + (take->anim->findBodyData(2)->highlightSequence == latest ? " latest" : " other");
         }},
        {"latest highlighted body as int, body is the model's slot of the body found",
         [&] {
             auto take = MakeTake();
             // The result should be body 2 with a positive sequence.
             take->anim->highlightBody(2);
             BagBody* body = nullptr;
             int sequence = 0;
             take->anim->latestHighlightedBody(body, sequence);
             return name(body) + (sequence > 0 ? " counted" : " zero");
         },
         [&] {
             auto take = MakeTake();
             take->anim->highlightBody(2);
             // Kept so the model's slot can be restored after the call writes into it.
             BagBody* const held = take->body(2);
             // The output pointer is the model's own slot for body 2, which the search may read.
             BagBody*& body = take->model->bodies.data[2];
             int sequence = 0;
             take->anim->latestHighlightedBody(body, sequence);
             std::string text = name(body) + (sequence > 0 ? " counted" : " zero");
             body = held;  // the model owns it
             return text;
         }},
    });
}

// A face walk whose count goes into the body's own used element count: the step reads that
// count to pass the elements without a face.
TEST_F(TakeTest, FaceWalkCountGivenTheBodysUsedCountMatchesASeparateCount) {
    struct Faces {
        BagBody body;
        // A triangle, three elements without a face, a triangle.
        Faces() {
            for (int e = 0; e < 5; ++e) {
                // Elements 0 and 4 get three vertices, elements 1 to 3 get two. For example, e = 2
                // gives n = 2.
                const int n = e == 0 || e == 4 ? 3 : 2;
                BagVertex* ring[3];
                for (int i = 0; i < n; ++i) {
                    ring[i] = new BagVertex();
                    // Vertex i of element e sits at (e, i, 0), so every vertex is distinct.
                    static_cast<BtPoint&>(*ring[i]) = BtPoint(static_cast<float>(e), static_cast<float>(i), 0.0f);
                    body.vertices.append(ring[i]);
                }
                auto* polygon = new BagPolygon();
                polygon->vertices.assign(ring, n);
                body.addElement(polygon);
            }
        }
    };
    twintable::Run({{"count is the body's used element count",
                     [] {
                         Faces f;
                         BagBodyVertexIterator it;
                         it.start(&f.body);
                         int count = 0;
                         // One step from the start. It yields a count and leaves the iterator at
                         // some element position, and both go into the result.
                         it.next(count);
                         return std::to_string(count) + " at " + std::to_string(it.elementPosition());
                     },
                     [] {
                         Faces f;
                         BagBodyVertexIterator it;
                         it.start(&f.body);
                         // Saved because the step below overwrites the used count.
                         const int used = f.body.usedElementCount;
                         // The step reads this count to pass the elements without a face, while
                         // writing its own count into it.
                         it.next(f.body.usedElementCount);
                         const std::string result =
                             std::to_string(f.body.usedElementCount) + " at " + std::to_string(it.elementPosition());
                         f.body.usedElementCount = used;  // back, so that the body deletes every element
                         return result;
                     }}});
}

// Blending and spreading given the motion they write, or read, as another argument.
TEST_F(TakeTest, MotionBlendsGivenTheirOwnMotionsMatchASeparateCopy) {
    twintable::Run({
        {"blend into the first motion",
         [] {
             auto a = Ramp(10);
             auto b = MakeMotion(Ids(1, 10), 6, [](int id, int v) { return 1.0f - 0.05f * id * v; });
             BaMotion out;
             // The result goes into a separate, empty motion, and a and b stay as built.
             const bool ok = BagBlendMotions(*a, 3, 6, *b, 4, nullptr, out, nullptr, nullptr, nullptr, nullptr);
             return std::to_string(ok) + MotionText(out);
         },
         [] {
             auto a = Ramp(10);
             auto b = MakeMotion(Ids(1, 10), 6, [](int id, int v) { return 1.0f - 0.05f * id * v; });
             // The output is `a` itself, one of the inputs the blend reads.
             const bool ok = BagBlendMotions(*a, 3, 6, *b, 4, nullptr, *a, nullptr, nullptr, nullptr, nullptr);
             return std::to_string(ok) + MotionText(*a);
         }},
        {"spread key frame changes from the own motion as the base",
         [] {
             auto take = MakeTake();
             // Raises the first value of the frame at index 5, so the key frames have a change to
             // spread.
             take->motion->frames.data[5]->data[0].value += 0.5f;
             // A copy taken after the raise, used as the base the changes are measured against.
             const BaMotion base = *take->motion;
             BtDArray<int> keys;
             keys.append(2);
             keys.append(6);
             // Keys 2, 6 and 9 bracket the changed frame, and the change is spread to body 1 only.
             keys.append(9);
             BtList<BagBody*> bodies;
             bodies.append(take->body(1));
             const bool ok = take->anim->spreadKeyFrameChanges(&base, keys, bodies, 0);
             return std::to_string(ok) + MotionText(*take->motion);
         },
         [] {
             auto take = MakeTake();
             take->motion->frames.data[5]->data[0].value += 0.5f;
             BtDArray<int> keys;
             keys.append(2);
             keys.append(6);
             keys.append(9);
             BtList<BagBody*> bodies;
             bodies.append(take->body(1));
             // The base is the motion being written, so spreading may change values it later
             // reads.
             const bool ok = take->anim->spreadKeyFrameChanges(take->motion.get(), keys, bodies, 0);
             return std::to_string(ok) + MotionText(*take->motion);
         }},
    });
}

}  // namespace own_memory_test
