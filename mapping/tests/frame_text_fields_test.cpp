// The text record of a frame, field by field: a stream failing in any field is named for
// that field, and value lines take the stream's number flags (sign, capital E, point).
#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "mapping/frame.h"
#include "mapping/tests/motion_test_util.h"
#include "modeldata/tests/element_test_util.h"

namespace frame_text_fields_test {

using matest::messages;

// Frame 7 holding 0.5 and -2, with a master timecode that the record prints as 01:02:03:04; both
// value lines fit inside the 9-column value field.
BaFrame timedFrame() {
    BtArray<float> values;
    values.append(0.5f);
    values.append(-2.0f);
    BaFrame f(7, values);
    BtPackedTimecode tc = 0;
    BtTimecodeParts(1, 2, 3, 4, 0).pack(&tc);
    f.masterTimecode.set(tc);
    return f;
}

TEST(FrameTextFields, AStreamFailingInAFieldNamesThatField) {
    const BaFrame frame = timedFrame();
    std::ostringstream whole;
    BtMessageList none;
    // An unlimited stream first gives the full record, so each cut below can be checked against
    // its prefix.
    ASSERT_TRUE(frame.writeText(whole, none));
    const std::string full = whole.str();
    ASSERT_EQ(full,
              " Results for frame    7 01:02:03:04\n    Value      #   Description\n"
              "          0.5   1\n           -2   2\n");
    // number is where the timecode starts, header the start of the column-header line, and line1
    // and line2 the starts of the two value lines. Each field runs from its start to one before
    // the next field's start.
    const std::size_t number = full.find(" 01"), header = full.find('\n') + 1,
                      line1 = full.find('\n', header) + 1, line2 = full.find('\n', line1) + 1;
    const std::size_t id1 = line1 + 14, id2 = line2 + 14;  // "    " + 9 + " " before each id
    const std::vector<std::string> frameNumber = {"Unable to write frame number."};
    const std::vector<std::string> timecode = {"Unable to write timecode."};
    const std::vector<std::string> columns = {"Unable to write system variable header."};
    const std::vector<std::string> value = {"Unable to write system variable.", "Unable to write system variable value."};
    const std::vector<std::string> id = {"Unable to write system variable.", "Unable to write system variable id."};
    // taken is how many characters the stream accepts before failing. Each field is cut at its
    // first and its last character, so a message that switches one character early or late shows
    // up.
    struct Case {
        std::size_t taken;
        std::vector<std::string> expected;
    } cases[] = {
        {0, frameNumber},         {number - 1, frameNumber}, {number, timecode},   {header - 1, timecode},
        {header, columns},        {line1 - 1, columns},      {line1, value},       {id1 - 1, value},
        {id1, id},                {line2 - 1, id},           {line2, value},       {id2 - 1, value},
        {id2, id},                {full.size() - 1, id},
    };
    // Each cut must make writeText return false and leave the stream's fail bit set. The text that
    // got through must be exactly the first taken characters of the full record.
    for (const Case& c : cases) {
        SCOPED_TRACE("taken " + std::to_string(c.taken));
        LimitedBuf buf(c.taken);
        std::ostream out(&buf);
        BtMessageList list;
        EXPECT_FALSE(frame.writeText(out, list));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(buf.text(), full.substr(0, c.taken));
        // A cut inside a value line gives two messages, one for the line and one for the field. A
        // cut in the frame number, timecode or header gives a single message.
        EXPECT_EQ(messages(list), c.expected);
    }

    // A value line on its own, cut in its value and in its id field.
    for (std::size_t taken : {0, 13, 14, 17}) {
        SCOPED_TRACE("line taken " + std::to_string(taken));
        LimitedBuf buf(taken);
        std::ostream out(&buf);
        BtMessageList list;
        EXPECT_FALSE(BaVar::write(BaVar(0.5f), out, 1, list));
        EXPECT_EQ(messages(list), std::vector<std::string>{taken < 14 ? "Unable to write system variable value."
                                                                       : "Unable to write system variable id."});
    }
}

// The value field as a "%.8g" conversion with the stream's flags: showpos, uppercase and
// showpoint are heeded, fixed notation and the stream's precision are not; the stream's
// flags and precision are as they were afterwards, and the frame reads back the values.
TEST(FrameTextFields, ValueLinesTakeTheStreamsNumberFlags) {
    using F = std::ios_base;
    // field is the value text that %.8g gives under flags. The stream's own precision never
    // changes it: the case with precision 3 still shows eight significant digits.
    struct Case {
        F::fmtflags flags;
        std::streamsize precision;
        float value;
        const char* field;
    } cases[] = {
        {F::fmtflags{}, 6, 1e38f, "9.9999997e+37"},
        {F::showpos | F::uppercase, 6, 1e38f, "+9.9999997E+37"},
        {F::showpos, 6, 0.5f, "+0.5"},
        {F::showpos, 6, -2.0f, "-2"},
        {F::showpos, 6, 0.0f, "+0"},
        {F::uppercase, 6, 1e-5f, "9.9999997E-06"},
        {F::showpoint, 6, 0.5f, "0.50000000"},
        {F::showpoint, 6, -2.0f, "-2.0000000"},
        {F::showpoint, 6, 0.0f, "0.0000000"},
        {F::showpoint, 6, 12345678.0f, "12345678."},
        {F::showpoint, 6, 123456.78f, "123456.78"},
        {F::showpoint, 6, 1e-5f, "9.9999997e-06"},
        {F::showpoint | F::showpos | F::uppercase, 6, 1e38f, "+9.9999997E+37"},
        {F::fixed, 6, 0.5f, "0.5"},
        {F::fmtflags{}, 3, -0.123456789f, "-0.12345679"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string field = c.field;
        // The field is right-aligned in 9 columns. A longer field such as "+9.9999997E+37" widens
        // the line instead of being cut.
        if (field.size() < 9) field.insert(0, 9 - field.size(), ' ');
        const std::string line = "    " + field + "   1\n";

        std::ostringstream single;
        single.setf(c.flags);
        single.precision(c.precision);
        // The flags are recorded after setf, so the check below shows that write puts the stream
        // back exactly as it found it.
        const F::fmtflags before = single.flags();
        BtMessageList list;
        ASSERT_TRUE(BaVar::write(BaVar(c.value), single, 1, list));
        EXPECT_EQ(single.str(), line);
        EXPECT_EQ(single.flags(), before);
        EXPECT_EQ(single.precision(), c.precision);

        BtArray<float> values;
        values.append(c.value);
        BaFrame frame(3, values);
        std::ostringstream record;
        record.setf(c.flags);
        record.precision(c.precision);
        ASSERT_TRUE(frame.writeText(record, list));
        const std::string text = record.str();
        // Only the tail is compared, because the frame's header lines come before the value line.
        EXPECT_EQ(text.substr(text.size() - line.size()), line);
        EXPECT_TRUE(list.head() == nullptr);

        std::istringstream in(text);
        BaFrame back;
        // messages() with no list reads the global messages. They are cleared at the end of each
        // case so that one case's read errors cannot appear in the next.
        ASSERT_TRUE(back.readText(in, 1)) << messages().front();
        // Reading the text back gives the value to within float tolerance, whichever flags shaped
        // the field.
        EXPECT_FLOAT_EQ(back.valueAt(0), c.value);
        BtGlobalMessages.clear();
    }
}

}  // namespace frame_text_fields_test
