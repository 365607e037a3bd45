// Point closeness, array bounds and weighted centroid.
#include "toolkit/point_set.h"

#include <cmath>
#include <limits>

bool BtPoint::isClose(const BtPoint& other) const {
    // Differences in float, compared in double; a NaN difference fails every test.
    const double dx = std::fabs(x - other.x);
    const double dy = std::fabs(y - other.y);
    const double dz = std::fabs(z - other.z);
    return dx <= 0.0001 && dy <= 0.0001 && dz <= 0.0001;
}

void BtPointArrayBounds(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax,
                        const BtArray<BtPoint>& points) {
    // Computed aside and stored at the end: an output may be a coordinate of the points.
    const float big = std::numeric_limits<float>::max();
    float x0 = big, y0 = big, z0 = big;
    float x1 = -big, y1 = -big, z1 = -big;
    for (int i = 0; i < points.count; ++i) {
        const BtPoint& p = points.data[i];
        if (p.x < x0) x0 = p.x;
        if (p.x > x1) x1 = p.x;
        if (p.y < y0) y0 = p.y;
        if (p.y > y1) y1 = p.y;
        if (p.z < z0) z0 = p.z;
        if (p.z > z1) z1 = p.z;
    }
    *xmin = x0;
    *xmax = x1;
    *ymin = y0;
    *ymax = y1;
    *zmin = z0;
    *zmax = z1;
}

void BtWeightedCentroid(BtPoint& out, const BtArray<BtPoint>& points, const BtFloatArray& weights) {
    BtPoint sum(0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    // Only points that have a weight take part, so a short weight array is never overrun.
    const int n = points.count < weights.count ? points.count : weights.count;
    for (int i = 0; i < n; ++i) {
        const float w = weights.data[i];
        sum.x += w * points.data[i].x;
        sum.y += w * points.data[i].y;
        sum.z += w * points.data[i].z;
        total += w;
    }
    out.set(sum.x / total, sum.y / total, sum.z / total);
}
