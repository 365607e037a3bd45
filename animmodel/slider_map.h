// Slider maps: the sliders of one of a mapping's blend-effect maps resolved once against the
// model's slider group, so that posing at a frame only copies numbers.
#pragma once

#include "toolkit/array.h"

class BagSliderGroup;
struct BaBlendEffectMap;

struct BagSliderMap {
    int sliderIndex = -1;  // position in the group's sliders
    int sysVarId = 0;      // 1-based: the frame holds the value at id - 1
};

class BagSliderGroupMap {
public:
    BtDArray<BagSliderMap> entries;   // in the mapping's slider order
    BagSliderGroup* group = nullptr;  // not owned; null before set-up or when not found
    // Where group sat in the model's list when last seen there, -1 when not known: checking
    // that slot is how a pose finds the group still held without searching the list.
    int groupSlot = -1;

    // Rebuilds the map against the model's groups. A missing group is an error, a missing
    // slider a warning (both on the global message list).
    void setUp(const BaBlendEffectMap& effectMap, const BtArray<BagSliderGroup*>& modelGroups);
};
