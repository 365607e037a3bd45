// Editing the motion of an animated model: filling between key frames, re-timing, five-frame
// smoothing, spreading key-frame changes, warping onto another take and moving a body over
// frames. Poses are solved back into values of the same mapping, so the motion still saves
// and reads back. Frames an edit needs but the motion lacks are passed over.
#include "animmodel/anim_edit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_walk.h"
#include "mapping/change_body_motion.h"
#include "mapping/frame_interpolate.h"
#include "mapping/frame_range.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/pose_delta.h"
#include "mapping/pose_solver.h"
#include "mapping/spline_body_motion.h"
#include "modeldata/localize_geometry.h"
#include "scene/body.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "toolkit/interpolation.h"
#include "toolkit/message_list.h"

namespace {

float eased(const BtInterpCurve* easing, float w) {
    return easing ? easing->evaluate(w) : w;
}

// An easing curve may give a weight that is not finite (NaN samples, a curve of the caller's
// own): the frame it was asked for is passed over rather than written as NaN, and the call
// says so once.
bool isFiniteWeight(float w, long long frameId, bool& reported) {
    if (std::isfinite(w)) return true;
    if (!reported)
        BtError("The easing curve gives no finite weight for frame %lld; such frames are left as they were.", frameId);
    reported = true;
    return false;
}

// The view of the body's map with the mapping's held variables; an empty view when the body
// is unmapped.
BaReadOnlyBodyMapWrapper viewOf(const BaAnimMapping* mapping, const BaGenericBody* body) {
    if (!mapping || !body) return BaReadOnlyBodyMapWrapper(nullptr, nullptr);
    const BaUnlockedBodyMap* map = mapping->bodyMap(body->id());
    return BaReadOnlyBodyMapWrapper(map, map ? &mapping->held : nullptr);
}

// f(body) for the body and, when recursive, its descendants, parents first and children in
// child order, without recursion; stops when f returns false, and then returns false.
template <class F>
bool walkBodies(BagBody* body, bool recursive, F&& f) {
    if (!body) return true;
    std::vector<BagBody*> stack{body};
    for (int visits = 0; !stack.empty() && visits < BaMaxBodyWalkSteps; ++visits) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (!f(b)) return false;
        if (!recursive) continue;
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]);
    }
    return true;
}

// The same over a body of the model, for walks that call back into the caller between
// bodies: the bodies waiting their turn are held by id and found in the model when it comes,
// so that a callback that removes bodies leaves the walk nothing freed to read (a removed
// body is passed over, with its subtree).
template <class F>
bool walkModelBodies(const BagModel* model, BagBody* body, bool recursive, F&& f) {
    if (!body) return true;
    if (!model || model->body(body->bodyId) != body) return walkBodies(body, recursive, f);
    std::vector<int> stack{body->bodyId};
    for (int visits = 0; !stack.empty() && visits < BaMaxBodyWalkSteps; ++visits) {
        const int id = stack.back();
        stack.pop_back();
        BagBody* b = model->body(id);
        if (!b) continue;
        if (!f(b)) return false;
        if (!recursive) continue;
        b = model->body(id);
        if (!b) continue;
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]->bodyId);
    }
    return true;
}

// Interpolating whole frames needs a mapping; without one the values go linearly.
const BaMapping& mappingOrEmpty(const BaAnimMapping* mapping) {
    static const BaMapping empty;
    return mapping ? static_cast<const BaMapping&>(*mapping) : empty;
}

// The frames of a motion in ascending id order, for walks over a range of ids that cost what
// the frames cost, however wide the range.
struct FrameRange {
    const BaMotion& motion;
    int begin;
    int end;

    FrameRange(const BaMotion& m, long long firstId, long long lastId) : motion(m) {
        firstId = std::clamp<long long>(firstId, INT32_MIN, INT32_MAX);
        begin = m.lowerBound(static_cast<int>(firstId));
        end = begin;
        while (end < m.frames.count && m.frames.data[end]->frameId <= lastId) ++end;
    }
};

}  // namespace

// ---- free functions

void BagInterpolateBodyBetween(BaMotion* motion, int a, int b, const BaReadOnlyBodyMapWrapper& view,
                               const BtInterpCurve* easing) {
    if (!motion || !view.map || b <= a) return;
    const BaFrame* fa = motion->findFrame(a);
    const BaFrame* fb = motion->findFrame(b);
    if (!fa || !fb) return;
    FrameRange range(*motion, static_cast<long long>(a) + 1, static_cast<long long>(b) - 1);
    const float span = static_cast<float>(static_cast<long long>(b) - a);
    bool reported = false;
    for (int i = range.begin; i < range.end; ++i) {
        BaFrame& f = *motion->frames.data[i];
        const float w = eased(easing, static_cast<float>(static_cast<long long>(f.frameId) - a) / span);
        if (!isFiniteWeight(w, f.frameId, reported)) continue;
        BaInterpolateBodyMapValues(w, f, *fa, *fb, view);
    }
}

void BagInterpolateBodyTreeBetween(BagBody* body, BaMotion* motion, const BaAnimMapping* mapping, int a, int b,
                                   bool recursive, const BtInterpCurve* easing) {
    walkBodies(body, recursive, [&](BagBody* x) {
        const BaReadOnlyBodyMapWrapper view = viewOf(mapping, x);
        if (view.map) BagInterpolateBodyBetween(motion, a, b, view, easing);
        return true;
    });
}

void BagSplineBodyTree(BagBody* body, BaMotion* motion, const BaAnimMapping* mapping, const BtArray<int>& keyFrames,
                       bool recursive) {
    if (!motion) return;
    walkBodies(body, recursive, [&](BagBody* x) {
        const BaReadOnlyBodyMapWrapper view = viewOf(mapping, x);
        if (view.map) BaSplineBodyMotion(*motion, keyFrames, view);
        return true;
    });
}

void BagPivotCoordSystem(BtCoordSystem& out, const BtCoordSystem& cs, const BtPoint& pivot) {
    out = cs;
    out.pivotAbout(pivot);
}

void BagReflectCoordSystem(BtCoordSystem& out, const BtCoordSystem& a, const BtCoordSystem& b) {
    BtMatrix3x3 ra, rb, rat, step, r;
    a.getRotation(&ra);
    b.getRotation(&rb);
    rat.setTranspose(ra);
    step.setProduct(rb, rat);
    r.setProduct(step, rb);
    BtPoint oa, ob;
    a.getOrigin(&oa);
    b.getOrigin(&ob);
    out.setRotationAndOrigin(r, BtPoint(2.0f * ob.x - oa.x, 2.0f * ob.y - oa.y, 2.0f * ob.z - oa.z));
}

void BagSmoothBodyFrames(BaMotion* target, const BaMotion* source, int first, int last,
                         const BaReadOnlyBodyMapWrapper& view) {
    if (!target || !source || !view.map) return;
    // The five body-map coordinate systems around b, kept by id so that each source frame is
    // evaluated once as b moves on.
    struct Slot {
        long long id = INT64_MIN;
        bool present = false;
        BtCoordSystem pose;
    };
    Slot slots[5];
    // Neighbouring ids sit at neighbouring positions when the frames run without gaps; only
    // around a gap is the motion searched.
    auto frameNear = [&](int position, long long id) -> const BaFrame* {
        if (position >= 0 && position < source->frames.count && source->frames.data[position]->frameId == id)
            return source->frames.data[position];
        return id >= INT32_MIN && id <= INT32_MAX ? source->findFrame(static_cast<int>(id)) : nullptr;
    };
    auto poseAt = [&](int position, long long id) -> const Slot& {
        Slot& s = slots[((id % 5) + 5) % 5];
        if (s.id != id) {
            s.id = id;
            const BaFrame* f = frameNear(position, id);
            s.present = f != nullptr;
            if (f) BagBodyMapCoordSystemAt(s.pose, f, view);
        }
        return s;
    };
    FrameRange range(*source, static_cast<long long>(first) + 2, static_cast<long long>(last) - 2);
    int t = range.begin < range.end ? target->lowerBound(source->frames.data[range.begin]->frameId) : 0;
    BtCoordSystem e0, e1, m1, m2, m3, e;
    for (int i = range.begin; i < range.end; ++i) {
        const BaFrame* sourceFrame = source->frames.data[i];
        const long long b = sourceFrame->frameId;
        // Both motions ascend, so one cursor finds every target frame.
        while (t < target->frames.count && target->frames.data[t]->frameId < b) ++t;
        BaFrame* targetFrame =
            t < target->frames.count && target->frames.data[t]->frameId == b ? target->frames.data[t] : nullptr;
        if (!targetFrame) continue;
        const Slot* p[5];
        bool complete = true;
        for (int k = 0; k < 5 && complete; ++k) {
            p[k] = &poseAt(i - 2 + k, b - 2 + k);
            complete = p[k]->present;
        }
        if (!complete) continue;
        BagReflectCoordSystem(e0, p[0]->pose, p[1]->pose);
        BagReflectCoordSystem(e1, p[4]->pose, p[3]->pose);
        BtCoordSystemLerp(&m1, e0, e1, 0.5f);
        BtCoordSystemLerp(&m2, p[1]->pose, p[3]->pose, 0.5f);
        BtCoordSystemLerp(&m3, m2, m1, 0.33333334f);
        BtCoordSystemLerp(&e, m3, p[2]->pose, 0.5f);
        BaSetBodyCoordSystem(BaDefaultTranslationTolerance, e, *targetFrame, view, sourceFrame, BaDefaultSolveOptions);
    }
}

// ---- edits of the own motion

namespace {

// The own motion's frame of that number, to be written: the animation plays a motion it may
// change.
BaFrame* writableFrame(const BagAnim& anim, int frameNumber) {
    return const_cast<BaFrame*>(anim.motionFrame(frameNumber));
}

const char* editedBodyName(const BagBody* body) {
    return body && !body->bodyName.isNull() ? body->bodyName.c_str() : "";
}

bool coordSystemIsFinite(const BtCoordSystem& cs) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(cs.m[i][j])) return false;
    return true;
}

void postNotFiniteCoordSystem(const BagBody* body) {
    BtError("The new coordinate system of body '%s' is not finite; its motion is left as it was.",
            editedBodyName(body));
}

// frameNumber when it has a frame, else the next frame with data; -1 when none.
int keyFrameAtOrAfter(const BagAnim& anim, int frameNumber) {
    return anim.motionFrame(frameNumber) ? frameNumber : anim.nextFrameWithData(frameNumber);
}

}  // namespace

bool BagAnim::validateMotion() const {
    return animMotion ? animMotion->isValid() : true;
}

bool BagAnim::fillKeyFrames(int first, int last, BaMotion* out, const BtInterpCurve* easing,
                            BagAnimMotionCallback callback, void* userData) {
    if (!out || !animMotion) return false;
    if (out == animMotion) {
        // Appending to the motion being read moves its frames under the frame index: the
        // frames are built aside from the motion as it was, then appended. A cancel leaves
        // the own motion as it was: an editor filling its take in place loses nothing.
        BaMotion built;
        if (!fillKeyFrames(first, last, &built, easing, callback, userData)) return false;
        for (int i = 0; i < built.frames.count; ++i) out->appendFrame(*built.frames.data[i]);
        rebuildFrameIndex();
        return true;
    }
    // A motion whose frames changed after the index was built may name a frame that is gone:
    // it is skipped, as a gap without its key frames is.
    auto copyKey = [&](int number) {
        if (const BaFrame* key = motionFrame(number)) out->appendFrame(*key);
    };
    int b = firstFrame();
    while (b != -1 && b < first) {
        copyKey(b);
        b = nextFrameWithData(b);
    }
    if (b == -1) return true;
    int c = b;
    int d = b;
    BaFrame f;  // reused for every filled frame
    bool badWeight = false;
    for (; b < last; ++b) {
        if (b == d) {
            copyKey(b);
            c = b;
            d = nextFrameWithData(b);
            continue;
        }
        // Only a gap that a key frame closes is filled; what follows the last key is copied.
        if (d == -1) break;
        if (callback && !callback(this, out, userData, b)) return false;
        const BaFrame* from = motionFrame(c);
        const BaFrame* to = motionFrame(d);
        if (!from || !to) continue;
        f = *from;
        f.frameId = b;
        const float w = eased(easing, static_cast<float>(b - c) / static_cast<float>(d - c));
        if (!isFiniteWeight(w, b, badWeight)) continue;
        // The mapping as it is now: the callback may have given the animation another.
        BaFrameInterpolate(w, f, *from, *to, mappingOrEmpty(animMapping), false);
        out->appendFrame(f);
    }
    for (int k = keyFrameAtOrAfter(*this, b); k != -1; k = nextFrameWithData(k)) copyKey(k);
    return true;
}

bool BagAnim::fillKeyFramesLinear(int first, int last, BaMotion* out, BagAnimMotionCallback callback, void* userData) {
    return fillKeyFrames(first, last, out, nullptr, callback, userData);
}

bool BagAnim::retimeFrames(BaMotion* target, BagBody* body, bool recursive, int first, int last,
                           const BtInterpCurve* easing, BagAnimMotionCallback callback, void* userData) {
    if (!target || !animMotion) return true;
    const long long span = static_cast<long long>(last) - first;
    if (span <= 1) return true;
    if (target == animMotion) {
        // Every frame is re-timed from the motion as it was: the poses go into a copy, and
        // the frames of the range are written back when it ends well (a cancel leaves the
        // own motion as it was).
        BaMotion result = *target;
        if (!retimeFrames(&result, body, recursive, first, last, easing, callback, userData)) return false;
        // By frame number: the callback, handed the copy, may have changed its frames or the
        // own motion's.
        FrameRange range(result, static_cast<long long>(first) + 1, static_cast<long long>(last) - 1);
        for (int i = range.begin; i < range.end; ++i)
            if (BaFrame* own = target->findFrame(result.frames.data[i]->frameId)) *own = *result.frames.data[i];
        return true;
    }
    // bodyId -1: whole frames. The mapping and the body's map are looked up after each
    // callback, which may give the animation another mapping and free the one it had.
    bool badWeight = false;
    auto retime = [&](int bodyId) {
        // Only frames the target has can receive a pose, so the walk goes over them. The
        // callback is handed the target and may add or remove its frames: the walk steps by
        // frame number and takes each frame after the callback has returned.
        const long long end = static_cast<long long>(last) - 1;
        for (long long next = static_cast<long long>(first) + 1; next <= end;) {
            const int i = target->lowerBound(static_cast<int>(next));
            if (i >= target->frames.count || target->frames.data[i]->frameId > end) break;
            const int id = target->frames.data[i]->frameId;
            next = static_cast<long long>(id) + 1;
            if (callback && !callback(this, target, userData, id)) return false;
            BaFrame* written = target->findFrame(id);
            if (!written) continue;
            BaFrame& e = *written;
            const float w =
                eased(easing, static_cast<float>(static_cast<long long>(e.frameId) - first) / static_cast<float>(span));
            if (!isFiniteWeight(w, e.frameId, badWeight)) continue;
            // The position in exact arithmetic, as a resample finds it: without a curve the
            // frame's own place, with one the simple fraction its value stands for; rounded
            // in single precision, a position on a frame would land a rounding before it (on
            // the earlier frame's label), and the fraction would be rounded away on frames
            // numbered from a timecode (108 000 and on). A curve may give any value: a
            // position that names no frame number (NaN, beyond the int range) has no frame.
            double numerator = static_cast<double>(static_cast<long long>(e.frameId) - first);
            double denominator = static_cast<double>(span);
            if (easing) BaExactFraction(w, true, &numerator, &denominator);
            int h = 0;
            float t = 0.0f;
            if (!BaSplitRangePosition(first, last, numerator, denominator, &h, &t)) continue;
            const BaFrame* fh = motionFrame(h);
            if (!fh) continue;
            // A position exactly on frame h needs no frame after it: the motion's last frame
            // is reached too (weight 0 takes frame h's values on either path).
            const BaFrame* fh1 = t == 0.0f ? fh : h < INT32_MAX ? motionFrame(h + 1) : nullptr;
            if (!fh1) continue;
            if (bodyId >= 0) {
                const BaUnlockedBodyMap* map = animMapping ? animMapping->bodyMap(bodyId) : nullptr;
                if (map) BaInterpolateBodyMapValues(t, e, *fh, *fh1, BaReadOnlyBodyMapWrapper(map, nullptr));
            } else {
                // On a frame (t 0) the frame takes frame h as a weight of 0 gives it, its label
                // and tags included: with frame h's values alone it would keep its own label
                // while the frames around it take the labels of the frames they come from.
                BaFrameInterpolate(t, e, *fh, *fh1, mappingOrEmpty(animMapping), false);
            }
        }
        return true;
    };
    if (!body) return retime(-1);
    return walkModelBodies(animModel, body, recursive, [&](BagBody* x) {
        if (!animMapping || !animMapping->bodyMap(x->bodyId)) return true;
        return retime(x->bodyId);
    });
}

void BagAnim::setBodyCoordSystemAtFrame(BagBody* body, const BtCoordSystem& cs, int frameNumber, bool fromPrevious) {
    const BaReadOnlyBodyMapWrapper view = viewOf(animMapping, body);
    BaFrame* frame = writableFrame(*this, frameNumber);
    if (!frame || !view.map) return;
    // The solver would write the NaN into the frame's values.
    if (!coordSystemIsFinite(cs)) {
        postNotFiniteCoordSystem(body);
        return;
    }
    const BaFrame* reference = frame;
    if (fromPrevious) {
        const int previous = previousFrameWithData(frameNumber);
        if (const BaFrame* p = previous != -1 ? motionFrame(previous) : nullptr) reference = p;
    }
    BaSetBodyCoordSystem(BaDefaultTranslationTolerance, cs, *frame, view, reference, BaDefaultSolveOptions);
}

namespace {

// Every coordinate system of the range is worked out before any frame is written, so that
// one that is not finite (a transform of NaN or infinity, or a product that overflows) leaves
// all the frames as they were.
template <class Combine>
void changeBodyOverFrames(BagAnim& anim, BagBody* body, int first, int last, bool fromPrevious, Combine&& combine) {
    const BaReadOnlyBodyMapWrapper view = viewOf(anim.mapping(), body);
    if (!view.map) return;
    std::vector<std::pair<int, BtCoordSystem>> poses;
    BtCoordSystem cs;
    for (int k = keyFrameAtOrAfter(anim, first); k != -1 && k <= last; k = anim.nextFrameWithData(k)) {
        const BaFrame* frame = anim.motionFrame(k);
        BagBodyMapCoordSystemAt(cs, frame, view);
        combine(cs, frame);
        if (!coordSystemIsFinite(cs)) {
            postNotFiniteCoordSystem(body);
            return;
        }
        poses.emplace_back(k, cs);
    }
    for (const auto& [k, pose] : poses) anim.setBodyCoordSystemAtFrame(body, pose, k, fromPrevious);
}

}  // namespace

void BagAnim::transformBodyOverFrames(BagBody* body, const BtCoordSystem& m, int first, int last, bool fromPrevious) {
    changeBodyOverFrames(*this, body, first, last, fromPrevious,
                         [&](BtCoordSystem& cs, const BaFrame*) { cs.postMultiply(m); });
}

void BagAnim::multiplyBodyOverFrames(BagBody* body, const BtCoordSystem& m, int first, int last) {
    changeBodyOverFrames(*this, body, first, last, true,
                         [&](BtCoordSystem& cs, const BaFrame*) { cs.setProduct(cs, m); });
}

void BagAnim::transformBodyInModelSpaceOverFrames(BagBody* body, const BtCoordSystem& m, int first, int last,
                                                  bool fromPrevious) {
    if (!body) return;
    // The body's own scale is no part of the move; a scale of 0 leaves no space to move in
    // (its global system has no inverse), so the move is refused rather than written as NaN.
    if (body->bodyScale == 0.0f || !std::isfinite(body->bodyScale)) {
        BtError("Body '%s' has scale %g, so it cannot be moved in the model's space.", editedBodyName(body),
                static_cast<double>(body->bodyScale));
        return;
    }
    // G·m·inverse(G) with G the body's static global moves the body's global by m only where
    // its parents rest as they do in the static model. Under a parent that the motion poses, the
    // move is carried through the base and the parent's posed global at each frame instead
    // (G = B·P at that frame), so that every frame's global becomes exactly its global times m.
    // Without a posed parent P is the parent's static global and G the static global as before.
    BtCoordSystem base, parentGlobal, g, inverse, t;
    body->baseCoordSystem(base);
    const BagBody* parentBody = body->parentBody;
    // The model's space is the animation's: under a placed reference body, the placed one (the
    // reference body's frame follows the parent's global). A reference body that the motion
    // moves is a posed parent too.
    const bool posedParent = parentBody && animMapping && hasMotion() &&
                             (parentBody->bodyId != 0 || animMapping->bodyMap(0) != nullptr);
    if (!posedParent) {
        BagBodyGlobalCoordSystem(body, g);
        const float s = 1.0f / body->bodyScale;
        g.scaleLocal(s, s, s);
        toAnimationSpace(g, body, nullptr);
    }
    changeBodyOverFrames(*this, body, first, last, fromPrevious, [&](BtCoordSystem& cs, const BaFrame* frame) {
        if (posedParent) {
            BagBodyGlobalCoordSystemAt(parentGlobal, frame, animMapping, parentBody);
            toAnimationSpace(parentGlobal, parentBody, frame);
            g.setProduct(base, parentGlobal);
        }
        // In full where G is sheared (the body turned on a parent whose base is scaled
        // unevenly): the orthogonal inverse would add a turn and a stretch to the move.
        BaInvertBodyGlobal(inverse, g);
        t.setProduct(g, m);
        t.setProduct(t, inverse);
        cs.postMultiply(t);
    });
}

bool BagAnim::smoothBodyTree(BaMotion* target, BagBody* body, bool recursive, int first, int last, int pass,
                             BagAnimMotionCallback callback, void* userData) {
    if (target && target == animMotion) {
        // Smoothing into the own motion writes a copy of it, taken in when the whole tree is
        // done: bodies whose maps share variables must not read what the bodies before them
        // wrote, and a cancel leaves the own motion as it was. The ids stay, so every frame
        // keeps its address.
        BaMotion result = *target;
        if (!smoothBodyTree(&result, body, recursive, first, last, pass, callback, userData)) return false;
        *target = result;
        return true;
    }
    return walkModelBodies(animModel, body, recursive, [&](BagBody* x) {
        const BaReadOnlyBodyMapWrapper view = viewOf(animMapping, x);
        if (view.map) BagSmoothBodyFrames(target, animMotion, first, last, view);
        return !callback || callback(this, target, userData, pass);
    });
}

bool BagAnim::smoothMotion(BaMotion* target, BagBody* body, bool recursive, int first, int last, int passes,
                           BagAnimMotionCallback callback, void* userData) {
    if (!target || !animMotion) return false;
    if (target == animMotion) {
        // Smoothing the own motion into itself gives what smoothing into a separate copy
        // gives: the passes read the motion as it was, and the result is copied into it at
        // the end, frame by frame, so that every frame that stays keeps its address (the
        // assignment reuses them). A cancel leaves the own motion as it was.
        BaMotion result;
        if (!smoothMotion(&result, body, recursive, first, last, passes, callback, userData)) return false;
        *target = result;
        rebuildFrameIndex();
        return true;
    }
    *target = *animMotion;
    if (passes <= 0) return true;
    if (!smoothBodyTree(target, body, recursive, first, last, 1, callback, userData)) return false;
    if (passes < 2) return true;

    // Later passes smooth the result of the pass before: the animation plays a copy of it
    // for the duration, and its own motion again on every way out, cancellation included.
    struct Restore {
        BagAnim& anim;
        BaMotion* motion;
        std::unique_ptr<BaMotion> owned;
        ~Restore() {
            anim.setMotion(motion);
            anim.ownedMotion = std::move(owned);
        }
    } restore{*this, animMotion, std::move(ownedMotion)};
    BaMotion temporary;
    for (int pass = 2; pass <= passes; ++pass) {
        temporary = *target;
        setMotion(&temporary);
        if (!smoothBodyTree(target, body, recursive, first, last, pass, callback, userData)) return false;
    }
    return true;
}

bool BagAnim::smoothMotionAll(BaMotion* target, int first, int last, int passes, BagAnimMotionCallback callback,
                              void* userData) {
    if (!animModel) return false;
    return smoothMotion(target, animModel->body(0), true, first, last, passes, callback, userData);
}

bool BagAnim::spreadKeyFrameChanges(const BaMotion* base, const BtArray<int>& keyFrames, const BtList<BagBody*>& bodies,
                                    int mode) {
    if (!base || !animMotion || !animMapping || keyFrames.count == 0) return true;
    // The steps inside judge only their own messages; the caller's stay as they are.
    const BtMessageScope scope;
    BtDArray<int> keys(keyFrames);
    std::sort(keys.data, keys.data + keys.count);
    keys.unique();
    const int k0 = keys.data[0];
    const int kn = keys.data[keys.count - 1];

    // The change motion holds a zero frame at each id where the own motion has one between
    // the first and last key frame, so its memory follows the frames, not the id span.
    BaMotion change;
    change.numSysVars = animMotion->numSysVars;
    FrameRange own(*animMotion, k0, kn);
    for (int i = own.begin; i < own.end; ++i)
        change.frames.append(new BaFrame(animMotion->frames.data[i]->frameId, animMotion->numSysVars));

    for (BtListIterator<BagBody*> it(bodies); it; ++it) {
        const BaReadOnlyBodyMapWrapper view = viewOf(animMapping, *it);
        if (!view.map) continue;
        for (int i = 0; i < keys.count; ++i) {
            const int k = keys.data[i];
            BaFrame* delta = change.findFrame(k);
            const BaFrame* now = motionFrame(k);
            const BaFrame* before = base->findFrame(k);
            if (delta && now && before) BaSubtractBodyPose(*delta, view, *now, *before, mode);
        }
        BaSplineBodyMotion(change, keys, view);
    }
    for (BtListIterator<BagBody*> it(bodies); it; ++it) {
        if (!*it) continue;
        BaChangeBodyMotion(**it, *animMapping, *animMotion, **it, *animMapping, change, k0, kn, k0, false, base, mode,
                           nullptr);
    }
    return !scope.newError();
}

void BagAnim::warpBodyBetween(BaMotion* target, int from, int to, const BaReadOnlyBodyMapWrapper& view, int mode,
                              const BtInterpCurve* easing) {
    if (!target || !view.map || !animMotion) return;
    const BaFrame* ownFrom = motionFrame(from);
    const BaFrame* ownTo = motionFrame(to);
    const BaFrame* targetFrom = target->findFrame(from);
    const BaFrame* targetTo = target->findFrame(to);
    if (!ownFrom || !ownTo || !targetFrom || !targetTo) return;
    BtMatrix3x3 r1, r2, r;
    BtPoint t1, t2;
    BaBodyPoseDelta(r1, t1, view, *ownFrom, *targetFrom, mode);
    BaBodyPoseDelta(r2, t2, view, *ownTo, *targetTo, mode);
    auto isIdentity = [](const BtMatrix3x3& m) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
        return true;
    };
    auto isZero = [](const BtPoint& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; };
    if (isIdentity(r1) && isIdentity(r2) && isZero(t1) && isZero(t2)) return;
    const int next = nextFrameWithData(from);
    if (from >= lastFrame() || next == -1 || next >= to) return;
    const float span = static_cast<float>(static_cast<long long>(to) - from);
    bool badWeight = false;
    for (int b = next; b != -1 && b < to; b = nextFrameWithData(b)) {
        const BaFrame* reference = target->findFrame(b);
        BaFrame* own = writableFrame(*this, b);
        if (!reference || !own) continue;
        const float w = eased(easing, static_cast<float>(static_cast<long long>(b) - from) / span);
        if (!isFiniteWeight(w, b, badWeight)) continue;
        BtRotationLerp(&r, r1, r2, w);
        const BtPoint t((1.0f - w) * t1.x + w * t2.x, (1.0f - w) * t1.y + w * t2.y, (1.0f - w) * t1.z + w * t2.z);
        BaApplyBodyPoseDelta(*own, view, r, t, *reference, mode);
    }
}

void BagAnim::warpMotionBetween(BaMotion* target, int from, int to, int mode, const BtInterpCurve* easing) {
    if (!animMapping || !animModel) return;
    for (BtListIterator<BaUnlockedBodyMap*> it(animMapping->bodyMaps); it; ++it) {
        if (!animModel->body((*it)->bodyId)) continue;
        warpBodyBetween(target, from, to, BaReadOnlyBodyMapWrapper(*it, &animMapping->held), mode, easing);
    }
}
