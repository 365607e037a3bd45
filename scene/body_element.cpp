// Body elements: the shared base, vertex-pointer rings, shared vertices and bounds.
#include "scene/body_element.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "gl/gl_state.h"
#include "modeldata/material.h"
#include "scene/draw_color.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "toolkit/sorted_set.h"

// ---------------------------------------------------------------- vertex rings

BagVertexRing::BagVertexRing(BagVertexRing&& other) noexcept {
    steal(other);
}

void BagVertexRing::steal(BagVertexRing& other) {
    m_count = other.m_count;
    if (m_count > kInline) {
        m_heap = other.m_heap;
    } else {
        for (int i = 0; i < kInline; ++i) m_inline[i] = other.m_inline[i];
    }
    other.m_count = 0;
    for (int i = 0; i < kInline; ++i) other.m_inline[i] = nullptr;
}

BagVertexRing& BagVertexRing::operator=(const BagVertexRing& other) {
    if (this != &other) assign(other.data(), other.m_count);
    return *this;
}

BagVertexRing& BagVertexRing::operator=(BagVertexRing&& other) noexcept {
    if (this == &other) return *this;
    release();
    steal(other);
    return *this;
}

void BagVertexRing::release() {
    if (m_count > kInline) std::free(m_heap);
    m_count = 0;
    for (int i = 0; i < kInline; ++i) m_inline[i] = nullptr;
}

void BagVertexRing::resize(int n) {
    release();
    if (n <= 0) return;
    if (n > kInline) {
        auto* block = static_cast<BagVertex**>(std::calloc(static_cast<std::size_t>(n), sizeof(BagVertex*)));
        if (!block) BtArrayAllocationFailed(n, sizeof(BagVertex*));
        m_heap = block;
    }
    m_count = n;
}

void BagVertexRing::assignAny(BagVertex* const* vertices, int n) {
    BagVertex* const* own = data();
    std::less<BagVertex* const*> before;
    if (n > 0 && m_count > 0 && !before(vertices, own) && before(vertices, own + m_count)) {
        // A part of this ring itself: copied out before the storage is replaced.
        std::vector<BagVertex*> copy(vertices, vertices + n);
        assign(copy.data(), n);
        return;
    }
    resize(n);
    if (m_count > 0) std::memcpy(data(), vertices, static_cast<std::size_t>(m_count) * sizeof(BagVertex*));
}

void BagVertexRing::reverse() {
    BagVertex** v = data();
    for (int i = 0; i < m_count / 2; ++i) {
        BagVertex* t = v[i];
        v[i] = v[m_count - 1 - i];
        v[m_count - 1 - i] = t;
    }
}

// ---------------------------------------------------------------- base

bool Bag_BodyElement::isValid() const {
    return tag == kLiveTag && (!material || material->tag == BagMaterial::kLiveTag);
}

BagVertex* const* BagElementVertexPointers(const Bag_BodyElement& element, int& count) {
    switch (element.kind) {
        case Bag_BodyElement::Polygon:
        case Bag_BodyElement::TexturedPolygon: {
            const auto& p = static_cast<const BagPolygon&>(element);
            count = p.vertexCount();
            return p.vertices.data();
        }
        case Bag_BodyElement::TMesh:
        case Bag_BodyElement::TexturedTMesh: {
            const auto& m = static_cast<const BagTMesh&>(element);
            count = m.vertexCount();
            return m.vertices.data();
        }
        default:
            return nullptr;
    }
}

void BagKeepElementInStep(Bag_BodyElement& element) {
    switch (element.kind) {
        case Bag_BodyElement::TexturedPolygon:
            static_cast<BagTexturedPolygon&>(element).keepCoordsInStep();
            break;
        case Bag_BodyElement::TMesh:
            static_cast<BagTMesh&>(element).keepArraysInStep();
            break;
        case Bag_BodyElement::TexturedTMesh: {
            auto& m = static_cast<BagTexturedTMesh&>(element);
            m.keepArraysInStep();
            m.keepCoordsInStep();
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- sharing

namespace {

int compareFloat(float a, float b) {
    if (a < b) return -1;
    if (a > b) return 1;
    // Equal, or NaN on a side: NaNs sort after numbers and equal each other, so that the
    // order stays total and a NaN weight never matches a number.
    bool na = a != a, nb = b != b;
    return na == nb ? 0 : (na ? 1 : -1);
}

int comparePoint(const BtPoint& a, const BtPoint& b) {
    int c = compareFloat(a.x, b.x);
    if (c == 0) c = compareFloat(a.y, b.y);
    if (c == 0) c = compareFloat(a.z, b.z);
    return c;
}

int compareInt(long long a, long long b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareEffect(const Bag_VertexEffect& a, const Bag_VertexEffect& b) {
    if (int c = compareInt(a.kind, b.kind)) return c;
    switch (a.kind) {
        case Ba_VertexEffect::Morph: {
            const auto& x = static_cast<const BagVertexMorphL1V2Effect&>(a);
            const auto& y = static_cast<const BagVertexMorphL1V2Effect&>(b);
            if (int c = comparePoint(x.op, y.op)) return c;
            if (int c = compareInt(x.vn, y.vn)) return c;
            if (int c = compareFloat(x.lv, y.lv)) return c;
            return compareFloat(x.uv, y.uv);
        }
        case Ba_VertexEffect::Bulge: {
            const auto& x = static_cast<const BagVertexBulgeEffect&>(a);
            const auto& y = static_cast<const BagVertexBulgeEffect&>(b);
            if (int c = comparePoint(x.bo, y.bo)) return c;
            if (int c = comparePoint(x.bc, y.bc)) return c;
            if (int c = compareFloat(x.br, y.br)) return c;
            if (int c = compareInt(x.vn, y.vn)) return c;
            return compareFloat(x.fv, y.fv);
        }
        case Ba_VertexEffect::Flex:
            return compareFloat(static_cast<const BagVertexFlexEffect&>(a).weight,
                                static_cast<const BagVertexFlexEffect&>(b).weight);
        case Ba_VertexEffect::Flex2: {
            const auto& x = static_cast<const BagVertexFlex2Effect&>(a);
            const auto& y = static_cast<const BagVertexFlex2Effect&>(b);
            if (int c = compareFloat(x.weight, y.weight)) return c;
            return compareInt(x.body, y.body);
        }
        case Ba_VertexEffect::Blend: {
            const auto& x = static_cast<const BagVertexBlendEffect&>(a);
            const auto& y = static_cast<const BagVertexBlendEffect&>(b);
            if (int c = comparePoint(x.offset, y.offset)) return c;
            // Groups are the model's own objects: by address is a stable order for one load.
            if (x.group != y.group) return std::less<const BagSliderGroup*>()(x.group, y.group) ? -1 : 1;
            return compareInt(x.sliderIndex, y.sliderIndex);
        }
        default:
            return 0;
    }
}

}  // namespace

int BagCompareVertexPositions(const BagVertex* a, const BagVertex* b) {
    // Exact, but a NaN coordinate equals no number: plain comparisons would call it equal to
    // every value, so that a weld took a real corner for the NaN vertex (and the order would
    // not be one a sorted set can keep).
    if (int c = compareFloat(a->z, b->z)) return c;
    if (int c = compareFloat(a->y, b->y)) return c;
    return compareFloat(a->x, b->x);
}

int BagCompareSharedVertices(const void* pa, const void* pb) {
    const auto* a = static_cast<const BagVertex*>(pa);
    const auto* b = static_cast<const BagVertex*>(pb);
    // The positions' order of BagCompareVertexPositions, with NaN coordinates kept apart
    // from numbers so that a NaN vertex never stands in for another.
    if (int c = compareFloat(a->z, b->z)) return c;
    if (int c = compareFloat(a->y, b->y)) return c;
    if (int c = compareFloat(a->x, b->x)) return c;
    if (int c = compareInt(a->effects.count, b->effects.count)) return c;
    for (int i = 0; i < a->effects.count; ++i)
        if (int c = compareEffect(*a->effects.data[i], *b->effects.data[i])) return c;
    return 0;
}

BagVertex* BagVertexSharer::share(BagVertex* vertex) {
    void* found = m_set.findOrInsert(vertex, BagCompareSharedVertices);
    if (found == vertex) return vertex;
    delete vertex;
    return static_cast<BagVertex*>(found);
}

BagVertex* BagVertexSharer::share(const BaVertex& vertex) {
    return share(new BagVertex(vertex, m_groups));
}

// ---------------------------------------------------------------- bounds and helpers

float Bag_VertexListElement::minOf(int axis) const {
    float m = std::numeric_limits<float>::max();
    for (int i = 0; i < vertexCount(); ++i) {
        float c = (*vertices[i])[axis];
        if (c < m) m = c;
    }
    return m;
}

void Bag_VertexListElement::bounds(float lo[3], float hi[3]) const {
    // In locals and chosen without branches: whether a coordinate extends the box follows
    // the data, so a branch on it is often mispredicted. A NaN compares false and leaves the
    // box alone, and of equal values (±0) the first met stays, as with plain comparisons.
    constexpr float kMax = std::numeric_limits<float>::max();
    float lx = kMax, ly = kMax, lz = kMax;
    float hx = -kMax, hy = -kMax, hz = -kMax;
    BagVertex* const* v = vertices.data();
    const int n = vertexCount();
    for (int i = 0; i < n; ++i) {
        const BagVertex& p = *v[i];
        lx = p.x < lx ? p.x : lx, hx = p.x > hx ? p.x : hx;
        ly = p.y < ly ? p.y : ly, hy = p.y > hy ? p.y : hy;
        lz = p.z < lz ? p.z : lz, hz = p.z > hz ? p.z : hz;
    }
    lo[0] = lx, lo[1] = ly, lo[2] = lz;
    hi[0] = hx, hi[1] = hy, hi[2] = hz;
}

float Bag_VertexListElement::maxOf(int axis) const {
    float m = -std::numeric_limits<float>::max();
    for (int i = 0; i < vertexCount(); ++i) {
        float c = (*vertices[i])[axis];
        if (c > m) m = c;
    }
    return m;
}

bool Bag_VertexListElement::hasVertexEffects() const {
    return BagAnyVertexHasEffects(vertices.data(), vertexCount());
}

void Bag_VertexListElement::replaceFlex2BodyId(int oldId, int newId) {
    for (int i = 0; i < vertexCount(); ++i) vertices[i]->replaceFlex2BodyId(oldId, newId);
}

void Bag_VertexListElement::drawOutline() {
    BagSetDrawColor(0xffffff, 255);
    BgBeginLineLoop();
    for (int i = 0; i < vertexCount(); ++i) BgVertex3fv(&vertices[i]->x);
    BgEndLineLoop();
}

bool BagAnyVertexHasEffects(BagVertex* const* vertices, int count) {
    for (int i = 0; i < count; ++i)
        if (vertices[i]->hasEffects()) return true;
    return false;
}

std::unique_ptr<BagTexCoord[]> BagCopyTexCoords(int n, const BtArray<BaTextureCoords>& list) {
    if (n <= 0) return nullptr;
    std::unique_ptr<BagTexCoord[]> out(new BagTexCoord[n]);
    for (int i = 0; i < n && i < list.count; ++i) out[i] = {list.data[i].u, list.data[i].v};
    return out;
}

std::unique_ptr<BagTexCoord[]> BagCopyTexCoords(int n, const BagTexCoord* list, int count) {
    if (n <= 0) return nullptr;
    std::unique_ptr<BagTexCoord[]> out(new BagTexCoord[n]);
    for (int i = 0; i < n && i < count; ++i) out[i] = list[i];
    return out;
}

void BagApplyUnlessCurrent(BagMaterial* material) {
    // A flat colour is never made current by apply: a current material that has one was
    // given it through the field since, and is applied again.
    if (material && (material != BagMaterial::current || material->flatColor.isSet())) material->apply();
}
