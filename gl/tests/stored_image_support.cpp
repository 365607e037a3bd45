// Image files written byte by byte (see the header), and the image library's encoder.
#include "gl/tests/stored_image_support.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include <zlib.h>

#include <magick/MagickCore.h>

namespace stored {

namespace {

// Keeps only the low 8 bits, so callers may pass wider values and shifted words without masking.
void put8(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
}
// Little-endian: low byte first, so 0x1234 becomes the bytes 34 12.
void putLE16(std::string& s, unsigned v) {
    put8(s, v);
    put8(s, v >> 8);
}
// Low 16 bits first, each half itself little-endian, so 0x11223344 becomes 44 33 22 11.
void putLE32(std::string& s, std::uint32_t v) {
    putLE16(s, v & 0xffff);
    putLE16(s, v >> 16);
}
// Big-endian: high byte first, so 0x1234 becomes the bytes 12 34.
void putBE16(std::string& s, unsigned v) {
    put8(s, v >> 8);
    put8(s, v);
}
void putBE32(std::string& s, std::uint32_t v) {
    putBE16(s, v >> 16);
    putBE16(s, v & 0xffff);
}
// Red, green, blue and alpha of a pixel of any channel count.
void rgbaOf(const Picture& p, int x, int y, unsigned char out[4]) {
    // A one-channel pixel is grey, copied into red, green and blue. Any picture without a fourth
    // channel gets opaque alpha 255.
    const unsigned char* q = p.at(x, y);
    if (p.channels == 1) {
        out[0] = out[1] = out[2] = q[0];
        out[3] = 255;
    } else {
        out[0] = q[0];
        out[1] = q[1];
        out[2] = q[2];
        out[3] = p.channels == 4 ? q[3] : 255;
    }
}
// A pixel as blue, green, red and alpha bytes (32-bit pixels of ICO and DDS).
void putBgra(std::string& s, const Picture& p, int x, int y) {
    unsigned char v[4];
    rgbaOf(p, x, y, v);
    // Byte order swapped from RGBA: index 2 (red) goes third and blue goes first.
    put8(s, v[2]);
    put8(s, v[1]);
    put8(s, v[0]);
    put8(s, v[3]);
}

}  // namespace

// For each stored pixel, finds the displayed pixel that ends up there and copies it. Orientations
// 5 to 8 swap width and height. Any other value (0, 1 or out of range) copies unchanged. Example:
// with orientation 6 and a 4 x 2 picture, the stored grid is 2 x 4 (W 2, H 4), and stored (0, 0)
// takes dx = H - 1 - 0 = 3, dy = 0, the shown picture's pixel (3, 0).
Picture storedForOrientation(const Picture& p, int orientation) {
    const bool swap = orientation >= 5 && orientation <= 8;
    Picture s;
    s.channels = p.channels;
    s.width = swap ? p.height : p.width;
    s.height = swap ? p.width : p.height;
    // Only the arrangement changes, so the byte count equals the source's.
    s.px.resize(p.px.size());
    const int W = s.width, H = s.height;
    for (int sy = 0; sy < H; ++sy)
        for (int sx = 0; sx < W; ++sx) {
            int dx = sx, dy = sy;  // where the stored pixel shows
            switch (orientation) {
                case 2: dx = W - 1 - sx; break;
                case 3: dx = W - 1 - sx; dy = H - 1 - sy; break;
                case 4: dy = H - 1 - sy; break;
                case 5: dx = sy; dy = sx; break;
                case 6: dx = H - 1 - sy; dy = sx; break;
                case 7: dx = H - 1 - sy; dy = W - 1 - sx; break;
                case 8: dx = sy; dy = W - 1 - sx; break;
                default: break;
            }
            // The stored grid is row-major with `channels` bytes per pixel, so pixel (sx, sy)
            // starts at (sy * W + sx) * channels.
            std::memcpy(&s.px[(std::size_t(sy) * W + sx) * s.channels], p.at(dx, dy), std::size_t(s.channels));
        }
    return s;
}

// Writes an 18-byte header, then pixels in blue, green, red (and alpha) order. Image type 10 means
// run-length and 2 means raw. Bits 0x20 and 0x10 of origin choose the row and column order and are
// copied into the descriptor byte, which also gets 8 when there is alpha. Pictures without four
// channels become 24-bit.
std::string tga(const Picture& p, int origin, bool runLength) {
    const bool alpha = p.channels == 4;
    std::string s;
    // Both bytes are zero: no ID field and no colour map, so the five colour map bytes that follow
    // are zero too.
    put8(s, 0);
    put8(s, 0);
    put8(s, runLength ? 10 : 2);
    for (int i = 0; i < 5; ++i) put8(s, 0);
    // The image's x and y origin, both zero.
    putLE16(s, 0);
    putLE16(s, 0);
    putLE16(s, unsigned(p.width));
    putLE16(s, unsigned(p.height));
    put8(s, alpha ? 32 : 24);
    put8(s, unsigned(origin & 0x30) | (alpha ? 8u : 0u));
    const int bytes = alpha ? 4 : 3;
    for (int r = 0; r < p.height; ++r) {
        // Without bit 0x20 rows are written bottom row first. With it they go top row first.
        const int y = (origin & 0x20) ? r : p.height - 1 - r;
        std::vector<std::string> row;
        for (int c = 0; c < p.width; ++c) {
            // Bit 0x10 writes each row right to left.
            const int x = (origin & 0x10) ? p.width - 1 - c : c;
            unsigned char v[4];
            rgbaOf(p, x, y, v);
            // Each pixel is built as its own string so whole pixels can be compared for runs
            // below.
            std::string px = {char(v[2]), char(v[1]), char(v[0])};
            if (alpha) px.push_back(char(v[3]));
            row.push_back(px);
        }
        if (!runLength) {
            for (const auto& px : row) s += px;
            continue;
        }
        // Runs of equal pixels as run packets, the rest as raw packets, within the row.
        std::size_t i = 0;
        // A run packet (0x80 | count - 1, one pixel) covers 2 to 128 equal pixels. A raw packet
        // (count - 1, then the pixels) stops before any pair of equal neighbours so they can start
        // a run. Example row A A A B C C: 0x82 A, then B with header 0x00, then 0x81 C.
        while (i < row.size()) {
            std::size_t run = 1;
            while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
            if (run > 1) {
                put8(s, 0x80 | unsigned(run - 1));
                s += row[i];
                i += run;
                continue;
            }
            std::size_t raw = 1;
            while (i + raw < row.size() && raw < 128 && !(i + raw + 1 < row.size() && row[i + raw] == row[i + raw + 1]))
                ++raw;
            put8(s, unsigned(raw - 1));
            for (std::size_t k = 0; k < raw; ++k) s += row[i + k];
            i += raw;
        }
    }
    (void)bytes;
    return s;
}

// Writes a TIFF file in one uncompressed strip, with the IFD at offset 8. After the IFD, and only
// for more than two channels, comes the bits-per-sample array of 16-bit eights, then the
// interleaved pixels. Each entry is 12 bytes: tag, type (3 for 16-bit, 4 for 32-bit), count and a
// 4-byte value field. With three channels and 11 entries, extra = 8 + 2 + 132 + 4 = 146 and pixels
// start at 146 + 6 = 152.
std::string tiff(const Picture& p, int orientation, bool bigEndian, int photometric) {
    const Picture st = storedForOrientation(p, orientation);
    auto p16 = [&](std::string& s, unsigned v) { bigEndian ? putBE16(s, v) : putLE16(s, v); };
    auto p32 = [&](std::string& s, std::uint32_t v) { bigEndian ? putBE32(s, v) : putLE32(s, v); };
    struct Entry {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    const unsigned ch = unsigned(st.channels);
    const std::uint32_t dataBytes = std::uint32_t(st.px.size());
    std::vector<Entry> entries = {{256, 4, 1, std::uint32_t(st.width)},
                                  {257, 4, 1, std::uint32_t(st.height)},
                                  {258, 3, ch, 8},
                                  {259, 3, 1, 1},
                                  {262, 3, 1, photometric ? unsigned(photometric) : ch == 1 ? 1u : 2u},
                                  {273, 4, 1, 0},  // the strip offset, set below
                                  {274, 3, 1, std::uint32_t(orientation)},
                                  {277, 3, 1, ch},
                                  {278, 4, 1, std::uint32_t(st.height)},
                                  {279, 4, 1, dataBytes},
                                  {284, 3, 1, 1}};
    // The fourth channel is declared as unassociated, so colour samples are not premultiplied by
    // alpha.
    if (ch == 4) entries.push_back({338, 3, 1, 2});  // unassociated alpha
    const std::uint32_t ifd = 8;
    const std::uint32_t extra = ifd + 2 + 12 * std::uint32_t(entries.size()) + 4;  // bits per sample, when > 2
    const std::uint32_t data = extra + (ch > 2 ? 2 * ch : 0);
    std::string s = bigEndian ? "MM" : "II";
    p16(s, 42);
    p32(s, ifd);
    p16(s, unsigned(entries.size()));
    for (Entry e : entries) {
        // The strip offset is only known once the entry count, which the optional alpha entry
        // changes, has fixed the layout.
        if (e.tag == 273) e.value = data;
        p16(s, e.tag);
        p16(s, e.type);
        p32(s, e.count);
        // Several 16-bit counts don't fit the 4-byte value field, so the field holds the offset of
        // the array written after the IFD.
        if (e.tag == 258 && ch > 2) {
            p32(s, extra);
        } else if (e.type == 3) {
            p16(s, e.value);
            p16(s, 0);
        } else {
            p32(s, e.value);
        }
    }
    // A next-IFD offset of zero ends the chain after this single image.
    p32(s, 0);
    if (ch > 2)
        for (unsigned i = 0; i < ch; ++i) p16(s, 8);
    s.append(reinterpret_cast<const char*>(st.px.data()), st.px.size());
    return s;
}

// ---- JPEG ----

namespace {

// encodeAc reads c[kZigzag[k]], so entry k gives the natural-order position (row * 8 + column) of
// the k-th coefficient sent.
const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                         41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                         30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Huffman tables with codes of one length: 12 DC categories of 4 bits, and the 162 AC
// symbols (end of block, sixteen zeros, and run/size pairs) of 8 bits each.
struct JpegTables {
    // The code of an AC symbol is its index in acSymbols. With one code length, canonical Huffman
    // numbering gives codes 0, 1, 2 … in the order the symbols appear in the table, so the table
    // written in jpeg and this map agree.
    std::map<int, int> acCode;  // symbol -> code
    std::vector<int> acSymbols;
    // 2 + 16 * 10 = 162 symbols, which fits the 256 codes of 8 bits.
    JpegTables() {
        acSymbols.push_back(0x00);
        acSymbols.push_back(0xf0);
        for (int run = 0; run < 16; ++run)
            for (int size = 1; size <= 10; ++size) acSymbols.push_back((run << 4) | size);
        for (std::size_t i = 0; i < acSymbols.size(); ++i) acCode[acSymbols[i]] = int(i);
    }
};

// Packs bits most significant first into m_acc and appends each finished byte to the output string
// it refers to. The string must outlive the writer, and other bytes must not be appended between
// bits and flush.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : m_out(out) {}
    // Sends the low count bits of value, highest first: bits(5, 4) sends 0, 1, 0, 1.
    void bits(unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_acc = (m_acc << 1) | ((value >> i) & 1u);
            if (++m_n == 8) emit();
        }
    }
    // Pads the last partial byte with 1 bits, as JPEG expects before a marker. With no partial
    // byte it writes nothing.
    void flush() {
        while (m_n != 0) bits(1, 1);
    }

private:
    void emit() {
        m_out.push_back(static_cast<char>(m_acc));
        // A 0xff data byte is followed by a zero byte so a decoder does not read it as the start
        // of a marker.
        if (m_acc == 0xff) m_out.push_back('\0');
        m_acc = 0;
        m_n = 0;
    }
    std::string& m_out;
    unsigned m_acc = 0;
    int m_n = 0;
};

// Counts the bits of the absolute value: 0 gives 0, 1 gives 1, -3 gives 2, 255 gives 8.
int categoryOf(int v) {
    int a = v < 0 ? -v : v, n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

// Negative values are sent as v + 2^size - 1, the low size bits of their ones' complement. With
// size 2, -3 gives 00 and 3 gives 11, while -1 with size 1 gives 0.
void putValue(BitWriter& w, int v, int size) {
    if (size == 0) return;
    w.bits(unsigned(v < 0 ? v + (1 << size) - 1 : v), size);
}

// The length field counts its own two bytes, so a 65-byte body gets length 67.
void segment(std::string& s, unsigned marker, const std::string& body) {
    put8(s, 0xff);
    put8(s, marker);
    putBE16(s, unsigned(body.size() + 2));
    s += body;
}

// The quantised (quantiser 1) coefficients of every 8 x 8 block of one channel, blocks in
// raster order, coefficients in natural order; the picture's edge pixels pad the blocks.
std::vector<std::vector<int>> blocksOf(const Picture& p, int channel) {
    // Counts are rounded up: a 10-pixel-wide picture has 2 block columns.
    const int bw = (p.width + 7) / 8, bh = (p.height + 7) / 8;
    std::vector<std::vector<int>> out;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            double f[8][8];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Positions past the edge are clamped to the last column or row, repeating
                    // edge pixels.
                    const int px = std::min(bx * 8 + x, p.width - 1), py = std::min(by * 8 + y, p.height - 1);
                    // Samples are shifted from 0..255 to -128..127 before the transform.
                    f[y][x] = double(p.at(px, py)[channel]) - 128.0;
                }
            std::vector<int> c(64);
            bool uniform = true;
            for (int i = 1; i < 64 && uniform; ++i) uniform = f[i / 8][i % 8] == f[0][0];
            if (uniform) {  // only the mean: quick for large pictures of flat blocks
                // For a flat block every AC term is zero, and the general formula gives 0.25 * 0.5
                // * 64 * f = 8 * f. A black block (f = -128) therefore gets DC -1024.
                c[0] = int(std::lround(8 * f[0][0]));
                out.push_back(c);
                continue;
            }
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            sum += f[y][x] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                    // The zero-frequency basis gets the 1/sqrt(2) factor of the standard 8 x 8
                    // DCT.
                    const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                    // The quantiser is 1, matching the all-ones table in jpeg, so quantising is
                    // only rounding.
                    c[std::size_t(v * 8 + u)] = int(std::lround(0.25 * cu * cv * sum));
                }
            out.push_back(c);
        }
    return out;
}

// Walks coefficients 1 to 63 in zigzag order, counting zeros. Before each nonzero value it sends
// one 0xf0 symbol per 16 pending zeros. It then sends symbol (run << 4 | size) and the value's
// bits. Trailing zeros end with symbol 0x00, and a nonzero last coefficient needs none. Example:
// zigzag values 0, 0, 5 and the rest zero send 0x23, then 101, then 0x00.
void encodeAc(BitWriter& w, const JpegTables& t, const std::vector<int>& c) {
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = c[std::size_t(kZigzag[k])];
        if (v == 0) {
            ++run;
            continue;
        }
        while (run > 15) {
            w.bits(unsigned(t.acCode.at(0xf0)), 8);
            run -= 16;
        }
        const int size = categoryOf(v);
        w.bits(unsigned(t.acCode.at((run << 4) | size)), 8);
        putValue(w, v, size);
        run = 0;
    }
    if (run > 0) w.bits(unsigned(t.acCode.at(0x00)), 8);
}

// The DC table maps category n to the 4-bit code n, so the category is written as its own code,
// followed by the difference's bits.
void encodeDc(BitWriter& w, int diff) {
    const int size = categoryOf(diff);
    w.bits(unsigned(size), 4);
    putValue(w, diff, size);
}

}  // namespace

// Writes the start marker, an optional Exif segment, the Adobe segment for colour and one all-ones
// quantisation table. Then come the frame header, the DC and AC Huffman tables, then the scans and
// the end marker. A one-channel picture gives one grey component. Any other picture gives three
// components read from channels 0 to 2, and the fourth channel is not written.
std::string jpeg(const Picture& shown, int orientation, bool progressive) {
    const Picture p = storedForOrientation(shown, orientation);
    const JpegTables tables;
    const int nc = p.channels == 1 ? 1 : 3;
    std::string s;
    put8(s, 0xff);
    put8(s, 0xd8);
    // The Exif body holds a little-endian TIFF header whose IFD sits at offset 8 from that header.
    // The IFD has one 16-bit entry carrying the orientation, and its next-IFD offset is zero.
    if (orientation != 0) {
        std::string exif("Exif\0\0II*\0", 10);
        putLE32(exif, 8);
        putLE16(exif, 1);
        putLE16(exif, 0x0112);
        putLE16(exif, 3);
        putLE32(exif, 1);
        putLE16(exif, unsigned(orientation));
        putLE16(exif, 0);
        putLE32(exif, 0);
        segment(s, 0xe1, exif);
    }
    if (nc == 3) {
        // Adobe's marker with transform 0: the channels are red, green and blue as stored.
        std::string adobe("Adobe", 5);
        putBE16(adobe, 100);
        putBE16(adobe, 0);
        putBE16(adobe, 0);
        put8(adobe, 0);
        segment(s, 0xee, adobe);
    }
    // Table 0 with 8-bit entries, all 1, so coefficients are stored as blocksOf rounded them.
    std::string dqt(1, '\0');
    dqt.append(64, '\1');
    segment(s, 0xdb, dqt);
    // 8-bit samples, then height, width and the component count. Each component gets its id,
    // sampling 0x11 (no subsampling, so one block per component per MCU) and quantisation table 0.
    std::string sof;
    put8(sof, 8);
    putBE16(sof, unsigned(p.height));
    putBE16(sof, unsigned(p.width));
    put8(sof, unsigned(nc));
    const char ids[3] = {'R', 'G', 'B'};
    for (int c = 0; c < nc; ++c) {
        put8(sof, nc == 1 ? 1u : unsigned(ids[c]));
        put8(sof, 0x11);
        put8(sof, 0);
    }
    segment(s, progressive ? 0xc2 : 0xc0, sof);
    // DC table 0: twelve codes of length 4 (the count at index 3) for categories 0 to 11.
    std::string dht;
    put8(dht, 0x00);
    for (int i = 0; i < 16; ++i) put8(dht, i == 3 ? 12 : 0);
    for (int v = 0; v < 12; ++v) put8(dht, unsigned(v));
    // AC table 0: all 162 symbols with codes of length 8 (the count at index 7), in acSymbols
    // order.
    put8(dht, 0x10);
    for (int i = 0; i < 16; ++i) put8(dht, i == 7 ? unsigned(tables.acSymbols.size()) : 0);
    for (int v : tables.acSymbols) put8(dht, unsigned(v));
    segment(s, 0xc4, dht);

    std::vector<std::vector<std::vector<int>>> blocks;
    for (int c = 0; c < nc; ++c) blocks.push_back(blocksOf(p, c));
    // Every channel has the same size, so all channels have this many blocks.
    const std::size_t count = blocks[0].size();
    // Every component uses DC and AC table 0. ss and se bound the spectral range, and the last
    // byte is 0: no successive approximation.
    auto scanHeader = [&](const std::vector<int>& comps, int ss, int se) {
        std::string sos;
        put8(sos, unsigned(comps.size()));
        for (int c : comps) {
            put8(sos, nc == 1 ? 1u : unsigned(ids[c]));
            put8(sos, 0x00);
        }
        put8(sos, unsigned(ss));
        put8(sos, unsigned(se));
        put8(sos, 0);
        segment(s, 0xda, sos);
    };
    std::vector<int> all;
    for (int c = 0; c < nc; ++c) all.push_back(c);
    // Baseline: one interleaved scan. Each block of each component codes its DC as the difference
    // from the same component's previous block, starting from zero, then its AC terms.
    if (!progressive) {
        scanHeader(all, 0, 63);
        BitWriter w(s);
        std::vector<int> pred(std::size_t(nc), 0);
        for (std::size_t b = 0; b < count; ++b)
            for (int c = 0; c < nc; ++c) {
                const std::vector<int>& blk = blocks[std::size_t(c)][b];
                encodeDc(w, blk[0] - pred[std::size_t(c)]);
                pred[std::size_t(c)] = blk[0];
                encodeAc(w, tables, blk);
            }
        // The scan must end on a byte boundary before the next marker.
        w.flush();
    } else {
        // The DC of every channel first, then each channel's AC coefficients in a scan of its own.
        scanHeader(all, 0, 0);
        {
            BitWriter w(s);
            std::vector<int> pred(std::size_t(nc), 0);
            for (std::size_t b = 0; b < count; ++b)
                for (int c = 0; c < nc; ++c) {
                    const int dc = blocks[std::size_t(c)][b][0];
                    encodeDc(w, dc - pred[std::size_t(c)]);
                    pred[std::size_t(c)] = dc;
                }
            w.flush();
        }
        for (int c = 0; c < nc; ++c) {
            scanHeader({c}, 1, 63);
            BitWriter w(s);
            for (std::size_t b = 0; b < count; ++b) encodeAc(w, tables, blocks[std::size_t(c)][b]);
            w.flush();
        }
    }
    // End-of-image marker.
    put8(s, 0xff);
    put8(s, 0xd9);
    return s;
}

// ---- PSD ----

namespace {

// PackBits: a run of 2 to 128 equal bytes gets header 257 - run, the negative count minus one as a
// signed byte (3 gives 254). A literal stretch gets header count - 1 and stops before a repeated
// pair. Example: 7 7 7 9 gives FE 07 00 09.
std::string packBits(const unsigned char* p, std::size_t n) {
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        if (run >= 2) {
            put8(out, unsigned(257 - run) & 0xff);
            put8(out, p[i]);
            i += run;
            continue;
        }
        std::size_t lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && p[i + lit] == p[i + lit + 1])) ++lit;
        put8(out, unsigned(lit - 1));
        out.append(reinterpret_cast<const char*>(p + i), lit);
        i += lit;
    }
    return out;
}

// One channel plane of the picture (0 red, 1 green, 2 blue, 3 alpha), rows top first.
std::vector<unsigned char> planeOf(const Picture& p, int channel) {
    std::vector<unsigned char> out;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned char v[4];
            rgbaOf(p, x, y, v);
            out.push_back(v[channel]);
        }
    return out;
}

}  // namespace

// Writes the PSD header (version 1, 8-bit channels, mode 3) and an empty colour mode section. Then
// come the image resources, an optional one-layer section and the merged picture as planes in red,
// green, blue, alpha order. The merged data is raw, or PackBits when runLength is set. The layer
// must have the picture's size, since its rectangle and channel lengths come from p but its planes
// from *layer.
std::string psd(const Picture& p, bool runLength, const Picture* layer, bool mergedIsReal) {
    const int ch = p.channels == 4 ? 4 : 3;
    std::string s = "8BPS";
    putBE16(s, 1);
    s.append(6, '\0');
    putBE16(s, unsigned(ch));
    putBE32(s, std::uint32_t(p.height));
    putBE32(s, std::uint32_t(p.width));
    putBE16(s, 8);
    putBE16(s, 3);
    putBE32(s, 0);  // no colour mode data
    std::string resources;
    if (!mergedIsReal) {
        // Version information: the merged picture is not the real one.
        std::string data;
        // Version 1, then the has-real-merged-data byte 0 that carries the comment above.
        putBE32(data, 1);
        put8(data, 0);
        putBE32(data, 0);  // writer's name, empty
        putBE32(data, 0);  // reader's name, empty
        // File version 1, then padding to an even length.
        putBE32(data, 1);
        if (data.size() % 2) put8(data, 0);
        resources += "8BIM";
        putBE16(resources, 0x0421);
        // The resource name is an empty Pascal string: a zero length byte plus one pad byte.
        putBE16(resources, 0);  // empty name, padded
        putBE32(resources, std::uint32_t(data.size()));
        resources += data;
    }
    putBE32(s, std::uint32_t(resources.size()));
    s += resources;
    std::string layers;
    if (layer) {
        std::string info;
        // One layer; counted negative, the merged picture's fourth channel is its transparency.
        putBE16(info, ch == 4 ? 0xffffu : 1u);
        // The layer rectangle: top 0, left 0, bottom height, right width.
        putBE32(info, 0);
        putBE32(info, 0);
        putBE32(info, std::uint32_t(p.height));
        putBE32(info, std::uint32_t(p.width));
        putBE16(info, unsigned(ch));
        const std::uint32_t planeBytes = std::uint32_t(p.width) * std::uint32_t(p.height);
        for (int c = 0; c < ch; ++c) {
            // Channel ids 0 to 2 for colour, 0xffff (-1) for transparency. Each length adds 2 for
            // the channel's own compression field.
            putBE16(info, c == 3 ? 0xffffu : unsigned(c));
            putBE32(info, planeBytes + 2);
        }
        info += "8BIMnorm";
        // Opacity 255, then clipping, flags and filler bytes, all zero.
        put8(info, 255);
        put8(info, 0);
        put8(info, 0);
        put8(info, 0);
        std::string extra;
        // Layer mask and blending ranges are both empty. The name is a Pascal string "Layer"
        // padded to a multiple of 4 bytes (1 + 5 = 6, so 8).
        putBE32(extra, 0);
        putBE32(extra, 0);
        extra += std::string("\x05Layer\0\0", 8);
        putBE32(info, std::uint32_t(extra.size()));
        info += extra;
        for (int c = 0; c < ch; ++c) {
            // Compression 0: each layer channel is stored raw.
            putBE16(info, 0);
            const std::vector<unsigned char> plane = planeOf(*layer, c);
            info.append(reinterpret_cast<const char*>(plane.data()), plane.size());
        }
        // The layer info section is kept at an even length.
        if (info.size() % 2) put8(info, 0);
        putBE32(layers, std::uint32_t(info.size()));
        layers += info;
        putBE32(layers, 0);  // no global layer mask
    }
    putBE32(s, std::uint32_t(layers.size()));
    s += layers;
    // Compression of the merged picture: 1 for PackBits, 0 for raw.
    putBE16(s, runLength ? 1 : 0);
    std::vector<std::vector<unsigned char>> planes;
    for (int c = 0; c < ch; ++c) {
        std::vector<unsigned char> plane = planeOf(p, c);
        // When the merged picture is marked unreal, it is stored all 255, so only the layer holds
        // the picture.
        if (!mergedIsReal) std::fill(plane.begin(), plane.end(), 255);
        planes.push_back(plane);
    }
    // A transparent merged picture is kept blended over white, as painting programs store it.
    if (ch == 4 && layer && mergedIsReal)
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < planes[std::size_t(c)].size(); ++i) {
                const unsigned a = planes[3][i], v = planes[std::size_t(c)][i];
                // value * alpha + 255 * (255 - alpha), rounded by adding 127. Example: value 0
                // with alpha 128 gives (32385 + 127) / 255 = 127. Alpha 255 keeps the value, and
                // alpha 0 gives 255.
                planes[std::size_t(c)][i] = static_cast<unsigned char>((v * a + 255 * (255 - a) + 127) / 255);
            }
    if (!runLength) {
        for (const auto& plane : planes) s.append(reinterpret_cast<const char*>(plane.data()), plane.size());
        return s;
    }
    // Byte counts of every packed row come first as 16-bit big-endian numbers, then the rows, both
    // in channel-major order (all rows of red, then green and so on).
    std::vector<std::string> rows;
    for (const auto& plane : planes)
        for (int y = 0; y < p.height; ++y) rows.push_back(packBits(&plane[std::size_t(y) * p.width], std::size_t(p.width)));
    for (const auto& r : rows) putBE16(s, unsigned(r.size()));
    for (const auto& r : rows) s += r;
    return s;
}

std::string pcx(const Picture& p) {
    // Bytes per line are rounded up to even: width 5 gives 6. The pad byte stays 0.
    const unsigned bytesPerLine = unsigned(p.width + 1) / 2 * 2;
    std::string s;
    // A 128-byte header: version 5, run-length encoding 1 and 8 bits per plane. Window 0,0 to
    // width-1,height-1 at 72 dpi, an empty 48-byte palette, 3 planes, the line length, palette
    // info 1, then filler.
    put8(s, 10);
    put8(s, 5);
    put8(s, 1);
    put8(s, 8);
    putLE16(s, 0);
    putLE16(s, 0);
    putLE16(s, unsigned(p.width - 1));
    putLE16(s, unsigned(p.height - 1));
    putLE16(s, 72);
    putLE16(s, 72);
    s.append(48, '\0');
    put8(s, 0);
    put8(s, 3);
    putLE16(s, bytesPerLine);
    putLE16(s, 1);
    putLE16(s, 0);
    putLE16(s, 0);
    s.append(54, '\0');
    // Each scanline is stored as three plane lines (red, green, blue), each encoded separately so
    // runs never cross planes.
    for (int y = 0; y < p.height; ++y)
        for (int c = 0; c < 3; ++c) {
            std::vector<unsigned char> line(bytesPerLine, 0);
            for (int x = 0; x < p.width; ++x) {
                unsigned char v[4];
                rgbaOf(p, x, y, v);
                line[std::size_t(x)] = v[c];
            }
            std::size_t i = 0;
            while (i < line.size()) {
                std::size_t run = 1;
                while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
                // A count byte has its top two bits set and a 6-bit count (at most 63). A single
                // byte of 0xc0 or more must be written as a run of 1, or it would be read as a
                // count: 0xc5 alone gives C1 C5.
                if (run > 1 || line[i] >= 0xc0) put8(s, 0xc0 | unsigned(run));
                put8(s, line[i]);
                i += run;
            }
        }
    return s;
}

// Writes a 6-byte header, a 16-byte directory entry per picture, then each picture as a 40-byte
// bitmap header and its pixels. The height in that header is doubled because it covers the colour
// pixels and the AND mask. Pixels are 32-bit BGRA, bottom row first, followed by an all-zero AND
// mask.
std::string ico(const std::vector<Picture>& pictures) {
    std::string s;
    putLE16(s, 0);
    putLE16(s, 1);
    putLE16(s, unsigned(pictures.size()));
    std::vector<std::string> images;
    for (const Picture& p : pictures) {
        std::string img;
        // Mask rows are 1 bit per pixel padded to 4 bytes: width 16 gives (16 + 31) / 32 * 4 = 4.
        const std::uint32_t maskRow = std::uint32_t((p.width + 31) / 32 * 4);
        putLE32(img, 40);
        putLE32(img, std::uint32_t(p.width));
        putLE32(img, std::uint32_t(p.height * 2));
        putLE16(img, 1);
        putLE16(img, 32);
        putLE32(img, 0);
        putLE32(img, std::uint32_t(p.width * p.height * 4) + maskRow * std::uint32_t(p.height));
        for (int i = 0; i < 4; ++i) putLE32(img, 0);
        for (int y = p.height - 1; y >= 0; --y)
            for (int x = 0; x < p.width; ++x) putBgra(img, p, x, y);
        img.append(std::size_t(maskRow) * std::size_t(p.height), '\0');
        images.push_back(img);
    }
    // The first picture's data follows the header and all directory entries, so with two pictures
    // it starts at byte 38.
    std::uint32_t offset = 6 + 16 * std::uint32_t(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // A size of 256 or more is written as 0, the value readers take as 256.
        put8(s, pictures[i].width >= 256 ? 0 : unsigned(pictures[i].width));
        put8(s, pictures[i].height >= 256 ? 0 : unsigned(pictures[i].height));
        put8(s, 0);
        put8(s, 0);
        putLE16(s, 1);
        putLE16(s, 32);
        putLE32(s, std::uint32_t(images[i].size()));
        putLE32(s, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& img : images) s += img;
    return s;
}

// Builds an XPM palette of the distinct RGB values, ignoring alpha. Each value is numbered in
// order of first appearance, since emplace keeps the existing number for a repeat. Up to 64
// colours use one character per pixel and more use two. The colour lines come out in key order,
// but each line's code comes from its own number, so the pixel rows match.
std::string xpm(const Picture& p) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#";
    std::map<std::uint32_t, std::size_t> colours;
    std::vector<std::size_t> index;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned char v[4];
            rgbaOf(p, x, y, v);
            const std::uint32_t key = (std::uint32_t(v[0]) << 16) | (std::uint32_t(v[1]) << 8) | v[2];
            index.push_back(colours.emplace(key, colours.size()).first->second);
        }
    const int cpp = colours.size() <= 64 ? 1 : 2;
    auto code = [&](std::size_t i) {
        return cpp == 1 ? std::string(1, kChars[i]) : std::string{kChars[i / 64 % 64], kChars[i % 64]};
    };
    char head[64];
    // The values line: width, height, colour count and characters per pixel.
    std::snprintf(head, sizeof head, "\"%d %d %zu %d\",\n", p.width, p.height, colours.size(), cpp);
    std::string s = std::string("/* XPM */\nstatic char *picture[] = {\n") + head;
    for (const auto& [key, i] : colours) {
        char line[32];
        std::snprintf(line, sizeof line, " c #%06X\",\n", unsigned(key));
        s += "\"" + code(i) + line;
    }
    for (int y = 0; y < p.height; ++y) {
        s += "\"";
        for (int x = 0; x < p.width; ++x) s += code(index[std::size_t(y) * std::size_t(p.width) + std::size_t(x)]);
        // The last row has no trailing comma before the closing brace.
        s += y + 1 < p.height ? "\",\n" : "\"\n";
    }
    return s + "};\n";
}

// Writes a 124-byte DDS header with an uncompressed 32-bit pixel format, then every level's pixels
// as BGRA, largest first. With mipmaps, each level halves the previous one (never below 1) until 1
// x 1. A 5 x 3 picture gives 5 x 3, 2 x 1 and 1 x 1, three levels.
std::string dds(const Picture& p, bool mipmaps) {
    std::vector<Picture> levels = {p};
    while (mipmaps && (levels.back().width > 1 || levels.back().height > 1)) {
        const Picture& a = levels.back();
        Picture b;
        b.channels = 4;
        b.width = std::max(1, a.width / 2);
        b.height = std::max(1, a.height / 2);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        unsigned char v[4];
                        // A 2 x 2 box average with coordinates clamped to the source edge, rounded
                        // by adding 2. Later levels always have four channels, while level 0 is
                        // read through rgbaOf.
                        rgbaOf(a, std::min(2 * x + (k & 1), a.width - 1), std::min(2 * y + (k >> 1), a.height - 1), v);
                        sum += v[c];
                    }
                    b.px.push_back(static_cast<unsigned char>((sum + 2) / 4));
                }
        levels.push_back(b);
    }
    std::string s = "DDS ";
    putLE32(s, 124);
    putLE32(s, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | (mipmaps ? 0x20000u : 0u));
    putLE32(s, std::uint32_t(p.height));
    putLE32(s, std::uint32_t(p.width));
    // The pitch is the byte length of a 4-byte-per-pixel row.
    putLE32(s, std::uint32_t(p.width * 4));
    putLE32(s, 0);
    putLE32(s, mipmaps ? std::uint32_t(levels.size()) : 0u);
    for (int i = 0; i < 11; ++i) putLE32(s, 0);
    putLE32(s, 32);
    putLE32(s, 0x41);
    putLE32(s, 0);
    putLE32(s, 32);
    // BGRA bytes read as a little-endian word put blue in the low byte and alpha in the high byte,
    // hence these masks.
    putLE32(s, 0x00ff0000);
    putLE32(s, 0x0000ff00);
    putLE32(s, 0x000000ff);
    putLE32(s, 0xff000000);
    putLE32(s, 0x1000 | (mipmaps ? 0x400008u : 0u));
    for (int i = 0; i < 4; ++i) putLE32(s, 0);
    for (const Picture& l : levels)
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x) putBgra(s, l, x, y);
    return s;
}

// Writes a 512-byte SGI header with magic 474 and storage 1 for run-length. It uses 1 byte per
// channel, dimension 2 for grey and 3 otherwise, a size and channel count, and a pixel range of 0
// to 255. Raw data follows as whole channels, each bottom row first. A two-channel picture is
// written as three channels.
std::string sgi(const Picture& p, bool runLength) {
    const int z = p.channels == 1 ? 1 : (p.channels == 4 ? 4 : 3);
    std::string s;
    putBE16(s, 474);
    put8(s, runLength ? 1 : 0);
    put8(s, 1);
    putBE16(s, z == 1 ? 2 : 3);
    putBE16(s, unsigned(p.width));
    putBE16(s, unsigned(p.height));
    putBE16(s, unsigned(z));
    putBE32(s, 0);
    putBE32(s, 255);
    s.append(4, '\0');
    s.append(80, '\0');
    putBE32(s, 0);
    s.resize(512, '\0');
    // Rows bottom first, as the format stores them.
    auto rowOf = [&](int c, int r) {
        std::vector<unsigned char> row;
        for (int x = 0; x < p.width; ++x) {
            unsigned char v[4];
            rgbaOf(p, x, p.height - 1 - r, v);
            row.push_back(z == 1 ? v[0] : v[c]);
        }
        return row;
    };
    if (!runLength) {
        for (int c = 0; c < z; ++c)
            for (int r = 0; r < p.height; ++r) {
                const auto row = rowOf(c, r);
                s.append(reinterpret_cast<const char*>(row.data()), row.size());
            }
        return s;
    }
    // Each row becomes packets: a run of 2 to 126 equal bytes is a count byte followed by the
    // value. A literal stretch is 0x80 | count followed by its bytes. The row ends with 0.
    // Example: 5 5 5 1 2 gives 03 05 82 01 02 00.
    std::vector<std::string> rows;
    for (int c = 0; c < z; ++c)
        for (int r = 0; r < p.height; ++r) {
            const auto row = rowOf(c, r);
            std::string out;
            std::size_t i = 0;
            while (i < row.size()) {
                std::size_t run = 1;
                while (i + run < row.size() && run < 127 && row[i + run] == row[i]) ++run;
                if (run >= 2) {
                    put8(out, unsigned(run));
                    put8(out, row[i]);
                    i += run;
                    continue;
                }
                std::size_t lit = 1;
                while (i + lit < row.size() && lit < 127 && !(i + lit + 1 < row.size() && row[i + lit] == row[i + lit + 1]))
                    ++lit;
                put8(out, 0x80 | unsigned(lit));
                out.append(reinterpret_cast<const char*>(&row[i]), lit);
                i += lit;
            }
            put8(out, 0);
            rows.push_back(out);
        }
    // The start table and the length table each have one 4-byte entry per row, in channel-major
    // order. Rows follow them, so with 30 rows the data begins at 512 + 240 = 752.
    const std::size_t tables = 512 + 8 * rows.size();
    std::size_t at = tables;
    std::string starts, lengths;
    for (const auto& r : rows) {
        putBE32(starts, std::uint32_t(at));
        putBE32(lengths, std::uint32_t(r.size()));
        at += r.size();
    }
    s += starts + lengths;
    for (const auto& r : rows) s += r;
    return s;
}

namespace {

// A PNG chunk: data length, then type and data, then the CRC-32 of type and data, computed with
// zlib starting from 0.
void pngChunk(std::string& s, const char* type, const std::string& data) {
    putBE32(s, std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    s += body;
    putBE32(s, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// 13 bytes: width, height, bit depth 8, the colour type, then compression, filter and interlace
// methods, all 0.
std::string ihdr(unsigned width, unsigned height, unsigned colourType) {
    std::string h;
    putBE32(h, width);
    putBE32(h, height);
    put8(h, 8);
    put8(h, colourType);
    put8(h, 0);
    put8(h, 0);
    put8(h, 0);
    return h;
}

}  // namespace

// Colour type 2 (RGB). The single IDAT always holds the compressed form of 16 zero bytes whatever
// the width and height, so only the header carries the size.
std::string pngHeaderOnly(unsigned width, unsigned height) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    pngChunk(s, "IHDR", ihdr(width, height, 2));
    const unsigned char zeros[16] = {};
    uLongf n = compressBound(sizeof zeros);
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, zeros, sizeof zeros);
    z.resize(n);
    pngChunk(s, "IDAT", z);
    pngChunk(s, "IEND", "");
    return s;
}

// Derives each channel from x and y, truncated to 8 bits. At (40, 3), red is 283 & 255 = 27, green
// is 15, blue is 1 ^ 0 = 1 and alpha is 255 - 43 = 212.
void patternRgba(int x, int y, unsigned char out[4]) {
    out[0] = static_cast<unsigned char>(x * 7 + y);
    out[1] = static_cast<unsigned char>(y * 5 + (x >> 8));
    out[2] = static_cast<unsigned char>((x >> 5) ^ (y >> 5));
    out[3] = static_cast<unsigned char>(255 - ((x + y) & 63));
}

// Streams an RGBA PNG row by row, so the whole picture is never held in memory. Each row is a
// filter byte 0 followed by patternRgba pixels and goes through a level-1 deflate stream. Whatever
// deflate outputs is wrapped in its own IDAT chunk. Returns false if opening, deflateInit, any
// write or the final close fails. Once opened, the file is always closed.
bool writeLargePatternPng(const std::string& path, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string head("\x89PNG\r\n\x1a\n", 8);
    pngChunk(head, "IHDR", ihdr(unsigned(width), unsigned(height), 6));
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    ok = ok && deflateInit(&zs, 1) == Z_OK;
    std::vector<unsigned char> row(std::size_t(width) * 4 + 1);
    std::string out(1 << 20, '\0');
    // Loops while deflate fills the whole 1 MiB buffer, since more output may be pending. A partly
    // filled buffer means the input given so far has been taken.
    auto drain = [&](int flush) {
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = uInt(out.size());
            deflate(&zs, flush);
            const std::size_t n = out.size() - zs.avail_out;
            if (n) {
                std::string chunk;
                pngChunk(chunk, "IDAT", out.substr(0, n));
                ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
            }
        } while (zs.avail_out == 0);
    };
    for (int y = 0; ok && y < height; ++y) {
        row[0] = 0;
        for (int x = 0; x < width; ++x) patternRgba(x, y, &row[1 + std::size_t(x) * 4]);
        zs.next_in = row.data();
        zs.avail_in = uInt(row.size());
        drain(Z_NO_FLUSH);
    }
    // Z_FINISH flushes the rest and ends the zlib stream before IEND.
    if (ok) drain(Z_FINISH);
    deflateEnd(&zs);
    std::string tail;
    pngChunk(tail, "IEND", "");
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    return std::fclose(f) == 0 && ok;
}

// Builds a MagickCore image from the 8-bit pixels, with the map "I", "RGB" or "RGBA" chosen by
// channel count. It sets the output format on both the image info and the image, at quality 100,
// applies the options, then encodes to memory. interlace and compress are parsed as MagickCore
// option names, and page as a geometry. Other keys become image options, such as "webp:lossless".
// Returns an empty string if building or encoding fails.
std::string encodedByImageLibrary(const Picture& p, const char* format,
                                  const std::vector<std::pair<std::string, std::string>>& options) {
    MagickCoreGenesis(nullptr, MagickFalse);
    ExceptionInfo* ex = AcquireExceptionInfo();
    const char* map = p.channels == 1 ? "I" : p.channels == 4 ? "RGBA" : "RGB";
    Image* image = ConstituteImage(size_t(p.width), size_t(p.height), map, CharPixel, p.px.data(), ex);
    std::string out;
    if (image) {
        ImageInfo* info = AcquireImageInfo();
        std::strncpy(info->magick, format, MaxTextExtent - 1);
        std::strncpy(image->magick, format, MaxTextExtent - 1);
        info->quality = 100;
        for (const auto& [key, value] : options) {
            if (key == "interlace")
                info->interlace = image->interlace =
                    InterlaceType(ParseCommandOption(MagickInterlaceOptions, MagickFalse, value.c_str()));
            else if (key == "page")
                ParseAbsoluteGeometry(value.c_str(), &image->page);
            else if (key == "compress")
                info->compression = image->compression =
                    CompressionType(ParseCommandOption(MagickCompressOptions, MagickFalse, value.c_str()));
            else
                SetImageOption(info, key.c_str(), value.c_str());
        }
        size_t length = 0;
        void* blob = ImageToBlob(info, image, &length, ex);
        if (blob) {
            // The encoded bytes are copied so MagickCore's buffer can be released at once.
            out.assign(static_cast<const char*>(blob), length);
            RelinquishMagickMemory(blob);
        }
        DestroyImageInfo(info);
        DestroyImage(image);
    }
    DestroyExceptionInfo(ex);
    return out;
}

// Interleaved pixels of the given channel count. Channel 3 falls from 255 by 16 per column and
// repeats every 8 columns (down to 143). Other channels are (x * 37 + y * 11 + c * 71) & 255, so
// (1, 0) has red 37.
Picture patternPicture(int width, int height, int channels) {
    Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p.px.push_back(c == 3 ? static_cast<unsigned char>(255 - (x & 7) * 16)
                                      : static_cast<unsigned char>((x * 37 + y * 11 + c * 71) & 0xff));
    return p;
}

// Encodes the picture in every listed format when called: 25 files, 11 of them through
// encodedByImageLibrary. Both TGA variants, the layered PSD and the other writers here use the
// same picture; the layered PSD passes it as its own layer.
std::vector<FormatFile> everyReadFormat(const Picture& p) {
    std::vector<FormatFile> files = {
        {"png", "a.png", encodedByImageLibrary(p, "PNG")},
        {"png interlaced", "a.png", encodedByImageLibrary(p, "PNG", {{"interlace", "PNG"}})},
        {"jpeg", "a.jpg", jpeg(p)},
        {"jpeg progressive", "a.jpg", jpeg(p, 0, true)},
        {"tiff", "a.tif", tiff(p, 1)},
        {"tiff compressed", "a.tif", encodedByImageLibrary(p, "TIFF", {{"compress", "LZW"}, {"tiff:rows-per-strip", "8"}}), -1},
        // The last data block's end and the trailer.
        {"gif", "a.gif", encodedByImageLibrary(p, "GIF"), 2},
        {"gif interlaced", "a.gif", encodedByImageLibrary(p, "GIF", {{"interlace", "GIF"}}), 2},
        {"bmp", "a.bmp", encodedByImageLibrary(p, "BMP")},
        {"sgi", "a.sgi", sgi(p, false)},
        {"sgi run-length", "a.sgi", sgi(p, true)},
        {"sgi run-length, the image library's", "a.sgi", encodedByImageLibrary(p, "SGI", {{"compress", "RLE"}})},
        {"ppm", "a.ppm", encodedByImageLibrary(p, "PPM")},
        {"tga", "a.tga", tga(p, 0)},
        {"tga run-length", "a.tga", tga(p, 0x20, true)},
        {"psd", "a.psd", psd(p, false)},
        {"psd run-length, layered", "a.psd", psd(p, true, &p)},
        {"webp", "a.webp", encodedByImageLibrary(p, "WEBP", {{"webp:lossless", "true"}})},
        {"dds", "a.dds", dds(p, false)},
        {"dds with mipmaps", "a.dds", dds(p, true)},
        {"pcx", "a.pcx", pcx(p)},
        {"ico", "a.ico", ico({p})},
        {"xpm", "a.xpm", xpm(p), 4},  // the last row's closing quote and the array's end
        {"jp2", "a.jp2", encodedByImageLibrary(p, "JP2")},
        {"j2k", "a.j2k", encodedByImageLibrary(p, "J2K")},
    };
    return files;
}

}  // namespace stored
