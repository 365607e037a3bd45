// Helpers of the light and lighting model record tests: reading one record from a text,
// writing it back, and the kinds of its attributes in order.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/light.h"
#include "toolkit/list.h"

namespace lightrec {

// Reads a record whose text starts with its `letter`, as the model file reader hands it
// over: the letter already taken.
template <class Record>
bool ReadRecord(Record& record, const std::string& text, char letter) {
    std::istringstream in(text);
    char first = 0;
    in >> first;
    EXPECT_EQ(first, letter);
    return record.read(in);
}

template <class Record>
std::string Written(const Record& record) {
    std::ostringstream out;
    EXPECT_TRUE(record.write(out));
    return out.str();
}

template <class Record>
std::vector<int> Kinds(const Record& record) {
    std::vector<int> k;
    for (BtListIterator<Ba_LightAttr*> it(record.attributes); !it.atEnd(); ++it) k.push_back((*it)->kind);
    return k;
}

}  // namespace lightrec
