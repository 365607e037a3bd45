// Polygons moved to their dominant body, keeping their place and their skinning.
#include "modeldata/dominant_body.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modeldata/element_indexer.h"
#include "modeldata/flex_coincident.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"

namespace {

using ShareTable = BaBodyWeights;

bool hasBody(const BaModelData& model, int id) {
    return id >= 0 && id < model.bodies.count && model.bodies.data[id];
}

// The body an effect weighs the vertex towards, or -1 for one that does not count: other
// kinds, no parent, the vertex's own body, a body the model does not have.
int weightTarget(const Ba_VertexEffect* e, const BaModelData& model, const BaBody& body, float* w) {
    int target = -1;
    if (!e) return -1;
    if (e->kind == Ba_VertexEffect::Flex2) {
        const auto* f = static_cast<const BaVertexFlex2Effect*>(e);
        if (!hasBody(model, f->bodyId)) return -1;
        target = f->bodyId;
        *w = f->weight;
    } else if (e->kind == Ba_VertexEffect::Flex) {
        // A body whose parent id names no body (the table leaves such a body unlinked) has
        // nowhere to move a polygon to.
        if (!hasBody(model, body.parentId())) return -1;
        target = body.parentId();
        *w = static_cast<const BaVertexFlexEffect*>(e)->weight;
    }
    return target == body.id() ? -1 : target;
}

int dominantBody(const BtDArray<BaVertex>& vertices, const BaModelData& model, const BaBody& body, float* share,
                 ShareTable& table) {
    table.clear();
    for (int i = 0; i < vertices.count; ++i) {
        const BaVertex& v = vertices.data[i];
        float other = 0.0f;
        for (int k = 0; k < v.effects.count; ++k) {
            float w = 0.0f;
            const int target = weightTarget(v.effects.data[k], model, body, &w);
            if (target < 0) continue;
            BaAddBodyWeight(table, target, w);
            other += w;
        }
        BaAddBodyWeight(table, body.id(), 1.0f - other);
    }
    float best = 0.0f;
    int result = -1;
    for (const auto& s : table)
        if (s.second > best) {
            best = s.second;
            result = s.first;
        }
    if (share) *share = best;
    return result;
}

// Adds a weight towards `body` as seen from a vertex of `owner`: flex kind when it is the
// owner's parent, merged into an effect of the same kind and body.
void addWeightTowards(BaVertex& v, int body, const BaBody& owner, float w) {
    if (body == owner.parentId()) {
        auto* e = new BaVertexFlexEffect(w);
        if (!v.addFlexEffect(e)) delete e;
    } else {
        auto* e = new BaVertexFlex2Effect(w, body);
        if (!v.addFlex2Effect(e)) delete e;
    }
}

// The vertex leaves body `from` for `to`: what it weighed towards `from` (its own share)
// and towards from's parent (its flex effects) becomes weight towards those bodies, so
// that it deforms as before; weights towards `to` go, as `to` is now its own body.
void carrySkinning(BaVertex& v, const BaModelData& model, const BaBody& from, const BaBody& to) {
    float other = 0.0f;
    float flex = 0.0f;
    int kept = 0;
    for (int k = 0; k < v.effects.count; ++k) {
        Ba_VertexEffect* e = v.effects.data[k];
        float w = 0.0f;
        if (weightTarget(e, model, from, &w) >= 0) other += w;
        if (e && e->kind == Ba_VertexEffect::Flex) {
            flex += static_cast<BaVertexFlexEffect*>(e)->weight;
            delete e;
        } else {
            v.effects.data[kept++] = e;
        }
    }
    v.effects.setCount(kept);
    const int parent = from.parentId();
    if (flex != 0.0f && parent >= 0) addWeightTowards(v, parent, to, flex);
    if (1.0f - other > 0.0f) addWeightTowards(v, from.id(), to, 1.0f - other);
    v.removeFlex2EffectsTowards(to.id());
}

// The element kinds that move: polygons and textured polygons.
template <class T>
struct PolygonKind;
template <>
struct PolygonKind<BaPolygon> {
    static BaBodyElementList<BaPolygon>& list(BaBody& b) { return b.polygonList; }
    static std::vector<BaPolygon*>& all(BaModelData& m) { return m.polygons; }
    static BaPolygon* add(BaModelData& m, int id, const BaPolygon& p) { return m.addPolygon(id, p); }
    static void remove(BaModelData& m, int id, int k, BaElementIndexer<BaPolygon>& ix) { m.removePolygon(id, k, ix); }
    static void dropRepeats(BaPolygon& p) { BaRemoveRepeatedVertices(p.vertices); }
};
template <>
struct PolygonKind<BaTexturedPolygon> {
    static BaBodyElementList<BaTexturedPolygon>& list(BaBody& b) { return b.texturedPolygonList; }
    static std::vector<BaTexturedPolygon*>& all(BaModelData& m) { return m.texturedPolygons; }
    static BaTexturedPolygon* add(BaModelData& m, int id, const BaTexturedPolygon& p) {
        return m.addTexturedPolygon(id, p);
    }
    static void remove(BaModelData& m, int id, int k, BaElementIndexer<BaTexturedPolygon>& ix) {
        m.removeTexturedPolygon(id, k, ix);
    }
    static void dropRepeats(BaTexturedPolygon& p) { BaRemoveRepeatedVertices(p.vertices, &p.textureCoords); }
};

// The destination of every polygon of one kind that leaves its body, decided on the weights
// as they are before anything moves. A moved copy carries its old body's share over, so in
// exact arithmetic it would stay where it went; deciding once keeps float rounding of the
// carried weights (1 - sum against a sum) from moving it again.
template <class T>
using Destinations = std::unordered_map<const T*, int>;

template <class T>
void decideDestinations(BaModelData& model, Destinations<T>& out, ShareTable& table) {
    using K = PolygonKind<T>;
    for (int id = 0; id < model.bodies.count; ++id) {
        BaBody* body = model.bodies.data[id];
        if (!body) continue;
        const BaBodyElementList<T>& list = K::list(*body);
        for (uint64_t k = 0; k < list.used(); ++k) {
            const T* p = list.slots[k];
            if (!p || p->vertices.count == 0) continue;
            const int d = dominantBody(p->vertices, model, *body, nullptr, table);
            if (d >= 0 && d != id) out.emplace(p, d);
        }
    }
}

template <class T>
void movePolygons(BaModelData& model, BaBody& body, BaElementIndexer<T>& indexer,
                  const std::vector<BtCoordSystem>& global, const std::vector<BtCoordSystem>& inverse,
                  Destinations<T>& destinations) {
    using K = PolygonKind<T>;
    const int b = body.id();
    const int n = static_cast<int>(K::list(body).count);
    for (int k = n - 1; k >= 0; --k) {
        T* p = K::list(body).slots[static_cast<size_t>(k)];
        // Copies moved here earlier in the pass have no entry: they stay.
        const auto found = destinations.find(p);
        if (found == destinations.end()) continue;
        const int d = found->second;
        // The entry goes before P is freed, so that a later copy at P's address has none.
        destinations.erase(found);
        BaBody& target = *model.bodies.data[d];
        T* q = K::add(model, d, *p);
        if (!q) return;
        q->bodyId = d;
        std::vector<T*>& all = K::all(model);
        indexer.setIndex(q, static_cast<int>(all.size()) - 1);
        K::remove(model, b, k, indexer);
        // From the old body's frame to the new one's. Not a rigid inverse: it would leave a
        // scale in the new body's frame, and a sheared one (a body turned below a
        // non-uniformly scaled body) only the general inverse undoes.
        BtCoordSystem m;
        m.setProduct(global[static_cast<size_t>(b)], inverse[static_cast<size_t>(d)]);
        BtMatrix3x3 linear;
        m.getRotation(&linear);
        for (int i = 0; i < q->vertices.count; ++i) {
            BaVertex& v = q->vertices.data[i];
            v.transform(m);
            // Blend offsets are directions of the same geometry: they take the linear part of
            // the move, so that a posed shape keeps its place and size in the new body.
            for (int e = 0; e < v.effects.count; ++e)
                if (v.effects.data[e] && v.effects.data[e]->kind == Ba_VertexEffect::Blend)
                    static_cast<BaVertexBlendEffect*>(v.effects.data[e])->offset *= linear;
            carrySkinning(v, model, body, target);
        }
        K::dropRepeats(*q);
        q->numVertices = q->vertices.count;
        if (q->vertices.count <= 2) K::remove(model, d, static_cast<int>(K::list(target).count) - 1, indexer);
    }
}

}  // namespace

int BaDominantBody(const BtDArray<BaVertex>& vertices, BaModelData& model, BaBody& body, float* share) {
    ShareTable table;
    return dominantBody(vertices, model, body, share, table);
}

void BaVertex::removeFlex2EffectsTowards(int bodyId) {
    std::vector<Ba_VertexEffect*> found;
    for (int i = 0; i < effects.count; ++i) {
        Ba_VertexEffect* e = effects.data[i];
        if (e && e->kind == Ba_VertexEffect::Flex2 && static_cast<BaVertexFlex2Effect*>(e)->bodyId == bodyId)
            found.push_back(e);
    }
    for (Ba_VertexEffect* e : found) {
        removeEffect(e);
        delete e;
    }
}

void BaModelData::assignPolygonsToDominantBodies() {
    bamd::syncBodyLists(*this);  // the polygons are taken from the bodies' lists
    const int n = bodies.count;
    // Rest global frames as BaAccumulateGlobalFrame gives them (the root's frame not
    // included), parents before children; bodies off the root's tree on their own.
    std::vector<BtCoordSystem> global(static_cast<size_t>(n), BtCoordSystem::identity);
    std::vector<char> done(static_cast<size_t>(n), 0);
    std::vector<int> order;
    BaBodiesBelowRoot(*this, order);
    for (int id : order) {
        const int p = bodies.data[id]->parentId();
        global[static_cast<size_t>(id)] = bodies.data[id]->baseFrame();
        if (p != 0) global[static_cast<size_t>(id)].postMultiply(global[static_cast<size_t>(p)]);
        done[static_cast<size_t>(id)] = 1;
    }
    for (int id = 1; id < n; ++id)
        if (bodies.data[id] && !done[static_cast<size_t>(id)])
            BaAccumulateGlobalFrame(global[static_cast<size_t>(id)], bodies.data[id]);
    std::vector<BtCoordSystem> inverse(static_cast<size_t>(n));
    for (int id = 0; id < n; ++id)
        BaInvertBodyGlobal(inverse[static_cast<size_t>(id)], global[static_cast<size_t>(id)]);

    BaElementMapIndexer<BaPolygon> polygonIndexer(&polygons);
    BaElementMapIndexer<BaTexturedPolygon> texturedIndexer(&texturedPolygons);
    ShareTable table;
    Destinations<BaPolygon> polygonMoves;
    Destinations<BaTexturedPolygon> texturedMoves;
    decideDestinations(*this, polygonMoves, table);
    decideDestinations(*this, texturedMoves, table);
    for (int id = 0; id < n; ++id) {
        BaBody* body = bodies.data[id];
        if (!body) continue;
        movePolygons(*this, *body, polygonIndexer, global, inverse, polygonMoves);
        movePolygons(*this, *body, texturedIndexer, global, inverse, texturedMoves);
    }
}
