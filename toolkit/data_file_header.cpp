// The data-file header writer and reader.
#include "toolkit/data_file_header.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <locale>
#include <ostream>
#include <string>

#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"

namespace {

// The identifiers of the system's formats. One that starts with another (the binary
// motion file's with the text motion file's) must not pass the shorter one's check.
const char* const kKnownIds[] = {
    "Zan Graphic Model File",
    "Zan Graphic Mapping File",
    "Zan System Variable File",
    "Zan System Variable File Binary",
    "Zan System Variable Prediction File",
    "Zan Graphic Scaling File",
    "Zan Animation File",
};

// True when `id` is one of the system's identifiers and the line is a different format's
// identifier that extends it. Any other identifier is matched as a plain prefix: an empty
// one accepts every line, the system's identifiers included.
bool isLongerKnownId(const char* line, const char* id, size_t idLength) {
    bool isKnown = false;
    for (const char* known : kKnownIds) isKnown = isKnown || std::strcmp(known, id) == 0;
    if (!isKnown) return false;
    for (const char* known : kKnownIds) {
        size_t n = std::strlen(known);
        if (n > idLength && std::strncmp(known, id, idLength) == 0 && std::strncmp(line, known, n) == 0) return true;
    }
    return false;
}

void skipRestOfLine(std::istream& in) {
    in.ignore(80, '\n');
}

}  // namespace

// The reader takes the identifier line 79 characters at a time.
constexpr size_t kLongestId = 79;

namespace {

// Posts why the reader would refuse the header, or returns true when it reads back.
bool headerReadsBack(const char* id, float version) {
    const size_t n = std::strlen(id);
    if (n == 0) {
        BtError("The data file identifier is empty.");
        return false;
    }
    if (std::memchr(id, '\n', n)) {
        BtError("The data file identifier \"%s\" holds a line end.", BtBriefQuote(id).c_str());
        return false;
    }
    // The reader takes a carriage return for (part of) a line end and a UTF-8 byte-order
    // mark in front for an editor's, neither of them for the identifier.
    if (std::memchr(id, '\r', n)) {
        BtError("The data file identifier \"%s\" holds a carriage return.", BtBriefQuote(id).c_str());
        return false;
    }
    // A byte-order mark in front is an editor's to the reader (UTF-8), or a text it does not
    // read (UTF-16).
    const std::string_view front = std::string_view(id).substr(0, 3);
    if (front == "\xEF\xBB\xBF" || front.substr(0, 2) == "\xFF\xFE" || front.substr(0, 2) == "\xFE\xFF") {
        BtError("The data file identifier \"%s\" starts with a byte-order mark.", BtBriefQuote(id).c_str());
        return false;
    }
    if (n > kLongestId) {
        BtError("The data file identifier \"%s\" is longer than %zu characters.", BtBriefQuote(id).c_str(),
                kLongestId);
        return false;
    }
    if (!std::isfinite(version)) {
        BtError("The data file version is not a finite number.");
        return false;
    }
    // Two decimals can round into the next major version (1.995 is written as 2.00), which
    // the reader refuses at the version the file was written for.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, double(version), std::chars_format::fixed, 2);
    double written = 0;
    std::from_chars(text, r.ptr, written);
    if (std::floor(written) != std::floor(double(version))) {
        BtError("The data file version %.9g would be written as %.*s, of another major version.", double(version),
                int(r.ptr - text), text);
        return false;
    }
    return true;
}

}  // namespace

void BtWriteDataFileHeader(std::ostream& out, const char* id, float version) {
    if (!id) {
        out.setstate(std::ios_base::badbit);
        return;
    }
    // Checked before anything is written; the writer has no list of its own, so the
    // reason goes to the global one.
    if (!headerReadsBack(id, version)) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    out.write(id, std::streamsize(std::strlen(id)));
    out.write("\nv", 2);
    // Fixed notation with two decimals, as the stream would write it with precision 2 and
    // the fixed and left flags, but in the classic form whatever locale the stream has:
    // the reader reads "." as the decimal point and no grouping. The stream's flags and
    // precision stay untouched; its width is used up as an insertion would.
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, double(version), std::chars_format::fixed, 2);
    const std::streamsize width = out.width();
    out.width(0);
    out.write(text, r.ptr - text);
    for (std::streamsize pad = width - (r.ptr - text); pad > 0; --pad) out.put(out.fill());
    out.put('\n');
}

std::string_view BtDataFileIdLineShown(std::string_view line) {
    static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (line.substr(0, kUtf8Mark.size()) == kUtf8Mark) line.remove_prefix(kUtf8Mark.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

namespace {

bool isPrintableAscii(char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\t';
}

// Whether the line starts like text of units of `width` bytes, ASCII characters in one byte
// of each unit and NUL in the others: UTF-16 or UTF-32 without a byte-order mark.
bool looksLikeWideText(std::string_view line, size_t width) {
    if (line.size() < 2 * width) return false;
    for (size_t at : {size_t(0), width - 1}) {
        bool fits = true;
        for (size_t unit = 0; unit < 2 && fits; ++unit)
            for (size_t k = 0; k < width && fits; ++k) {
                const char c = line[unit * width + k];
                fits = k == at ? isPrintableAscii(c) : c == '\0';
            }
        if (fits) return true;
    }
    return false;
}

}  // namespace

const char* BtDataFileStorageProblem(std::string_view line) {
    const auto startsWith = [&](std::string_view mark) { return line.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (startsWith("\xFF\xFE\0\0"sv) || startsWith("\0\0\xFE\xFF"sv) || looksLikeWideText(line, 4))
        return "The file is stored as UTF-32 text, which is not read: save it as UTF-8 or ASCII text.";
    if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv) || looksLikeWideText(line, 2))
        return "The file is stored as UTF-16 text, which is not read: save it as UTF-8 or ASCII text.";
    // Text, then a carriage return with more after it: a whole text whose lines end in a
    // carriage return alone (a binary file that holds one is not named so).
    const std::string_view shown = BtDataFileIdLineShown(line);
    const size_t cr = shown.find('\r');
    if (cr == std::string_view::npos || cr == 0) return nullptr;
    for (size_t i = 0; i < cr; ++i)
        if (!isPrintableAscii(shown[i])) return nullptr;
    return "The file's lines end in a carriage return alone, which is not read: save it with line feeds (or "
           "carriage returns and line feeds) at the line ends.";
}

bool BtPostDataFileStorage(std::string_view line, BtMessageList& list) {
    const char* problem = BtDataFileStorageProblem(line);
    if (problem) list.addError("%s", problem);
    return problem != nullptr;
}

void BtReadDataFileHeader(std::istream& in, const BtStr& id, BtMessageList& list, float applicationVersion) {
    char line[80] = {};
    in.get(line, sizeof line, '\n');
    const std::string_view read(line, static_cast<size_t>(in.gcount()));
    if (in.fail()) {
        list.addError("Unable to read data file header.");
        list.addError(BtStr("File is not a ") + id);
        return;
    }
    skipRestOfLine(in);

    const char* expected = id.c_str();
    size_t n = std::strlen(expected);
    // Compared as the line shows: a byte-order mark in front is no part of the identifier.
    // A text stored otherwise (UTF-16, lines ending in a carriage return alone) is refused
    // with its cause, even where its first characters would pass: no line of it reads.
    const std::string_view shown = BtDataFileIdLineShown(read);
    const bool otherStorage = BtPostDataFileStorage(read, list);
    if (otherStorage || shown.substr(0, n) != std::string_view(expected, n) ||
        isLongerKnownId(std::string(shown).c_str(), expected, n)) {
        list.addError("Invalid datafile header id.");
        list.addError(BtStr("File is not a ") + id);
        return;
    }

    in >> std::ws;
    char marker = 0;
    in.get(marker);
    if (in.fail()) {
        list.addError("Unable to read data file version.");
        return;
    }
    // Classic whatever locale the stream has: the writer writes that form.
    double fileVersion = 0;
    if (!BtReadClassic(in, fileVersion)) {
        list.addError("Unable to read data file version.");
        return;
    }
    skipRestOfLine(in);

    if (std::floor(double(applicationVersion)) != std::floor(fileVersion))
        list.addError("Unsupported datafile version %.2f. Application uses version %.2f.", fileVersion,
                      double(applicationVersion));
}
