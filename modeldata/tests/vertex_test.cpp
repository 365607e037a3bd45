// Vertices, vertex effects and the v1 vertex entry.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/tests/element_test_util.h"
#include "modeldata/vertex.h"

namespace {

class VertexTest : public ElementTest {};

std::string WriteFixed(const BaVertex& v) {
    std::ostringstream out;
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    EXPECT_TRUE(v.write(out));
    return out.str();
}

// Checks that effect i is a flex2 before the static_cast downcasts it. Nothing checks i against
// effects.count, so callers pass an index already known to be in range.
const BaVertexFlex2Effect* Flex2At(const BaVertex& v, int i) {
    EXPECT_EQ(v.effects.data[i]->kind, Ba_VertexEffect::Flex2);
    return static_cast<const BaVertexFlex2Effect*>(v.effects.data[i]);
}

// An entry is x, y and z followed by effect codes, and -1 ends it. When written, the three
// coordinates are separated by three spaces, -1 follows, and a newline closes the line. A plain
// read posts no message.
TEST_F(VertexTest, PlainEntryReadsAndWritesBack) {
    std::istringstream in("1 2 3 -1\n");
    BaVertex v;
    ASSERT_TRUE(v.read(in));
    EXPECT_EQ(BtPoint(v), BtPoint(1, 2, 3));
    EXPECT_EQ(v.effects.count, 0);
    EXPECT_EQ(WriteFixed(v), "1.000000   2.000000   3.000000   -1\n");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// The two flex effects (code 2) carry weights 0.25 and 0.5. They become one flex effect of weight
// 0.75, and `merged` counts that one merge. The written line keeps the single code 2.
TEST_F(VertexTest, TwoFlexEffectsMergeIntoOne) {
    std::istringstream in("0.5 -1.25 2   2 0.25 2 0.5 -1\n");
    BaVertex v;
    int merged = 0;
    ASSERT_TRUE(v.read(in, &merged));
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(v.effects.count, 1);
    ASSERT_EQ(v.effects.data[0]->kind, Ba_VertexEffect::Flex);
    EXPECT_FLOAT_EQ(static_cast<BaVertexFlexEffect*>(v.effects.data[0])->weight, 0.75f);
    const std::string text = "0.500000   -1.250000   2.000000   2 0.750000 -1\n";
    EXPECT_EQ(WriteFixed(v), text);

    // The written entry reads back to the same bytes.
    std::istringstream again(text);
    BaVertex w;
    ASSERT_TRUE(w.read(again));
    EXPECT_EQ(WriteFixed(w), text);
}

// There are three flex2 effects (code 3, weight, body): (0.25, 4), (0.5, 5) and (0.125, 4). The
// two on body 4 sum to 0.375 and stay in the first place, and body 5 stays second. That gives one
// merge and leaves two effects.
TEST_F(VertexTest, Flex2EffectsMergePerBody) {
    std::istringstream in("0 0 0 3 0.25 4 3 0.5 5 3 0.125 4 -1");
    BaVertex v;
    int merged = 0;
    ASSERT_TRUE(v.read(in, &merged));
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(v.effects.count, 2);
    EXPECT_EQ(Flex2At(v, 0)->bodyId, 4);
    EXPECT_FLOAT_EQ(Flex2At(v, 0)->weight, 0.375f);
    EXPECT_EQ(Flex2At(v, 1)->bodyId, 5);
    EXPECT_TRUE(v.hasUniqueFlex2Bodies());
    EXPECT_EQ(WriteFixed(v), "0.000000   0.000000   0.000000   3 0.375000 4 3 0.500000 5 -1\n");
}

// Bulge fields read in order bo, bc, br, vn, fv; vn is an integer and is written without decimals.
// Morph fields read op, vn, lv, uv. After a bulge or a morph, the next code or the -1 starts its
// line with one space.
TEST_F(VertexTest, BulgeAndMorphKeepTheirFileCodes) {
    // Code 0 is a bulge (nine values), code 1 a morph (six); each ends its line when written.
    const std::string text =
        "1.000000   0.000000   0.000000   "
        "0 1.000000   2.000000   3.000000   4.000000   5.000000   6.000000   7.000000   8   9.000000\n"
        " 1 0.100000   0.200000   0.300000   4   0.500000   0.600000\n"
        " -1\n";
    std::istringstream in(text);
    BaVertex v;
    ASSERT_TRUE(v.read(in));
    ASSERT_EQ(v.effects.count, 2);
    ASSERT_EQ(v.effects.data[0]->kind, Ba_VertexEffect::Bulge);
    const auto* bulge = static_cast<const BaVertexBulgeEffect*>(v.effects.data[0]);
    EXPECT_EQ(bulge->bo, BtPoint(1, 2, 3));
    EXPECT_EQ(bulge->bc, BtPoint(4, 5, 6));
    EXPECT_EQ(bulge->br, 7.0f);
    EXPECT_EQ(bulge->vn, 8);
    EXPECT_EQ(bulge->fv, 9.0f);
    ASSERT_EQ(v.effects.data[1]->kind, Ba_VertexEffect::Morph);
    const auto* morph = static_cast<const BaVertexMorphL1V2Effect*>(v.effects.data[1]);
    EXPECT_EQ(morph->vn, 4);
    EXPECT_FLOAT_EQ(morph->uv, 0.6f);
    EXPECT_EQ(WriteFixed(v), text);
}

// "\r\n" line ends are read as plain white space, so the code 2 on the second line still gives one
// flex effect.
TEST_F(VertexTest, CarriageReturnsAreWhiteSpace) {
    std::istringstream in("1 2 3\r\n2 0.5\r\n-1\r\n");
    BaVertex v;
    ASSERT_TRUE(v.read(in));
    EXPECT_EQ(v.effects.count, 1);
}

// u is a copy of v, so both carry the blend effect. Neither writes it, and nothing goes to stdout.
// The two writes together post a single warning on the message list.
TEST_F(VertexTest, BlendEffectIsLeftOutWithOneWarning) {
    BaVertex v(1, 2, 3);
    v.addEffect(new BaVertexBlendEffect(BtPoint(1, 0, 0), "faces", "smile"));
    v.addEffect(new BaVertexFlexEffect(0.5f));
    BaVertex u(v);
    testing::internal::CaptureStdout();
    std::ostringstream out;
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    ASSERT_TRUE(v.write(out));
    ASSERT_TRUE(u.write(out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string line = "1.000000   2.000000   3.000000   2 0.500000 -1\n";
    EXPECT_EQ(out.str(), line + line);
    // One warning for the run of vertices, and it is not an error.
    EXPECT_EQ(GlobalTexts(), std::vector<std::string>{"Unknown effect type"});
    EXPECT_FALSE(BtHasGlobalError());

    // The entry stays readable.
    std::istringstream in(out.str());
    BaVertex back;
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.effects.count, 1);
}

struct ReadErrorCase {
    const char* input;
    std::vector<std::string> messages;  // newest first
};

// The message list is cleared before each case, so each case compares only what its own read
// posted. A failure inside an effect posts its detail first and the general message last; newest
// first, the general message comes first. For example, "1 2 3 0 1 2" is a bulge (code 0) that has
// only two bo values.
TEST_F(VertexTest, EveryReadErrorMessage) {
    const ReadErrorCase cases[] = {
        {"", {"Unable to read x,y and z."}},
        {"1 2 x", {"Unable to read x,y and z."}},
        {"1 2 3", {"Unable to read effect type."}},
        {"1 2 3 7 -1", {"Unknown vertex effect type - 7."}},
        {"1 2 3 0 1 2", {"Unable to read bulge effect.", "Unable to read bo x,y,z coords for bulge effect."}},
        {"1 2 3 0 1 2 3 4 5", {"Unable to read bulge effect.", "Unable to read bc x,y,z coords for bulge effect."}},
        {"1 2 3 0 1 2 3 4 5 6 7 8", {"Unable to read bulge effect.", "Unable to read br, vn and fv for bulge effect."}},
        {"1 2 3 1 1 2", {"Unable to read morph effect.", "Unable to read op x,y,z coords for morph effect."}},
        {"1 2 3 1 1 2 3 x", {"Unable to read morph effect.", "Unable to read vn, lv and uv for morph effect."}},
        {"1 2 3 2 w", {"Unable to read flex effect.", "Unable to read weight for flex effect."}},
        {"1 2 3 3 w", {"Unable to read flex2 effect.", "Unable to read weight for flex2 effect."}},
        {"1 2 3 3 0.5", {"Unable to read flex2 effect.", "Unable to read body ID for flex2 effect."}},
    };
    for (const ReadErrorCase& c : cases) {
        BtGlobalMessages.clear();
        std::istringstream in(c.input);
        BaVertex v;
        EXPECT_FALSE(v.read(in)) << c.input;
        EXPECT_EQ(GlobalTexts(), c.messages) << c.input;
    }
}

// After the unknown code 9 the read stops. The stream sits right after the 9, so the next integer
// read is the 4.
TEST_F(VertexTest, UnknownCodeConsumesNothingAfterIt) {
    std::istringstream in("1 2 3 9 4 5");
    BaVertex v;
    EXPECT_FALSE(v.read(in));
    int next = 0;
    in >> next;
    EXPECT_EQ(next, 4);
}

// The vertex carries one effect of each written kind: flex, flex2, bulge and morph. The lambda
// sets fixed notation as WriteFixed does, so its output is compared against the same `full` text.
TEST_F(VertexTest, ShortWritesAreReported) {
    BaVertex v(1, 2, 3);
    v.addEffect(new BaVertexFlexEffect(0.5f));
    v.addEffect(new BaVertexFlex2Effect(0.25f, 7));
    auto* bulge = new BaVertexBulgeEffect();
    bulge->br = 2;
    v.addEffect(bulge);
    v.addEffect(new BaVertexMorphL1V2Effect());
    const std::string full = WriteFixed(v);
    ExpectEveryShortWriteFails(full, [&](std::ostream& out) {
        out.setf(std::ios_base::fixed, std::ios_base::floatfield);
        return v.write(out);
    });
}

// Each attempt reads into a fresh vertex, so no effect left over from an earlier attempt can make
// a truncated read look complete.
TEST_F(VertexTest, TruncatedEntriesFail) {
    BaVertex v(1, 2, 3);
    v.addEffect(new BaVertexFlex2Effect(0.25f, 7));
    v.addEffect(new BaVertexBulgeEffect());
    v.addEffect(new BaVertexMorphL1V2Effect());
    ExpectEveryTruncationFails(WriteFixed(v), [](std::istream& in) {
        BaVertex r;
        return r.read(in);
    });
}

// The source is deleted before anything is checked. The copy and the assignment must each
// therefore hold effects of their own: still tagged live, keeping the body id 4 and the weight
// 0.5. The flex effect that `assigned` held before is replaced, which leaves one effect.
TEST_F(VertexTest, CopiesOwnTheirEffects) {
    auto* source = new BaVertex(1, 2, 3);
    source->addEffect(new BaVertexFlex2Effect(0.5f, 4));
    BaVertex copy(*source);
    BaVertex assigned;
    assigned.addEffect(new BaVertexFlexEffect(1.0f));
    assigned = *source;
    delete source;
    ASSERT_EQ(copy.effects.count, 1);
    EXPECT_EQ(copy.effects.data[0]->tag, Ba_VertexEffect::kLiveTag);
    EXPECT_EQ(Flex2At(copy, 0)->bodyId, 4);
    ASSERT_EQ(assigned.effects.count, 1);
    EXPECT_EQ(Flex2At(assigned, 0)->weight, 0.5f);
}

// The array grows by one each time, so its storage moves several times. Each moved vertex must
// still reach its own flex2 effect, whose body id equals its index.
TEST_F(VertexTest, ArraysMoveVerticesWithTheirEffects) {
    BtDArray<BaVertex> vertices;
    for (int i = 0; i < 100; ++i) {
        vertices.setCount(i + 1);
        vertices.data[i].setPoint(BtPoint(float(i), 0, 0));
        vertices.data[i].addEffect(new BaVertexFlex2Effect(0.5f, i));
    }
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Flex2At(vertices.data[i], 0)->bodyId, i);
}

// Small effects share pooled slots: effects freed out of order, slots reused, and the pool
// emptied and refilled across several blocks must leave every live effect its own values.
TEST_F(VertexTest, SmallEffectsKeepTheirValuesThroughSlotReuse) {
    constexpr int kCount = 5000;  // more than one block of slots
    // Every vertex gets a flex2 whose weight and body id are both base + i. Every third index (i %
    // 3 == 0) also gets a flex of weight -i. The float comparisons are exact because the largest
    // value, 104999, is below 2^24.
    auto fill = [](BtDArray<BaVertex>& vertices, int base) {
        vertices.setCount(kCount);
        for (int i = 0; i < kCount; ++i) {
            vertices.data[i].addEffect(new BaVertexFlex2Effect(float(base + i), base + i));
            if (i % 3 == 0) vertices.data[i].addEffect(new BaVertexFlexEffect(float(-i)));
        }
    };
    // The first effect must be the flex2 made for this vertex and still carry the live tag. A slot
    // handed to another effect would show a different id or tag.
    auto check = [](const BaVertex& v, int id) {
        ASSERT_GE(v.effects.count, 1);
        EXPECT_EQ(Flex2At(v, 0)->bodyId, id);
        EXPECT_EQ(Flex2At(v, 0)->weight, float(id));
        EXPECT_EQ(v.effects.data[0]->tag, Ba_VertexEffect::kLiveTag);
    };
    BtDArray<BaVertex> first, second;
    fill(first, 0);
    // Resetting the odd vertices frees their effects out of order, leaving gaps among live ones.
    for (int i = 1; i < kCount; i += 2) first.data[i].reset();  // every other slot freed
    fill(second, 100000);                                       // reuses them, then grows
    // The even vertices of `first` kept their effects while `second` was filled, so those effects
    // must be untouched.
    for (int i = 0; i < kCount; i += 2) check(first.data[i], i);
    for (int i = 0; i < kCount; ++i) check(second.data[i], 100000 + i);
    first.clear();
    second.clear();  // the pool is empty now
    fill(first, 7);
    for (int i = 0; i < kCount; ++i) {
        check(first.data[i], 7 + i);
        if (i % 3 == 0) {
            ASSERT_EQ(first.data[i].effects.count, 2);
            EXPECT_EQ(static_cast<const BaVertexFlexEffect*>(first.data[i].effects.data[1])->weight, float(-i));
        }
    }
}

// Nulls appear because setCount leaves grown places empty.
TEST_F(VertexTest, EffectListKeepsOrderWhileGrowingAndShrinking) {
    // Counts across the sizes at which the storage moves, up and down: the pointers keep
    // their order, new places are null, and dropped pointers leave their effects alone.
    std::vector<BaVertexFlex2Effect*> made;
    for (int i = 0; i < 20; ++i) made.push_back(new BaVertexFlex2Effect(0.5f, i));
    BaVertexEffects effects;
    for (int i = 0; i < 20; ++i) {
        effects.append(made[static_cast<size_t>(i)]);
        ASSERT_EQ(effects.count, i + 1);
        for (int k = 0; k <= i; ++k) ASSERT_EQ(effects.data[k], made[static_cast<size_t>(k)]) << i;
    }
    // The counts shrink from 20 down to 1, then grow to 5. At 5, places 1 to 4 must be null
    // because only one pointer was left. Then the list drops to 0 and grows to 3, all null.
    for (int n : {17, 16, 9, 4, 3, 2, 1, 5, 0, 3}) {
        SCOPED_TRACE(n);
        const int before = effects.count;
        effects.setCount(n);
        ASSERT_EQ(effects.count, n);
        for (int k = 0; k < n; ++k) EXPECT_EQ(effects.data[k], k < before ? made[static_cast<size_t>(k)] : nullptr);
    }
    // setCount(0) does not delete: all 20 effects still carry the live tag.
    effects.setCount(0);
    for (BaVertexFlex2Effect* e : made) EXPECT_EQ(e->tag, Ba_VertexEffect::kLiveTag);

    BaVertexEffects owner;
    for (int i = 0; i < 5; ++i) owner.append(made[static_cast<size_t>(i)]);
    owner.append(nullptr);
    // The copy makes new effects with the same body ids and copies the trailing null as null.
    BaVertexEffects copy(owner);
    ASSERT_EQ(copy.count, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(copy.data[i], owner.data[i]);
        EXPECT_EQ(static_cast<BaVertexFlex2Effect*>(copy.data[i])->bodyId, i);
    }
    EXPECT_EQ(copy.data[5], nullptr);
    // The move leaves the source with no count and no storage.
    BaVertexEffects moved(std::move(copy));
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.data, nullptr);
    ASSERT_EQ(moved.count, 6);
    BaVertexEffects other;
    other.append(new BaVertexFlexEffect(1.0f));
    // The swap exchanges whole contents: six entries one way, the single flex the other.
    other.swap(moved);
    EXPECT_EQ(other.count, 6);
    ASSERT_EQ(moved.count, 1);
    EXPECT_EQ(moved.data[0]->kind, Ba_VertexEffect::Flex);
    moved.clear();
    other.clear();
    owner.clear();  // deletes made[0..4]
    // made[5..19] were only ever dropped by setCount, never deleted, so they are freed by hand.
    for (size_t i = 5; i < made.size(); ++i) delete made[i];
}

// The first flex is taken in and returns true. The second returns false, adds its weight to the
// first (0.25 + 0.5 = 0.75) and stays the caller's, here a stack object.
TEST_F(VertexTest, EffectListEditing) {
    BaVertex v;
    auto* flex = new BaVertexFlexEffect(0.25f);
    EXPECT_TRUE(v.addFlexEffect(flex));
    BaVertexFlexEffect more(0.5f);
    EXPECT_FALSE(v.addFlexEffect(&more));
    EXPECT_FLOAT_EQ(flex->weight, 0.75f);

    auto* a = new BaVertexFlex2Effect(0.6f, 4);
    auto* b = new BaVertexFlex2Effect(0.6f, 5);
    v.addEffect(a);
    v.addEffect(b);
    // The weights 0.6 and 0.6 sum to 1.2 and are divided to 0.5 each. A second call finds them
    // already summing to 1 and changes nothing.
    v.normalizeFlex2Weights();
    EXPECT_FLOAT_EQ(a->weight, 0.5f);
    EXPECT_FLOAT_EQ(b->weight, 0.5f);
    v.normalizeFlex2Weights();
    EXPECT_FLOAT_EQ(a->weight, 0.5f);

    v.replaceFlex2BodyId(4, 5);
    EXPECT_FALSE(v.hasUniqueFlex2Bodies());
    BtList<int> ids;
    ids.append(1);
    // Both flex2 effects now name body 5. The id is appended once after the 1 already in the list,
    // so the count is 2.
    v.collectFlex2BodyIds(ids);
    EXPECT_EQ(ids.count, 2);
    EXPECT_EQ(*static_cast<int*>(ids[1]), 5);

    // The effects were [flex, a, b]. Removing flex moves b into place 0, and the vertex does not
    // delete flex.
    v.removeEffect(flex);  // the last effect takes its place
    EXPECT_EQ(v.effects.count, 2);
    EXPECT_EQ(v.effects.data[0], b);
    delete flex;
    BaVertexFlexEffect stranger;
    // An effect the vertex does not hold leaves the list as it was.
    v.removeEffect(&stranger);
    EXPECT_EQ(v.effects.count, 2);

    v.reset();
    EXPECT_EQ(v.effects.count, 0);
    EXPECT_EQ(BtPoint(v), BtPoint(0, 0, 0));
}

TEST_F(VertexTest, TransformUsesRowVectors) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.m[0][0] = 2;   // x doubles
    m.m[1][0] = 1;   // y adds to x
    m.m[3][0] = 10;  // origin
    m.m[3][2] = -1;
    BaVertex v(1, 2, 3);
    // Row vector times matrix: x' = 1·2 + 2·1 + 3·0 + 10 = 14, y stays 2, and z' = 3 − 1 = 2.
    v.transform(m);
    EXPECT_EQ(BtPoint(v), BtPoint(2 + 2 + 10, 2, 3 - 1));
}

// Each helper's output must equal what << gives on a stream in the same state. The cases are
// default format, scientific with precision 3, fixed with −0.0, and a width of 5 on an integer.
TEST_F(VertexTest, NumberOutputFollowsTheStreamFormat) {
    std::ostringstream out;
    BaWriteStreamFloat(out, 0.1f);
    out << ' ';
    out.precision(3);
    out.setf(std::ios_base::scientific, std::ios_base::floatfield);
    BaWriteStreamFloat(out, 1234.5f);
    out << ' ';
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(6);
    BaWriteStreamFloat(out, -0.0f);
    out << ' ';
    out.width(5);
    BaWriteStreamInt(out, 42);
    std::ostringstream ref;
    ref << 0.1f << ' ';
    ref.precision(3);
    ref.setf(std::ios_base::scientific, std::ios_base::floatfield);
    ref << 1234.5f << ' ';
    ref.setf(std::ios_base::fixed, std::ios_base::floatfield);
    ref.precision(6);
    ref << -0.0f << ' ';
    ref.width(5);
    ref << 42;
    EXPECT_EQ(out.str(), ref.str());
}

TEST_F(VertexTest, RealsBeyondFloatRangeAreRefused) {
    // Kept as infinity they would be written as text no reader takes back.
    for (const char* text : {"1e300 0 0 -1", "0 -1e300 0 -1", "0 0 3.5e38 -1"}) {
        std::istringstream in(text);
        BaVertex v;
        EXPECT_FALSE(v.read(in)) << text;
    }
    // 3.4e38 is still below the largest float and is kept. 1e-300 is accepted and stored as 0.
    // Only the values above the largest float fail.
    std::istringstream in("3.4e38 -3.4e38 1e-300 -1");
    BaVertex v;
    ASSERT_TRUE(v.read(in));
    EXPECT_EQ(v.x, 3.4e38f);
    EXPECT_EQ(v.y, -3.4e38f);
    EXPECT_EQ(v.z, 0.0f);
}

}  // namespace
