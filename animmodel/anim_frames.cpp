// The frame index of an animated model and its frame numbers: which motion frame a frame
// number names, the current frame exactly or held, the frames with data before and after a
// number, and frame numbers between parent and child animations.
#include <algorithm>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_tree_walk.h"
#include "mapping/motion.h"
#include "mapping/sys_var_limits.h"

namespace {

// A table costs one int per frame number up to the last frame; beyond this many numbers per
// frame (plus a small allowance) the motion is searched instead, so that frames 1 and
// 10 000 000 do not cost 40 MB.
constexpr long long kDenseNumbersPerFrame = 8;
constexpr long long kDenseAllowance = 4096;

int upperBoundId(const BaMotion& motion, int lo, int hi, int frameId) {
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (motion.frames.data[mid]->frameId <= frameId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

void BagAnim::setMotion(BaMotion* motion) {
    animMotion = motion;
    if (ownedMotion && ownedMotion.get() != motion) ownedMotion.reset();
    rebuildFrameIndex();
    // An override may fill the index without the base: what it left is for this motion.
    m_indexedFrameCount = motion ? motion->frames.count : 0;
}

void BagAnim::setOwnedMotion(std::unique_ptr<BaMotion> motion) {
    BaMotion* raw = motion.get();
    ownedMotion = std::move(motion);
    setMotion(raw);
}

void BagAnim::rebuildFrameIndex() {
    frameIndex.setCount(0);
    m_searchedMotion = nullptr;
    m_searchedSize = 0;
    m_indexedFrameCount = animMotion ? animMotion->frames.count : 0;
    if (!animMotion || animMotion->frames.count == 0) return;
    const BaMotion& m = *animMotion;
    // Only frames numbered 1 to the largest frame number are indexed.
    const int lo = m.lowerBound(1);
    const int hi = upperBoundId(m, lo, m.frames.count, BaMaxFrameCount);
    if (lo >= hi) return;
    const int last = m.frames.data[hi - 1]->frameId;
    if (last > kDenseNumbersPerFrame * (hi - lo) + kDenseAllowance) {
        m_searchedMotion = animMotion;
        m_searchedSize = last;
        m_searchedFirst = lo;
        m_searchedEnd = hi;
        return;
    }
    frameIndex.setCount(last, -1);
    int* entry = frameIndex.data;
    for (int i = lo; i < hi; ++i) entry[m.frames.data[i]->frameId - 1] = i;
    for (int f = 1; f < last; ++f)
        if (entry[f] < 0) entry[f] = entry[f - 1];
}

bool BagAnim::frameIndexStale() const {
    return animMotion && m_indexedFrameCount != kNotIndexedYet && animMotion->frames.count != m_indexedFrameCount;
}

void BagAnim::liveIndexedRange(int& first, int& end) const {
    first = animMotion->lowerBound(1);
    end = upperBoundId(*animMotion, first, animMotion->frames.count, BaMaxFrameCount);
}

int BagAnim::frameIndexSize() const {
    if (frameIndexStale()) {
        int first, end;
        liveIndexedRange(first, end);
        return first < end ? animMotion->frames.data[end - 1]->frameId : 0;
    }
    if (frameIndex.count > 0) return frameIndex.count;
    return searchIndexInForce() ? m_searchedSize : 0;
}

int BagAnim::firstIndexedPosition() const {
    if (frameIndexStale()) return animMotion->lowerBound(1);
    if (frameIndex.count == 0 && searchIndexInForce()) return m_searchedFirst;
    return animMotion ? animMotion->lowerBound(1) : 0;
}

int BagAnim::positionAtOrBefore(int f) const {
    if (f < 1 || !animMotion) return -1;
    if (frameIndexStale()) {
        int first, end;
        liveIndexedRange(first, end);
        const int p = upperBoundId(*animMotion, first, end, f) - 1;
        return p < first ? -1 : p;
    }
    if (frameIndex.count > 0) {
        const int p = frameIndex.data[std::min(f, frameIndex.count) - 1];
        return p < 0 ? -1 : p;
    }
    if (!searchIndexInForce()) return -1;
    const int hi = std::min(m_searchedEnd, animMotion->frames.count);
    const int lo = std::min(m_searchedFirst, hi);
    const int p = upperBoundId(*animMotion, lo, hi, std::min(f, m_searchedSize)) - 1;
    return p < lo ? -1 : p;
}

bool BagAnim::hasFrameData() const {
    return animMotion && animMotion->frames.count >= firstFrameNumber;
}

const BaFrame* BagAnim::motionFrame(int frameNumber) const {
    if (!animMotion || frameNumber < 1 || frameNumber > frameIndexSize()) return nullptr;
    const int p = positionAtOrBefore(frameNumber);
    // The position is checked against the motion as it is now, so that an index left stale by
    // a changed motion (or filled by a caller) never reads past its frame table.
    if (p < 0 || p >= animMotion->frames.count) return nullptr;
    const BaFrame* frame = animMotion->frames.data[p];
    return frame->frameId == frameNumber ? frame : nullptr;
}

const BaFrame* BagAnim::currentMotionFrame(bool exactOnly) const {
    const int f = *currentFrame;
    if (const BaFrame* r = motionFrame(f)) return r;
    if (exactOnly || holdMode != 1 || !animMotion) return nullptr;
    if (firstFrame() > f) return nullptr;
    return motionFrame(previousFrameWithData(f));
}

int BagAnim::firstFrame() const {
    return nextFrameWithData(firstFrameNumber - 1);
}

int BagAnim::lastFrame() const {
    const int n = frameIndexSize();
    return n < firstFrameNumber ? -1 : n;
}

int BagAnim::nextFrameWithData(int f) const {
    if (!animMotion || animMotion->frames.count < firstFrameNumber) return -1;
    if (f < firstFrameNumber) f = firstFrameNumber - 1;
    if (f >= frameIndexSize()) return -1;
    const int before = f <= 0 ? -1 : positionAtOrBefore(f);
    const int p = before < 0 ? firstIndexedPosition() : before + 1;
    if (p < 0 || p >= animMotion->frames.count) return -1;
    const int next = animMotion->frames.data[p]->frameId;
    // An index out of step with frames renumbered or replaced in place (or one a caller
    // filled) may point at a frame that is not after f; every walk steps with this answer,
    // so it moves forward or ends.
    return next > f ? next : -1;
}

int BagAnim::previousFrameWithData(int f) const {
    if (!animMotion || animMotion->frames.count < firstFrameNumber || firstFrame() >= f) return -1;
    const int n = frameIndexSize();
    int result = -1;
    if (n >= firstFrameNumber && f <= n) {
        const int p = positionAtOrBefore(f - 1);
        if (p >= 0 && p < animMotion->frames.count) result = animMotion->frames.data[p]->frameId;
    } else if (f > n) {
        result = n >= firstFrameNumber ? n : -1;
    }
    // As in nextFrameWithData: a walk backwards always moves back or ends.
    return result >= firstFrameNumber && result < f ? result : -1;
}

namespace {

// A child's frame number from its parent's: -1 when either is below 1. In 64 bits, so that a
// far negative offset does not wrap the frame round to a small one.
int FrameFromParent(const BagAnim& child) {
    long long f = *child.parent->currentFrame;
    if (f < 1) return -1;
    f -= child.frameOffset;
    if (f < 1) return -1;
    return static_cast<int>(std::min<long long>(f, INT32_MAX));
}

}  // namespace

namespace {

// Tag of the setFrame walk (animwalk::descendants).
struct SetFrameWalk {};

}  // namespace

void BagAnim::setFrame(int frame) {
    *currentFrame = frame;
    // Called by the walk below: the walk itself goes on to this animation's children.
    if (animwalk::calledByWalk<SetFrameWalk>(this)) return;
    // Every descendant follows its parent through its own (virtual) setFrame, parents first
    // and children in order, without recursing and each once; an override that does not hand
    // on to this one leaves its children as they are.
    animwalk::descendants<SetFrameWalk>(this, [](BagAnim* c) {
        if (c->parent) c->setFrame(FrameFromParent(*c));
        return false;
    });
}

void BagAnim::syncFrameToParent() {
    if (!parent) return;
    setFrame(FrameFromParent(*this));
}

void BagAnim::setFrameOffset(int offset) {
    frameOffset = offset;
    if (parent) syncFrameToParent();
}

bool BagAnim::hasAncestor(const BagAnim* ancestor) const {
    for (const BagAnim* p = parent; p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

namespace {

// The sum of frame offsets from anim up to, not including, the ancestor; the walk ends at a
// root when the ancestor is not met.
long long offsetsUpTo(const BagAnim* ancestor, const BagAnim* anim) {
    long long sum = 0;
    for (const BagAnim* a = anim; a && a != ancestor; a = a->parent) sum += a->frameOffset;
    return sum;
}

int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int BagAnim::frameInAncestor(const BagAnim* ancestor, const BagAnim* anim, int frame) {
    return clampToInt(frame + offsetsUpTo(ancestor, anim));
}

int BagAnim::frameInDescendant(const BagAnim* ancestor, const BagAnim* anim, int frame) {
    return clampToInt(frame - offsetsUpTo(ancestor, anim));
}

int BagAnim::convertFrame(const BagAnim* common, const BagAnim* from, int frame, const BagAnim* to) {
    return clampToInt(frame + offsetsUpTo(common, from) - offsetsUpTo(common, to));
}

// The fractional forms: a sum of int offsets is exact in a double.
float BagAnim::frameInAncestor(const BagAnim* ancestor, const BagAnim* anim, float frame) {
    return static_cast<float>(frame + static_cast<double>(offsetsUpTo(ancestor, anim)));
}

float BagAnim::frameInDescendant(const BagAnim* ancestor, const BagAnim* anim, float frame) {
    return static_cast<float>(frame - static_cast<double>(offsetsUpTo(ancestor, anim)));
}

float BagAnim::convertFrame(const BagAnim* common, const BagAnim* from, float frame, const BagAnim* to) {
    return static_cast<float>(frame + static_cast<double>(offsetsUpTo(common, from)) -
                              static_cast<double>(offsetsUpTo(common, to)));
}
