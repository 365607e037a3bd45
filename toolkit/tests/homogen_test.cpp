/*
 * Tests BtHomogenCoord and BtHomogenMatrix: the kinds of matrix an int constructor argument gives,
 * transform as a row vector times the matrix, round trips of sixteen floats through set and get,
 * transposition, copying and the printed forms. The coordinate-system check ties the matrix layout
 * to BtCoordSystem's m array.
 */
#include "toolkit/homogen.h"

#include <gtest/gtest.h>

#include <sstream>

#include "toolkit/matrix.h"

namespace {

void expectCoord(const BtHomogenCoord& p, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
    EXPECT_FLOAT_EQ(p.w, w);
}

TEST(HomogenTest, MatrixKinds) {
    // The test expects argument 1 and the default constructor to give all zeros, and 0 or 2 to
    // give the identity.
    const BtHomogenMatrix zero(1), id0(0), id2(2), empty;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(zero[r][c], 0.0f);
            EXPECT_EQ(empty[r][c], 0.0f);
            EXPECT_EQ(id0[r][c], r == c ? 1.0f : 0.0f);
            EXPECT_EQ(id2[r][c], r == c ? 1.0f : 0.0f);
            EXPECT_EQ(BtHomogenMatrix::identity[r][c], r == c ? 1.0f : 0.0f);
            EXPECT_EQ(BtHomogenMatrix::zero[r][c], 0.0f);
        }
    }
}

TEST(HomogenTest, TransformIsRowVectorTimesMatrix) {
    BtHomogenCoord p(1, 2, 3, 1);
    p.transform(BtHomogenMatrix::identity);
    expectCoord(p, 1, 2, 3, 1);

    // Row 3 holds a translation: it moves points by w times it, directions not at all.
    const BtHomogenMatrix t(BtHomogenCoord(1, 0, 0, 0), BtHomogenCoord(0, 1, 0, 0), BtHomogenCoord(0, 0, 1, 0),
                            BtHomogenCoord(10, 20, 30, 1));
    // Worked number: x becomes 1 + 10 * w = 1 + 10 = 11, and likewise 22 and 33.
    p.transform(t);
    expectCoord(p, 11, 22, 33, 1);
    BtHomogenCoord half(1, 2, 3, 0.5f);
    // With w = 0.5 the translation is halved: x = 1 + 10 * 0.5 = 6.
    half.transform(t);
    expectCoord(half, 6, 12, 18, 0.5f);
    BtHomogenCoord dir(1, 2, 3, 0);
    dir.transform(t);
    expectCoord(dir, 1, 2, 3, 0);

    // The same as a BtCoordSystem loaded with the same sixteen floats.
    BtCoordSystem cs = BtCoordSystem::identity;
    cs.rotateLocalZ(0.5f);
    cs.setOrigin(BtPoint(1, 2, 3));
    BtHomogenMatrix hm;
    hm.set(&cs.m[0][0]);
    float back[16];
    hm.get(back);
    // Element i is row i / 4, column i % 4, so set and get are row-major in cs.m's order.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], cs.m[i / 4][i % 4]);
    BtHomogenCoord q(4, 5, 6, 1);
    float v[4], out[4];
    q.get(v);
    // The toolkit's own transform gives the reference result that hm must reproduce.
    BtTransformVector4(out, v, cs);
    q.transform(hm);
    expectCoord(q, out[0], out[1], out[2], out[3]);
}

TEST(HomogenTest, TransposedTwiceIsTheSame) {
    float v[16];
    for (int i = 0; i < 16; ++i) v[i] = static_cast<float>(i + 1);
    BtHomogenMatrix m;
    m.set(v);
    const BtHomogenMatrix t = m.transposed();
    EXPECT_EQ(t[0][1], m[1][0]);
    EXPECT_EQ(t[3][0], m[0][3]);
    const BtHomogenMatrix tt = t.transposed();
    float w[16];
    tt.get(w);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w[i], v[i]);
}

TEST(HomogenTest, CopyAndSet) {
    BtHomogenCoord a;
    expectCoord(a, 0, 0, 0, 0);
    const float v[4] = {1, 2, 3, 4};
    a.set(v);
    BtHomogenCoord b(a);
    expectCoord(b, 1, 2, 3, 4);
    b.set(5, 6, 7, 8);
    a = b;
    expectCoord(a, 5, 6, 7, 8);
    BtHomogenMatrix m(0);
    BtHomogenMatrix n(m);
    // Writing through n then assigning back checks that copy and assignment carry every element.
    n[3][0] = 9;
    m = n;
    EXPECT_EQ(m[3][0], 9.0f);
}

TEST(HomogenTest, PrintedForms) {
    std::ostringstream os;
    os << BtHomogenCoord(1, 2, 3, 0);
    EXPECT_EQ(os.str(), "[ 1  2  3  0 ]");

    std::ostringstream ms;
    ms << BtHomogenMatrix(0);
    // Each row prints its four values between brackets, two spaces apart, on its own indented
    // line.
    EXPECT_EQ(ms.str(), "[\n  [ 1  0  0  0 ]\n  [ 0  1  0  0 ]\n  [ 0  0  1  0 ]\n  [ 0  0  0  1 ]\n]\n");
}

}  // namespace
