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
    BtDArray<BaFrame*> frames;
    int numSysVars = 0;
    // The repeated-id index; it exists only while a motion file is read.
    std::unique_ptr<BaFrameIdSet> duplicateIndex;
    BaMotionProperties properties;

    BaMotion() = default;
    BaMotion(int numSysVars, int numFrames);
    explicit BaMotion(const BaAnalyzedFrame& analyzed);
    BaMotion(const BaMotion& other);
    // A frame whose id stays (the n-th of equal ids with the n-th) keeps its address and
    // takes the other's frame; the rest are freed or made anew.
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
    // direction 0, to the previous one for 1; another direction at a tie gives the error
    // "Invalid search direction." and -1.
    int nearestFrameId(int frameId, int direction) const;
    // -1 when the free id would lie beyond the largest int.
    int nextFreeFrameId(int frameId) const;
    void missingFrameIds(BtArray<int>& out, int firstId, int lastId) const;

    // Adding frames; each returns the stored copy. appendFrame of an id below the last
    // one places the frame as insertFrame does, so the order holds.
    BaFrame* appendFrame(const BaFrame& frame);
    BaFrame* insertFrame(const BaFrame& frame);
    BaFrame* setFrame(const BaFrame& frame);
    void setAnalyzedFrame(const BaAnalyzedFrame& analyzed);
    // Takes ownership of a heap frame and appends it at the end (no order check; the
    // readers sort afterwards). A frame the motion already holds stays where it is and a
    // copy of it is appended, as for a separate frame; null is ignored.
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
    BtOptional<std::pair<int, int>> frameRangeOfTimecodes(BtPackedTimecode start, BtPackedTimecode end) const;
    void estimateTimecodeFractions(const BtStr& name);
    void estimateAllTimecodeFractions();

    // Frame editing (mapping/motion_frame_edit.cpp). These change frame ids and the frame
    // table only, never values, tags or timecodes, and post no messages (but mergeFrames
    // given the motion itself, which it refuses with an error). Id lists need not
    // be ascending: they are taken sorted. Each costs time linear in the frames (and the
    // list), whatever span of ids a range covers.
    //
    // dst is emptied, then receives copies of the frames from the first frame at or after
    // firstId to the last at or before lastId, and this motion's numSysVars. A range that
    // holds no frame leaves dst as it was.
    void copyFrameRange(BaMotion& dst, int firstId, int lastId) const;
    // Frames firstId to lastId (both must be present, else nothing happens) are assigned to
    // dst's frames of the same id or inserted as copies.
    void copyFramesTo(int firstId, int lastId, BaMotion& dst) const;
    // Deletes the frames whose ids the list holds; with renumber, later ids move down to
    // close the gaps, every listed id up to a frame counting whether or not it had a frame.
    // Returns the number of list entries consumed.
    int deleteFrames(const BtArray<int>& frameIds, bool renumber);
    int deleteFrame(int frameId, bool renumber);
    // The odd (even) ids from firstId to lastId; nothing when firstId is above lastId.
    int deleteOddFrames(int firstId, int lastId, bool renumber);
    int deleteEvenFrames(int firstId, int lastId, bool renumber);
    // firstId, firstId + step, ... up to lastId (the ids swapped when lastId is smaller);
    // nothing for a step below 1.
    int deleteEveryNthFrame(int firstId, int lastId, int step, bool renumber);
    // The ids from 1 below the smaller id and above the larger one; nothing for an empty
    // motion.
    int deleteFramesOutside(int firstId, int lastId, bool renumber);
    // Moves a frame to a new id, keeping the order; nothing when frameId is absent.
    void changeFrameId(int frameId, int newFrameId);
    // Adds delta to the ids of the frames from the frame firstId to the frame lastId, without
    // reordering; nothing when delta is 0 or either id is absent.
    void offsetFrameIds(int firstId, int lastId, int delta);
    // New ids for the frames of the range: in table order from newIds[0] (inOrder), or
    // newIds[old id - firstId]. Nothing when newIds is too short for the range.
    void renumberFrames(int firstId, int lastId, const BtArray<int>& newIds, bool inOrder);
    // Reverses the frames within [firstId, lastId], each taking id firstId + lastId - id.
    void reverseFrames(int firstId, int lastId);
    // Takes over the other motion's frames, merged by id (other's first at equal ids). The
    // motion itself is refused with an error: nothing would be left to take its frames from.
    void mergeFrames(BaMotion& other);
    // Appends copies of other's frames after the last frame, keeping other's spacing; the
    // id given to other's first frame. -1, appending nothing, when both hold frames with
    // different numbers of system variables.
    int appendMotion(const BaMotion& other);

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
