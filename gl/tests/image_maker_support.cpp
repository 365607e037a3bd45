// Test image encoding and scratch directories.
#include "gl/tests/image_maker_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <magick/MagickCore.h>
#include "toolkit/tests/test_temp_dir.h"

namespace testimg {

namespace {

// TMPDIR when it is set and not empty, otherwise /tmp.
std::string tempRoot() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

// Made before any test runs, so that the image library picks it up when it starts.
struct LibraryTemp {
    std::string path;
    // mkdtemp needs a writable, NUL-ended copy of the pattern, whose trailing XXXXXX it replaces
    // with the folder's unique name. Both environment variables then point the image library at
    // that folder.
    LibraryTemp() {
        std::string pattern = tempRoot() + "/gl_magick_tmp_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) TestScratchDirFailed(pattern);
        path = buf.data();
        setenv("MAGICK_TEMPORARY_PATH", path.c_str(), 1);
        setenv("MAGICK_TMPDIR", path.c_str(), 1);
    }
    // Removes the folder with anything left in it; the error_code form keeps a failed removal from
    // throwing during exit.
    ~LibraryTemp() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// A function-local static, built on its first call and destroyed at program exit, so every caller
// shares one folder.
LibraryTemp& libraryTemp() {
    static LibraryTemp temp;
    return temp;
}

// Calling libraryTemp() from a namespace-scope initializer makes the folder and sets the
// environment during static initialization, before any test runs and before encodeFrames starts
// the image library.
[[maybe_unused]] const bool kTempMadeEarly = (libraryTemp(), true);

}  // namespace

const std::string& imageLibraryTempDir() {
    return libraryTemp().path;
}

// The format name goes into both the ImageInfo and the image so that the blob is written in that
// format. Adjoin keeps every frame of the list in one file. Only the blob is freed here; the list
// stays the caller's.
std::string imageToBytes(void* imageList, const char* format,
                         const std::vector<std::pair<std::string, std::string>>& options) {
    Image* image = static_cast<Image*>(imageList);
    if (!image) return "";
    ExceptionInfo* ex = AcquireExceptionInfo();
    ImageInfo* info = AcquireImageInfo();
    std::strncpy(info->magick, format, MaxTextExtent - 1);
    std::strncpy(image->magick, format, MaxTextExtent - 1);
    info->quality = 95;
    info->adjoin = MagickTrue;
    for (const auto& [key, value] : options) SetImageOption(info, key.c_str(), value.c_str());
    std::string out;
    size_t length = 0;
    void* blob = ImageToBlob(info, image, &length, ex);
    if (blob) {
        out.assign(static_cast<const char*>(blob), length);
        RelinquishMagickMemory(blob);
    }
    // The library's reason is printed only when nothing was produced and an exception was
    // recorded.
    if (out.empty() && ex->severity != UndefinedException)
        std::fprintf(stderr, "encoding %s failed: %s %s\n", format, ex->reason ? ex->reason : "",
                     ex->description ? ex->description : "");
    DestroyImageInfo(info);
    DestroyExceptionInfo(ex);
    return out;
}

std::string encode(int width, int height, const char* map, const std::vector<unsigned char>& pixels,
                   const char* format) {
    return encodeFrames({pixels}, width, height, map, format);
}

std::string encodeFrames(const std::vector<std::vector<unsigned char>>& frames, int width, int height, const char* map,
                         const char* format) {
    // Starts the image library the first time any frames are encoded, and never again.
    static bool started = false;
    if (!started) {
        MagickCoreGenesis(nullptr, MagickFalse);
        started = true;
    }
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = nullptr;
    for (const auto& pixels : frames) {
        Image* frame = ConstituteImage(size_t(width), size_t(height), map, CharPixel, pixels.data(), ex);
        // A frame the library cannot build is skipped. If every frame fails, the list stays null
        // and imageToBytes returns "".
        if (!frame) continue;
        std::strncpy(frame->magick, format, MaxTextExtent - 1);
        if (image)
            AppendImageToList(&image, frame);
        else
            image = frame;
    }
    // imageToBytes leaves the list alone, so it is destroyed here.
    std::string out = imageToBytes(image, format, {});
    if (image) DestroyImageList(image);
    if (out.empty() && ex->severity != UndefinedException)
        std::fprintf(stderr, "encoding %s failed: %s %s\n", format, ex->reason ? ex->reason : "",
                     ex->description ? ex->description : "");
    DestroyExceptionInfo(ex);
    return out;
}

// Truncates any old contents; the stream's state after the write reports a failure either to open
// or to write.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool writeImage(const std::string& path, int width, int height, const char* map,
                const std::vector<unsigned char>& pixels, const char* format) {
    std::string bytes = encode(width, height, map, pixels, format);
    return !bytes.empty() && writeFile(path, bytes);
}

// Each byte is (x*37 + y*11 + c*71) mod 256, so neighbouring pixels and channels differ. For
// example, x=1, y=2, c=1 gives 37+22+71 = 130.
std::vector<unsigned char> pattern(int width, int height, int channels) {
    std::vector<unsigned char> p(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p[(std::size_t(y) * width + x) * channels + c] =
                    static_cast<unsigned char>((x * 37 + y * 11 + c * 71) & 0xff);
    return p;
}

}  // namespace testimg
