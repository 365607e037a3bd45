// Tests of the v1 model file: header, record reader with its checks and error report,
// writer, and the loader of both file versions (plain and compressed).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include "toolkit/tests/test_temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "modeldata/light.h"
#include "modeldata/md_records.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"

namespace {

const std::string kDataDir = VARNEL_TEST_DATA_DIR;
const std::string kFixture = kDataDir + "/v1_multibody.mdl";
const char kHeader[] = "Zan Graphic Model File\nv1.30\n";

std::string newestMessage() {
    const BtMessage* m = BtGlobalMessages.head();
    return m ? std::string(m->text().c_str()) : std::string();
}

std::vector<std::string> allMessages() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) texts.emplace_back(m->text().c_str());
    return texts;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a whole file text (header included) the way the loader does.
bool readText(BaModelData& md, const std::string& text) {
    std::istringstream in(text);
    return md.read(in, BtStr("."));
}

std::string writeText(const BaModelData& md) {
    std::ostringstream out;
    EXPECT_TRUE(md.writeV1(out));
    return out.str();
}

// The ids of a body's children, in order.
std::vector<int> childIds(const BaBody* b) {
    std::vector<int> ids;
    for (int i = 0; i < b->childCount(); ++i) ids.push_back(b->child(i)->id());
    return ids;
}

// Two bodies and a material, the start of most record tests.
std::string base(const char* version = "1.30") {
    return std::string("Zan Graphic Model File\nv") + version +
           "\n   X\n a\n 1\n ReferenceSystemZero\n 0\n"
           "1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
           "   X\n b\n 2\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
           "M 1 skin\n3 1 0 0\n0\n";
}

class V1ModelFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BtCancelCallback = nullptr;
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        BtCancelCallback = nullptr;
    }

    // The model of the fixture, as loaded from any of its forms.
    static void expectFixtureModel(const BaModelData& md) {
        EXPECT_FLOAT_EQ(md.fileVersion, 1.30f);
        ASSERT_EQ(md.bodies.count, 6);
        EXPECT_EQ(md.numBodies(), 5);
        const char* names[] = {"ReferenceSystemZero", "pelvis", "left_thigh", "spine", "right_thigh", "head"};
        const int parents[] = {-1, 0, 1, 1, 1, 3};
        for (int id = 0; id < 6; ++id) {
            const BaBody* b = md.bodies.data[id];
            ASSERT_NE(b, nullptr) << id;
            EXPECT_EQ(b->id(), id);
            EXPECT_EQ(b->name(), names[id]) << id;
            EXPECT_EQ(b->parentId(), parents[id]) << id;
            if (id > 0) {
                EXPECT_EQ(b->parent(), md.bodies.data[parents[id]]) << id;
            }
        }
        EXPECT_EQ(childIds(md.bodies.data[0]), std::vector<int>{1});
        EXPECT_EQ(childIds(md.bodies.data[1]), (std::vector<int>{2, 3, 4}));
        EXPECT_EQ(childIds(md.bodies.data[3]), std::vector<int>{5});
        EXPECT_FLOAT_EQ(md.bodies.data[5]->baseFrame().m[3][1], 0.5f);

        EXPECT_EQ(md.materials.count, 2);
        const BaMaterial* skin = md.findMaterial(1);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->name, "skin");
        EXPECT_TRUE(skin->transparent);
        ASSERT_EQ(skin->textures.count, 1);
        // "skin.rgb" beside the fixture, however the name was spelled on the way here.
        const BtStr& image = skin->textures.data[0].fileName;
        EXPECT_EQ(std::filesystem::weakly_canonical(image.c_str()),
                  std::filesystem::weakly_canonical(kDataDir + "/skin.rgb"))
            << image;
        EXPECT_EQ(md.lights.count, 1);
        EXPECT_EQ(md.lightingModels.count, 1);

        EXPECT_EQ(md.bones.size(), 1u);
        ASSERT_EQ(md.polygons.size(), 2u);
        EXPECT_EQ(md.polygons[0]->sFlag, 1);
        EXPECT_EQ(md.polygons[1]->sFlag, 0);
        EXPECT_EQ(md.polygons[0]->vertices.count, 4);
        EXPECT_EQ(md.texturedPolygons.size(), 1u);
        EXPECT_EQ(md.tMeshes.size(), 1u);
        EXPECT_EQ(md.texturedTMeshes.size(), 1u);
        EXPECT_EQ(md.flexiblePolygons.size(), 1u);
        ASSERT_EQ(md.muscles.size(), 1u);
        EXPECT_EQ(md.muscles[0]->name, "abdominals");
        EXPECT_EQ(md.muscles[0]->bodyIds.count, 2);
        EXPECT_TRUE(md.lines.empty());

        // Each element is listed by its body, and the lists are trimmed.
        const BaBody* pelvis = md.bodies.data[1];
        EXPECT_EQ(pelvis->numPolygons(), 1u);
        EXPECT_EQ(pelvis->polygonList.slots.size(), 1u);
        EXPECT_EQ(pelvis->numBones(), 1u);
        EXPECT_EQ(md.bodies.data[3]->numPolygons(), 1u);
        EXPECT_EQ(md.bodies.data[3]->numFlexiblePolygons(), 1u);
        EXPECT_EQ(md.bodies.data[5]->numTexturedPolygons(), 1u);
        EXPECT_EQ(md.bodies.data[2]->numTMeshes(), 1u);
        EXPECT_EQ(md.bodies.data[4]->numTexturedTMeshes(), 1u);
        EXPECT_EQ(md.numVertices(), 4 + 3 + 3 + 4 + 3);
    }
};

TEST_F(V1ModelFileTest, LoadsTheMultiBodyFixture) {
    BaModelData md;
    ASSERT_TRUE(md.load(kFixture.c_str())) << newestMessage();
    EXPECT_FALSE(BtHasGlobalError());
    expectFixtureModel(md);
    // The texture name is the file's own, taken from its folder; its text is kept for the writers.
    const BaTexture& t = md.findMaterial(1)->textures.data[0];
    EXPECT_EQ(t.fileNameText, "skin.rgb");
    EXPECT_EQ(std::string(t.fileName.c_str()), kDataDir + "/skin.rgb");
    EXPECT_EQ(t.fileNameRead, t.fileName);
}

TEST_F(V1ModelFileTest, LoadsTheCompressedFixture) {
    if (BtFindInPath(BtStr("gunzip")).isNull()) GTEST_SKIP() << "gunzip is not installed";
    BaModelData md;
    std::string gz = kFixture + ".gz";
    ASSERT_TRUE(md.load(gz.c_str())) << newestMessage();
    expectFixtureModel(md);
}

TEST_F(V1ModelFileTest, LoaderReportsMissingAndBrokenFiles) {
    BaModelData md;
    EXPECT_FALSE(md.load("/nonexistent/dir/model.mdl"));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_TRUE(md.isEmpty());
    md.addRootBody();

    std::string dir = TestMakeScratchDir("v1model");
    ASSERT_FALSE(dir.empty());
    std::string path = std::string(dir) + "/broken.mdl";
    std::ofstream(path) << kHeader << "Q\n";
    BtGlobalMessages.clear();
    EXPECT_FALSE(md.load(path.c_str()));
    EXPECT_EQ(newestMessage(), "Unable to read '" + path + "'.");
    EXPECT_TRUE(md.isEmpty());
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(V1ModelFileTest, HeaderErrors) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Unable to read from file."},
        {std::string(80, 'Z') + "\nv1.30\n", "Unable to read from file."},
        {"Zan Graphic Model\nv1.30\n", "Invalid datafile type."},
        {"Zan Graphic Model File\n", "Unable to read version identifier."},
        {"Zan Graphic Model File\nx1.30\n", "Version identifier not found."},
        {"Zan Graphic Model File\nvx\n", "Unable to read datafile version number."},
        {"Zan Graphic Model File\nv2.50\n",
         "Unsupported datafile version 2.50. Application supports versions 1.00 through 2.00."},
        {"Zan Graphic Model File\nv0.99\n",
         "Unsupported datafile version 0.99. Application supports versions 1.00 through 2.00."},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        std::istringstream in(c.text);
        float version = -1.0f;
        EXPECT_FALSE(BaReadModelFileHeader(in, &version)) << c.text;
        EXPECT_EQ(newestMessage(), c.message) << c.text;
        EXPECT_EQ(version, -1.0f);

        BtGlobalMessages.clear();
        BaModelData md;
        EXPECT_FALSE(readText(md, c.text));
        std::vector<std::string> texts = allMessages();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "File is not a valid Zan Graphic Model File.");
        EXPECT_EQ(texts[1], c.message);
    }

    for (const char* good :
         {"Zan Graphic Model File\nv1.0\n", "Zan Graphic Model File\n  v 1.5", "Zan Graphic Model File\nv2.00\n",
          // As an editor on another system saves it: CR LF line ends, a byte-order mark.
          "Zan Graphic Model File\r\nv1.30\n", "\xEF\xBB\xBFZan Graphic Model File\r\nv1.30\r\n"}) {
        BtGlobalMessages.clear();
        std::istringstream in(good);
        float version = 0.0f;
        EXPECT_TRUE(BaReadModelFileHeader(in, &version)) << good;
        EXPECT_GE(version, 1.0f);
        std::istringstream again(good);
        EXPECT_TRUE(BaModelData::readFileVersion(again, nullptr));
    }

    float version = 0.0f;
    EXPECT_TRUE(BaModelData::readFileVersion(kFixture.c_str(), &version));
    EXPECT_FLOAT_EQ(version, 1.30f);
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaReadModelFileHeader("/nonexistent/model.mdl", &version));
    EXPECT_EQ(newestMessage(), "Unable to open '/nonexistent/model.mdl'.");
}

// Which reader the rest of the file goes to is decided on the version as written: one just
// below 2 whose float is 2.0 is a v1 file, one just above 2 is refused.
TEST_F(V1ModelFileTest, VersionsNearTwoAreJudgedAsWritten) {
    const std::string v1Body = "   X\n pelvis\n 1\n ReferenceSystemZero\n 0\n  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\n";
    struct Case {
        const char* version;
        bool ok;
        bool belowTwo;  // the version given out
    };
    const Case cases[] = {
        {"1.9999999999", true, true},
        {"1.99999997", true, true},
        {"1.99", true, true},
        {"2.0000000001", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string text = std::string("Zan Graphic Model File\nv") + c.version + "\n" + v1Body;
        BtGlobalMessages.clear();
        std::istringstream header(text);
        float version = -1.0f;
        EXPECT_EQ(BaReadModelFileHeader(header, &version), c.ok);
        if (c.ok) {
            EXPECT_EQ(version < 2.0f, c.belowTwo);
        }
        BtGlobalMessages.clear();
        BaModelData md;
        EXPECT_EQ(readText(md, text), c.ok) << newestMessage();
        if (c.ok) {
            EXPECT_EQ(md.numBodies(), 1);
            EXPECT_LT(md.fileVersion, 2.0f);
        }
    }
}

TEST_F(V1ModelFileTest, HeaderOnlyGivesTheRootAlone) {
    BaModelData md;
    ASSERT_TRUE(readText(md, kHeader));
    ASSERT_EQ(md.bodies.count, 1);
    EXPECT_EQ(md.bodies.data[0]->name(), "ReferenceSystemZero");
    EXPECT_EQ(md.bodies.data[0]->parentId(), -1);
    EXPECT_EQ(md.numBodies(), 0);
}

// Each message of the record reader once, with the record that provokes it.
TEST_F(V1ModelFileTest, RecordErrors) {
    const std::string undefined = "references an undefined body. (9)";
    struct Case {
        std::string tail;  // after base()
        std::string message;
        const char* version;
    };
    const std::vector<Case> cases = {
        {"Q\n", "Unknown object type 'Q'.", "1.30"},
        {"X\n name\n x\n", "Unable to read body data.", "1.30"},
        {"X\n again\n 1\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n", "Duplicate body id 1.", "1.30"},
        {"X\n zero\n 0\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n", "Duplicate body id 0.", "1.30"},
        {"X\n neg\n -3\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n",
         "Body id -3 is outside the supported range 0 to " + std::to_string(BaMaxBodyId) + ".", "1.30"},
        {"X\n big\n 2000000000\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n",
         "Body id 2000000000 is outside the supported range 0 to " + std::to_string(BaMaxBodyId) + ".", "1.30"},
        {"M 2 m\n9 0\n", "Unable to read material data.", "1.30"},
        {"M 1 again\n0\n", "Duplicate material id 1.", "1.30"},
        {"G 1 1\n77\n", "Unable to read lighting model data.", "1.30"},
        {"I 1 1\n55\n", "Unable to read light data.", "1.30"},
        {"B 1 x\n", "Unable to read bone data.", "1.30"},
        {"B 9 1\n0 0 0 1 1 1\n", "Bone has an unspecified body id (9).", "1.30"},
        {"B 1 9\n0 0 0 1 1 1\n", "Bone of body id (1) uses an unspecified material id (9).", "1.30"},
        {"F 1 1 x\n", "Unable to read polygon data.", "1.30"},
        {"F 3 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n", "Polygon has an undefined body id (3).", "1.30"},
        {"F -7 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n", "Polygon has an undefined body id (-7).", "1.30"},
        {"F 1 9 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n", "Polygon has an undefined material id (9).", "1.30"},
        {"F 1 1 3\n0 0 0 -1\n1 0 0 3 0.5 9 -1\n0 1 0 -1\n", "Polygon has a flex2 vertex effect that " + undefined,
         "1.30"},
        {"P 1 1 3\n",
         "The datafile version (1.05) does not supporttextured polygons.  Support for "
         "textured polygons beganwith version 1.10.",
         "1.05"},
        {"P 1 1 x\n", "Unable to read textured polygon data.", "1.30"},
        {"P 3 1 3\n0 0 0 0 0 -1\n1 0 1 0 0 -1\n0 1 0 1 0 -1\n", "Textured Polygon has an undefined body id (3).",
         "1.30"},
        {"P 1 9 3\n0 0 0 0 0 -1\n1 0 1 0 0 -1\n0 1 0 1 0 -1\n", "Textured Polygon has an undefined material id (9).",
         "1.30"},
        {"T 1 1 1\n",
         "The datafile version (1.10) does not supporttriangle meshes.  Support for "
         "triangle meshes beganwith version 1.20.",
         "1.10"},
        {"T 1 1 x\n", "Unable to read triangle mesh data.", "1.30"},
        {"T 3 1 1\n0 0 0 0 -1\n", "Triangle mesh has an undefined body id (3).", "1.30"},
        {"T 1 9 1\n0 0 0 0 -1\n", "Triangle mesh has an undefined material id (9).", "1.30"},
        {"t 1 1 1\n",
         "The datafile version (1.10) does not supporttextured triangle meshes.  Support "
         "for triangle meshes beganwith version 1.20.",
         "1.10"},
        {"t 1 1 x\n", "Unable to read textured triangle mesh data.", "1.30"},
        {"t 3 1 1\n0 0 0 0 0 0 -1\n", "Textured triangle mesh has an undefined body id (3).", "1.30"},
        {"t 1 9 1\n0 0 0 0 0 0 -1\n", "Textured triangle mesh has an undefined material id (9).", "1.30"},
        {"f 1 1 x\n", "Unable to read flexible polygon data.", "1.30"},
        {"f 3 1 1 2\n0 0 0 0 -1\n", "Flexible Polygon has an undefined body id (3).", "1.30"},
        {"f 1 9 1 2\n0 0 0 0 -1\n", "Flexible Polygon has an undefined material id (9).", "1.30"},
        {"m x\n", "Unable to read muscle data.", "1.30"},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaModelData md;
        std::istringstream in(base(c.version) + c.tail);
        float version = 0.0f;
        ASSERT_TRUE(BaReadModelFileHeader(in, &version));
        md.fileVersion = version;
        EXPECT_FALSE(md.readV1(in)) << c.tail;
        ASSERT_TRUE(BtHasGlobalError());
        // The record's own message, with the report of the last record read (material 1).
        std::string text = newestMessage();
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        EXPECT_NE(text.find("\n\nThe last successfully read object was:\nM   1  skin\n"), std::string::npos) << text;
    }
}

TEST_F(V1ModelFileTest, ReferenceErrorsOfOtherBodiesClearTheModel) {
    for (const char* tail : {"F 1 1 3\n0 0 0 -1\n1 0 0 3 0.5 9 -1\n0 1 0 -1\n"}) {
        BtGlobalMessages.clear();
        BaModelData md;
        std::istringstream in(base() + tail);
        ASSERT_TRUE(BaReadModelFileHeader(in, &md.fileVersion));
        EXPECT_FALSE(md.readV1(in));
        EXPECT_TRUE(md.isEmpty()) << tail;
        EXPECT_EQ(md.materials.count, 0);
    }
    // Another failed record leaves what was read before it.
    BtGlobalMessages.clear();
    BaModelData md;
    std::istringstream in(base() + "Q\n");
    ASSERT_TRUE(BaReadModelFileHeader(in, &md.fileVersion));
    EXPECT_FALSE(md.readV1(in));
    EXPECT_EQ(md.numBodies(), 2);
    EXPECT_EQ(md.bodies.data[2]->parent(), md.bodies.data[1]);
}

TEST_F(V1ModelFileTest, FirstRecordFailureAndStreamFailure) {
    BaModelData md;
    EXPECT_FALSE(readText(md, std::string(kHeader) + "Q\n"));
    std::vector<std::string> texts = allMessages();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Unable to read first object from file.");
    EXPECT_EQ(texts[1], "Unknown object type 'Q'.");
    EXPECT_TRUE(md.isEmpty());

    // A comment counts as a record: the report then shows nothing.
    BtGlobalMessages.clear();
    EXPECT_FALSE(readText(md, std::string(kHeader) + "# note\nQ\n"));
    EXPECT_EQ(newestMessage(), "Unknown object type 'Q'.\n\nThe last successfully read object was:\n");

    BtGlobalMessages.clear();
    std::istringstream failed(base());
    failed.setstate(std::ios_base::failbit);
    EXPECT_FALSE(md.readV1(failed));
    EXPECT_EQ(newestMessage(), "Error reading file.");
}

TEST_F(V1ModelFileTest, ReportShowsFiveLinesOfALongRecord) {
    // Six lines of polygon: the letter line and five vertices.
    std::string text = base() + "F 1 1 5\n0 0 0 -1\n1 0 0 -1\n1 1 0 -1\n0 1 0 -1\n0 2 0 -1\nQ\n";
    BaModelData md;
    EXPECT_FALSE(readText(md, text));
    std::string report = newestMessage();
    const std::string head = "Unknown object type 'Q'.\n\nThe last successfully read object was:\nF   1   1   5\n";
    ASSERT_EQ(report.rfind(head, 0), 0u) << report;
    std::string rest = report.substr(head.size());
    int lines = 0;
    for (char c : rest) lines += c == '\n';
    EXPECT_EQ(lines, 5);  // four vertex lines, then the note
    EXPECT_NE(rest.find("\n(subsequent lines omitted)\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("2.000000"), std::string::npos) << rest;

    // Five lines exactly: nothing omitted.
    BtGlobalMessages.clear();
    text = base() + "F 1 1 4\n0 0 0 -1\n1 0 0 -1\n1 1 0 -1\n0 1 0 -1\nQ\n";
    EXPECT_FALSE(readText(md, text));
    EXPECT_EQ(newestMessage().find("omitted"), std::string::npos);

    // After a body the report shows the body.
    BtGlobalMessages.clear();
    std::istringstream in(std::string(kHeader) + "X\n solo\n 1\n p\n 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\nQ\n");
    ASSERT_TRUE(BaReadModelFileHeader(in, &md.fileVersion));
    EXPECT_FALSE(md.readV1(in));
    EXPECT_NE(newestMessage().find("was:\n   X\n solo\n 1\n <NOT_YET_ASSIGNED>\n 0\n"), std::string::npos)
        << newestMessage();
}

TEST_F(V1ModelFileTest, ParentIdsMustNameBodiesWithoutCycles) {
    auto body = [](int id, int parent) {
        return "X\n b" + std::to_string(id) + "\n " + std::to_string(id) + "\n p\n " + std::to_string(parent) +
               "\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    };
    struct Case {
        std::string records;
        const char* message;
    };
    const Case cases[] = {
        {body(1, 7), "Could not find parent body 7 for child body 1."},
        {body(1, 0) + body(3, 2), "Could not find parent body 2 for child body 3."},
        {body(1, -1), "Body 1 has an invalid parent id."},
        {body(1, 1), "The parent ids of body 1 form a cycle."},
        {body(1, 0) + body(2, 3) + body(3, 4) + body(4, 2) + body(5, 4), "The parent ids of body 2 form a cycle."},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaModelData md;
        EXPECT_FALSE(readText(md, kHeader + c.records));
        EXPECT_EQ(allMessages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(md.isEmpty());
    }
}

TEST_F(V1ModelFileTest, TableSizingNamesAndComments) {
    // Id 120 in a fresh table of 50 slots grows it to 170; the read ends with 121.
    std::string text = std::string(kHeader) +
                       "# a comment that is much longer than eighty characters, so that nothing of it may be "
                       "read as records: X F P T Q\n"
                       "V 1 2 3 this unsupported record is skipped whole, X F Q\n"
                       "   X\n  left upper\tarm \n 120\n ReferenceSystemZero\n 0\n"
                       "1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
                       "#\n# the last line has no line end\n#";
    BaModelData md;
    ASSERT_TRUE(readText(md, text)) << newestMessage();
    ASSERT_EQ(md.bodies.count, 121);
    ASSERT_NE(md.bodies.data[120], nullptr);
    EXPECT_EQ(md.bodies.data[120]->name(), "left_upper\tarm");
    EXPECT_EQ(md.numBodies(), 1);
}

TEST_F(V1ModelFileTest, CancelEmptiesTheModel) {
    BtCancelCallback = [](std::intptr_t) { return true; };
    std::string text = base();
    for (int i = 0; i < 45; ++i) text += "# line\n";
    BaModelData md;
    EXPECT_FALSE(readText(md, text));
    EXPECT_EQ(newestMessage(), "Canceled.");
    EXPECT_TRUE(md.isEmpty());

    // Fewer than 40 records never ask.
    BtGlobalMessages.clear();
    EXPECT_TRUE(readText(md, base()));
}

TEST_F(V1ModelFileTest, WriteThenReadGivesTheSameModel) {
    BaModelData md;
    ASSERT_TRUE(md.load(kFixture.c_str()));
    std::string first = writeText(md);
    EXPECT_EQ(first.rfind("Zan Graphic Model File\nv1.30\n   X\n pelvis\n 1\n ReferenceSystemZero\n 0\n", 0), 0u)
        << first.substr(0, 200);
    EXPECT_NE(first.find("\nSF   1   1   4\n"), std::string::npos);

    BaModelData again;
    ASSERT_TRUE(readText(again, first)) << newestMessage();
    expectFixtureModel(again);
    // Written once more, the text is the same: nothing was lost or changed in between.
    EXPECT_EQ(writeText(again), first);

    // Lines have no v1 form.
    BaLine line;
    line.bodyId = 1;
    again.addLine(1, line);
    EXPECT_EQ(writeText(again), first);
}

TEST_F(V1ModelFileTest, SaveAndLoadPlainAndCompressed) {
    BaModelData md;
    ASSERT_TRUE(md.load(kFixture.c_str()));
    std::string dir = TestMakeScratchDir("v1model");
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> names{"copy.mdl"};
    if (!BtFindInPath(BtStr("gzip")).isNull()) names.push_back("copy.mdl.gz");
    for (const std::string& name : names) {
        std::string path = std::string(dir) + "/" + name;
        ASSERT_TRUE(md.saveV1(path.c_str())) << newestMessage();
        BaModelData back;
        ASSERT_TRUE(back.load(path.c_str())) << newestMessage();
        expectFixtureModel(back);
        std::remove(path.c_str());
    }
    // Nothing but the targets was left behind.
    EXPECT_TRUE(rmdir(dir.c_str()) == 0);

    BtGlobalMessages.clear();
    EXPECT_FALSE(md.saveV1("/nonexistent/dir/out.mdl"));
    EXPECT_EQ(newestMessage(), "Unable to open '/nonexistent/dir/out.mdl'.");
}

// A v2.00 model handed back to the v1 layout: what the layout has no record for is named
// once the file is written, and the save still succeeds.
TEST_F(V1ModelFileTest, SaveNamesWhatTheLayoutLeavesOut) {
    const std::string text =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: world\n  ID: 0\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.5 0 1\n"
        "    ROTATION: 0 0 0.7 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "BODY {\n  NAME: a\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n"
        "  }\n  PARENT_NAME: world\n}\n";
    BaModelData md;
    ASSERT_TRUE(readText(md, text)) << newestMessage();
    const std::string dir = TestMakeScratchDir("v1leftout");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/old.mdl";
    const std::string refText =
        "The output holds no reference body: the name \"world\" and the frame of the input's reference body are "
        "left out.";
    BtGlobalMessages.clear();
    ASSERT_TRUE(md.saveV1(path.c_str())) << newestMessage();
    EXPECT_EQ(allMessages(), std::vector<std::string>{refText});
    ASSERT_TRUE(BtGlobalMessages.head() && BtGlobalMessages.head()->isWarning());
    BaModelData back;
    ASSERT_TRUE(back.load(path.c_str())) << newestMessage();
    EXPECT_EQ(std::string(back.bodies.data[0]->name().c_str()), "ReferenceSystemZero");
    EXPECT_EQ(back.bodies.data[1]->baseFrame().m[3][1], 1.0f);

    // Every other kind the layout cannot hold, each with its count.
    BaLine line;
    line.bodyId = 1;
    md.addLine(1, line);
    md.addLine(1, line);
    md.sliderGroups.append(new BaMDSliderGroup());
    md.lengthUnits = "CENTIMETERS";
    md.combineVertexNormals = false;
    BaLight light;
    light.addPointLightDefaults();  // a specular colour and an attenuation among them
    md.addLight(light);
    BtGlobalMessages.clear();
    ASSERT_TRUE(md.saveV1(path.c_str())) << newestMessage();
    EXPECT_EQ(allMessages(),
              (std::vector<std::string>{
                  "The output holds no light specular colours or attenuations: 2 light attributes of the input "
                  "are left out.",
                  "The output holds no normal-combining setting: the input's COMBINE_VERTEX_NORMALS: false is left "
                  "out (the output reads back with normals combined).",
                  "The output holds no units: the length and angle units of the input are left out.",
                  "The output holds no slider groups: 1 slider groups of the input are left out.",
                  "The output holds no LINES: 2 lines of the input are left out.", refText}));

    // A model the layout holds whole is saved without a word.
    BaModelData whole;
    ASSERT_TRUE(whole.load(kFixture.c_str()));
    BtGlobalMessages.clear();
    ASSERT_TRUE(whole.saveV1(path.c_str())) << newestMessage();
    EXPECT_EQ(allMessages(), std::vector<std::string>{});
    std::remove(path.c_str());
    EXPECT_TRUE(rmdir(dir.c_str()) == 0);
}

// A material whose textures carry what the v1 texture entry has no place for (the entry
// holds the file name alone): a masked decal would read back opaque, an environment map as a
// flat decal. Each kind is named with its count of textures, by the file save and by the
// stream form alike, once the text is written; the stream form names the other kinds too.
TEST_F(V1ModelFileTest, SaveAndStreamNameWhatTexturesLeaveOut) {
    const std::string text =
        "Zan Graphic Model File\nv2.00\n"
        "MATERIAL {\n  NAME: fx\n  DIFFUSE: 1 1 1\n"
        "  TEXTURE {\n    NAME: /fx/rgb8.png\n    ALPHA_OVERRIDE_IMAGE: /fx/mask.png\n  }\n"
        "  TEXTURE {\n    NAME: /fx/sky.png\n    TYPE: 2D_ENV\n    UNIT: 1\n  }\n"
        "  TEXTURE {\n    NAME: /fx/room.png\n    TYPE: CUBE_ENV\n  }\n"
        "  TEXTURE {\n    NAME: /fx/plain.png\n    TYPE: 2D_DECAL\n    UNIT: 2\n  }\n}\n"
        "BODY {\n  NAME: a\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n"
        "  }\n  PARENT_NAME: GLOBAL\n}\n";
    BaModelData md;
    ASSERT_TRUE(readText(md, text)) << newestMessage();
    const std::vector<std::string> expected = {
        "The output holds no texture units: the units of 2 textures of the input are left out.",
        "The output holds no texture types: the types of 2 textures of the input are left out (they read back as 2D "
        "decals).",
        "The output holds no alpha-override images: the alpha-override images of 1 textures of the input are left "
        "out."};
    const std::string dir = TestMakeScratchDir("v1textures");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/old.mdl";
    BtGlobalMessages.clear();
    ASSERT_TRUE(md.saveV1(path.c_str())) << newestMessage();
    EXPECT_EQ(allMessages(), expected);
    // What the warnings name is what reads back otherwise.
    BaModelData back;
    ASSERT_TRUE(back.load(path.c_str())) << newestMessage();
    const BaMaterial* m = back.findMaterial("fx");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->textures.count, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m->textures.data[k].type, 0);
        EXPECT_EQ(m->textures.data[k].unit, -1);
        EXPECT_TRUE(m->textures.data[k].alphaOverrideImage.isNull());
    }

    BtGlobalMessages.clear();
    std::ostringstream out;
    ASSERT_TRUE(md.writeV1(out));
    EXPECT_EQ(allMessages(), expected);
    EXPECT_EQ(out.str(), fileText(path));

    // The stream form names lines, as the file save does; a failed stream names nothing.
    BaLine line;
    line.bodyId = 1;
    md.addLine(1, line);
    BtGlobalMessages.clear();
    std::ostringstream withLine;
    ASSERT_TRUE(md.writeV1(withLine));
    EXPECT_EQ(allMessages().back(), "The output holds no LINES: 1 lines of the input are left out.");
    BtGlobalMessages.clear();
    std::ostringstream failed;
    failed.setstate(std::ios_base::badbit);
    EXPECT_FALSE(md.writeV1(failed));
    EXPECT_EQ(allMessages(), std::vector<std::string>{"Unable to write header id."});
    std::remove(path.c_str());
    EXPECT_TRUE(rmdir(dir.c_str()) == 0);
}

// A lighting model's record holds its attenuation's constant and linear terms only: a
// quadratic term is named once written, and reads back as 0.
TEST_F(V1ModelFileTest, SaveNamesTheQuadraticAttenuationOfALightingModel) {
    BaModelData md;
    ASSERT_TRUE(md.load(kFixture.c_str()));
    BaLightingModel model;
    model.id = 1;
    model.attributes.append(new BaLightAttenuationAttr(1.0f, 0.5f, 0.25f));
    md.addLightingModel(model);
    BaLightingModel plain;
    plain.id = 2;
    plain.attributes.append(new BaLightAttenuationAttr(1.0f, 0.5f, 0.0f));
    md.addLightingModel(plain);
    BtGlobalMessages.clear();
    std::ostringstream out;
    ASSERT_TRUE(md.writeV1(out)) << newestMessage();
    EXPECT_EQ(allMessages(),
              std::vector<std::string>{"The output holds no quadratic attenuations of lighting models: the "
                                       "quadratic terms of 1 attenuation attributes of the input are left "
                                       "out."});
    BaModelData back;
    ASSERT_TRUE(readText(back, out.str())) << newestMessage();
    int attenuations = 0;
    for (BtListIterator<BaLightingModel*> it(back.lightingModels); it; ++it)
        for (BtListIterator<Ba_LightAttr*> a((*it)->attributes); !a.atEnd(); ++a)
            if (const auto* at = dynamic_cast<const BaLightAttenuationAttr*>(*a); at && at->linear == 0.5f) {
                EXPECT_EQ(at->quadratic, 0.0f);
                ++attenuations;
            }
    EXPECT_EQ(attenuations, 2);
}

TEST_F(V1ModelFileTest, WriterStopsAtAFailingStream) {
    BaModelData md;
    ASSERT_TRUE(md.load(kFixture.c_str()));
    std::ostringstream out;
    out.setstate(std::ios_base::badbit);
    EXPECT_FALSE(md.writeV1(out));
    EXPECT_EQ(newestMessage(), "Unable to write header id.");

    // A name it refuses fails the stream as well, before anything is written.
    BtGlobalMessages.clear();
    md.bodies.data[1]->setName(BtStr("two\nlines"));
    std::ostringstream refused;
    EXPECT_FALSE(md.writeV1(refused));
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    EXPECT_TRUE(refused.fail());
    EXPECT_EQ(refused.str(), "");
}

TEST_F(V1ModelFileTest, EveryPrefixOfTheFixtureReadsOrFailsCleanly) {
    const std::string text = fileText(kFixture);
    ASSERT_FALSE(text.empty());
    int succeeded = 0;
    for (size_t n = 0; n <= text.size(); ++n) {
        BtGlobalMessages.clear();
        BaModelData md;
        bool ok = readText(md, text.substr(0, n));
        EXPECT_EQ(ok, !BtHasGlobalError()) << n;
        if (ok)
            ++succeeded;
        else
            EXPECT_TRUE(md.isEmpty()) << n;
    }
    EXPECT_GT(succeeded, 0);
    // With an extra byte that starts no record; a control byte is shown escaped.
    BaModelData md;
    BtGlobalMessages.clear();
    EXPECT_FALSE(readText(md, text + "\x01"));
    EXPECT_EQ(newestMessage().rfind("Unknown object type '\\x01'.\n", 0), 0u) << newestMessage();
    BtGlobalMessages.clear();
    EXPECT_FALSE(readText(md, text + std::string(1, '\0')));
    EXPECT_EQ(newestMessage().rfind("Unknown object type '\\x00'.\n", 0), 0u) << newestMessage();
}

// The fixture ends with a muscle: without its final line feed the muscle's id line is cut,
// and so is the file.
TEST_F(V1ModelFileTest, LastMuscleWithoutLineEndIsCut) {
    std::string text = fileText(kFixture);
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    BaModelData md;
    EXPECT_FALSE(readText(md, text));
    const std::vector<std::string> texts = allMessages();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Error reading muscle data.");
    EXPECT_EQ(texts[0].rfind("Unable to read muscle data.\n", 0), 0u) << texts[0];
    EXPECT_TRUE(md.isEmpty());
}

// Only a polygon's flex2 references are checked while reading: the other records that name
// a body besides their own (flex2 weights of the other element kinds, the other body of a
// flexible polygon, a muscle's bodies) read whatever the id, and are written back as read.
// The steps after the read decide: the conversion to a description refuses a skin weight
// that names no body, and warns of the muscles it has no record for.
TEST_F(V1ModelFileTest, OtherBodyIdsWithoutBodyReadAndTheSaveDecides) {
    const std::string path = kDataDir + "/v1_undefined_refs.mdl";
    BaModelData md;
    ASSERT_TRUE(md.load(path.c_str())) << newestMessage();
    EXPECT_EQ(allMessages(), std::vector<std::string>{});
    auto flex2Of = [](const auto& vertices, int i) {
        const BaVertexEffects& fx = vertices.data[i].effects;
        return fx.count == 1 && fx.data[0]->kind == Ba_VertexEffect::Flex2
                   ? static_cast<const BaVertexFlex2Effect*>(fx.data[0])->bodyId
                   : -1;
    };
    ASSERT_EQ(md.texturedPolygons.size(), 1u);
    EXPECT_EQ(flex2Of(md.texturedPolygons[0]->vertices, 0), 7);
    ASSERT_EQ(md.tMeshes.size(), 1u);
    EXPECT_EQ(flex2Of(md.tMeshes[0]->vertices, 0), 8);
    ASSERT_EQ(md.texturedTMeshes.size(), 1u);
    EXPECT_EQ(flex2Of(md.texturedTMeshes[0]->vertices, 0), 9);
    ASSERT_EQ(md.flexiblePolygons.size(), 1u);
    EXPECT_EQ(flex2Of(md.flexiblePolygons[0]->vertices, 2), 10);
    EXPECT_EQ(md.flexiblePolygons[0]->otherBodyId, 12);
    ASSERT_EQ(md.muscles.size(), 1u);
    EXPECT_EQ(md.muscles[0]->bodyIds.count, 2);
    EXPECT_TRUE(md.muscles[0]->hasBodyId(11));

    const std::string written = writeText(md);
    BaModelData back;
    ASSERT_TRUE(readText(back, written)) << newestMessage();
    EXPECT_EQ(writeText(back), written);

    const std::string dir = TestMakeScratchDir("v1_undefined_refs.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    BtGlobalMessages.clear();
    EXPECT_FALSE(md.saveV2(target.c_str()));
    EXPECT_EQ(allMessages(), (std::vector<std::string>{
                                 "Unable to convert to zan format v2.0.",
                                 "Body \"arm\" (id 1) has skin weights towards body id 7, which names no body.",
                             }));
    EXPECT_FALSE(std::filesystem::exists(target));

    // Without those skin weights the save writes the file and warns of the muscle and the
    // flexible polygon, which the description has no record for.
    BtGlobalMessages.clear();
    BaModelData rest;
    ASSERT_TRUE(readText(rest, base() + "f 1 1 3 12\n0 0 0 3 -1\n0 0 1 3 -1\n0 0 0 4 -1\nm 1 calf\n 1 11\n"))
        << newestMessage();
    EXPECT_TRUE(rest.saveV2(target.c_str()));
    EXPECT_EQ(allMessages(),
              (std::vector<std::string>{
                  "The output holds no flexible polygons: 1 flexible polygons of the input are left out.",
                  "The output holds no muscles: 1 muscles of the input are left out."}));
    EXPECT_TRUE(std::filesystem::exists(target));
}

// The editing steps of the model data take such ids as they come: they renumber, copy,
// move and weigh the model without reading outside it, and leave the ids that name no body
// as they were.
TEST_F(V1ModelFileTest, EditingStepsKeepOtherBodyIdsWithoutBody) {
    BaModelData md;
    ASSERT_TRUE(md.load((kDataDir + "/v1_undefined_refs.mdl").c_str())) << newestMessage();
    BaModelData copy(md);
    md.includeModel(copy, 100, "_c");
    md.changeBodyId(1, 3);
    md.swapBodyIds(3, 101);
    md.assignPolygonsToDominantBodies();
    md.spreadFlexWeights(BtDoubleLinkedList(), 0.01f);
    md.localizeGeometry();
    md.triangulate();
    EXPECT_FALSE(BtHasError(BtGlobalMessages)) << newestMessage();
    ASSERT_EQ(md.muscles.size(), 1u);
    EXPECT_TRUE(md.muscles[0]->hasBodyId(11));
    ASSERT_EQ(md.flexiblePolygons.size(), 1u);
    EXPECT_EQ(md.flexiblePolygons[0]->otherBodyId, 12);
    const std::string written = writeText(md);
    BaModelData back;
    EXPECT_TRUE(readText(back, written)) << newestMessage();
}
TEST_F(V1ModelFileTest, CrLfLineEndsAfterTheHeader) {
    // The header line itself must end in a bare line feed; the records may use CR LF.
    std::string text = base();
    std::string crlf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i > 22) crlf += '\r';
        crlf += text[i];
    }
    crlf +=
        "T 2 1 4\r\n0 0 0 0 -1\r\n0 1 0 0 -1\r\n1 0 1 0 3 0.5 1 -1\r\n0 1 1 0 -1\r\n"
        "m 1 arm\r\n 1 2\r\n# done\r\n";
    BaModelData md;
    ASSERT_TRUE(readText(md, crlf)) << newestMessage();
    EXPECT_EQ(md.numBodies(), 2);
    EXPECT_EQ(md.bodies.data[1]->name(), "a");
    EXPECT_EQ(md.bodies.data[2]->parent(), md.bodies.data[1]);
    ASSERT_EQ(md.tMeshes.size(), 1u);
    EXPECT_EQ(md.tMeshes[0]->vertices.count, 4);
    ASSERT_EQ(md.muscles.size(), 1u);
    EXPECT_EQ(md.muscles[0]->bodyIds.count, 2);
}

TEST_F(V1ModelFileTest, HugeCountsFailWithoutSizingAnything) {
    struct Case {
        const char* tail;
        const char* message;
    };
    const Case cases[] = {
        {"F 1 1 2147483647\n0 0 0 -1\n", "Unable to read polygon data."},
        {"F 1 1 -5\n", "Unable to read polygon data."},
        {"SP 1 1 2000000000\n", "Unable to read textured polygon data."},
        {"T 1 1 2000000000\n0 0 0 0 -1\n", "Unable to read triangle mesh data."},
        {"t 1 1 2000000000\n", "Unable to read textured triangle mesh data."},
        {"f 1 1 2000000000 2\n", "Unable to read flexible polygon data."},
        {"F 1 1 3\n0 0 0 3 0.5 2147483647 -1\n1 0 0 -1\n0 1 0 -1\n",
         "Polygon has a flex2 vertex effect that references an undefined body. (2147483647)"},
        {"B 2147483647 1\n0 0 0 1 1 1\n", "Bone has an unspecified body id (2147483647)."},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaModelData md;
        EXPECT_FALSE(readText(md, base() + c.tail)) << c.tail;
        EXPECT_EQ(newestMessage().rfind(c.message, 0), 0u) << newestMessage();
        EXPECT_TRUE(md.isEmpty());
    }
}

// An output buffer that takes a fixed number of characters and then fails.
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(size_t limit) : left(limit) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        if (left == 0) return traits_type::eof();
        --left;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        std::streamsize taken = std::min<std::streamsize>(n, static_cast<std::streamsize>(left));
        left -= static_cast<size_t>(taken);
        return taken;
    }

private:
    size_t left;
};

TEST_F(V1ModelFileTest, WriterNamesTheKindItFailedOn) {
    BaModelData md;
    ASSERT_TRUE(md.load(kFixture.c_str()));
    const std::string full = writeText(md);
    // A failure inside the first record of each kind gives the kind's message.
    struct Case {
        const char* recordStart;
        const char* message;
    };
    const Case cases[] = {
        {"Zan Graphic", "Unable to write header id."}, {"v1.30", "Unable to write header version."},
        {"   X\n pelvis", "Unable to write body."},    {"   X\n spine", "Unable to write body."},
        {"M   1", "Unable to write material."},        {"G   1", "Unable to write lighting model."},
        {"I   1", "Unable to write light."},           {"\nB ", "Unable to write bone data."},
        {"\nT ", "Unable to write triangle mesh."},    {"\nt ", "Unable to write textured triangle mesh."},
        {"\nSF ", "Unable to write polygon."},         {"\nP ", "Unable to write textured polygon."},
        {"\nf ", "Unable to write flexible polygon."}, {"\nm ", "Unable to write muscle."},
    };
    for (const Case& c : cases) {
        size_t at = full.find(c.recordStart);
        ASSERT_NE(at, std::string::npos) << c.recordStart;
        if (c.recordStart[0] == '\n') ++at;
        BtGlobalMessages.clear();
        LimitedBuf buf(at + 2);
        std::ostream out(&buf);
        EXPECT_FALSE(md.writeV1(out)) << c.recordStart;
        EXPECT_EQ(newestMessage(), c.message) << c.recordStart;
    }
}

TEST_F(V1ModelFileTest, LoadsAVersionTwoDescription) {
    std::string dir = TestMakeScratchDir("v1model");
    ASSERT_FALSE(dir.empty());
    std::string path = std::string(dir) + "/model.mdl";
    std::ofstream(path) << "Zan Graphic Model File\nv2.00\n"
                           "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0 0\n}\n"
                           "BODY {\n  NAME: pelvis\n  ID: 4\n  PARENT_NAME: GLOBAL\n"
                           "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 1\n    ROTATION: 0 0 0 Z Y X\n  }\n}\n";
    BaModelData md;
    ASSERT_TRUE(md.load(path.c_str())) << newestMessage();
    EXPECT_FLOAT_EQ(md.fileVersion, 2.0f);
    ASSERT_EQ(md.bodies.count, 5);
    ASSERT_NE(md.bodies.data[4], nullptr);
    EXPECT_EQ(md.bodies.data[4]->name(), "pelvis");
    EXPECT_EQ(md.bodies.data[4]->parent(), md.bodies.data[0]);
    EXPECT_EQ(md.materials.count, 1);

    // A description that fails leaves an empty model.
    std::ofstream(path) << "Zan Graphic Model File\nv2.00\nNONSENSE: 1\n";
    BtGlobalMessages.clear();
    EXPECT_FALSE(md.load(path.c_str()));
    EXPECT_TRUE(md.isEmpty());
    EXPECT_EQ(newestMessage(), "Unable to read '" + path + "'.");
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

}  // namespace

// Each odd name set through the model data's setters, saved as a description and as a v1
// file: the save either refuses it with an error and leaves the target as it was, or
// writes a file that reads back with the same name (a blank in a body name reads back as
// "_": the one change made on purpose).
TEST_F(V1ModelFileTest, OddNamesAreRefusedOrReadBack) {
    const std::string dir = TestMakeScratchDir("v1_odd_names.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    struct Writer {
        const char* label;
        bool (BaModelData::*save)(const char*) const;
        bool v1;
    };
    const Writer writers[] = {{"saveV2", &BaModelData::saveV2, false}, {"saveV1", &BaModelData::saveV1, true}};
    enum { Body, Material, Texture };
    for (const Writer& w : writers) {
        for (int field : {Body, Material, Texture}) {
            for (const std::string& odd : mdio::kOddNames) {
                SCOPED_TRACE(std::string(w.label) + ", field " + std::to_string(field) + " named \"" + odd + "\"");
                BtGlobalMessages.clear();
                BaModelData md;
                ASSERT_TRUE(readText(md, base() + "M 2 cloth\n100 1 \"t.png\"\n-1\n0\n")) << newestMessage();
                const BtStr name(odd.c_str(), static_cast<int>(odd.size()));
                BaTexture& texture = md.findMaterial(2)->textures.data[0];
                if (field == Body) md.bodies.data[1]->setName(name);
                if (field == Material) md.findMaterial(2)->name = name;
                if (field == Texture) texture.fileName = name;
                {
                    std::ofstream(target) << "old";
                }
                BtGlobalMessages.clear();
                if (!(md.*w.save)(target.c_str())) {
                    const std::vector<std::string> messages = allMessages();
                    ASSERT_FALSE(messages.empty());
                    // The save's refusal, or the conversion's own for the parent word.
                    const std::string& reason = messages.back();
                    EXPECT_TRUE(reason.find(" cannot be written: ") != std::string::npos ||
                                reason == "Body name \"GLOBAL\" is reserved for the root of the body tree.")
                        << testing::PrintToString(messages);
                    EXPECT_EQ(fileText(target), "old");
                    continue;
                }
                BaModelData back;
                ASSERT_TRUE(back.load(target.c_str())) << newestMessage() << "\n" << fileText(target);
                std::string expected = odd;
                BtStr got;
                if (field == Body) {
                    std::replace(expected.begin(), expected.end(), ' ', '_');
                    got = back.bodies.data[1]->name();
                } else if (field == Material) {
                    got = back.findMaterial(2)->name;
                } else {
                    // Both readers keep the name as written beside the one joined to the
                    // file's folder; an empty v1 name, which no folder is joined to, stands as it is.
                    const BaTexture& t = back.findMaterial(2)->textures.data[0];
                    got = t.fileNameText.isNull() ? t.fileName : t.fileNameText;
                }
                EXPECT_EQ(std::string(got.c_str(), got.length()), expected);
            }
        }
    }
    // The root's name stands only in its children's parent line; a line end there would
    // end that line early.
    {
        BtGlobalMessages.clear();
        BaModelData md;
        ASSERT_TRUE(readText(md, base())) << newestMessage();
        md.bodies.data[0]->setName("root\nline");
        std::ofstream(target) << "old";
        EXPECT_FALSE(md.saveV1(target.c_str()));
        EXPECT_EQ(fileText(target), "old");
    }
    // An empty texture name, which a description refuses, has a v1 form that reads back.
    {
        BtGlobalMessages.clear();
        BaModelData md;
        ASSERT_TRUE(readText(md, base() + "M 2 cloth\n100 1 \"\"\n-1\n0\n")) << newestMessage();
        ASSERT_TRUE(md.saveV1(target.c_str())) << newestMessage();
        EXPECT_NE(fileText(target).find("\n100 1 \"\"\n"), std::string::npos) << fileText(target);
        BaModelData back;
        ASSERT_TRUE(back.load(target.c_str())) << newestMessage();
        ASSERT_NE(back.findMaterial(2), nullptr);
        ASSERT_EQ(back.findMaterial(2)->textures.count, 1);
        const BtStr name = back.findMaterial(2)->textures.data[0].fileName;
        EXPECT_FALSE(name.isNull());
        EXPECT_EQ(name, "");
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.mdl"});
    std::filesystem::remove_all(dir);
}
