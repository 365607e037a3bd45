// Comparing AMC headers: the difference codes of each field, neutral list entries, the
// equality and equivalence tests and the list of all codes.
#include <cmath>
#include <functional>

#include "asfamc/amc_header.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using H = BaAMCHeader;

namespace {

// Runs a.differences against b and returns the codes in the order they were found. If differences
// appended instead of refilling the array, the stale DiffName put into out first would show up as
// an extra leading code in every case.
std::vector<int> codes(const H& a, const H& b) {
    BtDArray<H::Difference> out;
    out.append(H::DiffName);  // emptied first
    a.differences(out, b);
    return std::vector<int>(out.data, out.data + out.count);
}

// Builds a scale entry. A null name leaves the entry's name null, as in the neutral entry of the
// mixed-list case.
BaAMCNamedScale scale(const char* name, float f) {
    BaAMCNamedScale s;
    s.name = name;
    s.factor = f;
    return s;
}

// Builds a translate offset entry; a null name matches a null name on the other side.
BaAMCTranslateOffset translate(const char* name, float x, float y, float z) {
    BaAMCTranslateOffset t;
    t.name = name;
    t.offset = BtPoint(x, y, z);
    return t;
}

// Builds a rotate offset entry with the given angles and the entry's default order.
BaAMCRotateOffset rotate(const char* name, float x, float y, float z) {
    BaAMCRotateOffset r;
    r.name = name;
    r.angles = BtPoint(x, y, z);
    return r;
}

// One row: what labels the trace, change edits two default headers, and expected lists the codes
// in ascending order. The several-parts case shows the codes come out sorted whatever order the
// edits ran in.
struct Case {
    const char* what;
    std::function<void(H& a, H& b)> change;
    std::vector<int> expected;
};

class AmcHeaderCompareTest : public AsfTest {};

TEST_F(AmcHeaderCompareTest, EachFieldGivesItsCode) {
    // NaN never equals NaN, so two separate headers that both hold it still differ in their rate.
    // Only a header compared with itself avoids this, as the next test shows.
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"defaults", [](H&, H&) {}, {}},
        {"comments", [](H&, H& b) { b.comments = "# x"; }, {H::DiffComments}},
        {"null against empty text", [](H&, H& b) { b.name = ""; }, {H::DiffName}},
        {"version", [](H&, H& b) { b.version = 2.1f; }, {H::DiffVersion}},
        {"documentation", [](H&, H& b) { b.documentation = "d"; }, {H::DiffDocumentation}},
        {"asf path", [](H&, H& b) { b.asfPath = "a.asf"; }, {H::DiffASFPath}},
        {"reference text", [](H&, H& b) { b.asfReferenceText = ":version 1.10"; }, {H::DiffASFReferenceText}},
        {"rate", [](H&, H& b) { b.samplesPerSecond = 120; }, {H::DiffSamplesPerSecond}},
        {"NaN rate on both sides",
         [nan](H& a, H& b) { a.samplesPerSecond = b.samplesPerSecond = nan; },
         {H::DiffSamplesPerSecond}},
        {"sample offset", [](H&, H& b) { b.sampleOffset = 3; }, {H::DiffSampleOffset}},
        {"unknown frames with other numbers", [](H&, H& b) { b.endFrame = 9; }, {H::DiffFrameRange}},
        {"frame rate", [](H&, H& b) { b.frameRate = 30; }, {H::DiffFrameRange}},
        {"unit multiply flag", [](H&, H& b) { b.units.length.multiply = false; }, {H::DiffUnits}},
        {"unit code", [](H&, H& b) { b.units.angle.code = 2; }, {H::DiffUnits}},
        {"data format", [](H&, H& b) { b.dataFormat = H::FullySpecifiedByChannel; }, {H::DiffDataFormat}},
        {"timecode rate while unknown",
         [](H& a, H& b) {
             // Both sides need one spec, so that only the rate inside that spec differs and not
             // the number of specs.
             a.timecodeSpecs.resize(1);
             b.timecodeSpecs.resize(1);
             asftest::at(b.timecodeSpecs, 0).rate = 25;
         },
         {H::DiffTimecodeSpecs}},
        {"timecode bones",
         [](H& a, H& b) {
             // Again one spec on each side, so that the extra bone on b is the only difference.
             a.timecodeSpecs.resize(1);
             b.timecodeSpecs.resize(1);
             asftest::at(b.timecodeSpecs, 0).bones.push_back("hip");
         },
         {H::DiffTimecodeSpecs}},
        {"two different skeletons",
         [](H& a, H& b) {
             // Each side ends with both a skeleton and a reference, with different contents, yet
             // no code results. The comparison looks at whether each is present, not at what it
             // holds.
             BaASFSkeleton s;
             a.setASFSkeleton(s);
             s.name = "other";
             b.setASFSkeleton(s);
             a.setReferenceSkeleton(s);
             b.setReferenceSkeleton(BaASFSkeleton());
         },
         {}},
        {"skeleton on one side", [](H&, H& b) { b.setASFSkeleton(BaASFSkeleton()); }, {H::DiffASFSkeleton}},
        {"reference on one side",
         [](H& a, H&) { a.setReferenceSkeleton(BaASFSkeleton()); },
         {H::DiffReferenceSkeleton}},
        {"base directory", [](H&, H& b) { b.baseDirectory = "/d"; }, {H::DiffBaseDirectory}},
        {"asf-scale section", [](H&, H& b) { b.asfScales.emplace_back(); }, {H::DiffASFScales}},
        {"neutral scale", [](H& a, H&) { a.scales.push_back(scale("hip", 1.0f)); }, {H::DiffNeutralScales}},
        {"real scale on one side", [](H& a, H&) { a.scales.push_back(scale("hip", 1.5f)); }, {H::DiffScales}},
        {"scale values differ",
         [](H& a, H& b) {
             // The same name on both sides is matched, so the factors are compared: 1.5 against
             // 2.0 gives DiffScales rather than a neutral code.
             a.scales.push_back(scale("hip", 1.5f));
             b.scales.push_back(scale("hip", 2.0f));
         },
         {H::DiffScales}},
        {"real and neutral in one list",
         [](H& a, H& b) {
             // a's real hip scale has no partner, and b's null-named 1.0 scale is neutral with no
             // partner, so this one row gives both codes.
             a.scales.push_back(scale("hip", 1.5f));
             b.scales.push_back(scale(nullptr, 1.0f));
         },
         {H::DiffScales, H::DiffNeutralScales}},
        {"a duplicate meets the other's first entry of its name",
         [](H& a, H& b) {
             // b's second hip (3.0) is compared with a's first hip (2.0) rather than left
             // unmatched, and the mismatch gives DiffScales.
             a.scales.push_back(scale("hip", 2.0f));
             b.scales.push_back(scale("hip", 2.0f));
             b.scales.push_back(scale("hip", 3.0f));
         },
         {H::DiffScales}},
        {"a duplicate equal to that first entry",
         [](H& a, H& b) {
             // Here the duplicate equals a's first hip at 2.0, so nothing differs and no neutral
             // code appears either.
             a.scales.push_back(scale("hip", 2.0f));
             b.scales.push_back(scale("hip", 2.0f));
             b.scales.push_back(scale("hip", 2.0f));
         },
         {}},
        {"neutral translate offset with -0",
         [](H&, H& b) { b.translateOffsets.push_back(translate("hip", -0.0f, 0, 0)); },
         {H::DiffNeutralTranslateOffsets}},
        {"translate offsets differ",
         [](H& a, H& b) {
             // Null names on both sides match each other; z of 0 against 2 differs.
             a.translateOffsets.push_back(translate(nullptr, 1, 0, 0));
             b.translateOffsets.push_back(translate(nullptr, 1, 0, 2));
         },
         {H::DiffTranslateOffsets}},
        {"neutral rotate offset",
         [](H& a, H&) { a.rotateOffsets.push_back(rotate("hip", 0, 0, 0)); },
         {H::DiffNeutralRotateOffsets}},
        {"rotate offsets in another order",
         [](H& a, H& b) {
             // Same name and angles. Changing order entries 0 and 2 on b alone makes the orders
             // differ, and that counts as a real difference, not a neutral one.
             a.rotateOffsets.push_back(rotate("hip", 0.1f, 0, 0));
             b.rotateOffsets.push_back(rotate("hip", 0.1f, 0, 0));
             asftest::at(b.rotateOffsets, 0).order.data[0] = 3;
             asftest::at(b.rotateOffsets, 0).order.data[2] = 1;
         },
         {H::DiffRotateOffsets}},
        {"constants with other values",
         [](H& a, H& b) {
             // Constants with the same name and bone are compared by value: 1 against 2 differs.
             a.constants.push_back(new BaAMCFloatConstant("k", "hip", 1.0f));
             b.constants.push_back(new BaAMCFloatConstant("k", "hip", 2.0f));
         },
         {H::DiffConstants}},
        {"constants of another kind",
         [](H& a, H& b) {
             // Same name, bone and written value, but a float constant against a string constant
             // still differs.
             a.constants.push_back(new BaAMCFloatConstant("k", "hip", 1.0f));
             b.constants.push_back(new BaAMCStrConstant("k", "hip", "1"));
         },
         {H::DiffConstants}},
        {"constants in another order",
         [](H& a, H& b) {
             // The same two constants in swapped order count as different, so constants are
             // compared position by position.
             a.constants.push_back(new BaAMCStrConstant("k", nullptr, "v"));
             a.constants.push_back(new BaAMCStrConstant("j", nullptr, "v"));
             b.constants.push_back(new BaAMCStrConstant("j", nullptr, "v"));
             b.constants.push_back(new BaAMCStrConstant("k", nullptr, "v"));
         },
         {H::DiffConstants}},
        {"equal constants",
         [](H& a, H& b) {
             // Two separate objects with equal name, bone and value give no code.
             a.constants.push_back(new BaAMCStrConstant("k", "hip", "v"));
             b.constants.push_back(new BaAMCStrConstant("k", "hip", "v"));
         },
         {}},
        {"override count",
         [](H& a, H&) { a.constantOverrides.push_back(new BaAMCFloatConstant("k", "hip", 1)); },
         {H::DiffConstantOverrides}},
        {"several parts, ascending",
         [](H& a, H& b) {
             // The edits run in the order overrides, comments, version, yet the codes still come
             // out ascending.
             b.constantOverrides.push_back(new BaAMCFloatConstant("k", "hip", 1));
             a.comments = "x";
             b.version = 2.2f;
         },
         {H::DiffComments, H::DiffVersion, H::DiffConstantOverrides}},
    };
    // Each case starts from two fresh default headers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H a, b;
        c.change(a, b);
        EXPECT_EQ(codes(a, b), c.expected);
        // The rule runs both ways: swapping the sides finds the same codes.
        EXPECT_EQ(codes(b, a), c.expected);
    }
    // No case is expected to have posted a message by comparing.
    EXPECT_TRUE(asftest::Posted().texts().empty());
}

// A header compared with itself yields no code and is equal to itself, even with NaN fields. A
// copy is not equal, because its NaN rate and NaN scale factor are compared field by field and NaN
// never equals NaN.
TEST_F(AmcHeaderCompareTest, ItselfHasNoDifferenceEvenWithNaN) {
    H a;
    a.samplesPerSecond = std::nanf("");
    a.scales.push_back(scale("hip", std::nanf("")));
    EXPECT_TRUE(codes(a, a).empty());
    EXPECT_TRUE(a.equals(a));
    H copy(a);
    EXPECT_FALSE(a.equals(copy));
}

// equals fails on any code, while equivalent fails only on codes other than the neutral ones. Here
// a's neutral scale and translate offset and b's null-named zero rotate offset are all neutral;
// changing the version ends the equivalence.
TEST_F(AmcHeaderCompareTest, EquivalentOnlyForNeutralCodes) {
    H a, b;
    a.scales.push_back(scale("hip", 1.0f));
    a.translateOffsets.push_back(translate("hip", 0, 0, 0));
    b.rotateOffsets.push_back(rotate(nullptr, 0, 0, 0));
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.equivalent(b));
    b.version = 2.1f;
    EXPECT_FALSE(a.equivalent(b));
    // Two default headers pass both tests.
    H c, d;
    EXPECT_TRUE(c.equals(d));
    EXPECT_TRUE(c.equivalent(d));
}

// allDifferences appends after what out already holds. The 2 existing entries plus the 24 codes
// make 26, and the codes follow as 0 through 23 in order.
TEST_F(AmcHeaderCompareTest, AllDifferencesAppends) {
    BtArray<H::Difference> out;
    out.append(H::DiffScales);
    out.append(H::DiffName);
    H::allDifferences(out);
    ASSERT_EQ(out.count, 26);
    EXPECT_EQ(out.data[0], H::DiffScales);
    EXPECT_EQ(out.data[1], H::DiffName);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(out.data[2 + i], i);
}

}  // namespace
