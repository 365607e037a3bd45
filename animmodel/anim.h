// BagAnim, the animated model: a drawable that poses one scene model through a mapping and a
// motion at a current frame number, with one record of state per body, a frame index, child
// animations shifted by a frame offset and lists of attached drawables. Also the render
// settings, the per-body record, the (animation, body) pairs and their sets, and the
// callback types of the animated-model layer.
//
// The operations are implemented by concept: anim.cpp (object, records, per-body flags),
// anim_frames.cpp (frame index and frame arithmetic), anim_pose.cpp (posing, placement and
// transforms), anim_sliders.cpp (sliders, texture frames, effects), anim_tree.cpp (child and
// drawable links); the drawing, resources, settings, queries, editing, splicing, root-body and
// hiding operations live in their own sources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "animmodel/body_map_table.h"
#include "animmodel/drawable.h"
#include "animmodel/slider_map.h"
#include "toolkit/array.h"
#include "toolkit/color.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/optional.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BaAnimMapping;
class BaFrame;
class BaGenericBody;
class BaMapping;
class BaMotion;
class BaUnlockedBodyMap;
class BaMotionGroup;
class BaAnimRecord;
class BagBody;
class BagMaterial;
class BagModel;
class BagVertex;
class BtInterpCurve;
struct BagDrawParams;

class BagAnim;

// Render settings of a whole animation, or the override block of one body record.
struct BagAnimRenderSettings {
    bool overrideDrawMode = false;  // in a body record: use this block's draw mode
    int drawMode = 0;               // 0 smooth, 1 flat, 2 bounding box
    bool overrideFlags = false;     // in a body record: use this block's flags
    bool wireframe = false;
    bool vertexEffects = true;
    bool recomputeNormals = false;
    bool backFaceCulling = true;
    bool castShadow = true;
    bool bonesLater = false;
    float defaultColourAlpha = 0.5f;
    BtOptional<int> colorOverride;    // packed colour 0xAABBGGRR
    BagMaterial* material = nullptr;  // override material; not owned
};

// The per-body record of an animated model.
struct BagAnimBodyData_t {
    int bodyId = -1;
    BtList<BagAnim*> childAnimations;        // child animations hung under this body
    BtList<BagDrawable*> drawables;          // drawn after the body; hung children too
    BtList<BagDrawable*> attachedDrawables;  // drawn under the body's posed matrix
    bool primary = false;
    bool hidden = false;
    bool showAxes = false;
    BagAnimRenderSettings renderOverride;
    bool highlighted = false;
    std::int64_t highlightSequence = 0;  // the process-wide counter when highlighted, else 0

    BagAnimBodyData_t() = default;
    // Copies the id, flags, override block, sequence and the three lists' pointers.
    BagAnimBodyData_t(const BagAnimBodyData_t& other) = default;
    BagAnimBodyData_t& operator=(const BagAnimBodyData_t& other) = default;
    ~BagAnimBodyData_t() { renderOverride.colorOverride.setNull(); }

    // On: takes the next value of the process-wide highlight counter (which starts at 1).
    void setHighlighted(bool on);
};

// One body inside a tree of animations.
struct BagAnimBody_t {
    BagAnim* animation = nullptr;  // not owned
    BagBody* body = nullptr;       // not owned
};

// Orders animations by address, as bodies are: a set never reads the animations it holds, so
// one that ends while a set still holds it leaves the set's other operations sound (the
// holder takes it out, or keeps the stale key, which nothing reads). Bodies go by address as
// well, since their ids change (changeBodyId) while a set holds them.
struct BagAnimOrder {
    bool operator()(const BagAnim* a, const BagAnim* b) const;
};
using BagAnimSet = std::set<BagAnim*, BagAnimOrder>;
using BagAnimBodySet = std::map<BagAnim*, std::set<BagBody*>, BagAnimOrder>;

// A filter over the bodies of a model (see BagAnim::bodyMatchesFilter).
struct BagBodyFilter {
    bool childrenOnly = false;
    bool movableOnly = false;
    bool allTranslations = false;
    bool allRotations = false;
    bool visibleOnly = false;
};

// One animation whose motion a splice changed.
struct BagAnimSpliceInfo {
    BagAnim* first = nullptr;
    int firstFrom = 0;
    int firstTo = 0;
    bool firstHasMaster = false;
    BagAnim* second = nullptr;
    int secondFrom = 0;
    int secondTo = 0;
    bool secondHasMaster = false;
    BagAnim* target = nullptr;
};

// Progress of motion edits, splices and resampling: (animation, motion written, user data,
// frame or pass number); false cancels the operation, which then returns false.
using BagAnimMotionCallback = bool (*)(BagAnim* anim, BaMotion* motion, void* userData, int frame);

// What BagAnimProgressCallback receives as its user data.
struct BagAnimProgressRecord {
    BagAnim* anim = nullptr;
    BagAnimMotionCallback function = nullptr;  // may be null
    void* userData = nullptr;
};

// The pose and post-draw callbacks handed to BagModel::draw, with the animation as user data.
bool BagAnimDrawBodyCallback(BagBody* body, const BagDrawParams* params, BtCoordSystem* out, void* anim);
void BagAnimDrawBodyDrawablesCallback(BagBody* body, const BagDrawParams* params, bool hasChildren, void* anim);
// The resampler's progress callback: ignores the record and calls the record's function with
// its animation; true without function. `progress` is a BagAnimProgressRecord.
bool BagAnimProgressCallback(BaAnimRecord* ignored, BaMotion* out, void* progress, int frameId);

// ---- free functions of posing (anim_pose.cpp)
// Identity, then every DOF of the body map applied at the frame in chain order; the held
// variables play no part. Identity for a null frame or map.
void BagBodyMapCoordSystemAt(BtCoordSystem& out, const BaFrame* frame, const BaReadOnlyBodyMapWrapper& view);
// The same for a body map by itself.
void BagBodyMapCoordSystemAt(BtCoordSystem& out, const BaFrame* frame, const BaUnlockedBodyMap* bodyMap);
// The mapping's body map for the body's id at the frame; identity when unmapped, or when
// the frame is null.
void BagMappedBodyCoordSystem(BtCoordSystem& out, const BaFrame* frame, const BaMapping* mapping,
                              const BaGenericBody* body);
// One step of the walk to the root: diag(s)·M·B of the body applied to out in turn (its
// scale, its mapped motion at the frame, its base coordinate system).
void BagApplyBodyPoseStep(BtCoordSystem& out, const BaFrame* frame, const BaMapping* mapping,
                          const BaGenericBody* body);
// The body's global coordinate system at the frame: for the body and each ancestor below
// body 0, diag(s)·M·B in turn. In the model's own frame: the reference body contributes
// nothing (BagAnim::toAnimationSpace adds it where the model is drawn).
void BagBodyGlobalCoordSystemAt(BtCoordSystem& out, const BaFrame* frame, const BaMapping* mapping,
                                const BaGenericBody* body);
// The static global coordinate system of the body, without motion.
void BagBodyGlobalCoordSystemInto(BtCoordSystem& out, const BaGenericBody* body);
void BagComposeCoordSystem(BtCoordSystem& out, const BtPoint& origin, const BtMatrix3x3& rotation,
                           const BtPoint& scale);
// Angles in radians, R = Rx·Ry·Rz (rotation order "zyx").
void BagComposeCoordSystem(BtCoordSystem& out, const BtPoint& origin, const BtPoint& angles, const BtPoint& scale);
// A zero row gives scale 0 on that axis and finite angles; a mirrored frame gives a negative
// scale on x.
void BagDecomposeCoordSystem(BtPoint& origin, BtPoint& angles, BtPoint& scale, const BtCoordSystem& cs);
void BagRotationAnglesZYX(BtPoint& angles, const BtMatrix3x3& rotation);

// Who owns what (animmodel/ownership_table.txt has the whole table):
// - model, mapping, motion and the frames handed out are the caller's: the animation never
//   frees them; a caller that ends one first hands the animation another (or null).
// - The records, the index tables and the lists' cells are the animation's; a reference to a
//   record lasts until the records are rebuilt (setModel, updateBodies, createBody,
//   removeBody, changeBodyId).
// - Listed drawables and children are not owned. A drawable is in one animation's lists at a
//   time; whichever of the two ends first, the other sees nothing of it afterwards (the
//   drawable leaves the lists, or the animation detaches what it listed and its children).
// - A copy shares the model, mapping and motion pointers only; it hangs nowhere and lists
//   nothing, so either may end first.
class BagAnim : public BagDrawable {
public:
    static constexpr std::uint64_t kLiveTag = 0x987654;

    // ---- fields, in their order of meaning
    std::uint64_t liveTag = kLiveTag;      // 0 after destruction
    BagAnim* parent = nullptr;             // not owned
    BagBody* parentBody = nullptr;         // body of the parent's model this child hangs on
    BagModel* animModel = nullptr;         // not owned
    BaAnimMapping* animMapping = nullptr;  // not owned
    BaMotion* animMotion = nullptr;        // not owned (unless it is ownedMotion)
    void* animUserData = nullptr;
    int ownFrame = 0;
    BtList<BagDrawable*> drawables;           // opaque pass; children hung on the whole animation
    BtList<BagDrawable*> lateDrawables;       // transparent pass
    BtList<BagDrawable*> attachedDrawables;   // attached-drawables pass
    BtDArray<BagAnimBodyData_t> bodyRecords;  // one per body, ascending body id
    BtDArray<int> bodyIndex;                  // body id -> record position, -1 where none
    BtDArray<BagSliderGroupMap> sliderGroupMaps;
    bool drawDrawables = true;
    float axisSize = 100.0f;
    BagAnimRenderSettings renderSettings;
    BtDArray<BaWritableBodyMapWrapper> bodyMaps;  // by body id; empty entries where unmapped
    bool axisLabels = true;
    bool hiddenAxes = false;
    bool drawElements = true;
    bool drawBones = false;
    bool depthOffset = false;
    bool overlay = false;
    bool extraDrawFlag = false;
    bool pickable = true;
    bool cullingNow = false;
    bool allBodiesHidden = false;  // every record hidden (true without records)
    int shadeModel = 0;
    BtCoordSystem placement = BtCoordSystem::identity;
    int holdMode = 0;  // 1: the current motion frame falls back to the nearest earlier one
    float alphaOverrideValue = -1.0f;
    BtDArray<BagMaterial*> defaultColourMaterials;  // eight; owned
    bool useDefaultColours = false;
    bool defaultColoursDirty = false;
    int* currentFrame = &ownFrame;  // every read and write of the current frame goes here
    int firstFrameNumber = 1;
    // Frame index: entry f-1 is the position of the last motion frame numbered at most f, -1
    // before the first. The queries follow it whenever it holds entries, whoever filled it
    // (an overriding rebuildFrameIndex, or a caller); the base rebuild leaves it empty for a
    // motion whose frame numbers are too sparse for a table, and searches that motion instead.
    BtDArray<int> frameIndex;
    float frameRate = -1.0f;
    std::vector<BagAnim*> children;  // not owned
    int frameOffset = 0;             // a child's frame = the parent's frame - frameOffset

    // ---- beyond the fields above
    // Position of a record last seen shown: where hideBody starts looking for a shown record.
    // Only a hint, checked against the flags before use, since callers may edit them directly.
    int shownRecordHint = 0;
    // Creation order, process-wide; read-only.
    const std::uint64_t serial;
    // A motion this animation owns: one it played out of a motion group that a snapshot then
    // replaced or freed; freed with the animation or when setMotion replaces it.
    std::unique_ptr<BaMotion> ownedMotion;
    // Reused scratch of posing, so that posing a frame allocates nothing. The transforms are
    // read only inside the operation that filled them, and only for the frame they were
    // filled for: every operation that fills them forgets them before it returns.
    std::vector<BagBody*> poseStack;
    std::vector<BtCoordSystem> poseTransforms;  // by body id, valid where poseHasTransform
    std::vector<unsigned char> poseHasTransform;

    // ---- construction (anim.cpp)
    BagAnim();
    // Stores model, motion and user data, sets the mapping and builds the records; the frame
    // index stays empty until setMotion.
    BagAnim(BagModel* model, BaAnimMapping* mapping, BaMotion* motion, void* userData);
    // A copy starts outside any tree, detached and without lists or children. It holds the
    // original's motion, or, where the original owns it (ownedMotion), a copy of it that the
    // copy owns, so that neither is left holding a freed motion when the other ends. Its
    // frame index starts empty, as a new animation's does: no frame number finds a motion
    // frame of the copy until setMotion or rebuildFrameIndex builds the index.
    BagAnim(const BagAnim& other);
    BagAnim& operator=(const BagAnim&) = delete;
    // Takes over the motion the same way.
    void copySettings(const BagAnim& other);
    // Shows the bodies of this animation and its children, detaches children and listed
    // drawables, and takes itself out of its parent.
    ~BagAnim() override;

    // ---- virtual operations, in their order
    void draw(bool notLast) override;  // anim_draw.cpp
    bool isPickable() const override { return pickable; }
    virtual void setModel(BagModel* model);
    virtual void setMapping(BaAnimMapping* mapping);  // anim_pose.cpp
    virtual void setUserData(void* data) { animUserData = data; }
    // The model's display lists and the highlight materials' are shared with every animation
    // that draws them: deleting them here takes them from those too, until one makes them
    // again. Destroying the animation deletes only its default colours' lists.
    virtual void createGLResources(bool recursive);  // anim_resources.cpp
    virtual void deleteGLResources(bool recursive);
    virtual void updateBodies() { buildBodyData(); }
    virtual void rebuildFrameIndex();  // anim_frames.cpp
    virtual bool hasMotion() const { return animMotion != nullptr; }
    virtual BaMotion* motion() const { return animMotion; }
    virtual void reservedHook1() {}
    virtual void reservedHook2() {}
    virtual void reservedHook3() {}
    virtual void reservedHook4() {}
    virtual int firstFrame() const;  // anim_frames.cpp
    virtual int lastFrame() const;
    virtual const BaFrame* currentMotionFrame(bool exactOnly) const;
    virtual bool setAlphaOverride(bool flag, bool recursive, float alpha);  // anim_resources.cpp
    virtual bool hasMaterialAlphaOverride(bool recursive) const;
    virtual bool clearAlphaOverride(bool flag, bool recursive);
    virtual bool hasAlphaOverride() const { return alphaOverrideValue != -1.0f; }
    virtual float alphaOverride() const { return alphaOverrideValue; }
    // Stores the frame; every descendant then follows through its own setFrame, each once.
    virtual void setFrame(int frame);                       // anim_frames.cpp
    virtual void setFrameAndDraw(bool notLast, int frame);  // anim_draw.cpp
    virtual void drawAttachedDrawables(bool pushMatrix);
    virtual int reservedHook5() { return 0; }
    // Hands the news of a removed child up to the root, where it is dropped.
    virtual void forwardToParent(BagAnim* child, int a, int b, void* c, void* d);
    // Before each body of the model is drawn (the pose callback of BagModel::draw): true when
    // out holds the body's motion transform, which is then also on the GL matrix.
    virtual bool drawBody(BagBody* body, const BagDrawParams* params, BtCoordSystem& out);  // anim_draw.cpp
    virtual void drawBodyDrawables(BagBody* body, const BagDrawParams* params, bool hasChildren);
    virtual void drawAtFrame(bool pushMatrix, bool transparentPass, bool overlayPass, bool hiddenPass);
    // Ids that are not bodies of the model are ignored by these and every per-body operation.
    virtual void hideBody(int bodyId);
    virtual void showBody(int bodyId);

    // ---- model, bodies and records (anim.cpp)
    BagModel* model() const { return animModel; }
    BaAnimMapping* mapping() const { return animMapping; }
    void* userData() const { return animUserData; }
    void buildBodyData();
    void syncBodies();
    BagBody* createBody(BagBody* parent, int id);
    void removeBody(int id);
    void changeBodyId(int oldId, int newId);
    // The record of a body id and its override block. An id that is not a body of the model
    // gets a blank record of its own, blank again at each such call, so that a stray id
    // never reaches past the records: what is written there changes nothing.
    BagAnimBodyData_t& bodyData(int bodyId);
    const BagAnimBodyData_t& bodyData(int bodyId) const;
    BagAnimRenderSettings& bodyRenderSettings(int bodyId);
    // The same, null when the id is not a body of the model.
    BagAnimBodyData_t* findBodyData(int bodyId);
    const BagAnimBodyData_t* findBodyData(int bodyId) const;
    BagAnimRenderSettings* findBodyRenderSettings(int bodyId);
    // The entry of the body-map table; an empty entry beyond the table.
    BaWritableBodyMapWrapper bodyMap(int bodyId) const;
    bool defaultColoursHaveDisplayLists() const;
    bool bodyCastsShadow(int bodyId) const;

    // ---- per-body flags (anim.cpp)
    void hideBodyAndUpdate(int bodyId);
    void showBodyAndUpdate(int bodyId);
    void hideAllBodiesBut(int bodyId);
    void hideHighlightedBodies();
    void hideUnhighlightedBodies();
    void updateAllBodiesHidden();
    bool isBodyHidden(int bodyId) const;
    int hiddenBodyCount() const;
    void highlightBody(int bodyId);
    void unhighlightBody(int bodyId);
    bool isBodyHighlighted(int bodyId) const;
    bool hasHighlightedBodies() const;
    int highlightedBodyCount() const;
    void setPrimary(int bodyId);
    void clearPrimary();
    bool isPrimary(int bodyId) const;
    void setShowAxes(int bodyId, bool on);
    bool showsAxes(const BaGenericBody* body) const;
    int showAxesCount() const;
    bool hasBodyDrawables() const;
    bool hasBodyAttachedAnims() const;
    int bodyAttachedAnimCount() const;

    // ---- draw entry points (anim_draw.cpp)
    void drawOpaquePass(bool notLast);
    void drawTransparentPass(bool notLast);
    void drawHiddenPass(bool notLast);
    void drawOpaquePassWithoutDrawables(bool notLast);
    void setFrameNumberAndDraw(bool notLast, int frame);
    bool needsPose(bool recursive) const;
    bool hasTransparentContent() const;
    void drawOpaqueTree(bool pushMatrix);
    void drawHiddenBodiesTree(bool pushMatrix);
    void drawOverlayTree(bool pushMatrix);
    void drawTransparentTree(bool pushMatrix);

    // ---- frame index and frame numbers (anim_frames.cpp)
    int frameNumber() const { return *currentFrame; }
    void setMotion(BaMotion* motion);
    // Takes ownership of the motion and plays it.
    void setOwnedMotion(std::unique_ptr<BaMotion> motion);
    bool hasFrameData() const;
    // The number of the last indexed motion frame: the length of frameIndex, or of the search
    // the base rebuild left for a sparse motion; 0 without an index.
    int frameIndexSize() const;
    // False while the base rebuild's search stands in for the table.
    bool frameIndexDense() const { return frameIndex.count > 0 || !searchIndexInForce(); }
    const BaFrame* motionFrame(int frameNumber) const;
    bool hasMotionFrame(int frameNumber) const { return motionFrame(frameNumber) != nullptr; }
    int previousFrameWithData(int frame) const;
    int nextFrameWithData(int frame) const;
    void syncFrameToParent();
    void setFrameOffset(int offset);
    bool hasAncestor(const BagAnim* ancestor) const;
    static int frameInAncestor(const BagAnim* ancestor, const BagAnim* anim, int frame);
    static int frameInDescendant(const BagAnim* ancestor, const BagAnim* anim, int frame);
    static int convertFrame(const BagAnim* common, const BagAnim* from, int frame, const BagAnim* to);
    static float frameInAncestor(const BagAnim* ancestor, const BagAnim* anim, float frame);
    static float frameInDescendant(const BagAnim* ancestor, const BagAnim* anim, float frame);
    static float convertFrame(const BagAnim* common, const BagAnim* from, float frame, const BagAnim* to);

    // ---- sliders, texture frames and vertex effects (anim_sliders.cpp)
    void setUpSliders();
    // Writes the frame's values into the model's sliders through sliderGroupMaps, which hold
    // the model's groups as setUpSliders found them: after the model replaces its groups,
    // setModel again. A group the model no longer lists is never written.
    void applySliders(const BaFrame* frame);
    void applyCurrentSliders();
    // The frame shown by each texture of the mapping's material texture index maps, chosen
    // on the material (BagMaterial::chooseTextureFrame), so that each material, model and
    // animation sharing a sequence shows its own frame when it draws; the model's materials
    // that no map names show their textures' own frames. The materials are looked up by id
    // on every call and nothing of them is kept; the textures stay the registry's and keep
    // their own current frames.
    void applyTextureFrames(const BaFrame* frame);
    // The body handed in is used during the call only and never kept; null does nothing.
    void applyBodyEffectsAtFrame(BagBody* body, const BaFrame* frame, int start, int count);
    void applyAllBodyEffectsAtFrame(BagBody* body, const BaFrame* frame);
    void effectVertexPositionAtFrame(BtPoint& out, const BaFrame* frame, BagBody* body, int index);

    // ---- posing, placement and transforms (anim_pose.cpp)
    bool bodyMotionTransform(BtCoordSystem& out, const BagBody* body, const BaFrame* frame) const;
    void applyFrame(const BaFrame* frame);
    void poseBodies(BagBody* body, const BaFrame* frame);
    // Poses every body from the root and sets the sliders.
    void poseAllAt(const BaFrame* frame);
    // The motion transform of a body at the frame: taken from the pose scratch while an
    // operation of this animation that posed that frame is running, else evaluated into
    // `scratch`; null when unmoved.
    const BtCoordSystem* posedTransform(const BagBody* body, const BaFrame* frame, BtCoordSystem& scratch) const;
    // The animation's space is where its model is drawn under its placement: the reference
    // body's own frame (its base, which BagModel::applyMatrixToRoot sets or a model file's
    // BODY with id 0 gives, its mapped motion and its scale) places the whole model in it, as
    // the draw and every body's posed global have it. Every member answer below that says
    // where a body or a point is (globals, origins, centres, boxes, centroids, the carries
    // between animations and the hang of a child on a body) and every position an edit of
    // the roots is given is in that space. The free functions (BagBodyGlobalCoordSystemAt,
    // BagBodyPointToGlobal and the rest) answer in the model's own frame, where body 0
    // contributes nothing, as the model data's global frames do; the two agree while the
    // reference body rests at the identity.
    // The reference body's frame at the frame (null: at rest); false, out the identity,
    // where it is the identity.
    bool referenceFrameAt(BtCoordSystem& out, const BaFrame* frame) const;
    // A global of a body of this animation's model, in the model's own frame, carried into
    // the animation's space (times the reference body's frame at that frame). A body of
    // another model is left as it is.
    void toAnimationSpace(BtCoordSystem& global, const BagBody* body, const BaFrame* frame) const;
    void bodyGlobalTransform(BtCoordSystem& out, const BagBody* body, bool unused) const;
    void bodyGlobalTransformById(BtCoordSystem& out, int bodyId, bool unused) const;
    void setTransform(const BtCoordSystem& cs) { placement = cs; }
    void transform(BtCoordSystem& out) const { out = placement; }
    void multiplyTransform(const BtCoordSystem& cs);
    void setTransform(const BtPoint& origin, const BtPoint& angles, const BtPoint& scale);
    void setTransform(const BtPoint& origin, const BtMatrix3x3& rotation, const BtPoint& scale);
    void decomposeTransform(BtPoint& origin, BtPoint& angles, BtPoint& scale) const;
    void parentBodyTransform(BtCoordSystem& out, bool unused) const;
    // parentBody while the parent's model still holds it under the id it was hung by, else
    // null: a body removed through the model itself (not removeBody here) leaves parentBody
    // pointing at freed memory, and the child then counts as hung on no body.
    BagBody* liveParentBody() const;
    void worldTransform(BtCoordSystem& out, bool unused) const;
    void transformFrom(BtCoordSystem& out, const BagAnim* descendant, bool unused) const;
    void pointFromDescendant(BtPoint& out, const BagAnim* descendant, const BtPoint& p, bool unused) const;
    void pointToDescendant(BtPoint& out, const BagAnim* descendant, const BtPoint& p, bool unused) const;
    // motion null: the own motion through the frame index.
    void bodyGlobalTransformAtFrame(BtCoordSystem& out, int bodyId, int frameNumber, const BaMotion* motion) const;
    void parentBodyTransformAtFrame(BtCoordSystem& out, int frameNumber, const BaMotion* motion) const;
    void worldTransformAtFrame(BtCoordSystem& out, int frameNumber, const BaMotion* motion) const;
    // At the frames drawn: the parent's current frame, a held one included (worldTransform).
    void currentWorldTransform(BtCoordSystem& out) const;
    void parentBodyTransformAtCurrentFrame(BtCoordSystem& out) const;
    void transformFromAtCurrentFrames(BtCoordSystem& out, const BagAnim* descendant) const;
    void transformFromAtFrame(BtCoordSystem& out, const BagAnim* descendant, int frameNumber,
                              const BaMotion* motion) const;
    void pointFromDescendantAtCurrentFrames(BtPoint& out, const BagAnim* descendant, const BtPoint& p) const;
    void pointToDescendantAtCurrentFrames(BtPoint& out, const BagAnim* descendant, const BtPoint& p) const;
    void pointFromDescendantAtFrame(BtPoint& out, const BagAnim* descendant, const BtPoint& p, int frameNumber) const;
    void pointToDescendantAtFrame(BtPoint& out, const BagAnim* descendant, const BtPoint& p, int frameNumber,
                                  const BaMotion* motion) const;
    // Maps a's space into b's space.
    void relativeTransform(BtCoordSystem& out, const BagAnim* a, const BagAnim* b) const;
    void descendantBodyGlobalTransform(BtCoordSystem& out, int frameNumber, const BagAnim* descendant,
                                       const BagBody* body) const;
    void descendantBodyGlobalTransform(BtCoordSystem& out, int frameNumber, const BagAnim* descendant,
                                       int bodyId) const;

    // ---- GL resources, default colours and alpha override (anim_resources.cpp)
    // The eight default colours are this animation's alone: a copy starts without them, and
    // they end, display lists and all, with the animation. Made again, each slot keeps its
    // object, so a pointer to one stays good while the animation lives.
    void createDefaultColourMaterials();  // anim.cpp
    void buildDefaultColourLists();
    void deleteDefaultColourLists();
    void buildOverrideMaterialList();
    // The material stays the caller's. Drawing hands it (and a body record's material, and a
    // highlight material) to the model's bodies as their override, where it stays after the
    // pass: before freeing it, call forgetMaterial while this animation still has the model,
    // or the model's clearBodyMaterialOverrides once no animation draws with it. Under an
    // alpha override in force, the new material takes the alpha and the old one gives it up
    // (to another animation's that still draws with it, else cleared).
    void setOverrideMaterial(BagMaterial* material, bool recursive);
    void setDefaultColourOverride(const BtFColor& colour, float alpha);
    void clearDefaultColourOverride();
    void forgetMaterial(const BagMaterial* material, bool recursive);
    // Answers for the last animation handled (the last of the tree in walk order). A clear
    // (here or in clearAlphaOverride) leaves a shared material (the highlight materials, an
    // override material given to several animations) or a shared model with the alpha of the
    // live animation that applied one to it last and still holds it; only a target no other
    // animation holds an override on is cleared.
    bool reapplyAlphaOverride(bool flag, bool recursive);

    // ---- motion editing (anim_edit.cpp). A motion given as target or out stays the
    // caller's. In every edit (of the own motion or a given one) a frame whose id stays in
    // the motion keeps its address; results built aside are copied into it. A motion played
    // for a while (a later smoothing pass) is the edit's; the animation plays and owns its
    // own motion again on every way out. A cancel leaves the own motion, given as target
    // or out, as it was; a separate one holds what was written so far. Moves with no
    // finite answer (a body of scale 0 in the model's space, NaN or infinite transforms or
    // easing weights) post an error and leave the frames as they were.
    bool validateMotion() const;
    bool fillKeyFrames(int first, int last, BaMotion* out, const BtInterpCurve* easing, BagAnimMotionCallback callback,
                       void* userData);
    bool fillKeyFramesLinear(int first, int last, BaMotion* out, BagAnimMotionCallback callback, void* userData);
    bool retimeFrames(BaMotion* target, BagBody* body, bool recursive, int first, int last, const BtInterpCurve* easing,
                      BagAnimMotionCallback callback, void* userData);
    void setBodyCoordSystemAtFrame(BagBody* body, const BtCoordSystem& cs, int frameNumber, bool fromPrevious);
    void transformBodyOverFrames(BagBody* body, const BtCoordSystem& m, int first, int last, bool fromPrevious);
    void multiplyBodyOverFrames(BagBody* body, const BtCoordSystem& m, int first, int last);
    void transformBodyInModelSpaceOverFrames(BagBody* body, const BtCoordSystem& m, int first, int last,
                                             bool fromPrevious);
    bool smoothBodyTree(BaMotion* target, BagBody* body, bool recursive, int first, int last, int pass,
                        BagAnimMotionCallback callback, void* userData);
    bool smoothMotion(BaMotion* target, BagBody* body, bool recursive, int first, int last, int passes,
                      BagAnimMotionCallback callback, void* userData);
    bool smoothMotionAll(BaMotion* target, int first, int last, int passes, BagAnimMotionCallback callback,
                         void* userData);
    // True when it posted no error.
    bool spreadKeyFrameChanges(const BaMotion* base, const BtArray<int>& keyFrames, const BtList<BagBody*>& bodies,
                               int mode);
    void warpBodyBetween(BaMotion* target, int from, int to, const BaReadOnlyBodyMapWrapper& view, int mode,
                         const BtInterpCurve* easing);
    void warpMotionBetween(BaMotion* target, int from, int to, int mode, const BtInterpCurve* easing);

    // ---- hiding and showing body subtrees (anim_hiding.cpp); bodies reach hideBody and
    // showBody by id, so an override may remove bodies of the model meanwhile
    void hideBodyTree(int bodyId);
    void showBodyTree(int bodyId);
    void hideBodyAndAncestors(int bodyId);
    void hideHighlightedDescendants();
    void rootBodySubtree(BtList<BagBody*>& out, int bodyId);
    void showRootBodySubtree(int bodyId);
    void hideRootBodySubtree(int bodyId);
    void movableRootSubtree(BtList<BagBody*>& out, BagBody* body);
    void hideHighlightedMovableRootSubtrees();

    // ---- root bodies and their motion edits (anim_roots.cpp); mask: three chars x, y, z or
    // null, filter: body names or null. Lists handed out are the caller's and borrow the
    // bodies and animations of the tree. The shifts and the splice of a group play copies of
    // the tree's own motions meanwhile: the own motions come back untouched, and a group
    // motion the tree plays goes to the animation that plays it.
    void movableRoots(BtList<BagBody*>& out) const;
    BagBody* movableRootOf(BagBody* body) const;
    BagBody* rootBodyOf(BagBody* body) const;
    int movableRootCount() const;
    void firstRootBody(BagBody*& out) const;
    void firstRootBodyInTree(BagAnim*& anim, BagBody*& body);
    void collectRootBodiesInTree(BtList<BagBody*>& bodies, BtList<BagAnim*>& anims, bool skipHidden);
    void collectRootBodiesOfMappedTree(BtList<BagBody*>& bodies, BtList<BagAnim*>& anims);
    int rootBodyCountInTree();
    int rootBodyCountOfMappedTree();
    bool treeHasRootBodies() const;
    bool isFullyTranslatable(BagBody* body) const;
    bool isFullyMovable(BagBody* body) const;
    bool hasMovableRootBody() const;
    bool hasTranslatableRootBody() const;
    bool treeHasMovableRootBody();
    bool treeHasTranslatableRootBody();
    void movableRootsCentroidAtFrame(BtPoint& out, int frame) const;
    void rootBodiesCentroidAtFrame(BtPoint& out, int frame, bool& ok);
    bool rootBodiesCentre(BtPoint& out, BagAnim* from, bool skipHidden, const std::set<BtStr>* filter);
    void alignBodyOverFrames(BagBody* a, int frameA, BagBody* b, int frameB, int first, int last);
    void transformBodyInBodySpaceOverFrames(BagBody* body, const BtCoordSystem& cs, int frame, int first, int last);
    void moveBodyPointOverFrames(BagBody* body, const BtPoint& point, const BtPoint& target, int first, int last);
    void transformRootAboutPointOverFrames(BagBody* body, const BtCoordSystem& cs, const BtPoint& pivot, int first,
                                           int last);
    void transformRootAboutOriginOverFrames(BagBody* body, const BtCoordSystem& cs, int first, int last, int frame);
    void transformMovableRoots(const BtCoordSystem& cs, int first, int last, bool fromPrevious);
    void transformFullyMovableRoots(const BtCoordSystem& cs, int first, int last, bool fromPrevious);
    void transformMovableRootsAboutCentroid(const BtCoordSystem& cs, int first, int last, int frame);
    void transformMovableRootsInTree(const BtCoordSystem& cs, int first, int last);
    void shiftMovableRootsOfMotion(BaMotion* motion, int first, int last, int frameA, int frameB, const char* mask,
                                   BagBody* body);
    void shiftMotionGroup(BaMotionGroup& group, int first, int last, int frameA, int frameB, const char* mask,
                          BagAnim* anim, BagBody* body);
    bool spliceMotionWithShift(BaMotionGroup& out, int from, int to, int at, const char* mask,
                               BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                               BagAnim* anim, BagBody* body, BtList<BagAnimSpliceInfo>* infos);

    // ---- spatial queries (anim_queries.cpp)
    void globalCoordSystemInto(const BagBody* body, const BaFrame* frame, BtArray<BtCoordSystem>& globals,
                               BtArray<bool>& done) const;
    void bodyGlobalTransformAtFrameNumber(BtCoordSystem& out, const BagBody* body, int frameNumber) const;
    void bodyPointToGlobalAtFrameNumber(BtPoint& out, const BagBody* body, const BtPoint& p, int frameNumber) const;
    void bodyOrigin(BtPoint& out, const BagBody* body) const;
    void bodyOriginAtCurrentFrame(BtPoint& out, const BagBody* body, bool& ok) const;
    void bodyPointToLocalAtCurrentFrame(BtPoint& out, const BagBody* body, const BtPoint& p, bool& ok) const;
    void bodyCentre(BtPoint& out, BagBody* body) const;
    void bodyCentreAtCurrentFrame(BtPoint& out, BagBody* body, bool& ok) const;
    void bodyOriginAtFrameNumber(BtPoint& out, const BagBody* body, int frameNumber) const;
    void bodyCentreAtFrameNumber(BtPoint& out, BagBody* body, int frameNumber) const;
    void bodyPointToLocalAtFrameNumber(BtPoint& out, const BagBody* body, const BtPoint& p, int frameNumber) const;
    void bodyGlobalTransforms(BtArray<BtCoordSystem>& out, BtArray<bool>& valid,
                              const BtArray<BagAnimBody_t>& bodies) const;
    void bodyGlobalTransformsAtFrame(BtArray<BtCoordSystem>& out, BtArray<bool>& valid,
                                     const BtArray<BagAnimBody_t>& bodies, const BagAnim* reference,
                                     int frameNumber) const;
    void bodyBoxCorners(BtArray<BtPoint>& out, const BtArray<BagAnimBody_t>& bodies) const;
    void bodyBoxCornersAtFrame(BtArray<BtPoint>& out, const BtArray<BagAnimBody_t>& bodies, const BagAnim* reference,
                               int frameNumber) const;
    bool boundingBoxAtFrame(BtArray<BtPoint>& out, const BtArray<BagAnimBody_t>& bodies, const BagAnim* reference,
                            int frameNumber) const;
    void bodiesCentroidAtFrame(bool centres, BtPoint& out, const BtList<BagAnim*>& anims,
                               const BtList<BagBody*>& bodies, int frameNumber, bool& ok) const;
    void bodyOriginsCentroidAtFrame(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                                    int frameNumber, bool& ok) const;
    void bodyCentresCentroidAtFrame(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                                    int frameNumber, bool& ok) const;
    void bodiesCentroid(bool centres, BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                        bool& ok) const;
    void bodyOriginsCentroid(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                             bool& ok) const;
    void bodyCentresCentroid(BtPoint& out, const BtList<BagAnim*>& anims, const BtList<BagBody*>& bodies,
                             bool& ok) const;
    // The deformed-geometry queries take and give points in the body's own frame, where its
    // vertices are: no placement, of the animation or of the reference body, enters them.
    BagVertex* nearestVertexAtFrame(const BtPoint& p, BagBody* body, const BaFrame* frame);
    void surfacePointAtFrame(BtPoint& out, BagBody* body, const BaFrame* frame, BagVertex* const vertices[3],
                             const BtPoint& weights);
    void nearestSurfacePointAtFrame(BtPoint& weights, float* sideOut, BagVertex* vertices[3], const BtPoint& p,
                                    BagBody* body, const BaFrame* frame);

    // ---- render settings, highlighting and hiding over the tree (anim_settings.cpp)
    void setAxisSize(float size);
    void setAxisLabels(bool on);
    void setHiddenAxes(bool on);
    void setWireframe(bool on, bool recursive);
    void setVertexEffects(bool on, bool recursive);
    void setRecomputeNormals(bool on, bool recursive);
    void setBackFaceCulling(bool on, bool recursive);
    void setBonesLater(bool on, bool recursive);
    void setDrawElements(bool on, bool recursive);
    void setDrawBones(bool on, bool recursive);
    void setExtraDrawFlag(bool on, bool recursive);
    void setShadeModel(int model, bool recursive);
    void setDrawMode(int mode, bool recursive);
    void setRenderSettings(const BagAnimRenderSettings& s, bool recursive);
    void setBodyRenderSettings(int bodyId, const BagAnimRenderSettings& s, bool recursive);
    void clearBodyOverrides(bool recursive);
    void showAllAxes(bool on);
    void showAllBodies(bool recursive);
    void hideAllBodies(bool recursive);
    void showBodies(const BtList<BagBody*>& bodies);
    void hideBodies(const BtList<BagBody*>& bodies);
    bool hasHiddenBodies(bool recursive) const;
    int hiddenBodyCountInTree() const;
    void hiddenBodyIds(BtList<int>& out) const;
    BagBody* firstPrimaryBody() const;
    bool hasPrimaryBody() const;
    void latestHighlightedBody(BagBody*& body, std::int64_t& sequence) const;
    // The same with the sequences compared as int.
    void latestHighlightedBody(BagBody*& body, int& sequence) const;
    void highlightedBodies(BtArray<BagBody*>& out) const;
    void collectVisibleBodies(BtList<BagAnimBody_t>& out, bool recursive);
    void visibleBodies(BtArray<BagAnimBody_t>& out, bool recursive);

    // ---- child animations and attached drawables (anim_tree.cpp: the links; the queries
    // in anim_tree_queries.cpp)
    // The add operations append and attach; the removes take out the first equal entry and
    // detach, and change nothing when the list does not hold the drawable. Adding this
    // animation, an ancestor or any animation that draws this one (through its children or
    // its drawable lists) is refused with an error (it would draw itself without end).
    // A drawable is in one animation's lists at a time (it may be in several lists of that
    // one): adding it to another takes it out of every list of the first, and a child
    // animation of another animation is refused with an error (moveTo moves it).
    void addDrawable(BagDrawable* drawable);
    void removeDrawable(BagDrawable* drawable);
    void addLateDrawable(BagDrawable* drawable);
    void removeLateDrawable(BagDrawable* drawable);
    void addAttachedDrawable(BagDrawable* drawable);
    void removeAttachedDrawable(BagDrawable* drawable);
    bool addBodyDrawable(int bodyId, BagDrawable* drawable);
    void removeBodyDrawable(int bodyId, BagDrawable* drawable);
    bool addBodyAttachedDrawable(int bodyId, BagDrawable* drawable);
    void removeBodyAttachedDrawable(int bodyId, BagDrawable* drawable);
    void removeBodyChildAnimation(int bodyId, BagAnim* child);
    // Takes the drawable out of every list of this animation and its records (no detach);
    // it then hangs on no animation's lists.
    void forgetDrawable(const BagDrawable* drawable);
    bool hasDrawable(const BgDrawable* drawable) const;
    bool hasLateDrawable(const BgDrawable* drawable) const;
    bool bodyHasDrawable(int bodyId, const BgDrawable* drawable) const;
    BtList<BagAnim*> childAnimationsOfBody(int bodyId) const;
    void bodyChildAnimations(BtArray<BagAnim*>& out, BtArray<int>& bodyIds) const;
    void printDrawables(std::ostream& out) const;
    // bodyId -1: on the animation as a whole; position below 0: appended. False, with an
    // error posted and nothing changed, for this animation, an ancestor, a child that has a
    // parent already, an animation that draws this one, or an id that is not a body of the
    // model.
    bool addChild(BagAnim* child, int position, int bodyId);
    bool addChildToBody(int bodyId, BagAnim* child, int position) { return addChild(child, position, bodyId); }
    bool appendChildToBody(int bodyId, BagAnim* child) { return addChild(child, -1, bodyId); }
    bool insertChild(BagAnim* child, int position) { return addChild(child, position, -1); }
    bool appendChild(BagAnim* child) { return addChild(child, -1, -1); }
    // Called on the child. False, with an error and nothing changed, when newParent lies in
    // this animation's subtree (or is drawn by it through drawable lists) or refuses the child.
    bool moveTo(BagAnim* newParent, int bodyId, int position);
    // Both take the child out of the lists where it hangs as a child, found from the lists
    // themselves: the child's parentBody and attachedBodyId are public and body ids change
    // (changeBodyId), so a body id that is not the one it hangs on, or a field edited by
    // hand, never leaves it half listed. A child listed in `children` by hand goes too. An
    // animation neither listed nor naming this one as its parent is left alone, and no news
    // of it is forwarded.
    void removeChild(BagAnim* child);
    void removeChildFromBody(int bodyId, BagAnim* child);
    // Clears the child's parent and parentBody only when they name this animation (or no
    // parent): a child that hangs on another animation keeps that link.
    void eraseChild(BagAnim* child);
    // -1 when this animation is not listed in its parent's children.
    int childPosition() const;
    void forEachChild(void (BagAnim::*fn)()) {
        eachListedChild([&](BagAnim* c) { (c->*fn)(); });
    }
    void forEachChild(void (BagAnim::*fn)(bool), bool flag) {
        eachListedChild([&](BagAnim* c) { (c->*fn)(flag); });
    }
    // V comes from the member alone, so that a setter taking a const reference takes a
    // value of its type too.
    template <class V>
    void forEachChild(void (BagAnim::*fn)(V, bool), std::type_identity_t<V> value) {
        eachListedChild([&](BagAnim* c) { (c->*fn)(value, true); });
    }
    int frameInDescendantTree(const BagAnim* descendant, int frame) const;
    int nearestFrameWithData(int frame, int direction);
    int nearestFrameWithData(int frame) { return nearestFrameWithData(frame, 0); }
    int treeNearestFrameWithData(int frame, int direction);
    int treeNearestFrameWithData(int frame) { return treeNearestFrameWithData(frame, 0); }
    int stepFramesWithData(int frame, int count);
    int treePreviousFrameWithData(int frame);
    int treeFirstFrame();
    int treeLastFrame();
    bool treeHasFrames();
    bool treeHasFrameAt(int frame);
    bool treeHasFrameIn(int first, int last);
    int treeFrameCountIn(int first, int last);
    bool treeHasPoseData() const;
    bool treeHasElements() const;
    bool treeHasBones() const;
    bool treeHasLights() const;
    bool treeHasOverlay() const;
    bool materialsAreValid(bool recursive) const;
    bool isEmptyTree() const;
    bool treeContainsBody(const BaGenericBody* body) const;
    bool hasChildOnBody() const;
    bool chainHasCurrentPoses(const BagAnim* descendant) const;
    int treeChildCount(bool recursive) const;
    void collectDescendants(BtList<BagAnim*>& out) const;
    void enableLights();
    BtList<BagBody*> bodyChain(BagBody* body) const;
    BtList<BagBody*> descendantBodies(BagBody* body) const;
    bool isBodyMovable(const BagBody* body) const;
    bool collectMovableDescendants(BagBody* body, BtList<BagBody*>& out, bool skipHidden) const;
    void collectRootBodies(BagBody* body, BtList<BagBody*>& out, bool skipHidden) const;
    BtList<BagBody*> rootBodies(bool skipHidden) const;
    bool bodyMatchesFilter(const BagBody* body, const BagBodyFilter& filter, bool& descend) const;
    void collectMatchingBodies(BagAnimBodySet& set, BagBody* body, const BagBodyFilter& filter);
    void collectMatchingBodiesInTree(BagAnimBodySet& set, const BagBodyFilter& filter, bool recursive);

    // ---- splicing, resampling and motion snapshots (anim_splice.cpp)
    // A target animation that plays a motion receives the result in that motion (its frames
    // are replaced). A target without motion is given a newly allocated motion through
    // setMotion, which never takes ownership: the caller owns it and frees it once nothing
    // plays it (after setMotion(nullptr) or another setMotion on that target).
    bool spliceMotion(BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
                      BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                      BtList<BagAnimSpliceInfo>* infos);
    bool copyMotionRange(int aFrom, int aTo, int bFrom, BagAnimMotionCallback callback, void* userData,
                         const BtInterpCurve* easing, BtList<BagAnimSpliceInfo>* infos);
    bool resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve,
                       BagAnimMotionCallback callback, void* userData);
    bool resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, float startStep, float endStep,
                            BagAnimMotionCallback callback, void* userData);
    // The count from the two steps (BagResampledFrameCount).
    bool resampleRangeEased(int firstId, int lastId, BaMotion& out, float startStep, float endStep,
                            BagAnimMotionCallback callback, void* userData);
    bool stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve, float newLength,
                      BagAnimMotionCallback callback, void* userData);
    void updateFrameRate();
    void saveMotions(BaMotionGroup& group) const;
    void restoreMotions(const BaMotionGroup& group);
    void saveFrame(BaMotionGroup& group, int frame) const;
    void restoreFrame(const BaMotionGroup& group, int groupFrame, int frame);
    bool matchesFrame(const BaMotionGroup& group, int groupFrame, int frame) const;
    int treeLowestFrame();

private:
    // p in the body's frame carried into the animation's space (toLocal: the other way),
    // through the body's global at the frame (posed) or its static global.
    void bodyPointInSpace(BtPoint& out, const BagBody* body, const BtPoint& p, const BaFrame* frame, bool posed,
                          bool toLocal) const;
    // copyMotionRange with the frames up to aFrom and the outgoing side of the fade taken from
    // the motion that `outgoing` gives for each animation instead of from the one it plays
    // (which gives the incoming frames and receives the result, as there). An animation that
    // `outgoing` does not name is left as it is; null: every animation's played motion.
    bool copyMotionRangeFrom(int aFrom, int aTo, int bFrom, const std::map<const BagAnim*, const BaMotion*>* outgoing,
                             BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                             BtList<BagAnimSpliceInfo>* infos);
    // Calls call on each child listed when the walk begins, in order, while it is still a
    // child: a call may take its child out, hang new children or destroy one (which takes it
    // out of the list), and the list's storage may move meanwhile.
    template <class Call>
    void eachListedChild(Call call) {
        const std::vector<BagAnim*> listed = children;
        for (BagAnim* c : listed)
            if (c && std::find(children.begin(), children.end(), c) != children.end()) call(c);
    }
    // What bodyData hands out for an id that is not a body.
    BagAnimBodyData_t& strayRecord() const;
    // Whether a child animation hung on the body, or one below it, plays this model (its draw
    // then leaves the model in its own pose).
    bool posedByHungChild(int bodyId) const;
    // Whether some record is shown, read from the flags; moves shownRecordHint onto it.
    bool findShownRecord();
    // While an operation hides many bodies and recomputes allBodiesHidden at its end,
    // hideBody leaves a hidden body's flag to that end instead of looking at every record.
    struct HideRun {
        explicit HideRun(BagAnim* a) : anim(a) { ++anim->m_hideRuns; }
        ~HideRun() { --anim->m_hideRuns; }
        HideRun(const HideRun&) = delete;
        HideRun& operator=(const HideRun&) = delete;
        BagAnim* anim;
    };
    int m_hideRuns = 0;
    mutable BagAnimBodyData_t m_strayRecord;

    // A sparse motion as the base rebuild left it: searched between these positions (the
    // frames numbered 1 to the largest frame number) while it is still the motion and
    // frameIndex is empty.
    const BaMotion* m_searchedMotion = nullptr;
    int m_searchedSize = 0;
    int m_searchedFirst = 0;
    int m_searchedEnd = 0;
    bool searchIndexInForce() const { return m_searchedMotion && m_searchedMotion == animMotion; }
    // The motion's number of frames when the index was last built. A motion that has gained
    // or lost frames since is searched as it is now, so that an index left stale by an edit
    // never hands out a frame number that does not move the walks on. kNotIndexedYet from a
    // constructor that was given a motion until the first rebuild: the index is then empty
    // and no search stands in, even after the motion gains frames.
    static constexpr int kNotIndexedYet = -1;
    int m_indexedFrameCount = 0;
    // The mapping's body-map list changes when bodyMaps was built from it. A map a caller
    // removed since (and deleted) may still be named there: the table is then built again
    // before a pose, and lookups ask the mapping meanwhile.
    unsigned long long m_bodyMapTableChanges = 0;
    // BaBodyMapId::moves() when bodyMaps was built: a map renumbered through its field since
    // sits under its old id there.
    unsigned long long m_bodyMapTableMoves = 0;
    // The mapping bodyMaps was built from, and its serial: compared, never followed, since a
    // caller may have set animMapping through the field and deleted the old mapping, and
    // another may lie at its address.
    const BaAnimMapping* m_bodyMapTableMapping = nullptr;
    std::uint64_t m_bodyMapTableSerial = 0;
    bool bodyMapTableStale() const;
    void followMappingBodyMaps();
    // The frame the pose scratch holds transforms of; null when it holds none. Filling starts
    // with openPoseScratch; poseBodies records only at that frame, and dropping is constant
    // time, so that anything that may have changed the frame (a drawable's draw) can drop it.
    const BaFrame* m_poseScratchFrame = nullptr;
    void openPoseScratch(const BaFrame* frame);
    // poseAllAt, leaving the scratch filled for the caller's own reads; the caller drops it
    // before it returns.
    void poseAllKeepingScratch(const BaFrame* frame);
    void dropPoseScratch() { m_poseScratchFrame = nullptr; }
    // The state of a body's entry for that frame: 2 moved (its transform is held), 1 posed
    // without a body map, 0 not known.
    int poseScratchState(int bodyId, const BaFrame* frame) const;
    void buildBodyMapTable();
    bool frameIndexStale() const;
    // The live search behind a stale index: positions of the frames numbered 1 to the
    // largest frame number, as [first, end).
    void liveIndexedRange(int& first, int& end) const;
    // Position in the motion's frame table of the last indexed frame numbered at most f
    // (f not above frameIndexSize()), or -1 when none is.
    int positionAtOrBefore(int f) const;
    // Position of the first indexed frame: the first numbered 1 or more.
    int firstIndexedPosition() const;
    // The record position of a body id, -1 when none.
    int recordPosition(int bodyId) const;
    void detachEverything();
    void leaveTree();
    // Takes this animation out of the record of who holds an alpha override on a shared
    // material or model (anim_resources.cpp).
    void releaseAlphaHolds();
    friend class BagDrawable;
    // Whether the animation exists now (constructed and not yet destroyed).
    static bool isLiveAnimation(const BagAnim* anim);
    // Whether `from` draws `target`, itself or through its children and drawable lists at
    // any depth (true when they are the same).
    static bool drawsAnimation(const BagAnim* from, const BagAnim* target);
    void sizeRecordTables(BtDArray<BagAnimBodyData_t>& records, BtDArray<int>& index) const;
    // syncBodies, the body now numbered newId taking the record of oldId (both -1: none).
    void syncBodiesRenaming(int oldId, int newId);
    // Unhooks the children and drawables of a record that is going away.
    // The drawables and children the record listed are added to `released` and `kids`;
    // settleReleased then, once the tables are whole again, detaches the drawables that no
    // list of this animation holds any more and lets go of the children.
    void releaseRecordLinks(BagAnimBodyData_t& record, std::vector<BagDrawable*>& released,
                            std::vector<BagAnim*>& kids);
    void settleReleased(const std::vector<BagDrawable*>& released, const std::vector<BagAnim*>& kids);
    bool holdsDrawable(const BagDrawable* drawable) const;
    // Detaches a drawable that no list of this animation holds any more.
    void settleDrawable(BagDrawable* drawable);
    // Appends to a list of this animation and attaches, after the checks of the add
    // operations (the animation itself, an ancestor, a child of another animation) and after
    // taking the drawable out of the lists of the animation it hung on before.
    bool appendAndAttach(BtList<BagDrawable*>& list, BagDrawable* drawable, BagBody* body);
    // Clears the lists of another animation that hold the drawable; false, with an error
    // posted, for a child animation of another animation.
    bool takeFromOtherAnimation(BagDrawable* drawable, const char* refusalPrefix);
    // The record whose childAnimations hold the child, null when it hangs on no body.
    BagAnimBodyData_t* recordHoldingChild(const BagAnim* child);
    // Takes a child out of the lists where it hangs as a child (detaching it when no list
    // holds it any more).
    void unhookChild(BagAnim* child);
    // Takes the first entry out of the list; detaches the drawable when no list holds it.
    void removeAndDetach(BtList<BagDrawable*>& list, BagDrawable* drawable);
};

inline bool BagAnimOrder::operator()(const BagAnim* a, const BagAnim* b) const {
    return std::less<const BagAnim*>()(a, b);
}
