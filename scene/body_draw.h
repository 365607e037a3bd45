// Drawing helpers of scene bodies: element lists, the back-to-front sort of transparent
// elements, the fixed-size axes and a clean client-array state for the batched draws.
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
// Disables every client array (vertex, normal, colour, secondary colour, fog coordinate,
// edge flag, and texture coordinates on each unit) and selects client texture unit 0:
// arrays a caller left enabled would be read at the indexes of the next indexed draw.
// Callers save the client state around it (GL_CLIENT_VERTEX_ARRAY_BIT).
void BagDisableClientArrays();
