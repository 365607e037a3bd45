// AMC motions: samples always point at their own motion's table, and the writer refuses the
// sample numbers its reader would refuse.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asfamc/amc_file.h"
#include "asfamc/amc_motion.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/message_list.h"

namespace amc_motion_attach_numbers {

using asftest::AsfTest;
using asftest::Posted;

const char* const kText =
    ":FULLY-SPECIFIED\n:DEGREES\n"
    "1\nroot 1 2 3 4 5 6\nlfemur 1 2 3\n"
    "2\nroot 1 2 3 4 5 6\nlfemur 1 2 3\n"
    "3\nroot 1 2 3 4 5 6\nlfemur 1 2 3\n";

std::unique_ptr<BaAMCMotion> readMotion() {
    auto m = std::make_unique<BaAMCMotion>();
    std::istringstream in(kText);
    m->read(in, BtStr("/base"), 0.0f);
    return m;
}

std::vector<std::string> texts(const BtMessageList& list) {
    std::vector<std::string> t;
    for (BtMessage* m = list.head(); m; m = m->older()) t.insert(t.begin(), m->text().c_str());
    return t;
}

class MotionAttach : public AsfTest {};

// Samples handed to a motion whose table is still empty point at that table, not at the
// motion they came from, which may be gone by the time they are used.
TEST_F(MotionAttach, SamplesFromAnotherMotionLeaveItsTable) {
    BaAMCMotion b;
    {
        std::unique_ptr<BaAMCMotion> a = readMotion();
        ASSERT_EQ(a->samples.count, 3);
        b.setSamples(a->samples);
    }
    ASSERT_EQ(b.samples.count, 3);
    for (int i = 0; i < b.samples.count; ++i) {
        const BaAMCSample& s = b.samples.data[i];
        EXPECT_EQ(s.groupNames, &b.groupNames);
        ASSERT_EQ(s.groups.count, 2);
        EXPECT_EQ(s.groups.data[0].name, nullptr);
        EXPECT_EQ(s.groups.data[1].name, nullptr);
        EXPECT_EQ(BaAMCGroupName(s, 0), nullptr);
    }
    EXPECT_EQ(b.samples.data[0].findGroup("root"), nullptr);
    // Naming the groups afterwards attaches them as usual.
    b.setGroupNames(std::vector<BtStr>{BtStr("root"), BtStr("lfemur")});
    ASSERT_NE(b.samples.data[2].findGroup("LFEMUR"), nullptr);
    EXPECT_EQ(b.samples.data[2].findGroup("lfemur"), &b.samples.data[2].groups.data[1]);
    EXPECT_EQ(*b.samples.data[2].groups.data[1].name, BtStr("lfemur"));
}

// A table shorter than a sample's groups leaves the extra groups without a name rather than
// with the name of a table they were attached to before.
TEST_F(MotionAttach, GroupsBeyondTheTableLoseTheirOldNames) {
    std::unique_ptr<BaAMCMotion> a = readMotion();
    BaAMCSample s = a->samples.data[0];
    BaAMCDOFGroupNames shorter;
    shorter.set(std::vector<BtStr>{BtStr("root")});
    s.attachNames(shorter);
    EXPECT_EQ(s.groups.data[0].name, &shorter.names[0]);
    EXPECT_EQ(s.groups.data[1].name, nullptr);
    EXPECT_EQ(s.groupNames, &shorter);
}

// Emptying the table through either form of setGroupNames leaves no group pointing at the
// names it held, which are gone.
TEST_F(MotionAttach, EmptiedTableLeavesNoOldNames) {
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        std::unique_ptr<BaAMCMotion> m = readMotion();
        if (form == 0)
            m->setGroupNames(std::vector<BtStr>{});
        else
            m->setGroupNames(BtList<BtStr>{});
        for (int i = 0; i < m->samples.count; ++i) {
            const BaAMCSample& s = m->samples.data[i];
            EXPECT_EQ(s.groupNames, &m->groupNames);
            for (int g = 0; g < s.groups.count; ++g) {
                EXPECT_EQ(s.groups.data[g].name, nullptr);
                EXPECT_EQ(BaAMCGroupName(s, g), nullptr);
            }
        }
        BtMessageList messages;
        std::ostringstream out;
        m->write(out, messages);
        EXPECT_TRUE(BtHasError(messages));
    }
}

class MotionWriteNumbers : public AsfTest {};

// What the reader refuses is refused before anything is written, with the reader's words,
// and a save leaves an existing file as it was.
TEST_F(MotionWriteNumbers, NumbersTheReaderRefuses) {
    struct Row {
        int sample;
        int number;
        std::string message;
    };
    const Row rows[] = {
        {2, 2, "Sample 2 specified more than once."},
        {0, 3, "Sample 3 specified more than once."},
        {0, 0, "Invalid sample number \"0\". Sample numbers cannot be less than 1."},
        {1, -5, "Invalid sample number \"-5\". Sample numbers cannot be less than 1."},
        {2, -2147483647 - 1, "Invalid sample number \"-2147483648\". Sample numbers cannot be less than 1."},
    };
    asftest::Scratch dir;
    const std::string target = dir.path("keep.amc");
    {
        std::unique_ptr<BaAMCMotion> good = readMotion();
        BtMessageList messages;
        BaAMCSave(*good, target.c_str(), messages);
        ASSERT_EQ(texts(messages), std::vector<std::string>{});
    }
    const std::string before = asftest::fileText(target);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::unique_ptr<BaAMCMotion> m = readMotion();
        m->samples.data[row.sample].number = row.number;
        BtMessageList messages;
        std::ostringstream out;
        m->write(out, messages);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(texts(messages), std::vector<std::string>{row.message});

        BtMessageList saveMessages;
        BaAMCSave(*m, target.c_str(), saveMessages);
        EXPECT_EQ(texts(saveMessages),
                  (std::vector<std::string>{row.message, "Unable to write \"" + target + "\"."}));
        EXPECT_EQ(asftest::fileText(target), before);
    }
}

// Numbers out of order but distinct read back as they were written.
TEST_F(MotionWriteNumbers, DistinctNumbersInAnyOrderWrite) {
    std::unique_ptr<BaAMCMotion> m = readMotion();
    m->samples.data[0].number = 7;
    m->samples.data[2].number = 2147483647;
    BtMessageList messages;
    std::ostringstream out;
    m->write(out, messages);
    ASSERT_EQ(texts(messages), std::vector<std::string>{});
    BaAMCMotion back;
    Posted p;
    std::istringstream in(out.str());
    back.read(in, BtStr("/base"), 0.0f);
    EXPECT_EQ(p.texts(), std::vector<std::string>{});
    ASSERT_EQ(back.samples.count, 3);
    EXPECT_EQ(back.samples.data[0].number, 7);
    EXPECT_EQ(back.samples.data[1].number, 2);
    EXPECT_EQ(back.samples.data[2].number, 2147483647);
}

}  // namespace amc_motion_attach_numbers
