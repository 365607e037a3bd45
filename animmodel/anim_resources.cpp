// GL display lists of an animated model's materials (its model's, the process-wide highlight
// materials, the override material and its eight default colours), the recolouring of the
// default colours by the override material, and the animation-wide alpha override.
#include "animmodel/anim_resources.h"

#include <cmath>

#include "animmodel/anim_draw.h"
#include "animmodel/anim_tree_walk.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/material.h"
#include "scene/model.h"

namespace {

void buildIfMissing(BagMaterial* m) {
    if (m && m->displayList < 1) m->buildDisplayList();
}

void deleteIfPresent(BagMaterial* m) {
    if (m && m->displayList > 0) m->deleteDisplayList();
}

// The materials an alpha override reaches besides the model's: the two highlight materials,
// the override material and, when setting it, the default colours. Clearing leaves the
// default colours the alpha they were last given, and they do not count as an override.
template <class F>
void forEachOwnAlphaMaterial(BagAnim& anim, bool withDefaultColours, F f) {
    const BagAnimHighlightSettings& h = BagAnimHighlight();
    if (h.primaryMaterial) f(h.primaryMaterial);
    if (h.otherMaterial) f(h.otherMaterial);
    if (anim.renderSettings.material) f(anim.renderSettings.material);
    if (!withDefaultColours) return;
    for (int i = 0; i < anim.defaultColourMaterials.count; ++i)
        if (anim.defaultColourMaterials.data[i]) f(anim.defaultColourMaterials.data[i]);
}

// Applies the alpha to this animation's materials; true when one changed.
bool applyAlpha(BagAnim& anim, float alpha) {
    bool changed = false;
    if (anim.model()) changed |= anim.model()->setAlphaOverride(alpha);
    forEachOwnAlphaMaterial(anim, true, [&](BagMaterial* m) { changed |= m->setAlphaOverride(alpha); });
    return changed;
}

bool clearAlpha(BagAnim& anim) {
    bool changed = false;
    if (anim.model()) changed |= anim.model()->clearAlphaOverride();
    forEachOwnAlphaMaterial(anim, false, [&](BagMaterial* m) { changed |= m->clearAlphaOverride(); });
    anim.alphaOverrideValue = -1.0f;
    return changed;
}

// Tags of the tree-wide virtual operations (animwalk::descendants).
struct CreateGLWalk {};
struct DeleteGLWalk {};
struct SetAlphaWalk {};
struct ClearAlphaWalk {};
struct HasAlphaWalk {};

}  // namespace

void BagOverrideMaterialColour(BtFColor& out, const BagAnimRenderSettings& settings) {
    // Written last: out may be a colour of the material read.
    BtFColor colour(1.0f, 1.0f, 1.0f);
    const auto* diffuse =
        settings.material ? dynamic_cast<const BaMatDiffuseAttr*>(settings.material->findAttr(Ba_MatAttr::Diffuse))
                          : nullptr;
    if (diffuse) colour = BtFColor(diffuse->red, diffuse->green, diffuse->blue);
    out = colour;
}

void BagAnim::buildDefaultColourLists() {
    for (int i = 0; i < defaultColourMaterials.count; ++i)
        if (defaultColourMaterials.data[i]) defaultColourMaterials.data[i]->buildDisplayList();
}

void BagAnim::deleteDefaultColourLists() {
    for (int i = 0; i < defaultColourMaterials.count; ++i)
        if (defaultColourMaterials.data[i]) defaultColourMaterials.data[i]->deleteDisplayList();
}

void BagAnim::buildOverrideMaterialList() {
    buildIfMissing(renderSettings.material);
}

void BagAnim::createGLResources(bool recursive) {
    if (animModel) animModel->buildDisplayLists();
    const BagAnimHighlightSettings& h = BagAnimHighlight();
    buildIfMissing(h.primaryMaterial);
    buildIfMissing(h.otherMaterial);
    buildIfMissing(renderSettings.material);
    buildDefaultColourLists();
    defaultColoursDirty = false;
    if (animwalk::calledByWalk<CreateGLWalk>(this) || !recursive) return;
    animwalk::descendants<CreateGLWalk>(this, [](BagAnim* d) {
        d->createGLResources(true);
        return false;
    });
}

void BagAnim::deleteGLResources(bool recursive) {
    if (animModel) animModel->deleteDisplayLists();
    const BagAnimHighlightSettings& h = BagAnimHighlight();
    deleteIfPresent(h.primaryMaterial);
    deleteIfPresent(h.otherMaterial);
    deleteIfPresent(renderSettings.material);
    deleteDefaultColourLists();
    if (animwalk::calledByWalk<DeleteGLWalk>(this) || !recursive) return;
    animwalk::descendants<DeleteGLWalk>(this, [](BagAnim* d) {
        d->deleteGLResources(true);
        return false;
    });
}

void BagAnim::setOverrideMaterial(BagMaterial* material, bool recursive) {
    animwalk::preOrder(this, [&](BagAnim* a) {
        BagMaterial* old = a->renderSettings.material;
        a->renderSettings.material = material;
        if (BagModel* model = a->model()) {
            if (old) model->clearBodyMaterialOverrides();
            if (material) {
                BtFColor colour;
                BagOverrideMaterialColour(colour, a->renderSettings);
                a->setDefaultColourOverride(colour, a->renderSettings.defaultColourAlpha);
            } else {
                a->clearDefaultColourOverride();
            }
        }
        return recursive ? animwalk::Step::Descend : animwalk::Step::Skip;
    });
}

void BagAnim::setDefaultColourOverride(const BtFColor& given, float alpha) {
    // A copy: the colour given may be one of the materials written below.
    const BtFColor colour = given;
    bool dirty = false;
    for (int i = 0; i < defaultColourMaterials.count; ++i) {
        BagMaterial* m = defaultColourMaterials.data[i];
        if (!m) continue;
        dirty |= m->setColor(colour.red, colour.green, colour.blue, alpha);
        dirty |= m->displayList < 1;
    }
    // A rebuild still owed from an earlier change stays owed.
    defaultColoursDirty = defaultColoursDirty || dirty;
}

void BagAnim::clearDefaultColourOverride() {
    setDefaultColourOverride(BtFColor(0.0f, 0.0f, 0.0f), 0.0f);
}

void BagAnim::forgetMaterial(const BagMaterial* material, bool recursive) {
    animwalk::preOrder(this, [&](BagAnim* a) {
        for (int i = 0; i < a->bodyRecords.count; ++i)
            if (a->bodyRecords.data[i].renderOverride.material == material)
                a->bodyRecords.data[i].renderOverride.material = nullptr;
        if (a->renderSettings.material == material) a->renderSettings.material = nullptr;
        if (BagModel* model = a->model())
            for (int i = 0; i < model->bodies.count; ++i) {
                BagBody* b = model->bodies.data[i];
                if (!b) continue;
                if (b->overrideMaterial == material) b->clearMaterialOverride(true);
                // A body drawn with the default colours gets a new override on its elements
                // only, and its bones may still hold the one an earlier draw gave them.
                for (int k = 0; k < b->bones.count; ++k)
                    if (b->bones.data[k].overrideMaterial == material) b->bones.data[k].overrideMaterial = nullptr;
            }
        return recursive ? animwalk::Step::Descend : animwalk::Step::Skip;
    });
}

bool BagAnim::setAlphaOverride(bool flag, bool recursive, float alpha) {
    // Refused as every material refuses it: stored, a NaN would read as an override in force
    // that nothing applies.
    if (std::isnan(alpha)) return false;
    alphaOverrideValue = alpha;
    bool changed = applyAlpha(*this, alpha);
    if (recursive && !animwalk::calledByWalk<SetAlphaWalk>(this))
        animwalk::descendants<SetAlphaWalk>(this, [&](BagAnim* d) {
            changed |= d->setAlphaOverride(flag, true, alpha);
            return false;
        });
    if (changed && animModel) animModel->updateTransparency();
    return changed;
}

bool BagAnim::clearAlphaOverride(bool flag, bool recursive) {
    bool changed = clearAlpha(*this);
    if (recursive && !animwalk::calledByWalk<ClearAlphaWalk>(this))
        animwalk::descendants<ClearAlphaWalk>(this, [&](BagAnim* d) {
            changed |= d->clearAlphaOverride(flag, true);
            return false;
        });
    if (changed && animModel) animModel->updateTransparency();
    return changed;
}

bool BagAnim::reapplyAlphaOverride(bool flag, bool recursive) {
    const bool changed = alphaOverrideValue != -1.0f ? applyAlpha(*this, alphaOverrideValue) : clearAlpha(*this);
    // Every model whose materials changed sorts its transparent parts afresh.
    if (changed && animModel) animModel->updateTransparency();
    // The answer is the last animation's own: a change higher up the tree is not reported.
    bool last = changed;
    if (recursive)
        animwalk::preOrder(this, [&](BagAnim* d) {
            if (d != this) last = d->reapplyAlphaOverride(flag, false);
            return animwalk::Step::Descend;
        });
    return last;
}

bool BagAnim::hasMaterialAlphaOverride(bool recursive) const {
    bool any = animModel && animModel->hasAlphaOverride();
    if (!any)
        forEachOwnAlphaMaterial(const_cast<BagAnim&>(*this), false, [&](BagMaterial* m) { any |= m->alphaOverride.isSet(); });
    if (any || !recursive || animwalk::calledByWalk<HasAlphaWalk>(this)) return any;
    animwalk::descendants<HasAlphaWalk>(this, [&](BagAnim* d) {
        any = d->hasMaterialAlphaOverride(true);
        return any;
    });
    return any;
}
