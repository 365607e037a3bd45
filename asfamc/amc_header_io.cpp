// Reading and writing the AMC header section, and the header-only entry points.
#include "asfamc/amc_header_io.h"

#include <unistd.h>

#include <cstdlib>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <istream>
#include <ostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "asfamc/amc_const_text.h"
#include "asfamc/amc_reference.h"
#include "asfamc/asf_unit_readers.h"
#include "asfamc/asf_writer.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/app_dirs.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "units/axis_order.h"
#include "units/documentation.h"

namespace {

// Each enumerator indexes the kKeywords entry at the same position, and KwNone equals the number
// of entries. A new keyword must go at the same position in both.
enum Keyword {
    KwVersion,
    KwSamplesPerSecond,
    KwSampleOffset,
    KwFullySpecified,
    KwFullySpecifiedByChannel,
    KwCustomSpecified,
    KwDegrees,
    KwRadians,
    KwUnits,
    KwName,
    KwAsf,
    KwFrameRange,
    KwDocumentation,
    KwTimecodeRates,
    KwAsfReferenceBegin,
    KwScale,
    KwRotateOffset,
    KwTranslateOffset,
    KwAsfScale,
    KwSamples,
    KwConst,
    KwConstOverride,
    KwNone
};

// Any admits every version, V11 only exactly 1.1, and V21 version 2.1 or later.
enum Gate { Any, V11, V21 };

struct KeywordEntry {
    const char* text;
    Gate gate;
};

// In the order of the tests; the first match whose version gate holds decides.
const KeywordEntry kKeywords[] = {
    {"version", Any},
    {"samples-per-second", Any},
    {"sample-offset", V21},
    {"fully-specified", Any},
    {"fully-specified-by-channel", Any},
    {"custom-specified", Any},
    {"degrees", V11},
    {"radians", V11},
    {"units", V21},
    {"name", V21},
    {"asf", V21},
    {"frame-range", V21},
    {"documentation", V21},
    {"timecode-specification", V21},
    {"asf-reference-begin", V21},
    {"scale", V21},
    {"rotate-offset", V21},
    {"translate-offset", V21},
    {"asf-scale", Any},
    {"samples", V21},
    {"const", V21},
    {"const-override", V21},
};

// Case is ignored, but the whole word must match. The gate uses the version read so far, which
// starts at 1.1. So ":units" before ":version 2.1" is not recognized, and neither is ":degrees"
// after it.
Keyword matchKeyword(const BtStr& word, float version) {
    for (int i = 0; i < KwNone; ++i) {
        const KeywordEntry& e = kKeywords[i];
        bool ok = e.gate == Any || (e.gate == V11 ? version == 1.1f : version >= 2.1f);
        if (ok && word.compareNoCase(e.text) == 0) return static_cast<Keyword>(i);
    }
    return KwNone;
}

// Word separators for keyword lines; a carriage return separates words too.
const char* const kSeparators = " \t\n\r";

// Blanks within a line; a newline is not one.
bool isLineSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A normalised path without the blanks it may end in once normalising dropped a trailing
// "/": written, they would end the line and the next read would strip them, like blanks
// after the "/". What the stripping lays bare ("a/. /") is normalised in turn. A carriage
// return stays, for the caller to refuse.
BtStr withoutTrailingBlanks(BtStr path) {
    // Each round strips the trailing blanks and normalises again. The loop ends when nothing was
    // stripped or the path became null. A carriage return stops the backward scan, so blanks
    // before it stay.
    while (!path.isNull()) {
        int n = path.length();
        while (n > 0 && path.c_str()[n - 1] != '\r' && isLineSpace(path.c_str()[n - 1])) --n;
        if (n == path.length()) break;
        path.truncate(n);
        path = BtReachedPath(path.c_str(), "/");
    }
    return path;
}

// The working directory; the null string, with an error, when it cannot be had (the
// process goes on).
BtStr workingDirectory() {
    // getcwd with a null buffer and size 0 allocates the buffer, which is released with free
    // below. A relative result is treated as no result.
    char* cwd = getcwd(nullptr, 0);
    BtStr here;
    if (cwd && cwd[0] == '/') here = cwd;
    std::free(cwd);
    if (here.isNull()) BtError("Could not get absolute path of current working directory.");
    return here;
}

// A text saved with a byte-order mark (an editor's UTF-8 one) starts with it: no part of
// the text.
void skipByteOrderMark(std::streambuf* buf) {
    // Each byte is consumed only after it matched. sgetc returns the byte as an unsigned value, so
    // it compares directly with 0xEF, and the end of the stream matches none of the three.
    if (!buf || buf->sgetc() != 0xEF) return;
    buf->sbumpc();
    if (buf->sgetc() != 0xBB) return;
    buf->sbumpc();
    if (buf->sgetc() == 0xBF) buf->sbumpc();
}

// The rest of a line, as BaAMCReadLine reads it.
void readHeaderLine(std::istream& in, BtStr& line) {
    std::string s;
    BaAMCReadLine(in, s);
    // Assigned with an explicit length, so bytes after an embedded NUL are kept.
    line.assign(s.data(), static_cast<int>(s.size()));
}

// A frame-range bound: "unknown" or a number.
bool frameBound(const BtStr& word, bool* unknown, float* value) {
    // The word "unknown", in any case, sets the flag and leaves `value` untouched. Any other word
    // clears the flag and must parse as a number.
    if (word.compareNoCase("unknown") == 0) {
        *unknown = true;
        return true;
    }
    *unknown = false;
    return word.toFloat(value);
}

// The reader of one header, with its own state.
class HeaderReader {
public:
    // m_dir is the folder that relative :asf paths and reference skin names are taken from; it may
    // be null.
    HeaderReader(BaAMCHeader& h, std::istream& in, const BtStr& dir) : m_h(h), m_in(in), m_dir(dir) {}
    void run(bool skipReferences);

private:
    bool failed() const { return m_in.fail() || m_in.bad(); }
    // Returns false so that a caller can end with `return readError()`.
    bool readError() {
        BtError("Error reading file.");
        return false;
    }
    // False when the read stops (error, or the end of the header).
    bool keywordLine();
    bool keyword(Keyword k, const BtStr& word, BtStr& value);
    // True, after naming the section, when the watch has seen any error since it was made.
    bool sectionFailed(BaMDErrorWatch& watch, const BtStr& word) {
        if (!watch.posted()) return false;
        BtError("Unable to read :%s section.", BtBriefQuote(word.c_str()).c_str());
        return true;
    }
    bool frameRange(const BtStr& word, BtStr value);
    bool offset(bool rotate, const BtStr& word, BtStr value);
    bool endOfHeader(bool skipReferences);

    BaAMCHeader& m_h;
    std::istream& m_in;
    BtStr m_dir;
    // A comment line joins the comments unless both a comment and a keyword came before it.
    bool m_commentSeen = false;
    bool m_keywordSeen = false;
    // m_formatSeen and m_angleSeen are required of version 1.1, and m_samplesSeen of version 2.1
    // and later, when the header ends.
    bool m_formatSeen = false;
    bool m_angleSeen = false;
    bool m_samplesSeen = false;
    // Only one :asf-reference-begin section is accepted.
    bool m_referenceSeen = false;
    // Set when :samples ended the header; it tells run that a false from keywordLine is no error.
    bool m_ended = false;
    // Starts empty rather than null so that appending works. It becomes the comments only if
    // something was collected.
    BtStr m_collected{""};
};

void HeaderReader::run(bool skipReferences) {
    // The header is cleared first; without a :version line it stays at 1.1.
    m_h.clear();
    m_h.version = 1.1f;
    std::streambuf* buf = m_in.rdbuf();
    const int eof = std::char_traits<char>::eof();
    skipByteOrderMark(buf);
    for (;;) {
        // A missing stream buffer is taken as the end of the stream.
        int c = buf ? buf->sbumpc() : eof;
        if (c == eof) {
            m_in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            // A version 1.1 header has no end line: a text that ends after it holds no samples.
            if (m_h.version == 1.1f && !m_in.bad()) break;
            readError();
            return;
        }
        if (c == '#') {
            BtStr line;
            readHeaderLine(m_in, line);
            // A failure with eof set is a last line without a newline, and it is accepted. The
            // failbit is then cleared so that later reads go on, while eofbit stays.
            if (m_in.bad() || (m_in.fail() && !m_in.eof())) {
                readError();
                return;
            }
            m_in.clear(m_in.rdstate() & ~std::ios_base::failbit);
            // The '#' was consumed, so it is put back in front of the line. Example: after "# a"
            // and ":name x", a following "# b" is dropped. With no comment before the first
            // keyword, the first comment after it is kept and later ones are dropped.
            if (!(m_commentSeen && m_keywordSeen)) {
                m_collected.append("#");
                m_collected.append(line.c_str());
                m_collected.append("\n");
            }
            m_commentSeen = true;
            continue;
        }
        if (c == ':') {
            if (!keywordLine()) {
                // keywordLine returns false for :samples as well as for errors; only :samples goes
                // on to endOfHeader.
                if (!m_ended) return;
                break;
            }
            m_keywordSeen = true;
            continue;
        }
        // Any other line ends the header, an empty one or one that begins with a blank too;
        // its first character stays for the sample reader.
        buf->sungetc();
        if (failed()) {
            readError();
            return;
        }
        break;
    }
    // The result is not used here: errors reach the caller through the global messages, which
    // BaAMCReadHeader watches.
    endOfHeader(skipReferences);
}

// The keyword is the first word after ':'. The rest, with any "#" comment and the outer blanks
// removed, is the value, null when empty. Example: ":scale 2 arm # x" gives "scale" and "2 arm".
bool HeaderReader::keywordLine() {
    BtStr text;
    readHeaderLine(m_in, text);
    if (m_in.bad() || (m_in.fail() && !m_in.eof())) return readError();
    m_in.clear(m_in.rdstate() & ~std::ios_base::failbit);
    text.trimRight();
    text.trimLeft();
    int hash = 0;
    if (text.find('#', &hash)) {
        text.truncate(hash);
        text.trimRight();
    }
    BtStr word = text.cutToken(kSeparators);
    if (word.isNull() || word.length() == 0) {
        BtError("Expected key word after \":\".\n");
        return false;
    }
    BtStr value = text;
    if (!value.isNull()) value.trimLeft();
    if (value.length() == 0) value.setNull();
    Keyword k = matchKeyword(word, m_h.version);
    if (k == KwNone) {
        // Joined, not formatted: a "%" in the word is an ordinary character.
        BtError(BtStr("Unrecognized key word \"") + word + "\".");
        return false;
    }
    return keyword(k, word, value);
}

// True lets run read on. False stops the header, either after an error was reported or, for
// :samples, with m_ended set.
bool HeaderReader::keyword(Keyword k, const BtStr& word, BtStr& value) {
    const char* kw = word.c_str();
    switch (k) {
        case KwVersion: {
            float v = 0;
            if (!value.toFloat(&v)) {
                BtError("Invalid value for \"version\".");
                return false;
            }
            // Exact float comparisons: only 1.1, 2.1 and 2.2 as parsed are accepted.
            if (v != 1.1f && v != 2.1f && v != 2.2f) {
                BtError("Unsupported AMC version (%.2f).", v);
                return false;
            }
            m_h.version = v;
            return true;
        }
        case KwSamplesPerSecond: {
            float v = 0;
            // The negated test refuses NaN as well as zero and negative rates.
            if (!value.toFloat(&v) || !(v > 0)) {
                BtError("Invalid value for \"samples-per-second\".");
                return false;
            }
            m_h.samplesPerSecond = v;
            return true;
        }
        case KwSampleOffset: {
            int v = 0;
            // Any int is taken, negative or zero included; the writer leaves out an offset of
            // zero.
            if (!value.toInt(&v)) {
                BtError("Invalid value for \"samples-offset\".");
                return false;
            }
            m_h.sampleOffset = v;
            return true;
        }
        case KwFullySpecified:
        case KwFullySpecifiedByChannel:
            // Both formats satisfy the version 1.1 requirement for a format line.
            m_h.dataFormat = k == KwFullySpecified ? BaAMCHeader::FullySpecified : BaAMCHeader::FullySpecifiedByChannel;
            m_formatSeen = true;
            return true;
        case KwCustomSpecified:
            BtError("The AMC data format mode, custom-specified is not supported.");
            return false;
        case KwDegrees:
        case KwRadians:
            // Code 1 is degrees and code 2 radians, each with a factor of 1. The writer maps code
            // 1 back to :degrees and any other code to :radians.
            m_h.units.angle = BaASFUnit{1.0f, true, k == KwDegrees ? 1 : 2};
            m_angleSeen = true;
            return true;
        case KwUnits: {
            BaMDErrorWatch watch;
            BaASFUnits u;
            {
                // The section's lines follow in the stream. The tokenizer is scoped so it is gone
                // before the result is judged, and the units are stored only when no error was
                // posted.
                BaASFTokenizer tok(m_in);
                tok.noLinePrefix = true;
                tok.sectionOpen = true;
                BaASFReadUnits(tok, u.mass, u.length, u.angle);
            }
            if (watch.posted()) {
                BtError("Unable to read :units section.");
                return false;
            }
            m_h.units = u;
            return true;
        }
        case KwName:
            // A :name without a value stores null and clears the name.
            m_h.name = value;
            return true;
        case KwAsf: {
            if (value.isNull()) {
                BtError("Expecting a path for :%s.", kw);
                return false;
            }
            // Environment variables are expanded first. A relative result is joined to m_dir, or
            // to the working directory when there is none. An absolute one is normalised against
            // "/".
            BtStr expanded = BtExpandEnv(value);
            BtStr base = m_dir;
            if (base.isNull() && !BtIsAbsolutePath(expanded)) {
                base = workingDirectory();
                if (base.isNull()) return false;
            }
            BtStr path = withoutTrailingBlanks(BtReachedPath(expanded.c_str(), base.isNull() ? "/" : base.c_str()));
            // A path that ends in a carriage return once its trailing "/" is gone could not be
            // written back: its line would read as another path.
            if (path.isNull() || (path.length() > 0 && path.c_str()[path.length() - 1] == '\r')) {
                BtError("Invalid path for :%s.", kw);
                return false;
            }
            m_h.asfPath = path;
            return true;
        }
        case KwFrameRange:
            return frameRange(word, value);
        case KwDocumentation: {
            BaMDErrorWatch watch;
            // The section reader is handed the documentation held so far. The header takes the
            // result only when the section read without error.
            BtStr doc = m_h.documentation;
            {
                BaASFTokenizer tok(m_in);
                tok.noLinePrefix = true;
                tok.sectionOpen = true;
                BaASFReadDocumentation(tok, doc);
            }
            if (sectionFailed(watch, word)) return false;
            m_h.documentation = doc;
            return true;
        }
        case KwTimecodeRates: {
            BaMDErrorWatch watch;
            std::vector<BaAMCTimecodeSpec> specs;
            BaAMCReadTimecodeSpecs(m_in, specs);
            if (sectionFailed(watch, word)) return false;
            // A later section replaces the specs of an earlier one.
            m_h.timecodeSpecs.assign(std::make_move_iterator(specs.begin()), std::make_move_iterator(specs.end()));
            return true;
        }
        case KwAsfReferenceBegin: {
            if (m_referenceSeen) {
                BtError("The :%s section is specified more than once.", kw);
                return false;
            }
            m_referenceSeen = true;
            BaMDErrorWatch watch;
            BtStr text;
            bool ok = BaAMCReadReferenceText(m_in, text);
            if (!ok || watch.posted()) {
                BtError("Unable to read :%s section.", kw);
                return false;
            }
            // A null text leaves the reference text already held in place.
            if (!text.isNull()) m_h.asfReferenceText = text;
            return true;
        }
        case KwScale:
        case KwAsfScale: {
            if (value.isNull()) {
                BtError("Expecting factor for :%s.", kw);
                return false;
            }
            BaMDErrorWatch watch;
            float factor = 1.0f;
            BtStr name;
            // Reads a factor and an optional name from the value. A null name stands for the
            // global factor, which may also be given only once.
            BaAMCReadFactor(&factor, &name, value, word);
            if (watch.posted()) return false;
            // Duplicates are checked within each list, so a :scale and an :asf-scale may share a
            // name.
            bool taken = k == KwScale ? m_h.findScale(name) != nullptr : m_h.findASFScaleSet(name) != nullptr;
            if (taken) {
                if (name.isNull())
                    BtError("A global scale factor can only be specified once.");
                else
                    BtError("A scale factor for %s has been specified more than once.", name.c_str());
                return false;
            }
            if (k == KwScale) {
                m_h.scales.push_back({factor, name});
                return true;
            }
            BaAMCASFScaleSet set;
            set.factor = factor;
            set.name = name;
            // :asf-scale goes on to read its records from the lines that follow.
            BaAMCReadASFScale(m_in, word, set);
            if (watch.posted()) return false;
            m_h.asfScales.push_back(std::move(set));
            return true;
        }
        case KwRotateOffset:
            return offset(true, word, value);
        case KwTranslateOffset:
            return offset(false, word, value);
        case KwSamples:
            m_samplesSeen = true;
            // Ends the header without error; the samples follow.
            m_ended = true;
            return false;
        case KwConst:
        case KwConstOverride: {
            BaMDErrorWatch watch;
            std::vector<BaAMCConstant*> read;
            BaAMCReadConstants(m_in, read, k == KwConstOverride);
            if (watch.posted()) {
                // On failure the constants read so far are deleted, since nothing else owns them.
                for (BaAMCConstant* c : read) delete c;
                BtError("Unable to read :%s section.", kw);
                return false;
            }
            if (k == KwConstOverride) {
                // Each section replaces the whole earlier list, deleting its constants.
                m_h.deleteConstantOverrides();
                m_h.constantOverrides = std::move(read);
                return true;
            }
            m_h.deleteConstants();
            m_h.constants = std::move(read);
            // checkConstantTypes returns true on a problem, and has already reported it.
            if (m_h.checkConstantTypes()) {
                m_h.deleteConstants();
                return false;
            }
            return true;
        }
        case KwNone:
            // keywordLine never passes KwNone, so this case is not reached.
            break;
    }
    return false;
}

// Reads "start end fps", where each bound is a number or "unknown", as in ":frame-range 1 100 30"
// or ":frame-range unknown 100 30". Words after the fps are not looked at.
bool HeaderReader::frameRange(const BtStr& word, BtStr value) {
    const char* kw = word.c_str();
    if (value.isNull()) {
        BtError("Expecting start frame for :%s.", kw);
        return false;
    }
    bool startUnknown = false, endUnknown = false;
    float start = 0, end = 0, fps = 0;
    if (!frameBound(value.cutToken(kSeparators), &startUnknown, &start)) {
        BtError("Invalid value for the start frame of :%s.", kw);
        return false;
    }
    value.trimLeft();
    if (value.length() == 0) {
        BtError("Expecting end frame for :%s.", kw);
        return false;
    }
    if (!frameBound(value.cutToken(kSeparators), &endUnknown, &end)) {
        BtError("Invalid value for the end frame of :%s.", kw);
        return false;
    }
    // The order is checked only when both bounds are known.
    if (!startUnknown && !endUnknown && start > end) {
        BtError("The end frame cannot be before the start frame for :%s.", kw);
        return false;
    }
    value.trimLeft();
    if (value.length() == 0) {
        BtError("Expecting fps for :%s.", kw);
        return false;
    }
    if (!value.cutToken(kSeparators).toFloat(&fps)) {
        BtError("Invalid value for the fps of :%s.", kw);
        return false;
    }
    // The negated test refuses NaN too.
    if (!(fps > 0)) {
        BtError("Invalid value for fps of :%s.", kw);
        return false;
    }
    // Nothing is stored until every part has been checked, and an unknown bound is stored as 0.
    m_h.startFrameUnknown = startUnknown;
    m_h.startFrame = startUnknown ? 0 : start;
    m_h.endFrameUnknown = endUnknown;
    m_h.endFrame = endUnknown ? 0 : end;
    m_h.frameRate = fps;
    return true;
}

// Reads x y z, then an axis order word for a rotation, then an optional name; anything left after
// that is refused.
bool HeaderReader::offset(bool rotate, const BtStr& word, BtStr value) {
    const char* kw = word.c_str();
    BaMDErrorWatch watch;
    float v[3] = {0, 0, 0};
    // The three numbers come off the front of `value`, and the steps below go on parsing what
    // remains.
    BaAMCReadVector(value, &v[0], &v[1], &v[2]);
    if (watch.posted()) {
        BtError("Unable to read the offset vector for :%s.", kw);
        return false;
    }
    BtArray<int> order;
    if (rotate) {
        value.trimLeft();
        if (value.length() == 0) {
            BtError("Expecting the rotation order for :%s.", kw);
            return false;
        }
        BtStr o = value.cutToken(kSeparators);
        order = BaASFParseAxisOrder(o.c_str(), "rotation order");
        // Only an order of exactly three axes is accepted.
        if (order.count != 3) {
            BtError("Unable to read the rotation order for :%s.", kw);
            return false;
        }
    }
    BtStr name;
    value.trimLeft();
    if (value.length() > 0) name = value.cutToken(kSeparators);
    value.trimLeft();
    if (value.length() > 0) {
        if (rotate)
            BtError("Unexpected value \"%s\" for :%s.", BtBriefQuote(value.c_str()).c_str(), kw);
        else
            BtError("Unexpected \"%s\" encountered for :%s.", BtBriefQuote(value.c_str()).c_str(), kw);
        return false;
    }
    // Names are unique within each list; a null name is the default entry, allowed once.
    bool taken = rotate ? m_h.findRotateOffset(name) != nullptr : m_h.findTranslateOffset(name) != nullptr;
    if (taken) {
        if (name.isNull())
            BtError("More than one default :%s is specified.", kw);
        else
            BtError("More than one :%s specified for %s.", kw, name.c_str());
        return false;
    }
    if (rotate) {
        BaAMCRotateOffset r;
        r.angles = BtPoint(v[0], v[1], v[2]);
        r.name = name;
        // Only the three axes are copied into the order.
        for (int i = 0; i < 3; ++i) r.order.data[i] = order.data[i];
        m_h.rotateOffsets.push_back(r);
    } else {
        BaAMCTranslateOffset t;
        t.offset = BtPoint(v[0], v[1], v[2]);
        t.name = name;
        m_h.translateOffsets.push_back(t);
    }
    return true;
}

bool HeaderReader::endOfHeader(bool skipReferences) {
    std::set<BtStr> bones;
    // Asf-scale bone names must be unique across all sections, not only within one.
    for (const BaAMCASFScaleSet& s : m_h.asfScales)
        for (const BaAMCASFScale& r : s.scales)
            if (!bones.insert(r.name).second) {
                BtError("Bone \"%s\" is specified in more than one :asf-scale sections.", r.name.c_str());
                return false;
            }
    // A version 1.1 header needs a format line and an angle line.
    if (m_h.version == 1.1f) {
        if (!m_formatSeen) {
            BtError("Expecting :fully-specified.");
            return false;
        }
        if (!m_angleSeen) {
            BtError("Expecting :degrees or :radians.");
            return false;
        }
    }
    // Comments are stored only when some were collected and the checks above passed.
    if (m_collected.length() > 0) m_h.comments = m_collected;
    // A version 2.1 or later header that ended on any line other than :samples is refused.
    if (m_h.version >= 2.1f && !m_samplesSeen) {
        BtError("Expecting :samples.");
        return false;
    }
    if (!skipReferences) {
        // Relative skin names of the embedded reference belong to the motion file, as its :asf
        // path does: they are taken from the folder the header is read from, not from wherever
        // the process stands. The header itself keeps no base directory from a read. A
        // relative folder is lent too: the skins are then joined to it exactly as the :asf
        // path is, both from the working directory.
        const bool lent = m_h.baseDirectory.isNull() && !m_dir.isNull();
        if (lent) m_h.baseDirectory = m_dir;
        m_h.loadReferences();
        if (lent) m_h.baseDirectory.setNull();
    }
    return true;
}

void writeUnitLine(std::ostream& out, const char* label, const char* unitName, const BaASFUnit& u) {
    // Indented by two spaces; a unit without a name is written with an empty one.
    out << "  ";
    BaASFWriteUnit(out, label, unitName ? unitName : "", u);
    out << '\n';
}

// ---------------------------------------------------------------------------------------
// What the header writer may write: each value as its reader reads it back.

bool isLineSpaceOrEnd(char c) {
    return isLineSpace(c) || c == '\n';
}

// A word of a keyword line (":scale 2 name"): the line is cut at "#" and into words at blanks.
bool isLineWord(const BtStr& s) {
    // Empty text, a NUL, "#", a blank or a newline would keep the value from surviving as one
    // word; "left arm" is refused, for example.
    if (s.isNull() || s.length() == 0) return false;
    for (int i = 0; i < s.length(); ++i) {
        const char c = s.c_str()[i];
        if (c == 0 || c == '#' || isLineSpaceOrEnd(c)) return false;
    }
    return true;
}

// A token of a section line as the section tokenizer reads it; a ":" first would end the
// section. A quote opens a quoted string only where a token starts: inside a word it is part
// of the word, as the reader takes it.
bool isSectionToken(const BtStr& s, int max) {
    // Besides being one word of at most `max` characters, the text may hold none of "(),<>".
    // isLineWord has already refused a NUL, which strchr would otherwise match at the terminator.
    if (!isLineWord(s) || s.length() > max || s.c_str()[0] == ':' || s.c_str()[0] == '"') return false;
    for (int i = 0; i < s.length(); ++i)
        if (std::strchr("(),<>", s.c_str()[i])) return false;
    return true;
}

// True when the text, written among the tokens of a section line (not first on it), reads
// back as that one token: a word, or a quoted string with its quotes. Last on its line, a
// quoted string may be left open: the reader ends it at the line end.
bool readsBackAsOneToken(const BtStr& s, int max, bool lastOnLine) {
    if (s.isNull() || s.length() == 0 || s.length() > max || std::memchr(s.c_str(), 0, s.length())) return false;
    // The real tokenizer reads the text followed by a sentinel: a newline when the text is last on
    // its line, " x" otherwise. The first token must reproduce the text exactly. The next must be
    // the line end or the sentinel word, which shows the text did not run into what follows it.
    std::istringstream in(std::string(s.c_str(), s.length()) + (lastOnLine ? "\n" : " x\n"));
    BaASFTokenizer tok(in);
    tok.sectionOpen = true;
    tok.atLineStart = false;
    tok.noLinePrefix = true;
    // The buffer matches the tokenizer's own size limit.
    char buf[BaASFTokenizer::kBufferSize];
    BaASFTokenKind k = tok.readToken(buf, sizeof buf);
    if (tok.failed() || (k != BaASFTokenKind::Word && k != BaASFTokenKind::Quoted) || s != buf) return false;
    k = tok.readToken(buf, sizeof buf);
    if (tok.failed()) return false;
    return lastOnLine ? k == BaASFTokenKind::LineEnd || k == BaASFTokenKind::End
                      : k == BaASFTokenKind::Word && std::strcmp(buf, "x") == 0;
}

bool validAxes(const BtArray<int>& order) {
    // True only for a permutation of 1, 2 and 3; `seen` is indexed by axis, so slot 0 is unused.
    if (order.count != 3) return false;
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 3; ++i) {
        const int a = order.data[i];
        if (a < 1 || a > 3 || seen[a]) return false;
        seen[a] = true;
    }
    return true;
}

bool finite3(const BtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Checks, before anything is written, that each value the writer would write reads back as itself.
// The first value that would not is reported into the given message list.
class HeaderCheck {
public:
    HeaderCheck(const BaAMCHeader& h, BtMessageList& messages) : m_h(h), m_messages(messages) {}

    bool run() {
        const BaAMCHeader& h = m_h;
        // Exact float comparisons, matching the three versions the reader accepts.
        if (h.version != 1.1f && h.version != 2.1f && h.version != 2.2f)
            return refuse("An AMC header of version %g cannot be written.", static_cast<double>(h.version));
        if (!h.comments.isNull() && !comments(h.comments)) return refuse("The AMC comments are not comment lines.");
        // Only a positive rate is written, so only a positive rate must be finite; NaN fails the >
        // 0 test and is left out.
        if (h.samplesPerSecond > 0 && !std::isfinite(h.samplesPerSecond))
            return refuse("The samples per second are not finite.");
        if (h.dataFormat != BaAMCHeader::FullySpecified && h.dataFormat != BaAMCHeader::FullySpecifiedByChannel)
            return refuse("The data format %d cannot be written.", static_cast<int>(h.dataFormat));
        // Asf scales are written in every version, so they are checked before the version 1.1
        // return.
        if (!asfScales()) return false;
        // Version 1.1 text holds none of the rest; the writer leaves it out.
        if (h.version == 1.1f) return true;
        if (!h.name.isNull() && !lineText(h.name)) return refuse("The AMC name \"%s\" cannot be written.", h.name.c_str());
        if (!h.asfPath.isNull() && !asfPath()) return refuse("The :asf path \"%s\" cannot be written.", h.asfPath.c_str());
        // Checked only when a frame range is written, that is when frameRate > 0. An unknown bound
        // is written as a word and needs no check.
        if (h.frameRate > 0 && (!std::isfinite(h.frameRate) || (!h.startFrameUnknown && !std::isfinite(h.startFrame)) ||
                                (!h.endFrameUnknown && !std::isfinite(h.endFrame)) ||
                                (!h.startFrameUnknown && !h.endFrameUnknown && h.startFrame > h.endFrame)))
            return refuse("The frame range cannot be written.");
        // Documentation holding "#" is refused outright; the rest is left to
        // BaASFDocumentationReadsBack.
        if (!h.documentation.isNull() &&
            (h.documentation.find('#') || !BaASFDocumentationReadsBack(h.documentation)))
            return refuse("The documentation does not read back as it is.");
        if (!units()) return false;
        if (!timecodeSpecs()) return false;
        if (!named(h.scales, "scale") || !named(h.translateOffsets, "translate-offset") ||
            !named(h.rotateOffsets, "rotate-offset"))
            return false;
        // Factors must be finite and above zero, offsets and angles finite, and rotation orders a
        // permutation of the three axes.
        for (const BaAMCNamedScale& e : h.scales)
            if (!std::isfinite(e.factor) || !(e.factor > 0)) return refuse("A :scale factor is not a number above 0.");
        for (const BaAMCTranslateOffset& e : h.translateOffsets)
            if (!finite3(e.offset)) return refuse("A :translate-offset is not finite.");
        for (const BaAMCRotateOffset& e : h.rotateOffsets)
            if (!finite3(e.angles) || !validAxes(e.order)) return refuse("A :rotate-offset cannot be written.");
        // Overrides are checked after the constants; only the constants go through the type check.
        return constants(h.constants, false) && constants(h.constantOverrides, true);
    }

private:
    // printf-style, checked by the format attribute. It adds the error to the message list and
    // returns false, so callers can write `return refuse(...)`.
    bool refuse(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        BtVAddError(m_messages, format, args);
        va_end(args);
        return false;
    }

    // A keyword line's value: the reader trims it and cuts it at "#".
    static bool lineText(const BtStr& s) {
        const int n = s.length();
        // A strlen shorter than the length means an embedded NUL. " arm" and "arm#2" are refused,
        // since the reader would trim or cut them.
        if (n == 0 || std::strlen(s.c_str()) != static_cast<size_t>(n) || s.find('#') || s.find('\n')) return false;
        return !isLineSpace(s.c_str()[0]) && !isLineSpace(s.c_str()[n - 1]);
    }

    // Whole lines that start with "#"; the reader drops a NUL and the carriage returns at a
    // line's end.
    static bool comments(const BtStr& s) {
        const char* c = s.c_str();
        const int n = s.length();
        // Empty text is accepted. Otherwise the text must hold no NUL, end with a newline, start
        // every line with "#", and have no line ending in "\r\n".
        if (n == 0) return true;
        if (std::strlen(c) != static_cast<size_t>(n) || c[n - 1] != '\n') return false;
        for (int i = 0; i < n; ++i) {
            if ((i == 0 || c[i - 1] == '\n') && c[i] != '#') return false;
            if (c[i] == '\n' && i > 0 && c[i - 1] == '\r') return false;
        }
        return true;
    }

    // The path written must be read back as itself. A relative one is read from the motion
    // file's own folder, so it is written as it stands: it names the skeleton kept there.
    bool asfPath() const {
        const BtStr& path = m_h.asfPath;
        if (!lineText(path)) return false;
        BtStr written = path;
        // The substitution the writer makes, followed by the expansion the reader makes.
        written.substituteEnv(BtDataDirVariable());
        const BtStr expanded = BtExpandEnv(written);
        if (!BtIsAbsolutePath(path)) {
            // A relative path must come through that round trip unchanged, so no variable may
            // alter it.
            if (BtIsAbsolutePath(expanded) || !(expanded == path)) return false;
            // Joined to a folder deep enough for its ".." parts, as the reader joins it: the
            // blanks or carriage return that normalising would lay bare at its end make it
            // read as another path, or not at all.
            std::string base;
            // One "/d" per ".." plus one more. "../../x.asf" gives "/d/d/d", so the join never
            // climbs above the root.
            for (const char* c = path.c_str(); (c = std::strstr(c, "..")) != nullptr; c += 2) base += "/d";
            base += "/d";
            const BtStr joined = BtAbsolutePath(path.c_str(), base.c_str());
            return !joined.isNull() && withoutTrailingBlanks(joined) == joined &&
                   joined.c_str()[joined.length() - 1] != '\r';
        }
        // An absolute path must already be in normal form: normalising its expansion and stripping
        // blanks must give it back unchanged.
        return BtIsAbsolutePath(expanded) && withoutTrailingBlanks(BtReachedPath(expanded.c_str(), "/")) == path;
    }

    bool units() {
        const BaASFUnits& u = m_h.units;
        BaASFUnit mass = u.mass, length = u.length, angle = u.angle;
        // Uses the same effective units as the writer.
        if (m_h.effectiveUnits) {
            mass = m_h.effectiveUnits->mass;
            length = m_h.effectiveUnits->length;
            angle = m_h.effectiveUnits->angle;
        }
        const std::pair<const BaASFUnit*, const char* (*)(int)> all[] = {
            {&mass, BaASFMassUnitName}, {&length, BaASFLengthUnitName}, {&angle, BaASFAngleUnitName}};
        // A unit with code 0 is not written and needs no check. The others need a known name and a
        // factor that is finite and above 0.
        for (const auto& [unit, nameOf] : all)
            if (unit->code != 0 && (!nameOf(unit->code) || !std::isfinite(unit->factor) || !(unit->factor > 0)))
                return refuse("A unit without a valid code or factor cannot be written.");
        return true;
    }

    bool timecodeSpecs() {
        for (const BaAMCTimecodeSpec& t : m_h.timecodeSpecs) {
            // The name must be one section token of at most 80 characters, and not the word
            // "unknown" in any case.
            if (!isSectionToken(t.name, 80) || t.name.compareNoCase("unknown") == 0)
                return refuse("The timecode stream name \"%s\" cannot be written.", t.name.c_str());
            if (!t.rateUnknown && (!std::isfinite(t.rate) || !(t.rate > 0)))
                return refuse("The rate of timecode stream \"%s\" is not a number above 0.", t.name.c_str());
            // The reader takes any token of the line as a bone, quoted strings among them.
            for (size_t i = 0; i < t.bones.size(); ++i)
                if (const BtStr& b = t.bones[i]; !readsBackAsOneToken(b, 80, i + 1 == t.bones.size()))
                    return refuse("The bone \"%s\" of timecode stream \"%s\" cannot be written.", b.c_str(),
                                  t.name.c_str());
        }
        return true;
    }

    // Names of one list: one entry without a name at most, the others single words, none twice.
    template <class List>
    bool named(const List& list, const char* keyword) {
        // The set holds the null name too, so a second unnamed entry is refused as a duplicate.
        std::set<BtStr> seen;
        for (const auto& e : list) {
            if (!e.name.isNull() && !isLineWord(e.name))
                return refuse("The :%s name \"%s\" cannot be written.", keyword, e.name.c_str());
            if (!seen.insert(e.name).second) return refuse("More than one :%s has one name.", keyword);
        }
        return true;
    }

    // The sections and records that are written (those with an effect).
    bool asfScales() {
        std::set<BtStr> sections, bones;
        for (const BaAMCASFScaleSet& s : m_h.asfScales) {
            // Sections and records without effect are skipped, since only those with an effect are
            // written.
            if (!s.hasEffect()) continue;
            // Section names must be single words and unique across sections, the unnamed one
            // included, and each factor must be finite and above 0.
            if ((!s.name.isNull() && !isLineWord(s.name)) || !std::isfinite(s.factor) || !(s.factor > 0) ||
                !sections.insert(s.name).second)
                return refuse("An :asf-scale section cannot be written.");
            for (const BaAMCASFScale& r : s.scales) {
                if (!r.hasEffect()) continue;
                // The reader takes the name as one token, a quoted string with its quotes.
                if (!readsBackAsOneToken(r.name, 1024, true) || !bones.insert(r.name).second || r.operations.empty() ||
                    r.compensation < BaAMCASFScale::CompensateNone || r.compensation > BaAMCASFScale::CompensateBoth)
                    return refuse("The :asf-scale record \"%s\" cannot be written.", r.name.c_str());
                for (const BaAMCASFScale::ScaleOperation* op : r.operations) {
                    // Each operation must be one of the three known kinds. Factors must be finite
                    // and nonzero, and a direction finite with at least one nonzero component. A
                    // null operation, or any other kind, is refused.
                    bool ok = op != nullptr;
                    if (ok && op->isUniformFactor()) {
                        const float f = static_cast<const BaAMCASFScale::UniformFactor*>(op)->factor;
                        ok = std::isfinite(f) && f != 0;
                    } else if (ok && op->isNonUniformFactor()) {
                        const auto* f = static_cast<const BaAMCASFScale::NonUniformFactor*>(op);
                        ok = finite3(BtPoint(f->x, f->y, f->z)) && f->x != 0 && f->y != 0 && f->z != 0;
                    } else if (ok && op->isDirection()) {
                        const auto* d = static_cast<const BaAMCASFScale::Direction*>(op);
                        ok = finite3(BtPoint(d->x, d->y, d->z)) && (d->x != 0 || d->y != 0 || d->z != 0);
                    } else {
                        ok = false;
                    }
                    if (!ok) return refuse("An operation of :asf-scale record \"%s\" cannot be written.", r.name.c_str());
                }
            }
        }
        return true;
    }

    bool constants(const std::vector<BaAMCConstant*>& list, bool overrides) {
        std::set<std::pair<BtStr, BtStr>> seen;
        for (const BaAMCConstant* c : list) {
            if (!c) return refuse("An empty constant cannot be written.");
            const BtStr& n = c->name;
            // Override names may hold no '.' and must have a bone; any bone given must read back.
            bool ok = BaAMCConstantNameReadsBack(n);
            if (ok && overrides) ok = !n.find('.') && !c->bone.isNull();
            if (ok && !c->bone.isNull()) ok = BaAMCConstantBoneReadsBack(c->bone);
            if (ok && c->isString()) {
                const BtStr& v = static_cast<const BaAMCStrConstant*>(c)->value;
                // A string value must be non-null, on one line and free of NUL; any other constant
                // must be a float with a finite value.
                ok = !v.isNull() && !v.find('\n') && std::strlen(v.c_str()) == static_cast<size_t>(v.length());
            } else if (ok) {
                ok = c->isFloat() && std::isfinite(static_cast<const BaAMCFloatConstant*>(c)->value);
            }
            // Each pair of name and bone may appear only once.
            if (ok) ok = seen.insert({n, c->bone}).second;
            if (!ok) return refuse("The constant \"%s\" cannot be written.", n.c_str());
        }
        // The type check runs only for :const lists.
        return overrides || typesReadBack(list);
    }

    // The :const reader refuses a type declaration ("name.type") that is not a string, and a
    // string value that its declared type does not allow.
    bool typesReadBack(const std::vector<BaAMCConstant*>& list) {
        std::map<std::pair<BtStr, BtStr>, const BaAMCConstant*> byKey;
        // emplace keeps the first of equal keys; constants() has already refused duplicates.
        for (const BaAMCConstant* c : list) byKey.emplace(std::make_pair(c->name, c->bone), c);
        for (const BaAMCConstant* t : list) {
            if (!BaAMCIsTypeDeclaration(t->name)) continue;
            if (!t->isString()) return refuse("The type of \"%s\" is not a string.", t->name.c_str());
            int dot = 0;
            t->name.find('.', &dot);
            auto found = byKey.find(std::make_pair(t->name.left(dot), t->bone));
            // A declaration with no matching constant, or one whose constant is not a string,
            // passes.
            if (found == byKey.end() || !found->second->isString()) continue;
            const BtStr& type = static_cast<const BaAMCStrConstant*>(t)->value;
            const BtStr& value = static_cast<const BaAMCStrConstant*>(found->second)->value;
            // A string value with a numeric type is always refused, as on reading; with a boolean
            // type it must be one of four words.
            const bool numeric = type == "int" || type == "float" || type == "double";
            const bool badBoolean =
                type == "boolean" && !(value == "true" || value == "false" || value == "yes" || value == "no");
            if (numeric || badBoolean)
                return refuse("The constant \"%s\" does not hold a value of its type.", found->second->name.c_str());
        }
        return true;
    }

    const BaAMCHeader& m_h;
    BtMessageList& m_messages;
};

}  // namespace

// Applies HeaderCheck's timecode rules to one spec, without reporting a message.
bool BaAMCTimecodeSpecReadsBack(const BaAMCTimecodeSpec& t) {
    if (!isSectionToken(t.name, 80) || t.name.compareNoCase("unknown") == 0) return false;
    if (!t.rateUnknown && (!std::isfinite(t.rate) || !(t.rate > 0))) return false;
    for (size_t i = 0; i < t.bones.size(); ++i)
        if (!readsBackAsOneToken(t.bones[i], 80, i + 1 == t.bones.size())) return false;
    return true;
}

void BaAMCHeader::read(std::istream& in, const BtStr& directory, bool skipReferences) {
    // Read into a header aside, which takes this one's place once the stream is read (a
    // failed read's part too): the stream may read a text this header holds in place,
    // which clearing it first would free while it is still read.
    BaAMCHeader fresh;
    // The reader object is a temporary, so its state lasts for one read only.
    HeaderReader(fresh, in, directory).run(skipReferences);
    *this = fresh;
}

void BaAMCHeader::write(std::ostream& out, BtMessageList& messages) const {
    // Every value is checked before anything is written: a refusal leaves the stream
    // failed as well as reported, and holding nothing of the header.
    if (!HeaderCheck(*this, messages).run()) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    // Versions 2.1 and 2.2 write the full header. Version 1.1 writes only the comments, samples
    // per second, asf scales, format and angle unit.
    bool v2 = version >= 2.1f;
    // The stream is tested after each section, so that a failure names where it happened.
    auto check = [&](const char* what) {
        if (!out.fail() && !out.bad()) return true;
        BtAddError(messages, "%s", what);
        return false;
    };
    if (!comments.isNull()) out << comments.c_str();
    if (!check("Unable to write the AMC comments.")) return;
    if (v2) {
        out << ":version ";
        BtWriteFixed(out, 2, version);
        out << '\n';
        if (!name.isNull()) out << ":name " << name.c_str() << '\n';
        if (!asfPath.isNull()) {
            BtStr p = asfPath;
            // The data directory is written as its variable; the reader expands it again.
            p.substituteEnv(BtDataDirVariable());
            out << ":asf " << p.c_str() << '\n';
        }
    }
    if (samplesPerSecond > 0) {
        out << ":samples-per-second ";
        BaASFWriteGeneral(out, samplesPerSecond);
        out << '\n';
    }
    // The offset is written only when nonzero, and only from version 2.1 on, where the reader
    // knows the keyword.
    if (v2 && sampleOffset != 0) {
        out << ":sample-offset ";
        BtWriteDecimal(out, sampleOffset);  // whatever locale the stream carries
        out << '\n';
    }
    if (!check("Unable to write the AMC header values.")) return;
    if (v2) {
        // Each unknown bound is written as "unknown" and each known one as a number, each followed
        // by a blank, then the rate ends the line.
        if (frameRate > 0) {
            out << ":frame-range ";
            if (startFrameUnknown)
                out << "unknown ";
            else {
                BaASFWriteFixed(out, 4, startFrame);
                out << ' ';
            }
            if (endFrameUnknown)
                out << "unknown ";
            else {
                BaASFWriteFixed(out, 4, endFrame);
                out << ' ';
            }
            BaASFWriteFixed(out, 4, frameRate);
            out << '\n';
        }
        if (!documentation.isNull()) BaASFWriteDocumentation(out, documentation);
        if (!check("Unable to write :documentation section.")) return;
        BaASFUnit mass = units.mass, length = units.length, angle = units.angle;
        if (effectiveUnits) {
            mass = effectiveUnits->mass;
            length = effectiveUnits->length;
            angle = effectiveUnits->angle;
        }
        // The section appears only when some code is nonzero, and only nonzero codes get a line.
        if (mass.code != 0 || length.code != 0 || angle.code != 0) {
            out << ":units\n";
            if (mass.code != 0) writeUnitLine(out, "mass", BaASFMassUnitName(mass.code), mass);
            if (length.code != 0) writeUnitLine(out, "length", BaASFLengthUnitName(length.code), length);
            if (angle.code != 0) writeUnitLine(out, "angle", BaASFAngleUnitName(angle.code), angle);
        }
        if (!check("Unable to write :units section.")) return;
        if (!timecodeSpecs.empty()) {
            out << ":timecode-specification\n";
            for (const BaAMCTimecodeSpec& t : timecodeSpecs) {
                out << "  ";
                BaAMCWriteTimecodeSpec(t, out);
                out << '\n';
            }
        }
        if (!check("Unable to write :timecode-specification section.")) return;
        // The lists are written in their stored order, and a name follows only when present.
        for (const BaAMCNamedScale& s : scales) {
            out << ":scale ";
            BaASFWriteFixed(out, 4, s.factor);
            if (!s.name.isNull()) out << ' ' << s.name.c_str();
            out << '\n';
        }
        for (const BaAMCRotateOffset& r : rotateOffsets) {
            out << ":rotate-offset ";
            for (float a : {r.angles.x, r.angles.y, r.angles.z}) {
                BtWriteFloat(out, a);
                out << ' ';
            }
            BaASFWriteAxisOrder(out, r.order);
            if (!r.name.isNull()) out << ' ' << r.name.c_str();
            out << '\n';
        }
        for (const BaAMCTranslateOffset& t : translateOffsets) {
            out << ":translate-offset ";
            BtWriteFloat(out, t.offset.x);
            out << ' ';
            BtWriteFloat(out, t.offset.y);
            out << ' ';
            BtWriteFloat(out, t.offset.z);
            if (!t.name.isNull()) out << ' ' << t.name.c_str();
            out << '\n';
        }
        if (!check("Unable to write the AMC scales and offsets.")) return;
    }
    // Written in every version, as :asf-scale is read in every version.
    BaAMCWriteASFScales(out, asfScales);
    if (!check("Unable to write :asf-scale section.")) return;
    out << (dataFormat == FullySpecifiedByChannel ? ":fully-specified-by-channel\n" : ":fully-specified\n");
    if (!check("Unable to write data format.")) return;
    // Version 1.1 ends after the angle line with no :samples line; the reader ends such a header
    // at the first other line or at the end of the stream.
    if (!v2) {
        // Code 1 is written as degrees; any other code is written as radians.
        int code = effectiveUnits ? effectiveUnits->angle.code : units.angle.code;
        out << (code == 1 ? ":degrees\n" : ":radians\n");
        if (!check("Unable to write angular units.")) return;
        return;
    }
    if (referenceSkeleton) {
        // The skeleton's writer reports on the global list; a refusal there must fail this
        // write too, or the file would hold an empty reference.
        BaMDErrorWatch watch;
        out << ":asf-reference-begin\n";
        referenceSkeleton->write(out);
        out << ":asf-reference-end\n";
        if (watch.posted()) {
            BtAddError(messages, "Unable to write :asf-reference-begin section.");
            out.setstate(std::ios_base::failbit);
            return;
        }
        if (!check("Unable to write :asf-reference-begin section.")) return;
    }
    // Constants are grouped before writing, and each section appears only when its list is not
    // empty.
    const std::pair<const std::vector<BaAMCConstant*>*, const char*> sections[] = {
        {&constants, ":const"}, {&constantOverrides, ":const-override"}};
    for (const auto& [list, key] : sections) {
        if (list->empty()) continue;
        out << key << '\n';
        std::vector<BaAMCConstantGroup> groups;
        BaAMCGroupConstants(groups, *list);
        for (const BaAMCConstantGroup& g : groups) BaAMCWriteConstantGroup(out, g);
        if (!check(list == &constants ? "Unable to write :const section." : "Unable to write :const-override section."))
            return;
    }
    // The :samples line closes the header, as the reader requires from version 2.1 on.
    out << ":samples\n";
    check("Unable to write :samples line.");
}

bool BaAMCReadHeader(std::istream& in, BaAMCHeader* header, const BtStr& directory, bool skipReferences) {
    // A null header reads into a local one that is then discarded, so the text is checked without
    // being kept. The result tells whether any error was posted during the read.
    BaAMCHeader local;
    BaMDErrorWatch watch;
    (header ? *header : local).read(in, directory, skipReferences);
    return !watch.posted();
}

BtStr BaAMCFileDirectory(const BtStr& path) {
    // An absolute directory is normalised. A relative one is joined to the working directory, and
    // a path with no directory gives the working directory itself. Null when the working directory
    // cannot be had.
    BtStr dir = BtFileDirName(path.c_str());
    if (!dir.isNull() && dir.c_str()[0] == '/') return BtReachedPath(dir.c_str(), "/");
    BtStr here = workingDirectory();
    if (here.isNull() || dir.isNull()) return here;
    return BtReachedPath(dir.c_str(), here.c_str());
}

bool BaAMCLoadHeader(const char* pathText, BaAMCHeader* header, bool skipReferences) {
    // A copy: the path may be a text of the header, which the read clears.
    const BtStr pathCopy(pathText);
    const char* path = pathText ? pathCopy.c_str() : nullptr;
    BaMDErrorWatch watch;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail() || watch.posted()) {
        // The stream may have said it already, in these words: once is enough.
        const BtStr text = BtStr("Unable to open \"") + (path ? path : "") + "\".";
        const BtMessage* newest = BtGlobalMessages.head();
        if (!watch.posted() || !newest || !(newest->text() == text)) BtError("%s", text.c_str());
        return false;
    }
    BtStr dir = BaAMCFileDirectory(path);
    // Without a directory the header is not read at all.
    bool ok = !dir.isNull() && BaAMCReadHeader(in, header, dir, skipReferences);
    if (in.isCompressed()) {
        // Drain the pipe so that the decompressor can finish.
        in.clear();
        char sink[1024];
        while (in.read(sink, sizeof sink) || in.gcount() > 0) {
        }
    }
    in.close();
    // Any error posted since the watch began, the read's own included, fails the load.
    if (watch.posted()) {
        BtError("Unable to read \"%s\".", path);
        ok = false;
    }
    return ok;
}

// Sets each sample's drop-frame flags to those of its stream's spec, pairing values and specs by
// index. A spec with an unknown rate or drop-frame is left alone. Names of changed streams go into
// `changed`, and the result is true whenever that set is non-empty, names it held before the call
// included.
bool BaAMCFixTimecodeDropFrame(BaAMCMotion& motion, std::set<BtStr>& changed) {
    std::vector<const BaAMCTimecodeSpec*> specs;
    for (const BaAMCTimecodeSpec& t : motion.timecodeSpecs) specs.push_back(&t);
    // -1 leaves the stream alone, 1 means drop-frame, and 0 means not drop-frame.
    std::vector<int> code(specs.size());
    for (size_t i = 0; i < specs.size(); ++i)
        code[i] = specs[i]->rateUnknown || specs[i]->dropFrameUnknown ? -1 : (specs[i]->dropFrame ? 1 : 0);
    for (int k = 0; k < motion.samples.count; ++k) {
        BaAMCSample& s = motion.samples.data[k];
        // Stops at the shorter of the spec list and the sample's timecodes.
        for (size_t i = 0; i < specs.size() && i < s.timecodes.size(); ++i) {
            BaAMCTimecodeValue& v = s.timecodes[i];
            if ((code[i] == 1 && !v.dropFrame) || (code[i] == 0 && v.dropFrame)) {
                v.dropFrame = code[i] == 1;
                changed.insert(specs[i]->name);
            }
        }
    }
    return !changed.empty();
}
