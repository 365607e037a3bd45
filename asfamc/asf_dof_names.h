// The names of the ASF degrees of freedom and the number readers of ASF and AMC text.
#pragma once

#include <iosfwd>

#include "toolkit/message_list.h"
#include "toolkit/str.h"

// DOF codes: 1 TX, 2 TY, 3 TZ, 4 RX, 5 RY, 6 RZ, 7 L, 8 SX, 9 SY, 10 SZ (8 to 10 from 2.2 on).
enum {
    BaASFDofTX = 1,
    BaASFDofTY,
    BaASFDofTZ,
    BaASFDofRX,
    BaASFDofRY,
    BaASFDofRZ,
    BaASFDofL,
    BaASFDofSX,
    BaASFDofSY,
    BaASFDofSZ
};

// True for the rotation codes 4 to 6.
inline bool BaASFIsRotationDof(int code) {
    return code >= BaASFDofRX && code <= BaASFDofRZ;
}

// Code of a DOF name (any case) in a text of the given version; -1 when it names none.
int BaASFDofCode(const char* name, float version);
// Lower-case name of a code; the null string for an unknown code.
BtStr BaASFDofName(int code);
void BaASFWriteDofName(std::ostream& out, int code);

// The whole text must be one finite number (locale-free); otherwise "Invalid number." is
// posted on the list and 0 returned. The infinities and not-a-number that strtof would
// take are refused: a non-finite length, angle or mass spoils every frame built from it,
// and no writer of the system can write it back.
float BaASFParseFloat(const char* text, BtMessageList& list);
// As BaASFParseFloat; "INF" and "-INF" (any case) give the largest finite floats.
float BaASFParseLimit(const char* text, BtMessageList& list);
// The whole text must be one int; otherwise "Invalid number." on the global list and 0.
int BaASFParseInt(const char* text);

// The whole text as a float, non-finite spellings ("nan", "inf") included; false when the
// text is not one number. Shared by the readers that judge the value themselves.
bool BaASFScanFloat(const char* text, float* value);
