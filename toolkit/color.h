// Colours: BtFColor (four floats), packed colours in text order 0x00RRGGBB and float
// order 0x00BBGGRR, blends between them, and the "#rrggbb" / "0x..." text form.
#pragma once

#include <iosfwd>

#include "toolkit/str.h"

class BtPoint;

// A colour of four floats, nominally 0 to 1; users decide which components they set.
class BtFColor {
public:
    BtFColor() = default;
    BtFColor(float r, float g, float b, float a = 1.0f) : red(r), green(g), blue(b), alpha(a) {}
    virtual ~BtFColor() = default;
    BtFColor(const BtFColor&) = default;
    BtFColor& operator=(const BtFColor&) = default;

    // "[ r, g, b ]" with the stream's number formatting; alpha is not written.
    std::ostream& print(std::ostream& out) const;

    // (1 - t) a + t b for red, green and blue, each clamped to 0..1; alpha keeps its default.
    static BtFColor lerp(const BtFColor& a, const BtFColor& b, float t);

    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;
};

// Float order: red in bits 0-7, green 8-15, blue 16-23; each (int)(c * 255 + 0.5).
int BtPackColor(float r, float g, float b);
void BtUnpackColor(float* r, float* g, float* b, int packed);
// Float order: per byte a/255 (1 - t) + b/255 t into x, y, z, clamped to 0..1.
void BtBlendPackedColor(BtPoint* out, int a, int b, float t);
// The blend packed again in float order, each component truncated.
int BtBlendPackedColors(int a, int b, float t);

// Text order: a in bits 16-23, b in 8-15, c in 0-7.
void BtPackColorBytes(int* out, unsigned a, unsigned b, unsigned c);
void BtUnpackColorBytes(char* a, char* b, char* c, unsigned packed);

// A colour ("#" and six hexadecimal digits, or "0x" and any number of them) at the front
// of the text after white space, ending at the end of the text or at white space. value
// is in text order; start is where the colour begins and end just after its last digit.
bool BtParseColor(int* value, int* start, int* end, const char* text);
// True when the colour is the whole text (no white space around it).
bool BtParseColorExact(int* value, const char* text);
// "#rrggbb" in small letters, from a text-order value.
BtStr BtFormatColor(int packed);
