#include "toolkit/flat_name_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

TEST(FlatNameMap, FirstValueStaysAssignReplaces) {
    BtFlatNameMap<int> map;
    EXPECT_EQ(map.find("a"), nullptr);
    EXPECT_FALSE(map.erase("a"));
    auto [first, added] = map.insert("a", 1);
    EXPECT_TRUE(added);
    EXPECT_EQ(*first, 1);
    auto [again, addedAgain] = map.insert("a", 2);
    EXPECT_FALSE(addedAgain);
    EXPECT_EQ(*again, 1);
    *again = 0;  // the place can be changed in place
    EXPECT_EQ(*map.find("a"), 0);
    map.assign("a", 3);
    map.assign("b", 4);
    EXPECT_EQ(*map.find("a"), 3);
    EXPECT_EQ(*map.find("b"), 4);
    // The empty name is a name like any other; names differing in length or in a byte differ.
    EXPECT_TRUE(map.insert("", 5).second);
    EXPECT_EQ(*map.find(std::string_view()), 5);
    EXPECT_EQ(map.find("ab"), nullptr);
    EXPECT_EQ(map.find("A"), nullptr);
    EXPECT_TRUE(map.insert(std::string_view("x\0y", 3), 6).second);
    EXPECT_EQ(map.find("x"), nullptr);
    EXPECT_EQ(*map.find(std::string_view("x\0y", 3)), 6);
    EXPECT_EQ(map.size(), 4u);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("a"), nullptr);
    EXPECT_TRUE(map.insert("a", 7).second);
}

TEST(FlatNameMap, KeepsItsOwnCopiesOfNames) {
    BtFlatNameMap<int> map;
    std::string name = "body";
    map.insert(name, 1);
    name = "gone";  // the text the name came from changes
    EXPECT_EQ(*map.find("body"), 1);
    EXPECT_EQ(map.find("gone"), nullptr);
    // A name longer than a text block of the map.
    const std::string longName(100000, 'n');
    map.insert(longName, 2);
    EXPECT_EQ(*map.find(longName), 2);
}

// Random inserts, assigns and erases over a small alphabet of names (so that runs of the
// table collide and erasing moves entries), against the standard map.
TEST(FlatNameMap, AgreesWithTheStandardMap) {
    std::mt19937 random(7);
    for (const std::size_t reserveFirst : {std::size_t(0), std::size_t(5000)}) {
        BtFlatNameMap<int> map;
        map.reserve(reserveFirst);
        std::unordered_map<std::string, int> expected;
        for (int step = 0; step < 60000; ++step) {
            const std::string name = "n" + std::to_string(random() % 3000);
            const int value = static_cast<int>(random() % 1000);
            switch (random() % 4) {
                case 0:
                case 1: {
                    const auto [place, added] = map.insert(name, value);
                    const auto [it, stdAdded] = expected.emplace(name, value);
                    ASSERT_EQ(added, stdAdded);
                    ASSERT_EQ(*place, it->second);
                    break;
                }
                case 2:
                    map.assign(name, value);
                    expected[name] = value;
                    break;
                default:
                    ASSERT_EQ(map.erase(name), expected.erase(name) == 1);
            }
            ASSERT_EQ(map.size(), expected.size());
        }
        for (int i = 0; i < 3000; ++i) {
            const std::string name = "n" + std::to_string(i);
            const auto it = expected.find(name);
            const int* found = map.find(name);
            ASSERT_EQ(found != nullptr, it != expected.end()) << name;
            if (found) {
                EXPECT_EQ(*found, it->second) << name;
            }
        }
    }
}

}  // namespace
