// The free-text body of a :documentation section, written back with an indent.
#pragma once

#include <iosfwd>

#include "toolkit/str.h"

// Writes ":documentation", a line end, then each line of `text` with a line end. When
// every non-empty line already starts with white space the lines are written unchanged;
// otherwise every line, empty ones included, gets two blanks in front, so that a reader
// can tell the body from the next keyword line. Callers skip the section for a null text.
void BaASFWriteDocumentation(std::ostream& out, const BtStr& text);
