// The unlit draw colour.
#include "scene/draw_color.h"

#include <cstdint>

#include "gl/gl_state.h"
#include "scene/material.h"
#include "toolkit/color.h"

void BagSetDrawColor(int rgb, unsigned char alpha) {
    BagMaterial::releaseCurrent();
    BgSetColor(static_cast<std::uint32_t>(rgb) & 0x00FFFFFFu, alpha);
}

void BagSetDrawColor(float r, float g, float b, float a) {
    int rgb = BtPackColor(r, g, b);
    auto alpha = static_cast<unsigned char>(static_cast<int>(a * 255.0f + 0.5f) & 0xFF);
    BagSetDrawColor(rgb, alpha);
}
