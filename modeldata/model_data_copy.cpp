// The deep copy of the model data: copy constructor, assignment and the list copy helpers.
#include <new>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"

namespace {

template <class T>
void copyList(BtList<T*>& target, const BtList<T*>& source) {
    // A snapshot of the count, so that a list copied onto itself ends.
    const int n = source.count;
    int i = 0;
    // The loop stops after the snapshot count even if appending to the target lengthens the
    // source, and a failed allocation ends the copy with the entries made so far kept.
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

// Copies of the source's elements whose body exists in the target, each listed with
// that body. An element whose body is missing (a broken source) is left out, so that the
// copy holds no element that no body lists.
template <class T, class Add>
void copyElements(const std::vector<T*>& source, std::vector<T*>& target, const BtDArray<BaBody*>& bodies, Add add) {
    target.reserve(source.size());
    for (const T* e : source) {
        if (!e) continue;
        // The element's own body id picks the target body; an id outside the table counts as a
        // missing body.
        BaBody* body = e->bodyId >= 0 && e->bodyId < bodies.count ? bodies.data[e->bodyId] : nullptr;
        if (!body) continue;
        T* copy = new (std::nothrow) T(*e);
        if (!BaCheckAllocation(copy)) return;
        target.push_back(copy);
        // Appending to the vector and then to the body's list keeps each body's list in the order
        // of the model's vector.
        add(body, copy);
    }
}

}  // namespace

void BaCopyLightingModels(BtList<BaLightingModel*>& target, const BtList<BaLightingModel*>& source) {
    copyList(target, source);
}

void BaCopyLights(BtList<BaLight*>& target, const BtList<BaLight*>& source) {
    copyList(target, source);
}

void BaCopyMaterials(BtList<BaMaterial*>& target, const BtList<BaMaterial*>& source) {
    copyList(target, source);
}

void BaCopySliderGroups(BtList<BaMDSliderGroup*>& target, const BtList<BaMDSliderGroup*>& source) {
    copyList(target, source);
}

// The units are set here because the assignment below copies only the version and the
// normal-combining flag, and its clear() leaves units untouched.
BaModelData::BaModelData(const BaModelData& other)
    : combineVertexNormals(other.combineVertexNormals),
      lengthUnits(other.lengthUnits),
      lengthScale(other.lengthScale),
      angleUnits(other.angleUnits),
      angleScale(other.angleScale) {
    *this = other;
}

BaModelData& BaModelData::operator=(const BaModelData& other) {
    // Without this guard, clear() would delete the very content that is about to be copied.
    if (&other == this) return *this;
    clear();
    fileVersion = other.fileVersion;
    combineVertexNormals = other.combineVertexNormals;

    const int n = other.bodies.count;
    // The copy has the same slot count, so every body keeps its id as its index, empty slots
    // included.
    if (n > 0) bodies.setCount(n, nullptr);
    for (int j = 0; j < n; ++j) {
        const BaBody* source = other.bodies.data[j];
        if (!source) continue;
        // Each body starts with only its id, name and base frame; parent links are made in a
        // second pass because a parent may sit in a later slot.
        auto* body = new (std::nothrow) BaBody;
        if (!BaCheckAllocation(body)) continue;
        body->setId(source->id());
        body->setName(source->name().isNull() ? BtStr() : BtStr(source->name().c_str()));
        BtCoordSystem frame = BtCoordSystem::identity;
        source->baseCoordSystem(frame);
        body->setBaseCoordSystem(frame);
        bodies.data[j] = body;
    }
    // Bodies whose parent ids lead round in a cycle are never linked into a loop.
    int firstCyclic = -1;
    // The result has one flag per source slot; a flagged body keeps its parent id but gets no
    // parent pointer, so the copy never holds a pointer loop.
    const std::vector<char> cyclic = bamd::findParentCycles(other.bodies, &firstCyclic);
    // Slot 0, the root, is never linked to a parent.
    for (int j = 1; j < n; ++j) {
        BaBody* body = bodies.data[j];
        if (!body) continue;
        const int parentId = other.bodies.data[j]->parentId();
        body->setParentId(parentId);
        BaBody* parent =
            parentId >= 0 && parentId < n && !cyclic[static_cast<size_t>(j)] ? bodies.data[parentId] : nullptr;
        body->setParent(parent);
        if (parent) parent->addChild(body);
    }

    BaCopyLightingModels(lightingModels, other.lightingModels);
    BaCopyLights(lights, other.lights);
    BaCopyMaterials(materials, other.materials);
    BaCopySliderGroups(sliderGroups, other.sliderGroups);

    // Elements are copied only after the body table exists, so copyElements can find each
    // element's body in this model.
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

    // Muscles belong to no body, so they are only copied into the vector and not listed with any
    // body.
    muscles.reserve(other.muscles.size());
    for (const BaMuscle* m : other.muscles) {
        if (!m) continue;
        auto* copy = new (std::nothrow) BaMuscle(*m);
        if (!BaCheckAllocation(copy)) break;
        muscles.push_back(copy);
    }

    // Trimming happens once every body's lists are complete.
    for (int j = 0; j < n; ++j)
        if (BaBody* b = bodies.data[j]) b->trim();
    return *this;
}
