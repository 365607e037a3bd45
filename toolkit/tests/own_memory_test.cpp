// Every operation handed memory that its object (or another argument) owns gives what the
// same call gives on a separate copy. One table per file of the toolkit; each row runs the
// call once on the object's own memory and once on a copy and compares what they leave.
// Run under the asan build as well: a row that reads freed memory shows there.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/tests/twin_table.h"
#include "toolkit/app_dirs.h"
#include "toolkit/array.h"
#include "toolkit/c_number.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/interpolation.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/nurbs.h"
#include "toolkit/plane_clipper.h"
#include "toolkit/point.h"
#include "toolkit/point_set.h"
#include "toolkit/polygon_geometry.h"
#include "toolkit/rotation.h"
#include "toolkit/str.h"
#include "toolkit/str_matcher.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_node.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/timecode.h"
#include "toolkit/token_reader.h"

namespace own_memory_test {

// A row: the call on the object's own memory and on a separate copy, each describing the
// state it leaves as text.
using Row = twintable::Row;

// Each test collects all of its rows first and hands them over here in one call. The row lambdas
// therefore run only inside this call, after the vector is complete, so anything a lambda captures
// by reference must still be alive when the test reaches runTable.
void runTable(const std::vector<Row>& rows) { twintable::Run(rows); }

// A null string shows as "<null>" and an empty one as "[]", so the two are told apart. The text is
// taken by length rather than up to a terminator, and the brackets make leading or trailing spaces
// visible: "ab" shows as "[ab]".
std::string show(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : "[" + std::string(s.c_str(), size_t(s.length())) + "]";
}

// Nine significant digits are enough to print any float so that it reads back exactly. Two results
// that differ only in the last bit of one coordinate therefore give different text.
std::string show(const BtPoint& p) {
    std::ostringstream o;
    o.precision(9);
    o << p.x << ',' << p.y << ',' << p.z;
    return o.str();
}

// Every one of the n values is followed by a space, so the count of values is part of the text.
// The matrix overloads and single-float outputs in the bounds rows all go through here.
std::string show(const float* v, int n) {
    std::ostringstream o;
    o.precision(9);
    for (int i = 0; i < n; ++i) o << v[i] << ' ';
    return o.str();
}

// Reads the matrix storage as one block starting at m[0][0]: nine floats for the 3x3 and sixteen
// for the coordinate system, row by row.
std::string show(const BtMatrix3x3& m) { return show(&m.m[0][0], 9); }
std::string show(const BtCoordSystem& m) { return show(&m.m[0][0], 16); }

// Each point is followed by ';', so the number of points shows too. This matters for the clipping
// rows, where the output array's length can change.
std::string show(const BtArray<BtPoint>& a) {
    std::string s;
    for (int i = 0; i < a.count; ++i) s += show(a.data[i]) + ';';
    return s;
}

// Prints the first count entries of an int or float array. The precision setting only affects
// floats; ints print in full anyway.
template <class T>
std::string showArray(const BtArray<T>& a) {
    std::ostringstream o;
    o.precision(9);
    for (int i = 0; i < a.count; ++i) o << a.data[i] << ' ';
    return o.str();
}

// Walks from head() towards older messages. Each message adds its bracketed text and then "w|" for
// a warning or "e|" otherwise, so the order, the kind and the text of every message all count in
// the comparison.
std::string show(const BtMessageList& list) {
    std::string s;
    for (const BtMessage* m = list.head(); m; m = m->older()) s += show(m->text()) + (m->isWarning() ? "w|" : "e|");
    return s;
}

// The node is serialised through its own write method with a null second argument. The tree rows
// compare this written text, so key, value and child order all take part.
std::string show(const BtTagNode& node) {
    std::ostringstream o;
    node.write(o, nullptr);
    return o.str();
}

// A text long enough that it lives outside the string record and moves when it grows.
const char* const kLong = "abcdefghijklmnopqrstuvwxyz0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A string edited by `edit`, handed a text that is the string's own (from `at` on) or a
// separate copy of the same text.
Row strRow(const char* name, const char* start, int at, std::function<void(BtStr&, const char*)> edit) {
    // Both lambdas capture name, start, at and edit by value, so the row stays valid after strRow
    // returns. The first hands edit a pointer into s's own buffer at offset at. With start "short"
    // and at 3, that is the "rt" inside s.
    return {name,
            [=] {
                BtStr s(start);
                edit(s, s.c_str() + at);
                return show(s);
            },
            [=] {
                BtStr s(start);
                // The separate text is built from a temporary BtStr of start, so it holds exactly
                // what s holds. It is copied into a std::string before the temporary dies at the
                // end of the statement, and this copy is made before edit can change s.
                const std::string text(BtStr(start).c_str() + at);
                edit(s, text.c_str());
                return show(s);
            }};
}

// Each edit below runs for both starting texts (a short one and kLong) and both offsets (0, the
// whole text, and 3, a tail). That gives 17 edits times 4, or 68 rows, before the whole-string
// rows are added.
TEST(OwnMemory, Str) {
    std::vector<Row> rows;
    for (const char* start : {"short", kLong}) {
        for (int at : {0, 3}) {
            rows.push_back(strRow("assign(text)", start, at, [](BtStr& s, const char* t) { s.assign(t); }));
            // The length 2 fits every source here: the shortest is "rt", from offset 3 of "short".
            rows.push_back(strRow("assign(text, len)", start, at, [](BtStr& s, const char* t) { s.assign(t, 2); }));
            rows.push_back(strRow("operator=(text)", start, at, [](BtStr& s, const char* t) { s = t; }));
            // The own text is read twice by one format call, so the second %s is read after output
            // has started to be written.
            rows.push_back(strRow("format", start, at, [](BtStr& s, const char* t) { s.format("<%s|%s>", t, t); }));
            rows.push_back(strRow("appendFormat", start, at, [](BtStr& s, const char* t) { s.appendFormat("<%s>", t); }));
            // At offset 0 the source starts before the insertion point; at offset 3 it starts
            // after it. Both positions are covered for each starting text.
            rows.push_back(strRow("insertRaw", start, at, [](BtStr& s, const char* t) { s.insertRaw(2, t, 2); }));
            rows.push_back(strRow("insert(pos, text, len)", start, at, [](BtStr& s, const char* t) { s.insert(1, t, 3); }));
            rows.push_back(strRow("insert(pos, text)", start, at, [](BtStr& s, const char* t) { s.insert(2, t); }));
            rows.push_back(strRow("append", start, at, [](BtStr& s, const char* t) { s.append(t); }));
            rows.push_back(strRow("replace", start, at, [](BtStr& s, const char* t) { s.replace(1, 2, t); }));
            // The string's own text is the pattern being searched for. At offset 0 the pattern is
            // the whole string.
            rows.push_back(strRow("replaceFirst pattern", start, at, [](BtStr& s, const char* t) { s.replaceFirst(t, "X"); }));
            rows.push_back(strRow("replaceFirst with", start, at, [](BtStr& s, const char* t) { s.replaceFirst("c", t); }));
            // A two-character replacement means the result's length differs from the start
            // whenever the pattern is found more than once, so the buffer may have to change size
            // during the call.
            rows.push_back(strRow("replaceAll pattern", start, at, [](BtStr& s, const char* t) { s.replaceAll(t, "XY"); }));
            rows.push_back(strRow("replaceAll with", start, at, [](BtStr& s, const char* t) { s.replaceAll("e", t); }));
            // Pattern and replacement are both the string's own text, so the call reads its own
            // buffer on both sides of the replacement.
            rows.push_back(strRow("replaceAll both", start, at, [](BtStr& s, const char* t) { s.replaceAll(t, t); }));
            rows.push_back(strRow("removeFirst", start, at, [](BtStr& s, const char* t) { s.removeFirst(t); }));
            // The same width argument, 70, is used on both sides, so only where the text comes
            // from differs between them.
            rows.push_back(strRow("appendField", start, at, [](BtStr& s, const char* t) { s.appendField(t, 70); }));
        }
    }
    // Whole strings of the object's own kind.
    rows.push_back({"operator=(self)",
                    [] {
                        // Assigning through a reference is still a real self-assignment, but it
                        // avoids writing s = s literally, which compilers can warn about.
                        BtStr s(kLong);
                        BtStr& same = s;
                        s = same;
                        return show(s);
                    },
                    [] {
                        // The copy side assigns from a second string with equal text, which gives
                        // the result self-assignment must match.
                        BtStr s(kLong), t(kLong);
                        s = t;
                        return show(s);
                    }});
    rows.push_back({"share(self)",
                    [] {
                        BtStr s(kLong);
                        // The string is asked to share with itself; the copy side shares with an
                        // equal string held separately.
                        s.share(s);
                        return show(s);
                    },
                    [] {
                        BtStr s(kLong), t(kLong);
                        s.share(t);
                        return show(s);
                    }});
    // The bool result becomes "1" or "0", so both sides must agree on the answer.
    rows.push_back({"endsWith(self)", [] { BtStr s(kLong); return std::to_string(s.endsWith(s)); },
                    [] { BtStr s(kLong), t(kLong); return std::to_string(s.endsWith(t)); }});
    rows.push_back({"operator+(self, self)",
                    [] {
                        BtStr s("ab");
                        // Both operands of + are the same object, and the result is a new string.
                        // The short text "ab" keeps the left and right sides easy to compare by
                        // eye.
                        return show(s + s);
                    },
                    [] { return show(BtStr("ab") + BtStr("ab")); }});
    rows.push_back({"operator+(self, own text)",
                    [] {
                        BtStr s(kLong);
                        // The right operand is a raw pointer into s's own buffer. That buffer must
                        // stay readable while the sum is built, and the sum is then assigned back
                        // over s.
                        s = s + s.c_str();
                        return show(s);
                    },
                    [] {
                        BtStr s(kLong);
                        s = s + std::string(kLong).c_str();
                        return show(s);
                    }});
    rows.push_back({"splitTrailingNumber(source = self)",
                    [] {
                        BtStr s("name042");
                        // n starts at -1 so that, if the call leaves it unwritten, both sides
                        // still print the same value instead of an indeterminate one.
                        int n = -1;
                        // The source to split is the object that also receives the result. The
                        // number and the remaining string are both shown.
                        s.splitTrailingNumber(&n, s);
                        return show(s) + std::to_string(n);
                    },
                    [] {
                        BtStr s("name042"), t("name042");
                        int n = -1;
                        s.splitTrailingNumber(&n, t);
                        return show(s) + std::to_string(n);
                    }});
    rows.push_back({"substituteEnv(varName = self)",
                    [] {
                        BtStr s("/v/x");
                        // v is never read after makeUnique. It only exists, holding its own copy
                        // of the text, while substituteEnv runs on s.
                        BtStr v = s;
                        v.makeUnique();
                        // The variable name passed in is s itself, the same string the call
                        // rewrites. The returned bool is appended to the result.
                        bool r = s.substituteEnv(s);
                        return show(s) + std::to_string(r);
                    },
                    [] {
                        BtStr s("/v/x"), t("/v/x");
                        bool r = s.substituteEnv(t);
                        return show(s) + std::to_string(r);
                    }});
    rows.push_back({"insert(pos, tail of self shared)",
                    [] {
                        BtStr s(kLong);
                        BtStr tail = s.mid(5);  // shares the buffer at an offset
                        // tail's text lies inside the buffer that this insert changes. Both s and
                        // tail are shown afterwards, so any change that reaches tail through the
                        // shared buffer also shows up as a difference. kLong + 5 starts at 'f'.
                        s.insert(3, tail.c_str());
                        return show(s) + show(tail);
                    },
                    [] {
                        BtStr s(kLong);
                        // The copy side builds tail from a std::string, which gives it a buffer of
                        // its own with the same "fghij..." text.
                        BtStr tail(std::string(kLong + 5).c_str());
                        s.insert(3, tail.c_str());
                        return show(s) + show(tail);
                    }});
    // Runs every row collected above, both the edit grid and the whole-string rows.
    runTable(rows);
}

// A string read from a string stream over its own text (a BtISStream reads its caller's
// text in place): the string, and the stream's state, as from a separate copy. (What is
// left of the stream is the caller's text, which the read has changed.)
Row strStreamRow(const char* name, const std::string& start, std::function<void(BtStr&, std::istream&)> read) {
    // Appends good() and eof() after the string, so the comparison covers both what was read and
    // where the stream stopped. For example "[first]10" means the stream is still good and not at
    // end.
    auto after = [read](BtStr& s, std::istream& in) {
        read(s, in);
        return show(s) + std::to_string(in.good()) + std::to_string(in.eof());
    };
    return {name,
            [=] {
                BtStr s(start.c_str());
                // The stream reads in place from s's own buffer, which the read then writes into.
                BtISStream in(s.c_str());
                return after(s, in);
            },
            [=] {
                BtStr s(start.c_str());
                // The copy side streams over start, the std::string captured by value in this
                // lambda, which the read does not touch.
                BtISStream in(start.c_str());
                return after(s, in);
            }};
}

TEST(OwnMemory, StrReadFromItsOwnText) {
    // A line longer than one piece of the line reader (255 characters), and short ones.
    const std::string longLine = std::string(300, 'x') + "yz\nnext line\n";
    std::vector<Row> rows;
    // There are four texts: two LF-ended lines, one line with no terminator, the long line, and
    // CRLF lines. Each is read four ways, giving 16 rows.
    for (const std::string& text : {std::string("first\nsecond\n"), std::string("one line, no end"), longLine,
                                    std::string("cr lf\r\nafter\r\n")}) {
        rows.push_back(strStreamRow("readLine(stream over own text)", text, [](BtStr& s, std::istream& in) { s.readLine(in); }));
        rows.push_back(strStreamRow("readWord(stream over own text)", text, [](BtStr& s, std::istream& in) { s.readWord(in); }));
        rows.push_back(strStreamRow("operator>>(stream over own text)", text, [](BtStr& s, std::istream& in) { in >> s; }));
        // 400 is larger than the longest whole text here (313 characters), so the limit is never
        // what stops this read.
        rows.push_back(strStreamRow("get(stream over own text)", text, [](BtStr& s, std::istream& in) { s.get(in, 400); }));
    }
    runTable(rows);
}

// The token readers: a separator set, word or quote that is a piece of the input itself.
TEST(OwnMemory, TokenReader) {
    // Each reader names its input text, the offset where its argument text starts inside that
    // input, and the call to make. The call gets the input string plus a pointer either into it or
    // into a copy.
    struct Reader {
        const char* name;
        const char* input;
        int at;  // where the argument text starts in the input
        std::function<std::string(BtStr& input, const char* text)> read;
    };
    // The offsets select these argument texts. Offset 0 of " a,b c" uses the whole input as the
    // separator set. Offset 4 of "word ,;rest" gives " ,;rest", and offset 5 of "rest word" gives
    // "word".
    const Reader readers[] = {
        {"ReadToken separators", " a,b c", 0,
         [](BtStr& in, const char* t) {
             BtStr token;
             BtMessageList list;
             // token and list start empty. The call's result, the token read and every message
             // added are all shown, and the row then adds the input as left by the call.
             bool ok = BtStrReadToken(in, t, token, list);
             return show(token) + std::to_string(ok) + show(list);
         }},
        {"ReadToken separators inside", "word ,;rest", 4,
         [](BtStr& in, const char* t) {
             BtStr token;
             BtMessageList list;
             bool ok = BtStrReadToken(in, t, token, list);
             return show(token) + std::to_string(ok) + show(list);
         }},
        {"ExpectWord", "word rest", 0,
         [](BtStr& in, const char* t) {
             BtMessageList list;
             bool ok = BtStrExpectWord(in, t, list);
             return std::to_string(ok) + show(list);
         }},
        {"ExpectWord inside", "rest word", 5,
         [](BtStr& in, const char* t) {
             BtMessageList list;
             bool ok = BtStrExpectWord(in, t, list);
             return std::to_string(ok) + show(list);
         }},
    };
    std::vector<Row> rows;
    // The lambdas capture r by reference. r is an element of readers, which lives until the end of
    // this test and so outlives the runTable call below.
    for (const Reader& r : readers) {
        rows.push_back({r.name,
                        [&r] {
                            BtStr in(r.input);
                            std::string result = r.read(in, in.c_str() + r.at);
                            // The input is shown after the call, so how much of it the reader
                            // consumed is compared as well.
                            return result + show(in);
                        },
                        [&r] {
                            BtStr in(r.input);
                            // The copy is a std::string from the same offset of the literal input,
                            // so it does not share a buffer with in.
                            const std::string text(r.input + r.at);
                            std::string result = r.read(in, text.c_str());
                            return result + show(in);
                        }});
    }
    // Reading into the input string itself, for the readers that take an output string.
    rows.push_back({"ReadUpToChar(text = input)",
                    [] {
                        BtStr in("key=value");
                        // The output string is the input string itself. The copy side shows its
                        // separate output rather than its input, so the aliased string must end up
                        // holding what a separate output would hold.
                        bool ok = BtStrReadUpToChar(in, '=', in);
                        return show(in) + std::to_string(ok);
                    },
                    [] {
                        BtStr in("key=value"), text;
                        bool ok = BtStrReadUpToChar(in, '=', text);
                        return show(text) + std::to_string(ok);
                    }});
    rows.push_back({"ReadSingleQuoted(text = input)",
                    [] {
                        BtStr in("'quoted' rest");
                        // As above, the quoted text read is written back into the string it is
                        // being read from.
                        bool ok = BtStrReadSingleQuoted(in, in);
                        return show(in) + std::to_string(ok);
                    },
                    [] {
                        BtStr in("'quoted' rest"), text;
                        bool ok = BtStrReadSingleQuoted(in, text);
                        return show(text) + std::to_string(ok);
                    }});
    rows.push_back({"ReadDoubleQuoted(text = input)",
                    [] {
                        // The input is "quo\"ted" followed by " rest": an escaped quote inside the
                        // double-quoted text, so the reader must handle the escape while writing
                        // over its own input.
                        BtStr in("\"quo\\\"ted\" rest");
                        BtMessageList list;
                        bool ok = BtStrReadDoubleQuoted(in, in, list);
                        return show(in) + std::to_string(ok) + show(list);
                    },
                    [] {
                        BtStr in("\"quo\\\"ted\" rest"), text;
                        BtMessageList list;
                        bool ok = BtStrReadDoubleQuoted(in, text, list);
                        return show(text) + std::to_string(ok) + show(list);
                    }});
    rows.push_back({"ReadQuoted(text = input)",
                    [] {
                        BtStr in("|a b| c");
                        BtMessageList list;
                        // '|' serves as the quote character, and the input and output are the same
                        // string.
                        bool ok = BtStrReadQuoted(in, '|', in, list);
                        return show(in) + std::to_string(ok) + show(list);
                    },
                    [] {
                        BtStr in("|a b| c"), text;
                        BtMessageList list;
                        bool ok = BtStrReadQuoted(in, '|', text, list);
                        return show(text) + std::to_string(ok) + show(list);
                    }});
    runTable(rows);
}

TEST(OwnMemory, StrUtil) {
    std::vector<Row> rows;
    rows.push_back({"AffixRule::apply(oldPrefix)",
                    [] {
                        BtAffixRule r;
                        r.oldPrefix = "L_";
                        r.newPrefix = "R_";
                        // The argument is the rule's own oldPrefix member, which apply reads while
                        // producing the new string. The copy side passes an equal, separate "L_".
                        return show(r.apply(r.oldPrefix));
                    },
                    [] {
                        BtAffixRule r;
                        r.oldPrefix = "L_";
                        r.newPrefix = "R_";
                        return show(r.apply(BtStr("L_")));
                    }});
    rows.push_back({"CFormat of its own buffer",
                    [] {
                        char b[32] = "abc";
                        // The buffer is both the destination and both %s sources, so it is read
                        // while being written. 32 bytes hold "abc-abc" (7 characters plus
                        // terminator) with room to spare.
                        BtCFormat(b, sizeof b, "%s-%s", b, b);
                        return std::string(b);
                    },
                    [] {
                        char b[32] = "abc";
                        BtCFormat(b, sizeof b, "%s-%s", "abc", "abc");
                        return std::string(b);
                    }});
    runTable(rows);
}

TEST(OwnMemory, PathsAndEnvironment) {
    std::vector<Row> rows;
    rows.push_back({"StripCompressionSuffix(name = suffix)",
                    [] {
                        BtStr suffix("model.obj.gz");
                        // The name is the text of the suffix output itself, so the call may write
                        // the suffix while it still reads the name. Both the returned base and the
                        // suffix are compared.
                        BtStr base = BtStripCompressionSuffix(suffix.c_str(), &suffix);
                        return show(base) + show(suffix);
                    },
                    [] {
                        BtStr suffix("model.obj.gz");
                        BtStr base = BtStripCompressionSuffix(std::string("model.obj.gz").c_str(), &suffix);
                        return show(base) + show(suffix);
                    }});
    rows.push_back({"CompressionType(name = type)",
                    [] {
                        BtStr type("a.bz2");
                        // The name text and the type output are one string, as in the row above.
                        bool r = BtCompressionType(type.c_str(), &type);
                        return show(type) + std::to_string(r);
                    },
                    [] {
                        BtStr type("a.bz2");
                        bool r = BtCompressionType(std::string("a.bz2").c_str(), &type);
                        return show(type) + std::to_string(r);
                    }});
    rows.push_back({"MakeDirectory(path = reason)",
                    [] {
                        BtStr reason("/proc/no/such/dir");
                        // The path and the reason output are the same string. Only the result and
                        // whether some reason was written are compared, not the reason's wording.
                        bool r = BtMakeDirectory(reason, &reason);
                        return std::to_string(r) + std::to_string(reason.length() > 0);
                    },
                    [] {
                        BtStr reason("/proc/no/such/dir"), path("/proc/no/such/dir");
                        bool r = BtMakeDirectory(path, &reason);
                        return std::to_string(r) + std::to_string(reason.length() > 0);
                    }});
    rows.push_back({"AbsolutePath(path inside baseDir's text)",
                    [] {
                        std::string both = "/base/dir/rel";
                        // Index 9 is the '/' between "dir" and "rel". Putting a terminator there
                        // splits one buffer into "/base/dir" starting at 0 and "rel" starting at
                        // 10, so the path lies inside the base directory's own memory.
                        both[9] = '\0';
                        return show(BtAbsolutePath(both.c_str() + 10, both.c_str()));
                    },
                    [] { return show(BtAbsolutePath("rel", "/base/dir")); }});
    runTable(rows);
}

// A fixture with a scratch directory named "own_memory". The at() calls below build file names
// inside it, and both rows of each pair write different files so they do not disturb each other.
class OwnMemoryFiles : public tktest::ScratchDirTest {
protected:
    OwnMemoryFiles() : ScratchDirTest("own_memory") {}

    // Reads the whole file into a string. If the file cannot be opened the iterators meet at once
    // and the result is empty, so a missing file shows as no contents rather than an error.
    std::string read(const std::string& path) const {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Opening again under the name the object already holds.
TEST_F(OwnMemoryFiles, ReopenUnderOwnTarget) {
    // Long enough that the name lives outside the string record.
    const std::string own = at("replaced_by_its_own_target_name.txt"), copy = at("replaced_by_a_copy_of_it.txt");
    std::vector<Row> rows;
    rows.push_back({"FileReplacer::open(target())",
                    [&] {
                        BtFileReplacer r;
                        BtMessageList list;
                        // a reports the first open, after which "old" is written to the pending
                        // output. Only the text written after the reopen should decide the file's
                        // final contents, on both sides.
                        bool a = r.open(own.c_str(), list);
                        r.stream() << "old";
                        // The name passed is a pointer into the name the replacer already holds,
                        // and open replaces that same state.
                        bool b = r.open(r.target().c_str(), list);
                        r.stream() << "new";
                        bool c = r.commit();
                        return std::to_string(a) + std::to_string(b) + std::to_string(c) + read(own) + show(list);
                    },
                    [&] {
                        BtFileReplacer r;
                        BtMessageList list;
                        bool a = r.open(copy.c_str(), list);
                        r.stream() << "old";
                        // The copy side takes the target name into a std::string before reopening,
                        // so open reads a buffer the replacer does not own.
                        const std::string name = r.target().c_str();
                        bool b = r.open(name.c_str(), list);
                        r.stream() << "new";
                        bool c = r.commit();
                        return std::to_string(a) + std::to_string(b) + std::to_string(c) + read(copy) + show(list);
                    }});
    rows.push_back({"ReplacedFile::open(target())",
                    [&] {
                        BtReplacedFile f;
                        BtMessageList list;
                        bool a = f.open(own.c_str(), list);
                        bool b = f.open(f.target().c_str(), list);
                        // The && chain stops early: if the reopen failed there is no write and no
                        // commit, and c is false. The one-byte write of "x" must report 1 for the
                        // commit to be tried.
                        bool c = b && write(f.fd(), "x", 1) == 1 && f.commit(list);
                        return std::to_string(a) + std::to_string(b) + std::to_string(c) + read(own) + show(list);
                    },
                    [&] {
                        BtReplacedFile f;
                        BtMessageList list;
                        bool a = f.open(copy.c_str(), list);
                        const std::string name = f.target().c_str();
                        bool b = f.open(name.c_str(), list);
                        bool c = b && write(f.fd(), "x", 1) == 1 && f.commit(list);
                        return std::to_string(a) + std::to_string(b) + std::to_string(c) + read(copy) + show(list);
                    }});
    runTable(rows);
}

// The message list: a message's own text given back to the list or the message.
TEST(OwnMemory, MessageList) {
    // The list gets a long error and then a warning "second". The rows below show that head() is
    // the newest message, "second", and its older() is the kLong error.
    auto filled = [] {
        BtMessageList list;
        list.addError(BtStr(kLong));
        list.addWarning(BtStr("second"));
        return list;
    };
    std::vector<Row> rows;
    rows.push_back({"addError(head's text)",
                    [=] {
                        BtMessageList list = filled();
                        // The text passed is a reference to the head message's text, while
                        // addError adds a new message in front of it.
                        list.addError(list.head()->text());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        BtStr t("second");
                        list.addError(t);
                        return show(list);
                    }});
    rows.push_back({"addError(format, head's text)",
                    [=] {
                        BtMessageList list = filled();
                        // The %s argument is a pointer into the head message's buffer, which the
                        // list reads while adding the formatted error.
                        list.addError("%s!", list.head()->text().c_str());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        list.addError("%s!", "second");
                        return show(list);
                    }});
    rows.push_back({"prependText(own text)",
                    [=] {
                        BtMessageList list = filled();
                        // The message prepends its own text, so the source and the string being
                        // changed are the same.
                        list.head()->prependText(list.head()->text());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        list.head()->prependText(BtStr("second"));
                        return show(list);
                    }});
    rows.push_back({"appendText(own text)",
                    [=] {
                        BtMessageList list = filled();
                        // As above, but the message's own text goes on the end.
                        list.head()->appendText(list.head()->text());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        list.head()->appendText(BtStr("second"));
                        return show(list);
                    }});
    rows.push_back({"setText(older message's text)",
                    [=] {
                        BtMessageList list = filled();
                        // The older message's text is kLong, which is why the copy side sets
                        // BtStr(kLong).
                        list.head()->setText(list.head()->older()->text());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        list.head()->setText(BtStr(kLong));
                        return show(list);
                    }});
    rows.push_back({"PrependMessageContext(format, head's text)",
                    [=] {
                        BtMessageList list = filled();
                        // The format argument points into the head message's text, which this call
                        // is expected to change, as its name says, together with the other
                        // messages in the list.
                        BtPrependMessageContext(list, "in %s: ", list.head()->text().c_str());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        BtPrependMessageContext(list, "in %s: ", "second");
                        return show(list);
                    }});
    rows.push_back({"AppendMessageDetail(format, head's text)",
                    [=] {
                        BtMessageList list = filled();
                        // As with the prepend row, the detail text comes from the head message
                        // itself.
                        BtAppendMessageDetail(list, " (%s)", list.head()->text().c_str());
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        BtAppendMessageDetail(list, " (%s)", "second");
                        return show(list);
                    }});
    rows.push_back({"operator=(self)",
                    [=] {
                        BtMessageList list = filled();
                        BtMessageList& same = list;
                        // Self-assignment through a reference, as in the string rows. The copy
                        // side assigns from an independently filled list.
                        list = same;
                        return show(list);
                    },
                    [=] {
                        BtMessageList list = filled();
                        BtMessageList other = filled();
                        list = other;
                        return show(list);
                    }});
    runTable(rows);
}

TEST(OwnMemory, ApplicationNames) {
    // The four global values are saved before any row changes them and set back after runTable, so
    // later tests see the values they started with.
    const BtStr oldName = BtAppName(), oldLabel = BtAppLabel(), oldBase = BtAppBaseDir(), oldData = BtDataDir();
    std::vector<Row> rows;
    rows.push_back({"SetAppName(AppName())",
                    [] {
                        // The name is first set to the long text, so the second call passes back a
                        // value the store already holds.
                        BtSetAppName(BtStr(kLong));
                        // The argument is the value the getter returns, and it is handed straight
                        // back to the setter that replaces it.
                        BtSetAppName(BtAppName());
                        return show(BtAppName());
                    },
                    [] {
                        BtSetAppName(BtStr(kLong));
                        BtSetAppName(BtStr(kLong));
                        return show(BtAppName());
                    }});
    rows.push_back({"SetAppLabel(AppLabel())",
                    [] {
                        BtSetAppLabel(BtStr(kLong));
                        BtSetAppLabel(BtAppLabel());
                        return show(BtAppLabel());
                    },
                    [] {
                        BtSetAppLabel(BtStr(kLong));
                        BtSetAppLabel(BtStr(kLong));
                        return show(BtAppLabel());
                    }});
    rows.push_back({"SetAppBaseDir(AppBaseDir())",
                    [] {
                        BtSetAppBaseDir(BtStr("/base/of/app/with/a/long/enough/name/x"));
                        BtSetAppBaseDir(BtAppBaseDir());
                        return show(BtAppBaseDir());
                    },
                    [] {
                        BtSetAppBaseDir(BtStr("/base/of/app/with/a/long/enough/name/x"));
                        BtSetAppBaseDir(BtStr("/base/of/app/with/a/long/enough/name/x"));
                        return show(BtAppBaseDir());
                    }});
    rows.push_back({"SetAppBaseDir(AppBaseDirCStr())",
                    [] {
                        BtSetAppBaseDir(BtStr("/base/of/app/with/a/long/enough/name/x"));
                        // This variant passes the raw pointer form of the stored base dir. The
                        // copy side passes a literal with the same text, so it takes the same
                        // const char* overload.
                        BtSetAppBaseDir(BtAppBaseDirCStr());
                        return show(BtAppBaseDir());
                    },
                    [] {
                        BtSetAppBaseDir(BtStr("/base/of/app/with/a/long/enough/name/x"));
                        BtSetAppBaseDir("/base/of/app/with/a/long/enough/name/x");
                        return show(BtAppBaseDir());
                    }});
    rows.push_back({"SetDataDir(DataDir())",
                    [] {
                        BtSetDataDir(BtStr("/data/dir/with/a/long/enough/name/to/move"));
                        // Same pattern for the data dir: a long value is set, then set again from
                        // its own getter.
                        BtSetDataDir(BtDataDir());
                        return show(BtDataDir());
                    },
                    [] {
                        BtSetDataDir(BtStr("/data/dir/with/a/long/enough/name/to/move"));
                        BtSetDataDir(BtStr("/data/dir/with/a/long/enough/name/to/move"));
                        return show(BtDataDir());
                    }});
    runTable(rows);
    BtSetAppName(oldName);
    BtSetAppLabel(oldLabel);
    BtSetAppBaseDir(oldBase);
    BtSetDataDir(oldData);
}

TEST(OwnMemory, StringStreamAndMatcher) {
    std::vector<Row> rows;
    rows.push_back({"SStreamBuf::setText(its own text)",
                    [] {
                        BtOSStream out;
                        out << kLong;
                        // The new text starts 4 characters into the stream's own text, at 'e' of
                        // kLong, so setText reads from the buffer it replaces.
                        out.streamBuf().setText(out.str() + 4);
                        return std::string(out.str());
                    },
                    [] {
                        BtOSStream out;
                        out << kLong;
                        // The copy side makes the same "efgh..." text in a separate std::string.
                        out.streamBuf().setText(std::string(kLong + 4).c_str());
                        return std::string(out.str());
                    }});
    struct Form {
        const char* name;
        bool glob;
    };
    // Two forms of the same pattern "ab*c": the second sets the glob flag. The third argument is
    // false in every call.
    const Form forms[] = {{"StrMatcher::setPattern(pattern())", false},
                          {"StrMatcher::setPattern(pattern()) glob", true}};
    for (const Form& form : forms) {
        const bool glob = form.glob;
        rows.push_back({form.name,
                        [glob] {
                            BtStrMatcher m;
                            m.setPattern("ab*c", glob, false);
                            // The pattern text handed in is the matcher's own stored pattern.
                            m.setPattern(m.pattern().c_str(), glob, false);
                            // Two candidates are checked after the reset: "abbc" and the literal
                            // "ab*c". Both results are compared along with the stored pattern.
                            return show(m.pattern()) + std::to_string(m.match("abbc")) +
                                   std::to_string(m.match("ab*c"));
                        },
                        [glob] {
                            // The copy side sets up a second matcher with the same pattern and
                            // copies that pattern into a std::string, so m is handed text it does
                            // not own.
                            BtStrMatcher m, first;
                            m.setPattern("ab*c", glob, false);
                            first.setPattern("ab*c", glob, false);
                            const std::string p = first.pattern().c_str();
                            m.setPattern(p.c_str(), glob, false);
                            return show(m.pattern()) + std::to_string(m.match("abbc")) +
                                   std::to_string(m.match("ab*c"));
                        }});
    }
    runTable(rows);
}

// Arrays and lists: an element of the container, or the container itself.
TEST(OwnMemory, ArraysAndLists) {
    // 1 to 5: all nonzero, so the /= self row below never divides by zero.
    auto ints = [] {
        BtIntArray a;
        for (int i = 1; i <= 5; ++i) a.append(i);
        return a;
    };
    // 0.5 to 2.5 in steps of 0.5, also all nonzero.
    auto floats = [] {
        BtFloatArray a;
        for (int i = 1; i <= 5; ++i) a.append(float(i) / 2);
        return a;
    };
    std::vector<Row> rows;
    rows.push_back({"append(own element) at capacity",
                    [] {
                        // Element 0 holds kLong. The loop fills the array to capacity with "x" so
                        // that the following append has to grow the storage that element 0 lives
                        // in.
                        BtDArray<BtStr> a;
                        a.append(BtStr(kLong));
                        while (a.count < a.capacity) a.append(BtStr("x"));
                        // The appended value is a reference to element 0 of the storage being
                        // grown. The last element and the count are compared.
                        a.append(a.data[0]);
                        return show(a.data[a.count - 1]) + std::to_string(a.count);
                    },
                    [] {
                        BtDArray<BtStr> a;
                        a.append(BtStr(kLong));
                        while (a.count < a.capacity) a.append(BtStr("x"));
                        // The copy side takes element 0 out into e before appending, so the append
                        // never reads from the array itself.
                        BtStr e = a.data[0];
                        a.append(e);
                        return show(a.data[a.count - 1]) + std::to_string(a.count);
                    }});
    rows.push_back({"setCount(n, own element)",
                    [] {
                        BtDArray<BtStr> a;
                        a.append(BtStr(kLong));
                        // Grows from 1 to 40 elements, filling with a reference to element 0.
                        // Index 39 is the last new element.
                        a.setCount(40, a.data[0]);
                        return show(a.data[39]) + std::to_string(a.count);
                    },
                    [] {
                        BtDArray<BtStr> a;
                        a.append(BtStr(kLong));
                        BtStr e = a.data[0];
                        a.setCount(40, e);
                        return show(a.data[39]) + std::to_string(a.count);
                    }});
    rows.push_back({"operator=(self)",
                    [=] {
                        BtIntArray a = ints();
                        BtIntArray& same = a;
                        // Self-assignment through a reference, as in the string rows.
                        a = same;
                        return showArray(a);
                    },
                    [=] {
                        BtIntArray a = ints(), b = ints();
                        a = b;
                        return showArray(a);
                    }});
    struct Op {
        const char* name;
        char op;
    };
    const Op intOps[] = {{"IntArray += self", '+'}, {"IntArray -= self", '-'}, {"IntArray *= self", '*'},
                         {"IntArray /= self", '/'}};
    const Op floatOps[] = {{"FloatArray += self", '+'}, {"FloatArray -= self", '-'}, {"FloatArray *= self", '*'},
                           {"FloatArray /= self", '/'}};
    // Four operators, each giving one int row and one float row: eight rows in all, every one
    // combining an array with itself.
    for (int k = 0; k < 4; ++k) {
        char op = intOps[k].op;
        // Only the branch matching op runs, so each row applies exactly one compound operator.
        auto apply = [op](BtIntArray& a, const BtArray<int>& o) {
            if (op == '+') a += o;
            if (op == '-') a -= o;
            if (op == '*') a *= o;
            if (op == '/') a /= o;
        };
        auto applyF = [op](BtFloatArray& a, const BtArray<float>& o) {
            if (op == '+') a += o;
            if (op == '-') a -= o;
            if (op == '*') a *= o;
            if (op == '/') a /= o;
        };
        rows.push_back({intOps[k].name,
                        [=] {
                            BtIntArray a = ints();
                            // The same array is both the left operand and the right operand.
                            apply(a, a);
                            return showArray(a);
                        },
                        [=] {
                            BtIntArray a = ints(), b = ints();
                            apply(a, b);
                            return showArray(a);
                        }});
        rows.push_back({floatOps[k].name,
                        [=] {
                            BtFloatArray a = floats();
                            applyF(a, a);
                            return showArray(a);
                        },
                        [=] {
                            BtFloatArray a = floats(), b = floats();
                            applyF(a, b);
                            return showArray(a);
                        }});
    }
    // A two-element list of kLong and "b". Its elements are copied out through static_cast<BtStr*>
    // below.
    auto list = [] {
        BtList<BtStr> l;
        l.append(BtStr(kLong));
        l.append(BtStr("b"));
        return l;
    };
    // l[i] is cast to BtStr* and dereferenced. Every element is shown in list order.
    auto showList = [](const BtList<BtStr>& l) {
        std::string s;
        for (int i = 0; i < l.count; ++i) s += show(*static_cast<BtStr*>(l[i]));
        return s;
    };
    rows.push_back({"List::append(own element)",
                    [=] {
                        BtList<BtStr> l = list();
                        // Appends a reference to the list's own first element, which the list may
                        // move while appending.
                        l.append(*static_cast<BtStr*>(l[0]));
                        return showList(l);
                    },
                    [=] {
                        BtList<BtStr> l = list();
                        l.append(BtStr(kLong));
                        return showList(l);
                    }});
    rows.push_back({"List::prepend(own element)",
                    [=] {
                        BtList<BtStr> l = list();
                        // Prepends the list's own second element, "b", matching the copy side's
                        // BtStr("b").
                        l.prepend(*static_cast<BtStr*>(l[1]));
                        return showList(l);
                    },
                    [=] {
                        BtList<BtStr> l = list();
                        l.prepend(BtStr("b"));
                        return showList(l);
                    }});
    rows.push_back({"List::appendAll(self)",
                    [=] {
                        BtList<BtStr> l = list();
                        // The list appends itself, so it reads from the same list it is extending.
                        // The copy side appends an equal, separate list.
                        l.appendAll(l);
                        return showList(l);
                    },
                    [=] {
                        BtList<BtStr> l = list(), m = list();
                        l.appendAll(m);
                        return showList(l);
                    }});
    rows.push_back({"List::operator=(self)",
                    [=] {
                        BtList<BtStr> l = list();
                        BtList<BtStr>& same = l;
                        l = same;
                        return showList(l);
                    },
                    [=] {
                        BtList<BtStr> l = list(), m = list();
                        l = m;
                        return showList(l);
                    }});
    rows.push_back({"List::indexOf(own element)",
                    [=] {
                        BtList<BtStr> l = list();
                        // The argument is the list's own element at index 1, not an equal copy.
                        // The copy side searches for a new "b".
                        return std::to_string(l.indexOf(*static_cast<BtStr*>(l[1])));
                    },
                    [=] {
                        BtList<BtStr> l = list();
                        return std::to_string(l.indexOf(BtStr("b")));
                    }});
    rows.push_back({"DoubleLinkedList::appendAll(self)",
                    [] {
                        // The list holds addresses of the stack ints a and b. They are used only
                        // inside this lambda, and each entry is dereferenced back to its int.
                        int a = 1, b = 2;
                        BtDoubleLinkedList l;
                        l.append(&a);
                        l.append(&b);
                        // The list appends itself; the copy side builds an equal second list m
                        // over the same two addresses.
                        l.appendAll(l);
                        std::string s;
                        for (int i = 0; i < l.count; ++i) s += std::to_string(*static_cast<int*>(l[i]));
                        return s;
                    },
                    [] {
                        int a = 1, b = 2;
                        BtDoubleLinkedList l, m;
                        l.append(&a);
                        l.append(&b);
                        m.append(&a);
                        m.append(&b);
                        l.appendAll(m);
                        std::string s;
                        for (int i = 0; i < l.count; ++i) s += std::to_string(*static_cast<int*>(l[i]));
                        return s;
                    }});
    runTable(rows);
}

TEST(OwnMemory, TagNode) {
    // The tree holds alpha = kLong, a beta node with children gamma "1" and delta "2", and twenty
    // children each keyed "many".
    auto tree = [] {
        BtTagNode t;
        t.setValue(BtStr("alpha"), BtStr(kLong));
        t.setValue(BtStr("beta.gamma"), BtStr("1"));
        t.setValue(BtStr("beta.delta"), BtStr("2"));
        for (int i = 0; i < 20; ++i) t.addChild(BtStr("many"));
        return t;
    };
    std::vector<Row> rows;
    rows.push_back({"setValue(path, own value)",
                    [=] {
                        BtTagNode t = tree();
                        // The value passed is a reference to alpha's value in the same tree that
                        // setValue changes.
                        t.setValue(BtStr("beta.gamma"), t.find(BtStr("alpha"))->value());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.setValue(BtStr("beta.gamma"), BtStr(kLong));
                        return show(t);
                    }});
    rows.push_back({"setValue(own key as path, own value)",
                    [=] {
                        BtTagNode t = tree();
                        const BtTagNode* a = t.find(BtStr("alpha"));
                        // Key and value both come from the node being set, so the target node is
                        // the source of both arguments.
                        t.setValue(a->key(), a->value());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.setValue(BtStr("alpha"), BtStr(kLong));
                        return show(t);
                    }});
    rows.push_back({"setValue(path, format, own value)",
                    [=] {
                        BtTagNode t = tree();
                        // The format argument points into alpha's own value while alpha is being
                        // rewritten.
                        t.setValue(BtStr("alpha"), "<%s>", t.find(BtStr("alpha"))->value().c_str());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.setValue(BtStr("alpha"), "<%s>", kLong);
                        return show(t);
                    }});
    rows.push_back({"addChild(own child's key)",
                    [=] {
                        BtTagNode t = tree();
                        // children()[0] is alpha, as the copy side's BtStr("alpha") shows. Its key
                        // is passed to addChild on the same node.
                        t.addChild(t.children()[0].key());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.addChild(BtStr("alpha"));
                        return show(t);
                    }});
    rows.push_back({"addChild(path through own child's value)",
                    [=] {
                        BtTagNode t = tree();
                        // delta's value becomes a path, "beta.new", that is then used to add a
                        // node under beta, so the path text lives inside the tree being extended.
                        t.setValue(BtStr("beta.delta"), BtStr("beta.new"));
                        t.addChild(t.find(BtStr("beta.delta"))->value());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.setValue(BtStr("beta.delta"), BtStr("beta.new"));
                        t.addChild(BtStr("beta.new"));
                        return show(t);
                    }});
    rows.push_back({"findOrCreate(own child's value)",
                    [=] {
                        BtTagNode t = tree();
                        // As above, but through findOrCreate with "beta.epsilon".
                        t.setValue(BtStr("beta.delta"), BtStr("beta.epsilon"));
                        t.findOrCreate(t.find(BtStr("beta.delta"))->value());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.setValue(BtStr("beta.delta"), BtStr("beta.epsilon"));
                        t.findOrCreate(BtStr("beta.epsilon"));
                        return show(t);
                    }});
    rows.push_back({"remove(own child's key)",
                    [=] {
                        BtTagNode t = tree();
                        // The key passed is the removed child's own key.
                        t.remove(t.children()[0].key());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.remove(BtStr("alpha"));
                        return show(t);
                    }});
    rows.push_back({"remove(path in a removed child's value)",
                    [=] {
                        BtTagNode t = tree();
                        // Alpha's value is set to "alpha", so the path passed to remove is owned
                        // by the very node it removes.
                        t.setValue(BtStr("alpha"), BtStr("alpha"));
                        t.remove(t.find(BtStr("alpha"))->value());
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree();
                        t.setValue(BtStr("alpha"), BtStr("alpha"));
                        t.remove(BtStr("alpha"));
                        return show(t);
                    }});
    rows.push_back({"setNode(path, self)",
                    [=] {
                        BtTagNode t = tree();
                        // The whole tree is copied into a node under itself. The copy side inserts
                        // a separate equal tree.
                        t.setNode(BtStr("beta.copy"), t);
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree(), u = tree();
                        t.setNode(BtStr("beta.copy"), u);
                        return show(t);
                    }});
    rows.push_back({"setNode(path, own child)",
                    [=] {
                        BtTagNode t = tree();
                        // The beta subtree is copied to beta.gamma.inner, a destination inside the
                        // source subtree.
                        t.setNode(BtStr("beta.gamma.inner"), *t.find(BtStr("beta")));
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree(), u = tree();
                        t.setNode(BtStr("beta.gamma.inner"), *u.find(BtStr("beta")));
                        return show(t);
                    }});
    rows.push_back({"setNode(own key as path, own child)",
                    [=] {
                        BtTagNode t = tree();
                        const BtTagNode* beta = t.find(BtStr("beta"));
                        // beta is set from itself under its own key.
                        t.setNode(beta->key(), *beta);
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree(), u = tree();
                        t.setNode(BtStr("beta"), *u.find(BtStr("beta")));
                        return show(t);
                    }});
    rows.push_back({"setNode(path, own parent's child)",
                    [=] {
                        BtTagNode t = tree();
                        // A child of t is copied to "many3" in the same parent.
                        t.setNode(BtStr("many3"), *t.find(BtStr("beta")));
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree(), u = tree();
                        t.setNode(BtStr("many3"), *u.find(BtStr("beta")));
                        return show(t);
                    }});
    rows.push_back({"operator=(own child)",
                    [=] {
                        BtTagNode t = tree();
                        // The source is a child of t, so the tree being overwritten holds the
                        // source.
                        t = *t.find(BtStr("beta"));
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree(), u = tree();
                        t = *u.find(BtStr("beta"));
                        return show(t);
                    }});
    rows.push_back({"child = parent",
                    [=] {
                        BtTagNode t = tree();
                        BtTagNode* beta = t.find(BtStr("beta"));
                        *beta = t;
                        return show(t);
                    },
                    [=] {
                        BtTagNode t = tree(), u = tree();
                        *t.find(BtStr("beta")) = u;
                        return show(t);
                    }});
    rows.push_back({"SplitIndex(component, key = &component)",
                    [] {
                        BtStr c("many12");
                        // i starts at -1 so an unwritten index prints the same on both sides.
                        int i = -1;
                        // The component to split and the key output are the same string. The copy
                        // side writes the key to a separate k and shows that.
                        BtTagSplitIndex(c, &c, &i);
                        return show(c) + std::to_string(i);
                    },
                    [] {
                        BtStr c("many12"), k;
                        int i = -1;
                        BtTagSplitIndex(c, &k, &i);
                        return show(k) + std::to_string(i);
                    }});
    runTable(rows);
}

BtMatrix3x3 sample3() {
    BtMatrix3x3 m;
    // Nine fixed values placed row by row: i / 3 picks the row and i % 3 the column, so values[5]
    // = -0.6 goes to m[1][2].
    const float values[9] = {0.9f, -1.3f, 0.4f, 2.2f, 0.7f, -0.6f, 0.1f, 1.8f, -2.5f};
    for (int i = 0; i < 9; ++i) m.m[i / 3][i % 3] = values[i];
    return m;
}

BtCoordSystem sample4() {
    BtCoordSystem c;
    // Starts from the identity so the steps below act on a known matrix rather than on whatever
    // the default constructor leaves.
    c = BtCoordSystem::identity;
    // Rotation by 0.7 about (0.3, 0.5, 0.8), then scale (1.5, 2, 0.5), then origin (1, 2, 3). The
    // result mixes rotation, unequal scale and translation.
    c.rotateLocal(BtPoint(0.3f, 0.5f, 0.8f), 0.7f);
    c.scaleLocal(BtPoint(1.5f, 2.0f, 0.5f));
    c.setOrigin(BtPoint(1, 2, 3));
    return c;
}

// Matrix operations with the result, or an argument, the object itself.
TEST(OwnMemory, Matrices) {
    std::vector<Row> rows;
    using M3 = BtMatrix3x3;
    using CS = BtCoordSystem;
    // m3 adds a row whose own side passes one matrix as both output and input, while its copy side
    // passes two equal matrices. rows is captured by reference, and m3 is only called during setup
    // while rows is alive.
    auto m3 = [&](const char* name, std::function<void(M3&, const M3&)> op) {
        rows.push_back({name,
                        [=] {
                            M3 m = sample3();
                            op(m, m);
                            return show(m);
                        },
                        [=] {
                            M3 m = sample3(), n = sample3();
                            op(m, n);
                            return show(m);
                        }});
    };
    m3("3x3 setProduct(self, self)", [](M3& m, const M3& a) { m.setProduct(a, a); });
    // Only the first factor is the output here; the second is the shared identity.
    m3("3x3 setProduct(self, other)", [](M3& m, const M3& a) { m.setProduct(a, BtMatrix3x3::identity); });
    m3("3x3 setTranspose(self)", [](M3& m, const M3& a) { m.setTranspose(a); });
    m3("3x3 setScaled(self)", [](M3& m, const M3& a) { m.setScaled(a, 2.5f); });
    m3("3x3 setSum(self, self)", [](M3& m, const M3& a) { m.setSum(a, a); });
    m3("3x3 setDifference(self, self)", [](M3& m, const M3& a) { m.setDifference(a, a); });
    m3("3x3 += self", [](M3& m, const M3& a) { m += a; });
    m3("3x3 setSum(self, v)", [](M3& m, const M3& a) { m.setSum(a, 1.5f); });
    m3("3x3 setDifference(self, v)", [](M3& m, const M3& a) { m.setDifference(a, 1.5f); });
    m3("3x3 setInverse(self)", [](M3& m, const M3& a) { m.setInverse(a); });
    m3("3x3 setInverseOrthogonal(self)", [](M3& m, const M3& a) { m.setInverseOrthogonal(a); });
    // The output is the first rotation of the blend; the next row makes it the second.
    m3("RotationLerp(out = a)", [](M3& m, const M3& a) { BtRotationLerp(&m, a, BtMatrix3x3::identity, 0.3f); });
    m3("RotationLerp(out = b)", [](M3& m, const M3& a) { BtRotationLerp(&m, BtMatrix3x3::identity, a, 0.3f); });
    // The output is the middle of the three rotations, with times 0, 0.5 and 1 and parameter 0.7.
    m3("RotationQuadInterp(out = r1)", [](M3& m, const M3& a) {
        BtRotationQuadInterp(&m, BtMatrix3x3::identity, a, BtMatrix3x3::identity, 0.0f, 0.5f, 1.0f, 0.7f);
    });
    // Same row pattern as m3, using the 4x4 sample.
    auto cs = [&](const char* name, std::function<void(CS&, const CS&)> op) {
        rows.push_back({name,
                        [=] {
                            CS m = sample4();
                            op(m, m);
                            return show(m);
                        },
                        [=] {
                            CS m = sample4(), n = sample4();
                            op(m, n);
                            return show(m);
                        }});
    };
    cs("4x4 setProduct(self, self)", [](CS& m, const CS& a) { m.setProduct(a, a); });
    // postMultiply by itself: the argument is the same matrix being changed.
    cs("4x4 postMultiply(self)", [](CS& m, const CS& a) { m.postMultiply(a); });
    cs("4x4 setTranspose(self)", [](CS& m, const CS& a) { m.setTranspose(a); });
    cs("4x4 setSum(self, self)", [](CS& m, const CS& a) { m.setSum(a, a); });
    cs("4x4 setDifference(self, self)", [](CS& m, const CS& a) { m.setDifference(a, a); });
    cs("4x4 setSum(self, v)", [](CS& m, const CS& a) { m.setSum(a, 1.5f); });
    cs("4x4 setInverse(self)", [](CS& m, const CS& a) { m.setInverse(a); });
    cs("4x4 setRigidInverse(self)", [](CS& m, const CS& a) { m.setRigidInverse(a); });
    cs("4x4 setInverseOrthogonal(self)", [](CS& m, const CS& a) { m.setInverseOrthogonal(a); });
    cs("4x4 setInverseAffine(self)", [](CS& m, const CS& a) { m.setInverseAffine(a); });
    // The output is the first coordinate system; the second is the identity, and the blend
    // parameter is 0.4.
    cs("CoordSystemLerp(out = a)", [](CS& m, const CS& a) {
        const CS& id = BtCoordSystem::identity;
        BtCoordSystemLerp(&m, a, id, 0.4f);
    });
    cs("CoordSystemQuadInterp(out = k2)", [](CS& m, const CS& a) {
        const CS& id = BtCoordSystem::identity;
        // The output is the third of the three coordinate systems.
        BtCoordSystemQuadInterp(&m, id, id, a, 0.0f, 0.5f, 1.0f, 0.7f);
    });
    rows.push_back({"Matrix4Multiply(out = a = b)",
                    [] {
                        CS m = sample4();
                        // All three pointers are the same 16-float block: output and both factors.
                        BtMatrix4Multiply(&m.m[0][0], &m.m[0][0], &m.m[0][0]);
                        return show(m);
                    },
                    [] {
                        CS m = sample4(), a = sample4();
                        BtMatrix4Multiply(&m.m[0][0], &a.m[0][0], &a.m[0][0]);
                        return show(m);
                    }});
    rows.push_back({"Matrix4Multiply(out = b)",
                    [] {
                        CS m = sample4(), a = sample4();
                        // Transposing a first makes the two factors differ, so this row covers
                        // only the output aliasing the second factor rather than all three being
                        // equal.
                        a.setTranspose(a);
                        BtMatrix4Multiply(&m.m[0][0], &a.m[0][0], &m.m[0][0]);
                        return show(m);
                    },
                    [] {
                        CS m = sample4(), a = sample4(), b = sample4();
                        a.setTranspose(a);
                        BtMatrix4Multiply(&m.m[0][0], &a.m[0][0], &b.m[0][0]);
                        return show(m);
                    }});
    rows.push_back({"Matrix4MultiplyInPlace(a, a)",
                    [] {
                        CS m = sample4();
                        // The in-place form is given the same block as both operands.
                        BtMatrix4MultiplyInPlace(&m.m[0][0], &m.m[0][0]);
                        return show(m);
                    },
                    [] {
                        CS m = sample4(), a = sample4();
                        BtMatrix4MultiplyInPlace(&m.m[0][0], &a.m[0][0]);
                        return show(m);
                    }});
    runTable(rows);
}

// Point outputs that are one of the inputs, or an element of the input array.
TEST(OwnMemory, PointsAndGeometry) {
    const BtPoint a(1, 2, 3), b(-2, 0.5f, 4), c(0.25f, -1, 2);
    std::vector<Row> rows;
    // start seeds the point. The call gets both &p and p, so the output pointer and the aliased
    // input are one point; the copy side uses a separate q with the same start value.
    auto outRow = [&](const char* name, std::function<void(BtPoint* out, BtPoint& alias)> call, BtPoint start) {
        rows.push_back({name,
                        [=] {
                            BtPoint p = start;
                            call(&p, p);
                            return show(p);
                        },
                        [=] {
                            BtPoint p = start, q = start;
                            call(&p, q);
                            return show(p);
                        }});
    };
    // The output is the first operand of the cross product, starting at a. The next row aliases
    // the second operand.
    outRow("Cross(out = a)", [=](BtPoint* o, BtPoint& x) { BtCross(o, x, b); }, a);
    outRow("Cross(out = b)", [=](BtPoint* o, BtPoint& x) { BtCross(o, a, x); }, b);
    outRow("Perpendicular(out = v)", [](BtPoint* o, BtPoint& x) { BtPerpendicular(o, x); }, a);
    // The output is the first triangle corner; the next row aliases the third.
    outRow("TriangleNormal(out = a)", [=](BtPoint* o, BtPoint& x) { BtTriangleNormal(o, x, b, c); }, a);
    outRow("TriangleNormal(out = c)", [=](BtPoint* o, BtPoint& x) { BtTriangleNormal(o, a, b, x); }, c);
    outRow("ClosestPointOnSegment(out = a)", [=](BtPoint* o, BtPoint& x) { BtClosestPointOnSegment(o, x, b, c); }, a);
    outRow("ClosestPointOnSegment(out = p)", [=](BtPoint* o, BtPoint& x) { BtClosestPointOnSegment(o, a, b, x); }, c);
    outRow("TransformVector(out = v)",
           [](BtPoint* o, BtPoint& x) { BtTransformVector(o, x, sample3()); }, a);
    outRow("TransformVectorByTranspose(out = v)",
           [](BtPoint* o, BtPoint& x) { BtTransformVectorByTranspose(o, sample3(), x); }, a);
    outRow("TransformPoint(out = p)", [](BtPoint* o, BtPoint& x) { BtTransformPoint(o, x, sample4()); }, a);
    outRow("TransformPointByTranspose(out = p)",
           [](BtPoint* o, BtPoint& x) { BtTransformPointByTranspose(o, sample4(), x); }, a);
    outRow("Point += self", [](BtPoint* o, BtPoint& x) { *o += x; }, a);
    outRow("Point -= self", [](BtPoint* o, BtPoint& x) { *o -= x; }, a);
    // The two-point constructor reads x, which is the same point that is then assigned the result.
    outRow("Point(a, b) over a", [=](BtPoint* o, BtPoint& x) { *o = BtPoint(x, b); }, a);
    outRow("MatrixToRotationVector into own element",
           [](BtPoint* o, BtPoint& x) {
               // r is built from x before the call, so only the output, which is x itself, is
               // aliased.
               BtMatrix3x3 r;
               r.setRotationVector(x);
               BtMatrix3x3ToRotationVector(r, o);
           },
           BtPoint(0.1f, 0.2f, 0.3f));

    // Four points, with the third lifted to z = 0.5, so the polygon is not flat.
    auto polygon = [] {
        BtArray<BtPoint> p;
        p.append(BtPoint(0, 0, 0));
        p.append(BtPoint(2, 0, 0));
        p.append(BtPoint(2, 2, 0.5f));
        p.append(BtPoint(0, 2, 0));
        return p;
    };
    rows.push_back({"ClosestPointOnPolygon(out = element)",
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        float d = 0;
                        int tri[3];
                        // The closest point to (3, 3, 3) is written into element 0 of the polygon
                        // being searched. The whole polygon and the distance are compared.
                        BtClosestPointOnPolygon(&p.data[0], p, BtPoint(3, 3, 3), &d, tri);
                        return show(p) + std::to_string(d);
                    },
                    [=] {
                        BtArray<BtPoint> p = polygon(), q = polygon();
                        float d = 0;
                        int tri[3];
                        BtClosestPointOnPolygon(&p.data[0], q, BtPoint(3, 3, 3), &d, tri);
                        return show(p) + std::to_string(d);
                    }});
    rows.push_back({"ClosestPointOnPolygon(p = element)",
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        BtPoint out;
                        float d = 0;
                        int tri[3];
                        // The query point is a reference to element 2 of the polygon being
                        // searched.
                        BtClosestPointOnPolygon(&out, p, p.data[2], &d, tri);
                        return show(out) + std::to_string(d);
                    },
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        BtPoint out, at = p.data[2];
                        float d = 0;
                        int tri[3];
                        BtClosestPointOnPolygon(&out, p, at, &d, tri);
                        return show(out) + std::to_string(d);
                    }});
    rows.push_back({"ClosestPointOnPolygon(distance = element's coordinate)",
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        BtPoint out;
                        int tri[3];
                        // The distance is written into element 3's x coordinate, inside the
                        // searched polygon.
                        BtClosestPointOnPolygon(&out, p, BtPoint(3, 3, 3), &p.data[3].x, tri);
                        return show(out) + show(p);
                    },
                    [=] {
                        BtArray<BtPoint> p = polygon(), q = polygon();
                        BtPoint out;
                        int tri[3];
                        BtClosestPointOnPolygon(&out, q, BtPoint(3, 3, 3), &p.data[3].x, tri);
                        return show(out) + show(p);
                    }});
    rows.push_back({"WeightedCentroid(out = element)",
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        BtFloatArray w;
                        for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) w.append(f);
                        // The centroid is written into element 0, using weights 1 to 4.
                        BtWeightedCentroid(p.data[0], p, w);
                        return show(p);
                    },
                    [=] {
                        BtArray<BtPoint> p = polygon(), q = polygon();
                        BtFloatArray w;
                        for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) w.append(f);
                        BtWeightedCentroid(p.data[0], q, w);
                        return show(p);
                    }});
    // A generic lambda, so it takes either bounds function below. The fifth output goes into
    // element 3's z; only x0, x1, z1 and the polygon are shown, so y0 and y1 are never read.
    auto boundsRow = [&](const char* name, auto bounds) {
        rows.push_back({name,
                        [=] {
                            BtArray<BtPoint> p = polygon();
                            float x0, x1, y0, y1, z1;
                            bounds(&x0, &x1, &y0, &y1, &p.data[3].z, &z1, p);
                            return show(p) + show(&x0, 1) + show(&x1, 1) + show(&z1, 1);
                        },
                        [=] {
                            BtArray<BtPoint> p = polygon(), q = polygon();
                            float x0, x1, y0, y1, z1;
                            bounds(&x0, &x1, &y0, &y1, &p.data[3].z, &z1, q);
                            return show(p) + show(&x0, 1) + show(&x1, 1) + show(&z1, 1);
                        }});
    };
    boundsRow("PointArrayBounds(zmin = element's coordinate)",
              [](float* a0, float* a1, float* a2, float* a3, float* a4, float* a5, const BtArray<BtPoint>& p) {
                  BtPointArrayBounds(a0, a1, a2, a3, a4, a5, p);
              });
    boundsRow("BoundingBox(zmin = element's coordinate)",
              [](float* a0, float* a1, float* a2, float* a3, float* a4, float* a5, const BtArray<BtPoint>& p) {
                  BtBoundingBox(a0, a1, a2, a3, a4, a5, p);
              });
    rows.push_back({"Barycentric(out = corner)",
                    [] {
                        BtPoint tri[3] = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0)};
                        const float p[3] = {0.25f, 0.25f, 0};
                        // The result is written into corner 0 of the triangle being used.
                        BtBarycentric(&tri[0], p, tri);
                        return show(tri[0]);
                    },
                    [] {
                        BtPoint tri[3] = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0)};
                        // The copy side copies all three corners into other before the call.
                        const BtPoint other[3] = {tri[0], tri[1], tri[2]};
                        const float p[3] = {0.25f, 0.25f, 0};
                        BtBarycentric(&tri[0], p, other);
                        return show(tri[0]);
                    }});
    rows.push_back({"Barycentric(out = p)",
                    [] {
                        const BtPoint tri[3] = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0)};
                        BtPoint p(0.25f, 0.25f, 0);
                        // p's x is passed as the input coordinates while p is also the output.
                        BtBarycentric(&p, &p.x, tri);
                        return show(p);
                    },
                    [] {
                        const BtPoint tri[3] = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0)};
                        BtPoint p(0.25f, 0.25f, 0);
                        const float q[3] = {0.25f, 0.25f, 0};
                        BtBarycentric(&p, q, tri);
                        return show(p);
                    }});
    rows.push_back({"ClipPolygonToAxisPlane(out = in)",
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        // Output and input are one array, clipped against the x axis plane with
                        // position 1.0.
                        BtClipPolygonToAxisPlane(p, p, BtAxisPlane{BtXAxis, 1.0f, 1});
                        return show(p);
                    },
                    [=] {
                        BtArray<BtPoint> p = polygon(), q = polygon();
                        BtClipPolygonToAxisPlane(p, q, BtAxisPlane{BtXAxis, 1.0f, 1});
                        return show(p);
                    }});
    rows.push_back({"ClipPolygonToRectangle(out = in)",
                    [=] {
                        BtArray<BtPoint> p = polygon();
                        // In-place clip to the rectangle from 0.5 to 1.5 and from -1 to 1.
                        BtClipPolygonToRectangle(p, p, 0.5f, 1.5f, -1.0f, 1.0f);
                        return show(p);
                    },
                    [=] {
                        BtArray<BtPoint> p = polygon(), q = polygon();
                        BtClipPolygonToRectangle(p, q, 0.5f, 1.5f, -1.0f, 1.0f);
                        return show(p);
                    }});
    rows.push_back({"AxisPlaneCrossing(out = a)",
                    [] {
                        float a3[3] = {0, 0, 0}, b3[3] = {2, 4, 6};
                        // a3 is both the output and the first endpoint of the segment to (2, 4,
                        // 6).
                        BtAxisPlaneCrossing(a3, BtAxisPlane{BtXAxis, 1.0f, 1}, a3, b3);
                        return show(a3, 3);
                    },
                    [] {
                        float o[3], a3[3] = {0, 0, 0}, b3[3] = {2, 4, 6};
                        BtAxisPlaneCrossing(o, BtAxisPlane{BtXAxis, 1.0f, 1}, a3, b3);
                        return show(o, 3);
                    }});
    rows.push_back({"PlaneClipper::clipSegment(outA = own planePoint)",
                    [] {
                        BtPlaneClipper c(BtPoint(1, 0, 0), BtPoint(1, 0, 0));
                        BtPoint b;
                        // outA is the clipper's own planePoint member. The segment runs from (-1,
                        // 2, 0) to (3, 2, 0). The own side shows planePoint after the call, the
                        // copy side its separate a.
                        bool in = c.clipSegment(&c.planePoint, &b, BtPoint(-1, 2, 0), BtPoint(3, 2, 0));
                        return show(&c.planePoint.x, 3) + show(&b.x, 3) + (in ? "in" : "out");
                    },
                    [] {
                        BtPlaneClipper c(BtPoint(1, 0, 0), BtPoint(1, 0, 0));
                        BtPoint a, b;
                        bool in = c.clipSegment(&a, &b, BtPoint(-1, 2, 0), BtPoint(3, 2, 0));
                        return show(&a.x, 3) + show(&b.x, 3) + (in ? "in" : "out");
                    }});
    rows.push_back({"MakeEulerContinuous(out = current) arrays",
                    [] {
                        // prev is (3, -3, 0.1) and cur is (-3.1, 3.1, 6.3). These three rows alias
                        // the output with cur, then with prev, then with cur again when an axis
                        // order is given.
                        BtArray<float> prev, cur;
                        for (float f : {3.0f, -3.0f, 0.1f}) prev.append(f);
                        for (float f : {-3.1f, 3.1f, 6.3f}) cur.append(f);
                        // The output array is the current array itself.
                        BtMakeEulerContinuous(cur, prev, cur);
                        return showArray(cur);
                    },
                    [] {
                        BtArray<float> prev, cur, out;
                        for (float f : {3.0f, -3.0f, 0.1f}) prev.append(f);
                        for (float f : {-3.1f, 3.1f, 6.3f}) cur.append(f);
                        BtMakeEulerContinuous(out, prev, cur);
                        return showArray(out);
                    }});
    rows.push_back({"MakeEulerContinuous(out = previous) arrays",
                    [] {
                        BtArray<float> prev, cur;
                        for (float f : {3.0f, -3.0f, 0.1f}) prev.append(f);
                        for (float f : {-3.1f, 3.1f, 6.3f}) cur.append(f);
                        // The output array is the previous array.
                        BtMakeEulerContinuous(prev, prev, cur);
                        return showArray(prev);
                    },
                    [] {
                        BtArray<float> prev, cur, out;
                        for (float f : {3.0f, -3.0f, 0.1f}) prev.append(f);
                        for (float f : {-3.1f, 3.1f, 6.3f}) cur.append(f);
                        BtMakeEulerContinuous(out, prev, cur);
                        return showArray(out);
                    }});
    rows.push_back({"MakeEulerContinuous(out = current, order) arrays",
                    [] {
                        BtArray<float> prev, cur;
                        BtArray<int> order;
                        for (int i : {2, 0, 1}) order.append(i);
                        for (float f : {3.0f, -3.0f, 0.1f}) prev.append(f);
                        for (float f : {-3.1f, 3.1f, 6.3f}) cur.append(f);
                        // As the first row, but with the order (2, 0, 1).
                        BtMakeEulerContinuous(cur, prev, cur, order);
                        return showArray(cur);
                    },
                    [] {
                        BtArray<float> prev, cur, out;
                        BtArray<int> order;
                        for (int i : {2, 0, 1}) order.append(i);
                        for (float f : {3.0f, -3.0f, 0.1f}) prev.append(f);
                        for (float f : {-3.1f, 3.1f, 6.3f}) cur.append(f);
                        BtMakeEulerContinuous(out, prev, cur, order);
                        return showArray(out);
                    }});
    runTable(rows);
}

std::string show(const Point3& p) {
    std::ostringstream o;
    // 17 significant digits tell any two different doubles apart.
    o.precision(17);
    o << p.x << ',' << p.y << ',' << p.z;
    return o.str();
}

TEST(OwnMemory, Nurbs) {
    const Point3 a{1, 2, 3}, b{-4, 0.5, 2};
    std::vector<Row> rows;
    // The copy side starts out equal to a as well, so a coordinate the call leaves unwritten
    // matches the own side.
    auto p3 = [&](const char* name, std::function<void(Point3& self, Point3* dst)> op) {
        rows.push_back({name,
                        [=] {
                            Point3 p = a;
                            op(p, &p);
                            return show(p);
                        },
                        [=] {
                            Point3 p = a, out = a;
                            op(p, &out);
                            return show(out);
                        }});
    };
    p3("Point3::add(b, dst = this)", [=](Point3& p, Point3* d) { p.add(b, d); });
    // The point, the argument and the destination are all one object.
    p3("Point3::add(this, dst = this)", [=](Point3& p, Point3* d) { p.add(p, d); });
    p3("Point3::subtract(b, dst = this)", [=](Point3& p, Point3* d) { p.subtract(b, d); });
    p3("Point3::multiply(this, dst = this)", [=](Point3& p, Point3* d) { p.multiply(p, d); });
    p3("Point3::lerp(b, dst = this)", [=](Point3& p, Point3* d) { p.lerp(b, d, 0.25); });
    p3("Point3Cross(a, b, out = a)", [=](Point3& p, Point3* d) { Point3Cross(p, b, d); });
    p3("Point3BlendXZ(a, b, out = a)", [=](Point3& p, Point3* d) { Point3BlendXZ(p, b, d, 0.25, 0.75); });

    // Order 2 plus count 3 gives 5 knots, filled with 0 to 4.
    auto curve = [] {
        BtNurbsCurve c;
        c.order = 2;
        c.count = 3;
        c.allocate();
        for (long i = 0; i < 5; ++i) c.knots[i] = double(i);
        return c;
    };
    auto showCurve = [](const BtNurbsCurve& c) {
        std::string s = std::to_string(c.order) + "/" + std::to_string(c.count) + ":";
        // The c.knots test stops the loop on a null knot pointer, which then prints only
        // "order/count:".
        for (long i = 0; c.knots && i < c.order + c.count; ++i) s += std::to_string(c.knots[i]) + " ";
        return s;
    };
    rows.push_back({"NurbsCurve::allocate(own knots)",
                    [=] {
                        BtNurbsCurve c = curve();
                        // The curve's own knot block is passed back to allocate.
                        bool ok = c.allocate(c.knots);
                        return showCurve(c) + std::to_string(ok);
                    },
                    [=] {
                        BtNurbsCurve c = curve();
                        // The copy side passes a freshly malloc'd block holding the same 5 knots.
                        double* k = static_cast<double*>(std::malloc(5 * sizeof(double)));
                        std::memcpy(k, c.knots, 5 * sizeof(double));
                        bool ok = c.allocate(k);
                        return showCurve(c) + std::to_string(ok);
                    }});
    rows.push_back({"NurbsCurve::operator=(self)",
                    [=] {
                        BtNurbsCurve c = curve();
                        BtNurbsCurve& same = c;
                        c = same;
                        return showCurve(c);
                    },
                    [=] {
                        BtNurbsCurve c = curve(), d = curve();
                        c = d;
                        return showCurve(c);
                    }});
    // u has 2 + 3 = 5 knots (0 to 4) and v has 2 + 4 = 6 knots (10 to 15).
    auto surface = [] {
        BtNurbsSurface s;
        s.uOrder = 2;
        s.uCount = 3;
        s.vOrder = 2;
        s.vCount = 4;
        s.allocate();
        for (long i = 0; i < 5; ++i) s.uKnots[i] = double(i);
        for (long i = 0; i < 6; ++i) s.vKnots[i] = double(10 + i);
        return s;
    };
    auto showSurface = [](const BtNurbsSurface& s) {
        std::string r = std::to_string(s.uOrder) + "," + std::to_string(s.uCount) + "," + std::to_string(s.vOrder) +
                        "," + std::to_string(s.vCount) + ":";
        for (long i = 0; s.uKnots && i < s.uOrder + s.uCount; ++i) r += std::to_string(s.uKnots[i]) + " ";
        r += "|";
        for (long i = 0; s.vKnots && i < s.vOrder + s.vCount; ++i) r += std::to_string(s.vKnots[i]) + " ";
        return r;
    };
    rows.push_back({"NurbsSurface::allocate(own u and v knots)",
                    [=] {
                        BtNurbsSurface s = surface();
                        // Both of the surface's own knot blocks are passed back in.
                        bool ok = s.allocate(s.uKnots, s.vKnots);
                        return showSurface(s) + std::to_string(ok);
                    },
                    [=] {
                        BtNurbsSurface s = surface(), t = surface();
                        double* ku = static_cast<double*>(std::malloc(5 * sizeof(double)));
                        double* kv = static_cast<double*>(std::malloc(6 * sizeof(double)));
                        std::memcpy(ku, t.uKnots, 5 * sizeof(double));
                        std::memcpy(kv, t.vKnots, 6 * sizeof(double));
                        bool ok = s.allocate(ku, kv);
                        return showSurface(s) + std::to_string(ok);
                    }});
    rows.push_back({"NurbsSurface::allocate(own knots swapped)",
                    [=] {
                        BtNurbsSurface s = surface();
                        s.uCount = 4;  // the v block is six long: both fit either way round
                        s.vCount = 3;
                        // With the counts swapped, u needs 2 + 4 = 6 knots and v needs 2 + 3 = 5.
                        // The six-long v block serves as u and the five-long u block as v.
                        bool ok = s.allocate(s.vKnots, s.uKnots);
                        return showSurface(s) + std::to_string(ok);
                    },
                    [=] {
                        BtNurbsSurface s = surface(), t = surface();
                        s.uCount = 4;
                        s.vCount = 3;
                        double* ku = static_cast<double*>(std::malloc(6 * sizeof(double)));
                        double* kv = static_cast<double*>(std::malloc(5 * sizeof(double)));
                        std::memcpy(ku, t.vKnots, 6 * sizeof(double));
                        std::memcpy(kv, t.uKnots, 5 * sizeof(double));
                        bool ok = s.allocate(ku, kv);
                        return showSurface(s) + std::to_string(ok);
                    }});
    rows.push_back({"NurbsSurface::copyTo(self)",
                    [=] {
                        BtNurbsSurface s = surface();
                        // The surface copies itself; the copy side copies an equal surface t into
                        // s.
                        bool ok = s.copyTo(s);
                        return showSurface(s) + std::to_string(ok);
                    },
                    [=] {
                        BtNurbsSurface s = surface(), t = surface();
                        bool ok = t.copyTo(s);
                        return showSurface(s) + std::to_string(ok);
                    }});
    rows.push_back({"NurbsSurface::operator=(self)",
                    [=] {
                        BtNurbsSurface s = surface();
                        BtNurbsSurface& same = s;
                        s = same;
                        return showSurface(s);
                    },
                    [=] {
                        BtNurbsSurface s = surface(), t = surface();
                        s = t;
                        return showSurface(s);
                    }});
    runTable(rows);
}

TEST(OwnMemory, Timecode) {
    std::vector<Row> rows;
    rows.push_back({"TimecodeStream::operator=(self)",
                    [] {
                        BtTimecodeStream s;
                        // Rate index 3 and value 2.5 give the stream non-default fields, so a
                        // self-assignment that lost them would show.
                        s.setRateIndex(3);
                        s.value = 2.5f;
                        BtTimecodeStream& same = s;
                        s = same;
                        // The rate index is converted to int before to_string.
                        return std::to_string(int(s.rateIndex())) + std::to_string(s.value);
                    },
                    [] {
                        BtTimecodeStream s, t;
                        t.setRateIndex(3);
                        t.value = 2.5f;
                        s = t;
                        return std::to_string(int(s.rateIndex())) + std::to_string(s.value);
                    }});
    rows.push_back({"ParseTimecode(text = formatted parts)",
                    [] {
                        BtTimecodeParts parts{};
                        bool ok = BtParseTimecode("01:02:03:04", &parts, false);
                        BtStr text = BtFormatTimecode(parts, false);
                        // The parse runs before the && with ok, so it always happens. Parsing the
                        // text formatted from parts writes back into those same parts; the copy
                        // side parses only once.
                        ok = BtParseTimecode(text.c_str(), &parts, false) && ok;
                        return BtFormatTimecode(parts, false).c_str() + std::to_string(ok);
                    },
                    [] {
                        BtTimecodeParts parts{};
                        bool ok = BtParseTimecode("01:02:03:04", &parts, false);
                        return BtFormatTimecode(parts, false).c_str() + std::to_string(ok);
                    }});
    runTable(rows);
}

}  // namespace own_memory_test
