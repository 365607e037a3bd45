// The built-in camera: model, recognisers, mappings of two rotation orders, attributes,
// camera motions and the per-frame accessors with their defaults.
#include "animation/camera_model.h"

#include <gtest/gtest.h>

#include <string>

#include "mapping/unlocked_body_map.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"

namespace {

// Names a body map's chain by the degree of freedom at each position. Any index outside 1 to 6
// prints "?", so a wrong chain shows in the failure text instead of reading past the name table;
// for example, dofs 1 2 3 6 5 4 print "tx ty tz rz ry rx".
std::string Chain(const BaUnlockedBodyMap& map) {
    static const char* names[] = {"", "tx", "ty", "tz", "rx", "ry", "rz"};
    std::string out;
    for (int i = 0; i < map.count; ++i) {
        // A space goes only between names, so an empty map gives "".
        if (!out.empty()) out += ' ';
        int dof = map.dofIndexAt(i);
        out += dof >= 1 && dof <= 6 ? names[dof] : "?";
    }
    return out;
}

TEST(CameraModel, StandardModel) {
    BaModelData model;
    BaMakeStandardCameraModel(model);
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(model.numBodies(), 5);
    ASSERT_NE(model.findMaterial("camera"), nullptr);
    EXPECT_EQ(model.findMaterial("camera")->id, 1);  // as camera models saved so far hold it
    int materials = 0;
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it) ++materials;
    EXPECT_EQ(materials, 1);
    const BaBody* pose = model.findBody("CameraPose");
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->id(), 1);
    // The count is asserted because the lines below index polygonList[0].
    ASSERT_EQ(pose->numPolygons(), 17u);
    const BaPolygon* first = pose->polygonList[0];
    // The description numbers its materials afresh; the polygons use the one there is.
    EXPECT_EQ(first->materialId, model.findMaterial("camera")->id);
    ASSERT_EQ(first->vertices.count, 4);
    // Polygon 1 starts at point 13: (-1.65275, 1.27, -0.00481838).
    EXPECT_FLOAT_EQ(first->vertices.data[0].x, -1.65275f);
    EXPECT_FLOAT_EQ(first->vertices.data[0].y, 1.27f);
    EXPECT_FLOAT_EQ(first->vertices.data[2].z, -2.25904f);
    // CameraImageScale hangs under body 1, CameraPose, not under the root.
    EXPECT_EQ(model.findBody("CameraImageScale")->parentId(), 1);

    EXPECT_TRUE(BaIsStandardCameraModel(&model));
    // BaHasBasicCameraBodies only checks that the basic bodies are present, so the standard model
    // passes it while failing the basic-model check on its body count.
    EXPECT_FALSE(BaIsBasicCameraModel(&model)) << "5 bodies, not 3";
    EXPECT_TRUE(BaHasBasicCameraBodies(&model));
    EXPECT_TRUE(BaHasCameraBodies(&model));
    // A null model is accepted and answered false.
    EXPECT_FALSE(BaIsCameraModel(nullptr, false, true));

    BaModelData basic;
    BaMakeBasicCameraModel(basic);
    EXPECT_TRUE(BaIsBasicCameraModel(&basic));
    EXPECT_FALSE(BaIsStandardCameraModel(&basic));
    EXPECT_FALSE(BaHasCameraBodies(&basic));
}

// The names are a camera's, but CameraFilmBack hangs under the root (parent 0) instead of
// CameraPose. Every strict and basic combination must refuse it, so recognition depends on the
// hierarchy, not only the names.
TEST(CameraModel, FilmBackUnderTheRootIsNoCamera) {
    BaModelData model;
    model.addRootBody();
    model.addBody(1, 0, "CameraPose", BtCoordSystem::identity);
    model.addBody(2, 0, "CameraFilmBack", BtCoordSystem::identity);
    model.addBody(3, 1, "CameraFocalLength", BtCoordSystem::identity);
    model.addBody(4, 1, "CameraImageOffset", BtCoordSystem::identity);
    model.addBody(5, 1, "CameraImageScale", BtCoordSystem::identity);
    for (bool strict : {false, true})
        for (bool basic : {false, true}) EXPECT_FALSE(BaIsCameraModel(&model, strict, basic));
}

TEST(CameraModel, MappingsAndRecognisers) {
    BaMapping zyx;
    // The second argument picks the rotation order: 5 gives rz ry rx and 0 gives rx ry rz, as the
    // chains show.
    BaMakeStandardCameraMapping(zyx, 5);
    EXPECT_EQ(zyx.numSysVars, 13);
    ASSERT_NE(zyx.bodyMap(1), nullptr);
    EXPECT_EQ(Chain(*zyx.bodyMap(1)), "tx ty tz rz ry rx");
    EXPECT_EQ(Chain(*zyx.bodyMap(5)), "tx ty tz rz ry rx");
    // System variable ids count from 1 while frame values count from 0, so body 5's ty id 13 is
    // the value that valueAt(12) reads further down.
    EXPECT_EQ(zyx.bodyMap(5)->txSysVarId(), 12);
    EXPECT_EQ(zyx.bodyMap(5)->tySysVarId(), 13);
    EXPECT_EQ(zyx.bodyMap(1)->attributes.count, 6);
    EXPECT_EQ(zyx.bodyMap(1)->attributes.data[5].name, BtStr("far_clip"));
    EXPECT_EQ(zyx.bodyMap(1)->attributes.data[0].sysVarId, -1);
    EXPECT_EQ(zyx.bodyMap(1)->attributes.data[0].type, 2);

    BaMapping xyz;
    BaMakeStandardCameraMapping(xyz, 0);
    EXPECT_EQ(Chain(*xyz.bodyMap(1)), "tx ty tz rx ry rz");

    EXPECT_TRUE(BaIsStandardCameraMapping(&zyx));
    EXPECT_TRUE(BaIsStandardCameraMapping(&xyz));
    EXPECT_FALSE(BaIsStandardCameraMapping(BaBasicCameraMapping()));
    EXPECT_FALSE(BaIsStandardCameraMapping(nullptr));
    EXPECT_TRUE(BaIsBasicCameraMapping(BaBasicCameraMapping()));
    EXPECT_FALSE(BaIsBasicCameraMapping(&zyx));
    // Two calls return equal pointers, so every caller shares one basic mapping.
    EXPECT_EQ(BaBasicCameraMapping(), BaBasicCameraMapping());
    EXPECT_EQ(BaBasicCameraNumSysVars(), 9);
    EXPECT_EQ(BaStandardCameraNumSysVars(), 13);

    BaAnimMapping anim = BaMakeStandardCameraAnimMapping(0);
    EXPECT_TRUE(BaIsStandardCameraAnimMapping(&anim));
    // Holding any system variable makes the mapping no longer standard. BaSetStandardCameraMapping
    // then empties the held set and rebuilds the chains in the order asked for.
    anim.held.sysVarIds.insert(3);
    EXPECT_FALSE(BaIsStandardCameraAnimMapping(&anim));
    BaSetStandardCameraMapping(anim, 5);
    EXPECT_TRUE(anim.held.sysVarIds.empty());
    EXPECT_EQ(Chain(*anim.bodyMap(1)), "tx ty tz rz ry rx");

    EXPECT_EQ(BaCameraPoseBodyMap(zyx), zyx.bodyMap(1));
    EXPECT_EQ(BaCameraImageScaleView(anim).map, anim.bodyMap(5));
    // The basic mapping has no image bodies, so the view holds a null map instead of failing.
    EXPECT_EQ(BaCameraImageScaleView(*BaBasicCameraMapping()).map, nullptr);
    EXPECT_EQ(BaCameraPoseView(anim).held, &anim.held);
}

// Only missing names are appended: the one existing focus attribute plus five added makes 6. The
// existing entry keeps both its first place and its sysVarId of 4.
TEST(CameraModel, AttributesAddedOnlyWhenMissing) {
    BaUnlockedBodyMap map;
    map.attributes.append(BaBodyMapAttribute("focus", 4, 1));
    BaAddCameraAttributes(map);
    ASSERT_EQ(map.attributes.count, 6);
    EXPECT_EQ(map.attributes.data[0].sysVarId, 4) << "the existing one stays";
    EXPECT_EQ(map.attributes.data[1].name, BtStr("f_stop"));
}

TEST(CameraModel, StandardMotionAndAccessors) {
    BaMotion motion;
    // Frames 10 to 12 inclusive give three frames, each of 13 values.
    BaMakeStandardCameraMotion(motion, 10, 12);
    ASSERT_EQ(motion.numFrames(), 3);
    EXPECT_EQ(motion.frame(0)->frameId, 10);
    EXPECT_EQ(motion.frame(2)->frameId, 12);
    EXPECT_EQ(motion.frame(1)->numValues(), 13);
    EXPECT_EQ(motion.frame(1)->valueAt(8), 35.0f);
    EXPECT_TRUE(BaMotionFitsStandardCamera(&motion));
    EXPECT_FALSE(BaMotionFitsBasicCamera(&motion));
    EXPECT_FALSE(BaMotionFitsBasicCamera(nullptr));

    BaAnimMapping camera = BaMakeStandardCameraAnimMapping(5);
    BaFrame& f = *motion.frame(0);
    // Both outputs start at -1, so the expectations prove the accessor wrote them.
    float x = -1, y = -1;
    BaCameraFilmBack(f, camera, x, y);
    EXPECT_FLOAT_EQ(x, 23.495f);
    EXPECT_FLOAT_EQ(y, 15.0899f);
    // The pose fills values 0 to 2 with the translation and 3 to 5 with the rotation, so
    // valueAt(2) is the z of (1, 2, 3) and valueAt(5) is 0.3.
    BaCameraSetPose(f, camera, BtPoint(1, 2, 3), BtPoint(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(f.valueAt(2), 3.0f);
    EXPECT_EQ(f.valueAt(5), 0.3f);
    BaCameraSetFocalLength(f, camera, 50);
    float length = 0;
    BaCameraFocalLength(f, camera, length);
    EXPECT_EQ(length, 50.0f);
    BaCameraSetImageOffset(f, camera, 4, 5);
    BaCameraImageOffset(f, camera, x, y);
    // A single sum checks both outputs: 4 + 5 gives 9.
    EXPECT_EQ(x + y, 9.0f);
    BaCameraSetImageScale(f, camera, 2, 3);
    EXPECT_EQ(f.valueAt(12), 3.0f);

    // The basic mapping has no image bodies; a short frame reads defaults and takes nothing.
    BaFrame basicFrame(1, 9);
    BaCameraImageScale(basicFrame, *BaBasicCameraMapping(), x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    BaCameraImageOffset(basicFrame, *BaBasicCameraMapping(), x, y);
    EXPECT_EQ(x, 0.0f);
    // The scale ids of the standard mapping lie past this 9-value frame. The set stores nothing,
    // the read returns the default of 1, and the frame keeps its 9 values.
    BaCameraSetImageScale(basicFrame, camera, 5, 5);
    BaCameraImageScale(basicFrame, camera, x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(basicFrame.numValues(), 9);

    BaMotion basicMotion(9, 2);
    // Fitting grows the 9-value motion to 13 system variables, and the two new values of each
    // frame read 1.
    BaFitMotionToStandardCamera(basicMotion);
    EXPECT_EQ(basicMotion.numSysVars, 13);
    EXPECT_EQ(basicMotion.frame(1)->valueAt(11), 1.0f);
    EXPECT_EQ(basicMotion.frame(1)->valueAt(12), 1.0f);
}

}  // namespace
