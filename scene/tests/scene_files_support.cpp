// Files of the scene tests.
#include "scene/tests/scene_files_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace scenetest {

// TMPDIR is used when it is set and non-empty, otherwise /tmp.
ScratchDir::ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scene_test_XXXXXX";
    // mkdtemp fills in the XXXXXX in place. If it fails, m_path stays empty.
    if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchDir::~ScratchDir() {
    // An empty path means no directory was made. Removal errors go into the error code, so the
    // destructor never throws.
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

bool writeImage(const std::string& path, int width, int height, unsigned rgb, int alpha) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    // An alpha below 255 writes an RGBA PAM file (P7); otherwise a binary PPM file (P6) is
    // written.
    const bool withAlpha = alpha < 255;
    if (withAlpha)
        out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        out << "P6\n" << width << " " << height << "\n255\n";
    // Every pixel has the same colour. rgb is read as 0xRRGGBB, so 0xFF8000 gives the bytes 255,
    // 128, 0.
    for (int i = 0; i < width * height; ++i) {
        out.put(static_cast<char>((rgb >> 16) & 0xFF));
        out.put(static_cast<char>((rgb >> 8) & 0xFF));
        out.put(static_cast<char>(rgb & 0xFF));
        if (withAlpha) out.put(static_cast<char>(alpha));
    }
    // Reports whether every write succeeded.
    return static_cast<bool>(out);
}

}  // namespace scenetest
