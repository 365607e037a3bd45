// The unit scale of an OBJ import: a scale that is not a finite number is refused with an
// error by every import form, and nothing at all is added (no material, no stray body, no
// geometry); the skin import turns that error into its usual warnings. A finite scale,
// negative included, scales the coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_skin_import.h"
#include "wf_import_test_util.h"
#include "wf_test_util.h"

namespace wf_import_unit_scale {

// Two groups over the same face: "arm" matches body 1 of the fixture and "other" matches no body.
// The first corner's y of 5 is what the finite-scale test checks.
const std::string kSkin = "v 0 5 0\nv 1 5 0\nv 0 6 0\ng arm\nf 1 2 3\ng other\nf 1 2 3\n";

class ImportUnitScale : public WfImportTest {
protected:
    // The same text goes both into file, for the forms that take a parsed document, and into
    // skin.obj, for the skin forms that read a path.
    void SetUp() override {
        WfImportTest::SetUp();
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        BtMessageList list;
        ASSERT_TRUE(readText(file, kSkin, list));
        writeText(dir.file("skin.obj"), kSkin);
    }

    // What an import may have added to the model.
    struct Contents {
        int bodies, materials;
        std::size_t polygons;
        bool operator==(const Contents&) const = default;
    };
    Contents contents() const { return {model.bodies.count, model.materials.count, model.polygons.size()}; }

    std::vector<std::string> messages() const { return messageTexts(BtGlobalMessages); }

    ScratchDir dir;
    BaWFObjFile file;
};

// Every import entry point wrapped in one signature; each form uses only the arguments it needs
// and ignores the rest.
struct Form {
    const char* name;
    bool skin;  // ends in the skin import's warnings rather than an error
    std::function<void(BaModelData&, BaMDModel&, const BaWFObjFile&, const std::string&, float)> run;
};

// Built once on the first call and shared by both tests.
const std::vector<Form>& forms() {
    static const std::vector<Form> all = {
        {"groups as bodies, core", false,
         [](BaModelData& m, BaMDModel& d, const BaWFObjFile& f, const std::string&, float s) {
             BaWFImportGroupsAsBodies(m, d, f, BtStr(), BtStr(""), BtStr(""), s, BtStr(""), BtStr(""), false, true,
                                      false, true);
         }},
        {"groups as bodies, model data", false,
         [](BaModelData& m, BaMDModel&, const BaWFObjFile& f, const std::string&, float s) {
             BaWFImportGroupsAsBodies(m, f, BtStr(), BtStr(""), BtStr(""), s, BtStr(""), BtStr(""), false, true,
                                      false, true);
         }},
        {"group to body", false,
         [](BaModelData& m, BaMDModel&, const BaWFObjFile& f, const std::string&, float s) {
             BaWFImportGroupToBody(m, f, 1, nullptr, s, false, true, false);
         }},
        {"document to body", false,
         [](BaModelData& m, BaMDModel& d, const BaWFObjFile& f, const std::string&, float s) {
             BaWFImportObjToBody(m, d, 1, f, true, s, false);
         }},
        {"body elements", false,
         [](BaModelData& m, BaMDModel& d, const BaWFObjFile& f, const std::string&, float s) {
             BaWFBodyGeometryBuilder builder(BtStr("arm"), d);
             BaWFImportBodyElements(m, builder, f, 1, nullptr, false, s, nullptr, nullptr, nullptr, true, false);
             builder.flush();
         }},
        {"skin", true,
         [](BaModelData& m, BaMDModel&, const BaWFObjFile&, const std::string& path, float s) {
             BaSkinFileParams p;
             p.path = path.c_str();
             p.unitScale = s;
             BaWFImportSkin(m, p, nullptr, true, false, true);
         }},
        {"skin, convenience form", true,
         [](BaModelData& m, BaMDModel&, const BaWFObjFile&, const std::string& path, float s) {
             BaWFImportSkin(m, BtStr(path.c_str()), BtStr(), BtStr(), BtStr(), BtStr(), s, BtStr(), nullptr, true,
                            false);
         }},
    };
    return all;
}

// Every form is run with nan, +inf and -inf. The model persists across runs, so its contents are
// compared with what it held just before each run.
TEST_F(ImportUnitScale, NonFiniteScalesAreRefusedAndAddNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const Form& form : forms()) {
        for (float scale : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
            SCOPED_TRACE(std::string(form.name) + ", scale " + std::to_string(scale));
            BtGlobalMessages.clear();
            const Contents before = contents();
            BaMDModel written;
            form.run(model, written, file, dir.file("skin.obj"), scale);
            EXPECT_EQ(contents(), before);
            // The description handed to the forms must also stay empty, whether or not the form
            // writes to it.
            EXPECT_EQ(written.bodies.count + written.materials.count + written.geometries.count, 0);
            const std::vector<std::string> texts = messages();
            ASSERT_FALSE(texts.empty());
            // The scale is printed as nan, inf or -inf, the infinities told apart by sign. The
            // skin forms post the refusal with the "W: " warning prefix, followed by one more
            // warning naming the file.
            const std::string refusal = std::string(form.skin ? "W: " : "") +
                                        "Unable to import OBJ elements with the unit scale " +
                                        (std::isnan(scale) ? "nan" : scale > 0 ? "inf" : "-inf") +
                                        ": it is not a finite number.";
            if (form.skin) {
                ASSERT_EQ(texts.size(), 2u);
                EXPECT_EQ(texts[0], refusal);
                EXPECT_EQ(texts[1], "W: Unable to import skin file '" + dir.file("skin.obj") + "' into model.");
            } else {
                EXPECT_EQ(texts, std::vector<std::string>{refusal});
            }
        }
    }
}

// A negative scale is finite and so scales like any other.
TEST_F(ImportUnitScale, FiniteScalesScaleTheCoordinates) {
    for (const Form& form : forms()) {
        for (float scale : {2.0f, -0.5f}) {
            SCOPED_TRACE(std::string(form.name) + ", scale " + std::to_string(scale));
            BtGlobalMessages.clear();
            const std::size_t before = model.polygons.size();
            BaMDModel written;
            form.run(model, written, file, dir.file("skin.obj"), scale);
            // Converting the description into the model makes the forms that write there add
            // polygons too.
            written.convertGeometryTo(model, true);
            ASSERT_GT(model.polygons.size(), before);
            // Polygons pile up across forms and scales, so index before is the first polygon of
            // this run. Its first corner is vertex (0, 5, 0), giving y = 10 at scale 2 and -2.5 at
            // -0.5.
            const BtPoint& corner = model.polygons[before]->vertices.data[0];
            EXPECT_FLOAT_EQ(corner.y, 5.0f * scale);
            EXPECT_FALSE(BtHasGlobalError()) << messagesText(BtGlobalMessages);
        }
    }
}

}  // namespace wf_import_unit_scale
