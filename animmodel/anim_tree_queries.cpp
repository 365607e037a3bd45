// Walks and queries over a tree of animated models: drawable listings, frames across the
// tree, range searches, tree-wide questions, common ancestors and the bodies of interest in a
// model. Body trees are walked with explicit stacks, so deep models cannot overflow.
#include "animmodel/anim_tree_queries.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "animmodel/anim_set.h"
#include "animmodel/anim_tree_walk.h"
#include "animmodel/range_finder.h"
#include "mapping/anim_mapping.h"
#include "mapping/unlocked_body_map.h"
#include "scene/body.h"
#include "scene/model.h"

namespace {

// Null when the mapping or the body is missing; otherwise whatever map the mapping gives for the
// body's id, which may itself be null.
const BaUnlockedBodyMap* bodyMapOf(const BaAnimMapping* mapping, const BagBody* body) {
    return mapping && body ? mapping->bodyMap(body->id()) : nullptr;
}

// A body counts as movable when its map unlocks any translation or any rotation. No map at all
// means the body is fixed.
bool isMovableMap(const BaUnlockedBodyMap* map) {
    return map && (map->hasUnlockedTranslation() || map->hasUnlockedRotation());
}

// Pushes the children of a body in reverse, so that they pop in order.
void pushChildren(std::vector<BagBody*>& stack, const BagBody* body) {
    // Walks from the last child down to index 0 and skips null slots. With children A, B, C the
    // stack gets C, B, A, so A pops first.
    for (int i = body->children.count - 1; i >= 0; --i)
        if (body->children.data[i]) stack.push_back(body->children.data[i]);
}

// Hands each body below the given one to visit, depth first with children in order, and
// looks below a body only when visit returns true for it.
template <class Visit>
void visitBelow(const BagBody* body, Visit visit) {
    if (!body) return;
    std::vector<BagBody*> stack;
    pushChildren(stack, body);
    // The body passed in is never handed to visit itself. A false from visit prunes that body's
    // whole subtree, and siblings still follow.
    while (!stack.empty()) {
        BagBody* c = stack.back();
        stack.pop_back();
        if (visit(c)) pushChildren(stack, c);
    }
}

// Whether a list of drawables holds the object (compared as the drawable it is).
bool listHolds(const BtList<BagDrawable*>& list, const BgDrawable* drawable) {
    // Each entry is converted to BgDrawable before comparing, so the pointer is compared as the
    // base the caller holds.
    for (BtListIterator<BagDrawable*> it(list); it; ++it)
        if (static_cast<const BgDrawable*>(*it) == drawable) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- drawables

bool BagAnim::hasDrawable(const BgDrawable* drawable) const {
    // Only the main `drawables` list is searched. Late, attached and body lists are not.
    return listHolds(drawables, drawable);
}

bool BagAnim::hasLateDrawable(const BgDrawable* drawable) const {
    return listHolds(lateDrawables, drawable);
}

bool BagAnim::bodyHasDrawable(int bodyId, const BgDrawable* drawable) const {
    // False for a body id that has no record in this animation.
    const BagAnimBodyData_t* r = findBodyData(bodyId);
    return r && listHolds(r->drawables, drawable);
}

BtList<BagAnim*> BagAnim::childAnimationsOfBody(int bodyId) const {
    BtList<BagAnim*> children;
    // Gives back a copy of the record's list. It is empty when the body has no record.
    if (const BagAnimBodyData_t* r = findBodyData(bodyId)) children = r->childAnimations;
    return children;
}

void BagAnim::bodyChildAnimations(BtArray<BagAnim*>& out, BtArray<int>& bodyIds) const {
    // Both arrays are sized to the full count first, then filled record by record in list order.
    // The two arrays are parallel: out.data[k] hangs on the body bodyIds.data[k]. The k < total
    // guard keeps writes inside the sized arrays.
    int total = 0;
    for (int i = 0; i < bodyRecords.count; ++i) total += bodyRecords.data[i].childAnimations.count;
    out.setCount(total);
    bodyIds.setCount(total);
    int k = 0;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        for (BtListIterator<BagAnim*> it(r.childAnimations); it && k < total; ++it, ++k) {
            out.data[k] = *it;
            bodyIds.data[k] = r.bodyId;
        }
    }
}

void BagAnim::printDrawables(std::ostream& out) const {
    if (drawables.count == 0) {
        out << "  There are no drawables on this animation.\n";
        return;
    }
    out << "  The list of drawables on this animation are:\n";
    for (BtListIterator<BagDrawable*> it(drawables); it; ++it) {
        out << "    ";
        // A null or unnamed entry still prints an indented empty line, so the line count matches
        // the list count.
        if (*it && !(*it)->name.isNull()) out << (*it)->name;
        out << "\n";
    }
}

// ---------------------------------------------------------------- frames across the tree

int BagAnim::frameInDescendantTree(const BagAnim* descendant, int frame) const {
    // Depth first, children in order, each with the frame shifted by the offsets above it.
    struct Entry {
        const BagAnim* anim;
        long long frame;
    };
    // Each entry carries the frame that animation sees, and each child subtracts its own
    // frameOffset. Example: frame 100, a child with offset 10 and a grandchild with offset 5 give
    // the grandchild 85. The sum is kept in 64 bits until it is returned.
    std::vector<Entry> stack{{this, frame}};
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        // Clamped: far offsets must not wrap the frame round to another one.
        if (e.anim == descendant) return static_cast<int>(std::clamp<long long>(e.frame, INT32_MIN, INT32_MAX));
        for (auto it = e.anim->children.rbegin(); it != e.anim->children.rend(); ++it)
            if (*it) stack.push_back({*it, e.frame - (*it)->frameOffset});
    }
    // -1 when the descendant is not in this animation's subtree.
    return -1;
}

// ---------------------------------------------------------------- range searches

int BagAnim::nearestFrameWithData(int frame, int direction) {
    // Each query builds a fresh default finder, so no state is carried from one call to the next.
    BagDefaultRangeFinder finder;
    return finder.nearestFrame(this, frame, direction);
}

int BagAnim::treeNearestFrameWithData(int frame, int direction) {
    BagDefaultRangeFinder finder;
    return finder.nearestFrameInTree(this, frame, direction);
}

int BagAnim::stepFramesWithData(int frame, int count) {
    BagDefaultRangeFinder finder;
    return finder.stepFramesInTree(this, frame, count);
}

int BagAnim::treePreviousFrameWithData(int frame) {
    BagDefaultRangeFinder finder;
    return finder.previousFrameInTree(this, frame);
}

int BagAnim::treeFirstFrame() {
    BagDefaultRangeFinder finder;
    return finder.firstFrameInTree(this);
}

int BagAnim::treeLastFrame() {
    BagDefaultRangeFinder finder;
    return finder.lastFrameInTree(this);
}

bool BagAnim::treeHasFrames() {
    // Relies on treeFirstFrame returning -1 for a tree without frames.
    return treeFirstFrame() != -1;
}

bool BagAnim::treeHasFrameAt(int frame) {
    BagDefaultRangeFinder finder;
    return finder.hasFrameInTree(this, frame);
}

bool BagAnim::treeHasFrameIn(int first, int last) {
    if (!treeHasFrames()) return false;
    // Starts one frame before the later of first and firstFrameNumber, so a single step can land
    // on that frame itself. Example: first 3 and firstFrameNumber 5 give start 4.
    const int start = (first > firstFrameNumber ? first : firstFrameNumber) - 1;
    const int next = stepFramesWithData(start, 1);
    return next != -1 && next <= last;
}

int BagAnim::treeFrameCountIn(int first, int last) {
    if (!treeHasFrames()) return 0;
    // Counts data frames one step at a time from the same start as treeHasFrameIn, stopping past
    // last, at -1, or on a step that fails to advance.
    int frame = (first > firstFrameNumber ? first : firstFrameNumber) - 1;
    int n = 0;
    for (;;) {
        const int next = stepFramesWithData(frame, 1);
        // A step that does not move on would count forever.
        if (next == -1 || next > last || next <= frame) break;
        ++n;
        frame = next;
    }
    return n;
}

// ---------------------------------------------------------------- tree queries

namespace {

// Whether the predicate holds for the animation or any descendant, children in order.
template <class Predicate>
bool anyInTree(const BagAnim* root, Predicate predicate) {
    // Children are pushed in reverse so they are tested in order, and the walk stops at the first
    // true. A predicate that always returns false visits the whole tree, which treeChildCount and
    // enableLights use.
    std::vector<const BagAnim*> stack{root};
    while (!stack.empty()) {
        const BagAnim* a = stack.back();
        stack.pop_back();
        if (predicate(a)) return true;
        for (auto it = a->children.rbegin(); it != a->children.rend(); ++it)
            if (*it) stack.push_back(*it);
    }
    return false;
}

}  // namespace

bool BagAnim::treeHasPoseData() const {
    // Model, mapping and motion must all be present on the same animation. Spread over different
    // animations, they do not count.
    return anyInTree(this, [](const BagAnim* a) { return a->model() && a->mapping() && a->motion(); });
}

bool BagAnim::treeHasElements() const {
    return anyInTree(this, [](const BagAnim* a) { return a->model() && a->model()->hasElements(); });
}

bool BagAnim::treeHasBones() const {
    return anyInTree(this, [](const BagAnim* a) { return a->model() && a->model()->hasBones(); });
}

bool BagAnim::treeHasLights() const {
    return anyInTree(this, [](const BagAnim* a) { return a->model() && a->model()->enabledLightCount() > 0; });
}

bool BagAnim::treeHasOverlay() const {
    return anyInTree(this, [](const BagAnim* a) { return a->overlay; });
}

bool BagAnim::materialsAreValid(bool recursive) const {
    // Non-recursive: true when there is no model or its materials are valid. Recursive: false as
    // soon as any model in the tree has invalid materials.
    if (!recursive) return !(animModel && !animModel->materialsAreValid());
    return !anyInTree(this, [](const BagAnim* a) { return a->model() && !a->model()->materialsAreValid(); });
}

bool BagAnim::isEmptyTree() const {
    // Empty means no animation in the tree has a model, a mapping, a motion or user data.
    return !anyInTree(this,
                      [](const BagAnim* a) { return a->model() || a->mapping() || a->motion() || a->userData(); });
}

bool BagAnim::treeContainsBody(const BaGenericBody* body) const {
    if (!body) return false;
    return anyInTree(this, [body](const BagAnim* a) {
        // Matches only when a model's body with that id is the very object passed, not merely a
        // body with an equal id.
        return a->model() && static_cast<const BaGenericBody*>(a->model()->body(body->id())) == body;
    });
}

bool BagAnim::hasChildOnBody() const {
    // Looks only at direct children, not the whole tree.
    for (const BagAnim* c : children)
        if (c && c->liveParentBody()) return true;
    return false;
}

bool BagAnim::chainHasCurrentPoses(const BagAnim* descendant) const {
    // Walks from descendant up to, but not including, this animation. A null descendant gives
    // true. A descendant outside this subtree is walked all the way to its root.
    for (const BagAnim* a = descendant; a && a != this; a = a->parent) {
        if (!a->model()) return false;
        if (a->mapping() && a->hasMotion() && !a->currentMotionFrame(false)) return false;
    }
    return true;
}

int BagAnim::treeChildCount(bool recursive) const {
    if (!recursive) return static_cast<int>(children.size());
    // Counted on the walk; the root itself is no child.
    int n = -1;
    anyInTree(this, [&n](const BagAnim*) {
        ++n;
        return false;
    });
    return n;
}

void BagAnim::collectDescendants(BtList<BagAnim*>& out) const {
    // Pre-order with children in order, appended after what out already holds. This animation
    // itself is not added.
    std::vector<const BagAnim*> stack;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it) stack.push_back(*it);
    while (!stack.empty()) {
        const BagAnim* a = stack.back();
        stack.pop_back();
        out.append(const_cast<BagAnim*>(a));
        for (auto it = a->children.rbegin(); it != a->children.rend(); ++it)
            if (*it) stack.push_back(*it);
    }
}

void BagAnim::enableLights() {
    // The predicate always returns false so that every model in the tree is reached.
    anyInTree(this, [](const BagAnim* a) {
        if (a->model()) a->model()->enableLights();
        return false;
    });
}

// ---------------------------------------------------------------- common ancestors

void BagAnimChain(BtList<BagAnimBody_t>& chain, BagAnim* anim) {
    chain.clear();
    std::vector<BagAnimBody_t> upward;
    // Each pair records the body the lower animation, met just before, hangs under.
    BagBody* below = nullptr;  // the body the animation met before hangs under
    for (BagAnim* a = anim; a; a = a->parent) {
        upward.push_back({a, below});
        below = a->liveParentBody();
    }
    // Example: C hangs on body b of root R. Upward is [(C,null),(R,b)], so the chain becomes
    // [(null,null),(R,b),(C,null)]. The leading (null,null) always matches, so chains of different
    // trees leave (null,null).
    chain.append(BagAnimBody_t{});
    for (auto it = upward.rbegin(); it != upward.rend(); ++it) chain.append(*it);
}

void BagCommonAncestor(BagAnimBody_t& out, BagAnim* a, BagAnim* b) {
    out = BagAnimBody_t{};
    BtList<BagAnimBody_t> chainA, chainB;
    BagAnimChain(chainA, a);
    BagAnimChain(chainB, b);
    BtListIterator<BagAnimBody_t> ia(chainA), ib(chainB);
    // Steps both chains together and keeps the last shared pair. Example: A on body 2 of R and B
    // on body 5 of R stop at R with differing bodies, giving (R,null). With a=R and b=C, the entry
    // for R holds null against b, which also gives (R,null).
    for (; ia && ib; ++ia, ++ib) {
        if (ia->animation != ib->animation) return;
        out.animation = ia->animation;
        if (ia->body != ib->body) {
            out.body = nullptr;
            return;
        }
        out.body = ia->body;
    }
}

void BagCommonAncestorOfList(BagAnimBody_t& out, const BtList<BagAnim*>& anims) {
    out = BagAnimBody_t{};
    BtListIterator<BagAnim*> it(anims);
    if (!it) return;
    // An empty list gives (null,null) and a single animation gives (it,null).
    if (anims.count == 1) {
        out = {*it, nullptr};
        return;
    }
    BagAnim* running = *it;
    ++it;
    // Folds pairwise: running is the shared animation so far, and the loop stops once it becomes
    // null. The body in out comes from the last pair only.
    for (; it && running; ++it) {
        BagAnimBody_t step;
        BagCommonAncestor(step, running, *it);
        out = step;
        running = step.animation;
    }
}

void BagCommonAncestorOfSet(BagAnimBody_t& out, const BagAnimSet& set) {
    BtList<BagAnim*> list;
    // The list follows the set's iteration order.
    for (BagAnim* a : set) list.append(a);
    BagCommonAncestorOfList(out, list);
}

// ---------------------------------------------------------------- bodies of interest

void BagAppendBodyChain(BtList<BagBody*>& out, BagBody* body) {
    // Stops at a null parent or at the body with id 0, which is never appended.
    for (BagBody* b = body; b && b->id() != 0; b = b->parent()) out.append(b);
}

void BagAppendBodySubtree(BtList<BagBody*>& out, BagBody* body) {
    if (!body) return;
    out.append(body);
    // The body itself comes first, then everything below it, depth first in child order.
    visitBelow(body, [&](BagBody* b) {
        out.append(b);
        return true;
    });
}

BtList<BagBody*> BagAnim::bodyChain(BagBody* body) const {
    BtList<BagBody*> out;
    BagAppendBodyChain(out, body);
    return out;
}

BtList<BagBody*> BagAnim::descendantBodies(BagBody* body) const {
    BtList<BagBody*> out;
    if (!body) return out;
    // The body itself is excluded. Null child slots are ignored by BagAppendBodySubtree.
    for (int i = 0; i < body->children.count; ++i) BagAppendBodySubtree(out, body->children.data[i]);
    return out;
}

bool BagAnim::isBodyMovable(const BagBody* body) const {
    // False when there is no mapping or no map for the body.
    return isMovableMap(bodyMapOf(animMapping, body));
}

bool BagAnim::collectMovableDescendants(BagBody* body, BtList<BagBody*>& out, bool skipHidden) const {
    bool any = false;
    // Appends the topmost movable bodies below and does not enter their subtrees. Fixed or skipped
    // hidden bodies are looked through. Returns whether anything was appended.
    visitBelow(body, [&](BagBody* c) {
        if ((skipHidden && isBodyHidden(c->id())) || !isBodyMovable(c)) return true;
        out.append(c);
        any = true;
        return false;
    });
    return any;
}

void BagAnim::collectRootBodies(BagBody* body, BtList<BagBody*>& out, bool skipHidden) const {
    visitBelow(body, [&](BagBody* c) {
        if (skipHidden && isBodyHidden(c->id())) return true;
        // A fixed body with movable bodies below is no root: the topmost of those are.
        if (!(animMapping && !isBodyMovable(c) && collectMovableDescendants(c, out, skipHidden))) out.append(c);
        return false;
    });
}

BtList<BagBody*> BagAnim::rootBodies(bool skipHidden) const {
    BtList<BagBody*> out;
    // Starts below body 0, so body 0 itself never appears in the result.
    if (animModel) collectRootBodies(animModel->body(0), out, skipHidden);
    return out;
}

bool BagAnim::bodyMatchesFilter(const BagBody* body, const BagBodyFilter& filter, bool& descend) const {
    // descend is written once the filter is read: it may be one of the filter's own flags.
    const BagBodyFilter f = filter;
    bool down = true;
    const bool matches = [&] {
        if (!body || body->id() == 0) return false;
        // childrenOnly stops descent even when the body fails. Without it, a body that fails a map
        // check lets the walk go below it.
        if (f.childrenOnly) down = false;
        if (f.movableOnly || f.allTranslations || f.allRotations) {
            const BaUnlockedBodyMap* map = bodyMapOf(animMapping, body);
            if (!map) return false;
            if (f.movableOnly && !isMovableMap(map)) return false;
            if (f.allTranslations && !(map->isTxUnlocked() && map->isTyUnlocked() && map->isTzUnlocked()))
                return false;
            if (f.allRotations && !(map->isRxUnlocked() && map->isRyUnlocked() && map->isRzUnlocked())) return false;
        }
        // A body that passes the map checks stops descent, even when visibleOnly then rejects it
        // as hidden.
        down = false;
        return !(f.visibleOnly && isBodyHidden(body->id()));
    }();
    descend = down;
    return matches;
}

void BagAnim::collectMatchingBodies(BagAnimBodySet& set, BagBody* body, const BagBodyFilter& filter) {
    visitBelow(body, [&](BagBody* c) {
        // The answer for descend is returned, so the filter decides how deep the walk goes.
        bool descend = true;
        if (bodyMatchesFilter(c, filter, descend)) BagAnimBodySetInsert(set, this, c);
        return descend;
    });
}

void BagAnim::collectMatchingBodiesInTree(BagAnimBodySet& set, const BagBodyFilter& filter, bool recursive) {
    animwalk::preOrder(this, [&](BagAnim* a) {
        if (a->model()) a->collectMatchingBodies(set, a->model()->body(0), filter);
        // Non-recursive runs only for this animation. Each model is searched from its body 0,
        // which bodyMatchesFilter never matches.
        return recursive ? animwalk::Step::Descend : animwalk::Step::Skip;
    });
}
