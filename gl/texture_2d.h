// BgTexture2d: the plane texture: one image file, optionally with a grey alpha-override
// image, sent as a 2-D texture (1-D when the image is one row high).
#pragma once

#include "gl/texture.h"
#include "toolkit/file.h"

class BgTexture2d : public BgTexture {
public:
    BgTexture2d() = default;
    ~BgTexture2d() override;

    bool hasTransparency() const override { return transparent; }
    void computeTransparency() override;
    int kind() const override { return 0; }
    bool sourceChanged() const override { return watchedSourcesChanged(); }
    void refreshFileTime() override;
    BtDArray<BtStr> listFrameFiles(struct dirent** list, int count) const override;
    void upload() override;
    void enable() override;
    void disable() override;
    void load(const char* fileName, const char* alphaFileName) override;

    // A zeroed image of that size in place of the old one; false when it cannot be had.
    bool allocatePixels(int w, int h, int comps) { return allocatePixelBuffer(w, h, comps); }
    void clearPixels();

    BtPath file;       // image path and its time at the read
    BtPath alphaFile;  // set only when the override image was read
    bool transparent = false;

private:
    unsigned target() const;
    // The target the GL texture `glName` holds its image in: a GL name keeps the target it was
    // first bound to, so a texture reloaded from a plane into one row (or back) is enabled as
    // its GL texture was made until it is uploaded again.
    unsigned glTarget() const;
    unsigned m_uploadedTarget = 0;
    int m_uploadedName = 0;
    // The target enable used: disable undoes that one, even when the image was reloaded or
    // resized (1-D <-> 2-D) in between. 0 while not enabled.
    unsigned m_enabledTarget = 0;
};

// Every name of a directory listing, in listing order (plane and sphere textures).
BtDArray<BtStr> BgListEveryEntry(struct dirent** list, int count);
