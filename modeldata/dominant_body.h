// Moving polygons to the body that carries most of their vertices' skin weights.
#pragma once

#include "toolkit/array.h"

class BaBody;
class BaModelData;
class BaVertex;

// The id of the body with the largest positive share of the vertices' weights (a body's own
// share per vertex is 1 minus its weights towards other bodies; flex effects count towards
// the parent, flex2 effects towards their body; an effect towards a body the model does
// not have is skipped); ties go to the smaller id. -1 when no share is positive. The share
// is stored through `share` when it is not null.
int BaDominantBody(const BtDArray<BaVertex>& vertices, BaModelData& model, BaBody& body, float* share);
