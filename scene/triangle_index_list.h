// An indexed triangle list handed out triangle by triangle, stored as one block of three
// indices per triangle so that the whole list goes to GL in one call.
#pragma once

#include <memory>

class BagTriangleIndexList {
public:
    int triangleCount = 0;           // room, in triangles
    std::unique_ptr<int[]> indices;  // 3 per triangle
    int used = 0;                    // indices handed out
    int capacity = 0;                // 3 × triangleCount

    // Room for n triangles; nothing handed out.
    void allocate(int n);
    // The next triangle's three indices; null when the list is full.
    int* next();
    // Triangle j's indices (the start of triangle j, within the handed-out ones).
    int* start(int j) const { return indices.get() + 3 * j; }
    int handedOut() const { return used / 3; }
    void release();
};
