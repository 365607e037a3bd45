#include "toolkit/message_list.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "toolkit/c_number.h"
#include "toolkit/signal_cleanup.h"
#include "toolkit/str_util.h"

BtMessageList BtGlobalMessages;
bool BtAbortOnError = false;
BtCancelCallbackFunc BtCancelCallback = nullptr;
std::intptr_t BtCancelData = 0;

namespace {

// Joins two texts with "\n"; a null text counts as empty.
BtStr joinLines(const BtStr& first, const BtStr& second) {
    std::string s(first.c_str(), first.length());
    s += '\n';
    s.append(second.c_str(), second.length());
    return BtStr(s.c_str(), int(s.size()));
}

}  // namespace

// ---- BtMessage ----

BtMessage::BtMessage() : m_isWarning(0), m_text(), m_next(nullptr) {}

BtMessage::BtMessage(bool isWarning, const BtStr& text, BtMessage* next)
    : m_isWarning(isWarning ? 1 : 0), m_text(text), m_next(next) {}

// A copy keeps the kind as it is, a message set aside by a scope included: a list copied
// and put back inside the scope still has its caller's error found and restored at the end.
BtMessage::BtMessage(const BtMessage& other)
    : m_isWarning(other.m_isWarning), m_text(other.m_text), m_next(copyChain(other.m_next)) {}

BtMessage& BtMessage::operator=(const BtMessage& other) {
    if (this == &other) return *this;
    // Copy before destroying: `other` may be part of our own older chain.
    BtMessage* chain = copyChain(other.m_next);
    BtStr text = other.m_text;
    unsigned char kind = other.m_isWarning;
    deleteOlder();
    m_isWarning = kind;
    m_text = text;
    m_next = chain;
    return *this;
}

BtMessage::~BtMessage() {
    deleteOlder();
}

void BtMessage::deleteOlder() {
    // Unlink each message before deleting it, so no destructor recurses down the chain.
    BtMessage* p = m_next;
    m_next = nullptr;
    while (p) {
        BtMessage* older = p->m_next;
        p->m_next = nullptr;
        delete p;
        p = older;
    }
}

BtMessage* BtMessage::copyChain(const BtMessage* first) {
    BtMessage* head = nullptr;
    BtMessage* tail = nullptr;
    for (const BtMessage* p = first; p; p = p->m_next) {
        BtMessage* m = new BtMessage(p->m_isWarning != 0, p->m_text, nullptr);
        m->m_isWarning = p->m_isWarning;
        if (tail)
            tail->m_next = m;
        else
            head = m;
        tail = m;
    }
    return head;
}

void BtMessage::prependText(const BtStr& context) {
    m_text = joinLines(context, m_text);
}

void BtMessage::appendText(const BtStr& detail) {
    m_text = joinLines(m_text, detail);
}

// ---- BtMessageList ----

BtMessageList::BtMessageList(const BtMessageList& other) : m_head(nullptr) {
    if (other.m_head) m_head = new BtMessage(*other.m_head);
}

BtMessageList& BtMessageList::operator=(const BtMessageList& other) {
    if (this == &other) return *this;
    BtMessage* copy = other.m_head ? new BtMessage(*other.m_head) : nullptr;
    clear();
    m_head = copy;
    return *this;
}

BtMessageList::~BtMessageList() {
    clear();
}

void BtMessageList::clear() {
    delete m_head;  // the message frees its older chain iteratively
    m_head = nullptr;
}

int BtMessageList::size() const {
    int n = 0;
    for (const BtMessage* m = m_head; m; m = m->m_next) ++n;
    return n;
}

void BtMessageList::dropNewest(int n) {
    for (; n > 0 && m_head; --n) {
        BtMessage* newest = m_head;
        m_head = newest->m_next;
        newest->m_next = nullptr;  // the older chain stays on the list
        delete newest;
    }
}

void BtMessageList::push(bool isWarning, const BtStr& text) {
    m_head = new BtMessage(isWarning, text, m_head);
    if (!isWarning && BtAbortOnError) BtUndoRecordedAndAbort();
}

// ---- BtMessageScope ----

BtMessageScope::BtMessageScope(Newer newer)
    : m_count(BtGlobalMessages.size()), m_demoted(BtHasGlobalError()), m_newer(newer) {
    if (m_demoted) BtGlobalMessages.head()->m_isWarning = 2;
}

BtMessageScope::~BtMessageScope() {
    // Fewer messages than at the start: the list was emptied meanwhile, and whatever is on
    // it was posted inside. More: the newest ones were.
    const int newer = newCount();
    if (m_newer == dropNew && newer > 0) BtGlobalMessages.dropNewest(newer);
    if (!m_demoted) return;
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) {
        if (m->m_isWarning == 2) {
            m->setError();
            break;
        }
    }
}

int BtMessageScope::newCount() const {
    const int n = BtGlobalMessages.size() - m_count;
    return n < 0 ? -1 : n;
}

bool BtMessageScope::newError() const {
    const BtMessage* m = BtGlobalMessages.head();
    for (int k = newCount(); m && k > 0; --k, m = m->older())
        if (m->isError()) return true;
    return false;
}

void BtMessageList::addError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    push(false, text);
}

void BtMessageList::addError(const BtStr& text) {
    push(false, text);
}

void BtMessageList::addWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    push(true, text);
}

void BtMessageList::addWarning(const BtStr& text) {
    push(true, text);
}

// ---- posting ----

BtStr BtStrVFormat(const char* format, va_list args) {
    if (!format) return BtStr("");
    char buffer[1024];
    int n = BtCVFormat(buffer, sizeof buffer, format, args);
    if (n < 0) buffer[0] = '\0';
    return BtStr(buffer);
}

bool BtHasError(const BtMessageList& list) {
    return list.head() != nullptr && list.head()->isError();
}

bool BtHasGlobalError() {
    return BtHasError(BtGlobalMessages);
}

void BtError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    BtGlobalMessages.push(false, text);
}

void BtError(const BtStr& text) {
    BtGlobalMessages.push(false, text);
}

void BtWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    BtGlobalMessages.push(true, text);
}

void BtWarning(const BtStr& text) {
    BtGlobalMessages.push(true, text);
}

void BtAddError(BtMessageList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    list.push(false, text);
}

void BtAddError(BtMessageList& list, const BtStr& text) {
    list.push(false, text);
}

void BtVAddError(BtMessageList& list, const char* format, va_list args) {
    list.push(false, BtStrVFormat(format, args));
}

void BtAddWarning(BtMessageList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    list.push(true, text);
}

namespace {

// Joins `text` to the newest message with `join`; on an empty list it becomes an error of its own.
void joinNewest(BtMessageList& list, const BtStr& text, void (BtMessage::*join)(const BtStr&)) {
    if (list.head())
        (list.head()->*join)(text);
    else
        list.push(false, text);
}

}  // namespace

void BtPrependMessageContext(BtMessageList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    joinNewest(list, text, &BtMessage::prependText);
}

void BtAppendMessageDetail(BtMessageList& list, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtStr text = BtStrVFormat(format, args);
    va_end(args);
    joinNewest(list, text, &BtMessage::appendText);
}

// ---- printing ----

bool BtPrintMessages(BtMessageList& list, std::ostream& out) {
    BtMessage* head = list.head();
    if (!head) return false;
    bool isError = head->isError();
    BtWriteMessage(out, *head, false);
    list.clear();
    return isError;
}

bool BtPrintMessages(BtMessageList& list) {
    return BtPrintMessages(list, std::cerr);
}

bool BtPrintGlobalMessages() {
    return BtPrintMessages(BtGlobalMessages, std::cerr);
}

bool BtPrintErrors(const char* format, ...) {
    if (BtHasError(BtGlobalMessages)) {
        va_list args;
        va_start(args, format);
        BtStr text = BtStrVFormat(format, args);
        va_end(args);
        BtGlobalMessages.push(false, text);
    }
    return BtPrintGlobalMessages();
}

void BtWriteMessage(std::ostream& out, const BtMessage& message, bool noWrap) {
    BtWriteMessageWithPrefix(out, message, message.isWarning() ? "WARNING: " : "ERROR: ", noWrap);
}

namespace {

// Writes the text whole. The output is often the host program's standard error, written
// through the C library, which gives up a write that a signal interrupts (a handler of
// the program's without SA_RESTART, while the output waits on a full pipe) and loses the
// rest: the rest is written again. Only an interruption is retried; any other failure
// fails the stream.
void writeMessageBlockWhole(std::ostream& out, const std::string& text) {
    std::ostream::sentry ready(out);
    if (!ready) return;
    std::streambuf* buffer = out.rdbuf();
    const char* p = text.data();
    std::streamsize left = static_cast<std::streamsize>(text.size());
    while (left > 0) {
        errno = 0;
        std::streamsize put = buffer->sputn(p, left);
        if (put > 0) {
            p += put;
            left -= put;
        } else if (errno != EINTR) {
            break;
        }
    }
    if (left > 0) out.setstate(std::ios::badbit);
    out.width(0);
}

}  // namespace

void BtWriteMessageWithPrefix(std::ostream& out, const BtMessage& message, const char* prefix, bool noWrap) {
    // The block is put together first and then written in one piece (see above).
    std::ostringstream block;
    block.imbue(out.getloc());
    block.put(block.widen('\n')).put(block.widen('\n'));
    if (!prefix) {
        // No prefix: the line ends, and a failed stream.
        writeMessageBlockWhole(out, block.str());
        out.flush();
        out.setstate(std::ios::badbit);
        return;
    }
    block << prefix;
    const size_t indent = strlen(prefix);
    // Older messages take the newest one's kind, so their lines align under its text.
    const bool kind = message.isWarning();
    BtWriteMessageText(block, kind, message.text(), noWrap);
    block.put(block.widen('\n'));
    const std::string blanks(indent, ' ');
    for (const BtMessage* m = message.older(); m; m = m->older()) {
        block << blanks;
        BtWriteMessageText(block, kind, m->text(), noWrap);
        block.put(block.widen('\n'));
    }
    block.put(block.widen('\n'));
    writeMessageBlockWhole(out, block.str());
    out.flush();
}

void BtWriteMessageText(std::ostream& out, bool isWarning, const BtStr& text, bool noWrap) {
    if (text.isNull()) return;
    BtStr body = noWrap ? text : BtWordWrap(text, 70, 8);
    const char* indent = isWarning ? "\n         " : "\n       ";
    std::string s;
    s.reserve(size_t(body.length()) + 16);
    for (const char* p = body.c_str(); *p; ++p) {
        if (*p == '\n')
            s += indent;
        else
            s += *p;
    }
    out.write(s.data(), std::streamsize(s.size()));
}

void BtMessageToStr(BtStr& result, const BtMessage& message) {
    std::ostringstream out;
    BtWriteMessage(out, message, false);
    const std::string s = out.str();
    result = BtStr(s.c_str(), int(s.size()));
}

bool BtCheckCanceled() {
    if (BtCancelCallback && BtCancelCallback(BtCancelData)) {
        BtError("Canceled.");
        return true;
    }
    return false;
}
