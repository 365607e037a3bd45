// The abstract texture: resource release, frame choice, reading and the GL size search
// shared by every kind.
#include "gl/texture.h"

#include <sys/stat.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>

#include "gl/image_file.h"
#include "gl/texture_registry.h"
#include "toolkit/file.h"

// Each kind's destructor has already released (while its own disable could still run).
BgTexture::~BgTexture() {
    // A second call finds glName already 0 and the pixels already released, so a kind's destructor
    // that ran first leaves nothing here for the GL to do.
    releaseResources();
}

void BgTexture::releaseResources() {
    if (glName > 0) {
        // Every unit is unbound before the name is deleted, so no binding the registry records
        // outlives the GL texture.
        BgTextureRegistry::unbindAll();
        BgDeleteTexture(glName);
        glName = 0;
    }
    // The registry drops this texture as bound even when it never had a GL name.
    BgTextureRegistry::forgetBound(this);
    releaseImages();
    // Only the list is emptied; the frame textures stay alive, since the registry owns them.
    frames.setCount(0);
}

void BgTexture::releaseImages() {
    BgImageFile::release(pixels);
    pixels = nullptr;
    m_pixelBlock = nullptr;
    m_pixelBytes = 0;
}

// Example: a 4x3 RGBA block read here, whose width is then raised by hand to 8, needs about twice
// the recorded bytes, so this gives false and upload sends an empty texture.
bool BgTexture::pixelsHoldSize() const {
    if (!pixels || width <= 0 || height <= 0 || components < 1 || components > 4) return false;
    if (pixels != m_pixelBlock) return true;
    return BgImageFile::rowBytes(width, components) * std::size_t(height) <= m_pixelBytes;
}

void BgTexture::clearLoadedImage() {
    releaseImages();
    width = height = -1;
    components = 0;
    frames.setCount(0);
    currentFrame = 0;
}

// With no frames every index is refused, so currentFrame keeps its value.
void BgTexture::setCurrentFrame(int index) {
    if (index >= 0 && index < frames.count) currentFrame = index;
}

// The old block is released first, so a failed allocation leaves no image at all, not the previous
// one.
bool BgTexture::allocatePixelBuffer(int w, int h, int comps) {
    BgImageFile::release(pixels);
    pixels = BgImageFile::allocate(w, h, comps);
    if (!pixels || w <= 0 || h <= 0 || comps < 1 || comps > 4) {
        BgImageFile::release(pixels);
        pixels = nullptr;
        width = height = -1;
        components = 0;
        return false;
    }
    width = w;
    height = h;
    components = comps;
    m_pixelBlock = pixels;
    m_pixelBytes = BgImageFile::rowBytes(w, comps) * std::size_t(h);
    return true;
}

bool BgTexture::readImage(const char* file, bool withAlpha) {
    if (!BgCheckTextureReadable(file)) return false;
    // Only errors posted after this point count against the read; an error that was already
    // pending does not.
    const BtMessage* before = BtGlobalMessages.head();
    int w = 0, h = 0, c = 0;
    unsigned char* image = withAlpha ? BgImageFile::readWithAlpha(file, &w, &h, &c, false)
                                     : BgImageFile::readPlain(file, &w, &h, &c, false);
    // An image handed back while the reader posted an error still counts as a failure and is
    // thrown away.
    if (!image || BgErrorPostedSince(before)) {
        BgImageFile::release(image);
        BtError("Unable to read texture '%s'.", file);
        return false;
    }
    // The previous pixels are replaced only after a good read, so a failed read keeps the old
    // image.
    BgImageFile::release(pixels);
    pixels = image;
    width = w;
    height = h;
    components = c;
    m_pixelBlock = image;
    m_pixelBytes = BgImageFile::rowBytes(w, c) * std::size_t(h);
    return true;
}

void BgTexture::watchSources(const char* file, const char* alphaFile) {
    m_watchedFile = BgAbsoluteFileName(file);
    // Only the plane kind (kind 0) watches an alpha override.
    m_watchedAlpha = kind() == 0 && alphaFile ? BgAbsoluteFileName(alphaFile) : BtStr();
    m_watchedDepth = BgTextureRegistry::sequenceDepth();
    m_sourcesRead = BgTextureSources::of(m_watchedFile.isNull() ? nullptr : m_watchedFile.c_str(),
                                         m_watchedAlpha.isNull() ? nullptr : m_watchedAlpha.c_str(), kind(),
                                         m_watchedDepth);
    // Both snapshots start equal at the load; later, rewatchSources moves only m_sourcesRead.
    m_sourcesLoaded = m_sourcesRead;
}

BgTextureSources BgTexture::sourcesNow() const {
    if (m_watchedFile.isNull()) return BgTextureSources();
    return BgTextureSources::of(m_watchedFile.c_str(), m_watchedAlpha.isNull() ? nullptr : m_watchedAlpha.c_str(),
                                kind(), m_watchedDepth);
}

bool BgTexture::watchedSourcesChanged() const {
    // A texture that was never loaded watches nothing and so never reports a change.
    if (m_watchedFile.isNull()) return false;
    return sourcesNow() != m_sourcesRead;
}

void BgTexture::rewatchSources() {
    if (!m_watchedFile.isNull())
        m_sourcesRead = BgTextureSources::of(m_watchedFile.c_str(),
                                             m_watchedAlpha.isNull() ? nullptr : m_watchedAlpha.c_str(), kind(),
                                             m_watchedDepth);
    // Frames are refreshed through walkFrames, so a frame listed twice, or one that leads back
    // here, is refreshed once.
    if (frames.count == 0) return;
    // Each frame is refreshed once per walk.
    walkFrames([](BgTexture* frame, bool first) {
        if (first) frame->refreshFileTime();
    });
}

time_t BgTexture::secondsRead(int role) const {
    for (const BgSourceFile& f : m_sourcesRead.files) {
        // A sequence load has no single file time, so it gives 0.
        if (f.role == BgSourceFile::Frames) return 0;
        if (f.role != role) continue;
        if (!f.present) return 0;
        long long whole = f.modifiedNanoseconds / 1000000000LL;
        // Example: -1500000000 ns truncates to -1 s with remainder -500000000, so the result is
        // rounded down to -2.
        if (f.modifiedNanoseconds % 1000000000LL < 0) --whole;  // times before 1970 round down
        return time_t(whole);
    }
    return 0;
}

BgTexture::SizedImage::~SizedImage() {
    std::free(scratch);
}

// These settings apply to whatever texture is bound to target at the call.
void BgTexture::setSampling(unsigned target, int minFilter, int magFilter, int wrap) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// 3 and any out-of-range count fall to GL_RGB.
unsigned BgTexture::pixelFormat(int comps) {
    switch (comps) {
        case 1:
            return GL_LUMINANCE;
        case 2:
            return GL_LUMINANCE_ALPHA;
        case 4:
            return GL_RGBA;
        default:
            return GL_RGB;
    }
}

namespace {

// Example: n=5 gives p=1, then 2, then 4; 4 > 5/2 stops the loop, so the result is 4. For n=0 or a
// negative n the result is 0.
int floorPowerOfTwo(int n) {
    int p = 1;
    while (p <= n / 2) p *= 2;
    return n >= 1 ? p : 0;
}

// Whether the proxy takes that size: a refused size reads back a width of 0 and raises no
// GL error, so no unrelated error is consumed.
bool proxyAccepts(GLenum proxy, int w, int h, GLenum format) {
    if (proxy == GL_PROXY_TEXTURE_1D)
        glTexImage1D(proxy, 0, GL_RGBA8, w, 0, format, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(proxy, 0, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    GLint pw = 0, ph = 0;
    glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_WIDTH, &pw);
    glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_HEIGHT, &ph);
    return pw != 0 && ph != 0;
}

}  // namespace

void BgTexture::fitImage(SizedImage& out, unsigned proxyTarget, const unsigned char* image, int w, int h, int comps,
                         bool tryFullSize, bool square) {
    const GLenum format = pixelFormat(comps);
    const bool oneD = proxyTarget == GL_PROXY_TEXTURE_1D;
    out.data = image;
    out.width = w;
    out.height = h;
    // When the full size is accepted, data points at the caller's image and no copy is made.
    if (tryFullSize && proxyAccepts(proxyTarget, w, h, format)) return;

    int fw = floorPowerOfTwo(w), fh = oneD ? 1 : floorPowerOfTwo(h);
    if (square) fw = fh = std::min(fw, fh);
    // Both sides halve together until one is 1; example: 8x2 refused goes to 4x1, 2x1, 1x1 and
    // finally 0x0.
    while (fw > 0 && fh > 0 && !proxyAccepts(proxyTarget, fw, fh, format)) {
        if (fw == 1 && fh == 1) fw = fh = 0;
        if (fw >= 2) fw /= 2;
        if (fh >= 2) fh /= 2;
    }
    // When the size found equals the image's own, the image is sent as it is, without a copy.
    if (fw == w && fh == h) return;
    out.width = fw;
    out.height = fh;
    if (fw == 0 || fh == 0) {  // the GL refuses every size: an empty texture is sent
        out.data = nullptr;
        return;
    }
    out.scratch = BgImageFile::allocate(fw, fh, comps);
    // The scratch block is null here, so the SizedImage destructor has nothing to free.
    if (!out.scratch) {  // no room for the copy: send the image as it is
        out.data = image;
        out.width = w;
        out.height = h;
        return;
    }
    // The scaler writes with the pack alignment: the packed layout needs 4.
    GLint packAlignment = 4;
    // The caller's pack alignment is saved and restored after the scale. The unpack alignment is
    // left at 4, as setSampling sets it.
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gluScaleImage(format, w, h, GL_UNSIGNED_BYTE, image, fw, fh, GL_UNSIGNED_BYTE, out.scratch);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    out.data = out.scratch;
}

bool BgErrorPostedSince(const BtMessage* before) {
    // The walk runs from newest toward before. A null before, or one no longer on the list, makes
    // it look at every message.
    for (const BtMessage* m = BtGlobalMessages.head(); m && m != before; m = m->older())
        if (m->isError()) return true;
    return false;
}

void BgDowngradeErrorsSince(const BtMessage* before) {
    for (BtMessage* m = BtGlobalMessages.head(); m && m != before; m = m->older()) m->setWarning();
}

bool BgCheckTextureReadable(const char* path) {
    struct stat st;
    // A stat that fails, such as on a missing file, falls through so that BtCheckReadable posts
    // its own error.
    if (path && stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        BtError("Unable to open \"%s\".", path);
        return false;
    }
    // A null path is checked as the empty name rather than passed on as null.
    return BtCheckReadable(path ? path : "");
}
