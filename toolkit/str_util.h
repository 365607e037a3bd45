// String utilities: path joining, word wrap, line splitting, numbered names and their
// natural order, the prefix/suffix renaming rule, and helpers for plain C strings.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <set>

#include "toolkit/array.h"
#include "toolkit/str.h"

// dir + name, with one "/" between them unless dir already ends in one; an empty dir gives "/" + name.
BtStr BtJoinPath(const BtStr& dir, const BtStr& name);
// dir joined with base + "." + ext.
BtStr BtJoinPath(const BtStr& dir, const BtStr& base, const BtStr& ext);

// The text broken at blanks into lines of at most `width` columns (tab stops every
// `tabWidth`); a longer single word stays whole; explicit newlines are kept.
BtStr BtWordWrap(const BtStr& text, int width, int tabWidth);

// A piece of input for a message: at most 80 characters, a longer text cut with "..."
// after them, so that a huge line never reaches standard error whole.
BtStr BtBriefQuote(const BtStr& text);
// The same of `length` bytes at `text`, without copying more than the quote.
BtStr BtBriefQuote(const char* text, std::size_t length);
BtStr BtBriefQuote(const char* text);

// The pieces between "\n" characters, the piece after the last one always included.
BtDArray<BtStr> BtSplitLines(const BtStr& text);

// The name's stem followed by its trailing number + 1 ("a3" -> "a4", "a" -> "a2", "a09" -> "a10").
BtStr BtNextNumberedName(const BtStr& name);

// Orders names so that equal stems compare by their numbers ("f2" < "f10"); 0 for equal strings.
int BtStrNaturalCompare(const BtStr& a, const BtStr& b);

// Prefix and suffix renaming, with names left alone.
class BtAffixRule {
public:
    BtStr apply(const BtStr& name) const;

    std::set<BtStr> exceptions;
    BtStr oldPrefix;
    BtStr newPrefix;
    BtStr oldSuffix;
    BtStr newSuffix;
};

// Plain C strings. Every helper that writes into a destination stays within the size
// given for it and, when size > 0, leaves the destination terminated.
int BtVFormatInto(char* buffer, size_t size, const char* format, va_list args);
int BtFormatInto(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Copies as much of source as fits (size - 1 characters).
char* BtStrCopy(char* dest, size_t size, const char* source);
// strncpy with n, but never past size bytes; a copy that fills the destination is
// terminated at its last byte.
char* BtStrNCopy(char* dest, size_t size, const char* source, size_t n);
// Appends as much of source as fits.
char* BtStrCat(char* dest, size_t size, const char* source);
// A malloc'd copy.
char* BtStrDup(const char* s);
// Enlarges a malloc'd string with realloc and appends text; returns the (maybe moved) string.
char* BtStrAppendRealloc(char* s, const char* text);
// The last occurrence of c before the terminator, or null.
char* BtStrFindLast(const char* s, char c);
char* BtStrTrimLeft(char* s);
char* BtStrTrimRight(char* s);
char* BtStrTrim(char* s);
// 0 when equal ignoring case; nonzero otherwise (the sign is not an order).
int BtStrCaseCompare(const char* s1, const char* s2);
int BtStrNCaseCompare(const char* s1, const char* s2, int n);
