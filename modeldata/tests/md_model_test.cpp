// Model description records: defaults, look-ups, slider search, body frames, renaming,
// material conversion, index lists, pool arrays and vertex effects.
#include "modeldata/md_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/md_vec_array.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace {

// Walks the global message list from head() through older() and inserts each text at the front, so
// the vector ends up in the reverse of that walk. BodyErrorsNameTheBody relies on this order: the
// message posted first comes first.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) out.insert(out.begin(), m->text().c_str());
    return out;
}

// Every test in this fixture starts and ends with an empty global message list, so a check such as
// hasMessages() sees only what that test posted.
class MDModel : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// The id is set only for id >= 0, so the default of -1 leaves it unset. A negative id has to be
// set by hand, as BodyLookups does for -5.
BaMDBody body(const char* name, const char* parent, int id = -1) {
    BaMDBody b;
    b.name = name;
    b.parentName = parent;
    if (id >= 0) b.id.set(id);
    return b;
}

// Builds a geometry that names its body and vertex set only; it has no material groups.
BaMDGeometry geometry(const char* body, const char* vertices) {
    BaMDGeometry g;
    g.body = body;
    g.vertices = vertices;
    return g;
}

// The set holds n points along x at 0, 1, ..., n-1. For example, n = 3 gives (0,0,0), (1,0,0),
// (2,0,0).
BaMDVertices vertexSet(const char* name, int n) {
    BaMDVertices v;
    v.name = name;
    for (int i = 0; i < n; ++i) v.coordinates.append(BtPoint(float(i), 0, 0));
    return v;
}

// Copies one element's view into a std::vector so that EXPECT_EQ can compare it with a brace list.
std::vector<int> element(const BaMDIndexList<int>& list, int k) {
    BaMDIndexView<int> view = list.element(k);
    return std::vector<int>(view.begin(), view.end());
}

// A new model, body and material group each start from fixed defaults. The reader test's
// empty-description case expects the same values after reading.
TEST_F(MDModel, NewDescriptionHasTheDefaults) {
    BaMDModel m;
    EXPECT_FALSE(m.bodiesExternal);
    EXPECT_FALSE(m.materialsExternal);
    EXPECT_STREQ(m.lengthUnits.c_str(), "INCHES");
    EXPECT_FLOAT_EQ(m.lengthScale, 1.0f);
    EXPECT_STREQ(m.angleUnits.c_str(), "RADIANS");
    EXPECT_FLOAT_EQ(m.angleScale, 1.0f);
    EXPECT_TRUE(m.combineVertexNormals);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_TRUE(m.isEmptyWithIncludes());
    // An include alone counts against isEmptyWithIncludes() but not against isEmpty().
    // clearIncludes() restores the empty state.
    m.addInclude(BaMDInclude());
    EXPECT_TRUE(m.isEmpty());
    EXPECT_FALSE(m.isEmptyWithIncludes());
    m.clearIncludes();
    EXPECT_TRUE(m.isEmptyWithIncludes());

    BaMDBody b;
    EXPECT_TRUE(b.name.isNull());
    EXPECT_TRUE(b.id.isUnset());
    EXPECT_TRUE(b.parentName.isNull());
    // The default rotation order has three entries, 3 first and 1 last. These are the same values
    // FieldsOfEverySection reads from "ROTATION: ... Z Y X".
    ASSERT_EQ(b.coordSystem.rotationOrder.count, 3);
    EXPECT_EQ(b.coordSystem.rotationOrder.data[0], 3);
    EXPECT_EQ(b.coordSystem.rotationOrder.data[2], 1);

    BaMDMaterialGroup g;
    EXPECT_EQ(g.lineWidth, 1);
    // An index list starts with one start offset of 0 and no elements. clear() leaves the same
    // state (see IndexListKeepsElementBoundaries).
    EXPECT_EQ(g.polygons.starts.count, 1);
    EXPECT_EQ(g.polygons.starts.data[0], 0ul);
}

// Five bodies: pelvis (no id), arm (3), leg (no id), hand (12) and a second arm (4) whose parent
// is GLOBAL.
TEST_F(MDModel, BodyLookups) {
    BaMDModel m;
    EXPECT_EQ(m.maxBodyId(), 0);
    m.addBody(body("pelvis", "GLOBAL"));
    // A body without an id does not move maxBodyId above its starting value of 0.
    EXPECT_EQ(m.maxBodyId(), 0);
    int index = -1;
    // addBody reports the new body's position through the pointer. Arm is the second body added,
    // so the index is 1.
    m.addBody(body("arm", "pelvis", 3), &index);
    EXPECT_EQ(index, 1);
    m.addBody(body("leg", "pelvis"));
    m.addBody(body("hand", "arm", 12));
    m.addBody(body("arm", "GLOBAL", 4));
    // maxBodyId is the largest set id among 3, 12 and 4.
    EXPECT_EQ(m.maxBodyId(), 12);
    EXPECT_EQ(m.findBody(BtStr("arm"))->id.get(), 3);  // the first match wins
    // The int overload of findBody matches by id: hand has id 12 and sits at index 3.
    EXPECT_EQ(m.findBody(12), m.bodies.data[3]);
    EXPECT_EQ(m.findBodyById(4), m.bodies.data[4]);
    // No body has id 0, so the id look-up gives null. This is not the first body without an id.
    EXPECT_EQ(m.findBody(0), nullptr);
    // Name look-ups are case-sensitive, and a null name matches no body.
    EXPECT_EQ(m.findBody(BtStr("Arm")), nullptr);
    EXPECT_EQ(m.findBody(BtStr()), nullptr);

    // findChildren collects bodies by parent name in body order: arm (index 1) and leg (index 2).
    // Hand's parent is arm, and the second arm's parent is GLOBAL.
    BtDoubleLinkedList children;
    m.findChildren(children, BtStr("pelvis"));
    ASSERT_EQ(children.count, 2);
    EXPECT_EQ(children[0], m.bodies.data[1]);
    EXPECT_EQ(children[1], m.bodies.data[2]);

    // Ids 0 and -5 give 0, which is no larger than the starting value for a model without ids.
    BaMDModel negative;
    negative.addBody(body("a", "GLOBAL", 0));
    BaMDBody minus = body("b", "GLOBAL");
    minus.id.set(-5);
    negative.addBody(minus);
    EXPECT_EQ(negative.maxBodyId(), 0);
}

// A null name must never match the unnamed set, and a removal must take every set of the given
// name.
TEST_F(MDModel, VertexSetAndGeometryLookups) {
    BaMDModel m;
    BaMDVertices unnamed;
    // This set keeps a null name. It stays in place as the first set through every removal below.
    m.addVertices(unnamed);
    m.addVertices(vertexSet("arm_vertices", 2));
    EXPECT_EQ(m.findVertices(BtStr()), nullptr);  // a null name never matches
    EXPECT_EQ(m.findVertices(BtStr("arm_vertices")), m.vertexSets.data[1]);

    m.addGeometry(geometry("arm", "arm_vertices"));
    m.addGeometry(BaMDGeometry());
    m.addGeometry(geometry("arm", "extra_vertices"));
    BtDoubleLinkedList found;
    // Three geometries were added. The unnamed one does not match, so the two that name body arm
    // are found.
    m.findGeometries(found, BtStr("arm"));
    EXPECT_EQ(found.count, 2);
    BtDoubleLinkedList none;
    m.findGeometries(none, BtStr());
    EXPECT_EQ(none.count, 0);

    // Two sets named arm_vertices, with 2 and 5 points, are removed together. Only the unnamed set
    // remains.
    m.addVertices(vertexSet("arm_vertices", 5));
    m.removeVertices(BtStr("arm_vertices"));
    ASSERT_EQ(m.vertexSets.count, 1);
    EXPECT_TRUE(m.vertexSets.data[0]->name.isNull());

    // Given the name of a set it removes, it removes every set of that name.
    m.addVertices(vertexSet("leg_vertices", 2));
    // The name passed to removeVertices is the one held by the first leg set itself. Both leg sets
    // must still go.
    m.addVertices(vertexSet("leg_vertices", 3));
    m.removeVertices(m.vertexSets.data[1]->name);
    ASSERT_EQ(m.vertexSets.count, 1);
    EXPECT_TRUE(m.vertexSets.data[0]->name.isNull());
}

// Material a has two textures, the unnamed material has none, and b has one. textureNames
// therefore gives a1, a2 and b1, in material order.
TEST_F(MDModel, TextureNamesInMaterialOrder) {
    BaMDModel m;
    BaMDMaterial a;
    a.name = "a";
    BaMDTexture t;
    t.name = "a1.rgb";
    a.textures.append(t);
    t.name = "a2.rgb";
    a.textures.append(t);
    BaMDMaterial b;
    b.name = "b";
    t.name = "b1.rgb";
    b.textures.append(t);
    m.addMaterial(a);
    m.addMaterial(BaMDMaterial());
    m.addMaterial(b);
    BtDArray<BtStr> names;
    m.textureNames(names);
    ASSERT_EQ(names.count, 3);
    EXPECT_STREQ(names.data[0].c_str(), "a1.rgb");
    EXPECT_STREQ(names.data[2].c_str(), "b1.rgb");
    // The unnamed material sits between a and b, so b is the third stored material.
    EXPECT_EQ(m.findMaterial(BtStr("b")), m.materials.data[2]);
}

// Names renamed or appended through the public `sliders` field: the finds, the blend
// check and a copy go by the names the group holds.
TEST_F(MDModel, SlidersEditedThroughTheFieldAreFound) {
    // setSliders gives the names frown and smile. Editing the field directly then leaves zzz,
    // smile and aaa, and frown is no longer in the group.
    BaMDSliderGroup g;
    g.name = "face";
    BtDArray<BtStr> names;
    names.append("frown");
    names.append("smile");
    g.setSliders(names);
    g.sliders.data[0] = "zzz";
    g.sliders.append("aaa");
    const struct {
        const char* name;
        int position;
    } finds[] = {{"smile", 1}, {"zzz", 0}, {"aaa", 2}, {"frown", -1}};
    // The copy and the assignment are both made after the direct edits, so they must see the
    // edited names, not the list that setSliders built.
    const BaMDSliderGroup copy(g);
    BaMDSliderGroup assigned;
    assigned = g;
    for (const auto& f : finds) {
        EXPECT_EQ(g.findSlider(f.name), f.position) << f.name;
        EXPECT_EQ(copy.findSlider(f.name), f.position) << f.name;
        EXPECT_EQ(assigned.findSlider(f.name), f.position) << f.name;
    }
    // A copy holds an index in step with its names: aaa, smile, zzz.
    const BaMDSliderGroup* copies[] = {&copy, &assigned};
    // The names in order are aaa (position 2), smile (1) and zzz (0), so each copy's index must be
    // {2, 1, 0}.
    for (const BaMDSliderGroup* c : copies)
        EXPECT_EQ(std::vector<int>(c->sortedIndex.data, c->sortedIndex.data + c->sortedIndex.count),
                  (std::vector<int>{2, 1, 0}));

    // The group is stored in a model, and a vertex set's blend effect names group face and slider
    // smile.
    BaMDModel m;
    m.addSliderGroup(g);
    BaMDVertices set;
    set.name = "v";
    BaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderName = "smile";
    set.effects.addBlend(blend);
    m.addVertices(set);
    // After these edits the stored group holds yyy, smile and aaa. Smile is still found, so the
    // blend check passes and posts nothing.
    m.sliderGroups.data[0]->sliders.data[1] = "smile";  // a direct edit of the stored group too
    m.sliderGroups.data[0]->sliders.data[0] = "yyy";
    EXPECT_TRUE(m.checkBlendSliders());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// `sortedIndex` edited by hand: the search trusts the index only as far as the names it
// leads to, and every slider is still found at its position.
TEST_F(MDModel, SliderIndexEditedThroughTheFieldStillFindsEverySlider) {
    // Each edit replaces sortedIndex after setSliders. The table covers an empty index,
    // out-of-range entries, a wrong order, a short index and repeated entries.
    const struct {
        const char* what;
        std::vector<int> index;
    } edits[] = {
        {"emptied", {}},
        {"positions past the names", {7, -1, 9, 100}},
        {"reversed", {3, 2, 1, 0}},
        {"shorter than the names", {2}},
        {"one position twice", {2, 2, 0, 0}},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        BaMDSliderGroup g;
        BtDArray<BtStr> names;
        // The names d, b, a and c sit at positions 0 to 3, so a correct index would be {2, 1, 3,
        // 0}. None of the edits gives that.
        for (const char* name : {"d", "b", "a", "c"}) names.append(name);
        g.setSliders(names);
        // setCount sizes the index to the edit, and the loop then overwrites every entry.
        g.sortedIndex.setCount(static_cast<int>(edit.index.size()));
        for (std::size_t k = 0; k < edit.index.size(); ++k) g.sortedIndex.data[k] = edit.index[k];
        // Whatever the index holds, each name must be found at its own position, and an absent
        // name must still give -1.
        for (int i = 0; i < names.count; ++i) EXPECT_EQ(g.findSlider(names.data[i]), i) << names.data[i].c_str();
        EXPECT_EQ(g.findSlider("e"), -1);
    }
}

// Names b, c and a: the index lists positions in name order, a at 2, then b at 0, then c at 1,
// which gives {2, 0, 1}.
TEST_F(MDModel, SliderSearch) {
    BaMDSliderGroup g;
    BtDArray<BtStr> names;
    names.append("b");
    names.append("c");
    names.append("a");
    g.setSliders(names);
    ASSERT_EQ(g.sortedIndex.count, 3);
    EXPECT_EQ(g.sortedIndex.data[0], 2);
    EXPECT_EQ(g.sortedIndex.data[1], 0);
    EXPECT_EQ(g.sortedIndex.data[2], 1);
    EXPECT_EQ(g.findSlider("a"), 2);
    EXPECT_EQ(g.findSlider("b"), 0);
    EXPECT_EQ(g.findSlider("c"), 1);
    EXPECT_EQ(g.findSlider("d"), -1);
    // The empty string is not one of the names, so it gives -1 like any other absent name.
    EXPECT_EQ(g.findSlider(""), -1);
    // indexOf gives the same position for "c" as findSlider does.
    EXPECT_EQ(g.indexOf("c"), 1);

    BaMDSliderGroup many;
    BtDArray<BtStr> more;
    // Names are appended from s099 down to s000, so s%03d for i sits at position 99 - i. For
    // example, s005 is at 94.
    for (int i = 99; i >= 0; --i) more.append(BtStr().format("s%03d", i));
    many.setSliders(more);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(many.findSlider(BtStr().format("s%03d", i)), 99 - i);

    // Equal names stand by position; a long list of them sorts without quadratic work.
    BaMDSliderGroup twice;
    BtDArray<BtStr> repeated;
    // With b, a, b, a the index is a(1), a(3), b(0), b(2). Equal names keep their positions in
    // ascending order.
    for (const char* name : {"b", "a", "b", "a"}) repeated.append(name);
    twice.setSliders(repeated);
    ASSERT_EQ(twice.sortedIndex.count, 4);
    EXPECT_EQ((std::vector<int>(twice.sortedIndex.data, twice.sortedIndex.data + 4)), (std::vector<int>{1, 3, 0, 2}));
    const int found = twice.findSlider("b");
    EXPECT_TRUE(found == 0 || found == 2) << found;
    BaMDSliderGroup same;
    BtDArray<BtStr> sameNames;
    // 200000 equal names: in a stable order the index is 0 to 199999, so the last entry equals the
    // last position.
    for (int i = 0; i < 200000; ++i) sameNames.append("s");
    same.setSliders(sameNames);
    ASSERT_EQ(same.sortedIndex.count, 200000);
    EXPECT_EQ(same.sortedIndex.data[199999], 199999);
    // Any position returned for "s" is accepted, as long as the name stored there is "s".
    EXPECT_EQ(same.sliders.data[same.findSlider("s")], "s");

    // A group that was never given names finds nothing.
    BaMDSliderGroup empty;
    EXPECT_EQ(empty.findSlider("a"), -1);

    BaMDModel m;
    BtDArray<BaMDSliderGroup> groups;
    groups.append(g);
    groups.append(many);
    // setSliderGroups replaces the groups already held: the empty group added first is gone, and
    // two remain.
    m.addSliderGroup(empty);
    m.setSliderGroups(groups);
    ASSERT_EQ(m.sliderGroups.count, 2);
    // The stored copy of many still finds s005 at 94, as in the loop above.
    EXPECT_EQ(m.sliderGroups.data[1]->findSlider("s005"), 94);
}

// Angles 0.1, -0.4 and 0.7 with translation (1, 2, 3) are turned into a 4x4 frame and then read
// back from it.
TEST_F(MDModel, BodyFrameFromAnglesAndBack) {
    BaMDBody b;
    b.coordSystem.translation[0] = 1;
    b.coordSystem.translation[1] = 2;
    b.coordSystem.translation[2] = 3;
    BtFloatArray angles(3);
    angles.data[0] = 0.1f;
    angles.data[1] = -0.4f;
    angles.data[2] = 0.7f;
    // setRotation takes the three angles from the float array into rotation[0..2].
    b.coordSystem.setRotation(angles);
    BtCoordSystem frame;
    // The translation lands in row 3 (m[3][0..2]). Column 3 holds 0, 0, 0, 1, as checked for
    // m[0][3] and m[3][3].
    b.getCoordSystem(frame);
    EXPECT_FLOAT_EQ(frame.m[3][0], 1);
    EXPECT_FLOAT_EQ(frame.m[3][2], 3);
    EXPECT_FLOAT_EQ(frame.m[0][3], 0);
    EXPECT_FLOAT_EQ(frame.m[3][3], 1);

    // Building a coordinate system from the frame recovers the angles to within 1e-5 and the
    // translation exactly, and it keeps the default order's first entry 3.
    BaMDCoordinateSystem back(frame);
    EXPECT_NEAR(back.rotation[0], 0.1f, 1e-5);
    EXPECT_NEAR(back.rotation[1], -0.4f, 1e-5);
    EXPECT_NEAR(back.rotation[2], 0.7f, 1e-5);
    EXPECT_FLOAT_EQ(back.translation[1], 2);
    EXPECT_EQ(back.rotationOrder.data[0], 3);

    // A quarter turn about z with the default order moves the x axis onto y.
    BaMDBody turn;
    // Only the third angle is set, to pi/2. The other angles keep their defaults.
    turn.coordSystem.rotation[2] = static_cast<float>(M_PI / 2);
    turn.getCoordSystem(frame);
    // Row 0 of the frame, the image of the x axis, becomes (0, 1, ...) up to rounding.
    EXPECT_NEAR(frame.m[0][1], 1.0f, 1e-6);
    EXPECT_NEAR(frame.m[0][0], 0.0f, 1e-6);
}

// reportError on a named body adds "for body" and the quoted name. error on an unnamed body posts
// the text with only a full stop added.
TEST_F(MDModel, BodyErrorsNameTheBody) {
    BaMDBody named = body("arm", "GLOBAL");
    named.reportError("Unable to read COORDINATE_SYSTEM");
    BaMDBody unnamed;
    unnamed.error("Unable to read COORDINATE_SYSTEM");
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read COORDINATE_SYSTEM for body \"arm\".",
                                                    "Unable to read COORDINATE_SYSTEM."}));
}

// A small description: arm (parent pelvis) with its own set, hand (child of arm) sharing a
// set that is not named after a body, and flex effects towards arm.
BaMDModel renameFixture() {
    // Three bodies in a chain: pelvis, arm (child of pelvis) and hand (child of arm).
    BaMDModel m;
    m.addBody(body("pelvis", "GLOBAL"));
    m.addBody(body("arm", "pelvis"));
    m.addBody(body("hand", "arm"));
    BaMDVertices arm = vertexSet("arm_vertices", 3);
    BaMDFlexVEffects flex;
    flex.body = "arm";
    // The weight entry is 0.5 on vertex 1.
    flex.weights.append({0.5f, 1});
    arm.effects.addFlex(flex);
    BaMDBlendVEffects blend;
    // The slider group is deliberately named like the body arm, so that renaming must tell the two
    // apart.
    blend.sliderGroup = "arm";
    blend.sliderName = "bulge";
    arm.effects.addBlend(blend);
    m.addVertices(arm);
    m.addVertices(vertexSet("shared", 4));
    m.addVertices(vertexSet("hand_vertices", 2));
    // The geometries are arm over arm_vertices, hand over shared, hand over arm_vertices, and
    // pelvis with no vertex set.
    m.addGeometry(geometry("arm", "arm_vertices"));
    m.addGeometry(geometry("hand", "shared"));
    m.addGeometry(geometry("hand", "arm_vertices"));
    // A geometry with a null vertex-set name. Renaming must leave it null.
    m.addGeometry(geometry("pelvis", nullptr));
    return m;
}

// Renames arm to leftArm and checks every field that names a body: body names, parent names,
// geometry bodies, vertex-set names built from a body name, and flex bodies.
TEST_F(MDModel, RenameBodiesEverywhereTheyAreNamed) {
    BaMDModel m = renameFixture();
    std::map<BtStr, BtStr> names{{BtStr("arm"), BtStr("leftArm")}};
    m.renameBodies(names);
    EXPECT_STREQ(m.bodies.data[1]->name.c_str(), "leftArm");
    EXPECT_STREQ(m.bodies.data[2]->name.c_str(), "hand");
    // Hand keeps its name, but its parent name follows the renamed body.
    EXPECT_STREQ(m.bodies.data[2]->parentName.c_str(), "leftArm");
    EXPECT_STREQ(m.geometries.data[0]->body.c_str(), "leftArm");
    // arm_vertices is arm followed by "_vertices", so it becomes leftArm_vertices in both the
    // geometry and the set.
    EXPECT_STREQ(m.geometries.data[0]->vertices.c_str(), "leftArm_vertices");
    EXPECT_STREQ(m.vertexSets.data[0]->name.c_str(), "leftArm_vertices");
    auto* flex = static_cast<BaMDFlexVEffects*>(m.vertexSets.data[0]->effects.flexEffects[0]);
    EXPECT_STREQ(flex->body.c_str(), "leftArm");
    auto* blend = static_cast<BaMDBlendVEffects*>(m.vertexSets.data[0]->effects.blendEffects[0]);
    EXPECT_STREQ(blend->sliderGroup.c_str(), "arm");  // slider groups are not bodies
    // The geometry of pelvis had no vertex-set name and still has none.
    EXPECT_TRUE(m.geometries.data[3]->vertices.isNull());
}

// Renames hand and arm together and checks that every geometry's vertex-set name still finds a
// set.
TEST_F(MDModel, RenameBodiesKeepsEveryVertexSetReferenced) {
    BaMDModel m = renameFixture();
    std::map<BtStr, BtStr> names{{BtStr("hand"), BtStr("rightHand")}, {BtStr("arm"), BtStr("leftArm")}};
    m.renameBodies(names);
    // A set not named after its body keeps its name and its geometry still finds it.
    EXPECT_STREQ(m.geometries.data[1]->body.c_str(), "rightHand");
    EXPECT_STREQ(m.geometries.data[1]->vertices.c_str(), "shared");
    EXPECT_STREQ(m.vertexSets.data[1]->name.c_str(), "shared");
    // A geometry of another body that uses arm's set follows that set's new name.
    EXPECT_STREQ(m.geometries.data[2]->vertices.c_str(), "leftArm_vertices");
    // hand_vertices is renamed by its name alone, even though no geometry of hand uses it.
    EXPECT_STREQ(m.vertexSets.data[2]->name.c_str(), "rightHand_vertices");
    // Every geometry that names a set must find it after the rename. The pelvis geometry, with a
    // null name, is skipped.
    for (int i = 0; i < m.geometries.count; ++i) {
        const BaMDGeometry* g = m.geometries.data[i];
        if (!g->vertices.isNull()) {
            EXPECT_NE(m.findVertices(g->vertices), nullptr) << g->vertices.c_str();
        }
    }
}

// A name changes only if it is exactly a mapped body name followed by "_vertices". The mapping
// from the empty name changes none of these inputs.
TEST_F(MDModel, RenamedVerticesNameRule) {
    std::map<BtStr, BtStr> names{{BtStr("a"), BtStr("b")}, {BtStr(""), BtStr("z")}};
    EXPECT_STREQ(BaMDRenamedVerticesName("a_vertices", names).c_str(), "b_vertices");
    // "a_vert" lacks the full suffix, so it is returned unchanged.
    EXPECT_STREQ(BaMDRenamedVerticesName("a_vert", names).c_str(), "a_vert");
    // "ab" is not a key in the map, so "ab_vertices" is kept as it is.
    EXPECT_STREQ(BaMDRenamedVerticesName("ab_vertices", names).c_str(), "ab_vertices");
    EXPECT_STREQ(BaMDRenamedVerticesName("a", names).c_str(), "a");
    EXPECT_TRUE(BaMDRenamedVerticesName(BtStr(), names).isNull());
    // BaMDVerticesName is the forward rule: the body name followed by "_vertices".
    EXPECT_STREQ(BaMDVerticesName("arm").c_str(), "arm_vertices");
}

TEST_F(MDModel, BodyAndGeometryWalks) {
    BaMDModel m = renameFixture();
    // This extra geometry of arm over hand_vertices carries two material groups, skin and bone.
    BaMDGeometry bones = geometry("arm", "hand_vertices");
    BaMDMaterialGroup g;
    g.material = "skin";
    bones.addMaterialGroup(g);
    g.material = "bone";
    bones.addMaterialGroup(g);
    m.addGeometry(bones);

    struct Vertices : BaMDBodyVerticesVisitor {
        std::vector<std::string> seen;
        void visit(BaMDBody& b, BaMDVertices& v) override {
            seen.push_back(std::string(b.name.c_str()) + ":" + v.name.c_str());
        }
    } vertices;
    // Pairs come out grouped by body in body order (pelvis, arm, hand), in geometry order within
    // each body. Pelvis gives no pair because its only geometry names no set.
    m.forEachBodyVertices(vertices);
    EXPECT_EQ(vertices.seen,
              (std::vector<std::string>{"arm:arm_vertices", "arm:hand_vertices", "hand:shared", "hand:arm_vertices"}));

    struct Geometries : BaMDBodyGeometryVisitor {
        std::vector<std::string> seen;
        void visit(BaMDBody& b, BaMDGeometry& g) override {
            seen.push_back(std::string(b.name.c_str()) + ":" + (g.vertices.isNull() ? "-" : g.vertices.c_str()));
        }
    } geometries;
    // Here the pelvis geometry is visited too: the visitor is called for each geometry, whether or
    // not it names a set.
    m.forEachBodyGeometry(geometries);
    EXPECT_EQ(geometries.seen, (std::vector<std::string>{"pelvis:-", "arm:arm_vertices", "arm:hand_vertices",
                                                         "hand:shared", "hand:arm_vertices"}));

    struct Groups : BaMDMaterialGroupVisitor {
        std::vector<std::string> seen;
        void visit(BaMDBody& b, BaMDMaterialGroup& g) override {
            seen.push_back(std::string(b.name.c_str()) + ":" + g.material.c_str());
        }
    } groups;
    // Only the geometry built here has material groups, so the visitor sees its two, skin then
    // bone, under body arm.
    EXPECT_EQ(m.visitMaterialGroups(groups), 3);
    EXPECT_EQ(groups.seen, (std::vector<std::string>{"arm:skin", "arm:bone"}));
}

// A description material with emission, diffuse, alpha 0.5, shininess 20 and one texture is
// converted to a BaMaterial.
TEST_F(MDModel, MaterialToModelDataMaterial) {
    BaMDMaterial md;
    md.name = "skin";
    md.diffuse.set(BtPoint(0.5f, 0.4f, 0.3f));
    md.emission.set(BtPoint(0.1f, 0.1f, 0.1f));
    md.alpha.set(0.5f);
    md.shininess.set(20.0f);
    BaMDTexture t;
    t.name = "/img/skin.rgb";
    t.type = 2;
    t.unit = 3;
    t.alphaOverrideImage = "/img/mask.rgb";
    md.textures.append(t);

    // The converted material has id 0. It is transparent because alpha is 0.5. The opaque case
    // below, with alpha 1, is not.
    BaMaterial m = md.toMaterial();
    EXPECT_STREQ(m.name.c_str(), "skin");
    EXPECT_EQ(m.id, 0);
    EXPECT_TRUE(m.transparent);
    ASSERT_EQ(m.attributes.count, 4);
    std::vector<int> kinds;
    BtListIterator<Ba_MatAttr*> it(m.attributes);
    for (; !it.atEnd(); ++it) kinds.push_back((*it)->kind);
    EXPECT_EQ(kinds, (std::vector<int>{0, 2, 4, 5}));  // emission, diffuse, shininess, alpha
    // The second attribute is the diffuse RGB attribute, whose green component is 0.4.
    auto* diffuse = dynamic_cast<Ba_MatRGBAttr*>(m.attributes[1]);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_FLOAT_EQ(diffuse->green, 0.4f);
    ASSERT_EQ(m.textures.count, 1);
    // The texture's imageKind is 0, and type, unit, file name and alpha override image are copied
    // across.
    EXPECT_EQ(m.textures.data[0].imageKind, 0);
    EXPECT_EQ(m.textures.data[0].type, 2);
    EXPECT_EQ(m.textures.data[0].unit, 3);  // carried, so that a write after conversion keeps UNIT
    EXPECT_STREQ(m.textures.data[0].fileName.c_str(), "/img/skin.rgb");
    EXPECT_STREQ(m.textures.data[0].alphaOverrideImage.c_str(), "/img/mask.rgb");

    BaMDMaterial opaque;
    opaque.alpha.set(1.0f);
    // Alpha 1 alone gives a single attribute and no transparency. A material with nothing set
    // gives no attributes.
    EXPECT_FALSE(opaque.toMaterial().transparent);
    EXPECT_EQ(opaque.toMaterial().attributes.count, 1);
    BaMDMaterial bare;
    EXPECT_EQ(bare.toMaterial().attributes.count, 0);
    EXPECT_FALSE(bare.toMaterial().transparent);
}

// The reverse conversion: BaMaterial attributes and textures become the fields of a description
// material.
TEST_F(MDModel, MaterialFromModelDataMaterial) {
    BaMaterial m;
    m.name = "cloth";
    m.transparent = true;
    m.addDiffuseAttr()->red = 0.2f;
    m.addDiffuseAttr()->red = 0.7f;  // a later attribute of a kind wins
    m.addAlphaAttr()->value = 0.25f;
    BaTexture tex;
    tex.fileName = "cloth.rgb";
    tex.type = 1;
    tex.unit = 4;
    tex.imageKind = 1;
    m.textures.append(tex);

    BaMDModel model;
    // addMaterial with a BaMaterial converts it, stores the result and returns a pointer to the
    // stored record.
    BaMDMaterial* md = model.addMaterial(m);
    EXPECT_STREQ(md->name.c_str(), "cloth");
    ASSERT_TRUE(md->diffuse.isSet());
    EXPECT_FLOAT_EQ(md->diffuse.get().x, 0.7f);
    // The source material had no emission attribute, so the field stays unset.
    EXPECT_TRUE(md->emission.isUnset());
    EXPECT_FLOAT_EQ(md->alpha.get(), 0.25f);
    ASSERT_EQ(md->textures.count, 1);
    EXPECT_STREQ(md->textures.data[0].name.c_str(), "cloth.rgb");
    EXPECT_EQ(md->textures.data[0].type, 1);
    EXPECT_EQ(md->textures.data[0].unit, 4);
    // The source texture set no alpha override image, so the name stays null.
    EXPECT_TRUE(md->textures.data[0].alphaOverrideImage.isNull());
}

// redTextured is added before red. Both have diffuse (1, 0, 0), and only redTextured has a
// texture.
TEST_F(MDModel, EqualMaterialNameComparesAsModelDataMaterials) {
    BaMDModel m;
    BaMDMaterial red;
    red.name = "red";
    red.diffuse.set(BtPoint(1, 0, 0));
    BaMDMaterial redTextured = red;
    redTextured.name = "redTextured";
    BaMDTexture t;
    t.name = "r.rgb";
    redTextured.textures.append(t);
    m.addMaterial(redTextured);
    m.addMaterial(red);

    BaMDMaterial query;
    query.name = "other";
    query.diffuse.set(BtPoint(1, 0, 0));
    // With textures ignored, the first stored material with the same colour is redTextured.
    EXPECT_STREQ(m.equalMaterialName(query, false).c_str(), "redTextured");
    // With textures compared, the untextured query no longer matches redTextured, so red is found.
    EXPECT_STREQ(m.findEqualMaterialName(query, true).c_str(), "red");
    query.diffuse.set(BtPoint(0, 1, 0));
    // A green diffuse matches neither material, so the result is a null name.
    EXPECT_TRUE(m.equalMaterialName(query, false).isNull());

    // The texture unit goes through the comparison with the texture: two materials that
    // differ only there are not equal when textures are compared.
    BaMDMaterial onUnit2 = redTextured;
    onUnit2.name = "onUnit2";
    // Only the texture unit differs from redTextured, changed from its default to 2.
    onUnit2.textures.data[0].unit = 2;
    EXPECT_TRUE(m.equalMaterialName(onUnit2, true).isNull());
    EXPECT_STREQ(m.equalMaterialName(onUnit2, false).c_str(), "redTextured");
}

// Elements of 3, 4 and 0 indices. Each element's boundaries come from the starts list.
TEST_F(MDModel, IndexListKeepsElementBoundaries) {
    BaMDIndexList<int> list;
    EXPECT_EQ(list.numElements(), 0);
    int a[] = {1, 2, 3};
    int b[] = {4, 5, 6, 7};
    list.append(a, 3);
    list.append(b, 4);
    // A zero-length append still adds an element, which is empty.
    list.append(a, 0);
    EXPECT_EQ(list.numElements(), 3);
    EXPECT_EQ(element(list, 1), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_TRUE(element(list, 2).empty());
    // Positions past the last element or below zero give an empty view rather than failing.
    EXPECT_TRUE(element(list, 3).empty());
    EXPECT_TRUE(element(list, -1).empty());
    // An element copied from the list itself survives the growth of its storage.
    for (int i = 0; i < 20; ++i) list.append(list.element(1));
    // 3 elements plus 20 copies of element 1 make 23. The last one, element 22, still holds 4 to
    // 7.
    EXPECT_EQ(element(list, 22), (std::vector<int>{4, 5, 6, 7}));
    // The last start offset equals the total number of values, closing the final element.
    EXPECT_EQ(list.starts.data[list.starts.count - 1], static_cast<unsigned long>(list.values.count));

    // BaMDOffsetIndices adds 10 to each index of element 0, turning 1, 2, 3 into 11, 12, 13.
    BtDArray<int> moved = BaMDOffsetIndices(list.element(0), 10);
    ASSERT_EQ(moved.count, 3);
    EXPECT_EQ(moved.data[2], 13);

    // clear() drops every element but keeps the single starting offset.
    list.clear();
    EXPECT_EQ(list.numElements(), 0);
    EXPECT_EQ(list.starts.count, 1);
}

// Each change of the values pointer is counted as one reallocation.
TEST_F(MDModel, IndexListGrowsAmortised) {
    BaMDIndexList<int> list;
    int poly[] = {1, 2, 3};
    int reallocations = 0;
    const int* last = nullptr;
    // 100000 appends of 3 indices give 300000 values. Doubling covers that in about twenty moves.
    for (int i = 0; i < 100000; ++i) {
        list.append(poly, 3);
        if (list.values.data != last) {
            ++reallocations;
            last = list.values.data;
        }
    }
    EXPECT_EQ(list.numElements(), 100000);
    EXPECT_LT(reallocations, 40);  // doubling, not a step per element
}

// The first append reserves 1024 slots, and later growth doubles until the count fits.
TEST_F(MDModel, VecArrayGrowsFrom1024ByDoubling) {
    BaMDVecArray<BtStr> a;
    EXPECT_EQ(a.capacity, 0);
    a.append(BtStr("x"));
    EXPECT_EQ(a.capacity, 1024);
    // The value appended is a[0], which lives inside the array while the array grows. 1501 > 1024,
    // so the capacity doubles to 2048.
    a.append(1500, a[0]);  // a value inside the array
    EXPECT_EQ(a.count, 1501);
    EXPECT_EQ(a.capacity, 2048);
    // 4501 needs more than 2048 and more than 4096, so the capacity doubles twice, to 8192.
    a.append(3000, BtStr("y"));
    EXPECT_EQ(a.capacity, 8192);
    EXPECT_STREQ(a[1500].c_str(), "x");
    EXPECT_STREQ(a[4500].c_str(), "y");
    // The copy keeps all 4501 entries after the original is cleared.
    BaMDVecArray<BtStr> copy(a);
    a.clear();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(copy.count, 4501);
}

// An empty weight list counts as unique. Vertices 1000 down to 1 are unique, and adding 517 again
// makes the list non-unique.
TEST_F(MDModel, FlexUniqueVertices) {
    BaMDFlexVEffects flex;
    EXPECT_TRUE(flex.hasUniqueVertices());
    for (int i = 0; i < 1000; ++i) flex.weights.append({0.1f, 1000 - i});
    EXPECT_TRUE(flex.hasUniqueVertices());
    flex.weights.append({0.2f, 517});
    EXPECT_FALSE(flex.hasUniqueVertices());
}

// One flex weight on vertex 2 and one blend vector on vertex 3, then copies, offsets, self-appends
// and clears.
TEST_F(MDModel, VertexEffectsCopyAddAndOffset) {
    BaMDVertexEffects e;
    BaMDFlexVEffects flex;
    flex.body = "arm";
    flex.weights.append({0.5f, 2});
    e.addFlex(flex);
    BaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderName = "smile";
    blend.vectors.append({BtPoint(1, 0, 0), 3});
    e.addBlend(blend);

    BaMDVertexEffects copy(e);
    // Offsetting the copy by 10 moves 2 to 12 and 3 to 13, while e keeps vertex 2.
    copy.offsetVertexIndices(10);
    EXPECT_EQ(static_cast<BaMDFlexVEffects*>(copy.flexEffects[0])->weights.data[0].vertex, 12);
    EXPECT_EQ(static_cast<BaMDBlendVEffects*>(copy.blendEffects[0])->vectors.data[0].vertex, 13);
    EXPECT_EQ(static_cast<BaMDFlexVEffects*>(e.flexEffects[0])->weights.data[0].vertex, 2);

    e.addAll(e);  // appending to itself doubles once
    EXPECT_EQ(e.flexEffects.count, 2);
    EXPECT_EQ(e.blendEffects.count, 2);
    // After the self-append, assigning e gives the copy both flex effects.
    copy = e;
    EXPECT_EQ(copy.flexEffects.count, 2);
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());

    BaMDVertices v = vertexSet("arm_vertices", 2);
    // The set takes e's effects. The copy w made before clearEffects keeps both flex effects.
    v.addEffects(e);
    BaMDVertices w(v);
    // clearEffects removes the effects but leaves the two coordinates.
    v.clearEffects();
    EXPECT_EQ(v.coordinates.count, 2);
    EXPECT_TRUE(v.effects.isEmpty());
    EXPECT_EQ(w.effects.flexEffects.count, 2);
    // clear() on the whole set empties its name and its coordinates as well.
    w.clear();
    EXPECT_TRUE(w.name.isNull());
    EXPECT_EQ(w.coordinates.count, 0);
}

}  // namespace
