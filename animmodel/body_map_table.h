// The by-id table entry through which an animated model reaches a body map: the body map and
// the held system variables of the mapping it belongs to (BaWritableBodyMapWrapper, kept
// beside the read-only view so that the mapping's own tables use it too). The table owns
// neither.
#pragma once

#include "mapping/body_map_view.h"
