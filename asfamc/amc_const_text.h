// Text of the AMC header's constant, constant-override and timecode-stream sections,
// and the readers of a factor and of a three-number vector that other header lines use.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "asfamc/amc_constants.h"
#include "asfamc/amc_header.h"
#include "toolkit/str.h"

// One line, its end consumed. Text behind a NUL byte and carriage returns at the end are
// line debris that could not be written back as read, so they are dropped. False when the
// input ended before a line end.
bool BaAMCReadLine(std::istream& in, std::string& line);
// Reads the lines of a :const (overrides false) or :const-override section into `out`,
// up to the next keyword line. Errors go to the global list without line prefix; the
// constants read before an error stay in `out`.
void BaAMCReadConstants(std::istream& in, std::vector<BaAMCConstant*>& out, bool overrides);
// True when a constant's name or bone, written on a constant line, reads back as it is.
// A name may start with "<" or ">"; neither may hold what ends a word there (blanks, "<",
// ">", "#", the tokenizer's separators), and a name may not start with the ":" that ends
// the section. A quote is part of the word, as the reader takes it.
bool BaAMCConstantNameReadsBack(const BtStr& name);
// A bone is such a word, or a double-quoted string (one bone, quotes kept), closed by its
// last character or left open to the end of its line.
bool BaAMCConstantBoneReadsBack(const BtStr& bone);
// A double-quoted string from the front of `in`, quotes included; it closes at a quote
// preceded by an even number of backslashes.
void BaAMCReadQuotedString(std::istream& in, BtStr& text);
// A factor above 0 and an optional name from the front of `text`.
void BaAMCReadFactor(float* factor, BtStr* name, BtStr& text, const BtStr& keyword);
// Three numbers from the front of `text`; words after them stay.
void BaAMCReadVector(BtStr& text, float* x, float* y, float* z);

// A number constant for a null text, else a string constant; owned by the caller.
BaAMCConstant* BaAMCMakeConstant(const BtStr& name, const BtStr& text, const BtStr& bone, float value);
// Gives the constant (name, bone) of `constants` the value, replacing it by a constant of
// the other kind when needed; false when there is none.
bool BaAMCSetConstant(std::vector<BaAMCConstant*>& constants, const BtStr& name, const BtStr& text, const BtStr& bone,
                      float value);

// The constants of one written line: one name and value, several bones.
struct BaAMCConstantGroup {
    BtStr name;
    std::vector<BtStr> bones;
    const BaAMCConstant* constant = nullptr;  // not owned
};
void BaAMCGroupConstants(std::vector<BaAMCConstantGroup>& groups, const std::vector<BaAMCConstant*>& constants);
// "  name value bone..." and a line end; strings quoted with backslashes and quotes escaped.
void BaAMCWriteConstantGroup(std::ostream& out, const BaAMCConstantGroup& group);

// Reads the lines of the timecode-stream section into `specs` (emptied first).
void BaAMCReadTimecodeSpecs(std::istream& in, std::vector<BaAMCTimecodeSpec>& specs);
// The text of one timecode stream line, without indent and line end.
void BaAMCWriteTimecodeSpec(const BaAMCTimecodeSpec& spec, std::ostream& out);
