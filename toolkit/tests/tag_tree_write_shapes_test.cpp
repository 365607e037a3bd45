// Tag trees of shapes the text has no form for: a node holding both a value and children,
// and a node without key written as an entry. The writer refuses them (an error, a failed
// stream, nothing written) instead of writing a text that reads back as another tree.
#include "toolkit/tag_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "toolkit/message_list.h"

namespace tag_write_shapes {

class TagTreeWriteShapes : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

struct ShapeCase {
    const char* name;
    std::function<void(BtTagNode&)> build;  // on an empty document
    bool whole;                              // write the root itself, not its children
    const char* message;                     // the error posted
};

TEST_F(TagTreeWriteShapes, RefusedWithoutWritingAnything) {
    const ShapeCase cases[] = {
        {"a leaf given a child",
         [](BtTagNode& t) {
             t.setValue("a", BtStr("v"));
             t.addChild("a.b")->setValue("c", BtStr("x"));
         },
         false, "The entry \"a\" has both a value and children, which cannot be written so that they read back."},
        {"a leaf given a child, deep and after other entries",
         [](BtTagNode& t) {
             t.setValue("first", BtStr("1"));
             t.setValue("p.q.r", BtStr("v"));
             t.addChild("p.q.r.s");
         },
         false, "The entry \"r\" has both a value and children, which cannot be written so that they read back."},
        {"a document written as an entry",
         [](BtTagNode& t) { t.setValue("x", BtStr("1")); }, true,
         "A node without key cannot be written as an entry."},
        {"an empty document written as an entry", [](BtTagNode&) {}, true,
         "A node without key cannot be written as an entry."},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BtTagNode doc;
        c.build(doc);
        std::ostringstream out;
        if (c.whole)
            doc.write(out, nullptr);
        else
            doc.writeChildren(out, nullptr);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        ASSERT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(BtGlobalMessages.head()->text(), BtStr(c.message));
        EXPECT_FALSE(BtGlobalMessages.head()->hasOlder());
    }
}

// The same trees in the usual shapes still write and read back as they were.
TEST_F(TagTreeWriteShapes, UsualShapesStillReadBack) {
    BtTagNode doc;
    doc.setValue("a", BtStr("v"));
    doc.setValue("p.q.r", BtStr("w"));
    doc.addChild("p.q.s")->setValue("t", BtStr("x"));
    std::ostringstream out;
    doc.writeChildren(out, nullptr);
    ASSERT_FALSE(out.fail());
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    BtTagNode back;
    std::istringstream in(out.str());
    back.read(in);
    EXPECT_TRUE(back == doc) << out.str();

    // A node with a key, written whole.
    std::ostringstream one;
    doc.find("p")->write(one, nullptr);
    EXPECT_FALSE(one.fail());
    EXPECT_EQ(one.str(), "p {\n  q {\n    r: w\n    s {\n      t: x\n    }\n  }\n}\n");
}

}  // namespace tag_write_shapes
