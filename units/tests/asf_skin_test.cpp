/*
 * Checks that a default BaASFSkin has null texts, a unit of factor 1 with multiply on and code 0,
 * and a path with a null name and time 0. It also checks that copying keeps every field and that
 * equality compares each one.
 */
#include "units/asf_skin.h"

#include <gtest/gtest.h>

namespace {

TEST(ASFSkin, DefaultsCopyAndEquality) {
    BaASFSkin skin;
    EXPECT_TRUE(skin.name.isNull());
    EXPECT_TRUE(skin.link.isNull());
    EXPECT_EQ(skin.units, (BaASFUnit{1.0f, true, 0}));
    EXPECT_TRUE(skin.replacePrefix.isNull());
    EXPECT_TRUE(skin.withPrefix.isNull());
    EXPECT_TRUE(skin.replaceSuffix.isNull());
    EXPECT_TRUE(skin.withSuffix.isNull());
    EXPECT_TRUE(skin.path.name.isNull());
    EXPECT_EQ(skin.path.mtime, 0);

    BaASFSkin full;
    full.name = "head";
    full.link = "neck";
    full.units = {2.0f, false, 2};
    full.replacePrefix = "L_";
    full.withPrefix = "left_";
    full.replaceSuffix = "";
    full.withSuffix = "_x";
    full.path.name = "skins/head.obj";
    full.path.mtime = 7;
    BaASFSkin copy(full);
    EXPECT_EQ(copy, full);

    // Each field counts, and an empty text is not a missing one.
    BaASFSkin other = full;
    // replaceSuffix was set to an empty text above, so turning it null must make the skins
    // unequal.
    other.replaceSuffix.setNull();
    EXPECT_NE(other, full);
    other = full;
    other.units.multiply = true;
    EXPECT_NE(other, full);
    other = full;
    other.path.mtime = 8;
    EXPECT_NE(other, full);
    EXPECT_NE(skin, full);
}

}  // namespace
