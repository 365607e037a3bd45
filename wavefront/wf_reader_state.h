// The working state of one OBJ read, shared by the statement reader and the free-form
// curve and surface reader.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_text.h"

// Vertex references of one statement; texture (normal) entries are 0 where a reference
// gave none, and are dropped unless every reference gave one.
struct BaWFReferences {
    std::vector<int> vertices, tex, normals;
    int texGiven = 0, normalsGiven = 0;
};

// Reads references (v, v/vt, v//vn, v/vt/vn) up to the end of the text or a "#".
bool BaWFReadReferences(std::string_view text, int nv, int nt, int nn, bool skipNormals, BaWFReferences& refs,
                        BtMessageList& list);

// Where a statement parser reads its text: the lines of a source, joined where a line
// continues, with the list it reports on and scratch space. The block reader and the
// stream functions (which read exactly their statement from a caller's stream) parse
// through the same functions on one of these.
struct BaWFStatementSource {
    BaWFStatementSource(std::istream& in, BtMessageList& l, bool exact) : source(in, exact), list(l) {}

    // The next physical line; false at the end of the input.
    bool nextLine(std::string_view& line) { return source.next(line, &lastLineHadNewline); }
    // The statement text with continuation lines (a backslash at the line end) joined by
    // a blank; the end of the input ends it (and sets continuedPastEnd). The text may be
    // one this returned before.
    std::string_view joinContinued(std::string_view rest);
    // Fails with "Element references coordinate index %d, which does not exist." (the
    // index counted from 0, so vertex 4 shows as 3) when a vertex index lies beyond
    // `limit`, after the warning "element with issue: %d" (the elements stored so far)
    // when elementsSoFar is not negative.
    bool checkRange(const std::vector<int>& indices, int limit, int elementsSoFar);

    BaWFLineSource source;
    BtMessageList& list;
    bool lastLineHadNewline = true;
    // A statement's last line went on with a backslash and the input ended there.
    bool continuedPastEnd = false;
    BaWFReferences refs;
    std::string joined;
};

// Runs a read step; a failed allocation inside it releases the memory reserve and posts
// "Memory allocation error." (BaWFCheckAlloc), and the step fails.
template <class Step>
bool BaWFGuardAllocation(BtMessageList& list, Step&& step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        BaWFCheckAlloc(nullptr, list);
        return false;
    }
}

// Reads the rest of the current statement from a caller's stream, which is left just after
// the statement's last line, through parse(source, rest); continuation lines are the
// parser's to join.
template <class Parse>
bool BaWFReadStreamStatement(std::istream& in, BtMessageList& list, Parse&& parse) {
    return BaWFGuardAllocation(list, [&] {
        BaWFStatementSource s(in, list, true);
        std::string_view rest;
        s.nextLine(rest);  // nothing at the end of the input
        return parse(s, rest);
    });
}

// The rest of a "curv" or "curv2" statement (curve.isCurv2 says which) and its body up to
// "end" (an error when the input ends before it), into `curve`, whose references and
// values start afresh (groups and material are the caller's). Control points count among the vertices (nv)
// or, for "curv2", the parameter vertices (npv). False, with the reasons on the list.
bool BaWFReadCurveStatement(BaWFStatementSource& s, std::string_view rest, int nv, int npv, BaWFCurve& curve);
// The same for "surf": control points as for faces, "sp" values among the parameter
// vertices; "trim", "hole" and "scrv" lines are read over.
bool BaWFReadSurfaceStatement(BaWFStatementSource& s, std::string_view rest, int nv, int nt, int nn, int npv,
                              bool skipNormals, BaWFSurface& surface);

// How the reader takes the format's tokens, and why, where a narrower reading would lose
// what real files hold:
// - A statement may be indented: indentation means nothing in the format, and skipping an
//   indented "v" or "f" would drop geometry without a word.
// - A tab separates words as a blank does, in "g" lines too: files use tabs as their
//   white space (a "v<tab>1.00 ..." line, "#<tab>" headers), and a name holding a tab could
//   not be written back as one group name.
// - Several blanks between group names make no empty group: files align their columns
//   with blanks, and a nameless group would become a nameless body that no model or OBJ
//   writer can name.
// - A comment line is skipped whole, however long: the rest of a long comment (an
//   exporter's header, a note of over a thousand characters) read as statements could
//   turn its words into vertices, faces or groups.
// - A line ends at a line feed, a carriage return followed by one, or a carriage return
//   alone (older Macintosh programs): a file of the last kind would otherwise be one line.
// - Every statement but a comment may go on over the next line after a backslash, as the
//   format allows: a "v" or "g" cut at its line end would lose its last values or names.
//   A file that ends right after such a backslash was cut there, and is refused.
// - Keywords are taken whatever their letter case.
// - "usemtl" and "mtllib" take the rest of their line up to a comment (a "#" that begins
//   a word): exporters write material names with blanks (each read as "_", as "newmtl"
//   reads them), and "mtllib" may name several libraries, each of which is read.
// - "mtllib" statements add up: a later one names further libraries.
// Free-form statements follow the format's own state rules:
// - "cstype" and "deg" stay in force until replaced: they are state statements, and an
//   exporter writes them once before a run of curves or surfaces of one kind.
// - A "deg" line may end in blanks: trailing white space is invisible and means nothing.
// - A "curv", "curv2" or "surf" whose body gave no "parm" or "sp" values is dropped with a
//   warning: each such statement starts a curve or surface of its own, and adding the next
//   one's control points behind it would make one wrong curve of two.
// - Comment lines may stand inside a body, as anywhere else in the file.
// - A body must end with "end": a file that ends inside one was cut there, and the curve
//   or surface read so far is not the one the file describes.
// - "hole" and "scrv" are read over in a surface body, as "trim" is: they are the
//   format's own body statements, and a surface with holes still gives its surface.
// - An "sp" index counts among the parameter vertices ("vp") for every curve and surface,
//   a negative one back from the last of them: special points are parameter vertices in
//   the format, for space curves as for surfaces.
struct BaWFReader : BaWFStatementSource {
    BaWFReader(BaWFObj& d, std::istream& in, BtMessageList& l, bool skip);

    bool run();

    // Statements; false on error (posted).
    // kind 'v' a vertex, 't' a texture vertex, 'n' a normal.
    bool readVertexLike(char kind, std::string_view rest);
    bool readParamVertex(std::string_view rest);
    bool readGroups(std::string_view rest);
    bool readFace(std::string_view rest);
    bool readLine(std::string_view rest);
    bool readUseMtl(std::string_view rest);
    bool readMtllib(std::string_view rest);
    // Free-form (wf_freeform.cpp).
    bool readCstype(std::string_view rest);
    bool readDeg(std::string_view rest);
    bool readCurve(std::string_view rest, bool curv2);
    bool readSurface(std::string_view rest);

    BaWFObj& doc;
    bool skipNormals;

    BaWFGroupList currentGroups;
    int currentGroupList = 0;
    BaWFGroup* ungrouped = nullptr;
    int currentMaterial = -1;
    BtStr currentMaterialName;
    // The line of a "usemtl" without a name, until a later statement shows it was not the
    // end of the input (which makes it an error).
    int namelessUseMtlLine = 0;
    // Whether an "mtllib" came in this read: a later one adds its names to the text.
    bool librariesNamed = false;
    // Vertices that give colours, and a weight other than 1, and point statements: the
    // document keeps none of them.
    int colouredVertices = 0;
    int weightedVertices = 0;
    int pointStatements = 0;
    std::unordered_map<std::string, BaWFGroup*> groupByName;
    std::unordered_set<std::string> materialSeen;

    // Free-form state: in force until replaced.
    BtStr curveType;
    bool rational = false;
    std::vector<int> degrees;
};
