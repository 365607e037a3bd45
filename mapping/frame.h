// Motion frames: the system-variable value (BaVar), the frame (BaFrame) with its values,
// tags and named timecode streams, the analyzed frame of an outside analysis, and the
// text and binary records in which frames are stored inside motion files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>

#include "mapping/tag_list.h"
#include "toolkit/array.h"
#include "toolkit/message_list.h"
#include "toolkit/optional.h"
#include "toolkit/str.h"
#include "toolkit/timecode.h"

// One value record of an outside analysis; the value is its second 32-bit field.
struct BaAnalyzedValue {
    int32_t key = 0;
    float value = 0.0f;
};

// A frame of an outside analysis: pointers to its value records (index i holds system
// variable i + 1; the frame does not own them) and the frame id.
struct BaAnalyzedFrame {
    BtArray<const BaAnalyzedValue*> values;
    int frameId = 0;

    int numValues() const { return values.count; }
};

// One system-variable value.
class BaVar {
public:
    float value = 0.0f;

    BaVar() = default;
    BaVar(float v) : value(v) {}
    explicit BaVar(const BaAnalyzedValue& record) : value(record.value) {}

    operator float() const { return value; }
    BaVar& operator=(float v) {
        value = v;
        return *this;
    }

    // The value line: four blanks, the value with 8 significant digits in a field of 9,
    // a blank, the id in a field of 3, a line end. Fields pad on the side the stream's
    // adjustment says. False, with a message on list, when the stream failed.
    static bool write(const BaVar& var, std::ostream& out, int id, BtMessageList& list);
    // Reads a value line; posts on the global list. The value is stored when the number
    // and id were read, even when the id is not the expected one.
    static bool read(BaVar* var, std::istream& in, int expectedId);
};

// The name of the master timecode stream.
extern const char* const BaMasterTimecodeName;
// "$$tc_": the tag of stream N is this prefix followed by N.
extern const char* const BaTimecodeTagPrefix;
// The tag that holds the timecode of a named stream.
BtStr BaTimecodeTag(const BtStr& streamName);

// A frame: the values (system variable id i at index i - 1), the id, the tags and the
// master timecode with its sub-frame fraction. Other timecode streams live in the tags.
class BaFrame : public BtDArray<BaVar> {
public:
    int frameId = 0;
    BaTagListPtr tags;
    BtOptional<BtPackedTimecode> masterTimecode;
    float masterFraction = 0.0f;

    BaFrame() = default;
    BaFrame(int id, int numValues);
    BaFrame(int id, const BtArray<BaVar>& values);
    BaFrame(int id, const BtArray<float>& values);
    BaFrame(const BaFrame& other);
    BaFrame& operator=(const BaFrame& other);
    ~BaFrame() override;

    // Ids, tags and master timecodes equal, values equal as floats (NaN never equal);
    // the fraction is not compared.
    bool operator==(const BaFrame& other) const;
    bool operator!=(const BaFrame& other) const { return !(*this == other); }

    bool isValid() const { return true; }
    // No values and no master timecode.
    bool isEmpty() const;
    // Values emptied and master timecode unset; id, tags and fraction stay.
    void clear();

    int numValues() const { return count; }
    float valueAt(int index) const { return data[index].value; }

    void setValues(const BtArray<BaVar>& values);
    void setNumValues(int n);
    void setAllValues(float v);
    // New value i = old value with the 1-based id order[i].
    void reorderValues(const BtArray<int>& order);
    // Value i from the analyzed frame's record i; the frame must hold that many values.
    void setValues(const BaAnalyzedFrame& analyzed);
    BaFrame& operator=(const BaAnalyzedFrame& analyzed);

    // Named timecode streams ("master" or the tag of another stream).
    bool hasTimecode(const BtStr& name) const;
    BtPackedTimecode timecode(const BtStr& name) const;
    float timecodeFraction(const BtStr& name) const;
    bool getTimecode(const BtStr& name, BtPackedTimecode* timecode, float* fraction) const;
    void setTimecode(const BtStr& name, const BtPackedTimecode& timecode, float fraction);
    void removeTimecode(const BtStr& name);
    // "master" and the name of every timecode tag.
    void timecodeStreamNames(std::set<BtStr>& names) const;

    // Copies the other frame's tags; a tag this frame already has gets the first free
    // numbered name (take, take2, take3, ...). Tags in exclude are skipped.
    void mergeTags(const BaFrame& other, const std::set<BtStr>* exclude);

    // The text record with the frame's own tags, or with the given tags (null: none).
    bool writeText(std::ostream& out, BtMessageList& list) const;
    bool writeText(std::ostream& out, const BaTagList* tagsToWrite, BtMessageList& list) const;
    // The text record of a motion file with numValues value lines. Errors go to the
    // global list; on failure the frame is cleared and false returned.
    bool readText(std::istream& in, int numValues);
    // The single-frame record of a prediction file: value lines up to the first line
    // that is not one.
    bool readTextUncounted(std::istream& in);

    // The binary record, exactly recordSize bytes. False when the frame does not fit
    // (the caller checks beforehand) or the stream failed.
    bool writeBinary(std::ostream& out, int recordSize, bool withTimecode) const;
    // Encodes the record into rec (recordSize bytes); false when the frame does not fit.
    bool encodeBinary(unsigned char* rec, int recordSize, bool withTimecode) const;
    bool readBinary(std::istream& in, int numValues, bool withTimecode, int recordSize);
    // Decodes a record already in memory; errors on the global list.
    bool decodeBinary(const unsigned char* rec, int recordSize, int numValues, bool withTimecode);

private:
    // True, with an error on list, when the record readers would refuse the record or give
    // back another frame: an id outside 1 to 10,000,000, a master timecode that does not
    // pack back, a repeated tag, and tags the text (text) or binary form cannot carry.
    bool recordRefused(const BaTagList* tagsToWrite, bool text, bool withTimecode, BtMessageList& list) const;
};

// The master timecode and fraction at t between frames a and b (both must have one).
void BaFrameInterpolateTimecode(BtPackedTimecode* out, float* outFraction, const BaFrame& a, const BaFrame& b, float t);
