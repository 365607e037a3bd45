// Motion files as a take from a stage carries them: frames numbered from their timecode,
// long takes, a folder reached through a link, a reload into a used motion.
#include "mapping/motion_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mapping/tests/motion_test_util.h"

namespace {

using matest::idsOf;
using matest::messages;
using matest::readFile;

// Frames are numbered by their timecode at 30 frames a second, so the first frame of a take has
// this id rather than 0 or 1.
constexpr int kFirstFrame = 86400;  // 00:48:00:00 at 30 frames a second

// The timecode of a frame at 30 frames a second; the text form keeps no rate (rate 0).
BtPackedTimecode tcOfFrame(int frame, int rate = 30) {
    BtPackedTimecode p = 0;
    // The frame splits as 108000 frames an hour, 1800 a minute and 30 a second; for example 116399
    // gives 1 hour, 64 % 60 = 4 minutes, 3879 % 60 = 39 seconds and 29 frames.
    BtTimecodeParts(frame / 108000, frame / 1800 % 60, frame / 30 % 60, frame % 30, rate).pack(&p);
    return p;
}

// A take of count frames from frame 86 400, every frame with its master timecode, a few
// with tags, values that need every bit of a float.
BaMotion take(int count, int vars) {
    // The motion starts with no frames; each call of appendFrame adds one.
    BaMotion m(vars, 0);
    for (int i = 0; i < count; ++i) {
        const int id = kFirstFrame + i;
        BaFrame f(id, vars);
        for (int v = 0; v < vars; ++v) f.data[v].value = static_cast<float>(id) * 0.001f + static_cast<float>(v) / 3.0f;
        f.masterTimecode.set(tcOfFrame(id));
        // Only i = 0, 997, 1994, ... are tagged, so 30000 frames carry 31 tags and a take of 100
        // frames carries one.
        if (i % 997 == 0) f.tags.setTag(BtStr("slate"), BtStr("take 12"));
        m.appendFrame(f);
    }
    m.setFrameRate(30.0f);
    m.setTimecodeRate(30.0f);
    m.setProperty(BtStr("SUBJECT"), BtStr("runner"));
    return m;
}

// Every fixture gets its own scratch directory, so the link and the files made here do not outlive
// the test.
class MotionRealTake : public matest::ScratchTest {
protected:
    // A folder reached through a link inside the scratch directory.
    std::string linkedFolder() {
        std::filesystem::create_directory(path("real"));
        std::filesystem::create_directory_symlink(path("real"), path("link"));
        return path("link");
    }
};

TEST_F(MotionRealTake, LongTakeFromTimecodeFramesRoundTripsThroughALinkedFolder) {
    const std::string folder = linkedFolder();
    for (int kind : {BaMotion::kBinaryFile, BaMotion::kTextFile}) {
        SCOPED_TRACE(kind);
        BaMotion m = take(30000, 3);
        m.fileKind = kind;
        const std::string file = folder + (kind == BaMotion::kBinaryFile ? "/take.bin" : "/take.txt");
        BtMessageList list;
        ASSERT_TRUE(BaMotionSave(m, file.c_str(), list)) << messages(list)[0];
        // Saving through the link must write into the linked folder and leave the link itself in
        // place.
        EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
        EXPECT_TRUE(std::filesystem::is_regular_file(path("real") + file.substr(folder.size())));

        BaMotion back;
        ASSERT_TRUE(BaMotionLoad(back, file.c_str())) << messages()[0];
        ASSERT_EQ(back.numFrames(), 30000);
        EXPECT_EQ(back.frame(0)->frameId, kFirstFrame);
        EXPECT_EQ(back.frame(29999)->frameId, kFirstFrame + 29999);
        // The text form keeps no rate, so a text reload gets back the same time fields with rate 0
        // instead of 30.
        EXPECT_EQ(back.frame(29999)->masterTimecode.get(),
                  tcOfFrame(kFirstFrame + 29999, kind == BaMotion::kBinaryFile ? 30 : 0));
        EXPECT_EQ(back.properties, m.properties);
        if (kind == BaMotion::kBinaryFile) {
            // Only the binary form is expected to round-trip exactly; memcmp also checks the raw
            // bits of the values.
            EXPECT_TRUE(back == m);
            for (int i : {0, 12345, 29999})
                EXPECT_EQ(std::memcmp(back.frame(i)->data, m.frame(i)->data, 3 * sizeof(BaVar)), 0);
        }

        // Written again, the file is the same to the byte.
        const std::string again = folder + "/again";
        // The name has no extension, so the byte equality below also shows that the loaded motion
        // keeps the kind it was read as.
        ASSERT_TRUE(BaMotionSave(back, again.c_str(), list));
        EXPECT_EQ(readFile(again), readFile(file));
        EXPECT_EQ(BaMotionFileHasFrame(file.c_str(), kFirstFrame + 29999), true);
        BtArray<int> ids;
        ASSERT_TRUE(BaMotionReadFrameIds(file.c_str(), ids));
        ASSERT_EQ(ids.count, 30000);
        EXPECT_EQ(ids.data[29999], kFirstFrame + 29999);
        // Errors from the saves go to list; this checks that the loads and queries left nothing on
        // the global list.
        EXPECT_EQ(messages(), std::vector<std::string>{});
    }
}

// The second load must replace everything from the first, including frames, variable count,
// properties and the master timecode stream.
TEST_F(MotionRealTake, ReloadIntoAUsedMotionKeepsNothingOfTheOldLoad) {
    for (int kind : {BaMotion::kBinaryFile, BaMotion::kTextFile}) {
        SCOPED_TRACE(kind);
        BaMotion big = take(100, 4);
        big.fileKind = kind;
        big.setProperty(BtStr("ONLY_IN_BIG"), BtStr("1"));
        BaMotion small(2, 0);
        BaFrame f(5, 2);
        f.data[0].value = 1.5f;
        small.appendFrame(f);
        small.fileKind = kind;
        BtMessageList list;
        const std::string a = path("big"), b = path("small");
        ASSERT_TRUE(BaMotionSave(big, a.c_str(), list));
        ASSERT_TRUE(BaMotionSave(small, b.c_str(), list));

        BaMotion m;
        ASSERT_TRUE(BaMotionLoad(m, a.c_str()));
        ASSERT_TRUE(BaMotionLoad(m, b.c_str()));
        EXPECT_EQ(idsOf(m), std::vector<int>{5});
        EXPECT_EQ(m.numSysVars, 2);
        EXPECT_TRUE(m.properties.empty());
        EXPECT_FALSE(m.hasTimecodeStream(BtStr("master")));
        EXPECT_TRUE(m == small);
    }
}

// An error already on the list passed to the save must not count as a failure of the save itself.
TEST_F(MotionRealTake, SaveUnderAnEarlierErrorWritesAndReportsSuccess) {
    const std::string folder = linkedFolder();
    BtError("earlier");
    BaMotion m = take(40, 2);
    m.fileKind = BaMotion::kBinaryFile;
    const std::string file = folder + "/m.bin";
    EXPECT_TRUE(BaMotionSave(m, file.c_str(), BtGlobalMessages));
    // The save adds no message, so only the earlier one remains.
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
    BtGlobalMessages.clear();
    BaMotion back;
    ASSERT_TRUE(BaMotionLoad(back, file.c_str()));
    EXPECT_TRUE(back == m);
}

// A file that is refused must not change the kind, so a later save still writes the same bytes as
// the first.
TEST_F(MotionRealTake, RefusedFileLeavesTheMotionSavableInItsKind) {
    for (int kind : {BaMotion::kBinaryFile, BaMotion::kTextFile}) {
        SCOPED_TRACE(kind);
        BaMotion m = take(25, 2);
        m.fileKind = kind;
        const std::string good = path("good"), bad = path("bad.txt"), again = path("again");
        BtMessageList list;
        ASSERT_TRUE(BaMotionSave(m, good.c_str(), list));
        ASSERT_TRUE(BaMotionLoad(m, good.c_str()));
        matest::writeFile(bad, "Not a motion\n");
        EXPECT_FALSE(BaMotionLoad(m, bad.c_str()));
        BtGlobalMessages.clear();
        EXPECT_EQ(m.fileKind, kind);
        EXPECT_EQ(m.numFrames(), 25);
        EXPECT_TRUE(BaMotionSave(m, again.c_str(), list)) << messages(list)[0];
        EXPECT_EQ(readFile(again), readFile(good));
    }
}

// A prediction file whose frame does not read leaves the motion it was loaded into as it
// was; one that reads replaces its frames by its one frame.
TEST_F(MotionRealTake, PredictionLoadIntoAUsedMotion) {
    BaMotion m = take(30, 3);
    const BaMotion before = m;
    const std::string bad = path("bad.pred"), good = path("good.pred");
    // The two prediction files differ only in their last line; this one does not read as a frame.
    matest::writeFile(bad, std::string(BaMotionPredictionFileId) + "\nv1.00\n Results for frame 86500\n\n 1 1\n 2 3\n");
    EXPECT_FALSE(BaMotionLoadPrediction(m, bad.c_str()));
    EXPECT_EQ(messages().front(), "Unable to read frame.");
    BtGlobalMessages.clear();
    // The refused load leaves frames and variable count exactly as they were.
    EXPECT_TRUE(m == before);
    EXPECT_EQ(m.numSysVars, 3);

    matest::writeFile(good, std::string(BaMotionPredictionFileId) + "\nv1.00\n Results for frame 86500\n\n 1 1\n 2 2\n");
    ASSERT_TRUE(BaMotionLoadPrediction(m, good.c_str()));
    EXPECT_EQ(idsOf(m), std::vector<int>{86500});
    // The good file replaces the 30 frames by its one frame, and the variable count follows the
    // file.
    EXPECT_EQ(m.numSysVars, 2);
}

// Counts each call in the int that data points to and asks to cancel on the second call.
bool cancelAtSecondAsk(std::intptr_t data) {
    return ++*reinterpret_cast<int*>(data) == 2;
}

// A file that fails part-way, or a load canceled part-way, leaves the motion it was loaded
// into as it was: frames, counts, kind and properties.
TEST_F(MotionRealTake, FailedLoadIntoAUsedMotionLeavesItAsItWas) {
    BaMotion longTake = take(100, 2);
    const std::string text = path("long.txt"), bin = path("long.bin");
    BtMessageList list;
    longTake.fileKind = BaMotion::kTextFile;
    ASSERT_TRUE(BaMotionSave(longTake, text.c_str(), list));
    longTake.fileKind = BaMotion::kBinaryFile;
    ASSERT_TRUE(BaMotionSave(longTake, bin.c_str(), list));
    const std::string textBytes = readFile(text), binBytes = readFile(bin);
    // The seventh frame is frame 86406; its 24-character header is used to cut or damage the text
    // just inside that frame.
    const size_t seventh = textBytes.find(" Results for frame 86406");
    ASSERT_NE(seventh, std::string::npos);

    struct Case {
        const char* name;
        std::string bytes;
        bool cancel;
    };
    const std::vector<Case> cases = {
        {"text cut in its seventh frame", textBytes.substr(0, seventh + 30), false},
        {"text with a damaged value", textBytes.substr(0, seventh) + " Results for frame 86406\nx\n    x 1\n", false},
        {"text whose properties do not read", textBytes + "oops\n", false},
        {"binary cut in its frames", binBytes.substr(0, binBytes.size() - 40), false},
        {"text canceled at frame 40", textBytes, true},
        {"binary canceled at frame 40", binBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMotion m(3, 0);
        BaFrame f(7, 3);
        f.data[1].value = 2.5f;
        m.appendFrame(f);
        m.fileKind = BaMotion::kBinaryFile;
        m.setProperty(BtStr("KEPT"), BtStr("yes"));
        // The frame pointer is kept to check that a failed load does not replace the frame object,
        // even with an equal copy.
        const BaFrame* held = m.findFrame(7);
        const BaMotion before = m;
        const std::string file = path("damaged");
        matest::writeFile(file, c.bytes);
        int asked = 0;
        if (c.cancel) {
            // The callback is set only for the cancel cases, and it is cleared right after the
            // load so that later cases and tests are not canceled.
            BtCancelCallback = cancelAtSecondAsk;
            BtCancelData = reinterpret_cast<std::intptr_t>(&asked);
        }
        const bool ok = BaMotionLoad(m, file.c_str());
        BtCancelCallback = nullptr;
        BtCancelData = 0;
        EXPECT_FALSE(ok);
        // Each kind of failure, cancel included, reports the same message naming the file.
        EXPECT_EQ(messages().front(), "Unable to read file '" + file + "'.");
        BtGlobalMessages.clear();
        EXPECT_TRUE(m == before);
        EXPECT_EQ(m.fileKind, BaMotion::kBinaryFile);
        EXPECT_EQ(m.properties, before.properties);
        EXPECT_EQ(m.findFrame(7), held);
    }
}

}  // namespace
