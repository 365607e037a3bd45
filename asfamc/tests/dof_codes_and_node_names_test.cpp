// DOF lists filled from ranges that view their own entries, and the name look-ups of const
// and attr lines: repeated names on later lines, in nodes that already hold names, and in
// each bone of a section on its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <ranges>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/asf_dof_list.h"
#include "asfamc/asf_dof_names.h"
#include "asfamc/asf_node_readers.h"
#include "asfamc/asf_tokenizer.h"
#include "asfamc/tests/asf_test_util.h"

namespace dof_codes_and_node_names {

using asftest::Posted;

class DofCodesAndNodeNames : public asftest::AsfTest {};

std::vector<int> codes(const BaASFDofList& list) {
    std::vector<int> c;
    for (const BaASFDof& d : list.entries) c.push_back(d.code);
    return c;
}

// A view of the list's own codes, read lazily through the entries: growing or emptying the
// list under it is what the operations must not let happen.
struct OwnCodes {
    struct Iter {
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        const BaASFDof* at = nullptr;
        int operator*() const { return at->code; }
        Iter& operator++() {
            ++at;
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            ++at;
            return was;
        }
        bool operator==(const Iter& other) const { return at == other.at; }
    };
    const BaASFDofList* list;
    Iter begin() const { return {list->entries.data()}; }
    Iter end() const { return {list->entries.data() + list->entries.size()}; }
};
static_assert(std::ranges::input_range<const OwnCodes>);

OwnCodes ownCodes(const BaASFDofList& list) {
    return {&list};
}

TEST_F(DofCodesAndNodeNames, CodesTakenFromTheListsOwnEntries) {
    struct Case {
        const char* name;
        void (*call)(BaASFDofList&);
        std::vector<int> expected;
    } cases[] = {
        {"addDofs of its own codes", [](BaASFDofList& l) { l.addDofs(ownCodes(l)); }, {1, 4, 5, 6, 1, 4, 5, 6}},
        {"setDofs of its own codes", [](BaASFDofList& l) { l.setDofs(ownCodes(l)); }, {1, 4, 5, 6}},
        {"setDofs of its own rotation axes", [](BaASFDofList& l) { l.setDofs(l.rotationAxes()); }, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        BaASFDofList list;
        list.name = "g";
        // Four entries and room for exactly four: the first append reallocates.
        list.entries.reserve(4);
        for (int code : {1, 4, 5, 6}) list.addDof(code);
        c.call(list);
        EXPECT_EQ(codes(list), c.expected) << c.name;
        EXPECT_STREQ(list.name.c_str(), "g") << c.name;
    }
}

// One bone of a version 2.2 :bonedata section with the given lines; the bone read and the
// messages posted.
std::vector<std::string> readBone(const std::string& lines, BaASFSkeleton& s) {
    const std::string text = ":version 2.2\n:name s\n:root\n  axis xyz\n  order tx\n:bonedata\n"
                             "  begin\n    name b\n" +
                             lines +
                             "    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  end\n"
                             "  begin\n    name c\n" +
                             lines +
                             "    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  end\n"
                             ":hierarchy\n  begin\n    root b c\n  end\n";
    return asftest::readText(s, text);
}

float floatConst(const BaASFNode& node, const char* name) {
    const BaASFConst* c = node.findConst(name);
    return c && c->isFloat() ? static_cast<const BaASFFloatConst*>(c)->value : -1.0f;
}

TEST_F(DofCodesAndNodeNames, ConstAndAttrNamesOfEachBone) {
    struct Case {
        const char* lines;
        std::vector<std::string> messages;
        float k;  // the value of constant "k" in both bones when read
        size_t constants, attributes;
    } cases[] = {
        // A constant given again, on its line or a later one, changes its value in place.
        {"    const k 1 j 2 k 3\n", {}, 3.0f, 2, 0},
        {"    const k 1\n    const j 2\n    const k 4\n", {}, 4.0f, 2, 0},
        // Each bone has names of its own: the second bone takes the same names.
        {"    attr a b\n    attr c\n", {}, -1.0f, 0, 3},
        {"    attr a b\n    attr b\n",
         {"Line 10:  Duplicate attribute name \"b\".", "Unable to read :bonedata section."}, -1.0f, 0, 0},
        {"    const k 1\n    const k \"s\"\n",
         {"Line 10:  Constant \"k\" is given two different types of values.", "Unable to read :bonedata section."},
         -1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        BaASFSkeleton s;
        EXPECT_EQ(readBone(c.lines, s), c.messages) << c.lines;
        if (!c.messages.empty()) continue;
        ASSERT_EQ(s.bones.size(), 2u) << c.lines;
        for (const auto& bone : s.bones) {
            EXPECT_EQ(floatConst(*bone, "k"), c.k) << c.lines;
            EXPECT_EQ(bone->constants.size(), c.constants) << c.lines;
            EXPECT_EQ(bone->attributes.size(), c.attributes) << c.lines;
        }
    }
}

// A root read into a root that holds constants and attributes already: its names count.
TEST_F(DofCodesAndNodeNames, RootReadIntoARootThatHoldsNames) {
    struct Case {
        const char* line;
        std::string message;  // empty: read
        float k;
    } cases[] = {
        {"  const k 7\n", "", 7.0f},
        {"  attr a\n", "Line 2:  Duplicate attribute name \"a\".", 2.0f},
        {"  const k \"s\"\n", "Line 2:  Constant \"k\" is given two different types of values.", 2.0f},
    };
    for (const Case& c : cases) {
        BaASFSkeleton s;
        BaASFRoot root;
        BaASFFloatConst k;
        k.name = "k";
        k.value = 2.0f;
        root.addConst(k);
        BaASFAttr a;
        a.name = "a";
        root.addAttr(a);
        std::istringstream in(std::string("  axis xyz\n") + c.line + "  order tx\n:bonedata\n");
        BaASFTokenizer tok(in);
        tok.version = 2.2f;
        tok.sectionOpen = true;
        tok.noLinePrefix = false;
        Posted p;
        BaASFReadRoot(tok, s, root);
        EXPECT_EQ(p.texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.line;
        EXPECT_EQ(floatConst(root, "k"), c.k) << c.line;
        EXPECT_EQ(root.constants.size(), 1u) << c.line;
    }
}

}  // namespace dof_codes_and_node_names
