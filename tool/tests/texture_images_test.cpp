// The texture images a model names, as the tool meets them: a file cut short in any format
// textures are read from, one larger than the reader reads, and one of a format textures are
// not read from are each named in the run's warnings, as a missing image is; the model is
// still written, naming them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/tests/stored_image_support.h"
#include "tool/tests/operation_run_util.h"
#include "tool/tests/run_varnel_support.h"
#include "toolkit/tests/scratch_test_util.h"

namespace {

class TextureImages : public tktest::ScratchDirTest {
protected:
    TextureImages() : ScratchDirTest("texture_images") {}

    // Runs `varnel scale 1` on a model in its own folder naming `image` (written there with
    // the bytes given), and checks the run names the image with `reason`.
    void expectNamed(const std::string& folder, const std::string& image, const std::string& bytes,
                     const std::string& reason) {
        const std::string path = at(folder) + "/" + image;
        ASSERT_EQ(mkdir(at(folder).c_str(), 0700), 0);
        tktest::writeFile(path, bytes);
        tktest::writeFile(at(folder) + "/arm.mdl",
                          "Zan Graphic Model File\nv2.00\n"
                          "BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                          "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
                          "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: " +
                              image + "\n  }\n}\n");
        const VarnelRun r = RunVarnel({"scale", "1", at(folder) + "/arm.mdl", at(folder) + "/out.mdl"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string err = JoinWrappedLines(r.err);
        EXPECT_NE(err.find("WARNING: Could not read texture."), std::string::npos) << r.err;
        EXPECT_NE(err.find(reason), std::string::npos) << r.err;
        EXPECT_NE(optest::ReadFile(at(folder) + "/out.mdl").find("NAME: " + image), std::string::npos);
    }
};

// A painter's file cut to 60 % of its bytes (a copy broken off, a save still under way).
TEST_F(TextureImages, ACutImageIsNamedInEveryFormat) {
    const stored::Picture picture = stored::patternPicture(64, 64, 3);
    int n = 0;
    for (const stored::FormatFile& f : stored::everyReadFormat(picture)) {
        SCOPED_TRACE(f.label);
        ASSERT_GT(f.bytes.size(), 20u);
        const std::string folder = "f" + std::to_string(n++);
        expectNamed(folder, f.fileName, f.bytes.substr(0, f.bytes.size() * 6 / 10),
                    "Unable to open \"" + at(folder) + "/" + f.fileName + "\".");
    }
}

TEST_F(TextureImages, AnImageOverTheLimitsOrOfAnotherFormatIsNamed) {
    expectNamed("wide", "sky.png", stored::pngHeaderOnly(20000, 100),
                "Image \"" + at("wide") + "/sky.png\" is 20000 x 100 pixels; textures are read up to ");
    expectNamed("linear", "sky.hdr", stored::encodedByImageLibrary(stored::patternPicture(4, 4, 3), "HDR"),
                "\"" + at("linear") + "/sky.hdr\" is a HDR file, not an image format textures are read from.");
}

}  // namespace
