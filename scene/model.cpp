// The scene model's lifecycle, accessors and the steps that run over every body.

#include "scene/model.h"

#include <cstring>
#include <ostream>
#include <vector>

#include "animation/body_scaling.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "modeldata/muscle.h"
#include "toolkit/message_list.h"

const BtStr BagModelFileIdentifier("Zan Graphic Model File");

namespace {

// Returns a new material whose only attribute is a diffuse colour; the caller owns it, and reset
// hands each one to axisMaterials, whose entries clear and reset delete.
BagMaterial* makeAxisMaterial(float r, float g, float b) {
    BagMaterial* m = new BagMaterial();
    m->attributes.append(new BaMatDiffuseAttr(r, g, b));
    return m;
}

}  // namespace

BagModel::BagModel() = default;

// clear deletes every owned object first, so the clear() calls after it only empty containers
// whose entries are already gone. Setting tag to 0 lets code that compares it with kLiveTag tell
// that this model has been destroyed.
BagModel::~BagModel() {
    clear();
    sliderGroups.clear();
    muscles.clear();
    bodies.clear();
    lightingModels.clear();
    lights.clear();
    axisMaterials.clear();
    materials.clear();
    tag = 0;
}

void BagModel::clear() {
    muscles.deleteAll();
    lights.deleteAll();
    lightingModels.deleteAll();
    for (int i = 0; i < bodies.count; ++i) delete bodies.data[i];
    bodies.setCount(0);
    bodyCount = 0;
    for (int i = 0; i < sliderGroups.count; ++i) delete sliderGroups.data[i];
    sliderGroups.clear();
    // Forgets the lights, lighting models and muscles of earlier model data, so
    // leftOutOfDescription no longer reports them after the model is emptied.
    m_notLoaded = BaMDLeftOut();
    empty = true;
    // The held inverse scaling describes bodies that have just been deleted, so it goes with them.
    if (bodyScalings) {
        bodyScalings->clear();
        bodyScalings->includes.clear();
        delete bodyScalings;
        bodyScalings = nullptr;
    }
    // Drawing code may still point at a material of this model.
    if (BagMaterial::current) {
        // Each pointer is compared before the loops below delete it; afterwards
        // BagMaterial::current could be left pointing at freed memory.
        for (int i = 0; i < axisMaterials.count; ++i)
            if (axisMaterials.data[i] == BagMaterial::current) BagMaterial::current = nullptr;
        for (int i = 0; i < materials.count; ++i)
            if (materials.data[i] == BagMaterial::current) BagMaterial::current = nullptr;
    }
    for (int i = 0; i < axisMaterials.count; ++i) delete axisMaterials.data[i];
    axisMaterials.setCount(0);
    for (int i = 0; i < materials.count; ++i) delete materials.data[i];
    materials.setCount(0);
}

void BagModel::reset() {
    // A reset replaces the body table and the axis materials: what they held goes first,
    // so that a second reset, or one of a loaded model, leaks nothing and leaves no slot of
    // a counted body empty.
    for (int i = 0; i < bodies.count; ++i) delete bodies.data[i];
    bodies.setCount(0);
    bodyCount = 0;
    // The inverse of an applied scaling describes the bodies just deleted: taken back later,
    // it would move the new bodies of the same ids.
    if (bodyScalings) {
        bodyScalings->clear();
        bodyScalings->includes.clear();
        delete bodyScalings;
        bodyScalings = nullptr;
    }
    for (int i = 0; i < axisMaterials.count; ++i) {
        if (axisMaterials.data[i] == BagMaterial::current) BagMaterial::current = nullptr;
        delete axisMaterials.data[i];
    }
    axisMaterials.setCount(0);
    // The reference body gets id 0, an identity base, and a drawing matrix copied from that base;
    // updateGlobal then derives its global system from these.
    BagBody* root = new BagBody();
    root->bodyId = 0;
    root->bodyName = "ReferenceSystemZero";
    root->owner = this;
    root->base.setDiagonal(1.0f);
    root->drawMatrix = root->base;
    root->updateGlobal();
    bodies.setCount(1);
    bodies.data[0] = root;
    // Grows the table to 101 slots, so createBody with an id up to 100 does not resize it;
    // trimBodyTable can later shrink it again.
    bodies.setCount(101);
    axisMaterials.setCount(3);
    axisMaterials.data[0] = makeAxisMaterial(1.0f, 0.0f, 0.0f);
    axisMaterials.data[1] = makeAxisMaterial(0.0f, 1.0f, 0.0f);
    axisMaterials.data[2] = makeAxisMaterial(0.0f, 0.0f, 1.0f);
    // Only the new reference body gets the pointer here; attachAxisMaterials sets it on every body
    // in the table.
    root->axisMaterials = &axisMaterials;
}

BagBody* BagModel::body(int id) const {
    // An id outside the table gives null, for example -1, or 5 when the table has 5 slots.
    if (id < 0 || id >= bodies.count) return nullptr;
    return bodies.data[id];
}

BagMaterial* BagModel::material(int id) const {
    // Material ids start at 1: id 1 is slot 0 and id n is slot n-1, so id 0 gives null.
    if (id < 1 || id > materials.count) return nullptr;
    return materials.data[id - 1];
}

int BagModel::numMaterials() const {
    int n = 0;
    // Counts only the slots that hold a material, so slots {A, null, B} give 2 while
    // materials.count is 3.
    for (int i = 0; i < materials.count; ++i) n += materials.data[i] != nullptr;
    return n;
}

bool BagModel::hasElements() const {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && bodies.data[i]->usedElementCount > 0) return true;
    return false;
}

bool BagModel::hasBones() const {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && bodies.data[i]->bones.count > 0) return true;
    return false;
}

bool BagModel::hasTransparency() const {
    const BagBody* root = body(0);
    // The answer is only as current as the reference body's subtree flag, which the transparency
    // steps keep up to date.
    return root && root->subtreeHasTransparency;
}

int BagModel::unusedBodyId() const {
    // Starts at 1 because slot 0 is kept for the reference body. Slots {root, A, null, B} give 2;
    // with no empty slot it returns bodies.count, which createBody accepts by growing the table.
    for (int i = 1; i < bodies.count; ++i)
        if (!bodies.data[i]) return i;
    return bodies.count;
}

bool BagModel::isValid() const {
    const BagBody* root = body(0);
    return root && root->isValid();
}

bool BagModel::elementsAreValid() const {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && !bodies.data[i]->elementsAreValid()) return false;
    return true;
}

bool BagModel::materialsAreValid() const {
    // Skips null slots; any material whose tag differs from kLiveTag makes the whole set invalid.
    for (int i = 0; i < axisMaterials.count; ++i)
        if (axisMaterials.data[i] && axisMaterials.data[i]->tag != BagMaterial::kLiveTag) return false;
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i] && materials.data[i]->tag != BagMaterial::kLiveTag) return false;
    return true;
}

bool BagModel::checkFlex2References() const {
    return visitVertexEffects([this](const BagBody& b, const Bag_VertexEffect& effect) {
        if (effect.kind != Ba_VertexEffect::Flex2) return true;
        // The effect's body field is a body id; body() treats an id out of range and an empty slot
        // alike. Returning false stops the walk, so only the first bad reference is reported.
        const int target = static_cast<const BagVertexFlex2Effect&>(effect).body;
        if (body(target)) return true;
        // Posted on the message list like every other failure (the saves refuse
        // with it, and callers print the list), rather than written to standard error.
        // Assembled as one text, so that a "%" in the name stays literal.
        BtStr text = "Flex2 effect on \"";
        text.append(b.bodyName.c_str());
        text.appendFormat("\" references a non-existent body id (%d).", target);
        BtError(text);
        return false;
    });
}

void BagModel::updateTexturedTransparency() {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->updateTexturedTransparency();
}

void BagModel::removeAllElements() {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->removeAllElements();
}

void BagModel::removeAllGeometry() {
    for (int i = 0; i < bodies.count; ++i) {
        if (!bodies.data[i]) continue;
        bodies.data[i]->removeAllElements();
        bodies.data[i]->clearBones();
    }
}

void BagModel::printBounds(std::ostream& out) {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->printBounds(out);
}

void BagModel::collectTopBodies(BtArray<BagBody*>& out) const {
    // Found before any is appended: the list may be this model's own body table.
    std::vector<BagBody*> tops;
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && bodies.data[i]->parentId() == 0) tops.push_back(bodies.data[i]);
    for (BagBody* b : tops) out.append(b);
}

void BagModel::rebuildBoneGeometry() {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->rebuildBones();
}

void BagModel::setBoneSides(int sides) {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->setBoneSides(sides);
}

void BagModel::normalizeVertexNormals() {
    // Starts at 1, so the reference body is left as it is. The rest copies are stored after
    // normalizing, so they hold the unit-length normals.
    for (int i = 1; i < bodies.count; ++i) {
        if (!bodies.data[i]) continue;
        bodies.data[i]->normalizeVertexNormals();
        bodies.data[i]->storeEffectVertexRest();
    }
}

void BagModel::clearBodyMaterialOverrides() {
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->clearMaterialOverride(false);
}

void BagModel::attachAxisMaterials() {
    for (int i = 0; i < bodies.count; ++i) {
        if (!bodies.data[i]) continue;
        bodies.data[i]->axisMaterials = &axisMaterials;
        // Runs after the pointer is set, so the dominant material is worked out with this model's
        // axis materials in place.
        bodies.data[i]->updateDominantMaterial();
    }
}

void BagModel::refreshBodies() {
    // Each call gets a fresh context; the other overload lets a caller share one context across
    // several steps.
    BagRenderRebuildContext context;
    refreshBodies(context);
}

void BagModel::refreshBodies(BagRenderRebuildContext& context) {
    // Starts at 1, so the reference body's own geometry is not refreshed.
    for (int i = 1; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->refreshGeometry(context);
}

void BagModel::applyMatrixToRoot(const BtCoordSystem& m) {
    if (BagBody* root = body(0)) {
        root->applyReferenceMatrix(m);
        root->updateGlobal();
    }
}

void BagModel::applyMatrixToRoot(const float m[16]) {
    BtCoordSystem c;
    // Copies sizeof c.m bytes, so the array passed in must hold at least 16 floats.
    std::memcpy(&c.m[0][0], m, sizeof c.m);  // row-major rows are GL's columns: the same floats
    applyMatrixToRoot(c);
}

void BagModel::collectBodyNames(BtList<BtStr>& out) const {
    // Starts at 1, so the reference body's name is left out. This form keeps duplicate names,
    // while the std::set form below keeps each name once.
    for (int i = 1; i < bodies.count; ++i)
        if (bodies.data[i]) out.append(bodies.data[i]->bodyName);
}

void BagModel::collectBodyNames(std::set<BtStr>& out) const {
    for (int i = 1; i < bodies.count; ++i)
        if (bodies.data[i]) out.insert(bodies.data[i]->bodyName);
}
