// The links of a tree of animated models: child animations hung on an animation or on one of
// its bodies, moving a child to another parent, and the lists of attached drawables.
#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "animmodel/anim.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

namespace {

template <class T>
bool removeFirst(BtList<T*>& list, const void* value) {
    for (BtDLListNode* n = list.head; n; n = n->next) {
        if (n->deleted) continue;
        auto* cell = static_cast<T**>(n->data);
        if (static_cast<const void*>(*cell) != value) continue;
        list.remove(n);
        delete cell;
        return true;
    }
    return false;
}

template <class T>
void removeEvery(BtList<T*>& list, const void* value) {
    while (removeFirst(list, value)) {
    }
}

template <class T>
bool listHolds(const BtList<T*>& list, const void* value) {
    for (BtDLListNode* n = list.head; n; n = n->next)
        if (!n->deleted && static_cast<const void*>(*static_cast<T**>(n->data)) == value) return true;
    return false;
}

// Sets axisLabels of an animation and all its descendants.
void setAxisLabelsInTree(BagAnim* root, bool on) {
    std::vector<BagAnim*> stack{root};
    while (!stack.empty()) {
        BagAnim* a = stack.back();
        stack.pop_back();
        a->axisLabels = on;
        for (BagAnim* c : a->children) stack.push_back(c);
    }
}

}  // namespace

// ---- what draws what

namespace {

// The answer of a walk with a budget of steps.
enum class WalkEnd { Found, NotFound, OutOfSteps };

}  // namespace

bool BagAnim::drawsAnimation(const BagAnim* from, const BagAnim* target) {
    // from draws target when target lies below it: from is found going up from target (by
    // its parent, which draws its children, and by the animation whose lists hold it), or
    // target going down from from (its children and the animations in its lists). Both walks
    // run with a budget that doubles, so a check costs about the shorter one: hanging a new
    // leaf under the bottom of a deep chain walks the leaf, hanging a deep chain under a new
    // root walks up from the root. Either ends at animations met before (a loop of links set
    // by hand).
    if (!from || !target) return false;
    if (from == target) return true;
    auto walkUp = [&](std::size_t budget) {
        std::vector<const BagAnim*> stack{target};
        std::unordered_set<const BagAnim*> seen{target};
        std::size_t steps = 0;
        while (!stack.empty()) {
            const BagAnim* a = stack.back();
            stack.pop_back();
            if (++steps > budget) return WalkEnd::OutOfSteps;
            // The listing animation is followed only while it lives: lists emptied by hand
            // before it ended leave the record behind.
            const BagAnim* lister = isLiveAnimation(a->m_listedIn) ? a->m_listedIn : nullptr;
            for (const BagAnim* up : {static_cast<const BagAnim*>(a->parent), lister}) {
                if (!up) continue;
                if (up == from) return WalkEnd::Found;
                if (seen.insert(up).second) stack.push_back(up);
            }
        }
        return WalkEnd::NotFound;
    };
    auto walkDown = [&](std::size_t budget) {
        std::vector<const BagAnim*> stack{from};
        std::unordered_set<const BagAnim*> seen{from};
        std::size_t steps = 0;
        bool found = false;
        // One step per entry looked at; false once the budget is spent or target is found.
        auto look = [&](const BagDrawable* d) {
            if (++steps > budget) return false;
            if (d == target) {
                found = true;
                return false;
            }
            if (const auto* a = dynamic_cast<const BagAnim*>(d); a && seen.insert(a).second) stack.push_back(a);
            return true;
        };
        auto lookList = [&](const BtList<BagDrawable*>& list) {
            for (BtListIterator<BagDrawable*> it(list); it; ++it)
                if (!look(*it)) return false;
            return true;
        };
        auto lookAnims = [&](const BtList<BagAnim*>& list) {
            for (BtListIterator<BagAnim*> it(list); it; ++it)
                if (!look(*it)) return false;
            return true;
        };
        while (!stack.empty()) {
            const BagAnim* a = stack.back();
            stack.pop_back();
            for (const BagAnim* c : a->children)
                if (!look(c)) return found ? WalkEnd::Found : WalkEnd::OutOfSteps;
            if (!lookList(a->drawables) || !lookList(a->lateDrawables) || !lookList(a->attachedDrawables))
                return found ? WalkEnd::Found : WalkEnd::OutOfSteps;
            for (int i = 0; i < a->bodyRecords.count; ++i) {
                const BagAnimBodyData_t& r = a->bodyRecords.data[i];
                if (++steps > budget) return WalkEnd::OutOfSteps;
                if (!lookList(r.drawables) || !lookList(r.attachedDrawables) || !lookAnims(r.childAnimations))
                    return found ? WalkEnd::Found : WalkEnd::OutOfSteps;
            }
        }
        return WalkEnd::NotFound;
    };
    for (std::size_t budget = 2;; budget *= 2) {
        const WalkEnd down = walkDown(budget);
        if (down != WalkEnd::OutOfSteps) return down == WalkEnd::Found;
        const WalkEnd up = walkUp(budget);
        if (up != WalkEnd::OutOfSteps) return up == WalkEnd::Found;
    }
}

// ---- drawable lists

bool BagAnim::holdsDrawable(const BagDrawable* drawable) const {
    if (listHolds(drawables, drawable) || listHolds(lateDrawables, drawable) || listHolds(attachedDrawables, drawable))
        return true;
    for (int i = 0; i < bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = bodyRecords.data[i];
        if (listHolds(r.drawables, drawable) || listHolds(r.attachedDrawables, drawable)) return true;
    }
    return false;
}

void BagAnim::settleDrawable(BagDrawable* drawable) {
    // A drawable listed twice (in two passes) stays attached until its last entry goes: it is
    // still drawn, and placed, by this animation.
    if (holdsDrawable(drawable)) return;
    if (drawable->m_listedIn == this) drawable->m_listedIn = nullptr;
    if (drawable->attachedAnim == this) drawable->detach();
}

void BagAnim::removeAndDetach(BtList<BagDrawable*>& list, BagDrawable* drawable) {
    if (!drawable || !removeFirst(list, drawable)) return;
    settleDrawable(drawable);
}

bool BagAnim::takeFromOtherAnimation(BagDrawable* drawable, const char* refusalPrefix) {
    // A child of another animation is listed there as a child too: only moveTo takes it from
    // there whole.
    if (const auto* a = dynamic_cast<const BagAnim*>(drawable); a && a->parent && a->parent != this) {
        BtError("%s: the drawable is a child animation of another animation.", refusalPrefix);
        return false;
    }
    // Listed in two animations, it would leave a dangling entry in the first when destroyed.
    BagAnim* old = drawable->m_listedIn;
    if (!old || old == this) return true;
    if (!isLiveAnimation(old)) {
        // Its lists were emptied by hand before it ended: nothing left to take it from.
        drawable->m_listedIn = nullptr;
        return true;
    }
    old->forgetDrawable(drawable);
    if (drawable->attachedAnim == old) drawable->detach();
    return true;
}

bool BagAnim::appendAndAttach(BtList<BagDrawable*>& list, BagDrawable* drawable, BagBody* body) {
    if (!drawable) return false;
    // The animation itself, one above it, or one that draws it through its drawable lists
    // would draw itself without end.
    if (const auto* a = dynamic_cast<const BagAnim*>(drawable); a && drawsAnimation(a, this)) {
        BtError("Unable to add drawable: the drawable is the animation, one of its ancestors or an animation that "
                "draws it.");
        return false;
    }
    if (!takeFromOtherAnimation(drawable, "Unable to add drawable")) return false;
    list.append(drawable);
    drawable->m_listedIn = this;
    drawable->attach(this, body);
    return true;
}

void BagAnim::addDrawable(BagDrawable* drawable) {
    appendAndAttach(drawables, drawable, nullptr);
}

void BagAnim::removeDrawable(BagDrawable* drawable) {
    removeAndDetach(drawables, drawable);
}

void BagAnim::addLateDrawable(BagDrawable* drawable) {
    appendAndAttach(lateDrawables, drawable, nullptr);
}

void BagAnim::removeLateDrawable(BagDrawable* drawable) {
    removeAndDetach(lateDrawables, drawable);
}

void BagAnim::addAttachedDrawable(BagDrawable* drawable) {
    appendAndAttach(attachedDrawables, drawable, nullptr);
}

void BagAnim::removeAttachedDrawable(BagDrawable* drawable) {
    removeAndDetach(attachedDrawables, drawable);
}

bool BagAnim::addBodyDrawable(int bodyId, BagDrawable* drawable) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
    if (!drawable || !r || !body) return false;
    return appendAndAttach(r->drawables, drawable, body);
}

void BagAnim::removeBodyDrawable(int bodyId, BagDrawable* drawable) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) removeAndDetach(r->drawables, drawable);
}

bool BagAnim::addBodyAttachedDrawable(int bodyId, BagDrawable* drawable) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
    if (!drawable || !r || !body) return false;
    return appendAndAttach(r->attachedDrawables, drawable, body);
}

void BagAnim::removeBodyAttachedDrawable(int bodyId, BagDrawable* drawable) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) removeAndDetach(r->attachedDrawables, drawable);
}

void BagAnim::removeBodyChildAnimation(int bodyId, BagAnim* child) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) removeFirst(r->childAnimations, child);
}

void BagAnim::forgetDrawable(const BagDrawable* drawable) {
    removeEvery(drawables, drawable);
    removeEvery(lateDrawables, drawable);
    removeEvery(attachedDrawables, drawable);
    for (int i = 0; i < bodyRecords.count; ++i) {
        BagAnimBodyData_t& r = bodyRecords.data[i];
        removeEvery(r.drawables, drawable);
        removeEvery(r.attachedDrawables, drawable);
        removeEvery(r.childAnimations, drawable);
    }
    if (drawable && drawable->m_listedIn == this) const_cast<BagDrawable*>(drawable)->m_listedIn = nullptr;
}

// ---- children

bool BagAnim::addChild(BagAnim* child, int position, int bodyId) {
    const char* refusal = nullptr;
    BagBody* body = nullptr;
    if (!child) {
        refusal = "no animation given";
    } else if (child == this) {
        refusal = "an animation cannot be its own child";
    } else if (drawsAnimation(child, this)) {
        refusal = "the child is an ancestor of the animation or draws it";
    } else if (child->parent) {
        refusal = "the child already has a parent";
    } else if (bodyId != -1) {
        body = animModel ? animModel->body(bodyId) : nullptr;
        if (!body || !findBodyData(bodyId)) refusal = "the body is not a body of the animation's model";
    }
    if (refusal) {
        BtError("Unable to add child animation: %s.", refusal);
        return false;
    }
    // Hung elsewhere as a plain drawable: it leaves that animation's lists first.
    takeFromOtherAnimation(child, "Unable to add child animation");
    if (position < 0 || static_cast<size_t>(position) > children.size()) {
        children.push_back(child);
    } else {
        children.insert(children.begin() + position, child);
    }
    child->parent = this;
    if (bodyId == -1) {
        child->parentBody = nullptr;
        addDrawable(child);
    } else {
        child->parentBody = body;
        BagAnimBodyData_t* r = findBodyData(bodyId);
        r->childAnimations.append(child);
        r->drawables.append(child);
        child->m_listedIn = this;
        child->attach(this, body);
    }
    setAxisLabelsInTree(child, axisLabels);
    // In 64 bits, clamped: far offsets must not wrap the child's frame round.
    const long long childFrame = static_cast<long long>(*currentFrame) - child->frameOffset;
    child->setFrame(static_cast<int>(std::clamp<long long>(childFrame, INT32_MIN, INT32_MAX)));
    return true;
}

bool BagAnim::moveTo(BagAnim* newParent, int bodyId, int position) {
    const char* refusal = nullptr;
    if (!newParent) {
        refusal = "no new parent given";
    } else if (drawsAnimation(this, newParent)) {
        refusal = "the new parent lies in the animation's own subtree";
    } else if (bodyId != -1 &&
               (!newParent->animModel || !newParent->animModel->body(bodyId) || !newParent->findBodyData(bodyId))) {
        refusal = "the body is not a body of the new parent's model";
    }
    if (refusal) {
        BtError("Unable to move animation: %s.", refusal);
        return false;
    }
    if (BagAnim* old = parent) {
        old->unhookChild(this);
        old->eraseChild(this);
    }
    return newParent->addChild(this, position, bodyId);
}

BagAnimBodyData_t* BagAnim::recordHoldingChild(const BagAnim* child) {
    // The id it was hung by first (kept in step by changeBodyId), then every record: the id
    // is public, and a caller may name a body id that is not the one the child hangs on.
    BagAnimBodyData_t* r = findBodyData(child->attachedBodyId);
    if (r && listHolds(r->childAnimations, child)) return r;
    for (int i = 0; i < bodyRecords.count; ++i)
        if (listHolds(bodyRecords.data[i].childAnimations, child)) return &bodyRecords.data[i];
    return nullptr;
}

void BagAnim::unhookChild(BagAnim* child) {
    if (BagAnimBodyData_t* r = recordHoldingChild(child)) {
        removeEvery(r->childAnimations, child);
        removeFirst(r->drawables, child);
    } else {
        removeFirst(drawables, child);
    }
    settleDrawable(child);
}

void BagAnim::removeChild(BagAnim* child) {
    if (!child) return;
    const bool listed = std::find(children.begin(), children.end(), child) != children.end();
    if (!listed && child->parent != this) return;
    // Where it hangs is read from the lists, not from parentBody: a child on a body is taken
    // out of that body's record too, and one on the whole animation out of `drawables`.
    unhookChild(child);
    eraseChild(child);
    forwardToParent(child, 0, 0, nullptr, nullptr);
}

void BagAnim::removeChildFromBody(int bodyId, BagAnim* child) {
    if (!child) return;
    const bool listed = std::find(children.begin(), children.end(), child) != children.end();
    if (!listed && child->parent != this) return;
    BagAnimBodyData_t* r = findBodyData(bodyId);
    if (r && listHolds(r->childAnimations, child)) {
        removeBodyChildAnimation(bodyId, child);
        removeBodyDrawable(bodyId, child);
    } else {
        // The id is not the body it hangs on (renumbered since, or another body): it is taken
        // out of where it hangs, so that no list of this animation keeps it.
        unhookChild(child);
    }
    eraseChild(child);
    forwardToParent(child, 0, 0, nullptr, nullptr);
}

void BagAnim::eraseChild(BagAnim* child) {
    if (!child) return;
    const auto end = std::remove(children.begin(), children.end(), child);
    children.erase(end, children.end());
    if (child->parent == this || !child->parent) {
        child->parent = nullptr;
        child->parentBody = nullptr;
    }
}

int BagAnim::childPosition() const {
    if (!parent) return -1;
    const auto it = std::find(parent->children.begin(), parent->children.end(), this);
    return it == parent->children.end() ? -1 : static_cast<int>(it - parent->children.begin());
}
