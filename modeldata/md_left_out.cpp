// Counts of what a v2.00 model description leaves out, and their warnings.

#include "modeldata/md_left_out.h"

#include "modeldata/body.h"
#include "modeldata/light.h"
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

void BaMDWarnLinesLeftOut(int n) {
    if (n > 0) BtWarning("The output holds no LINES: %d lines of the input are left out.", n);
}

BaV1LeftOut BaV1LeftOutOf(const BaModelData& data) {
    BaV1LeftOut leftOut;
    if (data.bodies.count > 0 && data.bodies.data[0]) {
        const BaBody& root = *data.bodies.data[0];
        BtCoordSystem frame;
        root.baseCoordSystem(frame);
        if (!(root.name() == "ReferenceSystemZero") || !(frame == BtCoordSystem::identity))
            leftOut.referenceBodyName = root.name().isNull() ? BtStr("") : root.name();
    }
    for (const BaLine* l : data.lines) leftOut.lines += l != nullptr;
    leftOut.sliderGroups = present(data.sliderGroups);
    leftOut.units = !(data.lengthUnits == "INCHES") || data.lengthScale != 1.0f || !(data.angleUnits == "RADIANS") ||
                    data.angleScale != 1.0f;
    for (BtListIterator<BaLight*> it(data.lights); it; ++it) {
        if (!*it) continue;
        for (BtListIterator<Ba_LightAttr*> a((*it)->attributes); !a.atEnd(); ++a)
            if (*a && ((*a)->kind == Ba_LightAttr::Specular || (*a)->kind == Ba_LightAttr::LocalViewer ||
                       (*a)->kind == Ba_LightAttr::Attenuation))
                ++leftOut.lightAttributes;
    }
    return leftOut;
}

void BaV1WarnLeftOut(const BaV1LeftOut& leftOut) {
    if (!leftOut.referenceBodyName.isNull())
        BtWarning("The output holds no reference body: the name \"%s\" and the frame of the input's reference body "
                  "are left out.",
                  leftOut.referenceBodyName.c_str());
    BaMDWarnLinesLeftOut(leftOut.lines);
    if (leftOut.sliderGroups > 0)
        BtWarning("The output holds no slider groups: %d slider groups of the input are left out.",
                  leftOut.sliderGroups);
    if (leftOut.units) BtWarning("The output holds no units: the length and angle units of the input are left out.");
    if (leftOut.lightAttributes > 0)
        BtWarning("The output holds no light specular colours or attenuations: %d light attributes of the input are "
                  "left out.",
                  leftOut.lightAttributes);
}
