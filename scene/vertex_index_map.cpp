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

}  // namespace

std::size_t BagVertexIndexMap::Hash::operator()(const BagVertexKey& k) const {
    std::uint64_t h = mix(0, reinterpret_cast<std::uintptr_t>(k.vertex));
    if (k.hasPair) h = mix(mix(h, bits(k.pair.u)), bits(k.pair.v));
    h = mix(h, bits(k.normal.x));
    h = mix(h, bits(k.normal.y));
    h = mix(h, bits(k.normal.z));
    return static_cast<std::size_t>(h);
}

bool BagVertexIndexMap::Equal::operator()(const BagVertexKey& a, const BagVertexKey& b) const {
    if (a.vertex != b.vertex || a.hasPair != b.hasPair) return false;
    if (a.hasPair && (bits(a.pair.u) != bits(b.pair.u) || bits(a.pair.v) != bits(b.pair.v))) return false;
    return bits(a.normal.x) == bits(b.normal.x) && bits(a.normal.y) == bits(b.normal.y) &&
           bits(a.normal.z) == bits(b.normal.z);
}

int BagVertexIndexMap::insert(const BagVertexKey& key) {
    auto [it, added] = m_index.try_emplace(key, count());
    if (added) m_keys.push_back(key);
    return it->second;
}

int BagVertexIndexMap::find(const BagVertexKey& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? -1 : it->second;
}

void BagVertexIndexMap::clear() {
    m_index.clear();
    m_keys.clear();
}

void BagVertexIndexMap::fillArrays(BtArray<float>& positions, BtArray<float>& normals, BtArray<float>& coords) const {
    const int n = count();
    positions.setCount(3 * n);
    normals.setCount(3 * n);
    coords.setCount(2 * n);
    for (int i = 0; i < n; ++i) {
        const BagVertexKey& k = m_keys[static_cast<std::size_t>(i)];
        float* p = positions.data + 3 * i;
        float* q = normals.data + 3 * i;
        float* c = coords.data + 2 * i;
        p[0] = k.vertex->x, p[1] = k.vertex->y, p[2] = k.vertex->z;
        q[0] = k.normal.x, q[1] = k.normal.y, q[2] = k.normal.z;
        c[0] = k.pair.u, c[1] = k.pair.v;
    }
}
