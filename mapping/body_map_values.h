// Reading and writing a body's values through its body map: translations and rotation
// angles by axis, scales, and the substitute combination DOF that a write goes through
// when held variables are involved.
#pragma once

#include <memory>

#include "mapping/unlocked_transform.h"

class BaFrame;
class BaReadOnlyBodyMapWrapper;
class BtPoint;
template <class T>
class BtArray;

// The value of each unlocked translation (rotation) DOF, by axis; axes without one give
// 0; of two DOFs on one axis the later wins.
void BaBodyTranslationValues(const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, BtPoint& out);
void BaBodyRotationAngles(BtPoint& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w);

// Writes the value of its axis into every translation (rotation) DOF of the chain: a
// simple unheld DOF stores it, a simple held or locked one is skipped, a combination
// spreads the change over its unheld variables only.
void BaSetBodyTranslationValues(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& values);
void BaSetBodyRotationAngles(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& angles);
// The angles from the first three elements; fewer elements write nothing.
void BaSetBodyRotationAngles(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtArray<float>& angles);

// One DOF written by the rules above.
void BaWriteDofValue(BaFrame& frame, const BaReadOnlyTransformWrapper& dof, float value);

// Scale variables store the scale minus 1. An axis without a variable, or whose variable
// lies beyond the frame, reads 1 and is not written; held variables are not written.
void BaBodyScales(const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, BtPoint& out);
void BaSetBodyScales(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& scales);
void BaBodyScale(const BaFrame& frame, int sysVarId, float& out);
void BaSetBodyScale(BaFrame& frame, int sysVarId, float scale);

// The combination a write into the DOF goes through at the frame: for a simple DOF one on
// the same axis with the variable's value as constant and no terms; for a combination its
// reduction with held terms folded into the constant.
void BaEffectiveCombTranslation(std::unique_ptr<BaCombTranslation>& out, const BaReadOnlyTransformWrapper& dof,
                                const BaFrame& frame);
void BaEffectiveCombRotation(std::unique_ptr<BaCombRotation>& out, const BaReadOnlyTransformWrapper& dof,
                             const BaFrame& frame);
// The same as a new heap object that the caller deletes; what out held before is not
// deleted.
void BaEffectiveCombTranslation(BaCombTranslation*& out, const BaReadOnlyTransformWrapper& dof, const BaFrame& frame);
void BaEffectiveCombRotation(BaCombRotation*& out, const BaReadOnlyTransformWrapper& dof, const BaFrame& frame);
