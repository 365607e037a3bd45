// The body scaling file ("Zan Graphic Scaling File"): its header check and the version of a
// file by path. The set's read, load, write and save are members of BaBodyScalingSet.
#pragma once

#include <iosfwd>

#include "animation/body_scaling.h"

// The version written and the only one read.
constexpr float BaBodyScalingVersion = 1.0f;

// Checks the identifier line and the version line and leaves the stream after the version
// line; the version goes to *version when it is not null. Errors on the global list.
bool BaBodyScalingReadHeader(std::istream& in, float* version);
// Opens the file and checks its header, handing out the version.
bool BaBodyScalingFileVersion(const char* path, float* version);
