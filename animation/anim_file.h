// The animation file ("Zan Animation File"): its header, unit words, skin sections and
// path lines. The composition's own read and write operations are members of BaAnimData.
#pragma once

#include <iosfwd>

#include "animation/anim_data.h"

// The identifier line and "v" with version 1.0 (1, 1.0, 1.00). False with the reason
// posted when the stream holds another file or version; the number read goes to
// *version when that is not null.
bool BaAnimReadHeader(std::istream& in, float* version);
// "SkeletonUnits" 0, "Centimeters" 1, "Inches" 2 (trailing white space ignored); any
// other text posts "Invalid value for <keyword>." and gives 0.
int BaAnimParseUnits(const char* value, const BtStr& keyword);
// A SKIN section and its NAME_FILTER block, read into the skin.
void BaAnimReadSkin(std::istream& in, BaASFSkin& skin);
void BaAnimReadNameFilter(std::istream& in, BaASFSkin& skin);

// Two blanks per level.
void BaAnimWriteIndent(std::ostream& out, int level);
void BaAnimWriteSkin(std::ostream& out, const BaASFSkin& skin, int level);
// The units word and a line end; nothing at all for another code.
void BaAnimWriteUnits(std::ostream& out, int units);
// The path, a leading data directory written as "$" and its variable, and a line end. A
// path that would not read back is refused: an error posted and the stream failed.
void BaAnimWritePath(std::ostream& out, const BtStr& path);
// A float in six significant digits when they read back to the same float, else in nine.
// A number that is not finite is refused: an error posted and the stream failed.
void BaAnimWriteFloat(std::ostream& out, float value);
