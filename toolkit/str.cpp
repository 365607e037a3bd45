// BtStr and its shared buffer BtStrRep.
#include "toolkit/str.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/c_number.h"
#include "toolkit/signal_cleanup.h"

namespace {

// Rounds up to a multiple of 4, so buffer capacities stay 4-aligned: 5 becomes 8, 8 stays 8 and 1
// becomes 4.
int64_t roundUp4(int64_t n) {
    return (n + 3) & ~int64_t(3);
}

// Lengths and positions are int: a text that would outgrow them is as fatal as a failed
// allocation.
[[noreturn]] void tooLong() {
    std::fputs("\nString too long, aborting.\n", stderr);
    BtUndoRecordedAndAbort();
}

// The argument is cast to unsigned char because std::isspace is undefined for negative values
// other than EOF, and bytes above 127 are negative in a signed char.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// True when p points into [begin, begin + n).
bool pointsInto(const char* p, const char* begin, int64_t n) {
    // The addresses are compared as integers, and a null begin never matches. For example, with
    // begin at 1000 and n = 8, an address of 1007 is inside and 1008 is not.
    auto ip = reinterpret_cast<uintptr_t>(p);
    auto ib = reinterpret_cast<uintptr_t>(begin);
    return begin && ip >= ib && ip < ib + uint64_t(n);
}

// Byte order with the null string (a null pointer) before every other text.
int orderCompare(const char* a, const char* b) {
    // Two null strings compare equal, and a null string orders before every text, the empty one
    // included.
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    return std::strcmp(a, b);
}

// Lowercase letters move up by 32, so 'a' (97) becomes 'A' (65). The result is a signed char
// value, so bytes above 127 come back negative and order before every ASCII character.
int foldUpper(char c) {
    if (std::islower(static_cast<unsigned char>(c))) c = char(c - 32);
    return static_cast<signed char>(c);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BtStrRep

BtStrRep::BtStrRep() = default;

BtStrRep::BtStrRep(const char* text) {
    set(text);
}

BtStrRep::BtStrRep(const char* text, int len) {
    set(text, len);
}

BtStrRep::~BtStrRep() {
    release();
}

// This only frees a heap buffer and leaves m_data as it was, so every caller overwrites m_data
// right after it.
void BtStrRep::release() {
    if (!isInline()) delete[] m_data;
}

// A null text or a negative length stores the empty text. m_size counts the terminator: "abc" with
// len 3 gives n = 3, capacity roundUp4(4) = 4 and m_size 4.
void BtStrRep::set(const char* text, int len) {
    if (len < 0 || !text) len = 0;
    // A bounded copy: it stops at a NUL in the source, so the text never holds one.
    int64_t n = int64_t(strnlen(text ? text : "", size_t(len)));
    int64_t cap = roundUp4(n + 1);
    // The text may lie in this record's own array: it is copied before that is freed,
    // and into the record's room with a copy that allows the two to overlap.
    char* fresh = cap <= kInline ? m_inline : new char[size_t(cap)];
    if (n > 0) std::memmove(fresh, text, size_t(n));
    fresh[n] = '\0';
    // When the old and new buffers are both the inline array, there is nothing to free.
    if (m_data != fresh) release();
    m_data = fresh;
    m_capacity = cap;
    m_size = n + 1;
}

void BtStrRep::set(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    // The headroom of 8 keeps the length, its terminator and the rounding to 4 within int.
    if (n > size_t(INT_MAX) - 8) tooLong();
    set(text, int(n));
}

BtStrRep& BtStrRep::operator=(const char* text) {
    set(text);
    return *this;
}

// After this the record has no buffer at all. resize treats a size of 0 as "no old contents" and
// writes a terminator once it has allocated.
void BtStrRep::clear() {
    release();
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

// A capacity that still fits the inline array, while the text is already inline, only needs the
// new figure recorded. Otherwise at most `capacity` bytes of the old buffer are copied, and when
// shrinking that can cut off the terminator, which resize writes back afterwards.
void BtStrRep::reallocate(int64_t capacity) {
    if (capacity <= kInline && isInline()) {
        m_capacity = capacity;
        return;
    }
    char* fresh = capacity <= kInline ? m_inline : new char[size_t(capacity)];
    int64_t keep = std::min(m_size, capacity);
    if (keep > 0 && m_data) std::memcpy(fresh, m_data, size_t(keep));
    // release runs while m_data still names the old buffer, so it frees that buffer and never the
    // fresh one.
    release();
    m_data = fresh;
    m_capacity = capacity;
}

// size counts the bytes including the terminator, and it is never less than 1, so the terminator
// always has room. Growth takes the larger of the need and 1.5 times the old capacity: capacity 16
// with size 17 needs 20 but gets 24. Shrinking happens only when the capacity is above 64 and the
// need is below a quarter of it: capacity 256 with size 40 reallocates to 40.
void BtStrRep::resize(long size) {
    if (size < 1) size = 1;
    int64_t old = m_size;
    int64_t need = roundUp4(size);
    if (need > m_capacity) {
        // Geometric growth keeps appending in a loop linear.
        reallocate(std::max(need, roundUp4(m_capacity + m_capacity / 2)));
    } else if (m_capacity > 64 && need < m_capacity / 4) {
        // Give back most of a buffer that shrank a lot, but not on every small step.
        reallocate(need);
    }
    m_size = size;
    // A terminator is written only when the size falls or the buffer was empty. On growth the new
    // bytes are left for the caller to fill or to move a tail into.
    if (size < old || old == 0) m_data[size - 1] = '\0';
}

// n counts characters over the whole buffer. BtStr callers pass their offset plus the length they
// want.
void BtStrRep::setLength(long n) {
    resize(n + 1);
    m_data[n] = '\0';
}

// Changes the character count by n, and a negative n shrinks it. A size of 10 (9 characters) with
// grow(-3) leaves 6 characters and a terminator at index 6.
void BtStrRep::grow(long n) {
    setLength(long(m_size - 1 + n));
}

// Unlike grow, this leaves the bytes after the old end unwritten when growing. openGap and replace
// move the old tail, terminator included, into that room.
void BtStrRep::resizeBy(long n) {
    resize(long(m_size + n));
}

// ---------------------------------------------------------------------------------------
// Construction, assignment and release

BtStr::BtStr(const char* text) {
    // A null text leaves m_rep null, which is the null string and is kept apart from the empty
    // text "".
    if (text) adopt(new BtStrRep(text), 0);
}

BtStr::BtStr(const char* text, int len) {
    if (text) adopt(new BtStrRep(text, len), 0);
}

// A copy shares the buffer and the offset and copies no bytes. Writers unshare through makeUnique
// before changing anything.
BtStr::BtStr(const BtStr& other) {
    if (other.m_rep) adopt(other.m_rep, other.m_offset);
}

BtStr::BtStr(BtStr&& other) noexcept : m_rep(other.m_rep), m_offset(other.m_offset) {
    other.m_rep = nullptr;
    other.m_offset = 0;
}

// Each BtStr that holds a rep accounts for one addRef, and release gives it back.
void BtStr::adopt(BtStrRep* rep, int64_t offset) {
    rep->addRef();
    m_rep = rep;
    m_offset = offset;
}

// The buffer is deleted by the holder whose release takes its count to zero or below.
void BtStr::release() {
    if (m_rep) {
        m_rep->dropRef();
        if (m_rep->refCount() <= 0) delete m_rep;
    }
    m_rep = nullptr;
    m_offset = 0;
}

void BtStr::setNull() {
    release();
}

void BtStr::share(const BtStr& other) {
    if (this == &other) return;
    BtStrRep* rep = other.m_rep;
    int64_t offset = other.m_offset;
    if (rep) rep->addRef();  // before the release, in case both share the buffer
    release();
    m_rep = rep;
    m_offset = offset;
}

BtStr& BtStr::operator=(const BtStr& other) {
    share(other);
    return *this;
}

BtStr& BtStr::operator=(BtStr&& other) noexcept {
    if (this != &other) {
        release();
        m_rep = other.m_rep;
        m_offset = other.m_offset;
        other.m_rep = nullptr;
        other.m_offset = 0;
    }
    return *this;
}

BtStr& BtStr::assign(const char* text, int len) {
    if (!text) {
        setNull();
        return *this;
    }
    if (len < 0) len = 0;
    // The shortcut applies only when the text runs from inside the own buffer exactly up to its
    // terminator. For the buffer "hello world" (size 12), text at data+6 with len 5 only moves the
    // offset to 6, which gives "world".
    if (m_rep && pointsInto(text, m_rep->data(), m_rep->size()) && len == (m_rep->data() + m_rep->size() - 1) - text) {
        // A tail of the own buffer: no byte changes, so this holds even when shared.
        m_offset = text - m_rep->data();
        return *this;
    }
    // The length is cut at the first NUL within len, so the stored text never holds one.
    len = int(strnlen(text, size_t(len)));
    // Reuse needs an unshared buffer whose capacity lies between the rounded need and the larger
    // of 64 and four times the need. For len 10 the need is 12, so a capacity from 12 to 64 is
    // reused.
    if (m_rep && m_rep->refCount() == 1 && roundUp4(len + 1) <= m_rep->capacity() &&
        m_rep->capacity() <= std::max<int64_t>(64, 4 * roundUp4(len + 1))) {
        // An unshared buffer of about the right size is reused (a reader's line buffer);
        // memmove because the source may lie in it.
        std::memmove(m_rep->data(), text, size_t(len));
        m_rep->setLength(len);
        m_offset = 0;
        return *this;
    }
    // The copy is taken before the old buffer goes, as the source may lie in it.
    BtStrRep* fresh = new BtStrRep(text, len);
    release();
    adopt(fresh, 0);
    return *this;
}

// A null text makes this the null string, not the empty text.
BtStr& BtStr::assign(const char* text) {
    if (!text) {
        setNull();
        return *this;
    }
    size_t n = std::strlen(text);
    if (n > size_t(INT_MAX) - 8) tooLong();
    return assign(text, int(n));
}

// The text is formatted into a 1024-byte stack buffer and then assigned, and a null format counts
// as an empty one.
BtStr& BtStr::format(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    BtCVFormat(buffer, sizeof buffer, fmt ? fmt : "", args);
    va_end(args);
    return assign(buffer);
}

BtStr& BtStr::appendFormat(const char* fmt, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    BtCVFormat(buffer, sizeof buffer, fmt ? fmt : "", args);
    va_end(args);
    return append(buffer);
}

// This is copy-on-write: only a buffer with more than one holder is copied, and the copy starts at
// this string's offset. The count was above 1, so after dropRef some other holder still owns the
// old buffer, and it is not deleted here.
void BtStr::makeUnique() {
    if (!m_rep || m_rep->refCount() <= 1) return;
    BtStrRep* fresh = new BtStrRep(c_str(), length());
    m_rep->dropRef();
    m_rep = nullptr;
    adopt(fresh, 0);
}

// The pointer is into a buffer no other BtStr holds, so writes through it reach this string only.
char* BtStr::writable() {
    makeUnique();
    return m_rep->data() + m_offset;
}

// The caller owns the returned array and frees it with delete[]. The null string gives null.
char* BtStr::duplicate() const {
    if (!m_rep) return nullptr;
    int n = length();
    char* copy = new char[size_t(n) + 1];
    std::memcpy(copy, c_str(), size_t(n) + 1);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Search

bool BtStr::find(char c, int* index) const {
    if (!m_rep) return false;
    // The terminator is searched too: a search for NUL finds it at the length.
    const char* text = c_str();
    const void* hit = std::memchr(text, c, size_t(length()) + 1);
    if (!hit) return false;
    if (index) *index = int(static_cast<const char*>(hit) - text);
    return true;
}

bool BtStr::find(const char* pattern, int* index) const {
    if (!m_rep || !pattern) return false;
    const char* text = c_str();
    // An empty pattern matches at index 0, as std::strstr finds it at the start.
    const char* hit = std::strstr(text, pattern);
    if (!hit) return false;
    if (index) *index = int(hit - text);
    return true;
}

// n counts from 1 and the terminator is not searched. In "a,b,c", findNth(',', 2) gives index 3.
bool BtStr::findNth(char c, int n, int* index) const {
    if (!m_rep || n < 1) return false;
    const char* text = c_str();
    int len = length();
    for (int i = 0; i < len; ++i) {
        if (text[i] == c && --n == 0) {
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

bool BtStr::findLast(char c, int* index) const {
    if (!m_rep) return false;
    const char* text = c_str();
    for (int i = length() - 1; i >= 0; --i) {
        if (text[i] == c) {
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

int BtStr::lastIndexOf(char c) const {
    int index;
    // INT_MAX stands for "not found".
    return findLast(c, &index) ? index : INT_MAX;
}

int BtStr::count(char c) const {
    const char* text = c_str();
    int len = length();
    int n = 0;
    for (int i = 0; i < len; ++i) n += text[i] == c;
    return n;
}

// Leading separators are skipped, and the token ends at the next separator or at the end. In "  ab
// cd" with " ", begin is at index 2 and end at index 4. With no token, begin is null and end
// points at the terminator. The pointers point into this string's buffer, not into a copy.
bool BtStr::findToken(const char* separators, char** begin, char** end) const {
    if (!separators) separators = "";
    char* text = const_cast<char*>(c_str());
    char* p = text + std::strspn(text, separators);
    if (*p == '\0') {
        if (begin) *begin = nullptr;
        if (end) *end = p;
        return false;
    }
    if (begin) *begin = p;
    if (end) *end = p + std::strcspn(p, separators);
    return true;
}

// ---------------------------------------------------------------------------------------
// Comparison

bool BtStr::operator==(const char* text) const {
    // The null string equals only a null pointer, and it never equals "".
    if (!m_rep) return text == nullptr;
    if (!text) return false;
    return std::strcmp(c_str(), text) == 0;
}

bool BtStr::operator==(const BtStr& other) const {
    // A null string equals only another null string. Two strings at the same rep and offset are
    // equal without a byte compare.
    if (!m_rep || !other.m_rep) return m_rep == other.m_rep;
    if (m_rep == other.m_rep && m_offset == other.m_offset) return true;
    int n = length();
    return n == other.length() && std::memcmp(c_str(), other.c_str(), size_t(n)) == 0;
}

// The null string maps to a null pointer, so orderCompare puts it before every text.
static const char* orderText(const BtStr& s) {
    return s.isNull() ? nullptr : s.c_str();
}

bool BtStr::operator<(const BtStr& o) const {
    return orderCompare(orderText(*this), orderText(o)) < 0;
}
bool BtStr::operator<=(const BtStr& o) const {
    return orderCompare(orderText(*this), orderText(o)) <= 0;
}
bool BtStr::operator>(const BtStr& o) const {
    return orderCompare(orderText(*this), orderText(o)) > 0;
}
bool BtStr::operator>=(const BtStr& o) const {
    return orderCompare(orderText(*this), orderText(o)) >= 0;
}
bool BtStr::operator<(const char* t) const {
    return orderCompare(orderText(*this), t) < 0;
}
bool BtStr::operator<=(const char* t) const {
    return orderCompare(orderText(*this), t) <= 0;
}
bool BtStr::operator>(const char* t) const {
    return orderCompare(orderText(*this), t) > 0;
}
bool BtStr::operator>=(const char* t) const {
    return orderCompare(orderText(*this), t) >= 0;
}

bool operator==(const char* text, const BtStr& s) {
    return s == text;
}
bool operator!=(const char* text, const BtStr& s) {
    return !(s == text);
}
bool operator<(const char* t, const BtStr& s) {
    return orderCompare(t, orderText(s)) < 0;
}
bool operator<=(const char* t, const BtStr& s) {
    return orderCompare(t, orderText(s)) <= 0;
}
bool operator>(const char* t, const BtStr& s) {
    return orderCompare(t, orderText(s)) > 0;
}
bool operator>=(const char* t, const BtStr& s) {
    return orderCompare(t, orderText(s)) >= 0;
}

int BtStr::compare(const char* text) const {
    return std::strcmp(c_str(), text ? text : "");
}

int BtStr::compare(const char* text, int n) const {
    // A count of zero or less compares nothing and reports equal.
    if (n <= 0) return 0;
    return std::strncmp(c_str(), text ? text : "", size_t(n));
}

int BtStr::comparePrefix(const char* prefix) const {
    // The result is 0 when the text starts with the prefix. A null prefix always gives 0.
    if (!prefix) return 0;
    return std::strncmp(c_str(), prefix, std::strlen(prefix));
}

// At most n characters are compared without regard to case, and a text that ends first orders
// first. "ab" against "ABC" with n = 3 gives -1 at index 2.
int BtStr::compareNoCase(const char* text, int n) const {
    if (n <= 0) return 0;
    const char* a = c_str();
    const char* b = text ? text : "";
    for (int i = 0; i < n; ++i) {
        if (a[i] == '\0') return b[i] == '\0' ? 0 : -1;
        if (b[i] == '\0') return 1;
        int ca = foldUpper(a[i]);
        int cb = foldUpper(b[i]);
        if (ca > cb) return 1;
        if (ca < cb) return -1;
    }
    return 0;
}

int BtStr::compareNoCase(const char* text) const {
    size_t other = text ? std::strlen(text) : 0;
    // n is the longer of the two lengths, so both texts are compared to their ends, with n capped
    // at INT_MAX.
    size_t n = std::max(size_t(length()), other);
    return compareNoCase(text, int(std::min(n, size_t(INT_MAX))));
}

int BtStr::comparePrefixNoCase(const char* prefix) const {
    size_t n = prefix ? std::strlen(prefix) : 0;
    // n is the prefix length, so 0 means the text starts with the prefix in any case. A text
    // shorter than the prefix gives -1.
    return compareNoCase(prefix, int(std::min(n, size_t(INT_MAX))));
}

bool BtStr::endsWith(const BtStr& tail) const {
    int n = tail.length();
    int len = length();
    if (n > len) return false;
    // The tail is compared against the last n bytes. "file.txt" against ".txt" compares from index
    // 4.
    return std::memcmp(c_str() + (len - n), tail.c_str(), size_t(n)) == 0;
}

// ---------------------------------------------------------------------------------------
// Conversion

bool BtStr::toLong(long* value) const {
    const char* text = c_str();
    const char* end = text + length();
    const char* p = text;
    while (p < end && isSpace(*p)) ++p;
    // Fast path for plain decimal text; anything else takes the standard parser.
    if (p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-')) {
        long v = 0;
        // std::from_chars takes no '+' sign and must consume everything up to the end, so " 42"
        // succeeds here. "+7" falls through to strtol, which accepts it.
        auto r = std::from_chars(p, end, v, 10);
        if (r.ec == std::errc() && r.ptr == end) {
            *value = v;
            return true;
        }
    }
    errno = 0;
    char* stop = nullptr;
    long v = std::strtol(text, &stop, 10);
    bool overflow = errno == ERANGE;
    *value = v;
    // strtol skips leading blanks itself but must stop at the terminator, so trailing blanks fail,
    // as in "12 ". On overflow the clamped value is still stored and false is returned.
    return stop != text && *stop == '\0' && !overflow;
}

bool BtStr::toInt(int* value) const {
    long v = 0;
    bool ok = toLong(&v);
    // Out-of-range values are clamped and reported as failures. With a 64-bit long, "3000000000"
    // stores INT_MAX and returns false. The value is stored even when the parse itself failed.
    if (v > INT_MAX) {
        *value = INT_MAX;
        return false;
    }
    if (v < INT_MIN) {
        *value = INT_MIN;
        return false;
    }
    *value = int(v);
    return ok;
}

bool BtStr::toHex(int* value) const {
    const char* text = c_str();
    errno = 0;
    char* stop = nullptr;
    long v = std::strtol(text, &stop, 16);
    bool ok = stop != text && *stop == '\0' && errno != ERANGE;
    // Eight hex digits are a 32-bit pattern (colours, masks); beyond that is overflow.
    if (v > long(UINT32_MAX)) {
        *value = INT_MAX;
        return false;
    }
    if (v < INT_MIN) {
        *value = INT_MIN;
        return false;
    }
    *value = static_cast<int>(static_cast<uint32_t>(v));
    return ok;
}

bool BtStr::toDouble(double* value, bool allowNonFinite) const {
    const char* text = c_str();
    const char* end = text + length();
    const char* p = text;
    while (p < end && isSpace(*p)) ++p;
    double v = 0;
    bool ok = false;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    // Empty or blank-only text is not accepted here, so it goes to the fallback parser.
    if (p < end && r.ec == std::errc() && r.ptr == end) {
        ok = true;
    } else {
        // Signs, hex floats and out-of-range values: the standard parser decides.
        char* stop = nullptr;
        v = BtCStrToD(text, &stop);
        ok = stop != text && *stop == '\0';
    }
    *value = v;
    // Non-finite results such as "inf" or "nan" are refused unless allowNonFinite is set. The
    // value is stored either way.
    if (ok && !allowNonFinite && (std::isnan(v) || std::fabs(v) > DBL_MAX)) ok = false;
    return ok;
}

bool BtStr::toFloat(float* value, bool allowNonFinite) const {
    double d = 0;
    bool ok = toDouble(&d, allowNonFinite);
    // Half an ulp above FLT_MAX and beyond rounds to infinity; casting there is undefined.
    const double limit = 0x1.ffffffp+127;
    float f;
    // An infinite double is not caught here and casts to a float infinity, which is defined. For
    // example, 3.5e38 becomes HUGE_VALF and reports failure unless non-finite values are allowed.
    if (std::isfinite(d) && std::fabs(d) >= limit) {
        f = d > 0 ? HUGE_VALF : -HUGE_VALF;
        if (!allowNonFinite) ok = false;
    } else {
        f = float(d);
    }
    *value = f;
    return ok;
}

bool BtStr::toBool(bool* value) const {
    if (!m_rep) return false;
    // "1" and "0" must match exactly, and the words match in any case but over the whole text, so
    // "yes " is rejected. On failure, *value is left untouched.
    if (*this == "1" || compareNoCase("TRUE") == 0 || compareNoCase("ON") == 0 || compareNoCase("YES") == 0) {
        *value = true;
        return true;
    }
    if (*this == "0" || compareNoCase("FALSE") == 0 || compareNoCase("OFF") == 0 || compareNoCase("NO") == 0) {
        *value = false;
        return true;
    }
    return false;
}

BtStr& BtStr::toUpper() {
    if (!m_rep) return *this;
    // writable unshares first, so other holders keep the original case. Letters shift by the ASCII
    // distance of 32.
    char* text = writable();
    for (int i = 0, n = length(); i < n; ++i)
        if (std::islower(static_cast<unsigned char>(text[i]))) text[i] = char(text[i] - 32);
    return *this;
}

BtStr& BtStr::toLower() {
    if (!m_rep) return *this;
    char* text = writable();
    for (int i = 0, n = length(); i < n; ++i)
        if (std::isupper(static_cast<unsigned char>(text[i]))) text[i] = char(text[i] + 32);
    return *this;
}

// ---------------------------------------------------------------------------------------
// Substrings

BtStr BtStr::right(int n) const {
    if (!m_rep) return BtStr();
    // n < 1 gives the empty text, not null.
    if (n < 1) return BtStr("");
    int len = length();
    n = std::min(n, len);
    BtStr result;
    // A suffix ends at the buffer's own terminator, so it is shared by moving the offset and not
    // copied. For "abcdef", right(2) starts 4 bytes further in.
    result.adopt(m_rep, m_offset + len - n);
    return result;
}

BtStr BtStr::mid(int pos) const {
    if (!m_rep) return BtStr();
    if (pos < 0) pos = 0;
    // A pos past the end gives right() a negative count, and the result is "".
    return right(length() - pos);
}

BtStr BtStr::mid(int pos, int len) const {
    if (!m_rep) return BtStr();
    // A len of zero or less returns the whole string, not an empty one.
    if (len <= 0) return *this;
    if (pos < 0) pos = 0;
    int available = std::max(0, length() - pos);
    int take = std::min(len, available);
    BtStr result(c_str() + std::min(pos, length()), take);
    // The result is padded with spaces up to len when the text runs out: "abc".mid(1, 5) gives
    // "bc" and three spaces.
    result.appendChars(len - take, ' ');
    return result;
}

BtStr BtStr::substr(int pos, int len) const {
    if (!m_rep) return BtStr();
    // Only a len of exactly 0 gives ""; a negative len reaches mid and returns the whole string.
    if (len == 0) return BtStr("");
    return mid(pos, len);
}

BtStr BtStr::left(int n) const {
    if (!m_rep) return BtStr();
    if (n < 0) n = 0;
    int take = std::min(n, length());
    BtStr result(c_str(), take);
    // Short texts are padded with spaces: "ab".left(4) gives "ab  ".
    result.appendChars(n - take, ' ');
    return result;
}

BtStr BtStr::dropRight(int n) const {
    if (!m_rep) return BtStr();
    return left(std::max(0, length() - std::max(n, 0)));
}

BtStr BtStr::without(int pos, int len) const {
    BtStr result(*this);
    result.erase(pos, len);
    return result;
}

BtStr BtStr::firstToken(const char* separators) const {
    if (!m_rep) return BtStr();
    char* begin;
    char* end;
    // No token, or only separators, gives the null string.
    if (!findToken(separators, &begin, &end)) return BtStr();
    return BtStr(begin, int(end - begin));
}

// ---------------------------------------------------------------------------------------
// Consuming operations

BtStr BtStr::cutToken(const char* separators) {
    if (!m_rep) return BtStr();
    char* begin;
    char* end;
    if (!findToken(separators, &begin, &end)) {
        setNull();
        return BtStr();
    }
    BtStr token(begin, int(end - begin));
    // The token and the one separator after it are removed. ",,ab,cd" with "," yields "ab" and
    // leaves "cd". A token that ends the text leaves this string null.
    if (*end == '\0')
        setNull();
    else
        erase(0, int(end - c_str()) + 1);
    return token;
}

BtStr BtStr::cutLine() {
    if (!m_rep) return BtStr();
    int i;
    if (!find('\n', &i) || i == length()) {
        // With no LF, the remaining text becomes the line and this string becomes null, which is
        // what ends a caller's loop. A CR before the LF is kept. "a\nb" yields "a" and then "b".
        BtStr line(std::move(*this));
        setNull();
        return line;
    }
    BtStr line(c_str(), i);
    erase(0, i + 1);
    return line;
}

// ---------------------------------------------------------------------------------------
// Editing

void BtStr::setChar(int index, char c) {
    if (!isValidIndex(index)) return;
    writable()[index] = c;
}

// Every call unshares through writable, even when the reference is only read.
char& BtStr::operator[](int index) {
    if (!isValidIndex(index)) {
        // Out of the text (or the null string): a scratch byte rather than a stray write.
        static thread_local char scratch;
        scratch = '\0';
        return scratch;
    }
    return writable()[index];
}

char BtStr::operator[](int index) const {
    return isValidIndex(index) ? c_str()[index] : '\0';
}

void BtStr::insertRaw(int pos, const char* bytes, int len) {
    if (len <= 0 || !bytes) return;
    // The whole capacity is checked, not only the text, and the copy is outside the buffer, so the
    // recursion ends after one step.
    if (m_rep && pointsInto(bytes, m_rep->data(), m_rep->capacity())) {
        // The bytes live in the buffer about to change: copy them first.
        std::string copy(bytes, size_t(len));
        insertRaw(pos, copy.data(), len);
        return;
    }
    std::memcpy(openGap(pos, len), bytes, size_t(len));
}

// Opens n unwritten bytes at pos and returns their address for the caller to fill. It unshares
// first, and it reads data only after resizeBy because growth may move the buffer. With "abcd" and
// pos 1, n 2, the four bytes "bcd" and the terminator move from index 1 to index 3.
char* BtStr::openGap(int pos, long n) {
    if (!m_rep) adopt(new BtStrRep("", 0), 0);
    int oldLen = length();
    if (int64_t(oldLen) + n > INT_MAX - 8) tooLong();
    pos = std::clamp(pos, 0, oldLen);
    makeUnique();
    int64_t oldSize = m_rep->size();
    m_rep->resizeBy(n);
    char* data = m_rep->data();
    int64_t start = m_offset + pos;
    std::memmove(data + start + n, data + start, size_t(oldSize - start));
    return data + start;
}

void BtStr::insert(int pos, const char* text, int len) {
    if (!text || len <= 0) return;
    // Never take bytes past a terminator into the text.
    len = int(strnlen(text, size_t(len)));
    insertRaw(pos, text, len);
}

void BtStr::insert(int pos, const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    // openGap applies the tighter limit of INT_MAX - 8.
    if (n > size_t(INT_MAX)) tooLong();
    insertRaw(pos, text, int(n));
}

void BtStr::insertChar(int pos, char c) {
    // A NUL is never inserted, as it would end the text.
    if (c != '\0') insertRaw(pos, &c, 1);
}

BtStr& BtStr::append(const char* text) {
    insert(length(), text);
    return *this;
}

static BtStr concat(const char* a, bool aNull, const char* b) {
    // A null left side with an empty right side gives null. Any other pair gives a new text.
    size_t la = std::strlen(a);
    size_t lb = b ? std::strlen(b) : 0;
    if (aNull && lb == 0) return BtStr();
    if (la + lb > size_t(INT_MAX) - 8) tooLong();
    std::string joined;
    joined.reserve(la + lb);
    joined.append(a, la).append(b ? b : "", lb);
    return BtStr(joined.data(), int(joined.size()));
}

BtStr operator+(const BtStr& a, const BtStr& b) {
    // An empty or null right side returns the left side as it is, sharing its buffer and keeping a
    // null string null.
    if (b.isNull() || b.length() == 0) return a;
    return concat(a.c_str(), a.isNull(), b.c_str());
}

BtStr operator+(const BtStr& a, const char* b) {
    if (!b || !*b) return a;
    return concat(a.c_str(), a.isNull(), b);
}

BtStr operator+(const char* a, const BtStr& b) {
    // A null left side with a null or empty right side gives null.
    return concat(a ? a : "", a == nullptr, b.isNull() ? nullptr : b.c_str());
}

void BtStr::replace(int pos, int n, const char* text) {
    // A null replacement counts as empty, and a null string given an empty replacement stays null.
    if (!text) text = "";
    int tl = int(std::min(std::strlen(text), size_t(INT_MAX)));
    if (!m_rep) {
        if (tl == 0) return;
        adopt(new BtStrRep("", 0), 0);
    }
    // Text that lies in the own buffer is copied first, because the shifts below would overwrite
    // it.
    if (pointsInto(text, m_rep->data(), m_rep->capacity())) {
        std::string copy(text, size_t(tl));
        replace(pos, n, copy.c_str());
        return;
    }
    int len = length();
    // pos and n are clamped to the text, so an overlong n replaces only up to the end.
    pos = std::clamp(pos, 0, len);
    n = std::clamp(n, 0, len - pos);
    if (int64_t(len) - n + tl > INT_MAX - 8) tooLong();
    int d = tl - n;
    makeUnique();
    int64_t tail = m_offset + pos + n;
    // Growing resizes before moving the tail, as the buffer may move. Shrinking moves the tail
    // first and resizes after, so no byte past the new size is needed once the buffer may have
    // been reallocated. "hello" with replace(1, 3, "EY") moves "o" and the terminator left by one
    // and gives "hEYo".
    if (d > 0) {
        int64_t oldSize = m_rep->size();
        m_rep->resizeBy(d);
        char* data = m_rep->data();
        std::memmove(data + tail + d, data + tail, size_t(oldSize - tail));
    } else if (d < 0) {
        char* data = m_rep->data();
        std::memmove(data + tail + d, data + tail, size_t(m_rep->size() - tail));
        m_rep->grow(d);
    }
    std::memcpy(m_rep->data() + m_offset + pos, text, size_t(tl));
}

bool BtStr::replaceFirst(const char* pattern, const char* with) {
    // An empty or null pattern replaces nothing.
    if (!m_rep || !pattern || !*pattern) return false;
    if (!with) with = "";
    int index;
    if (!find(pattern, &index)) {
        makeUnique();
        return false;
    }
    size_t pl = std::strlen(pattern);
    size_t wl = std::strlen(with);
    // Equal lengths are overwritten in place, unless the replacement lies in the buffer that
    // writable might copy away.
    if (pl == wl && !pointsInto(with, m_rep->data(), m_rep->capacity()))
        std::memcpy(writable() + index, with, wl);
    else
        replace(index, int(pl), with);
    return true;
}

// Returns the number of occurrences replaced. In "aaa", pattern "aa" with "b" gives "ba" and a
// count of 1.
int BtStr::replaceAll(const char* pattern, const char* with) {
    if (!m_rep || !pattern || !*pattern) return 0;
    if (!with) with = "";
    std::string_view text(c_str(), size_t(length()));
    std::string_view pat(pattern);
    std::string_view rep(with);
    size_t hit = text.find(pat);
    if (hit == std::string_view::npos) return 0;
    // One pass into a new text: the same result as replacing occurrence by occurrence
    // (left to right, no overlap, inserted text never searched), in linear time.
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    int replaced = 0;
    while (hit != std::string_view::npos) {
        out.append(text.substr(from, hit - from)).append(rep);
        from = hit + pat.size();
        ++replaced;
        hit = text.find(pat, from);
    }
    out.append(text.substr(from));
    if (out.size() > size_t(INT_MAX) - 8) tooLong();
    // At equal lengths the length does not change, so the own terminator stays valid and the bytes
    // are copied over the unshared buffer.
    if (pat.size() == rep.size()) {
        std::memcpy(writable(), out.data(), out.size());
    } else {
        BtStr fresh(out.data(), int(out.size()));
        *this = std::move(fresh);
    }
    return replaced;
}

bool BtStr::removeFirst(const char* text) {
    int index;
    // Only the first occurrence is removed, and an empty or null text removes nothing.
    if (!text || !*text || !find(text, &index)) return false;
    erase(index, int(std::strlen(text)));
    return true;
}

void BtStr::erase(int pos, int len) {
    if (!m_rep || len <= 0) return;
    int textLen = length();
    // A start outside the text does nothing, and len is cut at the end.
    if (pos < 0 || pos >= textLen) return;
    len = std::min(len, textLen - pos);
    if (pos != 0) {
        char* text = writable();
        // The tail moves down together with its terminator, and grow then shrinks the whole
        // buffer's length by len.
        std::memmove(text + pos, text + pos + len, size_t(textLen - pos - len) + 1);
        m_rep->grow(-len);
        return;
    }
    int64_t newOffset = m_offset + len;
    // A shared buffer only moves the offset, which changes no byte that other holders see. For a
    // text of 100 characters, front erases only move the offset until it would reach 50, and then
    // the rest is compacted.
    if (m_rep->refCount() > 1 || uint64_t(newOffset) < uint64_t(m_rep->size() - 1) / 2) {
        // Consuming from the front: move the offset only; compact once half is dead.
        m_offset = newOffset;
        return;
    }
    // Half the buffer is dead: the rest moves down to the buffer's start, so the next
    // compaction waits until half of what is left is consumed. Moving it down only to the
    // current offset would leave the dead half in place and compact again on every erase.
    char* data = m_rep->data();
    std::memmove(data, data + newOffset, size_t(textLen - len) + 1);
    m_offset = 0;
    m_rep->setLength(long(textLen - len));
}

// The range is half-open: from is erased and to is kept.
void BtStr::eraseRange(int from, int to) {
    erase(from, to - from);
}

void BtStr::eraseAt(int pos) {
    erase(pos, 1);
}

void BtStr::truncate(int n) {
    if (!m_rep) return;
    if (n < 0) n = 0;
    // A length at or beyond the text does nothing. Padding is setLength's job.
    if (n >= length()) return;
    makeUnique();
    // The length passed covers the whole buffer, the offset prefix included.
    m_rep->setLength(long(m_offset + n));
}

void BtStr::setLength(int n) {
    int len = length();
    // A longer n pads with spaces and a shorter n cuts the text.
    if (n > len)
        appendChars(n - len, ' ');
    else if (n < len)
        truncate(n);
}

void BtStr::appendChars(int n, char c) {
    if (n <= 0) return;
    // A NUL fill would end the text, so it is refused.
    if (c == '\0') return;
    if (!m_rep) adopt(new BtStrRep("", 0), 0);
    int oldLen = length();
    if (int64_t(oldLen) + n > INT_MAX - 8) tooLong();
    makeUnique();
    // grow writes the terminator at the new end, and memset then fills the gap before it. "ab"
    // with appendChars(2, '-') gives "ab--".
    m_rep->grow(n);
    std::memset(m_rep->data() + m_offset + oldLen, c, size_t(n));
}

void BtStr::prependChars(int n, char c) {
    if (n <= 0 || c == '\0') return;
    std::string fill(size_t(n), c);
    insertRaw(0, fill.data(), n);
}

// Appends exactly width characters, cutting or padding with spaces: "abc" at width 5 gives "abc
// ", and "abcdef" at width 4 gives "abcd".
void BtStr::appendField(const char* text, int width) {
    if (width <= 0) return;
    if (!text) text = "";
    size_t tl = std::strlen(text);
    if (tl >= size_t(width)) {
        insertRaw(length(), text, width);
    } else {
        insertRaw(length(), text, int(tl));
        appendChars(width - int(tl), ' ');
    }
}

void BtStr::removeWhiteSpace() {
    if (!m_rep) return;
    int len = length();
    const char* text = c_str();
    int first = 0;
    while (first < len && !isSpace(text[first])) ++first;
    if (first == len) return;
    char* w = writable();
    int out = first;
    for (int i = first; i < len; ++i)
        if (!isSpace(w[i])) w[out++] = w[i];
    // The non-space characters are packed in place: "a b\tc" becomes "abc".
    m_rep->setLength(long(m_offset + out));
}

void BtStr::trimRight() {
    if (!m_rep) return;
    const char* text = c_str();
    int n = length();
    while (n > 0 && isSpace(text[n - 1])) --n;
    truncate(n);
}

void BtStr::trimLeft(bool keepLineEnds) {
    if (!m_rep) return;
    const char* text = c_str();
    int n = 0;
    // With keepLineEnds, the trim stops at the first CR or LF. The erase from the front only moves
    // the offset until compaction is due.
    while (text[n] != '\0' && isSpace(text[n])) {
        if (keepLineEnds && (text[n] == '\r' || text[n] == '\n')) break;
        ++n;
    }
    erase(0, n);
}

void BtStr::removeCommonIndent() {
    if (!m_rep) return;
    std::vector<BtStr> lines;
    BtStr rest(*this);
    while (!rest.isNull()) lines.push_back(rest.cutLine());

    // Each round takes the first character of the first non-empty line as the indent character. A
    // non-whitespace character gives a run of 0 and ends the loop. Whitespace-only lines count as
    // fully indented, so they never limit the cut. With "    a", "  b" and "", the first round
    // removes 2 and the next finds "b" at 0 and stops.
    for (;;) {
        char indentChar = '\0';
        bool haveChar = false;
        int smallest = -1;
        for (const BtStr& line : lines) {
            int len = line.length();
            if (len == 0) continue;
            const char* t = line.c_str();
            if (!haveChar) {
                haveChar = true;
                indentChar = t[0];
            }
            int run = 0;
            if (isSpace(indentChar))
                while (run < len && t[run] == indentChar) ++run;
            if (run < len) {
                bool allSpace = true;
                for (int i = run; i < len && allSpace; ++i) allSpace = isSpace(t[i]);
                if (allSpace) run = len;
            }
            if (smallest < 0 || run < smallest) smallest = run;
            if (smallest == 0) break;
        }
        if (smallest <= 0) break;
        for (BtStr& line : lines)
            if (line.length() > 0) line.erase(0, smallest);
    }

    std::string joined;
    for (const BtStr& line : lines) {
        if (!joined.empty()) joined += '\n';
        joined.append(line.c_str(), size_t(line.length()));
    }
    if (joined.size() > size_t(INT_MAX) - 8) tooLong();
    assign(joined.data(), int(joined.size()));
}

// ---------------------------------------------------------------------------------------
// Streams

std::ostream& operator<<(std::ostream& out, const BtStr& s) {
    // The null string writes nothing and sets badbit on the stream.
    if (s.isNull()) {
        out.setstate(std::ios_base::badbit);
        return out;
    }
    return out << std::string_view(s.c_str(), size_t(s.length()));
}

std::istream& BtStr::readLine(std::istream& in) {
    // The line is gathered apart and assigned once it is read: the stream may read this
    // string's own text in place (a BtISStream over it), which an assignment would rewrite
    // or free while the rest of the line is still to be read.
    std::string line;
    char piece[256];
    bool first = true;
    for (;;) {
        // Each piece holds at most 255 characters. The LF stays in the stream, and get fails
        // without storing anything when the LF comes first.
        in.get(piece, sizeof piece, in.widen('\n'));
        std::streamsize n = in.gcount();
        if (in.bad()) {
            // A real read error: stop here rather than read empty lines for ever.
            setNull();
            return in;
        }
        // End of input before any character gives the null string, which tells the end apart from
        // an empty line.
        if (in.eof() && n == 0) {
            if (first) {
                setNull();
                return in;
            }
            in.clear();
            break;
        }
        // An empty line sets failbit with nothing read, so the flag is cleared and the peek below
        // takes the LF.
        if (in.fail()) {
            in.clear();
            n = 0;
            piece[0] = '\0';
        }
        // A CR at the end of a piece is dropped, so CR LF lines read like LF lines.
        if (n > 0 && piece[n - 1] == '\r') piece[--n] = '\0';
        // A NUL ends a piece's text, in later pieces as in the first: a string never holds
        // a NUL before its end.
        line.append(piece, strnlen(piece, size_t(n)));
        if (line.size() > size_t(INT_MAX) - 8) tooLong();
        first = false;

        int c = in.peek();
        if (in.bad()) {
            setNull();
            return in;
        }
        if (c == '\n') {
            in.get();
            break;
        }
        if (c == '\r') {
            // A full piece stopped just before a CR LF: both are the line end, or the LF
            // would come back as an empty line of its own.
            in.get();
            if (in.peek() == '\n') in.get();
            if (in.bad()) {
                setNull();
                return in;
            }
            if (in.eof()) in.clear();
            break;
        }
        // A last line without an LF still counts as read. The next call finds end of input and
        // returns null.
        if (c == std::char_traits<char>::eof()) {
            in.clear();
            break;
        }
    }
    assign(line.data(), int(line.size()));
    return in;
}

std::istream& BtStr::readWord(std::istream& in) {
    in >> std::ws;
    // At a failed stream the string is left as it was.
    if (in.fail()) return in;
    std::string word;
    for (;;) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof()) break;
        if (isSpace(char(c))) break;
        word += char(in.get());
    }
    if (in.bad()) return in;
    // Only whitespace before the end of input yields "" and sets failbit.
    if (word.empty()) {
        assign("");
        in.setstate(std::ios_base::failbit);
        return in;
    }
    if (word.size() > size_t(INT_MAX) - 8) tooLong();
    assign(word.data(), int(word.size()));
    // End of input right after a word is cleared, so the word reads as a success.
    if (in.eof()) in.clear();
    return in;
}

std::istream& operator>>(std::istream& in, BtStr& s) {
    return s.readWord(in);
}

// At most maxLen - 1 characters are read, as istream::get counts its terminator, and the delimiter
// stays in the stream. With maxLen 5, up to 4 characters are read. A read of nothing sets failbit
// and assigns "".
std::istream& BtStr::get(std::istream& in, int maxLen, char delim) {
    if (maxLen < 1) {
        in.setstate(std::ios_base::failbit);
        return in;
    }
    std::vector<char> buffer(size_t(maxLen) + 1, '\0');
    in.get(buffer.data(), maxLen, delim);
    assign(buffer.data());
    return in;
}

// ---------------------------------------------------------------------------------------
// Regular expressions

BtStr BtStr::escapeRegex() const {
    if (!m_rep) return BtStr();
    // Every character with a meaning in an extended regular expression, the backslash
    // included, so that the text matches only itself.
    static const char special[] = ".+$^*?()[]{}|\\";
    const char* text = c_str();
    std::string out;
    out.reserve(size_t(length()) + 8);
    // Each special character gets a backslash: "a.b" becomes "a\.b".
    for (const char* p = text; *p; ++p) {
        if (std::strchr(special, *p)) out += '\\';
        out += *p;
    }
    if (out.size() > size_t(INT_MAX) - 8) tooLong();
    return BtStr(out.data(), int(out.size()));
}
