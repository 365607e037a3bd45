// Body-map coordinate systems and the global coordinate systems of bodies.
#include "mapping/pose_math.h"

#include "mapping/body_map_view.h"
#include "mapping/body_walk.h"
#include "mapping/mapping.h"
#include "toolkit/matrix.h"

// Starts from the identity so the result is the chain's motion alone; without the reset, whatever
// out held before would be composed into it.
void BaBodyMapCoordSystem(BtCoordSystem& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w) {
    out.setDiagonal(1.0f);
    BaApplyBodyMap(out, frame, w);
}

// One coordinate system is built and then split, so the rotation and the origin always come from
// the same evaluation of the chain.
void BaBodyMapRotationAndOrigin(BtMatrix3x3& rotation, BtPoint& origin, const BaFrame& frame,
                                const BaReadOnlyBodyMapWrapper& w) {
    BtCoordSystem cs;
    BaBodyMapCoordSystem(cs, frame, w);
    cs.getRotation(&rotation);
    cs.getOrigin(&origin);
}

void BaBodyRotationMatrix(BtMatrix3x3& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w) {
    out.setDiagonal(1.0f);
    // A null map gives the identity rotation.
    if (!w.map) return;
    for (int i = 0; i < w.map->count; ++i) {
        const BaUnlockedTransform* t = w.map->data[i];
        // Translations and locked rotations are skipped, so only unlocked turns enter the matrix.
        if (!t->isRotation() || !t->isUnlocked()) continue;
        // Each call composes onto what the earlier DOFs built, so the chain's order fixes the
        // product.
        BaRotateMatrixAboutAxis(out, t->axis, t->getValue(frame));
    }
}

void BaRotateMatrixAboutAxis(BtMatrix3x3& r, int axis, float angle) {
    switch (axis) {
        case 0:
            r.rotateLocalX(angle);
            break;
        case 1:
            r.rotateLocalY(angle);
            break;
        case 2:
            r.rotateLocalZ(angle);
            break;
        // An axis outside 0 to 2 leaves r unchanged.
        default:
            break;
    }
}

void BaBodyGlobalCoordSystem(BtCoordSystem& out, const BaGenericBody& body, const BaMapping& mapping,
                             const BaFrame& frame) {
    out.setDiagonal(1.0f);
    BtCoordSystem step;
    // Walks from the body up toward the root, so each ancestor's terms are post-multiplied after
    // the child's.
    BaForEachBodyUpToRoot(&body, [&](const BaGenericBody& b) {
        if (const BaUnlockedBodyMap* map = mapping.bodyMap(b.id())) {
            // The wrapper carries no held set.
            BaBodyMapCoordSystem(step, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
            out.postMultiply(step);
        }
        // An unmapped body still contributes its base frame.
        b.baseCoordSystem(step);
        out.postMultiply(step);
    });
}

void BaBodyBaseGlobalCoordSystem(BtCoordSystem& out, const BaGenericBody& body) {
    out.setDiagonal(1.0f);
    BtCoordSystem base;
    BaForEachBodyUpToRoot(&body, [&](const BaGenericBody& b) {
        b.baseCoordSystem(base);
        out.postMultiply(base);
    });
}

void BaBodyBaseGlobalOrigin(BtPoint& out, const BaGenericBody& body) {
    BtCoordSystem cs;
    BaBodyBaseGlobalCoordSystem(cs, body);
    cs.getOrigin(&out);
}
