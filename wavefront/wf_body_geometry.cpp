// The body geometry builder and the import of OBJ faces.
#include "wavefront/wf_body_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "modeldata/md_list_walk.h"
#include "wavefront/wf_import_material.h"

// ---- texture coordinate pairs

std::uint64_t BaWFTexPairIndex::keyOf(float u, float v) {
    // Exact comparison, as floats compare: -0 is 0.
    if (u == 0.0f) u = 0.0f;
    if (v == 0.0f) v = 0.0f;
    std::uint32_t a, b;
    std::memcpy(&a, &u, 4);
    std::memcpy(&b, &v, 4);
    return (std::uint64_t(a) << 32) | b;
}

std::size_t BaWFTexPairIndex::slotOf(std::uint64_t key) const {
    std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return std::size_t(h) & (m_slots.size() - 1);
}

int BaWFTexPairIndex::find(float u, float v) const {
    if (m_slots.empty()) return 0;
    const std::uint64_t key = keyOf(u, v);
    for (std::size_t i = slotOf(key);; i = (i + 1) & (m_slots.size() - 1)) {
        const Slot& s = m_slots[i];
        if (s.index == 0) return 0;
        if (s.key == key) return s.index;
    }
}

void BaWFTexPairIndex::grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& s : old) {
        if (s.index == 0) continue;
        std::size_t i = slotOf(s.key);
        while (m_slots[i].index != 0) i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = s;
    }
}

void BaWFTexPairIndex::set(float u, float v, int index) {
    if ((m_used + 1) * 2 > m_slots.size()) grow();
    const std::uint64_t key = keyOf(u, v);
    std::size_t i = slotOf(key);
    while (m_slots[i].index != 0 && m_slots[i].key != key) i = (i + 1) & (m_slots.size() - 1);
    if (m_slots[i].index == 0) ++m_used;
    m_slots[i].key = key;
    m_slots[i].index = index;
}

// ---- the builder

BaWFBodyGeometryBuilder::BaWFBodyGeometryBuilder(const BtStr& body, BaMDModel& description, BtMessageList& list)
    : m_body(body), m_description(&description) {
    BtDoubleLinkedList found;
    description.findGeometries(found, body);
    if (found.count > 0) m_geometry = static_cast<BaMDGeometry*>(found[0]);

    // The set the body's geometry already names is extended under that name; only a body
    // without one gets the conventional name.
    m_setName = m_geometry && !m_geometry->vertices.isNull() ? m_geometry->vertices : BaMDVerticesName(body);
    m_set = description.findVertices(m_setName);
    if (m_geometry && !m_geometry->vertices.isNull() && !m_set) {
        list.addError(
            "The geometry of body '%s' names the vertex set '%s', which does not exist; nothing is added to it.",
            body.c_str(), m_setName.c_str());
        m_usable = false;
        return;
    }
    // Positions already there stay first, also those of a set no geometry names yet: new
    // ones are appended after them.

    if (!m_geometry) return;
    BaMDForEachLive<BaMDMaterialGroup>(m_geometry->materialGroups, [&](BaMDMaterialGroup* group) {
        if (group && !group->material.isNull()) m_groups[group->material] = group;
    });
    const BtDArray<BaTextureCoords>& coords = m_geometry->textureCoordinates;
    for (int i = 0; i < coords.count; ++i) m_texIndex.set(coords.data[i].u, coords.data[i].v, i + 1);
}

BaMDVertices* BaWFBodyGeometryBuilder::vertexSet(bool create) {
    if (m_set) return m_set;
    // Another builder of the same set may have made it since this one was built.
    m_set = m_description->findVertices(m_setName);
    if (!m_set && create) {
        BaMDVertices record;
        record.name = m_setName;
        m_set = m_description->addVertices(record);
    }
    return m_set;
}

std::vector<BtPoint> BaWFBodyGeometryBuilder::points() const {
    const BaMDVertices* set = m_set ? m_set : m_description->findVertices(m_setName);
    if (!set) return {};
    return std::vector<BtPoint>(set->coordinates.data, set->coordinates.data + set->coordinates.count);
}

int BaWFBodyGeometryBuilder::pointCount() const {
    const BaMDVertices* set = m_set ? m_set : m_description->findVertices(m_setName);
    return set ? set->coordinates.count : 0;
}

BtPoint BaWFBodyGeometryBuilder::point(int i) const {
    const BaMDVertices* set = m_set ? m_set : m_description->findVertices(m_setName);
    return set && i >= 0 && i < set->coordinates.count ? set->coordinates.data[i] : BtPoint();
}

std::vector<BaTextureCoords> BaWFBodyGeometryBuilder::textureCoords() const {
    if (!m_geometry) return {};
    const BtDArray<BaTextureCoords>& coords = m_geometry->textureCoordinates;
    return std::vector<BaTextureCoords>(coords.data, coords.data + coords.count);
}

int BaWFBodyGeometryBuilder::texCoordCount() const {
    return m_geometry ? m_geometry->textureCoordinates.count : 0;
}

BaMDGeometry* BaWFBodyGeometryBuilder::addGeometry() {
    BaMDGeometry record;
    record.body = m_body;
    return m_description->addGeometry(record);
}

BaMDMaterialGroup* BaWFBodyGeometryBuilder::materialGroup(const BtStr& materialIn) {
    // A copy: the name may be one held by a material group of the geometry, which the
    // addition below may move.
    const BtStr material = materialIn;
    if (!m_geometry) m_geometry = addGeometry();
    auto it = m_groups.find(material);
    if (it != m_groups.end()) return it->second;
    BaMDMaterialGroup record;
    record.material = material;
    record.lineWidth = 1;
    BaMDMaterialGroup* stored = m_geometry->addMaterialGroup(record);
    m_groups[material] = stored;
    return stored;
}

int BaWFBodyGeometryBuilder::addVertex(const BtPoint& positionIn) {
    // A copy: the position may be one of the set's, which the growth moves.
    const BtPoint position = positionIn;
    BaMDVertices* set = vertexSet(true);
    if (!set) return 0;
    // Appended to the set itself, so that the index is the set's own whichever builders
    // extend it at the same time.
    set->coordinates.append(position);
    return set->coordinates.count;
}

std::map<int, int> BaWFBodyGeometryBuilder::vertexIndex() const {
    std::map<int, int> out;
    for (std::size_t i = 0; i < m_objToBody.size(); ++i)
        if (m_objToBody[i] != 0) out.emplace_hint(out.end(), m_objBase + int(i), m_objToBody[i]);
    for (const auto& [objIndex, body] : m_objOutside) out.emplace(objIndex, body);
    return out;
}

int BaWFBodyGeometryBuilder::bodyVertexOfObjIndex(int objIndex) const {
    const long long at = (long long)objIndex - m_objBase;
    if (at >= 0 && at < (long long)m_objToBody.size() && m_objToBody[std::size_t(at)] != 0)
        return m_objToBody[std::size_t(at)];
    const auto it = m_objOutside.find(objIndex);
    return it != m_objOutside.end() ? it->second : 0;
}

int& BaWFBodyGeometryBuilder::objSlot(int objIndex, int limit) {
    const long long end = (long long)m_objBase + (long long)m_objToBody.size();
    if (m_objToBody.empty() || objIndex < m_objBase || objIndex >= end) {
        // Grow the window to take the index, at least doubling, never past 1 … limit.
        const long long size = std::max<long long>((long long)m_objToBody.size(), 1024);
        long long lo = m_objToBody.empty() ? objIndex : m_objBase;
        long long hi = m_objToBody.empty() ? objIndex + size : end;
        if (objIndex < lo) lo = std::min<long long>(objIndex, hi - 2 * size);
        if (objIndex >= hi) hi = std::max<long long>(objIndex + 1, lo + 2 * size);
        lo = std::max<long long>(lo, 1);
        hi = std::min<long long>(hi, (long long)limit + 1);
        // The limit is the current document's: one that shrank since must not cut off
        // entries the window already holds.
        if (!m_objToBody.empty()) {
            lo = std::min<long long>(lo, m_objBase);
            hi = std::max<long long>(hi, end);
        }
        std::vector<int> table(std::size_t(hi - lo), 0);
        for (std::size_t i = 0; i < m_objToBody.size(); ++i) table[std::size_t(m_objBase - lo) + i] = m_objToBody[i];
        m_objToBody.swap(table);
        m_objBase = int(lo);
    }
    return m_objToBody[std::size_t(objIndex - m_objBase)];
}

int BaWFBodyGeometryBuilder::vertexOfObjIndex(int objIndex, int limit, const BtPoint& position) {
    if (const int found = bodyVertexOfObjIndex(objIndex)) return found;
    if (objIndex < 1 || objIndex > limit) {
        // Outside the document's vertices the flat window would have to span the gap (or
        // could not hold the index at all): such indices are kept aside.
        const int body = addVertex(position);
        m_objOutside.emplace(objIndex, body);
        return body;
    }
    int& slot = objSlot(objIndex, limit);
    if (slot == 0) slot = addVertex(position);
    return slot;
}

int BaWFBodyGeometryBuilder::texCoordIndex(float u, float v) {
    // The geometry's coordinates only grow while the builder lives: a pair found stays
    // where it was entered.
    if (const int found = m_texIndex.find(u, v)) return found;
    if (!m_geometry) m_geometry = addGeometry();
    if (!m_geometry) return 0;
    // Appended to the geometry itself, as positions are to the set: another builder of the
    // body appends to the same list.
    BtDArray<BaTextureCoords>& coords = m_geometry->textureCoordinates;
    coords.append(BaTextureCoords(u, v));
    const int index = coords.count;
    m_texIndex.set(u, v, index);
    return index;
}

void BaWFBodyGeometryBuilder::flush() {
    if (!m_usable) return;
    const BaMDVertices* found = vertexSet(false);
    const bool points = found && found->coordinates.count > 0;
    const bool coords = m_geometry && m_geometry->textureCoordinates.count > 0;
    if (!points && !coords) return;
    vertexSet(true);
    if (m_geometry) m_geometry->vertices = m_setName;
}

// ---- faces

BtStr BaModelDataMaterialName(const BaModelData& model, int id) {
    const BaMaterial* material = model.findMaterial(id);
    return material ? material->name : BtStr();
}

BaMDMaterialGroup* BaWFElementMaterialGroup(BaModelData& model, BaWFBodyGeometryBuilder& builder,
                                            const BaWFObjFile& file, const BtStr& material) {
    // Faces come in long runs of one material: the look-up through the model's and the
    // library's lists is done once per run.
    BaWFBodyGeometryBuilder::MaterialCache& cache = builder.materialCache;
    const bool same =
        cache.valid && cache.library == &file.library && cache.model == &model &&
        cache.libraryCount == file.library.count() && cache.modelCount == model.materials.count &&
        ((cache.name.rep() == material.rep() && cache.name.offset() == material.offset()) || cache.name == material);
    // The cache is a public field: a group a caller took from it is looked up again.
    if (same && cache.group) return cache.group;
    BaWFImportTarget target{&model, &builder.description(), builder.materialLookup};
    const int id = target.materialId(file, material);
    cache.name = material;
    cache.library = &file.library;
    cache.model = &model;
    BtStr name;
    if (builder.materialLookup && builder.materialLookup->serves(&model)) {
        if (const BaMaterial* found = builder.materialLookup->modelMaterial(id)) name = found->name;
    } else {
        name = BaModelDataMaterialName(model, id);
    }
    cache.group = builder.materialGroup(name);
    cache.libraryCount = file.library.count();
    cache.modelCount = model.materials.count;
    cache.valid = true;
    return cache.group;
}

namespace {

void reportDuplicate(const BaWFObjFile& file, const BaWFElementView& face, int removedAt) {
    const BaWFCoord& c = file.vertexCoord(face.vertexIndices[removedAt] - 1);
    BtStr text;
    text.format(
        "Duplicate vertex position of %g,%g,%g removed from polygon.  Offending OBJ (f)ace element has these vertex "
        "indices: ",
        double(c.x), double(c.y), double(c.z));
    // Every index, however long the face: appended, never cut to a format buffer.
    std::string indices;
    indices.reserve(std::size_t(face.count) * 8);
    char buf[16];
    for (int i = 0; i < face.count; ++i) {
        const auto r = std::to_chars(buf, buf + sizeof buf, face.vertexIndices[i]);
        indices.append(buf, r.ptr);
        indices.push_back(' ');
    }
    indices.push_back('\n');
    text.append(indices.c_str());
    BtWarning(text);
}

// True when n ints from p overlap the storage of one of the builder's scratch vectors.
template <class V>
bool overlapsStorage(const int* p, int n, const V& v) {
    if (!p || n <= 0 || v.capacity() == 0) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const auto end = begin + v.capacity() * sizeof(v[0]);
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    const auto to = from + std::size_t(n) * sizeof(int);
    return from < end && begin < to;
}

bool viewInScratch(const int* p, int n, const BaWFBodyGeometryBuilder& b) {
    return overlapsStorage(p, n, b.facePoints) || overlapsStorage(p, n, b.faceKept) ||
           overlapsStorage(p, n, b.faceIndices) || overlapsStorage(p, n, b.faceTexIndices);
}

}  // namespace

void BaWFImportFace(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                    const BaWFElementView& face, bool removeDuplicatePositions, bool reportRemovals) {
    BaWFBodyGeometryBuilder* builder = context.builder;
    if (!builder || !builder->usable()) return;
    const int n = face.count;
    // The view may show indices kept in the builder's public scratch, which the import
    // clears and refills before it is done reading them: those are read from a copy.
    if (viewInScratch(face.vertexIndices, n, *builder) || viewInScratch(face.texIndices, n, *builder)) {
        const std::vector<int> vertices(face.vertexIndices, face.vertexIndices + n);
        std::vector<int> tex;
        if (face.texIndices) tex.assign(face.texIndices, face.texIndices + n);
        const BaWFElementView copy{face.kind,         n,           vertices.data(), face.texIndices ? tex.data() : nullptr,
                                   face.normalIndices, face.material, face.groups};
        BaWFImportFace(model, context, file, copy, removeDuplicatePositions, reportRemovals);
        return;
    }
    const int limit = file.vertexCount();
    for (int i = 0; i < n; ++i) {
        const int v = face.vertexIndices[i];
        if (v < 1 || v > limit) {
            BtWarning("A face names vertex %d, which the OBJ file does not have; the face is skipped.", v);
            return;
        }
    }

    std::vector<BtPoint>& points = builder->facePoints;
    std::vector<int>& kept = builder->faceKept;
    points.resize(std::size_t(n));
    kept.clear();
    for (int i = 0; i < n; ++i) {
        const BaWFCoord& c = file.vertexCoord(face.vertexIndices[i] - 1);
        BtPoint p(c.x * context.scale, c.y * context.scale, c.z * context.scale);
        if (context.transformToBody && context.frame)
            BtTransformPoint(&points[std::size_t(i)], p, *context.frame);
        else
            points[std::size_t(i)] = p;
        // A finite coordinate times the unit scale (or through the frame) may overflow.
        const BtPoint& q = points[std::size_t(i)];
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
            BtWarning("A face has a vertex position that is not a finite number once scaled; the face is skipped.");
            return;
        }
    }

    if (removeDuplicatePositions) {
        int firstRemoved = -1;
        for (int i = 0; i < n; ++i) {
            if (!kept.empty() && points[std::size_t(i)] == points[std::size_t(kept.back())]) {
                if (firstRemoved < 0) firstRemoved = i;
                continue;
            }
            kept.push_back(i);
        }
        if (!kept.empty() && points[std::size_t(kept.back())] == points[std::size_t(kept.front())]) {
            if (firstRemoved < 0 || kept.back() < firstRemoved) firstRemoved = kept.back();
            kept.pop_back();
        }
        if (firstRemoved >= 0 && reportRemovals) reportDuplicate(file, face, firstRemoved);
    } else {
        for (int i = 0; i < n; ++i) kept.push_back(i);
    }
    if (kept.size() <= 2) {
        if (reportRemovals) BtWarning("Degenerate polygon removed.");
        return;
    }

    BaMDMaterialGroup* group = BaWFElementMaterialGroup(model, *builder, file, face.material);

    bool textured = face.texIndices != nullptr && n > 0;
    const int texLimit = file.texVertexCount();
    for (int i = 0; textured && i < n; ++i)
        if (face.texIndices[i] < 1 || face.texIndices[i] > texLimit) textured = false;

    if (textured) {
        std::vector<BaMDTVertexIndex>& pairs = builder->faceTexIndices;
        pairs.clear();
        for (int p : kept) {
            const BaWFCoord& uv = file.texVertexCoord(face.texIndices[p] - 1);
            const int t = builder->texCoordIndex(uv.x, uv.y);
            const int b = builder->vertexOfObjIndex(face.vertexIndices[p], limit, points[std::size_t(p)]);
            pairs.emplace_back(b, t);
        }
        group->texturedPolygons.append(pairs.data(), int(pairs.size()));
    } else {
        std::vector<int>& indices = builder->faceIndices;
        indices.clear();
        for (int p : kept)
            indices.push_back(builder->vertexOfObjIndex(face.vertexIndices[p], limit, points[std::size_t(p)]));
        group->polygons.append(indices.data(), int(indices.size()));
    }
}

void BaWFImportFace(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                    const BaWFElement& face, bool removeDuplicatePositions, bool reportRemovals) {
    const int n = int(face.vertexIndices.size());
    const bool hasTex = !face.texIndices.empty() && int(face.texIndices.size()) == n;
    const bool hasNormal = !face.normalIndices.empty() && int(face.normalIndices.size()) == n;
    const BaWFElementView view{face.kind,
                               n,
                               face.vertexIndices.data(),
                               hasTex ? face.texIndices.data() : nullptr,
                               hasNormal ? face.normalIndices.data() : nullptr,
                               face.material,
                               face.groups};
    BaWFImportFace(model, context, file, view, removeDuplicatePositions, reportRemovals);
}
