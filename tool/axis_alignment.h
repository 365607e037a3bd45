// The autogs operation: turns each body's base frame by 90-degree steps so that its axes
// line up with the global axes in a one-frame motion, and the pieces it is built from.
#pragma once

#include <vector>

#include "modeldata/vertex_visitor.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"

class BaFrame;
class BaMapping;
class BaModelData;
class BaMotion;

struct AutoGsArgs {
    const char* imdl;
    const char* idof;
    const char* ibmo;
    const char* omdl;
    const char* odof;  // null when not given
};

// Returns the exit status.
int RunAutoGs(const AutoGsArgs& args);

// Moves a vertex by a frame that turns about the origin: its position becomes
// [x y z 1]·M, and the offsets its effects carry (blend offset, morph offset, bulge
// points) turn with the 3x3 of M, so that a vertex and its deformations stay together.
class ApplyMatrixVisitor : public BaVertexVisitor {
public:
    const BtCoordSystem* matrix;  // not owned

    explicit ApplyMatrixVisitor(const BtCoordSystem* matrix) : matrix(matrix) {}
    void visit(BaVertex& vertex) override;
};

// The signed permutation nearest to a rotation, chosen greedily: three times the entry of
// largest absolute value among free rows and columns (the first in row-major order on a
// tie) becomes +1 or -1 by its sign; every other entry is 0.
BtMatrix3x3 NearestSignedPermutation(const BtMatrix3x3& r);

// The correction K of a body whose global frame in the pose is `global`: the signed
// permutation nearest to the rotation of global's inverse, with origin 0.
BtCoordSystem AxisCorrection(const BtCoordSystem& global);

// K(j) for every slot of the model's body table (the identity for the root and empty
// slots) from the bodies' global frames at the frame through the mapping; the body map of
// the reference body takes no part.
std::vector<BtCoordSystem> ComputeAxisCorrections(const BaModelData& model, const BaMapping& mapping,
                                                  const BaFrame& frame);
// As above into `corrections`; false, with an error naming the body, when a body's global
// frame is not finite or not invertible (AxisCorrectionUsable).
bool ComputeAxisCorrections(const BaModelData& model, const BaMapping& mapping, const BaFrame& frame,
                            std::vector<BtCoordSystem>& corrections);

// A global frame with finite entries whose 3x3 is invertible.
bool AxisCorrectionUsable(const BtCoordSystem& global);

// Applies the corrections (indexed by body id; a body beyond the vector or the root keeps
// its frame): each body's base B becomes K·B·Kinv(parent), and the body's geometry
// (vertices of every element kind and their effect offsets) and bones are multiplied by
// its Kinv, so that nothing moves in space. One pass over the model's elements.
void ApplyAxisCorrections(BaModelData& model, const std::vector<BtCoordSystem>& corrections);

// Moves the degrees of freedom of each mapped body to the axis its correction sends their
// axis to. When one system variable would turn one way on one axis and the other way on
// another, posts "Unable to create equivalent mapping.\n" and the "Variable ..." error
// and stops (false), leaving the mapping as it was.
bool RemapMappingAxes(BaMapping& mapping, const BaModelData& model, const std::vector<BtCoordSystem>& corrections);
// The same; when it succeeds, `reversed` (emptied first) names each unlocked degree of
// freedom whose new axis points the other way, in body and chain order ("the z rotation of
// body hand, now about its y axis, on variable 10"): it keeps its variables, so it turns or
// moves the other way for the same values.
bool RemapMappingAxes(BaMapping& mapping, const BaModelData& model, const std::vector<BtCoordSystem>& corrections,
                      std::vector<BtStr>& reversed);

// The work of autogs on loaded data: the motion must hold exactly one frame and at least
// the mapping's variables; then the corrections are computed, applied to the model and
// carried into the mapping. False, with the error posted, when a check or the remapping
// fails; the model and the mapping are then as they were.
bool AlignBodyFrames(BaModelData& model, BaMapping& mapping, const BaMotion& motion);
// The same, with the reversed degrees of freedom of RemapMappingAxes.
bool AlignBodyFrames(BaModelData& model, BaMapping& mapping, const BaMotion& motion, std::vector<BtStr>& reversed);

// The warning for the reversed degrees of freedom of the written mapping (none: nothing).
void WarnReversedAxes(const std::vector<BtStr>& reversed);
