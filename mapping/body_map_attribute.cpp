// BaBodyMapAttribute: reading and storing an attribute's value at a frame.
#include "mapping/body_map_attribute.h"

#include <cmath>

#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "toolkit/string_stream.h"

BtStr BaBodyMapAttribute::tagName(int bodyId) const {
    BtStr tag;
    tag.format("body%d.%s", bodyId, name.c_str());
    return tag;
}

bool BaBodyMapAttribute::getValue(double& out, int bodyId, const BaFrame& frame) const {
    if (BaFrameHasSysVar(frame, sysVarId)) {
        out = BaFrameSysVarValue(frame, sysVarId);
        return true;
    }
    BtStr text = frame.tags.getTag(tagName(bodyId));
    if (text.isNull()) return false;
    double v = 0.0;
    if (!text.toDouble(&v, false)) return false;
    out = v;
    return true;
}

namespace {

// floor(v + 0.5) kept within [low, high]; NaN gives 0. Out-of-range values would make the
// conversion to int undefined.
float roundedWithin(float v, float low, float high) {
    if (std::isnan(v)) return 0.0f;
    double r = std::floor(static_cast<double>(v) + 0.5);
    if (r < low) r = low;
    if (r > high) r = high;
    return static_cast<float>(static_cast<int>(r));
}

}  // namespace

void BaBodyMapAttribute::setValue(BaFrame& frame, int bodyId, double value) const {
    if (BaFrameHasSysVar(frame, sysVarId)) {
        float v = static_cast<float>(value);
        if (type == IntegerType)
            v = roundedWithin(v, -2147483648.0f, 2147483520.0f);  // the largest float below 2^31
        else if (type == BooleanType)
            v = roundedWithin(v, 0.0f, 1.0f);
        BaFrameSetSysVarValue(frame, sysVarId, v);
        return;
    }
    BtOSStream text;
    BtWriteDouble(text, value);
    frame.tags.setTag(tagName(bodyId), BtStr(text.str()));
}
