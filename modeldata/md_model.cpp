// BaMDModel: adders, look-ups, walks over bodies and their geometry, and body renaming.
#include "modeldata/md_model.h"

#include <vector>

#include "modeldata/md_list_walk.h"

namespace {

template <class T>
T* appendRecord(BtDArray<T*>& records, T* record, int* index) {
    records.append(record);
    if (index) *index = records.count - 1;
    return record;
}

// GEOMETRY positions by body name, each list in array order; built once per walk so that
// the walk over bodies does not scan every geometry for every body.
std::map<BtStr, std::vector<int>> geometriesByBody(const BtDArray<BaMDGeometry*>& geometries) {
    std::map<BtStr, std::vector<int>> byBody;
    for (int i = 0; i < geometries.count; ++i) {
        const BaMDGeometry* g = geometries.data[i];
        if (g) byBody[g->body].push_back(i);
    }
    return byBody;
}

}  // namespace

template <class Fn>
void BaMDModel::forEachGeometryOfBodies(Fn fn) {
    std::map<BtStr, std::vector<int>> byBody = geometriesByBody(geometries);
    int numBodies = bodies.count;
    for (int b = 0; b < numBodies && b < bodies.count; ++b) {
        BaMDBody* body = bodies.data[b];
        if (!body) continue;
        // The callback may delete the body it is handed: its name is read from a copy, and
        // the body is handed out again only while it still stands in its place.
        const BtStr name = body->name;
        auto it = byBody.find(name);
        if (it == byBody.end()) continue;
        for (int i : it->second) {
            if (b >= bodies.count || bodies.data[b] != body) break;
            // The callback may have edited the arrays; stale positions are skipped.
            if (i >= geometries.count || !geometries.data[i] || !(geometries.data[i]->body == name)) continue;
            fn(*body, *geometries.data[i], b, i);
        }
    }
}

BaMDBody* BaMDModel::addBody(const BaMDBody& body, int* index) {
    return appendRecord(bodies, new BaMDBody(body), index);
}

BaMDSliderGroup* BaMDModel::addSliderGroup(const BaMDSliderGroup& group, int* index) {
    return appendRecord(sliderGroups, new BaMDSliderGroup(group), index);
}

void BaMDModel::setSliderGroups(const BtArray<BaMDSliderGroup>& groups) {
    BaMDDeleteRecords(sliderGroups);
    for (int i = 0; i < groups.count; ++i) addSliderGroup(groups.data[i]);
}

BaMDMaterial* BaMDModel::addMaterial(const BaMDMaterial& material, int* index) {
    return appendRecord(materials, new BaMDMaterial(material), index);
}

BaMDVertices* BaMDModel::addVertices(const BaMDVertices& vertices, int* index) {
    return appendRecord(vertexSets, new BaMDVertices(vertices), index);
}

BaMDInclude* BaMDModel::addInclude(const BaMDInclude& include, int* index) {
    return appendRecord(includes, new BaMDInclude(include), index);
}

void BaMDModel::clearIncludes() {
    BaMDDeleteRecords(includes);
}

BaMDBody* BaMDModel::findBody(const BtStr& name) const {
    for (int i = 0; i < bodies.count; ++i) {
        BaMDBody* b = bodies.data[i];
        if (b && b->name == name) return b;
    }
    return nullptr;
}

BaMDBody* BaMDModel::findBody(int id) const {
    for (int i = 0; i < bodies.count; ++i) {
        BaMDBody* b = bodies.data[i];
        if (b && b->id.isSet() && b->id.get() == id) return b;
    }
    return nullptr;
}

int BaMDModel::maxBodyId() const {
    int m = 0;
    for (int i = 0; i < bodies.count; ++i) {
        const BaMDBody* b = bodies.data[i];
        if (b && b->id.isSet() && b->id.get() > m) m = b->id.get();
    }
    return m;
}

int BaMDModel::referenceBodyIndex() const {
    for (int i = 0; i < bodies.count; ++i) {
        const BaMDBody* b = bodies.data[i];
        if (b && b->id.isSet() && b->id.get() == 0 && BaMDIsReservedBodyName(b->parentName)) return i;
    }
    return -1;
}

void BaMDModel::findChildren(BtDoubleLinkedList& out, const BtStr& name) const {
    for (int i = 0; i < bodies.count; ++i) {
        BaMDBody* b = bodies.data[i];
        if (b && b->parentName == name) out.append(b);
    }
}

BaMDMaterial* BaMDModel::findMaterial(const BtStr& name) const {
    for (int i = 0; i < materials.count; ++i) {
        BaMDMaterial* m = materials.data[i];
        if (m && m->name == name) return m;
    }
    return nullptr;
}

BaMDVertices* BaMDModel::findVertices(const BtStr& name) const {
    for (int i = 0; i < vertexSets.count; ++i) {
        BaMDVertices* v = vertexSets.data[i];
        if (v && !v->name.isNull() && v->name == name) return v;
    }
    return nullptr;
}

void BaMDModel::findGeometries(BtDoubleLinkedList& out, const BtStr& bodyName) const {
    for (int i = 0; i < geometries.count; ++i) {
        BaMDGeometry* g = geometries.data[i];
        if (g && !g->body.isNull() && g->body == bodyName) out.append(g);
    }
}

void BaMDModel::textureNames(BtArray<BtStr>& out) const {
    for (int i = 0; i < materials.count; ++i) {
        const BaMDMaterial* m = materials.data[i];
        if (!m) continue;
        for (int t = 0; t < m->textures.count; ++t) out.append(m->textures.data[t].name);
    }
}

bool BaMDModel::isEmpty() const {
    return bodies.count == 0 && sliderGroups.count == 0 && materials.count == 0 && vertexSets.count == 0 &&
           geometries.count == 0;
}

void BaMDModel::removeVertices(const BtStr& nameGiven) {
    // A private copy: the name may be that of a set deleted here.
    const BtStr name(nameGiven);
    int out = 0;
    for (int i = 0; i < vertexSets.count; ++i) {
        BaMDVertices* v = vertexSets.data[i];
        if (v && v->name == name) {
            delete v;
            continue;
        }
        vertexSets.data[out++] = v;
    }
    vertexSets.setCount(out);
}

void BaMDModel::forEachBodyVertices(BaMDBodyVerticesVisitor& visitor) {
    // Vertex sets by name, the first of each name (with its position), as findVertices
    // would find it.
    std::map<BtStr, std::pair<int, BaMDVertices*>> setByName;
    for (int i = 0; i < vertexSets.count; ++i) {
        BaMDVertices* v = vertexSets.data[i];
        if (v && !v->name.isNull()) setByName.emplace(v->name, std::make_pair(i, v));
    }
    forEachGeometryOfBodies([&](BaMDBody& body, BaMDGeometry& geometry, int, int) {
        auto it = setByName.find(geometry.vertices);
        if (it == setByName.end()) return;
        BaMDVertices* set = it->second.second;
        // A callback may have removed the set found first (or moved it): it is looked up
        // again, as findVertices finds it now, instead of handing out a freed record.
        const int at = it->second.first;
        if (at >= vertexSets.count || vertexSets.data[at] != set) {
            set = findVertices(geometry.vertices);
            if (!set) {
                setByName.erase(it);
                return;
            }
            int now = 0;
            while (vertexSets.data[now] != set) ++now;
            it->second = {now, set};
        }
        visitor.visit(body, *set);
    });
}

void BaMDModel::forEachBodyGeometry(BaMDBodyGeometryVisitor& visitor) {
    forEachGeometryOfBodies([&](BaMDBody& body, BaMDGeometry& geometry, int, int) { visitor.visit(body, geometry); });
}

int BaMDModel::visitMaterialGroups(BaMDMaterialGroupVisitor& visitor) {
    forEachGeometryOfBodies([&](BaMDBody& body, BaMDGeometry& geometry, int b, int g) {
        if (geometry.body.isNull()) return;  // as findGeometries: a null body name names nothing
        // The groups of this geometry are walked only while the callback leaves the geometry
        // in place, and handed out only while it leaves the body: one it deleted is not read
        // again.
        bool bodyInPlace = true;
        BaMDForEachLive<BaMDMaterialGroup>(
            geometry.materialGroups,
            [&](BaMDMaterialGroup* group) {
                if (!group || !bodyInPlace) return;
                visitor.visit(body, *group);
                bodyInPlace = b < bodies.count && bodies.data[b] == &body;
            },
            [&] { return g < geometries.count && geometries.data[g] == &geometry; });
    });
    return bodies.count;
}

void BaMDModel::renameBodies(const std::map<BtStr, BtStr>& names) {
    for (int i = 0; i < bodies.count; ++i) {
        BaMDBody* b = bodies.data[i];
        if (!b) continue;
        BaMDMapName(names, b->name);
        // The parent word of a root body names no body and stays.
        if (!BaMDIsReservedBodyName(b->parentName))
            BaMDMapName(names, b->parentName);
    }
    for (int i = 0; i < geometries.count; ++i) {
        BaMDGeometry* g = geometries.data[i];
        if (!g) continue;
        BaMDMapName(names, g->body);
        // The reference follows its set: VERTICES records below are renamed by the same rule.
        if (!g->vertices.isNull()) g->vertices = BaMDRenamedVerticesName(g->vertices, names);
    }
    for (int i = 0; i < vertexSets.count; ++i) {
        if (vertexSets.data[i]) vertexSets.data[i]->renameBodies(names);
    }
}
