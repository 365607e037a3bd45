// BtInterpCurve: a curve y(x) on 0..1 used as an easing curve (time warp), and
// BtInterpFloatArrayCurve, its form sampled at equal spacing.
#pragma once

#include "toolkit/array.h"

class BtInterpCurve {
public:
    virtual ~BtInterpCurve() = default;
    virtual bool isEmpty() const = 0;
    virtual float evaluate(float x) const = 0;
    // A new copy; the caller owns it.
    virtual BtInterpCurve* clone() const = 0;
};

class BtInterpFloatArrayCurve : public BtInterpCurve {
public:
    BtDArray<float> samples;  // equally spaced over x = 0..1

    BtInterpFloatArrayCurve() = default;
    explicit BtInterpFloatArrayCurve(const BtArray<float>& s) : samples(s) {}

    bool isEmpty() const override { return samples.count == 0; }
    // 1 minus the linear interpolation of the samples at x (the last sample held beyond it).
    float evaluate(float x) const override;
    BtInterpCurve* clone() const override { return new BtInterpFloatArrayCurve(samples); }
};
