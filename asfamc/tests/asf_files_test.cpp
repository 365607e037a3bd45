// Whole ASF files: real capture-system files and fixtures of every version read, written,
// and read back equal; compressed and CR LF copies; every prefix of a file.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asfamc/asf_reader.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/file.h"

namespace {

using asftest::dataPath;
using asftest::Posted;

class AsfFiles : public asftest::AsfTest {};

// Equal values pass at once, which also covers equal infinities and FLT_MAX. Otherwise the gap may
// be 1e-5 times the larger magnitude, and never less than 1e-5 absolute. Example: 1000 and
// 1000.005 differ by 0.005 under a tolerance of 0.01 and pass; 0.1 and 0.10002 differ by 2e-5
// against 1e-5 and fail.
bool near(float a, float b) {
    return a == b || std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// Two skeletons hold the same content (converted values within float rounding).
void expectSame(const BaASFSkeleton& a, const BaASFSkeleton& b) {
    EXPECT_EQ(a.versionKind, b.versionKind);
    EXPECT_TRUE(a.name == b.name);
    EXPECT_TRUE(a.documentation == b.documentation) << a.documentation.c_str() << "|" << b.documentation.c_str();
    // Each unit pair is compared by code and by the scale that unit yields, so equal codes with
    // different multipliers still fail.
    for (auto [u, v] :
         {std::pair{a.units.mass, b.units.mass}, {a.units.length, b.units.length}, {a.units.angle, b.units.angle}}) {
        EXPECT_EQ(u.code, v.code);
        EXPECT_FLOAT_EQ(u.scale(), v.scale());
    }
    // Checks shared by roots and bones. An ASSERT inside the lambda returns only from the lambda,
    // so the comparison goes on with the next node.
    auto sameNode = [&](const BaASFNode& x, const BaASFNode& y) {
        EXPECT_EQ(x.id, y.id);
        EXPECT_TRUE(x.name == y.name) << x.name.c_str();
        // Counts are asserted before the index loops so that both arrays can be read at every
        // index.
        ASSERT_EQ(x.rotorder.count, y.rotorder.count);
        for (int k = 0; k < x.rotorder.count; ++k) EXPECT_EQ(x.rotorder.data[k], y.rotorder.data[k]);
        ASSERT_EQ(x.dofs.entries.size(), y.dofs.entries.size());
        for (size_t i = 0; i < x.dofs.entries.size(); ++i) {
            EXPECT_EQ(x.dofs.entries[i].code, y.dofs.entries[i].code);
            EXPECT_TRUE(near(x.dofs.entries[i].lower, y.dofs.entries[i].lower)) << x.name.c_str();
            EXPECT_TRUE(near(x.dofs.entries[i].upper, y.dofs.entries[i].upper)) << x.name.c_str();
        }
        EXPECT_EQ(x.bodymass, y.bodymass);
        EXPECT_EQ(x.cofmass, y.cofmass);
        ASSERT_EQ(x.constants.size(), y.constants.size());
        // Constants are matched by position and name only; their values are not compared here.
        for (size_t i = 0; i < x.constants.size(); ++i) EXPECT_TRUE(x.constants[i]->name == y.constants[i]->name);
        ASSERT_EQ(x.attributes.size(), y.attributes.size());
    };
    ASSERT_EQ(a.roots.size(), b.roots.size());
    // Roots and bones are paired by index, so writing and reading must keep their order.
    for (size_t i = 0; i < a.roots.size(); ++i) {
        const BaASFRoot& x = *a.roots[i];
        const BaASFRoot& y = *b.roots[i];
        sameNode(x, y);
        EXPECT_TRUE(near(x.position.x, y.position.x) && near(x.position.y, y.position.y) &&
                    near(x.position.z, y.position.z));
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(near(x.orientation[k], y.orientation[k]));
            EXPECT_EQ(x.scale[k], y.scale[k]);
            EXPECT_EQ(x.axisOrder.data[k], y.axisOrder.data[k]);
        }
    }
    ASSERT_EQ(a.bones.size(), b.bones.size());
    for (size_t i = 0; i < a.bones.size(); ++i) {
        const BaASFBone& x = *a.bones[i];
        const BaASFBone& y = *b.bones[i];
        sameNode(x, y);
        EXPECT_TRUE(near(x.length, y.length)) << x.name.c_str();
        EXPECT_EQ(x.direction.x, y.direction.x);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(near(x.axisAngles[k], y.axisAngles[k]));
            EXPECT_EQ(x.axisOrder.data[k], y.axisOrder.data[k]);
        }
        EXPECT_EQ(x.parentScaleCompensate.isSet(), y.parentScaleCompensate.isSet());
        // Links are compared by the name they point to, because each skeleton owns its own
        // objects; a missing link compares as an empty name.
        EXPECT_TRUE((x.root ? x.root->name : BtStr()) == (y.root ? y.root->name : BtStr()));
        EXPECT_TRUE((x.parentBone ? x.parentBone->name : BtStr()) == (y.parentBone ? y.parentBone->name : BtStr()));
    }
    ASSERT_EQ(a.skins.size(), b.skins.size());
    for (size_t i = 0; i < a.skins.size(); ++i) {
        EXPECT_TRUE(a.skins[i]->name == b.skins[i]->name);
        EXPECT_TRUE(a.skins[i]->path.name == b.skins[i]->path.name);
        EXPECT_TRUE(a.skins[i]->replacePrefix == b.skins[i]->replacePrefix);
        EXPECT_TRUE(a.skins[i]->units == b.skins[i]->units);
    }
    ASSERT_EQ(a.skinPaths.size(), b.skinPaths.size());
}

// Reads back what the skeleton writes; no message on the way, and the same content.
void expectRoundTrip(const BaASFSkeleton& s) {
    // Posted collects what is posted while it lives, so this checks that writing alone posts
    // nothing.
    Posted p;
    std::string text = asftest::writeText(s);
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    BaASFSkeleton back;
    // The result is compared with an empty list of message texts, and the written text is printed
    // if reading posted anything.
    EXPECT_EQ(asftest::readText(back, text), std::vector<std::string>{}) << text;
    expectSame(s, back);
}

TEST_F(AsfFiles, CaptureDatabaseFilesReadWithoutMessage) {
    // Each pair is a file and the femur length as written in it. The skeleton holds that value
    // divided by 0.45, so 7.1578 becomes about 15.906.
    for (auto [file, femurLength] : {std::pair{"01.asf", 7.1578f}, {"11.asf", 7.33161f}}) {
        Posted p;
        BaASFSkeleton s;
        s.load(dataPath(file).c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{}) << file;
        EXPECT_EQ(s.versionKind, BaASFVersion11);
        ASSERT_EQ(s.bones.size(), 30u);
        // Bones are numbered 1 to 30 in file order, and the single root takes 31.
        for (size_t i = 0; i < 30; ++i) EXPECT_EQ(s.bones[i]->id, static_cast<int>(i) + 1);
        ASSERT_EQ(s.roots.size(), 1u);
        EXPECT_STREQ(s.roots[0]->name.c_str(), "root");
        EXPECT_EQ(s.roots[0]->id, 31);
        BaASFBone* femur = s.findBone("lfemur");
        ASSERT_NE(femur, nullptr);
        EXPECT_NEAR(femur->length, femurLength / 0.45f, 1e-4);
        const BaASFDof& rx = femur->dofs.entries.at(0);
        // Code 4 is the first rotation DOF. Its limits, written as -160 and 20 degrees, are held
        // in radians: about -2.7925 and 0.3491.
        EXPECT_EQ(rx.code, 4);
        EXPECT_NEAR(rx.lower, -160.0 * M_PI / 180, 1e-6);
        EXPECT_NEAR(rx.upper, 20.0 * M_PI / 180, 1e-6);
        EXPECT_EQ(femur->parentBone, s.findBone("lhipjoint"));
        // Parent links lead from ltoes all the way up to the root named "root".
        EXPECT_TRUE(s.hasAncestor("ltoes", "root"));
        expectRoundTrip(s);
    }
}

TEST_F(AsfFiles, FixturesOfEveryVersionRoundTrip) {
    for (const char* file : {"small11.asf", "two_roots21.asf", "scaled22.asf"}) {
        Posted p;
        BaASFSkeleton s;
        s.load(dataPath(file).c_str());
        EXPECT_EQ(p.texts(), std::vector<std::string>{}) << file;
        EXPECT_FALSE(s.bones.empty()) << file;
        expectRoundTrip(s);
    }
}

TEST_F(AsfFiles, CrLfLineEndsReadTheSame) {
    for (const char* file : {"small11.asf", "two_roots21.asf", "scaled22.asf"}) {
        std::string text = asftest::fileText(dataPath(file));
        std::string crlf;
        // Puts a carriage return before each line feed, so "a\nb\n" becomes "a\r\nb\r\n"; a last
        // line without a line feed stays as it is.
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        // Both copies are read from memory, so they differ only in their line ends.
        BaASFSkeleton a, b;
        EXPECT_EQ(asftest::readText(a, text), std::vector<std::string>{});
        EXPECT_EQ(asftest::readText(b, crlf), std::vector<std::string>{}) << file;
        expectSame(a, b);
    }
}

TEST_F(AsfFiles, CompressedNamesAreWrittenAndReadCompressed) {
    asftest::Scratch dir;
    BaASFSkeleton s;
    s.load(dataPath("two_roots21.asf").c_str());
    std::string path = dir.path("copy.asf.gz");
    Posted p;
    // The ".gz" ending makes save compress; the two bytes checked below are the gzip magic number.
    s.save(path.c_str());
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    std::string bytes = asftest::fileText(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);
    BaASFSkeleton back;
    back.load(path.c_str());
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    expectSame(s, back);
    float version = 0;
    // The version can be read straight from the compressed file as well; this fixture is version
    // 2.1.
    EXPECT_TRUE(BaASFReadFileVersion(path.c_str(), &version));
    EXPECT_FLOAT_EQ(version, 2.1f);
}

TEST_F(AsfFiles, EveryPrefixEndsInAnErrorOrASkeleton) {
    std::string text = asftest::fileText(dataPath("two_roots21.asf"));
    // n runs from 0 through the full size, so the empty text and the whole file are both read.
    for (size_t n = 0; n <= text.size(); ++n) {
        // Cleared for each prefix so an error left by the previous prefix does not count against
        // this one.
        BtGlobalMessages.clear();
        BaASFSkeleton s;
        Posted p;
        asftest::readText(s, text.substr(0, n));
        if (p.anyError()) {
            // A read that posts an error must leave no partial skeleton behind.
            EXPECT_TRUE(s.roots.empty() && s.bones.empty()) << n;
            continue;
        }
        // What reads without error writes and reads back.
        BaASFSkeleton back;
        EXPECT_EQ(asftest::readText(back, asftest::writeText(s)), std::vector<std::string>{}) << n;
        expectSame(s, back);
    }
}

TEST_F(AsfFiles, SkinPathsAreMadeAbsoluteAgainstTheFilesDirectory) {
    BaASFSkeleton s;
    Posted p;
    s.load(dataPath("two_roots21.asf").c_str());
    ASSERT_EQ(s.skins.size(), 2u);
    // A relative skin path is resolved against the folder of the loaded file; an absolute one is
    // kept as written.
    EXPECT_EQ(std::string(s.skins[0]->path.name.c_str()), dataPath("skins/body.obj"));
    EXPECT_STREQ(s.skins[1]->path.name.c_str(), "/abs/prop.obj");
    EXPECT_STREQ(s.skins[0]->replacePrefix.c_str(), "L_");
    EXPECT_STREQ(s.skins[0]->withPrefix.c_str(), "left_");
    EXPECT_EQ(s.skins[0]->units.code, 1);
    EXPECT_EQ(s.skins[1]->units.code, 2);  // centimetres unless given
    // The second skin has no link set.
    EXPECT_TRUE(s.skins[1]->link.isNull());
}

// A studio's project reached through a link: "link" leads to real/proj/asf. A name whose
// ".." climbs out of the link climbs from real/proj/asf, where the system goes, and so does
// the folder of a skeleton loaded by a name that climbs out of the link; plain folders keep
// the name's own text.
TEST_F(AsfFiles, RelativeNamesClimbOutOfALinkedFolderAsTheSystemDoes) {
    namespace fs = std::filesystem;
    asftest::Scratch dir;
    fs::create_directories(dir.path("real/proj/asf"));
    fs::create_directories(dir.path("real/proj/skins"));
    // The link target is relative, so the system resolves it from the link's own folder, dir. To
    // the system, "link/.." therefore means real/proj, while joining the text gives dir.
    fs::create_directory_symlink("real/proj/asf", dir.path("link"));
    std::ofstream(dir.path("real/proj/skins/body.obj")) << "v 0 0 0\n";
    // Two minimal files: one has a 2.1 skin entry and the other a 1.1 skin line. Each case puts
    // its own name in place of SKIN.
    const std::string v21 = ":version 2.1\n:skin\nbegin\nname body\npath \"SKIN\"\nend\n";
    const std::string v11 = ":version 1.1\n:skin SKIN\n";
    struct Case {
        const char* what;
        const std::string& text;
        const char* skin;     // the name the file gives
        const char* placed;   // where the file is written
        const char* loaded;   // the name it is loaded by
    } cases[] = {
        {"2.1 entry", v21, "../skins/body.obj", "real/proj/asf/s.asf", "link/s.asf"},
        {"1.1 path", v11, "../skins/body.obj", "real/proj/asf/s.asf", "link/s.asf"},
        {"2.1 entry, two links up", v21, "../../proj/skins/body.obj", "real/proj/asf/s.asf", "link/s.asf"},
        {"loaded through link/..", v21, "skins/body.obj", "real/proj/s.asf", "link/../s.asf"},
        {"1.1 loaded through link/..", v11, "skins/body.obj", "real/proj/s.asf", "link/../s.asf"},
        {"plain folders", v21, "../skins/body.obj", "real/proj/asf/s.asf", "real/proj/asf/s.asf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        // Replaces the four letters of SKIN with the name this case gives.
        text.replace(text.find("SKIN"), 4, c.skin);
        std::ofstream(dir.path(c.placed)) << text;
        BaASFSkeleton s;
        Posted p;
        s.load(dir.path(c.loaded).c_str());
        ASSERT_EQ(p.texts(), std::vector<std::string>{});
        // A 1.1 file keeps its skin name in skinPaths; a later version keeps it in the skin
        // entry's path.
        const BtPath& path = s.versionKind == 1 ? s.skinPaths.at(0) : s.skins.at(0)->path;
        ASSERT_FALSE(path.name.isNull());
        std::error_code error;
        // equivalent compares the files themselves and follows links. Given an error_code, it
        // yields false instead of throwing when a path does not exist.
        EXPECT_TRUE(fs::equivalent(path.name.c_str(), dir.path("real/proj/skins/body.obj"), error)) << path.name.c_str();
        // A nonzero mtime shows that the resolved file was found and stamped.
        EXPECT_NE(path.mtime, 0);
        // Every ".." must have been resolved in the stored name.
        EXPECT_EQ(std::string(path.name.c_str()).find(".."), std::string::npos);
    }
    // Without a link on the way the stored name is the textual one, as before.
    BaASFSkeleton s;
    // Reads the file last written to real/proj/asf, which is the "plain folders" case.
    s.load(dir.path("real/proj/asf/s.asf").c_str());
    ASSERT_EQ(s.skins.size(), 1u);
    // With no link on the way, the stored name is the absolute form of the name's own text.
    EXPECT_EQ(std::string(s.skins[0]->path.name.c_str()), std::string(BtAbsolutePath(dir.path("real/proj/skins/body.obj").c_str(), nullptr).c_str()));
}

TEST_F(AsfFiles, TwoRootsFixtureContent) {
    BaASFSkeleton s;
    s.load(dataPath("two_roots21.asf").c_str());
    ASSERT_EQ(s.roots.size(), 2u);
    const BaASFRoot& hips = *s.roots[0];
    EXPECT_EQ(hips.id, 10);
    // The root's y is written as 2 in a length unit of cm*2. That is 4 cm, held as 4/2.54 ≈
    // 1.5748.
    EXPECT_FLOAT_EQ(hips.position.y, 2 * 2 / 2.54f);  // cm*2
    EXPECT_NEAR(hips.orientation[1], M_PI / 2, 1e-6);
    EXPECT_EQ(hips.rotorder.count, 3);
    EXPECT_TRUE(hips.isFloatAttr("weight"));
    EXPECT_TRUE(hips.isStringAttr("colour"));
    EXPECT_TRUE(hips.isOverridable("weight"));
    auto* colour = dynamic_cast<BaASFStrConst*>(hips.findConst("colour"));
    ASSERT_NE(colour, nullptr);
    // The escaped quotes stay in the value, backslashes included.
    EXPECT_STREQ(colour->value.c_str(), "red \\\"dark\\\"");
    auto* weight = dynamic_cast<BaASFFloatConst*>(hips.findConst("weight"));
    ASSERT_NE(weight, nullptr);
    EXPECT_FLOAT_EQ(weight->value, 2.5f);
    // Ids 10, 3 and 7 are taken; the others get 1, 2 and 4, roots first.
    EXPECT_EQ(s.roots[1]->id, 1);
    EXPECT_EQ(s.findBone("head")->id, 2);
    EXPECT_EQ(s.findBone("grip")->id, 4);
    EXPECT_EQ(s.findBone("grip")->root, s.roots[1].get());
    EXPECT_EQ(s.findBone("handle")->firstChild, s.findBone("grip"));
    const BaASFBone& spine = *s.findBone("spine");
    EXPECT_NEAR(spine.dofs.entries[0].lower, -M_PI / 2, 1e-6);
    // A limit left open is held as -FLT_MAX, not as an infinity.
    EXPECT_EQ(spine.dofs.entries[1].lower, -FLT_MAX);
    EXPECT_EQ(spine.dofs.entries[2].upper, 5.0f);  // a length limit stays as written
    EXPECT_TRUE(s.findBone("spine")->isIntAttr("stiffness"));
    EXPECT_STREQ(s.documentation.c_str(), "A skeleton with two roots.\n\n  Indented line.");
}

TEST_F(AsfFiles, ScaledFixtureContent) {
    BaASFSkeleton s;
    s.load(dataPath("scaled22.asf").c_str());
    ASSERT_EQ(s.roots.size(), 1u);
    // The root carries three scale DOFs, and its y scale is 2.
    EXPECT_EQ(s.roots[0]->dofs.scaleDofCount(), 3);
    EXPECT_FLOAT_EQ(s.roots[0]->scale[1], 2.0f);
    // The flag is compared with true and with false, so each bone shows that it was set and to
    // which value.
    EXPECT_TRUE(s.findBone("upper")->parentScaleCompensate == true);
    EXPECT_TRUE(s.findBone("lower")->parentScaleCompensate == false);
    // A scale limit is kept as written, here a lower limit of 0.5.
    EXPECT_EQ(s.findBone("upper")->dofs.entries[1].lower, 0.5f);
}

}  // namespace
