// Body scalings of the scene model: applying a set of scalings to the geometry, with skin-
// weighted vertices moved by a weighted blend of their own and their weight bodies'
// scalings, and taking the set back through the inverse set the model keeps.

#include <vector>

#include "animation/body_scaling.h"
#include "scene/model.h"
#include "scene/vertex_effect.h"

void BagModel::setBodyScalings(const BaBodyScalingSet& set) {
    // The set may be the one the model holds, which the removal below deletes: work from a
    // copy then.
    if (bodyScalings && &set == bodyScalings) {
        const BaBodyScalingSet copy(set);
        setBodyScalings(copy);
        return;
    }
    removeBodyScalings();
    bodyScalings = new BaBodyScalingSet();
    makeInverseScalings(set, *bodyScalings);
    applyBodyScalings(set);
}

void BagModel::removeBodyScalings() {
    if (!bodyScalings) return;
    applyBodyScalings(*bodyScalings);
    bodyScalings->clear();
    bodyScalings->clearIncludes();
    delete bodyScalings;
    bodyScalings = nullptr;
}

void BagModel::makeInverseScalings(const BaBodyScalingSet& given, BaBodyScalingSet& inverse) {
    // Filling the set that is read would find its own new records in the way.
    if (&given == &inverse) {
        const BaBodyScalingSet copy(given);
        makeInverseScalings(copy, inverse);
        return;
    }
    for (int id = bodies.count - 1; id >= 1; --id) {
        BagBody* b = bodies.data[id];
        if (!b || !given.hasScaling(id)) continue;
        BaBodyScaling made;
        b->makeInverseScaling(*given.scaling(id), made);
        inverse.add(made);
    }
}

namespace {

// (p − origin of f)·(3x3 of f)ᵀ: a model-space point in the frame f.
BtPoint intoFrame(const BtPoint& p, const BtCoordSystem& f) {
    BtPoint d(p.x - f.m[3][0], p.y - f.m[3][1], p.z - f.m[3][2]);
    return BtPoint(d.x * f.m[0][0] + d.y * f.m[0][1] + d.z * f.m[0][2],
                   d.x * f.m[1][0] + d.y * f.m[1][1] + d.z * f.m[1][2],
                   d.x * f.m[2][0] + d.y * f.m[2][1] + d.z * f.m[2][2]);
}

// x·m, or its linear part alone for a direction.
BtPoint mapped(const BtPoint& x, const BtCoordSystem& m, bool direction) {
    if (!direction) {
        BtPoint p;
        BtTransformPoint(&p, x, m);
        return p;
    }
    BtMatrix3x3 linear;
    m.getRotation(&linear);
    BtPoint d = x;
    d *= linear;
    return d;
}

// A model-space point in the frame f, or a direction (the origin left out).
BtPoint intoFrameAs(const BtPoint& p, const BtCoordSystem& f, bool direction) {
    if (!direction) return intoFrame(p, f);
    BtCoordSystem turn = f;
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
    return intoFrame(p, turn);
}

// Where the scaling puts x of the vertex v of body id: its own scale matrix, blended with
// the scalings of the bodies its flex and flex2 effects weigh it towards. With direction
// set, x is a direction at the vertex and the map's linear part is taken.
BtPoint scaledVertex(const BagVertex& v, const BtPoint& x, bool direction, int id, int parent, int n,
                     const std::vector<BtCoordSystem>& oldFrames, const std::vector<BtCoordSystem>& newFrames,
                     const std::vector<BtCoordSystem>& scales, const BtArray<BagBody*>& bodies) {
    const BtPoint s = mapped(x, scales[static_cast<size_t>(id)], direction);
    BtPoint r = s;
    for (int e = 0; e < v.effects.count; ++e) {
        const Bag_VertexEffect* fx = v.effects.data[e];
        int k;
        float w;
        if (fx->kind == Ba_VertexEffect::Flex) {
            k = parent;
            w = static_cast<const BagVertexFlexEffect*>(fx)->weight;
        } else if (fx->kind == Ba_VertexEffect::Flex2) {
            k = static_cast<const BagVertexFlex2Effect*>(fx)->body;
            w = static_cast<const BagVertexFlex2Effect*>(fx)->weight;
        } else {
            continue;
        }
        // A weight towards no body of the table contributes nothing.
        if (k < 0 || k >= n || !bodies.data[k]) continue;
        BtPoint p = mapped(x, oldFrames[static_cast<size_t>(id)], direction);
        p = intoFrameAs(p, oldFrames[static_cast<size_t>(k)], direction);
        p = mapped(p, scales[static_cast<size_t>(k)], direction);
        p = mapped(p, newFrames[static_cast<size_t>(k)], direction);
        p = intoFrameAs(p, newFrames[static_cast<size_t>(id)], direction);
        r.x += w * (p.x - s.x);
        r.y += w * (p.y - s.y);
        r.z += w * (p.z - s.z);
    }
    return r;
}

}  // namespace

void BagModel::applyBodyScalings(const BaBodyScalingSet& set) {
    const int n = bodies.count;
    for (int i = 0; i < n; ++i)
        if (bodies.data[i]) bodies.data[i]->resetEffectVertices();

    std::vector<BtCoordSystem> oldFrames(static_cast<size_t>(n), BtCoordSystem::identity);
    std::vector<BtCoordSystem> newFrames(static_cast<size_t>(n), BtCoordSystem::identity);
    {
        BtArray<BtCoordSystem> frames(n);
        for (int i = 0; i < n; ++i) frames.data[i] = BtCoordSystem::identity;
        computeRestFrames(frames, body(0));
        for (int i = 0; i < n; ++i) oldFrames[static_cast<size_t>(i)] = frames.data[i];
        for (int id = 1; id < n; ++id) {
            BagBody* b = bodies.data[id];
            const BaBodyScaling* s = set.scaling(id);
            if (!b || !s) continue;
            b->base.m[3][0] = s->otoCorrection.x;
            b->base.m[3][1] = s->otoCorrection.y;
            b->base.m[3][2] = s->otoCorrection.z;
            b->base.m[3][3] = 1.0f;
            b->drawMatrix = b->base;
        }
        // The rest systems follow the new origins in one walk of the tree: an update below
        // each moved body would walk its subtree again for every scaled ancestor.
        for (int id = 0; id < n; ++id)
            if (bodies.data[id] && !bodies.data[id]->parentBody) bodies.data[id]->updateGlobal();
        for (int i = 0; i < n; ++i) frames.data[i] = BtCoordSystem::identity;
        computeRestFrames(frames, body(0));
        for (int i = 0; i < n; ++i) newFrames[static_cast<size_t>(i)] = frames.data[i];
    }
    std::vector<BtCoordSystem> scales(static_cast<size_t>(n), BtCoordSystem::identity);
    for (int id = 1; id < n; ++id) {
        const BaBodyScaling* s = set.scaling(id);
        if (!bodies.data[id] || !s) continue;
        BtCoordSystem r = BtCoordSystem::identity;
        r.setRotation(s->rotation);
        BtCoordSystem rInverse;
        rInverse.setRigidInverse(r);
        BtCoordSystem sm = BtCoordSystem::identity;
        sm.m[0][0] = s->scaling.x, sm.m[1][1] = s->scaling.y, sm.m[2][2] = s->scaling.z;
        BtCoordSystem sr;
        sr.setProduct(sm, r);
        scales[static_cast<size_t>(id)].setProduct(rInverse, sr);
    }

    for (int id = 1; id < n; ++id) {
        BagBody* b = bodies.data[id];
        if (!b) continue;
        const BtCoordSystem& m = scales[static_cast<size_t>(id)];
        for (int i = 0; i < b->bones.count; ++i) {
            BagBone& bone = b->bones.data[i];
            BtTransformPoint(&bone.start, BtPoint(bone.start), m);
            bone.rebuildGeometry();
            BtTransformPoint(&bone.end, BtPoint(bone.end), m);
            bone.rebuildGeometry();
        }
        const int parent = b->parentId();
        for (int i = 0; i < b->vertices.count; ++i) {
            BagVertex* v = b->vertices.data[i];
            if (!v) continue;
            const BtPoint r = scaledVertex(*v, *v, false, id, parent, n, oldFrames, newFrames, scales, bodies);
            // Blend offsets are directions of the same geometry: they take the linear part
            // of the vertex's map, so that a posed shape keeps its size after the scaling
            // and comes back with the inverse set.
            for (int e = 0; e < v->effects.count; ++e) {
                Bag_VertexEffect* fx = v->effects.data[e];
                if (!fx || fx->kind != Ba_VertexEffect::Blend) continue;
                BtPoint& offset = static_cast<BagVertexBlendEffect*>(fx)->offset;
                offset = scaledVertex(*v, offset, true, id, parent, n, oldFrames, newFrames, scales, bodies);
            }
            v->set(r.x, r.y, r.z);
        }
    }
    for (int i = 0; i < n; ++i)
        if (bodies.data[i]) bodies.data[i]->storeEffectVertexRest();
    refreshBodies();
}
