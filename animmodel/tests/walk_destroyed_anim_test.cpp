// Tree-wide operations walk the child animations and call each one's own virtual operation.
// An override may take a child out of the tree and destroy it, or destroy itself as its last
// act: the walk reads nothing freed (run under valgrind or the sanitizer build) and reaches
// the others.
#include <gtest/gtest.h>

#include <memory>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"

namespace walk_destroyed_anim {

using namespace animtest;

// Deletes `victim` (after taking it out of its parent) the first time its frame is set or
// one of its bodies is hidden; the victim may be this animation itself.
struct Destroyer : BagAnim {
    BagAnim* victim = nullptr;
    void destroyVictim() {
        BagAnim* v = victim;
        victim = nullptr;
        if (!v) return;
        if (v->parent) v->parent->removeChild(v);
        delete v;
    }
    void setFrame(int frame) override {
        BagAnim::setFrame(frame);
        destroyVictim();
    }
    void hideBody(int bodyId) override {
        BagAnim::hideBody(bodyId);
        destroyVictim();
    }
};

TEST(WalkOverDestroyedAnimations, TheWalkGoesOnWithoutTheDestroyedOnes) {
    struct Row {
        const char* name;
        bool self;  // the destroyer destroys itself rather than its later sibling
        bool hiding;
    };
    const Row rows[] = {
        {"setFrame, a later sibling with a child", false, false},
        {"setFrame, itself", true, false},
        {"hiding highlighted subtrees, a later sibling with a child", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BagModel> model = makeModel();
        std::unique_ptr<BaAnimMapping> mapping = makeMapping();
        auto setUp = [&](BagAnim* a) {
            a->setModel(model.get());
            a->setMapping(mapping.get());
            a->highlightBody(kPelvis);
        };
        BagAnim root;
        setUp(&root);
        auto* destroyer = new Destroyer;
        auto* sibling = new BagAnim;
        auto* grandchild = new BagAnim;
        auto* last = new BagAnim;
        for (BagAnim* a : {static_cast<BagAnim*>(destroyer), sibling, grandchild, last}) setUp(a);
        ASSERT_TRUE(root.appendChild(destroyer));
        ASSERT_TRUE(root.appendChild(sibling));
        ASSERT_TRUE(sibling->appendChild(grandchild));
        ASSERT_TRUE(root.appendChild(last));
        destroyer->victim = row.self ? static_cast<BagAnim*>(destroyer) : sibling;
        if (row.hiding)
            root.hideHighlightedMovableRootSubtrees();
        else
            root.setFrame(5);
        if (row.self) {
            ASSERT_EQ(root.children.size(), 2u);
            EXPECT_EQ(root.children[0], sibling);
            if (!row.hiding) {
                EXPECT_EQ(grandchild->frameNumber(), 5);
            }
        } else {
            ASSERT_EQ(root.children.size(), 2u);
            EXPECT_EQ(root.children[0], destroyer);
            EXPECT_EQ(grandchild->parent, nullptr);
        }
        if (row.hiding) {
            EXPECT_TRUE(last->isBodyHidden(kPelvis));
        } else {
            EXPECT_EQ(last->frameNumber(), 5);
        }
        // The rest of the tree is taken down children first.
        if (!row.self) {
            root.removeChild(destroyer);
            delete destroyer;
            delete grandchild;
        } else {
            sibling->removeChild(grandchild);
            delete grandchild;
            root.removeChild(sibling);
            delete sibling;
        }
        root.removeChild(last);
        delete last;
    }
}

}  // namespace walk_destroyed_anim
