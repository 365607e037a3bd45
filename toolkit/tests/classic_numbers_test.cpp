// Numbers of the system's texts under a host program's locale: the library's own streams
// take the classic locale whatever global locale is set, and the number writers and the
// classic reader give the classic form on a stream the caller imbued, which keeps its
// locale and flags.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"
#include "toolkit/tests/host_number_facets.h"

namespace classic_numbers {

using hostlocale::DecimalComma;
using hostlocale::Grouped;

// The global C++ locale for the guard's lifetime, put back afterwards.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& l) : m_saved(std::locale::global(l)) {}
    ~GlobalLocale() { std::locale::global(m_saved); }
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale m_saved;
};

TEST(ClassicNumbers, TheLibrarysStreamsTakeTheClassicLocale) {
    GlobalLocale host(std::locale(std::locale::classic(), new Grouped));
    BtOSStream out;
    out << 1500 << ' ' << 1234.5;
    EXPECT_STREQ(out.str(), "1500 1234.5");
    BtISStream in("2.5 1500");
    double d = 0;
    int i = 0;
    in >> d >> i;
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(i, 1500);
    BtCompOFStream file;
    BtCompIFStream read;
    EXPECT_TRUE(file.getloc() == std::locale::classic());
    EXPECT_TRUE(read.getloc() == std::locale::classic());
}

TEST(ClassicNumbers, WritersOnAnImbuedStreamWriteTheClassicForm) {
    struct Case {
        const char* what;
        void (*write)(std::ostream&);
        const char* text;
    };
    const Case cases[] = {
        {"fixed", [](std::ostream& o) { BtWriteFixed(o, 2, 1500.5); }, "1500.50"},
        {"float", [](std::ostream& o) { BtWriteFloat(o, 1234.5f); }, "1234.5"},
        {"inserted double", [](std::ostream& o) { BtInsertClassic(o, 1234.5); }, "1.23e+03"},  // precision 3
        {"inserted int", [](std::ostream& o) { BtInsertClassic(o, 1500LL); }, "1500"},
        {"decimal", [](std::ostream& o) { BtWriteDecimal(o, -1500); }, "-1500"},
    };
    for (const std::locale& l : {std::locale(std::locale::classic(), new Grouped),
                                 std::locale(std::locale::classic(), new DecimalComma)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::ostringstream out;
            out.imbue(l);
            out.precision(3);
            c.write(out);
            EXPECT_EQ(out.str(), c.text);
            EXPECT_TRUE(out.getloc() == l);
            EXPECT_EQ(out.precision(), 3);
        }
    }
    // The stream's own flags still shape the inserted number; its width is used up.
    std::ostringstream shaped;
    shaped.imbue(std::locale(std::locale::classic(), new Grouped));
    shaped << std::showpos << std::fixed;
    shaped.precision(1);
    shaped.width(9);
    shaped.fill('_');
    BtInsertClassic(shaped, 1500.25);
    EXPECT_EQ(shaped.str(), "__+1500.2");
    EXPECT_EQ(shaped.width(), 0);
    EXPECT_TRUE(shaped.flags() & std::ios_base::showpos);
    // Decimal digits ignore base, width and sign flags alike.
    std::ostringstream based;
    based << std::hex << std::showbase << std::showpos;
    based.width(8);
    BtWriteDecimal(based, 1500);
    EXPECT_EQ(based.str(), "1500");
}

TEST(ClassicNumbers, TheClassicReaderTakesPointAndNoGrouping) {
    std::istringstream in("  2.5\n1500 x");
    in.imbue(std::locale(std::locale::classic(), new DecimalComma));
    double a = 0;
    double b = 0;
    double c = 0;
    EXPECT_TRUE(BtReadClassic(in, a));
    EXPECT_TRUE(BtReadClassic(in, b));
    EXPECT_FALSE(BtReadClassic(in, c));
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 1500);
    EXPECT_TRUE(in.fail());
}

}  // namespace classic_numbers
