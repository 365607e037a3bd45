// Hiding and showing whole parts of an animated model's body hierarchy: a body with its
// descendants or ancestors, the subtree of its root body or movable root, and the subtrees
// under the highlighted bodies. Only the animation's records change, never the model; ids
// that are not bodies of the model change nothing.
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_tree_queries.h"
#include "animmodel/anim_tree_walk.h"
#include "mapping/body_walk.h"
#include "scene/body.h"
#include "scene/model.h"
#include "toolkit/array.h"
#include "toolkit/list.h"

namespace {

BagBody* BodyOf(const BagAnim* anim, int bodyId) {
    return anim->model() ? anim->model()->body(bodyId) : nullptr;
}

// The bodies of the highlighted records that are bodies of the model, in record order.
template <class Fn>
int ForEachHighlightedBody(const BagAnim* anim, Fn fn) {
    BtArray<BagBody*> highlighted;
    anim->highlightedBodies(highlighted);
    int n = 0;
    for (int i = 0; i < highlighted.count; ++i) {
        if (!highlighted.data[i]) continue;
        fn(highlighted.data[i]);
        ++n;
    }
    return n;
}

// The body, then its descendants; the all-hidden flag is brought up to date once at the end.
void SetTreeHidden(BagAnim* anim, int bodyId, bool hide) {
    if (!BodyOf(anim, bodyId)) return;
    if (hide)
        anim->hideBody(bodyId);
    else
        anim->showBody(bodyId);
    // Found again: an override of hideBody or showBody may have changed the model.
    if (BagBody* body = BodyOf(anim, bodyId)) {
        if (hide)
            anim->hideBodies(anim->descendantBodies(body));
        else
            anim->showBodies(anim->descendantBodies(body));
    }
    anim->updateAllBodiesHidden();
}

// visit(body, flag) -> bool for the body and its descendants, parents first and children in
// order, without recursion; each child receives what its parent's visit returned (the top
// receives false). The bodies waiting their turn are held by id and found in the model when
// it comes: a visit that hides a body runs an override of hideBody, which may remove bodies.
template <class Visit>
void WalkSubtree(const BagAnim* anim, BagBody* top, Visit visit) {
    if (!top) return;
    std::vector<std::pair<int, bool>> stack{{top->id(), false}};
    for (int steps = 0; !stack.empty() && steps < BaMaxBodyWalkSteps; ++steps) {
        const auto [id, flag] = stack.back();
        stack.pop_back();
        BagBody* b = BodyOf(anim, id);
        if (!b) continue;
        const bool down = visit(b, flag);
        b = BodyOf(anim, id);
        if (!b) continue;
        for (int i = b->children.count - 1; i >= 0; --i)
            if (BagBody* c = b->children.data[i]) stack.emplace_back(c->id(), down);
    }
}

}  // namespace

void BagAnim::hideBodyTree(int bodyId) {
    SetTreeHidden(this, bodyId, true);
}

void BagAnim::showBodyTree(int bodyId) {
    SetTreeHidden(this, bodyId, false);
}

void BagAnim::hideBodyAndAncestors(int bodyId) {
    hideBodies(bodyChain(BodyOf(this, bodyId)));
    updateAllBodiesHidden();
}

void BagAnim::hideHighlightedDescendants() {
    // One walk over the model hides each body that has a highlighted body above it: a list of
    // descendants per highlighted body would cost the square of a highlighted chain's length.
    const HideRun run(this);
    if (hasHighlightedBodies())
        WalkSubtree(this, BodyOf(this, 0), [&](BagBody* b, bool highlightedAbove) {
            if (highlightedAbove) hideBody(b->id());
            return highlightedAbove || isBodyHighlighted(b->id());
        });
    updateAllBodiesHidden();
}

void BagAnim::rootBodySubtree(BtList<BagBody*>& out, int bodyId) {
    out.clear();
    BagBody* body = BodyOf(this, bodyId);
    if (!body) return;
    BagBody* root = rootBodyOf(body);
    if (!root) root = body;
    out = descendantBodies(root);
    out.append(root);
}

void BagAnim::showRootBodySubtree(int bodyId) {
    BtList<BagBody*> bodies;
    rootBodySubtree(bodies, bodyId);
    showBodies(bodies);
    updateAllBodiesHidden();
}

void BagAnim::hideRootBodySubtree(int bodyId) {
    BtList<BagBody*> bodies;
    rootBodySubtree(bodies, bodyId);
    hideBodies(bodies);
    updateAllBodiesHidden();
}

// Empty for a body without a movable root, so that nothing is hidden for it.
void BagAnim::movableRootSubtree(BtList<BagBody*>& out, BagBody* body) {
    out.clear();
    BagBody* root = movableRootOf(body);
    if (!root) return;
    BagAppendBodySubtree(out, root);
}

// An animation without highlighted bodies is left as it is, its children included.
void BagAnim::hideHighlightedMovableRootSubtrees() {
    // The child animations follow, without recursion, so that a deep tree of animations
    // cannot exhaust the call stack.
    animwalk::preOrder(this, [](BagAnim* a) {
        const int highlighted = ForEachHighlightedBody(a, [](BagBody*) {});
        if (highlighted == 0) return animwalk::Step::Skip;
        // The movable roots once, and each one's subtree hidden when it holds a highlighted
        // body: finding the root of every highlighted body in turn would cost the product of
        // their number and the model's size.
        BtList<BagBody*> roots;
        a->movableRoots(roots);
        std::vector<int> rootIds;
        for (BtListIterator<BagBody*> it(roots); it; ++it) rootIds.push_back((*it)->id());
        for (int rootId : rootIds) {
            BagBody* root = BodyOf(a, rootId);
            bool holdsHighlighted = false;
            WalkSubtree(a, root, [&](BagBody* b, bool) {
                holdsHighlighted = holdsHighlighted || a->isBodyHighlighted(b->id());
                return false;
            });
            const HideRun run(a);
            if (holdsHighlighted)
                WalkSubtree(a, BodyOf(a, rootId), [&](BagBody* b, bool) {
                    a->hideBody(b->id());
                    return false;
                });
        }
        a->updateAllBodiesHidden();
        return animwalk::Step::Descend;
    });
}
