// The MTL reader: one statement per line, the first error ends the read.
#include "wavefront/wf_mtl_reader.h"

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/file.h"
#include "toolkit/str_util.h"
#include "wavefront/wf_text.h"

namespace {

enum class MtlKeyword { None, NewMtl, Ka, Kd, Ks, Illum, Ns, D, MapKd, Refl, Tf, Ni, MapD, Tr };

// The enumerators after None follow BaWFMtlKeywords, entry for entry.
static_assert(std::size(BaWFMtlKeywords) == static_cast<std::size_t>(MtlKeyword::Tr));

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Letter case is not looked at: a few exporters write "KD" or "map_kd", and a statement
// passed over would leave its material without its colour or map. No two keywords differ
// by case alone.
MtlKeyword keywordOf(std::string_view w) {
    for (std::size_t i = 0; i < std::size(BaWFMtlKeywords); ++i)
        if (equalsNoCase(w, BaWFMtlKeywords[i])) return static_cast<MtlKeyword>(i + 1);
    return MtlKeyword::None;
}

// The whole word as a finite float.
bool wordToFloat(std::string_view word, float& value) {
    if (word.empty()) return false;
    const char* p = word.data();
    const char* end = p + word.size();
    return BaWFScanFloat(p, end, value) == BaWFScan::Ok && p == end;
}

bool isNumberWord(std::string_view word) {
    float ignored;
    return wordToFloat(word, ignored);
}


std::string_view cleanName(std::string_view s) {
    return BaWFTrim(s);
}

// The first word of `s` without cutting it.
std::string_view peekWord(std::string_view s) {
    return BaWFCutWord(s);
}

// Reads the options of a map statement off the front of `text` and leaves the file name
// (the trimmed rest, blanks allowed) in `name`. False when an option lacks its values or
// no name is left. Every option of the format is read over, any number of them in a row
// and with one to three values where the format allows it, and the name keeps its blanks:
// reading one option with fixed counts and then one word would take "-o", a value or the
// first part of a name for the file name of ordinary statements such as
// "map_Kd -s 1 1 1 -o 0 0 0 tex.png".
//
// A comment starts at a "#" after a blank, as after any other value: "tex.png # diffuse"
// names tex.png, while "tex#1.png" keeps its "#".
bool readMapStatement(std::string_view text, std::string_view& name) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '#' && BaWFIsBlank(text[i - 1])) {
            text = text.substr(0, i);
            break;
        }
    }
    if (!text.empty() && text[0] == '#') text = {};
    for (;;) {
        const std::string_view option = peekWord(text);
        if (option.size() < 2 || option[0] != '-') break;
        int minNumbers = 0, maxNumbers = 0;
        bool oneWord = false;
        if (option == "-blendu" || option == "-blendv" || option == "-boost" || option == "-cc" || option == "-clamp" ||
            option == "-imfchan" || option == "-texres" || option == "-type") {
            oneWord = true;
        } else if (option == "-bm") {
            minNumbers = maxNumbers = 1;
        } else if (option == "-mm") {
            minNumbers = maxNumbers = 2;
        } else if (option == "-o" || option == "-s" || option == "-t") {
            minNumbers = 1;
            maxNumbers = 3;
        } else {
            break;  // not an option of the format: the name starts here
        }
        BaWFCutWord(text);
        if (oneWord) {
            if (BaWFCutWord(text).empty()) return false;
            continue;
        }
        int n = 0;
        while (n < maxNumbers && isNumberWord(peekWord(text))) {
            BaWFCutWord(text);
            ++n;
        }
        if (n < minNumbers) return false;
    }
    name = cleanName(text);
    return !name.empty();
}

BtStr toStr(std::string_view s) {
    return BtStr(s.data(), int(s.size()));
}

enum class ColorResult { Read, Skipped, Error };

// `form` receives the word of a colour that is not given as red, green and blue
// ("spectral", "xyz").
ColorResult parseColor(const char* section, std::string_view text, float& r, float& g, float& b, BtMessageList& list,
                       std::string_view* form = nullptr) {
    text = BaWFBeforeComment(text);
    const std::string_view first = BaWFCutWord(text);
    if (first.empty()) {
        list.addError("Unable to read data from %s attribute section.", section);
        return ColorResult::Error;
    }
    if (equalsNoCase(first, "spectral") || equalsNoCase(first, "xyz")) {
        if (form) *form = first;
        return ColorResult::Skipped;
    }
    if (!wordToFloat(first, r)) {
        const std::string word(first);
        list.addError("Unknown keyword '%s' in the %s attribute section.", BtBriefQuote(word.c_str()).c_str(), section);
        return ColorResult::Error;
    }
    // Green and blue may be left out, and are then the red value (a gray): the format
    // allows it, and some programs write a gray so.
    const std::string_view second = BaWFCutWord(text);
    if (second.empty()) {
        g = b = r;
        return ColorResult::Read;
    }
    if (!wordToFloat(second, g) || !wordToFloat(BaWFCutWord(text), b)) {
        list.addError("Unable to read data from %s attribute section.", section);
        return ColorResult::Error;
    }
    return ColorResult::Read;
}

struct MtlReader {
    BaWFMaterialLib& lib;
    BtMessageList& list;
    BaWFMaterial* current = nullptr;
    bool warnedOrphans = false;
    // Statements after a "newmtl" without a name have no material to go to.
    bool inNameless = false;
    // Whether the current material's dissolve came from "d", which "Tr" does not override.
    bool dissolveFromD = false;

    bool statement(MtlKeyword keyword, std::string_view rest, bool lastLine, int lineNumber);
    bool number(std::string_view rest, BtOptional<float>& target, const char* error, bool halo);
};

bool MtlReader::number(std::string_view rest, BtOptional<float>& target, const char* error, bool halo) {
    rest = BaWFBeforeComment(rest);
    std::string_view word = BaWFCutWord(rest);
    if (halo && word == "-halo") word = BaWFCutWord(rest);
    // The number at the front of the word, as stream extraction takes it: "96.5abc" is
    // 96.5 and "10,5" (a decimal comma) is 10, rather than the end of the whole library.
    float value;
    const char* p = word.data();
    if (word.empty() || BaWFScanFloat(p, word.data() + word.size(), value) != BaWFScan::Ok) {
        list.addError("%s", error);
        return false;
    }
    target.set(value);
    return true;
}

bool MtlReader::statement(MtlKeyword keyword, std::string_view rest, bool lastLine, int lineNumber) {
    if (keyword == MtlKeyword::NewMtl) {
        // The whole rest of the line, blanks written "_", as "usemtl" takes it.
        const std::string name = BaWFMaterialNameOf(rest);
        current = nullptr;
        dissolveFromD = false;
        if (name.empty()) {
            // Written for an object without material: no "usemtl" can name it, and ending
            // the read here would lose every material after it.
            list.addWarning("newmtl without a material name at line %d: its statements are ignored.", lineNumber);
            inNameless = true;
            return true;
        }
        inNameless = false;
        std::unique_ptr<BaWFMaterial> material(new BaWFMaterial(toStr(name)));
        lib.materials.append(material.get());
        current = material.release();
        return true;
    }
    if (keyword == MtlKeyword::Illum || keyword == MtlKeyword::Tf || keyword == MtlKeyword::Ni) return true;
    if (inNameless) return true;
    if (!current) {
        // Nothing to apply the values to; said once, so that a library that forgot its
        // first "newmtl" does not lose its colours unnoticed.
        if (!warnedOrphans) list.addWarning("Material statements before the first \"newmtl\" are ignored.");
        warnedOrphans = true;
        return true;
    }
    switch (keyword) {
        case MtlKeyword::Ka:
        case MtlKeyword::Kd:
        case MtlKeyword::Ks: {
            const char* section =
                keyword == MtlKeyword::Ka ? "ambient" : (keyword == MtlKeyword::Kd ? "diffuse" : "specular");
            float r, g, b;
            std::string_view form;
            const ColorResult result = parseColor(section, rest, r, g, b, list, &form);
            if (result == ColorResult::Skipped) {
                // A spectral curve (a file of its own) or CIE XYZ values are not turned into
                // red, green and blue here: said, so that the missing colour is not taken for
                // the file's.
                const std::string formText(form);
                list.addWarning("Material '%s' gives its %s colour in the %s form, which is not read.",
                                current->name.c_str(), section, formText.c_str());
                return true;
            }
            if (result != ColorResult::Read) return false;
            BtOptional<BtFColor>& target = keyword == MtlKeyword::Ka
                                               ? current->ambient
                                               : (keyword == MtlKeyword::Kd ? current->diffuse : current->specular);
            target.set(BtFColor(r, g, b, 1.0f));
            return true;
        }
        case MtlKeyword::Ns:
            return number(rest, current->shininess, "Unable to read shininess attribute.", false);
        case MtlKeyword::D:
            dissolveFromD = true;
            return number(rest, current->dissolve, "Unable to read alpha attribute.", true);
        case MtlKeyword::Tr: {
            // Transparency, written by several exporters instead of (or beside) "d": its
            // complement is the dissolve. A "d" of the material, before or after, says it
            // directly and stays.
            BtOptional<float> transparency;
            if (!number(rest, transparency, "Unable to read transparency attribute.", false)) return false;
            if (!dissolveFromD) current->dissolve.set(1.0f - transparency.get());
            return true;
        }
        case MtlKeyword::MapKd:
        case MtlKeyword::MapD: {
            std::string_view name;
            if (!readMapStatement(rest, name)) {
                list.addError(keyword == MtlKeyword::MapKd ? "Unable to read texture attribute."
                                                           : "Unable to read dissolve attribute.");
                return false;
            }
            (keyword == MtlKeyword::MapKd ? current->textureMap : current->alphaMap) = toStr(name);
            return true;
        }
        case MtlKeyword::Refl: {
            std::string_view name;
            if (!readMapStatement(rest, name)) {
                // Options with no file name after them ("refl -type sphere"): the word after
                // the last blank is the name, as the statement has always been read.
                std::string_view text = BaWFTrim(BaWFBeforeComment(rest));
                const std::size_t blank = text.find_last_of(" \t");
                if (blank != std::string_view::npos) {
                    current->reflectionMap = toStr(text.substr(blank + 1));
                    return true;
                }
                if (lastLine && BaWFTrim(rest).empty())
                    list.addError("Unable to read reflection attribute.");
                else
                    list.addError("Invalid reflection parameters.");
                return false;
            }
            current->reflectionMap = toStr(name);
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

bool BaWFParseMtlColor(const char* section, std::string_view text, float& r, float& g, float& b, BtMessageList& list) {
    return parseColor(section, text, r, g, b, list) == ColorResult::Read;
}

bool BaWFReadMtlColor(const char* section, std::istream& in, float& r, float& g, float& b, BtMessageList& list) {
    // The rest of the line, ended as the library reader ends lines.
    BaWFLineSource source(in, true);
    std::string_view line;
    source.next(line);
    return BaWFParseMtlColor(section, line, r, g, b, list);
}

// The statements of BaWFReadMtlStream; out of memory this throws std::bad_alloc.
static bool readMtlStatements(BaWFMaterialLib& lib, std::istream& in, BtMessageList& list) {
    // A read replaces the materials, also those of an earlier read into the same library.
    for (int i = 0; i < lib.materials.count; ++i) delete lib.materials.data[i];
    lib.materials.clear();

    MtlReader reader{lib, list};
    BaWFLineSource source(in);
    std::string_view line;
    bool newline = true;
    while (source.next(line, &newline)) {
        // Names cannot hold a NUL byte: it ends the statement.
        const std::size_t nul = line.find('\0');
        if (nul != std::string_view::npos) line = line.substr(0, nul);
        std::string_view rest = BaWFSkipBlanks(line);
        const std::string_view word = BaWFCutWord(rest);
        if (word.empty()) continue;
        const MtlKeyword keyword = keywordOf(word);
        if (keyword == MtlKeyword::None) continue;
        if (!reader.statement(keyword, rest, !newline, source.lineNumber())) return false;
    }
    return true;
}

bool BaWFReadMtlStream(BaWFMaterialLib& lib, std::istream& in, BtMessageList& list) {
    try {
        return readMtlStatements(lib, in, list);
    } catch (const std::bad_alloc&) {
        // Out of memory fails the read like any other error; what was read stays.
        list.addError("Memory allocation error.");
        return false;
    }
}

// BaWFReadMtl; out of memory this throws std::bad_alloc.
static bool readMtlFile(BaWFMaterialLib& lib, const char* path, BtMessageList& list) {
    if (!BtCheckReadable(path, list)) return false;
    // Through the decompressing stream: the writer compresses names ending in ".gz" or ".Z".
    BtCompIFStream in;
    const BtMessage* before = list.head();
    BtOpenOwn(in, path, list);
    if ((list.head() != before && BtHasError(list)) || !in.is_open()) {
        list.addError("Unable to open \"%s\".", path);
        return false;
    }
    bool ok = BaWFReadMtlStream(lib, in, list);
    ok = in.close() && ok;
    if (!ok) list.addError("Unable to read \"%s\".", path);
    lib.file.name = path;
    lib.file.update(false);
    return ok;
}

bool BaWFReadMtl(BaWFMaterialLib& lib, const char* path, BtMessageList& list) {
    std::string ownPath;
    try {
        // The path may be the library's own file name or a material's name, which the read
        // replaces: the read works from a copy.
        if (path) {
            ownPath = path;
            path = ownPath.c_str();
        }
        return readMtlFile(lib, path, list);
    } catch (const std::bad_alloc&) {
        list.addError("Memory allocation error.");
        list.addError("Unable to read \"%s\".", path);
        return false;
    }
}

bool BaWFMapNameReadsBack(std::string_view name) {
    // A line end (a carriage return as well) would end the statement and the reader stops
    // at a NUL byte.
    if (name.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) return false;
    std::string_view read;
    return readMapStatement(name, read) && read == name;
}
