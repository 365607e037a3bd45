// The operations that change the body tree: removebodies, removechain and reparent.
// Each returns the exit status; removebodies and reparent return 1 on an error instead of
// ending the process.
#pragma once

#include <iosfwd>
#include <vector>

#include "tool/operation_flow.h"
#include "toolkit/str.h"

struct RemoveBodiesOptions {
    bool moveGeoToParent = false;
    bool preserveChildGlobal = false;
    BtStr pattern;  // body name glob
};

struct RemoveChainArgs {
    bool keepGeo;
    const char* pattern;  // body name glob
    const char* imdl;
    const char* omdl;
};

struct ReparentArgs {
    const char* body;
    const char* newParent;
    const char* imdl;
    const char* omdl;
};

class BagBody;
class BagBodyEditBatch;
class BagModel;
class BtCoordSystem;
class BtStrMatcher;

// Removes every body but the reference body whose name matches the pattern (collected in id
// order first); their children move up. With moveGeoToParent a body's geometry first moves
// to its parent (not to the reference body); with preserveChildGlobal the children keep
// their place in space. An invalid pattern ends the run with "Invalid name pattern.".
// The warnings on lost geometry are posted at once.
void RemoveMatchingBodies(BagModel& model, const RemoveBodiesOptions& options);
// The same, with the warnings collected instead of posted (the operation posts them only
// once its output was saved).
void RemoveMatchingBodies(BagModel& model, const RemoveBodiesOptions& options, std::vector<BtStr>& warnings);
// Pre-order from the body itself; null when no name matches.
BagBody* FindFirstMatchingBody(BagBody* body, BtStrMatcher& matcher);
// Removes the body and its subtree, bottom-up; with keepGeometry their geometry moves to
// the chain root's parent (unless that is the reference body), toChainParent mapping the
// body's geometry frame (its base with its own scale) into that parent's. The warnings on lost geometry are posted at once.
// A null body removes nothing; a null chain root stands for the body itself; a chain
// root inside the subtree has a parent that goes too, so the geometry goes with the bodies.
void RemoveBodyChain(BagModel& model, BagBody* chainRoot, BagBody* body, const BtCoordSystem& toChainParent,
                     bool keepGeometry);
// The same, with the warnings collected instead of posted.
void RemoveBodyChain(BagModel& model, BagBody* chainRoot, BagBody* body, const BtCoordSystem& toChainParent,
                     bool keepGeometry, std::vector<BtStr>& warnings);
// The same as one part of a batch of edits (several chains share one).
void RemoveBodyChain(BagBodyEditBatch& batch, BagBody* chainRoot, BagBody* body, const BtCoordSystem& toChainParent,
                     bool keepGeometry, std::vector<BtStr>& warnings);

int RunRemoveBodies(const RemoveBodiesOptions& options, const ModelFiles& files);
int RunRemoveChain(const RemoveChainArgs& args);
// Messages go to errorStream (the cursor's), not to standard error.
int RunReparent(const ReparentArgs& args, std::ostream& errorStream);
