/*
 * Compiles a name pattern once into a POSIX extended regular expression and tests texts against
 * it. setPattern stores the text, rewrites it into an anchored expression when it is a glob, frees
 * any previous compiled expression and then compiles the new one. The compiled form lives in a
 * malloc'd regex_t that is released by freeRegex, both on replacement and on destruction. When
 * there is no compiled expression, match reports false.
 */
#include "toolkit/str_matcher.h"

#include <cstdlib>
#include <string>

BtStrMatcher::BtStrMatcher() : m_pattern(), m_regex(nullptr) {}

BtStrMatcher::~BtStrMatcher() {
    freeRegex();
}

void BtStrMatcher::freeRegex() {
    if (m_regex) {
        regfree(m_regex);
        free(m_regex);
        m_regex = nullptr;
    }
}

// A null pattern, a failed allocation or an expression that regcomp rejects all leave the matcher
// with no expression, while pattern() still returns the stored (converted) text.
void BtStrMatcher::setPattern(const char* pattern, bool glob, bool ignoreCase) {
    m_pattern = pattern;
    if (glob) globToRegex();
    freeRegex();
    if (m_pattern.isNull()) return;
    regex_t* re = static_cast<regex_t*>(malloc(sizeof(regex_t)));
    if (!re) return;
    // REG_NOSUB is used because match only asks whether the text matches, so no sub-match
    // positions are needed.
    int flags = REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0);
    if (regcomp(re, m_pattern.c_str(), flags) != 0) {
        free(re);
        return;
    }
    m_regex = re;
}

bool BtStrMatcher::match(const char* text) {
    // Only a reported match counts: a matcher error must never select everything.
    if (!m_regex || !text) return false;
    return regexec(m_regex, text, 0, nullptr, 0) == 0;
}

void BtStrMatcher::globToRegex() {
    if (m_pattern.isNull()) return;
    // One pass is the same as the replacements in turn: no replacement produces a
    // character that a later one would replace again.
    std::string out = "^";
    for (const char* p = m_pattern.c_str(); *p; ++p) {
        switch (*p) {
            case '.':
                out += "\\.";
                break;
            case '+':
                out += "\\+";
                break;
            case '$':
                out += "\\$";
                break;
            case '^':
                out += "\\^";
                break;
            case '*':
                out += ".*";
                break;
            case '?':
                out += ".";
                break;
            case '(':
                out += "\\(";
                break;
            case ')':
                out += "\\)";
                break;
            case '|':
                out += "$|^";
                break;
            default:
                out += *p;
                break;
        }
    }
    out += '$';
    m_pattern = BtStr(out.c_str(), int(out.size()));
}
