// The indexed triangle list of a polygon batch.
#include "scene/triangle_index_list.h"

void BagTriangleIndexList::allocate(int n, long long limit) {
    // Releasing first frees any earlier block. For n ≤ 0 the list stays empty.
    release();
    if (n <= 0) return;
    const std::size_t size = 3 * static_cast<std::size_t>(n);
    // A limit of 65536 means every index is at most 65535, which fits in 16 bits.
    if (limit <= 65536)
        m_narrow.reset(new std::uint16_t[size]);
    else
        m_wide.reset(new int[size]);
    triangleCount = n;
    capacity = 3 * n;
    m_size = 3 * n;
}

void BagTriangleIndexList::allocate(int n) {
    // The list starts narrow with 65536 as the limit, and add widens it when needed.
    allocate(n, 65536);
}

void BagTriangleIndexList::widen() {
    std::unique_ptr<int[]> wide(new int[static_cast<std::size_t>(m_size)]);
    // `used` is public and is clamped to 0..m_size, so the copy stays inside both blocks.
    const int kept = used < 0 ? 0 : used < m_size ? used : m_size;
    for (int i = 0; i < kept; ++i) wide[i] = m_narrow[i];
    m_narrow.reset();
    m_wide = std::move(wide);
}

bool BagTriangleIndexList::add(int a, int b, int c) {
    // Checking m_size as well means a hand-edited capacity cannot write past the block.
    if (used < 0 || used > capacity - 3 || used > m_size - 3) return false;
    auto fits = [](int i) { return i >= 0 && i <= 0xFFFF; };
    // The list widens once. Every later add writes to m_wide.
    if (m_narrow && !(fits(a) && fits(b) && fits(c))) widen();
    if (m_narrow) {
        std::uint16_t* t = m_narrow.get() + used;
        t[0] = static_cast<std::uint16_t>(a), t[1] = static_cast<std::uint16_t>(b),
        t[2] = static_cast<std::uint16_t>(c);
    } else {
        int* t = m_wide.get() + used;
        t[0] = a, t[1] = b, t[2] = c;
    }
    used += 3;
    return true;
}

void BagTriangleIndexList::release() {
    m_narrow.reset();
    m_wide.reset();
    triangleCount = 0;
    used = 0;
    capacity = 0;
    m_size = 0;
}
