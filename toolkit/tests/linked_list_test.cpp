#include "toolkit/linked_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

int vals[8] = {0, 1, 2, 3, 4, 5, 6, 7};
void* p(int i) {
    return &vals[i];
}

// Live elements as their indexes into vals, walked with a read cursor.
std::vector<int> live(const BtDoubleLinkedList& l) {
    std::vector<int> out;
    BtDLListReadCursor c(&l);
    while (!c.atEnd) {
        out.push_back(*static_cast<int*>(c.data()));
        c.next();
    }
    return out;
}

// Every linked node, deleted ones included; also checks the back links and tail.
int chainLength(const BtDoubleLinkedList& l) {
    int n = 0;
    BtDLListNode* prev = nullptr;
    for (BtDLListNode* x = l.head; x; x = x->next) {
        EXPECT_EQ(x->prev, prev);
        prev = x;
        ++n;
    }
    EXPECT_EQ(l.tail, prev);
    return n;
}

void fill(BtDoubleLinkedList& l, int n) {
    for (int i = 0; i < n; ++i) l.append(p(i));
}

}  // namespace

TEST(LinkedList, AppendPrependIndex) {
    BtDoubleLinkedList l;
    l.append(p(1));
    l.append(p(2));
    l.prepend(p(0));
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(live(l), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(l[2], p(2));
    EXPECT_EQ(l.nodeAt(1)->data, p(1));
    EXPECT_EQ(l.nodeAt(3), nullptr);
    EXPECT_EQ(l.lastNode()->data, p(2));
}

TEST(LinkedList, MissingIndexReportsOnStandardOutput) {
    BtDoubleLinkedList l;
    fill(l, 3);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    void* r = l[5];
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(out, "BtDoubleLinkedList::operator [] (int) : element 5 not found!\n");
    EXPECT_EQ(err, "");
    // Indexes count live elements only.
    BtDLListReadCursor c(&l);
    l.remove(c.node);
    EXPECT_EQ(l[0], p(1));
}

TEST(LinkedList, RemoveUnderReadCursor) {
    BtDoubleLinkedList l;
    fill(l, 4);
    BtDLListReadCursor c(&l);
    c.next();  // on element 1
    EXPECT_EQ(l.remove(c.node), p(1));
    EXPECT_EQ(l.count, 3);
    EXPECT_TRUE(c.node->deleted);
    EXPECT_EQ(chainLength(l), 4);          // still linked while the cursor stands on it
    EXPECT_EQ(l.remove(c.node), nullptr);  // a second removal changes nothing
    EXPECT_EQ(l.count, 3);
    c.next();
    EXPECT_EQ(c.data(), p(2));
    EXPECT_EQ(chainLength(l), 3);  // freed when the cursor moved on
    EXPECT_EQ(live(l), (std::vector<int>{0, 2, 3}));
}

// A deleted head or tail is freed by the read cursor too, with head and tail fixed.
TEST(LinkedList, ReadCursorFreesDeletedEnds) {
    BtDoubleLinkedList l;
    fill(l, 3);
    {
        BtDLListReadCursor c(&l);
        l.remove(c.node);
        c.next();
        EXPECT_EQ(l.head->data, p(1));
        c.last();
        l.remove(c.node);
    }
    EXPECT_EQ(chainLength(l), 1);
    EXPECT_EQ(l.tail->data, p(1));
    EXPECT_EQ(live(l), (std::vector<int>{1}));
}

TEST(LinkedList, EditCursorRemoveFixesEnds) {
    for (int which : {0, 1, 2}) {
        BtDoubleLinkedList l;
        fill(l, 3);
        {
            BtDLListCursor c(&l);
            c.goTo(which);
            EXPECT_EQ(c.remove(), p(which));
            EXPECT_EQ(l.count, 2);
            EXPECT_EQ(chainLength(l), 3);
        }
        EXPECT_EQ(chainLength(l), 2);
        std::vector<int> want;
        for (int i = 0; i < 3; ++i)
            if (i != which) want.push_back(i);
        EXPECT_EQ(live(l), want);
        EXPECT_EQ(l.head->data, p(want.front()));
        EXPECT_EQ(l.tail->data, p(want.back()));
    }
}

TEST(LinkedList, TwoCursorsOnOneNode) {
    BtDoubleLinkedList l;
    fill(l, 3);
    BtDLListCursor a(&l);
    BtDLListReadCursor b(&l);
    a.next();
    b.next();
    EXPECT_EQ(a.node->cursorCount, 2);
    a.remove();
    a.next();
    EXPECT_EQ(chainLength(l), 3);
    EXPECT_TRUE(b.node->deleted);
    b.next();
    EXPECT_EQ(chainLength(l), 2);
    EXPECT_EQ(b.data(), p(2));
    EXPECT_EQ(a.node, b.node);
}

TEST(LinkedList, DeleteWhileWalking) {
    BtDoubleLinkedList l;
    for (int i = 0; i < 6; ++i) l.append(new int(i));
    for (BtDLListCursor c(&l); !c.atEnd; c.next()) {
        int* v = static_cast<int*>(c.data());
        if (*v % 2 == 0) {
            c.remove();
            delete v;
        }
    }
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(chainLength(l), 3);
    std::vector<int> rest;
    for (BtDLListReadCursor c(&l); !c.atEnd; c.next()) rest.push_back(*static_cast<int*>(c.data()));
    EXPECT_EQ(rest, (std::vector<int>{1, 3, 5}));
    while (l.count != 0) delete static_cast<int*>(l.remove(l.lastNode()));
}

// Appending to a list whose only nodes are deleted ones under cursors keeps those cursors on
// linked nodes; leaving them frees them and the new element stays reachable.
TEST(LinkedList, AppendWhileOnlyDeletedNodesRemain) {
    for (bool readCursors : {false, true}) {
        for (bool prepend : {false, true}) {
            BtDoubleLinkedList l;
            fill(l, 2);
            Bt_DLListCursor* a =
                readCursors ? static_cast<Bt_DLListCursor*>(new BtDLListReadCursor(&l)) : new BtDLListCursor(&l);
            Bt_DLListCursor* b =
                readCursors ? static_cast<Bt_DLListCursor*>(new BtDLListReadCursor(&l)) : new BtDLListCursor(&l);
            b->next();
            l.remove(a->node);
            l.remove(b->node);
            EXPECT_EQ(l.count, 0);
            if (prepend)
                l.prepend(p(5));
            else
                l.append(p(5));
            EXPECT_EQ(l.count, 1);
            EXPECT_EQ(live(l), (std::vector<int>{5}));
            delete a;  // frees its deleted node
            EXPECT_EQ(chainLength(l), 2);
            b->next();
            if (prepend) {
                EXPECT_TRUE(b->atEnd);
            } else {
                EXPECT_EQ(b->data(), p(5));
            }
            delete b;
            EXPECT_EQ(chainLength(l), 1);
            EXPECT_EQ(l.head, l.tail);
            EXPECT_EQ(l.head->data, p(5));
            EXPECT_EQ(l[0], p(5));
        }
    }
}

TEST(LinkedList, CursorMovement) {
    BtDoubleLinkedList l;
    fill(l, 3);
    BtDLListReadCursor c(&l);
    c.goTo(3);
    EXPECT_TRUE(c.atEnd);
    EXPECT_EQ(c.node, nullptr);
    EXPECT_EQ(c.index(), 3);
    EXPECT_EQ(c.data(), nullptr);
    c.next();  // from the end: first again
    EXPECT_FALSE(c.atEnd);
    EXPECT_EQ(c.data(), p(0));
    c.prev();  // nothing before: the end position
    EXPECT_TRUE(c.atEnd);
    c.prev();  // from the end: the last element
    EXPECT_EQ(c.data(), p(2));
    EXPECT_EQ(c.index(), 2);
    c.first();
    EXPECT_EQ(c.index(), 0);
    c.goTo(7);
    EXPECT_TRUE(c.atEnd);
    c.goTo(1);
    EXPECT_EQ(c.data(), p(1));

    BtDoubleLinkedList empty;
    BtDLListReadCursor e(&empty);
    EXPECT_TRUE(e.atEnd);
    e.next();
    e.last();
    EXPECT_TRUE(e.atEnd);
}

TEST(LinkedList, InsertAroundCursor) {
    BtDoubleLinkedList l;
    fill(l, 2);
    {
        BtDLListCursor end(&l);
        end.goTo(2);
        end.insertAfter(p(6));   // at the end: goes first
        end.insertBefore(p(7));  // at the end: goes last
    }
    EXPECT_EQ(live(l), (std::vector<int>{6, 0, 1, 7}));
    {
        BtDLListCursor c(&l);
        c.insertBefore(p(3));  // on the head
        c.last();
        c.insertAfter(p(4));  // on the tail
        c.goTo(2);
        c.insertAfter(p(5));
        EXPECT_EQ(c.data(), p(0));
    }
    EXPECT_EQ(live(l), (std::vector<int>{3, 6, 0, 5, 1, 7, 4}));
    EXPECT_EQ(chainLength(l), 7);
    EXPECT_EQ(l.count, 7);
}

TEST(LinkedList, RemoveAtSwapAndAppendAll) {
    BtDoubleLinkedList l;
    fill(l, 4);
    EXPECT_EQ(l.removeAt(1), p(1));
    EXPECT_EQ(l.removeAt(9), nullptr);
    EXPECT_EQ(chainLength(l), 3);
    {
        BtDLListReadCursor a(&l), b(&l);
        b.last();
        l.swapData(a, b);
    }
    EXPECT_EQ(live(l), (std::vector<int>{3, 2, 0}));
    l += l;  // appending a list to itself doubles it once
    EXPECT_EQ(live(l), (std::vector<int>{3, 2, 0, 3, 2, 0}));
    BtDoubleLinkedList other;
    other.appendAll(l);
    EXPECT_EQ(other.count, 6);
}

TEST(LinkedList, Print) {
    BtDoubleLinkedList l;
    std::ostringstream empty;
    empty << l;
    EXPECT_EQ(empty.str(), "[\nEmpty\n]");
    fill(l, 2);
    std::ostringstream want, got;
    want << "[\n   " << p(0) << "\n   " << p(1) << "\n]";
    got << l;
    EXPECT_EQ(got.str(), want.str());
}

TEST(LinkedListDeathTest, DataOfDeletedNodeAbortsWithMessageOnStandardOutput) {
    // The death test sees the child's standard error only: there the child's standard
    // output goes, and its own standard error into a pipe, so the message is matched only
    // when it was written (and flushed before the abort) on standard output.
    EXPECT_DEATH(
        {
            int sink[2];
            if (pipe(sink) != 0) std::abort();
            std::fflush(stdout);
            dup2(2, 1);
            dup2(sink[1], 2);
            BtDoubleLinkedList l;
            fill(l, 2);
            BtDLListCursor c(&l);
            c.remove();
            c.data();
        },
        "Bt_DLListCursor::data\\(\\): retrieving data from deleted node\\.");
}
