// Lines of the model data.
#include <gtest/gtest.h>

#include "modeldata/line.h"
#include "modeldata/tests/element_test_util.h"

namespace {

// LineTest adds nothing to ElementTest; the base fixture's setup and teardown run around each test
// here.
class LineTest : public ElementTest {};

// Builds three vertices at x = 0, 1 and 2, with a flex2 effect naming body 4 on the first and body
// 5 on the last, so reversal and body-id changes show up both in positions and in effect ids.
BtDArray<BaVertex> ThreeVertices() {
    BtDArray<BaVertex> v(3);
    for (int i = 0; i < 3; ++i) v.data[i].setPoint(BtPoint(float(i), 0, 0));
    v.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 4));
    v.data[2].addEffect(new BaVertexFlex2Effect(0.5f, 5));
    return v;
}

// Precondition: the vertex has at least one effect and the first is a BaVertexFlex2Effect, because
// the static_cast does not check the type.
int Flex2Body(const BaVertex& v) {
    return static_cast<BaVertexFlex2Effect*>(v.effects.data[0])->bodyId;
}

TEST_F(LineTest, DefaultsCopiesAndClear) {
    BaLine line;
    EXPECT_EQ(line.bodyId, -1);
    EXPECT_EQ(line.materialId, 0);
    EXPECT_EQ(line.tag, 557347u);
    line.materialId = 3;
    line.setVertices(ThreeVertices());
    EXPECT_EQ(line.numVertices, 3);
    BaLine copy(line);
    line.clear();
    EXPECT_EQ(line.vertices.count, 0);
    EXPECT_EQ(line.numVertices, 3);  // kept by clear
    EXPECT_EQ(copy.materialId, 3);
    ASSERT_EQ(copy.vertices.count, 3);
    // The copy keeps its own vertices and effects even after the source has been cleared.
    EXPECT_EQ(Flex2Body(copy.vertices.data[2]), 5);
}

TEST_F(LineTest, ReverseAndChangeBodyId) {
    BaLine line;
    line.bodyId = 4;
    line.setVertices(ThreeVertices());
    // Reversal flips the order, giving x values 2, 1, 0, and the body-4 effect moves with its
    // vertex to index 2.
    line.reverse();
    EXPECT_EQ(line.vertices.data[0].x, 2.0f);
    EXPECT_EQ(line.vertices.data[1].x, 1.0f);
    EXPECT_EQ(Flex2Body(line.vertices.data[2]), 4);
    // Renaming body 4 to 9 changes the line's own id and the effect that named 4; the body-5
    // effect, now at index 0, stays as it was.
    line.changeBodyId(4, 9);
    EXPECT_EQ(line.bodyId, 9);
    EXPECT_EQ(Flex2Body(line.vertices.data[2]), 9);
    EXPECT_EQ(Flex2Body(line.vertices.data[0]), 5);
    // setBodyId changes only the line's id; the effect still names body 9.
    line.setBodyId(1);
    EXPECT_EQ(Flex2Body(line.vertices.data[2]), 9);

    BaLine one;
    BtDArray<BaVertex> v(1);
    v.data[0].setPoint(BtPoint(7, 7, 7));
    one.setVertices(v);
    // A line of one vertex reverses onto itself.
    one.reverse();
    EXPECT_EQ(one.vertices.data[0].x, 7.0f);
}

}  // namespace
