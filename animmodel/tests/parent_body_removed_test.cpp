// A child animation hung on a body of its parent's model, after that body was removed through
// the model itself rather than through the animation: the child counts as hung on no body, and
// placing, drawing, the tree queries and taking it off read nothing of the freed body.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "animmodel/anim_tree_queries.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/take_test_util.h"

namespace parent_body_removed {

using namespace animtest;
using namespace taketest;

// A root whose body 2 (under body 1) is moved by the motion, with a child hung on body 2;
// then body 2 leaves the model behind the animation's back.
struct Orphan {
    Take root{MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(2, 1)}),
              MakeMotion({1}, 6, [](int, int var) { return var == 1 ? 3.0f : 0.0f; })};
    std::unique_ptr<BagAnim> child = std::make_unique<BagAnim>();
    Orphan() {
        root->setFrame(1);
        EXPECT_TRUE(root->appendChildToBody(2, child.get()));
        BtCoordSystem placed;
        child->parentBodyTransformAtCurrentFrame(placed);
        EXPECT_FLOAT_EQ(placed.m[3][0], 3.0f);  // hung on the moved body while it lives
        EXPECT_TRUE(root.model->removeBody(2));
    }
};

bool isIdentity(const BtCoordSystem& cs) {
    BtCoordSystem identity;
    identity.setDiagonal(1.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (cs.m[r][c] != identity.m[r][c]) return false;
    return true;
}

class ParentBodyRemoved : public AnimGLTest {};

TEST_F(ParentBodyRemoved, ChildCountsAsHungOnNoBody) {
    Orphan o;
    EXPECT_EQ(o.child->liveParentBody(), nullptr);
    EXPECT_FALSE(o.root->hasChildOnBody());

    struct Placing {
        const char* name;
        std::function<void(const BagAnim&, BtCoordSystem&)> transform;
    };
    const Placing placings[] = {
        {"current", [](const BagAnim& a, BtCoordSystem& out) { a.parentBodyTransform(out, false); }},
        {"current frame", [](const BagAnim& a, BtCoordSystem& out) { a.parentBodyTransformAtCurrentFrame(out); }},
        {"frame 1", [](const BagAnim& a, BtCoordSystem& out) { a.parentBodyTransformAtFrame(out, 1, nullptr); }},
    };
    for (const Placing& p : placings) {
        SCOPED_TRACE(p.name);
        BtCoordSystem out;
        p.transform(*o.child, out);
        EXPECT_TRUE(isIdentity(out));
    }

    BtList<BagAnimBody_t> chain;
    BagAnimChain(chain, o.child.get());
    for (BtListIterator<BagAnimBody_t> it(chain); it; ++it) EXPECT_EQ((*it).body, nullptr);
}

// Every drawing pass over the tree still draws the child, in its parent's frame, and leaves
// the matrix stacks as it found them.
TEST_F(ParentBodyRemoved, DrawingPassesLeaveTheBodyAlone) {
    struct Pass {
        const char* name;
        std::function<void(BagAnim&)> draw;
    };
    const Pass passes[] = {
        {"opaque tree", [](BagAnim& a) { a.drawOpaqueTree(true); }},
        {"hidden-bodies tree", [](BagAnim& a) { a.drawHiddenBodiesTree(true); }},
        {"overlay tree", [](BagAnim& a) { a.drawOverlayTree(true); }},
        {"transparent tree", [](BagAnim& a) { a.drawTransparentTree(true); }},
        {"attached drawables", [](BagAnim& a) { a.drawAttachedDrawables(true); }},
        {"whole animation", [](BagAnim& a) { a.draw(false); }},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        Orphan o;
        const MatrixState before = matrixState();
        pass.draw(*o.root.anim);
        EXPECT_EQ(matrixState(), before);
    }
}

// Taking the child off, or moving it to another parent, empties the root of it, the stale
// body record included, so that deleting the child afterwards leaves nothing pointing at it.
TEST_F(ParentBodyRemoved, TakingTheChildOff) {
    struct Removal {
        const char* name;
        std::function<bool(Orphan&, BagAnim& other)> remove;
        bool movedToOther;
    };
    const Removal removals[] = {
        {"removeChild", [](Orphan& o, BagAnim&) { o.root->removeChild(o.child.get()); return true; }, false},
        {"moveTo", [](Orphan& o, BagAnim& other) { return o.child->moveTo(&other, -1, -1); }, true},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.name);
        Orphan o;
        BagAnim other;
        EXPECT_TRUE(r.remove(o, other));
        EXPECT_TRUE(o.root->children.empty());
        EXPECT_EQ(o.child->parentBody, nullptr);
        EXPECT_EQ(o.child->parent, r.movedToOther ? &other : nullptr);
        for (int i = 0; i < o.root->bodyRecords.count; ++i) {
            const BagAnimBodyData_t& rec = o.root->bodyRecords.data[i];
            for (BtListIterator<BagAnim*> it(rec.childAnimations); it; ++it) EXPECT_NE(*it, o.child.get());
            for (BtListIterator<BagDrawable*> it(rec.drawables); it; ++it)
                EXPECT_NE(*it, static_cast<BagDrawable*>(o.child.get()));
        }
        o.child.reset();
        o.root->draw(false);  // reads no list entry of the deleted child
    }
}

}  // namespace parent_body_removed
