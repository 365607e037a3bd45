// Splicing, resampling and motion snapshots over a tree of animated models.
#include "animmodel/anim_splice.h"

#include <algorithm>
#include <memory>

#include "animation/record_resample.h"
#include "mapping/anim_mapping.h"
#include "mapping/frame_interpolate.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/sys_var_limits.h"
#include "toolkit/message_list.h"

namespace {

const BtStr kMaster(BaMasterTimecodeName);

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

// dst becomes what src is (frames, values count, kind, properties) without copying a
// frame; src is left with dst's old content. Whole takes are too large to copy twice.
void TakeMotion(BaMotion& dst, BaMotion& src) {
    std::swap(dst.frames.data, src.frames.data);
    std::swap(dst.frames.count, src.frames.count);
    std::swap(dst.frames.capacity, src.frames.capacity);
    std::swap(dst.numSysVars, src.numSysVars);
    std::swap(dst.fileKind, src.fileKind);
    std::swap(dst.properties, src.properties);
}

// dst = src, reusing dst's frames where it has as many: restoring a snapshot then costs no
// allocation per frame.
void AssignMotion(BaMotion& dst, const BaMotion& src) {
    if (&dst == &src) return;
    if (dst.numFrames() != src.numFrames()) {
        dst = src;
        return;
    }
    for (int i = 0; i < src.numFrames(); ++i) *dst.frames.data[i] = *src.frames.data[i];
    dst.numSysVars = src.numSysVars;
    dst.fileKind = src.fileKind;
    dst.properties = src.properties;
    dst.duplicateIndex.reset();
}

// Trees of one shape: the same number of children at every node.
bool SameShape(const BagAnim* a, const BagAnim* b) {
    if (a->children.size() != b->children.size()) return false;
    for (size_t i = 0; i < a->children.size(); ++i)
        if (!SameShape(a->children[i], b->children[i])) return false;
    return true;
}

bool SpliceTree(BagAnim* self, BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
                BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                BtList<BagAnimSpliceInfo>* infos) {
    const BaMotion* a = self->motion();
    const BaMotion* b = source->motion();
    long long aTo = static_cast<long long>(aFrom) + length - 1;
    long long bTo = static_cast<long long>(bFrom) + length - 1;
    if (a && b && a->numFrames() >= self->firstFrameNumber && b->numFrames() >= self->firstFrameNumber &&
        a->numFrames() > 0 && b->numFrames() > 0 && LastFrameId(*a) >= aTo && LastFrameId(*b) >= bTo) {
        auto result = std::make_unique<BaMotion>();
        if (!BagBlendMotions(*a, aFrom, static_cast<int>(aTo), *b, bFrom, self->mapping(), *result, callback, self,
                             userData, easing))
            return false;
        if (BaMotion* own = target->motion())
            TakeMotion(*own, *result);
        else
            target->setOwnedMotion(std::move(result));
        if (infos) {
            infos->append({self, aFrom, static_cast<int>(aTo), a->hasTimecodeStream(kMaster), source, bFrom,
                           static_cast<int>(bTo), b->hasTimecodeStream(kMaster), target});
        }
        target->rebuildFrameIndex();
    }
    for (size_t i = 0; i < self->children.size(); ++i) {
        BagAnim* child = self->children[i];
        BagAnim* sourceChild = source->children[i];
        if (!SpliceTree(child, target->children[i], aFrom - child->frameOffset, length, sourceChild,
                        bFrom - sourceChild->frameOffset, callback, userData, easing, infos))
            return false;
    }
    return true;
}

}  // namespace

bool BagBlendMotions(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom, const BaAnimMapping* mapping,
                     BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation, void* userData,
                     const BtInterpCurve* easing) {
    if (&out == &a || &out == &b) {
        BaMotion result;
        bool ok = BagBlendMotions(a, aFrom, aTo, b, bFrom, mapping, result, callback, animation, userData, easing);
        TakeMotion(out, result);
        return ok;
    }
    static const BaMapping noMapping;
    const BaMapping& through = mapping ? static_cast<const BaMapping&>(*mapping) : noMapping;
    const int n = std::max(a.numSysVars, b.numSysVars);
    out.clear();
    out.numSysVars = n;
    // The result continues take a: it keeps a's kind and properties (frame rate, ...).
    out.fileKind = a.fileKind;
    out.properties = a.properties;

    int i = 0;
    for (; i < a.numFrames() && a.frame(i)->frameId <= aFrom; ++i)
        AppendRenumbered(out, *a.frame(i), a.frame(i)->frameId, n);
    int gi = b.lowerBound(bFrom);
    if (gi < b.numFrames() && b.frame(gi)->frameId == bFrom) {
        while (gi < b.numFrames() && b.frame(gi)->frameId == bFrom) ++gi;
    }
    if (gi >= b.numFrames()) return true;

    // e: the id the rest of b starts from; -1 when a has no frame to give it.
    int e = i < a.numFrames() ? a.frame(i)->frameId : -1;
    const float span = static_cast<float>(static_cast<long long>(aTo) - aFrom);
    while (e != -1 && e < aTo) {
        if (callback && !callback(animation, &out, userData, e)) return false;
        BaFrame f(e, n);
        float w = static_cast<float>(static_cast<long long>(e) - aFrom) / span;
        if (easing) w = easing->evaluate(w);
        BaFrameInterpolate(w, f, *a.frame(i), *b.frame(gi), through, false);
        // The blended frame belongs to neither take: no tags, no timecode.
        f.tags.reset();
        f.masterTimecode.setNull();
        out.appendFrame(f);
        // Frames sharing an id are stepped over as one.
        for (int id = a.frame(i)->frameId; i < a.numFrames() && a.frame(i)->frameId == id;) ++i;
        for (int id = b.frame(gi)->frameId; gi < b.numFrames() && b.frame(gi)->frameId == id;) ++gi;
        if (gi >= b.numFrames()) return true;
        e = i < a.numFrames() ? a.frame(i)->frameId : -1;
    }
    if (e == -1) {
        // Nothing of a to continue from: b goes on right after the last frame written.
        e = out.numFrames() > 0 ? LastFrameId(out) + 1 : aFrom + 1;
    }
    const int g = b.frame(gi)->frameId;
    if (e < 1 || static_cast<long long>(e) + (static_cast<long long>(LastFrameId(b)) - g) > BaMaxFrameCount) {
        out.clear();
        BtError("The spliced motion would number frames outside 1 to %d.", BaMaxFrameCount);
        return false;
    }
    // Of b's frames sharing an id only the first goes on, so that no id is written twice.
    for (int previous = -1; gi < b.numFrames(); ++gi) {
        int id = b.frame(gi)->frameId;
        if (id == previous) continue;
        AppendRenumbered(out, *b.frame(gi), e + (id - g), n);
        previous = id;
    }
    return true;
}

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
    BaMotion* own = motion();
    long long bTo = static_cast<long long>(aTo) + bFrom - aFrom;
    if (own && own->numFrames() > 0 && LastFrameId(*own) >= aTo && LastFrameId(*own) >= bTo) {
        BaMotion result;
        if (!BagBlendMotions(*own, aFrom, aTo, *own, bFrom, mapping(), result, callback, this, userData, easing))
            return false;
        if (infos) {
            bool master = own->hasTimecodeStream(kMaster);
            infos->append({this, aFrom, aTo, master, this, bFrom, static_cast<int>(bTo), master, this});
        }
        TakeMotion(*own, result);
        rebuildFrameIndex();
    }
    for (BagAnim* child : children) {
        int offset = child->frameOffset;
        if (!child->copyMotionRange(aFrom - offset, aTo - offset, bFrom - offset, callback, userData, easing, infos))
            return false;
    }
    return true;
}

bool BagAnim::resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve,
                            BagAnimMotionCallback callback, void* userData) {
    BagAnimProgressRecord progress{this, callback, userData};
    return BaRangeResampler(motion(), mapping(), BagAnimProgressCallback, &progress, nullptr)
        .resampleRange(firstId, lastId, count, out, curve);
}

bool BagAnim::resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, float startStep, float endStep,
                                 BagAnimMotionCallback callback, void* userData) {
    BagAnimProgressRecord progress{this, callback, userData};
    return BaRangeResampler(motion(), mapping(), BagAnimProgressCallback, &progress, nullptr)
        .resampleRangeEased(firstId, lastId, count, out, startStep, endStep);
}

bool BagAnim::resampleRangeEased(int firstId, int lastId, BaMotion& out, float startStep, float endStep,
                                 BagAnimMotionCallback callback, void* userData) {
    BagAnimProgressRecord progress{this, callback, userData};
    return BaRangeResampler(motion(), mapping(), BagAnimProgressCallback, &progress, nullptr)
        .resampleRangeEased(firstId, lastId, out, startStep, endStep);
}

bool BagAnim::stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve, float newLength,
                           BagAnimMotionCallback callback, void* userData) {
    BagAnimProgressRecord progress{this, callback, userData};
    return BaRangeResampler(motion(), mapping(), BagAnimProgressCallback, &progress, nullptr)
        .stretchRange(firstId, lastId, out, curve, newLength);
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

// Child group i belongs to child animation i; the group's array first grows in steps of
// ten, then takes exactly the number of children.
void BagAnim::saveMotions(BaMotionGroup& group) const {
    for (size_t i = 0; i < children.size(); ++i) {
        if (group.children.count <= static_cast<int>(i)) group.children.setCount(group.children.count + 10);
        children[i]->saveMotions(*group.children.data[i].group);
    }
    group.children.setCount(static_cast<int>(children.size()));
    if (const BaMotion* own = motion())
        group.setMotion(*own);
    else
        group.clearMotion();
}

void BagAnim::restoreMotions(const BaMotionGroup& group) {
    for (size_t i = 0; i < children.size() && static_cast<int>(i) < group.children.count; ++i)
        children[i]->restoreMotions(*group.children.data[i].group);
    BaMotion* own = motion();
    if (own && group.motion) {
        AssignMotion(*own, *group.motion);
        rebuildFrameIndex();
    }
}

void BagAnim::saveFrame(BaMotionGroup& group, int frame) const {
    for (size_t i = 0; i < children.size(); ++i) {
        if (group.children.count <= static_cast<int>(i)) group.children.setCount(group.children.count + 10);
        children[i]->saveFrame(*group.children.data[i].group, frame - children[i]->frameOffset);
    }
    group.children.setCount(static_cast<int>(children.size()));
    const BaMotion* own = motion();
    if (!own) {
        group.clearMotion();
        return;
    }
    auto snapshot = std::make_unique<BaMotion>();
    snapshot->numSysVars = own->numSysVars;
    if (const BaFrame* f = own->findFrame(frame)) snapshot->appendFrame(*f);
    group.motion = std::move(snapshot);
}

void BagAnim::restoreFrame(const BaMotionGroup& group, int groupFrame, int frame) {
    for (size_t i = 0; i < children.size() && static_cast<int>(i) < group.children.count; ++i) {
        int offset = children[i]->frameOffset;
        children[i]->restoreFrame(*group.children.data[i].group, groupFrame - offset, frame - offset);
    }
    BaMotion* own = motion();
    if (!own || !group.motion || !own->findFrame(frame)) return;
    const BaFrame* saved = group.motion->findFrame(groupFrame);
    if (!saved) return;
    BaFrame copy(*saved);
    copy.frameId = frame;
    own->setFrame(copy);
}

bool BagAnim::matchesFrame(const BaMotionGroup& group, int groupFrame, int frame) const {
    static const BaMotionGroup noGroup;
    for (size_t i = 0; i < children.size(); ++i) {
        const BaMotionGroup& childGroup =
            static_cast<int>(i) < group.children.count ? *group.children.data[i].group : noGroup;
        int offset = children[i]->frameOffset;
        if (!children[i]->matchesFrame(childGroup, groupFrame - offset, frame - offset)) return false;
    }
    const BaMotion* own = motion();
    if (!own) return true;
    const BaFrame* saved = group.motion ? group.motion->findFrame(groupFrame) : nullptr;
    const BaFrame* current = own->findFrame(frame);
    if (!saved) return current == nullptr;
    if (!current) return false;
    if (groupFrame == frame) return *current == *saved;
    BaFrame renumbered(*saved);
    renumbered.frameId = frame;
    return *current == renumbered;
}

int BagAnim::treeLowestFrame() {
    int lowest = 1;
    for (BagAnim* child : children) {
        if (child->treeHasFrames()) lowest = std::min(lowest, child->treeLowestFrame() + child->frameOffset);
    }
    return std::max(lowest, firstFrameNumber);
}
