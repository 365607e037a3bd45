// BaMotion: the frames of a recording of system-variable values, kept in ascending
// frame-id order, with the number of values per frame and string properties (frame
// rate, timecode rate, ...); searches by id, adding frames, tags, rates and the
// motion-level timecode operations.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "mapping/frame.h"
#include "toolkit/array.h"
#include "toolkit/optional.h"
#include "toolkit/str.h"
#include "toolkit/timecode.h"

typedef std::map<BtStr, BtStr> BaMotionProperties;

// The set of frame ids met while a motion file is read: one bit per id, grown as ids
// arrive, so the repeated-id test costs no allocation per id.
class BaFrameIdSet {
public:
    // True when the id was not in the set (it is now). Ids must lie in 1..BaMaxFrameCount.
    bool insert(int id);
    void clear() { m_bits.clear(); }

private:
    std::vector<uint64_t> m_bits;
};

class BaMotion {
public:
    static constexpr uint64_t kValidTag = 0x987654;
    enum { kTextFile = 1, kBinaryFile = 2 };

    uint64_t validityTag = kValidTag;
    // The kind of file the motion was read from and is written as: 1 text, 2 binary.
    int fileKind = kTextFile;
    // Owned heap frames in ascending id order (equal ids allowed, adjacent).
    BtArray<BaFrame*> frames;
    int numSysVars = 0;
    // The repeated-id index; it exists only while a motion file is read.
    std::unique_ptr<BaFrameIdSet> duplicateIndex;
    BaMotionProperties properties;

    BaMotion() = default;
    BaMotion(int numSysVars, int numFrames);
    explicit BaMotion(const BaAnalyzedFrame& analyzed);
    BaMotion(const BaMotion& other);
    BaMotion& operator=(const BaMotion& other);
    ~BaMotion();

    // Frames destroyed, numSysVars 0; fileKind and properties stay.
    void clear();
    bool isEmpty() const { return frames.count == 0; }
    bool isValid() const;
    // Same frames pairwise and the same numSysVars; fileKind and properties not compared.
    bool operator==(const BaMotion& other) const;
    bool operator!=(const BaMotion& other) const { return !(*this == other); }

    int numFrames() const { return frames.count; }
    BaFrame* frame(int index) const { return frames.data[index]; }

    // Searches (binary, on the ascending ids).
    BaFrame* findFrame(int frameId);
    const BaFrame* findFrame(int frameId) const;
    int lowerBound(int frameId) const;
    int countFramesInRange(int firstId, int lastId) const;
    int stepFrameId(int frameId, int steps) const;
    int stepFrameIdBack(int frameId, int steps) const;
    // frameId when present, else the nearer neighbour; a tie goes to the next id for
    // direction 0 (and any direction other than 1), to the previous one for 1.
    int nearestFrameId(int frameId, int direction) const;
    int nextFreeFrameId(int frameId) const;
    void missingFrameIds(BtArray<int>& out, int firstId, int lastId) const;

    // Adding frames; each returns the stored copy. appendFrame of an id below the last
    // one places the frame as insertFrame does, so the order holds.
    BaFrame* appendFrame(const BaFrame& frame);
    BaFrame* insertFrame(const BaFrame& frame);
    BaFrame* setFrame(const BaFrame& frame);
    void setAnalyzedFrame(const BaAnalyzedFrame& analyzed);
    // Takes ownership of a heap frame and appends it at the end (no order check; the
    // readers sort afterwards).
    void adoptFrame(BaFrame* frame);
    // Sorts the frames by id (stable) when they are out of order.
    void sortFrames();

    void setNumSysVars(int n);
    void reorderSysVars(const BtArray<int>& order);
    std::vector<BtStr> tagNames(bool userTagsOnly) const;
    void removeTag(const BtStr& tag);

    // Properties.
    BtStr getProperty(const BtStr& key) const;
    void setProperty(const BtStr& key, const BtStr& value);
    void setProperties(const BaMotionProperties& props);
    bool getFrameRate(float* rate) const;
    bool getTimecodeRate(float* rate) const;
    void setFrameRate(float rate);
    void setTimecodeRate(float rate);
    void removeFrameRate();
    void removeTimecodeRate();

    int bytesPerFrame() const { return 4 * (numSysVars + 7); }
    int64_t byteSize() const { return int64_t(frames.count) * 4 * (numSysVars + 7); }

    // Timecode streams.
    void timecodeStreamNames(std::set<BtStr>& names) const;
    bool hasTimecodeStream(const BtStr& name) const;
    BtOptional<std::pair<int, int>> frameRangeOfTimecodes(BtPackedTimecode start,
                                                          BtPackedTimecode end) const;
    void estimateTimecodeFractions(const BtStr& name);
    void estimateAllTimecodeFractions();

    // Reads a motion file's header and body from an open stream (Motion files).
    bool read(std::istream& in);

private:
    void placeFrame(int index, BaFrame* frame);
    bool readTextBody(std::istream& in);
    bool readBinaryBody(std::istream& in);
    // Ends a body read: index released, order restored, fractions estimated.
    void finishFrames();
};

int64_t BaMotionByteSize(int numSysVars, int numFrames);
