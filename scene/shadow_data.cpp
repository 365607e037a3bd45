// Shadow volume data: faces from polygons and strips, edge pairing, groups and the lit and
// silhouette updates.
#include "scene/shadow_data.h"

#include <cstdint>
#include <utility>

#include "scene/polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"

bool BagShadowFace::updateLit(const BtHomogenCoord& light) {
    const int n = vertexCount;
    if (n <= 0 || !faceVertices) return false;
    BtPoint normal;
    const BagVertex* p;
    if (fixedNormal) {
        normal = *fixedNormal;
        p = faceVertices[0];
    } else {
        // Newell's sum, not normalised: only its side of the plane counts.
        for (int i = 0; i < n; ++i) {
            const BagVertex& a = *faceVertices[i == 0 ? n - 1 : i - 1];
            const BagVertex& b = *faceVertices[i];
            normal.x += (a.y - b.y) * (a.z + b.z);
            normal.y += (a.z - b.z) * (a.x + b.x);
            normal.z += (a.x - b.x) * (a.y + b.y);
        }
        p = faceVertices[n - 1];
    }
    bool nowLit = light.x * normal.x + light.y * normal.y + light.z * normal.z - p->dot(normal) * light.w >= 0.0f;
    bool changed = nowLit != lit;
    lit = nowLit;
    return changed;
}

void BagShadowFace::updateSilhouettes() {
    for (int i = 0; i < vertexCount; ++i) {
        BagShadowEdge& e = edges[i];
        e.silhouette = !e.neighbour || e.neighbour->lit != lit;
    }
}

void BagBodyShadow::addFace(BagVertex* const* vertices, int count, const BtPoint* normal) {
    BagShadowFace face;
    face.vertexCount = count;
    face.m_first = static_cast<int>(m_vertices.size());
    face.fixedNormal = BagAnyVertexHasEffects(vertices, count) ? nullptr : normal;
    m_vertices.insert(m_vertices.end(), vertices, vertices + count);
    faces.push_back(face);
}

void BagBodyShadow::addPolygon(const BagPolygon& polygon) {
    if (polygon.vertexCount() < 3) return;
    addFace(polygon.vertices.data(), polygon.vertexCount(), &polygon.normal);
}

void BagBodyShadow::addTMesh(const BagTMesh& mesh) {
    BagVertex* const* v = mesh.vertices.data();
    mesh.forEachTriangle([&](int i, int a, int b) {
        BagVertex* corners[3] = {v[a], v[b], v[i]};
        addFace(corners, 3, mesh.normals ? &mesh.normals[i] : nullptr);
    });
}

void BagBodyShadow::addElements(Bag_BodyElement* const* elements, int count) {
    // Room for every face first: the pools then grow once.
    std::size_t faceCount = faces.size(), cornerCount = m_vertices.size();
    for (int i = 0; i < count; ++i) {
        const Bag_BodyElement* e = elements[i];
        if (!e) continue;
        if (e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon) {
            faceCount += 1;
            cornerCount += static_cast<std::size_t>(static_cast<const BagPolygon*>(e)->vertexCount());
        } else if (e->kind == Bag_BodyElement::TMesh || e->kind == Bag_BodyElement::TexturedTMesh) {
            int n = static_cast<const BagTMesh*>(e)->vertexCount();
            if (n > 2) faceCount += static_cast<std::size_t>(n - 2), cornerCount += 3 * static_cast<std::size_t>(n - 2);
        }
    }
    faces.reserve(faceCount);
    m_vertices.reserve(cornerCount);
    for (int i = 0; i < count; ++i) {
        const Bag_BodyElement* e = elements[i];
        if (!e) continue;
        switch (e->kind) {
            case Bag_BodyElement::Polygon:
            case Bag_BodyElement::TexturedPolygon:
                addPolygon(*static_cast<const BagPolygon*>(e));
                break;
            case Bag_BodyElement::TMesh:
            case Bag_BodyElement::TexturedTMesh:
                addTMesh(*static_cast<const BagTMesh*>(e));
                break;
            default:
                break;  // bones, lines and flexible polygons cast no volume
        }
    }
}

void BagBodyShadow::pairEdges() {
    const std::size_t total = m_vertices.size();
    // The search works on compact per-edge arrays (end vertex, face index, neighbour index)
    // and fills the edge records in one pass at the end: a large body's pairing then reads
    // less than half the memory that the records hold.
    std::vector<const BagVertex*> endOf(total);
    std::vector<int> faceOf(total);
    m_neighbourOf.assign(total, -1);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const BagShadowFace& face = faces[f];
        const auto first = static_cast<std::size_t>(face.m_first);
        const auto n = static_cast<std::size_t>(face.vertexCount);
        for (std::size_t i = 0; i < n; ++i) {
            endOf[first + i] = m_vertices[first + (i + 1 < n ? i + 1 : 0)];
            faceOf[first + i] = static_cast<int>(f);
        }
    }
    // Edges by start vertex: an open-addressed table from each vertex to its first edge and a
    // chain through `next` to the later ones. The table grows with the vertices, not the
    // edges, so that it stays small enough to be cheap to probe; walking the edges backwards
    // and putting each in front of its chain leaves every chain in registration order.
    struct Slot {
        const BagVertex* vertex = nullptr;
        int first = 0;
    };
    std::vector<Slot> table(1024);
    std::size_t used = 0;
    auto home = [](const BagVertex* v, std::size_t mask) {
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)) * 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    };
    auto slotOf = [&](const BagVertex* v) -> Slot& {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = home(v, mask);; i = (i + 1) & mask)
            if (table[i].vertex == v || !table[i].vertex) return table[i];
    };
    constexpr int kEnd = -1;
    std::vector<int> next(total, kEnd);  // edge counts are ints throughout the scene
    for (std::size_t k = total; k-- > 0;) {
        const BagVertex* v = m_vertices[k];
        Slot* slot = &slotOf(v);
        if (!slot->vertex) {
            if (2 * (used + 1) > table.size()) {
                std::vector<Slot> old(table.size() * 2);
                old.swap(table);
                for (const Slot& entry : old)
                    if (entry.vertex) slotOf(entry.vertex) = entry;
                slot = &slotOf(v);
            }
            ++used;
            slot->vertex = v;
        } else {
            next[k] = slot->first;
        }
        slot->first = static_cast<int>(k);
    }
    for (std::size_t e = 0; e < total; ++e) {
        if (m_neighbourOf[e] >= 0) continue;
        const Slot& slot = slotOf(endOf[e]);
        for (int c = slot.vertex ? slot.first : kEnd; c != kEnd; c = next[static_cast<std::size_t>(c)]) {
            const auto k = static_cast<std::size_t>(c);
            if (endOf[k] != m_vertices[e] || faceOf[k] == faceOf[e] || m_neighbourOf[k] >= 0) continue;
            m_neighbourOf[e] = faceOf[k];
            m_neighbourOf[k] = faceOf[e];
            break;
        }
    }
    m_edges.resize(total);
    for (BagShadowFace& face : faces) {
        face.faceVertices = m_vertices.data() + face.m_first;
        face.edges = m_edges.data() + face.m_first;
    }
    for (std::size_t k = 0; k < total; ++k) {
        BagShadowEdge& e = m_edges[k];
        e.face = &faces[static_cast<std::size_t>(faceOf[k])];
        e.a = m_vertices[k];
        e.b = const_cast<BagVertex*>(endOf[k]);
        const int n = m_neighbourOf[k];
        e.neighbour = n >= 0 ? &faces[static_cast<std::size_t>(n)] : nullptr;
        e.silhouette = n < 0;
    }
}

void BagBodyShadow::buildGroups() {
    groups.clear();
    const std::size_t faceCount = faces.size();
    bool anyMoving = false;
    for (const BagShadowFace& face : faces)
        if (!face.fixedNormal) anyMoving = true;
    // The flood reads only the neighbours, as face indices in one compact block (-1 for an
    // open edge), so that a large mesh is walked without reaching into the edge records.
    const std::vector<int>& neighbourOf = m_neighbourOf;
    const bool paired = neighbourOf.size() == m_vertices.size();  // pairEdges ran
    std::vector<char> visited(faceCount, 0);
    // Depth first: a face's edges are walked in order, a newly found neighbour's edges
    // first, then the interrupted face's next edge.
    struct Step {
        std::size_t face;
        int edge;
    };
    std::vector<Step> stack;
    for (std::size_t f = 0; f < faceCount; ++f) {
        if (visited[f]) continue;
        BagShadowGroup group;
        group.isStatic = !anyMoving;
        visited[f] = 1;
        group.faces.push_back(&faces[f]);
        stack.push_back({f, 0});
        while (!stack.empty()) {
            Step& top = stack.back();
            const BagShadowFace& face = faces[top.face];
            if (!paired || top.edge >= face.vertexCount) {
                stack.pop_back();
                continue;
            }
            const int n = neighbourOf[static_cast<std::size_t>(face.m_first + top.edge++)];
            if (n < 0) {
                group.closed = false;
                continue;
            }
            const auto index = static_cast<std::size_t>(n);
            if (visited[index]) continue;
            visited[index] = 1;
            group.faces.push_back(&faces[index]);
            stack.push_back({index, 0});
        }
        groups.push_back(std::move(group));
    }
}
