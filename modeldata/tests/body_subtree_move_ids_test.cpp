// Moving a body subtree out of a table whose ids a caller edited by hand: a body that is not
// the one stored under its id must never end up held by both tables.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "modeldata/tests/model_data_edit_test_util.h"

namespace md_subtree_move_ids {

using mdedit::AddBody;
using mdedit::TakeMessages;

class BodySubtreeMoveIdsTest : public mdedit::ModelDataFixture {};

// 0 root; 1 "a" and 3 "c" under it; 2 "b" under 1.
void Tree(BaModelData& md) {
    md.addRootBody();
    AddBody(md, 1, 0, "a");
    AddBody(md, 2, 1, "b");
    AddBody(md, 3, 0, "c");
}

std::vector<const BaBody*> Slots(const BaModelData& md) {
    return std::vector<const BaBody*>(md.bodies.data, md.bodies.data + md.bodies.count);
}

// Refused whole, before anything moves: the model keeps every body in its slot (and deletes
// each once at the end) and the target receives none.
TEST_F(BodySubtreeMoveIdsTest, BodiesNotStoredUnderTheirIdsAreRefused) {
    struct Case {
        const char* edit;
        std::function<void(BaModelData&)> apply;
        std::string message;
    };
    const Case cases[] = {
        {"body 2 given id 7, past the table", [](BaModelData& md) { md.bodies.data[2]->BaBodyObj::setId(7); },
         "Body 7 of the subtree is not stored under its id."},
        {"body 2 given id 3, which body 3 holds", [](BaModelData& md) { md.bodies.data[2]->BaBodyObj::setId(3); },
         "Body 3 of the subtree is not stored under its id."},
        {"body 2 given the largest id", [](BaModelData& md) { md.bodies.data[2]->BaBodyObj::setId(INT_MAX); },
         "Body " + std::to_string(INT_MAX) + " of the subtree is not stored under its id."},
        {"body 2 given a negative id", [](BaModelData& md) { md.bodies.data[2]->BaBodyObj::setId(-4); },
         "Body -4 of the subtree is not stored under its id."},
        {"body 3 listed as a child of body 1 and given id 2",
         [](BaModelData& md) {
             md.bodies.data[1]->addChild(md.bodies.data[3]);
             md.bodies.data[3]->BaBodyObj::setId(2);
         },
         "Body 2 of the subtree is not stored under its id."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BaModelData md;
        Tree(md);
        c.apply(md);
        const std::vector<const BaBody*> before = Slots(md);
        BtArray<BaBody*> target;
        md.moveBodySubtree(target, md.bodies.data[1]);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(target.count, 0);
        EXPECT_EQ(Slots(md), before);
        // Into its own table the move is refused alike.
        md.moveBodySubtree(md.bodies, md.bodies.data[1]);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Slots(md), before);
    }
}

// A subtree stored under its ids still moves, with the target grown to the largest id only.
TEST_F(BodySubtreeMoveIdsTest, SubtreeStoredUnderItsIdsMoves) {
    BaModelData md;
    Tree(md);
    BaBody* a = md.bodies.data[1];
    BaBody* b = md.bodies.data[2];
    BtArray<BaBody*> target;
    md.moveBodySubtree(target, a);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    ASSERT_EQ(target.count, 3);
    EXPECT_EQ(target.data[0], nullptr);
    EXPECT_EQ(target.data[1], a);
    EXPECT_EQ(target.data[2], b);
    EXPECT_EQ(md.bodies.data[1], nullptr);
    EXPECT_EQ(md.bodies.data[2], nullptr);
    md.bodies.data[1] = a;  // back, for the model to delete
    md.bodies.data[2] = b;
}

}  // namespace md_subtree_move_ids
