// The scene body: one node of a scene model's body tree with its frame, geometry, skin
// weights and blend shapes, render batches and per-draw settings; the parameters of drawing
// a body tree and the context that defers the rebuild of render batches.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string_view>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/body.h"
#include "scene/bone.h"
#include "scene/material.h"
#include "scene/render_element.h"
#include "scene/vertex.h"
#include "toolkit/array.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/matrix.h"
#include "toolkit/optional.h"
#include "toolkit/sorted_set.h"
#include "toolkit/str.h"

class BaBodyScaling;
class BagBody;
class BagBodyShadow;
struct BagElementBox;
class BagPolygon;
class BagSliderGroup;
class BagTMesh;
class BagTexturedPolygon;
class BagTexturedTMesh;
class BagVertex;
class BagVertexIndexMap;
struct BagVertexTableNotes;
class BaMDMaterialGroup;
class BaMDVertices;
class BaTextureCoords;
class BaPolygon;
class BaTexturedPolygon;
struct BaFlexiblePolygon;
struct BaTMesh;
struct BaTexturedTMesh;
struct BaBone;

// What a body needs of the model that owns it: the body table by id. The scene model
// implements it; flex2 effects find their other body through it.
class BagBodyOwner {
public:
    virtual ~BagBodyOwner() = default;
    // Null when no body has the id.
    virtual BagBody* bodyWithId(int id) const = 0;
};

// The rest copy of one vertex that has effects; effects are evaluated from it each frame.
struct BagBody_EffectVertex {
    float restPosition[3] = {0.0f, 0.0f, 0.0f};
    float restNormal[3] = {0.0f, 0.0f, 0.0f};
    BagVertex* vertex = nullptr;  // not owned: the vertex belongs to the body's list
};

struct BagDrawParams;
using BagPoseCallback = bool (*)(BagBody* body, const BagDrawParams* params, BtCoordSystem* out, void* userData);
using BagPostDrawCallback = void (*)(BagBody* body, const BagDrawParams* params, bool hasChildren, void* userData);

// The parameters of drawing a body tree.
struct BagDrawParams {
    BagPoseCallback poseCallback = nullptr;
    void* poseUserData = nullptr;
    BagPostDrawCallback postDrawCallback = nullptr;
    void* postDrawUserData = nullptr;
    bool transparentPass = false;  // the transparent part of the scene, else the opaque part
    bool updateNormals = false;    // recompute vertex normals after evaluating effects
    bool seeThroughAxes = false;   // axes of see-through bodies too
    bool seeThroughPass = false;   // the see-through bodies, and only them
    bool unusedFlag = false;       // carried for callers; bodies do not read it
    const BtArray<BagMaterial*>* boneFaceMaterials = nullptr;  // handed to bone drawing
};

// Collects the bodies whose render batches would be rebuilt while deferral is on, so that
// each is rebuilt once when it is switched off.
class BagRenderRebuildContext {
public:
    BagRenderRebuildContext() = default;
    BagRenderRebuildContext(const BagRenderRebuildContext&) = delete;
    BagRenderRebuildContext& operator=(const BagRenderRebuildContext&) = delete;
    // Waiting bodies are not rebuilt.
    ~BagRenderRebuildContext() = default;

    // True (the body waits; the caller skips the rebuild) while deferred.
    bool noteBody(BagBody* body);
    // Switching off rebuilds each waiting body once, in address order; the set empties.
    // Switching on while on changes nothing (the waiting bodies stay).
    void setDeferred(bool flag);
    bool isDeferred() const { return m_deferred; }
    // The bodies waiting that are still alive.
    int waitingCount() const;

private:
    bool m_deferred = false;
    std::set<BagBody*> m_waiting;
    // A body deleted while it waits is left out of the rebuild, not read after it is freed.
    BaBodyWatch m_deleted;
};

class BagBody : public BaGenericBody, public Bag_ModelComponent {
public:
    static constexpr std::uint64_t kLiveTag = 15633055;
    // Steps by which the element and vertex lists grow while geometry is built.
    static constexpr int kElementGrowth = 500;
    static constexpr int kVertexGrowth = 100;

    std::uint64_t tag = kLiveTag;  // 0 after destruction
    int bodyId = -1;               // id()
    int storedParentId = -1;       // the parent's id as last linked, -1 when detached
    BtStr bodyName;

    // Draw settings for the next draw; the tree draw resets them (not boxColour, axisLength).
    bool seeThrough = false;
    bool pickable = true;
    bool colouredBox = false;
    int axesMode = 0;  // 0 none, 1 axes, 2 axes with labels
    bool drawAsBox = false;
    bool wireframe = false;
    bool flatShading = false;
    bool drawElements = false;
    bool drawBones = false;
    bool effectsDisabled = false;
    bool bonesPickOnly = false;
    int boxColour = 0x00FFFFFF;
    float axisLength = 100.0f;

    float minX, maxX, minY, maxY, minZ, maxZ;
    bool boundsValid = false;

    BagBody* parentBody = nullptr;  // not owned
    BtCoordSystem base;             // frame in the parent's frame
    float bodyScale = 1.0f;
    BtDArray<BagBody*> children;       // not owned
    BagBodyShadow* shadows = nullptr;  // owned
    BtPoint savedBaseTranslation;
    BtCoordSystem drawMatrix;       // multiplied onto the modelview when drawn
    BagBodyOwner* owner = nullptr;  // not owned
    BtCoordSystem restGlobal;
    BtCoordSystem poseGlobal;
    const BtDArray<BagMaterial*>* axisMaterials = nullptr;  // red, green, blue; not owned
    BagMaterial* dominantMaterial = nullptr;
    BagMaterial* overrideMaterial = nullptr;
    BtOptional<int> colourOverride;  // 0xAABBGGRR
    // Vertices made by the element factories, shared by position and effects until committed.
    BtSortedSet vertexSet;
    BtDArray<BagVertex*> vertices;  // owned
    BtDArray<BagBody_EffectVertex> effectVertices;
    BtDArray<Bag_BodyElement*> elements;  // owned; count is a capacity, usedElementCount used
    BtDArray<Bag_BodyElement*> transparentElements;
    BtDArray<Bag_BodyElement*> opaqueElements;
    // Owned batches and single elements; renderElementCount in use.
    BtDArray<BagRenderEntry> renderElements;
    int renderElementCount = 0;
    bool subtreeHasTransparency = false;
    BtDArray<BagBone> bones;
    int usedElementCount = 0;
    int normalsComputed = 0;
    float* vertexPositions = nullptr;  // 3 per entry, owned
    float* vertexNormals = nullptr;    // 3 per entry, owned
    float* vertexTexCoords = nullptr;  // 2 per entry, owned

    BagBody();
    BagBody(const BagBody&) = delete;
    BagBody& operator=(const BagBody&) = delete;
    ~BagBody() override;

    // ---- the generic body
    const BtStr& name() const override { return bodyName; }
    int parentId() const override { return parentBody ? parentBody->id() : storedParentId; }
    int id() const override { return bodyId; }
    BagBody* parent() const override { return parentBody; }
    int childCount() const override { return children.count; }
    BagBody* child(int i) const override { return children.data[i]; }
    void baseCoordSystem(BtCoordSystem& out) const override { out = base; }
    float scale() const override { return bodyScale; }
    // The same two operations under the names the scene layer's callers use.
    int numChildren() const { return childCount(); }
    void coordSystem(BtCoordSystem& out) const { baseCoordSystem(out); }

    // ---- queries
    bool hasChild(int childId) const;
    // This body or the first match depth-first; null when none.
    BagBody* findDescendant(int wanted);
    template <class Visitor>
    void visitVertices(Visitor& visitor);
    // The first used element without material, its kind stored when kind is given.
    bool findElementWithoutMaterial(int* kind) const;
    bool usesMaterial(const BagMaterial* material) const;
    // Distinct materials of the bones, then the elements, in first-seen order (null included).
    void collectMaterials(BtArray<BagMaterial*>& out) const;
    bool hasTransparentMaterial() const;
    void updateDominantMaterial();
    bool verticesAreValid() const;
    bool elementsAreValid() const;
    // The whole subtree.
    bool isValid() const;
    void toBodyObj(BaBodyObj& out) const;
    void baseRotation(BtMatrix3x3& out) const;
    void buildShadows();
    // "name (id): minX maxX, minY maxY, minZ maxZ" and a line end.
    void printBounds(std::ostream& out);
    bool hasUsedElements() const { return usedElementCount > 0; }

    // ---- hierarchy (body_hierarchy.cpp)
    void updateGlobal();
    const BtCoordSystem& updatePoseGlobal(const BtCoordSystem& pose);
    // drawMatrix := drawMatrix·m, then base := drawMatrix.
    void applyReferenceMatrix(const BtCoordSystem& m);
    void removeChildrenWithId(int childId);
    // OR over the body and every descendant (every body visited).
    bool anyInSubtree(bool (BagBody::*predicate)() const) const;
    bool anyInDescendants(bool (BagBody::*predicate)() const) const;

    // ---- geometry (body_geometry.cpp)
    // The body takes the element; one it holds already is refused with an error (and stays
    // held once).
    void addElement(Bag_BodyElement* element);
    // False after posting the reader's message for an index outside its list; the body is
    // then unchanged.
    // bodyByName, when given, holds the lowest id of each name of bodies, so that a flex
    // weight towards a named body is found without a walk over the table.
    bool buildFromDescription(const BtDoubleLinkedList& groups, const BaMDVertices* vertexSource,
                              const BtArray<BaTextureCoords>& coords, const BtArray<BagBody*>& bodies,
                              const BtArray<BagMaterial*>& materials, const BtArray<BagSliderGroup*>& sliderGroups,
                              const BtFlatNameMap<int>* bodyByName = nullptr);
    BagPolygon* createPolygon(const BaPolygon& polygon, BagMaterial* material, const BtArray<BagSliderGroup*>& groups);
    BagPolygon* createPolygonFromFlexible(const BaFlexiblePolygon& polygon, BagMaterial* material,
                                          const BtArray<BagSliderGroup*>& groups);
    BagTexturedPolygon* createTexturedPolygon(const BaTexturedPolygon& polygon, BagMaterial* material,
                                              const BtArray<BagSliderGroup*>& groups);
    BagTMesh* createTMesh(const BaTMesh& mesh, BagMaterial* material, const BtArray<BagSliderGroup*>& groups);
    BagTexturedTMesh* createTexturedTMesh(const BaTexturedTMesh& mesh, BagMaterial* material,
                                          const BtArray<BagSliderGroup*>& groups);
    void commitVertexSet() { commitVertexSet(vertexSet); }
    void commitVertexSet(BtSortedSet& set);
    Bag_BodyElement* adoptElement(const Bag_BodyElement* element, int ownBody, int flexBody,
                                  const BtArray<int>* bodyMap);
    Bag_BodyElement* convertToTextured(int index);
    void collectTextureCoords(BtDArray<BaTextureCoords>& out) const;
    // The waiting vertices moved by m (homogeneous divide) and sorted again; two that m puts
    // in one place with equal effects become one, as the factories share them.
    void transformVertexSet(const BtCoordSystem& m);
    void collectVertexSet(BtDArray<BagVertex*>& out);
    void addBone(const BagBone& bone);
    void addBoneFromModel(const BaBone& bone, BagMaterial* material);
    void clearBones();
    void rebuildBones();
    void setBoneSides(int sides);

    // ---- vertex effects (body_effects.cpp)
    void rebuildEffectVertices();
    // The effect list of these entries of the vertex list (each with effects), in order.
    void storeEffectVertices(const std::vector<int>& listed);
    void resetAndRebuildEffectVertices();
    void storeEffectVertexRest();
    void resetEffectVertices() { resetEffectVertices(0, effectVertices.count); }
    void resetEffectVertices(int start, int count);
    void applyVertexEffects(const BtCoordSystem* flexFrame) { applyVertexEffects(0, effectVertices.count, flexFrame); }
    void applyVertexEffects(int start, int count, const BtCoordSystem* flexFrame);
    void weldCoincidentVertices();
    void moveFlexWeights(int flexBody, int from, int newFlexBody, int to);
    // The skin weights towards otherBody go (BagVertex::removeFlexEffectsFor); returns how many.
    int removeFlexEffectsFor(int otherBody);

    // ---- normals, bounds, removal (body_normals.cpp)
    void accumulateVertexNormals();
    // The same, noting whether every element has one material (a missing element counting
    // as one without), as sortElementsByMaterial(bool) takes it.
    void accumulateVertexNormals(bool& oneMaterial);
    void normalizeVertexNormals();
    void computeVertexNormals();
    void updateElementNormals();
    void recomputeNormals();
    void computeBounds();
    float maxExtent();
    float maxAbsCoordinate();
    void boneBounds(float& bMinX, float& bMaxX, float& bMinY, float& bMaxY, float& bMinZ, float& bMaxZ, float radius,
                    int sides);
    bool removeElement(Bag_BodyElement* element);
    bool removeElements(const BtArray<Bag_BodyElement*>& list);
    void trimElements();
    void removeUnusedVertices();
    void removeAllElements();
    void removeAllElementsExceptBones();
    // Frees the elements, vertices, shadows and render data as the destructor does, and
    // nothing else: for a body whose geometry has been written out and is not needed again
    // (the bones stay).
    void releaseGeometry();

    // ---- render batches and transparency (body_render.cpp)
    void classifyElements();
    void classifyElements(BagRenderRebuildContext& context);
    void buildRenderElements(BagRenderRebuildContext& context);
    // The batches of an element list, marked transparent or not, after the batches in use
    // (renderElementCount grows by their number). Every key they look up must be in the
    // table (BagBuildVertexTable of the body's used elements).
    void appendRenderElements(const BtArray<Bag_BodyElement*>& list, bool transparent,
                              const BagVertexIndexMap& table);
    void groupElementsByMaterial(BagRenderRebuildContext& context);
    // The reordering of groupElementsByMaterial alone, for callers that classify later.
    void sortElementsByMaterial();
    // The same when the caller knows whether the elements share one material.
    void sortElementsByMaterial(bool oneMaterial);
    void refreshGeometry();
    void refreshGeometry(BagRenderRebuildContext& context);
    void updateTransparency();
    void updateTransparency(BagRenderRebuildContext& context);
    // The subtree flags of updateTransparency alone, for a caller that classified every body
    // of the tree itself.
    void updateSubtreeTransparencyFlags();
    // Classifies the elements again when some would now go to the other pass (a material
    // they draw with changed its transparency since); true when it did.
    bool classifyIfStale(BagRenderRebuildContext& context);
    void updateTexturedTransparency();
    // After a load's normals: the dominant material, the textured transparency, the bounds
    // (when asked) and the classification with its batches, as those steps one after
    // another would leave them, in one walk over the elements.
    void summarizeElements(BagRenderRebuildContext& context, bool bounds);
    void computeTransparentTexels(BagTexturedPolygon& polygon);
    // The number of triangles of the strip with a transparent texel under them.
    int countTransparentTriangles(const BagTexturedTMesh& strip);

    // ---- drawing (body_draw.cpp); GL is touched only here
    void draw(const BagDrawParams& params, bool pushMatrix);
    void drawBody(const BagDrawParams& params);
    void drawSingle();
    // The bones' draw; `drawBones` is the public draw setting, whose name a member function
    // cannot share.
    void drawBonesOf(bool all, bool wantTransparent, const BtArray<BagMaterial*>* faceMaterials, bool wire,
                     BagMaterial* material);
    bool isBoneTransparent(const BagBone& bone) const;
    bool anyBoneTransparent() const;
    void drawBoundsBox();
    void drawBoundsOutline(float margin);
    void drawAxes(bool labels);
    void setColorOverride(int colour);
    void clearColorOverride();
    void setMaterialOverride(BagMaterial* material, bool alsoBones, bool noRefresh);
    void clearMaterialOverride(bool noRefresh);

    // ---- body scaling (body_scaling.cpp). A scaling acts along the rows of its rotation R
    // (p·Rᵀ·M(k)·R for a vertex); its listed children (by id in `bodies`) follow: their
    // origins move as the body's points there do (o·Rᵀ·M(k)·R) and their vertices stay
    // where the scaling puts the point they had in this body's frame; blend offsets take the
    // linear part of their vertex's map. A factor 0 counts as 1 wherever one is divided by.
    void makeInverseScaling(const BaBodyScaling& given, BaBodyScaling& out) const;
    void setBaseTranslation(const BaBodyScaling& s);
    // The rest systems of the body and its subtree follow the origin back.
    void restoreBaseTranslation();
    void scaleGeometry(const BaBodyScaling& s, const BtArray<BagBody*>& bodies);
    // The inverse of scaleGeometry, children's origins included.
    void unscaleGeometry(const BaBodyScaling& s, const BtArray<BagBody*>& bodies);
    // Effect vertices from their rest copies: scaled by (k, r), then moved by their flex
    // weights towards where the flex scaling puts them; a flex2 effect contributes nothing
    // and posts the warning "Flex2 scaling not implemented!".
    void rescaleFlexEffects(const BtPoint& k, const BtMatrix3x3& r, const BtPoint& origin, const BtPoint& kFlex,
                            const BtMatrix3x3& rFlex);
    void applyBodyScaling(const BaBodyScaling& s, const BtArray<BagBody*>& bodies);
    void removeBodyScaling(const BaBodyScaling& s, const BtArray<BagBody*>& bodies);
    void applyBodyScalingWithFlex(const BaBodyScaling& s, const BtArray<BagBody*>& bodies,
                                  const BaBodyScaling& flexScaling);
    void removeBodyScalingWithFlex(const BaBodyScaling& s, const BtArray<BagBody*>& bodies,
                                   const BaBodyScaling& flexScaling);

private:
    // updateTransparency, classifying with the context unless it is null.
    void updateTransparency(BagRenderRebuildContext* classifyWith);
    void freeRenderData();
    // The per-element parts of the steps, which summarizeElements takes together.
    void updateTexturedTransparency(Bag_BodyElement& e);
    void beginClassification();
    // An element of the list (null or not) into its pass.
    void classifyElement(Bag_BodyElement* e);
    // Whether classifying now would put some element into the other pass.
    bool passesWouldChange() const;
    void storeBounds(const BagElementBox& box);
    // The parts of buildRenderElements around the filling of the vertex table: the old
    // batches freed and the table sized, then the arrays and batches from the filled table.
    void beginRenderElements(BagVertexIndexMap& table);
    void formRenderElements(BagVertexIndexMap& table, const BagVertexTableNotes& notes);
    // Whether the overrides leave every used element to the transparent pass: a see-through
    // override material or colour, under which the opaque pass draws none of them.
    bool elementsWaitForTransparentPass() const;
    // What the body itself brings to its subtree flag.
    bool hasOwnTransparency() const;
    // The subtree flags of the body and its ancestors after a change of the body's own.
    void refreshTransparencyFlagsUp();
    // Whether a child's subtree flag is raised, looked for from the one found last.
    bool findRaisedChild();
    // Draws this body alone, without children or matrix: the body part of draw.
    void drawOne(const BagDrawParams& params);
    // After elements were deleted: the render entries that name one of them (an element
    // drawn by itself, a strip's batch) are emptied, so that nothing draws a freed element
    // before the next rebuild; the shadow data, which points into the elements, goes.
    void forgetDeletedElements(const std::unordered_set<const Bag_BodyElement*>& gone);
    // The shadow data points at the body's vertices and elements: it goes when either is
    // deleted, and the caller builds it again (buildShadows).
    void dropShadows();
    // Whether the used list holds the element (addElement's refusal), through an address
    // index of the list made on the first such question, so that taking many elements that
    // other bodies once held stays linear. The index is dropped by the body's own removals
    // and remade when the list's block or count no longer match what it was made from.
    bool holdsElement(const Bag_BodyElement* element);
    // Deletes each element of list[0, n) once and leaves the slots in another order: an
    // element placed in the list twice by hand, where the index cannot see it, is not
    // deleted twice.
    static void deleteEachOnce(Bag_BodyElement** list, int n);
    void forgetHeldIndex() { m_heldIndex.reset(); }
    // Where findRaisedChild last found a raised child: only where a look starts, checked
    // against the children on every use.
    int m_raisedChildHint = 0;
    std::unique_ptr<std::unordered_set<const Bag_BodyElement*>> m_heldIndex;
    const Bag_BodyElement* const* m_heldIndexData = nullptr;
    int m_heldIndexCount = 0;
};

// Hands each vertex of the body and its subtree (depth-first, children in order) to
// visitor.vertex(BagVertex*).
template <class Visitor>
void BagBody::visitVertices(Visitor& visitor) {
    // The visitor is the caller's code: a body it deletes (the one visited too) is left, its
    // children with it, and the vertices it adds to the body visited are not walked.
    BaBodyWatch watch;
    BtDArray<BagBody*> stack;
    stack.append(this);
    while (stack.count > 0) {
        BagBody* b = stack.data[stack.count - 1];
        stack.setCount(stack.count - 1);
        if (watch.gone(b)) continue;
        const int count = b->vertices.count;
        for (int i = 0; i < count && i < b->vertices.count; ++i) {
            visitor.vertex(b->vertices.data[i]);
            if (watch.gone(b)) break;
        }
        if (watch.gone(b)) continue;
        for (int i = b->children.count - 1; i >= 0; --i) {
            watch.live(b->children.data[i]);
            stack.append(b->children.data[i]);
        }
    }
}
