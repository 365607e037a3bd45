// Body scalings: the scaling record of one body (BaBodyScaling) and the records of one
// scaling file indexed by body id (BaBodyScalingSet), with the set's look-ups.
#pragma once

#include "toolkit/array.h"
#include "toolkit/matrix.h"

class BaBodyScaling {
public:
    BaBodyScaling();

    // Copies the nine elements of m, row by row; nothing else changes.
    void setRotation(const BtMatrix3x3& m);

    BtMatrix3x3 rotation;  // rotation part of the scaling; identity in a new record
};

class BaBodyScalingSet {
public:
    BaBodyScalingSet() = default;
    ~BaBodyScalingSet();
    // The set owns its records; copying comes with the rest of the set's operations.
    BaBodyScalingSet(const BaBodyScalingSet&) = delete;
    BaBodyScalingSet& operator=(const BaBodyScalingSet&) = delete;

    // Whether body id has a record; false for an id outside the table.
    bool hasScaling(int id) const;
    // The record of body id, owned by the set; null when it has none (also for an id
    // outside the table).
    BaBodyScaling* scaling(int id) const;
    // The highest body id of 1 or more with a record; 0 when there is none.
    int maxBodyId() const;

    // Slot i holds the record of body i or null; one slot past the highest id added.
    BtDArray<BaBodyScaling*> scalings;
};
