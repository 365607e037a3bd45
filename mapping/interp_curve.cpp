// The sampled easing curve.
#include "mapping/interp_curve.h"

#include "toolkit/interpolation.h"

float BtInterpFloatArrayCurve::evaluate(float x) const {
    return BtLerpTableComplement(samples, x);
}
