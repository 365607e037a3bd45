// BaVertex, the vertex of every model-data element (a position and the vertex effects it
// owns), its effect list BaVertexEffects, and the vertex entry of the v1 model file.
#pragma once

#include <iosfwd>
#include <utility>

#include "modeldata/object_pools.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

// The effects of one vertex, in order. Copies hold clones; the owning vertex deletes the
// effects (clear), the destructor frees only the pointer storage.
//
// Every model-data vertex carries one, millions at a time, so it is kept to the storage
// pointer, the count and the storage's size on 4-byte alignment (16 bytes, a vertex 28):
// the storage holds the count rounded up to a power of two, and small storage comes from
// the pooled slots. The size is kept apart from the public count because the pooled slots
// go back to the pool of their own size: a count lowered or raised by hand must not send
// them to another. Under AddressSanitizer the pointer keeps its own alignment (a vertex of
// 32 bytes): the leak checker finds only aligned pointers, and would take the effects of a
// model still held at exit for leaked.
#if BA_OBJECT_POOLS
#define BA_VERTEX_EFFECTS_LAYOUT __attribute__((packed, aligned(4)))
#else
#define BA_VERTEX_EFFECTS_LAYOUT
#endif
class BA_VERTEX_EFFECTS_LAYOUT BaVertexEffects {
public:
    Ba_VertexEffect** data = nullptr;
    int count = 0;

    BaVertexEffects() = default;
    BaVertexEffects(const BaVertexEffects& other);
    // Takes the other's effects; the other is left empty.
    BaVertexEffects(BaVertexEffects&& other) noexcept;
    // Deletes its own effects, then takes clones of the other's.
    BaVertexEffects& operator=(const BaVertexEffects& other);
    // Deletes its own effects, then takes the other's.
    BaVertexEffects& operator=(BaVertexEffects&& other) noexcept;
    ~BaVertexEffects() { setCount(0); }

    // Appends the pointer.
    void append(Ba_VertexEffect* effect);
    // Changes the count: pointers beyond it are dropped without deleting their effects, new
    // ones are null.
    void setCount(int n);
    // Deletes every non-null effect; the count becomes 0.
    void clear();
    void swap(BaVertexEffects& other) noexcept;

private:
    // The entries the storage really holds: a count raised by hand reaches past it.
    int heldCount() const { return count < m_capacity ? count : m_capacity; }

    int m_capacity = 0;  // the pointer slots `data` holds
};

// Elements hold their vertices by value, millions at a time, so a vertex has no virtual
// functions: a table pointer would add 8 bytes to each. Derived vertices are destroyed
// through their own type, never through a BaVertex pointer.
class BaVertex : public BtPoint {
public:
    BaVertexEffects effects;  // owned

    BaVertex() = default;
    BaVertex(float px, float py, float pz) : BtPoint(px, py, pz) {}
    explicit BaVertex(const BtPoint& p) : BtPoint(p) {}
    BaVertex(const BaVertex& other) : BtPoint(other), effects(other.effects) {}
    BaVertex(BaVertex&& other) noexcept : BtPoint(other), effects(std::move(other.effects)) {}
    BaVertex& operator=(const BaVertex& other);
    BaVertex& operator=(BaVertex&& other) noexcept;
    ~BaVertex();

    void setPoint(const BtPoint& p) {
        x = p.x;
        y = p.y;
        z = p.z;
    }
    // [x y z 1]·m, without a homogeneous divide.
    void transform(const BtCoordSystem& m);

    // Appends the effect; the vertex owns it.
    void addEffect(Ba_VertexEffect* effect);
    // When a flex effect exists, adds the weight to the first one and returns false (the
    // caller keeps `effect`); otherwise appends it (ownership passes) and returns true.
    // An effect the vertex holds already is left as it is, and the answer is true.
    bool addFlexEffect(BaVertexFlexEffect* effect);
    // The same for the first flex2 effect towards the same body.
    bool addFlex2Effect(BaVertexFlex2Effect* effect);
    // Always appends: a flex effect when bodyId is parentId (the weight goes to the body's
    // parent), else a flex2 effect towards bodyId (flex_coincident.cpp).
    void addFlexEffect(int bodyId, int parentId, float weight);
    // Deletes every flex2 effect towards the body; the others stay, perhaps reordered
    // (dominant_body.cpp).
    void removeFlex2EffectsTowards(int bodyId);
    // Moves the last effect into the removed one's place; the effect is not deleted.
    void removeEffect(Ba_VertexEffect* effect);
    // Position (0, 0, 0), every effect deleted.
    void reset();

    void replaceFlex2BodyId(int oldId, int newId);
    // Appends each flex2 body id not yet in the list.
    void collectFlex2BodyIds(BtList<int>& ids) const;
    // Scales the flex2 weights down to a sum of 1 when they sum to more.
    void normalizeFlex2Weights();
    // False when two flex2 effects name the same body.
    bool hasUniqueFlex2Bodies() const;

    // The vertex entry of the v1 file. Repeated flex (and same-body flex2) entries are
    // merged into the first one; `mergedCount`, when given, counts the merges. Failures are
    // posted on the global message list; false when the entry failed.
    bool read(std::istream& in, int* mergedCount = nullptr);
    // A blend effect has no v1 form: it is left out of the entry with the warning
    // "Unknown effect type", so that the entry stays readable.
    bool write(std::ostream& out) const;

    void swap(BaVertex& other) noexcept;

private:
    // The entry into this vertex's (empty) effects, merges counted in *merged.
    bool readEntry(std::istream& in, int* merged);
};

inline void swap(BaVertex& a, BaVertex& b) noexcept {
    a.swap(b);
}

#if BA_OBJECT_POOLS
// Every polygon holds its vertices in an array of their own, a triangle's 72 bytes: arrays of
// up to the pools' largest slot take pooled slots, without the general allocator's header
// and its bookkeeping per block.
template <>
struct BtArrayBlocks<BaVertex> {
    static constexpr bool kGeneral = false;
    static void* allocate(std::size_t bytes) { return BaObjectPools().allocate(bytes); }
    static void release(void* p, std::size_t bytes) noexcept { BaObjectPools().release(p, bytes); }
};
#endif
