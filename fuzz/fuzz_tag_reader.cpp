// Feeds arbitrary bytes to the tag/value entry reader until the input ends, then to the
// document reader and its writer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_node.h"
#include "toolkit/tag_reader.h"

namespace {

// The tag writer writes a one-line value inside a block so that the reader gives it back,
// or refuses it with an error and writes nothing.
void checkValueReadsBack(const BtStr& value) {
    BtMessageList saved(BtGlobalMessages);
    BtGlobalMessages.clear();
    std::ostringstream out;
    {
        BtTagWriter writer(out);
        writer.openBlock("B");
        writer.writeValue("V", value.c_str());
        writer.closeBlock();
    }
    const bool refused = BtHasGlobalError();
    if (!refused) {
        std::istringstream in(out.str());
        BtStr tag, block, inner;
        bool leaf = false;
        if (!BtReadTag(in, tag, block, &leaf) || leaf) __builtin_trap();
        BtISStream content(block.c_str());
        if (!BtReadTag(content, tag, inner, &leaf) || !leaf || !(inner == value)) __builtin_trap();
    }
    BtGlobalMessages = saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        // Every call takes at least one byte, so the input ends within size + 1 calls;
        // errors do not stop the loop, so that what follows them is read too.
        for (size_t i = 0; i <= size + 1; ++i) {
            BtStr tag, value;
            bool leaf = false;
            bool ok = BtReadTag(in, tag, value, &leaf);
            if (in.bad() || (in.eof() && (!ok || tag.isNull()))) break;
            if (ok && !in.fail() && (tag.isNull() || value.isNull()))
                __builtin_trap();  // an entry always has a tag and a value
            if (ok && leaf && !in.fail() && !value.isNull() && !value.find('\n')) checkValueReadsBack(value);
        }
    }
    BtGlobalMessages.clear();
    {
        // Keys from a file used as dotted paths, as the animation file uses its leaves and
        // blocks: indexes and depth stay bounded whatever the keys are.
        std::istringstream in(text);
        BtTagNode paths;
        for (size_t i = 0; i <= size + 1; ++i) {
            BtStr tag, value;
            bool leaf = false;
            if (!BtReadTag(in, tag, value, &leaf) || in.fail()) break;
            if (leaf)
                paths.setValue(tag, value);
            else
                paths.addChild(tag);
            (void)paths.countAt(tag);
            if (leaf && value.length() > 0) {
                const BtTagNode* node = paths.find(tag);
                if (node && node->value() != value) __builtin_trap();  // the path finds the node it has just set
            }
        }
        std::ostringstream out;
        paths.writeChildren(out, nullptr);
    }
    BtGlobalMessages.clear();
    {
        std::istringstream in(text);
        BtTagNode root;
        root.read(in);
        std::ostringstream out;
        root.writeChildren(out, nullptr);
        BtTagNode copy(root);
        if (!(copy == root)) __builtin_trap();
    }
    BtGlobalMessages.clear();
    return 0;
}
