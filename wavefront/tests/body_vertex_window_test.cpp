// The builder's OBJ-index-to-body-vertex table across documents of different sizes and
// indices outside the document's vertices.
#include <gtest/gtest.h>

#include <string>

#include "wavefront/tests/wf_import_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_body_geometry.h"

namespace body_vertex_window {

std::string vertices(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "v " + std::to_string(i) + " 0 0\n";
    return text;
}

class BodyVertexWindow : public WfImportTest {};

// One builder fed faces of a large document, then of a smaller one read into the same
// object: the entries held for the larger indices stay, the new ones are added.
TEST_F(BodyVertexWindow, DocumentThatShrankBetweenFaces) {
    BaWFObjFile file;
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    const BaWFElementContext context{&builder, false, 1.0f, nullptr};
    BtMessageList list;
    ASSERT_TRUE(readText(file, vertices(3000) + "f 2998 2999 3000\n", list));
    BaWFImportFace(model, context, file, file.element(0), true, false);
    file.clear();
    ASSERT_TRUE(readText(file, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", list));
    BaWFImportFace(model, context, file, file.element(0), true, false);
    EXPECT_EQ(builder.pointCount(), 6);
    const std::map<int, int> expected = {{1, 4}, {2, 5}, {3, 6}, {2998, 1}, {2999, 2}, {3000, 3}};
    EXPECT_EQ(builder.vertexIndex(), expected);
}

TEST_F(BodyVertexWindow, IndicesOutsideTheLimit) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> calls;  // index, limit
        std::map<int, int> index;
    };
    const std::vector<Case> cases = {
        {"beyond the limit", {{5, 3}, {5, 3}, {2, 3}}, {{2, 2}, {5, 1}}},
        {"zero and negative", {{0, 3}, {-7, 3}, {1, 3}, {0, 3}}, {{-7, 2}, {0, 1}, {1, 3}}},
        {"far apart", {{1, 2000000000}, {2000000000, 10}, {3, 10}}, {{1, 1}, {3, 3}, {2000000000, 2}}},
        {"limit shrinking", {{2000, 3000}, {5, 10}, {2000, 10}}, {{5, 2}, {2000, 1}}},
        {"outside, then inside a larger limit", {{5, 3}, {5, 10}}, {{5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A description of its own: a builder extends the body's vertex set as it goes, and
        // the next case's builder would continue after those positions.
        BaMDModel fresh;
        description = fresh;
        BaWFBodyGeometryBuilder builder(BtStr("b"), description);
        for (const auto& [index, limit] : c.calls) builder.vertexOfObjIndex(index, limit, BtPoint(0, 0, 0));
        EXPECT_EQ(builder.vertexIndex(), c.index);
        for (const auto& [index, body] : c.index) EXPECT_EQ(builder.bodyVertexOfObjIndex(index), body);
    }
}

}  // namespace body_vertex_window
