// Model description to model data: header, slider groups, materials and bodies
// (convertHeaderTo), then every GEOMETRY with its VERTICES record (convertGeometryTo).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "modeldata/bone_material.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// First entry by name, with `BtStr` equality: a null name matches only a null name.
template <class T>
class NameIndex {
public:
    void addFirst(const BtStr& name, T* value) {
        if (name.isNull()) {
            if (!m_null) m_null = value;
            return;
        }
        m_byName.insert(std::string_view(name.c_str(), static_cast<size_t>(name.length())), value);
    }
    T* find(const BtStr& name) const {
        if (name.isNull()) return m_null;
        T* const* found = m_byName.find(std::string_view(name.c_str(), static_cast<size_t>(name.length())));
        return found ? *found : nullptr;
    }
    void reserve(std::size_t names) { m_byName.reserve(names); }
    void prefetch(const BtStr& name) const {
        if (!name.isNull()) m_byName.prefetch(std::string_view(name.c_str(), static_cast<size_t>(name.length())));
    }

private:
    BtFlatNameMap<T*> m_byName;
    T* m_null = nullptr;
};

// The effects of one vertex set's vertices, flat: vertex k (0-based) owns
// effects[begin[k]] up to effects[begin[k+1]], flex effects before blend effects, each in
// the order of the record's lists.
struct EffectProto {
    int kind;  // Ba_VertexEffect::Flex, Flex2 or Blend
    float weight;
    int bodyId;
    const BaMDBlendVEffects* blend;
    BtPoint offset;
};

struct VertexEffects {
    std::vector<int> begin;
    std::vector<EffectProto> effects;
};

BaBody* bodyAt(const BaModelData& md, int id) {
    return id >= 0 && id < md.bodies.count ? md.bodies.data[id] : nullptr;
}

template <class Fn>
void forEachLive(const BtDoubleLinkedList& list, Fn fn) {
    int limit = list.count;
    for (BtDLListNode* n = list.head; n && limit > 0; n = n->next) {
        if (n->deleted) continue;
        --limit;
        fn(n->data);
    }
}

class GeometryConverter {
public:
    static constexpr int kAhead = 8;

    GeometryConverter(const BaMDModel& model, BaModelData& md) : m_model(model), m_md(md) {
        m_bodies.reserve(static_cast<std::size_t>(md.bodies.count));
        m_vertexSets.reserve(static_cast<std::size_t>(model.vertexSets.count));
        for (int i = 0; i < md.bodies.count; ++i) {
            if (i + kAhead < md.bodies.count && md.bodies.data[i + kAhead])
                m_bodies.prefetch(md.bodies.data[i + kAhead]->name());
            if (md.bodies.data[i]) m_bodies.addFirst(md.bodies.data[i]->name(), md.bodies.data[i]);
        }
        for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it)
            if (*it) m_materials.addFirst((*it)->name, *it);
        for (int i = 0; i < model.vertexSets.count; ++i) {
            const BaMDVertices* set = model.vertexSets.data[i];
            if (!set) continue;
            if (!set->name.isNull())
                m_vertexSets.insert(std::string_view(set->name.c_str(), static_cast<size_t>(set->name.length())), i);
            else if (m_unnamedSet < 0)
                m_unnamedSet = i;
        }
    }

    // Room in the model's element vectors and the bodies' lists for every element the
    // geometries can add, so that they grow once rather than by doubling (each doubling
    // copies the vector and touches fresh memory).
    void reserve(const BaMDModel& model);

    // False after posting an error; warnings do not stop it.
    bool convert(const BaMDGeometry& g, bool bones);
    // Asks for the index slots of the body and vertex set of a geometry a few places after
    // geometry i, so that a walk over the geometries finds them fetched.
    void prefetchAhead(int i) const {
        if (i + kAhead >= m_model.geometries.count) return;
        if (const BaMDGeometry* g = m_model.geometries.data[i + kAhead]) {
            m_bodies.prefetch(g->body);
            if (!g->vertices.isNull())
                m_vertexSets.prefetch(std::string_view(g->vertices.c_str(), static_cast<size_t>(g->vertices.length())));
        }
    }
    // The place in the model's table of the vertex set that convert takes for the
    // geometry (the first of its name; -1 for none).
    int vertexSetIndexOf(const BaMDGeometry& g) const {
        if (g.vertices.isNull()) return m_unnamedSet;
        const int* found =
            m_vertexSets.find(std::string_view(g.vertices.c_str(), static_cast<size_t>(g.vertices.length())));
        return found ? *found : -1;
    }

private:
    const BaMDModel& m_model;
    BaModelData& m_md;
    NameIndex<BaBody> m_bodies;
    NameIndex<BaMaterial> m_materials;
    BtFlatNameMap<int> m_vertexSets;  // the first set of each name, by its place
    int m_unnamedSet = -1;

    // Per geometry.
    const BaMDGeometry* m_g = nullptr;
    const BaBody* m_body = nullptr;
    const BaMDVertices* m_v = nullptr;
    int m_numVertices = 0;
    VertexEffects m_effects;

    // Scratch elements, reused so that an element costs only what the model data stores.
    BaPolygon m_polygon;
    BaTexturedPolygon m_texturedPolygon;
    BaTMesh m_mesh;
    BaTexturedTMesh m_texturedMesh;
    BaLine m_line;
    BtDArray<BaTextureCoords> m_coords;

    bool buildEffects(const BaMDVertices* v);
    bool checkVertex(int k) const;
    bool checkTexCoord(int t) const;
    void buildVertex(BaVertex& out, int k) const;
    bool buildVertices(BtDArray<BaVertex>& out, const int* entries, int n);
    bool buildTextured(BtDArray<BaVertex>& out, BtDArray<BaTextureCoords>& coords, const BaMDTVertexIndex* entries,
                       int n);
    bool convertGroup(const BaMDMaterialGroup& m, const BaMaterial& mat, bool bones);
};

bool GeometryConverter::checkVertex(int k) const {
    if (k >= 1 && k <= m_numVertices) return true;
    BtError("GEOMETRY section of body \"%s\" uses vertex index %d, outside its vertex set of %d vertices.",
            m_g->body.c_str(), k, m_numVertices);
    return false;
}

bool GeometryConverter::checkTexCoord(int t) const {
    if (t >= 1 && t <= m_g->textureCoordinates.count) return true;
    BtError("GEOMETRY section of body \"%s\" uses texture coordinate index %d, outside its %d texture coordinates.",
            m_g->body.c_str(), t, m_g->textureCoordinates.count);
    return false;
}

bool GeometryConverter::buildEffects(const BaMDVertices* v) {
    m_effects.begin.assign(static_cast<size_t>(m_numVertices) + 1, 0);
    m_effects.effects.clear();
    if (!v) return true;

    // Two passes over the effects: count per vertex, then place, so the effects of all
    // vertices share one array.
    bool ok = true;
    // A weight or offset on a vertex the set lacks is dropped, with one warning per kind
    // naming the first such index (as the scene model's loader does).
    bool warned[2] = {false, false};
    auto outside = [&](int kind, int k) {
        if (warned[kind]) return;
        warned[kind] = true;
        BaMDWarnEffectOutsideSet(kind == 0 ? "FLEX" : "BLEND", v->name, k, m_numVertices);
    };
    auto inside = [&](int k) { return k >= 1 && k <= m_numVertices; };
    std::vector<const BaBody*> targets;
    forEachLive(v->effects.flexEffects, [&](void* p) {
        if (!ok || !p) return;
        const auto* f = static_cast<const BaMDFlexVEffects*>(p);
        const BaBody* t = m_bodies.find(f->body);
        if (!t) {
            BtError("A flexible vertex effect on body \"%s\" flexes to a non-existing body \"%s\".",
                    m_body->name().c_str(), f->body.c_str());
            ok = false;
            return;
        }
        targets.push_back(t);
        for (int w = 0; w < f->weights.count; ++w) {
            int k = f->weights.data[w].vertex;
            if (!inside(k))
                outside(0, k);
            else
                ++m_effects.begin[static_cast<size_t>(k)];
        }
    });
    if (!ok) return false;
    forEachLive(v->effects.blendEffects, [&](void* p) {
        if (!ok || !p) return;
        const auto* b = static_cast<const BaMDBlendVEffects*>(p);
        for (int i = 0; i < b->vectors.count; ++i) {
            int k = b->vectors.data[i].vertex;
            if (!inside(k))
                outside(1, k);
            else
                ++m_effects.begin[static_cast<size_t>(k)];
        }
    });
    if (!ok) return false;

    for (int k = 0; k < m_numVertices; ++k) m_effects.begin[k + 1] += m_effects.begin[k];
    m_effects.effects.resize(static_cast<size_t>(m_effects.begin[static_cast<size_t>(m_numVertices)]));
    std::vector<int> next(m_effects.begin.begin(), m_effects.begin.end() - 1);

    size_t target = 0;
    forEachLive(v->effects.flexEffects, [&](void* p) {
        if (!p) return;
        const auto* f = static_cast<const BaMDFlexVEffects*>(p);
        const BaBody* t = targets[target++];
        // Towards the body's parent it is a plain flex effect; towards any other body a
        // flex2 effect that names it.
        bool toParent = t->id() == m_body->parentId();
        for (int w = 0; w < f->weights.count; ++w) {
            if (!inside(f->weights.data[w].vertex)) continue;
            EffectProto e{};
            e.kind = toParent ? Ba_VertexEffect::Flex : Ba_VertexEffect::Flex2;
            e.weight = f->weights.data[w].weight;
            e.bodyId = t->id();
            m_effects.effects[static_cast<size_t>(next[f->weights.data[w].vertex - 1]++)] = e;
        }
    });
    forEachLive(v->effects.blendEffects, [&](void* p) {
        if (!p) return;
        const auto* b = static_cast<const BaMDBlendVEffects*>(p);
        for (int i = 0; i < b->vectors.count; ++i) {
            if (!inside(b->vectors.data[i].vertex)) continue;
            EffectProto e{};
            e.kind = Ba_VertexEffect::Blend;
            e.blend = b;
            e.offset = b->vectors.data[i].offset;
            m_effects.effects[static_cast<size_t>(next[b->vectors.data[i].vertex - 1]++)] = e;
        }
    });
    return true;
}

void GeometryConverter::buildVertex(BaVertex& out, int k) const {
    out.effects.clear();
    const BtPoint& p = m_v->coordinates.data[k - 1];
    out.setPoint(p);
    for (int i = m_effects.begin[static_cast<size_t>(k) - 1]; i < m_effects.begin[static_cast<size_t>(k)]; ++i) {
        const EffectProto& e = m_effects.effects[static_cast<size_t>(i)];
        switch (e.kind) {
            case Ba_VertexEffect::Flex:
                out.addEffect(new BaVertexFlexEffect(e.weight));
                break;
            case Ba_VertexEffect::Flex2:
                out.addEffect(new BaVertexFlex2Effect(e.weight, e.bodyId));
                break;
            default:
                out.addEffect(new BaVertexBlendEffect(e.offset, e.blend->sliderGroup, e.blend->sliderName));
                break;
        }
    }
}

bool GeometryConverter::buildVertices(BtDArray<BaVertex>& out, const int* entries, int n) {
    for (int i = 0; i < n; ++i)
        if (!checkVertex(entries[i])) return false;
    out.setCount(n);
    for (int i = 0; i < n; ++i) buildVertex(out.data[i], entries[i]);
    return true;
}

bool GeometryConverter::buildTextured(BtDArray<BaVertex>& out, BtDArray<BaTextureCoords>& coords,
                                      const BaMDTVertexIndex* entries, int n) {
    for (int i = 0; i < n; ++i)
        if (!checkVertex(entries[i].vertex) || !checkTexCoord(entries[i].texCoord)) return false;
    out.setCount(n);
    coords.setCount(n);
    for (int i = 0; i < n; ++i) {
        buildVertex(out.data[i], entries[i].vertex);
        const BaTextureCoords& t = m_g->textureCoordinates.data[entries[i].texCoord - 1];
        coords.data[i].u = t.u;
        coords.data[i].v = t.v;
    }
    return true;
}

bool GeometryConverter::convertGroup(const BaMDMaterialGroup& m, const BaMaterial& mat, bool bones) {
    const int bodyId = m_body->id();

    if (bones) {
        for (int i = 0; i < m.bones.count; ++i) {
            BaBone bone;
            bone.bodyId = bodyId;
            bone.materialId = mat.id;
            bone.start = m.bones.data[i].start;
            bone.end = m.bones.data[i].end;
            if (!m_md.addBone(bone)) return false;
        }
    }

    for (int e = 0; e < m.polygons.numElements(); ++e) {
        BaMDIndexView<int> view = m.polygons.element(e);
        if (!buildVertices(m_polygon.vertices, view.data, view.count)) return false;
        BaMDRemoveDuplicateVertices(m_polygon.vertices);
        if (m_polygon.vertices.count < 3) {
            BtWarning("Degenerate polygon removed");
            continue;
        }
        // The stored polygon takes the scratch vertex array over: a copy would clone every
        // effect only to free the scratch's clones on the next polygon.
        m_polygon.bodyId = bodyId;
        m_polygon.materialId = mat.id;
        m_polygon.numVertices = m_polygon.vertices.count;
        if (!m_md.addPolygonTakingVertices(bodyId, m_polygon)) return false;
    }

    for (int e = 0; e < m.texturedPolygons.numElements(); ++e) {
        BaMDIndexView<BaMDTVertexIndex> view = m.texturedPolygons.element(e);
        BaTexturedPolygon& p = m_texturedPolygon;
        if (!buildTextured(p.vertices, p.textureCoords, view.data, view.count)) return false;
        BaMDRemoveDuplicateVertices(p.vertices, &p.textureCoords);
        if (p.vertices.count < 3) {
            BtWarning("Degenerate polygon removed.");
            continue;
        }
        p.bodyId = bodyId;
        p.materialId = mat.id;
        p.numVertices = p.vertices.count;
        if (!m_md.addTexturedPolygon(bodyId, p)) return false;
    }

    for (int e = 0; e < m.triangleStrips.numElements(); ++e) {
        BaMDIndexView<int> view = m.triangleStrips.element(e);
        if (!buildVertices(m_mesh.vertices, view.data, view.count)) return false;
        m_mesh.swapFlags.setCount(view.count);
        for (int i = 0; i < view.count; ++i) m_mesh.swapFlags.data[i] = 0;
        // The field, not setBodyId: the scratch mesh's previous body must not rewrite the
        // flex2 references of the new vertices.
        m_mesh.bodyId = bodyId;
        m_mesh.materialId = mat.id;
        if (!m_md.addTMesh(bodyId, m_mesh)) return false;
    }

    for (int e = 0; e < m.texturedTriangleStrips.numElements(); ++e) {
        BaMDIndexView<BaMDTVertexIndex> view = m.texturedTriangleStrips.element(e);
        BaTexturedTMesh& t = m_texturedMesh;
        if (!buildTextured(t.vertices, m_coords, view.data, view.count)) return false;
        t.swapFlags.setCount(view.count);
        for (int i = 0; i < view.count; ++i) t.swapFlags.data[i] = 0;
        t.setTextureCoords(m_coords);
        t.bodyId = bodyId;
        t.materialId = mat.id;
        if (!m_md.addTexturedTMesh(bodyId, t)) return false;
    }

    for (int e = 0; e < m.lines.numElements(); ++e) {
        BaMDIndexView<int> view = m.lines.element(e);
        if (!buildVertices(m_line.vertices, view.data, view.count)) return false;
        BaMDRemoveDuplicateVertices(m_line.vertices);
        if (m_line.vertices.count < 2) {
            BtWarning("Degenerate line removed.");
            continue;
        }
        m_line.bodyId = bodyId;
        m_line.materialId = mat.id;
        m_line.numVertices = m_line.vertices.count;
        if (!m_md.addLine(bodyId, m_line)) return false;
    }
    return true;
}

bool GeometryConverter::convert(const BaMDGeometry& g, bool bones) {
    m_g = &g;
    m_body = m_bodies.find(g.body);
    if (!m_body) {
        BtError("GEOMETRY section specifies a body, \"%s\", that does not exist.", BtBriefQuote(g.body).c_str());
        return false;
    }
    const int set = vertexSetIndexOf(g);
    m_v = set >= 0 ? m_model.vertexSets.data[set] : nullptr;
    m_numVertices = m_v ? m_v->coordinates.count : 0;
    if (!buildEffects(m_v)) return false;

    bool ok = true;
    forEachLive(g.materialGroups, [&](void* p) {
        if (!ok || !p) return;
        const auto* m = static_cast<const BaMDMaterialGroup*>(p);
        const BaMaterial* mat = m_materials.find(m->material);
        if (!mat) {
            BtError("MATERIAL_GROUP specifies a material, \"%s\", that does not exist.",
                    BtBriefQuote(m->material).c_str());
            ok = false;
            return;
        }
        ok = convertGroup(*m, *mat, bones);
    });
    return ok;
}

}  // namespace

void BaMDModel::toModelData(BaModelData& md) const {
    // Geometry after a failed header would only add messages, and a warning among them
    // would hide the error from a caller that tests the newest message.
    if (!convertHeaderTo(md)) return;
    convertGeometryTo(md, true);
}

void GeometryConverter::reserve(const BaMDModel& model) {
    struct Counts {
        size_t polygons = 0, texturedPolygons = 0, meshes = 0, texturedMeshes = 0, lines = 0;
    };
    // By the body's place in the table, so that the counts are kept in body order.
    std::vector<Counts> byBody(static_cast<size_t>(std::max(m_md.bodies.count, 0)));
    Counts total;
    for (int i = 0; i < model.geometries.count; ++i) {
        prefetchAhead(i);
        const BaMDGeometry* g = model.geometries.data[i];
        const BaBody* body = g ? m_bodies.find(g->body) : nullptr;
        // Only a hint: a body out of its place in the table gets no room ahead.
        const int id = body ? body->id() : -1;
        if (id < 0 || id >= m_md.bodies.count || m_md.bodies.data[id] != body) continue;
        Counts& c = byBody[static_cast<size_t>(id)];
        forEachLive(g->materialGroups, [&](void* p) {
            if (!p) return;
            const auto* m = static_cast<const BaMDMaterialGroup*>(p);
            c.polygons += static_cast<size_t>(m->polygons.numElements());
            c.texturedPolygons += static_cast<size_t>(m->texturedPolygons.numElements());
            c.meshes += static_cast<size_t>(m->triangleStrips.numElements());
            c.texturedMeshes += static_cast<size_t>(m->texturedTriangleStrips.numElements());
            c.lines += static_cast<size_t>(m->lines.numElements());
        });
    }
    auto grow = [](auto& v, size_t n) {
        if (n > 0) v.reserve(v.size() + n);
    };
    for (size_t id = 0; id < byBody.size(); ++id) {
        const Counts& c = byBody[id];
        BaBody* body = m_md.bodies.data[id];
        if (!body) continue;
        grow(body->polygonList.slots, c.polygons);
        grow(body->texturedPolygonList.slots, c.texturedPolygons);
        grow(body->tmeshList.slots, c.meshes);
        grow(body->texturedTMeshList.slots, c.texturedMeshes);
        grow(body->lineList.slots, c.lines);
        total.polygons += c.polygons;
        total.texturedPolygons += c.texturedPolygons;
        total.meshes += c.meshes;
        total.texturedMeshes += c.texturedMeshes;
        total.lines += c.lines;
    }
    grow(m_md.polygons, total.polygons);
    grow(m_md.texturedPolygons, total.texturedPolygons);
    grow(m_md.tMeshes, total.meshes);
    grow(m_md.texturedTMeshes, total.texturedMeshes);
    grow(m_md.lines, total.lines);
}

void BaMDModel::convertGeometryTo(BaModelData& md, bool bones) const {
    GeometryConverter converter(*this, md);
    converter.reserve(*this);
    for (int i = 0; i < geometries.count; ++i) {
        converter.prefetchAhead(i);
        const BaMDGeometry* g = geometries.data[i];
        if (g && !converter.convert(*g, bones)) return;
    }
}

void BaMDModel::moveIntoModelData(BaModelData& md) {
    if (!convertHeaderTo(md)) return;
    GeometryConverter converter(*this, md);
    converter.reserve(*this);
    // Each GEOMETRY record goes once converted, each VERTICES record after the last
    // geometry that takes it, so that description and model data do not both reach their
    // full size.
    std::vector<int> setOf(static_cast<size_t>(geometries.count), -1);
    std::vector<int> lastUse(static_cast<size_t>(vertexSets.count), -1);
    for (int i = 0; i < geometries.count; ++i) {
        converter.prefetchAhead(i);
        const BaMDGeometry* g = geometries.data[i];
        const int k = g ? converter.vertexSetIndexOf(*g) : -1;
        setOf[static_cast<size_t>(i)] = k;
        if (k >= 0) lastUse[static_cast<size_t>(k)] = i;
    }
    for (int i = 0; i < geometries.count; ++i) {
        converter.prefetchAhead(i);
        BaMDGeometry* g = geometries.data[i];
        if (!g) continue;
        if (!converter.convert(*g, true)) return;
        delete g;
        geometries.data[i] = nullptr;
        const int k = setOf[static_cast<size_t>(i)];
        if (k < 0 || lastUse[static_cast<size_t>(k)] != i) continue;
        delete vertexSets.data[k];
        vertexSets.data[k] = nullptr;
    }
}

int BaMDModel::convertHeaderTo(BaModelData& md) const {
    md.combineVertexNormals = combineVertexNormals;
    // The numbers are not converted, so the units they are in go along.
    md.lengthUnits = lengthUnits;
    md.lengthScale = lengthScale;
    md.angleUnits = angleUnits;
    md.angleScale = angleScale;
    BtDArray<BaMDSliderGroup*> groups;
    for (int i = 0; i < sliderGroups.count; ++i)
        if (sliderGroups.data[i]) groups.append(sliderGroups.data[i]);
    md.setSliderGroups(groups);
    addMaterialsTo(md, true, false);
    return convertBodiesTo(md);
}

int BaMDModel::convertBodiesTo(BaModelData& md) const {
    BaBody* root = bodyAt(md, 0);
    if (!root) root = md.addRootBody();
    if (!root) return 0;

    // Bodies by name, the lowest id first, as a walk of the table would find them.
    BtFlatNameMap<int> idByName;
    auto remember = [&](const BtStr& name, int id) {
        auto [lowest, added] = idByName.insert(std::string_view(name.c_str()), id);
        if (!added && id < *lowest) *lowest = id;
    };
    auto indexTable = [&] {
        idByName.clear();
        idByName.reserve(static_cast<std::size_t>(md.bodies.count) + static_cast<std::size_t>(bodies.count));
        for (int i = 0; i < md.bodies.count; ++i)
            if (md.bodies.data[i] && !md.bodies.data[i]->name().isNull()) remember(md.bodies.data[i]->name(), i);
    };
    indexTable();

    int running = 1;
    bool rootClaimed = false;
    constexpr int kAhead = 8;
    for (int i = 0; i < bodies.count; ++i) {
        if (i + kAhead < bodies.count)
            if (const BaMDBody* later = bodies.data[i + kAhead]) {
                idByName.prefetch(std::string_view(later->name.c_str()));
                idByName.prefetch(std::string_view(later->parentName.c_str()));
            }
        const BaMDBody* record = bodies.data[i];
        if (!record) continue;
        if (record->id.isSet()) running = record->id.get();
        const char* name = record->name.c_str();

        BtCoordSystem frame;
        record->getCoordSystem(frame);
        // The reader takes the parent word in any case, so "global" names the root too.
        const bool underRoot = BaMDIsReservedBodyName(record->parentName);
        if (running == 0 && !rootClaimed && underRoot) {
            // The record that a root with geometry is saved with: it gives the root its name
            // and frame, so that the root's GEOMETRY and the FLEX effects towards it find it.
            rootClaimed = true;
            root->setName(record->name);
            root->setBaseCoordSystem(frame);
            indexTable();  // once: the root's old name no longer finds it
            running = 1;
            continue;
        }
        // Ids outside the table's range and ids already taken (a second id 0 among them)
        // are refused by addBody with their own messages.
        int parentId = -1;
        if (underRoot) {
            parentId = 0;
        } else if (!record->parentName.isNull()) {
            if (const int* id = idByName.find(std::string_view(record->parentName.c_str()))) parentId = *id;
        }
        if (parentId < 0) {
            // Only bodies converted before (and the root) can be found, so a parent named
            // after the body itself or after a later one cannot make a cycle.
            BtError("Body \"%s\" specifies a parent body, \"%s\", that does not exist.", name,
                    record->parentName.c_str());
            return 0;
        }

        BaBody body;
        body.setId(running);
        body.setParentId(parentId);
        body.setName(record->name);
        body.setBaseCoordSystem(frame);
        if (!md.addBody(body)) return 0;
        if (!record->name.isNull()) remember(record->name, running);
        ++running;
    }
    return 1;
}

void BaMDModel::addMaterialsTo(BaModelData& md, bool keepBoneMaterial, bool skipExisting) const {
    const BtStr boneMaterial = BaBoneMaterialName();
    std::unordered_set<std::string> names;
    std::unordered_set<int> usedIds;
    for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it) {
        if (!*it) continue;
        names.insert(std::string((*it)->name.c_str()));
        usedIds.insert((*it)->id);
    }
    // The smallest unused id from 1 only grows as materials are added.
    int nextId = 1;
    for (int i = 0; i < materials.count; ++i) {
        const BaMDMaterial* record = materials.data[i];
        if (!record) continue;
        if (!keepBoneMaterial && record->name == boneMaterial) continue;
        std::string key(record->name.c_str());
        if (skipExisting && names.count(key)) continue;
        BaMaterial material = record->toMaterial();
        while (usedIds.count(nextId)) ++nextId;
        material.id = nextId;
        if (!md.addMaterial(material)) return;
        usedIds.insert(nextId);
        names.insert(key);
    }
}
