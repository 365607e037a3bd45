// Root bodies of animated models and the motion edits that move or turn them: the highest
// movable body of every branch, their freedom and centroids, aligning, moving and turning
// them over frames, and shifting every root of a motion, a motion group or a tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_edit.h"
#include "animmodel/anim_tree_walk.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_walk.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/unlocked_body_map.h"
#include "modeldata/localize_geometry.h"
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

const BaUnlockedBodyMap* MapOf(const BagAnim* anim, const BagBody* body) {
    return anim->mapping() && body ? anim->mapping()->bodyMap(body->id()) : nullptr;
}

BagBody* RootOfModel(const BagAnim* anim) {
    return anim->model() ? anim->model()->body(0) : nullptr;
}

BtCoordSystem Translation(const BtPoint& d, const char* mask) {
    BtPoint v = d;
    for (int axis = 0; mask && axis < 3; ++axis)
        if (mask[axis] == 0) v[axis] = 0.0f;
    BtCoordSystem t = BtCoordSystem::identity;
    t.setOrigin(v);
    return t;
}

// The first of the roots that is the body or has it below (body 0 is above no root). The
// roots are looked up by id on one walk up from the body, rather than a walk up per root.
BagBody* RootHolding(const BtList<BagBody*>& roots, const BagBody* body) {
    std::unordered_map<int, std::pair<int, BagBody*>> byId;  // id -> first position, root
    int position = 0;
    for (BtListIterator<BagBody*> it(roots); it; ++it, ++position) byId.try_emplace((*it)->id(), position, *it);
    BagBody* first = nullptr;
    int firstPosition = position;
    int steps = 0;
    for (const BagBody* b = body; b && steps < BaMaxBodyWalkSteps; b = b->parentBody, ++steps) {
        if (b != body && b->id() == 0) break;
        const auto found = byId.find(b->id());
        if (found != byId.end() && found->second.first < firstPosition) {
            firstPosition = found->second.first;
            first = found->second.second;
        }
    }
    return first;
}

// Whether some root-body pair of the tree passes the test in its own animation.
template <class Test>
bool AnyRootPair(BagAnim* self, Test test) {
    if (!self->treeHasPoseData()) return false;
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    self->collectRootBodiesInTree(bodies, anims, false);
    BtListIterator<BagAnim*> a(anims);
    for (BtListIterator<BagBody*> b(bodies); a && b; ++a, ++b)
        if (test(*a, *b)) return true;
    return false;
}

// The key frames from first (or the next one with data) up to last.
template <class Fn>
void ForEachKeyFrame(const BagAnim& anim, int first, int last, Fn fn) {
    for (int k = anim.motionFrame(first) ? first : anim.nextFrameWithData(first); k != -1 && k <= last;) {
        fn(k);
        const int next = anim.nextFrameWithData(k);
        if (next != -1 && next <= k) break;
        k = next;
    }
}

bool IsFinite(const BtCoordSystem& cs) {
    for (const auto& row : cs.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// Moves a root by a move given in its model's space, frame by frame: its posed global G =
// diag(s)·M·B·P becomes G·move(k). The body map takes M' = M·(B·P)·move·inverse(B·P), with B
// the root's base and P its parent's posed global at that frame; the root's own scale stands
// outside the product and takes no part. A body-map product M·move would turn and move the
// root about its parent's origin in the parent's axes, which is the model's space only where
// base and parent are the identity. moveAt(k, move) gives the move at key frame k, or false to
// leave that frame alone. Every pose is worked out before one is written, so that a move that
// is not finite leaves all the frames as they were (the writer reports it).
template <class MoveAt>
void MoveRootInModelSpace(BagAnim& anim, BagBody* root, int first, int last, MoveAt moveAt) {
    if (!root || !anim.mapping() || !anim.mapping()->bodyMap(root->id())) return;
    std::vector<std::pair<int, BtCoordSystem>> poses;
    ForEachKeyFrame(anim, first, last, [&](int k) {
        BtCoordSystem move;
        if (!moveAt(k, move)) return;
        const BaFrame* frame = anim.motionFrame(k);
        BtCoordSystem m, bp, inverse;
        BagMappedBodyCoordSystem(m, frame, anim.mapping(), root);
        if (root->parentBody) {
            // The parent where the animation draws it: under a placed reference body the
            // model's space is the placed one, as every answer of the animation gives it.
            BagBodyGlobalCoordSystemAt(bp, frame, anim.mapping(), root->parentBody);
            anim.toAnimationSpace(bp, root->parentBody, frame);
        } else {
            bp = BtCoordSystem::identity;
        }
        bp.setProduct(root->base, bp);
        // In full where B·P is sheared (a base scaled unevenly under a sheared parent), as
        // every other inverse of a body's global frame.
        BaInvertBodyGlobal(inverse, bp);
        m.setProduct(m, bp);
        m.setProduct(m, move);
        m.setProduct(m, inverse);
        poses.emplace_back(k, m);
    });
    for (const auto& [k, pose] : poses) {
        if (IsFinite(pose)) continue;
        anim.setBodyCoordSystemAtFrame(root, pose, k, true);  // refuses it, with the report
        return;
    }
    for (const auto& [k, pose] : poses) anim.setBodyCoordSystemAtFrame(root, pose, k, true);
}

void MoveRootInModelSpace(BagAnim& anim, BagBody* root, int first, int last, const BtCoordSystem& move) {
    MoveRootInModelSpace(anim, root, first, last, [&](int, BtCoordSystem& out) {
        out = move;
        return true;
    });
}

}  // namespace

// ---- finding roots

void BagAnim::movableRoots(BtList<BagBody*>& out) const {
    if (mapping()) collectMovableDescendants(RootOfModel(this), out, false);
}

BagBody* BagAnim::movableRootOf(BagBody* body) const {
    if (!body) return nullptr;
    BtList<BagBody*> roots;
    movableRoots(roots);
    return RootHolding(roots, body);
}

BagBody* BagAnim::rootBodyOf(BagBody* body) const {
    return body ? RootHolding(rootBodies(false), body) : nullptr;
}

int BagAnim::movableRootCount() const {
    BtList<BagBody*> roots;
    movableRoots(roots);
    return roots.count;
}

void BagAnim::firstRootBody(BagBody*& out) const {
    BtList<BagBody*> roots = rootBodies(false);
    BtListIterator<BagBody*> first(roots);
    out = first ? *first : nullptr;
}

void BagAnim::firstRootBodyInTree(BagAnim*& anim, BagBody*& body) {
    // Found aside: the outputs may be links of the tree or of a model that the walk reads.
    BagAnim* foundAnim = nullptr;
    BagBody* foundBody = nullptr;
    animwalk::preOrder(this, [&](BagAnim* a) {
        if (!a->model()) return animwalk::Step::Descend;
        a->firstRootBody(foundBody);
        if (!foundBody) return animwalk::Step::Descend;
        foundAnim = a;
        return animwalk::Step::Stop;
    });
    anim = foundAnim;
    body = foundBody;
}

void BagAnim::collectRootBodiesInTree(BtList<BagBody*>& bodies, BtList<BagAnim*>& anims, bool skipHidden) {
    animwalk::preOrder(this, [&](BagAnim* a) {
        if (!a->model()) return animwalk::Step::Descend;
        BtList<BagBody*> found;
        if (a->mapping()) {
            found = a->rootBodies(skipHidden);
        } else if (BagBody* root = RootOfModel(a)) {
            for (int i = 0; i < root->childCount(); ++i) found.append(root->child(i));
        }
        ForEach(found, [&](BagBody* b) {
            bodies.append(b);
            anims.append(a);
        });
        return animwalk::Step::Descend;
    });
}

void BagAnim::collectRootBodiesOfMappedTree(BtList<BagBody*>& bodies, BtList<BagAnim*>& anims) {
    animwalk::preOrder(this, [&](BagAnim* a) {
        if (a->model() && a->mapping()) {
            ForEach(a->rootBodies(false), [&](BagBody* b) {
                bodies.append(b);
                anims.append(a);
            });
        }
        return animwalk::Step::Descend;
    });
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
    bool any = false;
    animwalk::preOrder(this, [&](const BagAnim* a) {
        if (a->mapping()) {
            any = a->rootBodies(false).count > 0;
        } else if (BagBody* root = RootOfModel(a)) {
            any = root->childCount() > 0;
        }
        return any ? animwalk::Step::Stop : animwalk::Step::Descend;
    });
    return any;
}

// ---- freedom of the roots

bool BagAnim::isFullyTranslatable(BagBody* body) const {
    if (!mapping() || !hasMotion()) return false;
    const BaUnlockedBodyMap* map = MapOf(this, movableRootOf(body));
    return map && map->isTxUnlocked() && map->isTyUnlocked() && map->isTzUnlocked();
}

bool BagAnim::isFullyMovable(BagBody* body) const {
    if (!model() || !mapping() || !hasMotion()) return false;
    // The root is searched once for both the translations and the rotations.
    const BaUnlockedBodyMap* map = MapOf(this, movableRootOf(body));
    return map && map->isTxUnlocked() && map->isTyUnlocked() && map->isTzUnlocked() && map->isRxUnlocked() &&
           map->isRyUnlocked() && map->isRzUnlocked();
}

bool BagAnim::hasMovableRootBody() const {
    if (!treeHasPoseData()) return false;
    bool any = false;
    ForEach(rootBodies(false), [&](BagBody* b) { any = any || isFullyMovable(b); });
    return any;
}

bool BagAnim::hasTranslatableRootBody() const {
    if (!model() || !mapping() || !hasMotion()) return false;
    bool any = false;
    ForEach(rootBodies(false), [&](BagBody* b) { any = any || isFullyTranslatable(b); });
    return any;
}

bool BagAnim::treeHasMovableRootBody() {
    return AnyRootPair(this, [](BagAnim* a, BagBody* b) { return a->isFullyMovable(b); });
}

bool BagAnim::treeHasTranslatableRootBody() {
    return AnyRootPair(this, [](BagAnim* a, BagBody* b) { return a->isFullyTranslatable(b); });
}

// ---- centres

// Without movable roots the centroid is the origin. The roots are counted where they are in
// the model's space (the origins of their posed globals), not at the origins of their body
// maps: those lie apart from the roots by the roots' bases, and a centroid taken there is
// no pivot for a turn in the model's space nor a measure of how far the roots went.
void BagAnim::movableRootsCentroidAtFrame(BtPoint& out, int frame) const {
    BtList<BagBody*> roots;
    movableRoots(roots);
    BtPoint sum;
    const BaFrame* at = motionFrame(frame);
    ForEach(roots, [&](BagBody* root) {
        BtCoordSystem cs;
        BagBodyGlobalCoordSystemAt(cs, at, mapping(), root);
        toAnimationSpace(cs, root, at);
        BtPoint origin;
        BtGetOrigin(&origin, cs);
        sum += origin;
    });
    out = roots.count > 0 ? sum / static_cast<float>(roots.count) : BtPoint();
}

void BagAnim::rootBodiesCentroidAtFrame(BtPoint& out, int frame, bool& ok) {
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    collectRootBodiesOfMappedTree(bodies, anims);
    bodyOriginsCentroidAtFrame(out, anims, bodies, frame, ok);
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
    bool ok = false;
    from->bodyCentresCentroid(centre, anims, bodies, ok);
    if (ok) pointFromDescendant(out, from, centre, false);
    return ok;
}

// ---- edits

// The moves below are measured in the model's space (globals, points and pivots there) and
// handed to the root in that space: a body-map product would carry them through the root's
// base and parent as well.

namespace {

// The rigid frame of a body's global: its origin, and its axes made unit and orthogonal in
// order (x, then y off x, then z off both). A global is its axes' scale and shear times this
// frame, and two globals whose scale and shear agree (one body at two frames) give frames
// that differ by exactly the move between them.
BtCoordSystem RigidFrame(const BtCoordSystem& g) {
    double axes[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) axes[r][c] = g.m[r][c];
        for (int k = 0; k < r; ++k) {
            const double along = axes[r][0] * axes[k][0] + axes[r][1] * axes[k][1] + axes[r][2] * axes[k][2];
            for (int c = 0; c < 3; ++c) axes[r][c] -= along * axes[k][c];
        }
        const double length = std::sqrt(axes[r][0] * axes[r][0] + axes[r][1] * axes[r][1] + axes[r][2] * axes[r][2]);
        for (int c = 0; c < 3; ++c) axes[r][c] /= length;  // a flat frame gives NaN, which the edit refuses
    }
    BtCoordSystem out = g;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = static_cast<float>(axes[r][c]);
    return out;
}

}  // namespace

// The move takes b's rigid frame onto a's: b's origin lands on a's and its axes lie along
// a's, and b keeps its own scale. The full inverse of b's global would hand the root the
// ratio of the two bodies' scales as well, which its body map cannot hold: between bodies of
// different scale neither the origin nor the turn would land.
void BagAnim::alignBodyOverFrames(BagBody* a, int frameA, BagBody* b, int frameB, int first, int last) {
    if (!a || !b) return;
    BtCoordSystem ga, gb, m;
    bodyGlobalTransformAtFrameNumber(ga, a, frameA);
    bodyGlobalTransformAtFrameNumber(gb, b, frameB);
    m.setRigidInverse(RigidFrame(gb));
    m.postMultiply(RigidFrame(ga));
    MoveRootInModelSpace(*this, movableRootOf(b), first, last, m);
}

void BagAnim::transformBodyInBodySpaceOverFrames(BagBody* body, const BtCoordSystem& cs, int frame, int first,
                                                 int last) {
    if (!body) return;
    BtCoordSystem g, m;
    bodyGlobalTransformAtFrameNumber(g, body, frame);
    // In full where the body's frame is sheared (turned on a base scaled unevenly): a move
    // along its axes is then still a move along them.
    BaInvertBodyGlobal(m, g);
    m.postMultiply(cs);
    m.postMultiply(g);
    MoveRootInModelSpace(*this, movableRootOf(body), first, last, m);
}

void BagAnim::moveBodyPointOverFrames(BagBody* body, const BtPoint& point, const BtPoint& target, int first, int last) {
    if (!body) return;
    BagBody* root = movableRootOf(body);
    int f = first;
    do {
        BtPoint q;
        bodyPointToGlobalAtFrameNumber(q, body, point, f);
        MoveRootInModelSpace(*this, root, f, f, Translation(target - q, nullptr));
        int next = nextFrameWithData(f);
        if (next != -1 && next <= f) break;
        f = next;
    } while (f != -1 && f <= last);
}

void BagAnim::transformRootAboutPointOverFrames(BagBody* body, const BtCoordSystem& cs, const BtPoint& pivot, int first,
                                                int last) {
    BtCoordSystem m;
    BagPivotCoordSystem(m, cs, pivot);
    MoveRootInModelSpace(*this, movableRootOf(body), first, last, m);
}

// The pivot is where the root is at the frame: the origin of its posed global, in the space
// the turn is made in (the body map's origin lies apart from it by the root's base).
void BagAnim::transformRootAboutOriginOverFrames(BagBody* body, const BtCoordSystem& cs, int first, int last,
                                                 int frame) {
    BagBody* root = movableRootOf(body);
    if (!root) return;
    BtCoordSystem at;
    const BaFrame* pivotFrame = motionFrame(frame);
    BagBodyGlobalCoordSystemAt(at, pivotFrame, mapping(), root);
    toAnimationSpace(at, root, pivotFrame);
    BtPoint origin;
    BtGetOrigin(&origin, at);
    BtCoordSystem m;
    BagPivotCoordSystem(m, cs, origin);
    MoveRootInModelSpace(*this, root, first, last, m);
}

void BagAnim::transformMovableRoots(const BtCoordSystem& cs, int first, int last, bool fromPrevious) {
    BtList<BagBody*> roots;
    movableRoots(roots);
    ForEach(roots, [&](BagBody* root) { transformBodyInModelSpaceOverFrames(root, cs, first, last, fromPrevious); });
}

void BagAnim::transformFullyMovableRoots(const BtCoordSystem& cs, int first, int last, bool fromPrevious) {
    BtList<BagBody*> roots;
    movableRoots(roots);
    ForEach(roots, [&](BagBody* root) {
        if (isFullyMovable(root)) transformBodyInModelSpaceOverFrames(root, cs, first, last, fromPrevious);
    });
}

void BagAnim::transformMovableRootsAboutCentroid(const BtCoordSystem& cs, int first, int last, int frame) {
    BtPoint c;
    movableRootsCentroidAtFrame(c, frame);
    BtCoordSystem m;
    BagPivotCoordSystem(m, cs, c);
    transformMovableRoots(m, first, last, true);
}

namespace {

bool NearIdentity(const BtCoordSystem& cs) {
    constexpr float kTolerance = 1e-5f;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float want = i == j ? 1.0f : 0.0f;
            // The origin row is measured against the size of the places it moves between.
            const float scale = i == 3 ? 1.0f + std::fabs(cs.m[3][0]) + std::fabs(cs.m[3][1]) + std::fabs(cs.m[3][2])
                                       : 1.0f;
            if (!(std::fabs(cs.m[i][j] - want) <= kTolerance * scale)) return false;
        }
    return true;
}

}  // namespace

// Every root of the tree, seen in this animation's space, moves by cs once. This animation's
// roots take cs in its model's space. A child's roots take, at each of its frames k, the move
// that is still missing there: T(k)·cs·inverse(T'(k)), T being the child's transform into this
// animation's space before any edit and T' the same after its parents' edits. A child hung on
// a body that its parent's edit carried along has T' = T·cs and is left alone; one hung where
// nothing moved has T' = T and takes T·cs·inverse(T). Handing the children cs·inverse(placement)
// instead turns and moves a placed child the wrong way, and moves a carried child twice.
void BagAnim::transformMovableRootsInTree(const BtCoordSystem& cs, int first, int last) {
    // The children in the order the edits go (parents first, children in order), each with its
    // own frame numbers and its transforms into this animation's space before any edit. An
    // explicit stack: a deep tree of animations must not exhaust the call stack.
    struct Job {
        BagAnim* anim;
        int first, last;
        std::vector<std::pair<int, BtCoordSystem>> before;  // key frame, T
    };
    std::vector<Job> jobs;
    std::vector<std::tuple<BagAnim*, int, int>> stack{{this, first, last}};
    while (!stack.empty()) {
        BagAnim* const anim = std::get<0>(stack.back());
        const int from = std::get<1>(stack.back());
        const int to = std::get<2>(stack.back());
        stack.pop_back();
        if (anim != this && anim->hasMotion()) {
            Job job{anim, from, to, {}};
            ForEachKeyFrame(*anim, from, to, [&](int k) {
                BtCoordSystem t;
                transformFromAtFrame(t, anim, k, nullptr);
                job.before.emplace_back(k, t);
            });
            jobs.push_back(std::move(job));
        }
        for (auto it = anim->children.rbegin(); it != anim->children.rend(); ++it) {
            BagAnim* child = *it;
            if (!child) continue;
            // In 64 bits: a range that falls outside the int numbers in the child's frames
            // holds none of its frames, rather than wrapping round onto some.
            const long long a = static_cast<long long>(from) - child->frameOffset;
            const long long b = static_cast<long long>(to) - child->frameOffset;
            if (b < INT32_MIN || a > INT32_MAX) continue;
            stack.emplace_back(child, static_cast<int>(std::max<long long>(a, INT32_MIN)),
                               static_cast<int>(std::min<long long>(b, INT32_MAX)));
        }
    }
    if (hasMotion()) transformMovableRoots(cs, first, last, true);
    for (Job& job : jobs) {
        // The moves still missing, worked out for every frame before the child's roots change.
        std::unordered_map<int, BtCoordSystem> missing;
        for (const auto& [k, before] : job.before) {
            BtCoordSystem after, inverse, m;
            transformFromAtFrame(after, job.anim, k, nullptr);
            // In full where the child hangs on a sheared body: there the orthogonal inverse
            // would leave a move missing that the hang body has already made.
            BaInvertBodyGlobal(inverse, after);
            m.setProduct(before, cs);
            m.setProduct(m, inverse);
            if (!NearIdentity(m)) missing.emplace(k, m);
        }
        if (missing.empty()) continue;
        BtList<BagBody*> roots;
        job.anim->movableRoots(roots);
        ForEach(roots, [&](BagBody* root) {
            MoveRootInModelSpace(*job.anim, root, job.first, job.last, [&](int k, BtCoordSystem& out) {
                const auto found = missing.find(k);
                if (found == missing.end()) return false;
                out = found->second;
                return true;
            });
        });
    }
}

void BagAnim::shiftMovableRootsOfMotion(BaMotion* motion, int first, int last, int frameA, int frameB, const char* mask,
                                        BagBody* body) {
    BaMotion* own = this->motion();
    if (!motion || !own) return;
    BtPoint pA, pB;
    if (body) {
        bodyOriginAtFrameNumber(pA, body, frameA);
        bodyOriginAtFrameNumber(pB, body, frameB);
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
        // Each position is carried into self's space by the transforms at its own frame: a
        // body of a child hung on a posed body is where that body was at the frame, not
        // where it is at the current one.
        for (auto [p, frame] : {std::pair<BtPoint*, int>{&pA, frameA}, {&pB, frameB}}) {
            const int f = BagAnim::frameInDescendant(self, anim, frame);
            BtCoordSystem carry;
            self->transformFromAtFrame(carry, anim, f, nullptr);
            anim->bodyOriginAtFrameNumber(*p, body, f);
            BtTransformPoint(p, *p, carry);
        }
    } else {
        BtList<BagBody*> bodies;
        BtList<BagAnim*> anims;
        self->collectRootBodiesOfMappedTree(bodies, anims);
        bool okA = false, okB = false;
        self->bodyCentresCentroidAtFrame(pA, anims, bodies, frameA, okA);
        self->bodyCentresCentroidAtFrame(pB, anims, bodies, frameB, okB);
        if (!okA || !okB) pA = pB = BtPoint();
    }
    return Translation(pB - pA, mask);
}

// The group nodes whose motions HandPlayedMotionsToPlayers handed over, with the animations
// that took them.
using HandedMotions = std::vector<std::pair<BaMotionGroup*, BagAnim*>>;

// Hands every motion of `group` that an animation of the tree plays (without owning it) to
// that animation, which then plays what it played; the group's node is left without a
// motion. A group given for output may hold the motions the tree plays: the own motions
// put back afterwards would otherwise overwrite the results written into them.
HandedMotions HandPlayedMotionsToPlayers(BagAnim* root, BaMotionGroup& group) {
    HandedMotions handed;
    std::unordered_map<const BaMotion*, BagAnim*> players;
    animwalk::preOrder(root, [&](BagAnim* a) {
        if (a->motion() && !a->ownedMotion) players.emplace(a->motion(), a);
        return animwalk::Step::Descend;
    });
    if (players.empty()) return handed;
    std::vector<BaMotionGroup*> stack{&group};
    while (!stack.empty()) {
        BaMotionGroup* g = stack.back();
        stack.pop_back();
        if (g->motion) {
            const auto it = players.find(g->motion.get());
            if (it != players.end()) {
                it->second->ownedMotion = std::move(g->motion);
                handed.emplace_back(g, it->second);
                players.erase(it);
            }
        }
        for (int i = 0; i < g->children.count; ++i)
            if (BaMotionGroup* c = g->children.data[i].group.get()) stack.push_back(c);
    }
    return handed;
}

// Gives the motions back to the group nodes they were handed from, where the animation is
// still in the tree and still owns and plays it: an edit that fails leaves its output group as
// it was.
void GiveBackHandedMotions(BagAnim* root, const HandedMotions& handed) {
    if (handed.empty()) return;
    std::unordered_map<const BagAnim*, BaMotionGroup*> nodeOf;
    for (const auto& [node, anim] : handed) nodeOf.emplace(anim, node);
    animwalk::preOrder(root, [&](BagAnim* a) {
        const auto it = nodeOf.find(a);
        if (it != nodeOf.end() && a->ownedMotion && a->motion() == a->ownedMotion.get() && !it->second->motion)
            it->second->motion = std::move(a->ownedMotion);
        return animwalk::Step::Descend;
    });
}

}  // namespace

namespace {

// Every animation of the tree plays a copy of its own motion while it lives; then each plays
// its own motion again, untouched. Edits that load other motions into the tree and put the
// own ones back afterwards work on the copies, so that a frame a caller holds in an own
// motion stays where it was, even when the loaded motion lacks its id for a while.
class PlayingCopies {
public:
    explicit PlayingCopies(BagAnim* root) : m_root(root) {
        animwalk::preOrder(root, [&](BagAnim* a) {
            if (BaMotion* own = a->motion(); own && !m_played.count(a)) {
                Played p{own, std::move(a->ownedMotion), std::make_unique<BaMotion>(*own)};
                a->setMotion(p.copy.get());
                m_played.emplace(a, std::move(p));
            }
            return animwalk::Step::Descend;
        });
    }
    PlayingCopies(const PlayingCopies&) = delete;
    // The own motion of each animation that plays a copy.
    std::map<const BagAnim*, const BaMotion*> ownMotions() const {
        std::map<const BagAnim*, const BaMotion*> out;
        for (const auto& [anim, played] : m_played) out.emplace(anim, played.own);
        return out;
    }
    PlayingCopies& operator=(const PlayingCopies&) = delete;

    // Each animation of the tree that still plays its copy plays its own motion again.
    ~PlayingCopies() {
        animwalk::preOrder(m_root, [&](BagAnim* a) {
            const auto it = m_played.find(a);
            if (it != m_played.end() && a->motion() == it->second.copy.get()) {
                a->setMotion(it->second.own);
                a->ownedMotion = std::move(it->second.owned);
                m_played.erase(it);
            }
            return animwalk::Step::Descend;
        });
    }

private:
    struct Played {
        BaMotion* own;
        std::unique_ptr<BaMotion> owned;
        std::unique_ptr<BaMotion> copy;
    };
    BagAnim* m_root;
    std::unordered_map<BagAnim*, Played> m_played;
};

}  // namespace

void BagAnim::shiftMotionGroup(BaMotionGroup& group, int first, int last, int frameA, int frameB, const char* mask,
                               BagAnim* anim, BagBody* body) {
    BtCoordSystem shift = TreeShift(this, frameA, frameB, mask, anim, body);
    // Before the copies come in: a motion of the group that the tree plays goes to its
    // player, and the group then receives the shifted copy of it.
    HandPlayedMotionsToPlayers(this, group);
    const PlayingCopies copies(this);
    restoreMotions(group);
    transformMovableRootsInTree(shift, first, last);
    saveMotions(group);
}

// The tree plays copies of its own motions for the duration. The copies are shifted and give
// the incoming side of the fade; the frames up to from and the outgoing side are read from the
// own motions, so that what plays before the join stays as it was, also where the splice jumps
// back (at before from) or lands inside its own fade. No more than the copies, out and one
// blended motion exist besides the tree's own. A splice that fails or is cancelled leaves out
// as it was.
bool BagAnim::spliceMotionWithShift(BaMotionGroup& out, int from, int to, int at, const char* mask,
                                    BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                                    BagAnim* anim, BagBody* body, BtList<BagAnimSpliceInfo>* infos) {
    BtCoordSystem shift = TreeShift(this, at, from, mask, anim, body);
    int last = treeLastFrame();
    const HandedMotions handed = HandPlayedMotionsToPlayers(this, out);
    bool ok = false;
    {
        const PlayingCopies copies(this);
        const std::map<const BagAnim*, const BaMotion*> own = copies.ownMotions();
        transformMovableRootsInTree(shift, at, last);
        ok = copyMotionRangeFrom(from, to, at, &own, callback, userData, easing, infos);
        if (ok) saveMotions(out);
    }
    if (!ok) GiveBackHandedMotions(this, handed);
    return ok;
}
