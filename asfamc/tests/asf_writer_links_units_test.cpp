// The ASF writer against its reader: links that leave the skeleton are refused, and values held
// in radians and inches come back from a file in another unit as the very same floats.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asfamc/asf_skeleton.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/message_list.h"

namespace asf_writer_links_units {

using asftest::AsfTest;
using asftest::Posted;

void xyz(BtArray<int>& order) {
    order.data[0] = 1;
    order.data[1] = 2;
    order.data[2] = 3;
}

//   root
//    `- a
//        `- b
BaASFSkeleton chain(const char* rootName = "root") {
    BaASFSkeleton s;
    s.versionKind = BaASFVersion21;
    s.name = "sk";
    auto r = std::make_unique<BaASFRoot>();
    r->id = 1;
    r->name = rootName;
    xyz(r->axisOrder);
    BaASFRoot* root = r.get();
    s.roots.push_back(std::move(r));
    BaASFBone* parent = nullptr;
    int id = 2;
    for (const char* n : {"a", "b"}) {
        auto b = std::make_unique<BaASFBone>();
        b->id = id++;
        b->name = n;
        b->root = root;
        b->parentBone = parent;
        b->direction = BtPoint(1, 0, 0);
        b->length = 1;
        xyz(b->axisOrder);
        parent = b.get();
        s.bones.push_back(std::move(b));
    }
    return s;
}

class WriterLinks : public AsfTest {};

// A bone copied in from another skeleton keeps its links there; the text would name nodes it
// does not hold (or, once the other skeleton is gone, the links point at nothing).
TEST_F(WriterLinks, LinksToAnotherSkeletonAreRefused) {
    struct Row {
        const char* what;
        std::function<void(BaASFSkeleton& s, BaASFSkeleton& other)> edit;
        const char* bone;
    };
    const Row rows[] = {
        {"parent bone of another name",
         [](BaASFSkeleton& s, BaASFSkeleton& o) {
             o.bones[0]->name = "zz";
             s.bones[1]->parentBone = o.bones[0].get();
         },
         "b"},
        {"parent bone of the same name",
         [](BaASFSkeleton& s, BaASFSkeleton& o) { s.bones[1]->parentBone = o.bones[0].get(); }, "b"},
        {"root of another name",
         [](BaASFSkeleton& s, BaASFSkeleton& o) {
             o.roots[0]->name = "other";
             s.bones[0]->root = o.roots[0].get();
         },
         "a"},
        {"root of the same name", [](BaASFSkeleton& s, BaASFSkeleton& o) { s.bones[0]->root = o.roots[0].get(); },
         "a"},
        {"bone appended as a copy",
         [](BaASFSkeleton& s, BaASFSkeleton& o) {
             o.bones[1]->name = "c";
             s.appendBoneCopy(*o.bones[1]);  // links still into `o`
         },
         "c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BaASFSkeleton s = chain();
        std::string text;
        bool failed = false;
        Posted p;
        {
            auto other = std::make_unique<BaASFSkeleton>(chain());
            row.edit(s, *other);
            other.reset();  // the links now point at freed nodes; the writer must not follow them
            std::ostringstream out;
            s.write(out);
            text = out.str();
            failed = out.fail();
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(text, "");
        EXPECT_EQ(p.texts(), std::vector<std::string>{"The bone \"" + std::string(row.bone) +
                                                      "\" is linked to a node of another skeleton."});
    }
}

// The skeleton's own nodes are written whatever root a parent bone stands under.
TEST_F(WriterLinks, OwnLinksAcrossRootsStillWrite) {
    BaASFSkeleton s = chain();
    auto r2 = std::make_unique<BaASFRoot>();
    r2->id = 9;
    r2->name = "r2";
    xyz(r2->axisOrder);
    s.bones[1]->root = r2.get();
    s.roots.push_back(std::move(r2));
    Posted p;
    const std::string text = asftest::writeText(s);
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    BaASFSkeleton back;
    EXPECT_EQ(asftest::readText(back, text), std::vector<std::string>{});
    ASSERT_EQ(back.bones.size(), 2u);
    EXPECT_EQ(back.bones[1]->parentBone, back.bones[0].get());
}

class WriterUnits : public AsfTest {};

bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Angles are held in radians and lengths in inches. A value read from a file in degrees or
// in another length unit is written so that the reader gives back the very float it held,
// so that saving what was read changes nothing (before, each save moved it a little:
// 20 degrees became 19.999998093, then 19.999996185). A value set in memory that no file
// number converts to exactly is written as the nearest one, once.
TEST_F(WriterUnits, ValuesReadBackUnchanged) {
    struct Row {
        const char* what;
        int lengthCode;
        float lengthFactor;
        bool multiply;
        int angleCode;
        float angleFactor;
    };
    const Row rows[] = {
        {"inches and degrees", 4, 1.0f, true, 1, 1.0f},
        {"millimetres by 0.45 and degrees", 1, 0.45f, true, 1, 1.0f},
        {"centimetres by 2.54", 2, 2.54f, true, 1, 1.0f},
        {"feet divided by 3", 5, 3.0f, false, 1, 1.0f},
        {"metres by 1e-30", 3, 1e-30f, true, 1, 1.0f},
        {"degrees by 0.3", 4, 1.0f, true, 1, 0.3f},
        {"radians divided by 7", 4, 1.0f, true, 2, 7.0f},
    };
    const float angles[] = {0.25f, 0.1f, -1.5707964f, 123.456f, 1e-10f, 1.17549435e-38f, 0.34906584f, -0.0f};
    const float lengths[] = {1.5f, 7.25f, 112.888885f, 0.1f, 3e-5f, -2.0f, -0.0f};
    auto values = [](const BaASFSkeleton& s) {
        const BaASFRoot& r = *s.roots[0];
        const BaASFBone& b = *s.bones[1];
        return std::vector<float>{r.orientation[0], r.orientation[1], b.axisAngles[1], b.dofs.entries[0].lower,
                                  b.dofs.entries[0].upper, r.position.x, r.position.z, b.length};
    };
    // Version 1.1 as well: its header gives mass and length as numbers of kilograms and
    // inches and the angle without a factor, and the values are written in those units.
    for (int kind : {BaASFVersion21, BaASFVersion11})
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.what << ", version kind " << kind);
        BaASFSkeleton s = chain();
        s.versionKind = kind;
        s.units.length = {row.lengthFactor, row.multiply, row.lengthCode};
        s.units.angle = {row.angleFactor, true, row.angleCode};
        BaASFRoot& r = *s.roots[0];
        BaASFBone& b = *s.bones[1];
        b.dofs.addDof(4);
        for (float a : angles) {
            for (float l : lengths) {
                SCOPED_TRACE(testing::Message() << "angle " << a << " length " << l);
                r.orientation = {a, -a, 0.5f};
                b.axisAngles = {0, a, 0};
                b.dofs.entries[0].lower = a < 0 ? a : -a;
                b.dofs.entries[0].upper = a < 0 ? -a : a;
                r.position = BtPoint(l, 0, -l);
                b.length = l;
                Posted p;
                const std::string first = asftest::writeText(s);
                ASSERT_EQ(p.texts(), std::vector<std::string>{});
                BaASFSkeleton once, twice;
                ASSERT_EQ(asftest::readText(once, first), std::vector<std::string>{});
                const std::string second = asftest::writeText(once);
                ASSERT_EQ(asftest::readText(twice, second), std::vector<std::string>{});
                const std::vector<float> want = values(once), got = values(twice);
                for (size_t i = 0; i < want.size(); ++i)
                    EXPECT_TRUE(sameFloat(got[i], want[i])) << i << ": " << want[i] << " read back as " << got[i];
                EXPECT_EQ(asftest::writeText(twice), second);
                // The first reading is off by float round-off at most.
                const std::vector<float> set = values(s);
                for (size_t i = 0; i < set.size(); ++i)
                    EXPECT_LE(std::fabs(want[i] - set[i]), 1e-6f * std::fabs(set[i]) + 1e-37f) << i;
            }
        }
    }
}

// A file's own numbers are written as they stood: "20" degrees stays 20, save after save.
TEST_F(WriterUnits, RealFileKeepsItsNumbers) {
    BaASFSkeleton s;
    ASSERT_EQ(asftest::readText(s, asftest::fileText(asftest::dataPath("01.asf"))), std::vector<std::string>{});
    const std::string once = asftest::writeText(s);
    EXPECT_NE(once.find("    axis 0.000000000 0.000000000 20.000000000 xyz\n"), std::string::npos);
    EXPECT_NE(once.find("    limits (-160.000000000 20.000000000)\n"), std::string::npos);
    BaASFSkeleton back;
    ASSERT_EQ(asftest::readText(back, once), std::vector<std::string>{});
    EXPECT_EQ(asftest::writeText(back), once);
}

// A version 1.1 text read after a 2.1 one keeps the 2.1 units (a read keeps them when the
// text gives none). Saved, it gets the header a 1.1 file has: the length as a number of
// inches (2.54 for centimetres) and the mass as one of kilograms, and it reads back to the
// same positions and lengths.
TEST_F(WriterUnits, VersionOneAfterTwoUnitsSaves) {
    BaASFSkeleton s;
    ASSERT_EQ(asftest::readText(s, ":version 2.1\n:name a\n:units\n  mass g\n  length cm\n  angle deg\n"
                                   ":hierarchy\n  begin\n  end\n"),
              std::vector<std::string>{});
    ASSERT_EQ(asftest::readText(s, ":version 1.1\n:name b\n:root\n  axis xyz\n  order tx ty tz\n"
                                   "  position 2.54 5.08 -1\n  orientation 0 90 0\n:bonedata\n  begin\n"
                                   "    name a\n    direction 0 1 0\n    length 10\n    axis 0 0 30 xyz\n"
                                   "    dof rz\n    limits (-45 45)\n  end\n"
                                   ":hierarchy\n  begin\n    root a\n  end\n"),
              std::vector<std::string>{});
    ASSERT_EQ(s.units.length.code, 2);
    asftest::Scratch dir;
    const std::string path = dir.path("s.asf");
    Posted p;
    s.save(path.c_str());
    ASSERT_EQ(p.texts(), std::vector<std::string>{});
    const std::string text = asftest::fileText(path);
    EXPECT_NE(text.find(":units\n  angle deg\n  mass 1000.00000\n  length 2.54000\n"), std::string::npos) << text;
    BaASFSkeleton back;
    ASSERT_EQ(asftest::readText(back, text), std::vector<std::string>{});
    ASSERT_EQ(back.roots.size(), 1u);
    ASSERT_EQ(back.bones.size(), 1u);
    EXPECT_FLOAT_EQ(back.roots[0]->position.x, 1.0f);
    EXPECT_FLOAT_EQ(back.roots[0]->position.y, 2.0f);
    EXPECT_FLOAT_EQ(back.roots[0]->position.z, s.roots[0]->position.z);
    EXPECT_FLOAT_EQ(back.bones[0]->length, s.bones[0]->length);
    EXPECT_FLOAT_EQ(back.roots[0]->orientation[1], s.roots[0]->orientation[1]);
    EXPECT_FLOAT_EQ(back.bones[0]->axisAngles[2], s.bones[0]->axisAngles[2]);
    EXPECT_FLOAT_EQ(back.bones[0]->dofs.entries[0].upper, s.bones[0]->dofs.entries[0].upper);
    // Saved again, the text is the same.
    EXPECT_EQ(asftest::writeText(back), text);
}

class WriterHierarchy : public AsfTest {};

// The reader makes the first child named on a parent's line (the last such line, when a
// parent has several) that parent's firstChild. The writer gives each parent one line, so
// the first child leads it: a written and re-read skeleton keeps every firstChild, also when
// the bone order differs from the hierarchy's.
TEST_F(WriterHierarchy, FirstChildKeptOverWriteAndRead) {
    struct Row {
        const char* what;
        const char* bones;  // bone names in :bonedata order
        const char* hierarchy;
        const char* parent;
        const char* firstChild;
    };
    const Row rows[] = {
        {"one line per parent", "b1 b2 b3", "    root b1\n    b1 b2 b3\n", "b1", "b2"},
        {"two lines for one parent", "b1 b2 b3", "    root b1\n    b1 b2\n    b1 b3\n", "b1", "b3"},
        {"children listed against the bone order", "b1 b3 b2", "    root b1\n    b1 b2 b3\n", "b1", "b2"},
        {"two lines against the bone order", "b1 b3 b2 b4", "    root b1\n    b1 b2\n    b1 b4 b3\n", "b1", "b4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string text = ":version 2.1\n:name s\n:units\n  mass kg\n  length in\n  angle deg\n:root\n"
                           "  axis xyz\n  order tx ty tz\n  position 0 0 0\n  orientation 0 0 0\n:bonedata\n";
        std::istringstream names(row.bones);
        for (std::string n; names >> n;)
            text += "  begin\n    name " + n + "\n    direction 1 0 0\n    length 1\n    axis 0 0 0 xyz\n  end\n";
        text += std::string(":hierarchy\n  begin\n") + row.hierarchy + "  end\n";
        BaASFSkeleton s;
        ASSERT_EQ(asftest::readText(s, text), std::vector<std::string>{});
        ASSERT_NE(s.findBone(row.parent)->firstChild, nullptr);
        EXPECT_STREQ(s.findBone(row.parent)->firstChild->name.c_str(), row.firstChild);
        const std::string written = asftest::writeText(s);
        BaASFSkeleton back;
        ASSERT_EQ(asftest::readText(back, written), std::vector<std::string>{});
        for (const auto& b : s.bones) {
            SCOPED_TRACE(b->name.c_str());
            const BaASFBone* c = back.findBone(b->name.c_str())->firstChild;
            ASSERT_EQ(c != nullptr, b->firstChild != nullptr);
            if (c) {
                EXPECT_STREQ(c->name.c_str(), b->firstChild->name.c_str());
            }
        }
        EXPECT_EQ(asftest::writeText(back), written);
    }
}

}  // namespace asf_writer_links_units
