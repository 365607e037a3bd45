// What a caller holds of a document across later calls: an element view's material and
// groups while elements, groups and vertices are added; the first group of a name after a
// rename through any writing member of the name; and element kinds the document does not
// know, which are never turned into faces or lines.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_reader.h"
#include "wavefront/wf_obj_writer.h"

namespace wf_held_records {

BaWFElement face(int vertex, const char* material, BaWFGroup* group) {
    BaWFElement e;
    e.kind = 2;
    e.addVertexIndex(vertex);
    e.material = material;
    if (group) e.addGroup(group);
    return e;
}

// Enough new materials and group lists that every interned table grows many times.
void addMany(BaWFObj& doc) {
    for (int i = 0; i < 2000; ++i) {
        const std::string n = "m" + std::to_string(i);
        BaWFGroup* g = doc.addGroup(BtStr(n.c_str()));
        BaWFVertex v(float(i), 0, 0);
        v.addGroup(g);
        doc.addVertex(v);
        doc.addElement(face(1, n.c_str(), g));
    }
}

TEST(DocumentHeldRecords, ViewMaterialAndGroupsOutliveAdditions) {
    BaWFObj doc;
    BaWFGroup* arm = doc.addGroup(BtStr("arm"));
    BaWFVertex v(0, 0, 0);
    v.addGroup(arm);
    doc.addVertex(v);
    doc.addElement(face(1, "red", arm));

    const BaWFElementView view = doc.elementView(0);
    const BaWFGroupList& vertexGroups = doc.vertexGroups(0);
    const BtStr& material = doc.materialName(doc.elementMaterialId(0));
    addMany(doc);

    EXPECT_STREQ(view.material.c_str(), "red");
    ASSERT_EQ(view.groups.size(), 1u);
    EXPECT_EQ(view.groups[0], arm);
    ASSERT_EQ(vertexGroups.size(), 1u);
    EXPECT_EQ(vertexGroups[0], arm);
    EXPECT_STREQ(material.c_str(), "red");
    EXPECT_EQ(doc.elementView(0).vertexIndices[0], 1);  // the indices: through a new view
}

// A name edited through any of its writing members is found first in document order, also
// when findGroup built its index before the edit.
TEST(DocumentHeldRecords, FindGroupAfterRenameThroughEachWriter) {
    struct Row {
        const char* what;
        const char* before;
        std::function<void(BaWFGroupName&)> edit;
    };
    const std::vector<Row> rows = {
        {"replace", "zz", [](BaWFGroupName& n) { n.replace(0, 2, "ab"); }},
        {"replaceFirst", "zz", [](BaWFGroupName& n) { n.replaceFirst("zz", "ab"); }},
        {"replaceAll", "zz", [](BaWFGroupName& n) { n.replaceAll("zz", "ab"); }},
        {"insert text", "a", [](BaWFGroupName& n) { n.insert(1, "b"); }},
        {"insert bytes", "a", [](BaWFGroupName& n) { n.insert(1, "bc", 1); }},
        {"insertRaw", "a", [](BaWFGroupName& n) { n.insertRaw(1, "b", 1); }},
        {"splitTrailingNumber", "zz", [](BaWFGroupName& n) {
             int number = 0;
             n.splitTrailingNumber(&number, BtStr("ab7"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BaWFObj doc;
        BaWFGroup* first = doc.addGroup(BtStr(row.before));
        BaWFGroup* second = doc.addGroup(BtStr("ab"));
        ASSERT_EQ(doc.findGroup(BtStr("ab")), second);
        row.edit(first->name);
        ASSERT_STREQ(first->name.c_str(), "ab");
        EXPECT_EQ(doc.findGroup(BtStr("ab")), first);
        EXPECT_EQ(doc.findGroup(BtStr(row.before)), nullptr);
    }
}

// renameGroup given a group of another document renames it so that its own document finds
// it: first in order under the new name, not at all under the old.
TEST(DocumentHeldRecords, RenameGroupOfAnotherDocument) {
    BaWFObj owner, other;
    BaWFGroup* first = owner.addGroup(BtStr("x"));
    BaWFGroup* second = owner.addGroup(BtStr("y"));
    ASSERT_EQ(owner.findGroup(BtStr("y")), second);
    other.renameGroup(first, BtStr("y"));
    EXPECT_STREQ(first->name.c_str(), "y");
    EXPECT_EQ(owner.findGroup(BtStr("y")), first);
    EXPECT_EQ(owner.findGroup(BtStr("x")), nullptr);
    EXPECT_TRUE(other.groups().empty());

    // In its own document, a rename moves it in the index: found by the new name only.
    owner.renameGroup(second, BtStr("z"));
    EXPECT_EQ(owner.findGroup(BtStr("z")), second);
    EXPECT_EQ(owner.findGroup(BtStr("y")), first);
}

// Kinds other than none (0), line (1) and face (2) keep one spare code and are not written;
// they are never wrapped into a line or a face.
TEST(DocumentHeldRecords, UnknownKindsAreNeitherFacesNorLines) {
    struct Row {
        int kind;
        int stored;
    };
    const std::vector<Row> rows = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {-1, 3}, {INT_MIN, 3}, {INT_MAX, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        BaWFObj doc;
        doc.addVertex(BaWFVertex(0, 0, 0));
        BaWFElement e;
        e.kind = row.kind;
        e.addVertexIndex(1);
        doc.addElement(e);
        EXPECT_EQ(doc.element(0).kind, row.stored);
        EXPECT_EQ(doc.elementKind(0), row.stored);

        std::ostringstream out;
        BaWFWriteObj(doc, out);
        ASSERT_TRUE(out.good());
        BaWFObj back;
        std::istringstream in(out.str());
        BtMessageList list;
        ASSERT_TRUE(BaWFReadObj(back, in, list));
        EXPECT_EQ(back.elementCount(), row.stored == 1 || row.stored == 2 ? 1 : 0);
    }
    BtGlobalMessages.clear();
}

}  // namespace wf_held_records
