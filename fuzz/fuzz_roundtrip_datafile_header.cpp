// Round trip of the data-file header: an identifier and a version from the fuzz bytes are
// written with BtWriteDataFileHeader, on a stream with formatting settings and a locale of
// its own, and read back with BtReadDataFileHeader. The writer either refuses (a failed stream, an
// error on the global list, nothing written) or the reader accepts the header with the
// version as written (two decimals) and with the version given to the writer, and leaves
// the stream at the line after it; the
// stream's settings are as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <locale>
#include <sstream>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "toolkit/data_file_header.h"
#include "toolkit/message_list.h"

namespace {

// A locale whose numbers use a comma for the decimal point and "." between groups, as a
// caller's stream may have: the header must read back in it too.
struct CommaGrouping : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

const char* const kIds[] = {
    "Zan Graphic Model File",
    "Zan Graphic Mapping File",
    "Zan System Variable File",
    "Zan System Variable File Binary",
    "Zan System Variable Prediction File",
    "Zan Graphic Scaling File",
    "Zan Animation File",
};

std::string identifier(FuzzBytes& in) {
    switch (in.below(4)) {
        case 0:
            return kIds[in.below(sizeof kIds / sizeof kIds[0])];
        case 1:
            return std::string(70 + in.below(20), char('A' + in.below(26)));
        case 2:
            return in.text(90);
        default:
            return in.name(30);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    BtGlobalMessages.clear();
    const std::string id = identifier(in);
    const float version = in.realf();

    std::ostringstream out;
    const bool commaLocale = in.flag();
    if (commaLocale) out.imbue(std::locale(std::locale::classic(), new CommaGrouping));
    // Settings of the caller's, which the header neither uses nor changes.
    std::ios_base::fmtflags flags = out.flags();
    if (in.flag()) flags |= std::ios_base::scientific;
    if (in.flag()) flags |= std::ios_base::fixed;
    if (in.flag()) flags |= std::ios_base::showpos;
    if (in.flag()) flags |= std::ios_base::uppercase;
    if (in.flag()) flags |= std::ios_base::showpoint;
    out.flags(flags);
    out.precision(std::streamsize(in.below(20)));
    out.width(std::streamsize(in.below(12)));

    BtWriteDataFileHeader(out, id.c_str(), version);
    if (out.flags() != flags) __builtin_trap();
    const std::string text = out.str();
    if (out.fail()) {
        if (!BtHasGlobalError() || !text.empty()) __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }
    if (BtHasGlobalError()) __builtin_trap();

    // The version as written: the number after the "v" that starts the second line.
    const size_t v = text.find("\nv");
    if (v == std::string::npos) __builtin_trap();
    const float written = std::strtof(text.c_str() + v + 2, nullptr);

    std::istringstream back(text + "body\n");
    if (commaLocale) back.imbue(out.getloc());
    BtMessageList list;
    BtReadDataFileHeader(back, BtStr(id.c_str()), list, written);
    if (BtHasError(list)) __builtin_trap();
    std::string rest;
    std::getline(back, rest);
    if (rest != "body") __builtin_trap();
    // The reader of the version it was written for takes it too.
    std::istringstream again(text);
    if (commaLocale) again.imbue(out.getloc());
    BtReadDataFileHeader(again, BtStr(id.c_str()), list, version);
    if (BtHasError(list)) __builtin_trap();
    BtGlobalMessages.clear();
    return 0;
}
