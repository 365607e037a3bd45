// Scene vertices, skin-weight bookkeeping, conversion to model data, Newell normals and the
// coordinate lookup.
#include "scene/vertex.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "modeldata/md_vertices.h"
#include "modeldata/vertex.h"
#include "scene/slider_group.h"
#include "toolkit/polygon_geometry.h"
#include "toolkit/message_list.h"

BagVertex::BagVertex(const BaVertex& vertex, const BtArray<BagSliderGroup*>& groups) : BtPoint(vertex) {
    const int n = vertex.effects.count;
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        const Ba_VertexEffect* e = vertex.effects.data[i];
        if (!e) continue;
        switch (e->kind) {
            case Ba_VertexEffect::Morph:
                effects.append(new BagVertexMorphL1V2Effect(*static_cast<const BaVertexMorphL1V2Effect*>(e)));
                break;
            case Ba_VertexEffect::Bulge:
                effects.append(new BagVertexBulgeEffect(*static_cast<const BaVertexBulgeEffect*>(e)));
                break;
            case Ba_VertexEffect::Flex: {
                float w = static_cast<const BaVertexFlexEffect*>(e)->weight;
                if (w != 0.0f) effects.append(new BagVertexFlexEffect(w));
                break;
            }
            case Ba_VertexEffect::Flex2: {
                const auto* f = static_cast<const BaVertexFlex2Effect*>(e);
                if (f->weight != 0.0f) effects.append(new BagVertexFlex2Effect(f->weight, f->bodyId));
                break;
            }
            case Ba_VertexEffect::Blend:
                effects.append(new BagVertexBlendEffect(*static_cast<const BaVertexBlendEffect*>(e), groups));
                break;
            default:
                // A warning on the message list rather than a line on standard output: library
                // code leaves standard output to the program.
                BtWarning("Unknown vertex effect");
                break;
        }
    }
    if (effects.count == 0) effects.clear();
}

namespace {

// The room of a list of n effects: n rounded up to a power of two.
std::size_t effectRoom(int n) {
    return n <= 0 ? 0 : std::bit_ceil(static_cast<std::size_t>(n));
}

// Blocks of a few pointers come from the scene's pools: most skinned vertices hold one
// effect, and a block of one pointer from the general allocator would take 32 bytes.
Bag_VertexEffect** allocateEffects(std::size_t room) {
#if BAG_OBJECT_POOLS
    return static_cast<Bag_VertexEffect**>(BagObjectPools().allocate(room * sizeof(Bag_VertexEffect*)));
#else
    void* block = std::malloc(room * sizeof(Bag_VertexEffect*));
    if (!block) BtArrayAllocationFailed(static_cast<int>(room), sizeof(Bag_VertexEffect*));
    return static_cast<Bag_VertexEffect**>(block);
#endif
}

void releaseEffects(Bag_VertexEffect** block, std::size_t room) {
#if BAG_OBJECT_POOLS
    BagObjectPools().release(block, room * sizeof(Bag_VertexEffect*));
#else
    (void)room;
    std::free(static_cast<void*>(block));
#endif
}

}  // namespace

void BagVertexEffectList::resize(int n) {
    // The block's own room, not one worked out from the count: the count is public, and a
    // caller may have changed it by hand.
    const int have = held();
    const std::size_t room = effectRoom(n);
    if (room != static_cast<std::size_t>(m_room)) {
        Bag_VertexEffect** block = room ? allocateEffects(room) : nullptr;
        const int kept = n < have ? n : have;
        for (int i = 0; i < kept; ++i) block[i] = data[i];
        if (data) releaseEffects(data, static_cast<std::size_t>(m_room));
        data = block;
        m_room = static_cast<int>(room);
    }
    // Entries beyond those held start null rather than as whatever the block held before.
    for (int i = have; i < n; ++i) data[i] = nullptr;
    count = n;
}

void BagVertexEffectList::append(Bag_VertexEffect* effect) {
    resize(count + 1);
    data[count - 1] = effect;
}

void BagVertexEffectList::setCount(int n) {
    if (n < 0) n = 0;
    if (n < held() || count != held()) resize(n < held() ? n : held());
}

void BagVertexEffectList::clear() {
    resize(0);
}

static_assert(sizeof(BagVertex) == 56, "a vertex fills one 56-byte pool slot");

BagVertex::~BagVertex() {
    const int held = effects.held();
    for (int i = 0; i < held; ++i) delete effects.data[i];
    effects.clear();
    tag = 0;
}

void BagVertex::addEffect(Bag_VertexEffect* effect) {
    // An effect held twice would be deleted twice, and a null one read by every effect walk.
    if (!effect) return;
    if (hasEffect(effect)) {
        BtError("Vertex already holds the effect added to it.");
        return;
    }
    effects.append(effect);
}

void BagVertex::deleteEffectAt(int i) {
    delete effects.data[i];
    effects.data[i] = effects.data[effects.count - 1];
    effects.setCount(effects.count - 1);
}

void BagVertex::removeEffect(Bag_VertexEffect* effect) {
    for (int i = 0; i < effects.count; ++i) {
        if (effects.data[i] == effect) {
            deleteEffectAt(i);
            return;
        }
    }
}

bool BagVertex::hasEffect(const Bag_VertexEffect* effect) const {
    for (int i = 0; i < effects.count; ++i)
        if (effects.data[i] == effect) return true;
    return false;
}

bool BagVertex::effectsValid() const {
    for (int i = 0; i < effects.count; ++i)
        if (!effects.data[i] || effects.data[i]->tag != Ba_VertexEffect::kLiveTag) return false;
    return true;
}

bool BagVertex::hasDuplicateEffects() const {
    // Vertices hold a handful of effects: pairwise is cheapest.
    for (int i = 0; i < effects.count; ++i)
        for (int j = i + 1; j < effects.count; ++j)
            if (effects.data[i] == effects.data[j]) return true;
    return false;
}

void BagVertex::applyEffects(const BtPoint& rest, const BtCoordSystem& frame) {
    x = rest.x;
    y = rest.y;
    z = rest.z;
    for (int i = 0; i < effects.count; ++i) effects.data[i]->apply(*this, frame);
}

float BagVertex::flexWeightSum() const {
    float sum = 0.0f;
    for (int i = 0; i < effects.count; ++i) {
        const Bag_VertexEffect* e = effects.data[i];
        if (e->kind == Ba_VertexEffect::Flex)
            sum += static_cast<const BagVertexFlexEffect*>(e)->weight;
        else if (e->kind == Ba_VertexEffect::Flex2)
            sum += static_cast<const BagVertexFlex2Effect*>(e)->weight;
    }
    return sum;
}

void BagVertex::flexWeights(std::map<int, float>& out, int ownBody, int flexBody) const {
    for (int i = 0; i < effects.count; ++i) {
        const Bag_VertexEffect* e = effects.data[i];
        if (e->kind == Ba_VertexEffect::Flex) {
            out[flexBody] += static_cast<const BagVertexFlexEffect*>(e)->weight;
        } else if (e->kind == Ba_VertexEffect::Flex2) {
            const auto* f = static_cast<const BagVertexFlex2Effect*>(e);
            if (f->body != ownBody) out[f->body] += f->weight;
        }
    }
    if (out.empty()) {
        out[ownBody] = 1.0f;
        return;
    }
    float others = 0.0f;
    for (const auto& [body, weight] : out)
        if (body != ownBody) others += weight;
    float rest = 1.0f - others;
    if (rest == 0.0f) return;
    out[ownBody] = rest;
}

void BagVertex::setFlexWeights(const std::map<int, float>& weights, int ownBody, int flexBody) {
    removeFlexEffects();
    for (const auto& [body, weight] : weights) {
        if (body == ownBody) continue;
        if (body == flexBody)
            effects.append(new BagVertexFlexEffect(weight));
        else
            effects.append(new BagVertexFlex2Effect(weight, body));
    }
}

void BagVertex::moveFlexWeight(int from, int to, int ownBody, int flexBody, int newFlexBody) {
    // A vertex without flex weights keeps all of its weight on its own body, and has nothing
    // to move unless that very weight is moved away: an id change or a re-parent walks every
    // vertex of the model, most of them without weights, and would build a map for each.
    bool weighted = false;
    for (int i = 0; i < effects.count && !weighted; ++i)
        weighted = effects.data[i]->kind == Ba_VertexEffect::Flex || effects.data[i]->kind == Ba_VertexEffect::Flex2;
    if (!weighted && (from == to || from != ownBody)) return;
    std::map<int, float> weights;
    flexWeights(weights, ownBody, flexBody);
    if (from != to) {
        auto it = weights.find(from);
        if (it != weights.end()) {
            float w = it->second;
            weights.erase(it);
            weights[to] += w;
        }
    }
    setFlexWeights(weights, ownBody, newFlexBody);
}

void BagVertex::removeFlexEffects() {
    int kept = 0;
    for (int i = 0; i < effects.count; ++i) {
        Bag_VertexEffect* e = effects.data[i];
        if (e->kind == Ba_VertexEffect::Flex || e->kind == Ba_VertexEffect::Flex2)
            delete e;
        else
            effects.data[kept++] = e;
    }
    effects.setCount(kept);
}

int BagVertex::removeFlexEffectsFor(int body, int flexBody) {
    int removed = 0;
    int i = 0;
    while (i < effects.count) {
        const Bag_VertexEffect* e = effects.data[i];
        bool remove =
            (e->kind == Ba_VertexEffect::Flex2 && static_cast<const BagVertexFlex2Effect*>(e)->body == body) ||
            (e->kind == Ba_VertexEffect::Flex && body == flexBody);
        if (remove) {
            deleteEffectAt(i);  // the last effect moves here and is looked at next
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void BagVertex::replaceFlex2BodyId(int oldId, int newId) {
    for (int i = 0; i < effects.count; ++i) {
        Bag_VertexEffect* e = effects.data[i];
        if (e->kind == Ba_VertexEffect::Flex2) {
            auto* f = static_cast<BagVertexFlex2Effect*>(e);
            if (f->body == oldId) f->body = newId;
        }
    }
}

Ba_VertexEffect* BagVertex::makeModelFlexEffect(int body, int flexBody, float weight) {
    if (body == flexBody) return new BaVertexFlexEffect(weight);
    return new BaVertexFlex2Effect(weight, body);
}

namespace {

int mapBody(int body, const BtArray<int>* bodyMap) {
    if (!bodyMap) return body;
    if (body < 0 || body >= bodyMap->count) return -1;
    return bodyMap->data[body];
}

}  // namespace

void BagVertex::storeTo(BaVertex& out, int ownBody, int outputOwner, int flexBody, int outputFlexBody,
                        const BtArray<int>* bodyMap, BtArray<BagSliderGroup*>& usedGroups) const {
    out.setPoint(*this);
    float sum = 0.0f;
    for (int i = 0; i < effects.count; ++i) {
        const Bag_VertexEffect* e = effects.data[i];
        switch (e->kind) {
            case Ba_VertexEffect::Blend: {
                const auto* b = static_cast<const BagVertexBlendEffect*>(e);
                BagSliderGroup* g = b->group;
                if (!g || b->sliderIndex < 0 || b->sliderIndex >= g->sliders.count) break;
                out.addEffect(new BaVertexBlendEffect(b->offset, g->name, g->sliders.data[b->sliderIndex].name));
                bool listed = false;
                for (int k = 0; k < usedGroups.count && !listed; ++k) listed = usedGroups.data[k] == g;
                if (!listed) usedGroups.append(g);
                break;
            }
            case Ba_VertexEffect::Flex:
            case Ba_VertexEffect::Flex2: {
                int target;
                float weight;
                if (e->kind == Ba_VertexEffect::Flex) {
                    target = flexBody;
                    weight = static_cast<const BagVertexFlexEffect*>(e)->weight;
                } else {
                    const auto* f = static_cast<const BagVertexFlex2Effect*>(e);
                    target = f->body;
                    weight = f->weight;
                }
                if (target != ownBody) sum += weight;
                int mapped = mapBody(target, bodyMap);
                if (mapped != outputOwner) out.addEffect(makeModelFlexEffect(mapped, outputFlexBody, weight));
                break;
            }
            // Model data holds these as the scene does (a description has no place for them,
            // and its saves name them).
            case Ba_VertexEffect::Morph: {
                const auto* m = static_cast<const BagVertexMorphL1V2Effect*>(e);
                auto* copy = new BaVertexMorphL1V2Effect();
                copy->op = m->op;
                copy->vn = m->vn;
                copy->lv = m->lv;
                copy->uv = m->uv;
                out.addEffect(copy);
                break;
            }
            case Ba_VertexEffect::Bulge: {
                const auto* b = static_cast<const BagVertexBulgeEffect*>(e);
                auto* copy = new BaVertexBulgeEffect();
                copy->bo = b->bo;
                copy->bc = b->bc;
                copy->br = b->br;
                copy->vn = b->vn;
                copy->fv = b->fv;
                out.addEffect(copy);
                break;
            }
            default:
                break;
        }
    }
    int mappedOwn = mapBody(ownBody, bodyMap);
    if (mappedOwn != outputOwner && 1.0f - sum != 0.0f)
        out.addEffect(makeModelFlexEffect(mappedOwn, outputFlexBody, 1.0f - sum));
}

void BagStoreVertices(BtArray<BaVertex>& out, BagVertex* const* vertices, int ownBody, int outputOwner, int flexBody,
                      int outputFlexBody, const BtArray<int>* bodyMap, BtArray<BagSliderGroup*>& usedGroups) {
    for (int i = 0; i < out.count; ++i)
        vertices[i]->storeTo(out.data[i], ownBody, outputOwner, flexBody, outputFlexBody, bodyMap, usedGroups);
}

void BagNewellNormal(BtPoint& out, BagVertex* const* vertices, int count) {
    // The toolkit's sums about the first corner, in double: a ring far out, tiny, or small
    // and far from the origin keeps its normal, where float sums overflow, underflow or
    // cancel to (0, 0, 0).
    out = BtNewellNormal(count, [vertices](int i) -> const BtPoint& { return *vertices[i]; });
}

BagVertex* BagVertexLookup::vertexFor(int index) {
    if (index < 0 || index >= slotOfCoordinate.count || index >= vertexSet.coordinates.count) return nullptr;
    int slot = slotOfCoordinate.data[index];
    if (slot != -1) return slot >= 0 && slot < vertices.count ? vertices.data[slot] : nullptr;
    if (usedCount < 0 || usedCount > vertices.count) return nullptr;  // a table out of step
    auto* vertex = new BagVertex();
    vertex->set(vertexSet.coordinates.data[index].x, vertexSet.coordinates.data[index].y,
                vertexSet.coordinates.data[index].z);
    if (usedCount == vertices.count) vertices.setCount(vertices.count + 100);  // new slots null
    vertices.data[usedCount] = vertex;
    slotOfCoordinate.data[index] = usedCount;
    ++usedCount;
    return vertex;
}
