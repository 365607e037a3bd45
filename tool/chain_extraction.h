// The extractchain operation: copies the body subtree below a named body into a new model,
// optionally with a reduced mapping. Returns the exit status.
#pragma once

#include <map>
#include <utility>
#include <vector>

class BaBody;
class BaModelData;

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

// The renumbering of -renumber_bodies for one subtree of `data`: the body and its
// descendants, each before its children and children in order, take the ids nextId,
// nextId + 1, ...; a body that holds a wanted id when its turn comes is first moved aside
// to that id + offset (offset: the largest id the table can hold, so that an id moved
// aside meets no wanted one). idMap gets old id -> new id for each body of the subtree
// (a body already at its id maps to itself; an id that has an entry keeps it; a body
// moved aside by an earlier call counts by its id before that), and nextId moves past
// them. The ids change as one changeBodyId per body would change them, in one pass over
// the model. When the model refuses the new ids (one beyond the largest id a model holds),
// with its error posted, the map, nextId and the model stay as they were.
void BuildChainIdMap(std::map<int, int>& idMap, BaModelData& data, int offset, BaBody* body, int& nextId);

// Only the pairs (old id, new id) of the same numbering, appended to idMap, for a caller
// that renumbers every body below the root (nothing is moved aside then): it sorts them
// (an id that already has a pair keeps the first) and changes the model's ids in one
// pass, without a tree node per body.
void CollectChainIdPairs(std::vector<std::pair<int, int>>& idMap, BaBody* body, int& nextId);
