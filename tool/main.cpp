// The entry of varnel: usage, version, change history, or one operation.
#include <cstring>
#include <iostream>

#include "tool/arg_cursor.h"
#include "tool/operation_dispatcher.h"
#include "tool/process_setup.h"
#include "tool/usage.h"
#include "toolkit/signal_cleanup.h"
#include "toolkit/system.h"

int main(int argc, char** argv) {
    // Run with a standard descriptor closed, a file or pipe opened later would take its
    // number and reach a compressor as its standard error.
    BtEnsureStandardDescriptors();
    // A file-size limit fails the write, and running out of memory anywhere ends the run
    // with its report and no file left half done.
    SetUpToolProcess();
    // A large model's run would otherwise spend a good part of its time faulting in fresh
    // pages while the freed text and records of its input go back to the system.
    BtKeepLargeBlocksInHeap();
    // The texts below go to standard output and nowhere else: a reader that went away
    // (`varnel -v | head -1`) makes a write fail, which is ignored, rather than end the
    // run by SIGPIPE. Operations keep the disposition they had.
    const bool printsText = argc < 2 || std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "-changes") == 0;
    if (printsText) BtIgnoreBrokenPipes();
    if (argc < 2) {
        PrintUsage();
        PrintVersion();
        PrintNotice();
        return 0;
    }
    ArgCursor cursor{1, argc, argv, &std::cerr};
    const char* word = cursor.next("operation");
    // Only these exact words are switches; anything else is an operation word.
    if (std::strcmp(word, "-v") == 0) {
        std::cout << "\n";
        PrintVersion();
        PrintNotice();
        return 0;
    }
    if (std::strcmp(word, "-changes") == 0) {
        std::cout << "\n" << ChangeHistoryText << "\n";
        return 0;
    }
    return RunOperation(word, cursor);
}
