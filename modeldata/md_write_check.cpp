// The check made before a model description is written: only finite numbers (the reader
// refuses "inf" and "nan") and only names that the reader gives back from their lines.
#include <cmath>
#include <string_view>

#include "modeldata/md_geometry.h"
#include "modeldata/md_list_walk.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertices.h"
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
    return lineValue(text) && text.length() > 0 && text.c_str()[0] != '#' && text.c_str()[0] != '}';
}

bool namesWritable(const BaMDVertices& set, const BtStr** bad) {
    *bad = &set.name;
    if (!lineValue(set.name)) return false;
    bool ok = true;
    BaMDForEachLive<BaMDFlexVEffects>(set.effects.flexEffects, [&](const BaMDFlexVEffects* f) {
        if (ok && f && !lineValue(f->body)) {
            ok = false;
            *bad = &f->body;
        }
    });
    BaMDForEachLive<BaMDBlendVEffects>(set.effects.blendEffects, [&](const BaMDBlendVEffects* b) {
        if (!ok || !b) return;
        if (!lineValue(b->sliderGroup)) {
            ok = false;
            *bad = &b->sliderGroup;
        } else if (!lineValue(b->sliderName)) {
            ok = false;
            *bad = &b->sliderName;
        }
    });
    return ok;
}

bool namesWritable(const BaMDGeometry& g, const BtStr** bad) {
    *bad = &g.vertices;
    if (!lineValue(g.body) || !lineValue(g.vertices)) return false;
    bool ok = true;
    BaMDForEachLive<BaMDMaterialGroup>(g.materialGroups, [&](const BaMDMaterialGroup* group) {
        if (ok && group && !lineValue(group->material)) {
            ok = false;
            *bad = &group->material;
        }
    });
    return ok;
}

void unwritableName(const BtStr& name) {
    BtError("The name \"%s\" cannot be written so that it reads back; nothing is written.",
            BtBriefQuote(name).c_str());
}

void notFinite(const char* what, const BtStr& name) {
    BtError("%s \"%s\" holds a number that is not finite (an overflow or an undefined result); nothing is written.",
            what, BtBriefQuote(name).c_str());
}

}  // namespace

bool BaMDModel::checkWritable() const {
    if (!checkNamesWritable()) return false;
    if (!std::isfinite(lengthScale) || !std::isfinite(angleScale)) {
        BtError("The UNITS scale is not a finite number; nothing is written.");
        return false;
    }
    for (int i = 0; i < bodies.count; ++i) {
        const BaMDBody* b = bodies.data[i];
        if (b && !(finite(b->coordSystem.translation, 3) && finite(b->coordSystem.rotation, 3))) {
            notFinite("Body", b->name);
            return false;
        }
    }
    for (int i = 0; i < materials.count; ++i) {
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
        if (g && !finiteGeometry(*g)) {
            notFinite("Body", g->body);
            return false;
        }
    }
    return true;
}

bool BaMDModel::checkNamesWritable() const {
    for (int i = 0; i < bodies.count; ++i) {
        const BaMDBody* b = bodies.data[i];
        if (!b) continue;
        for (const BtStr* name : {&b->name, &b->parentName}) {
            if (!lineValue(*name)) {
                unwritableName(*name);
                return false;
            }
        }
    }
    for (int i = 0; i < materials.count; ++i) {
        const BaMDMaterial* m = materials.data[i];
        if (m && !lineValue(m->name)) {
            unwritableName(m->name);
            return false;
        }
    }
    for (int i = 0; i < sliderGroups.count; ++i) {
        const BaMDSliderGroup* g = sliderGroups.data[i];
        if (!g) continue;
        if (!lineValue(g->name)) {
            unwritableName(g->name);
            return false;
        }
        for (int k = 0; k < g->sliders.count; ++k) {
            if (!blockLine(g->sliders.data[k])) {
                unwritableName(g->sliders.data[k]);
                return false;
            }
        }
    }
    const BtStr* bad = nullptr;
    for (int i = 0; i < vertexSets.count; ++i) {
        if (vertexSets.data[i] && !namesWritable(*vertexSets.data[i], &bad)) {
            unwritableName(*bad);
            return false;
        }
    }
    for (int i = 0; i < geometries.count; ++i) {
        if (geometries.data[i] && !namesWritable(*geometries.data[i], &bad)) {
            unwritableName(*bad);
            return false;
        }
    }
    for (int i = 0; i < includes.count; ++i) {
        const BaMDInclude* inc = includes.data[i];
        if (!inc) continue;
        for (const BtStr* text : {&inc->fileName, &inc->bodyNameSuffix}) {
            if (!lineValue(*text)) {
                unwritableName(*text);
                return false;
            }
        }
    }
    return true;
}
