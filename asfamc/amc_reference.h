// The skeleton side of an AMC header: the :asf-scale section text, the embedded
// reference text, and the check of a by-channel motion's channels against a skeleton.
// BaAMCHeader::loadReferences is defined here too.
#pragma once

#include <iosfwd>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "asfamc/amc_asf_scale.h"
#include "asfamc/amc_motion.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_tokenizer.h"
#include "toolkit/array.h"
#include "toolkit/str.h"

// Reads the begin/end pairs of an :asf-scale section into `set`, up to the next keyword
// line. Errors go to the global list without line prefix.
void BaAMCReadASFScale(std::istream& in, const BtStr& keyword, BaAMCASFScaleSet& set);
// The remaining tokens of the current line (its end consumed).
std::vector<BtStr> BaAMCReadLineTokens(BaASFTokenizer& tokenizer);
// One finite number, the whole text; else "Invalid number." and "Invalid value '%s' for
// %s in :%s section." and 0.
float BaAMCParseSectionFloat(const BtStr& text, const BtStr& what, const BtStr& keyword);
// The :asf-scale sections with an effect, as the header writer writes them.
void BaAMCWriteASFScales(std::ostream& out, const std::list<BaAMCASFScaleSet>& sets);

// The lines after ":asf-reference-begin" up to its end line, each with a line feed.
// False, with an error on the global list, when the stream failed.
bool BaAMCReadReferenceText(std::istream& in, BtStr& text);

// Compares the channels of every sample with the skeleton's (by-channel motions). As
// warnings, differences are summed up; otherwise the first is an error.
void BaAMCCheckReference(BaAMCMotion& motion, const BaASFSkeleton& skeleton, bool asWarnings);
// Enters a node's channel names (DOF names, then attribute names) under its name, or
// "root" for a node without name; the first node of a name keeps its list.
void BaAMCReferenceChannels(std::map<BtStr, std::vector<BtStr>>& table, const BaASFNode& node);
void BaAMCReferenceChannels(std::map<BtStr, BtDArray<BtStr>>& table, const BaASFNode& node);
BtStr BaAMCJoinNames(const std::set<BtStr>& names);
