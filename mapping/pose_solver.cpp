// The pose solver and the copy of body poses between mappings.
#include "mapping/pose_solver.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

#include "mapping/anim_mapping.h"
#include "mapping/body_map_values.h"
#include "mapping/body_map_view.h"
#include "mapping/body_walk.h"
#include "mapping/frame.h"
#include "mapping/pose_math.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/rotation.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// The rotation axes (1 x, 2 y, 3 z) of the chain's rotation DOFs, locked or not; true only
// when there are exactly three, one per axis.
bool chainRotationOrder(const BaUnlockedTransformList& chain, int order[3]) {
    int n = 0;
    bool seen[3] = {false, false, false};
    for (int i = 0; i < chain.count; ++i) {
        const BaUnlockedTransform* t = chain.data[i];
        if (!t->isRotation()) continue;
        if (n == 3 || t->axis < 0 || t->axis > 2 || seen[t->axis]) return false;
        seen[t->axis] = true;
        order[n++] = t->axis + 1;
    }
    return n == 3;
}

void unlockedRotationAxes(const BaUnlockedTransformList& chain, bool unlocked[3]) {
    unlocked[0] = unlocked[1] = unlocked[2] = false;
    for (int i = 0; i < chain.count; ++i) {
        const BaUnlockedTransform* t = chain.data[i];
        if (t->isRotation() && t->isUnlocked() && t->axis >= 0 && t->axis <= 2) unlocked[t->axis] = true;
    }
}

// Translation values along the axes the preceding rotations produce; angleOf gives the
// angle each unlocked rotation DOF turns by. Each value is the desired translation measured
// along its DOF's axis, which is exact while those axes stand at right angles (translations
// all before or all after the rotations). A rotation between two translations turns their
// axes against each other: the values are then solved together, so that the chain's origin
// is the one desired wherever the unlocked translations can reach it.
template <class AngleOf>
BtPoint translationValues(const BaUnlockedTransformList& chain, const BtPoint& d, AngleOf&& angleOf) {
    BtPoint values;
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    int translations = 0;
    int solved = 0;       // unlocked translations on distinct axes, in chain order
    int axes[3];
    BtPoint along[3];     // the direction each of them moves the origin in
    bool distinct = true;
    for (int i = 0; i < chain.count && translations < 3; ++i) {
        const BaUnlockedTransform* t = chain.data[i];
        if (t->axis < 0 || t->axis > 2) continue;
        if (t->isRotation()) {
            if (t->isUnlocked()) BaRotateMatrixAboutAxis(r, t->axis, angleOf(*t));
        } else {
            BtPoint measured;
            BtTransformVectorByTranspose(&measured, r, d);
            values[t->axis] = measured[t->axis];
            ++translations;
            if (!t->isUnlocked()) continue;
            for (int k = 0; k < solved; ++k) distinct = distinct && axes[k] != t->axis;
            axes[solved] = t->axis;
            along[solved] = BtPoint(r.m[t->axis][0], r.m[t->axis][1], r.m[t->axis][2]);
            ++solved;
        }
    }
    if (!distinct || solved < 2) return values;
    // The normal equations of d = sum v_k along_k: exact when d is reachable, the nearest
    // origin otherwise. Right-angled axes give the measured values unchanged.
    double g[3][4];
    bool rightAngled = true;
    for (int a = 0; a < solved; ++a) {
        for (int b = 0; b < solved; ++b) {
            g[a][b] = static_cast<double>(along[a].x) * along[b].x + static_cast<double>(along[a].y) * along[b].y +
                      static_cast<double>(along[a].z) * along[b].z;
            if (a != b && std::fabs(g[a][b]) > 1e-6) rightAngled = false;
        }
        g[a][3] = static_cast<double>(d.x) * along[a].x + static_cast<double>(d.y) * along[a].y +
                  static_cast<double>(d.z) * along[a].z;
    }
    if (rightAngled) return values;
    for (int c = 0; c < solved; ++c) {  // Gauss-Jordan with partial pivoting
        int pivot = c;
        for (int a = c + 1; a < solved; ++a)
            if (std::fabs(g[a][c]) > std::fabs(g[pivot][c])) pivot = a;
        // Axes turned onto each other: no single answer, the measured values stay.
        if (!(std::fabs(g[pivot][c]) > 1e-5)) return values;
        if (pivot != c)
            for (int k = 0; k < 4; ++k) std::swap(g[c][k], g[pivot][k]);
        for (int a = 0; a < solved; ++a) {
            if (a == c) continue;
            const double f = g[a][c] / g[c][c];
            for (int k = c; k < 4; ++k) g[a][k] -= f * g[c][k];
        }
    }
    for (int a = 0; a < solved; ++a) values[axes[a]] = static_cast<float>(g[a][3] / g[a][a]);
    return values;
}

void writeTriple(std::ostringstream& s, const BtPoint& p) {
    s << p.x << ',' << p.y << ',' << p.z;
}

// A message stream that writes numbers the same whatever the process locale.
std::ostringstream messageStream() {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

}  // namespace

bool BaSolveBodyTransforms(float translationTolerance, const BtMatrix3x3& rotation, const BtPoint& translation,
                           BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BaFrame* reference,
                           BaSolveOptions options) {
    if (!w.map) return false;
    const BaUnlockedTransformList& chain = *w.map;
    int order[3];
    if (!chainRotationOrder(chain, order)) {
        // No Euler order to solve in: the rotations stay, the translations follow them.
        BaSolveBodyTranslation(frame, w, translation);
        return false;
    }

    float angles[3];
    BtMatrix3x3ToEuler(angles, order, rotation);
    BtPoint previous;
    if (reference) BaBodyRotationAngles(previous, *reference, w);
    float prev[3] = {previous.x, previous.y, previous.z};
    BtMakeEulerContinuous(angles, prev, angles, order);

    bool unlocked[3];
    unlockedRotationAxes(chain, unlocked);
    bool flip = false;
    for (int a = 0; a < 3; ++a)
        if (!unlocked[a] && std::fabs(angles[a]) > kHalfPi) flip = true;
    if (flip) {
        // The other Euler solution of the same rotation keeps the locked angles small.
        angles[order[0] - 1] += kPi;
        angles[order[1] - 1] = kPi - angles[order[1] - 1];
        angles[order[2] - 1] += kPi;
    }
    BtPoint desired(angles[0], angles[1], angles[2]);
    BtPoint modified = desired;
    for (int a = 0; a < 3; ++a)
        if (!unlocked[a]) modified[a] = 0.0f;
    BaSetBodyRotationAngles(frame, w, modified);

    BtPoint values =
        translationValues(chain, translation, [&](const BaUnlockedTransform& dof) { return modified[dof.axis]; });
    BaSetBodyTranslationValues(frame, w, values);

    if (!options.checkAccuracy) return true;
    bool ok = true;

    BtPoint actualAngles;
    BaBodyRotationAngles(actualAngles, frame, w);
    BtMatrix3x3 m, diff;
    float actual3[3] = {actualAngles.x, actualAngles.y, actualAngles.z};
    BtEulerToMatrix3x3(&m, actual3, order);
    BtMatrix3x3 mt;
    mt.setTranspose(m);
    diff.setProduct(rotation, mt);
    BtPoint rv;
    BtMatrix3x3ToRotationVector(diff, &rv);
    float rotationError = rv.length();
    // Not within the tolerance, NaN included: a request or result holding NaN is never met.
    if (!(rotationError <= options.rotationTolerance)) {
        std::ostringstream angleText = messageStream();
        angleText << "Desired angles = ";
        writeTriple(angleText, desired);
        angleText << "\nModified angles = ";
        writeTriple(angleText, modified);
        angleText << '\n';
        BtError(BtStr(angleText.str().c_str()));
        std::ostringstream offText = messageStream();
        offText << "Rotation would be off by " << rotationError << " radians.\n";
        BtError(BtStr(offText.str().c_str()));
        ok = false;
    }

    // The origin the written values give, against the one asked: values compared with
    // themselves would pass whatever the chain makes of them.
    BtCoordSystem written;
    BaBodyMapCoordSystem(written, frame, w);
    BtPoint actual;
    written.getOrigin(&actual);
    BtPoint off = actual;
    off -= translation;
    float distance = off.length();
    if (!(distance <= translationTolerance)) {
        std::ostringstream offText = messageStream();
        offText << "Translation would be off by " << distance << " inches.";
        BtError(BtStr(offText.str().c_str()));
        std::ostringstream detail = messageStream();
        detail << "Desired translation: ";
        writeTriple(detail, translation);
        detail << "\nActual translation: ";
        writeTriple(detail, actual);
        BtError(BtStr(detail.str().c_str()));
        ok = false;
    }
    return ok;
}

void BaSolveBodyTranslation(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& translation) {
    if (!w.map) return;
    BtPoint t =
        translationValues(*w.map, translation, [&](const BaUnlockedTransform& dof) { return dof.getValue(frame); });
    BaSetBodyTranslationValues(frame, w, t);
}

bool BaSetBodyCoordSystem(float translationTolerance, const BtCoordSystem& cs, BaFrame& frame,
                          const BaReadOnlyBodyMapWrapper& w, const BaFrame* reference, BaSolveOptions options) {
    BtMatrix3x3 r;
    cs.getRotation(&r);
    // Scaled axes would distort the Euler extraction; rigid frames are unchanged by this.
    for (int row = 0; row < 3; ++row) {
        float len = std::sqrt(r.m[row][0] * r.m[row][0] + r.m[row][1] * r.m[row][1] + r.m[row][2] * r.m[row][2]);
        if (len > 0.0f)
            for (int c = 0; c < 3; ++c) r.m[row][c] /= len;
    }
    BtPoint origin;
    cs.getOrigin(&origin);
    return BaSolveBodyTransforms(translationTolerance, r, origin, frame, w, reference, options);
}

void BaCopyBodyPose(const BaGenericBody& sourceBody, const BaMapping& sourceMapping, const BaFrame& sourceFrame,
                    const BaGenericBody& targetBody, const BaAnimMapping& targetMapping, BaFrame& targetFrame,
                    bool withDescendants) {
    if (&sourceFrame == &targetFrame && withDescendants) {
        // A pose written into the frame would be read again as a later source body's.
        const BaFrame source(sourceFrame);
        BaCopyBodyPose(sourceBody, sourceMapping, source, targetBody, targetMapping, targetFrame, withDescendants);
        return;
    }
    BtCoordSystem cs;
    const BaBodyMapLookup sourceMapOf(sourceMapping), targetMapOf(targetMapping);
    BaForEachBodyPair(sourceBody, targetBody, withDescendants, [&](const BaGenericBody& s, const BaGenericBody& t) {
        const BaUnlockedBodyMap* sourceMap = sourceMapOf(s.id());
        const BaUnlockedBodyMap* targetMap = targetMapOf(t.id());
        if (!sourceMap || !targetMap) return;
        BaBodyMapCoordSystem(cs, sourceFrame, BaReadOnlyBodyMapWrapper(sourceMap, nullptr));
        BaSetBodyCoordSystem(BaDefaultTranslationTolerance, cs, targetFrame,
                             BaReadOnlyBodyMapWrapper(targetMap, &targetMapping.held), nullptr, BaDefaultSolveOptions);
    });
}
