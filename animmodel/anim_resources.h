// GL resources, default colours and alpha override of animated models: the helper that reads
// the override colour out of a render-settings block.
#pragma once

#include "animmodel/anim.h"

// The red, green and blue of the override material's diffuse attribute; (1, 1, 1) when the
// block has no override material or it has no diffuse colour.
void BagOverrideMaterialColour(BtFColor& out, const BagAnimRenderSettings& settings);
