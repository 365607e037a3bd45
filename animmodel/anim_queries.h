// Where a body and its points are: points and rotations carried between a body's frame and
// its model's own frame (body 0 contributes nothing, as in the model data's global frames),
// without motion or at a frame of a motion through a mapping. The queries that need an
// animated model (several bodies over a tree of animations, bounds, centroids, deformed
// geometry) are members of BagAnim, and answer in the animation's space, where the
// reference body's frame places the model as it is drawn.
#pragma once

class BaFrame;
class BaGenericBody;
class BaMapping;
class BaReadOnlyBodyMapWrapper;
class BtMatrix3x3;
class BtPoint;

// p through the body's static global coordinate system, or its inverse.
void BagBodyPointToGlobal(BtPoint& out, const BaGenericBody* body, const BtPoint& p);
void BagBodyPointToLocal(BtPoint& out, const BaGenericBody* body, const BtPoint& p);
// The same with the global coordinate system at the frame (a null frame poses every body
// as unmapped).
void BagBodyPointToGlobalAt(BtPoint& out, const BaFrame* frame, const BaMapping* mapping, const BaGenericBody* body,
                            const BtPoint& p);
void BagBodyPointToLocalAt(BtPoint& out, const BaFrame* frame, const BaMapping* mapping, const BaGenericBody* body,
                           const BtPoint& p);
// The values of the view's unlocked rotations by axis at the frame; (0, 0, 0) without frame.
void BagBodyRotationAnglesAt(BtPoint& out, const BaFrame* frame, const BaReadOnlyBodyMapWrapper& view);
// r times the inverse of the rotation part of the body's static global coordinate system,
// or of its global coordinate system at the frame.
void BagBodyRotationToLocal(BtMatrix3x3& out, const BaGenericBody* body, const BtMatrix3x3& r);
void BagBodyRotationToLocalAt(BtMatrix3x3& out, const BaFrame* frame, const BaMapping* mapping,
                              const BaGenericBody* body, const BtMatrix3x3& r);
