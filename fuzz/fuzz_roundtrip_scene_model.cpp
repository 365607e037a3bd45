// Builds a scene model from the fuzz bytes (units, materials, slider groups, bodies with
// their frames, vertices with skin weights and blend offsets, polygons, textured polygons,
// strips and bones, texture entries of the materials whose names come from raw bytes), saves it to memory and loads the text back. The save either refuses
// (an error posted, the stream failed) or the load gives back the same model, numbers to the
// six significant digits the file holds, after the format's own rules: blanks in names are
// written as "_", the base frame keeps only its rotation and origin, a skin weight of 0 is
// no weight, a blend offset that found no slider is left out, sliders come back sorted and
// once each, elements come back grouped by material, and the load's cleaning of repeated
// vertices and degenerate elements holds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/empty_directory.h"
#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/vertex_effect.h"
#include "scene/body_element.h"
#include "scene/bone.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/slider_group.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"

namespace {

// A float as the file gives it back: six significant digits, read as a float.
float written(float f) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(f));
    return std::strtof(text, nullptr);
}

// The text of a number after the round trip, for comparisons (-0 counts as 0).
std::string canon(float f) {
    float w = written(f);
    if (w == 0.0f) w = 0.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(w));
    return text;
}

std::string recordName(const BtStr& name) {
    const BtStr r = BaMDRecordName(name);
    return r.isNull() ? std::string("(null)") : std::string(r.c_str(), r.length());
}

// ---- building

// A number: mostly a short decimal, so that whole models get past the writer's checks to
// the load; now and then one from raw bits (NaN, infinities, -0, denormals, extremes).
float number(FuzzBytes& in) {
    const uint8_t kind = in.byte();
    if (kind < 40) return in.realf();
    const int16_t whole = static_cast<int16_t>(in.byte() | (in.byte() << 8));
    return static_cast<float>(whole) / static_cast<float>(1 + (kind & 7) * 10);
}

BagMaterial* decodeMaterial(FuzzBytes& in, int id) {
    BaMDMaterial md;
    md.name = FuzzStr(in.name());
    auto color = [&](BtOptional<BtPoint>& slot) {
        if (in.flag()) slot.set(BtPoint(number(in), number(in), number(in)));
    };
    color(md.emission);
    color(md.ambient);
    color(md.diffuse);
    color(md.specular);
    if (in.flag()) md.shininess.set(number(in));
    if (in.flag()) md.alpha.set(number(in));
    auto* m = new BagMaterial(md, id);
    // Texture entries as a load keeps those of images that did not load: written back from
    // the entry, names and all.
    const int textures = static_cast<int>(in.below(3));
    for (int i = 0; i < textures; ++i) {
        BagTextureEntry entry;
        entry.name = FuzzStr(in.name());
        if (in.flag()) entry.alphaOverrideImage = FuzzStr(in.name());
        entry.kind = static_cast<int>(in.below(3));
        entry.unit = in.flag() ? -1 : static_cast<int>(in.byte()) - 8;
        m->textureEntries.append(entry);
    }
    return m;
}

void decodeBase(FuzzBytes& in, BagBody* b) {
    float angles[3];
    for (float& a : angles) a = in.flag() ? number(in) : 0.0f;
    BtMatrix3x3 r;
    BtEulerToMatrix3x3(&r, angles, BaMDDefaultRotationOrder);
    BtCoordSystem base = BtCoordSystem::identity;
    base.setRotationAndOrigin(r, BtPoint(number(in), number(in), number(in)));
    b->base = base;
    b->drawMatrix = base;
}

void decodeVertices(FuzzBytes& in, BagBody* b, const std::vector<int>& ids, const BagModel& model) {
    const int n = static_cast<int>(in.below(8));
    for (int i = 0; i < n; ++i) {
        auto* v = new BagVertex();
        v->set(number(in), number(in), number(in));
        const int effects = static_cast<int>(in.below(4));
        for (int k = 0; k < effects; ++k) {
            const size_t kind = in.below(3);
            if (kind == 0) {
                v->addEffect(new BagVertexFlexEffect(number(in)));
            } else if (kind == 1) {
                // Mostly a body of the model; now and then any id.
                const int target = in.byte() ? ids[in.below(ids.size())] : static_cast<int>(in.byte()) - 8;
                v->addEffect(new BagVertexFlex2Effect(number(in), target));
            } else if (model.sliderGroups.count > 0) {
                // A blend towards a slider the model holds.
                const BagSliderGroup* g = model.sliderGroups.data[in.below(static_cast<size_t>(model.sliderGroups.count))];
                if (g->sliders.count == 0) continue;
                const BagSlider& slider = g->sliders.data[in.below(static_cast<size_t>(g->sliders.count))];
                const BaVertexBlendEffect pattern(BtPoint(number(in), number(in), number(in)), g->name, slider.name);
                v->addEffect(new BagVertexBlendEffect(pattern, model.sliderGroups));
            }
        }
        b->vertices.append(v);
    }
}

BagMaterial* pickMaterial(FuzzBytes& in, const BagModel& model) {
    const int n = model.materials.count;
    const size_t k = in.below(static_cast<size_t>(n) + 1);
    return k == 0 ? nullptr : model.materials.data[k - 1];
}

void decodeElements(FuzzBytes& in, BagBody* b, const BagModel& model) {
    const int n = static_cast<int>(in.below(6));
    for (int e = 0; e < n; ++e) {
        const int kind = static_cast<int>(in.below(4));
        const int count = b->vertices.count ? static_cast<int>(in.below(7)) : 0;
        BtDArray<BagVertex*> list;
        for (int k = 0; k < count; ++k)
            list.append(b->vertices.data[in.below(static_cast<size_t>(b->vertices.count))]);
        std::vector<BagTexCoord> coords(static_cast<size_t>(count));
        for (BagTexCoord& c : coords) c.u = number(in), c.v = number(in);
        Bag_BodyElement* made = nullptr;
        switch (kind) {
            case 0: {
                auto* p = new BagPolygon();
                p->setVertices(list);
                made = p;
                break;
            }
            case 1: {
                auto* p = new BagTexturedPolygon();
                p->setVertices(list);
                p->setTextureCoords(coords.data(), count);
                made = p;
                break;
            }
            case 2: {
                auto* s = new BagTMesh();
                s->setVertices(list, BtArray<int>());
                made = s;
                break;
            }
            default: {
                auto* s = new BagTexturedTMesh();
                s->setVertices(list, BtArray<int>());
                s->setTextureCoords(coords.data(), count);
                made = s;
                break;
            }
        }
        made->material = pickMaterial(in, model);
        b->addElement(made);
    }
    const int bones = static_cast<int>(in.below(3));
    for (int i = 0; i < bones; ++i) {
        BagBone bone(BtPoint(number(in), number(in), number(in)), BtPoint(number(in), number(in), number(in)));
        bone.material = pickMaterial(in, model);
        b->addBone(bone);
    }
}

void decodeModel(FuzzBytes& in, BagModel& model) {
    model.reset();
    static const char* const lengths[] = {"INCHES", "METERS"};
    static const char* const angles[] = {"RADIANS", "DEGREES"};
    model.lengthUnits = in.byte() ? lengths[in.below(2)] : FuzzStr(in.name());
    model.lengthScale = in.flag() ? 1.0f : number(in);
    model.angleUnits = in.byte() ? angles[in.below(2)] : FuzzStr(in.name());
    model.angleScale = in.flag() ? 1.0f : number(in);
    model.combineVertexNormals = in.flag();
    const int materials = static_cast<int>(in.below(4));
    for (int i = 0; i < materials; ++i) model.materials.append(decodeMaterial(in, i + 1));
    const int groups = static_cast<int>(in.below(3));
    for (int i = 0; i < groups; ++i) {
        BaMDSliderGroup record;
        record.name = FuzzStr(in.name());
        BtDArray<BtStr> names;
        const int sliders = static_cast<int>(in.below(4));
        for (int k = 0; k < sliders; ++k) names.append(FuzzStr(in.name()));
        record.setSliders(names);
        auto* g = new BagSliderGroup();
        g->id = i + 1;
        g->set(record);
        model.sliderGroups.append(g);
    }
    std::vector<int> ids{0};
    const int bodies = 1 + static_cast<int>(in.below(6));
    for (int i = 0; i < bodies; ++i) {
        const int id = 1 + static_cast<int>(in.below(40));
        BagBody* parent = model.body(ids[in.below(ids.size())]);
        BagBody* b = model.createBody(parent, id);
        if (!b) continue;
        b->bodyName = FuzzStr(in.name());
        decodeBase(in, b);
        ids.push_back(id);
    }
    // Skin weights may name any body, so the geometry follows once every body is there.
    for (size_t i = 1; i < ids.size(); ++i) {
        BagBody* b = model.body(ids[i]);
        decodeVertices(in, b, ids, model);
        decodeElements(in, b, model);
    }
    model.body(0)->updateGlobal();
}

// ---- comparing

std::string point(const BtPoint& p) {
    return canon(p.x) + " " + canon(p.y) + " " + canon(p.z);
}

// A vertex as the file holds it: its position and its skin weights by body id (a weight
// towards the parent under the parent's id), weights of 0 left out, sorted.
std::string vertexText(const BagVertex* v, const BagBody& b) {
    std::string s = point(*v);
    std::vector<std::string> weights;
    for (int k = 0; k < v->effects.count; ++k) {
        const Bag_VertexEffect* e = v->effects.data[k];
        int target = -1;
        float w = 0.0f;
        if (e->kind == Ba_VertexEffect::Flex) {
            target = b.parentId();
            w = static_cast<const BagVertexFlexEffect*>(e)->weight;
        } else if (e->kind == Ba_VertexEffect::Flex2) {
            target = static_cast<const BagVertexFlex2Effect*>(e)->body;
            w = static_cast<const BagVertexFlex2Effect*>(e)->weight;
        } else if (e->kind == Ba_VertexEffect::Blend) {
            // Named by group and slider, as the file names them. One that found no slider
            // (its group's name is first taken by a group without that slider) moves
            // nothing, and the file leaves it out.
            const auto* blend = static_cast<const BagVertexBlendEffect*>(e);
            if (blend->group && blend->sliderIndex >= 0 && blend->sliderIndex < blend->group->sliders.count)
                weights.push_back("blend " + recordName(blend->group->name) + "/" +
                                  recordName(blend->group->sliders.data[blend->sliderIndex].name) + " " +
                                  point(blend->offset));
            continue;
        } else {
            continue;
        }
        if (written(w) == 0.0f) continue;
        weights.push_back(std::to_string(target) + ":" + canon(w));
    }
    std::sort(weights.begin(), weights.end());
    for (const std::string& w : weights) s += " " + w;
    return s;
}

std::string materialName(const BagMaterial* m) {
    return m ? recordName(m->name) : std::string("(none)");
}

// The body's elements and bones, one text each, sorted: the file groups them by material.
// As the load does, a polygon loses each vertex at the (written) place of the one before it,
// and of the first for the last; a strip loses each vertex that repeats the one before it
// (one index written twice in a row); an element left with fewer than three goes.
std::vector<std::string> geometry(const BagBody& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.usedElementCount; ++i) {
        const Bag_BodyElement* e = b.elements.data[i];
        if (!e) continue;
        int n = 0;
        BagVertex* const* vs = BagElementVertexPointers(*e, n);
        const BagTexCoord* c = nullptr;
        if (e->kind == Bag_BodyElement::TexturedPolygon)
            c = static_cast<const BagTexturedPolygon*>(e)->textureCoords.get();
        if (e->kind == Bag_BodyElement::TexturedTMesh)
            c = static_cast<const BagTexturedTMesh*>(e)->textureCoords.get();
        std::vector<int> kept;
        const bool polygon = e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon;
        for (int k = 0; k < n; ++k) {
            if (!kept.empty() && (polygon ? point(*vs[k]) == point(*vs[kept.back()]) : vs[k] == vs[kept.back()]))
                continue;
            kept.push_back(k);
        }
        if (polygon && kept.size() > 1 && point(*vs[kept.front()]) == point(*vs[kept.back()])) kept.pop_back();
        if (kept.size() < 3) continue;
        std::string s = std::to_string(e->kind) + " " + materialName(e->material) + " |";
        for (int k : kept) {
            s += " [" + vertexText(vs[k], b);
            if (c) s += " uv " + canon(c[k].u) + " " + canon(c[k].v);
            s += "]";
        }
        out.push_back(s);
    }
    for (int i = 0; i < b.bones.count; ++i) {
        const BagBone& bone = b.bones.data[i];
        out.push_back("bone " + materialName(bone.material) + " " + point(bone.start) + " " + point(bone.end));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string materialText(const BagMaterial& m) {
    BaMDMaterial md;
    m.storeTo(md);
    std::string s = recordName(m.name);
    for (const BtOptional<BtPoint>* c : {&md.emission, &md.ambient, &md.diffuse, &md.specular})
        s += c->isSet() ? " (" + point(c->get()) + ")" : " -";
    s += md.shininess.isSet() ? " " + canon(md.shininess.get()) : " -";
    s += md.alpha.isSet() ? " " + canon(md.alpha.get()) : " -";
    return s;
}

// The texture entries as the file gives them back: the names as written (a load joins a
// relative name to the file's folder, keeping the text it read), kind and unit (the file
// holds a unit above 0 only; any other reads back as unset).
std::string textureText(const BagMaterial& m, bool loaded) {
    std::string s;
    for (int i = 0; i < m.textureEntries.count; ++i) {
        const BagTextureEntry& e = m.textureEntries.data[i];
        const BtStr& name = loaded ? e.nameText : e.name;
        const BtStr& alpha = loaded ? e.alphaOverrideText : e.alphaOverrideImage;
        s += "[" + (name.isNull() ? std::string("(null)") : std::string(name.c_str(), name.length())) + "|" +
             (alpha.isNull() ? std::string("(null)") : std::string(alpha.c_str(), alpha.length())) + "|" + std::to_string(e.kind) + "|" +
             std::to_string(e.unit > 0 ? e.unit : -1) + "]";
    }
    return s;
}

bool sameFrame(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= 1e-3f)) return false;
    for (int j = 0; j < 3; ++j)
        if (written(a.m[3][j]) != written(b.m[3][j])) return false;
    return true;
}

// The failed condition's line goes to standard error before the trap, to tell the cases apart.
#define check(ok)                                                              \
    do {                                                                       \
        if (!(ok)) {                                                           \
            std::fprintf(stderr, "round trip failed at line %d\n", __LINE__); \
            __builtin_trap();                                                  \
        }                                                                      \
    } while (0)

void compare(BagModel& model, BagModel& back) {
    check(back.lengthUnits == model.lengthUnits && back.angleUnits == model.angleUnits);
    check(written(back.lengthScale) == written(model.lengthScale));
    check(written(back.angleScale) == written(model.angleScale));
    check(back.combineVertexNormals == model.combineVertexNormals);
    check(back.numMaterials() == model.numMaterials());
    for (int i = 0; i < model.materials.count; ++i) {
        const BagMaterial* m = model.materials.data[i];
        const BagMaterial* r = back.material(i + 1);
        check(m && r && materialText(*m) == materialText(*r));
        check(textureText(*m, false) == textureText(*r, true));
    }
    check(back.sliderGroups.count == model.sliderGroups.count);
    for (int i = 0; i < model.sliderGroups.count; ++i) {
        const BagSliderGroup* g = model.sliderGroups.data[i];
        const BagSliderGroup* r = back.sliderGroups.data[i];
        check(r->name == g->name);
        // The file's sliders come back in ascending byte order, each name once.
        std::vector<std::string> names, read;
        for (int k = 0; k < g->sliders.count; ++k) names.emplace_back(g->sliders.data[k].name.c_str(), g->sliders.data[k].name.length());
        for (int k = 0; k < r->sliders.count; ++k) read.emplace_back(r->sliders.data[k].name.c_str(), r->sliders.data[k].name.length());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        check(read == names);
    }
    check(back.bodyCount == model.bodyCount);
    for (int id = 1; id < model.bodies.count; ++id) {
        const BagBody* b = model.bodies.data[id];
        if (!b) continue;
        const BagBody* r = back.body(id);
        check(r != nullptr);
        check(recordName(r->bodyName) == recordName(b->bodyName));
        check(r->parentId() == b->parentId());
        check(sameFrame(r->base, b->base));
        check(geometry(*r) == geometry(*b));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BagModel model;
    decodeModel(in, model);
    BtGlobalMessages.clear();
    std::ostringstream out;
    const bool wrote = model.write(out);
    if (!wrote) {
        // A refusal says why and fails the stream.
        check(FuzzPostedError(BtGlobalMessages) && !out.good());
        BtGlobalMessages.clear();
        return 0;
    }
    check(out.good());
    BtGlobalMessages.clear();
    BagModel back;
    back.editingOnly = true;
    std::istringstream text(out.str());
    check(back.read(text, BtStr(FuzzEmptyDirectory().c_str())));
    compare(model, back);
    BtGlobalMessages.clear();
    return 0;
}
