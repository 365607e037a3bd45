// Feeds arbitrary bytes to the mapping reader (includes not followed, so no file is
// opened). What reads without error must write, read back without error and write the
// same text again: the writer writes only what reads back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/written_numbers.h"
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
        if (FuzzTextHasNonFiniteNumber(out.str())) __builtin_trap();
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
