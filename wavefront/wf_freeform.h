// Value lists of the free-form body statements of OBJ text ("parm" and "sp").
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/message_list.h"

// The rest of a "parm" statement (continuation lines already joined): its direction word,
// then its values up to the end of the text or a "#". False, with the reason on the list,
// when the direction is missing ("Unable to read parm type.") or a value is bad.
bool BaWFReadParm(std::string_view text, std::string& direction, std::vector<float>& values, BtMessageList& list);

// The integers of the rest of an "sp" statement; a negative value v becomes v + base + 1.
bool BaWFReadIndexList(std::string_view text, int base, std::vector<int>& values, BtMessageList& list);

// The stream forms: the rest of the current statement, continued on the next line after a
// backslash at its end, is read from the stream (line end included) and parsed as above.
// The direction word goes into an 8-character buffer, cut to 7 characters.
bool BaWFReadParm(std::istream& in, char direction[8], BtDArray<float>& values, BtMessageList& list);
bool BaWFReadIndexList(std::istream& in, int base, BtDArray<int>& values, BtMessageList& list);
