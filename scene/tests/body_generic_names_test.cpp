// The scene body's child count and base frame under both spellings its callers use: the
// generic body's (childCount, baseCoordSystem) and the scene layer's (numChildren,
// coordSystem).
#include <gtest/gtest.h>

#include "scene/body.h"

namespace scene_body_generic_names {

TEST(SceneBodyGenericNames, BothSpellingsGiveTheSameAnswers) {
    BagBody parent;
    BagBody child;
    parent.children.append(&child);
    child.parentBody = &parent;
    child.base.setDiagonal(2.0f);
    child.base.m[3][0] = 4.0f;

    EXPECT_EQ(parent.numChildren(), 1);
    EXPECT_EQ(parent.numChildren(), parent.childCount());
    EXPECT_EQ(child.numChildren(), 0);

    BtCoordSystem a;
    BtCoordSystem b;
    child.coordSystem(a);
    child.baseCoordSystem(b);
    EXPECT_EQ(a, child.base);
    EXPECT_EQ(a, b);
    // Through the generic body as well.
    const BaGenericBody& generic = child;
    EXPECT_EQ(generic.childCount(), child.numChildren());

    parent.children.setCount(0);  // the parent does not own its children
}

}  // namespace scene_body_generic_names
