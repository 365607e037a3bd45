// Tests of the body-map utilities and of carrying a motion over to other base frames.
#include "mapping/retarget_motion.h"

#include <gtest/gtest.h>

#include "mapping/body_map_view.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/linked_list.h"

using namespace posetest;

namespace {

BtCoordSystem MapFrame(const BaUnlockedBodyMap* map, const BaFrame& frame) {
    BtCoordSystem cs = BtCoordSystem::identity;
    if (map) BaBodyMapCoordSystem(cs, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
    return cs;
}

// Three frames of six variables with distinct values.
BaMotion Motion() {
    BaMotion m(6, 3);
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 6; ++v) m.frames.data[k]->data[v].value = 0.1f * static_cast<float>(v + 1) - 0.2f * k;
    return m;
}

// An old mapping and motion, and what the transfer makes of them.
struct Transfer {
    BaMapping oldMapping;
    const BaMotion oldMotion = Motion();
    BaMapping outMapping;
    BaMotion outMotion;
    void run(const BaModelData& newModel, const BaModelData& oldModel) {
        BaRetargetMotion(outMapping, outMotion, newModel, oldModel, oldMapping, oldMotion);
    }
};

std::vector<std::string> Ids(BtDoubleLinkedList& list) {
    std::vector<std::string> out;
    while (list.count > 0) {
        auto* cell = static_cast<const BaBody**>(list.removeAt(0));
        out.push_back((*cell)->name().c_str());
        delete cell;
    }
    return out;
}

TEST(BodyMapUtilities, UnlockedDofsMappedDescendantsAndTopMappedBodies) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:0 ty:3 rz:0 rx:4");
    BaUnlockedTransform* dofs[6];
    BaGetUnlockedDofs(dofs, &map);
    EXPECT_EQ(dofs[0], nullptr);
    ASSERT_NE(dofs[1], nullptr);
    EXPECT_EQ(dofs[1]->dofIndex(), 2);
    EXPECT_EQ(dofs[5], nullptr);
    ASSERT_NE(dofs[3], nullptr);
    BaGetUnlockedDofs(dofs, nullptr);
    for (BaUnlockedTransform* d : dofs) EXPECT_EQ(d, nullptr);

    Tree t;
    BaMapping mapping;
    AddMap(mapping, 2, "rx:1");
    AddMap(mapping, 3, "ry:2");
    AddMap(mapping, 4, "tx:0 rz:0");  // all locked: not mapped
    EXPECT_FALSE(BaHasMappedDescendant(*t.head, mapping));
    EXPECT_FALSE(BaHasMappedDescendant(*t.leg, mapping));
    EXPECT_TRUE(BaHasMappedDescendant(*t.hips, mapping));
    BtDoubleLinkedList out;
    BaCollectTopMappedBodies(out, t.model, mapping);
    EXPECT_EQ(Ids(out), std::vector<std::string>{"spine"});
    t.model.collectTopMappedBodies(out, mapping);  // the member form
    EXPECT_EQ(Ids(out), std::vector<std::string>{"spine"});
    BaCollectTopMappedBodies(out, *t.spine, mapping);
    EXPECT_EQ(Ids(out), std::vector<std::string>{"head"});
    BaModelData empty;
    BaCollectTopMappedBodies(out, empty, mapping);
    EXPECT_EQ(out.count, 0);
    empty.collectTopMappedBodies(out, mapping);
    EXPECT_EQ(out.count, 0);
}

TEST(RetargetMotion, IdenticalModelsReproduceThePose) {
    Tree t;
    Transfer x;
    AddMap(x.oldMapping, 1, "tx:1 ty:2 tz:3 rx:4");
    AddMap(x.oldMapping, 2, "ry:5 rz:6");
    x.run(t.model, t.model);
    EXPECT_EQ(x.outMapping.numBodyMaps(), 2);
    ASSERT_NE(x.outMapping.bodyMap(1), nullptr);
    ASSERT_NE(x.outMapping.bodyMap(2), nullptr);
    EXPECT_EQ(maptest::Describe(*x.outMapping.bodyMap(1)), "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    EXPECT_EQ(maptest::Describe(*x.outMapping.bodyMap(2)), "tx:0 ty:0 tz:0 rz:7 ry:8 rx:9");
    EXPECT_EQ(x.outMotion.numSysVars, 9);
    ASSERT_EQ(x.outMotion.numFrames(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(x.outMotion.frame(k)->frameId, x.oldMotion.frame(k)->frameId);
        EXPECT_EQ(x.outMotion.frame(k)->count, 9);
        for (int id : {1, 2})
            ExpectNear(MapFrame(x.outMapping.bodyMap(id), *x.outMotion.frame(k)),
                       MapFrame(x.oldMapping.bodyMap(id), *x.oldMotion.frame(k)));
    }
}

TEST(RetargetMotion, IntoTheOldMotionItself) {
    Tree t;
    Transfer x;
    AddMap(x.oldMapping, 1, "tx:1 ty:2 tz:3 rx:4");
    AddMap(x.oldMapping, 2, "ry:5 rz:6");
    x.run(t.model, t.model);
    BaMapping outMapping;
    BaMotion motion = x.oldMotion;
    BaRetargetMotion(outMapping, motion, t.model, t.model, x.oldMapping, motion);
    EXPECT_TRUE(outMapping == x.outMapping);
    EXPECT_TRUE(motion == x.outMotion);
}

TEST(RetargetMotion, AnEmptyFrameSlotIsPassedOver) {
    Tree t;
    Transfer x;
    AddMap(x.oldMapping, 1, "tx:1 ty:2 tz:3 rx:4");
    AddMap(x.oldMapping, 2, "ry:5 rz:6");
    x.run(t.model, t.model);
    // The middle slot emptied by hand, into a fresh output and into one that holds frames.
    BaMotion holed = x.oldMotion;
    delete holed.frames.data[1];
    holed.frames.data[1] = nullptr;
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        BaMapping outMapping;
        BaMotion out;
        if (full) out = x.oldMotion;
        BaRetargetMotion(outMapping, out, t.model, t.model, x.oldMapping, holed);
        EXPECT_TRUE(outMapping == x.outMapping);
        ASSERT_EQ(out.numFrames(), 2);
        EXPECT_EQ(*out.frame(0), *x.outMotion.frame(0));
        EXPECT_EQ(*out.frame(1), *x.outMotion.frame(2));
    }
    // A copy passes the slot over too.
    BaMotion copy(holed);
    ASSERT_EQ(copy.numFrames(), 2);
    EXPECT_EQ(*copy.frame(1), *x.oldMotion.frame(2));
}

// How the body moves in the world: its rest global frame undone, then its posed one.
BtCoordSystem WorldMotion(const BaBody& body, const BaMapping& mapping, const BaFrame& frame) {
    BtCoordSystem rest, restInverse, posed, out;
    BaBodyBaseGlobalCoordSystem(rest, body);
    restInverse.setInverseOrthogonal(rest);
    BaBodyGlobalCoordSystem(posed, body, mapping, frame);
    out.setProduct(restInverse, posed);
    return out;
}

// The new model's spine and leg are turned otherwise: every body moves in the world as it
// did; the unmapped head (below the turned spine) and leg get maps, the leg values constant
// over the frames.
TEST(RetargetMotion, OtherBaseFramesKeepTheWorldMotion) {
    Tree oldT, newT;
    newT.spine->setBaseCoordSystem(Frame(Rot(0, 0.5f), BtPoint(0, 2, 1)));
    newT.leg->setBaseCoordSystem(Frame(Rot(1, 0.3f), BtPoint(1, -1, 0)));
    Transfer x;
    AddMap(x.oldMapping, 1, "rx:1 tz:2");
    AddMap(x.oldMapping, 2, "ry:3 rz:4 tx:5");
    x.run(newT.model, oldT.model);
    ASSERT_NE(x.outMapping.bodyMap(4), nullptr);
    EXPECT_EQ(maptest::Describe(*x.outMapping.bodyMap(1)), "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    EXPECT_EQ(maptest::Describe(*x.outMapping.bodyMap(4)), "tx:0 ty:0 tz:0 rz:16 ry:17 rx:18");
    for (int k = 0; k < 3; ++k) {
        for (int id = 1; id <= 4; ++id)
            ExpectNear(WorldMotion(*newT.model.bodies.data[id], x.outMapping, *x.outMotion.frame(k)),
                       WorldMotion(*oldT.model.bodies.data[id], x.oldMapping, *x.oldMotion.frame(k)), 1e-3f);
        ExpectNear(MapFrame(x.outMapping.bodyMap(4), *x.outMotion.frame(k)),
                   MapFrame(x.outMapping.bodyMap(4), *x.outMotion.frame(0)));
    }
}

// A body of the new model that the old one lacks gets no map.
TEST(RetargetMotion, ABodyTheOldModelLacksGetsNoMap) {
    Tree oldT, newT;
    newT.model.addBody(9, 1, "tail", Frame(Rot(2, 1.0f), BtPoint(0, 0, -1)));
    Transfer x;
    AddMap(x.oldMapping, 1, "rx:1");
    x.run(newT.model, oldT.model);
    EXPECT_EQ(x.outMapping.bodyMap(9), nullptr);
    EXPECT_EQ(x.outMapping.numBodyMaps(), 1);
    EXPECT_EQ(x.outMotion.numSysVars, 3);
}

}  // namespace

namespace {

// The old mapping given as the output: the maps the transfer adds are read from none of the
// maps it replaces, so the result is that of the same call into a copy of the old mapping,
// for a take numbered from its timecode.
TEST(RetargetMotion, IntoTheOldMappingItself) {
    Tree t;
    Transfer x;
    AddMap(x.oldMapping, 1, "tx:1 ty:2 tz:3 rx:4");
    AddMap(x.oldMapping, 2, "ry:5 rz:6");
    BaMotion take = x.oldMotion;
    for (int k = 0; k < take.frames.count; ++k) take.frames.data[k]->frameId = 86400 + k;
    const BaMapping old = x.oldMapping;
    BaMapping copy = x.oldMapping;
    BaMotion fromCopy;
    BaRetargetMotion(copy, fromCopy, t.model, t.model, x.oldMapping, take);
    BaMapping& same = x.oldMapping;
    BaMotion fromSame;
    BaRetargetMotion(same, fromSame, t.model, t.model, same, take);
    EXPECT_EQ(same.numBodyMaps(), copy.numBodyMaps());
    EXPECT_EQ(same.numSysVars, copy.numSysVars);
    for (int id : {1, 2}) {
        ASSERT_NE(same.bodyMap(id), nullptr);
        EXPECT_EQ(maptest::Describe(*same.bodyMap(id)), maptest::Describe(*copy.bodyMap(id)));
    }
    EXPECT_TRUE(fromSame == fromCopy);
    ASSERT_EQ(fromSame.numFrames(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fromSame.frame(k)->frameId, 86400 + k);
        for (int id : {1, 2})
            ExpectNear(MapFrame(same.bodyMap(id), *fromSame.frame(k)), MapFrame(old.bodyMap(id), *take.frame(k)));
    }
}

}  // namespace
