// Motion editing outside the animated model: interpolating and splining one body (and its
// descendants) between frames of a motion, five-frame smoothing of one body, and the pivot
// and reflection of coordinate systems that the edits use. The edits of an animation's own
// motion are members of BagAnim.
#pragma once

#include "toolkit/array.h"

class BaAnimMapping;
class BaMotion;
class BaReadOnlyBodyMapWrapper;
class BagBody;
class BtCoordSystem;
class BtInterpCurve;
class BtPoint;

// Every frame strictly between frames a and b gets the view's values interpolated between
// them, at (id - a) / (b - a), eased when a curve is given. Nothing when a or b is missing.
void BagInterpolateBodyBetween(BaMotion* motion, int a, int b, const BaReadOnlyBodyMapWrapper& view,
                               const BtInterpCurve* easing);
// The same for the body and, when recursive, every mapped descendant (views with the
// mapping's held variables).
void BagInterpolateBodyTreeBetween(BagBody* body, BaMotion* motion, const BaAnimMapping* mapping, int a, int b,
                                   bool recursive, const BtInterpCurve* easing);
// BaSplineBodyMotion over the key frames for the body and, when recursive, every mapped
// descendant.
void BagSplineBodyTree(BagBody* body, BaMotion* motion, const BaAnimMapping* mapping, const BtArray<int>& keyFrames,
                       bool recursive);
// cs made to act about the pivot. One form serves callers that pass the pivot by value as
// well: a second overload taking it by value would make every call ambiguous, and out is
// written only after cs and the pivot are read.
void BagPivotCoordSystem(BtCoordSystem& out, const BtCoordSystem& cs, const BtPoint& pivot);
// The step after a then b continued: rotation Rb·Raᵀ·Rb, origin 2·ob - oa.
void BagReflectCoordSystem(BtCoordSystem& out, const BtCoordSystem& a, const BtCoordSystem& b);
// Five-frame smoothing of the view's body from source into target, for every frame b from
// first + 2 while b + 1 < last; b is passed over when source frames b - 2 .. b + 2 or target
// frame b are missing. Frames first, first + 1, last - 1 and last are not changed.
void BagSmoothBodyFrames(BaMotion* target, const BaMotion* source, int first, int last,
                         const BaReadOnlyBodyMapWrapper& view);
