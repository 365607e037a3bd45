// Error and warning messages: the message record, the list (newest first), the
// process-wide global list, the posting functions, the printed layout and the cancel hook.
//
// The library is single-threaded: use it from one thread at a time. Its process-wide state
// is this global message list, the model description include chain (BaMDIncludeChain),
// the installed description cache (BaMDCache::setGlobal), the vertex weld switch
// (BaMDWeldVertices), and the fatal-signal cleanup table of file replacements.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>

#include "toolkit/str.h"

// One report. Owns its text and, through `next`, the whole older part of the chain.
class BtMessage {
public:
    BtMessage();
    BtMessage(bool isWarning, const BtStr& text, BtMessage* next);
    BtMessage(const BtMessage& other);
    BtMessage& operator=(const BtMessage& other);
    ~BtMessage();

    // Destroys the whole older chain (iteratively, so long chains cannot overflow the stack).
    void deleteOlder();

    bool isWarning() const { return m_isWarning != 0; }
    bool isError() const { return m_isWarning == 0; }
    void setWarning() { m_isWarning = 1; }
    void setError() { m_isWarning = 0; }

    bool hasOlder() const { return m_next != nullptr; }
    BtMessage* older() const { return m_next; }

    BtStr text() const { return m_text; }
    void setText(const BtStr& text) { m_text = text; }
    // text = context + "\n" + text
    void prependText(const BtStr& context);
    // text = text + "\n" + detail
    void appendText(const BtStr& detail);

private:
    friend class BtMessageList;
    friend class BtMessageScope;
    // A fresh copy of the chain that starts at `first` (iterative); its newest message.
    static BtMessage* copyChain(const BtMessage* first);

    // 0 error, 1 warning, 2 an error that a BtMessageScope set aside (reads as a warning;
    // copies keep the mark, so that a list copied and put back inside the scope is
    // restored by it).
    unsigned char m_isWarning;
    BtStr m_text;
    BtMessage* m_next;  // next older message, null for the oldest
};

// A chain of messages, newest first. Owns the chain.
class BtMessageList {
public:
    // constexpr so that the global list is ready before any static initialiser posts.
    constexpr BtMessageList() : m_head(nullptr) {}
    BtMessageList(const BtMessageList& other);
    BtMessageList& operator=(const BtMessageList& other);
    ~BtMessageList();

    // Destroys every message and leaves the list empty.
    void clear();

    BtMessage* head() const { return m_head; }
    bool hasMessages() const { return m_head != nullptr; }
    // True when the newest message is a warning.
    bool hasWarning() const { return m_head != nullptr && m_head->isWarning(); }

    void addError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void addError(const BtStr& text);
    void addWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void addWarning(const BtStr& text);

    // Puts a new message in front; the error forms honour BtAbortOnError.
    void push(bool isWarning, const BtStr& text);

private:
    friend class BtMessageScope;
    // The number of messages on the list.
    int size() const;
    // Destroys the newest n messages (fewer when the list holds fewer).
    void dropNewest(int n);

    BtMessage* m_head;
};

// The process-wide list, default target of BtError and BtWarning.
extern BtMessageList BtGlobalMessages;

// Sets the messages already on the global list aside in place while it lives: a pending
// error (an error as the newest message) reads as a warning, so that for the code it guards
// "the newest message is an error" only ever means a new one, and at the end it is an error
// again, under the new messages. The caller's messages stay the same objects, so pointers a
// caller holds to them stay valid. With dropNew, the messages posted meanwhile are destroyed
// at the end and the list is as it was.
class BtMessageScope {
public:
    enum Newer { keepNew, dropNew };
    explicit BtMessageScope(Newer newer = keepNew);
    ~BtMessageScope();
    BtMessageScope(const BtMessageScope&) = delete;
    BtMessageScope& operator=(const BtMessageScope&) = delete;

    // Whether any message posted since the scope began is an error.
    bool newError() const;

private:
    // Messages posted since the scope began; -1 when the list lost messages meanwhile.
    int newCount() const;

    // Messages on the list when the scope began: the caller's are the oldest ones, as pushes
    // in front never move them.
    int m_count;
    // The newest of them was an error, marked as set aside (found again by its mark, so
    // that a list emptied and refilled meanwhile is never mistaken for the caller's).
    bool m_demoted;
    Newer m_newer;
};

// When true, every error push aborts the process right after the push. Nothing sets it.
extern bool BtAbortOnError;

// Asked by BtCheckCanceled whether the running operation is to stop. Nothing sets them.
typedef bool (*BtCancelCallbackFunc)(std::intptr_t data);
extern BtCancelCallbackFunc BtCancelCallback;
extern std::intptr_t BtCancelData;

// Formats through a 1024-byte buffer (texts are cut after 1023 characters).
BtStr BtStrVFormat(const char* format, va_list args);

// Tests. BtHasError looks only at the newest message: an older error under a newer
// warning does not count.
bool BtHasError(const BtMessageList& list);
bool BtHasGlobalError();

// Posting on the global list.
void BtError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BtError(const BtStr& text);
void BtWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BtWarning(const BtStr& text);

// Posting on a given list.
void BtAddError(BtMessageList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));
void BtAddError(BtMessageList& list, const BtStr& text);
void BtVAddError(BtMessageList& list, const char* format, va_list args);
void BtAddWarning(BtMessageList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Context before / detail after the newest message's text, joined by "\n".
// On an empty list the text is posted as a new error, so that it is not lost.
void BtPrependMessageContext(BtMessageList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));
void BtAppendMessageDetail(BtMessageList& list, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the list as one block and empties it. True when the newest message was an
// error; false for a warning or an empty list (which prints nothing).
bool BtPrintMessages(BtMessageList& list, std::ostream& out);
bool BtPrintMessages(BtMessageList& list);  // on standard error
bool BtPrintGlobalMessages();               // the global list on standard error

// When the newest global message is an error, pushes the formatted text as a further
// error (the headline); then prints the global list.
bool BtPrintErrors(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The printed block for a list whose newest message is `message`.
void BtWriteMessage(std::ostream& out, const BtMessage& message, bool noWrap);
void BtWriteMessageWithPrefix(std::ostream& out, const BtMessage& message, const char* prefix, bool noWrap);
// One text: wrapped at 70 columns (tabs of 8) unless noWrap, each line end followed by the
// indent of "ERROR: " or "WARNING: ".
void BtWriteMessageText(std::ostream& out, bool isWarning, const BtStr& text, bool noWrap);
// The block of BtWriteMessage (wrapping on) as a string, leading and trailing line ends included.
void BtMessageToStr(BtStr& result, const BtMessage& message);

// Asks the cancel callback; on yes posts "Canceled." on the global list and returns true.
bool BtCheckCanceled();
