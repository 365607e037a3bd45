// MTL materials, libraries and the default library name.
#include "wavefront/wf_mtl.h"

#include <cstring>

#include "toolkit/app_dirs.h"
#include "toolkit/env.h"

BaWFMaterial::BaWFMaterial(const BaWFMaterial& other)
    : name(other.name),
      diffuse(other.diffuse),
      specular(other.specular),
      ambient(other.ambient),
      dissolve(other.dissolve),
      shininess(other.shininess),
      textureMap(other.textureMap),
      reflectionMap(other.reflectionMap),
      alphaMap(other.alphaMap) {}

BaWFMaterial& BaWFMaterial::operator=(const BaWFMaterial& other) {
    if (this == &other) return *this;
    name = other.name;
    diffuse = other.diffuse;
    specular = other.specular;
    ambient = other.ambient;
    dissolve = other.dissolve;
    shininess = other.shininess;
    textureMap = other.textureMap;
    reflectionMap = other.reflectionMap;
    alphaMap = other.alphaMap;
    return *this;
}

// The copy gets its own heap copies of the source's materials, so destroying either library never
// frees the other's.
BaWFMaterialLib::BaWFMaterialLib(const BaWFMaterialLib& other) : file(other.file), directory(other.directory) {
    copyMaterials(other);
}

BaWFMaterialLib& BaWFMaterialLib::operator=(const BaWFMaterialLib& other) {
    // Without this check, clear() would delete the very materials copyMaterials is about to read.
    if (this == &other) return *this;
    // Frees the materials this library owns before taking the other's copies; the file it nulls is
    // overwritten on the next line.
    clear();
    file = other.file;
    directory = other.directory;
    copyMaterials(other);
    return *this;
}

BaWFMaterialLib::~BaWFMaterialLib() {
    clear();
}

void BaWFMaterialLib::copyMaterials(const BaWFMaterialLib& other) {
    // Null entries are skipped, so a copy can hold fewer materials than its source, and the
    // indices of later entries shift down.
    for (int i = 0; i < other.materials.count; ++i)
        if (other.materials.data[i]) add(*other.materials.data[i]);
}

void BaWFMaterialLib::clear() {
    file.name.setNull();
    file.mtime = 0;
    // The library owns each pointer it holds: entries appended by any means other than add() are
    // deleted here too.
    for (int i = 0; i < materials.count; ++i) delete materials.data[i];
    materials.clear();
}

void BaWFMaterialLib::add(const BaWFMaterial& material) {
    materials.append(new BaWFMaterial(material));
}

BaWFMaterial* BaWFMaterialLib::find(const char* name) const {
    if (!name) return nullptr;
    // A linear scan in file order, so the first of two materials with the same name wins, as in
    // BaWFMaterialLookup.
    for (int i = 0; i < materials.count; ++i) {
        BaWFMaterial* m = materials.data[i];
        if (m && !m->name.isNull() && std::strcmp(m->name.c_str(), name) == 0) return m;
    }
    return nullptr;
}

BtStr BaWFDefaultMaterialLibrary() {
    const BtStr value = BtGetEnvStr(BtMaterialLibraryVariable().c_str());
    const BtStr home = BtGetEnvStr("HOME");
    if (value.isNull()) {
        // Without HOME there is no personal library to look for; the application's stands.
        if (!home.isNull()) {
            const BtStr personal = home + "/default.mtl";
            if (BtFileExists(personal.c_str())) return personal;
        }
        // Returned whether or not that file exists.
        return BtWithTrailingSlash(BtAppBaseDir()) + "default.mtl";
    }
    // A variable that is set but empty asks for no library at all, which is not the same as an
    // unset variable.
    if (value.length() == 0) return BtStr();
    if (value.find('/')) return value;
    // A bare name lives in the home directory; without one there is no such library.
    if (home.isNull()) return BtStr();
    return home + "/" + value;
}
