// The entry of varnel: usage, version, change history, or one operation.
#include <malloc.h>

#include <cstring>
#include <iostream>

#include "tool/arg_cursor.h"
#include "tool/operation_dispatcher.h"
#include "tool/usage.h"
#include "toolkit/signal_cleanup.h"

int main(int argc, char** argv) {
    // Run with a standard descriptor closed, a file or pipe opened later would take its
    // number and reach a compressor as its standard error.
    BtEnsureStandardDescriptors();
#ifdef M_MMAP_THRESHOLD
    // A run reads a file, builds from it and writes: the file's text and the records it is
    // parsed into are freed before the larger structures built from them. Kept in the heap
    // rather than mapped apart, their pages serve what is built next instead of going back
    // to the system and being faulted in anew, which costs a large model's run a good part
    // of its time.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
#endif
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
