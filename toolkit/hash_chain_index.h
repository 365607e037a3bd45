// BtHashChainIndex: the positions of a sequence grouped by a 64-bit hash of their key, so that
// the first (or n-th) entry of a key is found without scanning the sequence.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

// Positions 0, 1, 2, … are added in order; the positions of one hash form a chain in
// increasing order. Hashes may collide: callers walk a chain and compare the keys
// themselves, which keeps first-match semantics exact.
class BtHashChainIndex {
public:
    static std::uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    void clear();
    void reserve(std::size_t positions);
    std::size_t size() const { return m_next.size(); }

    // Adds the next position (size() before the call) under the hash. Out of memory it
    // throws std::bad_alloc with nothing added.
    void append(std::uint64_t hash);
    // The lowest position of the hash, or -1.
    int first(std::uint64_t hash) const;
    // The next position of the same chain after `position`, or -1.
    int next(int position) const { return m_next[static_cast<std::size_t>(position)]; }
    // Moves `position` from the chain of oldHash to the chain of newHash, in position order.
    // False (nothing changed) when the position is not in the old chain.
    bool rehash(int position, std::uint64_t oldHash, std::uint64_t newHash);

private:
    struct Ends {
        int first;
        int last;
    };
    void link(int position, std::uint64_t hash);

    std::unordered_map<std::uint64_t, Ends> m_ends;
    std::vector<int> m_next;
};
