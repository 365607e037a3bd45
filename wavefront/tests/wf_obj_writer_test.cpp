/*
 * Tests the OBJ writer in its stream form, BaWFWriteObj, and its file form, BaWFWriteObjFile.
 * Output is compared with golden files, with text built here line by line, and with documents read
 * back through the reader. The line-by-line text uses snprintf "%.6f" and the writer's rules for
 * when group and usemtl lines appear. Documents the reader would refuse or misread are refused:
 * the stream form fails the stream, writes nothing and reports on BtGlobalMessages. The file form
 * reports in the given list and leaves the old file with no temporary beside it, also when
 * allocations are made to fail one at a time.
 */
#include "wavefront/wf_obj_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include "wavefront/tests/wf_alloc_failure.h"
#include "wavefront/tests/wf_test_util.h"

namespace {

// Writes the whole document through the stream form and returns the text.
std::string written(const BaWFObj& doc) {
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    return out.str();
}

// Like face in the document tests but with the kind chosen. These tests expect kind 2 as "f"
// lines, kind 1 as "l" lines and kind 0 not written.
BaWFElement element(int kind, std::vector<int> v, const char* material = nullptr) {
    BaWFElement e;
    e.kind = kind;
    for (int i : v) e.addVertexIndex(i);
    e.material = material;
    return e;
}

TEST(WfObjWriter, GoldenFiles) {
    // An empty document would write a file that does not read (golden/empty.obj, which the
    // reader refuses): it is refused.
    for (const bool groupsOnly : {false, true}) {
        BaWFObj empty;
        // With groupsOnly the document holds a group, a library, a material name and a kind-0
        // element. None of this is written content, so it is refused like the bare document.
        if (groupsOnly) {
            empty.addGroup(BtStr("arm"));
            empty.mtllib = "scene.mtl";
            empty.addMaterialName(BtStr("red"));
            empty.addElement(element(0, {1, 2}));
        }
        BtGlobalMessages.clear();
        std::ostringstream out;
        BaWFWriteObj(empty, out);
        // The stream is left failed and empty, and the reason heads the global message list.
        EXPECT_FALSE(out);
        EXPECT_EQ(out.str(), "");
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(),
                     "Cannot write an empty document: a file without vertices, texture vertices, normals, faces "
                     "or lines does not read.");
        BtGlobalMessages.clear();
        // golden/empty.obj is the text an empty document would produce, and the reader refuses it.
        // That refusal is why the writer refuses an empty document.
        BaWFObj back;
        BtMessageList list;
        EXPECT_FALSE(readText(back, fileText(dataPath("golden/empty.obj")), list));
        EXPECT_EQ(messageTexts(list).back(), "No supported OBJ format keywords encountered.");
    }

    // One document covers every reference form, material changes, a kind-0 element, lines, and
    // vertices in no group, one group or two groups in either order. The golden file fixes the
    // exact text.
    BaWFObj doc;
    doc.mtllib = "scene.mtl";
    BaWFGroup* arm = doc.addGroup(BtStr("arm"));
    BaWFGroup* leg = doc.addGroup(BtStr("leg"));
    doc.addVertex(BaWFVertex{1, -2.5f, 0, {}});
    doc.addVertex(BaWFVertex{0.1f, 0.2f, 0.3f, {}});
    doc.addVertex(BaWFVertex{1e6f, -0.0000004f, 3, {arm}});
    doc.addVertex(BaWFVertex{4, 5, 6, {arm, leg}});
    doc.addVertex(BaWFVertex{7, 8, 9, {leg, arm}});
    doc.addTexVertex(BaWFVertex{0.5f, 0.25f, 0, {}});
    doc.addNormal(BaWFVertex{0, 0, 1, {}});
    doc.addElement(element(2, {1, 2, 3}, "red"));
    BaWFElement tex = element(2, {1, 2, 3}, "red");
    tex.texIndices = {4, 5, 6};
    doc.addElement(tex);
    BaWFElement nor = element(2, {1, 2, 3}, "blue");
    nor.normalIndices = {7, 8, 9};
    nor.groups = {arm};
    doc.addElement(nor);
    BaWFElement both = tex;
    both.normalIndices = {7, 8, 9};
    both.material = "blue";
    both.groups = {arm};
    doc.addElement(both);
    doc.addElement(element(0, {1, 2}, "green"));  // kind 0: not written
    BaWFElement line = element(1, {1, 2}, nullptr);
    line.groups = {leg, arm};
    doc.addElement(line);
    doc.addElement(element(1, {2, 3}, nullptr));
    EXPECT_EQ(written(doc), fileText(dataPath("golden/examples.obj")));
}

// Coordinates as "%.6f" writes the float's exact value: signs of zero and of values that
// round to zero, exact ties (to even), carries into a new digit, magnitudes beyond any
// fixed-point shortcut, the smallest subnormal and the values that are no numbers.
TEST(WfObjWriter, NumberFormatting) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {1e-7f, "0.000000"},
        {-1e-7f, "-0.000000"},
        {-4e-7f, "-0.000000"},
        {5.000001e-7f, "0.000001"},
        {-1.5e-6f, "-0.000002"},
        {0.0078125f, "0.007812"},  // a tie: stays even
        {0.0234375f, "0.023438"},  // a tie: up to even
        {-0.0234375f, "-0.023438"},
        {123456.7890625f, "123456.789062"},
        {0.9999995f, "1.000000"},  // carries into the units
        {-0.9999995f, "-1.000000"},
        {0.1f, "0.100000"},
        {-2.5f, "-2.500000"},
        {4194303.75f, "4194303.750000"},
        {8388607.5f, "8388607.500000"},
        {16777215.0f, "16777215.000000"},
        {1e9f, "1000000000.000000"},
        {-1e10f, "-10000000000.000000"},
        {1e15f, "999999986991104.000000"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.000000"},
        {-std::numeric_limits<float>::max(), "-340282346638528859811704183484516925440.000000"},
        {std::numeric_limits<float>::denorm_min(), "0.000000"},
        {-1e-30f, "-0.000000"},
    };
    // Each value appears in all three tables at different coordinates, so x, y and z are each
    // formatted. The negated copy checks the sign handling. For example, 0.0234375 lies exactly
    // between 0.023437 and 0.023438, and the even 8 wins. 1e15f is stored as 999999986991104, the
    // float nearest to 1e15.
    BaWFObj doc;
    std::string expected;
    for (const auto& c : cases) {
        doc.appendVertex(BaWFCoord{c.value, -c.value, 1.0f}, 0);
        doc.appendTexVertex(BaWFCoord{c.value, 0.0f, c.value});
        doc.appendNormal(BaWFCoord{0.5f, c.value, 0.0f});
    }
    // Flips the leading sign of the expected text. The negated 0.0 is negative zero, expected as
    // "-0.000000", and "-0.000002" becomes "0.000002".
    auto negated = [](const char* text) { return text[0] == '-' ? std::string(text + 1) : "-" + std::string(text); };
    std::string v, vt, vn;
    for (const auto& c : cases) {
        v += "v " + std::string(c.text) + " " + negated(c.text) + " 1.000000\n";
        vt += "vt " + std::string(c.text) + " 0.000000 " + c.text + "\n";
        vn += "vn 0.500000 " + std::string(c.text) + " 0.000000\n";
    }
    const std::string text = written(doc);
    // The writer opens with a comment header, a blank line and a bare "g" line for vertices in
    // group list 0. Only the three tables after it are compared.
    const std::string start = "# Wavefront object file\n#\n#\n\ng\n";
    ASSERT_EQ(text.substr(0, start.size()), start);
    EXPECT_EQ(text.substr(start.size(), v.size() + vt.size() + vn.size()), v + vt + vn);

    // A value that is not a finite number would not read back: the stream form refuses it
    // too, before it writes anything, with the reason on the global list.
    for (const float bad : {inf, -inf, nan, -nan}) {
        for (int table = 0; table < 3; ++table) {
            SCOPED_TRACE(std::to_string(bad) + " in table " + std::to_string(table));
            BaWFObj spoilt;
            spoilt.appendVertex(BaWFCoord{1, 2, 3}, 0);
            if (table == 0) spoilt.appendVertex(BaWFCoord{0, bad, 0}, 0);
            if (table == 1) spoilt.appendTexVertex(BaWFCoord{0, 0, bad});
            if (table == 2) spoilt.appendNormal(BaWFCoord{bad, 0, 0});
            BtGlobalMessages.clear();
            std::ostringstream out;
            BaWFWriteObj(spoilt, out);
            EXPECT_FALSE(out);
            EXPECT_EQ(out.str(), "");
            ASSERT_NE(BtGlobalMessages.head(), nullptr);
            const char* const what[] = {"vertex 2", "texture vertex 1", "normal 1"};
            EXPECT_EQ(std::string(BtGlobalMessages.head()->text().c_str()),
                      std::string("Cannot write ") + what[table] + ": a coordinate is not a finite number.");
            BtGlobalMessages.clear();
        }
    }
}

// A document large enough to be written in many blocks, with group and material changes
// everywhere (also at block edges), against the text built line by line here.
TEST(WfObjWriter, LargeDocumentMatchesLineByLine) {
    BaWFObj doc;
    BaWFGroup* a = doc.addGroup(BtStr("a"));
    BaWFGroup* b = doc.addGroup(BtStr("b"));
    // b2 is a separate record with b's name. Group lines are compared by name, so switching
    // between {b} and {b2} writes no new line.
    BaWFGroup* b2 = doc.addGroup(BtStr("b"));  // a second record of the same name
    const std::vector<BaWFGroupList> lists = {{}, {a}, {a, b}, {b, a}, {b2, a}, {b}, {b2}};
    std::vector<int> listIds;
    // Interned group-list and material ids let elements be appended without building element
    // objects.
    for (const auto& l : lists) listIds.push_back(doc.internGroupList(l));
    const int red = doc.internMaterial(BtStr("red"));
    const int blue = doc.internMaterial(BtStr("blue"));

    // A fixed linear congruential generator, so every run builds the same 120000-vertex document.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Case 0 gives multiples of 1/128, many of them exact ties at six decimals, for example 1/128
    // = 0.0078125. Case 1 gives thousandths up to ±1000 and case 2 tiny values between -5e-5 and
    // 5e-5. Case 3 gives multiples of 977 up to about ±9.77e7, and the default gives negative
    // zero.
    auto value = [&next]() {
        const std::uint32_t r = next();
        switch (r % 5) {
            case 0:
                return float(int(r % 20001) - 10000) / 128.0f;  // many exact ties
            case 1:
                return float(int(r % 2000001) - 1000000) * 1e-3f;
            case 2:
                return float(r % 1000) * 1e-7f - 5e-5f;
            case 3:
                return float(int(r % 200001) - 100000) * 977.0f;
            default:
                return -0.0f;
        }
    };
    // The reference for every coordinate: "%.6f" applied to the value widened to double.
    auto fixed = [](float f) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%.6f", double(f));
        return std::string(buf);
    };
    auto groupLine = [](const BaWFGroupList& l) {
        std::string s = "g";
        for (const BaWFGroup* g : l) s += " " + std::string(g->name.c_str());
        return s + "\n";
    };

    std::string expected = "# Wavefront object file\n#\n#\n\n";
    const int vertices = 120000;
    // last holds the group list in force, so a "g" line is expected only when the names change,
    // and always before the first vertex. The list index changes at multiples of 997 and of 5003,
    // so changes fall at irregular positions.
    const BaWFGroupList* last = nullptr;
    for (int i = 0; i < vertices; ++i) {
        const std::size_t l = (i / 997 + i / 5003) % lists.size();
        const BaWFCoord c{value(), value(), value()};
        doc.appendVertex(c, listIds[l]);
        if (!last || !BaWFSameGroups(*last, lists[l])) {
            expected += groupLine(lists[l]);
            last = &lists[l];
        }
        expected += "v " + fixed(c.x) + " " + fixed(c.y) + " " + fixed(c.z) + "\n";
    }
    for (int i = 0; i < 30000; ++i) {
        const BaWFCoord c{value(), value(), 0.0f};
        doc.appendTexVertex(c);
        expected += "vt " + fixed(c.x) + " " + fixed(c.y) + " 0.000000\n";
    }
    for (int i = 0; i < 20000; ++i) {
        const BaWFCoord c{value(), value(), value()};
        doc.appendNormal(c);
        expected += "vn " + fixed(c.x) + " " + fixed(c.y) + " " + fixed(c.z) + "\n";
    }
    // After the tables the writer emits a count line per table, zero parameter vertices included,
    // then the default smoothing group "s 1".
    expected +=
        "# 120000 vertices\n\n# 0 vertex parms\n\n# 30000 texture vertices\n\n# 20000 normals\n\n"
        "# default smoothing group\ns 1\n\n";

    // Null until the first usemtl line is expected.
    const char* material = nullptr;
    // The vertices' last group line stays in force for the elements.
    const BaWFGroupList* groups = last;
    int elements = 0;
    for (int i = 0; i < 150000; ++i) {
        // Elements at offset 7 of every 211 are kind 0: appended, but neither written nor counted.
        // Every 13th element is a line of two vertices, and the rest are faces of 3 to 5 vertices.
        const int kind = i % 211 == 7 ? 0 : (i % 13 == 0 ? 1 : 2);
        const int count = kind == 1 ? 2 : 3 + int(next() % 3);
        // m is -1, meaning no material, for one block of 701 elements in four; otherwise it is red
        // or blue depending on i/701 + i/3001.
        const int m = (i / 701) % 4 == 3 ? -1 : ((i / 701 + i / 3001) % 2 ? red : blue);
        const std::size_t l = (i / 1009 + i / 4001) % lists.size();
        // Only faces get texture references (i%3 == 1) or normal references (i%5 == 2). Where i%15
        // is 7 they get both, so all four reference forms occur.
        const bool tex = kind == 2 && i % 3 == 1, normal = kind == 2 && i % 5 == 2;
        std::vector<int> v, t, n;
        for (int k = 0; k < count; ++k) {
            v.push_back(1 + int(next() % vertices));
            if (tex) t.push_back(1 + int(next() % 30000));
            if (normal) n.push_back(1 + int(next() % 20000));
        }
        doc.appendElement(kind, v, t, n, m, listIds[l]);
        if (kind == 0) continue;
        ++elements;
        const char* name = m == red ? "red" : m == blue ? "blue" : nullptr;
        // An element without material gets "usemtl default_material" only while another material
        // is in force. Before the first usemtl nothing is written for it.
        if (!name) {
            if (material && std::string(material) != "default_material") {
                expected += "usemtl default_material\n";
                material = "default_material";
            }
        } else if (!material || std::string(material) != name) {
            expected += "usemtl " + std::string(name) + "\n";
            material = name;
        }
        // Compared by names against the list in force, which at first is the vertices' last group
        // line.
        if (!BaWFSameGroups(*groups, lists[l])) {
            expected += groupLine(lists[l]);
            groups = &lists[l];
        }
        expected += kind == 2 ? "f" : "l";
        for (int k = 0; k < count; ++k) {
            expected += " " + std::to_string(v[k]);
            if (tex) expected += "/" + std::to_string(t[k]);
            if (normal) expected += (tex ? "/" : "//") + std::to_string(n[k]);
        }
        expected += "\n";
    }
    // The closing count leaves out the kind-0 elements.
    expected += "# " + std::to_string(elements) + " elements\n";
    EXPECT_TRUE(written(doc) == expected);  // the texts are too long to print
    // The size comparison prints both lengths when the texts differ.
    EXPECT_EQ(written(doc).size(), expected.size());
}

// The reader keeps the last group line in force from the vertices into the elements: an
// element's groups read back as its own whatever the vertices' last line named.
TEST(WfObjWriter, ElementGroupsReadBackAfterTheVerticesGroupLines) {
    struct Case {
        // Each case pairs the group names of the three vertices with those of the one face.
        const char* what;
        std::vector<const char*> vertexGroups, elementGroups;  // empty: no groups
    };
    const Case cases[] = {
        {"vertices in a group, element in none", {"arm"}, {}},
        {"vertices in none, element in none", {}, {}},
        {"vertices and element in the same group", {"arm"}, {"arm"}},
        {"vertices in two groups, element in one", {"arm", "leg"}, {"leg"}},
        {"vertices in none, element in a group", {}, {"leg"}},
    };
    // Sorting and counting an empty list as "[ungrouped]" make order irrelevant. A list read back
    // as that group then compares equal to no groups.
    auto names = [](const BaWFGroupList& list) {
        std::vector<std::string> out;
        for (const BaWFGroup* g : list) out.emplace_back(g->name.c_str());
        if (out.empty()) out.emplace_back("[ungrouped]");
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaWFObj doc;
        // Reuses a group already added under the name, so the vertices and the element share
        // records.
        auto groups = [&doc](const std::vector<const char*>& list) {
            BaWFGroupList out;
            for (const char* n : list) {
                BaWFGroup* g = doc.findGroup(BtStr(n));
                out.push_back(g ? g : doc.addGroup(BtStr(n)));
            }
            return out;
        };
        for (int i = 0; i < 3; ++i) doc.addVertex(BaWFVertex{float(i), 0, 0, groups(c.vertexGroups)});
        BaWFElement e = element(2, {1, 2, 3});
        e.groups = groups(c.elementGroups);
        doc.addElement(e);
        BaWFObj back;
        BtMessageList list;
        ASSERT_TRUE(readText(back, written(doc), list)) << ::testing::PrintToString(messageTexts(list));
        ASSERT_EQ(back.elementCount(), 1);
        // Both the element's groups and the last vertex's groups must survive the write and the
        // read.
        EXPECT_EQ(names(back.elementView(0).groups), names(e.groups));
        EXPECT_EQ(names(back.vertexGroups(2)), names(doc.vertexGroups(2)));
    }
}

TEST(WfObjWriter, WriteReadWrite) {
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, fileText(dataPath("all_statements.obj")), list));
    // The second write must equal the first: the writer's own text, read and written again, is
    // unchanged.
    const std::string first = written(doc);
    BaWFObj back;
    ASSERT_TRUE(readText(back, first, list));
    EXPECT_EQ(written(back), first);
}

TEST(WfObjWriter, FileFailures) {
    ScratchDir scratch;
    BaWFObj doc;
    doc.addVertex(BaWFVertex{1, 2, 3, {}});
    BtMessageList list;

    // keep.obj holds old contents through the failures below and is overwritten at the end.
    const std::string target = scratch.file("keep.obj");
    writeText(target, "old contents\n");
    // A directory in the target's place is refused before anything is written, and what
    // was there stays.
    const std::string dir = scratch.file("dir.obj");
    // A directory with a child in it stands where the file would go.
    std::filesystem::create_directories(dir + "/inside");
    EXPECT_FALSE(BaWFWriteObjFile(doc, BtStr(dir.c_str()), list));
    const auto texts = messageTexts(list);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Unable to open '" + dir + "'.");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/inside"));
    // Exactly keep.obj and dir.obj remain in the scratch directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2);  // no temporary left

    list.clear();
    // A missing parent directory is also an open failure, with the same message.
    const std::string noDir = scratch.file("missing/out.obj");
    EXPECT_FALSE(BaWFWriteObjFile(doc, BtStr(noDir.c_str()), list));
    ASSERT_TRUE(list.hasMessages());
    EXPECT_EQ(messageTexts(list).back(), "Unable to open '" + noDir + "'.");

    list.clear();
    // A successful write replaces the old contents with exactly the stream form's text.
    ASSERT_TRUE(BaWFWriteObjFile(doc, BtStr(target.c_str()), list));
    EXPECT_EQ(fileText(target), written(doc));
}

// Whether the scratch directory holds exactly the given file names (no temporary left).
std::vector<std::string> dirNames(const std::string& dir) {
    // Sorted, so the comparison does not depend on directory iteration order.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WfObjWriter, OddNamesAreRefusedOrReadBack) {
    // Each name as a group, as a material and as the material library: the write either
    // refuses it with an error naming it, the old file untouched, or the file reads back
    // with the same name.
    struct Case {
        // For each role, the flag says whether a write with the name in that role succeeds;
        // otherwise the write must refuse it.
        std::string name;
        bool group, material, mtllib;  // written
    } cases[] = {
        {" ", false, false, false},
        {"a b", false, false, true},
        {"a\tb", false, false, true},
        {"", false, false, true},
        {"#torso", false, false, false},
        {"cl#oth", false, true, true},
        {"a #b", false, false, false},
        {"a\\", false, false, false},
        {"a\\\\", true, true, true},
        {"a\nb", false, false, false},
        {"a\rb", false, false, false},
        {"a\r", false, false, false},
        {" a", false, false, false},
        {"t\xe9te", true, true, true},
        {"{", true, true, true},
        {"GLOBAL", true, true, true},
        {"[ungrouped]", true, true, true},
    };
    enum Role { Group, Material, Library };
    for (const Case& c : cases) {
        for (Role role : {Group, Material, Library}) {
            SCOPED_TRACE(::testing::PrintToString(c.name) + " as " +
                         (role == Group ? "group" : role == Material ? "material" : "mtllib"));
            // Built with an explicit length, so every byte of the name, control characters
            // included, reaches the document.
            const BtStr name(c.name.data(), int(c.name.size()));
            BaWFObj doc;
            BaWFGroup* g = doc.addGroup(BtStr("body"));
            // Renaming the one group gives the odd name to all three vertices and to the element.
            if (role == Group) doc.renameGroup(g, name);
            if (role == Library) doc.mtllib = name;
            for (int i = 0; i < 3; ++i) doc.addVertex(BaWFVertex{float(i), 0, 0, {g}});
            BaWFElement e = element(2, {1, 2, 3});
            // In the other roles the material is a plain "skin".
            e.material = role == Material ? name : BtStr("skin");
            e.groups = {g};
            doc.addElement(e);

            ScratchDir dir;
            const std::string target = dir.file("out.obj");
            writeText(target, "old\n");
            BtMessageList list;
            const bool ok = BaWFWriteObjFile(doc, BtStr(target.c_str()), list);
            const bool expected = role == Group ? c.group : role == Material ? c.material : c.mtllib;
            EXPECT_EQ(ok, expected) << ::testing::PrintToString(messageTexts(list));
            EXPECT_EQ(dirNames(dir.path()), std::vector<std::string>{"out.obj"});
            if (!ok) {
                EXPECT_TRUE(BtHasError(list));
                const std::string text = messageTexts(list).front();
                const char* const what[] = {"Group name \"", "Material name \"", "Material library name \""};
                // The role indexes what, and rfind at position 0 checks that the first message
                // begins with that role's prefix.
                EXPECT_EQ(text.rfind(what[role], 0), 0u) << text;
                EXPECT_EQ(fileText(target), "old\n");
                continue;
            }
            BaWFObj back;
            // A successful write must read back with no messages, and the name must come back
            // equal in its role, for the element and the vertices alike.
            ASSERT_TRUE(back.readFile(target.c_str(), list)) << ::testing::PrintToString(messageTexts(list));
            EXPECT_FALSE(list.hasMessages()) << ::testing::PrintToString(messageTexts(list));
            ASSERT_EQ(back.elementCount(), 1);
            const BaWFElementView v = back.elementView(0);
            if (role == Group) {
                ASSERT_EQ(v.groups.size(), 1u);
                EXPECT_EQ(v.groups[0]->name, name);
                ASSERT_EQ(back.vertexGroups(0).size(), 1u);
                EXPECT_EQ(back.vertexGroups(0)[0]->name, name);
            } else if (role == Material) {
                EXPECT_EQ(v.material, name);
            } else {
                EXPECT_EQ(back.mtllib, name);
            }
        }
    }
}

TEST(WfObjWriter, ValuesTheReaderWouldRefuseAreRefused) {
    // A coordinate that is not finite, a vertex index that names no vertex and a texture or
    // normal index below 1 would not read back: the write refuses them, the old file stays.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Each case spoils a base document of four vertices, one texture vertex, one normal and one
    // face referencing index 1 throughout. A spoilt addition is therefore vertex 5, texture vertex
    // 2, normal 2 or element 2.
    struct Case {
        const char* what;
        std::function<void(BaWFObj&)> spoil;
        std::string message;  // the first message; empty: written
    } cases[] = {
        {"as it is", [](BaWFObj&) {}, ""},
        {"vertex nan", [&](BaWFObj& d) { d.addVertex(BaWFVertex{nan, 0, 0, {}}); },
         "Cannot write vertex 5: a coordinate is not a finite number."},
        {"texture vertex inf", [&](BaWFObj& d) { d.addTexVertex(BaWFVertex{0, inf, 0, {}}); },
         "Cannot write texture vertex 2: a coordinate is not a finite number."},
        {"normal -inf", [&](BaWFObj& d) { d.addNormal(BaWFVertex{0, 0, -inf, {}}); },
         "Cannot write normal 2: a coordinate is not a finite number."},
        {"vertex 0", [](BaWFObj& d) { d.addElement(element(2, {1, 0, 2})); },
         "Cannot write element 2: it references vertex 0, which does not exist."},
        {"vertex 5", [](BaWFObj& d) { d.addElement(element(2, {3, 4, 5})); },
         "Cannot write element 2: it references vertex 5, which does not exist."},
        // The reader keeps a line that names a vertex past the last, so it is written.
        {"line to vertex 9", [](BaWFObj& d) { d.addElement(element(1, {4, 9})); }, ""},
        {"line to vertex 0", [](BaWFObj& d) { d.addElement(element(1, {0, 2})); },
         "Cannot write element 2: it references vertex 0, which does not exist."},
        {"vertex -1", [](BaWFObj& d) { d.addElement(element(2, {-1, 2, 3})); },
         "Cannot write element 2: it references vertex -1, which does not exist."},
        {"texture 0",
         [](BaWFObj& d) {
             BaWFElement e = element(2, {1, 2, 3});
             e.texIndices = {1, 0, 1};
             d.addElement(e);
         },
         "Cannot write element 2: its texture index 0 is below 1."},
        {"normal -2",
         [](BaWFObj& d) {
             BaWFElement e = element(2, {1, 2, 3});
             e.normalIndices = {1, 1, -2};
             d.addElement(e);
         },
         "Cannot write element 2: its normal index -2 is below 1."},
        {"kind 0 not written", [](BaWFObj& d) { d.addElement(element(0, {0, 9})); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaWFObj doc;
        for (int i = 0; i < 4; ++i) doc.addVertex(BaWFVertex{float(i), 1, 2, {}});
        doc.addTexVertex(BaWFVertex{0.5f, 0.5f, 0, {}});
        doc.addNormal(BaWFVertex{0, 0, 1, {}});
        BaWFElement e = element(2, {1, 2, 3});
        e.texIndices = {1, 1, 1};
        e.normalIndices = {1, 1, 1};
        doc.addElement(e);
        c.spoil(doc);
        ScratchDir dir;
        const std::string target = dir.file("out.obj");
        writeText(target, "old\n");
        BtMessageList list;
        const bool ok = BaWFWriteObjFile(doc, BtStr(target.c_str()), list);
        // Whether the write passes or fails, the directory holds only out.obj.
        EXPECT_EQ(dirNames(dir.path()), std::vector<std::string>{"out.obj"});
        if (c.message.empty()) {
            EXPECT_TRUE(ok) << ::testing::PrintToString(messageTexts(list));
            BaWFObj back;
            EXPECT_TRUE(back.readFile(target.c_str(), list)) << ::testing::PrintToString(messageTexts(list));
            continue;
        }
        EXPECT_FALSE(ok);
        // On refusal the list holds exactly the reason and then "Unable to write" with the path,
        // and the old content stays.
        EXPECT_EQ(messageTexts(list),
                  (std::vector<std::string>{c.message, "Unable to write '" + target + "'."}));
        EXPECT_EQ(fileText(target), "old\n");
    }
}

TEST(WfObjWriter, EveryFailedAllocationFailsTheWrite) {
    // Each allocation of a write fails in turn, on the calling thread or, for the large
    // document, on a formatting thread: the write fails with "Memory allocation error.",
    // the old file stays and no temporary is left beside it.
    BaWFObj small;
    BaWFGroup* arm = small.addGroup(BtStr("arm"));
    small.mtllib = "scene.mtl";
    for (int i = 0; i < 4; ++i) small.addVertex(BaWFVertex{float(i), 1, 2, {arm}});
    BaWFElement e = element(2, {1, 2, 3}, "red");
    e.groups = {arm};
    small.addElement(e);
    small.addElement(element(1, {3, 4}));
    BaWFObj large;
    // 140000 vertices make a document large enough to be formatted on other threads.
    for (int i = 0; i < 140000; ++i) large.appendVertex(BaWFCoord{float(i), 0, 0}, 0);

    ScratchDir dir;
    const std::string target = dir.file("out.obj");
    for (const BaWFObj* doc : {&small, &large}) {
        SCOPED_TRACE(doc == &small ? "small" : "large");
        long runs = 0;
        // Every allocation of the small write; of the large one (4 MB a run) the first
        // ones, where the threads start, then a sample.
        for (long n = 1;; n += doc == &large && n >= 16 ? 7 : 1) {
            writeText(target, "old\n");
            BtMessageList list;
            const BtStr path(target.c_str());
            // The failure is armed only for the write and reset to 0 before the checks, which
            // allocate themselves.
            WfFailAllocation(n);
            const bool ok = BaWFWriteObjFile(*doc, path, list);
            const bool failed = WfAllocationFailed();
            WfFailAllocation(0);
            // When no allocation failed, n is past the write's last allocation. The write must
            // then succeed and match the stream form, and the loop ends.
            if (!failed) {
                EXPECT_TRUE(ok) << ::testing::PrintToString(messageTexts(list));
                std::ostringstream out;
                BaWFWriteObj(*doc, out);
                EXPECT_TRUE(fileText(target) == out.str());
                break;
            }
            ++runs;
            SCOPED_TRACE("allocation " + std::to_string(n));
            EXPECT_EQ(dirNames(dir.path()), std::vector<std::string>{"out.obj"});
            // A failure on a formatting thread is made good by the calling thread.
            if (ok) {
                EXPECT_EQ(doc, &large);
                continue;
            }
            // Otherwise the old file stays and exactly one "Memory allocation error." is reported.
            EXPECT_EQ(fileText(target), "old\n");
            const auto texts = messageTexts(list);
            EXPECT_EQ(std::count(texts.begin(), texts.end(), "Memory allocation error."), 1)
                << ::testing::PrintToString(texts);
        }
        // More than three failing runs show that the injected failures reached the write's
        // allocations.
        EXPECT_GT(runs, 3);
    }
}

}  // namespace
