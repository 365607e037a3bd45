#include "modeldata/flexible_polygon.h"

#include <istream>
#include <ostream>
#include <utility>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"

bool BaFlexibleVertex::read(std::istream& in) {
    if (!BaRecordReadInt(in, &mode)) {
        BtError("Unable to read mode.");
        return false;
    }
    return BaVertex::read(in);
}

bool BaFlexibleVertex::write(std::ostream& out) const {
    // A plain line end: flushing after every vertex would cost a write per vertex.
    out.put(' ');
    BaWriteStreamInt(out, mode);
    out.put('\n');
    if (!out) {
        BtError("Unable to write mode.");
        return false;
    }
    return BaVertex::write(out);
}

BaFlexiblePolygon::BaFlexiblePolygon(const BaFlexiblePolygon& other) {
    *this = other;
}

BaFlexiblePolygon& BaFlexiblePolygon::operator=(const BaFlexiblePolygon& other) {
    if (this == &other) return *this;
    bodyId = other.bodyId;
    otherBodyId = other.otherBodyId;
    materialId = other.materialId;
    vertices = other.vertices;
    return *this;
}

bool BaFlexiblePolygon::read(std::istream& in) {
    // The stream may read a text that an old vertex holds in place (a BtISStream over a
    // blend shape's slider name): the old vertices live on, whole, until the record is read.
    BtDArray<BaFlexibleVertex> heldVertices;
    if (!BaRecordReadBodyAndMaterial(in, &bodyId, &materialId)) return false;
    int n = 0;
    if (!BaRecordReadVertexCount(in, &n)) {
        BtError("Unable to read number of vertices.");
        return false;
    }
    std::swap(heldVertices.data, vertices.data);
    std::swap(heldVertices.count, vertices.count);
    std::swap(heldVertices.capacity, vertices.capacity);
    vertices.setCount(BaRecordVertexStorage(0, n));
    if (!BaRecordReadInt(in, &otherBodyId)) {
        BtError("Unable to read other body id.");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (i == vertices.count) vertices.setCount(BaRecordVertexStorage(i, n));
        // Any failed vertex ends the record, also one that left the stream good (an unknown
        // effect code, whose own error stays the newest message): the rest would be read out
        // of step.
        if (!vertices.data[i].read(in)) {
            if (!in) BtError("Unable to read flexible vertex.");
            return false;
        }
    }
    return true;
}

bool BaFlexiblePolygon::write(std::ostream& out) const {
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.write("f   ", 4);
    BaWriteStreamInt(out, bodyId);
    out.write("   ", 3);
    BaWriteStreamInt(out, materialId);
    out.write("   ", 3);
    BaWriteStreamInt(out, vertices.count);
    out.write("   ", 3);
    BaWriteStreamInt(out, otherBodyId);
    out.put('\n');
    if (!out) {
        BtError("Unable to write body id, material id, numberof vertices, and other body id.");
        return false;
    }
    for (int i = 0; i < vertices.count; ++i) {
        if (!vertices.data[i].write(out)) {
            BtError("Unable to write flexible vertex.");
            return false;
        }
    }
    return true;
}

void BaFlexibleVertexNormal(BtPoint& out, const BtArray<BaFlexibleVertex>& vertices) {
    // Summed apart and written once: `out` may be one of the vertices.
    BtPoint sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i + 2 < vertices.count; ++i) {
        const BaFlexibleVertex& p = vertices.data[i];
        const BaFlexibleVertex& q = vertices.data[i + 1];
        const BaFlexibleVertex& r = vertices.data[i + 2];
        const BtPoint u(p.x - q.x, p.y - q.y, p.z - q.z);
        const BtPoint w(r.x - q.x, r.y - q.y, r.z - q.z);
        BtPoint c;
        BtCross(&c, w, u);
        sum += c;
    }
    const float len = sum.length();
    // The undivided form would give NaNs for a degenerate loop.
    if (len > 0.0f)
        sum /= len;
    else
        sum = BtPoint(0.0f, 0.0f, 0.0f);
    out = sum;
}
