// A pipeline's use of skeletons and motion headers: nodes, skin entries and header records
// held while others are added or removed, a skeleton bound to a header and unbound again,
// skeletons and headers written into another folder than the one read from (reached through
// a link), own members passed back as arguments, and an unrelated error left on the global
// message list by the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asfamc/amc_header.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/asf_skeleton.h"
#include "rig_support.h"
#include "toolkit/message_list.h"
#include "asf_test_util.h"

using namespace asftest;
namespace fs = std::filesystem;

namespace {

class SkeletonHeaderPipeline : public AsfTest {};

// Scratch folders: real/motions, real/skins, and link -> real/motions.
struct Folders {
    Scratch scratch;
    std::string motions, skins, link;
    Folders() {
        motions = scratch.path("real/motions");
        skins = scratch.path("real/skins");
        link = scratch.path("link");
        fs::create_directories(motions);
        fs::create_directories(skins);
        fs::create_directory_symlink(motions, link);
    }
};

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST_F(SkeletonHeaderPipeline, HeldNodesAndSkinsSurviveAddsAndOwnArguments) {
    for (const testrigs::Rig& rig : testrigs::allRigs()) {
        SCOPED_TRACE(rig.name);
        BaASFSkeleton s;
        asfrig::buildRigSkeleton(rig, s);
        BaASFSkin skin;
        skin.name = "body";
        skin.link = "hips";
        skin.units.code = 4;
        skin.path.name = "/skins/body.obj";
        s.addSkin(skin);
        BaASFBone* femur = s.findBone("femur");
        BaASFRoot* hips = s.findRoot("hips");
        BaASFSkin* held = s.findSkin(BtStr("body"));
        ASSERT_TRUE(femur && hips && held);
        const std::string before = writeText(s);
        // Own members as arguments, many times over so the containers grow.
        for (int i = 0; i < 40; ++i) {
            s.addSkin(*s.skins.front());
            s.appendBoneCopy(*s.bones.front());
        }
        // Copies share the names, so the finds now hand out the copies: the held nodes
        // stand where they stood.
        const size_t femurAt = size_t(std::find_if(s.bones.begin(), s.bones.end(),
                                                   [&](const auto& b) { return b.get() == femur; }) - s.bones.begin());
        EXPECT_LT(femurAt, s.bones.size());
        EXPECT_EQ(s.findRoot("hips"), hips);
        EXPECT_EQ(s.findSkin(BtStr("body")), held);  // the first of that name
        EXPECT_EQ(femur->name, BtStr("femur"));
        EXPECT_EQ(held->path.name, BtStr("/skins/body.obj"));
        EXPECT_TRUE(s.hasAncestor(femur->name, hips->name));
        // Assignment from itself keeps everything, links included.
        BaASFSkeleton copy(s);
        s = s;
        EXPECT_EQ(writeText(s), writeText(copy));
        (void)before;
    }
}

TEST_F(SkeletonHeaderPipeline, SkeletonSavedThroughLinkReadsBackWithEarlierError) {
    Folders f;
    writeFile(f.skins + "/body.obj", "v 0 0 0\n");
    for (const testrigs::Rig& rig : testrigs::allRigs()) {
        SCOPED_TRACE(rig.name);
        BaASFSkeleton s;
        asfrig::buildRigSkeleton(rig, s);
        // A relative skin name read from a skeleton in the linked folder: ".." climbs from
        // the link's target.
        BaASFSkin skin;
        skin.name = "body";
        skin.units.code = 4;
        skin.path.name = "/SKIN";
        s.addSkin(skin);
        std::string text = writeText(s);
        text.replace(text.find("/SKIN"), 5, "../skins/body.obj");
        writeFile(f.motions + "/rig.asf", text);
        BtGlobalMessages.clear();
        BtError("earlier");
        Posted p;
        BaASFSkeleton read;
        read.load((f.link + "/rig.asf").c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        ASSERT_EQ(read.skins.size(), 1u);
        EXPECT_EQ(std::string(read.skins[0]->path.name.c_str()),
                  fs::canonical(f.skins + "/body.obj").string());
        EXPECT_NE(read.skins[0]->path.mtime, 0);
        // Written into another folder (through the link, climbing out of it) and read back.
        const std::string out = f.link + "/../rig_copy.asf";
        read.save(out.c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        BaASFSkeleton again;
        again.load((f.scratch.path("real") + "/rig_copy.asf").c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        EXPECT_EQ(writeText(again), writeText(read));
        EXPECT_EQ(again.skins.size(), 1u);
        if (!again.skins.empty()) {
            EXPECT_EQ(again.skins[0]->path.name, read.skins[0]->path.name);
        }
    }
}

TEST_F(SkeletonHeaderPipeline, HeaderBindUnbindAndHeldRecords) {
    BaASFSkeleton s;
    asfrig::buildRigSkeleton(testrigs::allRigs().front(), s);
    BaAMCHeader h;
    h.version = 2.1f;
    h.name = "walk";
    h.startFrameUnknown = false;
    h.startFrame = 86400;
    h.endFrameUnknown = false;
    h.endFrame = 86400 + 100000;
    h.frameRate = 30;
    ASSERT_TRUE(h.setGlobalScale(2.0f));
    h.scales.push_back({1.5f, BtStr("femur")});
    BaAMCNamedScale* femur = h.findScale(BtStr("femur"));
    const BaAMCHeader before(h);
    // Bind both skeletons (the second from the header's own copy), then unbind.
    h.setASFSkeleton(s);
    h.setReferenceSkeleton(*h.asfSkeleton);
    h.setASFSkeleton(*h.asfSkeleton);
    ASSERT_TRUE(h.asfSkeleton && h.referenceSkeleton);
    EXPECT_EQ(writeText(*h.referenceSkeleton), writeText(s));
    EXPECT_EQ(writeText(*h.asfSkeleton), writeText(s));
    h.deleteASFSkeleton();
    h.deleteReferenceSkeleton();
    BtDArray<BaAMCHeader::Difference> diffs;
    h.differences(diffs, before);
    EXPECT_EQ(diffs.count, 0);
    // Records held from finds stay while others come and go.
    for (int i = 0; i < 50; ++i) h.scales.push_back({1.0f + float(i), BtStr(("b" + std::to_string(i)).c_str())});
    for (int i = 0; i < 50; i += 2) EXPECT_TRUE(h.removeScale(BtStr(("b" + std::to_string(i)).c_str())));
    EXPECT_TRUE(h.setGlobalScale(1.0f));
    EXPECT_EQ(h.findScale(BtStr("femur")), femur);
    EXPECT_EQ(femur->factor, 1.5f);
    // A record's own name as the argument.
    EXPECT_TRUE(h.removeScale(h.findScale(BtStr("b1"))->name));
    EXPECT_EQ(h.findScale(BtStr("b1")), nullptr);
}

TEST_F(SkeletonHeaderPipeline, HeaderThroughLinkBindsItsSkeletons) {
    Folders f;
    writeFile(f.skins + "/body.obj", "v 0 0 0\n");
    BaASFSkeleton s;
    asfrig::buildRigSkeleton(testrigs::allRigs().back(), s);
    s.versionKind = BaASFVersion21;
    BaASFSkin skin;
    skin.name = "body";
    skin.units.code = 4;
    skin.path.name = "/SKIN";
    s.addSkin(skin);
    std::string asf = writeText(s);
    asf.replace(asf.find("/SKIN"), 5, "../skins/body.obj");
    writeFile(f.motions + "/rig.asf", asf);
    const std::string header = ":version 2.10\n:name walk\n:asf ../motions/rig.asf\n:asf-reference-begin\n" + asf +
                               ":asf-reference-end\n:samples-per-second 30\n:samples 0\n";
    writeFile(f.motions + "/walk.amc", header);
    BtGlobalMessages.clear();
    BtError("earlier");
    Posted p;
    BaAMCHeader h;
    ASSERT_TRUE(BaAMCLoadHeader((f.link + "/walk.amc").c_str(), &h, false));
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    ASSERT_TRUE(h.asfSkeleton && h.referenceSkeleton);
    const std::string skinFile = fs::canonical(f.skins + "/body.obj").string();
    ASSERT_EQ(h.asfSkeleton->skins.size(), 1u);
    EXPECT_EQ(std::string(h.asfSkeleton->skins[0]->path.name.c_str()), skinFile);
    // The embedded copy names its skin relative to the motion's folder too.
    ASSERT_EQ(h.referenceSkeleton->skins.size(), 1u);
    EXPECT_EQ(std::string(h.referenceSkeleton->skins[0]->path.name.c_str()), skinFile);
    // The header written into another folder names the same skeleton and skin.
    std::ostringstream out;
    BtMessageList messages;
    h.write(out, messages);
    EXPECT_FALSE(BtHasError(messages));
    writeFile(f.scratch.path("walk_copy.amc"), out.str() + ":samples 0\n");
    BaAMCHeader again;
    EXPECT_TRUE(BaAMCLoadHeader(f.scratch.path("walk_copy.amc").c_str(), &again, false));
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    ASSERT_TRUE(again.asfSkeleton && again.referenceSkeleton);
    EXPECT_EQ(again.asfPath, h.asfPath);
    EXPECT_EQ(writeText(*again.referenceSkeleton), writeText(*h.referenceSkeleton));
}

// Every kind of :root and :bonedata line, in degrees and centimetres, with ids, rotation
// orders, constants, attributes and limits.
const char* const kFullSkeleton =
    ":version 2.1\n:name full\n:units\n  mass kg\n  length cm*2.54\n  angle deg\n"
    ":root\n  id 1\n  name hips\n  bodymass 3.5\n  cofmass 0.25\n  axis zyx\n  rotorder zyx\n"
    "  order tx ty tz rz ry rx\n  position 10 -5 86400\n  orientation 30 -45 90\n"
    "  attr blend\n  const weight 2.5 label \"left hip\"\n"
    ":bonedata\n  begin\n    id 2\n    name femur\n    direction 0.2 -1 0.1\n    length 40\n"
    "    axis 10 20 -30 zxy\n    rotorder zyx\n    dof rz rx\n    limits (-90 90)\n           (-inf 45)\n"
    "    attr blend\n    const stiff 0.5\n  end\n"
    "  begin\n    id 3\n    name tibia\n    direction 0 -1 0\n    length 38\n    axis 0 0 5 xyz\n"
    "    dof rx tx l\n    limits (0 150)\n           (-2 2)\n           (-inf inf)\n  end\n"
    ":hierarchy\n  begin\n    hips femur\n    femur tibia\n  end\n";

TEST_F(SkeletonHeaderPipeline, EarlierErrorChangesNoReadOrWrite) {
    Folders f;
    std::vector<std::string> files = {"01.asf", "11.asf", "ref21.asf", "scaled22.asf", "small11.asf",
                                      "two_roots21.asf"};
    writeFile(f.motions + "/full.asf", kFullSkeleton);
    for (const std::string& name : files) fs::copy_file(dataPath(name.c_str()), f.motions + "/" + name);
    files.push_back("full.asf");
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        BtGlobalMessages.clear();
        BaASFSkeleton clean;
        {
            Posted own;
            clean.load((f.link + "/" + name).c_str());
            ASSERT_EQ(own.texts(), std::vector<std::string>{});
        }
        BtError("earlier");
        Posted p;
        BaASFSkeleton later;
        later.load((f.link + "/" + name).c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        EXPECT_EQ(writeText(later), writeText(clean));
        const std::string out = f.link + "/../" + name;
        later.save(out.c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        BaASFSkeleton back;
        back.load(f.scratch.path("real/" + name).c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{});
        EXPECT_EQ(writeText(back), writeText(clean));
    }
}
