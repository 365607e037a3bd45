// Hiding or showing every body over a tree of animations calls the virtual hideBody or
// showBody of each animation; an override may destroy another animation of the tree (one
// the walk has still to visit). The walk then passes over it and reads nothing freed (run
// under valgrind or the sanitizers), and the rest of the tree is still handled.
#include <gtest/gtest.h>

#include "animmodel/tests/take_test_util.h"

namespace settings_walk_destroyed_anim {

using namespace taketest;

// Destroys its victim at its first hideBody or showBody.
class Destroyer : public BagAnim {
public:
    void hideBody(int bodyId) override {
        destroyVictim();
        BagAnim::hideBody(bodyId);
    }
    void showBody(int bodyId) override {
        destroyVictim();
        BagAnim::showBody(bodyId);
    }
    BagAnim* victim = nullptr;

private:
    void destroyVictim() {
        BagAnim* v = victim;
        victim = nullptr;
        delete v;
    }
};

TEST(SettingsWalkDestroyedAnim, ASiblingDestroyedOnTheWayIsPassedOver) {
    struct Case {
        const char* name;
        void (BagAnim::*run)(bool);
        bool hidden;  // what the survivors' records end as
    };
    const Case cases[] = {{"hide all", &BagAnim::hideAllBodies, true}, {"show all", &BagAnim::showAllBodies, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = MakeModel({{1, 0}});
        BagAnim root;
        auto* destroyer = new Destroyer();
        auto* victim = new BagAnim();
        BagAnim last;
        for (BagAnim* a : {static_cast<BagAnim*>(destroyer), victim, &last}) {
            a->setModel(model.get());
            ASSERT_TRUE(root.appendChild(a));
        }
        if (!c.hidden) last.hideAllBodies(false);
        destroyer->victim = victim;
        (root.*c.run)(true);
        EXPECT_EQ(root.children.size(), 2u);
        EXPECT_EQ(last.hiddenBodyCount() > 0, c.hidden) << "the walk went on past the destroyed animation";
        EXPECT_EQ(last.hiddenBodyCount() == last.bodyRecords.count, c.hidden);
        delete destroyer;
    }
}

}  // namespace settings_walk_destroyed_anim
