// Slider groups and their sorted name index.
#include "scene/slider_group.h"

#include "modeldata/md_records.h"

namespace {

// A slider name with its position: sorting these keys orders equal names by position, so
// the toolkit's quicksort stays n log n on a group of many equal names (a plain name sort
// degrades to quadratic time there). Distinct names sort as the names alone would.
struct NameKey {
    BtStr name;
    int position = 0;

    bool operator<(const NameKey& other) const {
        if (name < other.name) return true;
        if (other.name < name) return false;
        return position < other.position;
    }
};

}  // namespace

void BagSliderGroup::rebuildOrder() {
    const int n = sliders.count;
    BtDArray<NameKey> keys(n);
    order.setCount(n);
    for (int j = 0; j < n; ++j) {
        keys.data[j].name = sliders.data[j].name;
        keys.data[j].position = j;
        order.data[j] = j;
    }
    keys.quickSort(order, 0, 0, n - 1);
}

void BagSliderGroup::set(const BaMDSliderGroup& group) {
    id = -1;
    name = group.name;
    const int n = group.sliders.count;
    sliders.setCount(n);  // new records start fresh; kept ones keep their values
    for (int j = 0; j < n; ++j) {
        sliders.data[j].index = j;
        sliders.data[j].name = group.sliders.data[j];
    }
    rebuildOrder();
}

void BagSliderGroup::storeTo(BaMDSliderGroup& out) const {
    out.name = name;
    BtDArray<BtStr> names(sliders.count);
    for (int j = 0; j < sliders.count; ++j) names.data[j] = sliders.data[j].name;
    out.setSliders(names);
}

void BagSliderGroup::setSliders(const BtArray<BagSlider>& list) {
    sliders = list;
    rebuildOrder();
}

void BagSliderGroup::setValues(const BtArray<float>& values) {
    const int n = values.count < sliders.count ? values.count : sliders.count;
    for (int i = 0; i < n; ++i) sliders.data[i].value = values.data[i];
}

int BagSliderGroup::findSlider(const BtStr& wanted) const {
    // `sliders` and `order` are public: a slider renamed or appended through `sliders`
    // leaves the index out of step, and the bisection may then miss a name that is there.
    // A hit is a slider of that name either way; a miss is confirmed by a plain search.
    int lo = 0;
    int hi = (order.count < sliders.count ? order.count : sliders.count) - 1;
    while (hi >= lo) {
        int mid = lo + (hi - lo) / 2;
        int p = order.data[mid];
        if (p < 0 || p >= sliders.count) break;  // an index out of step with the sliders
        const BtStr& s = sliders.data[p].name;
        if (wanted == s) return p;
        if (wanted < s)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (m_scope.depth > 0) return -1;  // the scope rebuilt the index: a miss is a miss
    for (int i = 0; i < sliders.count; ++i)
        if (sliders.data[i].name == wanted) return i;
    return -1;
}

BagSliderGroup::LookupScope::LookupScope(const BtArray<BagSliderGroup*>& groups) {
    for (int i = 0; i < groups.count; ++i) open(groups.data[i]);
}

BagSliderGroup::LookupScope::LookupScope(BagSliderGroup* group) {
    open(group);
}

void BagSliderGroup::LookupScope::open(BagSliderGroup* group) {
    if (!group) return;
    // An outer scope has rebuilt the index already, and nothing edits the sliders meanwhile.
    if (group->m_scope.depth == 0) group->rebuildOrder();
    ++group->m_scope.depth;
    m_groups.append(group);
}

BagSliderGroup::LookupScope::~LookupScope() {
    for (int i = 0; i < m_groups.count; ++i) --m_groups.data[i]->m_scope.depth;
}
