// The list's change counter: every operation that adds, removes, unlinks or replaces a node
// moves it, reads leave it, and a copy counts its own changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/linked_list.h"
#include "toolkit/list.h"

namespace list_changes_test {

// The lists hold pointers into this array, so every row's list points at the same four ints and no
// list owns or frees them.
int values[4] = {0, 1, 2, 3};

// A list of the four values.
void Fill(BtDoubleLinkedList& l) {
    // The loop variable is a reference, so each element is the address of an array slot and not of
    // a loop copy that would be gone after the loop.
    for (int& v : values) l.append(&v);
}

// name tags failures through SCOPED_TRACE, run acts on a freshly filled list, and changes says
// whether the counter must differ afterwards.
struct Row {
    std::string name;
    std::function<void(BtDoubleLinkedList&)> run;
    bool changes;
};

TEST(ListChanges, EveryEditMovesTheCounterAndReadsDoNot) {
    // Only before and after are compared, so a row passes whether the counter moved once or
    // several times.
    const std::vector<Row> rows = {
        {"append", [](BtDoubleLinkedList& l) { l.append(&values[0]); }, true},
        {"prepend", [](BtDoubleLinkedList& l) { l.prepend(&values[0]); }, true},
        {"appendAll", [](BtDoubleLinkedList& l) { l.appendAll(l); }, true},
        {"remove", [](BtDoubleLinkedList& l) { l.remove(l.nodeAt(1)); }, true},
        {"removeAt", [](BtDoubleLinkedList& l) { l.removeAt(2); }, true},
        {"unlinkAndFree", [](BtDoubleLinkedList& l) { l.unlinkAndFree(l.head); }, true},
        {"cursor remove",
         [](BtDoubleLinkedList& l) {
             // The cursor is a local and is destroyed when the lambda returns, before the counter
             // is compared, so a node freed on its leaving is counted in this row.
             BtDLListCursor c(&l);
             c.goTo(1);
             c.remove();
         },
         true},
        {"cursor insertAfter",
         [](BtDoubleLinkedList& l) {
             BtDLListCursor c(&l);
             c.insertAfter(&values[0]);
         },
         true},
        {"cursor insertBefore",
         [](BtDoubleLinkedList& l) {
             BtDLListCursor c(&l);
             c.insertBefore(&values[0]);
         },
         true},
        {"cursor setData",
         [](BtDoubleLinkedList& l) {
             BtDLListCursor c(&l);
             // Replacing the data of the first element counts as an edit although the node count
             // stays four.
             c.setData(&values[3]);
         },
         true},
        {"swapData",
         [](BtDoubleLinkedList& l) {
             BtDLListCursor a(&l), b(&l);
             // a stays on element 0 and b moves to element 2, so two different nodes swap their
             // data.
             b.goTo(2);
             l.swapData(a, b);
         },
         true},
        {"walks and finds",
         [](BtDoubleLinkedList& l) {
             // Both lookups below are in range for four elements, so l[3] prints no message.
             for (BtDLListReadRange r(&l); !r.atEnd(); r.next()) (void)r.data();
             BtDLListCursor c(&l);
             c.last();
             c.prev();
             (void)l.nodeAt(2);
             (void)l[3];
         },
         false},
        {"a removed node freed when its cursor leaves",
         [](BtDoubleLinkedList& l) {
             BtDLListCursor c(&l);
             c.goTo(1);
             c.remove();
             // Taken after the removal, so the check below shows that freeing the node moves the
             // counter on its own.
             const unsigned long long before = l.changes;
             c.next();  // frees the node
             EXPECT_NE(l.changes, before);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BtDoubleLinkedList l;
        Fill(l);
        const unsigned long long before = l.changes;
        row.run(l);
        EXPECT_EQ(l.changes != before, row.changes);
    }
}

TEST(ListChanges, TypedListEditsMoveTheCounterAndCopiesStartTheirOwn) {
    BtList<int> l;
    for (int v : values) l.append(v);
    const unsigned long long filled = l.changes;
    // Four appends on a fresh list leave the counter nonzero.
    EXPECT_NE(filled, 0u);
    l.removeLast();
    EXPECT_NE(l.changes, filled);

    // l holds three elements after removeLast, and the copy's counter is 3, one per append it
    // made, not l's four appends and one removal.
    BtList<int> copy(l);
    EXPECT_EQ(copy.changes, 3u);  // its own three appends
    BtList<int> assigned;
    assigned = l;
    EXPECT_EQ(assigned.changes, 3u);

    const unsigned long long before = l.changes;
    l.clear();
    EXPECT_NE(l.changes, before);

    // deleteAll on a list of pointers counts as an edit too.
    BtList<int*> pointers;
    pointers.append(new int(1));
    const unsigned long long one = pointers.changes;
    pointers.deleteAll();
    EXPECT_NE(pointers.changes, one);
}

}  // namespace list_changes_test
