// GEOMETRY records and their material groups: copying, clearing, texture removal,
// material renaming and the element walk.
#include "modeldata/md_geometry.h"

#include <cstring>

#include "modeldata/md_list_walk.h"

namespace {

// The walk hands fn straight to BaMDForEachLive, so every caller in this file tests each group for
// null itself.
template <class Fn>
void forEachGroup(const BtDoubleLinkedList& list, Fn fn) {
    BaMDForEachLive<BaMDMaterialGroup>(list, fn);
}

// The elements present at the start, each fetched afresh, while the owner is live.
template <class T, class Fn, class Live>
void forEachElement(const BaMDIndexList<T>& list, Fn fn, Live live) {
    // The owner is asked first, so a group already removed has none of its elements read or
    // counted.
    if (!live()) return;
    // The count is taken once: elements appended during the walk are not visited, and liveness is
    // checked again before each fetch.
    int elements = list.numElements();
    for (int k = 0; k < elements && live(); ++k) {
        BaMDIndexView<T> view = list.element(k);
        fn(view.data, view.count);
    }
}

}  // namespace

void BaMDMaterialGroup::clear() {
    material.setNull();
    bones.clear();
    polygons.clear();
    triangleStrips.clear();
    texturedPolygons.clear();
    texturedTriangleStrips.clear();
    lines.clear();
    // Clearing also puts the line width back to 1, not only the lists.
    lineWidth = 1;
}

// Each bone counts as one element beside each indexed element; 2 bones and 3 polygons give 5.
int BaMDMaterialGroup::numElements() const {
    return bones.count + polygons.numElements() + triangleStrips.numElements() + texturedPolygons.numElements() +
           texturedTriangleStrips.numElements() + lines.numElements();
}

bool BaMDMaterialGroup::hasIndexedElements() const {
    return !polygons.isEmpty() || !triangleStrips.isEmpty() || !texturedPolygons.isEmpty() ||
           !texturedTriangleStrips.isEmpty() || !lines.isEmpty();
}

// True only when all five index lists report startsInStep.
bool BaMDMaterialGroup::indexListsInStep() const {
    return polygons.startsInStep() && triangleStrips.startsInStep() && texturedPolygons.startsInStep() &&
           texturedTriangleStrips.startsInStep() && lines.startsInStep();
}

void BaMDMaterialGroup::removeTextures() {
    // Element boundaries stay; each textured entry keeps its vertex index only.
    auto vertexOnly = [](const BaMDTVertexIndex& e) { return e.vertex; };
    // The textured entries are appended after the plain ones, so 2 polygons and 1 textured polygon
    // become 3 polygons with the former textured one last; the clears must come after, since the
    // mapping reads these lists.
    polygons.appendAllMapped(texturedPolygons, vertexOnly);
    triangleStrips.appendAllMapped(texturedTriangleStrips, vertexOnly);
    texturedPolygons.clear();
    texturedTriangleStrips.clear();
}

BaMDGeometry::BaMDGeometry(const BaMDGeometry& other) {
    *this = other;
}

BaMDGeometry& BaMDGeometry::operator=(const BaMDGeometry& other) {
    if (this == &other) return *this;
    // The self test keeps clear from emptying the source; clearing first frees the groups this
    // geometry already owns before the copies come in.
    clear();
    body = other.body;
    vertices = other.vertices;
    textureCoordinates = other.textureCoordinates;
    forEachGroup(other.materialGroups,
                 [this](BaMDMaterialGroup* g) { materialGroups.append(g ? new BaMDMaterialGroup(*g) : nullptr); });
    return *this;
}

BaMDGeometry::~BaMDGeometry() {
    clear();
}

void BaMDGeometry::clear() {
    BaMDDeleteAll<BaMDMaterialGroup>(materialGroups);
    body.setNull();
    vertices.setNull();
    textureCoordinates.clear();
}

BaMDMaterialGroup* BaMDGeometry::addMaterialGroup(const BaMDMaterialGroup& group) {
    auto* copy = new BaMDMaterialGroup(group);
    materialGroups.append(copy);
    return copy;
}

BaMDMaterialGroup* BaMDGeometry::findMaterialGroup(const BtStr& material) const {
    BaMDMaterialGroup* found = nullptr;
    BaMDForEachLive<BaMDMaterialGroup>(materialGroups, [&](BaMDMaterialGroup* g) {
        // Only the first group with that material, in list order, is returned; later groups of the
        // same name are passed over.
        if (!found && g && g->material == material) found = g;
    });
    return found;
}

BaMDMaterialGroup* BaMDGeometry::materialGroup(int i) const {
    // Out-of-range indices give null before nodeAt is reached.
    if (i < 0 || i >= materialGroups.count) return nullptr;
    BtDLListNode* n = materialGroups.nodeAt(i);
    return n ? static_cast<BaMDMaterialGroup*>(n->data) : nullptr;
}

void BaMDGeometry::removeTextures() {
    forEachGroup(materialGroups, [](BaMDMaterialGroup* g) {
        if (g) g->removeTextures();
    });
    // The coordinates go only after every group has dropped its textured entries, which were the
    // only ones addressing them.
    textureCoordinates.clear();
}

void BaMDGeometry::renameMaterial(const char* oldName, const char* newName) {
    // Private copies: either text may be a group's own name, which renaming releases.
    BtStr from(oldName);
    BtStr to(newName);
    forEachGroup(materialGroups, [&](BaMDMaterialGroup* g) {
        if (g && g->material == from) g->material = to;
    });
}

bool BaMDGeometry::hasElements() const {
    bool found = false;
    forEachGroup(materialGroups, [&found](BaMDMaterialGroup* g) {
        // Bones alone do not count: only a group with a polygon, strip, textured element or line
        // makes this true.
        if (g && g->hasIndexedElements()) found = true;
    });
    return found;
}

void BaMDGeometry::visitElements(BaMDElementVisitor& visitor) const {
    // The visitor may remove groups, the one walked among them (a clear of the geometry
    // does): the group's elements are handed out only while its node is still in the list,
    // since a removed group may be freed.
    BaMDForEachLiveNode<BaMDMaterialGroup>(
        materialGroups,
        [&visitor](BaMDMaterialGroup* g, const BtDLListNode& node) {
            if (!g) return;
            // node.deleted is read on every call, so removing the group mid-walk stops its
            // remaining elements at once.
            auto live = [&node] { return !node.deleted; };
            // Elements go out in this order: polygons, textured polygons, triangle strips,
            // textured strips; lines are not passed to the visitor.
            forEachElement(g->polygons, [&](const int* e, int n) { visitor.polygon(e, n); }, live);
            forEachElement(
                g->texturedPolygons, [&](const BaMDTVertexIndex* e, int n) { visitor.texturedPolygon(e, n); }, live);
            forEachElement(g->triangleStrips, [&](const int* e, int n) { visitor.triangleStrip(e, n); }, live);
            forEachElement(
                g->texturedTriangleStrips,
                [&](const BaMDTVertexIndex* e, int n) { visitor.texturedTriangleStrip(e, n); }, live);
        },
        [] { return true; });
}
