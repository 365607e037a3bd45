// The model description writer: the exact layout of every record kind, the round trip
// through the reader, and saving (plain and compressed, beside the target, failures).
#include <gtest/gtest.h>

#include <limits>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/comma_locale.h"

using mdio::Doc;
using mdio::ReadFile;
using mdio::ReadText;
using mdio::ScratchDir;
using mdio::TakeMessages;
using mdio::WriteFile;
using mdio::WriteText;
using Messages = std::vector<std::string>;

namespace {

// The fixture path joins the VARNEL_TEST_DATA_DIR definition with the file name by string-literal
// concatenation, so the definition must expand to a string literal.
const std::string kFixture = VARNEL_TEST_DATA_DIR "/md_full.mdl";
// The identifier and version lines start every written description.
const std::string kIdent = "Zan Graphic Model File\nv2.00\n";
// The units block with inches and radians is what a model with no units of its own writes. Every
// written text carries it, even for an empty model.
const std::string kUnits = "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n";
// kHead is the whole output for an empty model. Expected texts build on it.
const std::string kHead = kIdent + kUnits;

// A nullptr name or parent leaves that field unset. The failure tests rely on that to build
// records the writer refuses.
BaMDBody MakeBody(const char* name, const char* parent) {
    BaMDBody body;
    body.name = name;
    body.parentName = parent;
    return body;
}

// Sets an environment variable for the life of the object, then restores it.
class EnvSetting {
public:
    // The old value is copied into m_old before setenv runs, because setenv may invalidate the
    // storage that getenv's pointer refers to.
    EnvSetting(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value, 1);
    }
    // If the variable was set before, its value is restored; otherwise it is removed, so a
    // variable that did not exist is not left behind with an empty value.
    ~EnvSetting() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// The names are sorted so they can be compared with a fixed list whatever order the directory
// iterator gives. Save tests use this to show that no temporary file is left beside the target.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The fixture must already be in the writer's exact layout: reading and writing it back has to
// give the same bytes.
TEST(MdWriter, FixtureRoundTripsByteForByte) {
    const std::string text = ReadFile(kFixture);
    ASSERT_FALSE(text.empty());
    BaMDModel model;
    ASSERT_TRUE(ReadText(model, text)) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(WriteText(model), text);

    // The written text reads back to the same description.
    BaMDModel again;
    ASSERT_TRUE(ReadText(again, WriteText(model)));
    EXPECT_EQ(WriteText(again), text);

    // CR LF line ends, after the identifier line or on every line as an editor on another
    // system saves them (the identifier's CR is its line end's, not part of it), and a
    // missing final line end change nothing.
    const size_t body = text.find('\n') + 1;
    BaMDModel crlf;
    ASSERT_TRUE(ReadText(crlf, text.substr(0, body) + WithCrLf(text.substr(body))))
        << testing::PrintToString(TakeMessages());
    EXPECT_EQ(WriteText(crlf), text);
    BaMDModel allCrlf;
    EXPECT_TRUE(ReadText(allCrlf, WithCrLf(text))) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(WriteText(allCrlf), text);
    BaMDModel open;
    // Dropping the last character removes the final newline, since the fixture ends with one. The
    // writer puts it back.
    ASSERT_TRUE(ReadText(open, text.substr(0, text.size() - 1)));
    EXPECT_EQ(WriteText(open), text);
}

// A program that selected a comma-decimal locale reads and writes descriptions exactly
// as one in the C locale: the fixture, a save and a load of a file, and the message of
// an unsupported version.
TEST(MdWriter, CommaLocaleChangesNoNumber) {
    ScratchDir dir;
    ASSERT_TRUE(TestSelectCommaLocale(dir.path())) << "no comma-decimal locale could be had (localedef missing?)";
    const std::string text = ReadFile(kFixture);
    BaMDModel model;
    EXPECT_TRUE(ReadText(model, text)) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(WriteText(model), text);
    const std::string path = dir.file("saved.mdl");
    EXPECT_TRUE(model.save(path.c_str()));
    EXPECT_EQ(ReadFile(path), text);
    BaMDModel loaded;
    EXPECT_TRUE(loaded.load(path.c_str(), true));
    EXPECT_EQ(WriteText(loaded), text);
    BaMDModel old;
    EXPECT_FALSE(ReadText(old, "Zan Graphic Model File\nv1.50\n"));
    Messages messages = TakeMessages();
    // The C locale is restored before the message is compared, so later tests in the same process
    // do not run in the comma locale. The messages were already taken as strings.
    setlocale(LC_ALL, "C");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Unsupported datafile version 1.50. Application supports version 2.00."),
              messages.end())
        << testing::PrintToString(messages);
}

TEST(MdWriter, LayoutOfEachRecordKind) {
    struct Case {
        const char* what;
        std::string input;   // description body read first
        std::string output;  // the whole text written back
    };
    // This is a minimal body with the defaults the writer spells out: a zero translation and
    // rotation, with the rotation order Z Y X.
    const std::string body =
        "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n"
        "  }\n  PARENT_NAME: GLOBAL\n}\n";
    const std::string material = "MATERIAL {\n  NAME: m\n}\n";
    const std::string vertices = "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n";
    const std::string bonesOnly =
        "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
        "    BONES {\n      0 0 0 1 1 1\n    }\n  }\n}\n";
    const std::string withPolygon =
        "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
        "    BONES {\n      0 0 0 1 1 1\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    // Each input is wrapped by Doc before it is read, while each output is the complete written
    // text. The cases check the following normalizations: NO becomes false; the rotation letters x
    // z y are written in upper case; sliders are sorted and deduplicated (b a b becomes a b); and,
    // at the default precision of six, 0.00001 is written 1e-05, 123456.7 is written 123457 and
    // 15000000000 is written 1.5e+10.
    const std::vector<Case> cases = {
        {"empty description", "", kHead},
        {"flags", "BODIES: EXTERNAL\nMATERIALS: EXTERNAL\nCOMBINE_VERTEX_NORMALS: NO\n",
         kIdent + "BODIES: EXTERNAL\nMATERIALS: EXTERNAL\nCOMBINE_VERTEX_NORMALS: false\n" + kUnits},
        {"external bodies drop bodies, bones and bone-only geometry",
         "BODIES: EXTERNAL\n" + body + material + vertices + bonesOnly + withPolygon,
         kIdent + "BODIES: EXTERNAL\n" + kUnits + material + vertices +
             "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n      1 2 3\n"
             "    }\n  }\n}\n"},
        {"external materials keep the rest", "MATERIALS: EXTERNAL\n" + body + material + vertices + bonesOnly,
         kIdent + "MATERIALS: EXTERNAL\n" + kUnits + body + vertices + bonesOnly},
        {"a group holding nothing is written with its material only",
         body + material + vertices +
             "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n  }\n}\n",
         kHead + body + material + vertices +
             "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n  }\n}\n"},
        {"numbers in the stream's default notation",
         "BODY {\n  NAME: a\n  ID: -3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.00001 1000000 -0\n"
         "    ROTATION: 0.33333333 123456.7 15000000000 x z y\n  }\n  PARENT_NAME: GLOBAL\n}\n",
         kHead + "BODY {\n  NAME: a\n  ID: -3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1e-05 1e+06 -0\n"
                 "    ROTATION: 0.333333 123457 1.5e+10 X Z Y\n  }\n  PARENT_NAME: GLOBAL\n}\n"},
        {"texture unit 0 and type 2D_DECAL write nothing; S_ATTRIBUTES means 2D_ENV",
         "MATERIAL {\n  NAME: m\n  SHININESS: 5\n  TEXTURE {\n    NAME: /t/a.rgb\n    UNIT: 0\n    TYPE: 2d_decal\n  "
         "}\n"
         "  TEXTURE {\n    NAME: /t/b.rgb\n    S_ATTRIBUTES {\n    }\n  }\n}\n",
         kHead + "MATERIAL {\n  NAME: m\n  SHININESS: 5\n  TEXTURE {\n    NAME: /t/a.rgb\n  }\n"
                 "  TEXTURE {\n    NAME: /t/b.rgb\n    TYPE: 2D_ENV\n  }\n}\n"},
        {"sliders sorted, empty slider list kept",
         "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    b\n    a\n    b\n  }\n}\nSLIDER_GROUP {\n  NAME: h\n}\n",
         kHead + "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    a\n    b\n  }\n}\nSLIDER_GROUP {\n  NAME: h\n  SLIDERS "
                 "{\n  }\n}\n"},
        {"vertex set without name or coordinates", "VERTICES {\n}\n", kHead + "VERTICES {\n}\n"},
        {"blend effects before flex effects, in list order",
         "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\nVERTICES {\n  NAME: v\n  EFFECTS {\n"
         "    FLEX {\n      BODY: a\n      WEIGHTS {\n        1 1\n      }\n    }\n"
         "    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n      VECTORS {\n        1 2 3 4\n      }\n    }\n"
         "    FLEX {\n      BODY: b\n    }\n  }\n}\n",
         kHead + "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\nVERTICES {\n  NAME: v\n  EFFECTS {\n"
                 "    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n      VECTORS {\n        1 2 3 4\n      "
                 "}\n    }\n"
                 "    FLEX {\n      BODY: a\n      WEIGHTS {\n        1 1\n      }\n    }\n"
                 "    FLEX {\n      BODY: b\n      WEIGHTS {\n      }\n    }\n  }\n}\n"},
        {"LINE_WIDTH after the lists, when it is not 1",
         body + material + vertices +
             "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n    LINE_WIDTH: 4\n"
             "    LINES {\n      1 2\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: m\n    LINE_WIDTH: 1\n"
             "    LINES {\n      2 3\n    }\n  }\n}\n",
         kHead + body + material + vertices +
             "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n    LINES {\n      1 2\n    "
             "}\n"
             "    LINE_WIDTH: 4\n  }\n  MATERIAL_GROUP {\n    MATERIAL: m\n    LINES {\n      2 3\n    }\n  }\n}\n"},
        {"includes last, an empty suffix keeps its blank",
         "INCLUDE {\n  FILE_NAME: /m/arm.mdl\n}\nINCLUDE {\n  FILE_NAME: /m/leg.mdl\n  BODY_ID_OFFSET: -7\n"
         "  BODY_NAME_SUFFIX: _L\n}\n",
         kHead + "INCLUDE {\n  FILE_NAME: /m/arm.mdl\n  BODY_ID_OFFSET: 0\n  BODY_NAME_SUFFIX: \n}\n"
                 "INCLUDE {\n  FILE_NAME: /m/leg.mdl\n  BODY_ID_OFFSET: -7\n  BODY_NAME_SUFFIX: _L\n}\n"},
    };
    // The second read and write must reproduce the first written text. This shows that each
    // normalized output is stable and does not change again on another pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDModel model;
        ASSERT_TRUE(ReadText(model, Doc(c.input))) << testing::PrintToString(TakeMessages());
        const std::string written = WriteText(model);
        EXPECT_EQ(written, c.output);
        BaMDModel back;
        ASSERT_TRUE(ReadText(back, written)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(WriteText(back), written);
    }

    // What reads back differently: the texture unit 0 (unset). The line width reads back.
    BaMDModel model;
    // These two cases are not covered by the loop. A LINE_WIDTH of 4 in a group with no lists must
    // still read back, and a texture UNIT of 0, which writes nothing, reads back as -1, the unset
    // value.
    ASSERT_TRUE(ReadText(model, Doc(body + material + vertices +
                                    "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
                                    "    LINE_WIDTH: 4\n  }\n}\nMATERIAL {\n  NAME: n\n  TEXTURE {\n    NAME: /x\n"
                                    "    UNIT: 0\n  }\n}\n")));
    BaMDModel back;
    ASSERT_TRUE(ReadText(back, WriteText(model)));
    EXPECT_EQ(back.geometries.data[0]->materialGroup(0)->lineWidth, 4);
    EXPECT_EQ(back.materials.data[1]->textures.data[0].unit, -1);
}

TEST(MdWriter, NumbersAreWrittenAsTheStreamWritesThem) {
    // Random bit patterns and short decimals of every magnitude, ties and powers of ten.
    std::vector<float> values = {0.0f, -0.0f, 1e-4f, 9.99999e-5f, 0.0001f, 999999.5f, 999999.4f, 100000.5f, 1e6f,
                                 123456.5f, 0.5f, 2.5f, 1.0000005f, -7.25f, 3.4e38f, 1e-38f, 1e-45f,
                                 // Just below a power of ten: six digits round up to the next one.
                                 999999.6f, 99999.97f, 9.9999996f, -0.099999996f, 0.00099999995f};
    // A fixed seed makes the 20000 rounds the same on every run, so a failure can be reproduced.
    std::mt19937 random(2026);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        float f;
        // Any 32-bit pattern is taken as a float. Infinities and NaNs are dropped because the
        // writer refuses non-finite numbers.
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) values.push_back(f);
        // This gives a short decimal: an integer in [-1000000, 1000000] divided by 10^k, with k
        // from 0 to 11. For example, 123456 with k = 3 gives 123.456.
        values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) /
                         static_cast<float>(std::pow(10.0, static_cast<double>(random() % 12))));
    }
    while (values.size() % 3) values.push_back(1.0f);
    BaMDVertices set;
    set.name = "v";
    std::ostringstream expected;
    expected << kHead << "VERTICES {\n  NAME: v\n  COORDINATES {\n";
    for (std::size_t i = 0; i < values.size(); i += 3) {
        set.coordinates.append(BtPoint(values[i], values[i + 1], values[i + 2]));
        expected << "    " << values[i] << ' ' << values[i + 1] << ' ' << values[i + 2] << '\n';
    }
    expected << "  }\n}\n";
    BaMDModel model;
    model.addVertices(set);
    EXPECT_EQ(WriteText(model), expected.str());
}

TEST(MdWriter, RotationOrderEntriesOutsideTheAxesWriteNothing) {
    BaMDModel model;
    BaMDBody body = MakeBody("a", "GLOBAL");
    // The order is cleared and refilled as 2, 0, 7. 7 is not an axis, so only two entries would
    // produce a letter.
    body.coordSystem.rotationOrder.clear();
    body.coordSystem.rotationOrder.append(2);
    body.coordSystem.rotationOrder.append(0);
    body.coordSystem.rotationOrder.append(7);
    // A letter would be written for the entries that name an axis only ("ROTATION: 0 0 0 Y"),
    // which the reader refuses: the block writer refuses the order ...
    std::ostringstream block;
    BtGlobalMessages.clear();
    // The coordinate system writer checks the order before writing anything. Its output stays
    // empty and it gives its own message, without a record name.
    EXPECT_FALSE(body.coordSystem.write(block));
    EXPECT_EQ(block.str(), "");
    EXPECT_EQ(TakeMessages(),
              Messages{"The COORDINATE_SYSTEM cannot be written: Its rotation order is not the three axes, each once."});
    // ... and so does the description's writer, for the body.
    model.addBody(body);
    BtGlobalMessages.clear();
    std::ostringstream out;
    EXPECT_FALSE(model.write(out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(TakeMessages(),
              Messages{"BODY NAME \"a\" cannot be written: Its rotation order is not the three axes, each once."});
}

TEST(MdWriter, DataDirectoryIsWrittenAsItsVariable) {
    // HALVO_DATA_DIR is set to /srv/models. Names under that path are written with the variable in
    // front, while /elsewhere/x.rgb is not under it and is written as stored.
    EnvSetting dataDir("HALVO_DATA_DIR", "/srv/models");
    const std::string text = Doc(
        "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: /srv/models/tex/skin.rgb\n"
        "    ALPHA_OVERRIDE_IMAGE: /srv/models/tex/alpha.rgb\n  }\n  TEXTURE {\n    NAME: /elsewhere/x.rgb\n  }\n}\n"
        "INCLUDE {\n  FILE_NAME: /srv/models/parts/arm.mdl\n}\n");
    BaMDModel model;
    ASSERT_TRUE(ReadText(model, text)) << testing::PrintToString(TakeMessages());
    const std::string written = WriteText(model);
    EXPECT_EQ(written, kHead +
                           "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: $HALVO_DATA_DIR/tex/skin.rgb\n"
                           "    ALPHA_OVERRIDE_IMAGE: $HALVO_DATA_DIR/tex/alpha.rgb\n  }\n"
                           "  TEXTURE {\n    NAME: /elsewhere/x.rgb\n  }\n}\n"
                           "INCLUDE {\n  FILE_NAME: $HALVO_DATA_DIR/parts/arm.mdl\n  BODY_ID_OFFSET: 0\n"
                           "  BODY_NAME_SUFFIX: \n}\n");
    // Reading it back in the same environment gives the stored names again.
    BaMDModel back;
    // Reading back in the same environment expands the variable again, so the stored names come
    // back unchanged.
    ASSERT_TRUE(ReadText(back, written));
    EXPECT_STREQ(back.materials.data[0]->textures.data[0].name.c_str(), "/srv/models/tex/skin.rgb");
    EXPECT_STREQ(back.materials.data[0]->textures.data[0].alphaOverrideImage.c_str(), "/srv/models/tex/alpha.rgb");
    EXPECT_STREQ(back.includes.data[0]->fileName.c_str(), "/srv/models/parts/arm.mdl");
}

// A relative texture name is written as read when the output lands in the input's folder,
// however that folder is named (another spelling, a link); for another folder it is led
// there from the output's folder, with its own "." and ".." parts kept. Either way it
// reads back as the name that was read.
TEST(MdWriter, RelativeTextureNamesKeepTheirText) {
    // The layout: m holds the input, with the folders E_SY and a; o is a second output folder;
    // link is a symbolic link to m. The link's target "m" is relative, so it resolves against the
    // link's own folder, the scratch directory.
    ScratchDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("m/E_SY"));
    fs::create_directories(dir.file("m/a"));
    fs::create_directories(dir.file("o"));
    std::error_code linkError;
    fs::create_directory_symlink("m", dir.file("link"), linkError);
    ASSERT_FALSE(linkError) << linkError.message();
    struct Target {
        const char* output;  // under the scratch folder
        const char* lead;    // what goes before the name as read
    };
    // The first three targets reach the same folder, m, by three spellings: directly, through
    // o/.., and through the link. Each must keep the name as read. Only o/out.mdl is in another
    // folder and needs "../m/" in front.
    const Target targets[] = {
        {"m/out.mdl", ""},
        {"o/../m/out.mdl", ""},
        {"link/out.mdl", ""},
        {"o/out.mdl", "../m/"},
    };
    // The "." and ".." parts must stay as written: "a/../b" is not folded to "b". "sub/skin.png"
    // and "a/./b" name things that do not exist, so nothing may depend on resolving them on disk.
    for (const char* name : {"E_SY/.", "a/./b", "a/../b", "E_SY/..", "sub/skin.png"}) {
        const std::string input = dir.file("m/in.mdl");
        WriteFile(input, Doc(std::string("MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: ") + name +
                             "\n    ALPHA_OVERRIDE_IMAGE: " + name + "\n  }\n}\n"));
        BaMDModel model;
        ASSERT_TRUE(model.load(input.c_str(), false)) << testing::PrintToString(TakeMessages());
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(name) + " written to " + target.output);
            const std::string output = dir.file(target.output);
            ASSERT_TRUE(model.save(output.c_str())) << testing::PrintToString(TakeMessages());
            const std::string expected = std::string(target.lead) + name;
            const std::string written = ReadFile(output);
            EXPECT_NE(written.find("    NAME: " + expected + "\n"), std::string::npos) << written;
            EXPECT_NE(written.find("    ALPHA_OVERRIDE_IMAGE: " + expected + "\n"), std::string::npos) << written;
            BaMDModel back;
            ASSERT_TRUE(back.load(output.c_str(), false)) << testing::PrintToString(TakeMessages());
            const fs::path readName(model.materials.data[0]->textures.data[0].name.c_str());
            const fs::path backName(back.materials.data[0]->textures.data[0].name.c_str());
            // The names are compared after weakly_canonical, which tolerates missing tails. A name
            // led through "../m/" and the name as read must resolve to the same place.
            EXPECT_EQ(fs::weakly_canonical(backName), fs::weakly_canonical(readName));
        }
    }
}

TEST(MdWriter, FailuresNameTheSectionThatFailed) {
    struct Case {
        const char* what;
        // The cases' lambdas capture nothing, so they convert to this plain function pointer.
        void (*fill)(BaMDModel&);
        Messages messages;
    };
    // Each case's messages are listed in the order TakeMessages returns them. "Unable to write
    // file." comes first, then the failing record's message, then each record that encloses it,
    // outermost last.
    const std::vector<Case> cases = {
        {"body without name",
         [](BaMDModel& m) { m.addBody(MakeBody(nullptr, "GLOBAL")); },
         {"Unable to write file.", "Unable to write BODY section."}},
        {"body without parent",
         [](BaMDModel& m) { m.addBody(MakeBody("a", nullptr)); },
         {"Unable to write file.", "Unable to write BODY section."}},
        {"material without name",
         [](BaMDModel& m) { m.addMaterial(BaMDMaterial()); },
         {"Unable to write file.", "Unable to write MATERIAL section."}},
        {"flex without body",
         [](BaMDModel& m) {
             BaMDVertices v;
             v.name = "v";
             v.effects.addFlex(BaMDFlexVEffects());
             m.addVertices(v);
         },
         {"Unable to write file.", "Unable to write FLEX effect.", "Unable to write EFFECTS section.",
          "Unable to write VERTICES section."}},
        {"geometry without body",
         [](BaMDModel& m) { m.addGeometry(BaMDGeometry()); },
         {"Unable to write file.", "Unable to write GEOMETRY section."}},
        {"group without material",
         [](BaMDModel& m) {
             m.addBody(MakeBody("a", "GLOBAL"));
             BaMDGeometry g;
             g.body = "a";
             g.addMaterialGroup(BaMDMaterialGroup());
             m.addGeometry(g);
         },
         {"Unable to write file.", "Unable to write MATERIAL_GROUP section.", "Unable to write GEOMETRY section."}},
        // A slider group is not tested on its own; the failure shows at the end.
        {"slider group without name",
         [](BaMDModel& m) { m.addSliderGroup(BaMDSliderGroup()); },
         {"Unable to write file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDModel model;
        c.fill(model);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(model.write(out));
        EXPECT_EQ(TakeMessages(), c.messages);
    }

    // A stream that has failed before the first line.
    BaMDModel model;
    // A stream built on a null buffer has badbit set from construction, so the writer fails at its
    // first line.
    std::ostream broken(nullptr);
    EXPECT_FALSE(model.write(broken));
    EXPECT_EQ(TakeMessages(), Messages{"Unable to write file."});
}

// A full disk, a quota, a size limit or a failing device: the Part's messages stay as
// they are, with the system's reason under them; the old file stays.
TEST(MdWriter, SaveFailuresNameTheSystemsReason) {
    ScratchDir dir;
    BaMDModel model;
    ASSERT_TRUE(ReadText(model, ReadFile(kFixture)));
    const std::string target = dir.file("out.mdl");
    WriteFile(target, "old");
    // The reasons are the system's standard error texts for these errno values, compared exactly.
    const std::pair<int, const char*> kFaults[] = {
        {ENOSPC, "No space left on device"}, {EDQUOT, "Disk quota exceeded"}, {EFBIG, "File too large"},
        {EIO, "Input/output error"}};
    for (const auto& [error, reason] : kFaults) {
        SCOPED_TRACE(reason);
        BtGlobalMessages.clear();
        // A replace fault is injected with each errno. It is set back with 0, 0 straight after the
        // save, before any ASSERT can leave the test, so later saves are unaffected.
        BtInjectReplaceFault(1, error);
        EXPECT_FALSE(model.save(target.c_str()));
        BtInjectReplaceFault(0, 0);
        // The reason is the oldest message, printed last; the newest is the Part's own.
        const Messages messages = TakeMessages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front(), reason);
        EXPECT_EQ(messages.back(), "Unable to write '" + target + "'.");
        EXPECT_EQ(ReadFile(target), "old");
    }
    // After every failed replace, the only file in the directory is the original, with its content
    // "old". No temporary file is left.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out.mdl"});
}

TEST(MdWriter, SaveWritesBesideTheTargetAndReplacesItOnlyOnSuccess) {
    ScratchDir dir;
    BaMDModel model;
    ASSERT_TRUE(ReadText(model, ReadFile(kFixture)));
    const std::string text = WriteText(model);

    // Plain and compressed names; a later load of either reads the same description.
    for (const std::string name : {"out.mdl", "out.mdl.gz"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        BtGlobalMessages.clear();
        ASSERT_TRUE(model.save(path.c_str())) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(TakeMessages(), Messages{});
        BaMDModel back;
        ASSERT_TRUE(back.load(path.c_str(), false)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(WriteText(back), text);
    }
    EXPECT_EQ(ReadFile(dir.file("out.mdl")), text);
    EXPECT_EQ(ReadFile(dir.file("out.mdl.gz")).substr(0, 2), "\x1f\x8b");  // gzip's magic bytes
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"out.mdl", "out.mdl.gz"}));

    // A description that cannot be written leaves the old file as it was, and no temporary.
    BaMDModel bad;
    bad.addBody(MakeBody(nullptr, "GLOBAL"));
    const std::string target = dir.file("out.mdl");
    BtGlobalMessages.clear();
    EXPECT_FALSE(bad.save(target.c_str()));
    EXPECT_EQ(TakeMessages(), (Messages{"Unable to write file.", "Unable to write BODY section.",
                                        "Unable to write '" + target + "'."}));
    EXPECT_EQ(ReadFile(target), text);
    const std::string gzTarget = dir.file("out.mdl.gz");
    const std::string gzBefore = ReadFile(gzTarget);
    // The compressed target is also left byte for byte as it was.
    EXPECT_FALSE(bad.save(gzTarget.c_str()));
    TakeMessages();
    EXPECT_EQ(ReadFile(gzTarget), gzBefore);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"out.mdl", "out.mdl.gz"}));

    // Loading a file and saving over it.
    BaMDModel same;
    // The file is loaded and then saved over the same path. The replace must succeed and leave
    // identical text.
    ASSERT_TRUE(same.load(target.c_str(), true));
    ASSERT_TRUE(same.save(target.c_str()));
    EXPECT_EQ(ReadFile(target), text);

    // A target in a missing directory cannot be opened.
    const std::string missing = dir.file("no/such/dir/x.mdl");
    BtGlobalMessages.clear();
    // The target's directory does not exist, so the file cannot even be opened. The last message
    // names the path that could not be opened.
    EXPECT_FALSE(model.save(missing.c_str()));
    Messages messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Unable to open '" + missing + "'.");
}

TEST(MdWriter, SaveKeepsTheModeOfTheFileItReplaces) {
    ScratchDir dir;
    const std::string path = dir.file("m.mdl");
    WriteFile(path, "old");
    // The mode is set to 0640 before the save. The replacing file must carry the same permission
    // bits.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    BaMDModel model;
    ASSERT_TRUE(model.save(path.c_str()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // An empty model writes only kHead, which also shows that the old content "old" was replaced.
    EXPECT_EQ(ReadFile(path), kHead);
}

namespace {

// Two bodies, a textured material, a slider group, a vertex set with a flex and a blend
// effect, and a geometry: every kind of name the writer writes.
const std::string kNamedModel = Doc(
    "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
    "  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: b\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
    "  PARENT_NAME: a\n}\n"
    "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: /t.png\n    ALPHA_OVERRIDE_IMAGE: /o.png\n  }\n}\n"
    "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n"
    "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n  EFFECTS {\n"
    "    FLEX {\n      BODY: b\n      WEIGHTS {\n        1 1\n      }\n    }\n"
    "    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n      VECTORS {\n        0 0 1 2\n      }\n    }\n"
    "  }\n}\n"
    "GEOMETRY {\n  BODY: a\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n      1 2 3\n"
    "    }\n  }\n}\n");

// The cast to BaMDFlexVEffects assumes the vertex set's flex list is not empty. kNamedModel has
// exactly one flex effect, and FirstBlend likewise relies on its one blend effect.
BaMDFlexVEffects* FirstFlex(const BaMDModel& m) {
    return static_cast<BaMDFlexVEffects*>(m.vertexSets.data[0]->effects.flexEffects.firstNode()->data);
}
BaMDBlendVEffects* FirstBlend(const BaMDModel& m) {
    return static_cast<BaMDBlendVEffects*>(m.vertexSets.data[0]->effects.blendEffects.firstNode()->data);
}

}  // namespace

// Each odd name set into each field through the records: the save either refuses it with
// an error naming it and leaves the target as it was, or writes a file that reads back
// with the same name. Names the reader takes as they are are written.
TEST(MdWriter, OddNamesAreRefusedOrReadBack) {
    // set puts an odd name into one field and into every reference to it, so the model stays
    // consistent. get reads it back from a loaded model.
    struct Field {
        const char* label;
        void (*set)(BaMDModel&, const BtStr&);
        BtStr (*get)(const BaMDModel&);
        bool takesComment;  // the reader takes "#a" here
        bool takesGlobal;   // and "GLOBAL"
    };
    // Bodies are renamed through renameBodies, so b's parent, the geometry's body and the flex's
    // body follow the new name. For the texture and the override, get reads nameText and
    // alphaOverrideText, the texts as read from the file.
    const Field fields[] = {
        {"body and its references", [](BaMDModel& m, const BtStr& n) { m.renameBodies({{BtStr("a"), n}}); },
         [](const BaMDModel& m) { return m.bodies.data[0]->name; }, true, false},
        {"flexed body", [](BaMDModel& m, const BtStr& n) { m.renameBodies({{BtStr("b"), n}}); },
         [](const BaMDModel& m) { return FirstFlex(m)->body; }, true, false},
        {"material",
         [](BaMDModel& m, const BtStr& n) {
             m.materials.data[0]->name = n;
             m.geometries.data[0]->materialGroup(0)->material = n;
         },
         [](const BaMDModel& m) { return m.materials.data[0]->name; }, true, true},
        {"texture", [](BaMDModel& m, const BtStr& n) { m.materials.data[0]->textures.data[0].name = n; },
         [](const BaMDModel& m) { return m.materials.data[0]->textures.data[0].nameText; }, true, true},
        {"alpha override image",
         [](BaMDModel& m, const BtStr& n) { m.materials.data[0]->textures.data[0].alphaOverrideImage = n; },
         [](const BaMDModel& m) { return m.materials.data[0]->textures.data[0].alphaOverrideText; }, true, true},
        {"slider group",
         [](BaMDModel& m, const BtStr& n) {
             m.sliderGroups.data[0]->name = n;
             FirstBlend(m)->sliderGroup = n;
         },
         [](const BaMDModel& m) { return m.sliderGroups.data[0]->name; }, true, true},
        {"slider",
         [](BaMDModel& m, const BtStr& n) {
             BtArray<BtStr> names;
             names.append(n);
             m.sliderGroups.data[0]->setSliders(names);
             FirstBlend(m)->sliderName = n;
         },
         [](const BaMDModel& m) { return m.sliderGroups.data[0]->sliders.data[0]; }, false, true},
        {"vertex set",
         [](BaMDModel& m, const BtStr& n) {
             m.vertexSets.data[0]->name = n;
             m.geometries.data[0]->vertices = n;
         },
         [](const BaMDModel& m) { return m.vertexSets.data[0]->name; }, true, true},
        {"include suffix",
         [](BaMDModel& m, const BtStr& n) {
             BaMDInclude inc;
             inc.fileName = BtStr("/m/arm.mdl");
             inc.bodyNameSuffix = n;
             m.addInclude(inc);
         },
         [](const BaMDModel& m) { return m.includes.data[0]->bodyNameSuffix; }, false, false},
    };
    ScratchDir dir;
    const std::string target = dir.file("out.mdl");
    for (const Field& f : fields) {
        for (const std::string& odd : mdio::kOddNames) {
            SCOPED_TRACE(std::string(f.label) + " named \"" + odd + "\"");
            BaMDModel model;
            ASSERT_TRUE(ReadText(model, kNamedModel)) << testing::PrintToString(TakeMessages());
            const BtStr name(odd.c_str(), static_cast<int>(odd.size()));
            f.set(model, name);
            // The target is reset to "old" for each name, so a refusal can be seen to leave the
            // previous file untouched.
            WriteFile(target, "old");
            BtGlobalMessages.clear();
            if (!model.save(target.c_str())) {
                const Messages messages = TakeMessages();
                ASSERT_FALSE(messages.empty());
                EXPECT_NE(messages.front().find(" cannot be written: "), std::string::npos)
                    << testing::PrintToString(messages);
                EXPECT_EQ(messages.back(), "Unable to write '" + target + "'.");
                EXPECT_EQ(ReadFile(target), "old");
                // "#a" and "GLOBAL" are accepted by the reader in the fields flagged for them.
                // Refusing them there would reject a name that reads back correctly.
                EXPECT_FALSE((odd == "#a" && f.takesComment) || (odd == "GLOBAL" && f.takesGlobal))
                    << "refused a name the reader takes";
                continue;
            }
            BaMDModel back;
            ASSERT_TRUE(back.load(target.c_str(), false))
                << testing::PrintToString(TakeMessages()) << "\n"
                << ReadFile(target);
            EXPECT_EQ(std::string(f.get(back).c_str(), f.get(back).length()), odd);
        }
    }
    // After every save and refusal, no temporary file is left beside the target.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out.mdl"});
}

namespace {
// This builds a root body, parented to GLOBAL, with an explicit id. It is used by the duplicate-id
// case.
BaMDBody MakeRootBodyWithId(const char* name, int id) {
    BaMDBody b = MakeBody(name, "GLOBAL");
    b.id.set(id);
    return b;
}
}  // namespace

// What the reader would refuse as a whole description is refused before writing, with the
// record, the field and the reader's reason.
// Element lists whose starts do not divide their indices (set through the public fields)
// would be written with elements short, empty or left out: each writer that writes them
// refuses them before it writes anything.
TEST(MdWriter, ElementStartsOutOfStepAreRefused) {
    // The starts act as boundaries that begin at 0 and end at the index count, four here. Each
    // shape breaks one rule: {0,4,8} runs past 4, {0,3} leaves index 3 in no element, and the
    // empty list has no boundaries at all.
    struct Shape {
        const char* what;
        std::vector<unsigned long> starts;  // over four indices
    };
    const Shape shapes[] = {
        {"a start past the indices", {0, 4, 8}},
        {"starts going back", {0, 3, 2, 4}},
        {"a first start that is not 0", {1, 4}},
        {"indices after the last start", {0, 3}},
        {"no starts at all", {}},
    };
    const int kinds = 5;  // polygons, triangle strips, textured polygons, textured strips, lines
    for (const Shape& shape : shapes) {
        for (int kind = 0; kind < kinds; ++kind) {
            SCOPED_TRACE(std::string(shape.what) + ", list " + std::to_string(kind));
            BaMDModel m;
            m.addBody(MakeBody("a", "GLOBAL"));
            BaMDVertices v;
            v.name = "v";
            for (int i = 0; i < 4; ++i) v.coordinates.append(BtPoint(float(i), float(i * i), 0));
            m.addVertices(v);
            BaMDMaterial material;
            material.name = "m";
            m.addMaterial(material);
            BaMDGeometry g;
            g.body = "a";
            g.vertices = "v";
            // There are four texture-coordinate pairs, so the textured indices 1 to 4 are in
            // range. The only fault is the starts.
            for (int i = 0; i < 4; ++i) g.textureCoordinates.append(BaTextureCoords(0, float(i)));
            BaMDMaterialGroup group;
            group.material = "m";
            const int plain[] = {1, 2, 3, 4};
            const BaMDTVertexIndex textured[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
            // append builds valid starts for the four values. Those starts are then cleared and
            // replaced with the broken shape, reaching the public field directly.
            auto setShape = [&](auto& list, const auto* values) {
                list.append(values, 4);
                list.starts.clear();
                for (unsigned long start : shape.starts) list.starts.append(start);
            };
            if (kind == 0) setShape(group.polygons, plain);
            if (kind == 1) setShape(group.triangleStrips, plain);
            if (kind == 2) setShape(group.texturedPolygons, textured);
            if (kind == 3) setShape(group.texturedTriangleStrips, textured);
            if (kind == 4) setShape(group.lines, plain);
            g.addMaterialGroup(group);
            m.addGeometry(g);
            const BaMDGeometry& stored = *m.geometries.data[0];
            // The first material group is read from the stored geometry's list head. Its own
            // writer is called in the same way as the geometry's writer and the model's writer.
            const BaMDMaterialGroup& storedGroup = *static_cast<BaMDMaterialGroup*>(stored.materialGroups.head->data);

            BtGlobalMessages.clear();
            std::ostringstream whole, geometry, groupOut;
            // The model, the geometry and the material group each refuse the list before writing.
            // That gives exactly three messages, one per writer, each leaving its stream empty and
            // failed.
            EXPECT_FALSE(m.write(whole));
            EXPECT_FALSE(stored.write(geometry, true));
            EXPECT_FALSE(storedGroup.write(groupOut, true));
            for (std::ostringstream* out : {&whole, &geometry, &groupOut}) {
                EXPECT_EQ(out->str(), "");
                EXPECT_TRUE(out->fail());
            }
            const Messages messages = TakeMessages();
            ASSERT_EQ(messages.size(), 3u);
            for (const std::string& text : messages)
                EXPECT_NE(text.find("starts of an element list do not divide its indices"), std::string::npos) << text;
        }
    }
}

TEST(MdWriter, ReferencesTheReaderRefusesAreNotWritten) {
    struct Case {
        const char* what;
        void (*fill)(BaMDModel&);
        std::string message;
    };
    // Each expected message prefixes the reader's own text, spelling included, with the record and
    // field that would be refused.
    const std::vector<Case> cases = {
        {"two bodies of one name",
         [](BaMDModel& m) {
             m.addBody(MakeBody("a", "GLOBAL"));
             m.addBody(MakeBody("a", "GLOBAL"));
         },
         "BODY NAME \"a\" cannot be written: Multiple bodies have name \"a\"."},
        {"two bodies of one id",
         [](BaMDModel& m) {
             m.addBody(MakeRootBodyWithId("a", 4));
             m.addBody(MakeRootBodyWithId("b", 5));
             // Ids 4, 5 and 4 are used. The refusal names c, the later body that repeats id 4.
             m.addBody(MakeRootBodyWithId("c", 4));
         },
         "BODY NAME \"c\" cannot be written: Multiple bodies have id 4."},
        {"a parent after its child",
         [](BaMDModel& m) {
             // b comes first but names a as its parent. The reader requires a parent to be defined
             // before its child, so this order is refused even though a exists.
             m.addBody(MakeBody("b", "a"));
             m.addBody(MakeBody("a", "GLOBAL"));
         },
         "BODY NAME \"b\" cannot be written: Body \"b\" specifies an undefined parent body \"a\"."},
        {"geometry of no body",
         [](BaMDModel& m) {
             BaMDGeometry g;
             g.body = "zz";
             m.addGeometry(g);
         },
         "GEOMETRY BODY \"zz\" cannot be written: A GEOMETRY section specifies an undefined body name (zz)."},
        {"two materials of one name",
         [](BaMDModel& m) {
             BaMDMaterial material;
             material.name = "m";
             m.addMaterial(material);
             m.addMaterial(material);
         },
         "MATERIAL NAME \"m\" cannot be written: Multiple materials have name \"m\"."},
        {"group of no material",
         [](BaMDModel& m) {
             m.addBody(MakeBody("a", "GLOBAL"));
             BaMDGeometry g;
             g.body = "a";
             BaMDMaterialGroup group;
             group.material = "m";
             g.addMaterialGroup(group);
             m.addGeometry(g);
         },
         "MATERIAL_GROUP MATERIAL \"m\" cannot be written: Non-existant material 'm' specified in MATERIAL_GROUP "
         "section."},
        {"a vertex index beyond the vertex set",
         [](BaMDModel& m) {
             m.addBody(MakeBody("a", "GLOBAL"));
             BaMDVertices v;
             v.name = "v";
             v.coordinates.append(BtPoint(0, 0, 0));
             v.coordinates.append(BtPoint(1, 0, 0));
             v.coordinates.append(BtPoint(0, 1, 0));
             m.addVertices(v);
             BaMDMaterial material;
             material.name = "m";
             m.addMaterial(material);
             BaMDGeometry g;
             g.body = "a";
             g.vertices = "v";
             BaMDMaterialGroup group;
             group.material = "m";
             // The vertex set has three points, numbered 1 to 3, so index 4 lies beyond it.
             const int polygon[] = {1, 2, 4};
             group.polygons.append(polygon, 3);
             g.addMaterialGroup(group);
             m.addGeometry(g);
         },
         "GEOMETRY cannot be written: A POLYGON references a vertex (4) that does not exist. Invlalid vertex in "
         "GEOMETRY for body a."},
        {"a texture coordinate index beyond the pairs",
         [](BaMDModel& m) {
             m.addBody(MakeBody("a", "GLOBAL"));
             BaMDMaterial material;
             material.name = "m";
             m.addMaterial(material);
             BaMDGeometry g;
             g.body = "a";
             BaMDMaterialGroup group;
             group.material = "m";
             // Only one coordinate pair exists, so texture index 2 in the last vertex is out of
             // range.
             const BaMDTVertexIndex polygon[] = {{1, 1}, {2, 1}, {3, 2}};
             group.texturedPolygons.append(polygon, 3);
             g.addMaterialGroup(group);
             g.textureCoordinates.append(BaTextureCoords(0, 0));
             m.addGeometry(g);
         },
         "GEOMETRY BODY \"a\" cannot be written: Invalid texture coordinate index."},
        {"a blend of a slider its group lacks",
         [](BaMDModel& m) {
             BaMDSliderGroup group;
             group.name = "g";
             BtArray<BtStr> sliders;
             sliders.append(BtStr("s"));
             group.setSliders(sliders);
             m.addSliderGroup(group);
             BaMDVertices v;
             v.name = "v";
             BaMDBlendVEffects blend;
             blend.sliderGroup = "g";
             blend.sliderName = "t";
             v.effects.addBlend(blend);
             m.addVertices(v);
         },
         "BLEND SLIDER_NAME \"t\" cannot be written: Invalid slider name 't' used in the blend effects."},
        {"units the reader does not know",
         [](BaMDModel& m) { m.lengthUnits = "FEET"; },
         "UNITS LENGTH \"FEET\" cannot be written: Unsupported LENGTH units \"FEET\"."},
        {"a rotation order entry outside the axes",
         [](BaMDModel& m) { m.addBody(MakeBody("a", "GLOBAL"))->coordSystem.rotationOrder.data[1] = 0; },
         "BODY NAME \"a\" cannot be written: Its rotation order is not the three axes, each once."},
        {"an axis twice in the rotation order",
         [](BaMDModel& m) { m.addBody(MakeBody("a", "GLOBAL"))->coordSystem.rotationOrder.data[0] = 2; },
         "BODY NAME \"a\" cannot be written: Its rotation order is not the three axes, each once."},
        {"a flex weight of vertex 0",
         [](BaMDModel& m) {
             BaMDVertices v;
             v.name = "v";
             v.coordinates.append(BtPoint(0, 0, 0));
             BaMDFlexVEffects flex;
             flex.body = "a";
             // Vertex indices start at 1, so a weight for vertex 0 names no vertex.
             flex.weights.append({0.5f, 0});
             v.effects.addFlex(flex);
             m.addVertices(v);
         },
         "VERTICES NAME \"v\" cannot be written: Invalid vertex index (0) in WEIGHTS section."},
        {"a blend vector of vertex -3",
         [](BaMDModel& m) {
             BaMDSliderGroup group;
             group.name = "g";
             BtArray<BtStr> sliders;
             sliders.append(BtStr("s"));
             group.setSliders(sliders);
             m.addSliderGroup(group);
             BaMDVertices v;
             v.name = "v";
             BaMDBlendVEffects blend;
             blend.sliderGroup = "g";
             blend.sliderName = "s";
             blend.vectors.append({BtPoint(1, 0, 0), -3});
             v.effects.addBlend(blend);
             m.addVertices(v);
         },
         "VERTICES NAME \"v\" cannot be written: Invalid vertex index (-3) in VECTORS section."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDModel model;
        c.fill(model);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(model.write(out));
        EXPECT_EQ(TakeMessages(), Messages{c.message});
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(out.fail());  // a caller that tests only the stream sees the refusal too
    }
    // The same for the VERTICES and GEOMETRY part alone.
    {
        BaMDModel model;
        BaMDVertices v;
        v.name = "v";
        // The infinite coordinate is refused by the vertices-and-geometry writer. Only the
        // presence of an error is checked, not its text.
        v.coordinates.append(BtPoint(0, std::numeric_limits<float>::infinity(), 0));
        model.addVertices(v);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(model.writeVerticesAndGeometry(out));
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        BtGlobalMessages.clear();
    }
    // External bodies and materials are not written, so their records are not looked at.
    BaMDModel external;
    // With bodies and materials external, the duplicate bodies, the geometry's missing body "zz"
    // and the group's missing material "m" are not checked, so the write succeeds.
    external.bodiesExternal = true;
    external.materialsExternal = true;
    external.addBody(MakeBody("a", "GLOBAL"));
    external.addBody(MakeBody("a", "GLOBAL"));
    BaMDGeometry g;
    g.body = "zz";
    BaMDMaterialGroup group;
    group.material = "m";
    g.addMaterialGroup(group);
    external.addGeometry(g);
    BtGlobalMessages.clear();
    std::ostringstream out;
    EXPECT_TRUE(external.write(out)) << testing::PrintToString(TakeMessages());
}
