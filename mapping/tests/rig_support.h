// Mapping-level objects built from a row of the shared rig table: a model whose measured body
// sits on the row's base (under its chain of posed parents), a mapping that drives every body
// and a motion whose frames start at the row's first frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/tests/support/test_rigs.h"

namespace maprig {

// The base turn of a row (radians about x, y and z, applied z first, then y, then x).
BtMatrix3x3 Turn(const BtPoint& angles);
BtCoordSystem Base(const BtPoint& origin, const BtPoint& angles);

// Body ids: 0 the root, 1 .. posedParents the posed parents (each under the last), then the
// measured body on the row's base and a limb under it.
struct MappingRig {
    testrigs::Rig row;
    BaModelData model;
    // parents: rz ry rx; measured: tx ty tz rz ry rx, or the row's own order and locked DOFs;
    // limb: rz ry rx
    BaAnimMapping mapping{BaMapping()};
    BaMotion motion;        // kFrames frames from row.firstFrame on, every value changing;
                            // on a drop-frame row each frame carries its drop-frame label
    std::vector<BaBody*> parents;
    BaBody* measured = nullptr;
    BaBody* limb = nullptr;

    static constexpr int kFrames = 8;

    explicit MappingRig(const testrigs::Rig& row);
    MappingRig(const MappingRig&) = delete;
    MappingRig& operator=(const MappingRig&) = delete;

    int frameId(int k) const { return row.firstFrame + k; }
    const BaFrame& frame(int k) const { return *motion.findFrame(frameId(k)); }
    // The topmost mapped body: the first parent, else the measured body.
    BaBody* top() const { return parents.empty() ? measured : parents.front(); }
    // Every mapped body, parents first.
    std::vector<BaBody*> mappedBodies() const;
};

// A mapping of the same bodies on other variable ids than the rig's own mapping; with
// reverseOrder its chains also turn and move in the reverse axis order (translations still
// first, as the mapping files write them), but for a measured body in a row's own order.
void ReorderedMapping(BaAnimMapping& out, const MappingRig& rig, bool reverseOrder = true);

// Global of a body through a mapping at a frame, and the same relative to its posed parent.
BtCoordSystem Global(const BaGenericBody& body, const BaMapping& mapping, const BaFrame& frame);
BtCoordSystem RelativeToParent(const BaGenericBody& body, const BaMapping& mapping, const BaFrame& frame);

}  // namespace maprig
