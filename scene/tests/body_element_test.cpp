// Body elements: the position order, vertex sharing when building from model data (equal
// positions share only with equal effects), bounds of empty elements, validity, vertex
// pointers by kind and the compact vertex rings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "scene/bone.h"
#include "scene/line.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/tests/element_support.h"
#include "scene/triangle_strip.h"
#include "scene/vertex_effect.h"

namespace {

using scenetest::SharedSet;
using scenetest::VertexPool;

// Builds a model-data polygon from the given corners in order, and sets numVertices from the
// appended count so the two always agree.
BaPolygon modelPolygon(std::initializer_list<BaVertex> corners) {
    BaPolygon p;
    for (const BaVertex& v : corners) p.vertices.append(v);
    p.numVertices = p.vertices.count;
    return p;
}

// A model vertex at the given position with one flex effect of the given weight, so two corners
// can share a position and differ only in their weight.
BaVertex withFlex(float x, float y, float z, float weight) {
    BaVertex v(x, y, z);
    v.addEffect(new BaVertexFlexEffect(weight));
    return v;
}

// Gives the weight only when the vertex has exactly one effect and that effect is a flex.
// Otherwise it gives -1, which no test expects, so a vertex with the wrong effects fails the float
// comparison.
float flexWeightOf(const BagVertex* v) {
    if (v->effects.count != 1 || v->effects.data[0]->kind != Ba_VertexEffect::Flex) return -1.0f;
    return static_cast<const BagVertexFlexEffect*>(v->effects.data[0])->weight;
}

TEST(BodyElementOrder, PositionsCompareZThenYThenXExactly) {
    VertexPool pool;
    struct Case {
        BtPoint a, b;
        int expected;
    };
    // The next float above 1.0, so it differs from 1.0 in the last bit only.
    const float up = std::nextafter(1.0f, 2.0f);
    // The z coordinate decides first. For example, (5,5,0) against (0,0,1) gives -1 because z 0 <
    // 1, even though a's x and y are larger. +0 and -0 compare equal.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},        {{5, 5, 0}, {0, 0, 1}, -1},  // z decides before y and x
        {{5, 0, 1}, {0, 1, 1}, -1},                                    // then y
        {{1, 1, 1}, {0, 1, 1}, 1},                                     // then x
        {{1, 1, 1}, {1, 1, up}, -1},                                   // a last-bit difference counts
        {{0.0f, 0, 0}, {-0.0f, 0, 0}, 0},
    };
    // Comparing each pair in both orders checks that swapping the arguments flips the sign, and
    // that a tie stays 0.
    for (const Case& c : cases) {
        BagVertex* a = pool.at(c.a.x, c.a.y, c.a.z);
        BagVertex* b = pool.at(c.b.x, c.b.y, c.b.z);
        EXPECT_EQ(BagCompareVertexPositions(a, b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(BagCompareVertexPositions(b, a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(BodyElementSharing, EqualPositionsShareAndLastBitDifferencesDoNot) {
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    const float up = std::nextafter(1.0f, 2.0f);
    BaPolygon first = modelPolygon({BaVertex(0, 0, 0), BaVertex(1, 0, 0), BaVertex(1, 1, 0)});
    BaPolygon second = modelPolygon({BaVertex(1, 0, 0), BaVertex(1, 1, 0), BaVertex(up, 1, 0)});
    BagPolygon a, b;
    // Both polygons build into one shared set, so a vertex found by the first can be handed to the
    // second.
    a.buildFrom(first, shared.set, groups);
    b.buildFrom(second, shared.set, groups);
    EXPECT_EQ(a.vertices[1], b.vertices[0]);
    EXPECT_EQ(a.vertices[2], b.vertices[1]);
    EXPECT_NE(b.vertices[2], a.vertices[2]);
    // Three vertices come from the first polygon, and one more comes from (up,1,0). Its x differs
    // from (1,1,0) by one bit, so it is not merged.
    EXPECT_EQ(shared.set.count, 4);
}

TEST(BodyElementSharing, EqualPositionsWithDifferentEffectsKeepTheirOwnVertices) {
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    // A seam: the same corner weighted 0.25 in one polygon and 0.75 in the other.
    BaPolygon first = modelPolygon({withFlex(0, 0, 0, 0.25f), BaVertex(1, 0, 0), BaVertex(1, 1, 0)});
    // Same corner position as the first polygon's corner 0, but with weight 0.75 instead of 0.25.
    BaPolygon second = modelPolygon({withFlex(0, 0, 0, 0.75f), BaVertex(1, 1, 0), BaVertex(0, 1, 0)});
    BaPolygon third = modelPolygon({withFlex(0, 0, 0, 0.25f), BaVertex(0, 1, 0), BaVertex(-1, 1, 0)});
    BagPolygon a, b, c;
    a.buildFrom(first, shared.set, groups);
    b.buildFrom(second, shared.set, groups);
    c.buildFrom(third, shared.set, groups);
    // ASSERT stops the test here if the two were merged, since the weight checks below would then
    // read the same vertex twice.
    ASSERT_NE(a.vertices[0], b.vertices[0]);
    EXPECT_FLOAT_EQ(flexWeightOf(a.vertices[0]), 0.25f);
    EXPECT_FLOAT_EQ(flexWeightOf(b.vertices[0]), 0.75f);
    // Equal position and equal effects share again.
    EXPECT_EQ(c.vertices[0], a.vertices[0]);
    // A plain vertex at the weighted one's place is a third vertex.
    BaPolygon fourth = modelPolygon({BaVertex(0, 0, 0), BaVertex(2, 0, 0), BaVertex(2, 2, 0)});
    BagPolygon d;
    d.buildFrom(fourth, shared.set, groups);
    EXPECT_NE(d.vertices[0], a.vertices[0]);
    EXPECT_NE(d.vertices[0], b.vertices[0]);
    // The plain vertex has no effects, so an equal position alone does not make it match either
    // weighted vertex.
    EXPECT_FALSE(d.vertices[0]->hasEffects());
}

TEST(BodyElementSharing, NotANumberNeverStandsInForANumber) {
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN corner comes last in the first polygon and first in the second, so the lookup for
    // the numeric corners runs with a NaN vertex already in the set.
    BaPolygon first = modelPolygon({BaVertex(0, 0, 0), BaVertex(1, 0, 0), BaVertex(nan, nan, nan)});
    BaPolygon second = modelPolygon({BaVertex(nan, nan, nan), BaVertex(0, 0, 0), BaVertex(1, 0, 0)});
    BagPolygon a, b;
    a.buildFrom(first, shared.set, groups);
    b.buildFrom(second, shared.set, groups);
    // The numeric corners of the second polygon still find the first polygon's vertices. The
    // checks below show that no numeric corner was matched to the NaN vertex, nor the NaN corner
    // to a numeric one.
    EXPECT_EQ(b.vertices[1], a.vertices[0]);
    EXPECT_EQ(b.vertices[2], a.vertices[1]);
    EXPECT_TRUE(std::isnan(b.vertices[0]->x));
    EXPECT_FALSE(std::isnan(a.vertices[0]->x));
    EXPECT_FALSE(std::isnan(a.vertices[1]->x));
}

TEST(BodyElementSharing, StripsShareWithPolygonsOfTheirBody) {
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    BaPolygon polygon = modelPolygon({BaVertex(0, 0, 0), BaVertex(1, 0, 0), BaVertex(1, 1, 0)});
    BaTMesh mesh;
    for (const BaVertex& v : {BaVertex(1, 0, 0), BaVertex(1, 1, 0), BaVertex(2, 0, 0)}) mesh.vertices.append(v);
    BagPolygon p;
    BagTMesh m;
    p.buildFrom(polygon, shared.set, groups);
    // The strip builds into the same set as the polygon, so its first two vertices are the
    // polygon's second and third.
    m.buildFrom(mesh, shared.set, groups);
    EXPECT_EQ(m.vertices[0], p.vertices[1]);
    EXPECT_EQ(m.vertices[1], p.vertices[2]);
    EXPECT_EQ(m.hasSwaps, 0);
}

TEST(BodyElementBounds, EmptyElementsLeaveARunningBoxUnchanged) {
    const float big = std::numeric_limits<float>::max();
    BagPolygon polygon;
    BagTMesh mesh;
    BagLine line;
    // Each element is checked through the base-class pointer, so the virtual bounds of every kind
    // are covered.
    for (const Bag_BodyElement* e :
         {static_cast<const Bag_BodyElement*>(&polygon), static_cast<const Bag_BodyElement*>(&mesh),
          static_cast<const Bag_BodyElement*>(&line)}) {
        // An empty element reports max as its minimum and -max as its maximum. Folding it into a
        // running min/max therefore changes nothing.
        EXPECT_EQ(e->minX(), big);
        EXPECT_EQ(e->minY(), big);
        EXPECT_EQ(e->minZ(), big);
        EXPECT_EQ(e->maxX(), -big);
        EXPECT_EQ(e->maxY(), -big);
        EXPECT_EQ(e->maxZ(), -big);
        EXPECT_FALSE(e->hasVertexEffects());
    }
}

TEST(BodyElementBounds, BoundsAndEffectsFollowTheVertices) {
    VertexPool pool;
    auto polygon = scenetest::polygonOf(pool.ring({{1, -2, 3}, {-4, 5, 0}, {2, 2, -6}}));
    // Taken per axis over the three corners. For example, x values 1, -4, 2 give min -4 and max 2.
    EXPECT_EQ(polygon->minX(), -4);
    EXPECT_EQ(polygon->maxX(), 2);
    EXPECT_EQ(polygon->minY(), -2);
    EXPECT_EQ(polygon->maxY(), 5);
    EXPECT_EQ(polygon->minZ(), -6);
    EXPECT_EQ(polygon->maxZ(), 3);
    EXPECT_FALSE(polygon->hasVertexEffects());
    // An effect added after the polygon was made is seen. hasVertexEffects reflects the vertices
    // at the time of the call.
    polygon->vertices[2]->addEffect(new BagVertexFlexEffect(0.5f));
    EXPECT_TRUE(polygon->hasVertexEffects());
}

TEST(BodyElementBounds, SixInOnePassAgreeWithEachAxisToTheBit) {
    VertexPool pool;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN coordinates are passed over, and of tied zeros the first met stands.
    const std::vector<std::vector<BtPoint>> rings = {
        {{-0.0f, 0.0f, nan}, {0.0f, -0.0f, 1}, {1, nan, -0.0f}},
        {{0.0f, nan, 0.0f}, {-0.0f, 2, -0.0f}, {-0.0f, -1, 0.0f}},
        {{nan, nan, nan}, {-3, 0.0f, -0.0f}, {0.0f, -0.0f, 0.0f}, {-0.0f, 0.0f, -0.0f}},
        {{nan, nan, nan}},
    };
    // Compares bit patterns through memcpy, because == treats -0 and +0 as equal while these
    // checks must tell them apart.
    const auto bitsOf = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    const auto polygonOver = [&](const std::vector<BtPoint>& ring) {
        std::vector<BagVertex*> vertices;
        for (const BtPoint& p : ring) vertices.push_back(pool.at(p.x, p.y, p.z));
        return scenetest::polygonOf(vertices);
    };
    for (const auto& ring : rings) {
        auto polygon = polygonOver(ring);
        float lo[3], hi[3];
        // The one-pass bounds must equal the six per-axis getters bit for bit, including the sign
        // of zero and the all-NaN case.
        polygon->bounds(lo, hi);
        const float each[6] = {polygon->minX(), polygon->minY(), polygon->minZ(),
                               polygon->maxX(), polygon->maxY(), polygon->maxZ()};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(bitsOf(lo[a]), bitsOf(each[a])) << "ring of " << ring.size() << ", axis " << a;
            EXPECT_EQ(bitsOf(hi[a]), bitsOf(each[3 + a])) << "ring of " << ring.size() << ", axis " << a;
        }
    }
    auto first = polygonOver(rings[0]);
    float lo[3], hi[3];
    first->bounds(lo, hi);
    // Ring 0 on x runs -0, +0, 1. The first zero met, -0, stays the minimum, and the later +0 does
    // not replace it.
    EXPECT_TRUE(lo[0] == 0.0f && std::signbit(lo[0]));  // -0 met before +0
    // On y the ring runs +0, -0, NaN. The first zero met is +0 and the NaN is skipped.
    EXPECT_TRUE(hi[0] == 1.0f && lo[1] == 0.0f && !std::signbit(lo[1]));
    // On z the ring runs NaN, 1, -0. The NaN is skipped, so the box is -0 to 1.
    EXPECT_TRUE(lo[2] == 0.0f && std::signbit(lo[2]) && hi[2] == 1.0f);  // NaN passed over
    auto none = polygonOver(rings[3]);
    // A ring of NaN only leaves every axis at the empty-element values.
    none->bounds(lo, hi);
    EXPECT_EQ(lo[0], std::numeric_limits<float>::max());
    EXPECT_EQ(hi[2], -std::numeric_limits<float>::max());
}

TEST(BodyElementValidity, DestroyedElementsAndMaterialsFail) {
    BagMaterial material;
    BagPolygon polygon;
    // A polygon with no material is valid. Validity checks the element's tag and, when one is set,
    // its material's tag.
    EXPECT_TRUE(polygon.isValid());
    polygon.material = &material;
    EXPECT_TRUE(polygon.isValid());
    material.tag = 0;  // as its destructor leaves it
    EXPECT_FALSE(polygon.isValid());
    // Both tags are put back to their live values before the objects go out of scope.
    material.tag = BagMaterial::kLiveTag;
    polygon.tag = 0;
    EXPECT_FALSE(polygon.isValid());
    polygon.tag = Bag_BodyElement::kLiveTag;
}

TEST(BodyElementVertexPointers, PolygonsAndStripsOnly) {
    VertexPool pool;
    auto polygon = scenetest::polygonOf(pool.ring({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    auto strip = scenetest::stripOf(pool.ring({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    BagLine line;
    line.setVertices(scenetest::toArray(pool.ring({{0, 0, 0}, {1, 0, 0}})));
    BagBone bone;
    // Set to -7 so the test can show whether the call wrote the count.
    int count = -7;
    EXPECT_EQ(BagElementVertexPointers(*polygon, count), polygon->vertices.data());
    EXPECT_EQ(count, 4);
    EXPECT_EQ(BagElementVertexPointers(*strip, count), strip->vertices.data());
    EXPECT_EQ(count, 3);
    count = -7;
    // Lines and bones have no vertex pointer array. The call gives null and leaves the count as it
    // was, here -7.
    EXPECT_EQ(BagElementVertexPointers(line, count), nullptr);
    EXPECT_EQ(BagElementVertexPointers(bone, count), nullptr);
    EXPECT_EQ(count, -7);
}

TEST(BodyElementVertexRing, InlineAndHeapRingsCopyMoveAndReverse) {
    VertexPool pool;
    // Runs at sizes 0, 1, 3, 4 and 9 so empty, small and larger rings all go through the same
    // copy, move and reverse steps.
    for (int n : {0, 1, 3, 4, 9}) {
        std::vector<BagVertex*> list;
        for (int i = 0; i < n; ++i) list.push_back(pool.at(static_cast<float>(i), 0, 0));
        BagVertexRing ring;
        ring.assign(list.data(), n);
        // The copy is taken before the reverse, so it keeps the original order while the moved
        // ring holds the reversed one.
        BagVertexRing copy(ring);
        ring.reverse();
        BagVertexRing moved(std::move(ring));
        // The ring that was moved from is left with no vertices.
        EXPECT_EQ(ring.count(), 0);
        ASSERT_EQ(copy.count(), n);
        ASSERT_EQ(moved.count(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(copy[i], list[static_cast<std::size_t>(i)]);
            EXPECT_EQ(moved[i], list[static_cast<std::size_t>(n - 1 - i)]);
        }
        copy = moved;
        BagVertexRing& self = copy;
        // Self-assignment through a reference must keep all n vertices.
        copy = self;
        EXPECT_EQ(copy.count(), n);
        if (n > 1) {
            // Its own tail: the ring drops its first vertex.
            copy.assign(copy.data() + 1, n - 1);
            ASSERT_EQ(copy.count(), n - 1);
            for (int i = 0; i < n - 1; ++i) EXPECT_EQ(copy[i], moved[i + 1]);
        }
    }
}

TEST(BodyElementReplaceFlex2, EveryKindRenamesItsVerticesEffects) {
    VertexPool pool;
    // The polygon, strip and line below all share these vertices, so each rename works on the id
    // the previous one left: 7 to 9, then 9 to 4, then 4 to 2.
    auto vertices = pool.ring({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    vertices[1]->addEffect(new BagVertexFlex2Effect(0.5f, 7));
    auto polygon = scenetest::polygonOf(vertices);
    // Only effects whose body is 7 are rewritten. The flex2 effect on the second vertex is the
    // only one here.
    polygon->replaceFlex2BodyId(7, 9);
    EXPECT_EQ(static_cast<BagVertexFlex2Effect*>(vertices[1]->effects.data[0])->body, 9);
    auto strip = scenetest::stripOf(vertices);
    strip->replaceFlex2BodyId(9, 4);
    EXPECT_EQ(static_cast<BagVertexFlex2Effect*>(vertices[1]->effects.data[0])->body, 4);
    BagLine line;
    line.setVertices(scenetest::toArray(vertices));
    line.replaceFlex2BodyId(4, 2);
    EXPECT_EQ(static_cast<BagVertexFlex2Effect*>(vertices[1]->effects.data[0])->body, 2);
}

}  // namespace
