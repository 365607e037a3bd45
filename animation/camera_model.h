// The built-in camera, animated like a character: the camera model (bodies for the pose and
// the optical parameters, a material and a visible shape), the camera mapping with its six
// attributes, camera motions, the per-frame accessors of the camera parameters, and the
// tests that recognise camera models, mappings and motions.
//
// Bodies: 1 CameraPose (tx, ty, tz, rx, ry, rz on variables 1 to 6), 2 CameraFilmBack
// (tx 7, ty 8), 3 CameraFocalLength (tx 9); the standard camera adds 4 CameraImageOffset
// (tx 10, ty 11) and 5 CameraImageScale (tx 12, ty 13).
#pragma once

#include "mapping/anim_mapping.h"
#include "mapping/body_map_view.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "toolkit/point.h"

class BaModelData;
class BaUnlockedBodyMap;

// The word that selects the built-in camera model or mapping in a composition.
extern const char* const BaCameraWord;

// Camera model: builds into a freshly constructed model data.
void BaMakeCameraModel(BaModelData& model, bool basic);
void BaMakeBasicCameraModel(BaModelData& model);
void BaMakeStandardCameraModel(BaModelData& model);
// Whether the model has the camera bodies under CameraPose; strict also asks for exactly
// that many bodies, at their ids.
bool BaIsCameraModel(const BaModelData* model, bool strict, bool basic);
bool BaIsStandardCameraModel(const BaModelData* model);
bool BaIsBasicCameraModel(const BaModelData* model);
bool BaHasCameraBodies(const BaModelData* model);
bool BaHasBasicCameraBodies(const BaModelData* model);

// Camera mapping.
void BaMakeCameraMapping(BaMapping& mapping, bool basic, int rotationOrder);
void BaMakeBasicCameraMapping(BaMapping& mapping);
void BaMakeStandardCameraMapping(BaMapping& mapping, int rotationOrder);
// Appends each of "focus", "f_stop", "shutter_angle", "shutter_time", "near_clip",
// "far_clip" that the body map lacks (values kept in the frame's tags).
void BaAddCameraAttributes(BaUnlockedBodyMap& bodyMap);
BaAnimMapping BaMakeStandardCameraAnimMapping(int rotationOrder);
void BaSetStandardCameraMapping(BaAnimMapping& target, int rotationOrder);
// The process-wide basic camera mapping, built on the first call and kept.
const BaAnimMapping* BaBasicCameraMapping();
bool BaIsBasicCameraMapping(const BaMapping* mapping);
bool BaIsBasicCameraAnimMapping(const BaAnimMapping* mapping);
// A standard camera mapping of any rotation order.
bool BaIsStandardCameraMapping(const BaMapping* mapping);
bool BaIsStandardCameraAnimMapping(const BaAnimMapping* mapping);
// The body map of body 1; null when the mapping's index has at most one entry.
const BaUnlockedBodyMap* BaCameraPoseBodyMap(const BaMapping& mapping);
// The body map of a camera body with the mapping's held variables (a null map when the
// index is too short for the id).
BaReadOnlyBodyMapWrapper BaCameraPoseView(const BaAnimMapping& mapping);
BaReadOnlyBodyMapWrapper BaCameraFilmBackView(const BaAnimMapping& mapping);
BaReadOnlyBodyMapWrapper BaCameraFocalLengthView(const BaAnimMapping& mapping);
BaReadOnlyBodyMapWrapper BaCameraImageOffsetView(const BaAnimMapping& mapping);
BaReadOnlyBodyMapWrapper BaCameraImageScaleView(const BaAnimMapping& mapping);
int BaBasicCameraNumSysVars();
int BaStandardCameraNumSysVars();

// Motions.
bool BaMotionFitsBasicCamera(const BaMotion* motion);
bool BaMotionFitsStandardCamera(const BaMotion* motion);
// Frames firstFrame to lastFrame of 13 values, each holding the default camera: pose 0,
// film back 23.495 and 15.0899, focal length 35, image offset 0, 0, image scale 1, 1. The
// frames are numbered as asked from any first frame, 0 and below included; a range that
// ends before it starts gives no frames. A range of more frames than a motion may hold is
// refused with an error, the motion kept.
void BaMakeStandardCameraMotion(BaMotion& motion, int firstFrame, int lastFrame);
// 13 values per frame, the image scale 1, 1 in every frame.
void BaFitMotionToStandardCamera(BaMotion& motion);

// Per-frame camera values through the camera mapping. A body map the mapping lacks, or a
// variable beyond the frame's values, reads the default (0, or 1 for the image scale) and
// is not written.
void BaCameraSetPose(BaFrame& frame, const BaMapping& mapping, const BtPoint& translation, const BtPoint& rotation);
void BaCameraSetFilmBack(BaFrame& frame, const BaMapping& mapping, float x, float y);
void BaCameraFilmBack(const BaFrame& frame, const BaMapping& mapping, float& x, float& y);
void BaCameraSetFocalLength(BaFrame& frame, const BaMapping& mapping, float length);
void BaCameraFocalLength(const BaFrame& frame, const BaMapping& mapping, float& length);
void BaCameraSetImageOffset(BaFrame& frame, const BaMapping& mapping, float x, float y);
void BaCameraImageOffset(const BaFrame& frame, const BaMapping& mapping, float& x, float& y);
void BaCameraSetImageScale(BaFrame& frame, const BaMapping& mapping, float x, float y);
void BaCameraImageScale(const BaFrame& frame, const BaMapping& mapping, float& x, float& y);
