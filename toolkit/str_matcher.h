// Name patterns: a glob ("*", "?", "|" alternatives, whole name) or an extended regular
// expression, compiled once and matched against many names.
#pragma once

#include <regex.h>

#include "toolkit/str.h"

class BtStrMatcher {
public:
    BtStrMatcher();
    virtual ~BtStrMatcher();
    BtStrMatcher(const BtStrMatcher&) = delete;
    BtStrMatcher& operator=(const BtStrMatcher&) = delete;

    // Replaces the expression. With glob the pattern is first converted by globToRegex();
    // callers test isValid() afterwards.
    void setPattern(const char* pattern, bool glob, bool ignoreCase);
    bool isValid() const { return m_regex != nullptr; }

    // True when the text matches. No expression, or an error of the matcher, is no match.
    virtual bool match(const char* text);

    // Turns the stored name pattern into an anchored extended regular expression.
    void globToRegex();

    // The expression as compiled.
    const BtStr& pattern() const { return m_pattern; }

private:
    void freeRegex();

    BtStr m_pattern;
    regex_t* m_regex;  // malloc'd; null before the first pattern and after a failed one
};
