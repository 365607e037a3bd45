// DOF names and number readers.
#include "asfamc/asf_dof_names.h"

#include <strings.h>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

namespace {

// Indexed by code minus one; BaASFDofCode looks only at the first seven before version 2.2, so
// "sx", "sy" and "sz" name no DOF there.
const char* const kDofNames[] = {"tx", "ty", "tz", "rx", "ry", "rz", "l", "sx", "sy", "sz"};

// from_chars takes no leading "+", which number writers of other programs put out.
const char* skipPlus(const char* p) {
    // Drops a "+" only when no second sign follows, so "+2.5" reads as 2.5 while "+-1" and "++1"
    // still fail.
    return (p[0] == '+' && p[1] != '-' && p[1] != '+') ? p + 1 : p;
}

}  // namespace

int BaASFDofCode(const char* name, float version) {
    if (!name) return -1;
    int last = version >= 2.2f ? 10 : 7;
    for (int code = 1; code <= last; ++code)
        if (strcasecmp(name, kDofNames[code - 1]) == 0) return code;
    return -1;
}

BtStr BaASFDofName(int code) {
    if (code < 1 || code > 10) return BtStr();
    return BtStr(kDofNames[code - 1]);
}

void BaASFWriteDofName(std::ostream& out, int code) {
    if (code >= 1 && code <= 10) out << kDofNames[code - 1];
}

bool BaASFScanFloat(const char* text, float* value) {
    if (!text) return false;
    const char* p = skipPlus(text);
    const char* end = p + std::strlen(p);
    if (p == end) return false;
    float v = 0;
    auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ptr != end) return false;
    // Out of range is read again in double: a magnitude of at most 1 underflowed the float and is
    // cast to 0 or a subnormal ("1e-50" gives 0), while a larger one overflowed and is refused
    // ("1e39").
    if (ec == std::errc::result_out_of_range) {
        // Below the smallest subnormal reads as zero; beyond the largest float is no number.
        double d = 0;
        auto r = std::from_chars(p, end, d, std::chars_format::general);
        if (r.ec != std::errc() || std::fabs(d) > 1) return false;
        v = static_cast<float>(d);
    } else if (ec != std::errc()) {
        return false;
    }
    *value = v;
    return true;
}

float BaASFParseFloat(const char* text, BtMessageList& list) {
    float v = 0;
    // Also refuses "nan" and "inf", which BaASFScanFloat accepts.
    if (!BaASFScanFloat(text, &v) || !std::isfinite(v)) {
        BtAddError(list, "Invalid number.");
        return 0.0f;
    }
    return v;
}

float BaASFParseLimit(const char* text, BtMessageList& list) {
    // Tested before any number reading, so these spellings give the extreme floats rather than the
    // error.
    if (text && strcasecmp(text, "-inf") == 0) return -FLT_MAX;
    if (text && strcasecmp(text, "inf") == 0) return FLT_MAX;
    return BaASFParseFloat(text, list);
}

int BaASFParseInt(const char* text) {
    int v = 0;
    const char* p = text ? skipPlus(text) : "";
    const char* end = p + std::strlen(p);
    auto [ptr, ec] = std::from_chars(p, end, v);
    // A value beyond the int range fails here too, rather than being clamped.
    if (p == end || ptr != end || ec != std::errc()) {
        BtError("Invalid number.");
        return 0;
    }
    return v;
}
