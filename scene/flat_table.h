// BagFlatTable: an open-addressed table from keys (body ids, addresses or 64-bit numbers)
// to small values, for the indexes that editing and saving build over a body or a model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// Without a node per key, the look-ups of a large edit stay within one compact array. Keys
// are never erased; a value may say that its key is no longer in use.
template <class K, class V>
class BagFlatTable {
public:
    // The value of the key, or null. Its place holds until the next insert, which may grow
    // the table and move every value.
    const V* find(K key) const {
        if (m_slots.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask()) {
            const Slot& s = m_slots[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    V* find(K key) { return const_cast<V*>(static_cast<const BagFlatTable&>(*this).find(key)); }
    // The value of the key, added as `fresh` when the key is new.
    V& insert(K key, const V& fresh) {
        if ((m_count + 1) * 4 > m_slots.size() * 3) {
            // `fresh` may be a value of this table, which the growth moves: copied first.
            const V kept(fresh);
            grow();
            return insert(key, kept);
        }
        for (std::size_t i = home(key);; i = (i + 1) & mask()) {
            Slot& s = m_slots[i];
            if (!s.used) {
                s = Slot{key, fresh, true};
                ++m_count;
                return s.value;
            }
            if (s.key == key) return s.value;
        }
    }
    std::size_t size() const { return m_count; }
    // Room for `keys` keys without growing.
    void reserve(std::size_t keys) {
        std::size_t room = m_slots.empty() ? 16 : m_slots.size();
        while (keys * 4 > room * 3) room *= 2;
        if (room > m_slots.size()) rehash(room);
    }
    // Keeps the room: a table is reused over many bodies.
    void clear() {
        if (m_count == 0) return;
        for (Slot& s : m_slots) s.used = false;
        m_count = 0;
    }
    template <class F>
    void forEach(F f) {
        for (Slot& s : m_slots)
            if (s.used) f(s.key, s.value);
    }

private:
    struct Slot {
        K key{};
        V value{};
        bool used = false;
    };
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;

    std::size_t mask() const { return m_slots.size() - 1; }
    std::size_t home(K key) const {
        std::uint64_t raw;
        if constexpr (std::is_pointer_v<K>)
            raw = reinterpret_cast<std::uintptr_t>(key);
        else if constexpr (sizeof(K) <= 4)
            raw = static_cast<std::uint32_t>(key);
        else
            raw = static_cast<std::uint64_t>(key) ^ (static_cast<std::uint64_t>(key) >> 29);
        // Fibonacci hashing: bits of the product well above the key's own low bits.
        const std::uint64_t h = raw * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & mask();
    }
    void grow() { rehash(m_slots.empty() ? 16 : m_slots.size() * 2); }
    void rehash(std::size_t room) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(room, Slot{});
        m_count = 0;
        for (const Slot& s : old)
            if (s.used) insert(s.key, s.value);
    }
};
