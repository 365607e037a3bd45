// Shadow volume data: faces from polygons and strips, edge pairing, groups and the lit and
// silhouette updates.
#include "scene/shadow_data.h"

#include <cstdint>
#include <memory>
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
    if (faces.empty())
        m_uniformCount = count;
    else if (count != m_uniformCount)
        m_uniformCount = -1;
    faces.push_back(face);
    m_faceEnd.push_back(static_cast<int>(m_vertices.size()));
    if (!face.fixedNormal) m_anyMoving = true;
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
    m_faceEnd.reserve(faceCount);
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
    // Every corner's vertex is looked up in the table by start vertex once, which gives it a
    // small vertex number; the search then runs on one compact record per edge (end vertex
    // number, next edge of the same start vertex), so that a chain step touches 8 bytes and
    // the records of a large body stay within its cache. The edge's face and neighbour lie
    // in arrays of their own, read only for the one edge of a chain that ends right.
    struct Link {
        int end;   // vertex number of the edge's end
        int next;  // the next edge with the same start vertex, or -1
    };
    constexpr int kEnd = -1;
    // Edges by start vertex: an open-addressed table from each vertex to its number, and per
    // number the first and last edge of a chain through `next` in registration order. The
    // table grows with the vertices, not the edges, so that it stays small enough to be
    // cheap to probe. A slot holds only the number (4 bytes); the vertex it stands for is
    // read from the numbered vertices, which hold the recently seen ones close together.
    // Table, numbered vertices and chains of a large body then take about half the bytes
    // of slots holding the vertex itself, which keeps more of them in cache.
    struct Chain {
        int first;
        int last;
    };
    constexpr int kEmpty = -1;
    std::vector<int> table(1024, kEmpty);
    std::vector<const BagVertex*> vertexOf;  // per vertex number
    vertexOf.reserve(total / 4 + 16);
    // The home slot keeps the vertex's place within its 4 KiB block and scatters the blocks:
    // a face's vertices, usually made together, then share a few cache lines of the table,
    // while vertices spread one per block still spread over the whole table.
    auto home = [](const BagVertex* v, std::size_t mask) {
        const auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v));
        auto h = (p >> 12) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>((h << 8) + ((p >> 4) & 255)) & mask;
    };
    // The slot holding the vertex's number, or the empty slot where it belongs.
    auto slotOf = [&](const BagVertex* v) -> int& {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = home(v, mask);; i = (i + 1) & mask) {
            const int number = table[i];
            if (number == kEmpty || vertexOf[static_cast<std::size_t>(number)] == v) return table[i];
        }
    };
    auto numberOf = [&](const BagVertex* v, std::vector<Chain>& chains) {
        int* slot = &slotOf(v);
        if (*slot == kEmpty) {
            if (2 * (chains.size() + 1) > table.size()) {
                table.assign(table.size() * 2, kEmpty);
                for (std::size_t number = 0; number < vertexOf.size(); ++number)
                    slotOf(vertexOf[number]) = static_cast<int>(number);
                slot = &slotOf(v);
            }
            *slot = static_cast<int>(chains.size());
            vertexOf.push_back(v);
            chains.push_back({kEnd, kEnd});
        }
        return *slot;
    };
    std::vector<Chain> chains;  // per vertex number
    chains.reserve(total / 4 + 16);
    // Every corner's entry is written by the first walk below before anything reads it, so
    // neither array is cleared first: clearing them was a whole extra pass over memory.
    const auto links = std::make_unique_for_overwrite<Link[]>(total);
    const auto faceOf = std::make_unique_for_overwrite<int[]>(total);  // per edge, its face's index
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const BagShadowFace& face = faces[f];
        const auto first = static_cast<std::size_t>(face.m_first);
        const auto n = static_cast<std::size_t>(face.vertexCount);
        int start = numberOf(m_vertices[first], chains);
        const int firstNumber = start;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = first + i;
            const int end = i + 1 < n ? numberOf(m_vertices[k + 1], chains) : firstNumber;
            links[k] = {end, kEnd};
            faceOf[k] = static_cast<int>(f);
            Chain& chain = chains[static_cast<std::size_t>(start)];
            if (chain.last == kEnd)
                chain.first = static_cast<int>(k);
            else
                links[static_cast<std::size_t>(chain.last)].next = static_cast<int>(k);
            chain.last = static_cast<int>(k);
            start = end;
        }
    }
    // An edge's neighbour is settled once the walk has passed it: had a later edge been its
    // match, that edge would have been on its chain and taken then. So each edge record is
    // written in the same pass, in order.
    m_neighbourOf.assign(total, kEnd);
    m_edges.clear();
    m_edges.reserve(total);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        BagShadowFace& face = faces[f];
        const auto first = static_cast<std::size_t>(face.m_first);
        const auto n = static_cast<std::size_t>(face.vertexCount);
        face.faceVertices = m_vertices.data() + first;
        face.edges = m_edges.data() + first;
        int start = links[first + n - 1].end;
        for (std::size_t e = first; e < first + n; ++e) {
            const Link& edge = links[e];
            const int edgeStart = start;
            start = edge.end;
            int& nb = m_neighbourOf[e];
            for (int c = nb >= 0 ? kEnd : chains[static_cast<std::size_t>(edge.end)].first; c != kEnd;) {
                const Link& other = links[static_cast<std::size_t>(c)];
                const auto o = static_cast<std::size_t>(c);
                if (other.end == edgeStart && faceOf[o] != static_cast<int>(f) && m_neighbourOf[o] < 0) {
                    nb = faceOf[o];
                    m_neighbourOf[o] = static_cast<int>(f);
                    break;
                }
                c = other.next;
            }
            BagShadowEdge record;
            record.face = &face;
            record.neighbour = nb >= 0 ? &faces[static_cast<std::size_t>(nb)] : nullptr;
            record.a = m_vertices[e];
            record.b = m_vertices[e + 1 < first + n ? e + 1 : first];
            record.silhouette = nb < 0;
            m_edges.push_back(record);
        }
    }
}

template <class EdgesOf>
void BagBodyShadow::flood(EdgesOf edgesOf) {
    const std::size_t faceCount = faces.size();
    // Depth first: a face's edges are walked in order, a newly found neighbour's edges
    // first, then the interrupted face's next edge. The flood reads only the neighbours, as
    // face indices in one compact block (-1 for an open edge), and one visited byte per
    // face, so that a large mesh is walked without reaching into the face or edge records.
    const int* const neighbourOf = m_neighbourOf.data();
    const bool paired = m_neighbourOf.size() == m_vertices.size();  // pairEdges ran
    std::vector<unsigned char> visited(faceCount, 0);
    using Range = decltype(edgesOf(std::size_t{0}));
    std::vector<Range> stack;
    // A group's face indices are gathered here, half the size of pointers, and turned into
    // a vector of the exact size once the group is complete.
    std::vector<int> found;
    found.reserve(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        if (visited[f]) continue;
        BagShadowGroup group;
        group.isStatic = !m_anyMoving;
        found.clear();
        found.push_back(static_cast<int>(f));
        visited[f] = 1;
        if (paired) stack.push_back(edgesOf(f));
        while (!stack.empty()) {
            Range& top = stack.back();
            if (top.edge >= top.end) {
                stack.pop_back();
                continue;
            }
            const int n = neighbourOf[static_cast<std::size_t>(top.edge++)];
            if (n < 0) {
                group.closed = false;
                continue;
            }
            const auto index = static_cast<std::size_t>(n);
            if (visited[index]) continue;
            visited[index] = 1;
            found.push_back(n);
            stack.push_back(edgesOf(index));
        }
        group.faces.resize(found.size());
        for (std::size_t i = 0; i < found.size(); ++i) group.faces[i] = &faces[static_cast<std::size_t>(found[i])];
        groups.push_back(std::move(group));
    }
}

void BagBodyShadow::buildGroups() {
    groups.clear();
    // Per face, the range of its edges in the pools.
    struct Range {
        int edge;  // the next edge of the face to look across
        int end;   // one past the face's last edge
    };
    // When every face has the same number of corners (a triangle mesh, say), a face's edges
    // follow from its index alone, so that a flood step reads only the neighbour and its
    // visited byte, both known as soon as the neighbour is; otherwise they come from the
    // face ends, one more dependent read per face found.
    if (m_uniformCount > 0) {
        const int k = m_uniformCount;
        flood([k](std::size_t f) {
            const int first = static_cast<int>(f) * k;
            return Range{first, first + k};
        });
    } else {
        const std::vector<int>& ends = m_faceEnd;
        flood([&ends](std::size_t f) { return Range{f == 0 ? 0 : ends[f - 1], ends[f]}; });
    }
}
