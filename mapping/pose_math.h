// Pose math through body maps: a body map's motion coordinate system at a frame, its
// rotation alone, and the global coordinate systems of bodies with and without motion.
#pragma once

class BaFrame;
class BaGenericBody;
class BaMapping;
class BaReadOnlyBodyMapWrapper;
class BtCoordSystem;
class BtMatrix3x3;
class BtPoint;

// The identity with every DOF of the chain applied in chain order (T_n·...·T_1); the
// held set is not consulted.
void BaBodyMapCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w);
// BaBodyMapCoordSystem split into its rotation part and its origin.
void BaBodyMapRotationAndOrigin(BtMatrix3x3& rotation, BtPoint& origin, const BaFrame& frame,
                                const BaReadOnlyBodyMapWrapper& w);
// r := R_axis(angle)·r about the matrix's own axis 0, 1 or 2; nothing for another axis.
void BaRotateMatrixAboutAxis(BtMatrix3x3& r, int axis, float angle);
// The rotation of the unlocked rotation DOFs alone, in chain order.
void BaBodyRotationMatrix(BtMatrix3x3& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w);

// M_b·B_b·M_p·B_p·... up to (not including) the body with id 0: M the body map's
// coordinate system at the frame (identity when unmapped), B the base coordinate system.
// Scales, scale variables and held variables take no part. Identity for body 0.
void BaBodyGlobalCoordSystem(BtCoordSystem& out, const BaGenericBody& body, const BaMapping& mapping,
                             const BaFrame& frame);
// B_b·B_p·... without motion; identity for body 0.
void BaBodyBaseGlobalCoordSystem(BtCoordSystem& out, const BaGenericBody& body);
void BaBodyBaseGlobalOrigin(BtPoint& out, const BaGenericBody& body);
