// An indexed triangle list handed out triangle by triangle, stored as one block of three
// indices per triangle so that the whole list goes to GL in one call.
#pragma once

#include <cstdint>
#include <memory>

class BagTriangleIndexList {
public:
    int triangleCount = 0;  // room, in triangles
    int used = 0;           // indices handed out
    int capacity = 0;       // 3 × triangleCount

    // Room for n triangles whose indices all lie below `limit`; nothing handed out. The
    // indices take 16 bits each when the limit allows (a body of up to 65536 array entries),
    // else 32.
    void allocate(int n, long long limit);
    // Room for n triangles whose largest index is not known beforehand: 16-bit indices that
    // widen to 32 bits at the first index outside 0 to 65535 (those handed out are kept).
    void allocate(int n);
    // Hands out the next triangle as (a, b, c); false when the list is full.
    bool add(int a, int b, int c);
    // Index k (0 to 2) of the handed-out triangle j.
    int index(int j, int k) const {
        const int i = 3 * j + k;
        return m_narrow ? m_narrow[i] : m_wide[i];
    }
    // Whole triangles handed out, within the block: `used` and `capacity` are public, and
    // a count edited by hand never takes a walk or an add past the indices allocated.
    int handedOut() const { return (used < 0 ? 0 : used < m_size ? used : m_size) / 3; }
    // The indices are 16-bit (else 32-bit) values.
    bool isNarrow() const { return m_narrow != nullptr; }
    // The block from triangle j on, as GL reads it.
    const void* start(int j) const {
        return m_narrow ? static_cast<const void*>(m_narrow.get() + 3 * j)
                        : static_cast<const void*>(m_wide.get() + 3 * j);
    }
    void release();

private:
    // The indices handed out, and room for the rest, as 32-bit values.
    void widen();

    std::unique_ptr<std::uint16_t[]> m_narrow;
    std::unique_ptr<int[]> m_wide;
    int m_size = 0;  // indices in the block
};
