// Walks and deletion over the owning record containers of the model description: the
// linked lists (flex and blend effects, material groups), skipping nodes marked deleted,
// and the arrays of record pointers.
#pragma once

#include "toolkit/array.h"
#include "toolkit/linked_list.h"

// Calls fn(T*) on the first `count` live elements, `count` taken at the start, so that a
// walk that appends to the list it walks ends. The data may be null.
template <class T, class Fn>
void BaMDForEachLive(const BtDoubleLinkedList& list, Fn fn) {
    int limit = list.count;
    for (BtDLListNode* n = list.head; n && limit > 0; n = n->next) {
        if (n->deleted) continue;
        --limit;
        fn(static_cast<T*>(n->data));
    }
}

// Deletes every element as a T, the list emptied from its end.
template <class T>
void BaMDDeleteAll(BtDoubleLinkedList& list) {
    while (list.count != 0) {
        BtDLListNode* n = list.lastNode();
        if (!n) break;
        delete static_cast<T*>(list.remove(n));
    }
}

// Deletes every record of the array (null slots included) and empties it.
template <class T>
void BaMDDeleteRecords(BtDArray<T*>& records) {
    for (int i = 0; i < records.count; ++i) delete records.data[i];
    records.clear();
}
