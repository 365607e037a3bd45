// extractchain end to end: the written model and mapping compared with golden files, and
// the renumbering helper on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "tool/chain_extraction.h"
#include "tool/tests/operation_run_util.h"

namespace {

using optest::ErrorBlock;
using optest::OperationCase;

class ChainExtractionTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ChainExtractionTest, WritesTheChainAndItsMapping) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    optest::RunOperationCase(GetParam(), dir);
}

// The model: pelvis 1 { spine 7 { neck 3 { head 12 } }, arm 9, leg 2 }. The mapping maps
// every body (the neck locked), variables 1 to 12.
const OperationCase kCases[] = {
    // Ids and bases kept; the chain root's base now relative to the reference body.
    {"NoFlags",
     {"extractchain", "spine", "data/chain_model.mdl", "@out.mdl"},
     "",
     0,
     {{"out.mdl", "chain_spine_out.mdl"}}},
    // Maps of present bodies without the locked one, body and variable ids kept.
    {"MappingOfTheChain",
     {"extractchain", "spine", "data/chain_model.mdl", "@out.mdl", "data/chain.map", "@out.map"},
     "",
     0,
     {{"out.mdl", "chain_spine_out.mdl"}, {"out.map", "chain_spine_out.map"}}},
    {"SysVarFlagWithoutMappingChangesNothing",
     {"extractchain", "-renumber_sysvars", "spine", "data/chain_model.mdl", "@out.mdl"},
     "",
     0,
     {{"out.mdl", "chain_spine_out.mdl"}}},
    // 7, 3, 12 become 1, 2, 3; variables 7, 8, 10, 11, 12 become 1 to 5.
    {"RenumberBodiesAndSysVars",
     {"extractchain", "-renumber_bodies", "-renumber_sysvars", "spine", "data/chain_model.mdl", "@out.mdl",
      "data/chain.map", "@out.map"},
     "",
     0,
     {{"out.mdl", "chain_spine_renumbered_out.mdl"}, {"out.map", "chain_spine_renumbered_out.map"}}},
    // Pre-order 1, 7, 3, 12, 9, 2: the neck already stands at its target 3 and keeps it.
    {"RenumberKeepsABodyAtItsTarget",
     {"extractchain", "-renumber_bodies", "pelvis", "data/chain_model.mdl", "@out.mdl", "data/chain.map", "@out.map"},
     "",
     0,
     {{"out.mdl", "chain_pelvis_renumbered_out.mdl"}, {"out.map", "chain_pelvis_renumbered_out.map"}}},
    // The neck lies three levels deep; its base becomes its former global frame.
    {"GlobalizeDeepRoot",
     {"extractchain", "-globalize", "neck", "data/chain_model.mdl", "@out.mdl"},
     "",
     0,
     {{"out.mdl", "chain_neck_global_out.mdl"}}},
    // A v1 model with maps in file order 5, 1, renumbered 5 -> 1 and 1 -> 2: each map
    // follows its own body.
    {"MapsTradePlaces",
     {"extractchain", "-renumber_bodies", "pelvis", "data/chain_swap_v1.mdl", "@out.mdl", "data/chain_swap.map",
      "@out.map"},
     "",
     0,
     {{"out.mdl", "chain_swap_out.mdl"}, {"out.map", "chain_swap_out.map"}}},
    // 1000000, 999999, 2 become 1, 2, 3 without any id beyond the largest body id.
    {"IdsUpToTheLargest",
     {"extractchain", "-renumber_bodies", "top", "data/chain_large_ids.mdl", "@out.mdl"},
     "",
     0,
     {{"out.mdl", "chain_large_ids_out.mdl"}}},

    {"NoSuchBody",
     {"extractchain", "x", "data/chain_model.mdl", "@out.mdl", "data/chain.map", "@out.map"},
     ErrorBlock("There is no body named \"x\" in the input model."),
     1,
     {{"out.mdl", ""}, {"out.map", ""}}},
    {"PercentInNameIsPrintedAsItStands",
     {"extractchain", "%s%d", "data/chain_model.mdl", "@out.mdl"},
     ErrorBlock("There is no body named \"%s%d\" in the input model."),
     1,
     {{"out.mdl", ""}}},
    {"IdofWithoutOdof",
     {"extractchain", "spine", "data/chain_model.mdl", "@out.mdl", "data/chain.map"},
     ErrorBlock("The parameter odof must be specified if idof is specified."),
     1,
     {{"out.mdl", ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChainExtractionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OperationCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(ChainExtractionFailureTest, UnreadableMappingWritesNothing) {
    optest::ScratchDir dir;
    const std::string broken = dir.file("broken.map");
    optest::WriteFile(broken, "Zan Graphic Mapping File\nv1.0\n3\n1\n7\n1 2 3\n");
    VarnelRun run = RunVarnel(
        {"extractchain", "spine", optest::Data("chain_model.mdl"), dir.file("out.mdl"), broken, dir.file("out.map")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("\n\nERROR: ", 0), 0u) << run.err;
    EXPECT_NE(access(dir.file("out.mdl").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("out.map").c_str(), F_OK), 0);
}

// A mapping that includes a face mapping with a blend-effect map: the chain's mapping takes
// the merged body maps, and the run names the section the merge left out; the chain and its
// maps are written as from the same mapping without the include's section.
TEST(ChainExtractionLeftOutTest, AnIncludedBlendEffectMapIsNamed) {
    optest::ScratchDir dir;
    const std::string chain = optest::ReadFile(optest::Data("chain.map"));
    optest::WriteFile(dir.file("face.map"),
                      "Zan Graphic Mapping File\nv1.0\n1\n1\n40\n1 2 3 6 5 4\n1\n0\n0\n0\n0\n0\n"
                      "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: face\n  SLIDERS {\n    smile 1\n"
                      "  }\n}\n");
    optest::WriteFile(dir.file("plain_face.map"),
                      "Zan Graphic Mapping File\nv1.0\n1\n1\n40\n1 2 3 6 5 4\n1\n0\n0\n0\n0\n0\n");
    for (const char* face : {"face.map", "plain_face.map"}) {
        const std::string name = std::string("with_") + face;
        optest::WriteFile(dir.file(name.c_str()), chain + "INCLUDE {\n  FILE_NAME: " + dir.file(face) + "\n}\n");
    }
    VarnelRun run = RunVarnel({"extractchain", "spine", optest::Data("chain_model.mdl"), dir.file("out.mdl"),
                               dir.file("with_face.map"), dir.file("out.map")});
    EXPECT_EQ(run.status, 0) << run.err;
    // One warning; the scratch folder's name in it may be wrapped anywhere.
    std::string unwrapped;
    for (char c : run.err)
        if (c != '\n' && c != ' ') unwrapped += c;
    EXPECT_EQ(run.err.rfind("\n\nWARNING: The mapping holds no sections of its included files but their body\n", 0), 0u)
        << run.err;
    EXPECT_NE(unwrapped.find("maps:1blend-effectmapsof\""), std::string::npos) << run.err;
    EXPECT_NE(unwrapped.find("face.map\"areleftout."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("WARNING", 3), std::string::npos) << run.err;
    VarnelRun plain = RunVarnel({"extractchain", "spine", optest::Data("chain_model.mdl"), dir.file("plain.mdl"),
                                 dir.file("with_plain_face.map"), dir.file("plain.map")});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(optest::ReadFile(dir.file("out.map")), optest::ReadFile(dir.file("plain.map")));
    EXPECT_EQ(optest::ReadFile(dir.file("out.mdl")), optest::ReadFile(dir.file("plain.mdl")));
}

// root { a 7 { b 3 { c 12 }, d 5 } }
void AddTreeOfFour(BaModelData& model) {
    model.addRootBody();
    model.addBody(7, 0, "a", BtCoordSystem::identity);
    model.addBody(3, 7, "b", BtCoordSystem::identity);
    model.addBody(12, 3, "c", BtCoordSystem::identity);
    model.addBody(5, 7, "d", BtCoordSystem::identity);
}

TEST(CollectChainIdPairsTest, PreOrderFromNextIdAndFirstEntryWins) {
    BaModelData model;
    AddTreeOfFour(model);
    model.linkBodyTree();
    BaBodyIdPairs idMap{{5, 40}};
    int nextId = 1;
    CollectChainIdPairs(idMap, model.bodies.data[7], nextId);
    EXPECT_EQ(idMap, (BaBodyIdPairs{{5, 40}, {7, 1}, {3, 2}, {12, 3}, {5, 4}}));
    EXPECT_EQ(nextId, 5);
    BaSortBodyIdPairs(idMap);
    EXPECT_EQ(idMap, (BaBodyIdPairs{{3, 2}, {5, 40}, {7, 1}, {12, 3}}));
}

// The numbering subtree by subtree, as extractchain's -renumber_bodies runs it over the
// children of the reference body: root { a 7 { b 3 { c 12 }, d 5 }, e 1, f 2 }, offset 12
// (the table's largest id). a and b find e and f on their targets and move them aside to
// 13 and 14; c and d find theirs free. e and f, renumbered next, count by their ids before
// the move. The ids change everywhere a body is named: parents, elements, muscles.
TEST(BuildChainIdMapTest, MovesHoldersAsideAndRenumbersInPreOrder) {
    BaModelData model;
    AddTreeOfFour(model);
    model.addBody(1, 0, "e", BtCoordSystem::identity);
    model.addBody(2, 0, "f", BtCoordSystem::identity);
    model.linkBodyTree();
    auto* muscle = new BaMuscle;
    for (int id : {12, 1, 7}) muscle->bodyIds.append(id);
    model.muscles.push_back(muscle);
    BaBone bone;
    bone.bodyId = 5;
    ASSERT_NE(model.addBone(bone), nullptr);
    BaBody* const a = model.bodies.data[7];
    BaBody* const e = model.bodies.data[1];
    BaBody* const f = model.bodies.data[2];
    const int offset = model.bodies.count - 1;
    ASSERT_EQ(offset, 12);

    std::map<int, int> idMap{{5, 40}};  // an entry made earlier stands
    int nextId = 1;
    BuildChainIdMap(idMap, model, offset, a, nextId);
    EXPECT_EQ(nextId, 5);
    EXPECT_EQ(idMap, (std::map<int, int>{{3, 2}, {5, 40}, {7, 1}, {12, 3}}));
    EXPECT_EQ(e->id(), 13);
    EXPECT_EQ(f->id(), 14);
    EXPECT_EQ(model.bodies.count, 15);
    EXPECT_EQ(model.bodies.data[13], e);

    BuildChainIdMap(idMap, model, offset, e, nextId);
    BuildChainIdMap(idMap, model, offset, f, nextId);
    EXPECT_EQ(nextId, 7);
    EXPECT_EQ(idMap, (std::map<int, int>{{1, 5}, {2, 6}, {3, 2}, {5, 40}, {7, 1}, {12, 3}}));
    std::vector<std::string> names;
    for (int i = 0; i < model.bodies.count; ++i)
        names.push_back(model.bodies.data[i] ? model.bodies.data[i]->name().c_str() : "-");
    EXPECT_EQ(names, (std::vector<std::string>{"ReferenceSystemZero", "a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(model.bodies.data[2]->parentId(), 1);
    EXPECT_EQ(model.bodies.data[3]->parentId(), 2);
    EXPECT_EQ(model.bodies.data[4]->parentId(), 1);
    EXPECT_EQ(model.bones[0]->bodyId, 4);
    std::vector<int> spanned;
    for (BtListIterator<int> it(muscle->bodyIds); it; ++it) spanned.push_back(*it);
    EXPECT_EQ(spanned, (std::vector<int>{3, 5, 1}));

    // A body already at its target keeps it and maps to itself.
    std::map<int, int> again;
    int first = 1;
    BuildChainIdMap(again, model, model.bodies.count - 1, model.bodies.data[1], first);
    EXPECT_EQ(again, (std::map<int, int>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    EXPECT_EQ(model.bodies.data[3]->name(), "c");
}

// Next to the largest id a model holds: a renumbering that would send a body past it is
// refused, and the map, the next id and the model stay as they were and in step.
TEST(BuildChainIdMapTest, ARefusalLeavesTheMapTheNextIdAndTheModel) {
    BaModelData model;
    AddTreeOfFour(model);
    model.linkBodyTree();
    BaBody* const a = model.bodies.data[7];
    std::map<int, int> idMap{{5, 40}};
    int nextId = BaMaxBodyId - 1;  // a and b fit, c would take BaMaxBodyId + 1
    BuildChainIdMap(idMap, model, model.bodies.count - 1, a, nextId);
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();
    EXPECT_EQ(idMap, (std::map<int, int>{{5, 40}}));
    EXPECT_EQ(nextId, BaMaxBodyId - 1);
    EXPECT_EQ(a->id(), 7);
    EXPECT_EQ(model.bodies.data[7], a);
}

}  // namespace
