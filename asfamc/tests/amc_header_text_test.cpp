// The AMC header text: every keyword with its version gate and messages, the section
// texts, golden files, the skeleton references, real files and damaged input.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <cstring>
#include <sstream>
#include <vector>

#include "asfamc/amc_const_text.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/amc_reference.h"
#include "asfamc/asf_dof_names.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/file_replace.h"

using asftest::AsfTest;
using asftest::Posted;
using Texts = std::vector<std::string>;

namespace {

const std::string kDataDir = VARNEL_TEST_DATA_DIR;

// Reads a header from text (references skipped unless asked); the messages it posted.
Texts readHeader(BaAMCHeader& h, const std::string& text, bool skip = true, const std::string& dir = kDataDir) {
    // Posted is created before the read so that the texts it returns afterwards are the messages
    // this read posted, in the order they were posted.
    Posted p;
    std::istringstream in(text);
    // The third argument is the skip flag: when true, the :asf file and any embedded reference are
    // not loaded. For example, a missing :asf file then posts nothing, as AsfReferences shows.
    h.read(in, BtStr(dir.c_str()), skip);
    // An empty list means the text read with no message at all, which is why most checks compare
    // against Texts{}.
    return p.texts();
}

// Serializes a header to a string and flags any error the write posted on its own list. The text
// is returned even then, so the caller's comparison still shows what came out.
std::string writeHeader(const BaAMCHeader& h) {
    std::ostringstream out;
    BtMessageList m;
    h.write(out, m);
    EXPECT_FALSE(BtHasError(m));
    return out.str();
}

// Each search resumes at i + to.size(), just past the inserted text, so a replacement that
// contains `from` is not replaced again. For example, "a\nb" with "\n" to "\r\n" becomes "a\r\nb",
// and the next search starts at 3 and finds nothing.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
        s.replace(i, from.size(), to);
    return s;
}

// Turns every line feed into a carriage return and line feed, so the same file can be fed to the
// reader with Windows line ends.
std::string crlf(const std::string& s) {
    return replaceAll(s, "\n", "\r\n");
}

}  // namespace

// The fixture adds nothing to AsfTest; every test below runs with that base's setup.
class AmcHeaderText : public AsfTest {};

// Each case reads one text into a fresh header and compares the whole ordered list of posted
// messages, so an extra or missing message fails as surely as a wrong one.
TEST_F(AmcHeaderText, KeywordMessages) {
    struct Case {
        const char* text;
        Texts messages;
    };
    // The cases pin the version gates. :samples and :sample-offset are unrecognized until a
    // :version line, while :degrees and :radians are unrecognized after one. Keywords match in any
    // case, and messages quote the keyword as written (":Frame-Range"). Version 2.0 is refused. A
    // 2.x text that ends before :samples reports "Error reading file.", and a 1.1 text needs
    // :degrees or :radians right after its format keyword.
    const Case cases[] = {
        {":version 2.2\n:samples\n", {}},
        {":samples\n:version 2.2\n", {"Unrecognized key word \"samples\"."}},
        {":VERSION 2.10\n:SAMPLES\n", {}},
        {":version 2.0\n", {"Unsupported AMC version (2.00)."}},
        {":version two\n", {"Invalid value for \"version\"."}},
        {":version\n", {"Invalid value for \"version\"."}},
        {":version 2.1\n:fully-specified\n", {"Error reading file."}},
        {":fully-specified\n:degrees\n", {}},
        {":fully-specified\n", {"Expecting :degrees or :radians."}},
        {":radians\n1\n", {"Expecting :fully-specified."}},
        {":version 2.1\n:degrees\n", {"Unrecognized key word \"degrees\"."}},
        // A white-space line ends the header like any other line that is not "#" or ":".
        {":version 2.1\n:name x\n\n  \t\r\n:samples\n", {"Expecting :samples."}},
        {":version 2.1\n:name x\n  1 2\n", {"Expecting :samples."}},
        {":version 2.1\n:bogus%s\n", {"Unrecognized key word \"bogus%s\"."}},
        {":\n", {"Expected key word after \":\".\n"}},
        {":  # only a comment\n", {"Expected key word after \":\".\n"}},
        {":custom-specified\n", {"The AMC data format mode, custom-specified is not supported."}},
        {":samples-per-second 0\n", {"Invalid value for \"samples-per-second\"."}},
        {":samples-per-second 30x\n", {"Invalid value for \"samples-per-second\"."}},
        {":samples-per-second inf\n", {"Invalid value for \"samples-per-second\"."}},
        {":version 2.1\n:sample-offset 1.5\n", {"Invalid value for \"samples-offset\"."}},
        {":version 2.1\n:sample-offset 99999999999\n", {"Invalid value for \"samples-offset\"."}},
        {":sample-offset 2\n", {"Unrecognized key word \"sample-offset\"."}},
        {":version 2.1\n:frame-range\n", {"Expecting start frame for :frame-range."}},
        {":version 2.1\n:Frame-Range x\n", {"Invalid value for the start frame of :Frame-Range."}},
        {":version 2.1\n:frame-range 1\n", {"Expecting end frame for :frame-range."}},
        {":version 2.1\n:frame-range 1 y\n", {"Invalid value for the end frame of :frame-range."}},
        {":version 2.1\n:frame-range 10 5 30\n", {"The end frame cannot be before the start frame for :frame-range."}},
        {":version 2.1\n:frame-range 1 5\n", {"Expecting fps for :frame-range."}},
        {":version 2.1\n:frame-range 1 5 z\n", {"Invalid value for the fps of :frame-range."}},
        {":version 2.1\n:frame-range 1 5 0\n", {"Invalid value for fps of :frame-range."}},
        {":version 2.1\n:scale\n", {"Expecting factor for :scale."}},
        {":version 2.1\n:scale 0\n", {"Invalid factor for :scale."}},
        {":version 2.1\n:scale 2 a b\n", {"Unexpected \"b\" encountered."}},
        {":version 2.1\n:scale 2\n:scale 3\n", {"A global scale factor can only be specified once."}},
        {":version 2.1\n:scale 2 a\n:scale 3 a\n", {"A scale factor for a has been specified more than once."}},
        {":version 2.1\n:rotate-offset 1 2\n",
         {"Expecting value for z.", "Unable to read the offset vector for :rotate-offset."}},
        {":version 2.1\n:rotate-offset 1 q 3\n",
         {"Invalid value for y.", "Unable to read the offset vector for :rotate-offset."}},
        {":version 2.1\n:rotate-offset 1 2 3\n", {"Expecting the rotation order for :rotate-offset."}},
        {":version 2.1\n:rotate-offset 1 2 3 xxy\n",
         {"Duplicate x axis specified in value for rotation order.",
          "Unable to read the rotation order for :rotate-offset."}},
        {":version 2.1\n:rotate-offset 1 2 3 xyz a b\n", {"Unexpected value \"b\" for :rotate-offset."}},
        {":version 2.1\n:rotate-offset 1 2 3 xyz\n:rotate-offset 1 2 3 zyx\n",
         {"More than one default :rotate-offset is specified."}},
        {":version 2.1\n:translate-offset 1 2 3 a b\n", {"Unexpected \"b\" encountered for :translate-offset."}},
        {":version 2.1\n:translate-offset 1 2 3 a\n:translate-offset 1 2 3 a\n",
         {"More than one :translate-offset specified for a."}},
        {":version 2.1\n:asf\n", {"Expecting a path for :asf."}},
        // Its line would read back without the carriage returns.
        {":version 2.1\n:asf dir\r\r/\n", {"Invalid path for :asf."}},
        {":version 2.1\n:asf dir\r\r/\r\n:samples\n", {"Invalid path for :asf."}},
        {":version 2.1\n:asf d\rir/\n:samples\n", {}},
        {":version 2.1\n:asf dir\r /\n:samples\n", {"Invalid path for :asf."}},
        {":version 2.1\n:asf /.. /\n:samples\n", {"Invalid path for :asf."}},  // above the root once trimmed
        {":version 2.1\n:units\n  mass lb\n:samples\n",
         {"Invalid mass unit type \"lb\" in :units section.", "Unable to read :units section."}},
        {":version 2.1\n:documentation\nflush left\n:samples\n", {}},  // section tokenizers stay at 1.1
        {":version 2.1\n:asf-reference-begin\n:asf-reference-end\n:asf-reference-begin\n",
         {"The :asf-reference-begin section is specified more than once."}},
        {":version 2.1\n:asf-scale 2\n  begin\n    name b\n    factor 2\n  end\n:asf-scale 3 other\n  begin\n"
         "    name b\n    factor 2\n  end\n:samples\n",
         {"Bone \"b\" is specified in more than one :asf-scale sections."}},
        {":asf-scale 2\n  begin\n    name b\n    factor 2\n  end\n:fully-specified\n:degrees\n", {}},
        {":asf-scale\n", {"Expecting factor for :asf-scale."}},
        {":asf-scale 1\n:asf-scale 1\n", {"A global scale factor can only be specified once."}},
    };
    // A fresh header per case keeps one case's state out of the next. The streamed text names the
    // failing input.
    for (const Case& c : cases) {
        BaAMCHeader h;
        EXPECT_EQ(readHeader(h, c.text), c.messages) << c.text;
    }
}

TEST_F(AmcHeaderText, KeywordValues) {
    BaAMCHeader h;
    // This shows what the reader trims. The name loses its outer blanks and trailing comment but
    // keeps its inner blank. "unknown" as the start frame sets startFrameUnknown, and the word
    // after the fps posts nothing. Text after :samples, including the next line, is not read as
    // header.
    ASSERT_EQ(readHeader(h,
                         ":version 2.2\n:name  two words  # comment\n:frame-range unknown 100 30 extra\n"
                         ":sample-offset -7\n:units\n  length mm*10\n:units\n  angle rad\n"
                         ":fully-specified-by-channel\n:samples trailing\nnext"),
              Texts{});
    EXPECT_EQ(h.version, 2.2f);
    EXPECT_EQ(h.name, "two words");
    EXPECT_TRUE(h.startFrameUnknown);
    EXPECT_EQ(h.endFrame, 100);
    EXPECT_EQ(h.frameRate, 30);
    EXPECT_EQ(h.sampleOffset, -7);
    EXPECT_EQ(h.units.length.code, 0);  // the second :units replaced the first
    // This is the same angle code that ":RADIANS" gives in the 1.1 header read below.
    EXPECT_EQ(h.units.angle.code, 2);
    EXPECT_EQ(h.dataFormat, BaAMCHeader::FullySpecifiedByChannel);
    // A version 1.1 header ends in front of its first sample line.
    std::istringstream in("#c1\r\n:FULLY-SPECIFIED\r\n#dropped\r\n:RADIANS\r\n#also dropped\r\n1\r\nroot 0\r\n");
    BaAMCHeader v;
    // No directory is needed here because the text names no :asf file.
    ASSERT_TRUE(BaAMCReadHeader(in, &v, BtStr("/"), false));
    // Only the comment line in front of the first keyword is kept, with its carriage return
    // dropped and a line feed added. Comment lines between keywords are not kept.
    EXPECT_EQ(v.comments, "#c1\n");
    EXPECT_EQ(v.units.angle.code, 2);
    // The reader stops in front of the first sample line without consuming it, so the sample
    // reader can start there. std::getline strips only the '\n', which leaves "1\r".
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "1\r");
    // A 1.1 text that ends after its header holds no samples.
    BaAMCHeader e;
    // Ending without a final line end and without samples is accepted in 1.1. A 2.x text needs its
    // :samples line, otherwise it gets "Error reading file.".
    EXPECT_EQ(readHeader(e, ":fully-specified\n:degrees"), Texts{});
    // Checking without keeping.
    std::istringstream bad(":version 3\n");
    // This keeps the refusal's message out of the output; only the false return is checked.
    Posted p;
    // A null header checks the text without storing anything. The read still fails on the
    // unsupported version.
    EXPECT_FALSE(BaAMCReadHeader(bad, nullptr, BtStr("/"), true));
}

TEST_F(AmcHeaderText, LineDebrisIsDropped) {
    // Text behind a NUL byte and carriage returns at a line's end are dropped; carriage
    // returns inside a long line stay, wherever they fall.
    std::string name(300, 'n');
    // The two carriage returns sit deep inside the name, far from its end, so only trimming at the
    // line's end may remove carriage returns.
    name[254] = '\r';
    name[255] = '\r';
    BaAMCHeader h;
    // The pieces are built with explicit lengths because a literal holding "\0" would stop at the
    // NUL. The comment line is "# a\r", then a NUL, then "tail\r\r\n": the NUL cuts off "tail" and
    // the carriage return before the NUL goes too, leaving "# a\n". The name line ends in
    // "\r\r\n", and both of those carriage returns are dropped.
    ASSERT_EQ(readHeader(h, std::string("# a\r", 4) + std::string("\0tail\r\r\n", 8) + ":version 2.1\n:name " + name +
                                "\r\r\n:samples\n"),
              Texts{});
    EXPECT_EQ(h.comments, "# a\n");
    // The name is compared as characters through c_str(), since h.name is a BtStr and name is a
    // std::string.
    EXPECT_EQ(h.name, name.c_str());
    // This is the round-trip check used throughout the file. The written text must read back with
    // no message and write out identically, which shows the writer emits only what the reader
    // takes back unchanged.
    std::string text = writeHeader(h);
    BaAMCHeader back;
    ASSERT_EQ(readHeader(back, text), Texts{});
    EXPECT_EQ(writeHeader(back), text);
}

TEST_F(AmcHeaderText, ConstSections) {
    struct Case {
        const char* body;
        // When true, the body is read as a :const-override section rather than a :const one.
        bool overrides;
        Texts messages;
    };
    // Error cases for the constant reader. "x" with no line end hits the end of input. A dotted
    // override name is an attribute and is refused. An unquoted value must be numeric, and "nan"
    // does not count. An override needs a bone. `"a\\\"` is an escaped backslash followed by an
    // escaped quote, so its string never closes. The last name is over the 80-character token
    // limit, while the 80-character name further down is accepted.
    const Case errors[] = {
        {"  x", false, {"Unexpected end of input."}},
        {"  a.b 1 spine\n",
         true,
         {"Override \"a.b\" is an attribute of a constant. Constant attribute values cannot be overridden."}},
        {"  x   # nothing\n", false, {"Expected value for constant \"x\"."}},
        {"  x word\n", false, {"Unquoted value for :const \"x\" must be numeric."}},
        {"  x nan\n", false, {"Unquoted value for :const \"x\" must be numeric."}},
        {"  x 1\n", true, {"No bone name is specified for constant override \"x\"."}},
        {"  x \"open\n", false, {"Expected ending double quote for string value."}},
        {"  x \"a\\\\\\\"\n", false, {"Expected ending double quote for string value."}},
        {"  nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 1\n",
         false,
         {"Token longer than 80 characters."}},
    };
    for (const Case& c : errors) {
        std::istringstream in(c.body);
        std::vector<BaAMCConstant*> out;
        Posted p;
        // The caller owns the constants handed back in `out`, even when reading stops on an error,
        // which is why each one is deleted below.
        BaAMCReadConstants(in, out, c.overrides);
        EXPECT_EQ(p.texts(), c.messages) << c.body;
        for (BaAMCConstant* k : out) delete k;
    }
    // Values, bones, repeats and the write-back.
    BaAMCHeader h;
    ASSERT_EQ(readHeader(h,
                         ":version 2.1\n:const\n  radius 2.5 lhand, rhand\n  q \"say \\\"hi\\\" # \\\\\" # c\n"
                         "  e \"\"\n  n 1 b\n  n \"t\" b\n  n 3 c\n  w 3.0\n  big 1e10\n  " +
                             std::string(80, 'k') + " 1\n:const-override\n  o 1 (x y)\n:samples\n"),
              Texts{});
    // The expected count of 9 is reached like this. "radius" with two bones gives two entries, and
    // q, e, w, big and the long name give one each. The three "n" lines give only two entries: "n
    // b" (kept once) and "n c". So 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1 = 9.
    ASSERT_EQ(h.constants.size(), 9u);
    EXPECT_EQ(static_cast<BaAMCStrConstant*>(h.constants[2])->value, "say \"hi\" # \\");
    EXPECT_EQ(static_cast<BaAMCStrConstant*>(h.constants[3])->value, "");
    EXPECT_TRUE(h.constants[4]->isString());  // same name and bone: first place, last value
    EXPECT_EQ(h.constants[4]->bone, "b");
    // "o 1 (x y)" yields one override for each of x and y. The parentheses are accepted on read
    // and not written back.
    EXPECT_EQ(h.constantOverrides.size(), 2u);
    std::string text = writeHeader(h);
    // The write normalizes the text. Comma-separated bones come out blank-separated, the trailing
    // comment is gone, 3.0 is written as 3 and 1e10 as 10000000000. The merged "n" constant for
    // bone b appears in its first place with its last value.
    EXPECT_NE(text.find(":const\n  radius 2.5 lhand rhand\n  q \"say \\\"hi\\\" # \\\\\"\n  e \"\"\n  n \"t\" b\n"
                        "  n 3 c\n  w 3\n  big 10000000000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(":const-override\n  o 1 x y\n:samples\n"), std::string::npos) << text;
    BaAMCHeader back;
    ASSERT_EQ(readHeader(back, text), Texts{});
    EXPECT_EQ(writeHeader(back), text);
    // A later :const section replaces the earlier one; a failed type check leaves none.
    BaAMCHeader t;
    // "n.type" declares n an int, but n holds text. The section is refused, and the header ends up
    // with no constants rather than the earlier section's "a".
    EXPECT_EQ(readHeader(t, ":version 2.1\n:const\n  a 1\n:const\n  n \"x\"\n  n.type \"int\"\n:samples\n"),
              Texts{"Expecting numeric value for constant \"n\"."});
    EXPECT_TRUE(t.constants.empty());
    // Reading into t again, the second :const section replaces the first, so only "b" is left.
    EXPECT_EQ(readHeader(t, ":version 2.1\n:const\n  a 1\n:const\n  b 2\n:samples\n"), Texts{});
    ASSERT_EQ(t.constants.size(), 1u);
    EXPECT_EQ(t.constants[0]->name, "b");
    // A section read that fails posts its detailed message first, then the section-level "Unable
    // to read :const section.".
    EXPECT_EQ(readHeader(t, ":version 2.1\n:const\n  a word\n"),
              (Texts{"Unquoted value for :const \"a\" must be numeric.", "Unable to read :const section."}));
}

TEST_F(AmcHeaderText, TimecodeRateSections) {
    BaAMCHeader h;
    // "29.97DF" gives a rate plus drop frame, with the suffix taken in any case, and the words
    // after it are bones. "unknown" leaves both rate and drop frame unknown. "25--" fixes the rate
    // but leaves drop frame unknown. A bare "24" means drop frame is known and off.
    ASSERT_EQ(readHeader(h,
                         ":version 2.1\n:timecode-specification\n  ltc 29.97DF root spine\n  vitc unknown\n"
                         "  aux 25--\n  ext 24\n:samples\n"),
              Texts{});
    ASSERT_EQ(h.timecodeSpecs.size(), 4u);
    const BaAMCTimecodeSpec& ltc = asftest::at(h.timecodeSpecs, 0);
    EXPECT_FALSE(ltc.rateUnknown);
    EXPECT_FLOAT_EQ(ltc.rate, 29.97f);
    EXPECT_TRUE(!ltc.dropFrameUnknown && ltc.dropFrame);
    EXPECT_EQ(ltc.bones, (std::vector<BtStr>{BtStr("root"), BtStr("spine")}));
    EXPECT_TRUE(asftest::at(h.timecodeSpecs, 1).rateUnknown && asftest::at(h.timecodeSpecs, 1).dropFrameUnknown);
    EXPECT_TRUE(asftest::at(h.timecodeSpecs, 2).dropFrameUnknown && !asftest::at(h.timecodeSpecs, 2).rateUnknown);
    EXPECT_FALSE(asftest::at(h.timecodeSpecs, 3).dropFrameUnknown || asftest::at(h.timecodeSpecs, 3).dropFrame);
    std::ostringstream line;
    for (const BaAMCTimecodeSpec& s : h.timecodeSpecs) {
        // Each spec is written without a line end; '|' separates them so the whole sequence can be
        // compared at once.
        BaAMCWriteTimecodeSpec(s, line);
        line << '|';
    }
    // The rate is written with three decimals and the suffix in lower case. "--" is kept, and a
    // non-drop rate gets no suffix.
    EXPECT_EQ(line.str(), "ltc 29.970df root spine|vitc unknown|aux 25.000--|ext 24.000|");
    struct Case {
        const char* body;
        Texts messages;
    };
    // A missing rate, a missing line end, a drop-frame suffix standing in for the rate, and a zero
    // rate each give a detail followed by the section-level message.
    const Case errors[] = {
        {"  ltc\n", {"Expected timecode base rate.", "Unable to read :timecode-specification section."}},
        {"  ltc", {"Unexpected end of input.", "Unable to read :timecode-specification section."}},
        {"  ltc df\n",
         {"Invalid value specified for base rate of timecode (df).",
          "Unable to read :timecode-specification section."}},
        {"  ltc 0\n",
         {"Invalid value specified for base rate of timecode (0).", "Unable to read :timecode-specification section."}},
    };
    for (const Case& c : errors) {
        BaAMCHeader e;
        EXPECT_EQ(readHeader(e, std::string(":version 2.1\n:timecode-specification\n") + c.body), c.messages) << c.body;
    }
}

TEST_F(AmcHeaderText, ASFScaleSections) {
    BaAMCHeader h;
    // Several variants are accepted: BEGIN and END in upper case, a name whose value is on the
    // next line, and "Both" in mixed case. The section line gives the set's factor (2) and name
    // (arms). The three operations are kept in the order written.
    ASSERT_EQ(readHeader(h,
                         ":version 2.1\n:asf-scale 2 arms\n  BEGIN\n    name\n   lhand\n    factor 2\n"
                         "    factor 1 2 3\n    direction 0 0 1\n    scale-compensate Both\n  END\n:samples\n"),
              Texts{});
    ASSERT_EQ(h.asfScales.size(), 1u);
    const BaAMCASFScaleSet& s = asftest::at(h.asfScales, 0);
    EXPECT_EQ(s.factor, 2);
    EXPECT_EQ(s.name, "arms");
    ASSERT_EQ(s.scales.size(), 1u);
    EXPECT_EQ(s.scales[0].name, "lhand");
    EXPECT_EQ(s.scales[0].compensation, BaAMCASFScale::CompensateBoth);
    ASSERT_EQ(s.scales[0].operations.size(), 3u);
    EXPECT_TRUE(s.scales[0].operations[0]->isUniformFactor());
    EXPECT_TRUE(s.scales[0].operations[1]->isNonUniformFactor());
    EXPECT_TRUE(s.scales[0].operations[2]->isDirection());
    // A value that starts with a number is that number; what follows it is ignored.
    BaAMCHeader lead;
    ASSERT_EQ(readHeader(lead,
                         ":version 2.1\n:asf-scale 1\n  begin\n    name b\n    factor 2abc\n"
                         "    direction 0 1.5e0x 1\n  end\n:samples\n"),
              Texts{});
    ASSERT_EQ(lead.asfScales.size(), 1u);
    ASSERT_EQ(asftest::at(lead.asfScales, 0).scales.size(), 1u);
    const auto& leadOps = asftest::at(lead.asfScales, 0).scales[0].operations;
    ASSERT_EQ(leadOps.size(), 2u);
    ASSERT_TRUE(leadOps[0]->isUniformFactor());
    EXPECT_EQ(static_cast<const BaAMCASFScale::UniformFactor*>(leadOps[0])->factor, 2.0f);
    ASSERT_TRUE(leadOps[1]->isDirection());
    EXPECT_EQ(static_cast<const BaAMCASFScale::Direction*>(leadOps[1])->y, 1.5f);
    struct Case {
        const char* body;
        const char* message;
    };
    // Each body is followed by ":samples", so an unclosed begin is found there. Values must start
    // with a number. inf, nan, -Infinity and 1e39 (above the largest float) are refused, and so is
    // a zero factor or a zero direction.
    const Case errors[] = {
        {"  begin\n    name b\n    factor 2\n", "Expected 'end' keyword in :ASF-Scale section."},
        {"  begin\n  begin\n", "Expected 'end' keyword in :ASF-Scale section."},
        {"  end\n", "Unexpected 'end' encountered in :ASF-Scale section."},
        {"  begin\n    factor 2\n  end\n", "Expecting name in begin/end pair of :ASF-Scale section."},
        {"  begin\n    name b\n    scale-compensate both\n  end\n",
         "Expecting at least one factor or direction in begin/end pair of :ASF-Scale section."},
        {"  name b\n", "Data specified outside of begin/end pair in :ASF-Scale section."},
        {"  begin\n    name b\n    name c\n", "Duplicate name specification in :ASF-Scale section."},
        {"  begin\n    factor 1 2\n", "Expecting one value or three values for factor in :ASF-Scale section."},
        {"  begin\n    factor 0\n", "Invalid value '0' for factor in :ASF-Scale section."},
        {"  begin\n    factor x2\n", "Invalid value 'x2' for factor in :ASF-Scale section."},
        {"  begin\n    factor inf\n", "Invalid value 'inf' for factor in :ASF-Scale section."},
        {"  begin\n    factor nan\n", "Invalid value 'nan' for factor in :ASF-Scale section."},
        {"  begin\n    factor 1 -Infinity 1\n", "Invalid value '-Infinity' for factor in :ASF-Scale section."},
        {"  begin\n    factor 1e39\n", "Invalid value '1e39' for factor in :ASF-Scale section."},
        {"  begin\n    direction 0 NaNx 1\n", "Invalid value 'NaNx' for direction in :ASF-Scale section."},
        {"  begin\n    scale-compensate\n", "Expecting value for scale-compensate in :ASF-Scale section."},
        {"  begin\n    scale-compensate child parent\n",
         "Unexpected value 'parent' for scale-compensate in :ASF-Scale section."},
        {"  begin\n    scale-compensate up\n", "Invalid value 'up' for scale-compensate in :ASF-Scale section."},
        {"  begin\n    scale-compensate child\n    scale-compensate child\n",
         "Duplicate scale-compensate specification in :ASF-Scale section."},
        {"  begin\n    direction 1 2\n", "Expecting three values for direction in :ASF-Scale section."},
        {"  begin\n    direction 0 0 0\n", "A direction of (0, 0, 0) is not allowed in :ASF-Scale section."},
        {"  begin\n    twist 2\n", "Unexpected 'twist' encountered in :ASF-Scale section."},
    };
    // Only the last message is compared; the ASSERT_FALSE guards back() against an empty list.
    for (const Case& c : errors) {
        BaAMCHeader e;
        Texts got = readHeader(e, std::string(":version 2.1\n:ASF-Scale 1\n") + c.body + ":samples\n");
        ASSERT_FALSE(got.empty()) << c.body;
        EXPECT_EQ(got.back(), c.message) << c.body;
    }
    // A neutral record is not written; a section of factor 1 with only neutral records neither.
    BaAMCHeader n;
    ASSERT_EQ(readHeader(n,
                         ":version 2.1\n:asf-scale 1\n  begin\n    name b\n    scale-compensate child\n"
                         "    factor 1\n  end\n:samples\n"),
              Texts{});
    // The record has factor 1 and only a compensation, so it leaves nothing to write. The set's
    // own factor is 1 too, so the whole section disappears and only the minimal 2.10 header
    // remains.
    EXPECT_EQ(writeHeader(n), ":version 2.10\n:fully-specified\n:samples\n");
}

// A record name as the reader gives it is written back so that it reads the same: a quoted
// name keeps its quotes, as the reader stores them.
TEST_F(AmcHeaderText, ASFScaleRecordNamesReadBackAsWritten) {
    // These names include a quoted name with a blank, a quoted plain name, an inner quote, the
    // keyword "end" and a quoted "#". Each must be stored exactly as the token was read and must
    // survive a write and a read.
    for (const char* name : {"\"a b\"", "\"lhand\"", "a\"b", "end", "\"#x\""}) {
        SCOPED_TRACE(name);
        BaAMCHeader h;
        ASSERT_EQ(readHeader(h, std::string(":version 2.1\n:asf-scale 1\n  begin\n    name ") + name +
                                    "\n    factor 2\n  end\n:samples\n"),
                  Texts{});
        ASSERT_EQ(asftest::at(h.asfScales, 0).scales.size(), 1u);
        EXPECT_EQ(asftest::at(h.asfScales, 0).scales[0].name, name);
        const std::string written = writeHeader(h);
        BaAMCHeader back;
        ASSERT_EQ(readHeader(back, written), Texts{});
        EXPECT_TRUE(back.asfScales == h.asfScales);
        EXPECT_EQ(writeHeader(back), written);
    }
}

TEST_F(AmcHeaderText, WriterCases) {
    BaAMCHeader h;
    // With frameRate 0 and samplesPerSecond -1, neither :frame-range nor :samples-per-second is
    // written. Version 2.1 is written as "2.10".
    h.version = 2.1f;
    h.frameRate = 0;
    h.startFrameUnknown = false;
    h.samplesPerSecond = -1;
    EXPECT_EQ(writeHeader(h), ":version 2.10\n:fully-specified\n:samples\n");
    h.samplesPerSecond = 120;
    h.frameRate = 29.97f;
    h.startFrame = 1;
    h.endFrame = 2.5f;
    h.endFrameUnknown = false;
    h.units.mass = {0.45359237f, true, 3};
    // Frame-range values use four decimals, while samples per second is written as the integer
    // 120. The mass factor shows the stored float rather than the literal. The float nearest
    // 0.45359237 is 0.45359236..., which is written as "kg*0.45359236".
    EXPECT_EQ(writeHeader(h),
              ":version 2.10\n:samples-per-second 120\n:frame-range 1.0000 2.5000 29.9700\n"
              ":units\n  mass kg*0.45359236\n:fully-specified\n:samples\n");
    BaAMCHeader v;  // 1.1: no :version, the angle unit after the format, no :samples
    v.samplesPerSecond = 29.97f;
    v.sampleOffset = 4;
    v.units.angle.code = 1;
    // The 1.1 form writes samples per second as "29.97" and does not write the sample offset.
    // Angle code 1 comes out as ":degrees" after the format line.
    EXPECT_EQ(writeHeader(v), ":samples-per-second 29.97\n:fully-specified\n:degrees\n");
    v.units.angle.code = 0;
    v.dataFormat = BaAMCHeader::FullySpecifiedByChannel;
    EXPECT_EQ(writeHeader(v), ":samples-per-second 29.97\n:fully-specified-by-channel\n:radians\n");
    // Once effectiveUnits is present, its angle code decides the 1.1 angle keyword. Its code 1
    // gives ":degrees" even though units.angle.code is 0.
    v.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
    v.effectiveUnits->angle.code = 1;
    EXPECT_EQ(writeHeader(v), ":samples-per-second 29.97\n:fully-specified-by-channel\n:degrees\n");
    // A failing stream is reported with the section that failed.
    std::ostringstream bad;
    bad.setstate(std::ios_base::badbit);
    BtMessageList m;
    v.write(bad, m);
    EXPECT_TRUE(BtHasError(m));
    // An embedded reference its writer refuses fails the header's write on the caller's
    // list too, instead of leaving an empty reference in the file.
    BaAMCHeader withReference;
    withReference.version = 2.1f;
    withReference.referenceSkeleton = std::make_unique<BaASFSkeleton>();  // no version kind: refused
    BtMessageList own;
    std::ostringstream text;
    withReference.write(text, own);
    ASSERT_TRUE(BtHasError(own));
    // The caller's list opens with the section-level message for the refused reference.
    EXPECT_STREQ(own.head()->text().c_str(), "Unable to write :asf-reference-begin section.");
    // The write stops before the :samples line, so the failed header is never completed.
    EXPECT_EQ(text.str().find(":samples"), std::string::npos);
    // Empties the global list so that anything the refused reference posted there does not outlast
    // this test.
    BtGlobalMessages.clear();
}

// Values that the header's reader would refuse or read otherwise: the writer refuses each
// before it writes anything, with an error on the caller's list and a failed stream.
TEST_F(AmcHeaderText, WriterRefusesWhatDoesNotReadBack) {
    struct Row {
        const char* what;
        // Changes a fresh version 2.1 header so that exactly one value would not read back as
        // itself.
        std::function<void(BaAMCHeader&)> edit;
    } rows[] = {
        {"unknown version", [](BaAMCHeader& h) { h.version = 2.0f; }},
        {"comment without #", [](BaAMCHeader& h) { h.comments = "# one\ntwo\n"; }},
        {"comment with a carriage return at its end", [](BaAMCHeader& h) { h.comments = "# one\r\n"; }},
        {"name with a trailing blank", [](BaAMCHeader& h) { h.name = "walk "; }},
        {"name with #", [](BaAMCHeader& h) { h.name = "walk#2"; }},
        {"empty name", [](BaAMCHeader& h) { h.name = ""; }},
        {"relative :asf path whose end normalises to a blank", [](BaAMCHeader& h) { h.asfPath = "walk /."; }},
        {"infinite samples per second", [](BaAMCHeader& h) { h.samplesPerSecond = INFINITY; }},
        {"frame range ending before its start",
         [](BaAMCHeader& h) {
             h.frameRate = 30;
             h.startFrameUnknown = h.endFrameUnknown = false;
             h.startFrame = 5;
             h.endFrame = 1;
         }},
        {"documentation with #", [](BaAMCHeader& h) { h.documentation = "see #3"; }},
        {"documentation with a common indent", [](BaAMCHeader& h) { h.documentation = "\tone\n\ttwo"; }},
        {"unit without a name", [](BaAMCHeader& h) { h.units.length = {1.0f, true, 99}; }},
        {"unit factor NaN", [](BaAMCHeader& h) { h.units.mass = {NAN, true, 3}; }},
        {"timecode stream name with a blank",
         [](BaAMCHeader& h) {
             BaAMCTimecodeSpec t;
             t.name = "l tc";
             h.timecodeSpecs.push_back(t);
         }},
        {"timecode rate NaN",
         [](BaAMCHeader& h) {
             BaAMCTimecodeSpec t;
             t.name = "ltc";
             t.rateUnknown = false;
             t.rate = NAN;
             h.timecodeSpecs.push_back(t);
         }},
        {"scale factor NaN", [](BaAMCHeader& h) { h.scales.push_back({NAN, BtStr()}); }},
        {"two global scales",
         [](BaAMCHeader& h) {
             h.scales.push_back({2, BtStr()});
             h.scales.push_back({3, BtStr()});
         }},
        {"scale name with a blank", [](BaAMCHeader& h) { h.scales.push_back({2, BtStr("left arm")}); }},
        {"infinite translate offset",
         [](BaAMCHeader& h) {
             BaAMCTranslateOffset t;
             t.offset = BtPoint(INFINITY, 0, 0);
             h.translateOffsets.push_back(t);
         }},
        {"rotate order with an axis twice",
         [](BaAMCHeader& h) {
             BaAMCRotateOffset r;
             r.angles = BtPoint(1, 0, 0);
             r.order.data[1] = 1;
             h.rotateOffsets.push_back(r);
         }},
        {":asf-scale record without operations",
         [](BaAMCHeader& h) {
             BaAMCASFScaleSet set;
             BaAMCASFScale r;
             r.name = "lhand";
             r.compensation = BaAMCASFScale::CompensateParent;
             set.scales.push_back(r);
             h.asfScales.push_back(set);
         }},
        {":asf-scale record with an empty operation",
         [](BaAMCHeader& h) {
             BaAMCASFScaleSet set;
             BaAMCASFScale r;
             r.name = "lhand";
             r.operations.push_back(new BaAMCASFScale::UniformFactor(2));
             r.operations.push_back(nullptr);
             set.scales.push_back(r);
             h.asfScales.push_back(set);
         }},
        {":asf-scale factor NaN",
         [](BaAMCHeader& h) {
             BaAMCASFScaleSet set;
             BaAMCASFScale r;
             r.name = "lhand";
             r.operations.push_back(new BaAMCASFScale::UniformFactor(NAN));
             set.scales.push_back(r);
             h.asfScales.push_back(set);
         }},
        {"constant NaN", [](BaAMCHeader& h) { h.constants.push_back(new BaAMCFloatConstant("mass", "hips", NAN)); }},
        {"constant text with a line end",
         [](BaAMCHeader& h) { h.constants.push_back(new BaAMCStrConstant("label", "hips", "a\nb")); }},
        {"constant given twice",
         [](BaAMCHeader& h) {
             h.constants.push_back(new BaAMCFloatConstant("mass", "hips", 1));
             h.constants.push_back(new BaAMCFloatConstant("mass", "hips", 2));
         }},
        {"override without a bone",
         [](BaAMCHeader& h) { h.constantOverrides.push_back(new BaAMCFloatConstant("mass", BtStr(), 1)); }},
        {"constant name with a blank",
         [](BaAMCHeader& h) { h.constants.push_back(new BaAMCFloatConstant("a b", "hips", 1)); }},
        {"constant name starting with a colon",
         [](BaAMCHeader& h) { h.constants.push_back(new BaAMCFloatConstant(":a", "hips", 1)); }},
        {"constant name with a marker after the first character",
         [](BaAMCHeader& h) { h.constants.push_back(new BaAMCFloatConstant("<a>", "hips", 1)); }},
        {"constant bone with a comma",
         [](BaAMCHeader& h) { h.constants.push_back(new BaAMCFloatConstant("mass", "a,b", 1)); }},
        {"type declaration that is a number",
         [](BaAMCHeader& h) { h.constants.push_back(new BaAMCFloatConstant("mass.type", "hips", 1)); }},
        {"text constant declared a number",
         [](BaAMCHeader& h) {
             h.constants.push_back(new BaAMCStrConstant("mass", "hips", "heavy"));
             h.constants.push_back(new BaAMCStrConstant("mass.type", "hips", "int"));
         }},
        {"text constant declared boolean that is no boolean word",
         [](BaAMCHeader& h) {
             h.constants.push_back(new BaAMCStrConstant("on.type", BtStr(), "boolean"));
             h.constants.push_back(new BaAMCStrConstant("on", BtStr(), "maybe"));
         }},
    };
    // Every row starts from its own fresh header, so each refusal is caused by that row's edit
    // alone.
    for (const Row& r : rows) {
        BaAMCHeader h;
        h.version = 2.1f;
        r.edit(h);
        BtMessageList messages;
        std::ostringstream out;
        h.write(out, messages);
        EXPECT_TRUE(BtHasError(messages)) << r.what;
        // The writer checks before writing. A refused header leaves the stream failed and the
        // output empty, with no partial text.
        EXPECT_TRUE(out.fail()) << r.what;
        EXPECT_EQ(out.str(), "") << r.what;
    }
    // All these refusals go to the caller's list only, and none reach the global list.
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// Constant names and bones that the constant reader takes as they are are written so: a
// quote inside or in front of a word, a lone "<", a bone that starts with ":".
TEST_F(AmcHeaderText, ConstantNamesWrittenAsTheReaderTakesThem) {
    struct Row {
        const char* name;
        // Null means the constant is given no bone at all.
        const char* bone;  // null: no bone
        bool text;
    } rows[] = {
        {"\"quoted", "hips", false},  {"mass", "\"lhand", false},  {"mass", "a\"b\"", true},
        {"<", "hips", false},         {">in", "\"x\"", true},       {"<:colon", ":bone", false},
        {"a:b.c", "\"", true},        {"w\"", nullptr, true},       {"n", "é", false},
    };
    for (const Row& r : rows) {
        BaAMCHeader h;
        h.version = 2.1f;
        const BtStr bone = r.bone ? BtStr(r.bone) : BtStr();
        // The text value carries quotes and a "#", so the writer must escape the quotes and keep
        // the "#" inside the string.
        if (r.text)
            h.constants.push_back(new BaAMCStrConstant(r.name, bone, "a \"b\" # c"));
        else
            h.constants.push_back(new BaAMCFloatConstant(r.name, bone, 2.5f));
        // An override is added only with a bone and an undotted name. ConstSections shows an
        // override without a bone, or with a dotted attribute name, is refused.
        if (r.bone && !std::strchr(r.name, '.')) h.constantOverrides.push_back(new BaAMCFloatConstant(r.name, bone, 3));
        const std::string written = writeHeader(h);
        ASSERT_NE(written, "") << r.name;
        BaAMCHeader back;
        ASSERT_EQ(readHeader(back, written, true), Texts{}) << written;
        // equals compares the whole header, so names and bones must come back character for
        // character.
        EXPECT_TRUE(back.equals(h)) << written;
        EXPECT_EQ(writeHeader(back), written);
    }
}

TEST_F(AmcHeaderText, GoldenFiles) {
    for (const char* name : {"full21", "bychannel22"}) {
        // Written :asf paths are absolute under the data directory, so the golden text carries
        // "@DATA@" in their place. It is filled in here before any comparison.
        std::string golden = replaceAll(asftest::fileText(asftest::dataPath((std::string(name) + ".golden").c_str())),
                                        "@DATA@", kDataDir);
        BaAMCHeader h;
        // Skip is false, so the :asf file and the embedded reference are parsed, and the reference
        // skeleton must exist afterwards.
        ASSERT_EQ(readHeader(h, asftest::fileText(asftest::dataPath((std::string(name) + ".amc").c_str())), false),
                  Texts{})
            << name;
        ASSERT_TRUE(h.referenceSkeleton) << name;
        EXPECT_EQ(writeHeader(h), golden) << name;
        BaAMCHeader back;
        ASSERT_EQ(readHeader(back, golden, false), Texts{}) << name;
        EXPECT_EQ(writeHeader(back), golden) << name;
        // Constants are held through pointers, so only their count is compared here; the exact
        // written text already covers their values.
        EXPECT_EQ(back.constants.size(), h.constants.size());
        EXPECT_TRUE(back.timecodeSpecs == h.timecodeSpecs);
        EXPECT_TRUE(back.rotateOffsets == h.rotateOffsets && back.translateOffsets == h.translateOffsets);
        EXPECT_EQ(back.units, h.units);
        EXPECT_EQ(back.documentation, h.documentation);
    }
    BaAMCHeader full;
    readHeader(full, asftest::fileText(asftest::dataPath("full21.amc")), false);
    EXPECT_EQ(full.comments, "# A motion header using every keyword.\n# Second comment line.\n");
    // The relative :asf name in the file is stored as an absolute path under the directory passed
    // to the read.
    EXPECT_EQ(full.asfPath, (kDataDir + "/ref21.asf").c_str());
    ASSERT_TRUE(full.asfSkeleton);
    EXPECT_EQ(full.asfSkeleton->name, "ref");
    EXPECT_FLOAT_EQ(full.samplesPerSecond, 119.880119f);
    EXPECT_EQ(full.sampleOffset, -3);
    // The blank line and the two-space relative indent survive in the stored documentation.
    EXPECT_EQ(full.documentation, "First line of the notes.\n\n  Indented second line.");
}

TEST_F(AmcHeaderText, AsfReferences) {
    // ${DIR} is swapped for each prefix below: nothing, a folder and back out again, a missing
    // name, and an environment variable.
    const std::string text = ":version 2.1\n:asf ${DIR}ref21.asf\n:samples\n";
    BaAMCHeader h;
    EXPECT_EQ(readHeader(h, replaceAll(text, "${DIR}", ""), false), Texts{});
    ASSERT_TRUE(h.asfSkeleton);
    EXPECT_EQ(h.asfSkeleton->bones.size(), 2u);
    // The stored path has "sub/.." folded away, leaving the same absolute name as the plain case.
    EXPECT_EQ(readHeader(h, replaceAll(text, "${DIR}", "sub/../"), false), Texts{});
    EXPECT_EQ(h.asfPath, (kDataDir + "/ref21.asf").c_str());
    // The header is reused, and the failed load also clears the skeleton loaded by the previous
    // read.
    Texts missing = readHeader(h, replaceAll(text, "${DIR}", "missing_"), false);
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(missing.back(), "Unable to read the ASF file specified in the AMC.");
    EXPECT_FALSE(h.asfSkeleton);
    // With skip true the file is never opened, so the same missing name posts nothing.
    EXPECT_EQ(readHeader(h, replaceAll(text, "${DIR}", "missing_"), true), Texts{});
    // Environment variables in the path are expanded, and no shell is involved.
    setenv("VARNEL_AMC_TEST_DIR", kDataDir.c_str(), 1);
    EXPECT_EQ(readHeader(h, replaceAll(text, "${DIR}", "$VARNEL_AMC_TEST_DIR/"), false), Texts{});
    // The variable is removed right after use so it does not leak into other tests.
    unsetenv("VARNEL_AMC_TEST_DIR");
    ASSERT_TRUE(h.asfSkeleton);
    // An embedded reference: the end line in lower case with a comment; a line that starts
    // with another "a" keyword stays in the text.
    std::string ref = asftest::fileText(asftest::dataPath("ref21.asf"));
    BaAMCHeader e;
    EXPECT_EQ(
        readHeader(e, ":version 2.1\n:asf-reference-begin\n" + ref + ":asf-reference-end # done\n:samples\n", false),
        Texts{});
    // The text between the begin and end lines is kept exactly as it appeared.
    EXPECT_EQ(e.asfReferenceText, ref.c_str());
    ASSERT_TRUE(e.referenceSkeleton);
    BaAMCHeader a;
    // ":asf-other x" stays inside the reference text; only an end line in any case closes the
    // section. Skip is true, so the text is not parsed.
    readHeader(a, ":version 2.1\n:asf-reference-begin\n:asf-other x\n:ASF-REFERENCE-END\n:samples\n", true);
    EXPECT_EQ(a.asfReferenceText, ":asf-other x\n");
    // With skip false, the embedded text is parsed as a skeleton, and its unsupported version
    // makes the last message the reference failure.
    Texts broken =
        readHeader(a, ":version 2.1\n:asf-reference-begin\n:version 9\n:asf-reference-end\n:samples\n", false);
    ASSERT_FALSE(broken.empty());
    EXPECT_EQ(broken.back(), "Unable to read ASF reference specified in the AMC.");
    // Input that ends inside an embedded reference reports only "Error reading file.".
    EXPECT_EQ(readHeader(a, ":version 2.1\n:asf-reference-begin\n:version 2.1\n"), Texts{"Error reading file."});
}

// The blanks before a trailing "/" go with it, as those after it do, so that the path
// written reads back as itself; blanks inside the path stay.
TEST_F(AmcHeaderText, AsfPathReadsBackAsWritten) {
    struct Case {
        const char* value;
        const char* path;  // under the data directory
    };
    // Blanks of any kind before a trailing "/", including vertical tab and form feed, are trimmed
    // with it, and so are repeats and "/.". Blanks inside the path are kept. "a /b" stays "a /b",
    // and ".. " is an ordinary name, so "sub/.. /a" is not folded.
    const Case cases[] = {
        {"a /", "a"},     {"a\t/", "a"},       {"a \t/ ", "a"},
        {"a\v\f/", "a"},  {"a / /", "a"},      {"a/. /", "a"},
        {"a /b", "a /b"}, {"a /b\t/", "a /b"}, {"sub/.. /a", "sub/.. /a"},  // "..<blank>" is a name like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        BaAMCHeader h;
        // "2.10" is accepted as a version, the same one the writer produces.
        ASSERT_EQ(readHeader(h, std::string(":version 2.10\n:asf ") + c.value + "\n:samples\n"), Texts{});
        EXPECT_EQ(h.asfPath, (kDataDir + "/" + c.path).c_str());
        const std::string written = writeHeader(h);
        BaAMCHeader back;
        ASSERT_EQ(readHeader(back, written), Texts{});
        EXPECT_EQ(back.asfPath, h.asfPath);
        EXPECT_EQ(writeHeader(back), written);
    }
}

// A quote inside a word is part of it for the reader, and a quoted string is one token with
// its quotes: the writer writes such bones. A quote that opens a string it does not close
// would take the rest of the line, and is refused.
TEST_F(AmcHeaderText, QuotesInsideSectionWordsReadBack) {
    BaAMCHeader h;
    // A quote that does not start a token does not open a string. "0x\"" and "a\"b" are single
    // bones, while "\"left arm\"" is one bone with its blank and quotes.
    ASSERT_EQ(readHeader(h, ":version 2.2\n:timecode-specification\n  ltc 29.97df hips 0x\" a\"b \"left arm\"\n"
                            ":samples\n"),
              Texts{});
    ASSERT_EQ(h.timecodeSpecs.size(), 1u);
    const std::vector<BtStr> bones{"hips", "0x\"", "a\"b", "\"left arm\""};
    EXPECT_EQ(h.timecodeSpecs.front().bones, bones);
    const std::string written = writeHeader(h);
    BaAMCHeader back;
    ASSERT_EQ(readHeader(back, written), Texts{});
    EXPECT_EQ(back.timecodeSpecs, h.timecodeSpecs);

    // Last on the line, a string left open reads back as itself; before another bone, not.
    h.timecodeSpecs.front().bones.push_back("\"open");
    const std::string withOpen = writeHeader(h);
    BaAMCHeader backWithOpen;
    ASSERT_EQ(readHeader(backWithOpen, withOpen), Texts{});
    EXPECT_EQ(backWithOpen.timecodeSpecs, h.timecodeSpecs);
    // Followed by "hips", the open string would swallow that bone on reading, so the writer
    // refuses and leaves the stream failed and empty.
    h.timecodeSpecs.front().bones.push_back("hips");
    BtMessageList own;
    std::ostringstream text;
    h.write(text, own);
    EXPECT_TRUE(BtHasError(own));
    EXPECT_TRUE(text.fail());
    EXPECT_EQ(text.str(), "");
}

// A double-quoted string names one bone in the constant sections as it does in the
// timecode specification, its quotes kept; the header writes it back as read.
TEST_F(AmcHeaderText, QuotedBoneNamesOfConstants) {
    const std::string file =
        ":version 2.10\n:timecode-specification\n  ltc 30.000 \"left hand\" rhand\n:fully-specified\n"
        ":const\n  radius 2.5 \"left hand\" rhand\n  tag \"a # b\" \"x#y\" z\n"
        ":const-override\n  len 4 \"left femur\"\n:samples\n";
    BaAMCHeader h;
    // A comment after the bones is dropped; a "#" inside a quoted bone is part of its name.
    ASSERT_EQ(readHeader(h, replaceAll(file, "\" z\n", "\" z # note\n")), Texts{});
    ASSERT_EQ(h.timecodeSpecs.size(), 1u);
    EXPECT_EQ(h.timecodeSpecs.front().bones, (std::vector<BtStr>{"\"left hand\"", "rhand"}));
    std::vector<std::pair<std::string, std::string>> constants, overrides;
    for (const BaAMCConstant* c : h.constants) constants.emplace_back(c->name.c_str(), c->bone.c_str());
    for (const BaAMCConstant* c : h.constantOverrides) overrides.emplace_back(c->name.c_str(), c->bone.c_str());
    // "radius" gets one entry per bone. "tag" has the quoted value "a # b", then bones "\"x#y\""
    // (with its "#") and z.
    EXPECT_EQ(constants, (std::vector<std::pair<std::string, std::string>>{
                             {"radius", "\"left hand\""}, {"radius", "rhand"}, {"tag", "\"x#y\""}, {"tag", "z"}}));
    EXPECT_EQ(overrides, (std::vector<std::pair<std::string, std::string>>{{"len", "\"left femur\""}}));
    // The lookup key is the bone exactly as stored, quotes included.
    ASSERT_NE(h.findConstant("radius", "\"left hand\""), nullptr);
    EXPECT_EQ(static_cast<const BaAMCFloatConstant*>(h.findConstant("radius", "\"left hand\""))->value, 2.5f);
    EXPECT_EQ(static_cast<const BaAMCStrConstant*>(h.findConstant("tag", "z"))->value, "a # b");
    // Written back, the file is what was read.
    EXPECT_EQ(writeHeader(h), file);

    // A bone's string left open runs to the end of its line: read so, it is written last on a
    // line of its own, and a string that closes before the bone's end is refused.
    BaAMCHeader open;
    // On the first const line, the open string "\"left hand" takes the rest of the line as a
    // second bone. That gives entries for a, "\"left hand" and b: three constants, the open one
    // second.
    ASSERT_EQ(readHeader(open, ":version 2.1\n:const\n  mass 2 a \"left hand\n  mass 2 b\n:samples\n"), Texts{});
    ASSERT_EQ(open.constants.size(), 3u);
    EXPECT_EQ(open.constants[1]->bone, "\"left hand");
    const std::string written = writeHeader(open);
    BaAMCHeader back;
    ASSERT_EQ(readHeader(back, written), Texts{}) << written;
    EXPECT_TRUE(back.equals(open)) << written;
    // Three bones are refused, and nothing is written for any of them. A string that closes before
    // the bone ends and a string holding a line end would both read back differently. So would the
    // open string with a trailing blank, which would lose that blank.
    for (const char* bone : {"\"a\"b", "\"a\nb\"", "\"open "}) {
        BaAMCHeader bad;
        bad.version = 2.1f;
        bad.constants.push_back(new BaAMCFloatConstant("mass", bone, 2));
        BtMessageList m;
        std::ostringstream out;
        bad.write(out, m);
        EXPECT_TRUE(BtHasError(m)) << bone;
        EXPECT_EQ(out.str(), "") << bone;
    }
}

TEST_F(AmcHeaderText, ReferenceCheck) {
    BaASFSkeleton skel;
    ASSERT_TRUE(asftest::readText(skel, asftest::fileText(asftest::dataPath("ref21.asf"))).empty());
    // Builds a motion with one sample, number 7, holding one group per channel list. Groups are
    // named from a fixed list of four, so at most four lists may be passed.
    auto motion = [](std::vector<std::vector<const char*>> channels) {
        BaAMCMotion m;
        std::vector<BtStr> names;
        const char* const groupNames[] = {"root", "spine", "head", "tail"};
        for (size_t i = 0; i < channels.size(); ++i) names.push_back(groupNames[i]);
        m.setGroupNames(names);
        BaAMCSample* s = m.appendSample(7);
        for (size_t i = 0; i < channels.size(); ++i)
            for (const char* c : channels[i]) {
                BaAMCChannelValue v;
                v.name = c;
                s->groups.data[i].values.append(v);
            }
        return m;
    };
    const char* rootCh[] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    std::vector<const char*> root(rootCh, rootCh + 6);
    struct Case {
        std::vector<std::vector<const char*>> channels;
        const char* error;
        Texts warnings;
    };
    // The first case matches the reference, in which spine carries rx, ry, rz and stiffness. Every
    // other case breaks one group: missing stiffness, an extra channel on head, spine out of
    // order, or an extra "tail" group. In the last case, tail gets two warnings.
    const Case cases[] = {
        {{root, {"rx", "ry", "rz", "stiffness"}, {"rx"}}, nullptr, {}},
        {{root, {"rx", "ry", "rz"}, {"rx"}},
         "The ASF-REFERENCE specifies more channels for \"spine\" than exist in the amc for sample 7.",
         {"The reference ASF specifies more channels for the following bones than exist in the AMC: spine"}},
        {{root, {"rx", "ry", "rz", "stiffness"}, {"rx", "ry"}},
         "The ASF-REFERENCE specifies fewer channels for \"head\" than exist in the amc for sample 7.",
         {"The reference ASF specifies fewer channels for the following bones than exist in the AMC: head"}},
        {{root, {"ry", "rx", "rz", "stiffness"}, {"rx"}},
         "The ASF-REFERENCE channel order for \"spine\" does not match sample 7 of the amc.",
         {"The reference ASF channel order for the following bones do not match the AMC: spine"}},
        {{root, {"rx", "ry", "rz", "stiffness"}, {"rx"}, {"rx"}},
         "The amc specifies a root/node named \"tail\" that doesn't have channels in the REFERENCE-ASF.",
         {"The following bones are specified in the amc but don't have channels in the reference ASF: tail",
          "The reference ASF specifies fewer channels for the following bones than exist in the AMC: tail"}},
    };
    for (const Case& c : cases) {
        BaAMCMotion m = motion(c.channels);
        {
            Posted p;
            // With false, the first mismatch is posted as a single message that names the bone and
            // sample 7.
            BaAMCCheckReference(m, skel, false);
            EXPECT_EQ(p.texts(), c.error ? Texts{c.error} : Texts{});
        }
        Posted p;
        // With true, each kind of mismatch is listed by bone as a warning, and nothing is posted
        // as an error.
        BaAMCCheckReference(m, skel, true);
        EXPECT_EQ(p.texts(), c.warnings);
        EXPECT_FALSE(p.anyError());
    }
}

// The reference channel table with the toolkit's arrays holds what the vector table holds:
// DOF names, then attribute names; a nameless root under "root"; the first node of a name.
TEST_F(AmcHeaderText, ReferenceChannelTables) {
    BaASFSkeleton skel;
    ASSERT_TRUE(asftest::readText(skel, asftest::fileText(asftest::dataPath("ref21.asf"))).empty());
    // The root has a null name and only an rz channel. It goes in first, so it claims the "root"
    // key.
    BaASFRoot nameless;
    nameless.name.setNull();
    nameless.dofs.addDof(BaASFDofRZ);
    // This copy reuses the name of the skeleton's first bone and is entered after it. The table
    // must keep the first node's channels for that name.
    BaASFBone twin;  // named like a bone of the skeleton, entered after it
    twin.name = skel.bones[0]->name;
    std::map<BtStr, std::vector<BtStr>> vectors;
    std::map<BtStr, BtDArray<BtStr>> arrays;
    std::vector<const BaASFNode*> nodes{&nameless};
    for (const auto& r : skel.roots) nodes.push_back(r.get());
    for (const auto& b : skel.bones) nodes.push_back(b.get());
    nodes.push_back(&twin);
    for (const BaASFNode* n : nodes) {
        // Both overloads are fed the same nodes in the same order, so their tables can be compared
        // entry by entry.
        BaAMCReferenceChannels(vectors, *n);
        BaAMCReferenceChannels(arrays, *n);
    }
    ASSERT_EQ(arrays.size(), vectors.size());
    for (const auto& [name, list] : vectors) {
        const BtDArray<BtStr>& a = arrays.at(name);
        EXPECT_EQ(std::vector<BtStr>(a.data, a.data + a.count), list) << name.c_str();
    }
    // A node's DOF names come first and its attribute names after, as spine's rx, ry, rz and
    // stiffness show.
    const BtDArray<BtStr>& spine = arrays.at(BtStr("spine"));
    EXPECT_EQ(std::vector<BtStr>(spine.data, spine.data + spine.count),
              (std::vector<BtStr>{BtStr("rx"), BtStr("ry"), BtStr("rz"), BtStr("stiffness")}));
    // A single entry: the nameless root's rz, because it was entered first under "root".
    EXPECT_EQ(arrays.at(BtStr("root")).count, 1);
}

TEST_F(AmcHeaderText, RealFiles) {
    // The headers and first samples of two files of the public motion database.
    for (const char* name : {"01_01_head.amc", "11_01_head.amc"}) {
        std::string path = asftest::dataPath(name);
        BaAMCHeader h;
        Posted p;
        ASSERT_TRUE(BaAMCLoadHeader(path.c_str(), &h, false)) << name;
        EXPECT_EQ(h.version, 1.1f);
        EXPECT_EQ(h.dataFormat, BaAMCHeader::FullySpecified);
        EXPECT_EQ(h.units.angle.code, 1);
        // Each file carries two comment lines ahead of its keywords.
        EXPECT_EQ(std::count(h.comments.c_str(), h.comments.c_str() + h.comments.length(), '\n'), 2);
        EXPECT_EQ(h.comments.find('\r'), false);
        std::string written = writeHeader(h);
        // A 1.1 header is written back as its comments followed by ":fully-specified" and
        // ":degrees", with no :version line.
        EXPECT_EQ(written, std::string(h.comments.c_str()) + ":fully-specified\n:degrees\n");
        // The same through a compressed copy.
        asftest::Scratch scratch;
        // The copy is written through BtFileReplacer under a ".gz" name and must load to the same
        // header.
        std::string gz = scratch.path(std::string(name) + ".gz");
        BtFileReplacer out;
        ASSERT_TRUE(out.open(gz.c_str()));
        out.stream() << asftest::fileText(path);
        ASSERT_TRUE(out.commit());
        BaAMCHeader z;
        ASSERT_TRUE(BaAMCLoadHeader(gz.c_str(), &z, false)) << name;
        EXPECT_EQ(writeHeader(z), written);
        // One Posted spans both loads of the file, and neither load may post anything.
        EXPECT_TRUE(p.texts().empty());
    }
    Posted p;
    BaAMCHeader h;
    // A path that does not exist makes the load return false, and its last message names the file.
    EXPECT_FALSE(BaAMCLoadHeader((kDataDir + "/none.amc").c_str(), &h, false));
    ASSERT_FALSE(p.texts().empty());
    EXPECT_EQ(p.texts().back(), "Unable to open \"" + kDataDir + "/none.amc\".");
}

TEST_F(AmcHeaderText, LoadHeaderResolvesAgainstTheFile) {
    asftest::Scratch scratch;
    {
        std::ofstream f(scratch.path("m.amc"));
        f << ":version 2.1\n:asf ref21.asf\n:samples\n";
        std::ofstream r(scratch.path("ref21.asf"));
        r << asftest::fileText(asftest::dataPath("ref21.asf"));
    }
    BaAMCHeader h;
    ASSERT_TRUE(BaAMCLoadHeader(scratch.path("m.amc").c_str(), &h, false));
    // The relative :asf name is resolved against the motion file's folder, not the data directory
    // or the working directory.
    EXPECT_EQ(h.asfPath, scratch.path("ref21.asf").c_str());
    ASSERT_TRUE(h.asfSkeleton);
    {
        std::ofstream f(scratch.path("bad.amc"));
        f << ":version 2.1\n:asf none.asf\n:samples\n";
    }
    Posted p;
    // A missing skeleton fails the load with a message naming the motion file.
    EXPECT_FALSE(BaAMCLoadHeader(scratch.path("bad.amc").c_str(), &h, false));
    EXPECT_EQ(p.texts().back(), "Unable to read \"" + scratch.path("bad.amc") + "\".");
    // With skip true, the same file loads because the skeleton is never opened.
    EXPECT_TRUE(BaAMCLoadHeader(scratch.path("bad.amc").c_str(), &h, true));
    // A file that is not there is said to be so once.
    Posted missing;
    EXPECT_FALSE(BaAMCLoadHeader(scratch.path("none.amc").c_str(), &h, true));
    const Texts said = missing.texts();
    // The count shows the "Unable to open" message is posted exactly once, not once per layer of
    // the call.
    EXPECT_EQ(std::count(said.begin(), said.end(), "Unable to open \"" + scratch.path("none.amc") + "\"."), 1) << said.size();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Unable to open \"" + scratch.path("none.amc") + "\".");
}

// A take written for a skeleton kept beside it: a relative :asf path is written as it
// stands and read from the motion file's folder, so it names that skeleton; also when the
// motion's folder is reached through a link and the path climbs out of it.
TEST_F(AmcHeaderText, RelativeAsfPathNamesTheSkeletonBesideTheMotion) {
    namespace fs = std::filesystem;
    asftest::Scratch dir;
    fs::create_directories(dir.path("real/proj/asf"));
    // The link is made relative to the scratch folder and points at real/proj/asf.
    fs::create_directory_symlink("real/proj/asf", dir.path("link"));
    const std::string skeleton = asftest::fileText(asftest::dataPath("ref21.asf"));
    std::ofstream(dir.path("real/proj/asf/walk.asf")) << skeleton;
    std::ofstream(dir.path("real/proj/run.asf")) << skeleton;
    struct Case {
        const char* asf;      // the path the header holds
        const char* motion;   // where the motion goes
        const char* reaches;  // the skeleton it names
    } cases[] = {
        {"walk.asf", "real/proj/asf/m.amc", "real/proj/asf/walk.asf"},
        {"walk.asf", "link/m.amc", "real/proj/asf/walk.asf"},
        {"../run.asf", "link/m.amc", "real/proj/run.asf"},
        {"./asf/../run.asf", "real/proj/m.amc", "real/proj/run.asf"},
        {"../../proj/run.asf", "real/proj/asf/m.amc", "real/proj/run.asf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asf) + " in " + c.motion);
        BaAMCHeader h;
        h.version = 2.1f;
        h.asfPath = c.asf;
        std::ostringstream text;
        BtMessageList m;
        h.write(text, m);
        ASSERT_FALSE(BtHasError(m)) << m.head()->text().c_str();
        // The relative path is written unchanged, not made absolute.
        EXPECT_NE(text.str().find(std::string(":asf ") + c.asf + "\n"), std::string::npos);
        std::ofstream(dir.path(c.motion)) << text.str() << ":samples\n";
        BaAMCHeader back;
        Posted p;
        ASSERT_TRUE(BaAMCLoadHeader(dir.path(c.motion).c_str(), &back, false));
        EXPECT_EQ(p.texts(), Texts{});
        std::error_code error;
        // fs::equivalent compares the files themselves, so a path reached through the link still
        // matches. Passing an error code makes a missing file a false result instead of an
        // exception.
        EXPECT_TRUE(fs::equivalent(back.asfPath.c_str(), dir.path(c.reaches), error)) << back.asfPath.c_str();
        EXPECT_TRUE(back.asfSkeleton);
    }
    // The link is resolved before ".." is applied, so "link/../m.amc" lies in real/proj rather
    // than the scratch folder.
    EXPECT_TRUE(fs::equivalent(BaAMCFileDirectory(dir.path("link/../m.amc").c_str()).c_str(), dir.path("real/proj")));
}

TEST_F(AmcHeaderText, FileDirectory) {
    EXPECT_EQ(BaAMCFileDirectory("/a/b/../c/m.amc"), "/a/c");
    // getcwd with a null buffer and size 0 allocates the buffer, which is why it is released with
    // std::free.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_TRUE(cwd);
    std::string here = cwd;
    std::free(cwd);
    // A bare or relative name is resolved against the working directory.
    EXPECT_EQ(BaAMCFileDirectory("m.amc"), here.c_str());
    EXPECT_EQ(BaAMCFileDirectory("sub/m.amc"), (here + "/sub").c_str());
    // A working directory that no longer exists is an error, not an exit.
    asftest::Scratch scratch;
    std::string gone = scratch.path("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    rmdir(gone.c_str());
    Posted p;
    BtStr d = BaAMCFileDirectory("m.amc");
    BaAMCHeader h;
    std::istringstream in(":version 2.1\n:asf m.asf\n:samples\n");
    bool read = BaAMCReadHeader(in, &h, BtStr(), true);  // relative to the working directory
    // The old directory is restored before any check, so a failing ASSERT cannot leave later tests
    // in a deleted folder.
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_TRUE(d.isNull());
    EXPECT_FALSE(read);
    // The two identical messages come one from BaAMCFileDirectory and one from the header read.
    EXPECT_EQ(p.texts(), Texts(2, "Could not get absolute path of current working directory."));
    std::istringstream again(":version 2.1\n:asf m.asf\n:samples\n");
    // Skip is true, so only the path is resolved and no m.asf file is needed.
    ASSERT_TRUE(BaAMCReadHeader(again, &h, BtStr(), true));
    EXPECT_EQ(h.asfPath, (here + "/m.asf").c_str());
}

TEST_F(AmcHeaderText, PrefixesAndLineEnds) {
    const std::string full = asftest::fileText(asftest::dataPath("full21.amc"));
    BaAMCHeader whole;
    ASSERT_EQ(readHeader(whole, full), Texts{});
    const std::string expected = writeHeader(whole);
    // Every prefix of the file is read, from empty to one character short of the whole.
    for (size_t n = 0; n < full.size(); ++n) {
        BaAMCHeader h;
        Posted p;
        std::istringstream in(full.substr(0, n));
        h.read(in, BtStr(kDataDir.c_str()), true);
        // Only a prefix that ends with a :samples line is a whole header.
        bool whole = n >= 8 && full.compare(n - 8, 8, ":samples") == 0;
        EXPECT_EQ(p.anyError(), !whole) << n;
    }
    BaAMCHeader c;
    // The CRLF form of the file must read with no message and write the same text as the LF form.
    ASSERT_EQ(readHeader(c, crlf(full)), Texts{});
    EXPECT_EQ(writeHeader(c), expected);
    BaAMCHeader r;
    // With skip false, the embedded reference is also parsed through CRLF line ends and yields the
    // skeleton's two bones.
    ASSERT_EQ(readHeader(r, crlf(full), false), Texts{});
    ASSERT_TRUE(r.referenceSkeleton);
    EXPECT_EQ(r.referenceSkeleton->bones.size(), 2u);
}
