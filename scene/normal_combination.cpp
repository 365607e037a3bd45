// Combining the normals of coincident vertices of different bodies, so that the seams where
// neighbouring bodies' skins meet are shaded smoothly; and the rest frames it works in.

#include "scene/model.h"

#include <cmath>
#include <vector>

#include "toolkit/sorted_box_nearest.h"

namespace {

struct VertexInfo {
    BagVertex* vertex;
    int bodyId;
    float sum[3];  // accumulated model-space normal
    float own[3];  // the vertex's own model-space normal
};

// Points within this distance count as one spot.
constexpr float kCoincidence = 0.01f;

}  // namespace

void BagModel::computeRestFrames(BtArray<BtCoordSystem>& frames, BagBody* start) const {
    if (!start) return;
    std::vector<BagBody*> stack{start};
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        const int id = b->id();
        const int parent = b->parentId();
        if (id > 0 && id < frames.count && parent >= 0 && parent < frames.count)
            frames.data[id].setProduct(b->base, frames.data[parent]);
        for (int i = b->children.count - 1; i >= 0; --i) stack.push_back(b->children.data[i]);
    }
}

void BagModel::transformByRestFrame(BtPoint& point, const BtArray<BtCoordSystem>& frames, const BagBody* b) {
    point *= frames.data[b->id()];
}

void BagModel::combineVertexNormalsAcrossBodies() {
    BtArray<BtCoordSystem> frames(bodies.count);
    for (int i = 0; i < frames.count; ++i) frames.data[i].setDiagonal(1.0f);
    computeRestFrames(frames, body(0));

    std::size_t n = 0;
    for (int i = 1; i < bodies.count; ++i)
        if (bodies.data[i]) n += static_cast<std::size_t>(bodies.data[i]->vertices.count);
    if (n == 0 || n > 0x7fffffff) return;
    std::vector<BtPoint> points(n);
    std::vector<VertexInfo> info(n);
    std::size_t k = 0;
    for (int i = 1; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        const BtCoordSystem& m = frames.data[i];
        for (int v = 0; v < b->vertices.count; ++v, ++k) {
            BagVertex* vertex = b->vertices.data[v];
            VertexInfo& r = info[k];
            r.vertex = vertex;
            r.bodyId = i;
            if (!vertex) {
                // Never paired: a NaN distance fails the test.
                r.own[0] = r.own[1] = r.own[2] = r.sum[0] = r.sum[1] = r.sum[2] = 0.0f;
                points[k] = BtPoint(NAN, NAN, NAN);
                continue;
            }
            const BtPoint& nl = vertex->normal;
            for (int c = 0; c < 3; ++c) {
                r.own[c] = nl.x * m.m[0][c] + nl.y * m.m[1][c] + nl.z * m.m[2][c];
                r.sum[c] = r.own[c];
            }
            BtTransformPoint(&points[k], *vertex, m);
        }
    }
    BtSortedBoxNearestFunc::forEachNearPair(
        points.data(), static_cast<int>(n),
        [&](int a, int b) {
            VertexInfo& p = info[static_cast<std::size_t>(a)];
            VertexInfo& q = info[static_cast<std::size_t>(b)];
            if (p.bodyId == q.bodyId) return;
            for (int c = 0; c < 3; ++c) {
                p.sum[c] += q.own[c];
                q.sum[c] += p.own[c];
            }
        },
        kCoincidence);
    for (const VertexInfo& r : info) {
        if (!r.vertex) continue;
        const BtCoordSystem& m = frames.data[r.bodyId];
        float out[3];
        for (int row = 0; row < 3; ++row)
            out[row] = r.sum[0] * m.m[row][0] + r.sum[1] * m.m[row][1] + r.sum[2] * m.m[row][2];
        r.vertex->normal = BtPoint(out[0], out[1], out[2]);
    }
}

void BagModel::combineAndNormalizeVertexNormals() {
    combineVertexNormalsAcrossBodies();
    normalizeVertexNormals();
}
