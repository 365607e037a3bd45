// Helpers of the rigging tests: frames turned about z, moved and scaled, and the effects of
// a vertex as short texts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "modeldata/vertex.h"
#include "toolkit/matrix.h"

namespace skintest {

// Turned by angleZ about z, scaled by `scale` on every axis, with the given origin.
inline BtCoordSystem Frame(float angleZ, const BtPoint& origin, float scale = 1.0f) {
    BtCoordSystem f;
    f.setDiagonal(1.0f);
    f.rotateLocalZ(angleZ);
    f.scaleLocal(scale, scale, scale);
    f.setOrigin(origin);
    return f;
}

// "flex 0.500", "flex2 7 0.333" (weights with `decimals` places) or "kind N", in order.
inline std::vector<std::string> Effects(const BaVertex& v, int decimals = 3) {
    std::vector<std::string> out;
    for (int i = 0; i < v.effects.count; ++i) {
        const Ba_VertexEffect* e = v.effects.data[i];
        char text[64];
        if (e->kind == Ba_VertexEffect::Flex)
            snprintf(text, sizeof text, "flex %.*f", decimals, static_cast<const BaVertexFlexEffect*>(e)->weight);
        else if (e->kind == Ba_VertexEffect::Flex2)
            snprintf(text, sizeof text, "flex2 %d %.*f", static_cast<const BaVertexFlex2Effect*>(e)->bodyId, decimals,
                     static_cast<const BaVertexFlex2Effect*>(e)->weight);
        else
            snprintf(text, sizeof text, "kind %d", e->kind);
        out.push_back(text);
    }
    return out;
}

}  // namespace skintest
