// Slider groups: the sorted name index, searches, values kept across set, writing back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/md_records.h"
#include "scene/slider_group.h"

namespace {

// Builds the record that set() reads: element i of the vector becomes slider i of the group, in
// the order given.
BaMDSliderGroup mdGroup(const char* name, const std::vector<std::string>& sliders) {
    BaMDSliderGroup g;
    g.name = name;
    BtDArray<BtStr> names(static_cast<int>(sliders.size()));
    for (size_t i = 0; i < sliders.size(); ++i) names.data[i] = sliders[i].c_str();
    g.setSliders(names);
    return g;
}

// Takes element i out of a public list by hand, as a caller without the operations would.
template <class T>
void removeByHand(BtDArray<T>& list, int i) {
    // Shifts every later element down one place and drops the last through setCount, without
    // touching the group's order index. Removing 0 from {smile, blink, frown} leaves {blink,
    // frown}, while the index still describes three sliders.
    for (int k = i; k + 1 < list.count; ++k) list.data[k] = list.data[k + 1];
    list.setCount(list.count - 1);
}

// Copies the sorted name index into a vector so that a test can compare it whole.
std::vector<int> orderOf(const BagSliderGroup& g) {
    return std::vector<int>(g.order.data, g.order.data + g.order.count);
}

}  // namespace

TEST(SliderGroup, OrderAndSearch) {
    BagSliderGroup g;
    g.set(mdGroup("face", {"smile", "blink", "frown"}));
    // After set the id still reads -1.
    EXPECT_EQ(g.id, -1);
    EXPECT_TRUE(g.name == "face");
    // The order holds slider positions sorted by name: blink is at 1, frown at 2 and smile at 0,
    // so the order is {1, 2, 0}, while each slider keeps its own position as its index.
    EXPECT_EQ(orderOf(g), (std::vector<int>{1, 2, 0}));
    for (int j = 0; j < 3; ++j) EXPECT_EQ(g.sliders.data[j].index, j);
    EXPECT_EQ(g.findSlider("frown"), 2);
    EXPECT_EQ(g.findSlider("blink"), 1);
    EXPECT_EQ(g.findSlider("smile"), 0);
    EXPECT_EQ(g.findSlider("wink"), -1);
    // An empty name finds nothing, just like a name that is absent.
    EXPECT_EQ(g.findSlider(BtStr()), -1);
}

TEST(SliderGroup, EmptyGroup) {
    BagSliderGroup g;
    g.set(mdGroup("none", {}));
    EXPECT_EQ(g.order.count, 0);
    EXPECT_EQ(g.findSlider("a"), -1);
    BagSliderGroup fresh;
    // A group that was never set answers -1 as well.
    EXPECT_EQ(fresh.findSlider("a"), -1);
}

TEST(SliderGroup, EqualNamesSortByPosition) {
    // Many equal names: the index lists them by position, and the sort stays fast.
    const int n = 50000;
    // 50000 equal names, with "alpha" in the middle and "zeta" last. Sorted, alpha comes first
    // (order[0] = 25000) and zeta last (order[49999] = 49999). The 49998 "same" entries between
    // them must rise strictly by position.
    std::vector<std::string> names(n, "same");
    names[n / 2] = "alpha";
    names[n - 1] = "zeta";
    BagSliderGroup g;
    g.set(mdGroup("g", names));
    ASSERT_EQ(g.order.count, n);
    EXPECT_EQ(g.order.data[0], n / 2);
    EXPECT_EQ(g.order.data[n - 1], n - 1);
    int previous = -1;
    for (int k = 1; k < n - 1; ++k) {
        ASSERT_GT(g.order.data[k], previous) << k;
        previous = g.order.data[k];
    }
    // Any position holding "same" is a valid answer, so only the found slider's name is checked.
    int found = g.findSlider("same");
    ASSERT_GE(found, 0);
    EXPECT_TRUE(g.sliders.data[found].name == "same");
    EXPECT_EQ(g.findSlider("zeta"), n - 1);
}

TEST(SliderGroup, SetAgainKeepsValuesOfRemainingPositions) {
    BagSliderGroup g;
    g.set(mdGroup("g", {"a", "b"}));
    g.sliders.data[0].value = 0.25f;
    g.sliders.data[1].value = 0.75f;
    // The second record has three names. Positions 0 and 1 keep their values 0.25 and 0.75, while
    // new position 2 starts at 0. All names come from the new record, so d is found at 1.
    g.set(mdGroup("h", {"c", "d", "e"}));
    EXPECT_FLOAT_EQ(g.sliders.data[0].value, 0.25f);
    EXPECT_FLOAT_EQ(g.sliders.data[1].value, 0.75f);
    EXPECT_FLOAT_EQ(g.sliders.data[2].value, 0.0f);
    EXPECT_TRUE(g.sliders.data[2].name == "e");
    EXPECT_EQ(g.findSlider("d"), 1);
}

TEST(SliderGroup, SetValuesStopsAtTheGivenOrTheSliders) {
    BagSliderGroup g;
    g.set(mdGroup("g", {"a", "b", "c"}));
    g.sliders.data[2].value = 9.0f;
    BtArray<float> two(2);
    two.data[0] = 0.5f;
    two.data[1] = 0.6f;
    // Two values set only positions 0 and 1, and the 9.0 at position 2 stays.
    g.setValues(two);
    EXPECT_FLOAT_EQ(g.sliders.data[0].value, 0.5f);
    EXPECT_FLOAT_EQ(g.sliders.data[1].value, 0.6f);
    EXPECT_FLOAT_EQ(g.sliders.data[2].value, 9.0f);
    BtArray<float> five(5, 1.0f);  // more values than sliders: the rest is ignored
    // Five values for three sliders: positions 0 to 2 all become 1.0 and the extra two are
    // dropped.
    g.setValues(five);
    EXPECT_FLOAT_EQ(g.sliders.data[2].value, 1.0f);
}

TEST(SliderGroup, SetSlidersAndStoreTo) {
    // The names b, c and a at positions 0 to 2 sort as a(2), b(0), c(1), giving order {2, 0, 1}.
    // Each slider keeps its value, for example 0.2 at position 1.
    BtDArray<BagSlider> list(3);
    const char* names[] = {"b", "c", "a"};
    for (int i = 0; i < 3; ++i) {
        list.data[i].index = i;
        list.data[i].name = names[i];
        list.data[i].value = 0.1f * static_cast<float>(i + 1);
    }
    BagSliderGroup g;
    g.name = "grp";
    g.setSliders(list);
    EXPECT_EQ(orderOf(g), (std::vector<int>{2, 0, 1}));
    EXPECT_FLOAT_EQ(g.sliders.data[1].value, 0.2f);
    EXPECT_EQ(g.findSlider("a"), 2);

    BaMDSliderGroup out;
    // The stored record lists names by position, not by sort order, and its own findSlider answers
    // with those positions.
    g.storeTo(out);
    EXPECT_TRUE(out.name == "grp");
    ASSERT_EQ(out.sliders.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(out.sliders.data[i] == names[i]);
    EXPECT_EQ(out.findSlider("a"), 2);
    EXPECT_EQ(out.findSlider("c"), 1);
}

// `sliders` is public: after an edit through it the index is out of step, and every slider
// there by name is still found while a name that is gone is not.
TEST(SliderGroup, FindsSlidersEditedThroughThePublicList) {
    // Each case makes one edit on a fresh face group and lists the position expected for each
    // name, with -1 for a name no longer present.
    struct Case {
        const char* edit;
        void (*apply)(BagSliderGroup&);
        std::vector<std::pair<const char*, int>> finds;
    } cases[] = {
        {"rename the first",
         [](BagSliderGroup& g) { g.sliders.data[0].name = "zzz"; },
         {{"zzz", 0}, {"smile", -1}, {"blink", 1}, {"frown", 2}}},
        {"rename to the front of the order",
         [](BagSliderGroup& g) { g.sliders.data[2].name = "aaa"; },
         {{"aaa", 2}, {"frown", -1}, {"blink", 1}, {"smile", 0}}},
        {"append",
         [](BagSliderGroup& g) {
             BagSlider s;
             s.index = 3;
             s.name = "wink";
             // The slider is appended straight to the list, so the order index still has three
             // entries.
             g.sliders.append(s);
         },
         {{"wink", 3}, {"smile", 0}, {"blink", 1}, {"frown", 2}, {"nope", -1}}},
        {"append before every name",
         [](BagSliderGroup& g) {
             BagSlider s;
             // "a" sorts before every existing name, and its index is left at the default.
             s.name = "a";
             g.sliders.append(s);
         },
         {{"a", 3}, {"frown", 2}}},
        {"remove the first by hand",
         [](BagSliderGroup& g) { removeByHand(g.sliders, 0); },
         {{"blink", 0}, {"frown", 1}, {"smile", -1}}},
        {"remove the last by hand",
         [](BagSliderGroup& g) { removeByHand(g.sliders, 2); },
         {{"blink", 1}, {"smile", 0}, {"frown", -1}}},
        {"empty the index", [](BagSliderGroup& g) { g.order.setCount(0); }, {{"smile", 0}, {"frown", 2}, {"wink", -1}}},
    };
    // Each case starts from a new group, so no edit carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BagSliderGroup g;
        g.set(mdGroup("face", {"smile", "blink", "frown"}));
        c.apply(g);
        for (const auto& [name, position] : c.finds) EXPECT_EQ(g.findSlider(name), position) << name;
    }
}

// A lookup scope rebuilds the index of groups edited through their fields before it opens,
// and a hand edit after it closes is caught again; a copy taken inside a scope is outside it.
TEST(SliderGroup, LookupScopeAnswersAsTheNamesStand) {
    // before runs ahead of both scopes, and after runs once they have closed, on the group and
    // then on its copy.
    struct Case {
        const char* edit;
        void (*before)(BagSliderGroup&);  // through the fields, before the scope opens
        void (*after)(BagSliderGroup&);   // through the fields, after it closed
        std::vector<std::pair<const char*, int>> inside, outside;
    } cases[] = {
        {"renamed before, renamed again after",
         [](BagSliderGroup& g) { g.sliders.data[0].name = "zzz"; },
         [](BagSliderGroup& g) { g.sliders.data[2].name = "aaa"; },
         {{"zzz", 0}, {"smile", -1}, {"frown", 2}, {"nope", -1}},
         {{"aaa", 2}, {"frown", -1}, {"zzz", 0}}},
        {"appended before, removed by hand after",
         [](BagSliderGroup& g) {
             BagSlider s;
             s.name = "a";
             g.sliders.append(s);
         },
         [](BagSliderGroup& g) { removeByHand(g.sliders, 0); },
         {{"a", 3}, {"smile", 0}, {"b", -1}},
         {{"a", 2}, {"smile", -1}, {"frown", 1}}},
        {"index emptied before, appended after",
         [](BagSliderGroup& g) { g.order.setCount(0); },
         [](BagSliderGroup& g) {
             BagSlider s;
             s.name = "wink";
             g.sliders.append(s);
         },
         {{"smile", 0}, {"blink", 1}, {"wink", -1}},
         {{"wink", 3}, {"blink", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BagSliderGroup g;
        g.set(mdGroup("face", {"smile", "blink", "frown"}));
        // This edit goes through the fields, so the index is out of step when the scopes open.
        c.before(g);
        BagSliderGroup copy;
        {
            BtDArray<BagSliderGroup*> groups;
            groups.append(&g);
            groups.append(&g);  // a group listed twice is opened and closed twice
            // The outer scope opens over the listed groups and the inner one over the same group
            // again, nested inside it.
            BagSliderGroup::LookupScope outer(groups);
            BagSliderGroup::LookupScope inner(&g);
            for (const auto& [name, position] : c.inside) EXPECT_EQ(g.findSlider(name), position) << name;
            // The copy is taken while both scopes are open on g.
            copy = g;
        }
        // Traced for the second case: appending "a" gives {smile, blink, frown, a}. Removing 0 by
        // hand then gives {blink, frown, a}, so a is at 2, frown at 1 and smile is gone.
        c.after(g);
        for (const auto& [name, position] : c.outside) EXPECT_EQ(g.findSlider(name), position) << name;
        // The same later edit on the copy must be found the same way, which shows the copy does
        // not stay inside the closed scope.
        c.after(copy);
        for (const auto& [name, position] : c.outside) EXPECT_EQ(copy.findSlider(name), position) << "copy " << name;
    }
}
