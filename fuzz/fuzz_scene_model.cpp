// Loads a scene model from arbitrary bytes on a stream, as either file version: the header
// picks the v1 records or the v2.00 description, and texture and include names resolve in
// an empty directory of its own.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "scene/model.h"
#include "toolkit/message_list.h"

namespace {

const std::string& emptyDirectory() {
    static const std::string dir = [] {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz_scene_model_XXXXXX";
        return mkdtemp(templ.data()) ? templ : std::string("/nonexistent");
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BagModel model;
    if (model.read(in, BtStr(emptyDirectory().c_str()))) {
        model.checkFlex2References();
        model.isValid();
    }
    BtGlobalMessages.clear();
    return 0;
}
