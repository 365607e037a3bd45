// The motion object: frame table, searches, adding frames, system variables, tags and
// properties.
#include "mapping/motion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/message_list.h"

namespace {

bool idLess(const BaFrame* a, const BaFrame* b) {
    return a->frameId < b->frameId;
}

}  // namespace

bool BaFrameIdSet::insert(int id) {
    size_t word = static_cast<size_t>(id) >> 6;
    uint64_t bit = uint64_t(1) << (id & 63);
    if (word >= m_bits.size()) {
        size_t size = m_bits.size() * 2;
        if (size < word + 1) size = word + 1;
        m_bits.resize(size, 0);
    }
    if (m_bits[word] & bit) return false;
    m_bits[word] |= bit;
    return true;
}

BaMotion::BaMotion(int numVars, int numFrames) {
    numSysVars = numVars < 0 ? 0 : numVars;
    for (int id = 1; id <= numFrames; ++id) frames.append(new BaFrame(id, numSysVars));
}

BaMotion::BaMotion(const BaAnalyzedFrame& analyzed) {
    BaFrame* frame = new BaFrame(analyzed.frameId, analyzed.numValues());
    frame->setValues(analyzed);
    frames.append(frame);
    numSysVars = analyzed.numValues();
}

BaMotion::BaMotion(const BaMotion& other) : fileKind(other.fileKind) {
    *this = other;
}

BaMotion& BaMotion::operator=(const BaMotion& other) {
    if (this == &other) return *this;
    // A frame whose id stays keeps its address and takes the other's values: an edit built
    // aside and assigned at the end leaves the frames its callers hold (and an animation's
    // frame index) valid. Both tables ascend, so one merge pairs them; the n-th of equal ids
    // pairs with the n-th. A table edited out of order only keeps fewer frames.
    std::vector<BaFrame*> result;
    result.reserve(static_cast<size_t>(other.frames.count));
    int i = 0;
    for (int j = 0; j < other.frames.count; ++j) {
        // An empty slot (the table edited by hand) is passed over, as on this side.
        if (!other.frames.data[j]) continue;
        const BaFrame& from = *other.frames.data[j];
        while (i < frames.count && (!frames.data[i] || frames.data[i]->frameId < from.frameId)) delete frames.data[i++];
        if (i < frames.count && frames.data[i]->frameId == from.frameId) {
            BaFrame* kept = frames.data[i++];
            *kept = from;
            result.push_back(kept);
        } else {
            result.push_back(new BaFrame(from));
        }
    }
    for (; i < frames.count; ++i) delete frames.data[i];
    frames.setCount(static_cast<int>(result.size()));
    for (size_t k = 0; k < result.size(); ++k) frames.data[k] = result[k];
    duplicateIndex.reset();
    numSysVars = other.numSysVars;
    fileKind = other.fileKind;
    properties = other.properties;
    return *this;
}

BaMotion::~BaMotion() {
    clear();
    validityTag = 0;
}

void BaMotion::clear() {
    for (int i = 0; i < frames.count; ++i) delete frames.data[i];
    frames.clear();
    numSysVars = 0;
    duplicateIndex.reset();
}

bool BaMotion::isValid() const {
    for (int i = 0; i < frames.count; ++i) {
        if (!frames.data[i]->isValid()) return false;
    }
    return true;
}

bool BaMotion::operator==(const BaMotion& other) const {
    if (frames.count != other.frames.count || numSysVars != other.numSysVars) return false;
    for (int i = 0; i < frames.count; ++i) {
        if (*frames.data[i] != *other.frames.data[i]) return false;
    }
    return true;
}

int BaMotion::lowerBound(int frameId) const {
    int lo = 0;
    int hi = frames.count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (frames.data[mid]->frameId < frameId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {

// Index of the first frame whose id is greater than frameId.
int upperBound(const BtArray<BaFrame*>& frames, int frameId) {
    int lo = 0;
    int hi = frames.count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (frames.data[mid]->frameId <= frameId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

BaFrame* BaMotion::findFrame(int frameId) {
    int i = lowerBound(frameId);
    return i < frames.count && frames.data[i]->frameId == frameId ? frames.data[i] : nullptr;
}

const BaFrame* BaMotion::findFrame(int frameId) const {
    return const_cast<BaMotion*>(this)->findFrame(frameId);
}

int BaMotion::countFramesInRange(int firstId, int lastId) const {
    int n = upperBound(frames, lastId) - lowerBound(firstId);
    return n > 0 ? n : 0;
}

namespace {

// A negative count steps the other way. The counts are taken in 64 bits: the most negative
// int has no positive counterpart, and negated as an int it would hand the other form the
// same negative count again, without end.
int stepForward(const BaMotion& motion, int frameId, int64_t steps);

int stepBack(const BaMotion& motion, int frameId, int64_t steps) {
    if (steps == 0) return frameId;
    if (steps < 0) return stepForward(motion, frameId, -steps);
    int64_t at = int64_t(motion.lowerBound(frameId)) - steps;
    return at >= 0 ? motion.frames.data[at]->frameId : -1;
}

int stepForward(const BaMotion& motion, int frameId, int64_t steps) {
    if (steps == 0) return frameId;
    if (steps < 0) return stepBack(motion, frameId, -steps);
    int i = motion.lowerBound(frameId);
    if (i == motion.frames.count) return -1;
    int64_t at = motion.frames.data[i]->frameId == frameId ? int64_t(i) + steps : int64_t(i) + steps - 1;
    return at < motion.frames.count ? motion.frames.data[at]->frameId : -1;
}

}  // namespace

int BaMotion::stepFrameId(int frameId, int steps) const {
    return stepForward(*this, frameId, steps);
}

int BaMotion::stepFrameIdBack(int frameId, int steps) const {
    return stepBack(*this, frameId, steps);
}

int BaMotion::nearestFrameId(int frameId, int direction) const {
    if (findFrame(frameId)) return frameId;
    int previous = stepFrameIdBack(frameId, 1);
    int next = stepFrameId(frameId, 1);
    if (next == -1) return previous;
    if (previous == -1) return next;
    int64_t toPrevious = int64_t(frameId) - previous;
    int64_t toNext = int64_t(next) - frameId;
    if (toPrevious == toNext) {
        if (direction == 0) return next;
        if (direction == 1) return previous;
        // A direction that is neither is a caller's mistake. It is reported as the other
        // searches of the system report it, and answered with no frame, rather than ending
        // the process from inside the library (failures are reported, never fatal).
        BtError("Invalid search direction.");
        return -1;
    }
    return toPrevious < toNext ? previous : next;
}

int BaMotion::nextFreeFrameId(int frameId) const {
    // Ids are followed in 64 bits: past the largest int there is no free id, which is
    // answered with -1 (no frame) rather than an overflowed one.
    auto after = [](int64_t id) { return id < INT32_MAX ? static_cast<int>(id + 1) : -1; };
    int next = stepFrameId(frameId, 1);
    if (next == -1 || int64_t(next) > int64_t(frameId) + 1) return after(frameId);
    for (int i = lowerBound(next); i + 1 < frames.count; ++i) {
        if (int64_t(frames.data[i + 1]->frameId) - frames.data[i]->frameId > 1) return after(frames.data[i]->frameId);
    }
    return after(frames.data[frames.count - 1]->frameId);
}

void BaMotion::missingFrameIds(BtArray<int>& out, int firstId, int lastId) const {
    if (!findFrame(firstId) || !findFrame(lastId) || lastId < firstId) return;
    int end = lowerBound(lastId);
    for (int i = lowerBound(firstId); i < end; ++i) {
        for (int id = frames.data[i]->frameId + 1; id < frames.data[i + 1]->frameId; ++id) out.append(id);
    }
}

void BaMotion::adoptFrame(BaFrame* frame) {
    if (!frame) return;
    // A frame the motion already holds is adopted as a separate frame would be: a copy goes
    // at the end and the held one stays where it is, so no frame is held (and freed) twice.
    // The look-up is one pass over the pointers; the readers and builders of fresh frames
    // append directly.
    if (std::find(frames.data, frames.data + frames.count, frame) != frames.data + frames.count)
        frame = new BaFrame(*frame);
    frames.append(frame);
}

void BaMotion::placeFrame(int index, BaFrame* frame) {
    int old = frames.count;
    frames.setCount(old + 1);
    std::memmove(frames.data + index + 1, frames.data + index, sizeof(BaFrame*) * static_cast<size_t>(old - index));
    frames.data[index] = frame;
}

BaFrame* BaMotion::appendFrame(const BaFrame& frame) {
    if (frames.count > 0 && frame.frameId < frames.data[frames.count - 1]->frameId) return insertFrame(frame);
    if (frames.count == 0) numSysVars = frame.count;
    BaFrame* copy = new BaFrame(frame);
    frames.append(copy);
    return copy;
}

BaFrame* BaMotion::insertFrame(const BaFrame& frame) {
    int index = upperBound(frames, frame.frameId);
    if (index == frames.count) return appendFrame(frame);
    BaFrame* copy = new BaFrame(frame);
    placeFrame(index, copy);
    return copy;
}

BaFrame* BaMotion::setFrame(const BaFrame& frame) {
    BaFrame* stored = findFrame(frame.frameId);
    if (stored) *stored = frame;
    return stored;
}

void BaMotion::setAnalyzedFrame(const BaAnalyzedFrame& analyzed) {
    int n = analyzed.numValues();
    if (frames.count == 0) {
        BaFrame* frame = new BaFrame(analyzed.frameId, n);
        frame->setValues(analyzed);
        frames.append(frame);
        numSysVars = n;
        return;
    }
    if (n != numSysVars) {
        BtError(
            "The shipped analyzed frame's number of system variables (%d) does not match the "
            "current motion's number of system variables (%d).",
            n, numSysVars);
        return;
    }
    if (BaFrame* existing = findFrame(analyzed.frameId)) {
        existing->setValues(analyzed);
        return;
    }
    BaFrame* frame = new BaFrame(analyzed.frameId, n);
    frame->setValues(analyzed);
    placeFrame(lowerBound(analyzed.frameId), frame);
}

void BaMotion::sortFrames() {
    for (int i = 1; i < frames.count; ++i) {
        if (frames.data[i]->frameId < frames.data[i - 1]->frameId) {
            std::stable_sort(frames.data, frames.data + frames.count, idLess);
            return;
        }
    }
}

void BaMotion::setNumSysVars(int n) {
    if (n < 0) n = 0;
    for (int i = 0; i < frames.count; ++i) frames.data[i]->setNumValues(n);
    numSysVars = n;
}

void BaMotion::reorderSysVars(const BtArray<int>& order) {
    for (int i = 0; i < frames.count; ++i) frames.data[i]->reorderValues(order);
    setNumSysVars(order.count);
}

std::vector<BtStr> BaMotion::tagNames(bool userTagsOnly) const {
    std::set<BtStr> names;
    for (int i = 0; i < frames.count; ++i) {
        const BaTagListPtr& tags = frames.data[i]->tags;
        if (!tags) continue;
        for (const BaTagPair& pair : *tags) {
            if (userTagsOnly && BaTagList::isSystemTag(pair.tag)) continue;
            names.insert(pair.tag);
        }
    }
    return std::vector<BtStr>(names.begin(), names.end());
}

void BaMotion::removeTag(const BtStr& tag) {
    // A copy: the name may be a frame's own tag, which the first removal deletes.
    const BtStr name(tag);
    for (int i = 0; i < frames.count; ++i) frames.data[i]->tags.setTag(name, BtStr());
}

BtStr BaMotion::getProperty(const BtStr& key) const {
    auto it = properties.find(key);
    return it == properties.end() ? BtStr("") : it->second;
}

void BaMotion::setProperty(const BtStr& key, const BtStr& value) {
    properties[key] = value;
}

void BaMotion::setProperties(const BaMotionProperties& props) {
    if (&props != &properties) properties = props;
}

namespace {

bool rateProperty(const BaMotionProperties& props, const char* key, float* rate) {
    auto it = props.find(BtStr(key));
    if (it == props.end()) return false;
    float value = 0.0f;
    if (!it->second.toFloat(&value, false)) return false;
    *rate = value;
    return value >= 0.001f && value <= 3.4028235e38f;
}

}  // namespace

bool BaMotion::getFrameRate(float* rate) const {
    return rateProperty(properties, "FRAME_RATE", rate);
}

bool BaMotion::getTimecodeRate(float* rate) const {
    return rateProperty(properties, "TIMECODE_RATE", rate);
}

void BaMotion::setFrameRate(float rate) {
    if (rate > 0.0f) {
        BtStr text;
        text.format("%f", static_cast<double>(rate));
        properties[BtStr("FRAME_RATE")] = text;
    } else {
        removeFrameRate();
    }
}

void BaMotion::setTimecodeRate(float rate) {
    BtStr text;
    text.format("%f", static_cast<double>(rate));
    properties[BtStr("TIMECODE_RATE")] = text;
}

void BaMotion::removeFrameRate() {
    properties.erase(BtStr("FRAME_RATE"));
}

void BaMotion::removeTimecodeRate() {
    properties.erase(BtStr("TIMECODE_RATE"));
}

int64_t BaMotionByteSize(int numSysVars, int numFrames) {
    return int64_t(numFrames) * (int64_t(numSysVars) + 7) * 4;
}
