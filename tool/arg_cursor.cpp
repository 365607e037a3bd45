#include "tool/arg_cursor.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "toolkit/message_list.h"
#include "toolkit/str.h"

char* take(int argc, char** argv, ArgCursor& cursor, const char* name, std::ostream* stream) {
    if (argv != nullptr && cursor.nextIndex >= 0 && cursor.nextIndex < argc) return argv[cursor.nextIndex++];
    // A null name is written as an empty one: a null char* would fail the stream for good.
    if (name == nullptr) name = "";
    if (stream != nullptr) {
        *stream << "No value given for " << name << "\n";
        return nullptr;
    }
    std::cerr << "No value given for " << name << "\n";
    std::exit(1);
}

char* ArgCursor::next(const char* name) {
    return take(argc, argv, *this, name, nullptr);
}

char* ArgCursor::nextOrNull(const char* name) {
    return take(argc, argv, *this, name, errorStream);
}

float ArgCursor::nextFloat(const char* name) {
    const char* text = next(name);
    float value = 0.0f;
    // Without non-finite values the conversion also refuses a finite double that
    // overflows the float range: such a value is as unusable as "inf" itself.
    if (!BtStr(text).toFloat(&value, false)) {
        BtError("Invalid value for %s.", name ? name : "");
        BtPrintGlobalMessages();
        std::exit(1);
    }
    return value;
}

bool ArgCursor::takeFlag(const char* flag) {
    if (flag != nullptr && hasArgument() && argv[nextIndex] != nullptr && std::strcmp(argv[nextIndex], flag) == 0) {
        ++nextIndex;
        return true;
    }
    return false;
}

bool ArgCursor::takeFloatOption(float& out, const char* option) {
    if (!takeFlag(option)) return false;
    out = nextFloat(option);
    return true;
}

void ArgCursor::checkDone() {
    if (hasArgument()) {
        std::cerr << "Extra parameters given.\n";
        std::exit(1);
    }
}
