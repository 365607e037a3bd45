// BaASFDofList: the ordered degrees of freedom of an ASF root or bone with their limits,
// and BaASFDof, one entry.
#pragma once

#include <cfloat>
#include <optional>
#include <ranges>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/str.h"

class BaASFDofList;

// A limit pair; -FLT_MAX and FLT_MAX mean no limit on that side.
struct BaASFLimits {
    float lower = -FLT_MAX;
    float upper = FLT_MAX;
};

// One DOF entry. A plain entry holds its own limits; an entry with a group takes them from
// the group's entry of the same code (the group is owned elsewhere).
struct BaASFDof {
    BaASFDofList* group = nullptr;
    int code = 0;
    float lower = -FLT_MAX;
    float upper = FLT_MAX;

    explicit BaASFDof(int c = 0) : code(c) {}
    // The limits in force, followed through every group link (a group's entry may have a
    // group of its own; a chain that comes back to an entry it passed ends there, with that
    // entry's own pair); none when a group lacks the code. A pair by value rather than a
    // pointer to it: entries are held by value, and a pointer into them would dangle as soon
    // as the list grows.
    std::optional<BaASFLimits> limits() const;
};

// The DOFs of a node (null name) or a named DOF group, in order; entries held by value.
class BaASFDofList {
public:
    BtStr name;
    std::vector<BaASFDof> entries;

    // Deletes every entry and sets the name to null.
    void clear();
    void addDof(int code);
    // addDof for each code in order; the toolkit's arrays (BtDArray<BaASFTransform_t>
    // among them) and any range of ints.
    void addDofs(const BtArray<int>& codes);
    // The codes are taken before any entry is added: the range may be a view of this
    // list's own entries.
    template <class Codes>
        requires std::ranges::input_range<const Codes>
    void addDofs(const Codes& codes) {
        const std::vector<int> taken = takeCodes(codes);
        for (int c : taken) addDof(c);
    }
    // Replace the entries (the name stays).
    void setDofs(const BtArray<int>& codes);
    template <class Codes>
        requires std::ranges::input_range<const Codes>
    void setDofs(const Codes& codes) {
        const std::vector<int> taken = takeCodes(codes);
        entries.clear();
        for (int c : taken) addDof(c);
    }
    // Replace the entries by copies of the given ones, group links kept (the name stays).
    void setEntries(const std::vector<BaASFDof>& other) { entries = other; }
    void setEntries(const BtList<BaASFDof*>& other);

    // Axis numbers (1 x, 2 y, 3 z) of the rotation entries, in list order.
    BtDArray<int> rotationAxes() const;
    int indexOf(int code) const;
    bool hasDof(int code) const { return indexOf(code) >= 0; }
    bool hasTranslation() const;
    bool hasRotation() const;
    int scaleDofCount() const;
    int plainDofCount() const;
    bool hasPlainDof() const { return plainDofCount() > 0; }
    bool hasGroupedDofs() const;
    bool usesGroup(const char* groupName) const;
    bool hasGroupedDof(const char* groupName, int code) const;
    // Limits in force of the first entry with the code (its group's when it has one); none
    // when there is no such entry.
    std::optional<BaASFLimits> limitsOf(int code) const;
    bool isEmpty() const { return entries.empty(); }

private:
    template <class Codes>
    static std::vector<int> takeCodes(const Codes& codes) {
        std::vector<int> taken;
        for (int c : codes) taken.push_back(c);
        return taken;
    }
};
