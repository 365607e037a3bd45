// Tables of cases whose two calls must leave the same text: a call given memory its own
// object holds and the same call on a separate copy, an operation applied once and twice,
// or two forms of one operation.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/message_list.h"

namespace twintable {

struct Row {
    const char* name;
    std::function<std::string()> first;
    std::function<std::string()> second;
};

// The global messages are emptied before each call and at the end, so that a call's text
// may take in the messages it posted.
inline void Run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        const std::string first = row.first();
        BtGlobalMessages.clear();
        const std::string second = row.second();
        EXPECT_EQ(first, second);
    }
    BtGlobalMessages.clear();
}

}  // namespace twintable
