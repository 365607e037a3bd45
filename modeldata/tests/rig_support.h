// Model data built from a row of the shared rig table, for the tests of the operations that
// carry geometry between body frames and the world: a chain of the rig's posed parents, the
// measured body with the rig's base (its axes scaled by the rig's body scale), and a turned
// child and grandchild below it (sheared in the world when the measured body's scale is not
// uniform).
#pragma once

#include <ostream>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/tests/support/test_rigs.h"

namespace mdrig {

// Body names, in the order they are made: "parent1" … "parentN", "pelvis", "thigh", "shin".
struct RigModel {
    std::vector<int> ids;  // every body below body 0, parents first
    int measured = 0;      // "pelvis"
};

// A frame turned by `turn` (radians about x, y and z, applied z, then y, then x) with its
// axes scaled by `scale`, at `origin`.
BtCoordSystem rigFrame(const BtPoint& origin, const BtPoint& turn, const BtPoint& scale = BtPoint(1, 1, 1));

// Adds the rig's bodies to a model that holds body 0 and nothing else.
RigModel buildRigModel(const testrigs::Rig& rig, BaModelData& model);

// The body's global frame: its base times each ancestor's, up to body 0 (which counts as
// the identity). Worked out here on its own, so that the code under test is not its own
// yardstick.
BtCoordSystem rigGlobal(const BaModelData& model, int id);

// A point given in a body's frame, seen in the world.
BtPoint rigWorld(const BaModelData& model, int id, const BtPoint& local);

}  // namespace mdrig

namespace testrigs {
// A failed table test names its row, not the row's bytes.
inline void PrintTo(const Rig& rig, std::ostream* os) {
    *os << rig.name;
}
}  // namespace testrigs
