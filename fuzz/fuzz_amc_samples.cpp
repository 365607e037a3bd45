// Feeds arbitrary bytes to the AMC sample reader: the first byte picks one of a few fixed
// headers (1.1 by position, 2.1 with two timecode streams, 2.2 by channel), the rest is the
// sample section. It is read as a whole and with a drop fraction; a motion that is read
// without error and whose values pass the save's checks must be written and read back to
// the same samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "asfamc/amc_motion.h"
#include "toolkit/message_list.h"

namespace {

const char* const kHeaders[] = {
    ":FULLY-SPECIFIED\n:DEGREES\n",
    ":version 2.1\n:fully-specified\n:timecode-specification\n  ltc 30 root\n  vitc 29.97df\n:samples\n",
    ":version 2.2\n:fully-specified-by-channel\n:samples\n",
};

bool read(BaAMCMotion& m, const std::string& text, float drop) {
    BtGlobalMessages.clear();
    std::istringstream in(text);
    m.read(in, BtStr("/fuzz"), 0, drop);
    return !BtHasGlobalError();
}

// Fractions of 0 are written as none, as the text form has it.
bool sameTimecode(BaAMCTimecodeValue a, BaAMCTimecodeValue b) {
    if (a.fraction <= 0) a.fraction = -1;
    if (b.fraction <= 0) b.fraction = -1;
    return a == b;
}

bool sameSamples(const BaAMCMotion& a, const BaAMCMotion& b) {
    if (a.samples.count != b.samples.count || a.groupNames.names != b.groupNames.names) return false;
    for (int i = 0; i < a.samples.count; ++i) {
        const BaAMCSample& x = a.samples.data[i];
        const BaAMCSample& y = b.samples.data[i];
        if (x.number != y.number || x.meta != y.meta || x.groups.count != y.groups.count ||
            x.timecodes.size() != y.timecodes.size())
            return false;
        for (size_t t = 0; t < x.timecodes.size(); ++t)
            if (!sameTimecode(x.timecodes[t], y.timecodes[t])) return false;
        for (int g = 0; g < x.groups.count; ++g) {
            const BtDArray<BaAMCChannelValue>& u = x.groups.data[g].values;
            const BtDArray<BaAMCChannelValue>& v = y.groups.data[g].values;
            if (u.count != v.count) return false;
            for (int k = 0; k < u.count; ++k)
                if (!(u.data[k] == v.data[k]) || std::signbit(u.data[k].value) != std::signbit(v.data[k].value))
                    return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text =
        std::string(kHeaders[data[0] % 3]) + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        BaAMCMotion dropped;
        read(dropped, text, 0.5f);
    }
    BaAMCMotion m;
    if (!read(m, text, 0.0f)) {
        BtGlobalMessages.clear();
        return 0;
    }
    BtMessageList messages;
    m.checkValues(messages);
    if (BtHasError(messages)) {
        BtGlobalMessages.clear();
        return 0;
    }
    std::ostringstream out;
    m.write(out, messages);
    if (BtHasError(messages)) {  // differing group counts are refused by the writer
        BtGlobalMessages.clear();
        return 0;
    }
    BaAMCMotion back;
    if (!read(back, out.str(), 0.0f)) {  // the written text does not read back
        BtPrintGlobalMessages();
        abort();
    }
    if (!sameSamples(m, back)) abort();
    BtGlobalMessages.clear();
    return 0;
}
