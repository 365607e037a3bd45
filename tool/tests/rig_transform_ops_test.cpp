// What scale, trimgeo, reparent, removebodies and removechain are for, checked through the
// program on every rig of the shared table that a model file can hold: scale puts every
// vertex at the factor times its global position; trimgeo removes exactly the elements that
// reach outside the global box; reparent, removebodies with -preserve_child_global and the
// geometry moved by -move_geo_to_parent and removechain -keep_geo keep every vertex where it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scene/body_element.h"
#include "scene/model.h"
#include "scene/tests/rig_support.h"
#include "tool/hierarchy_operations.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace {

using scenerig::globalVertices;
using testrigs::Rig;

constexpr float kTolerance = 1e-3f;

using Globals = std::map<std::string, std::vector<BtPoint>>;

Globals globalsOf(const BagModel& model) {
    Globals out;
    for (int i = 1; i < model.bodies.count; ++i)
        if (const BagBody* b = model.bodies.data[i]) out[b->bodyName.c_str()] = globalVertices(*b);
    return out;
}

std::vector<BtPoint> joined(const Globals& g, std::initializer_list<const char*> names) {
    std::vector<BtPoint> out;
    for (const char* n : names) out.insert(out.end(), g.at(n).begin(), g.at(n).end());
    return out;
}

class ToolRigs : public ::testing::TestWithParam<Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BagModel built;
        ASSERT_TRUE(scenerig::buildRigModel(built, GetParam(), ids));
        ASSERT_TRUE(built.save(in().c_str()));
        // What the program reads: the model as written.
        ASSERT_TRUE(input.read(in().c_str()));
        before = globalsOf(input);
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    std::string in() const { return dir.file("in.mdl"); }
    std::string out() const { return dir.file("out.mdl"); }

    // Runs the operation on the input; the output read back.
    void run(std::vector<std::string> args, BagModel& result) {
        args.push_back(in());
        args.push_back(out());
        const VarnelRun r = RunVarnel(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(result.read(out().c_str()));
    }

    // Each body's vertices in the output where `expected` says (bodies not named there are
    // not looked at).
    void expectGlobals(const BagModel& result, const Globals& expected, const std::string& what) {
        for (const auto& [name, points] : expected) {
            const BagBody* b = result.findBody(name.c_str());
            ASSERT_NE(b, nullptr) << what << ": " << name;
            std::string why;
            EXPECT_TRUE(scenerig::samePoints(globalVertices(*b), points, kTolerance, why))
                << what << ": " << name << ": " << why;
        }
    }

    maptest::ScratchDir dir;
    scenerig::RigIds ids;
    BagModel input;
    Globals before;
};

TEST_P(ToolRigs, ScalePutsEveryVertexAtTheFactorTimesItsPlace) {
    BagModel result;
    run({"scale", "2.5"}, result);
    Globals expected = before;
    for (auto& [name, points] : expected)
        for (BtPoint& p : points) p = BtPoint(p.x * 2.5f, p.y * 2.5f, p.z * 2.5f);
    expectGlobals(result, expected, "scale");
}

TEST_P(ToolRigs, ReparentKeepsEveryVertexWhereItWas) {
    std::vector<std::pair<std::string, std::string>> moves = {
        {"pelvis", "other"}, {"thigh", "other"}, {"thigh", "ReferenceSystemZero"}, {"shin", "pelvis"}};
    if (!ids.parents.empty()) moves.push_back({"parent1", "other"});
    for (const auto& [body, parent] : moves) {
        BagModel result;
        run({"reparent", body, parent}, result);
        expectGlobals(result, before, body + " under " + parent);
        EXPECT_EQ(result.findBody(body.c_str())->parentBody, result.findBody(parent.c_str())) << body;
    }
}

TEST_P(ToolRigs, RemovedBodiesLeaveEveryOtherVertexWhereItWas) {
    {
        BagModel result;
        run({"removebodies", "-preserve_child_global", "thigh"}, result);
        Globals expected = before;
        expected.erase("thigh");
        expectGlobals(result, expected, "thigh removed");
    }
    {
        // The geometry moves to the parent keeping its place.
        BagModel result;
        run({"removebodies", "-move_geo_to_parent", "-preserve_child_global", "thigh"}, result);
        Globals expected = before;
        expected.erase("thigh");
        expected["pelvis"] = joined(before, {"pelvis", "thigh"});
        expectGlobals(result, expected, "thigh's geometry moved to the pelvis");
    }
    {
        BagModel result;
        run({"removebodies", "-move_geo_to_parent", "-preserve_child_global", "pelvis"}, result);
        Globals expected = before;
        expected.erase("pelvis");
        const std::string last = "parent" + std::to_string(ids.parents.size());
        if (!ids.parents.empty()) expected[last] = joined(before, {last.c_str(), "pelvis"});
        expectGlobals(result, expected, "pelvis removed");
    }
}

TEST_P(ToolRigs, RemovedChainKeepsItsGeometryInPlace) {
    BagModel result;
    run({"removechain", "-keep_geo", "thigh"}, result);
    Globals expected = before;
    expected.erase("thigh");
    expected.erase("shin");
    expected["pelvis"] = joined(before, {"pelvis", "thigh", "shin"});
    expectGlobals(result, expected, "chain removed");
    EXPECT_EQ(result.findBody("shin"), nullptr);
}

// The elements of a body whose vertices all lie within y <= maxY, in global coordinates.
int elementsInside(const BagBody& body, float maxY) {
    int inside = 0;
    for (int i = 0; i < body.usedElementCount; ++i) {
        const Bag_BodyElement* e = body.elements.data[i];
        if (!e) continue;
        int n = 0;
        BagVertex* const* vs = BagElementVertexPointers(*e, n);
        bool in = true;
        for (int k = 0; k < n; ++k) in = in && scenerig::globalPoint(body, *vs[k]).y <= maxY;
        inside += in;
    }
    return inside;
}

TEST_P(ToolRigs, TrimRemovesExactlyWhatReachesOutsideTheGlobalBox) {
    // A bound through the middle of the pelvis's geometry, in global coordinates.
    const std::vector<BtPoint>& pelvis = before.at("pelvis");
    float low = pelvis.front().y, high = low;
    for (const BtPoint& p : pelvis) low = std::min(low, p.y), high = std::max(high, p.y);
    const float maxY = 0.5f * (low + high);
    std::map<std::string, int> expected;
    for (int i = 1; i < input.bodies.count; ++i)
        if (const BagBody* b = input.bodies.data[i]) expected[b->bodyName.c_str()] = elementsInside(*b, maxY);
    EXPECT_LT(expected["pelvis"], 2);
    for (bool onePelvis : {false, true}) {
        BagModel result;
        std::vector<std::string> args = {"trimgeo", "-max_y", std::to_string(maxY)};
        if (onePelvis) args.insert(args.begin() + 1, {"-body", "pelvis"});
        run(args, result);
        for (const auto& [name, count] : expected) {
            const BagBody* b = result.findBody(name.c_str());
            const int kept = onePelvis && name != "pelvis" ? input.findBody(name.c_str())->usedElementCount : count;
            EXPECT_EQ(b->usedElementCount, kept) << name << (onePelvis ? " (pelvis only)" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, ToolRigs, ::testing::ValuesIn(testrigs::rigsWithoutChildren()), testrigs::RigName());

}  // namespace

namespace {

// The library forms of removebodies and removechain on scaled bodies (a scene model can
// scale its bodies; a body's scale reaches its geometry and its children's frames): the
// geometry moved to a parent and the children left keep their places.
TEST_P(ToolRigs, RemovalsOfScaledBodiesKeepEveryVertexInPlace) {
    auto scaledModel = [&](BagModel& model) {
        scenerig::RigIds built;
        ASSERT_TRUE(scenerig::buildRigModel(model, GetParam(), built));
        model.findBody("pelvis")->bodyScale = 1.5f;
        model.findBody("thigh")->bodyScale = 0.8f;
        model.findBody("shin")->bodyScale = 1.25f;
        model.body(0)->updateGlobal();
    };
    {
        BagModel model;
        scaledModel(model);
        const Globals was = globalsOf(model);
        RemoveBodiesOptions options;
        options.moveGeoToParent = true;
        options.preserveChildGlobal = true;
        options.pattern = "pelvis";
        std::vector<BtStr> warnings;
        RemoveMatchingBodies(model, options, warnings);
        Globals expected = was;
        expected.erase("pelvis");
        const std::string last = "parent" + std::to_string(ids.parents.size());
        if (!ids.parents.empty()) expected[last] = joined(was, {last.c_str(), "pelvis"});
        expectGlobals(model, expected, "pelvis removed");
    }
    {
        BagModel model;
        scaledModel(model);
        const Globals was = globalsOf(model);
        BagBody* thigh = model.findBody("thigh");
        // The chain root's geometry frame into its parent's: its base with its scale.
        BtCoordSystem toParent = thigh->base;
        toParent.scaleLocal(0.8f, 0.8f, 0.8f);
        RemoveBodyChain(model, thigh, thigh, toParent, true);
        Globals expected = was;
        expected.erase("thigh");
        expected.erase("shin");
        expected["pelvis"] = joined(was, {"pelvis", "thigh", "shin"});
        expectGlobals(model, expected, "chain removed");
    }
}

}  // namespace

namespace {

bool WriteScratch(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Through a folder reached by a link, into another folder: the description operations,
// fixpolys and autogs keep every vertex where it was; setbasetx, setbaserot, removebodies and
// removechain move only the bodies they match and what hangs below them.
TEST_P(ToolRigs, EditsLeaveEveryVertexOutsideWhatTheyChange) {
    namespace fsl = std::filesystem;
    fsl::create_directories(dir.file("real/in"));
    fsl::create_directories(dir.file("out"));
    std::error_code linkError;
    fsl::create_directory_symlink("real/in", dir.file("in"), linkError);
    ASSERT_FALSE(linkError) << linkError.message();
    fsl::copy_file(in(), dir.file("in/model.mdl"));
    // An empty mapping and a one-frame motion: autogs lines the bodies up in their rest pose.
    ASSERT_TRUE(WriteScratch(dir.file("in/none.map"), "Zan Graphic Mapping File\nv1.0\n0\n0\n"));
    ASSERT_TRUE(WriteScratch(dir.file("in/rest.txt"),
                             "Zan System Variable File\nv1.00\n1\n0\n Results for frame 1\n"
                             "    Value      #   Description\n"));
    const std::string linked = dir.file("in/model.mdl");
    const std::string written = dir.file("out/edited.mdl");

    auto without = [&](std::initializer_list<const char*> moved) {
        Globals g = before;
        for (const char* n : moved) g.erase(n);
        return g;
    };
    Globals intoPelvis = without({"thigh", "shin"});
    intoPelvis["pelvis"] = joined(before, {"pelvis", "thigh", "shin"});
    struct Case {
        std::string label;
        std::vector<std::string> args;  // with "IN" and "OUT" for the files
        Globals expected;
        std::string prefix;  // that the output's body names carry
        int removed = 0;     // bodies the output lacks
    };
    const std::vector<Case> cases = {
        {"fixpolys", {"fixpolys", "IN", "OUT"}, before, ""},
        {"untexture", {"untexture", "IN", "OUT"}, before, ""},
        {"unflex", {"unflex", "IN", "OUT"}, before, ""},
        {"renumber", {"renumber", "IN", "OUT"}, before, ""},
        {"addprefix", {"addprefix", "L_", "IN", "OUT"}, before, "L_"},
        {"autogs", {"autogs", "IN", dir.file("in/none.map"), dir.file("in/rest.txt"), "OUT"}, before, ""},
        {"setbasetx other", {"setbasetx", "other", "9", "IN", "OUT"}, without({"other"}), ""},
        {"setbaserot thigh", {"setbaserot", "thigh", "0.3", "-0.2", "1.1", "IN", "OUT"},
         without({"thigh", "shin"}), ""},
        {"setbasetx nothing", {"setbasetx", "NOMATCH", "9", "IN", "OUT"}, before, ""},
        // The shin keeps its base under the pelvis, so only it moves.
        {"removebodies thigh", {"removebodies", "thigh", "IN", "OUT"}, without({"thigh", "shin"}), "", 1},
        {"removechain thigh", {"removechain", "thigh", "IN", "OUT"}, without({"thigh", "shin"}), "", 2},
        // A body and its child removed together: both geometries end on the pelvis in place.
        {"removebodies thigh|shin",
         {"removebodies", "-move_geo_to_parent", "-preserve_child_global", "thigh|shin", "IN", "OUT"},
         intoPelvis, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.args;
        for (std::string& a : args) a = a == "IN" ? linked : a == "OUT" ? written : a;
        const VarnelRun r = RunVarnel(args);
        ASSERT_EQ(r.status, 0) << r.err;
        BagModel result;
        ASSERT_TRUE(result.read(written.c_str()));
        Globals expected;
        for (const auto& [name, points] : c.expected) expected[c.prefix + name] = points;
        expectGlobals(result, expected, c.label);
        int bodies = 0;
        for (int i = 1; i < result.bodies.count; ++i) bodies += result.bodies.data[i] != nullptr;
        EXPECT_EQ(bodies, static_cast<int>(before.size()) - c.removed);
    }
}

}  // namespace
