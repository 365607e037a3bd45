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
bool BaInterpolatedFrame(BaFrame& out, const BaMotion& motion, const BaAnimMapping& mapping, int firstId, int lastId,
                         const BtInterpCurve* curve, float t);
