// Round trip of OBJ documents: a document decoded from the fuzz bytes (coordinates from raw
// bits, group, material and library names from raw bytes, indices in and out of range) is
// written, to a memory stream or to a scratch file, and read back. The writer either
// refuses (a failed stream or a false answer, with an error posted and, for the file, the
// old file left as it was) or the reader gives back the same document: coordinates to the
// six decimals written, the same faces and lines with the same references, materials and
// groups. Compared after the format's own rules: elements of kind 0 (and of kinds the
// document does not know, which it keeps as not written) are not written, an empty group
// list reads as "[ungrouped]", a group line written for one list stands for every list of
// the same names, and an element without material after one with a material gets
// "default_material". A third of the inputs drive the record writers instead: one vertex
// with its group line (BaWFVertex::write) and one group line (BaWFWriteGroups), each read
// back as OBJ text (the group line before a vertex, whose groups it gives).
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

// Mostly a kind the format knows; now and then any number, which is never a face or a line.
int decodeKind(FuzzBytes& in) {
    return in.below(16) == 0 ? int(in.i32()) : int(in.below(3));
}

// The kinds as the caller set them, element by element.
void decode(FuzzBytes& in, BaWFObj& doc, std::vector<int>& kinds) {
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
        e.kind = decodeKind(in);
        const bool tex = in.flag(), normals = in.flag();
        for (std::size_t k = in.below(7); k > 0; --k) {
            e.addVertexIndex(decodeIndex(in, doc.vertexCount()));
            if (tex) e.setTexIndex(decodeIndex(in, doc.texVertexCount()));
            if (normals) e.setNormalIndex(decodeIndex(in, doc.normalCount()));
        }
        if (in.flag()) e.material = decodeName(in);
        e.groups = decodeGroups(in, doc);
        kinds.push_back(e.kind);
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

void compare(const BaWFObj& doc, const BaWFObj& back, const std::vector<int>& kinds) {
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
        const int kind = kinds[std::size_t(i)];
        if (kind != 1 && kind != 2) continue;
        expect(b < back.elementCount());
        const BaWFElement r = back.element(b++);
        expect(r.kind == kind && r.count == e.count && r.vertexIndices == e.vertexIndices &&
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

// The record writers: a refused record fails its stream with an error posted and writes
// nothing; a written one reads back with the same coordinates (to six decimals, the
// stream's default precision) and group names.
void recordWriters(FuzzBytes& in) {
    BaWFObj doc;
    for (std::size_t n = in.below(5); n > 0; --n) doc.addGroup(decodeName(in));
    const float x = in.realf(), y = in.realf(), z = in.realf();
    const BaWFVertex vertex{x, y, z, decodeGroups(in, doc)};
    const BaWFGroupList line = decodeGroups(in, doc);
    BtGlobalMessages.clear();

    auto readsBack = [&](const std::string& text, const BaWFGroupList& groups, const BaWFCoord& c) {
        BaWFObj back;
        BtMessageList list;
        std::istringstream stream(text);
        readBack(BaWFReadObj(back, stream, list), list);
        expect(back.vertexCount() == 1 && back.elementCount() == 0);
        expect(sortedNames(back.vertexGroups(0)) == sortedNames(groups));
        const BaWFCoord& b = back.vertexCoord(0);
        expect(written(c.x) == b.x && written(c.y) == b.y && written(c.z) == b.z);
    };
    std::ostringstream out;
    vertex.write(out);
    if (!out) {
        expect(FuzzPostedError(BtGlobalMessages) && out.str().empty());
        BtGlobalMessages.clear();
    } else {
        readsBack(out.str(), vertex.groups, BaWFCoord{x, y, z});
    }
    std::ostringstream groups;
    BaWFWriteGroups(groups, line);
    if (!groups) {
        expect(FuzzPostedError(BtGlobalMessages) && groups.str().empty());
        BtGlobalMessages.clear();
        return;
    }
    readsBack(groups.str() + "v 0 0 0\n", line, BaWFCoord{0, 0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const std::size_t mode = in.below(3);
    if (mode == 2) {
        recordWriters(in);
        BtGlobalMessages.clear();
        return 0;
    }
    const bool toFile = mode == 1;
    BaWFObj doc;
    std::vector<int> kinds;
    decode(in, doc, kinds);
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
    compare(doc, back, kinds);
    BtGlobalMessages.clear();
    return 0;
}
