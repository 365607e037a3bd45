// Small glyphs for coordinate axes: a flat lit triangle and a 3-D arrow with optional head
// and label.
#pragma once

#include "toolkit/point.h"

// out = p / |p| for any finite size of p (no overflow or underflow on the way); a zero
// vector, or one with a NaN component, gives a zero vector.
void BgUnitVector(const BtPoint& p, BtPoint* out);
// A flat, lit triangle with the normal of (c − b) × (a − b).
void BgDrawTriangle(const BtPoint& a, const BtPoint& b, const BtPoint& c);

// An arrow filled in by the caller.
struct BgArrow {
    float length = 0.0f;  // for the caller; drawing does not read it
    BtPoint origin;       // the tail
    BtPoint labelPosition;
    float halfWidth = 0.0f;  // of the shaft; the head is four times as wide
    const char* label = nullptr;
    int hasHead = 0;
    int lineWidth = 0;  // not 0: the shaft is a line of this width; 0: a solid shaft
    BtPoint direction;  // tail to tip

    // The shaft ends at 0.8 of the direction when there is a head, which reaches to 1.0.
    // The label goes through the layer's text hook, in white.
    void draw() const;
};
