// The walk over a tree of animated models that the tree-wide operations share: the animation,
// then each child's subtree in order, with an explicit stack, so that a deep tree of
// animations cannot exhaust the call stack.
#pragma once

#include <vector>

#include "animmodel/anim.h"

namespace animwalk {

enum class Step { Skip, Descend, Stop };  // what the walk does after visiting an animation

// Whether the animation's model pass has a pose to draw, which a child hung on one of its
// bodies stands on (the walks leave such a child out otherwise): with a motion, a current
// motion frame; without, a model.
inline bool hasCurrentPose(const BagAnim& a) {
    if (!a.model()) return false;
    return !a.hasMotion() || (a.frameNumber() > 0 && a.currentMotionFrame(false));
}

// The walks in progress, innermost first. A visit may destroy animations (an override that
// deletes a child it has just removed): ~BagAnim takes the animation off the stack of every
// walk in progress and out of its current visit, so that no walk reads it afterwards.
struct ActiveWalk {
    void* stack = nullptr;                                  // the walk's std::vector<Anim*>
    void (*forget)(void* stack, const BagAnim* anim) = nullptr;  // nulls its entries; may be null
    const BagAnim* current = nullptr;  // the animation being visited; null once destroyed
    ActiveWalk* outer = nullptr;
};
ActiveWalk*& activeWalks();
// Called by ~BagAnim.
void forgetInWalks(const BagAnim* anim);

// Tells whether an animation outlives a call into code that may delete it (a drawable's draw
// may delete the very animation being drawn): entered among the walks in progress, with no
// stack of its own, so that ~BagAnim clears it.
class LiveWatch {
public:
    explicit LiveWatch(const BagAnim* anim) {
        m_walk.current = anim;
        m_walk.outer = activeWalks();
        activeWalks() = &m_walk;
    }
    ~LiveWatch() { activeWalks() = m_walk.outer; }
    LiveWatch(const LiveWatch&) = delete;
    LiveWatch& operator=(const LiveWatch&) = delete;
    bool alive() const { return m_walk.current != nullptr; }

private:
    ActiveWalk m_walk;
};

template <class Anim>
class WalkRegistration {
public:
    explicit WalkRegistration(std::vector<Anim*>& stack) {
        m_walk.stack = &stack;
        m_walk.forget = &forgetIn;
        m_walk.outer = activeWalks();
        activeWalks() = &m_walk;
    }
    ~WalkRegistration() { activeWalks() = m_walk.outer; }
    WalkRegistration(const WalkRegistration&) = delete;
    WalkRegistration& operator=(const WalkRegistration&) = delete;
    void visiting(const BagAnim* anim) { m_walk.current = anim; }
    // False when the animation just visited was destroyed by its visit.
    bool visitedAlive() const { return m_walk.current != nullptr; }

private:
    static void forgetIn(void* stack, const BagAnim* anim) {
        for (auto& entry : *static_cast<std::vector<Anim*>*>(stack))
            if (entry == anim) entry = nullptr;
    }
    ActiveWalk m_walk;
};

// visit(animation) -> Step: Skip leaves out the animation's children, Stop ends the walk.
template <class Anim, class Visit>
void preOrder(Anim* root, Visit visit) {
    if (!root) return;
    std::vector<Anim*> stack{root};
    WalkRegistration<Anim> registration(stack);
    while (!stack.empty()) {
        Anim* a = stack.back();
        stack.pop_back();
        if (!a) continue;
        registration.visiting(a);
        const Step step = visit(a);
        if (step == Step::Stop) return;
        if (step == Step::Skip || !registration.visitedAlive()) continue;
        for (auto it = a->children.rbegin(); it != a->children.rend(); ++it)
            if (*it) stack.push_back(*it);
    }
}

// A tree-wide virtual operation (createGLResources (true) and its kin) reaches every
// descendant through that descendant's own virtual operation, called as the caller would
// call it, recursive flag set. So that this runs each override once and walks the tree once
// without recursing, the walk marks the descendant it is calling (one mark per operation,
// named by a tag type); there the base operation does its own animation's part only and
// notes that it was reached, and the walk goes on to the descendant's children, unless the
// override did not hand on to the base operation.
struct Visit {
    const BagAnim* anim = nullptr;
    bool reached = false;
};

template <class Tag>
Visit& visiting() {
    static Visit visit;
    return visit;
}

// Called first by the base operation: true when a walk of the same operation is calling
// this animation (the base then does this animation's part only).
template <class Tag>
bool calledByWalk(const BagAnim* anim) {
    Visit& v = visiting<Tag>();
    if (v.anim != anim) return false;
    v.reached = true;
    return true;
}

// call(descendant) -> bool: true ends the walk. Parents first, children in order.
template <class Tag, class Call>
void descendants(const BagAnim* root, Call call) {
    Visit& v = visiting<Tag>();
    const Visit outer = v;
    std::vector<BagAnim*> stack(root->children.rbegin(), root->children.rend());
    WalkRegistration<BagAnim> registration(stack);
    while (!stack.empty()) {
        BagAnim* d = stack.back();
        stack.pop_back();
        if (!d) continue;
        v = Visit{d, false};
        registration.visiting(d);
        const bool stop = call(d);
        if (stop) break;
        if (!v.reached || !registration.visitedAlive()) continue;
        for (auto it = d->children.rbegin(); it != d->children.rend(); ++it) stack.push_back(*it);
    }
    v = outer;
}

}  // namespace animwalk
