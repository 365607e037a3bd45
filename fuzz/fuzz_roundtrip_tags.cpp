// Round trip of the tag/value text, chosen by the first input byte:
// - trees: a tree built from the fuzz bytes through the tree's own editing operations
//   (values set at paths, null and empty ones too; children added, found or created, set
//   from other nodes and removed) is written with BtTagNode::writeChildren and read back
//   with BtTagNode::read;
// - entries: the entry writers (BtTagWriter::writeValue, writeQuoted and writeBlock) at the
//   top level and inside an open block, read back with BtReadTag.
// Keys, values and texts are any bytes; paths are drawn from a few components that end in
// digits or not (so indexed keys, repeated keys, nodes with both a value and children and
// empty blocks come up often) or from raw bytes.
// A writer either refuses (a failed stream, an error on the global list, nothing written)
// or the reader gives back what was written (a node with both a value and children, which
// the text has no form for, is refused). The format's own rules, and nothing else, are
// applied before comparing:
// - an entry with an empty value, or one of line ends only, and a block without any such
//   entry below it are not read back (the reader drops them);
// - a value of line ends only is written as the empty value;
// - a block's text is compared as the entries it holds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/message_list.h"
#include "toolkit/tag_node.h"
#include "toolkit/tag_reader.h"
#include "toolkit/token_reader.h"

namespace {

// A text that often holds several lines, so that values with continuations come up; now
// and then the null or the empty string.
BtStr valueText(FuzzBytes& in) {
    switch (in.below(8)) {
        case 0:
            return BtStr();
        case 1:
            return BtStr("");
        case 2:
        case 3:
            return FuzzStr(in.text(40));
        case 4: {
            std::string s = in.name(12);
            for (size_t i = 0, n = in.below(4); i < n; ++i) s += '\n' + in.name(12);
            return FuzzStr(s);
        }
        default:
            return FuzzStr(in.name(20));
    }
}

// A path component: mostly from a small set, so that paths meet (indexed and repeated keys,
// a value node given children); sometimes any bytes.
std::string component(FuzzBytes& in) {
    static const char* const pool[] = {"a", "b", "a1", "a2", "a3", "b2", "k0", "12", "K", "K2", "x1001"};
    if (in.below(4) == 0) return in.text(8);
    return pool[in.below(sizeof pool / sizeof pool[0])];
}

// A path of one to three components; now and then one deeper than the reader reads, or
// the null string.
BtStr pathText(FuzzBytes& in) {
    const size_t kind = in.below(32);
    if (kind == 1) return BtStr();
    const size_t components = kind == 0 ? 58 + in.below(12) : 1 + in.below(3);
    std::string path;
    for (size_t i = 0; i < components; ++i) {
        if (i) path += '.';
        path += kind == 0 ? std::string(1, char('a' + in.below(3))) : component(in);
    }
    return FuzzStr(path);
}

bool nonEmptyValue(const BtStr& v) {
    return std::string_view(v.c_str(), size_t(v.length())).find_first_not_of('\n') != std::string_view::npos;
}

// Whether the reader gives the node back: a leaf with a value that is not empty nor line
// ends only, or a block with such a node somewhere below it.
bool readsBack(const BtTagNode& node) {
    if (!node.value().isNull()) return nonEmptyValue(node.value());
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
            if (!sameStr(child.value(), other.value()) || other.childCount() != 0 || child.childCount() != 0)
                return false;
        } else if (!sameChildren(child, other)) {
            return false;
        }
    }
    return r == back.size();
}

// The nodes below `node`, counted up to `limit`.
std::size_t nodesBelow(const BtTagNode& node, std::size_t limit) {
    std::size_t n = 0;
    for (const BtTagNode& child : node.children()) {
        if (++n >= limit) return n;
        n += nodesBelow(child, limit - n);
        if (n >= limit) return n;
    }
    return n;
}

int trees(FuzzBytes& in) {
    BtTagNode root;
    for (int op = 0; op < 24 && !in.empty(); ++op) {
        const BtStr path = pathText(in);
        switch (in.below(8)) {
            case 0:
            case 1:
            case 2:
                root.setValue(path, valueText(in));
                break;
            case 3:
                root.addChild(path);
                break;
            case 4:
                root.findOrCreate(path.isNull() ? BtStr("a") : path);
                break;
            case 5: {
                // Another node's content, or the whole tree's.
                const BtStr from = pathText(in);
                const BtTagNode* source = in.flag() ? &root : root.find(from);
                // Each copy of the whole tree into itself doubles it: past a few thousand
                // nodes a run would only time the copies, not find more shapes.
                if (source && nodesBelow(root, 4096) < 4096) root.setNode(path, *source);
                break;
            }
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

struct Entry {
    std::string tag;
    std::string value;
    bool leaf;
    bool operator==(const Entry&) const = default;
};

// The entries of a text; false on a syntax error.
bool readEntries(const std::string& text, std::vector<Entry>& entries) {
    std::istringstream in(text);
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) return false;
        if (in.fail()) return true;
        entries.push_back(
            {std::string(tag.c_str(), size_t(tag.length())), std::string(value.c_str(), size_t(value.length())), leaf});
    }
}

// What an entry writer was given, to compare with what is read back.
struct Written {
    int kind;  // 0 value, 1 quoted, 2 block
    std::string key;
    BtStr text;
};

bool sameAsWritten(const Written& w, const Entry& e) {
    if (e.tag != w.key) return false;
    const std::string given(w.text.c_str(), size_t(w.text.length()));
    switch (w.kind) {
        case 0:
            return e.leaf && e.value == (nonEmptyValue(w.text) ? given : std::string());
        case 1: {
            if (!e.leaf) return false;
            BtStr rest(e.value.c_str(), int(e.value.size())), unquoted;
            BtMessageList scratch;
            if (!BtStrReadDoubleQuoted(rest, unquoted, scratch) || rest.length() != 0) return false;
            return std::string(unquoted.c_str(), size_t(unquoted.length())) == given;
        }
        default: {
            std::vector<Entry> want, got;
            if (e.leaf || !readEntries(given, want) || !readEntries(e.value, got)) return false;
            return want == got;
        }
    }
}

int entries(FuzzBytes& in) {
    const int level = int(in.below(3));
    const bool inBlock = in.flag();
    std::string text;
    std::vector<Written> written;
    for (int op = 0; op < 8 && !in.empty(); ++op) {
        Written w{int(in.below(3)), std::string(), BtStr()};
        const BtStr key = FuzzStr(in.below(4) ? in.name(8) : in.text(8));
        w.key.assign(key.c_str(), size_t(key.length()));
        w.text = valueText(in);
        if (w.kind == 2 && in.flag()) {
            // A text of entries, as a block's text usually is.
            std::string body;
            for (size_t i = 0, n = 1 + in.below(4); i < n; ++i) {
                body += in.name(6);
                body += in.flag() ? ": " + in.name(10) + "\n" : " {\n" + in.name(4) + ": x\n}\n";
            }
            w.text = FuzzStr(body);
        }
        std::ostringstream out;
        BtTagWriter writer(out, level + (inBlock ? 1 : 0));
        BtGlobalMessages.clear();
        if (w.kind == 0)
            writer.writeValue(key, w.text.c_str());
        else if (w.kind == 1)
            writer.writeQuoted(key, w.text);
        else
            writer.writeBlock(key, w.text);
        if (out.fail()) {
            if (!BtHasGlobalError() || !out.str().empty()) __builtin_trap();
            continue;
        }
        if (BtHasGlobalError()) __builtin_trap();
        text += out.str();
        written.push_back(w);
    }
    BtGlobalMessages.clear();
    std::string document = text;
    if (inBlock) {
        // The entries inside a block, which the reader takes character by character.
        std::string indent(size_t(2 * level), ' ');
        document = indent + "outer {\n" + text + indent + "}\n";
    }
    std::vector<Entry> read;
    if (!readEntries(document, read)) __builtin_trap();
    if (inBlock) {
        if (read.size() != 1 || read[0].leaf || read[0].tag != "outer") __builtin_trap();
        const std::string inner = read[0].value;
        read.clear();
        if (!readEntries(inner, read)) __builtin_trap();
    }
    if (read.size() != written.size()) __builtin_trap();
    for (size_t i = 0; i < read.size(); ++i)
        if (!sameAsWritten(written[i], read[i])) __builtin_trap();
    BtGlobalMessages.clear();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    BtGlobalMessages.clear();
    return in.below(4) == 0 ? entries(in) : trees(in);
}
