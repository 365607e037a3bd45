// Assigning to a child that a find handed out gives it the assigned node's key: lookups by
// key then answer alike in narrow and wide nodes (wide ones keep an index by key).
#include "toolkit/tag_node.h"
#include "toolkit/string_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tag_key_assignment {

BtTagNode wideNode(int width) {
    BtTagNode doc;
    for (int i = 0; i < width; ++i) doc.setValue(BtStr().format("k%d_", i), BtStr("v"));
    return doc;
}

struct AssignCase {
    const char* name;
    std::function<void(BtTagNode& target, BtTagNode& source)> assign;
};

TEST(TagTreeKeyAssignment, FindsFollowTheAssignedKey) {
    const AssignCase kinds[] = {
        {"copy assignment", [](BtTagNode& t, BtTagNode& s) { t = s; }},
        {"move assignment", [](BtTagNode& t, BtTagNode& s) { t = std::move(s); }},
    };
    for (int width : {5, 16, 40}) {
        for (const AssignCase& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + ", width " + std::to_string(width));
            BtTagNode doc = wideNode(width);
            BtTagNode source;
            source.setValue("zz.inner", BtStr("w"));
            kind.assign(*doc.find("k1_"), *source.find("zz"));

            const BtTagNode* moved = doc.find("zz");
            ASSERT_NE(moved, nullptr);
            EXPECT_EQ(moved->key(), BtStr("zz"));
            EXPECT_EQ(doc.find("zz.inner")->value(), BtStr("w"));
            EXPECT_EQ(doc.find("k1_"), nullptr);
            EXPECT_EQ(doc.countAt("zz"), 1);
            EXPECT_EQ(doc.countAt("k1_"), 0);
            EXPECT_EQ(doc.findOrCreate("zz"), moved);
            EXPECT_EQ(doc.childCount(), width);
            // The other children are found where they are.
            EXPECT_EQ(doc.find("k0_"), &doc.children()[0]);
            EXPECT_EQ(doc.find(BtStr().format("k%d_", width - 1)), &doc.children()[size_t(width - 1)]);
            // Removing the assigned node by its new key leaves the others indexed.
            doc.remove("zz");
            EXPECT_EQ(doc.find("zz"), nullptr);
            EXPECT_EQ(doc.childCount(), width - 1);
            EXPECT_EQ(doc.find("k2_"), &doc.children()[1]);
        }
    }
}

// A key given to a child of a wide node deep in the tree, then looked up through a path.
TEST(TagTreeKeyAssignment, DeepWideNode) {
    BtTagNode doc;
    for (int i = 0; i < 30; ++i) doc.setValue(BtStr().format("a.b.c%d_", i), BtStr("1"));
    BtTagNode source;
    source.setValue("renamed", BtStr("2"));
    *doc.find("a.b.c7_") = source.children()[0];
    ASSERT_NE(doc.find("a.b.renamed"), nullptr);
    EXPECT_EQ(doc.find("a.b.renamed")->value(), BtStr("2"));
    EXPECT_EQ(doc.find("a.b.c7_"), nullptr);
    EXPECT_EQ(doc.countAt("a.b.renamed"), 1);
}

}  // namespace tag_key_assignment

namespace tag_key_assignment {

// Reading into a wide node from a stream over the text of one of its own values: the
// children the read appends move the node's children, never the text being read.
TEST(TagTreeKeyAssignment, ReadFromOwnValueText) {
    BtTagNode doc = wideNode(20);
    doc.setValue("text", BtStr("x {\n c: 2\n}\nk3_: 9\n"));
    BtTagNode copy = doc;
    const BtStr separate(copy.find("text")->value().c_str());
    {
        BtISStream in(doc.find("text")->value().c_str());
        doc.read(in);
    }
    {
        BtISStream in(separate.c_str());
        copy.read(in);
    }
    EXPECT_TRUE(doc == copy);
    EXPECT_EQ(doc.childCount(), 23);
    EXPECT_EQ(doc.find("x.c")->value(), BtStr("2"));
    EXPECT_EQ(doc.countAt("k3_"), 2);
}

}  // namespace tag_key_assignment
