// Helpers over arrays of points: the bounds of a possibly empty array and the weighted
// centroid. The closeness test of two points is BtPoint::isClose (toolkit/point.h).
#pragma once

#include "toolkit/array.h"
#include "toolkit/point.h"

// Minima start at the largest finite float (3.4028235e38), maxima at its negative, then
// follow the points; an empty array leaves those starting values.
void BtPointArrayBounds(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax,
                        const BtArray<BtPoint>& points);

// Sum of weight[i]·point[i] divided component by component by the sum of the weights,
// accumulated in float in index order. The weights must be at least as many as the points;
// a zero weight sum gives non-finite components.
void BtWeightedCentroid(BtPoint& out, const BtArray<BtPoint>& points, const BtFloatArray& weights);
