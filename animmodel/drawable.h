// BagDrawable: a drawable that can hang on an animated model, on the animation as a whole or
// on one body of its model, and that can turn itself towards a target body.
#pragma once

#include "gl/drawable.h"
#include "toolkit/matrix.h"

class BagAnim;
class BagBody;

class BagDrawable : public BgDrawable {
public:
    BagAnim* attachedAnim = nullptr;  // not owned
    int attachedBodyId = -1;          // -1: on the animation as a whole, or detached
    BagBody* targetBody = nullptr;    // not owned: the caller clears it before that body ends
    int placementMode = 2;            // 1 also takes out the target's own motion rotation

    BagDrawable() = default;
    // A copy hangs nowhere: it keeps the target and the placement mode only.
    BagDrawable(const BagDrawable& other);
    BagDrawable& operator=(const BagDrawable&) = delete;
    // A drawable destroyed while it hangs on an animation takes itself out of that
    // animation's lists first, so that no list keeps a dangling pointer. It hangs on one
    // animation at a time: adding it to another takes it out of the first one's lists.
    ~BagDrawable() override;

    virtual bool isPickable() const { return false; }
    // Only records where the drawable hangs; the animation's add operations fill the lists.
    virtual void attach(BagAnim* anim, BagBody* body);
    virtual void detach();
    // The rotation (origin rows cleared) that carries the attached body's orientation to the
    // target body's.
    virtual void place(BtCoordSystem& cs);

    void setTargetBody(BagBody* body) { targetBody = body; }
    // Null when detached, hung on the animation as a whole, or the animation has no model or
    // has ended (place then counts the drawable as detached).
    BagBody* attachedBody() const;

private:
    friend class BagAnim;
    // attachedAnim while that animation lives, else null.
    const BagAnim* liveAttachedAnim() const;
    // The animation whose lists hold this drawable, kept by that animation's list operations
    // alone: attachedAnim is public and attach/detach may be overridden, so neither can be
    // trusted to find the lists again when the drawable is destroyed or added elsewhere.
    BagAnim* m_listedIn = nullptr;
};
