// Body scalings of the scene model: applying a set of scalings to the geometry, with skin-
// weighted vertices moved by a weighted blend of their own and their weight bodies'
// scalings, and taking the set back through the inverse set the model keeps.

#include <cmath>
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

// The body a flex or flex2 effect weighs its vertex towards (a flex towards the parent) and
// its weight; false for the other kinds of effect.
bool weightTowards(const Bag_VertexEffect* fx, int parent, int* body, float* weight) {
    if (fx->kind == Ba_VertexEffect::Flex) {
        *body = parent;
        *weight = static_cast<const BagVertexFlexEffect*>(fx)->weight;
        return true;
    }
    if (fx->kind == Ba_VertexEffect::Flex2) {
        *body = static_cast<const BagVertexFlex2Effect*>(fx)->body;
        *weight = static_cast<const BagVertexFlex2Effect*>(fx)->weight;
        return true;
    }
    return false;
}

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
        int k;
        float w;
        if (!weightTowards(v.effects.data[e], parent, &k, &w)) continue;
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

// An affine map of row vectors in double, x·l + t: the blended map of a skin-weighted vertex
// is formed and inverted in it, so that many fits in turn do not gather float rounding.
struct Affine {
    double l[3][3];
    double t[3];
};

Affine affineOf(const BtCoordSystem& m) {
    Affine a;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a.l[r][c] = m.m[r][c];
        a.t[r] = m.m[3][r];
    }
    return a;
}

// (x − origin of f)·(3x3 of f)ᵀ, as intoFrame.
Affine intoFrameOf(const BtCoordSystem& f) {
    Affine a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.l[r][c] = f.m[c][r];
    for (int c = 0; c < 3; ++c) {
        a.t[c] = 0.0;
        for (int r = 0; r < 3; ++r) a.t[c] -= static_cast<double>(f.m[3][r]) * a.l[r][c];
    }
    return a;
}

// a first, then b.
Affine then(const Affine& a, const Affine& b) {
    Affine out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.l[r][c] = a.l[r][0] * b.l[0][c] + a.l[r][1] * b.l[1][c] + a.l[r][2] * b.l[2][c];
    for (int c = 0; c < 3; ++c) out.t[c] = a.t[0] * b.l[0][c] + a.t[1] * b.l[1][c] + a.t[2] * b.l[2][c] + b.t[c];
    return out;
}

// False for a map that no finite inverse undoes (a factor 0 or a blend that flattens).
bool inverted(const Affine& a, Affine& out) {
    const double(&m)[3][3] = a.l;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    double scale = 0.0;
    for (const auto& row : m)
        for (double v : row) scale = std::fmax(scale, std::fabs(v));
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-12 * scale * scale * scale)) return false;
    out.l[0][0] = c00 / det;
    out.l[1][0] = c01 / det;
    out.l[2][0] = c02 / det;
    out.l[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out.l[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out.l[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out.l[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out.l[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out.l[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int c = 0; c < 3; ++c) out.t[c] = -(a.t[0] * out.l[0][c] + a.t[1] * out.l[1][c] + a.t[2] * out.l[2][c]);
    return true;
}

void addWeighted(Affine& sum, const Affine& a, double w) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) sum.l[r][c] += w * a.l[r][c];
        sum.t[r] += w * a.t[r];
    }
}

BtPoint appliedTo(const Affine& a, const BtPoint& x, bool direction) {
    const double p[3] = {x.x, x.y, x.z};
    double q[3];
    for (int c = 0; c < 3; ++c) q[c] = p[0] * a.l[0][c] + p[1] * a.l[1][c] + p[2] * a.l[2][c] + (direction ? 0.0 : a.t[c]);
    return BtPoint(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]));
}

// The removal of a set undoes a skin-weighted vertex by the inverse of the map the set
// gave it. That map is the weighted blend of the vertex's own scaling and those of its
// weight bodies, each the inverse of the removal's own step for it; blending the removal's
// steps instead (reciprocal factors) gives back only unweighted and fully weighted
// vertices. Steps for one body are the same for all its vertices: kept per weight body.
class WeightedUndo {
public:
    WeightedUndo(int n, const std::vector<BtCoordSystem>& oldFrames, const std::vector<BtCoordSystem>& newFrames,
                 const std::vector<BtCoordSystem>& scales)
        : oldFrames_(oldFrames), newFrames_(newFrames), scales_(scales), steps_(static_cast<size_t>(n)),
          stamp_(static_cast<size_t>(n), -1), ok_(static_cast<size_t>(n), false) {}

    // Starts on the vertices of body id.
    void startBody(int id) {
        id_ = id;
        ownOk_ = inverted(affineOf(scales_[static_cast<size_t>(id)]), own_);
    }

    // The map that undoes what the set did to v; false when the set's map for it cannot be
    // inverted, or v has no weight towards a body: the blend of the removal steps stays.
    bool undoMap(const BagVertex& v, int parent, int n, const BtArray<BagBody*>& bodies, Affine& out) {
        if (!ownOk_) return false;
        Affine blend = own_;
        bool weighted = false;
        for (int e = 0; e < v.effects.count; ++e) {
            int k;
            float w;
            if (!weightTowards(v.effects.data[e], parent, &k, &w)) continue;
            if (k < 0 || k >= n || !bodies.data[k]) continue;
            const Affine* step = stepTowards(k);
            if (!step) return false;
            addWeighted(blend, *step, w);
            addWeighted(blend, own_, -static_cast<double>(w));
            weighted = true;
        }
        return weighted && inverted(blend, out);
    }

private:
    // What the set did towards k, found as the inverse of the removal's step: the vertex
    // through k's old frame, k's scaling and k's new frame, back into its own body's.
    const Affine* stepTowards(int k) {
        const size_t i = static_cast<size_t>(k);
        if (stamp_[i] != id_) {
            stamp_[i] = id_;
            const size_t b = static_cast<size_t>(id_);
            const Affine removal = then(then(then(then(affineOf(oldFrames_[b]), intoFrameOf(oldFrames_[i])),
                                                  affineOf(scales_[i])),
                                             affineOf(newFrames_[i])),
                                        intoFrameOf(newFrames_[b]));
            ok_[i] = inverted(removal, steps_[i]);
        }
        return ok_[i] ? &steps_[i] : nullptr;
    }

    const std::vector<BtCoordSystem>& oldFrames_;
    const std::vector<BtCoordSystem>& newFrames_;
    const std::vector<BtCoordSystem>& scales_;
    std::vector<Affine> steps_;
    std::vector<int> stamp_;
    std::vector<bool> ok_;
    int id_ = -1;
    Affine own_{};
    bool ownOk_ = false;
};

void applyScalingPass(BagModel& model, const BaBodyScalingSet& set, bool undo) {
    BtArray<BagBody*>& bodies = model.bodies;
    const int n = bodies.count;
    for (int i = 0; i < n; ++i)
        if (bodies.data[i]) bodies.data[i]->resetEffectVertices();

    std::vector<BtCoordSystem> oldFrames(static_cast<size_t>(n), BtCoordSystem::identity);
    std::vector<BtCoordSystem> newFrames(static_cast<size_t>(n), BtCoordSystem::identity);
    {
        BtArray<BtCoordSystem> frames(n);
        for (int i = 0; i < n; ++i) frames.data[i] = BtCoordSystem::identity;
        model.computeRestFrames(frames, model.body(0));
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
        model.computeRestFrames(frames, model.body(0));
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

    WeightedUndo weightedUndo(n, oldFrames, newFrames, scales);
    for (int id = 1; id < n; ++id) {
        BagBody* b = bodies.data[id];
        if (!b) continue;
        if (undo) weightedUndo.startBody(id);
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
            Affine back;
            if (undo && weightedUndo.undoMap(*v, parent, n, bodies, back)) {
                for (int e = 0; e < v->effects.count; ++e) {
                    Bag_VertexEffect* fx = v->effects.data[e];
                    if (!fx || fx->kind != Ba_VertexEffect::Blend) continue;
                    BtPoint& offset = static_cast<BagVertexBlendEffect*>(fx)->offset;
                    offset = appliedTo(back, offset, true);
                }
                const BtPoint r = appliedTo(back, *v, false);
                v->set(r.x, r.y, r.z);
                continue;
            }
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
    // A scaling that is not uniform turns the faces: the normals follow, as a save and a
    // read of the fitted model would give them, before the rest copies take them.
    model.recomputeVertexNormals();
    for (int i = 0; i < n; ++i)
        if (bodies.data[i]) bodies.data[i]->storeEffectVertexRest();
    model.refreshBodies();
}

}  // namespace

void BagModel::applyBodyScalings(const BaBodyScalingSet& set) {
    applyScalingPass(*this, set, false);
}

void BagModel::removeBodyScalings() {
    if (!bodyScalings) return;
    // The held set is the inverse of the applied one: every body and plain vertex goes back
    // through it, skin-weighted vertices through the inverse of their own blended map.
    applyScalingPass(*this, *bodyScalings, true);
    bodyScalings->clear();
    bodyScalings->clearIncludes();
    delete bodyScalings;
    bodyScalings = nullptr;
}
