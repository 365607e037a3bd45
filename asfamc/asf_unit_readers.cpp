// The :units and :documentation readers.
#include "asfamc/asf_unit_readers.h"

#include <strings.h>
#include <cctype>
#include <cmath>
#include <sstream>

#include "asfamc/asf_dof_names.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "units/documentation.h"

namespace {

// Code of a unit word in a column (names from the units library), any case; 0 when none.
int unitCode(const char* word, const char* (*nameOf)(int)) {
    for (int code = 1; nameOf(code); ++code)
        if (strcasecmp(word, nameOf(code)) == 0) return code;
    return 0;
}

}  // namespace

void BaASFReadUnitSpec(BaASFTokenizer& tok, const BtStr& keywordIn, BtStr& unitName, bool& multiply, float& factor) {
    // Read before the unit name is stored: the two may be one string.
    const BtStr keyword = keywordIn;
    BaMDErrorWatch watch;
    char buf[81];
    multiply = true;
    factor = 1.0f;
    tok.slashTokens = true;
    tok.readTokenSkipLineEnds(buf, sizeof buf);
    // A token too long for its buffer has said so and ended the read: no message of this
    // line's own follows it.
    if (tok.failed()) {
        tok.slashTokens = false;
        return;
    }
    unitName = tok.shown(buf);
    BaASFTokenKind k = tok.readToken(buf, sizeof buf);
    tok.slashTokens = false;
    if (tok.failed()) return;
    if (k == BaASFTokenKind::LineEnd) return;
    if (k == BaASFTokenKind::Operator && buf[0] == '*') {
        multiply = true;
    } else if (k == BaASFTokenKind::Operator && buf[0] == '/') {
        multiply = false;
    } else {
        BtError("Invalid operator \"%s\" for %s in :units section..", buf, keyword.c_str());
        tok.prefixError(0);
        return;
    }
    tok.readTokenSkipLineEnds(buf, sizeof buf);
    if (tok.failed()) return;
    float v = 0;
    if (!BaASFScanFloat(buf, &v)) {
        BtError("Invalid number.");
        factor = 0.0f;
    } else {
        factor = v;
    }
    if (watch.posted()) {
        BtError("Unable to read scale factor for %s in :units section.", keyword.c_str());
        tok.prefixError(0);
    } else if (!std::isfinite(factor) || !(factor > 0)) {
        BtError("Invalid scale factor for %s in :units section.", keyword.c_str());
        tok.prefixError(0);
    }
}

void BaASFReadUnits(BaASFTokenizer& tok, BaASFUnit& mass, BaASFUnit& length, BaASFUnit& angle) {
    struct Kind {
        const char* keyword;
        BaASFUnit* out;
        const char* (*nameOf)(int);
        bool seen;
    } kinds[3] = {{"mass", &mass, BaASFMassUnitName, false},
                  {"length", &length, BaASFLengthUnitName, false},
                  {"angle", &angle, BaASFAngleUnitName, false}};
    char buf[81];
    for (;;) {
        BaASFTokenKind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (k == BaASFTokenKind::SectionEnd || tok.failed()) return;
        Kind* kind = nullptr;
        for (Kind& c : kinds)
            if (k == BaASFTokenKind::Word && strcasecmp(buf, c.keyword) == 0) kind = &c;
        if (!kind) {
            BtError("Unexpected '%s' in :units section.", buf);
            tok.prefixError(0);
            return;
        }
        if (kind->seen) {
            BtError("Duplicate %s specification in :units section.", kind->keyword);
            tok.prefixError(0);
            return;
        }
        BaMDErrorWatch watch;
        BtStr word;
        bool multiply = true;
        float factor = 1.0f;
        BaASFReadUnitSpec(tok, kind->keyword, word, multiply, factor);
        if (watch.posted()) return;
        int code = unitCode(word.c_str(), kind->nameOf);
        if (code == 0) {
            BtError("Invalid %s unit type \"%s\" in :units section.", kind->keyword,
                    BtBriefQuote(word.c_str()).c_str());
            tok.prefixError(0);
            return;
        }
        *kind->out = BaASFUnit{factor, multiply, code};
        kind->seen = true;
    }
}

void BaASFReadLengthUnit(BaASFTokenizer& tok, BaASFUnit& length) {
    BaMDErrorWatch watch;
    BtStr word;
    bool multiply = true;
    float factor = 1.0f;
    BaASFReadUnitSpec(tok, "length", word, multiply, factor);
    if (watch.posted()) return;
    int code = unitCode(word.c_str(), BaASFLengthUnitName);
    if (code == 0) {
        BtError("Invalid length unit type \"%s\".", BtBriefQuote(word.c_str()).c_str());
        tok.prefixError(0);
        return;
    }
    length = BaASFUnit{factor, multiply, code};
}

void BaASFReadDocumentation(BaASFTokenizer& tok, BtStr& out) {
    BtStr text("");
    bool first = true;
    BtStr line;
    while (tok.readRestOfLine(line, true)) {
        // Further carriage returns at the line end are line-end debris too; a line that
        // kept one could not be written back.
        while (line.length() > 0 && line.c_str()[line.length() - 1] == '\r') line.truncate(line.length() - 1);
        if (!first) text.append("\n");
        if (tok.version >= 2.1f && line.length() > 0 && !std::isspace(static_cast<unsigned char>(line.c_str()[0]))) {
            BtError("Expecting white-space at the beginning of document line.");
            tok.prefixError(-1);
            return;
        }
        text.append(line.c_str());
        first = false;
    }
    text.removeCommonIndent();
    out = text;
}

bool BaASFDocumentationReadsBack(const BtStr& text) {
    if (text.isNull()) return true;
    std::ostringstream out;
    BaASFWriteDocumentation(out, text);
    const std::string written = out.str();
    const size_t body = written.find('\n');
    if (body == std::string::npos) return false;
    // The next keyword line ends the section, as it does in a file. The written lines all
    // start with white space or are empty, so the read posts nothing.
    std::istringstream in(written.substr(body + 1) + ":end\n");
    BaASFTokenizer tok(in);
    tok.noLinePrefix = true;
    tok.sectionOpen = true;
    BtStr back;
    BaASFReadDocumentation(tok, back);
    return back == text;
}
