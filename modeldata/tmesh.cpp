#include "modeldata/tmesh.h"

#include <istream>
#include <ostream>
#include <utility>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"

namespace {

int minInt(int a, int b) {
    return a < b ? a : b;
}

// Grows a coordinate array of `capacity` entries to `wanted`, keeping the first `keep`.
void growCoords(std::unique_ptr<BaTextureCoords[]>& coords, int keep, int wanted) {
    std::unique_ptr<BaTextureCoords[]> grown(new BaTextureCoords[wanted]);
    for (int i = 0; i < keep; ++i) grown[i] = coords[i];
    coords = std::move(grown);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BaTMesh

void BaTMesh::replaceFlex2BodyId(int oldId, int newId) {
    for (int i = 0; i < vertices.count; ++i) vertices.data[i].replaceFlex2BodyId(oldId, newId);
}

void BaTMesh::replaceBodyId(int oldId, int newId) {
    if (bodyId == oldId) bodyId = newId;
    replaceFlex2BodyId(oldId, newId);
}

bool BaTMesh::readHeader(std::istream& in, int* count) {
    if (!BaRecordReadBodyAndMaterial(in, &bodyId, &materialId)) return false;
    if (!BaRecordReadVertexCount(in, count)) {
        BtError("Unable to read the number of vertices.");
        return false;
    }
    return true;
}

void BaTMesh::writeHeader(std::ostream& out, char letter) const {
    out.put(letter);
    out.write("  ", 2);
    BaWriteStreamInt(out, bodyId);
    out.write("  ", 2);
    BaWriteStreamInt(out, materialId);
    out.write("  ", 2);
    BaWriteStreamInt(out, vertices.count);
    out.put('\n');
}

bool BaTMesh::readEntry(std::istream& in, int i) {
    if (!BaRecordReadInt(in, &swapFlags.data[i])) {
        BtError("Unable to read swap flag.");
        return false;
    }
    // An entry that failed with the stream still good (an unknown effect code) also ends
    // the record; its own error stays the newest message.
    if (!vertices.data[i].read(in)) {
        if (!in) BtError("Unable to read vertex.");
        return false;
    }
    return true;
}

bool BaTMesh::read(std::istream& in) {
    // The stream may read a text that an old vertex holds in place (a BtISStream over a
    // blend shape's slider name): the old vertices live on, whole, until the record is read.
    BtDArray<BaVertex> heldVertices;
    int n = 0;
    if (!readHeader(in, &n)) return false;
    std::swap(heldVertices.data, vertices.data);
    std::swap(heldVertices.count, vertices.count);
    std::swap(heldVertices.capacity, vertices.capacity);
    swapFlags.clear();
    vertices.setCount(BaRecordVertexStorage(0, n));
    swapFlags.setCount(vertices.count);
    for (int i = 0; i < n; ++i) {
        if (i == vertices.count) {
            vertices.setCount(BaRecordVertexStorage(i, n));
            swapFlags.setCount(vertices.count);
        }
        if (!readEntry(in, i)) return false;
    }
    return true;
}

bool BaTMesh::write(std::ostream& out) const {
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    writeHeader(out, 'T');
    if (!out) {
        BtError("Unable to write body id material id and number of vertices.");
        return false;
    }
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(6);
    for (int i = 0; i < vertices.count; ++i) {
        BaWriteStreamInt(out, i < swapFlags.count ? swapFlags.data[i] : 0);
        out.write("  ", 2);
        if (!vertices.data[i].write(out)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// BaTexturedTMesh

BaTexturedTMesh::BaTexturedTMesh(const BaTexturedTMesh& other) : BaTMesh(other) {
    copyCoordsFrom(other);
}

BaTexturedTMesh& BaTexturedTMesh::operator=(const BaTexturedTMesh& other) {
    if (this == &other) return *this;
    BaTMesh::operator=(other);
    copyCoordsFrom(other);
    return *this;
}

void BaTexturedTMesh::copyCoordsFrom(const BaTexturedTMesh& from) {
    if (!from.coords) {
        coords.reset();
        noteCoords(0);
        return;
    }
    const int n = vertices.count;
    std::unique_ptr<BaTextureCoords[]> fresh(new BaTextureCoords[n]);
    const int m = minInt(n, from.texCoordCount());
    for (int i = 0; i < m; ++i) fresh[i] = from.coords[i];
    coords = std::move(fresh);
    noteCoords(n);
}

BaTexturedTMesh::~BaTexturedTMesh() {
    if (coords) {
        const int n = pairsInBlock();
        for (int i = 0; i < n; ++i) coords[i].tag = 0;
    }
}

int BaTexturedTMesh::texCoordCount() const {
    if (!coords) return 0;
    return minInt(pairsInBlock(), vertices.count);
}

BaTextureCoords BaTexturedTMesh::texCoord(int i) const {
    if (i < 0 || i >= texCoordCount()) return BaTextureCoords();
    return BaTextureCoords(coords[i].u, coords[i].v);
}

void BaTexturedTMesh::setTextureCoords(const BtArray<BaTextureCoords>& source) {
    const int n = vertices.count;
    std::unique_ptr<BaTextureCoords[]> fresh(new BaTextureCoords[n]);
    // A shorter source leaves the remaining pairs at (0, 0) rather than reading past it.
    const int m = minInt(n, source.count);
    for (int i = 0; i < m; ++i) fresh[i] = BaTextureCoords(source.data[i].u, source.data[i].v);
    coords = std::move(fresh);
    noteCoords(n);
}

void BaTexturedTMesh::setTextureCoords(const BaTextureCoords* source) {
    const int n = vertices.count;
    std::unique_ptr<BaTextureCoords[]> fresh(new BaTextureCoords[n]);
    // The mesh's own block holds only its pairs; any other source one per vertex.
    const int m = source && source == coords.get() ? texCoordCount() : (source ? n : 0);
    for (int i = 0; i < m; ++i) fresh[i] = BaTextureCoords(source[i].u, source[i].v);
    coords = std::move(fresh);
    noteCoords(n);
}

bool BaTexturedTMesh::read(std::istream& in) {
    // The stream may read a text that an old vertex holds in place (a BtISStream over a
    // blend shape's slider name): the old vertices live on, whole, until the record is read.
    BtDArray<BaVertex> heldVertices;
    int n = 0;
    if (!readHeader(in, &n)) return false;
    std::swap(heldVertices.data, vertices.data);
    std::swap(heldVertices.count, vertices.count);
    std::swap(heldVertices.capacity, vertices.capacity);
    swapFlags.clear();
    vertices.setCount(BaRecordVertexStorage(0, n));
    swapFlags.setCount(vertices.count);
    coords.reset(new BaTextureCoords[vertices.count]);
    noteCoords(vertices.count);
    for (int i = 0; i < n; ++i) {
        if (i == vertices.count) {
            const int grown = BaRecordVertexStorage(i, n);
            growCoords(coords, i, grown);
            noteCoords(grown);
            vertices.setCount(grown);
            swapFlags.setCount(grown);
        }
        if (!(BaRecordReadFloat(in, &coords[i].u) && BaRecordReadFloat(in, &coords[i].v))) {
            BtError("Unable to read texture coordinates.");
            return false;
        }
        if (!readEntry(in, i)) return false;
    }
    return true;
}

bool BaTexturedTMesh::write(std::ostream& out) const {
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    writeHeader(out, 't');
    if (!out) {
        BtError("Unable to write body id material id and number of vertices.");
        return false;
    }
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(6);
    // The check has made sure that every vertex has its pair.
    for (int i = 0; i < vertices.count; ++i) {
        const BaTextureCoords pair = texCoord(i);
        BaWriteStreamFloat(out, pair.u);
        out.write("  ", 2);
        BaWriteStreamFloat(out, pair.v);
        out.write("  ", 2);
        BaWriteStreamInt(out, i < swapFlags.count ? swapFlags.data[i] : 0);
        out.write("  ", 2);
        if (!vertices.data[i].write(out)) return false;
    }
    return true;
}
