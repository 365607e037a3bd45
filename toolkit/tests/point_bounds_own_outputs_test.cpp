// BtPointArrayBounds with outputs that are coordinates of the points it reads: the result
// is the one of a separate copy.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/array.h"
#include "toolkit/point.h"
#include "toolkit/point_set.h"

namespace point_bounds_own {

// Three points whose extremes come from different points: x min 1 and max 3 from points 0 and 1, y
// min −1 and max 5 from points 1 and 0, z min −2 and max 4 from points 0 and 2.
BtArray<BtPoint> points() {
    BtArray<BtPoint> p(3);
    p.data[0] = BtPoint(1, 5, -2);
    p.data[1] = BtPoint(3, -1, 0);
    p.data[2] = BtPoint(2, 2, 4);
    return p;
}

// The six outputs, each either a local or a coordinate of the points.
using Outputs = std::function<void(BtArray<BtPoint>& p, float* local, float* out[6])>;

// One case: its name for the trace and how it places the six outputs.
struct Row {
    const char* name;
    Outputs place;
};

TEST(PointBoundsOwnOutputs, SameAsOnACopy) {
    const Row rows[] = {
        {"every output a coordinate",
         [](BtArray<BtPoint>& p, float*, float* out[6]) {
             out[0] = &p.data[0].x;
             out[1] = &p.data[1].x;
             out[2] = &p.data[0].y;
             out[3] = &p.data[1].y;
             out[4] = &p.data[0].z;
             out[5] = &p.data[1].z;
         }},
        {"xmin the first point's x",
         [](BtArray<BtPoint>& p, float* local, float* out[6]) {
             // All six outputs start in the local floats; only the next line points one of them
             // into the array.
             for (int i = 0; i < 6; ++i) out[i] = local + i;
             out[0] = &p.data[0].x;
         }},
        {"zmax the last point's z",
         [](BtArray<BtPoint>& p, float* local, float* out[6]) {
             for (int i = 0; i < 6; ++i) out[i] = local + i;
             out[5] = &p.data[2].z;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // own is both read and written by the same call; copy gets the same output placement but
        // is not read, while source, an untouched set of the same points, is what copy's call
        // reads.
        BtArray<BtPoint> own = points(), copy = points(), source = points();
        float ownLocal[6] = {}, copyLocal[6] = {};
        float* ownOut[6];
        float* copyOut[6];
        r.place(own, ownLocal, ownOut);
        r.place(copy, copyLocal, copyOut);
        BtPointArrayBounds(ownOut[0], ownOut[1], ownOut[2], ownOut[3], ownOut[4], ownOut[5], own);
        BtPointArrayBounds(copyOut[0], copyOut[1], copyOut[2], copyOut[3], copyOut[4], copyOut[5], source);
        // xmin, xmax, ymin, ymax, zmin and zmax of the three points.
        const float expected[6] = {1, 3, -1, 5, -2, 4};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(*ownOut[i], *copyOut[i]) << i;
            EXPECT_EQ(*copyOut[i], expected[i]) << i;
        }
        // Both arrays received the same results at the same places, so their coordinates must
        // agree afterwards.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(own.data[i].x, copy.data[i].x) << i;
            EXPECT_EQ(own.data[i].y, copy.data[i].y) << i;
            EXPECT_EQ(own.data[i].z, copy.data[i].z) << i;
        }
    }
}

}  // namespace point_bounds_own
