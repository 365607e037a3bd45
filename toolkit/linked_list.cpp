// The cursor-safe doubly linked list and its cursors.
#include "toolkit/linked_list.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "toolkit/signal_cleanup.h"

// ---- list ----

BtDoubleLinkedList::~BtDoubleLinkedList() {
    BtDLListNode* n = head;
    while (n) {
        BtDLListNode* next = n->next;
        delete n;
        n = next;
    }
    head = nullptr;
    tail = nullptr;
}

// New nodes always join the existing chain, even when every linked node is deleted: a
// cursor standing on a deleted node must stay on a linked node so that leaving it frees
// it with head and tail kept right.
void BtDoubleLinkedList::append(void* data) {
    BtDLListNode* n = new BtDLListNode;
    n->data = data;
    n->prev = tail;
    if (tail)
        tail->next = n;
    else
        head = n;
    tail = n;
    ++count;
    ++changes;
}

void BtDoubleLinkedList::prepend(void* data) {
    BtDLListNode* n = new BtDLListNode;
    n->data = data;
    n->next = head;
    if (head)
        head->prev = n;
    else
        tail = n;
    head = n;
    ++count;
    ++changes;
}

void BtDoubleLinkedList::appendAll(const BtDoubleLinkedList& other) {
    // Fixed up front so that appending a list to itself ends.
    int n = other.count;
    BtDLListReadCursor c(&other);
    for (int i = 0; i < n && !c.atEnd; ++i) {
        append(c.data());
        c.next();
    }
}

BtDoubleLinkedList& BtDoubleLinkedList::operator+=(const BtDoubleLinkedList& other) {
    appendAll(other);
    return *this;
}

void* BtDoubleLinkedList::remove(BtDLListNode* node) {
    // A node already removed is not counted twice.
    if (!node || node->deleted) return nullptr;
    void* d = node->data;
    --count;
    ++changes;
    if (node->cursorCount > 0)
        node->deleted = 1;
    else
        unlinkAndFree(node);
    return d;
}

void* BtDoubleLinkedList::removeAt(int n) {
    if (n < 0 || n >= count) return nullptr;
    BtDLListCursor c(this);
    c.goTo(n);
    return c.remove();
}

void BtDoubleLinkedList::unlinkAndFree(BtDLListNode* node) {
    if (head == node) head = node->next;
    if (tail == node) tail = node->prev;
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    delete node;
    ++changes;
}

BtDLListNode* BtDoubleLinkedList::firstNode() const {
    BtDLListNode* n = head;
    while (n && n->deleted) n = n->next;
    return n;
}

BtDLListNode* BtDoubleLinkedList::lastNode() const {
    BtDLListNode* n = tail;
    while (n && n->deleted) n = n->prev;
    return n;
}

BtDLListNode* BtDoubleLinkedList::nodeAt(int n) const {
    if (n < 0 || n >= count) return nullptr;
    for (BtDLListNode* p = head; p; p = p->next) {
        if (p->deleted) continue;
        if (n-- == 0) return p;
    }
    return nullptr;
}

void* BtDoubleLinkedList::operator[](int n) const {
    BtDLListNode* node = nodeAt(n);
    if (!node) {
        std::printf("BtDoubleLinkedList::operator [] (int) : element %d not found!\n", n);
        return nullptr;
    }
    return node->data;
}

void BtDoubleLinkedList::swapData(Bt_DLListCursor& a, Bt_DLListCursor& b) {
    if (!a.node || !b.node) return;
    if (a.index() == b.index()) return;
    void* t = a.node->data;
    a.node->data = b.node->data;
    b.node->data = t;
    ++changes;
}

std::ostream& operator<<(std::ostream& os, const BtDoubleLinkedList& list) {
    os << "[" << std::endl;
    if (list.count == 0) {
        os << "Empty" << std::endl;
    } else {
        for (BtDLListNode* n = list.head; n; n = n->next)
            if (!n->deleted) os << "   " << n->data << std::endl;
    }
    os << "]";
    return os;
}

// ---- cursors ----

void Bt_DLListCursor::enterNode(BtDLListNode* n) {
    ++n->cursorCount;
}

void Bt_DLListCursor::leaveNode(BtDLListNode* n) {
    --n->cursorCount;
    if (n->deleted && n->cursorCount <= 0) freeNode(n);
}

void* Bt_DLListCursor::data() const {
    if (!node) return nullptr;
    if (node->deleted) {
        std::printf("Bt_DLListCursor::data(): retrieving data from deleted node.\n");
        std::fflush(stdout);  // abort() flushes nothing
        BtUndoRecordedAndAbort();
    }
    return node->data;
}

void Bt_DLListCursor::setData(void* d) {
    if (!node) return;
    node->data = d;
    ++list()->changes;
}

void Bt_DLListCursor::start() {
    moveTo(list()->firstNode());
}

void Bt_DLListCursor::moveTo(BtDLListNode* n) {
    // Enter the new node before leaving the old one, so freeing the old one never
    // touches a node this cursor is about to use.
    if (n) enterNode(n);
    BtDLListNode* old = node;
    node = n;
    atEnd = n ? 0 : 1;
    if (old) leaveNode(old);
}

BtDLListNode* Bt_DLListCursor::walk(BtDLListNode* from, bool forward) {
    BtDLListNode* cur = from;
    while (cur && cur->deleted) {
        // Hold the neighbour before leaving (and perhaps freeing) the deleted node.
        BtDLListNode* nxt = forward ? cur->next : cur->prev;
        if (nxt) enterNode(nxt);
        leaveNode(cur);
        cur = nxt;
    }
    return cur;
}

void Bt_DLListCursor::next() {
    BtDLListNode* old = node;
    BtDLListNode* cand = old ? old->next : list()->head;
    if (cand) enterNode(cand);
    node = nullptr;
    if (old) leaveNode(old);
    node = walk(cand, true);
    atEnd = node ? 0 : 1;
}

void Bt_DLListCursor::prev() {
    BtDLListNode* old = node;
    BtDLListNode* cand = old ? old->prev : list()->tail;
    if (cand) enterNode(cand);
    node = nullptr;
    if (old) leaveNode(old);
    node = walk(cand, false);
    // With no live element before, the cursor goes to the end position.
    atEnd = node ? 0 : 1;
}

void Bt_DLListCursor::first() {
    moveTo(list()->firstNode());
}

void Bt_DLListCursor::last() {
    moveTo(list()->lastNode());
}

void Bt_DLListCursor::goTo(int n) {
    // An index outside the live elements gives the end position.
    moveTo(list()->nodeAt(n));
}

int Bt_DLListCursor::index() const {
    int i = 0;
    for (BtDLListNode* p = list()->head; p && p != node; p = p->next)
        if (!p->deleted) ++i;
    return i;
}

BtDLListReadCursor::BtDLListReadCursor(const BtDoubleLinkedList* list) : list_(const_cast<BtDoubleLinkedList*>(list)) {
    start();
}

BtDLListReadCursor::~BtDLListReadCursor() {
    if (node) leaveNode(node);
    node = nullptr;
}

// A deleted head or tail is unlinked too (fixing head and tail): a deleted node without
// cursors would otherwise linger with nobody left to free it.
void BtDLListReadCursor::freeNode(BtDLListNode* n) {
    list_->unlinkAndFree(n);
}

BtDLListCursor::BtDLListCursor(BtDoubleLinkedList* list) : list_(list) {
    start();
}

BtDLListCursor::~BtDLListCursor() {
    if (node) leaveNode(node);
    node = nullptr;
}

void BtDLListCursor::freeNode(BtDLListNode* n) {
    list_->unlinkAndFree(n);
}

void* BtDLListCursor::remove() {
    if (!node) return nullptr;
    void* d = data();
    node->deleted = 1;
    --list_->count;
    ++list_->changes;
    return d;
}

void BtDLListCursor::insertAfter(void* d) {
    if (!node) {
        list_->prepend(d);
        return;
    }
    BtDLListNode* n = new BtDLListNode;
    n->data = d;
    n->prev = node;
    n->next = node->next;
    if (node->next)
        node->next->prev = n;
    else
        list_->tail = n;
    node->next = n;
    ++list_->count;
    ++list_->changes;
}

void BtDLListCursor::insertBefore(void* d) {
    if (!node) {
        list_->append(d);
        return;
    }
    BtDLListNode* n = new BtDLListNode;
    n->data = d;
    n->next = node;
    n->prev = node->prev;
    if (node->prev)
        node->prev->next = n;
    else
        list_->head = n;
    node->prev = n;
    ++list_->count;
    ++list_->changes;
}

// ---- walk range ----

BtDLListReadRange::BtDLListReadRange(const BtDoubleLinkedList* l) : list(l), endCursor(l), current(l) {
    endCursor.goTo(l->count);
}

bool BtDLListReadRange::atEnd() const {
    return BtDLListCursorsEqual(current, endCursor);
}

bool BtDLListCursorsEqual(const Bt_DLListCursor& a, const Bt_DLListCursor& b) {
    if (!a.node || !b.node) return !a.node && !b.node;
    return a.node == b.node;
}
