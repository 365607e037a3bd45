// The small set operations on animation-body pairs, sets of animations and sets of pairs
// grouped by animation (the types are declared with the animated model). Animations and
// bodies are ordered by address; the sets never read what they hold, so a set may outlive
// the animations and bodies in it (its holder takes them out when they end).
#pragma once

#include "animmodel/anim.h"

bool BagAnimSetContains(const BagAnimSet& set, const BagAnim* anim);
// Inserts every element of from, in order.
void BagAnimSetMerge(const BagAnimSet& from, BagAnimSet& into);
// Appends the elements in set order.
void BagAnimSetToList(const BagAnimSet& set, BtList<BagAnim*>& out);
void BagAnimSetInsertAnimations(BagAnimSet& set, const BtArray<BagAnimBody_t>& pairs);

// True when the pair was not there yet.
bool BagAnimBodySetInsert(BagAnimBodySet& set, BagAnim* anim, BagBody* body);
bool BagAnimBodySetContains(const BagAnimBodySet& set, const BagAnim* anim, const BagBody* body);
// The number of pairs.
int BagAnimBodySetCount(const BagAnimBodySet& set);
bool BagAnimBodySetHasPairs(const BagAnimBodySet& set);
// Clears the set, then inserts every pair in order; repeated pairs collapse.
BagAnimBodySet& BagAnimBodySetAssign(BagAnimBodySet& set, const BtArray<BagAnimBody_t>& pairs);
