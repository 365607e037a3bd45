// BaBodyGlobalTable: the global coordinate systems of a whole model, at rest or posed at a
// frame, in the order the bodies were added (parents first) with an index by body id.
#pragma once

#include <vector>

#include "toolkit/array.h"
#include "toolkit/matrix.h"

class BaBody;
class BaFrame;
class BaUnlockedBodyMap;

class BaBodyGlobalTable {
public:
    BtDArray<BtCoordSystem> coordSystems;  // in the order added, parents before children
    BtDArray<int> indexByBodyId;           // one entry per body id, -1 where none

    // Empties the table for a model of numBodies ids (the root included) and sets every
    // index to -1, keeping the storage: refilling a sized table allocates nothing.
    void reset(int numBodies);

    // B_b for a body without parent, else B_b times the parent's entry (full 4x4 product);
    // a parent without an entry counts as the identity. The reference body (id 0) contributes
    // nothing, as everywhere in the library: its own base global is the identity, and a body
    // below it starts from the identity whatever the reference body's entry holds.
    void baseGlobal(BtCoordSystem& out, const BaBody* body) const;
    // Appends baseGlobal of the body and of every descendant, depth first in child order,
    // and points the index of each at its new entry (a body added before gets another).
    void addRestTree(const BaBody* body);
    // As addRestTree, each entry M_b times baseGlobal, M_b the coordinate system at the
    // frame of the body map at the body's id in bodyMaps (null, or an id beyond the table:
    // unmapped, the base global alone). The reference body's entry is thus its own motion at
    // the frame (what a transfer carries into another model's reference body), which no
    // other entry includes.
    void addPosedTree(const BaBody* body, const BtArray<BaUnlockedBodyMap*>& bodyMaps, const BaFrame& frame);

    // The entry of a body id; null when the id has none. The pointer is into coordSystems, a
    // growing array: it stays valid until the next addRestTree, addPosedTree or reset (or an
    // edit of coordSystems by hand), which may move the entries. Copy the entry to keep it.
    const BtCoordSystem* find(int bodyId) const;

private:
    template <class Motion>
    void addTree(const BaBody* body, Motion&& motion);
    void setIndex(int bodyId, int position);

    std::vector<const BaBody*> m_stack;  // kept between fills so that a refill allocates nothing
};
