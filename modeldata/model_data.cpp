// The model data aggregate: construction, clearing, bodies, elements, materials, slider
// groups, the collections over them and the body-tree helpers of the v1 file.
#include "modeldata/model_data.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <new>
#include <ostream>
#include <unordered_set>
#include <utility>
#include <vector>

#include "modeldata/md_error_watch.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/vertex.h"
#include "toolkit/message_list.h"

namespace {

using bamd::appendToBodyList;
using bamd::deleteElements;

template <class T>
void collectIds(const std::vector<T*>& v, std::unordered_set<int>& ids) {
    for (const T* e : v)
        if (e) ids.insert(e->materialId);
}

template <class T>
void collectListIds(const BaBodyElementList<T>& list, std::unordered_set<int>& ids) {
    for (uint64_t i = 0; i < list.used(); ++i)
        if (list.slots[i]) ids.insert(list.slots[i]->materialId);
}

template <class T>
void remapList(BaBodyElementList<T>& list, const std::map<int, int>& map) {
    for (uint64_t i = 0; i < list.used(); ++i) {
        T* e = list.slots[i];
        if (!e) continue;
        auto it = map.find(e->materialId);
        if (it != map.end()) e->materialId = it->second;
    }
}

template <class T>
void addVertexPointers(const std::vector<T*>& v, BaVertex** out, int& n) {
    for (const T* e : v) {
        if (!e) continue;
        for (int i = 0; i < e->vertices.count; ++i) out[n++] = &e->vertices.data[i];
    }
}

template <class T>
long countVertices(const std::vector<T*>& v) {
    long n = 0;
    for (const T* e : v)
        if (e) n += e->vertices.count;
    return n;
}

BaBody* childOf(const BaBody* body, int i) {
    return static_cast<BaBody*>(body->child(i));
}

// Depth-first walk of a subtree, each body before its children, children in order. Kept
// off the call stack so that a deep chain of bodies cannot overflow it.
template <class Fn>
void walkSubtree(BaBody* top, Fn fn) {
    if (!top) return;
    std::vector<BaBody*> stack{top};
    // Children lists can be linked by hand into loops: each body is walked once.
    std::unordered_set<const BaBody*> walked;
    while (!stack.empty()) {
        BaBody* body = stack.back();
        stack.pop_back();
        if (!walked.insert(body).second) continue;
        if (!fn(body)) return;
        for (int i = body->childCount() - 1; i >= 0; --i)
            if (BaBody* c = childOf(body, i)) stack.push_back(c);
    }
}

using bamd::findParentCycles;

void postCycleError(int id) {
    BtError("The parent ids of body %d form a cycle.", id);
}

}  // namespace

bool BaCheckAllocation(const void* object) {
    if (object) return true;
    BtError("Memory allocation error.");
    return false;
}

BaModelData::BaModelData() = default;

BaModelData::~BaModelData() {
    clear();
    tag = 0;
}

void BaModelData::clear() {
    for (int i = 0; i < bodies.count; ++i) delete bodies.data[i];
    bodies.clear();
    deleteElements(bones);
    lightingModels.deleteAll();
    lights.deleteAll();
    materials.deleteAll();
    deleteElements(tMeshes);
    deleteElements(texturedTMeshes);
    deleteElements(polygons);
    deleteElements(texturedPolygons);
    deleteElements(flexiblePolygons);
    deleteElements(lines);
    deleteElements(muscles);
    sliderGroups.deleteAll();
    // Empty vectors and no bodies are in step; noted as they stand now, so that a vector that
    // later takes an old one's block is not taken for it.
    bamd::BodyListSteps::noteAll(*this);
}

// ---- Bodies ----

BaBody* BaModelData::addBody(const BaBody& body) {
    const int id = body.id();
    if (id < 0 || id > BaMaxBodyId) {
        BtError("Body id %d is outside the supported range 0 to %d.", id, BaMaxBodyId);
        return nullptr;
    }
    if (bodyAt(id)) {
        BtError("Duplicate body id %d.", id);
        return nullptr;
    }
    if (id != 0 && body.parentId() == id) {
        postCycleError(id);
        return nullptr;
    }
    BaBody* copy = new (std::nothrow) BaBody(body);
    if (!BaCheckAllocation(copy)) return nullptr;
    if (id != 0) {
        BaBody* parent = bodyAt(body.parentId());
        copy->setParent(parent);
        if (parent) parent->addChild(copy);
    }
    if (id >= bodies.count) bodies.setCount(id + 1);
    bodies.data[id] = copy;
    return copy;
}

BaBody* BaModelData::addBody(int id, int parentId, const char* name, const BtCoordSystem& frame) {
    BaBody temp;
    temp.setId(id);
    temp.setParentId(parentId);
    temp.setName(BtStr(name));
    temp.setBaseCoordSystem(frame);
    return addBody(temp);
}

BaBody* BaModelData::addRootBody() {
    return addBody(0, -1, "ReferenceSystemZero", BtCoordSystem::identity);
}

BaBody* BaModelData::findBody(const char* name) const {
    for (int i = 0; i < bodies.count; ++i) {
        BaBody* b = bodies.data[i];
        if (b && b->name() == name) return b;
    }
    return nullptr;
}

void BaCollectBodyNames(const BaBody* body, std::set<BtStr>& names) {
    walkSubtree(const_cast<BaBody*>(body), [&](BaBody* b) {
        names.insert(b->name());
        return true;
    });
}

void BaModelData::collectBodyNames(std::set<BtStr>& names) const {
    const BaBody* root = bodyAt(0);
    if (!root) return;
    for (int i = 0; i < root->childCount(); ++i)
        if (const BaBody* c = childOf(root, i)) BaCollectBodyNames(c, names);
}

void BaCollectLeafBodies(BaBody* body, BtList<BaBody*>& leaves) {
    walkSubtree(body, [&](BaBody* b) {
        if (b->childCount() == 0) leaves.append(b);
        return true;
    });
}

void BaModelData::collectLeafBodies(BtList<BaBody*>& leaves) const {
    if (BaBody* root = bodyAt(0)) BaCollectLeafBodies(root, leaves);
}

int BaModelData::numBodies() const {
    int n = 0;
    for (int i = 1; i < bodies.count; ++i)
        if (bodies.data[i]) ++n;
    return n;
}

bool BaModelData::isEmpty() const {
    return bodies.count == 0;
}

int BaModelData::numVertices() const {
    long n = countVertices(polygons) + countVertices(texturedPolygons) + countVertices(tMeshes) +
             countVertices(texturedTMeshes) + countVertices(lines);
    return static_cast<int>(n);
}

void BaModelData::linkParents() {
    int firstCyclic = -1;
    std::vector<char> cyclic = findParentCycles(bodies, &firstCyclic);
    for (int i = 1; i < bodies.count; ++i) {
        BaBody* b = bodies.data[i];
        if (!b) continue;
        b->setParent(cyclic[i] ? nullptr : bodyAt(b->parentId()));
    }
    if (firstCyclic >= 0) postCycleError(firstCyclic);
}

bool BaModelData::linkBodyTree() {
    int firstCyclic = -1;
    std::vector<char> cyclic = findParentCycles(bodies, &firstCyclic);
    // Linking starts afresh, so that a second call does not list children twice.
    for (int i = 0; i < bodies.count; ++i)
        if (BaBody* b = bodies.data[i]) b->clearChildren();
    for (int i = 1; i < bodies.count; ++i) {
        BaBody* b = bodies.data[i];
        if (!b) continue;
        BaBody* parent = cyclic[i] ? nullptr : bodyAt(b->parentId());
        b->setParent(parent);
    }
    for (int i = 1; i < bodies.count; ++i) {
        BaBody* b = bodies.data[i];
        if (b && b->parent()) b->parent()->addChild(b);
    }
    for (int i = 0; i < bodies.count; ++i)
        if (BaBody* b = bodies.data[i]) b->trim();
    if (firstCyclic >= 0) {
        postCycleError(firstCyclic);
        return false;
    }
    return true;
}

void BaModelData::moveBodySubtree(BtArray<BaBody*>& target, BaBody* body) {
    // The subtree follows the children lists and ids, which callers may edit: a body that is
    // not the one stored under its id would stay in its own slot and be held by both tables,
    // so such a subtree is refused whole. Every body stored under its id also has an id below
    // the table's count, so the target's size below cannot overflow.
    std::vector<BaBody*> subtree;
    int largestId = -1;
    bool stored = true;
    walkSubtree(body, [&](BaBody* b) {
        if (bodyAt(b->id()) != b) {
            BtError("Body %d of the subtree is not stored under its id.", b->id());
            stored = false;
            return false;
        }
        subtree.push_back(b);
        largestId = std::max(largestId, b->id());
        return true;
    });
    if (!stored) return;
    if (largestId >= target.count) target.setCount(largestId + 1, nullptr);
    if (largestId >= target.count) return;  // the table could not grow; reported by it
    for (BaBody* b : subtree) {
        const int id = b->id();
        bodies.data[id] = nullptr;
        target.data[id] = b;
    }
}

void BaModelData::remapMaterialIds(BaBody* body, const std::map<int, int>& map) {
    // An element pushed into a public vector by hand is listed with its body first.
    bamd::syncMovedBodyLists(*this);
    walkSubtree(body, [&](BaBody* b) {
        remapList(b->polygonList, map);
        remapList(b->boneList, map);
        remapList(b->texturedPolygonList, map);
        remapList(b->tmeshList, map);
        remapList(b->texturedTMeshList, map);
        return true;
    });
}

void BaModelData::writeBodies(std::ostream& out) const {
    BaBody* root = bodyAt(0);
    if (!root) return;
    // Only an error a body's record posts stops the walk: one the caller left pending is
    // not this write's failure.
    const BaMDErrorWatch watch;
    for (int i = 0; i < root->childCount(); ++i) {
        bool failed = false;
        walkSubtree(childOf(root, i), [&](BaBody* b) {
            b->write(out);
            if (watch.posted()) {
                BtError("Unable to write body.");
                failed = true;
                return false;
            }
            return true;
        });
        if (failed) return;
    }
}

int BaModelData::readNonBlankChar(std::istream& in) {
    if (!in.good()) return 0;
    // Straight from the buffer: this runs once per record of a file of millions.
    std::streambuf* buf = in.rdbuf();
    try {
        for (;;) {
            int c = buf->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                in.setstate(std::ios_base::eofbit);
                return 0;
            }
            if (!std::isspace(c)) return c;
        }
    } catch (...) {
        // A failing buffer shows as a failed stream, as it would through the stream.
        in.setstate(std::ios_base::badbit);
        return 0;
    }
}

void BaDeletePolygons(std::vector<BaPolygon*>& polygons) {
    deleteElements(polygons);
}

void BaDeletePolygons(std::vector<BaTexturedPolygon*>& polygons) {
    deleteElements(polygons);
}

// ---- Elements, materials, lights ----

namespace {

void postMissingBody(int id) {
    BtError("Body %d does not exist.", id);
}

// Stores a copy in the model's vector and the body's list; null, with an error, when the
// body is missing or the copy cannot be made.
template <class T>
T* storeElement(const BaModelData& md, BaBody* body, int bodyIndex, const T& element, std::vector<T*>& vec,
                BaBodyElementList<T> BaBody::*list) {
    bamd::KeepInStep<T> keep(md, vec);
    if (!body) {
        postMissingBody(bodyIndex);
        return nullptr;
    }
    T* copy = new (std::nothrow) T(element);
    if (!BaCheckAllocation(copy)) return nullptr;
    vec.push_back(copy);
    appendToBodyList(body->*list, copy);
    return copy;
}

}  // namespace

BaPolygon* BaModelData::addPolygon(int bodyIndex, const BaPolygon& polygon) {
    return storeElement(*this, bodyAt(bodyIndex), bodyIndex, polygon, polygons, &BaBody::polygonList);
}

BaPolygon* BaModelData::addPolygonTakingVertices(int bodyIndex, BaPolygon& polygon) {
    BaBody* body = bodyAt(bodyIndex);
    if (!body) {
        postMissingBody(bodyIndex);
        return nullptr;
    }
    bamd::KeepInStep<BaPolygon> keep(*this, polygons);
    auto* stored = new (std::nothrow) BaPolygon;
    if (!BaCheckAllocation(stored)) return nullptr;
    stored->bodyId = polygon.bodyId;
    stored->materialId = polygon.materialId;
    stored->numVertices = polygon.numVertices;
    stored->sFlag = polygon.sFlag;
    std::swap(stored->vertices.data, polygon.vertices.data);
    std::swap(stored->vertices.count, polygon.vertices.count);
    std::swap(stored->vertices.capacity, polygon.vertices.capacity);
    polygons.push_back(stored);
    appendToBodyList(body->polygonList, stored);
    return stored;
}

BaTexturedPolygon* BaModelData::addTexturedPolygon(int bodyIndex, const BaTexturedPolygon& polygon) {
    return storeElement(*this, bodyAt(bodyIndex), bodyIndex, polygon, texturedPolygons, &BaBody::texturedPolygonList);
}

BaTMesh* BaModelData::addTMesh(int bodyIndex, const BaTMesh& mesh) {
    return storeElement(*this, bodyAt(bodyIndex), bodyIndex, mesh, tMeshes, &BaBody::tmeshList);
}

BaTexturedTMesh* BaModelData::addTexturedTMesh(int bodyIndex, const BaTexturedTMesh& mesh) {
    return storeElement(*this, bodyAt(bodyIndex), bodyIndex, mesh, texturedTMeshes, &BaBody::texturedTMeshList);
}

BaLine* BaModelData::addLine(int bodyIndex, const BaLine& line) {
    return storeElement(*this, bodyAt(bodyIndex), bodyIndex, line, lines, &BaBody::lineList);
}

BaBone* BaModelData::addBone(const BaBone& bone) {
    return storeElement(*this, bodyAt(bone.bodyId), bone.bodyId, bone, bones, &BaBody::boneList);
}

BaMaterial* BaModelData::addMaterial(const BaMaterial& material) {
    BaMaterial* copy = new (std::nothrow) BaMaterial(material);
    if (!BaCheckAllocation(copy)) return nullptr;
    materials.append(copy);
    return copy;
}

void BaModelData::addLight(const BaLight& light) {
    BaLight* copy = new (std::nothrow) BaLight(light);
    if (BaCheckAllocation(copy)) lights.append(copy);
}

void BaModelData::addLightingModel(const BaLightingModel& model) {
    BaLightingModel* copy = new (std::nothrow) BaLightingModel(model);
    if (BaCheckAllocation(copy)) lightingModels.append(copy);
}

// ---- Materials ----

BaMaterial* BaModelData::findMaterial(const char* name) const {
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it && (*it)->name == name) return *it;
    return nullptr;
}

BaMaterial* BaModelData::findMaterial(int id) const {
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it && (*it)->id == id) return *it;
    return nullptr;
}

int BaModelData::maxMaterialId() const {
    int m = 0;
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it && (*it)->id > m) m = (*it)->id;
    return m;
}

int BaModelData::unusedMaterialId() const {
    // The ids from 1 up, sorted: the first gap is the answer (no search per candidate).
    std::vector<int> ids;
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it && (*it)->id >= 1) ids.push_back((*it)->id);
    std::sort(ids.begin(), ids.end());
    int want = 1;
    for (int id : ids) {
        if (id > want) break;
        if (id == want) ++want;
    }
    return want;
}

int BaModelData::findEqualMaterialId(const BaMaterial& material, bool compareTextures) const {
    BaMaterial* m = BaFindEqualMaterial(materials, material, compareTextures);
    return m ? m->id : 0;
}

void BaPartitionMaterials(const BtList<BaMaterial*>& materials, BtList<BaMaterial*>& used, BtList<BaMaterial*>& unused,
                          const std::vector<BaPolygon*>& polygons, const std::vector<BaBone*>& bones,
                          const std::vector<BaTexturedPolygon*>& texturedPolygons,
                          const std::vector<BaFlexiblePolygon*>& flexiblePolygons,
                          const std::vector<BaMuscle*>& muscles, const std::vector<BaTMesh*>& tMeshes,
                          const std::vector<BaTexturedTMesh*>& texturedTMeshes, const std::vector<BaLine*>& lines) {
    // One pass over the elements, then one look-up per material.
    std::unordered_set<int> ids;
    collectIds(polygons, ids);
    collectIds(bones, ids);
    collectIds(texturedPolygons, ids);
    collectIds(flexiblePolygons, ids);
    collectIds(muscles, ids);
    collectIds(tMeshes, ids);
    collectIds(texturedTMeshes, ids);
    collectIds(lines, ids);
    std::vector<BaMaterial*> usedFound, unusedFound;
    for (BtListIterator<BaMaterial*> it(materials); it; ++it) {
        BaMaterial* m = *it;
        if (!m) continue;
        (ids.count(m->id) ? usedFound : unusedFound).push_back(m);
    }
    // Appended once the walk is done: either output may be the material list itself.
    for (BaMaterial* m : usedFound) used.append(m);
    for (BaMaterial* m : unusedFound) unused.append(m);
}

void BaModelData::partitionMaterials(BtList<BaMaterial*>& used, BtList<BaMaterial*>& unused) const {
    BaPartitionMaterials(materials, used, unused, polygons, bones, texturedPolygons, flexiblePolygons, muscles, tMeshes,
                         texturedTMeshes, lines);
}

void BaModelData::collectUsedMaterials(BtList<BaMaterial*>& used) const {
    BtList<BaMaterial*> unused;
    partitionMaterials(used, unused);
}

void BaModelData::collectUnusedMaterials(BtList<BaMaterial*>& unused) const {
    BtList<BaMaterial*> used;
    partitionMaterials(used, unused);
}

void BaModelData::collectBodyMaterials(BtList<BaMaterial*>& out, int bodyId) const {
    bamd::syncMovedBodyLists(*this);
    const BaBody* body = bodyAt(bodyId);
    if (!body) return;
    std::unordered_set<int> ids;
    collectListIds(body->polygonList, ids);
    collectListIds(body->boneList, ids);
    collectListIds(body->texturedPolygonList, ids);
    collectListIds(body->flexiblePolygonList, ids);
    collectListIds(body->tmeshList, ids);
    collectListIds(body->texturedTMeshList, ids);
    collectListIds(body->lineList, ids);
    std::vector<BaMaterial*> found;  // appended after the walk: `out` may be the material list
    for (BtListIterator<BaMaterial*> it(materials); it; ++it)
        if (*it && ids.count((*it)->id)) found.push_back(*it);
    for (BaMaterial* m : found) out.append(m);
}

void BaModelData::collectTextureNames(BtList<BtStr>& names) const {
    for (BtListIterator<BaMaterial*> it(materials); it; ++it) {
        if (!*it) continue;
        const BtDArray<BaTexture>& textures = (*it)->textures;
        for (int i = 0; i < textures.count; ++i) names.append(textures.data[i].fileName);
    }
}

// ---- Vertices ----

void BaModelData::collectVertices(BtArray<BaVertex*>& out) const {
    long total = countVertices(polygons) + countVertices(texturedPolygons) + countVertices(tMeshes) +
                 countVertices(texturedTMeshes) + countVertices(lines);
    out.setCount(static_cast<int>(total), nullptr);
    if (total == 0) return;
    int n = 0;
    addVertexPointers(polygons, out.data, n);
    addVertexPointers(texturedPolygons, out.data, n);
    addVertexPointers(tMeshes, out.data, n);
    addVertexPointers(texturedTMeshes, out.data, n);
    addVertexPointers(lines, out.data, n);
}

// ---- Slider groups ----

BaMDSliderGroup* BaModelData::findSliderGroup(const BtStr& name) const {
    for (BtListIterator<BaMDSliderGroup*> it(sliderGroups); it; ++it)
        if (*it && (*it)->name == name) return *it;
    return nullptr;
}

void BaModelData::removeSliderGroup(const BtStr& name) {
    BtDLListCursor cursor(&sliderGroups);
    for (; !cursor.atEnd; cursor.next()) {
        auto* cell = static_cast<BaMDSliderGroup**>(cursor.data());
        if (*cell && (*cell)->name == name) {
            cursor.remove();
            delete *cell;
            delete cell;
            return;
        }
    }
}

void BaModelData::setSliderGroups(const BtList<BaMDSliderGroup*>& groups) {
    if (&groups == &sliderGroups) return;
    // The copies are made before the old groups go: another list may point at them.
    BtList<BaMDSliderGroup*> copies;
    BaCopySliderGroups(copies, groups);
    if (copies.count != groups.count) {  // an allocation failed (posted): the groups stay
        copies.deleteAll();
        return;
    }
    sliderGroups.deleteAll();
    sliderGroups.appendAll(copies);
}

void BaModelData::setSliderGroups(const BtDArray<BaMDSliderGroup*>& groups) {
    // The copies are made before the old groups go: the array may point at them.
    BtList<BaMDSliderGroup*> copies;
    for (int i = 0; i < groups.count; ++i) {
        const BaMDSliderGroup* g = groups.data[i];
        if (!g) {
            copies.append(nullptr);
            continue;
        }
        BaMDSliderGroup* copy = new (std::nothrow) BaMDSliderGroup(*g);
        if (!BaCheckAllocation(copy)) {
            copies.deleteAll();
            return;
        }
        copies.append(copy);
    }
    sliderGroups.deleteAll();
    sliderGroups.appendAll(copies);
}

void BaModelData::appendSliderGroups(const BtList<BaMDSliderGroup*>& groups) {
    // The copy helper also ends when the list is appended to itself.
    BaCopySliderGroups(sliderGroups, groups);
}
