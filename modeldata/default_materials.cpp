// The bone material and the default material.
#include "modeldata/default_materials.h"

#include "modeldata/bone_material.h"
#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/model_data.h"

namespace {

// Light colours are red, green, blue triples, followed by shininess and alpha; applySet and
// BaMDMaterial::setDefaults both read these fields in the same order.
struct MaterialSet {
    float emission[3];
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
    float alpha;
};

// Grey ambient and diffuse light, with no emission or specular light, and fully opaque.
constexpr MaterialSet kBoneSet = {
    {0.0f, 0.0f, 0.0f}, {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}, {0.0f, 0.0f, 0.0f}, 30.0f, 1.0f};

// The ambient colour is not grey: red differs from green and blue.
constexpr MaterialSet kDefaultSet = {
    {0.0f, 0.0f, 0.0f}, {0.1402f, 0.1429f, 0.1429f}, {0.5f, 0.5f, 0.5f}, {0.1959f, 0.1959f, 0.1959f}, 60.0f, 1.0f};

// Adds one attribute per field, emission first and alpha last, then sets the id and the name.
void applySet(BaMaterial& material, const MaterialSet& set, int id, const BtStr& name) {
    material.addAttribute(BaMatEmissionAttr(set.emission[0], set.emission[1], set.emission[2]));
    material.addAttribute(BaMatAmbientAttr(set.ambient[0], set.ambient[1], set.ambient[2]));
    material.addAttribute(BaMatDiffuseAttr(set.diffuse[0], set.diffuse[1], set.diffuse[2]));
    material.addAttribute(BaMatSpecularAttr(set.specular[0], set.specular[1], set.specular[2]));
    material.addAttribute(BaMatShininessAttr(set.shininess));
    material.addAttribute(BaMatAlphaAttr(set.alpha));
    material.id = id;
    material.name = name;
}

}  // namespace

BtStr BaDefaultMaterialName() {
    return BtStr("default_material");
}

void BaMaterial::setBoneDefaults(int id) {
    applySet(*this, kBoneSet, id, BaBoneMaterialName());
}

void BaMaterial::setDefaults(int id) {
    applySet(*this, kDefaultSet, id, BaDefaultMaterialName());
}

// The model form stores the values as fields rather than attributes and takes no id; only the six
// values and the name are set.
void BaMDMaterial::setDefaults() {
    const MaterialSet& s = kDefaultSet;
    emission.set(BtPoint(s.emission[0], s.emission[1], s.emission[2]));
    ambient.set(BtPoint(s.ambient[0], s.ambient[1], s.ambient[2]));
    diffuse.set(BtPoint(s.diffuse[0], s.diffuse[1], s.diffuse[2]));
    specular.set(BtPoint(s.specular[0], s.specular[1], s.specular[2]));
    shininess.set(s.shininess);
    alpha.set(s.alpha);
    name = BaDefaultMaterialName();
}

// Unlike BaModelData::addDefaultMaterial, this takes no id: the material carries only its name and
// values.
void BaMDModel::addDefaultMaterial() {
    BaMDMaterial material;
    material.setDefaults();
    addMaterial(material);
}

// The material is built in full, id and name included, before it is passed to addMaterial.
void BaModelData::addBoneMaterial(int id) {
    BaMaterial material;
    material.setBoneDefaults(id);
    addMaterial(material);
}

void BaModelData::addDefaultMaterial(int id) {
    BaMaterial material;
    material.setDefaults(id);
    addMaterial(material);
}
