/*
 * Feeds OBJ text holding free-form statements (cstype, deg, curv, curv2, surf, parm, sp, trim,
 * hole, scrv, end) through readText into a BaWFObj, then checks the stored curve and surface
 * entries and the exact message texts. The type and degree set by cstype and deg stay in force for
 * later bodies until they are replaced. A body cut off before its end makes the read fail. The
 * last two tests call BaWFReadParm and BaWFReadIndexList directly, on strings and on streams, to
 * pin down how value lists, relative indices, comments and line continuations are read.
 */
#include "wavefront/wf_freeform.h"

#include <gtest/gtest.h>

#include "wavefront/tests/wf_test_util.h"

namespace {

// Four geometric vertices and five parameter-space vertices (vp). Relative indices count back from
// these: in a curv, -1 means vertex 4, while in curv2 and sp, -1 means vp 5.
const std::string kVerts = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvp 0\nvp 1\nvp 2\nvp 3\nvp 4\n";

TEST(WfFreeform, StoredCurvesAndSurfaces) {
    BaWFObj doc;
    BtMessageList list;
    // One text covers the body syntax the reader must accept: a comment line and a blank line
    // inside a body, a parm list continued with a trailing backslash, a trailing # comment, a parm
    // w line, and trim, hole and scrv lines inside a surf body. A rat in cstype sets the rational
    // flag; deg takes one value for curves and two for a surface.
    const std::string text = kVerts +
                             "cstype bspline\ndeg 3\n"
                             "curv 0 1 1 2 3 4\nparm u 0 0 0 0 1 1 1 1\nend\n"
                             // the same type and degree serve a second curve
                             "curv 0 2 -1 -2 -3 -4\n# a comment\n\nparm u 0 0 0 0 \\\n 1 1 1 1\nend\n"
                             "cstype rat bezier\ndeg 1\ncurv2 1 2 -1\nsp 1 -1\nend\n"
                             "cstype taylor\ncurv 0 1 1 2\nparm u 0 1\nend\n"
                             "cstype rat bspline\ndeg 1 2\n"
                             "surf 0 1 0 2 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1 # c\nparm w 5\n"
                             "trim 0 1 1\nhole 0 1 1\nscrv 0 1 1\nsp -1\nend\n";
    // The message texts are printed on failure, so a broken case shows what the reader reported.
    ASSERT_TRUE(readText(doc, text, list)) << ::testing::PrintToString(messageTexts(list));
    // Nothing in the text draws a warning, not even parm w or the taylor curve.
    EXPECT_FALSE(list.hasMessages());
    // Only the two bspline curves land here; the bezier curve is kept in its own list and the
    // surface in surfaces.
    ASSERT_EQ(doc.bsplineCurves.size(), 2u);
    const BaWFCurveEntry& c = doc.bsplineCurves[0];
    EXPECT_EQ(c.degree, 3);
    EXPECT_FALSE(c.rational);
    EXPECT_EQ(c.curve.kind, 0);
    EXPECT_EQ(c.curve.vertexIndices, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(c.curve.parameters.size(), 8u);
    // endU comes from the second number on the curv line: the 1 in curv 0 1.
    EXPECT_FLOAT_EQ(c.curve.endU, 1.0f);
    // With no g statement in the text, the curve still carries exactly one group.
    ASSERT_EQ(c.curve.groups.size(), 1u);
    const BaWFCurveEntry& c2 = doc.bsplineCurves[1];
    EXPECT_EQ(c2.curve.vertexIndices, (std::vector<int>{4, 3, 2, 1}));  // starts empty
    EXPECT_EQ(c2.curve.parameters.size(), 8u);                          // continued line
    ASSERT_EQ(doc.bezierCurves.size(), 1u);
    const BaWFCurveEntry& b = doc.bezierCurves[0];
    EXPECT_TRUE(b.rational);
    EXPECT_TRUE(b.curve.isCurv2);
    // curv2 indexes the vp list: 1 and 2 stay as they are, and -1 counts back from the five vp
    // entries to 5; the sp line resolves the same way.
    EXPECT_EQ(b.curve.vertexIndices, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(b.curve.specialPoints, (std::vector<int>{1, 5}));
    ASSERT_EQ(doc.surfaces.size(), 1u);
    const BaWFSurfaceEntry& s = doc.surfaces[0];
    EXPECT_TRUE(s.rational);
    // deg 1 2 gives the u and v degrees in that order.
    EXPECT_EQ(s.degreeU, 1);
    EXPECT_EQ(s.degreeV, 2);
    // endV is the fourth number of surf 0 1 0 2, after start u, end u and start v.
    EXPECT_FLOAT_EQ(s.surface.endV, 2.0f);
    EXPECT_EQ(s.surface.vertexIndices, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.surface.parametersU.size(), 4u);
    EXPECT_EQ(s.surface.parametersV.size(), 4u);
    // The surf body's sp -1 also resolves against the vp list, to 5.
    EXPECT_EQ(s.surface.specialPoints, (std::vector<int>{5}));
}

// A cstype without rat clears the rational flag set by the one before it, while deg 1 carries over
// to the second curve.
TEST(WfFreeform, CstypeReplacesRational) {
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc,
                         kVerts + "cstype rat bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n"
                                  "cstype bspline\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n",
                         list));
    ASSERT_EQ(doc.bsplineCurves.size(), 2u);
    EXPECT_TRUE(doc.bsplineCurves[0].rational);
    EXPECT_FALSE(doc.bsplineCurves[1].rational);
}

// A curv body with neither parm nor sp is dropped with a warning rather than failing the read; the
// next curve, which has its knots, is still stored.
TEST(WfFreeform, BodiesWithoutValuesAreDropped) {
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc,
                         kVerts + "cstype bspline\ndeg 1\ncurv 0 1 1 2\nend\n"
                                  "curv 0 1 3 4\nparm u 0 0 1 1\nend\n",
                         list));
    EXPECT_EQ(messageTexts(list), (std::vector<std::string>{"W: A curv without parm or sp values was dropped."}));
    ASSERT_EQ(doc.bsplineCurves.size(), 1u);
    EXPECT_EQ(doc.bsplineCurves[0].curve.vertexIndices, (std::vector<int>{3, 4}));
}

// Every body ends with "end": a file that ends inside one was cut there (a "parm" line
// cut short would give other knots), and the read fails, naming the statement.
TEST(WfFreeform, BodyEndedByTheInput) {
    // The fifth case cuts the closing end down to e: that line is read as an unknown keyword, not
    // as a missing end.
    struct Case {
        std::string text;
        std::vector<std::string> messages;
    } cases[] = {
        {"cstype bspline\ndeg 1 1\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1",
         {"The file ends inside the body of a surf: its \"end\" is missing.", "Unable to read surface."}},
        {"cstype bspline\ndeg 1 1\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\n",
         {"The file ends inside the body of a surf: its \"end\" is missing.", "Unable to read surface."}},
        {"cstype bspline\ndeg 1\ncurv 0 1 1 2",
         {"The file ends inside the body of a curv: its \"end\" is missing.", "Unable to read curve."}},
        {"cstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1\n# the rest was lost\n",
         {"The file ends inside the body of a curv: its \"end\" is missing.", "Unable to read curve."}},
        {"cstype bspline\ndeg 1\ncurv2 1 2\nparm u 0 0 1 1\ne",
         {"Unexpected keyword \"e\".", "Unable to read curv2."}},
        {"cstype bspline\ndeg 1\ncurv2 1 2\nparm u 0 0 1 1\n",
         {"The file ends inside the body of a curv2: its \"end\" is missing.", "Unable to read curv2."}},
    };
    // Each truncated text must fail with the body's own message followed by the statement's, and
    // must leave no curve or surface behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaWFObj doc;
        BtMessageList list;
        EXPECT_FALSE(readText(doc, kVerts + c.text, list));
        EXPECT_EQ(messageTexts(list), c.messages);
        EXPECT_TRUE(doc.surfaces.empty());
        EXPECT_TRUE(doc.bsplineCurves.empty());
    }
    // Every prefix of a whole curve that is cut inside its body is refused; the whole file
    // reads.
    const std::string whole = kVerts + "cstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n";
    // body is the index of the space after curv, so the first prefix ends with the keyword itself,
    // as in a file cut right after "curv".
    const std::size_t body = whole.find("curv ") + 4;  // from the keyword whole
    for (std::size_t n = body; n <= whole.size(); ++n) {
        SCOPED_TRACE(n);
        BaWFObj doc;
        BtMessageList list;
        const bool ok = readText(doc, whole.substr(0, n), list);
        // Only the whole text and the text without its final newline read; any shorter cut fails,
        // even one ending in "en".
        EXPECT_EQ(ok, n >= whole.size() - 1);
        EXPECT_EQ(doc.bsplineCurves.size(), ok ? 1u : 0u);
    }
}

TEST(WfFreeform, Errors) {
    // A body given before cstype, or with the wrong number of deg values, yields one message. A
    // failure inside a statement yields its own message followed by the message of each statement
    // around it: parm u 0 x gives the character error, then the parm error, then the curve error.
    struct Case {
        // Index errors report zero-based positions: curv 0 1 1 9 names vertex 9 of four and is
        // reported as index 8, and curv2 1 6 names vp 6 of five and is reported as index 5.
        std::string text;
        std::vector<std::string> messages;
    } cases[] = {
        {"curv 0 1 1 2\nparm u 0 1\nend\n", {"A curv is specified before cstype defined."}},
        {"curv2 1 2\nparm u 0 1\nend\n", {"A curv2 is specified before cstype defined."}},
        {"surf 0 1 0 1 1 2\nparm u 0 1\nend\n", {"A surf is specified before cstype defined."}},
        {"cstype bspline\ncurv 0 1 1 2\nparm u 0 1\nend\n", {"No deg specified for curv."}},
        {"cstype bspline\ndeg 1 1\ncurv 0 1 1 2\nparm u 0 1\nend\n", {"Expecting 1 deg value for curv."}},
        {"cstype bspline\ndeg 1\ndeg 2\ncurv 0 1 1 2\nparm u 0 1\nend\n", {}},  // deg replaces
        {"cstype bspline\ndeg 1  \ncurv 0 1 1 2\nparm u 0 1\nend\n", {}},       // trailing blanks
        {"cstype bspline\nsurf 0 1 0 1 1 2\nparm u 0 1\nend\n", {"No deg specified for surf."}},
        {"cstype bspline\ndeg 1\nsurf 0 1 0 1 1 2\nparm u 0 1\nend\n", {"Expecting 2 deg values for surf."}},
        {"cstype", {"Unable to read cstype params."}},
        {"deg 1 x\n", {"Unable to read deg value."}},
        {"deg 1.5\n", {"Unable to read deg value."}},
        {"curv\n", {"Unable to read start u direction.", "Unable to read curve."}},
        {"curv 0\n", {"Unable to read end u direction.", "Unable to read curve."}},
        {"surf 0 1\n", {"Unable to read start v direction.", "Unable to read surface."}},
        {"surf 0 1 0\n", {"Unable to read end v direction.", "Unable to read surface."}},
        {"curv 0 1 1 9\n", {"Element references coordinate index 8, which does not exist.", "Unable to read curve."}},
        {"curv2 1 6\n", {"Element references coordinate index 5, which does not exist.", "Unable to read curv2."}},
        {"surf 0 1 0 1 1 5\n",
         {"Element references coordinate index 4, which does not exist.", "Unable to read surface."}},
        {"curv 0 1 1 2\nparm v 0 1\nend\n", {"Invalid parm type.", "Unable to read curve."}},
        {"curv 0 1 1 2\nparm\nend\n",
         {"Unable to read parm type.", "Unable to read parm type.", "Unable to read curve."}},
        {"curv 0 1 1 2\nparm u 0 x\nend\n",
         {"Illegal character 'x' encountered.", "Unable to read parm type.", "Unable to read curve."}},
        {"curv 0 1 1 2\nparm u 0 -\nend\n",
         {"Unable to read value.", "Unable to read parm type.", "Unable to read curve."}},
        {"curv 0 1 1 2\nsp 1 \\ 2\nend\n",
         {"Illegal character '\\' encountered.", "Unable to read special geometric points.", "Unable to read curve."}},
        {"curv 0 1 1 2\ntrim 0 1 1\nend\n", {"Unexpected keyword \"trim\".", "Unable to read curve."}},
        {"curv 0 1 1 2\nf 1 2 3\nend\n", {"Unexpected keyword \"f\".", "Unable to read curve."}},
        {"surf 0 1 0 1 1 2\nv 1 2 3\n", {"Unexpected keyword \"v\".", "Unable to read surface."}},
        {"sp 1\n", {"Invalid keyword \"sp\" encountered."}},
    };
    // A case with no expected messages must read; every other case must fail with exactly these
    // texts in this order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaWFObj doc;
        BtMessageList list;
        const bool ok = readText(doc, kVerts + c.text, list);
        EXPECT_EQ(ok, c.messages.empty());
        EXPECT_EQ(messageTexts(list), c.messages);
    }
}

// The direction word is taken whole whatever its length, values accept forms such as .5 and 2e1,
// and a # ends the list. Index lists resolve negatives against the count passed, 5 here: -1 gives
// 5 and -2 gives 4.
TEST(WfFreeform, ValueListHelpers) {
    BtMessageList list;
    std::string direction;
    std::vector<float> values;
    ASSERT_TRUE(BaWFReadParm("uvwxyz-long-direction 0 .5 -1 2e1 # x", direction, values, list));
    EXPECT_EQ(direction, "uvwxyz-long-direction");
    EXPECT_EQ(values, (std::vector<float>{0.0f, 0.5f, -1.0f, 20.0f}));
    std::vector<int> ints;
    ASSERT_TRUE(BaWFReadIndexList(" 1 -1 -2 ", 5, ints, list));
    EXPECT_EQ(ints, (std::vector<int>{1, 5, 4}));
}

// The stream forms write the direction into a fixed char buffer, so an eight-byte buffer keeps
// seven characters plus its terminator.
TEST(WfFreeform, StreamFormsOfTheValueLists) {
    BtMessageList list;
    char direction[8];
    BtDArray<float> values;
    // The trailing backslash joins the next line to the value list.
    std::istringstream parm(" uvwxyz-long 0 .5 \\\n-1 2e1 # x\nend\n");
    ASSERT_TRUE(BaWFReadParm(parm, direction, values, list));
    EXPECT_STREQ(direction, "uvwxyz-");  // cut to the buffer
    EXPECT_EQ(std::vector<float>(values.data, values.data + values.count), (std::vector<float>{0, 0.5f, -1, 20}));
    // The read consumes only the value lines and leaves the next statement in the stream.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(parm), {}), "end\n");

    BtDArray<int> ints;
    std::istringstream sp(" 1 -1 -2\nend\n");
    ASSERT_TRUE(BaWFReadIndexList(sp, 5, ints, list));
    EXPECT_EQ(std::vector<int>(ints.data, ints.data + ints.count), (std::vector<int>{1, 5, 4}));
    EXPECT_FALSE(list.hasMessages());

    // The stream form posts only the value's own message; the extra parm and curve messages seen
    // in the Errors test do not appear. A backslash is illegal unless it ends the line.
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    } cases[] = {
        {"", {"Unable to read parm type."}},
        {" u 1 \\2\n", {"Illegal character '\\' encountered."}},
        {" u 1 a\n", {"Illegal character 'a' encountered."}},
        {" u 1 -\n", {"Unable to read value."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtMessageList errors;
        std::istringstream in(c.text);
        // direction and values are reused from the successful read above; only the result and the
        // messages are checked.
        EXPECT_FALSE(BaWFReadParm(in, direction, values, errors));
        EXPECT_EQ(messageTexts(errors), c.messages);
    }
    BtMessageList errors;
    std::istringstream bad(" 1 x\n");
    EXPECT_FALSE(BaWFReadIndexList(bad, 5, ints, errors));
    EXPECT_EQ(messageTexts(errors), std::vector<std::string>{"Illegal character 'x' encountered."});
}

}  // namespace
