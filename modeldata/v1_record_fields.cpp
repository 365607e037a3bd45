/*
 * Reads the v1 record fields straight from the stream buffer and converts them with
 * std::from_chars, so the stream's locale plays no part in the parse. startNumber skips white
 * space and takes the sign, collectDigits gathers digits into a bounded NumberText, and each
 * reader then sets eof or fail and stores a value only after a full conversion. The float, point,
 * bool and vertex count readers are built on the int and double readers. Output goes through
 * std::to_chars with six fixed decimals.
 */
#include "modeldata/v1_record_fields.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <istream>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "toolkit/message_list.h"
#include "toolkit/point.h"

namespace {

// Longer number texts are refused rather than grown into: no allocation per field.
constexpr int kMaxNumberText = 128;

// Fixed buffer for one number's text. Once it is full, further characters only set tooLong, so the
// whole number is still read off the stream before the reader fails. For example, 130 digits store
// 128 and leave tooLong true.
struct NumberText {
    char text[kMaxNumberText];
    int length = 0;
    bool tooLong = false;
    void add(int c) {
        if (length < kMaxNumberText)
            text[length++] = static_cast<char>(c);
        else
            tooLong = true;
    }
};

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Collects the digits at the current position; returns the character after them.
int collectDigits(std::streambuf* sb, int c, NumberText* t, int* digits) {
    // sgetc and snextc only look at the character they return, so the first non-digit stays unread
    // in the stream for the next field.
    while (c != std::char_traits<char>::eof() && isDigit(c)) {
        t->add(c);
        ++*digits;
        c = sb->snextc();
    }
    return c;
}

// Skips white space and collects an optional sign; null when the stream cannot be read.
std::streambuf* startNumber(std::istream& in, NumberText* t, int* c) {
    // The sentry sets the stream's fail state itself when it cannot read, so callers just return
    // false on null.
    std::istream::sentry guard(in);  // skips white space with the stream's ctype (CR included)
    if (!guard) return nullptr;
    std::streambuf* sb = in.rdbuf();
    *c = sb->sgetc();
    // A '+' is consumed but not stored, because std::from_chars does not accept a leading plus.
    if (*c == '+' || *c == '-') {
        if (*c == '-') t->add(*c);
        *c = sb->snextc();
    }
    return sb;
}

void noteEnd(std::istream& in, int c) {
    // Reaching the end through the streambuf does not touch the stream's state, so eof has to be
    // set here.
    if (c == std::char_traits<char>::eof()) in.setstate(std::ios::eofbit);
}

}  // namespace

bool BaRecordReadInt(std::istream& in, int* value) {
    NumberText t;
    int c = 0;
    std::streambuf* sb = startNumber(in, &t, &c);
    if (!sb) return false;
    int digits = 0;
    c = collectDigits(sb, c, &t, &digits);
    noteEnd(in, c);
    int v = 0;
    // A lone sign or a letter gives no digits. For "abc" nothing is consumed before the failure.
    if (digits == 0 || t.tooLong) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // Text that is too big for an int, such as "3000000000", gives result_out_of_range and fails
    // here.
    auto [ptr, ec] = std::from_chars(t.text, t.text + t.length, v);
    if (ec != std::errc() || ptr != t.text + t.length) {
        in.setstate(std::ios::failbit);
        return false;
    }
    *value = v;
    return true;
}

bool BaRecordReadDouble(std::istream& in, double* value) {
    NumberText t;
    int c = 0;
    std::streambuf* sb = startNumber(in, &t, &c);
    if (!sb) return false;
    int digits = 0;
    c = collectDigits(sb, c, &t, &digits);
    // Digits on either side of the point count together, so "5." and ".5" are accepted but a lone
    // "." is not.
    if (c == '.') {
        t.add(c);
        c = collectDigits(sb, sb->snextc(), &t, &digits);
    }
    bool good = digits > 0;
    // The 'e' and its sign are consumed before their digits are checked, so "1e" fails with both
    // characters already read.
    if (good && (c == 'e' || c == 'E')) {
        t.add(c);
        c = sb->snextc();
        if (c == '+' || c == '-') {
            t.add(c);
            c = sb->snextc();
        }
        int expDigits = 0;
        c = collectDigits(sb, c, &t, &expDigits);
        good = expDigits > 0;
    }
    noteEnd(in, c);
    double v = 0.0;
    if (good && !t.tooLong) {
        // The default general format accepts both fixed and exponent text. "1e400" is out of range
        // and fails.
        auto [ptr, ec] = std::from_chars(t.text, t.text + t.length, v);
        good = ec == std::errc() && ptr == t.text + t.length;
    } else {
        good = false;
    }
    if (!good) {
        in.setstate(std::ios::failbit);
        return false;
    }
    *value = v;
    return true;
}

bool BaRecordReadFloat(std::istream& in, float* value) {
    double v = 0.0;
    if (!BaRecordReadDouble(in, &v)) return false;
    // The narrowing cast is done only within the float range. For example, 3.5e38 is refused.
    if (v > FLT_MAX || v < -FLT_MAX) {
        in.setstate(std::ios::failbit);
        return false;
    }
    *value = static_cast<float>(v);
    return true;
}

bool BaRecordReadFloats(std::istream& in, float* values, int n) {
    for (int i = 0; i < n; ++i) {
        // Values read before a failure stay stored in the array.
        if (!BaRecordReadFloat(in, &values[i])) return false;
    }
    return true;
}

bool BaRecordReadPoint(std::istream& in, BtPoint* point) {
    // If y fails, x has already been stored.
    return BaRecordReadFloat(in, &point->x) && BaRecordReadFloat(in, &point->y) && BaRecordReadFloat(in, &point->z);
}

bool BaRecordReadBodyAndMaterial(std::istream& in, int* bodyId, int* materialId) {
    if (!BaRecordReadInt(in, bodyId)) {
        BtError("Unable to read body id.");
        return false;
    }
    if (!BaRecordReadInt(in, materialId)) {
        BtError("Unable to read material id.");
        return false;
    }
    return true;
}

bool BaRecordReadVertexCount(std::istream& in, int* count) {
    int n = 0;
    if (!BaRecordReadInt(in, &n)) return false;
    // -1 and 16777217 are refused here without the fail bit being set.
    if (n < 0 || n > BaMaxRecordVertexCount) return false;
    *count = n;
    return true;
}

bool BaRecordReadBool(std::istream& in, bool* value) {
    int v = 0;
    if (!BaRecordReadInt(in, &v)) return false;
    // "01" converts to 1 and is accepted; "2" fails.
    if (v != 0 && v != 1) {
        in.setstate(std::ios::failbit);
        return false;
    }
    *value = v == 1;
    return true;
}

void BaRecordSetFixed(std::ostream& out) {
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(6);
}

void BaRecordWriteFixed(std::ostream& out, double value) {
    // Room for the widest double in fixed notation with six decimals.
    char text[400];
    // Fixed output of the largest double is 309 digits plus a sign, a point and six decimals, 317
    // characters, so this only fails if the buffer is too small. In that case nothing is written.
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) {
        out.setstate(std::ios::failbit);
        return;
    }
    out.write(text, ptr - text);
}
