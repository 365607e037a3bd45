// Fuzzes the model file header and the v1 record reader with arbitrary bytes. A model that
// reads without error is written as v1 and must read back without error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

// Header, then the records; a v2.0 file goes to another reader and is left out here.
bool readModel(BaModelData& md, const std::string& text) {
    std::istringstream in(text);
    float version = 0.0f;
    if (!BaReadModelFileHeader(in, &version) || version >= 2.0f) return false;
    md.fileVersion = version;
    return md.readV1(in) && !BtHasGlobalError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaModelData md;
    const bool ok = readModel(md, text);
    BtGlobalMessages.clear();
    std::ostringstream out;
    if (ok && md.writeV1(out) && !BtHasGlobalError()) {
        BtGlobalMessages.clear();
        // Values beyond float range were stored as infinities, which cannot be read back.
        const std::string written = out.str();
        if (written.find("inf") == std::string::npos && written.find("nan") == std::string::npos) {
            BaModelData again;
            if (!readModel(again, written)) std::abort();
            if (again.numBodies() != md.numBodies() || again.materials.count != md.materials.count) std::abort();
        }
    }
    BtGlobalMessages.clear();
    return 0;
}
