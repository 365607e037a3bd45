// Timecode rates, packing, frame counting, text form, clock and best start search.
#include "toolkit/timecode.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/signal_cleanup.h"

namespace {

// Slots of a packed timecode: frames 0..156, rates 0..157.
constexpr int64_t kFrameSlots = 157;
constexpr int64_t kRateSlots = 158;
// 86400 * 157 * 158 = 2,143,238,400, just under 2^31 = 2,147,483,648, so a packed value always
// fits in a 32-bit int.
constexpr int64_t kSecondsPerDay = 86400;
// One day of packed values; a multiple of kRateSlots, below 2^31.
constexpr int64_t kPackedDay = kSecondsPerDay * kFrameSlots * kRateSlots;

// One timecode rate: its text form, frames per second, and whether it counts in drop frame.
struct RateEntry {
    const char* name;
    float fps;
    bool dropFrame;
};

// Indexed by rate index. The entries rise in fps apart from the drop-frame one, which
// BtStandardTimecodeRate relies on to find the next higher rate.
const RateEntry kRates[10] = {
    {"23.976", 23.976f, false}, {"24", 24.0f, false}, {"25", 25.0f, false},       {"29.97", 29.97f, false},
    {"29.97df", 29.97f, true},  {"30", 30.0f, false}, {"47.952", 47.952f, false}, {"48", 48.0f, false},
    {"59.94", 59.94f, false},   {"60", 60.0f, false},
};

// Rounds toward negative infinity: floorDiv(-1, 5) is -1 where -1 / 5 is 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Takes the sign of b: floorMod(-1, 5) is 4.
int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

// Same rounding in 128 bits, for products of a rate and a sample count that can exceed 64 bits.
__int128 floorDiv128(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// For a positive b the result lies in [0, b), so narrowing it to 64 bits keeps its value.
int64_t floorMod128(__int128 a, int64_t b) {
    return static_cast<int64_t>(a - floorDiv128(a, b) * b);
}

// Checks a rate index for the table lookups; 10 is an internal error.
void checkRateIndex(int index) {
    // Only the reserved index aborts; any other index outside the table falls through to the 0 or
    // null answers of the lookups.
    if (index == BtTimecodeRateReserved) BtUndoRecordedAndAbort();
}

bool isTableIndex(int index) {
    return index >= 0 && index < 10;
}

// Counted in 128 bits: parts and rates set by hand up to the largest int cannot overflow
// here; a count beyond 64 bits keeps its low bits, as the int result of frameCount does.
int64_t frameCount64(const BtTimecodeParts& p, int64_t fps, bool dropFrame) {
    // Counts each second's frames as labelled: at 30 fps, 00:01:00;02 gives n = 1800 + 2 = 1802.
    __int128 n = __int128(fps) * (__int128(p.hour) * 3600 + __int128(p.minute) * 60 + p.second) + p.frame;
    // Drop-frame adds 2 per ten minutes and removes 2 per minute, so 1802 becomes 1802 + 0 - 2 =
    // 1800.
    if (dropFrame) n = n + 2 * (n / 18000) - 2 * (n / 1800);
    return static_cast<int64_t>(n);
}

// Frames in one day at fps: 24:00:00:00 counted with the same rule.
int64_t dayFrames(int64_t fps, bool dropFrame) {
    // At 30 fps drop-frame: 2592000 + 2 * 144 - 2 * 1440 = 2589408 frames.
    int64_t n = fps * kSecondsPerDay;
    if (dropFrame) n = n + 2 * (n / 18000) - 2 * (n / 1800);
    // Never zero, so the floorMod calls by a day of frames never divide by zero.
    return n > 0 ? n : 1;
}

void setFrameCount64(BtTimecodeParts* p, int64_t n, int fps, bool dropFrame) {
    // Without a rate the parts are reset to their defaults.
    if (fps <= 0) {
        *p = BtTimecodeParts();
        return;
    }
    // Timecodes wrap at 24 hours in both directions.
    n = floorMod(n, dayFrames(fps, dropFrame));
    // Turns a count back into labels: 1800 gets 18 * 0 + 2 * (1798 / 1798) = 2 added, giving 1802,
    // which is 00:01:00;02 at 30 fps.
    if (dropFrame) n += 18 * (n / 17982) + 2 * ((n % 17982 - 2) / 1798);
    int64_t secondsOfDay = n / fps;
    p->frame = static_cast<int32_t>(n % fps);
    p->hour = static_cast<int32_t>((secondsOfDay / 3600) % 24);
    p->minute = static_cast<int32_t>((secondsOfDay % 3600) / 60);
    p->second = static_cast<int32_t>(secondsOfDay % 60);
    p->rate = fps;
}

// Replaces only the rate slot; withRate(tc, 0) gives a key that compares timecodes regardless of
// rate.
BtPackedTimecode withRate(BtPackedTimecode tc, int rate) {
    BtSetTimecodeRate(&tc, rate);
    return tc;
}

// The frames are reduced modulo one day in 128 bits before being added, so the 64-bit sum cannot
// overflow. At 25 fps, adding -1 to 00:00:00:00 gives 23:59:59:24.
BtPackedTimecode addFramesWide(BtPackedTimecode tc, __int128 frames, bool dropFrame) {
    int rate = BtPackedTimecodeRate(tc);
    // A timecode with no rate is returned unchanged.
    if (rate <= 0) return tc;
    BtTimecodeParts p;
    BtUnpackTimecode(&tc, &p);
    int64_t day = dayFrames(rate, dropFrame);
    int64_t total = floorMod(frameCount64(p, rate, dropFrame) + floorMod128(frames, day), day);
    setFrameCount64(&p, total, rate, dropFrame);
    BtPackedTimecode out;
    p.pack(&out);
    return out;
}

// A rate in thousandths of 1001 (so 29.97 and 30000/1001 agree); false when it is no
// usable whole number.
bool clockUnits(float rate, int64_t* out) {
    // 29.97f * 1001 is about 29999.97, which rounds to 30000, the value that 30000/1001 also
    // gives.
    double x = std::floor(static_cast<double>(rate) * 1001.0 + 0.5);
    // The negated test also turns away NaN.
    if (!(std::fabs(x) <= 2147483648.0)) return false;
    *out = static_cast<int64_t>(x);
    return true;
}

// The start's fraction in sample units, truncated.
int64_t fractionUnits(float fraction, int64_t sampleUnits) {
    // For example, a fraction of 0.25 with 48048000 sample units gives 12012000.
    double y = static_cast<double>(fraction) * static_cast<double>(sampleUnits);
    if (!std::isfinite(y)) return 0;
    // Clamping keeps the conversion to int64 defined for very large products.
    y = std::clamp(y, -4.0e18, 4.0e18);
    return static_cast<int64_t>(y);
}

// Nearest whole rate, kept within int range.
int roundRate(float rate) {
    // 29.97 becomes 30 and 23.976 becomes 24; a NaN rate becomes 0.
    double x = std::floor(static_cast<double>(rate) + 0.5);
    if (!std::isfinite(x)) return 0;
    return static_cast<int>(std::clamp(x, -1.0e9, 1.0e9));
}

// Only 0 to 9 are padded with a zero; negative and larger values are written in full, at most 11
// characters.
void putTwoDigits(char*& out, int v) {
    if (v >= 0 && v < 10) {
        *out++ = '0';
        *out++ = static_cast<char>('0' + v);
    } else {
        out = std::to_chars(out, out + 12, v).ptr;
    }
}

// Reads an optional sign and decimal digits; the value is clamped to the int range.
// Returns the characters used (0 when there are no digits).
size_t readInt(const char* s, size_t len, int* value) {
    size_t i = 0;
    bool negative = false;
    if (i < len && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    size_t digitsStart = i;
    int64_t v = 0;
    while (i < len && s[i] >= '0' && s[i] <= '9') {
        // Accumulation stops once the value passes 2^31, so v cannot overflow, while the remaining
        // digits are still consumed and the result clamps: "99999999999" gives INT32_MAX.
        if (v <= 2147483648LL) v = v * 10 + (s[i] - '0');
        ++i;
    }
    // A lone sign counts as no number and consumes nothing.
    if (i == digitsStart) return 0;
    if (negative) v = -v;
    *value = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    // The count includes the sign character.
    return i;
}

}  // namespace

// ---- rates ----

float BtTimecodeRateValue(int index) {
    // Index 10 aborts; any other index outside the table gives 0.
    checkRateIndex(index);
    return isTableIndex(index) ? kRates[index].fps : 0.0f;
}

BtStr BtTimecodeRateName(int index) {
    checkRateIndex(index);
    return isTableIndex(index) ? BtStr(kRates[index].name) : BtStr();
}

void BtTimecodeRateInfo(int index, float* framesPerSecond, bool* dropFrame) {
    *framesPerSecond = BtTimecodeRateValue(index);
    *dropFrame = index == BtTimecodeRate29_97DF;
}

BtTimecodeRate BtTimecodeRateFromName(const BtStr& name) {
    // The comparison is exact and case-sensitive: "29.97DF" gives BtTimecodeRateNone.
    if (name.isNull()) return BtTimecodeRateNone;
    for (int i = 0; i < 10; ++i) {
        if (std::strcmp(name.c_str(), kRates[i].name) == 0) return BtTimecodeRate(i);
    }
    return BtTimecodeRateNone;
}

// Looks only at entries of the requested drop-frame kind. An fps within 1e-4 of an entry returns
// that entry; otherwise, unless exactOnly, it returns the fastest entry below fps, e.g. 26
// non-drop gives the "25" index, and a drop-frame fps below 29.97 gives BtTimecodeRateNone.
BtTimecodeRate BtTimecodeRateIndex(bool dropFrame, bool exactOnly, float fps) {
    int below = BtTimecodeRateNone;
    for (int i = 0; i < 10; ++i) {
        if (kRates[i].dropFrame != dropFrame) continue;
        if (std::fabs(kRates[i].fps - fps) <= 1e-4f) return BtTimecodeRate(i);
        if (kRates[i].fps < fps && (below == BtTimecodeRateNone || kRates[i].fps > kRates[below].fps)) below = i;
    }
    return exactOnly ? BtTimecodeRateNone : BtTimecodeRate(below);
}

// An exact table rate is kept. Any other drop-frame rate becomes 29.97, and above 60 becomes 60.
// Anything else becomes the next higher non-drop rate in the table, e.g. 26 gives 29.97. A NaN fps
// passes every test and ends at 60.
float BtStandardTimecodeRate(bool dropFrame, float fps) {
    if (BtTimecodeRateIndex(dropFrame, true, fps) != BtTimecodeRateNone) return fps;
    if (dropFrame) return 29.97f;
    if (fps > 60.0f) return 60.0f;
    for (int i = 0; i < 10; ++i) {
        if (!kRates[i].dropFrame && kRates[i].fps > fps) return kRates[i].fps;
    }
    return 60.0f;
}

// ---- parts ----

int BtTimecodePartIndex(int part) {
    // Maps a part constant to its index for at() by subtracting one; anything outside hour to
    // frame aborts.
    if (part < BtTimecodePartHour || part > BtTimecodePartFrame) BtUndoRecordedAndAbort();
    return part - 1;
}

// Inverse of BtTimecodePartIndex for indexes 0 to 3.
int BtTimecodePartFromIndex(int index) {
    if (index < 0 || index > 3) BtUndoRecordedAndAbort();
    return index + 1;
}

// Prints the error on stderr before aborting.
[[noreturn]] static void invalidPart() {
    std::fputs("Invalid timecode part.\n", stderr);
    BtUndoRecordedAndAbort();
}

const char* BtTimecodePartName(int part) {
    switch (part) {
        case BtTimecodePartHour:
            return "hour";
        case BtTimecodePartMinute:
            return "minute";
        case BtTimecodePartSecond:
            return "second";
        case BtTimecodePartFrame:
            return "frame";
        default:
            invalidPart();
    }
    return nullptr;
}

// A rate of 0 means no rate, so frames may use every packed slot (0 to 156). A negative rate gives
// a negative maximum, which no frame number can meet.
int BtTimecodePartMax(int part, int rate) {
    switch (part) {
        case BtTimecodePartHour:
            return 23;
        case BtTimecodePartMinute:
            return 59;
        case BtTimecodePartSecond:
            return 59;
        case BtTimecodePartFrame:
            // The smallest int has no rate - 1; no frame number is valid below a rate of 1.
            if (rate == 0) return int(kFrameSlots - 1);
            return rate == INT_MIN ? INT_MIN : rate - 1;
        default:
            invalidPart();
    }
    return 0;
}

// Indexes 0 to 3 are hour, minute, second and frame, the order that comparisons and part indexes
// use.
int32_t& BtTimecodeParts::at(int index) {
    switch (index) {
        case 0:
            return hour;
        case 1:
            return minute;
        case 2:
            return second;
        case 3:
            return frame;
        default:
            BtUndoRecordedAndAbort();
    }
}

int32_t BtTimecodeParts::at(int index) const {
    // The const form reuses the non-const one and returns a copy.
    return const_cast<BtTimecodeParts*>(this)->at(index);
}

void BtTimecodeParts::pack(BtPackedTimecode* out) const {
    // For 01:00:00:00 at rate 25: (3600 * 157 + 0) * 158 + 25 = 89,301,625.
    int64_t v = ((int64_t(hour) * 3600 + int64_t(minute) * 60 + second) * kFrameSlots + frame) * kRateSlots + rate;
    // Wrapping the value wraps the hours at 24 and keeps it below 2^31.
    *out = static_cast<BtPackedTimecode>(floorMod(v, kPackedDay));
}

int BtTimecodeParts::frameCount(int fps, bool dropFrame) const {
    // The 64-bit count is cut to int.
    return static_cast<int>(frameCount64(*this, fps, dropFrame));
}

void BtTimecodeParts::setFrameCount(int frames, int fps, bool dropFrame) {
    setFrameCount64(this, frames, fps, dropFrame);
}

// At 25 fps, 1.5 seconds gives floor(37.5) = 37 frames, which is 00:00:01:12. Drop frame is never
// used here.
void BtTimecodeParts::setSeconds(int fps, double secs) {
    if (fps <= 0) {
        *this = BtTimecodeParts();
        return;
    }
    double x = std::floor(fps * secs);
    if (!std::isfinite(x)) x = 0;
    // Reduce to one day first so that the count fits.
    x = std::fmod(x, static_cast<double>(dayFrames(fps, false)));
    setFrameCount64(this, static_cast<int64_t>(x), fps, false);
}

double BtTimecodeParts::seconds(int fps) const {
    // Frames add a fraction of a second at the given rate; drop frame is not taken into account,
    // and without a positive fps the frame is ignored.
    double s = hour * 3600.0 + minute * 60.0 + second;
    if (fps > 0) s += static_cast<double>(frame) / fps;
    return s;
}

// A step is tested in 64 bits before it is stored: a part set by hand to the largest (or
// smallest) int rolls over like any other part past its limit instead of overflowing.
void BtTimecodeParts::nextFrame(int fps) {
    // With fps of 0 or less, frame always rolls over to 0 and the second advances.
    if (int64_t(frame) + 1 < fps) {
        ++frame;
        return;
    }
    frame = 0;
    if (int64_t(second) + 1 <= 59) {
        ++second;
        return;
    }
    second = 0;
    if (int64_t(minute) + 1 <= 59) {
        ++minute;
        return;
    }
    minute = 0;
    // After 23 the hour wraps to 0.
    hour = (int64_t(hour) + 1 > 23) ? 0 : hour + 1;
}

void BtTimecodeParts::previousFrame(int fps) {
    if (int64_t(frame) - 1 >= 0) {
        --frame;
        return;
    }
    // With no positive fps the frame wraps to 0.
    frame = fps > 0 ? fps - 1 : 0;
    if (int64_t(second) - 1 >= 0) {
        --second;
        return;
    }
    second = 59;
    if (int64_t(minute) - 1 >= 0) {
        --minute;
        return;
    }
    minute = 59;
    hour = (int64_t(hour) - 1 < 0) ? 23 : hour - 1;
}

// At r = 25, a frame of 60 carries 2 into the seconds and keeps 10. Only values above their
// maximum carry; negative parts are left as they are.
void BtTimecodeParts::normalize(int r) {
    // Frames without a rate range over the packed slots, as in BtTimecodePartMax.
    const int maxima[4] = {r > 0 ? r - 1 : int(kFrameSlots - 1), 59, 59, 23};
    int32_t* parts[4] = {&frame, &second, &minute, &hour};
    // A part over its maximum carries as often as it holds maximum + 1, not just once: a
    // single correction would leave larger values over their maximum, and normalizing the
    // result again would change it again. Up to twice the maximum plus one both agree.
    int64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        int64_t v = int64_t(*parts[i]) + carry;
        carry = 0;
        // The carry out of the hour is dropped, so an hour of 30 becomes 6.
        if (v > maxima[i]) {
            carry = v / (int64_t(maxima[i]) + 1);
            v %= int64_t(maxima[i]) + 1;
        }
        *parts[i] = int32_t(v);
    }
}

bool BtTimecodeParts::isPartValid(int part) const {
    // Checks against the parts' own rate, so a rate of 0 accepts frames up to 156.
    int v = at(BtTimecodePartIndex(part));
    return v >= 0 && v <= BtTimecodePartMax(part, rate);
}

bool BtTimecodeParts::isValid() const {
    return isPartValid(BtTimecodePartHour) && isPartValid(BtTimecodePartMinute) && isPartValid(BtTimecodePartSecond) &&
           isPartValid(BtTimecodePartFrame);
}

// Inverse of pack: 89,301,625 gives rate 25, then 565200 / (3600 * 157) = 1 hour, with minute,
// second and frame 0.
void BtUnpackTimecode(const BtPackedTimecode* packed, BtTimecodeParts* parts) {
    int64_t v = *packed;
    parts->rate = static_cast<int32_t>(v % kRateSlots);
    int64_t w = v / kRateSlots;
    parts->hour = static_cast<int32_t>(w / (3600 * kFrameSlots));
    w -= parts->hour * 3600 * kFrameSlots;
    parts->minute = static_cast<int32_t>(w / (60 * kFrameSlots));
    w -= parts->minute * 60 * kFrameSlots;
    parts->second = static_cast<int32_t>(w / kFrameSlots);
    parts->frame = static_cast<int32_t>(w - parts->second * kFrameSlots);
}

// Changes the rate by unpacking and repacking, which leaves the other parts as they were.
void BtSetTimecodeRate(BtPackedTimecode* packed, int rate) {
    BtTimecodeParts p;
    BtUnpackTimecode(packed, &p);
    p.rate = rate;
    p.pack(packed);
}

int BtPackedTimecodeRate(BtPackedTimecode packed) {
    // The rate is the lowest slot of the packed value.
    return packed % int(kRateSlots);
}

// Compares hour, minute, second and frame in that order; rates are ignored, so one label at two
// rates compares equal.
int BtCompareTimecodes(BtPackedTimecode a, BtPackedTimecode b) {
    BtTimecodeParts pa, pb;
    BtUnpackTimecode(&a, &pa);
    BtUnpackTimecode(&b, &pb);
    for (int i = 0; i < 4; ++i) {
        if (pa.at(i) != pb.at(i)) return pa.at(i) < pb.at(i) ? -1 : 1;
    }
    return 0;
}

// A difference of more than half a day is taken the other way around midnight: 23:59:59 minus
// 00:00:01 is 86398 seconds, which becomes -2.
static double foldDifference(double d) {
    if (d > 43200.0) return d - 86400.0;
    if (d < -43200.0) return d + 86400.0;
    return d;
}

double BtTimecodeDifference(const BtPackedTimecode* a, const BtPackedTimecode* b) {
    BtTimecodeParts pa, pb;
    BtUnpackTimecode(a, &pa);
    BtUnpackTimecode(b, &pb);
    // Each side counts its frames at its own rate.
    return foldDifference(pa.seconds(pa.rate) - pb.seconds(pb.rate));
}

double BtTimecodeDifference(const BtPackedTimecode* a, const BtPackedTimecode* b, int rate) {
    BtTimecodeParts pa, pb;
    BtUnpackTimecode(a, &pa);
    BtUnpackTimecode(b, &pb);
    // Both sides count their frames at the same given rate.
    return foldDifference(pa.seconds(rate) - pb.seconds(rate));
}

BtPackedTimecode BtAddFrames(const BtPackedTimecode* timecode, int frames) {
    return addFramesWide(*timecode, frames, false);
}

BtPackedTimecode BtAddFrames(const BtPackedTimecode* timecode, int frames, bool dropFrame) {
    return addFramesWide(*timecode, frames, dropFrame);
}

// A frame past the rate's maximum has no label.
bool BtTimecodeLabelExists(BtPackedTimecode timecode, bool dropFrame) {
    BtTimecodeParts p;
    BtUnpackTimecode(&timecode, &p);
    if (p.frame > BtTimecodePartMax(BtTimecodePartFrame, p.rate)) return false;
    if (!dropFrame) return true;
    // The labels ;00 and ;01 of every minute but the tenth have no frame in drop-frame
    // counting: their count is that of the label before them, which the count gives back.
    const int fps = p.rate > 0 ? p.rate : 30;
    BtTimecodeParts back;
    // For 00:01:00;00 the count is 1800 - 2 = 1798, which turns back into 00:00:59;28, so that
    // label does not exist.
    setFrameCount64(&back, frameCount64(p, fps, true), fps, true);
    return back.hour == p.hour && back.minute == p.minute && back.second == p.second && back.frame == p.frame;
}

void BtFractionalTimecodeLerp(BtPackedTimecode* outTimecode, float* outFraction, BtPackedTimecode first,
                              BtPackedTimecode second, float firstFraction, float secondFraction, float t) {
    // When the two timecodes differ, second is placed one frame after first, so its fraction is
    // counted from 1.
    float g = first == second ? secondFraction : secondFraction + 1.0f;
    float f = (1.0f - t) * firstFraction + g * t;
    // With firstFraction 0.5, secondFraction 0.2 and t = 0.5, f = 0.25 + 0.6 = 0.85, which stays
    // on first; t = 1 gives 1.2, which is second with 0.2.
    if (f >= 1.0f) {
        *outTimecode = second;
        *outFraction = f - 1.0f;
    } else {
        *outTimecode = first;
        *outFraction = f;
    }
}

// ---- text ----

BtStr BtFormatTimecode(const BtTimecodeParts& p, bool dropFrame, bool showRate, float fraction) {
    // At most 4 * 11 part characters, 4 separators, 5 fraction characters, '/' and 11 rate
    // characters, well within 128.
    char buf[128];
    char* out = buf;
    putTwoDigits(out, p.hour);
    *out++ = ':';
    putTwoDigits(out, p.minute);
    *out++ = ':';
    putTwoDigits(out, p.second);
    *out++ = dropFrame ? ';' : ':';
    putTwoDigits(out, p.frame);
    // -1 means no fraction. The fraction is written with four decimals, and only from the dot on:
    // 0.25 gives ".2500". Text without a dot, such as that of NaN, adds nothing.
    if (fraction != -1.0f) {
        char num[64];
        char* end = std::to_chars(num, num + sizeof num, fraction, std::chars_format::fixed, 4).ptr;
        char* dot = static_cast<char*>(std::memchr(num, '.', size_t(end - num)));
        if (dot) {
            std::memcpy(out, dot, size_t(end - dot));
            out += end - dot;
        }
    }
    // The rate is shown only when positive, e.g. "01:02:03;04.2500/30".
    if (showRate && p.rate > 0) {
        *out++ = '/';
        out = std::to_chars(out, out + 12, p.rate).ptr;
    }
    return BtStr(buf, int(out - buf));
}

BtStr BtFormatTimecode(BtPackedTimecode packed, bool dropFrame, bool showRate, float fraction) {
    BtTimecodeParts p;
    BtUnpackTimecode(&packed, &p);
    return BtFormatTimecode(p, dropFrame, showRate, fraction);
}

BtStr BtFormatTimecode(const BtTimecodeParts& parts, bool showRate) {
    // These shorter forms are non-drop and have no fraction.
    return BtFormatTimecode(parts, false, showRate, -1.0f);
}

BtStr BtFormatTimecode(BtPackedTimecode packed, bool showRate) {
    return BtFormatTimecode(packed, false, showRate, -1.0f);
}

bool BtParseTimecode(const char* text, BtTimecodeParts* parts, float* fraction, bool* dropFrame, bool report) {
    // The outputs are reset first, so a failed parse leaves rate 0, fraction -1 and non-drop; hour
    // to frame may be partly filled.
    parts->rate = 0;
    *fraction = -1.0f;
    *dropFrame = false;
    // A null text is parsed as empty and fails with "No value given for hour."
    if (!text) text = "";

    const char* rest = text;
    size_t len = std::strlen(text);
    int rate = 0;

    // The rate follows the first '/', and all of it must be a whole number from 1 to 157: "/25x"
    // and "/0" fail, and "/+25" is accepted.
    if (const char* slash = static_cast<const char*>(std::memchr(text, '/', len))) {
        const char* rateText = slash + 1;
        size_t rateLen = len - size_t(rateText - text);
        if (rateLen == 0) {
            if (report) BtError("No value given for timecode frame rate.");
            return false;
        }
        int value = 0;
        if (readInt(rateText, rateLen, &value) != rateLen || value <= 0) {
            if (report) BtError("Invalid value \"%s\" given for timecode frame rate.", rateText);
            return false;
        }
        if (value >= kRateSlots) {
            if (report) BtError("The timecode frame rate cannot be greater than %d.", int(kRateSlots - 1));
            return false;
        }
        rate = value;
        // The parts below stop at the slash.
        len = size_t(slash - text);
    }

    for (int part = BtTimecodePartHour; part <= BtTimecodePartFrame; ++part) {
        const char* name = BtTimecodePartName(part);
        if (len == 0) {
            if (report) BtError("No value given for %s.", name);
            return false;
        }
        // readInt does not skip blanks, so a part that starts with white space is refused here.
        if (std::isspace(static_cast<unsigned char>(rest[0]))) {
            if (report) BtError("Invalid character ' ' in timecode.");
            return false;
        }
        int value = 0;
        size_t used = readInt(rest, len, &value);
        // The message quotes the text up to the next colon, or reports no value when that text is
        // empty.
        if (used == 0) {
            const char* colon = static_cast<const char*>(std::memchr(rest, ':', len));
            int cut = int(colon ? size_t(colon - rest) : len);
            if (report) {
                if (cut > 0)
                    BtError("Invalid value (%.*s) for %s.", cut, rest, name);
                else
                    BtError("No value given for %s.", name);
            }
            return false;
        }
        // The maximum uses the parsed rate: "00:00:00:29/25" fails with the range 0-24.
        int max = BtTimecodePartMax(part, rate);
        if (value < 0 || value > max) {
            if (report) BtError("Invalid value (%d) for %s.  Valid range of value is 0-%d.", value, name, max);
            return false;
        }
        parts->at(BtTimecodePartIndex(part)) = value;
        rest += used;
        len -= used;

        if (part == BtTimecodePartFrame) {
            // A fraction may only follow the frames, and all of its text must convert: ".5x"
            // fails.
            if (len > 0 && rest[0] == '.') {
                // "0" in front makes ".25" a number; a fraction is below 1.
                std::string number(1, '0');
                number.append(rest, len);
                double d = 0;
                auto res = std::from_chars(number.data(), number.data() + number.size(), d);
                if (res.ec != std::errc() || res.ptr != number.data() + number.size() || !std::isfinite(d) ||
                    d >= 1.0) {
                    if (report) BtError("Invalid value \"%.*s\" for timecode fraction.", int(len), rest);
                    return false;
                }
                float f = static_cast<float>(d);
                *fraction = f < 1.0f ? f : std::nextafter(1.0f, 0.0f);
                len = 0;
            } else if (len > 0) {
                if (report) BtError("Unexpected extra characters \"%.*s\" in timecode.", int(len), rest);
                return false;
            }
            // The rate is stored only when the whole text has parsed.
            parts->rate = rate;
            return true;
        }

        // When the text ends after a part, the next pass reports that part as missing: "01:02"
        // fails with "No value given for second."
        if (len == 0) continue;
        // ';' is accepted only after the seconds, and it sets drop frame.
        if (rest[0] == ':' || (part == BtTimecodePartSecond && rest[0] == ';')) {
            if (rest[0] == ';') *dropFrame = true;
            ++rest;
            --len;
        } else {
            if (report) BtError("Expecting separator character '%c' after %s.", rest[0], name);
            return false;
        }
    }
    // Never reached: the frame pass always returns.
    return false;
}

bool BtParseTimecode(const char* text, BtPackedTimecode* packed, float* fraction, bool* dropFrame, bool report) {
    BtTimecodeParts p;
    // packed is written only when the parse succeeds.
    if (!BtParseTimecode(text, &p, fraction, dropFrame, report)) return false;
    p.pack(packed);
    return true;
}

bool BtParseTimecode(const char* text, BtTimecodeParts* parts, bool report) {
    float fraction;
    bool dropFrame;
    return BtParseTimecode(text, parts, &fraction, &dropFrame, report);
}

bool BtParseTimecode(const char* text, BtPackedTimecode* packed, bool report) {
    float fraction;
    bool dropFrame;
    return BtParseTimecode(text, packed, &fraction, &dropFrame, report);
}

BtPackedTimecode BtTimecodeAtSample(const char* start, bool dropFrame, int fromSample, int toSample, float* remainder,
                                    float timecodeRate, float sampleRate) {
    BtTimecodeParts p;
    float fraction;
    bool startDropFrame;
    BtParseTimecode(start, &p, &fraction, &startDropFrame, false);
    int r = roundRate(timecodeRate);
    // Frames between the two samples: 48000 samples at 25 fps and 48000 Hz give 25 frames. A
    // sample rate of 0 gives a non-finite count.
    double n = (double(toSample) - double(fromSample)) * double(timecodeRate) / double(sampleRate);
    double whole = std::floor(n);
    BtPackedTimecode out;
    // A rounded rate outside 1 to 157 or a non-finite count gives the parsed start, with the rate
    // kept only when it is in range.
    if (r <= 0 || r >= kRateSlots || !std::isfinite(whole)) {
        // No usable rate: the start as parsed, without rate.
        if (remainder) *remainder = 0.0f;
        p.rate = (r > 0 && r < kRateSlots) ? r : 0;
        p.pack(&out);
        return out;
    }
    // remainder receives the part of a frame beyond the whole frames.
    if (remainder) *remainder = static_cast<float>(n - whole);
    p.rate = r;
    int64_t day = dayFrames(r, dropFrame);
    // fmod keeps the step within one day, so the conversion to int64 keeps its value;
    // setFrameCount64 wraps a negative sum.
    int64_t step = static_cast<int64_t>(std::fmod(whole, double(day)));
    setFrameCount64(&p, frameCount64(p, r, dropFrame) + step, r, dropFrame);
    p.pack(&out);
    return out;
}

// ---- clock and best start ----

BtFractionalTimecode BtTimecodeClock::timecodeAt(int sample) const {
    // R and S are rates scaled by 1001, so R / S frames pass per sample. At 25 fps and 48000 Hz, R
    // = 25025 and S = 48048000, and 48000 samples after the start give e = 1,201,200,000, exactly
    // 25 frames.
    int64_t R, S;
    // With an unusable rate every sample shows the start.
    if (!clockUnits(m_timecodeRate, &R) || !clockUnits(m_sampleRate, &S) || S < 1) return m_start;
    __int128 e = __int128(R) * (int64_t(sample) - m_startSample) + fractionUnits(m_start.fraction, S);
    // Floor division steps samples before the start back into earlier frames, with a remainder in
    // [0, S).
    __int128 q = floorDiv128(e, S);
    int64_t r = static_cast<int64_t>(e - q * S);
    return BtFractionalTimecode(addFramesWide(m_start.timecode, q, m_dropFrame),
                                static_cast<float>(double(r) / double(S)));
}

int BtTimecodeClock::countMismatches(const BtArray<BtTimecodeFrame>& pairs) const {
    int mismatches = 0;
    for (int i = 0; i < pairs.count; ++i) {
        BtPackedTimecode at = timecodeAt(pairs.data[i].frame).timecode;
        // Timecodes are compared without their rate slots.
        if (withRate(at, 0) != withRate(pairs.data[i].timecode, 0)) ++mismatches;
    }
    return mismatches;
}

// Orders by packed value, which sorts by time of day with the rate as lowest slot, then by
// fraction.
static bool candidateLess(const BtFractionalTimecode& a, const BtFractionalTimecode& b) {
    if (a.timecode != b.timecode) return a.timecode < b.timecode;
    return a.fraction < b.fraction;
}

static std::vector<BtFractionalTimecode> startCandidates(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate,
                                                         float sampleRate, bool dropFrame) {
    int r = roundRate(timecodeRate);
    std::vector<BtFractionalTimecode> out;
    out.reserve(size_t(std::max(pairs.count, 0)));
    for (int i = 0; i < pairs.count; ++i) {
        BtFractionalTimecode start(withRate(pairs.data[i].timecode, r), 0.0f);
        // A clock that shows this pair's timecode at the pair's sample, run back to sample 1,
        // gives the start that agrees with this pair.
        BtTimecodeClock clock(timecodeRate, sampleRate, start, pairs.data[i].frame, dropFrame);
        BtFractionalTimecode c = clock.timecodeAt(1);
        // The fraction is rounded up to hundredths: 0.123 becomes 0.13.
        c.fraction = std::ceil(100.0f * c.fraction) / 100.0f;
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(), candidateLess);
    // std::unique drops only adjacent equal candidates, which the sort has brought together.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

BtDArray<BtFractionalTimecode> BtTimecodeStartCandidates(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate,
                                                         float sampleRate, bool dropFrame) {
    std::vector<BtFractionalTimecode> c = startCandidates(pairs, timecodeRate, sampleRate, dropFrame);
    BtDArray<BtFractionalTimecode> out;
    out.setCount(int(c.size()));
    // out.data has room for c.size() elements after setCount.
    std::copy(c.begin(), c.end(), out.data);
    return out;
}

// Instead of running every candidate's clock over every pair, each pair adds one to the
// candidates it agrees with. A candidate with frame count C and fraction units F puts
// sample s at C + floor((A + F) / S), A = R (s - 1); writing A = a S + b, that is
// C + a + (F >= S - b ? 1 : 0). So the candidates a pair agrees with are a prefix (by F)
// of those with count T - a and a suffix of those with count T - a - 1, T being the
// pair's own count: two binary searches per pair over the sorted candidates.
BtFractionalTimecode BtBestTimecodeStart(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate, float sampleRate,
                                         bool dropFrame) {
    std::vector<BtFractionalTimecode> cands = startCandidates(pairs, timecodeRate, sampleRate, dropFrame);
    const size_t m = cands.size();
    // Without pairs there is no candidate, and a default value is returned.
    if (m == 0) return BtFractionalTimecode();

    // diff[from] += 1 and diff[to] -= 1 add one match to every candidate in [from, to); the
    // running sum below recovers each candidate's matches.
    std::vector<int64_t> diff(m + 1, 0);  // matches per candidate, as a difference array
    int64_t R = 0, S = 0;
    bool clockRuns = clockUnits(timecodeRate, &R) && clockUnits(sampleRate, &S) && S >= 1;
    // The counting path needs every candidate at one positive rate, since it compares frame counts
    // at that rate.
    const int rho = BtPackedTimecodeRate(cands[0].timecode);
    bool sameRate = true;
    for (const BtFractionalTimecode& c : cands) sameRate = sameRate && BtPackedTimecodeRate(c.timecode) == rho;

    if (clockRuns && rho >= 1 && sameRate) {
        const int64_t day = dayFrames(rho, dropFrame);
        std::vector<int64_t> counts(m), units(m);
        for (size_t i = 0; i < m; ++i) {
            BtTimecodeParts p;
            BtUnpackTimecode(&cands[i].timecode, &p);
            // The binary searches rely on counts ascending and, within one count, units ascending,
            // which the candidate sort by timecode then fraction provides.
            counts[i] = frameCount64(p, rho, dropFrame);
            units[i] = fractionUnits(cands[i].fraction, S);
        }
        auto addRange = [&](size_t from, size_t to) {
            if (from < to) {
                ++diff[from];
                --diff[to];
            }
        };
        for (int i = 0; i < pairs.count; ++i) {
            BtTimecodeParts p;
            BtPackedTimecode key = withRate(pairs.data[i].timecode, 0);
            BtUnpackTimecode(&key, &p);
            // No clock at this rate shows that frame number (nor, in drop-frame counting, a
            // label that the count skips: its count would be that of the label before it).
            if (p.frame >= rho || !BtTimecodeLabelExists(withRate(key, rho), dropFrame)) continue;
            int64_t own = frameCount64(p, rho, dropFrame);
            __int128 A = __int128(R) * (int64_t(pairs.data[i].frame) - 1);
            __int128 a = floorDiv128(A, S);
            int64_t b = static_cast<int64_t>(A - a * S);
            // A candidate whose units are at least S - b gets one more whole frame at this sample.
            int64_t threshold = S - b;
            // k0 is the count a candidate needs to match without the extra frame, and k1 the count
            // just below it that matches with it: with own 100 and a 40, k0 is 60 and k1 is 59.
            int64_t k0 = floorMod(own - floorMod128(a, day), day);
            int64_t k1 = floorMod(k0 - 1, day);

            auto g0 = std::equal_range(counts.begin(), counts.end(), k0);
            auto cut0 = std::lower_bound(units.begin() + (g0.first - counts.begin()),
                                         units.begin() + (g0.second - counts.begin()), threshold);
            // Candidates with count k0 and units below the threshold match this pair.
            addRange(size_t(g0.first - counts.begin()), size_t(cut0 - units.begin()));

            auto g1 = std::equal_range(counts.begin(), counts.end(), k1);
            auto cut1 = std::lower_bound(units.begin() + (g1.first - counts.begin()),
                                         units.begin() + (g1.second - counts.begin()), threshold);
            // Candidates with count k1 and units at or above the threshold match this pair.
            addRange(size_t(cut1 - units.begin()), size_t(g1.second - counts.begin()));
        }
    } else {
        // Every sample stays at the start: a pair agrees with the candidates that show its
        // timecode.
        std::vector<BtPackedTimecode> keys(size_t(std::max(pairs.count, 0)));
        // Sorted keys without rates, so each candidate's matching pairs form one equal_range.
        for (int i = 0; i < pairs.count; ++i) keys[size_t(i)] = withRate(pairs.data[i].timecode, 0);
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < m; ++i) {
            auto range = std::equal_range(keys.begin(), keys.end(), withRate(cands[i].timecode, 0));
            diff[i] += range.second - range.first;
            diff[i + 1] -= range.second - range.first;
        }
    }

    // Fewest mismatches means most matches; among equals the last candidate wins.
    size_t best = 0;
    int64_t bestMatches = -1, running = 0;
    for (size_t i = 0; i < m; ++i) {
        running += diff[i];
        // The >= test lets a later candidate with as many matches replace an earlier one.
        if (running >= bestMatches) {
            bestMatches = running;
            best = i;
        }
    }
    return cands[best];
}

// ---- stream record ----

static const char kTimecodeStreamTag[] = "TimecodeStream";

// Each object points to the one shared tag string.
BtTimecodeStream::BtTimecodeStream() : tag(kTimecodeStreamTag), name("") {}

// The tag is set rather than copied from other.
BtTimecodeStream::BtTimecodeStream(const BtTimecodeStream& other)
    : tag(kTimecodeStreamTag),
      name(other.name),
      bodies(other.bodies),
      value(other.value),
      hasValue(other.hasValue),
      framesPerSecond(other.framesPerSecond),
      dropFrame(other.dropFrame),
      flag(other.flag) {}

// The tag is left as it is; only the data fields are assigned.
BtTimecodeStream& BtTimecodeStream::operator=(const BtTimecodeStream& other) {
    name = other.name;
    bodies = other.bodies;
    value = other.value;
    hasValue = other.hasValue;
    framesPerSecond = other.framesPerSecond;
    dropFrame = other.dropFrame;
    flag = other.flag;
    return *this;
}

BtTimecodeStream::~BtTimecodeStream() {
    // A destroyed object no longer carries kTimecodeStreamTag.
    tag = nullptr;
}

// Every data field takes part, bodies element by element; the tag does not.
bool BtTimecodeStream::operator==(const BtTimecodeStream& o) const {
    if (name != o.name || bodies.count != o.bodies.count) return false;
    for (int i = 0; i < bodies.count; ++i) {
        if (bodies.data[i] != o.bodies.data[i]) return false;
    }
    return framesPerSecond == o.framesPerSecond && dropFrame == o.dropFrame && value == o.value &&
           hasValue == o.hasValue && flag == o.flag;
}

// Index 10 aborts inside BtTimecodeRateValue; other indexes outside the table give 0 fps.
void BtTimecodeStream::setRateIndex(int index) {
    framesPerSecond = BtTimecodeRateValue(index);
    dropFrame = index == BtTimecodeRate29_97DF ? 1 : 0;
}

BtTimecodeRate BtTimecodeStream::rateIndex() const {
    // An fps of 0 or a dropFrame of -1 means no rate. Otherwise only an exact table rate is
    // returned, and any dropFrame value other than 1 counts as non-drop.
    if (framesPerSecond == 0.0f || dropFrame == -1) return BtTimecodeRateNone;
    return BtTimecodeRateIndex(dropFrame == 1, true, framesPerSecond);
}
