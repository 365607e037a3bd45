// Round trip of the model data through the v2.00 description: a model built from the fuzz
// bytes (bodies, materials, polygons, textured polygons, triangle meshes and bones) is
// saved with BaModelData::saveV2 into a scratch file and loaded back with
// BaModelData::load. The save must refuse (answer false, post an error and leave the
// target as it was), or the load must succeed and give back the same bodies (id, parent
// and name, a blank read back as "_"), the same material names and, per body, the same
// geometry as the description keeps it: numbers at six significant digits; polygons with
// runs of equal positions made one (also across the closing edge) and those left below
// three corners gone, each up to where it starts; strips as the set of their oriented
// triangles that have three distinct corners (the save may split a strip whose swap flags
// it cannot write); bones; each corner with its texture coordinates and its skin weight
// and the body that weight goes to; a zero's sign is not kept (-0 equals 0, and the save
// shares equal values).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/material.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

void build(FuzzBytes& in, BaModelData& md) {
    md.addRootBody();
    std::vector<int> ids{0};
    for (size_t n = in.below(5); n > 0; --n) {
        BtCoordSystem frame = BtCoordSystem::identity;
        if (in.flag())
            for (int c = 0; c < 3; ++c) frame.m[3][c] = in.realf();
        const int id = in.below(4) ? static_cast<int>(ids.size()) : static_cast<int>(in.below(40));
        const std::string name = in.name();
        if (md.addBody(id, ids[in.below(ids.size())], name.c_str(), frame)) ids.push_back(id);
    }
    std::vector<int> materials;
    for (size_t n = in.below(3); n > 0; --n) {
        BaMaterial m;
        m.id = in.below(6) ? static_cast<int>(materials.size()) + 1 : static_cast<int>(in.below(4));
        m.name = FuzzStr(in.name());
        if (in.flag()) m.addDiffuseAttr()->red = in.realf();
        if (in.flag()) m.addAlphaAttr()->value = in.realf();
        if (in.flag()) {
            BaTexture t;
            t.fileName = FuzzStr(in.name());
            m.textures.append(t);
        }
        md.addMaterial(m);
        materials.push_back(m.id);
    }
    auto material = [&]() {
        return materials.empty() || !in.below(8) ? static_cast<int>(in.below(4))
                                                 : materials[in.below(materials.size())];
    };
    auto vertices = [&](BtDArray<BaVertex>& v) {
        v.setCount(static_cast<int>(in.below(6)));
        for (int i = 0; i < v.count; ++i) {
            // Some positions repeat an earlier one, so that welding and repeated corners
            // come up: raw bits seldom give two equal points.
            if (i > 0 && in.below(3) == 0)
                v.data[i].setPoint(v.data[in.below(static_cast<size_t>(i))]);
            else
                v.data[i].setPoint(BtPoint(in.realf(), in.realf(), in.realf()));
            if (in.below(4) == 0) v.data[i].addEffect(new BaVertexFlex2Effect(in.realf(), ids[in.below(ids.size())]));
        }
    };
    for (size_t n = in.below(6); n > 0 && !in.empty(); --n) {
        const int body = ids[in.below(ids.size())];
        switch (in.below(4)) {
            case 0: {
                BaPolygon p;
                p.bodyId = body;
                p.materialId = material();
                BtDArray<BaVertex> v;
                vertices(v);
                p.setVertices(v);
                md.addPolygon(body, p);
                break;
            }
            case 1: {
                BaTexturedPolygon p;
                p.bodyId = body;
                p.materialId = material();
                BtDArray<BaVertex> v;
                vertices(v);
                p.setVertices(v);
                BtDArray<BaTextureCoords> c(v.count);
                for (int i = 0; i < c.count; ++i) c.data[i] = BaTextureCoords(in.realf(), in.realf());
                p.setTextureCoords(c);
                md.addTexturedPolygon(body, p);
                break;
            }
            case 2: {
                BaTMesh m;
                m.bodyId = body;
                m.materialId = material();
                vertices(m.vertices);
                m.swapFlags.setCount(m.vertices.count);
                for (int i = 0; i < m.swapFlags.count; ++i) m.swapFlags.data[i] = in.below(4) == 0 ? 1 : 0;
                md.addTMesh(body, m);
                break;
            }
            default: {
                BaBone b;
                b.bodyId = body;
                b.materialId = material();
                b.start = BtPoint(in.realf(), in.realf(), in.realf());
                b.end = BtPoint(in.realf(), in.realf(), in.realf());
                md.addBone(b);
                break;
            }
        }
    }
}

// The bodies as "id parent name" lines, blanks in names read back as "_".
std::set<std::string> bodiesOf(const BaModelData& md) {
    std::set<std::string> out;
    for (int i = 1; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b) continue;
        std::string name(b->name().c_str(), static_cast<size_t>(b->name().length()));
        for (char& c : name)
            if (c == ' ') c = '_';
        out.insert(std::to_string(b->id()) + " " + std::to_string(b->parentId()) + " " + name);
    }
    return out;
}

std::set<std::string> materialNamesOf(const BaModelData& md) {
    std::set<std::string> out;
    for (BtListIterator<BaMaterial*> it(md.materials); it; ++it)
        if (*it && (*it)->name != "bone_material")
            out.emplace((*it)->name.c_str(), static_cast<size_t>((*it)->name.length()));
    return out;
}

template <class T>
size_t slotsOf(const BaBodyElementList<T>& list) {
    return std::min<size_t>(list.slots.size(), static_cast<size_t>(list.count));
}

// A number as the description writes it; -0 counts as 0: the save shares equal corners and
// texture coordinate pairs by value, and -0 equals 0.
std::string written(float v) {
    if (v == 0.0f) v = 0.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// A corner as the description keeps it: position, skin weight and the body it goes to (a
// flex weight goes to the parent of the corner's body), texture coordinates when given.
std::string cornerOf(const BaBody& body, const BaVertex& v, const BaTextureCoords* uv) {
    std::string out = written(v.x) + " " + written(v.y) + " " + written(v.z);
    for (int i = 0; i < v.effects.count; ++i) {
        const Ba_VertexEffect* e = v.effects.data[i];
        if (!e) continue;
        if (e->kind == Ba_VertexEffect::Flex)
            out += " w" + written(static_cast<const BaVertexFlexEffect*>(e)->weight) + ">" +
                   std::to_string(body.parentId());
        else if (e->kind == Ba_VertexEffect::Flex2)
            out += " w" + written(static_cast<const BaVertexFlex2Effect*>(e)->weight) + ">" +
                   std::to_string(static_cast<const BaVertexFlex2Effect*>(e)->bodyId);
    }
    if (uv) out += " uv " + written(uv->u) + " " + written(uv->v);
    return out;
}

// Positions only decide which corners are one: the reader and the load drop a repeated
// corner by its position.
std::string positionOf(const std::string& corner) {
    size_t blanks = 0, i = 0;
    for (; i < corner.size(); ++i)
        if (corner[i] == ' ' && ++blanks == 3) break;
    return corner.substr(0, i);
}

// A polygon's corners with runs of one position made one (the first stays), also across
// the closing edge; empty below three; started at its least rotation.
std::string polygonKey(std::vector<std::string> c) {
    std::vector<std::string> kept;
    for (std::string& x : c)
        if (kept.empty() || positionOf(kept.back()) != positionOf(x)) kept.push_back(std::move(x));
    while (kept.size() > 1 && positionOf(kept.back()) == positionOf(kept.front())) kept.pop_back();
    if (kept.size() < 3) return {};
    std::vector<std::string> best;
    for (size_t r = 0; r < kept.size(); ++r) {
        std::vector<std::string> turned(kept.begin() + static_cast<std::ptrdiff_t>(r), kept.end());
        turned.insert(turned.end(), kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(r));
        if (best.empty() || turned < best) best = std::move(turned);
    }
    std::string out = "polygon";
    for (const std::string& x : best) out += " | " + x;
    return out;
}

// A body's geometry as a sorted list of element keys.
std::multiset<std::string> geometryOf(const BaBody& body) {
    std::multiset<std::string> out;
    std::vector<std::string> corners;
    for (size_t i = 0; i < slotsOf(body.polygonList); ++i) {
        const BaPolygon* p = body.polygonList.slots[i];
        if (!p) continue;
        corners.clear();
        for (int k = 0; k < p->vertices.count; ++k) corners.push_back(cornerOf(body, p->vertices.data[k], nullptr));
        if (std::string key = polygonKey(corners); !key.empty()) out.insert(key);
    }
    for (size_t i = 0; i < slotsOf(body.texturedPolygonList); ++i) {
        const BaTexturedPolygon* p = body.texturedPolygonList.slots[i];
        if (!p) continue;
        corners.clear();
        for (int k = 0; k < p->vertices.count; ++k)
            corners.push_back(
                cornerOf(body, p->vertices.data[k], k < p->textureCoords.count ? &p->textureCoords.data[k] : nullptr));
        if (std::string key = polygonKey(corners); !key.empty()) out.insert(key);
    }
    for (size_t i = 0; i < slotsOf(body.tmeshList); ++i) {
        const BaTMesh* m = body.tmeshList.slots[i];
        if (!m) continue;
        corners.clear();
        for (int k = 0; k < m->vertices.count; ++k) corners.push_back(cornerOf(body, m->vertices.data[k], nullptr));
        BaMDStripWalk walk(m->swapFlags.data, m->swapFlags.count, m->vertices.count);
        int a, b, c;
        while (walk.next(&a, &b, &c)) {
            std::string t[3] = {corners[static_cast<size_t>(a)], corners[static_cast<size_t>(b)],
                                corners[static_cast<size_t>(c)]};
            if (positionOf(t[0]) == positionOf(t[1]) || positionOf(t[1]) == positionOf(t[2]) ||
                positionOf(t[0]) == positionOf(t[2]))
                continue;
            // One orientation, started at its least corner.
            size_t least = 0;
            for (size_t k = 1; k < 3; ++k)
                if (t[k] < t[least]) least = k;
            out.insert("triangle | " + t[least] + " | " + t[(least + 1) % 3] + " | " + t[(least + 2) % 3]);
        }
    }
    for (size_t i = 0; i < slotsOf(body.boneList); ++i) {
        const BaBone* b = body.boneList.slots[i];
        if (!b) continue;
        out.insert("bone " + written(b->start.x) + " " + written(b->start.y) + " " + written(b->start.z) + " " +
                   written(b->end.x) + " " + written(b->end.y) + " " + written(b->end.z));
    }
    return out;
}

std::map<int, std::multiset<std::string>> geometriesOf(const BaModelData& md) {
    std::map<int, std::multiset<std::string>> out;
    for (int i = 1; i < md.bodies.count; ++i)
        if (const BaBody* b = md.bodies.data[i]) {
            std::multiset<std::string> g = geometryOf(*b);
            if (!g.empty()) out[b->id()] = std::move(g);
        }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaModelData md;
    build(in, md);
    BtGlobalMessages.clear();

    const std::string path = FuzzScratchFile("model.mdl");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "old";
    if (!md.saveV2(path.c_str())) {
        // A refusal: an error, and the target as it was.
        if (!BtHasError(BtGlobalMessages) || FuzzFileText(path) != "old") __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }
    if (BtHasError(BtGlobalMessages)) __builtin_trap();
    BtGlobalMessages.clear();

    BaModelData back;
    if (!back.load(path.c_str()) || BtHasError(BtGlobalMessages)) __builtin_trap();
    if (bodiesOf(back) != bodiesOf(md)) __builtin_trap();
    if (materialNamesOf(back) != materialNamesOf(md)) __builtin_trap();
    if (geometriesOf(back) != geometriesOf(md)) {
        // Both sides, to tell the lost or changed element.
        for (const auto* side : {&md, &back}) {
            std::fprintf(stderr, side == &md ? "--- saved\n" : "--- loaded\n");
            for (const auto& [id, elements] : geometriesOf(*side))
                for (const std::string& e : elements) std::fprintf(stderr, "%d: %s\n", id, e.c_str());
        }
        __builtin_trap();
    }
    BtGlobalMessages.clear();
    return 0;
}
