// Loading needs no display: a model with a plane texture, a missing image and a cube map
// loads in a process without DISPLAY exactly as it does with a GL context, with warnings
// only and every texture entry kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gl/tests/support/test_files.h"
#include "gl/tests/support/test_gl_context.h"
#include "scene/model.h"
#include "scene/tests/model_support.h"
#include "scene/tests/scene_images_support.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

const char* kTexturedModel = R"(Zan Graphic Model File
v2.00
BODY {
  NAME: box
  ID: 1
  COORDINATE_SYSTEM {
    TRANSLATION: 0 0 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: GLOBAL
}
MATERIAL {
  NAME: painted
  DIFFUSE: 1 1 1
  TEXTURE {
    NAME: plane.ppm
    TYPE: 2D_DECAL
  }
  TEXTURE {
    NAME: missing.ppm
    ALPHA_OVERRIDE_IMAGE: missing_alpha.ppm
    UNIT: 2
    TYPE: 2D_DECAL
  }
  TEXTURE {
    NAME: plane.ppm
    TYPE: CUBE_ENV
  }
}
VERTICES {
  NAME: v
  COORDINATES {
    0 0 0
    1 0 0
    1 1 0
  }
}
GEOMETRY {
  BODY: box
  VERTICES: v
  TEXTURE_COORDINATES {
    0 0
    1 0
    1 1
  }
  MATERIAL_GROUP {
    MATERIAL: painted
    POLYGONS {
      1 2 3
    }
  }
}
)";

// The model's summary and every message, each line marked with its kind.
std::string loadAndDescribe(const std::string& dir) {
    BtGlobalMessages.clear();
    BagModel m;
    const bool ok = m.read((dir + "/textured.mdl").c_str());
    std::string text = std::string(ok ? "loaded\n" : "failed\n") + scenetest::modelSummary(m);
    for (const BtMessage* msg = BtGlobalMessages.head(); msg; msg = msg->older())
        text += std::string(msg->isWarning() ? "warning: " : "error: ") + msg->text().c_str() + "\n";
    BtGlobalMessages.clear();
    return text;
}

// Run by the test below in a process of its own, without DISPLAY.
TEST(SceneModelHeadless, DISABLED_Child) {
    const char* dir = std::getenv("VARNEL_MODEL_CHILD_DIR");
    ASSERT_NE(dir, nullptr);
    std::ofstream(std::string(dir) + "/child.txt") << loadAndDescribe(dir);
}

class SceneModelHeadlessLoad : public BgGLTest {};

TEST_F(SceneModelHeadlessLoad, SameModelWithoutDisplay) {
    const std::string dir = TestMakeScratchDir("scene_headless_");
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/textured.mdl") << kTexturedModel;
    ASSERT_TRUE(scenetest::writeImage(dir + "/plane.ppm", 4, 4, 0x336699));

    // The child: this program, only the disabled test, and no DISPLAY in its environment.
    const int status =
        BgRunTestsInChild("SceneModelHeadless.DISABLED_Child", {"DISPLAY"}, {"VARNEL_MODEL_CHILD_DIR=" + dir}, true);
    EXPECT_EQ(status, 0);

    std::ifstream in(dir + "/child.txt");
    std::stringstream childText;
    childText << in.rdbuf();
    const std::string child = childText.str();
    const std::string here = loadAndDescribe(dir);

    EXPECT_EQ(child.rfind("loaded\n", 0), 0u) << child;
    EXPECT_EQ(child.find("error: "), std::string::npos) << child;
    EXPECT_NE(child.find("warning: Could not read texture."), std::string::npos) << child;
    EXPECT_NE(child.find("textures 3"), std::string::npos) << child;
    EXPECT_NE(child.find("missing.ppm kind 0 unit 2 alpha " + dir + "/missing_alpha.ppm"), std::string::npos) << child;
    EXPECT_NE(child.find("vertices 3"), std::string::npos) << child;
    EXPECT_NE(child.find("kind 2"), std::string::npos) << child;
    // Bodies, geometry and texture entries agree; only the messages may differ.
    EXPECT_EQ(child.substr(0, child.find("warning: ")), here.substr(0, here.find("warning: ")));

    for (const char* name : {"textured.mdl", "plane.ppm", "child.txt"}) unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

}  // namespace
