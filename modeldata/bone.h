// Bones of the model data ('B' record of the v1 file) and the two end rings that draw and
// bound a bone.
#pragma once

#include <iosfwd>

#include "toolkit/array.h"
#include "toolkit/point.h"

struct BaBone {
    int bodyId = -1;
    int materialId = 0;
    BtPoint start;  // end points in the body's frame
    BtPoint end;

    // The record after its letter. Failures are posted on the global message list; false on
    // an error.
    bool read(std::istream& in);
    // The whole record, letter included, numbers in the stream's current format.
    bool write(std::ostream& out) const;

    // Bounds of the two rings of BaBuildBoneRings.
    void boundingBox(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax, float radius,
                     int sides) const;
};

// The bounds of the bone's two rings, as BaBone::boundingBox gives them.
void BaBoneBoundingBox(const BaBone& bone, float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax,
                       float radius, int sides);

// The rings of `sides` points at both ends: out holds 2·sides points, the start ring first.
// A bone shorter than 1e-5 gets rings of 1.5·radius, pushed 1.5·radius apart along z.
void BaBuildBoneRings(BtDArray<BtPoint>& out, const BtPoint& start, const BtPoint& end, int sides, float radius);
