// Turning model data into an OBJ document and its MTL library: bodies become groups,
// materials groups and library entries, polygons and mesh triangles faces.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_file.h"

// The triangles of a triangle strip with swap flags: (0, 1, 2), (2, 1, 3), (2, 3, 4), …
// without flags; a set flag at a vertex keeps the older of the two kept vertices instead
// of the newer one. Its state is open to callers, who may walk with
// `while (w.nextVertex < w.mesh->vertices.count) w.next(tri);` as with hasNext().
class BaTMeshTriangleWalker {
public:
    explicit BaTMeshTriangleWalker(const BaTMesh* m) : mesh(m) {}
    // Whether next() has a triangle to give.
    bool hasNext() const { return nextVertex < mesh->vertices.count; }
    // The next triangle's three vertex positions in the mesh.
    void next(int out[3]);

    const BaTMesh* mesh;    // the mesh walked
    int parity = 0;         // 0 or 1: the slot the next vertex replaces
    int slots[2] = {0, 1};  // the vertices kept from the previous triangle
    int nextVertex = 2;     // the next vertex (named apart from next())
};

// Positions (compared exactly, 0 and -0 alike) to the 1-based index of their document
// vertex, in one open-addressed table: no allocation per vertex.
class BaWFPositionIndex {
public:
    int find(const BtPoint& p) const;  // 0 when absent
    // Enters a new position; indices are given in order 1, 2, 3, … (replacing the index
    // of a known position is not supported).
    void set(const BtPoint& p, int index);

private:
    std::uint64_t hashOf(const BtPoint& p) const;
    bool holds(int index, const BtPoint& p) const;
    void grow();

    // Slots hold indices only, the positions sit in index order beside them: the table
    // stays small, and positions met together lie together.
    std::vector<std::int32_t> m_slots;  // 0: empty
    std::vector<BtPoint> m_positions;   // entry index - 1
    // The indices met last, by hash: neighbouring faces share most corners, and this
    // small table answers them without a miss in the large one.
    static constexpr std::size_t kRecent = 1 << 13;
    mutable std::vector<std::int32_t> m_recent;
};

// One material as the export names it: its group in the document and, once an element
// used it, its interned material name.
struct BaWFExportMaterial {
    const BaMaterial* material = nullptr;  // the model's, or the export's default material
    BaWFGroup* group = nullptr;            // owned by the document; null: faces are in their body's group alone
    int nameId = -2;                       // interned name in the state's document; -2: not interned yet
                                           // (checked before use: it may be another document's)
    // Faces and the library entry name the material by its own name rather than by its
    // group's final name. The whole-model export sets it: a body named like the material
    // keeps the group's "_material" suffix, and the material's name must not take it, or
    // an import gives the faces a material of another name.
    bool ownName = false;
};

// What one export shares across its bodies.
struct BaWFExportState {
    BaWFObj* doc = nullptr;
    float scale = 1.0f;
    BaWFPositionIndex vertices;  // global, unscaled positions
    BaWFTexPairIndex texCoords;
    // One entry per model material in list order, then the default material when some
    // element names an id no material has.
    std::vector<BaWFExportMaterial> materials;
    // Material id to its entry; the first material of an id in list order owns it.
    std::vector<std::pair<int, int>> entryById;  // sorted by id
    int defaultEntry = -1;
    BaMaterial defaultMaterial;

    // The entry of the id, the default entry for an id no material has; -1 (no material)
    // when that is no entry of `materials` or one without material.
    int entryOf(int materialId) const;

    // Scratch of the face numbering: the interned group list (body group, material group)
    // of each material entry, valid for the body whose stamp it carries.
    std::vector<int> listIds;
    std::vector<std::uint32_t> listStamps;
    std::uint32_t bodyStamp = 0;
};

// The material of each material group, by group identity.
using BaWFExportMaterialMap = std::map<const BaWFGroup*, const BaMaterial*>;

// Fills the document and the library of `file` from the model: the subtree of `bodyId`
// when 1 ≤ bodyId < the body table's size and that body exists, otherwise every body
// below the root. Positions are taken to global coordinates through the bodies' rest
// frames and multiplied by `scale`. Posts "Memory allocation error." when the document
// could not grow. A body or material whose name the OBJ readers would not take back as
// it is (empty, white space, "#") is refused with an error on the global list, and the
// file is left as it was. A large model is gathered and matched on a few threads; the document is
// the one a single thread makes. The library entries carry the materials' textures as
// BaWFMaterialFromMaterial does. Once filled, a warning names each kind the document has no
// place for, with its count: the flexible polygons, bones and lines of the exported bodies,
// the skin weights (flex and flex2 effects) and blend-shape offsets of their vertices, and
// the model's lights, lighting models, muscles and slider groups; then each kind the
// library entries have no place for: emission colours, cube-map textures, texture
// sequences, texture units, textures after a material's first, environment-map alpha
// images and image names a library cannot write (those textures or images are left out
// rather than failing the library's write).
void BaWFExportModel(BaWFObjFile& file, const BaModelData& model, int bodyId, float scale);

// One body and its descendants, each before its children and children in child order,
// each in a new group named after it. Polygons, textured polygons and the triangles of
// both mesh kinds become faces that name the model's material of their id (none when the
// model has no such material) and lie in their body's group, followed by the group that
// groupsByMaterial holds for the id (entry id - 1) when it holds one. Positions are taken
// to global coordinates through the bodies' rest frames, matched exactly through
// `vertices` (global, unscaled) and written times `scale`; texture pairs go through
// `texCoords`. The maps serve a whole export: later calls share their vertices. The tree
// is walked without recursion; a body met a second time (a hand-made loop) is skipped.
void BaWFExportBody(const BaModelData& model, const BaBody* body, BaWFPositionIndex& vertices,
                    BaWFTexPairIndex& texCoords, const BtDArray<BaWFGroup*>& groupsByMaterial, BaWFObj& doc,
                    float scale);

// The elements of one body, not its children, into the group given: each a face in that
// group and its material's group. `global` is the body's global frame.
void BaWFExportBodyElements(BaWFExportState& state, const BaBody& body, BaWFGroup* group, const BtCoordSystem& global);

// The 1-based index of the document vertex at the global position p·scale, made when new.
int BaWFExportVertexIndex(BaWFExportState& state, const BtPoint& global);
// The same through a position map of the caller's: the vertex's position as it is is the
// key; a new document vertex, in no group, is that position times `scale`.
int BaWFExportVertexIndex(BaWFPositionIndex& vertices, BaWFObj& doc, const BaVertex& vertex, float scale);
// The 1-based index of the texture vertex (u, v, 0), made when new.
int BaWFExportTexCoordIndex(BaWFExportState& state, const BaTextureCoords& coords);
int BaWFExportTexCoordIndex(BaWFTexPairIndex& texCoords, BaWFObj& doc, const BaTextureCoords& coords);

// Name, Ka, Kd, Ks (red, green, blue), Ns and d from the material's attributes, and its
// first texture as the OBJ import reads it back: a 2D decal as the texture map with its
// alpha-override image as the alpha map, a 2D environment map as the reflection map. Image
// names are given with their variables expanded and, when relative, made absolute against
// the working folder, so that they reach their images from wherever the library is written.
// Emission, cube maps, image sequences, texture units, further textures, an environment
// map's alpha image and a name the library could not hold as it is are not carried.
void BaWFMaterialFromMaterial(BaWFMaterial& out, const BaMaterial& in);
// One library entry per export material, in order, named as its faces name it: after the
// material itself when it has ownName or no group, after its group otherwise; an entry
// without material gives none.
void BaWFAddExportMaterials(BaWFMaterialLib& library, const std::vector<BaWFExportMaterial>& materials);
// One library entry per (group, material) pair, in the map's order, named after the
// material itself, as BaWFExportBody's faces name it: where a body has the material's
// name, the group keeps its "_material" suffix and the names still meet on import.
void BaWFAddExportMaterials(BaWFMaterialLib& library, const BaWFExportMaterialMap& materials);
// Each material's group drops its "_material" suffix unless the document holds a group of
// the material's own name (a body named like the material); entries without a group or
// material are passed over.
void BaWFRenameMaterialGroups(BaWFObj& doc, const std::vector<BaWFExportMaterial>& materials);
// The same for a list of materials, in list order: unless the document holds a group of
// the material's name, the first group named that name and "_material" takes the name.
void BaWFRenameMaterialGroups(BaWFObj& doc, const BtList<BaMaterial*>& materials);
