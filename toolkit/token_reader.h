// The token reader: functions that read one item (word, number, point, identifier, colour,
// quoted text, ...) from the front of a BtStr line and remove what they consumed.
#pragma once

#include "toolkit/str.h"

class BtMessageList;
class BtPoint;
class BtDoubleLinkedList;

// Common rules. Each reader skips leading white space (line ends included) first; that
// skip stays also when the read then fails. On success the item is removed from the
// front, the character after it stays. On failure nothing more is removed, the reader's
// message is posted as an error and false is returned. "list" is the caller's message
// list; forms without one post on the global list. A null input reads as "".

// The input must start with `word` (case-sensitive prefix test); the word is removed.
// "'%s' expected." on the list.
bool BtStrExpectWord(BtStr& input, const char* word, BtMessageList& list);

// The next token between separator characters (BtStr::cutToken: leading separators
// skipped, the token and the one separator after it removed; no white-space skip).
// Without a token: "Expecting token." on the list, token "" and the input null.
bool BtStrReadToken(BtStr& input, const char* separators, BtStr& token, BtMessageList& list);

// Everything before the first `c` (no white-space skip) into text and removed; `c`
// stays. "'%c' expected." on the global list and text unchanged when there is no `c`.
bool BtStrReadUpToChar(BtStr& input, char c, BtStr& text);

// Removes everything through the first "\n"; without one the input becomes "".
void BtStrSkipLine(BtStr& input);

// Removes leading white space (line ends kept when asked) and, with skipComments, every
// following line that starts with "#" together with the white space after it.
void BtStrSkipBlanksAndComments(BtStr& input, bool skipComments, bool keepLineEnds);
void BtStrSkipBlanksAndComments(BtStr& input, bool skipComments);

// A floating-point number as strtod reads it; it must be finite. The value is stored
// also when it is then refused. With report: "No value given." (nothing but white space
// left) or "Invalid floating point value." (nothing converts, infinite or NaN).
bool BtStrReadDouble(BtStr& input, double* value, bool report, BtMessageList& list);
bool BtStrReadDouble(BtStr& input, double* value, bool report = true);
inline bool BtStrReadDouble(BtStr& input, double& value, bool report = true) {
    return BtStrReadDouble(input, &value, report);
}

// BtStrReadDouble with reporting on, narrowed to float; stored only on success.
bool BtStrReadFloat(BtStr& input, float* value, BtMessageList& list);
bool BtStrReadFloat(BtStr& input, float* value);
inline bool BtStrReadFloat(BtStr& input, float& value, BtMessageList& list) {
    return BtStrReadFloat(input, &value, list);
}
inline bool BtStrReadFloat(BtStr& input, float& value) {
    return BtStrReadFloat(input, &value);
}

// Three floats into the point, written only when all three were read. After the
// float's own message (on the list): "Invalid X component" / "Invalid Y component" /
// "Invalid Z component" on the global list. Components read before stay consumed.
bool BtStrReadPoint(BtStr& input, BtPoint* point, BtMessageList& list);
bool BtStrReadPoint(BtStr& input, BtPoint* point);
inline bool BtStrReadPoint(BtStr& input, BtPoint& point, BtMessageList& list) {
    return BtStrReadPoint(input, &point, list);
}
inline bool BtStrReadPoint(BtStr& input, BtPoint& point) {
    return BtStrReadPoint(input, &point);
}

// Points until the input is empty, each a new BtPoint appended to the list (its owner
// deletes them). False at the first bad point; the points before it stay.
bool BtStrReadPointList(BtStr& input, BtDoubleLinkedList& points);

// A base-10 integer as strtol reads it (out-of-range values clamp, unreported); stored
// also on failure. "Invalid integer value." when nothing converts.
bool BtStrReadLong(BtStr& input, long* value, BtMessageList& list);
bool BtStrReadLong(BtStr& input, long* value);

// BtStrReadLong narrowed to int, stored only on success.
bool BtStrReadInt(BtStr& input, int* value, BtMessageList& list);
bool BtStrReadInt(BtStr& input, int* value);
inline bool BtStrReadInt(BtStr& input, int& value, BtMessageList& list) {
    return BtStrReadInt(input, &value, list);
}
inline bool BtStrReadInt(BtStr& input, int& value) {
    return BtStrReadInt(input, &value);
}

// An unsigned integer as strtoul reads it with base 0 ("0x" hexadecimal, leading "0"
// octal, a "-" negates). The pointer form stores also on failure; the reference forms
// only on success. "Invalid integer value." on the global list.
bool BtStrReadUnsigned(BtStr& input, unsigned long* value);
bool BtStrReadUnsigned(BtStr& input, unsigned long& value);
// A number beyond 32 bits (or a "-" with such a magnitude) is refused with "Integer value
// out of range." on the global list and left in the input.
bool BtStrReadUnsigned(BtStr& input, unsigned int& value);

// The run of letters and digits at the front, as BtStr::toBool reads it; stored as 1/0.
// "Invalid boolean value." on the global list.
bool BtStrReadBool(BtStr& input, int* value);
bool BtStrReadBool(BtStr& input, bool& value);

// Length of the identifier at the very front (a letter or "_", then letters, digits and
// "_"); 0 when there is none. Skips and removes nothing.
int BtStrIdentifierLength(const BtStr& input);

// The identifier at the front, removed. Null string and "Expecting identifier." (nothing
// but white space left) or "Invalid identifier." on the list.
BtStr BtStrReadIdentifier(BtStr& input, BtMessageList& list);

// A colour as BtParseColor reads it ("#rrggbb" or "0x" digits) into a packed 0xRRGGBB.
// "Invalid color value." on the global list.
bool BtStrReadColor(BtStr& input, int* colour);

// The next word (up to a blank, tab or line end) as a timecode rate name; its index is
// stored. "Unsupported timecode rate." when there is no word or no such rate (then the
// stored rate is 11, none).
bool BtStrReadTimecodeRate(BtStr& input, int* rate, BtMessageList& list);
bool BtStrReadTimecodeRate(BtStr& input, int* rate);

// A text in quote characters. A backslash skips the character after it while looking
// for the closing quote; in the text, backslash-quote becomes the quote and then double
// backslashes become one. "'%s' expected." (global) without the opening quote; "No
// closing '%c' found." (on the list) without the closing one (the opening quote is then
// already removed).
bool BtStrReadQuoted(BtStr& input, char quote, BtStr& text, BtMessageList& list);
bool BtStrReadSingleQuoted(BtStr& input, BtStr& text);
bool BtStrReadDoubleQuoted(BtStr& input, BtStr& text, BtMessageList& list);

// True for a non-empty text that starts with "-" and is not, as a whole, a finite number
// ("-x" is an option word, "-1.5" is not). Reads nothing.
bool BtStrIsOptionWord(const BtStr& text);
