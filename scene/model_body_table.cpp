// The body table of the scene model: look-up by name, and creating, inserting, removing
// and renumbering bodies while the tree, the skin weights and the muscles follow.

#include "scene/model.h"

#include <cstring>

#include "animation/body_scaling.h"
#include "modeldata/muscle.h"

namespace {

// A null text matches only a body without a name, so findBody(nullptr) finds the first unnamed
// body. A body without a name never matches non-null text.
bool sameName(const BtStr& name, const char* text) {
    if (!text) return name.isNull();
    return !name.isNull() && std::strcmp(name.c_str(), text) == 0;
}

}  // namespace

// Does not detach the child from its old parent; callers do that first. The child's base is kept,
// and updateGlobal recomputes its global system under the new parent.
void BagModel::linkUnder(BagBody* child, BagBody* parent) {
    child->parentBody = parent;
    child->owner = parent->owner;
    child->updateGlobal();
    child->storedParentId = parent->id();
    parent->children.append(child);
}

BagBody* BagModel::findBody(const char* name) const {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && sameName(bodies.data[i]->bodyName, name)) return bodies.data[i];
    return nullptr;
}

BagBody* BagModel::createBody(BagBody* parentGiven, int id) {
    if (!parentGiven || id < 1 || id > BagMaxBodyId) return nullptr;
    // The parent is looked up again by id in this table, so a body that belongs to no slot here is
    // refused unless this table holds a body with the same id, which is then used in its place.
    BagBody* parent = body(parentGiven->id());
    if (!parent || body(id)) return nullptr;
    BagBody* b = new BagBody();
    b->bodyId = id;
    b->axisMaterials = &axisMaterials;
    if (id >= bodies.count) bodies.setCount(id + 1);
    bodies.data[id] = b;
    linkUnder(b, parent);
    ++bodyCount;
    return b;
}

BagBody* BagModel::insertParentBody(BagBody* given, int id) {
    if (!given || id < 1 || id > BagMaxBodyId || body(id)) return nullptr;
    BagBody* b = body(given->id());
    if (!b || b->id() == 0) return nullptr;
    BagBody* p = b->parentBody;
    if (!p) return nullptr;
    // Detaches b before createBody adds n under p, so p ends with n in b's place (at the end of
    // its child list) and b only under n.
    p->removeChildrenWithId(b->id());
    BagBody* n = createBody(p, id);
    linkUnder(b, n);
    // Only b matches newId, so b's own weights move from the pair (p, b) to (n, b); every other
    // body gets its own parent passed as both old and new parent.
    updateBodyIdReferences(p->id(), b->id(), id, b->id());
    return n;
}

void BagModel::removeMusclesOf(int id) {
    // Muscles that span the body go with it.
    BtList<BaMuscle*> kept;
    // Builds a new list instead of removing entries while iterating, then puts the kept muscles
    // back in their order.
    for (BtListIterator<BaMuscle*> it(muscles); it; ++it) {
        if ((*it)->hasBodyId(id))
            delete *it;
        else
            kept.append(*it);
    }
    muscles.clear();
    muscles.appendAll(kept);
}

bool BagModel::removeBody(int id) {
    BagBody* r = body(id);
    if (!r || id == 0) return false;
    BagBody* q = body(r->parentId());
    if (!q) return false;

    removeMusclesOf(id);
    // The held inverse of an applied scaling would otherwise be applied to whichever body
    // takes this id later.
    if (bodyScalings) bodyScalings->removeScaling(id);

    for (int i = 0; i < bodies.count; ++i) {
        BagBody* x = bodies.data[i];
        if (!x || x == r) continue;
        x->removeFlexEffectsFor(id);
        // Each child of the removed body moves to its grandparent q with its base unchanged, so
        // its global frame now follows q.
        if (x->parentId() == id) {
            x->parentBody = nullptr;
            linkUnder(x, q);
        }
    }
    // The children were moved under q above, so r's list is emptied before r is deleted.
    r->children.setCount(0);
    q->removeChildrenWithId(id);
    bodies.data[id] = nullptr;
    // Trims before r is deleted. For example, removing slot 5 of a 6-slot table whose slot 4 is
    // empty leaves a count of 4.
    trimBodyTable();
    delete r;
    --bodyCount;
    return true;
}

bool BagModel::changeBodyId(int oldId, int newId) {
    BagBody* r = body(oldId);
    if (!r || oldId == 0 || newId < 1 || newId > BagMaxBodyId || body(newId)) return false;
    // Children refer to their parent by storedParentId, so they are renumbered before the body
    // moves to its new slot.
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && bodies.data[i]->storedParentId == oldId) bodies.data[i]->storedParentId = newId;
    if (newId >= bodies.count) bodies.setCount(newId + 1);
    r->bodyId = newId;
    bodies.data[oldId] = nullptr;
    bodies.data[newId] = r;
    // Trims only when oldId was the last slot. The parent is the same on both sides of
    // updateBodyIdReferences, so only the id changes in the skin weights.
    trimBodyTable();
    updateBodyIdReferences(r->parentId(), oldId, r->parentId(), newId);
    for (BtListIterator<BaMuscle*> it(muscles); it; ++it)
        if ((*it)->hasBodyId(oldId)) (*it)->replaceBodyId(oldId, newId);
    // The held inverse of an applied scaling goes with the body, so that taking the
    // scalings back restores this body and no other.
    if (bodyScalings) bodyScalings->changeBodyId(oldId, newId);
    return true;
}

void BagModel::updateBodyIdReferences(int oldParent, int oldId, int newParent, int newId) {
    for (int i = 1; i < bodies.count; ++i) {
        BagBody* x = bodies.data[i];
        if (!x) continue;
        if (x->id() == newId)
            x->moveFlexWeights(oldParent, oldId, newParent, newId);
        else
            x->moveFlexWeights(x->parentId(), oldId, x->parentId(), newId);
    }
}

void BagModel::trimBodyTable() {
    // For example, {root, A, null, null} gives h = 1 and a count of 2. An empty table and a table
    // whose last slot is filled are left alone.
    if (bodies.count == 0 || bodies.data[bodies.count - 1]) return;
    int h = bodies.count - 1;
    while (h >= 0 && !bodies.data[h]) --h;
    bodies.setCount(h + 1);
}
