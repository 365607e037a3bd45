// Extracting a chain from a model whose body tree links a caller edited by hand: the chain
// follows the children lists, so the move must leave no body owned or linked by both models.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/tests/model_data_edit_test_util.h"

namespace md_chain_links {

using mdedit::AddBody;
using mdedit::AddTriangle;
using mdedit::TakeMessages;

class ChainExtractLinksTest : public mdedit::ModelDataFixture {};

// 0 root; 1 "a" and 3 "c" under it; 2 "b" under 1; each body with a triangle.
void Tree(BaModelData& md) {
    md.addRootBody();
    AddBody(md, 1, 0, "a");
    AddBody(md, 2, 1, "b");
    AddBody(md, 3, 0, "c");
    for (int id : {1, 2, 3}) AddTriangle(md, id, 0);
}

std::vector<const BaBody*> Slots(const BaModelData& md) {
    return std::vector<const BaBody*>(md.bodies.data, md.bodies.data + md.bodies.count);
}

// A chain body that is not the body stored under its id (or the root, reached through a
// children list) is refused before anything moves: the move empties only the slots of the
// chain's ids, so such a body would otherwise be owned by both models.
TEST_F(ChainExtractLinksTest, BodiesNotStoredUnderTheirIdsAreRefused) {
    struct Case {
        const char* edit;
        std::function<void(BaModelData&)> apply;
        int chainRoot;
        std::string message;
    };
    const Case cases[] = {
        {"node id of body 2 set to 7", [](BaModelData& md) { md.bodies.data[2]->BaBodyObj::setId(7); }, 1,
         "Body 7 of the chain is not stored under its id."},
        {"body 2 given id 7 with its elements", [](BaModelData& md) { md.bodies.data[2]->setId(7); }, 1,
         "Body 7 of the chain is not stored under its id."},
        {"body 2 given id 3, which body 3 holds", [](BaModelData& md) { md.bodies.data[2]->BaBodyObj::setId(3); }, 1,
         "Body 3 of the chain is not stored under its id."},
        {"root listed as a child of body 2", [](BaModelData& md) { md.bodies.data[2]->addChild(md.bodies.data[0]); },
         1, "The root body cannot be extracted as a chain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BaModelData md;
        Tree(md);
        c.apply(md);
        const std::vector<const BaBody*> before = Slots(md);
        const size_t polygons = md.polygons.size();
        {
            BaModelData target;
            md.extractChain(target, c.chainRoot, false);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
            EXPECT_EQ(target.bodies.count, 0);
            EXPECT_TRUE(target.polygons.empty());
        }
        // Nothing moved: the source still owns every body and element (and destroys them
        // once, at the end of the scope).
        EXPECT_EQ(Slots(md), before);
        EXPECT_EQ(md.polygons.size(), polygons);
    }
}

// The pointers that join the two models after an extraction, "" when there are none.
std::string CrossLinks(const BaModelData& source, const BaModelData& target) {
    std::set<const BaBodyObj*> inTarget;
    for (int i = 0; i < target.bodies.count; ++i)
        if (target.bodies.data[i]) inTarget.insert(target.bodies.data[i]);
    for (int i = 0; i < source.bodies.count; ++i) {
        const BaBody* b = source.bodies.data[i];
        if (!b) continue;
        if (inTarget.count(b->parent())) return "source body " + std::to_string(i) + " has a target parent";
        for (int k = 0; k < b->childCount(); ++k)
            if (inTarget.count(b->child(k))) return "source body " + std::to_string(i) + " lists a target body";
    }
    for (int i = 0; i < target.bodies.count; ++i) {
        const BaBody* b = target.bodies.data[i];
        if (!b) continue;
        if (b->parent() && !inTarget.count(b->parent()))
            return "target body " + std::to_string(i) + " has a parent outside the target";
        if (b->parent() && b->parent()->id() != b->parentId())
            return "target body " + std::to_string(i) + " has a parent id other than its parent's";
        for (int k = 0; k < b->childCount(); ++k)
            if (!inTarget.count(b->child(k)))
                return "target body " + std::to_string(i) + " lists a body outside the target";
    }
    return "";
}

// Links edited by hand never leave one model pointing into the other: once the target is
// gone, the source is still written and copied whole (valgrind or the asan build would
// report a freed read here).
TEST_F(ChainExtractLinksTest, NoLinkJoinsTheModelsAfterwards) {
    struct Case {
        const char* edit;
        std::function<void(BaModelData&)> apply;
        int chainRoot;
        int sourceBodies;  // numBodies() left in the source
    };
    const Case cases[] = {
        // Body 2 is listed by its parent 1 and by 3: the chain of 3 takes it along.
        {"body 2 also listed by body 3", [](BaModelData& md) { md.bodies.data[3]->addChild(md.bodies.data[2]); }, 3,
         1},
        // The chain root's parent link is gone: its parent still lists it.
        {"chain root without parent link", [](BaModelData& md) { md.bodies.data[2]->setParent(nullptr); }, 2, 2},
        // Body 3 stays but points at body 2, which leaves.
        {"staying body with a chain body as parent", [](BaModelData& md) { md.bodies.data[3]->setParent(md.bodies.data[2]); },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BaModelData md;
        Tree(md);
        c.apply(md);
        {
            BaModelData target;
            md.extractChain(target, c.chainRoot, false);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
            EXPECT_EQ(CrossLinks(md, target), "");
            EXPECT_EQ(md.numBodies(), c.sourceBodies);
        }
        std::ostringstream out;
        md.writeBodies(out);
        BaModelData copy(md);
        EXPECT_EQ(copy.numBodies(), c.sourceBodies);
        TakeMessages();
    }
}

// A body listed by two chain bodies' neighbours: in the target the body that the chain
// reached it through becomes its parent.
TEST_F(ChainExtractLinksTest, AMovedBodyTakesTheChainBodyThatListsItAsParent) {
    BaModelData md, target;
    Tree(md);
    md.bodies.data[3]->addChild(md.bodies.data[2]);  // 2: parent 1 (stays), listed by 3 too
    md.extractChain(target, 3, false);
    ASSERT_NE(target.bodies.count, 0);
    ASSERT_EQ(target.bodies.count, 4);
    const BaBody* moved = target.bodies.data[2];
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->parent(), target.bodies.data[3]);
    EXPECT_EQ(moved->parentId(), 3);
    EXPECT_EQ(md.bodies.data[1]->childCount(), 0);
}

}  // namespace md_chain_links
