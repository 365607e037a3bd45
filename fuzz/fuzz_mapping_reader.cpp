// Feeds arbitrary bytes to the mapping reader (includes not followed, so no file is
// opened). What reads without error must write, read back without error and write the
// same text again: the writer writes only what reads back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    BaMapping mapping;
    {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        BaMappingRead(mapping, in, false);
    }
    const bool readOk = !BtHasGlobalError();
    BtGlobalMessages.clear();
    std::ostringstream out;
    BaMappingWrite(mapping, out);
    const bool writeOk = !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (readOk) {
        if (!writeOk) __builtin_trap();
        // Its reader refuses a number that is not finite, so the read-back below also
        // proves that none was written (a scan of the text would take names for numbers).
        BaMapping back;
        std::istringstream in(out.str());
        BaMappingRead(back, in, false);
        if (BtHasGlobalError()) __builtin_trap();
        BtGlobalMessages.clear();
        std::ostringstream again;
        BaMappingWrite(back, again);
        if (again.str() != out.str()) __builtin_trap();
        BaMapping copy(back);
        copy.compactSysVars();
        BtGlobalMessages.clear();
    }
    return 0;
}
