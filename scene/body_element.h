// The geometric elements of a scene body: the abstract Bag_BodyElement with its kind codes,
// bounds and drawing operations, the compact vertex-pointer ring the kinds share, and the
// rule by which elements built from model data share their body's vertices.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "scene/object_pools.h"
#include "toolkit/array.h"
#include "toolkit/point.h"

class BagMaterial;
class BagSliderGroup;
class BagVertex;
class BaTextureCoords;
class BaVertex;
class BtSortedSet;

// A texture coordinate pair of a scene element. Elements hold one per vertex, by the
// million, so the pair carries no tag of its own.
struct BagTexCoord {
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const BagTexCoord& o) const { return u == o.u && v == o.v; }
};

// Vertex pointers of one element, not owning the vertices. Most elements are triangles, so
// up to three pointers live inside the element and only longer rings take a block.
class BagVertexRing {
public:
    static constexpr int kInline = 3;

    BagVertexRing() = default;
    BagVertexRing(const BagVertexRing& other) { assign(other.data(), other.m_count); }
    BagVertexRing(BagVertexRing&& other) noexcept;
    BagVertexRing& operator=(const BagVertexRing& other);
    BagVertexRing& operator=(BagVertexRing&& other) noexcept;
    ~BagVertexRing() { release(); }

    int count() const { return m_count; }
    BagVertex** data() { return m_count > kInline ? m_heap : m_inline; }
    BagVertex* const* data() const { return m_count > kInline ? m_heap : m_inline; }
    BagVertex* operator[](int i) const { return data()[i]; }
    BagVertex*& operator[](int i) { return data()[i]; }

    // n null pointers (none for n <= 0); the old ones are dropped.
    void resize(int n);
    void assign(BagVertex* const* vertices, int n) {
        // A new element's ring of up to three, the common case, goes straight in: the inline
        // entries of an empty ring are all null, as resize would leave them.
        if (m_count == 0 && n > 0 && n <= kInline) {
            for (int i = 0; i < n; ++i) m_inline[i] = vertices[i];
            m_count = n;
            return;
        }
        assignAny(vertices, n);
    }
    // Reverses the order in place.
    void reverse();

private:
    void assignAny(BagVertex* const* vertices, int n);
    void release();
    // Takes the other's pointers; the other is left empty.
    void steal(BagVertexRing& other);

    union {
        BagVertex* m_inline[kInline] = {nullptr, nullptr, nullptr};
        BagVertex** m_heap;
    };
    int m_count = 0;
};

class Bag_BodyElement {
public:
    // 24 bits hold the tag's value: tag and kind share one word and keep the element small.
    static constexpr std::uint32_t kLiveTag = 16748930;
    static_assert(kLiveTag < (1u << 24));

    enum Kind {
        Polygon = 0,
        FlexiblePolygon = 1,
        TexturedPolygon = 4,
        TMesh = 5,
        TexturedTMesh = 6,
        Bone = 7,
        Line = 8
    };

    std::uint32_t tag : 24 = kLiveTag;  // 0 after destruction
    int kind : 7;

    // Set once a body has taken the element (BagBody::addElement), so that a body can refuse
    // one it holds already without searching its list on every add. Copies start without it.
    bool addedToBody() const { return m_added != 0; }
    void noteAddedToBody() { m_added = 1; }

private:
    std::uint32_t m_added : 1 = 0;

protected:
    // The polygon kinds' billboard value (BagPolygon makes it public). It fills the word
    // beside the tag, so that a triangle takes 64 bytes rather than 72.
    int billboard = 0;

public:
    BagMaterial* material = nullptr;  // not owned

    explicit Bag_BodyElement(int k) : kind(k) {}
    Bag_BodyElement(const Bag_BodyElement& other, int k) : kind(k), material(other.material) {}
    Bag_BodyElement& operator=(const Bag_BodyElement& other) {
        material = other.material;
        return *this;
    }
    virtual ~Bag_BodyElement() { tag = 0; }

    BAG_POOLED_OBJECT

    virtual float minX() const = 0;
    virtual float maxX() const = 0;
    virtual float minY() const = 0;
    virtual float maxY() const = 0;
    virtual float minZ() const = 0;
    virtual float maxZ() const = 0;
    // Some vertex carries an effect, so the element moves when its body is posed.
    virtual bool hasVertexEffects() const = 0;
    virtual void drawSmooth() = 0;
    virtual void drawFlat() = 0;
    virtual void drawOutline() = 0;
    virtual void drawUntextured() { drawSmooth(); }
    // Reverses the winding and the normals.
    virtual void reverse() = 0;

    // Alive, and its material (when it has one) alive too.
    bool isValid() const;
};

// The vertex pointers of a polygon (kinds 0, 4) or a strip (kinds 5, 6) with their count;
// null for every other kind, count then unchanged.
BagVertex* const* BagElementVertexPointers(const Bag_BodyElement& element, int& count);

// Brings the arrays a polygon or strip keeps beside its vertex ring (texture pairs, swap
// flags, strip normals) to the ring's length, as the element's own drawing does: code that
// reads them by vertex count after a caller changed the ring calls this first.
void BagKeepElementInStep(Bag_BodyElement& element);

// Positions compared z, then y, then x, exactly: -1, 0 or 1. A NaN coordinate orders after
// every number and equals only NaN.
int BagCompareVertexPositions(const BagVertex* a, const BagVertex* b);
// The order of a body's shared vertex set: positions as above, then the vertex effects in
// order (count, kind, values), so that only vertices equal in both share.
int BagCompareSharedVertices(const void* a, const void* b);

// Turns model vertices into the element's vertex pointers, one shared vertex per distinct
// position and effects in the body's set (ordered by BagCompareSharedVertices).
class BagVertexSharer {
public:
    BagVertexSharer(BtSortedSet& set, const BtArray<BagSliderGroup*>& groups) : m_set(set), m_groups(groups) {}

    // A new vertex of the model vertex, or the set's equal one (the new one then deleted).
    BagVertex* share(const BaVertex& vertex);
    // Takes a built vertex: it is kept and returned, or deleted in favour of the set's.
    BagVertex* share(BagVertex* vertex);
    const BtArray<BagSliderGroup*>& groups() const { return m_groups; }

private:
    BtSortedSet& m_set;
    const BtArray<BagSliderGroup*>& m_groups;
};

// The kinds over the body's shared vertices (all but bones): the vertex pointers, bounds over
// them, the effect test, flex2 renaming and the white outline.
class Bag_VertexListElement : public Bag_BodyElement {
public:
    // The ring's tail padding takes the next member of a derived kind (a polygon's normal).
    [[no_unique_address]] BagVertexRing vertices;  // the body's vertices, not owned

    int vertexCount() const { return vertices.count(); }
    void replaceFlex2BodyId(int oldId, int newId);

    // Over the vertex positions; 3.4028235e38 (minima) and -3.4028235e38 (maxima) without
    // vertices, which leave a body's running box unchanged.
    float minX() const final { return minOf(0); }
    float maxX() const final { return maxOf(0); }
    float minY() const final { return minOf(1); }
    float maxY() const final { return maxOf(1); }
    float minZ() const final { return minOf(2); }
    float maxZ() const final { return maxOf(2); }
    // The six in one pass: lo = (minX, minY, minZ), hi = (maxX, maxY, maxZ).
    void bounds(float lo[3], float hi[3]) const;
    // Whether an element of the kind is one of these (every kind but the bone).
    static bool isVertexListKind(int kind) { return kind != Bone; }
    bool hasVertexEffects() const override;
    // A white line loop through the positions.
    void drawOutline() override;

protected:
    explicit Bag_VertexListElement(int k) : Bag_BodyElement(k) {}
    Bag_VertexListElement(const Bag_VertexListElement& other, int k)
        : Bag_BodyElement(other, k), vertices(other.vertices) {}
    Bag_VertexListElement(Bag_VertexListElement&& other, int k) noexcept
        : Bag_BodyElement(other, k), vertices(std::move(other.vertices)) {}
    Bag_VertexListElement& operator=(const Bag_VertexListElement& other) = default;

private:
    float minOf(int axis) const;
    float maxOf(int axis) const;
};

bool BagAnyVertexHasEffects(BagVertex* const* vertices, int count);

// n coordinate pairs (null for n <= 0) copied from the first entries of the list; pairs
// beyond the list are (0, 0).
std::unique_ptr<BagTexCoord[]> BagCopyTexCoords(int n, const BtArray<BaTextureCoords>& list);
std::unique_ptr<BagTexCoord[]> BagCopyTexCoords(int n, const BagTexCoord* list, int count);

// The texture pairs of a textured polygon or strip beside its vertex ring. The element notes
// the block it made and its length; a block a caller put into the public field holds one
// pair per vertex, as the field says.
class BagTexCoordsKept {
public:
    int held(const std::unique_ptr<BagTexCoord[]>& coords, int vertexCount) const {
        return coords.get() == m_block ? m_count : vertexCount;
    }
    void note(const std::unique_ptr<BagTexCoord[]>& coords, int count) {
        m_block = coords.get();
        m_count = count;
    }
    // Sets the pairs to n copied from the list (see BagCopyTexCoords).
    void set(std::unique_ptr<BagTexCoord[]>& coords, int n, const BagTexCoord* list, int count) {
        coords = BagCopyTexCoords(n, list, count);
        note(coords, n);
    }
    // Brings the pairs to one per vertex after a ring changed through the public field:
    // those held are kept, positions beyond get (0, 0). The new block is made from the old
    // one before the old one goes.
    void keepInStep(std::unique_ptr<BagTexCoord[]>& coords, int vertexCount) {
        if (!coords) return;
        const int count = held(coords, vertexCount);
        if (count == vertexCount) note(coords, count);
        else set(coords, vertexCount, coords.get(), count);
    }

private:
    int m_count = 0;
    const BagTexCoord* m_block = nullptr;
};

// Drawing applies a material only when it is not the one applied last.
void BagApplyUnlessCurrent(BagMaterial* material);
