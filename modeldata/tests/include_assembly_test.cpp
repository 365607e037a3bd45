// A model assembled from part models: merged into a model that has no root yet, and from a
// part saved with a reference body placed in the world. Every merged body keeps its world
// frame (the root's frame counted, as a scene counts it), and the v1 writer holds every body
// it is given or says which one it cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/tests/rig_support.h"

namespace md_include_assembly {

using mdedit::AddBody;
using mdedit::AddBone;
using mdedit::AddMaterial;
using mdedit::TakeMessages;

class IncludeAssemblyTest : public mdedit::ModelDataFixture {};

// A part: a root placed by `rootFrame`, pelvis 1, arm 2 below it and hand 3 below the arm.
void BuildPart(BaModelData& part, const BtCoordSystem& rootFrame = BtCoordSystem::identity) {
    part.addBody(0, -1, "ReferenceSystemZero", rootFrame);
    AddBody(part, 1, 0, "pelvis", mdrig::rigFrame(BtPoint(0, 1, 0), BtPoint(0.2f, 0, 0)));
    AddBody(part, 2, 1, "arm", mdrig::rigFrame(BtPoint(1, 0, 0), BtPoint(0, 0.3f, 0)));
    AddBody(part, 3, 2, "hand", mdrig::rigFrame(BtPoint(0, 0, 12), BtPoint(0, 0, 0.4f)));
}

// The body's frame in the world: its base times each ancestor's, the root's included.
BtCoordSystem World(const BaModelData& md, int id) {
    BtCoordSystem out = mdrig::rigGlobal(md, id);
    out.postMultiply(md.bodies.data[0]->baseFrame());
    return out;
}

float LargestDifference(const BtCoordSystem& a, const BtCoordSystem& b) {
    float d = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a.m[r][c] - b.m[r][c]));
    return d;
}

std::vector<int> ChildIds(const BaModelData& md, int id) {
    return mdedit::ChildIds(md.bodies.data[id]);
}

// The model written as v1 and read back: the bodies below the root, by id.
std::vector<int> V1RoundTrip(const BaModelData& md) {
    std::ostringstream out;
    EXPECT_TRUE(md.writeV1(out));
    std::istringstream in(out.str());
    BaModelData back;
    EXPECT_TRUE(back.read(in, BtStr(".")));
    std::vector<int> ids;
    for (int i = 1; i < back.bodies.count; ++i)
        if (back.bodies.data[i]) ids.push_back(i);
    return ids;
}

// Merged into a model without a root, the part's top bodies hang on a root made first, and
// the result writes as the part does: bodies, bone and all.
TEST_F(IncludeAssemblyTest, IntoAModelWithoutRootTheRootComesFirst) {
    for (bool byBody : {false, true}) {
        SCOPED_TRACE(byBody ? "includeBody" : "includeModel");
        BaModelData part;
        BuildPart(part);
        BaModelData target;
        if (byBody) {
            target.includeBody(*part.bodies.data[1], 0, nullptr, BtArray<int>());
        } else {
            AddMaterial(part, 1, "skin");
            AddBone(part, 2, 1);
            target.includeModel(part, 0, nullptr);
            ASSERT_EQ(target.bones.size(), 1u);
        }
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        ASSERT_GT(target.bodies.count, 0);
        ASSERT_NE(target.bodies.data[0], nullptr);
        EXPECT_EQ(target.bodies.data[0]->name(), "ReferenceSystemZero");
        EXPECT_EQ(ChildIds(target, 0), std::vector<int>{1});
        EXPECT_EQ(target.bodies.data[1]->parent(), target.bodies.data[0]);
        EXPECT_EQ(V1RoundTrip(target), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    }
}

// A part whose reference body is turned and moved keeps every body's world frame, merged
// with or without a suffix, into a model without root, with an identity root or with a root
// placed on its own.
TEST_F(IncludeAssemblyTest, APlacedReferenceBodyKeepsEveryWorldFrame) {
    const BtCoordSystem targetRoot = mdrig::rigFrame(BtPoint(-1, 2, 0.5f), BtPoint(0.1f, -0.6f, 0.2f));
    for (const testrigs::Rig& rig : testrigs::allRigs()) {
        if (rig.posedParents > 0 || rig.hasChild()) continue;
        const BtCoordSystem partRoot = mdrig::rigFrame(rig.rootOrigin, rig.rootTurn, rig.bodyScale);
        for (int into = 0; into < 3; ++into) {
            for (const char* suffix : {static_cast<const char*>(nullptr), "_b"}) {
                SCOPED_TRACE(rig.name + " into " + std::to_string(into) + (suffix ? " suffixed" : ""));
                BaModelData part, target;
                BuildPart(part, partRoot);
                if (into == 1) target.addRootBody();
                if (into == 2) target.addBody(0, -1, "ReferenceSystemZero", targetRoot);
                target.includeModel(part, 10, suffix);
                EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
                for (int id : {1, 2, 3}) {
                    ASSERT_LT(id + 10, target.bodies.count);
                    ASSERT_NE(target.bodies.data[id + 10], nullptr);
                    EXPECT_LT(LargestDifference(World(target, id + 10), World(part, id)), 1e-4f) << id;
                }
            }
        }
    }
}

// The part as a v2.00 file whose reference body is turned 90 degrees about x and moved 7
// along z, read by the loader: the hand stays where the file puts it.
const char* const kHeader = "Zan Graphic Model File\nv2.00\n";

std::string Body(const std::string& name, int id, const std::string& translation, const std::string& rotation,
                 const std::string& parent) {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) + "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " +
           translation + "\n    ROTATION: " + rotation + " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// The part file: its reference body turned 90 degrees about x and moved 7 along z.
void WritePart(const std::string& path) {
    mdio::WriteFile(path, kHeader + Body("ReferenceSystemZero", 0, "0 0 7", "1.5708 0 0", "GLOBAL") +
                              Body("pelvis", 1, "0 1 0", "0 0 0", "ReferenceSystemZero") +
                              Body("hand", 2, "0 0 12", "0 0 0", "pelvis"));
}

TEST_F(IncludeAssemblyTest, APartFileWithItsOwnReferenceFrame) {
    mdio::ScratchDir dir;
    const std::string path = dir.file("part.mdl");
    WritePart(path);
    BaModelData part;
    ASSERT_TRUE(part.load(path.c_str()));
    for (const char* suffix : {static_cast<const char*>(nullptr), "_b"}) {
        SCOPED_TRACE(suffix ? "suffixed" : "without suffix");
        BaModelData target;
        target.addRootBody();
        target.includeModel(part, 0, suffix);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        ASSERT_LT(2, target.bodies.count);
        EXPECT_LT(LargestDifference(World(target, 2), World(part, 2)), 1e-4f);
    }
}

// The same part named by an INCLUDE of a model description, without a suffix or with one,
// into a description whose own body hangs on a root without record or on a reference body
// of its own: the part's bodies stay where the part puts them, the including body where it
// was.
TEST_F(IncludeAssemblyTest, APartIncludedByADescriptionKeepsItsPlace) {
    mdio::ScratchDir dir;
    WritePart(dir.file("part.mdl"));
    BaModelData part;
    ASSERT_TRUE(part.load(dir.file("part.mdl").c_str()));
    for (bool ownReference : {false, true}) {
        for (const char* suffix : {"", "  BODY_NAME_SUFFIX: _b\n"}) {
            SCOPED_TRACE(std::string(ownReference ? "own reference body" : "root without record") + suffix);
            const std::string main = dir.file("main.mdl");
            const std::string own =
                kHeader +
                (ownReference ? Body("ReferenceSystemZero", 0, "1 2 3", "0 0.4 0", "GLOBAL") : std::string()) +
                Body("torso", 5, "0 0 0.5", "0 0 0", "GLOBAL");
            mdio::WriteFile(main, own);
            BaModelData alone;
            ASSERT_TRUE(alone.load(main.c_str()));
            mdio::WriteFile(main, own + "INCLUDE {\n  FILE_NAME: " + dir.file("part.mdl") + "\n  BODY_ID_OFFSET: 10\n" +
                                      suffix + "}\n");
            BaModelData whole;
            ASSERT_TRUE(whole.load(main.c_str()));
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
            const BaBody* hand = whole.findBody(*suffix ? "hand_b" : "hand");
            const BaBody* torso = whole.findBody("torso");
            ASSERT_NE(hand, nullptr);
            ASSERT_NE(torso, nullptr);
            EXPECT_LT(LargestDifference(World(whole, hand->id()), World(part, 2)), 1e-4f);
            EXPECT_LT(LargestDifference(World(whole, torso->id()), World(alone, 5)), 1e-6f);
        }
    }
}

// The v1 file holds the bodies below the root: one off that tree is refused by name rather
// than left out of a file that reads back without it.
TEST_F(IncludeAssemblyTest, TheV1WriterRefusesABodyOffTheRootsTree) {
    struct Case {
        const char* name;
        bool root;
        int parent;
    };
    for (const Case& c : {Case{"no root", false, 0}, Case{"a missing parent", true, 9}}) {
        SCOPED_TRACE(c.name);
        BaModelData md;
        if (c.root) md.addRootBody();
        AddBody(md, 1, 0, "pelvis");
        AddBody(md, 2, c.parent, "arm");
        std::ostringstream out;
        EXPECT_FALSE(md.writeV1(out));
        const std::string first = c.root ? "Body 2" : "Body 1";
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{first + " cannot be written: it does not hang below the reference body."});
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace md_include_assembly
