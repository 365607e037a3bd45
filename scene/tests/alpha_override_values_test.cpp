// The model's alpha override across its materials, and a material's mixed-in colour, with
// values a caller may hand them: a repeated value changes nothing the second time, and a NaN
// is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modeldata/material.h"
#include "scene/material.h"
#include "scene/model.h"

namespace alpha_override_values {

// One row of the table: the value handed to the model and the answers expected after it.
struct Step {
    const char* what;
    float alpha;
    bool changed;  // what setAlphaOverride answers
    bool hasOverride;
};

TEST(ModelAlphaOverride, RepeatedAndNotANumberValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows run in order, each from the state the row before left: the -0 row changes the 0.5
    // override, and the +0 row then answers false because +0 compares equal to -0.
    const Step steps[] = {
        {"NaN on none", nan, false, false},
        {"0.5", 0.5f, true, true},
        {"0.5 again", 0.5f, false, true},
        {"NaN over 0.5", nan, false, true},
        {"NaN again", nan, false, true},
        {"-0", -0.0f, true, true},
        {"+0 equals -0", 0.0f, false, true},
    };
    BagModel model;
    model.reset();
    BaMaterial a;
    a.name = "a";
    BaMaterial b;
    b.name = "b";
    model.addMaterial(a);
    model.addMaterial(b);
    // The value every material should hold, taken from the last row that changed it; any turns
    // true once a row has.
    float last = 0.0f;
    bool any = false;
    for (const Step& s : steps) {
        EXPECT_EQ(model.setAlphaOverride(s.alpha), s.changed) << s.what;
        EXPECT_EQ(model.hasAlphaOverride(), s.hasOverride) << s.what;
        if (s.changed) last = s.alpha, any = true;
        // Both materials must mirror the model's override, set only after some row changed it.
        for (int id = 1; id <= 2; ++id) {
            const BagMaterial* m = model.material(id);
            ASSERT_TRUE(m);
            ASSERT_EQ(m->alphaOverride.isSet(), any) << s.what;
            if (any) {
                // A refused NaN never reaches a material, so each keeps the last accepted value.
                EXPECT_FALSE(std::isnan(m->alphaOverride.get())) << s.what;
                EXPECT_EQ(m->alphaOverride.get(), last) << s.what;
            }
        }
    }
    // Clearing answers true only while an override is set; a NaN on a model with none is still
    // refused.
    EXPECT_TRUE(model.clearAlphaOverride());
    EXPECT_FALSE(model.clearAlphaOverride());
    EXPECT_FALSE(model.setAlphaOverride(nan));
    EXPECT_FALSE(model.hasAlphaOverride());
}

struct ColourStep {
    const char* what;
    float r, g, b, weight;
    bool changed;
};

TEST(MaterialMixedColour, RepeatedAndNotANumberValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A fresh material has weight 0, so the first row changes nothing; a NaN in any channel or in
    // the weight is refused.
    const ColourStep steps[] = {
        {"weight 0 on weight 0", 1, 0, 0, 0, false},
        {"red", 1, 0, 0, 0.5f, true},
        {"red again", 1, 0, 0, 0.5f, false},
        {"NaN red", nan, 0, 0, 0.5f, false},
        {"NaN green", 1, nan, 0, 0.5f, false},
        {"NaN blue", 1, 0, nan, 0.5f, false},
        {"NaN weight", 1, 0, 0, nan, false},
        {"NaN weight again", 1, 0, 0, nan, false},
        {"blue", 0, 0, 1, 0.5f, true},
    };
    BagMaterial material(BaMaterial{});
    // The expected colour and weight, moved only by rows that report a change.
    float r = 0, g = 0, b = 0, weight = 0;
    for (const ColourStep& s : steps) {
        EXPECT_EQ(material.setColor(s.r, s.g, s.b, s.weight), s.changed) << s.what;
        if (s.changed) r = s.r, g = s.g, b = s.b, weight = s.weight;
        EXPECT_EQ(material.color.red, r) << s.what;
        EXPECT_EQ(material.color.green, g) << s.what;
        EXPECT_EQ(material.color.blue, b) << s.what;
        EXPECT_EQ(material.colorWeight, weight) << s.what;
    }
}

}  // namespace alpha_override_values
