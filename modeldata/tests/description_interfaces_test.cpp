// The description's reader, writer and conversions as a caller meets them: faults found by
// reading each operation as its callers use it, one case each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tmesh.h"
#include "toolkit/message_list.h"

namespace description_interfaces_test {
namespace {

using namespace mdio;

const std::string kOneBody =
    "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
    "  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: m\n}\n"
    "VERTICES {\n  NAME: a_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n    1 1 0\n  }\n}\n";

std::string Geometry(const std::string& lists) {
    return "GEOMETRY {\n  BODY: a\n  VERTICES: a_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n    0 1\n  }\n"
           "  MATERIAL_GROUP {\n    MATERIAL: m\n" +
           lists + "  }\n}\n";
}

template <class T, class F>
std::vector<int> VertexIndices(const BaMDIndexList<T>& list, F vertexOf) {
    std::vector<int> out;
    for (int i = 0; i < list.values.count; ++i) out.push_back(vertexOf(list.values.data[i]));
    return out;
}

// A repeated index in a strip turns the facing of the triangles after it ("1 2 2 3 4" is
// the triangles 2 3 4 facing the other way from "1 2 3 4", and has no triangle 1 2 3):
// the strip is kept as written, with no warning, read back the same after a write and
// taken whole into the model data. Only a strip left with fewer than three indices goes.
TEST(DescriptionInterfaces, StripKeepsRepeatedIndex) {
    const std::string text = std::string(kHeader) + kOneBody +
                             Geometry(
                                 "    TRIANGLE_STRIPS {\n      1 2 2 3 4\n      3 3\n    }\n"
                                 "    TEXTURED_TRIANGLE_STRIPS {\n      1/1 2/2 2/3 3/1\n    }\n");
    BaMDModel model;
    ASSERT_TRUE(ReadText(model, text)) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(TakeMessagesWithKinds(), std::vector<std::string>{"WARNING: Degenerate triangle strip removed."});
    ASSERT_EQ(model.geometries.count, 1);
    const BaMDMaterialGroup* group = model.geometries.data[0]->materialGroup(0);
    ASSERT_NE(group, nullptr);
    auto plain = [](int v) { return v; };
    auto textured = [](const BaMDTVertexIndex& v) { return v.vertex; };
    EXPECT_EQ(group->triangleStrips.numElements(), 1);
    EXPECT_EQ(VertexIndices(group->triangleStrips, plain), (std::vector<int>{1, 2, 2, 3, 4}));
    EXPECT_EQ(VertexIndices(group->texturedTriangleStrips, textured), (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(group->texturedTriangleStrips.values.data[2].texCoord, 3);

    // Written and read back: the same text again, with no warning.
    const std::string written = WriteText(model);
    BaMDModel back;
    ASSERT_TRUE(ReadText(back, written)) << testing::PrintToString(TakeMessages());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(WriteText(back), written);

    // The model data takes the strip whole.
    BaModelData md;
    model.toModelData(md);
    ASSERT_FALSE(BtHasGlobalError()) << testing::PrintToString(TakeMessages());
    BtGlobalMessages.clear();
    const BaBody* body = nullptr;
    for (int i = 0; i < md.bodies.count && !body; ++i)
        if (md.bodies.data[i] && md.bodies.data[i]->name() == "a") body = md.bodies.data[i];
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->tmeshList.count, 1u);
    EXPECT_EQ(body->tmeshList.slots[0]->vertices.count, 5);
    ASSERT_EQ(body->texturedTMeshList.count, 1u);
    EXPECT_EQ(body->texturedTMeshList.slots[0]->vertices.count, 4);
}

}  // namespace
}  // namespace description_interfaces_test
