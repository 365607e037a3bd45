// The texture registry: loading once per key, frame sequences, GL objects and binding.
#include "gl/texture_registry.h"

#include <dirent.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/image_file.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_sphere.h"
#include "toolkit/file.h"

namespace {

constexpr int kUnits = 5;
// A frame name may itself hold "%N"; each level's suffix is shorter, but a bound keeps
// hostile names from going deep.
constexpr int kMaxSequenceDepth = BgTexture::kMaxFrameDepth;

// A texture is filed under its key and its kind: one image used as a plane texture and as a
// sphere map is two textures, each made and sent to GL as its kind needs.
struct KindKey {
    BgTextureKey key;
    int kind;
    bool operator<(const KindKey& other) const {
        if (key < other.key) return true;
        if (other.key < key) return false;
        return kind < other.kind;
    }
};

struct RegistryState {
    std::map<KindKey, BgTexture*> textures;
    // Textures whose key was registered again while they loaded; still owned here.
    std::vector<BgTexture*> displaced;
    BgTexture* bound[kUnits] = {};
    int sequenceDepth = 0;
};

// Never destroyed: textures stay reachable for the whole run, and nothing that runs at
// exit can meet a destroyed registry.
RegistryState& registry() {
    static RegistryState* state = new RegistryState;
    return *state;
}

BgTexture* makeTexture(int kind) {
    switch (kind) {
        case BgTextureRegistry::Plane:
            return new (std::nothrow) BgTexture2d;
        case BgTextureRegistry::Sphere:
            return new (std::nothrow) BgTextureSphere;
        default:
            return new (std::nothrow) BgTextureCube;
    }
}

// An entry is a frame only when its whole name is the prefix, digits and the suffix. A match
// anywhere inside the name would take editor backups (tex3.png.bak for tex%N.png) as frames,
// and for a bare "%N" every entry of the directory, "." and ".." included, whose loads then
// fail and end the whole sequence with errors.
bool isFrameName(const char* name, const BtStr& prefix, const BtStr& suffix) {
    const std::size_t n = std::strlen(name), p = std::size_t(prefix.length()), s = std::size_t(suffix.length());
    if (n < p + s) return false;
    if (std::memcmp(name, prefix.c_str(), p) != 0) return false;
    if (std::memcmp(name + n - s, suffix.c_str(), s) != 0) return false;
    for (std::size_t i = p; i < n - s; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Drops every reference to a texture about to be deleted from the other textures' frames.
void detachFrame(const BgTexture* gone) {
    auto detach = [gone](BgTexture* t) {
        int kept = 0;
        for (int i = 0; i < t->frames.count; ++i)
            if (t->frames.data[i] != gone) t->frames.data[kept++] = t->frames.data[i];
        if (kept == t->frames.count) return;
        t->frames.setCount(kept);
        if (t->currentFrame >= kept) t->currentFrame = 0;
    };
    for (auto& entry : registry().textures) detach(entry.second);
    for (BgTexture* t : registry().displaced) detach(t);
}

}  // namespace

BgTexture* BgTextureRegistry::getTexture(const BgTextureKey& key, int kind) {
    // A kind the registry cannot make is refused whatever is registered under the key.
    if (kind < Plane || kind > Cube) {
        BtError("Not a valid texture type: %d", kind);
        return nullptr;
    }
    RegistryState& reg = registry();
    auto found = reg.textures.find(KindKey{key, kind});
    if (found != reg.textures.end()) return found->second;

    if (kind == Cube && !BgGLExtensions::isSupported(BgGLExtensions::CubeMapping)) {
        BtError("System does not support cube mapping");
        return nullptr;
    }
    BgTexture* texture = makeTexture(kind);
    if (!texture) {
        BtError("Insufficient memory to load texture.");
        return nullptr;
    }
    const BtMessage* before = BtGlobalMessages.head();
    const char* alpha = kind == Plane && key.hasAlpha() ? key.alphaFile.name.c_str() : nullptr;
    texture->load(key.file.name.c_str(), alpha);
    if (BgErrorPostedSince(before)) {
        delete texture;
        return nullptr;
    }
    auto [it, inserted] = reg.textures.emplace(KindKey{key, kind}, texture);
    if (!inserted) {
        reg.displaced.push_back(it->second);
        it->second = texture;
    }
    return texture;
}

bool BgTextureRegistry::loadFrameSequence(BgTexture* texture, const char* file) {
    if (!texture || !file) return false;
    BtStr dir = BtFileDirName(file);
    BtStr last = BtFileBaseName(file);
    int percent;
    if (!last.find('%', &percent) || last.c_str()[percent + 1] != 'N') return false;
    BtStr prefix = last.left(percent);
    BtStr suffix = last.mid(percent + 2);

    RegistryState& reg = registry();
    if (reg.sequenceDepth >= kMaxSequenceDepth) return false;

    // A name without a directory lists the working directory; its frames have no directory.
    const bool hasDir = !dir.isNull() && dir.length() > 0;
    struct dirent** list = nullptr;
    int n = scandir(hasDir ? dir.c_str() : ".", &list, nullptr, BgImageFile::compareNamesNatural);
    BtDArray<BtStr> names;
    if (n > 0) names = texture->listFrameFiles(list, n);
    for (int i = 0; i < n; ++i) std::free(list[i]);
    std::free(list);

    BtDArray<BtStr> paths;
    const bool dirEndsInSlash = hasDir && dir.c_str()[dir.length() - 1] == '/';
    for (int i = 0; i < names.count; ++i) {
        if (!isFrameName(names.data[i].c_str(), prefix, suffix)) continue;
        paths.setCount(paths.count + 1);
        paths.data[paths.count - 1] = hasDir ? dir + (dirEndsInSlash ? "" : "/") + names.data[i] : names.data[i];
    }
    if (paths.count == 0) return false;

    const BtMessage* before = BtGlobalMessages.head();
    texture->frames.setCount(0);
    texture->frames.setCount(paths.count, nullptr);
    texture->currentFrame = 0;
    ++reg.sequenceDepth;
    for (int i = 0; i < paths.count; ++i) {
        BgTexture* frame = getTexture(BgTextureKey(paths.data[i].c_str()), texture->kind());
        texture->frames.data[i] = frame;
        if (!frame || BgErrorPostedSince(before)) break;
    }
    --reg.sequenceDepth;
    // The frames obtained so far stay registered (the registry owns them); the sequence
    // just holds none.
    if (BgErrorPostedSince(before)) texture->frames.setCount(0);
    texture->computeTransparency();
    return true;
}

void BgTextureRegistry::createGLTexture(BgTexture* texture) {
    if (!texture) return;
    if (texture->glName == 0) texture->glName = BgGenTexture();
    if (texture->frames.count > 0) {
        for (int i = 0; i < texture->frames.count; ++i) {
            BgTexture* frame = texture->frames.data[i];
            if (frame && !frame->hasGLTexture()) createGLTexture(frame);
        }
        return;
    }
    texture->upload();
}

void BgTextureRegistry::bind(BgTexture* texture) {
    for (int depth = 0; texture && texture->frames.count > 0; ++depth) {
        int index = texture->currentFrame;
        if (index < 0 || index >= texture->frames.count || depth > kMaxSequenceDepth) return;
        texture = texture->frames.data[index];
    }
    if (!texture) return;
    const int unit = texture->unit;
    if (unit < 0 || unit >= kUnits || unit >= BgGLExtensions::maxTextureUnits()) return;
    RegistryState& reg = registry();
    if (BgGLExtensions::isSupported(BgGLExtensions::Multitexturing)) {
        if (reg.bound[unit] == texture) return;
        BgGLExtensions::setActiveTexture(unit);
        texture->enable();
        BgGLExtensions::setActiveTexture(0);
    } else {
        if (unit != 0 || reg.bound[0] == texture) return;
        texture->enable();
    }
    reg.bound[unit] = texture;
}

void BgTextureRegistry::unbindAll() {
    RegistryState& reg = registry();
    for (int unit = 0; unit < kUnits; ++unit) {
        BgTexture* texture = reg.bound[unit];
        if (!texture) continue;
        BgGLExtensions::setActiveTexture(unit);
        reg.bound[unit] = nullptr;
        texture->disable();
    }
    BgGLExtensions::setActiveTexture(0);
}

void BgTextureRegistry::remove(const BgTextureKey& key) {
    BgTextureKey fileOnly(key);
    fileOnly.alphaFile = BtPath();
    RegistryState& reg = registry();
    // Every kind's texture of the image.
    for (int kind = Plane; kind <= Cube; ++kind) {
        auto found = reg.textures.find(KindKey{fileOnly, kind});
        if (found == reg.textures.end()) continue;
        BgTexture* texture = found->second;
        reg.textures.erase(found);
        detachFrame(texture);
        delete texture;
    }
}

void BgTextureRegistry::clear() {
    RegistryState& reg = registry();
    // Frames do not own their entries, so the order of deletion does not matter; the map
    // is emptied first so that no entry ever points to a deleted texture.
    std::map<KindKey, BgTexture*> textures;
    textures.swap(reg.textures);
    std::vector<BgTexture*> displaced;
    displaced.swap(reg.displaced);
    for (auto& entry : textures) entry.second->frames.setCount(0);
    for (BgTexture* t : displaced) t->frames.setCount(0);
    for (auto& entry : textures) delete entry.second;
    for (BgTexture* t : displaced) delete t;
}

BgTexture* BgTextureRegistry::boundTexture(int unit) {
    return unit >= 0 && unit < kUnits ? registry().bound[unit] : nullptr;
}

void BgTextureRegistry::forgetBound(const BgTexture* texture) {
    RegistryState& reg = registry();
    for (BgTexture*& slot : reg.bound)
        if (slot == texture) slot = nullptr;
}

int BgTextureRegistry::count() {
    return int(registry().textures.size() + registry().displaced.size());
}

int BgGenTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return int(name);
}

void BgDeleteTexture(int name) {
    GLuint n = GLuint(name);
    glDeleteTextures(1, &n);
}
