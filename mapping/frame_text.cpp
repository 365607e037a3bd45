// The text record of a frame: the header line with id and master timecode, the tag or
// column-header line and one value line per system variable.
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "mapping/frame.h"
#include "mapping/sys_var_limits.h"
#include "mapping/text_scan.h"
#include "toolkit/str_util.h"

namespace {

constexpr int kRecordLead = 19;  // " Results for frame "
constexpr const char* kColumnHeader = "    Value      #   Description";

enum class ValueLine { Ok, NotANumber, Failed, WrongId };

// One value line: a number, an id, the rest of the line. The value is stored unless the
// line failed. NotANumber: the line does not begin with a number at all.
ValueLine readValueLine(BaTextScan& scan, float* value, int expectedId) {
    double v = 0.0;
    int id = 0;
    if (!scan.readDouble(&v)) return scan.lastNumberHadDigits() ? ValueLine::Failed : ValueLine::NotANumber;
    if (!scan.readInt(&id)) return ValueLine::Failed;
    // The whole rest of the line goes, however long: cut after a fixed count, a long
    // description would be read as the next value line and fail the record.
    scan.skipLine();
    // Narrowing as round-to-nearest does it, spelled out so that no out-of-range
    // conversion happens: up to half a step beyond the largest float rounds to it (eight
    // digits of the largest float read back that way), further on is an infinity.
    constexpr double kFloatMax = 3.4028234663852886e38;
    constexpr double kRoundsToMax = 3.4028235677973366e38;
    double mag = std::fabs(v);
    if (mag <= kFloatMax)
        *value = static_cast<float>(v);
    else if (mag < kRoundsToMax)
        *value = std::copysign(3.4028234663852886e38f, static_cast<float>(v > 0 ? 1 : -1));
    else
        return ValueLine::Failed;  // an infinity as a float: not a value a motion can hold
    return id == expectedId ? ValueLine::Ok : ValueLine::WrongId;
}

// Appends text in a field of width characters, padded on the side the stream's
// adjustment gives (left adjustment pads after the text).
void appendField(std::string& out, const char* text, int len, int width, bool left) {
    if (!left && len < width) out.append(static_cast<size_t>(width - len), ' ');
    out.append(text, static_cast<size_t>(len));
    if (left && len < width) out.append(static_cast<size_t>(width - len), ' ');
}

void appendInt(std::string& out, int value, int width, bool left) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    appendField(out, buf, static_cast<int>(r.ptr - buf), width, left);
}

bool leftAdjusted(const std::ostream& out) {
    return (out.flags() & std::ios_base::left) != 0;
}

// What a value line takes from the stream: its adjustment and the number flags that a
// general-notation conversion heeds (a sign on positive values, capital E, a decimal point
// and trailing zeros kept). Notation and precision are the line's own.
struct ValueFormat {
    bool left = false;
    bool showpos = false;
    bool uppercase = false;
    bool showpoint = false;
};

ValueFormat valueFormatOf(const std::ostream& out) {
    const std::ios_base::fmtflags f = out.flags();
    return {(f & std::ios_base::left) != 0, (f & std::ios_base::showpos) != 0, (f & std::ios_base::uppercase) != 0,
            (f & std::ios_base::showpoint) != 0};
}

// The value as a printf "%.8g" with the stream's flags ("%+#.8G" with all three), always
// with a decimal point '.', whatever the locale, somewhere in buf. Returns the length and
// sets *start to the first character.
int formatValue(char* buf, std::size_t size, double value, const ValueFormat& fmt, const char** start) {
    char* first = buf + 1;  // room for a '+'
    char* last = buf + size;
    char* end;
    if (!fmt.showpoint) {
        end = std::to_chars(first, last, value, std::chars_format::general, 8).ptr;
    } else {
        // "%#g": the style of "%g" with its trailing zeros and point kept. The exponent of
        // the 8-digit exponent form decides: from -4 to 7 the plain form with 7 - exponent
        // decimals, else the exponent form itself.
        end = std::to_chars(first, last, value, std::chars_format::scientific, 7).ptr;
        const char* e = first;
        while (e < end && *e != 'e') ++e;
        int exponent = 0;
        std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
        if (exponent >= -4 && exponent < 8) {
            end = std::to_chars(first, last, value, std::chars_format::fixed, 7 - exponent).ptr;
            if (std::memchr(first, '.', static_cast<std::size_t>(end - first)) == nullptr) *end++ = '.';
        }
    }
    if (fmt.uppercase)
        for (char* c = first; c < end; ++c)
            if (*c == 'e') *c = 'E';
    if (fmt.showpos && *first != '-') *--first = '+';
    *start = first;
    return static_cast<int>(end - first);
}

// The part of a value line up to and including the blank after the value field; returns
// its length.
int appendValueField(std::string& out, float value, const ValueFormat& fmt) {
    const std::size_t start = out.size();
    char buf[48];
    const char* text;
    const int len = formatValue(buf, sizeof buf, static_cast<double>(value), fmt, &text);
    out.append("    ");
    appendField(out, text, len, 9, fmt.left);
    out.push_back(' ');
    return static_cast<int>(out.size() - start);
}

// The id field and the line end.
void appendIdField(std::string& out, int id, bool left) {
    appendInt(out, id, 3, left);
    out.push_back('\n');
}

bool writeAll(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return !out.fail();
}

// Writes text as one write, as ostream::write does, and gives the number of characters
// the stream took (all of them when it stays good).
std::size_t writeCounted(std::ostream& out, const std::string& text) {
    std::ostream::sentry ok(out);
    if (!ok) {
        out.setstate(std::ios_base::failbit);
        return 0;
    }
    const std::streamsize taken = out.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    if (taken != static_cast<std::streamsize>(text.size())) out.setstate(std::ios_base::badbit);
    return taken < 0 ? 0 : static_cast<std::size_t>(taken);
}

bool validFrameId(int id) {
    return id >= 1 && id <= BaMaxFrameCount;
}

// The first line's id; false with its message posted.
bool readRecordId(BaTextScan& scan, int* id) {
    // The lead counts the line end before the record's line as one character: a carriage
    // return before it (a file saved with CR LF line ends) belongs to that line end.
    if (scan.peek() == '\r') scan.get();
    if (!scan.skip(kRecordLead) || !scan.readInt(id)) {
        BtError("Error reading file.");
        return false;
    }
    if (!validFrameId(*id)) {
        BtError("Invalid frame id %d.", *id);
        return false;
    }
    return true;
}

void trim(std::string& s) {
    size_t b = 0;
    while (b < s.size() && std::strchr(" \t\r\n\v\f", s[b]) && s[b] != '\0') ++b;
    size_t e = s.size();
    while (e > b && std::strchr(" \t\r\n\v\f", s[e - 1]) && s[e - 1] != '\0') --e;
    s.assign(s, b, e - b);
}

void postValueFailure(int index) {
    if (index == 0)
        BtError("Unable to read first system variable.");
    else
        BtError("Unable to the read system variable after system variable id %d.", index);
}

// Reused across records so that a long read allocates nothing per frame for its lines.
thread_local std::string t_line;
thread_local std::string t_out;

}  // namespace

bool BaVar::write(const BaVar& var, std::ostream& out, int id, BtMessageList& list) {
    if (!std::isfinite(var.value)) {
        list.addError("System variable %d is not a finite number.", id);
        out.setstate(std::ios_base::failbit);  // a caller testing the stream sees the refusal
        return false;
    }
    const ValueFormat fmt = valueFormatOf(out);
    std::string line;
    appendValueField(line, var.value, fmt);
    if (!writeAll(out, line)) {
        list.addError("Unable to write system variable value.");
        return false;
    }
    line.clear();
    appendIdField(line, id, fmt.left);
    if (!writeAll(out, line)) {
        list.addError("Unable to write system variable id.");
        return false;
    }
    return true;
}

bool BaVar::read(BaVar* var, std::istream& in, int expectedId) {
    BaTextScan scan(in);
    float v = 0.0f;
    switch (readValueLine(scan, &v, expectedId)) {
        case ValueLine::NotANumber:
        case ValueLine::Failed:
            BtError("Error reading file");
            return false;
        case ValueLine::WrongId:
            var->value = v;
            BtError("Invalid id for system variable %d.", expectedId);
            return false;
        case ValueLine::Ok:
            break;
    }
    var->value = v;
    return true;
}

bool BaFrame::writeText(std::ostream& out, BtMessageList& list) const {
    return writeText(out, tags.get(), list);
}

bool BaFrame::writeText(std::ostream& out, const BaTagList* tagsToWrite, BtMessageList& list) const {
    // What the reader would refuse or give back otherwise (and "inf" and "nan", below) is
    // refused before any of it is written, and the stream fails so that a caller testing
    // it sees the refusal.
    if (recordRefused(tagsToWrite, true, false, list)) {
        out.setstate(std::ios_base::failbit);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(data[i].value)) {
            list.addError("System variable %d of frame %d is not a finite number.", i + 1, frameId);
            out.setstate(std::ios_base::failbit);
            return false;
        }
    }
    bool left = leftAdjusted(out);
    std::string& text = t_out;
    text.assign(" Results for frame ");
    appendInt(text, frameId, 4, left);
    if (masterTimecode.isUnset()) text.push_back('\n');
    if (!writeAll(out, text)) {
        list.addError("Unable to write frame number.");
        return false;
    }
    if (masterTimecode.isSet()) {
        text.assign(" ");
        BtStr tc = BtFormatTimecode(masterTimecode.get(), false);
        text.append(tc.c_str(), static_cast<size_t>(tc.length()));
        text.push_back('\n');
        if (!writeAll(out, text)) {
            list.addError("Unable to write timecode.");
            return false;
        }
    }
    if (tagsToWrite && !tagsToWrite->isEmpty()) {
        BtStr line = BaTagListToString(*tagsToWrite, true);
        text.assign(line.c_str(), static_cast<size_t>(line.length()));
    } else {
        text.assign(kColumnHeader);
    }
    text.push_back('\n');
    if (!writeAll(out, text)) {
        list.addError("Unable to write system variable header.");
        return false;
    }
    // The value lines go in one write; only when the stream fails is the field it failed in
    // found, from the number of characters it took, and named as a write per field would.
    const ValueFormat fmt = valueFormatOf(out);
    text.clear();
    for (int i = 0; i < count; ++i) {
        appendValueField(text, data[i].value, fmt);
        appendIdField(text, i + 1, left);
    }
    std::size_t taken = writeCounted(out, text);
    if (!out.fail()) return true;
    std::string line;
    for (int i = 0; i < count; ++i) {
        line.clear();
        const std::size_t valuePart = static_cast<std::size_t>(appendValueField(line, data[i].value, fmt));
        appendIdField(line, i + 1, left);
        // A stream that took a whole line and failed on nothing after it (its last) fails
        // in that line's id field.
        if (taken < line.size() || i == count - 1) {
            list.addError(taken < valuePart ? "Unable to write system variable value."
                                            : "Unable to write system variable id.");
            break;
        }
        taken -= line.size();
    }
    list.addError("Unable to write system variable.");
    return false;
}

bool BaFrame::readText(std::istream& in, int numValues) {
    clear();
    BaTextScan scan(in);
    bool ok = [&]() {
        if (!readRecordId(scan, &frameId)) return false;
        std::string& line = t_line;
        if (!scan.readLine(line)) {
            scan.fail();
            BtError("Error reading file.");
            return false;
        }
        trim(line);
        if (!line.empty()) {
            BtPackedTimecode tc = 0;
            if (!BtParseTimecode(line.c_str(), &tc, false)) {
                BtError("Unable to convert \"%s\" to timecode.", BtBriefQuote(line.c_str()).c_str());
                return false;
            }
            masterTimecode.set(tc);
        }
        // The tag line; the column header (or any line not starting with ':') holds none.
        if (scan.atEnd()) {
            scan.get();
            scan.fail();
            BtError("Unexpected end of file encountered.");
            return false;
        }
        scan.skipBlanks();
        if (scan.peek() == ':') {
            scan.readLine(line);
            BtStr text(line.c_str(), static_cast<int>(line.size()));
            // Only an error the tag line posts fails the record: an older one on the list
            // is the caller's.
            const BtMessage* before = BtGlobalMessages.head();
            tags.parsePrefixed(text, BtGlobalMessages);
            if (BtGlobalMessages.head() != before && BtHasGlobalError()) return false;
        } else {
            scan.skipLine();
        }
        if (numValues < 1) return true;
        // Values arrive one line at a time: the count from the file sizes nothing before
        // its lines are there.
        static thread_local std::vector<float> values;
        values.clear();
        for (int i = 0; i < numValues; ++i) {
            float v = 0.0f;
            ValueLine r = readValueLine(scan, &v, i + 1);
            if (r != ValueLine::Ok) {
                if (r != ValueLine::WrongId)
                    BtError("Error reading file");
                else
                    BtError("Invalid id for system variable %d.", i + 1);
                postValueFailure(i);
                return false;
            }
            values.push_back(v);
        }
        setCount(numValues);
        for (int i = 0; i < numValues; ++i) data[i].value = values[static_cast<size_t>(i)];
        return true;
    }();
    if (!ok) clear();
    return ok;
}

bool BaFrame::readTextUncounted(std::istream& in) {
    clear();
    BaTextScan scan(in);
    bool ok = [&]() {
        if (!readRecordId(scan, &frameId)) return false;
        // The rest of the first line and the whole second line carry nothing read here;
        // each goes whole, however long, so that a long line does not spill into the values.
        if (!scan.skipLine() || !scan.skipLine()) {
            scan.fail();
            BtError("Unexpected end of file encountered.");
            return false;
        }
        static thread_local std::vector<float> values;
        values.clear();
        for (;;) {
            float v = 0.0f;
            ValueLine r = readValueLine(scan, &v, static_cast<int>(values.size()) + 1);
            if (r == ValueLine::NotANumber) break;  // the first line that is not a value ends it
            // A line that begins with a number is a value line: one that fails (its id
            // missing, as in a file cut inside the line, or a value no float holds) is an
            // error, not the end of the list, which would drop it and the lines after it.
            if (r == ValueLine::Failed) {
                BtError("Error reading file");
                postValueFailure(static_cast<int>(values.size()));
                return false;
            }
            if (r == ValueLine::WrongId) {
                BtError("Invalid id for system variable %d.", static_cast<int>(values.size()) + 1);
                postValueFailure(static_cast<int>(values.size()));
                return false;
            }
            if (values.size() >= static_cast<size_t>(BaMaxSysVarId)) {
                BtError("Invalid number of system variables (%d) in the motion.", static_cast<int>(values.size()) + 1);
                return false;
            }
            values.push_back(v);
        }
        scan.fail();
        setCount(static_cast<int>(values.size()));
        for (int i = 0; i < count; ++i) data[i].value = values[static_cast<size_t>(i)];
        return true;
    }();
    if (!ok) clear();
    return ok;
}
