// Splicing, resampling and motion snapshots over a tree of animated models.
#include "animmodel/anim_splice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animation/record_resample.h"
#include "animmodel/anim_tree_walk.h"
#include "mapping/anim_mapping.h"
#include "mapping/frame_interpolate.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/sys_var_limits.h"
#include "toolkit/message_list.h"

namespace {

const BtStr kMaster(BaMasterTimecodeName);

// A frame number in a child's numbering: frame minus the child's offset, in 64 bits and
// clamped, so that a frame far outside every motion cannot wrap round onto one the child has.
int Shifted(int frame, int offset) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(frame) - offset, INT32_MIN, INT32_MAX));
}

int LastFrameId(const BaMotion& motion) {
    return motion.frame(motion.numFrames() - 1)->frameId;
}

// A copy of b's frame at table position i, numbered id, with n values.
void AppendRenumbered(BaMotion& out, const BaFrame& frame, int id, int n) {
    BaFrame copy(frame);
    copy.frameId = id;
    copy.setNumValues(n);
    out.appendFrame(copy);
}

// dst becomes what src is: its frames, values count, kind and properties; src is left empty.
// A frame of dst whose id src holds too stays where it is and takes src's frame's content, so
// that a frame the animation handed out (currentMotionFrame, motionFrame) stays the motion's
// frame through the edit, as the motion's own assignment keeps it; dst's other frames end,
// and src's frames that no frame of dst receives move over uncopied, so that a whole take is
// not copied twice.
void ReplaceMotion(BaMotion& dst, BaMotion& src) {
    if (&dst == &src) return;
    std::vector<BaFrame*> result;
    result.reserve(static_cast<std::size_t>(src.frames.count));
    std::vector<BaFrame*> ended;
    int j = 0;
    // Both run in ascending ids: one walk pairs them, each frame of dst used once.
    for (int i = 0; i < src.frames.count; ++i) {
        BaFrame* from = src.frames.data[i];
        // An empty entry put into the public table by hand is passed over.
        while (j < dst.frames.count && (!dst.frames.data[j] || dst.frames.data[j]->frameId < from->frameId))
            ended.push_back(dst.frames.data[j++]);
        if (j < dst.frames.count && dst.frames.data[j]->frameId == from->frameId) {
            BaFrame* kept = dst.frames.data[j++];
            *kept = *from;
            result.push_back(kept);
            ended.push_back(from);
        } else {
            result.push_back(from);
        }
    }
    while (j < dst.frames.count) ended.push_back(dst.frames.data[j++]);
    src.frames.setCount(0);
    dst.frames.setCount(static_cast<int>(result.size()));
    for (std::size_t k = 0; k < result.size(); ++k) dst.frames.data[k] = result[k];
    for (BaFrame* f : ended) delete f;
    dst.numSysVars = src.numSysVars;
    dst.fileKind = src.fileKind;
    dst.properties = src.properties;
    dst.duplicateIndex.reset();
    src.numSysVars = 0;
}

// Trees of one shape: the same number of children at every node. The walks over trees of
// animations here use explicit stacks, so that a deep tree cannot exhaust the call stack.
bool SameShape(const BagAnim* a, const BagAnim* b) {
    std::vector<std::pair<const BagAnim*, const BagAnim*>> stack{{a, b}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (!x || !y) {
            if (x != y) return false;
            continue;
        }
        if (x->children.size() != y->children.size()) return false;
        for (size_t i = x->children.size(); i-- > 0;) stack.push_back({x->children[i], y->children[i]});
    }
    return true;
}

// What a splice hands its progress callback: the caller's callback, and what the blend reads,
// which that callback must leave in place. It may change the frames of the motions (the blend
// reads none it took away), but not replace or free the motions or the mapping, nor end the
// animations: the splice then stops with an error instead of reading freed memory.
struct BlendGuard {
    BagAnimMotionCallback callback;
    void* userData;
    const BagAnim* self;
    const BagAnim* source;
    const BaMotion* a;
    const BaMotion* b;
    const BaAnimMapping* mapping;
    const animwalk::LiveWatch* watches[3];  // self, source, target
};

bool GuardedBlendCallback(BagAnim* anim, BaMotion* out, void* data, int frame) {
    const auto* g = static_cast<const BlendGuard*>(data);
    if (!g->callback(anim, out, g->userData, frame)) return false;
    for (const animwalk::LiveWatch* w : g->watches) {
        if (!w->alive()) {
            BtError("An animation being spliced ended while it was spliced.");
            return false;
        }
    }
    // a null: the outgoing motion is one no animation plays, out of the callback's reach.
    if ((g->a && g->self->motion() != g->a) || g->source->motion() != g->b || g->self->mapping() != g->mapping) {
        BtError("The motion or mapping being spliced was replaced while it was spliced.");
        return false;
    }
    return true;
}

// The blended motions of an edit over a tree, held until every animation's blend is made, so
// that a callback that cancels part-way (or a blend that fails) leaves every motion as it was.
// The receivers are registered with the walks in progress: one that a callback ends is passed
// over. Declared before the edit's own walk registration, so that the two end in order.
class PendingResults {
public:
    PendingResults() : m_registration(m_receivers) {}
    PendingResults(const PendingResults&) = delete;
    PendingResults& operator=(const PendingResults&) = delete;

    // With now, the receiver takes the result at once and only its info waits: for a receiver
    // that plays a copy dropped when the edit fails, so that one blended motion at a time exists.
    void add(BagAnim* receiver, std::unique_ptr<BaMotion> result, const BagAnimSpliceInfo& info, bool now) {
        if (now) {
            if (BaMotion* own = receiver->motion()) ReplaceMotion(*own, *result);
            receiver->rebuildFrameIndex();
            result.reset();
        }
        m_receivers.push_back(receiver);
        m_results.push_back(std::move(result));
        m_infos.push_back(info);
    }

    // Each receiver still alive takes its result, in the order they were made, and rebuilds its
    // frame index; the infos are listed. A receiver without motion is given the result (with
    // `adopt`; setMotion never owns it: the caller does), else it is passed over.
    void commit(BtList<BagAnimSpliceInfo>* infos, bool adopt) {
        for (size_t k = 0; k < m_receivers.size(); ++k) {
            BagAnim* receiver = m_receivers[k];
            if (!receiver) continue;
            if (m_results[k]) {
                if (BaMotion* own = receiver->motion())
                    ReplaceMotion(*own, *m_results[k]);
                else if (adopt)
                    receiver->setMotion(m_results[k].release());
                else
                    continue;
                receiver->rebuildFrameIndex();
            }
            if (infos) infos->append(m_infos[k]);
        }
    }

private:
    std::vector<BagAnim*> m_receivers;
    animwalk::WalkRegistration<BagAnim> m_registration;
    std::vector<std::unique_ptr<BaMotion>> m_results;
    std::vector<BagAnimSpliceInfo> m_infos;
};

// One animation's part of a splice (the children are left to the caller); the result waits
// in pending.
bool SpliceOne(BagAnim* self, BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
               BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing, PendingResults& pending) {
    const BaMotion* a = self->motion();
    const BaMotion* b = source->motion();
    long long aTo = static_cast<long long>(aFrom) + length - 1;
    long long bTo = static_cast<long long>(bFrom) + length - 1;
    if (a && b && a->numFrames() >= self->firstFrameNumber && b->numFrames() >= self->firstFrameNumber &&
        a->numFrames() > 0 && b->numFrames() > 0 && LastFrameId(*a) >= aTo && LastFrameId(*b) >= bTo) {
        auto result = std::make_unique<BaMotion>();
        const animwalk::LiveWatch selfWatch(self), sourceWatch(source), targetWatch(target);
        BlendGuard guard{callback, userData, self, source, a, b, self->mapping(), {&selfWatch, &sourceWatch, &targetWatch}};
        if (!BagBlendMotions(*a, aFrom, static_cast<int>(aTo), *b, bFrom, self->mapping(), *result,
                             callback ? GuardedBlendCallback : nullptr, self, &guard, easing))
            return false;
        // Read before any target takes its result: the target may be this animation or the
        // source, whose motion a and b are.
        const bool aMaster = a->hasTimecodeStream(kMaster);
        const bool bMaster = b->hasTimecodeStream(kMaster);
        pending.add(
            target, std::move(result),
            {self, aFrom, static_cast<int>(aTo), aMaster, source, bFrom, static_cast<int>(bTo), bMaster, target},
            false);
    }
    return true;
}

// The splice over three trees of one shape, parents first and children in order; each child
// numbers aFrom and bFrom its own way.
bool SpliceTree(BagAnim* self, BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
                BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                BtList<BagAnimSpliceInfo>* infos) {
    // Three animations a job (this one, target, source), on a stack registered with the walks
    // in progress: a callback that ends an animation of a job still waiting leaves a null
    // entry there, and that job is passed over.
    PendingResults pending;
    std::vector<BagAnim*> anims{self, target, source};
    std::vector<std::pair<int, int>> frames{{aFrom, bFrom}};
    animwalk::WalkRegistration<BagAnim> registration(anims);
    while (!frames.empty()) {
        BagAnim* s = anims[anims.size() - 3];
        BagAnim* t = anims[anims.size() - 2];
        BagAnim* src = anims[anims.size() - 1];
        const auto [from, sourceFrom] = frames.back();
        anims.resize(anims.size() - 3);
        frames.pop_back();
        if (!s || !t || !src) continue;
        if (!SpliceOne(s, t, from, length, src, sourceFrom, callback, userData, easing, pending)) return false;
        // A callback may have changed the children lists: only the places all three have.
        const size_t n = std::min({s->children.size(), t->children.size(), src->children.size()});
        for (size_t i = n; i-- > 0;) {
            BagAnim* child = s->children[i];
            BagAnim* sourceChild = src->children[i];
            // An empty entry put in the list by hand (the trees have it in the same places).
            if (!child || !sourceChild || !t->children[i]) continue;
            anims.insert(anims.end(), {child, t->children[i], sourceChild});
            frames.push_back({Shifted(from, child->frameOffset), Shifted(sourceFrom, sourceChild->frameOffset)});
        }
    }
    pending.commit(infos, true);
    return true;
}

// One animation's part of copyMotionRange (the children are left to the caller): the fade
// from outgoing (the played motion when null) into the played motion, which takes the result.
bool CopyOwnMotionRange(BagAnim& anim, int aFrom, int aTo, int bFrom, const BaMotion* outgoing,
                        BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                        PendingResults& pending) {
    BaMotion* own = anim.motion();
    const BaMotion* a = outgoing ? outgoing : own;
    long long bTo = static_cast<long long>(aTo) + bFrom - aFrom;
    if (own && own->numFrames() > 0 && a->numFrames() > 0 && LastFrameId(*a) >= aTo && LastFrameId(*own) >= bTo) {
        auto result = std::make_unique<BaMotion>();
        const animwalk::LiveWatch watch(&anim);
        BlendGuard guard{
            callback, userData, &anim, &anim, outgoing ? nullptr : own, own, anim.mapping(), {&watch, &watch, &watch}};
        if (!BagBlendMotions(*a, aFrom, aTo, *own, bFrom, anim.mapping(), *result,
                             callback ? GuardedBlendCallback : nullptr, &anim, &guard, easing))
            return false;
        const bool master = a->hasTimecodeStream(kMaster);
        // From an outgoing motion of its own (a splice with a shift), the animation plays a copy
        // that the splice drops when it fails.
        pending.add(&anim, std::move(result),
                    {&anim, aFrom, aTo, master, &anim, bFrom, static_cast<int>(bTo), master, &anim},
                    outgoing != nullptr);
    }
    return true;
}

}  // namespace

namespace {

// b's pose at frame id j into f (keeping f's number of values): its frame j, or, between two
// of its frames, the interpolation of the two. False when b has no frame at or after j, or
// none before it.
bool PoseOfBAt(BaFrame& f, const BaMotion& b, long long j, const BaMapping& through) {
    if (j > LastFrameId(b) || j < b.frame(0)->frameId) return false;
    const int k = b.lowerBound(static_cast<int>(j));
    const BaFrame* at = b.frame(k);
    if (at->frameId == j) {
        const int n = f.numValues();
        f = *at;
        f.setNumValues(n);
        return true;
    }
    const BaFrame* before = b.frame(k - 1);
    const float t = static_cast<float>(static_cast<double>(j - before->frameId) /
                                       static_cast<double>(static_cast<long long>(at->frameId) - before->frameId));
    BaFrameInterpolate(t, f, *before, *at, through, false);
    return true;
}

}  // namespace

namespace {

bool BlendMotionsInto(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom,
                      const BaAnimMapping* mapping, BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation,
                      void* userData, const BtInterpCurve* easing);

}  // namespace

bool BagBlendMotions(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom, const BaAnimMapping* mapping,
                     BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation, void* userData,
                     const BtInterpCurve* easing) {
    if (&out == &a || &out == &b) {
        // Built aside and taken in only when it succeeds: a blend that fails or is cancelled
        // leaves its input as it was.
        BaMotion result;
        if (!BagBlendMotions(a, aFrom, aTo, b, bFrom, mapping, result, callback, animation, userData, easing))
            return false;
        ReplaceMotion(out, result);
        return true;
    }
    // Read before the blend: a callback may change b.
    const BaMotionProperties bProperties = b.properties;
    if (!BlendMotionsInto(a, aFrom, aTo, b, bFrom, mapping, out, callback, animation, userData, easing)) return false;
    // The spliced motion keeps a's properties; b's frames play at a's frame rate. What b says
    // otherwise is named, and what only b says goes with its frames.
    for (const auto& [key, value] : bProperties) {
        const auto there = out.properties.find(key);
        if (there == out.properties.end())
            out.properties[key] = value;
        else if (there->second != value)
            BtWarning("The spliced motion keeps the first take's %s \"%s\"; the second take's \"%s\" is left out.",
                      key.c_str(), there->second.c_str(), value.c_str());
    }
    return true;
}

namespace {

// The blend into an output that is neither input.
bool BlendMotionsInto(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom,
                      const BaAnimMapping* mapping, BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation,
                      void* userData, const BtInterpCurve* easing) {
    static const BaMapping noMapping;
    const BaMapping& through = mapping ? static_cast<const BaMapping&>(*mapping) : noMapping;
    const int n = std::max(a.numSysVars, b.numSysVars);
    out.clear();
    out.numSysVars = n;
    // The result continues take a: it keeps a's kind and properties (frame rate, ...).
    out.fileKind = a.fileKind;
    out.properties = a.properties;

    // b's frame bFrom + k plays at aFrom + k, in the fade and after it, so that b stays in step
    // with the fade also where a lacks frames (a gap, or an aFrom before a's first frame, as a
    // child's may be): only where a plays is b faded in, and b's frames go on from there at
    // their own places.
    const long long shift = static_cast<long long>(aFrom) - bFrom;
    int i = 0;
    for (; i < a.numFrames() && a.frame(i)->frameId <= aFrom; ++i)
        AppendRenumbered(out, *a.frame(i), a.frame(i)->frameId, n);
    if (b.numFrames() == 0 || LastFrameId(b) <= bFrom) return true;

    const float span = static_cast<float>(static_cast<long long>(aTo) - aFrom);
    long long written = aFrom;  // b goes on after the last frame the fade wrote
    BaFrame widened;            // a's frame at the output's width, where it is narrower
    for (int e = i < a.numFrames() ? a.frame(i)->frameId : aTo; e < aTo;) {
        if (callback && !callback(animation, &out, userData, e)) return false;
        // The callback may have changed a or b: what it took away is not read.
        if (b.numFrames() == 0 || LastFrameId(b) <= bFrom) return true;
        i = a.lowerBound(e);
        if (i >= a.numFrames()) break;
        if (a.frame(i)->frameId == e) {
            float w = static_cast<float>(static_cast<long long>(e) - aFrom) / span;
            if (easing) w = easing->evaluate(w);
            if (!std::isfinite(w)) {
                out.clear();
                BtError("The easing curve gives no weight for frame %d of the fade.", e);
                return false;
            }
            BaFrame incoming(e, n);
            if (!PoseOfBAt(incoming, b, static_cast<long long>(e) - shift, through)) {
                // b has no pose this early (bFrom before its first frame): a plays on; past
                // its end, b has nothing more to give.
                if (static_cast<long long>(e) - shift > LastFrameId(b)) return true;
                AppendRenumbered(out, *a.frame(i), e, n);
            } else {
                // A narrower a is padded with zeros to the output's width first, as its
                // copied frames are: the fade reaches every variable, not only those both
                // takes hold, and one that a lacks fades in from 0 instead of jumping.
                const BaFrame* outgoing = a.frame(i);
                if (outgoing->numValues() < n) {
                    widened = *outgoing;
                    widened.setNumValues(n);
                    outgoing = &widened;
                }
                BaFrame f(e, n);
                BaFrameInterpolate(w, f, *outgoing, incoming, through, false);
                // The blended frame belongs to neither take: no tags, no timecode.
                f.tags.reset();
                f.masterTimecode.setNull();
                out.appendFrame(f);
            }
            written = e;
        }
        // Frames sharing an id are stepped over as one.
        while (i < a.numFrames() && a.frame(i)->frameId <= e) ++i;
        if (i >= a.numFrames()) break;
        e = a.frame(i)->frameId;
    }
    // b's frames placed after the fade. Those placed below frame 1 fall before any motion's
    // frames and are left out; one placed beyond the largest id is refused.
    int gi = b.lowerBound(static_cast<int>(std::clamp<long long>(written - shift + 1, INT32_MIN, INT32_MAX)));
    if (gi < b.numFrames() && LastFrameId(b) + shift > BaMaxFrameCount) {
        out.clear();
        BtError("The spliced motion would number frames outside 1 to %d.", BaMaxFrameCount);
        return false;
    }
    // Of b's frames sharing an id only the first goes on, so that no id is written twice.
    for (long long previous = LLONG_MIN; gi < b.numFrames(); ++gi) {
        const int id = b.frame(gi)->frameId;
        if (id == previous || id + shift < 1) continue;
        AppendRenumbered(out, *b.frame(gi), static_cast<int>(id + shift), n);
        previous = id;
    }
    return true;
}

}  // namespace

int BagResampledFrameCount(int first, int last, float startStep, float endStep) {
    return BaResampledFrameCount(first, last, startStep, endStep);
}

bool BagAnimProgressCallback(BaAnimRecord*, BaMotion* out, void* progress, int frameId) {
    const auto* record = static_cast<const BagAnimProgressRecord*>(progress);
    if (!record || !record->function) return true;
    return record->function(record->anim, out, record->userData, frameId);
}

bool BagAnim::spliceMotion(BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
                           BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                           BtList<BagAnimSpliceInfo>* infos) {
    if (!target || !source || !SameShape(this, target) || !SameShape(this, source)) {
        BtError("The animation trees to splice do not have the same shape.");
        return false;
    }
    return SpliceTree(this, target, aFrom, length, source, bFrom, callback, userData, easing, infos);
}

bool BagAnim::copyMotionRange(int aFrom, int aTo, int bFrom, BagAnimMotionCallback callback, void* userData,
                              const BtInterpCurve* easing, BtList<BagAnimSpliceInfo>* infos) {
    return copyMotionRangeFrom(aFrom, aTo, bFrom, nullptr, callback, userData, easing, infos);
}

bool BagAnim::copyMotionRangeFrom(int aFrom, int aTo, int bFrom,
                                  const std::map<const BagAnim*, const BaMotion*>* outgoing,
                                  BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                                  BtList<BagAnimSpliceInfo>* infos) {
    PendingResults pending;
    // Parents first, children in order, each with the frames in its own numbering, with an
    // explicit stack: a deep tree of animations must not exhaust the call stack.
    // A callback that ends an animation still waiting leaves a null entry on the registered
    // stack, and that animation is passed over.
    struct Frames {
        int aFrom, aTo, bFrom;
    };
    std::vector<BagAnim*> anims{this};
    std::vector<Frames> frames{{aFrom, aTo, bFrom}};
    animwalk::WalkRegistration<BagAnim> registration(anims);
    while (!anims.empty()) {
        BagAnim* anim = anims.back();
        const Frames f = frames.back();
        anims.pop_back();
        frames.pop_back();
        if (!anim) continue;
        const BaMotion* a = nullptr;
        if (outgoing) {
            const auto found = outgoing->find(anim);
            a = found != outgoing->end() ? found->second : nullptr;
        }
        if ((!outgoing || a) &&
            !CopyOwnMotionRange(*anim, f.aFrom, f.aTo, f.bFrom, a, callback, userData, easing, pending))
            return false;
        for (auto it = anim->children.rbegin(); it != anim->children.rend(); ++it) {
            if (!*it) continue;  // an empty entry put in the list by hand
            const int offset = (*it)->frameOffset;
            anims.push_back(*it);
            frames.push_back({Shifted(f.aFrom, offset), Shifted(f.aTo, offset), Shifted(f.bFrom, offset)});
        }
    }
    pending.commit(infos, false);
    return true;
}

namespace {

// What the resampling of an animation hands its progress callback: the caller's callback,
// and what the resampler reads, which that callback must leave in place.
struct GuardedProgress {
    BagAnimProgressRecord progress;
    const BaMotion* motion;
    const BaAnimMapping* mapping;
    const animwalk::LiveWatch* watch;
};

// BagAnimProgressCallback, then a check that the animation still lives and plays the motion
// and mapping being read: a callback that replaced (and perhaps freed) them, or ended the
// animation, stops the resampling with an error, as the record's resampling does.
bool GuardedProgressCallback(BaAnimRecord* record, BaMotion* out, void* data, int frameId) {
    const auto* g = static_cast<const GuardedProgress*>(data);
    BagAnimProgressRecord progress = g->progress;
    if (!BagAnimProgressCallback(record, out, &progress, frameId)) return false;
    if (!g->watch->alive()) {
        BtError("The animation being resampled ended while it was resampled.");
        return false;
    }
    if (g->progress.anim->motion() != g->motion || g->progress.anim->mapping() != g->mapping) {
        BtError("The motion or mapping being resampled was replaced while it was resampled.");
        return false;
    }
    return true;
}

// Runs run(resampler, out). The resampler empties out before it reads the motion: given the
// animation's own motion as out, the result is built aside and taken in when it succeeds (the
// own motion stays as it was when it fails).
template <class Run>
bool ResampleOwn(BagAnim& anim, BaMotion& out, BagAnimMotionCallback callback, void* userData, Run run) {
    const animwalk::LiveWatch watch(&anim);
    GuardedProgress progress{{&anim, callback, userData}, anim.motion(), anim.mapping(), &watch};
    const BaRangeResampler resampler(anim.motion(), anim.mapping(), GuardedProgressCallback, &progress, nullptr);
    if (&out != anim.motion()) return run(resampler, out);
    BaMotion result;
    if (!run(resampler, result)) return false;
    // The motion stays the same take, re-timed: its kind and properties (frame rate, ...)
    // stay, as a resample of a record's own motion keeps them.
    const int kind = out.fileKind;
    const auto properties = out.properties;
    ReplaceMotion(out, result);
    out.fileKind = kind;
    out.properties = properties;
    anim.rebuildFrameIndex();
    return true;
}

}  // namespace

bool BagAnim::resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve,
                            BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.resampleRange(firstId, lastId, count, into, curve);
    });
}

bool BagAnim::resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, float startStep, float endStep,
                                 BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.resampleRangeEased(firstId, lastId, count, into, startStep, endStep);
    });
}

bool BagAnim::resampleRangeEased(int firstId, int lastId, BaMotion& out, float startStep, float endStep,
                                 BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.resampleRangeEased(firstId, lastId, into, startStep, endStep);
    });
}

bool BagAnim::stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve, float newLength,
                           BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.stretchRange(firstId, lastId, into, curve, newLength);
    });
}

void BagAnim::updateFrameRate() {
    const BaMotion* own = motion();
    if (!own) {
        frameRate = -1.0f;
        return;
    }
    float rate = 0.0f;
    if (own->getFrameRate(&rate)) frameRate = rate > 0.0f ? rate : -1.0f;
}

namespace {

// A walk over an animation tree beside a motion-group tree of the same shape (child group i
// belongs to child animation i), with the frame numbers of each animation, with an explicit
// stack: a deep tree of animations must not exhaust the call stack. visit(anim, group,
// groupFrame, frame) -> false ends the walk, which then returns false. childGroup(group, i)
// gives child animation i's group, or null to leave that child out.
template <class Anim, class Group, class ChildGroup, class Visit>
bool WalkWithGroups(Anim* root, Group* group, int groupFrame, int frame, ChildGroup childGroup, Visit visit) {
    struct Job {
        Anim* anim;
        Group* group;
        int groupFrame, frame;
    };
    std::vector<Job> stack{{root, group, groupFrame, frame}};
    while (!stack.empty()) {
        const Job job = stack.back();
        stack.pop_back();
        if (!visit(job.anim, *job.group, job.groupFrame, job.frame)) return false;
        for (size_t i = job.anim->children.size(); i-- > 0;) {
            Anim* child = job.anim->children[i];
            Group* g = childGroup(*job.group, i);
            if (!child || !g) continue;  // an empty entry put in the list by hand
            const int offset = child->frameOffset;
            stack.push_back({child, g, Shifted(job.groupFrame, offset), Shifted(job.frame, offset)});
        }
    }
    return true;
}

// Child group i of a group, or null when the group has none.
template <class Group>
Group* ChildGroupAt(Group& group, size_t i) {
    return static_cast<int>(i) < group.children.count ? group.children.data[i].group.get() : nullptr;
}

// The motions the animations of a tree play without owning them. A snapshot that replaces or
// frees a group motion one of them plays (the caller may have set a snapshot's motion to be
// played, at any node) first hands that motion over to the animation, so that it plays on
// what it played and the group frees nothing in use.
class PlayedMotions {
public:
    explicit PlayedMotions(const BagAnim* root) {
        std::vector<const BagAnim*> stack{root};
        while (!stack.empty()) {
            const BagAnim* a = stack.back();
            stack.pop_back();
            if (!a) continue;
            if (a->animMotion && !a->ownedMotion) m_players.emplace(a->animMotion, const_cast<BagAnim*>(a));
            for (const BagAnim* c : a->children) stack.push_back(c);
        }
    }

    // Before held is replaced or freed.
    void release(std::unique_ptr<BaMotion>& held) {
        if (!held) return;
        const auto it = m_players.find(held.get());
        if (it == m_players.end()) return;
        it->second->ownedMotion = std::move(held);
        m_players.erase(it);
    }

    // Before a whole group subtree is freed.
    void releaseTree(BaMotionGroup& group) {
        std::vector<BaMotionGroup*> stack{&group};
        while (!stack.empty()) {
            BaMotionGroup* g = stack.back();
            stack.pop_back();
            release(g->motion);
            for (int i = 0; i < g->children.count; ++i)
                if (BaMotionGroup* c = g->children.data[i].group.get()) stack.push_back(c);
        }
    }

private:
    std::unordered_map<const BaMotion*, BagAnim*> m_players;
};

// Sizes a group's child array to the animation's children (new entries are new empty groups).
void SizeChildGroups(BaMotionGroup& group, const BagAnim* anim, PlayedMotions& played) {
    const int n = static_cast<int>(anim->children.size());
    for (int i = n; i < group.children.count; ++i)
        if (BaMotionGroup* c = group.children.data[i].group.get()) played.releaseTree(*c);
    group.children.setCount(n);
}

}  // namespace

void BagAnim::saveMotions(BaMotionGroup& group) const {
    PlayedMotions played(this);
    // Child i is saved into child group i every time: a handle emptied by the caller gets a
    // new group (the sizing before has made every handle up to the child count).
    auto childGroup = [](BaMotionGroup& g, size_t i) -> BaMotionGroup* {
        if (static_cast<int>(i) >= g.children.count) return nullptr;
        std::unique_ptr<BaMotionGroup>& handle = g.children.data[i].group;
        if (!handle) handle = std::make_unique<BaMotionGroup>();
        return handle.get();
    };
    WalkWithGroups(this, &group, 0, 0, childGroup, [&](const BagAnim* a, BaMotionGroup& g, int, int) {
        SizeChildGroups(g, a, played);
        if (const BaMotion* own = a->motion()) {
            // A group motion the animation plays already is what a copy would be: replacing
            // it would free the motion under the animation.
            if (g.motion.get() != own) {
                played.release(g.motion);
                g.setMotion(*own);
            }
        } else {
            played.release(g.motion);
            g.clearMotion();
        }
        return true;
    });
}

void BagAnim::restoreMotions(const BaMotionGroup& group) {
    WalkWithGroups(this, &group, 0, 0, ChildGroupAt<const BaMotionGroup>,
                   [](BagAnim* a, const BaMotionGroup& g, int, int) {
                       BaMotion* own = a->motion();
                       if (own && g.motion) {
                           // Copied: the group keeps its motion. The assignment keeps the
                           // frames whose ids stay, which a caller may hold.
                           *own = *g.motion;
                           a->rebuildFrameIndex();
                       }
                       return true;
                   });
}

void BagAnim::saveFrame(BaMotionGroup& group, int frame) const {
    PlayedMotions played(this);
    // As saveMotions: an emptied handle gets a new group, so child i lands in child group i.
    auto childGroup = [](BaMotionGroup& g, size_t i) -> BaMotionGroup* {
        if (static_cast<int>(i) >= g.children.count) return nullptr;
        std::unique_ptr<BaMotionGroup>& handle = g.children.data[i].group;
        if (!handle) handle = std::make_unique<BaMotionGroup>();
        return handle.get();
    };
    WalkWithGroups(this, &group, frame, frame, childGroup,
                   [&](const BagAnim* a, BaMotionGroup& g, int, int f) {
                       SizeChildGroups(g, a, played);
                       const BaMotion* own = a->motion();
                       if (!own) {
                           played.release(g.motion);
                           g.clearMotion();
                           return true;
                       }
                       auto snapshot = std::make_unique<BaMotion>();
                       snapshot->numSysVars = own->numSysVars;
                       if (const BaFrame* saved = own->findFrame(f)) snapshot->appendFrame(*saved);
                       // An animation of the tree that plays the group's motion takes it over, so
                       // that the snapshot replacing it in the group frees nothing it plays.
                       // (Only ownership moves; the animation plays what it played.)
                       played.release(g.motion);
                       g.motion = std::move(snapshot);
                       return true;
                   });
}

void BagAnim::restoreFrame(const BaMotionGroup& group, int groupFrame, int frame) {
    WalkWithGroups(this, &group, groupFrame, frame, ChildGroupAt<const BaMotionGroup>,
                   [](BagAnim* a, const BaMotionGroup& g, int gf, int f) {
                       BaMotion* own = a->motion();
                       if (!own || !g.motion || !own->findFrame(f)) return true;
                       const BaFrame* saved = g.motion->findFrame(gf);
                       if (!saved) return true;
                       BaFrame copy(*saved);
                       copy.frameId = f;
                       own->setFrame(copy);
                       return true;
                   });
}

bool BagAnim::matchesFrame(const BaMotionGroup& group, int groupFrame, int frame) const {
    // A child without a group of its own is compared with an empty one. Each child's group
    // frame is shifted by its offset as its frame is: saveFrame numbers a child's snapshot
    // in the child's own frames, so an unshifted group frame would find nothing there and
    // an unchanged tree with offset children would not match its own snapshot.
    static const BaMotionGroup noGroup;
    auto childGroup = [](const BaMotionGroup& g, size_t i) -> const BaMotionGroup* {
        const BaMotionGroup* c = ChildGroupAt(g, i);
        return c ? c : &noGroup;
    };
    return WalkWithGroups(this, &group, groupFrame, frame, childGroup,
                          [](const BagAnim* a, const BaMotionGroup& g, int gf, int f) {
                              const BaMotion* own = a->motion();
                              if (!own) return true;
                              const BaFrame* saved = g.motion ? g.motion->findFrame(gf) : nullptr;
                              const BaFrame* current = own->findFrame(f);
                              if (!saved) return current == nullptr;
                              if (!current) return false;
                              if (gf == f) return *current == *saved;
                              BaFrame renumbered(*saved);
                              renumbered.frameId = f;
                              return *current == renumbered;
                          });
}

