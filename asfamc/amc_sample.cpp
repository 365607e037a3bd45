// Samples, DOF groups and the group-names table.
#include "asfamc/amc_sample.h"

void BaAMCDOFGroupNames::set(const std::vector<BtStr>& list) {
    if (&list == &names) {  // the table's own names: rebuilt from a copy
        const std::vector<BtStr> copy = list;
        set(copy);
        return;
    }
    names.clear();
    index.clear();
    names.reserve(list.size());
    // Duplicates are kept in names, but the index keeps the first position, so find returns the
    // first of repeated names.
    for (const BtStr& n : list) add(n);
}

void BaAMCDOFGroupNames::set(const BtList<BtStr>& list) {
    names.clear();
    index.clear();
    names.reserve(static_cast<size_t>(list.count));
    for (BtListIterator<BtStr> it(list); it; ++it) add(*it);
}

void BaAMCDOFGroupNames::add(const BtStr& name) {
    // The key is made first: `name` may be one of the names, which the append can move.
    BtStr key = name;
    // Keys are upper-cased, so look-ups ignore case: "LHand" and "lhand" share one key.
    key.toUpper();
    names.push_back(name);
    index.emplace(key, static_cast<int>(names.size()) - 1);  // the first position wins
}

// Rebuilds the keys after names were edited in place; as with add, the first position of a
// repeated name wins.
void BaAMCDOFGroupNames::reindex() {
    index.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        BtStr key = names[i];
        key.toUpper();
        index.emplace(key, static_cast<int>(i));
    }
}

int BaAMCDOFGroupNames::find(const char* name) const {
    BtStr key(name);
    key.toUpper();
    auto it = index.find(key);
    if (it == index.end()) return -1;
    auto same = [&key](const BtStr& n) {
        return key.isNull() ? n.isNull() : !n.isNull() && n.compareNoCase(key.c_str()) == 0;
    };
    const int i = it->second;
    // This is the fast path: the index position still holds a name equal to the key.
    if (i >= 0 && i < count() && same(names[static_cast<size_t>(i)])) return i;
    // The names were edited without a reindex: a position the index gives must still hold
    // the name, since callers index their groups with it; the names themselves decide.
    for (size_t k = 0; k < names.size(); ++k)
        if (same(names[k])) return static_cast<int>(k);
    return -1;
}

// The copy points at the same names table as the source; a motion re-attaches its samples to its
// own table.
BaAMCSample::BaAMCSample(const BaAMCSample& o)
    : meta(o.meta), groupNames(o.groupNames), number(o.number), timecodes(o.timecodes), groups(o.groups) {}

BaAMCSample::BaAMCSample(BaAMCSample&& o) noexcept
    : meta(std::move(o.meta)), groupNames(o.groupNames), number(o.number), timecodes(std::move(o.timecodes)) {
    // Swapping hands o the group array this new sample started with.
    BaAMCSwapArrays(groups, o.groups);
}

BaAMCSample& BaAMCSample::operator=(const BaAMCSample& o) {
    if (this == &o) return *this;
    meta.assign(o.meta, true);
    groupNames = o.groupNames;
    number = o.number;
    groups = o.groups;
    timecodes = o.timecodes;
    return *this;
}

BaAMCSample& BaAMCSample::operator=(BaAMCSample&& o) noexcept {
    if (this == &o) return *this;
    meta = std::move(o.meta);
    groupNames = o.groupNames;
    number = o.number;
    timecodes = std::move(o.timecodes);
    // Swapping leaves o holding this sample's former groups.
    BaAMCSwapArrays(groups, o.groups);
    return *this;
}

// Cleared fractions of -1 and zero fractions do not count as sub-frames.
bool BaAMCSample::hasSubframes() const {
    for (const BaAMCTimecodeValue& t : timecodes)
        if (t.fraction > 0) return true;
    return false;
}

BaAMCDOFGroup* BaAMCSample::findGroup(const char* name) {
    if (!groupNames) return nullptr;
    int i = groupNames->find(name);
    // The table position is the group index, so a name whose position lies beyond this sample's
    // groups gives null.
    return i >= 0 && i < groups.count ? &groups.data[i] : nullptr;
}

const BaAMCDOFGroup* BaAMCSample::findGroup(const char* name) const {
    return const_cast<BaAMCSample*>(this)->findGroup(name);
}

void BaAMCSample::setGroupCount(int count) {
    // A negative count is clamped to 0.
    groups.setCount(count < 0 ? 0 : count);
}

void BaAMCSample::setGroups(const std::vector<BaAMCDOFGroup>& list) {
    setGroupCount(static_cast<int>(list.size()));
    for (int i = 0; i < groups.count; ++i) groups.data[i] = list[i];
    repoint();
}

void BaAMCSample::setGroups(const BtList<BaAMCDOFGroup>& list) {
    setGroupCount(list.count);
    int i = 0;
    // Copies at most as many items as the list's count.
    for (BtListIterator<BaAMCDOFGroup> it(list); it && i < groups.count; ++it) groups.data[i++] = *it;
    repoint();
}

void BaAMCSample::setGroups(const BtDArray<BaAMCDOFGroup>& list) {
    groups = list;
    repoint();
}

// Groups replaced from outside carry foreign name pointers; this re-points them at the sample's
// table. A sample without a table is left unchanged.
void BaAMCSample::repoint() {
    if (groupNames) attachNames(*groupNames);
}

void BaAMCSample::attachNames(const BaAMCDOFGroupNames& table) {
    // For example, with a table of 3 names and 5 groups, groups 0 to 2 point at the table's names
    // and groups 3 and 4 get null.
    int n = table.count() < groups.count ? table.count() : groups.count;
    for (int i = 0; i < n; ++i) groups.data[i].name = &table.names[i];
    // A group the table does not name points at no other table's name either.
    for (int i = n; i < groups.count; ++i) groups.data[i].name = nullptr;
    groupNames = &table;
}

const BtStr* BaAMCGroupName(const BaAMCSample& sample, int i) {
    if (i < 0 || i >= sample.groups.count) return nullptr;
    const BaAMCDOFGroupNames* table = sample.groupNames;
    // The table's name is preferred; a group beyond the table's count falls back to its own name
    // pointer.
    if (table && i < table->count()) return &table->names[static_cast<size_t>(i)];
    return sample.groups.data[i].name;
}
