// Frame range finders: the searches over one animation and over a tree of animations, written
// against the four operations that say which frames hold data.
#include "animmodel/range_finder.h"

#include <algorithm>
#include <limits>
#include <typeinfo>
#include <vector>

#include "animmodel/anim.h"
#include "toolkit/message_list.h"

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

// The nearer of the previous and the next frame; on a tie direction 0 takes the later one and
// 1 the earlier one. Only a tie reads the direction: any other value there is an error and
// finds no frame.
int nearer(int frame, int previous, int next, int direction) {
    if (next == -1) return previous;
    if (previous == -1) return next;
    const long long before = static_cast<long long>(frame) - previous;
    const long long after = static_cast<long long>(next) - frame;
    if (before < after) return previous;
    if (before > after) return next;
    if (direction == 0) return next;
    if (direction == 1) return previous;
    BtError("Invalid search direction.");
    return -1;
}

}  // namespace

namespace {

// Folds a tree of animations children first, with an explicit stack, so that a deep tree
// cannot overflow the stack: open(child, parentState) makes a child's state as the walk
// reaches it (children in order), fold(parentState, childState) takes in a finished child.
// Returns the root's state.
template <class State, class Open, class Fold>
State foldTree(const State& root, Open open, Fold fold) {
    struct Visit {
        State state;
        std::size_t next;  // next child to visit
    };
    std::vector<Visit> stack{Visit{root, 0}};
    for (;;) {
        Visit& top = stack.back();
        BagAnim* a = top.state.anim;
        if (top.next < a->children.size()) {
            BagAnim* child = a->children[top.next++];
            // children is public: an empty entry put there by hand hangs nothing.
            if (!child) continue;
            State s = open(child, top.state);
            stack.push_back(Visit{s, 0});
            continue;
        }
        const State done = top.state;
        stack.pop_back();
        if (stack.empty()) return done;
        fold(stack.back().state, done);
    }
}

}  // namespace

// One walk, children before parents, as for the last frame of a tree: a child's subtree
// has frames exactly when its reach (see lastFrameInTree) is at least its first frame
// number, so no subtree is searched again for each of its ancestors. Sums are taken wide,
// so that far offsets cannot wrap round.
int BagAnim::treeLowestFrame() {
    BagDefaultRangeFinder finder;
    constexpr long long kNone = std::numeric_limits<long long>::min();
    struct Subtree {
        BagAnim* anim;
        long long reach;
        long long lowest;
    };
    auto open = [&](BagAnim* a) {
        const bool own = finder.nextFrame(a, a->firstFrameNumber - 1) != -1;
        return Subtree{a, own ? finder.findLastFrame(a) : kNone, 1};
    };
    const Subtree all = foldTree(
        open(this), [&](BagAnim* c, const Subtree&) { return open(c); },
        [&](Subtree& parent, const Subtree& child) {
            if (child.reach == kNone || child.reach < child.anim->firstFrameNumber) return;
            const long long offset = child.anim->frameOffset;
            parent.reach = std::max(parent.reach, child.reach + offset);
            const long long childLowest = std::max(child.lowest, static_cast<long long>(child.anim->firstFrameNumber));
            parent.lowest = std::min(parent.lowest, childLowest + offset);
        });
    const long long lowest = std::max(all.lowest, static_cast<long long>(firstFrameNumber));
    return static_cast<int>(std::max<long long>(lowest, std::numeric_limits<int>::min()));
}

int BagRangeFinder::nearestFrame(BagAnim* anim, int frame, int direction) {
    if (hasFrame(anim, frame)) return frame;
    return nearer(frame, previousFrame(anim, frame), nextFrame(anim, frame), direction);
}

int BagRangeFinder::nearestFrameInTree(BagAnim* anim, int frame, int direction) {
    if (hasFrameInTree(anim, frame)) return frame;
    return nearer(frame, previousFrameInTree(anim, frame), nextFrameInTree(anim, frame), direction);
}

namespace {

// The int nearest to a frame of a tree search: offsets carry a search frame beyond what an int
// holds, where every frame of an animation lies on one side of it.
int clampToInt(long long frame) {
    return static_cast<int>(
        std::clamp<long long>(frame, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// The searches carry frames down and up the tree in 64 bits: a frame minus or plus a far
// offset would otherwise wrap round onto a frame the tree has.
int BagRangeFinder::previousFrameInTree(BagAnim* anim, int frame) {
    struct Search {
        BagAnim* anim;
        long long frame;   // in the animation's numbering
        long long result;  // the latest frame before it so far, -1 for none
    };
    auto open = [&](BagAnim* a, long long f) { return Search{a, f, previousFrame(a, clampToInt(f))}; };
    // Every result lies before the frame asked about, so the root's fits an int.
    return clampToInt(
        foldTree(
            open(anim, frame),
            [&](BagAnim* c, const Search& parent) { return open(c, parent.frame - c->frameOffset); },
            [](Search& parent, const Search& child) {
                if (child.result == -1) return;
                const long long b = child.result + child.anim->frameOffset;
                if (b >= parent.anim->firstFrameNumber && (parent.result == -1 || b > parent.result))
                    parent.result = b;
            })
            .result);
}

int BagRangeFinder::nextFrameInTree(BagAnim* anim, int frame) {
    struct Search {
        BagAnim* anim;
        long long frame;   // raised to firstFrameNumber - 1
        long long result;  // the earliest frame after it so far, -1 for none
    };
    auto open = [&](BagAnim* a, long long f) {
        const long long g = std::max<long long>(f, static_cast<long long>(a->firstFrameNumber) - 1);
        // No frame an int holds lies after a frame beyond every int.
        return Search{a, g, g >= std::numeric_limits<int>::max() ? -1 : nextFrame(a, clampToInt(g))};
    };
    const long long result =
        foldTree(
            open(anim, frame),
            [&](BagAnim* c, const Search& parent) { return open(c, parent.frame - c->frameOffset); },
            [](Search& parent, const Search& child) {
                if (child.result == -1) return;
                const long long e = child.result + child.anim->frameOffset;
                if (e >= parent.anim->firstFrameNumber && (parent.result == -1 || e < parent.result))
                    parent.result = e;
            })
            .result;
    // A frame only beyond every int is no frame of the root's numbering.
    return result > std::numeric_limits<int>::max() ? -1 : static_cast<int>(result);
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
    // The one-pass walk below leans on how the default finder's operations relate (its last
    // frame is the last one nextFrame reaches); a finder of its own answers them as it
    // likes, so it gets the plain steps over its operations.
    if (typeid(*this) != typeid(BagDefaultRangeFinder)) return lastFrameInTreeStepwise(anim);
    // One walk, children before parents. A subtree has a frame with data after g
    // (nextFrameInTree is not -1) exactly when g is below its reach: the latest frame, in
    // its own numbering, of the animation itself (its last frame when it has any after
    // firstFrameNumber - 1) and of every child subtree that has frames, shifted by the
    // child's offset. So firstFrameInTree of each animation is known from the reaches of
    // its children without searching its subtree again.
    constexpr long long kNone = std::numeric_limits<long long>::min();
    struct Subtree {
        BagAnim* anim;
        long long reach;
        long long last;  // lastFrameInTree when the subtree has frames, taken wide
    };
    auto reached = [](const Subtree& t) { return t.reach != kNone && t.reach >= t.anim->firstFrameNumber; };
    auto open = [&](BagAnim* a) {
        const bool own = nextFrame(a, a->firstFrameNumber - 1) != -1;
        return Subtree{a, own ? findLastFrame(a) : kNone, hasFrames(a) ? findLastFrame(a) : 0LL};
    };
    const Subtree all = foldTree(
        open(anim), [&](BagAnim* c, const Subtree&) { return open(c); },
        [&](Subtree& parent, const Subtree& child) {
            if (!reached(child)) return;
            const long long offset = child.anim->frameOffset;
            parent.reach = std::max(parent.reach, child.reach + offset);
            parent.last = std::max(parent.last, child.last + offset);
        });
    // Held at the ends of the int range, as the stepwise form does.
    return reached(all) ? clampToInt(all.last) : -1;
}

// The latest frame of the tree by the plain steps: each subtree that has a first frame adds
// its own last frame, shifted by its offset. Folded with an explicit stack, as the other tree
// searches are.
int BagRangeFinder::lastFrameInTreeStepwise(BagAnim* anim) {
    struct Subtree {
        BagAnim* anim;
        bool has;     // firstFrameInTree is not -1
        long long last;
    };
    auto open = [&](BagAnim* a) {
        const bool has = firstFrameInTree(a) != -1;
        return Subtree{a, has, has && hasFrames(a) ? static_cast<long long>(findLastFrame(a)) : 0};
    };
    const Subtree all = foldTree(
        open(anim), [&](BagAnim* c, const Subtree&) { return open(c); },
        [](Subtree& parent, const Subtree& child) {
            if (!child.has) return;
            parent.last = std::max(parent.last, child.last + child.anim->frameOffset);
        });
    if (!all.has) return -1;
    return static_cast<int>(std::clamp<long long>(all.last, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

int BagRangeFinder::countFramesInTree(BagAnim* anim, int from, int to) {
    if (to == -1 || from == -1 || firstFrameInTree(anim) == -1) return 0;
    int d = std::max(from, anim->firstFrameNumber) - 1;
    if (d >= to) return 0;
    int count = 0;
    while (d < to) {
        const int before = d;
        d = nextFrameInTree(anim, d);
        // A finder of its own whose next frame does not move on would count forever.
        if (d == -1 || d > to || d <= before) break;
        ++count;
    }
    return count;
}

void BagRangeFinder::frameRangesInTree(std::map<BagAnim*, std::pair<int, int>>& ranges, BagAnim* anim) {
    struct Range {
        BagAnim* anim;
        int a, b;
    };
    auto open = [&](BagAnim* x) { return Range{x, nextFrame(x, x->firstFrameNumber - 1), findLastFrame(x)}; };
    // A child's entry goes in when its subtree is done; the parent then takes the entry
    // as the map holds it (one already there stays).
    const Range top = foldTree(
        open(anim), [&](BagAnim* c, const Range&) { return open(c); },
        [&](Range& parent, const Range& child) {
            const std::pair<int, int> r = ranges.emplace(child.anim, std::make_pair(child.a, child.b)).first->second;
            if (r.first == -1) return;
            // Shifted in 64 bits and held at the ends of the int range, so that a far
            // offset cannot wrap a range round into one that ends before it begins.
            const long long o = child.anim->frameOffset;
            const int first = clampToInt(r.first + o), last = clampToInt(r.second + o);
            if (!(parent.a != -1 && last < parent.b)) parent.b = last;
            if (parent.a == -1 || first < parent.a) parent.a = first;
        });
    ranges.emplace(anim, std::make_pair(top.a, top.b));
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
    const int n = anim->frameIndexSize();
    return n < anim->firstFrameNumber ? -1 : n;
}
