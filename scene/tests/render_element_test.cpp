// Render elements: batches formed from element lists (material runs, textured runs by
// transparent texels, elements with effects, strips), the triangle lists of polygon groups,
// strip indices with and without swap flags, and the vertex index map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/body_render.h"
#include "scene/line.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/render_element.h"
#include "scene/tests/element_support.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex_effect.h"
#include "scene/vertex_index_map.h"

namespace {

using scenetest::VertexPool;

struct Batches {
    std::vector<std::unique_ptr<Bag_BodyElement>> owned;
    std::vector<Bag_BodyElement*> list;
    BagVertexIndexMap map;
    BtArray<BagRenderEntry> out;

    ~Batches() {
        for (int i = 0; i < out.count; ++i) out.data[i].release();
    }
    template <class T>
    T* add(std::unique_ptr<T> e) {
        T* raw = e.get();
        list.push_back(raw);
        owned.push_back(std::move(e));
        return raw;
    }
    void build(int transparent = 0) {
        scenetest::fillIndexMap(map, list.data(), static_cast<int>(list.size()));
        BagAppendRenderElements(list.data(), static_cast<int>(list.size()), transparent, map, out);
    }
    // "P2" for a group of two triangles, "T1" for a textured group, "S" a strip, "B" basic.
    std::string kinds() const {
        std::string s;
        for (int i = 0; i < out.count; ++i) {
            const BagRenderEntry& entry = out.data[i];
            const Bag_BodyRenderElement* r = entry.batch();
            if (!s.empty()) s += " ";
            switch (entry.kind()) {
                case Bag_BodyRenderElement::PolyGroup:
                case Bag_BodyRenderElement::TPolyGroup: {
                    auto* g = static_cast<const BagPolyGroupRenderElement*>(r);
                    s += (r->kind == Bag_BodyRenderElement::PolyGroup ? "P" : "T") +
                         std::to_string(g->triangles.handedOut());
                    break;
                }
                case Bag_BodyRenderElement::TMesh:
                    s += "S";
                    break;
                default:
                    s += "B";
                    break;
            }
        }
        return s;
    }
};

std::vector<BagVertex*> triangle(VertexPool& pool, float x) {
    return pool.ring({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
}

TEST(RenderElements, RunsFollowConsecutiveMaterials) {
    BagMaterial a, b;
    struct Case {
        std::vector<BagMaterial*> materials;
        const char* expected;
    };
    const Case cases[] = {
        {{&a, &a, &b}, "P2 P1"},
        {{&a, &b, &a}, "P1 P1 P1"},
        {{&a, &a, &b, &a}, "P2 P1 P1"},
        {{nullptr, nullptr, &a}, "P2 P1"},  // polygons without material are batched too
    };
    for (const Case& c : cases) {
        VertexPool pool;
        Batches batches;
        float x = 0;
        for (BagMaterial* m : c.materials) batches.add(scenetest::polygonOf(triangle(pool, x += 2), m));
        batches.build();
        EXPECT_EQ(batches.kinds(), c.expected);
        auto* first = static_cast<BagPolyGroupRenderElement*>(batches.out.data[0].batch());
        EXPECT_EQ(first->material, c.materials[0]);
    }
}

TEST(RenderElements, PentagonAndQuadFanIntoFiveTriangles) {
    VertexPool pool;
    Batches batches;
    auto pentagon = pool.ring({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}});
    auto quad = pool.ring({{5, 0, 0}, {6, 0, 0}, {6, 0, 1}, {5, 0, 1}});
    batches.add(scenetest::polygonOf(pentagon));
    batches.add(scenetest::polygonOf(quad));
    batches.build();
    ASSERT_EQ(batches.kinds(), "P5");
    auto* group = static_cast<BagPolyGroupRenderElement*>(batches.out.data[0].batch());
    EXPECT_EQ(group->faceNormals.count, 5);
    auto index = [&](BagVertex* v) { return batches.map.find(BagVertexKey(v, nullptr, v->normal)); };
    const int fans[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(group->triangles.index(j, k), index(pentagon[static_cast<std::size_t>(fans[j][k])])) << j;
    EXPECT_EQ(group->triangles.index(4, 2), index(quad[3]));
    EXPECT_EQ(group->faceNormals.data[0], BtPoint(0, 0, 1));
    EXPECT_EQ(group->faceNormals.data[4], BtPoint(0, -1, 0));
    EXPECT_FALSE(group->isTextured());
    EXPECT_FALSE(group->needsNormalArrayFlat());
}

TEST(RenderElements, TriangleIndicesNarrowOnlyWhileEveryIndexFits) {
    struct Case {
        long long limit;
        int largest;
        bool narrow;
    };
    for (const Case& c :
         {Case{3, 2, true}, Case{65536, 65535, true}, Case{65537, 65536, false}, Case{1LL << 40, 2147483647, false}}) {
        BagTriangleIndexList list;
        list.allocate(2, c.limit);
        EXPECT_EQ(list.isNarrow(), c.narrow) << c.limit;
        EXPECT_TRUE(list.add(0, 1, c.largest));
        EXPECT_TRUE(list.add(c.largest, 0, 1));
        EXPECT_FALSE(list.add(0, 0, 0));  // full
        EXPECT_EQ(list.handedOut(), 2);
        EXPECT_EQ(list.index(0, 2), c.largest) << c.limit;
        EXPECT_EQ(list.index(1, 0), c.largest) << c.limit;
        EXPECT_EQ(list.index(1, 2), 1);
        // Triangle 1 starts three indices after triangle 0, in the width GL is told.
        const std::ptrdiff_t width = c.narrow ? 2 : 4;
        EXPECT_EQ(static_cast<const char*>(list.start(1)) - static_cast<const char*>(list.start(0)), 3 * width);
    }
}

// Without a limit the list starts narrow and widens at the first index that does not fit,
// keeping what it handed out; a limit that proves wrong widens the same way.
TEST(RenderElements, TriangleIndicesWidenAtTheFirstIndexThatDoesNotFit) {
    struct Case {
        long long limit;  // 0: the form without a limit
        int big;
        bool narrowAtEnd;
    };
    for (const Case& c : {Case{0, 65535, true}, Case{0, 65536, false}, Case{0, 2147483647, false}, Case{0, -1, false},
                          Case{10, 70000, false}}) {
        SCOPED_TRACE(c.big);
        BagTriangleIndexList list;
        if (c.limit)
            list.allocate(3, c.limit);
        else
            list.allocate(3);
        EXPECT_TRUE(list.isNarrow());
        EXPECT_EQ(list.triangleCount, 3);
        EXPECT_EQ(list.capacity, 9);
        EXPECT_TRUE(list.add(0, 1, 2));
        EXPECT_TRUE(list.add(3, c.big, 4));
        EXPECT_TRUE(list.add(5, 6, 7));
        EXPECT_FALSE(list.add(0, 0, 0));
        EXPECT_EQ(list.isNarrow(), c.narrowAtEnd);
        const int expected[3][3] = {{0, 1, 2}, {3, c.big, 4}, {5, 6, 7}};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(list.index(j, k), expected[j][k]) << j << k;
        const std::ptrdiff_t width = c.narrowAtEnd ? 2 : 4;
        EXPECT_EQ(static_cast<const char*>(list.start(2)) - static_cast<const char*>(list.start(0)), 6 * width);
    }
}

// `used` and `capacity` are public: after a caller edits them, adding and the count of
// triangles handed out stay inside the block of indices allocated.
TEST(RenderElements, TriangleIndicesStayInTheirBlockAfterTheCountsAreEdited) {
    struct Case {
        const char* edit;
        int used, capacity;  // set by hand after one triangle went in
        bool addFits;        // whether one more triangle can still go in
        int handedOut;
    } cases[] = {
        {"capacity raised", 3, 300, true, 1},
        {"used raised past the block", 600, 6, false, 2},
        {"both raised", 600, 900, false, 2},
        {"used negative", -3, 6, false, 0},
        {"used at the block's end", 6, 6, false, 2},
        {"used mid-triangle", 4, 6, false, 1},
    };
    for (const Case& c : cases) {
        for (int big : {7, 70000}) {  // narrow, and widened by the add
            SCOPED_TRACE(c.edit);
            BagTriangleIndexList list;
            list.allocate(2);
            ASSERT_TRUE(list.add(0, 1, 2));
            list.used = c.used;
            list.capacity = c.capacity;
            EXPECT_EQ(list.add(3, big, 5), c.addFits);
            EXPECT_EQ(list.handedOut(), c.handedOut + (c.addFits ? 1 : 0));
            EXPECT_FALSE(list.add(6, 7, 8) && list.add(6, 7, 8)) << "never a third triangle in a block of two";
            EXPECT_LE(list.handedOut(), 2);
            EXPECT_EQ(list.index(0, 2), 2);
        }
    }
}

TEST(RenderElements, TexturedRunsSplitByTransparentTexels) {
    BagMaterial m;
    VertexPool pool;
    Batches batches;
    const bool flags[] = {false, true, true, false};
    float x = 0;
    for (bool flag : flags) {
        auto p = std::make_unique<BagTexturedPolygon>(*scenetest::polygonOf(triangle(pool, x += 2), &m));
        const BagTexCoord coords[] = {{0, 0}, {1, 0}, {0, 1}};
        p->setTextureCoords(coords, 3);
        p->hasTransparentTexels = flag;
        batches.add(std::move(p));
    }
    batches.add(scenetest::polygonOf(triangle(pool, x += 2), &m));
    batches.build(1);
    EXPECT_EQ(batches.kinds(), "T1 T2 P1 T1");
    for (int i = 0; i < batches.out.count; ++i) EXPECT_EQ(batches.out.data[i].transparent(), 1);
    EXPECT_TRUE(batches.out.data[0].isTextured());
}

TEST(RenderElements, ElementsWithEffectsAndOtherKindsGoAlone) {
    BagMaterial m;
    VertexPool pool;
    Batches batches;
    batches.add(scenetest::polygonOf(triangle(pool, 0), &m));
    auto moving = triangle(pool, 2);
    moving[0]->addEffect(new BagVertexFlexEffect(0.5f));
    BagPolygon* withEffects = batches.add(scenetest::polygonOf(moving, &m));
    batches.add(scenetest::polygonOf(triangle(pool, 4), &m));
    auto line = std::make_unique<BagLine>();
    line->setVertices(scenetest::toArray(triangle(pool, 6)));
    batches.add(std::move(line));
    batches.add(scenetest::stripOf(pool.ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}})));
    batches.build();
    // The run of the first and third polygon is not broken by the others.
    EXPECT_EQ(batches.kinds(), "B B S P2");
    // Drawn by itself from a slot that holds the element, not an object of its own.
    const BagRenderEntry& single = batches.out.data[0];
    EXPECT_EQ(single.batch(), nullptr);
    EXPECT_EQ(single.element(), withEffects);
    EXPECT_EQ(single.element()->material, &m);
    EXPECT_EQ(single.kind(), Bag_BodyRenderElement::Basic);
    EXPECT_EQ(single.transparent(), 0);
    const BagRenderEntry seeThrough(withEffects, 1);
    EXPECT_EQ(seeThrough.element(), withEffects);
    EXPECT_EQ(seeThrough.transparent(), 1);
    EXPECT_FALSE(single.isTextured());
    EXPECT_FALSE(single.needsNormalArrayFlat());
}

TEST(RenderElements, StripIndicesWithAndWithoutSwaps) {
    VertexPool pool;
    auto vertices = pool.ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    for (int swapped = 0; swapped < 2; ++swapped) {
        Batches batches;
        BagTMesh* mesh = batches.add(scenetest::stripOf(vertices, {0, 0, 0, swapped, 0}));
        batches.build();
        ASSERT_EQ(batches.kinds(), "S");
        auto* strip = static_cast<BagTMeshRenderElement*>(batches.out.data[0].batch());
        EXPECT_TRUE(strip->needsNormalArrayFlat());
        auto smooth = [&](int i) {
            return batches.map.find(BagVertexKey(vertices[static_cast<std::size_t>(i)], nullptr,
                                                 vertices[static_cast<std::size_t>(i)]->normal));
        };
        auto flat = [&](int i) {
            return batches.map.find(BagVertexKey(vertices[static_cast<std::size_t>(i)], nullptr, mesh->normals[i]));
        };
        std::vector<int> order =
            swapped ? std::vector<int>{0, 1, 2, 2, 1, 3, 3, 1, 4} : std::vector<int>{0, 1, 2, 3, 4};
        EXPECT_EQ(strip->asTriangles, swapped == 1);
        ASSERT_EQ(strip->count, static_cast<int>(order.size()));
        for (std::size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(strip->smoothIndices[static_cast<int>(k)], smooth(order[k])) << k;
            EXPECT_EQ(strip->flatIndices[static_cast<int>(k)], flat(order[k])) << k;
        }
        BagTMeshRenderElement copy(*strip);
        EXPECT_EQ(copy.count, strip->count);
        EXPECT_NE(copy.smoothIndices.get(), strip->smoothIndices.get());
        EXPECT_EQ(copy.smoothIndices[2], strip->smoothIndices[2]);
    }
}

TEST(RenderElements, KeysMissingFromTheMapDrawNothing) {
    VertexPool pool;
    auto polygon = scenetest::polygonOf(triangle(pool, 0));
    auto mesh = scenetest::stripOf(triangle(pool, 3));
    BagVertexIndexMap empty;
    BagPolyGroupRenderElement group(0);
    BagPolygon* run[] = {polygon.get()};
    group.build(empty, run, 1);
    EXPECT_EQ(group.triangles.handedOut(), 0);
    EXPECT_EQ(group.faceNormals.count, 0);
    BagTMeshRenderElement strip(mesh.get(), 0);
    strip.build(empty);
    EXPECT_EQ(strip.count, 0);
}

TEST(VertexIndexMap, IndicesInFirstInsertionOrderByVertexPairAndNormal) {
    VertexPool pool;
    BagVertex* v = pool.at(1, 2, 3);
    BagVertex* w = pool.at(1, 2, 3);
    const BagTexCoord pair{0.5f, 0.25f};
    BagVertexIndexMap map;
    EXPECT_EQ(map.insert(BagVertexKey(v, nullptr, BtPoint(0, 0, 1))), 0);
    EXPECT_EQ(map.insert(BagVertexKey(w, nullptr, BtPoint(0, 0, 1))), 1);  // another vertex
    EXPECT_EQ(map.insert(BagVertexKey(v, &pair, BtPoint(0, 0, 1))), 2);    // with a pair
    EXPECT_EQ(map.insert(BagVertexKey(v, nullptr, BtPoint(0, 1, 0))), 3);  // another normal
    EXPECT_EQ(map.insert(BagVertexKey(v, nullptr, BtPoint(0, 0, 1))), 0);
    const BagTexCoord zero{0, 0};
    EXPECT_EQ(map.find(BagVertexKey(v, &zero, BtPoint(0, 0, 1))), -1);  // (0, 0) is not "none"
    EXPECT_EQ(map.count(), 4);
    BtArray<float> positions, normals, coords;
    map.fillArrays(positions, normals, coords);
    ASSERT_EQ(positions.count, 12);
    EXPECT_EQ(positions.data[3 * 2 + 2], 3.0f);
    EXPECT_EQ(normals.data[3 * 3 + 1], 1.0f);
    EXPECT_EQ(coords.data[2 * 2], 0.5f);
}

TEST(VertexIndexMap, ManyKeysInAnyOrderKeepTheirFirstIndex) {
    // Thousands of vertices, each met with two normals and with and without a pair, in a
    // shuffled order: every look-up agrees with a plain map of first insertions, keys never
    // inserted are not found, and a cleared map starts again from 0.
    VertexPool pool;
    std::vector<BagVertex*> vertices;
    for (int i = 0; i < 3000; ++i) vertices.push_back(pool.at(static_cast<float>(i), 0, 0));
    const BagTexCoord pair{0.5f, 0.25f};
    struct Use {
        int vertex, variant;  // variant: bit 0 the other normal, bit 1 the pair
    };
    std::vector<Use> uses;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3000; ++i) uses.push_back({i, (i * 7 + round) % 4});
    std::mt19937 random(5);
    std::shuffle(uses.begin(), uses.end(), random);
    auto keyOf = [&](const Use& u) {
        return BagVertexKey(vertices[static_cast<std::size_t>(u.vertex)], (u.variant & 2) ? &pair : nullptr,
                            (u.variant & 1) ? BtPoint(0, 1, 0) : BtPoint(0, 0, 1));
    };
    BagVertexIndexMap map;
    std::map<std::pair<int, int>, int> expected;
    for (const Use& u : uses) {
        auto [it, added] = expected.try_emplace({u.vertex, u.variant}, static_cast<int>(expected.size()));
        ASSERT_EQ(map.insert(keyOf(u)), it->second) << u.vertex << " " << u.variant;
        ASSERT_EQ(map.find(keyOf(u)), it->second);
        // The same vertex under a variant it never has.
        EXPECT_EQ(map.find(BagVertexKey(vertices[static_cast<std::size_t>(u.vertex)], nullptr, BtPoint(1, 0, 0))), -1);
    }
    EXPECT_EQ(map.count(), static_cast<int>(expected.size()));
    for (const auto& [use, index] : expected) EXPECT_EQ(map.find(keyOf({use.first, use.second})), index);
    // Released look-ups keep the count the arrays were sized by; clear starts afresh.
    const int filled = map.count();
    map.releaseLookups();
    EXPECT_EQ(map.count(), filled);
    EXPECT_EQ(map.find(keyOf(uses[0])), -1);
    map.clear();
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.find(keyOf(uses[0])), -1);
    EXPECT_EQ(map.insert(keyOf(uses[1])), 0);
    EXPECT_EQ(map.count(), 1);
}

// The batches formed with the notes the table kept equal those formed by asking the map and
// the elements again, on a list that mixes every path: runs of two materials, textured runs,
// a quad and a pentagon, elements with effects, a line, a strip and a missing element.
TEST(RenderElements, BatchesFromTableNotesEqualThoseFromLookUps) {
    BagMaterial a, b;
    VertexPool pool;
    std::vector<std::unique_ptr<Bag_BodyElement>> owned;
    std::vector<Bag_BodyElement*> list;
    auto add = [&](std::unique_ptr<Bag_BodyElement> e) {
        list.push_back(e.get());
        owned.push_back(std::move(e));
    };
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    auto textured = [&](std::vector<BagVertex*> ring, BagMaterial* m, bool flag) {
        auto p = std::make_unique<BagTexturedPolygon>(*scenetest::polygonOf(ring, m));
        p->setTextureCoords(coords, static_cast<int>(ring.size()));
        p->hasTransparentTexels = flag;
        return p;
    };
    auto shared = triangle(pool, 0);  // met again by later elements, with other pairs too
    add(scenetest::polygonOf(shared, &a));
    add(scenetest::polygonOf(pool.ring({{5, 0, 0}, {6, 0, 0}, {6, 0, 1}, {5, 0, 1}}), &a));
    add(textured(shared, &a, false));
    add(textured(triangle(pool, 2), &a, true));
    auto moving = triangle(pool, 4);
    moving[1]->addEffect(new BagVertexFlexEffect(0.5f));
    add(scenetest::polygonOf(moving, &b));
    list.push_back(nullptr);
    add(scenetest::polygonOf(pool.ring({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}), &b));
    add(scenetest::stripOf(pool.ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}})));
    auto line = std::make_unique<BagLine>();
    line->setVertices(scenetest::toArray(triangle(pool, 6)));
    add(std::move(line));
    add(scenetest::polygonOf({shared[2], shared[1], moving[0]}, &b));
    add(textured(triangle(pool, 8), &b, false));
    add(scenetest::polygonOf(shared, &a));

    auto describe = [&](bool withNotes) {
        BagVertexIndexMap map;
        BagVertexTableNotes notes;
        const int n = static_cast<int>(list.size());
        BagBuildVertexTable(list.data(), n, map, withNotes ? &notes : nullptr);
        BtArray<BagRenderEntry> out;
        BagAppendRenderElements(list.data(), n, 0, map, out, withNotes ? &notes : nullptr);
        std::string s;
        for (int i = 0; i < out.count; ++i) {
            const BagRenderEntry& entry = out.data[i];
            s += "\n" + std::to_string(entry.kind()) + " " + std::to_string(entry.transparent());
            if (entry.element())
                s += " element " + std::to_string(std::find(list.begin(), list.end(), entry.element()) - list.begin());
            const Bag_BodyRenderElement* r = entry.batch();
            if (r && (r->kind == Bag_BodyRenderElement::PolyGroup || r->kind == Bag_BodyRenderElement::TPolyGroup)) {
                auto* g = static_cast<const BagPolyGroupRenderElement*>(r);
                for (int t = 0; t < g->triangles.handedOut(); ++t) {
                    s += " (";
                    for (int k = 0; k < 3; ++k) s += std::to_string(g->triangles.index(t, k)) + " ";
                    const BtPoint& f = g->faceNormals.data[t];
                    s += std::to_string(f.x) + " " + std::to_string(f.y) + " " + std::to_string(f.z) + ")";
                }
            }
        }
        for (int i = 0; i < out.count; ++i) out.data[i].release();
        return s;
    };
    const std::string expected = describe(false);
    EXPECT_EQ(describe(true), expected);
    EXPECT_NE(expected.find(" element "), std::string::npos);
}

}  // namespace

namespace {

std::uint32_t floatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

// The whole table a body fills, pinned against a plain list of first insertions compared by
// float bits: plain and textured polygons over one vertex, strips with their strip normals,
// NaN and ±0 normals and pairs, a ring repeating a vertex, elements with effects and a
// missing element. The indexes, the three arrays (bit for bit) and the corner notes match.
TEST(VertexIndexMap, BodyTableEqualsFirstInsertionsByBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VertexPool pool;
    std::vector<BagVertex*> v;
    for (int i = 0; i < 12; ++i) v.push_back(pool.at(static_cast<float>(i), static_cast<float>(i % 3), -0.0f));
    v[0]->normal = BtPoint(0, 0, 1);
    v[1]->normal = BtPoint(nan, 0, 0);
    v[2]->normal = BtPoint(-0.0f, 0, 1);
    v[3]->normal = BtPoint(0.0f, 0, 1);
    v[4]->normal = BtPoint(0, -0.0f, -1);
    v[6]->normal = BtPoint(nan, nan, nan);
    BagVertex* moving = pool.at(9, 9, 9);
    moving->addEffect(new BagVertexFlexEffect(0.5f));

    std::vector<std::unique_ptr<Bag_BodyElement>> owned;
    std::vector<Bag_BodyElement*> list;
    auto add = [&](std::unique_ptr<Bag_BodyElement> e) {
        list.push_back(e.get());
        owned.push_back(std::move(e));
    };
    const BagTexCoord pairs[] = {{0, 0}, {-0.0f, 0}, {nan, 1}, {0.5f, 0.25f}, {0, 0}};
    auto textured = [&](const std::vector<BagVertex*>& ring, int first) {
        auto p = std::make_unique<BagTexturedPolygon>(*scenetest::polygonOf(ring));
        std::vector<BagTexCoord> c;
        for (std::size_t i = 0; i < ring.size(); ++i) c.push_back(pairs[(static_cast<std::size_t>(first) + i) % 5]);
        p->setTextureCoords(c.data(), static_cast<int>(c.size()));
        return p;
    };
    add(scenetest::polygonOf({v[0], v[1], v[2]}));
    add(textured({v[0], v[1], v[2]}, 0));
    add(scenetest::polygonOf({v[2], v[3], v[4], v[3]}));  // a repeated vertex
    add(scenetest::polygonOf({v[0], moving, v[5]}));      // effects: no keys
    list.push_back(nullptr);
    auto strip = scenetest::stripOf({v[5], v[6], v[7], v[8], v[1]});
    strip->normals[0] = BtPoint(0, 0, -0.0f);
    strip->normals[2] = v[7]->normal;  // the strip normal equals the vertex's own
    strip->normals[3] = BtPoint(nan, 0, 0);
    add(std::move(strip));
    auto texturedStrip = std::make_unique<BagTexturedTMesh>(*scenetest::stripOf({v[9], v[10], v[0], v[11]}));
    const BagTexCoord stripPairs[] = {{0, 0}, {1, 0}, {0, 0}, {-0.0f, 1}};
    texturedStrip->setTextureCoords(stripPairs, 4);
    add(std::move(texturedStrip));
    add(textured({v[3], v[2], v[9], v[10]}, 2));
    add(scenetest::polygonOf({v[11], v[7], v[0]}));

    // The reference: every key a body puts in, in element order, searched by bits.
    struct Key {
        const BagVertex* vertex;
        bool hasPair;
        BagTexCoord pair;
        BtPoint normal;
    };
    auto same = [](const Key& a, const Key& b) {
        return a.vertex == b.vertex && a.hasPair == b.hasPair &&
               (!a.hasPair ||
                (floatBits(a.pair.u) == floatBits(b.pair.u) && floatBits(a.pair.v) == floatBits(b.pair.v))) &&
               floatBits(a.normal.x) == floatBits(b.normal.x) && floatBits(a.normal.y) == floatBits(b.normal.y) &&
               floatBits(a.normal.z) == floatBits(b.normal.z);
    };
    std::vector<Key> keys;
    std::vector<int> corners;
    auto put = [&](const Key& k) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (same(keys[i], k)) return static_cast<int>(i);
        keys.push_back(k);
        return static_cast<int>(keys.size() - 1);
    };
    for (Bag_BodyElement* e : list) {
        if (!e || e->hasVertexEffects()) continue;
        auto* ring = static_cast<Bag_VertexListElement*>(e);
        const BagTexCoord* c = nullptr;
        if (e->kind == Bag_BodyElement::TexturedPolygon) c = static_cast<BagTexturedPolygon*>(e)->textureCoords.get();
        if (e->kind == Bag_BodyElement::TexturedTMesh) c = static_cast<BagTexturedTMesh*>(e)->textureCoords.get();
        const bool isStrip = e->kind == Bag_BodyElement::TMesh || e->kind == Bag_BodyElement::TexturedTMesh;
        for (int i = 0; i < ring->vertexCount(); ++i) {
            const BagVertex* x = ring->vertices[i];
            const BagTexCoord pair = c ? c[i] : BagTexCoord();
            const int index = put({x, c != nullptr, pair, x->normal});
            if (!isStrip) corners.push_back(index);
            if (isStrip) put({x, c != nullptr, pair, static_cast<BagTMesh*>(e)->normals[i]});
        }
    }

    BagVertexIndexMap map;
    map.reserve(static_cast<int>(v.size()));
    BagVertexTableNotes notes;
    BagBuildVertexTable(list.data(), static_cast<int>(list.size()), map, &notes);
    ASSERT_EQ(map.count(), static_cast<int>(keys.size()));
    EXPECT_EQ(notes.corners, corners);
    EXPECT_TRUE(notes.strips);
    EXPECT_TRUE(map.hasTexturedKeys());
    EXPECT_EQ(notes.effects, (std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 0, 0}));
    const std::size_t n = keys.size();
    std::vector<float> positions(3 * n), normals(3 * n), coords(2 * n);
    map.fillArrays(positions.data(), normals.data(), coords.data());
    for (std::size_t i = 0; i < n; ++i) {
        const Key& k = keys[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(map.find(BagVertexKey(k.vertex, k.hasPair ? &k.pair : nullptr, k.normal)), static_cast<int>(i));
        const float want[] = {k.vertex->x, k.vertex->y, k.vertex->z, k.normal.x,
                              k.normal.y,  k.normal.z,  k.pair.u,    k.pair.v};
        const float got[] = {positions[3 * i],   positions[3 * i + 1], positions[3 * i + 2], normals[3 * i],
                             normals[3 * i + 1], normals[3 * i + 2],   coords[2 * i],        coords[2 * i + 1]};
        for (int j = 0; j < 8; ++j) EXPECT_EQ(floatBits(got[j]), floatBits(want[j])) << j;
    }
    // Keys never put in are not found, the ±0 and NaN neighbours of those that are included.
    EXPECT_EQ(map.find(BagVertexKey(v[2], nullptr, BtPoint(0.0f, 0, 1))), -1);
    EXPECT_EQ(map.find(BagVertexKey(v[3], nullptr, BtPoint(-0.0f, 0, 1))), -1);
    EXPECT_EQ(map.find(BagVertexKey(v[0], &pairs[1], v[0]->normal)), -1);
    EXPECT_EQ(map.find(BagVertexKey(moving, nullptr, moving->normal)), -1);
    EXPECT_EQ(map.find(BagVertexKey(v[1], nullptr, BtPoint(-nan, 0, 0))), -1);
    // A normal changed after its key went in is another key.
    const int before = map.count();
    v[0]->normal = BtPoint(1, 0, 0);
    EXPECT_EQ(map.insert(BagVertexKey(v[0], nullptr, v[0]->normal)), before);
    EXPECT_EQ(map.insert(BagVertexKey(v[0], nullptr, BtPoint(0, 0, 1))), 0);
}

// The fan count a caller passes only sizes the list: 0, too low or too high, the group
// holds every fan triangle with its own polygon's face normal (a count of 0 wrote before the
// normals' block, and a low one gave the last triangle kept a later polygon's normal).
TEST(RenderElements, GroupsHoldEveryFanWhateverCountTheCallerPasses) {
    VertexPool pool;
    Batches batches;
    BagMaterial m;
    auto pentagon = pool.ring({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}});
    auto quad = pool.ring({{5, 0, 0}, {6, 0, 0}, {6, 0, 1}, {5, 0, 1}});
    BagPolygon* plain[] = {batches.add(scenetest::polygonOf(pentagon, &m)), batches.add(scenetest::polygonOf(quad, &m))};
    BagTexturedPolygon* textured[2];
    for (int i = 0; i < 2; ++i) {
        auto t = std::make_unique<BagTexturedPolygon>(*plain[i]);
        const BagTexCoord coords[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
        t->setTextureCoords(coords, t->vertexCount());
        textured[i] = batches.add(std::move(t));
    }
    batches.build();
    BagPolyGroupRenderElement reference(0);
    reference.build(batches.map, plain, 2);
    ASSERT_EQ(reference.triangles.handedOut(), 5);
    BagTPolyGroupRenderElement texturedReference(0);
    texturedReference.build(batches.map, textured, 2);
    ASSERT_EQ(texturedReference.triangles.handedOut(), 5);
    std::vector<int> corners;
    std::vector<BtPoint> normals;
    for (int j = 0; j < 5; ++j) {
        for (int k = 0; k < 3; ++k) corners.push_back(reference.triangles.index(j, k));
        normals.push_back(reference.faceNormals.data[j]);
    }
    auto expectAsReference = [](const BagPolyGroupRenderElement& group, const BagPolyGroupRenderElement& want) {
        ASSERT_EQ(group.triangles.handedOut(), 5);
        ASSERT_EQ(group.faceNormals.count, 5);
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(group.triangles.index(j, k), want.triangles.index(j, k)) << j;
            EXPECT_EQ(group.faceNormals.data[j], want.faceNormals.data[j]) << j;
        }
    };
    for (int count : {0, 1, 3, 4, 5, 9}) {
        SCOPED_TRACE(count);
        BagPolyGroupRenderElement group(0);
        group.build(batches.map, plain, 2, nullptr, count);
        expectAsReference(group, reference);
        EXPECT_EQ(group.faceNormals.data[2], BtPoint(0, 0, 1));  // the pentagon's last fan
        BagTPolyGroupRenderElement texturedGroup(0);
        texturedGroup.build(batches.map, textured, 2, nullptr, count);
        expectAsReference(texturedGroup, texturedReference);
        BagPolyGroupRenderElement formed(0);
        formed.buildFormed(batches.map.count(), &m, corners.data(), normals.data(), 5, count);
        expectAsReference(formed, reference);
        EXPECT_EQ(formed.material, &m);
    }
}

namespace strip_count_edits {

// A strip's count is public: raised by hand past the indices build() made, or lowered, a
// copy takes the indices that are drawn, min(count, built), and reads nothing past them (run
// under valgrind or the address sanitizer to see the reads); build() gives the count back.
TEST(RenderElements, AStripCountEditedByHandIsCopiedWithinItsIndices) {
    VertexPool pool;
    auto vertices = pool.ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    struct Case {
        int edited;
        int copied;
    } cases[] = {{4000, 5}, {5, 5}, {2, 2}, {0, 0}, {-7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited);
        Batches batches;
        batches.add(scenetest::stripOf(vertices, {0, 0, 0, 0, 0}));
        batches.build();
        auto* strip = static_cast<BagTMeshRenderElement*>(batches.out.data[0].batch());
        ASSERT_EQ(strip->count, 5);
        strip->count = c.edited;
        BagTMeshRenderElement copy(*strip);
        EXPECT_EQ(copy.count, c.edited);
        BagTMeshRenderElement assigned(strip->mesh, 0);
        assigned = copy;
        for (const BagTMeshRenderElement* e : {&copy, &assigned}) {
            if (c.copied == 0) {
                EXPECT_EQ(e->smoothIndices.get(), nullptr);
                EXPECT_EQ(e->flatIndices.get(), nullptr);
                continue;
            }
            ASSERT_NE(e->smoothIndices.get(), nullptr);
            ASSERT_NE(e->flatIndices.get(), nullptr);
            for (int i = 0; i < c.copied; ++i) {
                EXPECT_EQ(e->smoothIndices[i], strip->smoothIndices[i]) << i;
                EXPECT_EQ(e->flatIndices[i], strip->flatIndices[i]) << i;
            }
        }
        strip->build(batches.map);
        EXPECT_EQ(strip->count, 5);
    }
}

// Index blocks replaced by hand with smaller ones, the count lowered to match: the copy
// reads only those (valgrind showed reads past the blocks of 3 before).
TEST(RenderElements, AStripWithIndexBlocksReplacedByHandIsCopiedWithinThem) {
    VertexPool pool;
    auto vertices = pool.ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    Batches batches;
    batches.add(scenetest::stripOf(vertices, {0, 0, 0, 0, 0}));
    batches.build();
    auto* strip = static_cast<BagTMeshRenderElement*>(batches.out.data[0].batch());
    ASSERT_EQ(strip->count, 5);
    strip->smoothIndices.reset(new int[3]{0, 1, 2});
    strip->flatIndices.reset(new int[3]{2, 1, 0});
    strip->count = 3;
    BagTMeshRenderElement copy(*strip);
    ASSERT_EQ(copy.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.smoothIndices[i], i);
        EXPECT_EQ(copy.flatIndices[i], 2 - i);
    }
    // Raising the copy's count by hand takes no draw or later copy past what it holds.
    copy.count = 5;
    BagTMeshRenderElement again(copy);
    EXPECT_EQ(again.smoothIndices[2], 2);
}

}  // namespace strip_count_edits
