// Skin file parameters from a skin entry.
#include "wavefront/wf_skin_params.h"

// Copies the prefix and suffix pairs only when the entry names a source text, and writes "" for a
// null replacement, so that neither string is ever null.
void BaSkinFileParams::setFromASFSkin(const BaASFSkin& skin) {
    path = skin.path.name;
    link = skin.link;
    if (!skin.replacePrefix.isNull()) {
        replacePrefix = skin.replacePrefix;
        withPrefix = skin.withPrefix.isNull() ? BtStr("") : skin.withPrefix;
    }
    if (!skin.replaceSuffix.isNull()) {
        replaceSuffix = skin.replaceSuffix;
        withSuffix = skin.withSuffix.isNull() ? BtStr("") : skin.withSuffix;
    }
    // Unit codes outside 1 to 6 give a scale of 1.0.
    unitScale = skin.units.code >= 1 && skin.units.code <= 6 ? skin.units.toInches(1.0f) : 1.0f;
}
