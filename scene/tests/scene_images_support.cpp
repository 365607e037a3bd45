// Small images of the scene tests.
#include "scene/tests/scene_images_support.h"

#include <fstream>

namespace scenetest {

bool writeImage(const std::string& path, int width, int height, unsigned rgb, int alpha) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    // Any alpha below 255 selects the four-channel PAM header and a fourth byte per pixel.
    // Otherwise the three-channel PPM form is written.
    const bool withAlpha = alpha < 255;
    if (withAlpha)
        out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        out << "P6\n" << width << " " << height << "\n255\n";
    // Each pixel gets raw bytes, red first: rgb 0x336699 gives 0x33, 0x66, 0x99. A zero width or
    // height writes only the header.
    for (int i = 0; i < width * height; ++i) {
        out.put(static_cast<char>((rgb >> 16) & 0xFF));
        out.put(static_cast<char>((rgb >> 8) & 0xFF));
        out.put(static_cast<char>(rgb & 0xFF));
        if (withAlpha) out.put(static_cast<char>(alpha));
    }
    // The stream's failure state persists, so a failed header or pixel write still shows here.
    return static_cast<bool>(out);
}

}  // namespace scenetest
