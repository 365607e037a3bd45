#include "modeldata/polygon.h"

#include <algorithm>
#include <utility>
#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"
#include "toolkit/polygon_geometry.h"

namespace {

bool samePosition(const BaVertex& a, const BaVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

int minInt(int a, int b) {
    return a < b ? a : b;
}

// Drops coordinate entries at and beyond `count` (they belong to removed vertices).
void cutCoords(BtDArray<BaTextureCoords>* coords, int count) {
    if (coords && coords->count > count) coords->setCount(count);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BaPolygon

BaPolygon::BaPolygon(const BaPolygon& other) : bodyId(other.bodyId), materialId(other.materialId), sFlag(other.sFlag) {
    setVertices(other.vertices);
}

BaPolygon& BaPolygon::operator=(const BaPolygon& other) {
    if (this == &other) return *this;
    bodyId = other.bodyId;
    materialId = other.materialId;
    sFlag = other.sFlag;
    setVertices(other.vertices);
    return *this;
}

BaPolygon::~BaPolygon() {
    clear();
    tag = 0;
}

void BaPolygon::clear() {
    bodyId = 0;
    materialId = 0;
    numVertices = 0;
    vertices.clear();
}

void BaPolygon::replaceFlex2BodyId(int oldId, int newId) {
    for (int i = 0; i < vertices.count; ++i) vertices.data[i].replaceFlex2BodyId(oldId, newId);
}

void BaPolygon::replaceBodyId(int oldId, int newId) {
    if (bodyId == oldId) bodyId = newId;
    replaceFlex2BodyId(oldId, newId);
}

void BaPolygon::setVertices(const BtArray<BaVertex>& source) {
    numVertices = source.count;
    if (&source != &vertices) vertices = source;
}

void BaPolygon::reverse() {
    const int n = vertices.count;
    for (int i = 0; i < n - 1 - i; ++i) vertices.data[i].swap(vertices.data[n - 1 - i]);
}

bool BaPolygon::readVertex(BaVertex& vertex, int, std::istream& in) {
    return vertex.read(in);
}

void BaPolygon::writeRecordLetter(std::ostream& out) const {
    out.write(sFlag ? "SF" : "F", sFlag ? 2 : 1);
}

bool BaPolygon::writeVertex(const BaVertex& vertex, int, std::ostream& out) const {
    return vertex.write(out);
}

bool BaPolygon::read(std::istream& in) {
    // The stream may read a text that an old vertex holds in place (a BtISStream over a
    // blend shape's slider name): the old vertices live on, whole, until the record is read.
    BtDArray<BaVertex> heldVertices;
    if (!BaRecordReadBodyAndMaterial(in, &bodyId, &materialId)) return false;
    int n = 0;
    if (!BaRecordReadVertexCount(in, &n)) {
        BtError("Unable to read the number of vertices.");
        return false;
    }
    numVertices = n;
    BtDArray<BaTextureCoords>* coords = pairedCoords();
    std::swap(heldVertices.data, vertices.data);
    std::swap(heldVertices.count, vertices.count);
    std::swap(heldVertices.capacity, vertices.capacity);
    if (coords) coords->clear();
    vertices.setCount(BaRecordVertexStorage(0, n));
    for (int i = 0; i < n; ++i) {
        if (i == vertices.count) vertices.setCount(BaRecordVertexStorage(i, n));
        // A failed entry ends the record even when the stream is still good (an unknown
        // effect code, whose own error then stays the newest message): the vertices after
        // it would be read out of step, and the duplicate warnings could hide the error.
        if (!readVertex(vertices.data[i], i, in)) {
            if (!in) BtError("Unable to read vertex.");
            return false;
        }
    }

    // Runs of equal consecutive vertices collapse to their first vertex, in one pass.
    if (n > 0) {
        int kept = 1;
        for (int k = 1; k < n; ++k) {
            if (samePosition(vertices.data[k], vertices.data[kept - 1])) {
                BtWarning("Duplicate vertex removed in polygon.");
                continue;
            }
            if (kept != k) {
                vertices.data[kept].swap(vertices.data[k]);
                if (coords && k < coords->count) coords->data[kept] = coords->data[k];
            }
            ++kept;
        }
        if (samePosition(vertices.data[kept - 1], vertices.data[0])) {
            BtWarning("Duplicate vertex removed in polygon.");
            --kept;
        }
        vertices.setCount(kept);
        cutCoords(coords, kept);
        numVertices = kept;
    }
    if (numVertices < 3) BtWarning("Degnerate polygon in model.");
    return true;
}

bool BaPolygon::write(std::ostream& out) const {
    // The whole record is checked first, so that a refusal leaves no part of it written.
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    writeRecordLetter(out);
    out.write("   ", 3);
    BaWriteStreamInt(out, bodyId);
    out.write("   ", 3);
    BaWriteStreamInt(out, materialId);
    out.write("   ", 3);
    BaWriteStreamInt(out, vertices.count);
    out.put('\n');
    if (!out) {
        BtError("Unable to write body id material id and number of vertices.");
        return false;
    }
    for (int i = 0; i < vertices.count; ++i) {
        if (!writeVertex(vertices.data[i], i, out)) {
            BtError("Unable to write vertex.");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// BaTexturedPolygon

BaTexturedPolygon::BaTexturedPolygon(const BaPolygon& polygon, const BtArray<BaTextureCoords>& coords)
    : BaPolygon(polygon) {
    textureCoords = coords;
}

BaTexturedPolygon::BaTexturedPolygon(const BaTexturedPolygon& other)
    : BaPolygon(other), textureCoords(other.textureCoords) {}

BaTexturedPolygon& BaTexturedPolygon::operator=(const BaTexturedPolygon& other) {
    if (this == &other) return *this;
    BaPolygon::operator=(other);
    textureCoords = other.textureCoords;
    return *this;
}

BaTexturedPolygon::~BaTexturedPolygon() {
    texturedTag = 0;
    textureCoords.clear();
}

bool BaTexturedPolygon::readVertex(BaVertex& vertex, int index, std::istream& in) {
    // An empty list is sized from numVertices; the first block is bounded as the record
    // reader bounds its vertex storage, so that a damaged count sizes no large allocation,
    // and the list grows with the vertices (or the index) after that.
    if (textureCoords.count == 0 && numVertices > 0)
        textureCoords.setCount(BaRecordVertexStorage(0, numVertices));
    int want = vertices.count;
    if (index >= want && index < numVertices) want = index + 1;
    if (textureCoords.count < want) textureCoords.setCount(want);
    if (index < 0 || index >= textureCoords.count) return false;
    BaTextureCoords& c = textureCoords.data[index];
    if (!(BaRecordReadFloat(in, &c.u) && BaRecordReadFloat(in, &c.v))) return false;
    return vertex.read(in);
}

void BaTexturedPolygon::writeRecordLetter(std::ostream& out) const {
    out.write(sFlag ? "SP" : "P", sFlag ? 2 : 1);
}

bool BaTexturedPolygon::writeVertex(const BaVertex& vertex, int index, std::ostream& out) const {
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(6);
    // A vertex without its coordinate pair cannot be written as a 'P' entry.
    if (index < 0 || index >= textureCoords.count) return false;
    const BaTextureCoords& c = textureCoords.data[index];
    BaWriteStreamFloat(out, c.u);
    out.write("   ", 3);
    BaWriteStreamFloat(out, c.v);
    out.write("   ", 3);
    return vertex.write(out);
}

void BaTexturedPolygon::setTextureCoords(const BaTextureCoords* coords) {
    const int n = numVertices > 0 ? numVertices : 0;
    // The polygon's own pairs are set aside first: the list may shrink (and move) to n
    // entries before they are read.
    std::vector<BaTextureCoords> aside;
    if (coords && textureCoords.data && coords >= textureCoords.data &&
        coords < textureCoords.data + textureCoords.count) {
        const std::ptrdiff_t available = textureCoords.data + textureCoords.count - coords;
        aside.assign(coords, coords + std::min<std::ptrdiff_t>(n, available));
        aside.resize(std::size_t(n));
        coords = aside.data();
    }
    textureCoords.setCount(n);
    if (!coords) return;
    for (int i = 0; i < n; ++i) {
        textureCoords.data[i].u = coords[i].u;
        textureCoords.data[i].v = coords[i].v;
    }
}

void BaTexturedPolygon::setTextureCoords(const BtArray<BaTextureCoords>& coords) {
    if (&coords != &textureCoords) textureCoords = coords;
}

void BaTexturedPolygon::reverse() {
    BaPolygon::reverse();
    const int n = minInt(numVertices, textureCoords.count);
    for (int i = 0; i < n - 1 - i; ++i) std::swap(textureCoords.data[i], textureCoords.data[n - 1 - i]);
}

// ---------------------------------------------------------------------------------------

namespace {

// Compacts a vertex array in place, keeping the vertices chosen one by one in ascending
// order together with the coordinate entries at their positions. The coordinates may be
// fewer or more than the vertices, so they keep their own count: entries beyond the last
// vertex stay.
class KeptVertices {
public:
    KeptVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords)
        : m_vertices(vertices), m_coords(coords), m_coordCount(coords ? coords->count : 0) {}

    void keep(int j) {
        if (m_kept != j) m_vertices.data[m_kept].swap(m_vertices.data[j]);
        if (j < m_coordCount) m_coords->data[m_coordsKept++] = m_coords->data[j];
        ++m_kept;
    }
    const BaVertex& last() const { return m_vertices.data[m_kept - 1]; }
    // Gives up the last vertex kept, and the last coordinate entry once the trailing ones
    // are in.
    void dropLast() {
        --m_kept;
        m_dropLastCoord = true;
    }
    // Sets the counts; true when any vertex went.
    bool finish() {
        const int n = m_vertices.count;
        if (m_kept == n) return false;
        for (int k = n; k < m_coordCount; ++k) m_coords->data[m_coordsKept++] = m_coords->data[k];
        if (m_dropLastCoord && m_coordsKept > 0) --m_coordsKept;
        m_vertices.setCount(m_kept);
        if (m_coords) m_coords->setCount(m_coordsKept);
        return true;
    }

private:
    BtDArray<BaVertex>& m_vertices;
    BtDArray<BaTextureCoords>* m_coords;
    const int m_coordCount;
    int m_kept = 0;
    int m_coordsKept = 0;
    bool m_dropLastCoord = false;
};

}  // namespace

bool BaRemoveDuplicateVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords) {
    const int n = vertices.count;
    if (n == 0) return false;
    KeptVertices kept(vertices, coords);
    kept.keep(0);
    int j = 1;
    while (j < n) {
        if (samePosition(vertices.data[j], kept.last())) {
            // Removed; the vertex that moves into its place is not tested again.
            ++j;
            if (j < n) kept.keep(j++);
        } else {
            kept.keep(j++);
        }
    }
    if (samePosition(kept.last(), vertices.data[0])) kept.dropLast();
    return kept.finish();
}

bool BaRemoveRepeatedVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords) {
    const int n = vertices.count;
    if (n == 0) return false;
    KeptVertices kept(vertices, coords);
    kept.keep(0);
    for (int j = 1; j < n; ++j)
        if (!samePosition(vertices.data[j], kept.last())) kept.keep(j);
    return kept.finish();
}

BtPoint BaPolygonNormal(const BtArray<BaVertex>& vertices) {
    BtArray<BtPoint> points(vertices.count);
    for (int i = 0; i < vertices.count; ++i) points.data[i] = vertices.data[i];
    return BtPolygonNormal(points);
}
