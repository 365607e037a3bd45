// Loads a scene model from arbitrary bytes, scales it as the scale operation does and saves
// it to memory: the save must cope with whatever a load can build.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "scene/model.h"
#include "tool/geometry_operations.h"
#include "toolkit/message_list.h"

namespace {

const std::string& emptyDirectory() {
    static const std::string dir = [] {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz_scene_save_XXXXXX";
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
        ScaleSceneModel(model, 2.0f);
        std::ostringstream out;
        model.write(out);
    }
    BtGlobalMessages.clear();
    return 0;
}
