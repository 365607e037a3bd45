// Homogeneous points and their 4x4 matrices.
#include "toolkit/homogen.h"

#include <ostream>

// The argument 0 takes the identity branch of the int constructor and 1 the zero branch.
const BtHomogenMatrix BtHomogenMatrix::identity(0);
const BtHomogenMatrix BtHomogenMatrix::zero(1);

BtHomogenCoord& BtHomogenCoord::operator=(const BtHomogenCoord& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    w = o.w;
    return *this;
}

void BtHomogenCoord::set(float px, float py, float pz, float pw) {
    x = px;
    y = py;
    z = pz;
    w = pw;
}

void BtHomogenCoord::set(const float v[4]) {
    set(v[0], v[1], v[2], v[3]);
}

void BtHomogenCoord::get(float v[4]) const {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

float& BtHomogenCoord::operator[](int c) {
    // Any index other than 0, 1 or 2 yields w, so out-of-range values reach w as 3 does.
    return c == 0 ? x : (c == 1 ? y : (c == 2 ? z : w));
}

float BtHomogenCoord::operator[](int c) const {
    return c == 0 ? x : (c == 1 ? y : (c == 2 ? z : w));
}

void BtHomogenCoord::transform(const BtHomogenMatrix& m) {
    const float px = x, py = y, pz = z, pw = w;
    float out[4];
    // out[c] is the point dotted with column c of m; e.g. with the identity only row c contributes
    // its 1, so out[c] equals component c.
    for (int c = 0; c < 4; ++c) out[c] = px * m.row[0][c] + py * m.row[1][c] + pz * m.row[2][c] + pw * m.row[3][c];
    set(out);
}

std::ostream& operator<<(std::ostream& os, const BtHomogenCoord& p) {
    return os << "[ " << p.x << "  " << p.y << "  " << p.z << "  " << p.w << " ]";
}

BtHomogenMatrix::BtHomogenMatrix(const BtHomogenCoord& r0, const BtHomogenCoord& r1, const BtHomogenCoord& r2,
                                 const BtHomogenCoord& r3) {
    row[0] = r0;
    row[1] = r1;
    row[2] = r2;
    row[3] = r3;
}

// Rows are copied one by one through BtHomogenCoord's assignment.
BtHomogenMatrix::BtHomogenMatrix(const BtHomogenMatrix& o) {
    for (int r = 0; r < 4; ++r) row[r] = o.row[r];
}

BtHomogenMatrix& BtHomogenMatrix::operator=(const BtHomogenMatrix& o) {
    for (int r = 0; r < 4; ++r) row[r] = o.row[r];
    return *this;
}

void BtHomogenMatrix::set(const float v[16]) {
    // Element [r][c] comes from v[4r + c]; e.g. v[13] lands in row 3, component 1 (y).
    for (int r = 0; r < 4; ++r) row[r].set(v + 4 * r);
}

void BtHomogenMatrix::get(float v[16]) const {
    for (int r = 0; r < 4; ++r) row[r].get(v + 4 * r);
}

BtHomogenMatrix BtHomogenMatrix::transposed() const {
    // t starts as four zero rows, and the loop overwrites all sixteen of its elements.
    BtHomogenMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.row[r][c] = row[c][r];
    return t;
}

std::ostream& operator<<(std::ostream& os, const BtHomogenMatrix& m) {
    // std::endl flushes the stream after each of the six lines printed.
    os << "[" << std::endl;
    for (const auto& r : m.row) os << "  " << r << std::endl;
    os << "]" << std::endl;
    return os;
}
