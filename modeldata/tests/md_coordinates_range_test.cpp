// The COORDINATES reader of a vertex set at the edge of the float range: a number that
// rounds to the largest float is that float (as the whole-file reader takes it, and as a
// stream writing nine digits writes it); one that would be an infinity fails.
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/md_sections.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"
#include "modeldata/tests/md_io_test_util.h"

namespace md_coordinates_range {

using Messages = std::vector<std::string>;

Messages Take() { return mdio::TakeMessages(); }

TEST(MdCoordinatesRange, NumbersThatRoundToTheLargestFloatAreRead) {
    struct Case {
        const char* text;
        std::vector<BtPoint> points;
        Messages messages;
    };
    const std::vector<Case> cases = {
        {"3.40282347e+38 -3.40282347e+38 0\n", {BtPoint(FLT_MAX, -FLT_MAX, 0)}, {}},
        // Just below half a step beyond the largest float.
        {"0 3.4028235677973e38 0\n", {BtPoint(0, FLT_MAX, 0)}, {}},
        {"3.40282357e38 0 0\n", {}, {"Error reading X coordinate."}},
        {"1 2 3\n0 0 -1e39\n", {BtPoint(1, 2, 3)}, {"Error reading Z coordinate."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDVertices set;
        BtISStream in(c.text);
        set.readCoordinates(in);
        EXPECT_EQ(Take(), c.messages);
        ASSERT_EQ(set.coordinates.count, static_cast<int>(c.points.size()));
        for (int i = 0; i < set.coordinates.count; ++i) {
            EXPECT_EQ(set.coordinates.data[i].x, c.points[i].x);
            EXPECT_EQ(set.coordinates.data[i].y, c.points[i].y);
            EXPECT_EQ(set.coordinates.data[i].z, c.points[i].z);
        }
    }
}

TEST(MdCoordinatesRange, WhatAStreamOfNineDigitsWritesReadsBack) {
    BaMDVertices set;
    set.name = "v";
    set.coordinates.append(BtPoint(FLT_MAX, -FLT_MAX, FLT_MIN));
    std::ostringstream out;
    out.precision(9);
    BtGlobalMessages.clear();
    ASSERT_TRUE(set.write(out));
    const std::string text = out.str();
    const std::string::size_type from = text.find("COORDINATES {\n") + 14;
    const std::string list = text.substr(from, text.find("  }", from) - from);
    BaMDVertices back;
    BtISStream in(list.c_str());
    back.readCoordinates(in);
    EXPECT_EQ(Take(), Messages{});
    ASSERT_EQ(back.coordinates.count, 1);
    EXPECT_EQ(back.coordinates.data[0].x, FLT_MAX);
    EXPECT_EQ(back.coordinates.data[0].y, -FLT_MAX);
    EXPECT_EQ(back.coordinates.data[0].z, FLT_MIN);
}

}  // namespace md_coordinates_range
