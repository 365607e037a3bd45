// Operations that bring a value into a wanted form leave a value already of that form as it
// is, and loads into an object that holds data give what they give into a fresh object.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/byte_buffer.h"
#include "toolkit/file.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/nurbs.h"
#include "toolkit/plane_clipper.h"
#include "toolkit/point.h"
#include "toolkit/polygon_geometry.h"
#include "toolkit/rotation.h"
#include "toolkit/str.h"
#include "toolkit/str_matcher.h"
#include "toolkit/str_util.h"
#include "toolkit/svd.h"
#include "toolkit/tag_node.h"
#include "toolkit/tag_reader.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/timecode.h"

namespace idempotence_test {

// Test fixture whose base class is given the name "idempotence". LoadsIntoFullObjects calls its
// at() to get the path of the file it writes.
class Idempotence : public tktest::ScratchDirTest {
protected:
    Idempotence() : ScratchDirTest("idempotence") {}
};

// A row gives two descriptions that must agree: the result of one application and of two,
// or a load into a fresh object and into one that held data.
struct Row {
    // Passed to SCOPED_TRACE, so a failing comparison reports which row produced it.
    const char* name;
    // Each call builds its own objects from scratch, so rows share no state and their order in a
    // table does not matter.
    std::function<std::pair<std::string, std::string>()> run;
};

// Uses EXPECT_EQ rather than ASSERT_EQ, so one disagreeing row is reported and the remaining rows
// still run. Comparing strings puts both descriptions in the failure message.
void runTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // first is the single application or fresh load; second is the repeated application or
        // load into a full object.
        const auto [first, second] = row.run();
        EXPECT_EQ(first, second);
    }
}

std::string show(const BtStr& s) {  // the null string apart from ""
    // Copies length() bytes rather than stopping at a terminator. The brackets make leading and
    // trailing whitespace visible: "a " shows as "[a ]", and "" shows as "[]", distinct from
    // "<null>".
    return s.isNull() ? std::string("<null>") : "[" + std::string(s.c_str(), size_t(s.length())) + "]";
}

std::string show(const float* v, int n) {
    std::ostringstream o;
    // Nine significant digits tell apart any two distinct floats, so this exact string comparison
    // catches a change in the last bit. n of 0 gives an empty string.
    o.precision(9);
    for (int i = 0; i < n; ++i) o << v[i] << ' ';
    return o.str();
}

std::string show(const BtArray<BtPoint>& a) {
    std::string s;
    // Each point is printed as three floats starting at its x member, followed by ';'. Arrays with
    // different counts therefore always give different strings, and an empty array gives "".
    for (int i = 0; i < a.count; ++i) s += show(&a.data[i].x, 3) + ';';
    return s;
}

// The text as edited once and as edited twice.
Row twice(const char* name, const char* text, std::function<void(BtStr&)> edit) {
    return {name, [=] {
                // Rebuilt on every run, so a row can be run again and start from the same text.
                BtStr s(text);
                edit(s);
                const std::string once = show(s);
                edit(s);
                return std::make_pair(once, show(s));
            }};
}

TEST_F(Idempotence, Strings) {
    std::vector<Row> rows;
    // Covers mixed trailing whitespace, mixed leading whitespace and the empty string. It also
    // covers a block whose lines share a four-space indent with one line indented further, and
    // lines indented by a tab then a space. Five texts times seven edits give 35 rows.
    for (const char* text : {"  a b\t\n", "\n\tx  ", "", "    one\n      two\n    three\n", "\t a\n\t b"}) {
        rows.push_back(twice("trimRight", text, [](BtStr& s) { s.trimRight(); }));
        rows.push_back(twice("trimLeft", text, [](BtStr& s) { s.trimLeft(); }));
        // The row only requires that a second call with true changes nothing. It does not check
        // what happens to line ends.
        rows.push_back(twice("trimLeft keeping line ends", text, [](BtStr& s) { s.trimLeft(true); }));
        rows.push_back(twice("removeWhiteSpace", text, [](BtStr& s) { s.removeWhiteSpace(); }));
        rows.push_back(twice("removeCommonIndent", text, [](BtStr& s) { s.removeCommonIndent(); }));
        rows.push_back(twice("toUpper", text, [](BtStr& s) { s.toUpper(); }));
        // The wrapped result replaces s, so the second call wraps text that is already wrapped,
        // with the same two numbers.
        rows.push_back(twice("WordWrap", text, [](BtStr& s) { s = BtWordWrap(s, 4, 8); }));
    }
    // "mnopqrstu" is nine characters, longer than both 6 and 8. The repeat must leave a long word
    // where the first wrap put it.
    rows.push_back(twice("WordWrap of long words", "abcd efgh ijkl mnopqrstu v w", [](BtStr& s) { s = BtWordWrap(s, 6, 8); }));
    // The input has ".", "..", a doubled slash and a trailing slash. The second call passes the
    // first result back in with the same base.
    rows.push_back(twice("AbsolutePath", "a/./b/../c//d/", [](BtStr& s) { s = BtAbsolutePath(s.c_str(), "/base/x"); }));
    // After "a/.." cancels, the two remaining ".." parts climb two levels above the start.
    rows.push_back(twice("AbsolutePath climbing", "../a/../../c", [](BtStr& s) { s = BtAbsolutePath(s.c_str(), "/b/x/y"); }));
    // The input has no separator. The second call takes the parent of that result, which must
    // equal the result itself.
    rows.push_back(twice("TagParentPath of a root name", "a", [](BtStr& s) { s = BtTagParentPath(s); }));
    runTable(rows);
}

TEST_F(Idempotence, Arrays) {
    std::vector<Row> rows;
    rows.push_back({"unique", [] {
                        BtIntArray a;
                        // 1 occurs in a run at the front and again after 2 and 3. Whichever
                        // duplicates unique() removes, a second pass must remove nothing more.
                        for (int v : {1, 1, 2, 3, 3, 3, 1, 4, 4}) a.append(v);
                        a.unique();
                        std::string once;
                        for (int i = 0; i < a.count; ++i) once += std::to_string(a.data[i]) + " ";
                        // Runs on the array left by the first call, whose count may now be smaller
                        // than nine.
                        a.unique();
                        std::string again;
                        for (int i = 0; i < a.count; ++i) again += std::to_string(a.data[i]) + " ";
                        return std::make_pair(once, again);
                    }});
    rows.push_back({"sort", [] {
                        BtIntArray a;
                        for (int v : {5, 1, 4, 1, 3, 9, 2, 6}) a.append(v);
                        // Returns -1 when x < y. Otherwise it returns the bool x > y as an int:
                        // cmp(4, 1) is 1 and cmp(1, 1) is 0.
                        auto cmp = [](const int& x, const int& y) { return x < y ? -1 : x > y; };
                        // With eight values the last argument is 7. The input holds two 1s, so
                        // equal keys are present when the already sorted array is sorted again.
                        a.sort(cmp, 0, 0, a.count - 1);
                        std::string once;
                        for (int i = 0; i < a.count; ++i) once += std::to_string(a.data[i]) + " ";
                        a.sort(cmp, 0, 0, a.count - 1);
                        std::string again;
                        for (int i = 0; i < a.count; ++i) again += std::to_string(a.data[i]) + " ";
                        return std::make_pair(once, again);
                    }});
    runTable(rows);
}

// Starts from an exact rotation, then shifts two entries in different rows and columns. The
// orthonormalising calls below therefore have real work to do on their first pass.
BtMatrix3x3 nearRotation() {
    BtMatrix3x3 m;
    m.setRotationVector(BtPoint(0.3f, -0.4f, 0.9f));
    m.m[0][1] += 0.01f;  // a little off, as accumulated rounding leaves it
    m.m[2][0] -= 0.02f;
    return m;
}

// Geometry: normalising operations applied to their own result.
TEST_F(Idempotence, Geometry) {
    std::vector<Row> rows;
    // Captures rows by reference, so it may only be called while this test's rows vector exists.
    // The pushed closure copies start and op.
    auto matrixRow = [&](const char* name, BtMatrix3x3 start, std::function<void(BtMatrix3x3&)> op) {
        rows.push_back({name, [=] {
                            BtMatrix3x3 m = start;
                            op(m);
                            // The nine entries, row by row, compared exactly.
                            const std::string once = show(&m.m[0][0], 9);
                            op(m);
                            return std::make_pair(once, show(&m.m[0][0], 9));
                        }});
    };
    // The identity is used so that an exact, last-bit comparison is a fair demand.
    matrixRow("orthonormalize of the identity", BtMatrix3x3::identity, [](BtMatrix3x3& m) { m.orthonormalize(); });
    matrixRow("orthonormalizeIterative of the identity", BtMatrix3x3::identity,
              [](BtMatrix3x3& m) { m.orthonormalizeIterative(); });
    // On a perturbed input the second pass may move entries by rounding, so each entry only has to
    // stay within 1e-6. Index i maps to row i / 3 and column i % 3; for example, i = 5 is m[1][2].
    rows.push_back({"orthonormalize of its own result (within 1e-6)", [] {
                        BtMatrix3x3 m = nearRotation();
                        m.orthonormalize();
                        BtMatrix3x3 again = m;
                        again.orthonormalize();
                        bool near = true;
                        for (int i = 0; i < 9; ++i) near = near && std::fabs(m.m[i / 3][i % 3] - again.m[i / 3][i % 3]) <= 1e-6f;
                        // The outcome is reduced to a word, so a failure reads as "near" versus
                        // "moved" instead of two long number lists.
                        return std::make_pair(std::string("near"), std::string(near ? "near" : "moved"));
                    }});
    rows.push_back({"orthonormalizeIterative of its own result (within 1e-6)", [] {
                        BtMatrix3x3 m = nearRotation();
                        m.orthonormalizeIterative();
                        BtMatrix3x3 again = m;
                        again.orthonormalizeIterative();
                        bool near = true;
                        for (int i = 0; i < 9; ++i) near = near && std::fabs(m.m[i / 3][i % 3] - again.m[i / 3][i % 3]) <= 1e-6f;
                        return std::make_pair(std::string("near"), std::string(near ? "near" : "moved"));
                    }});
    // The origin (1, 2, 3) is set before the first call. All 16 values are compared, so the origin
    // entries are covered along with the axes.
    rows.push_back({"CoordSystem orthonormalize keeps the origin", [] {
                        BtCoordSystem c = BtCoordSystem::identity;
                        c.setOrigin(BtPoint(1, 2, 3));
                        c.orthonormalize();
                        const std::string once = show(&c.m[0][0], 16);
                        c.orthonormalize();
                        return std::make_pair(once, show(&c.m[0][0], 16));
                    }});
    rows.push_back({"Point3 normalize", [] {
                        // (3, 0, 4) has length 5, so one normalize gives (0.6, 0, 0.8), and a
                        // second one must keep it. std::to_string prints six decimals, so changes
                        // smaller than that go unseen. Only x and z are compared.
                        Point3 p{3, 0, 4};
                        p.normalize();
                        const std::string once = std::to_string(p.x) + std::to_string(p.z);
                        p.normalize();
                        return std::make_pair(once, std::to_string(p.x) + std::to_string(p.z));
                    }});
    rows.push_back({"WrapAngleNear", [] {
                        std::string once, again;
                        // The inputs are of both signs, and 100 is many turns away from 0.5. Each
                        // wrapped value is wrapped again against the same reference, 0.5.
                        for (float a : {7.0f, -7.0f, 3.2f, -3.2f, 100.0f}) {
                            const float w = BtWrapAngleNear(0.5f, a);
                            once += std::to_string(w) + " ";
                            again += std::to_string(BtWrapAngleNear(0.5f, w)) + " ";
                        }
                        return std::make_pair(once, again);
                    }});
    rows.push_back({"MakeEulerContinuous", [] {
                        // cur differs from prev by -6.1, 6.1 and 6.2 in its three slots.
                        const float prev[3] = {3.0f, -3.0f, 0.1f};
                        float cur[3] = {-3.1f, 3.1f, 6.3f};
                        float out[3], again[3];
                        BtMakeEulerContinuous(out, prev, cur);
                        // The same prev is kept, with the first output as the new current angles.
                        // The output arrays are separate, so out is not overwritten while it is
                        // being read.
                        BtMakeEulerContinuous(again, prev, out);
                        return std::make_pair(show(out, 3), show(again, 3));
                    }});
    runTable(rows);
}

// Loads and builds into an object that already holds data give what they give into a fresh one.
TEST_F(Idempotence, LoadsIntoFullObjects) {
    std::vector<Row> rows;
    // A read appends the stream's entries to the children there are: it does not empty the node.
    rows.push_back({"TagNode::read appends to what the node holds", [] {
                        // Both texts use the keys alpha and beta. The expected concatenation
                        // therefore holds only if the second read adds new children instead of
                        // merging into the existing ones.
                        const std::string text = "alpha: 1\nbeta {\n  gamma: 2\n}\n";
                        const std::string old = "alpha: 9\nbeta {\n  delta: 4\n}\n";
                        BtTagNode fresh, full;
                        // Each read consumes its stream, so text needs two separate streams, a and
                        // c.
                        std::istringstream a(text), b(old), c(text);
                        fresh.read(a);
                        full.read(b);
                        std::ostringstream before, o1, o2;
                        // Taken before the second read, so it records what full held from the old
                        // text.
                        full.writeChildren(before, nullptr);
                        full.read(c);
                        fresh.writeChildren(o1, nullptr);
                        full.writeChildren(o2, nullptr);
                        // Expects full's final output to be its earlier children followed by
                        // exactly what the fresh node got.
                        return std::make_pair(before.str() + o1.str(), o2.str());
                    }});
    rows.push_back({"Str::readLine", [] {
                        // full starts with content; the single read must leave it showing the same
                        // as the empty fresh string. Both streams end their first line with
                        // "\r\n", so the two objects agree on that ending, whatever it becomes.
                        BtStr fresh, full("a text long enough to live outside the string record itself");
                        std::istringstream a("line one\r\nline two"), b("line one\r\nline two");
                        fresh.readLine(a);
                        full.readLine(b);
                        return std::make_pair(show(fresh), show(full));
                    }});
    rows.push_back({"Str::readLine at the end of input", [] {
                        BtStr fresh, full("a text long enough to live outside the string record itself");
                        // With nothing to read, the comparison also covers the null-versus-empty
                        // distinction that show() draws.
                        std::istringstream a(""), b("");
                        fresh.readLine(a);
                        full.readLine(b);
                        return std::make_pair(show(fresh), show(full));
                    }});
    const std::string bytes = at("bytes");
    // The four bytes include a zero, so the string is built with an explicit length. Construction
    // from the literal alone would stop at the zero.
    tktest::writeFile(bytes, std::string("\x01\x02\x00\x03", 4));
    // The path is captured by value because the row runs after this scope's statements.
    rows.push_back({"ByteBuffer::readFile", [bytes] {
                        BtByteBuffer fresh, full;
                        char* at = nullptr;
                        // full gets 100 bytes, all set to 'x' from begin. Any of them left between
                        // begin and end after the read would appear in full's string.
                        full.reserve(&at, 100);
                        std::memset(full.begin, 'x', 100);
                        bool ok1 = fresh.readFile(bytes.c_str());
                        bool ok2 = full.readFile(bytes.c_str());
                        // std::to_string of a bool gives "1" or "0", followed by the bytes from
                        // begin to end.
                        return std::make_pair(std::to_string(ok1) + std::string(fresh.begin, fresh.end),
                                              std::to_string(ok2) + std::string(full.begin, full.end));
                    }});
    rows.push_back({"SplitPath into filled outputs", [] {
                        // The second set of outputs starts as "old". Any output left unwritten for
                        // a bare "name" would still show "[old]".
                        BtStr d1, b1, e1, d2("old"), b2("old"), e2("old");
                        BtSplitPath("name", &d1, &b1, &e1);
                        BtSplitPath("name", &d2, &b2, &e2);
                        return std::make_pair(show(d1) + show(b1) + show(e1), show(d2) + show(b2) + show(e2));
                    }});
    rows.push_back({"TagSplitIndex into filled outputs", [] {
                        BtStr k1, k2("old");
                        // The two ints start differently, -5 and 7. They can agree afterwards only
                        // if the call writes the index for a key that has no index part.
                        int i1 = -5, i2 = 7;
                        BtTagSplitIndex(BtStr("key"), &k1, &i1);
                        BtTagSplitIndex(BtStr("key"), &k2, &i2);
                        return std::make_pair(show(k1) + std::to_string(i1), show(k2) + std::to_string(i2));
                    }});
    rows.push_back({"ReadTag into filled tag and value", [] {
                        BtStr t1, v1, t2("old"), v2("old");
                        // The leaf flags start opposite, so the call must write the flag for this
                        // input.
                        bool leaf1 = false, leaf2 = true;
                        std::istringstream a("key {\n}\n"), b("key {\n}\n");
                        bool ok1 = BtReadTag(a, t1, v1, &leaf1);
                        bool ok2 = BtReadTag(b, t2, v2, &leaf2);
                        return std::make_pair(std::to_string(ok1) + show(t1) + show(v1) + std::to_string(leaf1),
                                              std::to_string(ok2) + show(t2) + show(v2) + std::to_string(leaf2));
                    }});
    rows.push_back({"StrMatcher::setPattern over a pattern", [] {
                        BtStrMatcher fresh, full;
                        // full first gets a different pattern with both bool arguments flipped.
                        // Any setting the later call does not reset would alter the two probe
                        // results.
                        full.setPattern("x[yz]", false, true);
                        fresh.setPattern("a*", true, false);
                        full.setPattern("a*", true, false);
                        return std::make_pair(show(fresh.pattern()) + std::to_string(fresh.match("abc")) +
                                                  std::to_string(fresh.match("XY")),
                                              show(full.pattern()) + std::to_string(full.match("abc")) +
                                                  std::to_string(full.match("XY")));
                    }});
    rows.push_back({"SingularValueDecomp::compute over another size", [] {
                        BtFloatMatrix a(2, 3), big(4, 4);
                        // i * i % 5 + 0.5 gives 0.5, 1.5, 4.5, 4.5, 1.5, 0.5 for i = 0 to 5.
                        for (int i = 0; i < 6; ++i) a.values.data[i] = float(i * i % 5) + 0.5f;
                        for (int i = 0; i < 16; ++i) big.values.data[i] = float(i % 7);
                        BtSingularValueDecomp fresh, full;
                        // The 4x4 run leaves U, V and s sized for a bigger matrix. The 2x3 run
                        // must then report the sizes and values the fresh object reports.
                        full.compute(big, false, true, true);
                        bool ok1 = fresh.compute(a, false, true, true);
                        bool ok2 = full.compute(a, false, true, true);
                        auto d = [](const BtSingularValueDecomp& s, bool ok) {
                            std::string r = std::to_string(ok) + " " + std::to_string(s.m) + "x" + std::to_string(s.n) +
                                            " u" + std::to_string(s.U.rows) + "x" + std::to_string(s.U.cols) + " v" +
                                            std::to_string(s.V.rows) + "x" + std::to_string(s.V.cols) + " s" +
                                            std::to_string(s.s.count) + ":";
                            for (int i = 0; i < s.s.count; ++i) r += std::to_string(s.s.data[i]) + " ";
                            return r;
                        };
                        return std::make_pair(d(fresh, ok1), d(full, ok2));
                    }});
    rows.push_back({"SingularValueDecomp::compute without U and V after with", [] {
                        BtFloatMatrix a(3, 2);
                        // i - 2.5 gives -2.5, -1.5, -0.5, 0.5, 1.5, 2.5.
                        for (int i = 0; i < 6; ++i) a.values.data[i] = float(i) - 2.5f;
                        BtSingularValueDecomp fresh, full;
                        // The flags change from (false, true, true) to (true, false, false). The
                        // row checks that U and V sizes, ucols and thin then match an object that
                        // never ran with the first set.
                        full.compute(a, false, true, true);
                        fresh.compute(a, true, false, false);
                        full.compute(a, true, false, false);
                        auto d = [](const BtSingularValueDecomp& s) {
                            return std::to_string(s.U.rows) + "x" + std::to_string(s.U.cols) + " " +
                                   std::to_string(s.V.rows) + "x" + std::to_string(s.V.cols) + " " +
                                   std::to_string(s.ucols) + std::to_string(s.thin);
                        };
                        return std::make_pair(d(fresh), d(full));
                    }});
    rows.push_back({"NurbsSurface::fromCurve over a surface", [] {
                        BtNurbsCurve c;
                        c.order = 2;
                        c.count = 2;
                        c.allocate();
                        // Order 2 plus count 2 gives four knots, and integer division i / 2 makes
                        // them 0, 0, 1, 1.
                        for (long i = 0; i < 4; ++i) c.knots[i] = double(i / 2);
                        for (int i = 0; i < 2; ++i) c.controlPoints.data[i] = Point4{double(i), 1, 0, 1};
                        BtNurbsSurface fresh, full;
                        // full is sized for orders 3 and counts 4, more than the two-point curve
                        // gives. Any leftover row, count or knot would show in d().
                        full.uOrder = full.vOrder = 3;
                        full.uCount = full.vCount = 4;
                        full.allocate();
                        bool ok1 = fresh.fromCurve(c);
                        bool ok2 = full.fromCurve(c);
                        auto d = [](const BtNurbsSurface& s, bool ok) {
                            std::string r = std::to_string(ok) + " " + std::to_string(s.uOrder) + std::to_string(s.uCount) +
                                            std::to_string(s.vOrder) + std::to_string(s.vCount) + " net" +
                                            std::to_string(s.net.count) + ":";
                            for (int i = 0; i < s.net.count; ++i) r += std::to_string(s.net.data[i].count) + " ";
                            // The vKnots test keeps the loop from reading knots of a surface that
                            // has none allocated. Order plus count knots are printed.
                            for (long i = 0; s.vKnots && i < s.vOrder + s.vCount; ++i) r += std::to_string(s.vKnots[i]);
                            return r;
                        };
                        return std::make_pair(d(fresh, ok1), d(full, ok2));
                    }});
    rows.push_back({"SurfaceGrid::sample over samples of a larger grid", [] {
                        BtNurbsSurface s;
                        s.uOrder = s.vOrder = 2;
                        s.uCount = s.vCount = 2;
                        s.allocate();
                        for (long i = 0; i < 4; ++i) s.uKnots[i] = s.vKnots[i] = double(i / 2);
                        for (int r = 0; r < 2; ++r)
                            for (int c = 0; c < 2; ++c) s.net.data[r].data[c] = Point4{double(c), double(r), 0, 1};
                        // full is constructed from s and 6, and only then is n set to 2 on both.
                        // Samples made before the call must not survive into its result.
                        BtSurfaceGrid fresh, full(s, 6);
                        fresh.n = full.n = 2;
                        bool ok1 = fresh.sample(s);
                        bool ok2 = full.sample(s);
                        auto d = [](const BtSurfaceGrid& g, bool ok) {
                            // Prints the sample count, then x and y of each sample to six
                            // decimals.
                            std::string r = std::to_string(ok) + " " + std::to_string(g.samples.count) + ":";
                            for (int i = 0; i < g.samples.count; ++i)
                                r += std::to_string(g.samples.data[i].x) + "," +
                                     std::to_string(g.samples.data[i].y) + " ";
                            return r;
                        };
                        return std::make_pair(d(fresh, ok1), d(full, ok2));
                    }});
    rows.push_back({"TriangulatePolygon into filled triangles", [] {
                        BtArray<BtPoint> square;
                        for (BtPoint p : {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 1, 0)})
                            square.append(p);
                        // full already holds one list, {9}. Matching fresh requires the output to
                        // be replaced, not appended to.
                        BtDArray<BtArray<int>> fresh, full;
                        BtArray<int> old;
                        old.append(9);
                        full.append(old);
                        BtTriangulatePolygon(square, fresh);
                        BtTriangulatePolygon(square, full);
                        auto d = [](const BtDArray<BtArray<int>>& t) {
                            std::string r = std::to_string(t.count) + ":";
                            for (int i = 0; i < t.count; ++i)
                                for (int j = 0; j < t.data[i].count; ++j) r += std::to_string(t.data[i].data[j]);
                            return r;
                        };
                        return std::make_pair(d(fresh), d(full));
                    }});
    rows.push_back({"ClipPolygonToAxisPlane into a filled output", [] {
                        BtArray<BtPoint> square, fresh, full;
                        for (BtPoint p : {BtPoint(0, 0, 0), BtPoint(2, 0, 0), BtPoint(2, 2, 0), BtPoint(0, 2, 0)})
                            square.append(p);
                        // Nine marker points, more than the square's four, so leftovers would
                        // change both the count and the printed coordinates.
                        for (int i = 0; i < 9; ++i) full.append(BtPoint(7, 7, 7));
                        // x = 1 cuts the 2 by 2 square through its middle.
                        BtClipPolygonToAxisPlane(fresh, square, BtAxisPlane{BtXAxis, 1.0f, 1});
                        BtClipPolygonToAxisPlane(full, square, BtAxisPlane{BtXAxis, 1.0f, 1});
                        return std::make_pair(show(fresh), show(full));
                    }});
    rows.push_back({"ClipPolygonToRectangle into a filled output", [] {
                        BtArray<BtPoint> square, fresh, full;
                        for (BtPoint p : {BtPoint(0, 0, 0), BtPoint(2, 0, 0), BtPoint(2, 2, 0), BtPoint(0, 2, 0)})
                            square.append(p);
                        for (int i = 0; i < 9; ++i) full.append(BtPoint(7, 7, 7));
                        // All four bounds lie inside the square's 0 to 2 extent.
                        BtClipPolygonToRectangle(fresh, square, 0.5f, 1.5f, 0.5f, 1.5f);
                        BtClipPolygonToRectangle(full, square, 0.5f, 1.5f, 0.5f, 1.5f);
                        return std::make_pair(show(fresh), show(full));
                    }});
    rows.push_back({"ParseTimecode into filled parts", [] {
                        BtTimecodeParts fresh{}, full{};
                        // full has every part set to 3, a rate of 2, a fraction of 0.5 and the
                        // flag true, while fresh is zeroed by {}. A field the parse leaves alone
                        // reaches the comparison only through what BtFormatTimecode prints.
                        for (int i = 0; i < 4; ++i) full.at(i) = 3;
                        full.rate = 2;
                        float f1 = 0, f2 = 0.5f;
                        bool d1 = false, d2 = true;
                        bool ok1 = BtParseTimecode("01:02:03:04", &fresh, &f1, &d1, false);
                        bool ok2 = BtParseTimecode("01:02:03:04", &full, &f2, &d2, false);
                        // Both are formatted with the flag and fraction their own parse produced,
                        // so any difference in either comes through the printed text.
                        return std::make_pair(std::to_string(ok1) + show(BtFormatTimecode(fresh, d1, true, f1)),
                                              std::to_string(ok2) + show(BtFormatTimecode(full, d2, true, f2)));
                    }});
    runTable(rows);
}

}  // namespace idempotence_test
