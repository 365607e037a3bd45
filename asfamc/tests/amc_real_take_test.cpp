// A take as a stage records it: samples numbered from their timecode (01:00:00:00 at 24
// frames a second is sample 86 400), long, with sub-frames; read, edited by number, its
// values conformed to a skeleton, saved and read back, with an unrelated error already on
// the global list; reads and conversions that fail part-way leave every object as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_conform.h"
#include "asfamc/amc_file.h"
#include "asfamc/asf_to_model.h"
#include "asfamc/tests/asf_test_util.h"
#include "modeldata/md_model.h"
#include "rig_support.h"
#include "toolkit/tests/env_var_test_util.h"
#include "wavefront/wf_import_material.h"
#include "toolkit/timecode.h"

using asftest::AsfTest;
using asftest::Posted;
using asftest::Scratch;

namespace {

using Strings = std::vector<std::string>;

constexpr int kFirst = 86400;  // 01:00:00:00 at 24 frames a second

// A 2.1 take of `count` samples from kFirst, one ltc value each (every third with a
// sub-frame), a root and two bones.
std::string takeText(int count) {
    std::string t = ":version 2.1\n:fully-specified\n:timecode-specification\n  ltc 24\n:samples\n";
    for (int i = 0; i < count; ++i) {
        const int n = kFirst + i;
        BtTimecodeParts p;
        p.setFrameCount(n, 24, false);
        char tc[64];
        std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:%02d%s", p.hour, p.minute, p.second, p.frame,
                      i % 3 == 1 ? ".5" : "");
        t += std::to_string(n) + " " + tc + "\n";
        t += "root " + std::to_string(i) + " 2 3 10 20 30\n";
        t += "lfemur " + std::to_string(i * 0.5) + " 1 2\n";
        t += "ltibia 4 yes\n";
    }
    return t;
}

// The take's skeleton: a root off the origin, turned; lfemur with three DOFs, ltibia with
// one and a boolean attribute.
std::string skeletonText() {
    return ":version 2.1\n:name take\n:units\n  mass kg\n  length in\n  angle deg\n"
           ":root\n  name root\n  axis zyx\n  order tx ty tz rx ry rz\n  position 10 20 30\n"
           "  orientation 30 40 50\n"
           ":bonedata\n"
           "  begin\n    id 1\n    name lfemur\n    direction 0 -1 0\n    length 7\n    axis 0 0 20 xyz\n"
           "    dof rx ry rz\n  end\n"
           "  begin\n    id 2\n    name ltibia\n    direction 0.6 -0.8 0\n    length 5\n    axis 10 0 0 zyx\n"
           "    dof rx\n    attr flag\n    const flag.type \"boolean\"\n  end\n"
           ":hierarchy\n  begin\n    root lfemur\n    lfemur ltibia\n  end\n";
}

Strings readTake(BaAMCMotion& m, const std::string& text, float drop = 0) {
    Posted p;
    std::istringstream in(text);
    m.read(in, BtStr("/base"), 0, drop);
    return p.texts();
}

// Frame count of a sample's ltc value.
int frameOf(const BaAMCSample& s) {
    BtTimecodeParts p;
    BtUnpackTimecode(&s.timecodes.at(0).timecode, &p);
    return p.frameCount(24, false);
}

std::string written(const BaAMCMotion& m) { return asftest::WrittenMotion(m); }

class RealTake : public AsfTest {};

TEST_F(RealTake, ReadEditSaveAndReadBackWithAnEarlierErrorOnTheList) {
    const int count = 2000;
    BtError("earlier");
    BaAMCMotion m;
    ASSERT_EQ(readTake(m, takeText(count)), Strings{});
    ASSERT_EQ(m.samples.count, count);
    for (int i = 0; i < count; i += 97) {
        SCOPED_TRACE(i);
        const BaAMCSample& s = m.samples.data[i];
        EXPECT_EQ(s.number, kFirst + i);
        EXPECT_EQ(frameOf(s), s.number);  // numbered from its timecode
        EXPECT_EQ(s.timecodes[0].fraction, i % 3 == 1 ? 0.5f : -1.0f);
        EXPECT_DOUBLE_EQ(s.findGroup("ROOT")->values.data[0].value, i);
    }
    EXPECT_EQ(m.indexOfNumber(kFirst + 1500), 1500);
    EXPECT_EQ(m.numberAfter(kFirst + 10, 5), kFirst + 15);
    EXPECT_EQ(m.numberBefore(kFirst + 10, 11), -1);
    EXPECT_EQ(m.nearestNumber(kFirst - 50, 0), kFirst);
    EXPECT_EQ(m.nearestNumber(kFirst + count + 50, 1), kFirst + count - 1);

    // Sub-frames: listed, then cleared.
    BtDArray<BtStr> streams;
    m.subframeStreams(streams);
    ASSERT_EQ(streams.count, 1);
    m.clearSubframes(BtStr("ltc"));
    m.subframeStreams(streams);
    EXPECT_EQ(streams.count, 0);

    // Dropping half keeps every second sample from the first.
    BaAMCMotion half;
    ASSERT_EQ(readTake(half, takeText(40), 0.5f), Strings{});
    ASSERT_EQ(half.samples.count, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(half.samples.data[i].number, kFirst + 2 * i);

    // Cropped without renumbering the take keeps its numbers; a removal by number takes
    // exactly the listed samples.
    BaAMCMotion crop(m);
    crop.cropSamples(kFirst + 120, kFirst + 100, false);
    ASSERT_EQ(crop.samples.count, 21);
    EXPECT_EQ(crop.samples.data[0].number, kFirst + 100);
    EXPECT_EQ(frameOf(crop.samples.data[20]), kFirst + 120);
    BtArray<int> gone;
    gone.append(kFirst + 101);
    gone.append(kFirst + 105);
    crop.removeSamples(gone, false);
    ASSERT_EQ(crop.samples.count, 19);
    EXPECT_EQ(crop.samples.data[1].number, kFirst + 102);
    EXPECT_EQ(crop.samples.data[4].number, kFirst + 106);

    // A rename and its inverse give back the whole motion, the look-up by name included;
    // a sample held across them stays the motion's.
    {
        const std::string before = written(m);
        BaAMCSample* held = m.sampleWithNumber(kFirst + 7);
        BtAffixRule rule;
        rule.oldPrefix = "l";
        rule.newPrefix = "left_";
        m.rename(rule);
        ASSERT_NE(held->findGroup("LEFT_FEMUR"), nullptr);
        EXPECT_EQ(held->findGroup("lfemur"), nullptr);
        EXPECT_STREQ(held->findGroup("left_tibia")->name->c_str(), "left_tibia");
        std::swap(rule.oldPrefix, rule.newPrefix);
        m.rename(rule);
        EXPECT_EQ(m.sampleWithNumber(kFirst + 7), held);
        EXPECT_EQ(held->findGroup("LFEMUR"), &held->groups.data[1]);
        EXPECT_TRUE(written(m) == before);
    }

    // Written and read back the same; still with the earlier error as the oldest message.
    BaAMCMotion back;
    ASSERT_EQ(readTake(back, written(m)), Strings{});
    EXPECT_EQ(written(back), written(m));
    ASSERT_EQ(back.samples.count, count);
    EXPECT_EQ(back.samples.data[count - 1].number, kFirst + count - 1);
    EXPECT_EQ(frameOf(back.samples.data[count - 1]), kFirst + count - 1);

    // Saved into a folder reached through a link, with an unrelated error on the list the
    // save is given, and loaded back from there.
    Scratch dir;
    std::filesystem::create_directory(dir.path("real"));
    std::filesystem::create_directory_symlink(dir.path("real"), dir.path("linked"));
    const BaAMCMotion loaded = asftest::SavedUnderAnEarlierErrorAndLoaded(m, dir.path("linked/take.amc"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("linked")));
    EXPECT_EQ(written(loaded), written(m));
}

// A take made in code, sample by sample from 86 400, as a capture pipeline writes one: each
// appended sample is filled through the pointer it hands out before the next is appended.
TEST_F(RealTake, TakeMadeInCodeReadsBackAsMade) {
    BaAMCMotion m;
    m.version = 2.1f;
    BaAMCTimecodeSpec ltc;
    ltc.name = "ltc";
    ltc.rateUnknown = false;
    ltc.rate = 24;
    ltc.dropFrameUnknown = false;
    m.timecodeSpecs.push_back(ltc);
    m.setGroupNames(std::vector<BtStr>{BtStr("root"), BtStr("lfemur")});
    const int count = 500;
    for (int n = kFirst; n < kFirst + count; ++n) {
        BaAMCSample* s = m.appendSample(n);
        BtTimecodeParts p;
        p.setFrameCount(n, 24, false);
        BaAMCTimecodeValue v;
        p.pack(&v.timecode);
        s->timecodes.push_back(v);
        for (int g = 0; g < 2; ++g) {
            BaAMCChannelValue value;
            value.type = BaAMCChannelValue::Double;
            value.value = n * 0.25 + g;
            s->groups.data[g].values.append(value);
        }
    }
    // Look-ups by number on the finished take.
    ASSERT_EQ(m.sampleWithNumber(kFirst + count - 1), &m.samples.data[count - 1]);
    EXPECT_EQ(m.sampleWithNumber(kFirst + 10)->findGroup("LFEMUR")->values.data[0].value, (kFirst + 10) * 0.25 + 1);
    BtError("earlier");
    BaAMCMotion back;
    ASSERT_EQ(readTake(back, written(m)), Strings{});
    ASSERT_EQ(back.samples.count, count);
    for (int i = 0; i < count; i += 49) {
        EXPECT_EQ(back.samples.data[i].number, kFirst + i);
        EXPECT_EQ(frameOf(back.samples.data[i]), kFirst + i);
        EXPECT_EQ(back.samples.data[i].findGroup("lfemur")->values.data[0].value, (kFirst + i) * 0.25 + 1);
    }
}

// A drop-frame take numbered from its timecode (01:00:00;00 is frame 107 892 at 29.97
// drop frame), long enough to pass the minutes whose first two frame numbers are dropped.
TEST_F(RealTake, DropFrameTakeKeepsItsNumbersAndTimecodes) {
    const int first = 107892, count = 4000;
    std::string t = ":version 2.1\n:fully-specified\n:timecode-specification\n  ltc 29.97df\n:samples\n";
    for (int n = first; n < first + count; ++n) {
        BtTimecodeParts p;
        p.setFrameCount(n, 30, true);
        char tc[64];
        std::snprintf(tc, sizeof tc, "%02d:%02d:%02d;%02d", p.hour, p.minute, p.second, p.frame);
        t += std::to_string(n) + " " + tc + "\nroot 1\n";
    }
    BtError("earlier");
    BaAMCMotion m;
    ASSERT_EQ(readTake(m, t), Strings{});
    ASSERT_EQ(m.samples.count, count);
    for (int i = 0; i < count; ++i) {
        const BaAMCSample& s = m.samples.data[i];
        ASSERT_TRUE(s.timecodes.at(0).dropFrame) << s.number;
        BtTimecodeParts p;
        BtUnpackTimecode(&s.timecodes[0].timecode, &p);
        ASSERT_EQ(p.frameCount(30, true), s.number);
    }
    BaAMCMotion back;
    ASSERT_EQ(readTake(back, written(m)), Strings{});
    EXPECT_TRUE(written(back) == written(m));
}

TEST_F(RealTake, FailedReadLeavesTheMotionAsItWas) {
    BaAMCMotion m;
    ASSERT_EQ(readTake(m, takeText(30)), Strings{});
    const std::string before = written(m);
    BaAMCSample* held = m.sampleWithNumber(kFirst + 5);
    BaAMCDOFGroup* heldGroup = held->findGroup("lfemur");
    std::string repeated = takeText(30);
    repeated += std::to_string(kFirst + 3) + " 01:00:00:03\nroot 1 2 3 4 5 6\nlfemur 1 2 3\nltibia 4 yes\n";
    std::string broken = takeText(30) + std::to_string(kFirst + 30) + " 01:00:01:06\nroot 1 nan\n";
    struct Row {
        const char* what;
        std::string text;
        bool cancel;
        std::string message;
    };
    const Row rows[] = {
        {"repeated number", repeated, false, "Sample 86403 specified more than once."},
        {"bad value", broken, false, "Unable to read sample."},
        {"cancel", takeText(30), true, "Canceled."},
        {"bad header", ":version 9\n", false, "Unable to read AMC header."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BtGlobalMessages.clear();
        if (row.cancel) BtCancelCallback = [](std::intptr_t) { return true; };
        const Strings t = readTake(m, row.text);
        BtCancelCallback = nullptr;
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back(), row.message);
        EXPECT_TRUE(written(m) == before);
        // What a find handed out before the read still is the motion's.
        ASSERT_EQ(m.sampleWithNumber(kFirst + 5), held);
        EXPECT_EQ(held->findGroup("LFEMUR"), heldGroup);
        EXPECT_EQ(heldGroup->name, &m.groupNames.names[1]);
    }
}

TEST_F(RealTake, ValuesConvertedWithAnEarlierErrorAndLeftAsTheyWereOnARefusal) {
    BaASFSkeleton skeleton;
    ASSERT_EQ(asftest::readText(skeleton, skeletonText()), Strings{});
    BaAMCMotion m;
    ASSERT_EQ(readTake(m, takeText(300)), Strings{});
    BtError("earlier");
    {
        Posted p;
        BaAMCConvertValuesToASFTypes(m, skeleton);
        EXPECT_EQ(p.texts(), Strings{});
    }
    for (int i = 0; i < m.samples.count; i += 37) {
        const BtDArray<BaAMCChannelValue>& v = m.samples.data[i].findGroup("ltibia")->values;
        EXPECT_EQ(v.data[0].type, BaAMCChannelValue::Float);
        EXPECT_EQ(v.data[1].type, BaAMCChannelValue::Bool);
        EXPECT_EQ(v.data[1].value, 1.0);
    }

    // A word among the DOF values of the last sample: refused, nothing converted.
    BaAMCMotion late;
    std::string text = takeText(300);
    const size_t at = text.rfind("lfemur ") + 7;
    text.replace(at, text.find(' ', at) - at, "bent");
    ASSERT_EQ(readTake(late, text), Strings{});
    const std::string before = written(late);
    Posted p;
    BaAMCConvertValuesToASFTypes(late, skeleton);
    EXPECT_EQ(p.texts(), Strings{"Invalid value of bent for lfemur dof."});
    EXPECT_TRUE(written(late) == before);
    EXPECT_EQ(late.samples.data[0].findGroup("ltibia")->values.data[1].type, BaAMCChannelValue::Word);
}

// The take's skeleton, read from a folder reached through a link with an unrelated error
// on the list, makes a model whose every body stands where the skeleton puts its node:
// the root off the origin and turned, each bone at its parent's end.
TEST_F(RealTake, SkeletonOffTheOriginToModelThroughALinkedFolder) {
    Scratch dir;
    std::filesystem::create_directory(dir.path("real"));
    std::filesystem::create_directory_symlink(dir.path("real"), dir.path("linked"));
    {
        std::ofstream out(dir.path("real/take.asf"), std::ios::binary);
        out << skeletonText();
    }
    BaASFSkeleton skeleton;
    ASSERT_EQ(asftest::readText(skeleton, skeletonText()), Strings{});
    BtError("earlier");
    BaModelData model;
    {
        Posted p;
        BaASFLoadModel(model, dir.path("linked/take.asf").c_str(), false, 1.0f);
        EXPECT_EQ(p.texts(), Strings{});
    }
    ASSERT_EQ(model.numBodies(), 3);
    auto global = [&](int id) { return asfrig::rigGlobal(model, id); };
    auto world = [&](int id, const BtPoint& local) { return asfrig::inWorld(model, id, local); };
    auto expectNear = [](const BtPoint& a, const BtPoint& b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    };
    const BtPoint position(10, 20, 30);
    expectNear(world(skeleton.roots.front()->id, BtPoint(0, 0, 0)), position);
    BtMatrix3x3 turn;
    BaASFAxisMatrix(turn, skeleton.roots.front()->orientation, skeleton.roots.front()->axisOrder);
    BtMatrix3x3 got;
    global(skeleton.roots.front()->id).getRotation(&got);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], turn.m[r][c], 1e-5f);
    const BtPoint knee = position + BtPoint(0, -7, 0);
    const BtPoint ankle = knee + BtPoint(3, -4, 0);
    expectNear(world(1, BtPoint(0, 0, 0)), position);
    expectNear(asfrig::boneEndInWorld(model, 1), knee);
    expectNear(world(2, BtPoint(0, 0, 0)), knee);
    expectNear(asfrig::boneEndInWorld(model, 2), ankle);

    // Dressed with a skin in the linked folder (a triangle at the knee, in the group of the
    // shin), the earlier error still on the list: the skin stays where it was modelled.
    EnvVar home("HOME", dir.dir().c_str());
    EnvVar library("WF_MTL_LIB", nullptr);
    BaWFResetMissingMaterials();
    {
        std::ofstream out(dir.path("real/skin.obj"), std::ios::binary);
        out << "v 10 13 30\nv 11 13 30\nv 10 13 31\ng ltibia\nf 1 2 3\n";
    }
    BtDArray<BaASFSkin> extra;
    BaASFSkin skin;
    skin.path.name = dir.path("linked/skin.obj").c_str();
    skin.units.code = 4;  // inches
    extra.append(skin);
    BaModelData dressed;
    {
        Posted p;
        BaASFSkeletonToModelWithSkins(dressed, skeleton, nullptr, nullptr, &extra, nullptr, 1.0f, false);
        EXPECT_EQ(p.texts(), Strings{});
    }
    ASSERT_EQ(dressed.polygons.size(), 1u);
    const BaPolygon& triangle = *dressed.polygons[0];
    ASSERT_EQ(triangle.bodyId, 2);
    ASSERT_EQ(triangle.vertices.count, 3);
    expectNear(asfrig::inWorld(dressed, 2, triangle.vertices.data[0]), knee);
    expectNear(asfrig::inWorld(dressed, 2, triangle.vertices.data[2]), knee + BtPoint(0, 0, 1));
}

}  // namespace
