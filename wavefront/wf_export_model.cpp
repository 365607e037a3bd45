// Model data to OBJ document and MTL library.
#include "wavefront/wf_export_model.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "modeldata/localize_geometry.h"
#include "toolkit/message_list.h"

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

template <class List, class F>
void forEachElement(const List& list, F&& f) {
    for (uint64_t i = 0; i < list.count && i < list.slots.size(); ++i)
        if (list.slots[i]) f(*list.slots[i]);
}

bool bodyNamesMissingMaterial(const BaWFExportState& st, const BaBody& b) {
    bool missing = false;
    auto test = [&](const auto& e) {
        if (!missing && st.entryOf(e.materialId) < 0) missing = true;
    };
    forEachElement(b.polygonList, test);
    forEachElement(b.texturedPolygonList, test);
    forEachElement(b.tmeshList, test);
    forEachElement(b.texturedTMeshList, test);
    return missing;
}

inline BtPoint toGlobal(const BtPoint& p, const BtCoordSystem& g) {
    return BtPoint(p.x * g.m[0][0] + p.y * g.m[1][0] + p.z * g.m[2][0] + g.m[3][0],
                   p.x * g.m[0][1] + p.y * g.m[1][1] + p.z * g.m[2][1] + g.m[3][1],
                   p.x * g.m[0][2] + p.y * g.m[1][2] + p.z * g.m[2][2] + g.m[3][2]);
}

}  // namespace

// ---- triangle walker

void BaTMeshTriangleWalker::next(int out[3]) {
    out[0] = m_slots[0];
    out[1] = m_slots[1];
    out[2] = m_next;
    const BtDArray<int>& flags = m_mesh->swapFlags;
    if (m_next < flags.count && flags.data[m_next] != 0) m_parity = 1 - m_parity;
    m_slots[m_parity] = m_next;
    m_parity = 1 - m_parity;
    ++m_next;
}

// ---- position index

std::uint64_t BaWFPositionIndex::hashOf(const BtPoint& p) const {
    float c[3] = {plainZero(p.x), plainZero(p.y), plainZero(p.z)};
    std::uint32_t b[3];
    std::memcpy(b, c, sizeof b);
    std::uint64_t h = (std::uint64_t(b[0]) << 32 | b[1]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 31) ^ (std::uint64_t(b[2]) * 0xC2B2AE3D27D4EB4Full);
    return h ^ (h >> 29);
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
    if (it != entryById.end() && it->first == materialId) return it->second;
    return defaultEntry;
}

int BaWFExportVertexIndex(BaWFExportState& state, const BtPoint& global) {
    int index = state.vertices.find(global);
    if (index != 0) return index;
    const float s = state.scale;
    state.doc->appendVertex(BaWFCoord{global.x * s, global.y * s, global.z * s}, 0);
    index = state.doc->vertexCount();
    state.vertices.set(global, index);
    return index;
}

int BaWFExportTexCoordIndex(BaWFExportState& state, const BaTextureCoords& coords) {
    int index = state.texCoords.find(coords.u, coords.v);
    if (index != 0) return index;
    state.doc->appendTexVertex(BaWFCoord{coords.u, coords.v, 0.0f});
    index = state.doc->texVertexCount();
    state.texCoords.set(coords.u, coords.v, index);
    return index;
}

void BaWFExportBody(BaWFExportState& state, const BaBody& body, BaWFGroup* group, const BtCoordSystem& global) {
    BaWFObj& doc = *state.doc;
    // Group list and material name of each material entry, made at the first element.
    std::vector<int> listIds(state.materials.size(), -1);
    int bareListId = -1;
    std::vector<int> v, t;
    int materialNameId = -1, listId = 0;
    auto target = [&](int materialId) {
        const int e = state.entryOf(materialId);
        if (e < 0) {
            if (bareListId < 0) bareListId = doc.internGroupList(BaWFGroupList{group});
            materialNameId = -1;
            listId = bareListId;
            return;
        }
        BaWFExportMaterial& m = state.materials[static_cast<size_t>(e)];
        if (m.nameId == -2) {
            m.nameId = doc.internMaterial(m.group->name);
            doc.addMaterialName(m.group->name);
        }
        if (listIds[static_cast<size_t>(e)] < 0)
            listIds[static_cast<size_t>(e)] = doc.internGroupList(BaWFGroupList{group, m.group});
        materialNameId = m.nameId;
        listId = listIds[static_cast<size_t>(e)];
    };
    auto face = [&]() { doc.appendElement(2, v, t, {}, materialNameId, listId); };

    // A polygon without corners is left out: a bare "f" line would not read back.
    forEachElement(body.polygonList, [&](const BaPolygon& p) {
        if (p.vertices.count == 0) return;
        target(p.materialId);
        v.clear();
        t.clear();
        for (int i = 0; i < p.vertices.count; ++i)
            v.push_back(BaWFExportVertexIndex(state, toGlobal(p.vertices.data[i], global)));
        face();
    });
    forEachElement(body.texturedPolygonList, [&](const BaTexturedPolygon& p) {
        if (p.vertices.count == 0) return;
        target(p.materialId);
        v.clear();
        t.clear();
        // Coordinates that do not cover every vertex are left out rather than read past.
        const bool textured = p.textureCoords.count >= p.vertices.count;
        for (int i = 0; i < p.vertices.count; ++i) {
            v.push_back(BaWFExportVertexIndex(state, toGlobal(p.vertices.data[i], global)));
            if (textured) t.push_back(BaWFExportTexCoordIndex(state, p.textureCoords.data[i]));
        }
        face();
    });
    auto meshFaces = [&](const BaTMesh& mesh, const BaTextureCoords* coords) {
        target(mesh.materialId);
        BaTMeshTriangleWalker walker(&mesh);
        int tri[3];
        while (walker.hasNext()) {
            walker.next(tri);
            v.clear();
            t.clear();
            for (int k : tri) {
                v.push_back(BaWFExportVertexIndex(state, toGlobal(mesh.vertices.data[k], global)));
                if (coords) t.push_back(BaWFExportTexCoordIndex(state, coords[k]));
            }
            face();
        }
    };
    forEachElement(body.tmeshList, [&](const BaTMesh& m) { meshFaces(m, nullptr); });
    forEachElement(body.texturedTMeshList, [&](const BaTexturedTMesh& m) { meshFaces(m, m.coords.get()); });
}

void BaWFMaterialFromMaterial(BaWFMaterial& out, const BaMaterial& in) {
    out.name = in.name;
    for (BtListIterator<Ba_MatAttr*> it(in.attributes); !it.atEnd(); ++it) {
        const Ba_MatAttr* a = *it;
        if (!a) continue;
        auto rgb = [a]() {
            const auto* c = static_cast<const Ba_MatRGBAttr*>(a);
            return BtFColor(c->red, c->green, c->blue, 1.0f);
        };
        switch (a->kind) {
            case Ba_MatAttr::Ambient:
                out.ambient = rgb();
                break;
            case Ba_MatAttr::Diffuse:
                out.diffuse = rgb();
                break;
            case Ba_MatAttr::Specular:
                out.specular = rgb();
                break;
            case Ba_MatAttr::Shininess:
                out.shininess = static_cast<const Ba_MatFAttr*>(a)->value;
                break;
            case Ba_MatAttr::Alpha:
                out.dissolve = static_cast<const Ba_MatFAttr*>(a)->value;
                break;
            default:
                break;  // emission has no MTL counterpart here
        }
    }
}

void BaWFAddExportMaterials(BaWFMaterialLib& library, const std::vector<BaWFExportMaterial>& materials) {
    for (const BaWFExportMaterial& m : materials) {
        BaWFMaterial out;
        BaWFMaterialFromMaterial(out, *m.material);
        out.name = m.group->name;
        library.add(out);
    }
}

void BaWFRenameMaterialGroups(BaWFObj& doc, const std::vector<BaWFExportMaterial>& materials) {
    for (const BaWFExportMaterial& m : materials) {
        const BtStr name = m.material->name.isNull() ? BtStr("") : m.material->name;
        if (doc.findGroup(name)) continue;
        if (m.group->name == materialGroupName(name)) m.group->name = name;
    }
}

void BaWFExportModel(BaWFObjFile& file, const BaModelData& model, int bodyId, float scale) {
    try {
        BaWFExportState st;
        st.doc = &file;
        st.scale = scale;
        for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it) {
            const BaMaterial* m = *it;
            if (!m) continue;
            const int entry = static_cast<int>(st.materials.size());
            st.materials.push_back(BaWFExportMaterial{m, file.addGroup(materialGroupName(m->name))});
            if (!st.materials.back().group) throw std::bad_alloc();
            st.entryById.emplace_back(m->id, entry);
        }
        // Stable: among materials of one id the first in list order owns it.
        std::stable_sort(st.entryById.begin(), st.entryById.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        st.entryById.erase(std::unique(st.entryById.begin(), st.entryById.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           st.entryById.end());

        std::vector<const BaBody*> order;
        collectExportBodies(model, bodyId, order);

        // Elements whose material id the model lacks go to the model's "default_material",
        // or to a default material of the export's own, entered once.
        bool missing = false;
        for (const BaBody* b : order)
            if (!missing && bodyNamesMissingMaterial(st, *b)) missing = true;
        if (missing) {
            for (size_t i = 0; i < st.materials.size() && st.defaultEntry < 0; ++i)
                if (st.materials[i].material->name == kDefaultMaterialName) st.defaultEntry = static_cast<int>(i);
            if (st.defaultEntry < 0) {
                st.defaultMaterial.setDefaults(0);
                st.defaultEntry = static_cast<int>(st.materials.size());
                st.materials.push_back(
                    BaWFExportMaterial{&st.defaultMaterial, file.addGroup(materialGroupName(kDefaultMaterialName))});
                if (!st.materials.back().group) throw std::bad_alloc();
            }
        }

        // Every body group before any face, so that the material groups take their final
        // names first and faces and library entries name them alike.
        std::vector<BaWFGroup*> bodyGroups;
        bodyGroups.reserve(order.size());
        for (const BaBody* b : order) {
            bodyGroups.push_back(file.addGroup(b->name()));
            if (!bodyGroups.back()) throw std::bad_alloc();
        }
        BaWFRenameMaterialGroups(file, st.materials);

        // The model keeps vertices in body coordinates; the file holds them global.
        BtDArray<BtCoordSystem> globals;
        globals.setCount(model.bodies.count, BtCoordSystem::identity);
        if (model.bodies.count > 0 && model.bodies.data[0]) {
            BaComputeRestGlobals(globals, model, 0);
        } else {
            for (const BaBody* b : order)
                if (b->parentId() <= 0) BaComputeRestGlobals(globals, model, b->id());
        }
        for (size_t i = 0; i < order.size(); ++i)
            BaWFExportBody(st, *order[i], bodyGroups[i], globals.data[order[i]->id()]);

        BaWFAddExportMaterials(file.library, st.materials);
    } catch (const std::bad_alloc&) {
        BtError("Memory allocation error.");
    }
}
