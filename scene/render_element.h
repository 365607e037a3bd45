// Render elements: the batches in which a body draws its elements from its shared vertex
// arrays (one element by itself, a whole strip, or a run of same-material polygons as one
// indexed triangle list), and the forming of batches from an element list.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/body_element.h"
#include "scene/object_pools.h"
#include "scene/triangle_index_list.h"

class BagPolygon;
class BagTexturedPolygon;
class BagTMesh;
class BagVertexIndexMap;
struct BagVertexTableNotes;

class Bag_BodyRenderElement {
public:
    static constexpr std::uint32_t kLiveTag = Bag_BodyElement::kLiveTag;

    enum Kind { Basic = 0, TMesh = 1, PolyGroup = 2, TPolyGroup = 3 };

    std::uint32_t tag = kLiveTag;  // 0 after destruction
    // Kind and pass flag share one word with the tag: a body of skinned elements has one
    // batch per element, and the narrow fields keep the header of each at 16 bytes.
    std::int16_t kind;
    std::int16_t transparent;  // 1 when made from the body's transparent list

    Bag_BodyRenderElement(int k, int transparentList)
        : kind(static_cast<std::int16_t>(k)), transparent(static_cast<std::int16_t>(transparentList != 0)) {}
    virtual ~Bag_BodyRenderElement() { tag = 0; }

    BAG_POOLED_OBJECT

    virtual bool isTextured() const = 0;
    // The flat draw reads normals from the arrays (the normal array stays on).
    virtual bool needsNormalArrayFlat() const = 0;
    virtual void drawSmooth(bool applyMaterial) = 0;
    virtual void drawFlat() = 0;
    virtual void drawOutline() = 0;
    virtual void drawUntextured() = 0;

    bool isValid() const { return tag == kLiveTag; }
};

// One element drawn by itself, from its own vertices.
class BagBasicRenderElement : public Bag_BodyRenderElement {
public:
    Bag_BodyElement* element;  // not owned

    BagBasicRenderElement(Bag_BodyElement* e, int transparentList)
        : Bag_BodyRenderElement(Basic, transparentList), element(e) {}

    BagMaterial* material() const { return element->material; }
    bool isTextured() const override;
    bool needsNormalArrayFlat() const override { return false; }
    void drawSmooth(bool applyMaterial) override;
    void drawFlat() override;
    void drawOutline() override { element->drawOutline(); }
    void drawUntextured() override { element->drawUntextured(); }
};

// A whole strip; a strip with swap flags goes as its triangle sequence.
class BagTMeshRenderElement : public Bag_BodyRenderElement {
public:
    BagTMesh* mesh;                        // not owned
    std::unique_ptr<int[]> smoothIndices;  // with the vertices' own normals
    int count = 0;                         // indices drawn
    std::unique_ptr<int[]> flatIndices;    // with the strip normals
    bool asTriangles = false;              // count / 3 separate triangles instead of a strip

    BagTMeshRenderElement(BagTMesh* m, int transparentList) : Bag_BodyRenderElement(TMesh, transparentList), mesh(m) {}
    BagTMeshRenderElement(const BagTMeshRenderElement& other);
    BagTMeshRenderElement& operator=(const BagTMeshRenderElement& other);

    // Indices of every strip vertex; a strip with a vertex that the map lacks draws nothing.
    void build(const BagVertexIndexMap& map);

    bool isTextured() const override;
    bool needsNormalArrayFlat() const override { return true; }
    void drawSmooth(bool applyMaterial) override;
    void drawFlat() override;
    void drawOutline() override {}
    void drawUntextured() override {}

private:
    void drawIndices(const int* indices) const;
    // The indices build() allocated in each block: count is public, and neither a draw nor
    // a copy reads past what the blocks hold when a caller raises it.
    int m_built = 0;
};

// A run of plain polygons of one material as one triangle list.
class BagPolyGroupRenderElement : public Bag_BodyRenderElement {
public:
    BagMaterial* material = nullptr;  // the run's, not owned
    BagTriangleIndexList triangles;
    BtDArray<BtPoint> faceNormals;  // one per triangle

    explicit BagPolyGroupRenderElement(int transparentList, int k = PolyGroup)
        : Bag_BodyRenderElement(k, transparentList) {}

    // Fans (0, k+1, k+2) of every polygon of three or more vertices, in run order; a
    // triangle with a corner that the map lacks is left out. With corners, polygon p's
    // corner indexes are corners[p][0 …], as the map would give them. A caller that already
    // knows the run's fan triangles (n − 2 for each polygon of n ≥ 3 vertices) passes their
    // number, which spares another look at every polygon of a long run; −1: counted here.
    void build(const BagVertexIndexMap& map, BagPolygon* const* run, int runCount, const int* const* corners = nullptr,
               int fanTriangles = -1);

    // The same from triangles the caller formed while the run's polygons were at hand: their
    // corner indexes (three each) and face normals, in run order; the arrays the batch indexes
    // hold mapCount entries; fanTriangles as for build.
    void buildFormed(int mapCount, BagMaterial* runMaterial, const int* corners, const BtPoint* normals, int formed,
                     int fanTriangles);

    bool isTextured() const override { return false; }
    bool needsNormalArrayFlat() const override { return false; }
    void drawSmooth(bool applyMaterial) override;
    // Each triangle with its face normal: the caller switched the normal array off.
    void drawFlat() override;
    void drawOutline() override {}
    void drawUntextured() override {}

protected:
    void buildRun(const BagVertexIndexMap& map, BagPolygon* const* run, int runCount, bool textured,
                  const int* const* corners, int fanTriangles);
};

// A run of textured polygons of one material and one transparent-texel flag.
class BagTPolyGroupRenderElement : public BagPolyGroupRenderElement {
public:
    explicit BagTPolyGroupRenderElement(int transparentList) : BagPolyGroupRenderElement(transparentList, TPolyGroup) {}

    void build(const BagVertexIndexMap& map, BagTexturedPolygon* const* run, int runCount,
               const int* const* corners = nullptr, int fanTriangles = -1);
    bool isTextured() const override { return true; }
};

// One slot of a body's batch list: a batch that the body owns, or an element of the body drawn
// by itself as a basic render element would draw it. A skinned body has one such slot per
// element, so the slot holds the element's address, its low bits marking a single element and
// its pass, rather than an object of its own.
class BagRenderEntry {
public:
    BagRenderEntry() = default;
    explicit BagRenderEntry(Bag_BodyRenderElement* batch) : m_bits(reinterpret_cast<std::uintptr_t>(batch)) {}
    BagRenderEntry(Bag_BodyElement* element, int transparentList)
        : m_bits(reinterpret_cast<std::uintptr_t>(element) | kSingle | (transparentList ? kTransparent : 0)) {}

    bool isEmpty() const { return m_bits == 0; }
    // The batch; null for a single element or an empty slot.
    Bag_BodyRenderElement* batch() const {
        return m_bits & kSingle ? nullptr : reinterpret_cast<Bag_BodyRenderElement*>(m_bits);
    }
    // The element drawn by itself; null for a batch or an empty slot.
    Bag_BodyElement* element() const {
        return m_bits & kSingle ? reinterpret_cast<Bag_BodyElement*>(m_bits & ~kFlags) : nullptr;
    }
    // The batch's kind, Basic for a single element.
    int kind() const { return m_bits & kSingle ? static_cast<int>(Bag_BodyRenderElement::Basic) : batch()->kind; }
    int transparent() const { return m_bits & kSingle ? (m_bits & kTransparent ? 1 : 0) : batch()->transparent; }

    // As the batch, or as a basic render element of the element.
    bool isTextured() const;
    bool needsNormalArrayFlat() const;
    void drawSmooth(bool applyMaterial) const;
    void drawFlat() const;
    void drawOutline() const;
    void drawUntextured() const;

    // Deletes a batch (an element belongs to its body); the slot is left empty.
    void release();

private:
    static constexpr std::uintptr_t kSingle = 1;
    static constexpr std::uintptr_t kTransparent = 2;
    static constexpr std::uintptr_t kFlags = kSingle | kTransparent;
    static_assert(alignof(Bag_BodyElement) > kFlags && alignof(Bag_BodyRenderElement) > kFlags);

    std::uintptr_t m_bits = 0;
};

// Appends the batches of an element list, each marked with `transparent`: elements with
// vertex effects and kinds other than polygons and strips by themselves (a single-element
// slot each), each strip as a
// strip batch, and consecutive polygons of one material (textured ones also of one
// transparent-texel flag) as one group; the pending plain run, then the pending textured
// run close at the end. Every key the batches look up must be in the map. Notes, when
// given, are those BagBuildVertexTable kept while filling the map from this same list.
void BagAppendRenderElements(Bag_BodyElement* const* list, int count, int transparent, const BagVertexIndexMap& map,
                             BtArray<BagRenderEntry>& out, const BagVertexTableNotes* notes = nullptr);
