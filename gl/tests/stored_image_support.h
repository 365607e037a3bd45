// Image files written byte by byte, the way other programs store a picture (rows bottom
// first, an orientation tag, a progressive JPEG, a layered PSD, a multi-size icon), so that
// the reader is tested against stored forms that the image library's own encoder never
// makes; and the library's encoder for the formats too intricate to write by hand.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace stored {

// A picture as it shows: `channels` (1 grey, 3 RGB or 4 RGBA) bytes per pixel, top row
// first, left to right.
struct Picture {
    int width = 0, height = 0, channels = 3;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const { return &px[(std::size_t(y) * width + x) * channels]; }
};

// The pixels as a file with that orientation tag stores them (1 top-left, as shown; 2
// mirrored; 3 turned a half; 4 bottom row first; 5 to 8 the quarter turns and their mirrors,
// width and height swapped), so that a viewer that applies the tag shows `p`; any other
// value stores `p` as it is.
Picture storedForOrientation(const Picture& p, int orientation);

// TGA, uncompressed or run-length coded, true colour (24 or 32 bits). The descriptor's
// origin bits choose the stored row and column order: 0 bottom-left (the format's default),
// 0x20 top-left, 0x10 bottom-right, 0x30 top-right.
std::string tga(const Picture& p, int origin, bool runLength = false);

// Uncompressed 8-bit TIFF (grey, RGB or RGBA), one strip, the directory before the pixels,
// with an Orientation tag (1 to 8) and the given byte order. A photometric interpretation
// other than 0 (grey or RGB by the channels) stores the samples under it as they are: 8 for
// CIE L*a*b* (L scaled to 0-255, a and b signed).
std::string tiff(const Picture& p, int orientation, bool bigEndian = false, int photometric = 0);

// A JPEG holding `p` at quality 100 (every quantiser 1), grey with one channel, else RGB
// (marked as such, so that no colour conversion rounds), baseline or progressive, with an
// Exif segment holding the orientation tag unless orientation is 0 (a value outside 1 to 8
// is written as it is, over the picture as shown). Decoded samples lie within a level or two
// of the picture's.
std::string jpeg(const Picture& p, int orientation = 0, bool progressive = false);

// A PSD of 8-bit RGB (or RGBA) with its merged picture stored raw or run-length coded (a
// fourth channel is the merged picture's transparency only in a layered file, which keeps the
// merged colours blended over white; they read back within a level). With
// `layer` the file also holds one layer (of the same size) with that picture; `mergedIsReal`
// false marks the merged picture as not kept (as a painter's program does when asked not to
// store it, the merged data then being blank).
std::string psd(const Picture& merged, bool runLength, const Picture* layer = nullptr, bool mergedIsReal = true);

// PCX, 8-bit planes (three for RGB), run-length coded as the format always is.
std::string pcx(const Picture& p);

// An icon holding each picture as a 32-bit entry, in the order given.
std::string ico(const std::vector<Picture>& pictures);

// XPM text, one character per pixel (two for more than 64 colours, at most 4096).
std::string xpm(const Picture& p);

// DDS of uncompressed 32-bit BGRA pixels; with `mipmaps` the whole chain of smaller levels
// follows (each level's pixels a box average of the one above).
std::string dds(const Picture& p, bool mipmaps);

// SGI, 8-bit channels, verbatim or run-length coded.
std::string sgi(const Picture& p, bool runLength);

// A PNG that announces width x height but holds a tiny IDAT: for header-only checks.
std::string pngHeaderOnly(unsigned width, unsigned height);

// An 8-bit RGBA PNG whose pixel (x, y) is patternRgba(x, y), compressed through zlib row by
// row, written straight into `path` (never held whole): for the large images. False on failure.
bool writeLargePatternPng(const std::string& path, int width, int height);
void patternRgba(int x, int y, unsigned char out[4]);

// The image library's own encoding of `p` in that format ("WEBP", "JP2", ...), with the
// options given (such as {"webp:lossless", "true"}, {"interlace", "PNG"}, {"compress", "LZW"}
// or the frame's place on its page, {"page", "20x12+5+3"}).
// Empty on failure.
std::string encodedByImageLibrary(const Picture& p, const char* format,
                                  const std::vector<std::pair<std::string, std::string>>& options = {});

// One file of a format the texture reader reads, and how many bytes may be cut from its end
// without losing any of its picture (a trailer a reader may do without); -1 where that is
// the encoder's matter (what it writes after the pixels).
struct FormatFile {
    std::string label;     // the format and how it is stored ("jpeg progressive")
    std::string fileName;  // a name with the format's usual ending
    std::string bytes;
    long spareTail = 0;
};
// `p` in every format the reader reads, in the ways files of them are commonly stored.
std::vector<FormatFile> everyReadFormat(const Picture& p);
// A picture of w x h whose colours (a few hundred) follow a simple formula.
Picture patternPicture(int width, int height, int channels);

}  // namespace stored
