// Model and mapping to ASF skeletons: bones along bone elements, dummy bones over gaps and
// their names and ids, moved bone ends, DOFs from the maps, one or several skeletons by
// version, and the errors.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/asf_dof_names.h"
#include "asfamc/asf_from_model.h"
#include "asfamc/asf_to_model.h"
#include "asfamc/tests/asf_test_util.h"
#include "asfamc/tests/rig_support.h"
#include "mapping/unlocked_body_map.h"

using asftest::AsfTest;
using asftest::Posted;

namespace {

// An identity frame moved to (x, y, z), for bodies that are placed but not turned.
BtCoordSystem at(float x, float y, float z) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(BtPoint(x, y, z));
    return f;
}

// A model grown body by body; each body may get bone elements.
struct Model {
    // The builders fill data and mapping side by side, and both go together to the conversion.
    BaModelData data;
    BaMapping mapping;
    // The root body comes first so that bodies with parent 0 have something to hang from.
    Model() { data.addRootBody(); }
    // Builders return *this, so a body and its bone elements chain on one line.
    Model& body(int id, int parent, const char* name, const BtCoordSystem& frame) {
        data.addBody(id, parent, name, frame);
        return *this;
    }
    Model& bone(int id, BtPoint start, BtPoint end) {
        BaBone b;
        b.bodyId = id;
        b.start = start;
        b.end = end;
        data.addBone(b);
        return *this;
    }
    // dofs: DOF indices (1-3 translations, 4-6 rotations) in chain order, all unlocked.
    Model& map(int id, std::vector<int> dofs, int scaleY = 0) {
        BaUnlockedBodyMap m;
        m.bodyId = id;
        // Variables are numbered 1, 2 and so on in the order the DOFs are given. None is 0, the
        // value that marks a DOF as locked in DofsFromTheMapping.
        int v = 1;
        for (int d : dofs) m.appendTransform(d, v++);
        // A nonzero id here gives the body a y-scale DOF after its others; 0 gives none.
        m.scaleYSysVarId = scaleY;
        mapping.addBodyMap(m);
        return *this;
    }
    BaASFSkeleton skeleton(int kind = BaASFVersion22) {
        BtDArray<BaASFSkeleton> out;
        BaASFFromModel(data, mapping, BtStr("s"), BtStr(), kind, out, nullptr);
        // When the conversion yields no skeleton, as after an error, an empty skeleton is
        // returned, so callers can inspect it without checking a count.
        return out.count ? out.data[0] : BaASFSkeleton();
    }
};

// Bone names in skeleton order, so an expected list checks order as well as membership.
std::vector<std::string> boneNames(const BaASFSkeleton& s) {
    std::vector<std::string> out;
    for (const auto& b : s.bones) out.push_back(b->name.c_str());
    return out;
}

std::vector<int> codes(const BaASFDofList& l) {
    std::vector<int> out;
    for (const BaASFDof& d : l.entries) out.push_back(d.code);
    return out;
}

void expectPoint(const BtPoint& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5);
    EXPECT_NEAR(p.y, y, 1e-5);
    EXPECT_NEAR(p.z, z, 1e-5);
}

class AsfFromModelTest : public AsfTest {};

TEST_F(AsfFromModelTest, ChainWithoutGaps) {
    BtCoordSystem turned = at(1, 2, 3);
    turned.rotateLocalZ(float(M_PI / 2));
    // The translation row is written again after the turn, so the origin is (1,2,3) whatever
    // rotateLocalZ did to it.
    turned.m[3][0] = 1;
    turned.m[3][1] = 2;
    turned.m[3][2] = 3;
    Model m;
    // The root body gets a bone element of zero length; it becomes the skeleton's root, not a
    // bone.
    m.body(1, 0, "hips", turned).bone(1, {0, 0, 0}, {0, 0, 0});
    m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 0, 0}, {5, 0, 0});
    // b has no bone element, yet as an end body it still becomes a bone.
    m.body(3, 2, "b", at(5, 0, 0));
    Posted posted;
    BaASFSkeleton s = m.skeleton();
    EXPECT_TRUE(posted.texts().empty());
    ASSERT_EQ(s.roots.size(), 1u);
    EXPECT_EQ(std::string(s.roots[0]->name.c_str()), "hips");
    expectPoint(s.roots[0]->position, 1, 2, 3);
    EXPECT_NEAR(s.roots[0]->orientation[2], M_PI / 2, 1e-5);
    ASSERT_EQ(boneNames(s), (std::vector<std::string>{"a", "b"}));
    const BaASFBone& a = *s.bones[0];
    const BaASFBone& b = *s.bones[1];
    EXPECT_EQ(a.id, 2);
    EXPECT_NEAR(a.length, 5, 1e-5);
    expectPoint(a.direction, 0, 1, 0);  // the bone along the turned x axis
    EXPECT_EQ(a.root, s.roots[0].get());
    EXPECT_EQ(a.parentBone, nullptr);
    EXPECT_EQ(a.firstChild, &b);
    EXPECT_EQ(b.parentBone, &a);
    // An end body without bone element: length 0 along x.
    EXPECT_EQ(b.length, 0);
    expectPoint(b.direction, 1, 0, 0);
    // b carries the pi/2 turn about z of the frame it hangs in, and its axis angles show that
    // turn.
    EXPECT_NEAR(b.axisAngles[2], M_PI / 2, 1e-5);
    EXPECT_EQ(s.versionKind, BaASFVersion22);
    EXPECT_EQ(std::string(s.name.c_str()), "s");
    // The length unit code expected for a 2.2 skeleton when the model's units are left as they
    // are.
    EXPECT_EQ(s.units.length.code, 4);
}

// A base that carries a scale: a bone's length is its span in the world and its angles
// those of the base's turn, the scale taken out; written, read and turned back into a model,
// every body stands where it stood (a foot scaled 2 along its own z, its bone spanning 4:
// the toe below lands 4 away, not 2), the one a dummy bone leads to as well.
TEST_F(AsfFromModelTest, ScaledBasesGiveWorldLengthsAndTheirTurns) {
    struct Row {
        const char* what;
        BtPoint hips, foot;  // scale along each own axis
        bool turnAlone;      // the world frame is a turn times a scale along its own axes
    } rows[] = {
        {"foot scaled 2 along its own z", {1, 1, 1}, {1, 1, 2}, true},
        {"foot scaled 3 evenly", {1, 1, 1}, {3, 3, 3}, true},
        {"foot scaled along x and z", {1, 1, 1}, {0.5f, 1, 2}, true},
        {"hips scaled evenly", {2, 2, 2}, {1, 1, 1}, true},
        {"hips scaled along x, foot along z", {2, 1, 1}, {1, 1, 2}, false},
    };
    // Multiplies each row of the 3x3 part by one factor. Row r holds the frame's own axis r, so
    // each own axis is scaled and the origin row is untouched.
    auto scaled = [](BtCoordSystem f, const BtPoint& k) {
        for (int c = 0; c < 3; ++c) {
            f.m[0][c] *= k.x;
            f.m[1][c] *= k.y;
            f.m[2][c] *= k.z;
        }
        return f;
    };
    BtCoordSystem hipsTurn = BtCoordSystem::identity;
    hipsTurn.rotateLocalY(0.4f);
    hipsTurn.rotateLocalX(-0.2f);
    hipsTurn.setOrigin(BtPoint(1, 2, 3));
    BtCoordSystem footTurn = BtCoordSystem::identity;
    footTurn.rotateLocalZ(float(11.60 * M_PI / 180));
    footTurn.rotateLocalY(float(-9.58 * M_PI / 180));
    footTurn.rotateLocalX(float(9.03 * M_PI / 180));
    footTurn.setOrigin(BtPoint(0, 0, 0));
    // Two points match when they lie within 1e-4 of each other.
    auto near = [](const BtPoint& a, const BtPoint& b) { return (a - b).length() < 1e-4f; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Model m;
        m.body(1, 0, "hips", scaled(hipsTurn, row.hips)).bone(1, {0, 0, 0}, {0, 0, 0});
        // The foot's bone runs 2 along its own z. With the foot scaled 2 along z, it spans 4 in
        // the world.
        m.body(2, 1, "foot", scaled(footTurn, row.foot)).bone(2, {0, 0, 0}, {0, 0, 2});
        m.body(3, 2, "toe", at(0, 0, 2));
        m.body(4, 2, "heel", at(0, 1, 0));  // off the bone's end: a dummy bone in the scaled frame
        Posted posted;
        const BaASFSkeleton s = m.skeleton();
        EXPECT_EQ(posted.texts().size(), 1u);  // the dummy's warning
        const BaASFBone* foot = s.findBone("foot");
        ASSERT_NE(foot, nullptr);
        // inWorld takes a point in a body's frame to world coordinates, through the scaled frames
        // above it.
        const BtPoint footStart = asfrig::inWorld(m.data, 2, {0, 0, 0}), footEnd = asfrig::inWorld(m.data, 2, {0, 0, 2});
        EXPECT_NEAR(foot->length, (footEnd - footStart).length(), 1e-4);
        // Start plus unit direction times length must land on the world end, which checks
        // direction and length together.
        EXPECT_TRUE(near(footStart + foot->direction * foot->length, footEnd));
        // With hips scaled along x under a turned foot, the world frame is no turn times a scale
        // along its own axes. No pure turn matches it, so only lengths and positions are checked.
        if (row.turnAlone) {
            BtCoordSystem world;
            // The product of the two unscaled turns is the foot's world turn; the bone's axis
            // angles must give it back.
            world.setProduct(footTurn, hipsTurn);
            BtMatrix3x3 want, got;
            world.getRotation(&want);
            BaASFAxisMatrix(got, foot->axisAngles, foot->axisOrder);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-5) << "foot " << i << j;
            hipsTurn.getRotation(&want);
            BaASFAxisMatrix(got, s.roots.at(0)->orientation, s.roots.at(0)->axisOrder);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-5) << "hips " << i << j;
        }
        BaASFSkeleton back;
        // Written, read back and turned into a model again, every body's origin must land within
        // 1e-3 of where it stood in the scaled model.
        ASSERT_TRUE(asftest::readText(back, asftest::writeText(s)).empty());
        BaModelData model;
        ASSERT_TRUE(BaASFSkeletonToModel(model, back));
        for (const char* name : {"hips", "foot", "toe", "heel"}) {
            const BaBody* got = model.findBody(name);
            ASSERT_NE(got, nullptr) << name;
            const BtPoint want = asfrig::inWorld(m.data, m.data.findBody(name)->id(), {0, 0, 0});
            const BtPoint at = asfrig::inWorld(model, got->id(), {0, 0, 0});
            EXPECT_NEAR((at - want).length(), 0, 1e-3) << name;
        }
    }
}

// A model whose length unit is not the inch: its skeleton is in the model's unit, so that its
// file shows the model's own numbers under that unit (not those numbers called inches), and
// a skeleton read back gives the same lengths; a model in inches stays as it was.
TEST_F(AsfFromModelTest, LengthsKeepTheModelsUnit) {
    struct Case {
        const char* units;
        float scale;
        const char* written;  // the :units length line
        float inchesPerUnit;
    } cases[] = {
        {"INCHES", 1.0f, "  length in\n", 1.0f},
        {"METERS", 1.0f, "  length m\n", 1.0f / 0.0254f},
        {"meters", 0.01f, "  length m*0.01\n", 0.01f / 0.0254f},
        {"INCHES", 2.0f, "  length in*2\n", 2.0f},
    };
    // Worked example: METERS at scale 1 gives 1/0.0254 ≈ 39.37 inches per unit. Hips at y=1 then
    // sit at 39.37, and the 0.4 leg bone holds about 15.75.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.scale));
        Model m;
        m.data.lengthUnits = c.units;
        m.data.lengthScale = c.scale;
        // The hips body becomes the root, so leg is the only bone, and its 0.4 is the length
        // checked.
        m.body(1, 0, "hips", at(0, 1, 0)).bone(1, BtPoint(0, 0, 0), BtPoint(0, -0.5f, 0));
        m.body(2, 1, "leg", at(0, 0, 0)).bone(2, BtPoint(0, 0, 0), BtPoint(0, -0.4f, 0));
        // Both the 1.1 and the 2.2 writer run, but only the 2.2 text is searched for the unit line
        // and the length.
        for (int kind : {BaASFVersion11, BaASFVersion22}) {
            const BaASFSkeleton s = m.skeleton(kind);
            ASSERT_FALSE(BtHasGlobalError());
            ASSERT_EQ(s.roots.size(), 1u);
            ASSERT_EQ(s.bones.size(), 1u);
            // Held in inches, as every skeleton holds its lengths.
            expectPoint(s.roots[0]->position, 0, c.inchesPerUnit, 0);
            // The tolerance grows with the unit, so large conversions are not held to an absolute
            // 1e-4.
            EXPECT_NEAR(s.bones[0]->length, 0.4f * c.inchesPerUnit, 1e-4f * c.inchesPerUnit);
            std::ostringstream text;
            s.write(text);
            if (kind == BaASFVersion22) {
                EXPECT_NE(text.str().find(c.written), std::string::npos) << text.str();
                // The file shows the model's own number, 0.4, under the model's unit, not the inch
                // value.
                EXPECT_NE(text.str().find("    length 0.4"), std::string::npos) << text.str();
            }
            BaASFSkeleton back;
            std::istringstream in(text.str());
            // "." is passed as the folder against which relative names in the text are taken.
            back.read(in, BtStr("."));
            ASSERT_FALSE(BtHasGlobalError());
            ASSERT_EQ(back.bones.size(), 1u);
            EXPECT_NEAR(back.bones[0]->length, 0.4f * c.inchesPerUnit, 1e-4f * c.inchesPerUnit);
        }
    }
}

TEST_F(AsfFromModelTest, DummyBones) {
    struct Case {
        const char* what;
        std::function<void(Model&)> build;
        std::vector<std::string> bones;
        std::vector<int> ids;
        int warnings;
    };
    const std::vector<Case> cases = {
        {"child of a root away from its origin",
         [](Model& m) {
             // The dummy runs from the hips origin to c's origin at (0,3,0). Ids go on from the
             // highest body id, 2, so the dummy takes 3.
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             m.body(2, 1, "c", at(0, 3, 0));
         },
         {"c_dummy", "c"},
         {3, 2},
         1},
        {"single child off the bone end moves the end",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             // a's bone ends at (1,0,0), but its only child b sits at (2,0,0). The end moves there
             // with a warning, and no dummy is added.
             m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 0, 0}, {1, 0, 0});
             m.body(3, 2, "b", at(2, 0, 0));
         },
         {"a", "b"},
         {2, 3},
         1},
        {"two children at one point",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 0, 0}, {1, 0, 0});
             // Both children sit at (2,0,0), so a's end can still move to that one point, again
             // with a single warning.
             m.body(3, 2, "b", at(2, 0, 0));
             m.body(4, 2, "c", at(2, 0, 0));
         },
         {"a", "b", "c"},
         {2, 3, 4},
         1},
        {"two children apart, one at the bone end",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 0, 0}, {1, 0, 0});
             // b already sits at a's bone end and c does not. c gets a dummy, listed before it and
             // numbered 5, one past the highest id 4.
             m.body(3, 2, "b", at(1, 0, 0));
             m.body(4, 2, "c", at(0, 1, 0));
         },
         {"a", "b", "c_dummy", "c"},
         {2, 3, 5, 4},
         1},
        {"a body already named like the dummy",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             m.body(2, 1, "c", at(0, 3, 0));
             // A body already holds the name c_dummy, so the dummy becomes c_dummy1 and takes id
             // 4, one past 3.
             m.body(3, 1, "c_dummy", at(0, 0, 0));
         },
         {"c_dummy1", "c", "c_dummy"},
         {4, 2, 3},
         1},
        {"stray geometry is left out",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             // Expected outcome: neither this body nor the one below it yields a bone, and nothing
             // is posted.
             m.body(2, 1, "stray_element_body", at(4, 0, 0));
             m.body(3, 2, "below_stray", at(4, 0, 0));
         },
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that its error check sees only its own messages.
        BtGlobalMessages.clear();
        Model m;
        c.build(m);
        Posted posted;
        BaASFSkeleton s = m.skeleton();
        EXPECT_FALSE(posted.anyError());
        EXPECT_EQ(int(posted.texts().size()), c.warnings);
        EXPECT_EQ(boneNames(s), c.bones);
        std::vector<int> ids;
        for (const auto& b : s.bones) ids.push_back(b->id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(AsfFromModelTest, DummyGeometryAndLinks) {
    Model m;
    m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    m.body(2, 1, "c", at(0, 3, 0)).bone(2, {0, 0, 0}, {0, 0, 1});
    // 40 is the highest body id, so the two dummies are numbered 41 and 42 in bone order.
    m.body(40, 2, "d", at(0, 0, 1));
    // e also sits away from the hips origin, so hips has two children at different origins and
    // each gets a dummy.
    m.body(5, 1, "e", at(4, 0, 0));
    Posted posted;
    BaASFSkeleton s = m.skeleton();
    ASSERT_EQ(boneNames(s), (std::vector<std::string>{"c_dummy", "c", "d", "e_dummy", "e"}));
    EXPECT_EQ(posted.texts()[0],
              "The dummy bone \"c_dummy\" was added because body \"hips\" has multiple children that do not have "
              "the same origin.");
    // Numbered on after the highest id, in bone order.
    EXPECT_EQ(s.bones[0]->id, 41);
    EXPECT_EQ(s.bones[3]->id, 42);
    // The dummy spans from the hips origin to c's origin, a length of 3 along y. It has no DOFs
    // and hangs straight from the root.
    const BaASFBone& dummy = *s.bones[0];
    expectPoint(dummy.direction, 0, 1, 0);
    EXPECT_NEAR(dummy.length, 3, 1e-6);
    EXPECT_TRUE(dummy.dofs.isEmpty());
    EXPECT_EQ(dummy.parentBone, nullptr);
    EXPECT_EQ(s.bones[1]->parentBone, &dummy);
    EXPECT_EQ(dummy.firstChild, s.bones[1].get());
    EXPECT_EQ(s.bones[4]->parentBone, s.bones[3].get());
}

TEST_F(AsfFromModelTest, BoneElementChoice) {
    Model m;
    m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    // Two bone elements on one body. Only the one that starts at the body origin, (0,0,0) to
    // (0,0,2), is used, giving length 2 along z and one warning.
    m.body(2, 1, "a", at(0, 0, 0)).bone(2, {1, 0, 0}, {3, 0, 0}).bone(2, {0, 0, 0}, {0, 0, 2});
    Posted posted;
    BaASFSkeleton s = m.skeleton();
    ASSERT_EQ(s.bones.size(), 1u);
    EXPECT_NEAR(s.bones[0]->length, 2, 1e-6);
    expectPoint(s.bones[0]->direction, 0, 0, 1);
    ASSERT_EQ(posted.texts().size(), 1u);
    EXPECT_EQ(posted.texts()[0],
              "Body \"a\" contains more than one bone.  Disregarding bones not starting at (0,0,0).");
}

TEST_F(AsfFromModelTest, DofsFromTheMapping) {
    Model m;
    m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 0, 0}, {1, 0, 0});
    m.map(1, {3, 5, 1, 4});  // tz ry tx rx
    // Body 2 maps rz only, and the scale id 7 adds a y-scale DOF after it.
    m.map(2, {6}, 7);
    // A locked DOF gives no entry.
    m.mapping.bodyMap(1)->appendTransform(2, 0);

    BaASFSkeleton s22 = m.skeleton(BaASFVersion22);
    // Translations keep chain order, tz then tx. Rotations come in reverse chain order, so ry, rx
    // gives rx, ry. The locked ty does not appear.
    EXPECT_EQ(codes(s22.roots[0]->dofs), (std::vector<int>{BaASFDofTZ, BaASFDofTX, BaASFDofRX, BaASFDofRY}));
    EXPECT_EQ(codes(s22.bones[0]->dofs), (std::vector<int>{BaASFDofRZ, BaASFDofSY}));
    // Mapped DOFs get no group, and their limits are open at ±FLT_MAX.
    for (const BaASFDof& d : s22.bones[0]->dofs.entries) {
        EXPECT_EQ(d.group, nullptr);
        EXPECT_EQ(d.lower, -FLT_MAX);
        EXPECT_EQ(d.upper, FLT_MAX);
    }

    // Before 2.2 there are no scale DOFs: they are left out with a warning, so that the
    // skeleton reads back.
    for (int kind : {BaASFVersion11, BaASFVersion21}) {
        Posted posted;
        BaASFSkeleton s = m.skeleton(kind);
        // For 1.1 and 2.1 the SY DOF is dropped, leaving rz alone, with one message that is not an
        // error.
        EXPECT_EQ(codes(s.bones[0]->dofs), (std::vector<int>{BaASFDofRZ}));
        ASSERT_EQ(posted.texts().size(), 1u);
        EXPECT_FALSE(posted.anyError());
        BaASFSkeleton back;
        EXPECT_TRUE(asftest::readText(back, asftest::writeText(s)).empty());
        EXPECT_EQ(back.bones.size(), 1u);
    }

    // The free function appends to what the list holds.
    BaASFDofList list;
    list.addDof(BaASFDofL);
    // The list already holds L, and the mapped DOFs follow it.
    BaASFDofsFromMapping(list, m.mapping, *m.data.bodies.data[2]);
    EXPECT_EQ(codes(list), (std::vector<int>{BaASFDofL, BaASFDofRZ, BaASFDofSY}));
    BaASFDofList none;
    m.data.addBody(9, 0, "unmapped", at(0, 0, 0));
    // A body that has no body map gives no DOFs and leaves the list empty.
    BaASFDofsFromMapping(none, m.mapping, *m.data.bodies.data[9]);
    EXPECT_TRUE(none.isEmpty());
}

// A combination DOF becomes a plain ASF DOF: its coefficients cannot go with it, and the
// conversion says so, body by body, with the count.
TEST_F(AsfFromModelTest, CombinationDofsNameTheirLeftOutCoefficients) {
    Model m;
    m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    m.body(2, 1, "arm", at(0, 0, 0)).bone(2, {0, 0, 0}, {1, 0, 0});
    m.body(3, 2, "hand", at(1, 0, 0)).bone(3, {0, 0, 0}, {1, 0, 0});
    m.map(1, {1, 2, 3, 4, 5, 6});
    m.map(2, {4});
    m.map(3, {6});
    BtArray<int> ids;
    ids.append(2);
    ids.append(5);
    BtArray<float> coefficients;
    coefficients.append(0.5f);
    coefficients.append(2.0f);
    // Two combination DOFs are added to arm, each over variables 2 and 5 with coefficients 0.5 and
    // 2.
    m.mapping.bodyMap(2)->appendCombTransform(6, ids, coefficients, 0.1f);  // rz on 2 and 5
    m.mapping.bodyMap(2)->appendCombTransform(1, ids, coefficients, 0);     // tx on 2 and 5

    for (int kind : {BaASFVersion11, BaASFVersion21, BaASFVersion22}) {
        Posted posted;
        BaASFSkeleton s = m.skeleton(kind);
        ASSERT_EQ(s.bones.size(), 2u);
        // tx comes first as the translation. The rotations come in reverse chain order: rx then rz
        // gives rz then rx.
        EXPECT_EQ(codes(s.bones[0]->dofs), (std::vector<int>{BaASFDofTX, BaASFDofRZ, BaASFDofRX}));
        // One message per body, counting its combination DOFs: 2 for arm, the same for every
        // version.
        EXPECT_EQ(posted.texts(), (std::vector<std::string>{
                                      "The coefficients of the combination DOFs of body 'arm' are left out: 2 DOFs "
                                      "are written as plain ASF DOFs, which have none."}));
        EXPECT_FALSE(posted.anyError());
    }

    // Simple DOFs only: nothing to say.
    m.mapping.bodyMap(2)->clear();
    m.mapping.bodyMap(2)->appendTransform(4, 7);
    Posted posted;
    BaASFSkeleton s = m.skeleton(BaASFVersion22);
    EXPECT_EQ(codes(s.bones[0]->dofs), (std::vector<int>{BaASFDofRX}));
    EXPECT_EQ(posted.texts(), std::vector<std::string>{});
}

TEST_F(AsfFromModelTest, SkeletonsByVersion) {
    Model m;
    // Two root bodies, each with one child.
    m.body(1, 0, "left", at(1, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    m.body(2, 1, "la", at(0, 0, 0));
    m.body(3, 0, "right", at(-1, 0, 0)).bone(3, {0, 0, 0}, {0, 0, 0});
    m.body(4, 3, "ra", at(0, 0, 0));

    BtDArray<BaASFSkeleton> out;
    out.setCount(5);  // emptied by the call
    BtArray<int> ids;
    // Version 1.1 gives each root body its own skeleton with a root named "root". ids receives the
    // root body ids in order, 1 and 3.
    BaASFFromModel(m.data, m.mapping, BtStr("x"), BtStr(), BaASFVersion11, out, &ids);
    ASSERT_EQ(out.count, 2);
    ASSERT_EQ(ids.count, 2);
    EXPECT_EQ(ids.data[0], 1);
    EXPECT_EQ(ids.data[1], 3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(out.data[i].roots.size(), 1u);
        EXPECT_EQ(std::string(out.data[i].roots[0]->name.c_str()), "root");
        ASSERT_EQ(out.data[i].bones.size(), 1u);
    }
    EXPECT_EQ(std::string(out.data[1].bones[0]->name.c_str()), "ra");

    // Version 2.2 puts both roots into one skeleton under their body names, and out is refilled to
    // a single entry.
    BaASFFromModel(m.data, m.mapping, BtStr("x"), BtStr(), BaASFVersion22, out, nullptr);
    ASSERT_EQ(out.count, 1);
    ASSERT_EQ(out.data[0].roots.size(), 2u);
    EXPECT_EQ(std::string(out.data[0].roots[0]->name.c_str()), "left");
    EXPECT_EQ(std::string(out.data[0].roots[1]->name.c_str()), "right");
    EXPECT_EQ(out.data[0].bones[1]->root, out.data[0].roots[1].get());

    // By name: only that body's subtree.
    BaASFFromModel(m.data, m.mapping, BtStr("x"), BtStr("right"), BaASFVersion21, out, nullptr);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(boneNames(out.data[0]), (std::vector<std::string>{"ra"}));

    // Output skeletons start empty.
    BaASFSkeleton reused = out.data[0];
    // Root body id 1 selects the left subtree. What the skeleton held from "right" is gone.
    BaASFModelToSkeleton(reused, "y", m.data, m.mapping, 1, BaASFVersion21);
    EXPECT_EQ(boneNames(reused), (std::vector<std::string>{"la"}));

    // The output's own name and version kind, which the call empties, as separate copies.
    asftest::Posted p;
    // The name and version kind are read from the very skeleton the call empties. The checks show
    // they come through as "y" and 2.1.
    BaASFModelToSkeleton(reused, reused.name.c_str(), m.data, m.mapping, 3, reused.versionKind);
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    EXPECT_STREQ(reused.name.c_str(), "y");
    EXPECT_EQ(reused.versionKind, BaASFVersion21);
    EXPECT_EQ(boneNames(reused), (std::vector<std::string>{"ra"}));
    out.data[0].name = "own";
    // Name, root name and version kind all come from out.data[0], which the call empties, and they
    // still take effect.
    BaASFFromModel(m.data, m.mapping, out.data[0].name, out.data[0].roots[0]->name, out.data[0].versionKind, out,
                   nullptr);
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    ASSERT_EQ(out.count, 1);
    EXPECT_STREQ(out.data[0].name.c_str(), "own");
    EXPECT_EQ(out.data[0].versionKind, BaASFVersion21);
    EXPECT_EQ(boneNames(out.data[0]), (std::vector<std::string>{"ra"}));
}

TEST_F(AsfFromModelTest, Errors) {
    struct Case {
        const char* what;
        std::function<void(Model&)> build;
        const char* rootName;
        int kind;
        std::string error;
        int skeletons;
    };
    auto chain = [](Model& m) {
        m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
        m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 0, 0}, {1, 0, 0});
    };
    // Each case gives the message expected at the head of the global list and how many skeletons
    // are still made; the bone errors still leave one.
    const std::vector<Case> cases = {
        {"version kind 0", chain, nullptr, 0, "Invalid ASF version kind 0.", 0},
        {"version kind 4", chain, nullptr, 4, "Invalid ASF version kind 4.", 0},
        {"unknown root name", chain, "nobody", 3, "Root body name 'nobody' not found in model file.", 0},
        {"no root bodies", [](Model&) {}, nullptr, 3, "There are no root bodies in the given mdl/dof data.", 0},
        {"inner body without bone",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0));
             m.body(2, 1, "a", at(0, 0, 0));
             m.body(3, 2, "b", at(0, 0, 0));
         },
         nullptr, 3, "Body 'a' does not have an associated bone.", 1},
        {"no bone at the origin",
         [](Model& m) {
             m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
             m.body(2, 1, "a", at(0, 0, 0)).bone(2, {0, 1, 0}, {1, 0, 0});
         },
         nullptr, 3, "No bone begins at (0,0,0) on body a.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        Model m;
        c.build(m);
        BtDArray<BaASFSkeleton> out;
        BaASFFromModel(m.data, m.mapping, BtStr("s"), BtStr(c.rootName), c.kind, out, nullptr);
        // The ASSERT ends the case before the head message is read if nothing was posted.
        ASSERT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(std::string(BtGlobalMessages.head()->text().c_str()), c.error);
        EXPECT_EQ(out.count, c.skeletons);
    }

    // A missing root id: the roots before it stay and the dummies are still numbered.
    BtGlobalMessages.clear();
    Model m;
    m.body(1, 0, "hips", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    m.body(2, 1, "c", at(0, 3, 0));
    BtArray<int> ids;
    ids.append(1);
    ids.append(77);
    BaASFSkeleton s;
    // Of the ids 1 and 77, 77 names no body, so the error comes after root 1 has been built.
    BaASFModelToSkeleton(s, "s", m.data, m.mapping, ids, BaASFVersion22);
    EXPECT_EQ(std::string(BtGlobalMessages.head()->text().c_str()), "Cannot locate root body in model.");
    ASSERT_EQ(s.roots.size(), 1u);
    ASSERT_EQ(s.bones.size(), 2u);
    // c_dummy still takes id 3, one past the highest body id, 2.
    EXPECT_EQ(s.bones[0]->id, 3);

    // An error in one root's subtree leaves the next root built.
    BtGlobalMessages.clear();
    Model two;
    two.body(1, 0, "l", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    // bad's bone starts at (1,0,0) rather than at its origin, which is an error inside the left
    // root's subtree.
    two.body(2, 1, "bad", at(0, 0, 0)).bone(2, {1, 0, 0}, {2, 0, 0});
    two.body(3, 0, "r", at(0, 0, 0)).bone(3, {0, 0, 0}, {0, 0, 0});
    two.body(4, 3, "good", at(0, 0, 0));
    BaASFSkeleton both = two.skeleton();
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    // good is the only bone that survives, and both roots stay.
    EXPECT_EQ(boneNames(both), (std::vector<std::string>{"good"}));
    EXPECT_EQ(both.roots.size(), 2u);
}

TEST_F(AsfFromModelTest, DeepChain) {
    // Far deeper than a call per level could go on a small stack.
    const int depth = 100000;
    Model m;
    m.body(1, 0, "b1", at(0, 0, 0)).bone(1, {0, 0, 0}, {0, 0, 0});
    for (int id = 2; id <= depth; ++id) {
        // b2 sits at b1's origin, and each later body sits at (1,0,0), the end of its parent's
        // bone, so no dummy or moved end is needed.
        m.body(id, id - 1, ("b" + std::to_string(id)).c_str(), at(id == 2 ? 0 : 1, 0, 0));
        m.bone(id, {0, 0, 0}, {1, 0, 0});
    }
    BaASFSkeleton s = m.skeleton();
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    // b1 is the root, so the chain gives depth - 1 bones.
    ASSERT_EQ(int(s.bones.size()), depth - 1);
    // The last bone's parent is the one before it, so the links hold to the end of the chain.
    EXPECT_EQ(s.bones.back()->parentBone, s.bones[s.bones.size() - 2].get());
}

// ---- ASF to model (and mapping) and back

// A mapping whose body maps give back each node's DOF list: translations in chain order,
// rotations in reverse chain order.
void mapNode(BaMapping& mapping, const BaASFNode& node, int& nextVar) {
    // A node without DOFs gets no body map. nextVar is shared across all calls, so no two DOFs in
    // the mapping share a variable.
    if (node.dofs.isEmpty()) return;
    BaUnlockedBodyMap m;
    m.bodyId = node.id;
    std::vector<int> rotations;
    for (const BaASFDof& d : node.dofs.entries) {
        // Translations go in as they are met; rotations are held back.
        if (d.code >= BaASFDofTX && d.code <= BaASFDofTZ) m.appendTransform(d.code, nextVar++);
        if (d.code >= BaASFDofRX && d.code <= BaASFDofRZ) rotations.push_back(d.code);
    }
    // Rotations go in reversed, and the conversion reverses them again: rx, ry, rz is stored as
    // rz, ry, rx and comes back as rx, ry, rz.
    for (auto it = rotations.rbegin(); it != rotations.rend(); ++it) m.appendTransform(*it, nextVar++);
    mapping.addBodyMap(m);
}

// Orientations are compared as matrices, since different angle triples can give the same turn.
BtMatrix3x3 axisMatrix(const std::array<float, 3>& angles, const BtArray<int>& order) {
    BtMatrix3x3 m;
    BaASFAxisMatrix(m, angles, order);
    return m;
}

void expectNearMatrix(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-4);
}

void expectSameSkeleton(const BaASFSkeleton& got, const BaASFSkeleton& want) {
    ASSERT_EQ(got.roots.size(), want.roots.size());
    for (size_t i = 0; i < got.roots.size(); ++i) {
        const BaASFRoot& g = *got.roots[i];
        const BaASFRoot& w = *want.roots[i];
        EXPECT_EQ(std::string(g.name.c_str()), std::string(w.name.c_str()));
        EXPECT_EQ(g.id, w.id);
        EXPECT_EQ(codes(g.dofs), codes(w.dofs));
        expectPoint(g.position, w.position.x, w.position.y, w.position.z);
        expectNearMatrix(axisMatrix(g.orientation, g.axisOrder), axisMatrix(w.orientation, w.axisOrder));
    }
    ASSERT_EQ(got.bones.size(), want.bones.size());
    for (size_t i = 0; i < got.bones.size(); ++i) {
        const BaASFBone& g = *got.bones[i];
        // Bones are found by name in want, while roots are paired by index.
        const BaASFBone* w = want.findBone(g.name.c_str());
        ASSERT_NE(w, nullptr) << g.name.c_str();
        SCOPED_TRACE(g.name.c_str());
        EXPECT_EQ(g.id, w->id);
        EXPECT_EQ(g.parentBone ? std::string(g.parentBone->name.c_str()) : "",
                  w->parentBone ? std::string(w->parentBone->name.c_str()) : "");
        // g.root is asserted before use; w->root is read without a check.
        ASSERT_NE(g.root, nullptr);
        EXPECT_EQ(std::string(g.root->name.c_str()), std::string(w->root->name.c_str()));
        EXPECT_EQ(codes(g.dofs), codes(w->dofs));
        EXPECT_NEAR(g.length, w->length, 1e-4);
        EXPECT_NEAR(g.direction.x, w->direction.x, 1e-4);
        EXPECT_NEAR(g.direction.y, w->direction.y, 1e-4);
        EXPECT_NEAR(g.direction.z, w->direction.z, 1e-4);
        expectNearMatrix(axisMatrix(g.axisAngles, g.axisOrder), axisMatrix(w->axisAngles, w->axisOrder));
    }
}

TEST_F(AsfFromModelTest, RoundTripOfARealSkeleton) {
    BaASFSkeleton original;
    original.load(asftest::dataPath("01.asf").c_str());
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    BaModelData model;
    // The skeleton becomes a model, and mapNode then rebuilds a mapping with variables numbered
    // from 1.
    ASSERT_TRUE(BaASFSkeletonToModel(model, original));
    BaMapping mapping;
    int var = 1;
    // Roots go first and then bones, with var carried from one call to the next.
    for (const auto& r : original.roots) mapNode(mapping, *r, var);
    for (const auto& b : original.bones) mapNode(mapping, *b, var);

    Posted posted;
    BtDArray<BaASFSkeleton> out;
    BaASFFromModel(model, mapping, BtStr("back"), BtStr(), BaASFVersion11, out, nullptr);
    EXPECT_TRUE(posted.texts().empty());  // no dummy, no moved end, no warning
    ASSERT_EQ(out.count, 1);
    const BaASFSkeleton& s = out.data[0];
    EXPECT_EQ(s.versionKind, BaASFVersion11);
    expectSameSkeleton(s, original);

    // Written with the ASF writer and read back, the skeleton is the same.
    BaASFSkeleton back;
    EXPECT_TRUE(asftest::readText(back, asftest::writeText(s)).empty());
    expectSameSkeleton(back, s);

    // A second root body: version 2.2 gives one skeleton with both roots by name.
    model.addBody(900, 0, "prop", at(5, 0, 0));
    model.addBone(BaBone{900, 1, {0, 0, 0}, {0, 0, 0}});
    model.addBody(901, 900, "handle", at(0, 0, 0));
    // Version 2.2 holds both roots in one skeleton; the first keeps the name "root" from 01.asf.
    BaASFFromModel(model, mapping, BtStr("back"), BtStr(), BaASFVersion22, out, nullptr);
    ASSERT_EQ(out.count, 1);
    ASSERT_EQ(out.data[0].roots.size(), 2u);
    EXPECT_EQ(std::string(out.data[0].roots[0]->name.c_str()), "root");
    EXPECT_EQ(std::string(out.data[0].roots[1]->name.c_str()), "prop");
    // handle is the only new bone, because prop becomes a root.
    EXPECT_EQ(out.data[0].bones.size(), original.bones.size() + 1);
    EXPECT_EQ(out.data[0].findBone("handle")->root, out.data[0].roots[1].get());
    BaASFSkeleton twoRoots;
    // Written and read back, the skeleton still has both roots.
    EXPECT_TRUE(asftest::readText(twoRoots, asftest::writeText(out.data[0])).empty());
    EXPECT_EQ(twoRoots.roots.size(), 2u);
}

}  // namespace
