// The operations that change the body tree: removebodies, removechain and reparent.
// Each returns the exit status; removebodies and reparent return 1 on an error instead of
// ending the process.
#pragma once

#include <iosfwd>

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

int RunRemoveBodies(const RemoveBodiesOptions& options, const ModelFiles& files);
int RunRemoveChain(const RemoveChainArgs& args);
// Messages go to errorStream (the cursor's), not to standard error.
int RunReparent(const ReparentArgs& args, std::ostream& errorStream);
