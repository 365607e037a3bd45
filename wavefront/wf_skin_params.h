// BaSkinFileParams: what the skin import needs to know of one skin file (path, the body it is
// linked to, the group-name filter and the unit scale), and its conversion from a skin entry
// of a skeleton or animation file.
#pragma once

#include "units/asf_skin.h"
#include "toolkit/str.h"

struct BaSkinFileParams {
    BtStr path;  // may hold environment variables ($NAME)
    BtStr link;  // null: every body of the model may receive groups
    // Never null: "" when unused (the name filter measures their length).
    BtStr replacePrefix = "";
    BtStr withPrefix = "";
    BtStr replaceSuffix = "";
    BtStr withSuffix = "";
    float unitScale = 1.0f;  // factor on every OBJ coordinate

    // Path and link from the entry; the prefix pair only when the entry has a source prefix,
    // the suffix pair likewise; unitScale the inches of one unit of the entry's units (1.0
    // when the units name no length, so that a skin never collapses to a point).
    void setFromASFSkin(const BaASFSkin& skin);
};
