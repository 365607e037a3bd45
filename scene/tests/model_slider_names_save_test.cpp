// Saving a scene model whose slider groups repeat a name, or whose group repeats a slider
// name: the reader would bind the blend shapes to another group or keep one slider of the
// name, so every save refuses before writing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "modeldata/md_model.h"
#include "scene/model.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace scene_slider_names_save {

// One body with a blend shape on each of two sliders of the face group.
const char kModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: head\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    blink\n    smile\n  }\n}\n"
    "SLIDER_GROUP {\n  NAME: brow\n  SLIDERS {\n    up\n  }\n}\n"
    "MATERIAL {\n  NAME: skin\n}\n"
    "VERTICES {\n  NAME: head_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n"
    "  EFFECTS {\n"
    "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: blink\n      VECTORS {\n        0 1 0 1\n      }\n    }\n"
    "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n        0 0 1 2\n      }\n    }\n"
    "  }\n}\n"
    "GEOMETRY {\n  BODY: head\n  VERTICES: head_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";

bool load(BagModel& model) {
    std::istringstream in(kModel);
    return model.read(in, BtStr("."));
}

std::string messages() {
    std::ostringstream out;
    BtPrintMessages(BtGlobalMessages, out);
    return out.str();
}

TEST(SceneSliderNamesSave, RepeatedNamesAreRefusedByEverySave) {
    const struct {
        const char* name;
        std::function<void(BagModel&)> edit;
        const char* message;
    } rows[] = {
        {"slider", [](BagModel& m) { m.sliderGroups.data[0]->sliders.data[1].name = "blink"; },
         "Slider group \"face\" has more than one slider named \"blink\"."},
        // The blend shapes' group after another group of its name.
        {"group",
         [](BagModel& m) {
             std::swap(m.sliderGroups.data[0], m.sliderGroups.data[1]);
             m.sliderGroups.data[0]->name = "face";
         },
         "Multiple slider groups have name \"face\"."},
    };
    const std::string dir = TestMakeScratchDir("scene_slider_names_");
    const std::string path = dir + "/out.mdl";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        BagModel model;
        ASSERT_TRUE(load(model));
        row.edit(model);

        std::ostringstream out;
        EXPECT_FALSE(model.write(out));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(messages().find(row.message), std::string::npos);
        BtGlobalMessages.clear();

        EXPECT_FALSE(model.save(path.c_str()));
        EXPECT_FALSE(BtFileExists(path.c_str()));
        EXPECT_NE(messages().find(row.message), std::string::npos);
        BtGlobalMessages.clear();

        BaMDModel description;
        EXPECT_FALSE(model.writeModelDescription(description, false));
        EXPECT_TRUE(description.isEmpty());
        BtGlobalMessages.clear();
        // Without the slider groups the bodies alone are written.
        BaMDModel bodies;
        EXPECT_TRUE(model.writeModelDescription(bodies, true));
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
    }
    std::filesystem::remove_all(dir);
}

TEST(SceneSliderNamesSave, GroupsThatReadBackAlikeAreWritten) {
    // Distinct names; and a later group of a repeated name that no blend shape uses, as a
    // file may hold it (its blends all go to the first group of the name).
    for (bool repeatedUnused : {false, true}) {
        SCOPED_TRACE(repeatedUnused);
        BtGlobalMessages.clear();
        BagModel model;
        ASSERT_TRUE(load(model));
        if (repeatedUnused) model.sliderGroups.data[1]->name = "face";
        std::ostringstream out;
        ASSERT_TRUE(model.write(out));
        BagModel back;
        std::istringstream in(out.str());
        ASSERT_TRUE(back.read(in, BtStr(".")));
        ASSERT_EQ(back.sliderGroups.count, 2);
        EXPECT_EQ(back.sliderGroups.data[0]->sliders.count, 2);
        std::ostringstream again;
        ASSERT_TRUE(back.write(again));
        EXPECT_EQ(again.str(), out.str());
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
    }
}

}  // namespace scene_slider_names_save
