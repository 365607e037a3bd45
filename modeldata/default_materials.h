// The two materials with fixed names and attributes: the bone material and the default
// material for geometry that comes without one, in both model forms.
#pragma once

#include "toolkit/str.h"

class BaMaterial;
struct BaMDMaterial;
class BaMDModel;

// "default_material"
BtStr BaDefaultMaterialName();

// Append the six attributes (emission, ambient, diffuse, specular, shininess, alpha) of
// the bone material, respectively the default material, to a model-data material, then
// set its id and name; attributes already present stay in front, version and textures
// are not touched.
void BaSetBoneMaterialDefaults(BaMaterial& material, int id);
void BaSetDefaultMaterialDefaults(BaMaterial& material, int id);

// Sets all six optional attributes of a description material to the default set and its
// name to "default_material"; its textures stay.
void BaSetDefaultMaterialDefaults(BaMDMaterial& material);

// Appends a description material holding the default set and nothing else.
void BaAddDefaultMaterial(BaMDModel& model);
