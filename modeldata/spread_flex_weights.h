// Spreading skin weights by one ring: the neighbour map of a body's mesh on the grid of
// the flex tolerance, and the two ways elements add their links to it.
#pragma once

#include <cstdint>
#include <vector>

#include "modeldata/flex_coincident.h"
#include "toolkit/array.h"

class BaVertex;

// Cells of a body's vertices on the tolerance grid, each with the vertices that fell into
// it (in the order linked; a strip vertex once per triangle) and its distinct neighbour
// cells (a cell may be its own). Links are gathered first; finish() sorts them into cells,
// so that a whole body costs n log n and allocates only as its arrays grow.
class BaNeighbourMap {
public:
    // Empties the map, keeping its storage for the next body.
    void clear();
    // Records vertex v in the cell of key k.
    void addVertex(const BaVertexCellKey& k, BaVertex* v);
    // Records a and b as neighbours of each other.
    void link(const BaVertexCellKey& a, const BaVertexCellKey& b);
    // Builds the cells from what was recorded; the queries below need it.
    void finish();
    // Vertices left out because they lie off the grid (BaQuantizePoint's checked form).
    void countOffGrid() { ++m_offGrid; }
    long long offGrid() const { return m_offGrid; }

    int numCells() const { return static_cast<int>(m_cellKeys.size()); }
    const BaVertexCellKey& cellKey(int cell) const { return m_cellKeys[static_cast<size_t>(cell)]; }
    // The cell of a key; -1 when none.
    int findCell(const BaVertexCellKey& k) const;
    int numVertices(int cell) const;
    BaVertex* vertex(int cell, int i) const;
    int numNeighbours(int cell) const;
    int neighbour(int cell, int i) const;

private:
    struct VertexRecord {
        BaVertexCellKey key;
        uint32_t rank;
        BaVertex* vertex;
    };
    std::vector<VertexRecord> m_vertices;  // by (key, rank) after finish
    std::vector<std::pair<BaVertexCellKey, BaVertexCellKey>> m_links;
    std::vector<BaVertexCellKey> m_cellKeys;        // ascending
    std::vector<uint32_t> m_vertexStart;            // per cell, plus the end
    std::vector<std::pair<int, int>> m_neighbours;  // (cell, neighbour), sorted, unique
    std::vector<uint32_t> m_neighbourStart;         // per cell, plus the end
    long long m_offGrid = 0;
};

// The ring of a polygon: each vertex into its cell, linked with the cell of the vertex
// before it (the last before the first). Nothing for no vertex. A vertex off the grid
// goes into no cell and links nothing: it shares a cell with no other vertex.
void BaLinkPolygonCells(BaNeighbourMap& map, const BtDArray<BaVertex>& vertices);
// The triangles of a strip (swap flags as the mesh keeps them): each corner into its cell,
// the three cells linked pairwise. Nothing under three vertices. Corners off the grid are
// left out as in a polygon.
void BaLinkStripCells(BaNeighbourMap& map, const BtDArray<BaVertex>& vertices, const BtArray<int>& swapFlags);

// The spreading step on a finished map of a body whose parent is parentId: a cell is
// weighted when its first vertex has a flex or flex2 effect; every vertex without effects
// gets, per body, the weights of the first vertices of its weighted neighbour cells summed
// and divided by the number of its neighbour cells (flex kind towards parentId, flex2
// towards any other body). Marks are taken before, so weights travel one ring per call.
void BaSpreadCellWeights(const BaNeighbourMap& map, int parentId);
