// Render settings, highlighting and hiding over a tree of animations: the setters (most of
// them optionally recursive), hiding and showing lists of bodies, and the highlight and
// visibility queries.
#include <cstdint>

#include "animmodel/anim.h"
#include "scene/body.h"
#include "scene/model.h"

void BagAnim::setAxisSize(float size) {
    axisSize = size;
    for (BagAnim* c : children) c->setAxisSize(size);
}

void BagAnim::setAxisLabels(bool on) {
    axisLabels = on;
    for (BagAnim* c : children) c->setAxisLabels(on);
}

void BagAnim::setHiddenAxes(bool on) {
    hiddenAxes = on;
    for (BagAnim* c : children) c->setHiddenAxes(on);
}

void BagAnim::setWireframe(bool on, bool recursive) {
    renderSettings.wireframe = on;
    if (recursive) forEachChild(&BagAnim::setWireframe, on);
}

void BagAnim::setVertexEffects(bool on, bool recursive) {
    renderSettings.vertexEffects = on;
    if (!on && animModel) {
        // Switched off, the bodies show their rest shape again.
        for (int i = 0; i < animModel->bodies.count; ++i)
            if (BagBody* b = animModel->bodies.data[i]) b->resetEffectVertices();
    }
    if (recursive) forEachChild(&BagAnim::setVertexEffects, on);
}

void BagAnim::setRecomputeNormals(bool on, bool recursive) {
    renderSettings.recomputeNormals = on;
    if (recursive) forEachChild(&BagAnim::setRecomputeNormals, on);
}

void BagAnim::setBackFaceCulling(bool on, bool recursive) {
    renderSettings.backFaceCulling = on;
    if (recursive) forEachChild(&BagAnim::setBackFaceCulling, on);
}

void BagAnim::setBonesLater(bool on, bool recursive) {
    renderSettings.bonesLater = on;
    if (recursive) forEachChild(&BagAnim::setBonesLater, on);
}

void BagAnim::setDrawElements(bool on, bool recursive) {
    drawElements = on;
    if (recursive) forEachChild(&BagAnim::setDrawElements, on);
}

void BagAnim::setDrawBones(bool on, bool recursive) {
    drawBones = on;
    if (recursive) forEachChild(&BagAnim::setDrawBones, on);
}

void BagAnim::setExtraDrawFlag(bool on, bool recursive) {
    extraDrawFlag = on;
    if (recursive) forEachChild(&BagAnim::setExtraDrawFlag, on);
}

void BagAnim::setShadeModel(int model, bool recursive) {
    shadeModel = model;
    if (recursive) forEachChild(&BagAnim::setShadeModel, model);
}

void BagAnim::setDrawMode(int mode, bool recursive) {
    renderSettings.drawMode = mode;
    if (recursive) forEachChild(&BagAnim::setDrawMode, mode);
}

void BagAnim::setRenderSettings(const BagAnimRenderSettings& s, bool recursive) {
    renderSettings = s;
    if (recursive)
        for (BagAnim* c : children) c->setRenderSettings(s, true);
}

void BagAnim::setBodyRenderSettings(int bodyId, const BagAnimRenderSettings& s, bool recursive) {
    if (BagAnimBodyData_t* r = bodyData(bodyId)) r->renderOverride = s;
    if (!recursive || !animModel) return;
    BagBody* top = animModel->body(bodyId);
    if (!top) return;
    const BtList<BagBody*> below = descendantBodies(top);
    for (BtListIterator<BagBody*> it(below); it; ++it)
        if (BagAnimBodyData_t* r = bodyData((*it)->id())) r->renderOverride = s;
}

void BagAnim::clearBodyOverrides(bool recursive) {
    for (int i = 0; i < bodyRecords.count; ++i) {
        BagAnimRenderSettings& s = bodyRecords.data[i].renderOverride;
        s.overrideDrawMode = false;
        s.overrideFlags = false;
        s.colorOverride.setNull();
    }
    if (recursive) forEachChild(&BagAnim::clearBodyOverrides, true);
}

void BagAnim::showAllAxes(bool on) {
    for (int i = 0; i < bodyRecords.count; ++i)
        if (bodyRecords.data[i].bodyId != 0) bodyRecords.data[i].showAxes = on;
    for (BagAnim* c : children) c->showAllAxes(on);
}

void BagAnim::hideAllBodies(bool recursive) {
    for (int i = 0; i < bodyRecords.count; ++i) hideBody(bodyRecords.data[i].bodyId);
    if (recursive)
        for (BagAnim* c : children) c->hideAllBodies(true);
    updateAllBodiesHidden();
}

void BagAnim::showBodies(const BtList<BagBody*>& bodies) {
    for (BtListIterator<BagBody*> it(bodies); it; ++it)
        if (*it) showBody((*it)->id());
}

void BagAnim::hideBodies(const BtList<BagBody*>& bodies) {
    for (BtListIterator<BagBody*> it(bodies); it; ++it)
        if (*it) hideBody((*it)->id());
}

bool BagAnim::hasHiddenBodies(bool recursive) const {
    for (int i = 0; i < bodyRecords.count; ++i)
        if (bodyRecords.data[i].hidden) return true;
    if (recursive)
        for (const BagAnim* c : children)
            if (c->hasHiddenBodies(true)) return true;
    return false;
}

int BagAnim::hiddenBodyCountInTree() const {
    int n = hiddenBodyCount();
    for (const BagAnim* c : children) n += c->hiddenBodyCountInTree();
    return n;
}

void BagAnim::hiddenBodyIds(BtList<int>& out) const {
    for (int i = 0; i < bodyRecords.count; ++i)
        if (bodyRecords.data[i].hidden) out.append(bodyRecords.data[i].bodyId);
}

BagBody* BagAnim::firstPrimaryBody() const {
    if (!animModel) return nullptr;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (r.highlighted && r.primary) return animModel->body(r.bodyId);
    }
    return nullptr;
}

bool BagAnim::hasPrimaryBody() const {
    return firstPrimaryBody() != nullptr;
}

void BagAnim::latestHighlightedBody(BagBody*& body, std::int64_t& sequence) const {
    body = nullptr;
    sequence = 0;
    const BagAnimBodyData_t* latest = nullptr;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (!r.highlighted) continue;
        if (!latest || r.highlightSequence > latest->highlightSequence) latest = &r;
    }
    if (!latest) return;
    sequence = latest->highlightSequence;
    body = animModel ? animModel->body(latest->bodyId) : nullptr;
}

void BagAnim::highlightedBodies(BtArray<BagBody*>& out) const {
    out.setCount(highlightedBodyCount());
    int n = 0;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (r.highlighted) out.data[n++] = animModel ? animModel->body(r.bodyId) : nullptr;
    }
}

void BagAnim::collectVisibleBodies(BtList<BagAnimBody_t>& out, bool recursive) {
    if (hidden) return;
    if (animModel) {
        for (int i = 0; i < bodyRecords.count; ++i) {
            const BagAnimBodyData_t& r = bodyRecords.data[i];
            BagBody* b = animModel->body(r.bodyId);
            if (!b) continue;
            const bool shown =
                !r.hidden && ((drawElements && b->hasUsedElements()) || (drawBones && b->bones.count > 0));
            if (r.highlighted || shown) out.append({this, b});
        }
    }
    if (recursive)
        for (BagAnim* c : children) c->collectVisibleBodies(out, true);
}

void BagAnim::visibleBodies(BtArray<BagAnimBody_t>& out, bool recursive) {
    BtList<BagAnimBody_t> list;
    collectVisibleBodies(list, recursive);
    out.setCount(list.count);
    int n = 0;
    for (BtListIterator<BagAnimBody_t> it(list); it; ++it) out.data[n++] = *it;
}
