// The unlit draw colour.
#include "scene/draw_color.h"

#include <cmath>
#include <cstdint>

#include "gl/gl_state.h"
#include "scene/material.h"
#include "toolkit/color.h"

void BagSetDrawColor(int rgb, unsigned char alpha) {
    BagMaterial::releaseCurrent();
    // rgb is 0x00BBGGRR: a high byte would otherwise land in the alpha the GL layer packs above it.
    BgSetColor(static_cast<std::uint32_t>(rgb) & 0x00FFFFFFu, alpha);
}

void BagSetDrawColor(float r, float g, float b, float a) {
    int rgb = BtPackColor(r, g, b);
    BagSetDrawColor(rgb, BagAlphaByte(a));
}

unsigned char BagAlphaByte(float a) {
    const float scaled = a * 255.0f + 0.5f;
    if (!std::isfinite(scaled)) return 255;
    // Without converting a value outside an integer type's range (undefined): a float of
    // 2^24 or more is an integer whose low bits follow from its remainder by 256.
    double low = std::fmod(std::trunc(static_cast<double>(scaled)), 256.0);
    if (low < 0.0) low += 256.0;
    return static_cast<unsigned char>(static_cast<int>(low));
}
