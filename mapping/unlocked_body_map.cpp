// BaUnlockedBodyMap: construction, copying, comparison, attributes and text form.
#include "mapping/unlocked_body_map.h"

#include <atomic>
#include <istream>
#include <ostream>

namespace {

// Process-wide: a mapping compares it with the value it saw when its index last followed
// its maps' ids. Moves of maps another mapping holds only cost it one more check.
std::atomic<unsigned long long> g_heldMapMoves{0};

}  // namespace

unsigned long long BaBodyMapId::moves() {
    return g_heldMapMoves.load(std::memory_order_relaxed);
}

void BaBodyMapId::noteMove() {
    g_heldMapMoves.fetch_add(1, std::memory_order_relaxed);
}

std::istream& operator>>(std::istream& in, BaBodyMapId& id) {
    int value = 0;
    // Through a local: the id of a held map is set only through its assignment, which the
    // mappings follow.
    if (in >> value) id = value;
    return in;
}

BaUnlockedBodyMap::BaUnlockedBodyMap(int bodyIdIn, const BtList<int>& order, const BtList<int>& sysVarIds)
    : bodyId(bodyIdIn) {
    setDofs(order, sysVarIds);
}

BaUnlockedBodyMap::BaUnlockedBodyMap(const BaUnlockedBodyMap& other)
    : BaUnlockedTransformList(other),
      bodyId(other.bodyId),
      scaleXSysVarId(other.scaleXSysVarId),
      scaleYSysVarId(other.scaleYSysVarId),
      scaleZSysVarId(other.scaleZSysVarId),
      attributes(other.attributes) {}

BaUnlockedBodyMap& BaUnlockedBodyMap::operator=(const BaUnlockedBodyMap& other) {
    if (this == &other) return *this;
    deleteTransforms();  // the map owns its DOFs; the chain's assignment deletes nothing
    BaUnlockedTransformList::operator=(other);
    bodyId = other.bodyId;
    // The scale variables are copied as by the copy constructor: a map assigned without them
    // would drive no scaling and lose it in every mapping saved from it.
    scaleXSysVarId = other.scaleXSysVarId;
    scaleYSysVarId = other.scaleYSysVarId;
    scaleZSysVarId = other.scaleZSysVarId;
    attributes = other.attributes;
    return *this;
}

BaUnlockedBodyMap::~BaUnlockedBodyMap() {
    clear();
}

void BaUnlockedBodyMap::setDofs(const BtList<int>& order, const BtList<int>& sysVarIds) {
    clear();
    int ids[6] = {};
    int n = 0;
    for (BtListIterator<int> it(sysVarIds); it && n < 6; ++it) ids[n++] = *it;
    n = 0;
    for (BtListIterator<int> it(order); it && n < 6; ++it, ++n) {
        int index = *it;
        if (index >= 1 && index <= 6) appendTransform(index, ids[index - 1]);
    }
}

void BaUnlockedBodyMap::clear() {
    deleteTransforms();
    scaleXSysVarId = scaleYSysVarId = scaleZSysVarId = 0;
}

bool BaUnlockedBodyMap::equalsIgnoringBodyId(const BaUnlockedBodyMap& other) const {
    if (count != other.count || attributes.count != other.attributes.count) return false;
    for (int i = 0; i < count; ++i)
        if (!data[i]->equals(*other.data[i])) return false;
    for (int i = 0; i < attributes.count; ++i)
        if (attributes.data[i] != other.attributes.data[i]) return false;
    return true;
}

BaBodyMapAttribute* BaUnlockedBodyMap::findAttribute(const BtStr& name, int* index) {
    for (int i = 0; i < attributes.count; ++i) {
        if (attributes.data[i].name.compareNoCase(name.c_str()) == 0) {
            if (index) *index = i;
            return &attributes.data[i];
        }
    }
    if (index) *index = -1;
    return nullptr;
}

void BaUnlockedBodyMap::appendAttribute(const BaBodyMapAttribute& attribute) {
    attributes.append(attribute);
}

bool BaUnlockedBodyMap::hasTypedAttributes() const {
    for (int i = 0; i < attributes.count; ++i)
        if (attributes.data[i].isNumeric()) return true;
    return false;
}

void BaUnlockedBodyMap::print(std::ostream& os) const {
    os << bodyId << "  ";
    for (int i = 0; i < count; ++i) {
        if (i > 0) os << '\n' << std::flush;
        data[i]->print(os);
    }
}

std::ostream& operator<<(std::ostream& os, const BaUnlockedBodyMap& map) {
    map.print(os);
    return os;
}
