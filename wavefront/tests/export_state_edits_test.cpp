// An export state's public fields edited by hand between the export's steps: its entries,
// default entry and materials, and the document it fills. A body's faces then name the
// material the state gives, or none; nothing is read past the materials or through a name
// interned in another document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_obj.h"

namespace wf_export_state_edits {

struct Fixture {
    BaModelData model;
    BaMaterial skin, bone;
    BaWFObj first, second;
    BaWFExportState state;

    Fixture() {
        model.addRootBody();
        skin.id = 1;
        skin.name = "skin";
        bone.id = 2;
        bone.name = "bone";
        model.addMaterial(skin);
        model.addMaterial(bone);
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        BaPolygon p;
        p.materialId = 1;
        for (int k = 0; k < 3; ++k) p.vertices.append(BaVertex(BtPoint(float(k), 1, 2)));
        p.numVertices = 3;
        model.addPolygon(1, p);
        state.doc = &first;
        state.materials.push_back(BaWFExportMaterial{&skin, nullptr, -2, true});
        state.entryById.emplace_back(1, 0);
    }
    // The body's faces into the state's document; the material of the last face.
    std::string exportArm() {
        BaWFObj& doc = *state.doc;
        BaWFGroup* group = doc.addGroup(BtStr("arm"));
        BaWFExportBodyElements(state, *model.bodies.data[1], group, BtCoordSystem::identity);
        if (doc.elementCount() == 0) return "(no face)";
        const BtStr& material = doc.elementView(doc.elementCount() - 1).material;
        return material.isNull() ? "(none)" : material.c_str();
    }
};

TEST(ExportStateEdits, FieldsEditedBetweenSteps) {
    struct Row {
        const char* what;
        std::function<void(Fixture&)> edit;
        const char* material;
    };
    const std::vector<Row> rows = {
        {"as made", [](Fixture&) {}, "skin"},
        {"entry past the materials", [](Fixture& f) { f.state.entryById[0].second = 5; }, "(none)"},
        {"negative entry", [](Fixture& f) { f.state.entryById[0].second = -3; }, "(none)"},
        {"default entry past the materials",
         [](Fixture& f) {
             f.state.entryById.clear();
             f.state.defaultEntry = 7;
         },
         "(none)"},
        {"entry without material", [](Fixture& f) { f.state.materials[0].material = nullptr; }, "(none)"},
        {"material renamed by another entry",
         [](Fixture& f) { f.state.materials[0].material = &f.bone; },
         "bone"},
        {"another document", [](Fixture& f) { f.state.doc = &f.second; }, "skin"},
        {"document cleared",
         [](Fixture& f) {
             f.first.clear();
             f.first.internMaterial(BtStr("other"));
         },
         "skin"},
        {"materials added",
         [](Fixture& f) {
             f.state.materials.push_back(BaWFExportMaterial{&f.bone, nullptr, -2, true});
             f.state.entryById = {{1, 1}};
         },
         "bone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        ASSERT_EQ(f.exportArm(), "skin");
        row.edit(f);
        EXPECT_EQ(f.exportArm(), row.material);
        // Every interned material the document names is one of its own.
        const BaWFObj& doc = *f.state.doc;
        for (int i = 0; i < doc.elementCount(); ++i) EXPECT_LT(doc.elementMaterialId(i), doc.materialCount());
    }
    BtGlobalMessages.clear();
}

}  // namespace wf_export_state_edits
