// Walks over body trees without recursion: a body with its descendants, and two bodies
// with their descendants paired child by child. Deep or looping trees end after a bounded
// number of visits instead of overflowing the stack or hanging.
#pragma once

#include <utility>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/model_data.h"

// No model holds more bodies than this, so a walk that visits more is looping.
inline constexpr int BaMaxBodyWalkSteps = BaMaxBodyId + 1;

// f(body) for the body and, when recursive, each descendant, parents before children and
// children in child order. A body that f deletes (the one it was handed or any other) is
// left out from then on, its children with it; children f adds to a body not yet past are
// walked.
template <class F>
void BaForEachBodyInTree(const BaGenericBody& body, bool recursive, F&& f) {
    BaBodyWatch watch;
    std::vector<const BaGenericBody*> stack{&body};
    for (int visits = 0; !stack.empty() && visits < BaMaxBodyWalkSteps; ++visits) {
        const BaGenericBody* b = stack.back();
        stack.pop_back();
        if (watch.gone(b)) continue;
        f(*b);
        if (!recursive || watch.gone(b)) continue;
        for (int i = b->childCount() - 1; i >= 0; --i) {
            if (const BaGenericBody* c = b->child(i)) {
                watch.live(c);
                stack.push_back(c);
            }
        }
    }
}

// What a pair visitor asks of the walk.
enum BaBodyWalkStep { BaWalkStop = -1, BaWalkSkipChildren = 0, BaWalkDescend = 1 };

// f(a, b) for the two bodies, then, as long as f asks to descend, for child i of a with
// child i of b for every i both have; depth first, children in child order. A pair one of
// whose bodies f deleted is left out from then on, with its children.
template <class F>
void BaWalkBodyPairs(const BaGenericBody& a, const BaGenericBody& b, F&& f) {
    BaBodyWatch watch;
    std::vector<std::pair<const BaGenericBody*, const BaGenericBody*>> stack{{&a, &b}};
    for (int visits = 0; !stack.empty() && visits < BaMaxBodyWalkSteps; ++visits) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (watch.gone(x) || watch.gone(y)) continue;
        int step = f(*x, *y);
        if (step == BaWalkStop) return;
        if (step != BaWalkDescend || watch.gone(x) || watch.gone(y)) continue;
        int n = x->childCount() < y->childCount() ? x->childCount() : y->childCount();
        for (int i = n - 1; i >= 0; --i) {
            const BaGenericBody* cx = x->child(i);
            const BaGenericBody* cy = y->child(i);
            if (cx && cy) {
                watch.live(cx);
                watch.live(cy);
                stack.push_back({cx, cy});
            }
        }
    }
}

// f(a, b) for the two bodies and, when recursive, for every pair of children by index.
template <class F>
void BaForEachBodyPair(const BaGenericBody& a, const BaGenericBody& b, bool recursive, F&& f) {
    BaWalkBodyPairs(a, b, [&](const BaGenericBody& x, const BaGenericBody& y) {
        f(x, y);
        return recursive ? BaWalkDescend : BaWalkSkipChildren;
    });
}

// f(body) for the body and each ancestor below the body with id 0, nearest first; stops
// at a null parent and after as many steps as a model can have bodies. The walk goes on to
// the parent the body has after f; when f deleted the body, to the parent it had before,
// and it stops when that one was deleted too.
template <class F>
void BaForEachBodyUpToRoot(const BaGenericBody* body, F&& f) {
    BaBodyWatch watch;
    for (int steps = 0; body && !watch.gone(body) && body->id() != 0 && steps < BaMaxBodyWalkSteps; ++steps) {
        const BaGenericBody* parent = body->parent();
        f(*body);
        if (!watch.gone(body)) {
            parent = body->parent();
            if (parent) watch.live(parent);
        }
        body = parent;
    }
}
