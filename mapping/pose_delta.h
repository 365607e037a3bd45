// Pose deltas: the change of a body's pose between two frames, its re-application onto a
// reference pose, and the same stored as values of the body map. Mode 1 expresses the
// change in the parent frame, mode 2 (and any other value) in the body's own frame.
#pragma once

class BaAnimMapping;
class BaFrame;
class BaGenericBody;
class BaReadOnlyBodyMapWrapper;
class BtMatrix3x3;
class BtPoint;

// The change that leads from the pose at b to the pose at a.
void BaBodyPoseDelta(BtMatrix3x3& rotation, BtPoint& translation, const BaReadOnlyBodyMapWrapper& w, const BaFrame& a,
                     const BaFrame& b, int mode);
// Writes into frame the pose at reference changed by the delta.
void BaApplyBodyPoseDelta(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtMatrix3x3& rotation,
                          const BtPoint& translation, const BaFrame& reference, int mode);
// The delta from b to a written into out as values of the body map; without all three
// rotation axes unlocked the rotation values are the angle differences axis by axis, and the
// translations are solved under those angles so that out's origin is the change of origin.
// One or two free translations that cannot hold a change of origin (a rotation turns them,
// or the mode measures the change along the body's turning axes) hold the differences of
// their values, and when a rotation turns them the angles do too.
void BaSubtractBodyPose(BaFrame& out, const BaReadOnlyBodyMapWrapper& w, const BaFrame& a, const BaFrame& b, int mode);
// The inverse of BaSubtractBodyPose: the pose at base changed by the delta frame, read as
// BaSubtractBodyPose wrote it, so that a delta from b added onto b gives a's pose back
// whatever the order of the chain's translations and rotations and whichever axes are locked.
void BaAddBodyPose(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BaFrame& delta, const BaFrame& base,
                   int mode);
// BaAddBodyPose for the body when mapped and, with withDescendants, for every descendant.
void BaAddBodyPoseTree(BaFrame& frame, const BaGenericBody& body, const BaAnimMapping& mapping, const BaFrame& delta,
                       const BaFrame& base, int mode, bool withDescendants);
