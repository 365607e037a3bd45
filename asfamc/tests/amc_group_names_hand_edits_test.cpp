// A motion's group-name table whose names were edited by hand, without a reindex: the
// look-up answers by the names as they are, so the sample reader and the group look-up
// never use a position that no longer holds the name.
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asfamc/amc_sample_text.h"
#include "asfamc/tests/asf_test_util.h"

namespace amc_group_names_hand_edits {

using asftest::AsfTest;
using asftest::Posted;

class AmcGroupNamesHandEdits : public AsfTest {};

TEST_F(AmcGroupNamesHandEdits, SampleReadAndLookUp) {
    struct Case {
        const char* edit;
        std::function<void(BaAMCDOFGroupNames&)> apply;
        const char* text;
        std::vector<std::string> messages;
        // Each name of the table after the read, with the first value of its group (0 for none).
        std::vector<std::pair<const char*, double>> values;
    } cases[] = {
        {"last name removed", [](BaAMCDOFGroupNames& n) { n.names.pop_back(); }, "2\nB 1\n",
         {"Unexpected root/bone name \"B\" in sample 2."}, {}},
        {"name renamed", [](BaAMCDOFGroupNames& n) { n.names[1] = "c"; }, "2\nb 1\n",
         {"Unexpected root/bone name \"b\" in sample 2."}, {}},
        {"names swapped", [](BaAMCDOFGroupNames& n) { std::swap(n.names[0], n.names[1]); }, "2\nA 1\nB 2\n", {},
         {{"b", 2}, {"a", 1}}},
        {"names emptied", [](BaAMCDOFGroupNames& n) { n.names.clear(); }, "1\na 5\n", {}, {{"a", 5}}},
    };
    const BaAMCHeader h;  // version 1.1: by position
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BaAMCDOFGroupNames names;
        names.add("a");
        names.add("b");
        c.apply(names);
        Posted p;
        std::istringstream in(c.text);
        BaAMCSample s;
        s.read(in, h, names, nullptr);
        EXPECT_EQ(p.texts(), c.messages);
        if (!c.messages.empty()) continue;
        s.attachNames(names);
        ASSERT_EQ(names.count(), static_cast<int>(c.values.size()));
        for (const auto& [name, value] : c.values) {
            const BaAMCDOFGroup* g = s.findGroup(name);
            ASSERT_NE(g, nullptr) << name;
            ASSERT_EQ(g->values.count, 1) << name;
            EXPECT_EQ(g->values.data[0].value, value) << name;
        }
    }
}

}  // namespace amc_group_names_hand_edits
