// Motion-level timecode: restriping the master timecode of a motion from a timecode clock
// fitted to the timecodes it already carries. The per-stream operations (stream names,
// timecode ranges, sub-frame fraction estimates) are members of BaMotion.
#pragma once

#include "mapping/motion.h"
#include "toolkit/message_list.h"

// Replaces every frame's master timecode by that of the clock that most frames agree
// with. closeness >= 0 first requires every frame to lie within that many timecode
// frames of the clock. A frameRate of 0 is taken from the motion. On failure the errors
// are on list and nothing has changed.
bool BaMotionRestripeTimecode(BaMotion& motion, int closeness, BtMessageList& list, float timecodeRate,
                              float frameRate);
