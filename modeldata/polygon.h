// Polygons of the model data: BaPolygon ('F' record of the v1 file) and BaTexturedPolygon ('P'), and
// the vertex-array helpers BaRemoveDuplicateVertices, BaRemoveRepeatedVertices and BaPolygonNormal.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "modeldata/material.h"
#include "modeldata/object_pools.h"
#include "modeldata/vertex.h"
#include "toolkit/array.h"
#include "toolkit/point.h"

// A closed loop of vertices on one body with one material.
class BaPolygon {
public:
    static constexpr uint64_t kLiveTag = 0x98123;

    // A large model holds millions of polygons: they share pooled slots of their size.
    BA_POOLED_OBJECT

    int bodyId = -1;
    int materialId = 0;
    uint64_t tag = kLiveTag;  // 0 after destruction
    int numVertices = 0;      // the count as read or set
    int sFlag = 0;            // the record's "S" prefix, kept and written back
    BtDArray<BaVertex> vertices;

    BaPolygon() = default;
    // Body id, material id, vertices (effects cloned) and sFlag.
    BaPolygon(const BaPolygon& other);
    BaPolygon& operator=(const BaPolygon& other);
    virtual ~BaPolygon();

    // Reads the vertex entry into `vertex`; `index` is its position in the loop.
    virtual bool readVertex(BaVertex& vertex, int index, std::istream& in);
    // "S" when sFlag is set, then "F".
    virtual void writeRecordLetter(std::ostream& out) const;
    virtual bool writeVertex(const BaVertex& vertex, int index, std::ostream& out) const;

    // Body id 0, material id 0, no vertices.
    void clear();
    // The body id only; flex2 references are not touched.
    void setBodyId(int id) { bodyId = id; }
    void replaceFlex2BodyId(int oldId, int newId);
    void replaceBodyId(int oldId, int newId);
    void setVertices(const BtArray<BaVertex>& source);
    void reverse();

    // The record after its letter ('F' or 'P'): ids, count and vertices, with consecutive
    // and closing duplicates removed (warnings) and a degenerate warning under three
    // vertices. Failures are posted on the global message list; false on an error.
    bool read(std::istream& in);
    // The whole record, letter included. Sets fixed notation on the stream.
    bool write(std::ostream& out) const;

protected:
    // The per-vertex coordinates that must follow the vertices when duplicates are removed
    // (null for a plain polygon).
    virtual BtDArray<BaTextureCoords>* pairedCoords() { return nullptr; }
};

// A polygon with one texture coordinate pair per vertex.
class BaTexturedPolygon : public BaPolygon {
public:
    static constexpr uint64_t kTexturedLiveTag = 0xFF5482;

    BtDArray<BaTextureCoords> textureCoords;
    uint64_t texturedTag = kTexturedLiveTag;  // 0 after destruction

    BaTexturedPolygon() = default;
    BaTexturedPolygon(const BaPolygon& polygon, const BtArray<BaTextureCoords>& coords);
    BaTexturedPolygon(const BaTexturedPolygon& other);
    BaTexturedPolygon& operator=(const BaTexturedPolygon& other);
    ~BaTexturedPolygon() override;

    // Reads u and v, then the vertex entry.
    bool readVertex(BaVertex& vertex, int index, std::istream& in) override;
    // "S" when sFlag is set, then "P".
    void writeRecordLetter(std::ostream& out) const override;
    // u and v (fixed, six decimals), then the vertex entry.
    bool writeVertex(const BaVertex& vertex, int index, std::ostream& out) const override;

    // numVertices entries from a plain array of pairs.
    void setTextureCoords(const BaTextureCoords* coords);
    // A copy of the array.
    void setTextureCoords(const BtArray<BaTextureCoords>& coords);
    void reverse();

protected:
    BtDArray<BaTextureCoords>* pairedCoords() override { return &textureCoords; }
};

// One pass: a vertex equal (exact x, y, z) to the one before it is removed and the scan
// moves on, so of three equal vertices in a row only the middle one goes; then a last
// vertex equal to the first is removed. Coordinates, when given, follow their vertices.
// True when any vertex was removed.
bool BaRemoveDuplicateVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords = nullptr);

// Removes each vertex whose position (exact x, y, z) equals the one before it, so that a
// run of equal vertices leaves one; nothing else, so a last vertex equal to the first
// stays. Coordinates, when given, follow their vertices. True when any vertex was removed.
bool BaRemoveRepeatedVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords = nullptr);

// The unit normal of the vertex positions; (0, 0, 0) when degenerate.
BtPoint BaPolygonNormal(const BtArray<BaVertex>& vertices);
