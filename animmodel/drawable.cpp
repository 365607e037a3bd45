// Attachable drawables: where a drawable hangs on an animated model and the orientation that
// carries it towards a target body.
#include "animmodel/drawable.h"

#include "animmodel/anim.h"
#include "mapping/anim_mapping.h"
#include "modeldata/localize_geometry.h"
#include "scene/model.h"

BagDrawable::BagDrawable(const BagDrawable& other)
    : BgDrawable(other), targetBody(other.targetBody), placementMode(other.placementMode) {}

BagDrawable::~BagDrawable() {
    if (BagAnim::isLiveAnimation(m_listedIn)) m_listedIn->forgetDrawable(this);
    m_listedIn = nullptr;
    attachedAnim = nullptr;
}

void BagDrawable::attach(BagAnim* anim, BagBody* body) {
    attachedAnim = anim;
    attachedBodyId = body ? body->id() : -1;
}

void BagDrawable::detach() {
    attachedAnim = nullptr;
    attachedBodyId = -1;
}

const BagAnim* BagDrawable::liveAttachedAnim() const {
    // A drawable given only attach (listed nowhere) is told nothing when that animation ends:
    // the pointer is looked up before it is followed, and an ended animation counts as none.
    return BagAnim::isLiveAnimation(attachedAnim) ? attachedAnim : nullptr;
}

BagBody* BagDrawable::attachedBody() const {
    const BagAnim* anim = liveAttachedAnim();
    if (!anim || attachedBodyId == -1 || !anim->model()) return nullptr;
    return anim->model()->body(attachedBodyId);
}

namespace {

// The rotation part of a frame: the frame with its origin row cleared.
void rotationOf(BtCoordSystem& out, const BtCoordSystem& cs) {
    out = cs;
    out.m[3][0] = 0.0f;
    out.m[3][1] = 0.0f;
    out.m[3][2] = 0.0f;
}

// cs = f · cs
void multiplyOnLeft(BtCoordSystem& cs, const BtCoordSystem& f) {
    BtCoordSystem product;
    product.setProduct(f, cs);
    cs = product;
}

}  // namespace

void BagDrawable::place(BtCoordSystem& cs) {
    // cs may be one of the poses read below (the target's or the attached body's own
    // poseGlobal): build the result aside and hand it over at the end.
    BtCoordSystem result;
    result.setDiagonal(1.0f);
    BagBody* a = attachedBodyId != -1 ? attachedBody() : nullptr;
    BagBody* t = targetBody;
    BtCoordSystem r;
    if (a != t) {
        if (a) {
            // The attach body turned on a base scaled unevenly has sheared axes: inverted in
            // full there (the orthogonal inverse, bit for bit, wherever they are at right angles).
            BtCoordSystem axes;
            rotationOf(axes, a->poseGlobal);
            BaInvertBodyGlobal(r, axes);
            multiplyOnLeft(result, r);
        }
        if (t) {
            rotationOf(r, t->poseGlobal);
            multiplyOnLeft(result, r);
        }
    }
    const BagAnim* anim = liveAttachedAnim();
    const bool stop = (a == t && placementMode == 2) || !t || placementMode != 1 || !anim;
    const BaAnimMapping* mapping = stop ? nullptr : anim->mapping();
    const BaUnlockedBodyMap* map = mapping ? mapping->bodyMap(t->id()) : nullptr;
    const BaFrame* frame = map && anim->hasMotion() ? anim->currentMotionFrame(false) : nullptr;
    if (frame) {
        BtCoordSystem m;
        BagBodyMapCoordSystemAt(m, frame, BaReadOnlyBodyMapWrapper(map, &mapping->held));
        rotationOf(r, m);
        r.setInverseOrthogonal(r);
        multiplyOnLeft(result, r);
    }
    cs = result;
}
