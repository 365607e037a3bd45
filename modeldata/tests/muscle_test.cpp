// Muscles ('m' record).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/muscle.h"
#include "modeldata/tests/element_test_util.h"

namespace {

class MuscleTest : public ElementTest {};

bool ReadRecord(BaMuscle& m, std::istream& in) {
    in >> std::ws;
    in.get();  // the record letter
    return m.read(in);
}

bool ReadRecord(BaMuscle& m, const std::string& text) {
    std::istringstream in(text);
    return ReadRecord(m, in);
}

std::vector<int> Ids(const BaMuscle& m) {
    std::vector<int> ids;
    for (BtListIterator<int> it(m.bodyIds); !it.atEnd(); ++it) ids.push_back(*it);
    return ids;
}

std::string Written(const BaMuscle& m) {
    std::ostringstream out;
    EXPECT_TRUE(m.write(out));
    return out.str();
}

TEST_F(MuscleTest, RecordRoundTrip) {
    const std::string text = "m 3 left biceps\n  2  5  7\n";
    BaMuscle m;
    ASSERT_TRUE(ReadRecord(m, text));
    EXPECT_EQ(m.materialId, 3);
    EXPECT_EQ(m.name, "left biceps");
    EXPECT_EQ(Ids(m), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(Written(m), text);
}

TEST_F(MuscleTest, CrLfRecordReadsLikeLf) {
    std::ifstream in(VARNEL_TEST_DATA_DIR "/muscle_crlf.txt", std::ios::binary);
    ASSERT_TRUE(in);
    BaMuscle m;
    ASSERT_TRUE(ReadRecord(m, in));
    EXPECT_EQ(m.name, "left biceps");
    EXPECT_EQ(Ids(m), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(Written(m), "m 3 left biceps\n  2  5  7\n");
    // The next record starts where it should.
    BaMuscle next;
    EXPECT_TRUE(ReadRecord(next, in));  // its id line is empty
    EXPECT_EQ(next.materialId, 4);
    EXPECT_EQ(next.name, "x");
    EXPECT_TRUE(Ids(next).empty());
    EXPECT_FALSE(BtGlobalMessages.hasWarning());

    // A bare CR after the id is as empty as a bare line end.
    BtGlobalMessages.clear();
    BaMuscle unnamed;
    EXPECT_FALSE(ReadRecord(unnamed, "m 3\r\n 2\r\n"));
    EXPECT_EQ(NewestText(), "Unable to read name for muscle data.");
}

TEST_F(MuscleTest, NamesAndEmptyLists) {
    BaMuscle m;
    ASSERT_TRUE(ReadRecord(m, "m 1 \t calf \t\n\n"));
    EXPECT_EQ(m.name, "calf");
    EXPECT_TRUE(Ids(m).empty());
    EXPECT_EQ(Written(m), "m 1 calf\n\n");

    // At most 79 characters of the line are kept (the blank before the name among them);
    // the rest of the line goes, however long.
    BaMuscle longName;
    const std::string name(300, 'q');
    ASSERT_TRUE(ReadRecord(longName, "m 2 " + name + "\n 4\n"));
    EXPECT_EQ(longName.name.length(), 78);
    EXPECT_EQ(Ids(longName), std::vector<int>{4});
}

TEST_F(MuscleTest, EveryReadErrorMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"m x", "Unable to read material id for muscle data."},
        {"m 3\n 2 5\n", "Unable to read name for muscle data."},
        {"m 3 name\n 2 five\n", "Error reading body id for muscle."},
    };
    for (const auto& c : cases) {
        BtGlobalMessages.clear();
        BaMuscle m;
        EXPECT_FALSE(ReadRecord(m, c.first)) << c.first;
        EXPECT_EQ(GlobalTexts(), std::vector<std::string>{c.second}) << c.first;
    }
}

TEST_F(MuscleTest, ShortWritesAndTruncatedReadsFail) {
    BaMuscle m;
    ASSERT_TRUE(ReadRecord(m, "m 3 left biceps\n  2  5  7\n"));
    const std::string full = Written(m);
    ExpectEveryShortWriteFails(full, [&](std::ostream& out) { return m.write(out); });
    // The record has no count: only the line feed that ends the id line shows it whole,
    // so every shorter prefix fails.
    for (size_t n = 1; n < full.size(); ++n) {
        BtGlobalMessages.clear();
        BaMuscle r;
        EXPECT_FALSE(ReadRecord(r, full.substr(0, n))) << n;
        EXPECT_TRUE(BtHasGlobalError()) << n;
    }
}

// A record cut before the line feed of its id line, at the end of the input, is cut
// however much of it came: the ids, the empty id line or the name's line end.
TEST_F(MuscleTest, RecordCutBeforeItsLastLineFeedFails) {
    for (const char* text : {"m 3 calf\n 2 5", "m 3 calf\n", "m 3 calf"}) {
        BtGlobalMessages.clear();
        BaMuscle m;
        EXPECT_FALSE(ReadRecord(m, text)) << text;
        EXPECT_EQ(GlobalTexts(), std::vector<std::string>{"Error reading muscle data."}) << text;
    }
}

// A muscle without a name is written with the empty name, which reads back.
TEST_F(MuscleTest, NullNameIsWrittenAsTheEmptyOne) {
    BaMuscle m;
    std::ostringstream out;
    ASSERT_TRUE(m.write(out)) << NewestText();
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(out.str(), "m -1 \n\n");
    BaMuscle back;
    ASSERT_TRUE(ReadRecord(back, out.str())) << NewestText();
    EXPECT_FALSE(back.name.isNull());
    EXPECT_EQ(back.name.length(), 0);
    EXPECT_TRUE(Ids(back).empty());
}

// A name the reader would give back otherwise is refused before anything is written; the
// others, blanks and all, read back as they were.
TEST_F(MuscleTest, NamesThatWouldNotReadBackAreRefusedWithNothingWritten) {
    struct Case {
        std::string name;
        bool isNull;
        std::string message;  // empty: written and read back the same
    };
    const std::string longest(78, 'x');
    const std::vector<Case> cases = {
        {"", true, ""},  // the null name: written as the empty one
        {"a\nb", false,
         "The muscle name \"a\nb\" cannot be written: the v1 reader ends a muscle name at its line end."},
        {" calf", false,
         "The muscle name \" calf\" cannot be written: the v1 reader drops the white space around a muscle name."},
        {"calf\r", false,
         "The muscle name \"calf\r\" cannot be written: the v1 reader drops the white space around a muscle "
         "name."},
        {longest + "y", false, ""},  // checked below: too long
        {"", false, ""},
        {"left calf", false, ""},
        {longest, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaMuscle m;
        if (!c.isNull) m.name = BtStr(c.name.data(), static_cast<int>(c.name.size()));
        m.materialId = 3;
        m.bodyIds.append(4);
        std::ostringstream out;
        const bool tooLong = c.name.size() > 78;
        if (!c.message.empty() || tooLong) {
            EXPECT_FALSE(m.write(out));
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            if (tooLong)
                EXPECT_NE(NewestText().find("keeps at most 78 characters"), std::string::npos) << NewestText();
            else
                EXPECT_EQ(NewestText(), c.message);
            continue;
        }
        ASSERT_TRUE(m.write(out));
        BaMuscle back;
        ASSERT_TRUE(ReadRecord(back, out.str())) << NewestText();
        EXPECT_EQ(std::string(back.name.c_str(), back.name.length()), c.name);
        EXPECT_EQ(Ids(back), std::vector<int>{4});
    }
}

TEST_F(MuscleTest, BodyIdEditsAndCopies) {
    BaMuscle m;
    ASSERT_TRUE(ReadRecord(m, "m 0 neck\n 2 5 2\n"));
    m.replaceBodyId(2, 9);
    EXPECT_EQ(Ids(m), (std::vector<int>{9, 5, 9}));
    EXPECT_TRUE(m.hasBodyId(5));
    EXPECT_FALSE(m.hasBodyId(2));
    BaMuscle copy(m);
    m.replaceBodyId(5, 1);
    EXPECT_EQ(Ids(copy), (std::vector<int>{9, 5, 9}));
    EXPECT_EQ(copy.name, "neck");
    EXPECT_EQ(BaMuscle().materialId, -1);
}

}  // namespace
