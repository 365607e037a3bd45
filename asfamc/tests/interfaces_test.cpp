// Calls of the operations that the other tests of this folder do not reach, each once on a
// small object as a caller holding the library's own types writes it, with the result a
// caller relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_const_text.h"
#include "asfamc/amc_header.h"
#include "asfamc/amc_motion.h"
#include "asfamc/amc_reference.h"
#include "asfamc/amc_sample.h"
#include "asfamc/asf_dof_names.h"
#include "asfamc/asf_node_readers.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_tokenizer.h"
#include "asfamc/asf_writer.h"
#include "asfamc/tests/asf_test_util.h"

namespace interfaces_test {

// Adds nothing to asftest::AsfTest.
class Interfaces : public asftest::AsfTest {};

// Bone a has its axis turned by 90 about z, DOFs rx and ry, and one limit pair per DOF. Bone b is
// its child and has no DOFs.
const char* const kSkeleton =
    ":version 2.1\n:name s\n:units\n  mass kg\n  length in\n  angle deg\n:root\n  axis xyz\n"
    "  order tx ty tz rx ry rz\n:bonedata\n  begin\n    id 1\n    name a\n    direction 1 0 0\n"
    "    length 1\n    axis 0 0 90 xyz\n    dof rx ry\n    limits (-10 10)\n    (-inf inf)\n  end\n"
    "  begin\n    id 2\n    name b\n    direction 0 1 0\n    length 2\n    axis 0 0 0 xyz\n  end\n"
    ":hierarchy\n  begin\n    root a\n    a b\n  end\n";

TEST_F(Interfaces, SkeletonQueries) {
    BaASFSkeleton s;
    // Requires a read with no messages, so the later checks start from a complete skeleton.
    ASSERT_EQ(asftest::readText(s, kSkeleton), std::vector<std::string>{});
    // Called through the BaASFHeader base. With angles in degrees, 180 maps to pi.
    const BaASFHeader& header = s;
    EXPECT_NEAR(header.angleToRadians(180), static_cast<float>(M_PI), 1e-6);
    // b is the second bone read and has id 2, so both look-ups must give bones[1].
    EXPECT_EQ(s.findNode("b"), s.bones[1].get());
    EXPECT_EQ(s.findNodeById(2), s.bones[1].get());
    EXPECT_EQ(s.findBoneById(1), s.bones[0].get());
    EXPECT_TRUE(s.findNode("root")->isRoot());
    EXPECT_TRUE(s.findNode("a")->isBone());
    EXPECT_TRUE(s.bones[0]->axisOrderIsValid());
    // The test expects the root and bone a to count, and b, which has no DOFs, not to.
    EXPECT_EQ(s.countRootsWithDofs(), 1);
    EXPECT_EQ(s.countBonesWithDofs(), 1);
    EXPECT_EQ(s.countRootsWithPlainDofs(), 1);
    EXPECT_EQ(s.countBonesWithPlainDofs(), 1);
    EXPECT_FALSE(s.anyRootHasGroupedDofs());
    EXPECT_FALSE(s.anyBoneHasGroupedDofs());
    EXPECT_FALSE(s.anyRootUsesDofGroup("g"));
    EXPECT_FALSE(s.anyBoneUsesDofGroup("g"));
    // entries[1] is the ry entry read from "dof rx ry".
    EXPECT_TRUE(s.bones[0]->dofs.hasDof(s.bones[0]->dofs.entries[1].code));
    s.roots[0]->setOrientation(BtPoint(1, 2, 3));
    // The orientation is stored as a std::array, so the expected value is built as one.
    EXPECT_EQ(s.roots[0]->orientation, (std::array<float, 3>{1, 2, 3}));

    // Attribute types by their ".type" constants.
    BaASFNode& a = *s.bones[0];
    // Adds three string constants named "<t>.type" with the value t. The type checks below are
    // expected to find them under the attribute name t.
    for (const char* t : {"double", "boolean", "string"}) {
        auto c = std::make_unique<BaASFStrConst>();
        c->name = BtStr((std::string(t) + ".type").c_str());
        c->value = t;
        a.constants.push_back(std::move(c));
    }
    EXPECT_TRUE(a.typeIsDouble("double"));
    EXPECT_TRUE(a.typeIsBoolean("boolean"));
    EXPECT_TRUE(a.typeIsString("string"));
    // "double" holds the value double, so the string check on it must be false.
    EXPECT_FALSE(a.typeIsString("double"));
}

// The section writers write what the section readers read back.
TEST_F(Interfaces, SectionWritersAndReaders) {
    BaASFSkeleton s;
    ASSERT_EQ(asftest::readText(s, kSkeleton), std::vector<std::string>{});
    std::ostringstream header, root, bone, dof, name;
    BaASFWriteHeader(s, header);
    BaASFWriteRoot(*s.roots[0], root, s);
    BaASFWriteBone(*s.bones[0], bone, s);
    // Entry 0 is rx, so the DOF name writer must give "rx".
    BaASFWriteDof(dof, s.bones[0]->dofs.entries[0]);
    BaASFWriteDofName(name, s.bones[0]->dofs.entries[0].code);
    EXPECT_EQ(name.str(), "rx");
    EXPECT_NE(header.str().find(":units"), std::string::npos);
    EXPECT_NE(bone.str().find("limits"), std::string::npos);

    // Drops the first written line and appends ":bonedata", so the reader gets only the root's
    // body and stops at the next section.
    std::istringstream rootText(root.str().substr(root.str().find('\n') + 1) + ":bonedata\n");
    BaASFTokenizer tok(rootText);
    tok.version = 2.1f;
    // Marks the section keyword as already read, matching the line dropped above.
    tok.sectionOpen = true;
    BaASFRoot back;
    asftest::Posted p;
    BaASFReadRoot(tok, s, back);
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    // A root read back from its own written text must have as many DOFs as the root it came from.
    EXPECT_EQ(back.dofs.entries.size(), s.roots[0]->dofs.entries.size());

    std::istringstream dofText(" rx ry\n");
    BaASFTokenizer dofTok(dofText);
    BaASFDofList list;
    // Scratch space for the DOF reader, sized by the tokenizer's own constant.
    char buffer[BaASFTokenizer::kBufferSize];
    // " rx ry" must give two entries.
    BaASFReadDofs(dofTok, list, buffer);
    EXPECT_EQ(list.entries.size(), 2u);

    BaASFConstList consts;
    auto c = std::make_unique<BaASFStrConst>();
    c->name = "k";
    c->value = "v";
    consts.push_back(std::move(c));
    BaASFAttrList attrs;
    attrs.push_back(std::make_unique<BaASFAttr>());
    attrs.back()->name = "w";
    std::ostringstream constText, attrText;
    // The constant and attribute writers are checked only for containing their names.
    BaASFWriteConsts(constText, consts);
    BaASFWriteAttrs(attrText, attrs);
    EXPECT_NE(constText.str().find('k'), std::string::npos);
    EXPECT_NE(attrText.str().find('w'), std::string::npos);
}

TEST_F(Interfaces, TokenizerWordsAndBlanks) {
    // A blank line lies between "two" and "three", so the reads must step over two line ends.
    std::istringstream in("  one two\n\n  three\n");
    BaASFTokenizer tok(in);
    char buf[16];
    EXPECT_FALSE(tok.skipBlanks(true));  // no line end passed
    tok.readWord(buf, sizeof buf);
    EXPECT_STREQ(buf, "one");
    // "two" is on the same line as "one"; the next call must skip both line ends before it reaches
    // "three".
    EXPECT_EQ(tok.readTokenSkipLineEnds(buf, sizeof buf), BaASFTokenKind::Word);
    EXPECT_STREQ(buf, "two");
    EXPECT_EQ(tok.readTokenSkipLineEnds(buf, sizeof buf), BaASFTokenKind::Word);
    EXPECT_STREQ(buf, "three");
}

TEST_F(Interfaces, AsfScaleTextHelpers) {
    std::istringstream in("1 2 \"a b\"\nnext\n");
    BaASFTokenizer tok(in);
    // Only the first line is read. The quoted "a b" stays one token and keeps its quotes.
    std::vector<BtStr> tokens = BaAMCReadLineTokens(tok);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2], "\"a b\"");

    // The leading number is taken and the trailing x is ignored, giving 2.5.
    EXPECT_EQ(BaAMCParseSectionFloat(BtStr("2.5x"), BtStr("factor"), BtStr("asf-scale")), 2.5f);
    asftest::Posted p;
    // No leading number gives 0 and posts two messages: a general one, then one naming the value,
    // field and section.
    EXPECT_EQ(BaAMCParseSectionFloat(BtStr("x"), BtStr("factor"), BtStr("asf-scale")), 0.0f);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"Invalid number.",
                                                   "Invalid value 'x' for factor in :asf-scale section."}));
    // Cleared so these expected messages do not stay in the global list.
    BtGlobalMessages.clear();

    // The names come out sorted, so b a joins as "a b".
    EXPECT_EQ(BaAMCJoinNames({BtStr("b"), BtStr("a")}), "a b");
}

TEST_F(Interfaces, ConstantTextHelpers) {
    // A quoted string with an escaped quote inside. The read keeps the outer quotes and the
    // backslash.
    std::istringstream in("  \"a\\\"b\" rest");
    BtStr quoted;
    BaAMCReadQuotedString(in, quoted);
    EXPECT_EQ(quoted, "\"a\\\"b\"");

    BtStr text("1 2.5 -3 tail");
    float x = 0, y = 0, z = 0;
    // Takes three numbers from the front of text and leaves the rest, "tail", in it.
    BaAMCReadVector(text, &x, &y, &z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2.5f);
    EXPECT_EQ(z, -3);
    EXPECT_EQ(text, "tail");

    // The two "m" constants differ only in bone and form one line "m 2 a b". The "s" constant with
    // text "x" writes its own line.
    std::vector<BaAMCConstant*> constants = {BaAMCMakeConstant("m", BtStr(), "a", 2),
                                             BaAMCMakeConstant("m", BtStr(), "b", 2),
                                             BaAMCMakeConstant("s", "x", "a", 0)};
    std::vector<BaAMCConstantGroup> groups;
    BaAMCGroupConstants(groups, constants);
    ASSERT_EQ(groups.size(), 2u);
    std::ostringstream out;
    for (const BaAMCConstantGroup& g : groups) BaAMCWriteConstantGroup(out, g);
    EXPECT_EQ(out.str(), "  m 2 a b\n  s \"x\" a\n");
    // The caller made these constants with BaAMCMakeConstant and deletes them itself.
    for (BaAMCConstant* c : constants) delete c;

    BaAMCHeader h;
    h.constants.push_back(BaAMCMakeConstant("m", BtStr(), "a", 1));
    h.constantOverrides.push_back(BaAMCMakeConstant("m", BtStr(), "b", 1));
    std::vector<BtStr> bones;
    // Only bones named by overrides are collected: b, not a.
    h.constantOverrideBones(bones);
    EXPECT_EQ(bones, std::vector<BtStr>{BtStr("b")});
    // Both lists must be empty after their delete calls.
    h.deleteConstants();
    h.deleteConstantOverrides();
    EXPECT_TRUE(h.constants.empty() && h.constantOverrides.empty());
}

TEST_F(Interfaces, SamplesAndValues) {
    BaAMCSample a, b;
    a.number = 1;
    b.number = 2;
    // Orders samples by number, giving -1, 1 or 0.
    EXPECT_EQ(a.compareNumber(b), -1);
    EXPECT_EQ(b.compareNumber(a), 1);
    EXPECT_EQ(a.compareNumber(a), 0);

    BaAMCChannelValue v;
    v.type = BaAMCChannelValue::Double;
    v.value = INFINITY;
    // A Double value holding INFINITY counts as non-finite; 1 does not.
    EXPECT_TRUE(v.isNonFinite());
    v.value = 1;
    EXPECT_FALSE(v.isNonFinite());

    asftest::Scratch dir;
    const std::string path = dir.path("two.amc");
    // The file holds two samples, but readFirstSample must stop after the first one, without
    // messages.
    std::ofstream(path) << ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1\n2\nroot 2\n";
    std::ifstream file(path);
    BaAMCMotion m;
    asftest::Posted p;
    // The scratch folder itself serves as the base directory.
    m.readFirstSample(file, BtStr(dir.path("").c_str()));
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    EXPECT_EQ(m.samples.count, 1);
}

TEST_F(Interfaces, HeaderLoadsItsReferences) {
    asftest::Scratch dir;
    const std::string asf = dir.path("s.asf");
    std::ofstream(asf) << kSkeleton;
    BaAMCHeader h;
    // Version, path and reference text are set by hand, so loadReferences must build both
    // skeletons, each with the two bones of kSkeleton.
    h.version = 2.1f;
    h.asfPath = asf.c_str();
    h.asfReferenceText = kSkeleton;
    asftest::Posted p;
    h.loadReferences();
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    ASSERT_TRUE(h.asfSkeleton && h.referenceSkeleton);
    EXPECT_EQ(h.asfSkeleton->bones.size(), 2u);
    EXPECT_EQ(h.referenceSkeleton->bones.size(), 2u);
}

}  // namespace interfaces_test
