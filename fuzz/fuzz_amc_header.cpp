// Feeds arbitrary bytes to the AMC header reader (references skipped; an embedded
// reference is read as a skeleton from memory). What it accepts is written, or refused with a
// reason and nothing written; what is written must read back without an error, and the text
// written again must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "asfamc/amc_header_io.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"

namespace {

// Reads a header; false when the read posted an error.
bool readHeader(const std::string& text, BaAMCHeader& header) {
    std::istringstream in(text);
    if (!BaAMCReadHeader(in, &header, BtStr("/fuzz"), true)) return false;
    if (!header.asfReferenceText.isNull()) {
        BaASFSkeleton skeleton;
        BtISStream ref(header.asfReferenceText.c_str());
        skeleton.read(ref, BtStr("/fuzz"));
        if (BtHasGlobalError()) return false;
        header.setReferenceSkeleton(skeleton);
    }
    return true;
}

// The text written, or nothing when the writer refused: a refusal fails the stream, writes
// nothing and says why on the caller's list. A few names that a section's reader takes (a
// timecode stream named by a quoted string, say) are refused by the writer.
bool writeHeader(const BaAMCHeader& header, std::string& text) {
    std::ostringstream out;
    BtMessageList messages;
    header.write(out, messages);
    if (BtHasError(messages) || BtHasGlobalError()) {
        if (!BtHasError(messages) || !out.fail() || !out.str().empty()) {  // a refusal half made
            BtPrintGlobalMessages();
            abort();
        }
        return false;
    }
    text = out.str();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaAMCHeader header;
    bool ok = readHeader(text, header);
    BtGlobalMessages.clear();
    BaAMCHeader copy(header);
    if (!ok) return 0;

    std::string written;
    if (!writeHeader(header, written)) {
        BtGlobalMessages.clear();
        return 0;
    }
    BaAMCHeader back;
    if (!readHeader(written, back)) {  // the written text does not read back
        BtPrintGlobalMessages();
        abort();
    }
    std::string again;
    if (!back.referenceSkeleton && (!writeHeader(back, again) || again != written)) abort();
    BtGlobalMessages.clear();
    return 0;
}
