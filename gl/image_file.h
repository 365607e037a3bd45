// BgImageFile: the one reader of image files (the only code that talks to the image library),
// the accessors of its packed 8-bit pixel layout, and the natural order of frame file names.
#pragma once

#include <cstddef>
#include <cstdint>

struct dirent;

// Packed image: `components` bytes per pixel (grey; grey, alpha; red, green, blue; or
// red, green, blue, alpha), rows padded to whole 32-bit words, bottom row first unless
// top-down was asked. The block is malloc'd and belongs to the caller (release frees it).
// The rows are those of the picture as it shows: a file that records another origin or
// orientation (a TGA stored bottom row first, a TIFF's or a photograph's orientation tag)
// is turned first, the quarter turns swapping width and height.
//
// Reading never hands the path to the image library: the file is opened here, only as a
// regular file, and its bytes are decoded by a coder chosen from their content out of a
// closed list of raster formats (PNG, JPEG, TIFF, GIF, BMP, SGI, PNM, TGA by its name's
// ending, PSD, WEBP, DDS, PCX, ICO, XPM, JPEG 2000), so that no name can select a coder, a
// sub-image, a command or another file. A PSD gives its merged picture, an icon its largest.
namespace BgImageFile {

// Bytes of one packed row: width * components rounded up to a multiple of 4.
std::size_t rowBytes(int width, int components);

// Reads the first image of the file. wantWidth/wantHeight above 0 resize the picture as it
// shows to that size (the other dimension keeps the image's own). Null after posting
// "Unable to open ..." (no image, or a file cut short), "Image ... is W x H pixels; textures
// are read up to ..." (over 16384 a side or 8192 x 8192 in area, or the lower limits of the
// image library's policy), "... is a ... file, not an image format textures are read from."
// or "Unable to read values from image file."; the out-parameters are then unchanged.
// Samples are taken at their nearest 8-bit level. Grey reads give each pixel the Rec. 709
// luma of its stored samples (no gamma step), so a grey pixel reads the same from a grey
// file as from a colour one.
unsigned char* read(const char* path, int* width, int* height, int* components, bool topDown, bool forceAlpha,
                    bool grey, int wantWidth, int wantHeight);
unsigned char* readGray(const char* path, int* width, int* height, int* components, bool topDown, int wantWidth,
                        int wantHeight);
unsigned char* readWithAlpha(const char* path, int* width, int* height, int* components, bool topDown);
unsigned char* readPlain(const char* path, int* width, int* height, int* components, bool topDown);

// The same decoding applied to bytes already in memory (name is only used in messages).
unsigned char* readBytes(const unsigned char* bytes, std::size_t size, const char* name, int* width, int* height,
                         int* components, bool topDown, bool forceAlpha, bool grey, int wantWidth, int wantHeight);

// Frees a packed image; null is fine.
void release(void* pixels);

// A packed block for that size, zero-filled; null when the size does not fit or the
// allocation fails.
unsigned char* allocate(int width, int height, int components);

// Per-pixel accessors; x and y must lie inside the image (no bounds test).
bool hasTransparency(const unsigned char* pixels, int width, int height, int components);
int alphaAt(const unsigned char* pixels, int width, int height, int components, int x, int y);
void setAlpha(unsigned char* pixels, int width, int height, int components, int x, int y, int alpha);
int grayAt(const unsigned char* pixels, int width, int height, int components, int x, int y);
std::uint32_t rgbaAt(const unsigned char* pixels, int width, int height, int components, int x, int y);

// Natural order of names: runs of digits compare by value (so frame9 < frame10).
int compareNamesNatural(const char* a, const char* b);
// The same order as a scandir comparator.
int compareNamesNatural(const struct dirent** a, const struct dirent** b);

// The pixels of an image of the image library as 8-bit planes (16-bit cells) or as float
// planes; each plane may be null (red too for the 16-bit form). True when they could be read.
bool extractChannels(const void* image, std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue,
                     std::uint16_t* alpha);
bool extractChannelsFloat(const void* image, float* red, float* green, float* blue, float* alpha);

}  // namespace BgImageFile
