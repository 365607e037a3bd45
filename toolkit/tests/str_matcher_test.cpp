/*
 * Tests a name matcher that compiles either a glob-like pattern or a raw regular expression. With
 * its second argument true, setPattern escapes regex metacharacters, turns * and ? into .* and .,
 * keeps [] classes, and anchors each |-separated alternative with ^ and $. The third argument
 * selects case-insensitive matching. pattern() returns the resulting expression and isValid
 * reports whether it compiled.
 */
#include "toolkit/str_matcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StrMatcherTest, GlobToRegex) {
    BtStrMatcher m;
    m.setPattern("a.b+c$d^e*f?g(h)i|j[k]", true, false);
    // Trace: the dot, +, $, ^ and parentheses are escaped, * becomes .* and ? becomes a dot, while
    // the | and the [k] class keep their meaning.
    EXPECT_STREQ(m.pattern().c_str(), "^a\\.b\\+c\\$d\\^e.*f.g\\(h\\)i$|^j[k]$");
    EXPECT_TRUE(m.isValid());
}

TEST(StrMatcherTest, GlobMatching) {
    const struct {
        const char* pattern;
        bool ignoreCase;
        const char* name;
        bool matches;
    } cases[] = {
        {"b*", false, "body", true},
        {"b*", false, "b", true},
        {"b*", false, "ab", false},
        {"bo?y", false, "body", true},
        {"bo?y", false, "boy", false},
        {"a|b", false, "a", true},
        {"a|b", false, "b", true},
        {"a|b", false, "ab", false},
        {"a.b", false, "a.b", true},
        {"a.b", false, "axb", false},
        {"B*", true, "body", true},
        {"B*", false, "body", false},
        {"*Arm", false, "LeftUpperArm", true},
        {"[LR]Hand", false, "LHand", true},
        {"(x)", false, "(x)", true},
        {"a+", false, "aa", false},
        {"a+", false, "a+", true},
    };
    for (const auto& c : cases) {
        BtStrMatcher m;
        // Each case uses a fresh matcher. Glob patterns are anchored, so the whole name must
        // match: "b*" rejects "ab", and "a+" matches only the literal "a+".
        m.setPattern(c.pattern, true, c.ignoreCase);
        ASSERT_TRUE(m.isValid()) << c.pattern;
        EXPECT_EQ(m.match(c.name), c.matches) << c.pattern << " on " << c.name;
    }
}

TEST(StrMatcherTest, RegexIsUnanchoredAndReplaceable) {
    BtStrMatcher m;
    // With glob conversion off, the text is used as it stands and unanchored, so it matches
    // anywhere inside the name.
    m.setPattern("ar[0-9]+", false, false);
    EXPECT_STREQ(m.pattern().c_str(), "ar[0-9]+");
    EXPECT_TRUE(m.match("leftar7"));
    EXPECT_TRUE(m.match("bar12x"));
    EXPECT_FALSE(m.match("bar"));

    m.setPattern("^x$", false, false);  // replacing frees the previous expression
    EXPECT_TRUE(m.match("x"));
    EXPECT_FALSE(m.match("bar12"));
}

// A pattern that does not compile leaves no expression; matching then selects nothing.
TEST(StrMatcherTest, InvalidPatternMatchesNothing) {
    BtStrMatcher m;
    EXPECT_FALSE(m.isValid());
    EXPECT_FALSE(m.match("anything"));

    m.setPattern("ok", true, false);
    ASSERT_TRUE(m.isValid());
    m.setPattern("a[b", true, false);  // brackets keep their meaning, so this is unbalanced
    EXPECT_FALSE(m.isValid());
    EXPECT_FALSE(m.match("a[b"));
    EXPECT_FALSE(m.match(""));

    // A null pattern also leaves no expression, so the matcher is invalid and matches nothing.
    m.setPattern(nullptr, false, false);
    EXPECT_FALSE(m.isValid());
    EXPECT_FALSE(m.match("x"));
}

}  // namespace
