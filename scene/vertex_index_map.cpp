// The vertex index map of a body's vertex arrays.
#include "scene/vertex_index_map.h"

#include <cstdint>
#include <cstring>

#include "scene/vertex.h"

namespace {

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Keys are hashed and compared here only, inline in the look-ups. Floats compare by their
// bits: exact, and a NaN normal still finds its own entry.
inline std::size_t keyHash(const BagVertexKey& k) {
    // The normal is left out: a vertex meets only a few normals (its own, a strip's), so the
    // few keys that share a hash that way cost less than hashing three more floats per key.
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.vertex);
    if (k.hasPair) h = mix(mix(h, bits(k.pair.u)), bits(k.pair.v));
    // The combining steps keep the regular spacing of vertex addresses; a final avalanche
    // spreads the keys over the buckets, or chains grow long with a million vertices.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

inline bool sameKey(const BagVertexKey& a, const BagVertexKey& b) {
    if (a.vertex != b.vertex || a.hasPair != b.hasPair) return false;
    if (a.hasPair && (bits(a.pair.u) != bits(b.pair.u) || bits(a.pair.v) != bits(b.pair.v))) return false;
    return bits(a.normal.x) == bits(b.normal.x) && bits(a.normal.y) == bits(b.normal.y) &&
           bits(a.normal.z) == bits(b.normal.z);
}

}  // namespace

BagVertexIndexMap::Memo* BagVertexIndexMap::memoFor(const BagVertex* vertex) const {
    if (m_memo.empty()) return nullptr;
    // The address in 32-byte steps: a vertex is larger than that, so vertices made one after
    // another (the corners of neighbouring elements) each have an entry of their own. Coarser
    // steps let neighbours share entries and push each other out between their corners.
    static_assert(sizeof(BagVertex) >= 32, "neighbouring vertices would share memo entries");
    return &m_memo[(reinterpret_cast<std::uintptr_t>(vertex) >> 5) & (kMemoSize - 1)];
}

int BagVertexIndexMap::insert(const BagVertexKey& key) {
    if (m_memo.empty()) m_memo.resize(kMemoSize);
    Memo* memo = memoFor(key.vertex);
    if (memo->index >= 0 && sameKey(memo->key, key)) return memo->index;
    if (2 * (m_keys.size() + 1) > m_table.size()) grow();
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t h = keyHash(key) & mask;; h = (h + 1) & mask) {
        int index = m_table[h];
        if (index < 0) {
            index = m_table[h] = count();
            m_keys.push_back(key);
        } else if (!sameKey(m_keys[static_cast<std::size_t>(index)], key)) {
            continue;
        }
        *memo = Memo{key, index};
        return index;
    }
}

int BagVertexIndexMap::find(const BagVertexKey& key) const {
    if (m_table.empty()) return -1;
    Memo* memo = memoFor(key.vertex);
    if (memo && memo->index >= 0 && sameKey(memo->key, key)) return memo->index;
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t h = keyHash(key) & mask;; h = (h + 1) & mask) {
        const int index = m_table[h];
        if (index < 0) return -1;
        if (sameKey(m_keys[static_cast<std::size_t>(index)], key)) {
            if (memo) *memo = Memo{key, index};
            return index;
        }
    }
}

void BagVertexIndexMap::reserve(int n) {
    if (n <= 0) return;
    std::size_t size = m_table.empty() ? 16 : m_table.size();
    while (size < 2 * static_cast<std::size_t>(n)) size *= 2;
    m_keys.reserve(static_cast<std::size_t>(n));
    if (size > m_table.size()) rehash(size);
}

void BagVertexIndexMap::grow() {
    rehash(m_table.empty() ? 16 : 2 * m_table.size());
}

void BagVertexIndexMap::rehash(std::size_t size) {
    m_table.assign(size, -1);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        std::size_t h = keyHash(m_keys[i]) & mask;
        while (m_table[h] >= 0) h = (h + 1) & mask;
        m_table[h] = static_cast<int>(i);
    }
}

void BagVertexIndexMap::clear() {
    m_table.clear();
    m_keys.clear();
    m_memo.clear();
    m_textured = false;
    m_releasedCount = -1;
}

void BagVertexIndexMap::releaseLookups() {
    m_releasedCount = count();
    std::vector<int>().swap(m_table);
    std::vector<BagVertexKey>().swap(m_keys);
    std::vector<Memo>().swap(m_memo);
}

void BagVertexIndexMap::fillArrays(BtArray<float>& positions, BtArray<float>& normals, BtArray<float>& coords) const {
    const int n = count();
    positions.setCount(3 * n);
    normals.setCount(3 * n);
    coords.setCount(2 * n);
    fillArrays(positions.data, normals.data, coords.data);
}

void BagVertexIndexMap::fillArrays(float* positions, float* normals, float* coords) const {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const BagVertexKey& k = m_keys[static_cast<std::size_t>(i)];
        float* p = positions + 3 * i;
        float* q = normals + 3 * i;
        p[0] = k.vertex->x, p[1] = k.vertex->y, p[2] = k.vertex->z;
        q[0] = k.normal.x, q[1] = k.normal.y, q[2] = k.normal.z;
        if (coords) coords[2 * i] = k.pair.u, coords[2 * i + 1] = k.pair.v;
    }
}
