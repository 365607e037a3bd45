// BgTextureKey: what the texture registry files a texture under: the image file and the
// optional alpha-override file, each with environment variables expanded and with the
// modification time it had when the key was built (so a changed file is a new texture).
#pragma once

#include "toolkit/file.h"

class BgTextureKey {
public:
    BgTextureKey(const char* file, const char* alphaFile);
    explicit BgTextureKey(const char* file);
    BgTextureKey(const BgTextureKey&) = default;
    BgTextureKey& operator=(const BgTextureKey&) = default;
    ~BgTextureKey();

    bool hasAlpha() const { return !alphaFile.name.isNull(); }
    // Strict weak order: file name, file time, no alpha before alpha, alpha name, alpha time.
    bool operator<(const BgTextureKey& other) const;

    BtPath file;
    BtPath alphaFile;  // null name and time 0 without an alpha override
};
