// The whole-file reader of the v2.00 model description: the in-place entry scanner, the
// number reader, the section readers, the top-level loop with its order and name rules,
// the checks after reading, and BaMDModel::read with its use of the description cache.
//
// The file's text is read into one buffer and parsed there: block texts are rewritten in
// place and numbers are converted with std::from_chars straight from the text, so a large
// description costs no copy of its sections and no allocation per number.
#include "modeldata/md_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/md_cache.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_loader.h"
#include "modeldata/md_model.h"
#include "toolkit/c_number.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/token_reader.h"

namespace {

// The white space of isspace in the C locale.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void trim(char*& b, char*& e) {
    while (b < e && isSpace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(e[-1]))) --e;
}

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

bool hasBlank(std::string_view v) { return v.find_first_of(" \t") != std::string_view::npos; }

// Texts built from names are posted as they are, never as formats.
void postError(const BtStr& text) { BtError(text); }
void postError(const char* text) { BtError(BtStr(text)); }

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

// Names of records already read, for the duplicate and reference checks without a scan
// of the record array per section. The views point into the records' own strings.
class NameIndex {
public:
    bool contains(const BtStr& name) const {
        return !name.isNull() && m_names.count(std::string_view(name.c_str())) != 0;
    }
    void add(const BtStr& name) {
        if (!name.isNull()) m_names.insert(std::string_view(name.c_str()));
    }

private:
    std::unordered_set<std::string_view> m_names;
};

// ---------------------------------------------------------------------------------------
// Numbers and points.

// One x y z triple with the rules of BaMDReadPoint: 0 when the text has ended at x (no
// message), -1 after posting the coordinate's error, 1 with the point.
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
    p.set(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return 1;
}

// COORDINATES: every point of the text, replacing what the array held.
bool readCoordinates(const BaMDText& text, BtDArray<BtPoint>& coords) {
    coords.clear();
    BaMDNumberReader r(text.begin, text.end);
    BtPoint p;
    for (;;) {
        int got = readPoint(r, p);
        if (got == 0) return true;
        if (got < 0) return false;
        coords.append(p);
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

bool readWeights(const BaMDText& text, BtDArray<BaMDFlexVEffects::Weight>& weights) {
    weights.clear();
    BaMDNumberReader r(text.begin, text.end);
    for (;;) {
        BaMDFlexVEffects::Weight w;
        if (!r.readFloat(w.weight)) {
            if (r.ended()) return true;
            postError("Unable to read weighting in WEIGHTS section.");
            return false;
        }
        if (!r.readInt(w.vertex)) {
            postError("Unable to read vertex index in WEIGHTS section.");
            return false;
        }
        if (w.vertex <= 0) {
            BtError("Invalid vertex index (%d) in WEIGHTS section.", w.vertex);
            return false;
        }
        weights.append(w);
    }
}

bool readVectors(const BaMDText& text, BtDArray<BaMDBlendVEffects::Vector>& vectors) {
    vectors.clear();
    BaMDNumberReader r(text.begin, text.end);
    for (;;) {
        float d[3] = {0, 0, 0};
        if (!(r.readFloat(d[0]) && r.readFloat(d[1]) && r.readFloat(d[2]))) {
            // An incomplete last vector at the end of the text is dropped.
            if (r.ended()) return true;
            postError("Unable to read vector in VECTORS section.");
            return false;
        }
        BaMDBlendVEffects::Vector v;
        v.offset.set(d[0], d[1], d[2]);
        if (!r.readInt(v.vertex)) {
            postError("Unable to read vertex index in VECTORS section.");
            return false;
        }
        if (v.vertex <= 0) {
            BtError("Invalid vertex index (%d) in VECTORS section.", v.vertex);
            return false;
        }
        vectors.append(v);
    }
}

bool readTextureCoordinates(const BaMDText& text, BtDArray<BaTextureCoords>& coords) {
    coords.clear();
    BaMDNumberReader r(text.begin, text.end);
    for (;;) {
        float u = 0, v = 0;
        if (!r.readFloat(u)) {
            if (r.ended()) return true;
            postError("Error reading texture coordinate.");
            return false;
        }
        if (!r.readFloat(v)) {
            postError("Error reading texture coordinate.");
            return false;
        }
        coords.append(BaTextureCoords(u, v));
    }
}

// ---------------------------------------------------------------------------------------
// Element lists.

inline int vertexOf(int v) { return v; }
inline int vertexOf(const BaMDTVertexIndex& v) { return v.vertex; }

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

inline std::uint64_t loadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The number of decimal digits that start the eight characters of a word (8 when all are).
inline std::size_t leadingDigits(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t highNibbles = 0xf0f0f0f0f0f0f0f0ull;
        constexpr std::uint64_t zeros = 0x3030303030303030ull;
        // A byte is a digit when its high nibble is 3 before and after adding 6. A carry
        // out of a byte comes only from a non-digit, and only the lowest flag is used.
        const std::uint64_t other =
            ((word & highNibbles) ^ zeros) | (((word + 0x0606060606060606ull) & highNibbles) ^ zeros);
        return other ? static_cast<std::size_t>(std::countr_zero(other)) >> 3 : 8;
    } else {
        std::size_t n = 0;
        while (n < 8 && isDigit(static_cast<unsigned char>(reinterpret_cast<const char*>(&word)[n]))) ++n;
        return n;
    }
}

// The value of the first n (1 to 7) characters of a word, all digits.
inline unsigned digitsValue(std::uint64_t word, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        // Subtracting "0" from each byte borrows only out of the bytes past the digits,
        // which the shift drops; the zero bytes it brings in are leading zeros.
        std::uint64_t x = (word - 0x3030303030303030ull) << (8 * (8 - n));
        x = (x * 10 + (x >> 8)) & 0x00ff00ff00ff00ffull;
        x = (x * 100 + (x >> 16)) & 0x0000ffff0000ffffull;
        x = (x * 10000 + (x >> 32)) & 0xffffffffull;
        return static_cast<unsigned>(x);
    } else {
        unsigned value = 0;
        for (std::size_t i = 0; i < n; ++i) value = value * 10 + (reinterpret_cast<const char*>(&word)[i] - '0');
        return value;
    }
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
// 999999999), with repeats dropped and counted; `lineEnd` is set to the line's LF or the
// end of the text. False, with nothing posted, for any other line: the full reader
// takes it then.
inline bool readPlainIndexLine(const char* p, const char* end, std::vector<int>& items, int& repeats,
                               const char*& lineEnd) {
    for (;;) {
        p = skipBlanks(p, end);
        while (p < end && *p != '\n' && isSpace(static_cast<unsigned char>(*p))) ++p;
        if (p == end || *p == '\n') break;
        unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d >= 10) return false;
        unsigned value;
        std::size_t n;
        if (end - p >= 8 && (n = leadingDigits(loadWord(p))) < 8) {
            value = digitsValue(loadWord(p), n);
            p += n;
        } else {
            value = d;
            int digits = 1;
            ++p;
            while (p < end && (d = static_cast<unsigned char>(*p) - '0') < 10) {
                if (++digits > 9) return false;
                value = value * 10 + d;
                ++p;
            }
        }
        if (p < end && !isSpace(static_cast<unsigned char>(*p))) return false;
        if (value == 0) return false;
        const int item = static_cast<int>(value);
        if (!items.empty() && items.back() == item)
            ++repeats;
        else
            items.push_back(item);
    }
    lineEnd = p;
    return true;
}

inline bool readPlainIndexLine(const char*, const char*, std::vector<BaMDTVertexIndex>&, int&, const char*&) {
    return false;
}

// One element per line, cleaned of repeated indices; closed lists drop a last index equal
// to the first; elements left below their minimum size are dropped with a warning. Lines
// are split as forEachLine splits them.
template <class T>
bool readIndexList(const BaMDText& text, BaMDIndexList<T>& list, bool closed, bool line, const char* kind) {
    std::vector<T> items;  // one buffer for all lines of the list
    items.reserve(16);
    const std::size_t minimum = line ? 2 : 3;
    const char* p = text.begin;
    const char* const end = text.end;
    while (p < end) {
        items.clear();
        int repeats = 0;
        const char* lineEnd = nullptr;
        if (readPlainIndexLine(p, end, items, repeats, lineEnd)) {
            for (int i = 0; i < repeats; ++i) BtWarning("Duplicate vertex in %s removed.", kind);
        } else {
            items.clear();
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            lineEnd = nl ? nl : end;
            const char* le = lineEnd;
            if (le > p && le[-1] == '\r') --le;
            BaMDNumberReader r(p, le);
            for (;;) {
                T item;
                int got = readItem(r, item);
                if (got == 0) break;
                if (got < 0) return false;
                if (!items.empty() && vertexOf(items.back()) == vertexOf(item)) {
                    BtWarning("Duplicate vertex in %s removed.", kind);
                    continue;
                }
                items.push_back(item);
            }
        }
        p = lineEnd < end ? lineEnd + 1 : end;
        if (items.empty()) continue;
        // A single index is its own first and last: it goes too, and the element with it.
        if (closed && vertexOf(items.front()) == vertexOf(items.back())) {
            items.pop_back();
            BtWarning("Duplicate vertex in %s removed.", kind);
        }
        if (items.size() < minimum) {
            BtWarning("Degenerate %s removed.", kind);
            continue;
        }
        list.append(items.data(), static_cast<int>(items.size()));
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Section readers. Each reads one block's text into a fresh record and returns false after
// posting its error.

bool readBody(const BaMDText& text, BaMDBody& body) {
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

bool readSliderGroup(const BaMDText& text, BaMDSliderGroup& group) {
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

bool readFlex(const BaMDText& text, BaMDFlexVEffects& flex) {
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

bool readBlend(const BaMDText& text, BaMDBlendVEffects& blend) {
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

bool readEffects(const BaMDText& text, BaMDVertexEffects& effects) {
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "FLEX")) {
            std::unique_ptr<BaMDFlexVEffects> flex(new BaMDFlexVEffects);
            if (!readFlex(e.value, *flex)) {
                postError("Unable to read FLEX effect.");
                return false;
            }
            effects.flexEffects.append(flex.release());
            return true;
        }
        if (isTag(tag, "BLEND")) {
            std::unique_ptr<BaMDBlendVEffects> blend(new BaMDBlendVEffects);
            if (!readBlend(e.value, *blend)) {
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

bool readVertices(const BaMDText& text, BaMDVertices& vertices) {
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "NAME"))
            return leafName(e, "Invalid value for NAME in VERTICES section.", "Vertex group names cannot contain spaces.",
                            vertices.name);
        if (isTag(tag, "COORDINATES")) {
            if (!readCoordinates(e.value, vertices.coordinates)) {
                postError("Unable to read values for COORDINATES.");
                return false;
            }
            return true;
        }
        if (isTag(tag, "EFFECTS")) {
            // A later EFFECTS replaces the earlier effects; a failed one fails the set,
            // which is then discarded, so it may be read in place.
            vertices.effects.clear();
            if (!readEffects(e.value, vertices.effects)) {
                postError("Unable to read EFFECTS section.");
                return false;
            }
            return true;
        }
        unrecognized(e.tag);
        return false;
    });
}

bool readMaterialGroup(const BaMDText& text, BaMDMaterialGroup& group, const NameIndex* materials) {
    return forEachEntry(text, [&](BaMDEntry& e) {
        std::string_view tag = e.tag.view();
        if (isTag(tag, "MATERIAL")) {
            if (!leafName(e, "Invalid value for MATERIAL in MATERIAL_GROUP section.",
                          "Material names cannot contain spaces.", group.material))
                return false;
            if (materials && !materials->contains(group.material)) {
                postError(BtStr("Non-existant material '") + group.material + "' specified in MATERIAL_GROUP section.");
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
bool checkTextureIndices(const BaMDGeometry& geometry) {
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

bool readGeometry(const BaMDText& text, BaMDGeometry& geometry, const NameIndex* materials) {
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
            if (!readMaterialGroup(e.value, *group, materials)) {
                if (group->material.isNull())
                    postError("Unable to read MATERIAL_GROUP section.");
                else
                    BtError("Unable to read MATERIAL_GROUP section \"%s\".", group->material.c_str());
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
        if (body->id.isSet()) ids.insert(body->id.get());
    }

    NameIndex bodies;
    NameIndex materials;
    std::unordered_set<int> ids;
};

// BODY: the section, then its parent, name and id rules against the bodies read so far.
bool handleBody(BaMDModel& model, ParseState& state, const BaMDEntry& e) {
    std::unique_ptr<BaMDBody> body(new BaMDBody);
    if (!readBody(e.value, *body)) {
        postError("Unable to read BODY section.");
        return false;
    }
    if (body->parentName.isNull()) {
        postError(BtStr("No parent specified for body ") + body->name + ".");
        return false;
    }
    if (body->parentName.compareNoCase("GLOBAL") != 0 && !state.bodies.contains(body->parentName)) {
        BtError("Body \"%s\" specifies an undefined parent body \"%s\".", body->name.c_str(), body->parentName.c_str());
        return false;
    }
    if (state.bodies.contains(body->name)) {
        BtError("Multiple bodies have name \"%s\".", body->name.c_str());
        return false;
    }
    if (body->id.isSet() && state.ids.count(body->id.get())) {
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
        BtError("Multiple materials have name \"%s\".", material->name.c_str());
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
// BaMDTagScanner

bool BaMDTagScanner::readLine(char*& begin, char*& end) {
    if (m_pos >= m_end) return false;
    begin = m_pos;
    char* nl = static_cast<char*>(std::memchr(m_pos, '\n', static_cast<std::size_t>(m_end - m_pos)));
    end = nl ? nl : m_end;
    m_pos = nl ? nl + 1 : m_end;
    if (end > begin && end[-1] == '\r') --end;
    return true;
}

BaMDTagScanner::Result BaMDTagScanner::next(BaMDEntry& entry) {
    char* b = nullptr;
    char* e = nullptr;
    for (;;) {
        if (!readLine(b, e)) return kEnd;
        while (b < e && isSpace(static_cast<unsigned char>(*b))) ++b;
        if (b < e && *b != '#') break;
    }

    if (char* colon = static_cast<char*>(std::memchr(b, ':', static_cast<std::size_t>(e - b)))) {
        char* tb = b;
        char* te = colon;
        trim(tb, te);
        // The value is continued over the next lines while it ends in a backslash; the
        // lines are joined in place (the line end between them is dropped).
        char* vb = colon + 1;
        char* ve = e;
        while (ve > vb && ve[-1] == '\\') {
            ve[-1] = '\n';
            char* nb = nullptr;
            char* ne = nullptr;
            if (!readLine(nb, ne)) break;  // the value ends with the input
            std::size_t n = static_cast<std::size_t>(ne - nb);
            std::memmove(ve, nb, n);
            ve += n;
        }
        trim(vb, ve);
        entry.tag = {tb, te};
        entry.value = {vb, ve};
        entry.leaf = true;
        return kEntry;
    }

    if (char* brace = static_cast<char*>(std::memchr(b, '{', static_cast<std::size_t>(e - b)))) {
        char* tb = b;
        char* te = brace;
        trim(tb, te);
        BaMDText tag{tb, te};
        char* rb = brace + 1;
        char* re = e;
        trim(rb, re);
        if (rb < re && *rb != '#') {
            BtError("Invalid characters trailing '{' for '%s'.", tag.str().c_str());
            return kError;
        }
        entry.tag = tag;
        entry.leaf = false;
        return readBlock(tag, entry.value);
    }

    char* le = e;
    trim(b, le);
    postError(BtStr("No ':' or '{' following tag '") + BtStr(b, static_cast<int>(le - b)) + "'.");
    return kError;
}

namespace {

// Characters that end a plain run inside a block line.
struct BlockSpecials {
    bool table[256] = {};
    BlockSpecials() {
        table[static_cast<unsigned char>('\n')] = true;
        table[static_cast<unsigned char>('\r')] = true;
        table[static_cast<unsigned char>('\\')] = true;
        table[static_cast<unsigned char>('{')] = true;
    }
};
const BlockSpecials kBlockSpecials;

// The bytes of the word that are LF, CR, backslash or "{", as their high bits (the zero-byte
// test applied to the word xor each of them). Bytes above the first flagged one may be
// flagged wrongly; the lowest flag is exact.
inline std::uint64_t blockSpecials(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return zeroByte(word ^ (ones * '\n')) | zeroByte(word ^ (ones * '\r')) | zeroByte(word ^ (ones * '\\')) |
           zeroByte(word ^ (ones * '{'));
}

// The place of the first special character of the word at p, whose flags are given: the
// lowest flag on a little-endian machine, else found byte by byte.
inline std::size_t firstFlaggedByte(std::uint64_t flags, const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        (void)p;
        return static_cast<std::size_t>(std::countr_zero(flags)) >> 3;
    } else {
        std::size_t n = 0;
        while (!kBlockSpecials.table[static_cast<unsigned char>(p[n])]) ++n;
        return n;
    }
}

// The first special character at or after p, or end.
inline char* skipPlain(char* p, char* end) {
    while (end - p >= 8) {
        const std::uint64_t specials = blockSpecials(loadWord(p));
        if (specials) return p + firstFlaggedByte(specials, p);
        p += 8;
    }
    while (p < end && !kBlockSpecials.table[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

}  // namespace

const BaMDBlockSpans::Span* BaMDBlockSpans::find(const char* body) const {
    auto it = std::lower_bound(m_spans.begin(), m_spans.end(), body,
                               [](const Span& s, const char* b) { return s.body < b; });
    return it != m_spans.end() && it->body == body ? &*it : nullptr;
}

BaMDTagScanner::Result BaMDTagScanner::readBlock(const BaMDText& tag, BaMDText& value) {
    if (m_spans && !m_record) {
        if (const BaMDBlockSpans::Span* span = m_spans->find(m_pos)) {
            if (span->after <= m_end) {
                value = {span->body, span->close};
                m_pos = span->after;
                return kEntry;
            }
        }
    }
    // The inner text is written over the raw lines from their start: it never outgrows
    // what has been read, so the write position stays behind the read position.
    char* const start = m_pos;
    char* r = m_pos;
    char* w = m_pos;
    char* const end = m_end;
    auto next = [&]() -> int { return r < end ? static_cast<unsigned char>(*r++) : -1; };

    // The spans of the nested blocks, kept only when no CR or backslash was met: then
    // the rewritten text reads back as it is. Blocks nested deeper are not noted.
    std::vector<BaMDBlockSpans::Span>* spans = m_record && m_spans ? &m_spans->m_spans : nullptr;
    const std::size_t spansBefore = spans ? spans->size() : 0;
    constexpr long long kNotedDepth = 32;
    std::size_t open[kNotedDepth];
    bool plain = true;
    auto failed = [&]() {
        if (spans) spans->resize(spansBefore);
        return kError;
    };
    auto skipBlanksAndComment = [&](int c) {
        if constexpr (std::endian::native == std::endian::little) {
            // Indentation is mostly blanks: eight at a time.
            if (c == ' ') {
                while (end - r >= 8) {
                    const std::uint64_t other = loadWord(r) ^ 0x2020202020202020ull;
                    if (other) {
                        r += static_cast<std::size_t>(std::countr_zero(other)) >> 3;
                        break;
                    }
                    r += 8;
                }
                c = next();
            }
        }
        while (c == ' ' || c == '\t') c = next();
        if (c == '#') {
            do
                c = next();
            while (c != '\r' && c != '\n' && c != -1);
        }
        return c;
    };
    auto copyRestOfLine = [&](int c) {
        for (;;) {
            if (c == '\r' || c == '\n' || c == -1) return c;
            *w++ = static_cast<char>(c);
            if (c == '\\') {
                plain = false;
                c = next();
                if (c == '\r' || c == '\n') {
                    *w++ = static_cast<char>(c);
                    c = next();
                }
                continue;
            }
            c = next();
        }
    };

    long long depth = 1;
    int c = next();
    bool lineStart = true;
    for (;;) {
        if (lineStart) {
            lineStart = false;
            c = skipBlanksAndComment(c);
            if (c == '}') {
                c = skipBlanksAndComment(next());
                if (c != '\r' && c != '\n' && c != -1) {
                    BtError("Invalid character ('%c') trailing '%c' for '%s'.", c, '}', tag.str().c_str());
                    return failed();
                }
                if (--depth == 0) {
                    if (c == '\r') {
                        // The rest of the closing line goes with it.
                        char* nl = static_cast<char*>(std::memchr(r, '\n', static_cast<std::size_t>(end - r)));
                        r = nl ? nl + 1 : end;
                    }
                    m_pos = r;
                    value = {start, w};
                    if (spans && !plain) spans->resize(spansBefore);
                    return kEntry;
                }
                if (spans && depth < kNotedDepth) {
                    // The closing line is "}" and its LF (a CR or the end would unmark them).
                    BaMDBlockSpans::Span& span = (*spans)[open[depth - 1]];
                    span.close = w;
                    span.after = w + 2;
                }
                *w++ = '}';
            }
        }
        switch (c) {
        case '\n':
            *w++ = '\n';
            c = next();
            lineStart = true;
            break;
        case '\r':
            plain = false;
            c = next();
            lineStart = true;
            break;
        case -1:
            postError(BtStr("Hit end of file without reading '}' for tag ") + tag.str());
            return failed();
        case '\\':
            plain = false;
            *w++ = '\\';
            c = next();
            if (c == '\r' || c == '\n') {
                // The following line belongs to this one and is copied as it is.
                *w++ = static_cast<char>(c);
                c = copyRestOfLine(next());
            }
            break;
        case '{':
            *w++ = '{';
            c = next();
            while (c == ' ' || c == '\t') {
                *w++ = static_cast<char>(c);
                c = next();
            }
            if (c == '#') c = copyRestOfLine(c);
            if (c == '\r' || c == '\n') {
                ++depth;
                // The block's text starts after this line's LF.
                if (spans && depth <= kNotedDepth) {
                    open[depth - 2] = spans->size();
                    spans->push_back({w + 1, nullptr, nullptr});
                }
            }
            break;
        default:
            // A run of plain characters, taken eight at a time up to the word that holds
            // the next special one, whose place the lowest flagged byte gives.
            *w++ = static_cast<char>(c);
            if (w == r) {
                r = skipPlain(r, end);
                w = r;
            } else {
                while (end - r >= 8) {
                    const std::uint64_t word = loadWord(r);
                    const std::uint64_t specials = blockSpecials(word);
                    if (specials) {
                        const std::size_t n = firstFlaggedByte(specials, r);
                        // A whole word fits behind r once the gap is that wide; only
                        // its first n bytes count.
                        if (r - w >= 8)
                            std::memcpy(w, &word, 8);
                        else
                            std::memmove(w, r, n);
                        w += n;
                        r += n;
                        break;
                    }
                    // Storing a word at w < r touches only bytes already loaded.
                    std::memcpy(w, &word, 8);
                    w += 8;
                    r += 8;
                }
                if (end - r < 8)
                    while (r < end && !kBlockSpecials.table[static_cast<unsigned char>(*r)]) *w++ = *r++;
            }
            c = next();
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// BaMDNumberReader

bool BaMDNumberReader::start() {
    if (m_fail) return false;
    if (m_eof) {
        m_fail = m_ended = true;
        return false;
    }
    while (m_pos < m_end && isSpace(static_cast<unsigned char>(*m_pos))) ++m_pos;
    if (m_pos == m_end) {
        m_eof = m_fail = m_ended = true;
        return false;
    }
    return true;
}

// The characters of a floating-point number as the stream extraction takes them: a sign,
// digits with one decimal point, then an exponent only after a digit.
bool BaMDNumberReader::scanReal(const char*& first, const char*& last) {
    if (!start()) return false;
    const char* p = m_pos;
    const char* const end = m_end;
    first = p;
    if (*p == '+' || *p == '-') ++p;
    bool mantissa = false;
    bool dot = false;
    bool sci = false;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isDigit(c)) {
            mantissa = true;
        } else if (c == '.' && !dot && !sci) {
            dot = true;
        } else if ((c == 'e' || c == 'E') && !sci && mantissa) {
            sci = true;
            if (p + 1 < end && (p[1] == '+' || p[1] == '-')) ++p;
        } else {
            break;
        }
        ++p;
    }
    m_pos = p;
    last = p;
    if (p == end) m_eof = true;
    return true;
}

namespace {

// The conversion of an extracted number: the whole text must convert; an overflow fails,
// an underflow gives the tiny or zero value, as strtod and strtof do.
template <class T>
bool convertReal(const char* first, const char* last, T& value) {
    if (first < last && *first == '+') {
        ++first;
        if (first < last && (*first == '+' || *first == '-')) return false;
    }
    T v{};
    std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ptr != last) return false;
    if (r.ec == std::errc()) {
        value = v;
        return true;
    }
    if (r.ec != std::errc::result_out_of_range) return false;
    std::string text(first, last);
    char* stop = nullptr;
    T slow;
    if constexpr (sizeof(T) == sizeof(float))
        slow = BtCStrToF(text.c_str(), &stop);
    else
        slow = BtCStrToD(text.c_str(), &stop);
    if (stop != text.c_str() + text.size()) return false;
    if (slow == std::numeric_limits<T>::infinity() || slow == -std::numeric_limits<T>::infinity()) return false;
    value = slow;
    return true;
}

// Powers of ten that doubles and (up to 1e10) floats hold exactly.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kExactIntPowers[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

}  // namespace

// The common plain decimal (a sign, up to 15 digits for a double or 7 for a float, one
// point, no exponent) read at once: its digits and the power of ten are exact in T, so
// one division rounds correctly, as the full conversion does. False, with nothing read,
// leaves the number to the full extraction.
template <class T>
inline bool BaMDNumberReader::readPlain(T& value) {
    constexpr int kMaxDigits = sizeof(T) == sizeof(float) ? 7 : 15;
    const char* p = m_pos;
    const char* const end = m_end;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool swar = false;
    if (end - p >= 16) {
        // The integer digits and those after the point, each run of up to seven a word at
        // a time (both words lie within the text).
        const std::uint64_t first = loadWord(p);
        const std::size_t whole = leadingDigits(first);
        if (whole < 8) {
            const char* q = p + whole;
            std::size_t after = 0;
            std::uint64_t second = 0;
            if (*q == '.') {
                second = loadWord(q + 1);
                after = leadingDigits(second);
            }
            if (after < 8 && whole + after > 0 && static_cast<int>(whole + after) <= kMaxDigits) {
                mantissa = whole ? digitsValue(first, whole) : 0;
                if (after) mantissa = mantissa * kExactIntPowers[after] + digitsValue(second, after);
                digits = static_cast<int>(whole + after);
                fraction = static_cast<int>(after);
                p = *q == '.' ? q + 1 + after : q;
                swar = true;
            }
        }
    }
    if (!swar) {
        bool dot = false;
        for (; p < end; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - '0';
            if (d < 10) {
                if (++digits > kMaxDigits) return false;
                mantissa = mantissa * 10 + d;
                fraction += dot;
            } else if (*p == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
        }
    }
    // The extraction takes an exponent after a digit: that is left to it.
    if (digits == 0 || (p < end && (*p == 'e' || *p == 'E'))) return false;
    m_pos = p;
    if (p == end) m_eof = true;
    T v = static_cast<T>(mantissa);
    if (fraction) v /= static_cast<T>(kExactPowers[fraction]);
    value = negative ? -v : v;
    return true;
}

template <class T>
bool BaMDNumberReader::readReal(T& value) {
    if (!start()) return false;
    if (readPlain(value)) return true;
    const char* first = nullptr;
    const char* last = nullptr;
    if (!scanReal(first, last)) return false;
    if (!convertReal(first, last, value)) {
        m_fail = true;
        return false;
    }
    return true;
}

bool BaMDNumberReader::readDouble(double& value) { return readReal(value); }

bool BaMDNumberReader::readFloat(float& value) { return readReal(value); }

bool BaMDNumberReader::readInt(int& value) {
    if (!start()) return false;
    const char* p = m_pos;
    const char* const end = m_end;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // As a long extraction narrowed to int: every digit is taken, a value out of range fails.
    unsigned long long magnitude = 0;
    bool overflow = false;
    const char* digits = p;
    while (p < end && isDigit(static_cast<unsigned char>(*p))) {
        if (magnitude > (1ull << 40))
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    m_pos = p;
    if (p == end) m_eof = true;
    if (p == digits || overflow) {
        m_fail = true;
        return false;
    }
    long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        m_fail = true;
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool BaMDNumberReader::readChar(char& c) {
    if (!start()) return false;
    c = *m_pos++;
    return true;
}

// ---------------------------------------------------------------------------------------
// The parse.

void BaMDParseText(BaMDModel& model, char* begin, char* end, const BtStr& dir) {
    ParseState state(model);
    // The top level notes where the nested blocks of its sections lie; the section
    // readers, which see only the text of this parse, take them from there.
    BaMDBlockSpans spans;
    struct SpansScope {
        BaMDBlockSpans* saved;
        explicit SpansScope(BaMDBlockSpans* s) : saved(t_spans) { t_spans = s; }
        ~SpansScope() { t_spans = saved; }
    } scope(&spans);
    BaMDTagScanner scanner(begin, end, &spans, true);
    BaMDEntry e;
    int counter = 0;
    bool includeSeen = false;
    for (;;) {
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
                BtError("Unable to read %s section.", e.tag.str().c_str());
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
                if (!readSliderGroup(e.value, *group)) {
                    postError("Unable to read SLIDER_GROUP section.");
                    return;
                }
                model.sliderGroups.append(group.release());
            } else if (isTag(tag, "MATERIAL")) {
                if (!handleMaterial(model, state, e, dir)) return;
            } else if (isTag(tag, "VERTICES")) {
                std::unique_ptr<BaMDVertices> vertices(new BaMDVertices);
                if (!readVertices(e.value, *vertices)) {
                    if (vertices->name.isNull())
                        postError("Unable to read VERTICES section.");
                    else
                        BtError("Unable to read \"%s\" VERTICES section.", vertices->name.c_str());
                    return;
                }
                model.vertexSets.append(vertices.release());
            } else if (isTag(tag, "GEOMETRY")) {
                std::unique_ptr<BaMDGeometry> geometry(new BaMDGeometry);
                if (!readGeometry(e.value, *geometry, model.materialsExternal ? nullptr : &state.materials)) {
                    if (geometry->body.isNull())
                        postError("Unable to read GEOMETRY section.");
                    else
                        BtError("Unable to read GEOMETRY section \"%s\".", geometry->body.c_str());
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
            BtError("%s cannot occur after an INCLUDE section.", e.tag.str().c_str());
            return;
        }
    }
    if (model.checkGeometries(BtGlobalMessages)) model.checkBlendSliders();
}

void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir) {
    BaMDInputText text;
    if (!text.readRest(in)) {
        postError("Unable to read from file.");
        return;
    }
    BaMDParseText(model, text.begin(), text.end(), dir);
}

// ---------------------------------------------------------------------------------------
// BaMDInputText

BaMDInputText::~BaMDInputText() { std::free(m_data); }

bool BaMDInputText::readRest(std::istream& in) {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    std::streambuf* sb = in.rdbuf();
    if (!sb || !in.good()) {
        // A stream already at its end has nothing left; a bad one is an error.
        return !in.bad();
    }
    // A seekable stream tells how much is left; otherwise the buffer doubles.
    std::size_t capacity = 1 << 16;
    std::streampos here = sb->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here != std::streampos(-1)) {
        std::streampos last = sb->pubseekoff(0, std::ios_base::end, std::ios_base::in);
        if (last != std::streampos(-1) && last >= here) capacity = static_cast<std::size_t>(last - here) + 1;
        sb->pubseekpos(here, std::ios_base::in);
    }
    m_data = static_cast<char*>(std::malloc(capacity));
    if (!m_data) return false;
    // Read in pieces that stay in the cache while they are searched for NUL bytes.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::size_t firstNul = static_cast<std::size_t>(-1);
    for (;;) {
        if (m_size == capacity) {
            std::size_t grown = capacity * 2;
            char* bigger = static_cast<char*>(std::realloc(m_data, grown));
            if (!bigger) return false;
            m_data = bigger;
            capacity = grown;
        }
        const std::size_t want = std::min(capacity - m_size, kPiece);
        std::streamsize got = sb->sgetn(m_data + m_size, static_cast<std::streamsize>(want));
        if (got <= 0) break;
        if (firstNul == static_cast<std::size_t>(-1)) {
            const void* nul = std::memchr(m_data + m_size, '\0', static_cast<std::size_t>(got));
            if (nul) firstNul = static_cast<std::size_t>(static_cast<const char*>(nul) - m_data);
        }
        m_size += static_cast<std::size_t>(got);
    }
    in.setstate(std::ios_base::eofbit);
    // NUL bytes are not text (the tag reader drops them too).
    if (firstNul < m_size) {
        char* nul = m_data + firstNul;
        char* out = nul;
        for (char* p = nul; p < m_data + m_size; ++p)
            if (*p != '\0') *out++ = *p;
        m_size = static_cast<std::size_t>(out - m_data);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// BaMDModel: parse, checks after reading, read.

void BaMDModel::parse(std::istream& in, const BtStr& dir) { BaMDParseStream(*this, in, dir); }

bool BaMDModel::checkGeometries(BtMessageList& list) const {
    NameIndex bodyNames;
    if (!bodiesExternal)
        for (int i = 0; i < bodies.count; ++i)
            if (bodies.data[i]) bodyNames.add(bodies.data[i]->name);
    // The first vertex set of each name; a null name matches a geometry without VERTICES.
    std::unordered_map<std::string_view, const BaMDVertices*> sets;
    const BaMDVertices* unnamedSet = nullptr;
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* set = vertexSets.data[i];
        if (!set) continue;
        if (set->name.isNull()) {
            if (!unnamedSet) unnamedSet = set;
        } else {
            sets.emplace(std::string_view(set->name.c_str()), set);
        }
    }

    for (int g = 0; g < geometries.count; ++g) {
        const BaMDGeometry* geometry = geometries.data[g];
        if (!geometry) continue;
        if (!bodiesExternal && !bodyNames.contains(geometry->body)) {
            if (geometry->body.isNull())
                BtAddError(list, "A GEOMETRY section specifies no body name.");
            else
                BtAddError(list, "A GEOMETRY section specifies an undefined body name (%s).", geometry->body.c_str());
            return false;
        }
        const BaMDVertices* set = nullptr;
        if (geometry->vertices.isNull()) {
            set = unnamedSet;
        } else {
            auto it = sets.find(std::string_view(geometry->vertices.c_str()));
            if (it != sets.end()) set = it->second;
        }
        for (BtDLListNode* n = geometry->materialGroups.head; n; n = n->next) {
            if (n->deleted || !n->data) continue;
            const BaMDMaterialGroup* group = static_cast<const BaMDMaterialGroup*>(n->data);
            if (!set) {
                if (geometry->vertices.isNull()) break;
                BtAddError(list, "GEOMETRY for body \"%s\" specifies a VERTICES set (%s) that does not exist.",
                           geometry->body.c_str(), geometry->vertices.c_str());
                return false;
            }
            if (!group->checkVertexIndices(set->coordinates.count, list)) {
                BtAddError(list, "Invlalid vertex in GEOMETRY for body %s.", geometry->body.c_str());
                return false;
            }
        }
    }
    return true;
}

bool BaMDModel::checkBlendSliders() const {
    std::unordered_map<std::string_view, const BaMDSliderGroup*> groups;
    for (int i = 0; i < sliderGroups.count; ++i) {
        const BaMDSliderGroup* group = sliderGroups.data[i];
        if (group && !group->name.isNull()) groups.emplace(std::string_view(group->name.c_str()), group);
    }
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* set = vertexSets.data[i];
        if (!set) continue;
        for (BtDLListNode* n = set->effects.blendEffects.head; n; n = n->next) {
            if (n->deleted || !n->data) continue;
            const BaMDBlendVEffects* blend = static_cast<const BaMDBlendVEffects*>(n->data);
            auto it = blend->sliderGroup.isNull() ? groups.end()
                                                  : groups.find(std::string_view(blend->sliderGroup.c_str()));
            if (it == groups.end()) {
                postError(BtStr("Invalid slider group '") + blend->sliderGroup + "' used in the blend effects.");
                return false;
            }
            if (it->second->findSlider(blend->sliderName) == -1) {
                postError(BtStr("Invalid slider name '") + blend->sliderName + "' used in the blend effects.");
                return false;
            }
        }
    }
    return true;
}

bool BaMDModel::read(std::istream& in, const BtStr& dir, bool withIncludes, const BtStr& key) {
    BaMDIncludeChain::Entry chainEntry;
    if (!key.isNull() && !chainEntry.enter(key.c_str())) return false;
    BaModelDataCache* cache = BaModelDataCache::global();
    const BaMDModel* cached = (!key.isNull() && cache) ? cache->find(key.c_str()) : nullptr;
    if (cached) {
        *this = *cached;
    } else {
        BaMDErrorWatch watch;
        parse(in, dir);
        if (watch.posted()) return false;
        if (!key.isNull()) BaMDCacheStore(key, *this);
    }
    if (withIncludes) return processIncludes();
    return true;
}

bool BaMDModel::read(std::istream& in, const BtStr& dir, bool withIncludes) {
    return read(in, dir, withIncludes, BtStr());
}
