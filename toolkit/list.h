// BtList<T>: the typed list, each element a heap cell holding a copy of the value, and
// BtListIterator<T>, a walk over it in list order.
#pragma once

#include <type_traits>

#include "toolkit/linked_list.h"

template <class T>
class BtList : public BtDoubleLinkedList {
public:
    BtList() = default;
    BtList(const BtList& other) : BtDoubleLinkedList() { appendAll(other); }
    ~BtList() { clear(); }

    BtList& operator=(const BtList& other) {
        if (this == &other) return *this;
        if constexpr (!std::is_trivially_copyable_v<T>) {
            // other may lie inside one of the own elements (a node's children given its
            // grandchildren), which the clear destroys: read a copy. A trivially copyable
            // element cannot hold the source.
            if (count > 0) {
                const BtList aside(other);
                clear();
                appendAll(aside);
                return *this;
            }
        }
        clear();
        appendAll(other);
        return *this;
    }

    void append(const T& value) { BtDoubleLinkedList::append(new T(value)); }
    void prepend(const T& value) { BtDoubleLinkedList::prepend(new T(value)); }

    // Appends a copy of every live element of another list, in order. The untyped forms
    // of the base would share the other list's cells, and both lists would delete them.
    void appendAll(const BtList& other) {
        int n = other.count;  // fixed, so that a list appended to itself ends
        BtDLListReadCursor c(&other);
        for (int i = 0; i < n && !c.atEnd; ++i) {
            append(*static_cast<T*>(c.data()));
            c.next();
        }
    }

    BtList& operator+=(const BtList& other) {
        appendAll(other);
        return *this;
    }
    void appendAll(const BtDoubleLinkedList&) = delete;
    BtList& operator+=(const BtDoubleLinkedList&) = delete;

    // Removes the last live element and deletes its cell (not what a pointer in it points to).
    void removeLast() {
        BtDLListNode* n = lastNode();
        if (!n) return;
        delete static_cast<T*>(remove(n));
    }

    // Removes every element and deletes the cells; the list stays usable. The loop runs
    // over the live nodes themselves, not over `count`: a count edited by hand must neither
    // make it run for ever nor leave cells behind.
    void clear() {
        while (BtDLListNode* n = lastNode()) delete static_cast<T*>(remove(n));
        count = 0;
    }

    // For lists of pointers: deletes each cell and then the object it points to (bounded
    // as clear() is).
    void deleteAll() requires std::is_pointer_v<T> {
        while (BtDLListNode* n = lastNode()) {
            T* cell = static_cast<T*>(remove(n));
            T object = *cell;
            delete cell;
            delete object;
        }
        count = 0;
    }

    // The position of the first live element equal to the value, -1 when none is.
    int indexOf(const T& value) const {
        int i = 0;
        for (BtDLListReadCursor c(this); !c.atEnd; c.next(), ++i)
            if (*static_cast<const T*>(c.data()) == value) return i;
        return -1;
    }

    // The same number of live elements, equal position by position.
    bool operator==(const BtList& other) const {
        if (count != other.count) return false;
        BtDLListReadCursor a(this);
        BtDLListReadCursor b(&other);
        while (!a.atEnd && !b.atEnd) {
            if (!(*static_cast<const T*>(a.data()) == *static_cast<const T*>(b.data()))) return false;
            a.next();
            b.next();
        }
        return a.atEnd && b.atEnd;
    }
    bool operator!=(const BtList& other) const { return !(*this == other); }
};

template <class T>
class BtListIterator {
public:
    const BtDoubleLinkedList* list;
    BtDLListReadCursor endCursor;
    BtDLListReadCursor current;  // destroyed first, being declared last

    explicit BtListIterator(const BtList<T>& l) : list(&l), endCursor(&l), current(&l) { endCursor.goTo(l.count); }
    // A list that keeps its BtList base to itself (and befriends this iterator, so that it
    // can be walked) is walked as that base.
    template <class L>
        requires(std::is_base_of_v<BtList<T>, L> && !std::is_same_v<L, BtList<T>>)
    explicit BtListIterator(const L& l) : BtListIterator(static_cast<const BtList<T>&>(l)) {}
    BtListIterator(const BtListIterator&) = delete;
    BtListIterator& operator=(const BtListIterator&) = delete;

    bool atEnd() const { return BtDLListCursorsEqual(current, endCursor); }
    explicit operator bool() const { return !atEnd(); }

    T& operator*() const { return *static_cast<T*>(current.data()); }
    T* operator->() const { return static_cast<T*>(current.data()); }
    BtListIterator& operator++() {
        current.next();
        return *this;
    }
};
