// DOF lists and their queries.
#include "asfamc/asf_dof_list.h"

#include <unordered_set>

#include "asfamc/asf_dof_names.h"

std::optional<BaASFLimits> BaASFDof::limits() const {
    // Group links are followed through as many groups as they lead; a chain that comes back
    // to an entry it has passed ends there, with that entry's own pair.
    const BaASFDof* d = this;
    std::unordered_set<const BaASFDof*> passed;
    while (d->group) {
        passed.insert(d);
        const int i = d->group->indexOf(d->code);
        if (i < 0) return std::nullopt;
        const BaASFDof* next = &d->group->entries[static_cast<size_t>(i)];
        if (passed.count(next)) {
            d = next;
            break;
        }
        d = next;
    }
    return BaASFLimits{d->lower, d->upper};
}

void BaASFDofList::clear() {
    entries.clear();
    name.setNull();
}

void BaASFDofList::addDof(int code) {
    entries.emplace_back(code);
}

void BaASFDofList::addDofs(const BtArray<int>& codes) {
    // By the input's own count, read before any entry is added.
    const int n = codes.count;
    for (int i = 0; i < n; ++i) addDof(codes.data[i]);
}

void BaASFDofList::setDofs(const BtArray<int>& codes) {
    const std::vector<int> taken(codes.data, codes.data + (codes.count > 0 ? codes.count : 0));
    entries.clear();
    for (int c : taken) addDof(c);
}

void BaASFDofList::setEntries(const BtList<BaASFDof*>& other) {
    // Copied before the entries are replaced: the list may point at this list's own entries.
    std::vector<BaASFDof> copies;
    for (BtListIterator<BaASFDof*> it(other); it; ++it)
        if (*it) copies.push_back(**it);
    entries = std::move(copies);
}

BtDArray<int> BaASFDofList::rotationAxes() const {
    BtDArray<int> axes;
    for (const BaASFDof& d : entries)
        if (BaASFIsRotationDof(d.code)) axes.append(d.code - BaASFDofRX + 1);
    return axes;
}

int BaASFDofList::indexOf(int code) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code) return static_cast<int>(i);
    return -1;
}

bool BaASFDofList::hasTranslation() const {
    for (const BaASFDof& d : entries)
        if (d.code >= BaASFDofTX && d.code <= BaASFDofTZ) return true;
    return false;
}

bool BaASFDofList::hasRotation() const {
    for (const BaASFDof& d : entries)
        if (BaASFIsRotationDof(d.code)) return true;
    return false;
}

int BaASFDofList::scaleDofCount() const {
    int n = 0;
    for (const BaASFDof& d : entries)
        if (d.code >= BaASFDofSX && d.code <= BaASFDofSZ) ++n;
    return n;
}

int BaASFDofList::plainDofCount() const {
    int n = 0;
    for (const BaASFDof& d : entries)
        if (!d.group) ++n;
    return n;
}

bool BaASFDofList::hasGroupedDofs() const {
    return plainDofCount() < static_cast<int>(entries.size());
}

bool BaASFDofList::usesGroup(const char* groupName) const {
    for (const BaASFDof& d : entries)
        if (d.group && d.group->name == groupName) return true;
    return false;
}

bool BaASFDofList::hasGroupedDof(const char* groupName, int code) const {
    for (const BaASFDof& d : entries)
        if (d.code == code && d.group && d.group->name == groupName) return true;
    return false;
}

std::optional<BaASFLimits> BaASFDofList::limitsOf(int code) const {
    int i = indexOf(code);
    if (i < 0) return std::nullopt;
    return entries[static_cast<size_t>(i)].limits();  // an entry with a group takes the group's
}
