/*
 * Tests for BtCoordSystem (4x4) and BtMatrix3x3 in a row-vector convention: a point is a row
 * multiplied on the left of the matrix, rows 0 to 2 hold the axes, row 3 the origin, and column 3
 * the projective column. Small helpers build matrices from nine or sixteen values and build rigid
 * or scaled frames from rotations. The tests check products and inverses even when the destination
 * is also an operand, the general, cofactor, rigid, orthogonal and affine inverses, point and
 * vector transforms, tolerances, predicates, editing, scaling and the printed forms.
 */
#include "toolkit/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// This is the float nearest π/2, so its cosine is not exactly zero, and the checks on it use a
// 1e-6 tolerance.
constexpr float kHalfPi = 1.5707964f;

// The nine values are in row order: a, b and c make row 0.
BtMatrix3x3 mat3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return BtMatrix3x3{{{a, b, c}, {d, e, f}, {g, h, i}}};
}

// The sixteen values are in row-major order: v[i] goes to row i / 4, column i % 4, so v[6] lands
// in m[1][2].
BtCoordSystem frame(const float (&v)[16]) {
    BtCoordSystem m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = v[i];
    return m;
}

// A rigid frame: rotation about a tilted axis and an origin.
BtCoordSystem rigidFrame() {
    // Three turns about local axes keep the rows orthonormal with determinant 1, which Predicates
    // checks.
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalZ(0.7f);
    m.rotateLocalX(-0.4f);
    m.rotateLocalY(1.1f);
    m.setOrigin(BtPoint(3, -2, 5));
    return m;
}

// A frame with orthogonal but scaled axes.
BtCoordSystem scaledFrame() {
    // The axis rows are scaled by 2, 0.5 and 3. They stay orthogonal but are no longer unit
    // length, which is what separates setRigidInverse from setInverseOrthogonal below.
    BtCoordSystem m = rigidFrame();
    m.scaleLocal(2.0f, 0.5f, 3.0f);
    return m;
}

void expectIdentity(const BtCoordSystem& m, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, tol) << r << "," << c;
}

// Turning by π/2 about z puts row 0, the x axis, at (0, 1, 0) and row 1 at (-1, 0, 0). The point
// (1, 0, 0) times the matrix is therefore row 0, giving (0, 1, 0).
TEST(MatrixTest, WorkedExampleOfTheConvention) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalZ(kHalfPi);
    EXPECT_NEAR(m.m[0][0], 0, 1e-6);
    EXPECT_NEAR(m.m[0][1], 1, 1e-6);
    EXPECT_NEAR(m.m[1][0], -1, 1e-6);
    EXPECT_NEAR(m.m[1][1], 0, 1e-6);
    BtPoint p;
    BtTransformPoint(&p, BtPoint(1, 0, 0), m);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
}

TEST(MatrixTest, ChildTimesParentIsGlobal) {
    // A child one unit along its parent's x, the parent turned by 90 degrees about z and
    // placed at (10, 0, 0): the child's origin lands at (10, 1, 0).
    BtCoordSystem child = BtCoordSystem::identity;
    child.setOrigin(BtPoint(1, 0, 0));
    BtCoordSystem parent = BtCoordSystem::identity;
    parent.rotateLocalZ(kHalfPi);
    parent.setOrigin(BtPoint(10, 0, 0));
    BtCoordSystem global;
    // The result comes first, then the frame applied first. The child's origin row (1, 0, 0, 1)
    // times the parent gives (0, 1, 0) plus (10, 0, 0).
    BtCoordSystemMultiply(global, child, parent);
    BtPoint o;
    global.getOrigin(&o);
    EXPECT_NEAR(o.x, 10, 1e-5);
    EXPECT_NEAR(o.y, 1, 1e-5);

    BtCoordSystem viaPost = child;
    // postMultiply on the child gives the same child·parent product as the free function.
    viaPost.postMultiply(parent);
    EXPECT_TRUE(viaPost.isNear(global));
    EXPECT_TRUE(BtCoordSystemIdentity == BtCoordSystem::identity);
}

TEST(MatrixTest, ProductWithItselfIsTheSquare) {
    const float v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // x stays a separate copy, so the expected square is computed from the untouched values.
    const BtCoordSystem x = frame(v);
    BtCoordSystem expected;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += x.m[r][k] * x.m[k][c];
            expected.m[r][c] = s;
        }
    BtCoordSystem y = x;
    // Destination and both operands are the same object. If the product overwrote y while still
    // reading it, y would differ from the loop's result.
    y.setProduct(y, y);
    EXPECT_TRUE(y == expected);

    BtMatrix3x3 a = mat3(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const BtMatrix3x3 a0 = a;
    a.setProduct(a, a);
    // Row 0 dotted with column 0: 1 + 8 + 21 = 30.
    EXPECT_FLOAT_EQ(a.m[0][0], 1 * 1 + 2 * 4 + 3 * 7);
    // The 3x3 case reads a0, because a has been overwritten. Row 2 dotted with column 2 is 21 + 48
    // + 100 = 169.
    EXPECT_FLOAT_EQ(a.m[2][2], a0.m[2][0] * a0.m[0][2] + a0.m[2][1] * a0.m[1][2] + 100);
}

TEST(MatrixTest, GeneralInversesInPlace) {
    const float v[16] = {2, 0, 1, 0.5f, 1, 3, 0, 0, 0, 1, 4, 1, 1, 2, 0, 1};
    const BtCoordSystem a = frame(v);

    BtCoordSystem inv = a;
    // The inverse is taken in place; a keeps the original for the product check.
    inv.setInverse(inv);
    BtCoordSystem prod;
    prod.setProduct(a, inv);
    expectIdentity(prod);

    BtCoordSystem byCofactors = a;
    // The cofactor route must agree with setInverse within isNear's tolerance.
    byCofactors.invertByCofactors();
    EXPECT_TRUE(byCofactors.isNear(inv));

    // The adjugate is the determinant times the inverse.
    BtCoordSystem adj = a;
    adj.adjugate();
    const float det = a.determinant();
    BtCoordSystem scaled = inv;
    scaled *= det;
    EXPECT_TRUE(adj.isNear(scaled));
    // A Laplace expansion along row 0 reproduces the determinant.
    EXPECT_NEAR(a.cofactor(0, 0) * a.m[0][0] + a.cofactor(0, 1) * a.m[0][1] + a.cofactor(0, 2) * a.m[0][2] +
                    a.cofactor(0, 3) * a.m[0][3],
                det, 1e-4);

    BtMatrix3x3 m = mat3(2, 1, 0, 1, 3, 1, 0, 1, 4);
    const BtMatrix3x3 m0 = m;
    m.setInverse(m);
    BtMatrix3x3 p;
    p.setProduct(m0, m);
    EXPECT_TRUE(p.isNear(BtMatrix3x3::identity));
}

TEST(MatrixTest, RigidAndScaledInverses) {
    const BtCoordSystem rigid = rigidFrame();
    BtCoordSystem inv = rigid;
    // With no argument, setRigidInverse inverts the frame in place.
    inv.setRigidInverse();
    BtCoordSystem prod;
    prod.setProduct(rigid, inv);
    expectIdentity(prod);

    // The rigid inverse of a scaled frame is not its inverse; the orthogonal one is.
    const BtCoordSystem scaled = scaledFrame();
    BtCoordSystem wrong;
    // The rigid inverse treats the axes as unit length. With scales of 2, 0.5 and 3 the product is
    // far from identity.
    wrong.setRigidInverse(scaled);
    prod.setProduct(scaled, wrong);
    EXPECT_FALSE(prod.isNear(BtCoordSystem::identity));

    BtCoordSystem right = scaled;
    // The orthogonal inverse handles orthogonal axes of any length.
    right.setInverseOrthogonal();
    prod.setProduct(scaled, right);
    expectIdentity(prod);

    BtCoordSystem affine;
    BtCoordSystem sheared = scaled;
    // The shear makes row 0 no longer orthogonal to row 1, yet setInverseAffine still inverts the
    // frame.
    sheared.m[0][1] += 0.3f;  // no longer orthogonal
    affine.setInverseAffine(sheared);
    prod.setProduct(sheared, affine);
    expectIdentity(prod);

    BtMatrix3x3 block, blockInv, p;
    // getRotation copies the upper-left 3x3 block, which keeps the row scales.
    scaled.getRotation(&block);
    blockInv.setInverseOrthogonal(block);
    p.setProduct(block, blockInv);
    EXPECT_TRUE(p.isNear(BtMatrix3x3::identity));
}

// Whatever column 3 holds, the rigid inverse writes 0, 0, 0, 1 there.
TEST(MatrixTest, RigidInverseResetsColumnThree) {
    BtCoordSystem m = rigidFrame();
    m.m[0][3] = 5;  // column 3 ignored
    BtCoordSystem inv;
    inv.setRigidInverse(m);
    EXPECT_EQ(inv.m[0][3], 0.0f);
    EXPECT_EQ(inv.m[3][3], 1.0f);
}

TEST(MatrixTest, SingularInverseIsNotFiniteAndSilent) {
    BtCoordSystem z;
    // setDiagonal(0) makes the whole matrix zero.
    z.setDiagonal(0);
    // There is no error value; the singular case shows up only as non-finite elements.
    z.setInverse(z);
    EXPECT_FALSE(std::isfinite(z.m[0][0]));
    // Row 1 is twice row 0, so this 3x3 matrix is singular.
    BtMatrix3x3 m = mat3(1, 2, 3, 2, 4, 6, 0, 0, 1);
    m.setInverse(m);
    bool anyNonFinite = false;
    for (auto& row : m.m)
        for (float e : row) anyNonFinite |= !std::isfinite(e);
    EXPECT_TRUE(anyNonFinite);
}

TEST(MatrixTest, TransformPointDividesByW) {
    BtCoordSystem m = rigidFrame();
    BtPoint p;
    BtTransformPoint(&p, BtPoint(1, 2, 3), m);
    // The rigid frame gives w exactly 1, so the division leaves the float unchanged and EXPECT_EQ
    // can compare exactly.
    const float x = 1 * m.m[0][0] + 2 * m.m[1][0] + 3 * m.m[2][0] + m.m[3][0];
    EXPECT_EQ(p.x, x);  // divided by exactly 1

    BtCoordSystem proj = BtCoordSystem::identity;
    // For (2, 4, 1), w = 1·1 + 1 = 2, so the result is (2, 4, 1) / 2 = (1, 2, 0.5).
    proj.m[2][3] = 1;  // w = z + 1
    BtTransformPoint(&p, BtPoint(2, 4, 1), proj);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 0.5f);

    // The transposed form is the column-vector transform.
    BtCoordSystem t;
    t.setTranspose(m);
    BtPoint q;
    // The transposed matrix applied as a column vector must give the row-vector result.
    BtTransformPointByTranspose(&q, t, BtPoint(1, 2, 3));
    BtTransformPoint(&p, BtPoint(1, 2, 3), m);
    EXPECT_FLOAT_EQ(q.x, p.x);
    EXPECT_FLOAT_EQ(q.y, p.y);
    EXPECT_FLOAT_EQ(q.z, p.z);

    // In place.
    BtPoint r(1, 2, 3);
    // Source and destination are the same point.
    BtTransformPoint(&r, r, m);
    EXPECT_EQ(r, p);
}

TEST(MatrixTest, VectorTransforms) {
    BtCoordSystem f = rigidFrame();
    BtMatrix3x3 r;
    f.getRotation(&r);
    BtPoint v(1, -2, 0.5f), w, back;
    BtTransformVector(&w, v, r);
    // The block is orthonormal, so multiplying by its transpose undoes the turn and v comes back.
    BtTransformVectorByTranspose(&back, r, w);  // the inverse turn of an orthonormal block
    EXPECT_NEAR(back.x, v.x, 1e-5);
    EXPECT_NEAR(back.y, v.y, 1e-5);
    EXPECT_NEAR(back.z, v.z, 1e-5);

    const float in[4] = {1, 2, 3, 0};
    float out[4], outT[4];
    // With w = 0 the origin row contributes nothing, so only the axes act on the vector.
    BtTransformVector4(out, in, f);
    BtCoordSystem ft;
    ft.setTranspose(f);
    BtTransformVector4ByTranspose(outT, ft, in);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], outT[i]);
    EXPECT_FLOAT_EQ(out[0], 1 * f.m[0][0] + 2 * f.m[1][0] + 3 * f.m[2][0]);
    EXPECT_EQ(out[3], 0.0f);  // a direction stays a direction
}

TEST(MatrixTest, Tolerances) {
    BtCoordSystem a = BtCoordSystem::identity, b = a;
    // isNear allows a difference of up to 1e-4 per element, inclusive; 1.001e-4 fails.
    b.m[3][0] = 1e-4f;
    EXPECT_TRUE(a.isNear(b));  // inclusive
    b.m[3][0] = 1.001e-4f;
    EXPECT_FALSE(a.isNear(b));

    BtMatrix3x3 m = BtMatrix3x3::identity;
    EXPECT_TRUE(m.hasUnitRows());
    // hasUnitRows rejects a row length of 1.0001 but accepts 1.00009.
    m.m[0][0] = 1.0001f;
    EXPECT_FALSE(m.hasUnitRows());
    m.m[0][0] = 1.00009f;
    EXPECT_TRUE(m.hasUnitRows());

    BtCoordSystem n = BtCoordSystem::identity;
    n.m[1][2] = std::numeric_limits<float>::quiet_NaN();
    // A NaN element makes == false even against the same matrix, and it fails both isValid and
    // isAffine.
    EXPECT_FALSE(n == n);
    EXPECT_FALSE(n.isValid());
    EXPECT_FALSE(n.isAffine());
}

TEST(MatrixTest, RowTestsOfTinyAndHugeScales) {
    // Row lengths whose float squares underflow or overflow still measure the rows.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // For 1e25 the squared lengths, about 1e50, overflow float; for 1e-25 they fall below the
    // smallest float. The row test and the orthogonal inverse must still succeed for both.
    for (float k : {1e-25f, 1e25f}) {
        BtMatrix3x3 m = {{{k * c, k * s, 0}, {-k * s, k * c, 0}, {0, 0, k}}};
        EXPECT_TRUE(m.hasOrthogonalRows()) << k;
        BtMatrix3x3 inverse;
        inverse.setInverseOrthogonal(m);
        BtMatrix3x3 product;
        product.setProduct(m, inverse);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(product.m[r][col], r == col ? 1.0f : 0.0f, 1e-5f) << k;
    }
}

TEST(MatrixTest, Predicates) {
    const BtCoordSystem rigid = rigidFrame();
    EXPECT_TRUE(rigid.isAffine());
    EXPECT_TRUE(rigid.isNormalized());
    EXPECT_TRUE(rigid.hasOrthogonalAxes());
    const BtCoordSystem scaled = scaledFrame();
    EXPECT_FALSE(scaled.isNormalized());
    EXPECT_TRUE(scaled.hasOrthogonalAxes());

    BtMatrix3x3 m;
    rigid.getRotation(&m);
    EXPECT_TRUE(m.hasOrthogonalRows());
    EXPECT_TRUE(m.isRightHanded());
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-5);
    // Negating the z column flips the determinant to -1, so the block is no longer right-handed.
    m.scaleGlobal(1, 1, -1);
    EXPECT_FALSE(m.isRightHanded());
    m.m[0][1] += 0.1f;
    EXPECT_FALSE(m.hasOrthogonalRows());

    BtCoordSystem p = rigid;
    // A non-zero column 3 makes the frame projective, so it is not affine, but every element is
    // finite, so it is still valid.
    p.m[2][3] = 0.5f;
    EXPECT_FALSE(p.isAffine());
    EXPECT_TRUE(p.isValid());
}

TEST(MatrixTest, RotationAndOriginEdits) {
    BtCoordSystem m;
    // The diagonal includes m[3][3], so it becomes 2 as well.
    m.setDiagonal(2);
    m.m[0][3] = 7;
    m.setOrigin(BtPoint(1, 2, 3));
    BtMatrix3x3 r = mat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // setRotation replaces only the 3x3 block: column 3 (7, then 2 at m[3][3]) and the origin (1,
    // 2, 3) stay.
    m.setRotation(r);
    EXPECT_EQ(m.m[0][3], 7.0f);  // column 3 kept
    EXPECT_EQ(m.m[3][3], 2.0f);
    EXPECT_EQ(m.m[3][1], 2.0f);  // origin kept
    EXPECT_EQ(m.m[1][0], -1.0f);

    // Unlike setRotation, this resets column 3 to 0, 0, 0, 1.
    m.setRotationAndOrigin(r, BtPoint(4, 5, 6));
    EXPECT_EQ(m.m[0][3], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    BtPoint o;
    BtGetOrigin(&o, m);
    EXPECT_EQ(o, BtPoint(4, 5, 6));
    BtMatrix3x3 back;
    m.getRotation(&back);
    EXPECT_TRUE(back == r);
}

TEST(MatrixTest, TranslationsLocalAndGlobal) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalZ(kHalfPi);  // x axis along the parent's y
    m.setOrigin(BtPoint(1, 1, 1));

    BtCoordSystem g = m;
    // A global translation adds to the origin in parent coordinates: (1, 1, 1) + (2, 0, 0) = (3,
    // 1, 1).
    g.translateGlobal(2, 0, 0);
    BtPoint o;
    g.getOrigin(&o);
    EXPECT_NEAR(o.x, 3, 1e-6);
    EXPECT_NEAR(o.y, 1, 1e-6);
    BtMatrix3x3 rm, rg;
    m.getRotation(&rm);
    g.getRotation(&rg);
    EXPECT_TRUE(rm == rg);  // only the origin moved

    BtCoordSystem l = m;
    // A local translation moves along row 0, (0, 1, 0), so the origin goes to (1, 3, 1).
    l.translateLocal(2, 0, 0);  // along the frame's own x: the parent's y
    l.getOrigin(&o);
    EXPECT_NEAR(o.x, 1, 1e-6);
    EXPECT_NEAR(o.y, 3, 1e-6);

    BtCoordSystem lx = m;
    lx.translateLocalX(2);
    EXPECT_TRUE(lx == l);
    BtCoordSystem gz = m;
    gz.translateGlobalZ(-1);
    gz.getOrigin(&o);
    EXPECT_FLOAT_EQ(o.z, 0);
}

TEST(MatrixTest, PivotAboutKeepsThePivot) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalX(0.3f);
    m.rotateLocalZ(1.2f);
    m.scaleLocal(2, 2, 2);
    const BtPoint v(1, -4, 2.5f);
    // After pivotAbout, v maps to itself under the turned and scaled frame.
    m.pivotAbout(v);
    BtPoint p;
    BtTransformPoint(&p, v, m);
    EXPECT_NEAR(p.x, v.x, 1e-5);
    EXPECT_NEAR(p.y, v.y, 1e-5);
    EXPECT_NEAR(p.z, v.z, 1e-5);
}

TEST(MatrixTest, Scaling) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.setOrigin(BtPoint(1, 1, 1));
    // Global scaling multiplies every column, including the origin row: (1, 1, 1) becomes (2, 3,
    // 4).
    m.scaleGlobal(2, 3, 4);  // the origin row too
    BtPoint o;
    m.getOrigin(&o);
    EXPECT_EQ(o, BtPoint(2, 3, 4));
    // Local scaling multiplies only the axis rows, so row 0 goes from 2 to 1 and the origin stays.
    m.scaleLocal(0.5f, 1, 1);
    EXPECT_EQ(m.m[0][0], 1.0f);
    m.getOrigin(&o);
    EXPECT_EQ(o, BtPoint(2, 3, 4));  // the origin row stays

    // Scaling along a direction stretches along it and leaves the cross directions.
    BtMatrix3x3 s = BtMatrix3x3::identity;
    const BtPoint v(2, 2, 0);  // length 2√2 along (1, 1, 0)
    // Along (1, 1, 0) the stretch is |v| = 2√2, so (1, 1, 0) maps to (2√2, 2√2, 0), while (1, -1,
    // 0) is unchanged.
    s.scaleAlong(v);
    BtPoint along, across;
    BtTransformVector(&along, BtPoint(1, 1, 0), s);
    BtTransformVector(&across, BtPoint(1, -1, 0), s);
    EXPECT_NEAR(along.x, v.length(), 1e-5);
    EXPECT_NEAR(along.y, v.length(), 1e-5);
    EXPECT_NEAR(across.x, 1, 1e-6);
    EXPECT_NEAR(across.y, -1, 1e-6);
}

TEST(MatrixTest, ElementWiseHelpers) {
    BtMatrix3x3 a = mat3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    BtMatrix3x3 b;
    // A scalar sum adds to each element: 9 + 1 = 10. The difference that follows then leaves every
    // element at 1.
    b.setSum(a, 1.0f);
    EXPECT_EQ(b.m[2][2], 10.0f);
    b.setDifference(b, a);
    EXPECT_EQ(b.m[1][1], 1.0f);
    b.setSum(a, a);
    EXPECT_EQ(b.m[0][2], 6.0f);
    b += a;
    EXPECT_EQ(b.m[0][2], 9.0f);
    b *= 2;
    EXPECT_EQ(b.m[0][2], 18.0f);
    // After transposing, m[0][2] reads a's m[2][0], which is 7.
    b.setTranspose(a);
    EXPECT_EQ(b.m[0][2], 7.0f);
    a.transpose();
    EXPECT_TRUE(a == b);
    // Only the diagonal is cleared; since a was transposed, m[0][1] holds 4.
    a.setDiagonalElements(0);
    EXPECT_EQ(a.m[1][1], 0.0f);
    EXPECT_EQ(a.m[0][1], 4.0f);
}

std::string field(const char* text) {
    // A number in 14 columns followed by two blanks.
    std::string s(14 - std::string(text).size(), ' ');
    return s + text + "  ";
}

TEST(MatrixTest, PrintedForms) {
    std::ostringstream os;
    BtPrintMatrix3x3(BtMatrix3x3::identity, os);
    const std::string r0 = "[" + field("1") + field("0") + field("0") + "]";
    const std::string r1 = "[" + field("0") + field("1") + field("0") + "]";
    const std::string r2 = "[" + field("0") + field("0") + field("1") + "]";
    // Rows after the first start with a space, and the closing bracket follows the last newline.
    EXPECT_EQ(os.str(), "[\n" + r0 + "\n " + r1 + "\n " + r2 + "\n]");
    EXPECT_EQ(r0, "[             1               0               0  ]");

    std::ostringstream cs;
    BtCoordSystem m = BtCoordSystem::identity;
    m.setOrigin(BtPoint(2.5f, 0, -1));
    BtPrintCoordSystem(m, cs);
    EXPECT_EQ(cs.str(), "[\n[" + field("1") + field("0") + field("0") + field("0") + "]\n [" + field("0") + field("1") +
                            field("0") + field("0") + "]\n [" + field("0") + field("0") + field("1") + field("0") +
                            "]\n [" + field("2.5") + field("0") + field("-1") + field("1") + "]\n]");

    std::ostringstream s3;
    // The stream operator uses a compact form: each row is indented by two spaces, and a blank
    // line comes before the closing bracket.
    s3 << BtMatrix3x3::identity;
    EXPECT_EQ(s3.str(), "[\n  [ 1 0 0 ]\n  [ 0 1 0 ]\n  [ 0 0 1 ]\n\n]");
    std::ostringstream s4;
    s4 << m;
    EXPECT_EQ(s4.str(), "[\n  [ 1 0 0 0 ]\n  [ 0 1 0 0 ]\n  [ 0 0 1 0 ]\n  [ 2.5 0 -1 1 ]\n\n]");
}

}  // namespace
