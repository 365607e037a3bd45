// Animation-body pairs and their sets. Inserts hint at the end of a set, so that elements
// supplied in ascending order are appended without a search.
#include "animmodel/anim_set.h"

// The const_cast is needed only because the set's key type is a non-const pointer; find compares
// addresses and reads nothing through them.
bool BagAnimSetContains(const BagAnimSet& set, const BagAnim* anim) {
    return set.find(const_cast<BagAnim*>(anim)) != set.end();
}

// Each insert hints at the end of into, so it appends without a search when from's elements all
// sort after into's; elements already in into stay once.
void BagAnimSetMerge(const BagAnimSet& from, BagAnimSet& into) {
    for (BagAnim* a : from) into.insert(into.end(), a);
}

void BagAnimSetToList(const BagAnimSet& set, BtList<BagAnim*>& out) {
    for (BagAnim* a : set) out.append(a);
}

// Only the animation of each pair is taken; repeated animations collapse to one.
void BagAnimSetInsertAnimations(BagAnimSet& set, const BtArray<BagAnimBody_t>& pairs) {
    for (int i = 0; i < pairs.count; ++i) set.insert(set.end(), pairs.data[i].animation);
}

// A missing animation gets an empty body set first; comparing the size before and after tells
// whether the body was new.
bool BagAnimBodySetInsert(BagAnimBodySet& set, BagAnim* anim, BagBody* body) {
    auto entry = set.find(anim);
    if (entry == set.end()) entry = set.emplace_hint(set.end(), anim, BagAnimBodySet::mapped_type());
    auto& bodies = entry->second;
    const std::size_t before = bodies.size();
    bodies.insert(bodies.end(), body);
    return bodies.size() != before;
}

bool BagAnimBodySetContains(const BagAnimBodySet& set, const BagAnim* anim, const BagBody* body) {
    auto entry = set.find(const_cast<BagAnim*>(anim));
    return entry != set.end() && entry->second.count(const_cast<BagBody*>(body)) != 0;
}

int BagAnimBodySetCount(const BagAnimBodySet& set) {
    std::size_t n = 0;
    for (const auto& entry : set) n += entry.second.size();
    return static_cast<int>(n);
}

// Unlike set.empty(), this also answers false for a set whose entries all hold empty body sets.
bool BagAnimBodySetHasPairs(const BagAnimBodySet& set) {
    for (const auto& entry : set)
        if (!entry.second.empty()) return true;
    return false;
}

// For example, the pairs (A,x), (A,x), (B,y) leave two pairs, so the count is 2.
BagAnimBodySet& BagAnimBodySetAssign(BagAnimBodySet& set, const BtArray<BagAnimBody_t>& pairs) {
    set.clear();
    for (int i = 0; i < pairs.count; ++i) BagAnimBodySetInsert(set, pairs.data[i].animation, pairs.data[i].body);
    return set;
}
