// Body tree walks and the scene body's frames: rest and posed global systems, the reference
// matrix, detaching children and subtree predicates. Every walk is a loop or an explicit
// stack, so a chain of any depth works.
#include "scene/body_hierarchy.h"

#include <vector>

#include "scene/body.h"

namespace {

// The parent walk ends at a repeated body, so a looping chain cannot hang a caller. The
// number of distinct bodies on the walk is found first (tortoise and hare), so that no set
// is built per call: callers ask for every body of large trees.
template <class F>
void walkUp(const BaGenericBody* body, F step) {
    long long distinct = -1;  // unknown: the chain ends
    if (body) {
        const BaGenericBody* slow = body;
        const BaGenericBody* fast = body;
        while (fast && fast->parent()) {
            slow = slow->parent();
            fast = fast->parent()->parent();
            if (slow == fast) break;
        }
        if (fast && fast->parent() && slow == fast) {
            // mu: the steps to the first body of the loop; lambda: the loop's length.
            long long mu = 0;
            const BaGenericBody* a = body;
            const BaGenericBody* b = slow;
            while (a != b) a = a->parent(), b = b->parent(), ++mu;
            long long lambda = 1;
            for (const BaGenericBody* c = a->parent(); c != a; c = c->parent()) ++lambda;
            distinct = mu + lambda;
        }
    }
    for (const BaGenericBody* b = body; b && distinct != 0; b = b->parent(), --distinct)
        if (!step(b)) return;
}

// out·diag(s_b)·B_b: one step of the walk to the root.
void stepUp(const BaGenericBody* b, BtCoordSystem& out) {
    const float s = b->scale();
    out.scaleGlobal(s, s, s);
    BtCoordSystem frame;
    b->baseCoordSystem(frame);
    out.postMultiply(frame);
    out.m[3][3] = 1.0f;
}

}  // namespace

// Both are built in a system of their own and stored at the end: `out` may be a base on the
// path (or the parent's global system) that the walk still reads.
void BagBodyGlobalCoordSystem(const BaGenericBody* body, BtCoordSystem& out) {
    BtCoordSystem global;
    global.setDiagonal(1.0f);
    walkUp(body, [&](const BaGenericBody* b) {
        if (b->id() == 0) return false;
        stepUp(b, global);
        return true;
    });
    out = global;
}

void BagBodyChildGlobalCoordSystem(const BaGenericBody* body, const BtCoordSystem& parentGlobal, BtCoordSystem& out) {
    BtCoordSystem global;
    global.setDiagonal(1.0f);
    if (body->id() != 0) {
        stepUp(body, global);
        const BaGenericBody* p = body->parent();
        if (p && p->id() != 0 && p != body) {
            global.postMultiply(parentGlobal);
            global.m[3][3] = 1.0f;
        }
    }
    out = global;
}

bool BagBodyIsDescendant(const BaGenericBody* a, const BaGenericBody* b) {
    if (!a || !b) return false;
    bool found = false;
    walkUp(a->parent(), [&](const BaGenericBody* p) {
        if (p->id() == 0) return false;
        if (p->id() == b->id()) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool BagBodyIsAncestor(const BaGenericBody* a, const BaGenericBody* b) {
    return BagBodyIsDescendant(b, a);
}

void BagBodyRootPath(BtArray<const BaGenericBody*>& path, const BaGenericBody* body) {
    std::vector<const BaGenericBody*> up;
    if (body) {
        walkUp(body, [&](const BaGenericBody* b) {
            up.push_back(b);
            return b->id() != 0;
        });
    }
    path.setCount(static_cast<int>(up.size()));
    for (int i = 0; i < path.count; ++i) path.data[i] = up[up.size() - 1 - static_cast<std::size_t>(i)];
}

void BagBodyRootPath(BtList<const BaGenericBody*>& path, const BaGenericBody* body) {
    BtArray<const BaGenericBody*> up;
    BagBodyRootPath(up, body);
    path.clear();
    for (int i = 0; i < up.count; ++i) path.append(up.data[i]);
}

const BaGenericBody* BagBodyCommonAncestor(const BaGenericBody* a, const BaGenericBody* b) {
    BtArray<const BaGenericBody*> pa, pb;
    BagBodyRootPath(pa, a);
    BagBodyRootPath(pb, b);
    const BaGenericBody* last = nullptr;
    for (int i = 0; i < pa.count && i < pb.count && pa.data[i] == pb.data[i]; ++i) last = pa.data[i];
    return last;
}

void BagBodyCommonAncestor(const BaGenericBody*& out, const BaGenericBody* a, const BaGenericBody* b) {
    out = BagBodyCommonAncestor(a, b);
}

const BaGenericBody* BagBodyCommonAncestorOfList(const BaGenericBody*& out, const BtArray<const BaGenericBody*>& list) {
    const BaGenericBody* r = list.count > 0 ? list.data[0] : nullptr;
    for (int i = 1; i < list.count && r; ++i) r = BagBodyCommonAncestor(r, list.data[i]);
    out = r;
    return r;
}

const BaGenericBody* BagBodyCommonAncestorOfList(const BaGenericBody*& out, const BtList<const BaGenericBody*>& list) {
    const BaGenericBody* r = nullptr;
    bool first = true;
    for (BtListIterator<const BaGenericBody*> it(list); it && (first || r); ++it) {
        r = first ? *it : BagBodyCommonAncestor(r, *it);
        first = false;
    }
    out = r;
    return r;
}

// ---------------------------------------------------------------- scene body frames

void BagBody::updateGlobal() {
    auto update = [](BagBody* b) {
        if (!b->parentBody) {
            b->restGlobal = b->base;
        } else {
            b->restGlobal.setProduct(b->base, b->parentBody->restGlobal);
            b->owner = b->parentBody->owner;
        }
        const float s = b->scale();
        b->restGlobal.scaleLocal(s, s, s);
    };
    update(this);
    // A body without children, as each is when a model is built, needs no walk.
    if (children.count == 0) return;
    std::vector<BagBody*> stack;
    for (int i = children.count - 1; i >= 0; --i) stack.push_back(children.data[i]);
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        update(b);
        // Children after their parent; the order among siblings does not change the result.
        for (int i = b->children.count - 1; i >= 0; --i) stack.push_back(b->children.data[i]);
    }
}

const BtCoordSystem& BagBody::updatePoseGlobal(const BtCoordSystem& pose) {
    if (!parentBody) {
        poseGlobal.setProduct(pose, base);
    } else {
        BtCoordSystem t;
        t.setProduct(base, parentBody->poseGlobal);
        poseGlobal.setProduct(pose, t);
    }
    const float s = scale();
    poseGlobal.scaleLocal(s, s, s);
    return poseGlobal;
}

void BagBody::applyReferenceMatrix(const BtCoordSystem& m) {
    // The product GL's matrix stack would give (load m, multiply by drawMatrix), in row-vector
    // form drawMatrix·m, computed here so that editing needs no GL context.
    BtCoordSystem product;
    product.setProduct(drawMatrix, m);
    drawMatrix = product;
    base = drawMatrix;
}

void BagBody::removeChildrenWithId(int childId) {
    BtDArray<BagBody*> kept;
    for (int i = 0; i < children.count; ++i) {
        BagBody* c = children.data[i];
        if (c->id() != childId) {
            kept.append(c);
            continue;
        }
        c->parentBody = nullptr;
        c->updateGlobal();
        c->storedParentId = -1;
    }
    children = kept;
}

bool BagBody::anyInSubtree(bool (BagBody::*predicate)() const) const {
    const bool self = (this->*predicate)();
    const bool below = anyInDescendants(predicate);  // every body is visited
    return self || below;
}

bool BagBody::anyInDescendants(bool (BagBody::*predicate)() const) const {
    bool any = false;
    std::vector<const BagBody*> stack;
    for (int i = children.count - 1; i >= 0; --i) stack.push_back(children.data[i]);
    while (!stack.empty()) {
        const BagBody* b = stack.back();
        stack.pop_back();
        any = (b->*predicate)() || any;  // every body is visited
        for (int i = b->children.count - 1; i >= 0; --i) stack.push_back(b->children.data[i]);
    }
    return any;
}
