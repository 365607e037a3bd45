// The by-id table entry through which an animated model reaches a body map: the body map and
// the held system variables of the mapping it belongs to. The table owns neither.
#pragma once

#include "mapping/body_map_view.h"

class BaUnlockedBodyMap;
struct BaHeldSysVars;

struct BaWritableBodyMapWrapper {
    BaUnlockedBodyMap* map = nullptr;  // null: the body has no body map
    BaHeldSysVars* held = nullptr;

    bool isNull() const { return map == nullptr; }
    explicit operator bool() const { return map != nullptr; }
    BaReadOnlyBodyMapWrapper view() const { return BaReadOnlyBodyMapWrapper(map, held); }
};
