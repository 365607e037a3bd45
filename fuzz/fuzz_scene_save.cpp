// Loads a scene model from arbitrary bytes, scales it as the scale operation does and saves
// it to memory: the save must cope with whatever a load can build, and never write an
// infinity or a NaN (a scale that overflows is refused instead).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/empty_directory.h"
#include "fuzz/written_numbers.h"
#include "scene/model.h"
#include "tool/geometry_operations.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BagModel model;
    if (model.read(in, BtStr(FuzzEmptyDirectory().c_str()))) {
        ScaleSceneModel(model, 2.0f);
        std::ostringstream out;
        BtGlobalMessages.clear();
        if (model.write(out) && FuzzTextHasNonFiniteNumber(out.str())) __builtin_trap();
    }
    BtGlobalMessages.clear();
    return 0;
}
