// The operations that load a model and write it anew, run on inputs that hold what their
// output cannot: each such value reaches the output where it means the same or is named in
// a warning, with its count.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scene/model.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace output_cannot_hold {

using optest::ScratchDir;
using optest::WriteFile;

std::string Body(const char* name, int id, const char* parent, const char* t) {
    return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + t + "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " +
           parent + "\n}\n";
}

// A triangle of the body over the first three coordinates of its set.
std::string Geometry(const char* body, const char* material) {
    return std::string("GEOMETRY {\n  BODY: ") + body + "\n  VERTICES: " + body +
           "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: " + material + "\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

const char kTriangle[] = "  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n";

// torso > arm > hand, and leg, with the materials skin (torso), cloth (leg), nail (hand)
// and steel (arm). torso's set has a fourth coordinate that no element uses, with a skin
// weight towards arm and a blend vector on it; its first coordinate weighs towards arm
// and hand, leg's towards arm.
std::string Model() {
    return std::string("Zan Graphic Model File\nv2.00\n") + Body("torso", 1, "GLOBAL", "0 36 0") +
           Body("arm", 2, "torso", "7 16 0") + Body("hand", 3, "arm", "0 10 0") + Body("leg", 4, "GLOBAL", "0 0 0") +
           "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n"
           "MATERIAL {\n  NAME: skin\n}\nMATERIAL {\n  NAME: cloth\n}\nMATERIAL {\n  NAME: nail\n}\n"
           "MATERIAL {\n  NAME: steel\n}\n"
           "VERTICES {\n  NAME: torso_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n    9 9 9\n  }\n"
           "  EFFECTS {\n    FLEX {\n      BODY: arm\n      WEIGHTS {\n        0.5 1\n        0.25 4\n      }\n    }\n"
           "    FLEX {\n      BODY: hand\n      WEIGHTS {\n        0.25 1\n      }\n    }\n"
           "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n        0 0 1 4\n"
           "      }\n    }\n  }\n}\n"
           "VERTICES {\n  NAME: arm_vertices\n" +
           kTriangle + "}\nVERTICES {\n  NAME: hand_vertices\n" + kTriangle +
           "}\nVERTICES {\n  NAME: leg_vertices\n" + kTriangle +
           "  EFFECTS {\n    FLEX {\n      BODY: arm\n      WEIGHTS {\n        0.5 2\n      }\n    }\n  }\n}\n" +
           Geometry("torso", "skin") + Geometry("arm", "steel") + Geometry("hand", "nail") + Geometry("leg", "cloth");
}

const char kMapping[] =
    "Zan Graphic Mapping File\nv1.0\n6\n3\n"
    "1\n1 2 3 6 5 4\n0\n0\n0\n1\n2\n3\n"
    "2\n1 2 3 6 5 4\n0\n0\n0\n4\n0\n5\n"
    "3\n1 2 3 6 5 4\n0\n0\n0\n0\n0\n6\n"
    "MATERIAL_TEXTURE_INDEX_MAPS {\n  3 7\n  4 8\n  2 7\n}\n";

const char kPose[] =
    "Zan System Variable File\nv1.00\n1\n8\n Results for frame 1\n    Value      #   Description\n"
    "    0      1\n    0      2\n    0      3\n    0      4\n    0      5\n    0      6\n    1      7\n    2      8\n";

// The printed warning with the printer's line breaks undone.
bool Names(const std::string& err, const std::string& text) {
    return JoinWrappedLines(err).find(text) != std::string::npos;
}

int Count(const std::string& err, const std::string& text) {
    const std::string joined = JoinWrappedLines(err);
    int n = 0;
    for (size_t at = joined.find(text); at != std::string::npos; at = joined.find(text, at + 1)) ++n;
    return n;
}

struct Files {
    ScratchDir dir;
    std::string in, map, pose, out, outMap;
    Files() : in(dir.file("in.mdl")), map(dir.file("in.map")), pose(dir.file("pose.txt")), out(dir.file("out.mdl")),
              outMap(dir.file("out.map")) {
        WriteFile(in, Model());
        WriteFile(map, kMapping);
        WriteFile(pose, kPose);
    }
    std::vector<std::string> args(const std::vector<std::string>& words) const {
        std::vector<std::string> a;
        for (const std::string& w : words) {
            if (w == "IN")
                a.push_back(in);
            else if (w == "OUT")
                a.push_back(out);
            else if (w == "MAP")
                a.push_back(map);
            else if (w == "POSE")
                a.push_back(pose);
            else if (w == "OUTMAP")
                a.push_back(outMap);
            else
                a.push_back(w);
        }
        return a;
    }
};

// Every operation that loads the model leaves out the coordinate no element uses, with its
// skin weight and blend vector, and says so once; the description operations keep it.
TEST(OutputCannotHold, UnusedCoordinatesAreNamedOnce) {
    const std::string unused =
        "1 coordinates that no element uses are left out, with their 1 skin weights and 1 blend vectors.";
    struct Case {
        std::vector<std::string> args;
        bool named;
    };
    const Case cases[] = {
        {{"scale", "1", "IN", "OUT"}, true},
        {{"fixpolys", "IN", "OUT"}, true},
        {{"trimgeo", "IN", "OUT"}, true},
        {{"removebodies", "zz", "IN", "OUT"}, true},
        {{"reparent", "hand", "torso", "IN", "OUT"}, true},
        {{"removechain", "zz", "IN", "OUT"}, true},
        {{"extractchain", "torso", "IN", "OUT"}, true},
        {{"autogs", "IN", "MAP", "POSE", "OUT"}, true},
        {{"setbasetx", "zz", "0", "IN", "OUT"}, false},
    };
    Files files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const VarnelRun run = RunVarnel(files.args(c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Count(run.err, unused), c.named ? 1 : 0) << run.err;
        EXPECT_EQ(optest::ReadFile(files.out).find("9 9 9") == std::string::npos, c.named);
    }
}

// The weights that tie the vertices of the bodies that stay to a removed body go with it,
// each removed body named with their count; where the removed body's geometry moves to its
// parent the weights move there too, and nothing is named.
TEST(OutputCannotHold, SkinWeightsTowardsRemovedBodiesAreNamed) {
    auto weights = [](int n, const char* body) {
        return "The " + std::to_string(n) + " skin weights that tie other bodies' vertices to body " + body +
               " are removed with it.";
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;
        std::vector<std::string> notNamed;
    };
    const Case cases[] = {
        // torso's and leg's weights towards arm; torso's towards hand (hand goes too).
        {{"removebodies", "arm|hand", "IN", "OUT"}, {weights(2, "arm"), weights(1, "hand")}, {}},
        {{"removechain", "arm", "IN", "OUT"}, {weights(2, "arm"), weights(1, "hand")}, {}},
        // arm's geometry and weights go to torso: the weights towards arm now tie torso's
        // and leg's vertices to torso.
        {{"removebodies", "-move_geo_to_parent", "arm", "IN", "OUT"}, {}, {"skin weights that tie"}},
        {{"removechain", "-keep_geo", "arm", "IN", "OUT"}, {}, {"skin weights that tie"}},
        // torso hangs from the world: its geometry and the weights towards it go.
        {{"removechain", "-keep_geo", "torso", "IN", "OUT"}, {weights(1, "arm")}, {}},
        {{"removebodies", "zz", "IN", "OUT"}, {}, {"skin weights that tie"}},
    };
    Files files;
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        const VarnelRun run = RunVarnel(files.args(c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& text : c.named) EXPECT_TRUE(Names(run.err, text)) << text << "\n" << run.err;
        for (const std::string& text : c.notNamed) EXPECT_FALSE(Names(run.err, text)) << run.err;
    }
}

// The extracted chain holds only its own materials, which a load numbers anew: each
// material texture index map of the written mapping names its material's id in the output,
// and the maps of materials the output does not hold leave it, as the body maps of the
// bodies it does not hold do.
TEST(OutputCannotHold, ExtractedTextureIndexMapsNameTheirMaterials) {
    Files files;
    const VarnelRun run = RunVarnel(files.args({"extractchain", "arm", "IN", "OUT", "MAP", "OUTMAP"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string map = optest::ReadFile(files.outMap);
    ASSERT_NE(map.find("MATERIAL_TEXTURE_INDEX_MAPS {\n"), std::string::npos) << map;
    // nail (3) and steel (4) are the chain's; cloth (2) is leg's.
    BtGlobalMessages.clear();
    BagModel out;
    out.editingOnly = true;
    ASSERT_TRUE(out.read(files.out.c_str()));
    BtGlobalMessages.clear();
    std::vector<std::string> named;
    const size_t start = map.find("MATERIAL_TEXTURE_INDEX_MAPS {\n") + 30;
    const std::string section = map.substr(start, map.find("}", start) - start);
    std::istringstream pairs(section);
    int material = 0, variable = 0;
    while (pairs >> material >> variable) {
        const BagMaterial* m = out.material(material);
        named.push_back((m ? std::string(m->name.c_str()) : std::string("none")) + " " + std::to_string(variable));
    }
    EXPECT_EQ(named, (std::vector<std::string>{"nail 7", "steel 8"}));
}

// A v1 model whose elements carry morph and bulge effects and the S flag, none of which a
// v2.00 description holds: every operation that reads it names them with their counts.
TEST(OutputCannotHold, V1EffectsAndFlagsAreNamed) {
    const std::string v1 =
        "Zan Graphic Model File\nv1.30\n"
        "X\ndiagonal\n1\nReferenceSystemZero\n0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
        "X\nturned\n2\ndiagonal\n1\n0 1 0\n-1 0 0\n0 0 1\n5 0 0\n"
        "M 1 skin\n3 0.8 0.6 0.5\n0\n"
        "SF 2 1 3\n1 0 0 1 0.1 0.2 0.3 4 0.5 0.6 -1\n2 0 0 0 0 0 0 1 1 1 0.5 3 0.7 -1\n2 1 0 -1\n"
        "SF 1 1 3\n1 0 0 -1\n0 1 0 -1\n0 0 1 -1\n";
    const char map[] = "Zan Graphic Mapping File\nv1.0\n1\n1\n2\n1 2 3 6 5 4\n0\n0\n0\n0\n0\n1\n";
    const char pose[] = "Zan System Variable File\nv1.00\n1\n1\n Results for frame 1\n    Value      #   Description\n"
                        "    0      1\n";
    const std::vector<std::string> named = {
        "The output holds no morph effects: 1 morph effects of the input are left out.",
        "The output holds no bulge effects: 1 bulge effects of the input are left out.",
        "The output holds no billboard flags: 2 billboard flags of the input are left out."};
    Files files;
    WriteFile(files.in, v1);
    WriteFile(files.map, map);
    WriteFile(files.pose, pose);
    const std::vector<std::vector<std::string>> runs = {
        {"scale", "1", "IN", "OUT"},           {"trimgeo", "IN", "OUT"},
        {"removebodies", "zz", "IN", "OUT"},   {"reparent", "turned", "diagonal", "IN", "OUT"},
        {"removechain", "zz", "IN", "OUT"},    {"extractchain", "diagonal", "IN", "OUT"},
        {"autogs", "IN", "MAP", "POSE", "OUT"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        const VarnelRun run = RunVarnel(files.args(args));
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& text : named) EXPECT_EQ(Count(run.err, text), 1) << text << "\n" << run.err;
    }
}

// Lines drawn wider than 1: the description operations write their width back; the
// operations that go through model data, which holds no width, keep the lines and name the
// widths; those that go through the scene model leave the lines out and name them.
TEST(OutputCannotHold, LineWidthsAreWrittenOrNamed) {
    Files files;
    std::string model = Model();
    const std::string group = "    MATERIAL: cloth\n    POLYGONS {\n      1 2 3\n    }\n";
    const size_t at = model.find(group);
    ASSERT_NE(at, std::string::npos);
    model.insert(at + group.size(), "    LINES {\n      1 2\n    }\n    LINE_WIDTH: 3\n");
    WriteFile(files.in, model);
    const std::string widths = "The output holds no line widths: 1 line widths of the input are left out.";
    const std::string lines = "The output holds no LINES: 1 lines of the input are left out.";
    struct Case {
        std::vector<std::string> args;
        bool widthWritten;
        bool widthsNamed;
        bool linesNamed;
    };
    const Case cases[] = {
        {{"setbasetx", "zz", "0", "IN", "OUT"}, true, false, false},
        {{"unflex", "IN", "OUT"}, true, false, false},
        {{"extractchain", "leg", "IN", "OUT"}, false, true, false},
        {{"autogs", "IN", "MAP", "POSE", "OUT"}, false, true, false},
        {{"scale", "1", "IN", "OUT"}, false, false, true},
        // Read as model data, then edited as a scene model.
        {{"removechain", "zz", "IN", "OUT"}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const VarnelRun run = RunVarnel(files.args(c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(optest::ReadFile(files.out).find("    LINE_WIDTH: 3\n") != std::string::npos, c.widthWritten);
        EXPECT_EQ(Count(run.err, widths), c.widthsNamed ? 1 : 0) << run.err;
        EXPECT_EQ(Count(run.err, lines), c.linesNamed ? 1 : 0) << run.err;
    }
}

}  // namespace output_cannot_hold
