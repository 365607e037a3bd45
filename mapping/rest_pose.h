// Rest and posed global frames of model bodies with their point and rotation conversions,
// and the coordinate system that a body's map produces at a frame.
#pragma once

class BaAnimMapping;
class BaFrame;
class BaGenericBody;
class BaReadOnlyBodyMapWrapper;
class BtCoordSystem;
class BtMatrix3x3;
class BtPoint;

// The global frame without motion (B_b·B_p·...); identity for body 0.
void BaBodyRestCoordSystem(BtCoordSystem& out, const BaGenericBody& body);
// A global point expressed in the rest frame, and back.
void BaBodyRestPointToLocal(BtPoint& out, const BaGenericBody& body, const BtPoint& in);
void BaBodyRestPointToGlobal(BtPoint& out, const BaGenericBody& body, const BtPoint& in);
// in · R⁻¹, R the rotation of the rest frame.
void BaBodyRestRotationToLocal(BtMatrix3x3& out, const BaGenericBody& body, const BtMatrix3x3& in);

// The global frame at the frame with every body's scale: for the body and each ancestor
// below body 0, diag(s)·M·B in turn (M the body map's frame, identity when unmapped).
void BaBodyPosedCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaAnimMapping& mapping,
                            const BaGenericBody& body);
void BaBodyPosedPointToLocal(BtPoint& out, const BaFrame& frame, const BaAnimMapping& mapping,
                             const BaGenericBody& body, const BtPoint& in);
void BaBodyPosedRotationToLocal(BtMatrix3x3& out, const BaFrame& frame, const BaAnimMapping& mapping,
                                const BaGenericBody& body, const BtMatrix3x3& in);
void BaBodyPosedPointToGlobal(BtPoint& out, const BaFrame& frame, const BaAnimMapping& mapping,
                              const BaGenericBody& body, const BtPoint& in);

// The body map's coordinate system at the frame, seen through the mapping's held set;
// identity for an unmapped body.
void BaBodyMotionCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaAnimMapping& mapping,
                             const BaGenericBody& body);
// The identity with every DOF of the view applied in chain order.
void BaBodyMapViewCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& view);
