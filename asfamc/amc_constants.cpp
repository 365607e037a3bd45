// Channel value text and the missing-value warning.
#include "asfamc/amc_constants.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"

namespace {

// The NaN test comes first, as NaN times 0 is not 0 either.
bool doubleFinite(double v, const char* nanText, const char* infText) {
    if (v != v) {
        BtError("%s", nanText);
        return false;
    }
    if (0.0 * v != 0.0) {
        BtError("%s", infText);
        return false;
    }
    return true;
}

// A refused value leaves the stream failed, so that a caller that tests only the stream
// does not take the text for complete.
void refuse(std::ostream& out) {
    out.setstate(std::ios_base::failbit);
}

const char* const kDoubleNan = "Double precision floating point value is not a number (nan).";
const char* const kDoubleInf = "Invalid double precision floating point value (inf).";

}  // namespace

void BaAMCChannelValue::write(std::ostream& out) const {
    if (unknown) {
        out << "unknown";
        return;
    }
    switch (type) {
        case Float: {
            float f = static_cast<float>(value);
            if (!doubleFinite(f, "Single precision floating point value is not a number (nan).",
                              "Invalid single precision floating point value (inf)."))
                return refuse(out);
            BtWriteFloat(out, f);
            break;
        }
        case Double:
            if (!doubleFinite(value, kDoubleNan, kDoubleInf)) return refuse(out);
            BtWriteDouble(out, value);
            break;
        case Int: {
            // Rounded from the double, so that no digit of a large whole number is lost.
            if (!doubleFinite(value, kDoubleNan, kDoubleInf)) return refuse(out);
            const double r = BaAMCRoundInt(value);
            char buf[400];
            auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
            out.write(buf, res.ptr - buf);
            break;
        }
        case Bool:
            out << (value != 0.0 ? "true" : "false");
            break;
        case String:
            out << '"' << text.c_str() << '"';
            break;
        case Word:
            out << text.c_str();
            break;
        default:
            break;
    }
}

double BaAMCRoundInt(double value) {
    double r = std::floor(value);
    if (value - r >= 0.5) r += 1.0;
    return r == 0.0 ? 0.0 : r;  // no "-0"
}

void BaAMCWarnMissingValues(const std::set<BtStr>& names, const char* typeName) {
    BtStr text;
    // Appended rather than formatted: a format would cut the text at 1023 characters, and
    // the warning is the whole text.
    text.append("The following roots/bones do not specify expected ");
    text.append(typeName ? typeName : "");
    text.append(" values for one or more attributes: ");
    bool first = true;
    for (const BtStr& n : names) {
        if (!first) text.append(" ");
        text.append(n.c_str());
        first = false;
    }
    BtWarning(text);
}
