// The exact position order of scene vertices with NaN coordinates, and the weld that relies
// on it: a NaN corner equals no number, so no real corner is taken for it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/body.h"
#include "scene/body_element.h"
#include "scene/polygon.h"
#include "scene/tests/element_support.h"
#include "scene/vertex.h"

namespace vertex_position_nan {

using scenetest::VertexPool;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VertexPositionOrder, NotANumberEqualsOnlyNotANumber) {
    VertexPool pool;
    struct Case {
        BtPoint a, b;
        int expected;
    };
    const Case cases[] = {
        {{kNaN, 0, 0}, {5, 0, 0}, 1},  // x: NaN after every number
        {{0, kNaN, 0}, {0, 5, 0}, 1},  // y
        {{0, 0, kNaN}, {0, 0, 5}, 1},  // z
        {{kNaN, 0, 0}, {-std::numeric_limits<float>::infinity(), 0, 0}, 1},
        {{kNaN, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, 1},
        {{kNaN, 1, 2}, {kNaN, 1, 2}, 0},
        {{kNaN, 0, 0}, {5, 0, 1}, -1},  // z still decides first
    };
    for (const Case& c : cases) {
        BagVertex* a = pool.at(c.a.x, c.a.y, c.a.z);
        BagVertex* b = pool.at(c.b.x, c.b.y, c.b.z);
        EXPECT_EQ(BagCompareVertexPositions(a, b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(BagCompareVertexPositions(b, a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(VertexPositionOrder, WeldKeepsARealCornerApartFromANaNCorner) {
    BagBody body;
    body.bodyId = 1;
    auto make = [&](float x, float y, float z) {
        auto* v = new BagVertex();
        v->set(x, y, z);
        body.vertices.append(v);
        return v;
    };
    BagVertex* first[3] = {make(kNaN, 0, 0), make(0, 1, 0), make(0, 0, 1)};
    BagVertex* second[3] = {make(5, 0, 0), make(6, 1, 0), make(5, 0, 1)};
    auto* a = new BagPolygon();
    a->setVertices(first, 3);
    body.addElement(a);
    auto* b = new BagPolygon();
    b->setVertices(second, 3);
    body.addElement(b);
    body.weldCoincidentVertices();
    ASSERT_EQ(b->vertexCount(), 3);
    EXPECT_EQ(b->vertices[0]->x, 5.0f);
    EXPECT_EQ(b->vertices[0]->y, 0.0f);
    EXPECT_EQ(b->vertices[0]->z, 0.0f);
    EXPECT_TRUE(std::isnan(a->vertices[0]->x));
    EXPECT_EQ(body.vertices.count, 6);
}

}  // namespace vertex_position_nan
