// The record-level OBJ writers (a vertex with its group line, a group line) refuse what
// the reader would not take back as it is, as the document writer does: the stream fails,
// the error is on the global list and nothing is written. What they write reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_reader.h"

namespace wf_record_writers {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Clears the global messages before and after each test, so that no errors carry over between
// tests.
class RecordWriters : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(RecordWriters, RefusedGroupNamesAndCoordinates) {
    struct Row {
        const char* group;  // null: the vertex has no group
        float x;
        // The expected text of the newest global message.
        const char* error;
    };
    const std::vector<Row> rows = {
        {"a b", 0, "Group name \"a b\" cannot be written: an OBJ group name cannot be empty, contain white space or '#', or end in a backslash."},
        {"a#b", 0, "Group name \"a#b\" cannot be written: an OBJ group name cannot be empty, contain white space or '#', or end in a backslash."},
        {"", 0, "Group name \"\" cannot be written: an OBJ group name cannot be empty, contain white space or '#', or end in a backslash."},
        {"a\nb", 0, "Group name \"a\\nb\" cannot be written: an OBJ group name cannot be empty, contain white space or '#', or end in a backslash."},
        {"a\rb", 0, "Group name \"a\\rb\" cannot be written: an OBJ group name cannot be empty, contain white space or '#', or end in a backslash."},
        {"a\\", 0, "Group name \"a\\\" cannot be written: an OBJ group name cannot be empty, contain white space or '#', or end in a backslash."},
        {nullptr, kNaN, "Cannot write a vertex: a coordinate is not a finite number."},
        {nullptr, kInf, "Cannot write a vertex: a coordinate is not a finite number."},
        {"ok", -kInf, "Cannot write a vertex: a coordinate is not a finite number."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // Cleared for each row, so that the head of the list is this row's message.
        BtGlobalMessages.clear();
        BaWFObj doc;
        BaWFVertex v(row.x, 1, 2);
        if (row.group) v.addGroup(doc.addGroup(BtStr(row.group)));
        std::ostringstream out;
        v.write(out);
        // A refused record fails the stream, writes nothing and puts its error on the global list.
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), row.error);

        // The group writer is checked only where the group name itself is refused: the row with
        // group ok fails on its coordinate alone, so BaWFWriteGroups would accept that name.
        if (!row.group || std::isfinite(row.x) == false) continue;
        BtGlobalMessages.clear();
        std::ostringstream groups;
        BaWFWriteGroups(groups, v.groups);
        EXPECT_TRUE(groups.fail());
        EXPECT_EQ(groups.str(), "");
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), row.error);
    }
}

// Names and values the writers take read back as written.
TEST_F(RecordWriters, WrittenRecordsReadBack) {
    BaWFObj doc;
    // Negative zero, a value near the float maximum and a plain fraction, to show that each value
    // reads back exactly.
    BaWFVertex v(-0.0f, 1e38f, -2.5f);
    v.addGroup(doc.addGroup(BtStr("a\\\\")));  // two backslashes continue no line
    v.addGroup(doc.addGroup(BtStr("{")));
    // A name of non-ASCII bytes, which the writer passes through.
    v.addGroup(doc.addGroup(BtStr("\xc3\xa9")));
    std::ostringstream out;
    v.write(out);
    ASSERT_TRUE(out.good());
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);

    BaWFObj back;
    std::istringstream in(out.str());
    BtMessageList list;
    ASSERT_TRUE(BaWFReadObj(back, in, list));
    ASSERT_EQ(back.vertexCount(), 1);
    EXPECT_EQ(back.vertexCoord(0).x, 0.0f);
    // The equality above cannot tell 0 from -0; signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(back.vertexCoord(0).x));
    EXPECT_EQ(back.vertexCoord(0).y, 1e38f);
    EXPECT_EQ(back.vertexCoord(0).z, -2.5f);
    EXPECT_TRUE(BaWFSameGroups(back.vertexGroups(0), v.groups));

    std::ostringstream bare;
    // An empty group list is written as a bare g line.
    BaWFWriteGroups(bare, {});
    EXPECT_EQ(bare.str(), "g\n");
}

}  // namespace wf_record_writers
