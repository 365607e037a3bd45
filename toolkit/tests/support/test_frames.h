// Point and frame arithmetic of the geometry tests, written as values: a point carried
// through a frame, and the product of two frames.
#pragma once

#include "toolkit/matrix.h"
#include "toolkit/point.h"

namespace testframes {

// p carried through m (a point: m's origin moves it).
inline BtPoint through(const BtPoint& p, const BtCoordSystem& m) {
    BtPoint out;
    BtTransformPoint(&out, p, m);
    return out;
}

// a·b, the full product (setProduct's).
inline BtCoordSystem product(const BtCoordSystem& a, const BtCoordSystem& b) {
    BtCoordSystem out;
    out.setProduct(a, b);
    return out;
}

}  // namespace testframes
