// Sliders, texture frames and vertex effects of an animated model: setting up the slider maps
// from the mapping, driving sliders and texture frames from a frame, and the vertex effects of
// one body at a frame.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "animmodel/anim.h"
#include "gl/texture.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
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
    // The maps were set up against the model's groups as they were then: a group the model
    // has dropped since (a reload, a reset) is gone and is not written to. A few maps over a
    // few groups are checked by a plain look; many are checked against the groups sorted once
    // for the call, so that the check stays logarithmic per map.
    constexpr long long kPlainLook = 64;
    std::vector<const BagSliderGroup*> sorted;
    const bool bySort = static_cast<long long>(sliderGroupMaps.count) * groups.count > kPlainLook;
    if (bySort) {
        sorted.assign(groups.data, groups.data + groups.count);
        std::sort(sorted.begin(), sorted.end(), std::less<const BagSliderGroup*>());
    }
    auto held = [&](const BagSliderGroup* group) {
        if (bySort) return std::binary_search(sorted.begin(), sorted.end(), group, std::less<const BagSliderGroup*>());
        for (int g = 0; g < groups.count; ++g)
            if (groups.data[g] == group) return true;
        return false;
    };
    for (int i = 0; i < sliderGroupMaps.count; ++i) {
        const BagSliderGroupMap& map = sliderGroupMaps.data[i];
        if (!map.group || !held(map.group)) continue;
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
    for (BtListIterator<BaMaterialTextureIndexMap> it(animMapping->materialTextureIndexMaps); it; ++it) {
        const BaMaterialTextureIndexMap& entry = *it;
        BagMaterial* material = animModel->material(entry.materialId);
        if (!material || entry.sysVarId < 1 || entry.sysVarId > frame->numValues()) continue;
        if (material->textures.count == 0) continue;
        const float raw = frame->valueAt(entry.sysVarId - 1);
        // Truncated toward zero; below 1 (NaN included) shows the first frame, anything above
        // the frame count the last, so that no value overflows the conversion.
        int v = 1;
        if (raw >= 2.0f) v = raw >= 2147483520.0f ? INT32_MAX : static_cast<int>(raw);
        for (int t = 0; t < material->textures.count; ++t) {
            BgTexture* texture = material->textures.data[t];
            if (!texture) continue;
            const int c = texture->frames.count;
            if (c <= 0) continue;
            texture->setCurrentFrame((v < c ? v : c) - 1);
        }
    }
}

void BagAnim::applyBodyEffectsAtFrame(BagBody* body, const BaFrame* frame, int start, int count) {
    if (!animModel || !body) return;
    poseAllAt(frame);
    BtCoordSystem m;
    body->applyVertexEffects(start, count, posedTransform(body, frame, m));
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
