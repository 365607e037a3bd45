// Free-form geometry of OBJ text: "cstype", "deg", "curv", "curv2" and "surf" with their
// bodies, and the step that stores a finished curve or surface.
#include "wavefront/wf_freeform.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "toolkit/str_util.h"
#include "wavefront/wf_reader_state.h"

namespace {

// Only a minus sign, a point or a digit may open a value. Text such as "+1" or "e5" is reported by
// readValues as an illegal character and never reaches the scanner.
bool startsNumber(char c) {
    return c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// The character loop shared by "parm" and "sp": numbers separated by blanks up to the
// end of the text or a "#".
template <typename ReadOne>
bool readValues(std::string_view text, BtMessageList& list, ReadOne readOne) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        while (p < end && BaWFIsBlank(*p)) ++p;
        // A "#" at the start of a word ends the values, so "parm u 0 1 # note" gives two values.
        // An empty or blank text succeeds with none.
        if (p >= end || *p == '#') return true;
        if (!startsNumber(*p)) {
            list.addError("Illegal character '%c' encountered.", *p);
            return false;
        }
        // readOne moves p past what it scanned, and the next pass skips blanks. So "1.0x" reads
        // 1.0 and then fails on 'x' as an illegal character.
        if (!readOne(p, end)) {
            list.addError("Unable to read value.");
            return false;
        }
    }
}

// Reads the start and end values in front of the control points.
bool readRange(std::string_view& text, float* values, const char* const* messages, int n, BtMessageList& list) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // Each of the n floats is read after skipping blanks; messages[i] is the error for the i-th
    // value that fails.
    for (int i = 0; i < n; ++i) {
        while (p < end && BaWFIsBlank(*p)) ++p;
        if (BaWFScanFloat(p, end, values[i]) != BaWFScan::Ok) {
            list.addError("%s", messages[i]);
            return false;
        }
    }
    // The caller's text is cut only after all n values are scanned, so the control-point
    // references that follow start right after the range.
    text.remove_prefix(std::size_t(p - text.data()));
    return true;
}

// The order is start u, end u, start v, end v. A curve passes n = 2 and uses the first two
// messages; a surface passes n = 4.
const char* const kRangeMessages[4] = {"Unable to read start u direction.", "Unable to read end u direction.",
                                       "Unable to read start v direction.", "Unable to read end v direction."};

// Control-point references of a curve or surface statement into `e`; every vertex index
// must lie within `limit`.
bool readControlPoints(BaWFStatementSource& r, std::string_view text, int nv, int nt, int nn, bool skipNormals,
                       int limit, BaWFElement& e) {
    if (!BaWFReadReferences(text, nv, nt, nn, skipNormals, r.refs, r.list) ||
        !r.checkRange(r.refs.vertices, limit, -1))
        return false;
    // On success the reference vectors of r.refs are copied into e, and count is the number of
    // vertex references.
    e.vertexIndices = r.refs.vertices;
    e.texIndices = r.refs.tex;
    e.normalIndices = r.refs.normals;
    e.count = int(r.refs.vertices.size());
    return true;
}

// A curve or surface statement fills its record from scratch: only what the caller set
// (which statement it is, its groups and material) stays.
template <class Record>
void startAfresh(Record& record) {
    // A default Record drops whatever an earlier read left, such as ranges, parameters, special
    // points and control points.
    Record fresh;
    fresh.kind = record.kind;
    fresh.material = record.material;
    fresh.groups = std::move(record.groups);
    // Only curves have isCurv2; if constexpr keeps this line out of the surface instantiation.
    if constexpr (std::is_same_v<Record, BaWFCurve>) fresh.isCurv2 = record.isCurv2;
    record = std::move(fresh);
}

// The body statements after a curve or surface (`statement`) up to "end": "sp" fills
// `specialPoints`, "parm" goes to onParm(direction, values), any other keyword to
// onOther(keyword, rest), which says whether it was one the body allows. Comments and
// empty lines are skipped. The format ends every body with "end": a file that ends before
// it was cut inside the body, and what was read of it is not the whole curve or surface
// (a "parm" line cut short would give it other knots).
template <typename OnParm, typename OnOther>
bool readBody(BaWFStatementSource& r, const char* statement, int npv, std::vector<int>& specialPoints, OnParm onParm,
              OnOther onOther) {
    std::string_view line;
    while (r.nextLine(line)) {
        std::string_view rest = line;
        const std::string_view keyword = BaWFCutWord(rest);
        if (keyword.empty() || keyword[0] == '#') continue;
        // "end" returns at once, and nothing after it on the line is looked at.
        if (BaWFKeywordIs(keyword, "end")) return true;
        if (BaWFKeywordIs(keyword, "sp")) {
            // Special points are resolved against npv, the parameter-vertex count. With 5
            // parameter vertices, "sp -1" becomes 5.
            if (!BaWFReadIndexList(r.joinContinued(rest), npv, specialPoints, r.list)) {
                r.list.addError("Unable to read special geometric points.");
                return false;
            }
        } else if (BaWFKeywordIs(keyword, "parm")) {
            std::string direction;
            std::vector<float> values;
            if (!BaWFReadParm(r.joinContinued(rest), direction, values, r.list)) {
                r.list.addError("Unable to read parm type.");
                return false;
            }
            // onParm may move the values away. When it returns false, its own error is already on
            // the list.
            if (!onParm(direction, values)) return false;
        } else if (!onOther(keyword, rest)) {
            const std::string word(keyword);
            r.list.addError("Unexpected keyword \"%s\".", BtBriefQuote(word.c_str()).c_str());
            return false;
        }
    }
    r.list.addError("The file ends inside the body of a %s: its \"end\" is missing.", statement);
    return false;
}

}  // namespace

bool BaWFReadParm(std::string_view text, std::string& direction, std::vector<float>& values, BtMessageList& list) {
    // values is cleared first, so a failed read never hands back values from an earlier call.
    values.clear();
    const std::string_view word = BaWFCutWord(text);
    if (word.empty() || word[0] == '#') {
        list.addError("Unable to read parm type.");
        return false;
    }
    // The text may lie in `direction` itself: the values are read before it is replaced.
    std::string wordText(word);
    const bool ok = readValues(text, list, [&](const char*& p, const char* end) {
        float v;
        if (BaWFScanFloat(p, end, v) != BaWFScan::Ok) return false;
        values.push_back(v);
        return true;
    });
    direction = std::move(wordText);
    return ok;
}

bool BaWFReadIndexList(std::string_view text, int base, std::vector<int>& values, BtMessageList& list) {
    values.clear();
    return readValues(text, list, [&](const char*& p, const char* end) {
        int v;
        if (!BaWFScanInt(p, end, v)) return false;
        // The sum is formed in long long. With base 8, -1 gives 8, -8 gives 1, and 3 stays 3.
        const long long r = v < 0 ? static_cast<long long>(v) + base + 1 : v;
        values.push_back(int(r));
        return true;
    });
}

namespace {

template <class T>
void copyValues(const std::vector<T>& from, BtDArray<T>& to) {
    to.setCount(int(from.size()));
    for (std::size_t i = 0; i < from.size(); ++i) to.data[i] = from[i];
}

}  // namespace

bool BaWFReadParm(std::istream& in, char direction[8], BtDArray<float>& values, BtMessageList& list) {
    // The buffer is emptied first, so it holds a terminated string even when no statement is
    // parsed.
    direction[0] = '\0';
    return BaWFReadStreamStatement(in, list, [&](BaWFStatementSource& s, std::string_view rest) {
        std::string word;
        std::vector<float> read;
        const bool ok = BaWFReadParm(s.joinContinued(rest), word, read, list);
        // At most 7 characters are kept, plus the terminator: "udirection" becomes "udirect". The
        // values are copied even when parsing failed, so the values read before the failure reach
        // the array.
        const std::size_t n = std::min<std::size_t>(word.size(), 7);
        word.copy(direction, n);
        direction[n] = '\0';
        copyValues(read, values);
        return ok;
    });
}

bool BaWFReadIndexList(std::istream& in, int base, BtDArray<int>& values, BtMessageList& list) {
    return BaWFReadStreamStatement(in, list, [&](BaWFStatementSource& s, std::string_view rest) {
        std::vector<int> read;
        const bool ok = BaWFReadIndexList(s.joinContinued(rest), base, read, list);
        copyValues(read, values);
        return ok;
    });
}

bool BaWFReader::readCstype(std::string_view rest) {
    std::string_view text = rest;
    std::string_view word = BaWFCutWord(text);
    // A "cstype" with no word is an error only on a last line without a newline. Otherwise it
    // clears curveType, and a later curve or surface fails the "before cstype defined" check.
    if (word.empty() && !lastLineHadNewline) {
        list.addError("Unable to read cstype params.");
        return false;
    }
    // "rat" only sets rational and moves to the next word. "cstype rat bspline" gives a rational
    // "bspline", while "cstype bezier" clears rational.
    rational = BaWFKeywordIs(word, "rat");
    if (rational) word = BaWFCutWord(text);
    curveType = word.empty() ? BtStr() : BtStr(word.data(), int(word.size()));
    return true;
}

bool BaWFReader::readDeg(std::string_view rest) {
    std::string_view text = BaWFBeforeComment(rest);
    std::vector<int> values;
    for (;;) {
        const std::string_view word = BaWFCutWord(text);
        if (word.empty()) break;
        const char* p = word.data();
        int v;
        // Each word must be an integer in full. "deg 3 3" gives {3, 3}, but "3.0" or "3x" fail
        // because p stops before the word's end.
        if (!BaWFScanInt(p, word.data() + word.size(), v) || p != word.data() + word.size()) {
            list.addError("Unable to read deg value.");
            return false;
        }
        values.push_back(v);
    }
    // degrees is replaced only after every word has been read, so a failed line leaves the
    // previous degrees in place.
    degrees = std::move(values);
    return true;
}

bool BaWFReadCurveStatement(BaWFStatementSource& s, std::string_view rest, int nv, int npv, BaWFCurve& curve) {
    startAfresh(curve);
    const bool curv2 = curve.isCurv2;

    std::string_view text = BaWFBeforeComment(s.joinContinued(rest));
    // Only "curv" carries a u range in front of its control points; "curv2" starts with them
    // directly.
    if (!curv2) {
        float range[2];
        if (!readRange(text, range, kRangeMessages, 2, s.list)) return false;
        curve.startU = range[0];
        curve.endU = range[1];
    }
    // curv2 references parameter vertices, bounded by npv; curv references geometric vertices,
    // bounded by nv.
    const int base = curv2 ? npv : nv;
    if (!readControlPoints(s, text, base, 0, 0, false, base, curve)) return false;
    return readBody(
        s, curv2 ? "curv2" : "curv", npv, curve.specialPoints,
        [&](const std::string& direction, std::vector<float>& values) {
            // BaWFReadParm succeeds only with a non-empty direction, so direction[0] exists. A
            // curve takes only "parm u", and a second such line replaces the first.
            if (direction[0] != 'u') {
                s.list.addError("Invalid parm type.");
                return false;
            }
            curve.parameters = std::move(values);
            return true;
        },
        [](std::string_view, std::string_view) { return false; });
}

bool BaWFCurve::read(std::istream& in, int nv, int npv, BtMessageList& list) {
    return BaWFReadStreamStatement(in, list, [&](BaWFStatementSource& s, std::string_view rest) {
        // The stream form goes through the same statement reader, into this curve. Its kind,
        // material, groups and isCurv2 survive startAfresh.
        return BaWFReadCurveStatement(s, rest, nv, npv, *this);
    });
}

bool BaWFReader::readCurve(std::string_view rest, bool curv2) {
    const char* const name = curv2 ? "curv2" : "curv";
    BaWFCurve curve;
    curve.isCurv2 = curv2;
    // The counts are those of the document at this point, so a curve can reference only vertices
    // that appear above it.
    if (!BaWFReadCurveStatement(*this, rest, doc.vertexCount(), int(doc.paramVertices.size()), curve)) {
        list.addError(curv2 ? "Unable to read curv2." : "Unable to read curve.");
        return false;
    }
    // Groups and material are attached only after a successful read, from the reader's current
    // state.
    curve.groups = currentGroups;
    curve.material = currentMaterialName;

    // The empty-curve check comes before the cstype and deg checks, so such a curve is dropped
    // with a warning even when no cstype was given.
    if (curve.parameters.empty() && curve.specialPoints.empty()) {
        list.addWarning("A %s without parm or sp values was dropped.", name);
        return true;
    }
    if (curveType.isNull()) {
        list.addError("A %s is specified before cstype defined.", name);
        return false;
    }
    if (degrees.empty()) {
        list.addError("No deg specified for %s.", name);
        return false;
    }
    // A curve needs exactly one degree, so "deg 3 3" in force before a curv is an error.
    if (degrees.size() != 1) {
        list.addError("Expecting 1 deg value for %s.", name);
        return false;
    }
    const std::string_view type = BaWFTextOf(curveType);
    // Any other type, such as "cardinal", leaves target null. The curve is then not stored, yet
    // the call still succeeds.
    std::vector<BaWFCurveEntry>* target = BaWFKeywordIs(type, "bspline")  ? &doc.bsplineCurves
                                          : BaWFKeywordIs(type, "bezier") ? &doc.bezierCurves
                                                                          : nullptr;
    if (target) target->push_back(BaWFCurveEntry{degrees[0], rational, std::move(curve)});
    return true;
}

bool BaWFReadSurfaceStatement(BaWFStatementSource& s, std::string_view rest, int nv, int nt, int nn, int npv,
                              bool skipNormals, BaWFSurface& surface) {
    startAfresh(surface);

    std::string_view text = BaWFBeforeComment(s.joinContinued(rest));
    float range[4];
    // The four range values are start and end in u, then start and end in v, all read before the
    // control points.
    if (!readRange(text, range, kRangeMessages, 4, s.list)) return false;
    surface.startU = range[0];
    surface.endU = range[1];
    surface.startV = range[2];
    surface.endV = range[3];
    // Surface references may carry texture and normal indices. Vertex indices are bounded by nv,
    // and skipNormals is handed on to the reference reader.
    if (!readControlPoints(s, text, nv, nt, nn, skipNormals, nv, surface)) return false;
    return readBody(
        s, "surf", npv, surface.specialPoints,
        [&](const std::string& direction, std::vector<float>& values) {
            // Unlike a curve, a surface accepts any direction word. A repeated "parm u" or "parm
            // v" replaces the earlier values.
            if (direction[0] == 'u')
                surface.parametersU = std::move(values);
            else if (direction[0] == 'v')
                surface.parametersV = std::move(values);
            return true;  // other directions are dropped
        },
        [&](std::string_view keyword, std::string_view rest) {
            // "trim", "hole" and "scrv" are accepted so that the body goes on. joinContinued
            // consumes their continuation lines so those are not read as keywords.
            if (!BaWFKeywordIs(keyword, "trim") && !BaWFKeywordIs(keyword, "hole") && !BaWFKeywordIs(keyword, "scrv"))
                return false;
            s.joinContinued(rest);  // trimming loops are not kept
            return true;
        });
}

bool BaWFSurface::read(std::istream& in, int nv, int nt, int nn, int npv, BtMessageList& list) {
    return BaWFReadStreamStatement(in, list, [&](BaWFStatementSource& s, std::string_view rest) {
        // The stream form never skips normals.
        return BaWFReadSurfaceStatement(s, rest, nv, nt, nn, npv, false, *this);
    });
}

bool BaWFReader::readSurface(std::string_view rest) {
    BaWFSurface surface;
    if (!BaWFReadSurfaceStatement(*this, rest, doc.vertexCount(), doc.texVertexCount(), doc.normalCount(),
                                  int(doc.paramVertices.size()), skipNormals, surface)) {
        list.addError("Unable to read surface.");
        return false;
    }
    surface.groups = currentGroups;
    surface.material = currentMaterialName;

    // A surface with no u or v parameters and no special points is dropped before cstype and deg
    // are checked.
    if (surface.parametersU.empty() && surface.parametersV.empty() && surface.specialPoints.empty()) {
        list.addWarning("A surf without parm or sp values was dropped.");
        return true;
    }
    if (curveType.isNull()) {
        list.addError("A surf is specified before cstype defined.");
        return false;
    }
    if (degrees.empty()) {
        list.addError("No deg specified for surf.");
        return false;
    }
    // A surface needs two degrees, stored in the entry as u then v.
    if (degrees.size() != 2) {
        list.addError("Expecting 2 deg values for surf.");
        return false;
    }
    // Only "bspline" surfaces are stored. A "bezier" or any other type passes with success and is
    // not kept.
    if (BaWFKeywordIs(BaWFTextOf(curveType), "bspline"))
        doc.surfaces.push_back(BaWFSurfaceEntry{rational, degrees[0], degrees[1], std::move(surface)});
    return true;
}
