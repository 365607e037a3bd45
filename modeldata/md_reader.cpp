// The meaning of the v2.00 model description's sections: the section readers, the
// top-level loop with its order and name rules, the text of an input stream, and
// BaMDModel::read with its use of the description cache. The byte scanning is in
// md_tag_scanner.cpp and md_number_reader.cpp, the checks after reading in
// md_read_checks.cpp.
//
// The file's text is read into one buffer and parsed there: block texts are rewritten in
// place and numbers are converted with std::from_chars straight from the text, so a large
// description costs no copy of its sections and no allocation per number.
#include "modeldata/md_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/md_cache.h"
#include "toolkit/env.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_loader.h"
#include "modeldata/md_model.h"
#include "modeldata/md_reader_support.h"
#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/large_block.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/token_reader.h"

namespace {

using namespace bamd_reader;

// Whole-length comparison without regard to ASCII case.
bool isTag(std::string_view tag, std::string_view keyword) {
    if (tag.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(tag[i]);
        unsigned char b = static_cast<unsigned char>(keyword[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

bool hasBlank(std::string_view v) {
    return v.find_first_of(" \t") != std::string_view::npos;
}

// The error of a tag a section does not know.
void unrecognized(const BaMDText& tag, const char* after = "\".") {
    postError(BtStr("Unrecognized key word \"") + BtBriefQuote(tag.str()) + after);
}

// A value that must be a leaf holding a name without blanks: the invalid-value message
// for a block; the name message and then the invalid-value message for a blank or a tab.
bool leafName(const BaMDEntry& e, const char* invalidMessage, const char* blankMessage, BtStr& out) {
    if (!e.leaf) {
        postError(invalidMessage);
        return false;
    }
    if (blankMessage && hasBlank(e.value.view())) {
        postError(blankMessage);
        postError(invalidMessage);
        return false;
    }
    out = e.value.str();
    return true;
}

// The nested-block spans of the text being parsed on this thread (see BaMDParseText).
thread_local BaMDBlockSpans* t_spans = nullptr;

// True while the text the section readers scan is the reader's own (a parse's input, or a
// stream read into a text of its own): the records read from it are fresh ones, which never
// hold it. A caller's text may lie in memory of the record it is read into, which the read
// empties first: such a text is read from a copy (see readCallerText).
thread_local bool t_readerText = false;

class ReaderTextScope {
public:
    ReaderTextScope() : m_saved(t_readerText) { t_readerText = true; }
    ~ReaderTextScope() { t_readerText = m_saved; }
    ReaderTextScope(const ReaderTextScope&) = delete;
    ReaderTextScope& operator=(const ReaderTextScope&) = delete;

private:
    bool m_saved;
};

// `read` over a copy of the caller's text, taken before the record is emptied. The block
// spans of a parse going on around the call belong to another text.
template <class Read>
bool readCallerText(const BaMDText& text, Read read) {
    std::vector<char> copy(text.begin, text.end);
    copy.push_back('\0');
    BaMDBlockSpans* saved = t_spans;
    t_spans = nullptr;
    bool ok;
    {
        ReaderTextScope own;
        ok = read(BaMDText{copy.data(), copy.data() + (copy.size() - 1)});
    }
    t_spans = saved;
    return ok;
}

// Calls fn for each entry of a section's text; false when the scanner or fn failed.
template <class Fn>
bool forEachEntry(const BaMDText& text, Fn fn) {
    BaMDTagScanner scanner(text.begin, text.end, t_spans, false);
    BaMDEntry entry;
    for (;;) {
        BaMDTagScanner::Result r = scanner.next(entry);
        if (r == BaMDTagScanner::kError) return false;
        if (r == BaMDTagScanner::kEnd) return true;
        if (!fn(entry)) return false;
    }
}

// The lines of a text: LF ends a line (one CR before it dropped); the text after the last
// LF is a line when it is not empty.
template <class Fn>
void forEachLine(const BaMDText& text, Fn fn) {
    char* p = text.begin;
    while (p < text.end) {
        char* nl = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(text.end - p)));
        char* e = nl ? nl : text.end;
        char* le = e;
        if (le > p && le[-1] == '\r') --le;
        if (!fn(p, le)) return;
        p = nl ? nl + 1 : text.end;
    }
}

// ---------------------------------------------------------------------------------------
// Bulk storage: the items of a list are collected in a scratch block and handed to their
// array in one exact growth, so that a large list is neither copied as its array doubles
// nor faulted in page by page.

// A block for one list's items at a time, grown by doubling (remapped, not copied, once
// large) and reused from list to list within a parse, so that its pages are faulted in
// once.
class ScratchBlock {
public:
    ScratchBlock() = default;
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    ~ScratchBlock() { BtReleaseLargeBlock(m_block); }

    void* data() const { return m_block.data; }
    std::size_t bytes() const { return m_block.bytes; }

    // At least `bytes` bytes, the first `keep` kept. Running out of memory is fatal, as it
    // is for the arrays themselves.
    void reserve(std::size_t bytes, std::size_t keep, std::size_t itemSize) {
        if (bytes <= m_block.bytes) return;
        const std::size_t grown = std::max<std::size_t>({bytes, m_block.bytes * 2, 4096});
        if (!BtResizeLargeBlock(m_block, grown, keep))
            BtArrayAllocationFailed(static_cast<int>(std::min<std::size_t>(grown / itemSize, 0x7fffffff)), itemSize);
    }

private:
    BtLargeBlock m_block;
};

// The scratch blocks of the parse going on on this thread; an index list needs two.
struct ReadScratch {
    ScratchBlock first;
    ScratchBlock second;
};
thread_local ReadScratch* t_scratch = nullptr;

// The scratch of the parse going on, or blocks of its own for a reader called alone.
class ScratchScope {
public:
    ScratchScope() : m_saved(t_scratch) {
        if (!t_scratch) {
            m_own = std::make_unique<ReadScratch>();
            t_scratch = m_own.get();
        }
    }
    ~ScratchScope() { t_scratch = m_saved; }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

    ReadScratch& get() const { return *t_scratch; }

private:
    ReadScratch* m_saved;
    std::unique_ptr<ReadScratch> m_own;
};

// Appends n items to an array in one exact growth, its fresh pages faulted in at once.
template <class T>
void appendBulk(BtArray<T>& to, const T* items, std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n == 0) return;
    const long long want = static_cast<long long>(to.count) + static_cast<long long>(n);
    if (want > 0x7fffffff) BtArrayAllocationFailed(0x7fffffff, sizeof(T));
    const int old = to.count;
    to.BtArray<T>::setCount(static_cast<int>(want));
    BtPrefaultForWrite(to.data + old, n * sizeof(T));
    std::memcpy(static_cast<void*>(to.data + old), items, n * sizeof(T));
}

// The items of one list as they are read, in a scratch block.
template <class T>
class Collector {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    explicit Collector(ScratchBlock& block) : m_block(block) { take(); }

    std::size_t size() const { return m_size; }
    T& operator[](std::size_t i) { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    void push(const T& item) {
        if (m_size == m_capacity) grow();
        m_data[m_size++] = item;
    }
    void pop() { --m_size; }
    void truncate(std::size_t n) { m_size = n; }
    void appendTo(BtArray<T>& to) const { appendBulk(to, m_data, m_size); }

private:
    void take() {
        m_data = static_cast<T*>(m_block.data());
        m_capacity = m_block.bytes() / sizeof(T);
    }
    void grow() {
        m_block.reserve((m_capacity + 1) * sizeof(T), m_size * sizeof(T), sizeof(T));
        take();
    }

    ScratchBlock& m_block;
    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// ---------------------------------------------------------------------------------------
// Numbers and points.

// One x y z triple with the rules of BaMDReadPoint: 0 when the text has ended at x (no
// message), -1 after posting the coordinate's error, 1 with the point.
// The smallest magnitude a double narrows to a float infinity from (half a step beyond the
// largest float).
constexpr double kFloatRoundsToInfinity = 3.4028235677973366e38;

int readPoint(BaMDNumberReader& r, BtPoint& p) {
    double x = 0, y = 0, z = 0;
    bool ok = r.readDouble(x);
    if (!ok && r.ended()) return 0;
    if (!ok) {
        postError("Error reading X coordinate.");
        return -1;
    }
    if (!r.readDouble(y)) {
        postError("Error reading Y coordinate.");
        return -1;
    }
    if (!r.readDouble(z)) {
        postError("Error reading Z coordinate.");
        return -1;
    }
    // Stored as floats: a number that is an infinity as a float is refused like "inf".
    static const char* const kCoordinate[3] = {"Error reading X coordinate.", "Error reading Y coordinate.",
                                               "Error reading Z coordinate."};
    const double values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(values[i]) < kFloatRoundsToInfinity)) {
            postError("Invalid floating point value.");
            postError(kCoordinate[i]);
            return -1;
        }
    }
    p.set(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return 1;
}

// COORDINATES: every point of the text, replacing what the array held.
bool readCoordinates(const BaMDText& text, BtDArray<BtPoint>& coords) {
    coords.clear();
    ScratchScope scratch;
    Collector<BtPoint> points(scratch.get().first);
    BaMDNumberReader r(text.begin, text.end);
    BtPoint p;
    for (;;) {
        int got = readPoint(r, p);
        if (got <= 0) {
            points.appendTo(coords);
            return got == 0;
        }
        points.push(p);
    }
}

bool readBones(const BaMDText& text, BtDArray<BaMDBone>& bones) {
    BaMDNumberReader r(text.begin, text.end);
    BaMDBone bone;
    for (;;) {
        int got = readPoint(r, bone.start);
        if (got == 0) return true;
        if (got < 0 || readPoint(r, bone.end) != 1) {
            postError("Unable to read BONE coordinates.");
            return false;
        }
        bones.append(bone);
    }
}

// The weights, vectors and texture coordinates read so far go to their array on every
// exit, as they did when each was appended at once.
bool readWeights(const BaMDText& text, BtDArray<BaMDFlexVEffects::Weight>& weights) {
    weights.clear();
    ScratchScope scratch;
    Collector<BaMDFlexVEffects::Weight> read(scratch.get().first);
    BaMDNumberReader r(text.begin, text.end);
    auto done = [&](bool ok) {
        read.appendTo(weights);
        return ok;
    };
    for (;;) {
        BaMDFlexVEffects::Weight w;
        if (!r.readFloat(w.weight)) {
            if (r.ended()) return done(true);
            postError("Unable to read weighting in WEIGHTS section.");
            return done(false);
        }
        if (!r.readInt(w.vertex)) {
            postError("Unable to read vertex index in WEIGHTS section.");
            return done(false);
        }
        if (w.vertex <= 0) {
            BtError("Invalid vertex index (%d) in WEIGHTS section.", w.vertex);
            return done(false);
        }
        read.push(w);
    }
}

bool readVectors(const BaMDText& text, BtDArray<BaMDBlendVEffects::Vector>& vectors) {
    vectors.clear();
    ScratchScope scratch;
    Collector<BaMDBlendVEffects::Vector> read(scratch.get().first);
    BaMDNumberReader r(text.begin, text.end);
    auto done = [&](bool ok) {
        read.appendTo(vectors);
        return ok;
    };
    for (;;) {
        float d[3] = {0, 0, 0};
        if (!(r.readFloat(d[0]) && r.readFloat(d[1]) && r.readFloat(d[2]))) {
            // An incomplete last vector at the end of the text is dropped.
            if (r.ended()) return done(true);
            postError("Unable to read vector in VECTORS section.");
            return done(false);
        }
        BaMDBlendVEffects::Vector v;
        v.offset.set(d[0], d[1], d[2]);
        if (!r.readInt(v.vertex)) {
            postError("Unable to read vertex index in VECTORS section.");
            return done(false);
        }
        if (v.vertex <= 0) {
            BtError("Invalid vertex index (%d) in VECTORS section.", v.vertex);
            return done(false);
        }
        read.push(v);
    }
}

bool readTextureCoordinates(const BaMDText& text, BtDArray<BaTextureCoords>& coords) {
    coords.clear();
    ScratchScope scratch;
    Collector<BaTextureCoords> read(scratch.get().first);
    BaMDNumberReader r(text.begin, text.end);
    auto done = [&](bool ok) {
        read.appendTo(coords);
        return ok;
    };
    for (;;) {
        float u = 0, v = 0;
        if (!r.readFloat(u)) {
            if (r.ended()) return done(true);
            postError("Error reading texture coordinate.");
            return done(false);
        }
        if (!r.readFloat(v)) {
            postError("Error reading texture coordinate.");
            return done(false);
        }
        read.push(BaTextureCoords(u, v));
    }
}

// ---------------------------------------------------------------------------------------
// Element lists.

inline int vertexOf(int v) {
    return v;
}
inline int vertexOf(const BaMDTVertexIndex& v) {
    return v.vertex;
}

// One item of a list line. 1: read; 0: the line has ended; -1: error posted.
int readItem(BaMDNumberReader& r, int& item) {
    if (!r.readInt(item)) {
        if (r.ended()) return 0;
        postError("Unable to read vertex index.");
        return -1;
    }
    if (item < 1) {
        postError("Indices must be greater than zero.");
        return -1;
    }
    return 1;
}

int readItem(BaMDNumberReader& r, BaMDTVertexIndex& item) {
    if (!r.readInt(item.vertex)) {
        if (r.ended()) return 0;
        postError("Unable to read vertex index.");
        return -1;
    }
    char delimiter = 0;
    if (!r.readChar(delimiter)) {
        postError("Unable to read delimiter.");
        return -1;
    }
    if (!r.readInt(item.texCoord)) {
        postError("Unable to read texture coordinate index.");
        return -1;
    }
    if (item.vertex < 1) {
        postError("Indices must be greater than zero.");
        return -1;
    }
    return 1;
}

// Past a run of two or more blanks (indentation), eight at a time; p itself otherwise.
inline const char* skipBlanks(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        if (end - p >= 8 && p[0] == ' ' && p[1] == ' ') {
            for (;;) {
                const std::uint64_t other = loadWord(p) ^ 0x2020202020202020ull;
                if (other) return p + (static_cast<std::size_t>(std::countr_zero(other)) >> 3);
                p += 8;
                if (end - p < 8) return p;
            }
        }
    }
    return p;
}

// The items of the line at p of plain indices (digits between blanks, each from 1 to
// 999999999), appended to `out`, repeats dropped and counted when asked; `lineEnd` is
// set to the line's LF or the end of the text. False, with the line's items taken back
// and nothing posted, for any other line: the full reader takes it then.
inline bool readPlainIndexLine(const char* p, const char* end, Collector<int>& out, int& repeats, const char*& lineEnd,
                               bool dropRepeats) {
    const std::size_t first = out.size();
    int last = 0;  // no index is 0
    for (;;) {
        p = skipBlanks(p, end);
        while (p < end && *p != '\n' && isSpace(static_cast<unsigned char>(*p))) ++p;
        if (p == end || *p == '\n') break;
        unsigned d = static_cast<unsigned char>(*p) - '0';
        unsigned value;
        std::size_t n;
        if (d >= 10) {
            out.truncate(first);
            return false;
        }
        if (end - p >= 8 && (n = leadingDigits(loadWord(p))) < 8) {
            value = digitsValue(loadWord(p), n);
            p += n;
        } else {
            value = d;
            int digits = 1;
            ++p;
            while (p < end && (d = static_cast<unsigned char>(*p) - '0') < 10) {
                if (++digits > 9) {
                    out.truncate(first);
                    return false;
                }
                value = value * 10 + d;
                ++p;
            }
        }
        if ((p < end && !isSpace(static_cast<unsigned char>(*p))) || value == 0) {
            out.truncate(first);
            return false;
        }
        const int item = static_cast<int>(value);
        if (dropRepeats && item == last) {
            ++repeats;
        } else {
            out.push(item);
            last = item;
        }
    }
    lineEnd = p;
    return true;
}

inline bool readPlainIndexLine(const char*, const char*, Collector<BaMDTVertexIndex>&, int&, const char*&, bool) {
    return false;
}

// One element per line, cleaned of repeated indices; closed lists drop a last index equal
// to the first; elements left below their minimum size are dropped with a warning. Lines
// are split as forEachLine splits them. The elements read go to the list on every exit.
// Triangle strips (neither closed nor a line) keep a repeated index: it is how a strip turns
// the facing of the triangles after it, so dropping it would add a triangle and flip the rest.
template <class T>
bool readIndexList(const BaMDText& text, BaMDIndexList<T>& list, bool closed, bool line, const char* kind) {
    const bool dropRepeats = closed || line;
    ScratchScope scratch;
    Collector<T> values(scratch.get().first);
    Collector<unsigned long> starts(scratch.get().second);
    const unsigned long base = static_cast<unsigned long>(list.values.count);
    auto done = [&](bool ok) {
        values.appendTo(list.values);
        starts.appendTo(list.starts);
        return ok;
    };
    const std::size_t minimum = line ? 2 : 3;
    const char* p = text.begin;
    const char* const end = text.end;
    while (p < end) {
        const std::size_t first = values.size();
        int repeats = 0;
        const char* lineEnd = nullptr;
        if (readPlainIndexLine(p, end, values, repeats, lineEnd, dropRepeats)) {
            for (int i = 0; i < repeats; ++i) BtWarning("Duplicate vertex in %s removed.", kind);
        } else {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            lineEnd = nl ? nl : end;
            const char* le = lineEnd;
            if (le > p && le[-1] == '\r') --le;
            BaMDNumberReader r(p, le);
            for (;;) {
                T item;
                int got = readItem(r, item);
                if (got == 0) break;
                if (got < 0) {
                    values.truncate(first);
                    return done(false);
                }
                if (dropRepeats && values.size() > first && vertexOf(values.back()) == vertexOf(item)) {
                    BtWarning("Duplicate vertex in %s removed.", kind);
                    continue;
                }
                values.push(item);
            }
        }
        p = lineEnd < end ? lineEnd + 1 : end;
        if (values.size() == first) continue;
        // A single index is its own first and last: it goes too, and the element with it.
        if (closed && vertexOf(values[first]) == vertexOf(values.back())) {
            values.pop();
            BtWarning("Duplicate vertex in %s removed.", kind);
        }
        if (values.size() - first < minimum) {
            BtWarning("Degenerate %s removed.", kind);
            values.truncate(first);
            continue;
        }
        starts.push(base + static_cast<unsigned long>(values.size()));
    }
    return done(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Section readers. Each reads one block's text into a fresh record and returns false after
// posting its error.

bool BaMDBody::read(const BaMDText& text) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy); });
    *this = BaMDBody();  // a record read twice holds the second read only
    BaMDBody& body = *this;
    bool haveFrame = false;
    bool failed = false;
    bool ok = forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "NAME")) {
            if (!e.leaf) {
                postError("Invalid value for NAME in BODY section.");
                return false;
            }
            if (!BaMDBodyNameTextValid(e.value.view())) {
                BtError("Body name \"%s\" has invalid characters.", BtBriefQuote(e.value.str()).c_str());
                return false;
            }
            // GLOBAL is the parent of root bodies: a body of that name would never be one.
            if (BaMDIsReservedBodyName(e.value.view())) {
                BtError("Body name \"%s\" is reserved for the parent of root bodies.",
                        BtBriefQuote(e.value.str()).c_str());
                return false;
            }
            body.name = e.value.str();
            return true;
        }
        if (isTag(tag, "ID")) {
            BtStr value = e.value.str();
            int id = 0;
            if (!BtStrReadInt(value, &id)) {
                body.reportError("Unable to read ID");
                return false;
            }
            body.id.set(id);
            return true;
        }
        if (isTag(tag, "COORDINATE_SYSTEM")) {
            BtStr value = e.value.str();
            BtISStream in(value.c_str());
            BaMDErrorWatch watch;
            body.coordSystem.read(in);
            if (watch.posted()) {
                body.reportError("Unable to read COORDINATE_SYSTEM section");
                return false;
            }
            haveFrame = true;
            return true;
        }
        if (isTag(tag, "PARENT_NAME")) {
            if (!e.leaf) {
                body.reportError("Invalid value for PARENT_NAME");
                return false;
            }
            if (hasBlank(e.value.view())) {
                // Reported, but reading goes on; the section fails afterwards.
                postError("Body names cannot contain spaces.");
                body.reportError("Invalid value for PARENT_NAME");
                failed = true;
            }
            body.parentName = e.value.str();
            return true;
        }
        BtStr text = BtStr("Unrecognized key word \"") + BtBriefQuote(e.tag.str()) + "\" in BODY section";
        body.reportError(text.c_str());
        return false;
    });
    if (!ok) return false;
    if (body.name.isNull()) {
        postError("No NAME specified in BODY section.");
        return false;
    }
    if (!haveFrame) {
        postError("No COORDINATE_SYSTEM specified in BODY section.");
        return false;
    }
    return !failed;
}

bool BaMDSliderGroup::read(const BaMDText& text) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy); });
    *this = BaMDSliderGroup();  // a record read twice holds the second read only
    BaMDSliderGroup& group = *this;
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "NAME"))
            return leafName(e, "Invalid value for NAME in SLIDER_GROUP section.",
                            "Slider group names cannot contain spaces.", group.name);
        if (isTag(tag, "SLIDERS")) {
            std::vector<std::string_view> names;
            bool ok = true;
            forEachLine(e.value, [&](char* b, char* le) {
                trim(b, le);
                if (b == le) return true;
                std::string_view name(b, static_cast<std::size_t>(le - b));
                if (hasBlank(name)) {
                    postError("Slider names cannot contain spaces.");
                    postError("Invalid value for slider name in SLIDERS section.");
                    ok = false;
                    return false;
                }
                names.push_back(name);
                return true;
            });
            if (!ok) return false;
            // Ascending byte order, each name once.
            // (string_view compares bytes as unsigned characters, as strcmp does.)
            std::sort(names.begin(), names.end());
            BtDArray<BtStr> sliders;
            for (std::string_view n : names) {
                BtStr s(n.data(), static_cast<int>(n.size()));
                if (sliders.count > 0 && sliders.data[sliders.count - 1] == s) continue;
                sliders.append(s);
            }
            group.setSliders(sliders);
            return true;
        }
        unrecognized(e.tag, "\" in SLIDER_GROUP section.");
        return false;
    });
}

bool BaMDFlexVEffects::read(const BaMDText& text) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy); });
    *this = BaMDFlexVEffects();  // a record read twice holds the second read only
    BaMDFlexVEffects& flex = *this;
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "BODY"))
            return leafName(e, "Invalid value for BODY in FLEX section.", "Body names cannot contain spaces.",
                            flex.body);
        if (isTag(tag, "WEIGHTS")) return readWeights(e.value, flex.weights);
        unrecognized(e.tag);
        return false;
    });
}

bool BaMDBlendVEffects::read(const BaMDText& text) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy); });
    *this = BaMDBlendVEffects();  // a record read twice holds the second read only
    BaMDBlendVEffects& blend = *this;
    bool ok = forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "SLIDER_GROUP"))
            return leafName(e, "Invalid value for SLIDER_GROUP in BLEND section.",
                            "Slider group names cannot contain spaces.", blend.sliderGroup);
        if (isTag(tag, "SLIDER_NAME"))
            return leafName(e, "Invalid value for SLIDER_NAME in BLEND section.", "Slider names cannot contain spaces.",
                            blend.sliderName);
        if (isTag(tag, "VECTORS")) return readVectors(e.value, blend.vectors);
        unrecognized(e.tag);
        return false;
    });
    if (!ok) return false;
    if (blend.sliderGroup.isNull()) {
        postError("No SLIDER_GROUP specified in BLEND section.");
        return false;
    }
    if (blend.sliderName.isNull()) {
        postError("No SLIDER_NAME specified in BLEND section.");
        return false;
    }
    return true;
}

bool BaMDVertexEffects::read(const BaMDText& text) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy); });
    *this = BaMDVertexEffects();  // a record read twice holds the second read only
    BaMDVertexEffects& effects = *this;
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "FLEX")) {
            std::unique_ptr<BaMDFlexVEffects> flex(new BaMDFlexVEffects);
            if (!flex->read(e.value)) {
                postError("Unable to read FLEX effect.");
                return false;
            }
            effects.flexEffects.append(flex.release());
            return true;
        }
        if (isTag(tag, "BLEND")) {
            std::unique_ptr<BaMDBlendVEffects> blend(new BaMDBlendVEffects);
            if (!blend->read(e.value)) {
                postError("Unable to read BLEND effect.");
                return false;
            }
            effects.blendEffects.append(blend.release());
            return true;
        }
        unrecognized(e.tag);
        return false;
    });
}

bool BaMDVertices::read(const BaMDText& text) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy); });
    *this = BaMDVertices();  // a record read twice holds the second read only
    BaMDVertices& vertices = *this;
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "NAME"))
            return leafName(e, "Invalid value for NAME in VERTICES section.",
                            "Vertex group names cannot contain spaces.", vertices.name);
        if (isTag(tag, "COORDINATES")) {
            if (!::readCoordinates(e.value, vertices.coordinates)) {
                postError("Unable to read values for COORDINATES.");
                return false;
            }
            return true;
        }
        if (isTag(tag, "EFFECTS")) {
            // A later EFFECTS replaces the earlier effects; a failed one fails the set,
            // which is then discarded, so it may be read in place.
            vertices.effects.clear();
            if (!vertices.effects.read(e.value)) {
                postError("Unable to read EFFECTS section.");
                return false;
            }
            return true;
        }
        unrecognized(e.tag);
        return false;
    });
}

bool BaMDMaterialGroup::read(const BaMDText& text, const NameIndex* materials) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy, materials); });
    *this = BaMDMaterialGroup();  // a record read twice holds the second read only
    BaMDMaterialGroup& group = *this;
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "MATERIAL")) {
            if (!leafName(e, "Invalid value for MATERIAL in MATERIAL_GROUP section.",
                          "Material names cannot contain spaces.", group.material))
                return false;
            if (materials && !materials->contains(group.material)) {
                postError(BtStr("Non-existant material '") + BtBriefQuote(group.material) +
                          "' specified in MATERIAL_GROUP section.");
                return false;
            }
            return true;
        }
        if (isTag(tag, "BONES")) return readBones(e.value, group.bones);
        if (isTag(tag, "POLYGONS")) {
            if (readIndexList(e.value, group.polygons, true, false, "polygon")) return true;
            postError("Unable to read vertex indices for POLYGON section.");
            return false;
        }
        if (isTag(tag, "TRIANGLE_STRIPS")) {
            if (readIndexList(e.value, group.triangleStrips, false, false, "triangle strip")) return true;
            postError("Unable to read vertex indices for TRIANGLE_STRIPS section.");
            return false;
        }
        if (isTag(tag, "TEXTURED_POLYGONS")) {
            if (readIndexList(e.value, group.texturedPolygons, true, false, "textured polygon")) return true;
            postError("Unable to read vertex indices for TEXTURED_POLYGONS section.");
            return false;
        }
        if (isTag(tag, "TEXTURED_TRIANGLE_STRIPS")) {
            if (readIndexList(e.value, group.texturedTriangleStrips, false, false, "textured triangle strip"))
                return true;
            postError("Unable to read vertex indices for TEXTURED_TRIANGLE_STRIPS section.");
            return false;
        }
        if (isTag(tag, "LINES")) {
            if (readIndexList(e.value, group.lines, true, true, "line")) return true;
            postError("Unable to read vertex indices for LINES section.");
            return false;
        }
        if (tag == "LINE_WIDTH") {  // matched exactly, unlike every other keyword
            BtStr value = e.value.str();
            int width = 0;
            if (!BtStrReadInt(value, &width)) {
                postError("Unable to read LINE_WIDTH.");
                return false;
            }
            group.lineWidth = width < 1 ? 1 : width;
            return true;
        }
        unrecognized(e.tag);
        return false;
    });
}

// Every texture-coordinate index of the textured lists within 1..count.
static bool checkTextureIndices(const BaMDGeometry& geometry) {
    const int count = geometry.textureCoordinates.count;
    for (BtDLListNode* n = geometry.materialGroups.head; n; n = n->next) {
        if (n->deleted || !n->data) continue;
        const BaMDMaterialGroup* group = static_cast<const BaMDMaterialGroup*>(n->data);
        for (const BaMDIndexList<BaMDTVertexIndex>* list : {&group->texturedPolygons, &group->texturedTriangleStrips}) {
            for (int i = 0; i < list->values.count; ++i) {
                int t = list->values.data[i].texCoord;
                if (t < 1 || t > count) {
                    postError("Invalid texture coordinate index.");
                    return false;
                }
            }
        }
    }
    return true;
}

bool BaMDGeometry::read(const BaMDText& text, const NameIndex* materials) {
    if (!t_readerText) return readCallerText(text, [&](const BaMDText& copy) { return read(copy, materials); });
    *this = BaMDGeometry();  // a record read twice holds the second read only
    BaMDGeometry& geometry = *this;
    bool ok = forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "BODY"))
            return leafName(e, "Invalid value for BODY.", "Body names cannot contain spaces.", geometry.body);
        if (isTag(tag, "VERTICES"))
            return leafName(e, "Invalid value for VERTICES.", "Vertex group names cannot contain spaces.",
                            geometry.vertices);
        if (isTag(tag, "TEXTURE_COORDINATES")) return readTextureCoordinates(e.value, geometry.textureCoordinates);
        if (isTag(tag, "MATERIAL_GROUP")) {
            std::unique_ptr<BaMDMaterialGroup> group(new BaMDMaterialGroup);
            if (!group->read(e.value, materials)) {
                if (group->material.isNull())
                    postError("Unable to read MATERIAL_GROUP section.");
                else
                    BtError("Unable to read MATERIAL_GROUP section \"%s\".", BtBriefQuote(group->material).c_str());
                return false;
            }
            geometry.materialGroups.append(group.release());
            return true;
        }
        unrecognized(e.tag);
        return false;
    });
    return ok && checkTextureIndices(geometry);
}

// ---------------------------------------------------------------------------------------
// The same readers over a stream, and the index list readers.

// Reads the rest of the stream into a text of its own and hands it to `read`; the block
// spans of a parse going on around the call belong to another text.
template <class Read>
static bool readStreamText(std::istream& in, Read read) {
    BaMDInputText owned;
    if (!owned.readRest(in)) {
        postError("Unable to read from file.");
        return false;
    }
    BaMDBlockSpans* saved = t_spans;
    t_spans = nullptr;
    bool ok;
    {
        ReaderTextScope own;
        ok = read(BaMDText{owned.begin(), owned.end()});
    }
    t_spans = saved;
    return ok;
}

// The names of a material array, for the reference check of the material groups.
static void materialNames(const BtDArray<BaMDMaterial*>& materials, NameIndex& names) {
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i]) names.add(materials.data[i]->name);
}

bool BaMDBody::read(std::istream& in) {
    return readStreamText(in, [&](const BaMDText& text) { return read(text); });
}
bool BaMDSliderGroup::read(std::istream& in) {
    return readStreamText(in, [&](const BaMDText& text) { return read(text); });
}
bool BaMDFlexVEffects::read(std::istream& in) {
    return readStreamText(in, [&](const BaMDText& text) { return read(text); });
}
bool BaMDBlendVEffects::read(std::istream& in) {
    return readStreamText(in, [&](const BaMDText& text) { return read(text); });
}
bool BaMDVertexEffects::read(std::istream& in) {
    return readStreamText(in, [&](const BaMDText& text) { return read(text); });
}
bool BaMDVertices::read(std::istream& in) {
    return readStreamText(in, [&](const BaMDText& text) { return read(text); });
}
bool BaMDMaterialGroup::read(std::istream& in, const BtDArray<BaMDMaterial*>* materials) {
    NameIndex names;
    if (materials) materialNames(*materials, names);
    return readStreamText(in, [&](const BaMDText& text) { return read(text, materials ? &names : nullptr); });
}
bool BaMDGeometry::read(std::istream& in, const BtDArray<BaMDMaterial*>* materials) {
    NameIndex names;
    if (materials) materialNames(*materials, names);
    return readStreamText(in, [&](const BaMDText& text) { return read(text, materials ? &names : nullptr); });
}

bool BaMDReadIndexList(std::istream& in, BaMDIndexList<int>& list, bool closed, bool line, const BtStr& kind) {
    return readStreamText(in, [&](const BaMDText& text) {
        return readIndexList(text, list, closed, line, kind.isNull() ? "" : kind.c_str());
    });
}
bool BaMDReadTexturedIndexList(std::istream& in, BaMDIndexList<BaMDTVertexIndex>& list, bool closed, bool line,
                               const BtStr& kind) {
    return readStreamText(in, [&](const BaMDText& text) {
        return readIndexList(text, list, closed, line, kind.isNull() ? "" : kind.c_str());
    });
}

namespace {

// ---------------------------------------------------------------------------------------
// The top-level loop.

// What the loop keeps beside the description: the names and ids read so far.
class ParseState {
public:
    explicit ParseState(const BaMDModel& model) {
        for (int i = 0; i < model.bodies.count; ++i) addBody(model.bodies.data[i]);
        for (int i = 0; i < model.materials.count; ++i)
            if (model.materials.data[i]) materials.add(model.materials.data[i]->name);
    }

    void addBody(const BaMDBody* body) {
        if (!body) return;
        bodies.add(body->name);
        if (!body->id.isSet()) return;
        const int id = body->id.get();
        if (id < 0 || id > BaMaxBodyId) {
            otherIds.insert(id);
            return;
        }
        if (static_cast<size_t>(id) >= idTaken.size()) idTaken.resize(static_cast<size_t>(id) + 1, 0);
        idTaken[static_cast<size_t>(id)] = 1;
    }
    bool idTakenBefore(int id) const {
        if (id < 0 || id > BaMaxBodyId) return otherIds.count(id) != 0;
        return static_cast<size_t>(id) < idTaken.size() && idTaken[static_cast<size_t>(id)];
    }

    NameIndex bodies;
    NameIndex materials;
    // The ids given so far: a mark per id in the range a model accepts, a set for others
    // (refused later, but still told apart here).
    std::vector<char> idTaken;
    std::unordered_set<int> otherIds;
};

// BODY: the section, then its parent, name and id rules against the bodies read so far.
bool handleBody(BaMDModel& model, ParseState& state, const BaMDEntry& e) {
    std::unique_ptr<BaMDBody> body(new BaMDBody);
    if (!body->read(e.value)) {
        postError("Unable to read BODY section.");
        return false;
    }
    if (body->parentName.isNull()) {
        postError(BtStr("No parent specified for body ") + BtBriefQuote(body->name) + ".");
        return false;
    }
    if (body->parentName.compareNoCase("GLOBAL") != 0 && !state.bodies.contains(body->parentName)) {
        BtError("Body \"%s\" specifies an undefined parent body \"%s\".", BtBriefQuote(body->name).c_str(),
                BtBriefQuote(body->parentName).c_str());
        return false;
    }
    if (state.bodies.contains(body->name)) {
        BtError("Multiple bodies have name \"%s\".", BtBriefQuote(body->name).c_str());
        return false;
    }
    if (body->id.isSet() && state.idTakenBefore(body->id.get())) {
        BtError("Multiple bodies have id %d.", body->id.get());
        return false;
    }
    state.addBody(body.get());
    model.bodies.append(body.release());
    return true;
}

bool handleMaterial(BaMDModel& model, ParseState& state, const BaMDEntry& e, const BtStr& dir) {
    std::unique_ptr<BaMDMaterial> material(new BaMDMaterial);
    BtStr value = e.value.str();
    BtISStream in(value.c_str());
    BaMDErrorWatch watch;
    material->read(in, dir);
    if (watch.posted()) {
        postError("Unable to read MATERIAL section.");
        return false;
    }
    if (state.materials.contains(material->name)) {
        BtError("Multiple materials have name \"%s\".", BtBriefQuote(material->name).c_str());
        return false;
    }
    state.materials.add(material->name);
    model.materials.append(material.release());
    return true;
}

bool handleExternal(const BaMDEntry& e, bool& flag, const char* message) {
    if (!e.leaf || e.value.view() != "EXTERNAL") {
        postError(message);
        return false;
    }
    flag = true;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The parse.

namespace {

// The first part of a stream the description parse takes; it grows to hold a larger entry.
constexpr std::size_t kInputWindow = std::size_t(4) << 20;

// The parse of a text, or of the window `input` over a stream when that is given.
void parseEntries(BaMDModel& model, char* begin, char* end, BaMDInputText* input, const BtStr& dirArg) {
    // The folder may be text this description holds (its units, say), which an entry read
    // below replaces: textures after it must still resolve against the folder given.
    const BtStr dir(dirArg);
    ParseState state(model);
    // The top level notes where the nested blocks of its sections lie; the section
    // readers, which see only the text of this parse, take them from there.
    BaMDBlockSpans spans;
    // One set of scratch blocks serves every list of the parse.
    ScratchScope scratch;
    struct SpansScope {
        BaMDBlockSpans* saved;
        explicit SpansScope(BaMDBlockSpans* s) : saved(t_spans) { t_spans = s; }
        ~SpansScope() { t_spans = saved; }
    } scope(&spans);
    ReaderTextScope own;
    BaMDTagScanner scanner(begin, end, &spans, true);
    BaMDEntry e;
    int counter = 0;
    bool includeSeen = false;
    for (;;) {
        // The window takes in more of the stream until it holds the next entry whole; the
        // entries before it are done with, and the spans of their blocks.
        while (input && !input->whole() && !scanner.nextIsWhole()) {
            spans.clear();
            char* from = scanner.position();
            if (!input->readMore(from)) {
                postError("Unable to read from file.");
                return;
            }
            scanner = BaMDTagScanner(from, input->end(), &spans, true);
        }
        BaMDTagScanner::Result r = scanner.next(e);
        if (r == BaMDTagScanner::kError) return;
        if (r == BaMDTagScanner::kEnd) break;
        std::string_view tag = e.tag.view();
        bool afterInclude = false;
        if (isTag(tag, "COMMENT")) {
            // nothing
        } else if (isTag(tag, "END")) {
            break;
        } else if (isTag(tag, "INCLUDE")) {
            std::unique_ptr<BaMDInclude> include(new BaMDInclude);
            BtStr value = e.value.str();
            BtISStream in(value.c_str());
            BaMDErrorWatch watch;
            include->read(in);
            if (watch.posted()) {
                BtError("Unable to read %s section.", BtBriefQuote(e.tag.str()).c_str());
                return;
            }
            model.includes.append(include.release());
            includeSeen = true;
        } else {
            afterInclude = includeSeen;
            if (isTag(tag, "BODIES")) {
                if (!handleExternal(e, model.bodiesExternal, "Invalid value for BODIES section.")) return;
            } else if (isTag(tag, "MATERIALS")) {
                if (!handleExternal(e, model.materialsExternal, "Invalid value for MATERIALS section.")) return;
            } else if (isTag(tag, "COMBINE_VERTEX_NORMALS")) {
                BtStr value = e.value.str();
                bool flag = true;
                if (!BtStrReadBool(value, flag)) {
                    postError("Invalid value for COMBINE_VERTEX_NORMALS.");
                    return;
                }
                model.combineVertexNormals = flag;
            } else if (isTag(tag, "UNITS")) {
                BtStr value = e.value.str();
                BtISStream in(value.c_str());
                BaMDErrorWatch watch;
                model.readUnits(in);
                if (watch.posted()) {
                    postError("Unable to read UNITS section.");
                    return;
                }
            } else if (isTag(tag, "BODY")) {
                if (!handleBody(model, state, e)) return;
            } else if (isTag(tag, "SLIDER_GROUP")) {
                std::unique_ptr<BaMDSliderGroup> group(new BaMDSliderGroup);
                if (!group->read(e.value)) {
                    postError("Unable to read SLIDER_GROUP section.");
                    return;
                }
                model.sliderGroups.append(group.release());
            } else if (isTag(tag, "MATERIAL")) {
                if (!handleMaterial(model, state, e, dir)) return;
            } else if (isTag(tag, "VERTICES")) {
                std::unique_ptr<BaMDVertices> vertices(new BaMDVertices);
                if (!vertices->read(e.value)) {
                    if (vertices->name.isNull())
                        postError("Unable to read VERTICES section.");
                    else
                        BtError("Unable to read \"%s\" VERTICES section.", BtBriefQuote(vertices->name).c_str());
                    return;
                }
                model.vertexSets.append(vertices.release());
            } else if (isTag(tag, "GEOMETRY")) {
                std::unique_ptr<BaMDGeometry> geometry(new BaMDGeometry);
                if (!geometry->read(e.value, model.materialsExternal ? nullptr : &state.materials)) {
                    if (geometry->body.isNull())
                        postError("Unable to read GEOMETRY section.");
                    else
                        BtError("Unable to read GEOMETRY section \"%s\".", BtBriefQuote(geometry->body).c_str());
                    return;
                }
                model.geometries.append(geometry.release());
            } else {
                unrecognized(e.tag);
                return;
            }
        }
        if (++counter % 40 == 0 && BtCheckCanceled()) return;
        if (afterInclude) {
            BtError("%s cannot occur after an INCLUDE section.", BtBriefQuote(e.tag.str()).c_str());
            return;
        }
    }
    if (model.checkGeometries(BtGlobalMessages)) model.checkBlendSliders();
}

}  // namespace

void BaMDParseText(BaMDModel& model, char* begin, char* end, const BtStr& dir) {
    parseEntries(model, begin, end, nullptr, dir);
}

// Only a window of the stream is held: the whole text of a large description would cost
// as much memory again, and fresh memory is dear.
void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir) {
    BaMDParseStream(model, in, dir, kInputWindow);
}

void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir, std::size_t window) {
    BaMDInputText text;
    if (!text.readStart(in, window)) {
        postError("Unable to read from file.");
        return;
    }
    parseEntries(model, text.begin(), text.end(), &text, dir);
}

// ---------------------------------------------------------------------------------------
// BaMDInputText

BaMDInputText::~BaMDInputText() {
    BtReleaseLargeBlock(m_block);
}

bool BaMDInputText::readRest(std::istream& in) {
    // A seekable stream tells how much is left; otherwise the buffer doubles.
    std::size_t capacity = 1 << 16;
    if (std::streambuf* sb = in.good() ? in.rdbuf() : nullptr) {
        std::streampos here = sb->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        if (here != std::streampos(-1)) {
            std::streampos last = sb->pubseekoff(0, std::ios_base::end, std::ios_base::in);
            if (last != std::streampos(-1) && last >= here) capacity = static_cast<std::size_t>(last - here) + 1;
            sb->pubseekpos(here, std::ios_base::in);
        }
    }
    m_grow = true;
    return start(in, capacity);
}

bool BaMDInputText::readStart(std::istream& in, std::size_t window) {
    m_grow = false;
    return start(in, std::max<std::size_t>(window, 1));
}

bool BaMDInputText::start(std::istream& in, std::size_t capacity) {
    BtReleaseLargeBlock(m_block);
    m_data = nullptr;
    m_size = 0;
    m_in = nullptr;
    if (!in.rdbuf() || !in.good()) {
        // A stream already at its end has nothing left; a bad one is an error.
        return !in.bad();
    }
    if (!BtResizeLargeBlock(m_block, capacity, 0)) return false;
    m_data = static_cast<char*>(m_block.data);
    m_in = &in;
    return fill();
}

bool BaMDInputText::readMore(char*& from) {
    const std::size_t keep = static_cast<std::size_t>(end() - from);
    std::memmove(m_data, from, keep);
    m_size = keep;
    from = m_data;
    if (keep > m_block.bytes / 2) {
        if (!BtResizeLargeBlock(m_block, m_block.bytes * 2, m_size)) return false;
        m_data = static_cast<char*>(m_block.data);
        from = m_data;
    }
    return fill();
}

bool BaMDInputText::fill() {
    // Read in pieces that stay in the cache while they are searched for NUL bytes, which
    // are not text (the tag reader drops them too).
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    while (m_in) {
        if (m_size == m_block.bytes) {
            if (!m_grow) return true;
            if (!BtResizeLargeBlock(m_block, m_block.bytes * 2, m_size)) return false;
            m_data = static_cast<char*>(m_block.data);
        }
        const std::size_t want = std::min(m_block.bytes - m_size, kPiece);
        char* piece = m_data + m_size;
        const std::streamsize got = m_in->rdbuf()->sgetn(piece, static_cast<std::streamsize>(want));
        if (got <= 0) {
            m_in->setstate(std::ios_base::eofbit);
            m_in = nullptr;
            break;
        }
        char* out = piece + got;
        if (char* nul = static_cast<char*>(std::memchr(piece, '\0', static_cast<std::size_t>(got)))) {
            out = nul;
            for (char* p = nul; p < piece + got; ++p)
                if (*p != '\0') *out++ = *p;
        }
        m_size += static_cast<std::size_t>(out - piece);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// BaMDModel: parse, checks after reading, read.

void BaMDModel::parse(std::istream& in, const BtStr& dir) {
    // The stream may read the units' texts in place (a BtISStream over one of them), which a
    // UNITS section replaces while the rest is still to be read: the old texts stay alive,
    // and as they were, until the stream is read. The records the parse adds are new ones.
    const BtStr heldLength = lengthUnits;
    const BtStr heldAngle = angleUnits;
    BaMDParseStream(*this, in, dir);
}

bool BaMDModel::read(std::istream& in, const BtStr& dirArg, bool withIncludes, const BtStr& keyArg) {
    // The section readers and the include merge judge the newest message: an error the
    // caller left pending is not the read's.
    const BtMessageScope scope;
    // The folder and key may be held by this description (a body's name, say): copy them
    // before the description is replaced below.
    const BtStr dir(dirArg);
    const BtStr key(keyArg);
    if (BaMDHeldByModelDataCache(*this)) {
        BtError("A description held by the model data cache cannot be read into.");
        return false;
    }
    BaMDIncludeChain::Entry chainEntry;
    if (!key.isNull() && !chainEntry.enter(key.c_str())) return false;
    BaModelDataCache* cache = BaModelDataCache::global();
    const BaMDModel* cached = (!key.isNull() && cache) ? cache->find(key.c_str()) : nullptr;
    if (cached) {
        *this = *cached;
        // Environment variables in an INCLUDE's file name are expanded as they are now, as
        // a read of the file would expand them.
        for (int i = 0; i < includes.count; ++i) {
            BaMDInclude* include = includes.data[i];
            if (include && !include->writtenFileName.isNull()) include->fileName = BtExpandEnv(include->writtenFileName);
        }
    } else {
        // A read gives what it gives into a new description, as a cached one does; records
        // left from before would also go into the cache under this file's name. The old
        // records live on until the stream is read: it may read one of their texts in place
        // (a BtISStream over a name).
        BaMDModel fresh;
        BaMDErrorWatch watch;
        fresh.parse(in, dir);
        swap(fresh);
        if (watch.posted()) return false;
        if (!key.isNull()) BaMDCacheStore(key, *this);
    }
    if (withIncludes) return processIncludes();
    return true;
}

bool BaMDModel::read(std::istream& in, const BtStr& dir, bool withIncludes) {
    return read(in, dir, withIncludes, BtStr());
}
