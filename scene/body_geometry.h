// The clean-up of an element's gathered vertex list before a scene body builds the element.
#pragma once

#include "toolkit/array.h"

class BagVertex;
class BaTextureCoords;

// Drops each entry at the same position as the entry before it, then the last entry when
// it repeats the first (with the parallel coordinate pairs when given). True when anything
// was removed. Linear; strips are not passed through it, their lists define their triangles.
bool BagRemoveRepeatedVertices(BtArray<BagVertex*>& vertices, BtArray<BaTextureCoords>* coords);
