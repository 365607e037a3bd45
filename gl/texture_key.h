// BgTextureKey: what a texture is asked for by: the image file and the optional
// alpha-override file, each with environment variables expanded and with the modification
// time it had when the key was built. The registry finds the texture by the files the names
// reach when it is asked.
#pragma once

#include "toolkit/file.h"

class BgTextureKey {
public:
    BgTextureKey(const char* file, const char* alphaFile);
    explicit BgTextureKey(const char* file);
    // A key of names taken as they are, their "$" references not expanded: for names that
    // were expanded already, as a model reader stores them (a "$" left in such a name is
    // part of a folder's name).
    static BgTextureKey asGiven(const char* file, const char* alphaFile = nullptr);
    BgTextureKey(const BgTextureKey&) = default;
    BgTextureKey& operator=(const BgTextureKey&) = default;
    ~BgTextureKey();

    bool hasAlpha() const { return !alphaFile.name.isNull(); }
    // Strict weak order: file name, file time, no alpha before alpha, alpha name, alpha time.
    bool operator<(const BgTextureKey& other) const;

    BtPath file;
    BtPath alphaFile;  // null name and time 0 without an alpha override

private:
    BgTextureKey() = default;
};
