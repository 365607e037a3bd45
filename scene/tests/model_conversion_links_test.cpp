// The scene model's conversions and the body tree's links: a body relinked by hand through
// its public links is converted under the parent it is linked to, in the description, the
// v1 model data and the body table alike; a null body converts to nothing, and a refused
// conversion adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "modeldata/body_table.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

namespace scene_conversion_links {

std::string bodyRecord(const char* name, int id, const char* parent) {
    return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: " +
           parent + "\n}\n";
}

// torso (1) with the arm (2) below it, and a leg (3) beside the torso.
bool load(BagModel& model) {
    std::istringstream in(std::string("Zan Graphic Model File\nv2.00\n") + bodyRecord("torso", 1, "GLOBAL") +
                          bodyRecord("arm", 2, "torso") + bodyRecord("leg", 3, "GLOBAL"));
    return model.read(in, BtStr("."));
}

// Moves the arm under the leg through the public links alone, as a caller may; the stored
// parent id keeps the torso's.
void relinkArmUnderLeg(BagModel& model) {
    BagBody* arm = model.body(2);
    model.body(1)->children.setCount(0);
    model.body(3)->children.append(arm);
    arm->parentBody = model.body(3);
    ASSERT_EQ(arm->storedParentId, 1);
}

TEST(SceneConversionLinks, ARelinkedBodyIsConvertedUnderItsLinkedParent) {
    BtGlobalMessages.clear();
    BagModel model;
    ASSERT_TRUE(load(model));
    relinkArmUnderLeg(model);

    BaBodyObj obj;
    model.body(2)->toBodyObj(obj);
    EXPECT_EQ(obj.parentId(), 3);

    BaMDModel description;
    ASSERT_TRUE(model.writeModelDescription(description, true));
    const BaMDBody* armRecord = description.findBody(BtStr("arm"));
    ASSERT_NE(armRecord, nullptr);
    EXPECT_STREQ(armRecord->parentName.c_str(), "leg");

    BaModelData data;
    model.writeModelData(data);
    ASSERT_GT(data.bodies.count, 2);
    ASSERT_NE(data.bodies.data[2], nullptr);
    EXPECT_EQ(data.bodies.data[2]->parentId(), 3);

    BaBodyObjTable table;
    model.exportBodyTable(table);
    ASSERT_GT(table.count, 2);
    ASSERT_NE(table.data[2], nullptr);
    EXPECT_EQ(table.data[2]->parentId(), 3);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));

    // A detached body keeps its stored id (-1 after detaching).
    BagBody loose;
    loose.bodyId = 9;
    BaBodyObj looseObj;
    loose.toBodyObj(looseObj);
    EXPECT_EQ(looseObj.parentId(), -1);
}

TEST(SceneConversionLinks, ANullBodyConvertsToNothing) {
    BtGlobalMessages.clear();
    BagModel model;
    ASSERT_TRUE(load(model));
    for (bool bodiesOnly : {false, true}) {
        for (bool recursive : {false, true}) {
            BaMDModel description;
            model.writeBodyDescription(description, nullptr, bodiesOnly, recursive);
            EXPECT_TRUE(description.isEmpty());
        }
    }
    BaModelData data;
    model.writeBodyData(data, nullptr);
    EXPECT_EQ(data.numBodies(), 0);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
}

TEST(SceneConversionLinks, AFrameThatCannotBeWrittenAddsNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {std::nanf(""), inf, -inf}) {
        SCOPED_TRACE(bad);
        BagModel model;
        ASSERT_TRUE(load(model));
        model.body(2)->base.m[3][1] = bad;  // the arm, written after the torso
        for (bool bodiesOnly : {false, true}) {
            BtGlobalMessages.clear();
            BaMDModel description;
            EXPECT_FALSE(model.writeModelDescription(description, bodiesOnly));
            EXPECT_TRUE(description.isEmpty());
            EXPECT_TRUE(BtHasError(BtGlobalMessages));
            BtGlobalMessages.clear();
            BaMDModel subtree;
            model.writeBodyDescription(subtree, model.body(1), bodiesOnly);
            EXPECT_TRUE(subtree.isEmpty());
            EXPECT_TRUE(BtHasError(BtGlobalMessages));
        }
        BtGlobalMessages.clear();
        // The torso alone is written.
        BaMDModel torso;
        model.writeBodyDescription(torso, model.body(1), true, false);
        EXPECT_EQ(torso.bodies.count, 1);
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
    }
}

}  // namespace scene_conversion_links
