// Assigning a bone, to another or to itself: the result is the copy the copy constructor
// makes (no colour, no override material, a geometry of its own), whichever the source.
#include <gtest/gtest.h>

#include "scene/bone.h"
#include "scene/material.h"

namespace bone_assignment {

TEST(BoneAssignment, SelfAssignmentGivesWhatASeparateCopyGives) {
    BagMaterial own, over;
    auto makeSource = [&](BagBone& b) {
        b.start = BtPoint(0.0f, 0.0f, 0.0f);
        b.end = BtPoint(0.0f, 0.0f, 2.0f);
        b.sides = 5;
        b.material = &own;
        b.rebuildGeometry();
        b.colour.set(0x0000ff);
        b.overrideMaterial = &over;
    };
    BagBone source;
    makeSource(source);
    BagBone other(BtPoint(5.0f, 5.0f, 5.0f), BtPoint(6.0f, 6.0f, 6.0f));
    other = source;
    BagBone self;
    makeSource(self);
    BagBone& alias = self;
    self = alias;
    for (const BagBone* b : {&other, &self}) {
        const char* what = b == &self ? "self" : "other";
        EXPECT_TRUE(b->colour.isUnset()) << what;
        EXPECT_EQ(b->overrideMaterial, nullptr) << what;
        EXPECT_EQ(b->material, &own) << what;
        EXPECT_EQ(b->sides, 5) << what;
        EXPECT_EQ(b->polygons.count, 7) << what;
        EXPECT_EQ(b->arrays.triangleCount, 16) << what;
        EXPECT_FLOAT_EQ(b->maxZ(), source.maxZ()) << what;
    }
}

}  // namespace bone_assignment
