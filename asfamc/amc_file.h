// Whole AMC motion files: loading (with dropping of samples), loading the first sample
// only, and saving through the toolkit's file replacement. BaAMCMotion::read, write and
// checkValues are defined with them.
#pragma once

#include "asfamc/amc_motion.h"
#include "toolkit/message_list.h"

// Reads an AMC file (compressed names through their decompressor). Failures are errors
// on the global list.
void BaAMCLoad(BaAMCMotion& motion, const char* path, float dropFraction = 0.0f);
void BaAMCLoadFirstSample(BaAMCMotion& motion, const char* path);
// Writes an AMC file. Every value and the group counts are checked first; on any failure
// the file of that name stays as it was. Failures are added to `messages`.
void BaAMCSave(const BaAMCMotion& motion, const char* path, BtMessageList& messages);
