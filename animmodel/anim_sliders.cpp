// Sliders, texture frames and vertex effects of an animated model: setting up the slider maps
// from the mapping, driving sliders and texture frames from a frame, and the vertex effects of
// one body at a frame.
#include <cmath>
#include <cstdint>
#include <vector>

#include "animmodel/anim.h"
#include "gl/texture.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/material.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

void BagAnim::setUpSliders() {
    if (!animMapping || !animModel) {
        sliderGroupMaps.setCount(0);
        return;
    }
    const int n = static_cast<int>(animMapping->blendEffectMaps.size());
    sliderGroupMaps.setCount(n);
    for (int i = 0; i < n; ++i) {
        // Only an error of this set-up counts: one left on the list by an earlier operation
        // must not switch the sliders off.
        const BtMessage* before = BtGlobalMessages.head();
        sliderGroupMaps.data[i].setUp(animMapping->blendEffectMaps[i], animModel->sliderGroups);
        const BtMessage* newest = BtGlobalMessages.head();
        if (newest != before && BtHasError(BtGlobalMessages)) {
            BtError("Unable to set up sliders.");
            sliderGroupMaps.setCount(0);
            return;
        }
    }
}

void BagAnim::applySliders(const BaFrame* frame) {
    if (!animModel) return;
    const BtDArray<BagSliderGroup*>& groups = animModel->sliderGroups;
    for (int i = 0; i < sliderGroupMaps.count; ++i) {
        BagSliderGroupMap& map = sliderGroupMaps.data[i];
        if (!map.group) continue;
        // The maps were set up against the model's groups as they were then: a group the
        // model has dropped since (a reload, a reset) is gone and is not written to. The slot
        // it was last seen in answers in constant time; the list is searched only when that
        // slot holds another group, and the map then remembers the answer (a group gone is
        // forgotten), so that every frame does not search again.
        const int slot = map.groupSlot;
        if (slot < 0 || slot >= groups.count || groups.data[slot] != map.group) {
            map.groupSlot = -1;
            for (int g = 0; g < groups.count && map.groupSlot < 0; ++g)
                if (groups.data[g] == map.group) map.groupSlot = g;
            if (map.groupSlot < 0) {
                map.group = nullptr;
                continue;
            }
        }
        BtDArray<BagSlider>& sliders = map.group->sliders;
        for (int k = 0; k < map.entries.count; ++k) {
            const BagSliderMap& e = map.entries.data[k];
            if (e.sliderIndex < 0 || e.sliderIndex >= sliders.count) continue;
            // A variable beyond the frame reads 0, as every read of a frame through a mapping.
            float value = 0.0f;
            if (frame && e.sysVarId >= 1 && e.sysVarId <= frame->numValues()) value = frame->valueAt(e.sysVarId - 1);
            sliders.data[e.sliderIndex].value = value;
        }
    }
}

void BagAnim::applyCurrentSliders() {
    applySliders(hasMotion() ? currentMotionFrame(false) : nullptr);
}

void BagAnim::applyTextureFrames(const BaFrame* frame) {
    if (!frame || !animMapping || !animModel) return;
    // The frames are chosen on the materials, not set on the textures: the registry gives
    // one texture to every material, model copy and animation that names one sequence, and
    // each of them shows the frame its own variable chooses when it draws. A material that
    // the maps name keeps its choice where the frame has no value for its variable; the
    // others show their textures' own frames, whatever another animation chose for them.
    BtDArray<BagMaterial*>& materials = animModel->materials;
    std::vector<unsigned char> named(static_cast<std::size_t>(materials.count), 0);
    for (BtListIterator<BaMaterialTextureIndexMap> it(animMapping->materialTextureIndexMaps); it; ++it) {
        const BaMaterialTextureIndexMap& entry = *it;
        BagMaterial* material = animModel->material(entry.materialId);
        if (!material) continue;
        named[static_cast<std::size_t>(entry.materialId - 1)] = 1;
        if (entry.sysVarId < 1 || entry.sysVarId > frame->numValues()) continue;
        if (material->textures.count == 0) continue;
        const float raw = frame->valueAt(entry.sysVarId - 1);
        // Truncated toward zero; below 1 (NaN included) shows the first frame, anything above
        // the frame count the last, so that no value overflows the conversion.
        int v = 1;
        if (raw >= 2.0f) v = raw >= 2147483520.0f ? INT32_MAX : static_cast<int>(raw);
        for (int t = 0; t < material->textures.count; ++t) {
            const BgTexture* texture = material->textures.data[t];
            if (texture && texture->frames.count > 0) material->chooseTextureFrame(t, v);
        }
    }
    for (int i = 0; i < materials.count; ++i) {
        BagMaterial* material = materials.data[i];
        if (!material || named[static_cast<std::size_t>(i)]) continue;
        for (int t = 0; t < material->textures.count; ++t) material->chooseTextureFrame(t, 0);
    }
}

void BagAnim::applyBodyEffectsAtFrame(BagBody* body, const BaFrame* frame, int start, int count) {
    if (!animModel || !body) return;
    poseAllKeepingScratch(frame);
    BtCoordSystem m;
    body->applyVertexEffects(start, count, posedTransform(body, frame, m));
    // The frame may change or go before the next read: nothing of this one is kept.
    dropPoseScratch();
}

void BagAnim::applyAllBodyEffectsAtFrame(BagBody* body, const BaFrame* frame) {
    if (!body) return;
    applyBodyEffectsAtFrame(body, frame, 0, body->effectVertices.count);
}

void BagAnim::effectVertexPositionAtFrame(BtPoint& out, const BaFrame* frame, BagBody* body, int index) {
    if (!body || index < 0 || index >= body->effectVertices.count) return;
    applyBodyEffectsAtFrame(body, frame, index, 1);
    const BagVertex* v = body->effectVertices.data[index].vertex;
    if (v) out = BtPoint(v->x, v->y, v->z);
}
