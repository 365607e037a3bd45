// Rigging and fitting a scene model: bodies scaled with their bones and children (bones
// rebuilt towards the children), a motion frame baked into the model as its new rest
// state, and the scales of the top-level bodies exchanged with the scale lists of AMC
// motions.
// Operations that need the animated model or the AMC exchange live here rather than in
// the scene model, which reaches neither.
#pragma once

#include <map>
#include <vector>

#include "asfamc/amc_asf_scale.h"
#include "scene/model_edit.h"

class BaASFSkeleton;
class BtDoubleLinkedList;

class BaFrame;
class BaMapping;
class BagBody;
class BagMaterial;
class BagModel;
class BtCoordSystem;
class BtStr;

// ---- bones

// The id of the first material of the model with that name; -1 when none.
int FindMaterialIdByName(const BtStr& name, const BagModel& model);

// ---- scaling and transforming geometry

// Scales the body's bones and its children's origins per axis, then rebuilds the bones
// towards the children (with the model's bone material), unless the body is a leaf that
// has bones.
void ScaleBodyBones(BagModel& model, BagBody* body, float sx, float sy, float sz);
// ScaleBodyBones on every descendant, parents first.
void ScaleDescendantBones(BagModel& model, BagBody* body, float sx, float sy, float sz);
// Every vertex of the body transformed by m from its rest place, blend offsets by the linear
// part of m, the normals recomputed; the result becomes the effects' rest state.
void TransformBodyVertices(BagBody* body, const BtCoordSystem& m);
// TransformBodyVertices on every descendant, render data rebuilt.
void TransformDescendantVertices(BagBody* body, const BtCoordSystem& m);
// The body's vertices by m and, unless keepBones, its bones and child origins by s. Where the
// model combines normals across bodies, every normal is then made as a load makes it.
void TransformBodyGeometry(BagModel& model, BagBody* body, const BtCoordSystem& m, bool keepBones, float s);
// TransformBodyGeometry by a uniform s; nothing for s equal to 1.
void ScaleBodyGeometry(BagModel& model, BagBody* body, bool keepBones, float s);
// The body and its whole subtree scaled by s about the body's origin, normals as for
// TransformBodyGeometry. Returns s (1 and nothing done for s equal to 1); callers have no
// use for the value.
float ScaleBodySubtree(BagModel& model, BagBody* body, bool keepBones, float s);

// ---- baking a frame

// From the body down: each mapped body's base becomes its body map's system at the frame
// times the base, so that the rest state stands where the frame puts the bodies.
void PoseBaseSystems(BagBody* body, const BaMapping& mapping, const BaFrame& frame);
// Poses the model at the frame through a temporary animated model and makes the deformed
// vertices the rest state of the vertex effects.
void BagBakeFrameIntoVertices(BagModel& model, const BaMapping& mapping, const BaFrame& frame);
// BagBakeFrameIntoVertices, then PoseBaseSystems from the reference body: the model at rest
// shows what the animated model showed at that frame.
void BagBakeFrame(BagModel& model, const BaMapping& mapping, const BaFrame& frame);

// ---- scale lists
// A scale list is a list of :asf-scale sections as an AMC header holds them: each record's
// factor is a body's scale, its name the body's name; a record without name applies to
// every body that no record names. The body that collects stray elements
// (BaWFStrayBodyName) is never listed or scaled.

// Appends one record per top-level body. When they all have one scale, the whole list
// (the records it held before included) becomes a single record without name.
void CollectBodyScaleList(std::vector<BaAMCASFScaleSet>& out, const BagModel& model);
// The same over a list of record pointers, which owns its records: the appended ones are
// made with new, and the records it drops (all of them, when the scales are equal) are
// deleted.
void CollectBodyScaleList(BtDoubleLinkedList& out, const BagModel& model);
// Every top-level body back to scale 1, then the list's scales (factors above 0) applied:
// named records to the first top-level body of that name, the first unnamed record to
// every other one. True when some body's scale changed.
bool ApplyBodyScaleList(BagModel& model, const std::vector<BaAMCASFScaleSet>& list);
// The same over a list of record pointers (null data skipped), which is only read.
bool ApplyBodyScaleList(BagModel& model, const BtDoubleLinkedList& list);
// The body scalings that the list's :asf-scale sections give over the skeleton applied to
// the model (replacing a set applied before). When they give none, a set applied before is
// removed. True when the model's scalings were set or removed.
bool ApplyAsfScaleList(BagModel& model, const std::vector<BaAMCASFScaleSet>& list, const BaASFSkeleton& skeleton);
// The same over a list of record pointers (null data skipped), which is only read.
bool ApplyAsfScaleList(BagModel& model, const BtDoubleLinkedList& list, const BaASFSkeleton& skeleton);
// True when some body's scale differs from its remembered scale by more than 1e-4.
bool ScalesChanged(const std::map<const BagBody*, float>& previous);
