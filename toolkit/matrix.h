// BtMatrix3x3 and BtCoordSystem: single-precision 3x3 and 4x4 row-major matrices acting on
// row vectors (p' = p·M), the point and vector transforms and the printed forms.
#pragma once

#include <iosfwd>

#include "toolkit/point.h"

struct BtQuaternion;

// Nine floats, row-major. A plain value: construction leaves the elements uninitialised.
// Rows are the axes of a frame expressed in its parent; A·B applied to a row vector
// applies A first. Local edits pre-multiply (M := E·M), Global edits post-multiply.
class BtMatrix3x3 {
public:
    float m[3][3];

    static const BtMatrix3x3 identity;

    void setDiagonal(float v);          // all 0, diagonal v
    void setDiagonalElements(float v);  // diagonal v, the rest kept
    // this = a·b; a or b may be this.
    void setProduct(const BtMatrix3x3& a, const BtMatrix3x3& b);
    void setTranspose(const BtMatrix3x3& src);  // src may be this
    void transpose();
    void setScaled(const BtMatrix3x3& src, float s);
    BtMatrix3x3& operator*=(float s);
    void setSum(const BtMatrix3x3& a, const BtMatrix3x3& b);
    void setDifference(const BtMatrix3x3& a, const BtMatrix3x3& b);
    BtMatrix3x3& operator+=(const BtMatrix3x3& b);
    void setSum(const BtMatrix3x3& src, float v);
    void setDifference(const BtMatrix3x3& src, float v);

    float determinant() const;
    // General inverse by cofactors; a singular src gives non-finite elements.
    void setInverse(const BtMatrix3x3& src);
    // Inverse of a matrix with mutually orthogonal rows of any lengths.
    void setInverseOrthogonal(const BtMatrix3x3& src);
    void setInverseOrthogonal();

    // Columns 0, 1, 2 times sx, sy, sz (M·diag(sx, sy, sz)).
    void scaleGlobal(float sx, float sy, float sz);
    // M := M·S, S scaling by |v| along the direction of v.
    void scaleAlong(const BtPoint& v);

    bool operator==(const BtMatrix3x3& o) const;  // a NaN element is never equal
    bool operator!=(const BtMatrix3x3& o) const { return !(*this == o); }
    bool isNear(const BtMatrix3x3& o) const;  // every element within 1e-4, inclusive
    bool isValid() const;                     // no NaN element
    bool hasUnitRows() const;                 // each row length within (1 - 1e-4, 1 + 1e-4)
    bool hasOrthogonalRows() const;           // normalised rows pairwise |dot| <= 1e-4
    bool isRightHanded() const;               // (row 0 × row 1)·row 2 > 0

    // Rotations (angles in radians). Local: M := R(a)·M; Global: M := M·R(a).
    void rotateLocalX(float a);
    void rotateLocalY(float a);
    void rotateLocalZ(float a);
    void rotateGlobalX(float a);
    void rotateGlobalY(float a);
    void rotateGlobalZ(float a);
    // Keeps only the part of the rotation about one axis (0 x, 1 y, 2 z); other values abort.
    void restrictToAxis(int axis);
    // The rotation about v by |v|; the identity for a zero vector.
    void setRotationVector(const BtPoint& v);
    void setQuaternion(const BtQuaternion& q);
    // The nearest rotation, M·(MᵀM)^(-1/2) by a ten-term series.
    void orthonormalize();
    // Two passes of row and column normalisation averaged with the cofactor matrix.
    void orthonormalizeIterative();
};

// out = v·m (a direction into the parent frame); out may be v.
void BtTransformVector(BtPoint* out, const BtPoint& v, const BtMatrix3x3& m);
// out = m·v, that is v·mᵀ; out may be v.
void BtTransformVectorByTranspose(BtPoint* out, const BtMatrix3x3& m, const BtPoint& v);

// Rows in fields of width 14, each element followed by two blanks; flushes.
void BtPrintMatrix3x3(const BtMatrix3x3& m, std::ostream& os);
std::ostream& operator<<(std::ostream& os, const BtMatrix3x3& m);

// Sixteen floats, row-major, m[r][c]: a coordinate frame whose rows 0 to 2 are its axes and
// whose row 3 holds its origin; column 3 is (0, 0, 0, 1) for rigid and affine frames. A
// child's frame times its parent's global frame is the child's global frame. A plain
// value: construction leaves the elements uninitialised.
class BtCoordSystem {
public:
    float m[4][4];

    static const BtCoordSystem identity;

    void setDiagonal(float v);
    void setDiagonalElements(float v);
    // this = a·b, the full 4x4 product; a or b may be this.
    void setProduct(const BtCoordSystem& a, const BtCoordSystem& b);
    // this = this·other for affine frames; column 3 of this keeps its values.
    void postMultiply(const BtCoordSystem& other);
    void setTranspose(const BtCoordSystem& src);
    void transpose();
    BtCoordSystem& operator*=(float s);
    void setSum(const BtCoordSystem& a, const BtCoordSystem& b);
    void setDifference(const BtCoordSystem& a, const BtCoordSystem& b);
    void setSum(const BtCoordSystem& src, float v);

    void getRotation(BtMatrix3x3* out) const;
    // Replaces the upper-left block; column 3 and row 3 keep their values.
    void setRotation(const BtMatrix3x3& r);
    // Rows 0 to 2 = r with 0 in column 3, row 3 = (o, 1).
    void setRotationAndOrigin(const BtMatrix3x3& r, const BtPoint& o);
    void getOrigin(BtPoint* out) const;
    void setOrigin(const BtPoint& o);

    // The origin moves along the frame's own axes (M := T·M).
    void translateLocalX(float d);
    void translateLocalY(float d);
    void translateLocalZ(float d);
    void translateLocal(float x, float y, float z);
    void translateLocal(const BtPoint& v);
    // Translation in the parent's axes (M := M·T).
    void translateGlobalX(float d);
    void translateGlobalY(float d);
    void translateGlobalZ(float d);
    void translateGlobal(float x, float y, float z);
    void translateGlobal(const BtPoint& v);
    // Rows 0, 1, 2 times sx, sy, sz (M := diag(s, 1)·M).
    void scaleLocal(float sx, float sy, float sz);
    void scaleLocal(const BtPoint& s);
    // Columns 0, 1, 2 of every row times sx, sy, sz (M := M·diag(s, 1)).
    void scaleGlobal(float sx, float sy, float sz);
    void scaleGlobal(const BtPoint& s);
    // M := T(-v)·M·T(v): the transform acts about the point v.
    void pivotAbout(const BtPoint& v);

    // General 4x4 inverse by complementary minors; src may be this.
    void setInverse(const BtCoordSystem& src);
    // General inverse in place through cofactors.
    void invertByCofactors();
    void adjugate();
    float determinant() const;
    // NaN for an index outside 0..3.
    float cofactor(int i, int j) const;
    // Inverse of a rigid frame (rotation and origin); column 3 becomes (0, 0, 0, 1).
    void setRigidInverse(const BtCoordSystem& src);
    void setRigidInverse();
    // Inverse of a frame whose axes are orthogonal but may be scaled.
    void setInverseOrthogonal(const BtCoordSystem& src);
    void setInverseOrthogonal();
    // Inverse of an affine frame with any invertible 3x3 block.
    void setInverseAffine(const BtCoordSystem& src);

    bool operator==(const BtCoordSystem& o) const;  // a NaN element is never equal
    bool operator!=(const BtCoordSystem& o) const { return !(*this == o); }
    bool isNear(const BtCoordSystem& o) const;  // every element within 1e-4, inclusive
    bool isValid() const;                       // no NaN element
    bool isAffine() const;                      // valid, column 3 exactly (0, 0, 0, 1)
    bool isNormalized() const;                  // affine column 3 and unit axes
    bool hasOrthogonalAxes() const;

    // Rotations (radians). Local edits turn rows 0 to 2 and leave the origin; Global edits
    // turn the first three columns of every row, the origin included.
    void rotateLocalX(float a);
    void rotateLocalY(float a);
    void rotateLocalZ(float a);
    void rotateGlobalX(float a);
    void rotateGlobalY(float a);
    void rotateGlobalZ(float a);
    // About a unit axis (not normalised here).
    void rotateLocal(const BtPoint& axis, float a);
    void rotateGlobal(const BtPoint& axis, float a);
    // Block := r·block; origin and column 3 unchanged.
    void rotateLocal(const BtMatrix3x3& r);
    // The first three columns of every row become row·r.
    void rotateGlobal(const BtMatrix3x3& r);
    // Re-orthonormalises the 3x3 block; origin and column 3 unchanged.
    void orthonormalize();
};

// The free form of BtCoordSystem::getOrigin, point first.
void BtGetOrigin(BtPoint* out, const BtCoordSystem& m);

// The same constant as BtCoordSystem::identity, under the name some layers use.
extern const BtCoordSystem& BtCoordSystemIdentity;

// The routine through which general 4x4 products are made: out = a·b.
using BtCoordSystemMultiplyFunc = void (*)(BtCoordSystem& out, const BtCoordSystem& a, const BtCoordSystem& b);
extern BtCoordSystemMultiplyFunc BtCoordSystemMultiply;

// out = ([x y z 1]·m) / w, w = x·m[0][3] + y·m[1][3] + z·m[2][3] + m[3][3]; out may be p.
void BtTransformPoint(BtPoint* out, const BtPoint& p, const BtCoordSystem& m);
// out = (m·[x y z 1]) / (row 3·[x y z 1]); out may be p.
void BtTransformPointByTranspose(BtPoint* out, const BtCoordSystem& m, const BtPoint& p);
// out = v·m and out = m·v for four-component vectors; out may be v.
void BtTransformVector4(float out[4], const float v[4], const BtCoordSystem& m);
void BtTransformVector4ByTranspose(float out[4], const BtCoordSystem& m, const float v[4]);
void BtCopyVector4(float out[4], const float v[4]);

void BtPrintCoordSystem(const BtCoordSystem& m, std::ostream& os);
std::ostream& operator<<(std::ostream& os, const BtCoordSystem& m);
