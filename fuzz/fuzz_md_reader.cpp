// Feeds arbitrary bytes to the model description reader (header and entries, includes
// not followed, so no file is opened), writes what was read and reads that back: a clean
// read that the writer accepts must read back. The entries are also parsed through a
// small window over a stream, which must read as their whole text does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "modeldata/md_model.h"
#include "modeldata/md_reader.h"
#include "toolkit/message_list.h"

namespace {

// The messages of the global list, newest first, and the model as written; the list is
// emptied.
std::string outcome(const BaMDModel& model) {
    std::string s;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) {
        s += m->isWarning() ? "W " : "E ";
        s += m->text().c_str();
        s += '\n';
    }
    BtGlobalMessages.clear();
    std::ostringstream out;
    model.write(out);
    BtGlobalMessages.clear();
    return s + out.str();
}

// The entries after a description's two header lines (or the whole text when it has none)
// parsed whole and through a window of a few bytes.
void compareWindowedParse(const std::string& text, std::size_t window) {
    std::string entries = text;
    if (entries.rfind("Zan", 0) == 0) {
        const std::size_t first = entries.find('\n');
        const std::size_t second = first == std::string::npos ? first : entries.find('\n', first + 1);
        entries = second == std::string::npos ? std::string() : entries.substr(second + 1);
    }
    BtGlobalMessages.clear();
    BaMDModel whole;
    // NUL bytes are dropped as a stream is read.
    std::string copy = entries;
    copy.erase(std::remove(copy.begin(), copy.end(), '\0'), copy.end());
    BaMDParseText(whole, copy.data(), copy.data() + copy.size(), BtStr("/fuzz"));
    const std::string expected = outcome(whole);
    BaMDModel windowed;
    std::istringstream in(entries);
    BaMDParseStream(windowed, in, BtStr("/fuzz"), window);
    if (outcome(windowed) != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaMDModel model;
    {
        std::istringstream in(text);
        model.readWithHeader(in, BtStr("/fuzz"), false);
    }
    const bool readOk = !BtHasGlobalError();
    BtGlobalMessages.clear();

    // Whatever was read, also after an error, is written; a clean read is read back.
    std::ostringstream out;
    const bool writeOk = model.write(out) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (readOk && writeOk) {
        // What the writer wrote holds no infinity or NaN and reads back.
        // Its reader refuses a number that is not finite, so the read-back below also
        // proves that none was written (a scan of the text would take names for numbers).
        BaMDModel back;
        std::istringstream in(out.str());
        back.readWithHeader(in, BtStr("/fuzz"), false);
        if (BtHasGlobalError()) __builtin_trap();
        BtGlobalMessages.clear();
        std::ostringstream again;
        back.write(again);
    }
    BaMDModel copy(model);
    BtGlobalMessages.clear();
    compareWindowedParse(text, 1 + size % 61);
    return 0;
}
