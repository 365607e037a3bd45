// BtCatmullRomSpline<T>: a Catmull-Rom spline with non-uniform knots through key values,
// built from parabolas through three neighbouring keys; instantiated for coordinate
// systems (rotation along the geodesic, translation per axis).
#pragma once

#include "toolkit/array.h"
#include "toolkit/interpolation.h"
#include "toolkit/matrix.h"

// The two interpolations a spline of T needs; overloads for other types go beside these.
inline void BtSplineLerp(BtCoordSystem& out, const BtCoordSystem& a, const BtCoordSystem& b, float t) {
    BtCoordSystemLerp(&out, a, b, t);
}
inline void BtSplineQuad(BtCoordSystem& out, const BtCoordSystem& p0, const BtCoordSystem& p1, const BtCoordSystem& p2,
                         float k0, float k1, float k2, float t) {
    BtCoordSystemQuadInterp(&out, p0, p1, p2, k0, k1, k2, t);
}

template <class T>
class BtCatmullRomSpline {
public:
    BtDArray<float> knots;     // ascending key parameters
    const BtArray<T>* points;  // the caller's key values, not owned; outlives the spline

    BtCatmullRomSpline(const BtArray<float>& knotsIn, const BtArray<T>& pointsIn) : knots(knotsIn), points(&pointsIn) {}

    // Called on each partial value of a blended segment; nothing for coordinate systems.
    // Declared before the destructor, which keeps the virtual slots in that order.
    virtual void adjust(T& /*value*/, float /*t*/) {}
    virtual ~BtCatmullRomSpline() = default;

    // The value at t. It passes through every key, follows the parabola through the first
    // (last) three keys before the second (after the second-to-last) key, and blends the
    // two parabolas through each inner segment's neighbours; outside the keys the end
    // parabolas extrapolate. Needs a key; without one out is left alone. The window is
    // found by binary search.
    void evaluate(float t, T& out) {
        // No points (the field emptied by hand) is no key.
        int n = !points ? 0 : (knots.count < points->count ? knots.count : points->count);
        if (n <= 0) return;
        const float* k = knots.data;
        const T* p = points->data;
        if (n == 1) {
            out = p[0];
            return;
        }
        if (n == 2) {
            BtSplineLerp(out, p[0], p[1], (t - k[0]) / (k[1] - k[0]));
            return;
        }
        if (n == 3) {
            BtSplineQuad(out, p[0], p[1], p[2], k[0], k[1], k[2], t);
            return;
        }
        int first;
        if (t <= k[2]) {
            first = 0;
        } else if (t >= k[n - 3]) {
            first = n - 4;
        } else {
            // The last j in 2 .. n-4 with k[j] <= t: at a shared knot the later window wins.
            int lo = 2, hi = n - 4;
            while (lo < hi) {
                int mid = lo + (hi - lo + 1) / 2;
                if (k[mid] <= t)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            first = lo - 1;
        }
        evaluateWindow(first, t, out);
    }

private:
    void evaluateWindow(int a, float t, T& out) {
        const float* k = knots.data;
        const T* p = points->data;
        int b = a + 1, c = a + 2, d = a + 3;
        if (t < k[b]) {
            BtSplineQuad(out, p[a], p[b], p[c], k[a], k[b], k[c], t);
        } else if (t > k[c]) {
            BtSplineQuad(out, p[b], p[c], p[d], k[b], k[c], k[d], t);
        } else {
            T q1, q2;
            BtSplineQuad(q1, p[a], p[b], p[c], k[a], k[b], k[c], t);
            adjust(q1, t);
            BtSplineQuad(q2, p[b], p[c], p[d], k[b], k[c], k[d], t);
            adjust(q2, t);
            BtSplineLerp(out, q1, q2, (t - k[b]) / (k[c] - k[b]));
        }
    }
};

extern template class BtCatmullRomSpline<BtCoordSystem>;
