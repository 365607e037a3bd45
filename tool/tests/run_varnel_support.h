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
inline VarnelRun RunVarnel(const std::vector<std::string>& args) {
    return RunProgram(VARNEL_BINARY, args);
}
#endif

// The block varnel prints for these error texts (newest first): a blank line pair, "ERROR: ",
// each text on its own lines indented by seven blanks, long texts broken at the last blank
// before column 70. Written here on its own, not with the printer under test, so that the
// tests pass with a scratch path of any length.
std::string ExpectedErrorBlock(const std::vector<std::string>& newestFirst);
// ExpectedErrorBlock of texts joined by a line end and seven blanks, newest first.
std::string ErrorBlock(const std::string& text);
// A printed ERROR/WARNING block with the printer's line breaks undone: each line end that is
// followed by the block's indent becomes one blank. Texts that a path of any length may push
// across a break are matched in this form.
std::string JoinWrappedLines(const std::string& printed);
