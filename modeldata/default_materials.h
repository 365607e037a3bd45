// The two materials with fixed names and attributes: the bone material and the default
// material for geometry that comes without one. The operations that fill materials with
// them are members of BaMaterial, BaMDMaterial, BaMDModel and BaModelData, defined in
// default_materials.cpp.
#pragma once

#include "modeldata/bone_material.h"
#include "toolkit/str.h"

// "default_material"
BtStr BaDefaultMaterialName();
