// The vertex table from which a scene body's render batches draw.
#pragma once

#include "scene/body_element.h"
#include "scene/vertex_index_map.h"

// Keys of the elements without vertex effects, indexes in order of first insertion:
// polygons each vertex with its normal (textured ones with their pair), strips each
// position with the vertex normal and with the strip normal. Other kinds add nothing.
// With notes, what BagAppendRenderElements may reuse for the same list is kept there.
void BagBuildVertexTable(Bag_BodyElement* const* elements, int count, BagVertexIndexMap& table,
                         BagVertexTableNotes* notes = nullptr);
// The same table, returned, for a list of used elements.
BagVertexIndexMap BagBuildVertexTable(const BtArray<Bag_BodyElement*>& elements);

// The same filling, element by element, for a caller that walks the list for other steps
// too: a large body's elements and vertices are then fetched once for all of them.
class BagVertexTableFill {
public:
    // For a list of count elements.
    BagVertexTableFill(BagVertexIndexMap& table, BagVertexTableNotes* notes, int count);
    // Element e of the list (null or not); the elements must come in list order.
    void add(int e, Bag_BodyElement* element);

private:
    BagVertexIndexMap& m_table;
    BagVertexTableNotes* m_notes;
};
