// Frame tag lists and their text forms.
#include "mapping/tag_list.h"

#include <string>

#include "toolkit/str_util.h"
#include "toolkit/token_reader.h"

namespace {

constexpr const char* kTimecodeTagPrefix = "$$tc_";
constexpr const char* kWhiteSpace = " \t\n\r";

bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Removes leading blanks, tabs and line ends from text.
void skipWhiteSpace(BtStr& text) {
    const char* s = text.c_str();
    int n = 0;
    while (s[n] != '\0' && isTagSpace(s[n])) ++n;
    if (n > 0) text.erase(0, n);
}

BaTagPair* pairOf(BtDLListNode* node) {
    return static_cast<BaTagPair*>(node->data);
}

}  // namespace

BaTagList::BaTagList(const BaTagList& other) : BaTagList(other, true) {}

BaTagList::BaTagList(const BaTagList& other, bool withTimecodes) {
    assign(other, withTimecodes);
}

BaTagList& BaTagList::operator=(const BaTagList& other) {
    assign(other, true);
    return *this;
}

BaTagList::~BaTagList() {
    clear();
}

void BaTagList::clear() {
    while (head) {
        BtDLListNode* node = head;
        delete pairOf(node);
        remove(node);
    }
}

void BaTagList::append(const BaTagPair& pair) {
    BtDoubleLinkedList::append(new BaTagPair(pair));
}

void BaTagList::set(const BtStr& tag, const BtStr& value) {
    for (BtDLListNode* node = head; node; node = node->next) {
        BaTagPair* pair = pairOf(node);
        if (pair->tag == tag) {
            if (value.isNull()) {
                delete pair;
                remove(node);
            } else {
                pair->value = value;
            }
            return;
        }
    }
    if (!value.isNull()) BtDoubleLinkedList::append(new BaTagPair(tag, value));
}

BtStr BaTagList::get(const BtStr& tag) const {
    for (const BaTagPair& pair : *this) {
        if (pair.tag == tag) return pair.value;
    }
    return BtStr();
}

void BaTagList::merge(const BaTagList& other) {
    if (&other == this) {
        // From a copy: a tag that stands twice (append) takes its later value, as from a
        // separate list; the pairs set here are not walked in turn.
        const BaTagList copy(other);
        merge(copy);
        return;
    }
    for (const BaTagPair& pair : other) set(pair.tag, pair.value);
}

void BaTagList::assign(const BaTagList& other, bool withTimecodes) {
    if (&other == this) {
        // Without the timecode pairs a copy of itself loses them, as a separate copy would.
        if (!withTimecodes) {
            const BaTagList copy(other);
            assign(copy, false);
        }
        return;
    }
    clear();
    for (const BaTagPair& pair : other) {
        if (!withTimecodes && isTimecodeTag(pair.tag)) continue;
        append(pair);
    }
}

void BaTagList::addMissing(const BaTagList& other, bool withTimecodes) {
    if (&other == this) return;
    for (const BaTagPair& pair : other) {
        if (!withTimecodes && isTimecodeTag(pair.tag)) continue;
        if (get(pair.tag).isNull()) set(pair.tag, pair.value);
    }
}

bool BaTagList::operator==(const BaTagList& other) const {
    if (count != other.count) return false;
    const_iterator a = begin();
    const_iterator b = other.begin();
    for (; a != end(); ++a, ++b) {
        if (a->tag != b->tag || a->value != b->value) return false;
    }
    return true;
}

BtStr BaTagList::toString(bool prefixed) const {
    return BaTagListToString(*this, prefixed);
}

bool BaTagList::isSystemTag(const BtStr& tag) {
    return tag.comparePrefix("$$") == 0;
}

bool BaTagList::isTimecodeTag(const BtStr& tag) {
    return tag.comparePrefix(kTimecodeTagPrefix) == 0;
}

bool BaTagList::isValidTag(const BtStr& tag) {
    if (isSystemTag(tag) || tag.length() == 0) return false;
    // The first white-space-delimited token must be the whole tag.
    const char* s = tag.c_str();
    for (int i = 0; s[i] != '\0'; ++i) {
        if (isTagSpace(s[i])) return false;
    }
    return true;
}

BtStr BaTagListToString(const BaTagList& list, bool prefixed) {
    std::string out;
    bool first = true;
    for (const BaTagPair& pair : list) {
        if (!first) out += "  ";
        first = false;
        if (prefixed) out += ':';
        out.append(pair.tag.c_str(), static_cast<size_t>(pair.tag.length()));
        out += " \"";
        // Backslashes first, then quotes, so that the reader's unescaping inverts it.
        const char* v = pair.value.c_str();
        for (int i = 0, n = pair.value.length(); i < n; ++i) {
            if (v[i] == '\\' || v[i] == '"') out += '\\';
            out += v[i];
        }
        out += '"';
    }
    return BtStr(out.c_str(), static_cast<int>(out.size()));
}

BaTagListPtr::BaTagListPtr(const BaTagListPtr& other) {
    if (other.m_list) m_list = std::make_unique<BaTagList>(*other.m_list);
}

BaTagListPtr& BaTagListPtr::operator=(const BaTagListPtr& other) {
    assign(other, true);
    return *this;
}

BaTagListPtr::~BaTagListPtr() = default;

BaTagList& BaTagListPtr::ensure() {
    if (!m_list) m_list = std::make_unique<BaTagList>();
    return *m_list;
}

BtStr BaTagListPtr::getTag(const BtStr& tag) const {
    return m_list ? m_list->get(tag) : BtStr();
}

void BaTagListPtr::setTag(const BtStr& tag, const BtStr& value) {
    if (!m_list) {
        if (value.isNull()) return;
        m_list = std::make_unique<BaTagList>();
    }
    m_list->set(tag, value);
    if (m_list->isEmpty()) m_list.reset();
}

BtStr BaTagListPtr::toString(bool prefixed) const {
    return m_list ? BaTagListToString(*m_list, prefixed) : BtStr("");
}

void BaTagListPtr::parse(BtStr& text, BtMessageList& messages) {
    parseText(text, false, messages);
}

void BaTagListPtr::parsePrefixed(BtStr& text, BtMessageList& messages) {
    parseText(text, true, messages);
}

void BaTagListPtr::parseText(BtStr& text, bool prefixed, BtMessageList& messages) {
    // Only messages this call posts make it fail; an older error stays the caller's.
    const BtMessage* before = messages.head();
    auto fail = [&]() {
        if (messages.head() != before && BtHasError(messages)) messages.addError("Unable to read tag value pair.");
    };
    // Read from a copy, handed back at the end: the text may be a tag or value of this
    // very list, which the pairs read replace.
    BtStr rest(text);
    for (;;) {
        if (rest.isNull() || rest.length() == 0) break;
        skipWhiteSpace(rest);
        // Trailing white space ends the text like its end does.
        if (rest.length() == 0) break;
        if (prefixed) {
            if (rest.c_str()[0] != ':') break;
            rest.erase(0, 1);
        }
        BtStr tag;
        if (!BtStrReadToken(rest, kWhiteSpace, tag, messages)) {
            messages.addError("Unable to read tag.");
            fail();
            break;
        }
        if (tag.c_str()[0] == '"') {
            messages.addError("Invalid tag: \"%s\"", BtBriefQuote(tag.c_str()).c_str());
            fail();
            break;
        }
        skipWhiteSpace(rest);
        if (rest.isNull() || rest.length() == 0) {
            if (!prefixed) {
                messages.addError("No value exists for tag: \"%s\"", BtBriefQuote(tag.c_str()).c_str());
                fail();
            }
            break;
        }
        if (prefixed && rest.c_str()[0] == ':') break;  // a tag without value is dropped
        BtStr value;
        bool ok = rest.c_str()[0] == '"' ? BtStrReadDoubleQuoted(rest, value, messages)
                                         : BtStrReadToken(rest, kWhiteSpace, value, messages);
        if (!ok) {
            messages.addError("Unable to read value for tag \"%s\".", BtBriefQuote(tag.c_str()).c_str());
            fail();
            break;
        }
        if (!value.isNull()) {
            ensure().set(tag, value);
            if (m_list->isEmpty()) m_list.reset();
        }
    }
    text = rest;
}

// A handle without pairs holds no list: a frame whose copy left out every pair (its
// timecode pairs only) then equals, and writes as, a frame without tags.
void BaTagListPtr::dropIfEmpty() {
    if (m_list && m_list->isEmpty()) m_list.reset();
}

void BaTagListPtr::assign(const BaTagListPtr& other, bool withTimecodes) {
    if (&other == this) {
        if (m_list) m_list->assign(*m_list, withTimecodes);
    } else if (!other.m_list) {
        m_list.reset();
    } else if (!m_list) {
        m_list = std::make_unique<BaTagList>(*other.m_list, withTimecodes);
    } else {
        m_list->assign(*other.m_list, withTimecodes);
    }
    dropIfEmpty();
}

void BaTagListPtr::merge(const BaTagListPtr& other) {
    if (!other.m_list) return;
    if (&other == this) {
        m_list->merge(*m_list);
    } else if (!m_list) {
        m_list = std::make_unique<BaTagList>(*other.m_list);
    } else {
        m_list->merge(*other.m_list);
    }
    dropIfEmpty();
}

void BaTagListPtr::addMissing(const BaTagListPtr& other, bool withTimecodes) {
    if (!other.m_list) return;
    if (!m_list) {
        assign(other, withTimecodes);
    } else {
        m_list->addMissing(*other.m_list, withTimecodes);
    }
    dropIfEmpty();
}

bool BaTagListPtr::operator==(const BaTagListPtr& other) const {
    if (this == &other) return true;
    // A list emptied through ensure() or the list's own operations holds no tags either.
    if (!m_list || !other.m_list) return (!m_list || m_list->isEmpty()) && (!other.m_list || other.m_list->isEmpty());
    return *m_list == *other.m_list;
}
