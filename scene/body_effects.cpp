// Vertex effects of a scene body: the rest copies of the vertices that have effects, the
// per-frame evaluation of blend shapes and skin weights, the weld of coincident vertices
// with averaged weights, and the renumbering and removal of skin weights.
#include "scene/body_effects.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/localize_geometry.h"
#include "scene/body.h"
#include "scene/slider_group.h"
#include "scene/vertex.h"

namespace {

BtPoint row(const BtCoordSystem& m, int r) {
    return BtPoint(m.m[r][0], m.m[r][1], m.m[r][2]);
}

// v·R, R the upper-left 3x3 of m, as a direction.
BtPoint timesRotation(const BtPoint& v, const BtCoordSystem& m) {
    return BtPoint(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                   v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                   v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// (v·a0, v·a1, v·a2) with the axis rows of m.
BtPoint dotRows(const BtPoint& v, const BtCoordSystem& m) {
    return BtPoint(v.dot(row(m, 0)), v.dot(row(m, 1)), v.dot(row(m, 2)));
}

BtPoint restPositionOf(const BagBody_EffectVertex& r) {
    return BtPoint(r.restPosition[0], r.restPosition[1], r.restPosition[2]);
}
BtPoint restNormalOf(const BagBody_EffectVertex& r) {
    return BtPoint(r.restNormal[0], r.restNormal[1], r.restNormal[2]);
}

// c at the length of the rest normal n, as a rigid carry keeps it.
BtPoint withLengthOf(BtPoint c, const BtPoint& n) {
    const float length = std::sqrt(c.dot(c));
    if (length > 0.0f && std::isfinite(length)) c *= std::sqrt(n.dot(n)) / length;
    return c;
}

// A normal carried by a map that scales or shears: by the inverse transpose of the map's 3x3
// part, kept at the length of the rest normal.
BtPoint carriedNormal(const BtPoint& n, const BtMatrix3x3& inverseTranspose) {
    BtPoint c;
    BtTransformVector(&c, n, inverseTranspose);
    return withLengthOf(c, n);
}

// The 3x3 part of m, inverted and transposed: what carries normals where m carries points.
void normalCarryOf(BtMatrix3x3& out, const BtCoordSystem& m) {
    BtMatrix3x3 block;
    m.getRotation(&block);
    out.setInverse(block);
    out.transpose();
}

// A skin weight's carry towards one other body, built once per evaluation: a rest position
// of this body into the other's rest frame, with the other to its pose, and back into this
// body's posed frame. Where every frame on the way is rigid, the per-vertex steps of the
// rigid formula run as they always did; otherwise the whole carry is one affine map.
struct Flex2Carry {
    bool rigid = true;
    BtCoordSystem points;
    BtMatrix3x3 normals;
};

void buildFlex2Carry(Flex2Carry& out, const BagBody& self, bool selfRigid, const BagBody& other) {
    out.rigid = selfRigid && BaIsRigidFrame(other.restGlobal) && BaIsRigidFrame(other.poseGlobal);
    if (out.rigid) return;
    BtCoordSystem intoOther, intoSelf;
    BaInvertBodyGlobal(intoOther, other.restGlobal);
    BaInvertBodyGlobal(intoSelf, self.poseGlobal);
    out.points.setProduct(self.restGlobal, intoOther);
    out.points.setProduct(out.points, other.poseGlobal);
    out.points.setProduct(out.points, intoSelf);
    normalCarryOf(out.normals, out.points);
}

bool isSkinWeight(const Bag_VertexEffect* e) {
    return e->kind == Ba_VertexEffect::Flex || e->kind == Ba_VertexEffect::Flex2;
}

}  // namespace

void BagToFrameCoords(BtPoint& p, const BtCoordSystem& frame) {
    const BtPoint d = p - BtPoint(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
    float out[3];
    for (int r = 0; r < 3; ++r) {
        const BtPoint axis = row(frame, r);
        out[r] = d.dot(axis) / axis.dot(axis);
    }
    p.set(out[0], out[1], out[2]);
}

void BagBody::rebuildEffectVertices() {
    std::vector<int> moving;
    for (int i = 0; i < vertices.count; ++i)
        if (vertices.data[i] && vertices.data[i]->hasEffects()) moving.push_back(i);
    storeEffectVertices(moving);
}

void BagBody::storeEffectVertices(const std::vector<int>& listed) {
    effectVertices.setCount(static_cast<int>(listed.size()));
    int k = 0;
    for (const int i : listed) {
        BagVertex* v = vertices.data[i];
        BagBody_EffectVertex& r = effectVertices.data[k++];
        r.restPosition[0] = v->x, r.restPosition[1] = v->y, r.restPosition[2] = v->z;
        r.restNormal[0] = v->normal.x, r.restNormal[1] = v->normal.y, r.restNormal[2] = v->normal.z;
        r.vertex = v;
    }
}

void BagBody::resetAndRebuildEffectVertices() {
    resetEffectVertices();
    rebuildEffectVertices();
}

void BagBody::storeEffectVertexRest() {
    for (int i = 0; i < effectVertices.count; ++i) {
        BagBody_EffectVertex& r = effectVertices.data[i];
        const BagVertex* v = r.vertex;
        if (!v) continue;  // a record added by hand without its vertex
        r.restPosition[0] = v->x, r.restPosition[1] = v->y, r.restPosition[2] = v->z;
        r.restNormal[0] = v->normal.x, r.restNormal[1] = v->normal.y, r.restNormal[2] = v->normal.z;
    }
}

namespace {

// One past the last record of (start, count) within n records. The sum is formed in 64
// bits: a count that runs past the records (INT_MAX for "the rest") ends at n instead of
// overflowing.
int rangeEnd(int start, int count, int n) {
    const long long end = static_cast<long long>(start) + count;
    return static_cast<int>(end < 0 ? 0 : end < n ? end : n);
}

}  // namespace

void BagBody::resetEffectVertices(int start, int count) {
    const int end = rangeEnd(start, count, effectVertices.count);
    for (int i = start < 0 ? 0 : start; i < end; ++i) {
        BagBody_EffectVertex& r = effectVertices.data[i];
        if (!r.vertex) continue;  // a record added by hand without its vertex
        r.vertex->set(r.restPosition[0], r.restPosition[1], r.restPosition[2]);
        r.vertex->setNormal(restNormalOf(r));
    }
}

void BagBody::applyVertexEffects(int start, int count, const BtCoordSystem* flexFrame) {
    if (effectsDisabled) return;
    const int end = rangeEnd(start, count, effectVertices.count);
    if (start < 0) start = 0;
    if (end <= start) return;
    resetEffectVertices(start, end - start);
    boundsValid = false;

    for (int i = start; i < end; ++i) {
        BagVertex* v = effectVertices.data[i].vertex;
        if (!v) continue;
        for (int k = 0; k < v->effects.count; ++k) {
            const Bag_VertexEffect* e = v->effects.data[k];
            if (e->kind != Ba_VertexEffect::Blend) continue;
            const auto* blend = static_cast<const BagVertexBlendEffect*>(e);
            if (!blend->group || blend->sliderIndex < 0 || blend->sliderIndex >= blend->group->sliders.count) continue;
            const float value = blend->group->sliders.data[blend->sliderIndex].value;
            *v += blend->offset * value;
        }
    }

    if (flexFrame) {
        // The body is drawn scaled before its motion moves it (p·diag(s)·P): what undoes the
        // motion as drawn is diag(s)·P⁻¹·diag(1/s), the motion with its origin divided by s
        // (the uniform scale commutes with the 3x3 part). Undone in unscaled coordinates, a
        // translation t would leave the vertex off its rest place by (s − 1)·t.
        BtCoordSystem frame = *flexFrame;
        const float s = scale();
        if (s != 1.0f && s != 0.0f && std::isfinite(s))
            for (int c = 0; c < 3; ++c) frame.m[3][c] /= s;
        const BtPoint r0 = row(frame, 0), r1 = row(frame, 1), r2 = row(frame, 2);
        const BtPoint o = row(frame, 3);
        // The rows' dot products undo a rigid frame only; a frame handed in with a scale or a
        // shear is inverted in full, and the normals (the rows' dot products carry them the
        // right way) keep their rest length.
        const bool rigid = BaIsRigidFrame(frame);
        BtCoordSystem inverse;
        if (!rigid) BaInvertBodyGlobal(inverse, frame);
        for (int i = start; i < end; ++i) {
            const BagBody_EffectVertex& rec = effectVertices.data[i];
            BagVertex* v = rec.vertex;
            if (!v) continue;
            const BtPoint rest = restPositionOf(rec);
            const BtPoint n = restNormalOf(rec);
            const BtPoint d = rest - o;
            BtPoint q(d.dot(r0), d.dot(r1), d.dot(r2));
            BtPoint m(n.dot(r0), n.dot(r1), n.dot(r2));
            if (!rigid) {
                BtTransformPoint(&q, rest, inverse);
                m = withLengthOf(m, n);
            }
            for (int k = 0; k < v->effects.count; ++k) {
                const Bag_VertexEffect* e = v->effects.data[k];
                if (e->kind != Ba_VertexEffect::Flex) continue;
                const float w = static_cast<const BagVertexFlexEffect*>(e)->weight;
                *v += (q - rest) * w;
                v->setNormal(v->normal + (m - n) * w);
            }
        }
    }

    // The carry towards each other body is built once, when a vertex first names it.
    const bool selfRigid = BaIsRigidFrame(restGlobal) && BaIsRigidFrame(poseGlobal);
    std::unordered_map<const BagBody*, Flex2Carry> carries;
    const BagBody* lastOther = nullptr;
    const Flex2Carry* lastCarry = nullptr;
    for (int i = start; i < end; ++i) {
        const BagBody_EffectVertex& rec = effectVertices.data[i];
        BagVertex* v = rec.vertex;
        if (!v) continue;
        for (int k = 0; k < v->effects.count; ++k) {
            const Bag_VertexEffect* e = v->effects.data[k];
            if (e->kind != Ba_VertexEffect::Flex2) continue;
            const auto* f = static_cast<const BagVertexFlex2Effect*>(e);
            // A weight towards a body the owner does not have (or without owner) moves nothing.
            const BagBody* other = owner ? owner->bodyWithId(f->body) : nullptr;
            if (!other) continue;
            if (other != lastOther) {
                auto [at, added] = carries.try_emplace(other);
                if (added) buildFlex2Carry(at->second, *this, selfRigid, *other);
                lastOther = other;
                lastCarry = &at->second;
            }
            const BtPoint rest = restPositionOf(rec);
            const BtPoint n = restNormalOf(rec);
            if (!lastCarry->rigid) {
                // Frames that carry a scale: plain products with their rows would lengthen the
                // normal by the scales and pull it towards the other body.
                BtPoint p;
                BtTransformPoint(&p, rest, lastCarry->points);
                *v += (p - rest) * f->weight;
                v->setNormal(v->normal + (carriedNormal(n, lastCarry->normals) - n) * f->weight);
                continue;
            }
            BtPoint p;
            BtTransformPoint(&p, rest, restGlobal);
            BagToFrameCoords(p, other->restGlobal);
            BtTransformPoint(&p, p, other->poseGlobal);
            BagToFrameCoords(p, poseGlobal);
            *v += (p - rest) * f->weight;
            const BtPoint c1 = timesRotation(n, restGlobal);
            const BtPoint c2 = dotRows(c1, other->restGlobal);
            const BtPoint c3 = timesRotation(c2, other->poseGlobal);
            const BtPoint c4 = dotRows(c3, poseGlobal);
            v->setNormal(v->normal + (c4 - n) * f->weight);
        }
    }
}

void BagBody::weldCoincidentVertices() {
    // Vertices that factories made and that wait in the body's set belong to the body
    // already: they join the list first. The set keeps them apart by position and effects,
    // so that a seam whose sides differ in skin weight stands there twice; searched by
    // position alone, it would hand back one of the two and keep the other, deleted below,
    // for the commit.
    // Merged by rest position: the commits take the positions they find as the rest state,
    // which would make a pose held now the body's rest shape for good.
    resetEffectVertices();
    if (vertexSet.count > 0) commitVertexSet();
    // 1. Every polygon and strip slot points at one vertex per position; the others are
    // recorded as duplicates of it. The body's own set (now empty) is the one searched and
    // committed.
    BtSortedSet& set = vertexSet;
    auto byPosition = [](const void* a, const void* b) {
        return BagCompareVertexPositions(static_cast<const BagVertex*>(a), static_cast<const BagVertex*>(b));
    };
    std::unordered_map<BagVertex*, BagVertex*> keeperOf;           // duplicate → kept vertex
    std::unordered_map<BagVertex*, std::vector<BagVertex*>> dups;  // kept vertex → duplicates
    for (int i = 0; i < usedElementCount; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (!e) continue;
        if (e->kind != Bag_BodyElement::Polygon && e->kind != Bag_BodyElement::TexturedPolygon &&
            e->kind != Bag_BodyElement::TMesh && e->kind != Bag_BodyElement::TexturedTMesh)
            continue;
        BagVertexRing& ring = static_cast<Bag_VertexListElement*>(e)->vertices;
        for (int s = 0; s < ring.count(); ++s) {
            BagVertex* v = ring[s];
            auto* kept = static_cast<BagVertex*>(set.findOrInsert(v, byPosition));
            if (kept == v) continue;
            if (keeperOf.emplace(v, kept).second) dups[kept].push_back(v);
            ring[s] = kept;
        }
    }
    // Lines and flexible polygons may share a duplicate: they follow it to the kept vertex.
    for (int i = 0; i < usedElementCount; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (!e || (e->kind != Bag_BodyElement::Line && e->kind != Bag_BodyElement::FlexiblePolygon)) continue;
        BagVertexRing& ring = static_cast<Bag_VertexListElement*>(e)->vertices;
        for (int s = 0; s < ring.count(); ++s) {
            auto it = keeperOf.find(ring[s]);
            if (it != keeperOf.end()) ring[s] = it->second;
        }
    }

    // 2. Average the skin weights of each kept vertex and its duplicates. Body 0 (the
    // reference body) is a body like any other here.
    const int parentBodyId = parentBody ? parentBody->id() : storedParentId;
    BtSortedSetIterator it;
    it.begin(&set);
    std::map<int, float> sums;
    std::vector<Bag_VertexEffect*> weights;
    while (void* p = it.next()) {
        auto* v = static_cast<BagVertex*>(p);
        auto found = dups.find(v);
        if (found == dups.end()) continue;
        const std::vector<BagVertex*>& d = found->second;
        sums.clear();
        auto sum = [&](const BagVertex* x) {
            for (int k = 0; k < x->effects.count; ++k) {
                const Bag_VertexEffect* e = x->effects.data[k];
                if (e->kind == Ba_VertexEffect::Flex) {
                    if (parentBodyId >= 0) sums[parentBodyId] += static_cast<const BagVertexFlexEffect*>(e)->weight;
                } else if (e->kind == Ba_VertexEffect::Flex2) {
                    const auto* f = static_cast<const BagVertexFlex2Effect*>(e);
                    if (f->body >= 0) sums[f->body] += f->weight;
                }
            }
        };
        sum(v);
        for (const BagVertex* x : d) sum(x);
        weights.clear();
        for (int k = 0; k < v->effects.count; ++k)
            if (isSkinWeight(v->effects.data[k])) weights.push_back(v->effects.data[k]);
        for (Bag_VertexEffect* e : weights) v->removeEffect(e);
        const float parts = static_cast<float>(d.size() + 1);
        for (const auto& [bodyKey, total] : sums) {
            const float w = total / parts;
            if (bodyKey == parentBodyId)
                v->effects.append(new BagVertexFlexEffect(w));
            else
                v->effects.append(new BagVertexFlex2Effect(w, bodyKey));
        }
        for (BagVertex* x : d) {
            for (int k = 0; k < x->effects.count; ++k) {
                const Bag_VertexEffect* e = x->effects.data[k];
                if (!isSkinWeight(e)) v->effects.append(e->clone());
            }
        }
    }

    // 3. The vertex list becomes the set's vertices, then the vertices that no polygon or
    // strip uses (lines, flexible polygons), which stay as they were.
    std::unordered_set<BagVertex*> inSet;
    inSet.reserve(static_cast<std::size_t>(set.count));
    it.begin(&set);
    while (void* p = it.next()) inSet.insert(static_cast<BagVertex*>(p));
    BtDArray<BagVertex*> others;
    for (int i = 0; i < vertices.count; ++i) {
        BagVertex* v = vertices.data[i];
        if (!v || inSet.count(v)) continue;
        if (keeperOf.count(v)) continue;  // a duplicate, deleted below
        others.append(v);
    }
    if (!keeperOf.empty()) dropShadows();
    for (const auto& entry : keeperOf) delete entry.first;
    vertices.setCount(0);
    commitVertexSet(set);
    if (others.count > 0) {
        const int start = vertices.count;
        vertices.setCount(start + others.count, nullptr);
        for (int i = 0; i < others.count; ++i) vertices.data[start + i] = others.data[i];
        rebuildEffectVertices();
    }
}

void BagBody::moveFlexWeights(int flexBody, int from, int newFlexBody, int to) {
    for (int i = 0; i < vertices.count; ++i)
        if (vertices.data[i]) vertices.data[i]->moveFlexWeight(from, to, id(), flexBody, newFlexBody);
}

int BagBody::removeFlexEffectsFor(int otherBody) {
    int removed = 0;
    for (int i = 0; i < vertices.count; ++i)
        if (vertices.data[i]) removed += vertices.data[i]->removeFlexEffectsFor(otherBody, storedParentId);
    return removed;
}
