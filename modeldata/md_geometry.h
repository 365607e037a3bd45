// The GEOMETRY record of a model description and its MATERIAL_GROUP blocks: bones and the
// five index lists (polygons, triangle strips, their textured forms, lines).
#pragma once

#include "modeldata/material.h"
#include "modeldata/md_index_list.h"
#include "toolkit/array.h"
#include "toolkit/linked_list.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BtMessageList;
struct BaMDMaterial;
class BaMDVertices;
struct BaMDText;
namespace bamd_reader {
class NameIndex;
}

struct BaMDBone {
    BtPoint start;
    BtPoint end;
};

// A MATERIAL_GROUP block: the elements of one geometry that use one material.
class BaMDMaterialGroup {
public:
    BtStr material;
    BtDArray<BaMDBone> bones;
    BaMDIndexList<int> polygons;
    BaMDIndexList<int> triangleStrips;
    BaMDIndexList<BaMDTVertexIndex> texturedPolygons;
    BaMDIndexList<BaMDTVertexIndex> texturedTriangleStrips;
    BaMDIndexList<int> lines;
    int lineWidth = 1;  // a whole number above 0

    BaMDMaterialGroup() = default;
    BaMDMaterialGroup(const BaMDMaterialGroup& other) = default;
    BaMDMaterialGroup& operator=(const BaMDMaterialGroup& other) = default;
    ~BaMDMaterialGroup() { clear(); }

    // material null, no bones, every list empty, line width 1.
    void clear();
    // Bones plus the elements of the five lists.
    int numElements() const;
    // Any of the five lists holds an element.
    bool hasIndexedElements() const;
    // Each of the five lists' starts divides its values (BaMDIndexList::startsInStep).
    bool indexListsInStep() const;
    // Textured polygons and strips become plain ones (vertex indices kept).
    void removeTextures();
    // Posts on `list` the first vertex index above numVertices; true when none.
    bool checkVertexIndices(int numVertices, BtMessageList& list) const;

    // Reads a MATERIAL_GROUP block; the material must be one of `materials` unless that
    // is null. False after posting the error on the global list.
    bool read(std::istream& in, const BtDArray<BaMDMaterial*>* materials);
    bool read(const BaMDText& text, const bamd_reader::NameIndex* materials);
    // Bones only with withBones; false after posting the error.
    bool write(std::ostream& out, bool withBones) const;
};

// The element visitor of BaMDGeometry::visitElements: each element as its entries.
class BaMDElementVisitor {
public:
    virtual void polygon(const int* entries, int count) = 0;
    virtual void texturedPolygon(const BaMDTVertexIndex* entries, int count) = 0;
    virtual void triangleStrip(const int* entries, int count) = 0;
    virtual void texturedTriangleStrip(const BaMDTVertexIndex* entries, int count) = 0;
    virtual ~BaMDElementVisitor() = default;
};

// A GEOMETRY section. The material group list owns its groups.
class BaMDGeometry {
public:
    BtStr body;
    BtStr vertices;  // the vertex set its indices refer to; null without indexed elements
    BtDArray<BaTextureCoords> textureCoordinates;
    BtDoubleLinkedList materialGroups;  // of BaMDMaterialGroup*, in order of addition

    BaMDGeometry() = default;
    BaMDGeometry(const BaMDGeometry& other);
    BaMDGeometry& operator=(const BaMDGeometry& other);
    ~BaMDGeometry();

    // Deletes the groups (from the end), nulls both names, empties the texture coordinates.
    void clear();

    BaMDMaterialGroup* addMaterialGroup(const BaMDMaterialGroup& group);
    // The first group naming the material, or null.
    BaMDMaterialGroup* findMaterialGroup(const BtStr& material) const;
    // The group at position i of the list (no range check beyond returning null).
    BaMDMaterialGroup* materialGroup(int i) const;
    int numMaterialGroups() const { return materialGroups.count; }

    // Every group loses its textured elements to plain ones; the texture coordinates go.
    void removeTextures();
    // Every group naming oldName (a null BtStr equals only a null pointer) gets newName.
    void renameMaterial(const char* oldName, const char* newName);
    // Some group holds a polygon, strip, textured polygon or strip, or line (bones do not count).
    bool hasElements() const;
    // Per group: polygons, textured polygons, triangle strips, textured strips.
    void visitElements(BaMDElementVisitor& visitor) const;

    // Reads a GEOMETRY section's inner text, its material groups checked against
    // `materials` unless that is null; false after posting the error on the global list.
    bool read(std::istream& in, const BtDArray<BaMDMaterial*>* materials);
    bool read(const BaMDText& text, const bamd_reader::NameIndex* materials);
    // Without withBones no bones, and no group that holds nothing else; false after
    // posting the error.
    bool write(std::ostream& out, bool withBones) const;
    // The vertex indices of every group against the first set of `vertexSets` named as
    // this geometry's vertices (two null names match); false after posting on `list`.
    bool checkVertexReferences(const BtDArray<BaMDVertices*>& vertexSets, BtMessageList& list) const;
};
