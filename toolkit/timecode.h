// Timecode: the table of standard rates, unpacked and packed (32-bit) timecodes with
// frame counting (29.97 drop frame included), text form, sub-frame positions, the clock
// that maps motion samples to timecode, the best start search and the stream record.
#pragma once

#include <cstdint>

#include "toolkit/array.h"
#include "toolkit/str.h"

// Index into the table of standard timecode rates.
enum BtTimecodeRate : int {
    BtTimecodeRate23_976 = 0,
    BtTimecodeRate24 = 1,
    BtTimecodeRate25 = 2,
    BtTimecodeRate29_97 = 3,
    BtTimecodeRate29_97DF = 4,  // the only drop-frame rate
    BtTimecodeRate30 = 5,
    BtTimecodeRate47_952 = 6,
    BtTimecodeRate48 = 7,
    BtTimecodeRate59_94 = 8,
    BtTimecodeRate60 = 9,
    BtTimecodeRateReserved = 10,  // not a rate; the lookups abort on it
    BtTimecodeRateNone = 11       // no rate; what lookups return when nothing matches
};

// Frames per second of a rate; 11 and above (and negative indexes) give 0.
float BtTimecodeRateValue(int index);
// The rate's text ("29.97df"); 11 and above give the null string.
BtStr BtTimecodeRateName(int index);
void BtTimecodeRateInfo(int index, float* framesPerSecond, bool* dropFrame);
// The index whose text equals the name exactly (case matters), else 11.
BtTimecodeRate BtTimecodeRateFromName(const BtStr& name);
// The first rate with the given drop-frame flag within 1e-4 of fps; failing that, 11
// when exactOnly, else the highest such rate below fps (or 11).
BtTimecodeRate BtTimecodeRateIndex(bool dropFrame, bool exactOnly, float fps);
// fps itself when it is a table rate; else 29.97 for drop frame, 60 above 60, or the
// next table rate above fps.
float BtStandardTimecodeRate(bool dropFrame, float fps);

// One signed 32-bit integer: ((h * 3600 + m * 60 + s) * 157 + frames) * 158 + rate.
typedef int32_t BtPackedTimecode;

// Parts of a timecode, numbered 1 hour .. 4 frame.
enum BtTimecodePart : int {
    BtTimecodePartHour = 1,
    BtTimecodePartMinute = 2,
    BtTimecodePartSecond = 3,
    BtTimecodePartFrame = 4
};

// Part 1..4 to array index 0..3 and back; anything else aborts (an internal error).
int BtTimecodePartIndex(int part);
int BtTimecodePartFromIndex(int index);
// "hour", "minute", "second", "frame"; any other part aborts after a line on standard error.
const char* BtTimecodePartName(int part);
// Largest valid value of a part: 23, 59, 59, rate - 1 (156 when the rate is 0).
int BtTimecodePartMax(int part, int rate);

// An unpacked timecode. rate is frames per second as a whole number, 0 = none.
struct BtTimecodeParts {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t frame = 0;
    int32_t rate = 0;

    BtTimecodeParts() = default;
    BtTimecodeParts(int h, int m, int s, int f, int r) : hour(h), minute(m), second(s), frame(f), rate(r) {}

    // A part by array index 0..3 (hours .. frames).
    int32_t& at(int index);
    int32_t at(int index) const;

    // Packs the parts. Timecodes wrap at 24 hours, so hours beyond the day wrap and the
    // packed value never overflows.
    void pack(BtPackedTimecode* out) const;

    // Frames since 00:00:00:00; with drop frame the 29.97 counting at fps 30.
    int frameCount(int fps, bool dropFrame) const;
    // The parts of a frame count, wrapped into one day (24 hours at fps, or the shorter
    // drop-frame day). fps of 0 or less gives 00:00:00:00 with rate 0.
    void setFrameCount(int frames, int fps, bool dropFrame);
    // setFrameCount of floor(fps * seconds), without drop frame.
    void setSeconds(int fps, double seconds);
    // h * 3600 + m * 60 + s + frames / fps (frames ignored when fps is 0 or less).
    double seconds(int fps) const;

    // One frame forward or back, wrapping at 24 hours (no drop-frame rule).
    void nextFrame(int fps);
    void previousFrame(int fps);

    // Carries overflowing parts upwards (each part corrected once); a carry out of the
    // hours is dropped.
    void normalize(int rate);
    bool isPartValid(int part) const;
    bool isValid() const;

    bool operator==(const BtTimecodeParts& o) const {
        return hour == o.hour && minute == o.minute && second == o.second && frame == o.frame && rate == o.rate;
    }
};

void BtUnpackTimecode(const BtPackedTimecode* packed, BtTimecodeParts* parts);
// Unpack, replace the rate, pack.
void BtSetTimecodeRate(BtPackedTimecode* packed, int rate);
int BtPackedTimecodeRate(BtPackedTimecode packed);

// -1, 0 or 1 by hours, minutes, seconds, frames; rates ignored.
int BtCompareTimecodes(BtPackedTimecode a, BtPackedTimecode b);
// Seconds of a minus seconds of b (each at its own rate, or both at `rate`), folded into
// -43200..43200 so that two times on either side of midnight are close.
double BtTimecodeDifference(const BtPackedTimecode* a, const BtPackedTimecode* b);
double BtTimecodeDifference(const BtPackedTimecode* a, const BtPackedTimecode* b, int rate);
// The timecode moved by a number of frames at its own rate (no drop frame), wrapping at
// 24 hours. A timecode without rate is returned unchanged.
BtPackedTimecode BtAddFrames(const BtPackedTimecode* timecode, int frames);
// The same with drop-frame counting at rate 30 (two labels skipped each minute but the
// tenth), wrapping at the drop-frame day; without drop frame as above.
BtPackedTimecode BtAddFrames(const BtPackedTimecode* timecode, int frames, bool dropFrame);
// Whether a label exists in the counting: its frame below the rate and, with drop frame,
// a label that the drop-frame count gives back (not one of the two a minute skips).
bool BtTimecodeLabelExists(BtPackedTimecode timecode, bool dropFrame);

// A timecode with a position inside its frame (0 up to but excluding 1).
struct BtFractionalTimecode {
    BtPackedTimecode timecode = 0;
    float fraction = 0.0f;

    BtFractionalTimecode() = default;
    BtFractionalTimecode(BtPackedTimecode tc, float f) : timecode(tc), fraction(f) {}

    bool operator==(const BtFractionalTimecode& o) const { return timecode == o.timecode && fraction == o.fraction; }
};

// Blends two positions of which the second lies in the same frame as the first or in the
// next one.
void BtFractionalTimecodeLerp(BtPackedTimecode* outTimecode, float* outFraction, BtPackedTimecode first,
                              BtPackedTimecode second, float firstFraction, float secondFraction, float t);

// A timecode and the number of the motion frame that carries it.
struct BtTimecodeFrame {
    BtPackedTimecode timecode = 0;
    int frame = 0;

    BtTimecodeFrame() = default;
    BtTimecodeFrame(BtPackedTimecode tc, int f) : timecode(tc), frame(f) {}
};

// Text form "hh:mm:ss:ff", ";" before the frames for drop frame, ".dddd" for a fraction
// other than -1, "/rate" when showRate and the rate is above 0.
BtStr BtFormatTimecode(const BtTimecodeParts& parts, bool dropFrame, bool showRate, float fraction);
BtStr BtFormatTimecode(BtPackedTimecode packed, bool dropFrame, bool showRate, float fraction);
BtStr BtFormatTimecode(const BtTimecodeParts& parts, bool showRate);
BtStr BtFormatTimecode(BtPackedTimecode packed, bool showRate);

// Parses the text form. Outputs start as rate 0, fraction -1, no drop frame; on failure
// the parts keep what was stored so far and, with report, one error is posted on the
// global message list.
bool BtParseTimecode(const char* text, BtTimecodeParts* parts, float* fraction, bool* dropFrame, bool report);
bool BtParseTimecode(const char* text, BtPackedTimecode* packed, float* fraction, bool* dropFrame, bool report);
bool BtParseTimecode(const char* text, BtTimecodeParts* parts, bool report);
bool BtParseTimecode(const char* text, BtPackedTimecode* packed, bool report);

// The timecode `to - from` samples after a start text, counted at the timecode rate
// rounded to a whole number; remainder (may be null) receives the part of a frame.
BtPackedTimecode BtTimecodeAtSample(const char* start, bool dropFrame, int fromSample, int toSample, float* remainder,
                                    float timecodeRate, float sampleRate);

// Maps sample numbers (frames of a motion at its own rate) to timecode.
class BtTimecodeClock {
public:
    // With dropFrame the clock counts its timecode frames as drop-frame labels (at rate 30).
    BtTimecodeClock(float timecodeRate, float sampleRate, const BtFractionalTimecode& start, int startSample,
                    bool dropFrame = false)
        : m_timecodeRate(timecodeRate),
          m_sampleRate(sampleRate),
          m_start(start),
          m_startSample(startSample),
          m_dropFrame(dropFrame) {}

    // Rates that cannot drive a clock (a sample rate below 1/1001, non-finite or
    // enormous rates) leave every sample at the start.
    BtFractionalTimecode timecodeAt(int sample) const;
    // Pairs whose timecode differs from timecodeAt of their frame (rates not compared).
    int countMismatches(const BtArray<BtTimecodeFrame>& pairs) const;

    float timecodeRate() const { return m_timecodeRate; }
    float sampleRate() const { return m_sampleRate; }
    const BtFractionalTimecode& start() const { return m_start; }
    int startSample() const { return m_startSample; }
    bool dropFrame() const { return m_dropFrame; }

private:
    float m_timecodeRate;
    float m_sampleRate;
    BtFractionalTimecode m_start;
    int m_startSample;
    bool m_dropFrame;
};

// The starts at sample 1 implied by each pair, fractions rounded up to hundredths,
// ascending by packed timecode then fraction, each once. dropFrame: as the clock's.
BtDArray<BtFractionalTimecode> BtTimecodeStartCandidates(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate,
                                                         float sampleRate, bool dropFrame = false);
// The candidate start (at sample 1) that agrees with the most pairs; among equals the
// greatest. An empty array gives 00:00:00:00. dropFrame: as the clock's.
BtFractionalTimecode BtBestTimecodeStart(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate, float sampleRate,
                                         bool dropFrame = false);

// One timecode stream of an animation.
class BtTimecodeStream {
public:
    BtTimecodeStream();
    BtTimecodeStream(const BtTimecodeStream& other);
    BtTimecodeStream& operator=(const BtTimecodeStream& other);
    ~BtTimecodeStream();

    bool operator==(const BtTimecodeStream& other) const;
    bool operator!=(const BtTimecodeStream& other) const { return !(*this == other); }

    void setRateIndex(int index);
    BtTimecodeRate rateIndex() const;

    const char* tag;         // set while the object lives, null once destroyed
    BtStr name;              // "master" is the motion's own timecode; "" at first
    BtDArray<BtStr> bodies;  // bodies that carry the stream
    float value = 0.0f;
    unsigned char hasValue = 0;    // set together with value
    float framesPerSecond = 0.0f;  // 0 = none
    int32_t dropFrame = -1;        // -1 undetermined, 0 no, 1 yes
    unsigned char flag = 0;
};
