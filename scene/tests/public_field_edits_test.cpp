// A bone's public fields edited by hand after its prism was built, as a caller may: the
// operations that read the prism (the id walk over its corners, copies, a rebuild) stay
// inside what was built. Run it under valgrind or the address sanitizer to see the reads.
#include <gtest/gtest.h>
#include "modeldata/vertex.h"
#include "scene/bone.h"

namespace public_field_edits_test {

TEST(PublicFieldEdits, BonePrismFields) {
    struct Case {
        const char* name;
        void (*edit)(BagBone& b);
        int copiedCorners;  // a copy builds its own prism from the edited fields
    };
    const Case cases[] = {
        {"nothing", [](BagBone&) {}, 8},
        {"corner count raised", [](BagBone& b) { b.cornerCount = 400; }, 8},
        {"corner count lowered", [](BagBone& b) { b.cornerCount = 2; }, 8},
        {"sides raised", [](BagBone& b) { b.sides = 6; }, 12},
        {"end moved", [](BagBone& b) { b.end = BtPoint(0, 0, 5); }, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BagBone bone(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
        bone.rebuildGeometry();
        ASSERT_EQ(bone.cornerCount, 8);
        k.edit(bone);
        bone.replaceFlex2BodyId(1, 2);

        BagBone copy(bone);
        EXPECT_EQ(copy.cornerCount, k.copiedCorners);
        EXPECT_EQ(copy.polygons.count, k.copiedCorners / 2 + 2);
        EXPECT_GE(copy.maxZ(), bone.end.z);
        copy.replaceFlex2BodyId(1, 2);

        bone.rebuildGeometry();
        EXPECT_EQ(bone.cornerCount, k.copiedCorners);
        EXPECT_GE(bone.maxZ(), bone.end.z);
    }
}

}  // namespace public_field_edits_test
