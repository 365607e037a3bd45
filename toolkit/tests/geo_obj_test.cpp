/*
 * Checks that transformedMeshes applies an object's placement to copies of its meshes while
 * meshes() keeps the object's own coordinates, and that BtTMeshData copies are deep. Strip
 * supplies two identical three-point meshes with swap flags, and the flags must come through the
 * transform unchanged.
 */
#include "toolkit/geo_obj.h"

#include <gtest/gtest.h>

namespace {

// A single strip of three points.
class Strip : public Bt_GeoObj {
public:
    Strip() {
        BtTMeshData d;
        d.points.setCount(3);
        d.points.data[0] = BtPoint(0, 0, 0);
        d.points.data[1] = BtPoint(1, 0, 0);
        d.points.data[2] = BtPoint(0, 1, 0);
        d.swapFlags.setCount(3);
        d.swapFlags.data[0] = 0;
        d.swapFlags.data[1] = 1;
        d.swapFlags.data[2] = 0;
        m_meshes.append(d);
        m_meshes.append(d);
    }
    const BtArray<BtTMeshData>& meshes() const override { return m_meshes; }

private:
    BtArray<BtTMeshData> m_meshes;
};

TEST(GeoObjTest, TransformedMeshesApplyThePlacement) {
    Strip s;
    // Until set, the placement is the identity.
    BtArray<BtTMeshData> same = s.transformedMeshes();
    ASSERT_EQ(same.count, 2);
    EXPECT_EQ(same.data[0].points.data[1], BtPoint(1, 0, 0));

    // A quarter turn about local Z takes (1,0,0) to (0,1,0); the origin at (5,0,0) then moves it
    // to about (5,1,0).
    s.placement.rotateLocalZ(1.5707964f);
    s.placement.setOrigin(BtPoint(5, 0, 0));
    const BtArray<BtTMeshData> moved = s.transformedMeshes();
    ASSERT_EQ(moved.count, 2);
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(moved.data[m].points.count, 3);
        const BtPoint& p = moved.data[m].points.data[1];
        EXPECT_NEAR(p.x, 5, 1e-6);
        EXPECT_NEAR(p.y, 1, 1e-6);
        ASSERT_EQ(moved.data[m].swapFlags.count, 3);
        EXPECT_EQ(moved.data[m].swapFlags.data[1], 1);
    }
    // The object's own strips stay in its own coordinates.
    EXPECT_EQ(s.meshes().data[0].points.data[1], BtPoint(1, 0, 0));
}

TEST(GeoObjTest, MeshDataCopies) {
    BtTMeshData a;
    a.points.setCount(2);
    a.points.data[1] = BtPoint(1, 2, 3);
    a.swapFlags.setCount(2, 1);
    // b must keep (1,2,3) after a changes, so the copy holds its own points.
    BtTMeshData b(a);
    a.points.data[1] = BtPoint(0, 0, 0);
    EXPECT_EQ(b.points.data[1], BtPoint(1, 2, 3));
    BtTMeshData c;
    c = b;
    EXPECT_EQ(c.swapFlags.count, 2);
    EXPECT_EQ(c.swapFlags.data[0], 1);
}

}  // namespace
