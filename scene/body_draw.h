// Drawing helpers of scene bodies: element lists, the back-to-front sort of transparent
// elements and the fixed-size axes.
#pragma once

#include "scene/body_element.h"
#include "toolkit/array.h"

class BagMaterial;

// Ascending eye-space z of each element's box centre under the current modelview: the
// farthest first. Keys and elements move together; equal keys keep no particular order.
void BagSortByDepth(BtArray<Bag_BodyElement*>& elements);
// Each element in order, its material applied first when asked, flat or smooth.
void BagDrawElementList(const BtArray<Bag_BodyElement*>& elements, bool applyMaterials, bool flat);
// Arrows 10 × lengthSetting / 100 long along +x, +y, +z in the axis materials (red, green,
// blue), labelled "X", "Y", "Z" when asked.
void BagDrawFixedAxes(bool labels, const BtArray<BagMaterial*>* axisMaterials, float lengthSetting);
