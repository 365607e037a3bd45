// The OBJ statement reader: a line at a time from a block-buffered source, numbers
// converted in place without locale, flat appends into the document.
#include "wavefront/wf_obj_reader.h"

#include <cstring>
#include <new>
#include <string>

#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/str_util.h"
#include "wavefront/wf_reader_state.h"

namespace {

const char* const kUngrouped = "[ungrouped]";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Resolves a negative index against the count of its list.
long long resolve(int n, int base) {
    return n < 0 ? static_cast<long long>(n) + base + 1 : n;
}

enum class Keyword { Unknown, V, Vn, Vt, Vp, G, F, L, P, UseMtl, MtlLib, Cstype, Deg, Surf, Curv, Curv2, BodyOnly, Skip };

// Keywords are matched whatever their letter case: a few exporters write them in capitals,
// and a "V" or "F" passed over would drop geometry, or shift what later relative indices
// reach, without a word. No two keywords differ by case alone.
Keyword classify(std::string_view written) {
    char lower[6];
    if (written.size() > sizeof lower) return Keyword::Unknown;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    const std::string_view w(lower, written.size());
    switch (w.size()) {
        case 1:
            if (w[0] == 'v') return Keyword::V;
            if (w[0] == 'f') return Keyword::F;
            if (w[0] == 'g') return Keyword::G;
            if (w[0] == 'l') return Keyword::L;
            if (w[0] == 'p') return Keyword::P;
            break;
        case 2:
            if (w == "vn") return Keyword::Vn;
            if (w == "vt") return Keyword::Vt;
            if (w == "vp") return Keyword::Vp;
            if (w == "fo") return Keyword::F;
            if (w == "sp") return Keyword::BodyOnly;
            break;
        default:
            if (w == "usemtl") return Keyword::UseMtl;
            if (w == "mtllib") return Keyword::MtlLib;
            if (w == "cstype") return Keyword::Cstype;
            if (w == "deg") return Keyword::Deg;
            if (w == "surf") return Keyword::Surf;
            if (w == "curv") return Keyword::Curv;
            if (w == "curv2") return Keyword::Curv2;
            if (w == "parm" || w == "end" || w == "trim") return Keyword::BodyOnly;
            if (w == "stech" || w == "ctech") return Keyword::Skip;
            break;
    }
    return Keyword::Unknown;
}

// Reads up to three numbers of a "v", "vt", "vn" or "vp" line; false when the first is
// missing. Values may be left out at the end of the line (or before a comment), but a word
// in a value's place, or a value that runs on into other characters ("1,5" written with a
// decimal comma, "1.0f"), fails the read: taken as far as it reads, the values after it
// would read as 0 without a word. What follows the third value (a w, colours, other text)
// is not read.
bool scanValues(std::string_view line, float (&values)[3], int& count, const char** after = nullptr) {
    const char* p = line.data();
    const char* const end = p + line.size();
    if (after) *after = end;
    for (count = 0; count < 3; ++count) {
        while (p < end && BaWFIsBlank(*p)) ++p;
        if (p >= end || *p == '#') return count > 0;
        if (BaWFScanFloat(p, end, values[count]) != BaWFScan::Ok) return false;
        if (count < 2 && p < end && !BaWFIsBlank(*p) && *p != '#') return false;
    }
    if (after) *after = p;
    return true;
}

// The numbers after a vertex's x, y and z, as far as they read: the first of them (a w,
// when it is the only one or one of four), and how many there are.
int valuesAfter(const char* p, const char* end, float& first) {
    int n = 0;
    for (;;) {
        while (p < end && BaWFIsBlank(*p)) ++p;
        float v;
        if (p >= end || BaWFScanFloat(p, end, v) != BaWFScan::Ok) return n;
        if (n++ == 0) first = v;
    }
}

}  // namespace

// ---- references -----------------------------------------------------------------------

bool BaWFReadReferences(std::string_view text, int nv, int nt, int nn, bool skipNormals, BaWFReferences& refs,
                        BtMessageList& list) {
    refs.vertices.clear();
    refs.tex.clear();
    refs.normals.clear();
    refs.texGiven = refs.normalsGiven = 0;
    const char* p = text.data();
    const char* const end = p + text.size();

    auto readNormal = [&]() -> bool {
        if (skipNormals) {
            if (p < end && (*p == '-' || *p == '+')) ++p;
            while (p < end && isDigit(*p)) ++p;
            return true;
        }
        int n;
        if (!BaWFScanInt(p, end, n)) {
            list.addError("Unable to read normal coordinate index for element.");
            return false;
        }
        const long long r = resolve(n, nn);
        if (r < 1) {
            list.addError("Invalid normal index \"%d\".", n);
            return false;
        }
        refs.normals.back() = int(r);
        ++refs.normalsGiven;
        return true;
    };

    for (;;) {
        while (p < end && BaWFIsBlank(*p)) ++p;
        if (p >= end || *p == '#') break;
        const char c = *p;
        if (c == '\0') {
            list.addError("Illegal null character encountered in element entry.");
            return false;
        }
        if (!isDigit(c) && c != '-') {
            list.addError("Illegal character '%c' encountered in element entry.", c);
            return false;
        }
        int n;
        if (!BaWFScanInt(p, end, n)) {
            list.addError("Unable to read vertex index for element.");
            return false;
        }
        const long long v = resolve(n, nv);
        if (v < 1) {
            list.addError("Invalid vertex index \"%d\".", n);
            return false;
        }
        refs.vertices.push_back(int(v));
        refs.tex.push_back(0);
        refs.normals.push_back(0);
        if (p < end && *p == '/') {
            ++p;
            if (p < end && *p == '/') {
                ++p;
                if (!readNormal()) return false;
            } else if (p < end && (isDigit(*p) || *p == '-')) {
                int t;
                if (!BaWFScanInt(p, end, t)) {
                    list.addError("Unable to read texture coordinate index for element.");
                    return false;
                }
                const long long r = resolve(t, nt);
                if (r < 1) {
                    list.addError("Invalid texture index \"%d\".", t);
                    return false;
                }
                refs.tex.back() = int(r);
                ++refs.texGiven;
                if (p < end && *p == '/') {
                    ++p;
                    if (!readNormal()) return false;
                }
            } else {
                list.addError("Error reading element");
                return false;
            }
        }
    }
    const int count = int(refs.vertices.size());
    if (refs.texGiven != count || count == 0) refs.tex.clear();
    if (refs.normalsGiven != count || count == 0) refs.normals.clear();
    return true;
}

bool BaWFElement::parseIndices(std::string_view line, int nv, int nt, int nn, BtMessageList& list, bool skipNormals) {
    BaWFReferences refs;
    return BaWFGuardAllocation(list, [&] {
        if (!BaWFReadReferences(line, nv, nt, nn, skipNormals, refs, list)) return false;
        for (std::size_t i = 0; i < refs.vertices.size(); ++i) {
            appendVertexIndex(refs.vertices[i]);
            if (!refs.tex.empty()) setTexIndex(refs.tex[i]);
            if (!refs.normals.empty()) setNormalIndex(refs.normals[i]);
        }
        trimToCount();
        return true;
    });
}

bool BaWFElement::readIndices(std::istream& in, int nv, int nt, int nn, BtMessageList& list) {
    return BaWFReadStreamStatement(in, list, [&](BaWFStatementSource& s, std::string_view rest) {
        return parseIndices(s.joinContinued(rest), nv, nt, nn, list);
    });
}

// ---- keywords -------------------------------------------------------------------------

void BaWFReadKeyword(std::istream& in, char buffer[7]) {
    int n = 0;
    while (n < 6) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            in.unget();
            break;
        }
        buffer[n++] = char(c);
    }
    buffer[n] = '\0';
}

// ---- coordinates ----------------------------------------------------------------------

bool BaWFParseCoordinates(float& x, float& y, float& z, std::string_view line, BtMessageList& list) {
    x = y = z = 0.0f;
    float values[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    if (!scanValues(line, values, count)) {
        list.addError("Unable to read vertex coordinates.");
        return false;
    }
    x = values[0];
    y = values[1];
    z = values[2];
    return true;
}

bool BaWFReadParamVertex(BaWFParamVertex& vertex, std::string_view line, BtMessageList& list) {
    float values[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    if (!scanValues(line, values, count)) {
        list.addError("Unable to read vertex coordinates.");
        return false;
    }
    vertex.x = values[0];
    vertex.y = values[1];
    vertex.z = values[2];
    vertex.count = std::uint16_t(count);
    return true;
}

bool BaWFReadParamVertex(BaWFParamVertex& vertex, std::istream& in, BtMessageList& list) {
    return BaWFReadStreamStatement(
        in, list, [&](BaWFStatementSource&, std::string_view rest) { return BaWFReadParamVertex(vertex, rest, list); });
}

// ---- the reader -----------------------------------------------------------------------

BaWFReader::BaWFReader(BaWFObj& d, std::istream& in, BtMessageList& l, bool skip)
    : BaWFStatementSource(in, l, false), doc(d), skipNormals(skip) {}

std::string_view BaWFStatementSource::joinContinued(std::string_view rest) {
    if (!BaWFContinues(rest)) return rest;
    // The text may lie in `joined` already (a statement joined before): a copy first.
    std::string start(rest);
    joined = std::move(start);
    while (BaWFContinues(joined)) {
        joined.back() = ' ';
        std::string_view next;
        if (!source.next(next, &lastLineHadNewline)) {
            continuedPastEnd = true;
            break;
        }
        joined.append(next);
    }
    return joined;
}

bool BaWFStatementSource::checkRange(const std::vector<int>& indices, int limit, int elementsSoFar) {
    for (int v : indices) {
        if (v > limit) {
            if (elementsSoFar >= 0) list.addWarning("element with issue: %d", elementsSoFar);
            // The index is shown counted from 0.
            list.addError("Element references coordinate index %d, which does not exist.", v - 1);
            return false;
        }
    }
    return true;
}

bool BaWFReader::readVertexLike(char kind, std::string_view rest) {
    BaWFCoord c;
    if (kind == 'n' && skipNormals) return true;
    if (kind == 'v') {
        float values[3] = {0.0f, 0.0f, 0.0f};
        int count = 0;
        const char* after = nullptr;
        if (scanValues(rest, values, count, &after)) {
            // What the document has no place for, counted to be named after the read:
            // colours (scanners and photogrammetry write "v x y z r g b", some with a w
            // before the colours) and a weight other than 1 (of rational curves).
            float w = 1.0f;
            const int more = valuesAfter(after, rest.data() + rest.size(), w);
            if (more >= 3) ++colouredVertices;
            if ((more == 1 || more == 4) && w != 1.0f) ++weightedVertices;
            doc.appendVertex(BaWFCoord{values[0], values[1], values[2]}, currentGroupList);
            return true;
        }
    }
    if (!BaWFParseCoordinates(c.x, c.y, c.z, rest, list)) {
        list.addError(kind == 'v'   ? "Unable to read vertex."
                      : kind == 'n' ? "Unable to read normal."
                                    : "Unable to read texture coordinate.");
        return false;
    }
    if (kind == 'v')
        doc.appendVertex(c, currentGroupList);
    else if (kind == 'n')
        doc.appendNormal(c);
    else
        doc.appendTexVertex(c);
    return true;
}

bool BaWFReader::readParamVertex(std::string_view rest) {
    BaWFParamVertex pv;
    if (!BaWFReadParamVertex(pv, rest, list)) {
        list.addError("Unable to read parameter space vertex.");
        return false;
    }
    doc.paramVertices.push_back(pv);
    return true;
}

bool BaWFReader::readGroups(std::string_view rest) {
    std::string_view text = BaWFBeforeComment(rest);
    currentGroups.clear();
    for (;;) {
        const std::string_view name = BaWFCutWord(text);
        if (name.empty()) break;
        auto it = groupByName.find(std::string(name));
        BaWFGroup* g;
        if (it != groupByName.end()) {
            g = it->second;
        } else {
            // Out of memory this throws, and the read fails as for any other record.
            g = doc.appendGroup(BtStr(name.data(), int(name.size())));
            groupByName.emplace(std::string(name), g);
        }
        currentGroups.push_back(g);
    }
    if (currentGroups.empty()) currentGroups.push_back(ungrouped);
    currentGroupList = doc.internGroupList(currentGroups);
    return true;
}

bool BaWFReader::readFace(std::string_view rest) {
    const std::string_view text = joinContinued(rest);
    if (!BaWFReadReferences(text, doc.vertexCount(), doc.texVertexCount(), doc.normalCount(), skipNormals, refs,
                            list)) {
        list.addError("Unable to read element.");
        return false;
    }
    if (!checkRange(refs.vertices, doc.vertexCount(), doc.elementCount())) {
        BtStr message("Unable to read face element from group");
        if (currentGroups.size() > 1) message.append("s");
        for (const BaWFGroup* g : currentGroups) {
            message.append(" ");
            message.append(g->name.c_str());
        }
        message.append(".");
        list.addError(message);
        return false;
    }
    doc.appendElement(2, refs.vertices, refs.tex, refs.normals, currentMaterial, currentGroupList);
    return true;
}

// A line's vertex indices are stored as read, also those past the vertices read so far:
// only faces are checked, and consumers of lines take such an index as it comes (the
// import counts lines, the writer writes the index back).
bool BaWFReader::readLine(std::string_view rest) {
    const std::string_view text = joinContinued(rest);
    if (!BaWFReadReferences(text, doc.vertexCount(), doc.texVertexCount(), doc.normalCount(), skipNormals, refs,
                            list)) {
        list.addError("Unable to read element.");
        return false;
    }
    doc.appendElement(1, refs.vertices, refs.tex, refs.normals, currentMaterial, currentGroupList);
    return true;
}

bool BaWFReader::readUseMtl(std::string_view rest) {
    // The whole rest of the line, blanks written "_", as "newmtl" takes it.
    const std::string name = BaWFMaterialNameOf(rest);
    const std::string_view word = name;
    if (word.empty()) {
        // An exporter writes this for an object without material: what follows has none.
        currentMaterialName = BtStr();
        currentMaterial = -1;
        namelessUseMtlLine = source.lineNumber();
        return true;
    }
    currentMaterialName = BtStr(word.data(), int(word.size()));
    currentMaterial = doc.internMaterial(currentMaterialName);
    if (materialSeen.emplace(word).second) doc.materialNames.push_back(currentMaterialName);
    return true;
}

bool BaWFReader::readMtllib(std::string_view rest) {
    // A comment after the names is no part of them, as after any other statement.
    const std::string_view text = BaWFRestName(rest);
    if (text.empty() && !lastLineHadNewline) {
        list.addError("Unable to read material library name.");
        return false;
    }
    // A later statement of the read names more libraries rather than replacing those named
    // before it: the faces use the materials of every one of them.
    const BtStr named(text.data(), int(text.size()));
    if (!librariesNamed || doc.mtllib.isNull() || doc.mtllib.length() == 0) {
        doc.mtllib = named;
    } else if (!text.empty()) {
        doc.mtllib.append(" ");
        doc.mtllib.append(named.c_str());
    }
    librariesNamed = true;
    return true;
}

bool BaWFReader::run() {
    // The read adds to the document: names already there are found first, as findGroup
    // and the material list would find them.
    for (BaWFGroup* g : doc.groups()) groupByName.emplace(std::string(g->name.c_str(), g->name.length()), g);
    for (const BtStr& m : doc.materialNames) materialSeen.emplace(m.c_str(), m.length());
    ungrouped = doc.appendGroup(BtStr(kUngrouped));
    groupByName.emplace(kUngrouped, ungrouped);
    currentGroups.assign(1, ungrouped);
    currentGroupList = doc.internGroupList(currentGroups);

    long statements = 0;
    std::string_view line;
    std::string keyword;
    while (source.next(line, &lastLineHadNewline)) {
        std::string_view rest = line;
        keyword.assign(BaWFCutWord(rest));
        // Any statement may go on over the next line after a backslash at its end (a comment
        // may not): joined here, a vertex, group or material statement is read whole, as a
        // face is. The keyword is copied first, since the joining reads past its line.
        if (!keyword.empty() && keyword[0] != '#') rest = joinContinued(rest);
        if (continuedPastEnd) {
            // The backslash says the statement goes on: the file was cut after it.
            list.addError("The file ends inside a statement: its last line goes on with a backslash.");
            return false;
        }
        if (namelessUseMtlLine && !keyword.empty()) {
            list.addWarning("usemtl without a material name at line %d.", namelessUseMtlLine);
            namelessUseMtlLine = 0;
        }
        bool ok = true;
        switch (classify(keyword)) {
            case Keyword::V:
                ok = readVertexLike('v', rest);
                break;
            case Keyword::Vn:
                ok = readVertexLike('n', rest);
                break;
            case Keyword::Vt:
                ok = readVertexLike('t', rest);
                break;
            case Keyword::Vp:
                ok = readParamVertex(rest);
                break;
            case Keyword::G:
                ok = readGroups(rest);
                break;
            case Keyword::F:
                ok = readFace(rest);
                break;
            case Keyword::L:
                ok = readLine(rest);
                break;
            case Keyword::UseMtl:
                ok = readUseMtl(rest);
                break;
            case Keyword::MtlLib:
                ok = readMtllib(rest);
                break;
            case Keyword::Cstype:
                ok = readCstype(rest);
                break;
            case Keyword::Deg:
                ok = readDeg(rest);
                break;
            case Keyword::Curv:
                ok = readCurve(rest, false);
                break;
            case Keyword::Curv2:
                ok = readCurve(rest, true);
                break;
            case Keyword::Surf:
                ok = readSurface(rest);
                break;
            case Keyword::BodyOnly: {
                list.addError("Invalid keyword \"%s\" encountered.", BtBriefQuote(keyword.c_str()).c_str());
                ok = false;
                break;
            }
            case Keyword::P:
                ++pointStatements;  // the document holds no points: named after the read
                break;
            case Keyword::Skip:
            case Keyword::Unknown:
                break;
        }
        if (!ok) return false;
        if (++statements % 10000 == 0 && BtCheckCanceled()) {
            if (&list != &BtGlobalMessages) list.addError("Canceled.");
            return false;
        }
    }
    if (namelessUseMtlLine) {
        list.addError("Unable to read material name.");
        return false;
    }
    if (doc.isEmpty()) {
        list.addError("No supported OBJ format keywords encountered.");
        return false;
    }
    if (colouredVertices > 0)
        list.addWarning("The colours given by %d vertices are not read.", colouredVertices);
    if (pointStatements > 0)
        list.addWarning("The points of %d \"p\" statements are not read.", pointStatements);
    bool rationalGeometry = false;
    for (const auto* entries : {&doc.bsplineCurves, &doc.bezierCurves})
        for (const BaWFCurveEntry& e : *entries) rationalGeometry = rationalGeometry || e.rational;
    for (const BaWFSurfaceEntry& e : doc.surfaces) rationalGeometry = rationalGeometry || e.rational;
    if (weightedVertices > 0 && rationalGeometry)
        list.addWarning(
            "The weights other than 1 given by %d vertices are not read: rational curves and surfaces are "
            "taken with every weight 1.",
            weightedVertices);
    return true;
}

bool BaWFReadObj(BaWFObj& doc, std::istream& in, BtMessageList& list, bool skipNormals) {
    // Held for the whole read, so that a failed allocation can give it back to the report.
    struct Reserve {
        ~Reserve() { BaWFReleaseReserve(); }
    } reserve;
    return BaWFGuardAllocation(list, [&] {
        if (!BaWFMemoryReserve) BaWFMemoryReserve = new char[1024];
        BaWFReader reader(doc, in, list, skipNormals);
        return reader.run();
    });
}

bool BaWFObj::readFile(const char* path, BtMessageList& list, bool skipNormals) {
    std::string ownPath;
    bool cleared = false;
    bool opened = false;
    // Only this read's own errors count: an error the caller's list held before is not one.
    const BtMessage* before = list.head();
    auto ownError = [&] { return list.head() != before && BtHasError(list); };
    bool ok = BaWFGuardAllocation(list, [&] {
        // The path may be a text of this document (its mtllib, a group or material name),
        // which clear() frees: the read works from a copy.
        if (path) {
            ownPath = path;
            path = ownPath.c_str();
        }
        clear();
        cleared = true;
        BtCompIFStream in;
        BtOpenOwn(in, path, list);
        if (in.fail() || ownError()) return false;
        opened = true;
        bool read = BaWFReadObj(*this, in, list, skipNormals);
        if (!in.close()) read = false;
        return read;
    });
    if (!cleared) clear();
    if (!opened) return false;
    if (!ok || ownError()) {
        list.addError("Unable to read '%s'.", path);
        return false;
    }
    return true;
}
