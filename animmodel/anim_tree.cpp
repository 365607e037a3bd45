// The links of a tree of animated models: child animations hung on an animation or on one of
// its bodies, moving a child to another parent, and the lists of attached drawables.
#include <algorithm>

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

void BagAnim::removeAndDetach(BtList<BagDrawable*>& list, BagDrawable* drawable) {
    if (!drawable || !removeFirst(list, drawable)) return;
    // A drawable listed twice (in two passes) stays attached until its last entry goes, so
    // that its destructor can still find the lists that hold it.
    if (drawable->attachedAnim == this && !holdsDrawable(drawable)) drawable->detach();
}

namespace {

// Appends the drawable to a list of the animation and tells it where it hangs. The animation
// itself or one above it would draw itself without end: refused with an error.
bool appendAndAttach(BtList<BagDrawable*>& list, BagDrawable* drawable, BagAnim* anim, BagBody* body) {
    if (!drawable) return false;
    if (const auto* a = dynamic_cast<const BagAnim*>(drawable); a && (a == anim || anim->hasAncestor(a))) {
        BtError("Unable to add drawable: the drawable is the animation or one of its ancestors.");
        return false;
    }
    list.append(drawable);
    drawable->attach(anim, body);
    return true;
}

}  // namespace

void BagAnim::addDrawable(BagDrawable* drawable) {
    appendAndAttach(drawables, drawable, this, nullptr);
}

void BagAnim::removeDrawable(BagDrawable* drawable) {
    removeAndDetach(drawables, drawable);
}

void BagAnim::addLateDrawable(BagDrawable* drawable) {
    appendAndAttach(lateDrawables, drawable, this, nullptr);
}

void BagAnim::removeLateDrawable(BagDrawable* drawable) {
    removeAndDetach(lateDrawables, drawable);
}

void BagAnim::addAttachedDrawable(BagDrawable* drawable) {
    appendAndAttach(attachedDrawables, drawable, this, nullptr);
}

void BagAnim::removeAttachedDrawable(BagDrawable* drawable) {
    removeAndDetach(attachedDrawables, drawable);
}

bool BagAnim::addBodyDrawable(int bodyId, BagDrawable* drawable) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
    if (!drawable || !r || !body) return false;
    return appendAndAttach(r->drawables, drawable, this, body);
}

void BagAnim::removeBodyDrawable(int bodyId, BagDrawable* drawable) {
    if (BagAnimBodyData_t* r = findBodyData(bodyId)) removeAndDetach(r->drawables, drawable);
}

bool BagAnim::addBodyAttachedDrawable(int bodyId, BagDrawable* drawable) {
    BagAnimBodyData_t* r = findBodyData(bodyId);
    BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
    if (!drawable || !r || !body) return false;
    return appendAndAttach(r->attachedDrawables, drawable, this, body);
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
}

// ---- children

bool BagAnim::addChild(BagAnim* child, int position, int bodyId) {
    const char* refusal = nullptr;
    BagBody* body = nullptr;
    if (!child) {
        refusal = "no animation given";
    } else if (child == this) {
        refusal = "an animation cannot be its own child";
    } else if (hasAncestor(child)) {
        refusal = "the child is an ancestor of the animation";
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
    } else if (newParent == this || newParent->hasAncestor(this)) {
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
        if (parentBody) {
            // By the id it was hung by: the body itself may be gone (liveParentBody).
            const int oldBody = attachedBodyId;
            old->removeBodyDrawable(oldBody, this);
            old->removeBodyChildAnimation(oldBody, this);
        } else {
            old->removeDrawable(this);
        }
        old->eraseChild(this);
    }
    return newParent->addChild(this, position, bodyId);
}

void BagAnim::removeChild(BagAnim* child) {
    if (!child || child->parent != this) return;
    if (child->parentBody) {
        // A child on a body is listed in that body's record: take it out there too, by the id
        // it was hung by, as the body itself may be gone (liveParentBody).
        removeChildFromBody(child->attachedBodyId, child);
        return;
    }
    removeDrawable(child);
    eraseChild(child);
    forwardToParent(child, 0, 0, nullptr, nullptr);
}

void BagAnim::removeChildFromBody(int bodyId, BagAnim* child) {
    if (!child || child->parent != this) return;
    removeBodyChildAnimation(bodyId, child);
    removeBodyDrawable(bodyId, child);
    eraseChild(child);
    forwardToParent(child, 0, 0, nullptr, nullptr);
}

void BagAnim::eraseChild(BagAnim* child) {
    const auto end = std::remove(children.begin(), children.end(), child);
    if (end == children.end()) return;
    children.erase(end, children.end());
    child->parent = nullptr;
    child->parentBody = nullptr;
}

int BagAnim::childPosition() const {
    if (!parent) return -1;
    const auto it = std::find(parent->children.begin(), parent->children.end(), this);
    return it == parent->children.end() ? -1 : static_cast<int>(it - parent->children.begin());
}
