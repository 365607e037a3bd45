// The animation-wide alpha override and the values it is given: a NaN alpha is refused as
// every material refuses it, so that the animation never reports an override in force that
// nothing applies, and an override set before stays as it was, over the whole tree.
#include <gtest/gtest.h>

#include <limits>

#include "animmodel/tests/take_test_util.h"
#include "scene/material.h"

namespace alpha_override_values {

using namespace taketest;

TEST(AlphaOverrideValues, NaNIsRefusedAndKeepsWhatWasSet) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Take root(MakeModel({{1, 0}}), nullptr, nullptr);
    Take child(MakeModel({{1, 0}}), nullptr, nullptr);
    ASSERT_TRUE(root->appendChild(child.anim.get()));
    BagMaterial override;
    root->setOverrideMaterial(&override, true);

    // Nothing set before: nothing set after.
    EXPECT_FALSE(root->setAlphaOverride(false, true, nan));
    EXPECT_FALSE(root->hasAlphaOverride());
    EXPECT_FALSE(child->hasAlphaOverride());
    EXPECT_EQ(root->alphaOverride(), -1.0f);
    EXPECT_FALSE(root->reapplyAlphaOverride(false, true));
    EXPECT_FALSE(root->hasMaterialAlphaOverride(true));

    // An override in force stays, on the animation and on its materials.
    ASSERT_TRUE(root->setAlphaOverride(false, true, 0.5f));
    EXPECT_FALSE(root->setAlphaOverride(false, true, nan));
    for (const Take* t : {&root, &child}) {
        EXPECT_TRUE((*t)->hasAlphaOverride());
        EXPECT_EQ((*t)->alphaOverride(), 0.5f);
    }
    ASSERT_TRUE(override.alphaOverride.isSet());
    EXPECT_EQ(override.alphaOverride.get(), 0.5f);
    EXPECT_FALSE(root->reapplyAlphaOverride(false, true)) << "nothing to change";

    root->setOverrideMaterial(nullptr, true);
    root->removeChild(child.anim.get());
}

}  // namespace alpha_override_values
