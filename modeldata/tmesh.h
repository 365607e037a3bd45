// Triangle meshes of the model data: BaTMesh, a triangle strip with one swap flag per
// vertex ('T' record of the v1 file), and BaTexturedTMesh with texture coordinates ('t').
#pragma once

#include <iosfwd>
#include <memory>

#include "modeldata/material.h"
#include "modeldata/vertex.h"
#include "toolkit/array.h"

struct BaTMesh {
    int bodyId = -1;
    int materialId = 0;
    BtDArray<BaVertex> vertices;  // in strip order
    BtDArray<int> swapFlags;      // one per vertex; kept and written unchanged

    BaTMesh() = default;
    BaTMesh(const BaTMesh& other) = default;
    BaTMesh& operator=(const BaTMesh& other) = default;
    ~BaTMesh() = default;

    void replaceFlex2BodyId(int oldId, int newId);
    // The body id when it equals oldId, then the vertices' flex2 references.
    void replaceBodyId(int oldId, int newId);
    // Moves the mesh to another body: flex2 references to the old body follow it.
    void setBodyId(int id) { replaceBodyId(bodyId, id); }

    // The record after its letter. Failures are posted on the global message list; false on
    // an error.
    bool read(std::istream& in);
    // The whole record, letter included. Leaves the stream in fixed notation, precision 6.
    bool write(std::ostream& out) const;

protected:
    // Reads the record's three integers; the count is checked.
    bool readHeader(std::istream& in, int* count);
    // The swap flag and vertex of entry i; false (with the message) when either fails.
    bool readEntry(std::istream& in, int i);
    void writeHeader(std::ostream& out, char letter) const;
};

struct BaTexturedTMesh : BaTMesh {
    // One pair per vertex; null while no coordinates were given. The block holds the pairs
    // given when it was made: vertices added later have none in it, so readers walk
    // texCoordCount() pairs, never vertices.count.
    std::unique_ptr<BaTextureCoords[]> coords;

    BaTexturedTMesh() = default;
    // The mesh part, and as many coordinates as the mesh has vertices when the source has any.
    BaTexturedTMesh(const BaTexturedTMesh& other);
    BaTexturedTMesh& operator=(const BaTexturedTMesh& other);
    ~BaTexturedTMesh();

    // A new coordinate array of as many entries as the mesh has vertices, u and v copied in
    // order from the source (which must hold that many).
    void setTextureCoords(const BtArray<BaTextureCoords>& source);
    void setTextureCoords(const BaTextureCoords* source);

    // The pairs of `coords` that belong to vertices: those the mesh's block holds, at most one
    // per vertex; 0 without coordinates. A block a caller put into the field by hand is taken
    // to hold one pair per vertex, as the field says.
    int texCoordCount() const;
    // The pair of vertex i: the one held, or (0, 0) for a vertex beyond them.
    BaTextureCoords texCoord(int i) const;

    bool read(std::istream& in);
    bool write(std::ostream& out) const;

private:
    // The block the mesh made and the number of pairs in it; the pointer tells a block put
    // into the public field by hand from the mesh's own.
    const BaTextureCoords* m_coordBlock = nullptr;
    int m_coordsHeld = 0;

    int pairsInBlock() const { return coords.get() == m_coordBlock ? m_coordsHeld : vertices.count; }
    void noteCoords(int held) {
        m_coordBlock = coords.get();
        m_coordsHeld = held;
    }
    // A new block of one pair per vertex, the held pairs copied from `from`, the rest (0, 0).
    void copyCoordsFrom(const BaTexturedTMesh& from);
};
