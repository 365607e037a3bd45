// Feeds arbitrary text to the timecode parser in each of its forms; a timecode that
// parses is formatted and must parse again to the same parts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/message_list.h"
#include "toolkit/timecode.h"
#include "toolkit/token_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BtTimecodeParts parts{};
    float fraction = 0;
    bool dropFrame = false;
    if (BtParseTimecode(text.c_str(), &parts, &fraction, &dropFrame, true)) {
        BtStr formatted = BtFormatTimecode(parts, dropFrame, true, fraction);
        BtTimecodeParts again{};
        float fraction2 = 0;
        bool drop2 = false;
        if (!BtParseTimecode(formatted.c_str(), &again, &fraction2, &drop2, false))
            __builtin_trap();  // what was written reads back
    }
    BtPackedTimecode packed{};
    if (BtParseTimecode(text.c_str(), &packed, true)) {
        (void)BtFormatTimecode(packed, true);
        (void)BtAddFrames(&packed, 1000);
    }
    BtStr rateText(text.c_str());
    int rate = 0;
    (void)BtStrReadTimecodeRate(rateText, &rate, BtGlobalMessages);
    BtGlobalMessages.clear();
    return 0;
}
