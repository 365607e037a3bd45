// Geometry between body and global frames: the rest global frames of a body subtree, the
// visitor that makes global vertices body-local, and the body walk both directions share.
#pragma once

#include <vector>

#include "modeldata/vertex_visitor.h"
#include "toolkit/array.h"
#include "toolkit/matrix.h"

class BaModelData;

// Turns each visited vertex into [p 1]·frame (BaVertex::transform).
class LocalizeVisitor : public BaVertexVisitor {
public:
    const BtCoordSystem* frame;  // not owned

    explicit LocalizeVisitor(const BtCoordSystem* frame) : frame(frame) {}
    void visit(BaVertex& vertex) override;
};

// out[id] for the body and, depth first in child-list order, its descendants: identity for
// a body without parent (its base frame is not used), else its base frame times its
// parent's entry. `out` must already hold one entry per body slot; ids beyond it are left.
void BaComputeRestGlobals(BtDArray<BtCoordSystem>& out, const BaModelData& model, int bodyId);

// The ids of the bodies below the root, reached through parent ids from body 0: depth
// first, siblings in id order, each after its parent. Bodies whose parent chain does not
// reach the root are not listed. Built in one pass over the body table.
void BaBodiesBelowRoot(const BaModelData& model, std::vector<int>& out);

// The inverse of a body's global frame, to carry global geometry into the body's frame: the
// orthogonal inverse when the axes are orthogonal (possibly scaled), else the general one.
void BaInvertBodyGlobal(BtCoordSystem& out, const BtCoordSystem& global);

// Whether the frame's axes are of unit length and at right angles (to float rounding): a
// frame without scale or shear, whose rigid inverse is its inverse.
bool BaIsRigidFrame(const BtCoordSystem& frame);

// The inverse of a frame: the rigid inverse, bit for bit, where the frame is rigid, else as
// BaInvertBodyGlobal (a frame whose axes carry a scale or a shear).
void BaInvertFrame(BtCoordSystem& out, const BtCoordSystem& frame);
