// Walks and deletion over the owning record containers of the model description: the
// linked lists (flex and blend effects, material groups), skipping nodes marked deleted,
// and the arrays of record pointers.
#pragma once

#include "toolkit/array.h"
#include "toolkit/linked_list.h"

// Calls fn(T*) on the first `count` live elements, `count` taken at the start, so that a
// walk that appends to the list it walks ends. The data may be null. A callback may remove
// the element it was handed from the list: its node is held while the callback runs (as a
// cursor holds it), so the walk steps past it and frees it afterwards. `listAlive` is asked
// after each callback: false (the callback deleted the list's owner) ends the walk before
// it reads the list again.
// The same walk, fn(T*, const BtDLListNode&) also given the held node: its `deleted` mark
// tells a callback that runs further callbacks of its own whether the element has left the
// list (and may be freed) meanwhile.
template <class T, class Fn, class Alive>
void BaMDForEachLiveNode(const BtDoubleLinkedList& list, Fn fn, Alive listAlive) {
    int limit = list.count;
    BtDLListNode* n = list.head;
    while (n && limit > 0) {
        if (n->deleted) {
            n = n->next;
            continue;
        }
        --limit;
        ++n->cursorCount;
        fn(static_cast<T*>(n->data), static_cast<const BtDLListNode&>(*n));
        if (!listAlive()) return;
        --n->cursorCount;
        BtDLListNode* next = n->next;
        if (n->deleted && n->cursorCount == 0) const_cast<BtDoubleLinkedList&>(list).unlinkAndFree(n);
        n = next;
    }
}

template <class T, class Fn, class Alive>
void BaMDForEachLive(const BtDoubleLinkedList& list, Fn fn, Alive listAlive) {
    BaMDForEachLiveNode<T>(list, [&fn](T* data, const BtDLListNode&) { fn(data); }, listAlive);
}

template <class T, class Fn>
void BaMDForEachLive(const BtDoubleLinkedList& list, Fn fn) {
    BaMDForEachLive<T>(list, fn, [] { return true; });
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
