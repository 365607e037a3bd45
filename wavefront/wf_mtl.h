// MTL material libraries: one material (BaWFMaterial), a library of them (BaWFMaterialLib),
// and the name of the default library that OBJ files without "mtllib" use.
#pragma once

#include "toolkit/array.h"
#include "toolkit/color.h"
#include "toolkit/file.h"
#include "toolkit/optional.h"
#include "toolkit/str.h"

// One "newmtl" block. Unset values were not in the file; map names are kept as written
// (resolving them against a directory is the importer's business).
class BaWFMaterial {
public:
    BaWFMaterial() = default;
    explicit BaWFMaterial(const BtStr& materialName) : name(materialName) {}
    // Copies leave extraText alone: it belongs to the object, not to the material.
    BaWFMaterial(const BaWFMaterial& other);
    BaWFMaterial& operator=(const BaWFMaterial& other);
    ~BaWFMaterial() = default;

    BtStr name;
    BtStr extraText;
    BtOptional<BtFColor> diffuse;   // "Kd"
    BtOptional<BtFColor> specular;  // "Ks"
    BtOptional<BtFColor> ambient;   // "Ka"
    BtOptional<float> dissolve;     // "d" (opacity)
    BtOptional<float> shininess;    // "Ns"
    BtStr textureMap;               // "map_Kd"
    BtStr reflectionMap;            // "refl"
    BtStr alphaMap;                 // "map_d"
};

// The materials of one library, in file order; the library owns them.
class BaWFMaterialLib {
public:
    BaWFMaterialLib() = default;
    BaWFMaterialLib(const BaWFMaterialLib& other);
    BaWFMaterialLib& operator=(const BaWFMaterialLib& other);
    ~BaWFMaterialLib();

    // Forgets the file and deletes the materials; the directory stays.
    void clear();
    // Appends a copy.
    void add(const BaWFMaterial& material);
    // The first material of that name, or null.
    BaWFMaterial* find(const char* name) const;
    int count() const { return materials.count; }

    BtPath file;      // the file read, with its modification time
    BtStr directory;  // absolute directory of the OBJ file that loaded it; base of map names
    BtDArray<BaWFMaterial*> materials;

private:
    void copyMaterials(const BaWFMaterialLib& other);
};

// The file name of the default library: the variable BtMaterialLibraryVariable() names
// ("WF_MTL_LIB", "PL_MTL_LIB" in sibling mode) when set, taken from $HOME when it holds no
// "/"; else $HOME/default.mtl when that exists; else default.mtl in the application base
// directory. Null when the variable names a bare file and HOME is unset, or is empty.
// Whether the file exists is the caller's test.
BtStr BaWFDefaultMaterialLibrary();
