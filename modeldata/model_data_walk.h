// Walks over the model data used by its editing operations: every element vector, every
// vertex array, the bodies of a subtree, and a compact membership set of body ids.
#pragma once

#include <set>
#include <vector>

#include "modeldata/model_data.h"

namespace bamd {

// Calls f(vector) for each of the seven element vectors that name a body.
template <class F>
void forEachElementVector(BaModelData& md, F f) {
    f(md.polygons);
    f(md.texturedPolygons);
    f(md.flexiblePolygons);
    f(md.tMeshes);
    f(md.texturedTMeshes);
    f(md.lines);
    f(md.bones);
}

// Calls f(vertex array) for every element of the model that has vertices.
template <class F>
void forEachVertexArray(BaModelData& md, F f) {
    for (BaPolygon* e : md.polygons)
        if (e) f(e->vertices);
    for (BaTexturedPolygon* e : md.texturedPolygons)
        if (e) f(e->vertices);
    for (BaFlexiblePolygon* e : md.flexiblePolygons)
        if (e) f(e->vertices);
    for (BaTMesh* e : md.tMeshes)
        if (e) f(e->vertices);
    for (BaTexturedTMesh* e : md.texturedTMeshes)
        if (e) f(e->vertices);
    for (BaLine* e : md.lines)
        if (e) f(e->vertices);
}

// The same over the elements a body lists.
template <class F>
void forEachBodyVertexArray(BaBody& body, F f) {
    for (uint64_t i = 0; i < body.polygonList.count; ++i)
        if (BaPolygon* e = body.polygonList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.texturedPolygonList.count; ++i)
        if (BaTexturedPolygon* e = body.texturedPolygonList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.flexiblePolygonList.count; ++i)
        if (BaFlexiblePolygon* e = body.flexiblePolygonList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.tmeshList.count; ++i)
        if (BaTMesh* e = body.tmeshList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.texturedTMeshList.count; ++i)
        if (BaTexturedTMesh* e = body.texturedTMeshList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.lineList.count; ++i)
        if (BaLine* e = body.lineList.slots[i]) f(e->vertices);
}

// The bodies of a subtree, each before its children, children in order. Kept off the call
// stack, and a body met twice (children lists that loop) is not walked again, so that no
// tree, however deep or broken, overflows the stack or hangs.
inline void collectSubtree(BaBody* top, std::vector<BaBody*>& out) {
    if (!top) return;
    std::set<const BaBody*> seen;
    std::vector<BaBody*> stack{top};
    while (!stack.empty()) {
        BaBody* body = stack.back();
        stack.pop_back();
        if (!seen.insert(body).second) continue;
        out.push_back(body);
        for (int i = body->childCount() - 1; i >= 0; --i)
            if (auto* c = static_cast<BaBody*>(body->child(i))) stack.push_back(c);
    }
}

// Membership of body ids with constant-time look-up: ids are bounded by the body table,
// so a flag per id is cheaper than a tree search per vertex effect.
class IdFlags {
public:
    explicit IdFlags(const std::set<int>& ids) {
        if (!ids.empty() && *ids.rbegin() >= 0) m_flags.assign(static_cast<size_t>(*ids.rbegin()) + 1, 0);
        for (int id : ids)
            if (id >= 0) m_flags[static_cast<size_t>(id)] = 1;
            else m_negative.insert(id);
    }
    bool contains(int id) const {
        if (id < 0) return !m_negative.empty() && m_negative.count(id) != 0;
        return static_cast<size_t>(id) < m_flags.size() && m_flags[static_cast<size_t>(id)];
    }

private:
    std::vector<char> m_flags;
    std::set<int> m_negative;
};

}  // namespace bamd
