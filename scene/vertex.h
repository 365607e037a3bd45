// Scene vertices: a position in the body's frame, a normal and the owned vertex effects;
// skin-weight bookkeeping, conversion back to model data, the Newell polygon normal and the
// lazy lookup that turns a description's coordinates into shared scene vertices.
#pragma once

#include <cstdint>
#include <map>

#include "scene/object_pools.h"
#include "scene/vertex_effect.h"
#include "toolkit/array.h"
#include "toolkit/point.h"

class BaVertex;
class BaMDVertices;
class BagSliderGroup;
class BtCoordSystem;

// The effect pointers of one vertex: a block, its count and its room in 16 bytes, where an
// array would take 24. The block holds the count rounded up to a power of two. The room is
// kept apart from the public count because the block goes back to the pool of its own size:
// a count lowered or raised by hand must not send it to another, and pointers counted by hand
// beyond the block are never read here.
class BagVertexEffectList {
public:
    Bag_VertexEffect** data = nullptr;
    int count = 0;

    BagVertexEffectList() = default;
    BagVertexEffectList(const BagVertexEffectList&) = delete;
    BagVertexEffectList& operator=(const BagVertexEffectList&) = delete;
    ~BagVertexEffectList() { clear(); }

    void append(Bag_VertexEffect* effect);
    // Only shrinks (n from 0 to the entries held); the pointers past n are dropped, not deleted.
    void setCount(int n);
    // Frees the block; the effects are not deleted.
    void clear();
    // The entries the block really holds: count, but no more than its room.
    int held() const { return count < 0 ? 0 : count < m_room ? count : m_room; }

private:
    // n entries, the first min(n, held()) kept, in a block of n's room.
    void resize(int n);

    int m_room = 0;  // the pointer slots `data` holds
};

class BagVertex : public BtPoint {
public:
    static constexpr std::uint32_t kLiveTag = 1151866;

    // The normal first: beside the position it leaves no padding; a vertex takes one
    // 56-byte slot of the scene's pools (the tag and its padding after the effect list).
    BtPoint normal;
    [[no_unique_address]] BagVertexEffectList effects;  // owned
    std::uint32_t tag = kLiveTag;                       // 0 after destruction

    BAG_POOLED_OBJECT

    BagVertex() = default;
    // Position and effects of a model-data vertex; flex and flex2 effects of weight 0 are
    // left out, blend effects find their slider among the groups. An unknown effect kind
    // is skipped with the warning "Unknown vertex effect".
    BagVertex(const BaVertex& vertex, const BtArray<BagSliderGroup*>& groups);
    BagVertex(const BagVertex&) = delete;
    BagVertex& operator=(const BagVertex&) = delete;
    virtual ~BagVertex();

    // Appends; the vertex owns the effect. A null effect, or one the vertex already holds,
    // is refused (the latter with an error).
    void addEffect(Bag_VertexEffect* effect);
    // Deletes the effect when the vertex holds it; the last effect takes its place.
    void removeEffect(Bag_VertexEffect* effect);
    bool hasEffects() const { return effects.count > 0; }
    bool hasEffect(const Bag_VertexEffect* effect) const;
    // Every effect still carries the effect liveness tag.
    bool effectsValid() const;
    bool hasDuplicateEffects() const;
    void setNormal(const BtPoint& n) { normal = n; }
    // position := rest, then each effect's apply in order.
    void applyEffects(const BtPoint& rest, const BtCoordSystem& frame);

    // Skin weights. A flex effect weighs towards flexBody, a flex2 effect towards its body;
    // the rest of the weight stays with ownBody.
    float flexWeightSum() const;
    // Body id → weight, the own body's remainder included (no entry when it is exactly 0).
    void flexWeights(std::map<int, float>& out, int ownBody, int flexBody) const;
    // Replaces the flex effects by the weights (the own body's entry is implicit).
    void setFlexWeights(const std::map<int, float>& weights, int ownBody, int flexBody);
    void moveFlexWeight(int from, int to, int ownBody, int flexBody, int newFlexBody);
    void removeFlexEffects();
    // Deletes the flex2 effects towards `body`, and the flex effects when body is the flex
    // body; the last effect takes each deleted one's place. Returns how many went.
    int removeFlexEffectsFor(int body, int flexBody);
    void replaceFlex2BodyId(int oldId, int newId);

    // Writes position and effects into model data, with bodies renumbered through the map
    // (ids outside it become -1); weights towards outputOwner are implicit there, and the
    // own body's remainder is written when the own body is not the output owner. Blend
    // effects without group or slider, and morph and bulge effects, are not written; the
    // groups of written blend effects are added once each to usedGroups.
    void storeTo(BaVertex& out, int ownBody, int outputOwner, int flexBody, int outputFlexBody,
                 const BtArray<int>* bodyMap, BtArray<BagSliderGroup*>& usedGroups) const;
    // A flex effect when body is flexBody, else a flex2 effect towards body.
    static Ba_VertexEffect* makeModelFlexEffect(int body, int flexBody, float weight);

private:
    void deleteEffectAt(int i);
};

// storeTo of vertices[i] into out[i] for every element of out (the caller sizes out).
void BagStoreVertices(BtArray<BaVertex>& out, BagVertex* const* vertices, int ownBody, int outputOwner, int flexBody,
                      int outputFlexBody, const BtArray<int>* bodyMap, BtArray<BagSliderGroup*>& usedGroups);

// Newell's normal of the closed polygon through the vertices, unit length for every ring of
// finite positions with an area, however large, small or far out; (0, 0, 0) when it has none.
void BagNewellNormal(BtPoint& out, BagVertex* const* vertices, int count);

// Turns coordinate indices of a description's vertex set into the body's scene vertices,
// one shared vertex per coordinate, created on first use.
struct BagVertexLookup {
    BtArray<int>& slotOfCoordinate;  // per coordinate: slot in `vertices`, -1 while none
    BtDArray<BagVertex*>& vertices;  // the body's vertex table; its count is a capacity
    const BaMDVertices& vertexSet;
    int& usedCount;  // slots in use

    // The vertex of the 0-based coordinate index; null for an index outside the vertex set.
    BagVertex* vertexFor(int index);
};
