// Muscles of the model data ('m' record of the v1 file): a named, coloured span over
// several bodies.
#pragma once

#include <iosfwd>

#include "toolkit/list.h"
#include "toolkit/str.h"

class BaMuscle {
public:
    BtStr name;
    int materialId = -1;
    BtList<int> bodyIds;  // owned ints, in file order

    BaMuscle() = default;
    BaMuscle(const BaMuscle& other);
    BaMuscle& operator=(const BaMuscle& other);
    virtual ~BaMuscle();

    // Every occurrence of oldId becomes newId.
    void replaceBodyId(int oldId, int newId);
    bool hasBodyId(int id) const;

    // The record after its letter: the material id, the name (the rest of the line, at most
    // 79 characters, trimmed) and the body ids of the next line. Failures are posted on the
    // global message list; false on an error.
    bool read(std::istream& in);
    // The whole record, letter included.
    bool write(std::ostream& out) const;
};
