// The built-in camera: model, mapping, motions and per-frame accessors.
#include "animation/camera_model.h"

#include <climits>

#include "mapping/held_sys_vars.h"
#include "mapping/sys_var_limits.h"
#include "mapping/unlocked_body_map.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertices.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"

const char* const BaCameraWord = "[camera]";

namespace {

// One camera body: its id, its name and the id of its parent.
struct CameraBody {
    int id;
    const char* name;
    int parentId;
};

// The basic camera uses the first three entries and the standard camera all five. The pose hangs
// under body 0 and every other body under the pose.
const CameraBody kBodies[5] = {
    {1, "CameraPose", 0},        {2, "CameraFilmBack", 1},   {3, "CameraFocalLength", 1},
    {4, "CameraImageOffset", 1}, {5, "CameraImageScale", 1},
};

// Twenty points that give the camera its shape, all placed on the pose body.
const float kVertices[20][3] = {
    {-2.99378f, -2.00471f, -3.99089f},   {2.99378f, -2.00471f, -3.99089f},  {-2.99378f, 2.00471f, -3.99089f},
    {2.99378f, 2.00471f, -3.99089f},     {-1.65275f, -1.27f, -2.25904f},    {1.65275f, -1.27f, -2.25904f},
    {-1.65275f, 1.27f, -2.25904f},       {1.65275f, 1.27f, -2.25904f},      {-2.38021f, -2.21916f, -0.00481838f},
    {2.38021f, -2.21916f, -0.00481838f}, {-1.65275f, -1.27f, -0.00481838f}, {1.65275f, -1.27f, -0.00481838f},
    {-1.65275f, 1.27f, -0.00481838f},    {1.65275f, 1.27f, -0.00481838f},   {-2.38021f, 3.92378f, -0.00481838f},
    {2.38021f, 3.92378f, -0.00481838f},  {-2.38021f, -2.21916f, 8.35096f},  {2.38021f, -2.21916f, 8.35096f},
    {-2.38021f, 3.92378f, 8.35096f},     {2.38021f, 3.92378f, 8.35096f},
};

// Four vertex indices per polygon. They run from 1 to 20, so they count from 1 into the twenty
// vertices.
const int kPolygons[17][4] = {
    {13, 14, 8, 7},   {5, 6, 12, 11},  {12, 6, 8, 14},   {5, 11, 13, 7},   {7, 8, 4, 3},    {8, 6, 2, 4},
    {6, 5, 1, 2},     {5, 7, 3, 1},    {19, 15, 9, 17},  {10, 16, 20, 18}, {18, 17, 9, 10}, {18, 20, 19, 17},
    {20, 16, 15, 19}, {9, 15, 13, 11}, {15, 16, 14, 13}, {16, 10, 12, 14}, {10, 9, 11, 12},
};

const char* const kAttributes[6] = {"focus", "f_stop", "shutter_angle", "shutter_time", "near_clip", "far_clip"};

// Variables of the standard camera, one per DOF index (tx, ty, tz, rx, ry, rz), by body.
const int kSysVars[5][6] = {
    {1, 2, 3, 4, 5, 6}, {7, 8, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 0}, {10, 11, 0, 0, 0, 0}, {12, 13, 0, 0, 0, 0},
};

// Each count equals the highest variable id in kSysVars over the bodies used: 13 for all five
// bodies, and 9 for the first three.
constexpr int kStandardNumSysVars = 13;
constexpr int kBasicNumSysVars = 9;
// One value per variable of the standard camera, written in this order into every frame of a made
// motion.
const float kDefaultValues[kStandardNumSysVars] = {0, 0, 0, 0, 0, 0, 23.495f, 15.0899f, 35.0f, 0, 0, 1, 1};

int numBodies(bool basic) {
    return basic ? 3 : 5;
}

// The view pairs one body map with the mapping's held variables. A missing body map is passed on
// as it is.
BaReadOnlyBodyMapWrapper viewOf(const BaAnimMapping& mapping, int bodyId) {
    return BaReadOnlyBodyMapWrapper(mapping.bodyMap(bodyId), &mapping.held);
}

// The value of a variable, or the default when the variable is absent or beyond the frame.
float valueOr(const BaFrame& frame, int sysVarId, float fallback) {
    return BaFrameHasSysVar(frame, sysVarId) ? BaFrameSysVarValue(frame, sysVarId) : fallback;
}

// Without a body map, both outputs get the fallback.
void getXY(const BaFrame& frame, const BaMapping& mapping, int bodyId, float fallback, float& x, float& y) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(bodyId);
    // Both read before either is stored: an output may be a value of the frame.
    const float gotX = map ? valueOr(frame, map->txSysVarId(), fallback) : fallback;
    const float gotY = map ? valueOr(frame, map->tySysVarId(), fallback) : fallback;
    x = gotX;
    y = gotY;
}

// Without a body map, nothing is written.
void setXY(BaFrame& frame, const BaMapping& mapping, int bodyId, float x, float y) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(bodyId);
    if (!map) return;
    BaFrameSetSysVarValue(frame, map->txSysVarId(), x);
    BaFrameSetSysVarValue(frame, map->tySysVarId(), y);
}

// Two held sets match when their active flags and their id lists are equal.
bool sameHeld(const BaHeldSysVars& a, const BaHeldSysVars& b) {
    return a.active == b.active && a.sysVarIds == b.sysVarIds;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Model

void BaMakeCameraModel(BaModelData& model, bool basic) {
    // The model is built as into fresh model data: bodies, materials or geometry already
    // there would collide with the camera's and leave nothing but the root.
    model.clear();
    // The bodies are added in table order, so the pose (id 1) exists before its children that name
    // it as parent.
    model.addRootBody();
    for (int i = 0; i < numBodies(basic); ++i)
        model.addBody(kBodies[i].id, kBodies[i].parentId, kBodies[i].name, BtCoordSystem::identity);

    BaMaterial material;
    material.id = 2;
    material.name = "camera";
    // Each attribute returned is set through its colour part.
    static_cast<BtFColor&>(*material.addEmissionAttr()) = BtFColor(0, 0, 0);
    const BtFColor grey(0.082353f, 0.082353f, 0.082353f);
    static_cast<BtFColor&>(*material.addAmbientAttr()) = grey;
    static_cast<BtFColor&>(*material.addDiffuseAttr()) = grey;
    static_cast<BtFColor&>(*material.addSpecularAttr()) = grey;
    material.addShininessAttr()->value = 8.43f;
    model.addMaterial(material);

    // The shape goes in through the description, where a vertex set is shared by polygons.
    BaMDModel description;
    // The bodies and material are taken into the description first, so the geometry can name the
    // body "CameraPose" and the material "camera".
    description.setFromModelData(model, true);
    BaMDVertices vertices;
    vertices.name = "camera_vertices";
    for (const float* p : kVertices) vertices.coordinates.append(BtPoint(p[0], p[1], p[2]));
    description.addVertices(vertices);
    BaMDGeometry geometry;
    geometry.body = "CameraPose";
    geometry.vertices = "camera_vertices";
    BaMDMaterialGroup group;
    group.material = "camera";
    for (const int* polygon : kPolygons) group.polygons.append(polygon, 4);
    geometry.addMaterialGroup(group);
    description.addGeometry(geometry);

    // The conversion numbers the materials afresh from the smallest unused id, so the camera
    // material comes out with id 1 rather than the 2 it was built with. It stays 1: camera
    // models saved so far hold that id, and their polygons name the material by it.
    model.clear();
    // The model is cleared again because the description already holds the bodies and material
    // taken from it. The model is then built only from the conversion.
    description.toModelData(model);
}

void BaMakeBasicCameraModel(BaModelData& model) {
    BaMakeCameraModel(model, true);
}
void BaMakeStandardCameraModel(BaModelData& model) {
    BaMakeCameraModel(model, false);
}

// Strict checking requires the exact body count and the table's ids. Loose checking needs only the
// names and the links to the pose. Example: a pose at id 7 with its children under 7 passes loose
// checking but fails strict checking.
bool BaIsCameraModel(const BaModelData* model, bool strict, bool basic) {
    if (!model) return false;
    if (strict && model->numBodies() != numBodies(basic)) return false;
    const BaBody* pose = model->findBody(kBodies[0].name);
    if (!pose || (strict && pose->id() != 1) || pose->parentId() != 0) return false;
    for (int i = 1; i < numBodies(basic); ++i) {
        const BaBody* b = model->findBody(kBodies[i].name);
        if (!b || (strict && b->id() != kBodies[i].id) || b->parentId() != pose->id()) return false;
    }
    return true;
}

bool BaIsStandardCameraModel(const BaModelData* model) {
    return BaIsCameraModel(model, true, false);
}
bool BaIsBasicCameraModel(const BaModelData* model) {
    return BaIsCameraModel(model, true, true);
}
bool BaHasCameraBodies(const BaModelData* model) {
    return BaIsCameraModel(model, false, false);
}
bool BaHasBasicCameraBodies(const BaModelData* model) {
    return BaIsCameraModel(model, false, true);
}

// ---------------------------------------------------------------------------------------
// Mapping

void BaAddCameraAttributes(BaUnlockedBodyMap& bodyMap) {
    // An attribute is appended only when it is missing, so repeated calls add no duplicates.
    for (const char* name : kAttributes)
        if (!bodyMap.findAttribute(name)) bodyMap.appendAttribute(BaBodyMapAttribute(name, -1, 2));
}

// Each body gets DOF entries 1 to 3 first. For the pose, up to three rotation axes follow in the
// requested order, each offset by 3. Every other body takes the fixed order 6, 5, 4.
void BaMakeCameraMapping(BaMapping& mapping, bool basic, int rotationOrder) {
    for (int i = 0; i < numBodies(basic); ++i) {
        BtList<int> order;
        order.append(1);
        order.append(2);
        order.append(3);
        if (i == 0) {
            BtArray<int> axes = BtRotationOrderAxes(static_cast<BtRotationOrder>(rotationOrder));
            for (int k = 0; k < axes.count && k < 3; ++k) order.append(3 + axes.data[k]);
        } else {
            order.append(6);
            order.append(5);
            order.append(4);
        }
        BtList<int> ids;
        // The body's row of kSysVars is used as it stands, zeros included.
        for (int id : kSysVars[i]) ids.append(id);
        BaUnlockedBodyMap map(kBodies[i].id, order, ids);
        if (i == 0) BaAddCameraAttributes(map);
        mapping.addBodyMap(map);
    }
}

void BaMakeBasicCameraMapping(BaMapping& mapping) {
    BaMakeCameraMapping(mapping, true, BtRotationOrderZYX);
}
void BaMakeStandardCameraMapping(BaMapping& mapping, int rotationOrder) {
    BaMakeCameraMapping(mapping, false, rotationOrder);
}

BaAnimMapping BaMakeStandardCameraAnimMapping(int rotationOrder) {
    BaMapping mapping;
    BaMakeStandardCameraMapping(mapping, rotationOrder);
    return BaAnimMapping(mapping);
}

// The assignment through the base reference copies only the BaMapping part, so the held variables
// are copied on their own.
void BaSetStandardCameraMapping(BaAnimMapping& target, int rotationOrder) {
    BaAnimMapping made = BaMakeStandardCameraAnimMapping(rotationOrder);
    static_cast<BaMapping&>(target) = made;
    target.held = made.held;
}

const BaAnimMapping* BaBasicCameraMapping() {
    // The mapping is built once on first use and never deleted. Every caller gets the same
    // pointer.
    static const BaAnimMapping* basic = [] {
        BaMapping mapping;
        BaMakeBasicCameraMapping(mapping);
        return new BaAnimMapping(mapping);  // kept for the whole run
    }();
    return basic;
}

bool BaIsBasicCameraMapping(const BaMapping* mapping) {
    if (!mapping) return false;
    const BaAnimMapping* basic = BaBasicCameraMapping();
    // A plain BaMapping has no held set of its own, so it matches only when the basic mapping's
    // held set equals a default one.
    return *mapping == *basic && sameHeld(BaHeldSysVars(), basic->held);
}

bool BaIsBasicCameraAnimMapping(const BaAnimMapping* mapping) {
    if (!mapping) return false;
    const BaAnimMapping* basic = BaBasicCameraMapping();
    return *mapping == *basic && sameHeld(mapping->held, basic->held);
}

bool BaIsStandardCameraMapping(const BaMapping* mapping) {
    if (!mapping) return false;
    const BaUnlockedBodyMap* pose = mapping->bodyMap(1);
    if (!pose) return false;
    BtArray<int> axes;
    pose->getRotationAxes(axes);
    if (axes.count < 3) return false;
    // The rotation order is read back from the pose's own axes and a reference is rebuilt with it.
    // Any rotation order is therefore accepted, but a pose with fewer than three axes is refused.
    BaAnimMapping standard = BaMakeStandardCameraAnimMapping(BtRotationOrderFromAxes(axes));
    return *mapping == standard && sameHeld(BaHeldSysVars(), standard.held);
}

bool BaIsStandardCameraAnimMapping(const BaAnimMapping* mapping) {
    if (!mapping) return false;
    // An animation mapping must also have a default held set.
    return BaIsStandardCameraMapping(mapping) && sameHeld(mapping->held, BaHeldSysVars());
}

const BaUnlockedBodyMap* BaCameraPoseBodyMap(const BaMapping& mapping) {
    return mapping.bodyMap(1);
}

BaReadOnlyBodyMapWrapper BaCameraPoseView(const BaAnimMapping& m) {
    return viewOf(m, 1);
}
BaReadOnlyBodyMapWrapper BaCameraFilmBackView(const BaAnimMapping& m) {
    return viewOf(m, 2);
}
BaReadOnlyBodyMapWrapper BaCameraFocalLengthView(const BaAnimMapping& m) {
    return viewOf(m, 3);
}
BaReadOnlyBodyMapWrapper BaCameraImageOffsetView(const BaAnimMapping& m) {
    return viewOf(m, 4);
}
BaReadOnlyBodyMapWrapper BaCameraImageScaleView(const BaAnimMapping& m) {
    return viewOf(m, 5);
}

int BaBasicCameraNumSysVars() {
    return BaBasicCameraMapping()->numSysVars;
}

int BaStandardCameraNumSysVars() {
    BaMapping mapping;
    // The ZYX order is used only to build a mapping that is counted.
    BaMakeStandardCameraMapping(mapping, BtRotationOrderZYX);
    return mapping.numSysVars;
}

// ---------------------------------------------------------------------------------------
// Motions

bool BaMotionFitsBasicCamera(const BaMotion* motion) {
    // Only the variable count is checked, not the mapping.
    return motion && motion->numSysVars == kBasicNumSysVars;
}
bool BaMotionFitsStandardCamera(const BaMotion* motion) {
    return motion && motion->numSysVars == kStandardNumSysVars;
}

void BaMakeStandardCameraMotion(BaMotion& motion, int firstFrame, int lastFrame) {
    // Worked in 64 bits: first INT_MIN and last INT_MAX give 2^32 frames, which int cannot hold.
    // When last comes before first, n is 0 or below, and the result is an empty motion that still
    // replaces the given one.
    long long n = static_cast<long long>(lastFrame) - firstFrame + 1;
    // A range wider than a motion may hold would exhaust memory (or wrap to no frames at
    // all): refused, the motion kept.
    if (n > BaMaxFrameCount) {
        BtError("A camera motion of frames %d to %d would have more than %d frames.", firstFrame, lastFrame,
                BaMaxFrameCount);
        return;
    }
    BaMotion made(kStandardNumSysVars, n > 0 ? static_cast<int>(n) : 0);
    for (int i = 0; i < made.numFrames(); ++i) {
        BaFrame& f = *made.frame(i);
        for (int v = 0; v < kStandardNumSysVars; ++v) f.data[v] = kDefaultValues[v];
    }
    // Renumbered from any first frame, 0 and below included: numbering only from above 1
    // would hand back frames 1 to n for a range that starts at 0 or below.
    const long long delta = static_cast<long long>(firstFrame) - 1;
    const int count = made.numFrames();
    if (delta != 0 && count > 0) {
        // delta falls below INT_MIN only when first is INT_MIN.
        if (delta >= INT_MIN) {
            made.offsetFrameIds(1, count, static_cast<int>(delta));
        } else {
            // From INT_MIN the shift itself leaves int: two steps.
            made.offsetFrameIds(1, count, firstFrame);
            // Example with count 2: ids 1 and 2 become INT_MIN+1 and INT_MIN+2, then INT_MIN and
            // INT_MIN+1.
            made.offsetFrameIds(firstFrame + 1, firstFrame + count, -1);
        }
    }
    // The motion changes only here, so a refused range leaves it as it was.
    motion = made;
}

void BaFitMotionToStandardCamera(BaMotion& motion) {
    // Variables 12 and 13 are the image-scale body's pair in kSysVars, and each frame gets 1 for
    // them, the same value getXY falls back to for scale.
    motion.setNumSysVars(kStandardNumSysVars);
    for (int i = 0; i < motion.numFrames(); ++i) {
        BaFrameSetSysVarValue(*motion.frame(i), 12, 1.0f);
        BaFrameSetSysVarValue(*motion.frame(i), 13, 1.0f);
    }
}

// ---------------------------------------------------------------------------------------
// Per-frame values

void BaCameraSetPose(BaFrame& frame, const BaMapping& mapping, const BtPoint& t, const BtPoint& r) {
    // Without a pose map, nothing is written. Otherwise each of the six values goes to the
    // variable the map assigns to that DOF.
    const BaUnlockedBodyMap* map = mapping.bodyMap(1);
    if (!map) return;
    BaFrameSetSysVarValue(frame, map->txSysVarId(), t.x);
    BaFrameSetSysVarValue(frame, map->tySysVarId(), t.y);
    BaFrameSetSysVarValue(frame, map->tzSysVarId(), t.z);
    BaFrameSetSysVarValue(frame, map->rxSysVarId(), r.x);
    BaFrameSetSysVarValue(frame, map->rySysVarId(), r.y);
    BaFrameSetSysVarValue(frame, map->rzSysVarId(), r.z);
}

void BaCameraSetFilmBack(BaFrame& frame, const BaMapping& mapping, float x, float y) {
    setXY(frame, mapping, 2, x, y);
}
void BaCameraFilmBack(const BaFrame& frame, const BaMapping& mapping, float& x, float& y) {
    getXY(frame, mapping, 2, 0.0f, x, y);
}

void BaCameraSetFocalLength(BaFrame& frame, const BaMapping& mapping, float length) {
    // The focal length is the tx variable of body 3.
    if (const BaUnlockedBodyMap* map = mapping.bodyMap(3)) BaFrameSetSysVarValue(frame, map->txSysVarId(), length);
}
void BaCameraFocalLength(const BaFrame& frame, const BaMapping& mapping, float& length) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(3);
    length = map ? valueOr(frame, map->txSysVarId(), 0.0f) : 0.0f;
}

void BaCameraSetImageOffset(BaFrame& frame, const BaMapping& mapping, float x, float y) {
    setXY(frame, mapping, 4, x, y);
}
void BaCameraImageOffset(const BaFrame& frame, const BaMapping& mapping, float& x, float& y) {
    getXY(frame, mapping, 4, 0.0f, x, y);
}

void BaCameraSetImageScale(BaFrame& frame, const BaMapping& mapping, float x, float y) {
    setXY(frame, mapping, 5, x, y);
}
void BaCameraImageScale(const BaFrame& frame, const BaMapping& mapping, float& x, float& y) {
    // The scale falls back to 1, while offset, film back and focal length fall back to 0.
    getXY(frame, mapping, 5, 1.0f, x, y);
}
