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

namespace {

constexpr double kMaxFractionDenominator = 4096.0;

// A curve evaluates in single precision through a few roundings: values this close to a
// simple fraction stand for it.
constexpr double kCurveSlack = 1.0 / (1 << 22);

// The simplest fraction p/q (q below 4096, 0 <= p/q <= 1) that x stands for: one whose
// single-precision value is x or, with slack, one within slack of x. Every such fraction
// is a continued-fraction convergent of x, so the convergents are tried in turn.
bool SimpleFraction(float x, double slack, double* p, double* q) {
    if (!(x >= 0.0f && x <= 1.0f)) return false;
    double h0 = 0, h1 = 1, k0 = 1, k1 = 0;  // the last two convergents h/k
    double rest = x;
    for (int step = 0; step < 40; ++step) {
        const double a = std::floor(rest);
        const double h = a * h1 + h0, k = a * k1 + k0;
        if (k >= kMaxFractionDenominator) return false;
        if (static_cast<float>(h / k) == x || std::fabs(h / k - static_cast<double>(x)) <= slack) {
            *p = h;
            *q = k;
            return true;
        }
        h0 = h1;
        h1 = h;
        k0 = k1;
        k1 = k;
        if (rest == a) return false;
        rest = 1.0 / (rest - a);
    }
    return false;
}

}  // namespace

void BaExactFraction(float t, bool curveValue, double* numerator, double* denominator) {
    if (!SimpleFraction(t, curveValue ? kCurveSlack : 0.0, numerator, denominator)) {
        *numerator = static_cast<double>(t);
        *denominator = 1.0;
    }
}

bool BaSplitRangePosition(int firstId, int lastId, double numerator, double denominator, int* frame, float* weight) {
    if (!(denominator > 0.0) || !std::isfinite(numerator) || !std::isfinite(denominator)) return false;
    // The remainder of span * numerator by the denominator is exact (fma), so a position on a
    // frame has weight 0 and one half-way between two frames 0.5 at every frame number,
    // however large; rounding the quotient first would put them a rounding off, on the
    // earlier frame's label and tags. The span in 64 bits: ids far apart would overflow an
    // int difference.
    const double span = static_cast<double>(static_cast<long long>(lastId) - firstId);
    const double a = span * numerator;
    double whole = std::floor(a / denominator);
    double rest = std::fma(-whole, denominator, a);
    if (rest < 0.0) {
        whole -= 1.0;
        rest += denominator;
    } else if (rest >= denominator) {
        whole += 1.0;
        rest -= denominator;
    }
    const double c = static_cast<double>(firstId) + whole;
    if (!std::isfinite(c) || c < -2147483648.0 || c >= 2147483648.0) return false;
    float w = static_cast<float>(rest / denominator);
    if (w >= 1.0f) w = std::nextafter(1.0f, 0.0f);
    *frame = static_cast<int>(c);
    *weight = w;
    return true;
}

bool BaInterpolatedFrame(BaFrame& out, const BaMotion& motion, const BaAnimMapping& mapping, int firstId, int lastId,
                         const BtInterpCurve* curve, float t) {
    double p = static_cast<double>(t), q = 1.0;
    // With a curve the fraction is read from the curve's value, in BaInterpolatedFrameAt.
    if (!curve) BaExactFraction(t, false, &p, &q);
    return BaInterpolatedFrameAt(out, motion, mapping, firstId, lastId, curve, p, q);
}

bool BaInterpolatedFrameAt(BaFrame& out, const BaMotion& motion, const BaAnimMapping& mapping, int firstId, int lastId,
                           const BtInterpCurve* curve, double numerator, double denominator) {
    if (!(denominator > 0.0) || !std::isfinite(numerator) || !std::isfinite(denominator)) return false;
    if (curve) {
        const float y = curve->evaluate(static_cast<float>(numerator / denominator));
        BaExactFraction(y, true, &numerator, &denominator);
    }
    int d = 0;
    float remainder = 0.0f;
    if (!BaSplitRangePosition(firstId, lastId, numerator, denominator, &d, &remainder)) return false;
    const BaFrame* at = motion.findFrame(d);
    if (!at) return false;
    const BaFrame* after = nullptr;
    if (remainder > 0.0f) {
        if (d == 2147483647 || !(after = motion.findFrame(d + 1))) return false;
    }
    if (&out == after) {
        // Assigning frame d would overwrite frame d + 1 before it is read.
        BaFrame result;
        BaInterpolatedFrameAt(result, motion, mapping, firstId, lastId, nullptr, numerator, denominator);
        out = result;
        return true;
    }
    out = *at;
    if (after) BaFrameInterpolate(remainder, out, *at, *after, mapping, false);
    return true;
}
