// Round trip of MTL material libraries: a library decoded from the fuzz bytes (colours and
// values from raw bits, material and map names from raw bytes, empty entries now and then)
// is written, to a memory stream or to a scratch file, and read back. The writer either
// refuses (a failed stream or a false answer, with an error posted and, for the file, the
// old file left as it was) or the reader gives back the same materials in the same order
// with the same values. Compared after the format's own rules: empty entries are not
// written, a colour has no alpha (it reads back as 1), and the text a material keeps for
// its object is not part of the file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"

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

BtStr decodeMap(FuzzBytes& in) {
    switch (in.below(6)) {
        case 0:
        case 1:
            return BtStr();
        case 2:
            return FuzzStr(in.text());
        case 3:
            return FuzzStr("-" + in.name());
        default:
            return FuzzStr(in.name() + (in.flag() ? ".png" : " " + in.name()));
    }
}

void decode(FuzzBytes& in, BaWFMaterialLib& lib) {
    for (std::size_t n = in.below(6); n > 0; --n) {
        if (in.below(8) == 0) {
            lib.materials.append(nullptr);
            continue;
        }
        auto m = std::make_unique<BaWFMaterial>(decodeName(in));
        if (in.flag()) m->extraText = FuzzStr(in.text());
        for (BtOptional<BtFColor>* c : {&m->ambient, &m->diffuse, &m->specular}) {
            if (!in.flag()) continue;
            const float r = in.realf(), g = in.realf(), b = in.realf();
            c->set(BtFColor(r, g, b, in.flag() ? 1.0f : in.realf()));
        }
        if (in.flag()) m->shininess.set(in.realf());
        if (in.flag()) m->dissolve.set(in.realf());
        m->textureMap = decodeMap(in);
        m->alphaMap = decodeMap(in);
        m->reflectionMap = decodeMap(in);
        lib.materials.append(m.release());
    }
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

bool sameColor(const BtOptional<BtFColor>& a, const BtOptional<BtFColor>& b) {
    if (a.isSet() != b.isSet()) return false;
    if (a.isUnset()) return true;
    const BtFColor& x = a.get();
    const BtFColor& y = b.get();
    return x.red == y.red && x.green == y.green && x.blue == y.blue && y.alpha == 1.0f;
}

bool sameValue(const BtOptional<float>& a, const BtOptional<float>& b) {
    return a.isSet() == b.isSet() && (a.isUnset() || a.get() == b.get());
}

void compare(const BaWFMaterialLib& lib, const BaWFMaterialLib& back) {
    int b = 0;
    for (int i = 0; i < lib.materials.count; ++i) {
        const BaWFMaterial* m = lib.materials.data[i];
        if (!m) continue;
        expect(b < back.materials.count);
        const BaWFMaterial* r = back.materials.data[b++];
        expect(r && r->name == m->name);
        expect(sameColor(m->ambient, r->ambient) && sameColor(m->diffuse, r->diffuse) &&
               sameColor(m->specular, r->specular));
        expect(sameValue(m->shininess, r->shininess) && sameValue(m->dissolve, r->dissolve));
        expect(r->textureMap == m->textureMap && r->alphaMap == m->alphaMap && r->reflectionMap == m->reflectionMap);
    }
    expect(b == back.materials.count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const bool toFile = in.flag();
    BaWFMaterialLib lib;
    decode(in, lib);
    BtGlobalMessages.clear();

    BaWFMaterialLib back;
    BtMessageList list;
    if (toFile) {
        const std::string path = FuzzScratchFile("roundtrip.mtl");
        const char* const old = "old contents\n";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
        if (!BaWFWriteMtl(lib, path.c_str(), list)) {
            expect(FuzzPostedError(list) && FuzzFileText(path) == old);
            return 0;
        }
        readBack(BaWFReadMtl(back, path.c_str(), list), list);
    } else {
        std::ostringstream out;
        BaWFWriteMtlStream(lib, out);
        if (!out) {
            expect(FuzzPostedError(BtGlobalMessages) && out.str().empty());
            BtGlobalMessages.clear();
            return 0;
        }
        std::istringstream text(out.str());
        readBack(BaWFReadMtlStream(back, text, list), list);
    }
    compare(lib, back);
    BtGlobalMessages.clear();
    return 0;
}
