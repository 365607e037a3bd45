// GL display lists of an animated model's materials (its model's, the process-wide highlight
// materials, the override material and its eight default colours), the recolouring of the
// default colours by the override material, and the animation-wide alpha override.
#include "animmodel/anim_resources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// Who holds an alpha override on what. The highlight materials are every animation's, an
// override material may be given to many animations (setOverrideMaterial recursive), a
// default colour material may be another animation's override material, and a model may be
// drawn by several animations (a copy draws its original's): a clear by one animation must not
// take from such a shared target the alpha another animation still holds on it. Each target
// (a material or a model) knows the animations that applied their alpha to it, in the order
// applied. An animation leaves it when it clears or ends; an entry is checked when read (the
// override still in force and the target still the animation's), and dropped when it fails.
// Guarded: an animation may end on any thread (a scene model poses through a temporary one).
class AlphaHolds {
public:
    static AlphaHolds& instance() {
        static auto* holds = new AlphaHolds();  // never destroyed: animations may end after it
        return *holds;
    }

    // The animation applied its alpha to the target now.
    void hold(const BagAnim& anim, const void* target) {
        const std::lock_guard<std::mutex> guard(m_lock);
        const std::uint64_t order = ++m_order;
        std::vector<Held>& held = m_byAnim[anim.serial];
        for (Held& h : held)
            if (h.target == target) {
                eraseHolder(target, h.order);
                h.order = order;
                m_byTarget[target][order] = {&anim, anim.serial};
                return;
            }
        held.push_back({target, order});
        m_byTarget[target][order] = {&anim, anim.serial};
    }

    // The animation no longer holds the target; false, changing nothing, while it still
    // reaches the target otherwise.
    bool releaseTarget(const BagAnim& anim, const void* target) {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (reaches(anim, target)) return false;
        auto found = m_byAnim.find(anim.serial);
        if (found == m_byAnim.end()) return true;
        for (const Held& h : found->second)
            if (h.target == target) {
                eraseHolder(target, h.order);
                break;
            }
        dropHeld(anim.serial, target);
        return true;
    }

    // The animation holds nothing any more (cleared or ended).
    void release(const BagAnim& anim) {
        const std::lock_guard<std::mutex> guard(m_lock);
        releaseLocked(anim.serial);
    }

    // The live animation that applied its alpha to the target last and still holds it: its
    // override in force, the target still among those it reaches. Null when none does.
    const BagAnim* holder(const void* target) {
        const std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_byTarget.find(target);
        while (found != m_byTarget.end() && !found->second.empty()) {
            auto last = std::prev(found->second.end());
            const Holder h = last->second;
            if (h.anim->hasAlphaOverride() && reaches(*h.anim, target)) return h.anim;
            // Stale: the animation's override was cleared by hand, or it no longer reaches the
            // target. Its other entries are checked when they are read.
            dropHeld(h.serial, target);
            found->second.erase(last);
        }
        if (found != m_byTarget.end()) m_byTarget.erase(found);
        return nullptr;
    }

private:
    struct Holder {
        const BagAnim* anim;
        std::uint64_t serial;  // the animation's, which names its entries in m_byAnim
    };
    struct Held {
        const void* target;
        std::uint64_t order;
    };

    static bool reaches(const BagAnim& anim, const void* target) {
        const BagAnimHighlightSettings& h = BagAnimHighlight();
        if (target == anim.model() || target == anim.renderSettings.material) return true;
        if (target == h.primaryMaterial || target == h.otherMaterial) return true;
        for (int i = 0; i < anim.defaultColourMaterials.count; ++i)
            if (target == anim.defaultColourMaterials.data[i]) return true;
        return false;
    }

    void eraseHolder(const void* target, std::uint64_t order) {
        auto found = m_byTarget.find(target);
        if (found == m_byTarget.end()) return;
        found->second.erase(order);
        if (found->second.empty()) m_byTarget.erase(found);
    }

    void dropHeld(std::uint64_t serial, const void* target) {
        auto found = m_byAnim.find(serial);
        if (found == m_byAnim.end()) return;
        std::vector<Held>& held = found->second;
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].target == target) {
                held[i] = held.back();
                held.pop_back();
                break;
            }
        if (held.empty()) m_byAnim.erase(found);
    }

    void releaseLocked(std::uint64_t serial) {
        auto found = m_byAnim.find(serial);
        if (found == m_byAnim.end()) return;
        for (const Held& h : found->second) eraseHolder(h.target, h.order);
        m_byAnim.erase(found);
    }

    std::mutex m_lock;
    std::uint64_t m_order = 0;
    std::unordered_map<const void*, std::map<std::uint64_t, Holder>> m_byTarget;
    std::unordered_map<std::uint64_t, std::vector<Held>> m_byAnim;
};

// Applies the alpha to this animation's materials; true when one changed.
bool applyAlpha(BagAnim& anim, float alpha) {
    AlphaHolds& holds = AlphaHolds::instance();
    bool changed = false;
    if (anim.model()) {
        changed |= anim.model()->setAlphaOverride(alpha);
        holds.hold(anim, anim.model());
    }
    forEachOwnAlphaMaterial(anim, true, [&](BagMaterial* m) {
        changed |= m->setAlphaOverride(alpha);
        holds.hold(anim, m);
    });
    return changed;
}

// A material's alpha override as it stands.
struct AlphaState {
    BagMaterial* material;
    bool set;
    float value;
    bool same() const {
        return material->alphaOverride.isSet() == set && (!set || material->alphaOverride.get() == value);
    }
};

void noteAlpha(std::vector<AlphaState>& states, BagMaterial* m) {
    if (m) states.push_back({m, m->alphaOverride.isSet(), m->alphaOverride.isSet() ? m->alphaOverride.get() : 0.0f});
}

// Clears the animation's alpha override from its model and materials. A shared target that
// another live animation still holds an override on gets that animation's alpha (the one
// applied last) instead; the models of such animations sort their transparent parts afresh.
bool clearAlpha(BagAnim& anim) {
    AlphaHolds& holds = AlphaHolds::instance();
    holds.release(anim);
    anim.alphaOverrideValue = -1.0f;
    BagModel* model = anim.model();
    // What the clear reaches: the model's materials and its bodies' override materials (where
    // drawing left a shared override or highlight material), and the animation's own.
    struct Kept {
        BagMaterial* material;  // null: the model
        const BagAnim* holder;
    };
    std::vector<Kept> kept;
    std::unordered_set<const void*> seen;
    auto keep = [&](const void* target, BagMaterial* material) {
        if (!target || !seen.insert(target).second) return;
        if (const BagAnim* h = holds.holder(target)) kept.push_back({material, h});
    };
    if (model) {
        keep(model, nullptr);
        for (int i = 0; i < model->bodies.count; ++i)
            if (const BagBody* b = model->bodies.data[i]) keep(b->overrideMaterial, b->overrideMaterial);
    }
    forEachOwnAlphaMaterial(anim, false, [&](BagMaterial* m) { keep(m, m); });

    if (kept.empty()) {
        bool changed = false;
        if (model) changed |= model->clearAlphaOverride();
        forEachOwnAlphaMaterial(anim, false, [&](BagMaterial* m) { changed |= m->clearAlphaOverride(); });
        return changed;
    }
    // Cleared, then given back: what changed is told by the states before and after.
    std::vector<AlphaState> before;
    if (model) {
        for (int i = 0; i < model->bodies.count; ++i)
            if (const BagBody* b = model->bodies.data[i]) noteAlpha(before, b->overrideMaterial);
        for (int i = 0; i < model->materials.count; ++i) noteAlpha(before, model->materials.data[i]);
        model->clearAlphaOverride();
    }
    forEachOwnAlphaMaterial(anim, false, [&](BagMaterial* m) {
        noteAlpha(before, m);
        m->clearAlphaOverride();
    });
    std::vector<BagModel*> others;
    for (const Kept& k : kept) {
        const float alpha = k.holder->alphaOverride();
        if (k.material)
            k.material->setAlphaOverride(alpha);
        else
            model->setAlphaOverride(alpha);
        if (k.holder->model() && k.holder->model() != model) others.push_back(k.holder->model());
    }
    bool changed = false;
    for (const AlphaState& a : before) changed |= !a.same();
    if (changed) {
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        for (BagModel* m : others) m->updateTransparency();
    }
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

namespace {

// An animation whose override material changes while its alpha override is in force: the
// new material takes the alpha, and the old one, unless still reached otherwise, gives it up
// to another animation that holds one on it, or is cleared. Else the animation would draw its
// new material opaque while reporting an override in force, and leave the old one translucent
// for whoever draws it next.
void moveAlphaToOverrideMaterial(BagAnim& anim, BagMaterial* old, BagMaterial* material) {
    if (old == material || !anim.hasAlphaOverride()) return;
    AlphaHolds& holds = AlphaHolds::instance();
    if (old && holds.releaseTarget(anim, old)) {
        if (const BagAnim* other = holds.holder(old))
            old->setAlphaOverride(other->alphaOverride());
        else
            old->clearAlphaOverride();
    }
    if (material) {
        material->setAlphaOverride(anim.alphaOverride());
        holds.hold(anim, material);
    }
}

}  // namespace

void BagAnim::setOverrideMaterial(BagMaterial* material, bool recursive) {
    animwalk::preOrder(this, [&](BagAnim* a) {
        BagMaterial* old = a->renderSettings.material;
        a->renderSettings.material = material;
        moveAlphaToOverrideMaterial(*a, old, material);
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

void BagAnim::releaseAlphaHolds() {
    AlphaHolds::instance().release(*this);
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
