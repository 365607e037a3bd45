// Number punctuations a host program's global C++ locale may carry, for the tests that the
// system's texts do not depend on it.
#pragma once

#include <locale>
#include <string>

namespace hostlocale {

// Digits grouped by three with ",", "." the decimal point.
struct Grouped : std::numpunct<char> {
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return ','; }
};

// A decimal comma and "." between groups of three, as a German user's locale has.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace hostlocale
