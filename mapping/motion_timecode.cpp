// Timecode streams of a motion: names, ranges, sub-frame fraction estimates, restriping.
#include "mapping/motion_timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool isMaster(const BtStr& name) {
    return name == BaMasterTimecodeName;
}

// A timecode's time of day in frame slots, its rate left out (as timecodes compare).
constexpr int64_t kClockDay = int64_t(86400) * 157;

int64_t clockUnits(BtPackedTimecode t) {
    BtTimecodeParts p;
    BtUnpackTimecode(&t, &p);
    return (int64_t(p.hour) * 3600 + int64_t(p.minute) * 60 + p.second) * 157 + p.frame;
}

int64_t floorModDay(int64_t v) {
    const int64_t r = v % kClockDay;
    return r < 0 ? r + kClockDay : r;
}

struct StreamTimecode {
    bool present = false;
    BtPackedTimecode timecode = 0;
};

}  // namespace

void BaMotion::timecodeStreamNames(std::set<BtStr>& names) const {
    if (frames.count > 0) names.insert(BtStr(BaMasterTimecodeName));
    int prefix = static_cast<int>(std::strlen(BaTimecodeTagPrefix));
    for (int i = 0; i < frames.count; ++i) {
        const BaTagListPtr& tags = frames.data[i]->tags;
        if (!tags) continue;
        for (const BaTagPair& pair : *tags) {
            if (BaTagList::isTimecodeTag(pair.tag)) names.insert(pair.tag.mid(prefix));
        }
    }
}

bool BaMotion::hasTimecodeStream(const BtStr& name) const {
    if (isMaster(name)) {
        for (int i = 0; i < frames.count; ++i) {
            if (frames.data[i]->masterTimecode.isSet()) return true;
        }
        return false;
    }
    BtStr tag = BaTimecodeTag(name);
    for (int i = 0; i < frames.count; ++i) {
        if (!frames.data[i]->tags.getTag(tag).isNull()) return true;
    }
    return false;
}

BtOptional<std::pair<int, int>> BaMotion::frameRangeOfTimecodes(BtPackedTimecode start, BtPackedTimecode end) const {
    // Timecode starts again at midnight: a take that runs past it, or an interval that does,
    // would compare its times after midnight as the earliest of the day. So the frames'
    // timecodes are laid out along the take (a step back by more than half a day is a step into
    // the next day) and the interval, read forward from start to end, is placed on the day
    // that lies nearest the take. A take and an interval within one day compare as they read.
    std::vector<std::pair<int64_t, int>> timed;  // (time along the take, frame id)
    int64_t day = 0;
    for (int i = 0; i < frames.count; ++i) {
        const BaFrame& f = *frames.data[i];
        if (f.masterTimecode.isUnset()) continue;
        int64_t t = clockUnits(f.masterTimecode.get()) + day;
        if (!timed.empty() && t < timed.back().first - kClockDay / 2) {
            day += kClockDay;
            t += kClockDay;
        }
        timed.emplace_back(t, f.frameId);
    }
    BtOptional<std::pair<int, int>> result;
    if (timed.empty()) return result;
    int64_t lo = timed.front().first, hi = lo;
    for (const auto& [t, id] : timed) {
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    const int64_t from = clockUnits(start);
    const int64_t length = floorModDay(clockUnits(end) - from);
    // The day of the interval: the one nearest the take (from the day before its first to the
    // day after its last), the take's first day on a tie.
    auto gapTo = [&](int64_t a) { return std::max<int64_t>({0, lo - (a + length), a - hi}); };
    int64_t bestFrom = from, bestGap = gapTo(from);
    for (int64_t k = -1; k <= hi / kClockDay + 1; ++k) {
        const int64_t a = from + k * kClockDay;
        if (gapTo(a) < bestGap) {
            bestGap = gapTo(a);
            bestFrom = a;
        }
    }
    bool haveFirst = false;
    bool haveLast = false;
    std::pair<int, int> range(0, 0);
    for (const auto& [t, id] : timed) {
        if (!haveFirst && t >= bestFrom) {
            range.first = id;
            haveFirst = true;
        }
        if (t <= bestFrom + length) {
            range.second = id;
            haveLast = true;
        }
    }
    if (haveFirst && haveLast) result.set(range);
    return result;
}

void BaMotion::estimateTimecodeFractions(const BtStr& nameGiven) {
    // A copy: the name may be the text of a tag of these frames, which the first fraction
    // written rewrites.
    const BtStr name(nameGiven);
    bool master = isMaster(name);
    // The stream's timecodes, read once: for a tag stream each is parsed from its text.
    std::vector<StreamTimecode> codes(static_cast<size_t>(frames.count));
    for (int i = 0; i < frames.count; ++i) {
        const BaFrame& f = *frames.data[i];
        StreamTimecode& c = codes[static_cast<size_t>(i)];
        if (master) {
            c.present = f.masterTimecode.isSet();
            if (c.present) c.timecode = f.masterTimecode.get();
        } else {
            float fraction = 0.0f;
            c.present = f.getTimecode(name, &c.timecode, &fraction);
        }
    }

    // Pass 1: the average run of frames sharing one timecode; the first run may be cut
    // short by the recording's start, so it is not counted.
    int runStart = -1;
    bool firstRun = true;
    float total = 0.0f;
    int runs = 0;
    for (int i = 0; i < frames.count; ++i) {
        const StreamTimecode& c = codes[static_cast<size_t>(i)];
        if (c.present) {
            if (runStart < 0) {
                runStart = i;
            } else if (c.timecode != codes[static_cast<size_t>(runStart)].timecode) {
                if (firstRun) {
                    firstRun = false;
                } else {
                    total += static_cast<float>(i - runStart);
                    ++runs;
                }
                runStart = i;
            }
        } else if (runStart >= 0) {
            total += static_cast<float>(i - runStart);
            ++runs;
            runStart = -1;
        }
    }
    if (runs == 0) return;
    float step = 1.0f / (total / static_cast<float>(runs));

    // Pass 2: advance by step per frame, correcting the step by half of any overshoot.
    BtPackedTimecode previous = 0;
    BtTimecodeParts().pack(&previous);
    bool first = true;
    float position = step * 0.5f;
    for (int i = 0; i < frames.count; ++i) {
        const StreamTimecode& c = codes[static_cast<size_t>(i)];
        if (!c.present) continue;
        if (!first && c.timecode != previous) position -= 1.0f;
        if (position <= 0.0f) {
            step -= 0.5f * position;
            position = 0.01f;
        } else if (position >= 1.0f) {
            step -= 0.5f * (position - 1.0f);
            position = 0.99f;
        }
        previous = c.timecode;
        frames.data[i]->setTimecode(name, previous, position);
        first = false;
        position += step;
    }
}

void BaMotion::estimateAllTimecodeFractions() {
    std::set<BtStr> names;
    timecodeStreamNames(names);
    for (const BtStr& name : names) estimateTimecodeFractions(name);
}

bool BaMotionRestripeTimecode(BaMotion& motion, int closeness, BtMessageList& list, float timecodeRate,
                              float frameRate) {
    if (frameRate == 0.0f && !motion.getFrameRate(&frameRate)) {
        list.addError("Unable to determine the frame rate of the motion.");
        return false;
    }
    // A clock needs positive, finite rates; anything else would stripe nonsense.
    if (!(frameRate > 0.0f) || !std::isfinite(frameRate)) {
        list.addError("Invalid frame rate %g of the motion.", static_cast<double>(frameRate));
        return false;
    }
    if (!(timecodeRate > 0.0f) || !std::isfinite(timecodeRate) || timecodeRate > 157.0f) {
        list.addError("Invalid timecode rate %g.", static_cast<double>(timecodeRate));
        return false;
    }
    BtDArray<BtTimecodeFrame> pairs;
    for (int i = 0; i < motion.frames.count; ++i) {
        const BaFrame& f = *motion.frames.data[i];
        if (f.masterTimecode.isSet()) pairs.append(BtTimecodeFrame(f.masterTimecode.get(), f.frameId));
    }
    if (pairs.count == 0) {
        list.addError("At least one frame of the motion must have timecode.");
        return false;
    }
    const int rate = static_cast<int>(std::floor(timecodeRate + 0.5f));
    auto fitted = [&](bool dropFrame) {
        BtFractionalTimecode start = BtBestTimecodeStart(pairs, timecodeRate, frameRate, dropFrame);
        BtSetTimecodeRate(&start.timecode, rate);
        return BtTimecodeClock(timecodeRate, frameRate, start, 1, dropFrame);
    };
    // A motion does not say whether its timecodes are drop-frame labels (counted at 30, two
    // labels skipped each minute but the tenth), so its labels decide: a take that crosses a
    // skipped label either holds it or skips it, and the counting whose best clock agrees with
    // more frames is the take's. A take that crosses none reads the same either way and keeps
    // the plain counting. Fitted and compared in plain counting, a drop-frame take longer than
    // a minute would be refused or rewritten although every label is right.
    BtTimecodeClock clock = fitted(false);
    bool dropFrame = false;
    if (rate == 30) {
        BtTimecodeClock dropClock = fitted(true);
        if (dropClock.countMismatches(pairs) < clock.countMismatches(pairs)) {
            clock = dropClock;
            dropFrame = true;
        }
    }

    if (closeness >= 0) {
        for (int i = 0; i < motion.frames.count; ++i) {
            const BaFrame& f = *motion.frames.data[i];
            if (f.masterTimecode.isUnset()) {
                list.addError("Frame %d must already have timecode.", f.frameId);
                list.addError("Restripe timecode failed closeness requirement of %d timecode frame(s).", closeness);
                return false;
            }
            BtTimecodeParts have;
            BtTimecodeParts want;
            BtPackedTimecode own = f.masterTimecode.get();
            BtPackedTimecode fitted = clock.timecodeAt(f.frameId).timecode;
            BtUnpackTimecode(&own, &have);
            BtUnpackTimecode(&fitted, &want);
            have.rate = rate;
            want.rate = rate;
            int64_t diff = int64_t(have.frameCount(rate, dropFrame)) - want.frameCount(rate, dropFrame);
            // Both run on a clock that starts again at midnight: a frame just before it and
            // the clock's frame just after it lie one frame apart, not a day.
            const int64_t dayFrames = int64_t(BtTimecodeParts(24, 0, 0, 0, rate).frameCount(rate, dropFrame));
            if (dayFrames > 0) {
                diff %= dayFrames;
                if (diff > dayFrames / 2) diff -= dayFrames;
                if (diff < -dayFrames / 2) diff += dayFrames;
            }
            if (diff > closeness || -diff > closeness) {
                list.addError("Restripe timecode failed closeness requirement of %d timecode frame(s).", closeness);
                return false;
            }
        }
    }
    for (int i = 0; i < motion.frames.count; ++i) {
        BaFrame& f = *motion.frames.data[i];
        f.masterTimecode.set(clock.timecodeAt(f.frameId).timecode);
    }
    motion.estimateTimecodeFractions(BtStr(BaMasterTimecodeName));
    return true;
}
