// Body scalings straight from the :asf-scale sections an AMC header read: its own list
// gives what the same sections in a vector give.
#include <sstream>
#include <vector>

#include "asfamc/amc_header.h"
#include "asfamc/asf_scale_to_scalings.h"
#include "asfamc/tests/asf_test_util.h"

namespace asf_scale_header_sections {

using asftest::AsfTest;

class AsfScaleHeaderSections : public AsfTest {};

TEST_F(AsfScaleHeaderSections, FromAHeadersOwnList) {
    BaASFSkeleton skeleton;
    skeleton.load(asftest::dataPath("01.asf").c_str());
    ASSERT_FALSE(BtHasGlobalError());
    BaAMCHeader h;
    std::istringstream in(
        ":version 2.1\n"
        ":asf-scale 1\n  begin\n    name lfemur\n    scale-compensate child\n    factor 3\n  end\n"
        ":asf-scale 1 root\n  begin\n    name root\n    factor 1 2 1\n  end\n"
        ":samples\n");
    h.read(in, BtStr("/base"), true);
    ASSERT_FALSE(BtHasGlobalError());
    ASSERT_EQ(h.asfScales.size(), 2u);

    BaBodyScalingSet fromHeader, fromVector;
    BaASFScaleToBodyScalings(fromHeader, h.asfScales, skeleton);
    BaASFScaleToBodyScalings(fromVector, std::vector<BaAMCASFScaleSet>(h.asfScales.begin(), h.asfScales.end()),
                             skeleton);
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(fromHeader, fromVector);
    ASSERT_TRUE(fromHeader.hasScaling(skeleton.findBone("lfemur")->id));

    // A header without sections empties the set.
    BaAMCHeader none;
    BaASFScaleToBodyScalings(fromHeader, none.asfScales, skeleton);
    EXPECT_EQ(fromHeader, BaBodyScalingSet());
}

}  // namespace asf_scale_header_sections
