// Free functions over trees of animated models: the chain of (animation, body) pairs from a
// root down to an animation, common ancestors of animations, and the body chains and
// subtrees of a model.
#pragma once

#include "animmodel/anim.h"

// The list is emptied, then holds (null, null), then for each animation from the root down
// (that animation, the body the next one hangs under or null), ending with (anim, null).
void BagAnimChain(BtList<BagAnimBody_t>& chain, BagAnim* anim);
// The deepest (animation, body) shared by the two chains; the body is null when the chains
// part at that animation. (null, null) for animations of different trees.
void BagCommonAncestor(BagAnimBody_t& out, BagAnim* a, BagAnim* b);
void BagCommonAncestorOfList(BagAnimBody_t& out, const BtList<BagAnim*>& anims);
void BagCommonAncestorOfSet(BagAnimBody_t& out, const BagAnimSet& set);

// Appends the body, its parent and so on, stopping before body 0.
void BagAppendBodyChain(BtList<BagBody*>& out, BagBody* body);
// Appends the body, then the subtree of each child in order.
void BagAppendBodySubtree(BtList<BagBody*>& out, BagBody* body);
