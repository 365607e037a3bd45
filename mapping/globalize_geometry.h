// Geometry from body frames to global ones, at rest or posed by a mapping at one frame
// with the vertices' skin weights applied, and the posed global frames it uses.
#pragma once

#include "modeldata/vertex_visitor.h"
#include "toolkit/array.h"
#include "toolkit/matrix.h"

class BaFrame;
class BaMapping;
class BaModelData;

// Moves the vertices of one body to global coordinates. Without `posed` each vertex is
// transformed by finalFrame. Posed, each flex effect of weight w first pulls the vertex
// by w towards where the body's own motion would not take it, and each flex2 effect of
// weight w towards body o by w towards where o would take it; the sum then goes through
// finalFrame. Effects stay on the vertex. The frames are the caller's, which keeps them
// alive for the walk; a null frame counts as the identity.
class MoveVisitor : public BaVertexVisitor {
public:
    int bodyIndex = 0;
    const BtCoordSystem* finalFrame = nullptr;              // not owned
    const BtCoordSystem* motionFrame = nullptr;             // not owned
    const BtDArray<BtCoordSystem>* restGlobals = nullptr;   // by body id; not owned
    const BtDArray<BtCoordSystem>* posedGlobals = nullptr;  // by body id; not owned
    // Orthogonal inverses of the two tables, by body id (posed only); not owned.
    const BtDArray<BtCoordSystem>* restInverses = nullptr;
    const BtDArray<BtCoordSystem>* posedInverses = nullptr;
    bool posed = false;

    // Takes the inverse of the motion frame once for all the body's vertices; a posed visit
    // calls it when the caller has not, or when motionFrame was pointed at another frame or
    // the frame it points to changed since.
    void prepare();
    void visit(BaVertex& vertex) override;

private:
    BtCoordSystem m_motionInverse;
    BtCoordSystem m_scratch;
    bool m_prepared = false;
    const BtCoordSystem* m_preparedFor = nullptr;  // the motionFrame the inverse is of
    BtCoordSystem m_preparedValue = BtCoordSystem::identity;  // and the value it had then
};

// out[id] for the body and its descendants (child-list order): M·B, M the body map's
// motion at the frame (identity without a map or DOFs), B the base frame; below a parent,
// times the parent's entry (affine product). `out` holds one entry per body slot.
void BaComputePosedGlobals(BtDArray<BtCoordSystem>& out, const BaModelData& model, const BaMapping& mapping,
                           const BaFrame& frame, int bodyId);

// The vertices of every body below the root become global: at rest, or with a mapping and
// a frame, posed and skinned. A mapping without a frame counts as none. Root geometry stays.
void BaGlobalizeGeometry(BaModelData& model, const BaMapping* mapping, const BaFrame* frame);
