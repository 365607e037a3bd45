// BagModel, the scene form of a model: materials by id, lights, the body table with the
// reference body at id 0, slider groups and applied body scalings; loading from model
// files of both versions, the body table operations, material and light handling, drawing
// and the combination of vertex normals across bodies.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>

#include "scene/body.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/slider_group.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"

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

    // ---- loading (model_load.cpp); failures are posted on the global message list and
    // leave the model cleared.
    bool read(const char* path);
    bool read(std::istream& in, const BtStr& dir, const BtStr& key);
    bool read(std::istream& in, const BtStr& dir) { return read(in, dir, BtStr()); }
    bool loadModelDescription(const BaMDModel& description);
    bool loadModelData(const BaModelData& data);
    bool build(const BaMDModel& description, BagRenderRebuildContext& context);
    void rebuild();
    void rebuild(BagRenderRebuildContext& context);
    bool mergeModelData(const BaModelData& data);

    // ---- materials, lights and drawing (model_materials.cpp)
    int addMaterial(const BaMaterial& material);
    void removeMaterial(int id);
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
    bool texturesHaveChanged() const;
    void updateTextureTimes();
    int enabledLightCount() const;
    void enableLights();
    void prepareDrawing();
    void draw(const BagDrawParams& params);
    void draw();
    void updateTransparency();

    // ---- normal combination (normal_combination.cpp)
    void combineVertexNormalsAcrossBodies();
    void combineAndNormalizeVertexNormals();
    // Entry 0 the caller's; entries of the body's subtree filled, parents first.
    void computeRestFrames(BtArray<BtCoordSystem>& frames, BagBody* body) const;
    static void transformByRestFrame(BtPoint& point, const BtArray<BtCoordSystem>& frames, const BagBody* body);

private:
    bool buildMaterials(const BaMDModel& description);
    bool buildBodies(const BaMDModel& description);
    bool linkBodies();
    bool buildGeometry(const BaMDModel& description);
    void linkUnder(BagBody* child, BagBody* parent);
    // rebuild, with the bodies' elements classified into the passes or (for a caller that
    // classifies the tree afterwards) only sorted by material.
    void rebuild(BagRenderRebuildContext& context, bool classify);
    void trimMaterials();
};
