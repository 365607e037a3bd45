// A null path names no file: the scaling file's load, save and version check refuse it
// with an error, as for any path that names no file, and touch nothing.
#include <gtest/gtest.h>

#include "animation/body_scaling.h"
#include "animation/scaling_file.h"
#include "toolkit/message_list.h"

namespace scaling_null_path {

class ScalingNullPath : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(ScalingNullPath, LoadSaveAndVersionRefuseIt) {
    BaBodyScalingSet set;
    BaBodyScaling s;
    s.bodyId = 2;
    s.scaling = BtPoint(1, 2, 3);
    ASSERT_TRUE(set.add(s));
    set.recordCount = 1;
    const BaBodyScalingSet before(set);

    struct Case {
        const char* name;
        bool (*call)(BaBodyScalingSet&);
    };
    const Case cases[] = {
        {"load with includes", [](BaBodyScalingSet& x) { return x.load(nullptr, true); }},
        {"load without includes", [](BaBodyScalingSet& x) { return x.load(nullptr, false); }},
        {"save", [](BaBodyScalingSet& x) { return x.save(nullptr); }},
        {"version", [](BaBodyScalingSet&) {
             float version = -1.0f;
             const bool ok = BaBodyScalingFileVersion(nullptr, &version);
             return ok || version != -1.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        EXPECT_FALSE(c.call(set));
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_TRUE(set == before);
    }
}

}  // namespace scaling_null_path
