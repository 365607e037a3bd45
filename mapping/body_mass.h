// Body masses estimated from the size of each body's geometry, accumulated over subtrees,
// and the mass that each system variable of a mapping moves.
#pragma once

#include "toolkit/array.h"

class BaBody;
class BaMapping;
class BaModelData;

// The estimated mass of one body.
struct BaBodyMass {
    int bodyId;
    float mass;
};

// Estimates each body's mass (the volume of the box around its visited vertices, or of
// the box around its bone rings of radius 0.15 when it has bones only; 1 for a body
// without either, and for one whose box stays empty because its only geometry is
// flexible polygons or lines), accumulates the masses over subtrees and sums them per
// system variable of the mapping into `out` (see BaSumMassPerSysVar).
void BaMassPerSysVar(BtArray<float>& out, BaModelData& model, const BaMapping& mapping);

// The mass of the subtree below and including `body`: each body's entry (the first one
// with its id) becomes the sum of its own mass and its children's subtree masses. The
// root (id 0) has no entry and only passes its children's sum on. A null body gives 0.
float BaAccumulateSubtreeMasses(BtDArray<BaBodyMass>& masses, const BaBody* body);

// Resizes `out` to the mapping's number of system variables (new entries 0, existing
// ones kept) and adds, for every degree of freedom of every body map, the mass of the
// map's body (the first entry with its id, 0 without one) to each variable it uses; a
// combination term adds |coefficient| times the mass. Locked degrees of freedom, scale
// variables, attributes and ids outside 1..count add nothing.
void BaSumMassPerSysVar(BtArray<float>& out, const BtArray<BaBodyMass>& masses, const BaMapping& mapping);
