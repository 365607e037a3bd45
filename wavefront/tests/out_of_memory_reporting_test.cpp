// The stream writers, the export's public steps and the group look-up when memory runs
// out: the failure is reported (an error on the global list, a failed stream or a result
// that says so) or worked around, never thrown out of the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_alloc_failure.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_writer.h"

namespace wf_out_of_memory {

std::vector<std::string> globalTexts() {
    std::vector<std::string> out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) out.push_back(m->text().c_str());
    return out;
}

BaWFObj smallDocument() {
    BaWFObj doc;
    BaWFGroup* arm = doc.addGroup(BtStr("arm"));
    for (int i = 0; i < 40; ++i) {
        BaWFVertex v(float(i), 1, 2);
        v.addGroup(arm);
        doc.addVertex(v);
        doc.addTexVertex(BaWFVertex(0.5f, 0.25f, 0));
    }
    for (int i = 0; i < 30; ++i) {
        BaWFElement e;
        e.kind = 2;
        e.material = i % 2 ? "red" : "blue";
        for (int k = 1; k <= 3; ++k) {
            e.addVertexIndex(1 + (i + k) % 40);
            e.setTexIndex(k);
        }
        e.addGroup(arm);
        doc.addElement(e);
    }
    return doc;
}

// Runs `write` with the n-th allocation failing, for n = 1, 2, … until a run needs no
// failure: no exception leaves it, and a run whose allocation failed either wrote the
// whole text or failed its stream (a string stream that cannot grow fails on its own;
// the writer's own buffers post "Memory allocation error." on the global list).
template <class Write>
void everyAllocationFails(Write&& write) {
    std::ostringstream whole;
    write(whole);
    ASSERT_TRUE(whole.good());
    int runs = 0, reported = 0;
    for (long n = 1;; ++n) {
        BtGlobalMessages.clear();
        std::ostringstream out;
        bool thrown = false;
        WfFailAllocation(n);
        try {
            write(out);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        const bool failed = WfAllocationFailed();
        WfFailAllocation(0);
        SCOPED_TRACE("allocation " + std::to_string(n));
        EXPECT_FALSE(thrown);
        if (!failed) break;
        ++runs;
        if (thrown) continue;
        if (out.good()) {
            EXPECT_TRUE(out.str() == whole.str());
            continue;
        }
        const auto texts = globalTexts();
        if (std::find(texts.begin(), texts.end(), "Memory allocation error.") != texts.end()) ++reported;
    }
    EXPECT_GT(runs, 0);
    EXPECT_GT(reported, 0);
    BtGlobalMessages.clear();
}

TEST(OutOfMemoryReporting, ObjDocument) {
    const BaWFObj doc = smallDocument();
    everyAllocationFails([&](std::ostream& out) { BaWFWriteObj(doc, out); });
}

TEST(OutOfMemoryReporting, MtlLibrary) {
    BaWFMaterialLib lib;
    for (int i = 0; i < 5; ++i) {
        // Names longer than a string keeps in place: the checks' copies of them allocate.
        BaWFMaterial m(BtStr(("a_rather_long_material_name_" + std::to_string(i)).c_str()));
        m.diffuse.set(BtFColor(0.1f, 0.2f, 0.3f));
        m.textureMap = "tex.png";
        lib.add(m);
    }
    everyAllocationFails([&](std::ostream& out) { BaWFWriteMtlStream(lib, out); });
}

// Makes what a run needs with `make` (allocating freely), then runs `step` on it with the
// n-th allocation failing, for n = 1, 2, … until a run needs no failure: nothing is thrown.
// `step` checks that a run either did its whole work or posted "Memory allocation error.".
template <class Make, class Step>
void everyAllocationFailsIn(Make&& make, Step&& step) {
    int runs = 0;
    for (long n = 1;; ++n) {
        BtGlobalMessages.clear();
        auto context = make();
        bool thrown = false;
        WfFailAllocation(n);
        try {
            step(*context);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        const bool failed = WfAllocationFailed();
        WfFailAllocation(0);
        SCOPED_TRACE("allocation " + std::to_string(n));
        EXPECT_FALSE(thrown);
        if (!failed) break;
        ++runs;
    }
    EXPECT_GT(runs, 0);
    BtGlobalMessages.clear();
}

bool reported() {
    const auto texts = globalTexts();
    return std::find(texts.begin(), texts.end(), "Memory allocation error.") != texts.end();
}

struct ExportContext {
    BaWFObj doc;
    BaWFPositionIndex vertices;
    BaWFTexPairIndex pairs;
    BaWFExportState state;
    BaWFGroup* group = nullptr;
    BaWFMaterialLib lib;
    std::vector<BaWFExportMaterial> entries;
    BaWFExportMaterialMap byGroup;
};

TEST(OutOfMemoryReporting, ExportSteps) {
    BaModelData model;
    model.addRootBody();
    BaMaterial skin;
    skin.id = 1;
    skin.name = "skin";
    skin.addDiffuseAttr()->red = 0.5f;
    model.addMaterial(skin);
    model.addBody(1, 0, "arm", BtCoordSystem::identity);
    BaPolygon polygon;
    polygon.materialId = 1;
    for (int k = 0; k < 3; ++k) polygon.vertices.append(BaVertex(BtPoint(float(k), 1, 2)));
    polygon.numVertices = 3;
    model.addPolygon(1, polygon);
    const BaBody& body = *model.bodies.data[1];
    auto make = [&] {
        auto c = std::make_unique<ExportContext>();
        c->state.doc = &c->doc;
        c->group = c->doc.addGroup(BtStr("skin_material"));
        c->entries.push_back(BaWFExportMaterial{&skin, c->group, -2, false});
        c->byGroup.emplace(c->group, &skin);
        return c;
    };

    // A vertex index: the right one, or 0 with the error.
    everyAllocationFailsIn(make, [&](ExportContext& c) {
        const int index = BaWFExportVertexIndex(c.vertices, c.doc, BaVertex(BtPoint(1, 2, 3)), 2.0f);
        if (index == 0) {
            EXPECT_TRUE(reported());
        } else {
            EXPECT_EQ(index, 1);
            EXPECT_EQ(c.doc.vertexCoord(0).z, 6.0f);
        }
    });
    everyAllocationFailsIn(make, [&](ExportContext& c) {
        BaTextureCoords coords;
        coords.u = 0.5f;
        coords.v = 0.25f;
        const int index = BaWFExportTexCoordIndex(c.pairs, c.doc, coords);
        if (index == 0) {
            EXPECT_TRUE(reported());
        } else {
            EXPECT_EQ(index, 1);
        }
    });
    // One body's faces: all of them, or the error.
    everyAllocationFailsIn(make, [&](ExportContext& c) {
        BaWFExportBodyElements(c.state, body, c.group, BtCoordSystem::identity);
        if (c.doc.elementCount() != 1) {
            EXPECT_TRUE(reported());
        }
    });
    // The library entries and the group names.
    everyAllocationFailsIn(make, [&](ExportContext& c) {
        BaWFRenameMaterialGroups(c.doc, c.entries);
        BaWFAddExportMaterials(c.lib, c.entries);
        BaWFAddExportMaterials(c.lib, c.byGroup);
        if (c.lib.count() != 2) {
            EXPECT_TRUE(reported());
        }
    });
    everyAllocationFailsIn(make, [&](ExportContext& c) {
        BaWFRenameMaterialGroups(c.doc, model.materials);
        if (!(c.group->name == "skin")) {
            EXPECT_TRUE(reported());
        }
    });
}

// The group look-up builds its index anew after a rename through a name field; without
// memory for it, it finds the group by a scan.
TEST(OutOfMemoryReporting, FindGroupWithoutRoomForItsIndex) {
    struct Groups {
        BaWFObj doc;
        std::vector<BaWFGroup*> groups;
        BtStr renamed{"renamed"}, last{"g99"}, old{"g50"};  // made before memory runs out
    };
    auto make = [] {
        auto c = std::make_unique<Groups>();
        for (int i = 0; i < 100; ++i) c->groups.push_back(c->doc.addGroup(BtStr(("g" + std::to_string(i)).c_str())));
        c->doc.findGroup(BtStr("g0"));
        c->groups[50]->name = "renamed";
        return c;
    };
    everyAllocationFailsIn(make, [](Groups& c) {
        EXPECT_EQ(c.doc.findGroup(c.renamed), c.groups[50]);
        EXPECT_EQ(c.doc.findGroup(c.last), c.groups[99]);
        EXPECT_EQ(c.doc.findGroup(c.old), nullptr);
    });
    // A rename through the document moves the group in its index, which may need room.
    auto indexed = [&] {
        auto c = make();
        c->doc.findGroup(c->last);
        return c;
    };
    everyAllocationFailsIn(indexed, [](Groups& c) {
        c.doc.renameGroup(c.groups[99], c.old);
        EXPECT_EQ(c.doc.findGroup(c.old), c.groups[99]);
        EXPECT_EQ(c.doc.findGroup(c.last), nullptr);
        EXPECT_EQ(c.doc.findGroup(c.renamed), c.groups[50]);
    });
}

}  // namespace wf_out_of_memory
