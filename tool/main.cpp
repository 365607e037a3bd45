// The entry of varnel: usage, version, change history, or one operation.
#include <cstring>
#include <iostream>

#include "tool/arg_cursor.h"
#include "tool/operation_dispatcher.h"
#include "tool/usage.h"

int main(int argc, char** argv) {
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
