// Body-local geometry to global coordinates, optionally posed and skinned.
#include "mapping/globalize_geometry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "mapping/body_map_view.h"
#include "mapping/mapping.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/model_data.h"

namespace {

// The body map's motion at the frame; identity for an id without a map.
void motionFrameOf(BtCoordSystem& out, const BaBodyMapLookup& mapOf, const BaFrame& frame, int id) {
    out = BtCoordSystem::identity;
    const BaUnlockedBodyMap* map = mapOf(id);
    if (map && map->count > 0) BaApplyBodyMap(out, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
}

}  // namespace

void MoveVisitor::prepare() {
    if (motionFrame)
        m_motionInverse.setInverse(*motionFrame);
    else
        m_motionInverse = BtCoordSystem::identity;
    m_prepared = true;
    m_preparedFor = motionFrame;
    if (motionFrame) m_preparedValue = *motionFrame;
}

void MoveVisitor::visit(BaVertex& vertex) {
    const BtCoordSystem& toGlobal = finalFrame ? *finalFrame : BtCoordSystem::identity;
    if (!posed) {
        BtTransformPoint(&vertex, vertex, toGlobal);
        return;
    }
    // motionFrame is a public field, and the frame it points to the caller's: the inverse
    // follows where it points and what it holds (compared bit for bit, so a NaN matches
    // itself), never an inverse of the frame of an earlier visit.
    if (!m_prepared || m_preparedFor != motionFrame ||
        (motionFrame && std::memcmp(&m_preparedValue, motionFrame, sizeof(BtCoordSystem)) != 0))
        prepare();
    const BtPoint p = vertex;
    BtPoint q = p;
    // Without the frame tables flex2 weights have nothing to pull towards; the vertex still
    // takes its flex weights and the final frame.
    const int n = !restGlobals || !posedGlobals                ? 0
                  : restGlobals->count < posedGlobals->count ? restGlobals->count
                                                             : posedGlobals->count;
    // Tables of inverses, when the caller made them, spare one inverse per effect.
    auto inverseOf = [this](const BtDArray<BtCoordSystem>* inverses, const BtDArray<BtCoordSystem>& frames,
                            int id) -> const BtCoordSystem& {
        if (inverses && id < inverses->count) return inverses->data[id];
        BaInvertBodyGlobal(m_scratch, frames.data[id]);
        return m_scratch;
    };
    for (int i = 0; i < vertex.effects.count; ++i) {
        const Ba_VertexEffect* e = vertex.effects.data[i];
        if (!e) continue;
        BtPoint t;
        float w;
        if (e->kind == Ba_VertexEffect::Flex) {
            w = static_cast<const BaVertexFlexEffect*>(e)->weight;
            BtTransformPoint(&t, p, m_motionInverse);
        } else if (e->kind == Ba_VertexEffect::Flex2) {
            const auto* f = static_cast<const BaVertexFlex2Effect*>(e);
            // A weight towards a body the tables do not hold has nowhere to pull.
            if (f->bodyId < 0 || f->bodyId >= n || bodyIndex < 0 || bodyIndex >= n) continue;
            w = f->weight;
            BtTransformPoint(&t, p, restGlobals->data[bodyIndex]);
            BtTransformPoint(&t, t, inverseOf(restInverses, *restGlobals, f->bodyId));
            BtTransformPoint(&t, t, posedGlobals->data[f->bodyId]);
            BtTransformPoint(&t, t, inverseOf(posedInverses, *posedGlobals, bodyIndex));
        } else {
            continue;
        }
        q.x += w * (t.x - p.x);
        q.y += w * (t.y - p.y);
        q.z += w * (t.z - p.z);
    }
    BtTransformPoint(&vertex, q, toGlobal);
}

void BaComputePosedGlobals(BtDArray<BtCoordSystem>& out, const BaModelData& model, const BaMapping& mapping,
                           const BaFrame& frame, int bodyId) {
    if (bodyId < 0 || bodyId >= model.bodies.count || !model.bodies.data[bodyId]) return;
    std::vector<const BaBody*> stack{model.bodies.data[bodyId]};
    // Children lists can be linked by hand into loops: each id is filled once.
    std::vector<char> done(static_cast<size_t>(std::max(out.count, 0)), 0);
    const BaBodyMapLookup mapOf(mapping);
    BtCoordSystem m;
    while (!stack.empty()) {
        const BaBody* body = stack.back();
        stack.pop_back();
        const int id = body->id();
        if (id < 0 || id >= out.count || done[static_cast<size_t>(id)]) continue;
        done[static_cast<size_t>(id)] = 1;
        motionFrameOf(m, mapOf, frame, id);
        out.data[id].setProduct(m, body->baseFrame());
        const int p = body->parentId();
        if (p >= 0 && p < out.count) out.data[id].postMultiply(out.data[p]);
        for (int i = body->childCount() - 1; i >= 0; --i) {
            const BaBody* c = static_cast<const BaBody*>(body->child(i));
            if (c) stack.push_back(c);
        }
    }
}

void BaGlobalizeGeometry(BaModelData& model, const BaMapping* mapping, const BaFrame* frame) {
    if (!frame) mapping = nullptr;
    std::vector<int> order;
    BaBodiesBelowRoot(model, order);
    if (order.empty()) return;
    const int n = model.bodies.count;
    BtDArray<BtCoordSystem> restGlobals(n, BtCoordSystem::identity);
    BtDArray<BtCoordSystem> posedGlobals(n, BtCoordSystem::identity);
    BtDArray<BtCoordSystem> restInverses;
    BtDArray<BtCoordSystem> posedInverses;
    if (mapping) {
        BaComputeRestGlobals(restGlobals, model, 0);
        BaComputePosedGlobals(posedGlobals, model, *mapping, *frame, 0);
        // Inverses that undo scaled frames, and sheared ones too: a body turned below a body
        // scaled unevenly has axes that are no longer at right angles, which the orthogonal
        // inverse alone would carry to the wrong point.
        restInverses.setCount(n);
        posedInverses.setCount(n);
        for (int i = 0; i < n; ++i) {
            BaInvertBodyGlobal(restInverses.data[i], restGlobals.data[i]);
            BaInvertBodyGlobal(posedInverses.data[i], posedGlobals.data[i]);
        }
    }
    // Every body's final frame first, parents before children; then all vertices in one
    // pass over the elements.
    // Both frame stores are sized before the walk: the visitors point into them.
    std::vector<BtCoordSystem> global(static_cast<size_t>(n), BtCoordSystem::identity);
    std::vector<BtCoordSystem> motion(static_cast<size_t>(n), BtCoordSystem::identity);
    std::optional<BaBodyMapLookup> mapOf;
    if (mapping) mapOf.emplace(*mapping);
    std::vector<MoveVisitor> store(order.size());
    std::vector<BaVertexVisitor*> visitors(static_cast<size_t>(n), nullptr);
    size_t k = 0;
    for (int id : order) {
        const BaBody* b = model.bodies.data[id];
        const int p = b->parentId();
        BtCoordSystem g;
        g.setProduct(b->baseFrame(), p == 0 ? BtCoordSystem::identity : global[static_cast<size_t>(p)]);
        MoveVisitor& v = store[k++];
        v.bodyIndex = id;
        BtCoordSystem& m = motion[static_cast<size_t>(id)];
        if (mapping) {
            motionFrameOf(m, *mapOf, *frame, id);
            global[static_cast<size_t>(id)].setProduct(m, g);
        } else {
            global[static_cast<size_t>(id)] = g;
        }
        v.motionFrame = &m;
        v.finalFrame = &global[static_cast<size_t>(id)];
        v.restGlobals = &restGlobals;
        v.posedGlobals = &posedGlobals;
        v.restInverses = &restInverses;
        v.posedInverses = &posedInverses;
        v.posed = mapping != nullptr;
        v.prepare();
        visitors[static_cast<size_t>(id)] = &v;
    }
    BaVisitVerticesByBody(model, visitors);
}

void BaModelData::globalizeGeometry(const BaMapping* mapping, const BaFrame* frame) {
    BaGlobalizeGeometry(*this, mapping, frame);
}
