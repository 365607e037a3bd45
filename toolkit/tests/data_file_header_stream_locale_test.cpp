// The data-file header read back from a stream whose locale writes numbers otherwise.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "toolkit/data_file_header.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/scratch_test_util.h"

namespace header_stream_locale {

// Comma for the decimal point, "." between groups of three: "2.00" in it reads as 200 or not at all.
struct CommaGrouping : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(DataFileHeaderStreamLocaleTest, HeaderWrittenInTheStreamsLocaleReadsBack) {
    const std::locale comma(std::locale::classic(), new CommaGrouping);
    struct Case {
        float version, application;
    };
    for (const Case& c : {Case{2.0f, 2.5f}, Case{1234.5f, 1234.0f}, Case{1.1f, 1.0f}}) {
        SCOPED_TRACE(c.version);
        std::ostringstream out;
        out.imbue(comma);
        BtWriteDataFileHeader(out, "Zan Animation File", c.version);
        ASSERT_TRUE(out.good());
        std::istringstream in(out.str() + "BODY\n");
        in.imbue(comma);
        BtMessageList list;
        BtReadDataFileHeader(in, BtStr("Zan Animation File"), list, c.application);
        EXPECT_EQ(tktest::messages(list), std::vector<std::string>{});
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "BODY");
    }
    // A major version that differs is still told, with the version read in full.
    std::istringstream in("Zan Animation File\nv1234.50\n");
    in.imbue(comma);
    BtMessageList list;
    BtReadDataFileHeader(in, BtStr("Zan Animation File"), list, 2.0f);
    EXPECT_EQ(tktest::messages(list),
              std::vector<std::string>{"Unsupported datafile version 1234.50. Application uses version 2.00."});
}

}  // namespace header_stream_locale
