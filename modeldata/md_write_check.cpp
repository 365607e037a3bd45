// The check made before a model description is written: only finite numbers (the reader
// refuses "inf" and "nan"), only names that the reader takes and gives back from their
// lines, and references the reader resolves.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "modeldata/md_geometry.h"
#include "modeldata/md_list_walk.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertices.h"
#include "modeldata/md_write_check.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/tag_reader.h"

namespace {

bool finite(const BtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool finite(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool finiteSet(const BaMDVertices& set) {
    for (int i = 0; i < set.coordinates.count; ++i)
        if (!finite(set.coordinates.data[i])) return false;
    bool ok = true;
    BaMDForEachLive<BaMDFlexVEffects>(set.effects.flexEffects, [&](const BaMDFlexVEffects* f) {
        for (int i = 0; ok && f && i < f->weights.count; ++i) ok = std::isfinite(f->weights.data[i].weight);
    });
    BaMDForEachLive<BaMDBlendVEffects>(set.effects.blendEffects, [&](const BaMDBlendVEffects* b) {
        for (int i = 0; ok && b && i < b->vectors.count; ++i) ok = finite(b->vectors.data[i].offset);
    });
    return ok;
}

// The reader refuses a weight or vector whose vertex index is below 1.
bool effectIndicesWritable(const BaMDVertices& set) {
    const char* bad = nullptr;
    int index = 0;
    BaMDForEachLive<BaMDFlexVEffects>(set.effects.flexEffects, [&](const BaMDFlexVEffects* f) {
        for (int i = 0; !bad && f && i < f->weights.count; ++i)
            if (f->weights.data[i].vertex < 1) {
                bad = "Invalid vertex index (%d) in WEIGHTS section.";
                index = f->weights.data[i].vertex;
            }
    });
    BaMDForEachLive<BaMDBlendVEffects>(set.effects.blendEffects, [&](const BaMDBlendVEffects* b) {
        for (int i = 0; !bad && b && i < b->vectors.count; ++i)
            if (b->vectors.data[i].vertex < 1) {
                bad = "Invalid vertex index (%d) in VECTORS section.";
                index = b->vectors.data[i].vertex;
            }
    });
    if (!bad) return true;
    BtStr reason;
    reason.format(bad, index);
    BtError("VERTICES NAME \"%s\" cannot be written: %s", BtBriefQuote(set.name).c_str(), reason.c_str());
    return false;
}

bool finiteGeometry(const BaMDGeometry& g) {
    for (int i = 0; i < g.textureCoordinates.count; ++i) {
        const BaTextureCoords& t = g.textureCoordinates.data[i];
        if (!std::isfinite(t.u) || !std::isfinite(t.v)) return false;
    }
    bool ok = true;
    BaMDForEachLive<BaMDMaterialGroup>(g.materialGroups, [&](const BaMDMaterialGroup* group) {
        for (int i = 0; ok && group && i < group->bones.count; ++i)
            ok = finite(group->bones.data[i].start) && finite(group->bones.data[i].end);
    });
    return ok;
}

// A value written after its tag; the empty (null) name too, which writes nothing.
bool lineValue(const BtStr& text) {
    return BtTagValueWriteForm(std::string_view(text.c_str(), static_cast<size_t>(text.length()))) ==
           BtTagValueForm::AsIs;
}

// A line of its own inside a block (a slider name): besides, no "#" (a comment) or "}"
// (the end of the block) at its front.
bool blockLine(const BtStr& text) {
    // The length test comes before the first-character tests, so an empty slider name is refused
    // here. The reader would skip an empty line rather than read it back as a slider.
    return lineValue(text) && text.length() > 0 && text.c_str()[0] != '#' && text.c_str()[0] != '}';
}

std::string_view textOf(const BtStr& text) {
    return std::string_view(text.c_str(), static_cast<size_t>(text.length()));
}

// Looks for a blank or a tab anywhere in the text, not only at its ends.
bool holdsBlank(const BtStr& text) {
    return textOf(text).find_first_of(" \t") != std::string_view::npos;
}

const char kNotAsIs[] = "Its line would not read back as it is.";

// The refusal of one value: the record and field it stands in, and the reader's reason.
void refuseValue(const char* record, const char* field, const BtStr& value, const BtStr& reason) {
    // Example: refuseValue("BODY", "NAME", name, kNotAsIs) reports BODY NAME "<quoted name>"
    // cannot be written: Its line would not read back as it is.
    BtError("%s %s \"%s\" cannot be written: %s", record, field, BtBriefQuote(value).c_str(), reason.c_str());
}

// A name the reader takes from a leaf entry and refuses with `blankMessage` when it holds
// a blank or a tab (no blank check when null). Null names are left to the writer, which
// fails on them.
bool leafNameWritable(const char* record, const char* field, const BtStr& name, const char* blankMessage) {
    if (name.isNull()) return true;
    if (blankMessage && holdsBlank(name)) {
        refuseValue(record, field, name, blankMessage);
        return false;
    }
    if (!lineValue(name)) {
        refuseValue(record, field, name, kNotAsIs);
        return false;
    }
    return true;
}

// A BODY NAME: printable ASCII without blanks, and not the parent word of root bodies.
bool bodyNameWritable(const BtStr& name) {
    if (name.isNull()) return true;
    BtStr reason;
    if (!BaMDBodyNameTextValid(textOf(name)))
        reason.format("Body name \"%s\" has invalid characters.", BtBriefQuote(name).c_str());
    else if (BaMDIsReservedBodyName(name))
        reason.format("Body name \"%s\" is reserved for the parent of root bodies.", BtBriefQuote(name).c_str());
    else if (!lineValue(name))
        reason = kNotAsIs;
    if (reason.isNull()) return true;
    refuseValue("BODY", "NAME", name, reason);
    return false;
}

// Needs exactly three entries, each 1 to 3 and none repeated. seen is indexed by axis, so slot 0
// stays unused. Example: {3,1,2} passes. {1,1,2} fails at the second entry because seen[1] is
// already set.
bool rotationOrderWritable(const BtArray<int>& order) {
    if (order.count != 3) return false;
    bool seen[4] = {false, false, false, false};
    for (int k = 0; k < 3; ++k) {
        const int axis = order.data[k];
        if (axis < 1 || axis > 3 || seen[axis]) return false;
        seen[axis] = true;
    }
    return true;
}

void notFinite(const char* what, const BtStr& name) {
    BtError("%s \"%s\" holds a number that is not finite (an overflow or an undefined result); nothing is written.",
            what, BtBriefQuote(name).c_str());
}

// Shared reason, returned by badIndex and passed on to refuseValue as the refusal's text.
const char kListOutOfStep[] =
    "The starts of an element list do not divide its indices (an element would be written short or empty, or "
    "indices left out).";

// The first index of the group's lists that the reader refuses on its own: a vertex index
// below 1, or a texture coordinate index outside the geometry's pairs. Null when none.
const char* badIndex(const BaMDMaterialGroup& group, int pairs) {
    if (!group.indexListsInStep()) return kListOutOfStep;
    for (const BaMDIndexList<int>* list : {&group.polygons, &group.triangleStrips, &group.lines})
        for (int i = 0; i < list->values.count; ++i)
            if (list->values.data[i] < 1) return "Indices must be greater than zero.";
    for (const BaMDIndexList<BaMDTVertexIndex>* list : {&group.texturedPolygons, &group.texturedTriangleStrips}) {
        for (int i = 0; i < list->values.count; ++i) {
            const BaMDTVertexIndex& v = list->values.data[i];
            if (v.vertex < 1) return "Indices must be greater than zero.";
            if (v.texCoord < 1 || v.texCoord > pairs) return "Invalid texture coordinate index.";
        }
    }
    return nullptr;
}

// The group name is checked first, then each slider in order, stopping at the first refusal. A
// slider must also pass blockLine, because it is written on a line of its own.
bool sliderGroupNamesWritable(const BaMDSliderGroup& g) {
    if (!leafNameWritable("SLIDER_GROUP", "NAME", g.name, "Slider group names cannot contain spaces.")) return false;
    for (int k = 0; k < g.sliders.count; ++k) {
        const BtStr& slider = g.sliders.data[k];
        if (!leafNameWritable("SLIDER_GROUP", "SLIDERS", slider, "Slider names cannot contain spaces.")) return false;
        // A line of its own: an empty one is skipped, "#" opens a comment, "}" ends the block.
        if (!slider.isNull() && !blockLine(slider)) {
            refuseValue("SLIDER_GROUP", "SLIDERS", slider, kNotAsIs);
            return false;
        }
    }
    return true;
}

// The UNITS words the reader takes.
bool unitsWordsWritable(const BaMDModel& model) {
    // Case-insensitive match against either of two words. A null word never matches, so missing
    // units are refused with an "Unsupported" message.
    auto unitsWord = [](const BtStr& word, const char* a, const char* b) {
        return !word.isNull() && (word.compareNoCase(a) == 0 || word.compareNoCase(b) == 0);
    };
    if (!unitsWord(model.lengthUnits, "INCHES", "METERS")) {
        BtStr reason;
        reason.format("Unsupported LENGTH units \"%s\".", BtBriefQuote(model.lengthUnits).c_str());
        refuseValue("UNITS", "LENGTH", model.lengthUnits, reason);
        return false;
    }
    if (!unitsWord(model.angleUnits, "DEGREES", "RADIANS")) {
        BtStr reason;
        reason.format("Unsupported ANGLE units \"%s\".", BtBriefQuote(model.angleUnits).c_str());
        refuseValue("UNITS", "ANGLE", model.angleUnits, reason);
        return false;
    }
    return true;
}

// The set's name is checked first, then each live flex body, then each live blend effect's group
// and slider names. ok stops later callbacks from checking once one has failed.
bool namesWritable(const BaMDVertices& set) {
    if (!leafNameWritable("VERTICES", "NAME", set.name, "Vertex group names cannot contain spaces.")) return false;
    bool ok = true;
    BaMDForEachLive<BaMDFlexVEffects>(set.effects.flexEffects, [&](const BaMDFlexVEffects* f) {
        if (ok && f) ok = leafNameWritable("FLEX", "BODY", f->body, "Body names cannot contain spaces.");
    });
    BaMDForEachLive<BaMDBlendVEffects>(set.effects.blendEffects, [&](const BaMDBlendVEffects* b) {
        if (!ok || !b) return;
        ok = leafNameWritable("BLEND", "SLIDER_GROUP", b->sliderGroup, "Slider group names cannot contain spaces.") &&
             leafNameWritable("BLEND", "SLIDER_NAME", b->sliderName, "Slider names cannot contain spaces.");
    });
    return ok;
}

// The body name is checked before the vertex set name. A null vertex set name passes, because
// leafNameWritable accepts null.
bool namesWritable(const BaMDGeometry& g) {
    if (!leafNameWritable("GEOMETRY", "BODY", g.body, "Body names cannot contain spaces.") ||
        !leafNameWritable("GEOMETRY", "VERTICES", g.vertices, "Vertex group names cannot contain spaces."))
        return false;
    bool ok = true;
    BaMDForEachLive<BaMDMaterialGroup>(g.materialGroups, [&](const BaMDMaterialGroup* group) {
        if (ok && group)
            ok = leafNameWritable("MATERIAL_GROUP", "MATERIAL", group->material, "Material names cannot contain spaces.");
    });
    return ok;
}

}  // namespace

// Each check reports at most one error and stops at the first failure, in this order: names, then
// references (only when asked), then the UNITS scales, bodies, materials, vertex sets and
// geometries. A false result therefore comes with exactly one message.
bool BaMDModel::checkWritable(bool references) const {
    if (!checkNamesWritable()) return false;
    if (references && !checkReferencesWritable()) return false;
    if (!std::isfinite(lengthScale) || !std::isfinite(angleScale)) {
        BtError("The UNITS scale is not a finite number; nothing is written.");
        return false;
    }
    // The records the writer leaves out (external bodies or materials) are not checked.
    for (int i = 0; i < bodies.count && !bodiesExternal; ++i) {
        const BaMDBody* b = bodies.data[i];
        // translation and rotation are checked as three floats each. The rotation order is tested
        // only after both pass.
        if (b && !(finite(b->coordSystem.translation, 3) && finite(b->coordSystem.rotation, 3))) {
            notFinite("Body", b->name);
            return false;
        }
        // The reader takes three axis letters, each once; an entry outside the axes would
        // write no letter.
        if (b && !rotationOrderWritable(b->coordSystem.rotationOrder)) {
            refuseValue("BODY", "NAME", b->name, "Its rotation order is not the three axes, each once.");
            return false;
        }
    }
    // When materialsExternal is set the loop condition fails at once, so no material is checked.
    // Colours, shininess and alpha are checked only when set.
    for (int i = 0; i < materials.count && !materialsExternal; ++i) {
        const BaMDMaterial* m = materials.data[i];
        if (!m) continue;
        bool ok = true;
        for (const BtOptional<BtPoint>* c : {&m->emission, &m->ambient, &m->diffuse, &m->specular})
            ok = ok && (!c->isSet() || finite(c->get()));
        ok = ok && (!m->shininess.isSet() || std::isfinite(m->shininess.get()));
        ok = ok && (!m->alpha.isSet() || std::isfinite(m->alpha.get()));
        if (!ok) {
            notFinite("Material", m->name);
            return false;
        }
    }
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* set = vertexSets.data[i];
        // Index validity is tested before finiteness, so a set with both faults reports the vertex
        // index.
        if (set && !effectIndicesWritable(*set)) return false;
        if (!set || finiteSet(*set)) continue;
        // Named by the body whose geometry uses the set, as the user knows it.
        for (int k = 0; k < geometries.count; ++k) {
            const BaMDGeometry* g = geometries.data[k];
            if (g && !g->body.isNull() && g->vertices == set->name) {
                notFinite("Body", g->body);
                return false;
            }
        }
        notFinite("Vertex set", set->name);
        return false;
    }
    for (int i = 0; i < geometries.count; ++i) {
        const BaMDGeometry* g = geometries.data[i];
        // Covers the texture coordinates and every live material group's bone start and end
        // points.
        if (g && !finiteGeometry(*g)) {
            notFinite("Body", g->body);
            return false;
        }
    }
    return true;
}

// Checks in this order: bodies, materials, slider groups, vertex sets, geometries, includes.
// Bodies and materials are skipped when marked external. Null records are skipped throughout.
bool BaMDModel::checkNamesWritable() const {
    // The records the writer leaves out (external bodies or materials) are not checked.
    for (int i = 0; i < bodies.count && !bodiesExternal; ++i) {
        const BaMDBody* b = bodies.data[i];
        if (!b) continue;
        if (!bodyNameWritable(b->name) ||
            !leafNameWritable("BODY", "PARENT_NAME", b->parentName, "Body names cannot contain spaces."))
            return false;
    }
    for (int i = 0; i < materials.count && !materialsExternal; ++i) {
        const BaMDMaterial* m = materials.data[i];
        if (m && !leafNameWritable("MATERIAL", "NAME", m->name, "Material names cannot contain spaces.")) return false;
    }
    for (int i = 0; i < sliderGroups.count; ++i)
        if (sliderGroups.data[i] && !sliderGroupNamesWritable(*sliderGroups.data[i])) return false;
    for (int i = 0; i < vertexSets.count; ++i)
        if (vertexSets.data[i] && !namesWritable(*vertexSets.data[i])) return false;
    for (int i = 0; i < geometries.count; ++i)
        if (geometries.data[i] && !namesWritable(*geometries.data[i])) return false;
    for (int i = 0; i < includes.count; ++i) {
        const BaMDInclude* inc = includes.data[i];
        if (!inc) continue;
        if (!leafNameWritable("INCLUDE", "FILE_NAME", inc->fileName, nullptr)) return false;
        // The suffix ends up in body names.
        if (!inc->bodyNameSuffix.isNull() && !BaMDBodyNameTextValid(textOf(inc->bodyNameSuffix))) {
            BtStr reason;
            reason.format("Body name suffix \"%s\" has invalid characters.", BtBriefQuote(inc->bodyNameSuffix).c_str());
            refuseValue("INCLUDE", "BODY_NAME_SUFFIX", inc->bodyNameSuffix, reason);
            return false;
        }
        if (!leafNameWritable("INCLUDE", "BODY_NAME_SUFFIX", inc->bodyNameSuffix, nullptr)) return false;
    }
    return true;
}

bool BaMDModel::checkReferencesWritable() const {
    // The UNITS words are checked first, so a bad unit is reported before any name lookup.
    if (!unitsWordsWritable(*this)) return false;
    // Names the reader looks up as it goes: each body name, body id and material name
    // once, a parent before its children, a geometry's body and a group's material defined.
    BtFlatNameMap<char> names;
    if (!bodiesExternal) {
        names.reserve(static_cast<std::size_t>(bodies.count));
        // The body that repeats an earlier body's id, first in file order: ids sorted with
        // their places, one block for the whole model.
        std::vector<std::pair<int, int>> ids;
        ids.reserve(static_cast<std::size_t>(bodies.count));
        for (int i = 0; i < bodies.count; ++i)
            if (bodies.data[i] && !bodies.data[i]->name.isNull() && bodies.data[i]->id.isSet())
                ids.emplace_back(bodies.data[i]->id.get(), i);
        std::sort(ids.begin(), ids.end());
        int repeatsId = bodies.count;
        for (std::size_t k = 1; k < ids.size(); ++k)
            if (ids[k].first == ids[k - 1].first) repeatsId = std::min(repeatsId, ids[k].second);
        // The parent must already be in the map, that is, defined by an earlier body, unless it is
        // the reserved word. The parent lookup happens before this body's own name is inserted, so
        // a body naming itself as parent is refused as undefined.
        for (int i = 0; i < bodies.count; ++i) {
            const BaMDBody* b = bodies.data[i];
            if (!b || b->name.isNull()) continue;
            BtStr reason;
            if (!b->parentName.isNull() && !BaMDIsReservedBodyName(b->parentName) &&
                !names.contains(textOf(b->parentName)))
                reason.format("Body \"%s\" specifies an undefined parent body \"%s\".", BtBriefQuote(b->name).c_str(),
                              BtBriefQuote(b->parentName).c_str());
            else if (!names.insert(textOf(b->name), 1).second)
                reason.format("Multiple bodies have name \"%s\".", BtBriefQuote(b->name).c_str());
            else if (i == repeatsId)
                reason.format("Multiple bodies have id %d.", b->id.get());
            if (reason.isNull()) continue;
            refuseValue("BODY", "NAME", b->name, reason);
            return false;
        }
        for (int i = 0; i < geometries.count; ++i) {
            const BaMDGeometry* g = geometries.data[i];
            // Runs only after every body name is in the map. A geometry without a body is skipped
            // here.
            if (!g || g->body.isNull() || names.contains(textOf(g->body))) continue;
            BtStr reason;
            reason.format("A GEOMETRY section specifies an undefined body name (%s).", BtBriefQuote(g->body).c_str());
            refuseValue("GEOMETRY", "BODY", g->body, reason);
            return false;
        }
    }
    // The indices of every group, and its vertex set's size, as the reader's checks after
    // reading take them.
    for (int i = 0; i < geometries.count; ++i) {
        const BaMDGeometry* g = geometries.data[i];
        if (!g) continue;
        const char* bad = nullptr;
        BaMDForEachLive<BaMDMaterialGroup>(g->materialGroups, [&](const BaMDMaterialGroup* group) {
            // The geometry's texture coordinate count bounds each group's textured indices. The
            // first bad group's reason stops the later callbacks.
            if (!bad && group) bad = badIndex(*group, g->textureCoordinates.count);
        });
        if (!bad) continue;
        refuseValue("GEOMETRY", "BODY", g->body, bad);
        return false;
    }
    // A geometry without a body name is left to the writer, which fails on it.
    bool named = true;
    // Stops at the first geometry that is set but has a null body. Null geometry entries count as
    // named.
    for (int i = 0; i < geometries.count && named; ++i) named = !geometries.data[i] || !geometries.data[i]->body.isNull();
    BtMessageList found;
    if (named && !checkGeometries(found)) {
        BtStr reason;
        // Each message reached is put in front of the text gathered so far, so the last one
        // reached comes first. Example: reaching C, then B, then A gives "A B C".
        for (const BtMessage* m = found.head(); m; m = m->older())
            reason = reason.isNull() ? m->text() : m->text() + " " + reason;
        BtError("GEOMETRY cannot be written: %s", reason.c_str());
        return false;
    }
    // Each blend effect's slider in its group.
    BtFlatNameMap<int> groups;
    // Maps each named slider group to its index in sliderGroups, so the slider lookup below can
    // reach the group itself.
    groups.reserve(static_cast<std::size_t>(sliderGroups.count));
    for (int i = 0; i < sliderGroups.count; ++i)
        if (sliderGroups.data[i] && !sliderGroups.data[i]->name.isNull())
            groups.insert(textOf(sliderGroups.data[i]->name), i);
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* set = vertexSets.data[i];
        if (!set) continue;
        bool ok = true;
        BaMDForEachLive<BaMDBlendVEffects>(set->effects.blendEffects, [&](const BaMDBlendVEffects* b) {
            if (!ok || !b) return;
            // A null group name skips the lookup and is refused as an invalid group. A found group
            // is then searched for the slider name, and a null slider name is refused.
            const int* group = b->sliderGroup.isNull() ? nullptr : groups.find(textOf(b->sliderGroup));
            if (!group) {
                refuseValue("BLEND", "SLIDER_GROUP", b->sliderGroup,
                            BtStr("Invalid slider group '") + BtBriefQuote(b->sliderGroup) + "' used in the blend effects.");
                ok = false;
            } else if (b->sliderName.isNull() || sliderGroups.data[*group]->findSlider(b->sliderName) < 0) {
                refuseValue("BLEND", "SLIDER_NAME", b->sliderName,
                            BtStr("Invalid slider name '") + BtBriefQuote(b->sliderName) + "' used in the blend effects.");
                ok = false;
            }
        });
        if (!ok) return false;
    }
    // With external materials, the duplicate and reference checks on materials are skipped and
    // every earlier check has passed.
    if (materialsExternal) return true;
    names.clear();
    names.reserve(static_cast<std::size_t>(materials.count));
    for (int i = 0; i < materials.count; ++i) {
        const BaMDMaterial* m = materials.data[i];
        // insert reports false on a name already present. The second occurrence in file order is
        // the one reported.
        if (!m || m->name.isNull() || names.insert(textOf(m->name), 1).second) continue;
        BtStr reason;
        reason.format("Multiple materials have name \"%s\".", BtBriefQuote(m->name).c_str());
        refuseValue("MATERIAL", "NAME", m->name, reason);
        return false;
    }
    for (int i = 0; i < geometries.count; ++i) {
        const BaMDGeometry* g = geometries.data[i];
        if (!g) continue;
        bool ok = true;
        BaMDForEachLive<BaMDMaterialGroup>(g->materialGroups, [&](const BaMDMaterialGroup* group) {
            // Groups without a material are left alone here. Only a set material that no MATERIAL
            // record defines is refused.
            if (!ok || !group || group->material.isNull() || names.contains(textOf(group->material))) return;
            BtStr reason;
            reason = BtStr("Non-existant material '") + BtBriefQuote(group->material) + "' specified " +
                     "in MATERIAL_GROUP section.";
            refuseValue("MATERIAL_GROUP", "MATERIAL", group->material, reason);
            ok = false;
        });
        if (!ok) return false;
    }
    return true;
}

namespace {

// A field without text, on which the writer's stream would fail halfway through the record:
// refused before anything is written, with the message of that failure.
bool given(const BtStr& value) {
    if (!value.isNull()) return true;
    BtError("Unable to write file.");
    return false;
}

}  // namespace

// Checks one body on its own: the name and parent name must be set and pass the name rules, then
// the numbers, then the rotation order. No lookup against other bodies is made.
bool BaMDCheckRecord(const BaMDBody& body) {
    if (!given(body.name) || !bodyNameWritable(body.name) ||
        !given(body.parentName) ||
        !leafNameWritable("BODY", "PARENT_NAME", body.parentName, "Body names cannot contain spaces."))
        return false;
    if (!finite(body.coordSystem.translation, 3) || !finite(body.coordSystem.rotation, 3)) {
        notFinite("Body", body.name);
        return false;
    }
    if (!rotationOrderWritable(body.coordSystem.rotationOrder)) {
        refuseValue("BODY", "NAME", body.name, "Its rotation order is not the three axes, each once.");
        return false;
    }
    return true;
}

// Name rules first, then the optional colours, shininess and alpha, each checked only when set.
bool BaMDCheckRecord(const BaMDMaterial& material) {
    if (!given(material.name) ||
        !leafNameWritable("MATERIAL", "NAME", material.name, "Material names cannot contain spaces."))
        return false;
    bool ok = true;
    for (const BtOptional<BtPoint>* c : {&material.emission, &material.ambient, &material.diffuse, &material.specular})
        ok = ok && (!c->isSet() || finite(c->get()));
    ok = ok && (!material.shininess.isSet() || std::isfinite(material.shininess.get()));
    ok = ok && (!material.alpha.isSet() || std::isfinite(material.alpha.get()));
    if (!ok) notFinite("Material", material.name);
    return ok;
}

// Unlike the model check, a null suffix is refused here. The suffix must pass the body-name
// character rule before the line test.
bool BaMDCheckRecord(const BaMDInclude& include) {
    if (!given(include.fileName) ||
        !leafNameWritable("INCLUDE", "FILE_NAME", include.fileName, nullptr) ||
        !given(include.bodyNameSuffix))
        return false;
    // The suffix ends up in body names.
    if (!BaMDBodyNameTextValid(textOf(include.bodyNameSuffix))) {
        BtStr reason;
        reason.format("Body name suffix \"%s\" has invalid characters.", BtBriefQuote(include.bodyNameSuffix).c_str());
        refuseValue("INCLUDE", "BODY_NAME_SUFFIX", include.bodyNameSuffix, reason);
        return false;
    }
    return leafNameWritable("INCLUDE", "BODY_NAME_SUFFIX", include.bodyNameSuffix, nullptr);
}

namespace {

// The vertex index the reader takes in WEIGHTS and VECTORS: 1 and above.
bool effectIndexWritable(const char* record, const char* field, const BtStr& name, int vertex, const char* section) {
    if (vertex >= 1) return true;
    BtStr reason;
    reason.format("Invalid vertex index (%d) in %s section.", vertex, section);
    refuseValue(record, field, name, reason);
    return false;
}

}  // namespace

// Same tests as for a body's coordinate system, but the message names COORDINATE_SYSTEM, since
// there is no body name to report.
bool BaMDCheckRecord(const BaMDCoordinateSystem& coordSystem) {
    if (!finite(coordSystem.translation, 3) || !finite(coordSystem.rotation, 3)) {
        BtError("The COORDINATE_SYSTEM holds a number that is not finite (an overflow or an undefined result); "
                "nothing is written.");
        return false;
    }
    if (!rotationOrderWritable(coordSystem.rotationOrder)) {
        BtError("The COORDINATE_SYSTEM cannot be written: Its rotation order is not the three axes, each once.");
        return false;
    }
    return true;
}

// Every slider must be set before any name rule runs, so a null slider fails with the generic
// write message.
bool BaMDCheckRecord(const BaMDSliderGroup& group) {
    if (!given(group.name)) return false;
    for (int k = 0; k < group.sliders.count; ++k)
        if (!given(group.sliders.data[k])) return false;
    return sliderGroupNamesWritable(group);
}

// For each weight, in order, finiteness is tested before the index. The first weight that fails
// decides the message.
bool BaMDCheckRecord(const BaMDFlexVEffects& flex) {
    if (!given(flex.body) || !leafNameWritable("FLEX", "BODY", flex.body, "Body names cannot contain spaces."))
        return false;
    for (int i = 0; i < flex.weights.count; ++i) {
        if (!std::isfinite(flex.weights.data[i].weight)) {
            notFinite("The FLEX effect of body", flex.body);
            return false;
        }
        if (!effectIndexWritable("FLEX", "BODY", flex.body, flex.weights.data[i].vertex, "WEIGHTS")) return false;
    }
    return true;
}

// Both names must be set before either is held to the name rules. For each vector, finiteness is
// tested before the index.
bool BaMDCheckRecord(const BaMDBlendVEffects& blend) {
    if (!given(blend.sliderGroup) || !given(blend.sliderName) ||
        !leafNameWritable("BLEND", "SLIDER_GROUP", blend.sliderGroup, "Slider group names cannot contain spaces.") ||
        !leafNameWritable("BLEND", "SLIDER_NAME", blend.sliderName, "Slider names cannot contain spaces."))
        return false;
    for (int i = 0; i < blend.vectors.count; ++i) {
        if (!finite(blend.vectors.data[i].offset)) {
            notFinite("The BLEND effect of slider", blend.sliderName);
            return false;
        }
        if (!effectIndexWritable("BLEND", "SLIDER_NAME", blend.sliderName, blend.vectors.data[i].vertex, "VECTORS"))
            return false;
    }
    return true;
}

// Blend effects are checked before flex effects here, and the first failure stops further checks.
// ok keeps later callbacks from checking once one has failed.
bool BaMDCheckRecord(const BaMDVertexEffects& effects) {
    bool ok = true;
    BaMDForEachLive<BaMDBlendVEffects>(effects.blendEffects, [&](const BaMDBlendVEffects* b) {
        if (ok && b) ok = BaMDCheckRecord(*b);
    });
    BaMDForEachLive<BaMDFlexVEffects>(effects.flexEffects, [&](const BaMDFlexVEffects* f) {
        if (ok && f) ok = BaMDCheckRecord(*f);
    });
    return ok;
}

// Coordinates are checked before the effects. A null name passes, since leafNameWritable accepts
// null.
bool BaMDCheckRecord(const BaMDVertices& vertices) {
    // The name is written only when set.
    if (!leafNameWritable("VERTICES", "NAME", vertices.name, "Vertex group names cannot contain spaces."))
        return false;
    for (int i = 0; i < vertices.coordinates.count; ++i) {
        if (!finite(vertices.coordinates.data[i])) {
            notFinite("Vertex set", vertices.name);
            return false;
        }
    }
    return BaMDCheckRecord(vertices.effects);
}

namespace {

// The material must be set. Bones are checked before indices, and pairs bounds the texture
// coordinate indices as in badIndex.
bool groupWritable(const BaMDMaterialGroup& group, int pairs) {
    if (!given(group.material) ||
        !leafNameWritable("MATERIAL_GROUP", "MATERIAL", group.material, "Material names cannot contain spaces."))
        return false;
    for (int i = 0; i < group.bones.count; ++i) {
        if (!finite(group.bones.data[i].start) || !finite(group.bones.data[i].end)) {
            notFinite("The MATERIAL_GROUP of material", group.material);
            return false;
        }
    }
    if (const char* bad = badIndex(group, pairs)) {
        refuseValue("MATERIAL_GROUP", "MATERIAL", group.material, bad);
        return false;
    }
    return true;
}

}  // namespace

bool BaMDCheckRecord(const BaMDMaterialGroup& group) {
    // With no geometry to give a pair count, the largest int is used, so only the lower bound of 1
    // applies to texture coordinate indices.
    return groupWritable(group, std::numeric_limits<int>::max());
}

// The body must be set, while the vertex set name may be null. Texture coordinates are checked
// before the groups, and each group is bounded by this geometry's pair count.
bool BaMDCheckRecord(const BaMDGeometry& geometry) {
    if (!given(geometry.body) ||
        !leafNameWritable("GEOMETRY", "BODY", geometry.body, "Body names cannot contain spaces.") ||
        !leafNameWritable("GEOMETRY", "VERTICES", geometry.vertices, "Vertex group names cannot contain spaces."))
        return false;
    for (int i = 0; i < geometry.textureCoordinates.count; ++i) {
        const BaTextureCoords& t = geometry.textureCoordinates.data[i];
        if (!std::isfinite(t.u) || !std::isfinite(t.v)) {
            notFinite("Body", geometry.body);
            return false;
        }
    }
    bool ok = true;
    BaMDForEachLive<BaMDMaterialGroup>(geometry.materialGroups, [&](const BaMDMaterialGroup* group) {
        if (ok && group) ok = groupWritable(*group, geometry.textureCoordinates.count);
    });
    return ok;
}

// The scales are tested before the words, matching the order of the full model check.
bool BaMDCheckUnits(const BaMDModel& model) {
    if (!std::isfinite(model.lengthScale) || !std::isfinite(model.angleScale)) {
        BtError("The UNITS scale is not a finite number; nothing is written.");
        return false;
    }
    return unitsWordsWritable(model);
}
