// Smoothing one body's motion between key frames with a Catmull-Rom spline of the body
// map's coordinate systems.
#pragma once

#include "toolkit/array.h"

class BaMotion;
class BaReadOnlyBodyMapWrapper;

// Every existing frame between the first and the last key that is not a key gets the
// spline's pose at its id, solved into the body map with the previous visited frame as
// reference for the Euler angles. Key frames keep their values; no frame is created.
// Key ids without a frame are skipped. Costs frames × log(keys).
void BaSplineBodyMotion(BaMotion& motion, const BtArray<int>& keyFrameIds, const BaReadOnlyBodyMapWrapper& view);
