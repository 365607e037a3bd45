// The OBJ export of a textured triangle mesh whose vertices outnumber its texture coordinate
// pairs: its faces go out without pairs, as a textured polygon short of pairs does.
#include <gtest/gtest.h>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_obj.h"

namespace wf_export_strip_pairs {

TEST(ExportStripPairs, MeshShortOfPairsIsExportedUntextured) {
    BtGlobalMessages.clear();
    BaModelData model;
    model.addRootBody();
    BaMaterial skin;
    skin.id = 1;
    skin.name = "skin";
    model.addMaterial(skin);
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    BaTexturedTMesh mesh;
    mesh.materialId = 1;
    for (int i = 0; i < 3; ++i) {
        mesh.vertices.append(BaVertex(float(i), float(i % 2), 0));
        mesh.swapFlags.append(0);
    }
    BtDArray<BaTextureCoords> pairs;
    for (int i = 0; i < 3; ++i) pairs.append(BaTextureCoords(0.25f * float(i), 0.5f));
    mesh.setTextureCoords(pairs);
    BaTexturedTMesh* stored = model.addTexturedTMesh(1, mesh);
    ASSERT_NE(stored, nullptr);
    for (int i = 3; i < 5; ++i) {
        stored->vertices.append(BaVertex(float(i), float(i % 2), 0));
        stored->swapFlags.append(0);
    }

    BaWFObjFile file;
    BaWFExportModel(file, model, 0, 1.0f);
    ASSERT_EQ(file.elementCount(), 3);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(file.elementView(e).texIndices, nullptr);
    EXPECT_EQ(file.texVertexCount(), 0);
    BtGlobalMessages.clear();
}

}  // namespace wf_export_strip_pairs
