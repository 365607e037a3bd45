// Loading a model the way a pipeline does: from a folder reached through a link, with
// textures named relative to the model's file, an unrelated error already pending, many
// bodies; and loads that fail part-way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gl/texture_registry.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/tests/scene_images_support.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

const char kHeader[] = "Zan Graphic Model File\nv2.00\n";

std::string body(const std::string& name, int id, const std::string& parent, const std::string& t,
                 const std::string& rotation = "0 0 30 Z Y X") {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) + "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " +
           t + "\n    ROTATION: " + rotation + "\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return bool(out);
}

class ModelLoadAroundCall : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        dir = TestMakeScratchDir("scene_load_call.");
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(ModelLoadAroundCall, TexturesRelativeToALinkedFolderWithAnEarlierError) {
    // real/models/arm.mdl names ../maps/skin.ppm; the model is opened through a link to
    // real/models, so the name climbs from the link's target.
    std::filesystem::create_directories(dir + "/real/models");
    std::filesystem::create_directories(dir + "/real/maps");
    ASSERT_TRUE(scenetest::writeImage(dir + "/real/maps/skin.ppm", 4, 4, 0x336699));
    ASSERT_EQ(symlink((dir + "/real/models").c_str(), (dir + "/link").c_str()), 0);
    std::string text = std::string(kHeader) + body("upper", 1, "GLOBAL", "1 2 3") + body("lower", 2, "upper", "0 -4 0") +
                       "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: ../maps/skin.ppm\n  }\n}\n"
                       "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n}\n"
                       "GEOMETRY {\n  BODY: lower\n  VERTICES: v\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n"
                       "    1 1\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    TEXTURED_POLYGONS {\n"
                       "      1/1 2/2 3/3\n    }\n  }\n}\n";
    ASSERT_TRUE(writeFile(dir + "/real/models/arm.mdl", text));

    BtError("earlier");
    BagModel model;
    EXPECT_TRUE(model.read((dir + "/link/arm.mdl").c_str()));
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    ASSERT_EQ(model.materials.count, 1);
    ASSERT_EQ(model.materials.data[0]->textures.count, 1);
    BgTexture* held = model.materials.data[0]->textures.data[0];
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->width, 4);

    // Loading the same model again hands the same texture; other loads keep it whole.
    BagModel again;
    EXPECT_TRUE(again.read((dir + "/link/arm.mdl").c_str()));
    ASSERT_EQ(again.materials.count, 1);
    EXPECT_EQ(again.materials.data[0]->textures.data[0], held);
    EXPECT_EQ(held->width, 4);

    // Saved beside it (through the link) and into another folder, the copies name the
    // same image.
    std::filesystem::create_directories(dir + "/other/deeper");
    for (const std::string& copy : {dir + "/link/copy.mdl", dir + "/other/deeper/copy.mdl"}) {
        SCOPED_TRACE(copy);
        BtGlobalMessages.clear();
        ASSERT_TRUE(model.save(copy.c_str()));
        BagModel back;
        EXPECT_TRUE(back.read(copy.c_str()));
        EXPECT_EQ(BtGlobalMessages.head(), nullptr);
        ASSERT_EQ(back.materials.count, 1);
        ASSERT_EQ(back.materials.data[0]->textures.count, 1);
        ASSERT_NE(back.materials.data[0]->textures.data[0], nullptr);
        EXPECT_EQ(back.materials.data[0]->textures.data[0]->width, 4);
    }
}

// A rope of many bodies, each one unit along its parent's x and turned 0.1 about it: the
// tip of each body's triangle lies on the next body's origin, so every seam combines two
// normals that differ by the turn, whatever the body's place along the rope.
TEST_F(ModelLoadAroundCall, ManyBodiesInAChainCombineEverySeam) {
    const int n = 400;
    std::string text = kHeader;
    for (int i = 1; i <= n; ++i)
        text += body("b" + std::to_string(i), i, i == 1 ? "GLOBAL" : "b" + std::to_string(i - 1),
                     i == 1 ? "0 0 0" : "1 0 0", "0.1 0 0 X Y Z");
    text += "MATERIAL {\n  NAME: m\n}\n";
    text += "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n";
    for (int i = 1; i <= n; ++i)
        text += "GEOMETRY {\n  BODY: b" + std::to_string(i) +
                "\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    BtError("earlier");
    BagModel model;
    std::istringstream in(text);
    ASSERT_TRUE(model.read(in, BtStr(".")));
    ASSERT_EQ(model.bodyCount, n);
    // Half the turn towards the neighbour, in the vertex's own frame.
    const float c = std::cos(0.05f), s = std::sin(0.05f);
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const BagBody* b = model.body(i);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->vertices.count, 3);
        for (int v = 0; v < 3; ++v) {
            const BagVertex* vertex = b->vertices.data[v];
            const bool tip = vertex->x > 0.5f, origin = vertex->x < 0.5f && vertex->y < 0.5f;
            float y = 0.0f, z = 1.0f;
            if (tip && i < n) {
                y = -s, z = c;
            } else if (origin && i > 1) {
                y = s, z = c;
            }
            EXPECT_NEAR(std::fabs(vertex->normal.y), std::fabs(y), 1e-4f) << v;
            EXPECT_NEAR(vertex->normal.z, z, 1e-4f) << v;
        }
        // Tips and origins turn opposite ways.
        if (i > 1 && i < n) {
            float tipY = 0, originY = 0;
            for (int v = 0; v < 3; ++v) {
                if (b->vertices.data[v]->x > 0.5f) tipY = b->vertices.data[v]->normal.y;
                if (b->vertices.data[v]->x < 0.5f && b->vertices.data[v]->y < 0.5f)
                    originY = b->vertices.data[v]->normal.y;
            }
            EXPECT_LT(tipY * originY, 0.0f);
        }
    }
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
}

}  // namespace
