// The drawing walks over a tree of animations while a drawable's draw destroys another
// animation of the tree, as a drawable that closes a view of the scene might: the walk reads
// nothing freed, draws no animation twice and leaves the matrix stacks as it found them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "animmodel/drawable.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/take_test_util.h"

namespace draw_walk_edits {

using namespace animtest;
using namespace taketest;

// A root (one body) with three children: the first two hung on the whole animation, the
// third on body 1. The children are heap animations the test may lose to a draw.
struct Family {
    Take root{MakeModel({{1, 0}}), MakeMapping({}), nullptr};
    BagAnim* kids[3] = {new BagAnim, new BagAnim, new BagAnim};
    Killer drawables[3];
    Family() {
        root->appendChild(kids[0]);
        root->appendChild(kids[1]);
        root->appendChildToBody(1, kids[2]);
    }
    ~Family() {
        for (BagAnim* k : kids)
            if (k && k->liveTag == BagAnim::kLiveTag) delete k;
    }
};

class DrawWalkEdits : public AnimGLTest {};

struct Row {
    const char* name;
    // Hangs drawable d on kid k for the pass.
    std::function<void(BagAnim& kid, Killer& d)> hang;
    std::function<void(BagAnim& root)> pass;
};

// The first child's drawable deletes one later child; every surviving child's drawable is
// drawn exactly once.
TEST_F(DrawWalkEdits, DrawableDeletingAnotherAnimation) {
    const Row rows[] = {
        {"transparent tree", [](BagAnim& k, Killer& d) { k.addLateDrawable(&d); },
         [](BagAnim& r) { r.drawTransparentTree(true); }},
        {"attached drawables", [](BagAnim& k, Killer& d) { k.addAttachedDrawable(&d); },
         [](BagAnim& r) { r.drawAttachedDrawables(true); }},
    };
    for (const Row& row : rows) {
        for (int victim : {1, 2}) {
            SCOPED_TRACE(std::string(row.name) + ", victim " + std::to_string(victim));
            Family f;
            for (int i = 0; i < 3; ++i) row.hang(*f.kids[i], f.drawables[i]);
            f.drawables[0].victim = f.kids[victim];
            const MatrixState before = matrixState();
            row.pass(*f.root.anim);
            EXPECT_EQ(matrixState(), before);
            f.kids[victim] = nullptr;
            for (int i = 0; i < 3; ++i) {
                if (!f.kids[i]) continue;
                EXPECT_EQ(f.drawables[i].draws, 1) << "child " << i;
            }
        }
    }
}

// Counts its draws; when armed, its first draw gives the animation another model, which
// rebuilds the body records whose lists the pass is walking.
struct Swapper : BagDrawable {
    int draws = 0;
    BagAnim* anim = nullptr;
    BagModel* next = nullptr;
    void draw(bool) override {
        ++draws;
        if (BagModel* m = next) {
            next = nullptr;
            anim->setModel(m);
        }
    }
};

// A drawable on body 1 of a two-body model gives the animation a model of the same shape
// while the pass draws body 1's list; a second drawable follows it there and a third hangs on
// body 2. The pass reads nothing freed and leaves the matrix stacks as it found them.
TEST_F(DrawWalkEdits, DrawableGivingTheAnimationAnotherModel) {
    struct Pass {
        const char* name;
        std::function<bool(BagAnim&, int bodyId, BagDrawable*)> hang;
        std::function<void(BagAnim&)> draw;
    };
    const Pass passes[] = {
        {"attached drawables", [](BagAnim& a, int id, BagDrawable* d) { return a.addBodyAttachedDrawable(id, d); },
         [](BagAnim& a) { a.drawAttachedDrawables(true); }},
        {"body drawables", [](BagAnim& a, int id, BagDrawable* d) { return a.addBodyDrawable(id, d); },
         [](BagAnim& a) { a.draw(false); }},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        auto first = MakeModel({{1, 0}, {2, 0}});
        auto second = MakeModel({{1, 0}, {2, 0}});
        Swapper swapper, after, other;
        {
            BagAnim anim;
            anim.setModel(first.get());
            swapper.anim = &anim;
            swapper.next = second.get();
            ASSERT_TRUE(pass.hang(anim, 1, &swapper));
            ASSERT_TRUE(pass.hang(anim, 1, &after));
            ASSERT_TRUE(pass.hang(anim, 2, &other));
            const MatrixState before = matrixState();
            pass.draw(anim);
            EXPECT_EQ(matrixState(), before);
            EXPECT_EQ(swapper.draws, 1);
            EXPECT_EQ(anim.model(), second.get());
        }
    }
}

}  // namespace draw_walk_edits
