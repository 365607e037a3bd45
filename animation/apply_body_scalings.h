// Reshaping model data by body scalings: every scaled body gets its new origin offset and
// its geometry stretched along the scaling's axes; skin-weighted vertices follow the
// bodies they are weighted to.
#pragma once

#include <vector>

#include "animation/body_scaling.h"
#include "toolkit/matrix.h"

class BaModelData;
class BaBody;
class BaGenericBody;
class BaVertex;

// The frames the reshaping works with, one entry per body id of the model. The inverses
// (BaInvertBodyGlobal: scaled and sheared frames included) are computed once so that no
// vertex inverts a matrix.
struct BaBodyScalingFrames {
    std::vector<BtCoordSystem> oldGlobal;
    std::vector<BtCoordSystem> newGlobal;
    std::vector<BtCoordSystem> scaleMatrix;
    std::vector<BtCoordSystem> oldGlobalInverse;
    std::vector<BtCoordSystem> newGlobalInverse;
    // Whether a body stands at the id.
    std::vector<char> hasBody;
};

// Reshapes the model in place, blend offsets by the linear part of their vertex's map. An
// empty set leaves it as it is (up to rounding).
void BaApplyBodyScalings(BaModelData& model, const BaBodyScalingSet& scalings);
// The global frames of the body and, depth first, of all its descendants: for body b > 0
// with parent p, table[b] = base(b)·table[p]. The table has an entry per body id; ids
// outside it are skipped.
void BaCollectBodyGlobalCoordSystems(std::vector<BtCoordSystem>& table, const BaGenericBody& body);
// Moves the bones and the vertices of polygons, flexible polygons, textured polygons and
// both mesh kinds of one body; lines stay.
void BaScaleBodyGeometry(const BaBodyScalingFrames& frames, BaBody& body);
// One vertex of the body with the given id; a body outside the frames is left as it is.
void BaScaleVertex(BaVertex& vertex, const BaBodyScalingFrames& frames, int bodyId, int parentId);
// point = point · scaleMatrix[bodyId]; an id outside the table leaves the point.
void BaScalePointInBody(BtPoint& point, const BaBodyScalingFrames& frames, int bodyId);

// The same three steps over the three tables alone, one entry per body id of the model (the
// identity for a body without scaling). A point is expressed in a frame through the frame's
// inverse, worked out where it is needed; a weighting body outside the tables carries
// nothing, and a body outside them is left as it is.
void BaScaleBodyGeometry(const std::vector<BtCoordSystem>& oldGlobal, const std::vector<BtCoordSystem>& newGlobal,
                         const std::vector<BtCoordSystem>& scaleMatrix, BaBody& body);
void BaScaleVertex(BaVertex& vertex, const std::vector<BtCoordSystem>& oldGlobal,
                   const std::vector<BtCoordSystem>& newGlobal, const std::vector<BtCoordSystem>& scaleMatrix,
                   const BaGenericBody& body);
void BaScalePointInBody(BtPoint& point, const std::vector<BtCoordSystem>& scaleMatrix, const BaGenericBody& body);
