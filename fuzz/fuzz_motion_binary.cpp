// Feeds arbitrary bytes as the body of a binary motion file (behind a valid header). A
// motion that loads is written again and must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "mapping/motion_file.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    std::istringstream in(std::string(BaMotionBinaryFileId) + "\nv1.00\n" +
                          std::string(reinterpret_cast<const char*>(data), size));
    BaMotion motion;
    if (motion.read(in)) {
        BtMessageList list;
        std::ostringstream out;
        if (BaMotionWrite(motion, out, list)) {
            std::istringstream again(out.str());
            BaMotion back;
            BtGlobalMessages.clear();
            if (!back.read(again)) __builtin_trap();
            std::ostringstream out2;
            if (!BaMotionWrite(back, out2, list) || out2.str() != out.str()) __builtin_trap();
        }
    }
    BtGlobalMessages.clear();
    return 0;
}
