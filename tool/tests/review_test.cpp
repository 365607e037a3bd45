// varnel as a user meets it: each operation writing over its own input, into a folder that
// is missing or cannot be written, and reading an input cut short. A run either fails with
// status 1, an "ERROR: " block and its output as it was, or succeeds with an output that
// reads back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <functional>
#include <map>
#include <sstream>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "scene/model.h"
#include "tool/chain_extraction.h"
#include "tool/hierarchy_operations.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace review_test {

using optest::Data;
using optest::ReadFile;
using optest::ScratchDir;
using optest::WriteFile;

const char kUntouched[] = "untouched\n";

struct Operation {
    const char* label;
    const char* input;              // the fixture it reads
    std::vector<std::string> args;  // "{in}" and "{out}" stand for the two models
};

const std::vector<Operation> kOperations = {
    {"setbasetx", "scene_model.mdl", {"setbasetx", "*", "1.5", "{in}", "{out}"}},
    {"setbaserot", "scene_model.mdl", {"setbaserot", "arm", "0.1", "0.2", "0.3", "{in}", "{out}"}},
    {"fixpolys", "scene_model.mdl", {"fixpolys", "{in}", "{out}"}},
    {"stripgeo", "scene_model.mdl", {"stripgeo", "{in}", "{out}"}},
    {"unflex", "scene_model.mdl", {"unflex", "{in}", "{out}"}},
    {"untexture", "scene_model.mdl", {"untexture", "{in}", "{out}"}},
    {"scale", "scene_model.mdl", {"scale", "2", "{in}", "{out}"}},
    {"renumber", "scene_model.mdl", {"renumber", "{in}", "{out}"}},
    {"addprefix", "scene_model.mdl", {"addprefix", "L_", "{in}", "{out}"}},
    {"extractchain", "scene_model.mdl", {"extractchain", "-renumber_bodies", "arm", "{in}", "{out}"}},
    {"removechain", "scene_model.mdl", {"removechain", "-keep_geo", "hand", "{in}", "{out}"}},
    {"removebodies", "scene_model.mdl", {"removebodies", "-move_geo_to_parent", "arm", "{in}", "{out}"}},
    {"reparent", "scene_model.mdl", {"reparent", "hand", "torso", "{in}", "{out}"}},
    {"trimgeo", "scene_model.mdl", {"trimgeo", "-min_y", "0", "{in}", "{out}"}},
    {"autogs", "gs_model.mdl", {"autogs", "{in}", "data/gs.map", "data/gs_pose.txt", "{out}"}},
    {"scale_v1", "gs_model_v1.mdl", {"scale", "2", "{in}", "{out}"}},
    {"removechain_v1", "gs_model_v1.mdl", {"removechain", "*", "{in}", "{out}"}},
};

VarnelRun RunOp(const Operation& op, const std::string& in, const std::string& out) {
    std::vector<std::string> args;
    for (const std::string& a : op.args) {
        if (a == "{in}")
            args.push_back(in);
        else if (a == "{out}")
            args.push_back(out);
        else if (a.rfind("data/", 0) == 0)
            args.push_back(Data(a.substr(5)));
        else
            args.push_back(a);
    }
    return RunVarnel(args);
}

// The written model through the description reader, includes and all.
bool ReadsBack(const std::string& path) {
    BtGlobalMessages.clear();
    BaMDModel md;
    const bool ok = md.load(path.c_str(), true) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    return ok;
}

// The output named as the input (plainly and compressed): the run reads it whole before
// it replaces it, and writes what it writes into another file.
TEST(VarnelReview, OutputThatIsTheInput) {
    for (const Operation& op : kOperations) {
        for (const char* suffix : {".mdl", ".mdl.gz"}) {
            ScratchDir dir;
            const std::string same = dir.file(std::string("same") + suffix);
            const std::string input = dir.file(std::string("input") + suffix);
            const std::string other = dir.file(std::string("other") + suffix);
            const std::string fixture = ReadFile(Data(op.input));
            if (std::string(suffix) == ".mdl") {
                WriteFile(same, fixture);
                WriteFile(input, fixture);
            } else {
                // Compressed copies made by varnel itself (as version 2.0 descriptions).
                const VarnelRun a = RunVarnel({"scale", "1", Data(op.input), same});
                const VarnelRun b = RunVarnel({"scale", "1", Data(op.input), input});
                ASSERT_EQ(a.status + b.status, 0) << a.err << b.err;
            }
            const VarnelRun inPlace = RunOp(op, same, same);
            const VarnelRun apart = RunOp(op, input, other);
            const std::string where = std::string(op.label) + suffix;
            EXPECT_EQ(inPlace.status, 0) << where << "\n" << inPlace.err;
            EXPECT_EQ(inPlace.status, apart.status) << where;
            EXPECT_EQ(inPlace.err, apart.err) << where;
            if (std::string(suffix) == ".mdl") {
                EXPECT_EQ(ReadFile(same), ReadFile(other)) << where;
            } else {
                // Compressed bytes may hold a time: compare what they decompress to.
                const std::string plainSame = dir.file("same_plain.mdl"), plainOther = dir.file("other_plain.mdl");
                ASSERT_EQ(RunVarnel({"setbasetx", "none", "0", same, plainSame}).status, 0) << where;
                ASSERT_EQ(RunVarnel({"setbasetx", "none", "0", other, plainOther}).status, 0) << where;
                EXPECT_EQ(ReadFile(plainSame), ReadFile(plainOther)) << where;
            }
            EXPECT_TRUE(ReadsBack(same)) << where;
        }
    }
}

// An output in a folder that does not exist, or in one that cannot be written: status 1
// with the reason, and nothing made there.
TEST(VarnelReview, OutputFolderMissingOrUnwritable) {
    ScratchDir dir;
    const std::string readOnly = dir.file("ro");
    ASSERT_EQ(mkdir(readOnly.c_str(), 0500), 0);
    const bool superuser = geteuid() == 0;  // the superuser writes anyway
    for (const Operation& op : kOperations) {
        for (const std::string& out : {dir.file("missing/out.mdl"), readOnly + "/out.mdl"}) {
            if (superuser && out.rfind(readOnly, 0) == 0) continue;
            const VarnelRun run = RunOp(op, Data(op.input), out);
            const std::string where = std::string(op.label) + " into " + out;
            EXPECT_EQ(run.status, 1) << where << "\n" << run.err;
            EXPECT_NE(run.err.find("ERROR: "), std::string::npos) << where << "\n" << run.err;
            EXPECT_NE(access(out.c_str(), F_OK), 0) << where;
        }
        EXPECT_NE(access(dir.file("missing").c_str(), F_OK), 0) << op.label;
    }
    chmod(readOnly.c_str(), 0700);
}

// The input cut at line ends and inside lines: a clean failure that leaves the output as
// it was, or an output that reads back. Never a crash.
TEST(VarnelReview, InputCutShort) {
    ScratchDir dir;
    const std::string cut = dir.file("cut.mdl");
    const std::string out = dir.file("out.mdl");
    for (const Operation& op : kOperations) {
        const std::string fixture = ReadFile(Data(op.input));
        std::vector<std::size_t> cuts;
        // Every 29th line end, the byte before it, and the middle of the next line.
        int line = 0;
        for (std::size_t at = fixture.find('\n'); at != std::string::npos; at = fixture.find('\n', at + 1)) {
            if (++line % 29 != 0) continue;
            cuts.push_back(at + 1);
            cuts.push_back(at);
            const std::size_t next = fixture.find('\n', at + 1);
            if (next != std::string::npos) cuts.push_back((at + 1 + next) / 2);
        }
        cuts.push_back(fixture.size() - 1);  // no final line end
        for (std::size_t n : cuts) {
            WriteFile(cut, fixture.substr(0, n));
            WriteFile(out, kUntouched);
            const VarnelRun run = RunOp(op, cut, out);
            const std::string where = std::string(op.label) + " cut at " + std::to_string(n);
            ASSERT_TRUE(run.status == 0 || run.status == 1) << where << "\n" << run.err;
            if (run.status == 1) {
                EXPECT_NE(run.err.find("ERROR: "), std::string::npos) << where << "\n" << run.err;
                EXPECT_EQ(ReadFile(out), kUntouched) << where;
            } else {
                EXPECT_EQ(run.err.find("ERROR: "), std::string::npos) << where << "\n" << run.err;
                EXPECT_TRUE(ReadsBack(out)) << where << "\n" << ReadFile(out);
            }
        }
    }
}

// Operations that bring a model into a wanted form, run again on their own output: the
// second output is the first, byte for byte, and the second run reports no error. Where
// geometry moved to another body the scene model numbers that body's vertices in the
// order of its elements, which reading the output back sorts by material: the second
// output then holds the same model in another vertex order, and the third is the second.
TEST(VarnelReview, OperationsRunOnTheirOwnOutput) {
    struct Case {
        const char* label;
        const char* input;
        std::vector<std::string> args;  // "{in}", "{out}"; "{map}" and "{omap}" for autogs
        bool sameBytes = true;          // false: the same model, with vertices reordered once
    };
    const std::vector<Case> cases = {
        {"setbasetx", "scene_model.mdl", {"setbasetx", "*", "1.5", "{in}", "{out}"}},
        {"setbaserot", "scene_model.mdl", {"setbaserot", "arm", "0.1", "0.2", "0.3", "{in}", "{out}"}},
        {"fixpolys", "scene_dupes.mdl", {"fixpolys", "{in}", "{out}"}},
        {"stripgeo", "scene_model.mdl", {"stripgeo", "{in}", "{out}"}},
        {"unflex", "scene_model.mdl", {"unflex", "{in}", "{out}"}},
        {"untexture", "scene_model.mdl", {"untexture", "{in}", "{out}"}},
        {"renumber", "desc_model.mdl", {"renumber", "{in}", "{out}"}},
        {"extractchain", "chain_model.mdl", {"extractchain", "-renumber_bodies", "spine", "{in}", "{out}"}},
        {"removechain", "scene_model.mdl", {"removechain", "-keep_geo", "hand", "{in}", "{out}"}, false},
        {"removebodies", "scene_model.mdl", {"removebodies", "-move_geo_to_parent", "arm", "{in}", "{out}"}, false},
        {"reparent", "scene_model.mdl", {"reparent", "hand", "torso", "{in}", "{out}"}},
        {"trimgeo", "scene_model.mdl", {"trimgeo", "-min_y", "0", "{in}", "{out}"}},
        {"autogs", "gs_model.mdl", {"autogs", "{in}", "{map}", "data/gs_turn_pose.txt", "{out}", "{omap}"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        auto run = [&](const std::string& in, const std::string& out, const std::string& map,
                       const std::string& omap) {
            std::vector<std::string> args;
            for (const std::string& a : c.args) {
                if (a == "{in}")
                    args.push_back(in);
                else if (a == "{out}")
                    args.push_back(out);
                else if (a == "{map}")
                    args.push_back(map);
                else if (a == "{omap}")
                    args.push_back(omap);
                else if (a.rfind("data/", 0) == 0)
                    args.push_back(Data(a.substr(5)));
                else
                    args.push_back(a);
            }
            return RunVarnel(args);
        };
        const std::string out1 = dir.file("out1.mdl"), out2 = dir.file("out2.mdl");
        const std::string map1 = dir.file("out1.map"), map2 = dir.file("out2.map");
        const VarnelRun first = run(Data(c.input), out1, Data("gs.map"), map1);
        ASSERT_EQ(first.status, 0) << c.label << "\n" << first.err;
        const VarnelRun second = run(out1, out2, map1, map2);
        EXPECT_EQ(second.status, 0) << c.label << "\n" << second.err;
        EXPECT_EQ(second.err.find("ERROR: "), std::string::npos) << c.label << "\n" << second.err;
        EXPECT_EQ(ReadFile(map2), ReadFile(map1)) << c.label;
        if (c.sameBytes) {
            EXPECT_EQ(ReadFile(out2), ReadFile(out1)) << c.label;
            continue;
        }
        const std::string out3 = dir.file("out3.mdl"), map3 = dir.file("out3.map");
        const VarnelRun third = run(out2, out3, map2, map3);
        EXPECT_EQ(third.status, 0) << c.label << "\n" << third.err;
        EXPECT_EQ(ReadFile(out3), ReadFile(out2)) << c.label;
    }
}

// The tool's functions given what one of their arguments holds: the next id a number of
// the id list being appended to, a body's own base as its chain's frame, a body's own name
// as the pattern that removes it. Each row against the same call on a separate copy.
struct OwnRow {
    const char* name;
    std::function<std::string()> own;
    std::function<std::string()> copy;
};

// root { a 7 { b 3 { c 12 }, d 5 } }
void TreeOfFour(BaModelData& model) {
    model.addRootBody();
    model.addBody(7, 0, "a", BtCoordSystem::identity);
    model.addBody(3, 7, "b", BtCoordSystem::identity);
    model.addBody(12, 3, "c", BtCoordSystem::identity);
    model.addBody(5, 7, "d", BtCoordSystem::identity);
    model.linkBodyTree();
}

std::string Describe(const BagModel& model) {
    std::ostringstream out;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BagBody* b = model.bodies.data[i];
        if (!b) continue;
        out << b->bodyName.c_str() << " " << b->id() << " under " << (b->parentBody ? b->parentBody->id() : -1)
            << " elements " << b->usedElementCount << " base";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out << " " << b->base.m[r][c];
        out << "\n";
    }
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) out << m->text().c_str() << "\n";
    BtGlobalMessages.clear();
    return out.str();
}

TEST(VarnelReview, FunctionsGivenWhatTheirArgumentsHold) {
    auto scene = [](BagModel& model) {
        BtGlobalMessages.clear();
        model.editingOnly = true;
        EXPECT_TRUE(model.read(Data("scene_model.mdl").c_str()));
        BtGlobalMessages.clear();
    };
    const std::vector<OwnRow> rows = {
        {"CollectChainIdPairs(nextId inside idMap)",
         [] {
             BaModelData model;
             TreeOfFour(model);
             BaBodyIdPairs idMap{{5, 40}};
             CollectChainIdPairs(idMap, model.bodies.data[7], idMap[0].second);
             std::ostringstream out;
             for (std::size_t i = 1; i < idMap.size(); ++i) out << idMap[i].first << ">" << idMap[i].second << " ";
             out << "next " << idMap[0].second;
             return out.str();
         },
         [] {
             BaModelData model;
             TreeOfFour(model);
             BaBodyIdPairs idMap{{5, 40}};
             int nextId = idMap[0].second;
             CollectChainIdPairs(idMap, model.bodies.data[7], nextId);
             std::ostringstream out;
             for (std::size_t i = 1; i < idMap.size(); ++i) out << idMap[i].first << ">" << idMap[i].second << " ";
             out << "next " << nextId;
             return out.str();
         }},
        {"BuildChainIdMap(nextId inside idMap)",
         [] {
             BaModelData model;
             TreeOfFour(model);
             std::map<int, int> idMap{{40, 1}};
             BuildChainIdMap(idMap, model, model.bodies.count - 1, model.bodies.data[7], idMap[40]);
             std::ostringstream out;
             for (const auto& [from, to] : idMap)
                 if (from != 40) out << from << ">" << to << " ";
             out << "next " << idMap[40];
             return out.str();
         },
         [] {
             BaModelData model;
             TreeOfFour(model);
             std::map<int, int> idMap{{40, 1}};
             int nextId = 1;
             BuildChainIdMap(idMap, model, model.bodies.count - 1, model.bodies.data[7], nextId);
             std::ostringstream out;
             for (const auto& [from, to] : idMap)
                 if (from != 40) out << from << ">" << to << " ";
             out << "next " << nextId;
             return out.str();
         }},
        {"RemoveBodyChain(toChainParent = the chain root's own base)",
         [&] {
             BagModel model;
             scene(model);
             BagBody* arm = model.findBody("arm");
             RemoveBodyChain(model, arm, arm, arm->base, true);
             return Describe(model);
         },
         [&] {
             BagModel model;
             scene(model);
             BagBody* arm = model.findBody("arm");
             const BtCoordSystem base = arm->base;
             RemoveBodyChain(model, arm, arm, base, true);
             return Describe(model);
         }},
        {"RemoveMatchingBodies(pattern = the removed body's own name)",
         [&] {
             BagModel model;
             scene(model);
             RemoveBodiesOptions options;
             options.moveGeoToParent = true;
             options.preserveChildGlobal = true;
             options.pattern = model.findBody("arm")->bodyName;
             RemoveMatchingBodies(model, options);
             return Describe(model);
         },
         [&] {
             BagModel model;
             scene(model);
             RemoveBodiesOptions options;
             options.moveGeoToParent = true;
             options.preserveChildGlobal = true;
             options.pattern = "arm";
             RemoveMatchingBodies(model, options);
             return Describe(model);
         }},
    };
    for (const OwnRow& row : rows) EXPECT_EQ(row.own(), row.copy()) << row.name;
}

}  // namespace review_test
