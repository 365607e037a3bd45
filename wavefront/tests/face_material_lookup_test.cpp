// Faces of one builder after the library or the model gained a material: each
// face lands in the group of what its material name maps to now.
#include <gtest/gtest.h>

#include "wavefront/tests/wf_import_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_body_geometry.h"

namespace face_material_lookup {

// Every case starts from this parsed text: one face whose "usemtl m" names a material that at
// first neither the library nor the model holds.
class FaceMaterialLookup : public WfImportTest {
protected:
    void SetUp() override {
        WfImportTest::SetUp();
        BtMessageList list;
        ASSERT_TRUE(readText(file, "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n", list));
    }
    BaWFObjFile file;
};

TEST_F(FaceMaterialLookup, EditsBetweenFaces) {
    struct Case {
        const char* what;
        void (*before)(BaWFObjFile&, BaModelData&);
        void (*between)(BaWFObjFile&, BaModelData&);
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"library gains the material", [](BaWFObjFile&, BaModelData&) {},
         [](BaWFObjFile& f, BaModelData&) { f.library.add(BaWFMaterial(BtStr("m"))); }, "default_material", "m"},
        {"model gains the material", [](BaWFObjFile&, BaModelData&) {},
         [](BaWFObjFile&, BaModelData& m) {
             BaMaterial material;
             material.name = "m";
             material.id = 7;
             m.addMaterial(material);
         },
         "default_material", "m"},
    };
    // Each case imports the same face twice through one builder. The first time m is unknown, so
    // the face lands in "default_material". After the edit it must land in "m", which shows the
    // name is looked up afresh for each face rather than kept from the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaModelData model;
        BaMDModel description;
        BaWFObjFile f = file;
        c.before(f, model);
        BaWFBodyGeometryBuilder builder(BtStr("b"), description);
        const BaWFElementContext context{&builder, false, 1.0f, nullptr};
        BaWFImportFace(model, context, f, f.element(0), true, false);
        ASSERT_EQ(builder.groups().size(), 1u);
        EXPECT_STREQ(builder.groups().begin()->first.c_str(), c.first);
        c.between(f, model);
        BaWFImportFace(model, context, f, f.element(0), true, false);
        ASSERT_TRUE(builder.groups().count(BtStr(c.second))) << c.second;
        // Two polygons would mean both faces shared a group; with "default_material" and "m"
        // apart, each group holds one.
        EXPECT_EQ(builder.groups().at(BtStr(c.second))->polygons.numElements(), c.first == std::string(c.second) ? 2 : 1);
    }
}

}  // namespace face_material_lookup
