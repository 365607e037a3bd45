// Seam skin weights: coincident vertices of different bodies share their weight.
#include "modeldata/flex_coincident.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "modeldata/md_list_walk.h"
#include "modeldata/model_data.h"
#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"

float BaFlexTolerance = 0.001f;

namespace {

// Keys stay this far inside the int range, so that neighbour offsets never overflow.
constexpr float kLimit = 1.0e9f;

// A quotient whose cell is its own: finite and within the keys' range.
bool onGrid(float q) {
    return std::isfinite(q) && std::fabs(q) <= kLimit;
}

int quantizeAxis(float v) {
    float q = v / BaFlexTolerance + 0.5f;
    if (q != q) return 0;
    // Converting a float beyond the int range is undefined; far-off points share the
    // outermost cells instead (the checked form refuses them).
    if (q > kLimit) q = kLimit;
    if (q < -kLimit) q = -kLimit;
    return static_cast<int>(q);
}

// One vertex of the seam search: its cell, body, discovery rank and global position. The
// seam map of cells, bodies and entry lists is this array sorted by (cell, body, rank).
struct SeamEntry {
    BaVertexCellKey key;
    int body;
    uint32_t rank;
    BaVertex* vertex;
    BtPoint pos;
};

bool entryLess(const SeamEntry& a, const SeamEntry& b) {
    if (!(a.key == b.key)) return BaVertexCellKeyLess()(a.key, b.key);
    if (a.body != b.body) return a.body < b.body;
    return a.rank < b.rank;
}

// Half of the 26 neighbour offsets, those after (0, 0, 0) in x, y, z order: every pair of
// neighbouring cells is met once, diagonal ones (+1 on one axis, -1 on another) included.
// Searching only offsets of 0 or +1 per axis would never compare two vertices closer than
// the tolerance across such a corner: they would keep cells of their own and the seam
// between their bodies would open when the bodies move.
struct Offset {
    int dx, dy, dz;
};
std::vector<Offset> halfNeighbourOffsets() {
    std::vector<Offset> out;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                if (dx > 0 || (dx == 0 && (dy > 0 || (dy == 0 && dz > 0)))) out.push_back({dx, dy, dz});
    return out;
}

// Sorts the entries into the seam order (ranks taken from their present order) and lists
// where each cell starts, with the end as the last element.
void buildCells(std::vector<SeamEntry>& entries, std::vector<uint32_t>& cellStart) {
    for (size_t i = 0; i < entries.size(); ++i) entries[i].rank = static_cast<uint32_t>(i);
    std::sort(entries.begin(), entries.end(), entryLess);
    cellStart.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || !(entries[i].key == entries[i - 1].key)) cellStart.push_back(static_cast<uint32_t>(i));
    cellStart.push_back(static_cast<uint32_t>(entries.size()));
}

// The cell of a key; -1 when no entry lies in it.
long findCell(const std::vector<SeamEntry>& entries, const std::vector<uint32_t>& cellStart,
              const BaVertexCellKey& key) {
    const size_t cells = cellStart.size() - 1;
    auto it = std::lower_bound(
        cellStart.begin(), cellStart.begin() + static_cast<std::ptrdiff_t>(cells), key,
        [&](uint32_t start, const BaVertexCellKey& k) { return BaVertexCellKeyLess()(entries[start].key, k); });
    if (it == cellStart.begin() + static_cast<std::ptrdiff_t>(cells) || !(entries[*it].key == key)) return -1;
    return it - cellStart.begin();
}

// One snapping pass; the number of pairs snapped.
long long snapClosePairs(std::vector<SeamEntry>& entries, const std::vector<uint32_t>& cellStart, float tolerance,
                         const std::vector<Offset>& offsets) {
    const double limit = static_cast<double>(tolerance) * tolerance;
    long long count = 0;
    const size_t cells = cellStart.size() - 1;
    for (size_t c = 0; c < cells; ++c) {
        const BaVertexCellKey k = entries[cellStart[c]].key;
        for (const Offset& o : offsets) {
            const long nc = findCell(entries, cellStart, {k.x + o.dx, k.y + o.dy, k.z + o.dz});
            if (nc < 0) continue;
            for (uint32_t i = cellStart[c]; i < cellStart[c + 1]; ++i) {
                for (uint32_t j = cellStart[static_cast<size_t>(nc)]; j < cellStart[static_cast<size_t>(nc) + 1]; ++j) {
                    const BtPoint& e = entries[i].pos;
                    BtPoint& f = entries[j].pos;
                    const double dx = static_cast<double>(e.x) - f.x;
                    const double dy = static_cast<double>(e.y) - f.y;
                    const double dz = static_cast<double>(e.z) - f.z;
                    if (dx * dx + dy * dy + dz * dz <= limit) {
                        f = e;
                        ++count;
                    }
                }
            }
        }
    }
    return count;
}

// A vertex off the grid is left out: far-off points would otherwise share a cell and be
// flexed together. `offGrid` counts them.
template <class T>
void collectSeamEntries(const std::vector<T*>& elements, const std::vector<char>& inSubtree,
                        const std::vector<BtCoordSystem>& global, std::vector<SeamEntry>& out,
                        long long& offGrid) {
    const int n = static_cast<int>(inSubtree.size());
    for (T* e : elements) {
        if (!e || e->bodyId < 0 || e->bodyId >= n || !inSubtree[static_cast<size_t>(e->bodyId)]) continue;
        const BtCoordSystem& g = global[static_cast<size_t>(e->bodyId)];
        for (int i = 0; i < e->vertices.count; ++i) {
            SeamEntry s;
            s.vertex = &e->vertices.data[i];
            BtTransformPoint(&s.pos, *s.vertex, g);
            if (!BaQuantizePoint(s.pos, s.key)) {
                ++offGrid;
                continue;
            }
            s.body = e->bodyId;
            s.rank = 0;
            out.push_back(s);
        }
    }
}

}  // namespace

BaVertexCellKey BaQuantizePoint(const BtPoint& p) {
    return {quantizeAxis(p.x), quantizeAxis(p.y), quantizeAxis(p.z)};
}

bool BaQuantizePoint(const BtPoint& p, BaVertexCellKey& key) {
    const float t = BaFlexTolerance;
    const float qx = p.x / t + 0.5f;
    const float qy = p.y / t + 0.5f;
    const float qz = p.z / t + 0.5f;
    if (!onGrid(qx) || !onGrid(qy) || !onGrid(qz)) return false;
    key = {static_cast<int>(qx), static_cast<int>(qy), static_cast<int>(qz)};
    return true;
}

void BaWarnOffGrid(long long count) {
    if (count > 0) BtWarning("%lld vertices lie off the tolerance grid and are left unflexed.", count);
}

void BaVertex::addFlexEffect(int bodyId, int parentId, float weight) {
    if (bodyId == parentId)
        addEffect(new BaVertexFlexEffect(weight));
    else
        addEffect(new BaVertexFlex2Effect(weight, bodyId));
}

void BaReadBodyIdList(const BtDoubleLinkedList& list, std::vector<int>& out) {
    out.clear();
    BaMDForEachLive<const int>(list, [&](const int* id) {
        if (id) out.push_back(*id);
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool BaCheckFlexTolerance(float tolerance, const char* action) {
    if (tolerance > 0.0f && tolerance <= std::numeric_limits<float>::max()) return true;
    BtError("Unable to %s, the tolerance must be a positive number.", action);
    return false;
}

void BaAddBodyWeight(BaBodyWeights& weights, int body, float w) {
    auto it = std::lower_bound(weights.begin(), weights.end(), body,
                               [](const std::pair<int, float>& s, int b) { return s.first < b; });
    if (it != weights.end() && it->first == body)
        it->second += w;
    else
        weights.insert(it, {body, w});
}

void BaFlexCoincidentVertices(BaModelData& model, const BaBody& root, const BtDoubleLinkedList& bodyIds,
                              float tolerance) {
    if (!BaCheckFlexTolerance(tolerance, "flex vertices")) return;
    BaFlexTolerance = tolerance;
    std::vector<int> listed;
    BaReadBodyIdList(bodyIds, listed);
    auto isListed = [&](int id) { return std::binary_search(listed.begin(), listed.end(), id); };

    // Global rest frames of the subtree: base(B)·base(parent)·... up to the model's root,
    // whose own base frame takes part too.
    const int n = model.bodies.count;
    if (root.id() < 0 || root.id() >= n || model.bodies.data[root.id()] != &root) {
        // A copy of a body, or a body of another model: its subtree is not the model's.
        BtError("Unable to flex vertices, body %d is not a body of the model.", root.id());
        return;
    }
    std::vector<char> inSubtree(static_cast<size_t>(n), 0);
    std::vector<BtCoordSystem> global(static_cast<size_t>(n), BtCoordSystem::identity);
    {
        BtCoordSystem above = BtCoordSystem::identity;
        int steps = 0;
        for (const BaBody* a = root.parent(); a && steps <= n; a = a->parent(), ++steps)
            above.postMultiply(a->baseFrame());
        std::vector<std::pair<const BaBody*, BtCoordSystem>> stack{{&root, above}};
        while (!stack.empty()) {
            auto [b, parentGlobal] = stack.back();
            stack.pop_back();
            const size_t id = static_cast<size_t>(b->id());
            if (b->id() < 0 || b->id() >= n || inSubtree[id]) continue;
            inSubtree[id] = 1;
            global[id] = b->baseFrame();
            global[id].postMultiply(parentGlobal);
            for (int i = b->childCount() - 1; i >= 0; --i)
                if (b->child(i)) stack.push_back({static_cast<const BaBody*>(b->child(i)), global[id]});
        }
    }

    std::vector<SeamEntry> entries;
    long long offGrid = 0;
    collectSeamEntries(model.polygons, inSubtree, global, entries, offGrid);
    collectSeamEntries(model.texturedPolygons, inSubtree, global, entries, offGrid);
    collectSeamEntries(model.tMeshes, inSubtree, global, entries, offGrid);
    collectSeamEntries(model.texturedTMeshes, inSubtree, global, entries, offGrid);
    BaWarnOffGrid(offGrid);
    std::vector<uint32_t> cellStart;
    buildCells(entries, cellStart);

    // Snap until a pass finds nothing. The count must fall from pass to pass, or the
    // snapping could go round for ever.
    const std::vector<Offset> offsets = halfNeighbourOffsets();
    long long previous = -1;
    for (;;) {
        const long long count = snapClosePairs(entries, cellStart, tolerance, offsets);
        if (count == 0) break;
        if (previous >= 0 && count >= previous) {
            BtError("Unable to flex vertices, tolerance is too high.");
            return;
        }
        BtWarning("%lld close pairs unflexed, the tolerance is too high.", count);
        for (SeamEntry& e : entries) e.key = BaQuantizePoint(e.pos);
        buildCells(entries, cellStart);
        previous = count;
    }

    // Share each vertex of a cell among the distinct bodies of the cell.
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // entry ranges of one body
    for (size_t c = 0; c + 1 < cellStart.size(); ++c) {
        runs.clear();
        for (uint32_t i = cellStart[c]; i < cellStart[c + 1]; ++i)
            if (i == cellStart[c] || entries[i].body != entries[i - 1].body)
                runs.push_back({i, i + 1});
            else
                runs.back().second = i + 1;
        if (runs.size() < 2) continue;
        const float w = 1.0f / static_cast<float>(runs.size());
        for (const auto& run : runs) {
            const int b = entries[run.first].body;
            const BaBody* body = model.bodies.data[b];
            const int p = body ? body->parentId() : -1;
            for (uint32_t i = run.first; i < run.second; ++i) {
                BaVertex& v = *entries[i].vertex;
                bool first = true;
                for (const auto& other : runs) {
                    const int o = entries[other.first].body;
                    if (o == b) continue;
                    if (!listed.empty() && !isListed(o) && !isListed(b)) continue;
                    // A seam vertex follows its bodies' shares only: every earlier effect
                    // (morph, bulge, blend, skin weight) goes.
                    if (first) v.effects.clear();
                    first = false;
                    v.addFlexEffect(o, p, w);
                }
            }
        }
    }
}
