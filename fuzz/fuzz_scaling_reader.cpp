// Feeds arbitrary bytes to the body scaling reader (includes not followed, so no file is
// opened). What reads without error either is refused by the writer (a name no text gives
// back) or writes a text without infinities or NaNs that reads back to an equal set and
// writes the same text again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/scaling_file.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    BaBodyScalingSet set;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const bool readOk = set.read(in, false);
    BtGlobalMessages.clear();
    if (!readOk) return 0;
    std::ostringstream out;
    if (!set.write(out)) {
        BtGlobalMessages.clear();
        return 0;
    }
    // Its reader refuses a number that is not finite, so the read-back below also
    // proves that none was written (a scan of the text would take names for numbers).
    BaBodyScalingSet back;
    std::istringstream again(out.str());
    if (!back.read(again, false)) __builtin_trap();
    BtGlobalMessages.clear();
    std::ostringstream out2;
    back.write(out2);
    BaBodyScalingSet third;
    std::istringstream again2(out2.str());
    third.read(again2, false);
    BtGlobalMessages.clear();
    // The first write may round numbers to six decimals; from then on the text is fixed.
    std::ostringstream out3;
    third.write(out3);
    if (out3.str() != out2.str()) __builtin_trap();
    return 0;
}
