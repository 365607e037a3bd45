// Test images made on the fly: pixels (top row first, no row padding) encoded into a file
// format by the image library, so that the reader tests need no binary fixtures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gl/tests/support/test_files.h"

namespace testimg {

// map: "RGB", "RGBA", "I" (grey) or "IA" (grey, alpha); format: "PNG", "JPEG", "TIFF", ...
// Empty on failure.
std::string encode(int width, int height, const char* map, const std::vector<unsigned char>& pixels,
                   const char* format);
// Several frames (each width x height) in one file of a multi-image format such as GIF.
std::string encodeFrames(const std::vector<std::vector<unsigned char>>& frames, int width, int height, const char* map,
                         const char* format);
// An image list of the image library (an Image*) in that format, with the writer options
// given (such as "png:bit-depth"); the list stays the caller's. Empty on failure.
std::string imageToBytes(void* imageList, const char* format,
                         const std::vector<std::pair<std::string, std::string>>& options);
// Writes bytes to a file; false on failure.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// encode + writeFile.
bool writeImage(const std::string& path, int width, int height, const char* map,
                const std::vector<unsigned char>& pixels, const char* format);
// A width x height image of the map's channel count whose bytes follow a simple formula.
std::vector<unsigned char> pattern(int width, int height, int channels);

// A fresh private directory under $TMPDIR (or /tmp), removed with its files.
using ScratchDir = BgTestScratchDir;

// The private, initially empty, temporary directory given to the image library for the
// whole test process (it must stay empty).
const std::string& imageLibraryTempDir();

}  // namespace testimg
