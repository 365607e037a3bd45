// The OBJ document: records, group-list helpers, copy, merge and the flat storage.
#include "wavefront/wf_obj.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "wavefront/wf_text.h"

namespace {

const BtStr kNullStr;
const char* const kUngrouped = "[ungrouped]";

bool listHasName(const BaWFGroupList& list, const BtStr& name) {
    for (const BaWFGroup* g : list)
        if (g->name == name) return true;
    return false;
}

// The key of a group name in the document's index; the null name has one of its own.
std::uint64_t nameHash(const BtStr& name) {
    const std::uint64_t h = BtHashChainIndex::hashOf(std::string_view(name.c_str(), std::size_t(name.length())));
    return name.isNull() ? ~h : h;
}

// Adds a shift to a stored index without overflowing; indices the file gave unchecked
// (texture and normal ones) may already be near the top of the range.
int shifted(int index, long long by) {
    const long long v = index + by;
    return v > INT_MAX ? INT_MAX : int(v);
}

void shiftAll(std::vector<int>& values, long long by) {
    if (by == 0) return;
    for (int& v : values) v = shifted(v, by);
}

// Every name as the reader of a "g" line takes it back, or an error on the global list
// naming the first that it would not.
bool groupNamesReadBack(const BaWFGroupList& list) {
    for (const BaWFGroup* g : list) {
        if (BaWFGroupNameReadsBack(BaWFTextOf(g->name))) continue;
        try {
            BtError("Group name \"%s\" cannot be written: an OBJ group name cannot be empty, contain white space "
                    "or '#', or end in a backslash.",
                    BaWFShownName(BaWFTextOf(g->name)).c_str());
        } catch (const std::bad_alloc&) {
            BtError("Memory allocation error.");
        }
        return false;
    }
    return true;
}

// A store the compiler may not drop as dead: the tag is read only to tell a destroyed
// record from a live one.
void clearTag(std::uint64_t& tag) {
    *static_cast<volatile std::uint64_t*>(&tag) = 0;
}

}  // namespace

// ---- records --------------------------------------------------------------------------

std::atomic<std::uint64_t> BaWFGroupNameWrites{0};

BaWFGroup::~BaWFGroup() {
    clearTag(tag);
}

BaWFVertex& BaWFVertex::operator=(const BaWFVertex& other) {
    x = other.x;
    y = other.y;
    z = other.z;
    groups = other.groups;
    return *this;
}

BaWFVertex& BaWFVertex::operator=(BaWFVertex&& other) noexcept {
    x = other.x;
    y = other.y;
    z = other.z;
    groups = std::move(other.groups);
    return *this;
}

BaWFVertex::~BaWFVertex() {
    clearTag(tag);
}

bool BaWFVertex::inGroup(const BtStr& name) const {
    return listHasName(groups, name);
}

void BaWFVertex::write(std::ostream& out) const {
    // What the reader would not take back is refused before anything is written, as the
    // document writer refuses it.
    if (!groupNamesReadBack(groups)) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        BtError("Cannot write a vertex: a coordinate is not a finite number.");
        out.setstate(std::ios_base::failbit);
        return;
    }
    out.setf(std::ios::fixed, std::ios::floatfield);
    BaWFWriteGroups(out, groups);
    out << "v " << x << ' ' << y << ' ' << z << '\n';
}

BaWFElement::BaWFElement(const BaWFElement& other)
    : kind(other.kind),
      material(other.material),
      vertexIndices(other.vertexIndices),
      normalIndices(other.normalIndices),
      texIndices(other.texIndices),
      groups(other.groups),
      count(other.count) {}

BaWFElement::BaWFElement(BaWFElement&& other) noexcept
    : kind(other.kind),
      material(std::move(other.material)),
      vertexIndices(std::move(other.vertexIndices)),
      normalIndices(std::move(other.normalIndices)),
      texIndices(std::move(other.texIndices)),
      groups(std::move(other.groups)),
      count(other.count) {}

BaWFElement& BaWFElement::operator=(const BaWFElement& other) {
    kind = other.kind;
    material = other.material;
    vertexIndices = other.vertexIndices;
    normalIndices = other.normalIndices;
    texIndices = other.texIndices;
    groups = other.groups;
    count = other.count;
    return *this;
}

BaWFElement& BaWFElement::operator=(BaWFElement&& other) noexcept {
    kind = other.kind;
    material = std::move(other.material);
    vertexIndices = std::move(other.vertexIndices);
    normalIndices = std::move(other.normalIndices);
    texIndices = std::move(other.texIndices);
    groups = std::move(other.groups);
    count = other.count;
    return *this;
}

BaWFElement::~BaWFElement() {
    clearTag(tag);
}

// count is public: a negative one counts as none, and one raised past the indices makes the
// indices grow to it (as zeros, which no reader takes for a vertex) rather than be written past.
void BaWFElement::addVertexIndex(int index) {
    if (count < 0) count = 0;
    vertexIndices.resize(std::size_t(count) + 1);
    vertexIndices[count++] = index;
}

void BaWFElement::appendVertexIndex(int index) {
    if (count < 0) count = 0;
    if (std::size_t(count) >= vertexIndices.size()) vertexIndices.resize(std::size_t(count) + 3);
    vertexIndices[count++] = index;
}

void BaWFElement::setTexIndex(int index) {
    if (texIndices.size() != vertexIndices.size()) texIndices.resize(vertexIndices.size());
    if (count > 0 && std::size_t(count) <= texIndices.size()) texIndices[count - 1] = index;
}

void BaWFElement::setNormalIndex(int index) {
    if (normalIndices.size() != vertexIndices.size()) normalIndices.resize(vertexIndices.size());
    if (count > 0 && std::size_t(count) <= normalIndices.size()) normalIndices[count - 1] = index;
}

void BaWFElement::trimToCount() {
    if (count < 0) count = 0;
    vertexIndices.resize(count);
    if (!texIndices.empty()) texIndices.resize(count);
    if (!normalIndices.empty()) normalIndices.resize(count);
}

bool BaWFElement::inGroup(const BtStr& name) const {
    return listHasName(groups, name);
}

char* BaWFMemoryReserve = nullptr;

void BaWFReleaseReserve() {
    delete[] BaWFMemoryReserve;
    BaWFMemoryReserve = nullptr;
}

bool BaWFCheckAlloc(const void* pointer, BtMessageList& list) {
    if (pointer) return true;
    BaWFReleaseReserve();
    list.addError("Memory allocation error.");
    return false;
}

// ---- group lists ----------------------------------------------------------------------

BaWFGroup* BaWFFindGroup(const BaWFGroupList& list, const BtStr& name) {
    for (BaWFGroup* g : list)
        if (g->name == name) return g;
    return nullptr;
}

BaWFGroup* BaWFNewGroup(BaWFGroupList& list, const BtStr& name) {
    BaWFGroup* g = nullptr;
    try {
        // Room first, so that the push cannot fail once the group exists; doubled, so that
        // a file of many groups does not copy the list at every one.
        if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(8, list.size() * 2));
        g = new BaWFGroup{name};
        list.push_back(g);
    } catch (const std::bad_alloc&) {
        delete g;
        // Posted on the global list, as every failure of the library is, rather than
        // printed: library code writes nothing to the terminal.
        BtError("Memory allocation error.");
        return nullptr;
    }
    return g;
}

bool BaWFSameGroups(const BaWFGroupList& a, const BaWFGroupList& b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    // Group lists are short: sort the names of both and compare.
    std::vector<const BtStr*> na, nb;
    na.reserve(a.size());
    nb.reserve(b.size());
    for (const BaWFGroup* g : a) na.push_back(&g->name);
    for (const BaWFGroup* g : b) nb.push_back(&g->name);
    auto less = [](const BtStr* l, const BtStr* r) { return *l < *r; };
    std::sort(na.begin(), na.end(), less);
    std::sort(nb.begin(), nb.end(), less);
    for (std::size_t i = 0; i < na.size(); ++i)
        if (*na[i] != *nb[i]) return false;
    return true;
}

void BaWFWriteGroups(std::ostream& out, const BaWFGroupList& list) {
    // A name the reader would split, cut at a "#" or drop is refused, nothing written.
    if (!groupNamesReadBack(list)) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    out << 'g';
    for (const BaWFGroup* g : list) out << ' ' << g->name.c_str();
    out << '\n';
}

// ---- document -------------------------------------------------------------------------

BaWFVertex BaWFObj::VertexTable::value(int i, const std::deque<BaWFGroupList>& lists) const {
    BaWFVertex v;
    v.x = coords[i].x;
    v.y = coords[i].y;
    v.z = coords[i].z;
    v.groups = lists[listOf(i)];
    return v;
}

int BaWFObj::VertexTable::listOf(int i) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), i, [](int index, const Run& r) { return index < r.start; });
    return it == runs.begin() ? 0 : (it - 1)->list;
}

BaWFObj::BaWFObj() {
    m_groupLists.emplace_back();
    m_groupListIds.emplace(BaWFGroupList(), 0);
}

BaWFObj::BaWFObj(const BaWFObj& other) : BaWFObj() {
    *this = other;
}

BaWFObj& BaWFObj::operator=(const BaWFObj& other) {
    if (this == &other) return *this;
    clear();
    try {
        copyFrom(other);
    } catch (const std::bad_alloc&) {
        clear();
        BtError("Memory allocation error.");
    }
    return *this;
}

BaWFObj::~BaWFObj() {
    for (BaWFGroup* g : m_groups) delete g;
    clearTag(tag);
}

void BaWFObj::clear() {
    mtllib.setNull();
    materialNames.clear();
    m_vertices.clear();
    m_texVertices.clear();
    m_normals.clear();
    m_elements.clear();
    m_elements.shrink_to_fit();
    m_styles.clear();
    m_styleIds.clear();
    m_lastStyle = -1;
    m_indices.clear();
    m_indices.shrink_to_fit();
    m_materials.clear();
    m_materialIds.clear();
    surfaces.clear();
    bezierCurves.clear();
    bsplineCurves.clear();
    paramVertices.clear();
    for (BaWFGroup* g : m_groups) delete g;
    m_groups.clear();
    m_groupIndex.clear();
    m_groupIndexWrites = BaWFGroupNameWrites.load(std::memory_order_relaxed);
    // Entry 0, the empty list, stays with its id: clearing never allocates, so that a
    // read can start from it even when memory is short.
    m_groupLists.resize(1);
    const auto empty = m_groupListIds.find(BaWFGroupList());
    m_groupListIds.erase(m_groupListIds.begin(), empty);
    m_groupListIds.erase(std::next(empty), m_groupListIds.end());
}

void BaWFObj::copyFrom(const BaWFObj& other) {
    // The other document's whole content, with every group reference moved to the new
    // record of the same name; merging into an empty document does just that.
    appendFrom(other, true);
    mtllib = other.mtllib;
}

void BaWFObj::append(const BaWFObj& other) {
    if (this == &other) {
        const BaWFObj copy(other);
        append(copy);
        return;
    }
    const Extent before = extent();
    try {
        appendFrom(other, false);
    } catch (const std::bad_alloc&) {
        cutBackTo(before);
        BtError("Memory allocation error.");
    }
}

BaWFObj::Extent BaWFObj::extent() const {
    return Extent{m_groups.size(),         m_groupLists.size(),     materialNames.size(),  m_materials.size(),
                  m_styles.size(),         m_elements.size(),       m_indices.size(),      surfaces.size(),
                  bezierCurves.size(),     bsplineCurves.size(),    paramVertices.size(),  m_vertices.coords.size(),
                  m_texVertices.coords.size(), m_normals.coords.size(), m_lastStyle};
}

void BaWFObj::cutBackTo(const Extent& e) {
    // Only shrinking and erasing here: nothing of it allocates.
    auto cutTable = [](VertexTable& table, std::size_t count) {
        table.coords.resize(count);
        while (!table.runs.empty() && std::size_t(table.runs.back().start) >= count) table.runs.pop_back();
    };
    cutTable(m_vertices, e.vertices);
    cutTable(m_texVertices, e.texVertices);
    cutTable(m_normals, e.normals);
    m_elements.resize(e.elements);
    m_indices.resize(e.indices);
    for (auto it = m_styleIds.begin(); it != m_styleIds.end();)
        it = std::size_t(it->second) >= e.styles ? m_styleIds.erase(it) : std::next(it);
    m_styles.resize(e.styles);
    m_lastStyle = e.lastStyle;
    for (auto it = m_materialIds.begin(); it != m_materialIds.end();)
        it = std::size_t(it->second) >= e.materials ? m_materialIds.erase(it) : std::next(it);
    while (m_materials.size() > e.materials) m_materials.pop_back();
    for (auto it = m_groupListIds.begin(); it != m_groupListIds.end();)
        it = std::size_t(it->second) >= e.groupLists ? m_groupListIds.erase(it) : std::next(it);
    while (m_groupLists.size() > e.groupLists) m_groupLists.pop_back();
    materialNames.erase(materialNames.begin() + std::ptrdiff_t(e.materialNames), materialNames.end());
    surfaces.erase(surfaces.begin() + std::ptrdiff_t(e.surfaces), surfaces.end());
    bezierCurves.erase(bezierCurves.begin() + std::ptrdiff_t(e.bezierCurves), bezierCurves.end());
    bsplineCurves.erase(bsplineCurves.begin() + std::ptrdiff_t(e.bsplineCurves), bsplineCurves.end());
    paramVertices.erase(paramVertices.begin() + std::ptrdiff_t(e.paramVertices), paramVertices.end());
    if (m_groups.size() > e.groups) {
        while (m_groups.size() > e.groups) {
            delete m_groups.back();
            m_groups.pop_back();
        }
        // The index holds the removed groups' positions: built anew by the next findGroup.
        m_groupIndex.clear();
        m_groupIndexWrites = BaWFGroupNameWrites.load(std::memory_order_relaxed) - 1;
    }
}

void BaWFObj::appendFrom(const BaWFObj& other, bool copying) {
    // Groups by name: the other's records map onto the first record here of that name;
    // a copy gets a record of its own for each of the other's.
    // The first group here of each name, taken from the names as they are now (a name set
    // through the field counts), so that merging many groups stays linear.
    // The null name is a name of its own, apart from the empty one.
    std::unordered_map<std::string_view, BaWFGroup*> byName;
    BaWFGroup* nullNamed = nullptr;
    auto remember = [&](BaWFGroup* g) {
        if (g->name.isNull()) {
            if (!nullNamed) nullNamed = g;
        } else {
            byName.emplace(std::string_view(g->name.c_str(), std::size_t(g->name.length())), g);
        }
    };
    auto lookUp = [&](const BtStr& name) -> BaWFGroup* {
        if (name.isNull()) return nullNamed;
        auto it = byName.find(std::string_view(name.c_str(), std::size_t(name.length())));
        return it == byName.end() ? nullptr : it->second;
    };
    if (!copying) {
        byName.reserve(m_groups.size() + other.m_groups.size());
        for (BaWFGroup* g : m_groups) remember(g);
    }
    std::unordered_map<const BaWFGroup*, BaWFGroup*> groupMap;
    for (const BaWFGroup* g : other.m_groups) {
        BaWFGroup* mine = copying ? nullptr : lookUp(g->name);
        if (!mine) {
            mine = addGroup(g->name);
            if (!mine) throw std::bad_alloc();
            if (!copying) remember(mine);
        }
        groupMap.emplace(g, mine);
    }
    auto mapList = [&](const BaWFGroupList& list) {
        BaWFGroupList out;
        out.reserve(list.size());
        for (const BaWFGroup* g : list) {
            auto it = groupMap.find(g);
            if (it != groupMap.end()) out.push_back(it->second);
        }
        return out;
    };
    std::vector<int> listMap(other.m_groupLists.size());
    for (std::size_t i = 0; i < other.m_groupLists.size(); ++i)
        listMap[i] = internGroupList(mapList(other.m_groupLists[i]));

    if (copying) {
        // A copy takes the list as it is: it is a public field, and repeats put there stay.
        materialNames = other.materialNames;
    } else {
        // A set of the names already here, so that appending many documents stays linear.
        std::unordered_set<std::string_view> knownNames;
        knownNames.reserve(materialNames.size() + other.materialNames.size());
        for (const BtStr& name : materialNames) knownNames.emplace(name.c_str(), std::size_t(name.length()));
        for (const BtStr& name : other.materialNames)
            if (knownNames.emplace(name.c_str(), std::size_t(name.length())).second) materialNames.push_back(name);
    }

    const long long nv = vertexCount(), nt = texVertexCount(), nn = normalCount();
    const long long npv = static_cast<long long>(paramVertices.size());

    auto appendTable = [&](VertexTable& to, const VertexTable& from) {
        to.coords.reserve(to.coords.size() + from.coords.size());
        for (std::size_t r = 0; r < from.runs.size(); ++r) {
            const std::size_t end = r + 1 < from.runs.size() ? std::size_t(from.runs[r + 1].start) : from.coords.size();
            for (std::size_t i = std::size_t(from.runs[r].start); i < end; ++i)
                to.append(from.coords[i], listMap[from.runs[r].list]);
        }
    };
    appendTable(m_vertices, other.m_vertices);
    appendTable(m_texVertices, other.m_texVertices);
    appendTable(m_normals, other.m_normals);

    std::vector<int> materialMap(other.m_materials.size());
    for (std::size_t i = 0; i < other.m_materials.size(); ++i) materialMap[i] = internMaterial(other.m_materials[i]);

    m_elements.reserve(m_elements.size() + other.m_elements.size());
    m_indices.reserve(m_indices.size() + other.m_indices.size());
    std::vector<int> scratch[3];
    for (int e = 0; e < other.elementCount(); ++e) {
        const BaWFElementView view = other.elementView(e);
        const Style& style = other.styleOf(e);
        auto shift = [&](std::vector<int>& to, const int* from, long long by) {
            to.clear();
            if (from)
                for (int k = 0; k < view.count; ++k) to.push_back(shifted(from[k], by));
        };
        shift(scratch[0], view.vertexIndices, nv);
        shift(scratch[1], view.texIndices, nt);
        shift(scratch[2], view.normalIndices, nn);
        appendElement(view.kind, scratch[0], scratch[1], scratch[2],
                      style.material < 0 ? -1 : materialMap[std::size_t(style.material)],
                      listMap[std::size_t(style.groupList)]);
    }

    auto appendCurves = [&](std::vector<BaWFCurveEntry>& to, const std::vector<BaWFCurveEntry>& from) {
        for (const BaWFCurveEntry& c : from) {
            to.push_back(c);
            BaWFCurve& cv = to.back().curve;
            cv.groups = mapList(cv.groups);
            shiftAll(cv.vertexIndices, cv.isCurv2 ? npv : nv);
            shiftAll(cv.specialPoints, npv);
        }
    };
    appendCurves(bezierCurves, other.bezierCurves);
    appendCurves(bsplineCurves, other.bsplineCurves);
    for (const BaWFSurfaceEntry& s : other.surfaces) {
        surfaces.push_back(s);
        BaWFSurface& sf = surfaces.back().surface;
        sf.groups = mapList(sf.groups);
        shiftAll(sf.vertexIndices, nv);
        shiftAll(sf.texIndices, nt);
        shiftAll(sf.normalIndices, nn);
        shiftAll(sf.specialPoints, npv);
    }
    // The parameter vertices go with the rest, in a copy as in a merge: "curv2" control
    // points and special points index them (shifted by npv above), and without them they
    // would point past the list.
    paramVertices.insert(paramVertices.end(), other.paramVertices.begin(), other.paramVertices.end());
}

void BaWFObj::addVertexTo(VertexTable& table, const BaWFVertex& vertex) {
    try {
        const int id = internGroupList(vertex.groups);
        table.append(BaWFCoord{vertex.x, vertex.y, vertex.z}, id);
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
    }
}

void BaWFObj::addVertex(const BaWFVertex& vertex) {
    addVertexTo(m_vertices, vertex);
}

void BaWFObj::addTexVertex(const BaWFVertex& vertex) {
    addVertexTo(m_texVertices, vertex);
}

void BaWFObj::addNormal(const BaWFVertex& vertex) {
    addVertexTo(m_normals, vertex);
}

void BaWFObj::addElement(const BaWFElement& element) {
    try {
        const std::size_t n =
            std::min<std::size_t>(std::size_t(std::max(element.count, 0)), element.vertexIndices.size());
        std::span<const int> v(element.vertexIndices.data(), n);
        std::span<const int> t, nn;
        if (element.texIndices.size() >= n && !element.texIndices.empty()) t = {element.texIndices.data(), n};
        if (element.normalIndices.size() >= n && !element.normalIndices.empty()) nn = {element.normalIndices.data(), n};
        appendElement(element.kind, v, t, nn, internMaterial(element.material), internGroupList(element.groups));
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
    }
}

BaWFGroup* BaWFObj::addGroup(const BtStr& name) {
    try {
        return appendGroup(name);
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
        return nullptr;
    }
}

BaWFGroup* BaWFObj::appendGroup(const BtStr& name) {
    // Room first, so that the push cannot fail once the group exists; doubled, so that a
    // file of many groups does not copy the list at every one.
    if (m_groups.size() == m_groups.capacity()) m_groups.reserve(std::max<std::size_t>(8, m_groups.size() * 2));
    std::unique_ptr<BaWFGroup> g(new BaWFGroup{name});
    m_groupIndex.append(nameHash(name));
    m_groups.push_back(g.get());
    return g.release();
}

BaWFGroup* BaWFObj::findGroup(const BtStr& name) const {
    // A name written through a group's field since the index was built may put an earlier
    // group under this name: the index is built anew from the names as they are.
    const std::uint64_t writes = BaWFGroupNameWrites.load(std::memory_order_relaxed);
    if (writes != m_groupIndexWrites) {
        m_groupIndex.clear();
        try {
            m_groupIndex.reserve(m_groups.size());
            for (const BaWFGroup* g : m_groups) m_groupIndex.append(nameHash(g->name));
        } catch (const std::bad_alloc&) {
            // No room for the index: the names answer by a scan, and the next call tries again.
            m_groupIndex.clear();
            return BaWFFindGroup(m_groups, name);
        }
        m_groupIndexWrites = writes;
    }
    // A hit of the index is checked against the group's name as it is now. A miss is sure:
    // every write through a name field since the index was built has been counted, and the
    // document's own renames move their entries, so no group can have come to this name
    // unseen. (Scanning on a miss would make each new name an adder looks up cost the whole
    // list.)
    for (int p = m_groupIndex.first(nameHash(name)); p != -1; p = m_groupIndex.next(p))
        if (m_groups[std::size_t(p)]->name == name) return m_groups[std::size_t(p)];
    return nullptr;
}

void BaWFObj::renameGroup(BaWFGroup* group, const BtStr& name) {
    const std::uint64_t before = nameHash(group->name);
    int position = -1;
    for (int p = m_groupIndex.first(before); p != -1 && position < 0; p = m_groupIndex.next(p))
        if (m_groups[std::size_t(p)] == group) position = p;
    if (position >= 0) {
        // Through the plain string: the index is moved here, and the group is in no other
        // document's, so no other document need rebuild.
        static_cast<BtStr&>(group->name) = name;
        try {
            if (m_groupIndex.rehash(position, before, nameHash(name))) return;
        } catch (const std::bad_alloc&) {
            // No room to move it: built anew by the next findGroup, as below.
        }
        m_groupIndex.clear();
        m_groupIndexWrites = BaWFGroupNameWrites.load(std::memory_order_relaxed) - 1;
        return;
    }
    // Not where its name says (renamed behind the index's back) or not of this document:
    // through the field, which every document's index notices; this one is built anew by
    // the next findGroup (which also copes with no memory for it).
    group->name = name;
    if (std::find(m_groups.begin(), m_groups.end(), group) == m_groups.end()) return;
    m_groupIndex.clear();
    m_groupIndexWrites = BaWFGroupNameWrites.load(std::memory_order_relaxed) - 1;
}

bool BaWFObj::isEmpty() const {
    if (!m_vertices.coords.empty() || !m_texVertices.coords.empty() || !m_normals.coords.empty() ||
        !paramVertices.empty() || !m_elements.empty() || !surfaces.empty() || !bezierCurves.empty() ||
        !bsplineCurves.empty())
        return false;
    if (m_groups.empty()) return true;
    return m_groups.size() == 1 && m_groups[0]->name == kUngrouped;
}

void BaWFObj::scale(float factor) {
    if (factor == 1.0f) return;
    for (BaWFCoord& c : m_vertices.coords) {
        c.x *= factor;
        c.y *= factor;
        c.z *= factor;
    }
}

int BaWFObj::countOf(std::size_t i) const {
    const ElementRecord& r = m_elements[i];
    const std::size_t end = i + 1 < m_elements.size() ? m_elements[i + 1].first : m_indices.size();
    const std::size_t stored = end - r.first;
    switch (int(r.hasTex()) + int(r.hasNormal())) {
        case 0:
            return int(stored);
        case 1:
            return int(stored / 2);
        default:
            return int(stored / 3);
    }
}

BaWFElementView BaWFObj::elementView(int i) const {
    const ElementRecord& r = m_elements[i];
    const Style& style = m_styles[std::size_t(r.style())];
    const int count = countOf(std::size_t(i));
    const int* v = m_indices.data() + r.first;
    const int* t = r.hasTex() ? v + count : nullptr;
    const int* n = r.hasNormal() ? v + count * (r.hasTex() ? 2 : 1) : nullptr;
    return BaWFElementView{r.kind(), count, v, t, n, style.material < 0 ? kNullStr : m_materials[style.material],
                           m_groupLists[style.groupList]};
}

BaWFElement BaWFObj::element(int i) const {
    const BaWFElementView v = elementView(i);
    BaWFElement e;
    e.kind = v.kind;
    e.material = v.material;
    e.count = v.count;
    e.vertexIndices.assign(v.vertexIndices, v.vertexIndices + v.count);
    if (v.texIndices) e.texIndices.assign(v.texIndices, v.texIndices + v.count);
    if (v.normalIndices) e.normalIndices.assign(v.normalIndices, v.normalIndices + v.count);
    e.groups = v.groups;
    return e;
}

int BaWFObj::internGroupList(const BaWFGroupList& list) {
    auto it = m_groupListIds.find(list);
    if (it != m_groupListIds.end()) return it->second;
    const int id = int(m_groupLists.size());
    m_groupLists.push_back(list);
    m_groupListIds.emplace(list, id);
    return id;
}

int BaWFObj::internMaterial(const BtStr& name) {
    if (name.isNull()) return -1;
    auto it = m_materialIds.find(name);
    if (it != m_materialIds.end()) return it->second;
    const int id = int(m_materials.size());
    m_materials.push_back(name);
    m_materialIds.emplace(name, id);
    return id;
}

int BaWFObj::internStyle(int materialId, int groupListId) {
    if (m_lastStyle >= 0) {
        const Style& last = m_styles[std::size_t(m_lastStyle)];
        if (last.material == materialId && last.groupList == groupListId) return m_lastStyle;
    }
    const std::uint64_t key = std::uint64_t(std::uint32_t(materialId)) << 32 | std::uint32_t(groupListId);
    auto it = m_styleIds.find(key);
    if (it == m_styleIds.end()) {
        // The id shares its word with the element's kind and flags: beyond that many pairs
        // the input is refused like an allocation that failed.
        if (m_styles.size() > ElementRecord::kStyleMask) throw std::bad_alloc();
        m_styles.push_back(Style{materialId, groupListId});
        it = m_styleIds.emplace(key, int(m_styles.size() - 1)).first;
    }
    m_lastStyle = it->second;
    return m_lastStyle;
}

void BaWFObj::appendVertex(const BaWFCoord& c, int groupListId) {
    m_vertices.append(c, groupListId);
}

void BaWFObj::growElements(std::size_t elements, std::size_t indices) {
    if (indices > 0xffffffffu - m_indices.size()) throw std::bad_alloc();
    m_elements.reserve(m_elements.size() + elements);
    m_indices.reserve(m_indices.size() + indices);
    // Both reserved: neither resize can fail now.
    m_elements.resize(m_elements.size() + elements);
    m_indices.resize(m_indices.size() + indices);
}

void BaWFObj::appendElement(int kind, std::span<const int> vertexIndices, std::span<const int> texIndices,
                            std::span<const int> normalIndices, int materialId, int groupListId) {
    // The packed record limits a document to 2^32 stored indices and an element to
    // maxReferences() references; beyond that the input is refused like an allocation
    // that failed.
    const std::size_t n = vertexIndices.size();
    const std::size_t total = n * (1 + (texIndices.empty() ? 0 : 1) + (normalIndices.empty() ? 0 : 1));
    if (n > std::size_t(maxReferences()) || m_indices.size() + total > 0xffffffffu) throw std::bad_alloc();
    ElementRecord r;
    r.first = std::uint32_t(m_indices.size());
    r.packed = std::uint32_t(internStyle(materialId, groupListId)) | (texIndices.empty() ? 0u : ElementRecord::kTex) |
               (normalIndices.empty() ? 0u : ElementRecord::kNormal) | (storedKind(kind) << 30);
    // Indices first: when a growth fails, no record points past them.
    try {
        m_indices.append(vertexIndices.data(), n);
        if (!texIndices.empty()) m_indices.append(texIndices.data(), n);
        if (!normalIndices.empty()) m_indices.append(normalIndices.data(), n);
        m_elements.push_back(r);
    } catch (...) {
        m_indices.resize(std::size_t(r.first));
        throw;
    }
}
