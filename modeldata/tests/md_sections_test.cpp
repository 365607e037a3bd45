// Model description sections: the header check and version probe, UNITS, COORDINATE_SYSTEM,
// MATERIAL, TEXTURE, INCLUDE, COORDINATES lists and the vertex-index check.
#include "modeldata/md_sections.h"

#include <gtest/gtest.h>

#include "toolkit/tests/test_temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"

namespace {

// The head is the newest message and older() steps back in time, so putting each text at the front
// gives oldest first: with A then B sent, head B is placed first, then A is put before it, giving
// {A, B}.
std::vector<std::string> texts(const BtMessageList& list) {
    std::vector<std::string> out;
    for (BtMessage* m = list.head(); m; m = m->older()) out.insert(out.begin(), m->text().c_str());
    return out;
}

std::vector<std::string> messages() {
    return texts(BtGlobalMessages);
}

// The head is the most recent message; with none, the empty result fails any comparison with an
// expected text instead of dereferencing null.
std::string lastMessage() {
    BtMessage* m = BtGlobalMessages.head();
    return m ? m->text().c_str() : "";
}

// Clearing before and after each test keeps one test's global messages from showing up in another.
class MDSections : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// --- header -------------------------------------------------------------------------------

struct HeaderCase {
    const char* text;
    bool ok;
    // version is checked only when ok is true; the 0 entries for refused headers are never read.
    const char* message;  // the one message when refused
    float version;
};

// The cases show that a first line which is a leading part of the identifier, even an empty one,
// passes, while one that runs past it fails; the second line needs a 'v' then a number, with
// blanks allowed between them, and 3 is reported as 3.00.
TEST_F(MDSections, HeaderAcceptsOnlyVersionTwo) {
    const std::string id = "Zan Graphic Model File\n";
    const HeaderCase cases[] = {
        {"Zan Graphic Model File\nv2.00\n", true, "", 2.0f},
        {"Zan Graphic Model File\nv2\n", true, "", 2.0f},
        {"Zan Graphic Model File\nv 2.0\n", true, "", 2.0f},
        {"Zan Graphic\nv2.00\n", true, "", 2.0f},
        {"\nv2.00\n", true, "", 2.0f},
        // As an editor on another system saves it: CR LF line ends, a byte-order mark.
        {"Zan Graphic Model File\r\nv2.00\r\n", true, "", 2.0f},
        {"\xEF\xBB\xBFZan Graphic Model File\r\nv2.00\r\n", true, "", 2.0f},
        {"\xEF\xBB\xBFZan Graphic Model File\nv2.00\n", true, "", 2.0f},
        {"Zan Graphic Model File\nv2.01\n", false,
         "Unsupported datafile version 2.01. Application supports version 2.00.", 0},
        {"Zan Graphic Model File\nv1.30\n", false,
         "Unsupported datafile version 1.30. Application supports version 2.00.", 0},
        {"Zan Graphic Model File\nv3\n", false, "Unsupported datafile version 3.00. Application supports version 2.00.",
         0},
        {"Zan Graphic Model File\n2.00\n", false, "Version identifier not found.", 0},
        {"Zan Graphic Model File v2\n", false, "Invalid datafile type.", 0},
        {"Zan Graphic Model Filex\nv2.00\n", false, "Invalid datafile type.", 0},
        {"", false, "Unable to read from file.", 0},
        {"Zan Graphic Model File\n", false, "Unable to read version identifier.", 0},
        {"Zan Graphic Model File\nv\n", false, "Unable to read datafile version number.", 0},
        {"Zan Graphic Model File\nvx\n", false, "Unable to read datafile version number.", 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        BtMessageList list;
        // -1 marks the output as untouched, so a refused header must leave the caller's version
        // alone.
        float version = -1;
        EXPECT_EQ(BaMDReadFileHeader(in, &version, list), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(version, c.version);
            EXPECT_FALSE(list.hasMessages());
        } else {
            // A refused header leaves exactly one message in the list passed in.
            EXPECT_EQ(texts(list), std::vector<std::string>{c.message});
            EXPECT_FLOAT_EQ(version, -1);
        }
        // The header reader reports only into the list it is given, never into the global list.
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
    }
}

TEST_F(MDSections, HeaderRefusesOverlongIdentifierLine) {
    // A 100-character first line is refused as unreadable, not as the wrong file type.
    std::istringstream in(std::string(100, 'Z') + "\nv2.00\n");
    BtMessageList list;
    // A null version pointer is accepted: the call checks the header without returning the number.
    EXPECT_FALSE(BaMDReadFileHeader(in, nullptr, list));
    EXPECT_EQ(texts(list), std::vector<std::string>{"Unable to read from file."});
}

// Cutting the header at every length from 0 bytes to the whole text must end in either success
// with no message or failure with exactly one message.
TEST_F(MDSections, HeaderEveryPrefixEndsWithOneMessageOrSuccess) {
    const std::string full = "Zan Graphic Model File\nv2.00\n";
    for (size_t n = 0; n <= full.size(); ++n) {
        std::istringstream in(full.substr(0, n));
        BtMessageList list;
        bool ok = BaMDReadFileHeader(in, nullptr, list);
        EXPECT_EQ(ok ? 0u : 1u, texts(list).size()) << n;
    }
}

class TempDir {
public:
    // The destructor removes the scratch directory through the shell; the path is wrapped in
    // single quotes.
    TempDir() { path = TestMakeScratchDir("md_sections_"); }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

TEST_F(MDSections, VersionProbeReadsPlainAndCompressedFiles) {
    TempDir dir;
    std::string plain = dir.path + "/m.mdl";
    {
        std::ofstream out(plain);
        // The probe needs only the two header lines; the UNITS block after them is left unread.
        out << "Zan Graphic Model File\nv2.00\nUNITS {\n}\n";
    }
    BtMessageList list;
    float version = 0;
    EXPECT_TRUE(BaMDReadFileVersion(plain.c_str(), &version, list));
    EXPECT_FLOAT_EQ(version, 2.0f);
    EXPECT_FALSE(list.hasMessages());

    // A compressed file larger than one drain chunk, so that the rest must be read away.
    std::string packed = dir.path + "/m.mdl.gz";
    {
        BtCompOFStream out;
        out.open(packed.c_str(), list);
        // The 2.01 version makes the probe fail, which shows that it reached the header inside the
        // compressed stream.
        out << "Zan Graphic Model File\nv2.01\n";
        for (int i = 0; i < 2000; ++i) out << "COMMENT: padding line " << i << "\n";
        // ASSERT stops the test here if the compressed file could not be finished, before the
        // probe reads a partial file.
        ASSERT_TRUE(out.close());
    }
    // The list is reused; it was shown empty at 506, so the one expected message comes from this
    // probe alone.
    EXPECT_FALSE(BaMDReadFileVersion(packed.c_str(), &version, list));
    EXPECT_EQ(texts(list),
              std::vector<std::string>{"Unsupported datafile version 2.01. Application supports version 2.00."});

    BtMessageList missing;
    EXPECT_FALSE(BaMDReadFileVersion((dir.path + "/none.mdl").c_str(), &version, missing));
    // Only the presence of a message is checked for a missing file, not its text.
    EXPECT_TRUE(missing.hasMessages());
}

// --- UNITS --------------------------------------------------------------------------------

TEST_F(MDSections, UnitsKeepTheWordsAsWritten) {
    BaMDModel m;
    // The unit words keep their case exactly as written, and the scales are taken as given.
    BtISStream in("LENGTH: 2.54 meters\nANGLE: 57.3 Degrees\n");
    m.readUnits(in);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_STREQ(m.lengthUnits.c_str(), "meters");
    EXPECT_FLOAT_EQ(m.lengthScale, 2.54f);
    EXPECT_STREQ(m.angleUnits.c_str(), "Degrees");
    EXPECT_FLOAT_EQ(m.angleScale, 57.3f);
}

TEST_F(MDSections, UnitsWithOnlyAngleKeepDefaultLength) {
    BaMDModel m;
    // The keyword is accepted in lower case; with no LENGTH line the defaults of INCHES and 1
    // stay.
    BtISStream in("angle: 1 radians\n");
    m.readUnits(in);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_STREQ(m.lengthUnits.c_str(), "INCHES");
    EXPECT_FLOAT_EQ(m.lengthScale, 1.0f);
    EXPECT_STREQ(m.angleUnits.c_str(), "radians");
}

TEST_F(MDSections, UnitsErrors) {
    struct Case {
        const char* text;
        // count is the total number of messages; in the cases with two, a lower-level read message
        // comes before the section message.
        const char* last;
        size_t count;
    } cases[] = {
        {"LENGTH: 1 FEET\n", "Unsupported LENGTH units \"FEET\".", 1},
        {"ANGLE: 1 GRADS\n", "Unsupported ANGLE units \"GRADS\".", 1},
        {"LENGTH: INCHES\n", "Unable to read LENGTH scale factor.", 2},
        {"ANGLE: 1\n", "Unable to read ANGLE units.", 2},
        {"ANGLE: 1 2\n", "Unable to read ANGLE units.", 2},
        {"SPEED: 1 INCHES\n", "Unrecognized key word \"SPEED\".", 1},
        {"LENGTH: 1 FEET\nSPEED: 1\n", "Unsupported LENGTH units \"FEET\".", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDModel m;
        BtISStream in(c.text);
        m.readUnits(in);
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_EQ(lastMessage(), c.last);
        EXPECT_EQ(messages().size(), c.count);
    }
}

TEST_F(MDSections, UnitsWrittenForANewDescription) {
    BaMDModel m;
    std::ostringstream out;
    m.writeUnits(out);
    EXPECT_EQ(out.str(), "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n");
}

// --- COORDINATE_SYSTEM ----------------------------------------------------------------------

TEST_F(MDSections, CoordinateSystemReadsTranslationRotationAndOrder) {
    BaMDCoordinateSystem cs;
    // Keywords and axis letters are accepted in either case; X, Y and Z become 1, 2 and 3.
    BtISStream in("TRANSLATION: 1 2 3\nrotation: 0.1 0.2 0.3 x y z\n");
    cs.read(in);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_FLOAT_EQ(cs.translation[2], 3.0f);
    EXPECT_FLOAT_EQ(cs.rotation[1], 0.2f);
    ASSERT_EQ(cs.rotationOrder.count, 3);
    EXPECT_EQ(cs.rotationOrder.data[0], 1);
    EXPECT_EQ(cs.rotationOrder.data[1], 2);
    EXPECT_EQ(cs.rotationOrder.data[2], 3);

    BaMDCoordinateSystem zyx;
    BtISStream in2("ROTATION: 0 1.5708 0 Z Y X\nTRANSLATION: 0 0 0\n");
    zyx.read(in2);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(zyx.rotationOrder.data[0], 3);
    EXPECT_EQ(zyx.rotationOrder.data[2], 1);

    // A second full entry gives its own order.
    BaMDCoordinateSystem twice;
    // A later ROTATION replaces both the angles and the order, so the result is Z X Y, that is {3,
    // 1, 2}, with angle 0.3.
    BtISStream in3("TRANSLATION: 0 0 0\nROTATION: 0 0 0 X Y Z\nROTATION: 0.5 0 0.3 Z X Y\n");
    twice.read(in3);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(std::vector<int>(twice.rotationOrder.data, twice.rotationOrder.data + 3), (std::vector<int>{3, 1, 2}));
    EXPECT_FLOAT_EQ(twice.rotation[2], 0.3f);
}

TEST_F(MDSections, CoordinateSystemErrors) {
    struct Case {
        const char* text;
        const char* last;
        // false marks cases where a lower-level read message may come before the section's
        // message.
        bool only;  // the section's message is the only one
    } cases[] = {
        {"TRANSLATION: 0 0 0\nROTATION: 0 0 0 X X Z\n",
         "The \"X\" component of the rotation order is specified more than once in the COORDINATE_SYSTEM section.",
         true},
        {"TRANSLATION: 0 0 0\nROTATION: 0 0 0 z Y z\n",
         "The \"Z\" component of the rotation order is specified more than once in the COORDINATE_SYSTEM section.",
         true},
        {"TRANSLATION: 0 0 0\nROTATION: 0 0 0 X Y W\n", "The rotation order has not been fully specified.", true},
        // A later entry is not completed from an earlier one's letters.
        {"TRANSLATION: 0 0 0\nROTATION: 0 0 0 X Y Z\nROTATION: 0.5 0 0.3 Z Y W\n",
         "The rotation order has not been fully specified.", true},
        {"TRANSLATION: 0 0 0\nROTATION: 0 0 0 X Y Z\nROTATION: 0 0 0 W V U\n",
         "The rotation order has not been fully specified.", true},
        {"", "No TRANSLATION specified in COORDINATE_SYSTEM section.", true},
        {"TRANSLATION: 0 0 0\n", "No ROTATION specified in COORDINATE_SYSTEM section.", true},
        {"ROTATION: 0 0 0 X Y Z\n", "No TRANSLATION specified in COORDINATE_SYSTEM section.", true},
        {"SCALE: 2\n", "Unrecognized key word \"SCALE\" in COORDINATE_SYSTEM section.", true},
        {"TRANSLATION: 1 2\n", "Unable to read value for TRANSLATION.", false},
        {"ROTATION: 1 2 x\n", "Unable to read value for ROTATION.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDCoordinateSystem cs;
        BtISStream in(c.text);
        cs.read(in);
        EXPECT_EQ(lastMessage(), c.last);
        if (c.only) {
            EXPECT_EQ(messages().size(), 1u);
        }
    }
}

// An order cut short at the end of the text gives only the token reader's message, with no message
// from the section.
TEST_F(MDSections, CoordinateSystemShortOrderGivesOnlyTheTokenMessage) {
    BaMDCoordinateSystem cs;
    BtISStream in("TRANSLATION: 0 0 0\nROTATION: 0 0 0 X Y\n");
    cs.read(in);
    EXPECT_EQ(messages(), std::vector<std::string>{"Expecting identifier."});
}

// --- MATERIAL and TEXTURE -----------------------------------------------------------------

TEST_F(MDSections, MaterialReadsEveryKeyword) {
    BaMDMaterial m;
    // FRAGMENT_SHADER is given as a block of code; the second texture has no TYPE or UNIT and gets
    // type 1 and unit -1.
    BtISStream in(
        "NAME: skin\n"
        "EMISSION: 0 0 0.1\n"
        "AMBIENT: 0.2 0.2 0.2\n"
        "DIFFUSE: 0.5 0.4 0.3\n"
        "SPECULAR: 1 1 1\n"
        "SHININESS: 12\n"
        "alpha: 0.5\n"
        "VERTEX_SHADER: skin.vert\n"
        "FRAGMENT_SHADER {\n"
        "void main() {}\n"
        "}\n"
        "TEXTURE {\n"
        "NAME: skin.rgb\n"
        "TYPE: cube_env\n"
        "UNIT: 2\n"
        "}\n"
        "TEXTURE {\n"
        "NAME: env.rgb\n"
        "S_ATTRIBUTES {\n"
        "MODE: SPHERE\n"
        "}\n"
        "}\n");
    // Texture names are joined with this directory, so "skin.rgb" becomes "/data/models/skin.rgb".
    m.read(in, BtStr("/data/models"));
    EXPECT_FALSE(BtGlobalMessages.hasMessages()) << lastMessage();
    EXPECT_STREQ(m.name.c_str(), "skin");
    ASSERT_TRUE(m.diffuse.isSet());
    EXPECT_FLOAT_EQ(m.diffuse.get().y, 0.4f);
    EXPECT_TRUE(m.emission.isSet() && m.ambient.isSet() && m.specular.isSet());
    EXPECT_FLOAT_EQ(m.shininess.get(), 12.0f);
    EXPECT_FLOAT_EQ(m.alpha.get(), 0.5f);
    ASSERT_EQ(m.textures.count, 2);
    EXPECT_STREQ(m.textures.data[0].name.c_str(), "/data/models/skin.rgb");
    EXPECT_EQ(m.textures.data[0].type, 2);
    EXPECT_EQ(m.textures.data[0].unit, 2);
    EXPECT_TRUE(m.textures.data[0].alphaOverrideImage.isNull());
    EXPECT_EQ(m.textures.data[1].type, 1);
    EXPECT_EQ(m.textures.data[1].unit, -1);
}

TEST_F(MDSections, MaterialErrors) {
    struct Case {
        const char* text;
        // Only the last messages are compared, because lower-level readers may add messages of
        // their own before them.
        std::vector<std::string> tail;  // the last messages, oldest first
    } cases[] = {
        {"NAME: skin 2\n", {"Material names cannot contain spaces.", "Invalid value for NAME in MATERIAL section."}},
        {"NAME: skin\t2\n", {"Material names cannot contain spaces.", "Invalid value for NAME in MATERIAL section."}},
        {"NAME {\nskin\n}\n", {"Invalid value for NAME in MATERIAL section."}},
        {"NAME: skin\nDIFFUSE: 1 x 1\n", {"Unable to read value for DIFFUSE."}},
        {"NAME: skin\nSPECULAR: 1 1\n", {"Unable to read value for SPECULAR."}},
        {"NAME: skin\nSHININESS: shiny\n", {"Unable to read value for SHININESS."}},
        {"NAME: skin\nALPHA:\n", {"Unable to read value for ALPHA."}},
        {"NAME: skin\nGLOSS: 1\n", {"Unrecognized key word \"GLOSS\"."}},
        {"DIFFUSE: 1 1 1\n", {"No NAME specified in MATERIAL section."}},
        {"NAME: skin\nTEXTURE {\nTYPE: 2D_ENV\n}\n",
         {"No NAME specified in TEXTURE section.", "Unable to read TEXTURE section."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDMaterial m;
        BtISStream in(c.text);
        m.read(in, BtStr());
        std::vector<std::string> all = messages();
        // ASSERT_GE keeps the slice below from starting before the first message.
        ASSERT_GE(all.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(all.end() - c.tail.size(), all.end()), c.tail);
    }
}

// The missing NAME is reported only after the whole block is read, so the texture is still stored;
// with a null directory its name is kept as written.
TEST_F(MDSections, MaterialWithoutNameReadsItsTextureFirst) {
    BaMDMaterial m;
    BtISStream in("TEXTURE {\nNAME: skin.rgb\n}\n");
    m.read(in, BtStr());
    EXPECT_EQ(messages(), std::vector<std::string>{"No NAME specified in MATERIAL section."});
    ASSERT_EQ(m.textures.count, 1);
    EXPECT_STREQ(m.textures.data[0].name.c_str(), "skin.rgb");
}

TEST_F(MDSections, MaterialStopsAtTheFirstError) {
    BaMDMaterial m;
    // Reading stops at the bad ALPHA: the SHININESS line after it is never applied, but the NAME
    // before it is kept.
    BtISStream in("NAME: skin\nALPHA: x\nSHININESS: 5\n");
    m.read(in, BtStr());
    EXPECT_TRUE(m.alpha.isUnset());
    EXPECT_TRUE(m.shininess.isUnset());
    EXPECT_STREQ(m.name.c_str(), "skin");
}

TEST_F(MDSections, TextureNamesJoinedWithTheDescriptionsDirectory) {
    struct Case {
        const char* name;
        const char* dir;  // null: no directory
        const char* expected;
    } cases[] = {
        {"skin.rgb", "/data/models", "/data/models/skin.rgb"},
        {"skin.rgb", "/data/models/", "/data/models/skin.rgb"},
        {"/img/skin.rgb", "/data/models", "/img/skin.rgb"},
        {"skin.rgb", nullptr, "skin.rgb"},
        {"img/skin.rgb", ".", "./img/skin.rgb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaMDTexture t;
        // The alpha override image is joined with the directory by the same rules as the name.
        std::string text = std::string("NAME: ") + c.name + "\nALPHA_OVERRIDE_IMAGE: " + c.name + "\n";
        BtISStream in(text.c_str());
        t.read(in, c.dir ? BtStr(c.dir) : BtStr());
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        EXPECT_STREQ(t.name.c_str(), c.expected);
        EXPECT_STREQ(t.alphaOverrideImage.c_str(), c.expected);
    }
}

// The directory handed to a reader as one of the strings it reads into: the texture names
// are joined to the directory's value at the call, as with a separate directory string.
TEST_F(MDSections, DirectoryThatIsTheRecordsOwnName) {
    struct Case {
        const char* before;  // the name before the read, which is also the directory
        const char* text;
    };
    const Case cases[] = {
        {nullptr, "NAME: skin\nTEXTURE {\nNAME: tex.rgb\n}\n"},
        {"models", "NAME: skin\nTEXTURE {\nNAME: tex.rgb\nALPHA_OVERRIDE_IMAGE: a.rgb\n}\n"},
        {"models", "TEXTURE {\nNAME: tex.rgb\n}\nNAME: skin\nTEXTURE {\nNAME: two.rgb\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDMaterial separate, own;
        // A null pointer gives a null name and a null directory, so in that case the names stay as
        // written.
        separate.name = own.name = BtStr(c.before);
        const BtStr dir(c.before);
        BtISStream a(c.text), b(c.text);
        separate.read(a, dir);
        own.read(b, own.name);
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        EXPECT_EQ(own.name, separate.name);
        ASSERT_EQ(own.textures.count, separate.textures.count);
        for (int i = 0; i < own.textures.count; ++i) {
            EXPECT_EQ(own.textures.data[i].name, separate.textures.data[i].name) << i;
            EXPECT_EQ(own.textures.data[i].alphaOverrideImage, separate.textures.data[i].alphaOverrideImage) << i;
        }
    }
    // A texture block read with its own name as the directory.
    BaMDTexture separate, own;
    separate.name = own.name = "models";
    const BtStr dir("models");
    BtISStream a("NAME: tex.rgb\nALPHA_OVERRIDE_IMAGE: a.rgb\n"), b("NAME: tex.rgb\nALPHA_OVERRIDE_IMAGE: a.rgb\n");
    separate.read(a, dir);
    own.read(b, own.name);
    // Reading NAME overwrites the field that was passed as the directory, yet the result is still
    // "models/tex.rgb", and the alpha image after it is joined with "models" too.
    EXPECT_EQ(own.name, "models/tex.rgb");
    EXPECT_EQ(own.alphaOverrideImage, separate.alphaOverrideImage);
    EXPECT_EQ(own.alphaOverrideImage, "models/a.rgb");
}

TEST_F(MDSections, TextureNameExpandsEnvironmentVariables) {
    // The value ends in a slash and the text adds another, yet the expected name is
    // "/tex/skin.rgb"; because that result is absolute, the directory "/data" is not put in front
    // of it.
    setenv("MD_SECTIONS_TEXDIR", "/tex/", 1);
    BaMDTexture t;
    BtISStream in("NAME: $MD_SECTIONS_TEXDIR/skin.rgb\n");
    t.read(in, BtStr("/data"));
    // The variable is removed right after the read, so later tests do not see it.
    unsetenv("MD_SECTIONS_TEXDIR");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_STREQ(t.name.c_str(), "/tex/skin.rgb");
}

TEST_F(MDSections, TextureTypes) {
    struct Case {
        const char* value;
        int type;
    } cases[] = {{"2D_DECAL", 0}, {"2d_env", 1}, {"cube_env", 2}, {"Cube_Env", 2}};
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaMDTexture t;
        // -5 makes sure each type code was really set by the read.
        t.type = -5;
        std::string text = std::string("NAME: a.rgb\nTYPE: ") + c.value + "\n";
        BtISStream in(text.c_str());
        t.read(in, BtStr());
        EXPECT_FALSE(BtGlobalMessages.hasMessages()) << c.value;
        EXPECT_EQ(t.type, c.type) << c.value;
    }
}

TEST_F(MDSections, TextureErrors) {
    struct Case {
        const char* text;
        std::vector<std::string> tail;
    } cases[] = {
        {"NAME: a.rgb\nTYPE: SPHERE\nUNIT: 3\n", {"Invalid value for TYPE in TEXTURE section."}},
        {"NAME: a.rgb\nTYPE {\n2D_ENV\n}\n", {"Invalid value for TYPE in TEXTURE section."}},
        {"NAME: a b.rgb\n", {"TEXTURE names cannot contain spaces.", "Invalid value for NAME in TEXTURE section."}},
        {"NAME {\na.rgb\n}\n", {"Invalid value for NAME in TEXTURE section."}},
        {"NAME: a.rgb\nALPHA_OVERRIDE_IMAGE {\nb.rgb\n}\n",
         {"Invalid value for ALPHA_OVERRIDE_IMAGE in TEXTURE section."}},
        {"NAME: a.rgb\nUNIT: first\n", {"Unable to read value for UNIT in TEXTURE section."}},
        {"NAME: a.rgb\nUNIT {\n1\n}\n", {"Invalid value for UNIT in TEXTURE section."}},
        {"NAME: a.rgb\nWRAP: 1\n", {"Unrecognized key word \"WRAP\"."}},
        {"TYPE: 2D_ENV\n", {"No NAME specified in TEXTURE section."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDTexture t;
        BtISStream in(c.text);
        t.read(in, BtStr());
        std::vector<std::string> all = messages();
        ASSERT_GE(all.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(all.end() - c.tail.size(), all.end()), c.tail);
        EXPECT_EQ(t.unit, -1);  // the reader stopped before any later UNIT
    }
}

// --- INCLUDE ------------------------------------------------------------------------------

TEST_F(MDSections, IncludeReadsItsThreeKeywords) {
    setenv("MD_SECTIONS_MODELS", "/models/", 1);
    BaMDInclude inc;
    // The values set beforehand are overwritten by the read; the variable in FILE_NAME is
    // expanded.
    inc.bodyIdOffset = 7;
    inc.bodyNameSuffix = "_old";
    BtISStream in("FILE_NAME: $MD_SECTIONS_MODELS/hand.mdl\nbody_id_offset: 100\nBODY_NAME_SUFFIX: _L\n");
    inc.read(in);
    unsetenv("MD_SECTIONS_MODELS");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_STREQ(inc.fileName.c_str(), "/models/hand.mdl");
    EXPECT_EQ(inc.bodyIdOffset, 100);
    EXPECT_STREQ(inc.bodyNameSuffix.c_str(), "_L");
}

TEST_F(MDSections, IncludeErrors) {
    struct Case {
        const char* text;
        std::vector<std::string> all;
    } cases[] = {
        {"BODY_ID_OFFSET: 5\n", {"No FILE_NAME specified."}},
        {"FILE_NAME: a.mdl\nBODY_ID_OFFSET: ten\n", {"Invalid integer value.", "Invalid value for BODY_ID_OFFSET."}},
        {"FILE_NAME: a.mdl\nbody_id_offset: ten\n", {"Invalid integer value.", "Invalid value for body_id_offset."}},
        {"FILE_NAME: a.mdl\nSCALE: 2\n", {"Unrecognized key word \"SCALE\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDInclude inc;
        BtISStream in(c.text);
        inc.read(in);
        EXPECT_EQ(messages(), c.all);
    }
}

// Reading starts from an empty record: the file name becomes null, the offset 0, and the suffix an
// empty string rather than a null one.
TEST_F(MDSections, IncludeStartsFromAnEmptyRecord) {
    BaMDInclude inc;
    inc.fileName = "old.mdl";
    inc.bodyIdOffset = 3;
    inc.bodyNameSuffix = "_x";
    BtISStream in("");
    inc.read(in);
    EXPECT_TRUE(inc.fileName.isNull());
    EXPECT_EQ(inc.bodyIdOffset, 0);
    EXPECT_FALSE(inc.bodyNameSuffix.isNull());
    EXPECT_EQ(inc.bodyNameSuffix.length(), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"No FILE_NAME specified."});
}

// --- COORDINATES --------------------------------------------------------------------------

TEST_F(MDSections, CoordinatesLists) {
    struct Case {
        const char* text;
        int points;
        const char* message;  // null: none
    } cases[] = {
        {"1 2 3\n4 5 6\n", 2, nullptr},
        {"1 2 3 4 5 6 7\n", 2, "Error reading Y coordinate."},
        {"1 2 3 4 5\n", 1, "Error reading Z coordinate."},
        {"1 2 3 x 5 6\n", 1, "Error reading X coordinate."},
        {"1 2 3\r\n4 5 6\r\n", 2, nullptr},
        {"1 2 3\n4 5 6", 2, nullptr},
        {"", 0, nullptr},
        {"  \n\t\n", 0, nullptr},
        {"-1.5e2 +2 .5\n1e-3 -0 7.\n", 2, nullptr},
        {"1 2 3-4\n", 1, "Error reading Y coordinate."},
        {"1 2 nan\n", 0, "Error reading Z coordinate."},
        {"1 2 1e\n", 0, "Error reading Z coordinate."},
        {"1e39 2 3\n", 0, "Error reading X coordinate."},
        {"1 -1e39 3\n", 0, "Error reading Y coordinate."},
        {"1 2 3\n1 2 1e300\n", 1, "Error reading Z coordinate."},
        {"3.4e38 -3.4e38 0\n", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        BaMDVertices v;
        // The point put in beforehand must be gone afterwards: reading replaces the list rather
        // than adding to it.
        v.coordinates.append(BtPoint(9, 9, 9));
        BtISStream in(c.text);
        v.readCoordinates(in);
        EXPECT_EQ(v.coordinates.count, c.points);
        if (c.message) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        } else {
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
        }
    }
}

TEST_F(MDSections, CoordinatesValues) {
    BaMDVertices v;
    BtISStream in("-1.5e2 +2 .5\n1e-3 -0 7.\n");
    v.readCoordinates(in);
    ASSERT_EQ(v.coordinates.count, 2);
    EXPECT_EQ(v.coordinates.data[0], BtPoint(-150.0f, 2.0f, 0.5f));
    EXPECT_EQ(v.coordinates.data[1], BtPoint(0.001f, 0.0f, 7.0f));
}

TEST_F(MDSections, CoordinatesEveryPrefixReadsWithoutHarm) {
    const std::string full = "1.25 -2 3e1\n4 5 6\n";
    for (size_t n = 0; n <= full.size(); ++n) {
        BtGlobalMessages.clear();
        std::string text = full.substr(0, n);
        BaMDVertices v;
        std::istringstream in(text);
        v.readCoordinates(in);
        // Any cut-off text gives at most the two full points and at most one message.
        EXPECT_LE(v.coordinates.count, 2) << n;
        EXPECT_LE(messages().size(), 1u) << n;
    }
}

TEST_F(MDSections, ReadPointStopsQuietlyAtTheEnd) {
    std::istringstream in("1 2 3 ");
    BtPoint p;
    EXPECT_TRUE(BaMDReadPoint(in, p));
    EXPECT_EQ(p, BtPoint(1, 2, 3));
    // Reaching the end of the input returns false without any message.
    EXPECT_FALSE(BaMDReadPoint(in, p));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// --- vertex-index check -------------------------------------------------------------------

TEST_F(MDSections, VertexIndexCheckFindsTheFirstIndexAboveTheCount) {
    BaMDMaterialGroup g;
    int poly[] = {1, 2, 9};
    g.polygons.append(poly, 3);
    BtMessageList list;
    // Indices start at 1, so index 9 is within a count of 9; a count of 8 fails, and the message
    // goes only to the list passed in.
    EXPECT_TRUE(g.checkVertexIndices(9, list));
    EXPECT_FALSE(list.hasMessages());
    EXPECT_FALSE(g.checkVertexIndices(8, list));
    EXPECT_EQ(texts(list), std::vector<std::string>{"A POLYGON references a vertex (9) that does not exist."});
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(MDSections, VertexIndexCheckOrderAndKinds) {
    BaMDTVertexIndex tv[] = {{1, 1}, {12, 2}, {3, 3}};
    int plain[] = {11, 2, 3};
    struct Case {
        int kind;  // 0 polygons, 1 textured polygons, 2 strips, 3 textured strips, 4 lines
        const char* message;
    } cases[] = {
        {0, "A POLYGON references a vertex (11) that does not exist."},
        {1, "A TEXTURED_POLYGON references a vertex (12) that does not exist."},
        {2, "A TRIANGLE_STRIP references a vertex (11) that does not exist."},
        {3, "A TEXTURED_TRIANGLE_STRIP references a vertex (12) that does not exist."},
        {4, "A LINE references a vertex (11) that does not exist."},
    };
    for (const Case& c : cases) {
        BaMDMaterialGroup g;
        // A valid first polygon shows that the check goes past good entries to find the bad one.
        int ok[] = {1, 2, 3};
        g.polygons.append(ok, 3);
        if (c.kind == 0) g.polygons.append(plain, 3);
        if (c.kind == 1) g.texturedPolygons.append(tv, 3);
        if (c.kind == 2) g.triangleStrips.append(plain, 3);
        if (c.kind == 3) g.texturedTriangleStrips.append(tv, 3);
        // Lines take only the first two values, 11 and 2, so 11 is the one reported.
        if (c.kind == 4) g.lines.append(plain, 2);
        BtMessageList list;
        EXPECT_FALSE(g.checkVertexIndices(10, list));
        EXPECT_EQ(texts(list), std::vector<std::string>{c.message});
    }
    // Lines are examined last: a bad polygon is the one reported.
    BaMDMaterialGroup both;
    // The line holds only 11 and the textured strip holds 12; the strip is reported because it is
    // checked before lines.
    both.lines.append(plain, 1);
    both.texturedTriangleStrips.append(tv, 3);
    BtMessageList list;
    both.checkVertexIndices(10, list);
    EXPECT_EQ(texts(list),
              std::vector<std::string>{"A TEXTURED_TRIANGLE_STRIP references a vertex (12) that does not exist."});
}

}  // namespace
