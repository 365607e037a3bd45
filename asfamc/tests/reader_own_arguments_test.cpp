// The text readers handed, as an input, a string that one of their outputs is or holds: each
// row calls a reader once with separate arguments and once with the shared one, and the two
// must give the same results (the shared string ending as the output that it is).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_const_text.h"
#include "asfamc/amc_sample_text.h"
#include "asfamc/asf_reader.h"
#include "asfamc/asf_unit_readers.h"
#include "asfamc/tests/asf_test_util.h"

namespace {

class ReaderOwnArguments : public asftest::AsfTest {};

std::string shown(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string("'") + s.c_str() + "'";
}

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
             std::istringstream in(" mm * -2\n");
             BaASFTokenizer tok(in);
             BtStr keyword("length");
             BtStr unit;
             bool multiply = false;
             float factor = 0;
             if (shared) unit = keyword;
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
             BaAMCReadFactor(&factor, shared ? &text : &name, text, BtStr("scale"));
             return shown(shared ? text : name) + " " + std::to_string(factor) + joined(p.texts());
         },
         "'nm' 2.500000 | Unexpected \"x\" encountered."},
        {"factor: keyword is the text",
         [](bool shared) {
             BtStr text("x2 nm");
             BtStr keyword("x2 nm");
             BtStr name("kept");
             float factor = 7;
             asftest::Posted p;
             BaAMCReadFactor(&factor, &name, text, shared ? text : keyword);
             return shown(name) + " " + std::to_string(factor) + joined(p.texts());
         },
         "'kept' 7.000000 | Invalid factor for :x2 nm."},
        {"word: the word output is the text",
         [](bool shared) {
             BtStr text("abc def");
             BtStr word;
             BaAMCReadWord(text, shared ? text : word);
             return shown(shared ? text : word);
         },
         "'abc'"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.run(false), r.separate) << r.what;
        EXPECT_EQ(r.run(true), r.separate) << r.what << " (shared)";
    }
}

// A base folder that is one of the names the output array holds: the appends move the names,
// and every path is still made against the folder as it was given.
TEST_F(ReaderOwnArguments, SkinBaseFolderHeldByTheOutput) {
    const std::vector<std::string> want = {"/base", "/base/x.obj", "/base/y.obj", "/base/z.obj"};
    {
        std::vector<BtPath> paths(1);
        paths[0].name = "/base";
        paths.shrink_to_fit();
        std::istringstream in(" x.obj y.obj z.obj\n");
        BaASFTokenizer tok(in);
        asftest::Posted p;
        BaASFReadSkinPaths(tok, paths, paths[0].name);
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        std::vector<std::string> got;
        for (const BtPath& b : paths) got.push_back(b.name.c_str());
        EXPECT_EQ(got, want);
    }
    {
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

}  // namespace
