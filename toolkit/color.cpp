// Colour conversions, blends and the colour text form.
#include "toolkit/color.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "toolkit/point.h"

namespace {

// Holds v to 0..1. A NaN comes back unchanged, because both comparisons are false for it.
float clampUnit(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < 0.0f) v = 0.0f;
    return v;
}

// A byte from a scaled component; out-of-range and NaN values are held to 0..255 so that
// they cannot spill into the neighbouring bytes.
int toByte(float scaled) {
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    // Truncates toward zero. Callers that add 0.5 first get rounding: 0.5 * 255 + 0.5 = 128.0
    // gives 128.
    return static_cast<int>(scaled);
}

// Expects a character that isxdigit already accepted. Anything not a digit or small letter is
// taken as a capital, so 'C' gives 12.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

std::ostream& BtFColor::print(std::ostream& out) const {
    out << "[ " << red << ", " << green << ", " << blue << " ]";
    return out;
}

// A t outside 0..1 extrapolates before the clamp. With a.red 0, b.red 0.75 and t = 2, red is 1.5,
// held to 1.
BtFColor BtFColor::lerp(const BtFColor& a, const BtFColor& b, float t) {
    BtFColor c;
    c.red = clampUnit((1.0f - t) * a.red + t * b.red);
    c.green = clampUnit((1.0f - t) * a.green + t * b.green);
    c.blue = clampUnit((1.0f - t) * a.blue + t * b.blue);
    return c;
}

int BtPackColor(float r, float g, float b) {
    // The +0.5 rounds to the nearest byte. 1.0 gives 255.5, which toByte caps at 255.
    return toByte(r * 255.0f + 0.5f) | (toByte(g * 255.0f + 0.5f) << 8) | (toByte(b * 255.0f + 0.5f) << 16);
}

void BtUnpackColor(float* r, float* g, float* b, int packed) {
    *r = float(packed & 0xff) / 255.0f;
    *g = float((packed >> 8) & 0xff) / 255.0f;
    *b = float((packed >> 16) & 0xff) / 255.0f;
}

void BtBlendPackedColor(BtPoint* out, int a, int b, float t) {
    float c[3];
    // Byte i of each packed value sits at bit 8 * i. With a = 0xff, b = 0 and t = 0.25, x becomes
    // 0.75.
    for (int i = 0; i < 3; ++i) {
        float ca = float((a >> (8 * i)) & 0xff) / 255.0f;
        float cb = float((b >> (8 * i)) & 0xff) / 255.0f;
        c[i] = ca * (1.0f - t) + cb * t;
    }
    for (float& v : c)
        if (v > 1.0f) v = 1.0f;
    for (float& v : c)
        if (v < 0.0f) v = 0.0f;
    out->x = c[0];
    out->y = c[1];
    out->z = c[2];
}

int BtBlendPackedColors(int a, int b, float t) {
    BtPoint p;
    BtBlendPackedColor(&p, a, b, t);
    // There is no +0.5 here, unlike BtPackColor: 0.75 * 255 = 191.25 packs as 191.
    return toByte(p.x * 255.0f) | (toByte(p.y * 255.0f) << 8) | (toByte(p.z * 255.0f) << 16);
}

void BtPackColorBytes(int* out, unsigned a, unsigned b, unsigned c) {
    *out = int(((a & 0xff) << 16) | ((b & 0xff) << 8) | (c & 0xff));
}

void BtUnpackColorBytes(char* a, char* b, char* c, unsigned packed) {
    *a = char((packed >> 16) & 0xff);
    *b = char((packed >> 8) & 0xff);
    *c = char(packed & 0xff);
}

bool BtParseColor(int* value, int* start, int* end, const char* text) {
    *end = 0;
    if (!text || !text[0]) return false;
    int pos = 0;
    while (text[pos] && std::isspace(static_cast<unsigned char>(text[pos]))) *end = ++pos;
    if (!text[pos]) return false;

    bool hash;
    // Only a small "x" is accepted. The prefix needs one more character, but whether it is a digit
    // is checked below.
    if (text[pos] == '0' && text[pos + 1] == 'x' && text[pos + 2]) {
        hash = false;
        *start = pos;
        *end = pos + 2;
    } else if (text[pos] == '#' && text[pos + 1]) {
        hash = true;
        *start = pos;
        *end = pos + 1;
    } else {
        return false;
    }

    // Accumulating in 32 bits keeps the low 32 bits of a longer "0x" number.
    const int first = *end;
    uint32_t v = 0;
    while (text[*end] && std::isxdigit(static_cast<unsigned char>(text[*end]))) {
        v = (v << 4) | uint32_t(hexValue(text[*end]));
        ++*end;
    }
    const int digits = *end - first;
    // "#fff" fails with 3 digits. "0xg" fails with none.
    if (hash ? digits != 6 : digits < 1) return false;
    // "#12345g" stops at 'g', which is neither the end nor white space, so it fails.
    if (text[*end] && !std::isspace(static_cast<unsigned char>(text[*end]))) return false;
    *value = int(v);
    return true;
}

bool BtParseColorExact(int* value, const char* text) {
    int start = 0, end = 0;
    if (!BtParseColor(value, &start, &end, text)) return false;
    // start lies past any leading white space. " #102030" gives 8 - 1 = 7 against a length of 8,
    // so it fails.
    return size_t(end - start) == std::strlen(text);
}

BtStr BtFormatColor(int packed) {
    static const char digits[] = "0123456789abcdef";
    char buf[8];
    buf[0] = '#';
    // Nibbles come from bits 23 down to 0; higher bits are ignored. 0x00ff8000 gives "#ff8000".
    for (int i = 0; i < 6; ++i) buf[1 + i] = digits[(unsigned(packed) >> (20 - 4 * i)) & 0xf];
    buf[7] = 0;
    return BtStr(buf, 7);
}
