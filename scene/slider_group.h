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
    // or appended through `sliders` after the index was built. Outside a lookup scope a
    // miss searches every name (the index may be stale); inside one it costs the bisection.
    int findSlider(const BtStr& name) const;

    // For a call that looks up many names, most of which may be missing: rebuilds the index
    // of each group once, and until the scope ends their misses trust it. The groups must
    // outlive the scope, and nothing may edit their sliders while it is open.
    class LookupScope {
    public:
        explicit LookupScope(const BtArray<BagSliderGroup*>& groups);
        explicit LookupScope(BagSliderGroup* group);
        LookupScope(const LookupScope&) = delete;
        LookupScope& operator=(const LookupScope&) = delete;
        ~LookupScope();

    private:
        void open(BagSliderGroup* group);
        BtDArray<BagSliderGroup*> m_groups;
    };

private:
    // How many open scopes hold this group. A copy starts outside every scope: the scopes
    // close only the groups they opened.
    struct ScopeDepth {
        int depth = 0;
        ScopeDepth() = default;
        ScopeDepth(const ScopeDepth&) {}
        ScopeDepth& operator=(const ScopeDepth&) { return *this; }
    };

    void rebuildOrder();
    ScopeDepth m_scope;
};
