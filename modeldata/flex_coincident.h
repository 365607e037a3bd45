// Skin weights for seams: vertices of different bodies that meet at one place (on a grid
// of the flex tolerance) share their weight equally among those bodies. Also the grid key
// and the tolerance that the weight spreading shares.
#pragma once

#include <utility>
#include <vector>

#include "toolkit/point.h"

class BaBody;
class BaModelData;
class BtDoubleLinkedList;

// The cell size of the vertex grid of the skin-weight utilities; 0.001 until a utility
// stores its tolerance argument here.
extern float BaFlexTolerance;

// A grid cell: each axis the point divided by the tolerance, plus 0.5, truncated.
struct BaVertexCellKey {
    int x = 0;
    int y = 0;
    int z = 0;

    bool operator==(const BaVertexCellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

// x first, then y, then z.
struct BaVertexCellKeyLess {
    bool operator()(const BaVertexCellKey& a, const BaVertexCellKey& b) const {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }
};

// The cell of a point under BaFlexTolerance. Coordinates beyond the int range (and NaN)
// are held a little inside it, so that neighbour offsets never overflow.
BaVertexCellKey BaQuantizePoint(const BtPoint& p);
// The same, false when a quotient of the point by the tolerance is not finite or lies
// beyond the int range: such a point has no cell of its own on the grid and must share
// one with no other point (the skin-weight utilities leave it unflexed).
bool BaQuantizePoint(const BtPoint& p, BaVertexCellKey& key);
// Posts the warning "%d vertices lie off the tolerance grid and are left unflexed." for a
// count above 0.
void BaWarnOffGrid(long long count);

// Gives the coincident vertices of bodies of the subtree of `root` effects that share each
// vertex equally among the bodies meeting there (flex kind towards the body's parent,
// flex2 towards any other). Positions are compared in global rest coordinates; vertices of
// neighbouring cells within the tolerance are first snapped together, pass after pass,
// each pass warning "%d close pairs unflexed, the tolerance is too high."; a pass that
// finds no fewer pairs than the one before ends with the error "Unable to flex vertices,
// tolerance is too high." and no change. A seam vertex that gets effects loses every
// effect it had first (morph, bulge and blend too). `bodyIds` (entries int*, empty for
// all) restricts the pairs to those in which a listed body takes part. A tolerance that is
// not a positive number is refused.
void BaFlexCoincidentVertices(BaModelData& model, const BaBody& root, const BtDoubleLinkedList& bodyIds,
                              float tolerance);

// Ids of a body id list (entries int*, null entries skipped), sorted and unique.
void BaReadBodyIdList(const BtDoubleLinkedList& list, std::vector<int>& out);

// A grid needs a cell size: false, with the error "Unable to <action>, the tolerance must
// be a positive number.", for zero, a negative number, infinity or NaN.
bool BaCheckFlexTolerance(float tolerance, const char* action);

// Weights per body, ascending by body id: a handful per vertex, so a sorted vector.
using BaBodyWeights = std::vector<std::pair<int, float>>;
// Adds w to the entry of the body, making the entry when missing.
void BaAddBodyWeight(BaBodyWeights& weights, int body, float w);
