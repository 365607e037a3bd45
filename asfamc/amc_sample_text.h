// The sample section of AMC text: reading, skipping and writing samples, DOF group lines
// and channel values, the readers' word and integer tests, and the sample reader and
// writer that keep their buffers across a whole motion (what the file entry points use).
#pragma once

#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "asfamc/amc_header.h"
#include "asfamc/amc_sample.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

// Cuts a bare word off the front of `text` (leading white space dropped). A double quote
// not directly after a backslash posts "Unexpected '\"' encountered." and gives the null
// word; no characters give the null word too.
void BaAMCReadWord(BtStr& text, BtStr& word);
// Whether a name, written at the front of a sample line, reads back as that group's name:
// one word that is neither a sample number, a comment nor ":meta".
bool BaAMCGroupNameReadsBack(const BtStr& name);
// Reads past one sample, continuation lines included; the number that ends it goes to
// *nextNumber (0 at the end of the input). Failures are errors on the global list.
void BaAMCSkipSample(std::istream& in, int number, int* nextNumber);
// An optional "-" and one or more digits, nothing else; *value (when given) gets the
// value, clamped to the int range.
bool BaAMCIsInteger(const BtStr& text, int* value = nullptr);
// One value as its group line holds it; failures are added to `messages`. `escaped`
// writes a String's backslashes and double quotes escaped (the by-channel form).
void BaAMCWriteChannelValue(std::ostream& out, const BaAMCChannelValue& value, BtMessageList& messages,
                            bool escaped = false);

// Reads samples one after the other from one stream. Scratch buffers and the interned
// channel names live as long as the reader, so a long motion costs no allocation per value.
class BaAMCSampleReader {
public:
    BaAMCSampleReader(std::istream& in, const BaAMCHeader& header);

    // BaAMCSample::read. *atEnd (when given) tells that the input ended where the sample
    // number was expected. True when no error was posted.
    bool read(BaAMCSample& sample, BaAMCDOFGroupNames& names, bool* timecodesAdjusted, int number, int* nextNumber,
              bool* atEnd = nullptr);
    // BaAMCSkipSample.
    bool skip(int number, int* nextNumber);
    // BaAMCDOFGroup::readValues; true when no error was posted.
    bool readValues(BaAMCDOFGroup& group);
    // The position of the group, in the sample read last, whose line the input ended
    // without its line end (a file cut, or still being written, may end so); -1 when none.
    int unendedGroup() const { return m_unendedGroup; }

private:
    struct Scratch {
        BaAMCChannelValue::Type type;
        bool unknown;
        double value;
        int begin;  // text of a String or Word in m_text, or of the channel name in m_names
        int length;
        int nameBegin;
        int nameLength;
    };

    bool skipWhite();
    void readWord(std::string& word);
    // The rest of the current line without its line end (one CR dropped); false at the end.
    bool restOfLine(std::string& line);
    // A group line with its continuations, trailing white space removed, into m_text.
    bool readGroupLine();
    // The same when m_text already holds the line's start; its values begin at `start`.
    bool continueGroupLine(size_t start);
    // The common line of a later sample: the group expected at `count`, plain numbers
    // only, the whole line in the stream buffer. Read where it lies and true; false, with
    // nothing consumed, for any other line, which the general path then reads.
    bool readPlainGroupLine(BaAMCSample& sample, const BaAMCDOFGroupNames& names, int count);
    // The sample number from the stream: 1 read, 0 at the end of the input, -1 on error.
    int readNumber(int* number);
    // m_word as the word that may end a sample: 1 for an integer (its value through
    // nextNumber), 0 for any other word, -1 (error posted) for one beyond the int range.
    int sampleEnd(int* nextNumber) const;
    bool readTimecodes(BaAMCSample& sample, bool* timecodesAdjusted);
    void readMeta(BaAMCSample& sample, bool prefixed);
    // The pairs of m_line.
    void readMetaText(BaAMCSample& sample, bool prefixed);
    void push(const Scratch& v) {
        if (m_count == m_values.size()) m_values.resize(m_values.empty() ? 64 : m_values.size() * 2);
        m_values[m_count++] = v;
    }
    bool parseByPosition(size_t start);
    bool parseByChannel(size_t start);
    bool parseValues(BaAMCDOFGroup& group, size_t start);
    void fill(BaAMCDOFGroup& group);
    const BtStr& internName(const char* text, int length);

    std::istream& m_in;
    std::streambuf* m_buf;
    const BaAMCHeader& m_header;
    bool m_byChannel;
    bool m_timecodes;
    std::string m_line;
    std::string m_word;
    std::string m_text;
    std::string m_names;
    std::string m_key;
    std::vector<Scratch> m_values;  // the first m_count are in use
    size_t m_count = 0;
    std::vector<double> m_numbers;  // the values of a plain line
    std::unordered_set<std::string> m_seen;
    std::unordered_map<std::string, BtStr> m_interned;
    bool m_lineUnended = false;  // the line read last ended at the end of the input, no line end
    int m_unendedGroup = -1;
};

// Writes samples into a text buffer; the caller hands the buffer on to its stream.
class BaAMCSampleWriter {
public:
    BaAMCSampleWriter(const BaAMCHeader& header, BtMessageList& messages);
    // BaAMCSample::write into `out`; false when a message was added.
    bool append(std::string& out, const BaAMCSample& sample);
    // The group under `name` (its own pointer when null).
    bool appendGroup(std::string& out, const BaAMCDOFGroup& group, const BtStr* name = nullptr);
    bool appendValue(std::string& out, const BaAMCChannelValue& value, bool escaped);
    // Whether the sample's timecode values read back the same under the header's timecode
    // streams (one value per stream); false with an error added.
    bool checkTimecodes(const BaAMCSample& sample);

private:
    const BaAMCHeader& m_header;
    BtMessageList& m_messages;
    bool m_byChannel;
    bool m_timecodes;
};

// The text of a number as the sample writer writes it: the fewest significant digits that
// read back to the same value, in general notation (exponent form below 1e-4 and from
// 1e16 on, 1e9 for a float).
void BaAMCAppendDouble(std::string& out, double value);
void BaAMCAppendFloat(std::string& out, float value);
