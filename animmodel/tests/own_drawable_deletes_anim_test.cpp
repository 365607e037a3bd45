// A drawable whose draw deletes the very animation it hangs on, while that animation is being
// drawn (a drawable that closes the view it belongs to): the pass stops reading that
// animation and its subtree, draws nothing more of it, goes on with the rest of the tree and
// leaves the matrix stacks and the picker's animation stack as it found them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "animmodel/drawable.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/take_test_util.h"
#include "scene/picker.h"

namespace own_drawable_deletes {

using namespace animtest;
using namespace taketest;

// A root with two children hung on the whole animation: the victim (with a child of its own)
// and a sibling after it. Each of the three has a one-body model. The victim's killer and a
// follower hang on the victim before its child joins it.
struct Family {
    Take root{MakeModel({{1, 0}}), MakeMapping({}), nullptr};
    std::unique_ptr<BagModel> models[3] = {MakeModel({{1, 0}}), MakeModel({{1, 0}}), MakeModel({{1, 0}})};
    Killer killer, follower, grandchildDrawable, siblingDrawable;
    BagAnim* victim = new BagAnim;
    std::unique_ptr<BagAnim> grandchild = std::make_unique<BagAnim>();
    std::unique_ptr<BagAnim> sibling = std::make_unique<BagAnim>();
    ~Family() { delete killer.victim; }  // still armed: the pass never drew the killer
};

class OwnDrawableDeletesAnim : public AnimGLTest {};

struct Row {
    const char* name;
    std::function<bool(BagAnim&, BagDrawable*)> hang;
    std::function<void(BagAnim&)> prepare;  // on each of the three animations; may be empty
    std::function<void(BagAnim& root)> pass;
    int grandchildDraws;  // children drawn before the animation's own drawables are drawn
};

TEST_F(OwnDrawableDeletesAnim, StopsReadingTheAnimationAndItsSubtree) {
    auto plain = [](void (BagAnim::*add)(BagDrawable*)) {
        return [add](BagAnim& a, BagDrawable* d) {
            (a.*add)(d);
            return true;
        };
    };
    auto onBody = [](bool (BagAnim::*add)(int, BagDrawable*)) {
        return [add](BagAnim& a, BagDrawable* d) { return (a.*add)(1, d); };
    };
    const Row rows[] = {
        {"drawables", plain(&BagAnim::addDrawable), nullptr, [](BagAnim& r) { r.draw(false); }, 0},
        {"body drawables", onBody(&BagAnim::addBodyDrawable), nullptr, [](BagAnim& r) { r.draw(false); }, 0},
        {"body drawables, hidden-bodies tree", onBody(&BagAnim::addBodyDrawable),
         [](BagAnim& a) { a.hideBody(1); }, [](BagAnim& r) { r.drawHiddenBodiesTree(true); }, 0},
        {"body drawables, overlay tree", onBody(&BagAnim::addBodyDrawable), [](BagAnim& a) { a.overlay = true; },
         [](BagAnim& r) { r.drawOverlayTree(true); }, 0},
        {"late drawables, transparent tree", plain(&BagAnim::addLateDrawable), nullptr,
         [](BagAnim& r) { r.drawTransparentTree(true); }, 0},
        {"attached drawables", plain(&BagAnim::addAttachedDrawable), nullptr,
         [](BagAnim& r) { r.drawAttachedDrawables(true); }, 1},
        {"body attached drawables", onBody(&BagAnim::addBodyAttachedDrawable), nullptr,
         [](BagAnim& r) { r.drawAttachedDrawables(true); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Family f;
        BagAnim* anims[3] = {f.victim, f.grandchild.get(), f.sibling.get()};
        for (int i = 0; i < 3; ++i) {
            anims[i]->setModel(f.models[i].get());
            if (row.prepare) row.prepare(*anims[i]);
        }
        ASSERT_TRUE(row.hang(*f.victim, &f.killer));
        ASSERT_TRUE(row.hang(*f.victim, &f.follower));
        ASSERT_TRUE(row.hang(*f.grandchild, &f.grandchildDrawable));
        ASSERT_TRUE(row.hang(*f.sibling, &f.siblingDrawable));
        ASSERT_TRUE(f.victim->appendChild(f.grandchild.get()));
        ASSERT_TRUE(f.root->appendChild(f.victim));
        ASSERT_TRUE(f.root->appendChild(f.sibling.get()));
        f.killer.victim = f.victim;

        const MatrixState before = matrixState();
        const int pickerDepth = BagPicker::instance().animStack.count;
        row.pass(*f.root.anim);
        EXPECT_EQ(matrixState(), before);
        EXPECT_EQ(BagPicker::instance().animStack.count, pickerDepth);

        EXPECT_EQ(f.killer.draws, 1);
        EXPECT_EQ(f.killer.victim, nullptr);  // the victim is gone
        EXPECT_EQ(f.follower.draws, 0);
        EXPECT_EQ(f.grandchildDrawable.draws, row.grandchildDraws);
        EXPECT_EQ(f.siblingDrawable.draws, 1);
        // The survivors are whole: the grandchild left with its parent, the sibling stays.
        EXPECT_EQ(f.grandchild->parent, nullptr);
        ASSERT_EQ(f.root->children.size(), 1u);
        EXPECT_EQ(f.root->children[0], f.sibling.get());
    }
}

}  // namespace own_drawable_deletes
