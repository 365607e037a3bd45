// An image sequence shared by several holders: two materials of one model naming one
// sequence, two animations playing one model and two copies of one model each show the frame
// their own system variable chooses, at the moment they draw; a material that no map names,
// and every material under a caller's own choice of the texture's frame, shows the texture's
// own current frame; a masked sequence is drawn see-through for every holder. Checked in
// pixels.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_draw_support.h"
#include "gl/tests/support/test_files.h"
#include "gl/texture.h"
#include "gl/texture_registry.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/material.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

namespace {

using animtest::AnimGLTest;
using animtest::Pixel;

constexpr unsigned kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;

// A size x size (2 x 2 unless given) P6 image of one colour (0xRRGGBB), written byte by byte.
void WriteFramePicture(const std::string& path, unsigned rgb, int size = 2) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << size << " " << size << "\n255\n";
    for (int i = 0; i < size * size; ++i)
        out << char((rgb >> 16) & 0xff) << char((rgb >> 8) & 0xff) << char(rgb & 0xff);
    ASSERT_TRUE(out.good()) << path;
}

// Bodies eyeL (x -0.5), eyeR (x 0.5) and eyeN (x 0), each a textured 0.2-wide square drawn
// with its own material (matL, matR, matN: ids 1 to 3) in white light, so that each shows
// its texture's picture as it is; every texture masked by `mask` when one is given.
std::string EyesModel(const char* left, const char* middle, const char* right, const char* mask = nullptr) {
    std::string text = "Zan Graphic Model File\nv2.00\n";
    const char* bodies[] = {"eyeL", "eyeR", "eyeN"};
    const char* materials[] = {"matL", "matR", "matN"};
    const char* textures[] = {left, right, middle};
    const char* x[] = {"-0.5", "0.5", "0"};
    for (int i = 0; i < 3; ++i)
        text += std::string("BODY {\n  NAME: ") + bodies[i] + "\n  ID: " + std::to_string(i + 1) +
                "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + x[i] +
                " 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n";
    for (int i = 0; i < 3; ++i)
        text += std::string("MATERIAL {\n  NAME: ") + materials[i] +
                "\n  EMISSION: 1 1 1\n  DIFFUSE: 0 0 0\n  TEXTURE {\n    NAME: " + textures[i] + "\n" +
                (mask ? std::string("    ALPHA_OVERRIDE_IMAGE: ") + mask + "\n" : std::string()) + "  }\n}\n";
    text +=
        "VERTICES {\n  NAME: square\n  COORDINATES {\n    -0.1 -0.1 0\n    0.1 -0.1 0\n    0.1 0.1 0\n"
        "    -0.1 0.1 0\n  }\n}\n";
    for (int i = 0; i < 3; ++i)
        text += std::string("GEOMETRY {\n  BODY: ") + bodies[i] +
                "\n  VERTICES: square\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n    1 1\n    0 1\n  }\n"
                "  MATERIAL_GROUP {\n    MATERIAL: " +
                materials[i] + "\n    TEXTURED_POLYGONS {\n      1/1 2/2 3/3 4/4\n    }\n  }\n}\n";
    return text;
}

// matL's frame follows variable 1, matR's variable 2; no map names matN.
std::unique_ptr<BaAnimMapping> EyesMapping() {
    BaMapping m;
    m.numSysVars = 2;
    m.materialTextureIndexMaps.append(BaMaterialTextureIndexMap{1, 1});
    m.materialTextureIndexMaps.append(BaMaterialTextureIndexMap{2, 2});
    return std::make_unique<BaAnimMapping>(m);
}

// One frame with the two values.
std::unique_ptr<BaMotion> EyesTake(float left, float right) {
    auto motion = std::make_unique<BaMotion>();
    motion->numSysVars = 2;
    auto* f = new BaFrame(1, 2);
    f->data[0] = left;
    f->data[1] = right;
    motion->adoptFrame(f);
    return motion;
}

// The picture's colour (0xRRGGBB) when the pixel is one of the three, else 0xffffffff.
unsigned Shown(const Pixel& p) {
    const unsigned rgb = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | unsigned(p[2]);
    return rgb == kRed || rgb == kGreen || rgb == kBlue ? rgb : 0xffffffffu;
}

class TextureFramesPerHolder : public AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        if (!gl) return;
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
        WriteFramePicture(dir.file("eye1.ppm"), kRed);
        WriteFramePicture(dir.file("eye2.ppm"), kGreen);
        WriteFramePicture(dir.file("eye3.ppm"), kBlue);
        mapping = EyesMapping();
    }
    void TearDown() override {
        if (gl) {
            BagMaterial::releaseCurrent();
            BgTextureRegistry::unbindAll();
        }
        anims.clear();
        takes.clear();
        models.clear();
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
        AnimGLTest::TearDown();
    }
    // A model read from a file (in a folder of the scratch folder when one is given, made
    // when needed) naming the sequence for each material as given.
    BagModel* ReadEyes(const char* left, const char* middle, const char* right, const std::string& folder = "",
                       const char* mask = nullptr) {
        if (!folder.empty()) mkdir(dir.file(folder).c_str(), 0700);
        const std::string path =
            dir.file((folder.empty() ? "" : folder + "/") + "eyes" + std::to_string(models.size()) + ".mdl");
        std::ofstream(path) << EyesModel(left, middle, right, mask);
        auto model = std::make_unique<BagModel>();
        EXPECT_TRUE(model->read(path.c_str())) << path;
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        models.push_back(std::move(model));
        return models.back().get();
    }
    // An animation of the model playing one frame of the two values, placed at height y.
    BagAnim* Play(BagModel* model, float left, float right, float y = 0.0f) {
        takes.push_back(EyesTake(left, right));
        auto anim = std::make_unique<BagAnim>();
        anim->setModel(model);
        anim->setMapping(mapping.get());
        anim->setMotion(takes.back().get());
        anim->setFrame(1);
        BtCoordSystem placement = BtCoordSystem::identity;
        placement.m[3][1] = y;
        anim->setTransform(placement);
        anim->createGLResources(false);
        anims.push_back(std::move(anim));
        return anims.back().get();
    }
    // The pictures of eyeL, eyeN and eyeR drawn at height y.
    static std::vector<unsigned> Eyes(float y = 0.0f) {
        return {Shown(at(-0.5f, y)), Shown(at(0.0f, y)), Shown(at(0.5f, y))};
    }

    BgTestScratchDir dir;
    std::unique_ptr<BaAnimMapping> mapping;
    std::vector<std::unique_ptr<BagModel>> models;
    std::vector<std::unique_ptr<BaMotion>> takes;
    std::vector<std::unique_ptr<BagAnim>> anims;
};

using Pictures = std::vector<unsigned>;

// Both materials name eye%N.ppm (the second also by another spelling of the same folder):
// the registry gives them one texture, and each eye shows the frame of its own variable.
TEST_F(TextureFramesPerHolder, EachMaterialShowsTheFrameOfItsOwnVariable) {
    if (!gl) GTEST_SKIP();
    for (const char* right : {"eye%N.ppm", "./eye%N.ppm"}) {
        SCOPED_TRACE(right);
        BgTextureRegistry::clear();
        models.clear();
        BagModel* model = ReadEyes("eye%N.ppm", "eye%N.ppm", right);
        ASSERT_EQ(model->material(1)->textures.data[0], model->material(2)->textures.data[0]);
        struct Row {
            float left, right;
            Pictures shown;
        } rows[] = {
            {1, 3, {kRed, kRed, kBlue}},
            {3, 1, {kBlue, kRed, kRed}},
            {2, 2, {kGreen, kRed, kGreen}},
            {0.5f, 7, {kRed, kRed, kBlue}},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.left << ", " << r.right);
            anims.clear();
            BagAnim* anim = Play(model, r.left, r.right);
            clear();
            anim->drawOpaquePass(true);
            EXPECT_EQ(Eyes(), r.shown);
        }
    }
}

// Two animations play one model, or each a copy of it read from the same file, or each a
// model of its own folder reaching the one folder of pictures: each draws its eyes in the
// frames of its own take, whichever drew last.
TEST_F(TextureFramesPerHolder, TwoAnimationsAndTwoCopiesEachShowTheirOwnFrames) {
    if (!gl) GTEST_SKIP();
    enum Holders { OneModel, TwoCopies, TwoFolders };
    for (Holders holders : {OneModel, TwoCopies, TwoFolders}) {
        SCOPED_TRACE(holders == OneModel ? "one model" : holders == TwoCopies ? "two copies" : "two folders");
        anims.clear();
        models.clear();
        BgTextureRegistry::clear();
        BagModel* first = nullptr;
        BagModel* second = nullptr;
        if (holders == TwoFolders) {
            first = ReadEyes("../eye%N.ppm", "../eye%N.ppm", "../eye%N.ppm", "A");
            second = ReadEyes("../eye%N.ppm", "../eye%N.ppm", "../eye%N.ppm", "B");
        } else {
            first = ReadEyes("eye%N.ppm", "eye%N.ppm", "eye%N.ppm");
            second = holders == TwoCopies ? ReadEyes("eye%N.ppm", "eye%N.ppm", "eye%N.ppm") : first;
        }
        ASSERT_EQ(first->material(1)->textures.data[0], second->material(2)->textures.data[0]);
        BagAnim* up = Play(first, 1, 3, 0.5f);
        BagAnim* down = Play(second, 3, 2, -0.5f);
        clear();
        up->drawOpaquePass(true);
        down->drawOpaquePass(true);
        EXPECT_EQ(Eyes(0.5f), (Pictures{kRed, kRed, kBlue}));
        EXPECT_EQ(Eyes(-0.5f), (Pictures{kBlue, kRed, kGreen}));
        // The other order.
        clear();
        down->drawOpaquePass(true);
        up->drawOpaquePass(true);
        EXPECT_EQ(Eyes(0.5f), (Pictures{kRed, kRed, kBlue}));
        EXPECT_EQ(Eyes(-0.5f), (Pictures{kBlue, kRed, kGreen}));
    }
}

// A material no map names, and every material while no animation chooses for it, shows the
// frame the texture's own user set; an animation's choices leave that frame as it was.
TEST_F(TextureFramesPerHolder, AMaterialNoMapNamesShowsTheTexturesOwnFrame) {
    if (!gl) GTEST_SKIP();
    BagModel* model = ReadEyes("eye%N.ppm", "eye%N.ppm", "eye%N.ppm");
    BgTexture* sequence = model->material(3)->textures.data[0];
    ASSERT_EQ(sequence->frames.count, 3);
    sequence->setCurrentFrame(1);
    BagAnim* anim = Play(model, 1, 3);
    clear();
    anim->drawOpaquePass(true);
    EXPECT_EQ(Eyes(), (Pictures{kRed, kGreen, kBlue}));
    EXPECT_EQ(sequence->currentFrame, 1);

    // Another animation of the model whose mapping names only matR: matL, which it does not
    // name, shows the texture's own frame while it draws.
    auto onlyRight = std::make_unique<BaAnimMapping>(BaMapping());
    onlyRight->numSysVars = 2;
    onlyRight->materialTextureIndexMaps.append(BaMaterialTextureIndexMap{2, 2});
    BagAnim* other = Play(model, 3, 3, 0.5f);
    other->setMapping(onlyRight.get());
    clear();
    other->drawOpaquePass(true);
    EXPECT_EQ(Eyes(0.5f), (Pictures{kGreen, kGreen, kBlue}));
    clear();
    anim->drawOpaquePass(true);
    EXPECT_EQ(Eyes(), (Pictures{kRed, kGreen, kBlue}));
    other->setMapping(mapping.get());
}

// A sequence masked by an image whose top half is see-through: every holder's frame is drawn
// in the transparent pass, with the other see-through geometry (its bottom half in the
// frame's colour, its top half showing what lies behind), and the opaque pass leaves it, as
// for a masked single image. Two animations playing one model each show their own frames.
// (4 x 4 pictures, so that the texels sampled in each half are all of that half.)
TEST_F(TextureFramesPerHolder, MaskedFramesAreDrawnSeeThroughForEveryHolder) {
    if (!gl) GTEST_SKIP();
    ASSERT_EQ(mkdir(dir.file("masked").c_str(), 0700), 0);
    const unsigned colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) WriteFramePicture(dir.file("masked/eye" + std::to_string(i + 1) + ".ppm"), colours[i], 4);
    {
        std::ofstream mask(dir.file("masked/half.pgm"), std::ios::binary);
        mask << "P5\n4 4\n255\n" << std::string(8, char(0)) << std::string(8, char(255));
        ASSERT_TRUE(mask.good());
    }
    BagModel* model = ReadEyes("eye%N.ppm", "eye%N.ppm", "eye%N.ppm", "masked", "half.pgm");
    EXPECT_TRUE(model->hasTransparency());
    BagAnim* up = Play(model, 1, 3, 0.5f);
    BagAnim* down = Play(model, 3, 2, -0.5f);
    const float below = -0.05f, above = 0.05f;
    clear();
    up->drawOpaquePass(true);
    down->drawOpaquePass(true);
    for (float y : {0.5f, -0.5f})
        for (float half : {below, above}) EXPECT_EQ(Eyes(y + half), (Pictures(3, 0xffffffffu))) << y + half;
    clear();
    up->drawTransparentPass(true);
    down->drawTransparentPass(true);
    EXPECT_EQ(Eyes(0.5f + below), (Pictures{kRed, kRed, kBlue}));
    EXPECT_EQ(Eyes(-0.5f + below), (Pictures{kBlue, kRed, kGreen}));
    for (float y : {0.5f, -0.5f}) EXPECT_EQ(Eyes(y + above), (Pictures(3, 0xffffffffu))) << y;
}

}  // namespace
