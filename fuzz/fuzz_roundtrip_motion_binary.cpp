// Round trip of the binary motion file (see roundtrip_motion.h).
#include "fuzz/roundtrip_motion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roundtrip_motion::RoundTrip(data, size, BaMotion::kBinaryFile);
    return 0;
}
