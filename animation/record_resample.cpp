// Frame-range resampling of a motion, and the animation record's operations over it.
#include "animation/record_resample.h"

#include <cmath>
#include <cstdint>

#include "animation/anim_record.h"
#include "mapping/frame_range.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/sys_var_limits.h"
#include "toolkit/message_list.h"

namespace {

// Where the frames after the range go: the motion's frame `from` (or none, -1) is
// renumbered to `to`, the following ones keep their spacing.
struct Tail {
    int from;
    int to;
};

// The largest id the output holds: the motion's last frame shifted with the tail, or the
// largest id of the range's replacement when no frame follows the range.
long long LastOutputId(const BaMotion& motion, const Tail& tail, long long lastRangeId) {
    if (tail.from == -1) return lastRangeId;
    long long lastId = motion.frame(motion.numFrames() - 1)->frameId;
    return lastId + (static_cast<long long>(tail.to) - tail.from);
}

void CopyTail(const BaMotion& motion, Tail tail, BaMotion& out) {
    BaCopyFramesShifted(tail.from, motion, tail.to, out);
}

// Output into the motion itself: the result is built aside, the motion being read as it is,
// and taken in only when the run ends well, so that a cancel or a refusal part-way leaves
// the motion as it was. The assignment keeps every frame whose id stays where it was (an
// editor holds them, an animation indexes them); the motion keeps its own file kind and
// properties, as an emptied output does.
template <class Run>
bool IntoOwnMotion(BaMotion& own, Run run) {
    BaMotion result;
    if (!run(result)) return false;
    result.fileKind = own.fileKind;
    result.properties = own.properties;
    own = result;
    return true;
}

// The take's properties (its frame rate, timecode rate, ...) go with its frames into a
// separate output, whose frames keep the take's spacing: one the output already holds with
// another value stays, and the take's is named.
void CarryRecordMotionProperties(BaMotion& out, const BaMotion& motion) {
    for (const auto& [key, value] : motion.properties) {
        const auto there = out.properties.find(key);
        if (there == out.properties.end())
            out.properties[key] = value;
        else if (there->second != value)
            BtWarning("The output motion keeps its %s \"%s\"; the input's \"%s\" is left out.", key.c_str(),
                      there->second.c_str(), value.c_str());
    }
}

}  // namespace

BaRangeResampler::BaRangeResampler(const BaMotion* motion, const BaAnimMapping* mapping,
                                   BaResampleProgressCallback callback, void* data, BaAnimRecord* record)
    : m_motion(motion),
      m_mapping(mapping),
      m_callback(callback),
      m_data(data),
      m_record(record),
      m_recordMotion(record ? record->motion : nullptr),
      m_recordMapping(record ? record->mapping : nullptr) {}

bool BaRangeResampler::checkRange(int firstId, int lastId) const {
    if (!m_motion || !m_mapping) {
        BtError("There is no motion or no mapping to resample.");
        return false;
    }
    for (int id : {firstId, lastId}) {
        if (!m_motion->findFrame(id)) {
            BtError("The motion has no frame %d to resample.", id);
            return false;
        }
    }
    if (firstId >= lastId) {
        BtError("The range to resample, frames %d to %d, does not run forward.", firstId, lastId);
        return false;
    }
    // Every id of the range once, in order: the in-between frames read frames d and d + 1.
    int start = m_motion->lowerBound(firstId);
    long long span = static_cast<long long>(lastId) - firstId;
    bool consecutive = start + span < m_motion->numFrames();
    for (long long k = 0; consecutive && k <= span; ++k)
        consecutive = m_motion->frame(static_cast<int>(start + k))->frameId == firstId + k;
    if (consecutive && start + span + 1 < m_motion->numFrames())
        consecutive = m_motion->frame(static_cast<int>(start + span + 1))->frameId != lastId;
    if (!consecutive) {
        BtError("The frames %d to %d to resample are not consecutive.", firstId, lastId);
        return false;
    }
    return true;
}

bool BaRangeResampler::checkLastId(long long lastOutId) const {
    if (lastOutId > BaMaxFrameCount) {
        BtError("Resampling would number frames beyond %d.", BaMaxFrameCount);
        return false;
    }
    return true;
}

bool BaRangeResampler::checkSteps(float startStep, float endStep, bool countFromSteps) const {
    // Only a count made from the steps divides by their mean; with a given count, steps of
    // 0 and 0 are the plain ease-in, ease-out.
    float mean = (startStep + endStep) * 0.5f;
    if (!std::isfinite(startStep) || !std::isfinite(endStep) ||
        (countFromSteps && (!std::isfinite(mean) || !(mean > 0.0f)))) {
        BtError("The mean of the steps %g and %g is not a positive step.", static_cast<double>(startStep),
                static_cast<double>(endStep));
        return false;
    }
    return true;
}

bool BaRangeResampler::inBetween(BaMotion& out, int firstId, int lastId, const BtInterpCurve* curve, double numerator,
                                 double denominator, int id) const {
    if (m_callback && !m_callback(m_record, &out, m_data, id)) return false;
    // The motion and mapping read below may be ones the callback has just freed.
    if (m_record && (m_record->motion != m_recordMotion || m_record->mapping != m_recordMapping)) {
        BtError("The motion or mapping being resampled was replaced while it was resampled.");
        return false;
    }
    BaFrame frame;
    if (!BaInterpolatedFrameAt(frame, *m_motion, *m_mapping, firstId, lastId, curve, numerator, denominator)) {
        // Only a curve that leaves 0..1 gets here: the range itself was checked.
        BtError("The easing curve leads outside the frames %d to %d.", firstId, lastId);
        return false;
    }
    frame.frameId = id;
    out.appendFrame(frame);
    return true;
}

bool BaRangeResampler::resampleRange(int firstId, int lastId, int count, BaMotion& out,
                                     const BtInterpCurve* curve) const {
    if (&out == m_motion)
        return IntoOwnMotion(out, [&](BaMotion& into) { return resampleRange(firstId, lastId, count, into, curve); });
    if (!checkRange(firstId, lastId)) return false;
    if (count < 0) {
        BtError("A range cannot be resampled to %d frames.", count);
        return false;
    }
    const BaMotion& motion = *m_motion;
    Tail tail;
    long long lastRangeId = static_cast<long long>(firstId) + count - 1;  // firstId - 1: no frame
    if (count >= 2) {
        if (!checkLastId(lastRangeId)) return false;
        tail = {lastId, static_cast<int>(lastRangeId)};
    } else {
        tail = {motion.stepFrameId(lastId, 1), firstId + count};
    }
    if (!checkLastId(LastOutputId(motion, tail, lastRangeId))) return false;

    out.clear();
    CarryRecordMotionProperties(out, motion);
    if (count >= 2) {
        BaCopyFrameRange(out, motion, motion.frame(0)->frameId, firstId);
        // The fractions i / (count - 1) exactly: rounded to single precision first, a frame
        // that lies on a source frame or half-way between two would land a rounding off it
        // and take the earlier frame's label and tags.
        const double last = static_cast<double>(count - 1);
        for (int i = 1; i <= count - 2; ++i)
            if (!inBetween(out, firstId, lastId, curve, static_cast<double>(i), last, firstId + i)) return false;
    } else {
        if (firstId > motion.frame(0)->frameId) BaCopyFrameRange(out, motion, motion.frame(0)->frameId, firstId - 1);
        if (count == 1 && !inBetween(out, firstId, lastId, curve, 1.0, 2.0, firstId)) return false;
    }
    CopyTail(motion, tail, out);
    return true;
}

bool BaRangeResampler::stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve,
                                    float newLength) const {
    if (&out == m_motion)
        return IntoOwnMotion(out,
                             [&](BaMotion& into) { return stretchRange(firstId, lastId, into, curve, newLength); });
    if (!checkRange(firstId, lastId)) return false;
    if (!std::isfinite(newLength) || !(newLength >= 1.0f)) {
        BtError("A range cannot be stretched to %g frames.", static_cast<double>(newLength));
        return false;
    }
    const BaMotion& motion = *m_motion;
    // The range's last frame lands at the truncated end; compared in double before any
    // conversion to an integer, which is undefined (and wraps on common machines) for a
    // length from 2^63 on, and before the single-precision sums below can overflow.
    if (static_cast<double>(firstId) + static_cast<double>(newLength) - 1.0 > static_cast<double>(BaMaxFrameCount)) {
        BtError("Resampling would number frames beyond %d.", BaMaxFrameCount);
        return false;
    }
    float c = newLength - 1.0f;
    // The end in double, as checked above: in single precision the ids of a take numbered
    // from its timecode round the fraction of the length up or down to a whole frame.
    int endId = static_cast<int>(static_cast<double>(firstId) + static_cast<double>(newLength) - 1.0);
    int next = motion.stepFrameId(lastId, 1);
    Tail tail = {next, next == -1 ? 0 : endId + (next - lastId)};
    if (!checkLastId(LastOutputId(motion, tail, endId))) return false;

    out.clear();
    CarryRecordMotionProperties(out, motion);
    BaCopyFrameRange(out, motion, motion.frame(0)->frameId, firstId);
    for (int i = 1; static_cast<float>(i) <= c; ++i)
        if (!inBetween(out, firstId, lastId, curve, static_cast<double>(i), static_cast<double>(c), firstId + i))
            return false;
    CopyTail(motion, tail, out);
    return true;
}

bool BaRangeResampler::resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, float startStep,
                                          float endStep) const {
    if (&out == m_motion)
        return IntoOwnMotion(
            out, [&](BaMotion& into) { return resampleRangeEased(firstId, lastId, count, into, startStep, endStep); });
    if (!checkRange(firstId, lastId) || !checkSteps(startStep, endStep, false)) return false;
    if (count < 2) return resampleRange(firstId, lastId, count, out, nullptr);

    // p(x): the cubic from 0 at x = 0 to D at x = F with slopes s0 and s1 at its ends,
    // stored as 1 - p / D because the curve evaluates to 1 minus its samples.
    const float s0 = startStep, s1 = endStep;
    const float D = static_cast<float>(lastId - firstId);
    const float F = static_cast<float>(count - 1);
    const float g = (-2.0f * D / F + s0 + s1) / F;
    const float h = 3.0f * D / F - 2.0f * s0 - s1;
    BtInterpFloatArrayCurve curve;
    curve.samples.setCount(100);
    curve.samples.data[0] = 1.0f;
    curve.samples.data[99] = 0.0f;
    for (int i = 1; i <= 98; ++i) {
        float x = static_cast<float>(i) * F / 99.0f;
        float p = ((g * x + h) * x / F + s0) * x;
        if (p < 0.0f) p = 0.0f;
        if (p > D) p = D;
        curve.samples.data[i] = 1.0f - p / D;
    }
    return resampleRange(firstId, lastId, count, out, &curve);
}

bool BaRangeResampler::resampleRangeEased(int firstId, int lastId, BaMotion& out, float startStep,
                                          float endStep) const {
    if (&out == m_motion)
        return IntoOwnMotion(
            out, [&](BaMotion& into) { return resampleRangeEased(firstId, lastId, into, startStep, endStep); });
    if (!checkRange(firstId, lastId) || !checkSteps(startStep, endStep, true)) return false;
    return resampleRangeEased(firstId, lastId, BaResampledFrameCount(firstId, lastId, startStep, endStep), out,
                              startStep, endStep);
}

bool BaAnimRecord::resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve,
                                 BaResampleProgressCallback callback, void* data) {
    return BaRangeResampler(motion, mapping, callback, data, this).resampleRange(firstId, lastId, count, out, curve);
}

bool BaAnimRecord::stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve,
                                BaResampleProgressCallback callback, float newLength, void* data) {
    return BaRangeResampler(motion, mapping, callback, data, this).stretchRange(firstId, lastId, out, curve, newLength);
}

bool BaAnimRecord::resampleRangeEased(int firstId, int lastId, int count, BaMotion& out,
                                      BaResampleProgressCallback callback, float startStep, float endStep, void* data) {
    return BaRangeResampler(motion, mapping, callback, data, this)
        .resampleRangeEased(firstId, lastId, count, out, startStep, endStep);
}

bool BaAnimRecord::resampleRangeEased(int firstId, int lastId, BaMotion& out, BaResampleProgressCallback callback,
                                      float startStep, float endStep, void* data) {
    return BaRangeResampler(motion, mapping, callback, data, this)
        .resampleRangeEased(firstId, lastId, out, startStep, endStep);
}
