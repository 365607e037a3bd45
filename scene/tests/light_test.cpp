// Scene lights: copies from model data and the GL light parameters of enable.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>

#include "gl/tests/support/test_gl_context.h"
#include "scene/light.h"

namespace {

using Vec4 = std::array<float, 4>;

// The -9 fill exposes components that glGetLightfv leaves unwritten: colours and position fill all
// four, spot direction three, and the scalar parameters only the first, so the scalar checks read
// element 0 only.
Vec4 lightParam(GLenum light, GLenum what) {
    Vec4 v{-9, -9, -9, -9};
    glGetLightfv(light, what, v.data());
    return v;
}

// GL's defaults for lights other than light 0.
void resetLight(int index) {
    // GL_LIGHT0 to GL_LIGHT7 are consecutive enum values, so index 1 gives GL_LIGHT1.
    const GLenum light = GL_LIGHT0 + index;
    const float black[4] = {0, 0, 0, 1};
    // A w of 0 makes this a directional light along +z, and a spot cutoff of 180 below means the
    // light is not a spot.
    const float position[4] = {0, 0, 1, 0};
    const float direction[3] = {0, 0, -1};
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_DIFFUSE, black);
    glLightfv(light, GL_SPECULAR, black);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightf(light, GL_SPOT_EXPONENT, 0);
    glLightf(light, GL_SPOT_CUTOFF, 180);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1);
    glLightf(light, GL_LINEAR_ATTENUATION, 0);
    glDisable(light);
}

class SceneLight : public BgGLTest {
protected:
    // Lights 1 to 7 are reset before each test, so the default values checked in
    // LocalViewerOnlyKeepsGLDefaults cannot come from an earlier test.
    void SetUp() override {
        BgGLTest::SetUp();
        for (int i = 1; i < 8; ++i) resetLight(i);
    }
    void TearDown() override {
        // When gl is unset, the GL calls are skipped and only the base teardown runs.
        if (gl) {
            for (int i = 1; i < 8; ++i) resetLight(i);
        }
        BgGLTest::TearDown();
    }
};

}  // namespace

// This is a plain TEST with no GL context, because copying a light makes no GL calls.
TEST(SceneLightCopy, KeepsIdFlagsAndEveryAttribute) {
    BagLight empty;
    EXPECT_EQ(empty.id, 0);
    EXPECT_FALSE(empty.on || empty.spareFlag || empty.translucentShadows || empty.positionInEyeCoords);
    EXPECT_EQ(empty.glLight, -1);
    EXPECT_EQ(empty.intensity, 1.0f);

    BaLight md;
    md.id = 4;
    md.on = true;
    md.spareFlag = true;
    md.translucentShadows = true;
    md.positionInEyeCoords = true;
    md.attributes.append(new BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.5f, 0.4f, 0.3f));
    md.attributes.append(new BaLightLocalViewerAttr(1.0f));
    md.attributes.append(new BaLightAttenuationAttr(2.0f, 0.5f, 0.1f));
    // Copying from model data keeps all three attributes but leaves glLight at -1, since model
    // data has no GL light.
    BagLight light(md);
    EXPECT_EQ(light.id, 4);
    EXPECT_TRUE(light.on && light.spareFlag && light.translucentShadows && light.positionInEyeCoords);
    EXPECT_EQ(light.attributes.count, 3);
    EXPECT_NE(light.findAttribute(Ba_LightAttr::LocalViewer), nullptr);
    EXPECT_NE(light.attenuationAttr(), nullptr);
    EXPECT_EQ(light.glLight, -1);

    light.glLight = GL_LIGHT2;
    light.intensity = 0.5f;
    // Copying one scene light from another also carries over the glLight and intensity that were
    // set on it.
    BagLight copy(light);
    EXPECT_EQ(copy.glLight, GL_LIGHT2);
    EXPECT_EQ(copy.intensity, 0.5f);
    EXPECT_TRUE(copy.translucentShadows && copy.spareFlag);
    EXPECT_EQ(copy.attributes.count, 3);
}

TEST_F(SceneLight, OffChangesNothing) {
    BagLight light;
    light.attributes.append(new BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.5f, 0.4f, 0.3f));
    // Because on stays false, enable sets no GL state, and GL_LIGHT1 keeps the black diffuse
    // colour that SetUp gave it.
    light.enable(1);
    EXPECT_EQ(light.glLight, -1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(lightParam(GL_LIGHT1, GL_DIFFUSE), (Vec4{0, 0, 0, 1}));
}

TEST_F(SceneLight, ColoursAreScaledAndOpaque) {
    BagLight light;
    light.on = true;
    light.attributes.append(new BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.5f, 0.4f, 0.3f));
    light.attributes.append(new BaLightDiffuseAttr(9, 1.0f, 1.0f, 1.0f));  // no light kind: skipped
    // The kind-9 attribute is ignored, so the diffuse colour comes from the first attribute, with
    // alpha forced to 1.
    light.enable(1);
    EXPECT_EQ(lightParam(GL_LIGHT1, GL_DIFFUSE), (Vec4{0.5f, 0.4f, 0.3f, 1.0f}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(light.glLight, GL_LIGHT1);

    BagLight dim;
    dim.on = true;
    dim.intensity = 0.5f;
    dim.attributes.append(new BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.8f, 0.6f, 0.4f));
    dim.attributes.append(new BaLightSpecularAttr(Ba_LightAttr::Specular, 1.0f, 1.0f, 0.0f));
    dim.attributes.append(new BaLightSpecularAttr(Ba_LightAttr::Specular, 0.2f, 0.2f, 0.2f));  // the last wins
    // With intensity 0.5, ambient 0.8, 0.6, 0.4 becomes 0.4, 0.3, 0.2. The second specular
    // attribute replaces the first, so 0.2 becomes 0.1. Alpha stays 1 in both.
    dim.enable(2);
    EXPECT_EQ(lightParam(GL_LIGHT2, GL_AMBIENT), (Vec4{0.4f, 0.3f, 0.2f, 1.0f}));
    EXPECT_EQ(lightParam(GL_LIGHT2, GL_SPECULAR), (Vec4{0.1f, 0.1f, 0.1f, 1.0f}));
}

TEST_F(SceneLight, PositionSpotAndAttenuation) {
    BagLight light;
    light.on = true;
    light.intensity = 0.5f;  // positions are not scaled
    light.attributes.append(new BaLightPosAttr(1.0f, 2.0f, 3.0f, 1.0f));
    light.attributes.append(new BaLightSpotDirectionAttr(Ba_LightAttr::SpotDirection, 0.0f, -1.0f, 0.0f));
    light.attributes.append(new BaLightSpotLightAttr(10.0f, 45.0f));
    light.attributes.append(new BaLightAttenuationAttr(2.0f, 0.5f, 0.25f));
    light.enable(4);
    // GL stores the position transformed by the current modelview, so it reads back exactly as
    // sent only because the modelview is the identity.
    EXPECT_EQ(lightParam(GL_LIGHT4, GL_POSITION), (Vec4{1, 2, 3, 1}));  // identity modelview
    Vec4 direction = lightParam(GL_LIGHT4, GL_SPOT_DIRECTION);
    EXPECT_EQ(direction[0], 0.0f);
    EXPECT_EQ(direction[1], -1.0f);
    EXPECT_EQ(direction[2], 0.0f);
    EXPECT_EQ(lightParam(GL_LIGHT4, GL_SPOT_EXPONENT)[0], 10.0f);
    EXPECT_EQ(lightParam(GL_LIGHT4, GL_SPOT_CUTOFF)[0], 45.0f);
    EXPECT_EQ(lightParam(GL_LIGHT4, GL_CONSTANT_ATTENUATION)[0], 2.0f);
    EXPECT_EQ(lightParam(GL_LIGHT4, GL_LINEAR_ATTENUATION)[0], 0.5f);
    EXPECT_EQ(lightParam(GL_LIGHT4, GL_QUADRATIC_ATTENUATION)[0], 0.0f);  // not sent
}

TEST_F(SceneLight, LocalViewerOnlyKeepsGLDefaults) {
    BagLight light;
    light.on = true;
    light.attributes.append(new BaLightLocalViewerAttr(1.0f));
    // A light whose only attribute is LocalViewer is switched on, but none of its GL parameters
    // change from the defaults.
    light.enable(5);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));
    EXPECT_EQ(lightParam(GL_LIGHT5, GL_DIFFUSE), (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(lightParam(GL_LIGHT5, GL_POSITION), (Vec4{0, 0, 1, 0}));
    EXPECT_EQ(lightParam(GL_LIGHT5, GL_SPOT_CUTOFF)[0], 180.0f);
}

TEST_F(SceneLight, IndexChoosesTheGLLight) {
    BagLight light;
    light.on = true;
    light.enable(3);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    EXPECT_EQ(light.glLight, GL_LIGHT3);
    // Outside 0 to 7: nothing happens.
    for (int index : {-1, 8, 100}) {
        // Indices outside 0 to 7 make enable return without touching GL, so glLight still names
        // GL_LIGHT3.
        light.enable(index);
        EXPECT_EQ(light.glLight, GL_LIGHT3) << index;
    }
    // No GL error is raised by any of the out-of-range calls.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
