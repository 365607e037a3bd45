// Reading image files through the image library, and the packed-pixel accessors.
#include "gl/image_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include <magick/MagickCore.h>

#include "toolkit/message_list.h"
#include "toolkit/signal_cleanup.h"

namespace {

// The largest side and pixel area read: 16384 a side and 8192 x 8192 in all, or less where
// the image library's installed policy is lower (its stock policy allows 16000 a side). A
// header that claims more is refused before any pixel memory is taken.
constexpr MagickSizeType kWantedSide = 16384;
constexpr MagickSizeType kWantedArea = MagickSizeType(8192) * 8192;
// Largest file read into memory; image files of textures are far smaller.
constexpr off_t kMaxFileBytes = off_t(1) << 30;

struct ImageLimits {
    MagickSizeType side = kWantedSide;
    MagickSizeType area = kWantedArea;
    // What the library may write to disk for a read's pixel cache (its policy's limit), and
    // what it keeps in memory before it must.
    MagickSizeType disk = 0;
    MagickSizeType memory = 0;
};
ImageLimits g_imageLimits;

void startImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // No signal handlers: the process keeps its own.
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(WidthResource, kWantedSide);
        SetMagickResourceLimit(HeightResource, kWantedSide);
        SetMagickResourceLimit(AreaResource, kWantedArea);
        // A policy may only lower what is asked: the limits read are those it grants.
        g_imageLimits.side =
            std::min(GetMagickResourceLimit(WidthResource), GetMagickResourceLimit(HeightResource));
        g_imageLimits.area = GetMagickResourceLimit(AreaResource);
        g_imageLimits.disk = GetMagickResourceLimit(DiskResource);
        g_imageLimits.memory = GetMagickResourceLimit(MemoryResource);
        // Outside a read no pixel cache goes to disk; a read lets an image too large for the
        // library's memory limit have one in a private folder of its own (ImageCacheFolder).
        SetMagickResourceLimit(DiskResource, 0);
    });
}

bool hasSuffixNoCase(const char* name, const char* suffix) {
    std::size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// Bounds-checked numbers of the bytes of a file.
struct FileBytes {
    const unsigned char* b;
    std::size_t n;
    bool has(std::uint64_t at, std::uint64_t len) const { return at <= n && len <= n - at; }
    unsigned u8(std::uint64_t at) const { return has(at, 1) ? b[at] : 0; }
    std::uint32_t be16(std::uint64_t at) const { return has(at, 2) ? (std::uint32_t(b[at]) << 8) | b[at + 1] : 0; }
    std::uint32_t le16(std::uint64_t at) const { return has(at, 2) ? (std::uint32_t(b[at + 1]) << 8) | b[at] : 0; }
    std::uint32_t be32(std::uint64_t at) const { return has(at, 4) ? (be16(at) << 16) | be16(at + 2) : 0; }
    std::uint32_t le32(std::uint64_t at) const { return has(at, 4) ? (le16(at + 2) << 16) | le16(at) : 0; }
    std::uint64_t be64(std::uint64_t at) const { return (std::uint64_t(be32(at)) << 32) | be32(at + 4); }
    std::uint64_t le64(std::uint64_t at) const { return (std::uint64_t(le32(at + 4)) << 32) | le32(at); }
    bool starts(const char* sig, std::size_t len, std::uint64_t at = 0) const {
        return has(at, len) && std::memcmp(b + at, sig, len) == 0;
    }
};

// What the file's own structure tells before it is decoded.
struct ImageFacts {
    const char* coder = nullptr;  // the image library's coder for it; null: not a format read
    const char* label = nullptr;  // the format's name in messages
    bool sized = false;           // width and height read from the header
    std::uint64_t width = 0, height = 0;
    bool whole = true;             // false: the bytes end before what the file's structure holds
    bool noMergedPicture = false;  // a layered file that keeps no merged picture of its layers
};

// The formats textures are read from, chosen by their signature (TGA, which has none, by its
// extension): the eight of old and the raster formats painters save.
ImageFacts recogniseImage(const FileBytes& f, const char* name) {
    ImageFacts facts;
    auto is = [&](const char* coder, const char* label) {
        facts.coder = coder;
        facts.label = label;
        return facts;
    };
    if (f.starts("\x89PNG\r\n\x1a\n", 8)) return is("PNG", "PNG");
    if (f.starts("\xff\xd8\xff", 3)) return is("JPEG", "JPEG");
    if (f.starts("II*\0", 4) || f.starts("MM\0*", 4) || f.starts("II+\0", 4) || f.starts("MM\0+", 4))
        return is("TIFF", "TIFF");
    if (f.starts("GIF87a", 6) || f.starts("GIF89a", 6)) return is("GIF", "GIF");
    if (f.starts("BM", 2)) return is("BMP", "BMP");
    if (f.starts("\x01\xda", 2)) return is("SGI", "SGI");
    if (f.n >= 2 && f.b[0] == 'P' && f.b[1] >= '1' && f.b[1] <= '7') return is("PNM", "PNM");
    if (f.starts("8BPS", 4) && (f.be16(4) == 1 || f.be16(4) == 2)) return is("PSD", "PSD");
    if (f.starts("RIFF", 4) && f.starts("WEBP", 4, 8)) return is("WEBP", "WEBP");
    if (f.starts("DDS ", 4)) return is("DDS", "DDS");
    if (f.starts("\0\0\0\x0cjP  \r\n\x87\n", 12)) return is("JP2", "JP2");
    if (f.starts("\xff\x4f\xff\x51", 4)) return is("J2K", "JPEG 2000");
    if (f.starts("/* XPM */", 9)) return is("XPM", "XPM");
    if (hasSuffixNoCase(name, ".tga")) return is("TGA", "TGA");
    // Weak signatures last: a PCX header, and an icon directory.
    if (f.n >= 128 && f.b[0] == 0x0a && (f.b[1] <= 5 && f.b[1] != 1) && f.b[2] == 1 &&
        (f.b[3] == 1 || f.b[3] == 2 || f.b[3] == 4 || f.b[3] == 8))
        return is("PCX", "PCX");
    if (f.starts("\0\0\1\0", 4) && f.le16(4) > 0 && f.has(6, 16ull * f.le16(4))) return is("ICO", "ICO");
    return facts;
}

void setSize(ImageFacts& facts, std::uint64_t width, std::uint64_t height) {
    facts.sized = true;
    facts.width = width;
    facts.height = height;
}

// A JPEG is whole when its segments, scans included, lead to its end marker.
void inspectJpeg(const FileBytes& f, ImageFacts& facts) {
    std::uint64_t at = 2;
    facts.whole = false;
    while (at < f.n) {
        if (f.b[at] != 0xff) {  // stray bytes between segments, which decoders skip
            ++at;
            continue;
        }
        while (at < f.n && f.b[at] == 0xff) ++at;
        if (at >= f.n) return;
        const unsigned marker = f.b[at++];
        if (marker == 0xd9) {
            facts.whole = true;
            return;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
        const std::uint32_t length = f.be16(at);
        if (length < 2 || !f.has(at, length)) return;
        const bool frame = (marker >= 0xc0 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && !facts.sized && length >= 7 && f.be16(at + 3) > 0) setSize(facts, f.be16(at + 5), f.be16(at + 3));
        at += length;
        if (marker != 0xda) continue;
        // Entropy-coded data runs to the next marker that is not a restart or a stuffed byte.
        for (;;) {
            const void* ff = at < f.n ? std::memchr(f.b + at, 0xff, f.n - at) : nullptr;
            if (!ff) return;
            at = std::uint64_t(static_cast<const unsigned char*>(ff) - f.b);
            if (at + 1 >= f.n) return;
            const unsigned next = f.b[at + 1];
            if (next == 0xff) {
                ++at;
            } else if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
                at += 2;
            } else {
                break;
            }
        }
    }
}

void inspectTiff(const FileBytes& f, ImageFacts& facts) {
    const bool big = f.b[0] == 'M';
    auto u16 = [&](std::uint64_t at) { return big ? f.be16(at) : f.le16(at); };
    auto u32 = [&](std::uint64_t at) { return big ? f.be32(at) : f.le32(at); };
    auto u64 = [&](std::uint64_t at) { return big ? f.be64(at) : f.le64(at); };
    const bool bigTiff = u16(2) == 43;
    const std::uint64_t dir = bigTiff ? u64(8) : u32(4);
    const std::uint64_t count = bigTiff ? u64(dir) : u16(dir);
    const std::uint64_t first = dir + (bigTiff ? 8 : 2), size = bigTiff ? 20 : 12, valueAt = bigTiff ? 12 : 8;
    if (!f.has(dir, bigTiff ? 8 : 2) || count > 4096 || !f.has(first, count * size)) return;
    std::uint64_t width = 0, height = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t e = first + i * size;
        const unsigned tag = u16(e), type = u16(e + 2);
        const std::uint64_t value = type == 3 ? u16(e + valueAt) : type == 4 ? u32(e + valueAt)
                                  : type == 16 ? u64(e + valueAt) : 0;
        if (tag == 256) width = value;
        if (tag == 257) height = value;
    }
    if (width && height) setSize(facts, width, height);
}

// SGI: the rows' run table (or the verbatim planes) say where the pixels end.
void inspectSgi(const FileBytes& f, ImageFacts& facts) {
    if (!f.has(0, 512)) {
        facts.whole = false;
        return;
    }
    const unsigned storage = f.u8(2), bytesPer = f.u8(3), dimension = f.be16(4);
    const std::uint64_t width = f.be16(6), height = dimension >= 2 ? f.be16(8) : 1, depth = dimension >= 3 ? f.be16(10) : 1;
    setSize(facts, width, height);
    if (bytesPer != 1 && bytesPer != 2) return;
    if (storage == 0) {
        facts.whole = f.has(512, width * height * depth * bytesPer);
        return;
    }
    const std::uint64_t rows = height * depth;
    if (!f.has(512, rows * 8)) {
        facts.whole = false;
        return;
    }
    for (std::uint64_t r = 0; r < rows; ++r)
        if (!f.has(f.be32(512 + 4 * r), f.be32(512 + 4 * rows + 4 * r))) {
            facts.whole = false;
            return;
        }
}

// PSD: its sections' lengths, and the merged picture at the end, raw or run-length coded.
// A file saved without a merged picture says so in its version resource.
void inspectPsd(const FileBytes& f, ImageFacts& facts) {
    if (!f.has(0, 26)) {
        facts.whole = false;
        return;
    }
    const bool big = f.be16(4) == 2;
    const std::uint64_t channels = f.be16(12), height = f.be32(14), width = f.be32(18), depth = f.be16(22);
    setSize(facts, width, height);
    std::uint64_t at = 26;
    auto section = [&](bool wide) -> std::uint64_t {
        const std::uint64_t length = wide ? f.be64(at) : f.be32(at);
        const std::uint64_t start = at + (wide ? 8 : 4);
        if (!f.has(at, wide ? 8 : 4) || !f.has(start, length)) return UINT64_MAX;
        at = start + length;
        return start;
    };
    if (section(false) == UINT64_MAX) {  // colour mode data
        facts.whole = false;
        return;
    }
    const std::uint64_t resources = section(false);
    if (resources == UINT64_MAX) {
        facts.whole = false;
        return;
    }
    for (std::uint64_t r = resources; r + 12 <= at;) {
        if (!f.starts("8BIM", 4, r)) break;
        const unsigned id = f.be16(r + 4);
        const std::uint64_t nameLength = f.u8(r + 6);
        const std::uint64_t data = r + 6 + ((nameLength + 2) & ~std::uint64_t(1));
        const std::uint64_t length = f.be32(data);
        if (data + 4 + length > at) break;
        if (id == 0x0421 && length >= 5 && f.u8(data + 4 + 4) == 0) facts.noMergedPicture = true;
        r = data + 4 + ((length + 1) & ~std::uint64_t(1));
    }
    if (section(big) == UINT64_MAX) {  // layers and masks
        facts.whole = false;
        return;
    }
    if (!f.has(at, 2)) {
        facts.whole = false;
        return;
    }
    const unsigned compression = f.be16(at);
    at += 2;
    const std::uint64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    if (compression == 0) {
        facts.whole = f.has(at, channels * height * rowBytes);
    } else if (compression == 1) {
        const std::uint64_t rows = channels * height, entry = big ? 4 : 2;
        if (rows > f.n || !f.has(at, rows * entry)) {
            facts.whole = false;
            return;
        }
        std::uint64_t total = 0;
        for (std::uint64_t r = 0; r < rows; ++r) total += big ? f.be32(at + 4 * r) : f.be16(at + 2 * r);
        facts.whole = f.has(at + rows * entry, total);
    }
}

// DDS: the first image with every mipmap level (and every face or slice) it announces.
void inspectDds(const FileBytes& f, ImageFacts& facts) {
    if (!f.has(0, 128)) {
        facts.whole = false;
        return;
    }
    const std::uint64_t height = f.le32(12), width = f.le32(16), depth = f.le32(24);
    setSize(facts, width, height);
    const std::uint32_t flags = f.le32(8), mipmaps = f.le32(28), formatFlags = f.le32(80), bits = f.le32(88);
    const std::uint32_t caps = f.le32(108), caps2 = f.le32(112);
    std::uint64_t blockBytes = 0;  // bytes per 4 x 4 block of a compressed format
    if (formatFlags & 0x4) {
        if (f.starts("DXT1", 4, 84)) blockBytes = 8;
        else if (f.starts("DXT3", 4, 84) || f.starts("DXT5", 4, 84)) blockBytes = 16;
        else return;  // another coding: left to the decoder
    } else if (bits == 0 || bits % 8 != 0) {
        return;
    }
    std::uint64_t images = 1;
    if (caps & 0x8) {
        if (caps2 & 0x200) images = __builtin_popcount(caps2 & 0xfc00);
        else if (caps2 & 0x200000) images = std::max<std::uint64_t>(depth, 1);
    }
    const std::uint64_t levels = ((flags & 0x20000) && (caps & 0x400000) && mipmaps > 1) ? std::min(mipmaps, 32u) : 1;
    std::uint64_t total = 0;
    for (std::uint64_t l = 0; l < levels; ++l) {
        const std::uint64_t w = std::max<std::uint64_t>(width >> l, 1), h = std::max<std::uint64_t>(height >> l, 1);
        total += blockBytes ? ((w + 3) / 4) * ((h + 3) / 4) * blockBytes : w * h * (bits / 8);
        if (total > f.n) break;
    }
    facts.whole = images <= f.n && f.has(128, total * images);
}

// The first two numbers of a PNM header (after "Pn", with comments), or P7's WIDTH and HEIGHT.
void inspectPnm(const FileBytes& f, ImageFacts& facts) {
    std::uint64_t at = 2, numbers[2] = {0, 0};
    if (f.b[1] == '7') {
        const std::string head(reinterpret_cast<const char*>(f.b), std::min<std::size_t>(f.n, 4096));
        for (const char* key : {"\nWIDTH ", "\nHEIGHT "}) {
            const std::size_t k = head.find(key);
            if (k == std::string::npos) return;
            numbers[key[1] == 'H'] = std::strtoull(head.c_str() + k + std::strlen(key), nullptr, 10);
        }
        setSize(facts, numbers[0], numbers[1]);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        for (;;) {
            while (at < f.n && std::strchr(" \t\r\n\v\f", f.b[at]) && f.b[at]) ++at;
            if (at < f.n && f.b[at] == '#') {
                while (at < f.n && f.b[at] != '\n') ++at;
                continue;
            }
            break;
        }
        int digits = 0;
        while (at < f.n && f.b[at] >= '0' && f.b[at] <= '9' && digits < 12) {
            numbers[i] = numbers[i] * 10 + (f.b[at++] - '0');
            ++digits;
        }
        if (!digits) return;
    }
    setSize(facts, numbers[0], numbers[1]);
}

void inspectWebp(const FileBytes& f, ImageFacts& facts) {
    if (f.starts("VP8 ", 4, 12) && f.starts("\x9d\x01\x2a", 3, 23))
        setSize(facts, f.le16(26) & 0x3fff, f.le16(28) & 0x3fff);
    else if (f.starts("VP8L", 4, 12) && f.u8(20) == 0x2f && f.has(21, 4)) {
        const std::uint32_t bits = f.le32(21);
        setSize(facts, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    } else if (f.starts("VP8X", 4, 12) && f.has(24, 6)) {
        setSize(facts, (f.le32(24) & 0xffffff) + 1, (f.le32(27) & 0xffffff) + 1);
    }
}

// JP2: the image header box inside the header box; a bare codestream: its SIZ segment.
void inspectJpeg2000(const FileBytes& f, ImageFacts& facts, bool boxes) {
    if (!boxes) {
        if (f.has(4, 20)) setSize(facts, f.be32(8) - std::min(f.be32(8), f.be32(16)), f.be32(12) - std::min(f.be32(12), f.be32(20)));
        return;
    }
    std::uint64_t at = 0, end = f.n;
    for (int depth = 0; at + 8 <= end;) {
        std::uint64_t length = f.be32(at), header = 8;
        if (length == 1) {
            length = f.be64(at + 8);
            header = 16;
        } else if (length == 0) {
            length = end - at;
        }
        if (length < header || length > end - at) return;
        if (depth == 0 && f.starts("jp2h", 4, at + 4)) {
            end = at + length;
            at += header;
            depth = 1;
            continue;
        }
        if (depth == 1 && f.starts("ihdr", 4, at + 4) && length >= header + 8) {
            setSize(facts, f.be32(at + header + 4), f.be32(at + header));
            return;
        }
        at += length;
    }
}

// Every picture of the icon, and where their bytes end. Its size is that of the largest
// picture (the one read), or of one with a side beyond the limits.
void inspectIco(const FileBytes& f, ImageFacts& facts) {
    const unsigned count = f.le16(4);
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t e = 6 + 16ull * i;
        std::uint64_t width = f.u8(e) ? f.u8(e) : 256, height = f.u8(e + 1) ? f.u8(e + 1) : 256;
        const std::uint64_t size = f.le32(e + 8), offset = f.le32(e + 12);
        if (!f.has(offset, size)) facts.whole = false;
        if (f.starts("\x89PNG\r\n\x1a\n", 8, offset) && f.has(offset, 24)) {
            width = f.be32(offset + 16);
            height = f.be32(offset + 20);
        }
        const std::uint64_t side = std::max(width, height), knownSide = std::max(facts.width, facts.height);
        if (!facts.sized || side > knownSide || (side == knownSide && width * height > facts.width * facts.height))
            setSize(facts, width, height);
    }
}

// XPM: the values string, the first quoted text.
void inspectXpm(const FileBytes& f, ImageFacts& facts) {
    const void* quote = std::memchr(f.b, '"', std::min<std::size_t>(f.n, 65536));
    if (!quote) return;
    const std::uint64_t at = std::uint64_t(static_cast<const unsigned char*>(quote) - f.b) + 1;
    const std::string text(reinterpret_cast<const char*>(f.b + at), std::min<std::size_t>(f.n - at, 64));
    unsigned long long width = 0, height = 0;
    if (std::sscanf(text.c_str(), "%llu %llu", &width, &height) == 2) setSize(facts, width, height);
}

// The CRC-32 of PNG chunks.
std::uint32_t pngCrc(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void inspectImage(const FileBytes& f, ImageFacts& facts) {
    const std::string coder = facts.coder;
    // A PNG's size counts once its header chunk's checksum holds; a damaged one is the decoder's.
    if (coder == "PNG" && f.starts("IHDR", 4, 12) && f.has(12, 21) && pngCrc(f.b + 12, 17) == f.be32(29))
        setSize(facts, f.be32(16), f.be32(20));
    else if (coder == "JPEG") inspectJpeg(f, facts);
    else if (coder == "TIFF") inspectTiff(f, facts);
    else if (coder == "GIF" && f.has(6, 4)) setSize(facts, f.le16(6), f.le16(8));
    else if (coder == "BMP" && f.has(14, 12)) {
        const std::uint32_t header = f.le32(14);
        if (header == 12) {
            setSize(facts, f.le16(18), f.le16(20));
        } else if (header >= 40) {
            const std::int64_t width = std::int32_t(f.le32(18)), height = std::int32_t(f.le32(22));
            if (width > 0) setSize(facts, std::uint64_t(width), std::uint64_t(height < 0 ? -height : height));
        }
    } else if (coder == "SGI") inspectSgi(f, facts);
    else if (coder == "PNM") inspectPnm(f, facts);
    else if (coder == "TGA" && f.has(12, 4)) setSize(facts, f.le16(12), f.le16(14));
    else if (coder == "PSD") inspectPsd(f, facts);
    else if (coder == "WEBP") inspectWebp(f, facts);
    else if (coder == "DDS") inspectDds(f, facts);
    else if (coder == "JP2" || coder == "J2K") inspectJpeg2000(f, facts, coder == "JP2");
    else if (coder == "XPM") inspectXpm(f, facts);
    else if (coder == "ICO") inspectIco(f, facts);
    else if (coder == "PCX" && f.has(4, 8) && f.le16(8) >= f.le16(4) && f.le16(10) >= f.le16(6))
        setSize(facts, f.le16(8) - f.le16(4) + 1, f.le16(10) - f.le16(6) + 1);
}

// An image over the limits read is named with its size and the limit it passes.
bool refuseBySize(const char* name, std::uint64_t width, std::uint64_t height) {
    const MagickSizeType side = g_imageLimits.side, area = g_imageLimits.area;
    const bool tooWide = width > side || height > side;
    const bool tooLarge = !tooWide && width * height > area;
    if (!tooWide && !tooLarge) return false;
    const unsigned long long limit =
        tooWide ? (unsigned long long)side : (unsigned long long)std::sqrt(double(area) + 0.5);
    BtError("Image \"%s\" is %llu x %llu pixels; textures are read up to %llu x %llu.", name,
            (unsigned long long)width, (unsigned long long)height, limit, limit);
    return true;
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

// The folder where the image library may put the pixel cache of an image too large for its
// memory limit, for one read that may need it: private, recorded for the signal cleanup, and
// removed with whatever is in it when the read ends. Without it the read keeps its pixels in
// memory.
class ImageCacheFolder {
public:
    explicit ImageCacheFolder(bool wanted) {
        if (!wanted) return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnel-pixels-XXXXXX";
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
            m_cleanup = BtCleanupOnSignal(BtCleanupKind::PrivateDirectory, m_path.c_str());
            if (m_cleanup < 0) {
                rmdir(m_path.c_str());
                m_path.clear();
            }
        }
        if (m_path.empty()) return;
        ExceptionGuard ex;
        m_previous = static_cast<char*>(GetImageRegistry(StringRegistryType, "temporary-path", ex.info));
        SetImageRegistry(StringRegistryType, "temporary-path", m_path.c_str(), ex.info);
        SetMagickResourceLimit(DiskResource, g_imageLimits.disk);
    }
    ~ImageCacheFolder() {
        if (m_path.empty()) return;
        SetMagickResourceLimit(DiskResource, 0);
        ExceptionGuard ex;
        if (m_previous) {
            SetImageRegistry(StringRegistryType, "temporary-path", m_previous, ex.info);
            RelinquishMagickMemory(m_previous);
        } else {
            DeleteImageRegistry("temporary-path");
        }
        if (DIR* d = opendir(m_path.c_str())) {
            while (const dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlinkat(dirfd(d), e->d_name, 0);
            closedir(d);
        }
        rmdir(m_path.c_str());
        BtForgetOnSignal(m_cleanup);
    }
    ImageCacheFolder(const ImageCacheFolder&) = delete;
    ImageCacheFolder& operator=(const ImageCacheFolder&) = delete;

private:
    std::string m_path;
    int m_cleanup = -1;
    char* m_previous = nullptr;
};

// A decoder that met damage it papered over: a JPEG whose data ends or breaks off before its
// picture does is filled with grey by the decoder, which only warns.
bool decodedWithLoss(const ExceptionInfo& record) {
    static const char* const kLoss[] = {"Premature end of JPEG file", "premature end of data segment",
                                        "bad Huffman code", "instead of RST", "Corrupt JPEG data: found marker"};
    auto lossIn = [](const ExceptionInfo* e) {
        if (!e || e->severity != CorruptImageWarning || !e->reason) return false;
        for (const char* text : kLoss)
            if (std::strstr(e->reason, text)) return true;
        return false;
    };
    if (lossIn(&record)) return true;
    auto* list = static_cast<LinkedListInfo*>(record.exceptions);
    if (!list) return false;
    ResetLinkedListIterator(list);
    while (const auto* e = static_cast<const ExceptionInfo*>(GetNextValueInLinkedList(list)))
        if (lossIn(e)) return true;
    return false;
}

// Decodes the bytes with the given coder: the first image, or of an icon its largest picture.
// Null on failure, on an error-severity exception (a truncated file), or when the decoder
// made up part of the picture; other warnings are fine.
Image* decodeImage(const unsigned char* bytes, std::size_t size, const char* coder) {
    const bool icon = std::strcmp(coder, "ICO") == 0;
    ImageInfo* info = AcquireImageInfo();
    std::strncpy(info->magick, coder, MaxTextExtent - 1);
    info->affirm = MagickTrue;
    info->scene = 0;
    info->number_scenes = icon ? 0 : 1;
    ExceptionGuard ex;
    Image* image = BlobToImage(info, bytes, size, ex.info);
    DestroyImageInfo(info);
    if (!image) return nullptr;
    if (ex.info->severity >= ErrorException || image->exception.severity >= ErrorException ||
        decodedWithLoss(*ex.info) || decodedWithLoss(image->exception)) {
        DestroyImageList(image);
        return nullptr;
    }
    if (!icon) {
        if (GetNextImageInList(image)) DestroyImageList(SplitImageList(image));
        return image;
    }
    Image* chosen = image;
    for (Image* p = image; p; p = GetNextImageInList(p))
        if (p->columns * p->rows > chosen->columns * chosen->rows) chosen = p;
    Image* rest = chosen;
    Image* taken = RemoveImageFromList(&rest);
    if (rest) DestroyImageList(rest);
    return taken;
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

// Where the stored pixel (x, y) of a w x h image shows, for the orientation its file
// records: a step along the stored row moves the shown position by (dx, dy).
struct OrientedRow {
    long x0, y0, dx, dy;
};
OrientedRow orientedRow(OrientationType o, long y, long w, long h) {
    switch (o) {
        case TopRightOrientation: return {w - 1, y, -1, 0};
        case BottomRightOrientation: return {w - 1, h - 1 - y, -1, 0};
        case BottomLeftOrientation: return {0, h - 1 - y, 1, 0};
        case LeftTopOrientation: return {y, 0, 0, 1};
        case RightTopOrientation: return {h - 1 - y, 0, 0, 1};
        case RightBottomOrientation: return {h - 1 - y, w - 1, 0, -1};
        case LeftBottomOrientation: return {y, w - 1, 0, -1};
        default: return {0, y, 1, 0};
    }
}

bool turnsAQuarter(OrientationType o) {
    return o == LeftTopOrientation || o == RightTopOrientation || o == RightBottomOrientation ||
           o == LeftBottomOrientation;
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
    const FileBytes file{bytes, bytes ? size : 0};
    ImageFacts facts = recogniseImage(file, name);
    startImageLibrary();
    if (!facts.coder) {
        // A format the image library knows but textures are not read from (linear light that
        // would read darker than it shows, drawings and documents whose coders run programs or
        // read other files) is named as such; bytes of no known format cannot be opened.
        ExceptionGuard ex;
        const MagicInfo* magic = file.n ? GetMagicInfo(file.b, file.n, ex.info) : nullptr;
        const char* known = magic ? GetMagicName(magic) : nullptr;
        if (known && *known)
            BtError("\"%s\" is a %s file, not an image format textures are read from.", name, known);
        else
            BtError("Unable to open \"%s\".", name);
        return nullptr;
    }
    {
        ExceptionGuard ex;
        const MagickInfo* coder = GetMagickInfo(facts.coder, ex.info);
        if (!coder || !GetImageDecoder(coder)) {
            BtError("\"%s\" is a %s file, not an image format textures are read from.", name, facts.label);
            return nullptr;
        }
    }
    inspectImage(file, facts);
    if (facts.sized && refuseBySize(name, facts.width, facts.height)) return nullptr;
    // A file cut short (or still being written) is refused, not drawn with a band of what the
    // decoder makes up; so is a layered file that keeps no picture of its layers merged, which
    // only its painting program can make.
    if (!facts.whole || facts.noMergedPicture) {
        BtError("Unable to open \"%s\".", name);
        return nullptr;
    }
    // The library's pixel cache takes up to 10 bytes a pixel, twice over while it changes an
    // image's storage, and the resized copy of an alpha override comes beside it: past half
    // its memory limit the read may need the disk (an image of unknown size too, and an icon,
    // all of whose pictures are decoded).
    const std::uint64_t largestSide = std::max(facts.width, facts.height);
    const std::uint64_t resized = wantWidth > 0 || wantHeight > 0
                                      ? std::max<std::uint64_t>(std::uint64_t(std::max(wantWidth, 0)), largestSide) *
                                            std::max<std::uint64_t>(std::uint64_t(std::max(wantHeight, 0)), largestSide)
                                      : 0;
    ImageCacheFolder cacheFolder(!facts.sized || std::strcmp(facts.coder, "ICO") == 0 ||
                                 (facts.width * facts.height + resized) * 20 > g_imageLimits.memory / 2);
    ImageGuard img{decodeImage(bytes, size, facts.coder)};
    if (!img.image) {
        BtError("Unable to open \"%s\".", name);
        return nullptr;
    }
    ExceptionGuard ex;
    Image* image = img.image;
    if (refuseBySize(name, image->columns, image->rows)) return nullptr;
    // A GIF's first frame may cover only part of its logical screen: the picture is the
    // screen, the frame in its place and transparency around it, as viewers show it.
    const RectangleInfo page = image->page;
    if (std::strcmp(facts.coder, "GIF") == 0 && page.width > 0 && page.height > 0 &&
        (page.width != image->columns || page.height != image->rows || page.x != 0 || page.y != 0)) {
        if (refuseBySize(name, page.width, page.height)) return nullptr;
        if (!image->matte) SetImageAlphaChannel(image, OpaqueAlphaChannel);
        image->background_color.red = image->background_color.green = image->background_color.blue = 0;
        image->background_color.opacity = TransparentOpacity;
        const RectangleInfo screen = {page.width, page.height, -page.x, -page.y};
        Image* whole = ExtentImage(image, &screen, ex.info);
        if (!whole) {
            failValues();
            return nullptr;
        }
        DestroyImage(image);
        img.image = image = whole;
    }
    // Colours that are not stored as red, green and blue (CMYK, Lab, YCbCr) are turned into the
    // colour they show, as stored colour files hold it (the library's linear RGB would darken
    // every level). Grey and RGB samples are taken as stored.
    const ColorspaceType space = image->colorspace;
    if (space != sRGBColorspace && space != RGBColorspace && space != GRAYColorspace &&
        space != UndefinedColorspace && space != TransparentColorspace &&
        !TransformImageColorspace(image, sRGBColorspace)) {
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

    // The picture as it shows: the rows turned by the orientation the file records (a TGA's
    // origin, a TIFF's or a photograph's orientation tag) before anything else uses its size.
    // Taken as a number: the library stores whatever a file's tag holds, 107 included.
    static_assert(sizeof(OrientationType) == sizeof(int), "an orientation is an int");
    int recorded = 0;
    std::memcpy(&recorded, &image->orientation, sizeof recorded);
    OrientationType orientation = recorded >= int(TopLeftOrientation) && recorded <= int(LeftBottomOrientation)
                                      ? OrientationType(recorded)
                                      : TopLeftOrientation;
    long w = long(image->columns), h = long(image->rows);
    long shownW = turnsAQuarter(orientation) ? h : w, shownH = turnsAQuarter(orientation) ? w : h;
    long newW = wantWidth > 0 ? wantWidth : shownW, newH = wantHeight > 0 ? wantHeight : shownH;
    if ((wantWidth > 0 || wantHeight > 0) && (newW != shownW || newH != shownH)) {
        if (MagickSizeType(newW) > g_imageLimits.side || MagickSizeType(newH) > g_imageLimits.side) {
            failValues();
            return nullptr;
        }
        if (orientation != TopLeftOrientation) {
            Image* turned = AutoOrientImage(image, orientation, ex.info);
            if (!turned) {
                failValues();
                return nullptr;
            }
            DestroyImage(image);
            img.image = image = turned;
            orientation = TopLeftOrientation;
        }
        Image* resized = AdaptiveResizeImage(image, size_t(newW), size_t(newH), ex.info);
        if (!resized) {
            failValues();
            return nullptr;
        }
        DestroyImage(image);
        img.image = image = resized;
        w = shownW = newW;
        h = shownH = newH;
    }
    if (w <= 0 || h <= 0 || MagickSizeType(w) > g_imageLimits.side || MagickSizeType(h) > g_imageLimits.side) {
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

    unsigned char* out = allocate(int(shownW), int(shownH), comps);
    if (!out) {
        failValues();
        return nullptr;
    }
    const std::size_t row = rowBytes(int(shownW), comps);
    // Shown row y lands at row y top-down, or at shownH - 1 - y bottom-up.
    const std::ptrdiff_t rowStep = topDown ? std::ptrdiff_t(row) : -std::ptrdiff_t(row);
    unsigned char* const rowZero = out + (topDown ? 0 : std::size_t(shownH - 1) * row);
    for (long y = 0; y < h; ++y) {
        const PixelPacket* p = GetVirtualPixels(image, 0, y, size_t(w), 1, ex.info);
        if (!p) {
            std::free(out);
            failValues();
            return nullptr;
        }
        const OrientedRow at = orientedRow(orientation, y, w, h);
        const std::ptrdiff_t step = at.dx * comps + at.dy * rowStep;
        unsigned char* q = rowZero + at.y0 * rowStep + at.x0 * comps;
        for (long x = 0; x < w; ++x, ++p, q += step) {
            unsigned char* c = q;
            *c++ = high(GetPixelRed(p));
            if (!isGrey) {
                *c++ = high(GetPixelGreen(p));
                *c++ = high(GetPixelBlue(p));
            }
            if (alpha) *c = matte ? static_cast<unsigned char>(255 - high(GetPixelOpacity(p))) : 255;
        }
    }
    *width = int(shownW);
    *height = int(shownH);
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
