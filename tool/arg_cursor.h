// ArgCursor: hands out the command-line arguments of one run in order and carries the
// tool's whole argument grammar (values, flags, float options, the left-over test).
#pragma once

#include <iosfwd>

// Built once by the program's entry; operations consume arguments from it strictly left
// to right. Problems are reported here and end the process with status 1, except through
// nextOrNull, which leaves the decision to the caller.
struct ArgCursor {
    int nextIndex;  // index of the next argument to hand out; 1 <= nextIndex <= argc
    int argc;
    char** argv;                // never copied or freed
    std::ostream* errorStream;  // where nextOrNull reports a missing value

    // The next argument; none left: "No value given for <name>" on standard error, exit 1.
    char* next(const char* name);
    // As next, but reports on errorStream and returns null when none is left.
    char* nextOrNull(const char* name);
    // The next argument as a finite float; otherwise "Invalid value for <name>." through the
    // global message list, exit 1.
    float nextFloat(const char* name);
    // Consumes the current argument when it equals flag exactly; never searches ahead.
    bool takeFlag(const char* flag);
    // When the current argument equals option: consumes it and reads the following one with
    // nextFloat (named after the option) into out.
    bool takeFloatOption(float& out, const char* option);
    // Arguments left: "Extra parameters given." on standard error, exit 1.
    void checkDone();
    bool hasMore() const { return hasArgument(); }
    // An argument stands at nextIndex. The fields are public: an index set by hand outside the
    // vector has nothing left rather than reading before or past it.
    bool hasArgument() const { return argv != nullptr && nextIndex >= 0 && nextIndex < argc; }
};

// The shared worker of next and nextOrNull: the argument at the cursor's index, which then
// moves on. None left: "No value given for <name>" and a line end on the stream and null;
// without a stream on standard error, and the process ends with status 1.
char* take(int argc, char** argv, ArgCursor& cursor, const char* name, std::ostream* stream);
