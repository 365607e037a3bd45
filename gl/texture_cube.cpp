// Cube-map textures: face files, loading, base names of a listing, upload and enabling.
#include "gl/texture_cube.h"

#include <dirent.h>

#include <GL/gl.h>

#include <cstring>
#include <map>
#include <string>

#include "gl/image_file.h"
#include "gl/pixel_store.h"
#include "gl/texture_2d.h"
#include "gl/texture_registry.h"

namespace {

const char* const kSuffixes[BgTextureCube::kFaces] = {"_r", "_l", "_u", "_d", "_f", "_b"};
const GLenum kTargets[BgTextureCube::kFaces] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                                GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                                GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

int faceOfSuffix(const char* lastTwo) {
    for (int f = 0; f < BgTextureCube::kFaces; ++f)
        if (std::strcmp(lastTwo, kSuffixes[f]) == 0) return f;
    return -1;
}

// The count that holds both: colour when either has colour, alpha when either has alpha.
int sharedComponents(int a, int b) {
    const bool colour = a >= 3 || b >= 3;
    const bool alpha = a == 2 || a == 4 || b == 2 || b == 4;
    return (colour ? 3 : 1) + (alpha ? 1 : 0);
}

// A new packed copy of the image with `to` components (grey spread over red, green and
// blue, an alpha of 255 added); null when it cannot be allocated. `to` holds every channel
// of `from`.
unsigned char* widened(const unsigned char* pixels, int width, int height, int from, int to) {
    unsigned char* out = BgImageFile::allocate(width, height, to);
    if (!out) return nullptr;
    const std::size_t inRow = BgImageFile::rowBytes(width, from), outRow = BgImageFile::rowBytes(width, to);
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = pixels + inRow * std::size_t(y);
        unsigned char* o = out + outRow * std::size_t(y);
        for (int x = 0; x < width; ++x, in += from, o += to) {
            const bool grey = from < 3;
            const unsigned char r = in[0], g = grey ? in[0] : in[1], b = grey ? in[0] : in[2];
            const unsigned char a = from == 2 ? in[1] : from == 4 ? in[3] : 255;
            if (to < 3) {
                o[0] = r;
            } else {
                o[0] = r, o[1] = g, o[2] = b;
            }
            if (to == 2 || to == 4) o[to - 1] = a;
        }
    }
    return out;
}

}  // namespace

BgTextureCube::~BgTextureCube() {
    releaseResources();
}

void BgTextureCube::releaseImages() {
    BgTexture::releaseImages();
    for (unsigned char*& face : faces) {
        BgImageFile::release(face);
        face = nullptr;
    }
    for (const unsigned char*& block : m_faceBlocks) block = nullptr;
    m_faceBytes = 0;
}

bool BgTextureCube::faceHoldsSize(int f) const {
    if (!faces[f] || width <= 0 || height <= 0 || components < 1 || components > 4) return false;
    if (faces[f] != m_faceBlocks[f]) return true;
    return BgImageFile::rowBytes(width, components) * std::size_t(height) <= m_faceBytes;
}

BtStr BgTextureCube::faceFileName(const char* file, int face) {
    BtStr dir, base, ext;
    BtSplitPath(file, &dir, &base, &ext);
    BtStr name;
    if (!dir.isNull() && dir.length() > 0) {
        name = dir;
        if (dir.c_str()[dir.length() - 1] != '/') name.append("/");
    }
    name = name + base + kSuffixes[face];
    if (!ext.isNull()) name = name + "." + ext;
    return name;
}

void BgTextureCube::computeTransparency() {
    transparent = false;
    for (int f = 0; f < kFaces; ++f)
        if (faceHoldsSize(f) && BgImageFile::hasTransparency(faces[f], width, height, components)) {
            transparent = true;
            return;
        }
}

void BgTextureCube::refreshFileTime() {
    rewatchSources();
    for (int i = 0; i < faceFiles.count; ++i) faceFiles.data[i].mtime = secondsRead(BgSourceFile::Face + i);
}

void BgTextureCube::load(const char* file, const char*) {
    // The name may be one this texture holds, which the clearing below frees.
    const BtStr nameCopy(file);
    const char* fileName = file ? nameCopy.c_str() : nullptr;
    // Faces of an earlier load would be sent with this load's size.
    clearLoadedImage();
    faceFiles.setCount(0);
    transparent = false;
    watchSources(fileName, nullptr);
    if (BgTextureRegistry::loadFrameSequence(this, fileName)) return;
    for (int f = 0; f < kFaces; ++f) {
        BtStr name = faceFileName(fileName, f);
        if (!BgCheckTextureReadable(name.c_str())) return;
        const BtMessage* before = BtGlobalMessages.head();
        int w = 0, h = 0, c = 0;
        // Cube faces are the one image read top row first.
        unsigned char* face = BgImageFile::readPlain(name.c_str(), &w, &h, &c, true);
        if (!face || BgErrorPostedSince(before)) {
            BgImageFile::release(face);
            BtError("Unable to read texture '%s'.", name.c_str());
            return;
        }
        // All faces are sent with one size and count: a face of another size would be read
        // past its end (or sent short).
        if (f > 0 && (w != width || h != height)) {
            BgImageFile::release(face);
            BtError("Cube face '%s' differs in size from the first face.", name.c_str());
            return;
        }
        // The reader hands back as few components as the file's pixels need (one for a plain
        // grey face of a colour sky): faces are brought to the count that holds them all.
        if (f > 0 && c != components && !shareComponents(f, face, w, h, c, name)) return;
        BgImageFile::release(faces[f]);
        faces[f] = face;
        m_faceBlocks[f] = face;
        m_faceBytes = BgImageFile::rowBytes(w, c) * std::size_t(h);
        width = w;
        height = h;
        components = c;
        BtPath path;
        path.name = name;
        path.update(false);
        faceFiles.setCount(faceFiles.count + 1);
        faceFiles.data[faceFiles.count - 1] = path;
    }
    computeTransparency();
}

bool BgTextureCube::shareComponents(int f, unsigned char*& face, int w, int h, int& c, const BtStr& name) {
    const int target = sharedComponents(c, components);
    unsigned char* made[kFaces] = {};
    bool ok = true;
    for (int g = 0; g < f && ok && components != target; ++g)
        ok = (made[g] = widened(faces[g], width, height, components, target)) != nullptr;
    if (ok && c != target) {
        ok = (made[f] = widened(face, w, h, c, target)) != nullptr;
    }
    if (!ok) {
        // Nothing is replaced: the faces read so far stay as they were.
        for (unsigned char* m : made) BgImageFile::release(m);
        BgImageFile::release(face);
        BtError("Unable to read texture '%s'.", name.c_str());
        return false;
    }
    for (int g = 0; g < f; ++g)
        if (made[g]) {
            BgImageFile::release(faces[g]);
            faces[g] = made[g];
            m_faceBlocks[g] = made[g];
        }
    if (made[f]) {
        BgImageFile::release(face);
        face = made[f];
    }
    components = target;
    m_faceBytes = BgImageFile::rowBytes(width, target) * std::size_t(height);
    c = target;
    return true;
}

BtDArray<BtStr> BgTextureCube::listFrameFiles(struct dirent** list, int count) const {
    return cubeBaseNames(BgListEveryEntry(list, count));
}

const char* BgTextureCube::faceSuffix(int face) {
    return face >= 0 && face < kFaces ? kSuffixes[face] : "";
}

std::vector<BgTextureCube::FaceGroup> BgTextureCube::faceGroups(const BtDArray<BtStr>& names) {
    std::vector<FaceGroup> groups;
    // Each group's place in `groups`, by its name: a folder holds other files between a
    // cube's faces (a painter's sky1_l.psd, an editor's sky1_r.png.bak).
    std::map<std::string, std::size_t> byName;
    for (int i = 0; i < names.count; ++i) {
        BtStr base, ext;
        BtSplitPath(names.data[i].c_str(), nullptr, &base, &ext);
        if (base.length() < 3) continue;
        const int face = faceOfSuffix(base.mid(base.length() - 2).c_str());
        if (face < 0) continue;
        const BtStr key = base.left(base.length() - 2);
        const BtStr name = ext.isNull() ? key : key + "." + ext;
        auto [at, added] = byName.try_emplace(std::string(name.c_str(), std::size_t(name.length())), groups.size());
        if (added) groups.push_back(FaceGroup{name, 0});
        groups[at->second].faces |= 1 << face;
    }
    return groups;
}

BtDArray<BtStr> BgTextureCube::cubeBaseNames(const BtDArray<BtStr>& names) {
    const std::vector<FaceGroup> groups = faceGroups(names);
    int complete = 0;
    for (const FaceGroup& g : groups) complete += g.complete() ? 1 : 0;
    BtDArray<BtStr> result;
    result.setCount(complete);
    complete = 0;
    for (const FaceGroup& g : groups)
        if (g.complete()) result.data[complete++] = g.name;
    return result;
}

void BgTextureCube::upload() {
    // The faces are read in their own packed layout, whatever the caller's pixel store holds.
    const BgBlockPixelLayout unpack(false), pack(true);
    const GLenum format = pixelFormat(components);
    // The texture bound before is bound again afterwards: the registry may record it.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous);
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(glName));
    setSampling(GL_TEXTURE_CUBE_MAP, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    for (int f = 0; f < kFaces; ++f) {
        if (!faces[f]) continue;
        // Cube faces must be square powers of two here.
        SizedImage image;
        // Sizes raised by hand over the face send an empty face rather than read past it.
        const bool fits = faceHoldsSize(f);
        fitImage(image, GL_PROXY_TEXTURE_CUBE_MAP, fits ? faces[f] : nullptr, fits ? width : 0, fits ? height : 0,
                 components, false, true);
        glTexImage2D(kTargets[f], 0, GL_RGBA8, image.width, image.height, 0, format, GL_UNSIGNED_BYTE, image.data);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(previous));
}

void BgTextureCube::enable() {
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(glName));
    glEnable(GL_TEXTURE_CUBE_MAP);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_NORMALIZE);
}

void BgTextureCube::disable() {
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    // GL_NORMALIZE stays on: other lit drawing may rely on it having been enabled.
}
