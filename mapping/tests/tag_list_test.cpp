/*
 * Tests the tag list's text form, its parser, its editing calls and its equality and validity
 * rules, going only through the handle type BaTagListPtr, the list type BaTagList and a frame's
 * mergeTags. Two helpers turn handles into ordered string pairs and back, so each expectation
 * compares plain vectors. Order counts in those vectors because list equality is order-sensitive.
 * The parse table runs each case on a fresh handle and a fresh message list. The self-aliasing
 * test checks each operation against a run on a separate copy built the same way.
 */
#include "mapping/tag_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mapping/frame.h"
#include "mapping/tests/motion_test_util.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A null handle yields no pairs, so a test can't tell a null handle from an empty list here; the
// parse table checks isNull on its own for that.
Pairs pairsOf(const BaTagListPtr& p) {
    Pairs out;
    if (!p) return out;
    for (const BaTagPair& pair : *p) out.emplace_back(pair.tag.c_str(), pair.value.c_str());
    return out;
}

// Starting from a null handle means an empty pair list returns a null handle, since nothing is
// ever set.
BaTagListPtr listOf(const Pairs& pairs) {
    BaTagListPtr p;
    for (const auto& [t, v] : pairs) p.setTag(BtStr(t.c_str()), BtStr(v.c_str()));
    return p;
}

TEST(TagListText, BothFormsAndEscaping) {
    BaTagListPtr none;
    // A null handle writes as an empty string.
    EXPECT_STREQ(none.toString(true).c_str(), "");
    BaTagListPtr one = listOf({{"a", "1"}});
    // Plain form is the tag, one space, then the quoted value; the prefixed form adds ':' before
    // the tag.
    EXPECT_STREQ(one.toString(false).c_str(), "a \"1\"");
    EXPECT_STREQ(one.toString(true).c_str(), ":a \"1\"");
    BaTagListPtr two = listOf({{"scene", "take 2"}, {"note", "say \"hi\""}});
    // Pairs are separated by two spaces, and quotes inside a value are written as backslash-quote.
    EXPECT_STREQ(two.toString(false).c_str(), "scene \"take 2\"  note \"say \\\"hi\\\"\"");
    // Backslashes are doubled before quotes are escaped, and the reader undoes both.
    BaTagListPtr tricky = listOf({{"v", "\\\""}, {"w", "end\\"}});
    BtStr text = tricky.toString(true);
    // The value backslash-quote becomes four backslashes then backslash-quote, and the trailing
    // backslash of "end\" is doubled, so the closing quote isn't read as escaped.
    EXPECT_STREQ(text.c_str(), ":v \"\\\\\\\"\"  :w \"end\\\\\"");
    BaTagListPtr back;
    BtMessageList list;
    // Reading the written text back gives the same pairs in the same order with no messages.
    back.parsePrefixed(text, list);
    EXPECT_FALSE(list.hasMessages());
    EXPECT_EQ(pairsOf(back), pairsOf(tricky));
}

struct ParseCase {
    const char* name;
    bool prefixed;
    const char* text;
    Pairs pairs;
    // parseText consumes what it reads from the text in place, so whatever is left after parsing
    // is compared here.
    const char* rest;                   // what stays in the text
    std::vector<std::string> messages;  // newest first
};

TEST(TagListParse, Table) {
    const std::vector<ParseCase> cases = {
        {"prefixed stops at a plain word", true, ":a \"1\" rest", {{"a", "1"}}, "rest", {}},
        {"prefixed tag alone", true, ":a", {}, "", {}},
        {"prefixed tag without value before the next", true, ":a :b \"2\"", {}, ":b \"2\"", {}},
        {"plain tag alone", false, "a", {}, "", {"Unable to read tag value pair.", "No value exists for tag: \"a\""}},
        {"quoted tag refused", false, "\"a\" 1", {}, "1", {"Unable to read tag value pair.", "Invalid tag: \"\"a\"\""}},
        {"unquoted value runs to white space", false, "a one two \"x\"", {{"a", "one"}, {"two", "x"}}, "", {}},
        {"trailing blank after a quoted value", false, "a \"1\" ", {{"a", "1"}}, "", {}},
        {"trailing blank after an unquoted value", false, "a 1 ", {{"a", "1"}}, "", {}},
        {"repeated tag keeps its place", true, ":a \"1\"  :b \"2\"  :a \"3\"", {{"a", "3"}, {"b", "2"}}, "", {}},
        {"unclosed quote",
         false,
         "a \"1\"  b \"open",
         {{"a", "1"}},
         "open",
         {"Unable to read tag value pair.", "Unable to read value for tag \"b\".", "No closing '\"' found."}},
        {"column header holds no tags", true, "    Value      #   Description", {}, "Value      #   Description", {}},
        {"line ends and tabs are white space", false, "\ta\r\n\"1\"\n", {{"a", "1"}}, "", {}},
    };
    // Each case gets its own handle and message list, so no earlier case's pairs or messages leak
    // into the next one.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        BtStr text(c.text);
        BaTagListPtr p;
        BtMessageList list;
        p.parseText(text, c.prefixed, list);
        EXPECT_EQ(pairsOf(p), c.pairs);
        EXPECT_STREQ(text.c_str(), c.rest);
        EXPECT_EQ(matest::messages(list), c.messages);
        // When nothing is read, the handle must stay null rather than hold an empty list.
        if (c.pairs.empty()) {
            EXPECT_TRUE(p.isNull());
        }
    }
}

// An error already on the list doesn't make the parse give up: the pair is read, and the word x
// ends the parse quietly with no new message.
TEST(TagListParse, OlderErrorOnTheListIsNotReadAsAFailure) {
    BtMessageList list;
    list.addError("older");
    BaTagListPtr p;
    BtStr text(":a \"1\" x");
    p.parsePrefixed(text, list);
    EXPECT_EQ(matest::messages(list), std::vector<std::string>{"older"});
    EXPECT_EQ(pairsOf(p), (Pairs{{"a", "1"}}));
}

TEST(TagList, SetGetMergeAssignAddMissing) {
    BaTagList list;
    list.set(BtStr("a"), BtStr("1"));
    list.set(BtStr("b"), BtStr("2"));
    // Setting an empty value removes the tag, and doing so on an absent tag changes nothing.
    list.set(BtStr("a"), BtStr());   // removes
    list.set(BtStr("zz"), BtStr());  // nothing
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(list.get(BtStr("a")).isNull());
    EXPECT_STREQ(list.get(BtStr("b")).c_str(), "2");

    BaTagListPtr withTc = listOf({{"$$tc_audio", "01:00:00:00.0000"}, {"x", "1"}});
    BaTagListPtr target;
    // Merging into a null handle copies every pair, the $$tc_ pair included.
    target.merge(withTc);
    EXPECT_EQ(pairsOf(target), pairsOf(withTc));

    BaTagListPtr copy = listOf({{"old", "o"}});
    // Assigning with false drops what the target held and copies only the pairs that aren't $$tc_
    // pairs.
    copy.assign(withTc, false);
    EXPECT_EQ(pairsOf(copy), (Pairs{{"x", "1"}}));
    BaTagListPtr fresh;
    fresh.assign(withTc, false);
    EXPECT_EQ(pairsOf(fresh), (Pairs{{"x", "1"}}));
    fresh.assign(BaTagListPtr(), true);
    EXPECT_TRUE(fresh.isNull());

    BaTagListPtr some = listOf({{"x", "keep"}});
    // With false, addMissing adds no $$tc_ pair and leaves x as it is; with true, the missing
    // $$tc_ pair is appended after x.
    some.addMissing(withTc, false);
    EXPECT_EQ(pairsOf(some), (Pairs{{"x", "keep"}}));
    some.addMissing(withTc, true);
    EXPECT_EQ(pairsOf(some), (Pairs{{"x", "keep"}, {"$$tc_audio", "01:00:00:00.0000"}}));
}

// Each operation that takes another list, handed the list itself, gives what it gives from
// a separate copy: a tag standing twice (append) and timecode pairs are where they differ.
TEST(TagList, OperationsGivenTheListItself) {
    auto start = [] {
        BaTagListPtr p = listOf({{"$$tc_audio", "01:00:00:00.0000"}, {"x", "1"}});
        // A raw append bypasses setTag's replacement, so x stands in the list twice.
        p->append(BaTagPair(BtStr("x"), BtStr("2")));
        return p;
    };
    struct Case {
        const char* what;
        void (*op)(BaTagListPtr& target, const BaTagListPtr& other);
    } cases[] = {
        {"list merge", [](BaTagListPtr& t, const BaTagListPtr& o) { t->merge(*o); }},
        {"list assign with timecodes", [](BaTagListPtr& t, const BaTagListPtr& o) { t->assign(*o, true); }},
        {"list assign without timecodes", [](BaTagListPtr& t, const BaTagListPtr& o) { t->assign(*o, false); }},
        {"list addMissing", [](BaTagListPtr& t, const BaTagListPtr& o) { t->addMissing(*o, true); }},
        {"handle merge", [](BaTagListPtr& t, const BaTagListPtr& o) { t.merge(o); }},
        {"handle assign with timecodes", [](BaTagListPtr& t, const BaTagListPtr& o) { t.assign(o, true); }},
        {"handle assign without timecodes", [](BaTagListPtr& t, const BaTagListPtr& o) { t.assign(o, false); }},
        {"handle addMissing", [](BaTagListPtr& t, const BaTagListPtr& o) { t.addMissing(o, false); }},
        {"frame mergeTags",
         [](BaTagListPtr& t, const BaTagListPtr& o) {
             // The frames take the handles, and when target and other are the same handle the same
             // frame is passed to mergeTags, so the frame merges with itself.
             BaFrame f, g;
             f.tags = t;
             g.tags = o;
             f.mergeTags(&o == &t ? f : g, nullptr);
             t = f.tags;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaTagListPtr separate = start();
        const BaTagListPtr other = start();
        c.op(separate, other);
        BaTagListPtr itself = start();
        // Passing one handle as both arguments must give the same pairs as the run on a separate
        // copy.
        c.op(itself, itself);
        EXPECT_EQ(pairsOf(itself), pairsOf(separate));
    }
}

TEST(TagList, EqualityAndValidity) {
    // Equality compares pairs in order, so the same pairs in another order differ; two null
    // handles are equal, and a null handle differs from a filled one.
    EXPECT_FALSE(listOf({{"a", "1"}, {"b", "2"}}) == listOf({{"b", "2"}, {"a", "1"}}));
    EXPECT_TRUE(listOf({{"a", "1"}}) == listOf({{"a", "1"}}));
    EXPECT_TRUE(BaTagListPtr() == BaTagListPtr());
    EXPECT_FALSE(BaTagListPtr() == listOf({{"a", "1"}}));
    // A tag is refused if it starts with $$, is empty or contains a space.
    EXPECT_FALSE(BaTagList::isValidTag(BtStr("$$x")));
    EXPECT_FALSE(BaTagList::isValidTag(BtStr("")));
    EXPECT_FALSE(BaTagList::isValidTag(BtStr("a b")));
    EXPECT_TRUE(BaTagList::isValidTag(BtStr("scene")));
}

TEST(TagList, CopiesAreDeep) {
    BaTagListPtr a = listOf({{"a", "1"}});
    // Copying a handle copies the list, so editing b leaves a's value at 1.
    BaTagListPtr b(a);
    b.setTag(BtStr("a"), BtStr("2"));
    EXPECT_STREQ(a.getTag(BtStr("a")).c_str(), "1");
    b.setTag(BtStr("a"), BtStr());
    // Removing the last tag turns the handle null.
    EXPECT_TRUE(b.isNull());  // an emptied list is deleted
}

}  // namespace
