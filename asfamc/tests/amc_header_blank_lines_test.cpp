// A line of an AMC header text that is empty, or holds only white space, ends the header
// like any line that begins with neither "#" nor ":"; inside a section it is the section's.
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_file.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/tests/asf_test_util.h"

namespace amc_header_blank_lines {

using asftest::AsfTest;
using asftest::Posted;

class AmcHeaderBlankLines : public AsfTest {};

TEST_F(AmcHeaderBlankLines, EndTheHeader) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    } cases[] = {
        {":version 2.1\n\n:samples\n", {"Expecting :samples."}},
        {":version 2.1\n  \t\n:samples\n", {"Expecting :samples."}},
        {":version 2.1\r\n\r\n:samples\r\n", {"Expecting :samples."}},
        {":version 2.1\n   ", {"Expecting :samples."}},
        {":fully-specified\n\n:degrees\n1\n", {"Expecting :degrees or :radians."}},
        {":fully-specified\n:degrees\n\n1\n", {}},
        // A section's own lines, blank ones among them, belong to the section.
        {":version 2.1\n:documentation\n  first\n\n  second\n:samples\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaAMCHeader h;
        Posted p;
        std::istringstream in(c.text);
        h.read(in, BtStr("/base"), true);
        EXPECT_EQ(p.texts(), c.messages);
    }
}

// In version 1.1 the samples follow the blank line that ended the header.
TEST_F(AmcHeaderBlankLines, SamplesAfterABlankLine) {
    BaAMCMotion m;
    Posted p;
    std::istringstream in(":fully-specified\n:degrees\n\n1\nroot 1 2\n2\nroot 3 4\n");
    m.read(in, BtStr("/base"), 0, 0.0f);
    EXPECT_FALSE(p.anyError());
    ASSERT_EQ(m.samples.count, 2);
    ASSERT_NE(m.samples.data[1].findGroup("root"), nullptr);
    EXPECT_EQ(m.samples.data[1].findGroup("root")->values.data[1].value, 4.0);
}

}  // namespace amc_header_blank_lines
