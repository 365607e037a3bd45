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
// frames after bFrom until a reaches aTo, then b's following frames numbered on with b's
// spacing; every frame carries the larger number of values of the two motions, and out
// keeps a's kind and properties. out may be a or b. When a has
// no frame to continue from, b's frames go on from the id after the last one written. The
// callback (animation, out, user data, frame id) is asked before each cross-faded frame;
// false stops the blend, which returns false. False also, with an error posted and out
// emptied, when b's frames would be numbered outside 1 to the largest frame id. Of
// frames sharing an id after aFrom only the first takes part. The mapping may
// be null (values then blend linearly).
bool BagBlendMotions(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom, const BaAnimMapping* mapping,
                     BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation, void* userData,
                     const BtInterpCurve* easing);

// BaResampledFrameCount: the frames that cover first..last at a step changing evenly from
// startStep to endStep.
int BagResampledFrameCount(int first, int last, float startStep, float endStep);
