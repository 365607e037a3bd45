// BagModel, the scene form of a model: materials by id, lights, the body table with the
// reference body at id 0, slider groups and applied body scalings; loading from model
// files of both versions, the body table operations, material and light handling, drawing
// and the combination of vertex normals across bodies.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modeldata/md_left_out.h"
#include "scene/body.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/slider_group.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"

class BaBodyObjTable;
class BaBodyScalingSet;
class BaLightingModel;
class BaMaterial;
class BaMDModel;
class BaModelData;
class BaMuscle;

// The identifier at the head of every model file.
extern const BtStr BagModelFileIdentifier;

// Bodies may not be numbered beyond this: ids size the body table, so an id from a file is
// checked before it allocates anything.
constexpr int BagMaxBodyId = 1000000;
// Materials likewise.
constexpr int BagMaxMaterialId = 1000000;

class BagModel : public BagBodyOwner {
    friend class BagBodyEditBatch;

public:
    static constexpr std::uint64_t kLiveTag = 0x661774a;

    std::uint64_t tag = kLiveTag;
    BtDArray<BagMaterial*> axisMaterials;     // red, green, blue after a reset; owned
    BtDArray<BagMaterial*> materials;         // slot i-1 holds material id i or null; owned
    BtList<BagLight*> lights;                 // owned; no load creates any
    BtList<BaLightingModel*> lightingModels;  // owned
    BtDArray<BagBody*> bodies;                // by id; slot 0 the reference body; owned
    BtList<BaMuscle*> muscles;                // owned
    BtDArray<BagSliderGroup*> sliderGroups;   // index i has id i+1; owned
    int bodyCount = 0;                        // bodies other than the reference body
    bool combineVertexNormals = true;
    BaBodyScalingSet* bodyScalings = nullptr;  // owned; null when none applied
    bool empty = true;
    // The description's units, kept for the save (v1 files have these defaults).
    BtStr lengthUnits = "INCHES";
    float lengthScale = 1.0f;
    BtStr angleUnits = "RADIANS";
    float angleScale = 1.0f;
    // Set before a load by callers that only edit and save the model (the command-line
    // operations): the load then leaves out what only drawing needs (vertex normals and
    // their combination across bodies, render batches, transparency), which a save never
    // reads. The files written are the same.
    bool editingOnly = false;

    BagModel();
    BagModel(const BagModel&) = delete;
    BagModel& operator=(const BagModel&) = delete;
    ~BagModel() override;

    void clear();
    void reset();

    // ---- accessors
    // Null for an id outside the table (negative included) or an empty slot.
    BagBody* body(int id) const;
    BagBody* bodyWithId(int id) const override { return body(id); }
    BagMaterial* material(int id) const;
    int numMaterials() const;
    bool isEmpty() const { return empty; }
    bool hasElements() const;
    bool hasBones() const;
    bool hasTransparency() const;
    int unusedBodyId() const;
    bool isValid() const;
    bool elementsAreValid() const;
    bool materialsAreValid() const;
    // False, with an error on the global message list naming the first flex2 effect that
    // refers to no body.
    bool checkFlex2References() const;

    // ---- steps over the bodies
    template <class Visitor>
    void visitVertices(Visitor& visitor) {
        if (BagBody* root = body(0)) root->visitVertices(visitor);
    }
    // Hands each vertex effect of the bodies in the table (by id, then vertex, then effect;
    // null entries passed over) to visit(const BagBody&, const Bag_VertexEffect&), until it
    // returns false. False when it stopped the walk.
    template <class Visit>
    bool visitVertexEffects(Visit visit) const {
        for (int i = 0; i < bodies.count; ++i) {
            const BagBody* b = bodies.data[i];
            if (!b) continue;
            for (int v = 0; v < b->vertices.count; ++v) {
                const BagVertex* vertex = b->vertices.data[v];
                if (!vertex) continue;
                for (int e = 0; e < vertex->effects.count; ++e) {
                    const Bag_VertexEffect* effect = vertex->effects.data[e];
                    if (effect && !visit(*b, *effect)) return false;
                }
            }
        }
        return true;
    }
    void updateTexturedTransparency();
    void removeAllElements();
    void removeAllGeometry();
    void printBounds(std::ostream& out);
    void collectTopBodies(BtArray<BagBody*>& out) const;
    void rebuildBoneGeometry();
    void setBoneSides(int sides);
    void normalizeVertexNormals();
    void clearBodyMaterialOverrides();
    void attachAxisMaterials();
    void refreshBodies();
    void refreshBodies(BagRenderRebuildContext& context);
    // The reference body's drawing matrix becomes drawMatrix·m and its base follows it.
    void applyMatrixToRoot(const BtCoordSystem& m);
    // The same for 16 floats in the layout that the GL matrix wrappers take.
    void applyMatrixToRoot(const float m[16]);
    void collectBodyNames(BtList<BtStr>& out) const;
    void collectBodyNames(std::set<BtStr>& out) const;

    // ---- body table (model_body_table.cpp). The operations change nothing and return
    // null or false when the target slot is taken, the body is missing or is the reference
    // body, or an id lies outside 0 to BagMaxBodyId.
    BagBody* findBody(const char* name) const;
    BagBody* createBody(BagBody* parent, int id);
    BagBody* insertParentBody(BagBody* body, int id);
    bool removeBody(int id);
    bool changeBodyId(int oldId, int newId);
    void updateBodyIdReferences(int oldParent, int oldId, int newParent, int newId);
    void trimBodyTable();

    // ---- loading (model_load.cpp); failures are posted on the global message list. A
    // failed read from a path leaves the model cleared; the other forms leave it as it was,
    // unless the build itself failed (a material, body or geometry record it could not
    // build), which leaves it cleared too.
    bool read(const char* path);
    bool read(std::istream& in, const BtStr& dir, const BtStr& key);
    bool read(std::istream& in, const BtStr& dir) { return read(in, dir, BtStr()); }
    bool loadModelDescription(const BaMDModel& description);
    bool loadModelData(const BaModelData& data);
    // The same loads for a caller that has no further use for its input: the description's
    // GEOMETRY and VERTICES records are deleted as they are built (bodies, materials and
    // slider groups stay), and model data is cleared (BaModelData::clear) once converted,
    // so that input and model never both reach their full size.
    bool loadConsumingDescription(BaMDModel& description);
    bool loadConsumingModelData(BaModelData& data);
    bool build(const BaMDModel& description, BagRenderRebuildContext& context);
    void rebuild();
    void rebuild(BagRenderRebuildContext& context);
    // The data's bones, lines, lights, lighting models and muscles, and the S flags of its
    // plain polygons, are not merged: once the merge is done, a warning names each kind
    // with its count (BaMDWarnLeftOut's pattern). Morph and bulge effects come in with their
    // vertices, a textured polygon's S flag as its billboard.
    bool mergeModelData(const BaModelData& data);

    // ---- editing (model_edit.cpp). Bodies and geometry keep their places in space.
    // Moves the body under another parent (to the end of its child list); with keepGlobal
    // its base changes so that its global system stays, a ratio of the two parents' scales
    // going into the body's own scale so that the base stays rigid. Refused (false, nothing changed)
    // for a missing body, the reference body, or a new parent in the body's own subtree.
    bool reparentBody(int id, int newParentId, bool keepGlobal);
    // Every element of one body to another, the source's vertices (and blend offsets, as
    // directions) first transformed by m; the elements take the target's id as their own
    // body when useTargetId is set.
    void moveGeometry(int fromId, int toId, const BtCoordSystem& m, bool useTargetId);
    // Each polygon and strip to the body of the largest single skin weight over its
    // vertices; on a tie with its own body it stays, so a second call changes nothing.
    void moveElementsToDominantBody();
    // removeBody for each id in order (preserveChildGlobal: each removed body's children
    // first keep their global place), with the skin weights that the removals drop gone in
    // one pass over the vertices. Returns the number of bodies removed.
    int removeBodies(const BtArray<int>& ids, bool preserveChildGlobal);
    // The same; `dropped` (emptied first) gets, in removal order, each removed body's name
    // and the number of skin weights of the remaining bodies' vertices that tied them to it
    // and went with it (bodies whose removal dropped none are not listed).
    int removeBodies(const BtArray<int>& ids, bool preserveChildGlobal, std::vector<std::pair<BtStr, int>>& dropped);
    // BuildBonesToChildren on every body below parentId, depth-first, children in id order.
    // Nothing for a null material. (model_bones.cpp)
    void buildBonesBelow(int parentId, BagMaterial* material, bool always);
    // Bones for the whole model with the material of that id; a negative id takes the bone
    // material the model has ("bone_material", else "Bone_material") or adds a new one
    // (*materialCreated, when given, tells whether it did).
    void buildBones(int materialId, bool always, bool* materialCreated);

    // ---- body scalings (model_scaling.cpp). The model keeps the inverse of the set it
    // applied last in bodyScalings, so that setting another set, or removing it, starts
    // from the unscaled model.
    void setBodyScalings(const BaBodyScalingSet& set);
    // Nothing happens when no set is held.
    void removeBodyScalings();
    // The application alone, without bookkeeping; blend offsets take the linear part of
    // their vertex's map.
    void applyBodyScalings(const BaBodyScalingSet& set);
    // The inverses of the given scalings for the current model, highest body id first.
    void makeInverseScalings(const BaBodyScalingSet& given, BaBodyScalingSet& inverse);

    // ---- saving (model_save.cpp). Every effect vertex is put back to its rest position
    // first. Names are written with blanks replaced by "_"; names that then collide refuse
    // the save ("Multiple bodies have name ...", "Multiple materials have name ...") before
    // anything is written. Line elements, lights, lighting models and muscles have no
    // place in the file: once it is written, the save warns for each kind it leaves out
    // (lines first, then leftOutOfDescription in its order), then, in one warning, of every
    // body whose own scale is not 1 (the file has no place for it; written baked, a scale
    // list applied again would scale twice), naming those that a body scale list keeps
    // (top-level bodies) and those kept nowhere (inner bodies).
    bool save(const char* path);
    bool write(std::ostream& out);
    // False, with nothing added, when the names collide, a body's base frame holds a number
    // that is not finite, or (unless bodiesOnly) a flex2 skin weight names a body the model
    // does not hold (checkFlex2References).
    bool writeModelDescription(BaMDModel& out, bool bodiesOnly);
    // The body (and, when recursive, its subtree in pre-order); nothing, with the error
    // posted, when one of their base frames holds a number that is not finite.
    void writeBodyDescription(BaMDModel& out, BagBody* body, bool bodiesOnly, bool recursive = true);
    // Warns, as the saves do, of the lines, flexible polygons and what the model was loaded
    // without, and of the bodies' own scales, which the model data has no place for.
    void writeModelData(BaModelData& out);
    // writeModelData for a model that is not needed afterwards: each body's geometry goes
    // once written and the body once its subtree is, so that the model and the data do not
    // both reach their full size. The model is left cleared.
    void writeConsumingModelData(BaModelData& out);
    // The children of the body and their subtrees, parents first.
    void writeBodyData(BaModelData& out, BagBody* body);
    void exportBodyTable(BaBodyObjTable& out) const;
    // False, with the error posted, when two bodies or two materials share a written name.
    bool checkSavedNames() const;
    // False, with the error posted, when two sliders of one group share a name ("Slider
    // group ... has more than one slider named ..."), or a blend shape is bound to a slider
    // group whose name an earlier group has ("Multiple slider groups have name ..."): the
    // reader would keep one slider of the name, or bind the shape to the earlier group. The
    // saves refuse such a model before writing anything.
    bool checkSliderNames() const;
    // Line elements of every body.
    int lineCount() const;
    // The warning that the file leaves the model's line elements out, when it has any.
    void warnLostLines() const;
    // The same warning for n lines counted earlier (lineCount), before the model went.
    static void warnLinesLeftOut(int n);
    // The lights, lighting models, muscles, morph and bulge effects and billboard flags that
    // a description of the model leaves out: those the model holds and those of the model
    // data it was loaded from, which the load does not take, with the coordinates the load
    // found no element for (BaMDWarnLeftOut posts their warnings).
    BaMDLeftOut leftOutOfDescription() const;

    // ---- materials, lights and drawing (model_materials.cpp)
    int addMaterial(const BaMaterial& material);
    // False when no material has the id, and, with an error posted, when an element or a
    // bone still uses it (the material stays).
    bool removeMaterial(int id);
    int maxMaterialId() const;
    bool materialIsUsed(int id) const;
    bool bodyUsesMaterial(int materialId, int bodyId) const;
    void removeUnusedMaterials();
    void findMaterials(const char* name, BtList<BagMaterial*>& out) const;
    void collectMaterials(BtList<BagMaterial*>& out) const;
    int findEqualMaterial(const BaMaterial& material, bool compareTextures) const;
    bool hasAlphaOverride() const;
    bool clearAlphaOverride();
    bool setAlphaOverride(float alpha);
    void buildDisplayLists();
    void deleteDisplayLists();
    // Whether some material's texture files differ from those the material took (as read, or
    // at this model's last updateTextureTimes); another model sharing the textures taking the
    // files changes nothing here.
    bool texturesHaveChanged() const;
    void updateTextureTimes();
    int enabledLightCount() const;
    void enableLights();
    void prepareDrawing();
    void draw(const BagDrawParams& params);
    void draw();
    void updateTransparency();
    // After a change of some material's transparency (BagMaterial::transparencyChanges) since
    // the model last looked: the bodies whose elements would now go to the other pass are
    // classified again, and the subtree flags follow. A material may be shared (an override
    // material given to several animations, a material of another model), and the holder
    // that changed it updates only its own model. Nothing is looked at while no material
    // changed; the drawing passes call it first.
    void followMaterialTransparency();

    // ---- normal combination (normal_combination.cpp)
    // Combines the normals of coincident vertices of different bodies. Not named after the
    // flag that asks for it: `combineVertexNormals` is that public field, and a member
    // function cannot share its name.
    void combineVertexNormalsAcrossBodies();
    void combineAndNormalizeVertexNormals();
    // Every vertex normal as a load of the geometry now held gives it: element normals,
    // their sums per vertex, the combination when combineVertexNormals asks for it, unit
    // length. The rest copies are the caller's to store.
    void recomputeVertexNormals();
    // Entry 0 the caller's; entries of the body's subtree filled, parents first.
    void computeRestFrames(BtArray<BtCoordSystem>& frames, BagBody* body) const;
    static void transformByRestFrame(BtPoint& point, const BtArray<BtCoordSystem>& frames, const BagBody* body);

private:
    // BagMaterial::transparencyChanges when the bodies' classification was last made or
    // checked.
    std::uint64_t m_transparencySeen = 0;
    // The GL light units (bit i for GL_LIGHT0 + i) that enableLights enabled last: those no
    // light of the model takes any more are switched off by the next enableLights.
    unsigned m_lightUnits = 0;
    // Line elements met by the last description text written.
    int m_linesLeftOut = 0;
    // The lights, lighting models and muscles of the model data the model was loaded from
    // (loadModelData): the description it is built from has no record for them.
    BaMDLeftOut m_notLoaded;
    // The description text of the model, body by body, for a file in outputDir (null: the
    // working directory); false when the stream failed or a record was refused.
    bool writeStream(std::ostream& out, const BtStr& outputDir);
    // False, with the writer's error posted, when some body's VERTICES or GEOMETRY record
    // would be refused; nothing is written.
    bool checkPartsWritable();
    // The description of the load under way when the model may free its records as it
    // builds from them (read() owns it and discards it afterwards); null otherwise.
    BaMDModel* m_consumable = nullptr;
    void removeMusclesOf(int id);
    void prepareForEditing();
    // The parts of a body's records in a description.
    enum { kBodyRecord = 1, kVertexRecord = 2, kGeometryRecord = 4 };
    // Slider group to its position in sliderGroups.
    using GroupIndex = std::unordered_map<const BagSliderGroup*, int>;
    GroupIndex sliderGroupIndex() const;
    // Units, combine flag and, unless bodiesOnly, the materials and slider groups.
    void fillDescriptionHead(BaMDModel& out, bool bodiesOnly) const;
    // The bodies whose records are written, in file order: the reference body when it needs
    // a record, then the tree below it in pre-order.
    void saveOrder(std::vector<BagBody*>& out) const;
    // False, with the error posted, when the body's record cannot be made (a base frame
    // that is not finite).
    bool writeOneBodyDescription(BaMDModel& out, BagBody& body, int parts, const GroupIndex& groupIndex);
    void addVertexSet(BaMDModel& out, const BagBody& body, const BtStr& name,
                      const std::vector<const BagVertex*>& order, const GroupIndex& groupIndex) const;
    void writeOneBodyData(BaModelData& out, BagBody& body);
    // writeModelData's head (units, materials, lights, slider groups) and the reference
    // body's own geometry; then writeBodyData, deleting each body once written with its
    // subtree when consume is set.
    void writeModelData(BaModelData& out, bool consume);
    void writeBodyData(BaModelData& out, BagBody* body, bool consume);
    bool buildMaterials(const BaMDModel& description);
    // The names of the bodies built, kept from the body build for the geometry build.
    struct BodyNameIndex;
    bool buildBodies(const BaMDModel& description, BodyNameIndex& names);
    bool linkBodies();
    bool buildGeometry(const BaMDModel& description, BodyNameIndex& names);
    void linkUnder(BagBody* child, BagBody* parent);
    // rebuild, with the bodies' elements classified into the passes or (for a caller that
    // classifies the tree afterwards) only sorted by material.
    void rebuild(BagRenderRebuildContext& context, bool classify);
    // The part of rebuild up to the combined normals, which needs every body at once.
    void rebuildShapes(BagRenderRebuildContext& context, bool classify);
    void trimMaterials();
};
