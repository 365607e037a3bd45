// Model data built from a row of the shared rig table, for the tests of the skin imports
// that place geometry on bodies: a chain of the rig's posed parents, the measured body with
// the rig's base (its axes scaled by the rig's body scale), and a turned child and grandchild.
#pragma once

#include <ostream>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/tests/support/test_rigs.h"

namespace wfrig {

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

// Three world points around a body's global origin, apart along its own axes.
std::vector<BtPoint> rigWorldTriangle(const BaModelData& model, int id);

}  // namespace wfrig

namespace testrigs {
// A failed table test names its row, not the row's bytes.
inline void PrintTo(const Rig& rig, std::ostream* os) {
    *os << rig.name;
}
}  // namespace testrigs
