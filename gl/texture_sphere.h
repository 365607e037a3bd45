// BgTextureSphere: one image used as a sphere map with generated texture coordinates.
#pragma once

#include "gl/texture.h"
#include "toolkit/file.h"

class BgTextureSphere : public BgTexture {
public:
    BgTextureSphere() = default;
    ~BgTextureSphere() override;

    bool hasTransparency() const override { return transparent; }
    void computeTransparency() override;
    int kind() const override { return 1; }
    bool sourceChanged() const override { return watchedSourcesChanged(); }
    void refreshFileTime() override;
    BtDArray<BtStr> listFrameFiles(struct dirent** list, int count) const override;
    void upload() override;
    void enable() override;
    void disable() override;
    // An alpha name is never used.
    void load(const char* fileName, const char* alphaFileName) override;

    bool allocatePixels(int w, int h, int comps) { return allocatePixelBuffer(w, h, comps); }

    BtPath file;
    bool transparent = false;
};
