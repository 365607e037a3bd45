// Frame tags: the ordered list of named text values a motion frame carries (BaTagList),
// its owning, nullable handle in a frame (BaTagListPtr) and their two text forms.
#pragma once

#include <memory>

#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

// One tag and its text value (never the null string inside a list).
struct BaTagPair {
    BtStr tag;
    BtStr value;

    BaTagPair() = default;
    BaTagPair(const BtStr& t, const BtStr& v) : tag(t), value(v) {}
};

// The tag list: pairs in the order their tags first arrived, each tag once when filled
// through set(). Tags compare exactly (case matters). The list owns its pairs. Its linked
// list is a private base: the list deletes every element as a pair, so the base's own
// append and remove, which take any pointer, stay out of callers' reach.
class BaTagList : private BtDoubleLinkedList {
public:
    // Forward walk over the pairs, in list order.
    template <class Pair>
    class Iter {
    public:
        explicit Iter(BtDLListNode* node) : m_node(node) {}
        Pair& operator*() const { return *static_cast<Pair*>(m_node->data); }
        Pair* operator->() const { return static_cast<Pair*>(m_node->data); }
        Iter& operator++() {
            m_node = m_node->next;
            return *this;
        }
        bool operator==(const Iter& o) const { return m_node == o.m_node; }
        bool operator!=(const Iter& o) const { return m_node != o.m_node; }

    private:
        BtDLListNode* m_node;
    };
    using iterator = Iter<BaTagPair>;
    using const_iterator = Iter<const BaTagPair>;

    BaTagList() = default;
    BaTagList(const BaTagList& other);
    // A copy without the timecode pairs unless withTimecodes.
    BaTagList(const BaTagList& other, bool withTimecodes);
    BaTagList& operator=(const BaTagList& other);
    ~BaTagList();

    // Deletes every pair; the list stays, empty.
    void clear();

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }

    iterator begin() { return iterator(head); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(head); }
    const_iterator end() const { return const_iterator(nullptr); }

    // Appends a copy without looking for an equal tag.
    void append(const BaTagPair& pair);
    // Replaces the value of the first pair with the tag, or appends a new pair; a null
    // value removes the pair (nothing for a missing tag).
    void set(const BtStr& tag, const BtStr& value);
    // The value of the first pair with the tag, or the null string.
    BtStr get(const BtStr& tag) const;
    // set() for every pair of other, in other's order.
    void merge(const BaTagList& other);
    // This list becomes a copy of other (without its timecode pairs unless withTimecodes).
    void assign(const BaTagList& other, bool withTimecodes);
    // Sets the pairs of other whose tags this list lacks; existing values stay.
    void addMissing(const BaTagList& other, bool withTimecodes);

    // Same pairs in the same order.
    bool operator==(const BaTagList& other) const;
    bool operator!=(const BaTagList& other) const { return !(*this == other); }

    BtStr toString(bool prefixed) const;

    // A user tag: not a system tag ("$$..."), not empty, without white space.
    static bool isValidTag(const BtStr& tag);
    // Tags of the named timecode streams: "$$tc_" followed by the stream name.
    static bool isTimecodeTag(const BtStr& tag);
    static bool isSystemTag(const BtStr& tag);
};

// The text form: pairs separated by two blanks, each the tag (after a colon when
// prefixed), a blank and the value in double quotes with backslashes and quotes escaped.
// Tags and values are written whole, whatever their length.
BtStr BaTagListToString(const BaTagList& list, bool prefixed);

// The owning handle of a frame's tag list; null when the frame has no tags. Copies are
// deep.
class BaTagListPtr {
public:
    BaTagListPtr() = default;
    BaTagListPtr(const BaTagListPtr& other);
    BaTagListPtr(BaTagListPtr&& other) noexcept = default;
    // assign(other, true)
    BaTagListPtr& operator=(const BaTagListPtr& other);
    BaTagListPtr& operator=(BaTagListPtr&& other) noexcept = default;
    ~BaTagListPtr();

    bool isNull() const { return !m_list; }
    BaTagList* get() const { return m_list.get(); }
    BaTagList* operator->() const { return m_list.get(); }
    BaTagList& operator*() const { return *m_list; }
    explicit operator bool() const { return m_list != nullptr; }

    // Deletes the list; the handle becomes null.
    void reset() { m_list.reset(); }
    // Takes ownership of a heap list (null allowed).
    void reset(BaTagList* list) {
        if (list != m_list.get()) m_list.reset(list);  // its own list stays: resetting would delete it
    }
    // The list, created empty when the handle is null.
    BaTagList& ensure();

    // BaTagList::get, the null string for a null handle.
    BtStr getTag(const BtStr& tag) const;
    // BaTagList::set, creating the list for a value and deleting it once it is empty.
    void setTag(const BtStr& tag, const BtStr& value);

    // The empty string for a null handle, else the list's text form.
    BtStr toString(bool prefixed) const;

    // Read pairs from the front of text into the list; what was read is removed from
    // text. Errors are posted on messages; pairs stored before a failure stay.
    void parse(BtStr& text, BtMessageList& messages);
    void parsePrefixed(BtStr& text, BtMessageList& messages);
    void parseText(BtStr& text, bool prefixed, BtMessageList& messages);

    void assign(const BaTagListPtr& other, bool withTimecodes);
    void merge(const BaTagListPtr& other);
    void addMissing(const BaTagListPtr& other, bool withTimecodes);

    bool operator==(const BaTagListPtr& other) const;
    bool operator!=(const BaTagListPtr& other) const { return !(*this == other); }

private:
    std::unique_ptr<BaTagList> m_list;

    void dropIfEmpty();
};
