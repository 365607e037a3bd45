// Model data to OBJ document and MTL library. The faces' corners are first gathered body
// by body into flat arrays of global positions; equal positions are then found, in
// document order, by one table (or, for a large model, by a few threads each owning the
// positions of one share of the hash values); vertices and faces are appended last, in
// order, so that the document is the same whichever way the positions were matched.
#include "wavefront/wf_export_model.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <utility>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/line.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/md_left_out.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_text.h"

namespace {

const char* const kDefaultMaterialName = "default_material";

float plainZero(float f) {
    return f == 0.0f ? 0.0f : f;
}  // -0 keys like 0

BtStr materialGroupName(const BtStr& name) {
    BtStr out = name.isNull() ? BtStr("") : name;
    out.append("_material");
    return out;
}

// The bodies to export, each before its children, children in child order, each once.
void collectExportBodies(const BaModelData& model, int bodyId, std::vector<const BaBody*>& order) {
    const int n = model.bodies.count;
    std::vector<const BaBody*> tops;
    if (bodyId >= 1 && bodyId < n && model.bodies.data[bodyId]) {
        tops.push_back(model.bodies.data[bodyId]);
    } else {
        for (int id = 1; id < n; ++id) {
            const BaBody* b = model.bodies.data[id];
            if (b && b->parentId() == 0) tops.push_back(b);
        }
    }
    std::vector<char> seen(static_cast<size_t>(n), 0);
    std::vector<const BaBody*> stack(tops.rbegin(), tops.rend());
    while (!stack.empty()) {
        const BaBody* b = stack.back();
        stack.pop_back();
        const int id = b->id();
        if (id < 0 || id >= n || seen[static_cast<size_t>(id)]) continue;
        seen[static_cast<size_t>(id)] = 1;
        order.push_back(b);
        for (int i = b->childCount() - 1; i >= 0; --i) {
            const BaBody* c = static_cast<const BaBody*>(b->child(i));
            if (c) stack.push_back(c);
        }
    }
}

// Bodies and materials become OBJ groups (materials also "usemtl" and MTL names, whose
// rules the group rule covers): a name that the readers would take back otherwise is
// refused with an error before anything is made.
bool exportNamesReadBack(const BaModelData& model, const std::vector<const BaBody*>& order) {
    for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it) {
        const BaMaterial* m = *it;
        if (!m || BaWFGroupNameReadsBack(BaWFTextOf(m->name))) continue;
        BtError("Material name \"%s\" cannot be exported: an OBJ group or material name cannot be empty or contain "
                "white space or '#'.",
                BaWFShownName(BaWFTextOf(m->name)).c_str());
        return false;
    }
    for (const BaBody* b : order) {
        if (BaWFGroupNameReadsBack(BaWFTextOf(b->name()))) continue;
        BtError("Body name \"%s\" cannot be exported: an OBJ group name cannot be empty or contain white space or "
                "'#'.",
                BaWFShownName(BaWFTextOf(b->name())).c_str());
        return false;
    }
    return true;
}

// Equal positions (0 and -0 alike) hash alike.
std::uint64_t positionHash(const BtPoint& p) {
    float c[3] = {plainZero(p.x), plainZero(p.y), plainZero(p.z)};
    std::uint32_t b[3];
    std::memcpy(b, c, sizeof b);
    std::uint64_t h = (std::uint64_t(b[0]) << 32 | b[1]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 31) ^ (std::uint64_t(b[2]) * 0xC2B2AE3D27D4EB4Full);
    return h ^ (h >> 29);
}

std::uint32_t hash32(const BtPoint& p) {
    const std::uint64_t h = positionHash(p);
    return std::uint32_t(h ^ (h >> 32));
}

inline BtPoint toGlobal(const BtPoint& p, const BtCoordSystem& g) {
    return BtPoint(p.x * g.m[0][0] + p.y * g.m[1][0] + p.z * g.m[2][0] + g.m[3][0],
                   p.x * g.m[0][1] + p.y * g.m[1][1] + p.z * g.m[2][1] + g.m[3][1],
                   p.x * g.m[0][2] + p.y * g.m[1][2] + p.z * g.m[2][2] + g.m[3][2]);
}

}  // namespace

// ---- triangle walker

void BaTMeshTriangleWalker::next(int out[3]) {
    out[0] = slots[0];
    out[1] = slots[1];
    out[2] = nextVertex;
    const BtDArray<int>& flags = mesh->swapFlags;
    if (nextVertex >= 0 && nextVertex < flags.count && flags.data[nextVertex] != 0) parity = 1 - parity;
    // Parity set by hand to anything but 0 or 1 still names one of the two slots.
    parity = parity != 0 ? 1 : 0;
    slots[parity] = nextVertex;
    parity = 1 - parity;
    ++nextVertex;
}

// ---- position index

std::uint64_t BaWFPositionIndex::hashOf(const BtPoint& p) const {
    return positionHash(p);
}

bool BaWFPositionIndex::holds(int index, const BtPoint& p) const {
    const BtPoint& q = m_positions[static_cast<size_t>(index - 1)];
    return q.x == p.x && q.y == p.y && q.z == p.z;
}

int BaWFPositionIndex::find(const BtPoint& p) const {
    if (m_slots.empty()) return 0;
    const std::uint64_t h = hashOf(p);
    std::int32_t& recent = m_recent[std::size_t(h >> 40) & (kRecent - 1)];
    if (recent != 0 && holds(recent, p)) return recent;
    for (std::size_t i = std::size_t(h) & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
        const std::int32_t s = m_slots[i];
        if (s == 0) return 0;
        if (holds(s, p)) {
            recent = s;
            return s;
        }
    }
}

void BaWFPositionIndex::grow() {
    std::vector<std::int32_t> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
    if (m_recent.empty()) m_recent.assign(kRecent, 0);
    for (const std::int32_t s : old) {
        if (s == 0) continue;
        std::size_t i = std::size_t(hashOf(m_positions[static_cast<size_t>(s - 1)])) & (m_slots.size() - 1);
        while (m_slots[i] != 0) i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = s;
    }
}

void BaWFPositionIndex::set(const BtPoint& p, int index) {
    if ((m_positions.size() + 1) * 2 > m_slots.size()) grow();
    if (static_cast<size_t>(index) > m_positions.size()) m_positions.resize(static_cast<size_t>(index));
    m_positions[static_cast<size_t>(index - 1)] = p;
    const std::uint64_t h = hashOf(p);
    std::size_t i = std::size_t(h) & (m_slots.size() - 1);
    while (m_slots[i] != 0) i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = index;
    m_recent[std::size_t(h >> 40) & (kRecent - 1)] = index;
}

// ---- export

int BaWFExportState::entryOf(int materialId) const {
    auto it = std::lower_bound(entryById.begin(), entryById.end(), std::make_pair(materialId, -1));
    const int entry = it != entryById.end() && it->first == materialId ? it->second : defaultEntry;
    // The fields are public: an entry number past the materials, or an entry without its
    // material, names none rather than be read past or through.
    if (entry < 0 || std::size_t(entry) >= materials.size() || !materials[std::size_t(entry)].material) return -1;
    return entry;
}

namespace {

// The document vertex at p·scale, found through the map or made there.
int vertexIndex(BaWFPositionIndex& vertices, BaWFObj& doc, const BtPoint& p, float scale) {
    int index = vertices.find(p);
    if (index != 0) return index;
    doc.appendVertex(BaWFCoord{p.x * scale, p.y * scale, p.z * scale}, 0);
    index = doc.vertexCount();
    vertices.set(p, index);
    return index;
}

// The texture vertex (u, v, 0), found through the map or made there.
int texCoordIndex(BaWFTexPairIndex& texCoords, BaWFObj& doc, float u, float v) {
    int index = texCoords.find(u, v);
    if (index != 0) return index;
    doc.appendTexVertex(BaWFCoord{u, v, 0.0f});
    index = doc.texVertexCount();
    texCoords.set(u, v, index);
    return index;
}

}  // namespace

namespace {

// A public step runs its work: out of memory it posts "Memory allocation error." and gives
// `failed` rather than throw to its caller.
template <class Work>
auto reportingNoMemory(decltype(std::declval<Work>()()) failed, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
        return failed;
    }
}

}  // namespace

int BaWFExportVertexIndex(BaWFExportState& state, const BtPoint& global) {
    return reportingNoMemory(0, [&] { return vertexIndex(state.vertices, *state.doc, global, state.scale); });
}

int BaWFExportVertexIndex(BaWFPositionIndex& vertices, BaWFObj& doc, const BaVertex& vertex, float scale) {
    return reportingNoMemory(0, [&] { return vertexIndex(vertices, doc, vertex, scale); });
}

int BaWFExportTexCoordIndex(BaWFExportState& state, const BaTextureCoords& coords) {
    return reportingNoMemory(0, [&] { return texCoordIndex(state.texCoords, *state.doc, coords.u, coords.v); });
}

int BaWFExportTexCoordIndex(BaWFTexPairIndex& texCoords, BaWFObj& doc, const BaTextureCoords& coords) {
    return reportingNoMemory(0, [&] { return texCoordIndex(texCoords, doc, coords.u, coords.v); });
}

namespace {

// A body to export, with its group and global frame.
struct ExportedBody {
    const BaBody* body;
    BaWFGroup* group;
    const BtCoordSystem* global;
};

// What one element gives: `faces` faces of `corners` corners each (a polygon one face, a
// mesh its triangles). A mesh without triangles still names its material.
struct ExportItem {
    int materialId;
    int faces;
    int corners;
    bool textured;
};

struct TexPair {
    float u, v;
};

// The elements of one body's list in a range of its slots, gathered: their items, the
// piece's distinct global positions in order of first use, the position of every corner
// among them and the pair of every textured corner. Corners repeat: neighbouring faces
// share them, and a piece is small enough to match its own in the caches.
struct Piece {
    enum Kind { Polygons, TexturedPolygons, Meshes, TexturedMeshes } kind;
    int body;  // in the body list
    std::uint64_t first, last;
    std::vector<ExportItem> items;
    std::vector<BtPoint> points;
    std::vector<std::uint32_t> hashes;   // of the points
    std::vector<std::uint32_t> corners;  // into points
    // When matched by shares: the points of each share (share s has byShare[shareStart[s]]
    // … byShare[shareStart[s + 1] - 1]).
    std::vector<std::uint32_t> byShare;
    std::vector<std::uint32_t> shareStart;
    std::vector<TexPair> pairs;
    std::size_t firstPoint = 0;  // number of points[0] among all points
    bool missingMaterial = false;

    // Made once the points are numbered: the texture index of each pair, the faces as runs
    // alike in material, corners and texture, and where the piece's elements and stored
    // indices start in the document.
    struct Run {
        std::size_t faces;
        int corners;
        bool textured;
        int style;  // the document's interned material and group list
    };
    std::vector<int> texIndices;
    std::vector<Run> runs;
    std::size_t firstElement = 0, firstIndex = 0;
};

constexpr std::uint64_t kPieceSlots = 4096;

template <class List>
void addPieces(std::vector<Piece>& pieces, Piece::Kind kind, int body, const List& list) {
    const std::uint64_t n = std::min<std::uint64_t>(list.count, list.slots.size());
    for (std::uint64_t a = 0; a < n; a += kPieceSlots) {
        pieces.emplace_back();
        Piece& p = pieces.back();
        p.kind = kind;
        p.body = body;
        p.first = a;
        p.last = std::min(n, a + kPieceSlots);
    }
}

unsigned shareOf(std::uint32_t hash, unsigned shares) {
    return unsigned((std::uint64_t(hash) * shares) >> 32);
}

// Positions to the number of the first point met at each (0 and -0 alike), in one
// open-addressed table of the positions themselves.
class PointTable {
public:
    explicit PointTable(std::size_t expected) {
        std::size_t n = 64;
        while (n < expected * 2) n *= 2;
        m_slots.assign(n, Slot{});
    }
    // Starts loading the slot where a look-up of the hash begins.
    void prefetch(std::uint32_t h) const { __builtin_prefetch(&m_slots[h & (m_slots.size() - 1)]); }
    // The number of the first point equal to p, `number` when p is new (entered with it).
    std::int32_t firstOf(const BtPoint& p, std::uint32_t h, std::int32_t number) {
        std::size_t mask = m_slots.size() - 1;
        std::size_t i = h & mask;
        for (; m_slots[i].number >= 0; i = (i + 1) & mask)
            if (m_slots[i].x == p.x && m_slots[i].y == p.y && m_slots[i].z == p.z) return m_slots[i].number;
        if ((m_used + 1) * 2 > m_slots.size()) {
            grow();
            mask = m_slots.size() - 1;
            for (i = h & mask; m_slots[i].number >= 0;) i = (i + 1) & mask;
        }
        m_slots[i] = Slot{p.x, p.y, p.z, number};
        ++m_used;
        return number;
    }

private:
    struct Slot {
        float x = 0, y = 0, z = 0;
        std::int32_t number = -1;
    };
    void grow() {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (s.number < 0) continue;
            std::size_t i = hash32(BtPoint(s.x, s.y, s.z)) & mask;
            while (m_slots[i].number >= 0) i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

bool hasNaN(const BtPoint& p) {
    return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}

// Calls polygons(list) or meshes(list) with the body's list the piece is a range of.
template <class Polygons, class Meshes>
void visitPieceList(const Piece& piece, const BaBody& body, Polygons&& polygons, Meshes&& meshes) {
    switch (piece.kind) {
        case Piece::Polygons:
            polygons(body.polygonList);
            break;
        case Piece::TexturedPolygons:
            polygons(body.texturedPolygonList);
            break;
        case Piece::Meshes:
            meshes(body.tmeshList);
            break;
        case Piece::TexturedMeshes:
            meshes(body.texturedTMeshList);
            break;
    }
}

template <class Element>
constexpr bool kTextured = std::is_same_v<Element, BaTexturedPolygon> || std::is_same_v<Element, BaTexturedTMesh>;

// How many corners the piece's elements give, and how many of them may be textured.
std::pair<std::size_t, std::size_t> countCorners(const Piece& piece, const BaBody& body) {
    std::size_t corners = 0, textured = 0;
    auto add = [&](const auto* element, std::size_t n) {
        corners += n;
        if constexpr (kTextured<std::decay_t<decltype(*element)>>) textured += n;
    };
    visitPieceList(
        piece, body,
        [&](const auto& list) {
            for (std::uint64_t i = piece.first; i < piece.last; ++i)
                if (const auto* p = list.slots[i]) add(p, std::size_t(p->vertices.count));
        },
        [&](const auto& list) {
            for (std::uint64_t i = piece.first; i < piece.last; ++i)
                if (const auto* m = list.slots[i]; m && m->vertices.count >= 3)
                    add(m, 3 * std::size_t(m->vertices.count - 2));
        });
    return {corners, textured};
}

// Gathers into a piece of the thread's own, moved into place at the end: pieces lie side
// by side, and vectors that grow in them would share cache lines between the threads.
void gatherPiece(Piece& shared, const ExportedBody& eb, const BaWFExportState& st, unsigned shares) {
    Piece piece = std::move(shared);
    const BaBody& body = *eb.body;
    const BtCoordSystem& g = *eb.global;
    const auto [corners, textured] = countCorners(piece, body);
    piece.corners.reserve(corners);
    piece.pairs.reserve(textured);
    piece.items.reserve(piece.last - piece.first);
    // Faces share most corners: a quarter of them is room enough to start with.
    PointTable table(corners / 4);
    // A position with a NaN coordinate equals none, not even itself.
    auto corner = [&](const BtPoint& local) {
        const BtPoint p = toGlobal(local, g);
        const std::uint32_t h = hash32(p);
        const std::int32_t fresh = std::int32_t(piece.points.size());
        const std::int32_t k = hasNaN(p) ? fresh : table.firstOf(p, h, fresh);
        if (k == fresh) {
            piece.points.push_back(p);
            piece.hashes.push_back(h);
        }
        piece.corners.push_back(std::uint32_t(k));
    };
    auto polygons = [&](const auto& list) {
        for (std::uint64_t i = piece.first; i < piece.last; ++i) {
            const auto* p = list.slots[i];
            if (!p) continue;
            if (st.entryOf(p->materialId) < 0) piece.missingMaterial = true;
            // A polygon without corners is left out: a bare "f" line would not read back.
            if (p->vertices.count == 0) continue;
            const int n = p->vertices.count;
            bool textured = false;
            if constexpr (kTextured<std::decay_t<decltype(*p)>>) {
                // Coordinates that do not cover every vertex are left out rather than read past.
                textured = p->textureCoords.count >= n;
                if (textured)
                    for (int k = 0; k < n; ++k)
                        piece.pairs.push_back(TexPair{p->textureCoords.data[k].u, p->textureCoords.data[k].v});
            }
            piece.items.push_back(ExportItem{p->materialId, 1, n, textured});
            for (int k = 0; k < n; ++k) corner(p->vertices.data[k]);
        }
    };
    auto meshes = [&](const auto& list) {
        for (std::uint64_t i = piece.first; i < piece.last; ++i) {
            const auto* m = list.slots[i];
            if (!m) continue;
            if (st.entryOf(m->materialId) < 0) piece.missingMaterial = true;
            const BaTextureCoords* coords = nullptr;
            // Coordinates that do not cover every vertex are left out rather than read past.
            if constexpr (kTextured<std::decay_t<decltype(*m)>>)
                if (m->texCoordCount() >= m->vertices.count) coords = m->coords.get();
            BaTMeshTriangleWalker walker(m);
            int faces = 0, tri[3];
            while (walker.hasNext()) {
                walker.next(tri);
                ++faces;
                for (int k : tri) {
                    corner(m->vertices.data[k]);
                    if (coords) piece.pairs.push_back(TexPair{coords[k].u, coords[k].v});
                }
            }
            piece.items.push_back(ExportItem{m->materialId, faces, 3, coords != nullptr});
        }
    };
    visitPieceList(piece, body, polygons, meshes);
    if (shares > 0) {
        const std::size_t n = piece.points.size();
        piece.shareStart.assign(shares + 1, 0);
        for (std::size_t k = 0; k < n; ++k) ++piece.shareStart[shareOf(piece.hashes[k], shares) + 1];
        for (unsigned i = 0; i < shares; ++i) piece.shareStart[i + 1] += piece.shareStart[i];
        std::vector<std::uint32_t> at(piece.shareStart.begin(), piece.shareStart.end() - 1);
        piece.byShare.resize(n);
        for (std::size_t k = 0; k < n; ++k) piece.byShare[at[shareOf(piece.hashes[k], shares)]++] = std::uint32_t(k);
    }
    shared = std::move(piece);
}

// Runs task(0) … task(count - 1) on up to `threads` threads, the calling one among them.
// A task's exception (no memory) ends the run and is thrown here once all have stopped.
template <class Task>
void runTasks(int count, unsigned threads, Task&& task) {
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next.store(count);
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);  // so that only a thread's start can fail below
    try {
        for (unsigned t = 1; t < threads && int(t) < count; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // fewer threads: the calling one does the rest
    }
    work();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

// For each point of the share, in order, the number of the first point equal to it (its
// own when new; a point with a NaN coordinate equals none). Each share writes only its
// own list, so the threads share no cache line. Returns the count of new points.
constexpr std::size_t kAhead = 16;

std::size_t matchShare(const std::vector<Piece>& pieces, unsigned share, std::size_t expected,
                       std::vector<std::int32_t>& out) {
    PointTable table(expected);
    std::vector<std::int32_t> own;  // moved out at the end, so that no cache line is shared
    own.reserve(expected + expected / 4);
    std::size_t fresh = 0;
    for (const Piece& piece : pieces) {
        const std::uint32_t* mine = piece.byShare.data() + piece.shareStart[share];
        const std::size_t n = piece.shareStart[share + 1] - piece.shareStart[share];
        for (std::size_t j = 0; j < n; ++j) {
            // The table is far larger than the caches: start the loads of later points early.
            if (j + kAhead < n) table.prefetch(piece.hashes[mine[j + kAhead]]);
            const std::size_t k = mine[j];
            const std::uint32_t h = piece.hashes[k];
            const std::int32_t number = std::int32_t(piece.firstPoint + k);
            const BtPoint& p = piece.points[k];
            const std::int32_t f = hasNaN(p) ? number : table.firstOf(p, h, number);
            own.push_back(f);
            if (f == number) ++fresh;
        }
    }
    out = std::move(own);
    return fresh;
}

// Numbers the pieces' points and pairs in order and turns their items into runs of
// faces with their material and group list: vertex indices from the shares' matches when
// there are (`matches`, one list per share), else looked up one by one in the state;
// `numbers` has room for every point. Returns the faces and stored indices to add.
std::pair<std::size_t, std::size_t> numberPieces(BaWFExportState& state, const std::vector<ExportedBody>& bodies,
                                                 std::vector<Piece>& pieces,
                                                 const std::vector<std::vector<std::int32_t>>& matches,
                                                 std::vector<std::int32_t>& numbers) {
    BaWFObj& doc = *state.doc;
    const float s = state.scale;
    const unsigned shares = unsigned(matches.size());
    std::vector<std::size_t> next(shares, 0);
    std::size_t elements = doc.elementCount(), indices = doc.storedIndexCount();
    const std::size_t firstElement = elements, firstIndex = indices;
    // Group list and material name of each material entry, made at the body's first
    // element of that material. The lists of one body carry its stamp, so that a new body
    // costs nothing however many materials there are.
    if (state.listIds.size() != state.materials.size()) {
        state.listIds.assign(state.materials.size(), -1);
        state.listStamps.assign(state.materials.size(), 0);
    }
    int bareListId = -1;
    int body = -1;
    for (Piece& piece : pieces) {
        if (piece.body != body) {
            body = piece.body;
            if (++state.bodyStamp == 0) {  // wrapped: no entry may look current
                std::fill(state.listStamps.begin(), state.listStamps.end(), 0);
                state.bodyStamp = 1;
            }
            bareListId = -1;
        }
        BaWFGroup* group = bodies[std::size_t(body)].group;
        std::int32_t* point = numbers.data() + piece.firstPoint;
        for (std::size_t k = 0; k < piece.points.size(); ++k) {
            const BtPoint& p = piece.points[k];
            if (shares == 0) {
                // The throwing form: out of memory ends the whole export, which reports it.
                point[k] = vertexIndex(state.vertices, doc, p, s);
                continue;
            }
            const unsigned share = shareOf(piece.hashes[k], shares);
            const std::size_t f = std::size_t(matches[share][next[share]++]);
            if (f == piece.firstPoint + k) {
                doc.appendVertex(BaWFCoord{p.x * s, p.y * s, p.z * s}, 0);
                point[k] = doc.vertexCount();
            } else {
                point[k] = numbers[f];  // an earlier point's, numbered by now
            }
        }
        piece.texIndices.resize(piece.pairs.size());
        for (std::size_t k = 0; k < piece.pairs.size(); ++k)
            piece.texIndices[k] = texCoordIndex(state.texCoords, *state.doc, piece.pairs[k].u, piece.pairs[k].v);

        piece.firstElement = elements;
        piece.firstIndex = indices;
        for (std::size_t i = 0; i < piece.items.size();) {
            const ExportItem& item = piece.items[i];
            if (item.corners > BaWFObj::maxReferences()) throw std::bad_alloc();  // as appendElement refuses it
            Piece::Run run{0, item.corners, item.textured, 0};
            for (; i < piece.items.size(); ++i) {
                const ExportItem& o = piece.items[i];
                if (o.materialId != item.materialId || o.corners != item.corners || o.textured != item.textured) break;
                run.faces += std::size_t(o.faces);
            }
            const int e = state.entryOf(item.materialId);
            int material = -1, groupList;
            if (e < 0) {
                if (bareListId < 0) bareListId = doc.internGroupList(BaWFGroupList{group});
                groupList = bareListId;
            } else {
                BaWFExportMaterial& m = state.materials[static_cast<size_t>(e)];
                const BtStr& name = m.ownName || !m.group ? m.material->name : m.group->name;
                // The interned name is the document's: checked before use, since the state
                // outlives the call and its caller may have cleared or changed the document.
                if (m.nameId < 0 || m.nameId >= doc.materialCount() || !(doc.materialName(m.nameId) == name)) {
                    const int known = doc.materialCount();
                    m.nameId = doc.internMaterial(name);
                    // Listed once, also when an earlier export into the document used it.
                    if (m.nameId >= known) doc.addMaterialName(name);
                }
                const std::size_t k = static_cast<size_t>(e);
                if (state.listStamps[k] != state.bodyStamp) {
                    state.listIds[k] =
                        doc.internGroupList(m.group ? BaWFGroupList{group, m.group} : BaWFGroupList{group});
                    state.listStamps[k] = state.bodyStamp;
                }
                material = m.nameId;
                groupList = state.listIds[k];
            }
            // Interned here, on one thread: the fill only stores the id.
            run.style = doc.internStyle(material, groupList);
            piece.runs.push_back(run);
            elements += run.faces;
            indices += run.faces * std::size_t(run.corners) * (run.textured ? 2 : 1);
        }
        piece.points = std::vector<BtPoint>();
        piece.hashes = std::vector<std::uint32_t>();
        piece.byShare = std::vector<std::uint32_t>();
        piece.pairs = std::vector<TexPair>();
        piece.items = std::vector<ExportItem>();
    }
    return {elements - firstElement, indices - firstIndex};
}

// Writes the piece's faces into the document's grown element and index tables. Touches
// only the piece's own ranges, so pieces may be filled side by side.
void fillPiece(BaWFObj& doc, Piece& piece, const std::vector<std::int32_t>& numbers) {
    const std::int32_t* point = numbers.data() + piece.firstPoint;
    const std::uint32_t* corner = piece.corners.data();
    const int* tex = piece.texIndices.data();
    std::size_t element = piece.firstElement, index = piece.firstIndex;
    for (const Piece::Run& run : piece.runs) {
        const std::size_t n = std::size_t(run.corners);
        for (std::size_t f = 0; f < run.faces; ++f) {
            int* out = doc.indexStorage(index);
            for (std::size_t k = 0; k < n; ++k) out[k] = point[corner[k]];
            corner += n;
            if (run.textured) {
                std::copy(tex, tex + n, out + n);
                tex += n;
            }
            doc.setElement(element, index, 2, run.textured, run.style);
            ++element;
            index += run.textured ? 2 * n : n;
        }
    }
    piece.corners = std::vector<std::uint32_t>();
    piece.texIndices = std::vector<int>();
    piece.runs = std::vector<Piece::Run>();
}

// The faces of the gathered pieces into the document, in order (see numberPieces); the
// tables are filled on `threads` threads.
void appendPieces(BaWFExportState& state, const std::vector<ExportedBody>& bodies, std::vector<Piece>& pieces,
                  const std::vector<std::vector<std::int32_t>>& matches, std::vector<std::int32_t>& numbers,
                  unsigned threads) {
    BaWFObj& doc = *state.doc;
    const auto [elements, indices] = numberPieces(state, bodies, pieces, matches, numbers);
    doc.growElements(elements, indices);
    // Nothing below allocates or throws: every grown element is set.
    runTasks(int(pieces.size()), threads, [&](int i) noexcept { fillPiece(doc, pieces[std::size_t(i)], numbers); });
}

// Models of fewer distinct points (counted piece by piece) are matched on the calling
// thread.
constexpr std::size_t kSharesFrom = 1 << 15;
constexpr unsigned kMaxThreads = 4;

unsigned exportThreads() {
    return std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
}

std::vector<Piece> makePieces(const std::vector<ExportedBody>& bodies) {
    std::vector<Piece> pieces;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        const BaBody& body = *bodies[b].body;
        addPieces(pieces, Piece::Polygons, int(b), body.polygonList);
        addPieces(pieces, Piece::TexturedPolygons, int(b), body.texturedPolygonList);
        addPieces(pieces, Piece::Meshes, int(b), body.tmeshList);
        addPieces(pieces, Piece::TexturedMeshes, int(b), body.texturedTMeshList);
    }
    return pieces;
}

// Numbers the pieces' points in order; the count of all points.
std::size_t numberPoints(std::vector<Piece>& pieces) {
    std::size_t points = 0;
    for (Piece& piece : pieces) {
        piece.firstPoint = points;
        points += piece.points.size();
    }
    // Point numbers are kept in 32 bits, like the document's indices.
    if (points > std::size_t(INT32_MAX)) throw std::bad_alloc();
    return points;
}

}  // namespace

namespace {

// BaWFExportBodyElements for an export that reports running out of memory once, for all
// its bodies: this throws std::bad_alloc.
void exportBodyElements(BaWFExportState& state, const BaBody& body, BaWFGroup* group, const BtCoordSystem& global) {
    const std::vector<ExportedBody> bodies{ExportedBody{&body, group, &global}};
    std::vector<Piece> pieces = makePieces(bodies);
    if (pieces.empty()) return;
    for (Piece& piece : pieces) gatherPiece(piece, bodies[0], state, 0);
    std::vector<std::int32_t> numbers(numberPoints(pieces));
    appendPieces(state, bodies, pieces, {}, numbers, 1);
}

}  // namespace

void BaWFExportBodyElements(BaWFExportState& state, const BaBody& body, BaWFGroup* group, const BtCoordSystem& global) {
    reportingNoMemory(0, [&] {
        exportBodyElements(state, body, group, global);
        return 0;
    });
}

namespace {

// The rest global frame of a body: its base frame times its ancestors', up to a body
// without parent (whose own base frame does not count), as the whole-model export
// computes them. The walk is bounded, so a hand-made loop of parents ends.
BtCoordSystem restGlobalFrame(const BaModelData& model, const BaBody* body) {
    std::vector<const BaBody*> chain;
    const int n = model.bodies.count;
    for (const BaBody* b = body; b && int(chain.size()) <= n;) {
        chain.push_back(b);
        const int p = b->parentId();
        b = p >= 0 && p < n ? model.bodies.data[p] : nullptr;
    }
    // From the top down; a parent missing from the table counts as the identity.
    BtCoordSystem global = BtCoordSystem::identity;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const BaBody* b = *it;
        if (b->parentId() < 0) {
            global = BtCoordSystem::identity;
        } else {
            BtCoordSystem product;
            product.setProduct(b->baseFrame(), global);
            global = product;
        }
    }
    return global;
}

}  // namespace

void BaWFExportBody(const BaModelData& model, const BaBody* body, BaWFPositionIndex& vertices,
                    BaWFTexPairIndex& texCoords, const BtDArray<BaWFGroup*>& groupsByMaterial, BaWFObj& doc,
                    float scale) {
    if (!body) return;
    BaWFExportState st;
    st.doc = &doc;
    st.scale = scale;
    // The caller's maps serve the whole export: they are lent to the state for this call.
    std::swap(st.vertices, vertices);
    std::swap(st.texCoords, texCoords);
    try {
        // One entry per id the model has, the first material of an id in list order; faces
        // carry the material's own name, its group when groupsByMaterial has one.
        for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it) {
            const BaMaterial* m = *it;
            if (!m) continue;
            BaWFGroup* group =
                m->id >= 1 && m->id <= groupsByMaterial.count ? groupsByMaterial.data[m->id - 1] : nullptr;
            st.entryById.emplace_back(m->id, int(st.materials.size()));
            st.materials.push_back(BaWFExportMaterial{m, group, -2, true});
        }
        std::stable_sort(st.entryById.begin(), st.entryById.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        st.entryById.erase(std::unique(st.entryById.begin(), st.entryById.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           st.entryById.end());

        // Depth first with a stack of its own (trees may be very deep): each body's group
        // and faces before its children's, children in child order.
        struct Pending {
            const BaBody* body;
            std::size_t parentFrame;  // in frames; npos: the first body's frame is computed
        };
        constexpr std::size_t kTop = std::size_t(-1);
        std::vector<BtCoordSystem> frames;
        std::vector<Pending> stack{Pending{body, kTop}};
        std::vector<char> seen(std::size_t(std::max(0, model.bodies.count)), 0);
        while (!stack.empty()) {
            const Pending at = stack.back();
            stack.pop_back();
            const BaBody* b = at.body;
            const int id = b->id();
            if (id < 0 || id >= model.bodies.count || seen[std::size_t(id)]) continue;
            seen[std::size_t(id)] = 1;
            BtCoordSystem global;
            if (at.parentFrame == kTop) {
                global = restGlobalFrame(model, b);
            } else {
                global.setProduct(b->baseFrame(), frames[at.parentFrame]);
            }
            frames.push_back(global);
            const std::size_t frame = frames.size() - 1;
            BaWFGroup* group = doc.addGroup(b->name());
            if (!group) break;  // reported by addGroup
            exportBodyElements(st, *b, group, frames[frame]);
            for (int i = b->childCount() - 1; i >= 0; --i)
                if (const BaBody* c = static_cast<const BaBody*>(b->child(i))) stack.push_back(Pending{c, frame});
        }
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
    }
    std::swap(st.vertices, vertices);
    std::swap(st.texCoords, texCoords);
}

namespace {

// What the library entries have no place for, by kind.
struct TexturesLeftOut {
    int emissions = 0;         // materials with an emission colour
    int cubeMaps = 0;          // first textures of another type than a 2D decal or environment map
    int sequences = 0;         // first textures naming a numbered image sequence
    int units = 0;             // carried textures with a texture unit
    int furtherTextures = 0;   // every texture after a material's first
    int environmentAlphas = 0; // alpha-override images of carried environment maps
    int unwritableNames = 0;   // image names a library cannot hold, left out
};

// A name that names a numbered image sequence: the first "%" of its last part followed by
// "N", as the texture registry tells them.
bool namesImageSequence(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t percent = last.find('%');
    return percent != std::string_view::npos && percent + 1 < last.size() && last[percent + 1] == 'N';
}

// The image name a library entry gives for a texture's image: the name with its variables
// expanded and, when relative, made absolute against `folder` (the working folder, where
// the model's relative names are opened), so that it reaches the image from wherever the
// library is written. Null when the name is empty, when a relative name has no folder to
// go from, or when the library could not hold the name as it is: its writer would refuse
// it, or the import would read it back as another name.
BtStr exportMapName(const BtStr& name, const BtStr& folder) {
    if (name.isNull() || name.length() == 0) return BtStr();
    BtStr reached = BtExpandEnv(name);
    if (!BtIsAbsolutePath(reached)) {
        if (folder.isNull()) return BtStr();
        reached = BtReachedPath(reached.c_str(), folder.c_str());
        if (reached.isNull()) return reached;
    }
    if (!BaWFMapNameReadsBack(BaWFTextOf(reached)) || !(BaWFResolveMapPath(reached, BtStr()) == reached))
        return BtStr();
    return reached;
}

// The working folder, or null when it cannot be had (relative image names are then left out).
BtStr workingFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error || here.empty()) return BtStr();
    return BtStr(here.c_str());
}

// The material's first texture into the entry as the import reads it back (a 2D decal as
// "map_Kd" with its alpha-override image as "map_d", a 2D environment map as "refl"), and
// what the entry has no place for counted in `leftOut` (when given).
void carryTextures(BaWFMaterial& out, const BaMaterial& in, const BtStr& folder, TexturesLeftOut* leftOut) {
    TexturesLeftOut count;
    // The emission colour in force (a later one overrides an earlier); a black one emits
    // nothing, and leaving it out loses nothing.
    for (BtListIterator<Ba_MatAttr*> it(in.attributes); !it.atEnd(); ++it)
        if (*it && (*it)->kind == Ba_MatAttr::Emission)
            if (const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(*it))
                count.emissions = c->red != 0.0f || c->green != 0.0f || c->blue != 0.0f ? 1 : 0;
    for (int k = 0; k < in.textures.count; ++k) {
        const BaTexture& t = in.textures.data[k];
        if (k > 0) {
            ++count.furtherTextures;
            continue;
        }
        if (t.type != BaTexture::Decal2D && t.type != BaTexture::Environment2D) {
            ++count.cubeMaps;
            continue;
        }
        if (namesImageSequence(BaWFTextOf(BtExpandEnv(t.fileName)))) {
            ++count.sequences;
            continue;
        }
        const BtStr name = exportMapName(t.fileName, folder);
        if (name.isNull()) {
            ++count.unwritableNames;
            continue;
        }
        if (t.unit != -1) ++count.units;
        if (t.type == BaTexture::Decal2D) {
            out.textureMap = name;
            if (!t.alphaOverrideImage.isNull()) {
                const BtStr alpha = exportMapName(t.alphaOverrideImage, folder);
                if (alpha.isNull())
                    ++count.unwritableNames;
                else
                    out.alphaMap = alpha;
            }
        } else {
            out.reflectionMap = name;
            if (!t.alphaOverrideImage.isNull()) ++count.environmentAlphas;
        }
    }
    if (!leftOut) return;
    leftOut->emissions += count.emissions;
    leftOut->cubeMaps += count.cubeMaps;
    leftOut->sequences += count.sequences;
    leftOut->units += count.units;
    leftOut->furtherTextures += count.furtherTextures;
    leftOut->environmentAlphas += count.environmentAlphas;
    leftOut->unwritableNames += count.unwritableNames;
}

// The colours and values of BaWFMaterialFromMaterial, without the textures.
void carryAttributes(BaWFMaterial& out, const BaMaterial& in);

}  // namespace

void BaWFMaterialFromMaterial(BaWFMaterial& out, const BaMaterial& in) {
    carryAttributes(out, in);
    carryTextures(out, in, workingFolder(), nullptr);
}

namespace {

void carryAttributes(BaWFMaterial& out, const BaMaterial& in) {
    out.name = in.name;
    for (BtListIterator<Ba_MatAttr*> it(in.attributes); !it.atEnd(); ++it) {
        const Ba_MatAttr* a = *it;
        if (!a) continue;
        // The kind is a public field: the values are taken by the attribute's own shape, and
        // a kind set by hand to one of another shape gives nothing rather than a read past it.
        const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(a);
        const auto* f = dynamic_cast<const Ba_MatFAttr*>(a);
        switch (a->kind) {
            case Ba_MatAttr::Ambient:
                if (c) out.ambient = BtFColor(c->red, c->green, c->blue, 1.0f);
                break;
            case Ba_MatAttr::Diffuse:
                if (c) out.diffuse = BtFColor(c->red, c->green, c->blue, 1.0f);
                break;
            case Ba_MatAttr::Specular:
                if (c) out.specular = BtFColor(c->red, c->green, c->blue, 1.0f);
                break;
            case Ba_MatAttr::Shininess:
                if (f) out.shininess = f->value;
                break;
            case Ba_MatAttr::Alpha:
                if (f) out.dissolve = f->value;
                break;
            default:
                break;  // emission has no MTL counterpart (counted by the export's warnings)
        }
    }
}

// The entries' library materials, each under the name its faces use, their textures
// carried and what they leave out counted in `leftOut` (when given); out of memory this
// throws std::bad_alloc.
void addExportMaterials(BaWFMaterialLib& library, const std::vector<BaWFExportMaterial>& materials,
                        TexturesLeftOut* leftOut = nullptr, const BaMaterial* exportsOwn = nullptr) {
    const BtStr folder = workingFolder();
    for (const BaWFExportMaterial& m : materials) {
        if (!m.material) continue;
        BaWFMaterial out;
        carryAttributes(out, *m.material);
        // The export's own default material is none of the input's: nothing of it is counted.
        carryTextures(out, *m.material, folder, m.material == exportsOwn ? nullptr : leftOut);
        // The material's values under its group's name, unless it keeps its own.
        if (m.group && !m.ownName) out.name = m.group->name;
        library.add(out);
    }
}

// The entries' groups renamed; out of memory this throws std::bad_alloc.
void renameMaterialGroups(BaWFObj& doc, const std::vector<BaWFExportMaterial>& materials) {
    for (const BaWFExportMaterial& m : materials) {
        // An entry without a group has none to rename (its faces are in their body's alone).
        if (!m.material || !m.group) continue;
        const BtStr name = m.material->name.isNull() ? BtStr("") : m.material->name;
        if (doc.findGroup(name)) continue;
        if (m.group->name == materialGroupName(name)) doc.renameGroup(m.group, name);
    }
}

}  // namespace

void BaWFAddExportMaterials(BaWFMaterialLib& library, const std::vector<BaWFExportMaterial>& materials) {
    reportingNoMemory(0, [&] {
        addExportMaterials(library, materials);
        return 0;
    });
}

void BaWFAddExportMaterials(BaWFMaterialLib& library, const BaWFExportMaterialMap& materials) {
    reportingNoMemory(0, [&] {
        // Named after the material, not its group: the group of a material named like a
        // body keeps its suffix, and an entry named so would rename the material on import.
        for (const auto& [group, material] : materials) {
            if (!group || !material) continue;
            BaWFMaterial out;
            BaWFMaterialFromMaterial(out, *material);
            library.add(out);
        }
        return 0;
    });
}

void BaWFRenameMaterialGroups(BaWFObj& doc, const BtList<BaMaterial*>& materials) {
    reportingNoMemory(0, [&] {
        for (BtListIterator<BaMaterial*> it(materials); !it.atEnd(); ++it) {
            const BaMaterial* m = *it;
            if (!m) continue;
            const BtStr name = m->name.isNull() ? BtStr("") : m->name;
            if (doc.findGroup(name)) continue;
            if (BaWFGroup* group = doc.findGroup(materialGroupName(name))) doc.renameGroup(group, name);
        }
        return 0;
    });
}

void BaWFRenameMaterialGroups(BaWFObj& doc, const std::vector<BaWFExportMaterial>& materials) {
    reportingNoMemory(0, [&] {
        renameMaterialGroups(doc, materials);
        return 0;
    });
}

namespace {

// What the library entries have no place for, each kind named with its count.
void warnTexturesLeftOut(const TexturesLeftOut& leftOut) {
    BaMDWarnKindLeftOut("emission colours", leftOut.emissions);
    BaMDWarnKindLeftOut("cube-map textures", leftOut.cubeMaps);
    BaMDWarnKindLeftOut("texture sequences", leftOut.sequences);
    BaMDWarnKindLeftOut("texture units", leftOut.units);
    if (leftOut.furtherTextures > 0)
        BtWarning("The output holds one texture per material: %d further textures of the input are left out.",
                  leftOut.furtherTextures);
    BaMDWarnKindLeftOut("environment-map alpha images", leftOut.environmentAlphas);
    if (leftOut.unwritableNames > 0)
        BtWarning("The output holds no image names that a material library cannot write: %d image names of the "
                  "input are left out.",
                  leftOut.unwritableNames);
}

// The skin weights (flex and flex2 effects) and blend-shape offsets of the vertices of the
// exported elements, which no OBJ vertex carries.
std::pair<int, int> skinWeightsAndBlendOffsets(const BaModelData& model, const std::vector<char>& exported) {
    int weights = 0, offsets = 0;
    auto count = [&](const auto& elements) {
        for (const auto* e : elements) {
            if (!e || e->bodyId < 0 || static_cast<size_t>(e->bodyId) >= exported.size() ||
                !exported[static_cast<size_t>(e->bodyId)])
                continue;
            for (int i = 0; i < e->vertices.count; ++i) {
                const BaVertexEffects& effects = e->vertices.data[i].effects;
                for (int k = 0; k < effects.count; ++k) {
                    const Ba_VertexEffect* fx = effects.data[k];
                    if (!fx) continue;
                    weights += fx->kind == Ba_VertexEffect::Flex || fx->kind == Ba_VertexEffect::Flex2;
                    offsets += fx->kind == Ba_VertexEffect::Blend;
                }
            }
        }
    };
    count(model.polygons);
    count(model.texturedPolygons);
    count(model.tMeshes);
    count(model.texturedTMeshes);
    return {weights, offsets};
}

// What the OBJ document has no place for, each kind named with its count: the flexible
// polygons, lines and bones of the exported bodies, the skin weights and blend-shape offsets
// of their vertices, and the model's lights, lighting models, muscles and slider groups.
void warnLeftOut(const BaModelData& model, const std::vector<const BaBody*>& order) {
    std::vector<char> exported(static_cast<size_t>(model.bodies.count > 0 ? model.bodies.count : 0), 0);
    for (const BaBody* b : order)
        if (b->id() >= 0 && static_cast<size_t>(b->id()) < exported.size()) exported[static_cast<size_t>(b->id())] = 1;
    auto onExported = [&](const auto& list) {
        int n = 0;
        for (const auto* e : list)
            n += e && e->bodyId >= 0 && static_cast<size_t>(e->bodyId) < exported.size() &&
                 exported[static_cast<size_t>(e->bodyId)];
        return n;
    };
    BaMDLeftOut leftOut = BaMDLeftOutOf(model);
    leftOut.flexiblePolygons = onExported(model.flexiblePolygons);
    BaMDWarnKindLeftOut("bones", onExported(model.bones));
    BaMDWarnLinesLeftOut(onExported(model.lines));
    BaMDWarnLeftOut(leftOut);
    // A skin exported loses what binds it to its skeleton and its shapes.
    const auto [weights, offsets] = skinWeightsAndBlendOffsets(model, exported);
    BaMDWarnKindLeftOut("skin weights", weights);
    BaMDWarnKindLeftOut("blend-shape offsets", offsets);
    int groups = 0;
    for (BtListIterator<BaMDSliderGroup*> it(model.sliderGroups); it; ++it) groups += *it != nullptr;
    BaMDWarnKindLeftOut("slider groups", groups);
}

}  // namespace

void BaWFExportModel(BaWFObjFile& file, const BaModelData& model, int bodyId, float scale) {
    // The export walks the bodies' lists, which follow the element vectors.
    bamd::syncBodyLists(model);
    try {
        std::vector<const BaBody*> order;
        collectExportBodies(model, bodyId, order);
        if (!exportNamesReadBack(model, order)) return;

        BaWFExportState st;
        st.doc = &file;
        st.scale = scale;
        for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it) {
            const BaMaterial* m = *it;
            if (!m) continue;
            const int entry = static_cast<int>(st.materials.size());
            // Faces and entries keep the material's own name; only a group named like a
            // body keeps the suffix.
            st.materials.push_back(BaWFExportMaterial{m, file.addGroup(materialGroupName(m->name)), -2, true});
            if (!st.materials.back().group) throw std::bad_alloc();
            st.entryById.emplace_back(m->id, entry);
        }
        // Stable: among materials of one id the first in list order owns it.
        std::stable_sort(st.entryById.begin(), st.entryById.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        st.entryById.erase(std::unique(st.entryById.begin(), st.entryById.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           st.entryById.end());

        // The model keeps vertices in body coordinates; the file holds them global.
        BtDArray<BtCoordSystem> globals;
        globals.setCount(model.bodies.count, BtCoordSystem::identity);
        if (model.bodies.count > 0 && model.bodies.data[0]) {
            BaComputeRestGlobals(globals, model, 0);
        } else {
            for (const BaBody* b : order)
                if (b->parentId() <= 0) BaComputeRestGlobals(globals, model, b->id());
        }
        std::vector<ExportedBody> bodies;
        bodies.reserve(order.size());
        for (const BaBody* b : order) bodies.push_back(ExportedBody{b, nullptr, &globals.data[b->id()]});

        // Every corner's global position, the pieces on a few threads for a large model.
        std::vector<Piece> pieces = makePieces(bodies);
        std::size_t elements = 0;
        for (const Piece& piece : pieces) elements += piece.last - piece.first;
        const unsigned threads = elements >= kSharesFrom / 4 ? exportThreads() : 1;
        runTasks(int(pieces.size()), threads, [&](int i) {
            Piece& piece = pieces[std::size_t(i)];
            gatherPiece(piece, bodies[std::size_t(piece.body)], st, threads > 1 ? threads : 0);
        });
        const std::size_t points = numberPoints(pieces);

        // Elements whose material id the model lacks go to the model's "default_material",
        // or to a default material of the export's own, entered once.
        const bool missing =
            std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.missingMaterial; });
        if (missing) {
            for (size_t i = 0; i < st.materials.size() && st.defaultEntry < 0; ++i)
                if (st.materials[i].material->name == kDefaultMaterialName) st.defaultEntry = static_cast<int>(i);
            if (st.defaultEntry < 0) {
                st.defaultMaterial.setDefaults(0);
                st.defaultEntry = static_cast<int>(st.materials.size());
                st.materials.push_back(
                    BaWFExportMaterial{&st.defaultMaterial, file.addGroup(materialGroupName(kDefaultMaterialName)), -2, true});
                if (!st.materials.back().group) throw std::bad_alloc();
            }
        }

        // Every body group before any face, so that the material groups take their final
        // names (the suffix dropped unless a body has the material's name) first.
        for (ExportedBody& b : bodies) {
            b.group = file.addGroup(b.body->name());
            if (!b.group) throw std::bad_alloc();
        }
        renameMaterialGroups(file, st.materials);

        // Equal positions: with shares of the hash values matched on threads of their own,
        // or one by one as the faces are appended.
        std::vector<std::vector<std::int32_t>> matches;
        std::size_t fresh = 0;
        if (threads > 1 && points >= kSharesFrom) {
            matches.resize(threads);
            std::vector<std::size_t> counts(threads);
            runTasks(int(threads), threads, [&](int share) {
                counts[std::size_t(share)] =
                    matchShare(pieces, unsigned(share), points / threads, matches[std::size_t(share)]);
            });
            for (std::size_t c : counts) fresh += c;
        }
        file.reserveVertices(fresh);
        std::vector<std::int32_t> numbers(points);
        appendPieces(st, bodies, pieces, matches, numbers, threads);

        TexturesLeftOut texturesLeftOut;
        addExportMaterials(file.library, st.materials, &texturesLeftOut, &st.defaultMaterial);
        warnLeftOut(model, order);
        warnTexturesLeftOut(texturesLeftOut);
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
    }
}
