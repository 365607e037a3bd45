// The binary record of a frame: big-endian id, optional master timecode, the values as
// IEEE single-precision words and a length-prefixed tag block, padded to the file's
// record size.
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "mapping/binary_record.h"
#include "mapping/frame.h"
#include "mapping/sys_var_limits.h"

namespace {

thread_local std::vector<unsigned char> t_record;
// A record handed in from elsewhere, read from here: it may lie in memory the frame holds,
// which the decode clears first.
thread_local std::vector<unsigned char> t_recordCopy;

}  // namespace

int64_t BaFrameTagBlockBytes(const BaFrame& frame) {
    int64_t bytes = 0;
    if (!frame.tags) return 0;
    for (const BaTagPair& pair : *frame.tags) bytes += int64_t(pair.tag.length()) + pair.value.length() + 2;
    return bytes;
}

int64_t BaFrameBinaryBytes(const BaFrame& frame, bool withTimecode) {
    int64_t bytes = 4 + int64_t(frame.count) * 4 + 3 + BaFrameTagBlockBytes(frame);
    if (withTimecode) bytes += frame.masterTimecode.isSet() ? 6 : 1;
    return bytes;
}

bool BaReadRecordBytes(std::istream& in, std::vector<unsigned char>& buf, uint64_t size) {
    // The buffer grows as bytes arrive, so a size from the file allocates no more than
    // the file holds.
    constexpr uint64_t kStep = 1 << 20;
    buf.clear();
    uint64_t got = 0;
    std::streambuf* sb = in.rdbuf();
    while (got < size) {
        uint64_t want = size - got;
        uint64_t room = got < kStep ? kStep : got;
        if (want > room) want = room;
        buf.resize(static_cast<size_t>(got + want));
        std::streamsize n =
            sb ? sb->sgetn(reinterpret_cast<char*>(buf.data() + got), static_cast<std::streamsize>(want)) : 0;
        got += static_cast<uint64_t>(n);
        if (static_cast<uint64_t>(n) < want) {
            buf.resize(static_cast<size_t>(got));
            in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return false;
        }
    }
    return true;
}

bool BaFrame::encodeBinary(unsigned char* rec, int recordSize, bool withTimecode) const {
    if (recordSize < 0 || BaFrameBinaryBytes(*this, withTimecode) > recordSize) return false;
    int pairs = tags ? tags->size() : 0;
    int64_t block = 1 + BaFrameTagBlockBytes(*this);
    if (pairs > 255 || block > 65535) return false;
    // What the reader would refuse or give back otherwise is not encoded.
    if (recordRefused(tags.get(), false, withTimecode, BtGlobalMessages)) return false;
    unsigned char* p = rec;
    BaWriteU32(p, static_cast<uint32_t>(frameId));
    p += 4;
    if (withTimecode) {
        *p++ = masterTimecode.isSet() ? 1 : 0;
        if (masterTimecode.isSet()) {
            BtTimecodeParts parts;
            BtUnpackTimecode(&masterTimecode.get(), &parts);
            *p++ = static_cast<unsigned char>(parts.hour);
            *p++ = static_cast<unsigned char>(parts.minute);
            *p++ = static_cast<unsigned char>(parts.second);
            *p++ = static_cast<unsigned char>(parts.frame);
            *p++ = static_cast<unsigned char>(parts.rate);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(data[i].value)) {
            BtError("System variable %d of frame %d is not a finite number.", i + 1, frameId);
            return false;
        }
    }
    for (int i = 0; i < count; ++i, p += 4) {
        uint32_t bits;
        std::memcpy(&bits, &data[i].value, 4);
        BaWriteU32(p, bits);
    }
    *p++ = static_cast<unsigned char>(block >> 8);
    *p++ = static_cast<unsigned char>(block);
    *p++ = static_cast<unsigned char>(pairs);
    if (tags) {
        for (const BaTagPair& pair : *tags) {
            std::memcpy(p, pair.tag.c_str(), static_cast<size_t>(pair.tag.length()));
            p += pair.tag.length();
            *p++ = 0;
            std::memcpy(p, pair.value.c_str(), static_cast<size_t>(pair.value.length()));
            p += pair.value.length();
            *p++ = 0;
        }
    }
    std::memset(p, 0, static_cast<size_t>(rec + recordSize - p));
    return true;
}

bool BaFrame::writeBinary(std::ostream& out, int recordSize, bool withTimecode) const {
    // A frame the record cannot hold fails the stream, which is what the caller tests.
    if (recordSize < 0) {
        out.setstate(std::ios_base::failbit);
        return false;
    }
    std::vector<unsigned char>& rec = t_record;
    rec.resize(static_cast<size_t>(recordSize));
    if (!encodeBinary(rec.data(), recordSize, withTimecode)) {
        out.setstate(std::ios_base::failbit);
        return false;
    }
    out.write(reinterpret_cast<const char*>(rec.data()), recordSize);
    return !out.fail();
}

bool BaFrame::readBinary(std::istream& in, int numValues, bool withTimecode, int recordSize) {
    clear();
    std::vector<unsigned char>& rec = t_record;
    if (recordSize < 0 || !BaReadRecordBytes(in, rec, static_cast<uint64_t>(recordSize))) {
        BtError("Error reading %d bytes.", recordSize);
        return false;
    }
    return decodeBinary(rec.data(), recordSize, numValues, withTimecode);
}

bool BaFrame::decodeBinary(const unsigned char* rec, int recordSize, int numValues, bool withTimecode) {
    // The reader's own buffer is never the frame's; any other record is copied first.
    if (rec && recordSize > 0 && rec != t_record.data()) {
        t_recordCopy.assign(rec, rec + recordSize);
        rec = t_recordCopy.data();
    }
    clear();
    const unsigned char* p = rec;
    const unsigned char* end = rec + (recordSize > 0 ? recordSize : 0);
    if (end - p < 4) {
        BtError("Unable to read frame id.");
        return false;
    }
    frameId = static_cast<int>(BaReadU32(p));
    p += 4;
    if (frameId < 1 || frameId > BaMaxFrameCount) {
        BtError("Invalid frame id %d.", frameId);
        clear();
        return false;
    }
    if (withTimecode) {
        if (p == end) {
            BtError("Unable to read existence of timecode.");
            return false;
        }
        if (*p++ != 0) {
            static const char* const kParts[] = {"hour", "minute", "second", "frame", "frame_rate"};
            int v[5];
            for (int i = 0; i < 5; ++i) {
                if (p == end) {
                    BtError("Unable to read timecode (%s).", kParts[i]);
                    return false;
                }
                v[i] = *p++;
            }
            BtPackedTimecode tc = 0;
            BtTimecodeParts(v[0], v[1], v[2], v[3], v[4]).pack(&tc);
            masterTimecode.set(tc);
        }
    }
    if (numValues < 0) numValues = 0;
    if ((end - p) / 4 < numValues) {
        // What fits is decoded; the frame is discarded by the caller anyway.
        BtError("Unable to read sys var value.");
        return false;
    }
    setCount(numValues);
    for (int i = 0; i < numValues; ++i, p += 4) {
        uint32_t bits = BaReadU32(p);
        std::memcpy(&data[i].value, &bits, 4);
        // Infinities and NaNs are not values a motion can hold, and no writer writes them.
        if (!std::isfinite(data[i].value)) {
            BtError("Invalid floating point value for system variable %d.", i + 1);
            clear();
            return false;
        }
    }
    if (end - p < 2) return true;
    int block = (p[0] << 8) | p[1];
    p += 2;
    if (end - p < block) return true;
    if (block == 0) {
        BtError("Unable to read the number of tag values.");
        return false;
    }
    const unsigned char* blockEnd = p + block;
    int pairs = *p++;
    // The next NUL-terminated text of the block; false when the block ends first.
    auto cutText = [&](BtStr* text) {
        const void* nul = std::memchr(p, 0, static_cast<size_t>(blockEnd - p));
        if (!nul) return false;
        const unsigned char* stop = static_cast<const unsigned char*>(nul);
        *text = BtStr(reinterpret_cast<const char*>(p), static_cast<int>(stop - p));
        p = stop + 1;
        return true;
    };
    for (int i = 0; i < pairs; ++i) {
        BtStr tag;
        BtStr value;
        if (!cutText(&tag)) {
            BtError("Unable to read the tag.");
            return false;
        }
        if (!cutText(&value)) {
            BtError("Unable to read the tag value.");
            return false;
        }
        tags.ensure().set(tag, value);
    }
    return true;
}
