// Model data to OBJ document: shared vertices, strip triangles, material groups and their
// names, the bodies exported, global positions, scaling and the library entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/bone.h"
#include "modeldata/light.h"
#include "modeldata/line.h"
#include "modeldata/md_records.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_writer.h"
#include "wavefront/wf_skin_import.h"

namespace {

// Tests that exporting a model to a Wavefront OBJ document (BaWFExportModel, BaWFExportBody and
// the smaller helpers they use) yields the expected shared vertices, faces, groups, material names
// and library entries. Most tests fill the fixture's model, which always starts with a root body,
// then export it and inspect the BaWFObjFile through element views, counts and coordinates.
// Element indices are 1-based document indices, while vertexCoord and texVertexCoord take 0-based
// positions. Messages go to the global list, which the fixture clears around each test so any test
// can expect it empty. The last tests write OBJ and MTL files to a scratch folder, import them
// again and compare the faces in global coordinates. frameAt is the identity frame with its origin
// moved to (x, y, z).
BtCoordSystem frameAt(float x, float y, float z) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(BtPoint(x, y, z));
    return f;
}

// Builds a polygon of one material with a vertex per point, in order; numVertices is taken from
// the appended count, so an empty list gives a polygon with no corners.
BaPolygon polygon(int material, std::vector<BtPoint> points) {
    BaPolygon p;
    p.materialId = material;
    for (const BtPoint& q : points) p.vertices.append(BaVertex(q));
    p.numVertices = p.vertices.count;
    return p;
}

// A named material with only a diffuse attribute (red 0.5), so its library entry has a diffuse
// colour to carry.
BaMaterial material(int id, const char* name) {
    BaMaterial m;
    m.id = id;
    m.name = name;
    m.addDiffuseAttr()->red = 0.5f;
    return m;
}

// Group names of one element in the element's own order; the tests expect the body's group first,
// then the material's group.
std::vector<std::string> groupNames(const BaWFElementView& e) {
    std::vector<std::string> out;
    for (const BaWFGroup* g : e.groups) out.push_back(g->name.c_str());
    return out;
}

// Copies the element's count vertex indices, which are 1-based as the expected lists show.
std::vector<int> indices(const BaWFElementView& e) {
    return std::vector<int>(e.vertexIndices, e.vertexIndices + e.count);
}

// Material names of a library in stored order, read by index from 0 to count() - 1.
std::vector<std::string> libraryNames(const BaWFMaterialLib& lib) {
    std::vector<std::string> out;
    for (int i = 0; i < lib.count(); ++i) out.push_back(lib.materials.data[i]->name.c_str());
    return out;
}

// Gives each test an empty document and a model holding a root body, so bodies can be added with
// parent id 0.
class WfExportModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared first so messages from earlier tests cannot break the checks that the list head
        // is null.
        BtGlobalMessages.clear();
        // With the root first, model.bodies.data[i] is the body a test added as id i, which the
        // BaWFExportBody tests rely on.
        model.addRootBody();
    }
    // Cleared again so messages left by a failing test don't reach the next one.
    void TearDown() override { BtGlobalMessages.clear(); }
    // The whole model exported at scale 1 and written as <stem>.obj and <stem>.mtl in dir.
    void exportToFiles(ScratchDir& dir, const char* stem) {
        // Body id 0 exports every body, as WhichBodiesAreExported shows.
        BaWFExportModel(file, model, 0, 1.0f);
        // Only the file name, with no folder, so the OBJ names the MTL written beside it.
        file.mtllib = (std::string(stem) + ".mtl").c_str();
        BtMessageList list;
        // An ASSERT here only leaves this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(BaWFWriteObjFile(file, BtStr(dir.file(std::string(stem) + ".obj").c_str()), list));
        ASSERT_TRUE(BaWFWriteMtl(file.library, dir.file(std::string(stem) + ".mtl").c_str(), list));
    }
    // <stem>.obj of dir imported as the skin of copy.
    static void importFromFiles(ScratchDir& dir, const char* stem, BaModelData& copy) {
        // Filled by the import; nothing here reads it.
        BtPath lib;
        // Only the OBJ file name is given; the other strings stay empty and both flags false.
        BaWFImportSkin(copy, BtStr(dir.file(std::string(stem) + ".obj").c_str()), BtStr(), BtStr(""), BtStr(""),
                       BtStr(""), 1.0f, BtStr(""), &lib, false, false);
    }
    // Built up by each test; SetUp has already added its root body.
    BaModelData model;
    // The document exports in the fixture write into; exportToFiles also sets its mtllib.
    BaWFObjFile file;
};

// Both bodies use the identity frame, so their global positions are the points as given, and
// indices are handed out in first-seen order across the whole export.
TEST_F(WfExportModelTest, EqualPositionsOfTwoBodiesShareOneVertex) {
    model.addMaterial(material(1, "skin"));
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    model.addBody(2, 0, "b", BtCoordSystem::identity);
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // -0.0 compares equal to 0.0, so this corner reuses vertex 1 instead of adding a fifth: the
    // faces come out as {1, 2, 3} and {2, 1, 4}.
    model.addPolygon(2, polygon(1, {{1, 0, 0}, {-0.0f, 0, 0}, {0, 0, 1}}));
    model.addPolygon(2, polygon(1, {}));  // no corners: nothing to write
    BaWFExportModel(file, model, 0, 1.0f);
    // Four distinct positions and two faces; the empty polygon adds neither.
    ASSERT_EQ(file.vertexCount(), 4);
    ASSERT_EQ(file.elementCount(), 2);
    EXPECT_EQ(indices(file.elementView(0)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(indices(file.elementView(1)), (std::vector<int>{2, 1, 4}));
    // No body is named "skin", so the material's group keeps the plain name.
    EXPECT_EQ(groupNames(file.elementView(0)), (std::vector<std::string>{"a", "skin"}));
    EXPECT_EQ(groupNames(file.elementView(1)), (std::vector<std::string>{"b", "skin"}));
    EXPECT_EQ(std::string(file.elementView(1).material.c_str()), "skin");
    // One entry for the material, however many faces use it.
    EXPECT_EQ(libraryNames(file.library), (std::vector<std::string>{"skin"}));
    // Nothing in this model is left out of the document, so no warning is expected.
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
}

TEST_F(WfExportModelTest, StripTriangles) {
    struct Case {
        std::vector<int> flags;
        std::vector<std::vector<int>> triangles;
    };
    // Five vertices close three triangles. Without swaps the strip alternates winding: (0, 1, 2),
    // (2, 1, 3), (2, 3, 4). A flag on vertex 2 changes the triangle vertex 3 closes to (0, 2, 3);
    // a flag on vertex 3 changes the one vertex 4 closes to (3, 1, 4).
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {{}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},  // no flags at all
        {{0, 0, 0, 1, 0}, {{0, 1, 2}, {2, 1, 3}, {3, 1, 4}}},
        {{0, 0, 1, 0, 0}, {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}}},
    };
    for (const Case& c : cases) {
        BaTMesh mesh;
        // Positions (i, i*i, 0), all distinct, though only indices are compared.
        for (int i = 0; i < 5; ++i) mesh.vertices.append(BaVertex(float(i), float(i * i), 0));
        // A flag list shorter than the vertex list, even empty, must be accepted: the second case
        // expects the same strip as all zeros.
        for (int f : c.flags) mesh.swapFlags.append(f);
        BaTMeshTriangleWalker walker(&mesh);
        std::vector<std::vector<int>> got;
        // hasNext turns false once each vertex past the first two has closed a triangle.
        while (walker.hasNext()) {
            int t[3];
            walker.next(t);
            got.push_back({t[0], t[1], t[2]});
        }
        EXPECT_EQ(got, c.triangles);

        // The same walk through the walker's own state: the mesh, the parity, the two
        // kept vertices and the next vertex, starting as {mesh, 0, 0, 1, 2}.
        BaTMeshTriangleWalker open(&mesh);
        // A new walker holds parity 0 and keeps vertices 0 and 1.
        EXPECT_EQ(open.mesh, &mesh);
        EXPECT_EQ(open.parity, 0);
        EXPECT_EQ(open.slots[0], 0);
        EXPECT_EQ(open.slots[1], 1);
        std::vector<std::vector<int>> again;
        // Stepping until nextVertex reaches the vertex count gives the same triangles as the
        // hasNext loop above.
        for (int t[3]; open.nextVertex < open.mesh->vertices.count;) {
            open.next(t);
            again.push_back({t[0], t[1], t[2]});
        }
        EXPECT_EQ(again, c.triangles);
    }
    BaTMesh two;
    two.vertices.append(BaVertex(0, 0, 0));
    two.vertices.append(BaVertex(1, 0, 0));
    // Two vertices close no triangle, so such a mesh exports no faces.
    EXPECT_FALSE(BaTMeshTriangleWalker(&two).hasNext());

    // In the document: faces over the mesh's vertices, textured ones with their pairs.
    model.addMaterial(material(1, "m"));
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    // Alternating y keeps the five positions distinct, and the pairs (0.25 * i, 0.5) are distinct
    // too.
    BaTexturedTMesh mesh;
    mesh.materialId = 1;
    for (int i = 0; i < 5; ++i) {
        mesh.vertices.append(BaVertex(float(i), float(i % 2), 0));
        mesh.swapFlags.append(0);
    }
    BtDArray<BaTextureCoords> coords;
    for (int i = 0; i < 5; ++i) coords.append(BaTextureCoords(0.25f * i, 0.5f));
    mesh.setTextureCoords(coords);
    model.addTexturedTMesh(1, mesh);
    BaWFExportModel(file, model, 0, 1.0f);
    // All flags 0, so the strip of the first case: three faces.
    ASSERT_EQ(file.elementCount(), 3);
    // The walk's (2, 1, 3) made 1-based.
    EXPECT_EQ(indices(file.elementView(1)), (std::vector<int>{3, 2, 4}));
    const BaWFElementView e = file.elementView(2);
    ASSERT_NE(e.texIndices, nullptr);
    // The pairs are numbered in first-use order: the first face adds pairs 0, 1, 2 as 1, 2, 3, and
    // the second adds pair 3 as 4; the third face, (2, 3, 4), reuses 3 and 4 and adds 5.
    EXPECT_EQ(std::vector<int>(e.texIndices, e.texIndices + 3), (std::vector<int>{3, 4, 5}));
    // Five distinct pairs, each stored once.
    EXPECT_EQ(file.texVertexCount(), 5);
}

// A model of many bodies, frames turned and moved, every element kind, positions shared
// within and across bodies (0 and -0 among them), NaN positions, partly textured
// polygons, missing material ids: its export, written out, is pinned by a checksum of the
// OBJ and MTL texts, and by its sizes.
TEST_F(WfExportModelTest, LargeMixedModelExportsAsPinned) {
#if defined(__clang__)
    // The pinned bits are those the gcc build computes; clang may round an intermediate
    // float differently, so the sanitizer build (clang) leaves this check to the debug build.
    GTEST_SKIP() << "bits pinned for the gcc build";
#endif
    // Materials mat1 to mat3; the ids 0 and 4 drawn below name none of them.
    for (int id = 1; id <= 3; ++id) model.addMaterial(material(id, ("mat" + std::to_string(id)).c_str()));
    // A fixed-seed linear congruential generator makes the model the same on every run; each draw
    // returns the top 24 bits of the state.
    std::uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const int bodies = 24;
    for (int id = 1; id <= bodies; ++id) {
        // Origins at x = id % 3 and z 0 or 0.5; bodies with id % 4 == 1 are also turned about z,
        // and those with id % 5 == 2 about x.
        BtCoordSystem frame = frameAt(float(id % 3), 0, float(id % 2) * 0.5f);
        if (id % 4 == 1) frame.rotateLocalZ(0.3f * float(id));
        if (id % 5 == 2) frame.rotateLocalX(1.1f);
        // Body 1 hangs from the root; each later body draws a parent among ids 1 to id - 1, so
        // every parent exists before its children.
        model.addBody(id, id == 1 ? 0 : int(next() % unsigned(id - 1)) + 1, ("body" + std::to_string(id)).c_str(),
                      frame);
    }
    const float nan = std::nanf("");
    auto point = [&]() {
        const std::uint32_t r = next();
        // Roughly one draw in 997 gives a NaN position.
        if (r % 997 == 0) return BtPoint(nan, 0, 1);
        // Small grids make positions repeat often: x in steps of 0.25 from -2 to 2, y in steps of
        // 0.5 from -3 to 3, z in steps of 0.125 from 0 to 0.75.
        const float x = float(int(r % 17) - 8) * 0.25f, y = float(int((r >> 5) % 13) - 6) * 0.5f;
        // An x of zero becomes -0 on odd draws, so both signs of zero occur and must share one
        // vertex.
        return BtPoint(x == 0 && r % 2 ? -0.0f : x, y, float((r >> 9) % 7) * 0.125f);
    };
    // u in steps of 0.125 from 0 to 1 and v in steps of 0.25 from 0 to 1: 9 × 5 = 45 possible
    // pairs, the texture vertex count the test pins.
    auto coords = [&]() { return BaTextureCoords(float(next() % 9) * 0.125f, float(next() % 5) * 0.25f); };
    for (int id = 1; id <= bodies; ++id) {
        const int material = int(next() % 5);  // 0 and 4: no such material
        // 900 polygons per body, with 0 to 6 corners each.
        for (int k = 0; k < 900; ++k) {
            std::vector<BtPoint> points;
            for (int n = int(next() % 7); n > 0; --n) points.push_back(point());
            // Every 50th polygon takes the body's drawn material, which may not exist; the rest
            // draw 0 to 3, where 0 again names no material.
            model.addPolygon(id, polygon(k % 50 == 0 ? material : int(next() % 4), points));
        }
        // 300 textured polygons per body, of 3 to 6 corners.
        for (int k = 0; k < 300; ++k) {
            const int n = 3 + int(next() % 4);
            std::vector<BtPoint> points;
            for (int i = 0; i < n; ++i) points.push_back(point());
            BtDArray<BaTextureCoords> tex;
            // Every third textured polygon gets one pair fewer than it has corners.
            for (int i = k % 3 == 0 ? n - 1 : n; i > 0; --i) tex.append(coords());
            model.addTexturedPolygon(id, BaTexturedPolygon(polygon(material, points), tex));
        }
        // 20 meshes per body, each of 0 to 59 vertices, with about one swap flag in four set.
        for (int k = 0; k < 20; ++k) {
            BaTexturedTMesh mesh;
            mesh.materialId = int(next() % 4);
            BtDArray<BaTextureCoords> tex;
            for (int i = int(next() % 60); i > 0; --i) {
                mesh.vertices.append(BaVertex(point()));
                mesh.swapFlags.append(next() % 4 == 0 ? 1 : 0);
                tex.append(coords());
            }
            // The same vertices and flags go in once untextured and once textured, so the strip
            // walk runs both with and without texture pairs.
            BaTMesh plain;
            plain.materialId = mesh.materialId;
            plain.vertices = mesh.vertices;
            plain.swapFlags = mesh.swapFlags;
            model.addTMesh(id, plain);
            mesh.setTextureCoords(tex);
            model.addTexturedTMesh(id, mesh);
        }
    }
    // Every position is scaled by 1.5; the missing ids go to the default material without any
    // message.
    BaWFExportModel(file, model, 0, 1.5f);
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
    // The NaN positions go into the document as they are; the OBJ writer refuses them, so
    // the document itself is pinned, record by record.
    std::ostringstream obj, mtl;
    BaWFWriteObj(file, obj);
    // The write sets the stream's fail state and leaves no partial text behind.
    EXPECT_FALSE(obj);
    EXPECT_TRUE(obj.str().empty());
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(),
                 "Cannot write vertex 659: a coordinate is not a finite number.");
    // Cleared so that a message from the MTL write would show up on its own.
    BtGlobalMessages.clear();
    BaWFWriteMtlStream(file.library, mtl);
    ASSERT_TRUE(mtl);
    // 64-bit FNV-1a: each byte is folded in with xor, then a multiply by the prime.
    std::uint64_t sum = 14695981039346656037ull;
    auto add = [&sum](const void* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) sum = (sum ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    auto addText = [&add](const BtStr& s) {
        // The terminating NUL is hashed too, so "ab" followed by "c" sums differently from "a"
        // followed by "bc".
        add(s.c_str(), std::size_t(s.length()) + 1);
    };
    auto addGroups = [&](const BaWFGroupList& list) {
        for (const BaWFGroup* g : list) addText(g->name);
        // A "|" closes each group list, so moving a group from one list to the next changes the
        // sum.
        add("|", 1);
    };
    for (int i = 0; i < file.vertexCount(); ++i) {
        // Raw coordinate bytes are hashed, so the sign of a zero and the exact bits of a NaN both
        // count.
        add(&file.vertexCoord(i), sizeof(BaWFCoord));
        addGroups(file.vertexGroups(i));
    }
    for (int i = 0; i < file.texVertexCount(); ++i) add(&file.texVertexCoord(i), sizeof(BaWFCoord));
    for (int i = 0; i < file.normalCount(); ++i) add(&file.normalCoord(i), sizeof(BaWFCoord));
    for (int i = 0; i < file.elementCount(); ++i) {
        const BaWFElementView e = file.elementView(i);
        add(&e.kind, sizeof e.kind);
        add(&e.count, sizeof e.count);
        add(e.vertexIndices, sizeof(int) * std::size_t(e.count));
        // Texture and normal index arrays are optional per element; when present they have count
        // entries like the vertex indices.
        if (e.texIndices) add(e.texIndices, sizeof(int) * std::size_t(e.count));
        if (e.normalIndices) add(e.normalIndices, sizeof(int) * std::size_t(e.count));
        addText(e.material);
        addGroups(e.groups);
    }
    for (const BtStr& m : file.materialNames) addText(m);
    addText(file.mtllib);
    // Keeps the document's bytes apart from the MTL text that follows.
    add("\n--\n", 4);
    add(mtl.str().data(), mtl.str().size());
    // Sizes pinned alongside the sum, so a mismatch in either shows where the export changed.
    EXPECT_EQ(file.vertexCount(), 27169);
    EXPECT_EQ(file.texVertexCount(), 45);
    EXPECT_EQ(file.elementCount(), 52044);
    EXPECT_EQ(sum, 12691616462311141363ull);
}

TEST_F(WfExportModelTest, MaterialGroupNames) {
    // A body named like a material: only its group keeps the suffix; the faces and the
    // library entry keep the material's own name, so that it comes back when read.
    model.addMaterial(material(2, "red"));
    model.addMaterial(material(1, "blue"));
    model.addBody(1, 0, "red", BtCoordSystem::identity);
    model.addPolygon(1, polygon(2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
    BaWFExportModel(file, model, 0, 1.0f);
    ASSERT_EQ(file.elementCount(), 2);
    // Body "red" keeps the plain name, so the group of material "red" gets the "_material" suffix;
    // "blue" has no namesake body and keeps its name.
    EXPECT_EQ(groupNames(file.elementView(0)), (std::vector<std::string>{"red", "red_material"}));
    EXPECT_EQ(std::string(file.elementView(0).material.c_str()), "red");
    EXPECT_EQ(groupNames(file.elementView(1)), (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(std::string(file.elementView(1).material.c_str()), "blue");
    // The library in the model's material order.
    EXPECT_EQ(libraryNames(file.library), (std::vector<std::string>{"red", "blue"}));
    // One material name per model material.
    EXPECT_EQ(file.materialNames.size(), 2u);

    // The library entries of a (group, material) map are named after the material too, as
    // BaWFExportBody's faces name it.
    BaWFMaterialLib byGroup;
    BaWFExportMaterialMap map;
    const BaMaterial* red = model.findMaterial("red");
    // The key is the document's suffixed group, looked up by name; the value is the model material
    // it stands for.
    map[file.findGroup(BtStr("red_material"))] = red;
    BaWFAddExportMaterials(byGroup, map);
    EXPECT_EQ(libraryNames(byGroup), (std::vector<std::string>{"red"}));
}

TEST_F(WfExportModelTest, UnknownMaterialIdsUseOneDefaultMaterial) {
    model.addMaterial(material(1, "m"));
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    // Neither id 7 nor id 0 names a material, so both faces share one generated default.
    model.addPolygon(1, polygon(7, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    model.addPolygon(1, polygon(0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
    BaWFExportModel(file, model, 0, 1.0f);
    ASSERT_EQ(file.elementCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(std::string(file.elementView(i).material.c_str()), "default_material");
        EXPECT_EQ(groupNames(file.elementView(i)), (std::vector<std::string>{"a", "default_material"}));
    }
    // The library holds the model's own materials whether or not a face uses them, and the default
    // is appended once, after them, though two faces use it.
    EXPECT_EQ(libraryNames(file.library), (std::vector<std::string>{"m", "default_material"}));
    BaWFMaterial* d = file.library.find("default_material");
    ASSERT_NE(d, nullptr);
    // The generated default has a diffuse colour of its own.
    EXPECT_TRUE(d->diffuse.isSet());

    // A model with its own default material lends it to them instead.
    BaModelData withDefault;
    withDefault.addRootBody();
    // No second, generated default is added for the unknown id 9: the model's default is the only
    // library entry.
    withDefault.addDefaultMaterial(3);
    withDefault.addBody(1, 0, "a", BtCoordSystem::identity);
    withDefault.addPolygon(1, polygon(9, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    BaWFObjFile other;
    BaWFExportModel(other, withDefault, 0, 1.0f);
    EXPECT_EQ(libraryNames(other.library), (std::vector<std::string>{"default_material"}));
    EXPECT_EQ(std::string(other.elementView(0).material.c_str()), "default_material");
}

TEST_F(WfExportModelTest, WhichBodiesAreExported) {
    model.addMaterial(material(1, "m"));
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    model.addBody(2, 1, "b", BtCoordSystem::identity);
    model.addBody(3, 0, "c", BtCoordSystem::identity);
    // Each body gets one face; its first corner's x equals the body id, which keeps the three
    // faces' vertices apart.
    for (int id = 1; id <= 3; ++id) model.addPolygon(id, polygon(1, {{float(id), 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    struct Case {
        int bodyId;
        std::vector<std::string> bodies;
    };
    // Ids 0 and -1 and the unknown 4 and 99 export every body; 1 exports a and its child b; 2
    // exports b alone.
    for (const Case& c : std::vector<Case>{{0, {"a", "b", "c"}},
                                           {-1, {"a", "b", "c"}},
                                           {4, {"a", "b", "c"}},
                                           {99, {"a", "b", "c"}},
                                           {1, {"a", "b"}},
                                           {2, {"b"}}}) {
        SCOPED_TRACE(c.bodyId);
        BaWFObjFile f;
        BaWFExportModel(f, model, c.bodyId, 1.0f);
        std::vector<std::string> got;
        // The first group of a face is its body's group, so this lists the exported bodies in face
        // order.
        for (int i = 0; i < f.elementCount(); ++i) got.push_back(groupNames(f.elementView(i))[0]);
        EXPECT_EQ(got, c.bodies);
    }
}

// What the document has no place for is named with its count: the bones, lines and
// flexible polygons of the exported bodies only, and the model's lights, muscles and slider
// groups.
TEST_F(WfExportModelTest, NamesWhatTheDocumentLeavesOut) {
    model.addMaterial(material(1, "m"));
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    model.addBody(2, 0, "b", BtCoordSystem::identity);
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Two bones and two lines on body a and one of each on b: 3 of each over the whole model, 2
    // when only body 1 is exported, since b is not under it.
    for (int body : {1, 1, 2}) {
        BaBone bone;
        bone.bodyId = body;
        bone.materialId = 1;
        model.addBone(bone);
        BaLine line;
        line.bodyId = body;
        model.addLine(body, line);
    }
    // Lights, muscles and slider groups belong to the model, not to a body, so they are counted
    // the same whichever body is exported.
    model.addLight(BaLight());
    model.muscles.push_back(new BaMuscle());
    model.sliderGroups.append(new BaMDSliderGroup());
    BaWFExportModel(file, model, 0, 1.0f);
    // The second take below starts with this export's messages, so taking the messages also
    // empties the list.
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), (std::vector<std::string>{
                           "WARNING: The output holds no bones: 3 bones of the input are left out.",
                           "WARNING: The output holds no LINES: 3 lines of the input are left out.",
                           "WARNING: The output holds no lights: 1 lights of the input are left out.",
                           "WARNING: The output holds no muscles: 1 muscles of the input are left out.",
                           "WARNING: The output holds no slider groups: 1 slider groups of the input are left out."}));
    BaWFObjFile one;
    BaWFExportModel(one, model, 1, 1.0f);
    const std::vector<std::string> got = mdio::TakeMessagesWithKinds();
    // The model-wide warnings may follow; only the two counts tied to bodies are checked.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "WARNING: The output holds no bones: 2 bones of the input are left out.");
    EXPECT_EQ(got[1], "WARNING: The output holds no LINES: 2 lines of the input are left out.");
}

// Every group of the document in creation order, including groups no element uses.
std::vector<std::string> docGroupNames(const BaWFObj& doc) {
    std::vector<std::string> out;
    for (const BaWFGroup* g : doc.groups()) out.push_back(g->name.c_str());
    return out;
}

// A body with two children: three groups, one named after each body, in tree order; the
// faces in their body's group and the caller's group of their material, named after the
// model's material. The maps carry over to a later body, so positions stay shared.
TEST_F(WfExportModelTest, ExportBodyTakesTheBodyAndItsDescendants) {
    model.addMaterial(material(1, "skin"));
    model.addMaterial(material(2, "bone"));
    // Hand and elbow are children of the arm, whose origin is at (0, 5, 0); the leg hangs from the
    // root.
    model.addBody(1, 0, "arm", frameAt(0, 5, 0));
    model.addBody(2, 1, "hand", frameAt(1, 0, 0));
    model.addBody(3, 1, "elbow", frameAt(0, 0, 2));
    model.addBody(4, 0, "leg", BtCoordSystem::identity);
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    model.addPolygon(2, polygon(2, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}));  // its first corner is the arm's second
    model.addPolygon(3, polygon(7, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));  // an id no material has
    model.addPolygon(4, polygon(1, {{0, 5, 0}, {5, 5, 5}, {0, 6, 0}}));

    BaWFObj doc;
    BtDArray<BaWFGroup*> groupsByMaterial;
    // One slot per model material: slot 0 for skin, slot 1 for bone.
    groupsByMaterial.setCount(2, nullptr);
    groupsByMaterial.data[0] = doc.addGroup(BtStr("skin_material"));  // "bone" has none
    // Both maps outlive this call, so the second BaWFExportBody reuses their vertex and pair
    // indices.
    BaWFPositionIndex vertices;
    BaWFTexPairIndex texCoords;
    // Exports the arm with its descendants hand and elbow, but not the leg.
    BaWFExportBody(model, model.bodies.data[1], vertices, texCoords, groupsByMaterial, doc, 2.0f);
    EXPECT_EQ(docGroupNames(doc), (std::vector<std::string>{"skin_material", "arm", "hand", "elbow"}));
    ASSERT_EQ(doc.elementCount(), 3);
    struct Face {
        std::vector<std::string> groups;
        const char* material;
        std::vector<int> vertices;
    } faces[] = {
        {{"arm", "skin_material"}, "skin", {1, 2, 3}},
        {{"hand"}, "bone", {2, 4, 5}},
        {{"elbow"}, nullptr, {6, 7, 8}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BaWFElementView e = doc.elementView(i);
        EXPECT_EQ(e.kind, 2);
        EXPECT_EQ(groupNames(e), faces[i].groups);
        if (faces[i].material)
            EXPECT_STREQ(e.material.c_str(), faces[i].material);
        else
            EXPECT_TRUE(e.material.isNull());
        EXPECT_EQ(indices(e), faces[i].vertices);
    }
    // Global positions, times the scale: the elbow's first corner is at (0, 5, 2).
    ASSERT_EQ(doc.vertexCount(), 8);
    // Vertex 2 is the arm's (1, 5, 0) times 2.
    EXPECT_EQ(doc.vertexCoord(1).x, 2.0f);
    EXPECT_EQ(doc.vertexCoord(1).y, 10.0f);
    EXPECT_EQ(doc.vertexCoord(5).z, 4.0f);
    // The first vertex carries no groups of its own.
    EXPECT_TRUE(doc.vertexGroups(0).empty());

    BaWFExportBody(model, model.bodies.data[4], vertices, texCoords, groupsByMaterial, doc, 2.0f);
    ASSERT_EQ(doc.elementCount(), 4);
    // The leg's (0, 5, 0) and (0, 6, 0) match the arm's global corners, so the shared map gives
    // back 1 and 3; only (5, 5, 5) is new, as vertex 9.
    EXPECT_EQ(indices(doc.elementView(3)), (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(groupNames(doc.elementView(3)), (std::vector<std::string>{"leg", "skin_material"}));
    // Material names in first-use order, arm then hand; the elbow's unknown id adds none.
    EXPECT_EQ(doc.materialNames, (std::vector<BtStr>{BtStr("skin"), BtStr("bone")}));

    // The rest of an export by hand: the material groups lose their suffix, and the library
    // entries are named after them.
    BaWFRenameMaterialGroups(doc, model.materials);
    // "skin_material" becomes "skin" because no group had that name; the body groups are left
    // alone.
    EXPECT_EQ(docGroupNames(doc), (std::vector<std::string>{"skin", "arm", "hand", "elbow", "leg"}));
    BaWFMaterialLib library;
    // Maps the caller's material group to material 1, skin.
    BaWFAddExportMaterials(library, BaWFExportMaterialMap{{groupsByMaterial.data[0], model.findMaterial(1)}});
    EXPECT_EQ(libraryNames(library), (std::vector<std::string>{"skin"}));
    EXPECT_TRUE(library.find("skin")->diffuse.isSet());
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);

    // No body, nothing.
    BaWFExportBody(model, nullptr, vertices, texCoords, groupsByMaterial, doc, 2.0f);
    // The element count is unchanged.
    EXPECT_EQ(doc.elementCount(), 4);
}

// A renamed group is found under its first "_material" namesake only when no group holds
// the material's own name.
TEST_F(WfExportModelTest, RenameMaterialGroupsOfAMaterialList) {
    model.addMaterial(material(1, "red"));
    model.addMaterial(material(2, "blue"));
    BaWFObj doc;
    doc.addGroup(BtStr("red_material"));
    doc.addGroup(BtStr("red"));
    doc.addGroup(BtStr("blue_material"));
    doc.addGroup(BtStr("blue_material"));
    BaWFRenameMaterialGroups(doc, model.materials);
    // "red_material" stays, since a "red" group exists; of the two "blue_material" groups only the
    // first is renamed.
    EXPECT_EQ(docGroupNames(doc), (std::vector<std::string>{"red_material", "red", "blue", "blue_material"}));
}

// A chain far deeper than the call stack could take: every body in its own group, each
// position through every frame above it.
TEST_F(WfExportModelTest, ExportBodyOfAVeryDeepChain) {
    constexpr int kDepth = 100000, kEvery = 1000;
    for (int id = 1; id <= kDepth; ++id) {
        // Each body hangs from the one before and sits one unit up in z from it, so body n's
        // origin is at z = n.
        model.addBody(id, id - 1, ("b" + std::to_string(id)).c_str(), frameAt(0, 0, 1));
        // Only every thousandth body gets a face; the caller's material list is empty, so those
        // faces carry only their body group.
        if (id % kEvery == 0) model.addPolygon(id, polygon(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    }
    BaWFObj doc;
    BtDArray<BaWFGroup*> none;
    BaWFPositionIndex vertices;
    BaWFTexPairIndex texCoords;
    // Body 1 heads the chain, so every body gets a group.
    BaWFExportBody(model, model.bodies.data[1], vertices, texCoords, none, doc, 1.0f);
    ASSERT_EQ(int(doc.groups().size()), kDepth);
    EXPECT_STREQ(doc.groups().back()->name.c_str(), ("b" + std::to_string(kDepth)).c_str());
    ASSERT_EQ(doc.elementCount(), kDepth / kEvery);
    for (int i = 0; i < doc.elementCount(); ++i) {
        const BaWFElementView e = doc.elementView(i);
        EXPECT_EQ(groupNames(e), std::vector<std::string>{"b" + std::to_string((i + 1) * kEvery)});
        // The corner (0, 0, 0) of body n lands at z = n after n frames; the - 1 turns the 1-based
        // index into vertexCoord's 0-based one.
        EXPECT_EQ(doc.vertexCoord(e.vertexIndices[0] - 1).z, float((i + 1) * kEvery));
    }

    // From the middle: the frames above the first body count too.
    BaWFObj half;
    BaWFPositionIndex halfVertices;
    // A fresh position map, since indices from the first document's map would point at vertices
    // this one lacks. From body 50000 the document gets 50001 groups and 51 faces, and the first
    // face still sits at z = 50000.
    BaWFExportBody(model, model.bodies.data[kDepth / 2], halfVertices, texCoords, none, half, 1.0f);
    ASSERT_EQ(int(half.groups().size()), kDepth / 2 + 1);
    ASSERT_EQ(half.elementCount(), kDepth / 2 / kEvery + 1);
    EXPECT_EQ(half.vertexCoord(half.elementView(0).vertexIndices[0] - 1).z, float(kDepth / 2));
}

// The forms over the caller's own maps: positions as given, times the scale; equal ones
// (and equal texture pairs) share one document vertex.
TEST_F(WfExportModelTest, VertexAndTexCoordIndicesThroughTheCallersMaps) {
    BaWFObj doc;
    BaWFPositionIndex vertices;
    BaWFTexPairIndex texCoords;
    // Indices are 1-based and handed out in first-seen order; the repeat of (1, 2, 3) returns 1
    // and adds no vertex.
    EXPECT_EQ(BaWFExportVertexIndex(vertices, doc, BaVertex(1, 2, 3), 2.0f), 1);
    EXPECT_EQ(BaWFExportVertexIndex(vertices, doc, BaVertex(0, 0, 0), 2.0f), 2);
    EXPECT_EQ(BaWFExportVertexIndex(vertices, doc, BaVertex(1, 2, 3), 2.0f), 1);
    ASSERT_EQ(doc.vertexCount(), 2);
    // Stored times the scale: (1, 2, 3) × 2 = (2, 4, 6).
    EXPECT_EQ(doc.vertexCoord(0).x, 2.0f);
    EXPECT_EQ(doc.vertexCoord(0).z, 6.0f);
    EXPECT_TRUE(doc.vertexGroups(0).empty());
    // Texture pairs are stored unscaled, with 0 as their third coordinate.
    EXPECT_EQ(BaWFExportTexCoordIndex(texCoords, doc, BaTextureCoords(0.5f, 0.25f)), 1);
    EXPECT_EQ(BaWFExportTexCoordIndex(texCoords, doc, BaTextureCoords(0.75f, 0.25f)), 2);
    EXPECT_EQ(BaWFExportTexCoordIndex(texCoords, doc, BaTextureCoords(0.5f, 0.25f)), 1);
    ASSERT_EQ(doc.texVertexCount(), 2);
    EXPECT_EQ(doc.texVertexCoord(0).x, 0.5f);
    EXPECT_EQ(doc.texVertexCoord(0).y, 0.25f);
    EXPECT_EQ(doc.texVertexCoord(0).z, 0.0f);
}

TEST_F(WfExportModelTest, GlobalPositionsScaledTextureCoordinatesNot) {
    BtCoordSystem turned = frameAt(10, 0, 0);
    turned.rotateLocalZ(float(M_PI / 2));  // x axis onto y
    // Pins the origin's x at 10 after the turn; the last check of this test expects it.
    turned.m[3][0] = 10;
    model.addBody(1, 0, "a", frameAt(0, 0, 5));
    model.addBody(2, 1, "b", turned);
    BaTexturedPolygon p(polygon(0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), BtDArray<BaTextureCoords>());
    for (int i = 0; i < 3; ++i) p.textureCoords.append(BaTextureCoords(0.5f, float(i)));
    model.addTexturedPolygon(2, p);
    // Scale 2 applies to positions only.
    BaWFExportModel(file, model, 0, 2.0f);
    ASSERT_EQ(file.vertexCount(), 3);
    BtCoordSystem global;
    // The child's frame times its parent's, the global frame the export should use.
    global.setProduct(turned, frameAt(0, 0, 5));
    for (int i = 0; i < 3; ++i) {
        BtPoint want;
        BtTransformPoint(&want, p.vertices.data[i], global);
        const BaWFCoord& c = file.vertexCoord(i);
        EXPECT_NEAR(c.x, 2 * want.x, 1e-5);
        EXPECT_NEAR(c.y, 2 * want.y, 1e-5);
        EXPECT_NEAR(c.z, 2 * want.z, 1e-5);
        // Pairs come through unscaled and in corner order.
        EXPECT_EQ(file.texVertexCoord(i).x, 0.5f);
        EXPECT_EQ(file.texVertexCoord(i).y, float(i));
    }
    EXPECT_NEAR(file.vertexCoord(0).y, 2 * 1.0f, 1e-5);  // (1, 0, 0) turned onto y
    EXPECT_NEAR(file.vertexCoord(0).x, 2 * 10.0f, 1e-5);
}

TEST_F(WfExportModelTest, MaterialAttributesIntoLibraryEntry) {
    BaMaterial m;
    m.id = 1;
    m.name = "shiny";
    *static_cast<BtFColor*>(m.addEmissionAttr()) = BtFColor(1, 1, 1);
    *static_cast<BtFColor*>(m.addAmbientAttr()) = BtFColor(0.1f, 0.2f, 0.3f);
    *static_cast<BtFColor*>(m.addDiffuseAttr()) = BtFColor(0.4f, 0.5f, 0.6f);
    *static_cast<BtFColor*>(m.addDiffuseAttr()) = BtFColor(0.7f, 0.8f, 0.9f);  // the later wins
    // Shininess 40 and alpha 0.25 become the entry's shininess and dissolve values unchanged.
    m.addShininessAttr()->value = 40;
    m.addAlphaAttr()->value = 0.25f;
    BaTexture t;
    t.fileName = "skin.png";
    m.textures.append(t);
    BaWFMaterial out;
    BaWFMaterialFromMaterial(out, m);
    EXPECT_EQ(std::string(out.name.c_str()), "shiny");
    ASSERT_TRUE(out.ambient.isSet());
    EXPECT_EQ(out.ambient.get().green, 0.2f);
    EXPECT_EQ(out.diffuse.get().red, 0.7f);
    // No specular attribute was added, so the entry leaves it unset.
    EXPECT_TRUE(out.specular.isUnset());
    EXPECT_EQ(out.shininess.get(), 40.0f);
    EXPECT_EQ(out.dissolve.get(), 0.25f);
    // The decal is carried, its relative name made absolute against the working folder (the
    // folder the model's relative names are opened from); emission has no place.
    EXPECT_EQ(std::string(out.textureMap.c_str()), std::filesystem::current_path().string() + "/skin.png");
    // Only the decal texture is carried; no alpha or reflection map is made.
    EXPECT_TRUE(out.alphaMap.isNull());
    EXPECT_TRUE(out.reflectionMap.isNull());
}

// ---- model to OBJ and MTL and back

struct Face {
    std::vector<BtPoint> points;  // global
    // One (u, v) per corner; empty for untextured faces.
    std::vector<std::pair<float, float>> coords;
    // Material name, or empty when the id names no material.
    std::string material;
};

// The body's frame combined with every frame above it, so faces of the model and of the imported
// copy compare in global space.
BtCoordSystem globalOf(const BaBody* body) {
    BtCoordSystem g;
    BaWFBodyGlobalFrame(g, body);
    return g;
}

// The material's name, or "" for an unknown id or an unnamed material, so two missing materials
// compare equal.
std::string materialName(const BaModelData& m, int id) {
    const BaMaterial* mat = m.findMaterial(id);
    return mat && !mat->name.isNull() ? mat->name.c_str() : "";
}

// The faces of a body as the export makes them: polygons and mesh triangles untextured,
// textured polygons with their coordinates.
void bodyFaces(const BaModelData& m, const BaBody* b, std::vector<Face>& plain, std::vector<Face>& textured) {
    // One global frame per body, applied to every corner.
    const BtCoordSystem g = globalOf(b);
    auto point = [&](const BtPoint& p) {
        BtPoint out;
        BtTransformPoint(&out, p, g);
        return out;
    };
    for (uint64_t i = 0; i < b->polygonList.count; ++i) {
        const BaPolygon& p = *b->polygonList[i];
        Face f;
        for (int k = 0; k < p.vertices.count; ++k) f.points.push_back(point(p.vertices.data[k]));
        f.material = materialName(m, p.materialId);
        plain.push_back(f);
    }
    // Mesh triangles join the plain faces after the polygons, in walk order, so the model's list
    // and the copy's must come out in the same order.
    for (uint64_t i = 0; i < b->tmeshList.count; ++i) {
        const BaTMesh& mesh = *b->tmeshList[i];
        BaTMeshTriangleWalker w(&mesh);
        while (w.hasNext()) {
            int t[3];
            w.next(t);
            Face f;
            for (int k : t) f.points.push_back(point(mesh.vertices.data[k]));
            f.material = materialName(m, mesh.materialId);
            plain.push_back(f);
        }
    }
    // Textured polygons go to their own list; one coordinate pair is read per corner.
    for (uint64_t i = 0; i < b->texturedPolygonList.count; ++i) {
        const BaTexturedPolygon& p = *b->texturedPolygonList[i];
        Face f;
        for (int k = 0; k < p.vertices.count; ++k) {
            f.points.push_back(point(p.vertices.data[k]));
            f.coords.emplace_back(p.textureCoords.data[k].u, p.textureCoords.data[k].v);
        }
        f.material = materialName(m, p.materialId);
        textured.push_back(f);
    }
}

// Compares faces in order: positions within 1e-5, since they pass through frames and text, texture
// pairs and material names exactly.
void expectSameFaces(const std::vector<Face>& want, const std::vector<Face>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(want[i].points.size(), got[i].points.size());
        for (size_t k = 0; k < want[i].points.size(); ++k) {
            EXPECT_NEAR(want[i].points[k].x, got[i].points[k].x, 1e-5);
            EXPECT_NEAR(want[i].points[k].y, got[i].points[k].y, 1e-5);
            EXPECT_NEAR(want[i].points[k].z, got[i].points[k].z, 1e-5);
        }
        EXPECT_EQ(want[i].coords, got[i].coords);
        EXPECT_EQ(want[i].material, got[i].material);
    }
}

// A material with set ambient, diffuse, specular, shininess and alpha, so the round trip can check
// each of them.
BaMaterial colourMaterial(int id, const char* name, BtFColor diffuse, float shininess, float alpha) {
    BaMaterial m;
    m.id = id;
    m.name = name;
    *static_cast<BtFColor*>(m.addAmbientAttr()) = BtFColor(0.1f, 0.1f, 0.2f);
    *static_cast<BtFColor*>(m.addDiffuseAttr()) = diffuse;
    *static_cast<BtFColor*>(m.addSpecularAttr()) = BtFColor(0.9f, 0.9f, 0.9f);
    m.addShininessAttr()->value = shininess;
    m.addAlphaAttr()->value = alpha;
    return m;
}

TEST_F(WfExportModelTest, OddNamesAreRefusedOrReadBack) {
    // Each name as a body and as a material, set through their setters: the export either
    // refuses it with an error naming it and leaves the file empty, or what it writes
    // reads back with the same group and material name.
    struct Case {
        std::string name;
        bool exported;
    } cases[] = {
        {" ", false},      {"a b", false},   {"a\tb", false},   {"", false},      {"#torso", false},
        {"cl#oth", false}, {"a\nb", false},  {"a\rb", false},   {"t\xe9te", true}, {"{", true},
        {"GLOBAL", true},
    };
    for (const Case& c : cases) {
        for (bool asBody : {true, false}) {
            SCOPED_TRACE(::testing::PrintToString(c.name) + (asBody ? " as body" : " as material"));
            // Built from data and size, so tabs and line breaks keep their bytes.
            const BtStr name(c.name.data(), int(c.name.size()));
            BaModelData m;
            m.addRootBody();
            BaMaterial mat = material(1, "skin");
            if (!asBody) mat.name = name;
            m.addMaterial(mat);
            m.addBody(1, 0, "torso", BtCoordSystem::identity);
            // The body is renamed after it was added as "torso", so only the export sees the odd
            // name.
            if (asBody) m.findBody("torso")->setName(name);
            m.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
            BaWFObjFile out;
            // Cleared per case so the checks see only this export's messages.
            BtGlobalMessages.clear();
            BaWFExportModel(out, m, 0, 1.0f);
            if (!c.exported) {
                ASSERT_TRUE(BtHasError(BtGlobalMessages));
                const std::string text = BtGlobalMessages.head()->text().c_str();
                // rfind(prefix, 0) == 0 tests that the error text starts with the prefix.
                EXPECT_EQ(text.rfind(asBody ? "Body name \"" : "Material name \"", 0), 0u) << text;
                // A refused name leaves the document wholly empty: no elements, no groups, no
                // library entries.
                EXPECT_TRUE(out.isEmpty());
                EXPECT_TRUE(out.groups().empty());
                EXPECT_EQ(out.library.count(), 0);
                continue;
            }
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
            ScratchDir dir;
            out.mtllib = "odd.mtl";
            BtMessageList list;
            ASSERT_TRUE(BaWFWriteObjFile(out, BtStr(dir.file("odd.obj").c_str()), list))
                << ::testing::PrintToString(messageTexts(list));
            ASSERT_TRUE(BaWFWriteMtl(out.library, dir.file("odd.mtl").c_str(), list))
                << ::testing::PrintToString(messageTexts(list));
            BaWFObjFile back;
            // read is expected to return false here; if it doesn't, its messages are printed.
            ASSERT_FALSE(back.read(dir.file("odd.obj").c_str(), list)) << ::testing::PrintToString(messageTexts(list));
            ASSERT_EQ(back.elementCount(), 1);
            const std::vector<std::string> want =
                asBody ? std::vector<std::string>{c.name, "skin"} : std::vector<std::string>{"torso", c.name};
            EXPECT_EQ(groupNames(back.elementView(0)), want);
            if (!asBody) {
                EXPECT_EQ(std::string(back.elementView(0).material.c_str()), c.name);
                EXPECT_EQ(libraryNames(back.library), std::vector<std::string>{c.name});
            }
        }
    }
}

TEST_F(WfExportModelTest, RoundTripThroughFiles) {
    model.addMaterial(colourMaterial(1, "skin", BtFColor(1, 0.8f, 0.7f), 40, 1));
    model.addMaterial(colourMaterial(2, "cloth", BtFColor(0, 0, 1), 10, 0.5f));
    model.addMaterial(colourMaterial(3, "metal", BtFColor(0.5f, 0.5f, 0.5f), 120, 0.75f));
    BtCoordSystem turned = BtCoordSystem::identity;
    turned.rotateLocalZ(0.7f);
    turned.rotateLocalX(0.3f);
    // Origin x and y set to 2 and 0.5 after the turns, inside the torso's frame.
    turned.m[3][0] = 2;
    turned.m[3][1] = 0.5f;
    model.addBody(1, 0, "torso", frameAt(0, 0, 1));
    model.addBody(2, 1, "arm", turned);
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    BaTexturedPolygon tp(polygon(2, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}), BtDArray<BaTextureCoords>());
    tp.textureCoords.append(BaTextureCoords(0, 0));
    tp.textureCoords.append(BaTextureCoords(1, 0));
    tp.textureCoords.append(BaTextureCoords(0, 0.5f));
    model.addTexturedPolygon(1, tp);
    BaTMesh mesh;
    mesh.materialId = 3;
    for (int i = 0; i < 5; ++i) {
        mesh.vertices.append(BaVertex(float(i) * 0.5f, float(i % 2), 0.25f));
        // One swap flag, on vertex 3, as in the third StripTriangles case: triangles (0, 1, 2),
        // (2, 1, 3), (3, 1, 4).
        mesh.swapFlags.append(i == 3 ? 1 : 0);
    }
    model.addTMesh(2, mesh);
    // A plain polygon on the arm besides its mesh.
    model.addPolygon(2, polygon(1, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}}));

    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(exportToFiles(dir, "round"));

    BaModelData copy;
    copy.addRootBody();
    // The copy gets the same bodies and frames, so faces read back compare through the same global
    // frames.
    copy.addBody(1, 0, "torso", frameAt(0, 0, 1));
    copy.addBody(2, 1, "arm", turned);
    importFromFiles(dir, "round", copy);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));

    for (const char* name : {"torso", "arm"}) {
        SCOPED_TRACE(name);
        std::vector<Face> wantPlain, wantTextured, gotPlain, gotTextured;
        bodyFaces(model, model.findBody(name), wantPlain, wantTextured);
        const BaBody* back = copy.findBody(name);
        ASSERT_NE(back, nullptr);
        // The mesh comes back as separate polygons, not as a mesh.
        EXPECT_EQ(back->numTMeshes(), 0u);
        bodyFaces(copy, back, gotPlain, gotTextured);
        expectSameFaces(wantPlain, gotPlain);
        expectSameFaces(wantTextured, gotTextured);
    }
    for (const char* name : {"skin", "cloth", "metal"}) {
        SCOPED_TRACE(name);
        const BaMaterial* back = copy.findMaterial(name);
        ASSERT_NE(back, nullptr);
        BaWFMaterial want, got;
        BaWFMaterialFromMaterial(want, *model.findMaterial(name));
        BaWFMaterialFromMaterial(got, *back);
        // Pointers to members let one loop check ambient, diffuse and specular: each must come
        // back set, with equal channels.
        for (auto field : {&BaWFMaterial::ambient, &BaWFMaterial::diffuse, &BaWFMaterial::specular}) {
            ASSERT_TRUE((got.*field).isSet());
            EXPECT_EQ((got.*field).get().red, (want.*field).get().red);
            EXPECT_EQ((got.*field).get().green, (want.*field).get().green);
            EXPECT_EQ((got.*field).get().blue, (want.*field).get().blue);
        }
        // Shininess and dissolve must come back exactly.
        EXPECT_EQ(got.shininess.get(), want.shininess.get());
        EXPECT_EQ(got.dissolve.get(), want.dissolve.get());
    }
}

// Bodies and materials of one name (a "hair" body in the "hair" material, as rigs have
// them): written and imported again, every face keeps its material's name, the material
// groups of those names aside.
TEST_F(WfExportModelTest, MaterialsNamedLikeBodiesKeepTheirNamesThroughFiles) {
    model.addMaterial(colourMaterial(1, "skin", BtFColor(1, 0.8f, 0.7f), 40, 1));
    model.addMaterial(colourMaterial(2, "eyes", BtFColor(0, 0, 1), 10, 1));
    model.addMaterial(colourMaterial(3, "hair", BtFColor(0.3f, 0.2f, 0.1f), 5, 1));
    model.addBody(1, 0, "head", frameAt(0, 1, 0));
    // Body "hair" shares its name with material 3, so that material's group is written with the
    // suffix.
    model.addBody(2, 1, "hair", frameAt(0, 0.5f, 0));
    model.addPolygon(1, polygon(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    model.addPolygon(1, polygon(2, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}));
    model.addPolygon(2, polygon(3, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
    // A hair-material face on the head too, so the material is not tied to the body of its name.
    model.addPolygon(1, polygon(3, {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}}));

    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(exportToFiles(dir, "named"));

    BaModelData copy;
    copy.addRootBody();
    copy.addBody(1, 0, "head", frameAt(0, 1, 0));
    copy.addBody(2, 1, "hair", frameAt(0, 0.5f, 0));
    importFromFiles(dir, "named", copy);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    for (const char* name : {"head", "hair"}) {
        SCOPED_TRACE(name);
        std::vector<Face> wantPlain, wantTextured, gotPlain, gotTextured;
        bodyFaces(model, model.findBody(name), wantPlain, wantTextured);
        const BaBody* back = copy.findBody(name);
        ASSERT_NE(back, nullptr);
        bodyFaces(copy, back, gotPlain, gotTextured);
        expectSameFaces(wantPlain, gotPlain);
        // No textured polygons went out, so none come back.
        EXPECT_TRUE(gotTextured.empty());
    }
    for (const char* name : {"skin", "eyes", "hair"}) EXPECT_NE(copy.findMaterial(name), nullptr) << name;
    // The suffixed group name does not turn into a material of its own.
    EXPECT_EQ(copy.findMaterial("hair_material"), nullptr);
}

}  // namespace
