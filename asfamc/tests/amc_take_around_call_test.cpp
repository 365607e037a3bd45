// A take as a pipeline handles it, around each call: a motion beside its skeleton (a
// relative :asf, an embedded reference with a relative skin) saved into another folder
// reached through a link; sample numbers from 86 400 up to the top of the int range;
// values that must come back exactly; the first samples of a thinned take; scalings of a
// long chain made with an earlier, unrelated error on the list.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_file.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/asf_scale_to_scalings.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using asftest::Posted;
using asftest::Scratch;

namespace {

using Strings = std::vector<std::string>;

const char* const kSkeletonBody =
    ":name take\n:units\n  mass kg\n  length in\n  angle deg\n"
    ":root\n  name root\n  axis zyx\n  order tx ty tz rx ry rz\n  position 10 20 30\n"
    "  orientation 30 40 50\n"
    ":bonedata\n"
    "  begin\n    id 1\n    name lfemur\n    direction 0 -1 0\n    length 7\n    axis 0 0 20 xyz\n"
    "    dof rx ry rz\n  end\n"
    ":hierarchy\n  begin\n    root lfemur\n  end\n";

void put(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string written(const BaAMCMotion& m) { return asftest::WrittenMotion(m); }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class TakeAroundCall : public AsfTest {};

TEST_F(TakeAroundCall, TakeBesideItsSkeletonSavedIntoALinkedFolderAndReadBack) {
    Scratch dir;
    std::filesystem::create_directory(dir.path("shoot"));
    std::filesystem::create_directory(dir.path("real"));
    std::filesystem::create_directory_symlink(dir.path("real"), dir.path("linked"));
    put(dir.path("shoot/take.asf"), std::string(":version 2.1\n") + kSkeletonBody);
    const std::string reference =
        std::string(":version 2.1\n:skin\n  begin\n    name body\n    path body.obj\n  end\n") + kSkeletonBody;
    const char* exact[] = {"0.30000000000000004", "1e-310", "-0", "1.7976931348623157e308", "0.1",
                           "123456.78901234567", "4.9e-324", "86400.5"};
    std::string values;
    for (const char* v : exact) values += std::string(" ") + v;
    put(dir.path("shoot/take.amc"), ":version 2.1\n:asf take.asf\n:fully-specified\n:asf-reference-begin\n" +
                                        reference + ":asf-reference-end\n:samples\n" +
                                        "86400\nroot" + values + "\nlfemur 1 2 3\n" +
                                        "2147483646\nroot 1 2 3 4 5 6\nlfemur 1 2 3\n" +
                                        "2147483647\nroot 1 2 3 4 5 6\nlfemur 1 2 3\n");
    const std::string skeletonPath = dir.path("shoot/take.asf");
    const std::string skinPath = dir.path("shoot/body.obj");

    BtError("earlier");
    BaAMCMotion m;
    {
        Posted p;
        BaAMCLoad(m, dir.path("shoot/take.amc").c_str());
        ASSERT_EQ(p.texts(), Strings{});
    }
    ASSERT_EQ(m.samples.count, 3);
    EXPECT_EQ(m.samples.data[0].number, 86400);
    EXPECT_EQ(m.samples.data[2].number, INT_MAX);
    for (size_t i = 0; i < std::size(exact); ++i)
        EXPECT_TRUE(sameBits(m.samples.data[0].groups.data[0].values.data[i].value, std::strtod(exact[i], nullptr)))
            << exact[i];
    EXPECT_STREQ(m.asfPath.c_str(), skeletonPath.c_str());
    ASSERT_TRUE(m.asfSkeleton);
    ASSERT_TRUE(m.referenceSkeleton);
    EXPECT_STREQ(m.referenceSkeleton->skins.front()->path.name.c_str(), skinPath.c_str());

    // Saved into another folder, reached through a link, with an earlier error on the list
    // the save is given: the skeleton and the skin it names are still those beside the take.
    const BaAMCMotion back = asftest::SavedUnderAnEarlierErrorAndLoaded(m, dir.path("linked/take.amc"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("linked")));
    EXPECT_EQ(written(back), written(m));
    EXPECT_STREQ(back.asfPath.c_str(), skeletonPath.c_str());
    ASSERT_TRUE(back.asfSkeleton);
    ASSERT_TRUE(back.referenceSkeleton);
    EXPECT_STREQ(back.referenceSkeleton->skins.front()->path.name.c_str(), skinPath.c_str());
    for (size_t i = 0; i < std::size(exact); ++i)
        EXPECT_TRUE(sameBits(back.samples.data[0].groups.data[0].values.data[i].value,
                             m.samples.data[0].groups.data[0].values.data[i].value))
            << exact[i];
    EXPECT_EQ(back.samples.data[2].number, INT_MAX);

    // The header alone, from the linked folder.
    BaAMCHeader h;
    {
        Posted p;
        EXPECT_TRUE(BaAMCLoadHeader(dir.path("linked/take.amc").c_str(), &h, false));
        EXPECT_EQ(p.texts(), Strings{});
    }
    EXPECT_STREQ(h.asfPath.c_str(), skeletonPath.c_str());
    EXPECT_TRUE(h.asfSkeleton);
}

// The first samples of a take numbered from 86 400, each alone and thinned: the count is
// reached in the numbers the thinning keeps.
TEST_F(TakeAroundCall, FirstSamplesOfAThinnedTakeKeepTheirNumbers) {
    std::string text = ":version 2.1\n:fully-specified\n:samples\n";
    for (int i = 0; i < 30; ++i) text += std::to_string(86400 + i) + "\nroot " + std::to_string(i) + " 2 3 4 5 6\n";
    struct Case {
        int maxSamples;
        float drop;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {1, 0.0f, {86400}},
        {1, 0.9f, {86400}},
        {5, 0.0f, {86400, 86401, 86402, 86403, 86404}},
        {5, 0.5f, {86400, 86402, 86404, 86406, 86408}},
        {5, 0.9f, {86400, 86410, 86420}},
        {0, 0.9f, {86400, 86410, 86420}},
    };
    BtError("earlier");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxSamples << " " << c.drop);
        BaAMCMotion m;
        Posted p;
        std::istringstream in(text);
        m.read(in, BtStr("/base"), c.maxSamples, c.drop);
        EXPECT_EQ(p.texts(), Strings{});
        std::vector<int> numbers;
        for (int i = 0; i < m.samples.count; ++i) {
            numbers.push_back(m.samples.data[i].number);
            EXPECT_DOUBLE_EQ(m.samples.data[i].groups.data[0].values.data[0].value, numbers.back() - 86400);
        }
        EXPECT_EQ(numbers, c.numbers);
    }
    BaAMCMotion first;
    Posted p;
    std::istringstream in(text);
    first.readFirstSample(in, BtStr("/base"));
    EXPECT_EQ(p.texts(), Strings{});
    ASSERT_EQ(first.samples.count, 1);
    EXPECT_EQ(first.samples.data[0].number, 86400);
}

// Scalings for a chain of many bones, with an unrelated error already on the list and a
// scaling the caller already had and holds: the held one stays where it was, every other
// body gets its scaling, and the scale of the first bone reaches the last.
TEST_F(TakeAroundCall, ScalingsOfALongChainWithAnEarlierErrorAndAHeldScaling) {
    const int n = 5000;
    std::string t = ":version 2.1\n:name chain\n:units\n  mass kg\n  length in\n  angle deg\n"
                    ":root\n  name root\n  axis xyz\n  order tx ty tz rx ry rz\n  position 1 2 3\n"
                    "  orientation 0 0 0\n:bonedata\n";
    for (int i = 1; i <= n; ++i)
        t += "  begin\n    id " + std::to_string(i) + "\n    name b" + std::to_string(i) +
             "\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n    dof rx\n  end\n";
    t += ":hierarchy\n  begin\n    root b1\n";
    for (int i = 1; i < n; ++i) t += "    b" + std::to_string(i) + " b" + std::to_string(i + 1) + "\n";
    t += "  end\n";
    BaASFSkeleton skeleton;
    {
        Posted p;
        std::istringstream in(t);
        skeleton.read(in, BtStr("/base"));
        ASSERT_EQ(p.texts(), Strings{});
    }
    BaAMCASFScaleSet section;
    BaAMCASFScale record;
    record.name = "b1";
    record.operations.push_back(new BaAMCASFScale::UniformFactor(2));
    section.scales.push_back(record);

    BaBodyScalingSet out;
    BaBodyScaling had;
    had.bodyId = 5;
    had.otoCorrection = BtPoint(7, 7, 7);
    ASSERT_TRUE(out.add(had));
    const BaBodyScaling* held = out.scaling(5);
    BtError("earlier");
    {
        Posted p;
        BaASFScaleToBodyScalings(out, std::vector<BaAMCASFScaleSet>{section}, skeleton);
        EXPECT_EQ(p.texts(), Strings{"There is already a body scaling for body 5."});
    }
    EXPECT_EQ(out.scaling(5), held);
    EXPECT_FLOAT_EQ(held->otoCorrection.x, 7);
    for (int id = 1; id <= n; ++id) ASSERT_TRUE(out.hasScaling(id)) << id;
    // Each bone's origin is its parent's end, one unit up, scaled by the first bone's 2.
    const BaBodyScaling* last = out.scaling(n);
    EXPECT_FLOAT_EQ(last->otoCorrection.x, 0);
    EXPECT_FLOAT_EQ(last->otoCorrection.y, 2);
    EXPECT_FLOAT_EQ(last->otoCorrection.z, 0);
}

// A header read with the folder it came from given as written, relative to the working
// directory or not: the skin names of its embedded reference are joined to that folder
// exactly as its :asf path is, never to the working directory alone.
TEST_F(TakeAroundCall, ReferenceSkinsJoinedToTheFolderTheHeaderIsReadFrom) {
    Scratch dir;
    std::filesystem::create_directory(dir.path("shoot"));
    put(dir.path("shoot/take.asf"), std::string(":version 2.1\n") + kSkeletonBody);
    const std::string reference =
        std::string(":version 2.1\n:skin\n  begin\n    name body\n    path body.obj\n  end\n") + kSkeletonBody;
    const std::string header = ":version 2.1\n:asf take.asf\n:fully-specified\n:asf-reference-begin\n" + reference +
                               ":asf-reference-end\n:samples\n";
    const std::string skeletonPath = dir.path("shoot/take.asf");
    const std::string skinPath = dir.path("shoot/body.obj");
    // Back in the folder it started in however the test ends.
    struct InFolder {
        std::filesystem::path here = std::filesystem::current_path();
        explicit InFolder(const std::string& there) { std::filesystem::current_path(there); }
        ~InFolder() { std::filesystem::current_path(here); }
    } inScratch(dir.dir());
    BtError("earlier");
    for (const std::string& folder : {std::string("shoot"), std::string("./shoot/"), dir.path("shoot")}) {
        SCOPED_TRACE(folder);
        BaAMCHeader h;
        std::istringstream in(header);
        {
            Posted p;
            EXPECT_TRUE(BaAMCReadHeader(in, &h, BtStr(folder.c_str()), false));
            EXPECT_EQ(p.texts(), Strings{});
        }
        EXPECT_STREQ(h.asfPath.c_str(), skeletonPath.c_str());
        ASSERT_TRUE(h.referenceSkeleton);
        EXPECT_STREQ(h.referenceSkeleton->skins.front()->path.name.c_str(), skinPath.c_str());
        EXPECT_TRUE(h.baseDirectory.isNull());

        BaAMCMotion m;
        std::istringstream take(header + "86400\nroot 1 2 3 4 5 6\nlfemur 1 2 3\n");
        {
            Posted p;
            m.read(take, BtStr(folder.c_str()), 0, 0);
            EXPECT_EQ(p.texts(), Strings{});
        }
        ASSERT_TRUE(m.referenceSkeleton);
        EXPECT_STREQ(m.referenceSkeleton->skins.front()->path.name.c_str(), skinPath.c_str());
    }
}

// A take written by channel, numbered from 86 400, whose capture marks missing channels
// with the word "unknown" and holds words that begin like numbers (by channel words like any
// other): read, saved and read back the same, the words kept. By position they would read
// as other values, so they are refused there; a word that reads whole as a number is
// refused by channel too.
TEST_F(TakeAroundCall, ByChannelTakeWithUnknownWordsWrittenBack) {
    std::string text = ":version 2.2\n:fully-specified-by-channel\n:timecode-specification\n  ltc 24\n:samples\n";
    for (int i = 0; i < 3; ++i)
        text += std::to_string(86400 + i) + " 01:00:00:0" + std::to_string(i) + "\nroot tx=" + std::to_string(i) +
                " ty=0.1 tz=3 rx=unknown ry=\"a b\" rz=UNKNOWN\nlfemur rx=1e-310 ry=-0 rz=4.9e-324\n" +
                "ltibia a=12abc b=-inf c=nan d=.5x e=0x1A\n";
    BtError("earlier");
    BaAMCMotion m;
    {
        Posted p;
        std::istringstream in(text);
        m.read(in, BtStr("/base"), 0, 0);
        ASSERT_EQ(p.texts(), Strings{});
    }
    ASSERT_EQ(m.samples.count, 3);
    const BaAMCChannelValue& word = m.samples.data[2].groups.data[0].values.data[3];
    EXPECT_EQ(word.type, BaAMCChannelValue::Word);
    EXPECT_FALSE(word.unknown);
    EXPECT_STREQ(word.text.c_str(), "unknown");
    {
        BtMessageList messages;
        m.checkValues(messages);
        EXPECT_FALSE(BtHasError(messages));
    }
    const std::string once = written(m);
    BaAMCMotion back;
    {
        Posted p;
        std::istringstream in(once);
        back.read(in, BtStr("/base"), 0, 0);
        EXPECT_EQ(p.texts(), Strings{});
    }
    EXPECT_EQ(written(back), once);
    EXPECT_STREQ(back.samples.data[2].groups.data[0].values.data[5].text.c_str(), "UNKNOWN");
    EXPECT_EQ(back.samples.data[2].number, 86402);
    const char* words[] = {"12abc", "-inf", "nan", ".5x", "0x1A"};
    for (int i = 0; i < 5; ++i) {
        const BaAMCChannelValue& v = back.samples.data[1].groups.data[2].values.data[i];
        EXPECT_EQ(v.type, BaAMCChannelValue::Word) << words[i];
        EXPECT_STREQ(v.text.c_str(), words[i]);
    }

    // Words that would come back as numbers, by channel.
    for (const char* number : {"+5", "1e3", "-.5", "7"}) {
        SCOPED_TRACE(number);
        BaAMCMotion edited(m);
        edited.samples.data[0].groups.data[2].values.data[0].text = number;
        BtMessageList messages;
        std::ostringstream out;
        edited.write(out, messages);
        EXPECT_TRUE(BtHasError(messages));
    }

    // By position the word would come back as a value not known: refused.
    m.dataFormat = BaAMCHeader::FullySpecified;
    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    EXPECT_TRUE(BtHasError(messages));
}

}  // namespace
