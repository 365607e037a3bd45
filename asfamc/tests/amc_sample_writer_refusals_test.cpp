// The sample writers refuse what the sample reader would not give back the same: by-position
// texts that a quote or backslash would cut short, and meta tags that do not parse back or
// would break the line; and a sample read again as a motion's first sample keeps nothing of
// the table it was read with before.
#include <climits>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_file.h"
#include "asfamc/amc_sample_text.h"
#include "asfamc/tests/asf_test_util.h"

namespace amc_sample_writer_refusals {

using asftest::AsfTest;
using V = BaAMCChannelValue;

class AmcSampleWriterRefusals : public AsfTest {};

BaAMCHeader header22() {
    BaAMCHeader h;
    h.version = 2.2f;
    return h;
}

V text(const char* t) {
    V v;
    v.type = V::String;
    v.text = t;
    return v;
}

// By position a text is written between quotes as it is: a quote after an even run of
// backslashes ends it early, a final odd run escapes the closing quote.
TEST_F(AmcSampleWriterRefusals, ByPositionTexts) {
    struct Case {
        const char* text;
        bool refused;
    } cases[] = {
        {"a\" \"b", true},  // would read back as two texts
        {"\"", true},
        {"a\\", true},  // the closing quote escaped
        {"a\\\\\" x", true},
        {"a\\\\", false},
        {"a\\\"b", false},
        {"", false},
        {"two words", false},
    };
    const BaAMCHeader h = header22();
    const BtStr name("bone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaAMCDOFGroup g;
        g.name = &name;
        g.values.append(text(c.text));

        BtMessageList valueMessages;
        std::ostringstream valueOut;
        BaAMCWriteChannelValue(valueOut, g.values.data[0], valueMessages);
        EXPECT_EQ(valueOut.fail(), c.refused);
        EXPECT_EQ(BtHasError(valueMessages), c.refused);

        BtMessageList messages;
        std::ostringstream out;
        g.write(out, h, messages);
        EXPECT_EQ(out.fail(), c.refused);
        EXPECT_EQ(BtHasError(messages), c.refused);
        if (c.refused) continue;
        // The values after the name read back as the same text.
        std::istringstream in(out.str().substr(name.length() + 1) + "\n");
        BaAMCDOFGroup back;
        back.readValues(in, h);
        EXPECT_FALSE(BtHasGlobalError());
        ASSERT_EQ(back.values.count, 1);
        EXPECT_EQ(back.values.data[0].type, V::String);
        EXPECT_EQ(back.values.data[0].text, BtStr(c.text));
    }
}

// By position, a word that reads as an infinity or NaN makes the reader refuse the line;
// by channel such a word reads back as a word.
TEST_F(AmcSampleWriterRefusals, WordsThatReadAsNumbers) {
    BaAMCHeader byChannel = header22();
    byChannel.dataFormat = BaAMCHeader::FullySpecifiedByChannel;
    const BaAMCHeader byPosition = header22();
    const BtStr name("bone");
    struct Case {
        const char* word;
        bool nonFinite;
    } cases[] = {{"inf", true},  {"INF", true}, {"nan", true},   {"NaN", true}, {"infinity", true},
                 {"nan(12)", true}, {"e5", false}, {"x1e5", false}, {"i", false}};
    for (const auto& [word, nonFinite] : cases) {
        for (const BaAMCHeader* h : std::initializer_list<const BaAMCHeader*>{&byPosition, &byChannel}) {
            const bool refused = nonFinite && h == &byPosition;
            SCOPED_TRACE(std::string(word) + (h == &byPosition ? " by position" : " by channel"));
            BaAMCDOFGroup g;
            g.name = &name;
            V v;
            v.type = V::Word;
            v.text = word;
            v.name = "k";
            g.values.append(v);

            BtMessageList checked;
            g.checkValues(*h, checked);
            EXPECT_EQ(BtHasError(checked), refused);
            BtMessageList messages;
            std::ostringstream out;
            g.write(out, *h, messages);
            EXPECT_EQ(out.fail(), refused);
            if (refused) continue;
            std::istringstream in(out.str().substr(name.length() + 1) + "\n");
            BaAMCDOFGroup back;
            back.readValues(in, *h);
            EXPECT_FALSE(BtHasGlobalError());
            ASSERT_EQ(back.values.count, 1);
            EXPECT_EQ(back.values.data[0].type, V::Word);
            EXPECT_EQ(back.values.data[0].text, BtStr(word));
        }
    }
}

// A sample with one group and the given meta tag.
BaAMCSample sampleWithMeta(const BaAMCDOFGroupNames& names, const char* tag, const char* value) {
    BaAMCSample s;
    s.number = 1;
    s.setGroupCount(1);
    s.groups.data[0].values.append(V());
    s.attachNames(names);
    s.meta.setTag(tag, value);
    return s;
}

TEST_F(AmcSampleWriterRefusals, MetaTags) {
    struct Case {
        const char* tag;
        const char* value;
        bool refused;
    } cases[] = {
        {"a", "x\ny", true},  // the second line would be read as a group
        {"a", "x\ry", false},  // inside the quotes, not at the line's end
        {"a b", "v", true},
        {"a\"b", "v", false},  // the tag ends at its blank
        {"\"", "", true},
        {"a", "v", false},
        {"a", "q\"q", false},
        {"a", "b\\", false},
        {"a", "", false},
        {"#", "v", true},  // a "#" outside quotes starts a comment on the line
        {"a#b", "v", true},
        {":x", "# y", false},
        {"a", "\xe9", false},
    };
    const BaAMCHeader h = header22();
    BaAMCDOFGroupNames names;
    names.add("root");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " / " + c.value);
        BaAMCSample s = sampleWithMeta(names, c.tag, c.value);

        BtMessageList checked;
        s.checkValues(h, checked);
        EXPECT_EQ(BtHasError(checked), c.refused);

        BtMessageList messages;
        std::ostringstream out;
        s.write(out, h, messages);
        EXPECT_EQ(out.fail(), c.refused);
        EXPECT_EQ(BtHasError(messages), c.refused);
        if (c.refused) continue;
        std::istringstream in(out.str());
        BaAMCSample back;
        back.read(in, h, names, nullptr);
        EXPECT_FALSE(BtHasGlobalError());
        EXPECT_EQ(back.meta, s.meta);
        EXPECT_EQ(back.groups.count, 1);
    }
}

// The motion writer refuses such a motion before it writes anything.
TEST_F(AmcSampleWriterRefusals, MotionWithUnreadableMeta) {
    BaAMCMotion m;
    m.version = 2.2f;
    m.setGroupNames(std::vector<BtStr>{BtStr("root")});
    BaAMCSample* s = m.appendSample(1);
    s->setGroupCount(1);
    s->groups.data[0].values.append(V());
    s->meta.setTag("a", "x\ny");
    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(BtHasError(messages));
    EXPECT_EQ(out.str(), "");
}

// A sample number below 1 is refused by the reader, so the writer does not write it.
TEST_F(AmcSampleWriterRefusals, SampleNumbers) {
    const BaAMCHeader h = header22();
    BaAMCDOFGroupNames names;
    names.add("root");
    for (int number : {0, -1, INT_MIN, 1, INT_MAX}) {
        SCOPED_TRACE(number);
        BaAMCSample s;
        s.number = number;
        s.setGroupCount(1);
        s.attachNames(names);
        BtMessageList messages;
        std::ostringstream out;
        s.write(out, h, messages);
        EXPECT_EQ(out.fail(), number < 1);
        EXPECT_EQ(BtHasError(messages), number < 1);
        if (number < 1) {
            EXPECT_EQ(out.str(), "");
            continue;
        }
        std::istringstream in(out.str());
        BaAMCSample back;
        back.read(in, h, names, nullptr);
        EXPECT_FALSE(BtHasGlobalError());
        EXPECT_EQ(back.number, number);
    }
}

// Read first with one table, then again as the first sample of a new one: the groups name
// nothing until the new table is attached, and then its names.
TEST_F(AmcSampleWriterRefusals, ReadAgainAsAFirstSample) {
    const BaAMCHeader h = header22();
    BaAMCSample s;
    {
        auto old = std::make_unique<BaAMCDOFGroupNames>();
        old->add("root");
        std::istringstream in("1\nroot 1 2\n");
        s.read(in, h, *old, nullptr);
        ASSERT_FALSE(BtHasGlobalError());
        ASSERT_EQ(s.groups.count, 1);
        ASSERT_NE(s.groups.data[0].name, nullptr);
    }  // the old table is gone
    BaAMCDOFGroupNames names;
    std::istringstream in("2\nhip 3\n");
    s.read(in, h, names, nullptr);
    ASSERT_FALSE(BtHasGlobalError());
    ASSERT_EQ(s.groups.count, 1);
    EXPECT_EQ(s.groupNames, nullptr);
    EXPECT_EQ(s.groups.data[0].name, nullptr);
    BtMessageList unattached;
    std::ostringstream refused;
    s.write(refused, h, unattached);
    EXPECT_TRUE(refused.fail());  // no name to write

    s.attachNames(names);
    BtMessageList messages;
    std::ostringstream out;
    s.write(out, h, messages);
    EXPECT_FALSE(BtHasError(messages));
    EXPECT_EQ(out.str(), "2\nhip 3 \n");
}

}  // namespace amc_sample_writer_refusals
