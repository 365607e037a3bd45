// Interpolation of whole frames between two frames, and of the values one body map drives.
#pragma once

class BaFrame;
class BaMapping;
class BaReadOnlyBodyMapWrapper;

// The part of BaFrameInterpolate for one body map: translations and combinations
// linearly, rotations along the geodesic when the chain has three rotation DOFs on three
// axes (else linearly), scales linearly, numeric attributes in double precision.
// w = 0 gives a, w = 1 gives b.
void BaInterpolateBodyMapValues(float w, BaFrame& out, const BaFrame& a, const BaFrame& b,
                                const BaReadOnlyBodyMapWrapper& view);
// out's values a·(1 - w) + w·b (values of out beyond a's or b's count stay), then every
// body map of the mapping through BaInterpolateBodyMapValues. Without mergeTags the tags
// and master timecode come from the nearer frame (b from w = 0.5 on, and for a NaN);
// with it the tags of a and b are merged in, attribute tags excepted (when out is a or b,
// into out's tags emptied first, so that the input's own do not stand twice). When both frames
// have a master timecode, out's is the interpolated one.
void BaFrameInterpolate(float w, BaFrame& out, const BaFrame& a, const BaFrame& b, const BaMapping& mapping,
                        bool mergeTags);
