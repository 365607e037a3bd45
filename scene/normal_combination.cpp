// Combining the normals of coincident vertices of different bodies, so that the seams where
// neighbouring bodies' skins meet are shaded smoothly; and the rest frames it works in.

#include "scene/model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "toolkit/box_tree.h"
#include "toolkit/sorted_box_nearest.h"

namespace {

// Points within this distance count as one spot.
constexpr float kCoincidence = 0.01f;

// The vertex normal turned into model space (row vector times the frame's rotation).
void modelNormal(const BagVertex& vertex, const BtCoordSystem& m, float out[3]) {
    const BtPoint& nl = vertex.normal;
    for (int c = 0; c < 3; ++c) out[c] = nl.x * m.m[0][c] + nl.y * m.m[1][c] + nl.z * m.m[2][c];
}

struct Sum {
    float v[3];
};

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
    // A body without a frame (an id outside the array) is left where it is, as the rest
    // frames leave such bodies at the identity.
    const int id = b ? b->id() : -1;
    if (id < 0 || id >= frames.count) return;
    point *= frames.data[id];
}

void BagModel::combineVertexNormalsAcrossBodies() {
    BtArray<BtCoordSystem> frames(bodies.count);
    for (int i = 0; i < frames.count; ++i) frames.data[i].setDiagonal(1.0f);
    computeRestFrames(frames, body(0));

    // Vertices are numbered body by body; first[i] is the number of body i's first vertex.
    std::vector<std::size_t> first(static_cast<std::size_t>(bodies.count) + 1, 0);
    std::size_t n = 0;
    for (int i = 0; i < bodies.count; ++i) {
        first[static_cast<std::size_t>(i)] = n;
        if (i > 0 && bodies.data[i]) n += static_cast<std::size_t>(bodies.data[i]->vertices.count);
    }
    first.back() = n;
    if (n == 0 || n > 0x7fffffff) return;
    // Only a vertex that lies near another body's box can pair: the model-space box of
    // each body's points, grown by twice the tolerance (so that rounding cannot shut out a
    // pair), picks the few vertices the search needs, and the bodies whose boxes meet no
    // other body's take no part. The search over the rest finds the same pairs in the
    // same order.
    struct Box : BtBoxTree::Box {
        Box() : BtBoxTree::Box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}} {}
        bool contains(const BtPoint& p, float margin) const {
            return p.x >= lo[0] - margin && p.x <= hi[0] + margin && p.y >= lo[1] - margin && p.y <= hi[1] + margin &&
                   p.z >= lo[2] - margin && p.z <= hi[2] + margin;
        }
        bool meets(const Box& o, float margin) const {
            for (int a = 0; a < 3; ++a)
                if (lo[a] - margin > o.hi[a] + margin || o.lo[a] - margin > hi[a] + margin) return false;
            return true;
        }
    };
    const float margin = 2.0f * kCoincidence;
    auto modelPoint = [&](const BagVertex& vertex, int body, BtPoint& out) {
        BtTransformPoint(&out, vertex, frames.data[body]);
        return !std::isnan(out.x) && !std::isnan(out.y) && !std::isnan(out.z);  // NaN never pairs
    };
    // The model-space points are kept in vertex-number order (NaN for a missing vertex or
    // one that cannot pair): the pick below reads them in one sequential sweep instead of
    // visiting every vertex and transforming it a second time.
    std::vector<BtPoint> points(n);
    std::vector<Box> boxes(static_cast<std::size_t>(bodies.count));
    for (int i = 1; i < bodies.count; ++i) {
        const BagBody* b = bodies.data[i];
        if (!b) continue;
        Box& box = boxes[static_cast<std::size_t>(i)];
        BtPoint* out = points.data() + first[static_cast<std::size_t>(i)];
        for (int v = 0; v < b->vertices.count; ++v) {
            BtPoint& p = out[v];
            if (!b->vertices.data[v] || !modelPoint(*b->vertices.data[v], i, p)) {
                p = BtPoint(NAN, NAN, NAN);
                continue;
            }
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) box.lo[a] = std::min(box.lo[a], c[a]), box.hi[a] = std::max(box.hi[a], c[a]);
        }
    }
    // The boxes that meet a body's box are found through a tree of the boxes, not by
    // comparing every pair of bodies; the order in which they are found does not matter
    // below, only which they are.
    const BtBoxTree tree(std::vector<BtBoxTree::Box>(boxes.begin(), boxes.end()), margin);
    std::vector<BtSortedBoxNearestFunc::Entry> entries;
    // Room for every vertex, reserved rather than grown: pages never written take no memory,
    // and the picked entries are not copied from block to block as the list doubles.
    entries.reserve(n);
    std::vector<int> near;
    for (int i = 1; i < bodies.count; ++i) {
        const BagBody* b = bodies.data[i];
        if (!b) continue;
        near.clear();
        const Box& box = boxes[static_cast<std::size_t>(i)];
        const float lo[3] = {box.lo[0] - margin, box.lo[1] - margin, box.lo[2] - margin};
        const float hi[3] = {box.hi[0] + margin, box.hi[1] + margin, box.hi[2] + margin};
        tree.forEachMeeting(lo, hi, [&](int j) {
            if (j > 0 && j != i && bodies.data[j] && box.meets(boxes[static_cast<std::size_t>(j)], margin))
                near.push_back(j);
        });
        if (near.empty()) continue;
        const int start = static_cast<int>(first[static_cast<std::size_t>(i)]);
        for (int v = 0; v < b->vertices.count; ++v) {
            const BtPoint& p = points[static_cast<std::size_t>(start + v)];
            if (std::isnan(p.x)) continue;
            for (int j : near) {
                if (boxes[static_cast<std::size_t>(j)].contains(p, margin)) {
                    entries.push_back(BtSortedBoxNearestFunc::entryOf(p, start + v, kCoincidence));
                    break;
                }
            }
        }
    }
    std::vector<BtPoint>().swap(points);

    // The pairs of vertices of different bodies, in the order they are found. The sums are
    // formed after the search, the paired vertices fetched once each in vertex order: a
    // pair's two vertices lie anywhere in memory, and the same vertex meets several pairs.
    auto bodyOf = [&](int index) {
        const auto at = std::upper_bound(first.begin(), first.end(), static_cast<std::size_t>(index));
        return static_cast<int>(at - first.begin()) - 1;
    };
    std::vector<std::pair<int, int>> pairs;
    BtSortedBoxNearestFunc::forEachNearPairOf(
        entries,
        [&](int a, int b) {
            if (bodyOf(a) != bodyOf(b)) pairs.emplace_back(a, b);
        },
        kCoincidence);
    std::vector<BtSortedBoxNearestFunc::Entry>().swap(entries);

    // Only vertices met by a pair keep a running sum: their own normal, then the other
    // vertex's own normal of each pair, in the order the pairs were found. The paired
    // vertices are marked in a bit per vertex; a vertex's slot is the number of marked
    // vertices before it, counted word by word.
    std::vector<std::uint64_t> marked((n + 63) / 64, 0);
    auto mark = [&marked](int number) {
        marked[static_cast<std::size_t>(number) >> 6] |= std::uint64_t{1} << (number & 63);
    };
    for (const auto& [a, b] : pairs) {
        mark(a);
        mark(b);
    }
    std::vector<std::size_t> before(marked.size());
    std::size_t pairedCount = 0;
    for (std::size_t w = 0; w < marked.size(); ++w) {
        before[w] = pairedCount;
        pairedCount += static_cast<std::size_t>(std::popcount(marked[w]));
    }
    auto slotOf = [&](int number) {
        const std::size_t w = static_cast<std::size_t>(number) >> 6;
        const std::uint64_t lower = (std::uint64_t{1} << (number & 63)) - 1;
        return before[w] + static_cast<std::size_t>(std::popcount(marked[w] & lower));
    };
    std::vector<Sum> own(pairedCount);
    for (std::size_t w = 0, s = 0, body = 0; w < marked.size(); ++w) {
        for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1, ++s) {
            const std::size_t number = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            while (first[body + 1] <= number) ++body;
            modelNormal(*bodies.data[body]->vertices.data[number - first[body]], frames.data[body], own[s].v);
        }
    }
    std::vector<Sum> sums(own);
    for (const auto& [a, b] : pairs) {
        const std::size_t slotA = slotOf(a), slotB = slotOf(b);
        for (int c = 0; c < 3; ++c) {
            sums[slotA].v[c] += own[slotB].v[c];
            sums[slotB].v[c] += own[slotA].v[c];
        }
    }
    std::vector<std::pair<int, int>>().swap(pairs);
    std::vector<Sum>().swap(own);

    // The sums are met in step with the walk below, in vertex-number order.
    std::size_t nextSum = 0;
    std::size_t k = 0;
    for (int i = 1; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        const BtCoordSystem& m = frames.data[i];
        for (int v = 0; v < b->vertices.count; ++v, ++k) {
            BagVertex* vertex = b->vertices.data[v];
            if (!vertex) continue;
            float sum[3];
            if ((marked[k >> 6] >> (k & 63)) & 1) {
                std::copy(sums[nextSum].v, sums[nextSum].v + 3, sum);
                ++nextSum;
            } else {
                modelNormal(*vertex, m, sum);
            }
            float out[3];
            for (int row = 0; row < 3; ++row)
                out[row] = sum[0] * m.m[row][0] + sum[1] * m.m[row][1] + sum[2] * m.m[row][2];
            vertex->normal = BtPoint(out[0], out[1], out[2]);
        }
    }
}

void BagModel::combineAndNormalizeVertexNormals() {
    combineVertexNormalsAcrossBodies();
    normalizeVertexNormals();
}

void BagModel::recomputeVertexNormals() {
    int withVertices = 0;
    for (int i = 1; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        b->updateElementNormals();
        b->accumulateVertexNormals();
        if (b->vertices.count > 0) ++withVertices;
    }
    // As the load: sums combined before they are made unit length.
    if (combineVertexNormals && withVertices > 1) combineVertexNormalsAcrossBodies();
    for (int i = 1; i < bodies.count; ++i)
        if (BagBody* b = bodies.data[i]) b->normalizeVertexNormals();
}
