// The in-memory form of one Wavefront OBJ file (BaWFObj) with its record types: groups,
// vertices, faces and lines, free-form curves and surfaces, and the group-list helpers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/hash_chain_index.h"
#include "toolkit/large_block.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

// Counts the writes to group names made through their field: a document that finds groups
// by name through an index rebuilds it when the count moved since it was built.
extern std::atomic<std::uint64_t> BaWFGroupNameWrites;

// A group's name: a BtStr whose writing members count themselves in BaWFGroupNameWrites, so
// that a name set through the field is found by its new name, first by document order.
class BaWFGroupName : public BtStr {
public:
    BaWFGroupName() = default;
    BaWFGroupName(const BtStr& text) : BtStr(text) {}
    BaWFGroupName(const char* text) : BtStr(text) {}
    BaWFGroupName(const BaWFGroupName& other) = default;

    BaWFGroupName& operator=(const BaWFGroupName& other) {
        written();
        BtStr::operator=(other);
        return *this;
    }
    BaWFGroupName& operator=(const BtStr& other) {
        written();
        BtStr::operator=(other);
        return *this;
    }
    BaWFGroupName& operator=(BtStr&& other) noexcept {
        written();
        BtStr::operator=(std::move(other));
        return *this;
    }
    BaWFGroupName& operator=(const char* text) {
        written();
        BtStr::operator=(text);
        return *this;
    }
    char& operator[](int index) {
        written();
        return BtStr::operator[](index);
    }
    char operator[](int index) const { return BtStr::operator[](index); }

#define BA_WF_GROUP_NAME_WRITER(member)                                     \
    template <class... Args>                                              \
    decltype(auto) member(Args&&... args) {                               \
        written();                                                        \
        return BtStr::member(std::forward<Args>(args)...);                \
    }
    BA_WF_GROUP_NAME_WRITER(setNull)
    BA_WF_GROUP_NAME_WRITER(share)
    BA_WF_GROUP_NAME_WRITER(assign)
    BA_WF_GROUP_NAME_WRITER(format)
    BA_WF_GROUP_NAME_WRITER(appendFormat)
    BA_WF_GROUP_NAME_WRITER(toUpper)
    BA_WF_GROUP_NAME_WRITER(toLower)
    BA_WF_GROUP_NAME_WRITER(cutToken)
    BA_WF_GROUP_NAME_WRITER(cutLine)
    BA_WF_GROUP_NAME_WRITER(setChar)
    BA_WF_GROUP_NAME_WRITER(insertChar)
    BA_WF_GROUP_NAME_WRITER(insert)
    BA_WF_GROUP_NAME_WRITER(insertRaw)
    BA_WF_GROUP_NAME_WRITER(replace)
    BA_WF_GROUP_NAME_WRITER(replaceFirst)
    BA_WF_GROUP_NAME_WRITER(replaceAll)
    BA_WF_GROUP_NAME_WRITER(splitTrailingNumber)
    BA_WF_GROUP_NAME_WRITER(append)
    BA_WF_GROUP_NAME_WRITER(removeFirst)
    BA_WF_GROUP_NAME_WRITER(erase)
    BA_WF_GROUP_NAME_WRITER(eraseRange)
    BA_WF_GROUP_NAME_WRITER(eraseAt)
    BA_WF_GROUP_NAME_WRITER(truncate)
    BA_WF_GROUP_NAME_WRITER(setLength)
    BA_WF_GROUP_NAME_WRITER(appendChars)
    BA_WF_GROUP_NAME_WRITER(prependChars)
    BA_WF_GROUP_NAME_WRITER(appendField)
    BA_WF_GROUP_NAME_WRITER(removeWhiteSpace)
    BA_WF_GROUP_NAME_WRITER(trimRight)
    BA_WF_GROUP_NAME_WRITER(trimLeft)
    BA_WF_GROUP_NAME_WRITER(removeCommonIndent)
    BA_WF_GROUP_NAME_WRITER(readLine)
    BA_WF_GROUP_NAME_WRITER(readWord)
    BA_WF_GROUP_NAME_WRITER(get)
    BA_WF_GROUP_NAME_WRITER(expandEnv)
    BA_WF_GROUP_NAME_WRITER(expandEnvKeepSlashes)
    BA_WF_GROUP_NAME_WRITER(substituteEnv)
#undef BA_WF_GROUP_NAME_WRITER
    friend std::istream& operator>>(std::istream& in, BaWFGroupName& name) {
        written();
        return in >> static_cast<BtStr&>(name);
    }

private:
    static void written() { BaWFGroupNameWrites.fetch_add(1, std::memory_order_relaxed); }
};

// A named group. Vertices and elements refer to the records of their own document.
struct BaWFGroup {
    static constexpr std::uint64_t kLiveTag = 43969;

    std::uint64_t tag = kLiveTag;  // 0 once destroyed
    BaWFGroupName name;

    BaWFGroup() = default;
    explicit BaWFGroup(const BtStr& groupName) : name(groupName) {}
    // A copy is a live record of its own: only the name is taken.
    BaWFGroup(const BaWFGroup& other) : name(other.name) {}
    BaWFGroup& operator=(const BaWFGroup& other) {
        name = static_cast<const BtStr&>(other.name);
        return *this;
    }
    ~BaWFGroup();
};

using BaWFGroupList = std::vector<BaWFGroup*>;

// One "v", "vt" or "vn" entry as a value (u, v, w of texture vertices in x, y, z).
struct BaWFVertex {
    static constexpr std::uint64_t kLiveTag = 623019;

    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::uint64_t tag = kLiveTag;  // 0 once destroyed
    BaWFGroupList groups;          // not owned

    BaWFVertex() = default;
    BaWFVertex(float vx, float vy, float vz, BaWFGroupList vertexGroups = {})
        : x(vx), y(vy), z(vz), groups(std::move(vertexGroups)) {}
    // Copies and moves take the coordinates and groups; the tag is each record's own.
    BaWFVertex(const BaWFVertex& other) : x(other.x), y(other.y), z(other.z), groups(other.groups) {}
    BaWFVertex(BaWFVertex&& other) noexcept : x(other.x), y(other.y), z(other.z), groups(std::move(other.groups)) {}
    BaWFVertex& operator=(const BaWFVertex& other);
    BaWFVertex& operator=(BaWFVertex&& other) noexcept;
    ~BaWFVertex();

    void addGroup(BaWFGroup* group) { groups.push_back(group); }
    bool inGroup(const BtStr& name) const;
    // Fixed notation at the stream's own precision, the vertex's group line (a bare "g"
    // without groups), then "v x y z". A group name the reader would not take back or a
    // coordinate that is not finite fails the stream, with the error on the global list,
    // before anything is written.
    void write(std::ostream& out) const;
};

// One "vp" entry; `count` says how many of u, v, w the statement gave.
struct BaWFParamVertex : BaWFVertex {
    std::uint16_t count = 3;
};

// One face or line as a value, with the operations the reader and the model import use.
struct BaWFElement {
    static constexpr std::uint64_t kLiveTag = 38940;

    std::uint64_t tag = kLiveTag;    // 0 once destroyed
    int kind = 0;                    // 0 none, 1 line, 2 face
    BtStr material;                  // null when no material was in force
    std::vector<int> vertexIndices;  // 1-based
    std::vector<int> normalIndices;  // empty, or as long as vertexIndices
    std::vector<int> texIndices;     // empty, or as long as vertexIndices
    BaWFGroupList groups;            // not owned
    int count = 0;                   // vertex references

    BaWFElement() = default;
    // Copies and moves take everything but the tag, which is each record's own.
    BaWFElement(const BaWFElement& other);
    BaWFElement(BaWFElement&& other) noexcept;
    BaWFElement& operator=(const BaWFElement& other);
    BaWFElement& operator=(BaWFElement&& other) noexcept;
    ~BaWFElement();

    void addVertexIndex(int index);
    // Grows the array in steps of three; trimToCount() cuts it when the element is read.
    void appendVertexIndex(int index);
    void setTexIndex(int index);
    void setNormalIndex(int index);
    void trimToCount();
    void addGroup(BaWFGroup* group) { groups.push_back(group); }
    void setGroups(const BaWFGroupList& list) { groups = list; }
    bool inGroup(const BtStr& name) const;

    // Reads the vertex references (v, v/vt, v//vn, v/vt/vn) of a face from one line of text
    // into the element; nv, nt and nn are the bases of negative indices. A "#" ends the
    // references. Texture (normal) indices given for only some references are all dropped;
    // with skipNormals the normal parts are read over and ignored. False, with the reason
    // on the list, on a bad reference.
    bool parseIndices(std::string_view line, int nv, int nt, int nn, BtMessageList& list, bool skipNormals = false);
    // The same from a stream: the rest of the current line, continued on the next one
    // after a backslash at its end, is read (line end included) and parsed as above.
    bool readIndices(std::istream& in, int nv, int nt, int nn, BtMessageList& list);
};

// The body of a "curv" or "curv2" statement.
struct BaWFCurve : BaWFElement {
    float startU = 0.0f, endU = 0.0f;
    bool isCurv2 = false;            // control points index the parameter vertices
    std::vector<float> parameters;   // "parm u"
    std::vector<int> specialPoints;  // "sp", 1-based into the parameter vertices

    // Reads the rest of a "curv" (or, with isCurv2 set, "curv2") statement from a stream and
    // its body up to "end", as the document reader does: start and end (not for "curv2"),
    // control points among the vertices (nv) or parameter vertices (npv), "parm u" and
    // "sp". A body that the input ends before its "end" is an error (the file was cut
    // inside it). References and values start afresh; isCurv2, groups and material stay.
    // False, with the reasons on the list.
    bool read(std::istream& in, int nv, int npv, BtMessageList& list);
};

// The body of a "surf" statement.
struct BaWFSurface : BaWFElement {
    float startU = 0.0f, endU = 0.0f, startV = 0.0f, endV = 0.0f;
    std::vector<float> parametersU;
    std::vector<float> parametersV;
    std::vector<int> specialPoints;  // "sp", 1-based into the parameter vertices
    std::vector<int> extraIndices;   // no statement fills it; copied with the rest

    // Reads the rest of a "surf" statement from a stream and its body up to "end", as the
    // document reader does: the four ranges, control points as for faces, "parm u",
    // "parm v" and "sp"; "trim", "hole" and "scrv" lines are read over. A body that the
    // input ends before its "end" is an error. References and values start afresh; groups
    // and material stay.
    bool read(std::istream& in, int nv, int nt, int nn, int npv, BtMessageList& list);
};

struct BaWFCurveEntry {
    int degree = 0;
    bool rational = false;
    BaWFCurve curve;
};

struct BaWFSurfaceEntry {
    bool rational = false;
    int degreeU = 0, degreeV = 0;
    BaWFSurface surface;
};

struct BaWFCoord {
    float x, y, z;
};

// A stored face or line, read in place. Texture and normal pointers are null when the
// element has none. The material and group list stay valid while elements, groups and
// vertices are added; the index pointers only until the document next grows or changes
// (as iterators of a vector): a caller that adds while it holds an element takes element(i),
// a copy. Nothing of a view outlives clear(), an assignment or a read into the document.
struct BaWFElementView {
    int kind;
    int count;
    const int* vertexIndices;
    const int* texIndices;
    const int* normalIndices;
    const BtStr& material;
    const BaWFGroupList& groups;
};

// A block of 1024 bytes held while an OBJ read runs (null otherwise): released when an
// allocation fails, it leaves room for the report of the failure.
extern char* BaWFMemoryReserve;
// Frees the reserve and sets it to null; nothing when it is null already.
void BaWFReleaseReserve();

// True for a non-null pointer; for null releases the reserve and posts "Memory allocation
// error." on the list.
bool BaWFCheckAlloc(const void* pointer, BtMessageList& list);

// Group-list helpers.
BaWFGroup* BaWFFindGroup(const BaWFGroupList& list, const BtStr& name);
// A new group record appended to `list`, which owns it from then on (the caller deletes).
BaWFGroup* BaWFNewGroup(BaWFGroupList& list, const BtStr& name);
// Same names, counted with their repeats, in any order. Repeats count because a group line
// may name a group twice: were ("a", "a") the same as ("a", "b"), the writer would write no
// group line between them and the faces would read back in the other list.
bool BaWFSameGroups(const BaWFGroupList& a, const BaWFGroupList& b);
// "g", then a blank and the name of each group, then a line end. A name the reader would
// not take back as it is (empty, white space, "#") fails the stream, with the error on the
// global list, before anything is written.
void BaWFWriteGroups(std::ostream& out, const BaWFGroupList& list);

// The document. Vertices and elements are kept in flat arrays, group lists and material
// names of elements interned, so that a file of millions of faces costs little more than
// its indices; the value types above are what goes in and comes out.
class BaWFObj {
public:
    static constexpr std::uint64_t kLiveTag = 65001;

    BaWFObj();
    BaWFObj(const BaWFObj& other);
    BaWFObj& operator=(const BaWFObj& other);  // on failure the target is left empty
    ~BaWFObj();

    std::uint64_t tag = kLiveTag;  // 0 once destroyed; not copied
    // The last "mtllib" text; null when there was none.
    BtStr mtllib;
    // Every "usemtl" name, once each, in order of first use (as read; a copy takes the
    // list as it is, repeats included).
    std::vector<BtStr> materialNames;
    std::vector<BaWFParamVertex> paramVertices;
    std::vector<BaWFSurfaceEntry> surfaces;  // B-spline surfaces
    std::vector<BaWFCurveEntry> bezierCurves;
    std::vector<BaWFCurveEntry> bsplineCurves;

    void clear();
    // clear(), then reads the file (compressed names through their decompressor). False,
    // with the reason and "Unable to read '<path>'." on the list, when the read failed.
    bool readFile(const char* path, BtMessageList& list, bool skipNormals = false);
    // Merges another document: groups and materials by name, indices shifted by the
    // sizes of the lists they point into.
    void append(const BaWFObj& other);  // on failure the target is left as it was

    void addVertex(const BaWFVertex& vertex);
    void addTexVertex(const BaWFVertex& vertex);
    void addNormal(const BaWFVertex& vertex);
    void addElement(const BaWFElement& element);
    // Always a new record (no test for the name); null on allocation failure, with "Memory
    // allocation error." on the global list (as every add here reports it: posted, never
    // printed, since library code writes nothing to the terminal).
    BaWFGroup* addGroup(const BtStr& name);
    // The same for a reader that reports its own failures: throws std::bad_alloc, with
    // nothing added, instead of posting.
    BaWFGroup* appendGroup(const BtStr& name);
    // The first group of that name, in order of addition. A group renamed through its
    // `name` field is found by its new name, never by its old one.
    BaWFGroup* findGroup(const BtStr& name) const;
    // Renames a group and moves it in findGroup's index at once (a rename through the
    // field is found too, by a scan).
    void renameGroup(BaWFGroup* group, const BtStr& name);
    void addMaterialName(const BtStr& name) { materialNames.push_back(name); }
    bool isEmpty() const;
    void scale(float factor);

    const BaWFGroupList& groups() const { return m_groups; }

    int vertexCount() const { return int(m_vertices.coords.size()); }
    int texVertexCount() const { return int(m_texVertices.coords.size()); }
    int normalCount() const { return int(m_normals.coords.size()); }
    int elementCount() const { return int(m_elements.size()); }

    // 0-based access (the file's index i is entry i - 1).
    const BaWFCoord& vertexCoord(int i) const { return m_vertices.coords[i]; }
    const BaWFGroupList& vertexGroups(int i) const { return m_groupLists[m_vertices.listOf(i)]; }
    const BaWFCoord& texVertexCoord(int i) const { return m_texVertices.coords[i]; }
    const BaWFCoord& normalCoord(int i) const { return m_normals.coords[i]; }
    BaWFVertex vertex(int i) const { return m_vertices.value(i, m_groupLists); }
    BaWFVertex texVertex(int i) const { return m_texVertices.value(i, m_groupLists); }
    BaWFVertex normal(int i) const { return m_normals.value(i, m_groupLists); }
    BaWFElementView elementView(int i) const;
    BaWFElement element(int i) const;

    // The reader's fast path: interned group lists and element materials, flat appends.
    // Group lists must hold this document's own records.
    int internGroupList(const BaWFGroupList& list);
    int internMaterial(const BtStr& name);  // -1 for the null string
    int elementGroupListId(int i) const { return styleOf(i).groupList; }
    // The writer's walk: vertices come in runs of one group list each (run r starts at
    // vertex vertexRunStart(r)); an element's kind and interned material (-1: none).
    int vertexRunCount() const { return int(m_vertices.runs.size()); }
    int vertexRunStart(int r) const { return m_vertices.runs[r].start; }
    int vertexRunGroupListId(int r) const { return m_vertices.runs[r].list; }
    const BaWFGroupList& groupList(int id) const { return m_groupLists[id]; }
    int elementKind(int i) const { return m_elements[i].kind(); }
    int elementMaterialId(int i) const { return styleOf(i).material; }
    const BtStr& materialName(int id) const { return m_materials[id]; }
    // Interned material names so far (ids 0 … materialCount() - 1).
    int materialCount() const { return int(m_materials.size()); }
    // Room for so many more vertices, so that a writer that knows how many grows the
    // array once.
    void reserveVertices(std::size_t vertices) { m_vertices.coords.reserve(m_vertices.coords.size() + vertices); }
    void appendVertex(const BaWFCoord& c, int groupListId);
    void appendTexVertex(const BaWFCoord& c) { m_texVertices.append(c, 0); }
    void appendNormal(const BaWFCoord& c) { m_normals.append(c, 0); }
    void appendElement(int kind, std::span<const int> vertexIndices, std::span<const int> texIndices,
                       std::span<const int> normalIndices, int materialId, int groupListId);
    // An element's material and group list as one interned pair (pairs are few); interned
    // before a bulk fill, as setElement only stores the id.
    int internStyle(int materialId, int groupListId);
    // Bulk filling for a writer that knows its sizes: growElements adds `elements` elements
    // and `indices` stored indices, uninitialised; every one of them must then be set, by
    // setElement and through indexStorage, before anything else reads the document.
    // Disjoint ranges may be filled from several threads at once. On failure (no memory)
    // nothing was added.
    void growElements(std::size_t elements, std::size_t indices);
    std::size_t storedIndexCount() const { return m_indices.size(); }
    int* indexStorage(std::size_t index) { return m_indices.data() + index; }
    // Element `element`, whose vertex indices are stored from `index` on, their texture
    // indices right after them when `textured`. The elements' indices lie one after
    // another in element order: an element's reference count (at most maxReferences()) is
    // how far the next element's indices (or the end of the grown ones) lie from its own.
    void setElement(std::size_t element, std::size_t index, int kind, bool textured, int styleId) {
        ElementRecord& r = m_elements[element];
        r.first = std::uint32_t(index);
        r.packed = std::uint32_t(styleId) | (textured ? ElementRecord::kTex : 0u) | (storedKind(kind) << 30);
    }
    static constexpr int maxReferences() { return (1 << 28) - 1; }

private:
    static std::uint32_t storedKind(int kind) {
        return kind >= 0 && kind <= 2 ? std::uint32_t(kind) : ElementRecord::kOtherKind;
    }
    // A growable array of plain records for the bulk tables. It grows by doubling in a
    // large block (remapped, not copied, once it is big). What a resize adds is left
    // uninitialised (growElements' callers write it all). Failures throw std::bad_alloc,
    // which the readers report.
    template <class T>
    class Flat {
    public:
        static_assert(std::is_trivially_copyable_v<T>);
        Flat() = default;
        Flat(const Flat&) = delete;
        Flat& operator=(const Flat&) = delete;
        ~Flat() { BtReleaseLargeBlock(m_block); }

        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        T* data() { return static_cast<T*>(m_block.data); }
        const T* data() const { return static_cast<const T*>(m_block.data); }
        T& operator[](std::size_t i) { return data()[i]; }
        const T& operator[](std::size_t i) const { return data()[i]; }
        T* begin() { return data(); }
        T* end() { return data() + m_size; }
        const T* begin() const { return data(); }
        const T* end() const { return data() + m_size; }

        void reserve(std::size_t n) {
            if (n > m_capacity) move(n);
        }
        void resize(std::size_t n) {
            if (n > m_capacity) grow(n);
            m_size = n;
        }
        void push_back(const T& value) {
            if (m_size == m_capacity) grow(m_size + 1);
            data()[m_size++] = value;
        }
        void append(const T* values, std::size_t n) {
            if (n > m_capacity - m_size) grow(m_size + n);
            T* to = data() + m_size;
            for (std::size_t i = 0; i < n; ++i) to[i] = values[i];
            m_size += n;
        }
        void clear() { m_size = 0; }
        void shrink_to_fit() {
            if (m_size < m_capacity) move(m_size);
        }

    private:
        void grow(std::size_t need) {
            const std::size_t doubled = m_capacity > std::size_t(-1) / 2 / sizeof(T) ? need : m_capacity * 2;
            move(std::max<std::size_t>({need, doubled, 64 / sizeof(T) + 1}));
        }
        void move(std::size_t capacity) {
            if (capacity > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
            if (!BtResizeLargeBlock(m_block, capacity * sizeof(T), m_size * sizeof(T))) throw std::bad_alloc();
            m_capacity = capacity;
        }

        BtLargeBlock m_block;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    // Coordinates, with the group lists as runs: vertices come in long stretches of one
    // list, so a run per change costs far less than an id per vertex.
    struct VertexTable {
        struct Run {
            std::int32_t start;
            std::int32_t list;
        };
        Flat<BaWFCoord> coords;
        std::vector<Run> runs;
        void append(const BaWFCoord& c, int list) {
            if (runs.empty() || runs.back().list != list) runs.push_back(Run{std::int32_t(coords.size()), list});
            coords.push_back(c);
        }
        int listOf(int i) const;
        void clear() {
            coords.clear();
            coords.shrink_to_fit();
            runs.clear();
            runs.shrink_to_fit();
        }
        BaWFVertex value(int i, const std::deque<BaWFGroupList>& lists) const;
    };
    // 8 bytes a face. The reference count is not stored: an element's indices end where
    // the next element's begin, so the count follows from the distance and the number of
    // index arrays. Kind, flags and the interned (material, group list) pair share a word.
    struct ElementRecord {
        std::uint32_t first;  // position of the vertex indices in m_indices; texture and
                              // normal indices follow when present
        std::uint32_t packed;
        static constexpr std::uint32_t kStyleMask = (1u << 28) - 1;
        static constexpr std::uint32_t kTex = 1u << 28;
        static constexpr std::uint32_t kNormal = 1u << 29;
        // The kind's two bits: a kind other than none, line or face is kept as the spare
        // code 3, which no writer writes, rather than wrapped into a line or a face.
        static constexpr std::uint32_t kOtherKind = 3;
        int style() const { return int(packed & kStyleMask); }
        bool hasTex() const { return packed & kTex; }
        bool hasNormal() const { return packed & kNormal; }
        int kind() const { return int(packed >> 30); }
    };
    struct Style {
        std::int32_t material;  // id in m_materials, -1 for none
        std::int32_t groupList;
    };

    int countOf(std::size_t i) const;
    const Style& styleOf(int i) const { return m_styles[std::size_t(m_elements[std::size_t(i)].style())]; }
    void copyFrom(const BaWFObj& other);
    void appendFrom(const BaWFObj& other, bool copying);
    // The sizes of every list a merge extends, and the cut back to them: a merge that
    // fails part-way leaves the document as it was.
    struct Extent {
        std::size_t groups, groupLists, materialNames, materials, styles, elements, indices, surfaces, bezierCurves,
            bsplineCurves, paramVertices, vertices, texVertices, normals;
        int lastStyle;
    };
    Extent extent() const;
    void cutBackTo(const Extent& e);
    void addVertexTo(VertexTable& table, const BaWFVertex& vertex);

    BaWFGroupList m_groups;                   // owned
    // Positions in m_groups by the name each had when indexed. A name set through the field
    // is counted, and the next findGroup builds the index anew; hits are checked against
    // the names.
    mutable BtHashChainIndex m_groupIndex;
    // BaWFGroupNameWrites when the index last matched the names.
    mutable std::uint64_t m_groupIndexWrites = BaWFGroupNameWrites.load(std::memory_order_relaxed);
    // Interned lists and names stay where they are as more are added (a deque does not move
    // its entries), so that a view's material and groups held by a caller stay valid.
    std::deque<BaWFGroupList> m_groupLists;  // entry 0 is the empty list
    std::map<BaWFGroupList, int> m_groupListIds;
    std::deque<BtStr> m_materials;
    std::map<BtStr, int> m_materialIds;
    VertexTable m_vertices, m_texVertices, m_normals;
    std::vector<Style> m_styles;
    std::unordered_map<std::uint64_t, int> m_styleIds;  // by material and group list
    int m_lastStyle = -1;                               // the reader's elements come in runs of one
    Flat<ElementRecord> m_elements;
    Flat<std::int32_t> m_indices;
};
