// The deep copy of the model data: copy constructor, assignment and the list copy helpers.
#include <new>
#include <vector>

#include "modeldata/model_data.h"

namespace {

template <class T>
void copyList(BtList<T*>& target, const BtList<T*>& source) {
    // A snapshot of the count, so that a list copied onto itself ends.
    const int n = source.count;
    int i = 0;
    for (BtListIterator<T*> it(source); it && i < n; ++it, ++i) {
        if (!*it) {
            target.append(nullptr);
            continue;
        }
        T* copy = new (std::nothrow) T(**it);
        if (!BaCheckAllocation(copy)) return;
        target.append(copy);
    }
}

// Marks the bodies whose parent ids lead round in a cycle, so that the copy never links
// them into a loop. Linear in the table's size.
std::vector<char> cyclicBodies(const BtDArray<BaBody*>& bodies) {
    const int n = bodies.count;
    enum : char { kNew, kOnPath, kDone, kCyclic };
    std::vector<char> state(static_cast<size_t>(n > 0 ? n : 0), kNew);
    std::vector<int> path;
    for (int start = 1; start < n; ++start) {
        if (!bodies.data[start] || state[static_cast<size_t>(start)] != kNew) continue;
        path.clear();
        int id = start;
        for (;;) {
            state[static_cast<size_t>(id)] = kOnPath;
            path.push_back(id);
            const int parent = bodies.data[id]->parentId();
            if (parent <= 0 || parent >= n || !bodies.data[parent]) break;
            const char s = state[static_cast<size_t>(parent)];
            if (s == kDone || s == kCyclic) break;
            if (s == kOnPath) {
                bool inCycle = false;
                for (int p : path) {
                    inCycle = inCycle || p == parent;
                    if (inCycle) state[static_cast<size_t>(p)] = kCyclic;
                }
                break;
            }
            id = parent;
        }
        for (int p : path)
            if (state[static_cast<size_t>(p)] == kOnPath) state[static_cast<size_t>(p)] = kDone;
    }
    std::vector<char> cyclic(state.size());
    for (size_t i = 0; i < state.size(); ++i) cyclic[i] = state[i] == kCyclic;
    return cyclic;
}

// Copies of the source's elements whose body exists in the target, each listed with
// that body. An element whose body is missing (a broken source) is left out, so that the
// copy holds no element that no body lists.
template <class T, class Add>
void copyElements(const std::vector<T*>& source, std::vector<T*>& target, const BtDArray<BaBody*>& bodies, Add add) {
    target.reserve(source.size());
    for (const T* e : source) {
        if (!e) continue;
        BaBody* body = e->bodyId >= 0 && e->bodyId < bodies.count ? bodies.data[e->bodyId] : nullptr;
        if (!body) continue;
        T* copy = new (std::nothrow) T(*e);
        if (!BaCheckAllocation(copy)) return;
        target.push_back(copy);
        add(body, copy);
    }
}

}  // namespace

void BaCopyLightingModels(BtList<BaLightingModel*>& target, const BtList<BaLightingModel*>& source) {
    copyList(target, source);
}

void BaCopyLights(BtList<BaLight*>& target, const BtList<BaLight*>& source) { copyList(target, source); }

void BaCopyMaterials(BtList<BaMaterial*>& target, const BtList<BaMaterial*>& source) { copyList(target, source); }

void BaCopySliderGroups(BtList<BaMDSliderGroup*>& target, const BtList<BaMDSliderGroup*>& source) {
    copyList(target, source);
}

BaModelData::BaModelData(const BaModelData& other)
    : combineVertexNormals(other.combineVertexNormals),
      lengthUnits(other.lengthUnits),
      lengthScale(other.lengthScale),
      angleUnits(other.angleUnits),
      angleScale(other.angleScale) {
    *this = other;
}

BaModelData& BaModelData::operator=(const BaModelData& other) {
    if (&other == this) return *this;
    clear();
    fileVersion = other.fileVersion;
    combineVertexNormals = other.combineVertexNormals;

    const int n = other.bodies.count;
    if (n > 0) bodies.setCount(n, nullptr);
    for (int j = 0; j < n; ++j) {
        const BaBody* source = other.bodies.data[j];
        if (!source) continue;
        auto* body = new (std::nothrow) BaBody;
        if (!BaCheckAllocation(body)) continue;
        body->setId(source->id());
        body->setName(source->name().isNull() ? BtStr() : BtStr(source->name().c_str()));
        BtCoordSystem frame = BtCoordSystem::identity;
        source->baseCoordSystem(frame);
        body->setBaseCoordSystem(frame);
        bodies.data[j] = body;
    }
    const std::vector<char> cyclic = cyclicBodies(other.bodies);
    for (int j = 1; j < n; ++j) {
        BaBody* body = bodies.data[j];
        if (!body) continue;
        const int parentId = other.bodies.data[j]->parentId();
        body->setParentId(parentId);
        BaBody* parent = parentId >= 0 && parentId < n && !cyclic[static_cast<size_t>(j)] ? bodies.data[parentId] : nullptr;
        body->setParent(parent);
        if (parent) parent->addChild(body);
    }

    BaCopyLightingModels(lightingModels, other.lightingModels);
    BaCopyLights(lights, other.lights);
    BaCopyMaterials(materials, other.materials);
    BaCopySliderGroups(sliderGroups, other.sliderGroups);

    copyElements(other.polygons, polygons, bodies, [](BaBody* b, BaPolygon* e) { b->addPolygon(e); });
    copyElements(other.lines, lines, bodies, [](BaBody* b, BaLine* e) { b->addLine(e); });
    copyElements(other.bones, bones, bodies, [](BaBody* b, BaBone* e) { b->addBone(e); });
    copyElements(other.texturedPolygons, texturedPolygons, bodies,
                 [](BaBody* b, BaTexturedPolygon* e) { b->addTexturedPolygon(e); });
    copyElements(other.flexiblePolygons, flexiblePolygons, bodies,
                 [](BaBody* b, BaFlexiblePolygon* e) { b->addFlexiblePolygon(e); });
    copyElements(other.tMeshes, tMeshes, bodies, [](BaBody* b, BaTMesh* e) { b->addTMesh(e); });
    copyElements(other.texturedTMeshes, texturedTMeshes, bodies,
                 [](BaBody* b, BaTexturedTMesh* e) { b->addTexturedTMesh(e); });

    muscles.reserve(other.muscles.size());
    for (const BaMuscle* m : other.muscles) {
        if (!m) continue;
        auto* copy = new (std::nothrow) BaMuscle(*m);
        if (!BaCheckAllocation(copy)) break;
        muscles.push_back(copy);
    }

    for (int j = 0; j < n; ++j)
        if (BaBody* b = bodies.data[j]) b->trim();
    return *this;
}
