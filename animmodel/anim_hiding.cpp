// Hiding and showing whole parts of an animated model's body hierarchy: a body with its
// descendants or ancestors, the subtree of its root body or movable root, and the subtrees
// under the highlighted bodies. Only the animation's records change, never the model; ids
// that are not bodies of the model change nothing.
#include "animmodel/anim.h"
#include "scene/body.h"
#include "scene/model.h"
#include "toolkit/list.h"

namespace {

// Each child, then the child's own descendants, children in their stored order.
void AppendDescendants(BtList<BagBody*>& out, const BagBody* body) {
    for (int i = 0; i < body->childCount(); ++i) {
        out.append(body->child(i));
        AppendDescendants(out, body->child(i));
    }
}

template <class Fn>
void ForEachBody(const BtList<BagBody*>& list, Fn fn) {
    for (BtListIterator<BagBody*> it(list); it; ++it) fn(*it);
}

// The bodies of the highlighted records, in record order.
BtList<BagBody*> HighlightedBodies(const BagAnim* anim) {
    BtList<BagBody*> out;
    if (!anim->model()) return out;
    for (int i = 0; i < anim->bodyRecords.count; ++i) {
        const BagAnimBodyData_t& record = anim->bodyRecords.data[i];
        if (!record.highlighted) continue;
        if (BagBody* body = anim->model()->body(record.bodyId)) out.append(body);
    }
    return out;
}

// The virtual hideBody or showBody on every listed body.
void SetHidden(BagAnim* anim, const BtList<BagBody*>& bodies, bool hide) {
    ForEachBody(bodies, [&](BagBody* b) {
        if (hide)
            anim->hideBody(b->id());
        else
            anim->showBody(b->id());
    });
}

BagBody* BodyOf(const BagAnim* anim, int bodyId) {
    return anim->model() ? anim->model()->body(bodyId) : nullptr;
}

// The body (with the update of the all-hidden flag), then its descendants.
void SetTreeHidden(BagAnim* anim, int bodyId, bool hide) {
    BagBody* body = BodyOf(anim, bodyId);
    if (!body) return;
    if (hide)
        anim->hideBodyAndUpdate(bodyId);
    else
        anim->showBodyAndUpdate(bodyId);
    BtList<BagBody*> below;
    AppendDescendants(below, body);
    SetHidden(anim, below, hide);
    anim->updateAllBodiesHidden();
}

}  // namespace

void BagAnim::hideBodyTree(int bodyId) {
    SetTreeHidden(this, bodyId, true);
}

void BagAnim::showBodyTree(int bodyId) {
    SetTreeHidden(this, bodyId, false);
}

void BagAnim::hideBodyAndAncestors(int bodyId) {
    for (BagBody* body = BodyOf(this, bodyId); body && body->id() != 0; body = body->parent()) hideBody(body->id());
    updateAllBodiesHidden();
}

void BagAnim::hideHighlightedDescendants() {
    ForEachBody(HighlightedBodies(this), [&](BagBody* highlighted) {
        BtList<BagBody*> below;
        AppendDescendants(below, highlighted);
        SetHidden(this, below, true);
    });
    updateAllBodiesHidden();
}

void BagAnim::rootBodySubtree(BtList<BagBody*>& out, int bodyId) {
    out.clear();
    BagBody* body = BodyOf(this, bodyId);
    if (!body) return;
    BagBody* root = rootBodyOf(body);
    if (!root) root = body;
    AppendDescendants(out, root);
    out.append(root);
}

void BagAnim::showRootBodySubtree(int bodyId) {
    BtList<BagBody*> bodies;
    rootBodySubtree(bodies, bodyId);
    SetHidden(this, bodies, false);
    updateAllBodiesHidden();
}

void BagAnim::hideRootBodySubtree(int bodyId) {
    BtList<BagBody*> bodies;
    rootBodySubtree(bodies, bodyId);
    SetHidden(this, bodies, true);
    updateAllBodiesHidden();
}

// Empty for a body without a movable root, so that nothing is hidden for it.
void BagAnim::movableRootSubtree(BtList<BagBody*>& out, BagBody* body) {
    out.clear();
    BagBody* root = movableRootOf(body);
    if (!root) return;
    out.append(root);
    AppendDescendants(out, root);
}

// An animation without highlighted bodies is left as it is, its children included.
void BagAnim::hideHighlightedMovableRootSubtrees() {
    BtList<BagBody*> highlighted = HighlightedBodies(this);
    if (highlighted.count == 0) return;
    ForEachBody(highlighted, [&](BagBody* h) {
        BtList<BagBody*> bodies;
        movableRootSubtree(bodies, h);
        SetHidden(this, bodies, true);
    });
    updateAllBodiesHidden();
    forEachChild(&BagAnim::hideHighlightedMovableRootSubtrees);
}
