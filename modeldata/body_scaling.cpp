// Body scaling records and the look-ups of a scaling set.
#include "modeldata/body_scaling.h"

BaBodyScaling::BaBodyScaling() : rotation(BtMatrix3x3::identity) {}

void BaBodyScaling::setRotation(const BtMatrix3x3& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rotation.m[r][c] = m.m[r][c];
}

BaBodyScalingSet::~BaBodyScalingSet() {
    for (int i = 0; i < scalings.count; ++i) delete scalings.data[i];
}

bool BaBodyScalingSet::hasScaling(int id) const {
    return id >= 0 && id < scalings.count && scalings.data[id] != nullptr;
}

BaBodyScaling* BaBodyScalingSet::scaling(int id) const {
    // Callers ask hasScaling first; an id outside the table still reads nothing.
    if (id < 0 || id >= scalings.count) return nullptr;
    return scalings.data[id];
}

int BaBodyScalingSet::maxBodyId() const {
    // Slot 0 is not a body of its own here: a set whose only record is body 0 answers 0.
    for (int id = scalings.count - 1; id >= 1; --id)
        if (scalings.data[id] != nullptr) return id;
    return 0;
}
