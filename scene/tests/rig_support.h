// Scene models built from a row of the shared rig table (toolkit/tests/support/test_rigs.h):
// the measured body ("pelvis") placed at the row's root origin and turn under its chain of
// posed parents, a child and a grandchild below it, and a spare body under the reference
// body to re-parent onto; every body carries a triangle and a quad off its axes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "animation/body_scaling.h"
#include "scene/model.h"
#include "toolkit/tests/support/test_rigs.h"

namespace scenerig {

// The ids of a built rig model.
struct RigIds {
    std::vector<int> parents;  // the posed parents, outermost first (ids 1 ..)
    int measured = 0;          // "pelvis"
    int child = 0;             // "thigh", under the measured body
    int grandchild = 0;        // "shin", under the child
    int other = 0;             // "other", under the reference body
};

// The model description text of the row. With a flex weight above 0 the child's and the
// grandchild's vertices are weighted that much towards their parents.
std::string rigModelText(const testrigs::Rig& rig, float flexWeight = 0.0f);
// The row's model, read from that text; false (with the messages on the list) when the
// read failed.
bool buildRigModel(BagModel& model, const testrigs::Rig& rig, RigIds& ids, float flexWeight = 0.0f);

// A scaling of the body from the row: the row's body scale as factors (a fixed stretch
// (1.25, 0.8, 1.1) on rows without one, so that every row scales something), the body's
// own base turn as principal axes (so that a turned row scales along turned axes), the
// body's origin moved by (0.5, -0.25, 0.75) as correction, and the given child ids.
BaBodyScaling rigScaling(const testrigs::Rig& rig, const BagBody& body, const std::vector<int>& children);

// The row-vector transform p·R with R the 3x3 part of the scaling: (ka, kb, kc) along the
// rows of its rotation. What a scaling does to a point of its body's frame.
BtPoint scaledAlongAxes(const BtPoint& p, const BaBodyScaling& s);

// A vertex (or any point of the body's frame) in the model's space: through restGlobal.
BtPoint globalPoint(const BagBody& body, const BtPoint& local);
// Every vertex of the body in the model's space, in vertex order.
std::vector<BtPoint> globalVertices(const BagBody& body);
// The base origin (row 3).
BtPoint originOf(const BtCoordSystem& m);

// Whether the two point sets are the same up to order and tolerance (each point of one
// matched by a distinct point of the other); the text says what differs.
bool samePoints(const std::vector<BtPoint>& a, const std::vector<BtPoint>& b, float tolerance, std::string& why);

}  // namespace scenerig

namespace testrigs {
// A rig prints as its name in a failed table test.
inline void PrintTo(const Rig& rig, std::ostream* out) {
    *out << rig.name;
}
}  // namespace testrigs
