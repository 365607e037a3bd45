// BaUnlockedBodyMap: how one body moves (its DOF chain), its scale variables and named
// attributes; BaExtBodyMap, the form assembled step by step.
#pragma once

#include <iosfwd>

#include "mapping/body_map_attribute.h"
#include "mapping/unlocked_transform_list.h"
#include "toolkit/array.h"
#include "toolkit/list.h"

class BaMapping;

// The body id of a body map: an int to read and to set, which also tells the mappings when
// a map one of them holds is given another id through it, so that a mapping's index by id
// knows in one comparison whether any such move happened since it last looked (see
// BaMapping::bodyMap).
class BaBodyMapId {
public:
    BaBodyMapId(int id = -1) : m_id(id) {}
    // A copy belongs to a new map, which no mapping holds yet.
    BaBodyMapId(const BaBodyMapId& other) : m_id(other.m_id) {}
    BaBodyMapId& operator=(const BaBodyMapId& other) { return *this = other.m_id; }
    BaBodyMapId& operator=(int id) {
        if (id != m_id) {
            m_id = id;
            if (m_held) noteMove();
        }
        return *this;
    }
    operator int() const { return m_id; }
    // The forms a caller writes with an int field. What only an int itself allows (its
    // address as an int*, a reference int&, a variadic argument, std::max with an int) takes
    // an int(...) of the id.
    BaBodyMapId& operator+=(int d) { return *this = m_id + d; }
    BaBodyMapId& operator-=(int d) { return *this = m_id - d; }
    BaBodyMapId& operator*=(int f) { return *this = m_id * f; }
    BaBodyMapId& operator/=(int d) { return *this = m_id / d; }
    BaBodyMapId& operator%=(int d) { return *this = m_id % d; }
    BaBodyMapId& operator++() { return *this = m_id + 1; }
    BaBodyMapId& operator--() { return *this = m_id - 1; }
    int operator++(int) {
        int old = m_id;
        *this = m_id + 1;
        return old;
    }
    int operator--(int) {
        int old = m_id;
        *this = m_id - 1;
        return old;
    }

    // How many times a map held by a mapping was given another id through its field.
    static unsigned long long moves();

private:
    friend class BaMapping;
    int m_id;
    bool m_held = false;  // set by the mapping that owns the map

    static void noteMove();
    // The mapping's own moves, which it enters in its index itself.
    void setByMapping(int id) { m_id = id; }
};

// Reads an int into the id as into an int field; on failure the id is left as it was.
std::istream& operator>>(std::istream& in, BaBodyMapId& id);

class BaUnlockedBodyMap : public BaUnlockedTransformList {
public:
    BaBodyMapId bodyId = -1;
    // Variables of the scale along x, y, z (storing scale - 1); below 1 when there is none.
    int scaleXSysVarId = 0;
    int scaleYSysVarId = 0;
    int scaleZSysVarId = 0;
    BtDArray<BaBodyMapAttribute> attributes;

    BaUnlockedBodyMap() = default;
    // Six simple DOFs in the given order, each on the id listed for its DOF index.
    BaUnlockedBodyMap(int bodyId, const BtList<int>& order, const BtList<int>& sysVarIds);
    // Clones of the chain, the body id, the scale variables and the attributes.
    BaUnlockedBodyMap(const BaUnlockedBodyMap& other);
    // The same as the copy constructor, on an existing map.
    BaUnlockedBodyMap& operator=(const BaUnlockedBodyMap& other);
    ~BaUnlockedBodyMap() override;

    // clear, then for i = 0 to 5 a simple DOF of index order[i] on sysVarIds[order[i] - 1];
    // entries that are not valid DOF indices add nothing.
    void setDofs(const BtList<int>& order, const BtList<int>& sysVarIds);
    // Deletes the DOFs and sets the scale variables to 0; attributes and body id stay.
    void clear();

    // Same DOFs pairwise in chain order and same attributes; body id and scale variables
    // are not compared.
    bool equalsIgnoringBodyId(const BaUnlockedBodyMap& other) const;
    bool operator==(const BaUnlockedBodyMap& other) const {
        return bodyId == other.bodyId && equalsIgnoringBodyId(other);
    }
    bool operator!=(const BaUnlockedBodyMap& other) const { return !(*this == other); }

    // The first attribute named so, without regard to case; *index gets its position (-1).
    // The pointer is into attributes, a growing array: it lasts until the next
    // appendAttribute, read, assignment or edit of attributes, which may move the entries.
    BaBodyMapAttribute* findAttribute(const BtStr& name, int* index = nullptr);
    // Appends a copy of the attribute after those defined so far.
    void appendAttribute(const BaBodyMapAttribute& attribute);
    bool hasTypedAttributes() const;

    // The ids of the scale variables and attributes, v mapped to map(v) where v >= 1.
    template <class Map>
    void mapAuxSysVarIds(Map&& map) {
        for (int* id : {&scaleXSysVarId, &scaleYSysVarId, &scaleZSysVarId})
            if (*id >= 1) *id = map(*id);
        for (int i = 0; i < attributes.count; ++i)
            if (attributes.data[i].sysVarId >= 1) attributes.data[i].sysVarId = map(attributes.data[i].sysVarId);
    }

    // The body id, two blanks, then each DOF's text, DOFs separated by line ends.
    void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const BaUnlockedBodyMap& map);

// A body map built up step by step; starts empty (body id -1).
class BaExtBodyMap : public BaUnlockedBodyMap {
public:
    BaExtBodyMap() = default;
    explicit BaExtBodyMap(const BaUnlockedBodyMap& other) : BaUnlockedBodyMap(other) {}
};
