// Feeds arbitrary bytes to the text motion reader and the prediction reader. A motion
// that loads and that the writer accepts must load again from what was written.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "mapping/motion_file.h"
#include "toolkit/message_list.h"

namespace {

void roundTrip(const BaMotion& motion) {
    BtMessageList list;
    std::ostringstream out;
    if (!BaMotionWrite(motion, out, list)) return;
    // Its reader refuses a number that is not finite, so the read-back below also
    // proves that none was written (a scan of the text would take names for numbers).
    std::istringstream in(out.str());
    BaMotion back;
    BtGlobalMessages.clear();
    if (!back.read(in)) __builtin_trap();  // the writer made a file its reader refuses
    if (back.numFrames() != motion.numFrames() || back.numSysVars != motion.numSysVars) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    BtGlobalMessages.clear();
    {
        std::istringstream in(bytes);
        BaMotion motion;
        if (motion.read(in)) roundTrip(motion);
    }
    BtGlobalMessages.clear();
    {
        // The same body behind a valid text header, so that the fuzzer need not find it.
        std::istringstream in(std::string(BaMotionTextFileId) + "\nv1.00\n" + bytes);
        BaMotion motion;
        if (motion.read(in)) roundTrip(motion);
    }
    BtGlobalMessages.clear();
    {
        std::istringstream in(std::string(BaMotionPredictionFileId) + "\nv1.00\n" + bytes);
        BaMotion motion;
        BaMotionReadPrediction(motion, in);
    }
    BtGlobalMessages.clear();
    return 0;
}
