// Root bodies of animated models and the motion edits that move or turn them: the highest
// movable body of every branch, their freedom and centroids, aligning, moving and turning
// them over frames, and shifting every root of a motion, a motion group or a tree.
#include <memory>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/pose_solver.h"
#include "mapping/unlocked_body_map.h"
#include "scene/body.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"

namespace {

template <class T, class Fn>
void ForEach(const BtList<T>& list, Fn fn) {
    for (BtListIterator<T> it(list); it; ++it) fn(*it);
}

template <class T>
T FirstOf(const BtList<T>& list, T none) {
    BtListIterator<T> it(list);
    return it ? *it : none;
}

const BaUnlockedBodyMap* MapOf(const BagAnim* anim, const BagBody* body) {
    return anim->mapping() && body ? anim->mapping()->bodyMap(body->id()) : nullptr;
}

// The rules of the body walks (movable bodies, the highest movable body of each branch,
// root bodies), as the tree queries state them.
bool IsMovable(const BagAnim* anim, const BagBody* body) {
    const BaUnlockedBodyMap* map = MapOf(anim, body);
    return map && (map->hasUnlockedTranslation() || map->hasUnlockedRotation());
}

bool IsHidden(const BagAnim* anim, const BagBody* body) {
    const BagAnimBodyData_t* record = anim->bodyData(body->id());
    return record && record->hidden;
}

bool CollectMovable(const BagAnim* anim, const BagBody* body, BtList<BagBody*>& out, bool skipHidden) {
    bool found = false;
    for (int i = 0; i < body->childCount(); ++i) {
        BagBody* child = body->child(i);
        if ((skipHidden && IsHidden(anim, child)) || !IsMovable(anim, child)) {
            found = CollectMovable(anim, child, out, skipHidden) || found;
        } else {
            out.append(child);
            found = true;
        }
    }
    return found;
}

void CollectRoots(const BagAnim* anim, const BagBody* body, BtList<BagBody*>& out, bool skipHidden) {
    for (int i = 0; i < body->childCount(); ++i) {
        BagBody* child = body->child(i);
        if (skipHidden && IsHidden(anim, child)) {
            CollectRoots(anim, child, out, skipHidden);
        } else if (!(anim->mapping() && !IsMovable(anim, child) && CollectMovable(anim, child, out, skipHidden))) {
            out.append(child);
        }
    }
}

BagBody* RootOfModel(const BagAnim* anim) {
    return anim->model() ? anim->model()->body(0) : nullptr;
}

BtList<BagBody*> RootBodies(const BagAnim* anim, bool skipHidden) {
    BtList<BagBody*> out;
    if (BagBody* root = RootOfModel(anim)) CollectRoots(anim, root, out, skipHidden);
    return out;
}

bool HasPoseData(const BagAnim* anim) {
    return anim->model() && anim->mapping() && anim->hasMotion();
}

bool TreeHasPoseData(const BagAnim* anim) {
    if (HasPoseData(anim)) return true;
    for (const BagAnim* child : anim->children)
        if (TreeHasPoseData(child)) return true;
    return false;
}

// The sum of the frame offsets from anim up to, not including, top.
int OffsetsUpTo(const BagAnim* anim, const BagAnim* top) {
    int sum = 0;
    for (const BagAnim* a = anim; a && a != top; a = a->parent) sum += a->frameOffset;
    return sum;
}

BtPoint OriginOf(const BtCoordSystem& cs) {
    BtPoint p;
    cs.getOrigin(&p);
    return p;
}

BtCoordSystem Translation(const BtPoint& d, const char* mask) {
    BtPoint v = d;
    for (int axis = 0; mask && axis < 3; ++axis)
        if (mask[axis] == 0) v[axis] = 0.0f;
    BtCoordSystem t = BtCoordSystem::identity;
    t.setOrigin(v);
    return t;
}

// Rigid and scaled-orthogonal frames alike: the frames here have orthogonal axes.
BtCoordSystem Inverse(const BtCoordSystem& cs) {
    BtCoordSystem inv;
    inv.setInverseOrthogonal(cs);
    return inv;
}

BtCoordSystem Product(const BtCoordSystem& a, const BtCoordSystem& b) {
    BtCoordSystem out = a;
    out.postMultiply(b);
    return out;
}

// The body's global coordinate system at the animation's motion frame with that number
// (unmapped, the base chain, when the frame is missing).
BtCoordSystem GlobalAt(const BagAnim* anim, const BagBody* body, int frame) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystemAt(g, anim->motionFrame(frame), anim->mapping(), body);
    return g;
}

// The body-map edits over frames, as the motion editing states them: the body map's
// coordinate system at each key frame from first to last, times m, solved back into the
// own motion; the reference of the solver is the frame itself or the previous key frame.
void SetBodyCoordSystemAtFrame(BagAnim* anim, const BagBody* body, const BtCoordSystem& cs, int frame,
                               bool fromPrevious) {
    const BaUnlockedBodyMap* map = MapOf(anim, body);
    BaMotion* motion = anim->motion();
    BaFrame* target = motion && map ? motion->findFrame(frame) : nullptr;
    if (!target) return;
    BaFrame reference(*target);
    if (fromPrevious) {
        int previous = anim->previousFrameWithData(frame);
        if (const BaFrame* p = previous != -1 ? motion->findFrame(previous) : nullptr) reference = *p;
    }
    BaSetBodyCoordSystem(BaDefaultTranslationTolerance, cs, *target,
                         BaReadOnlyBodyMapWrapper(map, &anim->mapping()->held), &reference, BaDefaultSolveOptions);
}

void TransformBodyOverFrames(BagAnim* anim, const BagBody* body, const BtCoordSystem& m, int first, int last,
                             bool fromPrevious) {
    if (!body || !MapOf(anim, body) || !anim->motion()) return;
    int f = anim->hasMotionFrame(first) ? first : anim->nextFrameWithData(first);
    while (f != -1 && f <= last) {
        BtCoordSystem cs;
        BagMappedBodyCoordSystem(cs, anim->motionFrame(f), anim->mapping(), body);
        cs.postMultiply(m);
        SetBodyCoordSystemAtFrame(anim, body, cs, f, fromPrevious);
        int next = anim->nextFrameWithData(f);
        if (next <= f) break;
        f = next;
    }
}

// m in the model's space: carried into the body's space through its static global frame
// without the body's scale.
void TransformBodyInModelSpaceOverFrames(BagAnim* anim, const BagBody* body, const BtCoordSystem& m, int first,
                                         int last, bool fromPrevious) {
    if (!body) return;
    BtCoordSystem g;
    BagBodyGlobalCoordSystem(body, g);
    float s = body->scale();
    if (s != 0.0f) g.scaleLocal(1.0f / s, 1.0f / s, 1.0f / s);
    TransformBodyOverFrames(anim, body, Product(Product(g, m), Inverse(g)), first, last, fromPrevious);
}

BtCoordSystem AboutPivot(const BtCoordSystem& cs, const BtPoint& pivot) {
    BtCoordSystem out = cs;
    out.pivotAbout(pivot);
    return out;
}

// The centre of the body's bounds in its own frame.
BtPoint BoundsCentre(BagBody* body) {
    if (!body->boundsValid) body->computeBounds();
    return BtPoint((body->minX + body->maxX) * 0.5f, (body->minY + body->maxY) * 0.5f,
                   (body->minZ + body->maxZ) * 0.5f);
}

// The centroid of the bodies' origins or bounds centres, in self's space: at a frame number
// of self (each animation's frame shifted by the offsets up to self), or at the animations'
// current frames when frame is null. A body whose animation lacks the frame, or has no
// model at its current frame, is left out; false when none is left.
bool BodiesCentroid(const BagAnim* self, BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                    bool centres, const int* frame) {
    BtPoint sum;
    int n = 0;
    BtListIterator<BagAnim*> a(anims);
    for (BtListIterator<BagBody*> b(bodies); a && b; ++a, ++b) {
        BagAnim* anim = *a;
        int f = frame ? *frame - OffsetsUpTo(anim, self) : 0;
        BtCoordSystem g;
        if (frame ? HasPoseData(anim) : anim->hasMotion()) {
            const BaFrame* at = frame ? anim->motionFrame(f) : anim->currentMotionFrame(false);
            if (!at || !anim->model()) continue;
            BagBodyGlobalCoordSystemAt(g, at, anim->mapping(), *b);
        } else {
            if (!frame && !anim->model()) continue;
            BagBodyGlobalCoordSystem(*b, g);
        }
        BtPoint p;
        BtTransformPoint(&p, centres ? BoundsCentre(*b) : BtPoint(), g);
        BtPoint carried;
        if (frame)
            self->pointFromDescendantAtFrame(carried, anim, p, f);
        else
            self->pointFromDescendant(carried, anim, p, false);
        sum += carried;
        ++n;
    }
    if (n < 1) return false;
    out = sum / static_cast<float>(n);
    return true;
}

// Whether some root-body pair of the tree passes the test in its own animation.
template <class Test>
bool AnyRootPair(BagAnim* self, Test test) {
    if (!TreeHasPoseData(self)) return false;
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    self->collectRootBodiesInTree(bodies, anims, false);
    BtListIterator<BagAnim*> a(anims);
    for (BtListIterator<BagBody*> b(bodies); a && b; ++a, ++b)
        if (test(*a, *b)) return true;
    return false;
}

}  // namespace

// ---- finding roots

void BagAnim::movableRoots(BtList<BagBody*>& out) const {
    if (!mapping()) return;
    if (BagBody* root = RootOfModel(this)) CollectMovable(this, root, out, false);
}

BagBody* BagAnim::movableRootOf(BagBody* body) const {
    if (!body) return nullptr;
    BtList<BagBody*> roots;
    movableRoots(roots);
    BagBody* found = nullptr;
    for (BtListIterator<BagBody*> it(roots); it && !found; ++it)
        if ((*it)->id() == body->id() || BagBodyIsDescendant(body, *it)) found = *it;
    return found;
}

BagBody* BagAnim::rootBodyOf(BagBody* body) const {
    if (!body) return nullptr;
    BtList<BagBody*> roots = RootBodies(this, false);
    BagBody* found = nullptr;
    for (BtListIterator<BagBody*> it(roots); it && !found; ++it)
        if ((*it)->id() == body->id() || BagBodyIsDescendant(body, *it)) found = *it;
    return found;
}

int BagAnim::movableRootCount() const {
    BtList<BagBody*> roots;
    movableRoots(roots);
    return roots.count;
}

void BagAnim::firstRootBody(BagBody*& out) const {
    out = FirstOf(RootBodies(this, false), (BagBody*)nullptr);
}

void BagAnim::firstRootBodyInTree(BagAnim*& anim, BagBody*& body) {
    anim = nullptr;
    body = nullptr;
    if (model()) {
        firstRootBody(body);
        if (body) {
            anim = this;
            return;
        }
    }
    for (BagAnim* child : children) {
        child->firstRootBodyInTree(anim, body);
        if (body) return;
    }
    anim = nullptr;
}

void BagAnim::collectRootBodiesInTree(BtList<BagBody*>& bodies, BtList<BagAnim*>& anims, bool skipHidden) {
    if (model()) {
        BtList<BagBody*> found;
        if (mapping()) {
            found = RootBodies(this, skipHidden);
        } else if (BagBody* root = RootOfModel(this)) {
            for (int i = 0; i < root->childCount(); ++i) found.append(root->child(i));
        }
        ForEach(found, [&](BagBody* b) {
            bodies.append(b);
            anims.append(this);
        });
    }
    for (BagAnim* child : children) child->collectRootBodiesInTree(bodies, anims, skipHidden);
}

void BagAnim::collectRootBodiesOfMappedTree(BtList<BagBody*>& bodies, BtList<BagAnim*>& anims) {
    if (model() && mapping()) {
        ForEach(RootBodies(this, false), [&](BagBody* b) {
            bodies.append(b);
            anims.append(this);
        });
    }
    for (BagAnim* child : children) child->collectRootBodiesOfMappedTree(bodies, anims);
}

int BagAnim::rootBodyCountInTree() {
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    collectRootBodiesInTree(bodies, anims, false);
    return bodies.count;
}

int BagAnim::rootBodyCountOfMappedTree() {
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    collectRootBodiesOfMappedTree(bodies, anims);
    return bodies.count;
}

bool BagAnim::treeHasRootBodies() const {
    if (mapping()) {
        if (RootBodies(this, false).count > 0) return true;
    } else if (BagBody* root = RootOfModel(this)) {
        if (root->childCount() > 0) return true;
    }
    for (const BagAnim* child : children)
        if (child->treeHasRootBodies()) return true;
    return false;
}

// ---- freedom of the roots

bool BagAnim::isFullyTranslatable(BagBody* body) const {
    if (!mapping() || !hasMotion()) return false;
    const BaUnlockedBodyMap* map = MapOf(this, movableRootOf(body));
    return map && map->isTxUnlocked() && map->isTyUnlocked() && map->isTzUnlocked();
}

bool BagAnim::isFullyMovable(BagBody* body) const {
    if (!model() || !isFullyTranslatable(body)) return false;
    const BaUnlockedBodyMap* map = MapOf(this, movableRootOf(body));
    return map && map->isRxUnlocked() && map->isRyUnlocked() && map->isRzUnlocked();
}

bool BagAnim::hasMovableRootBody() const {
    if (!TreeHasPoseData(this)) return false;
    bool any = false;
    ForEach(RootBodies(this, false), [&](BagBody* b) { any = any || isFullyMovable(b); });
    return any;
}

bool BagAnim::hasTranslatableRootBody() const {
    if (!HasPoseData(this)) return false;
    bool any = false;
    ForEach(RootBodies(this, false), [&](BagBody* b) { any = any || isFullyTranslatable(b); });
    return any;
}

bool BagAnim::treeHasMovableRootBody() {
    return AnyRootPair(this, [](BagAnim* a, BagBody* b) { return a->isFullyMovable(b); });
}

bool BagAnim::treeHasTranslatableRootBody() {
    return AnyRootPair(this, [](BagAnim* a, BagBody* b) { return a->isFullyTranslatable(b); });
}

// ---- centres

// Without movable roots the centroid is the origin.
void BagAnim::movableRootsCentroidAtFrame(BtPoint& out, int frame) const {
    BtList<BagBody*> roots;
    movableRoots(roots);
    BtPoint sum;
    const BaFrame* at = motionFrame(frame);
    ForEach(roots, [&](BagBody* root) {
        BtCoordSystem cs;
        BagMappedBodyCoordSystem(cs, at, mapping(), root);
        sum += OriginOf(cs);
    });
    out = roots.count > 0 ? sum / static_cast<float>(roots.count) : BtPoint();
}

void BagAnim::rootBodiesCentroidAtFrame(BtPoint& out, int frame, bool& ok) {
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    collectRootBodiesOfMappedTree(bodies, anims);
    ok = BodiesCentroid(this, out, anims, bodies, false, &frame);
}

bool BagAnim::rootBodiesCentre(BtPoint& out, BagAnim* from, bool skipHidden, const std::set<BtStr>* filter) {
    if (!from) return false;
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    from->collectRootBodiesInTree(bodies, anims, skipHidden);
    if (filter) {
        BtList<BagBody*> keptBodies;
        BtList<BagAnim*> keptAnims;
        BtListIterator<BagAnim*> a(anims);
        for (BtListIterator<BagBody*> b(bodies); a && b; ++a, ++b) {
            if (filter->count((*b)->name())) continue;
            keptBodies.append(*b);
            keptAnims.append(*a);
        }
        bodies = keptBodies;
        anims = keptAnims;
    }
    BtPoint centre;
    if (!BodiesCentroid(from, centre, anims, bodies, true, nullptr)) return false;
    pointFromDescendant(out, from, centre, false);
    return true;
}

// ---- edits

void BagAnim::alignBodyOverFrames(BagBody* a, int frameA, BagBody* b, int frameB, int first, int last) {
    if (!a || !b) return;
    BtCoordSystem m = Product(Inverse(GlobalAt(this, b, frameB)), GlobalAt(this, a, frameA));
    TransformBodyOverFrames(this, movableRootOf(b), m, first, last, true);
}

void BagAnim::transformBodyInBodySpaceOverFrames(BagBody* body, const BtCoordSystem& cs, int frame, int first,
                                                 int last) {
    if (!body) return;
    BtCoordSystem g = GlobalAt(this, body, frame);
    TransformBodyOverFrames(this, movableRootOf(body), Product(Product(Inverse(g), cs), g), first, last, true);
}

void BagAnim::moveBodyPointOverFrames(BagBody* body, const BtPoint& point, const BtPoint& target, int first, int last) {
    if (!body) return;
    BagBody* root = movableRootOf(body);
    int f = first;
    do {
        BtPoint q;
        BtTransformPoint(&q, point, GlobalAt(this, body, f));
        TransformBodyOverFrames(this, root, Translation(target - q, nullptr), f, f, true);
        int next = nextFrameWithData(f);
        if (next != -1 && next <= f) break;
        f = next;
    } while (f != -1 && f <= last);
}

void BagAnim::transformRootAboutPointOverFrames(BagBody* body, const BtCoordSystem& cs, const BtPoint& pivot, int first,
                                                int last) {
    TransformBodyOverFrames(this, movableRootOf(body), AboutPivot(cs, pivot), first, last, true);
}

void BagAnim::transformRootAboutOriginOverFrames(BagBody* body, const BtCoordSystem& cs, int first, int last,
                                                 int frame) {
    BagBody* root = movableRootOf(body);
    if (!root) return;
    BtCoordSystem at;
    BagMappedBodyCoordSystem(at, motionFrame(frame), mapping(), root);
    TransformBodyOverFrames(this, root, AboutPivot(cs, OriginOf(at)), first, last, true);
}

void BagAnim::transformMovableRoots(const BtCoordSystem& cs, int first, int last, bool fromPrevious) {
    BtList<BagBody*> roots;
    movableRoots(roots);
    ForEach(roots,
            [&](BagBody* root) { TransformBodyInModelSpaceOverFrames(this, root, cs, first, last, fromPrevious); });
}

void BagAnim::transformFullyMovableRoots(const BtCoordSystem& cs, int first, int last, bool fromPrevious) {
    BtList<BagBody*> roots;
    movableRoots(roots);
    ForEach(roots, [&](BagBody* root) {
        if (isFullyMovable(root)) TransformBodyInModelSpaceOverFrames(this, root, cs, first, last, fromPrevious);
    });
}

void BagAnim::transformMovableRootsAboutCentroid(const BtCoordSystem& cs, int first, int last, int frame) {
    BtPoint c;
    movableRootsCentroidAtFrame(c, frame);
    transformMovableRoots(AboutPivot(cs, c), first, last, true);
}

void BagAnim::transformMovableRootsInTree(const BtCoordSystem& cs, int first, int last) {
    if (hasMotion()) transformMovableRoots(cs, first, last, true);
    for (BagAnim* child : children) {
        child->transformMovableRootsInTree(Product(cs, Inverse(child->placement)), first - child->frameOffset,
                                           last - child->frameOffset);
    }
}

void BagAnim::shiftMovableRootsOfMotion(BaMotion* motion, int first, int last, int frameA, int frameB, const char* mask,
                                        BagBody* body) {
    BaMotion* own = this->motion();
    if (!motion || !own) return;
    BtPoint pA, pB;
    if (body) {
        pA = OriginOf(GlobalAt(this, body, frameA));
        pB = OriginOf(GlobalAt(this, body, frameB));
    } else {
        movableRootsCentroidAtFrame(pA, frameA);
        movableRootsCentroidAtFrame(pB, frameB);
    }
    if (motion == own) {
        transformMovableRoots(Translation(pB - pA, mask), first, last, true);
        return;
    }
    // setMotion both ways, so that the frame index follows each motion; a motion the
    // animation owns is held aside meanwhile so that the swap does not free it.
    std::unique_ptr<BaMotion> owned = std::move(ownedMotion);
    setMotion(motion);
    transformMovableRoots(Translation(pB - pA, mask), first, last, true);
    setMotion(own);
    ownedMotion = std::move(owned);
}

namespace {

// The displacement pos(frameB) - pos(frameA) of the tree, masked, in self's space: of the
// body of anim when one is given, else of the centres of the tree's mapped root bodies.
BtCoordSystem TreeShift(BagAnim* self, int frameA, int frameB, const char* mask, BagAnim* anim, BagBody* body) {
    BtPoint pA, pB;
    if (body) {
        if (!anim) anim = self;
        int s = OffsetsUpTo(anim, self);
        BtCoordSystem carry;
        self->transformFromAtCurrentFrames(carry, anim);
        BtTransformPoint(&pA, OriginOf(GlobalAt(anim, body, frameA - s)), carry);
        BtTransformPoint(&pB, OriginOf(GlobalAt(anim, body, frameB - s)), carry);
    } else {
        BtList<BagBody*> bodies;
        BtList<BagAnim*> anims;
        self->collectRootBodiesOfMappedTree(bodies, anims);
        if (!BodiesCentroid(self, pA, anims, bodies, true, &frameA) ||
            !BodiesCentroid(self, pB, anims, bodies, true, &frameB))
            pA = pB = BtPoint();
    }
    return Translation(pB - pA, mask);
}

}  // namespace

void BagAnim::shiftMotionGroup(BaMotionGroup& group, int first, int last, int frameA, int frameB, const char* mask,
                               BagAnim* anim, BagBody* body) {
    BtCoordSystem shift = TreeShift(this, frameA, frameB, mask, anim, body);
    BaMotionGroup own;
    saveMotions(own);
    restoreMotions(group);
    transformMovableRootsInTree(shift, first, last);
    saveMotions(group);
    restoreMotions(own);
}

// The tree's own motions are saved once; the shift and the splice then work on the tree's
// motions in place, and the result is saved into out before the own motions come back. So
// no more than the snapshot, out and one blended motion exist besides the tree's own.
bool BagAnim::spliceMotionWithShift(BaMotionGroup& out, int from, int to, int at, const char* mask,
                                    BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                                    BagAnim* anim, BagBody* body, BtList<BagAnimSpliceInfo>* infos) {
    BtCoordSystem shift = TreeShift(this, at, from, mask, anim, body);
    BagDefaultRangeFinder finder;
    int last = finder.lastFrameInTree(this);
    BaMotionGroup own;
    saveMotions(own);
    transformMovableRootsInTree(shift, at, last);
    bool ok = copyMotionRange(from, to, at, callback, userData, easing, infos);
    saveMotions(out);
    restoreMotions(own);
    return ok;
}
