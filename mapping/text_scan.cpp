// The character reader of the motion text readers.
#include "mapping/text_scan.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The six white-space characters of the C locale's isspace; taking an int lets kEnd, which is no
// character, match none of them.
bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// End of input and failure reach the stream only here, so its state lags behind the reads until
// the scan is destroyed. A scan built on a stream with no buffer always marks failbit.
BaTextScan::~BaTextScan() {
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (m_atEnd) state |= std::ios_base::eofbit;
    if (m_failed || !m_buf) state |= std::ios_base::failbit;
    if (state != std::ios_base::goodbit) m_in.setstate(state);
}

// Line ends count like any other character. Running out sets the failed flag, which skipSpace
// never does.
bool BaTextScan::skip(int n) {
    for (int i = 0; i < n; ++i) {
        if (get() == kEnd) {
            m_failed = true;
            return false;
        }
    }
    return true;
}

void BaTextScan::skipSpace() {
    while (isSpace(peek())) get();
}

// Unlike skipSpace, this stops at a line end, so a caller can stay on the current line.
void BaTextScan::skipBlanks() {
    for (int c = peek(); c == ' ' || c == '\t'; c = peek()) get();
}

// n counts every character taken, even past size, so n > size shows the number did not fit. buf
// gets no terminator; *len carries the length. Characters stay consumed when this fails. Examples:
// "-12.5e+3" gives 8 characters; ".5" and "5." are taken as numbers; "." alone fails.
bool BaTextScan::gatherNumber(char* buf, int size, int* len, bool allowFraction) {
    skipSpace();
    int n = 0;
    m_numberDigits = false;
    auto put = [&](int c) {
        if (n < size) buf[n] = static_cast<char>(c);
        ++n;
        if (isDigit(c)) m_numberDigits = true;
        get();
    };
    // Takes the next character when it is a or b; true when one was taken.
    auto take = [&](char a, char b) {
        int c = peek();
        if (c != a && c != b) return false;
        put(c);
        return true;
    };
    auto digitRun = [&]() {
        bool any = false;
        for (int c = peek(); isDigit(c); c = peek()) {
            put(c);
            any = true;
        }
        return any;
    };
    take('+', '-');
    bool digits = digitRun();
    if (allowFraction) {
        // The same character is passed twice because take tests two alternatives.
        if (take('.', '.') && digitRun()) digits = true;
        // An exponent is taken only after a digit, so in ".e" the e is left unread.
        if (digits && take('e', 'E')) {
            take('+', '-');
            // A cut exponent such as "1e+" fails the whole number, even though its mantissa had
            // digits.
            if (!digitRun()) digits = false;
        }
    }
    *len = n;
    // An overlong run of digits is no number this system wrote; refusing it keeps the
    // buffer fixed.
    if (!digits || n > size) {
        m_failed = true;
        return false;
    }
    return true;
}

namespace {

// from_chars over a gathered number, which may carry a leading '+'.
template <class T>
bool convertNumber(const char* buf, int len, T* value, bool underflowIsZero) {
    // from_chars refuses a leading '+', so it is stepped over; a '-' is kept.
    const char* first = *buf == '+' ? buf + 1 : buf;
    T v{};
    auto r = std::from_chars(first, buf + len, v);
    // Every gathered character must be consumed, or the text is not a number.
    if (r.ptr != buf + len) return false;
    if (r.ec == std::errc::result_out_of_range && underflowIsZero) {
        // Underflow gives zero, as the conversion of a tiny number does; overflow fails.
        const char* e = first;
        while (e < buf + len && *e != 'e' && *e != 'E') ++e;
        // The sign after the exponent tells underflow from overflow: "1e-400" gives 0, while
        // "1e400" fails.
        if (e + 1 >= buf + len || e[1] != '-') return false;
        v = T{};
    } else if (r.ec != std::errc()) {
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

template <class T>
bool BaTextScan::readNumber(T* value, bool isFloat) {
    char buf[128];
    int len = 0;
    // Only doubles may underflow to zero, so isFloat also serves as underflowIsZero.
    if (!gatherNumber(buf, sizeof buf, &len, isFloat)) return false;
    if (convertNumber(buf, len, value, isFloat)) return true;
    m_failed = true;
    return false;
}

bool BaTextScan::readDouble(double* value) {
    return readNumber(value, true);
}

bool BaTextScan::readInt(int* value) {
    return readNumber(value, false);
}

bool BaTextScan::skipLine() {
    // The extra get() records the end, so the destructor sets eofbit.
    if (peek() == kEnd) {
        get();
        return false;
    }
    // A last line with no line end still counts as a line.
    for (int c = get(); c != kEnd && c != '\n'; c = get()) {
    }
    return true;
}

bool BaTextScan::readLine(std::string& line) {
    // The line is cleared first, so a false return leaves it empty.
    line.clear();
    if (peek() == kEnd) {
        get();
        return false;
    }
    for (int c = get(); c != kEnd && c != '\n'; c = get()) line.push_back(static_cast<char>(c));
    // Only one carriage return is dropped; an earlier one stays in the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
