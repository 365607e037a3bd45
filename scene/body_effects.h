// The frame inversion that posing a scene body's skinned vertices uses.
#pragma once

#include "toolkit/matrix.h"

// p := its coordinates in the frame: ((d·r0)/(r0·r0), (d·r1)/(r1·r1), (d·r2)/(r2·r2)) with
// d = p − origin. Inverts a frame whose axes are orthogonal but may be scaled.
void BagToFrameCoords(BtPoint& p, const BtCoordSystem& frame);
