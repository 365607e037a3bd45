// The scene body: construction, destruction, the generic-body queries, validity, shadows and
// the printed bounds; the render-rebuild context.
#include "scene/body.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "modeldata/material.h"
#include "scene/body_element.h"
#include "scene/element_summaries.h"
#include "scene/picker.h"
#include "scene/render_element.h"
#include "scene/shadow_data.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"

// ---------------------------------------------------------------- render-rebuild context

int BagRenderRebuildContext::waitingCount() const {
    int n = 0;
    for (BagBody* body : m_waiting) n += !m_deleted.gone(body);
    return n;
}

bool BagRenderRebuildContext::noteBody(BagBody* body) {
    if (!m_deferred) return false;
    m_deleted.live(body);
    m_waiting.insert(body);
    return true;
}

void BagRenderRebuildContext::setDeferred(bool flag) {
    // Deferral begun again while it is on (a bracket already open) keeps the bodies that
    // wait: emptied here, they would never be rebuilt, and would go on drawing batches of
    // their old elements.
    if (flag && m_deferred) return;
    m_deferred = flag;
    if (!flag) {
        // Rebuilding with deferral off cannot add to the set while it is walked.
        std::set<BagBody*> waiting;
        waiting.swap(m_waiting);
        for (BagBody* body : waiting)
            if (!m_deleted.gone(body)) body->buildRenderElements(*this);
    }
    m_waiting.clear();
}

// ---------------------------------------------------------------- construction

BagBody::BagBody()
    : Bag_ModelComponent(BodyKind),
      minX(FLT_MAX),
      maxX(-FLT_MAX),
      minY(FLT_MAX),
      maxY(-FLT_MAX),
      minZ(FLT_MAX),
      maxZ(-FLT_MAX) {
    base.setDiagonal(1.0f);
    drawMatrix.setDiagonal(1.0f);
    restGlobal.setDiagonal(1.0f);
    poseGlobal.setDiagonal(1.0f);
}

void BagBody::deleteEachOnce(Bag_BodyElement** list, int n) {
    if (n <= 0) return;
    // Sorted by address, repeats stand together. The list is being emptied, so its own
    // slots take the sort.
    std::sort(list, list + n, std::less<Bag_BodyElement*>());
    for (int i = 0; i < n; ++i)
        if (list[i] && (i == 0 || list[i] != list[i - 1])) delete list[i];
}

BagBody::~BagBody() {
    BagPicker::forgetObject(this);  // the pick records of the last pass may name it
    children.clear();
    releaseGeometry();
    tag = 0;
}

void BagBody::releaseGeometry() {
    forgetHeldIndex();
    deleteEachOnce(elements.data, usedElementCount < elements.count ? usedElementCount : elements.count);
    elements.clear();
    usedElementCount = 0;
    transparentElements.clear();
    opaqueElements.clear();
    effectVertices.clear();
    for (int i = 0; i < vertices.count; ++i) delete vertices.data[i];
    vertices.clear();
    // Vertices still waiting in the set belong to the body too.
    BtSortedSetIterator it;
    it.begin(&vertexSet);
    while (void* v = it.next()) delete static_cast<BagVertex*>(v);
    vertexSet.clear();
    delete shadows;
    shadows = nullptr;
    freeRenderData();
}

void BagBody::freeRenderData() {
    delete[] vertexPositions;
    delete[] vertexNormals;
    delete[] vertexTexCoords;
    vertexPositions = vertexNormals = vertexTexCoords = nullptr;
    for (int i = 0; i < renderElements.count; ++i) renderElements.data[i].release();
    renderElementCount = 0;
}

void BagBody::forgetDeletedElements(const std::unordered_set<const Bag_BodyElement*>& gone) {
    if (gone.empty()) return;
    for (int i = 0; i < renderElements.count; ++i) {
        BagRenderEntry& r = renderElements.data[i];
        const Bag_BodyElement* named = r.element();
        if (const Bag_BodyRenderElement* batch = r.batch()) {
            if (batch->kind == Bag_BodyRenderElement::Basic)
                named = static_cast<const BagBasicRenderElement*>(batch)->element;
            else if (batch->kind == Bag_BodyRenderElement::TMesh)
                named = static_cast<const BagTMeshRenderElement*>(batch)->mesh;
        }
        if (named && gone.contains(named)) r.release();
    }
    dropShadows();
}

void BagBody::dropShadows() {
    delete shadows;
    shadows = nullptr;
}

// ---------------------------------------------------------------- queries

bool BagBody::hasChild(int childId) const {
    for (int i = 0; i < children.count; ++i)
        if (children.data[i]->id() == childId) return true;
    return false;
}

BagBody* BagBody::findDescendant(int wanted) {
    // Depth-first with an explicit stack: deep chains do not reach the call stack.
    std::vector<BagBody*> stack{this};
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (b->id() == wanted) return b;
        for (int i = b->children.count - 1; i >= 0; --i) stack.push_back(b->children.data[i]);
    }
    return nullptr;
}

bool BagBody::findElementWithoutMaterial(int* kind) const {
    for (int i = 0; i < usedElementCount; ++i) {
        const Bag_BodyElement* e = elements.data[i];
        if (e && !e->material) {
            if (kind) *kind = e->kind;
            return true;
        }
    }
    return false;
}

bool BagBody::usesMaterial(const BagMaterial* material) const {
    for (int i = 0; i < usedElementCount; ++i)
        if (elements.data[i] && elements.data[i]->material == material) return true;
    for (int i = 0; i < bones.count; ++i)
        if (bones.data[i].material == material) return true;
    return false;
}

void BagBody::collectMaterials(BtArray<BagMaterial*>& out) const {
    std::vector<BagMaterial*> seen;
    std::set<BagMaterial*> known;
    auto take = [&](BagMaterial* m) {
        if (known.insert(m).second) seen.push_back(m);
    };
    for (int i = 0; i < bones.count; ++i) take(bones.data[i].material);
    for (int i = 0; i < usedElementCount; ++i)
        if (elements.data[i]) take(elements.data[i]->material);
    out.setCount(static_cast<int>(seen.size()));
    for (int i = 0; i < out.count; ++i) out.data[i] = seen[static_cast<std::size_t>(i)];
}

bool BagBody::hasTransparentMaterial() const {
    BtArray<BagMaterial*> materials;
    collectMaterials(materials);
    for (int i = 0; i < materials.count; ++i)
        if (materials.data[i] && materials.data[i]->transparent) return true;
    return false;
}

void BagBody::updateDominantMaterial() {
    BagMaterialTally tally;
    for (int i = 0; i < usedElementCount; ++i)
        if (const Bag_BodyElement* e = elements.data[i]) tally.add(e->material);
    dominantMaterial = tally.dominant();
}

bool BagBody::verticesAreValid() const {
    for (int i = 0; i < vertices.count; ++i)
        if (vertices.data[i] && !vertices.data[i]->effectsValid()) return false;
    return true;
}

namespace {

bool elementPasses(const Bag_BodyElement* e) {
    if (!e || !e->isValid() || !e->material) return false;
    if (e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon) {
        int n = 0;
        BagVertex* const* v = BagElementVertexPointers(*e, n);
        for (int i = 0; i < n; ++i)
            if (!v[i] || v[i]->tag != BagVertex::kLiveTag) return false;
        // Scene coordinate pairs carry no tag: a textured polygon needs them present.
        if (e->kind == Bag_BodyElement::TexturedPolygon && n > 0 &&
            !static_cast<const BagTexturedPolygon*>(e)->textureCoords)
            return false;
    }
    return true;
}

bool listPasses(const BtDArray<Bag_BodyElement*>& list, int count) {
    for (int i = 0; i < count; ++i)
        if (!elementPasses(list.data[i])) return false;
    return true;
}

}  // namespace

bool BagBody::elementsAreValid() const {
    return listPasses(elements, usedElementCount) && listPasses(transparentElements, transparentElements.count) &&
           listPasses(opaqueElements, opaqueElements.count);
}

bool BagBody::isValid() const {
    std::vector<const BagBody*> stack{this};
    while (!stack.empty()) {
        const BagBody* b = stack.back();
        stack.pop_back();
        if (b->tag != kLiveTag || !b->elementsAreValid() || !b->verticesAreValid()) return false;
        if (b->overrideMaterial && b->overrideMaterial->tag != BagMaterial::kLiveTag) return false;
        for (int i = b->children.count - 1; i >= 0; --i) stack.push_back(b->children.data[i]);
    }
    return true;
}

void BagBody::toBodyObj(BaBodyObj& out) const {
    // The parent link, when there is one: the stored id is only its copy, and a caller that
    // relinked the body by hand would otherwise get a parent that the description (which
    // names the linked parent) and the tree do not have.
    out.setParentId(parentId());
    out.setId(bodyId);
    out.setName(bodyName);
    out.setBaseCoordSystem(base);
}

void BagBody::baseRotation(BtMatrix3x3& out) const {
    base.getRotation(&out);
}

void BagBody::buildShadows() {
    delete shadows;
    shadows = new BagBodyShadow();  // last light position (0, 0, 0, -1)
    shadows->addElements(*this);
    shadows->pairEdges();
    shadows->buildGroups();
}

void BagBody::printBounds(std::ostream& out) {
    if (!boundsValid) computeBounds();
    out << bodyName << " (" << bodyId << "): " << minX << " " << maxX << ", " << minY << " " << maxY << ", " << minZ
        << " " << maxZ << "\n";
}
