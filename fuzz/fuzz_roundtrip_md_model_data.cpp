// Round trip of the model data through the v2.00 description: a model built from the fuzz
// bytes (bodies, materials, polygons, textured polygons, triangle meshes and bones) is
// saved with BaModelData::saveV2 into a scratch file and loaded back with
// BaModelData::load. The save must refuse (answer false, post an error and leave the
// target as it was), or the load must succeed and give back the same bodies (id, parent
// and name, a blank read back as "_") and the same material names. The geometry goes
// through the description's vertex sets, whose welding and splitting this target does not
// undo: its elements are not compared.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/material.h"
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
    auto material = [&]() { return materials.empty() || !in.below(8) ? static_cast<int>(in.below(4)) : materials[in.below(materials.size())]; };
    auto vertices = [&](BtDArray<BaVertex>& v) {
        v.setCount(static_cast<int>(in.below(6)));
        for (int i = 0; i < v.count; ++i) {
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
        if (*it && (*it)->name != "bone_material") out.emplace((*it)->name.c_str(), static_cast<size_t>((*it)->name.length()));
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
    BtGlobalMessages.clear();
    return 0;
}
