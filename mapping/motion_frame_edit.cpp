// Editing a motion's frame table: copying ranges, deleting frames by id lists and patterns
// with optional renumbering, moving, renumbering and reversing frames, merging and
// appending motions.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "mapping/motion.h"
#include "toolkit/message_list.h"

namespace {

bool idLess(const BaFrame* a, const BaFrame* b) {
    return a->frameId < b->frameId;
}

// Index of the first frame whose id is greater than frameId.
int upperIndex(const BtArray<BaFrame*>& frames, int frameId) {
    auto it = std::upper_bound(frames.data, frames.data + frames.count, frameId,
                               [](int id, const BaFrame* f) { return id < f->frameId; });
    return static_cast<int>(it - frames.data);
}

int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// An ascending list of ids given as such.
class IdList {
public:
    explicit IdList(const BtArray<int>& ids) : m_ids(ids.data, ids.data + ids.count) {
        if (!std::is_sorted(m_ids.begin(), m_ids.end())) std::sort(m_ids.begin(), m_ids.end());
    }
    int64_t size() const { return static_cast<int64_t>(m_ids.size()); }
    int64_t at(int64_t p) const { return m_ids[static_cast<size_t>(p)]; }
    // The first position at or after `from` whose id is at least v.
    int64_t firstAtLeast(int64_t v, int64_t from) const {
        return std::lower_bound(m_ids.begin() + from, m_ids.end(), v) - m_ids.begin();
    }

private:
    std::vector<int64_t> m_ids;
};

// Ascending ids as at most two arithmetic runs, so that a pattern over a wide span of ids
// costs nothing per id.
class IdRuns {
public:
    void add(int64_t start, int64_t step, int64_t count) {
        if (count > 0) m_runs[m_n++] = Run{start, step, count};
    }
    int64_t size() const {
        int64_t n = 0;
        for (int i = 0; i < m_n; ++i) n += m_runs[i].count;
        return n;
    }
    int64_t at(int64_t p) const {
        for (int i = 0; i < m_n; ++i) {
            if (p < m_runs[i].count) return m_runs[i].start + p * m_runs[i].step;
            p -= m_runs[i].count;
        }
        return INT64_MAX;
    }
    int64_t firstAtLeast(int64_t v, int64_t from) const {
        int64_t offset = 0;
        for (int i = 0; i < m_n; ++i) {
            const Run& r = m_runs[i];
            int64_t k = v <= r.start ? 0 : (v - r.start + r.step - 1) / r.step;
            if (k < r.count) return std::max(from, offset + k);
            offset += r.count;
        }
        return std::max(from, offset);
    }

private:
    struct Run {
        int64_t start, step, count;
    };
    Run m_runs[2] = {};
    int m_n = 0;
};

// The walk of deleteFrames over any ascending id sequence.
template <class Ids>
int deleteListed(BtArray<BaFrame*>& frames, const Ids& ids, bool renumber, int startIndex) {
    const int64_t listSize = ids.size();
    int64_t p = 0;
    int i = startIndex;
    int deleted = 0;
    while (i < frames.count && p < listSize) {
        BaFrame* f = frames.data[i];
        const int64_t c = f->frameId;
        const int64_t d = ids.at(p);
        if (c > d) {
            // Every entry below c is consumed at once: each would be in turn.
            p = ids.firstAtLeast(c, p + 1);
        } else if (c == d) {
            ++p;
            delete f;
            frames.data[i] = nullptr;
            ++deleted;
            ++i;
        } else {
            if (renumber) f->frameId = clampToInt(c - p);
            ++i;
        }
    }
    if (renumber && p > 0)
        for (; i < frames.count; ++i)
            if (frames.data[i]) frames.data[i]->frameId = clampToInt(int64_t(frames.data[i]->frameId) - p);
    if (deleted > 0) {
        BaFrame** end = std::remove(frames.data, frames.data + frames.count, nullptr);
        frames.setCount(static_cast<int>(end - frames.data));
    }
    return clampToInt(p);
}

// The walk starts at the frame nearest the first listed id.
template <class Ids>
int deleteFromNearest(BaMotion& motion, const Ids& ids, bool renumber) {
    if (ids.size() == 0 || motion.frames.count == 0) return 0;
    int start = motion.nearestFrameId(static_cast<int>(ids.at(0)), 0);
    return deleteListed(motion.frames, ids, renumber, motion.lowerBound(start));
}

}  // namespace

void BaMotion::copyFrameRange(BaMotion& dst, int firstId, int lastId) const {
    std::vector<BaFrame*> copies;
    int a = findFrame(firstId) ? firstId : stepFrameId(firstId, 1);
    int b = findFrame(lastId) ? lastId : stepFrameIdBack(lastId, 1);
    bool any = a != -1 && b != -1 && b >= a;
    if (any) {
        int from = lowerBound(a);
        int to = upperIndex(frames, b);
        copies.reserve(static_cast<size_t>(to - from));
        for (int i = from; i < to; ++i) copies.push_back(new BaFrame(*frames.data[i]));
    }
    // A range without frames leaves dst as it was.
    if (!any) return;
    // The copies are made before dst is emptied, so that dst may be this motion.
    int vars = numSysVars;
    dst.clear();
    dst.numSysVars = vars;
    dst.frames.setCount(static_cast<int>(copies.size()));
    std::copy(copies.begin(), copies.end(), dst.frames.data);
}

void BaMotion::copyFramesTo(int firstId, int lastId, BaMotion& dst) const {
    if (&dst == this || !findFrame(firstId) || !findFrame(lastId)) return;
    const int from = lowerBound(firstId);
    const int to = upperIndex(frames, lastId);
    if (to <= from) return;
    // One merge of the two ascending tables instead of an insertion per frame.
    const bool wasEmpty = dst.frames.count == 0;
    std::vector<BaFrame*> out;
    out.reserve(static_cast<size_t>(dst.frames.count + (to - from)));
    int i = 0;
    BaFrame* lastInserted = nullptr;
    for (int j = from; j < to; ++j) {
        const BaFrame& src = *frames.data[j];
        while (i < dst.frames.count && dst.frames.data[i]->frameId < src.frameId) out.push_back(dst.frames.data[i++]);
        if (i < dst.frames.count && dst.frames.data[i]->frameId == src.frameId) {
            *dst.frames.data[i] = src;
        } else if (lastInserted && lastInserted->frameId == src.frameId) {
            *lastInserted = src;
        } else {
            lastInserted = new BaFrame(src);
            out.push_back(lastInserted);
        }
    }
    while (i < dst.frames.count) out.push_back(dst.frames.data[i++]);
    dst.frames.setCount(static_cast<int>(out.size()));
    std::copy(out.begin(), out.end(), dst.frames.data);
    if (wasEmpty && !out.empty()) dst.numSysVars = out.front()->count;
}

int BaMotion::deleteFrames(const BtArray<int>& frameIds, bool renumber) {
    if (frameIds.count == 0 || frames.count == 0) return 0;
    return deleteFromNearest(*this, IdList(frameIds), renumber);
}

int BaMotion::deleteFrame(int frameId, bool renumber) {
    BtArray<int> one;
    one.append(frameId);
    return deleteFrames(one, renumber);
}

int BaMotion::deleteOddFrames(int firstId, int lastId, bool renumber) {
    int64_t first = firstId, last = lastId;
    if ((first & 1) == 0) ++first;
    if ((last & 1) == 0) --last;
    IdRuns ids;
    if (first <= last) ids.add(first, 2, (last - first) / 2 + 1);
    return deleteFromNearest(*this, ids, renumber);
}

int BaMotion::deleteEvenFrames(int firstId, int lastId, bool renumber) {
    int64_t first = firstId, last = lastId;
    if ((first & 1) != 0) ++first;
    if ((last & 1) != 0) --last;
    IdRuns ids;
    if (first <= last) ids.add(first, 2, (last - first) / 2 + 1);
    return deleteFromNearest(*this, ids, renumber);
}

int BaMotion::deleteEveryNthFrame(int firstId, int lastId, int step, bool renumber) {
    if (step < 1) return 0;
    int64_t first = std::min(firstId, lastId), last = std::max(firstId, lastId);
    IdRuns ids;
    ids.add(first, step, (last - first) / step + 1);
    return deleteFromNearest(*this, ids, renumber);
}

int BaMotion::deleteFramesOutside(int firstId, int lastId, bool renumber) {
    if (frames.count == 0) return 0;
    int64_t lo = std::min(firstId, lastId), hi = std::max(firstId, lastId);
    int64_t lastFrame = frames.data[frames.count - 1]->frameId;
    IdRuns ids;
    ids.add(1, 1, lo - 1);
    ids.add(hi + 1, 1, lastFrame - hi);
    return deleteFromNearest(*this, ids, renumber);
}

void BaMotion::changeFrameId(int frameId, int newFrameId) {
    const BaFrame* f = findFrame(frameId);
    if (!f) return;
    BaFrame copy(*f);
    deleteFrame(frameId, false);
    copy.frameId = newFrameId;
    insertFrame(copy);
}

void BaMotion::offsetFrameIds(int firstId, int lastId, int delta) {
    if (delta == 0 || !findFrame(firstId) || !findFrame(lastId)) return;
    const int to = upperIndex(frames, lastId);
    for (int i = lowerBound(firstId); i < to; ++i)
        frames.data[i]->frameId = clampToInt(int64_t(frames.data[i]->frameId) + delta);
}

void BaMotion::renumberFrames(int firstId, int lastId, const BtArray<int>& newIds, bool inOrder) {
    if (inOrder) {
        if (!findFrame(firstId) || !findFrame(lastId)) return;
        const int from = lowerBound(firstId);
        const int to = upperIndex(frames, lastId);
        if (to - from > newIds.count) return;
        for (int i = from; i < to; ++i) frames.data[i]->frameId = newIds.data[i - from];
        return;
    }
    int a = findFrame(firstId) ? firstId : stepFrameId(firstId, 1);
    int b = findFrame(lastId) ? lastId : stepFrameIdBack(lastId, 1);
    if (a == -1 || b == -1 || b < a) return;
    if (int64_t(lastId) - firstId + 1 > newIds.count) return;
    const int from = lowerBound(a);
    const int to = upperIndex(frames, b);
    for (int i = from; i < to; ++i) {
        // A table put out of order (by newIds that break the order, or an offset) can hold
        // a frame outside the range between the two bounds: it is no frame of the range
        // and keeps its id, rather than index past newIds.
        const int64_t index = int64_t(frames.data[i]->frameId) - firstId;
        if (index < 0 || index >= newIds.count) continue;
        frames.data[i]->frameId = newIds.data[index];
    }
}

void BaMotion::reverseFrames(int firstId, int lastId) {
    int i = lowerBound(firstId);
    int j = upperIndex(frames, lastId) - 1;
    if (i > j) return;
    const int64_t mirror = int64_t(firstId) + lastId;
    for (; i < j; ++i, --j) {
        std::swap(frames.data[i], frames.data[j]);
        frames.data[i]->frameId = clampToInt(mirror - frames.data[i]->frameId);
        frames.data[j]->frameId = clampToInt(mirror - frames.data[j]->frameId);
    }
    if (i == j) frames.data[i]->frameId = clampToInt(mirror - frames.data[i]->frameId);
}

void BaMotion::mergeFrames(BaMotion& other) {
    if (&other == this) {
        // The frames would be taken from the motion they are merged into: a copy would give
        // each frame twice, but nothing is left to take them from.
        BtError("A motion cannot take over its own frames.");
        return;
    }
    std::vector<BaFrame*> out;
    out.reserve(static_cast<size_t>(frames.count + other.frames.count));
    // At equal ids the other's frame comes first.
    std::merge(other.frames.data, other.frames.data + other.frames.count, frames.data, frames.data + frames.count,
               std::back_inserter(out), idLess);
    frames.setCount(static_cast<int>(out.size()));
    std::copy(out.begin(), out.end(), frames.data);
    other.frames.setCount(0);
    if (!out.empty()) numSysVars = out.front()->count;
}

int BaMotion::appendMotion(const BaMotion& other) {
    const int n = other.frames.count;
    // Frames of another width would leave a motion whose frames hold different numbers of
    // values: no motion file can carry it (the writer refuses it) and whatever reads values
    // by system-variable id would run past the narrower frames. So nothing is appended.
    if (frames.count > 0 && n > 0 && other.numSysVars != numSysVars) return -1;
    const int64_t first = frames.count > 0 ? int64_t(frames.data[frames.count - 1]->frameId) + 1 : 1;
    if (frames.count == 0) numSysVars = other.numSysVars;
    if (n == 0) return clampToInt(first);
    const int64_t otherFirst = other.frames.data[0]->frameId;
    // other may be this motion: only its frames from before the call are appended.
    std::vector<BaFrame*> copies;
    copies.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        BaFrame* copy = new BaFrame(*other.frames.data[i]);
        copy->frameId = clampToInt(first + (int64_t(copy->frameId) - otherFirst));
        copies.push_back(copy);
    }
    const int old = frames.count;
    frames.setCount(old + n);
    std::copy(copies.begin(), copies.end(), frames.data + old);
    return clampToInt(first);
}
