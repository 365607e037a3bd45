// The extractchain operation: copies the body subtree below a named body into a new model,
// optionally with a reduced mapping. Returns the exit status.
#pragma once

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
