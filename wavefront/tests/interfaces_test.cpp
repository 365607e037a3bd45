// Each operation of the OBJ and MTL exchange called once as a caller holding the
// subsystem's own types writes it, on small objects, with what each call must give.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_import_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_freeform.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_import_freeform.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_reader.h"
#include "wavefront/wf_obj_writer.h"
#include "wavefront/wf_skin_import.h"
#include "wavefront/wf_skin_params.h"

namespace interfaces_test {

// Exercises the document's record builders on one group and one face; scale 2 takes vertex y from
// 2 to 4.
TEST(WfInterfaces, DocumentRecordsAndGroupHelpers) {
    BaWFObj doc;
    EXPECT_TRUE(doc.isEmpty());
    BaWFGroup* arm = doc.addGroup(BtStr("arm"));
    EXPECT_EQ(doc.findGroup(BtStr("arm")), arm);
    doc.addVertex(BaWFVertex(1, 2, 3, {arm}));
    doc.addTexVertex(BaWFVertex(0.5f, 0.5f, 0));
    doc.addNormal(BaWFVertex(0, 0, 1));
    BaWFElement face;
    face.kind = 2;
    face.addVertexIndex(1);
    face.appendVertexIndex(1);
    face.setTexIndex(1);
    face.setNormalIndex(1);
    face.addGroup(arm);
    // setGroups follows addGroup with the same single group, so the face ends in arm either way.
    face.setGroups(BaWFGroupList{arm});
    face.trimToCount();
    EXPECT_TRUE(face.inGroup(BtStr("arm")));
    doc.addElement(face);
    doc.addMaterialName(BtStr("red"));
    doc.scale(2.0f);
    EXPECT_FLOAT_EQ(doc.vertexCoord(0).y, 4.0f);
    // Appending the copy doubles the vertices to 2 while the group count stays 1, so an appended
    // group whose name is already held is expected not to be added again.
    BaWFObj copy(doc), assigned;
    assigned = doc;
    assigned.append(copy);
    EXPECT_EQ(assigned.vertexCount(), 2);
    EXPECT_EQ(assigned.groups().size(), 1u);
    doc.clear();
    EXPECT_TRUE(doc.isEmpty());

    // Two lists each make their own group "x". They compare as the same though the group objects
    // differ, and writing one gives a single "g x" line.
    BaWFGroupList a, b;
    BaWFGroup* ga = BaWFNewGroup(a, BtStr("x"));
    BaWFGroup* gb = BaWFNewGroup(b, BtStr("x"));
    EXPECT_EQ(BaWFFindGroup(a, BtStr("x")), ga);
    EXPECT_TRUE(BaWFSameGroups(a, b));
    std::ostringstream out;
    BaWFWriteGroups(out, a);
    EXPECT_EQ(out.str(), "g x\n");
    BaWFVertex v(1, 2, 3, a);
    EXPECT_TRUE(v.inGroup(BtStr("x")));
    std::ostringstream vout;
    v.write(vout);
    EXPECT_NE(vout.str().find("v 1"), std::string::npos);
    // The test frees the two groups BaWFNewGroup made.
    delete ga;
    delete gb;

    BtMessageList list;
    // A non-null pointer passes; a null one fails and posts "Memory allocation error." as the
    // list's last message.
    EXPECT_TRUE(BaWFCheckAlloc(&list, list));
    EXPECT_FALSE(BaWFCheckAlloc(nullptr, list));
    EXPECT_EQ(messageTexts(list).back(), "Memory allocation error.");
    BaWFReleaseReserve();
    EXPECT_EQ(BaWFMemoryReserve, nullptr);
}

TEST(WfInterfaces, ReaderHelpersAndFreeForm) {
    BtMessageList list;
    BaWFObj doc;
    std::istringstream in("v 1 2 3\n");
    EXPECT_TRUE(BaWFReadObj(doc, in, list, false));
    // Seven characters hold the six letters of "usemtl" plus the terminator.
    char keyword[7];
    std::istringstream kin("usemtl red");
    BaWFReadKeyword(kin, keyword);
    EXPECT_STREQ(keyword, "usemtl");
    float x, y, z;
    // Given one coordinate, x takes it and the missing ones are expected as 0.
    EXPECT_TRUE(BaWFParseCoordinates(x, y, z, "4", list));
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 0.0f);
    BaWFParamVertex pv;
    std::istringstream pin("0.5 0.25\n");
    EXPECT_TRUE(BaWFReadParamVertex(pv, pin, list));
    EXPECT_EQ(pv.count, 2);
    BaWFElement e;
    // With 2 vertices the relative index -1 names the last one, so "1 -1" resolves to 1 and 2. The
    // index list read later resolves the same -1 against 3 to 3.
    EXPECT_TRUE(e.parseIndices("1 -1", 2, 0, 0, list));
    EXPECT_EQ(e.vertexIndices, (std::vector<int>{1, 2}));
    BaWFElement line;
    std::istringstream lin("1 2\n");
    // Reading from a stream instead of a string gives the same two indices.
    EXPECT_TRUE(line.readIndices(lin, 2, 0, 0, list));
    EXPECT_EQ(line.count, 2);

    BaWFCurve curve;
    std::istringstream cin(" 0 1 1 2\nparm u 0 0 1 1\nend\n");
    EXPECT_TRUE(curve.read(cin, 2, 0, list));
    EXPECT_EQ(curve.parameters.size(), 4u);
    BaWFSurface surface;
    std::istringstream sin(" 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\nend\n");
    EXPECT_TRUE(surface.read(sin, 4, 0, 0, 0, list));
    EXPECT_EQ(surface.parametersV.size(), 4u);
    // Buffer for the "u" or "v" that starts a parm line.
    char direction[8];
    BtDArray<float> values;
    std::istringstream parm("u 0 1\n");
    EXPECT_TRUE(BaWFReadParm(parm, direction, values, list));
    EXPECT_STREQ(direction, "u");
    EXPECT_EQ(values.count, 2);
    BtDArray<int> indices;
    std::istringstream sp("1 -1\n");
    EXPECT_TRUE(BaWFReadIndexList(sp, 3, indices, list));
    EXPECT_EQ(indices.count, 2);
    EXPECT_EQ(indices.data[1], 3);
    // None of the reads above may have posted an error.
    EXPECT_FALSE(BtHasError(list));
}

TEST(WfInterfaces, LibrariesFilesAndWriters) {
    ScratchDir scratch;
    BtMessageList list;
    // The material goes through copy construction and assignment before the library gets it, and
    // the library goes through both again; one entry must survive.
    BaWFMaterial red;
    red.name = BtStr("red");
    BaWFMaterial copied(red), assignedMaterial;
    assignedMaterial = copied;
    BaWFMaterialLib lib;
    lib.add(assignedMaterial);
    EXPECT_NE(lib.find("red"), nullptr);
    BaWFMaterialLib libCopy(lib), libAssigned;
    libAssigned = libCopy;
    EXPECT_EQ(libAssigned.count(), 1);
    const std::string mtl = scratch.file("lib.mtl");
    EXPECT_TRUE(BaWFWriteMtl(libAssigned, mtl.c_str(), list));
    std::ostringstream mout;
    BaWFWriteMtlStream(libAssigned, mout);
    // The file writer and the stream writer must give the same text.
    EXPECT_EQ(fileText(mtl), mout.str());
    BaWFMaterialLib back;
    EXPECT_TRUE(BaWFReadMtl(back, mtl.c_str(), list));
    std::istringstream min(mout.str());
    // The same material read twice into one library still counts once.
    EXPECT_TRUE(BaWFReadMtlStream(back, min, list));
    EXPECT_EQ(back.count(), 1);
    float r, g, b;
    std::istringstream cin(" 1 0.5 0\n");
    EXPECT_TRUE(BaWFReadMtlColor("Kd", cin, r, g, b, list));
    EXPECT_EQ(g, 0.5f);
    (void)BaWFDefaultMaterialLibrary();
    back.clear();
    EXPECT_EQ(back.count(), 0);

    BaWFObj doc;
    // The document names lib.mtl, the library written above in the same folder.
    readText(doc, "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n", list);
    const std::string obj = scratch.file("m.obj");
    EXPECT_TRUE(BaWFWriteObjFile(doc, BtStr(obj.c_str()), list));
    std::ostringstream oout;
    BaWFWriteObj(doc, oout);
    EXPECT_EQ(fileText(obj), oout.str());
    BaWFObjFile file;
    // read gives false here, yet the library still ends up with "red" from lib.mtl, and by the
    // check at the end no error is posted.
    EXPECT_FALSE(file.read(obj.c_str(), list));
    EXPECT_NE(file.library.find("red"), nullptr);
    file.readMaterialLibrary(obj.c_str(), list);
    // Reading and loading the library again leaves one material in it, as the copies below show.
    file.loadMaterialLibrary(BtStr(scratch.path().c_str()), list);
    BaWFObjFile fileCopy(file), fileAssigned;
    fileAssigned = fileCopy;
    EXPECT_EQ(fileAssigned.library.count(), 1);
    EXPECT_EQ(fileAssigned.elementCount(), 1);
    EXPECT_FALSE(BtHasError(list));
}

class WfImportInterfaces : public WfImportTest {};

TEST_F(WfImportInterfaces, MaterialsGeometryGroupsSkinsAndExport) {
    model.addRootBody();
    BtCoordSystem frame = BtCoordSystem::identity;
    model.addBody(1, 0, "arm", frame);
    BaWFObjFile file;
    BtMessageList list;
    readText(file, "v 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nusemtl red\nf 1 2 3\n", list);

    // Expected with this fixture: "red" gives id 1 without creating a material, while the default
    // material is created on the first request and the same id is returned later.
    BaWFImportTarget target{&model, &description};
    bool created = true;
    EXPECT_EQ(target.materialId(file, BtStr("red"), &created), 1);
    EXPECT_FALSE(created);
    const int fallback = target.defaultMaterialId(&created);
    EXPECT_TRUE(created);
    EXPECT_EQ(target.defaultMaterialId(), fallback);
    BaMaterial converted;
    BaWFMaterial mat;
    mat.name = BtStr("m");
    // The id comes from the argument, not from the source material.
    BaWFMaterialToMaterial(converted, mat, 7, BtStr("/maps"));
    EXPECT_EQ(converted.id, 7);
    // A relative map name is joined to the folder.
    EXPECT_EQ(BaWFResolveMapPath(BtStr("a.png"), BtStr("/maps")), BtStr("/maps/a.png"));
    // Suppression is turned back off right after the report so the setting does not outlast this
    // call.
    BaWFSuppressMissingMaterialWarning(true);
    BaWFReportMissingMaterials(file.library);
    BaWFSuppressMissingMaterialWarning(false);

    EXPECT_EQ(BaModelDataMaterialName(model, 1), BtStr("red"));
    EXPECT_EQ(BaModelDataBodyName(model, 1), BtStr("arm"));
    BtCoordSystem global;
    BaWFBodyGlobalFrame(global, model.bodies.data[1]);
    EXPECT_TRUE(BaWFGroupListContains(file.groups(), file.findGroup(BtStr("arm"))));
    {
        BaWFBodyGeometryBuilder builder(BtStr("arm"), description);
        ASSERT_TRUE(builder.usable());
        EXPECT_NE(builder.addGeometry(), nullptr);
        BaWFElementContext context{&builder, false, 1.0f, nullptr};
        BaWFElement face;
        face.kind = 2;
        for (int i : {1, 2, 3}) face.addVertexIndex(i);
        BaWFImportFace(model, context, file, face, true, false);
        BaWFSurfaceEntry surface;
        BaWFImportSurface(model, context, file, surface);
        BaWFCurveEntry curve;
        BaWFImportCurve(model, context, file, curve);
        BtDArray<BtPoint> points;
        for (int i = 0; i < 3; ++i) points.append(BtPoint(float(i), float(i * i), 0));
        BaWFTriangleContext triangles{&builder, BtStr("red"), {}};
        // A fresh context's empty map is filled out; a corner past the samples adds nothing.
        BaWFAddSampleTriangle(0, 1, 2, points, triangles);
        ASSERT_EQ(triangles.indexMap.count, 3);
        for (int i = 0; i < 3; ++i) EXPECT_GE(triangles.indexMap.data[i], 1);
        BaWFAddSampleTriangle(0, 1, 3, points, triangles);
        // A negative corner adds nothing either, leaving three entries.
        BaWFAddSampleTriangle(-1, 1, 2, points, triangles);
        EXPECT_EQ(triangles.indexMap.count, 3);
        builder.flush();
    }
    // Importing group arm into body 1 is expected to give a positive result.
    EXPECT_GT(BaWFImportGroupToBody(model, description, file, 1, file.findGroup(BtStr("arm")), 1.0f, false, true,
                                    false),
              0);
    BaWFImportObjToBody(model, description, 1, file, true, 1.0f, false);
    BaWFImportGroupsAsBodies(model, description, file, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""),
                             false, true, false, false);

    ScratchDir scratch;
    const std::string skinPath = scratch.file("skin.obj");
    writeText(skinPath, "v 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nf 1 2 3\n");
    // An .obj skin is not taken for a model file.
    EXPECT_FALSE(BaSkinFileIsModelFile(BtStr(skinPath.c_str())));
    BaSkinFileParams skin;
    skin.path = BtStr(skinPath.c_str());
    BtDArray<BaSkinFileParams> skins;
    skins.append(skin);
    BtDArray<BtPath> libs;
    // The same skin goes in through the list form, the single-params form and the convenience
    // form.
    BaWFImportSkins(model, skins, &libs, true, false, false);
    BaWFImportSkin(model, skin, nullptr, true, false, false);
    BaWFImportSkin(model, skin.path, BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f, BtStr(""), nullptr, true, false);

    BaWFObjFile exported;
    // The export of everything imported above keeps group "arm" and has elements.
    BaWFExportModel(exported, model, 0, 1.0f);
    EXPECT_NE(exported.findGroup(BtStr("arm")), nullptr);
    EXPECT_GT(exported.elementCount(), 0);
    BaWFMaterial fromModel;
    // Turning model material 1 back into a library material keeps its name.
    BaWFMaterialFromMaterial(fromModel, *model.findMaterial(1));
    EXPECT_EQ(fromModel.name, BtStr("red"));
}

}  // namespace interfaces_test
