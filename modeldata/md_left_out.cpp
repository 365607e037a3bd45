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

// The bulge and morph effects of the vertices of the data's polygons, textured polygons,
// triangle meshes of both kinds and lines (its flexible polygons are left out whole).
int bulgeAndMorphEffectsOf(const BaModelData& data) {
    int n = 0;
    auto count = [&n](const auto& elements) {
        for (const auto* e : elements) {
            if (!e) continue;
            for (int i = 0; i < e->vertices.count; ++i) {
                const BaVertexEffects& effects = e->vertices.data[i].effects;
                for (int k = 0; k < effects.count; ++k)
                    if (const Ba_VertexEffect* fx = effects.data[k])
                        n += fx->kind == Ba_VertexEffect::Bulge || fx->kind == Ba_VertexEffect::Morph;
            }
        }
    };
    count(data.polygons);
    count(data.texturedPolygons);
    count(data.tMeshes);
    count(data.texturedTMeshes);
    count(data.lines);
    return n;
}

}  // namespace

BaMDLeftOut BaMDLeftOutOf(const BaModelData& data) {
    BaMDLeftOut counts;
    counts.lights = present(data.lights);
    counts.lightingModels = present(data.lightingModels);
    for (const BaMuscle* m : data.muscles) counts.muscles += m != nullptr;
    for (const BaFlexiblePolygon* f : data.flexiblePolygons) counts.flexiblePolygons += f != nullptr;
    counts.vertexEffects = bulgeAndMorphEffectsOf(data);
    return counts;
}

void BaMDWarnKindLeftOut(const char* kind, int n) {
    if (n > 0) BtWarning("The output holds no %s: %d %s of the input are left out.", kind, n, kind);
}

void BaMDWarnLeftOut(const BaMDLeftOut& counts) {
    BaMDWarnKindLeftOut("lights", counts.lights);
    BaMDWarnKindLeftOut("lighting models", counts.lightingModels);
    BaMDWarnKindLeftOut("muscles", counts.muscles);
    BaMDWarnKindLeftOut("flexible polygons", counts.flexiblePolygons);
    BaMDWarnKindLeftOut("bulge and morph effects", counts.vertexEffects);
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
    leftOut.separateNormals = !data.combineVertexNormals;
    for (BtListIterator<BaLight*> it(data.lights); it; ++it) {
        if (!*it) continue;
        for (BtListIterator<Ba_LightAttr*> a((*it)->attributes); !a.atEnd(); ++a)
            if (*a && ((*a)->kind == Ba_LightAttr::Specular || (*a)->kind == Ba_LightAttr::LocalViewer ||
                       (*a)->kind == Ba_LightAttr::Attenuation))
                ++leftOut.lightAttributes;
    }
    for (BtListIterator<BaLightingModel*> it(data.lightingModels); it; ++it) {
        if (!*it) continue;
        for (BtListIterator<Ba_LightAttr*> a((*it)->attributes); !a.atEnd(); ++a)
            if (const auto* at = dynamic_cast<const BaLightAttenuationAttr*>(*a);
                at && at->kind == Ba_LightAttr::Attenuation && at->quadratic != 0.0f)
                ++leftOut.lightingModelAttenuations;
    }
    for (BtListIterator<BaMaterial*> it(data.materials); it; ++it) {
        if (!*it) continue;
        const BtDArray<BaTexture>& textures = (*it)->textures;
        for (int k = 0; k < textures.count; ++k) {
            const BaTexture& t = textures.data[k];
            leftOut.textureAlphaOverrides += !t.alphaOverrideImage.isNull();
            leftOut.textureTypes += t.type != 0;
            leftOut.textureUnits += t.unit != -1;
        }
    }
    return leftOut;
}

void BaV1WarnLeftOut(const BaV1LeftOut& leftOut) {
    if (!leftOut.referenceBodyName.isNull())
        BtWarning("The output holds no reference body: the name \"%s\" and the frame of the input's reference body "
                  "are left out.",
                  leftOut.referenceBodyName.c_str());
    BaMDWarnLinesLeftOut(leftOut.lines);
    BaMDWarnKindLeftOut("slider groups", leftOut.sliderGroups);
    if (leftOut.units) BtWarning("The output holds no units: the length and angle units of the input are left out.");
    if (leftOut.separateNormals)
        BtWarning(
            "The output holds no normal-combining setting: the input's COMBINE_VERTEX_NORMALS: false is left out "
            "(the output reads back with normals combined).");
    if (leftOut.lightAttributes > 0)
        BtWarning("The output holds no light specular colours or attenuations: %d light attributes of the input are "
                  "left out.",
                  leftOut.lightAttributes);
    if (leftOut.lightingModelAttenuations > 0)
        BtWarning(
            "The output holds no quadratic attenuations of lighting models: the quadratic terms of %d "
            "attenuation attributes of the input are left out.",
            leftOut.lightingModelAttenuations);
    if (leftOut.textureAlphaOverrides > 0)
        BtWarning(
            "The output holds no alpha-override images: the alpha-override images of %d textures of the input "
            "are left out.",
            leftOut.textureAlphaOverrides);
    if (leftOut.textureTypes > 0)
        BtWarning(
            "The output holds no texture types: the types of %d textures of the input are left out (they read "
            "back as 2D decals).",
            leftOut.textureTypes);
    if (leftOut.textureUnits > 0)
        BtWarning("The output holds no texture units: the units of %d textures of the input are left out.",
                  leftOut.textureUnits);
}
