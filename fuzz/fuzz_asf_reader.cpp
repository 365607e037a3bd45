// Feeds arbitrary bytes to the ASF skeleton reader; what it accepts must be written and
// read back without an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "asfamc/asf_skeleton.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaASFSkeleton skeleton;
    {
        std::istringstream in(text);
        skeleton.read(in, BtStr("/fuzz"));
    }
    const bool readOk = !BtHasGlobalError();
    BtGlobalMessages.clear();
    BaASFSkeleton copy(skeleton);
    if (!readOk) return 0;

    std::ostringstream out;
    skeleton.write(out);
    if (BtHasGlobalError()) {  // the writer refused what its reader accepted
        BtPrintGlobalMessages();
        abort();
    }
    // Its reader refuses a number that is not finite, so the read-back below also
    // proves that none was written (a scan of the text would take names for numbers).
    BaASFSkeleton back;
    std::istringstream in(out.str());
    back.read(in, BtStr("/fuzz"));
    if (BtHasGlobalError()) {  // the written text does not read back
        BtPrintGlobalMessages();
        abort();
    }
    if (back.roots.size() != skeleton.roots.size() || back.bones.size() != skeleton.bones.size()) abort();
    BtGlobalMessages.clear();
    return 0;
}
