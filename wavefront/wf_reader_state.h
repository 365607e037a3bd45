// The working state of one OBJ read, shared by the statement reader and the free-form
// curve and surface reader.
#pragma once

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

struct BaWFReader {
    BaWFReader(BaWFObj& d, std::istream& in, BtMessageList& l, bool skip);

    bool run();

    // Statements; false on error (posted).
    bool readVertexLike(std::string_view keyword, std::string_view rest);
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

    // The statement text with continuation lines (a backslash at the line end) joined by
    // a blank; the end of the input ends it.
    std::string_view joinContinued(std::string_view rest);
    // Fails with "Element references coordinate index %d, which does not exist." when a
    // vertex index lies beyond `limit`.
    bool checkRange(const std::vector<int>& indices, int limit, bool warn);

    BaWFObj& doc;
    BaWFLineSource source;
    BtMessageList& list;
    bool skipNormals;
    bool lastLineHadNewline = true;

    BaWFGroupList currentGroups;
    int currentGroupList = 0;
    BaWFGroup* ungrouped = nullptr;
    int currentMaterial = -1;
    BtStr currentMaterialName;
    // The line of a "usemtl" without a name, until a later statement shows it was not the
    // end of the input (which makes it an error).
    int namelessUseMtlLine = 0;
    std::unordered_map<std::string, BaWFGroup*> groupByName;
    std::unordered_set<std::string> materialSeen;

    // Free-form state: in force until replaced.
    BtStr curveType;
    bool rational = false;
    std::vector<int> degrees;

    BaWFReferences refs;
    std::string joined;
};
