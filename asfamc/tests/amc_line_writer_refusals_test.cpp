// The writers of one constant line and of one timecode stream line refuse, on their own as
// well as inside the header writer, what the section readers would refuse or read back
// otherwise: an error on the global list, a failed stream, nothing written.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_const_text.h"
#include "asfamc/tests/asf_test_util.h"

namespace amc_line_writer_refusals {

using asftest::AsfTest;

class AmcLineWriterRefusals : public AsfTest {};

// The line the :const reader gives back, read as a whole section.
std::vector<BaAMCConstant*> readBack(const std::string& line) {
    // The whole line is read as a :const section, so a line that counts as written must come back
    // as exactly one constant.
    std::istringstream in(line);
    std::vector<BaAMCConstant*> out;
    // The returned constants are the caller's to delete, as ConstantLines does after comparing
    // them.
    BaAMCReadConstants(in, out, false);
    return out;
}

TEST_F(AmcLineWriterRefusals, ConstantLines) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        const char* name;
        const char* bone;
        bool isString;
        const char* text;
        float number;
        bool refused;
    };
    // Each row with refused set must leave the stream failed, write no characters at all and post
    // an error. The other rows must write cleanly and read back.
    const Case cases[] = {
        {"plain number", "r", "lhand", false, nullptr, 2.5f, false},
        {"plain text with quote and backslash", "t", "lhand", true, "a\"b\\", 0, false},
        {"NaN", "r", "lhand", false, nullptr, nan, true},
        {"infinity", "r", "lhand", false, nullptr, -inf, true},
        {"name with a blank", "a b", "lhand", false, nullptr, 1, true},
        {"empty name", "", "lhand", false, nullptr, 1, true},
        {"name opening the next section", ":x", "lhand", false, nullptr, 1, true},
        {"bone with a comment sign", "r", "x#", false, nullptr, 1, true},
        {"bone with a comma", "r", "a,b", false, nullptr, 1, true},
        {"text with a line end", "t", "lhand", true, "a\nb", 0, true},
        {"null text", "t", "lhand", true, nullptr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Text rows build a string constant and number rows a float constant. Either way the test
        // deletes k itself at the end of the case.
        BaAMCConstant* k = c.isString ? static_cast<BaAMCConstant*>(new BaAMCStrConstant(BtStr(c.name), BtStr(c.bone), BtStr(c.text)))
                                      : new BaAMCFloatConstant(BtStr(c.name), BtStr(c.bone), c.number);
        // The group holds a single bone and points at k, so the writer has exactly one constant
        // line to produce.
        BaAMCConstantGroup g;
        g.name = k->name;
        g.bones = {k->bone};
        g.constant = k;
        std::ostringstream out;
        // Created before the write, so it collects whatever the writer posts during this case.
        asftest::Posted posted;
        BaAMCWriteConstantGroup(out, g);
        // A refusal must come with no partial output. Otherwise the rejected line would still
        // reach a file.
        if (c.refused) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_TRUE(posted.anyError());
        } else {
            EXPECT_TRUE(out.good());
            EXPECT_TRUE(posted.texts().empty());
            // For the row with quote and backslash, the text must be written so that the reader
            // still returns one string constant with the same name and bone.
            std::vector<BaAMCConstant*> back = readBack(out.str());
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0]->name, k->name);
            EXPECT_EQ(back[0]->bone, k->bone);
            EXPECT_EQ(back[0]->isString(), c.isString);
            for (BaAMCConstant* b : back) delete b;
        }
        delete k;
    }
}

TEST_F(AmcLineWriterRefusals, TimecodeStreamLines) {
    struct Case {
        const char* what;
        const char* name;
        bool rateUnknown;
        float rate;
        std::vector<const char*> bones;
        bool refused;
    };
    // The accepted rows include an unknown rate and rates far below a thousandth. The refused rows
    // cover non-finite or non-positive rates and names or bones the reader would split or skip.
    const Case cases[] = {
        {"drop-frame stream with bones", "ltc", false, 29.97f, {"root", "lfemur"}, false},
        {"unknown rate", "vitc", true, 0, {}, false},
        {"rate NaN", "ltc", false, std::numeric_limits<float>::quiet_NaN(), {}, true},
        {"rate infinite", "ltc", false, std::numeric_limits<float>::infinity(), {}, true},
        {"rate 0", "ltc", false, 0, {}, true},
        {"negative rate", "ltc", false, -30, {}, true},
        // Written with more than three decimals where three would not give the rate back.
        {"rate below a thousandth", "ltc", false, 0.0004f, {}, false},
        {"tiny rate", "ltc", false, 1e-30f, {}, false},
        {"name with a blank", "a b", false, 30, {}, true},
        {"empty name", "", false, 30, {}, true},
        {"bone opening a comment", "ltc", false, 30, {"#x"}, true},
        {"empty bone", "ltc", false, 30, {"", "root"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drop-frame is held known and true in every row, so only the name, rate and bones vary
        // between cases.
        BaAMCTimecodeSpec t;
        t.name = c.name;
        t.rateUnknown = c.rateUnknown;
        t.rate = c.rate;
        t.dropFrameUnknown = false;
        t.dropFrame = true;
        for (const char* b : c.bones) t.bones.emplace_back(b);
        std::ostringstream out;
        asftest::Posted posted;
        BaAMCWriteTimecodeSpec(t, out);
        if (c.refused) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_TRUE(posted.anyError());
            continue;
        }
        EXPECT_TRUE(out.good());
        EXPECT_TRUE(posted.texts().empty());
        // The appended line end hands the reader a finished line, whether or not the writer ends
        // its own.
        std::istringstream in(out.str() + "\n");
        std::vector<BaAMCTimecodeSpec> back;
        BaAMCReadTimecodeSpecs(in, back);
        // The same Posted object also sees the reader, so reading the written line must post no
        // error either.
        EXPECT_FALSE(posted.anyError());
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].name, t.name);
        EXPECT_EQ(back[0].bones, t.bones);
        EXPECT_EQ(back[0].rateUnknown, t.rateUnknown);
        // The rate is only compared when it is known. EXPECT_FLOAT_EQ allows four units in the
        // last place, so 29.97, 0.0004 and 1e-30 must all come back within that distance.
        if (!t.rateUnknown) {
            EXPECT_FLOAT_EQ(back[0].rate, t.rate);
        }
    }
}

}  // namespace amc_line_writer_refusals
