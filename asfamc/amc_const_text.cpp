// Reading and writing the constant and timecode-stream sections of AMC headers.
#include "asfamc/amc_const_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "asfamc/amc_header_io.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_tokenizer.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"

namespace {

constexpr int kNameMax = 80;   // constant and timecode stream names
constexpr int kBoneMax = 255;  // bone names of constant lines
const char* const kWordSeparators = " \t\n\r";

// Characters between the tokens of a section line, as the tokenizer skips them.
bool isBlank(int c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '(' || c == ')' || c == ',';
}

bool endsToken(int c) {
    return isBlank(c) || c == '\n' || c == '<' || c == '>' || c == '#';
}

// A quote ends a string unless an odd number of backslashes stands in front of it.
size_t closingQuote(const std::string& s, size_t open) {
    int backslashes = 0;
    for (size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] == '"' && backslashes % 2 == 0) return i;
        backslashes = s[i] == '\\' ? backslashes + 1 : 0;
    }
    return std::string::npos;
}

// The end of a token that starts with a quote at `open`: after its closing quote, or the
// end of the text when it is left open (the tokenizer's quoted string, quotes kept).
size_t quotedTokenEnd(const std::string& s, size_t open) {
    size_t close = closingQuote(s, open);
    return close == std::string::npos ? s.size() : close + 1;
}

// The line cut at the first "#" outside a quoted string. Only a quote that starts a token
// opens one, as in the tokenizer: a quote inside a word is a character of that word.
void cutComment(std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"' && (i == 0 || endsToken(static_cast<unsigned char>(s[i - 1])))) {
            size_t close = closingQuote(s, i);
            if (close == std::string::npos) return;
            i = close;
        } else if (s[i] == '#') {
            s.erase(i);
            return;
        }
    }
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void trimRight(std::string& s) {
    while (!s.empty() && isSpace(s.back())) s.pop_back();
}

void trimLeft(std::string& s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    s.erase(0, i);
}

// The inverse of the writer's escaping: "\\" gives "\" and "\"" gives a quote.
BtStr unescape(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
        r.push_back(s[i]);
    }
    return BtStr(r.data(), static_cast<int>(r.size()));
}

// Skips blanks, empty lines and comment lines; the next character, or EOF.
int skipToLine(std::streambuf* buf) {
    for (;;) {
        int c = buf->sgetc();
        if (c == std::char_traits<char>::eof()) return c;
        if (isBlank(c) || c == '\n' || c == '\v' || c == '\f') {
            buf->sbumpc();
            continue;
        }
        if (c == '#') {
            while (c != std::char_traits<char>::eof() && c != '\n') c = buf->snextc();
            continue;
        }
        return c;
    }
}

bool tooLong(const std::string& token, int max) {
    if (static_cast<int>(token.size()) <= max) return false;
    BtError("Token longer than %d characters.", max);
    return true;
}

}  // namespace

bool BaAMCReadLine(std::istream& in, std::string& out) {
    // Read into a string of its own: the stream may read the output's text in place.
    std::string line;
    std::streambuf* buf = in.rdbuf();
    bool ended = false;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.erase(nul);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    out.swap(line);
    return ended;
}

namespace {

bool wordOfLine(const char* c, int from, int length, int max) {
    if (length == 0 || length > max) return false;
    for (int i = from; i < length; ++i)
        if (endsToken(static_cast<unsigned char>(c[i]))) return false;
    return true;
}

}  // namespace

bool BaAMCConstantNameReadsBack(const BtStr& name) {
    if (name.isNull() || name.length() == 0) return false;
    const char* c = name.c_str();
    const int from = c[0] == '<' || c[0] == '>' ? 1 : 0;
    if (from == 0 && c[0] == ':') return false;
    return wordOfLine(c, from, name.length(), kNameMax);
}

bool BaAMCConstantBoneReadsBack(const BtStr& bone) {
    if (bone.isNull()) return false;
    const char* c = bone.c_str();
    if (c[0] != '"') return wordOfLine(c, 0, bone.length(), kBoneMax);
    // A quoted name reads back when its first closing quote is its last character, or, left
    // open, when it runs to the end of its line (the writer puts no bone after it) without
    // trailing white space, which the reader trims; a line end or NUL would end it early.
    const std::string s(c, static_cast<size_t>(bone.length()));
    if (s.size() > static_cast<size_t>(kBoneMax) || s.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        return false;
    const size_t close = closingQuote(s, 0);
    return close == std::string::npos ? !isSpace(s.back()) : close == s.size() - 1;
}

namespace {

// A bone whose quoted string is left open takes the rest of its line: no bone may follow it.
bool openQuotedBone(const BtStr& bone) {
    if (bone.isNull() || bone.c_str()[0] != '"') return false;
    return closingQuote(std::string(bone.c_str(), static_cast<size_t>(bone.length())), 0) == std::string::npos;
}

}  // namespace

BaAMCConstant* BaAMCMakeConstant(const BtStr& name, const BtStr& text, const BtStr& bone, float value) {
    if (text.isNull()) return new BaAMCFloatConstant(name, bone, value);
    return new BaAMCStrConstant(name, bone, text);
}

bool BaAMCSetConstant(std::vector<BaAMCConstant*>& constants, const BtStr& name, const BtStr& text, const BtStr& bone,
                      float value) {
    for (BaAMCConstant*& c : constants) {
        if (!(c->name == name && c->bone == bone)) continue;
        if (text.isNull() && c->isFloat())
            static_cast<BaAMCFloatConstant*>(c)->value = value;
        else if (!text.isNull() && c->isString())
            static_cast<BaAMCStrConstant*>(c)->value = text;
        else {
            BaAMCConstant* made = BaAMCMakeConstant(name, text, bone, value);
            delete c;
            c = made;
        }
        return true;
    }
    return false;
}

void BaAMCReadQuotedString(std::istream& in, BtStr& text) {
    std::streambuf* buf = in.rdbuf();
    const int eof = std::char_traits<char>::eof();
    int c = buf->sgetc();
    while (c != eof && isSpace(static_cast<char>(c))) c = buf->snextc();
    if (c != '"') {
        BtError("Expected beginning double quote for string value.");
        return;
    }
    std::string s(1, static_cast<char>(buf->sbumpc()));
    int backslashes = 0;
    for (;;) {
        c = buf->sbumpc();
        if (c == eof) {
            in.setstate(std::ios_base::eofbit);
            BtError("Expected ending double quote for string value.");
            break;
        }
        s.push_back(static_cast<char>(c));
        if (c == '"' && backslashes % 2 == 0) break;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    text.assign(s.data(), static_cast<int>(s.size()));
}

namespace {

// One constant of a section line, as read: applied to the output once the section is read.
struct BaAMCConstantRead {
    BtStr name;
    BtStr text;  // null for a number
    BtStr bone;
    float number = 0;
};

// The lines of a constant section, each bone of a line one entry, up to the first error.
void readConstantLines(std::istream& in, std::vector<BaAMCConstantRead>& read, bool overrides) {
    std::streambuf* buf = in.rdbuf();
    std::string line;
    for (;;) {
        int c = skipToLine(buf);
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit);
            return;
        }
        if (c == ':') return;  // the next keyword line ends the section
        bool ended = BaAMCReadLine(in, line);
        size_t n = (!line.empty() && (line[0] == '<' || line[0] == '>')) ? 1 : 0;
        while (n < line.size() && !endsToken(static_cast<unsigned char>(line[n]))) ++n;
        std::string nameText = line.substr(0, n);
        if (tooLong(nameText, kNameMax)) return;
        BtStr name(nameText.data(), static_cast<int>(nameText.size()));
        if (!ended) {
            BtError("Unexpected end of input.");
            return;
        }
        std::string rest = line.substr(n);
        cutComment(rest);
        trimRight(rest);
        if (overrides && nameText.find('.') != std::string::npos) {
            BtError("Override \"%s\" is an attribute of a constant. Constant attribute values cannot be overridden.",
                    name.c_str());
            return;
        }
        trimLeft(rest);
        if (rest.empty()) {
            BtError("Expected value for constant \"%s\".", name.c_str());
            return;
        }
        BtStr text;
        float number = 0;
        if (rest[0] == '"') {
            BtStr quoted;
            BtISStream q(rest.c_str());
            bool failed = false;
            {
                BtMessage* before = BtGlobalMessages.head();
                BaAMCReadQuotedString(q, quoted);
                failed = BtGlobalMessages.head() != before;
            }
            if (failed) return;
            std::string body(quoted.c_str() + 1, static_cast<size_t>(quoted.length() - 2));
            text = unescape(body);
            rest.erase(0, static_cast<size_t>(quoted.length()));
        } else {
            size_t w = 0;
            while (w < rest.size() && !isSpace(rest[w])) ++w;
            BtStr word(rest.data(), static_cast<int>(w));
            if (!word.toFloat(&number)) {
                BtError("Unquoted value for :const \"%s\" must be numeric.", name.c_str());
                return;
            }
            rest.erase(0, w);
        }
        std::vector<BtStr> bones;
        for (size_t i = 0; i < rest.size();) {
            if (endsToken(static_cast<unsigned char>(rest[i]))) {
                ++i;
                continue;
            }
            // A double-quoted string is one bone name, its quotes kept, as the timecode
            // specification reader's tokens keep them: "left hand" names one bone.
            size_t j = i;
            if (rest[i] == '"')
                j = quotedTokenEnd(rest, i);
            else
                while (j < rest.size() && !endsToken(static_cast<unsigned char>(rest[j]))) ++j;
            std::string bone = rest.substr(i, j - i);
            if (tooLong(bone, kBoneMax)) return;
            bones.emplace_back(bone.data(), static_cast<int>(bone.size()));
            i = j;
        }
        if (bones.empty()) {
            if (overrides) {
                BtError("No bone name is specified for constant override \"%s\".", name.c_str());
                return;
            }
            bones.emplace_back();
        }
        for (const BtStr& bone : bones) read.push_back({name, text, bone, number});
    }
}

}  // namespace

void BaAMCReadConstants(std::istream& in, std::vector<BaAMCConstant*>& out, bool overrides) {
    // The output changes only once the section is read (what was read before an error
    // included): the stream may read the text of a constant it replaces in place.
    std::vector<BaAMCConstantRead> read;
    readConstantLines(in, read, overrides);
    for (const BaAMCConstantRead& c : read)
        if (!BaAMCSetConstant(out, c.name, c.text, c.bone, c.number))
            out.push_back(BaAMCMakeConstant(c.name, c.text, c.bone, c.number));
}

void BaAMCReadFactor(float* factor, BtStr* name, BtStr& text, const BtStr& keywordIn) {
    // The keyword and the name output may be the text itself: the keyword is read before
    // the text is cut, and the name is stored last.
    const BtStr keyword = keywordIn;
    BtStr word = text.cutToken(kWordSeparators);
    float f = 0;
    if (!word.toFloat(&f) || !(f > 0)) {
        BtError("Invalid factor for :%s.", BtBriefQuote(keyword.c_str()).c_str());
        return;
    }
    *factor = f;
    text.trimLeft();
    if (text.length() == 0) return;
    BtStr cut = text.cutToken(kWordSeparators);
    text.trimLeft();
    if (text.length() > 0) BtError("Unexpected \"%s\" encountered.", BtBriefQuote(text.c_str()).c_str());
    *name = cut;
}

void BaAMCReadVector(BtStr& text, float* x, float* y, float* z) {
    float* out[3] = {x, y, z};
    const char* axis[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        text.trimLeft();
        if (text.length() == 0) {
            BtError("Expecting value for %s.", axis[i]);
            return;
        }
        BtStr word = text.cutToken(kWordSeparators);
        if (!word.toFloat(out[i])) {
            BtError("Invalid value for %s.", axis[i]);
            return;
        }
    }
    text.trimLeft();
}

namespace {

bool sameValue(const BaAMCConstant& a, const BaAMCConstant& b) {
    if (a.isString() != b.isString()) return false;
    if (a.isString())
        return static_cast<const BaAMCStrConstant&>(a).value == static_cast<const BaAMCStrConstant&>(b).value;
    return static_cast<const BaAMCFloatConstant&>(a).value == static_cast<const BaAMCFloatConstant&>(b).value;
}

}  // namespace

void BaAMCGroupConstants(std::vector<BaAMCConstantGroup>& groups, const std::vector<BaAMCConstant*>& constants) {
    for (const BaAMCConstant* k : constants) {
        BaAMCConstantGroup* into = nullptr;
        if (!k->bone.isNull())
            for (BaAMCConstantGroup& g : groups)
                if (!g.bones.empty() && !openQuotedBone(g.bones.back()) && k->name == g.name &&
                    sameValue(*k, *g.constant)) {
                    into = &g;
                    break;
                }
        if (into) {
            into->bones.push_back(k->bone);
            continue;
        }
        BaAMCConstantGroup g;
        g.name = k->name;
        if (!k->bone.isNull()) g.bones.push_back(k->bone);
        g.constant = k;
        groups.push_back(std::move(g));
    }
}

namespace {

// What the :const reader gives back as written: a name and bones it takes as single words, a
// string without a line end or NUL (a null text would come back empty), a finite number.
bool groupReadsBack(const BaAMCConstantGroup& group) {
    const BaAMCConstant* c = group.constant;
    if (!c || !BaAMCConstantNameReadsBack(group.name)) return false;
    for (const BtStr& b : group.bones)
        if (!BaAMCConstantBoneReadsBack(b)) return false;
    if (c->isString()) {
        const BtStr& v = static_cast<const BaAMCStrConstant*>(c)->value;
        return !v.isNull() && !v.find('\n') && std::strlen(v.c_str()) == static_cast<size_t>(v.length());
    }
    return c->isFloat() && std::isfinite(static_cast<const BaAMCFloatConstant*>(c)->value);
}

}  // namespace

void BaAMCWriteConstantGroup(std::ostream& out, const BaAMCConstantGroup& group) {
    // Refused whole, before anything is written: the reader would refuse the line or read
    // back another constant (a NaN or infinity, which BtWriteDouble would write, among them).
    if (!groupReadsBack(group)) {
        BtError("The constant \"%s\" cannot be written.", BtBriefQuote(group.name).c_str());
        out.setstate(std::ios_base::failbit);
        return;
    }
    out << "  " << group.name.c_str() << ' ';
    const BaAMCConstant* c = group.constant;
    if (c->isString()) {
        out << '"';
        for (const char* p = static_cast<const BaAMCStrConstant*>(c)->value.c_str(); *p; ++p) {
            if (*p == '\\' || *p == '"') out << '\\';
            out << *p;
        }
        out << '"';
    } else {
        double v = static_cast<const BaAMCFloatConstant*>(c)->value;
        if (std::isfinite(v) && v == std::floor(v)) {
            char buf[400];
            auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, std::chars_format::fixed, 0);
            out.write(buf, r.ptr - buf);
        } else {
            BtWriteDouble(out, v);
        }
    }
    for (const BtStr& b : group.bones) out << ' ' << b.c_str();
    out << '\n';
}

void BaAMCReadTimecodeSpecs(std::istream& in, std::vector<BaAMCTimecodeSpec>& out) {
    // Read into a list of their own, which replaces the output once the section is read: the
    // stream may read a text the output holds in place.
    std::vector<BaAMCTimecodeSpec> specs;
    BaASFTokenizer tok(in);
    tok.sectionOpen = true;
    tok.noLinePrefix = true;
    char buf[kNameMax + 1];
    using Kind = BaASFTokenKind;
    for (;;) {
        Kind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (tok.failed() || k == Kind::End || k == Kind::SectionEnd) break;
        BaAMCTimecodeSpec spec;
        spec.name = buf;
        k = tok.readToken(buf, sizeof buf);
        if (tok.failed()) break;
        if (k == Kind::End) {
            BtError("Unexpected end of input.");
            break;
        }
        if (k == Kind::LineEnd) {
            BtError("Expected timecode base rate.");
            break;
        }
        BtStr word(buf);
        if (word.compareNoCase("unknown") != 0) {
            spec.rateUnknown = false;
            BtStr number = word;
            int n = word.length();
            BtStr tail = n > 2 ? word.right(2) : BtStr();
            if (n > 2 && tail.compareNoCase("df") == 0) {
                spec.dropFrameUnknown = false;
                spec.dropFrame = true;
                number = word.left(n - 2);
            } else if (n > 2 && tail == "--") {
                number = word.left(n - 2);
            } else {
                spec.dropFrameUnknown = false;
            }
            if (!number.toFloat(&spec.rate) || !(spec.rate > 0)) {
                BtError("Invalid value specified for base rate of timecode (%s).", buf);
                break;
            }
        }
        for (;;) {
            k = tok.readToken(buf, sizeof buf);
            if (tok.failed() || k == Kind::LineEnd || k == Kind::End || k == Kind::SectionEnd) break;
            if (buf[0]) spec.bones.emplace_back(buf);
        }
        if (tok.failed()) break;
        specs.push_back(std::move(spec));
        if (!tok.sectionOpen) break;
    }
    out.swap(specs);
}

void BaAMCWriteTimecodeSpec(const BaAMCTimecodeSpec& spec, std::ostream& out) {
    // Refused whole when the line would not read back as this stream (a rate that is not a
    // number above 0, a name or bone that is not one token of the line).
    if (!BaAMCTimecodeSpecReadsBack(spec)) {
        BtError("The timecode stream \"%s\" cannot be written.", BtBriefQuote(spec.name).c_str());
        out.setstate(std::ios_base::failbit);
        return;
    }
    out << spec.name.c_str() << ' ';
    if (spec.rateUnknown) {
        out << "unknown";
    } else {
        BaASFWriteFixed(out, 3, spec.rate);
        if (spec.dropFrameUnknown)
            out << "--";
        else if (spec.dropFrame)
            out << "df";
    }
    for (const BtStr& b : spec.bones) out << ' ' << b.c_str();
}
