// Model description editing and copying: geometry removal, material names, textures,
// deep copies and the merge of another description's geometry.
#include "modeldata/md_model.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace {

// Tests of editing and copying a model description, judged by what each call leaves behind. The
// fixture empties the global message list around every test, and the helpers build vertex sets,
// material groups and geometries in memory and read index lists back as vectors, so each test can
// compare whole elements with EXPECT_EQ. The tests cover clearing and removing geometry,
// collecting and renaming material names, dropping textures, counting and visiting elements,
// assignment, copy and swap, and mergeGeometry. In the merge tests the merged vertices are
// appended after the target set's own vertices, and every merged index is shifted by that set's
// earlier size.
std::string messagesText() {
    std::ostringstream out;
    BtPrintMessages(BtGlobalMessages, out);
    return out.str();
}

// Emptying BtGlobalMessages on both sides keeps the messages of one test out of another test's
// messagesText output.
class MDEdit : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// Point k (1-based) lies at x = base + k - 1, so vertexSet("a", 4, 100) puts point 2 at (101, 0,
// 0); the merge tests use the base to tell which set a shifted index reaches.
BaMDVertices vertexSet(const char* name, int n, float base = 0) {
    BaMDVertices v;
    v.name = name;
    for (int i = 0; i < n; ++i) v.coordinates.append(BtPoint(base + float(i), 0, 0));
    return v;
}

BaMDMaterialGroup group(const char* material) {
    BaMDMaterialGroup g;
    g.material = material;
    return g;
}

// Groups go in through addMaterialGroup in the order given, and a null vertices name leaves the
// geometry without a vertex set.
BaMDGeometry geometry(const char* body, const char* vertices, std::vector<BaMDMaterialGroup> groups = {}) {
    BaMDGeometry g;
    g.body = body;
    g.vertices = vertices;
    for (const BaMDMaterialGroup& m : groups) g.addMaterialGroup(m);
    return g;
}

// Element k is 0-based, and the copy lets whole polygons be compared in one check.
std::vector<int> element(const BaMDIndexList<int>& list, int k) {
    BaMDIndexView<int> view = list.element(k);
    return std::vector<int>(view.begin(), view.end());
}

// Textured indices come back as (vertex, texCoord) pairs, in the same order as stored.
std::vector<std::pair<int, int>> element(const BaMDIndexList<BaMDTVertexIndex>& list, int k) {
    std::vector<std::pair<int, int>> out;
    for (const BaMDTVertexIndex& e : list.element(k)) out.emplace_back(e.vertex, e.texCoord);
    return out;
}

// The vector's size is passed as the polygon's vertex count.
void addPolygon(BaMDMaterialGroup& g, std::vector<int> indices) {
    g.polygons.append(indices.data(), int(indices.size()));
}

// Names are kept in list order, so tests can check the order as well as the contents.
std::vector<std::string> names(const BtList<BtStr>& list) {
    std::vector<std::string> out;
    BtListIterator<BtStr> it(list);
    for (; !it.atEnd(); ++it) out.push_back((*it).c_str());
    return out;
}

// The point that vertex index k (1-based) of a geometry addresses.
BtPoint vertexOf(const BaMDModel& m, const BaMDGeometry& g, int k) {
    // EXPECT_NE records a failure without stopping; the guard then returns (-999, -999, -999), a
    // point no test set holds, so a missing set or a bad index fails the comparison instead of
    // reading outside the coordinates.
    const BaMDVertices* v = m.findVertices(g.vertices);
    EXPECT_NE(v, nullptr);
    if (!v || k < 1 || k > v->coordinates.count) return BtPoint(-999, -999, -999);
    return v->coordinates.data[k - 1];
}

TEST_F(MDEdit, ClearGeometryLeavesBodiesAndMaterials) {
    BaMDModel m;
    BaMDBody b;
    b.name = "arm";
    m.addBody(b);
    BaMDMaterial mat;
    mat.name = "skin";
    m.addMaterial(mat);
    m.addVertices(vertexSet("a", 1));
    m.addVertices(vertexSet("b", 1));
    m.addGeometry(geometry("arm", "a"));
    m.addGeometry(geometry("arm", "b"));
    // The expected result: geometries and vertex sets go together, while bodies and materials
    // stay.
    m.clearGeometry();
    EXPECT_EQ(m.geometries.count, 0);
    EXPECT_EQ(m.vertexSets.count, 0);
    EXPECT_EQ(m.bodies.count, 1);
    EXPECT_EQ(m.materials.count, 1);
}

TEST_F(MDEdit, RemoveGeometriesOfOneBody) {
    BaMDModel m;
    m.addGeometry(geometry("arm", "a"));
    m.addGeometry(geometry("leg", "b"));
    m.addGeometry(geometry("arm", "c"));
    m.addGeometry(geometry("hand", "d"));
    // Both arm geometries go, and the two that are left keep their order.
    m.removeGeometries(BtStr("arm"));
    ASSERT_EQ(m.geometries.count, 2);
    EXPECT_STREQ(m.geometries.data[0]->body.c_str(), "leg");
    EXPECT_STREQ(m.geometries.data[1]->body.c_str(), "hand");

    // Given the body name of a geometry it removes, it removes every geometry of that body.
    m.addGeometry(geometry("leg", "e"));
    // The name passed is the body field of a record that removal deletes, yet the second leg
    // geometry must still go; the test expects only hand to remain.
    m.removeGeometries(m.geometries.data[0]->body);
    ASSERT_EQ(m.geometries.count, 1);
    EXPECT_STREQ(m.geometries.data[0]->body.c_str(), "hand");
}

TEST_F(MDEdit, CollectUsedMaterialNamesOnce) {
    BaMDModel m;
    m.addGeometry(geometry("a", "v", {group("skin"), group("cloth")}));
    m.addGeometry(geometry("b", "v", {group("skin")}));
    BtList<BtStr> used;
    // Names come in order of first appearance across geometries and groups, and a repeat of skin
    // is not added twice.
    m.collectUsedMaterialNames(used);
    EXPECT_EQ(names(used), (std::vector<std::string>{"skin", "cloth"}));

    BtList<BtStr> preset;
    preset.append("cloth");
    // A name already in the list is not added again; new names are appended after what the caller
    // put there.
    m.collectUsedMaterialNames(preset);
    EXPECT_EQ(names(preset), (std::vector<std::string>{"cloth", "skin"}));
}

TEST_F(MDEdit, RenameMaterialChangesRecordAndGroups) {
    BaMDModel m;
    BaMDMaterial mat;
    mat.name = "skin";
    m.addMaterial(mat);
    mat.name = "cloth";
    m.addMaterial(mat);
    m.addGeometry(geometry("a", "v", {group("skin"), group("cloth")}));
    m.addGeometry(geometry("b", "v", {group("skin")}));

    // A name that no material has changes nothing.
    m.renameMaterial("unused", "x");
    EXPECT_STREQ(m.materials.data[0]->name.c_str(), "skin");

    // The old name given as the record's own text: renaming must not read it after the change.
    m.renameMaterial(m.materials.data[0]->name, "hide");
    EXPECT_STREQ(m.materials.data[0]->name.c_str(), "hide");
    EXPECT_STREQ(m.materials.data[1]->name.c_str(), "cloth");
    EXPECT_STREQ(m.geometries.data[0]->materialGroup(0)->material.c_str(), "hide");
    EXPECT_STREQ(m.geometries.data[0]->materialGroup(1)->material.c_str(), "cloth");
    EXPECT_STREQ(m.geometries.data[1]->materialGroup(0)->material.c_str(), "hide");

    BaMDGeometry g = geometry("c", "v", {group("wood"), group("wood"), group("iron")});
    // The pointer passed is the text of group 0's own field, which changes first, yet group 1 must
    // still match wood and become oak.
    g.renameMaterial(g.materialGroup(0)->material.c_str(), "oak");
    EXPECT_STREQ(g.materialGroup(1)->material.c_str(), "oak");
    EXPECT_STREQ(g.materialGroup(2)->material.c_str(), "iron");
    // A default group has a null material name, which the null rename below relies on.
    g.addMaterialGroup(BaMDMaterialGroup());
    g.renameMaterial(nullptr, "unnamed");  // a null name matches only a null pointer
    EXPECT_STREQ(g.materialGroup(3)->material.c_str(), "unnamed");
    EXPECT_STREQ(g.materialGroup(2)->material.c_str(), "iron");
}

TEST_F(MDEdit, RemoveTexturesKeepsVertexIndices) {
    BaMDGeometry g = geometry("arm", "arm_vertices");
    BaMDMaterialGroup grp = group("skin");
    grp.lineWidth = 3;
    BaMDTVertexIndex tri[] = {{3, 1}, {4, 2}, {5, 3}};
    grp.texturedPolygons.append(tri, 3);
    BaMDTVertexIndex strip[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    grp.texturedTriangleStrips.append(strip, 4);
    int plainStrip[] = {7, 8, 9};
    grp.triangleStrips.append(plainStrip, 3);
    g.addMaterialGroup(grp);
    g.textureCoordinates.append(BaTextureCoords(0, 0));
    g.textureCoordinates.append(BaTextureCoords(1, 0));

    // The test expects textured polygons to become plain polygons with the same vertex indices and
    // the texture indices dropped. Textured strips go after the existing plain strip, so strip 1
    // is 1 2 3 4. Texture coordinates are cleared and lineWidth is kept.
    g.removeTextures();
    BaMDMaterialGroup* d = g.materialGroup(0);
    ASSERT_EQ(d->polygons.numElements(), 1);
    EXPECT_EQ(element(d->polygons, 0), (std::vector<int>{3, 4, 5}));
    ASSERT_EQ(d->triangleStrips.numElements(), 2);
    EXPECT_EQ(element(d->triangleStrips, 1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(d->texturedPolygons.numElements(), 0);
    EXPECT_EQ(d->texturedTriangleStrips.numElements(), 0);
    // An emptied list still holds one start entry: a list of n elements keeps n + 1 starts.
    EXPECT_EQ(d->texturedPolygons.starts.count, 1);
    EXPECT_EQ(d->lineWidth, 3);
    EXPECT_EQ(g.textureCoordinates.count, 0);

    // The copy keeps lineWidth 3, and clear() then restores the defaults: width 1, a null material
    // and no elements.
    BaMDMaterialGroup copy(*d);
    EXPECT_EQ(copy.lineWidth, 3);
    copy.clear();
    EXPECT_EQ(copy.lineWidth, 1);
    EXPECT_TRUE(copy.material.isNull());
    EXPECT_EQ(copy.numElements(), 0);
}

TEST_F(MDEdit, HasElementsIgnoresBones) {
    BaMDMaterialGroup bones = group("bone_material");
    bones.bones.append(BaMDBone{BtPoint(0, 0, 0), BtPoint(0, 1, 0)});
    BaMDGeometry g = geometry("arm", nullptr, {bones});
    // One bone counts for numElements but not for hasElements, so a geometry with only bones has
    // nothing to draw; the line added below makes both count.
    EXPECT_FALSE(g.hasElements());
    EXPECT_EQ(g.materialGroup(0)->numElements(), 1);
    int line[] = {1, 2};
    g.materialGroup(0)->lines.append(line, 2);
    EXPECT_TRUE(g.hasElements());
    EXPECT_EQ(g.materialGroup(0)->numElements(), 2);
}

TEST_F(MDEdit, VisitElementsInGroupOrderAndKindOrder) {
    BaMDMaterialGroup a = group("a");
    addPolygon(a, {1, 2, 3});
    BaMDTVertexIndex tv[] = {{4, 1}, {5, 2}, {6, 3}};
    a.texturedTriangleStrips.append(tv, 3);
    a.texturedPolygons.append(tv, 3);
    int strip[] = {7, 8, 9, 10};
    a.triangleStrips.append(strip, 4);
    int line[] = {1, 2};
    a.lines.append(line, 2);
    BaMDMaterialGroup b = group("b");
    addPolygon(b, {11, 12, 13, 14});
    BaMDGeometry g = geometry("arm", "v", {a, b});

    struct Log : BaMDElementVisitor {
        std::vector<std::string> seen;
        void polygon(const int* e, int n) override {
            seen.push_back("P" + std::to_string(e[0]) + "/" + std::to_string(n));
        }
        void texturedPolygon(const BaMDTVertexIndex* e, int n) override {
            seen.push_back("TP" + std::to_string(e[0].vertex) + "/" + std::to_string(n));
        }
        void triangleStrip(const int* e, int n) override {
            seen.push_back("S" + std::to_string(e[0]) + "/" + std::to_string(n));
        }
        void texturedTriangleStrip(const BaMDTVertexIndex* e, int n) override {
            seen.push_back("TS" + std::to_string(e[0].vertex) + "/" + std::to_string(n));
        }
    } log;
    // Log overrides no line method, so the two-index line in group a is not recorded.
    g.visitElements(log);
    // Each entry is the kind, the first vertex and the count. Within a group the order is
    // polygons, textured polygons, triangle strips, textured strips, and group a comes before
    // group b, whatever order the lists were filled in.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"P1/3", "TP4/3", "S7/4", "TS4/3", "P11/4"}));
}

TEST_F(MDEdit, AssignmentDeletesOldRecordsAndKeepsNullSlots) {
    BaMDModel src;
    src.bodiesExternal = true;
    src.combineVertexNormals = false;
    src.lengthUnits = "meters";
    src.lengthScale = 2.54f;
    BaMDBody b;
    b.name = "arm";
    b.id.set(4);
    b.coordSystem.rotationOrder.data[0] = 1;
    src.addBody(b);
    // A null slot in the body list, which assignment and copy must carry over as null.
    src.bodies.append(nullptr);
    src.addVertices(vertexSet("arm_vertices", 3));
    src.addGeometry(geometry("arm", "arm_vertices", {group("skin")}));
    BaMDInclude inc;
    inc.fileName = "hand.mdl";
    inc.bodyIdOffset = 100;
    src.addInclude(inc);
    BaMDSliderGroup sg;
    sg.name = "face";
    src.addSliderGroup(sg);

    BaMDModel dst;
    // Three bodies and a geometry that the assignment must replace, so the count checks below show
    // that the old records are gone.
    dst.addBody(b);
    dst.addBody(b);
    dst.addBody(b);
    dst.addGeometry(geometry("x", "y"));
    dst = src;
    EXPECT_TRUE(dst.bodiesExternal);
    EXPECT_FALSE(dst.combineVertexNormals);
    EXPECT_STREQ(dst.lengthUnits.c_str(), "meters");
    EXPECT_FLOAT_EQ(dst.lengthScale, 2.54f);
    ASSERT_EQ(dst.bodies.count, 2);
    EXPECT_EQ(dst.bodies.data[1], nullptr);
    // The body is a new record holding the same values, not the source's pointer.
    EXPECT_NE(dst.bodies.data[0], src.bodies.data[0]);
    EXPECT_EQ(dst.bodies.data[0]->id.get(), 4);
    EXPECT_EQ(dst.bodies.data[0]->coordSystem.rotationOrder.data[0], 1);
    ASSERT_EQ(dst.geometries.count, 1);
    EXPECT_STREQ(dst.geometries.data[0]->materialGroup(0)->material.c_str(), "skin");
    EXPECT_EQ(dst.includes.data[0]->bodyIdOffset, 100);
    EXPECT_STREQ(dst.sliderGroups.data[0]->name.c_str(), "face");

    BaMDModel copy(dst);
    EXPECT_EQ(copy.bodies.count, 2);
    EXPECT_STREQ(copy.vertexSets.data[0]->name.c_str(), "arm_vertices");
    // Self-assignment must leave the single vertex set in place.
    copy = copy;
    EXPECT_EQ(copy.vertexSets.count, 1);
}

// swap stands for an assignment that the caller follows by discarding the source: both
// sides end with each other's header values and records, the same written text included.
TEST_F(MDEdit, SwapTradesHeadersAndRecords) {
    BaMDModel full;
    // VARNEL_TEST_DATA_DIR is a build-time macro naming the test data directory.
    ASSERT_TRUE(full.load(VARNEL_TEST_DATA_DIR "/md_full.mdl", true));
    // This differs from small's default, so the checks below show which side each header value
    // went to.
    full.materialsExternal = true;
    BaMDModel small;
    std::istringstream in("Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 METERS\n  ANGLE: 1 RADIANS\n}\n"
                          "BODY {\n  NAME: arm\n  ID: 4\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
                          "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n");
    // On failure, the printed global messages say why the text did not read.
    ASSERT_TRUE(small.readWithHeader(in, BtStr("."), false)) << messagesText();
    // The null slot must move with the records and end up in a.
    small.bodies.append(nullptr);

    auto text = [](const BaMDModel& d) {
        std::ostringstream out;
        EXPECT_TRUE(d.write(out));
        return out.str();
    };
    // Both texts are taken before the swap, since a and c are copies whose originals stay
    // unchanged for comparison.
    const std::string fullText = text(full), smallText = text(small);
    BaMDModel assigned;
    // A plain assignment serves as the reference for what c must match after the swap.
    assigned = full;
    BaMDModel a(full), c(small);
    a.swap(c);
    EXPECT_EQ(text(c), text(assigned));
    EXPECT_EQ(text(c), fullText);
    EXPECT_EQ(text(a), smallText);
    EXPECT_TRUE(c.materialsExternal);
    // c now has full's header values and a has small's: combineVertexNormals is false on full's
    // side and true on small's.
    EXPECT_FALSE(c.combineVertexNormals);
    EXPECT_FALSE(a.materialsExternal);
    EXPECT_TRUE(a.combineVertexNormals);
    EXPECT_STREQ(a.lengthUnits.c_str(), "METERS");
    ASSERT_EQ(a.bodies.count, 2);
    EXPECT_EQ(a.bodies.data[1], nullptr);
    EXPECT_EQ(c.includes.count, full.includes.count);
    EXPECT_EQ(c.sliderGroups.count, full.sliderGroups.count);
}

// The case of the merge as the include merging meets it: arm has 10 vertices here and 4 in
// the other description.
TEST_F(MDEdit, MergeAppendsVerticesAndOffsetsIndices) {
    BaMDModel m;
    m.addVertices(vertexSet("arm_vertices", 10));
    BaMDMaterialGroup own = group("skin");
    addPolygon(own, {1, 2, 3});
    m.addGeometry(geometry("arm", "arm_vertices", {own}));

    BaMDModel other;
    // The other set's 4 points start at x = 100, so any index that reaches them can be told apart
    // from the 10 own points.
    BaMDVertices v = vertexSet("arm_vertices", 4, 100);
    BaMDFlexVEffects flex;
    flex.body = "hand";
    flex.weights.append({0.5f, 2});
    v.effects.addFlex(flex);
    other.addVertices(v);
    BaMDMaterialGroup g = group("skin");
    addPolygon(g, {1, 2, 3});
    other.addGeometry(geometry("arm", "arm_vertices", {g}));

    // The other set's 4 points are appended after the 10 own points, so its index k becomes k +
    // 10: polygon 1 2 3 becomes 11 12 13, and point 11 is (100, 0, 0).
    m.mergeGeometry(other);
    ASSERT_EQ(m.vertexSets.count, 1);
    EXPECT_EQ(m.vertexSets.data[0]->coordinates.count, 14);
    ASSERT_EQ(m.geometries.count, 1);
    BaMDMaterialGroup* d = m.geometries.data[0]->findMaterialGroup(BtStr("skin"));
    ASSERT_EQ(d->polygons.numElements(), 2);
    EXPECT_EQ(element(d->polygons, 1), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(vertexOf(m, *m.geometries.data[0], 11), BtPoint(100, 0, 0));
    auto* moved = static_cast<BaMDFlexVEffects*>(m.vertexSets.data[0]->effects.flexEffects[0]);
    // The flex weight on vertex 2 is shifted to 12 in the target, while the other description's
    // own effect still reads 2, so the source is left untouched.
    EXPECT_EQ(moved->weights.data[0].vertex, 12);
    EXPECT_EQ(static_cast<BaMDFlexVEffects*>(other.vertexSets.data[0]->effects.flexEffects[0])->weights.data[0].vertex,
              2);
}

TEST_F(MDEdit, MergeCreatesAGeometryForANewBody) {
    BaMDModel m;
    BaMDModel other;
    other.addVertices(vertexSet("hand_vertices", 3));
    BaMDMaterialGroup g = group("skin");
    addPolygon(g, {1, 2, 3});
    g.lineWidth = 4;
    other.addGeometry(geometry("hand", "hand_vertices", {g}));
    // m has no geometry for hand, so a new one takes the source's body and vertex set names, and
    // with no earlier points the offset is 0.
    m.mergeGeometry(other);
    ASSERT_EQ(m.geometries.count, 1);
    EXPECT_STREQ(m.geometries.data[0]->body.c_str(), "hand");
    EXPECT_STREQ(m.geometries.data[0]->vertices.c_str(), "hand_vertices");
    ASSERT_EQ(m.vertexSets.count, 1);
    EXPECT_EQ(m.vertexSets.data[0]->coordinates.count, 3);
    EXPECT_EQ(element(m.geometries.data[0]->materialGroup(0)->polygons, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m.geometries.data[0]->materialGroup(0)->lineWidth, 1);  // a new group keeps its default
}

// The target geometry addresses another set than the merged one: the merged vertices go to
// the target's own set, so that the merged indices address them.
TEST_F(MDEdit, MergeIntoAGeometryWithAnotherVertexSet) {
    BaMDModel m;
    m.addVertices(vertexSet("body_shared", 6));
    m.addGeometry(geometry("arm", "body_shared", {group("skin")}));

    BaMDModel other;
    other.addVertices(vertexSet("arm_vertices", 3, 50));
    BaMDMaterialGroup g = group("skin");
    addPolygon(g, {1, 2, 3});
    BaMDTVertexIndex tv[] = {{3, 1}, {2, 2}, {1, 1}};
    g.texturedPolygons.append(tv, 3);
    g.bones.append(BaMDBone{BtPoint(0, 0, 0), BtPoint(1, 0, 0)});
    BaMDGeometry o = geometry("arm", "arm_vertices", {g});
    o.textureCoordinates.append(BaTextureCoords(0, 0));
    o.textureCoordinates.append(BaTextureCoords(1, 1));
    other.addGeometry(o);

    m.geometries.data[0]->textureCoordinates.append(BaTextureCoords(0.5f, 0.5f));
    // The three points go into body_shared after its 6 points, so the offset is 6 (1 2 3 becomes 7
    // 8 9). Texture indices are shifted by the target's 1 existing coordinate, so (3, 1) becomes
    // (9, 2). The bones are copied, and arm_vertices is never added as a set.
    m.mergeGeometry(other);
    const BaMDGeometry& t = *m.geometries.data[0];
    EXPECT_STREQ(t.vertices.c_str(), "body_shared");
    EXPECT_EQ(m.findVertices(BtStr("body_shared"))->coordinates.count, 9);
    const BaMDMaterialGroup* d = t.findMaterialGroup(BtStr("skin"));
    EXPECT_EQ(element(d->polygons, 0), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(vertexOf(m, t, 7), BtPoint(50, 0, 0));
    EXPECT_EQ(element(d->texturedPolygons, 0), (std::vector<std::pair<int, int>>{{9, 2}, {8, 3}, {7, 2}}));
    EXPECT_EQ(t.textureCoordinates.count, 3);
    EXPECT_EQ(d->bones.count, 1);
    EXPECT_EQ(m.vertexSets.count, 1);
}

// Two geometries of one body with different sets, merged where the body has no geometry:
// both land in the new geometry and both address their own vertices.
TEST_F(MDEdit, MergeTwoSetsOfOneBody) {
    BaMDModel m;
    BaMDModel other;
    other.addVertices(vertexSet("a_vertices", 3, 10));
    other.addVertices(vertexSet("a_extra", 2, 20));
    BaMDMaterialGroup g1 = group("skin");
    addPolygon(g1, {1, 2, 3});
    BaMDMaterialGroup g2 = group("skin");
    int line[] = {1, 2};
    g2.lines.append(line, 2);
    other.addGeometry(geometry("a", "a_vertices", {g1}));
    other.addGeometry(geometry("a", "a_extra", {g2}));
    m.mergeGeometry(other);
    ASSERT_EQ(m.geometries.count, 1);
    const BaMDGeometry& t = *m.geometries.data[0];
    const BaMDMaterialGroup* d = t.materialGroup(0);
    EXPECT_EQ(element(d->lines, 0), (std::vector<int>{4, 5}));
    EXPECT_EQ(vertexOf(m, t, 4), BtPoint(20, 0, 0));
    EXPECT_EQ(vertexOf(m, t, 1), BtPoint(10, 0, 0));
}

// A set that two merged geometries share is appended once, and both address that copy.
TEST_F(MDEdit, MergeSharedSetAppendedOnce) {
    BaMDModel m;
    m.addVertices(vertexSet("shared", 5));
    m.addGeometry(geometry("a", "shared"));
    m.addGeometry(geometry("b", "shared"));
    BaMDModel other;
    other.addVertices(vertexSet("shared", 3, 30));
    BaMDMaterialGroup ga = group("skin");
    addPolygon(ga, {1, 2, 3});
    BaMDMaterialGroup gb = group("skin");
    addPolygon(gb, {3, 2, 1});
    other.addGeometry(geometry("a", "shared", {ga}));
    other.addGeometry(geometry("b", "shared", {gb}));
    // Eight points and not eleven show the shared set was appended once, and both geometries get
    // the same offset of 5.
    m.mergeGeometry(other);
    EXPECT_EQ(m.vertexSets.data[0]->coordinates.count, 8);
    EXPECT_EQ(element(m.geometries.data[0]->materialGroup(0)->polygons, 0), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(element(m.geometries.data[1]->materialGroup(0)->polygons, 0), (std::vector<int>{8, 7, 6}));
}

TEST_F(MDEdit, MergeKeepsBonesOfGeometryWithoutVertexSetAndSkipsMissingSets) {
    BaMDModel m;
    BaMDModel other;
    BaMDMaterialGroup bones = group("bone_material");
    bones.bones.append(BaMDBone{BtPoint(0, 0, 0), BtPoint(0, 2, 0)});
    other.addGeometry(geometry("arm", nullptr, {bones}));
    BaMDMaterialGroup dangling = group("skin");
    addPolygon(dangling, {1, 2, 3});
    other.addGeometry(geometry("leg", "leg_vertices", {dangling}));  // no such set
    // The bones-only arm geometry with no vertex set is kept. The leg geometry, whose set does not
    // exist in the source, is skipped, and no vertex set is created.
    m.mergeGeometry(other);
    ASSERT_EQ(m.geometries.count, 1);
    EXPECT_STREQ(m.geometries.data[0]->body.c_str(), "arm");
    EXPECT_TRUE(m.geometries.data[0]->vertices.isNull());
    EXPECT_EQ(m.geometries.data[0]->materialGroup(0)->bones.count, 1);
    EXPECT_EQ(m.vertexSets.count, 0);
}

TEST_F(MDEdit, MergeWithItself) {
    BaMDModel m;
    m.addVertices(vertexSet("a_vertices", 3));
    BaMDMaterialGroup g = group("skin");
    addPolygon(g, {1, 2, 3});
    m.addGeometry(geometry("a", "a_vertices", {g}));
    // Merging a description into itself appends one copy of its 3 points and one shifted polygon,
    // giving 6 points and a second polygon 4 5 6.
    m.mergeGeometry(m);
    EXPECT_EQ(m.vertexSets.data[0]->coordinates.count, 6);
    EXPECT_EQ(element(m.geometries.data[0]->materialGroup(0)->polygons, 1), (std::vector<int>{4, 5, 6}));
}

}  // namespace
