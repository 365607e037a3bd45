// What one export or import keeps beside its public fields, edited by hand between calls as a
// caller driving the body-by-body entries may: the export's material index (by id into the
// material entries) and the import builder's remembered material group. Every row stays
// inside the arrays and writes faces that name a material the state still holds.
#include <gtest/gtest.h>

#include <functional>

#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_obj.h"

namespace export_state_index_edits {

BaPolygon* addTriangle(BaModelData& md, int body, int material) {
    BaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    BtDArray<BaVertex> v;
    v.append(BaVertex(0, 0, 0));
    v.append(BaVertex(1, 0, 0));
    v.append(BaVertex(0, 1, 0));
    p.setVertices(v);
    return md.addPolygon(body, p);
}

TEST(ExportStateEdits, MaterialEntriesEditedBetweenBodies) {
    struct Case {
        const char* name;
        std::function<void(BaWFExportState&)> edit;
        bool named;  // the face still names material "skin"
    };
    const Case cases[] = {
        {"as built", [](BaWFExportState&) {}, true},
        {"entries emptied, index kept", [](BaWFExportState& s) { s.materials.clear(); }, false},
        {"index past the entries", [](BaWFExportState& s) { s.entryById.front().second = 7; }, false},
        {"negative entry", [](BaWFExportState& s) { s.entryById.front().second = -3; }, false},
        {"entry without a material", [](BaWFExportState& s) { s.materials.front().material = nullptr; }, false},
        {"default entry past the entries", [](BaWFExportState& s) {
             s.entryById.clear();
             s.defaultEntry = 5;
         }, false},
        {"scratch lists cut", [](BaWFExportState& s) {
             s.listIds.resize(0);
             s.listStamps.resize(0);
         }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtGlobalMessages.clear();
        BaModelData md;
        md.addRootBody();
        md.addBody(1, 0, "b", BtCoordSystem::identity);
        addTriangle(md, 1, 1);
        BaMaterial skin;
        skin.id = 1;
        skin.name = "skin";

        BaWFObj doc;
        BaWFExportState state;
        state.doc = &doc;
        state.materials.push_back(BaWFExportMaterial{&skin, nullptr, -2, true});
        state.entryById.emplace_back(1, 0);
        BaWFGroup* group = doc.addGroup(BtStr("b"));
        // A first body through the state as built, then the edit, then a second one.
        BaWFExportBodyElements(state, *md.bodies.data[1], group, BtCoordSystem::identity);
        k.edit(state);
        BaWFExportBodyElements(state, *md.bodies.data[1], group, BtCoordSystem::identity);
        ASSERT_EQ(doc.elementCount(), 2);
        const BaWFElementView second = doc.elementView(1);
        EXPECT_EQ(second.count, 3);
        const bool names = second.material == "skin";
        EXPECT_EQ(names, k.named);
    }
    BtGlobalMessages.clear();
}

}  // namespace export_state_index_edits
