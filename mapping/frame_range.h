// Copying ranges of frames between motions, with or without renumbering, and the frame
// at a fraction of a frame range.
#pragma once

class BaAnimMapping;
class BaFrame;
class BaMotion;
class BtInterpCurve;

// Appends to out copies of in's frames from fromId through toId in order, ids kept (an
// absent fromId starts at the next frame after it; of frames sharing an id the first is
// copied). Returns the id of the first frame after toId, or -1.
int BaCopyFrameRange(BaMotion& out, const BaMotion& in, int fromId, int toId);
// Appends to out copies of in's frames from fromId to the end, the first renumbered to
// toId and the following ones keeping their id spacing. Both ids end at -1 and a value
// without use.
void BaCopyFramesShifted(int& fromId, const BaMotion& in, int& toId, BaMotion& out);
// The frame at fraction t (eased through curve when given) of firstId..lastId: a copy of
// frame d = the truncated position, interpolated towards frame d + 1 by the remainder.
// False, with out unchanged, when frame d or a needed frame d + 1 is missing.
// A t that is the single-precision value of a fraction p/q with q below 4096 (i / n of a
// resample) stands for that fraction: a position on a frame or half-way between two frames
// in exact arithmetic is taken as such, not a rounding error off it.
bool BaInterpolatedFrame(BaFrame& out, const BaMotion& motion, const BaAnimMapping& mapping, int firstId, int lastId,
                         const BtInterpCurve* curve, float t);
// The same at the fraction numerator / denominator of the range, given exactly (both whole
// numbers or single-precision values, denominator above 0), as resampling knows it.
bool BaInterpolatedFrameAt(BaFrame& out, const BaMotion& motion, const BaAnimMapping& mapping, int firstId, int lastId,
                           const BtInterpCurve* curve, double numerator, double denominator);

// The fraction a single-precision value of 0..1 stands for, as numerator / denominator: the
// simplest fraction p/q (q below 4096) whose single-precision value it is or, for the value
// of a curve (which rounds on its way), one within 2^-22 of it; else the value itself over 1.
void BaExactFraction(float t, bool curveValue, double* numerator, double* denominator);
// The position firstId + (lastId - firstId) * numerator / denominator split into a whole
// frame and a weight towards the next (0 <= weight < 1), the weight exact where the
// fraction is (0 on a frame, 0.5 half-way); false when the position names no int frame.
bool BaSplitRangePosition(int firstId, int lastId, double numerator, double denominator, int* frame, float* weight);
