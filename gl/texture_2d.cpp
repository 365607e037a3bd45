// Plane textures: loading with an alpha override, and 1-D / 2-D upload.
#include "gl/texture_2d.h"

#include <dirent.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "gl/gl_extensions.h"
#include "gl/image_file.h"
#include "gl/pixel_store.h"
#include "gl/texture_registry.h"

namespace {

// Alpha values this close to opaque count as opaque, so that nearly opaque images are
// not drawn in the slower transparent pass.
inline int snapAlpha(int alpha) {
    return alpha >= 250 ? 255 : alpha;
}

void generateMipmap(GLenum target) {
    using GenerateMipmapFunc = void (*)(GLenum);
    static auto generate = reinterpret_cast<GenerateMipmapFunc>(BgGLExtensions::getProcAddress("glGenerateMipmap"));
    if (generate)
        generate(target);
    else
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // stay complete
}

}  // namespace

BgTexture2d::~BgTexture2d() {
    releaseResources();
}

BtDArray<BtStr> BgListEveryEntry(struct dirent** list, int count) {
    BtDArray<BtStr> names(count);
    for (int i = 0; i < count; ++i) names.data[i] = list[i]->d_name;
    return names;
}

BtDArray<BtStr> BgTexture2d::listFrameFiles(struct dirent** list, int count) const {
    return BgListEveryEntry(list, count);
}

void BgTexture2d::computeTransparency() {
    if (frames.count > 0) {
        // Frames may lead back to this texture (a registered texture reloaded by hand as a
        // sequence of its own file) or list one texture many times (frames filled by hand):
        // each texture is computed once per walk.
        transparent = false;
        walkFrames([this](BgTexture* frame, bool first) {
            if (first) frame->computeTransparency();
            if (frame->hasTransparency()) transparent = true;
        });
        return;
    }
    transparent = pixelsHoldSize() && BgImageFile::hasTransparency(pixels, width, height, components);
}

void BgTexture2d::refreshFileTime() {
    rewatchSources();
    if (!file.name.isNull()) file.mtime = secondsRead(BgSourceFile::Image);
    if (!alphaFile.name.isNull()) alphaFile.mtime = secondsRead(BgSourceFile::Alpha);
}

void BgTexture2d::clearPixels() {
    if (pixelsHoldSize()) std::memset(pixels, 0, BgImageFile::rowBytes(width, components) * std::size_t(height));
}

void BgTexture2d::load(const char* file, const char* alpha) {
    // Either name may be one this texture holds, which the clearing below frees.
    const BtStr nameCopy(file), alphaCopy(alpha);
    const char* fileName = file ? nameCopy.c_str() : nullptr;
    const char* alphaFileName = alpha ? alphaCopy.c_str() : nullptr;
    // An earlier load's override image or frames would otherwise outlive it.
    clearLoadedImage();
    this->file = BtPath();
    alphaFile = BtPath();
    transparent = false;
    watchSources(fileName, alphaFileName);
    // Every frame of a sequence is masked by the override.
    if (BgTextureRegistry::loadFrameSequence(this, fileName, alphaFileName)) return;
    if (!readImage(fileName, alphaFileName != nullptr)) return;
    if (components == 2 || components == 4) {
        const std::size_t row = BgImageFile::rowBytes(width, components);
        for (int y = 0; y < height; ++y) {
            unsigned char* a = pixels + std::size_t(y) * row + (components - 1);
            for (int x = 0; x < width; ++x, a += components) *a = static_cast<unsigned char>(snapAlpha(*a));
        }
    }
    if (alphaFileName) {
        const BtMessage* before = BtGlobalMessages.head();
        int aw = 0, ah = 0, ac = 0;
        unsigned char* over = BgImageFile::readGray(alphaFileName, &aw, &ah, &ac, false, width, height);
        if (!over || BgErrorPostedSince(before)) {
            // The texture keeps the image's own alpha.
            BgDowngradeErrorsSince(before);
        } else {
            if (ac == 1 || ac == 2) {
                const int w = std::min(width, aw), h = std::min(height, ah);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        BgImageFile::setAlpha(pixels, width, height, components, x, y,
                                              snapAlpha(BgImageFile::grayAt(over, aw, ah, ac, x, y)));
            } else {
                // Not met through readGray, which turns a colour override into grey (1 or 2
                // components); kept for a reader that hands colour back.
                BtWarning(
                    "Invalid alpha override image %s. This image has %d components. Expecting an "
                    "image with 1 component (grayscale) or 2 components (grayscale+alpha).",
                    alphaFileName, ac);
            }
            alphaFile.name = alphaFileName;
            alphaFile.update(false);
        }
        BgImageFile::release(over);
    }
    this->file.name = fileName;
    this->file.update(false);
    computeTransparency();
}

unsigned BgTexture2d::target() const {
    return height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
}

unsigned BgTexture2d::glTarget() const {
    return m_uploadedTarget != 0 && m_uploadedName == glName ? m_uploadedTarget : target();
}

void BgTexture2d::upload() {
    const GLenum tgt = target();
    const bool oneD = tgt == GL_TEXTURE_1D;
    if (glName > 0 && m_uploadedName == glName && m_uploadedTarget != 0 && m_uploadedTarget != tgt) {
        // The image changed between one row and a plane since the GL texture was made, and
        // a GL name cannot change its target: the image goes to a new name (binding the old
        // one to the other target would fail and send the image to GL's default texture).
        BgTextureRegistry::unbindAll();
        BgDeleteTexture(glName);
        glName = BgGenTexture();
    }
    m_uploadedTarget = tgt;
    m_uploadedName = glName;
    // The texture bound before (one the registry records as bound, say) is bound again
    // afterwards: the registry skips its next bind.
    GLint previous = 0;
    glGetIntegerv(oneD ? GL_TEXTURE_BINDING_1D : GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(tgt, GLuint(glName));
    if (oneD)
        setSampling(tgt, GL_NEAREST, GL_NEAREST, GL_CLAMP);
    else
        setSampling(tgt, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    // The image is read in its own packed layout, whatever the caller's pixel store holds.
    const BgBlockPixelLayout unpack(false), pack(true);
    SizedImage image;
    // Sizes raised by hand over the image send an empty texture rather than read past it.
    const bool fits = pixelsHoldSize();
    fitImage(image, oneD ? GL_PROXY_TEXTURE_1D : GL_PROXY_TEXTURE_2D, fits ? pixels : nullptr, fits ? width : 0,
             fits ? height : 0, components, true, false);
    const GLenum format = pixelFormat(components);
    if (oneD)
        glTexImage1D(tgt, 0, GL_RGBA8, image.width, 0, format, GL_UNSIGNED_BYTE, image.data);
    else
        glTexImage2D(tgt, 0, GL_RGBA8, image.width, image.height, 0, format, GL_UNSIGNED_BYTE, image.data);
    generateMipmap(tgt);
    glBindTexture(tgt, GLuint(previous));
}

void BgTexture2d::enable() {
    m_enabledTarget = glTarget();
    glEnable(m_enabledTarget);
    glBindTexture(m_enabledTarget, GLuint(glName));
}

void BgTexture2d::disable() {
    const GLenum tgt = m_enabledTarget ? m_enabledTarget : target();
    m_enabledTarget = 0;
    glBindTexture(tgt, 0);
    glDisable(tgt);
}
