// BaBodyObjTable: the body nodes of a model, indexed by id and linked into a tree, without
// geometry; filled from an array of nodes or from a model file.
#pragma once

#include <iosfwd>

#include "modeldata/body.h"
#include "toolkit/array.h"

// Entry i holds the node with id i or null; the table owns its nodes.
class BaBodyObjTable : public BtDArray<BaBodyObj*> {
public:
    int numBodies = 0;  // non-null entries

    BaBodyObjTable() = default;
    explicit BaBodyObjTable(const BtDArray<BaBodyObj*>& source);
    // A table is an array of nodes too: it is taken as the source above (copies of its
    // nodes), never shared, so that no node is deleted twice.
    BaBodyObjTable(const BaBodyObjTable& other) : BaBodyObjTable(static_cast<const BtDArray<BaBodyObj*>&>(other)) {}
    BaBodyObjTable& operator=(const BaBodyObjTable&) = delete;
    ~BaBodyObjTable() override;

    // Copies of the source's nodes (id, parent id, name, frame, scale), linked by parent id;
    // the source's nodes stay the caller's. False, with the table empty, when linking fails.
    bool assign(const BtDArray<BaBodyObj*>& source);
    // Links every node from entry 1 on to the node of its parent id. At the first node
    // whose parent id is negative, names no node or leads round in a cycle, an error is
    // posted, every node is deleted and false returned.
    bool linkTree();
    void deleteBodies();
    void countBodies();

    // The bodies of a model file. False, with the table as it was, when the file cannot be
    // read (the reader's messages are on the global list).
    bool load(const char* path);
    bool read(std::istream& in);
};

// The body dump of every node in index order.
std::ostream& operator<<(std::ostream& out, const BaBodyObjTable& table);
