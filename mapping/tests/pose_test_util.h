// Helpers of the pose-math tests: elementary frames, a small model tree, body maps from a
// compact text, and comparisons of frames within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mapping/anim_mapping.h"
#include "mapping/frame.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

namespace posetest {

inline BtCoordSystem Translation(float x, float y, float z) {
    BtCoordSystem cs;
    cs.setDiagonal(1.0f);
    cs.setOrigin(BtPoint(x, y, z));
    return cs;
}

// The row-form rotation about axis 0, 1 or 2.
inline BtMatrix3x3 Rot(int axis, float a) {
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    if (axis == 0) r.rotateLocalX(a);
    if (axis == 1) r.rotateLocalY(a);
    if (axis == 2) r.rotateLocalZ(a);
    return r;
}

inline BtCoordSystem Frame(const BtMatrix3x3& r, const BtPoint& o) {
    BtCoordSystem cs;
    cs.setRotationAndOrigin(r, o);
    return cs;
}

inline BtCoordSystem Product(const BtCoordSystem& a, const BtCoordSystem& b) {
    BtCoordSystem out;
    out.setProduct(a, b);
    return out;
}

inline BtMatrix3x3 Product(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    BtMatrix3x3 out;
    out.setProduct(a, b);
    return out;
}

// Adds a body map on the chain text ("tx:1 rz:2 ...") for the body id and returns it.
inline BaUnlockedBodyMap* AddMap(BaMapping& mapping, int bodyId, const std::string& chain) {
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    maptest::AppendDofs(*map, chain);
    mapping.adoptBodyMap(map);
    return map;
}

// The angle between two rotations.
inline float RotationDistance(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    BtMatrix3x3 bt, d;
    bt.setTranspose(b);
    d.setProduct(a, bt);
    float trace = d.m[0][0] + d.m[1][1] + d.m[2][2];
    float c = (trace - 1.0f) / 2.0f;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
}

inline void ExpectNear(const BtCoordSystem& a, const BtCoordSystem& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
}

inline void ExpectNear(const BtMatrix3x3& a, const BtMatrix3x3& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
}

inline void ExpectNear(const BtPoint& a, const BtPoint& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A model tree: 0 root; 1 hips (root child); 2 spine and 4 leg under hips; 3 head under
// spine. Base frames translate by distinct amounts and the spine also turns.
struct Tree {
    BaModelData model;
    BaBody* hips;
    BaBody* spine;
    BaBody* head;
    BaBody* leg;

    Tree() {
        model.addRootBody();
        hips = model.addBody(1, 0, "hips", Translation(0, 10, 0));
        BtCoordSystem spineBase = Frame(Rot(2, 0.3f), BtPoint(0, 2, 1));
        spine = model.addBody(2, 1, "spine", spineBase);
        head = model.addBody(3, 2, "head", Translation(0, 3, 0));
        leg = model.addBody(4, 1, "leg", Translation(1, -1, 0));
    }
};

inline BaFrame ZeroFrame(int numValues) {
    BaFrame f(1, numValues);
    f.setAllValues(0.0f);
    return f;
}

}  // namespace posetest
