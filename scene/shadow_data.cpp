// Shadow volume data: faces from polygons and strips, edge pairing, groups and the lit and
// silhouette updates.
#include "scene/shadow_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "scene/body.h"
#include "scene/polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"

bool BagShadowFace::updateLit(const BtHomogenCoord& light) {
    const int n = cornerCount();
    if (n <= 0 || !faceVertices) return false;
    double nx, ny, nz;
    const BagVertex* p;
    if (fixedNormal) {
        nx = fixedNormal->x, ny = fixedNormal->y, nz = fixedNormal->z;
        p = faceVertices[0];
    } else {
        // Newell's sum, not normalised: only its side of the plane counts. Taken about the
        // first corner and in double, as the faces' own normals are: float sums overflow for
        // faces far out, vanish for tiny ones and cancel for small ones far from the origin,
        // and a face without its normal would count as lit from every side.
        nx = ny = nz = 0.0;
        const BagVertex& o = *faceVertices[0];
        double px = 0.0, py = 0.0, pz = 0.0;
        for (int i = 1; i < n; ++i) {
            const BagVertex& c = *faceVertices[i];
            const double cx = double(c.x) - o.x, cy = double(c.y) - o.y, cz = double(c.z) - o.z;
            nx += py * cz - cy * pz;
            ny += pz * cx - cz * px;
            nz += px * cy - cx * py;
            px = cx, py = cy, pz = cz;
        }
        p = faceVertices[n - 1];
    }
    // In double too: a normal of 1e40 times a light or a corner far out stays finite.
    const double side = light.x * nx + light.y * ny + light.z * nz - (p->x * nx + p->y * ny + p->z * nz) * light.w;
    bool nowLit = side >= 0.0;
    bool changed = nowLit != lit;
    lit = nowLit;
    return changed;
}

void BagShadowFace::updateSilhouettes() {
    const int n = edges ? cornerCount() : 0;
    for (int i = 0; i < n; ++i) {
        BagShadowEdge& e = edges[i];
        e.silhouette = !e.neighbour || e.neighbour->lit != lit;
    }
}

// The edges that have not met their opposite edge yet, listed by start vertex. Edges are
// paired as their faces come, in order: an edge from a to b takes the earliest waiting edge
// from b to a in another face, or waits itself. This is the pairing that a search over all
// edges by start vertex, in edge order, gives: an edge never finds an earlier unpaired match
// there (that match would have taken it), so its neighbour is the first later one not taken
// by an earlier edge, and that is the one that finds it waiting first. In a mesh whose faces
// come in some spatial order only the edges along the border of the faces seen so far wait,
// so the lists stay short and their entries few and in cache however large the body is;
// nothing per edge is kept for a second walk.
struct BagBodyShadow::Pairing {
    static constexpr int kNone = -1;
    struct Waiting {
        int end;   // vertex number of the edge's end
        int face;  // the edge's face
        int edge;  // the edge's index
        int next;  // the next waiting edge from the same vertex, or the next free entry
    };
    struct List {
        int first;
        int last;
    };

    // Vertex numbers: an open-addressed table from each vertex to a small number. A slot
    // holds only the number (4 bytes); the vertex it stands for is read from the numbered
    // vertices, which hold the recently seen ones close together.
    std::vector<int> table = std::vector<int>(1024, kNone);
    std::vector<const BagVertex*> vertexOf;  // per vertex number
    std::vector<List> waitingFrom;           // per vertex number
    std::vector<Waiting> entries;            // the lists' entries, reused once taken
    int freeEntry = kNone;

    // Room for about this many vertices. The table is made at its final size for them at
    // once: growing it step by step re-places every vertex at each step, at random spots of
    // an ever larger table.
    void reserve(std::size_t vertices) {
        std::size_t size = table.size();
        while (size < 2 * vertices) size *= 2;
        if (size > table.size() && vertexOf.empty()) table.assign(size, kNone);
        vertexOf.reserve(vertices);
        waitingFrom.reserve(vertices);
    }

    // The home slot keeps the vertex's place within its 4 KiB block and scatters the blocks:
    // a face's vertices, usually made together, then share a few cache lines of the table,
    // while vertices spread one per block still spread over the whole table.
    static std::size_t home(const BagVertex* v, std::size_t mask) {
        const auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v));
        auto h = (p >> 12) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>((h << 8) + ((p >> 4) & 255)) & mask;
    }
    // The slot holding the vertex's number, or the empty slot where it belongs.
    int& slotOf(const BagVertex* v) {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = home(v, mask);; i = (i + 1) & mask) {
            const int number = table[i];
            if (number == kNone || vertexOf[static_cast<std::size_t>(number)] == v) return table[i];
        }
    }
    // The vertices numbered last, by address: a vertex is mostly met again within a few
    // faces, or a row of faces later in a mesh made row by row, and then found here without
    // a probe of the table.
    struct Recent {
        const BagVertex* vertex;
        int number;
    };
    Recent recent[512] = {};

    int numberOf(const BagVertex* v) {
        Recent& r = recent[(reinterpret_cast<std::uintptr_t>(v) >> 4) & 511];
        if (r.vertex != v) r = {v, tableNumberOf(v)};
        return r.number;
    }
    int tableNumberOf(const BagVertex* v) {
        int* slot = &slotOf(v);
        if (*slot == kNone) {
            if (2 * (vertexOf.size() + 1) > table.size()) {
                table.assign(table.size() * 2, kNone);
                for (std::size_t number = 0; number < vertexOf.size(); ++number)
                    slotOf(vertexOf[number]) = static_cast<int>(number);
                slot = &slotOf(v);
            }
            *slot = static_cast<int>(vertexOf.size());
            vertexOf.push_back(v);
            waitingFrom.push_back({kNone, kNone});
        }
        return *slot;
    }

    // The edge from vertex number a to b of the face: the earliest waiting edge from b to a
    // of another face is taken off its list and returned, or the edge waits and the result
    // is null.
    const Waiting* take(int a, int b, int edge, int face) {
        List& from = waitingFrom[static_cast<std::size_t>(b)];
        for (int c = from.first, previous = kNone; c != kNone;
             previous = c, c = entries[static_cast<std::size_t>(c)].next) {
            Waiting& w = entries[static_cast<std::size_t>(c)];
            if (w.end == a && w.face != face) {
                if (previous == kNone)
                    from.first = w.next;
                else
                    entries[static_cast<std::size_t>(previous)].next = w.next;
                if (from.last == c) from.last = previous;
                w.next = freeEntry;
                freeEntry = c;
                return &w;
            }
        }
        int c = freeEntry;
        if (c != kNone) {
            freeEntry = entries[static_cast<std::size_t>(c)].next;
            entries[static_cast<std::size_t>(c)] = {b, face, edge, kNone};
        } else {
            c = static_cast<int>(entries.size());
            entries.push_back({b, face, edge, kNone});
        }
        List& at = waitingFrom[static_cast<std::size_t>(a)];
        if (at.last == kNone)
            at.first = c;
        else
            entries[static_cast<std::size_t>(at.last)].next = c;
        at.last = c;
        return nullptr;
    }
};

BagBodyShadow::BagBodyShadow() = default;
BagBodyShadow::~BagBodyShadow() = default;

void BagBodyShadow::addFace(BagVertex* const* vertices, int count, const BtPoint* normal) {
    BagShadowFace face;
    face.vertexCount = count;
    face.m_corners = count;
    face.fixedNormal = BagAnyVertexHasEffects(vertices, count) ? nullptr : normal;
    dropBuilt();
    const std::size_t first = m_vertices.size();
    // One by one: for a face's few vertices a call to memmove costs more.
    for (int i = 0; i < count; ++i) m_vertices.push_back(vertices[i]);
    if (m_vertices.data() != m_vertexBase) {
        // The pool moved: the faces that pointed into it follow (rarely, as it grows by
        // doubling; addElements makes room beforehand).
        const auto oldBase = reinterpret_cast<std::uintptr_t>(m_vertexBase);
        const std::uintptr_t oldEnd = oldBase + first * sizeof(BagVertex*);
        for (BagShadowFace& f : faces) {
            const auto at = reinterpret_cast<std::uintptr_t>(f.faceVertices);
            if (at >= oldBase && at < oldEnd) f.faceVertices = m_vertices.data() + (at - oldBase) / sizeof(BagVertex*);
        }
        m_vertexBase = m_vertices.data();
    }
    face.faceVertices = m_vertexBase + first;
    if (faces.empty())
        m_uniformCount = count;
    else if (count != m_uniformCount)
        m_uniformCount = -1;
    faces.push_back(face);
    m_faceEnd.push_back(static_cast<int>(m_vertices.size()));
    // Pairing goes on as faces come only while it has seen every face before this one.
    if (!m_pairing && faces.size() == 1) m_pairing = std::make_unique<Pairing>();
    if (m_pairing && m_neighbourOf.size() == first) pairFace(faces.size() - 1, first, static_cast<std::size_t>(count));
}

void BagBodyShadow::dropBuilt() {
    if (m_edgeCount == 0 && groups.empty()) return;
    for (BagShadowFace& f : faces) f.edges = nullptr;
    m_edgeCount = 0;
    groups.clear();
}

void BagBodyShadow::resyncFromFaces() {
    dropBuilt();
    // Made beside the old pool before it goes: the faces may point into it.
    std::vector<BagVertex*> pool;
    std::vector<int> ends;
    ends.reserve(faces.size());
    m_uniformCount = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        BagShadowFace& face = faces[f];
        const int n = face.faceVertices && face.vertexCount > 0 ? face.vertexCount : 0;
        pool.insert(pool.end(), face.faceVertices, face.faceVertices + n);
        ends.push_back(static_cast<int>(pool.size()));
        face.m_corners = n;
        face.edges = nullptr;
        if (f == 0)
            m_uniformCount = n;
        else if (n != m_uniformCount)
            m_uniformCount = -1;
    }
    m_vertices = std::move(pool);
    m_faceEnd = std::move(ends);
    m_vertexBase = m_vertices.data();
    for (std::size_t f = 0; f < faces.size(); ++f)
        faces[f].faceVertices = m_vertexBase + (f == 0 ? 0 : static_cast<std::size_t>(m_faceEnd[f - 1]));
    // Paired again from the first face.
    m_pairing.reset();
    m_neighbourOf.clear();
}

void BagBodyShadow::pairFace(std::size_t face, std::size_t first, std::size_t count) {
    Pairing& pairing = *m_pairing;
    const auto f = static_cast<int>(face);
    int start = pairing.numberOf(m_vertices[first]);
    const int firstNumber = start;
    for (std::size_t k = first; k < first + count; ++k) {
        const int end = k + 1 < first + count ? pairing.numberOf(m_vertices[k + 1]) : firstNumber;
        if (const Pairing::Waiting* match = pairing.take(start, end, static_cast<int>(k), f)) {
            m_neighbourOf.push_back(match->face);
            m_neighbourOf[static_cast<std::size_t>(match->edge)] = f;
        } else {
            m_neighbourOf.push_back(-1);
        }
        start = end;
    }
}

void BagBodyShadow::addPolygon(const BagPolygon& polygon) {
    if (polygon.vertexCount() < 3) return;
    addFace(polygon.vertices.data(), polygon.vertexCount(), &polygon.normal);
}

void BagBodyShadow::addTMesh(const BagTMesh& mesh) {
    BagVertex* const* v = mesh.vertices.data();
    // Normals of a ring a caller changed are not this ring's: the faces then take their own.
    const BtPoint* normals = mesh.normalArrayCount() == mesh.vertexCount() ? mesh.normals.get() : nullptr;
    mesh.forEachTriangle([&](int i, int a, int b) {
        BagVertex* corners[3] = {v[a], v[b], v[i]};
        addFace(corners, 3, normals ? &normals[i] : nullptr);
    });
}

namespace {

// The faces and corners the elements add.
struct FaceTally {
    std::size_t faces = 0;
    std::size_t corners = 0;
};

FaceTally tallyFaces(Bag_BodyElement* const* elements, int count) {
    FaceTally t;
    for (int i = 0; i < count; ++i) {
        const Bag_BodyElement* e = elements[i];
        if (!e) continue;
        if (e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon) {
            t.faces += 1;
            t.corners += static_cast<std::size_t>(static_cast<const BagPolygon*>(e)->vertexCount());
        } else if (e->kind == Bag_BodyElement::TMesh || e->kind == Bag_BodyElement::TexturedTMesh) {
            int n = static_cast<const BagTMesh*>(e)->vertexCount();
            if (n > 2) t.faces += static_cast<std::size_t>(n - 2), t.corners += 3 * static_cast<std::size_t>(n - 2);
        }
    }
    return t;
}

}  // namespace

void BagBodyShadow::addElements(const BagBody& body) {
    addElements(body.elements.data, body.usedElementCount);
}

void BagBodyShadow::addElements(Bag_BodyElement* const* elements, int count) {
    if (!m_pairing && faces.empty()) m_pairing = std::make_unique<Pairing>();
    // Block by block: a block's faces are counted, room is made for them, and they are
    // added while the block's elements are still in cache. Counting every element first
    // would read a large body's elements twice, the second time long after the first.
    constexpr int kBlock = 256;
    constexpr std::size_t kGuessCorners = 8;
    FaceTally counted;
    bool guessed = false;
    for (int begin = 0; begin < count;) {
        const int end = count - begin > kBlock ? begin + kBlock : count;
        const FaceTally block = tallyFaces(elements + begin, end - begin);
        counted.faces += block.faces;
        counted.corners += block.corners;
        const std::size_t faceCount = faces.size() + block.faces, cornerCount = m_vertices.size() + block.corners;
        if (faceCount > faces.capacity() || cornerCount > m_vertices.capacity() || cornerCount > m_edgeCapacity) {
            // The rest like the elements so far when those are small, as in a mesh of
            // polygons or short strips, and at least twice the room there was; else, or
            // should the guess fall short, the rest counted.
            const auto seen = static_cast<std::size_t>(end);
            const std::size_t facesEach = (counted.faces + seen - 1) / seen;
            const std::size_t cornersEach = (counted.corners + seen - 1) / seen;
            if (!guessed && cornersEach <= kGuessCorners) {
                guessed = true;
                const auto rest = static_cast<std::size_t>(count - end);
                makeRoom(std::max(faceCount + rest * facesEach, 2 * faces.capacity()),
                         std::max(cornerCount + rest * cornersEach, 2 * m_vertices.capacity()));
            } else {
                guessed = true;
                const FaceTally rest = tallyFaces(elements + end, count - end);
                makeRoom(faceCount + rest.faces, cornerCount + rest.corners);
            }
        }
        for (int i = begin; i < end; ++i) {
            // The next block's elements are fetched while this one's faces are added.
            if (count - i > kBlock) __builtin_prefetch(elements[i + kBlock]);
            const Bag_BodyElement* e = elements[i];
            if (!e) continue;
            // The strip normals the faces point into, for the ring as it is now.
            BagKeepElementInStep(*elements[i]);
            switch (e->kind) {
                case Bag_BodyElement::Polygon:
                case Bag_BodyElement::TexturedPolygon:
                    addPolygon(*static_cast<const BagPolygon*>(e));
                    break;
                case Bag_BodyElement::TMesh:
                case Bag_BodyElement::TexturedTMesh:
                    addTMesh(*static_cast<const BagTMesh*>(e));
                    break;
                default:
                    break;  // bones, lines and flexible polygons cast no volume
            }
        }
        begin = end;
    }
}

void BagBodyShadow::makeRoom(std::size_t faceCount, std::size_t cornerCount) {
    // The faces and edge records may move.
    dropBuilt();
    faces.reserve(faceCount);
    m_faceEnd.reserve(faceCount);
    m_vertices.reserve(cornerCount);
    m_neighbourOf.reserve(cornerCount);
    if (m_pairing) m_pairing->reserve(cornerCount / 4 + 16);
    if (cornerCount > m_edgeCapacity) {
        m_edges.reset(static_cast<BagShadowEdge*>(::operator new(cornerCount * sizeof(BagShadowEdge))));
        m_edgeCapacity = cornerCount;
    }
}

void BagBodyShadow::FreeStorage::operator()(void* p) const {
    ::operator delete(p);
}

namespace {

// Writes an edge record past the cache: the records of a large body are many times the
// cache's size and are not read again while the body is built, so storing them the usual
// way would first read every line of them and push out the pairing and grouping data.
inline void storeEdge(BagShadowEdge* to, const BagShadowEdge& edge) {
#if defined(__x86_64__)
    static_assert(sizeof(BagShadowEdge) == 40 && offsetof(BagShadowEdge, silhouette) == 32);
    auto* words = reinterpret_cast<long long*>(to);
    _mm_stream_si64(words, static_cast<long long>(reinterpret_cast<std::uintptr_t>(edge.face)));
    _mm_stream_si64(words + 1, static_cast<long long>(reinterpret_cast<std::uintptr_t>(edge.neighbour)));
    _mm_stream_si64(words + 2, static_cast<long long>(reinterpret_cast<std::uintptr_t>(edge.a)));
    _mm_stream_si64(words + 3, static_cast<long long>(reinterpret_cast<std::uintptr_t>(edge.b)));
    _mm_stream_si64(words + 4, edge.silhouette ? 1 : 0);
#else
    new (to) BagShadowEdge(edge);
#endif
}

}  // namespace

void BagBodyShadow::pairEdges() {
    // Faces added to or removed from the public vector by hand: the tables beside it are
    // made again from the faces themselves.
    if (faces.size() != m_faceEnd.size()) resyncFromFaces();
    const std::size_t total = m_vertices.size();
    const std::size_t faceCount = faces.size();
    m_edgeCount = 0;
    // Faces added around the pairing as they came (or after an earlier call) are paired
    // here, all of them again from the first.
    if (!m_pairing || m_neighbourOf.size() != total) {
        m_pairing = std::make_unique<Pairing>();
        m_pairing->reserve(total / 4 + 16);
        m_neighbourOf.clear();
        m_neighbourOf.reserve(total);
        for (std::size_t f = 0; f < faceCount; ++f) {
            const std::size_t first = f == 0 ? 0 : static_cast<std::size_t>(m_faceEnd[f - 1]);
            pairFace(f, first, static_cast<std::size_t>(m_faceEnd[f]) - first);
        }
    }
    m_pairing.reset();
    if (total > m_edgeCapacity) {
        m_edges.reset(static_cast<BagShadowEdge*>(::operator new(total * sizeof(BagShadowEdge))));
        m_edgeCapacity = total;
    }
    BagShadowEdge* const records = m_edges.get();
    // The records, face by face, in one sequential pass.
    const int* const neighbourOf = m_neighbourOf.data();
    for (std::size_t f = 0; f < faceCount; ++f) {
        BagShadowFace* const face = &faces[f];
        const std::size_t first = f == 0 ? 0 : static_cast<std::size_t>(m_faceEnd[f - 1]);
        const auto end = static_cast<std::size_t>(m_faceEnd[f]);
        face->edges = records + first;
        for (std::size_t k = first; k < end; ++k) {
            const int nb = neighbourOf[k];
            BagShadowEdge record;
            record.face = face;
            record.neighbour = nb >= 0 ? &faces[static_cast<std::size_t>(nb)] : nullptr;
            record.a = m_vertices[k];
            record.b = m_vertices[k + 1 < end ? k + 1 : first];
            record.silhouette = nb < 0;
            storeEdge(records + k, record);
        }
    }
#if defined(__x86_64__)
    _mm_sfence();
#endif
    m_edgeCount = total;
}

namespace {

// A face's mark in the group flood. Not a character type, so that marking a face is known
// not to change the group vector being filled, whose end then stays in a register.
enum class Seen : unsigned char { no, yes };

}  // namespace

template <class EdgesOf>
void BagBodyShadow::flood(EdgesOf edgesOf, bool isStatic) {
    const std::size_t faceCount = faces.size();
    // Depth first: a face's edges are walked in order, a newly found neighbour's edges
    // first, then the interrupted face's next edge. The flood reads only the neighbours, as
    // face indices in one compact block (-1 for an open edge), and one mark per face, so
    // that a large mesh is walked without reaching into the face or edge records.
    const int* const neighbourOf = m_neighbourOf.data();
    // pairEdges ran, over these faces
    const bool paired = m_edgeCount == m_vertices.size() && m_neighbourOf.size() == m_edgeCount &&
                        m_faceEnd.size() == faceCount;
    std::vector<Seen> visited(faceCount, Seen::no);
    // When the walk leaves a face for a newly found one, the neighbours across the face's
    // edges still to look at go on the stack, the next one on top: a face is resumed by
    // taking them off one by one and looking at each one's mark then, in the same order as
    // looking across the face's edges again, but reading the stack back in sequence rather
    // than the neighbours of faces left long ago, scattered over the whole block. A face is
    // walked once, when found, and leaves at most all its edges but the one it is left by:
    // the edges less the faces bound the stack, which is made at that size once rather
    // than grown (and copied) as a long walk deepens.
    const auto stack = std::make_unique_for_overwrite<int[]>(paired ? m_neighbourOf.size() - faceCount : 0);
    // A group's faces are gathered here; a group of all faces takes this vector as it is,
    // any other gets a copy of the exact size.
    std::vector<BagShadowFace*> found;
    found.reserve(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        if (visited[f] == Seen::yes) continue;
        BagShadowGroup group;
        group.isStatic = isStatic;
        found.clear();
        found.push_back(&faces[f]);
        visited[f] = Seen::yes;
        if (paired) {
            std::size_t depth = 0;
            std::size_t face = f;
            for (;;) {
                // Across the face's edges in order up to the first face not found yet.
                std::size_t k, end;
                edgesOf(face, k, end);
                for (; k < end; ++k) {
                    const int n = neighbourOf[k];
                    if (n < 0) {
                        group.closed = false;
                    } else if (visited[static_cast<std::size_t>(n)] == Seen::no) {
                        break;
                    }
                }
                if (k < end) {
                    for (std::size_t rest = end - 1; rest > k; --rest) stack[depth++] = neighbourOf[rest];
                    face = static_cast<std::size_t>(neighbourOf[k]);
                } else {
                    // Back to the faces left: the first neighbour on the stack not found yet.
                    int n = -1;
                    while (depth > 0) {
                        n = stack[--depth];
                        if (n < 0)
                            group.closed = false;
                        else if (visited[static_cast<std::size_t>(n)] == Seen::no)
                            break;
                        n = -1;
                    }
                    if (n < 0) break;
                    face = static_cast<std::size_t>(n);
                }
                visited[face] = Seen::yes;
                found.push_back(&faces[face]);
            }
        }
        if (found.size() == faceCount)
            group.faces = std::move(found);
        else
            group.faces.assign(found.begin(), found.end());
        groups.push_back(std::move(group));
    }
}

void BagBodyShadow::buildGroups() {
    groups.clear();
    // Read from the faces as they are now: a caller may have set or cleared a face's fixed
    // normal by hand since it was added, and a group kept static over a face whose normal
    // moves would never test that face again.
    bool isStatic = true;
    for (const BagShadowFace& face : faces)
        if (!face.fixedNormal) {
            isStatic = false;
            break;
        }
    // When every face has the same number of corners (a triangle mesh, say), a face's edges
    // follow from its index alone, so that a flood step reads only the neighbours and their
    // marks; otherwise they come from the face ends, one more read per face found.
    if (m_uniformCount > 0) {
        const auto k = static_cast<std::size_t>(m_uniformCount);
        // Triangles apart, with the count a constant the flood's steps are compiled with.
        if (k == 3)
            flood(
                [](std::size_t face, std::size_t& first, std::size_t& end) {
                    first = 3 * face;
                    end = first + 3;
                },
                isStatic);
        else
            flood(
                [k](std::size_t face, std::size_t& first, std::size_t& end) {
                    first = k * face;
                    end = first + k;
                },
                isStatic);
    } else {
        const int* const ends = m_faceEnd.data();
        flood(
            [ends](std::size_t face, std::size_t& first, std::size_t& end) {
                first = face == 0 ? 0 : static_cast<std::size_t>(ends[face - 1]);
                end = static_cast<std::size_t>(ends[face]);
            },
            isStatic);
    }
}
