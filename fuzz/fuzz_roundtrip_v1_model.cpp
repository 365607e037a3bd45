// Round trip of the v1 model file: a model built from the fuzz bytes (bodies, materials,
// lights, lighting models and one or more elements of every kind the file holds) is
// written with BaModelData::writeV1 and read back with BaModelData::read. The writer must
// refuse (answer false, fail its stream and post an error), or the model read back must
// equal the one written, numbers compared as written (six decimals) and after the file's
// own rules: a blank in a body name reads back as "_", repeated flex effects of a vertex
// are summed, repeated vertices of a polygon dropped, a spot exponent clipped to 0..128,
// a light's specular colour and a lighting model's quadratic attenuation are not written,
// a mesh has a swap flag per vertex, texture entries keep only their file name.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

// ---- Building the model ----------------------------------------------------------------

struct Builder {
    // Holds only a reference to the fuzz bytes, so a Builder must not outlive the FuzzBytes it was
    // given.
    explicit Builder(FuzzBytes& bytes) : in(bytes) {}

    // Every draw takes the next bytes, so the order of the calls in build fixes what each byte
    // means; reordering them changes which models the corpus reaches.
    FuzzBytes& in;
    // Starts with 0, the root body that build adds first; an id is pushed only after addBody
    // accepts it, so every entry names a body the model holds.
    std::vector<int> bodyIds{0};
    // Ids of the materials handed to addMaterial, in order, pushed whether or not the model kept
    // them; an id can repeat when a raw one meets a counted one.
    std::vector<int> materialIds;

    // Mostly an id the model holds, now and then any.
    int bodyId() { return in.below(8) ? bodyIds[in.below(bodyIds.size())] : in.i32() % 64; }
    // With no materials yet, or one time in eight, a raw id: i32() % 8 keeps the sign of the int,
    // so it lies in -7..7. The same holds for bodyId's % 64, giving -63..63.
    int materialId() {
        if (materialIds.empty() || !in.below(8)) return in.i32() % 8;
        return materialIds[in.below(materialIds.size())];
    }

    // Six outcomes over five effect kinds: cases 3 and 4 both make a flex2 effect, so it comes up
    // twice as often. Blend effects always name group "g" and slider "s"; the dump leaves them
    // out, so their offsets never decide a comparison.
    Ba_VertexEffect* effect() {
        switch (in.below(6)) {
            case 0: {
                auto* e = new BaVertexMorphL1V2Effect;
                e->op = BtPoint(in.realf(), in.realf(), in.realf());
                e->vn = in.i32();
                e->lv = in.realf();
                e->uv = in.realf();
                return e;
            }
            case 1: {
                auto* e = new BaVertexBulgeEffect;
                e->bo = BtPoint(in.realf(), in.realf(), in.realf());
                e->bc = BtPoint(in.realf(), in.realf(), in.realf());
                e->br = in.realf();
                e->vn = in.i32();
                e->fv = in.realf();
                return e;
            }
            case 2:
                return new BaVertexFlexEffect(in.realf());
            case 3:
            case 4:
                return new BaVertexFlex2Effect(in.realf(), bodyId());
            default: {
                return new BaVertexBlendEffect(BtPoint(in.realf(), in.realf(), in.realf()), BtStr("g"), BtStr("s"));
            }
        }
    }

    // One vertex in four sits at (1,1,1), so neighbouring vertices of a polygon often share a
    // position and keptVertices has runs to drop.
    void vertex(BaVertex& v) {
        // Repeated positions now and then, so that the polygon reader's rule comes up.
        if (in.below(4) == 0)
            v.setPoint(BtPoint(1, 1, 1));
        else
            v.setPoint(BtPoint(in.realf(), in.realf(), in.realf()));
        // Zero to two effects; kinds may repeat, which is what makes the dump's merging of flex
        // weights matter.
        for (size_t n = in.below(3); n > 0; --n) v.addEffect(effect());
    }

    template <class V>
    void vertices(BtDArray<V>& out) {
        // Zero to five vertices, filled in place after setCount; an element with no vertices still
        // goes to the model.
        out.setCount(static_cast<int>(in.below(6)));
        for (int i = 0; i < out.count; ++i) vertex(out.data[i]);
    }

    // Coordinates are filled in place; callers pass the vertex count, for textured polygons now
    // and then one more or one fewer, so a coordinate count that disagrees with the vertices
    // reaches the writer.
    void coords(BtDArray<BaTextureCoords>& out, int n) {
        out.setCount(n);
        for (int i = 0; i < n; ++i) out.data[i] = BaTextureCoords(in.realf(), in.realf());
    }

    // Bodies come first because every later element, bone and muscle draws its ids from bodyIds;
    // materials then, so elements can name them, then lighting models, lights and elements.
    void build(BaModelData& md) {
        // The root takes id 0, matching the first entry of bodyIds.
        md.addRootBody();
        for (size_t n = in.below(5); n > 0; --n) {
            BtCoordSystem frame = BtCoordSystem::identity;
            // Half the time all twelve entries (three rotation rows and the origin row) come from
            // raw floats, NaN and infinities included; otherwise the identity.
            if (in.flag())
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 3; ++c) frame.m[r][c] = in.realf();
            // The next id is the count of accepted ids, so a body refused by addBody leaves the
            // same id to be tried on the next pass.
            const int id = static_cast<int>(bodyIds.size());
            const std::string name = in.name();
            BaBody body;
            body.setId(id);
            // The parent is drawn from accepted ids only, so it exists when the body is added.
            body.setParentId(bodyIds[in.below(bodyIds.size())]);
            body.setName(BtStr(name.data(), static_cast<int>(name.size())));
            body.setBaseCoordSystem(frame);
            if (md.addBody(body)) bodyIds.push_back(id);
        }
        for (size_t n = in.below(4); n > 0; --n) {
            BaMaterial m;
            // Five times in six the next counted id (the first is 1); otherwise i32() % 4, in
            // -3..3, which may collide with a counted id.
            m.id = in.below(6) ? static_cast<int>(materialIds.size()) + 1 : in.i32() % 4;
            const std::string name = in.name();
            m.name = BtStr(name.data(), static_cast<int>(name.size()));
            m.transparent = in.flag();
            // Up to three attributes, drawn independently, so the same attribute kind can be added
            // twice.
            for (size_t k = in.below(4); k > 0; --k) {
                Ba_MatRGBAttr* colour = nullptr;
                switch (in.below(6)) {
                    case 0:
                        colour = m.addEmissionAttr();
                        break;
                    case 1:
                        colour = m.addAmbientAttr();
                        break;
                    case 2:
                        colour = m.addDiffuseAttr();
                        break;
                    case 3:
                        colour = m.addSpecularAttr();
                        break;
                    case 4:
                        m.addShininessAttr()->value = in.realf();
                        break;
                    default:
                        m.addAlphaAttr()->value = in.realf();
                        break;
                }
                // Only the four colour cases set colour; shininess and alpha took their value in
                // the switch.
                if (colour) {
                    colour->red = in.realf();
                    colour->green = in.realf();
                    colour->blue = in.realf();
                }
            }
            // Up to two textures; imageKind is set one time in eight and is otherwise left as the
            // BaTexture default; unit lies in -1..1.
            for (size_t k = in.below(3); k > 0; --k) {
                BaTexture t;
                const std::string file = in.text(12);
                t.fileName = BtStr(file.data(), static_cast<int>(file.size()));
                if (in.below(8) == 0) t.imageKind = static_cast<int>(in.below(3));
                t.type = static_cast<int>(in.below(3));
                t.unit = static_cast<int>(in.below(3)) - 1;
                m.textures.append(t);
            }
            md.addMaterial(m);
            materialIds.push_back(m.id);
        }
        // Zero to two lighting models, each with any i32 id, so ids can repeat or be negative.
        for (size_t n = in.below(3); n > 0; --n) {
            BaLightingModel g;
            g.id = in.i32();
            g.on = in.flag();
            for (size_t k = in.below(4); k > 0; --k) {
                switch (in.below(3)) {
                    case 0:
                        g.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, in.realf(), in.realf(), in.realf()));
                        break;
                    case 1:
                        g.addAttribute(BaLightLocalViewerAttr(in.realf()));
                        break;
                    default:
                        // All three attenuation terms are set; the dump compares only constant and
                        // linear, since the file does not hold the quadratic one.
                        g.addAttribute(BaLightAttenuationAttr(in.realf(), in.realf(), in.realf()));
                        break;
                }
            }
            md.addLightingModel(g);
        }
        // Zero to two lights with any i32 id and up to four attributes of any kind, repeats
        // included.
        for (size_t n = in.below(3); n > 0; --n) {
            BaLight l;
            l.id = in.i32();
            l.on = in.flag();
            for (size_t k = in.below(5); k > 0; --k) {
                switch (in.below(6)) {
                    case 0:
                        l.addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, in.realf(), in.realf(), in.realf()));
                        break;
                    case 1:
                        l.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, in.realf(), in.realf(), in.realf()));
                        break;
                    case 2:
                        l.addAttribute(
                            BaLightSpecularAttr(Ba_LightAttr::Specular, in.realf(), in.realf(), in.realf()));
                        break;
                    case 3:
                        l.addAttribute(BaLightPosAttr(in.realf(), in.realf(), in.realf(), in.realf()));
                        break;
                    case 4:
                        l.addAttribute(BaLightSpotDirectionAttr(Ba_LightAttr::SpotDirection, in.realf(), in.realf(),
                                                                in.realf()));
                        break;
                    default:
                        l.addAttribute(BaLightSpotLightAttr(in.realf(), in.realf()));
                        break;
                }
            }
            md.addLight(l);
        }
        // Elements: each kind now and then, several of a kind at times.
        for (size_t n = in.below(10); n > 0 && !in.empty(); --n) {
            // body and material go into the element's own fields and may name nothing the model
            // holds; slot is always an accepted body id and is the body the element is filed
            // under.
            const int body = bodyId();
            const int material = materialId();
            const int slot = bodyIds[in.below(bodyIds.size())];
            switch (in.below(7)) {
                case 0: {
                    BaBone b;
                    b.bodyId = body;
                    b.materialId = material;
                    b.start = BtPoint(in.realf(), in.realf(), in.realf());
                    b.end = BtPoint(in.realf(), in.realf(), in.realf());
                    // A bone is added only when body indexes an existing entry of md.bodies, a
                    // bounds and null check against the array itself.
                    if (md.bodies.count > body && body >= 0 && md.bodies.data[body]) md.addBone(b);
                    break;
                }
                case 1: {
                    BaPolygon p;
                    p.bodyId = body;
                    p.materialId = material;
                    p.sFlag = in.flag();
                    BtDArray<BaVertex> v;
                    vertices(v);
                    p.setVertices(v);
                    md.addPolygon(slot, p);
                    break;
                }
                case 2: {
                    BaTexturedPolygon p;
                    p.bodyId = body;
                    p.materialId = material;
                    p.sFlag = in.flag();
                    BtDArray<BaVertex> v;
                    vertices(v);
                    p.setVertices(v);
                    BtDArray<BaTextureCoords> c;
                    // One time in four the coordinate count is off by -1, 0 or +1 from the vertex
                    // count; otherwise equal.
                    coords(c, v.count + (in.below(4) == 0 ? static_cast<int>(in.below(3)) - 1 : 0));
                    p.setTextureCoords(c);
                    md.addTexturedPolygon(slot, p);
                    break;
                }
                case 3: {
                    BaTMesh m;
                    m.bodyId = body;
                    m.materialId = material;
                    vertices(m.vertices);
                    // One time in four the swap flag count is 0..3 regardless of the vertices; the
                    // dump reads a missing flag as 0.
                    m.swapFlags.setCount(in.below(4) == 0 ? static_cast<int>(in.below(4)) : m.vertices.count);
                    for (int i = 0; i < m.swapFlags.count; ++i) m.swapFlags.data[i] = in.i32();
                    md.addTMesh(slot, m);
                    break;
                }
                case 4: {
                    BaTexturedTMesh m;
                    m.bodyId = body;
                    m.materialId = material;
                    vertices(m.vertices);
                    m.swapFlags.setCount(m.vertices.count);
                    for (int i = 0; i < m.swapFlags.count; ++i) m.swapFlags.data[i] = in.i32();
                    BtDArray<BaTextureCoords> c;
                    coords(c, m.vertices.count);
                    m.setTextureCoords(c);
                    md.addTexturedTMesh(slot, m);
                    break;
                }
                case 5: {
                    // Guards the direct index into md.bodies below; the polygon is created only
                    // when slot names a body there.
                    if (slot < 0 || slot >= md.bodies.count || !md.bodies.data[slot]) break;
                    auto* p = new BaFlexiblePolygon;
                    p->bodyId = body;
                    p->materialId = material;
                    p->otherBodyId = in.i32();
                    vertices(p->vertices);
                    for (int i = 0; i < p->vertices.count; ++i) p->vertices.data[i].mode = in.i32();
                    // The polygon is listed on the model and attached to its body, so both hold
                    // the same pointer.
                    md.flexiblePolygons.push_back(p);
                    md.bodies.data[slot]->addFlexiblePolygon(p);
                    break;
                }
                default: {
                    auto* m = new BaMuscle;
                    m->materialId = material;
                    // Names up to 90 bytes, longer than the other names drawn here.
                    const std::string name = in.name(90);
                    m->name = BtStr(name.data(), static_cast<int>(name.size()));
                    // Zero to three body ids, each usually an accepted id but now and then any in
                    // -63..63.
                    for (size_t k = in.below(4); k > 0; --k) m->bodyIds.append(bodyId());
                    md.muscles.push_back(m);
                    break;
                }
            }
        }
    }
};

// ---- The model as the file holds it ------------------------------------------------------

// A number as the writer writes it, read back as the reader reads it.
float asWritten(float v) {
    char text[64];
    // Fixed notation with six decimals, as the writer writes; for example 0.1234567 becomes
    // "0.123457" and reads back as the float nearest 0.123457.
    auto r = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 6);
    // If the text does not fit, the value is compared unchanged.
    if (r.ec != std::errc()) return v;
    double d = 0;
    std::from_chars(text, r.ptr, d);
    return static_cast<float>(d);
}

struct Dump {
    // One text built for the whole model; two models are equal for this test exactly when their
    // texts match.
    std::string s;
    void num(float v) {
        char text[64];
        // Goes through asWritten first, so 1.0000001f and 1.0f both give "1.000000 " and compare
        // equal.
        auto r = std::to_chars(text, text + sizeof text, static_cast<double>(asWritten(v)), std::chars_format::fixed, 6);
        s.append(text, r.ptr);
        s.push_back(' ');
    }
    void num(int v) {
        // Integers are written exactly; each number ends with a space so adjacent numbers cannot
        // run together.
        s += std::to_string(v);
        s.push_back(' ');
    }
    void point(const BtPoint& p) {
        num(p.x);
        num(p.y);
        num(p.z);
    }
    void text(const BtStr& t) {
        // "<null>" keeps a null string apart from an empty one; the '|' marks where the text ends.
        s += t.isNull() ? std::string("<null>") : std::string(t.c_str(), static_cast<size_t>(t.length()));
        s.push_back('|');
    }
    void tag(const char* t) { s += t; }

    // The effects as the reader gives them back: flex effects merged into the first, flex2
    // effects per second body, blend effects left out.
    void vertex(const BaVertex& v) {
        point(v);
        // kind 2 is a flex effect (body left 0), kind 3 a flex2 effect keyed by its body id.
        struct Flex {
            int kind, body;
            float weight;
        };
        std::vector<Flex> merged;
        std::string others;
        // Morph and bulge effects go into a separate text so that they follow all merged flex
        // entries, in their own order.
        Dump rest;
        std::vector<int> order;  // positions of merged flexes among the other effects
        for (int i = 0; i < v.effects.count; ++i) {
            const Ba_VertexEffect* e = v.effects.data[i];
            if (!e) continue;
            if (const auto* f = dynamic_cast<const BaVertexFlexEffect*>(e)) {
                bool found = false;
                for (Flex& m : merged)
                    if (m.kind == 2) {
                        // Weights are summed as written: flex weights 0.1 and 0.2 give one entry
                        // with the float sum of asWritten(0.1) and asWritten(0.2).
                        m.weight += asWritten(f->weight);
                        found = true;
                        break;
                    }
                if (!found) merged.push_back({2, 0, asWritten(f->weight)});
            } else if (const auto* f2 = dynamic_cast<const BaVertexFlex2Effect*>(e)) {
                bool found = false;
                for (Flex& m : merged)
                    if (m.kind == 3 && m.body == f2->bodyId) {
                        m.weight += asWritten(f2->weight);
                        found = true;
                        break;
                    }
                if (!found) merged.push_back({3, f2->bodyId, asWritten(f2->weight)});
            } else if (const auto* m = dynamic_cast<const BaVertexMorphL1V2Effect*>(e)) {
                rest.tag("morph ");
                rest.point(m->op);
                rest.num(m->vn);
                rest.num(m->lv);
                rest.num(m->uv);
            } else if (const auto* b = dynamic_cast<const BaVertexBulgeEffect*>(e)) {
                rest.tag("bulge ");
                rest.point(b->bo);
                rest.point(b->bc);
                rest.num(b->br);
                rest.num(b->vn);
                rest.num(b->fv);
            }
        }
        // Merged sums are kept as floats; the text of a sum is compared as the reader
        // stores it (its own float), not through another write.
        for (const Flex& m : merged) {
            tag(m.kind == 2 ? "flex " : "flex2 ");
            num(m.body);
            char text[64];
            auto r = std::to_chars(text, text + sizeof text, static_cast<double>(m.weight), std::chars_format::fixed, 6);
            s.append(text, r.ptr);
            s.push_back(' ');
        }
        // Merged flex entries first in order of first appearance, then morph and bulge effects;
        // ';' closes the vertex so effects of neighbours cannot be confused.
        s += rest.s;
        s.push_back(';');
    }
};

// Positions are equal when all three coordinates write the same text, the test the reader's rule
// is mirrored with.
bool samePosition(const BtPoint& a, const BtPoint& b) {
    return asWritten(a.x) == asWritten(b.x) && asWritten(a.y) == asWritten(b.y) && asWritten(a.z) == asWritten(b.z);
}

// The polygon reader's rule: runs of one position keep their first vertex, and a last
// vertex at the first one's position goes.
std::vector<int> keptVertices(const BtDArray<BaVertex>& v) {
    // For positions A A B A: index 0 is kept, 1 repeats A and goes, 2 (B) is kept, 3 (A) is kept
    // against B, then dropped because it matches the first, leaving 0 and 2.
    std::vector<int> kept;
    for (int k = 0; k < v.count; ++k)
        if (kept.empty() || !samePosition(v.data[k], v.data[kept.back()])) kept.push_back(k);
    // Only one last vertex is checked against the first; an empty list stays empty.
    if (!kept.empty() && samePosition(v.data[kept.back()], v.data[kept.front()])) kept.pop_back();
    return kept;
}

// Both the written model and the one read back pass through here; each section starts on its own
// line with a letter, and lists are walked in their stored order, so a reordering by the reader
// shows up as a mismatch.
std::string dump(const BaModelData& md) {
    Dump d;
    // Index 0, the root body, is skipped; null slots from refused or unused ids are skipped too.
    for (int i = 1; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b) continue;
        d.tag("X ");
        d.num(b->id());
        d.num(b->parentId());
        BtStr name(b->name());
        // Blanks become "_" on this side, as the file writes them, so the written model's name
        // matches the one read back.
        if (!name.isNull()) name.replaceAll(" ", "_");
        d.text(name);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) d.num(b->baseFrame().m[r][c]);
    }
    for (BtListIterator<BaMaterial*> it(md.materials); it; ++it) {
        const BaMaterial& m = **it;
        d.tag("\nM ");
        d.num(m.id);
        d.text(m.name);
        d.num(m.transparent ? 1 : 0);
        for (BtListIterator<Ba_MatAttr*> a(m.attributes); a; ++a) {
            // The attribute kind is written before its values so two attributes with the same
            // numbers but different kinds differ.
            d.num((*a)->kind);
            if (const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(*a)) {
                d.num(c->red);
                d.num(c->green);
                d.num(c->blue);
            } else if (const auto* f = dynamic_cast<const Ba_MatFAttr*>(*a)) {
                d.num(f->value);
            }
        }
        for (int t = 0; t < m.textures.count; ++t) {
            d.tag("tex ");
            // Only imageKind and the name are compared; type and unit are set by the builder but
            // left out here.
            d.num(m.textures.data[t].imageKind);
            // The name as the file gives it: a reader told the file's folder keeps that text
            // beside the name it joins to the folder.
            const BaTexture& texture = m.textures.data[t];
            // The read model's file name is joined to the folder, so the text it read is used when
            // present; the built model has none and falls back to fileName.
            d.text(texture.fileNameText.isNull() ? texture.fileName : texture.fileNameText);
        }
    }
    for (BtListIterator<BaLightingModel*> it(md.lightingModels); it; ++it) {
        const BaLightingModel& g = **it;
        d.tag("\nG ");
        d.num(g.id);
        d.num(g.on ? 1 : 0);
        for (BtListIterator<Ba_LightAttr*> a(g.attributes); a; ++a) {
            // Only local viewer, attenuation and ambient entries are compared; any other attribute
            // of a lighting model adds nothing.
            if (const auto* lv = dynamic_cast<const BaLightLocalViewerAttr*>(*a)) {
                d.tag("lv ");
                d.num(lv->value);
            } else if (const auto* at = dynamic_cast<const BaLightAttenuationAttr*>(*a)) {
                d.tag("at ");
                d.num(at->constant);
                d.num(at->linear);
            } else if (const auto* am = dynamic_cast<const Ba_LightRGBAttr*>(*a);
                       am && (*a)->kind == Ba_LightAttr::Ambient) {
                d.tag("am ");
                d.num(am->red);
                d.num(am->green);
                d.num(am->blue);
            }
        }
    }
    for (BtListIterator<BaLight*> it(md.lights); it; ++it) {
        const BaLight& l = **it;
        d.tag("\nI ");
        d.num(l.id);
        d.num(l.on ? 1 : 0);
        for (BtListIterator<Ba_LightAttr*> a(l.attributes); a; ++a) {
            const int kind = (*a)->kind;
            if (const auto* c = dynamic_cast<const Ba_LightRGBAttr*>(*a);
                c && (kind == Ba_LightAttr::Diffuse || kind == Ba_LightAttr::Ambient)) {
                d.num(kind);
                d.num(c->red);
                d.num(c->green);
                d.num(c->blue);
            } else if (const auto* p = dynamic_cast<const BaLightPosAttr*>(*a)) {
                d.tag("pos ");
                d.num(p->x);
                d.num(p->y);
                d.num(p->z);
                d.num(p->w);
            } else if (const auto* v = dynamic_cast<const Ba_LightVectorAttr*>(*a); v && kind == 6) {
                d.tag("dir ");
                d.num(v->x);
                d.num(v->y);
                d.num(v->z);
            } else if (const auto* s = dynamic_cast<const BaLightSpotLightAttr*>(*a)) {
                d.tag("spot ");
                // Clamped after writing: an exponent of 300 compares as 128, one of -5 as 0.
                float e = asWritten(s->exponent);
                if (e < 0) e = 0;
                if (e > 128) e = 128;
                d.num(e);
                d.num(s->cutoff);
            }
        }
    }
    for (const BaBone* b : md.bones) {
        d.tag("\nB ");
        d.num(b->bodyId);
        d.num(b->materialId);
        d.point(b->start);
        d.point(b->end);
    }
    // Each vertex carries its swap flag, 0 past the end of swapFlags: with two flags and four
    // vertices, vertices 2 and 3 show 0.
    auto mesh = [&](const BaTMesh& m, const BaTextureCoords* coords) {
        d.num(m.bodyId);
        d.num(m.materialId);
        for (int i = 0; i < m.vertices.count; ++i) {
            d.num(i < m.swapFlags.count ? m.swapFlags.data[i] : 0);
            // coords is indexed by vertex, so a textured mesh must hold a coordinate for each
            // vertex.
            if (coords) {
                d.num(coords[i].u);
                d.num(coords[i].v);
            }
            d.vertex(m.vertices.data[i]);
        }
    };
    for (const BaTMesh* m : md.tMeshes) {
        d.tag("\nT ");
        mesh(*m, nullptr);
    }
    for (const BaTexturedTMesh* m : md.texturedTMeshes) {
        d.tag("\nt ");
        mesh(*m, m->coords.get());
    }
    auto polygon = [&](const BaPolygon& p, const BtDArray<BaTextureCoords>* coords) {
        d.num(p.sFlag ? 1 : 0);
        d.num(p.bodyId);
        d.num(p.materialId);
        // Only kept vertices appear, and coordinates are taken by the same original index, so each
        // stays paired with its vertex.
        for (int k : keptVertices(p.vertices)) {
            if (coords) {
                d.num(coords->data[k].u);
                d.num(coords->data[k].v);
            }
            d.vertex(p.vertices.data[k]);
        }
    };
    for (const BaPolygon* p : md.polygons) {
        d.tag("\nF ");
        polygon(*p, nullptr);
    }
    for (const BaTexturedPolygon* p : md.texturedPolygons) {
        d.tag("\nP ");
        polygon(*p, &p->textureCoords);
    }
    for (const BaFlexiblePolygon* p : md.flexiblePolygons) {
        d.tag("\nf ");
        d.num(p->bodyId);
        d.num(p->materialId);
        d.num(p->otherBodyId);
        // Flexible polygons keep every vertex with its mode; the polygon rule of dropping repeated
        // positions is not applied to them.
        for (int i = 0; i < p->vertices.count; ++i) {
            d.num(p->vertices.data[i].mode);
            d.vertex(p->vertices.data[i]);
        }
    }
    for (const BaMuscle* m : md.muscles) {
        d.tag("\nm ");
        d.num(m->materialId);
        d.text(m->name);
        // Every body id of the muscle, in list order, raw ones included.
        for (BtListIterator<int> it(m->bodyIds); it; ++it) d.num(*it);
    }
    return d.s;
}

}  // namespace

// Build, write, then read back and compare; a mismatch or broken contract ends the run with a
// trap, and every path clears the global messages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaModelData md;
    Builder builder(in);
    builder.build(md);
    BtGlobalMessages.clear();  // refusals while building (bodies of a taken id) are no concern

    std::ostringstream out;
    const bool wrote = md.writeV1(out);
    if (!wrote || out.fail()) {
        // A refusal: false, a failed stream and an error, all three.
        if (wrote || !out.fail() || !BtHasError(BtGlobalMessages)) __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }
    // A write that answers true must post no error.
    if (BtHasError(BtGlobalMessages)) __builtin_trap();
    BtGlobalMessages.clear();

    BaModelData back;
    std::istringstream text(out.str());
    // The folder "." is passed so texture names are joined to it and the read model keeps the text
    // it read, which the dump compares.
    if (!back.read(text, BtStr(".")) || BtHasError(BtGlobalMessages)) __builtin_trap();
    // The full texts must match; any field the file keeps that differs after its rules ends the
    // run here.
    if (dump(back) != dump(md)) __builtin_trap();
    BtGlobalMessages.clear();
    return 0;
}
