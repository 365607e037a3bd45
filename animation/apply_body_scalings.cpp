// Reshaping model data by body scalings.
#include "animation/apply_body_scalings.h"

#include <unordered_set>

#include "modeldata/localize_geometry.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"

namespace {

// The frames of the reshaping, with the inverses worked out once for the whole model.
struct PrecomputedFrames {
    const BaBodyScalingFrames& f;

    // The tables are public and may be filled by hand: an id must lie inside every one.
    bool valid(int id) const {
        if (id < 0) return false;
        const size_t i = static_cast<size_t>(id);
        return i < f.hasBody.size() && i < f.oldGlobal.size() && i < f.newGlobal.size() &&
               i < f.scaleMatrix.size() && i < f.oldGlobalInverse.size() && i < f.newGlobalInverse.size() &&
               f.hasBody[i];
    }
    const BtCoordSystem& oldGlobal(int id) const { return f.oldGlobal[static_cast<size_t>(id)]; }
    const BtCoordSystem& newGlobal(int id) const { return f.newGlobal[static_cast<size_t>(id)]; }
    const BtCoordSystem& scale(int id) const { return f.scaleMatrix[static_cast<size_t>(id)]; }
    void oldInverse(BtCoordSystem& out, int id) const { out = f.oldGlobalInverse[static_cast<size_t>(id)]; }
    void newInverse(BtCoordSystem& out, int id) const { out = f.newGlobalInverse[static_cast<size_t>(id)]; }
};

// The three tables alone: the inverses are worked out where a vertex needs them.
struct TableFrames {
    const std::vector<BtCoordSystem>& oldTable;
    const std::vector<BtCoordSystem>& newTable;
    const std::vector<BtCoordSystem>& scaleTable;

    bool valid(int id) const {
        return id >= 0 && static_cast<size_t>(id) < oldTable.size() && static_cast<size_t>(id) < newTable.size() &&
               static_cast<size_t>(id) < scaleTable.size();
    }
    const BtCoordSystem& oldGlobal(int id) const { return oldTable[static_cast<size_t>(id)]; }
    const BtCoordSystem& newGlobal(int id) const { return newTable[static_cast<size_t>(id)]; }
    const BtCoordSystem& scale(int id) const { return scaleTable[static_cast<size_t>(id)]; }
    void oldInverse(BtCoordSystem& out, int id) const { BaInvertBodyGlobal(out, oldGlobal(id)); }
    void newInverse(BtCoordSystem& out, int id) const { BaInvertBodyGlobal(out, newGlobal(id)); }
};

// x·m, or its linear part alone for a direction.
void mapBy(BtPoint& x, const BtCoordSystem& m, bool direction) {
    if (!direction) {
        x *= m;
        return;
    }
    BtMatrix3x3 linear;
    m.getRotation(&linear);
    x *= linear;
}

// Where the scalings put x of a vertex of body b: b's scale matrix, blended with the
// scalings of the bodies its flex and flex2 effects weigh it towards. With direction set, x
// is a direction at the vertex and the map's linear part is taken.
template <class Frames>
BtPoint scaledAt(const BaVertex& vertex, const BtPoint& x, bool direction, const Frames& frames, int b,
                 int parentId) {
    BtPoint s = x;
    mapBy(s, frames.scale(b), direction);
    BtPoint r = s;
    BtCoordSystem inverse;
    for (int i = 0; i < vertex.effects.count; ++i) {
        const Ba_VertexEffect* e = vertex.effects.data[i];
        if (!e) continue;
        float w;
        int o;
        if (e->kind == Ba_VertexEffect::Flex) {
            w = static_cast<const BaVertexFlexEffect*>(e)->weight;
            o = parentId;
        } else if (e->kind == Ba_VertexEffect::Flex2) {
            w = static_cast<const BaVertexFlex2Effect*>(e)->weight;
            o = static_cast<const BaVertexFlex2Effect*>(e)->bodyId;
        } else {
            continue;
        }
        // A weighting body that the model lacks carries nothing.
        if (!frames.valid(o)) continue;
        BtPoint m = x;
        mapBy(m, frames.oldGlobal(b), direction);
        frames.oldInverse(inverse, o);
        mapBy(m, inverse, direction);
        mapBy(m, frames.scale(o), direction);
        mapBy(m, frames.newGlobal(o), direction);
        frames.newInverse(inverse, b);
        mapBy(m, inverse, direction);
        r.x += w * (m.x - s.x);
        r.y += w * (m.y - s.y);
        r.z += w * (m.z - s.z);
    }
    return r;
}

template <class Frames>
void scaleVertex(BaVertex& vertex, const Frames& frames, int b, int parentId) {
    const BtPoint x(vertex.x, vertex.y, vertex.z);
    const BtPoint r = scaledAt(vertex, x, false, frames, b, parentId);
    // Blend offsets are directions of the same geometry: they take the linear part of the
    // vertex's map, so that a posed shape keeps its size after the scaling.
    for (int i = 0; i < vertex.effects.count; ++i) {
        Ba_VertexEffect* e = vertex.effects.data[i];
        if (!e || e->kind != Ba_VertexEffect::Blend) continue;
        BtPoint& offset = static_cast<BaVertexBlendEffect*>(e)->offset;
        offset = scaledAt(vertex, offset, true, frames, b, parentId);
    }
    vertex.x = r.x;
    vertex.y = r.y;
    vertex.z = r.z;
}

template <class Frames, class Vertices>
void scaleVertices(Vertices& vertices, const Frames& frames, int bodyId, int parentId) {
    for (int i = 0; i < vertices.count; ++i) scaleVertex(vertices.data[i], frames, bodyId, parentId);
}

template <class Frames>
void scaleBodyGeometry(const Frames& frames, BaBody& body) {
    const int b = body.id();
    if (!frames.valid(b)) return;
    const int parent = body.parentId();
    for (uint64_t i = 0; i < body.boneList.used(); ++i) {
        BaBone* bone = body.boneList[i];
        bone->start *= frames.scale(b);
        bone->end *= frames.scale(b);
    }
    for (uint64_t i = 0; i < body.polygonList.used(); ++i)
        scaleVertices(body.polygonList[i]->vertices, frames, b, parent);
    for (uint64_t i = 0; i < body.flexiblePolygonList.used(); ++i)
        scaleVertices(body.flexiblePolygonList[i]->vertices, frames, b, parent);
    for (uint64_t i = 0; i < body.texturedPolygonList.used(); ++i)
        scaleVertices(body.texturedPolygonList[i]->vertices, frames, b, parent);
    for (uint64_t i = 0; i < body.tmeshList.used(); ++i) scaleVertices(body.tmeshList[i]->vertices, frames, b, parent);
    for (uint64_t i = 0; i < body.texturedTMeshList.used(); ++i)
        scaleVertices(body.texturedTMeshList[i]->vertices, frames, b, parent);
}

}  // namespace

void BaCollectBodyGlobalCoordSystems(std::vector<BtCoordSystem>& table, const BaGenericBody& body) {
    // An explicit stack: a long chain of bodies must not exhaust the call stack.
    std::vector<const BaGenericBody*> pending{&body};
    // Child lists come from parent ids and cannot loop in a linked model; a hand-made loop
    // is walked once round all the same, so that the walk ends.
    std::unordered_set<const BaGenericBody*> visited;
    const int size = static_cast<int>(table.size());
    while (!pending.empty()) {
        const BaGenericBody* b = pending.back();
        pending.pop_back();
        if (!visited.insert(b).second) continue;
        int id = b->id();
        int parent = b->parentId();
        if (id > 0 && id < size) {
            BtCoordSystem base;
            b->baseCoordSystem(base);
            if (parent >= 0 && parent < size)
                table[static_cast<size_t>(id)].setProduct(base, table[static_cast<size_t>(parent)]);
            else
                table[static_cast<size_t>(id)] = base;
        }
        // Children pushed last first, so that they are visited in list order.
        for (int i = b->childCount() - 1; i >= 0; --i) pending.push_back(b->child(i));
    }
}

void BaScalePointInBody(BtPoint& point, const BaBodyScalingFrames& frames, int bodyId) {
    // A body outside the table is left as it is, as with the table form.
    if (bodyId >= 0 && static_cast<size_t>(bodyId) < frames.scaleMatrix.size())
        point *= frames.scaleMatrix[static_cast<size_t>(bodyId)];
}

void BaScaleVertex(BaVertex& vertex, const BaBodyScalingFrames& frames, int b, int parentId) {
    const PrecomputedFrames precomputed{frames};
    if (precomputed.valid(b)) scaleVertex(vertex, precomputed, b, parentId);
}

void BaScaleBodyGeometry(const BaBodyScalingFrames& frames, BaBody& body) {
    scaleBodyGeometry(PrecomputedFrames{frames}, body);
}

void BaScaleBodyGeometry(const std::vector<BtCoordSystem>& oldGlobal, const std::vector<BtCoordSystem>& newGlobal,
                         const std::vector<BtCoordSystem>& scaleMatrix, BaBody& body) {
    scaleBodyGeometry(TableFrames{oldGlobal, newGlobal, scaleMatrix}, body);
}

void BaScaleVertex(BaVertex& vertex, const std::vector<BtCoordSystem>& oldGlobal,
                   const std::vector<BtCoordSystem>& newGlobal, const std::vector<BtCoordSystem>& scaleMatrix,
                   const BaGenericBody& body) {
    const TableFrames frames{oldGlobal, newGlobal, scaleMatrix};
    if (frames.valid(body.id())) scaleVertex(vertex, frames, body.id(), body.parentId());
}

void BaScalePointInBody(BtPoint& point, const std::vector<BtCoordSystem>& scaleMatrix, const BaGenericBody& body) {
    const int id = body.id();
    if (id >= 0 && static_cast<size_t>(id) < scaleMatrix.size()) point *= scaleMatrix[static_cast<size_t>(id)];
}

void BaApplyBodyScalings(BaModelData& model, const BaBodyScalingSet& scalings) {
    const int n = model.bodies.count;
    if (n == 0) return;
    // Each body's elements are found through its lists, which follow the element vectors.
    bamd::syncBodyLists(model);
    BaBodyScalingFrames f;
    const size_t size = static_cast<size_t>(n);
    f.oldGlobal.assign(size, BtCoordSystem::identity);
    f.newGlobal.assign(size, BtCoordSystem::identity);
    f.scaleMatrix.assign(size, BtCoordSystem::identity);
    f.oldGlobalInverse.assign(size, BtCoordSystem::identity);
    f.newGlobalInverse.assign(size, BtCoordSystem::identity);
    f.hasBody.assign(size, 0);
    for (int id = 0; id < n; ++id) f.hasBody[static_cast<size_t>(id)] = model.bodies.data[id] != nullptr;
    BaBody* root = model.bodies.data[0];
    if (root) BaCollectBodyGlobalCoordSystems(f.oldGlobal, *root);

    for (int id = 1; id < n; ++id) {
        BaBody* body = model.bodies.data[id];
        if (!body || !scalings.hasScaling(id)) continue;
        BtCoordSystem base = body->baseFrame();
        const BtPoint& c = scalings.scaling(id)->otoCorrection;
        base.m[3][0] = c.x;
        base.m[3][1] = c.y;
        base.m[3][2] = c.z;
        base.m[3][3] = 1.0f;
        body->setBaseCoordSystem(base);
    }
    if (root) BaCollectBodyGlobalCoordSystems(f.newGlobal, *root);

    for (int id = 1; id < n; ++id) {
        const size_t i = static_cast<size_t>(id);
        if (f.hasBody[i] && scalings.hasScaling(id)) scalings.scaling(id)->toCoordSystem(f.scaleMatrix[i]);
        // Not the orthogonal inverse alone: a body turned below a non-uniformly scaled one has a
        // sheared global frame, which only the general inverse undoes.
        BaInvertBodyGlobal(f.oldGlobalInverse[i], f.oldGlobal[i]);
        BaInvertBodyGlobal(f.newGlobalInverse[i], f.newGlobal[i]);
    }
    for (int id = 1; id < n; ++id)
        if (BaBody* body = model.bodies.data[id]) BaScaleBodyGeometry(f, *body);
}
