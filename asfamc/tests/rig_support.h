// Skeletons and models built from a row of the shared rig table, for the tests of the
// conversions between skeletons, models and body scalings: the rig's root (off the origin,
// turned), its posed parents as a chain of bones, and turned bones below them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "asfamc/asf_skeleton.h"
#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/tests/support/test_rigs.h"

namespace asfrig {

// A skeleton (version 2.2) whose root "hips" stands at the rig's origin with the rig's turn;
// below it the rig's posed parents as bones "parent1" … one unit long, each turned its own
// way, then "femur" (axis order z x y) and "tibia"; and "spine" on the root.
void buildRigSkeleton(const testrigs::Rig& rig, BaASFSkeleton& skeleton);

// A model (body 0 plus the rig's bodies): posed parents "parent1" … one unit above the last,
// each turned; "pelvis" with the rig's base; its turned children "thigh" (with "shin" below)
// and "spine" apart from it. Each body's bone element runs from its origin to its first
// child's origin (the shin's and the spine's to a point of their own). ASF holds no body
// scale: the rig's scale is left to the scale records.
void buildRigModel(const testrigs::Rig& rig, BaModelData& model);

// The body's global frame: its base times each ancestor's, up to body 0 (taken as the
// identity), worked out here on its own.
BtCoordSystem rigGlobal(const BaModelData& model, int id);

// The point (in the body's own coordinates) seen in the world.
BtPoint inWorld(const BaModelData& model, int id, const BtPoint& local);

// The end of the body's first bone element, seen in the world.
BtPoint boneEndInWorld(const BaModelData& model, int id);

}  // namespace asfrig

namespace testrigs {
// A failed table test names its row, not the row's bytes.
inline void PrintTo(const Rig& rig, std::ostream* os) {
    *os << rig.name;
}
}  // namespace testrigs
