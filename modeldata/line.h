// Lines of the model data: polylines of a body, from the LINES of a model description (they
// have no v1 record).
#pragma once

#include <cstdint>

#include "modeldata/vertex.h"
#include "toolkit/array.h"

class BaLine {
public:
    static constexpr uint64_t kLiveTag = 0x88123;

    int bodyId = -1;
    int materialId = 0;
    uint64_t tag = kLiveTag;  // 0 after destruction
    int numVertices = 0;      // the count when the vertices were last set
    BtDArray<BaVertex> vertices;

    BaLine() = default;
    // Ids and the vertices with cloned effects.
    BaLine(const BaLine& other);
    BaLine& operator=(const BaLine& other);
    virtual ~BaLine();

    // numVertices becomes the source's count, the vertices copies of its vertices.
    void setVertices(const BtArray<BaVertex>& source);
    void setBodyId(int id) { bodyId = id; }
    // The body id when it equals `from`, and every flex2 reference to `from`, become `to`.
    void changeBodyId(int from, int to);
    void reverse();
    // Body id 0, material id 0, no vertices; numVertices is kept.
    void clear();
};
