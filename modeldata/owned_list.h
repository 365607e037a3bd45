// BaOwnedList<T>: the list of T pointers that a record owns (the attributes of materials,
// lights and lighting models), walked with BtListIterator<T*>.
#pragma once

#include "toolkit/list.h"

// Its cells are those of a BtList<T*>, so a plain list's reading of its data (the element
// itself) would read a cell. The base is therefore kept to the class: the list neither binds
// to a BtDoubleLinkedList nor hands its address out as one, and every operation it offers
// takes or gives the T pointers themselves.
template <class T>
class BaOwnedList : private BtList<T*> {
    using Cells = BtList<T*>;
    template <class>
    friend class BtListIterator;

public:
    using Cells::count;  // live entries

    BaOwnedList() = default;
    // A copy would share the objects, and both lists would delete them.
    BaOwnedList(const BaOwnedList&) = delete;
    BaOwnedList& operator=(const BaOwnedList&) = delete;
    ~BaOwnedList() { deleteAll(); }

    void append(T* item) { Cells::append(item); }
    void prepend(T* item) { Cells::prepend(item); }

    // The n-th live entry; as the plain list does, a diagnostic on standard output and null
    // when there is none.
    T* operator[](int n) const {
        void* cell = Cells::operator[](n);
        return cell ? *static_cast<T**>(cell) : nullptr;
    }

    // Removes every entry and deletes the objects.
    void deleteAll() { Cells::deleteAll(); }
    // Removes every entry without deleting the objects: for a caller that takes them over.
    void clear() { Cells::clear(); }
};
