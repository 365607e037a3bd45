// What a v2.00 model description has no record for (lights, lighting models, muscles,
// flexible polygons):
// their counts, and the warnings a save that writes a description posts for them.
#pragma once

class BaModelData;

struct BaMDLeftOut {
    int lights = 0;
    int lightingModels = 0;
    int muscles = 0;
    int flexiblePolygons = 0;
};

// The lights, lighting models, muscles and flexible polygons that the model data holds.
BaMDLeftOut BaMDLeftOutOf(const BaModelData& data);

// One warning on the global list for each kind whose count is above 0, in the order
// lights, lighting models, muscles, flexible polygons ("The output holds no lights: %d
// lights of the input are left out." and its kin). Posted by the saves once the file is written.
void BaMDWarnLeftOut(const BaMDLeftOut& counts);
