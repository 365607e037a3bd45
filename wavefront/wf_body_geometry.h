// Pouring OBJ geometry into a body's records of a model description: the body geometry
// builder (the working copy of the body's VERTICES and GEOMETRY records), the element
// context of one import, and the import of OBJ faces.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/str.h"
#include "wavefront/wf_obj_file.h"

// Texture coordinate pairs (compared exactly, 0 and -0 alike) to their 1-based index, in
// one open-addressed table: no allocation per pair.
class BaWFTexPairIndex {
public:
    // The index of the pair, or 0 when it has none.
    int find(float u, float v) const;
    // Enters or replaces the pair's index.
    void set(float u, float v, int index);

private:
    struct Slot {
        std::uint64_t key = 0;
        int index = 0;  // 0: empty
    };
    static std::uint64_t keyOf(float u, float v);
    std::size_t slotOf(std::uint64_t key) const;
    void grow();

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

class BaWFBodyGeometryBuilder;
class BaWFMaterialLookup;

// What one import applies to the elements it pours into a body.
struct BaWFElementContext {
    BaWFBodyGeometryBuilder* builder = nullptr;
    bool transformToBody = false;  // positions go through `frame`
    float scale = 1.0f;            // unit scale of the file's coordinates
    const BtCoordSystem* frame = nullptr;
};

// The builder of one body's geometry while OBJ elements are added: it resumes what the body
// has (the first GEOMETRY record of the body and the vertex set it names), shares body
// vertices by OBJ vertex index and texture coordinates by value, and creates records only
// when needed. New positions and texture coordinates are appended to the records as they
// are made, each at the index its element names: several builders alive at once over one
// vertex set (bodies whose geometries share it, or one body twice) all extend the set
// itself, so none takes an index another one gave, and none writes back a stale copy over
// the positions of another. flush() names the vertex set in the geometry.
class BaWFBodyGeometryBuilder {
public:
    // A geometry that names a vertex set the description lacks cannot be extended: the
    // error goes on `list` and the builder adds nothing (usable() is false).
    BaWFBodyGeometryBuilder(const BtStr& body, BaMDModel& description, BtMessageList& list = BtGlobalMessages);
    ~BaWFBodyGeometryBuilder() = default;
    BaWFBodyGeometryBuilder(const BaWFBodyGeometryBuilder&) = delete;
    BaWFBodyGeometryBuilder& operator=(const BaWFBodyGeometryBuilder&) = delete;

    bool usable() const { return m_usable; }
    // Makes sure the vertex set exists and the geometry names it, once the body holds
    // positions or texture coordinates; nothing when it holds neither.
    void flush();
    // Appends an empty GEOMETRY record of the body and returns the stored one.
    BaMDGeometry* addGeometry();
    // The geometry's group for a material name, made (with the geometry) when missing.
    BaMDMaterialGroup* materialGroup(const BtStr& material);

    // A new body vertex, appended to the vertex set (made when missing); its 1-based index.
    int addVertex(const BtPoint& position);
    // The body vertex of an OBJ vertex index (1 … limit), made from `position` at its
    // first use.
    int vertexOfObjIndex(int objIndex, int limit, const BtPoint& position);
    // The 1-based index of the pair, appended to the geometry (made when missing) when new.
    int texCoordIndex(float u, float v);

    const BtStr& body() const { return m_body; }
    BaMDModel& description() const { return *m_description; }
    BaMDGeometry* geometry() const { return m_geometry; }
    const BtStr& vertexSetName() const { return m_setName; }
    // The geometry's material groups by material name.
    const std::map<BtStr, BaMDMaterialGroup*>& groups() const { return m_groups; }
    // Every position of the vertex set, the existing ones first (a copy).
    std::vector<BtPoint> points() const;
    int pointCount() const;
    BtPoint point(int i) const;
    // Every texture coordinate of the geometry, the existing ones first (a copy).
    std::vector<BaTextureCoords> textureCoords() const;
    int texCoordCount() const;
    // OBJ vertex index -> body vertex index (both 1-based) of the vertices this builder
    // added. Kept as a flat table over the indices in use; this is a copy in map form.
    std::map<int, int> vertexIndex() const;
    // The body vertex of an OBJ vertex index, 0 when the builder has added none for it.
    int bodyVertexOfObjIndex(int objIndex) const;
    // Texture coordinate pair -> 1-based index into textureCoords. A hash table rather than
    // an ordered map (pairs are only ever looked up, never walked in order): a pair is
    // looked up with find(u, v), which answers 0 for a pair it does not hold.
    const BaWFTexPairIndex& texIndex() const { return m_texIndex; }

    // The face import's remembered material: the last name asked for, its group.
    struct MaterialCache {
        BtStr name;
        const void* library = nullptr;
        const BaModelData* model = nullptr;
        BaMDMaterialGroup* group = nullptr;
        // The material counts of the library and the model when it was made: a material
        // added or removed since may change what the name maps to.
        int libraryCount = 0;
        int modelCount = 0;
        bool valid = false;
    };
    MaterialCache materialCache;
    // The material index of the import this builder serves, when it has one; material
    // names are then found through it rather than by searching the lists.
    BaWFMaterialLookup* materialLookup = nullptr;
    // Scratch of the face import, kept to avoid an allocation per face.
    std::vector<BtPoint> facePoints;
    std::vector<int> faceKept;
    std::vector<int> faceIndices;
    std::vector<BaMDTVertexIndex> faceTexIndices;

private:
    int& objSlot(int objIndex, int limit);
    // The vertex set of m_setName, found (another builder may have made it) or, with
    // `create`, made; null when it is missing and not to be made.
    BaMDVertices* vertexSet(bool create);

    BaMDGeometry* m_geometry = nullptr;
    BtStr m_body;
    BaMDModel* m_description;
    BtStr m_setName;
    bool m_usable = true;
    BaMDVertices* m_set = nullptr;  // the description's, once found or made
    std::map<BtStr, BaMDMaterialGroup*> m_groups;
    // OBJ vertex index -> body vertex (0: none yet), for the window of indices from
    // m_objBase on: a flat table, grown amortised at either end.
    std::vector<int> m_objToBody;
    int m_objBase = 0;
    // Indices outside 1 … limit when they were first used.
    std::map<int, int> m_objOutside;
    BaWFTexPairIndex m_texIndex;
};

// Copy of the name of the model's material with that id (null when there is none).
BtStr BaModelDataMaterialName(const BaModelData& model, int id);

// Adds one OBJ face to the context's body as a polygon, or as a textured polygon when it
// has texture indices that all name texture vertices. With removeDuplicatePositions,
// corners at the position of the corner before them (and a last corner at the first's)
// are dropped; a face left with two corners or fewer adds nothing. reportRemovals posts
// warnings on those. A face naming a vertex the document lacks, or one whose position is
// not finite once scaled, is skipped with a warning.
void BaWFImportFace(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                    const BaWFElementView& face, bool removeDuplicatePositions, bool reportRemovals);
void BaWFImportFace(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                    const BaWFElement& face, bool removeDuplicatePositions, bool reportRemovals);

// The body's group for an element's material name: the model material the name maps to
// through the import target, then that material's group of the builder.
BaMDMaterialGroup* BaWFElementMaterialGroup(BaModelData& model, BaWFBodyGeometryBuilder& builder,
                                            const BaWFObjFile& file, const BtStr& material);
