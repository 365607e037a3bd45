/*
 * Gives the fixed material name that bone elements use.
 */
#include "modeldata/bone_material.h"

BtStr BaBoneMaterialName() {
    return BtStr("bone_material");
}
