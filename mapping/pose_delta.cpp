// Pose deltas through the pose solver.
#include "mapping/pose_delta.h"

#include "mapping/anim_mapping.h"
#include "mapping/body_map_values.h"
#include "mapping/body_map_view.h"
#include "mapping/body_walk.h"
#include "mapping/frame.h"
#include "mapping/pose_math.h"
#include "mapping/pose_solver.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

namespace {

bool allRotationsUnlocked(const BaReadOnlyBodyMapWrapper& w) {
    return w.map && w.map->isRxUnlocked() && w.map->isRyUnlocked() && w.map->isRzUnlocked();
}

// The rotation values replaced by angles of x plus sign times angles of y, axis by axis.
void combineAngles(BaFrame& out, const BaReadOnlyBodyMapWrapper& w, const BaFrame& x, const BaFrame& y, float sign) {
    BtPoint ax, ay;
    BaBodyRotationAngles(ax, x, w);
    BaBodyRotationAngles(ay, y, w);
    ay *= sign;
    ax += ay;
    BaSetBodyRotationAngles(out, w, ax);
}

}  // namespace

void BaBodyPoseDelta(BtMatrix3x3& rotation, BtPoint& translation, const BaReadOnlyBodyMapWrapper& w, const BaFrame& a,
                     const BaFrame& b, int mode) {
    BtMatrix3x3 ra, rb, rbt;
    BtPoint ta, tb;
    BaBodyMapRotationAndOrigin(ra, ta, a, w);
    BaBodyMapRotationAndOrigin(rb, tb, b, w);
    rbt.setTranspose(rb);
    if (ra == rb)
        rotation.setDiagonal(1.0f);
    else if (mode == 1)
        rotation.setProduct(rbt, ra);
    else
        rotation.setProduct(ra, rbt);
    translation = ta;
    translation -= tb;
    // Along b's axes in every mode but 1, as BaApplyBodyPoseDelta puts it back: else a change
    // taken and applied in a mode other than 1 or 2 would not lead from b to a.
    if (mode != 1) BtTransformVector(&translation, translation, rbt);
}

void BaApplyBodyPoseDelta(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtMatrix3x3& rotation,
                          const BtPoint& translation, const BaFrame& reference, int mode) {
    BtMatrix3x3 r, out;
    BtPoint t;
    BaBodyMapRotationAndOrigin(r, t, reference, w);
    BtPoint origin = t;
    if (mode == 1) {
        out.setProduct(r, rotation);
        origin += translation;
    } else {
        out.setProduct(rotation, r);
        BtPoint moved;
        BtTransformVector(&moved, translation, r);
        origin += moved;
    }
    BaSolveBodyTransforms(BaDefaultTranslationTolerance, out, origin, frame, w, nullptr, BaDefaultSolveOptions);
}

void BaSubtractBodyPose(BaFrame& out, const BaReadOnlyBodyMapWrapper& w, const BaFrame& a, const BaFrame& b, int mode) {
    if (&out == &a || &out == &b) {
        // The solved values would be read back as a's or b's angles: read copies.
        const BaFrame ca(a), cb(b);
        BaSubtractBodyPose(out, w, ca, cb, mode);
        return;
    }
    BtMatrix3x3 rotation;
    BtPoint translation;
    BaBodyPoseDelta(rotation, translation, w, a, b, mode);
    bool full = allRotationsUnlocked(w);
    if (!full) rotation.setDiagonal(1.0f);
    // Solved relative to the identity pose: the delta itself becomes the values.
    BtCoordSystem cs;
    cs.setRotationAndOrigin(rotation, translation);
    BaSetBodyCoordSystem(BaDefaultTranslationTolerance, cs, out, w, nullptr, BaDefaultSolveOptions);
    if (!full) combineAngles(out, w, a, b, -1.0f);
}

void BaAddBodyPose(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BaFrame& delta, const BaFrame& base,
                   int mode) {
    if (&frame == &delta || &frame == &base) {
        // The solved values would be read back as the delta's or base's angles: read copies.
        const BaFrame d(delta), b(base);
        BaAddBodyPose(frame, w, d, b, mode);
        return;
    }
    BtMatrix3x3 rotation;
    BtPoint translation;
    BaBodyMapRotationAndOrigin(rotation, translation, delta, w);
    bool full = allRotationsUnlocked(w);
    if (!full) rotation.setDiagonal(1.0f);
    BaApplyBodyPoseDelta(frame, w, rotation, translation, base, mode);
    if (!full) combineAngles(frame, w, base, delta, 1.0f);
}

void BaAddBodyPoseTree(BaFrame& frame, const BaGenericBody& body, const BaAnimMapping& mapping, const BaFrame& delta,
                       const BaFrame& base, int mode, bool withDescendants) {
    if (&frame == &delta || &frame == &base) {
        // One copy for the whole tree rather than one per body.
        const BaFrame d(delta), b(base);
        BaAddBodyPoseTree(frame, body, mapping, d, b, mode, withDescendants);
        return;
    }
    const BaBodyMapLookup mapOf(mapping);
    BaForEachBodyInTree(body, withDescendants, [&](const BaGenericBody& b) {
        if (const BaUnlockedBodyMap* map = mapOf(b.id()))
            BaAddBodyPose(frame, BaReadOnlyBodyMapWrapper(map, &mapping.held), delta, base, mode);
    });
}
