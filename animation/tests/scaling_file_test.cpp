// The body scaling file: header, records, corrections, INCLUDE entries and their
// processing, the writer and round trips; the set's add, combine and id changes.
#include "animation/scaling_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/tests/mapping_test_util.h"
#include "toolkit/message_list.h"

namespace {

using maptest::ReadFile;
using maptest::ScratchDir;
using maptest::TakeMessages;
using maptest::WriteFile;
using Msgs = std::vector<std::string>;

// The header every text in these tests starts from: the identifier line, then a version line that
// the reader takes as 1.00, the version FileVersionByPath reads back as 1.0.
const std::string kHeader = "Zan Graphic Scaling File\nv1.00\n";

// One record as the writer lays it out, loosely spaced.
std::string Record(int id, const std::string& rotation = "1 0 0\n0 1 0\n0 0 1\n", const std::string& scaling = "1 1 1",
                   const std::string& children = "0") {
    // A record line of three integers whose last is the body id, then the weighted body id (0
    // here), three rotation rows, the scaling vector and the child line, whose first number is the
    // count: "2 7 8" is two children, 7 and 8, as WriterLayoutAndChildIdsRoundTrip writes "2 3 4"
    // for children 3 and 4.
    return "0 0 " + std::to_string(id) + "\n0\n" + rotation + scaling + "\n" + children + "\n";
}

// A correction entry is a line of two integers, the last the body id, then the origin-to-origin
// vector; all records come before the corrections, and the reader expects one correction per
// record ("missing correction" in RecordErrors).
std::string Correction(int id, const std::string& v = "0 0 0") {
    return "0 " + std::to_string(id) + "\n" + v + "\n";
}

// The message list is cleared first, so a TakeMessages after the call sees only what this read
// reported; with includes false the INCLUDE entries stay in set.includes, as IncludeEntries shows.
bool Read(BaBodyScalingSet& set, const std::string& text, bool includes = false) {
    BtGlobalMessages.clear();
    std::istringstream in(text);
    return set.read(in, includes);
}

BaBodyScaling Scaling(int id, float sx = 1, float sy = 1, float sz = 1) {
    BaBodyScaling s;
    s.bodyId = id;
    s.scaling = BtPoint(sx, sy, sz);
    return s;
}

// bodyScalings is a table indexed by body id, so its count is one past the highest id held (ids 1
// and 3 give a count of 4); only slots with a scaling are listed.
std::vector<int> Ids(const BaBodyScalingSet& set) {
    std::vector<int> ids;
    for (int i = 0; i < set.bodyScalings.count; ++i)
        if (set.hasScaling(i)) ids.push_back(i);
    return ids;
}

// The record count of 7 given beforehand reads back as 0, so a read does not add to the count the
// set already had.
TEST(ScalingFile, HeaderOnlyIsAnEmptySet) {
    BaBodyScalingSet set;
    set.recordCount = 7;
    ASSERT_TRUE(Read(set, kHeader));
    EXPECT_EQ(TakeMessages(), Msgs{});
    EXPECT_EQ(set.bodyScalings.count, 0);
    EXPECT_EQ(set.recordCount, 0);
}

// Every refused header gets two closing messages after its own: "Unable to validate datafile
// header." and then "Invalid datafile.".
TEST(ScalingFile, HeaderRefusals) {
    struct Case {
        std::string text;
        Msgs messages;
    } cases[] = {
        {"", {"Unable to read from file."}},
        // The identifier line holds at most 79 characters.
        {"Zan Graphic Scaling File" + std::string(56, 'x') + "\nv1.00\n", {"Unable to read from file."}},
        {"Zan Graphic Scaling File" + std::string(5000, 'x') + "\nv1.00\n", {"Unable to read from file."}},
        {"Zan Graphic Mapping File\nv1.00\n", {"Invalid datafile header id."}},
        {"Zan Graphic Scaling File\n", {"Unable to read version identifier."}},
        {"Zan Graphic Scaling File\nx1.00\n", {"Version identifier not found."}},
        {"Zan Graphic Scaling File\nvx\n", {"Unable to read datafile version number."}},
        {"Zan Graphic Scaling File\nv1.5\n", {"Unsupported datafile version 1.50. Application uses version 1.00."}},
        {"Zan Graphic Scaling File\nv0.9\n", {"Unsupported datafile version 0.90. Application uses version 1.00."}},
    };
    // Each case starts from a set already holding a scaling of body 4, so a refused header that
    // touched the set would show in the last check.
    for (const Case& c : cases) {
        BaBodyScalingSet set;
        set.add(Scaling(4));
        EXPECT_FALSE(Read(set, c.text)) << c.text;
        Msgs expected = c.messages;
        expected.push_back("Unable to validate datafile header.");
        expected.push_back("Invalid datafile.");
        EXPECT_EQ(TakeMessages(), expected) << c.text;
        EXPECT_TRUE(set.hasScaling(4)) << "a refused header leaves the set alone";
    }
}

// The identifier is 24 characters, so 55 more make 79, the longest line accepted with an LF or a
// CRLF ending; the 56 more in HeaderRefusals make 80, which is refused.
TEST(ScalingFile, IdentifierLineOfSeventyNineCharactersIsAccepted) {
    for (const char* end : {"\n", "\r\n"}) {
        BaBodyScalingSet set;
        EXPECT_TRUE(Read(set, "Zan Graphic Scaling File" + std::string(55, 'x') + end + "v1.00\n")) << end;
        EXPECT_EQ(TakeMessages(), Msgs{});
    }
}

// The version is read from the header alone; a path that does not exist gives false and one
// message quoting the path.
TEST(ScalingFile, FileVersionByPath) {
    ScratchDir dir;
    WriteFile(dir.file("a.scl"), kHeader);
    float version = 0;
    BtGlobalMessages.clear();
    EXPECT_TRUE(BaBodyScalingFileVersion(dir.file("a.scl").c_str(), &version));
    EXPECT_EQ(version, 1.0f);
    EXPECT_FALSE(BaBodyScalingFileVersion(dir.file("none.scl").c_str(), &version));
    EXPECT_EQ(TakeMessages(), Msgs{"Unable to open file \"" + dir.file("none.scl") + "\"."});
}

// Every file the save writes has its version read, compressed names included.
TEST(ScalingFile, FileVersionOfSavedFiles) {
    ScratchDir dir;
    BaBodyScalingSet set;
    set.add(Scaling(2, 1.5f, 1, 1));
    // The messages are cleared before each save, so the empty list checked afterwards belongs to
    // that name's save and version read only.
    for (const char* name : {"x.scl", "x.scl.gz", "x.scl.Z"}) {
        BtGlobalMessages.clear();
        ASSERT_TRUE(set.save(dir.file(name).c_str())) << name;
        float version = 0;
        EXPECT_TRUE(BaBodyScalingFileVersion(dir.file(name).c_str(), &version)) << name;
        EXPECT_EQ(version, 1.0f) << name;
        EXPECT_EQ(TakeMessages(), Msgs{}) << name;
    }
}

// Worked numbers: the first rotation row "2 0 0" has length 2 and reads back as (1, 0, 0) with a
// warning, while the factors 0 and -0.0005 both read as 0.001 and 2 stays 2; the child line "2 7
// 8" gives two children.
TEST(ScalingFile, RecordsWithNormalisationAndSmallFactors) {
    BaBodyScalingSet set;
    std::string text = kHeader + Record(3, "2 0 0\n0 1 0.00005\n0 0 1\n", "0 2 -0.0005", "2 7 8") + Record(1) +
                       Correction(3, "1 2 3") + Correction(1, "4 5 6");
    ASSERT_TRUE(Read(set, text));
    EXPECT_EQ(TakeMessages(),
              Msgs{"WARNING: The scaling rotation matrix for body 3 was not normalized in the scaling file."});
    EXPECT_EQ(Ids(set), (std::vector<int>{1, 3}));
    // The count of 4 is the highest id, 3, plus one; the record count of 2 is the two records
    // read.
    EXPECT_EQ(set.bodyScalings.count, 4);
    EXPECT_EQ(set.recordCount, 2);
    const BaBodyScaling* s = set.scaling(3);
    EXPECT_EQ(s->rotation.m[0][0], 1.0f);
    EXPECT_EQ(s->rotation.m[1][2], 0.00005f) << "a row within 0.0001 of unit length stays";
    EXPECT_EQ(s->scaling.x, 0.001f);
    EXPECT_EQ(s->scaling.y, 2.0f);
    EXPECT_EQ(s->scaling.z, 0.001f);
    EXPECT_EQ(s->otoCorrection.z, 3.0f);
    ASSERT_EQ(s->childBodyIds.count, 2);
    EXPECT_EQ(s->childBodyIds.data[1], 8);
    EXPECT_EQ(set.scaling(1)->otoCorrection.x, 4.0f);
}

// Where cleared is true the refused read must leave the table empty; the other cases check only
// the result and the messages. Ids run from 0 to 1000000, so 0 and 1000001 are both refused.
TEST(ScalingFile, RecordErrors) {
    struct Case {
        const char* what;
        std::string body;
        Msgs messages;
        bool cleared;
    } cases[] = {
        {"records without corrections", Record(1), {"Unexpected end of file."}, true},
        {"missing correction",
         Record(1) + Record(2) + Correction(1),
         {"Expected 2 origin to origin correction vectors but there are only 1.", "Unexpected end of file."},
         false},
        {"correction of an unknown body",
         Record(1) + Correction(5),
         {"Unable to locate body id 5 for origin to origin correction vector."},
         true},
        {"short correction", Record(1) + "0 1\n1 2\n", {"Unable to read origin to origin correction vector."}, false},
        {"body id 0",
         Record(0) + Correction(0),
         {"Invalid body id 0 or number of bodies does not match number in mapping."},
         true},
        {"huge body id",
         Record(1000001) + Correction(1000001),
         {"Body id 1000001 is outside the supported range 0 to 1000000."},
         true},
        {"record line of one integer",
         "5\n0\n",
         {"A scaling record must start with a line of three integers, the last the body id."},
         true},
        // Two integers are a correction entry's line, which stands for a record read
        // before it: first in the file, they are the first record's line cut short.
        {"first record line cut after two integers",
         "0 0",
         {"A scaling record must start with a line of three integers, the last the body id."},
         true},
        {"a correction entry before any record, then an include",
         "0 3\nINCLUDE {\n  FILE_NAME: x.scl\n}\n",
         {"A scaling record must start with a line of three integers, the last the body id."},
         true},
        {"weighted id missing", "0 0 4\nx\n", {"Error reading file.", "Could not read other body id."}, false},
        {"second row",
         "0 0 4\n0\n1 0 0\n0 1\n",
         {"Unable to read the second row of the rotation matrix for body 4"},
         false},
        {"zero row",
         "0 0 4\n0\n1 0 0\n0 0 0\n0 0 1\n",
         {"The scaling rotation matrix for body 4 has a row of length 0."},
         true},
        {"scaling vector",
         Record(4, "1 0 0\n0 1 0\n0 0 1\n", "1 x"),
         {"Unable to read scaling vector for body 4."},
         false},
        {"float overflow",
         Record(4, "1 0 0\n0 1 0\n0 0 1\n", "1 1 1e39"),
         {"Unable to read scaling vector for body 4."},
         false},
        {"child count",
         Record(4, "1 0 0\n0 1 0\n0 0 1\n", "1 1 1", "x"),
         {"Unable to read number of child bodies for body 4."},
         false},
        {"child ids",
         Record(4, "1 0 0\n0 1 0\n0 0 1\n", "1 1 1", "2000000000 5"),
         {"Unable to read child body id for scaling of body 4."},
         false},
    };
    // Each case is read into a fresh set after the shared header, so no case sees another's
    // records.
    for (const Case& c : cases) {
        BaBodyScalingSet set;
        EXPECT_FALSE(Read(set, kHeader + c.body)) << c.what;
        EXPECT_EQ(TakeMessages(), c.messages) << c.what;
        if (c.cleared) {
            EXPECT_EQ(set.bodyScalings.count, 0) << c.what;
        }
    }
}

// A second record for a body replaces the first; both records count.
TEST(ScalingFile, LaterRecordForABodyReplacesTheEarlier) {
    // Body 2 has two records, the first with one child (7) and the second with its first two rows
    // swapped and factors (3, 4, 5); three records need three corrections, and of the two given
    // for body 2 the second, (7, 8, 9), is kept.
    BaBodyScalingSet set;
    const std::string text = kHeader + Record(2, "1 0 0\n0 1 0\n0 0 1\n", "1 1 1", "1 7") + Record(5) +
                             Record(2, "0 1 0\n1 0 0\n0 0 1\n", "3 4 5") + Correction(2, "1 2 3") +
                             Correction(5) + Correction(2, "7 8 9");
    ASSERT_TRUE(Read(set, text));
    EXPECT_EQ(TakeMessages(), Msgs{});
    EXPECT_EQ(Ids(set), (std::vector<int>{2, 5}));
    EXPECT_EQ(set.recordCount, 3);
    const BaBodyScaling* s = set.scaling(2);
    EXPECT_EQ(s->rotation.m[0][1], 1.0f);
    EXPECT_EQ(s->scaling.x, 3.0f);
    EXPECT_EQ(s->scaling.z, 5.0f);
    EXPECT_EQ(s->childBodyIds.count, 0) << "nothing of the first record stays";
    EXPECT_EQ(s->otoCorrection.x, 7.0f) << "the last correction entry for the body wins";
}

// The whole file, header included, ends its lines in CRLF, and a factor of 100000000 is a whole
// number a float holds exactly, so the read gives 1e8 and the written text can be compared digit
// for digit.
TEST(ScalingFile, LargeValuesAndCrLfReadBack) {
    BaBodyScalingSet set;
    std::string text =
        "Zan Graphic Scaling File\r\nv1.00\r\n0 0 2\r\n0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n"
        "100000000 1 1\r\n0\r\n0 2\r\n0 0 0\r\n";
    ASSERT_TRUE(Read(set, text));
    EXPECT_EQ(set.scaling(2)->scaling.x, 1e8f);

    // Written to six decimals, 1e8 is "100000000.000000", 16 characters, one more than the
    // 15-column fields of the writer's layout, so only an explicit blank keeps it apart from the
    // number before.
    std::ostringstream out;
    ASSERT_TRUE(set.write(out));
    EXPECT_NE(out.str().find(" 100000000.000000"), std::string::npos) << "a full field keeps a blank before it";
    BaBodyScalingSet back;
    ASSERT_TRUE(Read(back, out.str()));
    EXPECT_EQ(back, set);
}

// Every number sits right-aligned in 15 columns, floats with six decimals; the record count is set
// to 1, the count that reading this one record gives, before the read-back set is compared with
// it.
TEST(ScalingFile, WriterLayoutAndChildIdsRoundTrip) {
    BaBodyScalingSet set;
    BaBodyScaling s = Scaling(2, 1.5f, 1, 1);
    s.weightedBodyId = 5;
    s.childBodyIds.append(3);
    s.childBodyIds.append(4);
    s.otoCorrection = BtPoint(-1, 0, 2.25f);
    set.add(s);
    set.recordCount = 1;
    set.addInclude("/abs/sub.scl", 10);
    std::ostringstream out;
    ASSERT_TRUE(set.write(out));
    const std::string expected =
        "Zan Graphic Scaling File\nv1.00\n"
        "              0              0              2\n"
        "              5\n"
        "       1.000000       0.000000       0.000000\n"
        "       0.000000       1.000000       0.000000\n"
        "       0.000000       0.000000       1.000000\n"
        "       1.500000       1.000000       1.000000\n"
        "              2              3              4\n"
        "              0              2\n"
        "      -1.000000       0.000000       2.250000\n"
        "INCLUDE {\n  FILE_NAME: /abs/sub.scl\n  BODY_ID_OFFSET: 10\n}\n";
    EXPECT_EQ(out.str(), expected);

    BaBodyScalingSet back;
    ASSERT_TRUE(Read(back, out.str()));
    EXPECT_EQ(back, set);
    ASSERT_EQ(back.scaling(2)->childBodyIds.count, 2);
    EXPECT_EQ(back.scaling(2)->childBodyIds.data[0], 3);
}

// Keywords are accepted in lower case as well, and an entry without BODY_ID_OFFSET reads with an
// offset of 0.
TEST(ScalingFile, IncludeEntries) {
    BaBodyScalingSet set;
    ASSERT_TRUE(Read(set, kHeader + "include {\n  file_name: a.scl\n}\nINCLUDE {\n  FILE_NAME: b.scl\n"
                                    "  BODY_ID_OFFSET: 4\n}\n"));
    ASSERT_EQ(set.includes.size(), 2u);
    EXPECT_EQ(set.includes[0].fileName, BtStr("a.scl"));
    EXPECT_EQ(set.includes[0].bodyIdOffset, 0);
    EXPECT_EQ(set.includes[1].bodyIdOffset, 4);

    struct Case {
        std::string text;
        Msgs messages;
    } cases[] = {
        {"INCLUDE {\n  BODY_ID_OFFSET: 4\n}\n", {"No FILE_NAME specified.", "Unable to read INCLUDE section."}},
        {"INCLUDE {\n  FILE_NAME: a\n  BODY_ID_OFFSET: x\n}\n",
         {"Invalid value for BODY_ID_OFFSET.", "Unable to read INCLUDE section."}},
        {"INCLUDE {\n  COLOR: red\n}\n", {"Unexpected key word \"COLOR\".", "Unable to read INCLUDE section."}},
        {"MODEL {\n}\n", {"Unexpected key word MODEL."}},
    };
    // Each bad section follows the header on its own; a block that is not INCLUDE gives only its
    // keyword message, with no section message after it.
    for (const Case& c : cases) {
        BaBodyScalingSet other;
        EXPECT_FALSE(Read(other, kHeader + c.text)) << c.text;
        Msgs got = TakeMessages();
        // BtStrReadInt explains its own refusal first; the section messages follow.
        if (got.size() > c.messages.size()) got.erase(got.begin(), got.end() - c.messages.size());
        EXPECT_EQ(got, c.messages) << c.text;
    }
}

// A file name ending in a backslash reads back as written (the reader takes a trailing
// backslash as a line continuation).
TEST(ScalingFile, IncludeNameEndingInABackslashReadsBack) {
    BaBodyScalingSet set;
    // The offset of 2 is checked as well, so the whole entry, not just its name, must survive the
    // trailing backslash.
    set.addInclude(BtStr("dir\\"), 2);
    std::ostringstream out;
    ASSERT_TRUE(set.write(out));
    BaBodyScalingSet back;
    ASSERT_TRUE(Read(back, out.str())) << out.str();
    ASSERT_EQ(back.includes.size(), 1u);
    EXPECT_EQ(back.includes[0].fileName, BtStr("dir\\"));
    EXPECT_EQ(back.includes[0].bodyIdOffset, 2);
}

// Names that no text gives back (a "{" that would open a block, blanks the reader strips)
// are refused by the writer, which then writes nothing; the minimal fuzz input is one.
TEST(ScalingFile, IncludeNamesThatCannotReadBackAreRefused) {
    BaBodyScalingSet read;
    // This text has no blank before "{", a vertical tab after the "{" given as the name and no
    // newline after "}", yet it reads as one include; writing that set back is refused in the last
    // step.
    ASSERT_TRUE(Read(read, kHeader + "INCLUDE{\nFILE_NAME:{\v\n}"));
    ASSERT_EQ(read.includes.size(), 1u);
    // Each refused write leaves the stream empty and failed and sets a global error, so a caller
    // can tell a refusal from an empty set.
    for (const char* name : {"{", "a{ #b", " lead"}) {
        BaBodyScalingSet set;
        set.addInclude(BtStr(name), 0);
        std::ostringstream out;
        BtGlobalMessages.clear();
        EXPECT_FALSE(set.write(out)) << name;
        EXPECT_EQ(out.str(), "") << name;
        EXPECT_TRUE(out.fail()) << name;
        EXPECT_TRUE(BtHasGlobalError()) << name;
    }
    std::ostringstream out;
    EXPECT_FALSE(read.write(out));
    BtGlobalMessages.clear();
}

// A number the reader would refuse is refused by the writer too.
TEST(ScalingFile, NonFiniteNumbersAreNotWritten) {
    BaBodyScalingSet set;
    // The factors are (infinity, 1, 1); the message names body 1, the scaling that holds the
    // value.
    set.add(Scaling(1, std::numeric_limits<float>::infinity()));
    std::ostringstream out;
    BtGlobalMessages.clear();
    EXPECT_FALSE(set.write(out));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.fail()) << "a refused value fails the stream";
    EXPECT_EQ(TakeMessages(), (Msgs{"The body scaling of body 1 holds a number that is not finite."}));
    BtGlobalMessages.clear();
}

// A set the reader would refuse or file elsewhere is refused before anything is written:
// a body id the file cannot hold, a scaling renumbered through its field alone, a rotation
// row with no length to normalise by once written to six decimals, an include name that is
// empty or would expand into another.
TEST(ScalingFile, WriterRefusesWhatWouldNotReadBack) {
    // Worked numbers: a row (4e-7, 0, 0) prints as zeros at six decimals, leaving nothing to
    // normalise by; a row (3e38, 0, 3e38) has length about 4.2e38, beyond the largest float near
    // 3.4e38; slot 3 holding body 2 would read back filed under 2.
    struct Case {
        const char* what;
        std::function<void(BaBodyScalingSet&)> set;
        const char* message;
    } cases[] = {
        {"body 0", [](BaBodyScalingSet& s) { s.add(Scaling(0)); },
         "Body id 0 of a body scaling is outside the range 1 to 1000000 that a scaling file holds."},
        {"renumbered through the field",
         [](BaBodyScalingSet& s) {
             s.add(Scaling(2));
             s.add(Scaling(3));
             s.scaling(3)->bodyId = 2;
         },
         "The body scaling in slot 3 of the table is for body 2."},
        {"row that rounds to zero",
         [](BaBodyScalingSet& s) {
             BaBodyScaling b = Scaling(1);
             b.rotation.m[1][0] = 4e-7f;
             b.rotation.m[1][1] = 0.0f;
             s.add(b);
         },
         "The scaling rotation matrix for body 1 has a row of length 0 or beyond a float."},
        {"row too long for a float",
         [](BaBodyScalingSet& s) {
             BaBodyScaling b = Scaling(1);
             b.rotation.m[2][0] = 3e38f;
             b.rotation.m[2][2] = 3e38f;
             s.add(b);
         },
         "The scaling rotation matrix for body 1 has a row of length 0 or beyond a float."},
        {"empty include name", [](BaBodyScalingSet& s) { s.addInclude(BtStr(""), 0); },
         "The include file name \"\" cannot be written so that it reads back."},
        {"include name that expands",
         [](BaBodyScalingSet& s) { s.addInclude(BtStr("$VARNEL_SCALING_TEST_DIR/a.scl"), 0); },
         "The include file name \"$VARNEL_SCALING_TEST_DIR/a.scl\" cannot be written so that it reads back."},
    };
    // The variable is set for all cases so that the "$" name expands to another path when read; it
    // is removed after the loop so no later test finds it.
    setenv("VARNEL_SCALING_TEST_DIR", "/elsewhere", 1);
    for (const Case& c : cases) {
        BaBodyScalingSet set;
        c.set(set);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(set.write(out)) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
        EXPECT_TRUE(out.fail()) << c.what;
        EXPECT_EQ(TakeMessages(), Msgs{c.message}) << c.what;
    }
    unsetenv("VARNEL_SCALING_TEST_DIR");
    BtGlobalMessages.clear();
}

// Rows that are not of length 1 are written as they are and normalised on reading; a name
// holding "$" that names no variable reads back as written.
TEST(ScalingFile, WrittenRowsAndNamesReadBackByTheReadersRules) {
    // The row (2, 0, 0) is written as it stands and comes back as (1, 0, 0) with the warning, and
    // the factors 0.0005 and -0.0002 both come back as 0.001.
    BaBodyScalingSet set;
    BaBodyScaling b = Scaling(4, 0.0005f, 2, -0.0002f);
    b.rotation.m[0][0] = 2.0f;
    set.add(b);
    set.addInclude(BtStr("$VARNEL_SCALING_UNSET_VARIABLE/a.scl"), 1);
    // Unsetting the variable before the write means neither the writer's check nor the read finds
    // it, so the "$" name is kept word for word.
    unsetenv("VARNEL_SCALING_UNSET_VARIABLE");
    std::ostringstream out;
    ASSERT_TRUE(set.write(out));
    BaBodyScalingSet back;
    ASSERT_TRUE(Read(back, out.str())) << out.str();
    EXPECT_EQ(TakeMessages(), Msgs{"WARNING: The scaling rotation matrix for body 4 was not normalized in the scaling file."});
    ASSERT_TRUE(back.hasScaling(4));
    EXPECT_EQ(back.scaling(4)->rotation.m[0][0], 1.0f);
    EXPECT_EQ(back.scaling(4)->scaling, BtPoint(0.001f, 2, 0.001f));
    ASSERT_EQ(back.includes.size(), 1u);
    EXPECT_EQ(back.includes[0].fileName, BtStr("$VARNEL_SCALING_UNSET_VARIABLE/a.scl"));
}

// The sub-file scales body 1 by 2 along each axis and is included with offset 5, so its body 1
// becomes 6 next to the main file's 1 and 2; the record count of 3 is the two main records plus
// the one included.
TEST(ScalingFile, LoadWithIncludesCombines) {
    ScratchDir dir;
    WriteFile(dir.file("sub.scl"), kHeader + Record(1, "1 0 0\n0 1 0\n0 0 1\n", "2 2 2") + Correction(1));
    WriteFile(dir.file("main.scl"), kHeader + Record(1) + Record(2) + Correction(1) + Correction(2) +
                                        "INCLUDE {\n  FILE_NAME: " + dir.file("sub.scl") +
                                        "\n  BODY_ID_OFFSET: 5\n}\n");
    BaBodyScalingSet set;
    BtGlobalMessages.clear();
    ASSERT_TRUE(set.load(dir.file("main.scl").c_str(), true));
    EXPECT_EQ(Ids(set), (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(set.scaling(6)->scaling.x, 2.0f);
    EXPECT_EQ(set.recordCount, 3);
    EXPECT_TRUE(set.includes.empty());

    BaBodyScalingSet kept;
    // Loading with includes false keeps the entry instead of combining, so the set holds only
    // bodies 1 and 2.
    ASSERT_TRUE(kept.load(dir.file("main.scl").c_str(), false));
    EXPECT_EQ(kept.includes.size(), 1u);
}

TEST(ScalingFile, IncludeFailuresLeaveTheSetAsItWas) {
    ScratchDir dir;
    std::string self = dir.file("self.scl");
    // The file includes its own path, so the load reports the self-inclusion, then the include
    // failure and then the unreadable file, in that order.
    WriteFile(self, kHeader + "INCLUDE {\n  FILE_NAME: " + self + "\n}\n");
    BaBodyScalingSet set;
    BtGlobalMessages.clear();
    EXPECT_FALSE(set.load(self.c_str(), true));
    EXPECT_EQ(TakeMessages(), (Msgs{"The body scaling file '" + self + "' includes itself.",
                                    "Unable to include sub-scaling.", "Unable to read \"" + self + "\"."}));

    // A clash of ids after the offset: nothing of the included set is kept.
    WriteFile(dir.file("sub.scl"), kHeader + Record(1) + Correction(1));
    BaBodyScalingSet clash;
    // With offset 1 the sub-file's body 1 becomes 2, which the main text already has, so
    // processIncludes refuses the combination.
    ASSERT_TRUE(Read(clash, kHeader + Record(1) + Record(2) + Correction(1) + Correction(2) +
                                "INCLUDE {\n  FILE_NAME: " + dir.file("sub.scl") + "\n  BODY_ID_OFFSET: 1\n}\n"));
    // A copy taken before processing lets the check prove that a refused include leaves every
    // scaling, and the entry list, unchanged.
    BaBodyScalingSet before(clash);
    EXPECT_FALSE(clash.processIncludes());
    EXPECT_EQ(TakeMessages(),
              (Msgs{"Combining would result in two scalings for body 2", "Unable to include sub-scaling."}));
    EXPECT_EQ(clash, before);

    BaBodyScalingSet missing;
    // The included file does not exist; only the last message is fixed, and the entry stays in
    // includes after the failure.
    ASSERT_TRUE(Read(missing, kHeader + "INCLUDE {\n  FILE_NAME: " + dir.file("none.scl") + "\n}\n"));
    EXPECT_FALSE(missing.processIncludes());
    Msgs got = TakeMessages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "Unable to include sub-scaling.");
    EXPECT_EQ(missing.includes.size(), 1u);
}

// Loading the file an INCLUDE entry of the set names: its messages name the file, though
// the read empties the list the name came from.
TEST(ScalingFile, LoadGivenTheNameOfItsOwnInclude) {
    ScratchDir dir;
    const std::string bad = dir.file("bad.scl");
    // The file holds one record and no correction, so reading it ends with "Unexpected end of
    // file.", followed by the message naming the path.
    WriteFile(bad, kHeader + Record(1));
    BaBodyScalingSet set;
    ASSERT_TRUE(Read(set, kHeader + "INCLUDE {\n  FILE_NAME: " + bad + "\n}\n"));
    EXPECT_FALSE(set.load(set.includes[0].fileName.c_str(), false));
    EXPECT_EQ(TakeMessages(), (Msgs{"Unexpected end of file.", "Unable to read \"" + bad + "\"."}));
}

// Files a0 to a70 each name the next, 71 links long, so the nesting bound of 64 is met before the
// missing a71; the rfind at 0 checks only that the first message starts with the given text.
TEST(ScalingFile, DeepNestingEnds) {
    ScratchDir dir;
    // a0 includes a1 includes ... a70: the chain stops at its bound.
    for (int i = 0; i <= 70; ++i)
        WriteFile(dir.file("a" + std::to_string(i) + ".scl"),
                  kHeader + "INCLUDE {\n  FILE_NAME: " + dir.file("a" + std::to_string(i + 1) + ".scl") + "\n}\n");
    BaBodyScalingSet set;
    BtGlobalMessages.clear();
    EXPECT_FALSE(set.load(dir.file("a0.scl").c_str(), true));
    Msgs got = TakeMessages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().rfind("Included body scaling files are nested more than 64 deep at '", 0), 0u) << got.front();
}

// Each file naming the next twice, 30 levels deep, would load 2^30 files (hours): the
// load bound ends it after ten thousand.
TEST(ScalingFile, FanningOutIncludesEndAtTheLoadBound) {
    // File i names file i + 1 twice, so file i is reached 2^i times; by level 13 the loads already
    // pass 10000, far below the roughly 2^30 the whole tree would take.
    ScratchDir dir;
    for (int i = 0; i < 30; ++i) {
        std::string text = kHeader;
        if (i + 1 < 30)
            for (int twice = 0; twice < 2; ++twice)
                text += "INCLUDE {\n  FILE_NAME: " + dir.file("f" + std::to_string(i + 1) + ".scl") + "\n}\n";
        WriteFile(dir.file("f" + std::to_string(i) + ".scl"), text);
    }
    BaBodyScalingSet set;
    BtGlobalMessages.clear();
    EXPECT_FALSE(set.load(dir.file("f0.scl").c_str(), true));
    Msgs got = TakeMessages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().rfind("Included body scaling files load more than 10000 files at '", 0), 0u) << got.front();
}

// Every prefix shorter than the whole text is read; the empty prefix fails like the empty header
// case, and any prefix that reads holds only ids of the whole set, each filed under its own id.
TEST(ScalingFile, EveryPrefixIsAnErrorOrTheSetItHolds) {
    const std::string full = kHeader + Record(1, "1 0 0\n0 1 0\n0 0 1\n", "2 1 1", "1 5") + Record(3) +
                             Correction(1, "1 2 3") + Correction(3) + "INCLUDE {\n  FILE_NAME: x.scl\n}\n";
    BaBodyScalingSet whole;
    ASSERT_TRUE(Read(whole, full));
    for (size_t n = 0; n < full.size(); ++n) {
        BaBodyScalingSet set;
        // The messages of a prefix are cleared whatever the outcome, since prefixes cut inside a
        // record fail with differing messages.
        bool ok = Read(set, full.substr(0, n));
        BtGlobalMessages.clear();
        if (!ok) continue;
        // A prefix that reads is a set the whole file starts with.
        for (int id = 0; id < set.bodyScalings.count; ++id)
            if (set.hasScaling(id)) {
                ASSERT_TRUE(whole.hasScaling(id)) << n;
                EXPECT_EQ(set.scaling(id)->bodyId, id) << n;
            }
        EXPECT_LE(set.includes.size(), whole.includes.size()) << n;
    }
}

// The scaling of body 4 with factors (1, 3, 1) is saved and loaded with includes processed, and
// must equal the set; the two refusals after it check only the result, so their messages are
// cleared.
TEST(ScalingFile, SaveReplacesAndLoadsBack) {
    ScratchDir dir;
    BaBodyScalingSet set;
    set.add(Scaling(4, 1, 3, 1));
    set.recordCount = 1;
    std::string path = dir.file("out.scl");
    BtGlobalMessages.clear();
    ASSERT_TRUE(set.save(path.c_str()));
    BaBodyScalingSet back;
    ASSERT_TRUE(back.load(path.c_str(), true));
    EXPECT_EQ(back, set);

    BtGlobalMessages.clear();
    EXPECT_FALSE(back.load(dir.path().c_str(), false)) << "a directory is no scaling file";
    BtGlobalMessages.clear();
    EXPECT_FALSE(set.save((dir.file("no/such/dir.scl")).c_str()));
    BtGlobalMessages.clear();
}

// The writer compresses a name ending in ".gz"; the loader reads it back through the
// decompressor.
TEST(ScalingFile, SavedCompressedLoadsBack) {
    // The saved bytes are checked for the compressed form first, so a plain text file under the
    // ".gz" name would not pass the round trip alone.
    ScratchDir dir;
    BaBodyScalingSet set;
    set.add(Scaling(2, 1, 0.5f, 1));
    set.recordCount = 1;
    const std::string path = dir.file("out.scl.gz");
    BtGlobalMessages.clear();
    ASSERT_TRUE(set.save(path.c_str()));
    EXPECT_NE(ReadFile(path).rfind("\x1f\x8b", 0), std::string::npos) << "not compressed";
    BaBodyScalingSet back;
    ASSERT_TRUE(back.load(path.c_str(), true));
    EXPECT_EQ(back, set);
    BtGlobalMessages.clear();
}

// A second add for body 2 is refused and the first factor of 5 stays; a negative id is refused as
// well.
TEST(BodyScalingSet, AddCombineAndIds) {
    BaBodyScalingSet set;
    BtGlobalMessages.clear();
    EXPECT_TRUE(set.add(Scaling(2, 5)));
    EXPECT_FALSE(set.add(Scaling(2, 7)));
    EXPECT_EQ(TakeMessages(), Msgs{"There is already a body scaling for body 2."});
    EXPECT_EQ(set.scaling(2)->scaling.x, 5.0f);
    EXPECT_FALSE(set.add(Scaling(-1)));
    TakeMessages();

    BaBodyScalingSet a, b, c;
    for (int id : {1, 2, 3}) a.add(Scaling(id));
    a.recordCount = 3;
    for (int id : {1, 2}) b.add(Scaling(id, 9));
    // An offset of -1 places b's bodies after a's highest id, 3: b's 1 and 2 become 4 and 5,
    // keeping their factor of 9.
    ASSERT_TRUE(c.combine(a, b, -1));
    EXPECT_EQ(Ids(c), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(c.scaling(5)->bodyId, 5);
    EXPECT_EQ(c.scaling(4)->scaling.x, 9.0f);
    EXPECT_EQ(c.recordCount, 5);

    BaBodyScalingSet before(c);
    // Combining c with b at offset 3 would put b's body 1 on 4, which c already holds, so nothing
    // is merged; the offset of two billion is refused too, again leaving c as it was.
    EXPECT_FALSE(c.combine(c, b, 3));
    EXPECT_EQ(TakeMessages(), Msgs{"Combining would result in two scalings for body 4"});
    EXPECT_EQ(c, before) << "a refused combine changes nothing";
    EXPECT_FALSE(c.combine(a, b, 2000000000));
    TakeMessages();
    EXPECT_EQ(c, before);

    // Ids: a scaling overwritten by changeBodyId is deleted (the leak check sees it);
    // ids without a scaling change nothing.
    c.changeBodyId(1, 3);
    EXPECT_FALSE(c.hasScaling(1));
    EXPECT_EQ(c.scaling(3)->bodyId, 3);
    c.changeBodyId(1, 9);
    EXPECT_FALSE(c.hasScaling(9));
    c.changeBodyId(5, 12);
    EXPECT_EQ(c.scaling(12)->bodyId, 12);
    c.removeScaling(40);
    c.removeScaling(12);
    EXPECT_FALSE(c.hasScaling(12));
    c.clear();
    EXPECT_EQ(c.recordCount, 5) << "clear keeps the record count";
}

TEST(BodyScaling, FromMatrixAndAsCoordSystem) {
    // A scale of 3 along x turned 90 degrees about z, and 2 along the other axes.
    const float m[9] = {0, 3, 0, -2, 0, 0, 0, 0, 2};
    BaBodyScaling s;
    s.bodyId = 4;
    s.setFromMatrix(m);
    EXPECT_EQ(s.bodyId, 4);
    EXPECT_NEAR(s.scaling.x, 3.0f, 1e-5);
    EXPECT_NEAR(s.scaling.y, 2.0f, 1e-5);
    EXPECT_NEAR(s.scaling.z, 2.0f, 1e-5);
    // The rows are the right singular vectors (m acting on columns): m stretches the
    // column direction y by 3.
    EXPECT_NEAR(std::fabs(s.rotation.m[0][1]), 1.0f, 1e-5);
    EXPECT_NEAR(std::fabs(s.rotation.m[1][0]) + std::fabs(s.rotation.m[2][0]), 1.0f, 1e-5);

    BaBodyScaling t;
    // The rows are (0, 1, 0), (-1, 0, 0) and (0, 0, 1), with the factor 2 on the first: p = (1, 1,
    // 1) comes out as (1, 2, 1), and the system has no translation.
    t.rotation = BtMatrix3x3{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    t.scaling = BtPoint(2, 1, 1);
    BtCoordSystem cs;
    t.toCoordSystem(cs);
    // The scale acts along the first rotation row, the global y axis.
    BtPoint p(1, 1, 1);
    p *= cs;
    EXPECT_NEAR(p.x, 1.0f, 1e-6);
    EXPECT_NEAR(p.y, 2.0f, 1e-6);
    EXPECT_NEAR(p.z, 1.0f, 1e-6);
    EXPECT_NEAR(cs.m[3][0], 0.0f, 1e-6);

    // The dump opens with a header line naming body id 0 and weighted id 0, since t set neither,
    // lists the children in brackets and closes with "<---".
    std::ostringstream dump;
    t.childBodyIds.append(7);
    dump << t;
    EXPECT_EQ(dump.str().rfind(">--- body scaling for body id = 0\n  weighted body id = 0\n", 0), 0u);
    EXPECT_NE(dump.str().find("  child bodies     = [  7  ]\n<---"), std::string::npos);
}

}  // namespace
