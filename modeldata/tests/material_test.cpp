// Materials: attributes, textures, equality and the 'M' record read, written and read back.
#include "modeldata/material.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/bone_material.h"
#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"
#include "toolkit/message_list.h"

namespace {

// Opens the file in binary mode so CR LF bytes reach the test unchanged, which the byte-for-byte
// write-back comparisons rely on.
std::string readFile(const std::string& name) {
    std::ifstream in(std::string(VARNEL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts of the global list, oldest first.
std::vector<std::string> messages() {
    // The comment above says the result is oldest first, so GlobalTexts must give newest first;
    // reversing the range yields the order of the expected vectors below.
    std::vector<std::string> texts = GlobalTexts();
    return {texts.rbegin(), texts.rend()};
}

// Reads one record whose letter leads the text.
bool readRecord(BaMaterial& m, const std::string& text, float version = 1.30f) {
    // Consumes the record letter first, as a caller of read would, so read starts at the id; the
    // version is set before reading because the reader checks it before it accepts texture
    // entries.
    std::istringstream in(text);
    char letter = 0;
    in >> letter;
    // Guards against a test text that is not an 'M' record; an empty text leaves the letter at 0
    // and fails here.
    EXPECT_EQ(letter, 'M');
    m.version = version;
    return m.read(in);
}

// A failed write is reported as a test failure, but whatever text reached the stream is still
// returned for comparison.
std::string written(const BaMaterial& m) {
    std::ostringstream out;
    EXPECT_TRUE(m.write(out));
    return out.str();
}

class MaterialTest : public ElementTest {};

Ba_MatAttr* attrAt(const BaMaterial& m, int index) {
    return m.attributes[index];
}

// Yields null when the attribute at the index is not diffuse, so callers can assert on the result
// before using it.
const BaMatDiffuseAttr* diffuseAt(const BaMaterial& m, int index) {
    return dynamic_cast<const BaMatDiffuseAttr*>(attrAt(m, index));
}

TEST_F(MaterialTest, ExampleRecordReadsAndWritesBackByteForByte) {
    const std::string text = readFile("material_skin.txt");
    BaMaterial m;
    ASSERT_TRUE(readRecord(m, text));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(m.id, 3);
    EXPECT_EQ(m.name, "skin");
    EXPECT_TRUE(m.transparent);
    ASSERT_EQ(m.attributes.count, 2);
    const BaMatDiffuseAttr* d = diffuseAt(m, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, Ba_MatAttr::Diffuse);
    EXPECT_FLOAT_EQ(d->red, 0.5f);
    EXPECT_FLOAT_EQ(d->green, 0.4f);
    EXPECT_FLOAT_EQ(d->blue, 0.3f);
    auto* a = dynamic_cast<BaMatAlphaAttr*>(attrAt(m, 1));
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->value, 0.75f);
    ASSERT_EQ(m.textures.count, 1);
    EXPECT_EQ(m.textures.data[0].fileName, "skin.rgb");
    EXPECT_EQ(m.textures.data[0].imageKind, BaTexture::ImageFile);
    EXPECT_EQ(m.textures.data[0].type, BaTexture::Decal2D);
    EXPECT_EQ(m.textures.data[0].unit, -1);
    EXPECT_TRUE(m.textures.data[0].alphaOverrideImage.isNull());

    // Reading and writing must agree on every space, width and decimal place for this to hold.
    EXPECT_EQ(written(m), text);
}

// An empty material writes its header line, then "0", which ends the attribute list; the stream is
// left in fixed notation, so a later 0.25 prints as 0.250000.
TEST_F(MaterialTest, WriterLeavesTheStreamInFixedNotation) {
    BaMaterial m;
    m.id = 1;
    m.name = "a";
    std::ostringstream out;
    m.write(out);
    out << 0.25;
    EXPECT_EQ(out.str(), "M   1  a\n0\n0.250000");
}

TEST_F(MaterialTest, CrLfRecordReadsLikeLfRecord) {
    const std::string text = readFile("material_skin.txt");
    const std::string crlf = WithCrLf(text);
    BaMaterial m;
    ASSERT_TRUE(readRecord(m, crlf));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(m.name, "skin");
    EXPECT_EQ(m.textures.data[0].fileName, "skin.rgb");
    // The writer emits LF line ends, so a CR LF input writes back as the LF original.
    EXPECT_EQ(written(m), text);

    // A CR LF line end inside the quotes is still a line end, not part of the name.
    BaMaterial u;
    // The inner message comes first and the general texture message after it, which is how every
    // failed texture entry is reported.
    EXPECT_FALSE(readRecord(u, "M 1 u\r\n100 1 \"open\r\n-1\r\n0\r\n"));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Unterminated texture file name.", "Unable to read texture data."}));
}

TEST_F(MaterialTest, TextureNameWithQuoteAndBackslashRoundTrips) {
    const std::string text = readFile("material_quoted_texture.txt");
    BaMaterial m;
    ASSERT_TRUE(readRecord(m, text));
    ASSERT_EQ(m.textures.count, 1);
    // The reader removes the escapes from the file's name and the writer puts them back, so the
    // text matches exactly.
    EXPECT_EQ(m.textures.data[0].fileName, "say \"cheese\" \\ done.rgb");
    EXPECT_EQ(written(m), text);

    // Names with the escape character at the end, a line feed and the delimiter alone.
    for (const char* name : {"end\\", "two\nlines", "\"", "plain.rgb", ""}) {
        BaMaterial src;
        src.id = 9;
        src.name = "t";
        src.version = 1.3f;
        BaTexture t;
        t.fileName = name;
        src.textures.append(t);
        BaMaterial back;
        ASSERT_TRUE(readRecord(back, written(src))) << name;
        ASSERT_EQ(back.textures.count, 1);
        EXPECT_EQ(back.textures.data[0], t) << name;
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// Codes 1 to 5 and 7 are known, so 6 falls in the gap and is refused.
TEST_F(MaterialTest, UnknownAttributeSixStopsTheRecord) {
    BaMaterial m;
    EXPECT_FALSE(readRecord(m, "M 5 m\n3 1 0 0\n6 0.5\n0\n"));
    EXPECT_EQ(messages(), std::vector<std::string>{"Unknown material attribute 6."});
    // The diffuse attribute read before the bad code is kept, and writing the material afterwards
    // gives only that attribute.
    ASSERT_EQ(m.attributes.count, 1);  // what was read before the error stays
    BtGlobalMessages.clear();
    EXPECT_EQ(written(m), "M   5  m\n3   1.000000   0.000000   0.000000\n0\n");

    BaMaterial n;
    // A negative code is refused with the same message, showing the value it read.
    EXPECT_FALSE(readRecord(n, "M 5 m\n-2\n"));
    EXPECT_EQ(messages().back(), "Unknown material attribute -2.");
}

TEST_F(MaterialTest, NameLineAndRepeatedKinds) {
    BaMaterial a;
    // White space inside and after the name is removed, so "two  words " becomes "twowords"; a
    // repeated kind is kept twice, in reading order.
    ASSERT_TRUE(readRecord(a, "M 3   two  words \n3 1 0 0\n3 0 1 0\n0\n"));
    EXPECT_EQ(a.name, "twowords");
    ASSERT_EQ(a.attributes.count, 2);
    EXPECT_FLOAT_EQ(diffuseAt(a, 0)->red, 1.0f);
    EXPECT_FLOAT_EQ(diffuseAt(a, 1)->green, 1.0f);

    BaMaterial b;
    // With no name on the line, the reader names the material "material_" followed by its id.
    ASSERT_TRUE(readRecord(b, "M 3\n0\n"));
    EXPECT_EQ(b.name, "material_3");
}

TEST_F(MaterialTest, TextureEntryNeedsVersion110) {
    BaMaterial old;
    // At version 1.00 the texture code is refused before any texture is added, so the list stays
    // empty.
    EXPECT_FALSE(readRecord(old, "M 1 a\n100 1 \"x.rgb\" -1\n0\n", 1.00f));
    EXPECT_EQ(messages(), std::vector<std::string>{"The data file version (1.00) does not support textures. Support "
                                                   "for textures began with version 1.10."});
    EXPECT_EQ(old.textures.count, 0);
    BtGlobalMessages.clear();

    BaMaterial ok;
    EXPECT_TRUE(readRecord(ok, "M 1 a\n100 1 \"x.rgb\" -1\n0\n", 1.10f));
    EXPECT_EQ(ok.textures.count, 1);
}

TEST_F(MaterialTest, TextureEntryVariants) {
    BaMaterial single;
    // Single quotes also delimit a name, and they let the name hold a space.
    ASSERT_TRUE(readRecord(single, "M 1 a\n100 1 'my file.rgb'\n-1\n0\n"));
    EXPECT_EQ(single.textures.data[0].fileName, "my file.rgb");

    BaMaterial params;
    // The parameter entries before -1 are consumed but leave type at 0 and unit at -1.
    ASSERT_TRUE(readRecord(params, "M 1 a\n100 1 \"p.rgb\"\n7\n3\n-1\n0\n"));
    EXPECT_EQ(params.textures.data[0].fileName, "p.rgb");
    EXPECT_EQ(params.textures.data[0].type, 0);
    EXPECT_EQ(params.textures.data[0].unit, -1);

    BaMaterial empty;
    ASSERT_TRUE(readRecord(empty, "M 1 a\n100 1 \"\"\n-1\n0\n"));
    // Empty quotes give an empty name, not a null one.
    EXPECT_FALSE(empty.textures.data[0].fileName.isNull());
    EXPECT_EQ(empty.textures.data[0].fileName, "");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(MaterialTest, TransparentCodeAndItsLine) {
    BaMaterial m;
    // A value of 5 sets the flag, and the writer always writes it back as 1.
    ASSERT_TRUE(readRecord(m, "M 2 g\n101 5\n0\n"));
    EXPECT_TRUE(m.transparent);
    EXPECT_EQ(written(m), "M   2  g\n101 1\n0\n");
}

// An explicit image entry is written as a placeholder block, and an imageKind the writer does not
// know is written as code -1 with nothing after it.
TEST_F(MaterialTest, ExplicitImageEntryIsWrittenAsPlaceholder) {
    BaMaterial m;
    m.id = 1;
    m.name = "e";
    BaTexture t;
    t.imageKind = BaTexture::ExplicitImage;
    m.textures.append(t);
    BaTexture odd;
    odd.imageKind = 7;
    m.textures.append(odd);
    EXPECT_EQ(written(m), "M   1  e\n100 2\n[\n  EXPLICIT IMAGE OUTPUT NOT IMPLEMENTED\n]\n-1\n100 -1\n0\n");
}

struct ReadErrorCase {
    const char* text;
    std::vector<std::string> expected;  // oldest first
};

// Among the cases are an id and an attribute code too large for an int, a float that overflows
// (1e999), truncated numbers, and names cut off inside quotes or right after an escape.
TEST_F(MaterialTest, EveryReadErrorMessage) {
    const ReadErrorCase cases[] = {
        {"M x", {"Unable to read id."}},
        {"M 99999999999 a\n0\n", {"Unable to read id."}},
        {"M 3", {"Unable to read material name."}},
        {"M 3 n\n", {"Unable to read material attribute type."}},
        {"M 3 n\n99999999999\n", {"Unable to read material attribute type."}},
        {"M 3 n\n101 x\n", {"Unable to read material attribute type."}},
        {"M 3 n\n1 0.5 x", {"Unable to read material emission attribute."}},
        {"M 3 n\n2 0.5 0.5", {"Unable to read material ambient attribute."}},
        {"M 3 n\n3 1e", {"Unable to read material diffuse attribute."}},
        {"M 3 n\n4 1 1 1e999", {"Unable to read material specular attribute."}},
        {"M 3 n\n5 -", {"Unable to read material shininess attribute."}},
        {"M 3 n\n7 .", {"Unable to read material alpha attribute."}},
        {"M 3 n\n100 x", {"Unable to read texture data type.", "Unable to read texture data."}},
        {"M 3 n\n100 2 [", {"Explicit texture images not implemented.", "Unable to read texture data."}},
        {"M 3 n\n100 3", {"Unknown texture image specification.", "Unable to read texture data."}},
        {"M 3 n\n100 1 ",
         {"Unable to read character.", "Unable to read texture file name.", "Unable to read texture data."}},
        {"M 3 n\n100 1 \"abc",
         {"Unable to read character.", "Unable to read texture file name.", "Unable to read texture data."}},
        {"M 3 n\n100 1 \"abc\\",
         {"Unable to read character.", "Unable to read texture file name.", "Unable to read texture data."}},
        {"M 3 n\n100 1 \"abc\n\" -1\n0\n", {"Unterminated texture file name.", "Unable to read texture data."}},
        {"M 3 n\n100 1 \"a\" 7 x", {"Unable to read texture parameter type.", "Unable to read texture data."}},
        {"M 3 n\n42\n", {"Unknown material attribute 42."}},
    };
    // Messages are cleared before each case, so each expected list holds only that case's
    // messages, oldest first.
    for (const ReadErrorCase& c : cases) {
        BtGlobalMessages.clear();
        BaMaterial m;
        EXPECT_FALSE(readRecord(m, c.text)) << c.text;
        EXPECT_EQ(messages(), c.expected) << c.text;
    }
}

// The texture entry is appended before its name is read, so after the failure it stays with a null
// name; the diffuse attribute read earlier also stays.
TEST_F(MaterialTest, FailedTextureEntryStaysInTheMaterial) {
    BaMaterial m;
    EXPECT_FALSE(readRecord(m, "M 3 n\n3 1 1 1\n100 1 \"abc\n"));
    EXPECT_EQ(m.attributes.count, 1);
    ASSERT_EQ(m.textures.count, 1);
    EXPECT_TRUE(m.textures.data[0].fileName.isNull());
}

// The whole record is written once; each row then finds where its text starts and writes into a
// buffer that fails at that offset, so every write step's error path is reached.
TEST_F(MaterialTest, EveryWriteErrorMessage) {
    BaMaterial m;
    m.id = 3;
    m.name = "all";
    m.addEmissionAttr();
    m.addAmbientAttr();
    m.addDiffuseAttr();
    m.addSpecularAttr();
    m.addShininessAttr();
    m.addAlphaAttr();
    BaTexture file;
    file.fileName = "f.rgb";
    m.textures.append(file);
    BaTexture exp;
    exp.imageKind = BaTexture::ExplicitImage;
    m.textures.append(exp);
    std::ostringstream full;
    ASSERT_TRUE(m.write(full));
    const std::string text = full.str();

    // Each row: the text before which the stream fails, and the messages that result.
    struct Row {
        std::string failBefore;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"3\n1   ", {"Unable to write id."}},
        {"  all", {"Unable to write material name."}},
        {"1   0.000000   0.000000   0.000000\n2", {"Unable to write emission attribute type."}},
        {"0.000000   0.000000   0.000000\n2", {"Unable to write emission attribute data."}},
        {"2   ", {"Unable to write ambient attribute type."}},
        {"0.000000   0.000000   0.000000\n3", {"Unable to write ambient attribute data."}},
        {"3   ", {"Unable to write diffuse attribute type."}},
        {"0.000000   0.000000   0.000000\n4", {"Unable to write diffuse attribute data."}},
        {"4   ", {"Unable to write specular attribute type."}},
        {"0.000000   0.000000   0.000000\n5", {"Unable to write specular attribute data."}},
        {"5   ", {"Unable to write shininess attribute type."}},
        {"0.000000\n7", {"Unable to write shininess attribute data."}},
        {"7   ", {"Unable to write alpha attribute type."}},
        {"1.000000\n100", {"Unable to write alpha attribute data."}},
        {"100 1", {"Unable to write texture type id.", "Unable to write texture data."}},
        {"1 \"f", {"Unable to write texture file name.", "Unable to write texture data."}},
        {"2\n[", {"Unable to write explicit texture image data.", "Unable to write texture data."}},
    };
    for (const Row& row : rows) {
        size_t at = text.find(row.failBefore);
        // For the id this row uses a fixed offset, 4, which is the '3' in "M   3", so the stream
        // fails inside the id field.
        if (row.failBefore == "3\n1   ") at = 4;  // inside "M   3"
        ASSERT_NE(at, std::string::npos) << row.failBefore;
        BtGlobalMessages.clear();
        // Per the comment above, the buffer fails once the text before the offset has been
        // written.
        LimitedBuf buf(at);
        std::ostream out(&buf);
        EXPECT_FALSE(m.write(out)) << row.failBefore;
        EXPECT_EQ(messages(), row.expected) << row.failBefore;
    }
}

// copyFrom appends a copy of each source attribute: given the material itself, it does
// what it does given a separate copy (the attributes twice), and ends.
TEST_F(MaterialTest, CopyFromItselfAppendsEachAttributeOnce) {
    BaMaterial m;
    m.id = 4;
    m.name = "self";
    m.transparent = true;
    m.addDiffuseAttr()->red = 0.5f;
    m.addShininessAttr()->value = 20.0f;
    BaTexture t;
    t.fileName = "a.rgb";
    m.textures.append(t);

    BaMaterial separate(m);
    BaMaterial expected(m);
    expected.copyFrom(separate);
    // The source here is the target itself, yet only its original two attributes are appended,
    // giving four, and the result equals copyFrom of a separate copy.
    m.copyFrom(m);
    ASSERT_EQ(m.attributes.count, 4);
    EXPECT_TRUE(m == expected);
    EXPECT_EQ(m.id, 4);
    EXPECT_EQ(m.name, "self");
    // copyFrom leaves the texture list alone, so it still holds one entry.
    ASSERT_EQ(m.textures.count, 1);
    EXPECT_EQ(m.textures.data[0].fileName, "a.rgb");
}

TEST_F(MaterialTest, NullNameCannotBeWritten) {
    BaMaterial m;
    std::ostringstream out;
    // A default material has a null name, so the write fails at the name.
    EXPECT_FALSE(m.write(out));
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to write material name."});
}

// A name the reader would give back otherwise is refused before anything is written.
TEST_F(MaterialTest, NamesThatWouldNotReadBackAreRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        const char* message;  // null: written and read back the same
    };
    const Case cases[] = {
        {"", "The name \"\" of material 4 cannot be written: the v1 reader names a material without a name after "
             "its id."},
        {"two words", "The name \"two words\" of material 4 cannot be written: the v1 reader removes white space "
                      "from material names."},
        {"skin\r", "The name \"skin\r\" of material 4 cannot be written: the v1 reader removes white space from "
                    "material names."},
        {"skin", nullptr},
        {"#1{'\"}", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaMaterial m;
        m.id = 4;
        m.name = c.name;
        std::ostringstream out;
        if (c.message) {
            EXPECT_FALSE(m.write(out));
            // A refused name sets the stream's fail state and leaves the output empty, so no
            // partial record is ever written.
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            continue;
        }
        ASSERT_TRUE(m.write(out));
        BaMaterial back;
        ASSERT_TRUE(readRecord(back, out.str()));
        // Punctuation and quotes with no white space survive the write and the read.
        EXPECT_EQ(back.name, c.name);
    }
    // A null name, or an image file entry without a name: nothing written either.
    BaMaterial unnamed;
    BaMaterial unnamedTexture;
    unnamedTexture.name = "skin";
    unnamedTexture.textures.append(BaTexture());
    // Both cases refuse the write before any text goes out and raise a global error.
    for (const BaMaterial* m : {&unnamed, &unnamedTexture}) {
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(m->write(out));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(BtHasGlobalError());
    }
}

TEST_F(MaterialTest, EqualityComparesAttributesInOrderAndTheFlag) {
    BaMaterial a;
    a.id = 1;
    a.name = "a";
    a.addDiffuseAttr()->red = 0.5f;
    a.addShininessAttr()->value = 10.0f;
    BaMaterial b;
    b.id = 2;
    b.name = "b";
    b.version = 1.2f;
    b.addDiffuseAttr()->red = 0.5f;
    b.addShininessAttr()->value = 10.0f;
    BaTexture t;
    t.fileName = "t.rgb";
    b.textures.append(t);
    // Id, name, version and textures differ here yet the materials are equal: equality looks at
    // the attributes and the transparent flag.
    EXPECT_TRUE(a == b);

    BaMaterial reversed;
    reversed.addShininessAttr()->value = 10.0f;
    reversed.addDiffuseAttr()->red = 0.5f;
    // The same attributes in another order make the materials unequal.
    EXPECT_FALSE(a == reversed);

    b.transparent = true;
    EXPECT_FALSE(a == b);
    b.transparent = false;
    b.addAlphaAttr();
    // An extra attribute also makes them unequal.
    EXPECT_FALSE(a == b);

    // Only red, green and blue count, never the colour's alpha component.
    BaMaterial c;
    c.addDiffuseAttr()->red = 0.5f;
    c.addShininessAttr()->value = 10.0f;
    // The diffuse colour's alpha component is changed, but equality compares only its red, green
    // and blue.
    static_cast<BaMatDiffuseAttr*>(attrAt(c, 0))->alpha = 0.1f;
    EXPECT_TRUE(a == c);
}

TEST_F(MaterialTest, CopiesAndClear) {
    BaMaterial src;
    src.version = 1.2f;
    src.id = 4;
    src.name = "src";
    src.transparent = true;
    src.addAmbientAttr()->green = 0.25f;
    src.addAlphaAttr()->value = 0.5f;
    BaTexture t;
    t.fileName = "x.rgb";
    t.unit = 2;
    src.textures.append(t);

    BaMaterial copy(src);
    EXPECT_EQ(copy.version, 1.2f);
    EXPECT_EQ(copy.id, 4);
    EXPECT_EQ(copy.name, "src");
    EXPECT_TRUE(copy == src);
    ASSERT_EQ(copy.textures.count, 1);
    EXPECT_EQ(copy.textures.data[0], t);
    // The copy owns its attributes: its pointers differ from the source's.
    EXPECT_NE(attrAt(copy, 0), attrAt(src, 0));

    BaMaterial three;
    three.addEmissionAttr();
    three.addDiffuseAttr();
    three.addSpecularAttr();
    // Assignment replaces the three attributes the target had with the two of the source.
    three = src;
    EXPECT_EQ(three.attributes.count, 2);
    EXPECT_TRUE(three == src);

    // Assigning a material to itself keeps it whole.
    BaMaterial& alias = three;
    three = alias;
    EXPECT_EQ(three.attributes.count, 2);
    EXPECT_EQ(three.name, "src");

    // copyFrom keeps what is already there.
    BaMaterial more;
    more.addEmissionAttr();
    more.copyFrom(src);
    // One attribute was already there and src adds two, giving three.
    EXPECT_EQ(more.attributes.count, 3);

    // clear resets the id and name and empties the attributes, but keeps textures, the transparent
    // flag and the version.
    copy.clear();
    EXPECT_EQ(copy.id, 0);
    EXPECT_TRUE(copy.name.isNull());
    EXPECT_EQ(copy.attributes.count, 0);
    EXPECT_EQ(copy.textures.count, 1);
    EXPECT_TRUE(copy.transparent);
    EXPECT_EQ(copy.version, 1.2f);
}

TEST_F(MaterialTest, AddAttributeByKind) {
    BaMaterial m;
    BaMatSpecularAttr spec(0.1f, 0.2f, 0.3f);
    // addAttribute stores a new object of the class that the kind selects, so the stored pointer
    // differs from the argument.
    Ba_MatAttr* stored = m.addAttribute(spec);
    ASSERT_NE(dynamic_cast<BaMatSpecularAttr*>(stored), nullptr);
    EXPECT_NE(stored, &spec);
    EXPECT_FLOAT_EQ(static_cast<BaMatSpecularAttr*>(stored)->blue, 0.3f);

    BaMatShininessAttr bad(5.0f);
    bad.kind = 9;
    // An unknown kind yields null and adds nothing.
    EXPECT_EQ(m.addAttribute(bad), nullptr);
    EXPECT_EQ(m.attributes.count, 1);
    // Fresh attributes start at alpha 1.0 and shininess 0.0.
    EXPECT_EQ(m.addAlphaAttr()->value, 1.0f);
    EXPECT_EQ(m.addShininessAttr()->value, 0.0f);
}

// An attribute whose kind a caller set apart from its class is copied as it is, by the copy
// constructor and by assignment, so that the copy equals the source; one of a kind outside
// the six is left out of the copy, as addAttribute leaves it out.
TEST_F(MaterialTest, CopiesKeepAnAttributeWhoseKindWasEditedByHand) {
    BaMaterial k;
    k.addAmbientAttr()->red = 0.25f;
    BaMatDiffuseAttr* edited = k.addDiffuseAttr();
    edited->green = 0.5f;
    edited->kind = Ba_MatAttr::Shininess;
    k.addAlphaAttr()->kind = 9;
    const BaMaterial c(k);
    BaMaterial assigned;
    assigned.addSpecularAttr();
    assigned = k;
    for (const BaMaterial* copy : {&c, static_cast<const BaMaterial*>(&assigned)}) {
        ASSERT_EQ(copy->attributes.count, 2);
        const Ba_MatAttr* second = copy->attributes[1];
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, edited);
        EXPECT_EQ(second->kind, Ba_MatAttr::Shininess);
        const auto* diffuse = dynamic_cast<const BaMatDiffuseAttr*>(second);
        ASSERT_NE(diffuse, nullptr);
        EXPECT_EQ(diffuse->green, 0.5f);
    }
    // The source's third attribute has no copy: the copies hold one fewer.
    EXPECT_FALSE(c == k);
    // Rebuilding k without the kind-9 attribute makes it match the copies, so c now equals k.
    k.attributes.deleteAll();
    k.addAmbientAttr()->red = 0.25f;
    k.addDiffuseAttr()->kind = Ba_MatAttr::Shininess;
    static_cast<BaMatDiffuseAttr*>(k.attributes[1])->green = 0.5f;
    EXPECT_TRUE(BaMaterial(k) == k);
    EXPECT_TRUE(c == k);
}

TEST_F(MaterialTest, AttributeFamily) {
    struct Row {
        Ba_MatAttr* attr;
        int kind;
        int code;
        std::vector<float> packed;
    };
    // Kinds 0 to 5 map to file codes 1 to 5 and 7, skipping 6, in line with the unknown-attribute
    // test.
    Row rows[] = {
        {new BaMatEmissionAttr(0.1f, 0.2f, 0.3f), 0, 1, {1, 0.1f, 0.2f, 0.3f}},
        {new BaMatAmbientAttr(BtFColor(0.4f, 0.5f, 0.6f, 0.0f)), 1, 2, {2, 0.4f, 0.5f, 0.6f}},
        {new BaMatDiffuseAttr(), 2, 3, {3, 0, 0, 0}},
        {new BaMatSpecularAttr(1, 1, 1), 3, 4, {4, 1, 1, 1}},
        {new BaMatShininessAttr(30), 4, 5, {5, 30}},
        {new BaMatAlphaAttr(0.5f), 5, 7, {7, 0.5f}},
    };
    for (Row& r : rows) {
        EXPECT_EQ(r.attr->kind, r.kind);
        EXPECT_EQ(r.attr->propertyCode(), r.code);
        float buf[8] = {};
        // pack writes the file code and then the values, and returns the position after the last
        // float it wrote.
        float* end = r.attr->pack(buf);
        EXPECT_EQ(std::vector<float>(buf, end), r.packed);
        // A clone keeps its dynamic class and packs the same values.
        Ba_MatAttr* c = r.attr->clone();
        EXPECT_EQ(typeid(*c), typeid(*r.attr));
        float buf2[8] = {};
        c->pack(buf2);
        EXPECT_EQ(std::vector<float>(buf2, buf2 + r.packed.size()), r.packed);
        delete c;
    }
    // assign takes the values, not the kind.
    BaMatDiffuseAttr d(0.7f, 0.8f, 0.9f);
    // Assigning from another RGB attribute copies the colour but keeps the target's kind.
    rows[0].attr->assign(d);
    EXPECT_EQ(rows[0].attr->kind, 0);
    EXPECT_FLOAT_EQ(static_cast<Ba_MatRGBAttr*>(rows[0].attr)->green, 0.8f);
    BaMatAlphaAttr a(0.25f);
    rows[4].attr->assign(a);
    EXPECT_EQ(static_cast<Ba_MatFAttr*>(rows[4].attr)->value, 0.25f);
    // A source of another shape, RGB against a single float, leaves the target unchanged.
    rows[4].attr->assign(d);  // another shape: unchanged
    EXPECT_EQ(static_cast<Ba_MatFAttr*>(rows[4].attr)->value, 0.25f);
    for (Row& r : rows) delete r.attr;
}

TEST_F(MaterialTest, TextureValueSemantics) {
    BaTexture t;
    EXPECT_EQ(t.tag, BaTexture::kLiveTag);
    EXPECT_EQ(t.imageKind, 0);
    EXPECT_EQ(t.unit, -1);
    EXPECT_TRUE(t.fileName.isNull());
    BaTexture u;
    u.fileName = "";
    // A null name and an empty name compare unequal.
    EXPECT_NE(t, u);  // null differs from empty
    u = t;
    EXPECT_EQ(t, u);
    // Changing any one of the five fields on its own makes the textures unequal.
    for (int field = 0; field < 5; ++field) {
        BaTexture v(t);
        if (field == 0) v.imageKind = 1;
        if (field == 1) v.type = 2;
        if (field == 2) v.unit = 0;
        if (field == 3) v.fileName = "f";
        if (field == 4) v.alphaOverrideImage = "a";
        EXPECT_NE(t, v) << field;
    }

    BaTextureCoords c;
    EXPECT_EQ(c.tag, 0x97819u);
    EXPECT_EQ(c.u, 0.0f);
    BaTextureCoords d(0.25f, 0.75f);
    EXPECT_EQ(d.v, 0.75f);
}

TEST_F(MaterialTest, FindEqualMaterial) {
    BaMaterial a;
    a.id = 1;
    a.addDiffuseAttr()->red = 1.0f;
    BaMaterial b;
    b.id = 2;
    b.addDiffuseAttr()->red = 1.0f;
    BaTexture t;
    t.fileName = "t.rgb";
    b.textures.append(t);

    BaMaterial probe;
    probe.addDiffuseAttr()->red = 1.0f;
    probe.textures.append(t);

    BtDoubleLinkedList plain;
    plain.append(&a);
    plain.append(&b);
    // With false, textures are ignored and a, the first equal material in list order, is found;
    // with true they must match too, so only b qualifies.
    EXPECT_EQ(BaFindEqualMaterial(plain, probe, false), &a);
    EXPECT_EQ(BaFindEqualMaterial(plain, probe, true), &b);

    // The typed list gives the same results as the plain list.
    BtList<BaMaterial*> typed;
    typed.append(&a);
    typed.append(&b);
    EXPECT_EQ(BaFindEqualMaterial(typed, probe, false), &a);
    EXPECT_EQ(BaFindEqualMaterial(typed, probe, true), &b);

    probe.textures.data[0].unit = 1;
    // A texture that differs only in unit defeats the texture match.
    EXPECT_EQ(BaFindEqualMaterial(typed, probe, true), nullptr);
    probe.transparent = true;
    // A differing transparent flag defeats even the search that ignores textures.
    EXPECT_EQ(BaFindEqualMaterial(plain, probe, false), nullptr);
}

TEST(BoneMaterialTest, Name) {
    // The bone material's name is fixed as "bone_material".
    EXPECT_EQ(BaBoneMaterialName(), "bone_material");
}

}  // namespace
