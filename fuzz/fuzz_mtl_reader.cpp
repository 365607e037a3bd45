// Feeds arbitrary bytes to the MTL reader; a library that reads is written and must read
// back to the same materials.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "toolkit/message_list.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"

namespace {

bool sameColor(const BtOptional<BtFColor>& a, const BtOptional<BtFColor>& b) {
    if (a.isSet() != b.isSet()) return false;
    return a.isUnset() ||
           (a.get().red == b.get().red && a.get().green == b.get().green && a.get().blue == b.get().blue);
}

bool sameValue(const BtOptional<float>& a, const BtOptional<float>& b) {
    return a.isSet() == b.isSet() && (a.isUnset() || a.get() == b.get());
}

bool same(const BaWFMaterial& a, const BaWFMaterial& b) {
    return a.name == b.name && sameColor(a.ambient, b.ambient) && sameColor(a.diffuse, b.diffuse) &&
           sameColor(a.specular, b.specular) && sameValue(a.shininess, b.shininess) &&
           sameValue(a.dissolve, b.dissolve) && a.textureMap == b.textureMap && a.alphaMap == b.alphaMap &&
           a.reflectionMap == b.reflectionMap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BtMessageList list;
    BaWFMaterialLib lib;
    bool ok;
    {
        std::istringstream in(text);
        ok = BaWFReadMtlStream(lib, in, list);
    }
    if (ok) {
        std::ostringstream out;
        BaWFWriteMtlStream(lib, out);
        if (out) {
            BaWFMaterialLib back;
            std::istringstream in(out.str());
            if (!BaWFReadMtlStream(back, in, list) || back.count() != lib.count()) std::abort();
            for (int i = 0; i < lib.count(); ++i)
                if (!same(*lib.materials.data[i], *back.materials.data[i])) std::abort();
        } else if (!out.str().empty()) {
            // A name the reader took but the writer cannot give back the same is refused
            // before anything is written.
            std::abort();
        }
    }
    BaWFMaterialLib copy(lib);
    copy = lib;
    BtGlobalMessages.clear();
    return 0;
}
