// The indexed triangle list of a polygon batch.
#include "scene/triangle_index_list.h"

void BagTriangleIndexList::allocate(int n) {
    release();
    if (n <= 0) return;
    indices.reset(new int[3 * static_cast<long long>(n)]);
    triangleCount = n;
    capacity = 3 * n;
}

int* BagTriangleIndexList::next() {
    if (used + 3 > capacity) return nullptr;
    int* t = indices.get() + used;
    used += 3;
    return t;
}

void BagTriangleIndexList::release() {
    indices.reset();
    triangleCount = 0;
    used = 0;
    capacity = 0;
}
