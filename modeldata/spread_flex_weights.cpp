// One ring of skin weights spread to the unweighted neighbours of weighted vertices.
#include "modeldata/spread_flex_weights.h"

#include <algorithm>

#include "modeldata/md_error_watch.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"

namespace {

// Sorting and lookup both go through this one comparator, so the order finish() builds is the
// order findCell() searches.
bool keyLess(const BaVertexCellKey& a, const BaVertexCellKey& b) {
    return BaVertexCellKeyLess()(a, b);
}

// Null effect entries are skipped; any other kind of effect alone does not make the vertex
// weighted.
bool hasSkinWeight(const BaVertex& v) {
    for (int i = 0; i < v.effects.count; ++i) {
        const Ba_VertexEffect* e = v.effects.data[i];
        if (e && (e->kind == Ba_VertexEffect::Flex || e->kind == Ba_VertexEffect::Flex2)) return true;
    }
    return false;
}

}  // namespace

void BaNeighbourMap::clear() {
    m_vertices.clear();
    m_links.clear();
    m_cellKeys.clear();
    m_vertexStart.clear();
    m_neighbours.clear();
    m_neighbourStart.clear();
    m_offGrid = 0;
}

void BaNeighbourMap::addVertex(const BaVertexCellKey& k, BaVertex* v) {
    // The rank is the vertex's position in recording order; finish() sorts by key and then rank,
    // so the vertices of a cell keep the order they were linked in.
    m_vertices.push_back({k, static_cast<uint32_t>(m_vertices.size()), v});
}

void BaNeighbourMap::link(const BaVertexCellKey& a, const BaVertexCellKey& b) {
    m_links.push_back({a, b});
}

void BaNeighbourMap::finish() {
    std::sort(m_vertices.begin(), m_vertices.end(), [](const VertexRecord& a, const VertexRecord& b) {
        if (!(a.key == b.key)) return keyLess(a.key, b.key);
        return a.rank < b.rank;
    });
    m_cellKeys.clear();
    m_vertexStart.clear();
    // A cell starts wherever the key changes. For example, sorted keys K1, K2, K2 give cellKeys
    // K1, K2 and vertexStart 0, 1, 3; the closing entry lets numVertices(c) be start[c + 1] -
    // start[c].
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (i == 0 || !(m_vertices[i].key == m_vertices[i - 1].key)) {
            m_cellKeys.push_back(m_vertices[i].key);
            m_vertexStart.push_back(static_cast<uint32_t>(i));
        }
    m_vertexStart.push_back(static_cast<uint32_t>(m_vertices.size()));
    // Both directions of every link, by cell number, each pair once.
    m_neighbours.clear();
    for (const auto& l : m_links) {
        const int a = findCell(l.first);
        const int b = findCell(l.second);
        // A link end whose key never received a vertex has no cell, so the whole link is dropped.
        if (a < 0 || b < 0) continue;
        m_neighbours.push_back({a, b});
        m_neighbours.push_back({b, a});
    }
    // An edge shared by two elements records the same pair twice; sorting and unique leave one
    // copy.
    std::sort(m_neighbours.begin(), m_neighbours.end());
    m_neighbours.erase(std::unique(m_neighbours.begin(), m_neighbours.end()), m_neighbours.end());
    // This is a counting pass followed by a prefix sum. For example, the pairs (0,1), (1,0),
    // (1,2), (2,1) give counts 0, 1, 2, 1 and then starts 0, 1, 3, 4.
    m_neighbourStart.assign(m_cellKeys.size() + 1, 0);
    for (const auto& p : m_neighbours) ++m_neighbourStart[static_cast<size_t>(p.first) + 1];
    for (size_t i = 1; i < m_neighbourStart.size(); ++i) m_neighbourStart[i] += m_neighbourStart[i - 1];
}

int BaNeighbourMap::findCell(const BaVertexCellKey& k) const {
    // The binary search needs m_cellKeys ascending, so it holds only after finish().
    auto it = std::lower_bound(m_cellKeys.begin(), m_cellKeys.end(), k, keyLess);
    return it == m_cellKeys.end() || !(*it == k) ? -1 : static_cast<int>(it - m_cellKeys.begin());
}

int BaNeighbourMap::numVertices(int cell) const {
    // The cell must lie in [0, numCells()); the index is not checked.
    return static_cast<int>(m_vertexStart[static_cast<size_t>(cell) + 1] - m_vertexStart[static_cast<size_t>(cell)]);
}

BaVertex* BaNeighbourMap::vertex(int cell, int i) const {
    return m_vertices[m_vertexStart[static_cast<size_t>(cell)] + static_cast<uint32_t>(i)].vertex;
}

int BaNeighbourMap::numNeighbours(int cell) const {
    return static_cast<int>(m_neighbourStart[static_cast<size_t>(cell) + 1] -
                            m_neighbourStart[static_cast<size_t>(cell)]);
}

int BaNeighbourMap::neighbour(int cell, int i) const {
    // Pairs are sorted by their first member, so a cell's entries are contiguous, and the second
    // member is the neighbour.
    return m_neighbours[m_neighbourStart[static_cast<size_t>(cell)] + static_cast<uint32_t>(i)].second;
}

void BaLinkPolygonCells(BaNeighbourMap& map, const BtDArray<BaVertex>& vertices) {
    const int k = vertices.count;
    for (int i = 0; i < k; ++i) {
        // j is the vertex before i, wrapping around: with three vertices, vertex 0 links to vertex
        // 2.
        const int j = i == 0 ? k - 1 : i - 1;
        BaVertexCellKey ki, kj;
        if (!BaQuantizePoint(vertices.data[i], ki)) {
            map.countOffGrid();
            continue;
        }
        // The map hands the vertices out for changing; the element is the caller's own.
        map.addVertex(ki, const_cast<BaVertex*>(&vertices.data[i]));
        // Each vertex links only back to its predecessor; its link to the next vertex is made on
        // that vertex's turn. An off-grid predecessor fails here too, so it gains no link.
        if (BaQuantizePoint(vertices.data[j], kj)) map.link(ki, kj);
    }
}

void BaLinkStripCells(BaNeighbourMap& map, const BtDArray<BaVertex>& vertices, const BtArray<int>& swapFlags) {
    const int k = vertices.count;
    // slot holds the two earlier corners of the next triangle, and t is the slot the new vertex
    // replaces. Without swaps the triangles are (0,1,2), (2,1,3), (2,3,4); a swap flag at 3 gives
    // (0,1,2), (3,1,2), (3,1,4).
    int slot[2] = {0, 1};
    int t = 0;
    for (int i = 2; i < k; ++i) {
        const int corner[3] = {slot[0], slot[1], i};
        BaVertexCellKey key[3];
        bool on[3];
        for (int c = 0; c < 3; ++c) {
            on[c] = BaQuantizePoint(vertices.data[corner[c]], key[c]);
            if (on[c])
                map.addVertex(key[c], const_cast<BaVertex*>(&vertices.data[corner[c]]));
            else if (i == 2 || c == 2)  // each vertex counted once: at its first triangle
                map.countOffGrid();
        }
        if (on[0] && on[1]) map.link(key[0], key[1]);
        if (on[1] && on[2]) map.link(key[1], key[2]);
        if (on[0] && on[2]) map.link(key[0], key[2]);
        int u = t;
        if (i < swapFlags.count && swapFlags.data[i] != 0) u = 1 - u;
        slot[u] = i;
        t = 1 - u;
    }
}

void BaSpreadCellWeights(const BaNeighbourMap& map, int parentId) {
    const int cells = map.numCells();
    std::vector<char> weighted(static_cast<size_t>(cells), 0);
    // Every cell holds at least one vertex, so index 0 always exists. The marks are taken before
    // any vertex changes, so weights added in this call are not read as sources.
    for (int c = 0; c < cells; ++c) weighted[static_cast<size_t>(c)] = hasSkinWeight(*map.vertex(c, 0));
    BaBodyWeights sums;
    for (int c = 0; c < cells; ++c) {
        const int neighbours = map.numNeighbours(c);
        for (int i = 0, nv = map.numVertices(c); i < nv; ++i) {
            BaVertex& v = *map.vertex(c, i);
            // Only a vertex with no effects of any kind receives weights.
            if (v.effects.count != 0) continue;
            sums.clear();
            // The divisor counts every neighbour cell, weighted or not. For example, four
            // neighbours, two of them weighted with flex 1.0 towards body 5, give 2.0 / 4 = 0.5.
            // With no neighbours the sums stay empty, so no division happens.
            for (int j = 0; j < neighbours; ++j) {
                const int nc = map.neighbour(c, j);
                if (!weighted[static_cast<size_t>(nc)]) continue;
                const BaVertex& first = *map.vertex(nc, 0);
                for (int e = 0; e < first.effects.count; ++e) {
                    const Ba_VertexEffect* fx = first.effects.data[e];
                    if (!fx) continue;
                    if (fx->kind == Ba_VertexEffect::Flex2) {
                        const auto* f2 = static_cast<const BaVertexFlex2Effect*>(fx);
                        BaAddBodyWeight(sums, f2->bodyId, f2->weight);
                    } else if (fx->kind == Ba_VertexEffect::Flex) {
                        BaAddBodyWeight(sums, parentId, static_cast<const BaVertexFlexEffect*>(fx)->weight);
                    }
                }
            }
            for (const auto& s : sums) v.addFlexEffect(s.first, parentId, s.second / static_cast<float>(neighbours));
        }
    }
}

void BaBody::spreadFlexWeights() {
    // Each body builds its own map from all four of its element lists; empty slots are skipped.
    BaNeighbourMap map;
    for (uint64_t i = 0; i < polygonList.used(); ++i)
        if (polygonList.slots[i]) BaLinkPolygonCells(map, polygonList.slots[i]->vertices);
    for (uint64_t i = 0; i < texturedPolygonList.used(); ++i)
        if (texturedPolygonList.slots[i]) BaLinkPolygonCells(map, texturedPolygonList.slots[i]->vertices);
    for (uint64_t i = 0; i < tmeshList.used(); ++i)
        if (BaTMesh* m = tmeshList.slots[i]) BaLinkStripCells(map, m->vertices, m->swapFlags);
    for (uint64_t i = 0; i < texturedTMeshList.used(); ++i)
        if (BaTexturedTMesh* m = texturedTMeshList.slots[i]) BaLinkStripCells(map, m->vertices, m->swapFlags);
    map.finish();
    BaWarnOffGrid(map.offGrid());
    BaSpreadCellWeights(map, parentId());
}

void BaModelData::spreadFlexWeights(const BtDoubleLinkedList& bodyIds, float tolerance) {
    // A rejected tolerance leaves every body untouched. Otherwise the tolerance is stored globally
    // before any body is processed.
    if (!BaCheckFlexTolerance(tolerance, "spread flex weights")) return;
    BaFlexTolerance = tolerance;
    std::vector<int> listed;
    BaReadBodyIdList(bodyIds, listed);
    bamd::syncBodyLists(*this);  // each body's cells come from its lists
    // A body's own error stops the spread; one the caller left pending does not.
    const BaMDErrorWatch watch;
    for (int i = 0; i < bodies.count; ++i) {
        BaBody* b = bodies.data[i];
        // Bodies with a negative parent id are skipped; an empty list selects every other body.
        if (!b || b->parentId() < 0) continue;
        if (!listed.empty() && !std::binary_search(listed.begin(), listed.end(), b->id())) continue;
        b->spreadFlexWeights();
        // The loop stops at the first body that posts an error, and bodies already done keep their
        // new weights.
        if (watch.posted()) return;
    }
}
