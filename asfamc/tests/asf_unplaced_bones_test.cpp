// Bones that no :hierarchy line places, or a loop in their parents, end the read with an
// error and leave an empty skeleton, as every failed read does: no caller meets bones that
// hang under nothing. Through read and load alike.
#include <fstream>
#include <sstream>
#include <string>

#include "asfamc/tests/asf_test_util.h"

namespace asf_unplaced_bones {

using asftest::AsfTest;
using asftest::Posted;

const std::string kHead =
    ":version 2.1\n:name t\n:units\n  mass kg\n  length in\n  angle deg\n"
    ":root\n  name r\n  axis xyz\n  order tx\n:bonedata\n";

std::string bone(const char* name) {
    return std::string("  begin\n    name ") + name +
           "\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  end\n";
}

const std::string kBones = kHead + bone("a") + bone("b") + bone("c");

class AsfUnplacedBones : public AsfTest {};

TEST_F(AsfUnplacedBones, ReadLeavesAnEmptySkeleton) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a hierarchy that leaves two bones out", kBones + ":hierarchy\n  begin\n    r a\n  end\n",
         "The following bones are not specified in the :hierarchy section: b, c"},
        {"no hierarchy at all", kBones + ":documentation\n",
         "The following bones are not specified in the :hierarchy section: a, b, c"},
        {"a loop in the parents", kBones + ":hierarchy\n  begin\n    r a\n    b c\n    c b\n  end\n",
         "Bone \"b\" is its own ancestor in the :hierarchy section."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaASFSkeleton s;
        EXPECT_EQ(asftest::readText(s, c.text), std::vector<std::string>{c.error});
        EXPECT_TRUE(s.roots.empty());
        EXPECT_TRUE(s.bones.empty());
        EXPECT_TRUE(s.name.isNull());
    }
}

TEST_F(AsfUnplacedBones, LoadLeavesAnEmptySkeleton) {
    asftest::Scratch dir;
    const std::string path = dir.path("unplaced.asf");
    std::ofstream(path) << kBones << ":hierarchy\n  begin\n    r a b\n  end\n";
    BaASFSkeleton s;
    Posted p;
    s.load(path.c_str());
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"The following bones are not specified in the :hierarchy section: c",
                                                   "Unable to read '" + path + "'."}));
    EXPECT_TRUE(s.roots.empty());
    EXPECT_TRUE(s.bones.empty());
}

}  // namespace asf_unplaced_bones
