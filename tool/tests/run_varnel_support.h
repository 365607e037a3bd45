// Runs the built varnel program as a subprocess and collects what it writes and its status.
#pragma once

#include <string>
#include <vector>

struct VarnelRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status;       // exit status; 128 + signal number when killed, -1 when it could not start
};

// Runs `binary` with the given arguments (no shell), standard input closed.
VarnelRun RunProgram(const std::string& binary, const std::vector<std::string>& args);

#ifdef VARNEL_BINARY
inline VarnelRun RunVarnel(const std::vector<std::string>& args) { return RunProgram(VARNEL_BINARY, args); }
#endif
