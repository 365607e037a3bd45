// Merging one model data aggregate into another at the edges a caller can reach: material
// ids anywhere in the int range, null names, an error already pending, children lists that
// lead back to the root, and many copies of one material name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modeldata/tests/model_data_edit_test_util.h"

namespace md_include_edges {

using mdedit::AddBody;
using mdedit::AddMaterial;
using mdedit::AddTriangle;
using mdedit::TakeMessages;

class IncludeModelEdgesTest : public mdedit::ModelDataFixture {};

BaMaterial* Material(BaModelData& md, int id, const char* name, float red) {
    BaMaterial* m = AddMaterial(md, id, name);
    m->addDiffuseAttr()->red = red;  // apart from every other test material
    return m;
}

// The copied polygon names the copy of its material, whatever id the sub-model gave it.
TEST_F(IncludeModelEdgesTest, ElementsFollowTheirMaterialAtAnyId) {
    for (int id : {INT_MAX, INT_MAX - 1, 7, 0, -5, INT_MIN}) {
        SCOPED_TRACE(id);
        BaModelData target, sub;
        target.addRootBody();
        Material(target, 1, "own", 0.1f);
        sub.addRootBody();
        AddBody(sub, 1, 0, "a");
        Material(sub, id, "sub", 0.2f);
        AddTriangle(sub, 1, id);
        target.includeModel(sub, 10, nullptr);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        const BaMaterial* copy = target.findMaterial("sub");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->id, 2);
        ASSERT_EQ(target.polygons.size(), 1u);
        EXPECT_EQ(target.polygons[0]->materialId, 2);
    }
}

// One more than the largest id would wrap round: the smallest free id is taken instead.
TEST_F(IncludeModelEdgesTest, ANewIdPastTheIntRangeTakesAFreeOne) {
    BaModelData target, sub;
    target.addRootBody();
    Material(target, INT_MAX, "top", 0.1f);
    sub.addRootBody();
    AddBody(sub, 1, 0, "a");
    Material(sub, 1, "sub", 0.2f);
    AddTriangle(sub, 1, 1);
    target.includeModel(sub, 10, nullptr);
    const BaMaterial* copy = target.findMaterial("sub");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id, 1);
    ASSERT_EQ(target.polygons.size(), 1u);
    EXPECT_EQ(target.polygons[0]->materialId, 1);
}

// Geometry on the sub-model's root, merged without a suffix, joins this model's root (the
// root the sub-model's top bodies hang on), and flex2 references to the root stay on it; a
// root placed otherwise is refused before anything is merged.
TEST_F(IncludeModelEdgesTest, RootGeometryJoinsTheRoot) {
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "a root placed otherwise" : "roots alike");
        BaModelData target, sub;
        target.addRootBody();
        AddTriangle(target, 0, 0);
        sub.addRootBody();
        if (turned) {
            BtCoordSystem frame = BtCoordSystem::identity;
            frame.m[3][1] = 1;
            sub.bodies.data[0]->setBaseCoordSystem(frame);
        }
        AddBody(sub, 1, 0, "a");
        Material(sub, 1, "sub", 0.2f);
        AddTriangle(sub, 0, 1, 5.0f);
        mdedit::AddFlex2(AddTriangle(sub, 1, 1)->vertices.data[0], 0);
        target.includeModel(sub, 10, nullptr);
        if (turned) {
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The included model's reference body has another frame "
                                                               "than the including model's; include it with a body name "
                                                               "suffix."});
            EXPECT_EQ(target.bodies.count, 1);
            EXPECT_EQ(target.polygons.size(), 1u);
            EXPECT_EQ(target.findMaterial("sub"), nullptr);
            continue;
        }
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        ASSERT_EQ(target.bodies.data[0]->numPolygons(), 2u);
        EXPECT_EQ(target.bodies.data[0]->polygonList.slots[1]->vertices.data[0].x, 5.0f);
        EXPECT_EQ(target.bodies.data[0]->polygonList.slots[1]->bodyId, 0);
        ASSERT_NE(target.bodies.data[11], nullptr);
        EXPECT_EQ(mdedit::Flex2Bodies(target.bodies.data[11]->polygonList.slots[0]->vertices.data[0]),
                  std::vector<int>{0});
    }
}

// An absent name stays absent (null, not ""), unless a suffix is appended to it.
TEST_F(IncludeModelEdgesTest, NullNamesStayNull) {
    for (const char* suffix : {static_cast<const char*>(nullptr), "", "_s"}) {
        SCOPED_TRACE(suffix ? suffix : "(null)");
        BaModelData target, sub;
        target.addRootBody();
        sub.addRootBody();
        BaMaterial material;
        material.setDefaults(1);
        material.name = BtStr();
        sub.addMaterial(material);
        sub.addBody(1, 0, nullptr, BtCoordSystem::identity);
        target.includeModel(sub, 10, suffix);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        ASSERT_NE(target.findMaterial(1), nullptr);
        EXPECT_TRUE(target.findMaterial(1)->name.isNull());
        ASSERT_EQ(target.bodies.count, 12);
        const bool appended = suffix && suffix[0];
        EXPECT_EQ(target.bodies.data[11]->name().isNull(), !appended);
        if (appended) {
            EXPECT_EQ(target.bodies.data[11]->name(), BtStr(suffix));
        }
    }
}

// An error pending before the call (a part that failed to load) is not the merge's own: every
// body is copied with its polygon, the slider groups too, and the caller's message stays the
// newest, still an error. A clash the merge meets itself still stops it at that body.
TEST_F(IncludeModelEdgesTest, APendingErrorIsNotTheMergesOwn) {
    struct Case {
        const char* name;
        bool wholeModel;     // includeModel, or includeBody of the sub-model's body 1
        int clashingId;      // a body the target holds already, or 0
        std::vector<int> copied;  // the ids copied, each with its polygon
        int groups;
        std::vector<std::string> messages;
    };
    const std::string clash =
        "Using the specified body id offset (10) would result in a duplicate body id for body 12 (a1).";
    const std::vector<Case> cases = {
        {"includeModel", true, 0, {11, 12, 13, 14, 15}, 1, {"earlier failure"}},
        {"includeBody", false, 0, {11, 12, 13, 14}, 0, {"earlier failure"}},
        {"includeModel, own clash", true, 12, {11}, 0, {"earlier failure", clash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaModelData target, sub;
        target.addRootBody();
        if (c.clashingId) AddBody(target, c.clashingId, 0, "taken");
        sub.addRootBody();
        AddBody(sub, 1, 0, "a");
        AddBody(sub, 2, 1, "a1");
        AddBody(sub, 3, 2, "a11");
        AddBody(sub, 4, 1, "a2");
        AddBody(sub, 5, 0, "b");
        for (int id = 1; id <= 5; ++id) AddTriangle(sub, id, 0);
        auto* group = new BaMDSliderGroup;
        group->name = "g";
        sub.sliderGroups.append(group);
        BtError("earlier failure");
        if (c.wholeModel) {
            target.includeModel(sub, 10, nullptr);
        } else {
            BtArray<int> map(1, 0);
            target.includeBody(*sub.bodies.data[1], 10, nullptr, map);
        }
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_TRUE(BtGlobalMessages.head()->isError());
        EXPECT_EQ(TakeMessages(), c.messages);
        std::vector<int> copied, withPolygon;
        for (int i = 1; i < target.bodies.count; ++i) {
            const BaBody* b = target.bodies.data[i];
            if (!b || i == c.clashingId) continue;
            copied.push_back(i);
            if (b->numPolygons() == 1) withPolygon.push_back(i);
        }
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(withPolygon, c.copied);
        EXPECT_EQ(target.sliderGroups.count, c.groups);
    }
}

// A root that its own children list leads back to is walked once, not for ever (the root
// is not copied, so no clash ends the walk).
void IncludeRootListingItself() {
    alarm(20);
    BaModelData target, sub;
    target.addRootBody();
    sub.addRootBody();
    sub.bodies.data[0]->addChild(sub.bodies.data[0]);
    target.includeModel(sub, 10, nullptr);
    BtArray<int> map(1, 0);
    target.includeBody(*sub.bodies.data[0], 20, nullptr, map);
    std::_Exit(target.numBodies() == 0 && !BtHasGlobalError() ? 7 : 1);
}

TEST_F(IncludeModelEdgesTest, ARootListedAsItsOwnChildEnds) {
    EXPECT_EXIT(IncludeRootListingItself(), ::testing::ExitedWithCode(7), "");
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs in a child whose address space leaves 256 MB beyond what is mapped: a map with an
// entry per id up to the largest material id (2 GB here) would not fit.
void IncludeHugeMaterialId() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256L << 20);
    const struct rlimit limit = {room, room};
    setrlimit(RLIMIT_AS, &limit);
    BaModelData target, sub;
    target.addRootBody();
    sub.addRootBody();
    AddBody(sub, 1, 0, "a");
    Material(sub, 500000000, "sub", 0.2f);
    AddTriangle(sub, 1, 500000000);
    target.includeModel(sub, 10, nullptr);
    std::_Exit(target.polygons.size() == 1 && target.polygons[0]->materialId == 1 ? 7 : 1);
}

TEST_F(IncludeModelEdgesTest, AHugeMaterialIdTakesNoMemoryInProportion) {
    EXPECT_EXIT(IncludeHugeMaterialId(), ::testing::ExitedWithCode(7), "");
}
#endif

// Copies that share a name are numbered "_2", "_3", ... in order, skipping numbers taken,
// by the merge and by the chain extraction alike.
TEST_F(IncludeModelEdgesTest, CopiesOfOneNameAreNumberedInOrder) {
    BaModelData target, sub;
    target.addRootBody();
    Material(target, 1, "m", 0.0f);
    Material(target, 2, "m_3", 0.0f);
    sub.addRootBody();
    AddBody(sub, 1, 0, "a");
    for (int i = 1; i <= 4; ++i) {
        Material(sub, i, "m", 0.1f * static_cast<float>(i));
        AddTriangle(sub, 1, i);
    }
    BaModelData extracted;
    extracted.addRootBody();
    AddMaterial(extracted, 0, "m");
    BaModelData source(sub);
    target.includeModel(sub, 10, nullptr);
    source.extractChain(extracted, 1, false);
    auto names = [](const BaModelData& md) {
        std::vector<std::string> out;
        for (BtListIterator<BaMaterial*> it(md.materials); it; ++it) out.push_back((*it)->name.c_str());
        return out;
    };
    EXPECT_EQ(names(target), (std::vector<std::string>{"m", "m_3", "m_2", "m_4", "m_5", "m_6"}));
    EXPECT_EQ(names(extracted), (std::vector<std::string>{"m", "m_2", "m_3", "m_4", "m_5"}));
}

}  // namespace md_include_edges
