/*
 * Tests the tag tree node: reading tag text into a tree of keyed leaves and blocks, finding and
 * counting nodes by dotted, indexed paths, editing the tree, and writing it through BtTagWriter so
 * that it reads back the same. The local draw helper renders a whole tree as one line, so each
 * expectation compares entire trees. parse and written wrap reading from and writing to string
 * streams, and globalTexts collects the posted messages oldest first. Refused writes and read
 * errors are checked by the exact messages they post, so the fixture empties the global message
 * list around every test.
 */
#include "toolkit/tag_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/tag_reader.h"
#include "toolkit/token_reader.h"

namespace {

using Strings = std::vector<std::string>;

// The tree as one line: key=value for a leaf, key(children...) for a block node.
std::string draw(const BtTagNode& node) {
    // The root has a null key, so a drawn root starts with "(" and reads like "(a=1,b(c=2))".
    std::string out = node.key().isNull() ? "" : node.key().c_str();
    // A non-null value makes the node a leaf here: its children, if any, are not drawn, and an
    // empty value still prints as "key=".
    if (!node.value().isNull()) return out + "=" + node.value().c_str();
    out += "(";
    // The comma goes before every child but the first.
    for (size_t i = 0; i < node.children().size(); ++i) out += (i ? "," : "") + draw(node.children()[i]);
    return out + ")";
}

BtTagNode parse(const std::string& text) {
    BtTagNode root;
    std::istringstream in(text);
    // Whatever read returns is ignored; read failures show only in the resulting tree and in the
    // global messages.
    root.read(in);
    return root;
}

std::string written(const BtTagNode& root) {
    std::ostringstream out;
    // A null indent writes the top-level children at the left margin, as the expected texts below
    // show.
    root.writeChildren(out, nullptr);
    return out.str();
}

Strings globalTexts() {
    Strings out;
    // Each message met while following older() is inserted at the front, so the vector ends in the
    // reverse of the walk order.
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) out.insert(out.begin(), m->text().c_str());
    return out;
}

class TagNodeTest : public ::testing::Test {
protected:
    // Clearing on both ends keeps one test's messages from being counted by another.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// Trailing digits become the index only as a plain number from 1 to 1000: "bone0", the all-digit
// "12", "x1001" and the overflowing number all stay whole keys with index 1, while "b03" gives b
// and 3.
TEST_F(TagNodeTest, SplitIndexAndParentPath) {
    struct {
        const char* component;
        const char* key;
        int index;
    } splits[] = {{"bone3", "bone", 3},
                  {"bone", "bone", 1},
                  {"bone1", "bone", 1},
                  {"bone0", "bone0", 1},
                  {"12", "12", 1},
                  {"b03", "b", 3},
                  {"x1000", "x", 1000},
                  {"x1001", "x1001", 1},
                  {"x99999999999999999999", "x99999999999999999999", 1},
                  {"", "", 1}};
    for (auto& s : splits) {
        BtStr key;
        // Starting at -1 makes any row that expects index 1 fail if the call left the index unset.
        int index = -1;
        BtTagSplitIndex(BtStr(s.component), &key, &index);
        EXPECT_STREQ(key.c_str(), s.key) << s.component;
        EXPECT_EQ(index, s.index) << s.component;
    }
    struct {
        const char* path;
        const char* parent;
    } parents[] = {{"a.b.c", "a.b"}, {"a", ""}, {".a", ""}, {"a.", "a"}, {"a..b", "a."}, {"", ""}};
    for (auto& p : parents) {
        BtStr parent = BtTagParentPath(BtStr(p.path));
        // There is always a parent string, empty rather than null when the path has no parent.
        EXPECT_FALSE(parent.isNull());
        EXPECT_STREQ(parent.c_str(), p.parent) << p.path;
    }
}

TEST_F(TagNodeTest, FindAndCount) {
    // The two "a" blocks and three "bone" leaves stay separate and in file order, so an index can
    // tell them apart.
    BtTagNode root = parse("a {\n b: 1\n b: 2\n}\na {\n b: 3\n}\nbone: x\nbone: y\nbone: z\n12: n\n");
    ASSERT_EQ(draw(root), "(a(b=1,b=2),a(b=3),bone=x,bone=y,bone=z,12=n)");
    // A trailing index picks the Nth child with that key, so "a2.b" is the b in the second a.
    // Empty components from doubled or leading dots are skipped ("..a..b2" means a.b2), but a path
    // that is empty or ends in a dot finds nothing, and "bone4" misses because only three bones
    // exist.
    struct {
        const char* path;
        const char* value;  // nullptr: not found
    } finds[] = {{"a.b", "1"},    {"a.b2", "2"},  {"a2.b", "3"}, {"a2.b2", nullptr}, {"a3.b", nullptr},
                 {"bone3", "z"},  {"bone1", "x"}, {"bone", "x"}, {"..a..b2", "2"},   {"a.b.", nullptr},
                 {"a.", nullptr}, {".", nullptr}, {"", nullptr}, {"12", "n"},        {"bone4", nullptr}};
    for (auto& f : finds) {
        // find returns a pointer into the tree's own children, or null when the path names
        // nothing.
        const BtTagNode* n = root.find(BtStr(f.path));
        if (!f.value)
            EXPECT_EQ(n, nullptr) << f.path;
        else
            EXPECT_STREQ(n ? n->value().c_str() : "(none)", f.value) << f.path;
    }
    struct {
        const char* path;
        int count;
    } counts[] = {{"a.b", 2}, {"a2.b", 1}, {"a3.b", 0}, {"bone", 3}, {"bone2", 0},
                  {"a", 2},   {"", 0},     {"a.", 0},   {"a..b", 2}, {"..bone", 3}};
    // The last component is taken as a whole key: "bone2" counts children keyed bone2, of which
    // there are none, while "a.b" counts the b's under the first a only.
    for (auto& c : counts) EXPECT_EQ(root.countAt(BtStr(c.path)), c.count) << c.path;

    // With a single "a", the index 2 names nothing, so neither a lookup nor a count creates or
    // finds it.
    BtTagNode one = parse("a {\n b: 1\n}\n");
    EXPECT_EQ(one.find("a2.b"), nullptr);
    EXPECT_EQ(one.countAt("a2.b"), 0);
}

TEST_F(TagNodeTest, FindOrCreateAndAddChild) {
    BtTagNode root;
    // Asking for the third x in an empty node creates two placeholder x nodes before it, and
    // returns the third.
    BtTagNode* third = root.findOrCreate("x3");
    EXPECT_EQ(draw(root), "(x(),x(),x())");
    EXPECT_EQ(third, &root.children()[2]);
    // An index that already exists is found, not created again.
    EXPECT_EQ(root.findOrCreate("x2"), &root.children()[1]);

    BtTagNode tree;
    // An indexed middle component builds its placeholders too: b2 creates two b blocks and c goes
    // under the second.
    tree.findOrCreate("a.b2.c");
    EXPECT_EQ(draw(tree), "(a(b(),b(c())))");
    tree.addChild("a.b2");  // the last component is taken whole
    tree.addChild("n");
    tree.addChild("n");
    // addChild appends a new node even when nodes with the same key are already present.
    EXPECT_EQ(draw(tree), "(a(b(),b(c()),b2()),n(),n())");
    // Indexes above the limit are part of the key: no mass of placeholder nodes.
    BtTagNode big;
    // x1001 is past the index limit, so it is one key and one node.
    big.findOrCreate("x1001");
    EXPECT_EQ(draw(big), "(x1001())");
}

// Each case reads document, runs edit on the resulting tree and compares the drawn tree with tree.
struct EditCase {
    const char* name;
    const char* document;
    std::function<void(BtTagNode&)> edit;
    const char* tree;
};

TEST_F(TagNodeTest, Edits) {
    // An empty value removes the node and then each parent it leaves empty, but stops at a parent
    // that still has a value or other children; a new value replaces a block's children; setNode
    // copies the source's value or children into the target. Copying the tree into its own c.e
    // yields the tree as it was before the edit, so it holds a single nested copy.
    const std::vector<EditCase> cases = {
        {"empty value on an empty tree leaves it empty", "", [](BtTagNode& t) { t.setValue("a.b", BtStr("")); }, "()"},
        {"set then clear removes the parents left empty", "",
         [](BtTagNode& t) {
             // Setting and then clearing a.b must also remove the "a" block that the first call
             // created.
             t.setValue("a.b", BtStr("1"));
             t.setValue("a.b", BtStr(""));
         },
         "()"},
        {"a leaf parent keeps its value", "a: 5\n", [](BtTagNode& t) { t.setValue("a.b", BtStr("")); }, "(a=5)"},
        {"removing a missing child changes nothing", "a: 5\nc {\n d: 1\n}\n",
         [](BtTagNode& t) {
             // Missing children, missing parents and a path ending in a dot all leave the tree as
             // it was.
             t.remove("a.x");
             t.remove("c.x");
             t.remove("zz");
             t.remove("c.d.");
         },
         "(a=5,c(d=1))"},
        {"a parent with other children stays", "c {\n d: 1\n e: 2\n}\n", [](BtTagNode& t) { t.remove("c.d"); },
         "(c(e=2))"},
        {"removal goes up through empty parents only", "p {\n v: 1\n q {\n  r {\n   s: 1\n  }\n }\n}\n",
         [](BtTagNode& t) { t.remove("p.q.r.s"); }, "(p(v=1))"},
        {"double dots name the node to remove", "a {\n b: 1\n}\nc: 2\n", [](BtTagNode& t) { t.remove("a..b"); },
         "(c=2)"},
        {"an empty value on a double-dot path leaves nothing behind", "",
         [](BtTagNode& t) {
             // The doubled dot counts as one separator, so x..y names the same node as x.y.
             t.setValue("x..y", BtStr("1"));
             EXPECT_EQ(t.find("x.y")->value(), BtStr("1"));
             t.setValue("x..y", BtStr(""));
         },
         "()"},
        {"a path ending with a dot names no node", "a: 5\n",
         [](BtTagNode& t) {
             // Paths ending in a dot name no node, so none of these calls changes, creates or
             // removes anything.
             t.setValue("a.", BtStr("6"));
             t.setValue("b.", BtStr("1"));
             t.setValue("a.", BtStr(""));
             t.setNode("c.", t);
         },
         "(a=5)"},
        {"remove a block with its children", "c {\n d: 1\n}\ne: 2\n", [](BtTagNode& t) { t.remove("c"); }, "(e=2)"},
        {"remove by index", "b: 1\nb: 2\nb: 3\n", [](BtTagNode& t) { t.remove("b2"); }, "(b=1,b=3)"},
        {"a new value replaces children", "c {\n d: 1\n}\n", [](BtTagNode& t) { t.setValue("c", BtStr("v")); },
         "(c=v)"},
        {"the same value keeps the node", "c: v\n", [](BtTagNode& t) { t.setValue("c", BtStr("v")); }, "(c=v)"},
        {"formatted value", "", [](BtTagNode& t) { t.setValue("n.m", "%d-%s", 7, "x"); }, "(n(m=7-x))"},
        {"empty value removes a block", "c {\n d: 1\n}\n", [](BtTagNode& t) { t.setValue("c", BtStr("")); }, "()"},
        {"set node from a block", "c: 1\n",
         [](BtTagNode& t) {
             BtTagNode src = parse("x: 1\ny {\n z: 2\n}\n");
             // The copied children replace c's value, so c turns from a leaf into a block.
             t.setNode("c", src);
         },
         "(c(x=1,y(z=2)))"},
        {"set node from a leaf", "c {\n d: 1\n}\n",
         [](BtTagNode& t) {
             BtTagNode src = parse("v: 9\n");
             // A leaf source makes c a leaf and drops c's old children.
             t.setNode("c", src.children()[0]);
         },
         "(c=9)"},
        {"set node from itself", "c {\n d: 1\n}\n", [](BtTagNode& t) { t.setNode("c.e", t); }, "(c(d=1,e(c(d=1))))"},
        {"remove a child by address", "a: 1\nb: 2\n",
         [](BtTagNode& t) {
             BtTagNode* child = t.find("a");
             // removeChild takes the pointer by reference and nulls it once the child has been
             // removed.
             t.removeChild(child);
             EXPECT_EQ(child, nullptr);
             BtTagNode other;
             BtTagNode* stranger = &other;
             // A pointer to a node outside the children removes nothing and is left unchanged.
             t.removeChild(stranger);
             EXPECT_EQ(stranger, &other);
         },
         "(b=2)"},
        {"clear", "a: 1\n", [](BtTagNode& t) { t.clear(); }, "()"},
    };
    for (const EditCase& c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this iteration.
        SCOPED_TRACE(c.name);
        BtTagNode tree = parse(c.document);
        c.edit(tree);
        EXPECT_EQ(draw(tree), c.tree);
    }
}

TEST_F(TagNodeTest, CopyAndEquality) {
    BtTagNode a = parse("x {\n y: 1\n z {\n  w: 2\n }\n}\nv: 3\n");
    BtTagNode b(a);
    EXPECT_TRUE(a == b);
    // The copy reports the kAlive sentinel, as a live node does.
    EXPECT_EQ(b.sentinel(), BtTagNode::kAlive);
    // Changing a value deep inside the copy must leave the original untouched, which the next two
    // checks confirm.
    b.setValue("x.z.w", BtStr("4"));
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.find("x.z.w")->value(), BtStr("2"));  // the copy is deep
    b = a;
    EXPECT_TRUE(a == b);
    // addChild creates a second z under x instead of reusing the existing one, so child counts
    // differ.
    b.addChild("x.z");
    EXPECT_FALSE(a == b);  // child counts differ

    // Equality tells a node with no value apart from one that has a value, and a node always
    // equals itself.
    BtTagNode nullValue, emptyValue;
    nullValue.findOrCreate("k");
    emptyValue.setValue("k", BtStr("v"));
    EXPECT_FALSE(nullValue == emptyValue);
    EXPECT_TRUE(nullValue == nullValue);
}

// An edit given a key or value that the tree itself holds works as with a separate copy.
// The tree is a copy, so that its child vectors are full and the first new child moves
// them (and with them the argument, when it lives there).
struct HeldArgumentCase {
    const char* name;
    const char* document;
    // args is the edited tree itself or a separate copy of it.
    std::function<void(BtTagNode& tree, const BtTagNode& args)> edit;
    const char* tree;
};

TEST_F(TagNodeTest, ArgumentsHeldByTheTreeActAsCopies) {
    // For example, "b2" used as a path names the second b, so a placeholder first b is created
    // before it: "(b2=1,b(),b=1)". In another case, the value to set lives in c.d, which is
    // dropped when c becomes a leaf, yet the result still holds that value.
    const std::vector<HeldArgumentCase> cases = {
        {"value of a sibling", "a: 1\n",
         [](BtTagNode& t, const BtTagNode& args) { t.setValue("b", args.find("a")->value()); }, "(a=1,b=1)"},
        {"value of a child about to go", "c {\n d: v\n}\n",
         [](BtTagNode& t, const BtTagNode& args) { t.setValue("c", args.find("c.d")->value()); }, "(c=v)"},
        {"key as an indexed path, empty value", "b2: 1\n",
         [](BtTagNode& t, const BtTagNode& args) { t.setValue(args.children()[0].key(), BtStr("")); },
         "(b2=1,b())"},
        {"key as path and its own value", "b2: 1\n",
         [](BtTagNode& t, const BtTagNode& args) {
             t.setValue(args.children()[0].key(), args.children()[0].value());
         },
         "(b2=1,b(),b=1)"},
        {"key as path of setNode, sibling as source", "b2: 1\nc {\n d: 1\n}\n",
         [](BtTagNode& t, const BtTagNode& args) { t.setNode(args.children()[0].key(), args.children()[1]); },
         "(b2=1,c(d=1),b(),b(d=1))"},
        {"key as path of setNode, leaf as source", "b2: 1\n",
         [](BtTagNode& t, const BtTagNode& args) { t.setNode(args.children()[0].key(), args.children()[0]); },
         "(b2=1,b(),b=1)"},
        {"dotted key as path of addChild", "p.q: 1\n",
         [](BtTagNode& t, const BtTagNode& args) { t.addChild(args.children()[0].key()); }, "(p.q=1,p(q()))"},
        {"key as path of findOrCreate", "x3: 1\n",
         [](BtTagNode& t, const BtTagNode& args) { t.findOrCreate(args.children()[0].key()); },
         "(x3=1,x(),x(),x())"},
        {"key of the removed node", "a: 1\nb: 2\n",
         [](BtTagNode& t, const BtTagNode& args) { t.remove(args.children()[0].key()); }, "(b=2)"},
    };
    for (const HeldArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BtTagNode parsed = parse(c.document);
        // separate and held start as copies of the same parsed tree, so their results can be
        // compared directly.
        BtTagNode separate(parsed), held(parsed);
        const BtTagNode args(parsed);
        c.edit(separate, args);
        // held is both the tree being edited and the source of the arguments, so every key and
        // value passed in is a reference into the nodes being changed.
        c.edit(held, held);
        EXPECT_EQ(draw(separate), c.tree);
        EXPECT_EQ(draw(held), c.tree);
    }
}

TEST_F(TagNodeTest, Read) {
    // messages lists the posted texts oldest first. Empty values and empty blocks are dropped on
    // read; a line that is neither a leaf nor a block ends only the block it sits in, but at the
    // top it ends the whole read.
    struct {
        const char* name;
        const char* text;
        const char* tree;
        Strings messages;
    } cases[] = {
        {"leaves and blocks", "a: 1\nb {\n c: 2\n d {\n  e: 3\n }\n}\n", "(a=1,b(c=2,d(e=3)))", {}},
        {"empty values and empty blocks are dropped", "a:\nb {\n}\nc {\n d:\n}\ne: 1\n", "(e=1)", {}},
        {"an error in a block ends that block only",
         "b {\n c: 1\n oops\n d: 2\n}\ne: 3\n",
         "(b(c=1),e=3)",
         {"No ':' or '{' following tag 'oops'."}},
        {"an error at the top ends the reading",
         "a: 1\noops\nb: 2\n",
         "(a=1)",
         {"No ':' or '{' following tag 'oops'."}},
        {"last closing line without line end", "b {\n c: 1\n}", "(b(c=1))", {}},
        {"value continued on the last line", "a: 1 \\", "(a=1)", {}},
        {"repeated keys stay in order", "k: 1\nj: 2\nk: 3\n", "(k=1,j=2,k=3)", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture clears messages only once per test, so each case clears them itself.
        BtGlobalMessages.clear();
        BtTagNode root = parse(c.text);
        EXPECT_EQ(draw(root), c.tree);
        EXPECT_EQ(globalTexts(), c.messages);
    }
}

TEST_F(TagNodeTest, WriteAndReadBack) {
    BtTagNode root;
    root.setValue("name", BtStr("walk cycle"));
    root.setValue("scale.x", BtStr("1.5"));
    root.setValue("scale.y", BtStr("2"));
    // A value with several lines is written with a backslash ending every line but the last.
    root.setValue("notes", BtStr("first line\nsecond line"));
    // An empty block is written as an opening line and a closing line, even though reading drops
    // it.
    root.addChild("empty");
    // A value three levels down creates both parent blocks, and they are written nested with two
    // spaces per level.
    root.setValue("deep.er.est", BtStr("v"));
    const char* expected =
        "name: walk cycle\n"
        "scale {\n"
        "  x: 1.5\n"
        "  y: 2\n"
        "}\n"
        "notes: first line\\\n"
        "second line\n"
        "empty {\n"
        "}\n"
        "deep {\n"
        "  er {\n"
        "    est: v\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(written(root), expected);

    BtTagNode back = parse(written(root));
    root.remove("empty");  // an empty block reads back as nothing
    EXPECT_TRUE(back == root) << draw(back) << " vs " << draw(root);

    std::ostringstream out;
    BtStr indent("   ");  // three characters: level 1
    // Written alone, the node's line gets two spaces and its children get four.
    root.find("scale")->write(out, &indent);
    EXPECT_EQ(out.str(), "  scale {\n    x: 1.5\n    y: 2\n  }\n");
}

TEST_F(TagNodeTest, ValueEndingInABraceStaysAValueInsideABlock) {
    BtTagNode root;
    // Inside a block a value ending in "{" could read as a nested block, so it is written with a
    // trailing backslash and an empty continuation line; after reading back, the tree is equal to
    // the original.
    root.setValue("outer.open", BtStr("x {"));
    root.setValue("outer.after", BtStr("y"));
    EXPECT_EQ(written(root), "outer {\n  open: x {\\\n\n  after: y\n}\n");
    BtTagNode back = parse(written(root));
    EXPECT_TRUE(back == root) << draw(back);
}

TEST_F(TagNodeTest, Writer) {
    std::ostringstream out;
    // The writer's second argument is an indent level; level 1 puts two spaces before each entry.
    BtTagWriter w(out, 1);
    w.writeValue("k", "one\ntwo");
    w.writeValue("e", "");
    // A value made only of line ends is written as an empty value.
    w.writeValue("n", "\n\n");
    // A continuation line keeps its leading blanks and is not indented by the writer.
    w.writeValue("g", "a\n  b");
    w.writeHex("h", 255, false);
    // The last argument adds the 0x prefix; both forms write lowercase hex digits.
    w.writeHex("p", 255, true);
    out << 10 << "\n";  // the stream is decimal again
    // writeQuoted wraps the text in double quotes and puts a backslash before each backslash and
    // each quote.
    w.writeQuoted("q", BtStr("a\\b\"c"));
    // A point is written as three space-separated numbers with no trailing zeros.
    w.writePoint("pt", BtPoint(1, -2.5f, 0));
    // Every line of the block text is placed at the block's inner indent exactly as given, so the
    // nested l2 block is not indented further, and the empty line is dropped.
    w.writeBlock("blk", BtStr("l1: x\n\nl2 {\nm: y\n}"));
    // The timecode is written as four two-digit fields separated by colons.
    w.writeTimecode("tc", ((3723 * 157 + 4) * 158 + 2), false);
    EXPECT_EQ(out.str(),
              "  k: one\\\ntwo\n"
              "  e: \n"
              "  n: \n"
              "  g: a\\\n  b\n"
              "  h: ff\n"
              "  p: 0xff\n"
              "10\n"
              "  q: \"a\\\\b\\\"c\"\n"
              "  pt: 1 -2.5 0\n"
              "  blk {\n"
              "    l1: x\n"
              "    l2 {\n"
              "    m: y\n"
              "    }\n"
              "  }\n"
              "  tc: 01:02:03:04\n");
}

// A value the writer refuses posts its error, writes nothing and fails the stream, so
// that a caller testing the stream sees the write failed.
TEST_F(TagNodeTest, RefusedValuesFailTheStream) {
    // HALVO_VALF and nanf give the non-finite coordinates that writePoint must refuse.
    const float inf = HUGE_VALF, nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<void(BtTagWriter&)> write;
        const char* message;
    };
    const char* unwritable = "The value of \"k\" cannot be written so that it reads back.";
    const char* notFinite = "The value of \"k\" is not a finite number.";
    // Leading or trailing blanks, and a "{" followed by a "#", would not come back unchanged from
    // the reader, so they are refused. writePath and node writes go through the same check as
    // writeValue.
    const std::vector<Case> cases = {
        {"leading blank", [](BtTagWriter& w) { w.writeValue("k", " v"); }, unwritable},
        {"trailing blank", [](BtTagWriter& w) { w.writeValue("k", "v\t"); }, unwritable},
        {"brace before a comment", [](BtTagWriter& w) { w.writeValue("k", "a { # c"); }, unwritable},
        {"path, through writeValue", [](BtTagWriter& w) { w.writePath("k", BtStr("dir ")); }, unwritable},
        {"infinite x", [=](BtTagWriter& w) { w.writePoint("k", BtPoint(inf, 0, 0)); }, notFinite},
        {"infinite y", [=](BtTagWriter& w) { w.writePoint("k", BtPoint(0, -inf, 0)); }, notFinite},
        {"not a number z", [=](BtTagWriter& w) { w.writePoint("k", BtPoint(0, 0, nan)); }, notFinite},
        {"node written through a writer",
         [](BtTagWriter& w) {
             BtTagNode root;
             root.setValue("k", BtStr("v "));
             root.children()[0].write(w);
         },
         unwritable},
        {"value inside a block",
         [](BtTagWriter& w) {
             BtTagNode root;
             root.setValue("b.k", BtStr(" v"));
             root.writeChildren(w);
         },
         unwritable},
        {"node written to a stream",
         [](BtTagWriter& w) {
             BtTagNode root;
             root.setValue("k", BtStr("a{#"));
             // Writing a node to a bare stream with a null indent refuses the same value as
             // writing through a writer.
             root.children()[0].write(w.stream(), nullptr);
         },
         unwritable},
        // Lines the reader would not give back: an empty one (the writer would drop it),
        // a last line end or a first one (stripped), a CR (a line end to the reader).
        {"empty line", [](BtTagWriter& w) { w.writeValue("k", "a\n\nb"); }, unwritable},
        {"last line end", [](BtTagWriter& w) { w.writeValue("k", "a\nb\n"); }, unwritable},
        {"first line end", [](BtTagWriter& w) { w.writeValue("k", "\na"); }, unwritable},
        {"CR LF lines", [](BtTagWriter& w) { w.writeValue("k", "a\r\nb"); }, unwritable},
        {"brace before a comment on a later line", [](BtTagWriter& w) { w.writeValue("k", "a\nb { #c"); },
         unwritable},
        {"quoted text with a line end", [](BtTagWriter& w) { w.writeQuoted("k", BtStr("a\nb")); }, unwritable},
        {"multi-line value in a tree",
         [](BtTagWriter& w) {
             BtTagNode root;
             root.setValue("ok", BtStr("fine"));
             root.setValue("k", BtStr("a\n\nb"));
             root.writeChildren(w);
         },
         unwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        std::ostringstream out;
        BtTagWriter writer(out);
        c.write(writer);
        // Refusal sets failbit only; badbit stays clear, because nothing is wrong with the stream
        // itself.
        EXPECT_TRUE(out.fail());
        EXPECT_FALSE(out.bad());
        // Not even the key of a refused entry reaches the stream.
        EXPECT_EQ(out.str().find("k:"), std::string::npos) << out.str();
        EXPECT_EQ(globalTexts(), Strings{c.message});
    }
    // A value it writes leaves the stream good.
    std::ostringstream out;
    BtTagWriter writer(out);
    // "v {" has no comment after the brace and sits at the top, so it is written, and the stream
    // stays good.
    writer.writeValue("k", "v {");
    writer.writePoint("p", BtPoint(1, 2, 3));
    EXPECT_TRUE(out.good());
}

// The reader keeps keys as they stand and drops empty nodes, so an indexed path whose
// earlier nodes are empty would name nothing after a write and read back: such a tree is
// refused whole; one whose nodes all come back is written and reads back the same.
TEST_F(TagNodeTest, IndexedNodesAfterEmptyOnesAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> values;  // path, value
        const char* refusedKey;                                   // null: written
    };
    // Setting k2 creates an empty k before it; the reader would drop that k, and b would then come
    // back as the first k, so the tree is refused and k is named. When every earlier k ends up
    // with a value, as in the last two cases, the tree is written.
    const std::vector<Case> cases = {
        {"second of a key inside a block", {{"blk.k2", "b"}}, "k"},
        {"second of a key at the top", {{"k2", "b"}}, "k"},
        {"third, with the second given", {{"blk.k2", "b"}, {"blk.k3", "c"}}, "k"},
        {"deeper", {{"a.b.k3", "c"}, {"a.b.k", "a"}}, "k"},
        {"every one given", {{"blk.k", "a"}, {"blk.k2", "b"}, {"k", "x"}, {"k2", "y"}}, nullptr},
        {"an empty node after the valued ones", {{"blk.k", "a"}, {"blk.k3", "c"}, {"blk.k2", "b"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BtTagNode root;
        // Paths are set in the order listed, so the placeholders created by one call may be filled
        // by a later one.
        for (const auto& [path, value] : c.values) root.setValue(BtStr(path), BtStr(value));
        std::ostringstream out;
        // A refused tree must leave the stream empty, not merely partly written.
        root.writeChildren(out, nullptr);
        if (c.refusedKey) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(globalTexts(), Strings{"The key \"" + std::string(c.refusedKey) +
                                             "\" cannot be written so that it reads back."});
            continue;
        }
        EXPECT_TRUE(out.good());
        BtTagNode back = parse(out.str());
        EXPECT_TRUE(back == root) << draw(back) << " against " << draw(root);
        for (const auto& [path, value] : c.values) {
            // Each path given must find its own value again after the round trip.
            const BtTagNode* node = back.find(BtStr(path));
            ASSERT_NE(node, nullptr) << path;
            EXPECT_STREQ(node->value().c_str(), value);
        }
    }
    // A node written alone is checked the same way.
    BtTagNode root;
    root.setValue("blk.k2", BtStr("b"));
    std::ostringstream out;
    // Writing the block alone with write refuses it in the same way, leaving nothing written.
    root.children()[0].write(out, nullptr);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.str(), "");
}

// A block text is written only when reading the block back gives the text's own entries:
// otherwise nothing is written, an error is posted and the stream fails, so the entry
// after the block is never swallowed.
TEST_F(TagNodeTest, BlockTextsThatDoNotReadBackAreRefused) {
    const char* refusedMessage = "The value of \"blk\" cannot be written so that it reads back.";
    struct Case {
        const char* name;
        std::string text;
        bool written;
    };
    // Text is written only when it is complete leaf and block lines that reread as the same
    // entries. Anything that would open, close or continue past the block's own end, or a line
    // that is neither leaf nor block, is refused.
    const std::vector<Case> cases = {
        {"entries", "a: 1\nb: two words", true},
        {"nested block", "a {\nb: 1\n}\nc: 2", true},
        {"comment and empty lines", "# note\n\na: 1\n", true},
        {"value ending in a brace", "a: {", false},
        {"closing line", "a: 1\n}\nb: 2", false},
        {"lone opening brace", "{", false},
        {"line ending in a brace", "a {", false},
        {"line ending in a backslash", "a: 1\\", false},
        {"continued value", "a: 1\\\n  2", false},
        {"neither leaf nor block", "hello world", false},
        {"text after an opening brace", "a { b", false},
        {"text after a closing brace", "a {\nb: 1\n} c", false},
        {"CR inside a line", "a: 1\rb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        std::ostringstream out;
        BtTagWriter w(out, 1);
        // The length is passed so the text is taken exactly as given.
        w.writeBlock("blk", BtStr(c.text.data(), int(c.text.size())));
        if (!c.written) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(globalTexts(), Strings{refusedMessage});
            continue;
        }
        EXPECT_TRUE(out.good());
        EXPECT_EQ(globalTexts(), Strings{});
        // Read back: the block, then the entry after it.
        w.writeValue("after", "z");
        std::istringstream in(out.str());
        BtStr tag, value;
        // leaf starts true so that the check below proves BtReadTag cleared it for the block.
        bool leaf = true;
        ASSERT_TRUE(BtReadTag(in, tag, value, &leaf));
        EXPECT_STREQ(tag.c_str(), "blk");
        EXPECT_FALSE(leaf);
        // For a block, BtReadTag returns the inner text as the value, and that text is parsed
        // again here.
        BtTagNode fromBlock = parse(value.c_str());
        BtTagNode fromText = parse(c.text);
        EXPECT_TRUE(fromBlock == fromText) << draw(fromBlock) << " against " << draw(fromText);
        BtStr next, nextValue;
        ASSERT_TRUE(BtReadTag(in, next, nextValue, &leaf));
        EXPECT_STREQ(next.c_str(), "after");
        EXPECT_STREQ(nextValue.c_str(), "z");
        EXPECT_EQ(globalTexts(), Strings{});
    }
}

// Quoted texts come back through the quoted-text reader at the top level and inside a
// block, where a "{" before a "#" would otherwise open a nested block.
TEST_F(TagNodeTest, QuotedTextsReadBackInsideABlock) {
    // The texts mix quotes, backslashes, braces and "#" in each order, plus the empty text.
    const char* const texts[] = {"plain", "a\\b\"c", "\\\"", "\\\\\"", "{", "}", "# c", "x{y#", "a #{", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        BtGlobalMessages.clear();
        std::ostringstream out;
        BtTagWriter w(out);
        w.writeQuoted("top", BtStr(text));
        // openBlock returns whether the block was opened; closeBlock must follow once its entries
        // are written.
        ASSERT_TRUE(w.openBlock("blk"));
        w.writeQuoted("q", BtStr(text));
        w.closeBlock();
        w.writeValue("after", "z");
        ASSERT_TRUE(out.good());
        std::istringstream in(out.str());
        BtStr tag, value, got;
        // leaf starts false so that the check below proves BtReadTag set it for a leaf.
        bool leaf = false;
        ASSERT_TRUE(BtReadTag(in, tag, value, &leaf));
        ASSERT_TRUE(leaf);
        // BtStrReadDoubleQuoted undoes writeQuoted, so it must give back the original text.
        ASSERT_TRUE(BtStrReadDoubleQuoted(value, got, BtGlobalMessages));
        EXPECT_STREQ(got.c_str(), text);
        ASSERT_TRUE(BtReadTag(in, tag, value, &leaf));
        ASSERT_FALSE(leaf);
        // The inner text of the block is read as a stream of its own, as the nested reader would
        // see it.
        std::istringstream block(value.c_str());
        BtStr inner, innerValue;
        ASSERT_TRUE(BtReadTag(block, inner, innerValue, &leaf));
        EXPECT_STREQ(inner.c_str(), "q");
        BtStr fromBlock;
        ASSERT_TRUE(BtStrReadDoubleQuoted(innerValue, fromBlock, BtGlobalMessages));
        EXPECT_STREQ(fromBlock.c_str(), text);
        ASSERT_TRUE(BtReadTag(in, tag, value, &leaf));
        EXPECT_STREQ(tag.c_str(), "after");
        EXPECT_EQ(globalTexts(), Strings{});
    }
    // No written form gives these back: a "{" before a "#" opens a nested block inside
    // one. Refused, with nothing written.
    const std::string refused[] = {"x{ #y", "{#", "a{\t#b", "{ # {#"};
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        BtGlobalMessages.clear();
        std::ostringstream out;
        BtTagWriter w(out, 2);
        w.writeQuoted("k", BtStr(text.data(), int(text.size())));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(globalTexts(), Strings{"The value of \"k\" cannot be written so that it reads back."});
    }
}

// Keys the reader would strip, split or take for something else are refused by the entry
// writers (nothing of the entry is written); keys it can give back are written. A tree
// with blocks nested deeper than the reader reads is refused whole.
TEST_F(TagNodeTest, RefusedKeysAndNesting) {
    struct Case {
        const char* key;
        bool leaf;  // written as a leaf (else as a block)
        bool ok;    // written and read back
    };
    // Keys with a ':', leading or trailing blanks, a line end, or a leading '#' or '}' are
    // refused. Inside a key, '{' is refused only for blocks, and for leaves only when a "#"
    // follows it. The key is read back whole, including an empty key.
    const Case cases[] = {
        {"a:b", true, false},  {"a:b", false, false},  {" a", true, false},       {"a\t", false, false},
        {"#a", true, false},   {"}a", true, false},    {"a\nb", true, false},     {"a\rb", false, false},
        {"a{b", false, false}, {"a{ #b", true, false}, {"a{b", true, true},       {"a}b", false, true},
        {"a#b", true, true},   {"a#b", false, true},   {"", true, true},          {"", false, true},
        {"a\\", true, true},   {"a\\", false, true},   {"\"q\" 'x'", true, true}, {"caf\xc3\xa9", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.leaf ? " leaf" : " block"));
        BtGlobalMessages.clear();
        std::ostringstream out;
        {
            BtTagWriter w(out);
            w.writeValue("first", "1");
            if (c.leaf) {
                w.writeValue(BtStr(c.key), "v");
            } else if (w.openBlock(BtStr(c.key))) {
                w.writeValue("inner", "v");
                w.closeBlock();
            }
        }
        if (c.ok) {
            EXPECT_TRUE(out.good());
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
            BtTagNode back = parse(out.str());
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
            ASSERT_EQ(back.childCount(), 2);
            // The key read back must equal the key written, character for character.
            EXPECT_EQ(std::string(back.children()[1].key().c_str()), c.key);
        } else {
            EXPECT_TRUE(out.fail());
            // The entry written before the refused one stays; only the refused entry is missing.
            EXPECT_EQ(out.str(), "first: 1\n");
            EXPECT_EQ(globalTexts(), Strings{"The key \"" + std::string(c.key) +
                                             "\" cannot be written so that it reads back."});
        }
    }

    // Nesting: a chain of blocks one deeper than the reader reads is refused whole.
    for (int depth : {BtTagNode::kMaxReadDepth - 1, BtTagNode::kMaxReadDepth}) {
        SCOPED_TRACE(depth);
        BtGlobalMessages.clear();
        BtTagNode root;
        root.setValue("top", BtStr("1"));
        // The chain has depth nested blocks named b, with the leaf in the deepest one.
        BtTagNode* node = root.addChild("b");
        for (int i = 1; i < depth; ++i) node = node->addChild("b");
        node->setValue("leaf", BtStr("1"));
        std::ostringstream out;
        root.writeChildren(out, nullptr);
        // One less than kMaxReadDepth writes, while kMaxReadDepth is refused with nothing written.
        if (depth < BtTagNode::kMaxReadDepth) {
            EXPECT_TRUE(out.good());
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
        } else {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(globalTexts(), Strings{"The block \"b\" is nested more than 63 deep to be read back."});
        }
    }
}

TEST_F(TagNodeTest, WritePathUsesTheDataDirectoryVariable) {
    // The variable's old value is saved so the environment can be restored after the writes.
    const char* saved = std::getenv("HALVO_DATA_DIR");
    std::string savedValue = saved ? saved : "";
    setenv("HALVO_DATA_DIR", "/data/dir/", 1);
    std::ostringstream out;
    BtTagWriter w(out);
    // A path inside the data directory is written as the variable reference plus the rest of the
    // path; the other path is outside it and is written unchanged.
    w.writePath("model", BtStr("/data/dir/models/m.mdl"));
    w.writePath("other", BtStr("/elsewhere/m.mdl"));
    // Restoring before the expectations leaves the environment as it was for the tests that
    // follow.
    if (saved)
        setenv("HALVO_DATA_DIR", savedValue.c_str(), 1);
    else
        unsetenv("HALVO_DATA_DIR");
    EXPECT_EQ(out.str(), "model: $HALVO_DATA_DIR/models/m.mdl\nother: /elsewhere/m.mdl\n");
}

// Trees built level by level may be deeper than any path or document: they are copied,
// compared and destroyed without recursion.
TEST_F(TagNodeTest, DeepTreesNeedNoRecursion) {
    BtTagNode root;
    BtTagNode* node = &root;
    // Each addChild returns the new child, so this builds a single chain 100000 blocks deep.
    for (int i = 0; i < 100000; ++i) node = node->addChild("a");
    node->setValue("leaf", BtStr("v"));
    // Copying, comparing, assigning and finally destroying the chain at the end of the test all
    // cover the full depth.
    BtTagNode copy(root);
    EXPECT_TRUE(copy == root);
    // Only the original's leaf changes, so this shows that the copy shares none of its nodes.
    node->setValue("leaf", BtStr("w"));
    EXPECT_FALSE(copy == root);
    copy = root;
    EXPECT_TRUE(copy == root);
}

// A path from a file names nodes at most kTagMaxPathDepth deep: the component at that
// depth is the rest of the path. Such a tree writes and reads back.
TEST_F(TagNodeTest, LongPathsStopAtTheDepthLimit) {
    std::string path = "a";
    // The path has 100000 components, each "a".
    for (int i = 1; i < 100000; ++i) path += ".a";
    // Each ".a" is two characters, so this skips the first kTagMaxPathDepth-1 components. With a
    // limit of 3, "a.a.a.a.a".substr(4) gives "a.a.a", the third component onward.
    std::string rest = path.substr(2 * (kTagMaxPathDepth - 1));
    BtTagNode root;
    root.setValue(BtStr(path.c_str()), BtStr("v"));
    // Looking up the same long path must land on the node that setValue made.
    ASSERT_NE(root.find(BtStr(path.c_str())), nullptr);
    EXPECT_EQ(root.find(BtStr(path.c_str()))->value(), BtStr("v"));
    const BtTagNode* n = &root;
    int depth = 0;
    // The walk follows single valueless children and stops at the leaf, so depth counts every
    // level down to and including the leaf.
    while (n->childCount() == 1 && n->value().isNull()) {
        n = &n->children()[0];
        ++depth;
    }
    EXPECT_EQ(depth, kTagMaxPathDepth);
    EXPECT_EQ(std::string(n->key().c_str()), rest);

    // A leaf whose key contains dots writes and reads back without messages.
    BtTagNode back = parse(written(root));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_TRUE(back == root);

    root.addChild(BtStr(path.c_str()));  // beside the leaf, not below it
    EXPECT_EQ(root.countAt(BtStr(path.c_str())), 2);
    // Appending 2 names the second node with the last component, which is the empty node just
    // added.
    root.remove(BtStr((path + "2").c_str()));
    // Clearing the leaf's value removes it and every parent block it leaves empty.
    root.setValue(BtStr(path.c_str()), BtStr(""));
    EXPECT_EQ(draw(root), "()");
}

// Blocks nested deeper than the limit are not read: one message, and reading goes on after
// the block.
TEST_F(TagNodeTest, ReadStopsNestingAtTheLimit) {
    std::string nested, closing;
    // Five more than kMaxReadDepth opening lines, then a leaf and the matching closing lines.
    for (int i = 0; i < BtTagNode::kMaxReadDepth + 5; ++i) {
        nested += "b {\n";
        closing += "}\n";
    }
    // The over-deep block is skipped whole, along with its leaf, and reading resumes at "after".
    BtTagNode root = parse("top: 1\n" + nested + "leaf: 1\n" + closing + "after: 2\n");
    EXPECT_EQ(globalTexts(), Strings{"Blocks nested more than 64 deep at tag 'b'."});
    EXPECT_EQ(draw(root), "(top=1,after=2)");

    BtGlobalMessages.clear();
    nested.clear();
    closing.clear();
    // One less than kMaxReadDepth levels reads without messages.
    for (int i = 0; i < BtTagNode::kMaxReadDepth - 1; ++i) {
        nested += "b {\n";
        closing += "}\n";
    }
    root = parse(nested + "leaf: 1\n" + closing);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    std::string path = "b";
    // The path has kMaxReadDepth-1 b components, one per block, before the leaf.
    for (int i = 1; i < BtTagNode::kMaxReadDepth - 1; ++i) path += ".b";
    ASSERT_NE(root.find(BtStr((path + ".leaf").c_str())), nullptr);
}

// A wide node (many user keys, many of them repeated) edited at random: every look-up by
// key and index, every count and the order of the children stay those of a plain scan of
// the children in order, through edits, copies, moves and a write and read back.
TEST_F(TagNodeTest, WideNodesFindLikeAScanInOrder) {
    struct Entry {
        std::string key, value;  // value "" for a node without value
    };
    // model mirrors the top-level children in order, and each operation below updates it as the
    // tree edit should.
    std::vector<Entry> model;  // the top-level children as the scan sees them
    // Gives the position of the index-th child (counting from 1) with key, or -1 when there are
    // fewer.
    auto modelNth = [&](const std::string& key, int index) {
        int seen = 0;
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].key == key && ++seen == index) return int(i);
        return -1;
    };
    auto modelCount = [&](const std::string& key) {
        int n = 0;
        for (const Entry& e : model) n += e.key == key;
        return n;
    };
    // scanNth is the plain scan that the node's own lookups must match.
    auto scanNth = [](const BtTagNode& node, const std::string& key, int index) -> const BtTagNode* {
        int seen = 0;
        for (const BtTagNode& child : node.children())
            if (child.key() == key.c_str() && ++seen == index) return &child;
        return nullptr;
    };
    std::vector<std::string> keys;
    // Keys end in a letter, so that the index appended to a path is read as one.
    for (int k = 0; k < 60; ++k) keys.push_back("user" + std::to_string(k % 45) + (k >= 45 ? "_key" : "key"));
    auto drawModel = [&] {
        std::string out = "(";
        for (size_t i = 0; i < model.size(); ++i)
            out += (i ? "," : "") + model[i].key + (model[i].value.empty() ? "()" : "=" + model[i].value);
        return out + ")";
    };
    auto expectSame = [&](const BtTagNode& root, const char* when) {
        SCOPED_TRACE(when);
        // The whole drawn tree must match the model before any lookup is checked.
        ASSERT_EQ(draw(root), std::string(root.key().isNull() ? "" : root.key().c_str()) + drawModel());
        for (const std::string& key : keys) {
            const int count = modelCount(key);
            EXPECT_EQ(root.countAt(BtStr(key.c_str())), count) << key;
            // Checking index count+1 as well makes sure a lookup one past the last match finds
            // nothing.
            for (int index = 1; index <= count + 1; ++index) {
                const std::string path = index == 1 ? key : key + std::to_string(index);
                const BtTagNode* found = root.find(BtStr(path.c_str()));
                EXPECT_EQ(found, scanNth(root, key, index)) << path;
                const int at = modelNth(key, index);
                // Subtracting the start of the children array gives the found node's position,
                // compared with the model's.
                EXPECT_EQ(found ? int(found - root.children().data()) : -1, at) << path;
            }
        }
    };

    BtTagNode root;
    // A fixed seed makes every run do the same edits.
    std::mt19937 random(50);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int step = 0; step < 2000; ++step) {
        const std::string key = keys[size_t(pick(int(keys.size())))];
        const int index = 1 + pick(4);
        const std::string path = index == 1 ? key : key + std::to_string(index);
        // Out of ten outcomes, four add a child, two set a value, one finds or creates, two remove
        // by path and one removes a random child by address.
        switch (pick(10)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                root.addChild(BtStr(key.c_str()));
                model.push_back({key, ""});
                break;
            }
            case 4:
            case 5: {
                const std::string value = "v" + std::to_string(step);
                root.setValue(BtStr(path.c_str()), BtStr(value.c_str()));
                // setValue at an index past the current count appends empty children first. For
                // example, with one child keyed k and index 3, two are appended and the third gets
                // the value.
                for (int n = modelCount(key); n < index; ++n) model.push_back({key, ""});
                model[size_t(modelNth(key, index))].value = value;
                break;
            }
            case 6: {
                root.findOrCreate(BtStr(path.c_str()));
                for (int n = modelCount(key); n < index; ++n) model.push_back({key, ""});
                break;
            }
            case 7:
            case 8: {
                root.remove(BtStr(path.c_str()));
                const int at = modelNth(key, index);
                // Removing an index that is not there leaves the model, as the tree, unchanged.
                if (at >= 0) model.erase(model.begin() + at);
                break;
            }
            default: {
                if (model.empty()) break;
                const int at = pick(int(model.size()));
                // children() is read-only here, and removeChild needs a mutable pointer that it
                // can null.
                BtTagNode* child = const_cast<BtTagNode*>(&root.children()[size_t(at)]);
                root.removeChild(child);
                model.erase(model.begin() + at);
                break;
            }
        }
        // The full comparison runs every 400 steps, five times in 2000 steps.
        if (step % 400 == 399) expectSame(root, "after edits");
    }
    // More than 200 children shows that the node really became wide.
    ASSERT_GT(model.size(), 200u);
    expectSame(root, "at the end");
    const BtTagNode copy(root);
    expectSame(copy, "copied");
    // root is not used after the move; only the moved-to node is checked.
    BtTagNode moved(std::move(root));
    expectSame(moved, "moved");
    BtTagNode assigned;
    assigned = copy;
    expectSame(assigned, "assigned");

    // Empty blocks are not read back, so valued children after them would come back at
    // other indexes: such a tree is refused. Without its empty blocks it reads back whole.
    {
        std::ostringstream out;
        copy.writeChildren(out, nullptr);
        // The copy still holds empty children before valued ones, so the whole write is refused.
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(BtHasGlobalError());
        BtGlobalMessages.clear();
    }
    BtTagNode valued(copy);
    // Children are removed from the back, so the positions still to be visited do not shift.
    for (size_t i = valued.children().size(); i-- > 0;) {
        BtTagNode* child = const_cast<BtTagNode*>(&valued.children()[i]);
        if (child->value().isNull()) valued.removeChild(child);
    }
    BtTagNode reread = parse(written(valued));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    // The model drops its valueless entries in the same way, keeping the remaining ones in order.
    std::erase_if(model, [](const Entry& e) { return e.value.empty(); });
    expectSame(reread, "read back");

    // A node taking another's children by setNode is indexed like the original.
    BtTagNode holder;
    // setNode copies reread's children into a new "wide" child, whose lookups must still follow
    // scan order.
    holder.setNode(BtStr("wide"), reread);
    const BtTagNode* wide = holder.find(BtStr("wide"));
    ASSERT_NE(wide, nullptr);
    expectSame(*wide, "set as a node");
}

}  // namespace
