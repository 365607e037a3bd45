// A scene light whose attribute list a caller filled by hand with null entries: enabling,
// copying and finding use the other attributes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>

#include "gl/tests/support/test_gl_context.h"
#include "scene/light.h"

namespace scene_light_null_entry {

using Vec4 = std::array<float, 4>;

class SceneLightNullEntry : public BgGLTest {
protected:
    void TearDown() override {
        if (gl) {
            const float black[4] = {0, 0, 0, 1};
            glLightfv(GL_LIGHT3, GL_DIFFUSE, black);
            glDisable(GL_LIGHT3);
        }
        BgGLTest::TearDown();
    }
};

TEST_F(SceneLightNullEntry, EnableCopyAndFindSkipNullEntries) {
    BagLight light;
    light.on = true;
    light.attributes.append(nullptr);
    light.attributes.append(new BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.5f, 0.4f, 0.3f));
    light.attributes.append(nullptr);
    light.enable(3);
    Vec4 diffuse{-9, -9, -9, -9};
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse.data());
    EXPECT_EQ(diffuse, (Vec4{0.5f, 0.4f, 0.3f, 1.0f}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));

    const BagLight copy(light);
    EXPECT_EQ(copy.attributes.count, 1);
    EXPECT_NE(copy.diffuseAttr(), nullptr);
    EXPECT_EQ(light.specularAttr(), nullptr);
}

}  // namespace scene_light_null_entry
