// Image names whose "$" comes from a folder's name (a model in "shots$SHOT"): led into
// another folder such a name would be read with the variable expanded, so both model
// writers refuse it, naming the reference; the "$" they mean (the text read with a
// variable, the data directory's variable) is written as before.
#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/app_dirs.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/env_var_test_util.h"

namespace {

namespace fsv = std::filesystem;

// The working directory for the life of the object.
class ImageVariablesCwd {
public:
    explicit ImageVariablesCwd(const std::string& dir) {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer)) m_old = buffer;
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~ImageVariablesCwd() {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_old;
    }
    ImageVariablesCwd(const ImageVariablesCwd&) = delete;
    ImageVariablesCwd& operator=(const ImageVariablesCwd&) = delete;

private:
    std::string m_old;
};

// A description with one material "skin" of one texture.
std::string ImageVariablesModel(const std::string& name, const std::string& alpha) {
    std::string text = std::string(mdio::kHeader) + "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: " + name + "\n";
    if (!alpha.empty()) text += "    ALPHA_OVERRIDE_IMAGE: " + alpha + "\n";
    return text + "  }\n}\n";
}

// The NAME and ALPHA_OVERRIDE_IMAGE lines of a written description, in order.
std::vector<std::string> ImageVariablesWritten(const std::string& file) {
    std::vector<std::string> names;
    std::istringstream in(mdio::ReadFile(file));
    std::string line;
    while (std::getline(in, line))
        for (const std::string tag : {"    NAME: ", "    ALPHA_OVERRIDE_IMAGE: "})
            if (line.rfind(tag, 0) == 0) names.push_back(line.substr(tag.size()));
    return names;
}

bool ImageVariablesHas(const std::vector<std::string>& messages, const std::string& text) {
    for (const std::string& m : messages)
        if (m == text) return true;
    return false;
}

class MdWriterImageVariables : public ::testing::Test {
protected:
    void SetUp() override {
        root = fsv::canonical(dir.path()).string();
        for (const char* d : {"shots$SHOT", "o", "abs", "d$SHOT/data"}) fsv::create_directories(root + "/" + d);
        BtGlobalMessages.clear();
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    mdio::ScratchDir dir;
    std::string root;
    EnvVar shot{"SHOT", "12"};
};

}  // namespace

// A model in "shots$SHOT" naming sub/skin.png (and an override beside it) is written as
// read into its own folder; into another folder it is refused before anything is
// written, by the description writer (directly and from model data) and the v1 writer.
TEST_F(MdWriterImageVariables, AFoldersDollarIsRefusedIntoAnotherFolder) {
    const std::string absolute = root + "/abs";
    EnvVar abs("IMGVAR_ABS", absolute.c_str());
    struct Case {
        const char* label;
        const char* name;
        const char* alpha;
        const char* refused;  // the field refused and the name written
        bool v1Refused;
    } cases[] = {
        {"the name", "sub/skin.png", "", "NAME \"../shots$SHOT/sub/skin.png\"", true},
        {"the override, the name by an absolute variable", "$IMGVAR_ABS/skin.png", "sub/mask.png",
         "ALPHA_OVERRIDE_IMAGE \"../shots$SHOT/sub/mask.png\"", false},
        {"the name by a variable holding a relative folder", "$IMGVAR_REL/skin.png", "",
         "NAME \"../shots$SHOT/rel/skin.png\"", true},
    };
    EnvVar rel("IMGVAR_REL", "rel");
    ImageVariablesCwd at(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mdio::WriteFile(root + "/shots$SHOT/arm.mdl", ImageVariablesModel(c.name, c.alpha));
        BaMDModel model;
        ASSERT_TRUE(model.load("shots$SHOT/arm.mdl", false)) << testing::PrintToString(mdio::TakeMessages());
        const std::string refusal =
            std::string("TEXTURE ") + c.refused + " of MATERIAL \"skin\" cannot be written: \"$SHOT\" would be read as a variable.";

        EXPECT_FALSE(model.save("o/b.mdl"));
        EXPECT_TRUE(ImageVariablesHas(mdio::TakeMessages(), refusal)) << refusal;
        EXPECT_FALSE(fsv::exists(root + "/o/b.mdl"));

        BaModelData data;
        model.toModelData(data);
        EXPECT_FALSE(data.saveV2("o/md.mdl"));
        EXPECT_TRUE(ImageVariablesHas(mdio::TakeMessages(), refusal));
        EXPECT_FALSE(fsv::exists(root + "/o/md.mdl"));
        // The v1 file names the material alike; it holds no override, so the second model
        // is written there.
        const bool v1Saved = data.saveV1("o/v1.mdl");
        const std::vector<std::string> v1 = mdio::TakeMessages();
        EXPECT_EQ(v1Saved, !c.v1Refused) << testing::PrintToString(v1);
        if (c.v1Refused) {
            EXPECT_TRUE(ImageVariablesHas(v1, refusal)) << testing::PrintToString(v1);
            EXPECT_FALSE(fsv::exists(root + "/o/v1.mdl"));
        }
        fsv::remove(root + "/o/v1.mdl");

        // Beside the input the texts go as they were read.
        ASSERT_TRUE(model.save("shots$SHOT/c.mdl")) << testing::PrintToString(mdio::TakeMessages());
        std::vector<std::string> want = {c.name};
        if (*c.alpha) want.push_back(c.alpha);
        EXPECT_EQ(ImageVariablesWritten(root + "/shots$SHOT/c.mdl"), want);
    }
}

// The "$" the writers mean goes on being written: a text read with a variable that gives an
// absolute name, and the data directory's variable before a name under it (the data
// directory's own "$" then goes with it). A stored name from elsewhere whose "$" is a
// folder's is refused as one read from a file.
TEST_F(MdWriterImageVariables, TheDollarTheWritersMeanIsWritten) {
    const std::string absolute = root + "/abs";
    EnvVar abs("IMGVAR_ABS", absolute.c_str());
    const std::string dataDir = root + "/d$SHOT/data";
    const BtStr variable = BtDataDirVariable();
    EnvVar data(variable.c_str(), dataDir.c_str());
    ImageVariablesCwd at(root);

    mdio::WriteFile(root + "/shots$SHOT/arm.mdl", ImageVariablesModel("$IMGVAR_ABS/skin.png", ""));
    BaMDModel model;
    ASSERT_TRUE(model.load("shots$SHOT/arm.mdl", false)) << testing::PrintToString(mdio::TakeMessages());
    ASSERT_TRUE(model.save("o/a.mdl")) << testing::PrintToString(mdio::TakeMessages());
    EXPECT_EQ(ImageVariablesWritten(root + "/o/a.mdl"), std::vector<std::string>{"$IMGVAR_ABS/skin.png"});
    BaModelData md;
    model.toModelData(md);
    ASSERT_TRUE(md.saveV1("o/a1.mdl")) << testing::PrintToString(mdio::TakeMessages());

    // Names set by the program, not read from a file.
    struct Case {
        std::string stored;
        std::string written;  // "" when refused
    } cases[] = {
        {dataDir + "/t.png", std::string("$") + variable.c_str() + "/t.png"},
        {"shots$SHOT/x.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        BaMDModel byHand;
        ASSERT_TRUE(mdio::ReadText(byHand, ImageVariablesModel("placeholder.png", "")));
        BaMDTexture& t = byHand.materials.data[0]->textures.data[0];
        t.name = c.stored.c_str();
        t.nameText.setNull();
        t.nameRead.setNull();
        const bool saved = byHand.save("o/h.mdl");
        const std::vector<std::string> messages = mdio::TakeMessages();
        if (c.written.empty()) {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(ImageVariablesHas(messages, "TEXTURE NAME \"" + c.stored +
                                                        "\" of MATERIAL \"skin\" cannot be written: \"$SHOT\" would "
                                                        "be read as a variable."))
                << testing::PrintToString(messages);
            continue;
        }
        ASSERT_TRUE(saved) << testing::PrintToString(messages);
        EXPECT_EQ(ImageVariablesWritten(root + "/o/h.mdl"), std::vector<std::string>{c.written});
        BaMDModel back;
        ASSERT_TRUE(back.load("o/h.mdl", false));
        EXPECT_EQ(std::string(back.materials.data[0]->textures.data[0].name.c_str()), c.stored);
    }
}
