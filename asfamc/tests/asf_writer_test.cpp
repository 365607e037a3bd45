// The ASF writer: golden texts of its cases, numbers that read back, and the skeletons it
// refuses with one error and nothing written.
#include "asfamc/asf_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asfamc/asf_reader.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/file.h"
#include "toolkit/str_util.h"

namespace {

using Texts = std::vector<std::string>;
using asftest::Posted;

// Every test below runs under the asftest::AsfTest fixture; the refusal tests also clear
// BtGlobalMessages themselves before each case.
class AsfWriter : public asftest::AsfTest {};

// The units block expected from a version 2.x skeleton whose units are left as constructed: kinds
// 2 and 3 both write it, and the read texts below use it as their input.
const char* const kUnits21 = ":units\n  mass kg\n  length in\n  angle deg\n";

// The version kind picks the header: kind 1 writes ":version 1.10", 2 writes ":version 2.10" and 3
// writes ":version 2.20", while 0 and 4 are refused. A null name leaves the skeleton without a
// :name line.
BaASFSkeleton kind(int k, const char* name = "s") {
    BaASFSkeleton s;
    s.versionKind = k;
    s.name = name;
    return s;
}

// The root's axis order 1, 2, 3 is written as "axis xyz" and its single DOF code 1 as "order tx",
// as the golden text shows. The returned pointer stays valid while s lives, since the unique_ptr
// keeps the node in place when the vector grows.
BaASFRoot* addRoot(BaASFSkeleton& s, const char* name = "root") {
    auto r = std::make_unique<BaASFRoot>();
    r->name = name;
    r->axisOrder = BtArray<int>(3, 0);
    // These are comma expressions, one statement that sets the three axes in turn after the
    // zero-filled array of three is made.
    r->axisOrder.data[0] = 1, r->axisOrder.data[1] = 2, r->axisOrder.data[2] = 3;
    r->dofs.addDof(1);
    s.roots.push_back(std::move(r));
    return s.roots.back().get();
}

// A bone whose parent is null stands directly under its root and goes on the root's hierarchy
// line. The length of 1 is held in inches, so a centimetre skeleton writes it as 2.539999962.
BaASFBone* addBone(BaASFSkeleton& s, const char* name, BaASFRoot* root, BaASFBone* parent = nullptr) {
    auto b = std::make_unique<BaASFBone>();
    b->name = name;
    b->axisOrder.data[0] = 1, b->axisOrder.data[1] = 2, b->axisOrder.data[2] = 3;
    b->direction = BtPoint(0, 1, 0);
    b->length = 1;
    b->root = root;
    b->parentBone = parent;
    s.bones.push_back(std::move(b));
    return s.bones.back().get();
}

// Runs the writer and also expects p to have gathered no message, so a case that posts a warning
// fails here even when text comes out.
std::string written(const BaASFSkeleton& s) {
    Posted p;
    std::string text = asftest::writeText(s);
    EXPECT_EQ(p.texts(), Texts{});
    return text;
}

TEST_F(AsfWriter, EmptyKind2Skeleton) {
    // Even with no roots and no bones, the :hierarchy block is written with an empty begin/end
    // pair.
    EXPECT_EQ(written(kind(2, "empty")),
              std::string(":version 2.10\n:name empty\n") + kUnits21 + ":hierarchy\n  begin\n  end\n");
    // Without a name there is no :name line, and the text still reads back.
    BaASFSkeleton unnamed = kind(3, nullptr);
    std::string text = written(unnamed);
    EXPECT_EQ(text, std::string(":version 2.20\n") + kUnits21 + ":hierarchy\n  begin\n  end\n");
    BaASFSkeleton back;
    EXPECT_EQ(asftest::readText(back, text), Texts{});
}

// Version 1.1 writes its units in the order angle, mass, length, each factor with five decimals:
// 1.0 becomes "1.00000" and 0.45 becomes "0.45000". The second read reuses s.
TEST_F(AsfWriter, Version11Units) {
    BaASFSkeleton s;
    asftest::readText(
        s, ":version 1.1\n:name v\n:units\n  mass 1.0\n  length 0.45\n  angle deg\n:hierarchy\n begin\n end\n");
    EXPECT_EQ(written(s),
              ":version 1.10\n:name v\n:units\n  angle deg\n  mass 1.00000\n  length 0.45000\n"
              ":hierarchy\n  begin\n  end\n");
    // A factor that five decimals do not give back gets the decimals it needs.
    asftest::readText(s, ":version 1.1\n:name v\n:units\n  mass 0.45359237\n  angle rad\n:hierarchy\n begin\n end\n");
    // The float nearest 0.45359237 does not come back from "0.45359", so the writer writes further
    // digits. The test checks only the prefix, that the line does not end there, and that the
    // factor reads back equal.
    std::string text = written(s);
    EXPECT_NE(text.find("  angle rad\n  mass 0.45359"), std::string::npos) << text;
    EXPECT_EQ(text.find("  mass 0.45359\n"), std::string::npos) << text;
    BaASFSkeleton back;
    asftest::readText(back, text);
    EXPECT_EQ(back.units.mass.factor, s.units.mass.factor);
}

// BaASFUnit is braced as {factor, multiply, code}: factor 2.5 with multiply false under code 2 is
// written "cm/2.5". The mass unit's text is not checked; only its read-back equality with == is.
TEST_F(AsfWriter, UnitFactorsReadBack) {
    BaASFSkeleton s = kind(2, "u");
    s.units.length = BaASFUnit{2.5f, false, 2};
    s.units.mass = BaASFUnit{0.45359237f, true, 2};
    std::string text = written(s);
    EXPECT_NE(text.find("  length cm/2.5\n"), std::string::npos) << text;
    BaASFSkeleton back;
    EXPECT_EQ(asftest::readText(back, text), Texts{});
    EXPECT_TRUE(back.units.mass == s.units.mass);
    EXPECT_TRUE(back.units.length == s.units.length);
}

// A deviation of 5e-5 on every axis is left out, while 1e-3 on one axis writes the whole line.
// 1.001f prints at nine decimals as 1.001000047, so the tolerance lies somewhere between those two
// deviations.
TEST_F(AsfWriter, RootScaleIsWrittenOnlyBeyondItsTolerance) {
    BaASFSkeleton s = kind(3);
    BaASFRoot* r = addRoot(s);
    r->scale = {1.00005f, 1.00005f, 1.00005f};
    EXPECT_EQ(written(s).find("scale"), std::string::npos);
    r->scale = {1.0f, 1.001f, 1.0f};
    EXPECT_NE(written(s).find("  scale 1.000000000 1.001000047 1.000000000\n"), std::string::npos);
}

// Roots are written in their stored order. An id line appears only for nodes given an id (hips 4,
// b 9). The childless root "lone" gets a hierarchy line of its own. Bone a stands under a root,
// where parent-scale-compensate true is written; rx has no limits and prints "(-inf inf)"; the
// second limit pair is indented to line up under the first.
TEST_F(AsfWriter, RootAndBoneGolden) {
    BaASFSkeleton s = kind(3, "g");
    BaASFRoot* r = addRoot(s, "hips");
    r->id = 4;
    BaASFRoot* lone = addRoot(s, "lone");
    (void)lone;
    BaASFBone* a = addBone(s, "a", r);
    a->parentScaleCompensate = true;
    a->dofs.addDof(4);
    a->dofs.addDof(1);
    a->dofs.entries[1].lower = -2;
    a->dofs.entries[1].upper = 3;
    BaASFBone* b = addBone(s, "b", r, a);
    b->parentScaleCompensate = true;  // the default under a bone: not written
    b->id = 9;
    s.units.length = BaASFUnit{1.0f, true, 2};
    const std::string expected =
        ":version 2.20\n:name g\n:units\n  mass kg\n  length cm\n  angle deg\n"
        ":root\n  id 4\n  name hips\n  axis xyz\n  order tx\n  position 0.000000000 0.000000000 0.000000000\n"
        "  orientation 0.000000000 0.000000000 0.000000000\n"
        ":root\n  name lone\n  axis xyz\n  order tx\n  position 0.000000000 0.000000000 0.000000000\n"
        "  orientation 0.000000000 0.000000000 0.000000000\n"
        ":bonedata\n  begin\n    name a\n    direction 0.000000000 1.000000000 0.000000000\n    length 2.539999962\n"
        "    axis 0.000000000 0.000000000 0.000000000 xyz\n    parent-scale-compensate true\n    dof rx tx\n"
        "    limits (-inf inf)\n           (-2.000000000 3.000000000)\n  end\n"
        "  begin\n    id 9\n    name b\n    direction 0.000000000 1.000000000 0.000000000\n    length 2.539999962\n"
        "    axis 0.000000000 0.000000000 0.000000000 xyz\n  end\n"
        ":hierarchy\n  begin\n    hips a\n    a b\n    lone\n  end\n";
    EXPECT_EQ(written(s), expected);
    // Limits of a translation are written as stored, so they do not drift with the unit.
    BaASFSkeleton back;
    // Reading the golden text must post nothing, so the writer's output is one the reader takes
    // unchanged.
    EXPECT_EQ(asftest::readText(back, expected), Texts{});
    EXPECT_EQ(back.findBone("a")->dofs.entries[1].lower, -2.0f);
}

// With every DOF removed, the root still gets a bare "order" line, and reading that back gives an
// empty DOF list rather than an error.
TEST_F(AsfWriter, RootWithoutDofsKeepsItsOrderKeyword) {
    BaASFSkeleton s = kind(2);
    addRoot(s)->dofs.entries.clear();
    std::string text = written(s);
    EXPECT_NE(text.find("  axis xyz\n  order\n  position"), std::string::npos) << text;
    BaASFSkeleton back;
    EXPECT_EQ(asftest::readText(back, text), Texts{});
    EXPECT_TRUE(back.roots.at(0)->dofs.isEmpty());
}

// A skin with no link and no prefix or suffix writes only name, units and quoted path. Units code
// 2 with factor 1 is "cm", and code 1 with factor 10 multiplied is "mm*10". Quotes and backslashes
// in prefix and suffix strings are escaped with a backslash, and an empty string is written as "".
// Reading back must undo the escapes.
TEST_F(AsfWriter, SkinEntries) {
    BaASFSkeleton s = kind(2);
    BaASFSkin bare;
    bare.name = "body";
    bare.units = BaASFUnit{1.0f, true, 2};
    bare.path.name = "/skins/body.obj";
    s.addSkin(bare);
    BaASFSkin full = bare;
    full.link = "spine";
    full.units = BaASFUnit{10.0f, true, 1};
    full.replacePrefix = "L\"_";
    full.withPrefix = "back\\slash";
    full.replaceSuffix = "";
    full.withSuffix = "_x";
    s.addSkin(full);
    std::string text = written(s);
    EXPECT_NE(text.find(":skin\n  begin\n    name body\n    units cm\n    path \"/skins/body.obj\"\n  end\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("    link spine\n    units mm*10\n    prefix \"L\\\"_\" \"back\\\\slash\"\n    suffix \"\" \"_x\"\n"),
        std::string::npos)
        << text;
    BaASFSkeleton back;
    EXPECT_EQ(asftest::readText(back, text), Texts{});
    ASSERT_EQ(back.skins.size(), 2u);
    EXPECT_STREQ(back.skins[1]->replacePrefix.c_str(), "L\"_");
    EXPECT_STREQ(back.skins[1]->withPrefix.c_str(), "back\\slash");
    EXPECT_TRUE(back.skins[1]->units == full.units);
}

// Nine decimals suffice for 1.5, but 3e-10 would print as 0.000000000 and read back as zero. The
// writer therefore adds digits until std::stof gives back exactly 3e-10f.
TEST_F(AsfWriter, TinyValuesGetTheDecimalsTheyNeed) {
    std::ostringstream out;
    BaASFWriteFixed(out, 9, 1.5f);
    out << ' ';
    BaASFWriteFixed(out, 9, 3e-10f);
    std::string text = out.str();
    EXPECT_EQ(text.substr(0, 12), "1.500000000 ");
    float back = std::stof(text.substr(12));
    EXPECT_EQ(back, 3e-10f);
}

// Each case spoils a skeleton that writes well. The writer must then emit nothing, leave the
// stream failed and post exactly one message, and save must end with "Unable to write" and leave
// the old file as it was.
TEST_F(AsfWriter, RefusesWhatWouldNotReadBack) {
    struct Case {
        const char* what;
        void (*spoil)(BaASFSkeleton&);
    } cases[] = {
        {"kind 0", [](BaASFSkeleton& s) { s.versionKind = 0; }},
        {"kind 4", [](BaASFSkeleton& s) { s.versionKind = 4; }},
        {"unit without code", [](BaASFSkeleton& s) { s.units.angle.code = 0; }},
        {"zero factor", [](BaASFSkeleton& s) { s.units.length.factor = 0; }},
        {"DOF code 11", [](BaASFSkeleton& s) { s.roots[0]->dofs.addDof(11); }},
        {"scale DOF in 2.1", [](BaASFSkeleton& s) { s.roots[0]->dofs.addDof(8); }},
        {"name with a blank", [](BaASFSkeleton& s) { s.bones[0]->name = "two words"; }},
        {"null name", [](BaASFSkeleton& s) { s.bones[0]->name = BtStr(); }},
        {"root named like a bone", [](BaASFSkeleton& s) { s.roots[0]->name = "a"; }},
        {"repeated id", [](BaASFSkeleton& s) { s.roots[0]->id = 2, s.bones[0]->id = 2; }},
        {"string with a quote",
         [](BaASFSkeleton& s) {
             BaASFStrConst c;
             c.name = "c";
             c.value = "say \"hi\"";
             s.bones[0]->addConst(c);
         }},
        {"boolean not overridable",
         [](BaASFSkeleton& s) {
             BaASFBooleanConst c;
             c.name = "flag";
             s.bones[0]->addConst(c);
         }},
        {"grouped DOF",
         [](BaASFSkeleton& s) {
             // The DOF entry keeps only a pointer to its group, so the group is static to outlive
             // this lambda and stay valid while s is written and saved.
             static BaASFDofList group;
             group.name = "g";
             group.addDof(4);
             s.bones[0]->dofs.addDof(4);
             s.bones[0]->dofs.entries[0].group = &group;
         }},
        {"bone without place", [](BaASFSkeleton& s) { s.bones[0]->root = nullptr; }},
        {"infinite length", [](BaASFSkeleton& s) { s.bones[0]->length = INFINITY; }},
        {"limits the wrong way round",
         [](BaASFSkeleton& s) {
             // Lower 2 above upper 1 is the reversed pair; the same DOF written with lower ≤ upper
             // is accepted, as the golden test's (-2 3) shows.
             s.bones[0]->dofs.addDof(1);
             s.bones[0]->dofs.entries[0].lower = 2;
             s.bones[0]->dofs.entries[0].upper = 1;
         }},
        {"invalid axis order", [](BaASFSkeleton& s) { s.bones[0]->axisOrder.data[2] = 1; }},
        {"root scale in 2.1", [](BaASFSkeleton& s) { s.roots[0]->scale[0] = 2; }},
        {"skin paths in 2.1",
         [](BaASFSkeleton& s) {
             s.skinPaths.resize(1);
             s.skinPaths[0].name = "/a.obj";
         }},
        {"relative skin path",
         [](BaASFSkeleton& s) {
             BaASFSkin k;
             k.name = "k";
             k.units.code = 2;
             k.path.name = "rel.obj";
             s.addSkin(k);
         }},
        {"orientation that overflows once read back in radians",
         [](BaASFSkeleton& s) {
             // The angle unit divides degrees by 2.5e-9, so 3e38 radians fits a float in memory,
             // but the written number, read back and turned into radians, leaves the float range.
             s.units.angle = {2.5e-9f, false, 1};
             s.roots[0]->orientation[0] = 3e38f;
         }},
        {"skin path that its reader normalises",
         [](BaASFSkeleton& s) {
             BaASFSkin k;
             k.name = "k";
             k.units.code = 2;
             k.path.name = "/skins/a/../b.obj";
             s.addSkin(k);
         }},
        {"documentation with #", [](BaASFSkeleton& s) { s.documentation = "a # b"; }},
        {"documentation with a common indent", [](BaASFSkeleton& s) { s.documentation = "  a\n  b"; }},
        {"bone its own parent", [](BaASFSkeleton& s) { s.bones[0]->parentBone = s.bones[0].get(); }},
    };
    asftest::Scratch dir;
    std::string target = dir.path("kept.asf");
    for (const Case& c : cases) {
        // Clearing the global list first keeps messages from an earlier case out of this one's
        // counts.
        BtGlobalMessages.clear();
        BaASFSkeleton s = kind(2);
        BaASFRoot* r = addRoot(s);
        addBone(s, "a", r);
        // Checking that the unspoiled skeleton writes proves the refusal comes from spoil alone.
        ASSERT_EQ(written(s).empty(), false);
        c.spoil(s);
        Posted p;
        std::ostringstream out;
        s.write(out);
        EXPECT_EQ(out.str(), "") << c.what;
        EXPECT_TRUE(out.fail()) << c.what;  // refused: the stream is left failed
        EXPECT_EQ(p.texts().size(), 1u) << c.what;
        // The target is reset to "old" in each case, so the unchanged-file check holds for that
        // case's own save.
        std::ofstream(target) << "old";
        Posted q;
        s.save(target.c_str());
        EXPECT_EQ(q.texts().back(), "Unable to write '" + target + "'.") << c.what;
        EXPECT_EQ(asftest::fileText(target), "old") << c.what;
    }
    // Version 1.1: one root named "root", no constants.
    BaASFSkeleton one = kind(1);
    // Naming the only root "hips" breaks the version 1.1 rule, so exactly one message and no text
    // are expected.
    addRoot(one, "hips");
    Posted p;
    EXPECT_EQ(asftest::writeText(one), "");
    EXPECT_EQ(p.texts().size(), 1u);
}

// Skin paths are stored absolute, so a skeleton read from a folder whose path the written
// skin path cannot hold is refused wherever it is saved, in place too: the refusal names the
// cause and what the user can do, and the file on disk stays.
TEST_F(AsfWriter, SkinPathRefusalsNameTheirCause) {
    // The advice that ends every refusal caused by a character in the folder's path.
    const std::string move = "Move the skeleton and its skins to a folder whose path has none.";
    const std::string v11 =
        ":version 1.1\n:name s\n:units\n  mass 1.0\n  length 1.0\n  angle deg\n:root\n  axis xyz\n"
        "  order tx ty tz rx ry rz\n  position 0 0 0\n  orientation 0 0 0\n:skin skins/body.obj\n";
    const std::string v21 = std::string(":version 2.1\n:name s\n") + kUnits21 +
                            ":root\n  axis xyz\n  order tx\n:skin\n  begin\n    name body\n"
                            "    path \"skins/body.obj\"\n  end\n";
    // Four names of 250 characters and three slashes make 1003 characters, above the 1000 that
    // skin paths are written up to, before the scratch folder is even prefixed.
    const std::string longFolder = std::string(250, 'f') + "/" + std::string(250, 'g') + "/" + std::string(250, 'h') +
                                   "/" + std::string(250, 'i');
    struct Row {
        const char* what;
        std::string folder;  // inside the scratch folder
        const std::string& text;
        std::string cause;  // "" : the length, whose message names the path's length
    } rows[] = {
        {"1.1 in a folder with a blank", "My Skel", v11,
         "it holds a blank, where the reader would end a version 1.1 skin path"},
        {"1.1 in a folder with a comma", "a,b", v11,
         "it holds \",\", where the reader would end a version 1.1 skin path"},
        {"2.1 in a folder with a quote", "say \"hi\"", v21, "it holds a double quote, which would end the quoted path"},
        {"2.1 in a folder with a set variable's name", "shots$ASF_TEST_SHOT", v21,
         "it holds a \"$\" that the reader would take for a variable"},
        {"2.1 in a folder over 1000 characters deep", longFolder, v21, ""},
    };
    // The variable must be set for "$ASF_TEST_SHOT" to count as a variable the reader would
    // expand; it is unset after the loop so later tests do not see it.
    setenv("ASF_TEST_SHOT", "12", 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BtGlobalMessages.clear();
        asftest::Scratch dir;
        const std::string folder = dir.path(r.folder);
        std::filesystem::create_directories(folder + "/skins");
        std::ofstream(folder + "/skins/body.obj") << "v 0 0 0\n";
        const std::string asf = folder + "/skel.asf";
        std::ofstream(asf) << r.text;
        BaASFSkeleton s;
        s.load(asf.c_str());
        // Loading from the awkward folder must succeed; the refusal is expected only when saving.
        ASSERT_FALSE(BtHasError(BtGlobalMessages)) << BtGlobalMessages.head()->text().c_str();
        // A version 1.1 skeleton keeps its skin paths in skinPaths, while 2.x keeps each in its
        // skin's path.
        const BtStr& stored = s.versionKind == BaASFVersion11 ? s.skinPaths.at(0).name : s.skins.at(0)->path.name;
        // The relative path in the file is stored joined onto the folder of the skeleton, so the
        // stored form ends with the folder and the relative path.
        ASSERT_TRUE(stored.endsWith((r.folder + "/skins/body.obj").c_str())) << stored.c_str();
        const std::string path = stored.c_str();
        // Only the length refusal quotes the path through BtBriefQuote; every other cause quotes
        // it whole.
        const std::string quoted = r.cause.empty() ? BtBriefQuote(stored).c_str() : path;
        const std::string expected =
            "The skin path \"" + quoted + "\" cannot be written: " +
            (r.cause.empty() ? "it is " + std::to_string(path.size()) +
                                   " characters long, and skin paths are written up to 1000. Move the skeleton "
                                   "and its skins to a folder with a shorter path."
                             : r.cause + ". " + move);
        // The file is saved in place, so its text before the save is what must remain after the
        // refusal.
        const std::string before = asftest::fileText(asf);
        Posted p;
        s.save(asf.c_str());
        ASSERT_FALSE(p.texts().empty());
        EXPECT_EQ(p.texts().front(), expected);
        EXPECT_EQ(asftest::fileText(asf), before);
    }
    unsetenv("ASF_TEST_SHOT");

    // A blank in the skin's own file name (a path given by a library caller): the file is
    // renamed, not the folder moved.
    BaASFSkeleton named = kind(1);
    // Setting the path through setSkinPaths skips the loader, so the blank sits in the file name
    // and the advice turns to renaming it.
    addRoot(named);
    BtArray<BtStr> names;
    names.append("/skins/my body.obj");
    named.setSkinPaths(names);
    Posted p;
    EXPECT_EQ(asftest::writeText(named), "");
    EXPECT_EQ(p.texts(), Texts{"The skin path \"/skins/my body.obj\" cannot be written: it holds a blank, where the "
                               "reader would end a version 1.1 skin path. Give the skin file a name without it."});
}

// The bones are stored in the order a, b, c, x, y, z. Once x takes y as its parent, x and y form a
// loop, and z hangs under it. The message names x, the first stored bone in the loop.
TEST_F(AsfWriter, ParentLoopIsRefusedAtTheFirstBoneLeadingIntoIt) {
    BaASFSkeleton s = kind(2);
    BaASFRoot* r = addRoot(s);
    BaASFBone* a = addBone(s, "a", r);
    addBone(s, "c", r, addBone(s, "b", r, a));  // a chain that does end
    BaASFBone* x = addBone(s, "x", r);
    BaASFBone* y = addBone(s, "y", r, x);
    addBone(s, "z", r, y);
    ASSERT_EQ(written(s).empty(), false);
    x->parentBone = y;
    Posted p;
    EXPECT_EQ(asftest::writeText(s), "");
    EXPECT_EQ(p.texts(), Texts{"The bone \"x\" is its own ancestor."});
}

// Takes the first `limit` characters and then fails, as a full disk does.
class AsfLimitedText : public std::streambuf {
public:
    // No put area is ever set, so every character reaches overflow, which lets exactly limit
    // characters through.
    explicit AsfLimitedText(size_t limit) : m_left(limit) {}

protected:
    int_type overflow(int_type c) override {
        // Returning eof makes the ostream set badbit, which is how the writer sees the failure; an
        // eof passed in is answered with eof too.
        if (m_left == 0 || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        --m_left;
        return c;
    }

private:
    size_t m_left;
};

TEST_F(AsfWriter, FailingStreamIsReported) {
    BaASFSkeleton s = kind(2);
    std::ostringstream out;
    // A stream already bad fails on the very first field, so the version message comes first, then
    // the header's summary.
    out.setstate(std::ios::badbit);
    Posted p;
    s.write(out);
    EXPECT_EQ(p.texts(), (Texts{"Unable to write version.", "Unable to write header info."}));

    // The header names the part of it that could not be written.
    BaASFSkeleton v11 = kind(1);
    v11.documentation = "notes";  // written "  notes"
    // The full text gives each case the offset of its marker; a buffer of that size accepts
    // everything before the marker's first character.
    const std::string full = written(v11);
    struct Case {
        const char* cutIn;  // the stream fails on this text's first character
        const char* message;
    } cases[] = {
        {":version", "Unable to write version."},
        {":name", "Unable to write skeleton name."},
        {":units", "Unable to write units."},
        {"  angle", "Unable to write angle units."},
        {"  mass", "Unable to write mass conversion factor."},
        {"  length", "Unable to write documentation section."},
        {":documentation", "Unable to write documentation section."},
    };
    // A cut at the length line is reported with the documentation section's message, the same text
    // as a cut at :documentation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutIn);
        const size_t at = full.find(c.cutIn);
        ASSERT_NE(at, std::string::npos);
        AsfLimitedText buffer(at);
        std::ostream limited(&buffer);
        Posted q;
        v11.write(limited);
        EXPECT_EQ(q.texts(), (Texts{c.message, "Unable to write header info."}));
    }
}

// After loading a scaled 2.2 file, saving over a file must post nothing and leave exactly the text
// that write gives for the same skeleton.
TEST_F(AsfWriter, SaveReplacesTheFile) {
    asftest::Scratch dir;
    BaASFSkeleton s;
    s.load(asftest::dataPath("scaled22.asf").c_str());
    std::string target = dir.path("out.asf");
    std::ofstream(target) << "old";
    Posted p;
    s.save(target.c_str());
    EXPECT_EQ(p.texts(), Texts{});
    EXPECT_EQ(asftest::fileText(target), asftest::writeText(s));
}

// The walk starts at head and follows older(), and each text is inserted at the front, so the
// result lists the texts in the reverse of that walk.
Texts listTexts(const BtMessageList& list) {
    Texts t;
    for (BtMessage* m = list.head(); m; m = m->older()) t.insert(t.begin(), m->text().c_str());
    return t;
}

// A path that the writability check refuses ends the save with the check's own reasons;
// "Unable to open" is for a path that looked writable but whose stream did not open.
TEST_F(AsfWriter, SaveNamesWhyNothingWasWritten) {
    asftest::Scratch dir;
    BaASFSkeleton s = kind(2);
    addBone(s, "a", addRoot(s));
    // A path under folders that do not exist, and the scratch folder itself, which is a directory
    // rather than a file.
    const std::string refused[] = {dir.path("no/such/dir/out.asf"), dir.dir()};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        BtMessageList check;
        ASSERT_FALSE(BtCheckWritable(path.c_str(), check));
        Posted p;
        s.save(path.c_str());
        // The save must post exactly the checker's messages for the path, in the same order, with
        // none saying "Unable to open".
        EXPECT_EQ(p.texts(), listTexts(check));
        for (const std::string& t : p.texts()) EXPECT_EQ(t.find("Unable to open"), std::string::npos) << t;
    }
    // A refused save must not make the missing folders on its way.
    EXPECT_FALSE(std::filesystem::exists(dir.path("no")));

    // A link into a folder that is gone: the check passes on the link's own folder, and
    // the stream then cannot make its file beside the link's target.
    const std::string link = dir.path("link.asf");
    // The link's own folder exists, so the check passes, but its target lies in a folder that was
    // never made.
    std::filesystem::create_symlink(dir.path("gone/out.asf"), link);
    BtMessageList check;
    ASSERT_TRUE(BtCheckWritable(link.c_str(), check));
    Posted p;
    s.save(link.c_str());
    ASSERT_FALSE(p.texts().empty());
    EXPECT_EQ(p.texts().back(), "Unable to open '" + link + "'.");
    // The failed open must not make the target's folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.path("gone")));
}

// A limit pair held as two floats and angles in an array write as their fixed forms do.
TEST_F(AsfWriter, PairsAndAngleArrays) {
    BaASFSkeleton s = kind(2);  // degrees
    const float pair[2] = {-1.5707964f, 0.25f};
    std::ostringstream a, b;
    // With true, the radian pair is written in the skeleton's degrees: -1.5707964 becomes -90 and
    // 0.25 becomes 14.323945045. The pointer and BaASFLimits forms must print alike.
    BaASFWriteLimits(pair, a, true, s);
    BaASFWriteLimits(BaASFLimits{pair[0], pair[1]}, b, true, s);
    EXPECT_EQ(a.str(), b.str());
    // 14.323945045 rather than the plain product 14.323944092, which reads back as 0.249999985.
    EXPECT_EQ(a.str(), "(-90.000000000 14.323945045)\n");
    // ±FLT_MAX stands for no limit and prints as inf, and a null pair prints the same open range.
    const float none[2] = {-FLT_MAX, FLT_MAX};
    std::ostringstream open, missing;
    BaASFWriteLimits(none, open, false, s);
    EXPECT_EQ(open.str(), "(-inf inf)\n");
    BaASFWriteLimits(static_cast<const float*>(nullptr), missing, false, s);  // a group that lacks the code
    EXPECT_EQ(missing.str(), "(-inf inf)\n");

    // Angles go out in degrees with nine decimals, separated by single blanks and with no newline:
    // π/2 gives 90.000000000.
    BtArray<float> angles(3, 0.0f);
    angles.data[1] = static_cast<float>(M_PI / 2);
    std::ostringstream fromArray, fromFixed;
    BaASFWriteAngles(fromArray, angles, s);
    BaASFWriteAngles(fromFixed, std::array<float, 3>{0, angles.data[1], 0}, s);
    EXPECT_EQ(fromArray.str(), fromFixed.str());
    EXPECT_EQ(fromArray.str(), "0.000000000 90.000000000 0.000000000");
}

// The list holds ry and then rx and tx from group "arm". When its grouped entries match the
// group's codes, they are written as the group name alone, " ry arm".
TEST_F(AsfWriter, DofGroupBlock) {
    BaASFSkeleton s = kind(2);
    BaASFDofList group;
    group.name = "arm";
    group.addDof(4);
    group.addDof(1);
    BaASFDofList list;
    list.addDof(5);
    list.addDof(4);
    list.addDof(1);
    list.entries[1].group = &group;
    list.entries[2].group = &group;
    std::ostringstream dofs;
    BaASFWriteDofs(dofs, list);
    EXPECT_EQ(dofs.str(), " ry arm");
    // With tx changed to rz the entries no longer match the group, so their own codes follow the
    // name between "<" and ">".
    list.entries[2].code = 6;
    std::ostringstream partial;
    BaASFWriteDofs(partial, list);
    EXPECT_EQ(partial.str(), " ry arm < rx rz >");
    std::ostringstream block;
    // The group block lists its codes and one open limit pair per DOF, the second indented under
    // the first.
    BaASFWriteDofGroup(group, block, s);
    EXPECT_EQ(block.str(),
              "  begin\n    name arm\n    dof rx tx\n    limits (-inf inf)\n           (-inf inf)\n  end\n");
}

}  // namespace
