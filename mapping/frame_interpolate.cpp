// Frame interpolation through body maps.
#include "mapping/frame_interpolate.h"

#include <cmath>
#include <set>

#include "mapping/body_map_values.h"
#include "mapping/body_map_view.h"
#include "mapping/frame.h"
#include "mapping/mapping.h"
#include "mapping/pose_math.h"
#include "toolkit/interpolation.h"
#include "toolkit/point.h"
#include "toolkit/rotation.h"

// Each DOF is interpolated on its own, except that three rotations on distinct axes are replaced
// afterwards by one rotation interpolated between the two whole body rotations; scales and numeric
// attributes are blended after that.
void BaInterpolateBodyMapValues(float w, BaFrame& out, const BaFrame& a, const BaFrame& b,
                                const BaReadOnlyBodyMapWrapper& view) {
    // A wrapper without a map leaves out untouched.
    if (!view.map) return;
    // The copies are distinct objects, so the recursive call cannot come back here.
    if (&out == &a || &out == &b) {
        // Values written into out would be read back as a's or b's: read copies.
        const BaFrame ca(a), cb(b);
        BaInterpolateBodyMapValues(w, out, ca, cb, view);
        return;
    }
    const BaUnlockedBodyMap& map = *view.map;
    BtPoint linearAngles;
    const BaUnlockedTransform* rotationOf[3] = {nullptr, nullptr, nullptr};
    int order[3];
    int rotations = 0;
    bool distinctAxes = true;
    for (int i = 0; i < map.count; ++i) {
        const BaUnlockedTransform* t = map.data[i];
        if (t->isSimple() && t->simpleSysVarId() == 0) continue;
        // The axis indexes the three-slot arrays below, so other axes are skipped.
        if (t->axis < 0 || t->axis > 2) continue;
        float va = t->getValue(a);
        // Example: va = 10, vb = 20, w = 0.25 gives 12.5.
        float v = va + w * (t->getValue(b) - va);
        if (t->isRotation()) {
            linearAngles[t->axis] = v;
            // A second rotation on one axis turns off the whole-rotation path, and the axis keeps
            // the last rotation's value.
            if (rotationOf[t->axis]) distinctAxes = false;
            rotationOf[t->axis] = t;
            // Axes are stored 1-based in map order; all three slots are filled whenever the
            // whole-rotation path runs.
            if (rotations < 3) order[rotations] = t->axis + 1;
            ++rotations;
            continue;
        }
        BaWriteDofValue(out, BaReadOnlyTransformWrapper(t, view.held), v);
    }

    if (rotations == 3 && distinctAxes) {
        BtMatrix3x3 ra, rb, r;
        BaBodyRotationMatrix(ra, a, view);
        BaBodyRotationMatrix(rb, b, view);
        BtRotationLerp(&r, ra, rb, w);
        float angles[3];
        BtMatrix3x3ToEuler(angles, order, r);
        float previous[3];
        // Three rotations on distinct axes among 0..2 fill every slot, so no entry is null here.
        for (int axis = 0; axis < 3; ++axis) previous[axis] = rotationOf[axis]->getValue(a);
        BtMakeEulerContinuous(angles, previous, angles, order);
        BaSetBodyRotationAngles(out, view, BtPoint(angles[0], angles[1], angles[2]));
    } else if (rotations > 0) {
        // Fewer than three rotations, or a repeated axis: the angles are the per-DOF interpolated
        // values.
        BaSetBodyRotationAngles(out, view, linearAngles);
    }

    // Example: scale 1 in a and 3 in b at w = 0.5 gives 2.
    BtPoint sa, sb;
    BaBodyScales(a, view, sa);
    BaBodyScales(b, view, sb);
    sb -= sa;
    sb *= w;
    sa += sb;
    BaSetBodyScales(out, view, sa);

    for (int i = 0; i < map.attributes.count; ++i) {
        const BaBodyMapAttribute& attribute = map.attributes.data[i];
        if (!attribute.isNumeric()) continue;
        double va = 0.0, vb = 0.0;
        bool hasA = attribute.getValue(va, map.bodyId, a);
        bool hasB = attribute.getValue(vb, map.bodyId, b);
        // An attribute absent from both frames leaves out's value as it was.
        if (!hasA && !hasB) continue;
        // An attribute present in only one frame keeps that frame's value whatever w is.
        double v = hasA && hasB ? va + double(w) * (vb - va) : (hasA ? va : vb);
        attribute.setValue(out, map.bodyId, v);
    }
}

void BaFrameInterpolate(float w, BaFrame& out, const BaFrame& a, const BaFrame& b, const BaMapping& mapping,
                        bool mergeTags) {
    if (&out == &a || &out == &b) {
        // The linear values written first would be read back as a's or b's: read copies.
        const BaFrame ca(a), cb(b);
        // Tags out holds are then the input's own, merged in from the copy: kept as well,
        // they would stand twice (and ahead of a's when out is b).
        if (mergeTags) out.tags.reset();
        BaFrameInterpolate(w, out, ca, cb, mapping, mergeTags);
        return;
    }
    // Only the shared prefix is blended. Example: counts 10, 8 and 12 blend 8 values, and out's
    // last two stay.
    int n = out.count;
    if (a.count < n) n = a.count;
    if (b.count < n) n = b.count;
    // At w = 1 this form gives b's value exactly for finite values, since a·0 adds nothing.
    for (int i = 0; i < n; ++i) out.data[i].value = a.data[i].value * (1.0f - w) + w * b.data[i].value;

    if (!mergeTags) {
        // Every comparison with NaN is false, so NaN is tested on its own and picks b.
        const BaFrame& nearer = (w >= 0.5f || std::isnan(w)) ? b : a;
        if (&nearer != &out) {
            out.masterTimecode = nearer.masterTimecode;
            out.masterFraction = nearer.masterFraction;
            out.tags.assign(nearer.tags, true);
        }
    }

    // Numeric attribute tags are gathered from every map so that mergeTags leaves them out.
    std::set<BtStr> attributeTags;
    for (BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps); it; ++it) {
        const BaUnlockedBodyMap* map = *it;
        // Body-map values are written after the linear pass, so where both write a value, the body
        // map's stands.
        BaInterpolateBodyMapValues(w, out, a, b, BaReadOnlyBodyMapWrapper(map, nullptr));
        if (!mergeTags) continue;
        for (int i = 0; i < map->attributes.count; ++i)
            if (map->attributes.data[i].isNumeric()) attributeTags.insert(map->attributes.data[i].tagName(map->bodyId));
    }

    // The master timecode is the frames' own field: asking for it by name would build the
    // name's string for every frame filled.
    if (a.masterTimecode.isSet() && b.masterTimecode.isSet()) {
        // When either frame lacks a master timecode, out keeps the one it already has.
        BtPackedTimecode tc = 0;
        float fraction = 0.0f;
        BaFrameInterpolateTimecode(&tc, &fraction, a, b, w);
        out.masterTimecode.set(tc);
        out.masterFraction = fraction;
    }

    if (mergeTags) {
        // a's tags are merged before b's.
        out.mergeTags(a, &attributeTags);
        out.mergeTags(b, &attributeTags);
    }
}
