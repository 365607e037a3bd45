// Editing and copying of a whole model description: clearing, deep copy and assignment,
// geometry removal, material names, and the merge of another description's geometry.
#include <set>
#include <utility>

#include "modeldata/md_list_walk.h"
#include "modeldata/md_model.h"

namespace {

// Slot by slot deep copy; a null slot stays null.
template <class T>
void copyRecords(BtDArray<T*>& to, const BtDArray<T*>& from) {
    to.setCount(from.count);
    for (int i = 0; i < from.count; ++i) to.data[i] = from.data[i] ? new T(*from.data[i]) : nullptr;
}

// Trades the blocks of two record arrays (their fields are public).
template <class T>
void swapRecords(BtDArray<T*>& a, BtDArray<T*>& b) noexcept {
    std::swap(a.data, b.data);
    std::swap(a.count, b.count);
    std::swap(a.capacity, b.capacity);
}

template <class T>
void removeWhere(BtDArray<T*>& records, const BtStr& nameGiven, BtStr T::*field) {
    // A private copy: the name may be a field of a record deleted here.
    const BtStr name(nameGiven);
    int out = 0;
    for (int i = 0; i < records.count; ++i) {
        T* r = records.data[i];
        if (r && r->*field == name) {
            delete r;
            continue;
        }
        records.data[out++] = r;
    }
    records.setCount(out);
}

template <class Fn>
void forEachGroup(const BtDoubleLinkedList& list, Fn fn) {
    BaMDForEachLive<BaMDMaterialGroup>(list, [&fn](BaMDMaterialGroup* g) {
        if (g) fn(g);
    });
}

}  // namespace

BaMDModel::BaMDModel(const BaMDModel& other)
    : lengthUnits(other.lengthUnits),
      lengthScale(other.lengthScale),
      angleUnits(other.angleUnits),
      angleScale(other.angleScale) {
    *this = other;
}

BaMDModel& BaMDModel::operator=(const BaMDModel& other) {
    if (this == &other) return *this;
    clear();
    bodiesExternal = other.bodiesExternal;
    materialsExternal = other.materialsExternal;
    combineVertexNormals = other.combineVertexNormals;
    lengthUnits = other.lengthUnits;
    lengthScale = other.lengthScale;
    angleUnits = other.angleUnits;
    angleScale = other.angleScale;
    copyRecords(bodies, other.bodies);
    copyRecords(materials, other.materials);
    copyRecords(vertexSets, other.vertexSets);
    copyRecords(geometries, other.geometries);
    copyRecords(includes, other.includes);
    copyRecords(sliderGroups, other.sliderGroups);
    return *this;
}

void BaMDModel::swap(BaMDModel& other) noexcept {
    std::swap(bodiesExternal, other.bodiesExternal);
    std::swap(materialsExternal, other.materialsExternal);
    std::swap(combineVertexNormals, other.combineVertexNormals);
    std::swap(lengthUnits, other.lengthUnits);
    std::swap(lengthScale, other.lengthScale);
    std::swap(angleUnits, other.angleUnits);
    std::swap(angleScale, other.angleScale);
    swapRecords(bodies, other.bodies);
    swapRecords(materials, other.materials);
    swapRecords(vertexSets, other.vertexSets);
    swapRecords(geometries, other.geometries);
    swapRecords(includes, other.includes);
    swapRecords(sliderGroups, other.sliderGroups);
}

BaMDModel::~BaMDModel() {
    clear();
}

void BaMDModel::clear() {
    lengthUnits.setNull();
    angleUnits.setNull();
    BaMDDeleteRecords(bodies);
    BaMDDeleteRecords(materials);
    BaMDDeleteRecords(vertexSets);
    BaMDDeleteRecords(geometries);
    BaMDDeleteRecords(sliderGroups);
    clearIncludes();
}

BaMDGeometry* BaMDModel::addGeometry(const BaMDGeometry& geometry, int* index) {
    auto* copy = new BaMDGeometry(geometry);
    geometries.append(copy);
    if (index) *index = geometries.count - 1;
    return copy;
}

void BaMDModel::clearGeometry() {
    BaMDDeleteRecords(geometries);
    BaMDDeleteRecords(vertexSets);
}

void BaMDModel::removeGeometries(const BtStr& bodyName) {
    removeWhere(geometries, bodyName, &BaMDGeometry::body);
}

void BaMDModel::collectUsedMaterialNames(BtList<BtStr>& names) const {
    std::set<BtStr> seen;
    {
        BtListIterator<BtStr> it(names);
        for (; !it.atEnd(); ++it) seen.insert(*it);
    }
    for (int i = 0; i < geometries.count; ++i) {
        const BaMDGeometry* g = geometries.data[i];
        if (!g) continue;
        forEachGroup(g->materialGroups, [&](BaMDMaterialGroup* group) {
            if (seen.insert(group->material).second) names.append(group->material);
        });
    }
}

void BaMDModel::renameMaterial(const char* oldName, const char* newName) {
    // Private copies: either text may live in a record that this renaming changes.
    BtStr from(oldName);
    BtStr to(newName);
    for (int i = 0; i < materials.count; ++i) {
        BaMDMaterial* m = materials.data[i];
        if (m && m->name == from) m->name = to;
    }
    for (int i = 0; i < geometries.count; ++i) {
        BaMDGeometry* g = geometries.data[i];
        if (!g) continue;
        forEachGroup(g->materialGroups, [&](BaMDMaterialGroup* group) {
            if (group->material == from) group->material = to;
        });
    }
}

void BaMDModel::renameMaterial(const BtStr& oldName, const char* newName) {
    renameMaterial(oldName.isNull() ? nullptr : oldName.c_str(), newName);
}

// Each GEOMETRY of the other description goes to the first GEOMETRY of this one with the
// same body (made when there is none). Its vertex set is appended to the vertex set that
// this target geometry addresses, once per pair of source set and target set, and its
// vertex indices are moved by the size that target set had before, so that merged elements
// address their own vertices even when the target names another set than the source.
void BaMDModel::mergeGeometry(const BaMDModel& other) {
    if (&other == this) {
        BaMDModel copy(other);
        mergeGeometry(copy);
        return;
    }

    std::map<BtStr, const BaMDVertices*> otherSets;
    for (int i = 0; i < other.vertexSets.count; ++i) {
        const BaMDVertices* v = other.vertexSets.data[i];
        if (v && !v->name.isNull()) otherSets.emplace(v->name, v);
    }
    std::map<BtStr, int> setIndex;  // this description's first vertex set of each name
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* v = vertexSets.data[i];
        if (v && !v->name.isNull()) setIndex.emplace(v->name, i);
    }
    std::map<BtStr, int> firstGeometry;  // this description's first geometry of each body
    for (int i = 0; i < geometries.count; ++i) {
        const BaMDGeometry* g = geometries.data[i];
        if (g && !g->body.isNull()) firstGeometry.emplace(g->body, i);
    }
    std::map<std::pair<BtStr, BtStr>, int> offsets;  // (source set, target set) -> offset

    for (int oi = 0; oi < other.geometries.count; ++oi) {
        const BaMDGeometry* o = other.geometries.data[oi];
        if (!o) continue;
        const BaMDVertices* e = nullptr;
        if (!o->vertices.isNull()) {
            auto it = otherSets.find(o->vertices);
            // Indices into a set that is not there address nothing: the geometry is left out.
            if (it == otherSets.end()) continue;
            e = it->second;
        }

        BaMDGeometry* t = nullptr;
        if (!o->body.isNull()) {
            auto it = firstGeometry.find(o->body);
            if (it != firstGeometry.end()) t = geometries.data[it->second];
        }
        if (!t) {
            BaMDGeometry fresh;
            fresh.body = o->body;
            fresh.vertices = o->vertices;
            int index = 0;
            t = addGeometry(fresh, &index);
            if (!o->body.isNull()) firstGeometry.emplace(o->body, index);
        }

        int g = 0;
        if (e) {
            // A target without a vertex set has no indexed element yet: it takes the source's.
            if (t->vertices.isNull()) t->vertices = o->vertices;
            std::pair<BtStr, BtStr> key(o->vertices, t->vertices);
            auto found = offsets.find(key);
            if (found != offsets.end()) {
                g = found->second;
            } else {
                auto target = setIndex.find(t->vertices);
                if (target != setIndex.end() && vertexSets.data[target->second]) {
                    BaMDVertices* f = vertexSets.data[target->second];
                    g = f->coordinates.count;
                    int n = e->coordinates.count;
                    if (static_cast<long long>(g) + n > 0x7fffffff)
                        BtArrayAllocationFailed(0x7fffffff, sizeof(BtPoint));
                    f->coordinates.BtArray<BtPoint>::setCount(g + n);
                    for (int k = 0; k < n; ++k)
                        ::new (static_cast<void*>(f->coordinates.data + g + k)) BtPoint(e->coordinates.data[k]);
                    if (g == 0) {
                        f->effects.addAll(e->effects);
                    } else {
                        BaMDVertexEffects moved(e->effects);
                        moved.offsetVertexIndices(g);
                        f->effects.addAll(moved);
                    }
                } else {
                    BaMDVertices copy(*e);
                    copy.name = t->vertices;
                    int index = 0;
                    addVertices(copy, &index);
                    setIndex.emplace(t->vertices, index);
                    g = 0;
                }
                offsets.emplace(key, g);
            }
        }

        int c = t->textureCoordinates.count;
        for (int k = 0; k < o->textureCoordinates.count; ++k)
            t->textureCoordinates.append(o->textureCoordinates.data[k]);

        auto plain = [g](int v) { return BaMDAddIndex(v, g); };
        auto textured = [g, c](const BaMDTVertexIndex& v) {
            return BaMDTVertexIndex(BaMDAddIndex(v.vertex, g), BaMDAddIndex(v.texCoord, c));
        };
        forEachGroup(o->materialGroups, [&](BaMDMaterialGroup* m) {
            BaMDMaterialGroup* d = t->findMaterialGroup(m->material);
            if (!d) {
                BaMDMaterialGroup fresh;
                fresh.material = m->material;
                d = t->addMaterialGroup(fresh);
            }
            for (int k = 0; k < m->bones.count; ++k) d->bones.append(m->bones.data[k]);
            d->polygons.appendAllMapped(m->polygons, plain);
            d->triangleStrips.appendAllMapped(m->triangleStrips, plain);
            d->lines.appendAllMapped(m->lines, plain);
            d->texturedPolygons.appendAllMapped(m->texturedPolygons, textured);
            d->texturedTriangleStrips.appendAllMapped(m->texturedTriangleStrips, textured);
        });
    }
}
