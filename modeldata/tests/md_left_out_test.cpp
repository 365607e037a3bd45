// What a v2.00 description cannot hold of the model data (the v1 morph and bulge effects,
// the polygons' S flags) and what model data cannot hold of a description (coordinates that
// no element uses, with their skin weights and blend vectors): each is counted and named.
#include "modeldata/md_left_out.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"

namespace md_left_out_test {

using Strings = std::vector<std::string>;
using mdio::TakeMessagesWithKinds;

// Two bodies; diagonal's first polygon carries the S flag, a morph effect (v1 code 1) on
// its first vertex and a bulge effect (v1 code 0) on its second; turned holds a plain
// polygon and an S-flagged textured polygon.
const char kV1[] =
    "Zan Graphic Model File\nv1.30\n"
    "X\ndiagonal\n1\nReferenceSystemZero\n0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
    "X\nturned\n2\ndiagonal\n1\n0 1 0\n-1 0 0\n0 0 1\n5 0 0\n"
    "M 1 skin\n3 0.8 0.6 0.5\n0\n"
    "SF 1 1 3\n"
    "1 0 0 1 0.1 0.2 0.3 4 0.5 0.6 -1\n"
    "2 0 0 0 0 0 0 1 1 1 0.5 3 0.7 -1\n"
    "2 1 0 -1\n"
    "F 2 1 3\n1 0 0 -1\n0 1 0 -1\n0 0 1 -1\n"
    "SP 2 1 3\n0 0 1 0 0 -1\n1 0 0 1 0 -1\n1 1 0 0 1 -1\n";

TEST(MdLeftOut, V1EffectsAndFlagsAreCountedAndNamedBySaves) {
    BtGlobalMessages.clear();
    BaModelData md;
    std::istringstream in(kV1);
    ASSERT_TRUE(md.read(in, BtStr("."))) << ::testing::PrintToString(TakeMessagesWithKinds());
    ASSERT_EQ(TakeMessagesWithKinds(), Strings{});
    const BaMDLeftOut counts = BaMDLeftOutOf(md);
    EXPECT_EQ(counts.morphEffects, 1);
    EXPECT_EQ(counts.bulgeEffects, 1);
    EXPECT_EQ(counts.billboardFlags, 2);

    mdio::ScratchDir dir;
    const std::string path = dir.file("out.mdl");
    ASSERT_TRUE(md.saveV2(path.c_str()));
    EXPECT_EQ(TakeMessagesWithKinds(),
              (Strings{"WARNING: The output holds no morph effects: 1 morph effects of the input are left out.",
                       "WARNING: The output holds no bulge effects: 1 bulge effects of the input are left out.",
                       "WARNING: The output holds no billboard flags: 2 billboard flags of the input are left out."}));
    // The written description reads back with the geometry, and its save names nothing more.
    BaModelData back;
    ASSERT_TRUE(back.load(path.c_str()));
    EXPECT_EQ(back.polygons.size() + back.texturedPolygons.size(), 3u);
    const BaMDLeftOut none = BaMDLeftOutOf(back);
    EXPECT_EQ(none.morphEffects + none.bulgeEffects + none.billboardFlags, 0);
    EXPECT_EQ(TakeMessagesWithKinds(), Strings{});
}

// Descriptions of one body "b" whose vertex sets hold coordinates no element uses.
std::string Description(const std::string& sets, const std::string& geometry) {
    return std::string(mdio::kHeader) +
           "BODY {\n  NAME: b\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
           "BODY {\n  NAME: c\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: b\n}\n"
           "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n"
           "MATERIAL {\n  NAME: m\n}\n" +
           sets + geometry;
}

const char kFourPoints[] = "  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n    9 9 9\n  }\n";
const char kEffectsOnThreeAndFour[] =
    "  EFFECTS {\n    FLEX {\n      BODY: c\n      WEIGHTS {\n        0.5 3\n        0.25 4\n      }\n    }\n"
    "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n        0 0 1 4\n"
    "      }\n    }\n  }\n";

std::string Geometry(const char* set, const char* groups) {
    return std::string("GEOMETRY {\n  BODY: b\n") + (set ? std::string("  VERTICES: ") + set + "\n" : "") +
           "  MATERIAL_GROUP {\n    MATERIAL: m\n" + groups + "  }\n}\n";
}

TEST(MdLeftOut, UnusedCoordinatesAreCountedWithTheirEffects) {
    struct Case {
        const char* label;
        std::string text;
        int coordinates, weights, blendVectors;
    };
    const std::string named = std::string("VERTICES {\n  NAME: v\n") + kFourPoints + kEffectsOnThreeAndFour + "}\n";
    const Case cases[] = {
        {"every coordinate used", Description(named, Geometry("v", "    POLYGONS {\n      1 2 3\n      2 3 4\n    }\n")),
         0, 0, 0},
        {"the fourth unused", Description(named, Geometry("v", "    POLYGONS {\n      1 2 3\n    }\n")), 1, 1, 1},
        // A line and a textured strip use coordinates as polygons do.
        {"used by a line", Description(named, Geometry("v", "    POLYGONS {\n      1 2 3\n    }\n    LINES {\n      1 4\n    }\n")),
         0, 0, 0},
        {"used by a strip only",
         Description(named, Geometry("v", "    TRIANGLE_STRIPS {\n      2 3 4\n    }\n")), 1, 0, 0},
        // Bones use no coordinate: the whole set is left out.
        {"bones only", Description(named, Geometry("v", "    BONES {\n      0 0 0 1 0 0\n    }\n")), 4, 2, 1},
        {"a set no geometry names", Description(named, ""), 4, 2, 1},
        // The first set of a name is the one the geometry takes; the second is left whole.
        {"a second set of the same name",
         Description(named + "VERTICES {\n  NAME: v\n" + kFourPoints + "}\n",
                     Geometry("v", "    POLYGONS {\n      1 2 3\n      2 3 4\n    }\n")),
         4, 0, 0},
        {"an unnamed set taken by a geometry without VERTICES",
         Description(std::string("VERTICES {\n") + kFourPoints + "}\n",
                     Geometry(nullptr, "    POLYGONS {\n      1 2 3\n    }\n")),
         1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BtGlobalMessages.clear();
        BaMDModel description;
        ASSERT_TRUE(mdio::ReadText(description, c.text)) << ::testing::PrintToString(TakeMessagesWithKinds());
        const BaMDUnusedCoordinates counts = BaMDUnusedCoordinatesOf(description);
        EXPECT_EQ(counts.coordinates, c.coordinates);
        EXPECT_EQ(counts.weights, c.weights);
        EXPECT_EQ(counts.blendVectors, c.blendVectors);
    }
}

// Loading a description as model data names what it leaves out; a description whose
// coordinates are all used loads without a word.
TEST(MdLeftOut, LoadingModelDataNamesTheUnusedCoordinates) {
    const std::string named = std::string("VERTICES {\n  NAME: v\n") + kFourPoints + kEffectsOnThreeAndFour + "}\n";
    struct Case {
        std::string text;
        Strings messages;
    } cases[] = {
        {Description(named, Geometry("v", "    POLYGONS {\n      1 2 3\n    }\n")),
         {"WARNING: 1 coordinates that no element uses are left out, with their 1 skin weights and 1 blend "
          "vectors."}},
        {Description(named, Geometry("v", "    TRIANGLE_STRIPS {\n      2 3 4\n    }\n")),
         {"WARNING: 1 coordinates that no element uses are left out."}},
        {Description(named, Geometry("v", "    POLYGONS {\n      1 2 3\n      2 3 4\n    }\n")), {}},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaModelData md;
        std::istringstream in(c.text);
        EXPECT_TRUE(md.read(in, BtStr(".")));
        EXPECT_EQ(TakeMessagesWithKinds(), c.messages);
    }
    BaMDUnusedCoordinates onlyBlend;
    onlyBlend.coordinates = 2;
    onlyBlend.blendVectors = 3;
    BaMDWarnUnusedCoordinates(onlyBlend);
    EXPECT_EQ(TakeMessagesWithKinds(),
              Strings{"WARNING: 2 coordinates that no element uses are left out, with their 3 blend vectors."});
}

// Model data holds lines without a width: a description's lines drawn wider are named
// when it is loaded as model data, with their count; lines of width 1 are not.
TEST(MdLeftOut, LoadingModelDataNamesTheWidthsOfWideLines) {
    const std::string set = std::string("VERTICES {\n  NAME: v\n") + kFourPoints + "}\n";
    struct Case {
        const char* width;
        int wide;
        Strings messages;
    } cases[] = {
        {"3", 2, {"WARNING: The output holds no line widths: 2 line widths of the input are left out."}},
        {"1", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        BtGlobalMessages.clear();
        const std::string text = Description(
            set, Geometry("v", (std::string("    LINES {\n      1 2\n      2 3 4\n    }\n    LINE_WIDTH: ") + c.width + "\n").c_str()));
        BaMDModel description;
        ASSERT_TRUE(mdio::ReadText(description, text)) << ::testing::PrintToString(TakeMessagesWithKinds());
        EXPECT_EQ(BaMDWideLinesOf(description), c.wide);
        BaModelData md;
        std::istringstream in(text);
        EXPECT_TRUE(md.read(in, BtStr(".")));
        EXPECT_EQ(TakeMessagesWithKinds(), c.messages);
        EXPECT_EQ(md.lines.size(), 2u);
    }
}

}  // namespace md_left_out_test
