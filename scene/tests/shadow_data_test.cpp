// Shadow volume data: faces of polygons and strips, edge pairing, groups (a closed cube,
// an open one, disjoint pieces, a large grid without recursion), lit and silhouette flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/body.h"
#include "scene/bone.h"
#include "scene/line.h"
#include "scene/polygon.h"
#include "scene/shadow_data.h"
#include "scene/tests/element_support.h"
#include "scene/triangle_strip.h"
#include "scene/vertex_effect.h"

namespace {

using scenetest::VertexPool;

// Elements owned by the test, handed to the shadow data as a body's used elements.
struct Elements {
    std::vector<std::unique_ptr<Bag_BodyElement>> owned;
    std::vector<Bag_BodyElement*> list;
    void add(std::unique_ptr<Bag_BodyElement> e) {
        list.push_back(e.get());
        owned.push_back(std::move(e));
    }
    void build(BagBodyShadow& shadow) const {
        shadow.addElements(list.data(), static_cast<int>(list.size()));
        shadow.pairEdges();
        shadow.buildGroups();
    }
};

// The six quads of the unit cube, wound outward, sharing the eight corners.
void addCube(VertexPool& pool, Elements& elements, bool withoutTop = false) {
    BagVertex* c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = pool.at(static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), static_cast<float>(i >> 2));
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        if (withoutTop && f == 1) continue;
        elements.add(scenetest::polygonOf({c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]}));
    }
}

int pairedEdges(const BagBodyShadow& shadow) {
    int n = 0;
    for (const BagShadowEdge& e : shadow.edges()) n += e.neighbour ? 1 : 0;
    return n;
}

int openEdges(const BagBodyShadow& shadow) {
    int n = 0;
    for (const BagShadowEdge& e : shadow.edges()) n += e.neighbour ? 0 : (e.silhouette ? 1 : 100);
    return n;
}

TEST(ShadowData, ClosedCubeIsOneClosedGroup) {
    VertexPool pool;
    Elements elements;
    addCube(pool, elements);
    BagBodyShadow shadow;
    elements.build(shadow);
    ASSERT_EQ(shadow.faces.size(), 6u);
    EXPECT_EQ(pairedEdges(shadow), 24);
    ASSERT_EQ(shadow.groups.size(), 1u);
    EXPECT_TRUE(shadow.groups[0].closed);
    EXPECT_TRUE(shadow.groups[0].isStatic);
    EXPECT_EQ(shadow.groups[0].faces.size(), 6u);
    for (const BagShadowEdge& e : shadow.edges()) EXPECT_FALSE(e.silhouette);
    EXPECT_EQ(shadow.lightPosition.w, -1.0f);
}

// The body form takes the body's used elements, as the body's own shadow build does: the
// cube's quads, not its line nor the spare slots after the used count.
TEST(ShadowData, BodyFormTakesTheUsedElements) {
    VertexPool pool;
    Elements elements;
    addCube(pool, elements);
    BagBody body;
    for (std::unique_ptr<Bag_BodyElement>& e : elements.owned) body.addElement(e.release());
    auto line = std::make_unique<BagLine>();
    BtArray<BagVertex*> ends;
    ends.append(pool.at(0, 0, 0));
    ends.append(pool.at(5, 5, 5));
    line->setVertices(ends);
    body.addElement(line.release());
    ASSERT_GT(body.elements.count, body.usedElementCount);

    BagBodyShadow shadow;
    shadow.addElements(body);
    shadow.pairEdges();
    shadow.buildGroups();
    EXPECT_EQ(shadow.faces.size(), 6u);
    EXPECT_EQ(pairedEdges(shadow), 24);
    ASSERT_EQ(shadow.groups.size(), 1u);
    EXPECT_TRUE(shadow.groups[0].closed);

    body.buildShadows();
    ASSERT_NE(body.shadows, nullptr);
    EXPECT_EQ(body.shadows->faces.size(), 6u);
    EXPECT_EQ(pairedEdges(*body.shadows), 24);
}

TEST(ShadowData, OpenCubeHasFourOpenEdges) {
    VertexPool pool;
    Elements elements;
    addCube(pool, elements, true);
    BagBodyShadow shadow;
    elements.build(shadow);
    EXPECT_EQ(openEdges(shadow), 4);  // each open edge also marked a silhouette
    EXPECT_EQ(pairedEdges(shadow), 16);
    ASSERT_EQ(shadow.groups.size(), 1u);
    EXPECT_FALSE(shadow.groups[0].closed);
}

TEST(ShadowData, PiecesAndKinds) {
    struct Case {
        const char* name;
        std::size_t faces, groups;
        int paired;
    };
    // Two disjoint triangles; a 4-vertex strip; bones and lines only; a line polygon.
    auto make = [](int which, VertexPool& pool, Elements& elements) {
        switch (which) {
            case 0:
                elements.add(scenetest::polygonOf(pool.ring({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
                elements.add(scenetest::polygonOf(pool.ring({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}})));
                break;
            case 1:
                elements.add(scenetest::stripOf(pool.ring({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}})));
                break;
            case 2: {
                auto bone = std::make_unique<BagBone>(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
                bone->rebuildGeometry();
                elements.add(std::move(bone));
                auto line = std::make_unique<BagLine>();
                line->setVertices(scenetest::toArray(pool.ring({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})));
                elements.add(std::move(line));
                break;
            }
            default:
                elements.add(scenetest::polygonOf(pool.ring({{0, 0, 0}, {1, 0, 0}})));
                break;
        }
    };
    const Case cases[] = {
        {"two triangles", 2, 2, 0},
        {"strip of four", 2, 1, 2},
        {"bones and lines", 0, 0, 0},
        {"two-vertex polygon", 0, 0, 0},
    };
    for (int i = 0; i < 4; ++i) {
        VertexPool pool;
        Elements elements;
        make(i, pool, elements);
        BagBodyShadow shadow;
        elements.build(shadow);
        EXPECT_EQ(shadow.faces.size(), cases[i].faces) << cases[i].name;
        EXPECT_EQ(shadow.groups.size(), cases[i].groups) << cases[i].name;
        EXPECT_EQ(pairedEdges(shadow), cases[i].paired) << cases[i].name;
    }
}

TEST(ShadowData, EdgesPairOnlyOnceAndOnlyWithOppositeWinding) {
    VertexPool pool;
    auto c = pool.ring({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}});
    // Three faces on the edge 0-1: the first two (opposite windings) pair, the third stays
    // open; a fourth wound the same way as the first pairs with nothing.
    Elements elements;
    elements.add(scenetest::polygonOf({c[0], c[1], c[2]}));
    elements.add(scenetest::polygonOf({c[1], c[0], c[3]}));
    elements.add(scenetest::polygonOf({c[1], c[0], c[4]}));
    BagBodyShadow shadow;
    elements.build(shadow);
    EXPECT_EQ(pairedEdges(shadow), 2);
    EXPECT_EQ(shadow.faces[0].edges[0].neighbour, &shadow.faces[1]);
    EXPECT_EQ(shadow.faces[1].edges[0].neighbour, &shadow.faces[0]);
    EXPECT_EQ(shadow.faces[2].edges[0].neighbour, nullptr);
    EXPECT_TRUE(shadow.faces[2].edges[0].silhouette);
    ASSERT_EQ(shadow.groups.size(), 2u);
    EXPECT_EQ(shadow.groups[0].faces.size(), 2u);

    Elements same;
    same.add(scenetest::polygonOf({c[0], c[1], c[2]}));
    same.add(scenetest::polygonOf({c[0], c[1], c[3]}));
    BagBodyShadow unpaired;
    same.build(unpaired);
    EXPECT_EQ(pairedEdges(unpaired), 0);
    EXPECT_EQ(unpaired.groups.size(), 2u);
}

TEST(ShadowData, MovingVerticesHaveNoFixedNormal) {
    VertexPool pool;
    Elements elements;
    auto ring = pool.ring({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    elements.add(scenetest::polygonOf(ring));
    elements.add(scenetest::polygonOf(pool.ring({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}})));
    ring[1]->addEffect(new BagVertexFlexEffect(0.5f));
    BagBodyShadow shadow;
    elements.build(shadow);
    EXPECT_EQ(shadow.faces[0].fixedNormal, nullptr);
    EXPECT_EQ(shadow.faces[1].fixedNormal, &static_cast<BagPolygon*>(elements.list[1])->normal);
    ASSERT_EQ(shadow.groups.size(), 2u);
    EXPECT_FALSE(shadow.groups[0].isStatic);
    EXPECT_FALSE(shadow.groups[1].isStatic);

    // The groups follow the faces' fixed normals as they are when built again, set or
    // cleared by hand since.
    shadow.faces[0].fixedNormal = &static_cast<BagPolygon*>(elements.list[0])->normal;
    shadow.buildGroups();
    ASSERT_EQ(shadow.groups.size(), 2u);
    EXPECT_TRUE(shadow.groups[0].isStatic);
    EXPECT_TRUE(shadow.groups[1].isStatic);
    shadow.faces[1].fixedNormal = nullptr;
    shadow.buildGroups();
    EXPECT_FALSE(shadow.groups[0].isStatic);
    EXPECT_FALSE(shadow.groups[1].isStatic);
}

TEST(ShadowData, LitFlagsAndSilhouettes) {
    VertexPool pool;
    Elements elements;
    addCube(pool, elements);
    BagBodyShadow shadow;
    elements.build(shadow);
    // A point light above the cube lights the top face only; a directional light along +x
    // every face but the -x one (faces edge-on to it count as lit).
    struct Case {
        BtHomogenCoord light;
        unsigned litFaces;  // bit f for face f
    };
    const Case cases[] = {{{0.5f, 0.5f, 5.0f, 1.0f}, 0x02u}, {{1.0f, 0.0f, 0.0f, 0.0f}, 0x2fu}};
    for (const Case& c : cases) {
        for (BagShadowFace& f : shadow.faces) f.updateLit(c.light);
        for (BagShadowFace& f : shadow.faces) f.updateSilhouettes();
        int silhouettes = 0;
        for (std::size_t f = 0; f < shadow.faces.size(); ++f) {
            EXPECT_EQ(shadow.faces[f].lit, ((c.litFaces >> f) & 1u) != 0) << f;
            for (int e = 0; e < 4; ++e) silhouettes += shadow.faces[f].edges[e].silhouette ? 1 : 0;
        }
        EXPECT_EQ(silhouettes, 8);  // the four edges around the odd face, from both sides
    }
    // Only a change is reported.
    EXPECT_FALSE(shadow.faces[5].updateLit(cases[1].light));
    EXPECT_TRUE(shadow.faces[5].updateLit(BtHomogenCoord(-1, 0, 0, 0)));
}

// A face whose vertices move takes its side from its vertices: at every size a file can
// hold, and small far from the origin, a light in front lights it and one behind does not
// (float sums overflow to no number, vanish, or cancel and count every light as in front).
TEST(ShadowData, LitSideOfMovingFacesAtEverySize) {
    struct Case {
        const char* name;
        float size;
        float offset;
    };
    const Case cases[] = {
        {"unit", 1, 0},          {"1e-12", 1e-12f, 0}, {"1e-23", 1e-23f, 0},
        {"1e20", 1e20f, 0},      {"1e38", 1e38f, 0},   {"unit, 1e7 out", 1, 1e7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float o = c.offset, s = c.size;
        VertexPool pool;
        Elements elements;
        auto ring = pool.ring({{o, o, o}, {o + s, o, o}, {o, o + s, o}});
        ring[1]->addEffect(new BagVertexFlexEffect(0.5f));
        elements.add(scenetest::polygonOf(ring));
        BagBodyShadow shadow;
        elements.build(shadow);
        ASSERT_EQ(shadow.faces[0].fixedNormal, nullptr);
        BagShadowFace& face = shadow.faces[0];
        face.updateLit(BtHomogenCoord(0, 0, 1, 0));
        EXPECT_TRUE(face.lit) << "directional, in front";
        face.updateLit(BtHomogenCoord(0, 0, -1, 0));
        EXPECT_FALSE(face.lit) << "directional, behind";
        face.updateLit(BtHomogenCoord(o, o, o + s, 1));
        EXPECT_TRUE(face.lit) << "point, in front";
        face.updateLit(BtHomogenCoord(o, o, o - s, 1));
        EXPECT_FALSE(face.lit) << "point, behind";
    }
}

// A face's vertex count is public: raised by hand (with the normal then taken from the
// vertices), the lit test and the silhouettes walk only the corners the face was built
// with and answer as before; a negative count walks nothing.
TEST(ShadowData, FaceCountsEditedByHandStayInsideTheFace) {
    struct Case {
        const char* edit;
        int extra;   // added to every face's vertex count
        bool walks;  // the face's corners are still walked
    } cases[] = {{"one more", 1, true}, {"many more", 100000, true}, {"negative", -100, false}};
    const BtHomogenCoord light(1.0f, 0.0f, 0.0f, 0.0f);  // every face lit but the -x one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        VertexPool pool;
        Elements elements;
        addCube(pool, elements);
        BagBodyShadow shadow;
        elements.build(shadow);
        for (BagShadowFace& f : shadow.faces) {
            f.vertexCount += c.extra;
            f.fixedNormal = nullptr;
            f.lit = false;
        }
        for (BagShadowFace& f : shadow.faces) f.updateLit(light);
        for (BagShadowFace& f : shadow.faces) f.updateSilhouettes();
        int silhouettes = 0;
        for (std::size_t f = 0; f < shadow.faces.size(); ++f) {
            EXPECT_EQ(shadow.faces[f].lit, c.walks && ((0x2fu >> f) & 1u) != 0) << f;
            for (int e = 0; e < 4; ++e) silhouettes += shadow.faces[f].edges[e].silhouette ? 1 : 0;
        }
        if (c.walks) {
            EXPECT_EQ(silhouettes, 8);
        }
    }
}

TEST(ShadowData, DegenerateFacesCountAsLit) {
    VertexPool pool;
    Elements elements;
    auto ring = pool.ring({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    ring[0]->addEffect(new BagVertexFlexEffect(1.0f));  // no fixed normal: the Newell sum is used
    elements.add(scenetest::polygonOf(ring));
    elements.add(scenetest::polygonOf(pool.ring({{0, 0, 5}, {1, 1, 6}, {2, 2, 7}})));
    BagBodyShadow shadow;
    elements.build(shadow);
    for (const BtHomogenCoord& light :
         {BtHomogenCoord(0, 0, 9, 1), BtHomogenCoord(0, 0, -1, 0), BtHomogenCoord(-3, 2, 1, 1)}) {
        for (BagShadowFace& f : shadow.faces) {
            f.lit = false;
            f.updateLit(light);
            EXPECT_TRUE(f.lit);
        }
    }
}

TEST(ShadowData, LargeConnectedGridIsOneGroup) {
    // 200 000 triangles over a 317 × 317 grid of cells, flooded without deep recursion.
    const int cells = 317;
    VertexPool pool;
    std::vector<BagVertex*> grid;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) grid.push_back(pool.at(static_cast<float>(x), static_cast<float>(y), 0));
    auto at = [&](int x, int y) { return grid[static_cast<std::size_t>(y * (cells + 1) + x)]; };
    Elements elements;
    int triangles = 0;
    for (int y = 0; y < cells && triangles < 200000; ++y)
        for (int x = 0; x < cells && triangles < 200000; ++x) {
            elements.add(scenetest::polygonOf({at(x, y), at(x + 1, y), at(x + 1, y + 1)}));
            elements.add(scenetest::polygonOf({at(x, y), at(x + 1, y + 1), at(x, y + 1)}));
            triangles += 2;
        }
    BagBodyShadow shadow;
    elements.build(shadow);
    EXPECT_EQ(shadow.faces.size(), 200000u);
    ASSERT_EQ(shadow.groups.size(), 1u);
    EXPECT_EQ(shadow.groups[0].faces.size(), 200000u);
    EXPECT_FALSE(shadow.groups[0].closed);
}

// The groups as the plain depth-first flood finds them from the faces' own edge records: a
// face's edges in order, a newly found face's edges before the rest of the one that found it.
struct ExpectedGroup {
    std::vector<const BagShadowFace*> faces;
    bool closed = true;
};

std::vector<ExpectedGroup> referenceGroups(const BagBodyShadow& shadow) {
    std::vector<ExpectedGroup> groups;
    std::vector<bool> seen(shadow.faces.size());
    auto indexOf = [&](const BagShadowFace* f) { return static_cast<std::size_t>(f - shadow.faces.data()); };
    for (std::size_t start = 0; start < shadow.faces.size(); ++start) {
        if (seen[start]) continue;
        ExpectedGroup group;
        std::vector<std::pair<const BagShadowFace*, int>> stack{{&shadow.faces[start], 0}};
        seen[start] = true;
        group.faces.push_back(&shadow.faces[start]);
        while (!stack.empty()) {
            auto& [face, next] = stack.back();
            if (next == face->vertexCount) {
                stack.pop_back();
                continue;
            }
            const BagShadowFace* n = face->edges[next++].neighbour;
            if (!n) {
                group.closed = false;
            } else if (!seen[indexOf(n)]) {
                seen[indexOf(n)] = true;
                group.faces.push_back(n);
                stack.push_back({n, 0});
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

TEST(ShadowData, GroupsFollowTheDepthFirstOrderOnGeneratedMeshes) {
    // A wrapped grid with cells left out at random, so that it falls into pieces, some with
    // open edges; once all triangles, once with some cells as quads (faces of unequal
    // corner counts), once with a strip along a row, once all quads.
    const int cells = 40;
    for (int variant = 0; variant < 4; ++variant) {
        VertexPool pool;
        std::vector<BagVertex*> grid;
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                grid.push_back(pool.at(static_cast<float>(x), static_cast<float>(y), static_cast<float>(variant)));
        auto at = [&](int x, int y) { return grid[static_cast<std::size_t>((y % cells) * cells + x % cells)]; };
        Elements elements;
        unsigned random = 12345u + static_cast<unsigned>(variant);
        auto next = [&random] { return (random = random * 1103515245u + 12345u) >> 16; };
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x) {
                const unsigned r = next() % 16;
                if (r < 7) continue;  // a hole
                if ((variant == 1 && r < 10) || variant == 3) {
                    elements.add(scenetest::polygonOf({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}));
                    continue;
                }
                elements.add(scenetest::polygonOf({at(x, y), at(x + 1, y), at(x + 1, y + 1)}));
                elements.add(scenetest::polygonOf({at(x, y), at(x + 1, y + 1), at(x, y + 1)}));
            }
        if (variant == 2)
            elements.add(scenetest::stripOf({at(0, 0), at(0, 1), at(1, 0), at(1, 1), at(2, 0), at(2, 1)}));
        BagBodyShadow shadow;
        elements.build(shadow);
        const std::vector<ExpectedGroup> expected = referenceGroups(shadow);
        ASSERT_GT(expected.size(), 1u) << variant;
        ASSERT_EQ(shadow.groups.size(), expected.size()) << variant;
        bool anyOpen = false;
        for (std::size_t g = 0; g < expected.size(); ++g) {
            EXPECT_EQ(shadow.groups[g].faces.size(), expected[g].faces.size()) << variant << " " << g;
            EXPECT_TRUE(std::equal(shadow.groups[g].faces.begin(), shadow.groups[g].faces.end(),
                                   expected[g].faces.begin(), expected[g].faces.end()))
                << variant << " " << g;
            EXPECT_EQ(shadow.groups[g].closed, expected[g].closed) << variant << " " << g;
            if (!expected[g].closed) anyOpen = true;
        }
        EXPECT_TRUE(anyOpen) << variant;
    }
}

// The pairing as the plain steps give it: every edge registered under its start vertex in
// face order, then for each face and edge in order the first registered edge from its end
// back to its start, of another face, with neither edge paired yet.
struct ExpectedEdge {
    const BagShadowFace* face;
    const BagShadowFace* neighbour;
    const BagVertex* a;
    const BagVertex* b;
};

std::vector<ExpectedEdge> referenceEdges(const BagBodyShadow& shadow) {
    std::vector<ExpectedEdge> edges;
    std::map<const BagVertex*, std::vector<std::size_t>> byStart;
    for (const BagShadowFace& face : shadow.faces)
        for (int i = 0; i < face.vertexCount; ++i) {
            const BagVertex* a = face.faceVertices[i];
            const BagVertex* b = face.faceVertices[(i + 1) % face.vertexCount];
            byStart[a].push_back(edges.size());
            edges.push_back({&face, nullptr, a, b});
        }
    for (ExpectedEdge& e : edges) {
        if (e.neighbour) continue;
        for (std::size_t o : byStart[e.b]) {
            ExpectedEdge& other = edges[o];
            if (other.b == e.a && other.face != e.face && !other.neighbour) {
                e.neighbour = other.face;
                other.neighbour = e.face;
                break;
            }
        }
    }
    return edges;
}

// Every edge, face pointer and group of the shadow data as the plain steps make them.
void expectPlainPairingAndGroups(const BagBodyShadow& shadow, const std::string& name) {
    const std::vector<ExpectedEdge> expected = referenceEdges(shadow);
    ASSERT_EQ(shadow.edges().size(), expected.size()) << name;
    int paired = 0, open = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const BagShadowEdge& e = shadow.edges()[i];
        EXPECT_EQ(e.face, expected[i].face) << name << " " << i;
        EXPECT_EQ(e.neighbour, expected[i].neighbour) << name << " " << i;
        EXPECT_EQ(e.a, expected[i].a) << name << " " << i;
        EXPECT_EQ(e.b, expected[i].b) << name << " " << i;
        EXPECT_EQ(e.silhouette, expected[i].neighbour == nullptr) << name << " " << i;
        (expected[i].neighbour ? paired : open) += 1;
    }
    // The faces see the same records.
    for (const BagShadowFace& face : shadow.faces)
        for (int i = 0; i < face.vertexCount; ++i) {
            const auto k = static_cast<std::size_t>(&face.edges[i] - shadow.edges().data());
            ASSERT_LT(k, expected.size()) << name;
            EXPECT_EQ(expected[k].face, &face) << name;
            EXPECT_EQ(expected[k].a, face.faceVertices[i]) << name;
        }
    EXPECT_GT(paired, 0) << name;
    EXPECT_GT(open, 0) << name;
    const std::vector<ExpectedGroup> groups = referenceGroups(shadow);
    ASSERT_EQ(shadow.groups.size(), groups.size()) << name;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_TRUE(std::equal(shadow.groups[g].faces.begin(), shadow.groups[g].faces.end(), groups[g].faces.begin(),
                               groups[g].faces.end()))
            << name << " " << g;
        EXPECT_EQ(shadow.groups[g].closed, groups[g].closed) << name << " " << g;
    }
}

TEST(ShadowData, PairingPicksTheFirstOppositeEdgeOnTangledMeshes) {
    // Faces over a handful of vertices, so that edges are shared by three or more faces,
    // faces repeat, run against each other or come back on themselves (a vertex twice in a
    // ring, twice in a row); triangles, larger rings and strips mixed. Each is built three
    // ways: from the element list; face by face first and the rest from the list (the
    // pools then grow as faces come); and paired and grouped twice.
    for (int variant = 0; variant < 12; ++variant) {
        VertexPool pool;
        const int vertexCount = 4 + 3 * (variant % 6);
        std::vector<BagVertex*> v;
        for (int i = 0; i < vertexCount; ++i) v.push_back(pool.at(static_cast<float>(i), static_cast<float>(i * i), 0));
        unsigned random = 777u + static_cast<unsigned>(variant);
        auto next = [&random](unsigned n) { return ((random = random * 1103515245u + 12345u) >> 16) % n; };
        Elements elements;
        std::vector<std::vector<BagVertex*>> made;
        // The later variants span several of the blocks the element list is taken in, with
        // larger rings and strips in every block, so that the pools outgrow the room guessed
        // from the first block; the last ones have long strips, too many corners an
        // element for a guess.
        for (int f = 0; f < 60 + 40 * (variant % 6) + 300 * (variant / 6); ++f) {
            const unsigned kind = next(10);
            if (kind == 0 && !made.empty()) {  // a repeat of an earlier face, maybe reversed
                std::vector<BagVertex*> ring = made[next(static_cast<unsigned>(made.size()))];
                if (next(2)) std::reverse(ring.begin(), ring.end());
                elements.add(scenetest::polygonOf(ring));
                made.push_back(ring);
                continue;
            }
            unsigned n = kind == 1 ? 5 + next(4) : 3 + next(2);
            if (kind == 2 && variant >= 9) n = 24 + next(8);  // long strips: many faces an element
            std::vector<BagVertex*> ring;
            for (unsigned i = 0; i < n; ++i) ring.push_back(v[next(static_cast<unsigned>(vertexCount))]);
            if (kind == 2) {
                elements.add(scenetest::stripOf(ring, {0, 0, 0, static_cast<int>(next(2))}));
            } else {
                elements.add(scenetest::polygonOf(ring));
                made.push_back(ring);
            }
        }
        const std::string name = "variant " + std::to_string(variant);
        BagBodyShadow fromList;
        elements.build(fromList);
        expectPlainPairingAndGroups(fromList, name);

        BagBodyShadow byFace;
        const std::size_t half = elements.list.size() / 2;
        for (std::size_t i = 0; i < half; ++i) {
            Bag_BodyElement* e = elements.list[i];
            if (e->kind == Bag_BodyElement::Polygon)
                byFace.addPolygon(*static_cast<BagPolygon*>(e));
            else
                byFace.addTMesh(*static_cast<BagTMesh*>(e));
        }
        byFace.addElements(elements.list.data() + half, static_cast<int>(elements.list.size() - half));
        byFace.pairEdges();
        byFace.buildGroups();
        expectPlainPairingAndGroups(byFace, name + " face by face");
        ASSERT_EQ(byFace.faces.size(), fromList.faces.size());

        fromList.pairEdges();
        fromList.buildGroups();
        expectPlainPairingAndGroups(fromList, name + " twice");
    }
}

}  // namespace

// Vertices the body lets go of (a polygon given new ones, then the unused ones removed) are
// not left in the body's shadow data: it refers only to vertices the body still holds.
TEST(ShadowData, BodyShadowsKeepNoRemovedVertex) {
    BagBody body;
    auto ringAt = [&](float x0) {
        BtArray<BagVertex*> ring;
        const float corners[4][2] = {{x0, 0}, {x0 + 1, 0}, {x0 + 1, 1}, {x0, 1}};
        for (const auto& c : corners) {
            auto* v = new BagVertex();
            v->set(c[0], c[1], 0);
            body.vertices.append(v);
            ring.append(v);
        }
        return ring;
    };
    auto* moved = new BagPolygon();
    moved->setVertices(ringAt(0));
    body.addElement(moved);
    auto* kept = new BagPolygon();
    kept->setVertices(ringAt(3));
    body.addElement(kept);
    body.buildShadows();
    ASSERT_NE(body.shadows, nullptr);
    ASSERT_EQ(body.shadows->faces.size(), 2u);
    moved->setVertices(ringAt(6));
    body.removeUnusedVertices();
    ASSERT_EQ(body.vertices.count, 8);
    if (!body.shadows) return;  // dropped: rebuilt when next needed
    const std::vector<BagVertex*> held(body.vertices.data, body.vertices.data + body.vertices.count);
    for (const BagShadowFace& face : body.shadows->faces)
        for (int i = 0; i < face.cornerCount(); ++i)
            EXPECT_NE(std::find(held.begin(), held.end(), face.faceVertices[i]), held.end());
}
