// BtTagNode and BtTagWriter. Trees may be as deep as a path from a file is long, so
// copying, comparing, writing and destroying walk them with explicit stacks, never by
// recursion.
#include "toolkit/tag_node.h"

#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/app_dirs.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"

namespace {

std::string_view view(const BtStr& s) {
    return std::string_view(s.c_str(), size_t(s.length()));
}

bool keyIs(const BtStr& key, std::string_view k) {
    return size_t(key.length()) == k.size() && std::memcmp(key.c_str(), k.data(), k.size()) == 0;
}

// key and 1-based index of a path component.
void splitIndex(std::string_view component, std::string_view* key, int* index) {
    size_t digits = component.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(component[digits - 1]))) --digits;
    *key = component;
    *index = 1;
    if (digits == 0 || digits == component.size()) return;
    int n = 0;
    for (size_t i = digits; i < component.size(); ++i) {
        n = n * 10 + (component[i] - '0');
        if (n > kTagMaxIndex) return;
    }
    if (n == 0) return;
    *key = component.substr(0, digits);
    *index = n;
}

// Walks the components of a path: leading dots skipped, each component up to the next
// dot. The component at the depth limit takes the whole rest of the path, dots and all,
// so that no path names a node deeper than a document can nest.
struct PathCursor {
    explicit PathCursor(const BtStr& path) : p(view(path)) {}

    // False when no component is left. last tells whether it ends the path; start is
    // where it begins.
    bool next(std::string_view& component, bool& last) {
        while (pos < p.size() && p[pos] == '.') ++pos;
        if (pos >= p.size()) return false;
        start = pos;
        size_t end = ++count == kTagMaxPathDepth ? std::string_view::npos : p.find('.', pos);
        if (end == std::string_view::npos) end = p.size();
        component = p.substr(pos, end - pos);
        last = end == p.size();
        pos = last ? end : end + 1;
        return true;
    }

    std::string_view p;
    size_t pos = 0;
    size_t start = 0;
    int count = 0;
};

template <typename Node>
Node* nthWithKey(Node* node, std::string_view key, int index) {
    return const_cast<Node*>(node->childWithKey(key, index));
}

template <typename Node>
Node* findPath(Node* node, const BtStr& path) {
    PathCursor cursor(path);
    std::string_view component;
    bool last = false;
    for (;;) {
        if (!cursor.next(component, last)) return nullptr;
        std::string_view key;
        int index;
        splitIndex(component, &key, &index);
        node = nthWithKey(node, key, index);
        if (!node || last) return node;
    }
}

// True when the path can name a node: at least one component, and no "." after the last.
bool namesNode(const BtStr& path) {
    PathCursor cursor(path);
    std::string_view component;
    bool last = false;
    while (cursor.next(component, last)) {
    }
    return last;
}

// What the reader would take apart in a written entry. The reader strips white space at
// both ends of keys and values, takes a line's first ":" as the end of its key and a "{"
// without ":" as a block, skips lines that start with "#", closes a block at a line that
// starts with "}", ends lines at CR as well as at LF, and inside a block reads a "{"
// followed by blanks and a "#" comment as the opening of a nested level.
bool isSpaceChar(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool hasBraceBeforeComment(std::string_view t) {
    for (size_t i = t.find('{'); i != std::string_view::npos; i = t.find('{', i + 1)) {
        size_t k = i + 1;
        while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
        if (k < t.size() && t[k] == '#') return true;
    }
    return false;
}

bool keyReadsBack(std::string_view k, bool block) {
    if (k.empty()) return true;
    if (isSpaceChar(k.front()) || isSpaceChar(k.back()) || k.front() == '#' || k.front() == '}') return false;
    if (k.find_first_of(":\n\r") != std::string_view::npos) return false;
    return block ? k.find('{') == std::string_view::npos : !hasBraceBeforeComment(k);
}

// A value of line ends only is written as the empty value is (the reader drops both);
// other values with line ends are written as their lines joined by continuations, which
// gives them back unless a line is empty or the reader would strip or split something.
bool valueReadsBack(std::string_view v) {
    if (v.find('\n') == std::string_view::npos) return BtTagValueWriteForm(v) != BtTagValueForm::Unwritable;
    if (v.find_first_not_of('\n') == std::string_view::npos) return true;
    if (isSpaceChar(v.front()) || isSpaceChar(v.back())) return false;
    if (v.find('\r') != std::string_view::npos || v.find("\n\n") != std::string_view::npos) return false;
    return !hasBraceBeforeComment(v);
}

// Blocks nested deeper than this in a file are not read back.
constexpr int kMaxWriteNesting = BtTagNode::kMaxReadDepth - 1;

void refuseKey(std::ostream& out, const BtStr& key) {
    BtError("The key \"%s\" cannot be written so that it reads back.", BtBriefQuote(key).c_str());
    // Callers test the stream after writing: a refused entry fails it.
    out.setstate(std::ios::failbit);
}

void refuseValue(std::ostream& out, const BtStr& key) {
    BtError("The value of \"%s\" cannot be written so that it reads back.", BtBriefQuote(key).c_str());
    out.setstate(std::ios::failbit);
}

void refuseShape(std::ostream& out, const BtTagNode& node) {
    if (node.key().isNull())
        BtError("A node without key cannot be written as an entry.");
    else
        BtError("The entry \"%s\" has both a value and children, which cannot be written so that they read back.",
                BtBriefQuote(node.key()).c_str());
    out.setstate(std::ios::failbit);
}

void refuseNesting(std::ostream& out, const BtStr& key) {
    BtError("The block \"%s\" is nested more than %d deep to be read back.", BtBriefQuote(key).c_str(),
            kMaxWriteNesting);
    out.setstate(std::ios::failbit);
}

}  // namespace

void BtTagSplitIndex(const BtStr& component, BtStr* key, int* index) {
    std::string_view k;
    int i;
    splitIndex(view(component), &k, &i);
    if (key) *key = BtStr(k.data(), int(k.size()));
    if (index) *index = i;
}

BtStr BtTagParentPath(const BtStr& path) {
    int dot;
    if (!path.findLast('.', &dot) || dot == 0) return BtStr("");
    return path.left(dot);
}

// ---------------------------------------------------------------------------------------
// BtTagWriter

BtTagWriter::BtTagWriter(std::ostream& out, int level) : m_out(&out), m_indent("") {
    for (int i = 0; i < level; ++i) pushIndent();
}

void BtTagWriter::pushIndent() {
    m_indent.append("  ");
}

void BtTagWriter::popIndent() {
    m_indent.truncate(m_indent.length() >= 2 ? m_indent.length() - 2 : 0);
}

bool BtTagWriter::writeKey(const BtStr& key) {
    if (!keyReadsBack(view(key), false)) {
        refuseKey(*m_out, key);
        return false;
    }
    m_out->write(m_indent.c_str(), m_indent.length());
    m_out->write(key.c_str(), key.length());
    m_out->write(": ", 2);
    return true;
}

void BtTagWriter::writeValue(const BtStr& key, const char* value) {
    if (!value) value = "";
    // Blanks the reader strips, empty lines, a CR or a "{" before a comment cannot be given
    // back; a "{" or a backslash at the end can (below).
    if (!valueReadsBack(value)) {
        refuseValue(*m_out, key);
        return;
    }
    if (!writeKey(key)) return;
    bool firstLine = true;
    int lines = 0;
    bool opensBlock = false;
    const char* p = value;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n > 0) {
            if (!firstLine) m_out->write("\\\n", 2);
            m_out->write(p, std::streamsize(n));
            if (firstLine) {
                size_t last = n;
                while (last > 0 && (p[last - 1] == ' ' || p[last - 1] == '\t')) --last;
                opensBlock = last > 0 && p[last - 1] == '{';
            }
            firstLine = false;
            ++lines;
        }
        p += n;
        if (*p == '\n') ++p;
    }
    // Inside a block a line that ends in "{" opens a nested block; an empty continuation
    // line keeps such a value a value (the reader strips the line end it adds).
    if (lines == 1 && opensBlock) m_out->write("\\\n", 2);
    // A last backslash would join the next line; a blank after it is stripped again.
    if (p > value && p[-1] == '\\') m_out->put(' ');
    m_out->put('\n');
}

void BtTagWriter::writeTimecode(const BtStr& key, BtPackedTimecode timecode, bool showRate) {
    // The formatter writes any parts; the timecode reader takes only a value that packing
    // gives (hours of one day, each part in its slot) and, with the rate shown, frames below
    // the rate. What it would refuse or give back changed is refused here.
    const BtStr text = BtFormatTimecode(timecode, showRate);
    BtTimecodeParts given, back;
    BtUnpackTimecode(&timecode, &given);
    BtPackedTimecode repacked = 0;
    given.pack(&repacked);
    if (!showRate) given.rate = 0;
    if (timecode < 0 || repacked != timecode || !BtParseTimecode(text.c_str(), &back, false) || !(back == given)) {
        refuseValue(*m_out, key);
        return;
    }
    writeValue(key, text.c_str());
}

void BtTagWriter::writePath(const BtStr& key, const BtStr& path) {
    BtStr text(path);
    text.substituteEnv(BtDataDirVariable());
    writeValue(key, text.c_str());
}

void BtTagWriter::writeHex(const BtStr& key, unsigned long number, bool prefix) {
    if (!writeKey(key)) return;
    char digits[2 + 2 * sizeof(unsigned long)];
    auto r = std::to_chars(digits, digits + sizeof digits, number, 16);
    if (prefix) m_out->write("0x", 2);
    m_out->write(digits, r.ptr - digits);
    m_out->put('\n');
    *m_out << std::dec;
}

void BtTagWriter::writePoint(const BtStr& key, const BtPoint& point) {
    // The reader refuses "inf" and "nan".
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        BtError("The value of \"%s\" is not a finite number.", BtBriefQuote(key).c_str());
        m_out->setstate(std::ios::failbit);
        return;
    }
    if (!writeKey(key)) return;
    *m_out << point.x << ' ' << point.y << ' ' << point.z;
    m_out->put('\n');
}

void BtTagWriter::quote(const BtStr& text) {
    m_out->put('"');
    for (const char* p = text.c_str(); *p; ++p) {
        if (*p == '\\' || *p == '"') m_out->put('\\');
        m_out->put(*p);
    }
    m_out->put('"');
}

void BtTagWriter::writeQuoted(const BtStr& key, const BtStr& text) {
    // A line end would end the entry inside the quotes, and a NUL cut the text short.
    // Inside a block a "{" followed by blanks and a "#" opens a nested level wherever it
    // stands, quotes or not, and the quoted-text reader has no escape that keeps them
    // apart: no written form gives such a text back.
    const std::string_view t = view(text);
    if (t.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos || hasBraceBeforeComment(t)) {
        refuseValue(*m_out, key);
        return;
    }
    if (!writeKey(key)) return;
    quote(text);
    m_out->put('\n');
}

bool BtTagWriter::openBlock(const BtStr& key) {
    if (!keyReadsBack(view(key), true)) {
        refuseKey(*m_out, key);
        return false;
    }
    if (m_indent.length() / 2 + 1 > kMaxWriteNesting) {
        refuseNesting(*m_out, key);
        return false;
    }
    m_out->write(m_indent.c_str(), m_indent.length());
    m_out->write(key.c_str(), key.length());
    m_out->write(" {\n", 3);
    pushIndent();
    return true;
}

void BtTagWriter::closeBlock() {
    popIndent();
    m_out->write(m_indent.c_str(), m_indent.length());
    m_out->write("}\n", 2);
}

namespace {

struct TagEntry {
    std::string tag;
    std::string value;
    bool leaf;
    bool operator==(const TagEntry&) const = default;
};

// The entries of a text as the entry reader gives them; false on a syntax error.
bool readEntries(std::istream& in, std::vector<TagEntry>& entries) {
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) return false;
        if (in.fail()) return true;
        entries.push_back(
            {std::string(tag.c_str(), size_t(tag.length())), std::string(value.c_str(), size_t(value.length())), leaf});
    }
}

// Whether `written`, a block keyed `key` and nothing after it, reads back as one block
// whose text holds the same entries as `text`. The reader's complaints about a text that
// is refused are not the caller's business: the global list is left as it was.
bool blockReadsBack(const BtStr& key, std::string_view text, const std::string& written) {
    const BtMessageScope scope(BtMessageScope::dropNew);
    bool same = false;
    std::vector<TagEntry> want;
    std::istringstream given{std::string(text)};
    if (readEntries(given, want)) {
        std::istringstream in(written);
        std::vector<TagEntry> outer;
        if (readEntries(in, outer) && outer.size() == 1 && !outer[0].leaf &&
            outer[0].tag == std::string_view(view(key))) {
            std::istringstream inner(outer[0].value);
            std::vector<TagEntry> got;
            same = readEntries(inner, got) && got == want;
        }
    }
    return same;
}

}  // namespace

void BtTagWriter::writeBlock(const BtStr& key, const BtStr& text) {
    // The text is composed whole and read back before anything is written: a line the
    // reader would take for the block's end, for a nested block that never closes, for a
    // continuation or for no entry at all is refused with the block.
    if (!keyReadsBack(view(key), true)) {
        refuseKey(*m_out, key);
        return;
    }
    if (m_indent.length() / 2 + 1 > kMaxWriteNesting) {
        refuseNesting(*m_out, key);
        return;
    }
    const std::string_view body = view(text);
    std::string written(m_indent.c_str(), size_t(m_indent.length()));
    written.append(key.c_str(), size_t(key.length())).append(" {\n");
    size_t p = 0;
    while (p < body.size()) {
        size_t end = body.find('\n', p);
        if (end == std::string_view::npos) end = body.size();
        if (end > p) {
            written.append(m_indent.c_str(), size_t(m_indent.length())).append("  ");
            written.append(body.substr(p, end - p)).append("\n");
        }
        p = end + 1;
    }
    written.append(m_indent.c_str(), size_t(m_indent.length())).append("}\n");
    // A NUL is no text: the reader drops it.
    if (body.find('\0') != std::string_view::npos || !blockReadsBack(key, body, written)) {
        refuseValue(*m_out, key);
        return;
    }
    m_out->write(written.data(), std::streamsize(written.size()));
}

// ---------------------------------------------------------------------------------------
// BtTagNode: life cycle

namespace {
// Assignments that gave a node another key. A node does not know its parent, whose index
// of children by key such an assignment leaves behind; indexes compare this count with
// the one they were built at and rebuild on a difference.
uint64_t g_keyAssignments = 0;
}  // namespace

BtTagNode::BtTagNode() : m_sentinel(kAlive) {}

BtTagNode::BtTagNode(ShallowCopy, const BtTagNode& other)
    : m_sentinel(kAlive), m_key(other.m_key), m_value(other.m_value) {}

BtTagNode::BtTagNode(BtStr key, BtStr value) : m_sentinel(kAlive), m_key(std::move(key)), m_value(std::move(value)) {}

BtTagNode::BtTagNode(const BtTagNode& other) : m_sentinel(kAlive), m_key(other.m_key), m_value(other.m_value) {
    copyChildrenFrom(other);
}

BtTagNode::BtTagNode(BtTagNode&& other) noexcept
    : m_sentinel(kAlive),
      m_key(std::move(other.m_key)),
      m_value(std::move(other.m_value)),
      m_children(std::move(other.m_children)),
      m_index(std::move(other.m_index)),
      m_indexStamp(other.m_indexStamp) {}

BtTagNode& BtTagNode::operator=(const BtTagNode& other) {
    if (this != &other) {
        BtTagNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BtTagNode& BtTagNode::operator=(BtTagNode&& other) noexcept {
    if (this != &other) {
        // Swapping hands the old children to other, whose destructor (or next assignment)
        // disposes of them without recursion.
        if (m_key != other.m_key) ++g_keyAssignments;
        std::swap(m_key, other.m_key);
        std::swap(m_value, other.m_value);
        m_children.swap(other.m_children);
        m_index.swap(other.m_index);
        std::swap(m_indexStamp, other.m_indexStamp);
    }
    return *this;
}

BtTagNode::~BtTagNode() {
    destroyChildren();
    m_sentinel = 0;
}

void BtTagNode::destroyChildren() {
    if (m_children.empty()) return;
    // Flatten the subtree into a work list so that every node is destroyed childless.
    std::vector<BtTagNode> work;
    work.swap(m_children);
    m_index.reset();
    while (!work.empty()) {
        BtTagNode node(std::move(work.back()));
        work.pop_back();
        for (BtTagNode& child : node.m_children) work.push_back(std::move(child));
        node.m_children.clear();
    }
}

void BtTagNode::copyChildrenFrom(const BtTagNode& source) {
    std::vector<std::pair<const BtTagNode*, BtTagNode*>> work;
    work.emplace_back(&source, this);
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        to->m_children.reserve(from->m_children.size());
        for (const BtTagNode& child : from->m_children) to->m_children.push_back(BtTagNode(ShallowCopy{}, child));
        to->reindex();
        // The target's vector is complete, so pointers into it stay valid.
        for (size_t i = 0; i < from->m_children.size(); ++i)
            if (!from->m_children[i].m_children.empty()) work.emplace_back(&from->m_children[i], &to->m_children[i]);
    }
}

bool BtTagNode::operator==(const BtTagNode& other) const {
    std::vector<std::pair<const BtTagNode*, const BtTagNode*>> work;
    work.emplace_back(this, &other);
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a == b) continue;
        if (a->m_key != b->m_key || a->m_value != b->m_value || a->m_children.size() != b->m_children.size())
            return false;
        for (size_t i = 0; i < a->m_children.size(); ++i) work.emplace_back(&a->m_children[i], &b->m_children[i]);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// BtTagNode: paths

BtTagNode& BtTagNode::pushChild(BtTagNode&& child) {
    m_children.push_back(std::move(child));
    BtTagNode& added = m_children.back();
    if (m_index) {
        m_index->append(BtHashChainIndex::hashOf(view(added.m_key)));
    } else if (m_children.size() >= kIndexFrom) {
        reindex();
    }
    return added;
}

void BtTagNode::eraseChild(size_t i) {
    // The children after i move up by assignment, which changes their keys in place: no
    // other node's index is touched by that, so the count of key assignments stays as it
    // was and only this node's index is rebuilt.
    const uint64_t before = g_keyAssignments;
    m_children.erase(m_children.begin() + std::ptrdiff_t(i));
    g_keyAssignments = before;
    reindex();
}

void BtTagNode::reindex() const {
    m_indexStamp = g_keyAssignments;
    if (m_children.size() < kIndexFrom) {
        m_index.reset();
        return;
    }
    if (!m_index) m_index = std::make_unique<BtHashChainIndex>();
    m_index->clear();
    m_index->reserve(m_children.size());
    for (const BtTagNode& child : m_children) m_index->append(BtHashChainIndex::hashOf(view(child.m_key)));
}

const BtHashChainIndex* BtTagNode::liveIndex() const {
    if (m_index && m_indexStamp != g_keyAssignments) reindex();
    return m_index.get();
}

const BtTagNode* BtTagNode::childWithKey(std::string_view key, int index) const {
    int seen = 0;
    const BtHashChainIndex* byKey = liveIndex();
    if (!byKey) {
        for (const BtTagNode& child : m_children)
            if (keyIs(child.m_key, key) && ++seen == index) return &child;
        return nullptr;
    }
    for (int p = byKey->first(BtHashChainIndex::hashOf(key)); p != -1; p = byKey->next(p)) {
        const BtTagNode& child = m_children[size_t(p)];
        if (keyIs(child.m_key, key) && ++seen == index) return &child;
    }
    return nullptr;
}

int BtTagNode::countWithKey(std::string_view key) const {
    int count = 0;
    const BtHashChainIndex* byKey = liveIndex();
    if (!byKey) {
        for (const BtTagNode& child : m_children) count += keyIs(child.m_key, key);
        return count;
    }
    for (int p = byKey->first(BtHashChainIndex::hashOf(key)); p != -1; p = byKey->next(p))
        count += keyIs(m_children[size_t(p)].m_key, key);
    return count;
}

BtTagNode* BtTagNode::find(const BtStr& path) {
    return findPath(this, path);
}

const BtTagNode* BtTagNode::find(const BtStr& path) const {
    return findPath(this, path);
}

BtTagNode* BtTagNode::findOrCreate(const BtStr& pathArg) {
    // The path may be a key in this tree, which the children created below move.
    const BtStr path(pathArg);
    BtTagNode* node = this;
    PathCursor cursor(path);
    std::string_view component;
    bool last = false;
    while (cursor.next(component, last)) {
        std::string_view key;
        int index;
        splitIndex(component, &key, &index);
        BtTagNode* match = const_cast<BtTagNode*>(node->childWithKey(key, index));
        if (!match) {
            BtStr k(key.data(), int(key.size()));
            for (int seen = node->countWithKey(key); seen < index; ++seen) match = &node->pushChild(BtTagNode(k, BtStr()));
        }
        node = match;
        if (last) break;
    }
    return node;
}

int BtTagNode::countAt(const BtStr& path) const {
    PathCursor cursor(path);
    std::string_view component;
    bool last = false;
    if (!cursor.next(component, last)) return 0;
    const BtTagNode* node = this;
    std::string_view following;
    while (cursor.next(following, last)) {
        std::string_view key;
        int index;
        splitIndex(component, &key, &index);
        node = nthWithKey(node, key, index);
        if (!node) return 0;
        component = following;
    }
    if (!last) return 0;  // the path ends with "." and so names no key to count
    return node->countWithKey(component);
}

BtTagNode* BtTagNode::addChild(const BtStr& pathArg) {
    const BtStr path(pathArg);  // may be a key in this tree, which findOrCreate moves
    BtTagNode* parent = this;
    BtStr key;
    PathCursor cursor(path);
    std::string_view component;
    bool last = false;
    while (cursor.next(component, last) && !last) {
    }
    if (cursor.count == kTagMaxPathDepth && component.find('.') != std::string_view::npos) {
        // A path beyond the depth limit: its last component is the rest of the path.
        BtStr parentPath(path.c_str(), int(cursor.start));
        parent = findOrCreate(parentPath);
        key = BtStr(component.data(), int(component.size()));
    } else {
        BtStr parentPath = BtTagParentPath(path);
        int dot;
        key = path.findLast('.', &dot) ? path.mid(dot + 1) : path;
        if (parentPath.length() > 0) parent = findOrCreate(parentPath);
    }
    if (key.isNull()) key = "";
    return &parent->pushChild(BtTagNode(key, BtStr()));
}

void BtTagNode::setValue(const BtStr& pathArg, const BtStr& valueArg) {
    // Copied first (sharing the text): the path or the value may be a key or value held
    // in this tree, which findOrCreate may move and destroyChildren or remove may free.
    const BtStr path(pathArg);
    const BtStr value(valueArg);
    if (!namesNode(path)) return;
    BtTagNode* node = findOrCreate(path);
    if (!value.isNull() && node->m_value == value) return;
    if (value.length() == 0) {
        remove(path);
        return;
    }
    node->destroyChildren();
    node->m_value = value;
}

void BtTagNode::setValue(const BtStr& path, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr value = BtStrVFormat(format, args);
    va_end(args);
    setValue(path, value);
}

void BtTagNode::setNode(const BtStr& pathArg, const BtTagNode& source) {
    const BtStr path(pathArg);  // may be a key in this tree or in the source
    if (!namesNode(path)) return;
    if (!source.m_value.isNull()) {
        setValue(path, BtStr(source.m_value));
        return;
    }
    // Copied first: the source may be the node, one of its children or an ancestor.
    BtTagNode content(source);
    BtTagNode* node = findOrCreate(path);
    node->m_value.setNull();
    node->m_children.swap(content.m_children);
    node->reindex();
}

void BtTagNode::remove(const BtStr& pathArg) {
    const BtStr path(pathArg);  // may be the key of a node removed below
    // The nodes on the way: chain[i] is the node after i components.
    std::vector<BtTagNode*> chain{this};
    PathCursor cursor(path);
    std::string_view component;
    bool last = false;
    for (;;) {
        if (!cursor.next(component, last)) return;  // the path names no node
        std::string_view key;
        int index;
        splitIndex(component, &key, &index);
        BtTagNode* match = nthWithKey(chain.back(), key, index);
        if (!match) return;
        chain.push_back(match);
        if (last) break;
    }

    // Each node is removed from the node it was found in, so "a..b" removes what it
    // finds, like "a.b". A parent left without children goes too, upwards, unless it holds
    // a value; this node itself always stays. Removing what was never there (a.b under a
    // leaf a, or under an empty block) must not take a node the caller did not name, and a
    // leaf's value with it, so a path that names no node changes nothing.
    for (size_t level = chain.size() - 1;; --level) {
        BtTagNode* parent = chain[level - 1];
        std::vector<BtTagNode>& siblings = parent->m_children;
        BtTagNode* node = chain[level];
        size_t i = 0;
        while (i < siblings.size() && &siblings[i] != node) ++i;
        if (i == siblings.size()) return;
        parent->eraseChild(i);
        if (level == 1 || !parent->m_children.empty() || !parent->m_value.isNull()) return;
    }
}

void BtTagNode::removeChild(BtTagNode*& child) {
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (&m_children[i] == child) {
            eraseChild(i);
            child = nullptr;
            return;
        }
    }
}

void BtTagNode::clear() {
    m_value.setNull();
    destroyChildren();
}

// ---------------------------------------------------------------------------------------
// BtTagNode: reading and writing

void BtTagNode::read(std::istream& in) {
    readLevel(in, 0);
}

void BtTagNode::readLevel(std::istream& in, int depth) {
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf) || in.fail()) return;
        if (value.length() == 0) continue;
        if (leaf) {
            pushChild(BtTagNode(std::move(tag), std::move(value)));
            continue;
        }
        if (depth + 1 >= kMaxReadDepth) {
            BtError("Blocks nested more than %d deep at tag '%s'.", kMaxReadDepth, BtBriefQuote(tag.c_str()).c_str());
            continue;
        }
        BtTagNode block(tag, BtStr());
        {
            BtISStream text(value.c_str());
            block.readLevel(text, depth + 1);
        }
        if (!block.m_children.empty()) pushChild(std::move(block));
    }
}

bool BtTagNode::checkWritable(BtTagWriter& writer) const {
    // Every key, value and nesting is checked before anything is written, so that a tree
    // the reader would not give back leaves no half-written text.
    std::ostream& out = writer.stream();
    const int level = writer.indent().length() / 2;
    std::vector<std::pair<const BtTagNode*, int>> pending{{this, level}};
    while (!pending.empty()) {
        auto [node, nesting] = pending.back();
        pending.pop_back();
        // A node without key (a document's root) would come back keyed ""; a value would
        // come back without the children beside it, which the text has no form for.
        if (node->m_key.isNull() || (!node->m_value.isNull() && !node->m_children.empty())) {
            refuseShape(out, *node);
            return false;
        }
        if (!node->m_value.isNull()) {
            if (!valueReadsBack(view(node->m_value))) {
                refuseValue(out, node->m_key);
                return false;
            }
            if (!keyReadsBack(view(node->m_key), false)) {
                refuseKey(out, node->m_key);
                return false;
            }
            continue;
        }
        if (!keyReadsBack(view(node->m_key), true)) {
            refuseKey(out, node->m_key);
            return false;
        }
        if (nesting + 1 > kMaxWriteNesting) {
            refuseNesting(out, node->m_key);
            return false;
        }
        for (const BtTagNode& child : node->m_children) pending.emplace_back(&child, nesting + 1);
    }
    return true;
}

namespace {

// Whether the reader gives the node back: a leaf whose value is neither empty nor line ends
// only, or a block with such a node below it. Called on checked trees, which are shallow.
bool readsBack(const BtTagNode& node) {
    if (!node.value().isNull())
        return std::string_view(view(node.value())).find_first_not_of('\n') != std::string_view::npos;
    for (const BtTagNode& child : node.children())
        if (readsBack(child)) return true;
    return false;
}

// The first of the children that would come back at another index of its key: the reader
// keeps keys as they stand and drops what does not read back, so a child after a dropped
// one of the same key would move up (an indexed path such as a.k2 would then name nothing).
const BtTagNode* shiftedChild(const std::vector<BtTagNode>& children) {
    std::vector<std::string_view> dropped;
    for (const BtTagNode& child : children) {
        const std::string_view key = view(child.key());
        if (!readsBack(child)) {
            dropped.push_back(key);
            continue;
        }
        for (std::string_view d : dropped)
            if (d == key) return &child;
        if (child.value().isNull())
            if (const BtTagNode* below = shiftedChild(child.children())) return below;
    }
    return nullptr;
}

}  // namespace

void BtTagNode::write(BtTagWriter& writer) const {
    if (!checkWritable(writer)) return;
    if (m_value.isNull()) {
        if (const BtTagNode* shifted = shiftedChild(m_children)) {
            refuseKey(writer.stream(), shifted->m_key);
            return;
        }
    }
    writeChecked(writer);
}

void BtTagNode::writeChecked(BtTagWriter& writer) const {
    if (!m_value.isNull()) {
        writer.writeValue(m_key, m_value.c_str());
        return;
    }
    // Blocks: a stack of (node, next child to write).
    std::vector<std::pair<const BtTagNode*, size_t>> open;
    writer.openBlock(m_key);
    open.emplace_back(this, 0);
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next == node->m_children.size()) {
            writer.closeBlock();
            open.pop_back();
            continue;
        }
        const BtTagNode& child = node->m_children[next++];
        if (!child.m_value.isNull()) {
            writer.writeValue(child.m_key, child.m_value.c_str());
        } else {
            writer.openBlock(child.m_key);
            open.emplace_back(&child, 0);
        }
    }
}

void BtTagNode::writeChildren(BtTagWriter& writer) const {
    for (const BtTagNode& child : m_children)
        if (!child.checkWritable(writer)) return;
    if (const BtTagNode* shifted = shiftedChild(m_children)) {
        refuseKey(writer.stream(), shifted->m_key);
        return;
    }
    for (const BtTagNode& child : m_children) child.writeChecked(writer);
}

void BtTagNode::write(std::ostream& out, const BtStr* indent) const {
    BtTagWriter writer(out, indent ? indent->length() / 2 : 0);
    write(writer);
}

void BtTagNode::writeChildren(std::ostream& out, const BtStr* indent) const {
    BtTagWriter writer(out, indent ? indent->length() / 2 : 0);
    writeChildren(writer);
}
