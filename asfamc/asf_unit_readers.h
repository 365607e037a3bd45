// Readers of the unit lines and the documentation body shared by ASF and AMC text.
#pragma once

#include "asfamc/asf_tokenizer.h"
#include "units/asf_unit.h"
#include "toolkit/str.h"

// Reads the body of a :units section (after its keyword) up to the section end. Failures
// are errors on the global list; units read before a failing line stay in the outputs.
void BaASFReadUnits(BaASFTokenizer& tok, BaASFUnit& mass, BaASFUnit& length, BaASFUnit& angle);
// The rest of one unit line after its keyword: the unit word and an optional "*" or "/"
// with a finite factor above 0.
void BaASFReadUnitSpec(BaASFTokenizer& tok, const BtStr& keyword, BtStr& unitName, bool& multiply, float& factor);
// One length unit with its optional factor, as a "length" line of :units.
void BaASFReadLengthUnit(BaASFTokenizer& tok, BaASFUnit& length);
// The free-text lines after a ":documentation" line, common indent removed. From version
// 2.1 on every non-empty line must start with white space. The output is untouched on failure.
void BaASFReadDocumentation(BaASFTokenizer& tok, BtStr& text);
// Whether a documentation text, written as a :documentation section, reads back as itself
// (the reader drops a common indent, comments, line-end debris and what follows a NUL).
bool BaASFDocumentationReadsBack(const BtStr& text);
