// The animated model object: construction, copying and destruction, the per-body records and
// their upkeep when the model's bodies change, and the per-body flags.
#include "animmodel/anim.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "animmodel/anim_tree_walk.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "modeldata/material.h"
#include "scene/model.h"
#include "scene/picker.h"

namespace {

// Process-wide: orders highlighted bodies by the time they were highlighted.
std::int64_t g_highlightCounter = 1;
// Process-wide: the creation order of animations.
std::uint64_t g_animSerial = 0;

// Process-wide: the animations alive now. A drawable's record of the animation that lists it
// outlives that animation when a caller emptied the lists by hand: it is looked up here
// before it is followed. Never destroyed, so that animations of static storage may end after
// it would have.
// Guarded: a scene model may pose through a temporary animation on any thread.
struct LiveAnimations {
    std::mutex lock;
    std::unordered_set<const BagAnim*> set;
    void insert(const BagAnim* a) {
        const std::lock_guard<std::mutex> hold(lock);
        set.insert(a);
    }
    void erase(const BagAnim* a) {
        const std::lock_guard<std::mutex> hold(lock);
        set.erase(a);
    }
    bool holds(const BagAnim* a) {
        const std::lock_guard<std::mutex> hold(lock);
        return set.count(a) != 0;
    }
};

LiveAnimations& liveAnimations() {
    static auto* live = new LiveAnimations();
    return *live;
}

// The eight default colours, bytes of red, green and blue.
constexpr unsigned char kDefaultColours[8][3] = {{0, 66, 159},   {86, 108, 127},  {172, 190, 74}, {206, 121, 73},
                                                 {112, 71, 190}, {143, 114, 160}, {79, 230, 250}, {74, 178, 98}};

// The number of records for which the test holds.
template <class Test>
int countRecords(const BtDArray<BagAnimBodyData_t>& records, Test test) {
    int n = 0;
    for (int i = 0; i < records.count; ++i)
        if (test(records.data[i])) ++n;
    return n;
}

bool isHidden(const BagAnimBodyData_t& r) {
    return r.hidden;
}

}  // namespace

void BagAnimBodyData_t::setHighlighted(bool on) {
    highlighted = on;
    highlightSequence = on ? g_highlightCounter++ : 0;
}

// ---- construction

bool BagAnim::isLiveAnimation(const BagAnim* anim) {
    return anim && liveAnimations().holds(anim);
}

BagAnim::BagAnim() : serial(++g_animSerial) {
    liveAnimations().insert(this);
    name = "Animation";
    renderSettings.drawMode = 0;
    renderSettings.wireframe = false;
    renderSettings.backFaceCulling = false;
}

BagAnim::BagAnim(BagModel* model, BaAnimMapping* mapping, BaMotion* motion, void* userData) : BagAnim() {
    animModel = model;
    animMotion = motion;
    // No index until setMotion: the queries answer as for an empty index, not from a search,
    // however the motion's frames change meanwhile.
    m_indexedFrameCount = kNotIndexedYet;
    animUserData = userData;
    setMapping(mapping);
    if (animModel) buildBodyData();
}

BagAnim::BagAnim(const BagAnim& other) : BagDrawable(other), serial(++g_animSerial) {
    liveAnimations().insert(this);
    renderSettings.drawMode = 0;
    renderSettings.wireframe = false;
    renderSettings.backFaceCulling = false;
    // A copy starts outside any tree: it is listed nowhere, so a parent pointer would let it
    // reach an animation that does not know it.
    animModel = other.animModel;
    animMapping = other.animMapping;
    animMotion = other.animMotion;
    // A motion the original owns is copied for the copy to own: sharing it would leave the
    // copy playing a freed motion once the original ends, or the other way round.
    if (other.ownedMotion && other.ownedMotion.get() == other.animMotion) {
        ownedMotion = std::make_unique<BaMotion>(*other.animMotion);
        animMotion = ownedMotion.get();
    }
    // As for the value constructor: no index until setMotion, and no search standing in.
    m_indexedFrameCount = kNotIndexedYet;
    animUserData = other.animUserData;
    pickable = other.pickable;
    placement = other.placement;
    holdMode = other.holdMode;
    alphaOverrideValue = other.alphaOverrideValue;
    setMapping(other.animMapping);
    if (animModel) buildBodyData();
}

void BagAnim::copySettings(const BagAnim& other) {
    // Given itself it does what a separate copy of itself would give: it leaves its tree and
    // rebuilds its tables. Nothing below reads a field of `other` that an earlier step changed.
    hidden = other.hidden;
    name = other.name;
    leaveTree();
    animModel = other.animModel;
    animMapping = other.animMapping;
    // As the copy constructor: a motion the other animation owns is copied to be owned here.
    if (&other != this && other.ownedMotion && other.ownedMotion.get() == other.animMotion) {
        ownedMotion = std::make_unique<BaMotion>(*other.animMotion);
        animMotion = ownedMotion.get();
    } else {
        animMotion = other.animMotion;
        if (ownedMotion && ownedMotion.get() != animMotion) ownedMotion.reset();
    }
    placement = other.placement;
    renderSettings = other.renderSettings;
    *currentFrame = *other.currentFrame;
    axisLabels = other.axisLabels;
    hiddenAxes = other.hiddenAxes;
    depthOffset = other.depthOffset;
    overlay = other.overlay;
    extraDrawFlag = other.extraDrawFlag;
    holdMode = other.holdMode;
    // The tables follow the mapping and motion taken over, so that none points into the old
    // ones.
    setMapping(animMapping);
    rebuildFrameIndex();
    if (animModel) buildBodyData();
}

namespace animwalk {

ActiveWalk*& activeWalks() {
    static ActiveWalk* innermost = nullptr;
    return innermost;
}

void forgetInWalks(const BagAnim* anim) {
    for (ActiveWalk* w = activeWalks(); w; w = w->outer) {
        if (w->forget) w->forget(w->stack, anim);
        if (w->current == anim) w->current = nullptr;
    }
}

}  // namespace animwalk

BagAnim::~BagAnim() {
    // Out of the shared-material record first: another thread asking who holds a material
    // must not reach this animation's materials while they are freed below.
    releaseAlphaHolds();
    animwalk::forgetInWalks(this);
    BagPicker::forgetObject(this);  // pick records and the picker's stack may name it
    showAllBodies(true);
    detachEverything();
    leaveTree();
    for (int i = 0; i < defaultColourMaterials.count; ++i) delete defaultColourMaterials.data[i];
    defaultColourMaterials.clear();
    liveTag = 0;
    liveAnimations().erase(this);
}

void BagAnim::leaveTree() {
    // Out of every list of the animation this one hangs on, so that none keeps it.
    if (parent) {
        parent->forgetDrawable(this);
        parent->eraseChild(this);
    }
    // The animation whose lists hold it, whatever attachedAnim now says.
    if (isLiveAnimation(m_listedIn)) m_listedIn->forgetDrawable(this);
    m_listedIn = nullptr;
    BagDrawable::detach();
}

void BagAnim::detachEverything() {
    // Children and drawables outlive this animation: each forgets where it hung.
    auto detachList = [this](BtList<BagDrawable*>& list) {
        for (BtListIterator<BagDrawable*> it(list); it; ++it) {
            if ((*it)->m_listedIn == this) (*it)->m_listedIn = nullptr;
            if ((*it)->attachedAnim == this) (*it)->detach();
        }
        list.clear();
    };
    std::vector<BagAnim*> kids = children;
    children.clear();
    for (BagAnim* c : kids) {
        c->parent = nullptr;
        c->parentBody = nullptr;
    }
    detachList(lateDrawables);
    detachList(drawables);
    detachList(attachedDrawables);
    for (int i = 0; i < bodyRecords.count; ++i) {
        BagAnimBodyData_t& r = bodyRecords.data[i];
        detachList(r.drawables);
        detachList(r.attachedDrawables);
        r.childAnimations.clear();
    }
    for (BagAnim* c : kids)
        if (c->attachedAnim == this) c->detach();
}

// ---- model, bodies and records

void BagAnim::setModel(BagModel* model) {
    animModel = model;
    buildBodyData();
    if (animModel && defaultColourMaterials.count == 0) {
        createDefaultColourMaterials();
        defaultColoursDirty = true;
    }
    setUpSliders();
}

void BagAnim::createDefaultColourMaterials() {
    // Called again, a slot that holds a material keeps that object: the override material,
    // body overrides and child animations may point at it, and a fresh object would leave
    // them pointing at freed memory. It gets the table colour back like a new material,
    // while the colour and alpha overrides in force stay on it; its display list is owed.
    defaultColourMaterials.setCount(8, nullptr);
    for (int i = 0; i < 8; ++i) {
        BagMaterial* material = defaultColourMaterials.data[i];
        if (material) {
            material->clearAttributes();
            material->flatColor.setNull();
            material->clearTextures();
        } else {
            material = new BagMaterial();
        }
        auto* attr = static_cast<BaMatDiffuseAttr*>(material->addDiffuseAttr());
        attr->red = kDefaultColours[i][0] / 255.0f;
        attr->green = kDefaultColours[i][1] / 255.0f;
        attr->blue = kDefaultColours[i][2] / 255.0f;
        defaultColourMaterials.data[i] = material;
    }
    defaultColoursDirty = true;
}

void BagAnim::releaseRecordLinks(BagAnimBodyData_t& record, std::vector<BagDrawable*>& released,
                                 std::vector<BagAnim*>& kids) {
    // A record that goes away takes its children and drawables with it: they are unhooked,
    // never left pointing at a body that may be gone.
    for (BtListIterator<BagAnim*> it(record.childAnimations); it; ++it) kids.push_back(*it);
    for (BtListIterator<BagDrawable*> it(record.drawables); it; ++it) released.push_back(*it);
    for (BtListIterator<BagDrawable*> it(record.attachedDrawables); it; ++it) released.push_back(*it);
    record.childAnimations.clear();
    record.drawables.clear();
    record.attachedDrawables.clear();
}

void BagAnim::settleReleased(const std::vector<BagDrawable*>& released, const std::vector<BagAnim*>& kids) {
    // Detached once no list holds them; one still listed elsewhere in this animation (another
    // pass, another record) stays where it is, so that its destructor still finds that list.
    for (BagDrawable* d : released) settleDrawable(d);
    // The news of each removed child goes up last, after nothing else reads the released
    // objects: a listener may destroy the child, or another one of them (which then leaves
    // `children`, so it is looked up there by address before it is read).
    for (BagAnim* c : kids) {
        if (std::find(children.begin(), children.end(), c) == children.end()) continue;
        eraseChild(c);
        forwardToParent(c, 0, 0, nullptr, nullptr);
    }
}

void BagAnim::buildBodyData() {
    std::vector<BagDrawable*> released;
    std::vector<BagAnim*> kids;
    for (int i = 0; i < bodyRecords.count; ++i) releaseRecordLinks(bodyRecords.data[i], released, kids);
    bodyRecords.setCount(0);
    bodyIndex.setCount(0);
    shownRecordHint = 0;
    sizeRecordTables(bodyRecords, bodyIndex);
    for (int i = 0; i < bodyRecords.count; ++i) bodyIndex.data[bodyRecords.data[i].bodyId] = i;
    // Fresh records are all shown: a flag left from hidden old ones would keep the model from
    // being drawn.
    allBodiesHidden = bodyRecords.count == 0;
    settleReleased(released, kids);
}

void BagAnim::sizeRecordTables(BtDArray<BagAnimBodyData_t>& records, BtDArray<int>& index) const {
    // One default record per body, in the order of the body table, and an index sized to the
    // table and filled with -1; the records carry their body ids.
    records.setCount(0);
    index.setCount(0);
    if (!animModel || animModel->bodies.count == 0) return;
    const BtDArray<BagBody*>& table = animModel->bodies;
    int n = 0;
    for (int i = 0; i < table.count; ++i)
        if (table.data[i]) ++n;
    records.setCount(n);
    index.setCount(table.count, -1);
    int next = 0;
    for (int slot = 0; slot < table.count; ++slot)
        if (table.data[slot]) records.data[next++].bodyId = slot;
}

void BagAnim::syncBodies() {
    syncBodiesRenaming(-1, -1);
}

void BagAnim::syncBodiesRenaming(int oldId, int newId) {
    BtDArray<BagAnimBodyData_t> records;
    BtDArray<int> index;
    int hiddenCount = 0;
    std::vector<unsigned char> kept(bodyRecords.count, 0);
    sizeRecordTables(records, index);
    for (int i = 0; i < records.count; ++i) {
        BagAnimBodyData_t& r = records.data[i];
        const int slot = r.bodyId;
        // The old index: one lookup per body, the renamed body's record under its old id.
        const int old = recordPosition(slot == newId && oldId >= 0 ? oldId : slot);
        if (old >= 0) {
            r = bodyRecords.data[old];
            r.bodyId = slot;
            kept[old] = 1;
        }
        if (r.hidden) ++hiddenCount;
        index.data[slot] = i;
    }
    std::vector<BagDrawable*> released;
    std::vector<BagAnim*> kids;
    for (int i = 0; i < bodyRecords.count; ++i)
        if (!kept[i]) releaseRecordLinks(bodyRecords.data[i], released, kids);
    bodyRecords = records;
    bodyIndex = index;
    shownRecordHint = 0;
    // A body added beside hidden ones is shown, one removed may leave only hidden ones.
    allBodiesHidden = hiddenCount == bodyRecords.count;
    settleReleased(released, kids);
}

BagBody* BagAnim::createBody(BagBody* parentOfNew, int id) {
    if (!animModel) return nullptr;
    BagBody* body = animModel->createBody(parentOfNew, id);
    if (body) syncBodies();
    return body;
}

void BagAnim::removeBody(int id) {
    if (!animModel) return;
    if (animModel->removeBody(id)) syncBodies();
}

void BagAnim::changeBodyId(int oldId, int newId) {
    if (!animModel || !animModel->changeBodyId(oldId, newId)) return;
    for (int i = 0; i < bodyRecords.count; ++i) {
        BagAnimBodyData_t& r = bodyRecords.data[i];
        for (BtListIterator<BagDrawable*> it(r.drawables); it; ++it)
            if ((*it)->attachedBodyId == oldId) (*it)->attachedBodyId = newId;
        for (BtListIterator<BagDrawable*> it(r.attachedDrawables); it; ++it)
            if ((*it)->attachedBodyId == oldId) (*it)->attachedBodyId = newId;
    }
    // The record moves with its body, found under its old id: nothing is written into the old
    // index, which a caller may have shortened or edited by hand, and the records keep their
    // ascending ids for the look-ups of the others.
    syncBodiesRenaming(oldId, newId);
}

int BagAnim::recordPosition(int bodyId) const {
    if (bodyId < 0) return -1;
    if (bodyId < bodyIndex.count) {
        const int p = bodyIndex.data[bodyId];
        if (p >= 0 && p < bodyRecords.count && bodyRecords.data[p].bodyId == bodyId) return p;
    }
    // `bodyRecords` and `bodyIndex` are public: a record removed, added or renumbered by hand
    // leaves the index out of step. The records stay in ascending body id, so they are
    // searched by halves rather than trusting an index that names another body's record.
    int lo = 0, hi = bodyRecords.count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int id = bodyRecords.data[mid].bodyId;
        if (id == bodyId) return mid;
        if (id < bodyId)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

BagAnimBodyData_t& BagAnim::strayRecord() const {
    m_strayRecord = BagAnimBodyData_t();
    return m_strayRecord;
}

BagAnimBodyData_t& BagAnim::bodyData(int bodyId) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    return r ? *r : strayRecord();
}

const BagAnimBodyData_t& BagAnim::bodyData(int bodyId) const {
    const BagAnimBodyData_t* r = findBodyData(bodyId);
    return r ? *r : strayRecord();
}

BagAnimRenderSettings& BagAnim::bodyRenderSettings(int bodyId) {
    return bodyData(bodyId).renderOverride;
}

BagAnimBodyData_t* BagAnim::findBodyData(int bodyId) {
    const int p = recordPosition(bodyId);
    return p < 0 ? nullptr : &bodyRecords.data[p];
}

const BagAnimBodyData_t* BagAnim::findBodyData(int bodyId) const {
    const int p = recordPosition(bodyId);
    return p < 0 ? nullptr : &bodyRecords.data[p];
}

BagAnimRenderSettings* BagAnim::findBodyRenderSettings(int bodyId) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    return r ? &r->renderOverride : nullptr;
}

BaWritableBodyMapWrapper BagAnim::bodyMap(int bodyId) const {
    if (bodyMapTableStale()) {
        // The mapping or its maps changed since the table was built: its entries may name
        // maps that are gone, so the mapping answers until the table is built again.
        BaUnlockedBodyMap* map = bodyId >= 0 && animMapping ? animMapping->bodyMap(bodyId) : nullptr;
        BaWritableBodyMapWrapper w;
        if (map) {
            w.map = map;
            w.held = &animMapping->held;
        }
        return w;
    }
    if (bodyId < 0 || bodyId >= bodyMaps.count) return BaWritableBodyMapWrapper();
    return bodyMaps.data[bodyId];
}

bool BagAnim::defaultColoursHaveDisplayLists() const {
    for (int i = 0; i < defaultColourMaterials.count; ++i)
        if (defaultColourMaterials.data[i] && defaultColourMaterials.data[i]->displayList != 0) return true;
    return false;
}

bool BagAnim::bodyCastsShadow(int bodyId) const {
    if (overlay) return false;
    const BagAnimBodyData_t* r = findBodyData(bodyId);
    if (r && r->hidden) return false;
    const BagAnimRenderSettings& s = (r && r->renderOverride.overrideFlags) ? r->renderOverride : renderSettings;
    return s.castShadow && !s.wireframe;
}

void BagAnim::forwardToParent(BagAnim* child, int a, int b, void* c, void* d) {
    if (parent) parent->forwardToParent(child, a, b, c, d);
}

// ---- per-body flags

bool BagAnim::findShownRecord() {
    // Starting where a shown record was last seen and going round, a run of hides passes each
    // hidden record about once, however many bodies it hides.
    const int n = bodyRecords.count;
    int p = shownRecordHint >= 0 && shownRecordHint < n ? shownRecordHint : 0;
    for (int k = 0; k < n; ++k) {
        if (!bodyRecords.data[p].hidden) {
            shownRecordHint = p;
            return true;
        }
        if (++p == n) p = 0;
    }
    return false;
}

// hideBody and showBody keep allBodiesHidden current, where the flag would otherwise be left
// as it was: after every body was hidden, showing one would leave the flag set and the model
// undrawn with a body shown, and hiding the last shown one would leave it clear.
void BagAnim::hideBody(int bodyId) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    if (!r) return;
    // Hiding a hidden body changes no flag. allBodiesHidden may still be stale when a caller
    // showed a body through its flag: a lone call looks; inside an operation that hides many
    // bodies the operation looks once at its end, so hiding every body again stays one pass.
    if (r->hidden && allBodiesHidden) {
        if (m_hideRuns == 0) allBodiesHidden = !findShownRecord();
        return;
    }
    r->hidden = true;
    allBodiesHidden = !findShownRecord();
}

void BagAnim::showBody(int bodyId) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    if (!r) return;
    r->hidden = false;
    allBodiesHidden = false;
    const int p = static_cast<int>(r - bodyRecords.data);
    if (shownRecordHint < 0 || shownRecordHint >= bodyRecords.count || bodyRecords.data[shownRecordHint].hidden)
        shownRecordHint = p;
}

void BagAnim::hideBodyAndUpdate(int bodyId) {
    hideBody(bodyId);
    updateAllBodiesHidden();
}

void BagAnim::showBodyAndUpdate(int bodyId) {
    showBody(bodyId);
    updateAllBodiesHidden();
}

void BagAnim::hideAllBodiesBut(int bodyId) {
    const HideRun run(this);
    for (int i = 0; i < bodyRecords.count; ++i)
        if (bodyRecords.data[i].bodyId != bodyId) hideBody(bodyRecords.data[i].bodyId);
    updateAllBodiesHidden();
}

void BagAnim::hideHighlightedBodies() {
    const HideRun run(this);
    for (int i = 0; i < bodyRecords.count; ++i)
        if (bodyRecords.data[i].highlighted) hideBody(bodyRecords.data[i].bodyId);
    updateAllBodiesHidden();
}

void BagAnim::hideUnhighlightedBodies() {
    const HideRun run(this);
    for (int i = 0; i < bodyRecords.count; ++i)
        if (!bodyRecords.data[i].highlighted) hideBody(bodyRecords.data[i].bodyId);
    updateAllBodiesHidden();
}

void BagAnim::updateAllBodiesHidden() {
    allBodiesHidden = !findShownRecord();
}

bool BagAnim::isBodyHidden(int bodyId) const {
    const BagAnimBodyData_t* r = findBodyData(bodyId);
    return r && r->hidden;
}

int BagAnim::hiddenBodyCount() const {
    return countRecords(bodyRecords, isHidden);
}

void BagAnim::highlightBody(int bodyId) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) r->setHighlighted(true);
}

void BagAnim::unhighlightBody(int bodyId) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) r->setHighlighted(false);
}

bool BagAnim::isBodyHighlighted(int bodyId) const {
    const BagAnimBodyData_t* r = findBodyData(bodyId);
    return r && r->highlighted;
}

bool BagAnim::hasHighlightedBodies() const {
    return highlightedBodyCount() > 0;
}

int BagAnim::highlightedBodyCount() const {
    return countRecords(bodyRecords, [](const BagAnimBodyData_t& r) { return r.highlighted; });
}

void BagAnim::setPrimary(int bodyId) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    if (!r) return;
    clearPrimary();
    r->primary = true;
}

void BagAnim::clearPrimary() {
    for (int i = 0; i < bodyRecords.count; ++i) bodyRecords.data[i].primary = false;
}

bool BagAnim::isPrimary(int bodyId) const {
    const BagAnimBodyData_t* r = findBodyData(bodyId);
    return r && r->primary;
}

void BagAnim::setShowAxes(int bodyId, bool on) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) r->showAxes = on;
}

bool BagAnim::showsAxes(const BaGenericBody* body) const {
    if (!body) return false;
    const BagAnimBodyData_t* r = findBodyData(body->id());
    return r && r->showAxes;
}

int BagAnim::showAxesCount() const {
    return countRecords(bodyRecords, [](const BagAnimBodyData_t& r) { return r.showAxes; });
}

bool BagAnim::hasBodyDrawables() const {
    for (int i = 0; i < bodyRecords.count; ++i)
        if (bodyRecords.data[i].drawables.count > 0) return true;
    return false;
}

bool BagAnim::hasBodyAttachedAnims() const {
    return bodyAttachedAnimCount() > 0;
}

int BagAnim::bodyAttachedAnimCount() const {
    int n = 0;
    for (int i = 0; i < bodyRecords.count; ++i) n += bodyRecords.data[i].childAnimations.count;
    return n;
}

