// Rows of calls handed memory their own object holds: each row runs the call on an object
// with its own memory, and the same call on another object with memory taken from a
// separate copy made before the call; the two objects and the messages posted must agree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/message_list.h"

namespace ownrows {

// The object itself, through a reference the compiler does not see as a self-assignment.
template <class T>
T& Itself(T& object) {
    return object;
}

template <class T>
struct Row {
    const char* name;
    std::function<void(T&)> own;
    std::function<void(T&, T& separate)> onCopy;
};

// The global messages, oldest first; the list is emptied.
inline std::vector<std::string> TakeGlobalMessages() {
    std::vector<std::string> out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out.insert(out.begin(), std::string(m->isError() ? "E: " : "W: ") + m->text().c_str());
    BtGlobalMessages.clear();
    return out;
}

// `same` compares the two objects, with expectations of its own or by answering true.
template <class T, class Make, class Same>
void RunRows(const std::vector<Row<T>>& rows, Make make, Same same) {
    for (const Row<T>& row : rows) {
        SCOPED_TRACE(row.name);
        TakeGlobalMessages();
        std::unique_ptr<T> a = make();
        row.own(*a);
        const std::vector<std::string> ownMessages = TakeGlobalMessages();
        std::unique_ptr<T> b = make();
        std::unique_ptr<T> separate = make();
        row.onCopy(*b, *separate);
        const std::vector<std::string> copyMessages = TakeGlobalMessages();
        if constexpr (std::is_same_v<decltype(same(*a, *b)), bool>)
            EXPECT_TRUE(same(*a, *b));
        else
            same(*a, *b);
        EXPECT_EQ(ownMessages, copyMessages);
    }
}

}  // namespace ownrows
