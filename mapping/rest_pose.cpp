// Rest and posed frames of bodies and their conversions.
#include "mapping/rest_pose.h"

#include "mapping/anim_mapping.h"
#include "mapping/body_map_view.h"
#include "mapping/body_walk.h"
#include "mapping/pose_math.h"
#include "modeldata/localize_geometry.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

namespace {

// A body turned below a body whose base is scaled unevenly has axes that are not at right
// angles; the orthogonal inverse alone would take points and turns into the wrong frame, so
// both conversions invert the frame in full where it is sheared (bit for bit the orthogonal
// inverse elsewhere).
void pointToLocal(BtPoint& out, const BtCoordSystem& frame, const BtPoint& in) {
    // The frame is inverted in full and then applied, so a point goes from global into the frame's
    // coordinates.
    BtCoordSystem inverse;
    BaInvertBodyGlobal(inverse, frame);
    BtTransformPoint(&out, in, inverse);
}

void rotationToLocal(BtMatrix3x3& out, const BtCoordSystem& frame, const BtMatrix3x3& in) {
    BtCoordSystem inverse;
    BaInvertBodyGlobal(inverse, frame);
    BtMatrix3x3 r;
    inverse.getRotation(&r);
    // Only the rotation part of the inverse is used, so the frame's origin has no effect on a
    // turn.
    out.setProduct(in, r);
}

}  // namespace

void BaBodyRestCoordSystem(BtCoordSystem& out, const BaGenericBody& body) {
    BaBodyBaseGlobalCoordSystem(out, body);
    // Sets the homogeneous corner to 1 after the products.
    out.m[3][3] = 1.0f;
}

void BaBodyRestPointToLocal(BtPoint& out, const BaGenericBody& body, const BtPoint& in) {
    BtCoordSystem rest;
    // Each conversion rebuilds the whole rest frame from the chain of bases, so a caller
    // converting many points pays that walk every time.
    BaBodyRestCoordSystem(rest, body);
    pointToLocal(out, rest, in);
}

void BaBodyRestPointToGlobal(BtPoint& out, const BaGenericBody& body, const BtPoint& in) {
    BtCoordSystem rest;
    BaBodyRestCoordSystem(rest, body);
    BtTransformPoint(&out, in, rest);
}

void BaBodyRestRotationToLocal(BtMatrix3x3& out, const BaGenericBody& body, const BtMatrix3x3& in) {
    BtCoordSystem rest;
    BaBodyRestCoordSystem(rest, body);
    rotationToLocal(out, rest, in);
}

void BaBodyPosedCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaAnimMapping& mapping,
                            const BaGenericBody& body) {
    out.setDiagonal(1.0f);
    BtCoordSystem step;
    BaForEachBodyUpToRoot(&body, [&](const BaGenericBody& b) {
        // The scale applied for each body is uniform on all three axes, taken from that body as
        // the walk climbs.
        float s = b.scale();
        // For each body from this one upward, its scale, then its map motion, then its base frame
        // are composed onto out in that order.
        out.scaleGlobal(s, s, s);
        if (const BaUnlockedBodyMap* map = mapping.bodyMap(b.id())) {
            // No held set is passed here, unlike BaBodyMotionCoordSystem, which gives the
            // mapping's held set with the map.
            BaBodyMapCoordSystem(step, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
            out.postMultiply(step);
        }
        b.baseCoordSystem(step);
        out.postMultiply(step);
    });
    // Sets the homogeneous corner to 1 after the scales and products.
    out.m[3][3] = 1.0f;
}

void BaBodyPosedPointToLocal(BtPoint& out, const BaFrame& frame, const BaAnimMapping& mapping,
                             const BaGenericBody& body, const BtPoint& in) {
    BtCoordSystem posed;
    // Posed conversions rebuild the full posed frame at this frame for every call.
    BaBodyPosedCoordSystem(posed, frame, mapping, body);
    pointToLocal(out, posed, in);
}

void BaBodyPosedRotationToLocal(BtMatrix3x3& out, const BaFrame& frame, const BaAnimMapping& mapping,
                                const BaGenericBody& body, const BtMatrix3x3& in) {
    BtCoordSystem posed;
    BaBodyPosedCoordSystem(posed, frame, mapping, body);
    rotationToLocal(out, posed, in);
}

void BaBodyPosedPointToGlobal(BtPoint& out, const BaFrame& frame, const BaAnimMapping& mapping,
                              const BaGenericBody& body, const BtPoint& in) {
    BtCoordSystem posed;
    BaBodyPosedCoordSystem(posed, frame, mapping, body);
    BtTransformPoint(&out, in, posed);
}

void BaBodyMotionCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaAnimMapping& mapping,
                             const BaGenericBody& body) {
    // The lookup can yield null for an unmapped body, and the mapping's held set travels with the
    // map in the wrapper.
    BaBodyMapViewCoordSystem(out, frame, BaReadOnlyBodyMapWrapper(mapping.bodyMap(body.id()), &mapping.held));
}

void BaBodyMapViewCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& view) {
    // Starts from the identity so only the view's chain is applied.
    out.setDiagonal(1.0f);
    BaApplyBodyMap(out, frame, view);
}
