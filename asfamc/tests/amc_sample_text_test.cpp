// The sample section of AMC text: samples, timecodes, meta and comment lines, group values
// in both formats, continuations, skipping, the writers and the checks before saving.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

#include "asfamc/amc_file.h"
#include "asfamc/amc_sample_text.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using asftest::Posted;

namespace {

// Carries no version line, unlike the other two headers, and the Version11 test reads sample and
// group lines after it with one group per line and values by position.
const char* const kHeader11 = ":FULLY-SPECIFIED\n:DEGREES\n";
// Two timecode streams, ltc at 30 and vitc at 29.97 with drop frame, so every sample line of a
// text built on this header must carry exactly two timecode values after its number.
const char* const kHeader21 =
    ":version 2.1\n:fully-specified\n:timecode-specification\n  ltc 30 root\n  vitc 29.97df\n:samples\n";
// Without a timecode specification, sample lines hold only the number, and group lines hold
// name=value pairs because of the by-channel format.
const char* const kHeader22 = ":version 2.2\n:fully-specified-by-channel\n:samples\n";

// Reads a whole text; the messages the read posted.
std::vector<std::string> readMotion(BaAMCMotion& m, const std::string& text, int maxSamples = 0, float drop = 0) {
    // Created before the read, so the texts it returns are those posted by this read and not those
    // of an earlier one.
    Posted p;
    std::istringstream in(text);
    // With maxSamples and drop at zero every sample is kept; DroppingAndCaps shows what nonzero
    // caps and drop rates keep.
    m.read(in, BtStr("/base"), maxSamples, drop);
    return p.texts();
}

// When the writer refuses the motion before writing, the returned string is empty and the refusal
// is found only in `messages`.
std::string writeMotion(const BaAMCMotion& m, BtMessageList& messages) {
    std::ostringstream out;
    m.write(out, messages);
    return out.str();
}

std::vector<std::string> texts(const BtMessageList& list) {
    std::vector<std::string> t;
    // Each step follows older() from the head, and each text is inserted at the front, so the
    // vector comes out in the reverse of that walk: the message reached last is listed first.
    for (BtMessage* m = list.head(); m; m = m->older()) t.insert(t.begin(), m->text().c_str());
    return t;
}

const BaAMCChannelValue& value(const BaAMCMotion& m, int sample, int group, int index) {
    // There is no bounds check, so callers first assert the counts or rely on a read that posted
    // nothing.
    return m.samples.data[sample].groups.data[group].values.data[index];
}

std::string last(const std::vector<std::string>& t) {
    // Used only inside failure output, so an empty list yields an empty string rather than calling
    // back() on nothing.
    return t.empty() ? std::string() : t.back();
}

using Strings = std::vector<std::string>;

// A stream buffer without a buffer: every character comes through underflow and uflow,
// so the reader takes its character-by-character path for every line.
class UnbufferedText : public std::streambuf {
public:
    // Only a reference is kept, so the string must outlive the buffer; in readUnbuffered both live
    // inside the same call.
    explicit UnbufferedText(const std::string& text) : m_text(text) {}

protected:
    // No get area is ever set, so the stream has to come here for each character. underflow only
    // peeks at m_at, while uflow below consumes it, and at the end both return eof.
    int_type underflow() override {
        return m_at < m_text.size() ? traits_type::to_int_type(m_text[m_at]) : traits_type::eof();
    }
    int_type uflow() override {
        return m_at < m_text.size() ? traits_type::to_int_type(m_text[m_at++]) : traits_type::eof();
    }
    // The header reader puts a character back.
    int_type pbackfail(int_type c) override {
        // At position 0 nothing can be put back, so eof reports the failure. Otherwise the
        // position steps back one; the character passed in is not compared with the text.
        if (m_at == 0) return traits_type::eof();
        --m_at;
        return traits_type::not_eof(c);
    }

private:
    // A reference to the caller's string: the text itself is never copied into the buffer.
    const std::string& m_text;
    size_t m_at = 0;
};

// The messages of reading `text` from an unbuffered stream.
Strings readUnbuffered(BaAMCMotion& m, const std::string& text) {
    Posted p;
    UnbufferedText buffer(text);
    // The istream reads straight from the buffer above, so each line the reader takes goes through
    // underflow and uflow.
    std::istream in(&buffer);
    m.read(in, BtStr("/base"), 0, 0.0f);
    return p.texts();
}

// Same numbers, names and values in every sample.
void expectSameSamples(const BaAMCMotion& a, const BaAMCMotion& b, const std::string& what) {
    // Counts and the name table are asserted before indexing, so a mismatch stops the comparison
    // before it could read past the shorter array.
    ASSERT_EQ(a.samples.count, b.samples.count) << what;
    ASSERT_EQ(a.groupNames.names, b.groupNames.names) << what;
    for (int i = 0; i < a.samples.count; ++i) {
        const BaAMCSample& x = a.samples.data[i];
        const BaAMCSample& y = b.samples.data[i];
        ASSERT_EQ(x.number, y.number) << what;
        ASSERT_EQ(x.groups.count, y.groups.count) << what << " sample " << x.number;
        for (int g = 0; g < x.groups.count; ++g) {
            const BtDArray<BaAMCChannelValue>& u = x.groups.data[g].values;
            const BtDArray<BaAMCChannelValue>& v = y.groups.data[g].values;
            ASSERT_EQ(u.count, v.count) << what << " sample " << x.number << " group " << g;
            // Values are compared with BaAMCChannelValue's operator==, and the message names the
            // sample number, the group and the value index.
            for (int k = 0; k < u.count; ++k)
                EXPECT_TRUE(u.data[k] == v.data[k])
                    << what << " sample " << x.number << " group " << g << " value " << k;
        }
    }
}

}  // namespace

class AmcSampleText : public AsfTest {};

TEST_F(AmcSampleText, Version11SampleFillsGroupsAndTable) {
    BaAMCMotion m;
    // Sample 1 sets up the group table in the order its lines name the groups: root with six
    // values and lfemur with three.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) + "1\nroot 1 2 3 4 5 6\nlfemur 7 8.5 -9\n"), Strings{});
    ASSERT_EQ(m.samples.count, 1);
    EXPECT_EQ(m.samples.data[0].number, 1);
    ASSERT_EQ(m.groupNames.count(), 2);
    EXPECT_EQ(m.groupNames.names[1], "lfemur");
    EXPECT_EQ(m.samples.data[0].groups.data[0].values.count, 6);
    EXPECT_EQ(m.samples.data[0].groups.data[1].values.count, 3);
    // A by-position number with a fraction becomes a Double that holds the read value.
    EXPECT_EQ(value(m, 0, 1, 1).type, BaAMCChannelValue::Double);
    EXPECT_EQ(value(m, 0, 1, 1).value, 8.5);
    // The group's name points at the motion's table entry instead of holding a copy, which is why
    // the test compares addresses.
    EXPECT_EQ(m.samples.data[0].groups.data[1].name, &m.groupNames.names[1]);
}

// Each case is a body after kHeader11 and one message that must appear among those the read posts;
// other messages may come with it.
TEST_F(AmcSampleText, SampleErrors) {
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"1\nroot 1\n2\nhead 3\n", "Unexpected root/bone name \"head\" in sample 2."},
        {"0\nroot 1\n", "Invalid sample number \"0\". Sample numbers cannot be less than 1."},
        {"1\nroot 1\n-3\nroot 2\n", "Invalid sample number \"-3\". Sample numbers cannot be less than 1."},
        {"1\nroot 1\n2147483648\nroot 2\n", "Unable to read sample number."},
        {"99999999999\nroot 2\n", "Unable to read sample number."},
        {"x\n", "Unable to read sample number."},
        {"1\nroot 1\nROOT 2\n", "Root/bone name \"ROOT\" given more than once in sample 1."},
        {"1\nroot 1 nan\n", "Invalid floating point value (nan)."},
        {"1\nroot 1 -inf\n", "Invalid floating point value (inf)."},
        {"1\nroot 1e999\n", "Invalid floating point value (inf)."},
        {"1\nroot a\"b\n", "Unexpected '\"' encountered."},
        {"1\nroot \"open\n", "Expected ending double quote for string value."},
        {"1\nroot 1\n1\nroot 2\n", "Sample 1 specified more than once."},
        // A group that fails is named as the failing sample spells it.
        {"1\nroot 1\n2\nROOT nan\n", "Unable to read values for \"ROOT\", sample 2."},
        {"1\nroot 1\n2\nroot nan\n", "Unable to read values for \"root\", sample 2."},
        {"1\nRoot nan\n", "Unable to read values for \"Root\", sample 1."},
    };
    // Global messages are cleared first so the search sees only the messages of this case.
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAMCMotion m;
        Strings t = readMotion(m, std::string(kHeader11) + c.body);
        ASSERT_FALSE(t.empty()) << c.body;
        EXPECT_NE(std::find(t.begin(), t.end(), c.message), t.end()) << c.body << " gave " << last(t);
        // Any failure leaves the motion with no samples and no group names, even when sample 1 had
        // already been read before the failing line, as in the duplicate and later-sample cases.
        EXPECT_EQ(m.samples.count, 0) << c.body;
        EXPECT_EQ(m.groupNames.count(), 0) << c.body;
    }
}

TEST_F(AmcSampleText, LaterSampleAcceptsOtherCaseAndLeavesMissingGroupsEmpty) {
    BaAMCMotion m;
    // Sample 2 names only "HIP". It matches the table's "hip" without regard to case, and root's
    // slot in sample 2 stays present but empty.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) + "1\nroot 1\nhip 2\n2\nHIP 3\n"), Strings{});
    ASSERT_EQ(m.samples.count, 2);
    EXPECT_EQ(m.samples.data[1].groups.count, 2);
    EXPECT_EQ(m.samples.data[1].groups.data[0].values.count, 0);
    // HIP's value lands in group 1, hip's position in the table, and not in the order the line
    // gave.
    EXPECT_EQ(value(m, 1, 1, 0).value, 3);
}

TEST_F(AmcSampleText, ByPositionValueKinds) {
    BaAMCMotion m;
    // Ten values in all: 1.5, two spellings of unknown, a bare word, "a b", an empty string,
    // "x\"y", a\"b, +2 and 0x10. Everything after "#" is a comment and adds nothing.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) +
                                "1\nroot 1.5 unknown UnKnOwN word \"a b\" \"\" \"x\\\"y\" a\\\"b +2 0x10 # rest\n"),
              Strings{});
    const BaAMCChannelValue* v = m.samples.data[0].groups.data[0].values.data;
    ASSERT_EQ(m.samples.data[0].groups.data[0].values.count, 10);
    EXPECT_EQ(v[0].value, 1.5);
    // An unknown value keeps the Double type and sets only the unknown flag, whatever its letter
    // case.
    EXPECT_TRUE(v[1].unknown);
    EXPECT_EQ(v[1].type, BaAMCChannelValue::Double);
    EXPECT_TRUE(v[2].unknown);
    EXPECT_EQ(v[3].type, BaAMCChannelValue::Word);
    EXPECT_EQ(v[3].text, "word");
    EXPECT_EQ(v[4].type, BaAMCChannelValue::String);
    EXPECT_EQ(v[4].text, "a b");
    EXPECT_EQ(v[5].text, "");
    EXPECT_EQ(v[6].text, "x\\\"y");  // backslashes as written
    EXPECT_EQ(v[7].type, BaAMCChannelValue::Word);
    EXPECT_EQ(v[7].text, "a\\\"b");
    // By position "+2" reads as 2 and "0x10" as 16, even though BaAMCIsInteger, tested further
    // down, refuses "+1".
    EXPECT_EQ(v[8].value, 2);
    EXPECT_EQ(v[9].value, 16);
}

TEST_F(AmcSampleText, ContinuationsCommentsAndFinalLine) {
    BaAMCMotion m;
    // A continued line, a comment between groups, a CR LF line and a last line without end.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) + "1\nroot 1 2 \\\n3\r\n# note\nhip 4 \\\r\n5\n2\nroot 6\nhip 7 8"),
              Strings{});
    ASSERT_EQ(m.samples.count, 2);
    // "1 2 \\\n3" joins into one line of three values, and the CR before the LF does not become a
    // value of its own.
    EXPECT_EQ(m.samples.data[0].groups.data[0].values.count, 3);
    EXPECT_EQ(value(m, 0, 0, 2).value, 3);
    // The hip line continues across a CR LF end into "5", so hip has two values; the "# note" line
    // between the groups adds none.
    EXPECT_EQ(m.samples.data[0].groups.data[1].values.count, 2);
    EXPECT_EQ(m.samples.data[1].groups.data[1].values.count, 2);
    // The final line has no line end, yet it is still read: sample 2's hip gets 7 and 8.
    EXPECT_EQ(value(m, 1, 1, 1).value, 8);

    // A NUL byte separates values like a blank.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) + "1\nroot 1" + std::string(1, '\0') + "2\n"), Strings{});
    // m is read again, and sample 1's root now holds the two values that the NUL separates.
    EXPECT_EQ(m.samples.data[0].groups.data[0].values.count, 2);
}

TEST_F(AmcSampleText, DigitNameEndsSampleAndNoSamples) {
    BaAMCMotion m;
    // A header with nothing after ":samples" gives no messages and zero samples, and the version
    // still comes from the header.
    EXPECT_EQ(readMotion(m, std::string(kHeader21)), Strings{});
    EXPECT_EQ(m.samples.count, 0);
    EXPECT_EQ(m.version, 2.1f);
    // A name of digits is the next sample's number.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) + "1\nroot 1\n7 2\n"), Strings{});
    // Three samples come out: 1, then 7 from the position of a group name, then 2 from the rest of
    // that same line. Numbers may go down from one sample to the next.
    ASSERT_EQ(m.samples.count, 3);
    EXPECT_EQ(m.samples.data[1].number, 7);
    EXPECT_EQ(m.samples.data[2].number, 2);
}

TEST_F(AmcSampleText, TimecodesAndMeta) {
    BaAMCMotion m;
    // Sample 1 carries two timecodes and a trailing comment. The meta line gives it two tags, and
    // a comment line whose text begins ":" adds a third; the word after that tag posts nothing,
    // since only the three warnings below appear.
    Strings t = readMotion(m, std::string(kHeader21) +
                                  "1 10:00:00:29 01:02:03;04.5 # c\n"
                                  ":META take \"3\"  scene \"a b\"\n"
                                  "# :note \"hi\" garbage\n"
                                  "root 1\n"
                                  "2 10:00:00:30 --:--:--:--\nroot 2\n");
    // Only warnings are posted, and both samples survive. Sample 2's ltc has frame 30 at rate 30,
    // and its vitc "--:--:--:--" uses ":" in a stream whose drop frame is set.
    EXPECT_EQ(t, (Strings{"Timecode sample values were adjusted to conform to their specification's frame rates.",
                          "Incorrect drop frame indicator in timecode value.",
                          "Improper timecode values were modified for the following timecode specs: vitc"}));
    ASSERT_EQ(m.samples.count, 2);
    const BaAMCSample& s = m.samples.data[0];
    ASSERT_EQ(s.timecodes.size(), 2u);
    BtStr text;
    s.timecodes[0].toString(text);
    EXPECT_EQ(text, "10:00:00:29");
    s.timecodes[1].toString(text);
    // The fraction .5 is printed with four digits, and the ";" separator shows that drop frame is
    // set.
    EXPECT_EQ(text, "01:02:03;04.5000");
    EXPECT_EQ(s.meta.getTag(BtStr("take")), "3");
    EXPECT_EQ(s.meta.getTag(BtStr("scene")), "a b");
    EXPECT_EQ(s.meta.getTag(BtStr("note")), "hi");
    m.samples.data[1].timecodes[0].toString(text);
    EXPECT_EQ(text, "10:00:00:29");  // frame 30 at rate 30 lowered to the last frame
    // "--:--:--:--" reads as a value that is not known, rather than as an error.
    EXPECT_TRUE(m.samples.data[1].timecodes[1].unknown);
}

// A drop-frame label that drop-frame counting skips (frames 0 and 1 of a minute that is not
// a tenth one) moves to the minute's first frame, with the warning of a frame beyond the
// rate. The stream's drop frame decides, not the value's separator: kHeader21's ltc runs at
// 30 without drop frame, so its values written with ";" keep their frames.
TEST_F(AmcSampleText, SkippedDropFrameLabelsMoveToTheMinutesFirstFrame) {
    // The warning that is expected exactly when a label is moved.
    const std::string adjusted = "Timecode sample values were adjusted to conform to their specification's frame rates.";
    struct Case {
        const char* line;
        const char* ltc;
        const char* vitc;
        bool warned;
    } cases[] = {
        {"00:01:00:00 00:01:00;00", "00:01:00:00", "00:01:00;02", true},
        {"00:01:00:01 00:59:00;01.5", "00:01:00:01", "00:59:00;02.5000", true},
        {"00:01:00;01 00:01:00;02", "00:01:00:01", "00:01:00;02", false},
        {"00:01:00:00 00:02:00:01", "00:01:00:00", "00:02:00;02", true},  // ":" in a drop-frame stream
        {"23:59:59:29 23:59:59;29", "23:59:59:29", "23:59:59;29", false},
        {"00:00:00:00 00:00:00;00", "00:00:00:00", "00:00:00;00", false},
        {"00:10:00:00 00:10:00;01", "00:10:00:00", "00:10:00;01", false},
        {"00:01:01:00 00:01:01;00", "00:01:01:00", "00:01:01;00", false},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAMCMotion m;
        // The sample number 86400 checks that large numbers are kept as written.
        Strings t = readMotion(m, std::string(kHeader21) + "86400 " + c.line + "\nroot 1\n");
        EXPECT_EQ(std::find(t.begin(), t.end(), adjusted) != t.end(), c.warned) << c.line;
        // Moving a label is only a warning, so the sample survives.
        EXPECT_FALSE(BtHasError(BtGlobalMessages)) << c.line;
        ASSERT_EQ(m.samples.count, 1) << c.line;
        EXPECT_EQ(m.samples.data[0].number, 86400);
        BtStr ltc, vitc;
        m.samples.data[0].timecodes.at(0).toString(ltc);
        m.samples.data[0].timecodes.at(1).toString(vitc);
        EXPECT_EQ(ltc, c.ltc) << c.line;
        EXPECT_EQ(vitc, c.vitc) << c.line;
    }
    // A stream whose drop frame is not known: the value's separator decides.
    for (auto [line, want] : {std::pair{"00:01:00;00", "00:01:00;02"}, {"00:01:00:00", "00:01:00:00"}}) {
        BtGlobalMessages.clear();
        BaAMCMotion m;
        // The ltc stream gives no drop frame, so the separator written in each value decides
        // whether drop-frame skipping applies.
        readMotion(m, std::string(":version 2.2\n:fully-specified\n:timecode-specification\n  ltc 29.97--\n"
                                  ":samples\n1 ") +
                          line + "\nroot 1\n");
        ASSERT_EQ(m.samples.count, 1) << line;
        BtStr text;
        m.samples.data[0].timecodes.at(0).toString(text);
        EXPECT_EQ(text, want) << line;
    }
}

TEST_F(AmcSampleText, TimecodeErrors) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"1 10:00:00:00 10:00:00:00 10:00:00:00", "Too many timecode streams specified for sample 1."},
        {"1 10:00:00:00", "Expecting timecode stream \"vitc\" value for sample 1."},
        {"1 24:00:00:00 10:00:00:00", "Invalid value \"24:00:00:00\" for timecode."},
        {"1 10:00:00 10:00:00:00", "Invalid value \"10:00:00\" for timecode."},
        {"1 --:--:--:--.5 10:00:00:00", "Invalid value \"--:--:--:--.5\" for timecode."},
        {"1 10:00:00:00.5x 10:00:00:00", "Invalid value \"10:00:00:00.5x\" for timecode."},
    };
    // Three values are too many for kHeader21's two streams, and one is too few. Hour 24, a value
    // missing a field, an unknown value with a fraction, and trailing letters are all invalid.
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAMCMotion m;
        Strings t = readMotion(m, std::string(kHeader21) + c.line + "\nroot 1\n");
        EXPECT_NE(std::find(t.begin(), t.end(), c.message), t.end()) << c.line << " gave " << last(t);
        // The specific message is followed by "Unable to read sample." as the last message posted.
        EXPECT_EQ(last(t), "Unable to read sample.") << c.line;
    }
}

TEST_F(AmcSampleText, ByChannelPairs) {
    BaAMCMotion m;
    // Six pairs are read. Blanks may surround "=", and names may contain "." and ":". The quoted s
    // is unescaped to q"\, u=unknown becomes a Word, and n=1.5abc becomes the word "1.5abc".
    EXPECT_EQ(readMotion(m, std::string(kHeader22) +
                                "1\nroot tx=1 ty = 2 a.b:c=word s=\"q\\\"\\\\\" u=unknown n=1.5abc # c\n"),
              Strings{});
    const BtDArray<BaAMCChannelValue>& v = m.samples.data[0].groups.data[0].values;
    ASSERT_EQ(v.count, 6);
    EXPECT_EQ(v.data[0].name, "tx");
    EXPECT_EQ(v.data[1].value, 2);
    EXPECT_EQ(v.data[2].name, "a.b:c");
    EXPECT_EQ(v.data[2].type, BaAMCChannelValue::Word);
    EXPECT_EQ(v.data[3].type, BaAMCChannelValue::String);
    // By channel the string's escapes are undone, unlike by position, where backslashes stay as
    // written.
    EXPECT_EQ(v.data[3].text, "q\"\\");
    EXPECT_EQ(v.data[4].type, BaAMCChannelValue::Word);
    // By channel "unknown" is an ordinary word and does not set the unknown flag.
    EXPECT_FALSE(v.data[4].unknown);
    EXPECT_EQ(v.data[5].text, "1.5abc");

    // Names are compared without case, so "TX" repeats "tx". A name ending in "." and one starting
    // with a digit are refused, and an unclosed quote fails the value.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"root tx=1 TX=2", "Channel name \"TX\" used more than once."},
        {"root tx=", "No value given for \"tx\"."},
        {"root tx 1", "'=' expected."},
        {"root a. =1", "Invalid channel name \"a.\"."},
        {"root a.=1", "Invalid identifier."},
        {"root 9=1", "Invalid identifier."},
        {"root s=\"open", "Unable to read value for \"s\"."},
    };
    // m is reused without being reset, and each case checks only that its message appears.
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        Strings t = readMotion(m, std::string(kHeader22) + "1\n" + c.line + "\n");
        EXPECT_NE(std::find(t.begin(), t.end(), c.message), t.end()) << c.line << " gave " << last(t);
    }
}

TEST_F(AmcSampleText, SkipperFollowsContinuations) {
    std::istringstream in("1\nroot 1 2 \\\n3 4\nhip 5\n2\nroot 6\n");
    int next = -1;
    Posted p;
    // INT_MIN is passed as the tests use it. The skipper consumes sample 1, including root's
    // continued line, and reports the following sample number through `next`.
    BaAMCSkipSample(in, INT_MIN, &next);
    EXPECT_EQ(p.texts(), Strings{});
    EXPECT_EQ(next, 2);  // not the continued "3"
}

TEST_F(AmcSampleText, DroppingAndCaps) {
    std::string body;
    // Twelve samples, each with root's line continued onto "9", so dropped samples have to be
    // skipped across their continuations as well.
    for (int i = 1; i <= 12; ++i) body += std::to_string(i) + "\nroot " + std::to_string(i) + " \\\n" + "9\n";
    struct Case {
        int maxSamples;
        float drop;
        std::vector<int> numbers;
    } cases[] = {
        {0, 0.5f, {1, 3, 5, 7, 9, 11}}, {0, 0.75f, {1, 5, 9}}, {1, 0.0f, {1}}, {2, 0.5f, {1, 3}}, {0, 1.0f, {1}},
    };
    // Drop 0.5 keeps every other sample (1, 3, ... 11), and 0.75 keeps one in four (1, 5, 9).
    // maxSamples 1 stops after sample 1, and maxSamples 2 with drop 0.5 stops after 1 and 3. Drop
    // 1.0 still keeps sample 1.
    for (const Case& c : cases) {
        BaAMCMotion m;
        EXPECT_EQ(readMotion(m, std::string(kHeader11) + body, c.maxSamples, c.drop), Strings{});
        std::vector<int> got;
        for (int i = 0; i < m.samples.count; ++i) got.push_back(m.samples.data[i].number);
        EXPECT_EQ(got, c.numbers) << c.drop;
    }
}

TEST_F(AmcSampleText, DroppingStaysEvenOnLongMotions) {
    std::string body;
    const int count = 50000;
    body.reserve(count * 16);
    // The group name "r" keeps each sample to a few bytes, so 50000 samples stay small.
    for (int i = 1; i <= count; ++i) body += std::to_string(i) + "\nr 1\n";
    for (float drop : {0.1f, 0.3f, 0.9f}) {
        BaAMCMotion m;
        EXPECT_EQ(readMotion(m, std::string(kHeader11) + body, 0, drop), Strings{});
        // For example, drop 0.3 expects 35000 kept samples; a count more than one sample away from
        // that fails the test.
        double expected = (1.0 - drop) * count;
        EXPECT_LE(std::fabs(m.samples.count - expected), 1.0) << drop;
    }
}

TEST_F(AmcSampleText, WritersFormats) {
    BaAMCMotion m;
    m.setGroupNames(std::vector<BtStr>{BtStr("root")});
    BaAMCSample* s = m.appendSample(4);
    BtDArray<BaAMCChannelValue>& v = s->groups.data[0].values;
    // Nine values, each a Double with value 0 unless the lines below change it.
    v.setCount(9);
    v.data[0].value = 9.37216;
    v.data[1].value = 100000;
    v.data[2].value = 1e-5;
    v.data[3].value = 0.1 + 0.2;
    v.data[4].type = BaAMCChannelValue::Float;
    v.data[4].value = 0.1f;
    v.data[5].type = BaAMCChannelValue::Int;
    v.data[5].value = 2.5;
    v.data[6].type = BaAMCChannelValue::Bool;
    v.data[6].value = std::nan("");
    v.data[7].type = BaAMCChannelValue::String;
    v.data[7].text = "a \\\"b";
    v.data[8].type = BaAMCChannelValue::Float;
    v.data[8].unknown = true;
    BtMessageList messages;
    std::ostringstream out;
    s->write(out, m, messages);
    EXPECT_EQ(texts(messages), Strings{});
    // Each value is followed by one blank. 0.1 + 0.2 needs 17 significant digits to read back, and
    // the Float 0.1f prints as 0.1. The Int 2.5 prints as 3 and the Bool NaN as true. The String
    // keeps its backslashes, and the unknown Float prints as "unknown".
    EXPECT_EQ(out.str(), "4\nroot 9.37216 100000 1e-05 0.30000000000000004 0.1 3 true \"a \\\"b\" unknown \n");

    // By channel (from version 2.1 on) the strings are escaped, pairs separated by single
    // blanks.
    m.version = 2.1f;
    m.dataFormat = BaAMCHeader::FullySpecifiedByChannel;
    v.setCount(2);
    v.data[0].name = "tx";
    v.data[1].name = "s";
    v.data[1].type = BaAMCChannelValue::String;
    v.data[1].text = "q\"\\";
    std::ostringstream out2;
    s->groups.data[0].write(out2, m, messages);
    // The name tx is added to value 0, and value 1 becomes a string whose quote and backslash are
    // escaped on output.
    EXPECT_EQ(out2.str(), "root tx=9.37216 s=\"q\\\"\\\\\"");

    // A version 1.1 text is read by position whatever its data format, so it is written
    // by position: the channel names are not part of it.
    m.version = 1.1f;
    v.data[1].text = "q";
    std::ostringstream out1;
    s->groups.data[0].write(out1, m, messages);
    // Only the first two values are written now, each followed by a blank, and the names tx and s
    // are left out.
    EXPECT_EQ(out1.str(), "root 9.37216 \"q\" ");
    // Restored, so the writes below are by channel again.
    m.version = 2.1f;

    // Timecode text of a value that is not known, with drop frame and a fraction.
    BaAMCTimecodeValue t;
    // An unknown value with a fraction and drop frame prints dashes, the ";" separator and the
    // fraction.
    t.unknown = 1;
    t.dropFrame = true;
    t.fraction = 0.5f;
    BtStr text;
    t.toString(text);
    EXPECT_EQ(text, "--:--:--;--.5000");
    // More digits only where four would not read back.
    t.fraction = 0.99996f;
    t.toString(text);
    EXPECT_EQ(text, "--:--:--;--.99996");

    // A by-channel line never ends in a backslash, which would join it to the next line.
    v.setCount(1);
    v.data[0].type = BaAMCChannelValue::Word;
    v.data[0].text = "ab\\";
    std::ostringstream out3;
    s->groups.data[0].write(out3, m, messages);
    // The word ends in a backslash, so one blank follows it.
    EXPECT_EQ(out3.str(), "root tx=ab\\ ");

    // Whole numbers keep every digit, where adding one half would round the sum up.
    const std::pair<double, const char*> wholes[] = {{4503599627370497.0, "root tx=4503599627370497"},
                                                     {9007199254740991.0, "root tx=9007199254740991"}};
    // 4503599627370497 is 2^52+1, and adding 0.5 gives a tie that rounds to even,
    // 4503599627370498. 9007199254740991 is 2^53-1, and adding 0.5 rounds to 2^53. Both must print
    // unchanged.
    for (const auto& [whole, expected] : wholes) {
        v.data[0].type = BaAMCChannelValue::Int;
        v.data[0].value = whole;
        std::ostringstream out4;
        s->groups.data[0].write(out4, m, messages);
        EXPECT_EQ(out4.str(), expected);
    }
}

// Group names that a sample line would read as something else: a sample number, a comment,
// the meta line, two words, nothing, or the name of an earlier group. The motion's writer
// refuses them before it writes anything.
TEST_F(AmcSampleText, GroupNamesThatDoNotReadBackAreRefused) {
    // In order, each table's last name would read back as a sample number ("00012", "-3"), a
    // comment, the meta line, two words, nothing, or a repeat of "Hip", since names compare
    // without case.
    const std::vector<std::vector<const char*>> tables = {
        {"root", "00012"}, {"root", "-3"}, {"#hip"}, {":META"}, {"left hip"}, {""}, {"Hip", "hip"}};
    for (const auto& table : tables) {
        BaAMCMotion m;
        std::vector<BtStr> names;
        for (const char* n : table) names.emplace_back(n);
        m.setGroupNames(names);
        m.appendSample(1);
        BtMessageList messages;
        std::ostringstream out;
        m.write(out, messages);
        // The table's last name labels the case, since that is the name each table tests.
        EXPECT_TRUE(BtHasError(messages)) << table.back();
        // The writer fails the stream even though nothing reached it.
        EXPECT_TRUE(out.fail()) << table.back();
        EXPECT_EQ(out.str(), "") << table.back();
    }
    // A name that only starts like a number is a name.
    BaAMCMotion m;
    // Neither "12b" nor "-x" is a whole integer, so both stay group names and read back unchanged.
    m.setGroupNames(std::vector<BtStr>{BtStr("12b"), BtStr("-x")});
    m.appendSample(1);
    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    EXPECT_FALSE(messages.hasMessages());
    BaAMCMotion back;
    std::istringstream in(out.str());
    back.read(in, BtStr("/base"), 0, 0.0f);
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(back.groupNames.names, m.groupNames.names);
}

// Values that a sample line would read as something else; the motion's writer refuses
// them before it writes anything.
TEST_F(AmcSampleText, ValuesThatDoNotReadBackAreRefused) {
    using V = BaAMCChannelValue;
    // Each row's value is built in the order name, type, unknown, text, value.
    struct Row {
        const char* what;
        bool byChannel;
        V value;
    } rows[] = {
        {"word that is a number", false, {BtStr(), V::Word, false, BtStr("12"), 0}},
        {"word with a blank", false, {BtStr(), V::Word, false, BtStr("a b"), 0}},
        {"word unknown", false, {BtStr(), V::Word, false, BtStr("Unknown"), 0}},
        {"text with a line end", false, {BtStr(), V::String, false, BtStr("a\nb"), 0}},
        {"empty text by channel", true, {BtStr("tx"), V::String, false, BtStr(""), 0}},
        {"unknown by channel", true, {BtStr("tx"), V::Double, true, BtStr(), 0}},
        {"text with # by channel", true, {BtStr("tx"), V::String, false, BtStr("a#b"), 0}},
        {"channel name that is no identifier", true, {BtStr("1x"), V::Double, false, BtStr(), 1}},
    };
    // "12" would read back as a number, and "Unknown" as the unknown value in any case. An empty
    // string, an unknown value and a name that is not an identifier cannot be written by channel,
    // and neither can "a#b".
    for (const Row& r : rows) {
        BaAMCMotion m;
        // Version 2.1 makes the byChannel rows actually write pairs; under version 1.1 the writer
        // would write them by position.
        m.version = 2.1f;
        if (r.byChannel) m.dataFormat = BaAMCHeader::FullySpecifiedByChannel;
        m.setGroupNames(std::vector<BtStr>{BtStr("root")});
        BaAMCSample* s = m.appendSample(1);
        s->groups.data[0].values.append(r.value);
        BtMessageList messages;
        std::ostringstream out;
        m.write(out, messages);
        EXPECT_TRUE(BtHasError(messages)) << r.what;
        EXPECT_TRUE(out.fail()) << r.what;
        EXPECT_EQ(out.str(), "") << r.what;
    }
}

TEST_F(AmcSampleText, WriterStopsAtFirstFailure) {
    BaAMCMotion m;
    m.setGroupNames(std::vector<BtStr>{BtStr("root"), BtStr("hip")});
    BaAMCSample* s = m.appendSample(1);
    s->groups.data[0].values.setCount(2);
    // Root's first value is NaN and its second is left at its default. Hip gets one default value
    // that is valid.
    s->groups.data[0].values.data[0].value = std::numeric_limits<double>::quiet_NaN();
    s->groups.data[1].values.setCount(1);
    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    // The motion's values are checked before anything is written.
    EXPECT_EQ(texts(messages),
              (Strings{"Bone \"root\" has an invalid floating point value.", "Invalid floating point value in sample 1."}));
    // The check fails before writing, so the stream holds nothing.
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.fail());  // refused: the stream is left failed

    // The same refusal by the writers of one sample, one group and one value.
    const BaAMCSample& sample = m.samples.data[0];
    const BaAMCDOFGroup& group = sample.groups.data[0];
    // Each case runs one writer on the same motion. Root's group holds the NaN, while hip's group
    // and root's second value are valid.
    struct Case {
        const char* what;
        std::function<void(std::ostream&, BtMessageList&)> write;
        bool refused;
    } cases[] = {
        {"sample", [&](std::ostream& o, BtMessageList& l) { sample.write(o, m, l); }, true},
        {"group", [&](std::ostream& o, BtMessageList& l) { group.write(o, m, l); }, true},
        {"value", [&](std::ostream& o, BtMessageList& l) { BaAMCWriteChannelValue(o, group.values.data[0], l, false); },
         true},
        {"good value",
         [&](std::ostream& o, BtMessageList& l) { BaAMCWriteChannelValue(o, group.values.data[1], l, false); }, false},
        {"good group", [&](std::ostream& o, BtMessageList& l) { sample.groups.data[1].write(o, m, l); }, false},
    };
    for (const Case& c : cases) {
        BtMessageList list;
        std::ostringstream o;
        c.write(o, list);
        EXPECT_EQ(BtHasError(list), c.refused) << c.what;
        // The failbit is set exactly when the writer refuses.
        EXPECT_EQ(o.fail(), c.refused) << c.what;
    }
}

// A sink that takes `room` characters, then fails every write.
class FullSink : public std::streambuf {
public:
    // No put area is set, so every character goes through overflow. A room of 0 fails the very
    // first character.
    explicit FullSink(size_t room) : m_room(room) {}
    std::string text;

protected:
    int_type overflow(int_type c) override {
        // An eof argument is also answered with eof, the same as a full sink.
        if (traits_type::eq_int_type(c, traits_type::eof()) || text.size() >= m_room) return traits_type::eof();
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    size_t m_room;
};

// The writers on a stream that fails: each says what it could not write, once.
TEST_F(AmcSampleText, WritersOnAFailingStreamSayWhatFailed) {
    // Sample 7 has root with two default values and hip with one.
    BaAMCMotion m;
    m.setGroupNames(std::vector<BtStr>{BtStr("root"), BtStr("hip")});
    BaAMCSample* s = m.appendSample(7);
    s->groups.data[0].values.setCount(2);
    s->groups.data[1].values.setCount(1);
    const BaAMCSample& sample = m.samples.data[0];
    const BaAMCDOFGroup& group = sample.groups.data[0];
    struct Case {
        const char* what;
        size_t room;
        std::function<void(std::ostream&, BtMessageList&)> write;
        Strings messages;
    } cases[] = {
        {"value", 0, [&](std::ostream& o, BtMessageList& l) { BaAMCWriteChannelValue(o, group.values.data[0], l, false); },
         {"Unable to write value."}},
        {"group", 0, [&](std::ostream& o, BtMessageList& l) { group.write(o, m, l); }, {"Unable to write name."}},
        {"group failing after its name", 5, [&](std::ostream& o, BtMessageList& l) { group.write(o, m, l); },
         {"Unable to write value."}},
        {"sample", 0, [&](std::ostream& o, BtMessageList& l) { sample.write(o, m, l); },
         {"Unable to write name.", "Unable to write motion for sample 7."}},
    };
    // Each case writes into a sink of the given room. A room of 5 holds "root" and one more
    // character, so the group fails at its first value and not at its name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FullSink sink(c.room);
        std::ostream o(&sink);
        BtMessageList list;
        c.write(o, list);
        // For the sample, two messages come out, inner first: the group's name failure, then the
        // sample's own message with its number 7.
        EXPECT_EQ(texts(list), c.messages);
        EXPECT_TRUE(o.fail());
    }
}

// Samples whose group counts differ: the writer stops after the sample that differs and
// leaves the stream failed.
TEST_F(AmcSampleText, DifferingGroupCountsLeaveTheStreamFailed) {
    BaAMCMotion m;
    // Sample 1 has a single group, root, with six values.
    readMotion(m, std::string(kHeader11) + "1\nroot 1 2 3 4 5 6\n");
    ASSERT_EQ(m.samples.count, 1);
    BaAMCSample* second = m.appendSample(2);
    // Sample 2 gets two copies of root's group, so it has two groups where sample 1 has one.
    second->groups.setCount(2);
    second->groups.data[0] = m.samples.data[0].groups.data[0];
    second->groups.data[1] = m.samples.data[0].groups.data[0];
    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    ASSERT_TRUE(BtHasError(messages));
    // The differing-count message comes last and names sample 2.
    EXPECT_EQ(
        texts(messages).back(),
        "The number of skeleton nodes in sample 2 differs from the number of skeleton nodes in previous samples.");
    EXPECT_TRUE(out.fail());
}

// A tag from a comment line may begin with a vertical tab that a ":meta" line would lose:
// the writer refuses that sample rather than write text that reads back otherwise.
TEST_F(AmcSampleText, MetaTagThatWouldNotReadBackIsRefused) {
    BaAMCMotion m;
    // The comment line "#:" puts a tag on sample 1 whose name starts with a vertical tab.
    readMotion(m, std::string(kHeader11) + "1\n#:\vtake \"3\"\nroot 1 2 3 4 5 6\n");
    ASSERT_EQ(m.samples.count, 1);
    // The comment line did give sample 1 meta tags.
    ASSERT_TRUE(m.samples.data[0].meta);
    BtMessageList messages;
    writeMotion(m, messages);
    ASSERT_TRUE(BtHasError(messages));
    // The meta refusal is the first message posted.
    EXPECT_EQ(texts(messages).front(), "Unable to write the meta tags of sample 1.");
}

TEST_F(AmcSampleText, ChecksBeforeSaving) {
    struct Case {
        BaAMCChannelValue::Type type;
        double number;
        const char* text;
        bool byChannel;
        Strings messages;
    } cases[] = {
        {BaAMCChannelValue::Double,
         std::nan(""),
         nullptr,
         false,
         {"Bone \"root\" has an invalid floating point value.", "Invalid floating point value in sample 1."}},
        {BaAMCChannelValue::Float,
         1e300,
         nullptr,
         false,
         {"Bone \"root\" has an invalid floating point value.", "Invalid floating point value in sample 1."}},
        {BaAMCChannelValue::Double,
         INFINITY,
         nullptr,
         true,
         {"Channel \"c0\" of \"root\" has an invalid floating point value.",
          "Channel \"c1\" of \"root\" has an invalid floating point value.",
          "Invalid floating point value in sample 1."}},
        {BaAMCChannelValue::String,
         0,
         "a\"b",
         false,
         {"Bone \"root\" has a text value with a double quote or a final backslash that would not read back.",
          "Invalid text value in sample 1."}},
        {BaAMCChannelValue::String,
         0,
         "ab\\",
         false,
         {"Bone \"root\" has a text value with a double quote or a final backslash that would not read back.",
          "Invalid text value in sample 1."}},
        {BaAMCChannelValue::String, 0, "a\\\"b\\\\", false, {}},
        {BaAMCChannelValue::String, 0, "a\"b\\", true, {}},
        {BaAMCChannelValue::Word, 0, "w", false, {}},
    };
    for (const Case& c : cases) {
        BaAMCMotion m;
        m.version = 2.2f;
        m.dataFormat = c.byChannel ? BaAMCHeader::FullySpecifiedByChannel : BaAMCHeader::FullySpecified;
        m.setGroupNames(std::vector<BtStr>{BtStr("root")});
        BaAMCSample* s = m.appendSample(1);
        s->groups.data[0].values.setCount(2);
        // Both values get the same case, which is why the by-channel case expects a message for
        // each channel.
        for (int i = 0; i < 2; ++i) {
            BaAMCChannelValue& v = s->groups.data[0].values.data[i];
            v.name = i == 0 ? "c0" : "c1";
            v.type = c.type;
            v.value = c.number;
            v.text = c.text;
        }
        BtMessageList messages;
        m.checkValues(messages);
        EXPECT_EQ(texts(messages), c.messages) << (c.text ? c.text : "number");
        if (!c.messages.empty()) continue;
        // What passes the checks reads back to the same values.
        std::string text = writeMotion(m, messages);
        BaAMCMotion back;
        EXPECT_EQ(readMotion(back, text), Strings{}) << text;
        ASSERT_EQ(back.samples.count, 1);
        EXPECT_EQ(back.samples.data[0].groups.data[0].values.data[1].text, c.text) << text;
    }
}

TEST_F(AmcSampleText, ReadWithoutTableAndReadWord) {
    BaAMCHeader h;
    BaAMCSample s;
    std::istringstream in("1\nroot 1\n");
    Posted p;
    // Without a group table the sample posts this message instead of reading.
    s.read(in, h, nullptr);
    EXPECT_EQ(p.texts(), Strings{"Unable to read a sample without the group names of its motion."});

    BtStr text("  ab\\\"c rest"), word;
    // Leading blanks are skipped, and the escaped quote stays in the word together with its
    // backslash. The rest keeps its leading blank.
    BaAMCReadWord(text, word);
    EXPECT_EQ(word, "ab\\\"c");
    EXPECT_EQ(text, " rest");
    BtStr bad("x\"y"), none;
    Posted q;
    // A bare quote inside a word posts the message and leaves the word null.
    BaAMCReadWord(bad, none);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(q.texts(), Strings{"Unexpected '\"' encountered."});

    int v = 0;
    // The out parameter is optional. "-", "1.0" and "+1" are refused, so only an optional minus
    // followed by digits counts.
    EXPECT_TRUE(BaAMCIsInteger(BtStr("-12"), &v));
    EXPECT_EQ(v, -12);
    EXPECT_FALSE(BaAMCIsInteger(BtStr("-")));
    EXPECT_FALSE(BaAMCIsInteger(BtStr("1.0")));
    EXPECT_FALSE(BaAMCIsInteger(BtStr("+1")));
}

TEST_F(AmcSampleText, NumberTextsReadBackExactly) {
    // The list includes -0.0, 5e-324 (the smallest subnormal) and the largest finite double.
    const double numbers[] = {
        9.37216,    100000,           1e16, 123456789012345678.0, -0.0, 5e-324, 1.7976931348623157e308, 0.0001,
        0.00012345, -33.3333333333333};
    for (double d : numbers) {
        std::string s;
        BaAMCAppendDouble(s, d);
        double back = 0;
        EXPECT_TRUE(BtStr(s.c_str()).toDouble(&back)) << s;
        // memcmp compares bits, so -0.0 must not come back as +0.0.
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << s;
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17g", d);
        // The text may be at most one character longer than %.17g would print.
        EXPECT_LE(s.size(), std::strlen(printed) + 1) << s;
    }
    std::string f;
    BaAMCAppendFloat(f, 16777216.0f);
    // 16777216 is 2^24 and prints in full, while 1e9f switches to exponent form.
    EXPECT_EQ(f, "16777216");
    f.clear();
    BaAMCAppendFloat(f, 1e9f);
    EXPECT_EQ(f, "1e+09");
}

TEST_F(AmcSampleText, CancelEndsLongRead) {
    std::string body;
    for (int i = 1; i <= 30; ++i) body += std::to_string(i) + "\nroot 1\n";
    // A callback that always answers true cancels as soon as the reader asks it.
    BtCancelCallback = [](std::intptr_t) { return true; };
    BaAMCMotion m;
    Strings t = readMotion(m, std::string(kHeader11) + body);
    // The callback is reset right after each read, so later tests and the short read below start
    // without it unless it is set again.
    BtCancelCallback = nullptr;
    // The only message is "Canceled.", and the motion keeps no samples.
    EXPECT_EQ(t, Strings{"Canceled."});
    EXPECT_EQ(m.samples.count, 0);
    // Fewer than 20 samples never ask.
    BtCancelCallback = [](std::intptr_t) { return true; };
    // Only two samples, and the read finishes with no messages despite the callback.
    t = readMotion(m, std::string(kHeader11) + "1\nroot 1\n2\nroot 2\n");
    BtCancelCallback = nullptr;
    EXPECT_EQ(t, Strings{});
}

// Lines of later samples that lie whole in the stream's buffer are read where they lie;
// every other line, and every line of an unbuffered stream, goes through the general
// reader. Both must give the same motion and the same messages, and a later sample must
// read its lines as the first sample read the same lines.
TEST_F(AmcSampleText, BufferedAndUnbufferedReadsAgree) {
    using namespace std::string_literals;
    // The bodies cover trailing blanks and tabs, comments, continuations, mixed value kinds, a NUL
    // byte, leading blanks with an empty line, another case, another order, a missing group, a
    // backslash that does not end the line, overflowing, NaN and infinite numbers, and meta and
    // comment tags. The s suffix keeps the NUL inside the string.
    const std::string bodies[] = {
        "root 1 2 3\nhip -4.5 1e-5 6\n",
        "root 1 2 3   \t \nhip 4\r\n",
        "root 1 2 3 # comment 4\nhip 4#5\n",
        "root 1 2 \\\n3\nhip 4 \\\r\n5\n",
        "root 1 unknown word \"a b\" +2 0x10 -0 .5\nhip 1.5abc a\\\"b\n",
        "root 1\0"
        "2\nhip \\\n"s,
        "  root 1 2\n\n\thip 3\n",
        "root 1\nHIP 2\n",
        "hip 2\nroot 1\n",
        "hip 3\n",
        "root 1 \\ x\nhip 2\n",
        "root 1e999\nhip 2\n",
        "root 1 nan\nhip 2\n",
        "root 1 inf\nhip 2\n",
        ":meta take \"3\"\nroot 1\n#:note \"x\"\nhip 2\n",
    };
    for (const std::string& body : bodies) {
        // The first sample fixes the table; the later ones read the same lines.
        std::string text = std::string(kHeader11) + "1\nroot 0\nhip 0\n2\n" + body + "3\n" + body + "4\n" + body;
        BaAMCMotion buffered, unbuffered;
        BtGlobalMessages.clear();
        // Global messages are cleared before each read, so neither read sees the other's messages.
        Strings t = readMotion(buffered, text);
        BtGlobalMessages.clear();
        // Both reads must post the same messages in the same order.
        EXPECT_EQ(readUnbuffered(unbuffered, text), t) << body;
        expectSameSamples(buffered, unbuffered, body);
        // Only bodies that read without error reach four samples, since any error leaves none.
        if (buffered.samples.count == 4) {
            BaAMCMotion firstOnly;
            BtGlobalMessages.clear();
            std::string alone = std::string(kHeader11) + "1\n" + body;
            // The body is read as sample 1 of its own motion, where it also sets up the group
            // table.
            readMotion(firstOnly, alone);
            // A later sample keeps the table's order; compare group by group name.
            for (int i = 1; i < 4; ++i)
                for (int g = 0; g < firstOnly.groupNames.count(); ++g) {
                    // Groups are matched by name because a later sample keeps the first sample's
                    // table order.
                    const BaAMCDOFGroup* want =
                        firstOnly.samples.data[0].findGroup(firstOnly.groupNames.names[g].c_str());
                    const BaAMCDOFGroup* got =
                        buffered.samples.data[i].findGroup(firstOnly.groupNames.names[g].c_str());
                    ASSERT_TRUE(want && got) << body;
                    ASSERT_EQ(want->values.count, got->values.count) << body;
                    for (int k = 0; k < want->values.count; ++k)
                        EXPECT_TRUE(want->values.data[k] == got->values.data[k]) << body << " value " << k;
                }
        }
    }

    // A real take, whose lines also cross the ends of the buffer's fills when read from
    // its file.
    std::string take = asftest::fileText(asftest::dataPath("11_01.amc"));
    BaAMCMotion fromFile, unbuffered;
    BtGlobalMessages.clear();
    // BaAMCLoad reads through a file stream, whose buffer refills as the text goes by.
    BaAMCLoad(fromFile, asftest::dataPath("11_01.amc").c_str());
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(readUnbuffered(unbuffered, take), Strings{});
    // The take holds 597 samples, and both reads must agree on every one of them.
    EXPECT_EQ(fromFile.samples.count, 597);
    expectSameSamples(fromFile, unbuffered, "11_01.amc");
}

// Short decimals of later samples take a quicker conversion than the full parser; the
// values must be the same to the bit, signed zeros included.
TEST_F(AmcSampleText, PlainLinesConvertNumbersToTheBit) {
    // The fixed cases include signed zeros, leading and trailing points, leading zeros, an
    // exponent, subnormals, the largest double and up to 16 digits.
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "-0.0",
                                        "1",
                                        "-1",
                                        "123456789012345",
                                        "1234567890123456",
                                        "0.1",
                                        "0.123456789012345",
                                        "9.37216",
                                        "-179.999",
                                        "1e5",
                                        ".5",
                                        "5.",
                                        "-.5",
                                        "00012.50",
                                        "0.000001",
                                        "1.7976931348623157e308",
                                        "4.9e-324",
                                        "2.2250738585072014e-308",
                                        "0.30000000000000004",
                                        "999999999999999",
                                        "-0.000000000000001"};
    // Random ones of 1 to 15 digits with the point anywhere.
    unsigned seed = 7;
    // 3000 random numbers are added on top of the fixed ones.
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential step from seed 7, so every run produces the same numbers.
        seed = seed * 1664525u + 1013904223u;
        // Digit counts run from 1 to 15.
        const int digits = 1 + static_cast<int>((seed >> 8) % 15);
        seed = seed * 1664525u + 1013904223u;
        // The point position runs from 0 to digits.
        const int point = static_cast<int>((seed >> 8) % static_cast<unsigned>(digits + 1));
        // The lowest bit picks the sign.
        std::string text = (seed & 1) ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            // A point is inserted before digit `point`. At position 0 or at position digits it is
            // never inserted, so for example digits 3 with point 1 gives "d.dd" and point 0 gives
            // "ddd".
            if (d == point && d > 0) text += '.';
            seed = seed * 1664525u + 1013904223u;
            // Digits are taken from bits above bit 12 of the seed.
            text += static_cast<char>('0' + (seed >> 12) % 10);
        }
        numbers.push_back(text);
    }
    std::string line = "root";
    for (const std::string& n : numbers) line += " " + n;
    BaAMCMotion m;
    // Sample 1's "root 0" sets up the table. Samples 2 and 3 read the long line, ending once in CR
    // LF and once in LF.
    EXPECT_EQ(readMotion(m, std::string(kHeader11) + "1\nroot 0\n2\n" + line + "\r\n3\n" + line + "\n"), Strings{});
    ASSERT_EQ(m.samples.count, 3);
    for (int s = 1; s < 3; ++s) {
        const BtDArray<BaAMCChannelValue>& v = m.samples.data[s].groups.data[0].values;
        ASSERT_EQ(v.count, static_cast<int>(numbers.size()));
        for (size_t i = 0; i < numbers.size(); ++i) {
            double want = 0;
            // from_chars provides a correctly rounded reference for each text.
            std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), want);
            // The comparison is bit for bit, so -0 must read as -0.
            EXPECT_EQ(std::memcmp(&v.data[i].value, &want, sizeof want), 0)
                << numbers[i] << " read as " << v.data[i].value << " in sample " << s + 1;
        }
    }
}

// Timecode values are checked against their streams before anything is written: a value
// the reader would refuse, adjust or read as another value is refused, and the stream holds
// nothing of the motion. kHeader21's streams: ltc at 30 (drop frame not given), vitc at 29.97
// with drop frame.
TEST_F(AmcSampleText, TimecodesThatDoNotReadBackAreRefused) {
    // Builds a known value by packing the given parts at the given rate.
    auto known = [](int h, int m, int s, int f, int rate) {
        BaAMCTimecodeValue v;
        BtTimecodeParts(h, m, s, f, rate).pack(&v.timecode);
        return v;
    };
    // An unknown value with drop frame set, matching vitc's stream.
    BaAMCTimecodeValue unknownDrop;
    unknownDrop.unknown = 1;
    unknownDrop.dropFrame = true;
    struct Case {
        const char* what;
        std::function<void(std::vector<BaAMCTimecodeValue>&)> change;
        bool refused;
    };
    // Each case changes t[0] (ltc: rate 30, drop frame not given) or t[1] (vitc: drop frame).
    // Refused cases must leave the stream empty and failed, and accepted ones must read back with
    // the same text.
    const std::vector<Case> cases = {
        {"as read", [](auto&) {}, false},
        {"a fraction", [](auto& t) { t[0].fraction = 0.25f; }, false},
        {"a fraction of 0 (none written)", [](auto& t) { t[0].fraction = 0.0f; }, false},
        {"another packed rate", [&](auto& t) { t[0] = known(1, 2, 3, 4, 25); }, false},
        {"last frame of the second", [&](auto& t) { t[0] = known(1, 2, 3, 29, 30); }, false},
        {"negative hours (packing wraps the day)", [&](auto& t) { t[0] = known(-2, 2, 3, 4, 30); }, false},
        // Packed values below 0 unpack into negative parts.
        {"a negative frame", [](auto& t) { t[0].timecode = -158; }, true},
        {"negative seconds", [](auto& t) { t[0].timecode = -158 * 157; }, true},
        {"frames at the stream's rate", [&](auto& t) { t[0] = known(1, 2, 3, 30, 30); }, true},
        {"hours 24", [&](auto& t) { t[0] = known(24, 0, 0, 0, 0); }, false},  // packing wraps the day
        {"not known with a fraction", [](auto& t) { t[0].unknown = 1, t[0].fraction = 0.5f; }, true},
        {"a fraction of 1", [](auto& t) { t[0].fraction = 1.0f; }, true},
        {"a fraction that is not a number (none written)", [](auto& t) { t[0].fraction = std::nanf(""); }, false},
        {"drop frame against its stream", [](auto& t) { t[1].dropFrame = false; }, true},
        // Drop-frame counting skips frames 0 and 1 of every minute but each tenth one.
        {"a label drop frame skips",
         [&](auto& t) { t[1] = known(1, 2, 0, 0, 30), t[1].dropFrame = true; }, true},
        {"the second label drop frame skips",
         [&](auto& t) { t[1] = known(1, 2, 0, 1, 30), t[1].dropFrame = true; }, true},
        {"the first label after a skip",
         [&](auto& t) { t[1] = known(1, 2, 0, 2, 30), t[1].dropFrame = true; }, false},
        {"frame 0 of a tenth minute", [&](auto& t) { t[1] = known(1, 10, 0, 0, 30), t[1].dropFrame = true; }, false},
        {"frame 0 of a minute without drop frame", [&](auto& t) { t[0] = known(1, 2, 0, 0, 30); }, false},
        {"not known, with its stream's drop frame", [&](auto& t) { t[1] = unknownDrop; }, false},
        {"one value for two streams", [](auto& t) { t.pop_back(); }, true},
        {"three values for two streams", [](auto& t) { t.push_back(t[0]); }, true},
    };
    // Each case starts from a fresh motion read from the same sample line.
    for (const Case& c : cases) {
        BaAMCMotion m;
        // (A value not known reads without drop frame, which its stream then corrects with a
        // warning.)
        readMotion(m, std::string(kHeader21) + "1 01:02:03:04 --:--:--;--\nroot 1\n");
        ASSERT_EQ(m.samples.count, 1);
        c.change(m.samples.data[0].timecodes);
        // The changed values are kept to compare with what reads back.
        const std::vector<BaAMCTimecodeValue> written = m.samples.data[0].timecodes;
        BtMessageList messages;
        std::ostringstream out;
        m.write(out, messages);
        if (c.refused) {
            EXPECT_TRUE(BtHasError(messages)) << c.what;
            EXPECT_TRUE(out.fail()) << c.what;
            EXPECT_EQ(out.str(), "") << c.what;
            // A sample written on its own is refused before its line as well.
            std::ostringstream line;
            BtMessageList lineMessages;
            // The sample's own writer must refuse it as well, so the check is not only done at the
            // motion level.
            m.samples.data[0].write(line, m, lineMessages);
            EXPECT_TRUE(BtHasError(lineMessages) && line.fail() && line.str().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(texts(messages), Strings{}) << c.what;
        // Accepted values must read back with no loss: the same count, and the same text for each
        // stream.
        BaAMCMotion back;
        readMotion(back, out.str());
        ASSERT_EQ(back.samples.count, 1) << c.what << "\n" << out.str();
        ASSERT_EQ(back.samples.data[0].timecodes.size(), written.size()) << c.what;
        for (size_t i = 0; i < written.size(); ++i) {
            BtStr a, b;
            written[i].toString(a);
            back.samples.data[0].timecodes[i].toString(b);
            EXPECT_EQ(a, b) << c.what;
        }
    }
}

// By-channel values of a version 1.1 motion are written by position, as its reader reads
// them: the values come back in order, without their channel names.
TEST_F(AmcSampleText, Version11ByChannelWritesByPosition) {
    BaAMCMotion m;
    // The version is never set, and the expected text has no version line, so it reads back by
    // position.
    m.dataFormat = BaAMCHeader::FullySpecifiedByChannel;
    m.setGroupNames(std::vector<BtStr>{BtStr("root")});
    BaAMCSample* s = m.appendSample(1);
    BtDArray<BaAMCChannelValue>& v = s->groups.data[0].values;
    v.setCount(3);
    v.data[0].name = "tx";
    v.data[0].value = 1.5;
    v.data[1].name = "ty";
    v.data[1].unknown = true;  // by channel this would read back as a word
    v.data[2].name = "label";
    v.data[2].type = BaAMCChannelValue::Word;
    v.data[2].text = "up";
    BtMessageList messages;
    const std::string text = writeMotion(m, messages);
    EXPECT_EQ(texts(messages), Strings{});
    // The header lines come first, then the sample number, then root's three values, each followed
    // by a blank, with no channel names.
    EXPECT_EQ(text, ":fully-specified-by-channel\n:radians\n1\nroot 1.5 unknown up \n");
    BaAMCMotion back;
    EXPECT_EQ(readMotion(back, text), Strings{});
    ASSERT_EQ(back.samples.count, 1);
    ASSERT_EQ(back.samples.data[0].groups.data[0].values.count, 3);
    EXPECT_EQ(value(back, 0, 0, 0).value, 1.5);
    EXPECT_TRUE(value(back, 0, 0, 1).unknown);
    EXPECT_EQ(value(back, 0, 0, 2).text, "up");
    // The read-back value has no channel name: it is either null or empty.
    EXPECT_TRUE(value(back, 0, 0, 0).name.isNull() || value(back, 0, 0, 0).name.length() == 0);
}

// A timecode value under a stream whose rate a packed timecode cannot hold is refused, not
// packed with a rate cut to an int.
TEST_F(AmcSampleText, TimecodeUnderARateBeyondPackingIsRefused) {
    // A rate of 1e30, 158 or 400.2 makes the timecode invalid and leaves the motion with no
    // samples.
    for (const char* rate : {"1e30", "158", "400.2"}) {
        BaAMCMotion m;
        const std::string text = std::string(":version 2.1\n:fully-specified\n:timecode-specification\n  ltc ") + rate +
                                 " root\n:samples\n1 01:02:03:04\nroot 1\n";
        const Strings posted = readMotion(m, text);
        ASSERT_FALSE(posted.empty()) << rate;
        EXPECT_NE(std::find(posted.begin(), posted.end(), "Invalid value \"01:02:03:04\" for timecode."), posted.end())
            << rate << ": " << last(posted);
        EXPECT_EQ(m.samples.count, 0) << rate;
    }
    BaAMCMotion m;
    // Rate 157 is accepted, and frame 150 stays below it.
    readMotion(m, ":version 2.1\n:fully-specified\n:timecode-specification\n  ltc 157 root\n:samples\n1 01:02:03:150\nroot 1\n");
    EXPECT_EQ(m.samples.count, 1);
}
