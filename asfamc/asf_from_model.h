// ASF skeletons from a model and its mapping: root bodies become roots, the bodies below
// them bones along their bone elements, with dummy bones where a child does not start at
// the end of its parent's bone; the DOFs come from the bodies' maps.
#pragma once

#include <cstdint>

#include "asfamc/asf_skeleton.h"
#include "mapping/mapping.h"
#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

// One DOF code (BaASFDofTX … BaASFDofSZ).
using BaASFTransform_t = std::int32_t;

// The skeletons of the model into `out`, which is emptied first. versionKind 1 (1.1)
// makes one skeleton per root body, each root named "root"; 2 (2.1) and 3 (2.2) one
// skeleton whose roots carry their bodies' names. A non-null rootBodyName exports only
// that body's subtree. rootIds, when given, receives the ids of the root bodies used
// (not with rootBodyName). Failures are posted on the global message list.
void BaASFFromModel(BaModelData& model, const BaMapping& mapping, const BtStr& name, const BtStr& rootBodyName,
                    const int& versionKind, BtDArray<BaASFSkeleton>& out, BtArray<int>* rootIds);

// One skeleton, from an empty one, with a root for each of the root bodies in order.
// Dummy bones get ids above every other node's.
void BaASFModelToSkeleton(BaASFSkeleton& out, const char* name, BaModelData& model, const BaMapping& mapping,
                          const BtArray<int>& rootBodyIds, const int& versionKind);
void BaASFModelToSkeleton(BaASFSkeleton& out, const char* name, BaModelData& model, const BaMapping& mapping,
                          int rootBodyId, const int& versionKind);

// The bones of the body's descendants, each child before its own children, children in
// order (an explicit stack: chains of any depth). bodyGlobal is the body's global frame,
// boneEnd the end of its bone in its own coordinates, root the skeleton root they hang
// from and parentBone the body's own bone (null for a root body). An error ends the walk;
// the bones added before it stay. Dummies get negative ids, which the caller replaces.
void BaASFAddBonesBelowBody(BaASFSkeleton& skeleton, BaModelData& model, const BaMapping& mapping,
                            const BaGenericBody& body, const BtCoordSystem& bodyGlobal, const BtPoint& boneEnd,
                            BaASFRoot* root, BaASFBone* parentBone);

// Appends the DOFs of the body's map: unlocked translations in chain order, unlocked
// rotations in reverse chain order, then SX, SY, SZ for the scale variables it has.
void BaASFDofsFromMapping(BaASFDofList& dofList, const BaMapping& mapping, const BaGenericBody& body);
