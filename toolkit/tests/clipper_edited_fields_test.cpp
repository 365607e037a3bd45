// The clipper's lists are public: a caller that empties or cuts the vertex list (or edits a
// clipped polygon's indices) and then asks for the results gets only polygons whose corners
// exist, and nothing is read outside the vertex list.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/plane_clipper.h"

namespace clipper_edited_fields {

std::vector<BtPoint> quad(float x0, float x1) {
    return {BtPoint(x0, 0, 0), BtPoint(x1, 0, 0), BtPoint(x1, 1, 0), BtPoint(x0, 1, 0)};
}

TEST(ClipperEditedFields, ResultsLeaveOutPolygonsWithoutTheirVertices) {
    int first = 1, second = 2;
    struct Case {
        const char* name;
        void (*edit)(BtPlaneClipper& c);
        size_t polygons;  // kept by collect and results
    };
    const Case cases[] = {
        {"vertex list emptied", [](BtPlaneClipper& c) { std::vector<BtPlaneClipper::ClipVertex>().swap(c.vertices); },
         0},
        // The first quad's corners stay (indices 0 to 3); the second's crossings and corners go.
        {"vertex list cut", [](BtPlaneClipper& c) { c.vertices.resize(4); c.vertices.shrink_to_fit(); }, 1},
        {"an index made negative", [](BtPlaneClipper& c) { c.polygons[1].indices[0] = -1; }, 1},
        {"an index past the end", [](BtPlaneClipper& c) { c.polygons[0].indices[2] = 1 << 30; }, 1},
        {"nothing edited", [](BtPlaneClipper&) {}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtPlaneClipper c(BtPoint(1.5f, 0, 0), BtPoint(1, 0, 0));
        c.clipPointVector(quad(1.6f, 2.0f), &first);  // wholly in front
        c.clipPointVector(quad(1.0f, 2.5f), &second);  // cut by the plane
        ASSERT_EQ(c.polygons.size(), 2u);
        k.edit(c);

        std::vector<std::vector<BtPoint>> polys;
        std::vector<void*> data;
        c.collect(&polys, nullptr, &data);
        ASSERT_EQ(polys.size(), k.polygons);
        ASSERT_EQ(data.size(), k.polygons);
        for (const auto& p : polys) EXPECT_EQ(p.size(), 4u);

        BtDArray<BtDArray<BtPoint>> arrays;
        BtArray<void*> arrayData;
        c.results(arrays, nullptr, arrayData);
        EXPECT_EQ(size_t(arrays.count), k.polygons);
        EXPECT_EQ(size_t(arrayData.count), k.polygons);
    }
}

}  // namespace clipper_edited_fields
