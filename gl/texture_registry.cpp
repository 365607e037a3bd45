// The texture registry: loading once per key, frame sequences, GL objects and binding.
#include "gl/texture_registry.h"

#include <dirent.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/image_file.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_sources.h"
#include "gl/texture_sphere.h"
#include "toolkit/file.h"

namespace {

constexpr int kUnits = 5;
// A frame name may itself hold "%N"; each level's suffix is shorter, but a bound keeps
// hostile names from going deep.
constexpr int kMaxSequenceDepth = BgTexture::kMaxFrameDepth;

// A texture is filed under the files it was read from and its kind: one image used as a
// plane texture and as a sphere map is two textures, each made and sent to GL as its kind
// needs.
struct FiledKey {
    BgTextureSources sources;
    int kind;
    bool operator<(const FiledKey& other) const {
        if (kind != other.kind) return kind < other.kind;
        return sources < other.sources;
    }
};

// A request as it was asked: the key (names and whole-second times) and the kind.
struct KindKey {
    BgTextureKey key;
    int kind;
    bool operator<(const KindKey& other) const {
        if (key < other.key) return true;
        if (other.key < key) return false;
        return kind < other.kind;
    }
};

using Filed = std::map<FiledKey, BgTexture*>;

struct RegistryState {
    Filed textures;
    // Each key a texture was given for, so that remove finds textures by key.
    std::map<KindKey, Filed::iterator> requests;
    // Textures whose files were registered again while they loaded; still owned here.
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

// Erases a filed texture and every request that led to it; the texture is the caller's.
void forgetFiled(Filed::iterator filed) {
    RegistryState& reg = registry();
    for (auto it = reg.requests.begin(); it != reg.requests.end();)
        it = it->second == filed ? reg.requests.erase(it) : std::next(it);
    reg.textures.erase(filed);
}

void rememberRequest(const BgTextureKey& key, int kind, Filed::iterator filed) {
    registry().requests.insert_or_assign(KindKey{key, kind}, filed);
}

// "_l, _u" for the faces a cube group lacks (bit f set for each face f it has).
std::string missingFaces(int seen) {
    std::string text;
    for (int f = 0; f < BgTextureCube::kFaces; ++f) {
        if (seen & (1 << f)) continue;
        if (!text.empty()) text += ", ";
        text += BgTextureCube::faceSuffix(f);
    }
    return text;
}

}  // namespace

BgTexture* BgTextureRegistry::getTexture(const BgTextureKey& key, int kind) {
    return getTexture(key, kind, nullptr);
}

BgTexture* BgTextureRegistry::getTexture(const BgTextureKey& key, int kind, BgTextureSources* filesFound) {
    if (filesFound) filesFound->files.clear();
    // A kind the registry cannot make is refused whatever is registered under the key.
    if (kind < Plane || kind > Cube) {
        BtError("Not a valid texture type: %d", kind);
        return nullptr;
    }
    RegistryState& reg = registry();
    // The key may belong to a texture that a failed load below deletes.
    const BgTextureKey request(key);
    const char* file = request.file.name.isNull() ? nullptr : request.file.name.c_str();
    const char* alpha = kind == Plane && request.hasAlpha() ? request.alphaFile.name.c_str() : nullptr;
    FiledKey filed{BgTextureSources::of(file, alpha, kind, reg.sequenceDepth), kind};
    if (filesFound) *filesFound = filed.sources;
    auto found = reg.textures.find(filed);
    if (found != reg.textures.end()) {
        rememberRequest(request, kind, found);
        return found->second;
    }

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
    texture->load(file, alpha);
    if (BgErrorPostedSince(before)) {
        delete texture;
        return nullptr;
    }
    // Filed under the files as they were before the read: should one change during it, the
    // next request finds other files and reads again rather than keep what it read.
    auto [it, inserted] = reg.textures.emplace(std::move(filed), texture);
    if (!inserted) {
        reg.displaced.push_back(it->second);
        it->second = texture;
    }
    rememberRequest(request, kind, it);
    return texture;
}

bool BgTextureRegistry::loadFrameSequence(BgTexture* texture, const char* file) {
    return loadFrameSequence(texture, file, nullptr);
}

bool BgTextureRegistry::loadFrameSequence(BgTexture* texture, const char* file, const char* alphaFile) {
    if (!texture || !file) return false;
    BgFrameSequence sequence;
    if (!sequence.split(file)) return false;
    RegistryState& reg = registry();
    if (reg.sequenceDepth >= kMaxSequenceDepth) return false;
    // The names may be ones the frames' loads free.
    const BtStr alphaCopy(alphaFile);
    const char* alpha = alphaFile && texture->kind() == Plane ? alphaCopy.c_str() : nullptr;

    const bool cube = texture->kind() == Cube;
    BtDArray<BtStr> every;
    const BtDArray<BtStr> paths = sequence.framePaths(sequence.candidates([&](struct dirent** list, int n) {
        if (cube) every = BgListEveryEntry(list, n);
        return texture->listFrameFiles(list, n);
    }));
    if (cube) {
        // A cube named as a frame whose faces are not all there is left out, and said so:
        // the sequence shows the cubes it has (and with none, the name is read as a plain
        // file, whose missing faces are then reported too).
        const std::vector<BgTextureCube::FaceGroup> groups = BgTextureCube::faceGroups(every);
        for (const BgTextureCube::FaceGroup& g : groups) {
            if (g.complete() || !sequence.isFrame(g.name.c_str())) continue;
            BtWarning("Cube map '%s' is left out of the sequence: it lacks the faces %s.",
                      sequence.pathOf(g.name).c_str(), missingFaces(g.faces).c_str());
        }
    }
    if (paths.count == 0) return false;

    const BtMessage* before = BtGlobalMessages.head();
    texture->frames.setCount(0);
    texture->frames.setCount(paths.count, nullptr);
    texture->currentFrame = 0;
    ++reg.sequenceDepth;
    for (int i = 0; i < paths.count; ++i) {
        // The frame names are the folder's entries behind the sequence's folder, which was
        // expanded already: they are not expanded again.
        BgTexture* frame = getTexture(BgTextureKey::asGiven(paths.data[i].c_str(), alpha), texture->kind());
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

int BgTextureRegistry::sequenceDepth() {
    return registry().sequenceDepth;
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
        auto request = reg.requests.find(KindKey{fileOnly, kind});
        if (request == reg.requests.end()) continue;
        BgTexture* texture = request->second->second;
        forgetFiled(request->second);
        detachFrame(texture);
        delete texture;
    }
}

void BgTextureRegistry::clear() {
    RegistryState& reg = registry();
    // Frames do not own their entries, so the order of deletion does not matter; the map
    // is emptied first so that no entry ever points to a deleted texture.
    reg.requests.clear();
    Filed textures;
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
