// Bones of the model-to-skeleton conversion whose vectors are tiny or huge still get their
// length and a unit direction (float squares would underflow or overflow), and the
// skeleton can be written.
#include <sstream>

#include "asfamc/asf_from_model.h"
#include "asfamc/tests/asf_test_util.h"
#include "mapping/mapping.h"
#include "modeldata/model_data.h"

namespace asf_extreme_bones {

using asftest::AsfTest;

BtCoordSystem at(const BtPoint& p) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(p);
    return f;
}

void addBone(BaModelData& m, int id, const BtPoint& end) {
    BaBone b;
    b.bodyId = id;
    b.start = BtPoint(0, 0, 0);
    b.end = end;
    m.addBone(b);
}

class AsfExtremeBones : public AsfTest {};

TEST_F(AsfExtremeBones, LengthAndDirection) {
    struct Case {
        BtPoint end;     // of body a's bone element
        BtPoint origin;  // of body a, a child of the root body
        const char* bone;
        float length;
        BtPoint direction;
    };
    const Case cases[] = {
        {{1e-25f, 0, 0}, {0, 0, 0}, "a", 1e-25f, {1, 0, 0}},
        {{1e-30f, 0, 0}, {0, 0, 0}, "a", 1e-30f, {1, 0, 0}},
        {{0, 1e-45f, 0}, {0, 0, 0}, "a", 1e-45f, {0, 1, 0}},
        {{0, 3e-30f, 4e-30f}, {0, 0, 0}, "a", 5e-30f, {0, 0.6f, 0.8f}},
        {{0, 0, 1e20f}, {0, 0, 0}, "a", 1e20f, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1e20f}, "a_dummy", 1e20f, {0, 0, 1}},  // the gap to the child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bone << " " << c.length);
        BtGlobalMessages.clear();
        BaModelData m;
        m.addRootBody();
        m.addBody(1, 0, "hips", at(BtPoint(0, 0, 0)));
        addBone(m, 1, BtPoint(0, 0, 0));
        m.addBody(2, 1, "a", at(c.origin));
        addBone(m, 2, c.end);
        BaMapping mapping;
        BtDArray<BaASFSkeleton> out;
        BaASFFromModel(m, mapping, BtStr("s"), BtStr(), BaASFVersion21, out, nullptr);
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
        ASSERT_EQ(out.count, 1);
        const BaASFBone* b = out.data[0].findBone(c.bone);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->length, c.length);
        EXPECT_NEAR(b->direction.x, c.direction.x, 1e-6);
        EXPECT_NEAR(b->direction.y, c.direction.y, 1e-6);
        EXPECT_NEAR(b->direction.z, c.direction.z, 1e-6);
        std::ostringstream text;
        out.data[0].write(text);
        EXPECT_FALSE(text.fail());
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
    }
}

}  // namespace asf_extreme_bones
