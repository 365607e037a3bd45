// BODY frames and errors, slider look-up, and the small record helpers of the model
// description.
#include "modeldata/md_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"
#include "toolkit/str_util.h"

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

bool BaMDBodyFrameRecord(const BtCoordSystem& frame, const BtStr& bodyName, BaMDCoordinateSystem& record) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(frame.m[i][j])) {
                BtError("Body \"%s\" holds a number that is not finite (an overflow or an undefined result); "
                        "nothing is written.",
                        BtBriefQuote(bodyName).c_str());
                return false;
            }
    // Rows of unit length, at right angles, turning the right way: a rotation.
    bool rotation = true;
    const float tolerance = 1e-3f;
    for (int i = 0; i < 3 && rotation; ++i) {
        for (int j = i; j < 3 && rotation; ++j) {
            const float dot =
                frame.m[i][0] * frame.m[j][0] + frame.m[i][1] * frame.m[j][1] + frame.m[i][2] * frame.m[j][2];
            rotation = std::fabs(dot - (i == j ? 1.0f : 0.0f)) <= tolerance;
        }
    }
    BtMatrix3x3 r;
    frame.getRotation(&r);
    if (rotation && !(r.determinant() > 0.0f)) rotation = false;
    if (!rotation)
        BtWarning("The base frame of body \"%s\" is not a rotation: its scale or shear is dropped.",
                  BtBriefQuote(bodyName).c_str());
    record = BaMDCoordinateSystem(frame);
    return true;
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

BaMDSliderGroup::BaMDSliderGroup(const BaMDSliderGroup& other)
    : name(other.name), sliders(other.sliders), sortedIndex(other.sortedIndex) {
    refreshSortedIndex();
}

BaMDSliderGroup& BaMDSliderGroup::operator=(const BaMDSliderGroup& other) {
    if (this == &other) return *this;
    name = other.name;
    sliders = other.sliders;
    sortedIndex = other.sortedIndex;
    refreshSortedIndex();
    return *this;
}

bool BaMDSliderGroup::sortedIndexInStep() const {
    const int n = sliders.count;
    if (sortedIndex.count != n) return false;
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const int pos = sortedIndex.data[k];
        if (pos < 0 || pos >= n || seen[static_cast<std::size_t>(pos)]) return false;
        seen[static_cast<std::size_t>(pos)] = 1;
        if (k > 0 && sliders.data[pos] < sliders.data[sortedIndex.data[k - 1]]) return false;
    }
    return true;
}

void BaMDSliderGroup::refreshSortedIndex() {
    if (sortedIndexInStep()) return;
    BtDArray<BtStr> names(sliders);
    setSliders(names);
}

int BaMDSliderGroup::findSlider(const BtStr& name) const {
    // The index is trusted, and an entry it leads to is confirmed in `sliders` itself: a
    // hit costs the binary search alone. `sliders` and `sortedIndex` are public fields, so a
    // miss may come from an index left stale by a direct edit; it is settled by a plain
    // search of the names. The readers and writers stop at their first miss, so that search
    // is paid once per job at most.
    const int n = sliders.count;
    int low = 0;
    int high = sortedIndex.count - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int pos = sortedIndex.data[middle];
        if (pos < 0 || pos >= n) break;  // an index out of step with the names
        const BtStr& s = sliders.data[pos];
        if (s == name) return pos;
        if (name < s)
            high = middle - 1;
        else
            low = middle + 1;
    }
    for (int i = 0; i < n; ++i)
        if (sliders.data[i] == name) return i;
    return -1;
}

int BaMDCompareNames(const BtStr& a, const BtStr& b) {
    if (a < b) return -1;
    return b < a ? 1 : 0;
}

bool BaMDIsReservedBodyName(std::string_view text) {
    static const char word[] = "GLOBAL";
    if (text.size() != sizeof word - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

bool BaMDBodyNameTextValid(std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126) return false;
    }
    return true;
}
