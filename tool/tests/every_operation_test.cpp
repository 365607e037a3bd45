// Every operation of varnel on every model fixture of the tree: a run either fails cleanly
// (status 1, an "ERROR: " block, its outputs untouched) or succeeds with outputs that read
// back and hold the bodies and slider groups the operation leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "modeldata/body.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "tool/arg_cursor.h"
#include "tool/operation_dispatcher.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace {

namespace fs = std::filesystem;
using optest::ReadFile;
using optest::ScratchDir;
using optest::WriteFile;

const char kUntouched[] = "untouched\n";

std::string RepoRoot() {
    return fs::weakly_canonical(fs::path(VARNEL_TEST_DATA_DIR) / ".." / ".." / "..").string();
}

// The model files of the tests and the example, v1 and v2.00, compressed ones too. The
// expected outputs of other tests are left out: each is what an operation made of an
// input here, and every run of a program start costs.
std::vector<std::string> ModelFixtures() {
    std::vector<std::string> out;
    const std::string root = RepoRoot();
    for (const char* dir : {"tool/tests/data", "modeldata/tests/data", "scene/tests/data", "animmodel/tests/data",
                            "examples"}) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(root + "/" + dir, ec)) {
            const std::string name = e.path().filename().string();
            auto endsWith = [&](const std::string& s) {
                return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
            };
            const bool golden = endsWith("_out.mdl") || endsWith("_saved.mdl") || endsWith("_written.mdl") ||
                                name.rfind("desc_model_", 0) == 0 || name == "desc_nogeo_stripgeo.mdl";
            if (!golden && (endsWith(".mdl") || endsWith(".mdl.gz"))) out.push_back(e.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a model holds as the readers give it back: body names (the root left out) and
// slider group names, each sorted.
struct Content {
    bool ok = false;
    std::vector<std::string> bodies;
    std::vector<std::string> groups;
};

Content ReadModelData(const std::string& path);

// The input's content, read once per fixture for all the operations.
const Content& InputContent(const std::string& path) {
    static std::map<std::string, Content> cache;
    auto it = cache.find(path);
    if (it == cache.end()) it = cache.emplace(path, ReadModelData(path)).first;
    return it->second;
}

Content ReadModelData(const std::string& path) {
    BtGlobalMessages.clear();
    Content c;
    BaModelData md;
    c.ok = md.load(path.c_str()) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (!c.ok) return c;
    // Every body but the root: one named like the root (a root record that lost its id 0)
    // counts, and the written description lists it too.
    for (int i = 1; i < md.bodies.count; ++i)
        if (md.bodies.data[i]) c.bodies.push_back(BaMDRecordName(md.bodies.data[i]->name()).c_str());
    for (BtListIterator<BaMDSliderGroup*> it(md.sliderGroups); it; ++it)
        if (*it) c.groups.push_back((*it)->name.c_str());
    std::sort(c.bodies.begin(), c.bodies.end());
    std::sort(c.groups.begin(), c.groups.end());
    return c;
}

// The written description through the description reader, which refuses more than the
// model-data loader (slider groups that blend effects name, undefined parents).
Content ReadDescription(const std::string& path) {
    BtGlobalMessages.clear();
    Content c;
    BaMDModel md;
    c.ok = md.load(path.c_str(), true) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (!c.ok) return c;
    // The record of the root (written when the root holds geometry, with id 0) is the
    // model-data root; any other record is a body.
    const int root = md.referenceBodyIndex();
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaMDBody* b = md.bodies.data[i];
        if (b && i != root) c.bodies.push_back(b->name.c_str());
    }
    for (int i = 0; i < md.sliderGroups.count; ++i)
        if (md.sliderGroups.data[i]) c.groups.push_back(md.sliderGroups.data[i]->name.c_str());
    std::sort(c.bodies.begin(), c.bodies.end());
    std::sort(c.groups.begin(), c.groups.end());
    return c;
}

// What the operation leaves of the input's bodies and slider groups.
enum class Keeps {
    Everything,    // the same bodies and slider groups
    PrefixedL,     // every body renamed with the prefix "L_", the same slider groups
    SomeBodies,    // a subset of the bodies (and the slider groups their blend effects name)
};

struct Operation {
    const char* label;
    // Arguments with "{in}", "{out}", "{map}", "{omap}", "{first}", "{last}" replaced.
    std::vector<std::string> args;
    Keeps keeps;
};

const Operation kOperations[] = {
    {"setbasetx", {"setbasetx", "*", "1.5", "{in}", "{out}"}, Keeps::Everything},
    {"setbaserot", {"setbaserot", "*", "0.1", "0.2", "0.3", "{in}", "{out}"}, Keeps::Everything},
    {"fixpolys", {"fixpolys", "{in}", "{out}"}, Keeps::Everything},
    {"stripgeo", {"stripgeo", "{in}", "{out}"}, Keeps::Everything},
    {"unflex", {"unflex", "{in}", "{out}"}, Keeps::Everything},
    {"untexture", {"untexture", "{in}", "{out}"}, Keeps::Everything},
    {"scale", {"scale", "2", "{in}", "{out}"}, Keeps::Everything},
    {"scale_overflowing", {"scale", "1e37", "{in}", "{out}"}, Keeps::Everything},
    {"renumber", {"renumber", "{in}", "{out}"}, Keeps::Everything},
    {"addprefix", {"addprefix", "L_", "{in}", "{out}"}, Keeps::PrefixedL},
    {"addprefix_reserved", {"addprefix", "GLO", "{in}", "{out}"}, Keeps::SomeBodies},
    {"autogs", {"autogs", "{in}", "data/gs.map", "data/gs_pose.txt", "{out}", "{omap}"}, Keeps::Everything},
    {"extractchain", {"extractchain", "{first}", "{in}", "{out}"}, Keeps::SomeBodies},
    {"extractchain_all",
     {"extractchain", "-renumber_bodies", "-renumber_sysvars", "-globalize", "{last}", "{in}", "{out}",
      "data/chain.map", "{omap}"},
     Keeps::SomeBodies},
    {"removechain", {"removechain", "{last}", "{in}", "{out}"}, Keeps::SomeBodies},
    {"removebodies", {"removebodies", "{first}", "{in}", "{out}"}, Keeps::SomeBodies},
    {"removebodies_move",
     {"removebodies", "-move_geo_to_parent", "-preserve_child_global", "{first}", "{in}", "{out}"},
     Keeps::SomeBodies},
    {"reparent", {"reparent", "{last}", "{first}", "{in}", "{out}"}, Keeps::Everything},
    {"trimgeo", {"trimgeo", "-min_y", "0", "{in}", "{out}"}, Keeps::Everything},
};

// Runs one operation as varnel's entry does, in a child of this process (a thousand runs
// of the program itself would spend most of their time starting it): standard error goes
// to errPath, standard output nowhere. The operations end the process on errors.
VarnelRun RunInChild(const std::vector<std::string>& args, const std::string& errPath) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0) _exit(126);
        BtGlobalMessages.clear();
        std::vector<std::string> strings(args);
        strings.insert(strings.begin(), "varnel");
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        ArgCursor cursor{1, static_cast<int>(strings.size()), argv.data(), &std::cerr};
        const char* word = cursor.next("operation");
        const int status = RunOperation(word, cursor);
        std::cout.flush();
        std::cerr.flush();
        std::exit(status);
    }
    VarnelRun run{"", "", -1};
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadFile(errPath);
    return run;
}

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

class EveryOperationTest : public ::testing::TestWithParam<Operation> {};

TEST_P(EveryOperationTest, FailsCleanlyOrWritesWhatReadsBack) {
    const Operation& op = GetParam();
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string out = dir.file("out.mdl");
    const std::string omap = dir.file("out.map");
    int succeeded = 0;
    for (const std::string& fixture : ModelFixtures()) {
        const Content& input = InputContent(fixture);
        const std::string first = input.ok && !input.bodies.empty() ? input.bodies.front() : "none";
        const std::string last = input.ok && !input.bodies.empty() ? input.bodies.back() : "none";
        std::vector<std::string> args;
        for (const std::string& a : op.args) {
            std::string arg = Replace(a, "{in}", fixture);
            arg = Replace(arg, "{out}", out);
            arg = Replace(arg, "{omap}", omap);
            arg = Replace(arg, "{first}", first);
            arg = Replace(arg, "{last}", last);
            if (arg.rfind("data/", 0) == 0) arg = optest::Data(arg.substr(5));
            args.push_back(arg);
        }
        WriteFile(out, kUntouched);
        WriteFile(omap, kUntouched);
        const VarnelRun run = RunInChild(args, dir.file("err.txt"));
        const std::string where = std::string(op.label) + " on " + fixture;
        ASSERT_TRUE(run.status == 0 || run.status == 1) << where << "\n" << run.err;
        if (run.status == 1) {
            EXPECT_NE(run.err.find("ERROR: "), std::string::npos) << where << "\n" << run.err;
            EXPECT_EQ(ReadFile(out), kUntouched) << where;
            EXPECT_EQ(ReadFile(omap), kUntouched) << where;
            continue;
        }
        ++succeeded;
        EXPECT_EQ(run.err.find("ERROR: "), std::string::npos) << where << "\n" << run.err;
        const Content written = ReadDescription(out);
        ASSERT_TRUE(written.ok) << where << ": the written model does not read back\n" << ReadFile(out);
        const Content loaded = ReadModelData(out);
        ASSERT_TRUE(loaded.ok) << where;
        EXPECT_EQ(loaded.bodies, written.bodies) << where;
        EXPECT_EQ(loaded.groups, written.groups) << where;
        if (ReadFile(omap) != kUntouched) {
            BtGlobalMessages.clear();
            BaMapping mapping;
            EXPECT_TRUE(BaMappingLoad(mapping, BtStr(omap.c_str()), true) && !BtHasGlobalError()) << where;
            BtGlobalMessages.clear();
        }
        if (!input.ok) continue;
        std::vector<std::string> expected = input.bodies;
        switch (op.keeps) {
            case Keeps::Everything:
                EXPECT_EQ(written.bodies, expected) << where;
                EXPECT_EQ(written.groups, input.groups) << where;
                break;
            case Keeps::PrefixedL:
                for (std::string& name : expected) name = "L_" + name;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(written.bodies, expected) << where;
                EXPECT_EQ(written.groups, input.groups) << where;
                break;
            case Keeps::SomeBodies:
                EXPECT_TRUE(std::includes(expected.begin(), expected.end(), written.bodies.begin(),
                                          written.bodies.end()) ||
                            std::string(op.label) == "addprefix_reserved")
                    << where;
                EXPECT_TRUE(std::includes(input.groups.begin(), input.groups.end(), written.groups.begin(),
                                          written.groups.end()))
                    << where;
                break;
        }
    }
    // The fixtures hold models every operation takes; a run that refuses them all tests
    // nothing of the written side.
    EXPECT_GT(succeeded, 0) << op.label;
}

INSTANTIATE_TEST_SUITE_P(Operations, EveryOperationTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.label); });

}  // namespace
