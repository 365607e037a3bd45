// Frame-range copies and in-between frames.
#include "mapping/frame_range.h"

#include <climits>
#include <cmath>

#include "mapping/anim_mapping.h"
#include "mapping/frame_interpolate.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"

namespace {

// The index of the next frame whose id is greater than that of frame i. Stepping by id
// would stand still on frames that share an id.
int nextDistinct(const BaMotion& motion, int i) {
    int id = motion.frame(i)->frameId;
    while (i < motion.numFrames() && motion.frame(i)->frameId == id) ++i;
    return i;
}

}  // namespace

int BaCopyFrameRange(BaMotion& out, const BaMotion& in, int fromId, int toId) {
    int i = in.lowerBound(fromId);
    while (i < in.numFrames() && in.frame(i)->frameId <= toId) {
        out.appendFrame(*in.frame(i));
        i = nextDistinct(in, i);
    }
    return i < in.numFrames() ? in.frame(i)->frameId : -1;
}

void BaCopyFramesShifted(int& fromId, const BaMotion& in, int& toId, BaMotion& out) {
    if (fromId == -1) return;
    if (&out == &in) {
        // The copies would land among the frames still to be walked: walk a copy instead.
        const BaMotion source(in);
        BaCopyFramesShifted(fromId, source, toId, out);
        return;
    }
    int i = in.lowerBound(fromId);
    if (i < in.numFrames()) fromId = in.frame(i)->frameId;
    // Ids are stepped in 64 bits: a spacing or shifted id beyond what an int holds would
    // otherwise wrap round into ids out of order. A copy whose id an int cannot hold is not
    // made, and the walk ends there.
    long long from = fromId, to = toId;
    while (from != -1) {
        if (i >= in.numFrames() || to < INT_MIN || to > INT_MAX) {
            to += -1 - from;
            from = -1;
            break;
        }
        BaFrame copy(*in.frame(i));
        copy.frameId = static_cast<int>(to);
        out.appendFrame(copy);
        i = nextDistinct(in, i);
        long long next = i < in.numFrames() ? in.frame(i)->frameId : -1;
        to += next - from;
        from = next;
    }
    fromId = -1;
    // What is left of toId has no use; it is kept within an int.
    toId = static_cast<int>(to < INT_MIN ? INT_MIN : (to > INT_MAX ? INT_MAX : to));
}

bool BaInterpolatedFrame(BaFrame& out, const BaMotion& motion, const BaAnimMapping& mapping, int firstId, int lastId,
                         const BtInterpCurve* curve, float t) {
    if (curve) t = curve->evaluate(t);
    // The span in 64 bits: ids far apart would overflow an int difference. The offset is
    // added to firstId in double, where the sum is exact: in float the fraction would be
    // rounded away on ids numbered from a timecode (frame 108 000 and on).
    float offset = static_cast<float>(static_cast<long long>(lastId) - firstId) * t;
    double c = static_cast<double>(firstId) + static_cast<double>(offset);
    if (!std::isfinite(c) || c < -2147483648.0 || c >= 2147483647.0) return false;
    int d = static_cast<int>(c);
    float remainder = static_cast<float>(c - static_cast<double>(d));
    const BaFrame* at = motion.findFrame(d);
    if (!at) return false;
    const BaFrame* after = nullptr;
    if (remainder > 0.0f) {
        if (d == 2147483647 || !(after = motion.findFrame(d + 1))) return false;
    }
    if (&out == after) {
        // Assigning frame d would overwrite frame d + 1 before it is read.
        BaFrame result;
        BaInterpolatedFrame(result, motion, mapping, firstId, lastId, nullptr, t);
        out = result;
        return true;
    }
    out = *at;
    if (after) BaFrameInterpolate(remainder, out, *at, *after, mapping, false);
    return true;
}
