// BgTextureCube: six face images (name_r, _l, _u, _d, _f, _b beside the given name) used
// as a cube map with reflection-vector texture coordinates.
#pragma once

#include <vector>

#include "gl/texture.h"
#include "toolkit/file.h"

class BgTextureCube : public BgTexture {
public:
    static constexpr int kFaces = 6;

    BgTextureCube() = default;
    ~BgTextureCube() override;

    bool hasTransparency() const override { return transparent; }
    void computeTransparency() override;
    int kind() const override { return 2; }
    bool sourceChanged() const override { return watchedSourcesChanged(); }
    void refreshFileTime() override;
    // The cube base names of the listing: one per complete group of six faces.
    BtDArray<BtStr> listFrameFiles(struct dirent** list, int count) const override;
    void upload() override;
    void enable() override;
    void disable() override;
    void load(const char* fileName, const char* alphaFileName) override;

    // maps/sky.png, face 3 -> maps/sky_d.png.
    static BtStr faceFileName(const char* file, int face);
    // "_r", "_l", "_u", "_d", "_f" or "_b".
    static const char* faceSuffix(int face);
    // The faces of one cube among a listing's names: the base name without its face suffix,
    // with the extension.
    struct FaceGroup {
        BtStr name;     // "sky1.png" for sky1_r.png ...
        int faces = 0;  // bit f set for each face f named
        bool complete() const { return faces == (1 << kFaces) - 1; }
    };
    // The groups of face names among the names (a base name of at least 3 characters ending
    // in a face suffix), in the order of each group's first name, wherever its other faces
    // stand among other names.
    static std::vector<FaceGroup> faceGroups(const BtDArray<BtStr>& names);
    // The base names of the groups with all six faces (the listing walk itself).
    static BtDArray<BtStr> cubeBaseNames(const BtDArray<BtStr>& names);

    unsigned char* faces[kFaces] = {};  // packed, top row first
    bool transparent = false;
    BtDArray<BtPath> faceFiles;  // faces read, with their times

protected:
    // The six faces as well as the base's pixels.
    void releaseImages() override;

private:
    // Face f holds width x height x components: the sizes and faces are public, so sizes
    // raised by hand over the blocks this texture read are seen. A block a caller set is
    // taken at its sizes.
    bool faceHoldsSize(int f) const;
    // Brings the faces before f and face f (w x h, c components, read from name) to one
    // component count that holds both; false after posting the error when a copy cannot
    // be made (the faces before f then stay as they were, face f is freed).
    bool shareComponents(int f, unsigned char*& face, int w, int h, int& c, const BtStr& name);
    const unsigned char* m_faceBlocks[kFaces] = {};  // the blocks read into faces
    std::size_t m_faceBytes = 0;                     // the size of each
};
