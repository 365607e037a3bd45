// MTL libraries: the reader's statements and messages, the writer's lines, what survives
// a write and a read, the default library's name, and the real libraries of other programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include "toolkit/app_dirs.h"
#include "toolkit/file.h"
#include "wavefront/tests/wf_alloc_failure.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"

namespace {

namespace fs = std::filesystem;

// Formats with the stream's default six significant digits, so 96.5 gives "96.5", 1.0f gives "1"
// and 1.0f/3 gives "0.333333"; the expected library texts of the read cases are written in this
// form.
std::string num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Gives an empty string for an unset colour, so describe() leaves the key out, and otherwise " Kd
// 1 0 0"; the alpha is not shown.
std::string color(const char* key, const BtOptional<BtFColor>& c) {
    if (c.isUnset()) return "";
    return std::string(" ") + key + " " + num(c.get().red) + " " + num(c.get().green) + " " + num(c.get().blue);
}

// One line per material: its name and every set value, for comparing whole libraries.
std::string describe(const BaWFMaterialLib& lib) {
    // Materials are joined by ";" with nothing after the last one, so an empty library gives "",
    // which is what the "empty" and "newmtl with blanks only" cases expect.
    std::string out;
    for (int i = 0; i < lib.materials.count; ++i) {
        const BaWFMaterial& m = *lib.materials.data[i];
        if (!out.empty()) out += ";";
        // A null name shows as "<null>" so that it can't be taken for a material whose name is the
        // empty string.
        out += m.name.isNull() ? "<null>" : m.name.c_str();
        out += color("Ka", m.ambient) + color("Kd", m.diffuse) + color("Ks", m.specular);
        if (m.shininess.isSet()) out += " Ns " + num(m.shininess.get());
        if (m.dissolve.isSet()) out += " d " + num(m.dissolve.get());
        // Map names are quoted so that blanks kept inside a name, as in 'a b.png', and blanks cut
        // from its ends can be seen in the expected text.
        if (!m.textureMap.isNull()) out += std::string(" map_Kd '") + m.textureMap.c_str() + "'";
        if (!m.alphaMap.isNull()) out += std::string(" map_d '") + m.alphaMap.c_str() + "'";
        if (!m.reflectionMap.isNull()) out += std::string(" refl '") + m.reflectionMap.c_str() + "'";
    }
    return out;
}

// Wraps the text in a string stream so that each case tests the stream reader without a file; the
// reader's own result is passed back unchanged.
bool readMtlText(BaWFMaterialLib& lib, const std::string& text, BtMessageList& list) {
    std::istringstream in(text);
    return BaWFReadMtlStream(lib, in, list);
}

// The result of the stream writer is ignored here: only the text it produced is returned, and it
// also serves as the expected file content in the allocation and real-file tests.
std::string writeMtlText(const BaWFMaterialLib& lib) {
    std::ostringstream out;
    BaWFWriteMtlStream(lib, out);
    return out.str();
}

// One read case: the input text, the describe() form of the library it should give, and the exact
// messages it should post.
struct ReadCase {
    const char* what;
    std::string text;
    std::string library;                // describe() of what was read
    std::vector<std::string> messages;  // oldest first, warnings with "W: "
};

TEST(WfMtlReader, Statements) {
    // A skipped Ke statement 100000 characters long, placed before a Kd, checks that the Kd after
    // it is still read.
    const std::string longLine = "Ke " + std::string(100000, '7') + "\n";
    // Among the cases: a single colour value is copied to all three channels ("Ks 0.5" gives 0.5
    // 0.5 0.5) while two values are an error; "Tr 0.25" gives d 0.75; a number is read from the
    // front of its word ("Ns 10,5" gives 10); and 1e39 is out of the float range, so it is an
    // error.
    const std::vector<ReadCase> cases = {
        {"colour", "newmtl red\nKd 1 0 0\n", "red Kd 1 0 0", {}},
        {"all colours and values",
         "newmtl m\nKa 0.1 0.2 0.3\nKd 1 1 1\nKs 0 0.5 0\nNs 96.5\nd 0.25\n",
         "m Ka 0.1 0.2 0.3 Kd 1 1 1 Ks 0 0.5 0 Ns 96.5 d 0.25",
         {}},
        // Colours of other forms are not turned into red, green and blue: said, not kept.
        {"spectral and xyz",
         "newmtl m\nKd spectral file.rfl 1.0\nKs xyz 1 1 1\nKa XyZ 1 2 3\nNs 2\n",
         "m Ns 2",
         {"W: Material 'm' gives its diffuse colour in the spectral form, which is not read.",
          "W: Material 'm' gives its specular colour in the xyz form, which is not read.",
          "W: Material 'm' gives its ambient colour in the XyZ form, which is not read."}},
        {"word as red", "newmtl m\nKd abc 0 0\n", "m", {"Unknown keyword 'abc' in the diffuse attribute section."}},
        // Green and blue left out: the red value for all three, a gray.
        {"one value", "newmtl m\nKs 0.5 # gray\nKa 1\n1 1\n", "m Ka 1 1 1 Ks 0.5 0.5 0.5", {}},
        {"two values", "newmtl m\nKs 0 1\n", "m", {"Unable to read data from specular attribute section."}},
        {"values on the next line",
         "newmtl m\nKa\n0.5 0.5 0.5\n",
         "m",
         {"Unable to read data from ambient attribute section."}},
        {"bad green", "newmtl m\nKd 1 x 1\n", "m", {"Unable to read data from diffuse attribute section."}},
        {"indented with comments",
         "  newmtl m\n\tKd 0.5 0.25 1 # red\n \t Ns 10 # shiny\n",
         "m Kd 0.5 0.25 1 Ns 10",
         {}},
        {"CR LF", "newmtl a\r\nKd 1 1 1\r\nmap_Kd a b.png\r\n", "a Kd 1 1 1 map_Kd 'a b.png'", {}},
        {"-s with two numbers", "newmtl m\nmap_Kd -s 1 2 tex.png\n", "m map_Kd 'tex.png'", {}},
        {"-s with three numbers", "newmtl m\nmap_Kd -s 1 2 3 tex.png\n", "m map_Kd 'tex.png'", {}},
        {"two options in a row", "newmtl m\nmap_Kd -o 0.5 0.5 -s 2 2 2 tex.png\n", "m map_Kd 'tex.png'", {}},
        {"every option",
         "newmtl m\nmap_d -blendu on -blendv off -boost 2 -cc on -clamp off -imfchan r -texres 512 "
         "-type sphere -bm 0.5 -mm 0 1 -o 1 -t 0 0 my tex.png  \n",
         "m map_d 'my tex.png'",
         {}},
        {"negative offsets", "newmtl m\nmap_Kd -o -0.5 -1 tex.png\n", "m map_Kd 'tex.png'", {}},
        {"refl with a type", "newmtl m\nrefl -type sphere chrome.png\n", "m refl 'chrome.png'", {}},
        {"refl with a name only", "newmtl m\nrefl name.png\n", "m refl 'name.png'", {}},
        {"map_Kd without a name", "newmtl m\nmap_Kd -s 1 2\n", "m", {"Unable to read texture attribute."}},
        {"map_Kd option without values", "newmtl m\nmap_Kd -bm\n", "m", {"Unable to read texture attribute."}},
        {"map_d without a name", "newmtl m\nmap_d\nx.png\n", "m", {"Unable to read dissolve attribute."}},
        // Options without a name after them: the last word is the name.
        {"refl without a name", "newmtl m\nrefl -type sphere\n", "m refl 'sphere'", {}},
        {"map names before a comment",
         "newmtl m\nmap_Kd tex.png # comment\nmap_d a b.png\t#x\nrefl -type sphere c.png # chrome\n",
         "m map_Kd 'tex.png' map_d 'a b.png' refl 'c.png'",
         {}},
        {"a # inside a map name", "newmtl m\nmap_Kd tex#1.png\n", "m map_Kd 'tex#1.png'", {}},
        {"only a comment after map_Kd", "newmtl m\nmap_Kd # none\n", "m", {"Unable to read texture attribute."}},
        // The number at the front of the word, and the read goes on.
        {"numbers with text after them",
         "newmtl m\nNs 96.5abc\nnewmtl n\nNs 10,5\nd 0.5x\n",
         "m Ns 96.5;n Ns 10 d 0.5",
         {}},
        {"refl at the end", "newmtl m\nrefl", "m", {"Unable to read reflection attribute."}},
        {"skipped keywords",
         "newmtl m\nillum 2\nNi 1.5\nTf 1 1 1\nKe 1 x 1\nmap_Ka x.png\n" + longLine + "Kd 1 1 1\n",
         "m Kd 1 1 1",
         {}},
        {"keyword is the whole word", "newmtl m\nKdx 1 1 1\nnewmtlfoo\nd0.5\n", "m", {}},
        {"shininess", "newmtl m\nNs abc\n", "m", {"Unable to read shininess attribute."}},
        {"shininess on the next line", "newmtl m\nNs\n12\n", "m", {"Unable to read shininess attribute."}},
        {"halo", "newmtl m\nd -halo 0.6\n", "m d 0.6", {}},
        {"bad alpha", "newmtl m\nd x\n", "m", {"Unable to read alpha attribute."}},
        // A nameless material is passed over with its statements; the read goes on.
        {"newmtl without a name",
         "newmtl\nfoo\nnewmtl a\nNs 2\n",
         "a Ns 2",
         {"W: newmtl without a material name at line 1: its statements are ignored."}},
        {"newmtl with blanks only",
         "newmtl   \t\nKd 1 1 1\nnewmtl # none\nNs 4\n",
         "",
         {"W: newmtl without a material name at line 1: its statements are ignored.",
          "W: newmtl without a material name at line 3: its statements are ignored."}},
        // The whole rest of the line, a comment left out, each blank inside read as "_".
        {"a name with blanks", "newmtl  Hard Shiny\tPlastic  # note\nnewmtl Material #25\n",
         "Hard_Shiny_Plastic;Material", {}},
        {"a # inside a name", "newmtl mat#25\n", "mat#25", {}},
        // Transparency is the complement of the dissolve; a "d" of the material says it
        // directly, before or after.
        {"Tr", "newmtl a\nTr 0.25\nnewmtl b\nd 0.5\nTr 0.9\nnewmtl c\nTr 0.9\nd 0.5\n",
         "a d 0.75;b d 0.5;c d 0.5", {}},
        {"bad Tr", "newmtl a\nTr x\n", "a", {"Unable to read transparency attribute."}},
        // Letter case of keywords is not looked at.
        {"keywords in capitals",
         "NEWMTL a\nKA 0 0 1\nKD 1 0 0\nks 0 1 0\nNS 5\nD 0.5\nMAP_KD t.png\nMap_D m.png\nREFL r.png\nTR 0\n",
         "a Ka 0 0 1 Kd 1 0 0 Ks 0 1 0 Ns 5 d 0.5 map_Kd 't.png' map_d 'm.png' refl 'r.png'",
         {}},
        // Line ends of every kind.
        {"lone CR", "newmtl a\rKd 1 0 0\rnewmtl b\r\rNs 3\r", "a Kd 1 0 0;b Ns 3", {}},
        {"mixed line ends", "newmtl a\r\nKd 1 0 0\rnewmtl b\nNs 3\r\n", "a Kd 1 0 0;b Ns 3", {}},
        {"before the first newmtl",
         "# lib\nKd 1 1 1\nNs 3\nmap_Kd x.png\nnewmtl a\nNs 4\n",
         "a Ns 4",
         {"W: Material statements before the first \"newmtl\" are ignored."}},
        {"read before an error stays",
         "newmtl a\nKd 1 0 0\nnewmtl b\nNs x\nnewmtl c\n",
         "a Kd 1 0 0;b",
         {"Unable to read shininess attribute."}},
        {"beyond float", "newmtl m\nNs 1e39\n", "m", {"Unable to read shininess attribute."}},
        {"empty", "", "", {}},
        {"a NUL byte ends a statement",
         std::string("newmtl a\0b\nmap_Kd tex.png\0 -o\n", 30),
         "a map_Kd 'tex.png'",
         {}},
    };
    // Each case gets its own library and message list, so no case sees what an earlier one read or
    // posted.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        BaWFMaterialLib lib;
        BtMessageList list;
        const bool ok = readMtlText(lib, c.text, list);
        EXPECT_EQ(describe(lib), c.library);
        EXPECT_EQ(messageTexts(list), c.messages);
        // Warnings, the texts with "W: " in front, don't fail a read: the "spectral and xyz" case
        // returns true with three warnings, while any error makes it return false.
        EXPECT_EQ(ok, !BtHasError(list));
    }
}

TEST(WfMtlReader, ColorReadsItsOwnLineOnly) {
    BtMessageList list;
    // Set to -1 first so that a channel the reader failed to set would show up in the checks
    // below.
    float r = -1, g = -1, b = -1;
    std::istringstream in(" 1 0.5 0 # note\nKd 2 2 2\n");
    EXPECT_TRUE(BaWFReadMtlColor("diffuse", in, r, g, b, list));
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.0f);
    std::string next;
    // The colour reader has taken its whole line, trailing comment and newline included, so the
    // next getline starts at the following statement.
    std::getline(in, next);
    EXPECT_EQ(next, "Kd 2 2 2");

    std::istringstream two("0 1\n1\n");
    // The list already holds any messages from the first call; the first call posted none, so this
    // failure gives the only message checked below.
    EXPECT_FALSE(BaWFReadMtlColor("specular", two, r, g, b, list));
    EXPECT_EQ(messageTexts(list), std::vector<std::string>{"Unable to read data from specular attribute section."});

    // A line ended by a carriage return alone ends the colour there too.
    std::istringstream gray(" 0.25\rKd 2 2 2\r");
    EXPECT_TRUE(BaWFReadMtlColor("ambient", gray, r, g, b, list));
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.25f);
    EXPECT_EQ(b, 0.25f);
    // After a lone carriage return the stream stands just past it, at the 'K' of the next
    // statement.
    EXPECT_EQ(gray.get(), 'K');
}

// A read into a library that already holds materials replaces them instead of adding to them.
TEST(WfMtlReader, ThirtyMaterialsReplacingAnEarlierRead) {
    std::string text;
    // Builds "newmtl m0\nNs 0\nnewmtl m1\nNs 1\n..." so that each material's shininess equals its
    // index.
    for (int i = 0; i < 30; ++i) text += "newmtl m" + std::to_string(i) + "\nNs " + std::to_string(i) + "\n";
    BaWFMaterialLib lib;
    BtMessageList list;
    ASSERT_TRUE(readMtlText(lib, "newmtl old1\nnewmtl old2\nnewmtl old3\n", list));
    ASSERT_TRUE(readMtlText(lib, text, list));
    // 30 and not 33: the three materials of the earlier read are gone, which the null from
    // find("old1") confirms.
    ASSERT_EQ(lib.count(), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(std::string(lib.materials.data[i]->name.c_str()), "m" + std::to_string(i));
        EXPECT_EQ(lib.materials.data[i]->shininess.get(), float(i));
    }
    EXPECT_EQ(lib.find("old1"), nullptr);
}

TEST(WfMtlLibrary, FindCopyAndClear) {
    BaWFMaterialLib lib;
    BaWFMaterial a(BtStr("same"));
    a.shininess.set(1.0f);
    BaWFMaterial b(BtStr("same"));
    b.shininess.set(2.0f);
    b.extraText = "kept by the object";
    // Two materials with the same name are both kept; find() returns the first one added, so
    // shininess 1 and not 2.
    lib.add(a);
    lib.add(b);
    ASSERT_NE(lib.find("same"), nullptr);
    EXPECT_EQ(lib.find("same")->shininess.get(), 1.0f);
    EXPECT_EQ(lib.find("other"), nullptr);
    // A null name finds nothing and returns null.
    EXPECT_EQ(lib.find(nullptr), nullptr);

    // Copying a material doesn't carry extraText over, and assigning one (two lines on) leaves the
    // target's own extraText in place.
    BaWFMaterial copy(b);
    EXPECT_TRUE(copy.extraText.isNull());
    copy.extraText = "mine";
    copy = a;
    EXPECT_EQ(std::string(copy.extraText.c_str()), "mine");

    lib.file.name = "/x/lib.mtl";
    lib.directory = "/x";
    BaWFMaterialLib other(lib);
    EXPECT_EQ(describe(other), describe(lib));
    // The copied library holds its own material objects, at other addresses, with the same
    // description.
    EXPECT_NE(other.materials.data[0], lib.materials.data[0]);
    // Self-assignment must keep both materials.
    other = other;
    EXPECT_EQ(other.count(), 2);
    // clear() empties the materials and the file name but keeps the directory.
    lib.clear();
    EXPECT_EQ(lib.count(), 0);
    EXPECT_TRUE(lib.file.name.isNull());
    EXPECT_EQ(std::string(lib.directory.c_str()), "/x");
    // Assigning an empty library empties the target as well.
    other = lib;
    EXPECT_EQ(other.count(), 0);
}

TEST(WfMtlReader, FileMessages) {
    ScratchDir scratch;
    BaWFMaterialLib lib;
    BtMessageList list;
    const std::string missing = scratch.file("missing.mtl");
    // A missing file fails with an error and nothing else is asserted about the text.
    EXPECT_FALSE(BaWFReadMtl(lib, missing.c_str(), list));
    EXPECT_TRUE(BtHasError(list));

    const std::string bad = scratch.file("bad.mtl");
    writeText(bad, "newmtl a\nNs 1\nnewmtl b\nKd 1 x\n");
    list.clear();
    EXPECT_FALSE(BaWFReadMtl(lib, bad.c_str(), list));
    // The statement's own error comes first, followed by a file-level message naming the path.
    EXPECT_EQ(messageTexts(list), (std::vector<std::string>{"Unable to read data from diffuse attribute section.",
                                                            "Unable to read \"" + bad + "\"."}));
    // The file name and its modification time are recorded even though the read failed.
    EXPECT_EQ(std::string(lib.file.name.c_str()), bad);
    EXPECT_NE(lib.file.mtime, 0);
    // Materials read before the error stay: "a" with its shininess, and "b" without the colour
    // that failed.
    EXPECT_EQ(describe(lib), "a Ns 1;b");
}

TEST(WfMtlWriter, Lines) {
    BaWFMaterialLib lib;
    BaWFMaterial a(BtStr("a"));
    a.ambient.set(BtFColor(0.1f, 0.2f, 1.0f));
    a.shininess.set(10.0f);
    lib.add(a);
    BaWFMaterial b(BtStr("b"));
    b.diffuse.set(BtFColor(1.0f / 3.0f, 0.8f, 1e-5f));
    b.specular.set(BtFColor(0, 0, 0));
    b.dissolve.set(0.5f);
    b.textureMap = "tex with blank.png";
    b.alphaMap = "alpha.png";
    b.reflectionMap = "chrome.png";
    b.extraText = "not written";
    lib.add(b);
    // Unset fields are left out and a blank line separates materials, with none after the last;
    // 0.8 stays short while 1/3 is written as 0.333333343 so it reads back as the same float; a
    // map name with a blank is written bare, refl gets "-type sphere", and extraText is not
    // written.
    EXPECT_EQ(writeMtlText(lib),
              "newmtl a\nKa 0.1 0.2 1\nNs 10\n"
              "\n"
              "newmtl b\nKd 0.333333343 0.8 1e-05\nKs 0 0 0\nd 0.5\nmap_Kd tex with blank.png\nmap_d alpha.png\n"
              "refl -type sphere chrome.png\n");
    // An empty library writes nothing at all.
    EXPECT_EQ(writeMtlText(BaWFMaterialLib()), "");
}

TEST(WfMtlWriter, EveryFieldSurvivesWriteAndRead) {
    BaWFMaterialLib lib;
    // Values chosen to stress the number form: fractions with no exact decimal form, a value near
    // the float maximum, a tiny value, a negative and zero.
    const float awkward[] = {0.1f, 1.0f / 3.0f, 123456.789f, 1e-7f, 3.4e38f, -2.5f, 0.0f, 1000.0f};
    for (int i = 0; i < 8; ++i) {
        BaWFMaterial m(BtStr(("m" + std::to_string(i)).c_str()));
        // w is the value three places on, so i = 0 pairs 0.1 with 1e-7 and i = 5 pairs -2.5 with
        // 0.1.
        const float v = awkward[i], w = awkward[(i + 3) % 8];
        // The index tests leave different fields unset in different materials; m1, for one, has no
        // ambient and no diffuse, but does have a texture map.
        if (i % 2 == 0) m.ambient.set(BtFColor(v, w, v));
        if (i % 3 != 1) m.diffuse.set(BtFColor(w, v, w));
        if (i != 4) m.specular.set(BtFColor(v, v, w));
        if (i != 5) m.shininess.set(w);
        if (i != 6) m.dissolve.set(v);
        if (i % 2 == 1) m.textureMap = "dir/tex file.png";
        // A map name starting with a dash, like an option word, and a name full of backslashes
        // must both come back unchanged.
        if (i % 4 == 0) m.alphaMap = "-alpha.png";
        if (i % 3 == 0) m.reflectionMap = "C:\\maps\\sky.png";
        lib.add(m);
    }
    ScratchDir scratch;
    // Also compressed: the writer compresses by the name, and the reader decompresses.
    for (const char* name : {"out.mtl", "out.mtl.gz"}) {
        SCOPED_TRACE(name);
        const std::string path = scratch.file(name);
        BtMessageList list;
        ASSERT_TRUE(BaWFWriteMtl(lib, path.c_str(), list));
        BaWFMaterialLib back;
        ASSERT_TRUE(BaWFReadMtl(back, path.c_str(), list)) << ::testing::PrintToString(messageTexts(list));
        // The round trip must post no warnings either, not only no errors.
        EXPECT_FALSE(list.hasMessages());
        ASSERT_EQ(back.count(), lib.count());
        for (int i = 0; i < lib.count(); ++i) {
            const BaWFMaterial& a = *lib.materials.data[i];
            const BaWFMaterial& b = *back.materials.data[i];
            SCOPED_TRACE(a.name.c_str());
            EXPECT_TRUE(a.name == b.name);
            for (auto [x, y] : {std::pair(&a.ambient, &b.ambient), std::pair(&a.diffuse, &b.diffuse),
                                std::pair(&a.specular, &b.specular)}) {
                ASSERT_EQ(x->isSet(), y->isSet());
                if (!x->isSet()) continue;
                EXPECT_EQ(x->get().red, y->get().red);
                EXPECT_EQ(x->get().green, y->get().green);
                EXPECT_EQ(x->get().blue, y->get().blue);
                // Colours read from the file always come back with an alpha of 1.
                EXPECT_EQ(y->get().alpha, 1.0f);
            }
            EXPECT_EQ(a.shininess.isSet(), b.shininess.isSet());
            if (a.shininess.isSet()) {
                EXPECT_EQ(a.shininess.get(), b.shininess.get());
            }
            EXPECT_EQ(a.dissolve.isSet(), b.dissolve.isSet());
            if (a.dissolve.isSet()) {
                EXPECT_EQ(a.dissolve.get(), b.dissolve.get());
            }
            EXPECT_TRUE(a.textureMap == b.textureMap);
            EXPECT_TRUE(a.alphaMap == b.alphaMap);
            EXPECT_TRUE(a.reflectionMap == b.reflectionMap);
        }
    }
}

TEST(WfMtlWriter, FailureLeavesTheOldFile) {
    ScratchDir scratch;
    const std::string path = scratch.file("lib.mtl");
    writeText(path, "newmtl old\n");
    BaWFMaterialLib lib;
    // The default-constructed material has no name, which makes the whole write fail.
    lib.add(BaWFMaterial());  // a material without a name cannot be written
    BtMessageList list;
    EXPECT_FALSE(BaWFWriteMtl(lib, path.c_str(), list));
    ASSERT_TRUE(list.hasMessages());
    EXPECT_EQ(std::string(list.head()->text().c_str()), "Unable to write '" + path + "'.");
    EXPECT_EQ(fileText(path), "newmtl old\n");
    // Only the original file is left in the folder: the failed write leaves no other file behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch.path())) ++files;
    EXPECT_EQ(files, 1);

}

// A target that fails the writability check gets the check's messages and nothing more;
// one that passes it but cannot be opened still gets "Unable to open".
TEST(WfMtlWriter, AFailedWritabilityCheckPostsItsMessagesAlone) {
    ScratchDir scratch;
    fs::create_directory(scratch.file("dir"));
    BaWFMaterialLib lib;
    lib.add(BaWFMaterial(BtStr("skin")));
    // Two targets that fail the check: a path under folders that don't exist, and an existing
    // folder.
    for (const std::string& target : {scratch.file("no/such/dir/lib.mtl"), scratch.file("dir")}) {
        SCOPED_TRACE(target);
        BtMessageList check;
        // This assertion makes sure each target really fails the check, so the comparison below
        // tests what it means to test.
        ASSERT_FALSE(BtCheckWritable(target.c_str(), check));
        BtMessageList list;
        EXPECT_FALSE(BaWFWriteMtl(lib, target.c_str(), list));
        EXPECT_EQ(messageTexts(list), messageTexts(check));
    }

    // No compressor on the path: the check passes, the open does not.
    const char* oldPath = std::getenv("PATH");
    // Copied because the pointer getenv returns may no longer be valid once setenv changes PATH.
    const std::string savedPath = oldPath ? oldPath : "";
    fs::create_directory(scratch.file("bin"));
    // PATH now holds only an empty folder, so no compressor can be found.
    setenv("PATH", scratch.file("bin").c_str(), 1);
    const std::string target = scratch.file("lib.mtl.gz");
    BtMessageList list;
    const bool ok = BaWFWriteMtl(lib, target.c_str(), list);
    // PATH is put back right after the write, before the checks run.
    if (oldPath)
        setenv("PATH", savedPath.c_str(), 1);
    else
        unsetenv("PATH");
    EXPECT_FALSE(ok);
    EXPECT_EQ(messageTexts(list), (std::vector<std::string>{"Cannot find command 'gzip' to compress\n'" + target +
                                                                "'.\nThis command needs to be in your path.",
                                                            "Unable to open '" + target + "'."}));
    // The failed open creates no file.
    EXPECT_FALSE(fs::exists(target));
}

TEST(WfMtlWriter, OddNamesAreRefusedOrReadBack) {
    // Each name as a material name and as each map name: the write either refuses it with
    // an error naming it, the old file untouched, or the file reads back with the same
    // name.
    struct Case {
        std::string name;
        // Whether the write is expected to succeed with the name used as the material name, and
        // with it used as a map name.
        bool material, map;  // written
    } cases[] = {
        {" ", false, false},           {"a b", false, true},        {"a\tb", false, true},
        {"", false, false},            {"#torso", false, false},    {"cl#oth", true, true},
        {"a #b", false, false},        {"a\t#b", false, false},
        {"a\nb", false, false},        {"a\rb", false, false},      {"a\r", false, false},
        {"a\\", false, true},         {"a\\\\", true, true},       {"a\\#", true, true},
        {" a", false, false},          {"t\xe9te", true, true},     {"{", true, true},
        {"GLOBAL", true, true},        {"-s 1 x.png", false, false}, {"-s", true, false},
        {"-type", true, false},        {"-x.png", true, true},
    };
    // Role values index the maps and gotMaps arrays; Name is 0, so maps[0] is a null pointer and
    // is never used.
    enum Role { Name, TextureMap, AlphaMap, ReflectionMap };
    // From the table: "a b" is written as a map name but refused as a material name, since the
    // reader turns its blank into "_"; "-s" is a valid material name but is refused as a map name.
    for (const Case& c : cases) {
        for (Role role : {Name, TextureMap, AlphaMap, ReflectionMap}) {
            SCOPED_TRACE(::testing::PrintToString(c.name) + " as field " + std::to_string(int(role)));
            // Built with an explicit length, so the empty name and names with control bytes are
            // passed exactly.
            const BtStr name(c.name.data(), int(c.name.size()));
            BaWFMaterial m(role == Name ? name : BtStr("skin"));
            m.diffuse.set(BtFColor(1, 0, 0));
            BtStr* const maps[] = {nullptr, &m.textureMap, &m.alphaMap, &m.reflectionMap};
            if (role != Name) *maps[role] = name;
            BaWFMaterialLib lib;
            lib.add(m);

            // A fresh folder for each write, so the file count below covers this write alone.
            ScratchDir dir;
            const std::string target = dir.file("out.mtl");
            writeText(target, "old\n");
            BtMessageList list;
            const bool ok = BaWFWriteMtl(lib, target.c_str(), list);
            EXPECT_EQ(ok, role == Name ? c.material : c.map) << ::testing::PrintToString(messageTexts(list));
            int files = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
            EXPECT_EQ(files, 1);
            if (!ok) {
                const std::string text = messageTexts(list).front();
                // rfind at position 0 returning 0 means the message starts with that prefix.
                EXPECT_EQ(text.rfind(role == Name ? "Material name \"" : "Map name \"", 0), 0u) << text;
                EXPECT_EQ(fileText(target), "old\n");
                continue;
            }
            BaWFMaterialLib back;
            ASSERT_TRUE(BaWFReadMtl(back, target.c_str(), list)) << ::testing::PrintToString(messageTexts(list));
            EXPECT_FALSE(list.hasMessages()) << ::testing::PrintToString(messageTexts(list));
            ASSERT_EQ(back.count(), 1);
            const BaWFMaterial& got = *back.materials.data[0];
            const BtStr* const gotMaps[] = {&got.name, &got.textureMap, &got.alphaMap, &got.reflectionMap};
            // gotMaps lines up with Role, so the read-back field compared is the same one the name
            // was written to.
            EXPECT_TRUE(*gotMaps[role] == name) << gotMaps[role]->c_str();
        }
    }
}

TEST(WfMtlWriter, NonFiniteValuesAreRefused) {
    // The reader refuses such numbers: the write names the material and the value.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* keyword;
        // Puts one non-finite value into the keyword's field of a material that is otherwise
        // valid.
        std::function<void(BaWFMaterial&)> spoil;
    } cases[] = {
        {"Ka", [&](BaWFMaterial& m) { m.ambient.set(BtFColor(nan, 0, 0)); }},
        {"Kd", [&](BaWFMaterial& m) { m.diffuse.set(BtFColor(0, inf, 0)); }},
        {"Ks", [&](BaWFMaterial& m) { m.specular.set(BtFColor(0, 0, -inf)); }},
        {"Ns", [&](BaWFMaterial& m) { m.shininess.set(inf); }},
        {"d", [&](BaWFMaterial& m) { m.dissolve.set(nan); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        BaWFMaterial m(BtStr("skin"));
        // Diffuse is set first, so in the Kd case the spoiled colour replaces a valid one.
        m.diffuse.set(BtFColor(1, 0, 0));
        c.spoil(m);
        BaWFMaterialLib lib;
        lib.add(m);
        ScratchDir dir;
        const std::string target = dir.file("out.mtl");
        writeText(target, "old\n");
        BtMessageList list;
        EXPECT_FALSE(BaWFWriteMtl(lib, target.c_str(), list));
        EXPECT_EQ(messageTexts(list), (std::vector<std::string>{"Material \"skin\" cannot be written: its " +
                                                                   std::string(c.keyword) +
                                                                   " value is not a finite number.",
                                                               "Unable to write '" + target + "'."}));
        EXPECT_EQ(fileText(target), "old\n");
        // The stream form refuses the same before it writes anything, the reason on the
        // global list.
        BtGlobalMessages.clear();
        std::ostringstream out;
        BaWFWriteMtlStream(lib, out);
        EXPECT_FALSE(out);
        // Not even "newmtl skin" is written: the values are checked before any output.
        EXPECT_EQ(out.str(), "");
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_EQ(std::string(BtGlobalMessages.head()->text().c_str()),
                  "Material \"skin\" cannot be written: its " + std::string(c.keyword) + " value is not a finite number.");
        BtGlobalMessages.clear();
    }
}

TEST(WfMtlWriter, EveryFailedAllocationFailsTheWrite) {
    BaWFMaterialLib lib;
    for (const char* n : {"skin", "cloth"}) {
        BaWFMaterial m{BtStr(n)};
        m.diffuse.set(BtFColor(1, 0.5f, 0));
        m.shininess.set(20);
        m.textureMap = "tex.png";
        lib.add(m);
    }
    ScratchDir dir;
    const std::string target = dir.file("out.mtl");
    // Counts the runs in which an allocation failed; the loop has to see at least one.
    long runs = 0;
    // Run n fails the n-th allocation of the write; the first n at which no allocation failed
    // means the write needed fewer than n, and the loop stops.
    for (long n = 1;; ++n) {
        // Resets the old content, since each run has to show that a failure leaves it untouched.
        writeText(target, "old\n");
        BtMessageList list;
        WfFailAllocation(n);
        const bool ok = BaWFWriteMtl(lib, target.c_str(), list);
        const bool failed = WfAllocationFailed();
        // Turned off right after the write, before the checks below allocate.
        WfFailAllocation(0);
        if (!failed) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(fileText(target), writeMtlText(lib));
            break;
        }
        ++runs;
        SCOPED_TRACE("allocation " + std::to_string(n));
        EXPECT_FALSE(ok);
        EXPECT_EQ(fileText(target), "old\n");
        const auto texts = messageTexts(list);
        // Exactly one allocation message each time: the failure is neither lost nor reported
        // twice.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Memory allocation error."), 1)
            << ::testing::PrintToString(texts);
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1);
    }
    EXPECT_GT(runs, 0);
}

// Every cut of the text, whether inside a keyword, a number or a map line, either fails with an
// error or gives a library of at most two materials.
TEST(WfMtlReader, EveryPrefixGivesAnErrorOrALibrary) {
    const std::string text =
        "newmtl a\nKa 0.1 0.2 0.3\nKd 1 1 1\nKs 0 0 0\nNs 10\nd 0.5\nmap_Kd -s 1 2 t.png\nmap_d a.png\n"
        "refl -type sphere r.png\n\nnewmtl b\nKd spectral x.rfl\nillum 2\n";
    // n runs up to the full size, so the first cut is the empty text and the last is the whole
    // text.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        BaWFMaterialLib lib;
        BtMessageList list;
        const bool ok = readMtlText(lib, text.substr(0, n), list);
        EXPECT_EQ(ok, !BtHasError(list));
        if (ok) {
            EXPECT_LE(lib.count(), 2);
        }
    }
}

// ---- the default library, each case in a child process with its own environment

struct DefaultCase {
    const char* what;
    const char* home;      // null: unset
    const char* variable;  // the value of WF_MTL_LIB (PL_MTL_LIB in sibling mode); null: unset
    bool sibling;
    const char* baseDir;   // HALVO_DIR; null: unset
    bool homeHasDefault;   // default.mtl made in the home directory
    std::string expected;  // "<null>" for none
};

// Runs in a child process; every variable the lookup reads is unset first, so the parent's
// environment has no effect.
void checkDefault(const DefaultCase& c, const std::string& scratch) {
    for (const char* name : {"WF_MTL_LIB", "PL_MTL_LIB", "HALVO_DIR", "PL_DIR", "ZAN_DIR", "HOME"}) unsetenv(name);
    if (c.sibling) BtEnterSiblingMode();
    std::string home = c.home ? c.home : "";
    // The home folder becomes the scratch folder, holding a default.mtl, whatever c.home says.
    if (c.homeHasDefault) {
        home = scratch;
        writeText(scratch + "/default.mtl", "newmtl x\n");
    }
    if (c.home || c.homeHasDefault) setenv("HOME", home.c_str(), 1);
    if (c.variable) setenv(c.sibling ? "PL_MTL_LIB" : "WF_MTL_LIB", c.variable, 1);
    // In sibling mode WF_MTL_LIB points somewhere wrong, so the case passes only if PL_MTL_LIB is
    // the one used.
    if (c.sibling) setenv("WF_MTL_LIB", "/elsewhere/wrong.mtl", 1);
    if (c.baseDir) setenv("HALVO_DIR", c.baseDir, 1);
    const BtStr name = BaWFDefaultMaterialLibrary();
    std::string expected = c.expected;
    // "$S" stands for the scratch path, which isn't known when the table is built.
    if (expected.rfind("$S", 0) == 0) expected = scratch + expected.substr(2);
    const std::string got = name.isNull() ? "<null>" : name.c_str();
    if (got != expected) {
        std::fprintf(stderr, "got %s, expected %s\n", got.c_str(), expected.c_str());
        // _Exit ends the child at once, skipping exit handlers; the exit code carries the result
        // and stderr shows what differed.
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(WfMtlDefaultLibrary, Names) {
    // The application's folders are found once per process: each case starts a fresh one,
    // whatever the tests run before it in this process found.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir scratch;
    // Worked cases: a bare name is placed in HOME and gives null when HOME is unset; a name with a
    // folder is kept as given; without a default.mtl in home the base folder is used, and
    // "/opt/app/" still gives "/opt/app/default.mtl" with a single slash.
    const std::vector<DefaultCase> cases = {
        {"bare name from HOME", "/home/u", "lib.mtl", false, nullptr, false, "/home/u/lib.mtl"},
        {"absolute name", "/home/u", "/data/lib.mtl", false, nullptr, false, "/data/lib.mtl"},
        {"relative path as given", "/home/u", "libs/lib.mtl", false, nullptr, false, "libs/lib.mtl"},
        {"sibling mode", "/home/u", "lib.mtl", true, nullptr, false, "/home/u/lib.mtl"},
        {"home default exists", nullptr, nullptr, false, "/opt/app", true, "$S/default.mtl"},
        {"home default missing", "/home/u/none", nullptr, false, "/opt/app", false, "/opt/app/default.mtl"},
        {"HOME unset", nullptr, nullptr, false, "/opt/app/", false, "/opt/app/default.mtl"},
        {"HOME unset, bare name", nullptr, "lib.mtl", false, "/opt/app", false, "<null>"},
        {"HOME unset, absolute name", nullptr, "/data/lib.mtl", false, nullptr, false, "/data/lib.mtl"},
        {"empty variable", "/home/u", "", false, nullptr, false, "<null>"},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only exit code 0 passes; the empty pattern accepts any stderr output.
        EXPECT_EXIT(checkDefault(c, scratch.path()), ::testing::ExitedWithCode(0), "");
    }
}

// ---- real libraries

std::vector<std::string> allMtlFiles() {
    std::vector<std::string> out;
    // Walks the whole test data tree; sorting keeps the order of the files, and so of the
    // failures, the same on each run.
    for (const auto& e : fs::recursive_directory_iterator(VARNEL_TEST_DATA_DIR))
        if (e.path().extension() == ".mtl") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WfMtlRealFiles, ReadAndRoundTrip) {
    ScratchDir scratch;
    int read = 0;
    for (const std::string& path : allMtlFiles()) {
        SCOPED_TRACE(path);
        BaWFMaterialLib lib;
        BtMessageList list;
        const bool ok = BaWFReadMtl(lib, path.c_str(), list);
        ASSERT_TRUE(ok) << ::testing::PrintToString(messageTexts(list));
        if (fs::path(path).filename() == "empty_mat.mtl") {
            // "newmtl" with nothing after it on its line, for an object without material.
            EXPECT_EQ(messageTexts(list), (std::vector<std::string>{
                                              "W: newmtl without a material name at line 3: its statements are ignored."}));
            EXPECT_EQ(lib.count(), 0);
            continue;
        }
        // Files other than empty_mat.mtl must read with no warning at all and at least one
        // material.
        EXPECT_FALSE(list.hasMessages());
        EXPECT_GT(lib.count(), 0);
        ++read;
        // The same output file is overwritten for each library.
        const std::string out = scratch.file("out.mtl");
        ASSERT_TRUE(BaWFWriteMtl(lib, out.c_str(), list));
        BaWFMaterialLib back;
        ASSERT_TRUE(BaWFReadMtl(back, out.c_str(), list));
        EXPECT_EQ(describe(back), describe(lib));
        // Writing the read-back library again gives the very bytes of the file, so a second write
        // changes nothing.
        EXPECT_EQ(writeMtlText(back), fileText(out));
    }
    // Seven round trips; with empty_mat.mtl left out of this count, that makes eight files in the
    // data tree.
    EXPECT_EQ(read, 7);
}

// A UTF-8 byte-order mark in front of a library (several Windows tools write one) would
// hide its first "newmtl": every file reads the same with one.
TEST(WfMtlRealFiles, AByteOrderMarkInFrontReadsTheSame) {
    int read = 0;
    for (const std::string& path : allMtlFiles()) {
        SCOPED_TRACE(path);
        const std::string text = fileText(path);
        BaWFMaterialLib plain, marked;
        BtMessageList plainList, markedList;
        // The three bytes of the UTF-8 byte-order mark, put in front of the file's text.
        std::istringstream plainIn(text), markedIn("\xEF\xBB\xBF" + text);
        const bool ok = BaWFReadMtlStream(plain, plainIn, plainList);
        EXPECT_EQ(BaWFReadMtlStream(marked, markedIn, markedList), ok);
        EXPECT_EQ(messageTexts(markedList), messageTexts(plainList));
        EXPECT_EQ(describe(marked), describe(plain));
        if (ok) ++read;
    }
    // Eight, because empty_mat.mtl also reads successfully, and this count includes it.
    EXPECT_EQ(read, 8);

    // Elsewhere the mark stays part of the line, whose keyword is then unknown.
    BaWFMaterialLib lib;
    BtMessageList list;
    std::istringstream in("newmtl a\n\xEF\xBB\xBFnewmtl b\n");
    ASSERT_TRUE(BaWFReadMtlStream(lib, in, list));
    // The marked second line isn't taken as newmtl, so only "a" is made, and the read still
    // succeeds.
    EXPECT_EQ(lib.count(), 1);
}

TEST(WfMtlRealFiles, CornellBoxKeepsItsIndentedColours) {
    BaWFMaterialLib lib;
    BtMessageList list;
    ASSERT_TRUE(BaWFReadMtl(lib, dataPath("cornell/CornellBox-Original.mtl").c_str(), list));
    ASSERT_EQ(lib.count(), 8);
    // The expected names, in the order the materials appear in the file.
    const char* names[] = {"leftWall", "rightWall", "floor", "ceiling", "backWall", "shortBox", "tallBox", "light"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        const BaWFMaterial& m = *lib.materials.data[i];
        EXPECT_EQ(std::string(m.name.c_str()), names[i]);
        EXPECT_TRUE(m.ambient.isSet());
        EXPECT_TRUE(m.diffuse.isSet());
        EXPECT_TRUE(m.specular.isSet());
        EXPECT_TRUE(m.shininess.isSet());
    }
    // The first 48 characters cover the first material's Ka and Kd, which come from indented
    // lines.
    EXPECT_EQ(describe(lib).substr(0, 48), "leftWall Ka 0.63 0.065 0.05 Kd 0.63 0.065 0.05 K");
    const BaWFMaterial* right = lib.find("rightWall");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->diffuse.get().green, 0.45f);
    EXPECT_EQ(right->shininess.get(), 10.0f);
}

}  // namespace
