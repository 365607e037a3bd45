// The per-body builder of a model description: the vertex collector that gives every
// vertex of a model-data body an index in the body's vertex set, the welding switch, and
// the triangle walk of strips with swap flags.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "modeldata/md_vec_array.h"
#include "modeldata/vertex.h"
#include "toolkit/array.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BaBody;
class BaMaterial;
class BaMDGeometry;
class BaMDModel;
class BaModelData;

// 1 (the default): vertices of equal position and equal skin weights and blend shapes
// share one index within a body. 0: every registered vertex gets an index of its own.
// Conversions set it for their duration and leave it at 1.
extern int BaMDWeldVertices;

// A body's record name: its name with every blank replaced by "_".
BtStr BaMDRecordName(const BtStr& name);

// The element positions of a strip's triangles, as the swap flags walk them: two slots
// start as vertices 0 and 1; triangle i-2 is (slot 0, slot 1, i); then with
// k = parity XOR (flag i != 0) vertex i replaces slot k and parity becomes k XOR 1.
// Flags missing at the end of the array count as 0.
class BaMDStripWalk {
public:
    BaMDStripWalk(const int* swapFlags, int numFlags, int numVertices);

    // The next triangle's three positions; false once the strip is done.
    bool next(int* a, int* b, int* c);

private:
    const int* m_flags;
    int m_numFlags;
    int m_numVertices;
    int m_i = 2;
    int m_slot[2] = {0, 1};
    int m_parity = 0;
};

// Rewrites a strip with swap flags as plain strips (no swaps) whose walk gives the same
// triangles, vertex for vertex and in the same order. `positions` receives positions into
// the strip's vertices, `starts` the start of each strip followed by the end (it is
// cleared first). A strip without swaps from vertex 2 on (or with fewer than three
// vertices) comes back whole.
void BaMDUnswapStrip(const int* swapFlags, int numFlags, int numVertices, std::vector<int>& positions,
                     std::vector<int>& starts);

// The vertex indices (0-based) of one kind of element of a body, one element per list slot
// in use: element k is indices[starts[k]] up to, not including, indices[starts[k+1]].
struct BaMDElementIndices {
    std::vector<int> indices;
    std::vector<int> starts{0};
    // The material id of each element as it was registered (0 for an empty list slot).
    std::vector<int> materialIds;

    int numElements() const { return static_cast<int>(starts.size()) - 1; }
    const int* element(int k) const { return indices.data() + starts[k]; }
    int elementSize(int k) const { return starts[k + 1] - starts[k]; }
    void endElement() { starts.push_back(static_cast<int>(indices.size())); }
};

// Gives every vertex of one body an index. The body constructor and indexOf keep copies of
// the vertices they register (position and effects). collect() is the conversions' own fast
// path: it keeps pointers into the body, which must then stay unchanged while the
// collector is used (the model data is only read while a description is built).
class BaMDVertexCollector {
public:
    int bodyId = -1;
    // The registered vertices in index order: the copies, or the body's own after collect().
    BaMDVecArray<const BaVertex*> vertices;

    // The indices that the body constructor gave each element's vertices.
    BaMDElementIndices polygonIndices;
    BaMDElementIndices texturedPolygonIndices;
    BaMDElementIndices tmeshIndices;
    BaMDElementIndices texturedTMeshIndices;
    BaMDElementIndices lineIndices;

    BaMDVertexCollector() = default;
    // Registers copies of the vertices of the body's polygons, textured polygons, triangle
    // meshes, textured triangle meshes and lines, in this order, each element's in its order.
    explicit BaMDVertexCollector(const BaBody& body);
    BaMDVertexCollector(const BaMDVertexCollector&) = delete;
    // Forgets everything registered and registers the body's vertices as the constructor
    // does, without copying them: the collector points into the body. The storage stays,
    // so that one collector serving body after body takes its memory from the system once
    // rather than once per body.
    void collect(const BaBody& body);
    BaMDVertexCollector& operator=(const BaMDVertexCollector&) = delete;

    // Registers a copy of the vertex and returns its index. With welding on, a vertex equal
    // to a registered one in position and in its flex, flex2 and blend effects (kinds,
    // values and order) gets that one's index; otherwise it gets the next index.
    int indexOf(const BaVertex& vertex);
    // The first index registered at exactly this position (0 and -0 are equal, and so are
    // all NaNs), -1 when none.
    int find(const BtPoint& point) const;

    int numVertices() const { return vertices.count; }
    const BaVertex& vertex(int index) const { return *vertices[index]; }

    // True when the element indices were made from this body's lists as they are now.
    bool matches(const BaBody& body) const;

    // The flex, flex2 and blend effects of a weld key in short: none, exactly one flex or
    // one flex2 effect (its weight's bits as the key compares them, and its body), or
    // anything else (kOther, compared on the vertices themselves).
    struct EffectDigest {
        enum Kind : uint8_t { kNone, kFlex, kFlex2, kOther };
        Kind kind = kNone;
        uint32_t weight = 0;
        int bodyId = 0;
        bool operator==(const EffectDigest&) const = default;
    };
    // A vertex's weld key in a form compared as integers: the position's bits with 0 and -0
    // made one and every NaN made one (equal bits are then equal positions as the weld
    // compares them), the digest of its effects, and the hash of the whole key.
    struct WeldKey {
        uint32_t x = 0, y = 0, z = 0;
        EffectDigest digest;
        uint64_t hash = 0;
    };

private:
    // The vertices registered by copy; a deque, so that the pointers to them stay put.
    std::deque<BaVertex> m_copies;
    // The first index of each weld key with its hash (low 32 bits), position bits and
    // effect digest, so that a probe seldom has to reach the registered vertex;
    // open-addressed, sized to powers of two, index -1 empty.
    struct KeySlot {
        int index = -1;
        uint32_t hash = 0;
        uint32_t x = 0, y = 0, z = 0;
        EffectDigest digest;
    };
    mutable std::vector<KeySlot> m_keyTable;
    mutable int m_keysUsed = 0;
    // The number of registered vertices the tables were made for. `vertices` is a public
    // field: when its count differs (a caller cut it short or appended to it), both tables
    // are made again from the vertices it holds.
    mutable int m_tablesFor = 0;
    void syncTables() const;
    // The first index registered with this key, -1 when none.
    int findKey(const BaVertex& vertex, const WeldKey& key) const;
    // indexOf with the vertex's key already made.
    int registerKey(const BaVertex& vertex, const WeldKey& key);
    void insertKey(const KeySlot& key) const;
    // Room for `keys` keys at a load of at most one half.
    void growKeyTable(size_t keys) const;
    // The first index of each position, made by find() for the vertices registered so far
    // (open-addressed like the key table).
    mutable std::vector<int> m_pointTable;
    mutable int m_pointsUsed = 0;
    mutable int m_pointsIndexed = 0;
};

// The first material of a model data with each id, looked up once per conversion.
class BaMDMaterialNames {
public:
    explicit BaMDMaterialNames(const BaModelData& md);
    // Null when no material has the id.
    const BaMaterial* find(int id) const;

private:
    std::unordered_map<int, const BaMaterial*> m_byId;
};

// The body's VERTICES record, appended to the description's vertex sets. Flex weights go
// to the bodies of the model data they name; when `named` is given, only the ids it marks
// (bodies that get a BODY record) may be named. A weight towards any other id is refused:
// an error names the body, nothing is appended and the result is false.
bool BaMDAddVertices(BaMDModel& model, const BaModelData& md, const BaBody& body, const BaMDVertexCollector& collector,
                     const std::vector<char>* named = nullptr);
// The body's GEOMETRY record, for the caller to own; `collector` may be null for a body
// without geometry (one is made when it does not fit the body). Posts an error and returns
// null when an element's material id names no material. `collectorFits` says that the
// caller made the collector from the body as it is now, so it is not checked again.
BaMDGeometry* BaMDMakeGeometry(const BaBody& body, const BaMDVertexCollector* collector,
                               const BaMDMaterialNames& materials, bool collectorFits = false);
// BaMDMakeGeometry, the record appended to the description's geometries; false after an
// error, with nothing added.
bool BaMDAddGeometry(BaMDModel& model, const BaBody& body, const BaMDVertexCollector* collector,
                     const BaMDMaterialNames& materials);
