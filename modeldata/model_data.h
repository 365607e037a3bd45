// BaModelData: the in-memory form of a model file — bodies by id, materials, lights,
// lighting models, the geometric elements it owns, slider groups and units.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/line.h"
#include "modeldata/material.h"
#include "modeldata/md_records.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"

class BaBodyObjTable;
class BaFrame;
class BaMapping;
class BtDoubleLinkedList;
class Bt_GeoObj;
template <class T>
class BaElementIndexer;
class BaMDModel;
namespace bamd {
class BodyListSteps;
}

// The largest body id a model may hold. Ids come from files, and the body table is
// indexed by id, so larger (and negative) ids are refused instead of sizing the table.
inline constexpr int BaMaxBodyId = 1000000;

// "Memory allocation error." (global list) for a null pointer; true for any other.
bool BaCheckAllocation(const void* object);

class BaModelData {
public:
    static constexpr uint64_t kLiveTag = 0x985E1B;

    uint64_t tag = kLiveTag;   // 0 after destruction
    float fileVersion = 0.0f;  // of the model file read last
    bool combineVertexNormals = true;
    BtDArray<BaBody*> bodies;  // indexed by id; empty slots null; slot 0 the root
    BtList<BaLightingModel*> lightingModels;
    BtList<BaLight*> lights;
    BtList<BaMaterial*> materials;     // named by their own id, not by position
    std::vector<BaPolygon*> polygons;  // each element vector in the order of adding
    std::vector<BaBone*> bones;
    std::vector<BaTexturedPolygon*> texturedPolygons;
    std::vector<BaFlexiblePolygon*> flexiblePolygons;
    std::vector<BaTMesh*> tMeshes;
    std::vector<BaTexturedTMesh*> texturedTMeshes;
    std::vector<BaLine*> lines;
    std::vector<BaMuscle*> muscles;  // belong to no body
    BtList<BaMDSliderGroup*> sliderGroups;
    BtStr lengthUnits = "INCHES";
    float lengthScale = 1.0f;
    BtStr angleUnits = "RADIANS";
    float angleScale = 1.0f;

    // Empty: no bodies, not even the root.
    BaModelData();
    BaModelData(const BaModelData& other);
    BaModelData& operator=(const BaModelData& other);
    ~BaModelData();

    // Deletes everything the model owns and leaves it without bodies (no root either);
    // the version, the normal-combining flag and the units stay.
    void clear();

    // Bodies. A stored body is a copy, linked to its parent when the parent is already
    // stored. Ids outside 0..BaMaxBodyId, an id already taken and a body that names itself
    // as parent are refused with an error and give null.
    BaBody* addBody(const BaBody& body);
    BaBody* addBody(int id, int parentId, const char* name, const BtCoordSystem& frame);
    // Body 0, "ReferenceSystemZero", parent id -1, identity frame.
    BaBody* addRootBody();
    // The first body in id order with that name; null when none.
    BaBody* findBody(const char* name) const;
    // The names of every body below the root (the root's own name not included).
    void collectBodyNames(std::set<BtStr>& names) const;
    // The leaves of the tree below the root, depth first (the root when it has no child).
    void collectLeafBodies(BtList<BaBody*>& leaves) const;

    // Non-empty slots from 1 on (the root does not count).
    int numBodies() const;
    // True when the body table has no slots.
    bool isEmpty() const;
    // Vertices of polygons, textured polygons, both mesh kinds and lines.
    int numVertices() const;
    // Parent pointers from parent ids (no children lists); a body whose parent ids lead
    // round in a cycle stays without parent, with an error.
    void linkParents();
    // Moves the body and its descendants from this table into the same slots of `target`
    // (grown when short). A subtree holding a body not stored under its own id moves
    // nothing, with an error.
    void moveBodySubtree(BtArray<BaBody*>& target, BaBody* body);
    // In the body and its descendants, the material id of polygons, bones, textured
    // polygons and both mesh kinds becomes the value the map holds for it (an id the map
    // does not hold stays as it is).
    void remapMaterialIds(BaBody* body, const std::map<int, int>& map);

    // Elements. Each stores a copy and lists it with the body in the given slot (the
    // element keeps its own body id). A body index that names no body is refused with an
    // error and gives null.
    BaPolygon* addPolygon(int bodyIndex, const BaPolygon& polygon);
    // addPolygon without the copy: the stored polygon takes the given one's vertices over
    // (the given one is left without vertices).
    BaPolygon* addPolygonTakingVertices(int bodyIndex, BaPolygon& polygon);
    BaTexturedPolygon* addTexturedPolygon(int bodyIndex, const BaTexturedPolygon& polygon);
    BaTMesh* addTMesh(int bodyIndex, const BaTMesh& mesh);
    BaTexturedTMesh* addTexturedTMesh(int bodyIndex, const BaTexturedTMesh& mesh);
    BaLine* addLine(int bodyIndex, const BaLine& line);
    // Listed with the body of the bone's own body id.
    BaBone* addBone(const BaBone& bone);
    BaMaterial* addMaterial(const BaMaterial& material);
    void addLight(const BaLight& light);
    void addLightingModel(const BaLightingModel& model);
    // The bone material ("bone_material") and the default material ("default_material")
    // with the given id, whether or not the model has such a material already.
    void addBoneMaterial(int id);
    void addDefaultMaterial(int id);

    // Materials (the first in list order wins; null or 0 when none).
    BaMaterial* findMaterial(const char* name) const;
    BaMaterial* findMaterial(int id) const;
    // The largest id, at least 0.
    int maxMaterialId() const;
    // The smallest id from 1 that no material has.
    int unusedMaterialId() const;
    int findEqualMaterialId(const BaMaterial& material, bool compareTextures) const;
    // Splits the materials, in order, into those some element uses and the others.
    void partitionMaterials(BtList<BaMaterial*>& used, BtList<BaMaterial*>& unused) const;
    void collectUsedMaterials(BtList<BaMaterial*>& used) const;
    void collectUnusedMaterials(BtList<BaMaterial*>& unused) const;
    // The materials, in list order, that the elements of one body use (muscles not
    // looked at).
    void collectBodyMaterials(BtList<BaMaterial*>& out, int bodyId) const;
    // Every texture file name of every material, in order.
    void collectTextureNames(BtList<BtStr>& names) const;

    // Pointers to the vertices of polygons, textured polygons, both mesh kinds and lines,
    // kind by kind; the array is resized to their number.
    void collectVertices(BtArray<BaVertex*>& out) const;

    // Slider groups, by name.
    BaMDSliderGroup* findSliderGroup(const BtStr& name) const;
    void removeSliderGroup(const BtStr& name);
    // Replace the slider groups by copies (a null entry stays null).
    void setSliderGroups(const BtList<BaMDSliderGroup*>& groups);
    void setSliderGroups(const BtDArray<BaMDSliderGroup*>& groups);
    void appendSliderGroups(const BtList<BaMDSliderGroup*>& groups);
    // The same as appendSliderGroups, by the name the model utilities use.
    void addSliderGroups(const BtList<BaMDSliderGroup*>& groups) { appendSliderGroups(groups); }

    // The model file's header (identifier and version), from a stream or a file.
    static bool readFileVersion(std::istream& in, float* version);
    static bool readFileVersion(const char* path, float* version);
    // The next character that is not white space; 0 at the end of the input.
    static int readNonBlankChar(std::istream& in);
    // Parent pointers and children lists from the parent ids (ids 1 upwards), then every
    // body's lists trimmed. Bodies whose parent is missing or whose parent ids form a
    // cycle stay unlinked; false, with an error, when there was such a body.
    bool linkBodyTree();
    // The 'X' record of every body below the root, each before its children.
    void writeBodies(std::ostream& out) const;

    // v1 model file; each returns true on success and reports failures on the global list.
    // The records of a v1 file, after its header.
    bool readV1(std::istream& in);
    // A whole model file of either version (header included); `dir` resolves relative
    // names, `path` keys the description cache and may be null.
    bool read(std::istream& in, const BtStr& dir, const BtStr& path);
    bool read(std::istream& in, const BtStr& dir);
    bool load(const char* path);
    bool writeV1(std::ostream& out) const;
    // Once the file is written, a warning names each part the v1 layout has no record for
    // (BaV1WarnLeftOut): the reference body's own name and frame, lines, slider groups,
    // units and the specular colours and attenuations of lights.
    bool saveV1(const char* path) const;

    // Body table and removal helpers.
    void fillBodyObjTable(BaBodyObjTable& table) const;
    void removePolygonAt(int bodyId, int index, BaElementIndexer<BaPolygon>& indexer);
    void removeTexturedPolygonAt(int bodyId, int index, BaElementIndexer<BaTexturedPolygon>& indexer);
    void removePolygonAt(int bodyId, int index);
    void removeTexturedPolygonAt(int bodyId, int index);
    // The same removals by the names the model utilities use.
    void removePolygon(int bodyId, int position, BaElementIndexer<BaPolygon>& indexer) {
        removePolygonAt(bodyId, position, indexer);
    }
    void removeTexturedPolygon(int bodyId, int position, BaElementIndexer<BaTexturedPolygon>& indexer) {
        removeTexturedPolygonAt(bodyId, position, indexer);
    }

    // Editing.
    void changeBodyId(int oldId, int newId);
    void swapBodyIds(int a, int b);
    // Moves the chain (the body and its descendants) with its elements and the materials
    // they use into the target, under the target's root. Flex2 effects of the chain towards
    // bodies that stay here are removed, with one warning ("Removed invalid vertex effects
    // ..."). This model is cleaned too, so that what stays is valid: its flex2 effects
    // towards the chain, and the chain's ids in its muscles and flexible polygons, go; that
    // cleaning posts no warning, since the extracted model lost nothing by it.
    void extractChain(BaModelData& target, int chainRootId, bool globalize);
    void moveElementsTo(BaModelData& target, const std::set<int>& chainIds);
    // False, with an error on the global list and the target left as it was, when the
    // model cannot be converted or written so that the description reader takes it. Once
    // written, a warning for each of lights, lighting models and muscles that the model
    // holds: the description has no record for them.
    bool saveV2(const char* path) const;
    // The same through a description the caller gives (empty) and keeps: a caller about to
    // end may keep it rather than free a record per body and element.
    bool saveV2(const char* path, BaMDModel& description) const;

    // Removal, per-body replacement and triangulation.
    void removeBody(BaBody* body);
    void removeBones();
    // The bones of one body (deleteBodyBones).
    void removeBones(int bodyId) { deleteBodyBones(bodyId); }
    void removeGeometry();
    void deleteLights();
    void removeUnusedMaterials(bool renumber);
    void takeBodyPolygons(std::vector<BaPolygon*>& out, int bodyId);
    void takeBodyTexturedPolygons(std::vector<BaTexturedPolygon*>& out, int bodyId);
    void takeBodyFlexiblePolygons(std::vector<BaFlexiblePolygon*>& out, int bodyId);
    void takeBodyTMeshes(std::vector<BaTMesh*>& out, int bodyId);
    void takeBodyTexturedTMeshes(std::vector<BaTexturedTMesh*>& out, int bodyId);
    void takeBodyBones(std::vector<BaBone*>& out, int bodyId);
    void deleteBodyPolygons(int bodyId);
    void deleteBodyTexturedPolygons(int bodyId);
    void deleteBodyFlexiblePolygons(int bodyId);
    void deleteBodyTMeshes(int bodyId);
    void deleteBodyTexturedTMeshes(int bodyId);
    void deleteBodyBones(int bodyId);
    void addBodyPolygons(int bodyId, const std::vector<BaPolygon*>& polygons);
    void addBodyTexturedPolygons(int bodyId, const std::vector<BaTexturedPolygon*>& polygons);
    void addBodyTMeshes(int bodyId, const std::vector<BaTMesh*>& meshes);
    void addBodyTexturedTMeshes(int bodyId, const std::vector<BaTexturedTMesh*>& meshes);
    void setBodyPolygons(int bodyId, const std::vector<BaPolygon*>& polygons);
    void setBodyTexturedPolygons(int bodyId, const std::vector<BaTexturedPolygon*>& polygons);
    void setBodyFlexiblePolygons(int bodyId, const std::vector<BaFlexiblePolygon*>& polygons);
    void addGeoObjMeshes(int bodyId, int materialId, const Bt_GeoObj& object);
    BaBody* addGeoObjBody(int id, int parentId, const char* name, const BtCoordSystem& frame, int materialId,
                          const Bt_GeoObj& object);
    void triangulateBody(BaBody* body);
    void triangulate();

    // Rigging utilities (localize_geometry.cpp, model_include.cpp, spread_flex_weights.cpp,
    // dominant_body.cpp, generate_bones.cpp).
    // Vertices of every body below the root, taken as global, become body-local; scaled
    // frames are undone too. The root's geometry stays.
    void localizeGeometry();
    // The opposite: the vertices of every body below the root become global, at rest or,
    // with a mapping and a frame, posed and skinned (BaGlobalizeGeometry). Defined with the
    // poses it needs in the mapping library (mapping/globalize_geometry.cpp), which a caller
    // of this member links: the model data itself does not depend on mappings.
    void globalizeGeometry(const BaMapping* mapping, const BaFrame* frame);
    // Appends the mapped children of the root and, below each unmapped child, its own top
    // mapped bodies (BaCollectTopMappedBodies: each entry a new BaBody* cell the caller
    // deletes; nothing for an empty table). Defined in the mapping library
    // (mapping/retarget_motion.cpp), as globalizeGeometry is.
    void collectTopMappedBodies(BtDoubleLinkedList& out, const BaMapping& mapping) const;
    // Copies the sub-model's materials (new ids), bodies below its root with their bones,
    // polygons, textured polygons and both mesh kinds, and its slider groups; body ids
    // shifted by the offset, names given the suffix (may be null). A clash of id or name
    // stops the copy with an error on the global list. A model without a root takes one
    // named and placed as the sub-model's first. The bodies keep their world frames: a
    // sub-model root placed otherwise than this model's is carried into its top bodies' base
    // frames. Without a suffix the sub-model's root geometry joins this model's root (flex2
    // references to the root stay 0), or the merge is refused when the two roots' frames
    // differ (geometry is not moved between frames).
    void includeModel(const BaModelData& sub, int bodyIdOffset, const char* bodyNameSuffix);
    // One body of another model (the root only recursed through), then its children. A
    // model without a root takes one first (as includeModel does); bodies that come to hang
    // on this root keep their world frames, as there.
    void includeBody(const BaBody& body, int bodyIdOffset, const char* bodyNameSuffix,
                     const BtArray<int>& materialIdMap);
    // Gives every unweighted vertex next to weighted ones the average of their weights, in
    // each listed body (every body below the root for an empty list; entries are int*).
    void spreadFlexWeights(const BtDoubleLinkedList& bodyIds, float tolerance);
    // Moves each polygon and textured polygon to the body that carries most of its
    // vertices' skin weights.
    void assignPolygonsToDominantBodies();
    // Bones from the body tree: towards the average child origin and on to each child.
    // generateBones starts below the root, which gets none; generateBonesBelow covers the
    // bodies whose parent id is parentId and all below them (with -1, the root as well).
    void generateBones(int materialId, bool leafBones, bool zeroLengthLeafBones);
    void generateBonesBelow(int parentId, int materialId, bool leafBones, bool zeroLengthLeafBones);

private:
    friend class bamd::BodyListSteps;

    // What a read into a full model held, kept whole until the read has used up its stream
    // (a BtISStream reads its caller's text in place, which may be one of these names), then
    // deleted. handContentTo empties the model as clear() does, handing its parts over.
    struct HeldContent;
    void handContentTo(HeldContent& held);

    // The body stored under the id; null for an empty slot or an id outside the table.
    BaBody* bodyAt(int id) const { return id >= 0 && id < bodies.count ? bodies.data[id] : nullptr; }

    // Where each element vector stood (its block, size and room) when the bodies' lists were
    // last known to be in step with it, one per kind that bodies list: a call about one body
    // trusts the lists while its vector still stands there, instead of bringing the whole
    // model's lists in step (bamd::BodyListSteps, model_data_walk.h). Held apart, as the
    // bodies are: a walk given the model as const brings the lists in step and notes it.
    // Null when it could not be allocated: then nothing is ever known in step. A new model's
    // empty vectors are in step with its (no) bodies.
    struct VectorPlace {
        const void* block = nullptr;
        size_t size = 0;
        size_t room = 0;
        bool known = true;
    };
    std::unique_ptr<VectorPlace[]> m_listsInStepAt{new (std::nothrow) VectorPlace[7]};
};

// Deletes each non-null polygon and empties the vector.
void BaDeletePolygons(std::vector<BaPolygon*>& polygons);
void BaDeletePolygons(std::vector<BaTexturedPolygon*>& polygons);

// Appends each material of `materials` (in order, null entries skipped) to `used` when an
// element of the given vectors names its id, else to `unused`.
void BaPartitionMaterials(const BtList<BaMaterial*>& materials, BtList<BaMaterial*>& used, BtList<BaMaterial*>& unused,
                          const std::vector<BaPolygon*>& polygons, const std::vector<BaBone*>& bones,
                          const std::vector<BaTexturedPolygon*>& texturedPolygons,
                          const std::vector<BaFlexiblePolygon*>& flexiblePolygons,
                          const std::vector<BaMuscle*>& muscles, const std::vector<BaTMesh*>& tMeshes,
                          const std::vector<BaTexturedTMesh*>& texturedTMeshes, const std::vector<BaLine*>& lines);

// Inserts the body's name and, depth first, the names of its descendants.
void BaCollectBodyNames(const BaBody* body, std::set<BtStr>& names);
// Appends the leaves of the body's subtree, depth first (the body itself when it has no
// child).
void BaCollectLeafBodies(BaBody* body, BtList<BaBody*>& leaves);

// The chain helpers of the editing operations.
void BaCollectChainIds(BaBody* chainRoot, std::set<int>& chainIds, int& largestId, std::set<int>& materialIds);
void BaAccumulateGlobalFrame(BtCoordSystem& frame, BaGenericBody* body);
bool BaRemoveDanglingFlex2Effects(BaBody* chainRoot, const std::set<int>& chainIds);
bool BaRemoveDanglingFlex2Effects(BtDArray<BaVertex>& vertices, const std::set<int>& chainIds);

// Copies of list entries in order (a null entry stays null); the target is not emptied.
void BaCopyLightingModels(BtList<BaLightingModel*>& target, const BtList<BaLightingModel*>& source);
void BaCopyLights(BtList<BaLight*>& target, const BtList<BaLight*>& source);
void BaCopyMaterials(BtList<BaMaterial*>& target, const BtList<BaMaterial*>& source);
void BaCopySliderGroups(BtList<BaMDSliderGroup*>& target, const BtList<BaMDSliderGroup*>& source);

// Reads and checks the model file header ("Zan Graphic Model File", then "v" and a version
// from 1.0 to 2.0); stores the version when `version` is not null.
bool BaReadModelFileHeader(std::istream& in, float* version);
// The same from a file; a compressed file is read to its end so that its decompressor
// can finish.
bool BaReadModelFileHeader(const char* path, float* version);
