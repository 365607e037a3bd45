// BODY frames and errors, slider look-up, and the small record helpers of the model
// description.
#include "modeldata/md_records.h"

#include <algorithm>

#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"

const int BaMDDefaultRotationOrder[3] = {3, 2, 1};

BaMDCoordinateSystem::BaMDCoordinateSystem() {
    rotationOrder.setCount(3);
    for (int i = 0; i < 3; ++i) rotationOrder.data[i] = BaMDDefaultRotationOrder[i];
}

BaMDCoordinateSystem::BaMDCoordinateSystem(const BtCoordSystem& frame) : BaMDCoordinateSystem() {
    for (int i = 0; i < 3; ++i) translation[i] = frame.m[3][i];
    BtMatrix3x3 r;
    frame.getRotation(&r);
    BtMatrix3x3ToEuler(rotation, BaMDDefaultRotationOrder, r);
}

void BaMDCoordinateSystem::setRotation(const BtFloatArray& angles) {
    for (int i = 0; i < 3 && i < angles.count; ++i) rotation[i] = angles.data[i];
}

void BaMDBody::getCoordSystem(BtCoordSystem& out) const {
    // A record whose order lost entries (only possible when built by hand) falls back to
    // the default order instead of reading past the array.
    const int* order = coordSystem.rotationOrder.count >= 3 ? coordSystem.rotationOrder.data : BaMDDefaultRotationOrder;
    BtMatrix3x3 r;
    BtEulerToMatrix3x3(&r, coordSystem.rotation, order);
    out = BtCoordSystem::identity;
    out.setRotationAndOrigin(
        r, BtPoint(coordSystem.translation[0], coordSystem.translation[1], coordSystem.translation[2]));
}

void BaMDBody::reportError(const char* text) const {
    if (!text) text = "";
    if (name.isNull())
        BtError("%s.", text);
    else
        BtError("%s for body \"%s\".", text, name.c_str());
}

void BaMDSliderGroup::setSliders(const BtArray<BtStr>& names) {
    sliders = names;
    const int n = sliders.count;
    sortedIndex.setCount(n);
    for (int i = 0; i < n; ++i) sortedIndex.data[i] = i;
    // Ascending names, equal names by position. A plain quicksort takes quadratic time on
    // a list of many equal names, which a file may hold.
    const BtStr* text = sliders.data;
    std::sort(sortedIndex.data, sortedIndex.data + n, [text](int a, int b) {
        if (text[a] < text[b]) return true;
        if (text[b] < text[a]) return false;
        return a < b;
    });
}

int BaMDSliderGroup::findSlider(const BtStr& name) const {
    int low = 0;
    int high = sortedIndex.count - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int pos = sortedIndex.data[middle];
        if (pos < 0 || pos >= sliders.count) return -1;  // an index out of step with the names
        const BtStr& s = sliders.data[pos];
        if (s == name) return pos;
        if (name < s)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

int BaMDCompareNames(const BtStr& a, const BtStr& b) {
    if (a < b) return -1;
    return b < a ? 1 : 0;
}

bool BaMDBodyNameTextValid(std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126) return false;
    }
    return true;
}
