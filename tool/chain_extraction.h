// The extractchain operation: copies the body subtree below a named body into a new model,
// optionally with a reduced mapping. Returns the exit status.
#pragma once

#include <utility>
#include <vector>

class BaBody;

struct ExtractChainArgs {
    bool renumberBodies;
    bool renumberSysVars;
    bool globalize;
    const char* bodyName;
    const char* imdl;
    const char* omdl;
    const char* idof;  // null when not given; given only together with odof
    const char* odof;
};

int RunExtractChain(const ExtractChainArgs& args);

// Gives the body and its descendants, each before its children and children in order,
// the ids nextId, nextId + 1, ... as pairs (old id, new id) appended to idMap, and
// advances nextId past them. Only the pairs are filled: the caller sorts them (an id
// that already has a pair keeps the first) and changes the model's ids in one pass.
void BuildChainIdMap(std::vector<std::pair<int, int>>& idMap, BaBody* body, int& nextId);
