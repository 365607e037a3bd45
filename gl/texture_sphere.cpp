// Sphere-map textures.
#include "gl/texture_sphere.h"

#include <GL/gl.h>

#include "gl/image_file.h"
#include "gl/pixel_store.h"
#include "gl/texture_2d.h"
#include "gl/texture_registry.h"

BgTextureSphere::~BgTextureSphere() {
    releaseResources();
}

void BgTextureSphere::computeTransparency() {
    transparent = pixelsHoldSize() && BgImageFile::hasTransparency(pixels, width, height, components);
}

BtDArray<BtStr> BgTextureSphere::listFrameFiles(struct dirent** list, int count) const {
    return BgListEveryEntry(list, count);
}

void BgTextureSphere::load(const char* file, const char*) {
    // The name may be this texture's own `file`, which the clearing below frees.
    const BtStr nameCopy(file);
    const char* fileName = file ? nameCopy.c_str() : nullptr;
    clearLoadedImage();
    this->file = BtPath();
    transparent = false;
    watchSources(fileName, nullptr);
    if (BgTextureRegistry::loadFrameSequence(this, fileName)) return;
    if (!readImage(fileName, false)) return;
    this->file.name = fileName;
    this->file.update(false);
    computeTransparency();
}

void BgTextureSphere::refreshFileTime() {
    rewatchSources();
    if (!file.name.isNull()) file.mtime = secondsRead(BgSourceFile::Image);
}

void BgTextureSphere::upload() {
    // Always a power of two: sphere maps are sampled across their whole area.
    // The image is read in its own packed layout, whatever the caller's pixel store holds.
    const BgBlockPixelLayout unpack(false), pack(true);
    SizedImage image;
    const bool fits = pixelsHoldSize();  // sizes raised by hand over the image: an empty texture
    fitImage(image, GL_PROXY_TEXTURE_2D, fits ? pixels : nullptr, fits ? width : 0, fits ? height : 0, components,
             false, false);
    // The texture bound before is bound again afterwards: the registry may record it.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, GLuint(glName));
    setSampling(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, pixelFormat(components), GL_UNSIGNED_BYTE,
                 image.data);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void BgTextureSphere::enable() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(glName));
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void BgTextureSphere::disable() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}
