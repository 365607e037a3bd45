// The scene's switch from material drawing to an unlit flat colour.
#pragma once

// Releases the current material, then draws unlit in rgb (0x00BBGGRR) with the alpha byte,
// under the GL layer's colour override.
void BagSetDrawColor(int rgb, unsigned char alpha);
// The same from four floats 0 to 1 (each packed as c × 255 + 0.5).
void BagSetDrawColor(float r, float g, float b, float a);
// The alpha byte of a float alpha: the low 8 bits of the integer part of a × 255 + 0.5 in
// two's complement (0.5 gives 128, 2 gives 254, -1 gives 2), for any value; an infinite or
// NaN one, which has no integer part, gives 255.
unsigned char BagAlphaByte(float a);
