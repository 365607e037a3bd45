// The autogs operation: turns each body's base frame by 90-degree steps so that its axes
// line up with the global axes in a one-frame motion. Returns the exit status.
#pragma once

struct AutoGsArgs {
    const char* imdl;
    const char* idof;
    const char* ibmo;
    const char* omdl;
    const char* odof;  // null when not given
};

int RunAutoGs(const AutoGsArgs& args);
