// The operations that change geometry on the scene model: fixpolys, scale and trimgeo.
// Each returns the exit status.
#pragma once

#include "tool/operation_flow.h"

struct ScaleArgs {
    float factor;
    const char* imdl;
    const char* omdl;
};

// The box of trimgeo, in global coordinates; unset bounds stay at the float limits.
struct TrimGeoArgs {
    const char* body;  // null: every body
    float minX, maxX;
    float minY, maxY;
    float minZ, maxZ;
    const char* imdl;
    const char* omdl;
};

int RunFixPolys(const ModelFiles& files);
int RunScale(const ScaleArgs& args);
int RunTrimGeo(const TrimGeoArgs& args);
