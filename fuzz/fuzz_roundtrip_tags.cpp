// Round trip of tag/value trees: a tree built from the fuzz bytes through the tree's own
// editing operations is written with BtTagNode::writeChildren and read back with
// BtTagNode::read. The writer either refuses (a failed stream, an error on the global
// list, nothing written) or the reader gives the tree back, compared after the format's
// own rule: entries with an empty value (or one of line ends only) and blocks that end up
// without children are not read back, and a node with a value is written as a leaf.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "toolkit/message_list.h"
#include "toolkit/tag_node.h"

namespace {

// A text that often holds several lines, so that values with continuations come up.
std::string valueText(FuzzBytes& in) {
    switch (in.below(4)) {
        case 0:
            return in.text(40);
        case 1: {
            std::string s = in.name(12);
            for (size_t i = 0, n = in.below(4); i < n; ++i) s += '\n' + in.name(12);
            return s;
        }
        default:
            return in.name(20);
    }
}

// A path of one to three components; now and then one deeper than the reader reads.
std::string pathText(FuzzBytes& in) {
    const size_t kind = in.below(16);
    const size_t components = kind == 0 ? 58 + in.below(12) : 1 + in.below(3);
    std::string path;
    for (size_t i = 0; i < components; ++i) {
        if (i) path += '.';
        path += kind == 0 ? std::string(1, char('a' + in.below(3))) : in.name(10);
    }
    return path;
}

// Whether the reader gives the node back: a leaf with a value that is not empty nor line
// ends only, or a block with such a node somewhere below it.
bool readsBack(const BtTagNode& node) {
    if (!node.value().isNull()) {
        const char* v = node.value().c_str();
        while (*v == '\n') ++v;
        return *v != '\0';
    }
    for (const BtTagNode& child : node.children())
        if (readsBack(child)) return true;
    return false;
}

bool sameStr(const BtStr& a, const BtStr& b) {
    return a.length() == b.length() && std::string(a.c_str(), a.length()) == std::string(b.c_str(), b.length());
}

// The children of `written` that read back, against the children of `read`.
bool sameChildren(const BtTagNode& written, const BtTagNode& read) {
    size_t r = 0;
    const auto& back = read.children();
    for (const BtTagNode& child : written.children()) {
        if (!readsBack(child)) continue;
        if (r == back.size()) return false;
        const BtTagNode& other = back[r++];
        if (!sameStr(child.key(), other.key())) return false;
        if (child.value().isNull() != other.value().isNull()) return false;
        if (!child.value().isNull()) {
            if (!sameStr(child.value(), other.value()) || other.childCount() != 0) return false;
        } else if (!sameChildren(child, other)) {
            return false;
        }
    }
    return r == back.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    BtGlobalMessages.clear();
    BtTagNode root;
    for (int op = 0; op < 24 && !in.empty(); ++op) {
        const BtStr path(pathText(in).c_str());
        switch (in.below(5)) {
            case 0:
            case 1:
            case 2:
                root.setValue(path, BtStr(valueText(in).c_str()));
                break;
            case 3:
                root.addChild(path);
                break;
            default:
                root.remove(path);
                break;
        }
    }
    // Building a tree posts nothing; what follows is the writer's and the reader's.
    BtGlobalMessages.clear();

    std::ostringstream out;
    root.writeChildren(out, nullptr);
    const std::string text = out.str();
    if (out.fail()) {
        // Refused: an error, and nothing written.
        if (!BtHasGlobalError() || !text.empty()) __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }
    if (BtHasGlobalError()) __builtin_trap();  // an error without a failed stream

    std::istringstream back(text);
    BtTagNode read;
    read.read(back);
    if (BtHasGlobalError()) __builtin_trap();  // the reader refuses what was written
    if (!sameChildren(root, read)) __builtin_trap();
    BtGlobalMessages.clear();
    return 0;
}
