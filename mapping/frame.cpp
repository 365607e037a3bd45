// Motion frames: values, tags and named timecode streams.
#include "mapping/frame.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "mapping/binary_record.h"
#include "mapping/sys_var_limits.h"

// The stream with this name lives in masterTimecode and masterFraction rather than in a tag; every
// timecode method checks for it first.
const char* const BaMasterTimecodeName = "master";
const char* const BaTimecodeTagPrefix = "$$tc_";

namespace {

bool isMaster(const BtStr& name) {
    return name == BaMasterTimecodeName;
}

bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The tag line's reader splits tags at white space, takes a leading quote as the start of a
// value and ends the line at a line end.
bool pairReadsBackAsText(const BaTagPair& pair) {
    // Refuses an empty tag, a tag opening with a quote, and a NUL in tag or value; blanks are
    // refused only in the tag and line ends only in the value, so a value may hold spaces.
    const char* t = pair.tag.c_str();
    if (pair.tag.length() == 0 || t[0] == '"' || BaHoldsNul(pair.tag) || BaHoldsNul(pair.value)) return false;
    for (; *t; ++t)
        if (isBlankChar(*t)) return false;
    for (const char* v = pair.value.c_str(); *v; ++v)
        if (*v == '\n' || *v == '\r') return false;
    return true;
}

}  // namespace

BtStr BaTimecodeTag(const BtStr& streamName) {
    return BtStr(BaTimecodeTagPrefix) + streamName;
}

BaFrame::BaFrame(int id, int numValues) : frameId(id) {
    setNumValues(numValues);
}

BaFrame::BaFrame(int id, const BtArray<BaVar>& values) : BtDArray<BaVar>(values), frameId(id) {}

BaFrame::BaFrame(int id, const BtArray<float>& values) : frameId(id) {
    setNumValues(values.count);
    // setNumValues already sized the frame to values.count, so each index written here exists.
    for (int i = 0; i < values.count; ++i) data[i].value = values.data[i];
}

BaFrame::BaFrame(const BaFrame& other)
    : BtDArray<BaVar>(other),
      frameId(other.frameId),
      tags(other.tags),
      masterTimecode(other.masterTimecode),
      masterFraction(other.masterFraction) {}

BaFrame& BaFrame::operator=(const BaFrame& other) {
    // Self-assignment returns at once, leaving values, tags and timecode as they are.
    if (this == &other) return *this;
    frameId = other.frameId;
    BtDArray<BaVar>::operator=(other);
    masterTimecode = other.masterTimecode;
    masterFraction = other.masterFraction;
    tags.assign(other.tags, true);
    return *this;
}

BaFrame::~BaFrame() {
    clear();
    frameId = -1;
    masterTimecode.setNull();
    tags.reset();
}

bool BaFrame::operator==(const BaFrame& other) const {
    if (frameId != other.frameId) return false;
    if (tags != other.tags) return false;
    if (masterTimecode.isSet() != other.masterTimecode.isSet()) return false;
    if (masterTimecode.isSet() && masterTimecode.get() != other.masterTimecode.get()) return false;
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i) {
        if (!(data[i].value == other.data[i].value)) return false;
    }
    return true;
}

bool BaFrame::isEmpty() const {
    // Tags are not looked at, so a frame holding only tags still counts as empty.
    return masterTimecode.isUnset() && count == 0;
}

void BaFrame::clear() {
    BtDArray<BaVar>::clear();
    masterTimecode.setNull();
}

void BaFrame::setValues(const BtArray<BaVar>& values) {
    BtDArray<BaVar>::operator=(values);
}

void BaFrame::setNumValues(int n) {
    // Only slots from the old count on are zeroed, so growing keeps existing values: count 3 grown
    // to 5 zeroes indices 3 and 4 and keeps 0 to 2.
    if (n < 0) n = 0;
    int old = count;
    setCount(n);
    for (int i = old; i < count; ++i) data[i].value = 0.0f;
}

void BaFrame::setAllValues(float v) {
    for (int i = 0; i < count; ++i) data[i].value = v;
}

void BaFrame::reorderValues(const BtArray<int>& order) {
    // The result has exactly order.count values, so any value whose id order does not name is
    // dropped.
    BtDArray<BaVar> values(order.count);
    for (int i = 0; i < order.count; ++i) {
        // Ids are 1-based: with values [a, b, c] and order {3, 1} the frame becomes [c, a].
        int old = order.data[i] - 1;
        // An id this frame does not hold gives 0 rather than reading outside the values.
        values.data[i].value = old >= 0 && old < count ? data[old].value : 0.0f;
    }
    BtDArray<BaVar>::operator=(values);
}

void BaFrame::setValues(const BaAnalyzedFrame& analyzed) {
    // Only the first min(record count, value count) values are touched; extra records are ignored
    // and values past a shorter analysis keep their old value.
    int n = analyzed.values.count < count ? analyzed.values.count : count;
    // A missing record (a null entry) has no value to give: the frame's value stays.
    for (int i = 0; i < n; ++i)
        if (const BaAnalyzedValue* record = analyzed.values.data[i]) data[i].value = record->value;
}

BaFrame& BaFrame::operator=(const BaAnalyzedFrame& analyzed) {
    setValues(analyzed);
    return *this;
}

bool BaFrame::hasTimecode(const BtStr& name) const {
    // Another stream exists only when its tag parses as a timecode, so a malformed tag answers
    // false.
    if (isMaster(name)) return masterTimecode.isSet();
    BtStr text = tags.getTag(BaTimecodeTag(name));
    if (text.isNull()) return false;
    BtPackedTimecode tc = 0;
    return BtParseTimecode(text.c_str(), &tc, false);
}

BtPackedTimecode BaFrame::timecode(const BtStr& name) const {
    BtPackedTimecode tc = 0;
    float fraction = 0.0f;
    if (isMaster(name)) return masterTimecode.get();
    // A missing or unparsable stream leaves tc at 0, and 0 is returned.
    getTimecode(name, &tc, &fraction);
    return tc;
}

float BaFrame::timecodeFraction(const BtStr& name) const {
    BtPackedTimecode tc = 0;
    float fraction = 0.0f;
    // The master gives masterFraction; any other stream gives its parsed fraction, and an absent
    // stream gives 0.
    return getTimecode(name, &tc, &fraction) ? fraction : 0.0f;
}

bool BaFrame::getTimecode(const BtStr& name, BtPackedTimecode* timecode, float* fraction) const {
    if (isMaster(name)) {
        // An unset master returns false without writing to timecode or fraction.
        if (masterTimecode.isUnset()) return false;
        *timecode = masterTimecode.get();
        *fraction = masterFraction;
        return true;
    }
    BtStr text = tags.getTag(BaTimecodeTag(name));
    if (text.isNull()) return false;
    BtPackedTimecode tc = 0;
    // Starting below zero tells a text without a fraction apart from one whose fraction is 0.
    float f = -1.0f;
    bool dropFrame = false;
    if (!BtParseTimecode(text.c_str(), &tc, &f, &dropFrame, false)) return false;
    *timecode = tc;
    // A text without fraction stands at the start of its timecode frame.
    *fraction = f < 0.0f ? 0.0f : f;
    return true;
}

void BaFrame::setTimecode(const BtStr& name, const BtPackedTimecode& timecode, float fraction) {
    if (isMaster(name)) {
        masterTimecode.set(timecode);
        masterFraction = fraction;
        return;
    }
    // A stream whose text marks drop-frame labels (";" before the frames) keeps the mark:
    // written plain, a fraction estimated on load would turn a drop-frame stream into one
    // that reads as plain labels.
    const BtStr tag = BaTimecodeTag(name);
    const BtStr was = tags.getTag(tag);
    BtPackedTimecode old = 0;
    float oldFraction = 0.0f;
    bool dropFrame = false;
    // With no earlier tag, or one that does not parse, the new text is written plain; only a
    // parsed drop-frame text carries its mark over.
    if (!was.isNull() && !BtParseTimecode(was.c_str(), &old, &oldFraction, &dropFrame, false)) dropFrame = false;
    tags.setTag(tag, BtFormatTimecode(timecode, dropFrame, false, fraction));
}

void BaFrame::removeTimecode(const BtStr& name) {
    if (isMaster(name)) {
        masterTimecode.setNull();
        return;
    }
    // Other streams are dropped by giving their tag a default BtStr.
    tags.setTag(BaTimecodeTag(name), BtStr());
}

void BaFrame::timecodeStreamNames(std::set<BtStr>& names) const {
    // The master is listed even when the frame has no master timecode set.
    names.insert(BtStr(BaMasterTimecodeName));
    if (!tags) return;
    // The prefix length is cut from each timecode tag, so "$$tc_take" gives the stream name
    // "take".
    int prefix = static_cast<int>(std::strlen(BaTimecodeTagPrefix));
    for (const BaTagPair& pair : *tags) {
        if (BaTagList::isTimecodeTag(pair.tag)) names.insert(pair.tag.mid(prefix));
    }
}

void BaFrame::mergeTags(const BaFrame& other, const std::set<BtStr>* exclude) {
    if (!other.tags) return;
    // From itself the pairs of a copy are merged, so that the numbered names stored here
    // are not walked in turn.
    std::optional<BaTagList> own;
    const BaTagList& source = &other == this ? own.emplace(*other.tags) : *other.tags;
    for (const BaTagPair& pair : source) {
        // Exclusion is checked against the incoming name, before any number is appended.
        if (exclude && exclude->count(pair.tag)) continue;
        BtStr name = pair.tag;
        // A clash tries suffixes 2, 3, ... until one is free: with "take" and "take2" present, an
        // incoming "take" is stored as "take3".
        if (!tags.getTag(name).isNull()) {
            for (int n = 2;; ++n) {
                name = pair.tag;
                name.appendFormat("%d", n);
                if (tags.getTag(name).isNull()) break;
            }
        }
        tags.setTag(name, pair.value);
    }
}

void BaFrameInterpolateTimecode(BtPackedTimecode* out, float* outFraction, const BaFrame& a, const BaFrame& b,
                                float t) {
    BtFractionalTimecodeLerp(out, outFraction, a.masterTimecode.get(), b.masterTimecode.get(), a.masterFraction,
                             b.masterFraction, t);
}

bool BaFrame::recordRefused(const BaTagList* tagsToWrite, bool text, bool withTimecode, BtMessageList& list) const {
    // Checks run in order and stop at the first failure, so a refused frame posts exactly one
    // error.
    if (frameId < 1 || frameId > BaMaxFrameCount) {
        list.addError("Invalid frame id %d.", frameId);
        return true;
    }
    // The master timecode is checked only when the record carries it: every text record, and
    // binary records written with timecode.
    if ((text || withTimecode) && masterTimecode.isSet() && !BaTimecodeReadsBack(masterTimecode.get())) {
        list.addError("Frame %d: the master timecode is not a valid timecode.", frameId);
        return true;
    }
    // With no tags to write, only the id and the timecode are checked.
    if (!tagsToWrite) return false;
    if (const BaTagPair* twice = BaRepeatedTag(*tagsToWrite)) {
        list.addError("Frame %d: tag \"%s\" is given more than once.", frameId, twice->tag.c_str());
        return true;
    }
    for (const BaTagPair& pair : *tagsToWrite) {
        // Text uses the stricter reads-back test; the binary form refuses only NULs, because it
        // stores each tag and value NUL-terminated and the reader cuts at the first NUL.
        if (text ? !pairReadsBackAsText(pair) : BaHoldsNul(pair.tag) || BaHoldsNul(pair.value)) {
            list.addError("Frame %d: tag \"%s\" cannot be written.", frameId, pair.tag.c_str());
            return true;
        }
    }
    return false;
}
