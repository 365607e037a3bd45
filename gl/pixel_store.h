// The packed layout of the system's pixel blocks held for the span of one read, draw or
// upload, whatever pixel-store settings and pixel buffer the caller left bound.
#pragma once

// While it lives, the pack (reads) or unpack (draws, uploads) settings place a block's rows
// one after another from its first byte: no row length, skipped rows or pixels, swapped or
// reversed bytes, and no pixel buffer bound (a caller's would take the block's address as
// an offset into it). The alignment is 4, as the system's blocks pad their rows, and stays
// so; the caller's other settings and buffer come back when it ends.
class BgBlockPixelLayout {
public:
    explicit BgBlockPixelLayout(bool pack);
    ~BgBlockPixelLayout();
    BgBlockPixelLayout(const BgBlockPixelLayout&) = delete;
    BgBlockPixelLayout& operator=(const BgBlockPixelLayout&) = delete;

private:
    static constexpr int kSettings = 5;
    void bindBuffer(unsigned buffer) const;
    bool m_pack;
    int m_saved[kSettings] = {};
    int m_buffer = 0;
};
