// Bones: prism geometry and draw arrays for several side counts, coincident ends, copies
// with their own geometry, bounds for another radius and the clearing of a rebuild.
#include <gtest/gtest.h>

#include <cmath>

#include "modeldata/bone.h"
#include "scene/bone.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"

namespace {

TEST(Bone, PrismGeometryBySideCount) {
    struct Case {
        int sides;
        int vertices, polygons, corners, triangles, capCorners;
    };
    const Case cases[] = {
        {4, 8, 6, 24, 12, 4}, {3, 6, 5, 18, 8, 3},    {2, 6, 5, 18, 8, 3},  // fewer than three sides are built as three
        {0, 6, 5, 18, 8, 3},  {8, 16, 10, 48, 28, 8},
    };
    for (const Case& c : cases) {
        BagBone bone(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
        bone.sides = c.sides;
        bone.rebuildGeometry();
        EXPECT_EQ(bone.cornerCount, c.vertices) << c.sides;
        ASSERT_EQ(bone.polygons.count, c.polygons) << c.sides;
        EXPECT_EQ(bone.arrays.positions.count, 3 * c.corners) << c.sides;
        EXPECT_EQ(bone.arrays.normals.count, 3 * c.corners) << c.sides;
        EXPECT_EQ(bone.arrays.triangleCount, c.triangles) << c.sides;
        EXPECT_EQ(bone.arrays.indices.count, 3 * c.triangles) << c.sides;
        EXPECT_EQ(bone.polygons.data[0]->vertexCount(), c.capCorners);
        EXPECT_EQ(bone.polygons.data[1]->vertexCount(), c.capCorners);
        for (int i = 2; i < bone.polygons.count; ++i) EXPECT_EQ(bone.polygons.data[i]->vertexCount(), 4);
    }
}

TEST(Bone, FacesPointOutwardAndBoundsHoldTheRings) {
    BagBone bone(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
    bone.rebuildGeometry();
    EXPECT_NEAR(bone.polygons.data[0]->normal.z, -1.0f, 1e-5f);  // start cap looks back
    EXPECT_NEAR(bone.polygons.data[1]->normal.z, 1.0f, 1e-5f);   // end cap forward
    for (int i = 2; i < bone.polygons.count; ++i) {
        const BagPolygon& side = *bone.polygons.data[i];
        BtPoint middle = (*side.vertices[0] + *side.vertices[2]) * 0.5f;
        EXPECT_GT(side.normal.dot(BtPoint(middle.x, middle.y, 0)), 0.0f) << i;
    }
    // Corners at (j + 0.5)·90° of radius 0.15.
    const float r = 0.15f * std::sqrt(0.5f);
    EXPECT_NEAR(bone.minX(), -r, 1e-5f);
    EXPECT_NEAR(bone.maxX(), r, 1e-5f);
    EXPECT_NEAR(bone.minY(), -r, 1e-5f);
    EXPECT_NEAR(bone.maxY(), r, 1e-5f);
    EXPECT_NEAR(bone.minZ(), 0.0f, 1e-6f);
    EXPECT_NEAR(bone.maxZ(), 1.0f, 1e-6f);
    float b[6];
    bone.boundsFor(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], 0.3f, 4);
    EXPECT_NEAR(b[0], -2 * r, 1e-5f);
    EXPECT_NEAR(b[1], 2 * r, 1e-5f);
    EXPECT_NEAR(bone.maxX(), r, 1e-5f);  // unchanged
}

TEST(Bone, CoincidentEndsStillGiveAPrism) {
    BagBone bone(BtPoint(1, 2, 3), BtPoint(1, 2, 3));
    bone.rebuildGeometry();
    EXPECT_EQ(bone.cornerCount, 8);
    EXPECT_EQ(bone.arrays.triangleCount, 12);
    EXPECT_GT(bone.maxZ() - bone.minZ(), 0.0f);
    EXPECT_LE(bone.minX(), 1.0f);
    EXPECT_GE(bone.maxX(), 1.0f);
    for (int i = 0; i < bone.arrays.normals.count; ++i) EXPECT_TRUE(std::isfinite(bone.arrays.normals.data[i]));
}

TEST(Bone, CopiesHaveTheirOwnGeometry) {
    BagMaterial material;
    BagBone bone(BtPoint(0, 0, 0), BtPoint(1, 0, 0));
    bone.material = &material;
    bone.sides = 5;
    bone.rebuildGeometry();
    bone.overrideMaterial = &material;
    bone.colour.set(0x123456);
    BagBone copy(bone);
    EXPECT_EQ(copy.sides, 5);
    EXPECT_EQ(copy.material, &material);
    EXPECT_EQ(copy.overrideMaterial, nullptr);
    EXPECT_TRUE(copy.colour.isUnset());
    ASSERT_EQ(copy.polygons.count, bone.polygons.count);
    EXPECT_NE(copy.polygons.data[0], bone.polygons.data[0]);
    EXPECT_NE(copy.polygons.data[0]->vertices[0], bone.polygons.data[0]->vertices[0]);
    EXPECT_EQ(*copy.polygons.data[0]->vertices[0], *bone.polygons.data[0]->vertices[0]);
    EXPECT_EQ(copy.polygons.data[3]->material, &material);

    // Bones are held by value in arrays that grow.
    BtArray<BagBone> bones;
    for (int i = 0; i < 5; ++i) bones.append(bone);
    EXPECT_EQ(bones.data[4].polygons.count, 7);
    EXPECT_EQ(bones.data[0].polygons.data[0]->vertices[0], &bones.data[0].vertices[4]);
}

TEST(Bone, SetEndsRebuildsAndDropsTheOverride) {
    BagMaterial material;
    BaBone model;
    model.start = BtPoint(0, 0, 0);
    model.end = BtPoint(0, 2, 0);
    BagBone bone;
    bone.overrideMaterial = &material;
    bone.setEnds(model);
    EXPECT_EQ(bone.overrideMaterial, nullptr);
    EXPECT_EQ(bone.end, BtPoint(0, 2, 0));
    EXPECT_NEAR(bone.maxY(), 2.0f, 1e-6f);
    EXPECT_FALSE(bone.hasVertexEffects());
    bone.clearGeometry();
    EXPECT_EQ(bone.polygons.count, 0);
    EXPECT_EQ(bone.cornerCount, 0);
}

// A side count whose rings no int can count leaves an empty prism: nothing of the prism
// built before (at other ends) is drawn or bounds the bone; a sound count builds it again.
TEST(Bone, ASideCountTheRingsRefuseLeavesAnEmptyPrism) {
    for (const int sides : {0x40000000, 0x7fffffff}) {
        SCOPED_TRACE(sides);
        BagBone bone(BtPoint(5, 5, 5), BtPoint(6, 5, 5));
        bone.rebuildGeometry();
        ASSERT_EQ(bone.arrays.triangleCount, 12);
        bone.start = BtPoint(0, 0, 0);
        bone.end = BtPoint(0, 0, 2);
        bone.sides = sides;
        bone.rebuildGeometry();
        EXPECT_EQ(bone.polygons.count, 0);
        EXPECT_EQ(bone.cornerCount, 0);
        EXPECT_EQ(bone.arrays.triangleCount, 0);
        EXPECT_EQ(bone.arrays.indices.count, 0);
        EXPECT_EQ(bone.arrays.positions.count, 0);
        EXPECT_EQ(bone.arrays.normals.count, 0);
        const float expected[6] = {0, 0, 0, 0, 0, 2};
        const float got[6] = {bone.minX(), bone.minY(), bone.minZ(), bone.maxX(), bone.maxY(), bone.maxZ()};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], expected[i]) << i;
        bone.sides = 4;
        bone.rebuildGeometry();
        EXPECT_EQ(bone.arrays.triangleCount, 12);
        EXPECT_NEAR(bone.maxZ(), 2.0f, 1e-6f);
    }
}

}  // namespace

namespace bone_corner_count_edits {

// The corner count is public: raised by hand past the owned corners, a walk over the
// corners reads no further than the block (run under valgrind or the address sanitizer to
// see the reads); lowered, it walks fewer; a rebuild gives it back.
TEST(Bone, ACornerCountEditedByHandStaysInsideTheCorners) {
    for (const int edited : {1000, 3, 0, -2}) {
        SCOPED_TRACE(edited);
        BagBone bone(BtPoint(0, 0, 0), BtPoint(1, 0, 0));
        bone.sides = 4;
        bone.rebuildGeometry();
        ASSERT_EQ(bone.cornerCount, 8);
        bone.vertices[0].addEffect(new BagVertexFlex2Effect(0.5f, 7));
        bone.cornerCount = edited;
        bone.replaceFlex2BodyId(7, 9);
        BagBone moved(std::move(bone));
        moved.replaceFlex2BodyId(9, 11);
        moved.rebuildGeometry();
        EXPECT_EQ(moved.cornerCount, 8);
    }
}

}  // namespace bone_corner_count_edits
