// Small images for the scene tests, written as PPM (opaque) or PAM (with alpha), which the
// image library reads without binary fixtures.
#pragma once

#include <string>

namespace scenetest {

// A width × height image of one colour (0xRRGGBB); with alpha below 255 a PAM with that
// alpha, else a PPM. False when the file cannot be written.
bool writeImage(const std::string& path, int width, int height, unsigned rgb, int alpha = 255);

}  // namespace scenetest
