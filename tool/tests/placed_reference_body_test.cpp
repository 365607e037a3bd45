// A model whose reference body has a record of its own (a name, a frame that places the
// whole tree, geometry): every operation that writes the model keeps that record, so the
// bodies stay where they were drawn and the reference body's geometry keeps its name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/body.h"
#include "scene/model.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace placed_reference_body {

using optest::Data;
using optest::ScratchDir;
using optest::WriteFile;

// The reference body "stage" placed at (5, 0, 0) and turned 0.5 about z, holding a floor
// triangle; torso > arm > hand > finger below it (ids 1 to 4, as the example mapping has
// them), each with a triangle.
std::string PlacedModel() {
    auto body = [](const char* name, int id, const char* parent, const char* t, const char* r) {
        return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
               "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + t + "\n    ROTATION: " + r +
               " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
    };
    auto triangle = [](const char* name) {
        return std::string("VERTICES {\n  NAME: ") + name +
               "_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\nGEOMETRY {\n  BODY: " + name +
               "\n  VERTICES: " + name +
               "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    };
    return std::string("Zan Graphic Model File\nv2.00\n") + body("stage", 0, "GLOBAL", "5 0 0", "0 0 0.5") +
           body("torso", 1, "stage", "0 36 0", "0 0 0") + body("arm", 2, "torso", "7 16 0", "0 0 -1.5708") +
           body("hand", 3, "arm", "0 10 0", "0 0 0") + body("finger", 4, "hand", "0 2 0", "0 0 0.2") + "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.5 0.5\n}\n" +
           triangle("stage") + triangle("torso") + triangle("arm") + triangle("hand") + triangle("finger");
}

struct Written {
    bool read = false;
    std::string rootName;
    BtCoordSystem rootBase;
    int rootElements = 0;
};

Written ReadBack(const std::string& path) {
    BtGlobalMessages.clear();
    Written w;
    BagModel model;
    model.editingOnly = true;
    w.read = model.read(path.c_str()) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (!w.read || !model.body(0)) return w;
    const BagBody& root = *model.body(0);
    w.rootName = root.bodyName.c_str();
    w.rootBase = root.base;
    w.rootElements = root.usedElementCount;
    return w;
}

// Each operation that writes the model, with arguments that change nothing and with ones
// that edit the bodies below the reference body. Only extractchain leaves the reference
// body's geometry behind: like every body outside the chain, it is not part of the chain.
TEST(PlacedReferenceBody, EveryWritingOperationKeepsItsRecord) {
    ScratchDir dir;
    const std::string in = dir.file("in.mdl");
    WriteFile(in, PlacedModel());
    const Written input = ReadBack(in);
    ASSERT_TRUE(input.read);
    ASSERT_EQ(input.rootName, "stage");
    ASSERT_EQ(input.rootElements, 1);

    struct Case {
        std::vector<std::string> args;  // "@in" and "@out" stand for the two files
        int rootElements;
    };
    const Case cases[] = {
        {{"removechain", "zz", "@in", "@out"}, 1},
        {{"removechain", "hand", "@in", "@out"}, 1},
        {{"removechain", "-keep_geo", "arm", "@in", "@out"}, 1},
        {{"extractchain", "torso", "@in", "@out"}, 0},
        {{"extractchain", "-globalize", "arm", "@in", "@out"}, 0},
        {{"extractchain", "-renumber_bodies", "arm", "@in", "@out"}, 0},
        {{"scale", "1", "@in", "@out"}, 1},
        {{"fixpolys", "@in", "@out"}, 1},
        {{"trimgeo", "@in", "@out"}, 1},
        {{"removebodies", "arm", "@in", "@out"}, 1},
        {{"reparent", "hand", "torso", "@in", "@out"}, 1},
        {{"setbasetx", "zz", "0", "@in", "@out"}, 1},
        {{"autogs", "@in", "data/../../../examples/arm.map", "data/../../../examples/arm_pose.txt", "@out"}, 1},
    };
    for (const Case& c : cases) {
        std::string label;
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            label += a + " ";
            if (a == "@in")
                args.push_back(in);
            else if (a == "@out")
                args.push_back(dir.file("out.mdl"));
            else if (a.rfind("data/", 0) == 0)
                args.push_back(Data(a.substr(5)));
            else
                args.push_back(a);
        }
        SCOPED_TRACE(label);
        const VarnelRun run = RunVarnel(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Written out = ReadBack(dir.file("out.mdl"));
        ASSERT_TRUE(out.read);
        EXPECT_EQ(out.rootName, "stage");
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(out.rootBase.m[r][k], input.rootBase.m[r][k], 1e-5) << r << " " << k;
        EXPECT_EQ(out.rootElements, c.rootElements);
    }
}

}  // namespace placed_reference_body
