// OBJ groups to bodies: name rewriting, link subtrees, stray elements and their report,
// materials, and the model-data form that leaves the model's own contents alone.
#include "wavefront/wf_groups_to_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "wf_import_test_util.h"
#include "wf_skin_test_util.h"
#include "wf_test_util.h"

namespace {

// Fixture that starts each test from a model holding the base fixture's state and a root body,
// plus one OBJ file. Tests read into that file, and clear it first where they reuse it. The
// duplicate-material test relies on the base state including a material red with id 1.
class GroupsToBodies : public WfImportTest {
protected:
    void SetUp() override {
        WfImportTest::SetUp();
        model.addRootBody();
    }

    // Adds a body with the given id, parent id and name, whose frame is the identity moved to
    // origin; the origin matters only where the import works in body frames.
    BaBody* add(int id, int parent, const char* name, const BtPoint& origin = BtPoint(0, 0, 0)) {
        BtCoordSystem frame = BtCoordSystem::identity;
        frame.setOrigin(origin);
        return model.addBody(id, parent, name, frame);
    }

    // Reads text into file and stops the test, showing the first reader message, if the read
    // fails.
    void read(const std::string& text) {
        BtMessageList list;
        ASSERT_TRUE(readText(file, text, list)) << messageTexts(list).front();
    }

    // After link, the arguments are, in order: the four name-rewrite strings, the flag that keeps
    // a stray body even when it is empty, and the flag that moves vertices into the receiving
    // body's frame. The scale is fixed at 1, and the two remaining flags are fixed too.
    void import(const char* link = nullptr, const char* rp = "", const char* wp = "", const char* rs = "",
                const char* ws = "", bool always = false, bool toBody = false) {
        BaWFImportGroupsAsBodies(model, file, BtStr(link), BtStr(rp), BtStr(wp), 1.0f, BtStr(rs), BtStr(ws), toBody,
                                 true, false, always);
    }

    // Returns -1 when no body has the name, so a missing body can be told apart from an empty one.
    int polygonsOf(const char* name) const {
        const BaBody* b = model.findBody(name);
        return b ? int(b->polygonList.count) : -1;
    }

    // The import reports through BtGlobalMessages. Tests that check it more than once clear it
    // between steps so that each check sees only the latest messages.
    std::vector<std::string> messages() const { return messageTexts(BtGlobalMessages); }

    BaWFObjFile file;
};

// Four vertices: every triangle in these tests is drawn from them.
const std::string kVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";

// Faces read with no g statement have no group naming a body. They go to a stray body made under
// the root with the next free id, 2 here, and a warning counts them.
TEST_F(GroupsToBodies, UngroupedFacesGoToTheStrayBody) {
    add(1, 0, "arm");
    read(kVertices + "f 1 2 3\nf 1 2 4\nf 2 3 4\n");
    import();
    const BaBody* stray = model.findBody("stray_element_body");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->id(), 2);
    EXPECT_EQ(stray->parentId(), 0);
    EXPECT_EQ(polygonsOf("stray_element_body"), 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"W: Added 3 ungrouped elements to body 'stray_element_body'."}));
    // The default material was made for the faces.
    ASSERT_NE(model.findMaterial("default_material"), nullptr);
}

TEST_F(GroupsToBodies, GroupNamesAreRewrittenBeforeTheLookUp) {
    struct Case {
        const char* group;
        const char* rp;
        const char* wp;
        const char* rs;
        const char* ws;
        const char* body;  // the body that receives the face
    };
    // Each row lists the group name, then text cut from its front when present, text put on its
    // front, text cut from its end when present, text put on its end, and the body expected to get
    // the face. R_arm loses R_ and gains L_ to become L_arm. A name lacking the text to cut, or
    // differing only in case, is kept as it is and here misses every body.
    const Case cases[] = {
        {"arm", "", "L_", "", "", "L_arm"},
        {"leg", "", "L_", "", "", "L_leg"},
        {"R_arm", "R_", "L_", "", "", "L_arm"},
        {"X_arm", "R_", "L_", "", "", "stray_element_body"},  // prefix not there: name kept
        {"hand_geo", "", "", "_geo", "", "hand"},
        {"_geo", "", "", "_geo", "", ""},    // becomes the empty name
        {"geo", "", "", "_geo", "", "geo"},  // shorter than the suffix
        {"hand", "", "", "", "_geo", "hand_geo"},
        {"Hand_GEO", "", "", "_geo", "", "stray_element_body"},  // exact case only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        model = BaModelData();
        model.addRootBody();
        // The empty name is a body so that _geo, stripped of its whole suffix, finds a receiver;
        // geo and hand_geo are bodies so that unstripped and suffixed names land on them.
        const char* names[] = {"L_arm", "L_leg", "hand", "", "geo", "hand_geo"};
        for (int i = 0; i < 6; ++i) add(i + 1, 0, names[i]);
        file.clear();
        read(kVertices + "g " + c.group + "\nf 1 2 3\n");
        import(nullptr, c.rp, c.wp, c.rs, c.ws);
        EXPECT_EQ(polygonsOf(c.body), 1);
        BtGlobalMessages.clear();
    }
}

// With link torso, only torso and its descendants receive faces. head's face goes to the stray
// body although head exists, and the warning names its group.
TEST_F(GroupsToBodies, LinkLimitsTheBodiesToItsSubtree) {
    add(1, 0, "torso");
    add(2, 1, "arm");
    add(3, 1, "leg");
    add(4, 0, "head");
    read(kVertices + "g torso\nf 1 2 3\ng arm\nf 1 2 4\ng leg\nf 2 3 4\ng head\nf 1 3 4\n");
    import("torso");
    EXPECT_EQ(polygonsOf("torso"), 1);
    EXPECT_EQ(polygonsOf("arm"), 1);
    EXPECT_EQ(polygonsOf("leg"), 1);
    EXPECT_EQ(polygonsOf("head"), 0);
    EXPECT_EQ(polygonsOf("stray_element_body"), 1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"W: Added 1 elements from group(s) head to body 'stray_element_body'."}));
}

// A link naming no body gives the warning and nothing else: the arm face is not placed, and
// neither the default material nor a stray body is made.
TEST_F(GroupsToBodies, UnknownLinkOnlyWarns) {
    add(1, 0, "arm");
    read(kVertices + "g arm\nf 1 2 3\n");
    import("spine");
    EXPECT_EQ(polygonsOf("arm"), 0);
    EXPECT_EQ(model.findMaterial("default_material"), nullptr);
    EXPECT_EQ(model.findBody("stray_element_body"), nullptr);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "W: The skin specifies link \"spine\" that has no corresponding body name in the model."}));
}

// With the always flag, the stray body is made even though every face found its body, and no
// warning is posted for it.
TEST_F(GroupsToBodies, AlwaysCreateStrayBodyWithEverythingPlaced) {
    add(1, 0, "arm");
    read(kVertices + "g arm\nf 1 2 3\n");
    import(nullptr, "", "", "", "", true);
    const BaBody* stray = model.findBody("stray_element_body");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->polygonList.count, 0u);
    EXPECT_EQ(polygonsOf("arm"), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    // A second import finds it again instead of adding another.
    const int slots = model.bodies.count;
    import(nullptr, "", "", "", "", true);
    EXPECT_EQ(model.bodies.count, slots);
}

// Each of the total groups holds one face and names no body, so all of them go to the stray body.
// The warning lists at most 21 group names and appends [TRUNCATED] only when more exist: 21 groups
// give a full list and 25 a cut one.
TEST_F(GroupsToBodies, StrayGroupNamesAreCutAfterTheTwentyFirst) {
    for (int total : {21, 25}) {
        SCOPED_TRACE(total);
        model = BaModelData();
        model.addRootBody();
        file.clear();
        std::string text = kVertices;
        std::string expected;
        for (int i = 0; i < total; ++i) {
            text += "g s" + std::to_string(i) + "\nf 1 2 3\n";
            // The separator goes before every name but the first.
            if (i < 21) expected += (i ? ", s" : "s") + std::to_string(i);
        }
        read(text);
        import();
        if (total > 21) expected += " [TRUNCATED]";
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"W: Added " + std::to_string(total) + " elements from group(s) " +
                                            expected + " to body 'stray_element_body'."}));
        BtGlobalMessages.clear();
    }
}

TEST_F(GroupsToBodies, FaceInSeveralGroups) {
    // Two groups naming two bodies: one face in each.
    add(1, 0, "arm");
    add(2, 0, "leg");
    read(kVertices + "g arm leg\nf 1 2 3\n");
    import();
    EXPECT_EQ(polygonsOf("arm"), 1);
    EXPECT_EQ(polygonsOf("leg"), 1);
    // Every face found a body, so no stray body is made.
    EXPECT_EQ(model.findBody("stray_element_body"), nullptr);

    // Two groups naming one body after the rewrite: the face goes in once.
    model = BaModelData();
    model.addRootBody();
    add(1, 0, "hand");
    file.clear();
    read(kVertices + "g hand hand_geo\nf 1 2 3\n");
    import(nullptr, "", "", "_geo", "");
    EXPECT_EQ(polygonsOf("hand"), 1);
}

// A surface whose group names a body is turned into polygons there. The bspline curve in group
// cape, read with deg 3 replacing deg 1 1, becomes lines in the stray body, and the warning counts
// it as one element.
TEST_F(GroupsToBodies, SurfacesAndCurvesFollowTheirGroups) {
    add(1, 0, "arm");
    read(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\ncstype bspline\ndeg 1 1\ng arm\n"
        "surf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\nend\n"
        "g cape\ndeg 3\ncurv 0 1 1 2 4 3\nparm u 0 0 0 0 1 1 1 1\nend\n");
    import();
    EXPECT_GT(polygonsOf("arm"), 0);
    EXPECT_EQ(model.findBody("arm")->lineList.count, 0u);
    EXPECT_EQ(polygonsOf("stray_element_body"), 0);
    EXPECT_GT(model.findBody("stray_element_body")->lineList.count, 0u);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"W: Added 1 elements from group(s) cape to body 'stray_element_body'."}));
}

// l elements are not placed in bodies: they are counted and reported, with the plural wording for
// 2, and the model's line list stays empty. The face still reaches arm.
TEST_F(GroupsToBodies, LineElementsAreCountedNotImported) {
    add(1, 0, "arm");
    read(kVertices + "g arm\nl 1 2\nl 2 3 4\nf 1 2 3\n");
    import();
    EXPECT_EQ(polygonsOf("arm"), 1);
    EXPECT_EQ(model.lines.size(), 0u);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "W: 2 line elements of the OBJ file were not imported: lines are not taken into bodies."}));
}

// With the last flag set, vertices are stored relative to the receiving body's global frame.
// hand's origin (0, 2, 0) under arm's (1, 0, 0) gives the frame origin (1, 2, 0), so vertex (1, 2,
// 0) becomes (0, 0, 0) and (1, 3, 0) becomes (0, 1, 0).
TEST_F(GroupsToBodies, TransformToBodyUsesTheGlobalFrame) {
    add(1, 0, "arm", BtPoint(1, 0, 0));
    add(2, 1, "hand", BtPoint(0, 2, 0));
    read("v 1 2 0\nv 2 2 0\nv 1 3 0\ng hand\nf 1 2 3\n");
    import(nullptr, "", "", "", "", false, true);
    ASSERT_EQ(model.polygons.size(), 1u);
    const BaPolygon* p = model.polygons[0];
    EXPECT_TRUE(p->vertices.data[0].isClose(BtPoint(0, 0, 0)));
    EXPECT_TRUE(p->vertices.data[2].isClose(BtPoint(0, 1, 0)));

    // The global frame's translation sits in the fourth row of m.
    BtCoordSystem frame;
    BaWFBodyGlobalFrame(frame, model.findBody("hand"));
    EXPECT_FLOAT_EQ(frame.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(frame.m[3][1], 2.0f);
}

// Materials already in the model keep their order and ids, and the new green is appended with id
// 1. The polygon the model already held keeps its pointer and its vertices.
TEST_F(GroupsToBodies, ModelDataFormKeepsWhatTheModelHeld) {
    add(1, 0, "arm");
    // Materials out of id order, and geometry with repeated positions that a pass through
    // a welding description would share or renumber.
    model = BaModelData();
    model.addRootBody();
    add(1, 0, "arm");
    BaMaterial blue;
    blue.name = "blue";
    blue.id = 7;
    model.addMaterial(blue);
    BaMaterial red;
    red.name = "red";
    red.id = 3;
    model.addMaterial(red);
    const BaPolygon* kept =
        model.addPolygon(1, skinTestTriangle(BtPoint(5, 5, 5), BtPoint(6, 5, 5), BtPoint(5, 6, 5), 7));

    // green is put into the library directly rather than read from lib.mtl.
    file.library.add(BaWFMaterial(BtStr("green")));
    read(kVertices + "mtllib lib.mtl\ng arm\nusemtl green\nf 1 2 3\n");
    import();

    std::vector<std::pair<std::string, int>> materials;
    for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it)
        materials.emplace_back((*it)->name.c_str(), (*it)->id);
    EXPECT_EQ(materials, (std::vector<std::pair<std::string, int>>{{"blue", 7}, {"red", 3}, {"green", 1}}));
    ASSERT_EQ(model.polygons.size(), 2u);
    EXPECT_EQ(model.polygons[0], kept);
    EXPECT_TRUE(kept->vertices.data[1] == BtPoint(6, 5, 5));
    // The new face takes green's id and arm's body id.
    EXPECT_EQ(model.polygons[1]->materialId, 1);
    EXPECT_EQ(model.polygons[1]->bodyId, 1);
}

// With no usemtl, the import posts a note. The first time it also makes default_material and says
// so; the second time the default already exists, so only the note remains.
TEST_F(GroupsToBodies, MaterialNotes) {
    add(1, 0, "arm");
    file.library.add(BaWFMaterial(BtStr("green")));
    file.library.file.name = "lib.mtl";
    read(kVertices + "g arm\nf 1 2 3\n");  // no usemtl
    import();
    EXPECT_EQ(messages(), (std::vector<std::string>{"W: Skin file does not specify any materials to be used.\n"
                                                    "Default material 'default_material' created for use with all "
                                                    "elements."}));
    BtGlobalMessages.clear();
    import();  // the default exists now: the note alone
    EXPECT_EQ(messages(), (std::vector<std::string>{"W: Skin file does not specify any materials to be used."}));
    BtGlobalMessages.clear();

    // A skin that names its materials posts no note, the first time or again.
    file.clear();
    read(kVertices + "g arm\nusemtl green\nf 1 2 3\n");
    import();
    import();
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_NE(model.findMaterial("green"), nullptr);
}

// The import finds names through an index of its own: where the library or the model holds
// a name twice, the first of them is the one used, as a search through the lists finds it.
TEST_F(GroupsToBodies, DuplicateMaterialNamesResolveToTheFirst) {
    add(1, 0, "arm");
    BaMaterial laterRed;  // the fixture's "red" (id 1) comes first
    laterRed.name = "red";
    laterRed.id = 5;
    model.addMaterial(laterRed);
    BaWFMaterial firstGreen(BtStr("green"));
    firstGreen.diffuse.set(BtFColor(0, 1, 0));
    BaWFMaterial secondGreen(BtStr("green"));
    secondGreen.diffuse.set(BtFColor(1, 1, 1));
    file.library.add(firstGreen);
    file.library.add(secondGreen);
    file.library.add(BaWFMaterial(BtStr("teal")));
    read(kVertices + "g arm\nusemtl green\nf 1 2 3\nusemtl red\nf 1 2 4\nusemtl teal\nf 2 3 4\n"
                     "usemtl green\nf 1 3 4\n");
    import();
    EXPECT_EQ(messages(), std::vector<std::string>{});

    std::vector<std::pair<std::string, int>> materials;
    for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it)
        materials.emplace_back((*it)->name.c_str(), (*it)->id);
    // "red" is the model's own (the library lacks it: the default material is made for it).
    EXPECT_EQ(materials, (std::vector<std::pair<std::string, int>>{
                             {"red", 1}, {"red", 5}, {"green", 2}, {"default_material", 3}, {"teal", 4}}));
    const BaMaterial* green = model.findMaterial("green");
    ASSERT_NE(green, nullptr);
    const Ba_MatRGBAttr* diffuse = nullptr;
    for (BtListIterator<Ba_MatAttr*> it(green->attributes); !it.atEnd(); ++it)
        if ((*it)->kind == Ba_MatAttr::Diffuse) diffuse = dynamic_cast<const Ba_MatRGBAttr*>(*it);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->red, 0.0f);  // the first "green": (0, 1, 0)
    EXPECT_EQ(diffuse->green, 1.0f);

    std::vector<int> ids;
    for (const BaPolygon* p : model.polygons) ids.push_back(p->materialId);
    std::sort(ids.begin(), ids.end());
    // Both green faces take id 2, the red face takes the model's first red with id 1, and teal
    // takes 4; no face uses default_material's id 3.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 2, 4}));
}

// While the warning is suppressed, missing material names are collected instead of reported. The
// next import that is not suppressed reports them ahead of its own, naming blue only once, in the
// order blue, pink, gold, and then empties the list.
TEST_F(GroupsToBodies, MissingMaterialsOfASilentImportAreNamedByTheNextOne) {
    add(1, 0, "arm");
    file.library.add(BaWFMaterial(BtStr("green")));
    file.library.file.name = "lib.mtl";
    read(kVertices + "g arm\nusemtl blue\nf 1 2 3\nusemtl green\nf 1 2 4\nusemtl pink\nf 2 3 4\n");
    BaWFSuppressMissingMaterialWarning(true);
    import();
    EXPECT_EQ(messages(), std::vector<std::string>{});

    BaWFSuppressMissingMaterialWarning(false);
    BaWFObjFile second;
    // The second file shares the library, so green is still found and only blue and gold are
    // missing from it.
    second.library = file.library;
    BtMessageList list;
    ASSERT_TRUE(readText(second, kVertices + "g arm\nusemtl blue\nf 1 3 4\nusemtl gold\nf 1 2 3\n", list));
    BaWFImportGroupsAsBodies(model, second, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""), false, true,
                             false, false);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "W: Material library \"lib.mtl\" does not contain the following materials: blue, "
                              "pink, gold.\nUsing material \"default_material\" (gray)."}));
    EXPECT_EQ(BaWFMissingMaterialNames.count, 0);
}

// BaWFImportObjToBody puts every face of the file into body 2, ungrouped ones included, so leg
// gets 3. Scale 2 doubles the coordinates, so (1, 0, 0) becomes (2, 0, 0). The single l element is
// reported in the singular.
TEST_F(GroupsToBodies, OneBodyForms) {
    add(1, 0, "arm");
    add(2, 0, "leg");
    read(kVertices + "f 1 2 3\ng arm\nf 1 2 4\nl 1 2\ng leg\nf 2 3 4\n");
    BaWFImportObjToBody(model, 2, file, true, 2.0f, false);
    EXPECT_EQ(polygonsOf("leg"), 3);
    EXPECT_TRUE(model.polygons[0]->vertices.data[1] == BtPoint(2, 0, 0));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "W: 1 line element of the OBJ file was not imported: lines are not taken into bodies."}));
    BtGlobalMessages.clear();

    // The one-group form returns how many elements it placed; a body id not in the model returns 0
    // with an error.
    EXPECT_EQ(BaWFImportGroupToBody(model, file, 1, file.findGroup(BtStr("arm")), 1.0f, false, true, false), 1);
    EXPECT_EQ(polygonsOf("arm"), 1);
    EXPECT_EQ(BaWFImportGroupToBody(model, file, 9, nullptr, 1.0f, false, true, false), 0);
    EXPECT_EQ(messages().back(), "The model has no body with id 9 to import OBJ elements into.");

    // Elements are numbered in file order: three faces and the line make four. Only element 3, the
    // leg face, belongs to the leg group, so it alone is placed and marked used.
    BtArray<bool> used(file.elementCount(), false);
    BaMDModel description;
    BaWFBodyGeometryBuilder builder(BtStr("leg"), description);
    EXPECT_EQ(BaWFImportBodyElements(model, builder, file, 2, file.findGroup(BtStr("leg")), false, 1.0f, &used, nullptr,
                                     nullptr, true, false),
              1);
    EXPECT_EQ(std::vector<bool>(used.data, used.data + used.count), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(BaWFGroupListContains(file.elementView(3).groups, file.findGroup(BtStr("leg"))));
    EXPECT_FALSE(BaWFGroupListContains(file.elementView(3).groups, file.findGroup(BtStr("arm"))));
    // BaModelDataBodyName gives a null string for an id with no body.
    EXPECT_STREQ(BaModelDataBodyName(model, 2).c_str(), "leg");
    EXPECT_TRUE(BaModelDataBodyName(model, 40).isNull());
}

// The same import into a BaMDModel description: arm gets one geometry, and the cape face brings a
// stray body and the default material into the description.
TEST_F(GroupsToBodies, DescriptionForm) {
    BaMDModel description;
    BaBody arm;
    arm.setId(1);
    arm.setParentId(0);
    arm.setName("arm");
    description.addBody(arm);
    read(kVertices + "g arm\nf 1 2 3\ng cape\nf 1 2 4\n");
    BaWFImportGroupsAsBodies(description, file, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""), false, true,
                             false, false);
    EXPECT_NE(description.findBody(BtStr("stray_element_body")), nullptr);
    BtDoubleLinkedList found;
    description.findGeometries(found, BtStr("arm"));
    EXPECT_EQ(found.count, 1);
    EXPECT_NE(description.findMaterial(BtStr("default_material")), nullptr);
}

}  // namespace

namespace {

// Writes the whole description to text so a test can compare it before and after an import.
std::string descriptionText(const BaMDModel& d) {
    std::ostringstream out;
    d.write(out);
    return out.str();
}

// Two bodies, arm with id 1 and leg with id 2, plus one geometry attached to brokenBody that names
// a vertex set, gone, that the description never defines.
BaMDModel describedPair(const char* brokenBody) {
    BaMDModel d;
    int id = 1;
    for (const char* name : {"arm", "leg"}) {
        BaBody b;
        b.setId(id++);
        b.setParentId(0);
        b.setName(name);
        d.addBody(b);
    }
    BaMDGeometry geometry;
    geometry.body = brokenBody;
    geometry.vertices = "gone";
    d.addGeometry(geometry);
    return d;
}

// A body that cannot take geometry (its geometry names a vertex set the description
// lacks) refuses the import before anything is added: no material, no other body's
// geometry, no stray body. An earlier unrelated error stays and is not taken for it.
TEST_F(GroupsToBodies, RefusedReceiverLeavesTheDescriptionAsItWas) {
    struct Row {
        const char* broken;
        const char* text;
    };
    const Row rows[] = {
        {"arm", "g leg\nf 1 2 3\ng arm\nf 1 2 4\n"},                         // refused after leg
        {"leg", "g leg\nf 1 2 3\ng arm\nf 1 2 4\n"},                         // refused first
        {"stray_element_body", "g leg\nf 1 2 3\ng cape\nf 1 2 4\n"},         // the stray body
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.broken);
        BtGlobalMessages.clear();
        BaMDModel d = describedPair(row.broken);
        // For the stray row, the stray body must exist beforehand to carry the broken geometry; it
        // takes id 3.
        if (std::string(row.broken) == "stray_element_body") {
            BaBody s;
            s.setId(3);
            s.setParentId(0);
            s.setName("stray_element_body");
            d.addBody(s);
        }
        file = BaWFObjFile();
        read(kVertices + row.text);
        const std::string before = descriptionText(d);
        // An unrelated error posted first must remain, with exactly one error added after it.
        BtError("earlier");
        BaWFImportGroupsAsBodies(d, file, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""), false, true,
                                 false, false);
        EXPECT_EQ(descriptionText(d), before);
        const std::vector<std::string> texts = messages();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "earlier");
        EXPECT_EQ(texts[1], std::string("The geometry of body '") + row.broken +
                                "' names the vertex set 'gone', which does not exist; nothing is added to it.");
    }
}

}  // namespace

namespace {

// The one-body forms into a body that cannot take geometry: the builder's error is the
// newest message (no note about the skipped lines or missing materials above it), nothing
// is added, and an earlier unrelated error stays below.
TEST_F(GroupsToBodies, OneBodyIntoARefusingBodyEndsWithTheError) {
    // The missing material nowhere and the line element would each give a note in an import that
    // succeeds; here none may appear above the builder's error.
    file.library.file.name = "/lib.mtl";
    file.library.add(BaWFMaterial(BtStr("blue")));
    read(kVertices + "g arm\nusemtl nowhere\nf 1 2 3\nl 1 2\n");
    for (const bool wholeFile : {false, true}) {
        SCOPED_TRACE(wholeFile ? "whole file" : "one group");
        BtGlobalMessages.clear();
        // Missing material names collect across imports, so they are cleared for each pass.
        BaWFResetMissingMaterials();
        BaMDModel d = describedPair("arm");
        const std::string before = descriptionText(d);
        BtError("earlier");
        // The whole-file form returns nothing to check; the one-group form must return 0.
        if (wholeFile)
            BaWFImportObjToBody(d, 1, file, true, 1.0f, true);
        else
            EXPECT_EQ(BaWFImportGroupToBody(d, file, 1, file.findGroup(BtStr("arm")), 1.0f, false, true, true), 0);
        EXPECT_EQ(descriptionText(d), before);
        // The step the forms are made of, with a builder on the refusing body: nothing
        // counted, nothing marked used.
        BtMessageList quiet;
        // The builder is given its own message list, and the global messages below must still hold
        // just the two texts.
        BaWFBodyGeometryBuilder refusing(BtStr("arm"), d, quiet);
        BtArray<bool> used;
        used.setCount(file.elementCount());
        for (int i = 0; i < used.count; ++i) used.data[i] = false;
        // The model passed is the fixture's, while the builder holds d; the call must place
        // nothing, mark nothing used and return 0.
        EXPECT_EQ(BaWFImportBodyElements(model, refusing, file, 1, nullptr, false, 1.0f, &used, nullptr, nullptr, true,
                                         true),
                  0);
        for (int i = 0; i < used.count; ++i) EXPECT_FALSE(used.data[i]) << i;
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{
                      "earlier",
                      "The geometry of body 'arm' names the vertex set 'gone', which does not exist; nothing is added "
                      "to it."}));
    }
}

}  // namespace
