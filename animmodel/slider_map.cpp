// Slider maps: resolving a mapping's slider names against the model's slider group.
#include "animmodel/slider_map.h"

#include "mapping/mapping.h"
#include "scene/slider_group.h"
#include "toolkit/message_list.h"

void BagSliderGroupMap::setUp(const BaBlendEffectMap& effectMap, const BtArray<BagSliderGroup*>& modelGroups) {
    entries.setCount(0);
    group = nullptr;
    groupSlot = -1;
    for (int i = 0; i < modelGroups.count; ++i) {
        BagSliderGroup* g = modelGroups.data[i];
        if (g && g->name == effectMap.sliderGroup) {
            group = g;
            groupSlot = i;
            break;
        }
    }
    if (!group) {
        BtError("The mapping specifies a slider group that doesn't exist in the model.");
        return;
    }
    // A mapping may name many sliders the model lacks: each miss then costs a bisection.
    BagSliderGroup::LookupScope lookups(group);
    for (const BaBlendSliderMap& slider : effectMap.sliders) {
        const int index = group->findSlider(slider.slider);
        if (index < 0) {
            BtWarning(BtStr("The mapping specifies slider ") + slider.slider + ", which doesn't exist in the model.");
            continue;
        }
        BagSliderMap entry;
        entry.sliderIndex = index;
        entry.sysVarId = slider.sysVarId;
        entries.append(entry);
    }
}
