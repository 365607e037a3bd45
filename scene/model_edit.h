// Editing helpers of the scene model that stand outside the model class: bones towards a
// body's children, moving one element between bodies without moving it in space, and body
// masses estimated from the geometry, accumulated over subtrees and summed per system
// variable of a mapping.
#pragma once

#include "mapping/body_mass.h"
#include "toolkit/array.h"

class BaMapping;
class BagBody;
class BagMaterial;
class BagModel;
class Bag_BodyElement;
class BtCoordSystem;

// One bone from the body's origin to the mean origin of its children, then one from there
// to each child origin that lies away from the mean (more than one child). Without
// children, `always` gives a body that does not hold exactly one bone a single bone of
// zero length. Nothing for a null material or the reference body. (model_bones.cpp)
void BuildBonesToChildren(BagBody* body, BagMaterial* material, bool always);

// The target takes a copy of the element, placed so that it keeps its place in space (the
// source's global frame times the inverse of the target's); the source deletes the element.
// Returns the copy, null for a kind that only polygons and strips can be (nothing moves).
Bag_BodyElement* MoveElementKeepingPlace(Bag_BodyElement* element, BagBody* from, BagBody* to);

// The first half of a geometry move: the source's vertices (and blend offsets, as directions)
// moved by m from its rest place, every element adopted by the target with ownBody as its
// own body, and the source left without elements and unused vertices. The target's new
// vertices wait in its vertex set. Into the same body, only the vertices move.
void BagMoveElementsInto(BagBody* from, BagBody* to, const BtCoordSystem& m, int ownBody);

// The body's vertices (and blend offsets, as directions) moved by m from their rest place:
// a geometry move of a body into itself, whose elements stay where they are.
void BagTransformBodyVertices(BagBody* body, const BtCoordSystem& m);

// Per system variable of the mapping, the summed masses of the bodies its transforms move;
// a body's mass is the volume of its bounds (bones with radius 0.15 and 4 sides when it has
// no elements) plus its descendants' masses, 1 for a body without geometry.
void BagSumMassPerSysVar(BtArray<float>& out, const BagModel& model, const BaMapping& mapping);

// Post-order: each body's entry (the first with its id) gains its children's subtree masses;
// returns the subtree mass of the body (the reference body has no entry and passes the sum).
float AccumulateSubtreeMass(BtDArray<BaBodyMass>& masses, BagBody* body);
