// One sample of an AMC motion (BaAMCSample): its number, timecode values
// (BaAMCTimecodeValue), meta tags and one DOF group (BaAMCDOFGroup) per root or bone; and
// the motion's table of group names (BaAMCDOFGroupNames) that the groups point into.
#pragma once

#include <climits>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

#include "asfamc/amc_constants.h"
#include "mapping/tag_list.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/str.h"
#include "toolkit/timecode.h"

class BaAMCHeader;
class BtMessageList;
struct BaAMCTimecodeSpec;

// The value of one timecode stream in one sample.
struct BaAMCTimecodeValue {
    int32_t unknown = 0;  // 1: written "--:--:--:--"; timecode then 0
    BtPackedTimecode timecode = 0;
    float fraction = -1.0f;  // position within the frame, [0, 1); -1 when none
    bool dropFrame = false;  // written with ";" before the frames

    bool operator==(const BaAMCTimecodeValue& o) const = default;

    // Text (amc_sample_text.cpp). read takes one word of the stream; a frame beyond the
    // stream's rate becomes its last frame and sets *timecodesAdjusted (when given).
    void read(std::istream& in, const BaAMCTimecodeSpec& spec, bool* timecodesAdjusted);
    void toString(BtStr& text) const;
    void write(std::ostream& out) const;
};

// Swaps two arrays' blocks, so that moving a sample or group moves no element.
template <class T>
void BaAMCSwapArrays(BtArray<T>& a, BtArray<T>& b) noexcept {
    std::swap(a.data, b.data);
    std::swap(a.count, b.count);
    std::swap(a.capacity, b.capacity);
}

// The channel values of one root or bone in one sample. The name points into the motion's
// names table (null while the group is not attached).
struct BaAMCDOFGroup {
    const BtStr* name = nullptr;
    BtDArray<BaAMCChannelValue> values;

    BaAMCDOFGroup() = default;
    BaAMCDOFGroup(const BaAMCDOFGroup& o) : name(o.name), values(o.values) {}
    BaAMCDOFGroup(BaAMCDOFGroup&& o) noexcept : name(o.name) { BaAMCSwapArrays(values, o.values); }
    BaAMCDOFGroup& operator=(const BaAMCDOFGroup& o) {
        if (this != &o) {
            name = o.name;
            values = o.values;
        }
        return *this;
    }
    BaAMCDOFGroup& operator=(BaAMCDOFGroup&& o) noexcept {
        name = o.name;
        BaAMCSwapArrays(values, o.values);
        return *this;
    }

    // Text (amc_sample_text.cpp): the values of one group line (continuations joined), in
    // the header's data format; the line written without its line feed; the report of
    // values that could not be written back.
    void readValues(std::istream& in, const BaAMCHeader& header);
    void write(std::ostream& out, const BaAMCHeader& header, BtMessageList& messages) const;
    void checkValues(const BaAMCHeader& header, BtMessageList& messages) const;
};

// The group names of a motion, in order, with a case-insensitive index: the upper-case
// form of each name maps to the first position that has it.
struct BaAMCDOFGroupNames {
    std::vector<BtStr> names;
    std::map<BtStr, int> index;

    void set(const std::vector<BtStr>& list);
    void set(const BtList<BtStr>& list);
    void add(const BtStr& name);
    // Rebuilds the index from the names.
    void reindex();
    // Position of the name (any case), or -1.
    int find(const char* name) const;
    int count() const { return static_cast<int>(names.size()); }
};

class BaAMCSample {
public:
    BaAMCSample() = default;
    BaAMCSample(const BaAMCSample& other);
    BaAMCSample(BaAMCSample&& other) noexcept;
    BaAMCSample& operator=(const BaAMCSample& other);
    BaAMCSample& operator=(BaAMCSample&& other) noexcept;
    ~BaAMCSample() = default;

    // Some timecode value has a fraction above 0.
    bool hasSubframes() const;
    // The group of a name (any case); null when the table lacks it or the sample is not
    // attached to a table. The group is a place in groups, held by value: it lasts until
    // the groups change in number or are replaced (setGroupCount, setGroups, read,
    // assignment).
    BaAMCDOFGroup* findGroup(const char* name);
    const BaAMCDOFGroup* findGroup(const char* name) const;
    // Groups beyond count are destroyed; new ones have no name and no values.
    void setGroupCount(int count);
    // Copies of the given groups, then (when attached) re-pointed at the table's names.
    void setGroups(const std::vector<BaAMCDOFGroup>& list);
    void setGroups(const BtList<BaAMCDOFGroup>& list);
    void setGroups(const BtDArray<BaAMCDOFGroup>& list);
    // Points group i at name i of the table (for the groups the sample has), and the
    // sample at the table; groups beyond the table's names get no name.
    void attachNames(const BaAMCDOFGroupNames& table);
    // Text (amc_sample_text.cpp). Reads one sample; `number` is INT_MIN when the sample
    // number is still in the stream; *nextNumber gets the number that ended the sample
    // (0 at the end of the input). The first sample of a motion fills `names`. The form
    // without a table refuses with an error.
    void read(std::istream& in, const BaAMCHeader& header, BaAMCDOFGroupNames& names, bool* timecodesAdjusted,
              int number = INT_MIN, int* nextNumber = nullptr);
    void read(std::istream& in, const BaAMCHeader& header, bool* timecodesAdjusted, int number = INT_MIN,
              int* nextNumber = nullptr);
    void write(std::ostream& out, const BaAMCHeader& header, BtMessageList& messages) const;
    void checkValues(const BaAMCHeader& header, BtMessageList& messages) const;

    // -1, 0 or 1 by number.
    int compareNumber(const BaAMCSample& other) const {
        return number == other.number ? 0 : (number < other.number ? -1 : 1);
    }

    BaTagListPtr meta;
    const BaAMCDOFGroupNames* groupNames = nullptr;  // not owned
    int number = 0;
    std::vector<BaAMCTimecodeValue> timecodes;
    BtDArray<BaAMCDOFGroup> groups;

private:
    void repoint();
};

// The name of the sample's group i: entry i of the table the sample is attached to, found
// by position, so that it holds while the table grows (its vector may move the names that
// the groups point at); the group's own pointer when the sample has no table or the table
// is shorter. Null when neither names it.
const BtStr* BaAMCGroupName(const BaAMCSample& sample, int i);
