// Posing an animated model: the body-map table, the motion transform of one body at a frame,
// posing every body, the placement with its compose and decompose helpers, and the transforms
// between an animation, its parent body and the animations above it, now and at a frame.
#include <cmath>

#include "animmodel/anim.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_walk.h"
#include "mapping/motion.h"
#include "modeldata/localize_geometry.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "toolkit/rotation.h"

// ---- free functions

void BagBodyMapCoordSystemAt(BtCoordSystem& out, const BaFrame* frame, const BaReadOnlyBodyMapWrapper& view) {
    out.setDiagonal(1.0f);
    // A missing frame cannot drive the degrees of freedom: the body counts as unmapped.
    if (frame && view.map) BaApplyBodyMap(out, *frame, view);
}

void BagBodyMapCoordSystemAt(BtCoordSystem& out, const BaFrame* frame, const BaUnlockedBodyMap* bodyMap) {
    BagBodyMapCoordSystemAt(out, frame, BaReadOnlyBodyMapWrapper(bodyMap, nullptr));
}

void BagMappedBodyCoordSystem(BtCoordSystem& out, const BaFrame* frame, const BaMapping* mapping,
                              const BaGenericBody* body) {
    const BaUnlockedBodyMap* map = (mapping && body) ? mapping->bodyMap(body->id()) : nullptr;
    BagBodyMapCoordSystemAt(out, frame, map);
}

void BagApplyBodyPoseStep(BtCoordSystem& out, const BaFrame* frame, const BaMapping* mapping,
                          const BaGenericBody* body) {
    // Built aside: out may be the body's own base, read after the scale and the motion step.
    BtCoordSystem posed = out;
    const float s = body->scale();
    posed.scaleGlobal(s, s, s);
    BtCoordSystem step;
    BagMappedBodyCoordSystem(step, frame, mapping, body);
    posed.postMultiply(step);
    body->baseCoordSystem(step);
    posed.postMultiply(step);
    out = posed;
}

void BagBodyGlobalCoordSystemAt(BtCoordSystem& out, const BaFrame* frame, const BaMapping* mapping,
                                const BaGenericBody* body) {
    // Built aside: out may be a base on the path that the walk still reads.
    BtCoordSystem global;
    global.setDiagonal(1.0f);
    // A looping parent chain ends after as many steps as a model can have bodies.
    int steps = 0;
    for (const BaGenericBody* b = body; b && b->id() != 0 && steps < BaMaxBodyWalkSteps; b = b->parent(), ++steps)
        BagApplyBodyPoseStep(global, frame, mapping, b);
    global.m[3][3] = 1.0f;
    out = global;
}

void BagBodyGlobalCoordSystemInto(BtCoordSystem& out, const BaGenericBody* body) {
    BagBodyGlobalCoordSystem(body, out);
}

void BagComposeCoordSystem(BtCoordSystem& out, const BtPoint& origin, const BtMatrix3x3& rotation,
                           const BtPoint& scale) {
    out.setDiagonal(1.0f);
    out.setOrigin(origin);
    out.setRotation(rotation);
    out.scaleLocal(scale.x, scale.y, scale.z);
}

void BagComposeCoordSystem(BtCoordSystem& out, const BtPoint& origin, const BtPoint& angles, const BtPoint& scale) {
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    r.rotateLocalZ(angles.z);
    r.rotateLocalY(angles.y);
    r.rotateLocalX(angles.x);
    BagComposeCoordSystem(out, origin, r, scale);
}

void BagDecomposeCoordSystem(BtPoint& origin, BtPoint& angles, BtPoint& scale, const BtCoordSystem& cs) {
    cs.getOrigin(&origin);
    BtMatrix3x3 r;
    float lengths[3];
    for (int i = 0; i < 3; ++i) {
        const float len = std::sqrt(cs.m[i][0] * cs.m[i][0] + cs.m[i][1] * cs.m[i][1] + cs.m[i][2] * cs.m[i][2]);
        lengths[i] = len;
        for (int j = 0; j < 3; ++j) {
            // A collapsed axis has no direction: its own unit axis keeps the angles finite.
            r.m[i][j] = len > 0.0f ? cs.m[i][j] / len : (i == j ? 1.0f : 0.0f);
        }
    }
    // A mirrored frame (one or three axes turned over) has unit rows of determinant -1, which
    // no angles give: the mirror goes into a negative scale on x, so that composing the parts
    // gives the frame back.
    const float det = r.determinant();
    if (det < 0.0f) {
        lengths[0] = -lengths[0];
        for (int j = 0; j < 3; ++j) r.m[0][j] = -r.m[0][j];
    }
    scale = BtPoint(lengths[0], lengths[1], lengths[2]);
    BagRotationAnglesZYX(angles, r);
}

void BagRotationAnglesZYX(BtPoint& angles, const BtMatrix3x3& rotation) {
    static constexpr int kOrder[3] = {3, 2, 1};
    float a[3];
    BtMatrix3x3ToEuler(a, kOrder, rotation);
    angles = BtPoint(a[0], a[1], a[2]);
}

// ---- body-map table and posing

void BagAnim::setMapping(BaAnimMapping* mapping) {
    animMapping = mapping;
    buildBodyMapTable();
    setUpSliders();
}

bool BagAnim::bodyMapTableStale() const {
    // A mapping set through the field (the old one perhaps deleted) is another mapping, even
    // at the old one's address: the table points into the one it was built from. A map given
    // another id through its field moves too: the mapping's own lookup follows it, and this
    // table must give the same map for the same id.
    if (animMapping != m_bodyMapTableMapping) return true;
    return animMapping && (animMapping->serial != m_bodyMapTableSerial ||
                           animMapping->bodyMaps.changes != m_bodyMapTableChanges ||
                           BaBodyMapId::moves() != m_bodyMapTableMoves);
}

void BagAnim::followMappingBodyMaps() {
    if (bodyMapTableStale()) buildBodyMapTable();
}

void BagAnim::buildBodyMapTable() {
    // Transforms posed through the old table are not this one's.
    dropPoseScratch();
    BaAnimMapping* mapping = animMapping;
    m_bodyMapTableMapping = mapping;
    m_bodyMapTableSerial = mapping ? mapping->serial : 0;
    m_bodyMapTableChanges = mapping ? mapping->bodyMaps.changes : 0;
    m_bodyMapTableMoves = BaBodyMapId::moves();
    bodyMaps.setCount(0);
    if (mapping) {
        int largest = 0;
        for (BtListIterator<BaUnlockedBodyMap*> it(mapping->bodyMaps); it; ++it) {
            const int id = (*it)->bodyId;
            if (id > largest && id <= BagMaxBodyId) largest = id;
        }
        bodyMaps.setCount(largest + 1);
        for (int i = 0; i < bodyMaps.count; ++i) bodyMaps.data[i] = BaWritableBodyMapWrapper();
        // Ids outside the body range name no body and would size the table from a file.
        for (BtListIterator<BaUnlockedBodyMap*> it(mapping->bodyMaps); it; ++it) {
            const int id = (*it)->bodyId;
            if (id < 0 || id > BagMaxBodyId) continue;
            bodyMaps.data[id].map = *it;
            bodyMaps.data[id].held = &mapping->held;
        }
    }
}

bool BagAnim::bodyMotionTransform(BtCoordSystem& out, const BagBody* body, const BaFrame* frame) const {
    if (!animMapping || !hasMotion() || !body || !frame) return false;
    const BaWritableBodyMapWrapper map = bodyMap(body->bodyId);
    if (map.isNull()) return false;
    BagBodyMapCoordSystemAt(out, frame, map.view());
    return true;
}

void BagAnim::poseBodies(BagBody* body, const BaFrame* frame) {
    if (!body) return;
    // Transforms are remembered only for the frame the scratch was opened for: posing at any
    // other frame must not leave them standing for the frame opened.
    const bool record = frame && frame == m_poseScratchFrame;
    if (!record) dropPoseScratch();
    // An explicit stack: a long chain of bodies must not exhaust the call stack.
    poseStack.clear();
    poseStack.push_back(body);
    BtCoordSystem m;
    while (!poseStack.empty()) {
        BagBody* b = poseStack.back();
        poseStack.pop_back();
        const int id = b->bodyId;
        const bool moved = frame && bodyMotionTransform(m, b, frame);
        if (moved) {
            b->updatePoseGlobal(m);
        } else {
            b->updatePoseGlobal(BtCoordSystem::identity);
        }
        // Remember the transform, so that the effects and the draw of the same frame need not
        // evaluate the body map again.
        if (record && id >= 0 && static_cast<size_t>(id) < poseHasTransform.size() &&
            static_cast<size_t>(id) < poseTransforms.size()) {
            poseHasTransform[id] = moved ? 2 : 1;
            if (moved) poseTransforms[id] = m;
        }
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) poseStack.push_back(b->children.data[i]);
    }
}

void BagAnim::openPoseScratch(const BaFrame* frame) {
    followMappingBodyMaps();
    const size_t n = static_cast<size_t>(bodyMaps.count);
    if (poseTransforms.size() < n) poseTransforms.resize(n);
    poseHasTransform.assign(n, 0);
    m_poseScratchFrame = frame;
}

int BagAnim::poseScratchState(int bodyId, const BaFrame* frame) const {
    if (!frame || frame != m_poseScratchFrame || bodyId < 0) return 0;
    const size_t id = static_cast<size_t>(bodyId);
    // Ids past the scratch have no body map, so they are never moved.
    if (id >= poseHasTransform.size()) return 1;
    const int state = poseHasTransform[id];
    return state == 2 && id >= poseTransforms.size() ? 0 : state;
}

void BagAnim::poseAllKeepingScratch(const BaFrame* frame) {
    if (!animModel) return;  // nothing to pose, and the sliders belong to the model
    openPoseScratch(frame);
    poseBodies(animModel->body(0), frame);
    applySliders(frame);
}

void BagAnim::poseAllAt(const BaFrame* frame) {
    poseAllKeepingScratch(frame);
    // Its caller cannot tell when the frame changes: nothing of this one is kept.
    dropPoseScratch();
}

const BtCoordSystem* BagAnim::posedTransform(const BagBody* body, const BaFrame* frame, BtCoordSystem& scratch) const {
    if (!frame || !body) return nullptr;
    const int state = poseScratchState(body->bodyId, frame);
    if (state == 2) return &poseTransforms[static_cast<size_t>(body->bodyId)];
    if (state == 0 && bodyMotionTransform(scratch, body, frame)) return &scratch;
    return nullptr;
}

void BagAnim::applyFrame(const BaFrame* frame) {
    if (!animModel) return;
    poseAllKeepingScratch(frame);
    const BtDArray<BagBody*>& table = animModel->bodies;
    BtCoordSystem m;
    for (int id = 0; id < table.count; ++id) {
        BagBody* b = table.data[id];
        if (!b || b->effectVertices.count == 0) continue;
        b->applyVertexEffects(posedTransform(b, frame, m));
    }
    // The frame may change or go before the next read: nothing of this one is kept.
    dropPoseScratch();
}

// ---- the animation's space

bool BagAnim::referenceFrameAt(BtCoordSystem& out, const BaFrame* frame) const {
    // Built aside: out may be the reference body's own base, read here.
    BtCoordSystem r = BtCoordSystem::identity;
    if (const BagBody* root = animModel ? animModel->body(0) : nullptr) {
        // The draw multiplies the reference body's matrix, its motion and its scale onto the
        // placement before any other body, as its posed global does: the same step here.
        BagApplyBodyPoseStep(r, frame, animMapping, root);
        r.m[3][3] = 1.0f;
    }
    // A model never placed keeps every answer as the walk below body 0 gives it, bit for bit.
    const bool placed = !(r == BtCoordSystem::identity);
    out = placed ? r : BtCoordSystem::identity;
    return placed;
}

void BagAnim::toAnimationSpace(BtCoordSystem& global, const BagBody* body, const BaFrame* frame) const {
    // Only a body of this animation's model is drawn under its reference body.
    if (!animModel || !body || body->bodyId < 0 || animModel->body(body->bodyId) != body) return;
    BtCoordSystem r;
    if (!referenceFrameAt(r, frame)) return;
    BtCoordSystem placed = global;
    placed.postMultiply(r);
    placed.m[3][3] = 1.0f;
    global = placed;
}

void BagAnim::bodyGlobalTransform(BtCoordSystem& out, const BagBody* body, bool) const {
    // Built aside: out may be a base that the walk up reads.
    BtCoordSystem global;
    if (!hasMotion()) {
        BagBodyGlobalCoordSystem(body, global);
        toAnimationSpace(global, body, nullptr);
    } else if (const BaFrame* frame = currentMotionFrame(false)) {
        BagBodyGlobalCoordSystemAt(global, frame, animMapping, body);
        toAnimationSpace(global, body, frame);
    } else {
        global.setDiagonal(1.0f);
    }
    out = global;
}

void BagAnim::bodyGlobalTransformById(BtCoordSystem& out, int bodyId, bool unused) const {
    const BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
    if (!body) {
        out.setDiagonal(1.0f);
        return;
    }
    bodyGlobalTransform(out, body, unused);
}

// ---- placement

void BagAnim::multiplyTransform(const BtCoordSystem& cs) {
    placement.postMultiply(cs);
}

void BagAnim::setTransform(const BtPoint& origin, const BtPoint& angles, const BtPoint& scale) {
    BagComposeCoordSystem(placement, origin, angles, scale);
}

void BagAnim::setTransform(const BtPoint& origin, const BtMatrix3x3& rotation, const BtPoint& scale) {
    BagComposeCoordSystem(placement, origin, rotation, scale);
}

void BagAnim::decomposeTransform(BtPoint& origin, BtPoint& angles, BtPoint& scale) const {
    BagDecomposeCoordSystem(origin, angles, scale, placement);
}

// ---- between animations, at the current frames

BagBody* BagAnim::liveParentBody() const {
    // The pointer is compared with the table, never followed, until the table holds it.
    if (!parentBody || !parent || !parent->animModel) return nullptr;
    return parent->animModel->body(attachedBodyId) == parentBody ? parentBody : nullptr;
}

void BagAnim::parentBodyTransform(BtCoordSystem& out, bool unused) const {
    const BagBody* body = liveParentBody();
    if (!body) {
        out.setDiagonal(1.0f);
        return;
    }
    parent->bodyGlobalTransformById(out, body->bodyId, unused);
}

void BagAnim::worldTransform(BtCoordSystem& out, bool unused) const {
    BtCoordSystem p;
    parentBodyTransform(p, unused);
    out.setProduct(placement, p);
}

// The walks below build their product aside: out may be the placement of an animation on the
// way up, which a later step still reads.
void BagAnim::transformFrom(BtCoordSystem& out, const BagAnim* descendant, bool unused) const {
    BtCoordSystem product;
    product.setDiagonal(1.0f);
    BtCoordSystem w;
    for (const BagAnim* a = descendant; a && a != this; a = a->parent) {
        a->worldTransform(w, unused);
        product.postMultiply(w);
    }
    out = product;
}

namespace {

// A carry between animations passes through the hang body's global, which is sheared where
// that body turns on a base scaled unevenly: inverted in full there, so that a point carried
// down comes back where it was (bit for bit the orthogonal inverse elsewhere).
void transformPoint(BtPoint& out, const BtCoordSystem& t, const BtPoint& p, bool inverse) {
    if (inverse) {
        BtCoordSystem inv;
        BaInvertBodyGlobal(inv, t);
        BtTransformPoint(&out, p, inv);
    } else {
        BtTransformPoint(&out, p, t);
    }
}

}  // namespace

void BagAnim::pointFromDescendant(BtPoint& out, const BagAnim* descendant, const BtPoint& p, bool unused) const {
    BtCoordSystem t;
    transformFrom(t, descendant, unused);
    transformPoint(out, t, p, false);
}

void BagAnim::pointToDescendant(BtPoint& out, const BagAnim* descendant, const BtPoint& p, bool unused) const {
    BtCoordSystem t;
    transformFrom(t, descendant, unused);
    transformPoint(out, t, p, true);
}

// ---- at a frame

void BagAnim::bodyGlobalTransformAtFrame(BtCoordSystem& out, int bodyId, int frameNumber,
                                         const BaMotion* motion) const {
    // out may be a base the walk up reads: nothing is written to it before the end.
    BtCoordSystem global;
    global.setDiagonal(1.0f);
    const BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
    const BaMotion* source = motion ? motion : animMotion;
    if (body && (!animMapping || !source)) {
        BagBodyGlobalCoordSystem(body, global);
        toAnimationSpace(global, body, nullptr);
    } else if (body) {
        const BaFrame* frame = motion ? motion->findFrame(frameNumber) : motionFrame(frameNumber);
        if (frame) {
            BagBodyGlobalCoordSystemAt(global, frame, animMapping, body);
            toAnimationSpace(global, body, frame);
        }
    }
    out = global;
}

void BagAnim::parentBodyTransformAtFrame(BtCoordSystem& out, int frameNumber, const BaMotion* motion) const {
    const BagBody* body = liveParentBody();
    if (!body) {
        out.setDiagonal(1.0f);
        return;
    }
    parent->bodyGlobalTransformAtFrame(out, body->bodyId, frameNumber + frameOffset, motion);
}

void BagAnim::worldTransformAtFrame(BtCoordSystem& out, int frameNumber, const BaMotion* motion) const {
    BtCoordSystem p;
    parentBodyTransformAtFrame(p, frameNumber, motion);
    out.setProduct(placement, p);
}

// The current frames are the ones drawn: the parent body as the parent poses it, at its own
// current frame and, in hold mode, at the frame it holds. Looked up by this animation's number
// plus its offset, a held frame has no motion frame of its own and the child would sit at its
// parent's origin; that number also names another frame when this animation's frame was set
// alone or lies before its start.
void BagAnim::currentWorldTransform(BtCoordSystem& out) const {
    worldTransform(out, false);
}

void BagAnim::parentBodyTransformAtCurrentFrame(BtCoordSystem& out) const {
    parentBodyTransform(out, false);
}

void BagAnim::transformFromAtCurrentFrames(BtCoordSystem& out, const BagAnim* descendant) const {
    BtCoordSystem product;
    product.setDiagonal(1.0f);
    BtCoordSystem w;
    for (const BagAnim* a = descendant; a && a != this; a = a->parent) {
        a->currentWorldTransform(w);
        product.postMultiply(w);
    }
    out = product;
}

void BagAnim::transformFromAtFrame(BtCoordSystem& out, const BagAnim* descendant, int frameNumber,
                                   const BaMotion* motion) const {
    BtCoordSystem product;
    product.setDiagonal(1.0f);
    BtCoordSystem w;
    long long f = frameNumber;
    for (const BagAnim* a = descendant; a && a != this; a = a->parent) {
        a->worldTransformAtFrame(w, static_cast<int>(f), motion);
        product.postMultiply(w);
        f += a->frameOffset;
        if (f > INT32_MAX || f < INT32_MIN) f = -1;  // no frame is numbered beyond the int range
    }
    out = product;
}

void BagAnim::pointFromDescendantAtCurrentFrames(BtPoint& out, const BagAnim* descendant, const BtPoint& p) const {
    BtCoordSystem t;
    transformFromAtCurrentFrames(t, descendant);
    transformPoint(out, t, p, false);
}

void BagAnim::pointToDescendantAtCurrentFrames(BtPoint& out, const BagAnim* descendant, const BtPoint& p) const {
    BtCoordSystem t;
    transformFromAtCurrentFrames(t, descendant);
    transformPoint(out, t, p, true);
}

void BagAnim::pointFromDescendantAtFrame(BtPoint& out, const BagAnim* descendant, const BtPoint& p,
                                         int frameNumber) const {
    BtCoordSystem t;
    transformFromAtFrame(t, descendant, frameNumber, nullptr);
    transformPoint(out, t, p, false);
}

void BagAnim::pointToDescendantAtFrame(BtPoint& out, const BagAnim* descendant, const BtPoint& p, int frameNumber,
                                       const BaMotion* motion) const {
    BtCoordSystem t;
    transformFromAtFrame(t, descendant, frameNumber, motion);
    transformPoint(out, t, p, true);
}

void BagAnim::relativeTransform(BtCoordSystem& out, const BagAnim* a, const BagAnim* b) const {
    BtCoordSystem ta;
    BtCoordSystem tb;
    transformFromAtCurrentFrames(ta, a);
    transformFromAtCurrentFrames(tb, b);
    // In full where the carry is sheared, as for points above.
    BtCoordSystem inverse;
    BaInvertBodyGlobal(inverse, tb);
    out.setProduct(ta, inverse);
}

void BagAnim::descendantBodyGlobalTransform(BtCoordSystem& out, int frameNumber, const BagAnim* descendant,
                                            const BagBody* body) const {
    // Built aside: out may be a base or a placement that the walk still reads.
    BtCoordSystem global;
    global.setDiagonal(1.0f);
    if (descendant && body) {
        const BaFrame* frame = descendant->motionFrame(frameNumber);
        BagBodyGlobalCoordSystemAt(global, frame, descendant->animMapping, body);
        descendant->toAnimationSpace(global, body, frame);
        // The global is in the descendant's space, so the descendant's own world transform
        // (its placement on its parent body) carries it first: leaving it out, as a walk from
        // the descendant's parent would, puts a placed or hung child's body at its unplaced
        // position. Where that transform is the identity (a child on its parent's root with no
        // placement) the result is the same.
        BtCoordSystem w;
        BtCoordSystem product;
        for (const BagAnim* a = descendant; a && a != this; a = a->parent) {
            a->currentWorldTransform(w);
            product.setProduct(global, w);
            global = product;
        }
    }
    out = global;
}

void BagAnim::descendantBodyGlobalTransform(BtCoordSystem& out, int frameNumber, const BagAnim* descendant,
                                            int bodyId) const {
    const BagBody* body = (descendant && descendant->animModel) ? descendant->animModel->body(bodyId) : nullptr;
    if (!body) {
        out.setDiagonal(1.0f);
        return;
    }
    descendantBodyGlobalTransform(out, frameNumber, descendant, body);
}
