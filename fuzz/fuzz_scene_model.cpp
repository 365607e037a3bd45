// Loads a scene model from arbitrary bytes on a stream, as either file version: the header
// picks the v1 records or the v2.00 description, and texture and include names resolve in
// an empty directory of its own.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/empty_directory.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BagModel model;
    if (model.read(in, BtStr(FuzzEmptyDirectory().c_str()))) {
        model.checkFlex2References();
        model.isValid();
    }
    BtGlobalMessages.clear();
    return 0;
}
