// Counts of what a v2.00 model description leaves out, and their warnings.

#include "modeldata/md_left_out.h"

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

template <class T>
int present(const BtList<T*>& list) {
    int n = 0;
    for (BtListIterator<T*> it(list); it; ++it) n += *it != nullptr;
    return n;
}

}  // namespace

BaMDLeftOut BaMDLeftOutOf(const BaModelData& data) {
    BaMDLeftOut counts;
    counts.lights = present(data.lights);
    counts.lightingModels = present(data.lightingModels);
    for (const BaMuscle* m : data.muscles) counts.muscles += m != nullptr;
    for (const BaFlexiblePolygon* f : data.flexiblePolygons) counts.flexiblePolygons += f != nullptr;
    return counts;
}

void BaMDWarnLeftOut(const BaMDLeftOut& counts) {
    if (counts.lights > 0)
        BtWarning("The output holds no lights: %d lights of the input are left out.", counts.lights);
    if (counts.lightingModels > 0)
        BtWarning("The output holds no lighting models: %d lighting models of the input are left out.",
                  counts.lightingModels);
    if (counts.muscles > 0)
        BtWarning("The output holds no muscles: %d muscles of the input are left out.", counts.muscles);
    if (counts.flexiblePolygons > 0)
        BtWarning("The output holds no flexible polygons: %d flexible polygons of the input are left out.",
                  counts.flexiblePolygons);
}
