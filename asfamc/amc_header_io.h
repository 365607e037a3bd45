// Entry points of the AMC header text: reading only the header of a stream or a file,
// the directory that a file's :asf path is resolved against, and the agreement of the
// samples' drop-frame flags with the timecode streams. BaAMCHeader::read and
// BaAMCHeader::write are defined with them.
#pragma once

#include <iosfwd>
#include <set>

#include "asfamc/amc_header.h"
#include "asfamc/amc_motion.h"
#include "toolkit/str.h"

// Reads into `header`, or into a header of its own when it is null (a check); true when
// the read posted no error.
bool BaAMCReadHeader(std::istream& in, BaAMCHeader* header, const BtStr& directory, bool skipReferences);
// Reads only the header of a file (compressed names through their decompressor).
bool BaAMCLoadHeader(const char* path, BaAMCHeader* header, bool skipReferences);
// The absolute directory of the file `path`; the null string, with an error on the
// global list, when the working directory cannot be had.
BtStr BaAMCFileDirectory(const BtStr& path);
// Sets or clears each sample's drop-frame flags as its timecode stream says; the names of
// the streams whose values changed go to `changed`. True when any changed.
bool BaAMCFixTimecodeDropFrame(BaAMCMotion& motion, std::set<BtStr>& changed);
// True when a timecode stream's line, as BaAMCWriteTimecodeSpec writes it, reads back as
// that stream: a name and bones that are single tokens of the line, a known rate above 0.
bool BaAMCTimecodeSpecReadsBack(const BaAMCTimecodeSpec& spec);
