// The per-body builder: the vertex collector with its welding tables, the strip walk and
// its rewrite without swap flags, and the VERTICES and GEOMETRY records of one body.
#include "modeldata/md_vertex_sets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/line.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

int BaMDWeldVertices = 1;

namespace {

// ---- hashing -------------------------------------------------------------------------

// Bits of a float for hashing; 0 and -0 compare equal, so they hash alike, and so do all
// NaNs (see same()).
uint64_t floatBits(float f) {
    if (f == 0.0f) return 0;
    if (f != f) return 0x7fc00000u;
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Exact comparison, except that NaN equals NaN: otherwise every NaN would be a key of its
// own in one probe chain, and a file of NaN positions would take quadratic time.
bool same(float a, float b) {
    return a == b || (a != a && b != b);
}

bool same(const BtPoint& a, const BtPoint& b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t finish(uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

uint64_t pointHash(const BtPoint& p) {
    uint64_t h = mix(0, floatBits(p.x));
    h = mix(h, floatBits(p.y));
    h = mix(h, floatBits(p.z));
    return finish(h);
}

// FNV-1a of a text; the null text hashes apart from the empty one.
uint64_t textHash(const BtStr& text) {
    if (text.isNull()) return 1;
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const char* c = text.c_str(); *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 0x100000001b3ULL;
    return h;
}

// The effects that a VERTICES record carries: flex, flex2 and blend.
bool isCarried(const Ba_VertexEffect* e) {
    return e &&
           (e->kind == Ba_VertexEffect::Flex || e->kind == Ba_VertexEffect::Flex2 || e->kind == Ba_VertexEffect::Blend);
}

uint64_t effectHash(uint64_t h, const Ba_VertexEffect& e) {
    h = mix(h, static_cast<uint64_t>(e.kind) + 1);
    switch (e.kind) {
        case Ba_VertexEffect::Flex:
            h = mix(h, floatBits(static_cast<const BaVertexFlexEffect&>(e).weight));
            break;
        case Ba_VertexEffect::Flex2: {
            const auto& f = static_cast<const BaVertexFlex2Effect&>(e);
            h = mix(h, floatBits(f.weight));
            h = mix(h, static_cast<uint32_t>(f.bodyId));
            break;
        }
        case Ba_VertexEffect::Blend: {
            const auto& b = static_cast<const BaVertexBlendEffect&>(e);
            h = mix(h, floatBits(b.offset.x));
            h = mix(h, floatBits(b.offset.y));
            h = mix(h, floatBits(b.offset.z));
            h = mix(h, textHash(b.sliderGroup));
            h = mix(h, textHash(b.sliderName));
            break;
        }
        default:
            break;
    }
    return h;
}

// The vertex's weld key: position bits and effect digest as compared, and the hash over
// the position and every flex, flex2 and blend effect.
void makeKey(const BaVertex& v, BaMDVertexCollector::WeldKey& key) {
    using Digest = BaMDVertexCollector::EffectDigest;
    key.x = static_cast<uint32_t>(floatBits(v.x));
    key.y = static_cast<uint32_t>(floatBits(v.y));
    key.z = static_cast<uint32_t>(floatBits(v.z));
    uint64_t h = mix(0, key.x);
    h = mix(h, key.y);
    h = mix(h, key.z);
    key.digest = {};
    int carried = 0;
    for (int i = 0; i < v.effects.count; ++i) {
        const Ba_VertexEffect* e = v.effects.data[i];
        if (!isCarried(e)) continue;
        h = effectHash(h, *e);
        if (++carried > 1 || e->kind == Ba_VertexEffect::Blend) {
            key.digest = {Digest::kOther, 0, 0};
        } else if (e->kind == Ba_VertexEffect::Flex) {
            key.digest = {Digest::kFlex,
                          static_cast<uint32_t>(floatBits(static_cast<const BaVertexFlexEffect*>(e)->weight)), 0};
        } else {
            const auto* f = static_cast<const BaVertexFlex2Effect*>(e);
            key.digest = {Digest::kFlex2, static_cast<uint32_t>(floatBits(f->weight)), f->bodyId};
        }
    }
    key.hash = finish(h);
}

bool effectEqual(const Ba_VertexEffect& a, const Ba_VertexEffect& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Ba_VertexEffect::Flex:
            return same(static_cast<const BaVertexFlexEffect&>(a).weight,
                        static_cast<const BaVertexFlexEffect&>(b).weight);
        case Ba_VertexEffect::Flex2: {
            const auto& fa = static_cast<const BaVertexFlex2Effect&>(a);
            const auto& fb = static_cast<const BaVertexFlex2Effect&>(b);
            return same(fa.weight, fb.weight) && fa.bodyId == fb.bodyId;
        }
        case Ba_VertexEffect::Blend: {
            const auto& ba = static_cast<const BaVertexBlendEffect&>(a);
            const auto& bb = static_cast<const BaVertexBlendEffect&>(b);
            return same(ba.offset, bb.offset) && ba.sliderGroup == bb.sliderGroup && ba.sliderName == bb.sliderName;
        }
        default:
            return true;
    }
}

// Same position and the same carried effects in the same order.
bool sameKey(const BaVertex& a, const BaVertex& b) {
    if (!same(static_cast<const BtPoint&>(a), static_cast<const BtPoint&>(b))) return false;
    int i = 0, j = 0;
    for (;;) {
        while (i < a.effects.count && !isCarried(a.effects.data[i])) ++i;
        while (j < b.effects.count && !isCarried(b.effects.data[j])) ++j;
        bool endA = i >= a.effects.count, endB = j >= b.effects.count;
        if (endA || endB) return endA && endB;
        if (!effectEqual(*a.effects.data[i], *b.effects.data[j])) return false;
        ++i;
        ++j;
    }
}

// ---- open-addressed index tables ------------------------------------------------------
// A table holds indices (-1 empty) into the caller's arrays; linear probing, no removal, so
// the first index inserted for a key is the first one a probe meets.

template <class Equal>
int probeFind(const std::vector<int>& table, uint64_t hash, Equal equal) {
    if (table.empty()) return -1;
    size_t mask = table.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        int index = table[s];
        if (index < 0) return -1;
        if (equal(index)) return index;
    }
}

void probeInsert(std::vector<int>& table, uint64_t hash, int index) {
    size_t mask = table.size() - 1;
    size_t s = hash & mask;
    while (table[s] >= 0) s = (s + 1) & mask;
    table[s] = index;
}

// Keeps the load at most one half: doubles the table and reinserts what it holds. Every
// table holds one index per key (a repeated key is never inserted), so the order of
// reinsertion does not matter. `hashOf` gives the hash of a held index; hashes are
// recomputed rather than stored, which halves the memory a body's tables take.
template <class HashOf>
void reserveFor(std::vector<int>& table, int used, HashOf hashOf) {
    size_t need = static_cast<size_t>(used + 1) * 2;
    if (table.size() >= need) return;
    size_t size = table.empty() ? 64 : table.size();
    while (size < need) size *= 2;
    std::vector<int> old(size, -1);
    old.swap(table);
    for (int index : old)
        if (index >= 0) probeInsert(table, hashOf(index), index);
}

uint64_t pairHash(const BaTextureCoords& t) {
    return finish(mix(mix(0, floatBits(t.u)), floatBits(t.v)));
}

// A pool of texture coordinate pairs: an equal pair (exact u and v) always reuses its index.
class TexCoordPool {
public:
    std::vector<BaTextureCoords> pairs;

    int indexOf(const BaTextureCoords& t) {
        uint64_t h = pairHash(t);
        int found = probeFind(m_table, h, [&](int i) {
            const BaTextureCoords& p = pairs[static_cast<size_t>(i)];
            return same(p.u, t.u) && same(p.v, t.v);
        });
        if (found >= 0) return found;
        int index = static_cast<int>(pairs.size());
        reserveFor(m_table, index, [this](int i) { return pairHash(pairs[static_cast<size_t>(i)]); });
        pairs.push_back(t);
        probeInsert(m_table, h, index);
        return index;
    }

private:
    std::vector<int> m_table;
};

// Number of list slots in use (never beyond the slot vector).
template <class T>
size_t usedSlots(const BaBodyElementList<T>& list) {
    return std::min<size_t>(list.slots.size(), static_cast<size_t>(list.count));
}

template <class T>
const T* usedSlot(const BaBodyElementList<T>& list, size_t i) {
    return list.slots[i];
}

// True when the textured polygon has a coordinate pair for every vertex.
bool hasAllCoords(const BaTexturedPolygon& p) {
    return p.vertices.count > 0 && p.textureCoords.count >= p.vertices.count;
}

}  // namespace

BtStr BaMDRecordName(const BtStr& name) {
    BtStr out = name;
    if (out.isNull()) return out;
    if (std::strchr(out.c_str(), ' ')) out.replaceAll(" ", "_");
    return out;
}

// ---- strip walk ---------------------------------------------------------------------------

BaMDStripWalk::BaMDStripWalk(const int* swapFlags, int numFlags, int numVertices)
    : m_flags(swapFlags), m_numFlags(swapFlags ? numFlags : 0), m_numVertices(numVertices) {}

bool BaMDStripWalk::next(int* a, int* b, int* c) {
    if (m_i >= m_numVertices) return false;
    *a = m_slot[0];
    *b = m_slot[1];
    *c = m_i;
    int swap = m_i < m_numFlags && m_flags[m_i] != 0 ? 1 : 0;
    int k = m_parity ^ swap;
    m_slot[k] = m_i;
    m_parity = k ^ 1;
    ++m_i;
    return true;
}

void BaMDUnswapStrip(const int* swapFlags, int numFlags, int numVertices, std::vector<int>& positionsOut,
                     std::vector<int>& startsOut) {
    // Built apart and handed over at the end: the flags may lie in either output.
    std::vector<int> positions, starts;
    struct HandOver {
        std::vector<int>& from;
        std::vector<int>& to;
        ~HandOver() { to.swap(from); }
    } handPositions{positions, positionsOut}, handStarts{starts, startsOut};
    starts.push_back(0);
    if (numVertices <= 0) return;
    bool swaps = false;
    for (int i = 2; i < numVertices && i < numFlags && swapFlags; ++i)
        if (swapFlags[i] != 0) swaps = true;
    if (!swaps) {
        for (int i = 0; i < numVertices; ++i) positions.push_back(i);
        starts.push_back(numVertices);
        return;
    }
    // Greedy: a plain strip goes on while the triangle it would make next is the walked
    // one; otherwise a new strip starts with the walked triangle.
    BaMDStripWalk walk(swapFlags, numFlags, numVertices);
    int a, b, c;
    size_t begin = 0;  // the current strip's first position in `positions`
    while (walk.next(&a, &b, &c)) {
        size_t len = positions.size() - begin;
        if (len >= 3) {
            int p = positions[positions.size() - 2];
            int q = positions[positions.size() - 1];
            bool odd = ((len - 2) & 1) != 0;
            int ea = odd ? q : p;
            int eb = odd ? p : q;
            if (ea == a && eb == b) {
                positions.push_back(c);
                continue;
            }
            starts.push_back(static_cast<int>(positions.size()));
            begin = positions.size();
        }
        positions.push_back(a);
        positions.push_back(b);
        positions.push_back(c);
    }
    if (positions.size() > begin) starts.push_back(static_cast<int>(positions.size()));
}

// ---- collector ------------------------------------------------------------------------------

BaMDVertexCollector::BaMDVertexCollector(const BaBody& body) {
    collect(body);
    // The collector keeps what it registered: it may outlive the body or see it changed.
    for (int i = 0; i < vertices.count; ++i) vertices[i] = &m_copies.emplace_back(*vertices[i]);
}

void BaMDVertexCollector::collect(const BaBody& body) {
    bodyId = body.id();
    vertices.count = 0;  // plain pointers: nothing to destroy
    m_copies.clear();
    for (BaMDElementIndices* idx :
         {&polygonIndices, &texturedPolygonIndices, &tmeshIndices, &texturedTMeshIndices, &lineIndices}) {
        idx->indices.clear();
        idx->starts.assign(1, 0);
        idx->materialIds.clear();
    }
    // A closed triangle mesh has about half as many vertices as triangles: the table starts
    // at that size rather than doubling up to it, and still grows past it as needed.
    const size_t expectedKeys =
        (usedSlots(body.polygonList) + usedSlots(body.texturedPolygonList) + usedSlots(body.tmeshList) +
         usedSlots(body.texturedTMeshList) + usedSlots(body.lineList)) /
        2;
    // The table of the previous body is emptied in place (a table of another size finds the
    // same first index for every key), unless it is far larger than this body needs: then
    // emptying it would cost more than the body's own work.
    if (m_keyTable.size() > 8 * std::max<size_t>(expectedKeys * 2, 64))
        std::vector<KeySlot>().swap(m_keyTable);
    else
        std::fill(m_keyTable.begin(), m_keyTable.end(), KeySlot{});
    m_keysUsed = 0;
    m_tablesFor = 0;
    m_pointTable.clear();
    m_pointsUsed = 0;
    m_pointsIndexed = 0;

    // The vertices are hashed a batch ahead of their registration, and the table slots of
    // the batch are fetched before the first of them is looked up, so that the memory
    // waits overlap. They are registered in the same order as one by one; an element's
    // end is known before its indices are, as its vertex count.
    constexpr size_t kBatch = 32;
    struct Pending {
        const BaVertex* vertex;
        WeldKey key;
    };
    Pending batch[kBatch];
    size_t pending = 0;
    BaMDElementIndices* target = nullptr;
    auto flush = [&] {
        if (!m_keyTable.empty()) {
            const size_t mask = m_keyTable.size() - 1;
            for (size_t k = 0; k < pending; ++k) __builtin_prefetch(&m_keyTable[batch[k].key.hash & mask]);
        }
        for (size_t k = 0; k < pending; ++k) target->indices.push_back(registerKey(*batch[k].vertex, batch[k].key));
        pending = 0;
    };
    auto registerAll = [&](const auto* element, BaMDElementIndices& out) {
        const BtDArray<BaVertex>* verts = element ? &element->vertices : nullptr;
        out.materialIds.push_back(element ? element->materialId : 0);
        if (&out != target) {
            if (target) flush();
            target = &out;
        }
        if (verts) {
            for (int i = 0; i < verts->count; ++i) {
                Pending& p = batch[pending];
                p.vertex = &verts->data[i];
                makeKey(*p.vertex, p.key);
                if (++pending == kBatch) flush();
            }
        }
        out.starts.push_back(static_cast<int>(out.indices.size() + pending));
    };
    growKeyTable(expectedKeys);
    auto registerList = [&](const auto& list, BaMDElementIndices& out) {
        const size_t n = usedSlots(list);
        for (size_t i = 0; i < n; ++i) {
            bamd::prefetchElementAndVertices(list.slots.data(), i, n);
            registerAll(usedSlot(list, i), out);
        }
    };
    registerList(body.polygonList, polygonIndices);
    registerList(body.texturedPolygonList, texturedPolygonIndices);
    // Each strip vertex once, in strip order: the strip refers to every vertex it has, and
    // with welding off each keeps an index of its own.
    registerList(body.tmeshList, tmeshIndices);
    registerList(body.texturedTMeshList, texturedTMeshIndices);
    registerList(body.lineList, lineIndices);
    if (target) flush();
}

int BaMDVertexCollector::indexOf(const BaVertex& vertex) {
    WeldKey key;
    makeKey(vertex, key);
    // A copy is registered, position and effects, so that the caller's vertex need not
    // outlive the collector; a vertex that welds to a registered one needs none.
    const int count = vertices.count;
    const BaVertex& copy = m_copies.emplace_back(vertex);
    const int index = registerKey(copy, key);
    if (vertices.count == count) m_copies.pop_back();
    return index;
}

int BaMDVertexCollector::findKey(const BaVertex& vertex, const WeldKey& key) const {
    if (m_keyTable.empty()) return -1;
    const auto tag = static_cast<uint32_t>(key.hash);
    // Hash, position and the digest of the effects are compared in the slot; only keys
    // whose effects the digest does not hold need the registered vertex itself, which
    // lies elsewhere in memory.
    const size_t mask = m_keyTable.size() - 1;
    for (size_t s = key.hash & mask;; s = (s + 1) & mask) {
        const KeySlot& slot = m_keyTable[s];
        if (slot.index < 0) return -1;
        if (slot.index >= vertices.count) continue;
        if (slot.hash != tag || slot.x != key.x || slot.y != key.y || slot.z != key.z || !(slot.digest == key.digest))
            continue;
        if (key.digest.kind != EffectDigest::kOther || sameKey(*vertices[slot.index], vertex)) return slot.index;
    }
}

void BaMDVertexCollector::syncTables() const {
    if (vertices.count == m_tablesFor) return;
    // A slot keeps the key its vertex had when it was registered: after a change of the
    // list by hand it could name another vertex now, so every key is made again.
    std::fill(m_keyTable.begin(), m_keyTable.end(), KeySlot{});
    m_keysUsed = 0;
    m_pointTable.clear();
    m_pointsUsed = 0;
    m_pointsIndexed = 0;
    WeldKey key;
    for (int i = 0; i < vertices.count; ++i) {
        makeKey(*vertices[i], key);
        if (findKey(*vertices[i], key) >= 0) continue;
        growKeyTable(static_cast<size_t>(m_keysUsed) + 1);
        insertKey({i, static_cast<uint32_t>(key.hash), key.x, key.y, key.z, key.digest});
        ++m_keysUsed;
    }
    m_tablesFor = vertices.count;
}

int BaMDVertexCollector::registerKey(const BaVertex& vertex, const WeldKey& key) {
    syncTables();
    const int found = findKey(vertex, key);
    if (found >= 0 && BaMDWeldVertices == 1) return found;

    int index = vertices.count;
    vertices.append(&vertex);
    m_tablesFor = vertices.count;
    // The table keeps the first index of each key only, so with welding off a million
    // copies of one vertex cost no probing.
    if (found < 0) {
        growKeyTable(static_cast<size_t>(m_keysUsed) + 1);
        insertKey({index, static_cast<uint32_t>(key.hash), key.x, key.y, key.z, key.digest});
        ++m_keysUsed;
    }
    return index;
}

void BaMDVertexCollector::insertKey(const KeySlot& key) const {
    const size_t mask = m_keyTable.size() - 1;
    size_t s = key.hash & mask;
    while (m_keyTable[s].index >= 0) s = (s + 1) & mask;
    m_keyTable[s] = key;
}

// The load stays at most one half, as in the other tables; slots move with the hash they
// keep (its low 32 bits place a slot in any table an int index can fill).
void BaMDVertexCollector::growKeyTable(size_t keys) const {
    const size_t need = keys * 2;
    if (m_keyTable.size() >= need) return;
    size_t size = m_keyTable.empty() ? 64 : m_keyTable.size();
    while (size < need) size *= 2;
    std::vector<KeySlot> old(size);
    old.swap(m_keyTable);
    for (const KeySlot& slot : old)
        if (slot.index >= 0) insertKey(slot);
}

int BaMDVertexCollector::find(const BtPoint& point) const {
    // The position table is built on the first look-up and brought up to date on later
    // ones: the conversions never ask, so they never pay for it. A list changed by hand
    // since makes it start afresh.
    syncTables();
    for (; m_pointsIndexed < vertices.count; ++m_pointsIndexed) {
        const BaVertex& v = *vertices[m_pointsIndexed];
        uint64_t h = pointHash(v);
        if (probeFind(m_pointTable, h, [&](int i) { return same(*vertices[i], v); }) >= 0) continue;
        reserveFor(m_pointTable, m_pointsUsed, [this](int i) { return pointHash(*vertices[i]); });
        probeInsert(m_pointTable, h, m_pointsIndexed);
        ++m_pointsUsed;
    }
    return probeFind(m_pointTable, pointHash(point), [&](int i) { return same(*vertices[i], point); });
}

bool BaMDVertexCollector::matches(const BaBody& body) const {
    if (bodyId != body.id()) return false;
    // The index lists are public fields: they fit only while they hold every element's
    // indices and each names a registered vertex.
    const int registered = vertices.count;
    auto same = [registered](const BaMDElementIndices& idx, const auto& list) {
        size_t n = usedSlots(list);
        if (idx.starts.empty() || static_cast<size_t>(idx.numElements()) != n) return false;
        if (idx.starts.front() < 0 || static_cast<size_t>(idx.starts.back()) > idx.indices.size()) return false;
        for (size_t i = 0; i < n; ++i) {
            const auto* e = list.slots[i];
            int count = e ? e->vertices.count : 0;
            if (idx.elementSize(static_cast<int>(i)) != count) return false;
        }
        for (int k = idx.starts.front(); k < idx.starts.back(); ++k)
            if (idx.indices[static_cast<size_t>(k)] < 0 || idx.indices[static_cast<size_t>(k)] >= registered) return false;
        return true;
    };
    return same(polygonIndices, body.polygonList) && same(texturedPolygonIndices, body.texturedPolygonList) &&
           same(tmeshIndices, body.tmeshList) && same(texturedTMeshIndices, body.texturedTMeshList) &&
           same(lineIndices, body.lineList);
}

// ---- material names -------------------------------------------------------------------------

BaMDMaterialNames::BaMDMaterialNames(const BaModelData& md) {
    BtListIterator<BaMaterial*> it(md.materials);
    for (; !it.atEnd(); ++it) {
        const BaMaterial* m = *it;
        if (m) m_byId.emplace(m->id, m);  // the first material with an id wins
    }
}

const BaMaterial* BaMDMaterialNames::find(int id) const {
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// ---- VERTICES -------------------------------------------------------------------------------

namespace {

struct FlexEntry {
    int target;
    float weight;
    int vertex;  // 1-based
};

}  // namespace

bool BaMDAddVertices(BaMDModel& model, const BaModelData& md, const BaBody& body, const BaMDVertexCollector& collector,
                     const std::vector<char>* named) {
    auto record = std::make_unique<BaMDVertices>();
    record->name = BaMDVerticesName(BaMDRecordName(body.name()));
    int n = collector.numVertices();
    record->coordinates.setCount(n);

    // One visit per collected vertex: its position, then its effects. Flex weights by
    // target body, each list in the order the weights were met; the index is the collected
    // vertex's own, so an unwelded duplicate keeps its own weights. Blend effects come
    // first in the record, one per blend effect of a vertex.
    std::vector<FlexEntry> flex;
    const int parentId = body.parentId();
    for (int i = 0; i < n; ++i) {
        const BaVertex& v = collector.vertex(i);
        record->coordinates.data[i] = BtPoint(v.x, v.y, v.z);
        for (int e = 0; e < v.effects.count; ++e) {
            const Ba_VertexEffect* effect = v.effects.data[e];
            if (!effect) continue;
            if (effect->kind == Ba_VertexEffect::Flex) {
                flex.push_back({parentId, static_cast<const BaVertexFlexEffect*>(effect)->weight, i + 1});
            } else if (effect->kind == Ba_VertexEffect::Flex2) {
                const auto* f2 = static_cast<const BaVertexFlex2Effect*>(effect);
                flex.push_back({f2->bodyId, f2->weight, i + 1});
            } else if (effect->kind == Ba_VertexEffect::Blend) {
                const auto* b = static_cast<const BaVertexBlendEffect*>(effect);
                auto* blend = new BaMDBlendVEffects;
                blend->sliderGroup = b->sliderGroup;
                blend->sliderName = b->sliderName;
                BaMDBlendVEffects::Vector vec;
                vec.offset = b->offset;
                vec.vertex = i + 1;
                blend->vectors.append(vec);
                record->effects.blendEffects.append(blend);
            }
        }
    }

    // Then one FLEX per target body in body-table order. A weight towards an id that names
    // no body, or towards a body the file will not define, has no body to name: it is
    // refused rather than left behind unsaid.
    std::stable_sort(flex.begin(), flex.end(),
                     [](const FlexEntry& a, const FlexEntry& b) { return a.target < b.target; });
    for (size_t s = 0; s < flex.size();) {
        size_t e = s;
        while (e < flex.size() && flex[e].target == flex[s].target) ++e;
        int target = flex[s].target;
        const BaBody* t = target >= 0 && target < md.bodies.count ? md.bodies.data[target] : nullptr;
        if (!t) {
            BtError("Body \"%s\" (id %d) has skin weights towards body id %d, which names no body.",
                    body.name().c_str(), body.id(), target);
            return false;
        }
        if (named && (static_cast<size_t>(target) >= named->size() || !(*named)[static_cast<size_t>(target)])) {
            BtError(
                "Body \"%s\" (id %d) has skin weights towards body \"%s\" (id %d), which is not connected to "
                "the root body.",
                body.name().c_str(), body.id(), t->name().c_str(), target);
            return false;
        }
        {
            auto* f = new BaMDFlexVEffects;
            f->body = BaMDRecordName(t->name());
            f->weights.setCount(static_cast<int>(e - s));
            for (size_t k = s; k < e; ++k) {
                f->weights.data[k - s].weight = flex[k].weight;
                f->weights.data[k - s].vertex = flex[k].vertex;
            }
            record->effects.flexEffects.append(f);
        }
        s = e;
    }

    model.vertexSets.append(record.release());
    return true;
}

void BaMDModel::addVerticesOf(const BaModelData& md, const BaBody& body, const BaMDVertexCollector& collector) {
    // A collector made for another body (or for this body's lists as they were) would give
    // this body another body's coordinates: the body's own are collected instead, as
    // addGeometryOf does, so that the vertex set and the geometry agree.
    if (collector.matches(body)) {
        BaMDAddVertices(*this, md, body, collector);
        return;
    }
    BaMDVertexCollector own;
    own.collect(body);
    BaMDAddVertices(*this, md, body, own);
}

// ---- GEOMETRY -------------------------------------------------------------------------------

namespace {

// Elements of one kind grouped by material: `order` lists element positions group by group,
// each group's in list order; group g is order[begin[g]] up to order[begin[g+1]].
struct Grouped {
    std::vector<int> order;
    std::vector<int> begin;

    void build(const std::vector<int>& groupOf, int numGroups) {
        begin.assign(static_cast<size_t>(numGroups) + 1, 0);
        for (int g : groupOf)
            if (g >= 0) ++begin[static_cast<size_t>(g) + 1];
        for (int g = 0; g < numGroups; ++g) begin[g + 1] += begin[g];
        order.assign(static_cast<size_t>(begin[numGroups]), 0);
        std::vector<int> next(begin.begin(), begin.end() - 1);
        for (size_t i = 0; i < groupOf.size(); ++i)
            if (groupOf[i] >= 0) order[static_cast<size_t>(next[groupOf[i]]++)] = static_cast<int>(i);
    }
};

// Material ids in order of first use, each mapped to its group.
class GroupPool {
public:
    std::vector<int> ids;

    int groupOf(int materialId) {
        // Elements come in runs of one material: the run's group is kept at hand.
        if (!ids.empty() && materialId == m_lastId) return m_lastGroup;
        auto it = m_index.find(materialId);
        int g;
        if (it != m_index.end()) {
            g = it->second;
        } else {
            g = static_cast<int>(ids.size());
            ids.push_back(materialId);
            m_index.emplace(materialId, g);
        }
        m_lastId = materialId;
        m_lastGroup = g;
        return g;
    }

private:
    std::unordered_map<int, int> m_index;
    int m_lastId = 0;
    int m_lastGroup = -1;
};

void appendPlus1(BaMDIndexList<int>& list, const int* indices, int n) {
    list.appendMapped(indices, n, [](int i) { return i + 1; });
}

}  // namespace

BaMDGeometry* BaMDMakeGeometry(const BaBody& body, const BaMDVertexCollector* collector,
                               const BaMDMaterialNames& materials, bool collectorFits) {
    const BtStr recordName = BaMDRecordName(body.name());
    const bool geometry = body.hasGeometry();

    // The element indices come from the collector made for this body; one made for
    // something else is not trusted.
    BaMDVertexCollector* own = nullptr;
    if (geometry && (!collector || (!collectorFits && !collector->matches(body)))) {
        own = new BaMDVertexCollector;
        own->collect(body);  // used and gone before the body may change
        collector = own;
    }
    static const BaMDVertexCollector empty;
    const BaMDVertexCollector& c = collector ? *collector : empty;

    auto* g = new BaMDGeometry;
    g->body = recordName;
    if (geometry) g->vertices = BaMDVerticesName(recordName);

    // Texture coordinates, textured polygons first, then textured strips. An element
    // without a pair for every vertex is written untextured.
    TexCoordPool pool;
    std::vector<int> tpCoord, tpStart{0};
    for (size_t i = 0; i < usedSlots(body.texturedPolygonList); ++i) {
        const BaTexturedPolygon* p = body.texturedPolygonList.slots[i];
        if (p && hasAllCoords(*p))
            for (int k = 0; k < p->vertices.count; ++k) tpCoord.push_back(pool.indexOf(p->textureCoords.data[k]));
        tpStart.push_back(static_cast<int>(tpCoord.size()));
    }
    std::vector<int> ttCoord, ttStart{0};
    for (size_t i = 0; i < usedSlots(body.texturedTMeshList); ++i) {
        const BaTexturedTMesh* m = body.texturedTMeshList.slots[i];
        if (m && m->coords && m->texCoordCount() >= m->vertices.count)
            for (int k = 0; k < m->vertices.count; ++k) ttCoord.push_back(pool.indexOf(m->coords[k]));
        ttStart.push_back(static_cast<int>(ttCoord.size()));
    }
    g->textureCoordinates.setCount(static_cast<int>(pool.pairs.size()));
    for (size_t i = 0; i < pool.pairs.size(); ++i) {
        g->textureCoordinates.data[i].u = pool.pairs[i].u;
        g->textureCoordinates.data[i].v = pool.pairs[i].v;
    }

    // Material groups in order of first use: bones, polygons, textured polygons, strips,
    // textured strips, lines.
    // A collector made from the body as it is now (here or, as the caller says, before)
    // holds every element's material id, which saves a visit to each element.
    GroupPool groups;
    auto groupsOf = [&groups](const auto& list, std::vector<int>& out, const BaMDElementIndices* registered) {
        size_t n = usedSlots(list);
        out.assign(n, -1);
        const bool known = registered && registered->materialIds.size() == n;
        for (size_t i = 0; i < n; ++i)
            if (list.slots[i]) out[i] = groups.groupOf(known ? registered->materialIds[i] : list.slots[i]->materialId);
    };
    const bool fits = own || collectorFits;
    std::vector<int> boneG, polyG, tpolyG, meshG, tmeshG, lineG;
    groupsOf(body.boneList, boneG, nullptr);
    groupsOf(body.polygonList, polyG, fits ? &c.polygonIndices : nullptr);
    groupsOf(body.texturedPolygonList, tpolyG, fits ? &c.texturedPolygonIndices : nullptr);
    groupsOf(body.tmeshList, meshG, fits ? &c.tmeshIndices : nullptr);
    groupsOf(body.texturedTMeshList, tmeshG, fits ? &c.texturedTMeshIndices : nullptr);
    groupsOf(body.lineList, lineG, fits ? &c.lineIndices : nullptr);
    const int numGroups = static_cast<int>(groups.ids.size());

    // Every group needs a material to name; an id that no material carries is refused.
    for (int gi = 0; gi < numGroups; ++gi) {
        if (!materials.find(groups.ids[gi])) {
            BtError("Body \"%s\" has an element with an undefined material id (%d).", body.name().c_str(),
                    groups.ids[gi]);
            delete g;
            delete own;
            return nullptr;
        }
    }

    Grouped bones, polys, tpolys, meshes, tmeshes, lines;
    bones.build(boneG, numGroups);
    polys.build(polyG, numGroups);
    tpolys.build(tpolyG, numGroups);
    meshes.build(meshG, numGroups);
    tmeshes.build(tmeshG, numGroups);
    lines.build(lineG, numGroups);

    std::vector<int> positions, starts;
    std::vector<BaMDTVertexIndex> textured;
    auto appendStrips = [&](BaMDIndexList<int>* plain, BaMDIndexList<BaMDTVertexIndex>* tex, const BaTMesh& m,
                            const int* idx, const int* coord) {
        BaMDUnswapStrip(m.swapFlags.data, m.swapFlags.count, m.vertices.count, positions, starts);
        for (size_t s = 0; s + 1 < starts.size(); ++s) {
            int from = starts[s], to = starts[s + 1];
            if (tex) {
                textured.clear();
                for (int k = from; k < to; ++k) {
                    int p = positions[static_cast<size_t>(k)];
                    textured.push_back(BaMDTVertexIndex(idx[p] + 1, coord[p] + 1));
                }
                tex->append(textured.data(), static_cast<int>(textured.size()));
            } else {
                BaMDIndexList<int>& list = *plain;
                list.appendMapped(positions.data() + from, to - from, [idx](int p) { return idx[p] + 1; });
            }
        }
    };

    for (int gi = 0; gi < numGroups; ++gi) {
        auto* group = new BaMDMaterialGroup;
        group->material = materials.find(groups.ids[gi])->name;

        for (int k = bones.begin[gi]; k < bones.begin[gi + 1]; ++k) {
            const BaBone* b = body.boneList.slots[static_cast<size_t>(bones.order[k])];
            BaMDBone bone;
            bone.start = b->start;
            bone.end = b->end;
            group->bones.append(bone);
        }

        // Polygons, then the textured polygons that have to be written plain.
        for (int k = polys.begin[gi]; k < polys.begin[gi + 1]; ++k) {
            int e = polys.order[k];
            if (c.polygonIndices.elementSize(e) > 0)
                appendPlus1(group->polygons, c.polygonIndices.element(e), c.polygonIndices.elementSize(e));
        }
        for (int k = tpolys.begin[gi]; k < tpolys.begin[gi + 1]; ++k) {
            int e = tpolys.order[k];
            int n = c.texturedPolygonIndices.elementSize(e);
            if (n == 0) continue;
            if (tpStart[e + 1] - tpStart[e] == 0) appendPlus1(group->polygons, c.texturedPolygonIndices.element(e), n);
        }
        for (int k = tpolys.begin[gi]; k < tpolys.begin[gi + 1]; ++k) {
            int e = tpolys.order[k];
            int n = c.texturedPolygonIndices.elementSize(e);
            if (n == 0 || tpStart[e + 1] - tpStart[e] == 0) continue;
            const int* idx = c.texturedPolygonIndices.element(e);
            const int* coord = tpCoord.data() + tpStart[e];
            textured.clear();
            for (int v = 0; v < n; ++v) textured.push_back(BaMDTVertexIndex(idx[v] + 1, coord[v] + 1));
            group->texturedPolygons.append(textured.data(), n);
        }

        // Strips, then the textured strips without coordinates, written plain.
        for (int k = meshes.begin[gi]; k < meshes.begin[gi + 1]; ++k) {
            int e = meshes.order[k];
            if (c.tmeshIndices.elementSize(e) == 0) continue;
            appendStrips(&group->triangleStrips, nullptr, *body.tmeshList.slots[static_cast<size_t>(e)],
                         c.tmeshIndices.element(e), nullptr);
        }
        for (int k = tmeshes.begin[gi]; k < tmeshes.begin[gi + 1]; ++k) {
            int e = tmeshes.order[k];
            if (c.texturedTMeshIndices.elementSize(e) == 0 || ttStart[e + 1] - ttStart[e] != 0) continue;
            appendStrips(&group->triangleStrips, nullptr, *body.texturedTMeshList.slots[static_cast<size_t>(e)],
                         c.texturedTMeshIndices.element(e), nullptr);
        }
        for (int k = tmeshes.begin[gi]; k < tmeshes.begin[gi + 1]; ++k) {
            int e = tmeshes.order[k];
            if (c.texturedTMeshIndices.elementSize(e) == 0 || ttStart[e + 1] - ttStart[e] == 0) continue;
            appendStrips(nullptr, &group->texturedTriangleStrips, *body.texturedTMeshList.slots[static_cast<size_t>(e)],
                         c.texturedTMeshIndices.element(e), ttCoord.data() + ttStart[e]);
        }

        for (int k = lines.begin[gi]; k < lines.begin[gi + 1]; ++k) {
            int e = lines.order[k];
            if (c.lineIndices.elementSize(e) > 0)
                appendPlus1(group->lines, c.lineIndices.element(e), c.lineIndices.elementSize(e));
        }

        g->materialGroups.append(group);
    }

    delete own;
    return g;
}

bool BaMDAddGeometry(BaMDModel& model, const BaBody& body, const BaMDVertexCollector* collector,
                     const BaMDMaterialNames& materials) {
    BaMDGeometry* g = BaMDMakeGeometry(body, collector, materials);
    if (!g) return false;
    model.geometries.append(g);
    return true;
}

void BaMDModel::addGeometryOf(const BaModelData& md, const BaBody& body, const BaMDVertexCollector* collector) {
    BaMDMaterialNames materials(md);
    BaMDAddGeometry(*this, body, collector, materials);
}
