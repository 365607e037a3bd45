// A motion library converted across mapping revisions, as a studio runs it: takes on disk,
// text and binary, numbered from their timecode (86 400 on), each loaded, converted from
// the old mapping to the new one (variables renumbered, a DOF locked, a body dropped, a
// body brought in by an included mapping file, a combination added), resampled and saved;
// every value either drives in the new mapping what it drove in the old one (checked by the
// bodies' motion frames, not by variable numbers) or is named.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/body_map_view.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/motion_transfer.h"
#include "mapping/pose_math.h"
#include "mapping/tests/motion_test_util.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/timecode.h"

namespace libraryjob {

constexpr int kFirst = 86400;

// The old revision: pelvis free on 1-6 (tx ty tz rz ry rx), spine rz ry rx on 7-9, head
// rz ry rx on 10-12, arm rz ry rx on 13-15, prop rz on 16.
const char* const kOldMapping =
    "Zan Graphic Mapping File\nv1.0\n16\n5\n"
    "1\n1 2 3 6 5 4\n1\n2\n3\n6\n5\n4\n"
    "2\n6 5 4 1 2 3\n0\n0\n0\n9\n8\n7\n"
    "3\n6 5 4 1 2 3\n0\n0\n0\n12\n11\n10\n"
    "4\n6 5 4 1 2 3\n0\n0\n0\n15\n14\n13\n"
    "5\n6 5 4 1 2 3\n0\n0\n0\n0\n0\n16\n";

// The prop's own mapping, included by the new revision with body offset 4.
const char* const kPropMapping =
    "Zan Graphic Mapping File\nv1.0\n1\n1\n"
    "1\n6 5 4 1 2 3\n0\n0\n0\n0\n0\n1\n";

// The new revision: the pelvis on 21-26 in the same chain, the spine's rx locked, the head
// on 1-3, the arm dropped, and the prop from the included file on the variable after the
// highest of this file (27). The spine's tz becomes a combination of the head's rz.
std::string newMapping(const std::string& propPath) {
    return "Zan Graphic Mapping File\nv1.0\n26\n3\n"
           "1\n1 2 3 6 5 4\n21\n22\n23\n26\n25\n24\n"
           "2\n6 5 4 1 2 3\n0\n0\n-2 0 3 0.5 \n0\n8\n7\n"
           "3\n6 5 4 1 2 3\n0\n0\n0\n3\n2\n1\n"
           "INCLUDE {\n  FILE_NAME: " +
           propPath + "\n  BODY_ID_OFFSET: 4\n}\n";
}

float takeValue(int frame, int var) {
    return 0.05f * static_cast<float>(var) + 0.01f * static_cast<float>((frame - kFirst) * (var % 3 + 1));
}

BaMotion makeTake(int frames, int kind) {
    BaMotion m;
    m.fileKind = kind;
    for (int f = 0; f < frames; ++f) {
        BaFrame frame(kFirst + f, 16);
        for (int v = 1; v <= 16; ++v) frame.data[v - 1].value = takeValue(kFirst + f, v);
        frame.tags.setTag("take", "7");
        // 01:00:00:00 on, two frames of the take to a timecode frame.
        BtTimecodeParts tc(1, 0, f / 60, f / 2 % 30, 30);
        BtPackedTimecode packed;
        tc.pack(&packed);
        frame.masterTimecode = packed;
        m.appendFrame(frame);
    }
    m.setProperty("FRAME_RATE", "60");
    m.setProperty("TIMECODE_RATE", "30");
    return m;
}

BtCoordSystem motionFrame(const BaAnimMapping& mapping, int body, const BaFrame& frame) {
    BtCoordSystem out = BtCoordSystem::identity;
    if (BaUnlockedBodyMap* map = mapping.bodyMap(body))
        BaBodyMapCoordSystem(out, frame, BaReadOnlyBodyMapWrapper(map, &mapping.held));
    return out;
}

float frameDistance(const BtCoordSystem& a, const BtCoordSystem& b) {
    float d = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.m[r][c] - b.m[r][c]));
    return d;
}

class MotionLibraryJob : public matest::ScratchTest {};


TEST_F(MotionLibraryJob, TakesConvertedToTheNewRevisionKeepOrNameEveryValue) {
    matest::writeFile(path("old.map"), kOldMapping);
    matest::writeFile(path("prop.map"), kPropMapping);
    matest::writeFile(path("new.map"), newMapping(path("prop.map")));
    BaMapping oldMap, newMap;
    ASSERT_TRUE(BaMappingLoad(oldMap, BtStr(path("old.map").c_str()), true));
    ASSERT_TRUE(BaMappingLoad(newMap, BtStr(path("new.map").c_str()), true));
    ASSERT_TRUE(matest::messages().empty()) << ::testing::PrintToString(matest::messages());
    ASSERT_NE(newMap.bodyMap(5), nullptr);
    ASSERT_EQ(newMap.numSysVars, 27);
    BaAnimMapping oldAnim(oldMap), newAnim(newMap);

    for (int kind : {BaMotion::kTextFile, BaMotion::kBinaryFile}) {
        SCOPED_TRACE(kind == BaMotion::kTextFile ? "text take" : "binary take");
        const std::string suffix = kind == BaMotion::kTextFile ? ".mot" : ".bmot";
        ASSERT_TRUE(BaMotionSave(makeTake(12, kind), path("take" + suffix).c_str(), BtGlobalMessages));
        BaMotion in;
        ASSERT_TRUE(BaMotionLoad(in, path("take" + suffix).c_str()));

        BaMotion out;
        BaConvertMotion(out, in, oldAnim, newAnim);
        EXPECT_EQ(matest::messages(), (std::vector<std::string>{
                                          "Values of the motion that the output mapping has no place for are left "
                                          "out: body 2 rx (locked); body 4 (not mapped)."}));
        BtGlobalMessages.clear();
        ASSERT_EQ(out.frames.count, 12);
        EXPECT_EQ(out.numSysVars, 27);
        // The take's frame rate and timecode rate go with it; ids, timecodes and tags too.
        EXPECT_EQ(std::string(out.getProperty("FRAME_RATE").c_str()), "60");
        EXPECT_EQ(std::string(out.getProperty("TIMECODE_RATE").c_str()), "30");
        for (int f = 0; f < 12; ++f) {
            const BaFrame& was = *in.frames.data[f];
            const BaFrame& now = *out.frames.data[f];
            EXPECT_EQ(now.frameId, kFirst + f);
            ASSERT_TRUE(now.masterTimecode.isSet() && was.masterTimecode.isSet());
            EXPECT_EQ(now.masterTimecode.value, was.masterTimecode.value);
            EXPECT_EQ(std::string(now.tags.getTag("take").c_str()), "7");
            // Every body the warning does not name moves as it did: the pelvis on its new
            // variables, the head, and the prop that the included file maps.
            for (int body : {1, 3, 5})
                EXPECT_LT(frameDistance(motionFrame(oldAnim, body, was), motionFrame(newAnim, body, now)), 1e-5f)
                    << "frame " << now.frameId << ", body " << body;
        }
        // Frames in which the spine turns about x lose that turn, as named.
        EXPECT_GT(frameDistance(motionFrame(oldAnim, 2, *in.frames.data[11]), motionFrame(newAnim, 2, *out.frames.data[11])),
                  0.1f);

        // Saved in the take's kind and read again: the same frames and properties.
        out.fileKind = kind;
        ASSERT_TRUE(BaMotionSave(out, path("new" + suffix).c_str(), BtGlobalMessages));
        BaMotion back;
        ASSERT_TRUE(BaMotionLoad(back, path("new" + suffix).c_str()));
        EXPECT_EQ(back.fileKind, kind);
        EXPECT_EQ(back.numSysVars, 27);
        EXPECT_EQ(matest::idsOf(back), matest::idsOf(out));
        EXPECT_EQ(std::string(back.getProperty("FRAME_RATE").c_str()), "60");
        for (int f = 0; f < 12; ++f)
            for (int body : {1, 3, 5})
                EXPECT_LT(frameDistance(motionFrame(newAnim, body, *back.frames.data[f]),
                                        motionFrame(newAnim, body, *out.frames.data[f])),
                          1e-5f);

        // Resampled from 60 to 30 frames a second: output frame n is input frame 2n, its ids
        // the take's timecode at the new rate, and the motion says its new rate.
        BaMotion half;
        BaResampleMotion(half, out, 30, 60);
        EXPECT_TRUE(matest::messages().empty());
        ASSERT_EQ(half.frames.count, 6);
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(half.frames.data[n]->frameId, kFirst / 2 + n);
            EXPECT_TRUE(*half.frames.data[n] == [&] {
                BaFrame copy(*out.frames.data[2 * n]);
                copy.frameId = kFirst / 2 + n;
                return copy;
            }());
        }
        EXPECT_EQ(std::string(half.getProperty("FRAME_RATE").c_str()), "30.000000");
        EXPECT_EQ(std::string(half.getProperty("TIMECODE_RATE").c_str()), "30");
    }

    // A revision that frees the head's rz, which the old one locked, is refused as before:
    // out keeps what it held, properties included.
    BaMapping locked(oldMap);
    BaUnlockedBodyMap* head = locked.bodyMap(3);
    for (int p = 0; p < head->count; ++p)
        if (head->data[p]->dofIndex() == 6) head->data[p]->setSysVarId(0);
    BaAnimMapping lockedAnim(locked);
    BaMotion refused;
    refused.setFrameRate(24);
    BaConvertMotion(refused, makeTake(2, BaMotion::kTextFile), lockedAnim, oldAnim);
    EXPECT_EQ(matest::messages().size(), 3u);
    BtGlobalMessages.clear();
    EXPECT_EQ(refused.frames.count, 0);
    EXPECT_EQ(std::string(refused.getProperty("FRAME_RATE").c_str()), "24.000000");
    EXPECT_EQ(refused.properties.count(BtStr("TIMECODE_RATE")), 0u);
}

// A converted, transferred or resampled take given an output that already says another
// frame rate: the output keeps its own and the take's is named.
TEST_F(MotionLibraryJob, AnOutputThatHoldsAnotherRateKeepsItAndNamesTheTakes) {
    BaMapping map;
    matest::writeFile(path("old.map"), kOldMapping);
    ASSERT_TRUE(BaMappingLoad(map, BtStr(path("old.map").c_str()), true));
    BaAnimMapping anim(map);
    BtGlobalMessages.clear();
    const char* const kNamed = "The output motion keeps its FRAME_RATE \"24.000000\"; the input's \"60\" is left out.";
    BaMotion out;
    out.setFrameRate(24);
    BaConvertMotion(out, makeTake(2, BaMotion::kTextFile), anim, anim);
    EXPECT_EQ(matest::messages(), (std::vector<std::string>{kNamed}));
    EXPECT_EQ(std::string(out.getProperty("FRAME_RATE").c_str()), "24.000000");
    EXPECT_EQ(std::string(out.getProperty("TIMECODE_RATE").c_str()), "30");
    BtGlobalMessages.clear();
    BaMotion resampled;
    resampled.setFrameRate(24);
    BaResampleMotion(resampled, makeTake(4, BaMotion::kTextFile), 60, 60);
    EXPECT_EQ(matest::messages(), (std::vector<std::string>{kNamed}));
    BtGlobalMessages.clear();
}

}  // namespace libraryjob
