// Reading and writing the bodies of text and binary motion files.
#include "mapping/motion_body.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/binary_record.h"
#include "mapping/sys_var_limits.h"
#include "mapping/text_scan.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"

namespace {

// Every 20th frame read (indexes 19, 39, ...) asks whether the user cancelled, which keeps the
// cancel check off most frames.
constexpr int kCancelEvery = 20;

// Zero variables is allowed; the upper bound is the largest system-variable id, so ids 1..n are
// all in range.
bool validSysVarCount(int n) {
    return n >= 0 && n <= BaMaxSysVarId;
}

// Reads property entries to the end of the stream; on a syntax error the map is emptied
// (the reader's message stands) and false returned.
bool readProperties(std::istream& in, BaMotionProperties& props) {
    // Cleared first so the map holds only this stream's entries, even when it is reused.
    props.clear();
    for (;;) {
        BtStr tag;
        BtStr value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) {
            props.clear();
            return false;
        }
        // A tag read that succeeds but leaves the stream failed is the end of the entries. A
        // failbit already set on entry therefore yields an empty map and true.
        if (in.fail()) return true;
        // A repeated key keeps the value read last.
        props[tag] = value;
    }
}

// The rest after a frame failed to read or repeated an id.
void postFrameFailure(int index, int lastId) {
    // Index 0 means no frame was kept yet, so there is no last id to name.
    if (index == 0)
        BtError("Unable to read first frame.");
    else
        BtError("Unable to read frame.  Last successfully read frame was %d.", lastId);
}

// Stores a frame just read (readOk) in the motion, or reports why it cannot be: a failed
// record, a repeated id, a cancel. False ends the read, the motion cleared.
bool keepFrame(BaMotion& motion, BaFrame* frame, bool readOk, int index, int* lastId) {
    // The frame is always consumed: stored in the motion, or deleted on every false path. The
    // caller must not touch it after the call.
    if (!readOk) {
        postFrameFailure(index, *lastId);
        delete frame;
        motion.clear();
        return false;
    }
    // The index is created just before each read loop; insert also requires an id in
    // 1..BaMaxFrameCount.
    if (!motion.duplicateIndex->insert(frame->frameId)) {
        BtError("Duplicate frame #%d in file.", frame->frameId);
        delete frame;
        motion.clear();
        return false;
    }
    *lastId = frame->frameId;
    motion.frames.append(frame);  // a fresh frame: adoptFrame's look-up is not needed
    // index + 1 counts the frames kept so far, so with 20 the check runs after the 20th, 40th, ...
    // frame.
    if ((index + 1) % kCancelEvery == 0 && BtCheckCanceled()) {
        motion.clear();
        return false;
    }
    return true;
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}
bool isSpaceChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool hasLineEnd(const BtStr& s) {
    for (const char* p = s.c_str(); *p; ++p) {
        if (isLineEnd(*p)) return true;
    }
    return false;
}

// The property reader strips both ends and takes the first colon as the separator.
bool propertyReadsBack(const BtStr& key, const BtStr& value) {
    // Refused keys are empty, start with '#', start or end with whitespace, hold a colon, or hold
    // a line end. A colon would move the reader's separator, and end whitespace would be stripped
    // away.
    int kl = key.length();
    const char* k = key.c_str();
    if (kl == 0 || k[0] == '#' || isSpaceChar(k[0]) || isSpaceChar(k[kl - 1])) return false;
    if (std::strchr(k, ':') || hasLineEnd(key)) return false;
    int vl = value.length();
    const char* v = value.c_str();
    if (hasLineEnd(value)) return false;
    // An empty value is accepted; a non-empty one may not end in a backslash or have whitespace at
    // either end, which stripping would lose.
    if (vl > 0 && (v[vl - 1] == '\\' || isSpaceChar(v[0]) || isSpaceChar(v[vl - 1]))) return false;
    return true;
}

// A tag the text form's reader gives back as written.
bool tagReadsBackAsText(const BaTagPair& pair) {
    const char* t = pair.tag.c_str();
    // An empty tag, a tag starting with a double quote, a NUL in tag or value, whitespace anywhere
    // in the tag, or a line end in the value are refused.
    if (pair.tag.length() == 0 || t[0] == '"' || BaHoldsNul(pair.tag) || BaHoldsNul(pair.value)) return false;
    for (; *t; ++t) {
        if (isSpaceChar(*t)) return false;
    }
    return !hasLineEnd(pair.value);
}

// Builds one "key<separator>value" line per property, in the map's key order. Length-based appends
// copy each string's full length rather than stopping at a NUL.
std::string propertyText(const BaMotionProperties& props, const char* separator) {
    std::string text;
    for (const auto& kv : props) {
        text.append(kv.first.c_str(), static_cast<size_t>(kv.first.length()));
        text.append(separator);
        text.append(kv.second.c_str(), static_cast<size_t>(kv.second.length()));
        text.push_back('\n');
    }
    return text;
}

}  // namespace

BaChunkRead BaReadChunk(std::istream& in, std::vector<unsigned char>& chunk) {
    chunk.clear();
    unsigned char len[4];
    std::streambuf* sb = in.rdbuf();
    // The length is taken straight from the stream buffer. A short length read sets eof and fail
    // itself and posts nothing, as the header promises for NoLength.
    if (!sb || sb->sgetn(reinterpret_cast<char*>(len), 4) != 4) {
        in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return BaChunkRead::NoLength;
    }
    // The four length bytes are decoded by BaReadU32, so the chunk holds exactly that many bytes
    // when Ok.
    uint32_t size = BaReadU32(len);
    if (!BaReadRecordBytes(in, chunk, size)) {
        BtError("Error reading %lld bytes.", static_cast<long long>(size));
        return BaChunkRead::Short;
    }
    return BaChunkRead::Ok;
}

bool BaReadTextCounts(BaTextScan& scan, int* numFrames, int* numSysVars) {
    if (!scan.readInt(numFrames)) {
        BtError("Unable to read number of frames.");
        return false;
    }
    if (!scan.readInt(numSysVars)) {
        BtError("Unable to read number of variables.");
        return false;
    }
    // The rest of the counts line is skipped so that the first frame starts at the next line.
    scan.skipLine();
    return true;
}

// The statistics chunk must carry at least 8 bytes. Any shortfall posts its specific message and
// then "Unable to read stats.".
bool BaReadBinaryCounts(std::istream& in, int* numFrames, int* numSysVars) {
    std::vector<unsigned char> chunk;
    bool ok = false;
    if (BaReadChunk(in, chunk) != BaChunkRead::Ok)
        BtError("Unexpected end of file.");
    else if (chunk.size() < 4)
        BtError("Unable to read number of frames.");
    else if (chunk.size() < 8)
        BtError("Unable to read number of system variables.");
    else
        ok = true;
    if (!ok) {
        BtError("Unable to read stats.");
        return false;
    }
    *numFrames = static_cast<int32_t>(BaReadU32(chunk.data()));
    *numSysVars = static_cast<int32_t>(BaReadU32(chunk.data() + 4));
    return true;
}

void BaMotion::finishFrames() {
    // Dropped before sorting: the index is needed only for the duplicate test during the read, and
    // findFrame and the other searches rely on the sort.
    duplicateIndex.reset();
    // Searches need ascending ids; a file listing its frames out of order is put right.
    sortFrames();
    estimateAllTimecodeFractions();
}

bool BaMotion::readTextBody(std::istream& in) {
    // Frames and numSysVars go; fileKind and properties stay until the properties at the end
    // replace them.
    clear();
    int count = 0;
    {
        BaTextScan scan(in);
        if (!BaReadTextCounts(scan, &count, &numSysVars)) {
            clear();
            return false;
        }
    }
    // The frame count is checked before any frame is allocated, so a file claiming too many frames
    // fails at once.
    if (count < 0 || count > BaMaxFrameCount) {
        BtError("Invalid frame count");
        clear();
        return false;
    }
    if (!validSysVarCount(numSysVars)) {
        BtError("Invalid number of system variables (%d) in the motion.", numSysVars);
        clear();
        return false;
    }
    // A fresh index per read, so ids from an earlier read never count as repeats.
    duplicateIndex = std::make_unique<BaFrameIdSet>();
    int lastId = 0;
    for (int i = 0; i < count; ++i) {
        BaFrame* frame = new BaFrame;
        bool ok = frame->readText(in, numSysVars);
        if (!keepFrame(*this, frame, ok, i, &lastId)) return false;
    }
    finishFrames();
    // Only failbit is cleared; eof and bad stay set. readProperties treats a failed stream as the
    // end, so a failbit left by the frame reads would otherwise give no properties at all.
    in.clear(in.rdstate() & ~std::ios_base::failbit);
    BaMotionProperties props;
    bool ok = readProperties(in, props);
    // Assigned even on a syntax error, in which case readProperties has emptied the map and the
    // motion ends with none.
    properties = props;
    return ok;
}

bool BaMotion::readBinaryBody(std::istream& in) {
    clear();
    int count = 0;
    int vars = 0;
    // The counts are read before the variable count is judged, so a bad stats chunk reports its
    // own messages first.
    if (!BaReadBinaryCounts(in, &count, &vars)) return false;
    if (!validSysVarCount(vars)) {
        BtError("Invalid number of system variables (%d) in the motion.", vars);
        clear();
        return false;
    }
    numSysVars = vars;

    // The newest message is remembered so that any error posted while the extra-stats chunk is
    // parsed, including readProperties's, is caught at the check below.
    const BtMessage* before = BtGlobalMessages.head();
    std::vector<unsigned char> chunk;
    BaChunkRead r = BaReadChunk(in, chunk);
    bool withTimecode = false;
    uint32_t recordSize = 0;
    if (r != BaChunkRead::Ok) {
        BtError("Unexpected end of file.");
    } else if (chunk.empty()) {
        BtError("Unable to read existence of timecode.");
    } else if (chunk.size() < 5) {
        BtError("Unable to read frame size.");
    } else {
        // Any nonzero first byte means the records carry a timecode.
        withTimecode = chunk[0] != 0;
        recordSize = BaReadU32(chunk.data() + 1);
        const unsigned char* text = chunk.data() + 5;
        // Properties are taken only up to a NUL. A chunk without one leaves the motion's earlier
        // properties, which clear() kept.
        const void* nul = std::memchr(text, 0, chunk.size() - 5);
        if (nul) {
            std::istringstream propsIn(
                std::string(reinterpret_cast<const char*>(text), static_cast<const unsigned char*>(nul) - text));
            BaMotionProperties props;
            readProperties(propsIn, props);
            properties = props;
        }
    }
    if (BaPostedError(BtGlobalMessages, before)) {
        BtError("Unable to read extra stats.");
        return false;
    }
    // Unlike the text reader, the frame count is checked only after the extra-stats chunk is read.
    if (count < 0 || count > BaMaxFrameCount) {
        BtError("Invalid frame count");
        clear();
        return false;
    }
    duplicateIndex = std::make_unique<BaFrameIdSet>();
    std::vector<unsigned char> record;
    int lastId = 0;
    for (int i = 0; i < count; ++i) {
        BaFrame* frame = new BaFrame;
        bool ok = false;
        if (recordSize > 0x7fffffffu) {
            // No record of a valid motion comes near this size.
            BtError("Error reading %lld bytes.", static_cast<long long>(recordSize));
        } else if (!BaReadRecordBytes(in, record, recordSize)) {
            BtError("Error reading %lld bytes.", static_cast<long long>(recordSize));
        } else {
            // Each record is decoded from exactly recordSize bytes with this motion's variable
            // count.
            ok = frame->decodeBinary(record.data(), static_cast<int>(recordSize), numSysVars, withTimecode);
        }
        if (!keepFrame(*this, frame, ok, i, &lastId)) return false;
    }
    finishFrames();
    return true;
}

int BaMotionBinaryRecordSize(const BaMotion& motion, bool withTimecode) {
    // Traced: 10 variables without timecode and no tags give 40 + 5 + 2 = 47. With a largest tag
    // block of 20 bytes they give 40 + 5 + 20 + 3 = 68.
    int64_t base = 4 * int64_t(motion.numSysVars) + (withTimecode ? 11 : 5);
    int64_t m = 0;
    for (int i = 0; i < motion.frames.count; ++i) {
        // The largest tag block of all frames sets one record size shared by every frame.
        int64_t bytes = BaFrameTagBlockBytes(*motion.frames.data[i]);
        if (bytes > m) m = bytes;
    }
    return static_cast<int>(m > 0 ? base + m + 3 : base + 2);
}

bool BaMotionCheckWritable(const BaMotion& motion, int fileKind, BtMessageList& list) {
    // Checks run in a fixed order and stop at the first failure, posting exactly one error on the
    // caller's list.
    if (fileKind != BaMotion::kTextFile && fileKind != BaMotion::kBinaryFile) {
        list.addError("Unable to write a motion of file kind %d.", fileKind);
        return false;
    }
    if (!validSysVarCount(motion.numSysVars)) {
        list.addError("Invalid number of system variables (%d) in the motion.", motion.numSysVars);
        return false;
    }
    bool text = fileKind == BaMotion::kTextFile;
    BaFrameIdSet ids;
    for (int i = 0; i < motion.frames.count; ++i) {
        const BaFrame& f = *motion.frames.data[i];
        if (f.count != motion.numSysVars) {
            list.addError("Frame %d holds %d values but the motion has %d system variables.", f.frameId, f.count,
                          motion.numSysVars);
            return false;
        }
        // The id range is tested before ids.insert, whose precondition it is.
        if (f.frameId < 1 || f.frameId > BaMaxFrameCount) {
            list.addError("Invalid frame id %d.", f.frameId);
            return false;
        }
        // A local set so the check never touches the motion's own duplicateIndex.
        if (!ids.insert(f.frameId)) {
            list.addError("Duplicate frame #%d in motion.", f.frameId);
            return false;
        }
        // The readers put the frames in id order, so frames out of order (ids edited by hand)
        // would not read back as written.
        if (i > 0 && f.frameId < motion.frames.data[i - 1]->frameId) {
            list.addError("Frame %d follows frame %d: the frames are not in id order.", f.frameId,
                          motion.frames.data[i - 1]->frameId);
            return false;
        }
        // An unset master timecode is not checked.
        if (f.masterTimecode.isSet() && !BaTimecodeReadsBack(f.masterTimecode.get())) {
            list.addError("Frame %d: the master timecode is not a valid timecode.", f.frameId);
            return false;
        }
        // Neither reader takes nan or inf back, so neither kind writes them; refused here,
        // before anything is written and on the caller's list.
        for (int v = 0; v < f.count; ++v) {
            if (!std::isfinite(f.data[v].value)) {
                list.addError("Frame %d: system variable %d is not a finite number.", f.frameId, v + 1);
                return false;
            }
        }
        if (!f.tags) continue;
        if (const BaTagPair* twice = BaRepeatedTag(*f.tags)) {
            list.addError("Frame %d: tag \"%s\" is given more than once.", f.frameId, twice->tag.c_str());
            return false;
        }
        if (text) {
            for (const BaTagPair& pair : *f.tags) {
                if (!tagReadsBackAsText(pair)) {
                    list.addError("Frame %d: tag \"%s\" cannot be written.", f.frameId, pair.tag.c_str());
                    return false;
                }
            }
        } else if (f.tags->size() > 255 || BaFrameTagBlockBytes(f) + 1 > 65535) {
            list.addError("Frame %d: too many tags for a binary motion file.", f.frameId);
            return false;
        } else {
            for (const BaTagPair& pair : *f.tags) {
                if (BaHoldsNul(pair.tag) || BaHoldsNul(pair.value)) {
                    list.addError("Frame %d: tag \"%s\" holds a NUL character, which a binary motion file cannot carry.",
                                  f.frameId, pair.tag.c_str());
                    return false;
                }
            }
        }
    }
    // Properties are judged for both kinds with the same reader rules.
    for (const auto& kv : motion.properties) {
        if (!propertyReadsBack(kv.first, kv.second)) {
            list.addError("Property \"%s\" cannot be written.", kv.first.c_str());
            return false;
        }
    }
    return true;
}

bool BaMotionWriteTextBody(const BaMotion& motion, std::ostream& out, BtMessageList& list) {
    // Counts in decimal whatever base, width or locale the stream carries.
    BtWriteDecimal(out, motion.frames.count);
    out.put('\n');
    if (out.fail()) {
        list.addError("Unable to write number of frames.");
        return false;
    }
    BtWriteDecimal(out, motion.numSysVars);
    out.put('\n');
    if (out.fail()) {
        list.addError("Unable to write number of system variables.");
        return false;
    }
    for (int i = 0; i < motion.frames.count; ++i) {
        // Both the frame's own result and the stream state are tested, so a stream failure the
        // frame did not report still stops the write.
        if (!motion.frames.data[i]->writeText(out, list) || out.fail()) {
            list.addError("Unable to write frame.");
            return false;
        }
    }
    // Text properties are separated by ": " and binary ones by ":"; the reader strips both ends,
    // so each reads back the same.
    std::string props = propertyText(motion.properties, ": ");
    out.write(props.data(), static_cast<std::streamsize>(props.size()));
    return !out.fail();
}

bool BaMotionWriteBinaryBody(const BaMotion& motion, std::ostream& out, BtMessageList& list) {
    // Records carry a timecode exactly when a master timecode stream exists.
    bool withTimecode = motion.hasTimecodeStream(BtStr(BaMasterTimecodeName));
    int recordSize = BaMotionBinaryRecordSize(motion, withTimecode);
    unsigned char stats[12];
    // The stats chunk is a length of 8 followed by the two counts, the layout BaReadBinaryCounts
    // reads back.
    BaWriteU32(stats, 8);
    BaWriteU32(stats + 4, static_cast<uint32_t>(motion.frames.count));
    BaWriteU32(stats + 8, static_cast<uint32_t>(motion.numSysVars));
    out.write(reinterpret_cast<const char*>(stats), sizeof stats);

    std::string props = propertyText(motion.properties, ":");
    // Four length bytes, the timecode flag, the four-byte record size, the property text and a
    // closing NUL. The length field counts everything after itself.
    std::vector<unsigned char> extra(4 + 5 + props.size() + 1);
    BaWriteU32(extra.data(), static_cast<uint32_t>(extra.size() - 4));
    extra[4] = withTimecode ? 1 : 0;
    BaWriteU32(extra.data() + 5, static_cast<uint32_t>(recordSize));
    std::memcpy(extra.data() + 9, props.data(), props.size());
    extra.back() = 0;
    out.write(reinterpret_cast<const char*>(extra.data()), static_cast<std::streamsize>(extra.size()));

    // Records are gathered into blocks of about a megabyte and written a block at a time.
    size_t perBlock = static_cast<size_t>(recordSize) >= (1u << 20) ? 1 : (1u << 20) / recordSize;
    // A short motion needs no more than its own records.
    if (perBlock > static_cast<size_t>(motion.frames.count)) perBlock = static_cast<size_t>(motion.frames.count);
    // With no frames perBlock is 0, the block is empty and the loop below never runs.
    std::vector<unsigned char> block(perBlock * static_cast<size_t>(recordSize));
    int i = 0;
    while (i < motion.frames.count) {
        size_t n = 0;
        for (; n < perBlock && i < motion.frames.count; ++n, ++i) {
            // A frame that cannot be encoded (a value that is not finite) has posted why.
            if (!motion.frames.data[i]->encodeBinary(block.data() + n * recordSize, recordSize, withTimecode)) {
                list.addError("Unable to write frame %d.", motion.frames.data[i]->frameId);
                // The failbit lets a caller testing only the stream see the refusal too.
                out.setstate(std::ios_base::failbit);
                return false;
            }
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(n * static_cast<size_t>(recordSize)));
        if (out.fail()) {
            // i has already moved past the block, so i - 1 names the block's last frame.
            list.addError("Unable to write frame %d.", motion.frames.data[i - 1]->frameId);
            return false;
        }
    }
    return !out.fail();
}
