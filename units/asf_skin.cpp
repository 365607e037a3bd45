#include "units/asf_skin.h"

bool BaASFSkin::operator==(const BaASFSkin& other) const {
    // BtStr equality tells a null text ("not given") from an empty one.
    return name == other.name && link == other.link && units == other.units && replacePrefix == other.replacePrefix &&
           withPrefix == other.withPrefix && replaceSuffix == other.replaceSuffix && withSuffix == other.withSuffix &&
           path.name == other.path.name && path.mtime == other.path.mtime;
}
