// BaMDModel: the in-memory form of the v2.00 model description (header values and owning
// arrays of BODY, SLIDER_GROUP, MATERIAL, VERTICES, GEOMETRY and INCLUDE records), with
// its look-ups, adders, renaming, editing and copying.
#pragma once

#include <iosfwd>
#include <map>

#include "modeldata/md_geometry.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertices.h"
#include "toolkit/array.h"
#include "toolkit/linked_list.h"
#include "toolkit/list.h"
#include "toolkit/str.h"

class BaGenericBody;
class BaMaterial;
class BaBody;
class BaModelData;
class BaMDVertexCollector;

// Callback of forEachBodyVertices: a BODY and a vertex set its geometry names.
class BaMDBodyVerticesVisitor {
public:
    virtual void visit(BaMDBody& body, BaMDVertices& vertices) = 0;
    virtual ~BaMDBodyVerticesVisitor() = default;
};

// Callback of forEachBodyGeometry: a BODY and one of its GEOMETRY records.
class BaMDBodyGeometryVisitor {
public:
    virtual void visit(BaMDBody& body, BaMDGeometry& geometry) = 0;
    virtual ~BaMDBodyGeometryVisitor() = default;
};

// Callback of visitMaterialGroups: a BODY and a material group of its geometry.
class BaMDMaterialGroupVisitor {
public:
    virtual void visit(BaMDBody& body, BaMDMaterialGroup& group) = 0;
    virtual ~BaMDMaterialGroupVisitor() = default;
};

// The model description. Every array owns the records it points to; a null slot stands
// for no record. Records refer to one another by name.
class BaMDModel {
public:
    bool bodiesExternal = false;     // "BODIES: EXTERNAL": no BODY records are written
    bool materialsExternal = false;  // "MATERIALS: EXTERNAL"
    BtStr lengthUnits = "INCHES";
    float lengthScale = 1.0f;
    BtStr angleUnits = "RADIANS";
    float angleScale = 1.0f;
    bool combineVertexNormals = true;
    BtDArray<BaMDBody*> bodies;
    BtDArray<BaMDSliderGroup*> sliderGroups;
    BtDArray<BaMDMaterial*> materials;
    BtDArray<BaMDVertices*> vertexSets;
    BtDArray<BaMDGeometry*> geometries;
    BtDArray<BaMDInclude*> includes;

    BaMDModel() = default;
    BaMDModel(const BaMDModel& other);
    BaMDModel& operator=(const BaMDModel& other);
    ~BaMDModel();

    // Deletes every record (units become null; flags and scales stay).
    void clear();
    // Trades every header value and record with the other description: the result of
    // assigning it, without copying the records.
    void swap(BaMDModel& other) noexcept;

    // Adders: each stores a deep copy and appends it; `index` (when given) receives its
    // position in its array.
    BaMDBody* addBody(const BaMDBody& body, int* index = nullptr);
    // A BODY made from a model body (blanks in names become "_"; parent "GLOBAL" under 0).
    BaMDBody* addBody(const BaGenericBody& body, int* index = nullptr);
    // addBody for the body, then for its descendants, parents before children.
    void addBodyTree(const BaGenericBody& body);
    BaMDSliderGroup* addSliderGroup(const BaMDSliderGroup& group, int* index = nullptr);
    void setSliderGroups(const BtArray<BaMDSliderGroup>& groups);
    BaMDMaterial* addMaterial(const BaMDMaterial& material, int* index = nullptr);
    BaMDMaterial* addMaterial(const BaMaterial& material, int* index = nullptr);
    // Appends a material holding the default set (default_materials.cpp).
    void addDefaultMaterial();
    BaMDVertices* addVertices(const BaMDVertices& vertices, int* index = nullptr);
    BaMDGeometry* addGeometry(const BaMDGeometry& geometry, int* index = nullptr);
    BaMDInclude* addInclude(const BaMDInclude& include, int* index = nullptr);
    void clearIncludes();

    // Look-ups by exact name (a null name matches only a null name); the first match wins.
    BaMDBody* findBody(const BtStr& name) const;
    BaMDBody* findBody(int id) const;
    BaMDBody* findBodyById(int id) const { return findBody(id); }
    // The largest set id, 0 when none is above 0.
    int maxBodyId() const;
    // The index in `bodies` of the record that describes the reference body (id 0), as the
    // readers take it: the first BODY whose ID is 0 and whose parent is the root word. -1
    // when there is none (the reference body is then the standard one).
    int referenceBodyIndex() const;
    // Appends a BaMDBody* for every BODY whose parent name equals `name`.
    void findChildren(BtDoubleLinkedList& out, const BtStr& name) const;
    BaMDMaterial* findMaterial(const BtStr& name) const;
    BaMDVertices* findVertices(const BtStr& name) const;
    // Appends a BaMDGeometry* for every GEOMETRY of the body.
    void findGeometries(BtDoubleLinkedList& out, const BtStr& bodyName) const;
    void textureNames(BtArray<BtStr>& out) const;
    // The name of the first MATERIAL equal (as model-data materials) to the given one; null
    // when none.
    BtStr equalMaterialName(const BaMDMaterial& material, bool compareTextures) const;
    BtStr findEqualMaterialName(const BaMDMaterial& material, bool compareTextures) const {
        return equalMaterialName(material, compareTextures);
    }
    // No BODY, SLIDER_GROUP, MATERIAL, VERTICES or GEOMETRY record.
    bool isEmpty() const;
    bool isEmptyWithIncludes() const { return isEmpty() && includes.count == 0; }

    void removeVertices(const BtStr& name);
    // For each BODY, each vertex set that a GEOMETRY of that body names (when it exists).
    void forEachBodyVertices(BaMDBodyVerticesVisitor& visitor);
    // For each BODY, each of its GEOMETRY records in array order.
    void forEachBodyGeometry(BaMDBodyGeometryVisitor& visitor);

    // Renames bodies (old name -> new name) wherever they are named: BODY names and parent
    // names, GEOMETRY bodies, the vertex sets named "<old>_vertices" and the references to
    // them, and the bodies of flex effects.
    void renameBodies(const std::map<BtStr, BtStr>& names);

    // Editing.
    void clearGeometry();  // every GEOMETRY, then every VERTICES record
    void removeGeometries(const BtStr& bodyName);
    // Appends each material name a group names, once (names already in the list count).
    void collectUsedMaterialNames(BtList<BtStr>& names) const;
    void renameMaterial(const char* oldName, const char* newName);
    void renameMaterial(const BtStr& oldName, const char* newName);
    // For each BODY, each group of each of its geometries; returns the number of BODY records.
    int visitMaterialGroups(BaMDMaterialGroupVisitor& visitor);
    // Appends the other description's geometry and vertices to this one.
    void mergeGeometry(const BaMDModel& other);

    // Conversions from model data (the vertex-set builder in md_vertex_sets.cpp).
    void setFromModelData(const BaModelData& md, bool weld);
    void addBodyOf(const BaModelData& md, int bodyId, int weld);
    void addBodiesOf(const BaModelData& md);
    void addMaterialsOf(const BaModelData& md);
    void addVerticesOf(const BaModelData& md, const BaBody& body, const BaMDVertexCollector& collector);
    void addGeometryOf(const BaModelData& md, const BaBody& body, const BaMDVertexCollector* collector);
    // Conversions to model data; failures are errors on the global message list.
    void toModelData(BaModelData& md) const;
    // toModelData for a description that is discarded afterwards: its GEOMETRY and
    // VERTICES records are deleted as they are converted (bodies and materials stay).
    void moveIntoModelData(BaModelData& md);
    void convertGeometryTo(BaModelData& md, bool bones) const;
    int convertHeaderTo(BaModelData& md) const;
    int convertBodiesTo(BaModelData& md) const;
    void addMaterialsTo(BaModelData& md, bool keepBoneMaterial, bool skipExisting) const;

    // UNITS section.
    // (The stream may read one of this description's own strings in place: the section is
    // read from a copy of its text.)
    void readUnits(std::istream& in);
    void writeUnits(std::ostream& out) const;

    // The whole file and the material clean-up, defined with the file reader, loader and
    // writer. Failures show as errors on the global message list.
    bool read(std::istream& in, const BtStr& dir, bool withIncludes, const BtStr& key);
    bool read(std::istream& in, const BtStr& dir, bool withIncludes);
    bool readWithHeader(std::istream& in, const BtStr& dir, bool withIncludes, const BtStr& key);
    bool readWithHeader(std::istream& in, const BtStr& dir, bool withIncludes);
    bool load(const char* path, bool withIncludes);
    bool processIncludes();
    void parse(std::istream& in, const BtStr& dir);
    bool checkGeometries(BtMessageList& list) const;
    bool checkBlendSliders() const;
    // What the writer writes reads back: every number is finite (the reader refuses inf and
    // nan), every name is one the reader takes and its line gives back, and (with
    // `references`, for a whole description) the UNITS words are the reader's and names are
    // unique and defined where the reader looks them up. Else an error naming the record, the field and the reader's reason,
    // and false. Called before writing. Texture names are checked by the writer, which
    // knows the text it writes for them.
    bool checkWritable(bool references = true) const;
    // The names part of checkWritable.
    bool checkNamesWritable() const;
    // The part of checkWritable that only a whole description needs: the UNITS words and
    // the references.
    bool checkReferencesWritable() const;
    bool save(const char* path) const;
    bool write(std::ostream& out) const;
    // The same for a file in outputDir: relative texture names read from a file are written
    // so that they resolve from it to the same file (links followed). A null outputDir is
    // a folder not known: such names are written as stored, as by write(out).
    bool write(std::ostream& out, const BtStr& outputDir) const;
    bool writeVerticesAndGeometry(std::ostream& out) const;
    // Deletes every MATERIAL that no material group names.
    void removeUnusedMaterials();
    // Deletes every MATERIAL whose name is not in the list.
    void removeMaterialsNotIn(const BtList<BtStr>& names);

private:
    // For each BODY, its GEOMETRY records in array order (one pass over both arrays):
    // fn(body, geometry, body index, geometry index). A body that the callback removed is
    // not read again.
    template <class Fn>
    void forEachGeometryOfBodies(Fn fn);
    // readUnits, over a stream that holds a copy of the section's text.
    void readUnitsText(std::istream& in);
};
