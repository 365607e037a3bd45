// Removal from the model data (single polygons, bodies, bones, geometry, lights, unused
// materials), replacement of a body's elements kind by kind, triangle meshes from a
// geometric object, and triangulation of polygons.
#include <algorithm>
#include <array>
#include <new>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/element_indexer.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "modeldata/model_data_walk.h"
#include "toolkit/geo_obj.h"
#include "toolkit/message_list.h"
#include "toolkit/polygon_geometry.h"

namespace {

void postMissingBody(int id) {
    BtError("Body %d does not exist.", id);
}

using bamd::deleteElements;
using bamd::trimBodyTable;

template <class T>
size_t takeOut(std::vector<T*>& source, std::vector<T*>& out, int bodyId) {
    // The taken elements are gathered apart and appended once the source is compacted: the
    // output may be the source itself, which then ends with them.
    std::vector<T*> taken;
    size_t kept = 0;
    for (T* e : source) {
        if (e && e->bodyId == bodyId)
            taken.push_back(e);
        else
            source[kept++] = e;
    }
    source.resize(kept);
    out.insert(out.end(), taken.begin(), taken.end());
    return taken.size();
}

// Take out for the caller: the body's list keeps listing what was taken, so the lists are
// no longer in step with the vector, even when the caller puts the elements back.
template <class T>
void takeForCaller(const BaModelData& md, std::vector<T*>& source, std::vector<T*>& out, int bodyId) {
    if (takeOut(source, out, bodyId) != 0) bamd::BodyListSteps::forget(md, source);
}

// The body's list as a sorted set of its entries (empty slots left out).
template <class T>
std::vector<T*> listedSet(const BaBodyElementList<T>& list) {
    std::vector<T*> listed;
    listed.reserve(static_cast<size_t>(list.used()));
    for (uint64_t k = 0; k < list.used(); ++k)
        if (T* e = list.slots[k]) listed.push_back(e);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    return listed;
}

// True when the list holds exactly these elements (sorted, each once) besides
// empty slots.
template <class T>
bool listsExactly(const BaBodyElementList<T>& list, const std::vector<T*>& sorted) {
    std::vector<T*> listed;
    listed.reserve(sorted.size());
    for (uint64_t k = 0; k < list.used(); ++k) {
        if (T* e = list.slots[k]) {
            if (listed.size() == sorted.size()) return false;
            listed.push_back(e);
        }
    }
    std::sort(listed.begin(), listed.end());
    return listed == sorted;
}

// Deletes the body's elements of one kind: its list is emptied and the elements of its id
// leave the model's vector. An element listed by another body (its body id edited by a
// caller) leaves that list too; only then are the other bodies' lists walked, so that a loop
// over the bodies costs no more than the scans of the vector it makes anyway.
template <class T>
void deleteBodyKind(BaModelData& md, BaBody* body, int bodyId, std::vector<T*>& vec, void (BaBody::*clear)()) {
    bamd::KeepInStep<T> keep(md, vec);
    const std::vector<T*> listed = listedSet(bamd::bodyListOf(*body, static_cast<T*>(nullptr)));
    std::vector<T*> gone;
    takeOut(vec, gone, bodyId);
    (body->*clear)();
    const bool allListedHere = std::all_of(gone.begin(), gone.end(), [&](T* e) {
        return std::binary_search(listed.begin(), listed.end(), e);
    });
    if (!allListedHere) bamd::dropFromBodyLists(md.bodies, gone);
    // An entry that was not one of the body's elements (its body id edited) is now listed by
    // no body: the next call that reads the lists brings them in step.
    if (!allListedHere || listed.size() != gone.size()) keep.lost();
    deleteElements(gone);
}

// Copies of the elements, or false (with the error posted and nothing kept) when one
// cannot be made.
template <class T>
bool copyAll(const std::vector<T*>& source, std::vector<T*>& copies) {
    copies.reserve(source.size());
    for (const T* e : source) {
        if (!e) continue;
        T* copy = new (std::nothrow) T(*e);
        if (!BaCheckAllocation(copy)) {
            deleteElements(copies);
            return false;
        }
        copies.push_back(copy);
    }
    return true;
}

}  // namespace

// ---- Removing one polygon ----

void BaModelData::removePolygonAt(int bodyId, int index, BaElementIndexer<BaPolygon>& indexer) {
    BaBody* body = bodyAt(bodyId);
    if (!body || index < 0 || static_cast<uint64_t>(index) >= body->polygonList.used()) return;
    BaPolygon* p = body->polygonList.slots[static_cast<size_t>(index)];
    body->removePolygonAt(static_cast<uint64_t>(index));
    if (p) BaRemoveElement(polygons, p, indexer);
}

void BaModelData::removeTexturedPolygonAt(int bodyId, int index, BaElementIndexer<BaTexturedPolygon>& indexer) {
    BaBody* body = bodyAt(bodyId);
    if (!body || index < 0 || static_cast<uint64_t>(index) >= body->texturedPolygonList.used()) return;
    BaTexturedPolygon* p = body->texturedPolygonList.slots[static_cast<size_t>(index)];
    body->removeTexturedPolygonAt(static_cast<uint64_t>(index));
    if (p) BaRemoveElement(texturedPolygons, p, indexer);
}

void BaModelData::removePolygonAt(int bodyId, int index) {
    BaElementSearchIndexer<BaPolygon> indexer(&polygons);
    removePolygonAt(bodyId, index, indexer);
}

void BaModelData::removeTexturedPolygonAt(int bodyId, int index) {
    BaElementSearchIndexer<BaTexturedPolygon> indexer(&texturedPolygons);
    removeTexturedPolygonAt(bodyId, index, indexer);
}

// ---- Per-body take out, delete, add and set ----

void BaModelData::takeBodyPolygons(std::vector<BaPolygon*>& out, int bodyId) {
    takeForCaller(*this, polygons, out, bodyId);
}
void BaModelData::takeBodyTexturedPolygons(std::vector<BaTexturedPolygon*>& out, int bodyId) {
    takeForCaller(*this, texturedPolygons, out, bodyId);
}
void BaModelData::takeBodyFlexiblePolygons(std::vector<BaFlexiblePolygon*>& out, int bodyId) {
    takeForCaller(*this, flexiblePolygons, out, bodyId);
}
void BaModelData::takeBodyTMeshes(std::vector<BaTMesh*>& out, int bodyId) {
    takeForCaller(*this, tMeshes, out, bodyId);
}
void BaModelData::takeBodyTexturedTMeshes(std::vector<BaTexturedTMesh*>& out, int bodyId) {
    takeForCaller(*this, texturedTMeshes, out, bodyId);
}
void BaModelData::takeBodyBones(std::vector<BaBone*>& out, int bodyId) {
    takeForCaller(*this, bones, out, bodyId);
}

#define BA_DELETE_BODY_KIND(Name, Type, vec, clear)                                              \
    void BaModelData::Name(int bodyId) {                                                          \
        if (BaBody* body = bodyAt(bodyId)) deleteBodyKind(*this, body, bodyId, vec, &BaBody::clear); \
    }

BA_DELETE_BODY_KIND(deleteBodyPolygons, BaPolygon, polygons, clearPolygons)
BA_DELETE_BODY_KIND(deleteBodyTexturedPolygons, BaTexturedPolygon, texturedPolygons, clearTexturedPolygons)
BA_DELETE_BODY_KIND(deleteBodyFlexiblePolygons, BaFlexiblePolygon, flexiblePolygons, clearFlexiblePolygons)
BA_DELETE_BODY_KIND(deleteBodyTMeshes, BaTMesh, tMeshes, clearTMeshes)
BA_DELETE_BODY_KIND(deleteBodyTexturedTMeshes, BaTexturedTMesh, texturedTMeshes, clearTexturedTMeshes)
BA_DELETE_BODY_KIND(deleteBodyBones, BaBone, bones, clearBones)
#undef BA_DELETE_BODY_KIND

namespace {

// Copies given the body id, stored at the end of the model's vector and the body's list.
template <class T, class SetBody, class AddToBody>
void addBodyCopies(const BaModelData& md, BaBody* body, int bodyId, const std::vector<T*>& source,
                   std::vector<T*>& vec, SetBody setBody, AddToBody addToBody) {
    bamd::KeepInStep<T> keep(md, vec);
    if (!body) {
        postMissingBody(bodyId);
        return;
    }
    std::vector<T*> copies;
    if (!copyAll(source, copies)) return;
    for (T* c : copies) setBody(c, bodyId);
    vec.insert(vec.end(), copies.begin(), copies.end());
    addToBody(copies);
    body->trim();
}

}  // namespace

void BaModelData::addBodyPolygons(int bodyId, const std::vector<BaPolygon*>& v) {
    BaBody* body = bodyAt(bodyId);
    addBodyCopies(
        *this, body, bodyId, v, polygons, [](BaPolygon* p, int b) { p->setBodyId(b); },
        [&](const std::vector<BaPolygon*>& c) { body->addPolygons(c); });
}

void BaModelData::addBodyTexturedPolygons(int bodyId, const std::vector<BaTexturedPolygon*>& v) {
    BaBody* body = bodyAt(bodyId);
    addBodyCopies(
        *this, body, bodyId, v, texturedPolygons, [](BaTexturedPolygon* p, int b) { p->setBodyId(b); },
        [&](const std::vector<BaTexturedPolygon*>& c) { body->addTexturedPolygons(c); });
}

void BaModelData::addBodyTMeshes(int bodyId, const std::vector<BaTMesh*>& v) {
    BaBody* body = bodyAt(bodyId);
    addBodyCopies(
        *this, body, bodyId, v, tMeshes, [](BaTMesh* m, int b) { m->setBodyId(b); },
        [&](const std::vector<BaTMesh*>& c) { body->addTMeshes(c); });
}

void BaModelData::addBodyTexturedTMeshes(int bodyId, const std::vector<BaTexturedTMesh*>& v) {
    BaBody* body = bodyAt(bodyId);
    addBodyCopies(
        *this, body, bodyId, v, texturedTMeshes, [](BaTexturedTMesh* m, int b) { m->setBodyId(b); },
        [&](const std::vector<BaTexturedTMesh*>& c) { body->addTexturedTMeshes(c); });
}

namespace {

// The set members replace the body's list by copies. The body's old elements of that
// kind are deleted once the copies exist (callers usually did so already), and each copy
// carries the body's id: otherwise elements would stay in the model's vector that no body
// lists, or a body would list another body's element. The old elements are found through
// the body's list, brought in step first when the vector moved (an element pushed by hand
// is listed then): a body whose list is empty has none, and its set costs only the copies.
template <class T, class SetBody>
void setBodyKind(BaModelData& md, BaBody* body, int bodyId, const std::vector<T*>& v, std::vector<T*>& vec,
                 void (BaBody::*clear)(), void (BaBody::*setList)(const std::vector<T*>&), SetBody setBody) {
    if (!body) return postMissingBody(bodyId);
    std::vector<T*> copies;
    if (!copyAll(v, copies)) return;
    bamd::syncMovedBodyList(md, vec);
    bamd::KeepInStep<T> keep(md, vec);
    if (bamd::bodyListOf(*body, static_cast<T*>(nullptr)).used() != 0) {
        deleteBodyKind(md, body, bodyId, vec, clear);
        if (!bamd::BodyListSteps::inStep(md, vec)) keep.lost();
    }
    for (T* c : copies) setBody(c, bodyId);
    vec.insert(vec.end(), copies.begin(), copies.end());
    (body->*setList)(copies);
}

}  // namespace

void BaModelData::setBodyPolygons(int bodyId, const std::vector<BaPolygon*>& v) {
    setBodyKind(*this, bodyAt(bodyId), bodyId, v, polygons, &BaBody::clearPolygons, &BaBody::setPolygons,
                [](BaPolygon* c, int b) { c->setBodyId(b); });
}

void BaModelData::setBodyTexturedPolygons(int bodyId, const std::vector<BaTexturedPolygon*>& v) {
    setBodyKind(*this, bodyAt(bodyId), bodyId, v, texturedPolygons, &BaBody::clearTexturedPolygons,
                &BaBody::setTexturedPolygons, [](BaTexturedPolygon* c, int b) { c->setBodyId(b); });
}

void BaModelData::setBodyFlexiblePolygons(int bodyId, const std::vector<BaFlexiblePolygon*>& v) {
    setBodyKind(*this, bodyAt(bodyId), bodyId, v, flexiblePolygons, &BaBody::clearFlexiblePolygons,
                &BaBody::setFlexiblePolygons, [](BaFlexiblePolygon* c, int b) { c->bodyId = b; });
}

// ---- Whole removals ----

bool BaRemoveBodies(BaModelData& md, const std::set<int>& ids) {
    for (int id : ids) {
        if (id < 0 || id >= md.bodies.count || !md.bodies.data[id]) {
            postMissingBody(id);
            return false;
        }
        if (id == 0) {
            BtError("The root body cannot be removed.");
            return false;
        }
    }
    if (ids.empty()) return true;
    // All the bodies' elements go with them, and no other element, effect or muscle may
    // keep naming them. The bodies' own lists are dropped with the bodies.
    // An element listed by a body that stays (its body id edited by a caller) leaves that
    // list before it is deleted.
    const bamd::IdFlags gone(ids);
    bamd::forEachElementVector(md, [&](auto& v) {
        std::remove_reference_t<decltype(v)> deleted;
        size_t kept = 0;
        for (auto* e : v) {
            if (e && gone.contains(e->bodyId))
                deleted.push_back(e);
            else
                v[kept++] = e;
        }
        v.resize(kept);
        // Only an element listed by a body that stays needs the walk of every list; those
        // listed by the removed bodies go with their lists.
        using T = std::remove_pointer_t<typename std::remove_reference_t<decltype(v)>::value_type>;
        if (!deleted.empty()) {
            std::vector<T*> listedByGone;
            for (int id : ids) {
                const BaBodyElementList<T>& list = bamd::bodyListOf(*md.bodies.data[id], static_cast<T*>(nullptr));
                for (uint64_t k = 0; k < list.used(); ++k)
                    if (list.slots[k]) listedByGone.push_back(list.slots[k]);
            }
            std::sort(listedByGone.begin(), listedByGone.end());
            const bool listedByGoneOnly = std::all_of(deleted.begin(), deleted.end(), [&](T* e) {
                return std::binary_search(listedByGone.begin(), listedByGone.end(), e);
            });
            if (!listedByGoneOnly) bamd::dropFromBodyLists(md.bodies, deleted);
        }
        deleteElements(deleted);
    });
    BaRemoveBodyReferences(md, ids);

    for (int id : ids) {
        BaBody* body = md.bodies.data[id];
        BaBody* parent = body->parent();
        if (parent) parent->removeChild(body);
        for (int i = 0; i < body->childCount(); ++i) {
            auto* child = static_cast<BaBody*>(body->child(i));
            if (!child) continue;
            child->setParentId(body->parentId());
            child->setParent(parent);
            if (parent) parent->addChild(child);
        }
        md.bodies.data[id] = nullptr;
        delete body;
    }
    trimBodyTable(md.bodies);
    // Elements listed by a removed body under another body's id are listed by none now.
    bamd::BodyListSteps::forgetAll(md);
    return true;
}

void BaModelData::removeBody(BaBody* body) {
    if (!body) return;
    const int id = body->id();
    if (bodyAt(id) != body) {
        postMissingBody(id);
        return;
    }
    BaRemoveBodies(*this, {id});
}

void BaModelData::removeBones() {
    for (int i = 0; i < bodies.count; ++i)
        if (BaBody* b = bodies.data[i]) b->clearBones();
    deleteElements(bones);
}

void BaModelData::removeGeometry() {
    for (int i = 0; i < bodies.count; ++i) {
        BaBody* b = bodies.data[i];
        if (!b) continue;
        b->clearPolygons();
        b->clearTexturedPolygons();
        b->clearFlexiblePolygons();
        b->clearTMeshes();
        b->clearTexturedTMeshes();
    }
    deleteElements(polygons);
    deleteElements(texturedPolygons);
    deleteElements(flexiblePolygons);
    deleteElements(tMeshes);
    deleteElements(texturedTMeshes);
}

void BaModelData::deleteLights() {
    lights.deleteAll();
}  // last to first

void BaModelData::removeUnusedMaterials(bool renumber) {
    BtList<BaMaterial*> unused;
    collectUnusedMaterials(unused);
    if (unused.count == 0) return;
    std::unordered_set<const BaMaterial*> gone;
    for (BtListIterator<BaMaterial*> it(unused); it; ++it) gone.insert(*it);
    {
        BtDLListCursor cursor(&materials);
        for (; !cursor.atEnd; cursor.next()) {
            auto* cell = static_cast<BaMaterial**>(cursor.data());
            if (!*cell || !gone.count(*cell)) continue;
            cursor.remove();
            delete *cell;
            delete cell;
        }
    }
    if (!renumber) return;

    // The remaining ids in increasing order, whatever the order of the list: the k-th
    // smallest id above k becomes k. Distinct ids stay distinct, and a material list in
    // increasing order is numbered 1, 2, ... as it stands.
    std::vector<int> ids;
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it) ids.push_back((*it)->id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::unordered_map<int, int> map;
    int counter = 1;
    for (int id : ids) {
        if (id > counter) map.emplace(id, counter);
        ++counter;
    }
    if (map.empty()) return;
    auto newId = [&](int id) {
        auto it = map.find(id);
        return it == map.end() ? id : it->second;
    };
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it) (*it)->id = newId((*it)->id);
    auto renumberVector = [&](auto& v) {
        for (auto* e : v)
            if (e) e->materialId = newId(e->materialId);
    };
    bamd::forEachElementVector(*this, renumberVector);
    renumberVector(muscles);
}

// ---- Geometry from a geometric object ----

void BaModelData::addGeoObjMeshes(int bodyId, int materialId, const Bt_GeoObj& object) {
    if (!bodyAt(bodyId)) return postMissingBody(bodyId);
    const BtArray<BtTMeshData> meshes = object.transformedMeshes();
    std::vector<BaTMesh*> made;
    made.reserve(static_cast<size_t>(std::max(meshes.count, 0)));
    for (int i = 0; i < meshes.count; ++i) {
        const BtTMeshData& data = meshes.data[i];
        auto* mesh = new (std::nothrow) BaTMesh;
        if (!BaCheckAllocation(mesh)) {
            deleteElements(made);
            return;
        }
        mesh->bodyId = -1;
        mesh->materialId = -1;
        mesh->setBodyId(bodyId);
        mesh->materialId = materialId;
        mesh->vertices.setCount(data.points.count);
        for (int k = 0; k < data.points.count; ++k) mesh->vertices.data[k].setPoint(data.points.data[k]);
        mesh->swapFlags = data.swapFlags;
        made.push_back(mesh);
    }
    addBodyTMeshes(bodyId, made);
    deleteElements(made);
}

BaBody* BaModelData::addGeoObjBody(int id, int parentId, const char* name, const BtCoordSystem& frame, int materialId,
                                   const Bt_GeoObj& object) {
    const int countBefore = bodies.count;
    BaBody* body = addBody(id, parentId, name, frame);
    if (BtHasGlobalError()) {
        if (body) {
            if (BaBody* parent = body->parent()) parent->removeChild(body);
            bodies.data[id] = nullptr;
            delete body;
            if (bodies.count > countBefore) bodies.setCount(countBefore);
        }
        return nullptr;
    }
    if (!body) return nullptr;
    addGeoObjMeshes(id, materialId, object);
    return body;
}

// ---- Triangulation ----

namespace {

using Triangle = std::array<int, 3>;

// Splits a loop of n ≥ 4 vertices into n − 2 index triangles: the fan from the first
// vertex when its triangles all turn the way the loop does (then they cover the loop
// without overlap), else ear clipping, which also serves concave loops.
template <class V>
void planTriangles(const BtDArray<V>& v, std::vector<Triangle>& out, BtArray<BtPoint>& scratch,
                   BtDArray<BtArray<int>>& clipped) {
    const int n = v.count;
    out.clear();
    // The loop's normal by Newell's method: its direction is the loop's turning sense.
    BtPoint normal(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        const BtPoint& a = v.data[i];
        const BtPoint& b = v.data[(i + 1) % n];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    bool fan = true;
    for (int k = 1; k + 1 < n && fan; ++k) {
        const BtPoint c(v.data[k] - v.data[0], v.data[k + 1] - v.data[0]);
        fan = c.dot(normal) >= 0.0f;
    }
    if (fan) {
        for (int k = 1; k + 1 < n; ++k) out.push_back({0, k, k + 1});
        return;
    }
    scratch.setCount(n);
    for (int i = 0; i < n; ++i) scratch.data[i] = v.data[i];
    BtTriangulatePolygon(scratch, clipped);
    for (int t = 0; t < clipped.count; ++t) {
        const BtArray<int>& tri = clipped.data[t];
        if (tri.count == 3) out.push_back({tri.data[0], tri.data[1], tri.data[2]});
    }
}

bool hasArea(const BtPoint& a, const BtPoint& b, const BtPoint& c) {
    return BtPoint(b - a, c - a).length() > 0.0f;
}

bool differ(const BtPoint& a, const BtPoint& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool pairwiseDifferent(const BtPoint& a, const BtPoint& b, const BtPoint& c) {
    return differ(a, b) && differ(b, c) && differ(a, c);
}

// Triangles of one body list. `make(source, triangle)` returns a new element, null for a
// dropped triangle, and sets `failed` when allocation failed. False when it failed (the
// new elements are then deleted).
template <class T, class Make>
bool triangulateList(const BaBodyElementList<T>& list, std::vector<T*>& out, Make make) {
    std::vector<Triangle> triangles;
    BtArray<BtPoint> scratch;
    BtDArray<BtArray<int>> clipped;
    for (uint64_t i = 0; i < list.used(); ++i) {
        const T* source = list.slots[i];
        if (!source) continue;
        bool failed = false;
        if (source->vertices.count < 4) {
            T* copy = new (std::nothrow) T(*source);
            failed = !BaCheckAllocation(copy);
            if (copy) out.push_back(copy);
        } else {
            planTriangles(source->vertices, triangles, scratch, clipped);
            for (const Triangle& t : triangles) {
                T* tri = make(*source, t, failed);
                if (failed) break;
                if (tri) out.push_back(tri);
            }
        }
        if (failed) {
            deleteElements(out);
            return false;
        }
    }
    return true;
}

template <class V>
void copyCorners(BtDArray<V>& target, const BtDArray<V>& source, const Triangle& t) {
    target.setCount(3);
    for (int c = 0; c < 3; ++c) target.data[c] = source.data[t[static_cast<size_t>(c)]];
}

// Replaces the listed elements of one kind of every given body by their triangles: the
// old elements leave the model's vector (the others keep their order), and each body's
// new elements are appended in the order of the bodies. One pass over the vector for all
// bodies, so triangulating a whole model stays linear. False, with the model unchanged,
// when an element could not be made.
template <class T, class Make>
bool replaceByTriangles(BtDArray<BaBody*>& table, const std::vector<BaBody*>& bodies, std::vector<T*>& vec, BaBodyElementList<T> BaBody::*list,
                        void (BaBody::*setList)(const std::vector<T*>&), Make make) {
    std::vector<std::vector<T*>> made(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        made[i].reserve((bodies[i]->*list).count);
        if (!triangulateList(bodies[i]->*list, made[i], make)) {
            for (auto& m : made) deleteElements(m);
            return false;
        }
    }
    std::set<int> ids;
    for (const BaBody* b : bodies) ids.insert(b->id());
    const bamd::IdFlags replaced(ids);
    std::vector<T*> old;
    size_t kept = 0;
    for (T* e : vec) {
        if (e && replaced.contains(e->bodyId))
            old.push_back(e);
        else
            vec[kept++] = e;
    }
    vec.resize(kept);
    // Old elements listed by a body that is not replaced (a body id edited by a caller)
    // leave that list before they are deleted.
    bamd::dropFromBodyLists(table, old);
    deleteElements(old);
    for (size_t i = 0; i < bodies.size(); ++i) {
        vec.insert(vec.end(), made[i].begin(), made[i].end());
        (bodies[i]->*setList)(made[i]);
    }
    return true;
}

// The same for one body, in the steps a call about one body takes: its elements of the kind
// are found by the scan of the model's vector that taking them out needs anyway, and its list
// is checked against them, so that the lists are brought in step in full only when the vector
// moved since they last were (BodyListSteps) or the check finds the list differs (a list or
// a body id edited by hand). Then the whole-model way above serves the body.
template <class T, class Make>
bool replaceBodyByTriangles(BaModelData& md, BaBody* body, std::vector<T*>& vec, BaBodyElementList<T> BaBody::*list,
                            void (BaBody::*setList)(const std::vector<T*>&), Make make) {
    bamd::syncMovedBodyList(md, vec);
    bamd::KeepInStep<T> keep(md, vec);
    const int id = body->id();
    // The body's elements leave the vector in the one pass that finds them (the others keep
    // their order); their places are kept so that they can be put back.
    std::vector<size_t> at;
    std::vector<T*> old;
    size_t kept = 0;
    for (size_t i = 0; i < vec.size(); ++i) {
        T* e = vec[i];
        if (e && e->bodyId == id) {
            at.push_back(i);
            old.push_back(e);
        } else {
            vec[kept++] = e;
        }
    }
    vec.resize(kept);
    auto putBack = [&] {
        size_t from = kept;
        size_t j = old.size();
        vec.resize(kept + old.size());
        for (size_t d = vec.size(); d-- > 0 && j > 0;) vec[d] = at[j - 1] == d ? old[--j] : vec[--from];
    };
    const BaBodyElementList<T>& own = body->*list;
    std::vector<T*> sortedOld(old);
    std::sort(sortedOld.begin(), sortedOld.end());
    if (!listsExactly(own, sortedOld)) {
        putBack();
        bamd::syncBodyList(md, vec);
        return replaceByTriangles(md.bodies, std::vector<BaBody*>{body}, vec, list, setList, make);
    }
    std::vector<T*> made;
    made.reserve(static_cast<size_t>(own.count));
    if (!triangulateList(own, made, make)) {
        putBack();
        return false;
    }
    deleteElements(old);
    vec.insert(vec.end(), made.begin(), made.end());
    (body->*setList)(made);
    return true;
}

// A triangle of polygon s with the corners t and s's body, material and flag; null when
// it cannot be allocated (failed is set then).
template <class P>
P* newTriangle(const P& s, const Triangle& t, bool& failed) {
    auto* p = new (std::nothrow) P;
    if (!BaCheckAllocation(p)) {
        failed = true;
        return nullptr;
    }
    p->bodyId = s.bodyId;
    p->materialId = s.materialId;
    // The "S" prefix marks a polygon drawn turned to face the viewer (a billboard). Splitting
    // changes how the surface is cut, not how it is meant to be drawn: triangles without the
    // flag would be drawn fixed, and the prefix would be lost from the file for good.
    p->sFlag = s.sFlag;
    copyCorners(p->vertices, s.vertices, t);
    p->numVertices = 3;
    return p;
}

BaPolygon* makeTriangle(const BaPolygon& s, const Triangle& t, bool& failed) {
    const BaVertex* v = s.vertices.data;
    if (!hasArea(v[t[0]], v[t[1]], v[t[2]])) return nullptr;
    return newTriangle(s, t, failed);
}

BaTexturedPolygon* makeTexturedTriangle(const BaTexturedPolygon& s, const Triangle& t, bool& failed) {
    const BaVertex* v = s.vertices.data;
    if (!pairwiseDifferent(v[t[0]], v[t[1]], v[t[2]])) return nullptr;
    BaTexturedPolygon* p = newTriangle(s, t, failed);
    if (!p) return nullptr;
    // A polygon read with fewer coordinates than vertices gives zero coordinates.
    p->textureCoords.setCount(3);
    for (int c = 0; c < 3; ++c) {
        const int k = t[static_cast<size_t>(c)];
        p->textureCoords.data[c] = k < s.textureCoords.count ? s.textureCoords.data[k] : BaTextureCoords();
    }
    return p;
}

BaFlexiblePolygon* makeFlexibleTriangle(const BaFlexiblePolygon& s, const Triangle& t, bool& failed) {
    auto* p = new (std::nothrow) BaFlexiblePolygon;
    if (!BaCheckAllocation(p)) {
        failed = true;
        return nullptr;
    }
    p->bodyId = s.bodyId;
    p->materialId = s.materialId;
    p->otherBodyId = s.otherBodyId;
    copyCorners(p->vertices, s.vertices, t);
    return p;
}

// Polygons, then textured polygons, then flexible polygons; each later kind only while no
// error is pending after the one before, so that a failure never leaves old elements
// deleted without new ones stored. The polygons come first whatever was pending before
// the call; an error pending then stops the kinds after them.
void triangulateBodies(BaModelData& md, const std::vector<BaBody*>& bodies) {
    if (bodies.empty()) return;
    // The bodies' lists are read for what to replace: a polygon pushed into a vector without
    // a list entry is triangulated with the others (not deleted unseen), and an entry that
    // the vector no longer holds is never read.
    auto kind = [&](auto& vec, auto list, auto setList, auto make) {
        if (bodies.size() == 1) return replaceBodyByTriangles(md, bodies.front(), vec, list, setList, make);
        bamd::syncBodyList(md, vec);
        bamd::KeepInStep<std::remove_pointer_t<typename std::remove_reference_t<decltype(vec)>::value_type>> keep(md, vec);
        return replaceByTriangles(md.bodies, bodies, vec, list, setList, make);
    };
    if (!kind(md.polygons, &BaBody::polygonList, &BaBody::setPolygons, makeTriangle) || BtHasGlobalError()) return;
    if (!kind(md.texturedPolygons, &BaBody::texturedPolygonList, &BaBody::setTexturedPolygons, makeTexturedTriangle) ||
        BtHasGlobalError())
        return;
    kind(md.flexiblePolygons, &BaBody::flexiblePolygonList, &BaBody::setFlexiblePolygons, makeFlexibleTriangle);
}

}  // namespace

void BaModelData::triangulateBody(BaBody* body) {
    if (!body || bodyAt(body->id()) != body) return;
    triangulateBodies(*this, {body});
}

void BaModelData::triangulate() {
    std::vector<BaBody*> all;
    for (int i = 0; i < bodies.count; ++i)
        if (BaBody* b = bodies.data[i]) all.push_back(b);
    triangulateBodies(*this, all);
}
