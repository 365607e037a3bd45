// Render settings, highlighting and hiding over a tree of animations: the setters (most of
// them optionally recursive), hiding and showing lists of bodies, and the highlight and
// visibility queries.
#include <cstdint>

#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_tree_walk.h"
#include "scene/body.h"
#include "scene/model.h"

namespace {

// Applies fn to the animation and, when recursive, to every descendant, parents first and
// children in order, without recursion (a deep tree of animations must not exhaust the call
// stack). The walk is the registered one: a virtual operation called on the way (hideBody,
// showBody) may destroy another animation of the tree, which the walk then passes over.
template <class Fn>
void SettingsTreeWalk(BagAnim* root, bool recursive, Fn fn) {
    animwalk::preOrder(root, [&](BagAnim* a) {
        fn(a);
        return recursive ? animwalk::Step::Descend : animwalk::Step::Stop;
    });
}

}  // namespace

void BagAnim::setAxisSize(float size) {
    SettingsTreeWalk(this, true, [size](BagAnim* a) { a->axisSize = size; });
}

void BagAnim::setAxisLabels(bool on) {
    SettingsTreeWalk(this, true, [on](BagAnim* a) { a->axisLabels = on; });
}

void BagAnim::setHiddenAxes(bool on) {
    SettingsTreeWalk(this, true, [on](BagAnim* a) { a->hiddenAxes = on; });
}

void BagAnim::setWireframe(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->renderSettings.wireframe = on; });
}

void BagAnim::setVertexEffects(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) {
        a->renderSettings.vertexEffects = on;
        if (on || !a->model()) return;
        // Switched off, the bodies show their rest shape again.
        for (int i = 0; i < a->model()->bodies.count; ++i)
            if (BagBody* b = a->model()->bodies.data[i]) b->resetEffectVertices();
    });
}

void BagAnim::setRecomputeNormals(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->renderSettings.recomputeNormals = on; });
}

void BagAnim::setBackFaceCulling(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->renderSettings.backFaceCulling = on; });
}

void BagAnim::setBonesLater(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->renderSettings.bonesLater = on; });
}

void BagAnim::setDrawElements(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->drawElements = on; });
}

void BagAnim::setDrawBones(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->drawBones = on; });
}

void BagAnim::setExtraDrawFlag(bool on, bool recursive) {
    SettingsTreeWalk(this, recursive, [on](BagAnim* a) { a->extraDrawFlag = on; });
}

void BagAnim::setShadeModel(int model, bool recursive) {
    SettingsTreeWalk(this, recursive, [model](BagAnim* a) { a->shadeModel = model; });
}

void BagAnim::setDrawMode(int mode, bool recursive) {
    SettingsTreeWalk(this, recursive, [mode](BagAnim* a) { a->renderSettings.drawMode = mode; });
}

void BagAnim::setRenderSettings(const BagAnimRenderSettings& s, bool recursive) {
    // A copy: s may be the settings of an animation the walk writes.
    const BagAnimRenderSettings settings = s;
    SettingsTreeWalk(this, recursive, [&settings](BagAnim* a) { a->renderSettings = settings; });
}

void BagAnim::setBodyRenderSettings(int bodyId, const BagAnimRenderSettings& given, bool recursive) {
    // A copy: the settings given may be the override of a record written below.
    const BagAnimRenderSettings s = given;
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) r->renderOverride = s;
    if (!recursive || !animModel) return;
    BagBody* top = animModel->body(bodyId);
    if (!top) return;
    const BtList<BagBody*> below = descendantBodies(top);
    for (BtListIterator<BagBody*> it(below); it; ++it)
        if (BagAnimBodyData_t* r = findBodyData((*it)->id())) r->renderOverride = s;
}

void BagAnim::clearBodyOverrides(bool recursive) {
    SettingsTreeWalk(this, recursive, [](BagAnim* a) {
        for (int i = 0; i < a->bodyRecords.count; ++i) {
            BagAnimRenderSettings& s = a->bodyRecords.data[i].renderOverride;
            s.overrideDrawMode = false;
            s.overrideFlags = false;
            s.colorOverride.setNull();
        }
    });
}

void BagAnim::showAllAxes(bool on) {
    SettingsTreeWalk(this, true, [on](BagAnim* a) {
        for (int i = 0; i < a->bodyRecords.count; ++i)
            if (a->bodyRecords.data[i].bodyId != 0) a->bodyRecords.data[i].showAxes = on;
    });
}

void BagAnim::showAllBodies(bool recursive) {
    SettingsTreeWalk(this, recursive, [](BagAnim* a) {
        for (int i = 0; i < a->bodyRecords.count; ++i) a->showBody(a->bodyRecords.data[i].bodyId);
        a->updateAllBodiesHidden();
    });
}

void BagAnim::hideAllBodies(bool recursive) {
    SettingsTreeWalk(this, recursive, [](BagAnim* a) {
        const HideRun run(a);
        for (int i = 0; i < a->bodyRecords.count; ++i) a->hideBody(a->bodyRecords.data[i].bodyId);
        a->updateAllBodiesHidden();
    });
}

namespace {

// The ids of the listed bodies, read before any of them is handed to an override of
// hideBody or showBody, which may remove bodies of the model that the list still names.
std::vector<int> ListedBodyIds(const BtList<BagBody*>& bodies) {
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(bodies.count));
    for (BtListIterator<BagBody*> it(bodies); it; ++it)
        if (*it) ids.push_back((*it)->id());
    return ids;
}

}  // namespace

void BagAnim::showBodies(const BtList<BagBody*>& bodies) {
    for (int id : ListedBodyIds(bodies)) showBody(id);
}

void BagAnim::hideBodies(const BtList<BagBody*>& bodies) {
    {
        const std::vector<int> ids = ListedBodyIds(bodies);
        const HideRun run(this);
        for (int id : ids) hideBody(id);
    }
    // Once for the whole list: a body shown through its flag keeps the model drawn.
    updateAllBodiesHidden();
}

bool BagAnim::hasHiddenBodies(bool recursive) const {
    bool any = false;
    animwalk::preOrder(this, [&](const BagAnim* a) {
        any = a->hiddenBodyCount() > 0;
        return any ? animwalk::Step::Stop : recursive ? animwalk::Step::Descend : animwalk::Step::Skip;
    });
    return any;
}

int BagAnim::hiddenBodyCountInTree() const {
    int n = 0;
    animwalk::preOrder(this, [&n](const BagAnim* a) {
        n += a->hiddenBodyCount();
        return animwalk::Step::Descend;
    });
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

// The outputs are written at the end: they may be a record's sequence or id, or a slot of
// the model's body table, which the search reads.
void BagAnim::latestHighlightedBody(BagBody*& body, std::int64_t& sequence) const {
    const BagAnimBodyData_t* latest = nullptr;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (!r.highlighted) continue;
        if (!latest || r.highlightSequence > latest->highlightSequence) latest = &r;
    }
    const std::int64_t foundSequence = latest ? latest->highlightSequence : 0;
    BagBody* const found = latest && animModel ? animModel->body(latest->bodyId) : nullptr;
    sequence = foundSequence;
    body = found;
}

void BagAnim::latestHighlightedBody(BagBody*& body, int& sequence) const {
    const BagAnimBodyData_t* latest = nullptr;
    int best = 0;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (!r.highlighted) continue;
        if (static_cast<int>(r.highlightSequence) > best) {
            latest = &r;
            best = static_cast<int>(r.highlightSequence);
        }
    }
    BagBody* const found = latest && animModel ? animModel->body(latest->bodyId) : nullptr;
    sequence = best;
    body = found;
}

void BagAnim::highlightedBodies(BtArray<BagBody*>& out) const {
    // Listed aside: out may be the model's own body table, which the lookups read.
    BtDArray<BagBody*> found;
    found.setCount(highlightedBodyCount());
    int n = 0;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (r.highlighted && n < found.count) found.data[n++] = animModel ? animModel->body(r.bodyId) : nullptr;
    }
    out.setCount(found.count);
    for (int i = 0; i < found.count; ++i) out.data[i] = found.data[i];
}

void BagAnim::collectVisibleBodies(BtList<BagAnimBody_t>& out, bool recursive) {
    // A hidden animation adds nothing, and its children are not visited.
    animwalk::preOrder(this, [&](BagAnim* a) {
        if (a->hidden) return animwalk::Step::Skip;
        if (BagModel* m = a->model()) {
            for (int i = 0; i < a->bodyRecords.count; ++i) {
                const BagAnimBodyData_t& r = a->bodyRecords.data[i];
                BagBody* b = m->body(r.bodyId);
                if (!b) continue;
                const bool shown = !r.hidden && ((a->drawElements && b->hasUsedElements()) ||
                                                 (a->drawBones && b->bones.count > 0));
                if (r.highlighted || shown) out.append({a, b});
            }
        }
        return recursive ? animwalk::Step::Descend : animwalk::Step::Skip;
    });
}

void BagAnim::visibleBodies(BtArray<BagAnimBody_t>& out, bool recursive) {
    BtList<BagAnimBody_t> list;
    collectVisibleBodies(list, recursive);
    out.setCount(list.count);
    int n = 0;
    for (BtListIterator<BagAnimBody_t> it(list); it; ++it) out.data[n++] = *it;
}
