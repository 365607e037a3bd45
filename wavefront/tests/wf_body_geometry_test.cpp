// The body geometry builder and OBJ faces: duplicate and degenerate corners, vertex and
// texture coordinate sharing, resuming a body's records, and the vertex set they extend.
#include <gtest/gtest.h>

#include <map>

#include "modeldata/md_list_walk.h"
#include "wavefront/tests/wf_import_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_import_material.h"

namespace {

using Msgs = std::vector<std::string>;

// Copies element k of an untextured polygon list into a vector, so a whole polygon's body vertex
// indices compare in one EXPECT_EQ.
std::vector<int> elementOf(const BaMDIndexList<int>& list, int k) {
    const BaMDIndexView<int> v = list.element(k);
    return std::vector<int>(v.begin(), v.end());
}

// Textured counterpart: each corner becomes a (vertex, texture coordinate) pair of the stored
// indices.
std::vector<std::pair<int, int>> elementOf(const BaMDIndexList<BaMDTVertexIndex>& list, int k) {
    std::vector<std::pair<int, int>> out;
    for (const BaMDTVertexIndex& e : list.element(k)) out.emplace_back(e.vertex, e.texCoord);
    return out;
}

// Builds a face element with one corner per vertex index. An empty tex list gives an untextured
// face, and material defaults to "red" but may be null.
BaWFElement face(std::vector<int> vertices, std::vector<int> tex = {}, const char* material = "red") {
    BaWFElement e;
    e.kind = 2;
    e.count = int(vertices.size());
    e.vertexIndices = std::move(vertices);
    e.texIndices = std::move(tex);
    e.material = material;
    return e;
}

class WfBodyGeometry : public WfImportTest {
protected:
    // The document holds five positions and four texture vertices: v 5 repeats the position of v
    // 1, and vt 4 repeats the value of vt 1. The duplicate and sharing tests rely on both.
    void SetUp() override {
        WfImportTest::SetUp();
        BtMessageList list;
        // P, Q, R, S and texture vertices.
        ASSERT_TRUE(readText(file,
                             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 0\n"
                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 0\n",
                             list));
    }
    // Each call builds its context from the fixture's transform, scale and frame, so a test sets
    // those fields before importing; remove and report pass straight to BaWFImportFace.
    void import(BaWFBodyGeometryBuilder& builder, const BaWFElement& f, bool remove = true, bool report = true) {
        BaWFElementContext context{&builder, transform, scale, &frame};
        BaWFImportFace(model, context, file, f, remove, report);
    }

    // Finds the first geometry of the body and its group for the material; gives null when the
    // body has no geometry or no such group.
    BaMDMaterialGroup* group(const char* material = "red", const char* body = "b") {
        BtDoubleLinkedList found;
        description.findGeometries(found, BtStr(body));
        if (found.count == 0) return nullptr;
        return static_cast<BaMDGeometry*>(found[0])->findMaterialGroup(BtStr(material));
    }

    BaWFObjFile file;
    bool transform = false;
    float scale = 1.0f;
    BtCoordSystem frame = BtCoordSystem::identity;
};

// Corner lists are OBJ indices, while expected polygons are body vertex indices numbered in order
// of first use. In "P P Q R", v 5 repeats the position of its neighbour v 1 and is dropped, which
// leaves body vertices 1 2 3 for P Q R. In "P Q R P", the duplicate is found across the wrap from
// the last corner to the first.
TEST_F(WfBodyGeometry, DuplicateAndDegenerateCorners) {
    struct Case {
        const char* what;
        std::vector<int> corners;
        bool remove;
        std::vector<int> polygon;  // empty: no polygon
        Msgs messages;
    };
    const std::string dup = "W: Duplicate vertex position of ";
    const std::string tail = " removed from polygon.  Offending OBJ (f)ace element has these vertex indices: ";
    // "P Q P Q" keeps all four corners without a warning, because no two neighbours share a
    // position. v 5 becomes its own body vertex 3, while the repeated v 2 reuses 2. With removal
    // off, a neighbouring duplicate stays and is not reported, but a two-corner polygon is dropped
    // either way.
    const std::vector<Case> cases = {
        {"P P Q R", {1, 5, 2, 3}, true, {1, 2, 3}, {dup + "0,0,0" + tail + "1 5 2 3 \n"}},
        {"P Q R P", {1, 2, 3, 5}, true, {1, 2, 3}, {dup + "0,0,0" + tail + "1 2 3 5 \n"}},
        {"P Q P Q", {1, 2, 5, 2}, true, {1, 2, 3, 2}, {}},
        {"all at one position",
         {1, 5, 1, 5},
         true,
         {},
         {dup + "0,0,0" + tail + "1 5 1 5 \n", "W: Degenerate polygon removed."}},
        {"two corners", {1, 2}, true, {}, {"W: Degenerate polygon removed."}},
        {"two corners without removal", {1, 2}, false, {}, {"W: Degenerate polygon removed."}},
        {"P P Q without removal", {1, 5, 2}, false, {1, 2, 3}, {}},
    };
    // Each case starts from an empty model and message list. The builder lives in its own block,
    // so it has flushed and is gone before the model is inspected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaMDModel fresh;
        description = fresh;
        {
            BaWFBodyGeometryBuilder builder(BtStr("b"), description);
            import(builder, face(c.corners), c.remove, true);
            builder.flush();
        }
        EXPECT_EQ(messageTexts(BtGlobalMessages), c.messages);
        BaMDMaterialGroup* g = group();
        if (c.polygon.empty()) {
            // A dropped polygon may leave either no group at all or an empty one.
            EXPECT_TRUE(g == nullptr || g->polygons.isEmpty());
            continue;
        }
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->polygons.numElements(), 1);
        EXPECT_EQ(elementOf(g->polygons, 0), c.polygon);
    }
}

// Only the leading 2 2 pair repeats a position. The 600 further corners alternate v 1 (0,0,0) and
// v 4 (0,1,0), and the last of them, v 4, differs from the first corner, v 2. The single warning
// shows the OBJ position 1,0,0 of v 2 even with scale 2, and lists all 603 indices.
TEST_F(WfBodyGeometry, DuplicateWarningNamesTheUnscaledPositionAndEveryIndex) {
    scale = 2.0f;
    std::vector<int> corners = {2, 2, 3};
    for (int i = 0; i < 600; ++i) corners.push_back(i % 2 ? 4 : 1);
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    import(builder, face(corners));
    const std::vector<std::string> msgs = messageTexts(BtGlobalMessages);
    ASSERT_EQ(msgs.size(), 1u);
    std::string indices;
    for (int v : corners) indices += std::to_string(v) + " ";
    EXPECT_EQ(msgs[0],
              "W: Duplicate vertex position of 1,0,0 removed from polygon.  Offending OBJ (f)ace element has "
              "these vertex indices: " +
                  indices + "\n");
    // The full message exceeds 1024 characters, so the exact match above shows the index list is
    // not cut at that length.
    EXPECT_GT(msgs[0].size(), 1024u);
}

// The first two faces name vt 0 and vt 5, which lie outside the four texture vertices. They become
// plain polygons without a message, while the other two faces stay textured.
TEST_F(WfBodyGeometry, TextureIndicesOutOfRangeGiveAPlainPolygon) {
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    import(builder, face({1, 2, 3}, {0, 1, 2}));
    import(builder, face({1, 2, 3}, {1, 2, 5}));
    import(builder, face({1, 2, 3}, {1, 2, 3}));
    import(builder, face({2, 3, 4}, {4, 3, 1}));
    builder.flush();
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    BaMDMaterialGroup* g = group();
    ASSERT_NE(g, nullptr);
    // Plain and textured polygons are kept in separate lists, two in each.
    EXPECT_EQ(g->polygons.numElements(), 2);
    ASSERT_EQ(g->texturedPolygons.numElements(), 2);
    EXPECT_EQ(elementOf(g->texturedPolygons, 0), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}}));
    // vt 4 equals vt 1 in value: one texture coordinate.
    EXPECT_EQ(elementOf(g->texturedPolygons, 1), (std::vector<std::pair<int, int>>{{2, 1}, {3, 3}, {4, 1}}));
    BtDoubleLinkedList found;
    description.findGeometries(found, BtStr("b"));
    // Only three texture coordinates are stored: vt 1, vt 2 and vt 3, with vt 4 folded into vt 1.
    EXPECT_EQ(static_cast<BaMDGeometry*>(found[0])->textureCoordinates.count, 3);
}

// With transform on, a point maps to scale times its OBJ position plus the frame origin. So v 2
// (1,0,0) becomes (15,0,0) and v 3 (1,1,0) becomes (15,10,0).
TEST_F(WfBodyGeometry, VerticesAreSharedByObjIndexWithinOneBuilder) {
    transform = true;
    scale = 10.0f;
    frame.m[3][0] = 5.0f;  // origin moved along x
    {
        BaWFBodyGeometryBuilder builder(BtStr("b"), description);
        import(builder, face({1, 2, 3}));
        import(builder, face({1, 3, 4}));
        builder.flush();
    }
    {
        BaWFBodyGeometryBuilder second(BtStr("b"), description);
        // A new builder on the same body resumes the 4 stored points, but its vertex index starts
        // empty. Face 1 3 4 therefore appends three new points 5 6 7 instead of reusing 1 3 4.
        EXPECT_EQ(second.pointCount(), 4);
        import(second, face({1, 3, 4}));
        second.flush();
    }
    const BaMDVertices* set = description.findVertices(BtStr("b_vertices"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->coordinates.count, 7);
    EXPECT_EQ(set->coordinates.data[1], BtPoint(15.0f, 0.0f, 0.0f));
    EXPECT_EQ(set->coordinates.data[2], BtPoint(15.0f, 10.0f, 0.0f));
    BaMDMaterialGroup* g = group();
    ASSERT_EQ(g->polygons.numElements(), 3);
    EXPECT_EQ(elementOf(g->polygons, 1), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(elementOf(g->polygons, 2), (std::vector<int>{5, 6, 7}));
    // Both builders write into the one geometry of body b.
    EXPECT_EQ(description.geometries.count, 1);
}

// Body b already has a geometry on set "shared". It holds three points, three texture coordinates
// with (0,0) appearing twice, and a red polygon 1 2 3. The builder must extend these records, not
// start new ones.
TEST_F(WfBodyGeometry, ResumesTheBodysRecords) {
    BaMDVertices set;
    set.name = "shared";
    for (int i = 0; i < 3; ++i) set.coordinates.append(BtPoint(float(i), 9.0f, 9.0f));
    description.addVertices(set);
    BaMDGeometry geometry;
    geometry.body = "b";
    geometry.vertices = "shared";
    geometry.textureCoordinates.append(BaTextureCoords(0.0f, 0.0f));
    geometry.textureCoordinates.append(BaTextureCoords(0.5f, 0.5f));
    geometry.textureCoordinates.append(BaTextureCoords(0.0f, 0.0f));
    BaMDMaterialGroup existing;
    existing.material = "red";
    const int old[3] = {1, 2, 3};
    existing.polygons.append(old, 3);
    geometry.addMaterialGroup(existing);
    description.addGeometry(geometry);

    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    EXPECT_TRUE(builder.usable());
    EXPECT_EQ(std::string(builder.vertexSetName().c_str()), "shared");
    import(builder, face({2, 3, 4}));
    import(builder, face({2, 3, 4}, {1, 2, 3}));

    // The working copy as a caller reads it: the resumed entries first, then the new ones.
    ASSERT_EQ(builder.points().size(), 6u);
    // points() is 0-based. Entry 0 is the first resumed point, and entry 5 is v 4 (0,1,0), the
    // last of the three points added for OBJ 2 3 4.
    EXPECT_EQ(builder.points()[0], BtPoint(0.0f, 9.0f, 9.0f));
    EXPECT_EQ(builder.points()[5], BtPoint(0.0f, 1.0f, 0.0f));
    // Three resumed coordinates plus vt 2 (1,0) and vt 3 (1,1). vt 1 (0,0) matched a resumed entry
    // and added nothing.
    ASSERT_EQ(builder.textureCoords().size(), 5u);
    EXPECT_EQ(builder.textureCoords()[1].u, 0.5f);
    EXPECT_EQ(builder.textureCoords()[4].u, 1.0f);
    EXPECT_EQ(builder.textureCoords()[4].v, 1.0f);
    ASSERT_EQ(builder.groups().size(), 1u);
    EXPECT_EQ(std::string(builder.groups().begin()->first.c_str()), "red");
    // The group map holds the model's existing red group itself, the same pointer group() finds.
    EXPECT_EQ(builder.groups().begin()->second, group());
    // Only the OBJ vertices this builder added are in the vertex index.
    EXPECT_EQ(builder.vertexIndex(), (std::map<int, int>{{2, 4}, {3, 5}, {4, 6}}));
    // Values are 1-based body vertices: OBJ 3 is body vertex 5. An OBJ index this builder never
    // added, such as 1, gives 0.
    EXPECT_EQ(builder.bodyVertexOfObjIndex(3), 5);
    EXPECT_EQ(builder.bodyVertexOfObjIndex(1), 0);
    // Pairs look up their index; of equal resumed pairs the later one, and -0 as 0.
    struct Pair {
        float u, v;
        int index;
    };
    // (0.25, 0) matches nothing and gives 0. Each new pair takes the next index after the three
    // resumed ones: 4 for (1,0) and 5 for (1,1).
    for (const Pair& p : {Pair{0.0f, 0.0f, 3}, Pair{-0.0f, 0.0f, 3}, Pair{0.5f, 0.5f, 2}, Pair{1.0f, 0.0f, 4},
                          Pair{1.0f, 1.0f, 5}, Pair{0.25f, 0.0f, 0}})
        EXPECT_EQ(builder.texIndex().find(p.u, p.v), p.index) << p.u << "," << p.v;
    builder.flush();

    EXPECT_EQ(description.vertexSets.count, 1);
    const BaMDVertices* stored = description.findVertices(BtStr("shared"));
    // Flush writes the working copy back into the same set: the 3 old points, then OBJ 2 3 4. So
    // data[3] is v 2 (1,0,0).
    ASSERT_EQ(stored->coordinates.count, 6);
    EXPECT_EQ(stored->coordinates.data[0], BtPoint(0.0f, 9.0f, 9.0f));
    EXPECT_EQ(stored->coordinates.data[3], BtPoint(1.0f, 0.0f, 0.0f));
    BaMDMaterialGroup* g = group();
    ASSERT_EQ(g->polygons.numElements(), 2);
    // The untextured new face follows the resumed polygon. The textured face is the first element
    // of texturedPolygons, with vt 1 mapped to the later resumed (0,0), index 3.
    EXPECT_EQ(elementOf(g->polygons, 1), (std::vector<int>{4, 5, 6}));
    // (0, 0) twice among the existing coordinates: the later one serves.
    EXPECT_EQ(elementOf(g->texturedPolygons, 0), (std::vector<std::pair<int, int>>{{4, 3}, {5, 4}, {6, 5}}));
    // The resumed red group is reused, so no second group appears.
    EXPECT_EQ(static_cast<BaMDGeometry*>(description.geometries.data[0])->numMaterialGroups(), 1);
    EXPECT_EQ(std::string(description.geometries.data[0]->vertices.c_str()), "shared");
}

// Two builders alive at once over one vertex set: bodies a and b whose geometries both name
// "shared", or body b twice. Whatever the order of their faces and flushes (one of them
// never flushed included), each face's corners name the positions it was given, and the
// set keeps every builder's positions after its own three.
TEST_F(WfBodyGeometry, TwoBuildersOverOneVertexSet) {
    struct Case {
        const char* what;
        const char* second;  // the second builder's body
        std::vector<char> steps;  // 'a', 'b': a face through the first or second builder;
                                  // 'A', 'B': that builder's flush
    };
    const std::vector<Case> cases = {
        {"flushed in order", "b", {'a', 'b', 'A', 'B'}},
        {"flushed in reverse", "b", {'a', 'b', 'B', 'A'}},
        {"faces interleaved", "b", {'a', 'b', 'a', 'b', 'B', 'A'}},
        {"the first flushed before the second's faces", "b", {'a', 'A', 'b', 'B'}},
        {"only the second flushed", "b", {'a', 'b', 'B'}},
        {"one body twice", "a", {'a', 'b', 'B', 'A'}},
    };
    // These are OBJ positions v 1 to v 4 and texture vertices vt 1 to vt 4 as (u, v, 0). Corner i
    // of a face is checked against entry k + i, where k is 0 for the first builder's faces 1 2 3
    // and 1 for the second's 2 3 4.
    const std::vector<BtPoint> obj = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 1, 0)};
    const std::vector<BtPoint> tex = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 0, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDModel fresh;
        description = fresh;
        BaMDVertices set;
        set.name = "shared";
        // No builder may overwrite these three points, so every new corner index must be at least
        // 4.
        for (int i = 0; i < 3; ++i) set.coordinates.append(BtPoint(9.0f, float(i), 9.0f));
        description.addVertices(set);
        for (const char* body : {"a", "b"}) {
            BaMDGeometry geometry;
            geometry.body = body;
            geometry.vertices = "shared";
            description.addGeometry(geometry);
        }
        {
            // Both builders stay alive until the block ends, whether or not a step flushed them.
            BaWFBodyGeometryBuilder first(BtStr("a"), description);
            BaWFBodyGeometryBuilder second(BtStr(c.second), description);
            // The first builder's faces are textured triangles 1 2 3, the second's 2 3 4.
            for (char step : c.steps) {
                if (step == 'a') import(first, face({1, 2, 3}, {1, 2, 3}));
                if (step == 'b') import(second, face({2, 3, 4}, {2, 3, 4}));
                if (step == 'A') first.flush();
                if (step == 'B') second.flush();
            }
        }
        const BaMDVertices* stored = description.findVertices(BtStr("shared"));
        ASSERT_NE(stored, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(stored->coordinates.data[i], BtPoint(9.0f, float(i), 9.0f));
        // Every face of either body: its corners are the OBJ positions it was given, its
        // texture pairs the OBJ's (u, v). Body a's geometry holds the first builder's faces,
        // body b's the second's; one body twice gives body a's geometry a "red" group from
        // each builder, the first builder's first.
        int faces = 0, seen = 0;
        for (int g = 0; g < description.geometries.count; ++g) {
            const BaMDGeometry* geometry = description.geometries.data[g];
            int redGroups = 0;
            BaMDForEachLive<BaMDMaterialGroup>(geometry->materialGroups, [&](BaMDMaterialGroup* red) {
                if (!red || !(red->material == "red")) return;
                EXPECT_EQ(std::string(geometry->vertices.c_str()), "shared");
                // k is 1 for body b's faces. It is also 1 for body a's second red group when one
                // body is built twice; otherwise it is 0.
                const int k = geometry->body == "b" || redGroups++ > 0 ? 1 : 0;
                for (int e = 0; e < red->texturedPolygons.numElements(); ++e) {
                    ++seen;
                    const std::vector<std::pair<int, int>> corners = elementOf(red->texturedPolygons, e);
                    ASSERT_EQ(corners.size(), 3u);
                    for (int i = 0; i < 3; ++i) {
                        ASSERT_GE(corners[size_t(i)].first, 4);
                        ASSERT_LE(corners[size_t(i)].first, stored->coordinates.count);
                        // Corner indices are 1-based into the stored set, hence the minus one.
                        EXPECT_EQ(stored->coordinates.data[corners[size_t(i)].first - 1], obj[size_t(k + i)])
                            << "face " << e << " corner " << i;
                        ASSERT_GE(corners[size_t(i)].second, 1);
                        ASSERT_LE(corners[size_t(i)].second, geometry->textureCoordinates.count);
                        const BaTextureCoords& uv =
                            geometry->textureCoordinates.data[corners[size_t(i)].second - 1];
                        EXPECT_EQ(BtPoint(uv.u, uv.v, 0), tex[size_t(k + i)]) << "face " << e << " corner " << i;
                    }
                }
            });
        }
        for (char step : c.steps) faces += step == 'a' || step == 'b';
        // Every imported face must be found exactly once, including those of a builder that was
        // never flushed.
        EXPECT_EQ(seen, faces);
    }
}

// The geometry names a set the model lacks. The builder reports this on the given list and becomes
// unusable, and importing or flushing then leaves the model as it was.
TEST_F(WfBodyGeometry, GeometryNamingAMissingSetGetsNothing) {
    BaMDGeometry geometry;
    geometry.body = "b";
    geometry.vertices = "gone";
    description.addGeometry(geometry);
    BtMessageList list;
    BaWFBodyGeometryBuilder builder(BtStr("b"), description, list);
    EXPECT_FALSE(builder.usable());
    EXPECT_EQ(
        messageTexts(list),
        Msgs{"The geometry of body 'b' names the vertex set 'gone', which does not exist; nothing is added to it."});
    import(builder, face({1, 2, 3}));
    builder.flush();
    EXPECT_EQ(description.vertexSets.count, 0);
    EXPECT_EQ(std::string(description.geometries.data[0]->vertices.c_str()), "gone");
    EXPECT_EQ(description.geometries.data[0]->numMaterialGroups(), 0);
}

// A set named b_vertices, the name the builder gave body b's new set above, is taken over even
// though no geometry names it. Its point keeps index 1, so the face becomes 2 3 4.
TEST_F(WfBodyGeometry, ASetWithoutGeometryKeepsItsVertices) {
    BaMDVertices set;
    set.name = "b_vertices";
    set.coordinates.append(BtPoint(7.0f, 7.0f, 7.0f));
    description.addVertices(set);
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    import(builder, face({1, 2, 3}));
    builder.flush();
    const BaMDVertices* stored = description.findVertices(BtStr("b_vertices"));
    ASSERT_EQ(stored->coordinates.count, 4);
    EXPECT_EQ(stored->coordinates.data[0], BtPoint(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(elementOf(group()->polygons, 0), (std::vector<int>{2, 3, 4}));
}

// Only "blue" is in the library. Faces naming "nowhere" or no material at all go to
// default_material, which ends up with three polygons.
TEST_F(WfBodyGeometry, MaterialsOfFaces) {
    file.library.file.name = "/lib.mtl";
    file.library.add(BaWFMaterial(BtStr("blue")));
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    import(builder, face({1, 2, 3}, {}, "blue"));
    import(builder, face({1, 2, 3}, {}, "nowhere"));
    import(builder, face({1, 2, 4}, {}, "nowhere"));
    import(builder, face({1, 2, 3}, {}, nullptr));
    builder.flush();
    ASSERT_NE(group("blue"), nullptr);
    EXPECT_EQ(group("blue")->polygons.numElements(), 1);
    ASSERT_NE(group("default_material"), nullptr);
    EXPECT_EQ(group("default_material")->polygons.numElements(), 3);
    // "nowhere" is listed only once although two faces named it.
    EXPECT_EQ(BaWFMissingMaterials(), std::vector<BtStr>{BtStr("nowhere")});
    EXPECT_TRUE(BaModelDataMaterialName(model, 99).isNull());
    EXPECT_EQ(std::string(BaModelDataMaterialName(model, 1).c_str()), "red");
}

// v 6 and v 0 lie outside the five positions. Each such face gets a warning and is skipped, and
// with every face skipped the body gets neither a geometry nor a vertex set.
TEST_F(WfBodyGeometry, FaceNamingAMissingVertexIsSkipped) {
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    import(builder, face({1, 2, 6}));
    import(builder, face({0, 1, 2}));
    builder.flush();
    EXPECT_EQ(messageTexts(BtGlobalMessages),
              (Msgs{"W: A face names vertex 6, which the OBJ file does not have; the face is skipped.",
                    "W: A face names vertex 0, which the OBJ file does not have; the face is skipped."}));
    EXPECT_EQ(description.geometries.count, 0);
    EXPECT_EQ(description.vertexSets.count, 0);
}

// The (i+1)-th v record holds (i, i mod 7, 0). The faces use OBJ 1 to 100 (98 triangles) and 2900
// to 3000 (99 triangles), plus one joining face, so 201 distinct vertices are stored.
TEST_F(WfBodyGeometry, ManyFacesFromAReadDocument) {
    // Faces of a read document through their flat views, in two groups of vertices far apart.
    std::string text;
    const int n = 3000;
    for (int i = 0; i < n; ++i) text += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    for (int i = 1; i + 2 <= 100; ++i)
        text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    for (int i = n - 100; i + 2 <= n; ++i)
        text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    text += "f 50 51 2999\n";
    BaWFObjFile doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, text, list));
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    // There is no frame and transform is off, so positions are stored as read.
    BaWFElementContext context{&builder, false, 1.0f, nullptr};
    for (int i = 0; i < doc.elementCount(); ++i) BaWFImportFace(model, context, doc, doc.elementView(i), true, true);
    builder.flush();
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    const BaMDVertices* set = description.findVertices(BtStr("b_vertices"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->coordinates.count, 201);
    const BaMDMaterialGroup* g = group("default_material");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->polygons.numElements(), 98 + 99 + 1);
    // The joining face is the last polygon. OBJ 50 and 51 keep body vertices 50 and 51, while 2999
    // becomes body vertex 101 + (2999 - 2900) = 200, stored at data[199] as the record with i =
    // 2998.
    EXPECT_EQ(elementOf(g->polygons, 197), (std::vector<int>{50, 51, 200}));
    EXPECT_EQ(set->coordinates.data[199], BtPoint(2998.0f, float(2998 % 7), 0.0f));
}

}  // namespace

namespace material_cache_edits {

// The builder's remembered material is a public field: edited by hand between faces, the
// next face still lands in the group of its own material.
TEST_F(WfBodyGeometry, TheRememberedMaterialEditedByHandIsLookedUpAgain) {
    // Each case spoils one field of the cache. The next lookup of "red" must still return the
    // group made by the first lookup, never a second group.
    struct Case {
        const char* what;
        void (*edit)(BaWFBodyGeometryBuilder::MaterialCache&);
    };
    const Case cases[] = {
        {"group dropped", [](BaWFBodyGeometryBuilder::MaterialCache& c) { c.group = nullptr; }},
        {"renamed", [](BaWFBodyGeometryBuilder::MaterialCache& c) { c.name = "blue"; }},
        {"marked stale", [](BaWFBodyGeometryBuilder::MaterialCache& c) { c.valid = false; }},
        {"another model", [](BaWFBodyGeometryBuilder::MaterialCache& c) { c.model = nullptr; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BaWFBodyGeometryBuilder builder(BtStr("b"), description);
        BaMDMaterialGroup* first = BaWFElementMaterialGroup(model, builder, file, BtStr("red"));
        ASSERT_NE(first, nullptr);
        k.edit(builder.materialCache);
        // Getting the same pointer as before the edit shows the lookup found the existing group
        // instead of creating another.
        EXPECT_EQ(BaWFElementMaterialGroup(model, builder, file, BtStr("red")), first);
        import(builder, face({1, 2, 3}));
        EXPECT_EQ(group("red"), first);
    }
}

}  // namespace material_cache_edits
