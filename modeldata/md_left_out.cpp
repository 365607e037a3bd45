// Counts of what a v2.00 model description leaves out, and their warnings.

#include "modeldata/md_left_out.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/light.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_list_walk.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertices.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

// Counts the non-null pointers of the list, so a list holding {a, null, b} gives 2.
template <class T>
int present(const BtList<T*>& list) {
    int n = 0;
    for (BtListIterator<T*> it(list); it; ++it) n += *it != nullptr;
    return n;
}

// For each non-null element, walks every vertex's effects and adds one per morph or bulge effect;
// null effects and effects of other kinds add nothing.
template <class E>
void countV1Effects(const std::vector<E*>& elements, BaMDLeftOut& counts) {
    for (const E* e : elements) {
        if (!e) continue;
        for (int i = 0; i < e->vertices.count; ++i) {
            const BaVertexEffects& effects = e->vertices.data[i].effects;
            for (int k = 0; k < effects.count; ++k) {
                const Ba_VertexEffect* effect = effects.data[k];
                if (!effect) continue;
                // The comparison adds as 0 or 1, so each effect raises at most one of the two
                // counts.
                counts.morphEffects += effect->kind == Ba_VertexEffect::Morph;
                counts.bulgeEffects += effect->kind == Ba_VertexEffect::Bulge;
            }
        }
    }
}

// Marks the coordinates an index list uses (indices from 1; those outside the set, which
// the reader refuses, are passed over).
void markUsed(const BaMDIndexList<int>& list, std::vector<char>& used) {
    // Only sets flags and never clears them, so one flag vector collects the uses of every group
    // and geometry that resolves to the same set. With used of size 5, index 3 sets used[2], while
    // 0 or 6 changes nothing.
    for (int i = 0; i < list.values.count; ++i) {
        const int v = list.values.data[i];
        if (v >= 1 && static_cast<size_t>(v) <= used.size()) used[static_cast<size_t>(v) - 1] = 1;
    }
}

// Same as the plain form, but marks only the vertex half of each pair; texture coordinate indices
// play no part.
void markUsed(const BaMDIndexList<BaMDTVertexIndex>& list, std::vector<char>& used) {
    for (int i = 0; i < list.values.count; ++i) {
        const int v = list.values.data[i].vertex;
        if (v >= 1 && static_cast<size_t>(v) <= used.size()) used[static_cast<size_t>(v) - 1] = 1;
    }
}

// False for a vertex outside the set, so a weight or blend vector on such a vertex is never
// counted as unused. With 3 flags, vertex 4 gives false.
bool unusedVertex(const std::vector<char>& used, int vertex) {
    return vertex >= 1 && static_cast<size_t>(vertex) <= used.size() && !used[static_cast<size_t>(vertex) - 1];
}

}  // namespace

// Each count is the number of non-null entries of its kind; the unused coordinates stay at zero.
BaMDLeftOut BaMDLeftOutOf(const BaModelData& data) {
    BaMDLeftOut counts;
    counts.lights = present(data.lights);
    counts.lightingModels = present(data.lightingModels);
    for (const BaMuscle* m : data.muscles) counts.muscles += m != nullptr;
    for (const BaFlexiblePolygon* f : data.flexiblePolygons) counts.flexiblePolygons += f != nullptr;
    // The flexible polygons are left out whole: their vertices are not counted again.
    countV1Effects(data.polygons, counts);
    countV1Effects(data.texturedPolygons, counts);
    countV1Effects(data.tMeshes, counts);
    countV1Effects(data.texturedTMeshes, counts);
    countV1Effects(data.lines, counts);
    // A null polygon adds nothing, and any nonzero S flag counts once.
    for (const BaPolygon* p : data.polygons) counts.billboardFlags += p && p->sFlag != 0;
    for (const BaTexturedPolygon* p : data.texturedPolygons) counts.billboardFlags += p && p->sFlag != 0;
    return counts;
}

// Works in two passes: the first marks, per vertex set, the coordinates that the elements of the
// geometries naming it use; the second counts the unmarked ones and the effects sitting on them.
BaMDUnusedCoordinates BaMDUnusedCoordinatesOf(const BaMDModel& description) {
    BaMDUnusedCoordinates counts;
    const BtDArray<BaMDVertices*>& sets = description.vertexSets;
    // The first set of each name, as the loaders find them (two null names match).
    std::unordered_map<std::string_view, int> byName;
    // Position of the first set with a null name, or -1 when there is none.
    int unnamed = -1;
    for (int k = 0; k < sets.count; ++k) {
        const BaMDVertices* v = sets.data[k];
        if (!v) continue;
        if (v->name.isNull()) {
            if (unnamed < 0) unnamed = k;
        } else {
            // emplace leaves an existing key alone, so a later set with a repeated name never
            // replaces the first. The view points into the set's own name text.
            byName.emplace(std::string_view(v->name.c_str()), k);
        }
    }
    // One flag vector per set; it stays empty until a geometry resolves to that set or the second
    // pass reaches it.
    std::vector<std::vector<char>> used(static_cast<size_t>(sets.count));
    for (int i = 0; i < description.geometries.count; ++i) {
        const BaMDGeometry* g = description.geometries.data[i];
        if (!g) continue;
        // A null VERTICES name takes the first unnamed set, and a name with no matching set gives
        // -1, which skips the geometry.
        int k = unnamed;
        if (!g->vertices.isNull()) {
            auto it = byName.find(std::string_view(g->vertices.c_str()));
            k = it == byName.end() ? -1 : it->second;
        }
        if (k < 0) continue;
        std::vector<char>& flags = used[static_cast<size_t>(k)];
        // Sized only on first use, so a second geometry naming the same set keeps the marks of the
        // first.
        if (flags.empty()) flags.assign(static_cast<size_t>(sets.data[k]->coordinates.count), 0);
        for (int m = 0; m < g->numMaterialGroups(); ++m) {
            const BaMDMaterialGroup* group = g->materialGroup(m);
            if (!group) continue;
            markUsed(group->polygons, flags);
            markUsed(group->triangleStrips, flags);
            markUsed(group->texturedPolygons, flags);
            markUsed(group->texturedTriangleStrips, flags);
            markUsed(group->lines, flags);
        }
    }
    for (int k = 0; k < sets.count; ++k) {
        const BaMDVertices* v = sets.data[k];
        if (!v) continue;
        std::vector<char>& flags = used[static_cast<size_t>(k)];
        // A set that no geometry names: every coordinate is unused.
        if (flags.empty()) flags.assign(static_cast<size_t>(v->coordinates.count), 0);
        // With 5 coordinates and elements using 1, 2 and 4, this adds 2.
        for (char f : flags) counts.coordinates += f == 0;
        // A skin weight counts when its vertex's flag is still 0; weights on used or out-of-range
        // vertices add nothing.
        BaMDForEachLive<BaMDFlexVEffects>(v->effects.flexEffects, [&](const BaMDFlexVEffects* flex) {
            if (!flex) return;
            for (int w = 0; w < flex->weights.count; ++w)
                counts.weights += unusedVertex(flags, flex->weights.data[w].vertex);
        });
        BaMDForEachLive<BaMDBlendVEffects>(v->effects.blendEffects, [&](const BaMDBlendVEffects* blend) {
            if (!blend) return;
            for (int b = 0; b < blend->vectors.count; ++b)
                counts.blendVectors += unusedVertex(flags, blend->vectors.data[b].vertex);
        });
    }
    return counts;
}

// Counts line elements, not groups: a group of width 3 holding 4 lines adds 4, while a group of
// width 1 adds nothing.
int BaMDWideLinesOf(const BaMDModel& description) {
    int n = 0;
    for (int i = 0; i < description.geometries.count; ++i) {
        const BaMDGeometry* g = description.geometries.data[i];
        if (!g) continue;
        for (int m = 0; m < g->numMaterialGroups(); ++m) {
            const BaMDMaterialGroup* group = g->materialGroup(m);
            if (group && group->lineWidth > 1) n += group->lines.numElements();
        }
    }
    return n;
}

void BaMDWarnUnusedCoordinates(const BaMDUnusedCoordinates& unused) {
    // Weights and blend vectors are counted only on unused coordinates, so neither is above 0 when
    // coordinates is 0, and returning here drops nothing.
    if (unused.coordinates <= 0) return;
    BtStr text;
    text.format("%d coordinates that no element uses are left out", unused.coordinates);
    // A part with a count of 0 is left out of the text. With 7 coordinates, 0 weights and 2 blend
    // vectors the text reads "7 coordinates that no element uses are left out, with their 2 blend
    // vectors."
    if (unused.weights > 0 && unused.blendVectors > 0)
        text.appendFormat(", with their %d skin weights and %d blend vectors", unused.weights, unused.blendVectors);
    else if (unused.weights > 0)
        text.appendFormat(", with their %d skin weights", unused.weights);
    else if (unused.blendVectors > 0)
        text.appendFormat(", with their %d blend vectors", unused.blendVectors);
    // The full stop comes last, after whichever part was added.
    text.appendFormat(".");
    BtWarning(text);
}

void BaMDWarnKindLeftOut(const char* kind, int n) {
    // kind appears twice in the text: "muscles" with 3 gives "The output holds no muscles: 3
    // muscles of the input are left out."
    if (n > 0) BtWarning("The output holds no %s: %d %s of the input are left out.", kind, n, kind);
}

// Each call posts only for a count above 0, so counts of zero leave no warning.
void BaMDWarnLeftOut(const BaMDLeftOut& counts) {
    BaMDWarnKindLeftOut("lights", counts.lights);
    BaMDWarnKindLeftOut("lighting models", counts.lightingModels);
    BaMDWarnKindLeftOut("muscles", counts.muscles);
    BaMDWarnKindLeftOut("flexible polygons", counts.flexiblePolygons);
    BaMDWarnKindLeftOut("morph effects", counts.morphEffects);
    BaMDWarnKindLeftOut("bulge effects", counts.bulgeEffects);
    BaMDWarnKindLeftOut("billboard flags", counts.billboardFlags);
    BaMDWarnUnusedCoordinates(counts.unused);
}

void BaMDWarnLinesLeftOut(int n) {
    if (n > 0) BtWarning("The output holds no LINES: %d lines of the input are left out.", n);
}

// Each field counts or flags something that the v1 layout cannot hold; the warnings for them come
// from BaV1WarnLeftOut.
BaV1LeftOut BaV1LeftOutOf(const BaModelData& data) {
    BaV1LeftOut leftOut;
    // Only the first body, when not null, is taken as the reference body.
    if (data.bodies.count > 0 && data.bodies.data[0]) {
        const BaBody& root = *data.bodies.data[0];
        BtCoordSystem frame;
        root.baseCoordSystem(frame);
        // Any difference in either name or frame is enough. A null name is stored as the empty
        // string, so the field is still non-null and the warning still fires.
        if (!(root.name() == "ReferenceSystemZero") || !(frame == BtCoordSystem::identity))
            leftOut.referenceBodyName = root.name().isNull() ? BtStr("") : root.name();
    }
    for (const BaLine* l : data.lines) leftOut.lines += l != nullptr;
    leftOut.sliderGroups = present(data.sliderGroups);
    // Set when any of the four differs from inches, radians or scale 1.
    leftOut.units = !(data.lengthUnits == "INCHES") || data.lengthScale != 1.0f || !(data.angleUnits == "RADIANS") ||
                    data.angleScale != 1.0f;
    leftOut.separateNormals = !data.combineVertexNormals;
    // Counts attributes of only three kinds: specular, local viewer and attenuation; null lights
    // and null attributes add nothing.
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
        // One texture can add to all three counts; a null alpha-override image, type 0 and unit -1
        // add nothing.
        for (int k = 0; k < textures.count; ++k) {
            const BaTexture& t = textures.data[k];
            leftOut.textureAlphaOverrides += !t.alphaOverrideImage.isNull();
            leftOut.textureTypes += t.type != 0;
            leftOut.textureUnits += t.unit != -1;
        }
    }
    return leftOut;
}

// The warnings follow the field order: reference body, lines, slider groups, units, normals, light
// attributes, lighting-model attenuations, then the three texture parts.
void BaV1WarnLeftOut(const BaV1LeftOut& leftOut) {
    // An empty name set by BaV1LeftOutOf still posts, quoting "" in the text.
    if (!leftOut.referenceBodyName.isNull())
        BtWarning("The output holds no reference body: the name \"%s\" and the frame of the input's reference body "
                  "are left out.",
                  leftOut.referenceBodyName.c_str());
    BaMDWarnLinesLeftOut(leftOut.lines);
    BaMDWarnKindLeftOut("slider groups", leftOut.sliderGroups);
    // A single flag covers all four unit settings, so the warning names no particular value.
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
