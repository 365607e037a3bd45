// Texture registry keys.
#include "gl/texture_key.h"

#include "toolkit/env.h"

namespace {

// A null name leaves the path untouched: null name and time 0, which hasAlpha reads as no
// override. Otherwise update(false) records the file's time at this moment.
void setPath(BtPath& path, const char* name, bool expand) {
    if (!name) return;
    path.name = expand ? BtExpandEnv(BtStr(name)) : BtStr(name);
    path.update(false);
}

}  // namespace

BgTextureKey::BgTextureKey(const char* file_, const char* alphaFile_) {
    setPath(file, file_, true);
    setPath(alphaFile, alphaFile_, true);
}

BgTextureKey BgTextureKey::asGiven(const char* file, const char* alphaFile) {
    BgTextureKey key;
    setPath(key.file, file, false);
    setPath(key.alphaFile, alphaFile, false);
    return key;
}

BgTextureKey::BgTextureKey(const char* file_) : BgTextureKey(file_, nullptr) {}

BgTextureKey::~BgTextureKey() {
    alphaFile.name.setNull();
    file.name.setNull();
}

bool BgTextureKey::operator<(const BgTextureKey& other) const {
    if (file.name < other.file.name) return true;
    if (other.file.name < file.name) return false;
    // Same name but a newer time sorts as a different key, so a rewritten image is asked for anew.
    if (file.mtime != other.file.mtime) return file.mtime < other.file.mtime;
    if (hasAlpha() != other.hasAlpha()) return !hasAlpha();
    // Two keys without alpha and with equal file name and time are equivalent, whatever their
    // alpha paths hold.
    if (!hasAlpha()) return false;
    if (alphaFile.name < other.alphaFile.name) return true;
    if (other.alphaFile.name < alphaFile.name) return false;
    return alphaFile.mtime < other.alphaFile.mtime;
}
