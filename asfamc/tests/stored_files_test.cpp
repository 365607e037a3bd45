// ASF skeletons and AMC motions as capture systems and hand edits store them: CR LF line
// ends, a byte-order mark, tabs, comments alone and at line ends, blank lines, trailing
// blanks, no final line end, keywords in either case, units and angle orders, huge sample
// numbers, and files cut part-way (as a file still being written is read). Each storage of
// a file is loaded from a scratch folder as a user loads it and must give what the plain
// file gives (the skeleton, the motion, the model made of the skeleton), or, where the file
// is cut and the format lets the cut be told, an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_file.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/amc_motion.h"
#include "asfamc/asf_reader.h"
#include "asfamc/asf_to_model.h"
#include "asfamc/tests/asf_test_util.h"
#include "modeldata/model_data.h"

namespace stored_files {

using asftest::AsfTest;
using asftest::dataPath;
using asftest::fileText;
using asftest::Posted;
using Texts = std::vector<std::string>;

class StoredFiles : public AsfTest {};

// ---- the lines of a text and what each holds

enum class Line { Plain, Documentation, Header, Sample, Reference };

struct Lines {
    std::vector<std::string> text;
    std::vector<Line> kind;
    bool finalLineEnd = true;
};

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string firstWord(const std::string& line) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = line.find_first_of(" \t", a);
    return line.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Splits a text (line ends LF) and tells the lines apart: documentation bodies (whose text
// is kept as stored), and for AMC texts the header, the samples and an embedded skeleton.
Lines split(const std::string& text, bool amc) {
    Lines l;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) l.text.push_back(line);
    l.finalLineEnd = !text.empty() && text.back() == '\n';
    bool doc = false, header = amc, reference = false;
    for (const std::string& t : l.text) {
        const std::string w = lowered(firstWord(t));
        Line k = Line::Plain;
        if (reference) {
            if (w.rfind(":asf-reference-end", 0) == 0) reference = false;
            k = reference ? Line::Reference : Line::Header;
        } else if (!t.empty() && t[0] == ':') {
            doc = w == ":documentation";
            reference = w == ":asf-reference-begin";
            k = header ? Line::Header : Line::Plain;
            if (header && w == ":samples") header = false;
        } else if (doc) {
            k = Line::Documentation;
        } else if (header && !t.empty() && t[0] == '#') {
            k = Line::Header;
        } else if (header && (t.empty() || t[0] != ' ')) {
            header = false;  // version 1.1: the first other line starts the samples
            k = Line::Sample;
        } else {
            k = header ? Line::Header : (amc ? Line::Sample : Line::Plain);
        }
        l.kind.push_back(k);
    }
    return l;
}

// A line continued on the next by a final backslash: nothing may follow the backslash.
bool continued(const Lines& l, size_t i) {
    return !l.text[i].empty() && l.text[i].back() == '\\';
}

std::string joined(const Lines& l, const char* end = "\n") {
    std::string out;
    for (size_t i = 0; i < l.text.size(); ++i) {
        out += l.text[i];
        if (i + 1 < l.text.size() || l.finalLineEnd) out += end;
    }
    return out;
}

// A line whose words are read as tokens: not documentation, no quoted text (a blank inside
// quotes is part of a value) and not an AMC :name value (kept whole, blanks included).
bool tokenLine(const Lines& l, size_t i) {
    const std::string& t = l.text[i];
    return l.kind[i] != Line::Documentation && t.find('"') == std::string::npos &&
           lowered(firstWord(t)) != ":name";
}

// ---- the storages

using Storage = std::function<std::string(const std::string& text, bool amc)>;

std::string edited(const std::string& text, bool amc, const std::function<void(Lines&)>& edit) {
    Lines l = split(text, amc);
    edit(l);
    return joined(l);
}

// Words of the formats' grammar (keywords, key words, DOF names and axis orders), whose case
// the readers ignore.
bool grammarWord(const std::string& w) {
    static const char* const words[] = {
        ":version", ":name", ":units", ":documentation", ":root", ":bonedata", ":hierarchy", ":skin",
        ":asf-reference-end", "mass", "length", "angle", "deg", "rad", "kg", "in", "cm", "mm", "axis", "order",
        "position", "orientation", "begin", "end", "id", "name", "direction", "dof", "limits", "rotorder",
        "bodymass", "cofmass", "tx", "ty", "tz", "rx", "ry", "rz", "l", "xyz", "xzy", "yxz", "yzx", "zxy",
        "zyx", "inf", "-inf", ":fully-specified", ":fully-specified-by-channel", ":degrees", ":radians",
        ":samples-per-second", ":samples", ":asf", ":frame-range", ":timecode-specification", ":units",
        ":sample-offset", ":scale", ":translate-offset", ":rotate-offset", ":asf-scale", ":asf-reference-begin",
        "unknown", "factor", "scale-compensate", "parent", "link", "units", "path"};
    for (const char* g : words)
        if (lowered(w) == g) return true;
    return false;
}

// Each grammar word of the token lines in the given case; names stay as stored.
std::string keywordsIn(const std::string& text, bool amc, bool upper) {
    return edited(text, amc, [&](Lines& l) {
        for (size_t i = 0; i < l.text.size(); ++i) {
            if (!tokenLine(l, i) || l.kind[i] == Line::Sample) continue;
            std::string out, word;
            auto flush = [&] {
                if (grammarWord(word))
                    for (char& c : word) c = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
                out += word;
                word.clear();
            };
            for (char c : l.text[i]) {
                if (c == ' ' || c == '\t' || c == '(' || c == ')') {
                    flush();
                    out += c;
                } else {
                    word += c;
                }
            }
            flush();
            l.text[i] = out;
        }
    });
}

struct StorageRow {
    const char* what;
    Storage store;
};

const std::vector<StorageRow>& storages() {
    static const std::vector<StorageRow> rows = {
        {"CR LF line ends",
         [](const std::string& t, bool amc) { return joined(split(t, amc), "\r\n"); }},
        {"a byte-order mark", [](const std::string& t, bool) { return "\xEF\xBB\xBF" + t; }},
        {"CR LF and a byte-order mark",
         [](const std::string& t, bool amc) { return "\xEF\xBB\xBF" + joined(split(t, amc), "\r\n"); }},
        {"tab indents",
         [](const std::string& t, bool amc) {
             return edited(t, amc, [](Lines& l) {
                 for (size_t i = 0; i < l.text.size(); ++i) {
                     std::string& s = l.text[i];
                     if (l.kind[i] == Line::Documentation || s.empty() || s[0] != ' ') continue;
                     s = "\t" + s.substr(s.find_first_not_of(' ') == std::string::npos ? s.size()
                                                                                         : s.find_first_not_of(' '));
                 }
             });
         }},
        {"tabs between words",
         [](const std::string& t, bool amc) {
             return edited(t, amc, [](Lines& l) {
                 for (size_t i = 0; i < l.text.size(); ++i)
                     if (tokenLine(l, i)) std::replace(l.text[i].begin(), l.text[i].end(), ' ', '\t');
             });
         }},
        {"comment lines",
         [](const std::string& t, bool amc) {
             return edited(t, amc, [](Lines& l) {
                 Lines out;
                 out.finalLineEnd = l.finalLineEnd;
                 for (size_t i = 0; i < l.text.size(); ++i) {
                     // Not inside a documentation body, whose lines are its text.
                     if (l.kind[i] != Line::Documentation &&
                         (i == 0 || (l.kind[i - 1] != Line::Documentation && !continued(l, i - 1)))) {
                         out.text.push_back("# written by the capture system");
                         out.kind.push_back(Line::Plain);
                     }
                     out.text.push_back(l.text[i]);
                     out.kind.push_back(l.kind[i]);
                 }
                 l = out;
             });
         }},
        {"comments at line ends",
         [](const std::string& t, bool amc) {
             return edited(t, amc, [](Lines& l) {
                 for (size_t i = 0; i < l.text.size(); ++i)
                     if (l.kind[i] != Line::Documentation && !l.text[i].empty() && l.text[i][0] != '#' &&
                         !continued(l, i))
                         l.text[i] += "  # note";
             });
         }},
        {"blank lines",
         [](const std::string& t, bool amc) {
             return edited(t, amc, [](Lines& l) {
                 Lines out;
                 out.finalLineEnd = l.finalLineEnd;
                 for (size_t i = 0; i < l.text.size(); ++i) {
                     out.text.push_back(l.text[i]);
                     out.kind.push_back(l.kind[i]);
                     // A blank line ends an AMC header; inside documentation it is text.
                     const bool next = i + 1 < l.text.size();
                     if (next && !continued(l, i) && l.kind[i] != Line::Header && l.kind[i] != Line::Documentation &&
                         l.kind[i + 1] != Line::Documentation && l.kind[i + 1] != Line::Header) {
                         out.text.push_back("");
                         out.kind.push_back(l.kind[i]);
                     }
                 }
                 l = out;
             });
         }},
        {"trailing blanks",
         [](const std::string& t, bool amc) {
             return edited(t, amc, [](Lines& l) {
                 for (size_t i = 0; i < l.text.size(); ++i)
                     if (l.kind[i] != Line::Documentation && !continued(l, i)) l.text[i] += " \t ";
             });
         }},
        {"no final line end",
         [](const std::string& t, bool amc) {
             Lines l = split(t, amc);
             l.finalLineEnd = false;
             return joined(l);
         }},
        {"keywords in capitals", [](const std::string& t, bool amc) { return keywordsIn(t, amc, true); }},
        {"keywords in small letters", [](const std::string& t, bool amc) { return keywordsIn(t, amc, false); }},
    };
    return rows;
}

// ---- the files and what reading them gives

// Plain text of a fixture: LF line ends, as the storages start from one.
std::string plain(const char* name) {
    std::string t = fileText(dataPath(name));
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    return t;
}

void store(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A skeleton loaded from a file: its messages, the skeleton as written, and the model made of
// it (each body's name, parent and frame).
std::string asfResult(const std::string& path) {
    Posted p;
    BaASFSkeleton s;
    s.load(path.c_str());
    std::string out;
    for (const std::string& m : p.texts()) out += m + "\n";
    out += "--\n" + asftest::writeText(s) + "--\n";
    float version = 0;
    out += BaASFReadFileVersion(path.c_str(), &version) ? "version " + std::to_string(version) + "\n" : "no version\n";
    BaModelData model;
    BaASFLoadModel(model, path.c_str(), false, 1.0f);
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaBody* b = model.bodies.data[i];
        if (!b) continue;
        BtCoordSystem f;
        b->baseCoordSystem(f);
        char line[400];
        std::snprintf(line, sizeof line, "%s %d %.9g %.9g %.9g %.9g %.9g %.9g\n", b->name().c_str(), b->parentId(),
                      f.m[0][0], f.m[1][1], f.m[2][2], f.m[3][0], f.m[3][1], f.m[3][2]);
        out += line;
    }
    return out;
}

// A motion loaded from a file: its messages and the motion as written (the header's kept
// comment lines left out, which only a header's comment lines give); with a skeleton, the
// motion is then conformed to it as a user's job does before it uses the values.
std::string amcResult(const std::string& path, const BaASFSkeleton* skeleton = nullptr) {
    Posted p;
    BaAMCMotion m;
    BaAMCLoad(m, path.c_str(), 0.0f);
    if (skeleton && !BtHasGlobalError()) BaAMCConformToASF(m, *skeleton);
    std::string out;
    for (const std::string& t : p.texts()) out += t + "\n";
    m.comments.setNull();
    out += "--\n" + asftest::WrittenMotion(m);
    // The header alone and the first sample, as a browser of takes reads them.
    Posted q;
    BaAMCHeader header;
    const bool headerRead = BaAMCLoadHeader(path.c_str(), &header, true);
    header.comments.setNull();
    BaAMCMotion first;
    BaAMCLoadFirstSample(first, path.c_str());
    first.comments.setNull();
    for (const std::string& t : q.texts()) out += t + "\n";
    out += "-- header " + std::to_string(headerRead) + " samples " + std::to_string(header.samplesPerSecond) +
           " first sample:\n" + asftest::WrittenMotion(first);
    return out;
}

struct FileRow {
    const char* name;
    bool amc;
    std::vector<const char*> beside;  // files it names, copied beside it as they are
    const char* skeleton = nullptr;   // the skeleton an AMC motion is conformed to
};

const std::vector<FileRow> kFiles = {
    {"01.asf", false, {}},         {"small11.asf", false, {}},    {"two_roots21.asf", false, {}},
    {"scaled22.asf", false, {}},   {"11_01.amc", true, {}, "11.asf"}, {"small11.amc", true, {}, "small11.asf"},
    {"full21.amc", true, {"ref21.asf"}}, {"tc21.amc", true, {}}, {"bychannel22.amc", true, {}},
    {"good22.amc", true, {}},
};

std::string result(const FileRow& f, const std::string& dir, const std::string& text) {
    BtGlobalMessages.clear();  // each storage is judged by its own messages
    const std::string path = dir + "/" + f.name;
    store(path, text);
    if (!f.amc) return asfResult(path);
    if (!f.skeleton) return amcResult(path);
    BaASFSkeleton skeleton;
    skeleton.load(dataPath(f.skeleton).c_str());
    EXPECT_FALSE(BtHasGlobalError()) << f.skeleton;
    return amcResult(path, &skeleton);
}

// ---- the tests

// Every storage of every file reads as the plain file does, through the file entry points
// as a user's job reads it, and makes the same model.
TEST_F(StoredFiles, EveryStorageReadsAsThePlainFile) {
    for (const FileRow& f : kFiles) {
        asftest::Scratch dir;
        for (const char* b : f.beside) store(dir.path(b), fileText(dataPath(b)));
        const std::string text = plain(f.name);
        const std::string expected = result(f, dir.dir(), text);
        ASSERT_EQ(expected.rfind("--\n", 0), 0u) << f.name << " reads with messages:\n" << expected;
        for (const StorageRow& s : storages()) {
            SCOPED_TRACE(std::string(f.name) + ", " + s.what);
            const std::string stored = s.store(text, f.amc);
            if (stored == text) continue;  // stored so already
            EXPECT_EQ(result(f, dir.dir(), stored), expected);
        }
    }
}

// A take cut in the middle of a group line (as a file still being written is read, or one a
// full disk cut) holds fewer values in that line than the first sample gives the group:
// the load is refused and says the file is cut short, and the motion loaded before stays.
// Loaded again once the rest is written, the take reads whole. Cuts the format cannot tell
// (after a whole line, or inside the digits of the last number) read as the shorter text.
TEST_F(StoredFiles, TakeCutInsideALineIsRefused) {
    // good22.amc embeds its skeleton, whose channels tell a group missing from a sample.
    for (const char* name : {"11_01.amc", "small11.amc", "tc21.amc", "good22.amc"}) {
        const bool referenced = std::string(name) == "good22.amc";
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(name) + (crlf ? ", CR LF" : ""));
            asftest::Scratch dir;
            std::string text = plain(name);
            if (crlf) text = joined(split(text, true), "\r\n");
            // The cut: the last group line of two values or more loses all after its first.
            size_t lastLine = text.size() - 1, cut = std::string::npos;
            while (cut == std::string::npos && lastLine > 0) {
                lastLine = text.rfind('\n', lastLine - 1) + 1;
                const size_t end = text.find_first_of("\r\n", lastLine);
                std::istringstream words(text.substr(lastLine, end - lastLine));
                std::string word;
                int count = 0;
                while (words >> word) ++count;
                if (count >= 3) {
                    size_t firstValue = text.find_first_not_of(" \t", text.find_first_of(" \t", lastLine));
                    cut = text.find_first_of(" \t", firstValue);
                }
                if (lastLine > 0) --lastLine;
            }
            ASSERT_NE(cut, std::string::npos);
            lastLine = text.rfind('\n', cut) + 1;
            const std::string path = dir.path(name);
            store(path, text);
            BaAMCMotion m;
            BaAMCLoad(m, path.c_str(), 0.0f);
            ASSERT_FALSE(BtHasGlobalError());
            const std::string whole = asftest::WrittenMotion(m);

            store(path, text.substr(0, cut));
            Posted p;
            BaAMCLoad(m, path.c_str(), 0.0f);
            ASSERT_GE(p.texts().size(), 2u);
            EXPECT_NE(p.texts().front().find("the file is cut short."), std::string::npos) << p.texts().front();
            EXPECT_EQ(p.texts().back(), "Unable to read \"" + path + "\".");
            EXPECT_EQ(asftest::WrittenMotion(m), whole);  // as it was

            // Whole lines and the digits of the last number cannot be told from a file
            // that ends there (only a skeleton the motion embeds tells a missing group).
            BtGlobalMessages.clear();
            for (size_t end : {lastLine, text.size() - (crlf ? 3 : 2)}) {
                store(path, text.substr(0, end));
                BaAMCMotion shorter;
                Posted shorterMessages;
                BaAMCLoad(shorter, path.c_str(), 0.0f);
                EXPECT_EQ(BtHasGlobalError(), referenced && end == lastLine)
                    << end << ": " << (shorterMessages.texts().empty() ? "" : shorterMessages.texts().front());
                BtGlobalMessages.clear();
            }

            // The rest written, the take reads whole.
            store(path, text);
            BaAMCMotion again;
            BaAMCLoad(again, path.c_str(), 0.0f);
            EXPECT_FALSE(BtHasGlobalError());
            EXPECT_EQ(asftest::WrittenMotion(again), whole);
        }
    }
}

// Sample numbers as a take numbered from its timecode far into a long day gives them, up to
// the largest an int holds, read as written; one past it is refused, never wrapped.
TEST_F(StoredFiles, HugeSampleNumbers) {
    const std::string header = ":FULLY-SPECIFIED\n:DEGREES\n";
    std::string text = header;
    for (int n : {INT_MAX - 2, INT_MAX - 1, INT_MAX}) text += std::to_string(n) + "\nroot 1 2 3\nlfemur 4 5 6\n";
    asftest::Scratch dir;
    const std::string path = dir.path("huge.amc");
    store(path, text);
    BaAMCMotion m;
    Posted p;
    BaAMCLoad(m, path.c_str(), 0.0f);
    EXPECT_EQ(p.texts(), Texts{});
    ASSERT_EQ(m.samples.count, 3);
    EXPECT_EQ(m.samples.data[2].number, INT_MAX);
    EXPECT_EQ(m.indexOfNumber(INT_MAX - 1), 1);

    store(path, text + "2147483648\nroot 1 2 3\nlfemur 4 5 6\n");
    BaAMCMotion past;
    Posted q;
    BaAMCLoad(past, path.c_str(), 0.0f);
    ASSERT_FALSE(q.texts().empty());
    EXPECT_EQ(q.texts().front(), "Unable to read sample number.");
    EXPECT_EQ(past.samples.count, 0);
}

// One skeleton stored in the units and angle orders capture systems write (inches and
// degrees, centimetres and radians, millimetres with a factor, metres, feet, keywords and
// orders in capitals) makes one model: every body where the others put it.
TEST_F(StoredFiles, UnitsMakeOneModel) {
    struct Row {
        const char* units;
        float length;  // file value of one inch
        bool radians;
        bool capitals;
    } rows[] = {
        {"  mass kg\n  length in\n  angle deg\n", 1.0f, false, false},
        {"  mass kg\n  length cm\n  angle rad\n", 2.54f, true, false},
        {"  mass g\n  length mm*10\n  angle deg\n", 2.54f, false, false},
        {"  MASS KG\n  LENGTH M\n  ANGLE DEG\n", 0.0254f, false, true},
        {"  mass kg\n  length ft / 2\n  angle deg\n", 2.0f / 12.0f, false, false},
    };
    auto number = [](float v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.9g", v);
        return std::string(b);
    };
    std::vector<std::vector<double>> models;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.units);
        auto angle = [&](float degrees) { return number(r.radians ? degrees * 3.14159265f / 180.0f : degrees); };
        const char* order = r.capitals ? "ZYX" : "zyx";
        const std::string text = std::string(":version 2.1\n:name s\n:units\n") + r.units +
                                 ":root\n  axis " + (r.capitals ? "XYZ" : "xyz") + "\n  order tx ty tz rx ry rz\n" +
                                 "  position " + number(1 * r.length) + " " + number(2 * r.length) + " " +
                                 number(3 * r.length) + "\n  orientation " + angle(10) + " " + angle(20) + " " +
                                 angle(30) + "\n:bonedata\n  begin\n    id 1\n    name spine\n    direction 0 1 0\n" +
                                 "    length " + number(10 * r.length) + "\n    axis " + angle(0) + " " + angle(0) +
                                 " " + angle(90) + " " + order + "\n    dof rx ry rz\n  end\n" +
                                 "  begin\n    id 2\n    name head\n    direction 1 0 0\n    length " +
                                 number(4 * r.length) + "\n    axis " + angle(45) + " " + angle(0) + " " + angle(0) +
                                 " " + order + "\n  end\n:hierarchy\n  begin\n    root spine\n    spine head\n  end\n";
        asftest::Scratch dir;
        const std::string path = dir.path("units.asf");
        store(path, text);
        BaModelData model;
        Posted p;
        BaASFLoadModel(model, path.c_str(), false, 1.0f);
        EXPECT_EQ(p.texts(), Texts{});
        std::vector<double> frames;
        for (int i = 0; i < model.bodies.count; ++i) {
            if (!model.bodies.data[i]) continue;
            BtCoordSystem f;
            model.bodies.data[i]->baseCoordSystem(f);
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 3; ++b) frames.push_back(f.m[a][b]);
        }
        ASSERT_FALSE(frames.empty());
        models.push_back(frames);
    }
    for (size_t k = 1; k < models.size(); ++k) {
        ASSERT_EQ(models[k].size(), models[0].size());
        for (size_t i = 0; i < models[0].size(); ++i) EXPECT_NEAR(models[k][i], models[0][i], 1e-4) << k << " " << i;
    }
}

// A skeleton cut anywhere (or read while still being written) ends inside a section whose
// end the reader needs (a :root, a bone's begin/end, the hierarchy's begin/end, a skin
// entry) and is refused, or it holds every bone: what the file ends after whole sections
// (the documentation, before any root) cannot be told from a shorter file.
TEST_F(StoredFiles, SkeletonCutIsRefusedOrWhole) {
    for (const char* name : {"01.asf", "two_roots21.asf"}) {
        const std::string text = plain(name);
        asftest::Scratch dir;
        const std::string path = dir.path(name);
        store(path, text);
        BaASFSkeleton full;
        full.load(path.c_str());
        ASSERT_FALSE(BtHasGlobalError()) << name;
        // Cut at every line end and in the middle of every line.
        std::vector<size_t> cuts;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            cuts.insert(cuts.end(), {start + (end - start) / 2, end, end + 1});
        for (size_t n : cuts) {
            if (n >= text.size()) continue;
            BtGlobalMessages.clear();
            store(path, text.substr(0, n));
            BaASFSkeleton s;
            s.load(path.c_str());
            if (BtHasGlobalError()) continue;
            EXPECT_TRUE(s.bones.empty() || s.bones.size() == full.bones.size()) << name << " cut at " << n;
            if (!s.bones.empty()) {
                EXPECT_EQ(s.roots.size(), full.roots.size()) << name << " cut at " << n;
            }
        }
    }
}

// Names as capture systems and hand edits write them: a quoted bone name with a blank, a
// name holding "$" (never expanded), a quote inside a word. The skeleton reads them as
// written and writes them back; a motion's group line naming a quoted name with a blank is
// refused with a message rather than read as another name and values.
TEST_F(StoredFiles, NamesWithBlanksQuotesAndDollars) {
    setenv("ASF_TEST_HAND", "wrong", 1);
    const std::string asf = std::string(":version 2.1\n:name s\n") +
                            ":units\n  mass kg\n  length in\n  angle deg\n:root\n  axis xyz\n  order tx ty tz\n" +
                            ":bonedata\n  begin\n    id 1\n    name \"left hand\"\n    direction 1 0 0\n    length 2\n" +
                            "    axis 0 0 0 xyz\n  end\n  begin\n    id 2\n    name l$ASF_TEST_HAND\n" +
                            "    direction 1 0 0\n    length 2\n    axis 0 0 0 xyz\n    dof rx\n  end\n" +
                            "  begin\n    id 3\n    name r\"hand\n    direction 1 0 0\n    length 2\n" +
                            "    axis 0 0 0 xyz\n  end\n:hierarchy\n  begin\n    root \"left hand\" l$ASF_TEST_HAND\n" +
                            "    l$ASF_TEST_HAND r\"hand\n  end\n";
    asftest::Scratch dir;
    const std::string asfPath = dir.path("names.asf");
    store(asfPath, asf);
    BaASFSkeleton s;
    Posted p;
    s.load(asfPath.c_str());
    EXPECT_EQ(p.texts(), Texts{});
    ASSERT_EQ(s.bones.size(), 3u);
    EXPECT_EQ(s.bones[0]->name, "\"left hand\"");
    EXPECT_EQ(s.bones[1]->name, "l$ASF_TEST_HAND");
    EXPECT_EQ(s.bones[2]->name, "r\"hand");
    EXPECT_EQ(s.bones[2]->parentBone, s.bones[1].get());
    BaASFSkeleton back;
    EXPECT_EQ(asftest::readText(back, asftest::writeText(s)), Texts{});
    EXPECT_EQ(asftest::writeText(back), asftest::writeText(s));

    const std::string amcPath = dir.path("names.amc");
    store(amcPath, ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2 3\nl$ASF_TEST_HAND 4\nr\"hand 5\n2\nroot 1 2 3\n"
                   "l$ASF_TEST_HAND 6\nr\"hand 7\n");
    BaAMCMotion m;
    BaAMCLoad(m, amcPath.c_str(), 0.0f);
    EXPECT_EQ(p.texts(), Texts{});
    ASSERT_EQ(m.groupNames.names.size(), 3u);
    EXPECT_EQ(m.groupNames.names[1], "l$ASF_TEST_HAND");
    EXPECT_EQ(m.samples.data[1].findGroup("r\"hand")->values.data[0].value, 7);

    store(amcPath, ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2 3\n\"left hand\" 4\n");
    BaAMCMotion quoted;
    BaAMCLoad(quoted, amcPath.c_str(), 0.0f);
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(quoted.samples.count, 0);
    unsetenv("ASF_TEST_HAND");
}

}  // namespace stored_files
