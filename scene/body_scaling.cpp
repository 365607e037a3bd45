// Body scaling on a scene body: the inverse record, moving the body's origin and putting it
// back, scaling the geometry along the principal directions with the listed children
// following, rescaling skin-weighted vertices, and the composite apply and remove steps.

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/body_scaling.h"
#include "modeldata/localize_geometry.h"
#include "scene/body.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

// A factor 0 counts as 1 wherever a factor is divided by.
float reciprocal(float k) {
    return k == 0.0f ? 1.0f : 1.0f / k;
}

BtPoint reciprocals(const BtPoint& k) {
    return BtPoint(reciprocal(k.x), reciprocal(k.y), reciprocal(k.z));
}

// p·Rᵀ·M(k)·R: the point scaled along the rows of R.
BtPoint scaledAlong(const BtPoint& p, const BtPoint& k, const BtMatrix3x3& r) {
    BtMatrix3x3 rt;
    rt.setTranspose(r);
    BtPoint q = p;
    q *= rt;
    q.x *= k.x, q.y *= k.y, q.z *= k.z;
    q *= r;
    return q;
}

// A listed child's joint is a point of this body's frame and moves as the body's geometry
// there does, p·Rᵀ·M(k)·R. The order o·R·M(k)·Rᵀ scales along the columns of R instead:
// the same for a symmetric R (no turn), elsewhere it parts the child's joint from the
// scaled geometry around it (and from the child's own vertices, which follow the scaling).
BtPoint originScaled(const BtPoint& o, const BtPoint& k, const BtMatrix3x3& r) {
    return scaledAlong(o, k, r);
}

BtPoint originOf(const BtCoordSystem& m) {
    return BtPoint(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void setOriginOf(BtCoordSystem& m, const BtPoint& o) {
    m.m[3][0] = o.x, m.m[3][1] = o.y, m.m[3][2] = o.z, m.m[3][3] = 1.0f;
}

// Blend offsets are directions of the vertex's geometry: they take the linear part of the
// map its position takes, so that a posed shape keeps its size relative to the body.
template <class Linear>
void mapBlendOffsets(BagVertex& v, const Linear& linear) {
    for (int k = 0; k < v.effects.count; ++k) {
        Bag_VertexEffect* e = v.effects.data[k];
        if (!e || e->kind != Ba_VertexEffect::Blend) continue;
        BtPoint& offset = static_cast<BagVertexBlendEffect*>(e)->offset;
        offset = linear(offset);
    }
}

// Every vertex of the body scaled along the rows of r by k, blend offsets with it.
void scaleOwnVertices(BagBody& body, const BtPoint& k, const BtMatrix3x3& r) {
    const auto along = [&](const BtPoint& p) { return scaledAlong(p, k, r); };
    for (int i = 0; i < body.vertices.count; ++i) {
        BagVertex* v = body.vertices.data[i];
        if (!v) continue;
        const BtPoint q = along(*v);
        v->set(q.x, q.y, q.z);
        mapBlendOffsets(*v, along);
    }
}

// The listed children follow the parent's scaling: origins moved (when moveOrigins), and
// their vertices re-expressed so that each stays where the parent's scaling puts the point
// it had in the parent's frame. k is the vertex factor vector (its reciprocals for a removal).
void followChildren(const BagBody* scaled, const BaBodyScaling& s, const BtArray<BagBody*>& bodies, const BtPoint& k,
                    bool moveOrigins) {
    for (int i = 0; i < s.childBodyIds.count; ++i) {
        const int c = s.childBodyIds.data[i];
        if (c < 0 || c >= bodies.count || !bodies.data[c]) continue;
        BagBody* child = bodies.data[c];
        // A list naming the scaled body itself: its vertices are scaled already, and
        // moving its frame through its own scaling as well would scale them twice in a
        // way the removal cannot take back.
        if (child == scaled) continue;
        const BtCoordSystem before = child->base;
        if (moveOrigins) setOriginOf(child->base, originScaled(originOf(before), k, s.rotation));
        child->drawMatrix = child->base;
        child->updateGlobal();
        BtCoordSystem inverse;
        inverse.setInverse(child->base);
        BtMatrix3x3 beforeLinear, inverseLinear;
        before.getRotation(&beforeLinear);
        inverse.getRotation(&inverseLinear);
        auto reexpressDirection = [&](const BtPoint& d) {
            BtPoint inParent = d;
            inParent *= beforeLinear;
            BtPoint local = scaledAlong(inParent, k, s.rotation);
            local *= inverseLinear;
            return local;
        };
        auto reexpress = [&](const BtPoint& p) {
            BtPoint inParent;
            BtTransformPoint(&inParent, p, before);
            BtPoint moved = scaledAlong(inParent, k, s.rotation);
            BtPoint local;
            BtTransformPoint(&local, moved, inverse);
            return local;
        };
        for (int v = 0; v < child->vertices.count; ++v) {
            BagVertex* vertex = child->vertices.data[v];
            if (!vertex) continue;
            const BtPoint local = reexpress(*vertex);
            vertex->set(local.x, local.y, local.z);
            mapBlendOffsets(*vertex, reexpressDirection);
        }
        // The rest copies follow the same way: a posed child keeps its pose now and its rest
        // shape afterwards (storing its posed positions as rest would make the pose its
        // rest shape for good).
        for (int r = 0; r < child->effectVertices.count; ++r) {
            float* rest = child->effectVertices.data[r].restPosition;
            const BtPoint local = reexpress(BtPoint(rest[0], rest[1], rest[2]));
            rest[0] = local.x, rest[1] = local.y, rest[2] = local.z;
        }
        // The child is drawn from its render data and culled by its bounds: both follow
        // its moved vertices, as they do for the scaled body itself.
        child->refreshGeometry();
    }
}

// The matrix of p·Rᵀ·M(k)·R.
BtCoordSystem alongMatrix(const BtPoint& k, const BtMatrix3x3& r) {
    BtCoordSystem m = BtCoordSystem::identity;
    for (int row = 0; row < 3; ++row) {
        const BtPoint q = scaledAlong(BtPoint(row == 0, row == 1, row == 2), k, r);
        m.m[row][0] = q.x, m.m[row][1] = q.y, m.m[row][2] = q.z;
    }
    return m;
}

// A weighted vertex went to A(x) = (1 − W)·S(x) + W·C(x) with the application's own and
// parent's scalings: the reciprocal factors blended the same way do not give x back for a
// weight between 0 and 1. Each such vertex is put at A⁻¹ of its rest position instead; a
// vertex whose A cannot be inverted (a factor 0) keeps the reciprocal blend. Runs while
// the base holds the applied origin and savedBaseTranslation the one before.
void undoFlexBlend(BagBody& body, const BaBodyScaling& s, const BaBodyScaling& flexScaling) {
    const BtCoordSystem own = alongMatrix(s.scaling, s.rotation);
    const BtCoordSystem flex = alongMatrix(flexScaling.scaling, flexScaling.rotation);
    BtCoordSystem before = body.base;
    setOriginOf(before, body.savedBaseTranslation);
    // A base whose axes carry a scale (as a model file may store it) is inverted in full.
    BtCoordSystem intoApplied;
    BaInvertFrame(intoApplied, body.base);
    BtCoordSystem towards;
    towards.setProduct(before, flex);
    towards.setProduct(towards, intoApplied);
    for (int i = 0; i < body.effectVertices.count; ++i) {
        BagBody_EffectVertex& record = body.effectVertices.data[i];
        BagVertex* v = record.vertex;
        if (!v) continue;  // a record added by hand without its vertex
        float w = 0.0f;
        for (int e = 0; e < v->effects.count; ++e)
            if (v->effects.data[e]->kind == Ba_VertexEffect::Flex)
                w += static_cast<const BagVertexFlexEffect*>(v->effects.data[e])->weight;
        if (w == 0.0f) continue;
        BtCoordSystem applied;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) applied.m[r][c] = own.m[r][c] + w * (towards.m[r][c] - own.m[r][c]);
        BtMatrix3x3 linear;
        applied.getRotation(&linear);
        float size = 0.0f;
        for (const auto& row : linear.m)
            for (float x : row) size = std::max(size, std::fabs(x));
        const float det = linear.determinant();
        if (!std::isfinite(det) || !(std::fabs(det) > 1e-6f * size * size * size)) continue;
        BtCoordSystem back;
        back.setInverseAffine(applied);
        BtPoint p;
        BtTransformPoint(&p, BtPoint(record.restPosition[0], record.restPosition[1], record.restPosition[2]), back);
        v->set(p.x, p.y, p.z);
    }
}

}  // namespace

void BagBody::makeInverseScaling(const BaBodyScaling& given, BaBodyScaling& out) const {
    out.bodyId = given.bodyId;
    out.weightedBodyId = given.weightedBodyId;
    out.childBodyIds = given.childBodyIds;
    out.rotation = given.rotation;
    out.scaling = reciprocals(given.scaling);
    out.otoCorrection = originOf(drawMatrix);
}

void BagBody::setBaseTranslation(const BaBodyScaling& s) {
    savedBaseTranslation = originOf(base);
    setOriginOf(base, s.otoCorrection);
    setOriginOf(drawMatrix, s.otoCorrection);
    updateGlobal();
}

void BagBody::restoreBaseTranslation() {
    setOriginOf(base, savedBaseTranslation);
    setOriginOf(drawMatrix, savedBaseTranslation);
    // The rest systems follow the origin back, as they followed it away: left as they were,
    // this body and its subtree (whose children were recomputed under the moved origin)
    // would keep the scaled place for every reader of the rest systems.
    updateGlobal();
}

void BagBody::scaleGeometry(const BaBodyScaling& s, const BtArray<BagBody*>& bodies) {
    scaleOwnVertices(*this, s.scaling, s.rotation);
    followChildren(this, s, bodies, s.scaling, true);
}

void BagBody::unscaleGeometry(const BaBodyScaling& s, const BtArray<BagBody*>& bodies) {
    const BtPoint k = reciprocals(s.scaling);
    scaleOwnVertices(*this, k, s.rotation);
    followChildren(this, s, bodies, k, true);
}

void BagBody::rescaleFlexEffects(const BtPoint& kGiven, const BtMatrix3x3& rGiven, const BtPoint& originGiven,
                                 const BtPoint& kFlexGiven, const BtMatrix3x3& rFlexGiven) {
    // Copies: a point given may be a vertex of this body (a vertex is a point), which the
    // loop moves.
    const BtPoint k = kGiven, origin = originGiven, kFlex = kFlexGiven;
    const BtMatrix3x3 r = rGiven, rFlex = rFlexGiven;
    BtCoordSystem f = base;
    setOriginOf(f, origin);
    // In full where the base's axes carry a scale: its rigid inverse would scale every
    // weighted vertex by it once more.
    BtCoordSystem finv;
    BaInvertFrame(finv, f);
    for (int i = 0; i < effectVertices.count; ++i) {
        BagBody_EffectVertex& record = effectVertices.data[i];
        BagVertex* v = record.vertex;
        if (!v) continue;  // a record added by hand without its vertex
        const BtPoint rest(record.restPosition[0], record.restPosition[1], record.restPosition[2]);
        const BtPoint q = scaledAlong(rest, k, r);
        BtPoint position = q;
        for (int e = 0; e < v->effects.count; ++e) {
            const Bag_VertexEffect* fx = v->effects.data[e];
            if (fx->kind == Ba_VertexEffect::Flex2) {
                // Posted on the message list, where every problem of the library goes
                // (the tools print it as a warning on standard error), rather than
                // written to the stream directly.
                BtWarning("Flex2 scaling not implemented!");
                continue;
            }
            if (fx->kind != Ba_VertexEffect::Flex) continue;
            const float w = static_cast<const BagVertexFlexEffect*>(fx)->weight;
            BtPoint t;
            BtTransformPoint(&t, rest, base);
            t = scaledAlong(t, kFlex, rFlex);
            BtPoint back;
            BtTransformPoint(&back, t, finv);
            position.x += (back.x - q.x) * w;
            position.y += (back.y - q.y) * w;
            position.z += (back.z - q.z) * w;
        }
        v->set(position.x, position.y, position.z);
    }
}

void BagBody::applyBodyScaling(const BaBodyScaling& s, const BtArray<BagBody*>& bodies) {
    resetEffectVertices();
    scaleGeometry(s, bodies);
    setBaseTranslation(s);
    storeEffectVertexRest();
    refreshGeometry();
}

void BagBody::removeBodyScaling(const BaBodyScaling& s, const BtArray<BagBody*>& bodies) {
    resetEffectVertices();
    unscaleGeometry(s, bodies);
    restoreBaseTranslation();
    storeEffectVertexRest();
    refreshGeometry();
}

void BagBody::applyBodyScalingWithFlex(const BaBodyScaling& s, const BtArray<BagBody*>& bodies,
                                       const BaBodyScaling& flexScaling) {
    resetEffectVertices();
    scaleGeometry(s, bodies);
    rescaleFlexEffects(s.scaling, s.rotation, s.otoCorrection, flexScaling.scaling, flexScaling.rotation);
    setBaseTranslation(s);
    storeEffectVertexRest();
    refreshGeometry();
}

void BagBody::removeBodyScalingWithFlex(const BaBodyScaling& s, const BtArray<BagBody*>& bodies,
                                        const BaBodyScaling& flexScaling) {
    resetEffectVertices();
    unscaleGeometry(s, bodies);
    rescaleFlexEffects(reciprocals(s.scaling), s.rotation, savedBaseTranslation, reciprocals(flexScaling.scaling),
                       flexScaling.rotation);
    undoFlexBlend(*this, s, flexScaling);
    restoreBaseTranslation();
    storeEffectVertexRest();
    refreshGeometry();
}
