// Positions chained by key hash.
#include "toolkit/hash_chain_index.h"

void BtHashChainIndex::clear() {
    m_ends.clear();
    m_next.clear();
}

void BtHashChainIndex::reserve(std::size_t positions) {
    m_next.reserve(positions);
    m_ends.reserve(positions);
}

void BtHashChainIndex::append(std::uint64_t hash) {
    // The new position is the current count, so appended positions run 0, 1, 2, … and stay in
    // increasing order at the end of any chain.
    const int position = static_cast<int>(m_next.size());
    m_next.push_back(-1);
    // The m_next slot is pushed before the map insert so that a throwing insert can be undone with
    // a single pop.
    std::pair<std::unordered_map<std::uint64_t, Ends>::iterator, bool> entry;
    try {
        entry = m_ends.try_emplace(hash, Ends{position, position});
    } catch (...) {
        m_next.pop_back();  // out of memory: the index stays as it was
        throw;
    }
    auto [it, added] = entry;
    if (!added) {
        // A known hash: the position is linked after the chain's last, which is smaller, so the
        // chain stays increasing.
        m_next[static_cast<std::size_t>(it->second.last)] = position;
        it->second.last = position;
    }
}

int BtHashChainIndex::first(std::uint64_t hash) const {
    const auto it = m_ends.find(hash);
    return it == m_ends.end() ? -1 : it->second.first;
}

// Splices the position into the chain in order; e.g. chain 2→7 and position 5: the walk stops at
// 2, then 5 points to 7 and 2 points to 5.
void BtHashChainIndex::link(int position, std::uint64_t hash) {
    int& after = m_next[static_cast<std::size_t>(position)];
    auto [it, added] = m_ends.try_emplace(hash, Ends{position, position});
    if (added) {
        after = -1;
        return;
    }
    Ends& ends = it->second;
    if (position < ends.first) {
        after = ends.first;
        ends.first = position;
        return;
    }
    int p = ends.first;
    while (next(p) != -1 && next(p) < position) p = next(p);
    after = next(p);
    m_next[static_cast<std::size_t>(p)] = position;
    // Only a position placed at the tail moves the chain's last end.
    if (after == -1) ends.last = position;
}

bool BtHashChainIndex::rehash(int position, std::uint64_t oldHash, std::uint64_t newHash) {
    const auto it = m_ends.find(oldHash);
    if (it == m_ends.end()) return false;
    Ends& ends = it->second;
    int previous = -1;
    int p = ends.first;
    // Links run one way only, so the predecessor is tracked while walking from the head.
    while (p != -1 && p != position) {
        previous = p;
        p = next(p);
    }
    if (p == -1) return false;
    const int after = next(position);
    if (previous == -1) {
        if (after == -1) {
            // An emptied chain leaves the map, so first() of the old hash gives -1.
            m_ends.erase(it);
        } else {
            ends.first = after;
        }
    } else {
        m_next[static_cast<std::size_t>(previous)] = after;
        if (after == -1) ends.last = previous;
    }
    // link overwrites m_next[position], so the removed position's old link needs no clearing.
    link(position, newHash);
    return true;
}
