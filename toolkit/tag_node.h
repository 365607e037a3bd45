// BtTagNode, a tag/value document held as a tree addressed by dotted paths, and
// BtTagWriter, the writer of the tag/value text format.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/hash_chain_index.h"
#include "toolkit/str.h"
#include "toolkit/timecode.h"

class BtPoint;

// Dotted paths: components separated by "."; leading dots of a path or of the rest of a
// path are skipped (empty components vanish) and a path that ends with "." addresses
// nothing. A component may end in a decimal index n (1-based): bone3 selects the third
// child keyed bone. bone and bone1 select the first keyed bone; bone0 and 12 are keys as
// they stand. Numbers above kTagMaxIndex are part of the key too, so that a path from a
// file cannot make findOrCreate build an unbounded number of nodes.
constexpr int kTagMaxIndex = 1000;
// A path names nodes at most this deep (the depth of blocks that BtTagNode::read takes):
// the component at this depth is the whole rest of the path, dots included, so a path
// from a file cannot build a tree too deep to be written and read back.
constexpr int kTagMaxPathDepth = 64;

// Splits a path component into key and 1-based index (see above).
void BtTagSplitIndex(const BtStr& component, BtStr* key, int* index);

// The text before the last "."; "" when there is none or it is the first character.
BtStr BtTagParentPath(const BtStr& path);

// Writes the text format: each line starts with the indent (two blanks per level).
class BtTagWriter {
public:
    explicit BtTagWriter(std::ostream& out, int level = 0);

    std::ostream& stream() const { return *m_out; }
    const BtStr& indent() const { return m_indent; }
    // One level deeper / back.
    void pushIndent();
    void popIndent();

    // indent, key, ": ", value, LF. A value with line ends is written as its non-empty
    // lines, each but the last followed by a backslash; the following lines get no indent.
    // Every entry writer refuses, with an error on the global list and a failed stream and
    // without writing anything, a key or value that would not read back as it stands.
    void writeValue(const BtStr& key, const char* value);
    // The timecode's text, with or without its rate; refused (as an entry writer refuses)
    // when the timecode reader would not give it back: a value packing does not give, or
    // frames at or above the rate shown.
    void writeTimecode(const BtStr& key, BtPackedTimecode timecode, bool showRate);
    // The path with a leading data directory written as "$" and the variable's name.
    void writePath(const BtStr& key, const BtStr& path);
    // The number in lower-case hexadecimal, with "0x" when prefix; the stream's integer
    // base is decimal afterwards.
    void writeHex(const BtStr& key, unsigned long number, bool prefix);
    // x, y and z separated by blanks, with the stream's floating-point settings.
    void writePoint(const BtStr& key, const BtPoint& point);
    // The text in double quotes, backslashes doubled and quotes escaped; no indent, no LF.
    void quote(const BtStr& text);
    // indent, key, ": ", the quoted text, LF. Refused: a line end or NUL, and a "{" followed
    // by blanks and a "#", which inside a block opens a nested one even between quotes.
    void writeQuoted(const BtStr& key, const BtStr& text);
    // key " {", each non-empty line of the text one level deeper, "}". A text whose block
    // would not read back as the text's own entries is refused as a value is.
    void writeBlock(const BtStr& key, const BtStr& text);

    // indent, key and " {", LF, then one level deeper; closeBlock goes back and writes "}".
    // False, with an error and a failed stream, when the key would not read back or the
    // block would lie deeper than the reader reads; nothing is written then.
    bool openBlock(const BtStr& key);
    void closeBlock();

private:
    // Refuses a key that would not read back (an error and a failed stream).
    bool writeKey(const BtStr& key);

    std::ostream* m_out;
    BtStr m_indent;
};

// One node of a tag/value document. The document is a root without key whose children
// are the top-level entries. A leaf has a (non-null) value; a block node has a null
// value and children. A node owns its children; several children may share a key.
//
// Who owns what:
// - A node owns its children, held by value in its children() vector: they end with the
//   node, its clear(), a value set on it (setValue, setNode) and an assignment to it.
// - A node handed out (find, findOrCreate, addChild, childWithKey, an element or reference
//   of children()) is a place in its parent's vector, not a cell of its own. It ends, or
//   moves so that the pointer then names another node or freed memory, at the next add
//   or removal among its siblings: addChild, findOrCreate or setValue / setNode creating a
//   node under the same parent, read appending to it, remove, removeChild or an empty value
//   taking one of them away; and when an ancestor's children end (above). Its own children
//   move with it and stay valid. A holder finds the node again by its path after such a
//   call. Edits below the node (its own children, values of other nodes) leave it where it is.
class BtTagNode {
public:
    static constexpr uint64_t kAlive = 0x1122eeff;
    // Blocks nested deeper than this are not read (each level re-reads its block's text,
    // so the depth bounds the cost as well as the recursion).
    static constexpr int kMaxReadDepth = kTagMaxPathDepth;

    BtTagNode();
    BtTagNode(const BtTagNode& other);  // deep
    BtTagNode(BtTagNode&& other) noexcept;
    BtTagNode& operator=(const BtTagNode& other);
    BtTagNode& operator=(BtTagNode&& other) noexcept;
    ~BtTagNode();

    // Same object, or equal keys, values (null equals only null), child counts and
    // children in order.
    bool operator==(const BtTagNode& other) const;
    bool operator!=(const BtTagNode& other) const { return !(*this == other); }

    uint64_t sentinel() const { return m_sentinel; }
    const BtStr& key() const { return m_key; }
    const BtStr& value() const { return m_value; }
    const std::vector<BtTagNode>& children() const { return m_children; }
    int childCount() const { return int(m_children.size()); }

    // The node at the path, or null (also for an empty path). It lasts until the next add
    // or removal under its parent (see "Who owns what" above), which moves its siblings.
    BtTagNode* find(const BtStr& path);
    const BtTagNode* find(const BtStr& path) const;
    // The node at the path, created together with whatever is missing on the way (missing
    // earlier children of an indexed key too). Never null. A node created here moves the
    // siblings of its new place: pointers to them end (see find).
    BtTagNode* findOrCreate(const BtStr& path);
    // The number of children keyed by the last component (taken whole) under the node the
    // other components name; 0 when that node does not exist.
    int countAt(const BtStr& path) const;
    // The index-th (1-based) child keyed exactly `key` (no path, no index suffix), or null;
    // and how many children have that key.
    const BtTagNode* childWithKey(std::string_view key, int index) const;
    int countWithKey(std::string_view key) const;
    // Appends a new empty node keyed by the last component (taken whole) under the node at
    // the parent path (found or created; this node when the parent path is empty). Pointers
    // to the nodes already under that parent end (see find); the one returned lasts as find's.
    BtTagNode* addChild(const BtStr& path);

    // Sets a leaf value at the path (created when missing). A different non-empty value
    // replaces value and children; the empty string removes the node (see remove). An
    // empty path, or one that ends with ".", names no node and changes nothing; so for
    // setNode.
    void setValue(const BtStr& path, const BtStr& value);
    // The same with a printf-formatted value (1024-byte buffer).
    void setValue(const BtStr& path, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The node at the path takes the source's content: a source without value gives its
    // children (copied); a source value is set as setValue sets it.
    void setNode(const BtStr& path, const BtTagNode& source);
    // Removes the node at the path. Parents that this leaves without children and without
    // value go too, upwards; a node that holds a value or other children always stays,
    // and a path that names no node changes nothing.
    void remove(const BtStr& path);
    // Removes the given child (by address) and nulls the pointer; nothing when it is not
    // a child of this node.
    void removeChild(BtTagNode*& child);
    // Null value, no children.
    void clear();

    // Appends the stream's entries as children: leaves as leaves, blocks as nodes filled
    // from their text; entries with an empty value and blocks that give no child are
    // dropped. An error in a block's text ends that block only; errors stay on the global
    // message list.
    void read(std::istream& in);

    // Writes this node (it needs a key) / each child, starting at the level of the indent
    // string's length / 2 (0 for null). A tree that would not read back the same (a key
    // or value the reader would strip, split or take for something else, blocks nested
    // deeper than the reader reads, a node holding both a value and children, a node
    // without key) is not written at all: an error goes to the global
    // list and the stream fails. Empty values and blocks without children are written;
    // the reader drops them, as it drops them from any text, so a tree where such a node
    // comes before another child of the same key (which would then read back at another
    // index) is refused too.
    void write(std::ostream& out, const BtStr* indent) const;
    void writeChildren(std::ostream& out, const BtStr* indent) const;
    void write(BtTagWriter& writer) const;
    void writeChildren(BtTagWriter& writer) const;

private:
    struct ShallowCopy {};
    // Key and value of other, no children.
    BtTagNode(ShallowCopy, const BtTagNode& other);
    BtTagNode(BtStr key, BtStr value);

    // Children are indexed by key from this many on; fewer are searched in order.
    static constexpr std::size_t kIndexFrom = 16;

    bool checkWritable(BtTagWriter& writer) const;
    void writeChecked(BtTagWriter& writer) const;
    void copyChildrenFrom(const BtTagNode& source);
    void destroyChildren();
    void readLevel(std::istream& in, int depth);
    // Every change of m_children goes through these, so that the index stays in step.
    BtTagNode& pushChild(BtTagNode&& child);
    void eraseChild(size_t i);
    void reindex() const;
    // The index, rebuilt first when a node anywhere was assigned a different key since it
    // was built (a caller may assign to a child that find handed out); null when narrow.
    const BtHashChainIndex* liveIndex() const;

    uint64_t m_sentinel;
    BtStr m_key;    // null for the root
    BtStr m_value;  // null for a block node
    std::vector<BtTagNode> m_children;
    // Positions of the children by key, for wide nodes (many user keys) only; null below
    // kIndexFrom children.
    mutable std::unique_ptr<BtHashChainIndex> m_index;
    // The count of key-changing assignments (process-wide) when the index was built.
    mutable uint64_t m_indexStamp = 0;
};
