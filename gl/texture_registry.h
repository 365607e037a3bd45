// BgTextureRegistry: the process-wide registry through which every texture is created:
// each image loaded once per key, numbered frame sequences, GL objects on request, and the
// table of textures bound on units 0 to 4. BgGenTexture/BgDeleteTexture: one GL name.
#pragma once

#include "gl/texture.h"
#include "gl/texture_key.h"

class BgTextureRegistry {
public:
    // Texture kinds.
    enum Kind { Plane = 0, Sphere = 1, Cube = 2 };

    // The texture registered for the key in that kind, or a newly loaded one, or null after
    // posting an error (a kind other than 0 to 2 always is). One image asked in two kinds
    // gives two textures. The registry keeps ownership.
    static BgTexture* getTexture(const BgTextureKey& key, int kind);
    // Called first by every kind's load: true when the file's last component holds "%N" and
    // entries of its directory are frames (prefix, digits, suffix); the frames were then
    // handled and the load ends.
    static bool loadFrameSequence(BgTexture* texture, const char* file);
    // Gives the texture (and its frames) GL names and uploads their images.
    static void createGLTexture(BgTexture* texture);
    // Enables the texture (the current frame's leaf) on its unit unless already bound there.
    static void bind(BgTexture* texture);
    // Disables every texture the registry bound; unit 0 is active afterwards.
    static void unbindAll();
    // Deletes every kind's texture registered under the key's file part (no alpha override).
    static void remove(const BgTextureKey& key);
    // Deletes every registered texture.
    static void clear();

    // The texture bound on a unit (null when none); for tests and drawing code.
    static BgTexture* boundTexture(int unit);
    // Drops a texture that is being deleted from the bound table (no GL calls).
    static void forgetBound(const BgTexture* texture);
    // Number of registered textures.
    static int count();
};

int BgGenTexture();
void BgDeleteTexture(int name);
