// Upkeep of a scene body's built geometry: vertex normals from face and strip normals, the
// bounds, and the removal of elements and of vertices that no element uses.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "scene/body.h"
#include "scene/element_summaries.h"
#include "scene/flat_table.h"
#include "scene/flexible_polygon.h"
#include "scene/polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"

void BagBody::accumulateVertexNormals() {
    bool oneMaterial;
    accumulateVertexNormals(oneMaterial);
}

void BagBody::accumulateVertexNormals(bool& oneMaterial) {
    // Always from zero: a load never marks normals computed, and sums over stale normals
    // would skew every later computation.
    for (int i = 0; i < vertices.count; ++i)
        if (vertices.data[i]) vertices.data[i]->normal.set(0.0f, 0.0f, 0.0f);
    // Whether the elements share one material is noted on the way, for the material sort
    // that follows on a load: a second walk over a large body's elements would find them
    // gone from the cache.
    const Bag_BodyElement* first = usedElementCount > 0 ? elements.data[0] : nullptr;
    const BagMaterial* firstMaterial = first ? first->material : nullptr;
    oneMaterial = true;
    for (int i = 0; i < usedElementCount; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (!e) {
            oneMaterial = oneMaterial && !firstMaterial;
            continue;
        }
        oneMaterial = oneMaterial && e->material == firstMaterial;
        switch (e->kind) {
            case Bag_BodyElement::Polygon:
            case Bag_BodyElement::TexturedPolygon: {
                auto* p = static_cast<BagPolygon*>(e);
                for (int k = 0; k < p->vertexCount(); ++k) p->vertices[k]->normal += p->normal;
                break;
            }
            case Bag_BodyElement::FlexiblePolygon: {
                auto* p = static_cast<BagFlexiblePolygon*>(e);
                for (int k = 0; k < p->vertexCount(); ++k) p->vertices[k]->normal += p->normal;
                break;
            }
            case Bag_BodyElement::TMesh:
            case Bag_BodyElement::TexturedTMesh: {
                auto* m = static_cast<BagTMesh*>(e);
                m->keepArraysInStep();
                if (!m->normals) break;
                m->forEachTriangle([&](int c, int a, int b) {
                    const BtPoint& n = m->normals[c];
                    m->vertices[a]->normal += n;
                    m->vertices[b]->normal += n;
                    m->vertices[c]->normal += n;
                });
                break;
            }
            default:
                break;
        }
    }
}

void BagBody::normalizeVertexNormals() {
    for (int i = 0; i < vertices.count; ++i) {
        BagVertex* v = vertices.data[i];
        if (!v) continue;
        const float squared = v->normal.dot(v->normal);
        // A normal already of unit length to float precision is left as it is: dividing it
        // by its rounded length again would move its last bits on every call. A division
        // leaves the squared length within 3 epsilon of 1.
        if (std::fabs(squared - 1.0f) <= 8.0f * std::numeric_limits<float>::epsilon()) continue;
        const float l = std::sqrt(squared);
        if (l > 0.0f)
            v->normal /= l;
        else
            v->normal.set(0.0f, 0.0f, 0.0f);
    }
}

void BagBody::computeVertexNormals() {
    accumulateVertexNormals();
    normalizeVertexNormals();
    normalsComputed = 1;
}

void BagBody::updateElementNormals() {
    for (int i = 0; i < usedElementCount; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (!e) continue;
        if (e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon)
            static_cast<BagPolygon*>(e)->computeNormal();
        else if (e->kind == Bag_BodyElement::TMesh || e->kind == Bag_BodyElement::TexturedTMesh)
            static_cast<BagTMesh*>(e)->computeNormals();
    }
}

void BagBody::recomputeNormals() {
    if (vertices.count == 0) return;
    updateElementNormals();
    computeVertexNormals();
}

void BagBody::computeBounds() {
    BagElementBox box;
    float* lo = box.lo;
    float* hi = box.hi;
    if (usedElementCount > 0) {
        for (int i = 0; i < usedElementCount; ++i)
            if (const Bag_BodyElement* e = elements.data[i]) box.add(*e);
    } else if (bones.count > 0) {
        const float margin = 0.06f;
        for (int i = 0; i < bones.count; ++i) {
            const BagBone& b = bones.data[i];
            const float bl[3] = {b.minX(), b.minY(), b.minZ()};
            const float bh[3] = {b.maxX(), b.maxY(), b.maxZ()};
            for (int a = 0; a < 3; ++a) {
                if (bl[a] < lo[a]) lo[a] = bl[a] - margin;
                if (bh[a] > hi[a]) hi[a] = bh[a] + margin;
            }
        }
    } else {
        for (int a = 0; a < 3; ++a) lo[a] = -1.0f, hi[a] = 1.0f;
    }
    storeBounds(box);
}

void BagBody::storeBounds(const BagElementBox& box) {
    minX = box.lo[0], maxX = box.hi[0], minY = box.lo[1], maxY = box.hi[1], minZ = box.lo[2], maxZ = box.hi[2];
    boundsValid = true;
}

float BagBody::maxExtent() {
    if (!boundsValid) computeBounds();
    return std::fmax(maxX - minX, std::fmax(maxY - minY, maxZ - minZ));
}

float BagBody::maxAbsCoordinate() {
    if (!boundsValid) computeBounds();
    if (minX == FLT_MAX) return 0.0f;
    const float values[6] = {minX, maxX, minY, maxY, minZ, maxZ};
    float m = 0.0f;
    for (float v : values) m = std::fmax(m, std::fabs(v));
    return m;
}

void BagBody::boneBounds(float& bMinX, float& bMaxX, float& bMinY, float& bMaxY, float& bMinZ, float& bMaxZ,
                         float radius, int sides) {
    if (!boundsValid) computeBounds();
    // Found in a box of its own and stored at the end: the outputs may be the body's own
    // bounds, which the element case reads.
    BagElementBox box;
    float* lo = box.lo;
    float* hi = box.hi;
    if (usedElementCount > 0) {
        lo[0] = minX, hi[0] = maxX, lo[1] = minY, hi[1] = maxY, lo[2] = minZ, hi[2] = maxZ;
    } else if (bones.count > 0) {
        for (int i = 0; i < bones.count; ++i) {
            const BagBone& b = bones.data[i];
            float x0, x1, y0, y1, z0, z1;
            b.boundsFor(&x0, &x1, &y0, &y1, &z0, &z1, radius, sides >= 3 ? sides : b.sides);
            lo[0] = std::fmin(lo[0], x0), hi[0] = std::fmax(hi[0], x1);
            lo[1] = std::fmin(lo[1], y0), hi[1] = std::fmax(hi[1], y1);
            lo[2] = std::fmin(lo[2], z0), hi[2] = std::fmax(hi[2], z1);
        }
        const float margin = 0.06f;
        for (int a = 0; a < 3; ++a) lo[a] -= margin, hi[a] += margin;
    }
    bMinX = lo[0], bMaxX = hi[0], bMinY = lo[1], bMaxY = hi[1], bMinZ = lo[2], bMaxZ = hi[2];
}

namespace {

// Removes every copy of e from the list, each by moving the last entry into its place (a
// copy placed there by hand would be left to name the deleted element); false when absent.
bool removeByLast(BtDArray<Bag_BodyElement*>& list, int& count, Bag_BodyElement* e) {
    bool found = false;
    for (int i = 0; i < count;) {
        if (list.data[i] != e) {
            ++i;
            continue;
        }
        list.data[i] = list.data[count - 1];
        list.data[count - 1] = nullptr;
        --count;
        found = true;
    }
    return found;
}

// A set of addresses: a few are scanned in place, more go to a flat table. Most calls hold a
// body's handful of elements or vertices, for which a table would be an allocation each.
template <class T>
class AddressSet {
public:
    bool contains(const T* p) const {
        if (m_many) return m_table.find(p) != nullptr;
        for (int i = 0; i < m_count; ++i)
            if (m_few[i] == p) return true;
        return false;
    }
    // False when the address is there already.
    bool insert(const T* p) {
        if (contains(p)) return false;
        if (!m_many && m_count < kFew) {
            m_few[m_count++] = p;
            return true;
        }
        if (!m_many) {
            m_many = true;
            for (int i = 0; i < m_count; ++i) m_table.insert(m_few[i], 1);
        }
        m_table.insert(p, 1);
        return true;
    }

private:
    static constexpr int kFew = 16;
    const T* m_few[kFew] = {};
    int m_count = 0;
    bool m_many = false;
    BagFlatTable<const T*, char> m_table;
};

// Keeps the entries not in `gone`, in their order; slots after the new count cleared.
int keepOthers(BtDArray<Bag_BodyElement*>& list, int count, const AddressSet<Bag_BodyElement>& gone) {
    int out = 0;
    for (int i = 0; i < count; ++i)
        if (!gone.contains(list.data[i])) list.data[out++] = list.data[i];
    for (int i = out; i < count; ++i) list.data[i] = nullptr;
    return out;
}

}  // namespace

bool BagBody::removeElement(Bag_BodyElement* element) {
    int t = transparentElements.count;
    if (removeByLast(transparentElements, t, element)) transparentElements.setCount(t);
    int o = opaqueElements.count;
    if (removeByLast(opaqueElements, o, element)) opaqueElements.setCount(o);
    int used = usedElementCount;
    if (!removeByLast(elements, used, element)) return false;
    forgetHeldIndex();
    forgetDeletedElements({element});
    delete element;
    usedElementCount = used;
    return true;
}

bool BagBody::removeElements(const BtArray<Bag_BodyElement*>& given) {
    // The list may be one of this body's own, which the removal below empties: its
    // elements are taken first.
    const BtDArray<Bag_BodyElement*> list(given);
    forgetHeldIndex();
    AddressSet<Bag_BodyElement> gone;
    for (int i = 0; i < list.count; ++i)
        if (list.data[i]) gone.insert(list.data[i]);
    // The remaining elements keep their order.
    usedElementCount = keepOthers(elements, usedElementCount, gone);
    transparentElements.setCount(keepOthers(transparentElements, transparentElements.count, gone));
    opaqueElements.setCount(keepOthers(opaqueElements, opaqueElements.count, gone));
    std::unordered_set<const Bag_BodyElement*> goneSet;
    for (int i = 0; i < list.count; ++i)
        if (list.data[i]) goneSet.insert(list.data[i]);
    forgetDeletedElements(goneSet);
    // Each element once, in list order, now that no list holds it.
    AddressSet<Bag_BodyElement> deleted;
    for (int i = 0; i < list.count; ++i)
        if (list.data[i] && deleted.insert(list.data[i])) delete list.data[i];
    return true;
}

void BagBody::trimElements() {
    elements.setCount(usedElementCount);
}

void BagBody::removeUnusedVertices() {
    if (elements.count > usedElementCount) trimElements();
    // Marks are kept apart from the normals, which stay as they were unless recomputed.
    AddressSet<BagVertex> used;
    for (int i = 0; i < usedElementCount; ++i) {
        const Bag_BodyElement* e = elements.data[i];
        if (!e) continue;
        switch (e->kind) {
            case Bag_BodyElement::Polygon:
            case Bag_BodyElement::FlexiblePolygon:
            case Bag_BodyElement::TexturedPolygon:
            case Bag_BodyElement::TMesh:
            case Bag_BodyElement::TexturedTMesh:
            case Bag_BodyElement::Line: {
                const auto* l = static_cast<const Bag_VertexListElement*>(e);
                for (int k = 0; k < l->vertexCount(); ++k) used.insert(l->vertices[k]);
                break;
            }
            default:
                break;
        }
    }
    for (int i = 0; i < effectVertices.count;) {
        if (used.contains(effectVertices.data[i].vertex)) {
            ++i;
            continue;
        }
        effectVertices.data[i] = effectVertices.data[effectVertices.count - 1];
        effectVertices.setCount(effectVertices.count - 1);
    }
    bool deleted = false;
    for (int i = 0; i < vertices.count;) {
        if (vertices.data[i] && used.contains(vertices.data[i])) {
            ++i;
            continue;
        }
        delete vertices.data[i];
        deleted = deleted || vertices.data[i] != nullptr;
        vertices.data[i] = vertices.data[vertices.count - 1];
        vertices.setCount(vertices.count - 1);
    }
    // A vertex no element holds now may be one the shadow data was built from.
    if (deleted) dropShadows();
    if (normalsComputed) computeVertexNormals();
}

void BagBody::removeAllElements() {
    forgetHeldIndex();
    dropShadows();
    trimElements();
    deleteEachOnce(elements.data, usedElementCount);
    elements.setCount(0);
    usedElementCount = 0;
    for (int i = 0; i < vertices.count; ++i) delete vertices.data[i];
    vertices.setCount(0);
    rebuildEffectVertices();
    classifyElements();
    refreshGeometry();
}

void BagBody::removeAllElementsExceptBones() {
    forgetHeldIndex();
    dropShadows();
    trimElements();
    // The bones keep their order at the front; the rest is deleted, each element once.
    Bag_BodyElement** const first = elements.data;
    Bag_BodyElement** const rest = std::stable_partition(first, first + usedElementCount, [](const Bag_BodyElement* e) {
        return e && e->kind == Bag_BodyElement::Bone;
    });
    const int kept = static_cast<int>(rest - first);
    deleteEachOnce(rest, usedElementCount - kept);
    elements.setCount(kept);
    usedElementCount = kept;
    for (int i = 0; i < vertices.count; ++i) delete vertices.data[i];
    vertices.setCount(0);
    rebuildEffectVertices();
    // The lists held the deleted elements too.
    classifyElements();
    refreshGeometry();
}
