#include "units/documentation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string written(const BtStr& text) {
    std::ostringstream out;
    BaASFWriteDocumentation(out, text);
    return out.str();
}

TEST(Documentation, WriterTable) {
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        // Indented text stays as it is; an empty line does not count against it.
        {"  one\n\n    two", ":documentation\n  one\n\n    two\n"},
        // Any line in the first column indents every line, empty ones included.
        {"word\n\n  two blanks and word", ":documentation\n  word\n  \n    two blanks and word\n"},
        {"\tTab first", ":documentation\n\tTab first\n"},
        {"", ":documentation\n\n"},
        {"last\n", ":documentation\n  last\n  \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(BtStr(c.text)), c.out) << c.text;
}

}  // namespace
