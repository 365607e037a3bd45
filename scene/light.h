// Scene lights: a model-data light with the GL light it was last enabled on and an
// intensity factor for its colours.
#pragma once

#include "modeldata/light.h"

class BagLight : public BaLight {
public:
    int glLight = -1;        // GL_LIGHT0 + index of the last enable, -1 before
    float intensity = 1.0f;  // factor on red, green and blue of the colour attributes

    BagLight() = default;
    // Id, every flag and a copy of every attribute.
    explicit BagLight(const BaLight& light);
    BagLight(const BagLight& light);
    ~BagLight() override = default;

    // Sends the attributes to GL light `index` (0 to 7) and enables it; a light that is off,
    // or an index outside 0 to 7, changes nothing. Position and spot direction are taken in
    // the modelview matrix current at the call.
    void enable(int index);
};
