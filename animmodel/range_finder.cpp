// Frame range finders: the searches over one animation and over a tree of animations, written
// against the four operations that say which frames hold data.
#include "animmodel/range_finder.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "animmodel/anim.h"

int BagRangeFinder::firstFrame(BagAnim* anim) {
    return nextFrame(anim, anim->firstFrameNumber - 1);
}

int BagRangeFinder::lastFrame(BagAnim* anim) {
    return findLastFrame(anim);
}

bool BagRangeFinder::hasFrame(BagAnim* anim, int frame) {
    return nextFrame(anim, frame - 1) == frame;
}

namespace {

// count steps of next from frame. Stepping from -1 restarts at the first frame, so once -1 is
// reached the walk is a cycle: the remaining steps are taken modulo its length, so that a huge
// count costs at most a few passes over the frames.
template <class Next>
int stepWith(Next next, int frame, int count) {
    int f = frame;
    while (count > 0 && f != -1) {
        f = next(f);
        --count;
    }
    if (count <= 0) return f;
    int cycle = 0;
    int g = -1;
    do {
        g = next(g);
        ++cycle;
    } while (g != -1 && cycle <= count);
    if (g == -1) count %= cycle;
    while (count-- > 0) f = next(f);
    return f;
}

}  // namespace

int BagRangeFinder::stepFrames(BagAnim* anim, int frame, int count) {
    if (frame == -1 || count == 0) return frame;
    return stepWith([&](int f) { return nextFrame(anim, f); }, frame, count);
}

namespace {

// The nearer of the previous and the next frame; on a tie direction 1 takes the earlier one
// and every other direction the later one.
int nearer(int frame, int previous, int next, int direction) {
    if (next == -1) return previous;
    if (previous == -1) return next;
    const long long before = static_cast<long long>(frame) - previous;
    const long long after = static_cast<long long>(next) - frame;
    if (before < after) return previous;
    if (before > after) return next;
    return direction == 1 ? previous : next;
}

}  // namespace

int BagRangeFinder::nearestFrame(BagAnim* anim, int frame, int direction) {
    if (hasFrame(anim, frame)) return frame;
    return nearer(frame, previousFrame(anim, frame), nextFrame(anim, frame), direction);
}

int BagRangeFinder::nearestFrameInTree(BagAnim* anim, int frame, int direction) {
    if (hasFrameInTree(anim, frame)) return frame;
    return nearer(frame, previousFrameInTree(anim, frame), nextFrameInTree(anim, frame), direction);
}

int BagRangeFinder::previousFrameInTree(BagAnim* anim, int frame) {
    int result = previousFrame(anim, frame);
    for (BagAnim* c : anim->children) {
        int b = previousFrameInTree(c, frame - c->frameOffset);
        if (b == -1) continue;
        b += c->frameOffset;
        if (b >= anim->firstFrameNumber && (result == -1 || b > result)) result = b;
    }
    return result;
}

int BagRangeFinder::nextFrameInTree(BagAnim* anim, int frame) {
    const int g = std::max(frame, anim->firstFrameNumber - 1);
    int result = nextFrame(anim, g);
    for (BagAnim* c : anim->children) {
        const int d = nextFrameInTree(c, g - c->frameOffset);
        if (d == -1) continue;
        const int e = d + c->frameOffset;
        if (e >= anim->firstFrameNumber && (result == -1 || e < result)) result = e;
    }
    return result;
}

bool BagRangeFinder::hasFrameInTree(BagAnim* anim, int frame) {
    return nextFrameInTree(anim, frame - 1) == frame;
}

int BagRangeFinder::stepFramesInTree(BagAnim* anim, int frame, int count) {
    if (frame == -1) return -1;
    if (count != 0) {
        const int f = stepWith([&](int g) { return nextFrameInTree(anim, g); }, frame, count);
        if (f != frame) return f;
    }
    return hasFrame(anim, frame) ? frame : -1;
}

int BagRangeFinder::firstFrameInTree(BagAnim* anim) {
    return nextFrameInTree(anim, anim->firstFrameNumber - 1);
}

int BagRangeFinder::lastFrameInTree(BagAnim* anim) {
    // One post-order walk with an explicit stack, so that a deep tree neither takes time
    // growing with depth times size nor overflows the stack. A subtree has a frame with data
    // after g (nextFrameInTree is not -1) exactly when g is below its reach: the latest
    // frame, in its own numbering, of the animation itself (its last frame when it has any
    // after firstFrameNumber - 1) and of every child subtree that has frames, shifted by
    // the child's offset. So firstFrameInTree of each animation is known from the reaches
    // of its children without searching its subtree again.
    constexpr long long kNone = std::numeric_limits<long long>::min();
    struct Visit {
        BagAnim* anim;
        std::size_t next;  // next child to visit
        long long reach;
        int last;          // lastFrameInTree when the subtree has frames
    };
    std::vector<Visit> stack;
    auto open = [&](BagAnim* a) {
        const bool own = nextFrame(a, a->firstFrameNumber - 1) != -1;
        stack.push_back(Visit{a, 0, own ? findLastFrame(a) : kNone, hasFrames(a) ? findLastFrame(a) : 0});
    };
    open(anim);
    for (;;) {
        Visit& top = stack.back();
        if (top.next < top.anim->children.size()) {
            BagAnim* child = top.anim->children[top.next++];
            open(child);
            continue;
        }
        const Visit done = top;
        stack.pop_back();
        const bool reached = done.reach != kNone && done.reach >= done.anim->firstFrameNumber;
        if (stack.empty()) return reached ? done.last : -1;
        if (!reached) continue;
        Visit& parent = stack.back();
        const int offset = done.anim->frameOffset;
        parent.reach = std::max(parent.reach, done.reach + offset);
        parent.last = std::max(parent.last, done.last + offset);
    }
}

int BagRangeFinder::countFramesInTree(BagAnim* anim, int from, int to) {
    if (to == -1 || from == -1 || firstFrameInTree(anim) == -1) return 0;
    int d = std::max(from, anim->firstFrameNumber) - 1;
    if (d >= to) return 0;
    int count = 0;
    while (d < to) {
        d = nextFrameInTree(anim, d);
        if (d == -1 || d > to) break;
        ++count;
    }
    return count;
}

void BagRangeFinder::frameRangesInTree(std::map<BagAnim*, std::pair<int, int>>& ranges, BagAnim* anim) {
    int a = nextFrame(anim, anim->firstFrameNumber - 1);
    int b = findLastFrame(anim);
    for (BagAnim* c : anim->children) {
        frameRangesInTree(ranges, c);
        const std::pair<int, int> r = ranges[c];
        if (r.first == -1) continue;
        const int o = c->frameOffset;
        if (!(a != -1 && r.second + o < b)) b = r.second + o;
        if (a == -1 || r.first + o < a) a = r.first + o;
    }
    ranges.emplace(anim, std::make_pair(a, b));
}

bool BagDefaultRangeFinder::hasFrames(BagAnim* anim) {
    return anim->hasMotion();
}

int BagDefaultRangeFinder::previousFrame(BagAnim* anim, int frame) {
    return anim->previousFrameWithData(frame);
}

int BagDefaultRangeFinder::nextFrame(BagAnim* anim, int frame) {
    return anim->nextFrameWithData(frame);
}

int BagDefaultRangeFinder::findLastFrame(BagAnim* anim) {
    return anim->frameIndexSize < anim->firstFrameNumber ? -1 : anim->frameIndexSize;
}
