// Feeds arbitrary bytes to the model description reader (header and entries, includes
// not followed, so no file is opened), writes what was read and reads that back: a clean
// read that the writer accepts must read back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "modeldata/md_model.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaMDModel model;
    {
        std::istringstream in(text);
        model.readWithHeader(in, BtStr("/fuzz"), false);
    }
    const bool readOk = !BtHasGlobalError();
    BtGlobalMessages.clear();

    // Whatever was read, also after an error, is written; a clean read is read back.
    std::ostringstream out;
    const bool writeOk = model.write(out) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (readOk && writeOk) {
        // What the writer wrote holds no infinity or NaN and reads back.
        // Its reader refuses a number that is not finite, so the read-back below also
        // proves that none was written (a scan of the text would take names for numbers).
        BaMDModel back;
        std::istringstream in(out.str());
        back.readWithHeader(in, BtStr("/fuzz"), false);
        if (BtHasGlobalError()) __builtin_trap();
        BtGlobalMessages.clear();
        std::ostringstream again;
        back.write(again);
    }
    BaMDModel copy(model);
    BtGlobalMessages.clear();
    return 0;
}
