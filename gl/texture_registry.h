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

    // The texture registered in that kind for the files the key's names reach now, or a
    // newly loaded one, or null after posting an error (a kind other than 0 to 2 always is).
    // A texture is known by every file it was read from (each frame of a sequence, each cube
    // face, the alpha-override image), each by its device, inode, size and modification
    // time to the nanosecond: a file changed, added or removed, or a name that reaches
    // another file from another working folder, gives a new texture; two names of one file
    // give one. So a repeated request looks at each file (and lists a sequence's folder).
    // One image asked in two kinds gives two textures. The registry keeps ownership.
    static BgTexture* getTexture(const BgTextureKey& key, int kind);
    // The same; `found`, when given, gets the files the request found, as they were looked at
    // before any read: those the texture given was read from, or those a load that failed
    // looked at (empty for a kind other than 0 to 2). A holder whose load failed watches them.
    static BgTexture* getTexture(const BgTextureKey& key, int kind, BgTextureSources* found);
    // Called first by every kind's load: true when the file's last component holds "%N" and
    // entries of its directory are frames (prefix, digits, suffix); the frames were then
    // handled and the load ends. With an alpha-override image (plane textures), every
    // frame is masked by it. In a cube sequence, a group of faces named as a frame that
    // lacks faces is left out with a warning naming the faces it lacks.
    static bool loadFrameSequence(BgTexture* texture, const char* file);
    static bool loadFrameSequence(BgTexture* texture, const char* file, const char* alphaFile);
    // The frame-sequence nesting of the load running now: 0 outside a sequence's frames.
    static int sequenceDepth();
    // Gives the texture (and its frames) GL names and uploads their images.
    static void createGLTexture(BgTexture* texture);
    // Enables the texture (the current frame's leaf) on its unit unless already bound there.
    static void bind(BgTexture* texture);
    // Disables every texture the registry bound; unit 0 is active afterwards.
    static void unbindAll();
    // Deletes every kind's texture that a request with the key's file part (its name and
    // time, no alpha override) was given.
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
