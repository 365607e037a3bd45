/*
 * Provides text helpers built on BtStr: path joining, word wrapping, brief quotes, line splitting,
 * numbered names with natural ordering, a prefix and suffix renaming rule, and bounded copy,
 * append, trim and case-compare helpers for plain C strings. Most BtStr helpers build their result
 * in a std::string and turn it back into a BtStr with fromStd at the end. The C-string helpers
 * accept null pointers and use memmove, so source and destination may overlap.
 */
#include "toolkit/str_util.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/c_number.h"

namespace {

BtStr fromStd(const std::string& s) {
    // Passes the explicit size instead of scanning for a terminator.
    return BtStr(s.c_str(), int(s.size()));
}

}  // namespace

// ---- paths ----

BtStr BtJoinPath(const BtStr& dir, const BtStr& name) {
    // A null or empty dir gives "/" + name. For example, "usr" and "bin" give "usr/bin", and
    // "usr/" and "bin" give the same result.
    std::string s(dir.c_str(), dir.length());
    if (s.empty() || s.back() != '/') s += '/';
    s.append(name.c_str(), name.length());
    return fromStd(s);
}

BtStr BtJoinPath(const BtStr& dir, const BtStr& base, const BtStr& ext) {
    // For example, "f" and "txt" give "f.txt". A null ext adds nothing after the dot, so the
    // result is "f.".
    return BtJoinPath(dir, base + "." + ext);
}

// ---- text layout ----

BtStr BtWordWrap(const BtStr& text, int width, int tabWidth) {
    if (text.isNull()) return text;
    const char* t = text.c_str();
    const int n = text.length();
    std::string result;
    // Reserves room for the text plus about one inserted newline per 32 characters; this is only a
    // capacity hint.
    result.reserve(size_t(n) + size_t(n) / 32 + 1);
    int i = 0;
    // i is the start of the line, j the scan position, k the column and b the last blank or
    // newline seen. Example with width 5 and "ab cd ef": the break is at 5, giving "ab cd", then
    // the blank is skipped and the result is "ab cd\nef".
    for (;;) {
        int j = i;
        int k = 0;
        int b = i;
        for (;;) {
            if (j >= n) {
                result.append(t + i, size_t(n - i));
                return fromStd(result);
            }
            const char c = t[j];
            if (c == ' ' || c == '\t' || c == '\n') b = j;
            // A tab moves the column to the next multiple of tabWidth: with tabWidth 4, columns 3
            // and 4 go to 4 and 8.
            if (c == '\t' && tabWidth > 0)
                k = (k / tabWidth + 1) * tabWidth;
            else
                ++k;
            // A newline, or passing the width, ends the line at the last break. While no break
            // past the line start has been seen, scanning goes on, so a word wider than width is
            // kept whole.
            if ((c != '\n' && k <= width) || b == i)
                ++j;
            else
                break;
        }
        // b > i here, so every round moves on.
        result.append(t + i, size_t(b - i));
        result += '\n';
        int p = b;
        while (p < n && (t[p] == ' ' || t[p] == '\t')) ++p;
        if (p < n && t[p] == '\n') ++p;
        i = p;
    }
}

namespace {
constexpr int kQuoteLimit = 80;
}

BtStr BtBriefQuote(const BtStr& text) {
    // A null string is returned as it is. A text of 100 characters gives its first 80 plus "...",
    // 83 in all.
    if (text.isNull() || text.length() <= kQuoteLimit) return text;
    return BtStr(text.c_str(), kQuoteLimit) + "...";
}

BtStr BtBriefQuote(const char* text, std::size_t length) {
    // A null pointer gives "", unlike the BtStr overload, which keeps the null string.
    if (!text) return BtStr("");
    if (length <= static_cast<std::size_t>(kQuoteLimit)) return BtStr(text, static_cast<int>(length));
    return BtStr(text, kQuoteLimit) + "...";
}

BtStr BtBriefQuote(const char* text) {
    return BtBriefQuote(text, text ? std::strlen(text) : 0);
}

// Always yields at least one element. "a\nb\n" gives "a", "b" and "", and a null or empty text
// gives one "".
BtDArray<BtStr> BtSplitLines(const BtStr& text) {
    BtDArray<BtStr> lines;
    const char* start = text.c_str();
    for (;;) {
        const char* nl = strchr(start, '\n');
        if (!nl) {
            lines.append(BtStr(start));
            return lines;
        }
        lines.append(BtStr(start, int(nl - start)));
        start = nl + 1;
    }
}

// ---- names with numbers ----

bool BtStr::findFirstDigit(int* index) const {
    const char* t = c_str();
    for (int i = 0; t[i]; ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            // *index is written only when a digit is found.
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

int BtStr::countTrailingSlashes() const {
    const char* t = c_str();
    int n = length();
    // For example, "a//" gives 2 and "//" gives 2.
    int count = 0;
    while (count < n && t[n - 1 - count] == '/') ++count;
    return count;
}

namespace {

// Length of the stem of `t` (n characters): everything before its trailing digits.
int stemLength(const char* t, int n) {
    // For example, "abc12" gives 3 and "123" gives 0.
    int s = n;
    while (s > 0 && t[s - 1] >= '0' && t[s - 1] <= '9') --s;
    return s;
}

}  // namespace

void BtStr::splitTrailingNumber(int* number, const BtStr& source) {
    const char* t = source.c_str();
    const int n = source.length();
    const int s = stemLength(t, n);
    // A name without trailing digits gives 1. "item042" gives the stem "item" and 42, and a run
    // beyond INT_MAX gives 2147483647.
    int value = 1;
    if (s < n) {
        // Clamp an overlong run instead of overflowing.
        long long v = 0;
        for (int i = s; i < n; ++i) {
            v = v * 10 + (t[i] - '0');
            if (v > INT_MAX) {
                v = INT_MAX;
                break;
            }
        }
        value = int(v);
    }
    BtStr stem(t, s);  // built before the assignment: source may be this string itself
    *this = stem;
    if (number) *number = value;
}

BtStr BtNextNumberedName(const BtStr& name) {
    // The trailing number is incremented as decimal text, so numbers of any length work;
    // leading zeros are not kept.
    const char* t = name.c_str();
    const int n = name.length();
    const int s = stemLength(t, n);
    std::string digits;
    if (s == n) {
        // "file" gives "file2", "file9" gives "file10" and "x099" gives "x100".
        digits = "2";
    } else {
        int first = s;
        while (first < n - 1 && t[first] == '0') ++first;
        digits.assign(t + first, t + n);
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
        if (i >= 0)
            ++digits[size_t(i)];
        else
            digits.insert(digits.begin(), '1');
    }
    std::string out(t, size_t(s));
    out += digits;
    return fromStd(out);
}

namespace {

bool parseLeadingInt(const char* t, int* value, int* used) {
    char* end = nullptr;
    // errno is reset first because strtol only sets it on error and an older value would fake a
    // range error.
    errno = 0;
    // Following strtol, leading white space and a sign are accepted. Text without digits gives
    // value 0 and used 0, and the call still returns true.
    long v = strtol(t, &end, 10);
    // A value beyond int is a range error as well: narrowing it would give a wrong number.
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    if (value) *value = int(v);
    if (used) *used = int(end - t);
    return true;
}

}  // namespace

bool BtStr::parseLeadingInt(int* value, int* used) const {
    return ::parseLeadingInt(c_str(), value, used);
}

// Returns -1, 0 or 1, with a null string first. Runs of digits compare by value: "file9" sorts
// before "file10", where strcmp gives the reverse order.
int BtStrNaturalCompare(const BtStr& a, const BtStr& b) {
    if (a == b) return 0;
    if (a.isNull()) return -1;
    if (b.isNull()) return 1;
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    for (;;) {
        const char* da = strpbrk(pa, "0123456789");
        const char* db = strpbrk(pb, "0123456789");
        // When either side has no digit left, or the texts before the digits differ in length, the
        // rest is ordered by strcmp. A number out of int range takes the same path.
        if (!da || !db || da - pa != db - pb) break;
        const size_t d = size_t(da - pa);
        int c = strncmp(pa, pb, d);
        if (c != 0) return c < 0 ? -1 : 1;
        pa += d;
        pb += d;
        int na = 0, nb = 0, ua = 0, ub = 0;
        if (!parseLeadingInt(pa, &na, &ua) || !parseLeadingInt(pb, &nb, &ub)) break;
        if (na > nb) return 1;
        if (na < nb) return -1;
        pa += ua;
        pb += ub;
        // Equal numbers that end both texts compare equal, so "a01" and "a1" give 0. When only one
        // side ends, it sorts first: "a1" sorts before "a1b".
        if (!*pa && !*pb) return 0;
        if (!*pb) return 1;
        if (!*pa) return -1;
    }
    int c = strcmp(pa, pb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- renaming rule ----

BtStr BtAffixRule::apply(const BtStr& name) const {
    // Names listed in exceptions, and the null string, are returned unchanged.
    if (name.isNull() || exceptions.count(name)) return name;
    std::string r(name.c_str(), size_t(name.length()));
    if (oldPrefix != newPrefix) {
        const std::string oldP(oldPrefix.c_str(), size_t(oldPrefix.length()));
        const std::string newP(newPrefix.c_str(), size_t(newPrefix.length()));
        // An empty old prefix always prepends the new one. Otherwise the prefix is replaced only
        // when present: old "tmp_" and new "" turn "tmp_x" into "x".
        if (oldP.empty())
            r.insert(0, newP);
        else if (r.compare(0, oldP.size(), oldP) == 0)
            r.replace(0, oldP.size(), newP);
    }
    if (oldSuffix != newSuffix) {
        const std::string oldS(oldSuffix.c_str(), size_t(oldSuffix.length()));
        const std::string newS(newSuffix.c_str(), size_t(newSuffix.length()));
        // With old suffix ".c" and new ".o", "a.c" becomes "a.o", while "a.h" stays as it is.
        if (oldS.empty())
            r += newS;
        else if (r.size() >= oldS.size() && r.compare(r.size() - oldS.size(), oldS.size(), oldS) == 0)
            r.replace(r.size() - oldS.size(), oldS.size(), newS);
    }
    // A rule that would empty the name, such as "tmp_" with the prefix above, keeps the original
    // name.
    if (r.empty()) return name;
    return fromStd(r);
}

// ---- plain C strings ----

namespace {

// True when p points into the n bytes at block (compared as addresses, since p may belong
// to any other object).
bool inBlock(const char* p, const char* block, size_t n) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(block);
    // n includes the terminator when the caller passes the length plus one.
    return a >= b && a - b < n;
}

}  // namespace

int BtVFormatInto(char* buffer, size_t size, const char* format, va_list args) {
    // The conversion formats aside first: the format or an argument may be the buffer's text.
    return BtCVFormat(buffer, size, format, args);
}

int BtFormatInto(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = BtVFormatInto(buffer, size, format, args);
    va_end(args);
    return n;
}

char* BtStrCopy(char* dest, size_t size, const char* source) {
    // The result is always terminated and is cut to size - 1 bytes: size 4 and "hello" give "hel".
    // A null source gives "".
    if (!dest || size == 0) return dest;
    if (!source) source = "";
    size_t n = strnlen(source, size - 1);
    memmove(dest, source, n);
    dest[n] = '\0';
    return dest;
}

char* BtStrNCopy(char* dest, size_t size, const char* source, size_t n) {
    if (!dest || size == 0) return dest;
    if (!source) source = "";
    // strncpy's result, but the source may lie inside the destination.
    const size_t room = n >= size ? size : n;
    const size_t len = strnlen(source, room);
    memmove(dest, source, len);
    memset(dest + len, 0, room - len);
    if (n >= size) dest[size - 1] = '\0';
    return dest;
}

char* BtStrCat(char* dest, size_t size, const char* source) {
    if (!dest || size == 0 || !source) return dest;
    size_t used = strnlen(dest, size);
    if (used >= size) return dest;  // not terminated within its size: leave it alone
    // Copies only what fits before the terminator: size 8, "abc" and "defgh" give "abcdefg".
    size_t n = strnlen(source, size - 1 - used);
    memmove(dest + used, source, n);
    dest[used + n] = '\0';
    return dest;
}

char* BtStrDup(const char* s) {
    // The copy is malloc'd and the caller frees it. The result is null for a null source or a
    // failed allocation.
    if (!s) return nullptr;
    size_t n = strlen(s) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy) memcpy(copy, s, n);
    return copy;
}

char* BtStrAppendRealloc(char* s, const char* text) {
    if (!text) return s;
    // A null s gives a = 0, and realloc(nullptr, ...) then allocates a new block.
    size_t a = s ? strlen(s) : 0;
    size_t b = strlen(text);
    // The text may be the string itself or a piece of it, which realloc may move or free:
    // remember where it starts in the string and read it from the grown block.
    const bool inside = s && inBlock(text, s, a + 1);
    const size_t at = inside ? size_t(text - s) : 0;
    char* grown = static_cast<char*>(realloc(s, a + b + 1));
    // When realloc fails, it leaves the old block allocated, so the caller still owns s.
    if (!grown) return nullptr;
    // Example: s "abc" with text s + 1 gives at 1, and "bc" is copied from the grown block, giving
    // "abcbc".
    memmove(grown + a, inside ? grown + at : text, b);
    grown[a + b] = '\0';
    return grown;
}

char* BtStrFindLast(const char* s, char c) {
    // A NUL character gives null instead of a pointer to the terminator, which is what strrchr
    // would return.
    if (!s || c == '\0') return nullptr;
    return const_cast<char*>(strrchr(s, c));
}

char* BtStrTrimLeft(char* s) {
    if (!s) return s;
    size_t i = 0;
    while (s[i] && isspace(static_cast<unsigned char>(s[i]))) ++i;
    // The memmove shifts the kept text together with its terminator.
    if (i > 0) memmove(s, s + i, strlen(s + i) + 1);
    return s;
}

char* BtStrTrimRight(char* s) {
    if (!s) return s;
    size_t n = strlen(s);
    while (n > 0 && isspace(static_cast<unsigned char>(s[n - 1]))) --n;
    s[n] = '\0';
    return s;
}

char* BtStrTrim(char* s) {
    // Trimming the right end first means the left shift moves only the text that is kept.
    return BtStrTrimLeft(BtStrTrimRight(s));
}

namespace {

// Returns 0 when the texts match ignoring case for n characters or up to a common end. Otherwise
// the nonzero result is computed from the raw, not upper-cased, bytes at the first difference.
int caseCompare(const char* s1, const char* s2, long long n) {
    for (long long i = 0; i < n; ++i) {
        const unsigned char c1 = static_cast<unsigned char>(s1[i]);
        const unsigned char c2 = static_cast<unsigned char>(s2[i]);
        if (c1 == 0) return c2;
        if (c2 == 0) return -int(c1);
        if (toupper(c1) != toupper(c2)) return int(c2) - int(c1);
    }
    return 0;
}

}  // namespace

int BtStrCaseCompare(const char* s1, const char* s2) {
    // Null pointers compare as "".
    return caseCompare(s1 ? s1 : "", s2 ? s2 : "", LLONG_MAX);
}

int BtStrNCaseCompare(const char* s1, const char* s2, int n) {
    // An n of 0 or less gives 0, since no character is compared.
    return caseCompare(s1 ? s1 : "", s2 ? s2 : "", n);
}
