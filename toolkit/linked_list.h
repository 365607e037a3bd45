// BtDoubleLinkedList: a doubly linked list of untyped pointers that may be edited while
// cursors walk it, with the read cursor, the editing cursor and the untyped walk range.
#pragma once

#include <iosfwd>

// A node of the list. A node whose element was removed while cursors stood on it stays
// linked, marked deleted, until its last cursor leaves it.
struct BtDLListNode {
    void* data = nullptr;
    unsigned char deleted = 0;
    int cursorCount = 0;
    BtDLListNode* next = nullptr;
    BtDLListNode* prev = nullptr;
};

class Bt_DLListCursor;

class BtDoubleLinkedList {
public:
    BtDLListNode* head = nullptr;
    BtDLListNode* tail = nullptr;
    int count = 0;  // live (not deleted) elements
    // Bumped by every operation that adds, removes, unlinks or replaces a node, so that a
    // holder of an index beside the list sees in O(1) that the list changed behind its back.
    // Not copied with the data: a copy counts its own changes.
    unsigned long long changes = 0;

    BtDoubleLinkedList() = default;
    BtDoubleLinkedList(const BtDoubleLinkedList&) = delete;
    BtDoubleLinkedList& operator=(const BtDoubleLinkedList&) = delete;
    // Frees the nodes, never the data.
    ~BtDoubleLinkedList();

    void append(void* data);
    void prepend(void* data);
    // Appends every live element of `other` in order (a list appended to itself doubles once).
    void appendAll(const BtDoubleLinkedList& other);
    BtDoubleLinkedList& operator+=(const BtDoubleLinkedList& other);

    // Returns the node's data; a node with cursors on it is only marked deleted.
    void* remove(BtDLListNode* node);
    // Removes the n-th live element and returns its data; null when there is none.
    void* removeAt(int n);

    BtDLListNode* firstNode() const;
    BtDLListNode* lastNode() const;
    BtDLListNode* nodeAt(int n) const;
    // Data of the n-th live element; a diagnostic on standard output and null when missing.
    void* operator[](int n) const;

    void swapData(Bt_DLListCursor& a, Bt_DLListCursor& b);

    // Unlinks and frees a node (head and tail kept right).
    void unlinkAndFree(BtDLListNode* node);
};

std::ostream& operator<<(std::ostream& os, const BtDoubleLinkedList& list);

// The abstract cursor. A cursor standing on a node holds one unit of its cursorCount.
class Bt_DLListCursor {
public:
    BtDLListNode* node = nullptr;
    unsigned char atEnd = 0;

    Bt_DLListCursor(const Bt_DLListCursor&) = delete;
    Bt_DLListCursor& operator=(const Bt_DLListCursor&) = delete;
    virtual ~Bt_DLListCursor() = default;

    virtual BtDoubleLinkedList* list() const = 0;
    // Frees a deleted node that its last cursor has left.
    virtual void freeNode(BtDLListNode* node) = 0;

    void enterNode(BtDLListNode* n);
    void leaveNode(BtDLListNode* n);

    // The current data; aborts on a deleted node, null at the end position.
    void* data() const;
    void setData(void* d);

    void next();
    void prev();
    void first();
    void last();
    void goTo(int n);
    int index() const;

protected:
    Bt_DLListCursor() = default;
    // Stands on the first live node of the list, or at the end position.
    void start();
    // Leaves the current node and stands on `n` (null: the end position).
    void moveTo(BtDLListNode* n);
    // Walks from `from` (already entered) in one direction to the first live node, entering
    // and leaving the deleted nodes on the way; returns the live node entered, or null.
    BtDLListNode* walk(BtDLListNode* from, bool forward);
};

// A cursor that only reads.
class BtDLListReadCursor : public Bt_DLListCursor {
public:
    BtDoubleLinkedList* list_ = nullptr;

    explicit BtDLListReadCursor(const BtDoubleLinkedList* list);
    ~BtDLListReadCursor() override;

    BtDoubleLinkedList* list() const override { return list_; }
    void freeNode(BtDLListNode* node) override;
};

// A cursor that also removes and inserts.
class BtDLListCursor : public Bt_DLListCursor {
public:
    BtDoubleLinkedList* list_ = nullptr;

    explicit BtDLListCursor(BtDoubleLinkedList* list);
    ~BtDLListCursor() override;

    BtDoubleLinkedList* list() const override { return list_; }
    void freeNode(BtDLListNode* node) override;

    // Returns the current data and marks the node deleted; the cursor stays on it.
    void* remove();
    void insertAfter(void* data);
    void insertBefore(void* data);
};

// An untyped walk over a plain list: a current cursor and an end cursor.
class BtDLListReadRange {
public:
    const BtDoubleLinkedList* list;
    BtDLListReadCursor endCursor;
    BtDLListReadCursor current;

    explicit BtDLListReadRange(const BtDoubleLinkedList* l);

    bool atEnd() const;
    void* data() const { return current.data(); }
    void next() { current.next(); }
};

// Two cursors are equal when both are at the end position or both stand on the same node.
bool BtDLListCursorsEqual(const Bt_DLListCursor& a, const Bt_DLListCursor& b);
