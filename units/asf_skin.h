// The record of one skin file of an animation or a skeleton: its name, the body it is
// attached to, its length unit, its name filter and its path.
#pragma once

#include "units/asf_unit.h"
#include "toolkit/file.h"
#include "toolkit/str.h"

struct BaASFSkin {
    BtStr name;
    BtStr link;       // name of the body (skeleton node) the skin belongs to
    BaASFUnit units;  // {1.0, multiply, code 0}; readers that want another start set it
    // The name filter: a prefix and a suffix of the skin's group names, with their
    // replacements.
    BtStr replacePrefix;
    BtStr withPrefix;
    BtStr replaceSuffix;
    BtStr withSuffix;
    BtPath path;

    // Every field, the path's file time included.
    bool operator==(const BaASFSkin& other) const;
    bool operator!=(const BaASFSkin& other) const { return !(*this == other); }
};
