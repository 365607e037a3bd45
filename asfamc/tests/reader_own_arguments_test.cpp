// The text readers handed, as an input, a string that one of their outputs is or holds: each
// row calls a reader once with separate arguments and once with the shared one, and the two
// must give the same results (the shared string ending as the output that it is).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_const_text.h"
#include "asfamc/amc_sample_text.h"
#include "asfamc/asf_reader.h"
#include "asfamc/asf_unit_readers.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/asf_node_readers.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/string_stream.h"

namespace {

// Adds nothing to asftest::AsfTest; it only gives the tests below their suite name.
class ReaderOwnArguments : public asftest::AsfTest {};

// A null string shows as <null> and any other in single quotes, so a null and an empty string give
// different texts ("<null>" against "''").
std::string shown(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string("'") + s.c_str() + "'";
}

// Each message follows " | ", so no messages give an empty string, and a row's expected text
// carries a " | " only where a message is expected.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += " | " + t;
    return out;
}

TEST_F(ReaderOwnArguments, StringArgumentsThatAreTheOutputs) {
    struct Row {
        const char* what;
        // Runs the reader; `shared` makes the named argument the output string. Gives the
        // outputs and the messages posted, as text.
        std::function<std::string(bool shared)> run;
        const char* separate;  // what the separate call gives
    } rows[] = {
        {"unit spec: keyword is the unit-name output",
         [](bool shared) {
             // The row expects unit 'mm', the multiply flag set and the factor -2 kept, with one
             // message that names the keyword "length".
             std::istringstream in(" mm * -2\n");
             BaASFTokenizer tok(in);
             BtStr keyword("length");
             BtStr unit;
             bool multiply = false;
             float factor = 0;
             // In the shared run the unit output starts as a copy of the keyword and is passed as
             // the keyword too, so the message must still name "length" after the reader has
             // written "mm" into that string.
             if (shared) unit = keyword;
             // Its texts() are read after the call and joined onto the result, so the posted
             // messages are part of what the two runs must share.
             asftest::Posted p;
             BaASFReadUnitSpec(tok, shared ? unit : keyword, unit, multiply, factor);
             return shown(unit) + " " + std::to_string(multiply) + " " + std::to_string(factor) + joined(p.texts());
         },
         "'mm' 1 -2.000000 | Line 1:  Invalid scale factor for length in :units section."},
        {"factor: name output is the text",
         [](bool shared) {
             BtStr text("2.5 nm");
             BtStr name;
             float factor = 0;
             asftest::Posted p;
             // Shared, the name output is the text being read, so the number and the name must be
             // taken from the text before the name overwrites it; both runs must give 'nm' and
             // 2.5.
             BaAMCReadFactor(&factor, shared ? &text : &name, text, BtStr("scale"));
             return shown(shared ? text : name) + " " + std::to_string(factor) + joined(p.texts());
         },
         "'nm' 2.500000"},
        {"factor: name output is the text, with more after the name",
         [](bool shared) {
             BtStr text("2.5 nm x");
             BtStr name;
             float factor = 0;
             asftest::Posted p;
             // The trailing "x" must still be reported as unexpected, although in the shared run
             // the name output has by then replaced the text it came from.
             BaAMCReadFactor(&factor, shared ? &text : &name, text, BtStr("scale"));
             return shown(shared ? text : name) + " " + std::to_string(factor) + joined(p.texts());
         },
         "'nm' 2.500000 | Unexpected \"x\" encountered."},
        {"factor: keyword is the text",
         [](bool shared) {
             BtStr text("x2 nm");
             BtStr keyword("x2 nm");
             BtStr name("kept");
             // The expected result shows "kept" and 7 unchanged, so a failed factor read leaves
             // both outputs as they were.
             float factor = 7;
             asftest::Posted p;
             // Here one string is passed as two inputs, text and keyword, and the message must
             // still quote the keyword whole.
             BaAMCReadFactor(&factor, &name, text, shared ? text : keyword);
             return shown(name) + " " + std::to_string(factor) + joined(p.texts());
         },
         "'kept' 7.000000 | Invalid factor for :x2 nm."},
        {"word: the word output is the text",
         [](bool shared) {
             BtStr text("abc def");
             BtStr word;
             // Shared, the word output is the text it reads from; either way only the first word,
             // 'abc', is kept.
             BaAMCReadWord(text, shared ? text : word);
             return shown(shared ? text : word);
         },
         "'abc'"},
    };
    // Each row runs separately, then shared, and both runs must give the same fixed text.
    for (const Row& r : rows) {
        EXPECT_EQ(r.run(false), r.separate) << r.what;
        EXPECT_EQ(r.run(true), r.separate) << r.what << " (shared)";
    }
}

// A base folder that is one of the names the output array holds: the appends move the names,
// and every path is still made against the folder as it was given.
TEST_F(ReaderOwnArguments, SkinBaseFolderHeldByTheOutput) {
    // The first entry stays the base folder, and each name read is appended as a path made under
    // it.
    const std::vector<std::string> want = {"/base", "/base/x.obj", "/base/y.obj", "/base/z.obj"};
    {
        std::vector<BtPath> paths(1);
        paths[0].name = "/base";
        // Asks for a capacity of one element, so the first append is likely to reallocate and move
        // paths[0].name, which is also the folder argument.
        paths.shrink_to_fit();
        std::istringstream in(" x.obj y.obj z.obj\n");
        BaASFTokenizer tok(in);
        asftest::Posted p;
        // The folder is passed by reference into the array that grows, so every path must be made
        // against the folder as it was before the first append.
        BaASFReadSkinPaths(tok, paths, paths[0].name);
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        std::vector<std::string> got;
        for (const BtPath& b : paths) got.push_back(b.name.c_str());
        EXPECT_EQ(got, want);
    }
    {
        // The same check over BtDArray, whose appends can move the held names the same way.
        BtDArray<BtPath> paths;
        paths.setCount(1);
        paths.data[0].name = "/base";
        std::istringstream in(" x.obj y.obj z.obj\n");
        BaASFTokenizer tok(in);
        asftest::Posted p;
        BaASFReadSkinPaths(tok, paths, paths.data[0].name);
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        std::vector<std::string> got;
        for (int i = 0; i < paths.count; ++i) got.push_back(paths.data[i].name.c_str());
        EXPECT_EQ(got, want);
    }
}

// A stream over a text the output holds reads that text in place: each row reads once from a
// stream over a separate copy and once from a stream over the output's own text, and the two
// must give the same results; neither may read what the read frees.
TEST_F(ReaderOwnArguments, StreamsOverTheirOwnOutputs) {
    struct Row {
        const char* what;
        // Runs the reader over a stream of `text`, the output's own copy of it when `own`.
        std::function<std::string(const std::string& text, bool own)> run;
        const char* text;
    } rows[] = {
        {"timecode specifications over a specification's name",
         [](const std::string& text, bool own) {
             std::vector<BaAMCTimecodeSpec> specs(1);
             // The spec's name holds the whole input; in the own run the stream reads that name's
             // buffer while the reader rewrites the specs.
             specs[0].name = text.c_str();
             // The separate run reads this copy, which lives until the row's function returns.
             const std::string copy = text;
             BtISStream in(own ? specs[0].name.c_str() : copy.c_str());
             asftest::Posted p;
             BaAMCReadTimecodeSpecs(in, specs);
             std::string out;
             for (const BaAMCTimecodeSpec& t : specs) out += shown(t.name) + " " + std::to_string(t.rate) + ";";
             return out + joined(p.texts());
         },
         "  ltc 30 hips\n  vitc 25df arm \"left hand\"\n:samples\n"},
        {"a line over the line's own text",
         [](const std::string& text, bool own) {
             // The line is both the output and, in the own run, the buffer the stream reads while
             // BaAMCReadLine assigns to it.
             std::string line = text;
             const std::string copy = text;
             BtISStream in(own ? line.c_str() : copy.c_str());
             const bool ended = BaAMCReadLine(in, line);
             return line + (ended ? " ended" : "");
         },
         "first line\r\nsecond line\n"},
        {"constants over the text of the constant they replace",
         [](const std::string& text, bool own) {
             std::vector<BaAMCConstant*> out{new BaAMCStrConstant("a", "b", text.c_str()),
                                             new BaAMCStrConstant("c", BtStr(), text.c_str())};
             const std::string copy = text;
             // In the own run the stream reads the first constant's value, which reading constants
             // may replace along with the constant.
             BtISStream in(own ? static_cast<BaAMCStrConstant*>(out[0])->value.c_str() : copy.c_str());
             asftest::Posted p;
             BaAMCReadConstants(in, out, false);
             std::string got;
             // The vector holds raw pointers, so each constant is deleted here once its fields are
             // shown.
             for (BaAMCConstant* k : out) {
                 got += shown(k->name) + shown(k->bone) +
                        (k->isString() ? shown(static_cast<BaAMCStrConstant*>(k)->value)
                                       : std::to_string(static_cast<BaAMCFloatConstant*>(k)->value)) +
                        ";";
                 delete k;
             }
             return got + joined(p.texts());
         },
         "  a 2 b\n  c \"text\"\n  a 3 b d\n:samples\n"},
        {"a sample over one of its values' text",
         [](const std::string& text, bool own) {
             BaAMCHeader header;
             header.version = 2.1f;
             BaAMCDOFGroupNames names;
             BaAMCSample sample;
             sample.setGroupCount(1);
             sample.groups.data[0].values.setCount(1);
             sample.groups.data[0].values.data[0].type = BaAMCChannelValue::Word;
             // The one word value holds the input, so in the own run the read replaces the groups
             // that own the buffer the stream reads.
             sample.groups.data[0].values.data[0].text = text.c_str();
             const std::string copy = text;
             BtISStream in(own ? sample.groups.data[0].values.data[0].text.c_str() : copy.c_str());
             asftest::Posted p;
             int next = 0;
             sample.read(in, header, names, nullptr, INT_MIN, &next);
             // The sample number, the value of next, every name the read collects and every value
             // are shown, so the two runs must agree on all of them.
             std::string got = std::to_string(sample.number) + " next " + std::to_string(next) + ":";
             for (size_t i = 0; i < names.names.size(); ++i) got += " " + std::string(names.names[i].c_str());
             for (int g = 0; g < sample.groups.count; ++g)
                 for (int v = 0; v < sample.groups.data[g].values.count; ++v)
                     got += " " + std::to_string(sample.groups.data[g].values.data[v].value);
             return got + joined(p.texts());
         },
         "1\nhips 1 2 3\nhand \"open\" 4\n2\nhips 5\n"},
        {"a root over its own name",
         [](const std::string& text, bool own) {
             BaASFSkeleton skeleton;
             BaASFRoot root;
             // The root's own name holds the input text, and that name is what BaASFReadRoot
             // overwrites.
             root.name = text.c_str();
             const std::string copy = text;
             BtISStream in(own ? root.name.c_str() : copy.c_str());
             BaASFTokenizer tok(in);
             // The version and the open section are set by hand, since the text starts inside a
             // section with no header line.
             tok.version = 2.1f;
             tok.sectionOpen = true;
             asftest::Posted p;
             BaASFReadRoot(tok, skeleton, root);
             return shown(root.name) + " " + std::to_string(root.dofs.entries.size()) + joined(p.texts());
         },
         "  name hips\n  axis xyz\n  order tx ty rz\n:bonedata\n"},
    };
    for (const Row& r : rows) {
        // Cleared before each run, so both runs start from the same global messages.
        BtGlobalMessages.clear();
        const std::string separate = r.run(r.text, false);
        BtGlobalMessages.clear();
        EXPECT_EQ(r.run(r.text, true), separate) << r.what;
    }
}

}  // namespace
