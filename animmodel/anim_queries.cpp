// Spatial queries on animated models: global coordinate systems of bodies now and at a
// frame, points carried between spaces, bounds, centroids over a tree of animations, and the
// nearest vertex or surface point of a deformed body.
#include "animmodel/anim_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/body_vertex_iterator.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_map_values.h"
#include "mapping/body_walk.h"
#include "mapping/motion.h"
#include "modeldata/localize_geometry.h"
#include "scene/body.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "scene/vertex.h"
#include "toolkit/polygon_geometry.h"

// ---- free functions

namespace {

// A body's global is sheared where the body turns below (or by its motion on) a base whose
// axes are scaled unevenly; the orthogonal inverse alone would carry points and turns into the
// wrong frame there, so both invert it in full (bit for bit the orthogonal inverse elsewhere).
void inverseRotation(BtMatrix3x3& out, const BtCoordSystem& global) {
    BtCoordSystem inverse;
    BaInvertBodyGlobal(inverse, global);
    inverse.getRotation(&out);
}

void throughInverse(BtPoint& out, const BtCoordSystem& global, const BtPoint& p) {
    BtCoordSystem inverse;
    BaInvertBodyGlobal(inverse, global);
    BtTransformPoint(&out, p, inverse);
}

}  // namespace

void BagBodyPointToGlobal(BtPoint& out, const BaGenericBody* body, const BtPoint& p) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystem(body, g);
    BtTransformPoint(&out, p, g);
}

void BagBodyPointToLocal(BtPoint& out, const BaGenericBody* body, const BtPoint& p) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystem(body, g);
    throughInverse(out, g, p);
}

void BagBodyPointToGlobalAt(BtPoint& out, const BaFrame* frame, const BaMapping* mapping, const BaGenericBody* body,
                            const BtPoint& p) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystemAt(g, frame, mapping, body);
    BtTransformPoint(&out, p, g);
}

void BagBodyPointToLocalAt(BtPoint& out, const BaFrame* frame, const BaMapping* mapping, const BaGenericBody* body,
                           const BtPoint& p) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystemAt(g, frame, mapping, body);
    throughInverse(out, g, p);
}

void BagBodyRotationAnglesAt(BtPoint& out, const BaFrame* frame, const BaReadOnlyBodyMapWrapper& view) {
    // Worked out aside, then handed over: nothing read can change on the way.
    BtPoint angles(0.0f, 0.0f, 0.0f);
    if (frame && view.map) BaBodyRotationAngles(angles, *frame, view);
    out = angles;
}

void BagBodyRotationToLocal(BtMatrix3x3& out, const BaGenericBody* body, const BtMatrix3x3& r) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystem(body, g);
    BtMatrix3x3 inverse;
    inverseRotation(inverse, g);
    out.setProduct(r, inverse);
}

void BagBodyRotationToLocalAt(BtMatrix3x3& out, const BaFrame* frame, const BaMapping* mapping,
                              const BaGenericBody* body, const BtMatrix3x3& r) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystemAt(g, frame, mapping, body);
    BtMatrix3x3 inverse;
    inverseRotation(inverse, g);
    out.setProduct(r, inverse);
}

// ---- one body of this animation

namespace {

// Gives each listed body of the animation's model that carries vertex effects its shape at
// the frame (a null frame: unposed), posing the model once for all, and recomputes its
// bounds: they then show the body as this animation poses it at that frame, whatever another
// animation of the same model (or this one at another frame) left in the shared vertices.
// Bodies of another model are left alone. The queries on bounds are const in their
// interface; what this changes is the shared model's posed state, as drawing does.
void shapeBodiesAt(const BagAnim& anim, const std::vector<BagBody*>& bodies, const BaFrame* frame) {
    const BagModel* model = anim.model();
    if (!model) return;
    auto ownSkinned = [&](const BagBody* b) {
        return b && b->bodyId >= 0 && model->body(b->bodyId) == b && b->effectVertices.count > 0;
    };
    // A body without vertex effects has one shape whatever the pose: no posing for it.
    if (std::none_of(bodies.begin(), bodies.end(), ownSkinned)) return;
    const_cast<BagAnim&>(anim).poseAllAt(frame);
    BtCoordSystem m;
    for (BagBody* b : bodies) {
        if (!ownSkinned(b)) continue;
        b->applyVertexEffects(0, b->effectVertices.count, anim.posedTransform(b, frame, m));
        if (!b->boundsValid) b->computeBounds();
    }
}

void boundsCentre(BtPoint& out, BagBody* body) {
    if (!body->boundsValid) body->computeBounds();
    out = BtPoint(0.5f * (body->minX + body->maxX), 0.5f * (body->minY + body->maxY), 0.5f * (body->minZ + body->maxZ));
}

}  // namespace

void BagAnim::globalCoordSystemInto(const BagBody* body, const BaFrame* frame, BtArray<BtCoordSystem>& globals,
                                    BtArray<bool>& done) const {
    auto fits = [&](const BagBody* b) {
        return b && b->bodyId >= 0 && b->bodyId < globals.count && b->bodyId < done.count;
    };
    if (!fits(body) || done.data[body->bodyId]) return;
    // The ancestors not yet done, nearest first, then filled from the top down: the walk
    // needs no recursion however deep the tree.
    std::vector<const BagBody*> chain;
    for (const BagBody* b = body; fits(b) && !done.data[b->bodyId]; b = b->parentBody) {
        chain.push_back(b);
        if (b->bodyId == 0 || chain.size() > static_cast<size_t>(globals.count)) break;
    }
    BtCoordSystem local, m;
    for (size_t i = chain.size(); i-- > 0;) {
        const BagBody* b = chain[i];
        const int id = b->bodyId;
        done.data[id] = true;
        if (id == 0) {
            // Where the model is drawn: the reference body's own frame places it.
            if (animModel && animModel->body(0) == b)
                referenceFrameAt(globals.data[0], frame);
            else
                globals.data[0].setDiagonal(1.0f);
            continue;
        }
        local = b->base;
        const BaUnlockedBodyMap* map = animMapping && frame ? animMapping->bodyMap(id) : nullptr;
        if (map) {
            BagBodyMapCoordSystemAt(m, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
            local.setProduct(m, local);
        }
        local.scaleLocal(b->bodyScale, b->bodyScale, b->bodyScale);
        const BagBody* parent = b->parentBody;
        if (fits(parent) && done.data[parent->bodyId])
            globals.data[id].setProduct(local, globals.data[parent->bodyId]);
        else
            globals.data[id] = local;
    }
}

namespace {

// A point through a body's global, or through its inverse.
void throughGlobal(BtPoint& out, const BtCoordSystem& global, const BtPoint& p, bool toLocal) {
    if (toLocal)
        throughInverse(out, global, p);
    else
        BtTransformPoint(&out, p, global);
}

}  // namespace

void BagAnim::bodyGlobalTransformAtFrameNumber(BtCoordSystem& out, const BagBody* body, int frameNumber) const {
    // Built aside: out may be a base that the walk up reads.
    BtCoordSystem global;
    // A motion without mapping has nothing to pose with: the static global answers.
    if (!hasMotion() || !animMapping) {
        BagBodyGlobalCoordSystem(body, global);
        toAnimationSpace(global, body, nullptr);
    } else {
        const BaFrame* frame = motionFrame(frameNumber);
        BagBodyGlobalCoordSystemAt(global, frame, animMapping, body);
        toAnimationSpace(global, body, frame);
    }
    out = global;
}

void BagAnim::bodyPointInSpace(BtPoint& out, const BagBody* body, const BtPoint& p, const BaFrame* frame, bool posed,
                               bool toLocal) const {
    BtCoordSystem g;
    if (posed)
        BagBodyGlobalCoordSystemAt(g, frame, animMapping, body);
    else
        BagBodyGlobalCoordSystem(body, g);
    toAnimationSpace(g, body, posed ? frame : nullptr);
    throughGlobal(out, g, p, toLocal);
}

void BagAnim::bodyPointToGlobalAtFrameNumber(BtPoint& out, const BagBody* body, const BtPoint& p,
                                             int frameNumber) const {
    BtCoordSystem g;
    bodyGlobalTransformAtFrameNumber(g, body, frameNumber);
    BtTransformPoint(&out, p, g);
}

void BagAnim::bodyOrigin(BtPoint& out, const BagBody* body) const {
    bodyPointInSpace(out, body, BtPoint(0.0f, 0.0f, 0.0f), nullptr, false, false);
}

// The flag ok is written last: it may be a flag of the body that the computation reads.
void BagAnim::bodyOriginAtCurrentFrame(BtPoint& out, const BagBody* body, bool& ok) const {
    if (!hasMotion()) {
        bodyOrigin(out, body);
        ok = true;
        return;
    }
    const BaFrame* frame = currentMotionFrame(false);
    if (frame) bodyPointInSpace(out, body, BtPoint(0.0f, 0.0f, 0.0f), frame, true, false);
    ok = frame != nullptr;
}

void BagAnim::bodyPointToLocalAtCurrentFrame(BtPoint& out, const BagBody* body, const BtPoint& p, bool& ok) const {
    if (!hasMotion()) {
        bodyPointInSpace(out, body, p, nullptr, false, true);
        ok = true;
        return;
    }
    const BaFrame* frame = currentMotionFrame(false);
    if (frame) bodyPointInSpace(out, body, p, frame, true, true);
    ok = frame != nullptr;
}

void BagAnim::bodyCentre(BtPoint& out, BagBody* body) const {
    BtPoint c;
    shapeBodiesAt(*this, {body}, nullptr);
    boundsCentre(c, body);
    bodyPointInSpace(out, body, c, nullptr, false, false);
}

void BagAnim::bodyCentreAtCurrentFrame(BtPoint& out, BagBody* body, bool& ok) const {
    if (!hasMotion()) {
        bodyCentre(out, body);
        ok = true;
        return;
    }
    const BaFrame* frame = currentMotionFrame(false);
    if (frame) {
        BtPoint c;
        shapeBodiesAt(*this, {body}, frame);
        boundsCentre(c, body);
        bodyPointInSpace(out, body, c, frame, true, false);
    }
    ok = frame != nullptr;
}

void BagAnim::bodyOriginAtFrameNumber(BtPoint& out, const BagBody* body, int frameNumber) const {
    const BtPoint origin(0.0f, 0.0f, 0.0f);
    if (animModel && animMapping && animMotion && frameNumber != -1)
        bodyPointInSpace(out, body, origin, motionFrame(frameNumber), true, false);
    else
        bodyPointInSpace(out, body, origin, nullptr, false, false);
}

void BagAnim::bodyCentreAtFrameNumber(BtPoint& out, BagBody* body, int frameNumber) const {
    BtPoint c;
    const bool posed = animModel && animMapping && animMotion && frameNumber != -1;
    const BaFrame* frame = posed ? motionFrame(frameNumber) : nullptr;
    shapeBodiesAt(*this, {body}, frame);
    boundsCentre(c, body);
    bodyPointInSpace(out, body, c, frame, posed, false);
}

void BagAnim::bodyPointToLocalAtFrameNumber(BtPoint& out, const BagBody* body, const BtPoint& p,
                                            int frameNumber) const {
    if (animModel && animMapping && animMotion)
        bodyPointInSpace(out, body, p, animMotion->findFrame(frameNumber), true, true);
    else
        bodyPointInSpace(out, body, p, nullptr, false, true);
}

// ---- several bodies over a tree of animations

namespace {

const BagAnim* treeRoot(const BagAnim* a) {
    while (a->parent) a = a->parent;
    return a;
}

// The entries grouped by animation, groups in order of first appearance.
struct Group {
    BagAnim* anim;
    std::vector<int> entries;
};

std::vector<Group> groupByAnimation(const BtArray<BagAnimBody_t>& bodies) {
    std::vector<Group> groups;
    std::unordered_map<const BagAnim*, size_t> at;
    for (int i = 0; i < bodies.count; ++i) {
        BagAnim* a = bodies.data[i].animation;
        if (!a) continue;
        auto [it, fresh] = at.emplace(a, groups.size());
        if (fresh) groups.push_back({a, {}});
        groups[it->second].entries.push_back(i);
    }
    return groups;
}

// The frame each group's animation is posed at; false to leave the group out.
using GroupFrame = bool (*)(const BagAnim& a, const void* context, const BaFrame*& frame);

}  // namespace

namespace {

struct AtFrame {
    const BagAnim* reference;
    int frameNumber;
    const BagAnim* root;  // of the asking animation's tree
};

// The frame an animation is posed at for a frame asked in the reference's numbering. Taken
// through the root, so that an animation not below the reference (the reference's parent, a
// sibling) is posed at the same frame it is carried at, not at the asked number read as its
// own.
int frameAskedOf(const AtFrame& at, const BagAnim& a) {
    return at.reference ? BagAnim::convertFrame(at.root, at.reference, at.frameNumber, &a)
                        : BagAnim::frameInDescendant(nullptr, &a, at.frameNumber);
}

bool currentFrameOf(const BagAnim& a, const void*, const BaFrame*& frame) {
    frame = a.hasMotion() ? a.currentMotionFrame(false) : nullptr;
    return !(a.mapping() && a.hasMotion() && !frame);
}

bool numberedFrameOf(const BagAnim& a, const void* context, const BaFrame*& frame) {
    const auto* at = static_cast<const AtFrame*>(context);
    const int f = frameAskedOf(*at, a);
    frame = a.motion() ? a.motionFrame(f) : nullptr;
    return !(a.mapping() && a.motion() && !frame);
}

// What carries an animation's space into the root's: the world transforms of the animations
// on the way, at the frames the bodies are posed at.
using CarryToRoot = void (*)(const BagAnim& root, const BagAnim& a, const void* context, BtCoordSystem& out);

void carryAtCurrentFrames(const BagAnim& root, const BagAnim& a, const void*, BtCoordSystem& out) {
    root.transformFromAtCurrentFrames(out, &a);
}

void carryAtNumberedFrame(const BagAnim& root, const BagAnim& a, const void* context, BtCoordSystem& out) {
    const auto* at = static_cast<const AtFrame*>(context);
    // The frame a is posed at, in a's numbering, as numberedFrameOf finds it.
    root.transformFromAtFrame(out, &a, frameAskedOf(*at, a), nullptr);
}

// A body's bounds in its own frame, as read for one entry.
struct EntryBounds {
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
};

// With `bounds`, each valid entry's body bounds too, read right after its animation gave
// its bodies their shape at the group's frame: a later group of an animation that shares the
// model reshapes the same bodies.
void globalsOfGroups(const BagAnim& self, BtArray<BtCoordSystem>& out, BtArray<bool>& valid,
                     const BtArray<BagAnimBody_t>& bodies, GroupFrame frameOf, CarryToRoot carryOf,
                     const void* context, std::vector<EntryBounds>* bounds = nullptr) {
    if (bounds) bounds->assign(static_cast<size_t>(std::max(bodies.count, 0)), EntryBounds());
    out.setCount(bodies.count);
    valid.setCount(bodies.count);
    for (int i = 0; i < bodies.count; ++i) {
        out.data[i].setDiagonal(1.0f);
        valid.data[i] = false;
    }
    const BagAnim* root = treeRoot(&self);
    BtCoordSystem toRoot, selfToRoot, carry, inverse;
    carryOf(*root, self, context, selfToRoot);
    // Placements may scale: the orthogonal inverse undoes them, where a rigid one would not; a
    // child hung on a body turned on a base scaled unevenly is carried through a sheared
    // frame, inverted in full.
    BaInvertBodyGlobal(inverse, selfToRoot);
    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> done;
    for (const Group& g : groupByAnimation(bodies)) {
        const BagAnim& a = *g.anim;
        const BaFrame* frame = nullptr;
        if (!a.model() || !frameOf(a, context, frame)) continue;
        const int n = a.model()->bodies.count;
        globals.setCount(n);
        done.setCount(n);
        for (int i = 0; i < n; ++i) done.data[i] = false;
        for (int e : g.entries) a.globalCoordSystemInto(bodies.data[e].body, frame, globals, done);
        carryOf(*root, a, context, toRoot);
        carry.setProduct(toRoot, inverse);
        std::vector<BagBody*> shaped;
        for (int e : g.entries) {
            BagBody* b = bodies.data[e].body;
            if (!b || b->bodyId < 0 || b->bodyId >= n || !done.data[b->bodyId]) continue;
            out.data[e].setProduct(globals.data[b->bodyId], carry);
            valid.data[e] = true;
            shaped.push_back(b);
        }
        if (!bounds) continue;
        shapeBodiesAt(a, shaped, frame);
        for (int e : g.entries) {
            if (!valid.data[e]) continue;
            BagBody* b = bodies.data[e].body;
            // computeBounds gives a body without elements or bones the box -1..1.
            if (!b->boundsValid) b->computeBounds();
            EntryBounds& box = (*bounds)[static_cast<size_t>(e)];
            box = EntryBounds{{b->minX, b->minY, b->minZ}, {b->maxX, b->maxY, b->maxZ}};
        }
    }
}

void cornersOf(BtArray<BtPoint>& out, const BtArray<BtCoordSystem>& globals, const BtArray<bool>& valid,
               const std::vector<EntryBounds>& bounds) {
    out.setCount(0);
    BtDArray<BtPoint> box;
    for (int i = 0; i < valid.count; ++i) {
        if (!valid.data[i]) continue;
        const EntryBounds& b = bounds[static_cast<size_t>(i)];
        BtBoxCorners(box, b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]);
        for (int k = 0; k < 8; ++k) {
            BtPoint p;
            BtTransformPoint(&p, box.data[k], globals.data[i]);
            out.append(p);
        }
    }
}

}  // namespace

void BagAnim::bodyGlobalTransforms(BtArray<BtCoordSystem>& out, BtArray<bool>& valid,
                                   const BtArray<BagAnimBody_t>& bodies) const {
    globalsOfGroups(*this, out, valid, bodies, currentFrameOf, carryAtCurrentFrames, nullptr);
}

void BagAnim::bodyGlobalTransformsAtFrame(BtArray<BtCoordSystem>& out, BtArray<bool>& valid,
                                          const BtArray<BagAnimBody_t>& bodies, const BagAnim* reference,
                                          int frameNumber) const {
    AtFrame at{reference, frameNumber, treeRoot(this)};
    // Carried through the animations above at the same frame the bodies are posed at: a
    // child hung on a posed body of its parent sits on that body as it is at this frame, not
    // as it is at the current one (the current frames would put a body posed at one frame on
    // a parent posed at another).
    globalsOfGroups(*this, out, valid, bodies, numberedFrameOf, carryAtNumberedFrame, &at);
}

void BagAnim::bodyBoxCorners(BtArray<BtPoint>& out, const BtArray<BagAnimBody_t>& bodies) const {
    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> valid;
    std::vector<EntryBounds> bounds;
    globalsOfGroups(*this, globals, valid, bodies, currentFrameOf, carryAtCurrentFrames, nullptr, &bounds);
    cornersOf(out, globals, valid, bounds);
}

void BagAnim::bodyBoxCornersAtFrame(BtArray<BtPoint>& out, const BtArray<BagAnimBody_t>& bodies,
                                    const BagAnim* reference, int frameNumber) const {
    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> valid;
    std::vector<EntryBounds> bounds;
    AtFrame at{reference, frameNumber, treeRoot(this)};
    globalsOfGroups(*this, globals, valid, bodies, numberedFrameOf, carryAtNumberedFrame, &at, &bounds);
    cornersOf(out, globals, valid, bounds);
}

bool BagAnim::boundingBoxAtFrame(BtArray<BtPoint>& out, const BtArray<BagAnimBody_t>& bodies, const BagAnim* reference,
                                 int frameNumber) const {
    BtDArray<BtPoint> corners;
    bodyBoxCornersAtFrame(corners, bodies, reference, frameNumber);
    if (corners.count == 0) return false;
    const float big = std::numeric_limits<float>::max();
    float lo[3] = {big, big, big}, hi[3] = {-big, -big, -big};
    for (int i = 0; i < corners.count; ++i) {
        const BtPoint& p = corners.data[i];
        const float v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            if (v[a] < lo[a]) lo[a] = v[a];
            if (v[a] > hi[a]) hi[a] = v[a];
        }
    }
    BtBoxCorners(out, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    return true;
}

namespace {

// The mean of the points pointOf gives for the pairs (animation i, body i); a pair it
// declines does not count. False, out untouched, when no pair counts.
// pointOf is handed the pair's position k too.
template <class PointOf>
bool centroidOf(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies, PointOf&& pointOf) {
    int n = 0;
    BtPoint sum(0.0f, 0.0f, 0.0f);
    BtListIterator<BagAnim*> a(anims);
    size_t k = 0;
    for (BtListIterator<BagBody*> b(bodies); b && a; ++b, ++a, ++k) {
        BtPoint p;
        if (!*a || !*b || !pointOf(k, **a, *b, p)) continue;
        sum += p;
        ++n;
    }
    if (n < 1) return false;
    out = BtPoint(sum.x / n, sum.y / n, sum.z / n);
    return true;
}

}  // namespace

namespace {

// Where each animation of many pairs lies under `top`: the sum of the frame offsets up to top
// and the transform into top's space, each made from its parent's. The pairs of a deep tree
// then cost one walk up it in all, not one per pair. An animation not below top (top's parent,
// a sibling, another tree) is carried up to its root and from there down into top's space, at
// the frame top's number names in it, as the transforms of several bodies carry it.
class PlacesUnder {
public:
    struct Place {
        long long offsets = 0;
        BtCoordSystem toTop = BtCoordSystem::identity;
    };

    // atFrame: the world transforms at top's frame frameNumber; else the current ones.
    PlacesUnder(const BagAnim* top, bool atFrame, long long frameNumber)
        : m_top(top), m_atFrame(atFrame), m_frameNumber(frameNumber) {}

    const Place& of(const BagAnim* anim) {
        std::vector<const BagAnim*> chain;  // the animations not yet placed, nearest first
        const Place* above = nullptr;
        const BagAnim* a = anim;
        for (; a && a != m_top; a = a->parent) {
            if (const auto found = m_places.find(a); found != m_places.end()) {
                above = &found->second;
                break;
            }
            chain.push_back(a);
        }
        if (!above) above = a ? &m_topPlace : &aboveRoot();
        BtCoordSystem w;
        for (size_t i = chain.size(); i-- > 0;) {
            const BagAnim* c = chain[i];
            Place place;
            place.offsets = above->offsets + c->frameOffset;
            if (m_atFrame) {
                const long long f = m_frameNumber - place.offsets;
                c->worldTransformAtFrame(w, f < INT32_MIN || f > INT32_MAX ? -1 : static_cast<int>(f), nullptr);
            } else {
                c->worldTransform(w, false);
            }
            w.postMultiply(above->toTop);
            place.toTop = w;
            above = &(m_places[c] = place);
        }
        return *above;
    }

    // The animation's own frame number: frameNumber in its numbering.
    int frameOf(const BagAnim* anim) {
        const long long f = m_frameNumber - of(anim).offsets;
        return static_cast<int>(std::clamp<long long>(f, INT32_MIN, INT32_MAX));
    }

private:
    // What lies above a root, seen from top: minus top's offsets up to its root, and the
    // inverse of top's transform into its root's space (placements may scale or shear: the
    // inverse is taken in full).
    const Place& aboveRoot() {
        if (!m_top) return m_topPlace;
        if (!m_aboveRootReady) {
            long long sum = 0;
            for (const BagAnim* t = m_top; t; t = t->parent) sum += t->frameOffset;
            PlacesUnder fromRoot(nullptr, m_atFrame, m_frameNumber + sum);
            m_aboveRoot.offsets = -sum;
            BaInvertBodyGlobal(m_aboveRoot.toTop, fromRoot.of(m_top).toTop);
            m_aboveRootReady = true;
        }
        return m_aboveRoot;
    }

    const BagAnim* m_top;
    bool m_atFrame;
    long long m_frameNumber;
    Place m_topPlace;
    Place m_aboveRoot;
    bool m_aboveRootReady = false;
    std::unordered_map<const BagAnim*, Place> m_places;
};

// Global coordinate systems of the bodies of one model posed at one frame through a mapping
// (a null frame or mapping: the static ones), each made from its parent's, so that the bodies
// of a deep chain cost one walk in all.
class BodyGlobals {
public:
    // root and its frame: the animation's reference body, whose frame places the bodies below
    // it in the animation's space.
    BodyGlobals(const BaFrame* frame, const BaMapping* mapping, const BaGenericBody* root,
                const BtCoordSystem& rootFrame)
        : m_frame(frame), m_mapping(mapping), m_root(root), m_rootFrame(rootFrame) {}

    const BtCoordSystem& of(const BaGenericBody* body) {
        std::vector<const BaGenericBody*> chain;  // not yet known, nearest first
        const BtCoordSystem* above = &BtCoordSystem::identity;
        const BaGenericBody* up = body;
        for (; up && up->id() != 0; up = up->parent()) {
            if (const auto found = m_globals.find(up); found != m_globals.end()) {
                above = &found->second;
                break;
            }
            // A looping chain ends after as many steps as a model can have bodies.
            if (chain.size() > static_cast<size_t>(BaMaxBodyWalkSteps)) break;
            chain.push_back(up);
        }
        // The walk reached the reference body: its frame places the chain.
        if (up && up == m_root) above = &m_rootFrame;
        for (size_t i = chain.size(); i-- > 0;) {
            const BaGenericBody* b = chain[i];
            // diag(s)·M·B, then the parent's global: the steps of the walk to the root.
            BtCoordSystem g = BtCoordSystem::identity;
            BagApplyBodyPoseStep(g, m_frame, m_mapping, b);
            g.postMultiply(*above);
            g.m[3][3] = 1.0f;
            above = &(m_globals[b] = g);
        }
        return *above;
    }

private:
    const BaFrame* m_frame;
    const BaMapping* m_mapping;
    const BaGenericBody* m_root;
    BtCoordSystem m_rootFrame;
    std::unordered_map<const BaGenericBody*, BtCoordSystem> m_globals;
};

// The body globals of each animation of a centroid, made on its first pair.
class GlobalsByAnimation {
public:
    BodyGlobals& of(const BagAnim& anim, const BaFrame* frame, const BaMapping* mapping) {
        if (const auto found = m_byAnim.find(&anim); found != m_byAnim.end()) return found->second;
        BtCoordSystem rootFrame;
        anim.referenceFrameAt(rootFrame, mapping ? frame : nullptr);
        const BaGenericBody* root = anim.model() ? anim.model()->body(0) : nullptr;
        return m_byAnim.try_emplace(&anim, frame, mapping, root, rootFrame).first->second;
    }

private:
    std::unordered_map<const BagAnim*, BodyGlobals> m_byAnim;
};

// The centre of each pair's body bounds, the body shaped as the pair's animation shows it at
// the frame frameOf gives (a pair it declines gets none): the pairs of one animation are
// shaped together, and read before the next animation shapes a model they may share.
template <class FrameOf>
std::vector<BtPoint> shapedCentres(const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies, FrameOf&& frameOf) {
    std::vector<BtPoint> centres;
    std::vector<std::pair<const BagAnim*, std::vector<size_t>>> groups;
    std::unordered_map<const BagAnim*, size_t> at;
    std::vector<BagBody*> pairBodies;
    BtListIterator<BagAnim*> a(anims);
    for (BtListIterator<BagBody*> b(bodies); b && a; ++b, ++a) {
        pairBodies.push_back(*b);
        if (!*a || !*b) continue;
        auto [it, fresh] = at.emplace(*a, groups.size());
        if (fresh) groups.push_back({*a, {}});
        groups[it->second].second.push_back(pairBodies.size() - 1);
    }
    centres.assign(pairBodies.size(), BtPoint(0.0f, 0.0f, 0.0f));
    std::vector<BagBody*> shaped;
    for (const auto& [anim, pairs] : groups) {
        const BaFrame* frame = nullptr;
        if (!frameOf(*anim, frame)) continue;
        shaped.clear();
        for (size_t k : pairs) shaped.push_back(pairBodies[k]);
        shapeBodiesAt(*anim, shaped, frame);
        for (size_t k : pairs) boundsCentre(centres[k], pairBodies[k]);
    }
    return centres;
}

// The centroid of the pairs' body origins, or (with centres) of their bounds' centres, each
// body posed as its animation shows it at the frame frameOf gives, and carried into the space
// of the animation that `places` is taken under; false when no pair counts.
template <class FrameOf>
bool posedCentroid(bool centres, BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                   PlacesUnder& places, FrameOf& frameOf) {
    GlobalsByAnimation globals;
    const std::vector<BtPoint> centreOf = centres ? shapedCentres(anims, bodies, frameOf) : std::vector<BtPoint>();
    return centroidOf(out, anims, bodies, [&](size_t k, const BagAnim& anim, BagBody* body, BtPoint& p) {
        const BaFrame* frame = nullptr;
        if (!frameOf(anim, frame)) return false;
        BodyGlobals& g = frame ? globals.of(anim, frame, anim.mapping()) : globals.of(anim, nullptr, nullptr);
        BtPoint q;
        BtTransformPoint(&q, centres ? centreOf[k] : BtPoint(0.0f, 0.0f, 0.0f), g.of(body));
        BtTransformPoint(&p, q, places.of(&anim).toTop);
        return true;
    });
}

}  // namespace

void BagAnim::bodiesCentroidAtFrame(bool centres, BtPoint& out, const BtList<BagAnim*>& anims,
                                    const BtList<BagBody*>& bodies, int frameNumber, bool& ok) const {
    PlacesUnder places(this, true, frameNumber);
    // The frame a pair is posed at; false when the pair does not count.
    auto frameOf = [&](const BagAnim& anim, const BaFrame*& frame) {
        const int f = places.frameOf(&anim);
        if (anim.model() && anim.mapping() && anim.motion() && !anim.hasMotionFrame(f)) return false;
        // Posed at the frame when the animation can pose; else where the body rests.
        const bool posed = anim.model() && anim.mapping() && anim.motion() && f != -1;
        frame = posed ? anim.motionFrame(f) : nullptr;
        return true;
    };
    ok = posedCentroid(centres, out, anims, bodies, places, frameOf);
}

void BagAnim::bodyOriginsCentroidAtFrame(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                                         int frameNumber, bool& ok) const {
    bodiesCentroidAtFrame(false, out, anims, bodies, frameNumber, ok);
}

void BagAnim::bodyCentresCentroidAtFrame(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                                         int frameNumber, bool& ok) const {
    bodiesCentroidAtFrame(true, out, anims, bodies, frameNumber, ok);
}

void BagAnim::bodiesCentroid(bool centres, BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                             bool& ok) const {
    PlacesUnder places(this, false, 0);
    // The frame a pair is posed at; false when the pair does not count.
    auto frameOf = [](const BagAnim& anim, const BaFrame*& frame) {
        if (!anim.model()) return false;
        frame = nullptr;
        if (anim.hasMotion()) {
            // Without a current motion frame the body has no position to count.
            frame = anim.currentMotionFrame(false);
            if (!frame) return false;
        }
        return true;
    };
    ok = posedCentroid(centres, out, anims, bodies, places, frameOf);
}

void BagAnim::bodyOriginsCentroid(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                                  bool& ok) const {
    bodiesCentroid(false, out, anims, bodies, ok);
}

void BagAnim::bodyCentresCentroid(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                                  bool& ok) const {
    bodiesCentroid(true, out, anims, bodies, ok);
}

// ---- deformed geometry

BagVertex* BagAnim::nearestVertexAtFrame(const BtPoint& pIn, BagBody* body, const BaFrame* frame) {
    if (!body) return nullptr;
    // Copied first: the point may be a vertex of the body that the effects move.
    const BtPoint p = pIn;
    applyAllBodyEffectsAtFrame(body, frame);
    // A vertex whose distance is not a number (a NaN coordinate) is passed over: listed first,
    // it would win, as no later distance is below NaN. Squares in double: no overflow to a
    // tie of infinities between far vertices.
    BagVertex* best = nullptr;
    BagVertex* firstListed = nullptr;  // the answer when no distance is a number
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < body->vertices.count; ++i) {
        BagVertex* v = body->vertices.data[i];
        if (!v) continue;
        if (!firstListed) firstListed = v;
        const double dx = double(v->x) - p.x, dy = double(v->y) - p.y, dz = double(v->z) - p.z;
        const double d = dx * dx + dy * dy + dz * dz;
        if (std::isnan(d)) continue;
        if (!best || d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    return best ? best : firstListed;
}

void BagAnim::surfacePointAtFrame(BtPoint& out, BagBody* body, const BaFrame* frame, BagVertex* const vertices[3],
                                  const BtPoint& weightsIn) {
    if (!vertices[0] || !vertices[1] || !vertices[2]) return;
    // Copied first: the weights may lie in a vertex of the body that the effects move.
    const BtPoint weights = weightsIn;
    if (frame && body) applyAllBodyEffectsAtFrame(body, frame);
    const BagVertex& a = *vertices[0];
    const BagVertex& b = *vertices[1];
    const BagVertex& c = *vertices[2];
    out = BtPoint(weights.x * a.x + weights.y * b.x + weights.z * c.x,
                  weights.x * a.y + weights.y * b.y + weights.z * c.y,
                  weights.x * a.z + weights.y * b.z + weights.z * c.z);
}

void BagAnim::nearestSurfacePointAtFrame(BtPoint& weights, float* sideOut, BagVertex* vertices[3], const BtPoint& pIn,
                                         BagBody* body, const BaFrame* frame) {
    if (!body) return;
    // Copied first: the point may be a vertex of the body that the effects move.
    const BtPoint p = pIn;
    if (frame) applyAllBodyEffectsAtFrame(body, frame);
    BagVertex* found[3] = {nullptr, nullptr, nullptr};
    BtPoint q;
    float side = 0.0f;
    BagBodyNearestSurfacePoint(q, body, p, &side, found);
    // The outputs are written once everything is read: they may lie in the vertices read.
    if (!found[0]) {
        if (sideOut) *sideOut = side;
        return;  // without a face there is no triangle to weigh the point in
    }
    const BtPoint triangle[3] = {*found[0], *found[1], *found[2]};
    const float at[3] = {q.x, q.y, q.z};
    BtPoint w;
    BtBarycentric(&w, at, triangle);
    if (sideOut) *sideOut = side;
    if (vertices)
        for (int i = 0; i < 3; ++i) vertices[i] = found[i];
    weights = w;
}
