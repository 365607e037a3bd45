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
