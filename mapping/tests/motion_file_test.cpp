/*
 * Exercises the motion file readers and writers end to end. Motions are built in memory, saved as
 * text, binary or gzip-compressed files, loaded back and compared. The path helpers that read only
 * a header, the counts or the frame ids are checked against fixture files under kData. Malformed
 * inputs are built byte by byte with textFile, textFrame and binaryHead, and each failed load is
 * checked for the exact stack of messages it posts, newest first. Messages go to the shared
 * BtGlobalMessages list, which tests clear before any step whose messages they compare.
 */
#include "mapping/motion_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/tests/motion_test_util.h"

namespace {

using matest::idsOf;

using matest::messages;
using matest::readFile;
using matest::writeFile;

// Directory of the fixture files (two_frames.txt, small.txt, small.bin, prediction.txt), fixed by
// the build through VARNEL_TEST_DATA_DIR.
const std::string kData = VARNEL_TEST_DATA_DIR;

// Packs hours, minutes, seconds, frames and a rate into one BtPackedTimecode through
// BtTimecodeParts::pack, starting from a zero value.
BtPackedTimecode tc(int h, int m, int s, int f, int rate) {
    BtPackedTimecode p = 0;
    BtTimecodeParts(h, m, s, f, rate).pack(&p);
    return p;
}

// The frame's value count equals values.size(), and each float is copied into data[i].value;
// timecode and tags stay as the BaFrame constructor leaves them.
BaFrame frameOf(int id, std::vector<float> values) {
    BaFrame f(id, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) f.data[i].value = values[i];
    return f;
}

// Big-endian encoding, most significant byte first: be32(19) is the bytes 00 00 00 13. The
// binary-file cases below build their headers from it.
std::string be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The example motion: frame 1 at 01:00:00:00 with 0.5 and -2, frame 2 with 0 and 1.
BaMotion exampleMotion() {
    // Only frame 1 gets a master timecode, so frame 2 is written without one, as the stream output
    // at the end of this file shows.
    BaMotion m;
    BaFrame one = frameOf(1, {0.5f, -2.0f});
    one.masterTimecode.set(tc(1, 0, 0, 0, 0));
    m.appendFrame(one);
    m.appendFrame(frameOf(2, {0.0f, 1.0f}));
    m.setFrameRate(120.0f);
    return m;
}

// A motion with everything a binary file carries.
BaMotion richMotion() {
    BaMotion m;
    // Marked binary, so BaMotionSave writes the binary form unless a test changes fileKind.
    m.fileKind = BaMotion::kBinaryFile;
    for (int id : {2, 5, 9}) {
        // Each frame holds four values: 1/3 has no short decimal form, -0.0 differs from 0 only by
        // its sign bit, 1e-40 is below the smallest normal float, and id * 1000.1 differs per
        // frame.
        BaFrame f = frameOf(id, {1.0f / 3.0f, -0.0f, 1e-40f, static_cast<float>(id) * 1000.1f});
        // Frame 5 is left without a master timecode, so the records mix frames with and without
        // one; the others use rate 30 and their id as the frame part.
        if (id != 5) f.masterTimecode.set(tc(10, 20, 30, id, 30));
        m.appendFrame(f);
    }
    // A tag value with quotes, a backslash and blanks, which the text form must carry so that the
    // tags compare equal after the text round trip below.
    m.frames.data[0]->tags.setTag(BtStr("scene"), BtStr("take \"2\" \\ with blanks"));
    m.frames.data[2]->tags.setTag(BtStr("$$tc_audio"), BtStr("01:02:03:04.5000"));
    m.setFrameRate(120.0f);
    // The timecode rate and a property value holding ': ' travel as motion properties, compared
    // after every round trip.
    m.setTimecodeRate(29.97f);
    m.setProperty(BtStr("SUBJECT"), BtStr("walk: fast"));
    return m;
}

// path(name), used below, gives a file inside the scratch directory dir, which a later test lists.
class MotionFiles : public matest::ScratchTest {};

TEST_F(MotionFiles, SaveWritesTheExampleByteForByteAndLoadsItBack) {
    std::string out = path("example.txt");
    BtMessageList list;
    // On failure, the first message the writer put on the list is printed.
    ASSERT_TRUE(BaMotionSave(exampleMotion(), out.c_str(), list)) << messages(list)[0];
    // The saved text must equal the fixture two_frames.txt byte for byte, so any change in the
    // text writer's number format or spacing shows here.
    EXPECT_EQ(readFile(out), readFile(kData + "/two_frames.txt"));

    BaMotion back;
    ASSERT_TRUE(BaMotionLoad(back, out.c_str()));
    EXPECT_TRUE(back == exampleMotion());
    EXPECT_EQ(back.fileKind, BaMotion::kTextFile);
    EXPECT_EQ(back.properties, exampleMotion().properties);
    // Loading a well-formed file posts nothing to the global list.
    EXPECT_TRUE(messages().empty());
}

TEST_F(MotionFiles, BinaryRoundTripIsExact) {
    BaMotion m = richMotion();
    std::string out = path("rich.bin");
    BtMessageList list;
    ASSERT_TRUE(BaMotionSave(m, out.c_str(), list));
    BaMotion back;
    ASSERT_TRUE(BaMotionLoad(back, out.c_str()));
    EXPECT_EQ(back.fileKind, BaMotion::kBinaryFile);
    EXPECT_TRUE(back == m);
    EXPECT_EQ(back.properties, m.properties);
    // Frame 9's timecode was packed with rate 30 in richMotion, and the packed rate must survive
    // the binary record.
    EXPECT_EQ(BtPackedTimecodeRate(back.findFrame(9)->masterTimecode.get()), 30);
    // memcmp over the first 16 bytes of each frame's value storage compares bit patterns. Float ==
    // counts -0.0 equal to 0.0, so only this check shows that the sign of zero survived.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(back.frames.data[i]->data, m.frames.data[i]->data, 16), 0);

    // The text form keeps eight significant digits of the same motion.
    m.fileKind = BaMotion::kTextFile;
    std::string text = path("rich.txt");
    ASSERT_TRUE(BaMotionSave(m, text.c_str(), list));
    BaMotion fromText;
    ASSERT_TRUE(BaMotionLoad(fromText, text.c_str()));
    // data[0] is the frame with id 2, whose quoted and escaped tag value must come back equal from
    // text.
    EXPECT_TRUE(fromText.frames.data[0]->tags == m.frames.data[0]->tags);
    // valueAt(3) of frame 9 is 9000.9f, where eight significant digits matter. EXPECT_FLOAT_EQ
    // allows a few units in the last place, since text is not bit exact.
    EXPECT_FLOAT_EQ(fromText.frames.data[2]->valueAt(3), m.frames.data[2]->valueAt(3));
    EXPECT_EQ(fromText.properties, m.properties);
}

TEST_F(MotionFiles, EmptyMotionInBinary) {
    BaMotion m;
    m.fileKind = BaMotion::kBinaryFile;
    // No frames but three system variables, so the header alone must carry the count.
    m.numSysVars = 3;
    std::ostringstream out;
    BtMessageList list;
    ASSERT_TRUE(BaMotionWrite(m, out, list));
    std::string bytes = out.str();
    // Every binary file starts with BaMotionBinaryFileId, a newline and the version line.
    std::string head = std::string(BaMotionBinaryFileId) + "\nv1.00\n";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    // After the head come a 4-byte statistics length, the frame count, the variable count and the
    // extra length (16 bytes), then one byte before the record size, as binaryHead lays out. So
    // offset head+17 holds the record size, which for three variables is 4 * 3 + 7 = 19.
    EXPECT_EQ(bytes.substr(head.size() + 17, 4), be32(4 * 3 + 7));
    std::istringstream in(bytes);
    BaMotion back;
    // back.read takes the stream directly, without a file name.
    ASSERT_TRUE(back.read(in));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(back.numSysVars, 3);
}

TEST_F(MotionFiles, CompressedNamesBothWays) {
    BtMessageList list;
    // Both names end in .gz. The kind of data inside comes from fileKind, not from the name:
    // richMotion is binary, and the .txt case switches it to text.
    for (const char* name : {"m.txt.gz", "m.bin.gz"}) {
        SCOPED_TRACE(name);
        BaMotion m = richMotion();
        if (std::string(name).find(".txt") != std::string::npos) m.fileKind = BaMotion::kTextFile;
        std::string p = path(name);
        // The list may be empty on a failure, so its first message is printed only when there is
        // one.
        ASSERT_TRUE(BaMotionSave(m, p.c_str(), list)) << (list.hasMessages() ? messages(list)[0] : "");
        // 1f 8b are the gzip magic bytes, so the file on disk is compressed whichever kind it
        // holds.
        EXPECT_EQ(readFile(p).substr(0, 2), "\x1f\x8b");
        BaMotion back;
        ASSERT_TRUE(BaMotionLoad(back, p.c_str())) << messages()[0];
        EXPECT_EQ(back.numFrames(), 3);
        EXPECT_EQ(back.properties, m.properties);

        int frames = 0;
        int vars = 0;
        // The path helpers read through the compression too: three frames of four values.
        ASSERT_TRUE(BaMotionReadFileCounts(p.c_str(), &frames, &vars));
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(vars, 4);
        BtArray<int> ids;
        ASSERT_TRUE(BaMotionReadFrameIds(p.c_str(), ids));
        EXPECT_EQ(std::vector<int>(ids.data, ids.data + ids.count), (std::vector<int>{2, 5, 9}));
        EXPECT_TRUE(BaMotionFileHasFrame(p.c_str(), 5));
        float version = 0.0f;
        int kind = 0;
        ASSERT_TRUE(BaMotionReadFileHeader(p.c_str(), &version, &kind));
        // The header helper reports the kind inside the compressed file, equal to the fileKind it
        // was saved with.
        EXPECT_EQ(kind, m.fileKind);
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(MotionFiles, PathHelpers) {
    for (const char* name : {"small.txt", "small.bin"}) {
        SCOPED_TRACE(name);
        std::string p = kData + "/" + name;
        float version = 0.0f;
        int kind = 0;
        ASSERT_TRUE(BaMotionReadFileHeader(p.c_str(), &version, &kind));
        // Both fixtures carry version 1.00. The kind is 1 for the text fixture and 2 for the
        // binary one.
        EXPECT_EQ(version, 1.0f);
        EXPECT_EQ(kind, std::string(name) == "small.txt" ? 1 : 2);
        int frames = 0;
        int vars = 0;
        ASSERT_TRUE(BaMotionReadFileCounts(p.c_str(), &frames, &vars));
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(vars, 2);
        BtArray<int> ids;
        // The 77 put in first is gone afterwards, so BaMotionReadFrameIds replaces the array's
        // contents rather than appending to them.
        ids.append(77);
        ASSERT_TRUE(BaMotionReadFrameIds(p.c_str(), ids));
        EXPECT_EQ(std::vector<int>(ids.data, ids.data + ids.count), (std::vector<int>{1, 2, 3}));
        // Ids 1 and 3 are the ends of the fixture's range; 0 and 4 fall just outside it.
        for (auto [id, has] : std::vector<std::pair<int, bool>>{{1, true}, {3, true}, {0, false}, {4, false}})
            EXPECT_EQ(BaMotionFileHasFrame(p.c_str(), id), has) << id;
        EXPECT_FALSE(BaMotionIsPredictionFile(p.c_str()));
        // Cleared so each name starts with an empty global list.
        BtGlobalMessages.clear();
    }
    std::string missing = path("none.txt");
    int frames = 0;
    int vars = 0;
    // A missing file fails and posts the open error as its newest message.
    EXPECT_FALSE(BaMotionReadFileCounts(missing.c_str(), &frames, &vars));
    EXPECT_EQ(messages()[0], "Unable to open file '" + missing + "'.");
}

// Asking a file whether it is of a kind posts nothing when it can be read and is of another
// kind: a viewer asks, then loads the file as what it is. Only a file that cannot be read,
// or one of the kind whose header is refused, is reported.
TEST_F(MotionFiles, KindQuestionsPostNothingForAnotherKind) {
    // Three files of no motion kind: an empty one, one 200-character line, and a text file of
    // another format.
    const std::string empty = path("empty.txt"), longLine = path("long.txt"), obj = path("cube.obj");
    writeFile(empty, "");
    writeFile(longLine, std::string(200, 'x') + "\n");
    writeFile(obj, "# cube\nv 0 0 0\n");
    const std::string text = kData + "/small.txt", binary = kData + "/small.bin", prediction = kData + "/prediction.txt";
    struct Case {
        std::string path;
        bool isPrediction;
        bool hasFrame1;
    };
    // Whatever the answers, every case must leave the global list empty.
    for (const Case& c : {Case{text, false, true}, Case{binary, false, true}, Case{prediction, true, false},
                          Case{empty, false, false}, Case{longLine, false, false}, Case{obj, false, false}}) {
        SCOPED_TRACE(c.path);
        BtGlobalMessages.clear();
        EXPECT_EQ(BaMotionIsPredictionFile(c.path.c_str()), c.isPrediction);
        EXPECT_EQ(BaMotionFileHasFrame(c.path.c_str(), 1), c.hasFrame1);
        EXPECT_EQ(messages(), std::vector<std::string>{});
    }
    // The job: ask, then load what it is.
    BtGlobalMessages.clear();
    const bool pred = BaMotionIsPredictionFile(text.c_str());
    BaMotion m;
    EXPECT_FALSE(pred);
    EXPECT_TRUE(BaMotionLoad(m, text.c_str()));
    EXPECT_EQ(m.numFrames(), 3);
    EXPECT_EQ(messages(), std::vector<std::string>{});

    // What cannot be read is still reported.
    const std::string future = path("future.txt"), missing = path("none.txt");
    // A prediction identifier with a version the reader refuses; a header refusal is reported for
    // this kind of file.
    writeFile(future, std::string(BaMotionPredictionFileId) + "\nv2.00\n");
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaMotionIsPredictionFile(future.c_str()));
    EXPECT_EQ(messages(), std::vector<std::string>{"Unsupported datafile version 2.00.  Application uses version 1.00."});
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaMotionIsPredictionFile(missing.c_str()));
    EXPECT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0], "Unable to open file '" + missing + "'.");
    BtGlobalMessages.clear();
    // BaMotionFileHasFrame also reports a file it cannot open.
    EXPECT_FALSE(BaMotionFileHasFrame(missing.c_str(), 1));
    EXPECT_FALSE(messages().empty());
}

TEST_F(MotionFiles, LoadsTheFixtures) {
    BaMotion text;
    ASSERT_TRUE(BaMotionLoad(text, (kData + "/small.txt").c_str()));
    BaMotion bin;
    ASSERT_TRUE(BaMotionLoad(bin, (kData + "/small.bin").c_str()));
    EXPECT_EQ(idsOf(text), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(text.numSysVars, 2);
    // The binary fixture may differ from the text one in its first frame's tags, as long as that
    // frame holds two.
    EXPECT_TRUE(bin.frames.data[0]->tags == text.frames.data[0]->tags || bin.frames.data[0]->tags->size() == 2);
    EXPECT_STREQ(text.frames.data[0]->tags.getTag(BtStr("scene")).c_str(), "take 1");
    // The loaded value is the four characters a, backslash, quote, b.
    EXPECT_STREQ(bin.frames.data[0]->tags.getTag(BtStr("note")).c_str(), "a\\\"b");
    // 1e-5f must come back as the exact float, so EXPECT_EQ is used.
    EXPECT_EQ(bin.frames.data[1]->valueAt(1), 1e-5f);
    EXPECT_EQ(text.getProperty(BtStr("TIMECODE_RATE")), bin.getProperty(BtStr("TIMECODE_RATE")));
    // Fractions are estimated on load. In the text file the only complete run is the
    // first, which is not counted; in the binary file frame 3 has no timecode, which
    // closes the first run, so it counts.
    EXPECT_EQ(text.frames.data[0]->masterFraction, 0.0f);
    EXPECT_FLOAT_EQ(bin.frames.data[0]->masterFraction, 0.25f);
    EXPECT_FLOAT_EQ(bin.frames.data[1]->masterFraction, 0.75f);
}

TEST_F(MotionFiles, PredictionFiles) {
    std::string p = kData + "/prediction.txt";
    EXPECT_TRUE(BaMotionIsPredictionFile(p.c_str()));
    BaMotion m;
    // fileKind is set before the load and checked after it, so BaMotionLoadPrediction leaves it as
    // it was.
    m.fileKind = BaMotion::kBinaryFile;
    ASSERT_TRUE(BaMotionLoadPrediction(m, p.c_str()));
    EXPECT_EQ(idsOf(m), std::vector<int>{17});
    // One frame, id 17, with 130 values; valueAt(129) is the last of them.
    EXPECT_EQ(m.numSysVars, 130);
    EXPECT_EQ(m.frames.data[0]->valueAt(129), 32.5f);
    EXPECT_EQ(m.fileKind, BaMotion::kBinaryFile);
    EXPECT_TRUE(messages().empty());

    std::string bad = path("bad.txt");
    // The identifier line carries extra text, yet the failure is about the frame, so that line
    // passed. Value lines read as value then id, and the second line gives id 3 where id 2 is due.
    writeFile(bad, std::string(BaMotionPredictionFileId) + " extra\nv1.00\n Results for frame 1\n\n 1 1\n 2 3\n");
    EXPECT_FALSE(BaMotionLoadPrediction(m, bad.c_str()));
    // Newest first: the outer frame failure, then the failed read after id 1, then the innermost
    // cause.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read frame.",
                                                    "Unable to the read system variable after system variable id 1.",
                                                    "Invalid id for system variable 2."}));
    BtGlobalMessages.clear();
    // A regular text motion file fails the prediction loader's header check, which posts three
    // messages.
    EXPECT_FALSE(BaMotionLoadPrediction(m, (kData + "/small.txt").c_str()));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Not a valid Zan System Variable Prediction File.",
                                        "Unable to validate datafile header.", "Invalid datafile header id."}));
}

// The value list of a prediction file ends at the first line that does not begin with a
// number; a line that does begin with one is a value line, and one that fails (cut inside
// the line, its id missing, a value no float holds) fails the read rather than ending the
// list there and dropping it and every line after it.
TEST_F(MotionFiles, PredictionValueLines) {
    // Every row shares this head: identifier, version, the frame line for frame 3 and one header
    // line, then the value lines under test.
    const std::string head = std::string(BaMotionPredictionFileId) + "\nv1.00\n Results for frame 3\nheader\n";
    struct Row {
        const char* name;
        std::string values;
        int count;  // values read; -1: the read fails
    };
    // In the row with a line of text between values, the list ends at that text, so the value
    // after it is not read and the count is 2.
    const Row rows[] = {
        {"three lines", "    0.5 1\n    0.75 2\n    1 3\n", 3},
        {"no final line end", "    0.5 1\n    0.75 2\n    1 3", 3},
        {"a line of text ends the list", "    0.5 1\n    0.75 2\nend of values\n    1 3\n", 2},
        {"a line of a lone minus sign ends it", "    0.5 1\n-\n", 1},
        {"blank lines at the end", "    0.5 1\n\n\n", 1},
        {"cut after the last value, before its id", "    0.5 1\n    0.75 2\n    1 ", -1},
        {"cut inside the exponent", "    0.5 1\n    0.75 2\n    1e", -1},
        {"a value beyond float range", "    0.5 1\n    1e39 2\n    1 3\n", -1},
        {"a value beyond double range", "    0.5 1\n    1e400 2\n    1 3\n", -1},
        {"an id that is not a number", "    0.5 1\n    0.75 two\n", -1},
    };
    const std::string file = path("values.txt");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        writeFile(file, head + row.values);
        BaMotion m;
        const bool ok = BaMotionLoadPrediction(m, file.c_str());
        const std::vector<std::string> posted = messages();
        // A failed read posts "Unable to read frame." as its newest message and leaves no frame in
        // the motion.
        if (row.count < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(posted.empty() ? std::string() : posted.front(), "Unable to read frame.");
            EXPECT_EQ(m.numFrames(), 0);
        } else {
            ASSERT_TRUE(ok) << ::testing::PrintToString(posted);
            EXPECT_EQ(m.numSysVars, row.count);
            // The first value, 0.5, is read in every row that succeeds.
            EXPECT_EQ(m.frames.data[0]->valueAt(0), 0.5f);
        }
    }
    BtGlobalMessages.clear();
}

// One malformed file for MessageStacks: its bytes and the messages its load must post beneath the
// file-level message.
struct StackCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages;  // newest first, without the final "Unable to read file"
};

// The text identifier, version 1.00, the frame count and the variable count each on its own line,
// then the body as given. Counts are written as given, negatives included.
std::string textFile(int frames, int vars, const std::string& body) {
    return std::string(BaMotionTextFileId) + "\nv1.00\n" + std::to_string(frames) + "\n" + std::to_string(vars) + "\n" +
           body;
}

// A frame line, a column header line, then vars lines where value and id are both i, so every id
// matches its position.
std::string textFrame(int id, int vars) {
    std::string s = " Results for frame " + std::to_string(id) + "\n    Value      #   Description\n";
    for (int i = 1; i <= vars; ++i) s += "    " + std::to_string(i) + " " + std::to_string(i) + "\n";
    return s;
}

// Identifier and version lines, a statistics chunk of length 8 holding the two counts, then an
// extra chunk preceded by its length. The extra chunk is a zero byte, the record size, the
// property bytes and a closing zero byte; with no properties its length is 1 + 4 + 0 + 1 = 6.
std::string binaryHead(int32_t frames, int32_t vars, uint32_t recordSize, const std::string& props = "") {
    std::string extra = std::string(1, '\0') + be32(recordSize) + props + std::string(1, '\0');
    return std::string(BaMotionBinaryFileId) + "\nv1.00\n" + be32(8) + be32(uint32_t(frames)) + be32(uint32_t(vars)) +
           be32(uint32_t(extra.size())) + extra;
}

TEST_F(MotionFiles, MessageStacks) {
    std::string seven;
    // Six good frames of two values, then frame 7 whose second value is 'x', in a file that
    // declares eight frames.
    for (int id = 1; id <= 6; ++id) seven += textFrame(id, 2);
    seven += " Results for frame 7\nhdr\n    1 1\n    x 2\n";
    std::string dup = textFrame(4, 1) + textFrame(5, 1) + textFrame(5, 1);
    // One frame of one variable, with record size 11 = 4 * 1 + 7, as in EmptyMotionInBinary.
    std::string crlf = binaryHead(1, 1, 11);
    // With the version line ended by CR LF, the load fails at the statistics chunk. The expected
    // size 167772160 is 0x0A000000: the line-feed byte followed by the first three bytes of
    // be32(8).
    crlf.replace(crlf.find("v1.00\n"), 6, "v1.00\r\n");
    // Negative counts are refused, as are 10000001 frames and 1000001 system variables. A binary
    // record too small for the id or the values fails, and so do chunk lengths of 0, 0xFFFFFFFF,
    // or an extra chunk under 5 bytes.
    const std::vector<StackCase> cases = {
        {"the seventh frame fails",
         textFile(8, 2, seven),
         {"Unable to read frame.  Last successfully read frame was 6.",
          "Unable to the read system variable after system variable id 1.", "Error reading file"}},
        {"duplicate frame 5", textFile(3, 1, dup), {"Duplicate frame #5 in file."}},
        {"version 2.00",
         std::string(BaMotionTextFileId) + "\nv2.00\n0\n0\n",
         {"Not a valid Zan System Variable File.", "Unable to validate datafile header.",
          "Unsupported datafile version 2.00.  Application uses version 1.00."}},
        {"version 0.99",
         std::string(BaMotionTextFileId) + "\nv0.99\n0\n0\n",
         {"Not a valid Zan System Variable File.", "Unable to validate datafile header.",
          "Unsupported datafile version 0.99.  Application uses version 1.00."}},
        {"identifier with a trailing blank",
         std::string(BaMotionTextFileId) + " \nv1.00\n",
         {"Not a valid Zan System Variable File.", "Unable to validate datafile header.",
          "Invalid datafile header id."}},
        {"identifier line over 80 characters",
         std::string(81, 'Z') + "\n",
         {"Not a valid Zan System Variable File.", "Unable to validate datafile header.", "Error reading file."}},
        {"no version",
         std::string(BaMotionTextFileId) + "\nv\n",
         {"Not a valid Zan System Variable File.", "Unable to validate datafile header.",
          "Unable to read datafile version number."}},
        {"binary header ending in CR LF",
         crlf,
         {"Unable to read stats.", "Unexpected end of file.", "Error reading 167772160 bytes."}},
        {"negative frame count", textFile(-1, 1, ""), {"Invalid frame count"}},
        {"too many frames", textFile(10000001, 1, ""), {"Invalid frame count"}},
        {"negative system variables", textFile(1, -1, ""), {"Invalid number of system variables (-1) in the motion."}},
        {"too many system variables",
         textFile(1, 1000001, textFrame(1, 1)),
         {"Invalid number of system variables (1000001) in the motion."}},
        {"no counts", std::string(BaMotionTextFileId) + "\nv1.00\n", {"Unable to read number of frames."}},
        {"one count", std::string(BaMotionTextFileId) + "\nv1.00\n3\n", {"Unable to read number of variables."}},
        {"property syntax", textFile(1, 1, textFrame(1, 1) + "oops\n"), {"No ':' or '{' following tag 'oops'."}},
        {"binary negative frames", binaryHead(-2, 1, 11), {"Invalid frame count"}},
        {"binary huge system variables",
         binaryHead(1, 0x7fffffff, 11),
         {"Invalid number of system variables (2147483647) in the motion."}},
        {"binary record size below the id",
         binaryHead(1, 0, 2) + std::string("\x00\x01", 2),
         {"Unable to read first frame.", "Unable to read frame id."}},
        {"binary record size below the values",
         binaryHead(1, 2, 9) + std::string("\x00\x00\x00\x01", 4) + std::string(5, '\0'),
         {"Unable to read first frame.", "Unable to read sys var value."}},
        {"binary record size 0xFFFFFFFF",
         binaryHead(1, 0, 0xffffffffu) + std::string(8, '\0'),
         {"Unable to read first frame.", "Error reading 4294967295 bytes."}},
        {"binary statistics chunk length 0",
         std::string(BaMotionBinaryFileId) + "\nv1.00\n" + be32(0),
         {"Unable to read stats.", "Unable to read number of frames."}},
        {"binary statistics chunk length 0xFFFFFFFF",
         std::string(BaMotionBinaryFileId) + "\nv1.00\n" + be32(0xffffffffu) + std::string(12, '\0'),
         {"Unable to read stats.", "Unexpected end of file.", "Error reading 4294967295 bytes."}},
        {"binary extra chunk length 0",
         std::string(BaMotionBinaryFileId) + "\nv1.00\n" + be32(8) + be32(0) + be32(0) + be32(0),
         {"Unable to read extra stats.", "Unable to read existence of timecode."}},
        {"binary extra chunk under 5 bytes",
         std::string(BaMotionBinaryFileId) + "\nv1.00\n" + be32(8) + be32(0) + be32(0) + be32(2) +
             std::string("\x01\x00", 2),
         {"Unable to read extra stats.", "Unable to read frame size."}},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        std::string p = path("stack.motion");
        writeFile(p, c.bytes);
        BaMotion m;
        // A property is set before the load. Every case except property syntax must leave the
        // motion empty afterwards.
        m.setProperty(BtStr("KEPT"), BtStr("1"));
        EXPECT_FALSE(BaMotionLoad(m, p.c_str()));
        // Every failed load puts the file-level message first, followed by the case's own stack.
        std::vector<std::string> expect{"Unable to read file '" + p + "'."};
        expect.insert(expect.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(messages(), expect);
        if (std::string(c.name) != "property syntax") {
            EXPECT_TRUE(m.isEmpty());
        }
    }
}

TEST_F(MotionFiles, VersionOneAndAHalfIsRead) {
    std::string p = path("v15.txt");
    // Version 1.5 lies between the refused 0.99 and 2.00, and it is read.
    writeFile(p, std::string(BaMotionTextFileId) + "\nv1.5\n1\n1\n" + textFrame(1, 1));
    BaMotion m;
    ASSERT_TRUE(BaMotionLoad(m, p.c_str()));
    EXPECT_EQ(m.numFrames(), 1);
    EXPECT_TRUE(m.properties.empty());
}

TEST_F(MotionFiles, FramesOutOfOrderAreSorted) {
    std::string p = path("order.txt");
    // Frames arrive as 3, 1, 2. The loaded motion holds them by ascending id, and findFrame still
    // finds id 2.
    writeFile(p, textFile(3, 1, textFrame(3, 1) + textFrame(1, 1) + textFrame(2, 1)));
    BaMotion m;
    ASSERT_TRUE(BaMotionLoad(m, p.c_str()));
    EXPECT_EQ(idsOf(m), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(m.findFrame(2), nullptr);
}

// data carries a pointer to an int counter. The callback returns true, which cancels the load, on
// its second call.
bool cancelAtSecondAsk(std::intptr_t data) {
    int* asked = reinterpret_cast<int*>(data);
    return ++*asked == 2;
}

TEST_F(MotionFiles, CancelAtFrameForty) {
    std::string body;
    for (int id = 1; id <= 100; ++id) body += textFrame(id, 1);
    std::string p = path("long.txt");
    writeFile(p, textFile(100, 1, body));
    int asked = 0;
    // The callback and its data are globals, so they are reset right after the load to keep later
    // tests from cancelling.
    BtCancelCallback = cancelAtSecondAsk;
    BtCancelData = reinterpret_cast<std::intptr_t>(&asked);
    BaMotion m;
    bool ok = BaMotionLoad(m, p.c_str());
    BtCancelCallback = nullptr;
    BtCancelData = 0;
    EXPECT_FALSE(ok);
    // asked stays 2, so the loader stops asking once told to cancel.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read file '" + p + "'.", "Canceled."}));
}

// An error an earlier, unrelated step left on the list is not the load's: a batch that
// goes on after a failed file loads the next good one, and the earlier error stays.
TEST_F(MotionFiles, LoadJudgesOnlyItsOwnErrorsUnderAnEarlierError) {
    // An error posted before the load; the good load must succeed and leave exactly this message
    // on the list.
    BtError("earlier");
    BaMotion m = exampleMotion();
    EXPECT_TRUE(BaMotionLoad(m, (kData + "/small.txt").c_str()));
    EXPECT_EQ(m.numFrames(), 3);
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
    EXPECT_TRUE(BtHasGlobalError());
    // A file that fails still fails, its own messages above the earlier one.
    BtGlobalMessages.clear();
    BtError("earlier");
    EXPECT_FALSE(BaMotionLoad(m, (kData + "/no such file.txt").c_str()));
    EXPECT_EQ(m.numFrames(), 3);
    const std::vector<std::string> texts = messages();
    ASSERT_GE(texts.size(), 2u);
    // The earlier error stays at the end of the list, beneath the failed load's own messages.
    EXPECT_EQ(texts.back(), "earlier");
}

// The text with its second character made a NUL, as a caller can through operator[].
BtStr WithNul(const char* text) {
    BtStr s(text);
    s[1] = '\0';
    return s;
}

// One refusal: the file kind to save as, a change made to exampleMotion, and the single message
// the writer must post.
struct RefusalCase {
    const char* name;
    int kind;
    void (*change)(BaMotion&);
    std::string message;
};

TEST_F(MotionFiles, WritersRefuseWhatReadersWouldRefuse) {
    // Each change starts from exampleMotion, whose frames are ids 1 and 2 with two values each, so
    // the frame numbers in the messages name those frames.
    const std::vector<RefusalCase> cases = {
        {"kind 0", 0, [](BaMotion&) {}, "Unable to write a motion of file kind 0."},
        {"value count", 1, [](BaMotion& m) { m.frames.data[1]->setNumValues(3); },
         "Frame 2 holds 3 values but the motion has 2 system variables."},
        {"id 0", 2, [](BaMotion& m) { m.frames.data[0]->frameId = 0; }, "Invalid frame id 0."},
        {"id 10000001", 2, [](BaMotion& m) { m.frames.data[1]->frameId = 10000001; }, "Invalid frame id 10000001."},
        {"repeated id", 2, [](BaMotion& m) { m.frames.data[1]->frameId = 1; }, "Duplicate frame #1 in motion."},
        {"empty tag", 1, [](BaMotion& m) { m.frames.data[0]->tags.setTag(BtStr(""), BtStr("v")); },
         "Frame 1: tag \"\" cannot be written."},
        {"tag with a blank", 1, [](BaMotion& m) { m.frames.data[0]->tags.setTag(BtStr("a b"), BtStr("v")); },
         "Frame 1: tag \"a b\" cannot be written."},
        {"tag with a leading quote", 1, [](BaMotion& m) { m.frames.data[0]->tags.setTag(BtStr("\"a"), BtStr("v")); },
         "Frame 1: tag \"\"a\" cannot be written."},
        {"value with a line end", 1, [](BaMotion& m) { m.frames.data[1]->tags.setTag(BtStr("a"), BtStr("x\ny")); },
         "Frame 2: tag \"a\" cannot be written."},
        // Both readers keep one value per tag: a tag the list holds twice would lose one.
        {"tag twice in text", 1,
         [](BaMotion& m) {
             m.frames.data[1]->tags.ensure().append(BaTagPair(BtStr("x"), BtStr("1")));
             m.frames.data[1]->tags.ensure().append(BaTagPair(BtStr("x"), BtStr("2")));
         },
         "Frame 2: tag \"x\" is given more than once."},
        {"tag twice in binary", 2,
         [](BaMotion& m) {
             m.frames.data[0]->tags.setTag(BtStr("x"), BtStr("1"));
             m.frames.data[0]->tags.setTag(BtStr("y"), BtStr("2"));
             // x and y are set as distinct tags, then a second entry for x is appended directly
             // through ensure().
             m.frames.data[0]->tags.ensure().append(BaTagPair(BtStr("x"), BtStr("3")));
         },
         "Frame 1: tag \"x\" is given more than once."},
        // The binary record ends a tag and its value at the first NUL.
        {"NUL in a binary tag value", 2,
         [](BaMotion& m) { m.frames.data[1]->tags.setTag(BtStr("a"), WithNul("a_b")); },
         "Frame 2: tag \"a\" holds a NUL character, which a binary motion file cannot carry."},
        {"NUL in a text tag value", 1,
         [](BaMotion& m) { m.frames.data[0]->tags.setTag(BtStr("a"), WithNul("a_b")); },
         "Frame 1: tag \"a\" cannot be written."},
        {"NUL in a binary tag", 2,
         [](BaMotion& m) { m.frames.data[1]->tags.setTag(WithNul("a_b"), BtStr("v")); },
         "Frame 2: tag \"a\" holds a NUL character, which a binary motion file cannot carry."},
        {"infinite value in text", 1, [](BaMotion& m) { m.frames.data[1]->data[0].value = HUGE_VALF; },
         "Frame 2: system variable 1 is not a finite number."},
        {"not a number in binary", 2, [](BaMotion& m) { m.frames.data[0]->data[1].value = std::nanf(""); },
         "Frame 1: system variable 2 is not a finite number."},
        {"256 tags in binary", 2,
         [](BaMotion& m) {
             // 256 distinct tags on one frame are refused in binary; 255 are accepted further
             // down.
             for (int i = 0; i < 256; ++i) m.frames.data[0]->tags.setTag(BtStr(std::to_string(i).c_str()), BtStr("v"));
         },
         "Frame 1: too many tags for a binary motion file."},
        {"65535 tag bytes in binary", 2,
         [](BaMotion& m) { m.frames.data[1]->tags.setTag(BtStr("t"), BtStr(std::string(65532, 'v').c_str())); },
         "Frame 2: too many tags for a binary motion file."},
        // A packed value past one day's last timecode, and one below 0: the parts the
        // records carry could not stand for either.
        {"timecode past the day in binary", 2,
         [](BaMotion& m) { m.frames.data[1]->masterTimecode.set(24 * 3600 * 157 * 158); },
         "Frame 2: the master timecode is not a valid timecode."},
        {"negative timecode in text", 1, [](BaMotion& m) { m.frames.data[0]->masterTimecode.set(-159); },
         "Frame 1: the master timecode is not a valid timecode."},
        {"empty property key", 2, [](BaMotion& m) { m.setProperty(BtStr(""), BtStr("v")); },
         "Property \"\" cannot be written."},
        {"colon in a key", 1, [](BaMotion& m) { m.setProperty(BtStr("a:b"), BtStr("v")); },
         "Property \"a:b\" cannot be written."},
        {"line end in a key", 1, [](BaMotion& m) { m.setProperty(BtStr("a\nb"), BtStr("v")); },
         "Property \"a\nb\" cannot be written."},
        {"line end in a value", 2, [](BaMotion& m) { m.setProperty(BtStr("K"), BtStr("a\nb")); },
         "Property \"K\" cannot be written."},
        {"final backslash", 1, [](BaMotion& m) { m.setProperty(BtStr("K"), BtStr("a\\")); },
         "Property \"K\" cannot be written."},
    };
    std::string p = path("target.motion");
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The target holds known contents before each save, so the test can see it was left
        // untouched.
        writeFile(p, "old contents");
        BaMotion m = exampleMotion();
        m.fileKind = c.kind;
        c.change(m);
        BtMessageList list;
        EXPECT_FALSE(BaMotionSave(m, p.c_str(), list));
        // Each refusal posts exactly one message.
        EXPECT_EQ(messages(list), std::vector<std::string>{c.message});
        EXPECT_EQ(readFile(p), "old contents");
        std::ostringstream out;
        list.clear();
        // The stream writer refuses the same motion, writes no bytes and sets the stream's fail
        // state.
        EXPECT_FALSE(BaMotionWrite(m, out, list));
        EXPECT_TRUE(out.str().empty());
        EXPECT_TRUE(out.fail());  // a caller testing the stream sees the refusal
    }
    // Nothing but the target is left in the directory.
    int entries = 0;
    // Only target.motion is found: refused saves leave no other file in the scratch directory.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // At the limits the same motions are written and read back.
    BaMotion most = exampleMotion();
    most.fileKind = BaMotion::kBinaryFile;
    // 255 tags with empty values on frame 1 and a 65531-byte value on frame 2, each one step below
    // a refused case, are written and read back unchanged.
    for (int i = 0; i < 255; ++i) most.frames.data[0]->tags.setTag(BtStr(std::to_string(i).c_str()), BtStr(""));
    most.frames.data[1]->tags.setTag(BtStr("t"), BtStr(std::string(65531, 'v').c_str()));
    BtMessageList list;
    ASSERT_TRUE(BaMotionSave(most, p.c_str(), list)) << messages(list)[0];
    BaMotion back;
    ASSERT_TRUE(BaMotionLoad(back, p.c_str()));
    EXPECT_TRUE(back == most);
}

TEST_F(MotionFiles, UnwritableTargetIsReported) {
    // A path into directories that do not exist; the save fails and names the path in its first
    // message.
    std::string p = path("no/such/dir/m.txt");
    BtMessageList list;
    EXPECT_FALSE(BaMotionSave(exampleMotion(), p.c_str(), list));
    ASSERT_FALSE(messages(list).empty());
    EXPECT_EQ(messages(list)[0], "File \"" + p + "\" is unwritable.");
}

// Peak resident size of this process from getrusage; on Linux ru_maxrss is in kilobytes. Being a
// peak, it never falls, so only growth over a test can be measured.
long peakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Every prefix of a small file, and a few damaged copies, either load as a whole file or
// fail with messages; none crashes, hangs or allocates by a count it was given.
TEST_F(MotionFiles, DamagedFiles) {
    for (const char* name : {"small.txt", "small.bin", "prediction.txt"}) {
        SCOPED_TRACE(name);
        std::string whole = readFile(kData + "/" + name);
        bool prediction = std::string(name) == "prediction.txt";
        std::string p = path("cut");
        // n runs from 0 to the full size, then one more pass writes the whole file with an extra
        // 'x' appended.
        for (size_t n = 0; n <= whole.size() + 1; ++n) {
            std::string bytes = n <= whole.size() ? whole.substr(0, n) : whole + "x";
            writeFile(p, bytes);
            BtGlobalMessages.clear();
            BaMotion m;
            // The prediction fixture goes through the prediction loader, the others through
            // BaMotionLoad.
            bool ok = prediction ? BaMotionLoadPrediction(m, p.c_str()) : BaMotionLoad(m, p.c_str());
            if (ok) {
                EXPECT_TRUE(messages().empty()) << n;
            } else {
                EXPECT_FALSE(messages().empty()) << n;
                // Only BaMotionLoad must put the file-level message first; the prediction loader
                // need only post something.
                if (!prediction) {
                    EXPECT_EQ(messages()[0], "Unable to read file '" + p + "'.") << n;
                }
            }
            int frames = 0;
            int vars = 0;
            // The helpers run on every cut too. Their results are not checked, only that they
            // return.
            BaMotionReadFileCounts(p.c_str(), &frames, &vars);
            BtArray<int> ids;
            BaMotionReadFrameIds(p.c_str(), ids);
            BaMotionFileHasFrame(p.c_str(), 3);
        }
        // A zeroed header.
        std::string zeroed = whole;
        // The first 40 bytes are zeroed, which removes the identifier, so each loader must refuse
        // the file.
        std::fill(zeroed.begin(), zeroed.begin() + 40, '\0');
        writeFile(p, zeroed);
        BtGlobalMessages.clear();
        BaMotion m;
        EXPECT_FALSE(prediction ? BaMotionLoadPrediction(m, p.c_str()) : BaMotionLoad(m, p.c_str()));
    }
}

// Counts and sizes at their bounds with nothing behind them allocate by what arrives.
TEST_F(MotionFiles, HugeCountsWithNothingBehindThem) {
    // Taken before the loop; the check at the end allows at most 64 * 1024 kilobytes of growth.
    long peakBefore = peakKilobytes();
    // The headers promise 10000000 frames of 1000000 variables, or one record of 0xfffffff0 bytes,
    // with only 16 zero bytes behind them. The text file claims the same counts but has one frame
    // of one value.
    for (const std::string& bytes : {binaryHead(10000000, 1000000, 4000000 + 11) + std::string(16, '\0'),
                                     binaryHead(1, 0, 0xfffffff0u) + std::string(16, '\0'),
                                     textFile(10000000, 1000000, " Results for frame 1\n\n 1 1\n")}) {
        std::string p = path("huge");
        writeFile(p, bytes);
        BtGlobalMessages.clear();
        BaMotion m;
        EXPECT_FALSE(BaMotionLoad(m, p.c_str()));
        BtArray<int> ids;
        EXPECT_FALSE(BaMotionReadFrameIds(p.c_str(), ids));
    }
    EXPECT_LT(peakKilobytes() - peakBefore, 64 * 1024);
}

TEST_F(MotionFiles, StreamOutputOfFrames) {
    std::ostringstream out;
    // Prints each frame without the file header: the id padded to width four, the timecode only on
    // a frame that has one, each value right-aligned before its number, and a blank line after
    // each frame.
    out << exampleMotion();
    EXPECT_EQ(out.str(),
              " Results for frame    1 01:00:00:00\n    Value      #   Description\n          0.5   1\n"
              "           -2   2\n\n Results for frame    2\n    Value      #   Description\n"
              "            0   1\n            1   2\n\n");
}

}  // namespace
