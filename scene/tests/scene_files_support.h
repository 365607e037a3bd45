// Files of the scene tests: a private scratch directory and small images written as PPM
// (opaque) or PAM (with alpha), which the image library reads without binary fixtures.
#pragma once

#include <string>

namespace scenetest {

// A fresh directory under $TMPDIR (or /tmp), removed with its files by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A width × height image of one colour (0xRRGGBB); with alpha below 255 a PAM with that
// alpha, else a PPM. False when the file cannot be written.
bool writeImage(const std::string& path, int width, int height, unsigned rgb, int alpha = 255);

}  // namespace scenetest
