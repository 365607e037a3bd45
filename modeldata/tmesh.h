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
    // One pair per vertex; null while no coordinates were given.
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

    bool read(std::istream& in);
    bool write(std::ostream& out) const;
};
