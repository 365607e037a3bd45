/*
 * Reads and writes a bone's v1 'B' record and bounds a bone by the point rings at its two ends.
 * write checks the record first, then writes the fields group by group and tests the stream after
 * each group, so the message names the part that failed. boundingBox passes the 2·sides points of
 * BaBuildBoneRings to BtBoundingBox.
 */
#include "modeldata/bone.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"
#include "toolkit/polygon_geometry.h"

bool BaBone::read(std::istream& in) {
    // If the ids cannot be read, this returns false at once and posts no message of its own.
    if (!BaRecordReadBodyAndMaterial(in, &bodyId, &materialId)) return false;
    if (!BaRecordReadPoint(in, &start)) {
        BtError("Unable to read first bone coordinate.");
        return false;
    }
    if (!BaRecordReadPoint(in, &end)) {
        BtError("Unable to read second bone coordinate.");
        return false;
    }
    return true;
}

bool BaBone::write(std::ostream& out) const {
    // A record that the v1 check rejects gets none of its fields written; the result is whatever
    // BaV1FailStream returns.
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    out.write("B  ", 3);
    BaWriteStreamInt(out, bodyId);
    if (!out) {
        BtError("Unable to write body id.");
        return false;
    }
    out.write("  ", 2);
    BaWriteStreamInt(out, materialId);
    if (!out) {
        BtError("Unable to write material id.");
        return false;
    }
    // The six floats of both points go on this second line, with two spaces after each of the
    // first five.
    out.put('\n');
    BaWriteStreamFloat(out, start.x);
    out.write("  ", 2);
    BaWriteStreamFloat(out, start.y);
    out.write("  ", 2);
    BaWriteStreamFloat(out, start.z);
    out.write("  ", 2);
    if (!out) {
        BtError("Unable to write first bone coordinate.");
        return false;
    }
    BaWriteStreamFloat(out, end.x);
    out.write("  ", 2);
    BaWriteStreamFloat(out, end.y);
    out.write("  ", 2);
    BaWriteStreamFloat(out, end.z);
    out.put('\n');
    if (!out) {
        BtError("Unable to write second bone coordinate.");
        return false;
    }
    return true;
}

void BaBone::boundingBox(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax, float radius,
                         int sides) const {
    BtDArray<BtPoint> rings;
    BaBuildBoneRings(rings, start, end, sides, radius);
    BtBoundingBox(xmin, xmax, ymin, ymax, zmin, zmax, rings);
}

void BaBoneBoundingBox(const BaBone& bone, float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax,
                       float radius, int sides) {
    bone.boundingBox(xmin, xmax, ymin, ymax, zmin, zmax, radius, sides);
}

void BaBuildBoneRings(BtDArray<BtPoint>& out, const BtPoint& startPoint, const BtPoint& endPoint, int sides,
                      float radius) {
    // Copies: the end points may lie in `out`, which is resized below.
    const BtPoint start = startPoint;
    const BtPoint end = endPoint;
    // The upper bound keeps 2·sides within int; a bad count leaves out empty.
    if (sides <= 0 || sides > 0x3fffffff) {
        out.setCount(0);
        return;
    }
    const int old = out.count;
    out.setCount(2 * sides);
    for (int i = old; i < out.count; ++i) out.data[i] = BtPoint(0.0f, 0.0f, 0.0f);

    const BtPoint d = end - start;
    BtPoint u, w, c0 = start, c1 = end;
    // u is perpendicular to the axis d, and w = d × u is perpendicular to both, so each ring lies
    // in a plane across the bone; both are scaled to length radius.
    if (d.length() >= 1e-5f) {
        BtPerpendicular(&u, d);
        BtCross(&w, d, u);
        u *= radius / u.length();
        w *= radius / w.length();
    } else {
        const float r = 1.5f * radius;
        u = BtPoint(r, 0.0f, 0.0f);
        w = BtPoint(0.0f, r, 0.0f);
        // The rings move r past each end along z, so the bounds also enclose the ends.
        c0.z -= r;
        c1.z += r;
    }
    for (int j = 0; j < sides; ++j) {
        // The angles sit half a step off u: with sides 4 they are 45°, 135°, 225° and 315°.
        const float a = (static_cast<float>(j) + 0.5f) * 6.2831855f / static_cast<float>(sides);
        const BtPoint offset = u * std::cos(a) + w * std::sin(a);
        out.data[j] = c0 + offset;
        out.data[sides + j] = c1 + offset;
    }
}
