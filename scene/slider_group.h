// Slider groups of the scene model: named groups of named float sliders that drive the
// blend-shape vertex effects, with an index of the slider positions sorted by name.
#pragma once

#include "toolkit/array.h"
#include "toolkit/str.h"

struct BaMDSliderGroup;

struct BagSlider {
    int index = -1;  // position in its group
    BtStr name;
    float value = 0.0f;
};

class BagSliderGroup {
public:
    int id = -1;  // numbered from 1 by the scene model
    BtStr name;
    BtDArray<BagSlider> sliders;  // in the description's order
    // order[k] is the position of the k-th name in ascending name order; equal names
    // keep their positions' order.
    BtArray<int> order;

    // Becomes a copy of the description's group; sliders that stay keep their values.
    void set(const BaMDSliderGroup& group);
    void storeTo(BaMDSliderGroup& out) const;
    // Replaces the sliders by a copy of the given ones and rebuilds the index.
    void setSliders(const BtArray<BagSlider>& list);
    // sliders[i].value = values[i]; values beyond the sliders are ignored.
    void setValues(const BtArray<float>& values);
    // Position of the slider with that name, -1 when there is none; finds sliders renamed
    // or appended through `sliders` after the index was built.
    int findSlider(const BtStr& name) const;

private:
    void rebuildOrder();
};
