// Reading image files through the image library, and the packed-pixel accessors.
#include "gl/image_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include <magick/MagickCore.h>

#include "toolkit/message_list.h"

namespace {

// Side limit and pixel area the decoder may allocate: a 4096 x 4096 image fits with room
// to spare, a header that claims more fails before any pixel memory is taken.
constexpr MagickSizeType kMaxSide = 16384;
constexpr MagickSizeType kMaxArea = MagickSizeType(8192) * 8192;
// Largest file read into memory; image files of textures are far smaller.
constexpr off_t kMaxFileBytes = off_t(1) << 30;

void startImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // No signal handlers: the process keeps its own.
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(WidthResource, kMaxSide);
        SetMagickResourceLimit(HeightResource, kMaxSide);
        SetMagickResourceLimit(AreaResource, kMaxArea);
        // Pixels stay in memory: no pixel cache file is ever written.
        SetMagickResourceLimit(DiskResource, 0);
    });
}

bool hasSuffixNoCase(const char* name, const char* suffix) {
    std::size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// The coder for the bytes, from their signature; TGA has none and goes by its extension.
// Null: not one of the raster formats textures are read from.
const char* coderFor(const unsigned char* b, std::size_t n, const char* name) {
    auto starts = [&](const char* sig, std::size_t len) { return n >= len && std::memcmp(b, sig, len) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
    if (starts("\xff\xd8\xff", 3)) return "JPEG";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
    if (starts("BM", 2)) return "BMP";
    if (starts("\x01\xda", 2)) return "SGI";
    if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return "PNM";
    if (hasSuffixNoCase(name, ".tga")) return "TGA";
    return nullptr;
}

// The whole regular file in a malloc'd block; false for anything else (directories,
// FIFOs, devices, unreadable files), without ever blocking on the open.
bool readRegularFile(const char* path, unsigned char** bytes, std::size_t* size) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        close(fd);
        return false;
    }
    std::size_t want = std::size_t(st.st_size);
    auto* buf = static_cast<unsigned char*>(std::malloc(want ? want : 1));
    std::size_t got = 0;
    while (buf && got < want) {
        ssize_t r = ::read(fd, buf + got, want - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // the file shrank while being read: take what is there
        got += std::size_t(r);
    }
    close(fd);
    if (!buf) return false;
    *bytes = buf;
    *size = got;
    return true;
}

struct ExceptionGuard {
    ExceptionInfo* info = AcquireExceptionInfo();
    ~ExceptionGuard() { DestroyExceptionInfo(info); }
};

// Decodes only the first image of the bytes with the given coder; null on failure or on an
// error-severity exception (a truncated file), warnings are fine.
Image* decode(const unsigned char* bytes, std::size_t size, const char* coder) {
    ImageInfo* info = AcquireImageInfo();
    std::strncpy(info->magick, coder, MaxTextExtent - 1);
    info->affirm = MagickTrue;
    info->scene = 0;
    info->number_scenes = 1;
    ExceptionGuard ex;
    Image* image = BlobToImage(info, bytes, size, ex.info);
    DestroyImageInfo(info);
    if (image && ex.info->severity >= ErrorException) {
        DestroyImageList(image);
        return nullptr;
    }
    if (image && GetNextImageInList(image)) {
        Image* rest = SplitImageList(image);
        DestroyImageList(rest);
    }
    return image;
}

struct ImageGuard {
    Image* image;
    ~ImageGuard() {
        if (image) DestroyImage(image);
    }
};

// The nearest 8-bit level of a 16-bit sample: a file stored at 8 bits holds v * 257, which
// gives v back; a file painted at 16 bits reads as its 8-bit version (rounded) does.
inline unsigned char high(Quantum q) {
    return static_cast<unsigned char>((unsigned(q) + 128u) / 257u);
}

// The grey level of a pixel: Rec. 709 luma of its samples as stored, with no gamma step, so
// that a grey pixel keeps its level (128 stays 128) whatever channels the file stores, and a
// colour one weighs red, green and blue 0.2126, 0.7152 and 0.0722 (pure red gives 54, as a
// grey file of it holds).
inline Quantum lumaOf(const PixelPacket* p) {
    const unsigned long sum = 2126ul * GetPixelRed(p) + 7152ul * GetPixelGreen(p) + 722ul * GetPixelBlue(p);
    return static_cast<Quantum>((sum + 5000ul) / 10000ul);
}

// Replaces every pixel by its grey level (red, green and blue alike) and labels the image
// grey; opacity is kept. False when the pixels cannot be written.
bool toGreyLevels(Image* image, ExceptionInfo* ex) {
    if (!SetImageStorageClass(image, DirectClass)) return false;
    const long w = long(image->columns), h = long(image->rows);
    for (long y = 0; y < h; ++y) {
        PixelPacket* p = GetAuthenticPixels(image, 0, y, size_t(w), 1, ex);
        if (!p) return false;
        for (long x = 0; x < w; ++x, ++p) {
            const Quantum level = lumaOf(p);
            SetPixelRed(p, level);
            SetPixelGreen(p, level);
            SetPixelBlue(p, level);
        }
        if (!SyncAuthenticPixels(image, ex)) return false;
    }
    image->colorspace = GRAYColorspace;
    return true;
}

bool failValues() {
    BtError("Unable to read values from image file.");
    return false;
}

}  // namespace

namespace BgImageFile {

std::size_t rowBytes(int width, int components) {
    return (std::size_t(width) * std::size_t(components) + 3) / 4 * 4;
}

unsigned char* allocate(int width, int height, int components) {
    if (width < 0 || height < 0 || components < 0) return nullptr;
    std::size_t row = rowBytes(width, components);
    if (height != 0 && row > std::numeric_limits<std::size_t>::max() / std::size_t(height)) return nullptr;
    std::size_t total = row * std::size_t(height);
    return static_cast<unsigned char*>(std::calloc(total ? total : 1, 1));
}

unsigned char* readBytes(const unsigned char* bytes, std::size_t size, const char* name, int* width, int* height,
                         int* components, bool topDown, bool forceAlpha, bool grey, int wantWidth, int wantHeight) {
    // A null name is an empty one, as a null path is to read: it is only looked at for its
    // ending and quoted in messages.
    if (!name) name = "";
    const char* coder = coderFor(bytes, size, name);
    if (!coder) {
        BtError("Unable to open \"%s\".", name);
        return nullptr;
    }
    startImageLibrary();
    ImageGuard img{decode(bytes, size, coder)};
    if (!img.image) {
        BtError("Unable to open \"%s\".", name);
        return nullptr;
    }
    ExceptionGuard ex;
    Image* image = img.image;
    // CMYK is turned into the colour it shows, as stored colour files hold it (the library's
    // linear RGB would darken every level).
    if (image->colorspace == CMYKColorspace && !TransformImageColorspace(image, sRGBColorspace)) {
        failValues();
        return nullptr;
    }
    // Grey when asked, before any resize: every pixel becomes its grey level, worked out from
    // the samples as stored, so a picture gives the same levels whether its file stores it grey
    // or as colour. Every pixel then reads as one grey component.
    if (grey && !toGreyLevels(image, ex.info)) {
        failValues();
        return nullptr;
    }

    long w = long(image->columns), h = long(image->rows);
    long newW = wantWidth > 0 ? wantWidth : w, newH = wantHeight > 0 ? wantHeight : h;
    if ((wantWidth > 0 || wantHeight > 0) && (newW != w || newH != h)) {
        if (MagickSizeType(newW) > kMaxSide || MagickSizeType(newH) > kMaxSide) {
            failValues();
            return nullptr;
        }
        Image* resized = AdaptiveResizeImage(image, size_t(newW), size_t(newH), ex.info);
        if (!resized) {
            failValues();
            return nullptr;
        }
        DestroyImage(image);
        img.image = image = resized;
        w = newW;
        h = newH;
    }
    if (w <= 0 || h <= 0 || w > long(kMaxSide) || h > long(kMaxSide)) {
        failValues();
        return nullptr;
    }
    // Grey when every pixel is: scanned here rather than asked of the library, whose test
    // may make a private copy of the whole pixel cache. A colour image stops at its first
    // colour pixel. Read as grey, it is grey once converted: one grey component per pixel.
    bool isGrey = true;
    for (long y = 0; y < h && isGrey && !grey; ++y) {
        const PixelPacket* p = GetVirtualPixels(image, 0, y, size_t(w), 1, ex.info);
        if (!p) {
            failValues();
            return nullptr;
        }
        for (long x = 0; x < w; ++x, ++p)
            if (GetPixelRed(p) != GetPixelGreen(p) || GetPixelRed(p) != GetPixelBlue(p)) {
                isGrey = false;
                break;
            }
    }
    const bool matte = image->matte != MagickFalse;
    int comps = (isGrey ? 1 : 3) + ((matte || forceAlpha) ? 1 : 0);
    bool alpha = comps == 2 || comps == 4;

    unsigned char* out = allocate(int(w), int(h), comps);
    if (!out) {
        failValues();
        return nullptr;
    }
    const std::size_t row = rowBytes(int(w), comps);
    for (long y = 0; y < h; ++y) {
        const PixelPacket* p = GetVirtualPixels(image, 0, y, size_t(w), 1, ex.info);
        if (!p) {
            std::free(out);
            failValues();
            return nullptr;
        }
        unsigned char* q = out + std::size_t(topDown ? y : h - 1 - y) * row;
        for (long x = 0; x < w; ++x, ++p) {
            *q++ = high(GetPixelRed(p));
            if (!isGrey) {
                *q++ = high(GetPixelGreen(p));
                *q++ = high(GetPixelBlue(p));
            }
            if (alpha) *q++ = matte ? static_cast<unsigned char>(255 - high(GetPixelOpacity(p))) : 255;
        }
    }
    *width = int(w);
    *height = int(h);
    *components = comps;
    return out;
}

unsigned char* read(const char* path, int* width, int* height, int* components, bool topDown, bool forceAlpha,
                    bool grey, int wantWidth, int wantHeight) {
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (!path || !readRegularFile(path, &bytes, &size)) {
        BtError("Unable to open \"%s\".", path ? path : "");
        return nullptr;
    }
    unsigned char* out =
        readBytes(bytes, size, path, width, height, components, topDown, forceAlpha, grey, wantWidth, wantHeight);
    std::free(bytes);
    return out;
}

unsigned char* readGray(const char* path, int* width, int* height, int* components, bool topDown, int wantWidth,
                        int wantHeight) {
    return read(path, width, height, components, topDown, false, true, wantWidth, wantHeight);
}

unsigned char* readWithAlpha(const char* path, int* width, int* height, int* components, bool topDown) {
    return read(path, width, height, components, topDown, true, false, 0, 0);
}

unsigned char* readPlain(const char* path, int* width, int* height, int* components, bool topDown) {
    return read(path, width, height, components, topDown, false, false, 0, 0);
}

void release(void* pixels) {
    std::free(pixels);
}

bool hasTransparency(const unsigned char* pixels, int width, int height, int components) {
    if (!pixels || (components != 2 && components != 4)) return false;
    const std::size_t row = rowBytes(width, components);
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = pixels + std::size_t(y) * row + (components - 1);
        for (int x = 0; x < width; ++x, p += components)
            if (*p != 255) return true;
    }
    return false;
}

static std::size_t offsetOf(int width, int components, int x, int y) {
    return std::size_t(y) * rowBytes(width, components) + std::size_t(x) * std::size_t(components);
}

int alphaAt(const unsigned char* pixels, int width, int, int components, int x, int y) {
    if (components == 2) return pixels[offsetOf(width, components, x, y) + 1];
    if (components == 4) return pixels[offsetOf(width, components, x, y) + 3];
    return 255;
}

void setAlpha(unsigned char* pixels, int width, int, int components, int x, int y, int alpha) {
    if (components == 2 || components == 4)
        pixels[offsetOf(width, components, x, y) + std::size_t(components - 1)] = static_cast<unsigned char>(alpha);
}

int grayAt(const unsigned char* pixels, int width, int, int components, int x, int y) {
    if (components == 1 || components == 2) return pixels[offsetOf(width, components, x, y)];
    return 0;
}

std::uint32_t rgbaAt(const unsigned char* pixels, int width, int, int components, int x, int y) {
    if (components != 4) return 0;
    std::uint32_t word;
    std::memcpy(&word, pixels + offsetOf(width, components, x, y), sizeof word);
    return word;
}

int compareNamesNatural(const char* a, const char* b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (*a) {
        if (isDigit(*a) && isDigit(*b)) {
            // Compare the runs by value without converting: skip leading zeros, then the
            // longer run is larger, and runs of one length compare digit by digit. Reading
            // them into 32-bit numbers would wrap runs of ten or more digits and put
            // frame4294967296 beside frame0.
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            const char* ea = a;
            const char* eb = b;
            while (isDigit(*ea)) ++ea;
            while (isDigit(*eb)) ++eb;
            if (ea - a != eb - b) return ea - a < eb - b ? -1 : 1;
            for (; a < ea; ++a, ++b)
                if (*a != *b) return *a < *b ? -1 : 1;
            b = eb;
            continue;
        }
        if (*a != *b) return int(static_cast<signed char>(*a)) - int(static_cast<signed char>(*b));
        ++a;
        ++b;
    }
    return -int(static_cast<signed char>(*b));
}

int compareNamesNatural(const struct dirent** a, const struct dirent** b) {
    return compareNamesNatural((*a)->d_name, (*b)->d_name);
}

template <class T, class Conv>
static bool extractInto(const void* img, T* red, T* green, T* blue, T* alpha, Conv conv, Conv convAlpha) {
    const Image* image = static_cast<const Image*>(img);
    if (!image) return false;
    ExceptionGuard ex;
    const std::size_t w = image->columns, h = image->rows;
    const PixelPacket* p = GetVirtualPixels(image, 0, 0, w, h, ex.info);
    if (!p) return false;
    const std::size_t n = w * h;
    for (std::size_t i = 0; i < n; ++i, ++p) {
        if (red) red[i] = conv(GetPixelRed(p));
        if (green) green[i] = conv(GetPixelGreen(p));
        if (blue) blue[i] = conv(GetPixelBlue(p));
        if (alpha) alpha[i] = convAlpha(GetPixelOpacity(p));
    }
    return true;
}

bool extractChannels(const void* image, std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue,
                     std::uint16_t* alpha) {
    using Conv = std::uint16_t (*)(Quantum);
    return extractInto<std::uint16_t, Conv>(
        image, red, green, blue, alpha, [](Quantum q) -> std::uint16_t { return high(q); },
        [](Quantum q) -> std::uint16_t { return std::uint16_t(255 - high(q)); });
}

bool extractChannelsFloat(const void* image, float* red, float* green, float* blue, float* alpha) {
    using Conv = float (*)(Quantum);
    return extractInto<float, Conv>(
        image, red, green, blue, alpha, [](Quantum q) { return float(q) / 65535.0f; },
        [](Quantum q) { return 1.0f - float(q) / 65535.0f; });
}

}  // namespace BgImageFile
