// The extension loader: word search, version parsing, and the feature answers of a real
// context and of a process without one.
#include "gl/gl_extensions.h"

#include <GL/gl.h>

#include <cstdlib>

#include "gl/tests/support/test_gl_context.h"

namespace {

// A name is found only as a whole space-separated word, compared without case. A prefix or a
// longer name never matches, and a null name or a null list is never found.
TEST(GLExtensionsSearch, WholeWordsWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* list;
        bool found;
    };
    // An empty name matches an empty word. "a  b" has one between its two spaces, while "a b" has
    // none.
    const Case cases[] = {
        {"GL_ARB_multitexture", "GL_EXT_foo GL_ARB_multitexture", true},
        {"GL_ARB_multitexture", "gl_arb_multitexture", true},
        {"GL_ARB_texture_cube_map", "GL_ARB_texture_cube_map_array", false},
        {"GL_ARB_texture_cube_map_array", "GL_ARB_texture_cube_map", false},
        {"GL_ARB_texture_cube_map", "GL_ARB_texture_cube_map_array GL_ARB_texture_cube_map", true},
        {"GL_EXT_foo", "GL_EXT_foo  GL_EXT_bar", true},
        {"GL_EXT_bar", "GL_EXT_foo  GL_EXT_bar ", true},
        {"GL_EXT", "GL_EXT_foo", false},
        {"", "", true},  // the one empty word of an empty list
        {"", "a  b", true},
        {"", "a b", false},
        {"GL_EXT_foo", "", false},
        {"GL_EXT_foo", nullptr, false},
        {nullptr, "GL_EXT_foo", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BgGLExtensions::findExtension(c.name, c.list), c.found)
            << (c.name ? c.name : "(null)") << " in " << (c.list ? c.list : "(null)");
}

TEST(GLExtensionsVersion, FirstWordSplitAtDots) {
    struct Case {
        const char* text;
        int major, minor, release;
    };
    // Only the first word is parsed. Missing or empty parts read as 0, and a fourth part is
    // ignored. So "3..2" gives 3, 0, 2, and " 4.5", whose first word is empty, gives all zeros.
    const Case cases[] = {
        {"2.1 Mesa 7.0", 2, 1, 0}, {"1.5.8", 1, 5, 8},   {"", 0, 0, 0},     {" 4.5", 0, 0, 0},
        {nullptr, 0, 0, 0},        {"4.5.1.9", 4, 5, 1}, {"3..2", 3, 0, 2}, {"4.6 (Compatibility)", 4, 6, 0},
    };
    for (const Case& c : cases) {
        int major = -1, minor = -1, release = -1;
        BgGLExtensions::parseVersion(c.text, &major, &minor, &release);
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
        EXPECT_EQ(release, c.release) << (c.text ? c.text : "(null)");
    }
}

TEST(GLExtensionsVersion, LongPartsAreCut) {
    // A 300-digit major part is cut, but parsing still goes on past it to the ".2" that follows.
    std::string text(300, '1');
    int major, minor, release;
    BgGLExtensions::parseVersion((text + ".2").c_str(), &major, &minor, &release);
    EXPECT_EQ(minor, 2);
}

class GLExtensionsTest : public BgGLTest {};

TEST_F(GLExtensionsTest, FeaturesOfTheTestContext) {
    // Feature numbers 0 to 2 are supported by the test context. Numbers outside that range, such
    // as 7 or −1, answer false.
    for (int feature = 0; feature <= 2; ++feature) EXPECT_TRUE(BgGLExtensions::isSupported(feature)) << feature;
    EXPECT_FALSE(BgGLExtensions::isSupported(7));
    EXPECT_FALSE(BgGLExtensions::isSupported(-1));
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    EXPECT_EQ(BgGLExtensions::maxTextureUnits(), units);
    EXPECT_TRUE(BgGLExtensions::hasExtension("GL_ARB_multitexture"));
    // "GL_ARB_texture" is only a prefix of longer names, so it is not found.
    EXPECT_FALSE(BgGLExtensions::hasExtension("GL_ARB_texture"));
    EXPECT_NE(BgGLExtensions::getProcAddress("glActiveTextureARB"), nullptr);
    EXPECT_EQ(BgGLExtensions::getProcAddress(nullptr), nullptr);
}

TEST_F(GLExtensionsTest, AnswersAreKeptOnceAContextGaveThem) {
    ASSERT_TRUE(BgGLExtensions::isSupported(1));
    int units = BgGLExtensions::maxTextureUnits();
    // With the context released, the answers must come from what was kept while the context was
    // current.
    gl->releaseContext();
    // No GL call is made: without a context GL could not have answered.
    EXPECT_TRUE(BgGLExtensions::isSupported(1));
    EXPECT_EQ(BgGLExtensions::maxTextureUnits(), units);
    // The context is made current again for the tests that follow.
    gl->makeContextCurrent();
}

TEST_F(GLExtensionsTest, ActiveTextureUnitsZeroToFour) {
    ASSERT_TRUE(BgGLExtensions::isSupported(1));
    GLint active = 0;
    // Unit 2 selects GL_TEXTURE2_ARB. The coordinates set next land on that active unit, where the
    // query below reads them.
    BgGLExtensions::setActiveTexture(2);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE2_ARB);
    BgGLExtensions::multiTexCoord2f(2, 0.25f, 0.75f);
    float coords[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
    EXPECT_FLOAT_EQ(coords[0], 0.25f);
    EXPECT_FLOAT_EQ(coords[1], 0.75f);
    // Units 5 and −1 are out of range. Neither call moves the active unit or changes its
    // coordinates from 0.25 and 0.75.
    for (int unit : {5, -1}) {
        BgGLExtensions::setActiveTexture(unit);
        BgGLExtensions::multiTexCoord2f(unit, 9.0f, 9.0f);
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        EXPECT_EQ(active, GL_TEXTURE2_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
        EXPECT_FLOAT_EQ(coords[0], 0.25f);
    }
    BgGLExtensions::setActiveTexture(0);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
    // The out-of-range calls leave no GL error behind.
    EXPECT_FALSE(glGetError());
}

TEST_F(GLExtensionsTest, VersionOfTheTestContext) {
    int major, minor, release;
    BgGLExtensions::getVersion(&major, &minor, &release);
    EXPECT_GE(major, 2);
    // The swap-control tests look in the GL extension string, where GLX names never stand.
    EXPECT_FALSE(BgGLExtensions::hasMesaSwapControl());
    EXPECT_FALSE(BgGLExtensions::hasSgiSwapControl());
    EXPECT_FALSE(BgGLExtensions::hasExtSwapControl());
}

// Runs in a fresh process of its own, where no context has been made yet.
void answersWithoutAndThenWithAContext() {
    // Without a context, every feature is false, the unit count is 1, no extension is found and
    // the version is 0.0.0. Each exit code names the check that failed: 10 to 12 the features, 13
    // the units, and so on.
    for (int feature = 0; feature <= 2; ++feature)
        if (BgGLExtensions::isSupported(feature)) std::exit(10 + feature);
    if (BgGLExtensions::maxTextureUnits() != 1) std::exit(13);
    if (BgGLExtensions::hasExtension("GL_ARB_multitexture")) std::exit(14);
    int major = -1, minor = -1, release = -1;
    BgGLExtensions::getVersion(&major, &minor, &release);
    if (major != 0 || minor != 0 || release != 0) std::exit(15);
    std::string error;
    // Once a context is made, the same queries answer true. So the answers given without a context
    // were not kept, unlike the kept answers checked earlier.
    if (!BgTestGLContext::get(&error)) std::exit(16);
    for (int feature = 0; feature <= 2; ++feature)
        if (!BgGLExtensions::isSupported(feature)) std::exit(20 + feature);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (BgGLExtensions::maxTextureUnits() != units) std::exit(23);
    std::exit(0);
}

TEST(GLExtensionsWithoutContext, AllFalseThenTrueOnceAContextIsCurrent) {
    // The threadsafe style runs the function in a freshly started copy of the test program, so no
    // context exists there yet. Exit code 0 means every check passed; any other code points at the
    // failed check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(answersWithoutAndThenWithAContext(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
