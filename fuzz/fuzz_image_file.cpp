// Feeds arbitrary bytes to the image reader; the last byte picks the reading flags (row
// order, forced alpha, grey, a resize, and a name ending in ".tga") so that every path of
// the packer is reached from the same seeds.
#include <cstddef>
#include <cstdint>

#include "gl/image_file.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const unsigned flags = size ? data[size - 1] : 0;
    const bool topDown = flags & 1, forceAlpha = flags & 2, grey = flags & 4;
    const int want = (flags & 8) ? int((flags >> 4) * 3) : 0;
    const char* name = (flags & 0x80) ? "fuzz.tga" : "fuzz.img";
    int width = -1, height = -1, components = -1;
    unsigned char* pixels = BgImageFile::readBytes(data, size, name, &width, &height, &components, topDown, forceAlpha,
                                                   grey, want, want / 2);
    if (pixels) {
        if (width <= 0 || height <= 0 || components < 1 || components > 4) __builtin_trap();
        // Every byte of the packed block is readable and the transparency scan stays inside it.
        const std::size_t bytes = BgImageFile::rowBytes(width, components) * std::size_t(height);
        unsigned sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) sum += pixels[i];
        (void)BgImageFile::hasTransparency(pixels, width, height, components);
        if (sum == 0xffffffffu) __builtin_trap();
        BgImageFile::release(pixels);
    } else if (!BtHasGlobalError()) {
        __builtin_trap();  // a failure always says why
    }
    BtGlobalMessages.clear();
    return 0;
}
