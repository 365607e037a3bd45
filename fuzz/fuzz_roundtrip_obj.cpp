// Round trip of OBJ documents: a document decoded from the fuzz bytes (coordinates from raw
// bits, group, material and library names from raw bytes, indices in and out of range) is
// written, to a memory stream or to a scratch file, and read back. The writer either
// refuses (a failed stream or a false answer, with an error posted and, for the file, the
// old file left as it was) or the reader gives back the same document: coordinates to the
// six decimals written, the same faces and lines with the same references, materials and
// groups. Compared after the format's own rules: elements of kind 0 are not written, an
// empty group list reads as "[ungrouped]", a group line written for one list stands for
// every list of the same names, and an element without material after one with a material
// gets "default_material".
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_reader.h"
#include "wavefront/wf_obj_writer.h"

namespace {

BtStr decodeName(FuzzBytes& in) {
    switch (in.below(8)) {
        case 0:
            return BtStr();
        case 1:
            return FuzzStr(in.text());
        default:
            return FuzzStr(in.name());
    }
}

BaWFGroupList decodeGroups(FuzzBytes& in, const BaWFObj& doc) {
    BaWFGroupList list;
    if (doc.groups().empty()) return list;
    for (std::size_t n = in.below(4); n > 0; --n) list.push_back(doc.groups()[in.below(doc.groups().size())]);
    return list;
}

// Now and then any number or one past the list; mostly an index into it, so that most
// documents get as far as the elements.
int decodeIndex(FuzzBytes& in, int count) {
    switch (in.below(24)) {
        case 0:
            return in.i32();
        case 1:
            return count + 1;
        default:
            return count > 0 ? 1 + int(in.below(std::size_t(count))) : 1;
    }
}

void decode(FuzzBytes& in, BaWFObj& doc) {
    if (in.flag()) doc.mtllib = decodeName(in);
    for (std::size_t n = in.below(5); n > 0; --n) doc.addGroup(decodeName(in));
    for (std::size_t n = in.below(10); n > 0; --n) {
        const float x = in.realf(), y = in.realf(), z = in.realf();
        doc.addVertex(BaWFVertex{x, y, z, decodeGroups(in, doc)});
    }
    // The format has no group lines for texture vertices and normals.
    for (std::size_t n = in.below(4); n > 0; --n) {
        const float x = in.realf(), y = in.realf(), z = in.realf();
        doc.addTexVertex(BaWFVertex{x, y, z});
    }
    for (std::size_t n = in.below(4); n > 0; --n) {
        const float x = in.realf(), y = in.realf(), z = in.realf();
        doc.addNormal(BaWFVertex{x, y, z});
    }
    for (std::size_t n = in.below(10); n > 0; --n) {
        BaWFElement e;
        e.kind = int(in.below(3));
        const bool tex = in.flag(), normals = in.flag();
        for (std::size_t k = in.below(7); k > 0; --k) {
            e.addVertexIndex(decodeIndex(in, doc.vertexCount()));
            if (tex) e.setTexIndex(decodeIndex(in, doc.texVertexCount()));
            if (normals) e.setNormalIndex(decodeIndex(in, doc.normalCount()));
        }
        if (in.flag()) e.material = decodeName(in);
        e.groups = decodeGroups(in, doc);
        doc.addElement(e);
    }
}

// The value a coordinate reads back as: its six-decimal text, parsed.
float written(float v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6f", double(v));
    return std::strtof(text, nullptr);
}

std::vector<std::string> sortedNames(const BaWFGroupList& list) {
    std::vector<std::string> names;
    for (const BaWFGroup* g : list) names.emplace_back(g->name.c_str(), std::size_t(g->name.length()));
    if (names.empty()) names.emplace_back("[ungrouped]");
    std::sort(names.begin(), names.end());
    return names;
}

void expect(bool condition) {
    if (!condition) __builtin_trap();
}

// A read back that failed: what the reader said, then the trap.
void readBack(bool ok, const BtMessageList& list) {
    if (ok) return;
    for (const BtMessage* m = list.head(); m; m = m->older()) std::fprintf(stderr, "read back: %s\n", m->text().c_str());
    __builtin_trap();
}

void compareCoords(int count, int backCount, const BaWFCoord& (BaWFObj::*coord)(int) const, const BaWFObj& doc,
                   const BaWFObj& back) {
    expect(count == backCount);
    for (int i = 0; i < count; ++i) {
        const BaWFCoord& a = (doc.*coord)(i);
        const BaWFCoord& b = (back.*coord)(i);
        expect(written(a.x) == b.x && written(a.y) == b.y && written(a.z) == b.z);
    }
}

void compare(const BaWFObj& doc, const BaWFObj& back) {
    expect(doc.mtllib == back.mtllib);
    compareCoords(doc.vertexCount(), back.vertexCount(), &BaWFObj::vertexCoord, doc, back);
    compareCoords(doc.texVertexCount(), back.texVertexCount(), &BaWFObj::texVertexCoord, doc, back);
    compareCoords(doc.normalCount(), back.normalCount(), &BaWFObj::normalCoord, doc, back);
    for (int i = 0; i < doc.vertexCount(); ++i) expect(sortedNames(doc.vertexGroups(i)) == sortedNames(back.vertexGroups(i)));

    std::vector<BtStr> materials;
    bool hadMaterial = false;
    int b = 0;
    for (int i = 0; i < doc.elementCount(); ++i) {
        const BaWFElement e = doc.element(i);
        if (e.kind != 1 && e.kind != 2) continue;
        expect(b < back.elementCount());
        const BaWFElement r = back.element(b++);
        expect(r.kind == e.kind && r.count == e.count && r.vertexIndices == e.vertexIndices &&
               r.texIndices == e.texIndices && r.normalIndices == e.normalIndices);
        BtStr material = e.material;
        if (material.isNull() && hadMaterial) material = BtStr("default_material");
        hadMaterial = hadMaterial || !material.isNull();
        expect(r.material == material);
        if (!material.isNull() && std::find(materials.begin(), materials.end(), material) == materials.end())
            materials.push_back(material);
        expect(sortedNames(e.groups) == sortedNames(r.groups));
    }
    expect(b == back.elementCount());
    expect(back.materialNames == materials);
    expect(back.paramVertices.empty() && back.surfaces.empty() && back.bezierCurves.empty() &&
           back.bsplineCurves.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const bool toFile = in.flag();
    BaWFObj doc;
    decode(in, doc);
    BtGlobalMessages.clear();

    BaWFObj back;
    BtMessageList list;
    if (toFile) {
        const std::string path = FuzzScratchFile("roundtrip.obj");
        const char* const old = "old contents\n";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
        if (!BaWFWriteObjFile(doc, FuzzStr(path), list)) {
            expect(FuzzPostedError(list) && FuzzFileText(path) == old);
            return 0;
        }
        readBack(back.readFile(path.c_str(), list), list);
    } else {
        std::ostringstream out;
        BaWFWriteObj(doc, out);
        if (!out) {
            expect(FuzzPostedError(BtGlobalMessages) && out.str().empty());
            BtGlobalMessages.clear();
            return 0;
        }
        std::istringstream text(out.str());
        readBack(BaWFReadObj(back, text, list), list);
    }
    compare(doc, back);
    BtGlobalMessages.clear();
    return 0;
}
