// Slider maps: resolving a mapping's slider names against the model's slider group.
#include "animmodel/slider_map.h"

#include <string_view>

#include "mapping/mapping.h"
#include "scene/slider_group.h"
#include "toolkit/flat_name_map.h"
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
    // The group's names are indexed once per call, so that a mapping naming many sliders
    // the model lacks costs one probe a name. Of equal names the first is mapped. A null
    // name is kept apart: as text it would be the empty name.
    const BtDArray<BagSlider>& sliders = group->sliders;
    auto text = [](const BtStr& s) { return std::string_view(s.c_str(), static_cast<std::size_t>(s.length())); };
    BtFlatNameMap<int> positions;
    positions.reserve(static_cast<std::size_t>(sliders.count));
    int firstNull = -1;
    for (int i = 0; i < sliders.count; ++i) {
        const BtStr& name = sliders.data[i].name;
        if (!name.isNull())
            positions.insert(text(name), i);
        else if (firstNull < 0)
            firstNull = i;
    }
    for (const BaBlendSliderMap& slider : effectMap.sliders) {
        int index = firstNull;
        if (!slider.slider.isNull()) {
            const int* found = positions.find(text(slider.slider));
            index = found ? *found : -1;
        }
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
