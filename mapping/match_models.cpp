// Skeleton matching of two models through their mappings.
#include "mapping/match_models.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/body_walk.h"
#include "mapping/body_map_view.h"
#include "mapping/retarget_motion.h"
#include "modeldata/model_data.h"

namespace {

constexpr float kTolerance = 0.001f;

bool near(float a, float b) {
    return std::fabs(a - b) <= kTolerance;
}

// Both absent, or both present with the same held variables and equal apart from the id.
bool equivalentMaps(const BaAnimMapping& mapA, int idA, const BaAnimMapping& mapB, int idB) {
    const BaUnlockedBodyMap* a = mapA.bodyMap(idA);
    const BaUnlockedBodyMap* b = mapB.bodyMap(idB);
    if (!a || !b) return !a && !b;
    return BaReadOnlyBodyMapWrapper(a, &mapA.held).sameHeldSysVars(BaReadOnlyBodyMapWrapper(b, &mapB.held)) &&
           a->equalsIgnoringBodyId(*b);
}

}  // namespace

bool BaSameBaseRotation(const BaGenericBody& p, const BaGenericBody& q) {
    BtCoordSystem a, b;
    p.baseCoordSystem(a);
    q.baseCoordSystem(b);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!near(a.m[r][c], b.m[r][c])) return false;
    return true;
}

bool BaSameBaseOrigin(const BaGenericBody& p, const BaGenericBody& q) {
    BtCoordSystem a, b;
    p.baseCoordSystem(a);
    q.baseCoordSystem(b);
    return near(a.m[3][0], b.m[3][0]) && near(a.m[3][1], b.m[3][1]) && near(a.m[3][2], b.m[3][2]);
}

namespace {

bool sameRotation(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!near(a.m[r][c], b.m[r][c])) return false;
    return true;
}

bool sameOrigin(const BtCoordSystem& a, const BtCoordSystem& b) {
    return near(a.m[3][0], b.m[3][0]) && near(a.m[3][1], b.m[3][1]) && near(a.m[3][2], b.m[3][2]);
}

const BaBody& childOf(const BaBody& body, int i) {
    return *static_cast<const BaBody*>(body.child(i));
}

// For every body of the tree under `top` (itself included): whether a body below it is
// mapped, worked out children first in one pass.
void markMappedBelow(const BaBody& top, const BaMapping& mapping, std::unordered_map<const BaBody*, bool>& out) {
    std::vector<const BaBody*> order{&top};
    for (std::size_t n = 0; n < order.size() && order.size() <= std::size_t(BaMaxBodyWalkSteps); ++n)
        for (int i = 0; i < order[n]->childCount(); ++i)
            if (const BaBody* c = static_cast<const BaBody*>(order[n]->child(i)); c && c != &top) order.push_back(c);
    for (std::size_t n = order.size(); n-- > 0;) {
        const BaBody* b = order[n];
        bool below = false;
        for (int i = 0; i < b->childCount() && !below; ++i) {
            const BaBody* c = static_cast<const BaBody*>(b->child(i));
            if (!c || c == &top) continue;
            const auto it = out.find(c);
            below = BaIsBodyMapped(mapping, c->id()) || (it != out.end() && it->second);
        }
        out[b] = below;
    }
}

struct PairHash {
    std::size_t operator()(const std::pair<const BaBody*, const BaBody*>& k) const {
        const std::hash<const void*> h;
        return h(k.first) * 31 + h(k.second);
    }
};

}  // namespace

bool BaMatchBodies(const BaBody& p, const BaBody& q, const BaAnimMapping& mapA, const BaAnimMapping& mapB,
                   std::map<BtStr, BtStr>& names, bool freeTranslations) {
    // Pairs of bodies are matched depth first with an explicit stack, as each pair asks for
    // the pairs of its children: a deep tree cannot overflow the stack. Whether a subtree
    // holds a mapped body is known from one pass over each tree, not searched at every
    // level; and a pair keeps only which child of q each child of p took, the names being
    // written once the whole match has held, so no level copies its subtree's names.
    std::unordered_map<const BaBody*, bool> mappedBelowA, mappedBelowB;
    markMappedBelow(p, mapA, mappedBelowA);
    markMappedBelow(q, mapB, mappedBelowB);
    auto mappedBelow = [](const std::unordered_map<const BaBody*, bool>& marks, const BaBody& b) {
        const auto it = marks.find(&b);
        return it != marks.end() && it->second;
    };
    using Pair = std::pair<const BaBody*, const BaBody*>;
    std::unordered_map<Pair, std::vector<int>, PairHash> chosenOf;  // matched pairs with children

    struct Frame {
        const BaBody* p;
        const BaBody* q;
        int k;
        std::vector<BtCoordSystem> qFrames;  // base frames of q's children
        std::vector<int> byOriginX;          // q's children with a number as origin x, by x
        std::vector<char> used;
        std::vector<int> chosen;
        int i = 0;  // child of p being matched
        BtCoordSystem rFrame;
        bool compareOrigins = true;
        std::vector<int> tries;  // children of q to try for child i, in order
        std::size_t next = 0;
        int candidates = 0, last = -1, named = -1;
    };
    std::vector<Frame> stack;
    enum Start { kFalse, kTrue, kOpened };
    // The answer for a pair that needs no comparison of children, or a new frame for it.
    auto start = [&](const BaBody& a, const BaBody& b) {
        if (!mappedBelow(mappedBelowA, a) && !mappedBelow(mappedBelowB, b)) return kTrue;
        const int k = a.childCount();
        if (k != b.childCount()) return kFalse;
        if (k == 0) return kTrue;
        Frame f;
        f.p = &a;
        f.q = &b;
        f.k = k;
        f.qFrames.resize(std::size_t(k));
        for (int j = 0; j < k; ++j) {
            childOf(b, j).baseCoordSystem(f.qFrames[std::size_t(j)]);
            if (!std::isnan(f.qFrames[std::size_t(j)].m[3][0])) f.byOriginX.push_back(j);
        }
        std::stable_sort(f.byOriginX.begin(), f.byOriginX.end(), [&](int x, int y) {
            return f.qFrames[std::size_t(x)].m[3][0] < f.qFrames[std::size_t(y)].m[3][0];
        });
        f.used.assign(std::size_t(k), 0);
        f.chosen.assign(std::size_t(k), -1);
        stack.push_back(std::move(f));
        return kOpened;
    };
    // The children of q that can take child f.i of p: all of them, or, when origins must
    // agree, those whose origin x lies within the tolerance (a run of the sorted ones).
    auto collectTries = [](Frame& f) {
        const BaBody& r = childOf(*f.p, f.i);
        r.baseCoordSystem(f.rFrame);
        f.tries.clear();
        f.next = 0;
        f.candidates = 0;
        f.last = f.named = -1;
        if (!f.compareOrigins) {
            for (int j = 0; j < f.k; ++j) f.tries.push_back(j);
            return;
        }
        const float x = f.rFrame.m[3][0];
        auto below = std::partition_point(f.byOriginX.begin(), f.byOriginX.end(), [&](int j) {
            const float sx = f.qFrames[std::size_t(j)].m[3][0];
            return sx < x && !near(x, sx);
        });
        for (auto it = below; it != f.byOriginX.end() && near(x, f.qFrames[std::size_t(*it)].m[3][0]); ++it)
            f.tries.push_back(*it);
        std::sort(f.tries.begin(), f.tries.end());
    };
    // A candidate's answer; false when the frame has failed (two candidates of r's name).
    auto take = [](Frame& f, int j, bool matched) {
        if (!matched) return true;
        ++f.candidates;
        if (childOf(*f.q, j).name() == childOf(*f.p, f.i).name()) {
            if (f.named >= 0) return false;
            f.named = j;
        }
        f.last = j;
        return true;
    };

    const Start first = start(p, q);
    if (first != kOpened) return first == kTrue;
    bool answer = false;
    bool haveAnswer = false;  // a child pair's answer waits for the frame on top
    bool result = false;
    bool firstOfChild = true;
    while (!stack.empty()) {
        Frame& f = stack.back();
        bool ok = true;
        bool opened = false;
        if (haveAnswer) {
            haveAnswer = false;
            ok = take(f, f.tries[f.next - 1], answer);
        }
        while (ok && f.i < f.k) {
            if (firstOfChild) {
                const BaBody& r = childOf(*f.p, f.i);
                const BaUnlockedBodyMap* rMap = mapA.bodyMap(r.id());
                f.compareOrigins = !(freeTranslations && rMap && rMap->hasUnlockedTranslation());
                collectTries(f);
                firstOfChild = false;
            }
            while (ok && f.next < f.tries.size()) {
                const int j = f.tries[f.next++];
                const BaBody& r = childOf(*f.p, f.i);
                const BaBody& s = childOf(*f.q, j);
                if (!equivalentMaps(mapA, r.id(), mapB, s.id())) continue;
                if (!sameRotation(f.rFrame, f.qFrames[std::size_t(j)])) continue;
                if (f.compareOrigins && !sameOrigin(f.rFrame, f.qFrames[std::size_t(j)])) continue;
                const Start st = start(r, s);
                if (st == kOpened) {
                    opened = true;
                    break;
                }
                ok = take(f, j, st == kTrue);
            }
            if (opened || !ok) break;
            int chosen;
            if (f.candidates == 1) {
                chosen = f.last;
            } else if (f.candidates > 1 && f.named >= 0) {
                chosen = f.named;
            } else {
                ok = false;
                break;
            }
            if (f.used[std::size_t(chosen)]) {
                ok = false;
                break;
            }
            f.used[std::size_t(chosen)] = 1;
            f.chosen[std::size_t(f.i)] = chosen;
            ++f.i;
            firstOfChild = true;
        }
        if (opened) {
            firstOfChild = true;
            continue;
        }
        if (ok)
            for (char u : f.used)
                if (!u) ok = false;
        if (ok) chosenOf.emplace(Pair{f.p, f.q}, std::move(f.chosen));
        stack.pop_back();
        // The frame below resumes with the candidate it was trying.
        firstOfChild = false;
        answer = ok;
        haveAnswer = true;
        result = ok;
    }
    if (!result) return false;

    // The names of the chosen pairs, each subtree before its top pair, children in order,
    // as the matching would have written them level by level.
    struct Emit {
        const BaBody* p;
        const BaBody* q;
        const std::vector<int>* chosen;
        std::size_t i;
    };
    auto emitFrame = [&](const BaBody& a, const BaBody& b) {
        const auto it = chosenOf.find(Pair{&a, &b});
        return Emit{&a, &b, it == chosenOf.end() ? nullptr : &it->second, 0};
    };
    std::vector<Emit> emit{emitFrame(p, q)};
    while (!emit.empty()) {
        Emit& e = emit.back();
        if (e.chosen && e.i < e.chosen->size()) {
            const int i = int(e.i++);
            emit.push_back(emitFrame(childOf(*e.p, i), childOf(*e.q, (*e.chosen)[std::size_t(i)])));
            continue;
        }
        const Emit done = e;
        emit.pop_back();
        if (!emit.empty()) names[done.p->name()] = done.q->name();
    }
    return true;
}

bool BaMatchModels(const BaModelData& a, const BaAnimMapping& mapA, const BaModelData& b, const BaAnimMapping& mapB,
                   std::map<BtStr, BtStr>* names, bool freeTranslations) {
    if (a.bodies.count == 0 || b.bodies.count == 0 || !a.bodies.data[0] || !b.bodies.data[0]) return false;
    const BaBody& ra = *a.bodies.data[0];
    const BaBody& rb = *b.bodies.data[0];
    if (!BaSameBaseRotation(ra, rb) || !BaSameBaseOrigin(ra, rb)) return false;
    std::map<BtStr, BtStr> local;
    local[ra.name()] = rb.name();
    if (!BaMatchBodies(ra, rb, mapA, mapB, local, freeTranslations)) return false;
    if (names) names->swap(local);
    return true;
}
