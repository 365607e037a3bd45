// What a v2.00 model description has no record for (lights, lighting models, muscles,
// flexible polygons, the v1 morph and bulge effects and polygon S flags), and what a model
// loaded from a description has no place for (coordinates that no element uses): their
// counts, and the warnings a save that writes a description posts for them.
#pragma once

#include "toolkit/str.h"

class BaMDModel;
class BaModelData;

// The coordinates of a description's vertex sets that no element (polygon, strip, their
// textured forms, line) of any GEOMETRY uses, with the skin weights and blend vectors on
// them: a model built from the description (scene model or model data) holds a vertex
// only where an element uses it.
struct BaMDUnusedCoordinates {
    int coordinates = 0;
    int weights = 0;
    int blendVectors = 0;
};

// Counted over the description's vertex sets, each set as the loaders resolve a GEOMETRY's
// VERTICES name (the first set of that name); a set that no GEOMETRY names counts whole.
BaMDUnusedCoordinates BaMDUnusedCoordinatesOf(const BaMDModel& description);

// "%d coordinates that no element uses are left out, with their %d skin weights and %d
// blend vectors." (the parts of zero count left out) when there are any.
void BaMDWarnUnusedCoordinates(const BaMDUnusedCoordinates& unused);

// The lines of the description drawn with a width other than 1 (a material group's
// LINE_WIDTH): model data holds lines without a width.
int BaMDWideLinesOf(const BaMDModel& description);

struct BaMDLeftOut {
    int lights = 0;
    int lightingModels = 0;
    int muscles = 0;
    int flexiblePolygons = 0;
    // Vertex effects of the kinds the description has no record for (those of the elements
    // it writes) and polygons carrying the v1 "S" flag (a billboard, for a textured one).
    int morphEffects = 0;
    int bulgeEffects = 0;
    int billboardFlags = 0;
    BaMDUnusedCoordinates unused;
};

// The lights, lighting models, muscles, flexible polygons, morph and bulge effects and
// billboard flags that the model data holds (no unused coordinates: model data has none).
BaMDLeftOut BaMDLeftOutOf(const BaModelData& data);

// One warning on the global list for each kind whose count is above 0, in the order
// lights, lighting models, muscles, flexible polygons, morph effects, bulge effects,
// billboard flags ("The output holds no lights: %d lights of the input are left out." and
// its kin), then the unused coordinates. Posted by the saves once the file is written.
void BaMDWarnLeftOut(const BaMDLeftOut& counts);

// "The output holds no %s: %d %s of the input are left out." with the kind's name (plural)
// and n, when n is above 0.
void BaMDWarnKindLeftOut(const char* kind, int n);

// "The output holds no LINES: %d lines of the input are left out." when n is above 0: the
// warning of every writer whose output has no record for line elements.
void BaMDWarnLinesLeftOut(int n);

// What the v1 layout has no record for: the reference body's own name and frame (its
// reader makes "ReferenceSystemZero" at the identity), lines, slider groups, units other
// than inches and radians at scale 1, the setting that normals are not combined, the specular colours and attenuations
// of lights, the quadratic terms of lighting models' attenuations, and of textures their alpha-override images, their
// types other than a 2D decal (they read back as decals) and their units (the texture entry holds the file name alone).
struct BaV1LeftOut {
    BtStr referenceBodyName;  // null when the reference body is the standard one
    int lines = 0;
    int sliderGroups = 0;
    bool units = false;
    bool separateNormals = false;  // normals not combined across bodies: a v1 file reads as combined
    int lightAttributes = 0;
    int lightingModelAttenuations = 0;  // a lighting model's record holds no quadratic term
    int textureAlphaOverrides = 0;  // textures with an alpha-override image
    int textureTypes = 0;           // textures of another type than 2D_DECAL
    int textureUnits = 0;           // textures with a unit set
};

BaV1LeftOut BaV1LeftOutOf(const BaModelData& data);

// One warning on the global list for each of them that the model data holds, in the order
// of the fields, in the pattern of BaMDWarnLeftOut; the texture parts each with their count
// of textures. Posted by the v1 writers (the file and the stream form) once the text is
// written.
void BaV1WarnLeftOut(const BaV1LeftOut& leftOut);
