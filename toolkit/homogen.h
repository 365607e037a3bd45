// BtHomogenCoord, a homogeneous point (x, y, z, w), and BtHomogenMatrix, a 4x4 matrix of
// four such rows that transforms it in the row-vector convention (p' = p·M).
#pragma once

#include <iosfwd>

class BtHomogenMatrix;

class BtHomogenCoord {
public:
    float x, y, z, w;

    constexpr BtHomogenCoord() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr BtHomogenCoord(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
    constexpr BtHomogenCoord(const BtHomogenCoord& o) : x(o.x), y(o.y), z(o.z), w(o.w) {}
    virtual ~BtHomogenCoord() {}

    BtHomogenCoord& operator=(const BtHomogenCoord& o);

    void set(float px, float py, float pz, float pw);
    void set(const float v[4]);
    // x, y, z, w into v[0..3].
    void get(float v[4]) const;

    // Component c (0 x, 1 y, 2 z, 3 w).
    float& operator[](int c);
    float operator[](int c) const;

    // this := this·m.
    void transform(const BtHomogenMatrix& m);
};

// "[ x  y  z  w ]" with the stream's number formatting; no line end, no flush.
std::ostream& operator<<(std::ostream& os, const BtHomogenCoord& p);

class BtHomogenMatrix {
public:
    // Element [r][c] is component c of row r.
    BtHomogenCoord row[4];

    static const BtHomogenMatrix identity;
    static const BtHomogenMatrix zero;

    // Four zero rows.
    constexpr BtHomogenMatrix() {}
    // kind 1: the zero matrix; any other value: the identity.
    explicit constexpr BtHomogenMatrix(int kind) {
        if (kind != 1) {
            row[0].x = 1.0f;
            row[1].y = 1.0f;
            row[2].z = 1.0f;
            row[3].w = 1.0f;
        }
    }
    BtHomogenMatrix(const BtHomogenCoord& r0, const BtHomogenCoord& r1, const BtHomogenCoord& r2,
                    const BtHomogenCoord& r3);
    BtHomogenMatrix(const BtHomogenMatrix& o);
    BtHomogenMatrix& operator=(const BtHomogenMatrix& o);
    // Rows are destroyed from row 3 down to row 0.
    ~BtHomogenMatrix() = default;

    BtHomogenCoord& operator[](int r) { return row[r]; }
    const BtHomogenCoord& operator[](int r) const { return row[r]; }

    // Row r from v[4r] to v[4r + 3]: a BtCoordSystem's sixteen elements load unchanged.
    void set(const float v[16]);
    void get(float v[16]) const;
    // Row r of the result is column r of this.
    BtHomogenMatrix transposed() const;
};

// "[", a line end, then each row as "  " followed by the row's printed form and a line end,
// then "]" and a line end.
std::ostream& operator<<(std::ostream& os, const BtHomogenMatrix& m);
