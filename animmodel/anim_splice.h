// The free functions of splicing and resampling animated models' motions: the cross-fade of
// one motion into another and the frame count of an easing step. The BagAnim operations
// over a tree of animations (spliceMotion, copyMotionRange, the resampling entry points and
// the motion snapshots) are declared with the class in animmodel/anim.h.
#pragma once

#include "animmodel/anim.h"

class BaAnimMapping;
class BaMotion;
class BtInterpCurve;

// out = a's frames up to aFrom, then a cross-fade from a's frames after aFrom into b's
// until a reaches aTo, then b's following frames. b stays in step with the fade: its frame
// bFrom + k plays at aFrom + k (where b has no frame there, its pose between its neighbouring
// frames fades in), so its spacing is kept and a gap in a, or an aFrom before a's first frame,
// moves nothing of b; b's frames that would play below frame 1 are left out. Every frame
// carries the larger number of values of the two motions, and out keeps a's kind and
// properties (b's frames play at a's frame rate): a property b holds otherwise is named, one
// only b holds goes to out. out may be a or b (it is then left as it was when the blend fails). The callback
// (animation, out, user data, frame id) is asked before each cross-faded frame; false stops the
// blend, which returns false. False also, with an error posted and out emptied, when b's
// frames would be numbered beyond the largest frame id, or the easing curve gives a weight
// that is not a number. Of frames sharing an id after aFrom only the first takes part. The
// mapping may be null (values then blend linearly).
bool BagBlendMotions(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom, const BaAnimMapping* mapping,
                     BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation, void* userData,
                     const BtInterpCurve* easing);

// BaResampledFrameCount: the frames that cover first..last at a step changing evenly from
// startStep to endStep.
int BagResampledFrameCount(int first, int last, float startStep, float endStep);
