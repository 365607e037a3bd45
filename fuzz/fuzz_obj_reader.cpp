// Feeds arbitrary bytes to the OBJ reader, writes what was read, reads that back and
// copies and merges the document.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_reader.h"
#include "wavefront/wf_obj_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BtMessageList list;
    BaWFObj doc;
    bool ok;
    {
        std::istringstream in(text);
        ok = BaWFReadObj(doc, in, list, size % 2 == 1);
    }
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    if (ok) {
        BaWFObj back;
        std::istringstream in(out.str());
        BaWFReadObj(back, in, list);
    }
    BaWFObj copy(doc);
    copy.append(doc);
    BtGlobalMessages.clear();
    return 0;
}
