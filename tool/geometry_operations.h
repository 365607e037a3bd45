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

class Bag_BodyElement;
class BagBody;
class BagModel;

// The order under which two elements of a body are duplicates: polygons (plain or textured)
// of one kind over the same vertex objects in the same order from the same first vertex.
// Every other kind is unique by address.
struct DuplicateElementLess {
    bool operator()(const Bag_BodyElement* a, const Bag_BodyElement* b) const;
};

// Removes the polygons and strips of the body (and, when recursive, of its subtree) that
// have a vertex outside the global box (bounds inclusive). The reference body is never
// trimmed.
void TrimBodyGeometry(BagModel& model, BagBody* body, bool recursive, float minX, float maxX, float minY, float maxY,
                      float minZ, float maxZ);

// Every body's base origin, vertex, blend offset and bone end multiplied by f (the
// reference body included); rotations and other effects stay.
void ScaleSceneModel(BagModel& model, float f);

int RunFixPolys(const ModelFiles& files);
int RunScale(const ScaleArgs& args);
int RunTrimGeo(const TrimGeoArgs& args);
