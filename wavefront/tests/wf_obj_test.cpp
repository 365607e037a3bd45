/*
 * Exercises the in-memory OBJ document BaWFObj and its records (groups, vertices, elements) apart
 * from the writer. Documents are built through add and append calls or by reading OBJ text with
 * the readText helper. State is then checked through accessors such as findGroup, element and
 * vertexGroups. Several tests compare against an independent reference: the linear BaWFFindGroup
 * scan for the name index, a twin document built from separate values for aliasing, and lists of
 * expected values for elements. Fixed seeds keep the randomised tests repeatable.
 */
#include "wavefront/wf_obj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <sstream>
#include <type_traits>

#include "wavefront/tests/wf_test_util.h"

namespace {

// Builds an element of kind 2 from the vertex indices in order. With the default null material
// pointer the element's material stays null, which AddElementAndReadBack relies on.
BaWFElement face(std::vector<int> v, const char* material = nullptr) {
    BaWFElement e;
    e.kind = 2;
    for (int i : v) e.addVertexIndex(i);
    e.material = material;
    return e;
}

// Emptiness depends on content, not metadata. A lone "[ungrouped]" group, a material library name
// and material names all leave the document empty. A named group or a parameter vertex makes it
// non-empty, and clear empties it again.
TEST(WfObj, IsEmpty) {
    BaWFObj doc;
    EXPECT_TRUE(doc.isEmpty());
    doc.addGroup(BtStr("[ungrouped]"));
    EXPECT_TRUE(doc.isEmpty());
    doc.addGroup(BtStr("a"));
    EXPECT_FALSE(doc.isEmpty());
    doc.clear();
    EXPECT_TRUE(doc.isEmpty());
    doc.paramVertices.emplace_back();
    EXPECT_FALSE(doc.isEmpty());
    doc.clear();
    doc.mtllib = "x.mtl";
    doc.addMaterialName(BtStr("m"));
    EXPECT_TRUE(doc.isEmpty());
}

// scale(2) multiplies only the geometric vertices, so (1,2,3) becomes (2,4,6). The texture vertex
// (0.5,0.5) and the normal (0,0,1) keep their values, and scale(1) changes nothing.
TEST(WfObj, Scale) {
    BaWFObj doc;
    doc.addVertex(BaWFVertex{1, 2, 3, {}});
    doc.addTexVertex(BaWFVertex{0.5f, 0.5f, 0, {}});
    doc.addNormal(BaWFVertex{0, 0, 1, {}});
    doc.scale(1.0f);
    EXPECT_FLOAT_EQ(doc.vertexCoord(0).y, 2.0f);
    doc.scale(2.0f);
    EXPECT_FLOAT_EQ(doc.vertexCoord(0).x, 2.0f);
    EXPECT_FLOAT_EQ(doc.vertexCoord(0).z, 6.0f);
    EXPECT_FLOAT_EQ(doc.texVertexCoord(0).x, 0.5f);
    EXPECT_FLOAT_EQ(doc.normalCoord(0).z, 1.0f);
}

// Adding a name twice makes two distinct group records, and findGroup answers with the first of
// them.
TEST(WfObj, GroupsAndHelpers) {
    BaWFObj doc;
    BaWFGroup* x1 = doc.addGroup(BtStr("x"));
    BaWFGroup* x2 = doc.addGroup(BtStr("x"));
    EXPECT_NE(x1, x2);
    EXPECT_EQ(doc.groups().size(), 2u);
    EXPECT_EQ(doc.findGroup(BtStr("x")), x1);
    EXPECT_EQ(doc.findGroup(BtStr("y")), nullptr);

    // BaWFSameGroups compares names as multisets: order is ignored and different records of one
    // name count as equal. Counts must still match, so {a} against {a,a} and {a,a} against {a,b}
    // differ.
    BaWFGroup a{BtStr("a")}, b{BtStr("b")}, a2{BtStr("a")};
    EXPECT_TRUE(BaWFSameGroups({&a, &b}, {&b, &a}));
    EXPECT_TRUE(BaWFSameGroups({&a, &b}, {&b, &a2}));
    EXPECT_FALSE(BaWFSameGroups({&a}, {&a, &a}));
    EXPECT_FALSE(BaWFSameGroups({&a, &a}, {&a, &b}));  // names as multisets
    EXPECT_TRUE(BaWFSameGroups({}, {}));

    // BaWFNewGroup puts a new group into the given list and returns it. The list here holds only
    // the pointer, so the test deletes the record itself.
    BaWFGroupList own;
    BaWFGroup* n = BaWFNewGroup(own, BtStr("n"));
    EXPECT_EQ(BaWFFindGroup(own, BtStr("n")), n);
    delete n;

    // An empty list writes a bare "g" line and a list writes its names in order. A vertex writes
    // its own group line before its "v" line, each coordinate with six decimals at the stream's
    // default precision.
    std::ostringstream out;
    BaWFWriteGroups(out, {});
    BaWFWriteGroups(out, {&a, &b});
    BaWFVertex v{1, -2.5f, 0, {&a}};
    EXPECT_TRUE(v.inGroup(BtStr("a")));
    EXPECT_FALSE(v.inGroup(BtStr("b")));
    v.write(out);
    EXPECT_EQ(out.str(), "g\ng a b\ng a\nv 1.000000 -2.500000 0.000000\n");
}

// Many groups, names repeated, renamed, merged and copied: findGroup answers as the scan
// of the group list in order (the first group of the name) at every step.
TEST(WfObj, FindGroupFindsTheFirstOfTheNameThroughRenamesAndMerges) {
    // The name pool holds the null string, the empty string and 300 generated names, so repeats
    // are frequent over 2000 steps. Seed 50 makes the run repeatable.
    BaWFObj doc;
    std::vector<BtStr> names{BtStr(), BtStr("")};
    for (int k = 0; k < 300; ++k) names.push_back(BtStr(("group_" + std::to_string(k)).c_str()));
    std::mt19937 random(50);
    auto name = [&] { return names[random() % names.size()]; };
    auto expectLikeTheScan = [&](const BaWFObj& d, const char* when) {
        SCOPED_TRACE(when);
        for (const BtStr& n : names) EXPECT_EQ(d.findGroup(n), BaWFFindGroup(d.groups(), n)) << n.c_str();
    };
    for (int step = 0; step < 2000; ++step) {
        // About one step in four renames a randomly chosen existing group. The rest add a group of
        // a random name, often one already present.
        if (random() % 4 == 0 && !doc.groups().empty()) {
            doc.renameGroup(doc.groups()[random() % doc.groups().size()], name());
        } else {
            ASSERT_NE(doc.addGroup(name()), nullptr);
        }
        // Checking every 250 steps as well as at the end catches a mismatch near the step that
        // caused it.
        if (step % 250 == 0) expectLikeTheScan(doc, "while adding and renaming");
    }
    expectLikeTheScan(doc, "after adding and renaming");
    // A copy must answer from its own group list, so its index is checked against a scan of that
    // list.
    const BaWFObj copy(doc);
    expectLikeTheScan(copy, "copied");
    // The merge target already holds "group_7" first, so append maps the source's namesake onto it
    // and that group stays the one found.
    BaWFObj merged;
    merged.addGroup(BtStr("group_7"));
    merged.append(doc);
    expectLikeTheScan(merged, "merged");
    EXPECT_EQ(merged.findGroup(BtStr("group_7")), merged.groups()[0]);
    // After clear, no name finds a group, the null and empty names included.
    merged.clear();
    for (const BtStr& n : names) EXPECT_EQ(merged.findGroup(n), nullptr);
}

// `name` is a plain field: a group renamed through it is found by its new name and no longer
// by its old one, and a merge maps the other document's namesake onto it.
TEST(WfObj, AGroupRenamedThroughItsFieldIsFoundByItsNewName) {
    // Each case renames the middle of three groups by assigning its name field directly. The null
    // and empty names appear both as source and as target.
    struct Case {
        const char* what;
        BtStr from, to;
    };
    const Case cases[] = {
        {"to a new name", BtStr("arm"), BtStr("leg")},
        {"to the empty name", BtStr("arm"), BtStr("")},
        {"to the null name", BtStr("arm"), BtStr()},
        {"from the null name", BtStr(), BtStr("arm")},
        {"from the empty name", BtStr(""), BtStr("arm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaWFObj doc;
        doc.addGroup(BtStr("[ungrouped]"));
        BaWFGroup* g = doc.addGroup(c.from);
        doc.addGroup(BtStr("other"));
        g->name = c.to;
        EXPECT_EQ(doc.findGroup(c.to), g);
        EXPECT_EQ(doc.findGroup(c.from), nullptr);

        // The other document's group of the new name must merge onto g. The target keeps three
        // groups, and the appended vertex belongs to g alone.
        BaWFObj more;
        BaWFGroup* theirs = more.addGroup(c.to);
        more.addVertex(BaWFVertex{1, 2, 3, {theirs}});
        doc.append(more);
        EXPECT_EQ(doc.groups().size(), 3u) << "no second group of the name";
        ASSERT_EQ(doc.vertexCount(), 1);
        EXPECT_EQ(doc.vertexGroups(0), BaWFGroupList{g});
    }
    // Renamed to a name the index holds for a later group: both stay findable by their
    // names, and renameGroup afterwards puts the index straight.
    BaWFObj doc;
    BaWFGroup* a = doc.addGroup(BtStr("a"));
    BaWFGroup* b = doc.addGroup(BtStr("b"));
    // b's field now reads "c" while it was added as "b". Renaming a to "b" must then find a under
    // "b" and b under "c".
    b->name = BtStr("c");
    doc.renameGroup(a, BtStr("b"));
    EXPECT_EQ(doc.findGroup(BtStr("b")), a);
    EXPECT_EQ(doc.findGroup(BtStr("c")), b);
    EXPECT_EQ(doc.findGroup(BtStr("a")), nullptr);
}

// A group given through its field the name of a later group is the one found, as an index
// built afresh from the names would find it, however the name was written.
TEST(WfObj, AGroupRenamedThroughItsFieldToALaterNameIsFoundFirst) {
    // Each case reaches "leg" through a different write path of the name type: assignment from a
    // string or a text, partial assignment, appending, lowering in place and stream extraction.
    struct Case {
        const char* what;
        std::function<void(decltype(BaWFGroup::name)&)> write;
    };
    const Case cases[] = {
        {"assigned a string", [](decltype(BaWFGroup::name)& n) { n = BtStr("leg"); }},
        {"assigned a text", [](decltype(BaWFGroup::name)& n) { n = "leg"; }},
        {"assigned part of a text", [](decltype(BaWFGroup::name)& n) { n.assign("legs", 3); }},
        {"appended to", [](decltype(BaWFGroup::name)& n) { n.append("g"); }},
        {"lowered", [](decltype(BaWFGroup::name)& n) { n.toLower(); }},
        {"read from a stream",
         [](decltype(BaWFGroup::name)& n) {
             std::istringstream in("leg");
             in >> n;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaWFObj doc;
        doc.addGroup(BtStr("[ungrouped]"));
        // The starting name lets every path end at "leg": "le" plus an appended "g", "LEG"
        // lowered, "legs" cut to 3 characters, or "le" overwritten by assignment or extraction.
        BaWFGroup* early = doc.addGroup(BtStr(std::string(c.what) == "lowered" ? "LEG" : "le"));
        BaWFGroup* later = doc.addGroup(BtStr("leg"));
        ASSERT_EQ(doc.findGroup(BtStr("leg")), later);
        // After the write two groups share "leg". The earlier one must be found, as a scan in
        // order would find it.
        c.write(early->name);
        ASSERT_EQ(early->name, BtStr("leg"));
        EXPECT_EQ(doc.findGroup(BtStr("leg")), early);
        // A copy builds its index afresh, and groups()[1] is the early group, right after
        // "[ungrouped]".
        const BaWFObj fresh(doc);
        EXPECT_EQ(fresh.findGroup(BtStr("leg")), fresh.groups()[1]);
    }
}

// Every record carries its live tag, copies and moved-to records included, and the
// destructor clears it. A destroyed record is read only as the bytes of a buffer the test
// owns.
TEST(WfObj, RecordsCarryTheirTagWhileAlive) {
    // The pointer argument is always null and only carries the record type. A fresh record, a
    // copy, a moved-to record and a copy-assigned one must each hold the type's live tag.
    auto check = [](auto* kind, std::uint64_t live, const char* what) {
        SCOPED_TRACE(what);
        using Record = std::remove_pointer_t<decltype(kind)>;
        Record fresh;
        EXPECT_EQ(fresh.tag, live);
        Record copy(fresh);
        EXPECT_EQ(copy.tag, live);
        Record moved(std::move(copy));
        EXPECT_EQ(moved.tag, live);
        fresh = moved;
        EXPECT_EQ(fresh.tag, live);
        // The tag is read after destruction without touching a dead object. The record is
        // placement-constructed in a local buffer, the tag's offset taken, the record destroyed
        // and the tag bytes copied out with memcpy. The local starts at 1, so a skipped copy
        // cannot pass as 0.
        alignas(Record) unsigned char storage[sizeof(Record)];
        Record* r = ::new (static_cast<void*>(storage)) Record;
        const std::size_t offset = reinterpret_cast<unsigned char*>(&r->tag) - storage;
        r->~Record();
        std::uint64_t tag = 1;
        std::memcpy(&tag, storage + offset, sizeof tag);
        EXPECT_EQ(tag, 0u);
    };
    // Parameter vertices expect the same tag as vertices, and curves and surfaces the same as
    // elements.
    check(static_cast<BaWFObj*>(nullptr), 65001u, "document");
    check(static_cast<BaWFGroup*>(nullptr), 43969u, "group");
    check(static_cast<BaWFVertex*>(nullptr), 623019u, "vertex");
    check(static_cast<BaWFParamVertex*>(nullptr), 623019u, "parameter vertex");
    check(static_cast<BaWFElement*>(nullptr), 38940u, "element");
    check(static_cast<BaWFCurve*>(nullptr), 38940u, "curve");
    check(static_cast<BaWFSurface*>(nullptr), 38940u, "surface");

    // Copies keep every field but the tag.
    BaWFGroup g(BtStr("g"));
    // Every field is set before copying: one vertex index with texture and normal indices, a
    // material and a group. count is 1 from the single vertex index.
    BaWFElement e;
    e.kind = 1;
    e.material = BtStr("m");
    e.addVertexIndex(4);
    e.setTexIndex(2);
    e.setNormalIndex(3);
    e.addGroup(&g);
    // The list holds a direct copy and a copy of a temporary copy. Each must equal the source in
    // every field.
    for (const BaWFElement& c : {BaWFElement(e), BaWFElement(BaWFElement(e))}) {
        EXPECT_EQ(c.kind, 1);
        EXPECT_STREQ(c.material.c_str(), "m");
        EXPECT_EQ(c.vertexIndices, e.vertexIndices);
        EXPECT_EQ(c.texIndices, e.texIndices);
        EXPECT_EQ(c.normalIndices, e.normalIndices);
        EXPECT_EQ(c.groups, e.groups);
        EXPECT_EQ(c.count, 1);
    }
}

// The vertex writer sets fixed notation and leaves the precision to the stream.
TEST(WfObj, VertexWriteKeepsTheStreamsPrecision) {
    // At precision 0 the expected text has no decimal point, and 2.5 prints as "2", the tie going
    // to the even digit.
    BaWFGroup arm(BtStr("arm"));
    const BaWFVertex v{1, 2.5f, -3, {&arm}};
    struct Case {
        int precision;
        const char* text;
    };
    for (const Case& c : {Case{2, "g arm\nv 1.00 2.50 -3.00\n"}, Case{0, "g arm\nv 1 2 -3\n"},
                          Case{6, "g arm\nv 1.000000 2.500000 -3.000000\n"}}) {
        std::ostringstream out;
        out.precision(c.precision);
        v.write(out);
        EXPECT_EQ(out.str(), c.text) << c.precision;
    }
}

// A copy takes the material names as they are, repeats included; a merge adds only the
// names it does not hold yet.
TEST(WfObj, CopiesKeepTheMaterialNamesAsTheyAre) {
    // The source holds "m" twice, then "k".
    BaWFObj src;
    for (const char* n : {"m", "m", "k"}) src.addMaterialName(BtStr(n));
    const std::vector<BtStr> want = src.materialNames;
    const BaWFObj copy(src);
    // Assignment must replace the target's existing "z", not keep it beside the copied names.
    BaWFObj assigned;
    assigned.addMaterialName(BtStr("z"));
    assigned = src;
    EXPECT_EQ(copy.materialNames, want);
    EXPECT_EQ(assigned.materialNames, want);
    // The merge target already has "k", so append adds only "m", once, giving ["k","m"].
    BaWFObj merged;
    merged.addMaterialName(BtStr("k"));
    merged.append(src);
    EXPECT_EQ(merged.materialNames, (std::vector<BtStr>{BtStr("k"), BtStr("m")}));
}

// Operations handed a text or list the document (or element) holds itself work as with a
// separate copy of it; run under the sanitizers, a read of freed memory shows here.
TEST(WfObj, OperationsHandedWhatTheDocumentHolds) {
    // Both documents of each case come from this maker, so they start identical. Reserving exactly
    // two material names leaves the vector full, so a further name reallocates it, and a reference
    // into it taken earlier would dangle.
    auto make = [] {
        BaWFObj d;
        d.addGroup(BtStr("arm"));
        d.addGroup(BtStr("leg"));
        d.materialNames.reserve(2);
        d.addMaterialName(BtStr("red"));
        d.addMaterialName(BtStr("blue"));  // full: the next append moves the names
        d.addVertex(BaWFVertex{1, 2, 3, {d.groups()[0]}});
        return d;
    };
    struct Case {
        const char* what;
        // With own true, the operation is handed a reference into the document's own storage: a
        // group's name, a material name, a vertex's group list or the document itself. With false
        // it gets an equal separate value, and both runs must give the same summary.
        std::function<void(BaWFObj&, bool own)> run;
    };
    const Case cases[] = {
        {"addGroup with a group's name",
         [](BaWFObj& d, bool own) { const BtStr copy("leg");
             d.addGroup(own ? d.groups()[1]->name : copy); }},
        {"renameGroup to its own name",
         [](BaWFObj& d, bool own) { const BtStr copy("arm");
             d.renameGroup(d.groups()[0], own ? d.groups()[0]->name : copy); }},
        {"renameGroup to another group's name",
         [](BaWFObj& d, bool own) { const BtStr copy("leg");
             d.renameGroup(d.groups()[0], own ? d.groups()[1]->name : copy); }},
        {"addMaterialName with a held name",
         [](BaWFObj& d, bool own) { const BtStr copy("red");
             d.addMaterialName(own ? d.materialNames[0] : copy); }},
        {"addVertex with a held vertex's groups",
         [](BaWFObj& d, bool own) {
             d.addVertex(BaWFVertex{4, 5, 6, own ? d.vertexGroups(0) : BaWFGroupList{d.groups()[0]}});
         }},
        {"append of itself",
         [](BaWFObj& d, bool own) {
             if (own) {
                 d.append(d);
             } else {
                 const BaWFObj twin(d);
                 d.append(twin);
             }
         }},
    };
    // The summary lists group names, material names, each vertex's x with its group names, and
    // whether "arm" and "leg" are found. Any difference in results shows as a string mismatch.
    auto summary = [](const BaWFObj& d) {
        std::string out;
        for (const BaWFGroup* g : d.groups()) out += std::string("g:") + g->name.c_str() + " ";
        for (const BtStr& m : d.materialNames) out += std::string("m:") + m.c_str() + " ";
        for (int i = 0; i < d.vertexCount(); ++i) {
            out += "v:" + std::to_string(d.vertexCoord(i).x);
            for (const BaWFGroup* g : d.vertexGroups(i)) out += std::string("/") + g->name.c_str();
            out += " ";
        }
        for (const char* n : {"arm", "leg"}) out += std::string("find:") + (d.findGroup(BtStr(n)) ? "y" : "n");
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaWFObj own = make(), separate = make();
        c.run(own, true);
        c.run(separate, false);
        EXPECT_EQ(summary(own), summary(separate));
    }
    // setGroups handed the element's own list must leave it unchanged, with g still in it.
    BaWFElement e;
    BaWFGroup g(BtStr("g"));
    e.addGroup(&g);
    e.setGroups(e.groups);
    EXPECT_EQ(e.groups, BaWFGroupList{&g});
}

TEST(WfObj, ElementOperations) {
    // A texture index set after each append lands at that vertex's position, and count tracks the
    // appended vertices.
    BaWFElement e;
    e.appendVertexIndex(4);
    e.setTexIndex(7);
    e.appendVertexIndex(5);
    e.setTexIndex(8);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.vertexIndices.size(), 3u);  // grown by three
    // trimToCount cuts the lists to count entries, giving {4,5} and {7,8}.
    e.trimToCount();
    EXPECT_EQ(e.vertexIndices, (std::vector<int>{4, 5}));
    EXPECT_EQ(e.texIndices, (std::vector<int>{7, 8}));
    BaWFGroup g{BtStr("g")};
    e.addGroup(&g);
    EXPECT_TRUE(e.inGroup(BtStr("g")));
    // setGroups with an empty list drops g, so the name no longer matches.
    e.setGroups({});
    EXPECT_FALSE(e.inGroup(BtStr("g")));
}

TEST(WfObj, AppendShiftsIndicesAndMergesByName) {
    // The source has 3 vertices, 1 texture vertex, 1 normal and 2 parameter vertices. It also has
    // group "arm", material "red", a face, a curve over vertices, a curv2 over parameter vertices
    // and a surface.
    BaWFObj src;
    BtMessageList list;
    ASSERT_TRUE(readText(src,
                         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nvp 0\nvp 1\ng arm\nusemtl red\n"
                         "f 1/1/1 2/1/1 3/1/1\ncstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n"
                         "curv2 1 2\nsp -1\nend\ndeg 1 1\nsurf 0 1 0 1 1/1 2/1 3/1 1/1\nparm u 0 1\nsp 2\nend\n",
                         list))
        << ::testing::PrintToString(messageTexts(list));

    // Appended into an empty document nothing shifts: the face keeps 1,2,3.
    BaWFObj empty;
    empty.append(src);
    EXPECT_EQ(empty.element(0).vertexIndices, (std::vector<int>{1, 2, 3}));

    // The target has 4 vertices, 2 texture vertices, no normals and 1 parameter vertex. Appended
    // references therefore shift by 4, 2, 0 and 1.
    BaWFObj dst;
    ASSERT_TRUE(
        readText(dst, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvp 5\nusemtl blue\nf 1 2 3\n", list));
    const std::size_t groupsBefore = dst.groups().size();
    dst.append(src);
    EXPECT_EQ(dst.groups().size(), groupsBefore + 1);    // only "arm" is new
    // Vertex 4 is the source's first vertex, ungrouped there. It joins the target's own ungrouped
    // group, groups()[0], instead of a second one.
    EXPECT_EQ(dst.vertexGroups(4)[0], dst.groups()[0]);  // the target's own "[ungrouped]"
    EXPECT_EQ(dst.vertexCount(), 7);
    const BaWFElement f = dst.element(1);
    // Face 1/1/1 2/1/1 3/1/1 becomes vertices 5,6,7, texture 3 (1+2) and normal 1 (1+0).
    EXPECT_EQ(f.vertexIndices, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(f.texIndices, (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(f.normalIndices, (std::vector<int>{1, 1, 1}));
    EXPECT_STREQ(f.material.c_str(), "red");
    ASSERT_EQ(f.groups.size(), 1u);
    EXPECT_EQ(f.groups[0], dst.findGroup(BtStr("arm")));
    EXPECT_EQ(dst.materialNames.size(), 2u);
    EXPECT_EQ(dst.paramVertices.size(), 3u);
    ASSERT_EQ(dst.bsplineCurves.size(), 2u);
    // curv 0 1 1 2 shifts to vertices 5,6. curv2 1 2 names parameter vertices and shifts by one to
    // 2,3. Its special point -1, the source's last parameter vertex 2, becomes 3.
    EXPECT_EQ(dst.bsplineCurves[0].curve.vertexIndices, (std::vector<int>{5, 6}));
    EXPECT_EQ(dst.bsplineCurves[1].curve.vertexIndices, (std::vector<int>{2, 3}));  // by parameter vertices
    EXPECT_EQ(dst.bsplineCurves[1].curve.specialPoints, (std::vector<int>{3}));
    ASSERT_EQ(dst.surfaces.size(), 1u);
    // The surface's 1/1 2/1 3/1 1/1 becomes 5,6,7,5 with texture 3. Its special point 2 shifts by
    // the one target parameter vertex to 3.
    EXPECT_EQ(dst.surfaces[0].surface.vertexIndices, (std::vector<int>{5, 6, 7, 5}));
    EXPECT_EQ(dst.surfaces[0].surface.texIndices, (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(dst.surfaces[0].surface.specialPoints, (std::vector<int>{3}));
    EXPECT_EQ(dst.surfaces[0].surface.groups[0], dst.findGroup(BtStr("arm")));
}

TEST(WfObj, CopyOwnsItsGroups) {
    // The source is destroyed before the checks. Every group pointer in the copy and the assigned
    // document must therefore point at that document's own records.
    auto src = std::make_unique<BaWFObj>();
    BtMessageList list;
    ASSERT_TRUE(readText(*src, "mtllib a.mtl\nv 0 0 0\nvp 1 2\ng x\nv 1 1 1\nusemtl m\nf 1 2 1\n", list));
    // A surface added directly with extra indices checks that copies keep fields the reader did
    // not set.
    src->surfaces.emplace_back();
    src->surfaces.back().surface.extraIndices = {4, 5};
    BaWFObj copy(*src);
    BaWFObj assigned;
    // Assignment replaces the target's earlier vertex: two vertices remain, both from the source.
    assigned.addVertex(BaWFVertex{9, 9, 9, {}});
    assigned = *src;
    src.reset();
    for (const BaWFObj* d : {&copy, &assigned}) {
        EXPECT_STREQ(d->mtllib.c_str(), "a.mtl");
        EXPECT_EQ(d->vertexCount(), 2);
        EXPECT_EQ(d->paramVertices.size(), 1u);
        ASSERT_EQ(d->groups().size(), 2u);
        // groups()[1] is "x", after the leading ungrouped group. The second vertex and the face
        // belong to it.
        EXPECT_EQ(d->vertexGroups(1)[0], d->groups()[1]);
        EXPECT_STREQ(d->vertexGroups(1)[0]->name.c_str(), "x");
        const BaWFElement e = d->element(0);
        EXPECT_EQ(e.groups[0], d->groups()[1]);
        EXPECT_STREQ(e.material.c_str(), "m");
        ASSERT_EQ(d->surfaces.size(), 1u);
        EXPECT_EQ(d->surfaces[0].surface.extraIndices, (std::vector<int>{4, 5}));
    }
}

TEST(WfObj, AddElementAndReadBack) {
    BaWFObj doc;
    BaWFGroup* g = doc.addGroup(BtStr("g"));
    BaWFElement e = face({1, 2, 3}, "red");
    e.texIndices = {4, 5, 6};
    e.addGroup(g);
    doc.addElement(e);
    doc.addElement(face({1, 2}));
    ASSERT_EQ(doc.elementCount(), 2);
    // element(i) returns the element as the document holds it. A list never set, here the normals,
    // comes back empty, and a null material comes back null.
    const BaWFElement back = doc.element(0);
    EXPECT_EQ(back.vertexIndices, e.vertexIndices);
    EXPECT_EQ(back.texIndices, e.texIndices);
    EXPECT_TRUE(back.normalIndices.empty());
    EXPECT_STREQ(back.material.c_str(), "red");
    EXPECT_EQ(back.groups, e.groups);
    EXPECT_TRUE(doc.element(1).material.isNull());
}

// Elements of many material and group-list pairs, of every reference form and of no
// references at all, read back the same from the document, its copy and a merge.
TEST(WfObj, ElementsKeepTheirMaterialAndGroupsAcrossManyPairs) {
    // The expected state of each element as written into the text. Kind 1 becomes an "l" line and
    // kind 2 an "f" line.
    struct Want {
        int kind;
        std::vector<int> v, t, n;
        std::string material;  // empty: none
        std::vector<std::string> groups;
    };
    const std::vector<std::vector<std::string>> groupSets = {{"a"}, {"a", "b"}, {"b"}, {"[ungrouped]"}, {"c", "a"}};
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\n";
    std::vector<Want> want;
    std::uint32_t seed = 5;
    // A linear congruential generator with seed 5, taking the high bits, so the text and
    // expectations are the same on every run.
    auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    // Material and groups carry over from element to element until a usemtl or g line changes
    // them.
    std::string material;
    std::vector<std::string> groups = {"[ungrouped]"};
    for (int i = 0; i < 400; ++i) {
        if (next(4) == 0) {
            material = "m" + std::to_string(next(7));
            text += "usemtl " + material + "\n";
        }
        if (next(5) == 0) {
            groups = groupSets[next(std::uint32_t(groupSets.size()))];
            text += "g";
            // The "[ungrouped]" set is written as a bare "g" line, and the element is expected
            // back in that group.
            if (groups[0] != "[ungrouped]")
                for (const std::string& g : groups) text += " " + g;
            text += "\n";
        }
        Want w{next(3) == 0 ? 1 : 2, {}, {}, {}, material, groups};
        // Forms 0 to 3 pick vertex, vertex/texture, vertex//normal or all three. The reference
        // count is 0 to 5, so elements with no references at all are included.
        const int form = int(next(4));  // v, v/vt, v//vn, v/vt/vn
        text += w.kind == 1 ? "l" : "f";
        for (int k = int(next(6)); k > 0; --k) {
            w.v.push_back(int(next(4)) + 1);
            text += " " + std::to_string(w.v.back());
            if (form == 1 || form == 3) w.t.push_back(int(next(3)) + 1);
            if (form == 2 || form == 3) w.n.push_back(int(next(2)) + 1);
            if (form == 1) text += "/" + std::to_string(w.t.back());
            if (form == 2) text += "//" + std::to_string(w.n.back());
            if (form == 3) text += "/" + std::to_string(w.t.back()) + "/" + std::to_string(w.n.back());
        }
        text += "\n";
        want.push_back(w);
    }
    BaWFObj src;
    BtMessageList list;
    ASSERT_TRUE(readText(src, text, list)) << ::testing::PrintToString(messageTexts(list));

    // from is the index of the first element checked, and shift is added to every expected index.
    // This covers a merge into a document that already holds elements and coordinates.
    auto expectElements = [&](const BaWFObj& doc, int from, int shift, const char* what) {
        ASSERT_EQ(doc.elementCount(), from + int(want.size())) << what;
        auto shifted = [shift](std::vector<int> values) {
            for (int& x : values) x += shift;
            return values;
        };
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(std::string(what) + ", element " + std::to_string(i));
            const int at = from + int(i);
            const BaWFElement e = doc.element(at);
            EXPECT_EQ(e.kind, want[i].kind);
            EXPECT_EQ(e.count, int(want[i].v.size()));
            EXPECT_EQ(e.vertexIndices, shifted(want[i].v));
            EXPECT_EQ(e.texIndices, shifted(want[i].t));
            EXPECT_EQ(e.normalIndices, shifted(want[i].n));
            EXPECT_EQ(e.material.isNull() ? std::string() : std::string(e.material.c_str()), want[i].material);
            std::vector<std::string> names;
            for (const BaWFGroup* g : e.groups) names.push_back(g->name.c_str());
            EXPECT_EQ(names, want[i].groups);
            // The interned ids name the same material and group list.
            const int m = doc.elementMaterialId(at);
            EXPECT_EQ(m < 0 ? std::string() : std::string(doc.materialName(m).c_str()), want[i].material);
            EXPECT_EQ(doc.groupList(doc.elementGroupListId(at)), e.groups);
        }
    };
    expectElements(src, 0, 0, "read");
    const BaWFObj copy(src);
    expectElements(copy, 0, 0, "copy");
    // Assignment over a document that already holds a vertex, a material and an element must leave
    // only the source's state.
    BaWFObj assigned;
    ASSERT_TRUE(readText(assigned, "v 5 5 5\nusemtl z\nf 1 1 1\n", list));
    assigned = src;
    expectElements(assigned, 0, 0, "assigned");

    // The merge target holds one vertex, texture vertex and normal, and one element with "m2" in
    // group "b". Appended indices therefore shift by 1, and the source's elements start at index
    // 1.
    BaWFObj merged;
    ASSERT_TRUE(readText(merged, "v 0 0 0\nvt 0 0\nvn 0 0 1\nusemtl m2\ng b\nf 1/1/1\n", list));
    merged.append(src);
    expectElements(merged, 1, 1, "merged");
    EXPECT_STREQ(merged.element(0).material.c_str(), "m2");
    EXPECT_EQ(merged.element(0).vertexIndices, (std::vector<int>{1}));
}

}  // namespace
