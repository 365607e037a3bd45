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

// How a delta frame holds the change. A chain that cannot turn every way holds the rotation
// as angle differences, axis by axis. The translation is held as the change of origin (in the
// parent's or the body's axes, by mode) wherever the delta frame's own translations can reach
// any such change: three free translations, or fewer whose axes no rotation turns in mode 1.
// Elsewhere (one or two free translations that a rotation turns, or seen in the body's turning
// axes) a change of origin has no place in the frame, so the translation values are held as
// differences too; and when rotations turn those translations, so are the angles, since the
// same rotation reached by another Euler triple would carry the translations elsewhere.
struct DeltaForm {
    bool anglesByAxis = false;
    bool translationsByAxis = false;
};

DeltaForm deltaForm(const BaReadOnlyBodyMapWrapper& w, int mode) {
    DeltaForm form;
    if (!w.map) return form;
    const BaUnlockedTransformList& chain = *w.map;
    bool seen[3] = {false, false, false};
    int moves = 0;
    bool turning = false, turned = false;
    for (int i = 0; i < chain.count; ++i) {
        const BaUnlockedTransform* t = chain.data[i];
        if (!t->isUnlocked() || t->axis < 0 || t->axis > 2) continue;
        if (t->isRotation()) {
            turning = true;
        } else {
            if (!seen[t->axis]) ++moves;
            seen[t->axis] = true;
            turned = turned || turning;
        }
    }
    form.translationsByAxis = moves > 0 && moves < 3 && (mode != 1 || turned);
    form.anglesByAxis = !allRotationsUnlocked(w) || (form.translationsByAxis && turned);
    return form;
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

// The same for the translation values.
void combineTranslations(BaFrame& out, const BaReadOnlyBodyMapWrapper& w, const BaFrame& x, const BaFrame& y,
                         float sign) {
    BtPoint tx, ty;
    BaBodyTranslationValues(x, w, tx);
    BaBodyTranslationValues(y, w, ty);
    ty *= sign;
    tx += ty;
    BaSetBodyTranslationValues(out, w, tx);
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
    const DeltaForm form = deltaForm(w, mode);
    if (!form.anglesByAxis) {
        // Solved relative to the identity pose: the delta itself becomes the values.
        BtCoordSystem cs;
        cs.setRotationAndOrigin(rotation, translation);
        BaSetBodyCoordSystem(BaDefaultTranslationTolerance, cs, out, w, nullptr, BaDefaultSolveOptions);
    } else {
        combineAngles(out, w, a, b, -1.0f);
        // The translations are solved after the angles they follow, so that the delta frame's
        // own origin is the change of origin that BaAddBodyPose reads back: solved under the
        // identity rotation and then turned by the angles written over it, it would not be.
        if (!form.translationsByAxis) BaSolveBodyTranslation(out, w, translation);
    }
    if (form.translationsByAxis) combineTranslations(out, w, a, b, -1.0f);
}

void BaAddBodyPose(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BaFrame& delta, const BaFrame& base,
                   int mode) {
    if (&frame == &delta || &frame == &base) {
        // The solved values would be read back as the delta's or base's angles: read copies.
        const BaFrame d(delta), b(base);
        BaAddBodyPose(frame, w, d, b, mode);
        return;
    }
    const DeltaForm form = deltaForm(w, mode);
    BtMatrix3x3 rotation;
    BtPoint translation;
    BaBodyMapRotationAndOrigin(rotation, translation, delta, w);
    if (!form.anglesByAxis) {
        BaApplyBodyPoseDelta(frame, w, rotation, translation, base, mode);
    } else {
        // The angles first, then the translations solved under them: solved under base's
        // rotation and then turned by the angles written over it, a translation that follows
        // a rotation would land elsewhere.
        combineAngles(frame, w, base, delta, 1.0f);
        if (!form.translationsByAxis) {
            BtMatrix3x3 r;
            BtPoint origin;
            BaBodyMapRotationAndOrigin(r, origin, base, w);
            if (mode == 1) {
                origin += translation;
            } else {
                BtPoint moved;
                BtTransformVector(&moved, translation, r);
                origin += moved;
            }
            BaSolveBodyTranslation(frame, w, origin);
        }
    }
    if (form.translationsByAxis) combineTranslations(frame, w, base, delta, 1.0f);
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
