// The fixed name of the material that bone elements use.
#pragma once

#include "toolkit/str.h"

// "bone_material"
BtStr BaBoneMaterialName();
