// The map from a combination of vertex, texture coordinate pair and normal to its entry in
// a body's vertex arrays, handed out 0, 1, 2 … in order of first insertion; render batches
// index those arrays through it.
#pragma once

#include <cstddef>
#include <vector>

#include "scene/body_element.h"

struct BagVertexKey {
    const BagVertex* vertex = nullptr;
    bool hasPair = false;  // false: no coordinate pair
    BagTexCoord pair;      // (0, 0) without one
    BtPoint normal;

    BagVertexKey() = default;
    BagVertexKey(const BagVertex* v, const BagTexCoord* p, const BtPoint& n)
        : vertex(v), hasPair(p != nullptr), pair(p ? *p : BagTexCoord()), normal(n) {}
};

// What the filling of a body's vertex table learnt of each element of the list it was
// given, so that the batches of that same list are formed without asking again: whether the
// element has vertex effects (a missing one has none) and, polygon by polygon in list
// order, the index of each corner of the polygons without effects.
struct BagVertexTableNotes {
    std::vector<unsigned char> effects;
    std::vector<int> corners;
    bool strips = false;  // a strip went in: its batch looks its keys up in the map
};

class BagVertexIndexMap {
public:
    // The key's index, a new one when the key is new.
    int insert(const BagVertexKey& key);
    // The key's index; -1 when the map does not hold it.
    int find(const BagVertexKey& key) const;
    int count() const { return m_releasedCount >= 0 ? m_releasedCount : static_cast<int>(m_keys.size()); }
    // Room for n keys without growing.
    void reserve(int n);
    // The keys in index order.
    const std::vector<BagVertexKey>& keys() const { return m_keys; }
    void clear();
    // Gives back the keys and the table while keeping count(), for a caller that has filled
    // its arrays and will look nothing up again: find() then answers -1, and insert() must
    // wait for clear().
    void releaseLookups();

    // The arrays the batches draw from, entry i of key i: its vertex's position (3 floats),
    // its normal (3) and its pair (2; (0, 0) for a key without one).
    void fillArrays(BtArray<float>& positions, BtArray<float>& normals, BtArray<float>& coords) const;
    // The same into blocks of 3, 3 and 2 floats per key; coords may be null.
    void fillArrays(float* positions, float* normals, float* coords) const;
    // Keys of a textured element went in (BagBuildVertexTable notes it), so that textured
    // batches read coordinates from the arrays.
    void noteTextured() { m_textured = true; }
    bool hasTexturedKeys() const { return m_textured; }

private:
    // Open addressing over the key indexes (-1 empty), a power of two at most half full:
    // one probe or two per look-up, without a node per key to chase.
    void grow();
    void rehash(std::size_t size);

    // The last key met per group of vertex addresses, with its index: the corners of one
    // vertex come close together in element order, so most look-ups end here without
    // reaching the table. Look-ups on one map are therefore not for concurrent threads.
    struct Memo {
        BagVertexKey key;
        int index = -1;
    };
    static constexpr std::size_t kMemoSize = 512;
    Memo* memoFor(const BagVertex* vertex) const;

    std::vector<int> m_table;
    std::vector<BagVertexKey> m_keys;
    mutable std::vector<Memo> m_memo;  // kMemoSize entries once a key is in
    bool m_textured = false;
    int m_releasedCount = -1;  // count() after releaseLookups()
};
