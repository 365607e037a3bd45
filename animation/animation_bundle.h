// The bundle file: a model description, its mapping, a motion and, when there are any,
// body scalings, one after the other, each part followed by an "END:" line.
#pragma once

#include "toolkit/str.h"

class BaBodyScalingSet;
class BaMDModel;
class BaMapping;
class BaMotion;

// Writes the bundle through a replacement of the file: on any failure the messages of the
// failing part and "Unable to write model." (mapping, motion, scaling) are posted on the
// global list, and the target stays as it was; no partial bundle is left. The scalings are
// written only when the set has a table entry or an INCLUDE entry.
void BaWriteAnimationBundle(const BtStr& fileName, const BaMDModel& model, const BaMapping& mapping,
                            const BaMotion& motion, const BaBodyScalingSet& scalings);
