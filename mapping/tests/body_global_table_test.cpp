// Global tables of whole models at rest and posed.
#include "mapping/body_global_table.h"

#include <gtest/gtest.h>

#include "mapping/pose_math.h"
#include "mapping/rest_pose.h"
#include "mapping/tests/pose_test_util.h"

using namespace posetest;

TEST(BodyGlobalTable, RestTreeMatchesBaseGlobalsParentsFirst) {
    Tree tree;
    BaBodyGlobalTable table;
    table.reset(5);
    table.addRestTree(tree.model.bodies.data[0]);
    ASSERT_EQ(table.coordSystems.count, 5);
    // Depth first in child order: root, hips, spine, head, leg.
    const int order[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(table.indexByBodyId.data[order[i]], i);
    for (BaBody* b : {tree.hips, tree.spine, tree.head, tree.leg}) {
        BtCoordSystem expected;
        BaBodyBaseGlobalCoordSystem(expected, *b);
        ExpectNear(*table.find(b->id()), expected);
    }
}

TEST(BodyGlobalTable, PosedTreeMatchesGlobalCoordSystemsAndRefillsWithoutAllocating) {
    Tree tree;
    BaMapping mapping;
    AddMap(mapping, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(mapping, 3, "tx:0 ty:0 tz:0 rz:7 ry:0 rx:0");
    AddMap(mapping, 4, "tx:0 ty:0 tz:0 rz:0 ry:8 rx:0");
    BaFrame frame = maptest::Frame({1, 2, 3, 0.3f, -0.2f, 0.8f, 1.2f, -0.6f});
    BaBodyGlobalTable table;
    table.reset(5);
    table.addPosedTree(tree.model.bodies.data[0], mapping.bodyMapIndex, frame);
    for (BaBody* b : {tree.hips, tree.spine, tree.head, tree.leg}) {
        BtCoordSystem expected;
        BaBodyGlobalCoordSystem(expected, *b, mapping, frame);
        ExpectNear(*table.find(b->id()), expected);
    }

    const BtCoordSystem* block = table.coordSystems.data;
    frame.data[6].value = -1.0f;
    table.reset(5);
    table.addPosedTree(tree.model.bodies.data[0], mapping.bodyMapIndex, frame);
    EXPECT_EQ(table.coordSystems.data, block);
    EXPECT_EQ(table.coordSystems.count, 5);
    BtCoordSystem expected;
    BaBodyGlobalCoordSystem(expected, *tree.head, mapping, frame);
    ExpectNear(*table.find(3), expected);
}

TEST(BodyGlobalTable, BodiesBeyondTheByIdTableAreUnmapped) {
    Tree tree;
    BaMapping mapping;
    AddMap(mapping, 4, "tx:1");
    BtDArray<BaUnlockedBodyMap*> shortTable;
    shortTable.setCount(2, nullptr);
    BaBodyGlobalTable table;
    table.reset(5);
    table.addPosedTree(tree.model.bodies.data[0], shortTable, maptest::Frame({7}));
    BtCoordSystem rest;
    BaBodyBaseGlobalCoordSystem(rest, *tree.leg);
    ExpectNear(*table.find(4), rest);
}

TEST(BodyGlobalTable, UnsizedIndexGrowsAndRepeatedBodiesGetNewEntries) {
    Tree tree;
    BaBodyGlobalTable table;
    table.addRestTree(tree.spine);
    table.addRestTree(tree.spine);
    EXPECT_EQ(table.coordSystems.count, 4);
    EXPECT_EQ(table.indexByBodyId.data[2], 2);
    EXPECT_EQ(table.indexByBodyId.data[3], 3);
    EXPECT_EQ(table.find(1), nullptr);
    EXPECT_EQ(table.find(-1), nullptr);
    // Without its parent's entry the spine starts from its own base frame.
    ExpectNear(table.coordSystems.data[0], tree.spine->baseFrame());
    ExpectNear(table.coordSystems.data[2], tree.spine->baseFrame());
}

// A posed tree added after the rest tree: every body's index names its posed entry.
TEST(BodyGlobalTable, PosedTreeAfterTheRestTreeIsTheOneFound) {
    Tree tree;
    BaMapping mapping;
    AddMap(mapping, 1, "tx:1 ty:2 tz:3");
    BaFrame frame = maptest::Frame({1, 2, 3});
    BaBodyGlobalTable table;
    table.reset(5);
    table.addRestTree(tree.model.bodies.data[0]);
    table.addPosedTree(tree.model.bodies.data[0], mapping.bodyMapIndex, frame);
    EXPECT_EQ(table.coordSystems.count, 10);
    for (BaBody* b : {tree.hips, tree.spine, tree.head, tree.leg}) {
        SCOPED_TRACE(b->id());
        BtCoordSystem rest, posed;
        BaBodyBaseGlobalCoordSystem(rest, *b);
        BaBodyGlobalCoordSystem(posed, *b, mapping, frame);
        ExpectNear(*table.find(b->id()), posed);
        ExpectNear(table.coordSystems.data[b->id()], rest);
    }
}

// A child list that leads back to a body of the same walk ends the walk there.
TEST(BodyGlobalTable, ChildListLoopingBackIsWalkedOnce) {
    Tree tree;
    tree.head->addChild(tree.spine);
    BaBodyGlobalTable table;
    table.reset(5);
    table.addRestTree(tree.hips);
    tree.head->removeChild(tree.spine);
    EXPECT_EQ(table.coordSystems.count, 4);
    BtCoordSystem head;
    BaBodyBaseGlobalCoordSystem(head, *tree.head);
    ExpectNear(*table.find(3), head);
}

// The reference body placed off the origin and turned, and mapped: it contributes nothing to
// any other body's entry (the tables agree with the pose math, which leaves it out, and with
// the same rig whose reference body is at the identity). Its own entry is the identity at
// rest and its own motion when posed.
TEST(BodyGlobalTable, PlacedReferenceBodyContributesNothing) {
    Tree placed, plain;
    placed.model.bodies.data[0]->setBaseCoordSystem(Frame(Product(Rot(0, 0.7f), Rot(2, -0.4f)), BtPoint(0.5f, 0, 1)));
    BaMapping mapping;
    AddMap(mapping, 0, "rz:9");
    AddMap(mapping, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(mapping, 3, "rz:7");
    BaFrame frame = maptest::Frame({1, 2, 3, 0.3f, -0.2f, 0.8f, 1.2f, 0, 0.45f});
    for (Tree* tree : {&placed, &plain}) {
        SCOPED_TRACE(tree == &placed ? "placed reference body" : "reference body at the identity");
        BaBodyGlobalTable rest, posed;
        rest.reset(5);
        rest.addRestTree(tree->model.bodies.data[0]);
        posed.reset(5);
        posed.addPosedTree(tree->model.bodies.data[0], mapping.bodyMapIndex, frame);
        for (BaBody* b : {tree->hips, tree->spine, tree->head, tree->leg}) {
            SCOPED_TRACE(b->id());
            BtCoordSystem expectedRest, expectedPosed;
            BaBodyBaseGlobalCoordSystem(expectedRest, *b);
            BaBodyGlobalCoordSystem(expectedPosed, *b, mapping, frame);
            ExpectNear(*rest.find(b->id()), expectedRest);
            ExpectNear(*posed.find(b->id()), expectedPosed);
        }
        ExpectNear(*rest.find(0), BtCoordSystem::identity);
        ExpectNear(*posed.find(0), Frame(Rot(2, 0.45f), BtPoint(0, 0, 0)));
        BtCoordSystem base;
        rest.baseGlobal(base, tree->model.bodies.data[0]);
        ExpectNear(base, BtCoordSystem::identity);
    }
}
