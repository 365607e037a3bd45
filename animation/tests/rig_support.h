// Model data, body scalings and placements built from a row of the shared rig table
// (toolkit/tests/support/test_rigs.h): the measured body ("pelvis") at the row's root origin
// and turn under its chain of posed parents, a child below it, every body with a polygon
// and a bone off its axes.
#pragma once

#include <ostream>
#include <vector>

#include "animation/body_scaling.h"
#include "modeldata/model_data.h"
#include "toolkit/tests/support/test_rigs.h"

namespace animrig {

struct RigIds {
    std::vector<int> parents;  // the posed parents, outermost first (ids 1 ..)
    int measured = 0;          // "pelvis"
    int child = 0;             // "thigh", under the measured body
};

// A frame at the origin, turned about z, then y, then x (radians).
BtCoordSystem turnedFrame(const BtPoint& origin, const BtPoint& turn);
// The row's model data; with a flex weight above 0 the child's vertices are weighted that
// much towards the measured body.
void buildRigModelData(BaModelData& data, const testrigs::Rig& rig, RigIds& ids, float flexWeight = 0.0f);
// The global system of a body of the model data: its base times its parents' bases up to,
// not including, body 0.
BtCoordSystem globalOf(const BaModelData& data, int id);

// A scaling of the body from the row: the row's body scale as factors (a fixed stretch
// (1.25, 0.8, 1.1) on rows without one), the body's own base turn as principal axes and
// its origin moved by (0.5, -0.25, 0.75) as correction.
BaBodyScaling rigScaling(const testrigs::Rig& rig, const BaBody& body);
// p scaled by the factors along the rows of the scaling's rotation.
BtPoint scaledAlongAxes(const BtPoint& p, const BaBodyScaling& s);

}  // namespace animrig

namespace testrigs {
// A rig prints as its name in a failed table test.
inline void PrintTo(const Rig& rig, std::ostream* out) {
    *out << rig.name;
}
}  // namespace testrigs
