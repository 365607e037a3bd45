// The toolkit's overloads called as a caller holding the types of each form writes them:
// the forms of one operation give the same result, and a record cut at the end of its
// input is read as the whole record would be up to that point.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/tests/twin_table.h"
#include "toolkit/array.h"
#include "toolkit/env.h"
#include "toolkit/interpolation.h"
#include "toolkit/linked_list.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/rotation.h"
#include "toolkit/str.h"
#include "toolkit/str_util.h"
#include "toolkit/timecode.h"
#include "toolkit/token_reader.h"

namespace interfaces_test {

// A row: the same operation through two of its forms, each describing its result.
using Row = twintable::Row;

void runTable(const std::vector<Row>& rows) { twintable::Run(rows); }

// Null and empty strings print differently: null gives "<null>" and empty gives "[]". Two forms
// that differ only in leaving a string null or empty therefore produce different texts.
std::string show(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : "[" + std::string(s.c_str()) + "]";
}

// Nine significant digits are enough to tell any two distinct floats apart, so matrices that
// differ only in the last bit print differently. Each value is followed by one space, and n of 0
// gives an empty string.
std::string show(const float* v, int n) {
    std::ostringstream o;
    o.precision(9);
    for (int i = 0; i < n; ++i) o << v[i] << ' ';
    return o.str();
}

// Walks from the head through older(), so messages appear newest first if head() is the latest.
// Each message is its show() text followed by "|", and an empty list gives "".
std::string show(const BtMessageList& list) {
    std::string s;
    for (const BtMessage* m = list.head(); m; m = m->older()) s += show(m->text()) + "|";
    return s;
}

// Token reader forms: pointer and reference outputs, with and without a message list.
TEST(Interfaces, TokenReaderForms) {
    // Every row below prints the value, the result flag and, where one is given, the message list.
    // Most rows also print the input after the call, so the two forms must agree on what they
    // store and on what they leave unread.
    std::vector<Row> rows;
    // Leading blanks with text after the number, a non-number, empty input, an exponent beyond the
    // range of a double, and a plain integer.
    for (const char* text : {" 2.5 rest", "x", "", " 1e999", " 7"}) {
        rows.push_back({"ReadDouble(double*) and (double&)",
                        [=] {
                            BtStr in(text);
                            // Both sides start from the same -1, so a form that writes v on
                            // failure and one that leaves it alone print different values.
                            double v = -1;
                            bool ok = BtStrReadDouble(in, &v, false);
                            return std::to_string(ok) + std::to_string(v) + show(in);
                        },
                        [=] {
                            BtStr in(text);
                            double v = -1;
                            bool ok = BtStrReadDouble(in, v, false);
                            return std::to_string(ok) + std::to_string(v) + show(in);
                        }});
        // Same pattern with a message list: any message one form adds and the other does not shows
        // up in the compared text.
        rows.push_back({"ReadFloat(float*, list) and (float&, list)",
                        [=] {
                            BtStr in(text);
                            float v = -1;
                            BtMessageList list;
                            bool ok = BtStrReadFloat(in, &v, list);
                            return std::to_string(ok) + std::to_string(v) + show(in) + show(list);
                        },
                        [=] {
                            BtStr in(text);
                            float v = -1;
                            BtMessageList list;
                            bool ok = BtStrReadFloat(in, v, list);
                            return std::to_string(ok) + std::to_string(v) + show(in) + show(list);
                        }});
        rows.push_back({"ReadInt(int*, list) and (int&, list)",
                        [=] {
                            BtStr in(text);
                            int v = -1;
                            BtMessageList list;
                            bool ok = BtStrReadInt(in, &v, list);
                            return std::to_string(ok) + std::to_string(v) + show(in) + show(list);
                        },
                        [=] {
                            BtStr in(text);
                            int v = -1;
                            BtMessageList list;
                            bool ok = BtStrReadInt(in, v, list);
                            return std::to_string(ok) + std::to_string(v) + show(in) + show(list);
                        }});
        rows.push_back({"ReadUnsigned(unsigned long*) and (unsigned long&)",
                        [=] {
                            BtStr in(text);
                            unsigned long v = 9;
                            bool ok = BtStrReadUnsigned(in, &v);  // stores also on failure
                            // The pointer form stores even on failure, so its value is replaced by
                            // a constant "1" when ok is false. The reference form prints whether v
                            // is still 9, which is "1" only if it left v untouched. For "x" both
                            // sides give "0" then "1" exactly when that holds.
                            return std::to_string(ok) + (ok ? std::to_string(v) : "1") + show(in);
                        },
                        [=] {
                            BtStr in(text);
                            unsigned long v = 9;
                            bool ok = BtStrReadUnsigned(in, v);  // stores only on success
                            return std::to_string(ok) + (ok ? std::to_string(v) : std::to_string(v == 9)) + show(in);
                        }});
        rows.push_back({"ReadPoint(BtPoint*, list) and (BtPoint&, list)",
                        [=] {
                            // " 1 2" is appended so each text is the first coordinate followed by
                            // two more. " 7" becomes " 7 1 2", a full point, while " 2.5 rest"
                            // becomes " 2.5 rest 1 2", where the second coordinate meets a word.
                            BtStr in(std::string(text).append(" 1 2").c_str());
                            BtPoint p(-1, -1, -1);
                            BtMessageList list;
                            bool ok = BtStrReadPoint(in, &p, list);
                            // show(&p.x, 3) reads x, y and z as three consecutive floats starting
                            // at x.
                            return std::to_string(ok) + show(&p.x, 3) + show(in) + show(list);
                        },
                        [=] {
                            BtStr in(std::string(text).append(" 1 2").c_str());
                            BtPoint p(-1, -1, -1);
                            BtMessageList list;
                            bool ok = BtStrReadPoint(in, p, list);
                            return std::to_string(ok) + show(&p.x, 3) + show(in) + show(list);
                        }});
    }
    // A word followed by a comma, a digit, an unrecognised word, and empty input.
    for (const char* text : {"yes,", "0", "maybe", ""}) {
        rows.push_back({"ReadBool(int*) and (bool&)",
                        [=] {
                            BtStr in(text);
                            int v = 5;
                            // The pointer form writes an int, which is compared as v != 0, so any
                            // nonzero value matches true. On failure no value is printed, because
                            // the starting 5 and false could never match.
                            bool ok = BtStrReadBool(in, &v);
                            return std::to_string(ok) + (ok ? std::to_string(v != 0) : "") + show(in);
                        },
                        [=] {
                            BtStr in(text);
                            bool v = false;
                            bool ok = BtStrReadBool(in, v);
                            return std::to_string(ok) + (ok ? std::to_string(v) : "") + show(in);
                        }});
    }
    // Blanks before a comment line and then text, blanks and a comment with nothing after, and
    // empty input.
    for (const char* text : {"  # c\n  x", "\t\n# a\n", ""}) {
        rows.push_back({"SkipBlanksAndComments with and without keepLineEnds false",
                        [=] {
                            BtStr in(text);
                            BtStrSkipBlanksAndComments(in, true);
                            return show(in);
                        },
                        [=] {
                            BtStr in(text);
                            BtStrSkipBlanksAndComments(in, true, false);
                            return show(in);
                        }});
    }
    runTable(rows);
}

// A record cut at the end of the input: a number, word or quoted text that the input ends
// in is read as it is when the record goes on after it.
TEST(Interfaces, RecordCutAtTheEndOfInput) {
    std::vector<Row> rows;
    // rows is captured by reference, so every call appends one row. The first side reads whole
    // alone and the second reads whole followed by " next". The read functions leave the remaining
    // input out of their text, because it necessarily differs (nothing against " next"). Only the
    // value, the flag and the messages must match.
    auto cut = [&](const char* name, const char* whole, std::function<std::string(BtStr&)> read) {
        rows.push_back({name,
                        [=] {
                            BtStr in(whole);
                            return read(in);
                        },
                        [=] {
                            BtStr in((std::string(whole) + " next").c_str());
                            return read(in);
                        }});
    };
    cut("ReadInt", " 42", [](BtStr& in) {
        int v = 0;
        BtMessageList list;
        return std::to_string(BtStrReadInt(in, &v, list)) + std::to_string(v) + show(list);
    });
    cut("ReadDouble", " -1.5e2", [](BtStr& in) {
        double v = 0;
        BtMessageList list;
        // Unlike the first test, this passes true as the third argument.
        return std::to_string(BtStrReadDouble(in, &v, true, list)) + std::to_string(v) + show(list);
    });
    cut("ReadToken", "  word", [](BtStr& in) {
        BtStr token;
        BtMessageList list;
        return std::to_string(BtStrReadToken(in, " ", token, list)) + show(token) + show(list);
    });
    cut("ReadIdentifier", " _x1", [](BtStr& in) {
        BtMessageList list;
        return show(BtStrReadIdentifier(in, list)) + show(list);
    });
    // A quoted text containing escaped quotes that closes exactly at the end of the input.
    cut("ReadDoubleQuoted", " \"a \\\"b\\\"\"", [](BtStr& in) {
        BtStr text;
        BtMessageList list;
        return std::to_string(BtStrReadDoubleQuoted(in, text, list)) + show(text) + show(list);
    });
    cut("ReadTimecodeRate", " 29.97df", [](BtStr& in) {
        // rate starts at -1 so a form that never writes it prints -1.
        int rate = -1;
        BtMessageList list;
        return std::to_string(BtStrReadTimecodeRate(in, &rate, list)) + std::to_string(rate) + show(list);
    });
    cut("ReadBool", " off", [](BtStr& in) {
        // v starts true so reading "off" must change it on both sides for the texts to agree.
        bool v = true;
        return std::to_string(BtStrReadBool(in, v)) + std::to_string(v);
    });
    runTable(rows);
}

// Rotation, interpolation and timecode forms: pointer outputs against returned values, and
// the argument orders that the forms take.
TEST(Interfaces, GeometryAndTimecodeForms) {
    std::vector<Row> rows;
    // Captured by value into each lambda, so both sides of every rotation row build from the same
    // three angles and the same order array.
    const float angles[3] = {0.3f, -0.7f, 1.1f};
    const int order[3] = {2, 0, 1};
    rows.push_back({"EulerToMatrix3x3 from arrays, BtArray and BtPoint",
                    [=] {
                        BtMatrix3x3 m;
                        BtEulerToMatrix3x3(&m, angles, order);
                        return show(&m.m[0][0], 9);
                    },
                    [=] {
                        // This side checks two more forms at once. It returns the matrix only when
                        // the BtArray and BtPoint forms print identically; otherwise it returns
                        // "forms differ", which cannot equal the other side's numbers.
                        BtArray<float> a;
                        BtArray<int> o;
                        for (int i = 0; i < 3; ++i) {
                            a.append(angles[i]);
                            o.append(order[i]);
                        }
                        BtMatrix3x3 m, n;
                        BtEulerToMatrix3x3(&m, a, o);
                        BtEulerToMatrix3x3(&n, BtPoint(angles[0], angles[1], angles[2]), o);
                        return show(&m.m[0][0], 9) == show(&n.m[0][0], 9) ? show(&m.m[0][0], 9) : "forms differ";
                    }});
    rows.push_back({"Matrix3x3ToEuler in both argument orders and from a frame",
                    [=] {
                        // The first side takes the output array first and the matrix last; the
                        // second side takes the matrix first.
                        BtMatrix3x3 m;
                        BtEulerToMatrix3x3(&m, angles, order);
                        float out[3];
                        BtMatrix3x3ToEuler(out, order, m);
                        return show(out, 3);
                    },
                    [=] {
                        BtMatrix3x3 m;
                        BtEulerToMatrix3x3(&m, angles, order);
                        // c starts from the identity and only its rotation is set to m, so the
                        // frame form must read back the same angles as the matrix form.
                        BtCoordSystem c = BtCoordSystem::identity;
                        c.setRotation(m);
                        float a[3], b[3];
                        BtMatrix3x3ToEuler(m, a, order);
                        BtCoordSystemToEuler(c, b, order);
                        return show(a, 3) == show(b, 3) ? show(a, 3) : "forms differ";
                    }});
    rows.push_back({"RotationLerp into a pointer and returned",
                    [=] {
                        BtMatrix3x3 a, b, out;
                        BtEulerToMatrix3x3(&a, angles, order);
                        // b comes from a rotation vector rather than Euler angles, so the blend is
                        // between two unrelated rotations, 0.35 of the way from a.
                        b.setRotationVector(BtPoint(0.1f, 0.2f, -0.3f));
                        BtRotationLerp(&out, a, b, 0.35f);
                        return show(&out.m[0][0], 9);
                    },
                    [=] {
                        BtMatrix3x3 a, b;
                        BtEulerToMatrix3x3(&a, angles, order);
                        b.setRotationVector(BtPoint(0.1f, 0.2f, -0.3f));
                        const BtMatrix3x3 out = BtRotationLerp(a, b, 0.35f);
                        return show(&out.m[0][0], 9);
                    }});
    rows.push_back({"CoordSystemLerp into a pointer and returned",
                    [] {
                        // b is both turned about Z and moved, so the sixteen entries check
                        // rotation and origin together.
                        BtCoordSystem a = BtCoordSystem::identity, b = BtCoordSystem::identity, out;
                        b.rotateLocalZ(1.2f);
                        b.setOrigin(BtPoint(2, 0, -1));
                        BtCoordSystemLerp(&out, a, b, 0.5f);
                        return show(&out.m[0][0], 16);
                    },
                    [] {
                        BtCoordSystem a = BtCoordSystem::identity, b = BtCoordSystem::identity;
                        b.rotateLocalZ(1.2f);
                        b.setOrigin(BtPoint(2, 0, -1));
                        const BtCoordSystem out = BtCoordSystemLerp(a, b, 0.5f);
                        return show(&out.m[0][0], 16);
                    }});
    // A drop-frame style text with a fraction, a plain text at 25, a frame count of 45 at rate 30,
    // too few fields, and empty input.
    for (const char* text : {"10:20:30;05.5000/30", "01:02:03:04/25", "10:20:30:45/30", "10:20", ""}) {
        rows.push_back({"ParseTimecode into parts and packed, with and without fraction",
                        [=] {
                            BtTimecodeParts parts;
                            float fraction = -1;
                            bool drop = false;
                            bool ok = BtParseTimecode(text, &parts, &fraction, &drop, false);
                            BtPackedTimecode packed = 0;
                            // pack runs even when parsing failed, but the result is only printed
                            // when ok is true.
                            parts.pack(&packed);
                            return std::to_string(ok) + (ok ? show(BtFormatTimecode(packed, drop, true, fraction)) : "");
                        },
                        [=] {
                            BtPackedTimecode packed = 0;
                            float fraction = -1;
                            bool drop = false;
                            // The main comparison is the parts-based parse against the packed
                            // parse with fraction and drop.
                            bool ok = BtParseTimecode(text, &packed, &fraction, &drop, false);
                            BtTimecodeParts parts;
                            BtPackedTimecode again = 0;
                            // The two shorter overloads are also checked. They must succeed
                            // exactly when the long packed form does and yield the same packed
                            // value, or the row reports "forms differ".
                            bool ok2 = BtParseTimecode(text, &again, false) && BtParseTimecode(text, &parts, false);
                            if (ok != ok2 || (ok && again != packed)) return std::string("forms differ");
                            BtTimecodeParts unpacked;
                            // Formatting from unpacked parts here, against formatting from packed
                            // on the first side, also compares the two BtFormatTimecode overloads.
                            BtUnpackTimecode(&packed, &unpacked);
                            return std::to_string(ok) + (ok ? show(BtFormatTimecode(unpacked, drop, true, fraction)) : "");
                        }});
    }
    rows.push_back({"TimecodeDifference at their own rates and at one rate",
                    [] {
                        // One second in against near the end of a day, both at 30. The sides
                        // differ only in whether the rate is passed or taken from the timecodes.
                        BtPackedTimecode a = 0, b = 0;
                        BtParseTimecode("00:00:01:00/30", &a, false);
                        BtParseTimecode("23:59:59:00/30", &b, false);
                        return std::to_string(BtTimecodeDifference(&a, &b));
                    },
                    [] {
                        BtPackedTimecode a = 0, b = 0;
                        BtParseTimecode("00:00:01:00/30", &a, false);
                        BtParseTimecode("23:59:59:00/30", &b, false);
                        return std::to_string(BtTimecodeDifference(&a, &b, 30));
                    }});
    runTable(rows);
}

// Text helpers: the forms taking a string, a plain text, or an environment.
TEST(Interfaces, TextForms) {
    std::vector<Row> rows;
    // A long text alongside a short one and an empty one; the empty std::string gives c_str() "",
    // not a null pointer.
    const std::string longText(200, 'q');
    for (const std::string& text : {std::string("short"), longText, std::string()}) {
        rows.push_back({"BriefQuote of a string, a text and a text with length",
                        [=] { return show(BtBriefQuote(BtStr(text.c_str()))); },
                        [=] {
                            // The plain-text form and the form with an explicit length must agree
                            // before the result is compared with the string form.
                            BtStr a = BtBriefQuote(text.c_str()), b = BtBriefQuote(text.c_str(), text.size());
                            return a == b ? show(a) : "forms differ";
                        }});
    }
    rows.push_back({"JoinPath with and without an extension",
                    [] { return show(BtJoinPath(BtStr("d/e"), BtStr("f.txt"))); },
                    [] { return show(BtJoinPath(BtStr("d/e"), BtStr("f"), BtStr("txt"))); }});
    runTable(rows);
}

}  // namespace interfaces_test
