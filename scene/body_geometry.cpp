// Geometry of a scene body: building from a description's material groups (index lists
// checked before anything is built), the element factories over the shared vertex set,
// committing that set, copying elements of another body, conversions and bones.
#include "scene/body_geometry.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_list_walk.h"
#include "modeldata/md_vertices.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "scene/body.h"
#include "scene/line.h"
#include "scene/slider_group.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// The removal of repeated vertices, inline where the build meets it once per element.
inline bool removeRepeatedVertices(BtArray<BagVertex*>& vertices, BtArray<BaTextureCoords>* coords) {
    const int n = vertices.count;
    if (n == 0) return false;
    // One compacting pass: an entry is kept when it differs from the last one kept, which is
    // the predecessor it would have after the removals before it.
    int out = 1;
    for (int i = 1; i < n; ++i) {
        const BagVertex* last = vertices.data[out - 1];
        const BagVertex* v = vertices.data[i];
        if (v->x == last->x && v->y == last->y && v->z == last->z) continue;
        vertices.data[out] = vertices.data[i];
        if (coords && i < coords->count && out < coords->count) coords->data[out] = coords->data[i];
        ++out;
    }
    if (out > 1) {
        const BagVertex* first = vertices.data[0];
        const BagVertex* last = vertices.data[out - 1];
        if (first->x == last->x && first->y == last->y && first->z == last->z) --out;
    }
    const bool removed = out != n;
    vertices.setCount(out);
    if (coords && removed && coords->count > out) coords->setCount(out);
    return removed;
}

}  // namespace

bool BagRemoveRepeatedVertices(BtArray<BagVertex*>& vertices, BtArray<BaTextureCoords>* coords) {
    return removeRepeatedVertices(vertices, coords);
}

void BagBody::addElement(Bag_BodyElement* element) {
    // An element held twice would be deleted twice. Only an element some body took before
    // can be in the list, so building (new elements only) never searches it.
    // A bone of `bones` lives inside that array, which is not the element list's to delete.
    std::less<const Bag_BodyElement*> before;
    const bool isOwnBone =
        element && bones.count > 0 && !before(element, bones.data) && before(element, bones.data + bones.count);
    const bool held = isOwnBone || (element && element->addedToBody() && holdsElement(element));
    if (held) {
        BtError("Body \"%s\" already holds the element added to it.", BtBriefQuote(bodyName).c_str());
        return;
    }
    if (element) element->noteAddedToBody();
    const bool indexCurrent =
        m_heldIndex && m_heldIndexData == elements.data && m_heldIndexCount == usedElementCount;
    if (usedElementCount == elements.count) elements.setCount(usedElementCount + kElementGrowth, nullptr);
    elements.data[usedElementCount++] = element;
    if (indexCurrent) {
        if (element) m_heldIndex->insert(element);
        m_heldIndexData = elements.data;
        m_heldIndexCount = usedElementCount;
    }
}

bool BagBody::holdsElement(const Bag_BodyElement* element) {
    if (!m_heldIndex || m_heldIndexData != elements.data || m_heldIndexCount != usedElementCount) {
        m_heldIndex = std::make_unique<std::unordered_set<const Bag_BodyElement*>>();
        m_heldIndex->reserve(static_cast<std::size_t>(usedElementCount));
        for (int i = 0; i < usedElementCount; ++i)
            if (elements.data[i]) m_heldIndex->insert(elements.data[i]);
        m_heldIndexData = elements.data;
        m_heldIndexCount = usedElementCount;
    }
    if (!m_heldIndex->contains(element)) return false;
    // A caller may have replaced an entry of the list in place: a hit is confirmed in the
    // list itself, which only a refusal pays for.
    for (int i = 0; i < usedElementCount; ++i)
        if (elements.data[i] == element) return true;
    forgetHeldIndex();
    return false;
}

namespace {

// The first index of a list outside 1..limit, 0 when all lie inside.
template <class T, class Get>
int firstBadIndex(const BaMDIndexList<T>& list, int limit, Get get) {
    for (int i = 0; i < list.values.count; ++i) {
        const int v = get(list.values.data[i]);
        if (v < 1 || v > limit) return v == 0 ? -1 : v;
    }
    return 0;
}

// Posts the reader's message for the first index of the group outside its list.
bool checkGroup(const BaMDMaterialGroup& g, int coordinates, int pairs) {
    auto vertexOf = [](int v) { return v; };
    auto texturedVertex = [](const BaMDTVertexIndex& t) { return t.vertex; };
    struct Check {
        int bad;
        const char* kind;
    };
    const Check checks[] = {
        {firstBadIndex(g.polygons, coordinates, vertexOf), "POLYGON"},
        {firstBadIndex(g.texturedPolygons, coordinates, texturedVertex), "TEXTURED_POLYGON"},
        {firstBadIndex(g.triangleStrips, coordinates, vertexOf), "TRIANGLE_STRIP"},
        {firstBadIndex(g.texturedTriangleStrips, coordinates, texturedVertex), "TEXTURED_TRIANGLE_STRIP"},
        {firstBadIndex(g.lines, coordinates, vertexOf), "LINE"},
    };
    for (const Check& c : checks) {
        if (c.bad != 0) {
            BtError("A %s references a vertex (%d) that does not exist.", c.kind, c.bad == -1 ? 0 : c.bad);
            return false;
        }
    }
    auto pairOf = [](const BaMDTVertexIndex& t) { return t.texCoord; };
    if (firstBadIndex(g.texturedPolygons, pairs, pairOf) != 0 ||
        firstBadIndex(g.texturedTriangleStrips, pairs, pairOf) != 0) {
        BtError("Invalid texture coordinate index.");
        return false;
    }
    return true;
}

// The skin weights and blend offsets of a description's vertex set, gathered by coordinate
// in the order of the records: a vertex takes its effects as it is made, while it is still
// in the cache, where a pass after the elements would fetch every weighted vertex of a large
// body from memory again.
class CoordinateEffects {
public:
    CoordinateEffects(const BaMDVertices& source, const BagBody& body, const BtArray<BagBody*>& bodies,
                      const BtArray<BagSliderGroup*>& sliderGroups,
                      const BtFlatNameMap<int>* bodyByName);

    // Adds the effects of the coordinate (0-based) to its new vertex.
    void attach(BagVertex& vertex, int coordinate) const {
        if (m_first.empty()) return;
        const int end = m_first[static_cast<std::size_t>(coordinate) + 1];
        for (int i = m_first[static_cast<std::size_t>(coordinate)]; i < end; ++i) {
            const Entry& e = m_entries[static_cast<std::size_t>(i)];
            if (e.kind == Ba_VertexEffect::Blend) {
                auto* b = new BagVertexBlendEffect(m_prototypes[static_cast<std::size_t>(e.value)]);
                b->offset = e.offset;
                vertex.effects.append(b);
            } else if (e.kind == Ba_VertexEffect::Flex2) {
                vertex.effects.append(new BagVertexFlex2Effect(e.weight, e.value));
            } else {
                vertex.effects.append(new BagVertexFlexEffect(e.weight));
            }
        }
    }

private:
    struct Entry {
        int kind;   // Flex, Flex2 or Blend
        int value;  // Flex2: the body id; Blend: the record's prototype
        float weight;
        BtPoint offset;
    };

    std::vector<int> m_first;  // per coordinate its first entry, and the end; empty without effects
    std::vector<Entry> m_entries;
    std::vector<BagVertexBlendEffect> m_prototypes;
};

CoordinateEffects::CoordinateEffects(const BaMDVertices& source, const BagBody& body, const BtArray<BagBody*>& bodies,
                                     const BtArray<BagSliderGroup*>& sliderGroups,
                                     const BtFlatNameMap<int>* bodyByName) {
    const int coordinates = source.coordinates.count;
    if (source.effects.isEmpty() || coordinates <= 0) return;
    // Towards the parent a flex effect, towards another named body flex2 (null: flex).
    std::vector<const BagBody*> flexTarget;
    BaMDForEachLive<BaMDFlexVEffects>(source.effects.flexEffects, [&](BaMDFlexVEffects* f) {
        const BagBody* target = nullptr;
        if (f && (!body.parentBody || !(f->body == body.parentBody->name()))) {
            // The index cannot tell a missing name from an empty one: those are scanned for.
            if (bodyByName && f->body.length() > 0) {
                const int* id = bodyByName->find(std::string_view(f->body.c_str(), static_cast<std::size_t>(f->body.length())));
                if (id && *id >= 0 && *id < bodies.count)
                    target = bodies.data[*id];
            } else {
                for (int i = 0; i < bodies.count && !target; ++i)
                    if (bodies.data[i] && bodies.data[i]->name() == f->body) target = bodies.data[i];
            }
        }
        flexTarget.push_back(target);
    });
    // The group and slider of a blend record are found once, then copied to its vertices.
    BaMDForEachLive<BaMDBlendVEffects>(source.effects.blendEffects, [&](BaMDBlendVEffects* b) {
        if (!b) return;
        BaVertexBlendEffect pattern(BtPoint(), b->sliderGroup, b->sliderName);
        m_prototypes.emplace_back(pattern, sliderGroups);
    });
    // A weight or offset on a vertex the set lacks is dropped, with one warning per kind
    // naming the first such index.
    bool found = false;
    int outside = 0;
    auto findOutside = [&](const auto& entries) {
        for (int i = 0; i < entries.count && !found; ++i) {
            outside = entries.data[i].vertex;
            found = outside < 1 || outside > coordinates;
        }
    };
    BaMDForEachLive<BaMDFlexVEffects>(source.effects.flexEffects, [&](BaMDFlexVEffects* f) {
        if (f) findOutside(f->weights);
    });
    if (found) BaMDWarnEffectOutsideSet("FLEX", source.name, outside, coordinates);
    found = false;
    BaMDForEachLive<BaMDBlendVEffects>(source.effects.blendEffects, [&](BaMDBlendVEffects* b) {
        if (b) findOutside(b->vectors);
    });
    if (found) BaMDWarnEffectOutsideSet("BLEND", source.name, outside, coordinates);
    // The entries a vertex receives, in record order: the weights (those of 0 left out),
    // then the blend offsets. Two passes: the counts, then the entries in place.
    m_first.assign(static_cast<std::size_t>(coordinates) + 1, 0);
    auto forEach = [&](auto visit) {
        std::size_t record = 0;
        BaMDForEachLive<BaMDFlexVEffects>(source.effects.flexEffects, [&](BaMDFlexVEffects* f) {
            const BagBody* target = flexTarget[record++];
            if (!f) return;
            for (int i = 0; i < f->weights.count; ++i) {
                const auto& w = f->weights.data[i];
                const int index = w.vertex - 1;
                if (w.weight == 0.0f || index < 0 || index >= coordinates) continue;
                if (target)
                    visit(index, Entry{Ba_VertexEffect::Flex2, target->id(), w.weight, BtPoint()});
                else
                    visit(index, Entry{Ba_VertexEffect::Flex, 0, w.weight, BtPoint()});
            }
        });
        int blend = 0;
        BaMDForEachLive<BaMDBlendVEffects>(source.effects.blendEffects, [&](BaMDBlendVEffects* b) {
            if (!b) return;
            for (int i = 0; i < b->vectors.count; ++i) {
                const auto& vec = b->vectors.data[i];
                const int index = vec.vertex - 1;
                if (index < 0 || index >= coordinates) continue;
                visit(index, Entry{Ba_VertexEffect::Blend, blend, 0.0f, vec.offset});
            }
            ++blend;
        });
    };
    forEach([&](int index, const Entry&) { ++m_first[static_cast<std::size_t>(index) + 1]; });
    for (int i = 0; i < coordinates; ++i)
        m_first[static_cast<std::size_t>(i) + 1] += m_first[static_cast<std::size_t>(i)];
    const int total = m_first[static_cast<std::size_t>(coordinates)];
    if (total == 0) {
        m_first.clear();
        return;
    }
    m_entries.resize(static_cast<std::size_t>(total));
    std::vector<int> next(m_first.begin(), m_first.end() - 1);
    forEach([&](int index, const Entry& e) {
        m_entries[static_cast<std::size_t>(next[static_cast<std::size_t>(index)]++)] = e;
    });
}

// Gathers element k of a list: vertices through the lookup (a vertex made there takes its
// effects), pairs from coords when textured.
template <class T>
void gather(const BaMDIndexList<T>& list, int k, BagVertexLookup& lookup, const CoordinateEffects& effects,
            const BtArray<BaTextureCoords>& coords, BtArray<BagVertex*>& outVertices,
            BtArray<BaTextureCoords>* outPairs) {
    BaMDIndexView<T> view = list.element(k);
    outVertices.setCount(view.count);
    if (outPairs) outPairs->setCount(view.count);
    auto vertexFor = [&](int index) {
        // Most corners meet a vertex already made: its slot is read here, without the call.
        const int slot = lookup.slotOfCoordinate.data[index];
        if (slot >= 0 && slot < lookup.vertices.count) return lookup.vertices.data[slot];
        const int made = lookup.usedCount;
        BagVertex* v = lookup.vertexFor(index);
        if (lookup.usedCount != made) effects.attach(*v, index);
        return v;
    };
    for (int i = 0; i < view.count; ++i) {
        if constexpr (std::is_same_v<T, BaMDTVertexIndex>) {
            outVertices.data[i] = vertexFor(view[i].vertex - 1);
            const BaTextureCoords& c = coords.data[view[i].texCoord - 1];
            outPairs->data[i] = BaTextureCoords(c.u, c.v);
        } else {
            outVertices.data[i] = vertexFor(view[i] - 1);
        }
    }
}

const BaMDVertices& emptyVertexSet() {
    static const BaMDVertices empty;
    return empty;
}

}  // namespace

bool BagBody::buildFromDescription(const BtDoubleLinkedList& groups, const BaMDVertices* vertexSource,
                                   const BtArray<BaTextureCoords>& coords, const BtArray<BagBody*>& bodies,
                                   const BtArray<BagMaterial*>& materials,
                                   const BtArray<BagSliderGroup*>& sliderGroups,
                                   const BtFlatNameMap<int>* bodyByName) {
    const BaMDVertices& source = vertexSource ? *vertexSource : emptyVertexSet();
    const int coordinateCount = source.coordinates.count;
    // Every index is checked first, so that a bad description leaves the body as it was.
    bool ok = true;
    BaMDForEachLive<BaMDMaterialGroup>(groups, [&](BaMDMaterialGroup* g) {
        if (ok && g) ok = checkGroup(*g, coordinateCount, coords.count);
    });
    if (!ok) return false;

    // Room for every element the groups can make, at once rather than in steps.
    long long elementCount = usedElementCount;
    BaMDForEachLive<BaMDMaterialGroup>(groups, [&](BaMDMaterialGroup* g) {
        if (!g) return;
        elementCount += g->polygons.numElements() + g->texturedPolygons.numElements() +
                        g->triangleStrips.numElements() + g->texturedTriangleStrips.numElements() +
                        g->lines.numElements();
    });
    if (elementCount > elements.count && elementCount <= 0x7fffffff)
        elements.setCount(static_cast<int>(elementCount), nullptr);

    const CoordinateEffects effects(source, *this, bodies, sliderGroups, bodyByName);
    int used = vertices.count;
    BtArray<BagVertex*> list;
    BtArray<BaTextureCoords> pairs;
    const BtArray<int> noFlags;
    BaMDForEachLive<BaMDMaterialGroup>(groups, [&](BaMDMaterialGroup* g) {
        if (!g) return;
        // One vertex per coordinate within a group; another group gets vertices of its own.
        BtArray<int> slots(coordinateCount, -1);
        BagVertexLookup lookup{slots, vertices, source, used};
        // The group makes at most one vertex per coordinate: room for all of them at once
        // keeps the table of a large body from doubling past its size while it fills.
        if (static_cast<long long>(used) + coordinateCount <= 0x7fffffff && vertices.count < used + coordinateCount)
            vertices.setCount(used + coordinateCount);
        BagMaterial* material = nullptr;
        for (int i = 0; i < materials.count && !material; ++i)
            if (materials.data[i] && materials.data[i]->name == g->material) material = materials.data[i];

        for (int i = 0; i < g->bones.count; ++i) {
            bones.setCount(bones.count + 1);
            BagBone& bone = bones.data[bones.count - 1];
            bone.material = material;
            bone.start = g->bones.data[i].start;
            bone.end = g->bones.data[i].end;
            bone.rebuildGeometry();
        }
        // Each element of an index list: gathered, cleaned of repeated vertices unless its
        // list is kept whole, and made when at least `minimum` vertices remain.
        auto each = [&](const auto& indexList, bool textured, bool keepList, int minimum, auto make) {
            BtArray<BaTextureCoords>* pairsOut = textured ? &pairs : nullptr;
            for (int k = 0; k < indexList.numElements(); ++k) {
                gather(indexList, k, lookup, effects, coords, list, pairsOut);
                if (!keepList) removeRepeatedVertices(list, pairsOut);
                if (list.count < minimum) continue;
                Bag_BodyElement* e = make();
                e->material = material;
                addElement(e);
            }
        };
        each(g->polygons, false, false, 3, [&] {
            auto* p = new BagPolygon();
            p->setVertices(list);
            return p;
        });
        each(g->texturedPolygons, true, false, 3, [&] {
            auto* p = new BagTexturedPolygon();
            p->setVertices(list);
            p->setTextureCoords(pairs);
            return p;
        });
        // Strips keep their lists whole: a repeated vertex is part of their triangle sequence.
        each(g->triangleStrips, false, true, 3, [&] {
            auto* m = new BagTMesh();
            m->setVertices(list, noFlags);
            return m;
        });
        each(g->texturedTriangleStrips, true, true, 3, [&] {
            auto* m = new BagTexturedTMesh();
            m->setVertices(list, noFlags);
            m->setTextureCoords(pairs);
            return m;
        });
        each(g->lines, false, false, 2, [&] {
            auto* line = new BagLine();
            line->setVertices(list);
            line->width = g->lineWidth;
            return line;
        });
        vertices.setCount(used);
    });
    vertices.setCount(used);
    return true;
}

// ---------------------------------------------------------------- factories

namespace {

// A factory's element: built from the model element over the body's shared vertex set, given
// the material and added to the body.
template <class E, class S>
E* buildElement(BagBody& body, const S& source, BagMaterial* material, const BtArray<BagSliderGroup*>& groups) {
    auto* e = new E();
    e->buildFrom(source, body.vertexSet, groups);
    e->material = material;
    body.addElement(e);
    return e;
}

}  // namespace

BagPolygon* BagBody::createPolygon(const BaPolygon& polygon, BagMaterial* material,
                                   const BtArray<BagSliderGroup*>& groups) {
    return buildElement<BagPolygon>(*this, polygon, material, groups);
}

BagPolygon* BagBody::createPolygonFromFlexible(const BaFlexiblePolygon& polygon, BagMaterial* material,
                                               const BtArray<BagSliderGroup*>& groups) {
    auto* p = new BagPolygon();
    p->buildFromFlexible(polygon, vertexSet, groups);
    p->material = material;
    addElement(p);
    return p;
}

BagTexturedPolygon* BagBody::createTexturedPolygon(const BaTexturedPolygon& polygon, BagMaterial* material,
                                                   const BtArray<BagSliderGroup*>& groups) {
    return buildElement<BagTexturedPolygon>(*this, polygon, material, groups);
}

BagTMesh* BagBody::createTMesh(const BaTMesh& mesh, BagMaterial* material, const BtArray<BagSliderGroup*>& groups) {
    return buildElement<BagTMesh>(*this, mesh, material, groups);
}

BagTexturedTMesh* BagBody::createTexturedTMesh(const BaTexturedTMesh& mesh, BagMaterial* material,
                                               const BtArray<BagSliderGroup*>& groups) {
    return buildElement<BagTexturedTMesh>(*this, mesh, material, groups);
}

void BagBody::commitVertexSet(BtSortedSet& set) {
    const int start = vertices.count;
    vertices.setCount(start + set.count, nullptr);
    // The effect vertices are noted while the set is walked: the set's order is not the
    // order the vertices were made in, so each later pass over a large body's vertices would
    // fetch them from memory again, one by one.
    std::vector<int> moving;
    for (int i = 0; i < start; ++i)
        if (vertices.data[i] && vertices.data[i]->hasEffects()) moving.push_back(i);
    BtSortedSetIterator it;
    it.begin(&set);
    int k = start;
    while (void* p = it.next()) {
        auto* v = static_cast<BagVertex*>(p);
        if (v->hasEffects()) moving.push_back(k);
        vertices.data[k++] = v;
    }
    vertices.setCount(k);
    set.clear();
    elements.setCount(usedElementCount);
    storeEffectVertices(moving);
}

// ---------------------------------------------------------------- other bodies' elements

Bag_BodyElement* BagBody::adoptElement(const Bag_BodyElement* element, int ownBody, int flexBody,
                                       const BtArray<int>* bodyMap) {
    if (!element) return nullptr;
    const int kind = element->kind;
    if (kind != Bag_BodyElement::Polygon && kind != Bag_BodyElement::TexturedPolygon &&
        kind != Bag_BodyElement::TMesh && kind != Bag_BodyElement::TexturedTMesh)
        return nullptr;
    int n = 0;
    BagVertex* const* source = BagElementVertexPointers(*element, n);
    BtDArray<BagSliderGroup*> groups;
    const int materialId = element->material ? element->material->id : 0;
    auto store = [&](BtDArray<BaVertex>& out) {
        out.setCount(n);
        BagStoreVertices(out, source, ownBody, id(), flexBody, parentId(), bodyMap, groups);
    };
    // The source may have had its ring changed by a caller: pairs and flags it does not
    // hold count as (0, 0) and 0, as bringing it in step would make them.
    auto pairsOf = [&](const BagTexCoord* c, int held, BtDArray<BaTextureCoords>& out) {
        out.setCount(n);
        for (int i = 0; i < n; ++i) out.data[i] = c && i < held ? BaTextureCoords(c[i].u, c[i].v) : BaTextureCoords();
    };
    // The model strip of a scene strip: this body's ids, the vertices, the swap flags.
    auto fillStrip = [&](BaTMesh& m, const BagTMesh& src) {
        m.bodyId = id();
        m.materialId = materialId;
        store(m.vertices);
        m.swapFlags.setCount(n);
        const int flags = src.swapFlagCount();
        for (int i = 0; i < n; ++i) m.swapFlags.data[i] = i < flags ? src.swapFlags[i] : 0;
    };
    switch (kind) {
        case Bag_BodyElement::Polygon: {
            BaPolygon p;
            p.bodyId = id();
            p.materialId = materialId;
            p.numVertices = n;
            store(p.vertices);
            return createPolygon(p, element->material, groups);
        }
        case Bag_BodyElement::TexturedPolygon: {
            const auto* src = static_cast<const BagTexturedPolygon*>(element);
            BaTexturedPolygon p;
            p.bodyId = id();
            p.materialId = materialId;
            p.numVertices = n;
            store(p.vertices);
            pairsOf(src->textureCoords.get(), src->textureCoordCount(), p.textureCoords);
            BagTexturedPolygon* made = createTexturedPolygon(p, element->material, groups);
            made->hasTransparentTexels = src->hasTransparentTexels;
            return made;
        }
        case Bag_BodyElement::TMesh: {
            const auto* src = static_cast<const BagTMesh*>(element);
            BaTMesh m;
            fillStrip(m, *src);
            return createTMesh(m, element->material, groups);
        }
        default: {
            const auto* src = static_cast<const BagTexturedTMesh*>(element);
            BaTexturedTMesh m;
            fillStrip(m, *src);
            BtDArray<BaTextureCoords> pairs;
            pairsOf(src->textureCoords.get(), src->textureCoordCount(), pairs);
            m.setTextureCoords(pairs);
            BagTexturedTMesh* made = createTexturedTMesh(m, element->material, groups);
            made->transparentTriangles = src->transparentTriangles;
            return made;
        }
    }
}

Bag_BodyElement* BagBody::convertToTextured(int index) {
    if (index < 0 || index >= usedElementCount) return nullptr;
    Bag_BodyElement* old = elements.data[index];
    if (!old) return nullptr;
    Bag_BodyElement* made = nullptr;
    if (old->kind == Bag_BodyElement::Polygon) {
        auto* p = new BagTexturedPolygon(*static_cast<BagPolygon*>(old));
        const int n = p->vertexCount();
        std::unique_ptr<BagTexCoord[]> zero(n > 0 ? new BagTexCoord[n] : nullptr);
        p->setTextureCoords(zero.get(), n);
        made = p;
    } else if (old->kind == Bag_BodyElement::TMesh) {
        auto* m = new BagTexturedTMesh(*static_cast<BagTMesh*>(old));
        const int n = m->vertexCount();
        std::unique_ptr<BagTexCoord[]> zero(n > 0 ? new BagTexCoord[n] : nullptr);
        m->setTextureCoords(zero.get(), n);
        made = m;
    } else {
        return old;
    }
    // The pass lists take the new element in the old one's place; the render entries that
    // name the old one are emptied until the caller's refresh.
    for (BtDArray<Bag_BodyElement*>* list : {&transparentElements, &opaqueElements})
        for (int i = 0; i < list->count; ++i)
            if (list->data[i] == old) list->data[i] = made;
    forgetDeletedElements({old});
    delete old;
    forgetHeldIndex();
    made->noteAddedToBody();
    // Every copy of the old one, in case the list held it twice.
    for (int i = 0; i < usedElementCount; ++i)
        if (elements.data[i] == old) elements.data[i] = made;
    return made;
}

void BagBody::collectTextureCoords(BtDArray<BaTextureCoords>& out) const {
    for (int i = 0; i < usedElementCount; ++i) {
        const Bag_BodyElement* e = elements.data[i];
        if (!e) continue;
        BagKeepElementInStep(*elements.data[i]);
        const BagTexCoord* c = nullptr;
        int n = 0;
        if (e->kind == Bag_BodyElement::TexturedPolygon) {
            c = static_cast<const BagTexturedPolygon*>(e)->textureCoords.get();
            n = static_cast<const BagTexturedPolygon*>(e)->vertexCount();
        } else if (e->kind == Bag_BodyElement::TexturedTMesh) {
            c = static_cast<const BagTexturedTMesh*>(e)->textureCoords.get();
            n = static_cast<const BagTexturedTMesh*>(e)->vertexCount();
        } else {
            continue;
        }
        for (int k = 0; k < n; ++k) out.append(c ? BaTextureCoords(c[k].u, c[k].v) : BaTextureCoords());
    }
}

void BagBody::transformVertexSet(const BtCoordSystem& given) {
    // A copy: the frame given may be one the body holds.
    const BtCoordSystem m = given;
    // The set is ordered by position: its vertices leave it, move and go back in, so that
    // the factories after this still find each one and the commit's order stays ascending.
    std::vector<BagVertex*> held;
    held.reserve(static_cast<std::size_t>(vertexSet.count));
    {
        BtSortedSetIterator it;
        it.begin(&vertexSet);
        while (void* p = it.next()) held.push_back(static_cast<BagVertex*>(p));
    }
    vertexSet.clear();
    std::unordered_map<BagVertex*, BagVertex*> sharedBy;  // a vertex moved onto another's place
    for (BagVertex* v : held) {
        BtPoint moved;
        BtTransformPoint(&moved, *v, m);
        v->set(moved.x, moved.y, moved.z);
        auto* kept = static_cast<BagVertex*>(vertexSet.findOrInsert(v, BagCompareSharedVertices));
        if (kept != v) sharedBy.emplace(v, kept);
    }
    if (sharedBy.empty()) return;
    // Two vertices that the transform put in one place (with equal effects) become one, as
    // the factories share them: the elements take the kept one and the other goes.
    for (int i = 0; i < usedElementCount; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (!e || !Bag_VertexListElement::isVertexListKind(e->kind)) continue;
        BagVertexRing& ring = static_cast<Bag_VertexListElement*>(e)->vertices;
        for (int s = 0; s < ring.count(); ++s) {
            auto found = sharedBy.find(ring[s]);
            if (found != sharedBy.end()) ring[s] = found->second;
        }
    }
    dropShadows();
    for (const auto& entry : sharedBy) delete entry.first;
}

void BagBody::collectVertexSet(BtDArray<BagVertex*>& out) {
    BtSortedSetIterator it;
    it.begin(&vertexSet);
    while (void* p = it.next()) out.append(static_cast<BagVertex*>(p));
}

// ---------------------------------------------------------------- bones

void BagBody::addBone(const BagBone& bone) {
    bones.append(bone);
    computeBounds();
}

void BagBody::addBoneFromModel(const BaBone& bone, BagMaterial* material) {
    BagBone b;
    b.material = material;
    b.setEnds(bone);
    addBone(b);
}

void BagBody::clearBones() {
    bones.clear();
    computeBounds();
}

void BagBody::rebuildBones() {
    for (int i = 0; i < bones.count; ++i) bones.data[i].rebuildGeometry();
    if (usedElementCount == 0) computeBounds();
}

void BagBody::setBoneSides(int sides) {
    for (int i = 0; i < bones.count; ++i) bones.data[i].sides = sides;
}
