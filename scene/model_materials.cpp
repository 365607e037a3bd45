// The scene model's material table by id, the alpha override across materials, display
// lists and texture freshness, the lights on the GL light units, and drawing the body tree.

#include "scene/model.h"

#include <GL/gl.h>

#include <cstring>
#include <unordered_set>

#include "gl/texture.h"
#include "modeldata/material.h"
#include "toolkit/message_list.h"

namespace {

// Bodies may point at a material they do not draw their elements with: as their override,
// their bones' override, or a dominant material left from before an edit. Those pointers go
// before the materials do.
void forgetMaterials(const BtDArray<BagBody*>& bodies, const std::unordered_set<const BagMaterial*>& gone) {
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        if (b->overrideMaterial && gone.count(b->overrideMaterial)) b->clearMaterialOverride(false);
        for (int k = 0; k < b->bones.count; ++k)
            if (gone.count(b->bones.data[k].overrideMaterial)) b->bones.data[k].overrideMaterial = nullptr;
        if (b->dominantMaterial && gone.count(b->dominantMaterial)) b->updateDominantMaterial();
    }
}

}  // namespace

int BagModel::addMaterial(const BaMaterial& source) {
    int slot = 0;
    while (slot < materials.count && materials.data[slot]) ++slot;
    if (slot == materials.count) materials.setCount(slot + 1);
    BagMaterial* m = new BagMaterial(source);
    m->id = slot + 1;
    materials.data[slot] = m;
    return m->id;
}

bool BagModel::removeMaterial(int id) {
    for (int i = 0; i < materials.count; ++i) {
        BagMaterial* m = materials.data[i];
        if (!m || m->id != id) continue;
        // Elements and bones keep plain pointers to their material: deleting it under them
        // would leave a save, a draw or a later removal reading freed memory.
        for (int b = 0; b < bodies.count; ++b) {
            if (bodies.data[b] && bodies.data[b]->usesMaterial(m)) {
                BtError("Material %d is still in use and cannot be removed.", id);
                return false;
            }
        }
        forgetMaterials(bodies, {m});
        if (BagMaterial::current == m) BagMaterial::current = nullptr;
        delete m;
        materials.data[i] = nullptr;
        return true;
    }
    return false;
}

int BagModel::maxMaterialId() const {
    int best = 0;
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i] && materials.data[i]->id > best) best = materials.data[i]->id;
    return best;
}

bool BagModel::materialIsUsed(int id) const {
    const BagMaterial* m = material(id);
    if (!m) return false;
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i] && bodies.data[i]->usesMaterial(m)) return true;
    return false;
}

bool BagModel::bodyUsesMaterial(int materialId, int bodyId) const {
    const BagBody* b = body(bodyId);
    return b && b->usesMaterial(material(materialId));
}

void BagModel::removeUnusedMaterials() {
    // One pass over the bodies gathers the materials in use: asking for each material in
    // turn would walk every element of the model once per material. Pointers are compared,
    // never read: an element's material is not to be trusted to carry its slot's id.
    std::unordered_set<const BagMaterial*> used;
    for (int b = 0; b < bodies.count; ++b) {
        const BagBody* body = bodies.data[b];
        if (!body) continue;
        for (int i = 0; i < body->usedElementCount; ++i)
            if (body->elements.data[i]) used.insert(body->elements.data[i]->material);
        for (int i = 0; i < body->bones.count; ++i) used.insert(body->bones.data[i].material);
    }
    std::unordered_set<const BagMaterial*> gone;
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i] && !used.count(materials.data[i])) gone.insert(materials.data[i]);
    if (gone.empty()) return;
    forgetMaterials(bodies, gone);
    for (int i = 0; i < materials.count; ++i) {
        if (!materials.data[i] || !gone.count(materials.data[i])) continue;
        if (BagMaterial::current == materials.data[i]) BagMaterial::current = nullptr;
        delete materials.data[i];
        materials.data[i] = nullptr;
    }
}

void BagModel::findMaterials(const char* name, BtList<BagMaterial*>& out) const {
    for (int i = 0; i < materials.count; ++i) {
        BagMaterial* m = materials.data[i];
        if (m && name && !m->name.isNull() && std::strcmp(m->name.c_str(), name) == 0) out.append(m);
    }
}

void BagModel::collectMaterials(BtList<BagMaterial*>& out) const {
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i]) out.append(materials.data[i]);
}

int BagModel::findEqualMaterial(const BaMaterial& wanted, bool compareTextures) const {
    for (int i = 0; i < materials.count; ++i) {
        if (!materials.data[i]) continue;
        BaMaterial copy;
        materials.data[i]->storeTo(copy);
        BtList<BaMaterial*> one;
        one.append(&copy);
        if (BaFindEqualMaterial(one, wanted, compareTextures)) return materials.data[i]->id;
    }
    return 0;
}

bool BagModel::hasAlphaOverride() const {
    for (int i = 0; i < bodies.count; ++i) {
        const BagBody* b = bodies.data[i];
        if (b && b->overrideMaterial && b->overrideMaterial->alphaOverride.isSet()) return true;
    }
    for (int i = 0; i < materials.count; ++i) {
        const BagMaterial* m = materials.data[i];
        if (m && m->displayList < 1 && m->alphaOverride.isSet()) return true;
    }
    return false;
}

bool BagModel::clearAlphaOverride() {
    bool any = false;
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (b && b->overrideMaterial) any |= b->overrideMaterial->clearAlphaOverride();
    }
    for (int i = 0; i < materials.count; ++i) {
        BagMaterial* m = materials.data[i];
        if (m && m->displayList < 1) any |= m->clearAlphaOverride();
    }
    return any;
}

bool BagModel::setAlphaOverride(float alpha) {
    bool any = false;
    for (int i = 0; i < materials.count; ++i) {
        BagMaterial* m = materials.data[i];
        if (m && m->displayList < 1) any |= m->setAlphaOverride(alpha);
    }
    return any;
}

void BagModel::buildDisplayLists() {
    for (int i = 0; i < axisMaterials.count; ++i)
        if (axisMaterials.data[i]) axisMaterials.data[i]->buildDisplayList();
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i] && materials.data[i]->displayList < 1) materials.data[i]->buildDisplayList();
}

void BagModel::deleteDisplayLists() {
    for (int i = 0; i < axisMaterials.count; ++i)
        if (axisMaterials.data[i]) axisMaterials.data[i]->deleteDisplayList();
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i] && materials.data[i]->displayList > 0) materials.data[i]->deleteDisplayList();
}

// Each material answers for the files it took: a texture shared with another model (a copy,
// or one reaching the same files from elsewhere) may have been taken there, while this model
// still shows what it read.
bool BagModel::texturesHaveChanged() const {
    for (int i = 0; i < materials.count; ++i) {
        const BagMaterial* m = materials.data[i];
        if (m && m->texturesHaveChanged()) return true;
    }
    return false;
}

void BagModel::updateTextureTimes() {
    for (int i = 0; i < materials.count; ++i)
        if (BagMaterial* m = materials.data[i]) m->updateTextureTimes();
}

int BagModel::enabledLightCount() const {
    int n = 0;
    for (BtListIterator<BagLight*> it(lights); it; ++it) n += (*it) && (*it)->on;
    return n;
}

void BagModel::enableLights() {
    // Seven units: the eighth is kept for the caller's own light.
    constexpr int kUnits = 7;
    int next = 0;
    for (BtListIterator<BagLight*> it(lights); it; ++it) {
        BagLight* light = *it;
        if (!light || !light->on) continue;
        if (next == kUnits) {
            BtWarning("Too many lights are on.  Ignoring extra lights.");
            break;
        }
        light->enable(next++);
    }
    // A unit the model's lights took last time and no light takes now (its light turned off,
    // taken out of the list, or moved to another unit) is switched off, or that light would
    // go on shining. Units the model never enabled are the caller's and are left alone.
    const unsigned now = (1u << next) - 1u;
    for (int unit = next; unit < kUnits; ++unit)
        if (m_lightUnits & (1u << unit)) glDisable(static_cast<GLenum>(GL_LIGHT0 + unit));
    m_lightUnits = now;
}

void BagModel::prepareDrawing() {
    enableLights();
    buildDisplayLists();
}

void BagModel::draw(const BagDrawParams& params) {
    followMaterialTransparency();
    if (BagBody* root = body(0)) root->draw(params, true);
}

void BagModel::draw() {
    BagDrawParams params;
    draw(params);
}

void BagModel::updateTransparency() {
    // Read first: a change made while the bodies are classified is looked at next time.
    m_transparencySeen = BagMaterial::transparencyChanges();
    BagRenderRebuildContext context;
    if (BagBody* root = body(0)) root->updateTransparency(context);
}

void BagModel::followMaterialTransparency() {
    const std::uint64_t now = BagMaterial::transparencyChanges();
    if (now == m_transparencySeen) return;
    m_transparencySeen = now;
    BagBody* root = body(0);
    if (!root) return;
    BagRenderRebuildContext context;
    for (int i = 0; i < bodies.count; ++i)
        if (BagBody* b = bodies.data[i]) b->classifyIfStale(context);
    // Also when no element moved: a body's override material and its bones' materials count
    // towards the flags as they are now.
    root->updateSubtreeTransparencyFlags();
}
