// The walk over a tree of animated models that the tree-wide operations share: the animation,
// then each child's subtree in order, with an explicit stack, so that a deep tree of
// animations cannot exhaust the call stack.
#pragma once

#include <vector>

#include "animmodel/anim.h"

namespace animwalk {

enum class Step { Skip, Descend, Stop };  // what the walk does after visiting an animation

// visit(animation) -> Step: Skip leaves out the animation's children, Stop ends the walk.
template <class Anim, class Visit>
void preOrder(Anim* root, Visit visit) {
    if (!root) return;
    std::vector<Anim*> stack{root};
    while (!stack.empty()) {
        Anim* a = stack.back();
        stack.pop_back();
        const Step step = visit(a);
        if (step == Step::Stop) return;
        if (step == Step::Skip) continue;
        for (auto it = a->children.rbegin(); it != a->children.rend(); ++it)
            if (*it) stack.push_back(*it);
    }
}

}  // namespace animwalk
