// Relative image names written into other folders, through linked folders, ".." after a
// link, a variable holding a relative folder and streams, from working folders at other
// depths: the name read back must reach the file that was read, by its inode.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/env_var_test_util.h"

using mdio::ReadText;
using mdio::ScratchDir;
using mdio::TakeMessages;
using mdio::WriteFile;

namespace {

namespace fsi = std::filesystem;

// The working directory for the life of the object.
class ImageFoldersCwd {
public:
    explicit ImageFoldersCwd(const std::string& dir) {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer)) m_old = buffer;
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~ImageFoldersCwd() {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_old;
    }
    ImageFoldersCwd(const ImageFoldersCwd&) = delete;
    ImageFoldersCwd& operator=(const ImageFoldersCwd&) = delete;

private:
    std::string m_old;
};

using ImageFoldersId = std::pair<dev_t, ino_t>;

// What a name reaches from the working directory; {0, 0} for nothing.
ImageFoldersId ImageFoldersFileId(const BtStr& name) {
    struct stat s;
    if (name.isNull() || stat(name.c_str(), &s) != 0) return {0, 0};
    return {s.st_dev, s.st_ino};
}

// The three image names of the fixture's two materials, as read.
std::vector<ImageFoldersId> ImageFoldersReached(const BaMDModel& m) {
    std::vector<ImageFoldersId> ids;
    for (int i = 0; i < m.materials.count; ++i) {
        for (int k = 0; k < m.materials.data[i]->textures.count; ++k) {
            const BaMDTexture& t = m.materials.data[i]->textures.data[k];
            ids.push_back(ImageFoldersFileId(t.name));
            if (!t.alphaOverrideImage.isNull()) ids.push_back(ImageFoldersFileId(t.alphaOverrideImage));
        }
    }
    return ids;
}

const char kImageFoldersModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "MATERIAL {\n  NAME: plain\n  TEXTURE {\n    NAME: tex.png\n    ALPHA_OVERRIDE_IMAGE: alpha.png\n  }\n}\n"
    "MATERIAL {\n  NAME: byvariable\n  TEXTURE {\n    NAME: $IMGFOLDERS_REL/skin.png\n  }\n}\n";

// The scratch layout: the model and its images in q/m (the variable's folder "tex"
// under it), and "link" leading to q/deep, so that "link/.." is q.
class MdWriterImageFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root = fsi::canonical(dir.path()).string();
        for (const char* d : {"q/m/tex", "q/deep", "q/o2", "o", "w/x"}) fsi::create_directories(root + "/" + d);
        std::error_code error;
        fsi::create_directory_symlink("q/deep", root + "/link", error);
        ASSERT_FALSE(error) << error.message();
        for (const char* f : {"q/m/tex.png", "q/m/alpha.png", "q/m/tex/skin.png"}) WriteFile(root + "/" + f, "");
        WriteFile(root + "/q/m/arm.mdl", kImageFoldersModel);
        ImageFoldersCwd at(root);
        images = {ImageFoldersFileId("q/m/tex.png"), ImageFoldersFileId("q/m/alpha.png"),
                  ImageFoldersFileId("q/m/tex/skin.png")};
        BtGlobalMessages.clear();
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    ScratchDir dir;
    std::string root;
    std::vector<ImageFoldersId> images;
    EnvVar relative{"IMGFOLDERS_REL", "tex"};
};

}  // namespace

// Each step loads the last one's output and saves it elsewhere; the file saved is then
// loaded from the same working directory and its names must reach the first images.
TEST_F(MdWriterImageFolders, SavedNamesReachTheImagesRead) {
    struct Step {
        const char* label;
        const char* cwd;  // relative to the scratch folder
        const char* input;
        const char* output;
        bool asRead;  // same folder as the input: the texts as read, the variable kept
    };
    const Step steps[] = {
        {"beside the input, named through a link", ".", "q/m/arm.mdl", "link/../m/same.mdl", true},
        {"into a linked folder", ".", "q/m/arm.mdl", "link/out.mdl", false},
        {"out of a linked folder, from a deeper folder", "w/x", "../../link/out.mdl", "../../o/re.mdl", false},
        {"into a folder named with \"..\" after a link", ".", "o/re.mdl", "link/../o2/a.mdl", false},
        {"out of it, from a working folder reached through a link", "link", "../o2/a.mdl", "../../o/b.mdl", false},
        {"a bare file name in the working folder", "o", "b.mdl", "c.mdl", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        ImageFoldersCwd at(root + "/" + step.cwd);
        BaMDModel model;
        ASSERT_TRUE(model.load(step.input, false)) << testing::PrintToString(TakeMessages());
        ASSERT_TRUE(model.save(step.output)) << testing::PrintToString(TakeMessages());
        BaMDModel back;
        ASSERT_TRUE(back.load(step.output, false)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReached(back), images) << mdio::ReadFile(step.output);
        if (step.asRead) {
            EXPECT_STREQ(back.materials.data[0]->textures.data[0].nameText.c_str(), "tex.png");
            EXPECT_STREQ(back.materials.data[1]->textures.data[0].nameText.c_str(), "$IMGFOLDERS_REL/skin.png");
        }
    }
}

// A model-data aggregate made from the description keeps the names as read: its save
// leads them from its own folder too.
TEST_F(MdWriterImageFolders, ModelDataSavesLeadTheNamesToo) {
    ImageFoldersCwd at(root + "/w");
    BaMDModel model;
    ASSERT_TRUE(model.load("../q/m/arm.mdl", false)) << testing::PrintToString(TakeMessages());
    BaModelData md;
    model.toModelData(md);
    ASSERT_FALSE(BtHasGlobalError()) << testing::PrintToString(TakeMessages());
    ASSERT_TRUE(md.saveV2("../link/../o2/md.mdl")) << testing::PrintToString(TakeMessages());
    BaMDModel back;
    ASSERT_TRUE(back.load("../link/../o2/md.mdl", false)) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(ImageFoldersReached(back), images);
}

// A stream writer that is not told its file's folder writes the names as stored, which
// reach the images from the working folder they were read in; told the folder, it leads
// them from there. A material written alone does as the description without a folder.
TEST_F(MdWriterImageFolders, StreamsWriteTheStoredNamesOrLeadThemFromTheirFolder) {
    struct Row {
        const char* cwd;
        const char* input;
    };
    const Row rows[] = {{".", "link/../m/arm.mdl"}, {"w/x", "../../link/../m/arm.mdl"}, {"q/m", "arm.mdl"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.cwd) + " " + row.input);
        ImageFoldersCwd at(root + "/" + row.cwd);
        BaMDModel model;
        ASSERT_TRUE(model.load(row.input, false)) << testing::PrintToString(TakeMessages());

        std::ostringstream out;
        ASSERT_TRUE(model.write(out)) << testing::PrintToString(TakeMessages());
        BaMDModel back;
        ASSERT_TRUE(ReadText(back, out.str())) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReached(back), images) << out.str();

        std::ostringstream alone;
        alone << mdio::kHeader;
        for (int i = 0; i < model.materials.count; ++i)
            ASSERT_TRUE(model.materials.data[i]->write(alone)) << testing::PrintToString(TakeMessages());
        BaMDModel backAlone;
        ASSERT_TRUE(ReadText(backAlone, alone.str())) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReached(backAlone), images) << alone.str();

        // The stream is a file in the linked folder, and the writer is told so.
        const std::string folder = root + "/link";
        std::ostringstream placed;
        ASSERT_TRUE(model.write(placed, BtStr(folder.c_str()))) << testing::PrintToString(TakeMessages());
        WriteFile(folder + "/placed.mdl", placed.str());
        BaMDModel backPlaced;
        ASSERT_TRUE(backPlaced.load((folder + "/placed.mdl").c_str(), false)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReached(backPlaced), images) << placed.str();
    }
}

namespace {

// The texts a description's TEXTURE NAME lines hold.
std::vector<std::string> ImageFoldersWrittenNames(const std::string& file) {
    std::vector<std::string> names;
    std::istringstream in(mdio::ReadFile(file));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("    NAME: ", 0) == 0) names.push_back(line.substr(10));
    return names;
}

const char kImageFoldersUpModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "MATERIAL {\n  NAME: near\n  TEXTURE {\n    NAME: ../img/u.png\n  }\n}\n"
    "MATERIAL {\n  NAME: far\n  TEXTURE {\n    NAME: ../../top.png\n  }\n}\n"
    "MATERIAL {\n  NAME: inner\n  TEXTURE {\n    NAME: tex/../../img/u.png\n  }\n}\n";

}  // namespace

// A leading ".." of a stored name takes back the last folder of the way put before it
// when that folder is a plain one (q/m/.. is q); a way that ends in ".." keeps it, and
// so do the name's own ".." parts after its first folder.
TEST_F(MdWriterImageFolders, LeadingParentsTakeBackTheWaysPlainFolders) {
    fsi::create_directories(root + "/q/img");
    fsi::create_directories(root + "/q/m/sub");
    WriteFile(root + "/q/img/u.png", "");
    WriteFile(root + "/top.png", "");
    WriteFile(root + "/q/m/up.mdl", kImageFoldersUpModel);
    ImageFoldersCwd at(root);
    const ImageFoldersId u = ImageFoldersFileId("q/img/u.png"), top = ImageFoldersFileId("top.png");
    struct Row {
        const char* output;
        std::vector<std::string> written;
    };
    const Row rows[] = {
        {"o/up.mdl", {"../q/img/u.png", "../top.png", "../q/m/tex/../../img/u.png"}},
        {"q/m/sub/up.mdl", {"../../img/u.png", "../../../top.png", "../tex/../../img/u.png"}},
        {"link/up.mdl", {"../img/u.png", "../../top.png", "../m/tex/../../img/u.png"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        BaMDModel model;
        ASSERT_TRUE(model.load("q/m/up.mdl", false)) << testing::PrintToString(TakeMessages());
        ASSERT_TRUE(model.save(row.output)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersWrittenNames(row.output), row.written);
        BaMDModel back;
        ASSERT_TRUE(back.load(row.output, false)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReached(back), (std::vector<ImageFoldersId>{u, top, u}));
    }
}

// The way's last folder is a link when the writer meets it (here one that leads nowhere
// yet, so the folder could not be resolved): the system takes its ".." from the link's
// target, so the name keeps "lm/.." and reaches what the stored name reaches once the link
// leads somewhere, not the file a shortened name would name.
TEST_F(MdWriterImageFolders, ALinkAtTheEndOfTheWayKeepsTheParent) {
    fsi::create_directories(root + "/lm");
    fsi::create_directories(root + "/img2");
    fsi::create_directories(root + "/q/img2");
    WriteFile(root + "/img2/k.png", "");
    WriteFile(root + "/q/img2/k.png", "");
    WriteFile(root + "/lm/arm.mdl",
              "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: ../img2/k.png\n  }\n}\n");
    ImageFoldersCwd at(root);
    BaMDModel model;
    ASSERT_TRUE(model.load("lm/arm.mdl", false)) << testing::PrintToString(TakeMessages());
    fsi::rename(root + "/lm", root + "/lm_moved");
    fsi::create_directory_symlink("nowhere", root + "/lm");
    ASSERT_TRUE(model.save("o/k.mdl")) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(ImageFoldersWrittenNames("o/k.mdl"), std::vector<std::string>{"../lm/../img2/k.png"});

    fsi::remove(root + "/lm");
    fsi::create_directory_symlink("q/deep", root + "/lm");
    BaMDModel back;
    ASSERT_TRUE(back.load("o/k.mdl", false)) << testing::PrintToString(TakeMessages());
    const ImageFoldersId reached = ImageFoldersReached(back).at(0);
    EXPECT_EQ(reached, ImageFoldersFileId(model.materials.data[0]->textures.data[0].name));
    EXPECT_EQ(reached, ImageFoldersFileId("q/img2/k.png"));
}

namespace {

// The v1.30 twin of the fixture's model: the same images, the alpha image aside (the v1
// file has no place for one).
const char kImageFoldersOldModel[] =
    "Zan Graphic Model File\nv1.30\n"
    "M   1  plain\n100 1 \"tex.png\"\n-1\n0\n"
    "M   2  byvariable\n100 1 \"$IMGFOLDERS_REL/skin.png\"\n-1\n0\n";

// What each texture name of model data reaches, in material order.
std::vector<ImageFoldersId> ImageFoldersReachedData(const BaModelData& m) {
    std::vector<ImageFoldersId> ids;
    for (BtListIterator<BaMaterial*> it(m.materials); it; ++it)
        for (int k = 0; k < (*it)->textures.count; ++k) ids.push_back(ImageFoldersFileId((*it)->textures.data[k].fileName));
    return ids;
}

bool ImageFoldersSave(const BaModelData& m, const char* path, bool v1) {
    return v1 ? m.saveV1(path) : m.saveV2(path);
}

}  // namespace

// Model data loaded from either version and saved into either, step after step, each
// loading the last one's output: the names a load stores reach the images from the working
// folder, and the names a save writes reach them from the file's own folder, as for a
// description. Into the input's folder they are written as read.
TEST_F(MdWriterImageFolders, ModelDataOfEitherVersionNamesTheImagesRead) {
    WriteFile(root + "/q/m/old.v1", kImageFoldersOldModel);
    const std::vector<ImageFoldersId> oldImages = {images[0], images[2]};
    struct Step {
        const char* label;
        const char* cwd;  // relative to the scratch folder
        const char* input;
        const char* output;
        bool v1;      // the output's version
        bool asRead;  // same folder as the input: the texts as read, the variable kept
    };
    const Step steps[] = {
        {"v1 beside the input, named through a link", ".", "q/m/old.v1", "link/../m/same.v1", true, true},
        {"v1 into a linked folder", ".", "q/m/old.v1", "link/out.v1", true, false},
        {"v1 out of a linked folder into v2, from a deeper folder", "w/x", "../../link/out.v1", "../../o/re.mdl",
         false, false},
        {"v2 into v1 in a folder named with \"..\" after a link", ".", "o/re.mdl", "link/../o2/a.v1", true, false},
        {"v1 from a working folder reached through a link", "link", "../o2/a.v1", "../../o/b.v1", true, false},
        {"v1 to a bare file name in the working folder", "o", "b.v1", "c.v1", true, false},
        {"v1 beside the input as v2", "o", "c.v1", "c.mdl", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        ImageFoldersCwd at(root + "/" + step.cwd);
        BaModelData model;
        ASSERT_TRUE(model.load(step.input)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReachedData(model), oldImages);
        ASSERT_TRUE(ImageFoldersSave(model, step.output, step.v1)) << testing::PrintToString(TakeMessages());
        BaModelData back;
        ASSERT_TRUE(back.load(step.output)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(ImageFoldersReachedData(back), oldImages) << mdio::ReadFile(step.output);
        if (step.asRead) {
            const std::string written = mdio::ReadFile(step.output);
            EXPECT_NE(written.find("\"tex.png\""), std::string::npos) << written;
            EXPECT_NE(written.find("\"$IMGFOLDERS_REL/skin.png\""), std::string::npos) << written;
        }
    }
    // A stream that the writer is not told the folder of gets the names as stored, which
    // reach the images from the working folder they were read in.
    ImageFoldersCwd at(root + "/w/x");
    BaModelData model;
    ASSERT_TRUE(model.load("../../q/m/old.v1")) << testing::PrintToString(TakeMessages());
    std::ostringstream out;
    ASSERT_TRUE(model.writeV1(out)) << testing::PrintToString(TakeMessages());
    EXPECT_NE(out.str().find("\"../../q/m/tex.png\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"../../q/m/tex/skin.png\""), std::string::npos) << out.str();
}

// A model taken back and forth between the versions inside one folder, from a working
// folder elsewhere and from that folder itself: every file names "sub/skin.png" as the
// first did, and every load reaches the one image.
TEST_F(MdWriterImageFolders, TripsBetweenVersionsInOneFolderKeepTheName) {
    fsi::create_directories(root + "/proj/g/sub");
    WriteFile(root + "/proj/g/sub/skin.png", "");
    WriteFile(root + "/proj/g/g0.mdl",
              "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: sub/skin.png\n  }\n}\n");
    const ImageFoldersId image = ImageFoldersFileId(BtStr((root + "/proj/g/sub/skin.png").c_str()));
    for (const char* cwd : {"", "/proj/g"}) {
        SCOPED_TRACE(std::string("working in ") + (*cwd ? cwd : "the scratch folder"));
        ImageFoldersCwd at(root + cwd);
        const std::string folder = *cwd ? "" : "proj/g/";
        std::string input = folder + "g0.mdl";
        for (int trip = 1; trip <= 6; ++trip) {
            const bool v1 = trip % 2 == 1;
            const std::string output = folder + "g" + std::to_string(trip) + (v1 ? ".v1" : ".mdl");
            SCOPED_TRACE(input + " -> " + output);
            BaModelData model;
            ASSERT_TRUE(model.load(input.c_str())) << testing::PrintToString(TakeMessages());
            ASSERT_TRUE(ImageFoldersSave(model, output.c_str(), v1)) << testing::PrintToString(TakeMessages());
            const std::string written = mdio::ReadFile(output);
            EXPECT_NE(written.find(v1 ? "100 1 \"sub/skin.png\"\n" : "    NAME: sub/skin.png\n"), std::string::npos)
                << written;
            BaModelData back;
            ASSERT_TRUE(back.load(output.c_str())) << testing::PrintToString(TakeMessages());
            EXPECT_EQ(ImageFoldersReachedData(back), std::vector<ImageFoldersId>{image});
            input = output;
        }
    }
}
