// Telling whether a call posted a new error on the global message list, for the description
// reader, loader and writer, which call parts that report only there.
#pragma once

#include "toolkit/message_list.h"

// Notes the newest global message when made; posted() is true once a newer message is on
// the list and the newest one is an error.
class BaMDErrorWatch {
public:
    BaMDErrorWatch() : m_head(BtGlobalMessages.head()) {}
    bool posted() const { return BtGlobalMessages.head() != m_head && BtHasGlobalError(); }

private:
    const BtMessage* m_head;
};
