// Plane-texture load through the registry against a plain MagickCore read of the same
// file into 8-bit RGBA (ReadImage + ExportImagePixels), side by side, for a 4096 x 4096
// RGBA PNG and an RGB JPEG of a noisy gradient; then the GL upload time (when a display is
// there); the cost of a repeated request of a registered texture and of asking whether its
// files changed, for one image and for sequences of 10 and 100 frames; and the peak memory.
// Plain timed program: prints figures, passes or fails nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <magick/MagickCore.h>

#include "gl/texture_registry.h"
#include "toolkit/message_list.h"

namespace {

// Side of both test images: an RGBA image of this size is 4096 × 4096 × 4 bytes, which is 64 MiB
// of pixels.
constexpr int kSide = 4096;
// Odd so that after sorting, index `kRepeats / 2` (2 of 0..4) is the true median.
constexpr int kRepeats = 5;

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A gradient with noise, so that neither codec gets an easy image.
bool writeInput(const std::string& path, const char* map, const char* format) {
    // The channel count is the length of the map, so "RGBA" gives 4 and "RGB" gives 3. Example:
    // the pixel at x=100, y=50 gets bases 6, 3, 4 and 252 before noise.
    const int channels = int(std::strlen(map));
    std::vector<unsigned char> px(std::size_t(kSide) * kSide * channels);
    // A fixed seed writes the same image on every run, so figures from different runs compare.
    std::mt19937 rng(11);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            unsigned char* p = &px[(std::size_t(y) * kSide + x) * channels];
            // `rng() % 17` lies in 0..16, so the noise is -8..8, and the clamp keeps each channel
            // within 0..255.
            const int noise = int(rng() % 17) - 8;
            const int base[4] = {x / 16, y / 16, (x + y) / 32, 255 - x / 32};
            for (int c = 0; c < channels; ++c) p[c] = static_cast<unsigned char>(std::clamp(base[c] + noise, 0, 255));
        }
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = ConstituteImage(kSide, kSide, map, CharPixel, px.data(), ex);
    bool ok = false;
    if (image) {
        ImageInfo* info = AcquireImageInfo();
        // The format name is copied into both the info and the image so that the blob is encoded
        // in it; copying at most `MaxTextExtent - 1` characters leaves the last byte as it was.
        std::strncpy(info->magick, format, MaxTextExtent - 1);
        std::strncpy(image->magick, format, MaxTextExtent - 1);
        info->quality = 90;
        size_t length = 0;
        void* blob = ImageToBlob(info, image, &length, ex);
        if (blob) {
            FILE* f = std::fopen(path.c_str(), "wb");
            // Success needs the full length written and the close to succeed as well.
            ok = f && std::fwrite(blob, 1, length, f) == length;
            if (f) ok = std::fclose(f) == 0 && ok;
            RelinquishMagickMemory(blob);
        }
        DestroyImageInfo(info);
        DestroyImage(image);
    }
    DestroyExceptionInfo(ex);
    return ok;
}

double plainRead(const std::string& path) {
    // The timer covers the whole plain path: setup, decode, conversion to 8-bit RGBA and teardown.
    // The time is returned even when the read fails.
    auto start = std::chrono::steady_clock::now();
    ImageInfo* info = AcquireImageInfo();
    std::strncpy(info->filename, path.c_str(), MaxTextExtent - 1);
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = ReadImage(info, ex);
    if (image) {
        std::vector<unsigned char> rgba(image->columns * image->rows * 4);
        ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGBA", CharPixel, rgba.data(), ex);
        DestroyImage(image);
    } else {
        std::fprintf(stderr, "plain read of %s failed\n", path.c_str());
    }
    DestroyExceptionInfo(ex);
    DestroyImageInfo(info);
    return seconds(start);
}

double registryLoad(const std::string& path) {
    // Clearing first makes each call a fresh load from the file rather than a hit on an already
    // registered texture.
    BgTextureRegistry::clear();
    auto start = std::chrono::steady_clock::now();
    BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), 0);
    double s = seconds(start);
    if (!t) {
        BtPrintGlobalMessages();
        std::fprintf(stderr, "texture load of %s failed\n", path.c_str());
    }
    return s;
}

// A registered texture asked for again (the registry looks at each of its files, and lists a
// sequence's folder) and asked whether its files changed: microseconds per call, medians.
void repeatedRequests(const std::string& dir) {
    // A 4 × 4 binary PPM: the header, then 48 bytes (4 × 4 × 3) all of value 0x40.
    const std::string tiny = "P6\n4 4\n255\n" + std::string(48, '\x40');
    auto write = [&](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(tiny.data(), 1, tiny.size(), f);
            std::fclose(f);
        }
    };
    struct Case {
        const char* label;
        std::string name;
        int frames;  // 0 for one image
    };
    std::vector<Case> cases = {{"one image", dir + "/tiny.ppm", 0},
                               {"sequence of 10", dir + "/seq10/f%N.ppm", 10},
                               {"sequence of 100", dir + "/seq100/f%N.ppm", 100}};
    write(dir + "/tiny.ppm");
    for (const Case& c : cases) {
        if (c.frames == 0) continue;
        const std::string folder = dir + (c.frames == 10 ? "/seq10" : "/seq100");
        std::filesystem::create_directories(folder);
        // Frames are written as f1.ppm up to fN.ppm in the folder named by the case's pattern.
        for (int i = 1; i <= c.frames; ++i) write(folder + "/f" + std::to_string(i) + ".ppm");
    }
    for (const Case& c : cases) {
        // Each case starts from an empty registry, so the first request registers the texture and
        // every later one should return that same pointer.
        BgTextureRegistry::clear();
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(c.name.c_str()), 0);
        if (!t) {
            BtPrintGlobalMessages();
            continue;
        }
        // The 100-frame case makes 200 calls and the others 2000, since each call looks at every
        // file of the sequence.
        const int calls = c.frames >= 100 ? 200 : 2000;
        std::vector<double> request, changed;
        for (int r = 0; r < kRepeats; ++r) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i)
                if (BgTextureRegistry::getTexture(BgTextureKey(c.name.c_str()), 0) != t) std::fprintf(stderr, "another texture\n");
            // The loop's time divided by the number of calls, for example 0.02 s over 2000 calls,
            // which is 10 us per call.
            request.push_back(seconds(start) / calls);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i)
                if (t->sourceChanged()) std::fprintf(stderr, "changed\n");
            changed.push_back(seconds(start) / calls);
        }
        std::sort(request.begin(), request.end());
        std::sort(changed.begin(), changed.end());
        std::printf("repeated request, %-16s %8.2f us   sourceChanged %8.2f us   (medians of %d x %d calls)\n", c.label,
                    request[kRepeats / 2] * 1e6, changed[kRepeats / 2] * 1e6, kRepeats, calls);
    }
    BgTextureRegistry::clear();
}

// A small GLX pbuffer context; false without a display.
bool makeContext() {
    // On success the display, pbuffer and context stay open and current for the rest of the
    // process, which the GL upload in `main` then uses.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int attributes[] = {GLX_DRAWABLE_TYPE,
                              GLX_PBUFFER_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) return false;
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, None};
    GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], pbufferAttributes);
    // Takes the first matching configuration and asks for a direct rendering context.
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    return context && glXMakeContextCurrent(display, pbuffer, pbuffer, context);
}

void compare(const char* label, const std::string& path) {
    std::vector<double> ours, plain;
    // The registry load and the plain read alternate within each repeat, so both see similar
    // file-cache conditions.
    for (int i = 0; i < kRepeats; ++i) {
        ours.push_back(registryLoad(path));
        plain.push_back(plainRead(path));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(plain.begin(), plain.end());
    // A ratio above 1 means the registry is slower: for example, 120 ms against 100 ms prints
    // 1.20.
    const double o = ours[kRepeats / 2], p = plain[kRepeats / 2];
    std::printf("%-5s %dx%d  texture load %.1f ms   plain read %.1f ms   ratio %.2f   (medians of %d)\n", label, kSide,
                kSide, o * 1e3, p * 1e3, o / p, kRepeats);
}

}  // namespace

// "bench_texture_load repeated" times the repeated requests alone.
int main(int argc, char** argv) {
    const bool repeatedOnly = argc > 1 && std::strcmp(argv[1], "repeated") == 0;
    // `mkdtemp` replaces the X's in place, so the template is copied into a mutable,
    // zero-terminated buffer.
    std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_tex_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return 1;
    const std::string dir = buf.data();
    const std::string png = dir + "/noisy.png", jpeg = dir + "/noisy.jpg";
    // Starts MagickCore before any image is written or read, in both modes.
    MagickCoreGenesis(nullptr, MagickFalse);
    int status = 0;
    if (repeatedOnly) {
        repeatedRequests(dir);
    } else if (!writeInput(png, "RGBA", "PNG") || !writeInput(jpeg, "RGB", "JPEG")) {
        std::fprintf(stderr, "could not write the inputs\n");
        status = 1;
    } else {
        registryLoad(png);  // the reader's one-time start and resource limits apply to both sides
        compare("PNG", png);
        compare("JPEG", jpeg);
        repeatedRequests(dir);
        if (makeContext()) {
            BgTextureRegistry::clear();
            BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(png.c_str()), 0);
            if (t) {
                auto start = std::chrono::steady_clock::now();
                // `glFinish` waits until the GL work is done, so the time covers the upload itself
                // and not just the queuing of commands.
                BgTextureRegistry::createGLTexture(t);
                glFinish();
                std::printf("GL upload of the PNG texture (with mipmaps): %.1f ms\n", seconds(start) * 1e3);
            }
        } else {
            std::printf("GL upload: no display, not measured\n");
        }
        BgTextureRegistry::clear();
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // `ru_maxrss` is in kB on Linux, so dividing by 1024 gives MiB. The figure is the peak of the
    // whole run, plain reads included.
    std::printf("peak resident memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    std::error_code ec;
    // The `error_code` overload keeps a failed cleanup from throwing, so `status` is still
    // returned.
    std::filesystem::remove_all(dir, ec);
    return status;
}
