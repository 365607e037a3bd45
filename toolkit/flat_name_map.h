// BtFlatNameMap: names to small values in one flat table probed in line, for the indexes
// built once per load or save over every body, vertex set or material of a large model.
// A node-based map costs an allocation per name and two or three cache misses per look-up;
// here a look-up touches one slot (and the name's text to confirm it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

template <class V>
class BtFlatNameMap {
    static_assert(std::is_trivially_copyable_v<V>);

public:
    // Room for `names` names without growing the table.
    void reserve(std::size_t names) {
        if (tooFull(names, m_slots.size())) rebuild(capacityFor(names));
    }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear() {
        m_slots.clear();
        m_text.clear();
        m_textNext = nullptr;
        m_textFree = 0;
        m_count = 0;
    }

    // Adds name → value unless the name is there already, in which case the first value
    // stays. The value's place, and whether the name was added. The map keeps its own copy
    // of the name; a place holds until the next insert, assign or erase.
    std::pair<V*, bool> insert(std::string_view name, const V& value) {
        const std::uint32_t hash = hashOf(name);
        Slot* slot = locate(name, hash);
        if (slot->text) return {&slot->value, false};
        return {add(slot, name, hash, value), true};
    }
    // Sets the value of the name, adding the name when it is not there.
    void assign(std::string_view name, const V& value) {
        const std::uint32_t hash = hashOf(name);
        Slot* slot = locate(name, hash);
        if (slot->text)
            slot->value = value;
        else
            add(slot, name, hash, value);
    }
    // The value of the name, or null.
    const V* find(std::string_view name) const {
        if (m_count == 0) return nullptr;
        const Slot* slot = const_cast<BtFlatNameMap*>(this)->locate(name, hashOf(name));
        return slot->text ? &slot->value : nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Asks for the slot where an insert or look-up of the name starts, so that a loop over
    // many names can have it fetched a few names ahead: in a table larger than the caches
    // each name otherwise waits for its slot. A hint only; it changes nothing.
    void prefetch(std::string_view name) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[home(hashOf(name))]);
    }
    // Removes the name; false when it was not there.
    bool erase(std::string_view name) {
        if (m_count == 0) return false;
        Slot* slot = locate(name, hashOf(name));
        if (!slot->text) return false;
        // Later slots of the same run move back into the gap when the gap lies between
        // their home slot and where they are, so that every name stays reachable.
        std::size_t gap = static_cast<std::size_t>(slot - m_slots.data());
        for (std::size_t j = after(gap); m_slots[j].text; j = after(j)) {
            const std::size_t at = home(m_slots[j].hash);
            const bool stays = gap <= j ? gap < at && at <= j : gap < at || at <= j;
            if (stays) continue;
            m_slots[gap] = m_slots[j];
            gap = j;
        }
        m_slots[gap].text = nullptr;
        --m_count;
        return true;
    }

private:
    // 24 bytes for an int value: the hash's upper half is enough to place a name and to
    // skip most names that differ.
    struct Slot {
        const char* text;  // null: the slot is free
        std::size_t length;
        std::uint32_t hash;
        V value;
    };
    static std::uint32_t hashOf(std::string_view name) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name) >> 32);
    }
    // At most three quarters of the slots are taken: runs stay short, and the table stays
    // small next to what it indexes. Any size will do, as the home slot is the hash scaled
    // to the table rather than its low bits.
    static bool tooFull(std::size_t names, std::size_t capacity) { return names * 4 > capacity * 3; }
    static std::size_t capacityFor(std::size_t names) { return names < 12 ? 16 : names + names / 3 + 1; }
    std::size_t home(std::uint32_t hash) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * m_slots.size()) >> 32);
    }
    std::size_t after(std::size_t i) const { return i + 1 == m_slots.size() ? 0 : i + 1; }

    // The slot of the name, or the free slot where it would go (the table is never full).
    Slot* locate(std::string_view name, std::uint32_t hash) {
        if (m_slots.empty()) rebuild(capacityFor(1));
        for (std::size_t i = home(hash);; i = after(i)) {
            Slot& slot = m_slots[i];
            if (!slot.text) return &slot;
            if (slot.hash == hash && slot.length == name.size() &&
                (name.empty() || std::memcmp(slot.text, name.data(), name.size()) == 0))
                return &slot;
        }
    }
    V* add(Slot* slot, std::string_view name, std::uint32_t hash, const V& value) {
        *slot = Slot{keep(name), name.size(), hash, value};
        if (!tooFull(++m_count, m_slots.size())) return &slot->value;
        rebuild(m_slots.size() * 2);
        return &locate(name, hash)->value;
    }
    void rebuild(std::size_t capacity) {
        std::vector<Slot> old(capacity, Slot{nullptr, 0, 0, V{}});
        old.swap(m_slots);
        for (const Slot& s : old) {
            if (!s.text) continue;
            std::size_t i = home(s.hash);
            while (m_slots[i].text) i = after(i);
            m_slots[i] = s;
        }
    }
    // A copy of the name's text that stays where it is while the map lives (blocks are
    // added, never moved). An empty name still gets a non-null pointer.
    const char* keep(std::string_view name) {
        const std::size_t need = name.size() + 1;
        if (m_textFree < need) {
            const std::size_t block = need > kTextBlock ? need : kTextBlock;
            m_text.push_back(std::make_unique<char[]>(block));
            m_textNext = m_text.back().get();
            m_textFree = block;
        }
        char* to = m_textNext;
        if (!name.empty()) std::memcpy(to, name.data(), name.size());
        to[name.size()] = '\0';
        m_textNext += need;
        m_textFree -= need;
        return to;
    }

    static constexpr std::size_t kTextBlock = std::size_t(64) << 10;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    std::vector<std::unique_ptr<char[]>> m_text;
    char* m_textNext = nullptr;  // free space of the newest block
    std::size_t m_textFree = 0;
};
