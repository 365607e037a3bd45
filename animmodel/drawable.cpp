// Attachable drawables: where a drawable hangs on an animated model and the orientation that
// carries it towards a target body.
#include "animmodel/drawable.h"

#include "animmodel/anim.h"
#include "mapping/anim_mapping.h"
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

BagBody* BagDrawable::attachedBody() const {
    if (!attachedAnim || attachedBodyId == -1 || !attachedAnim->model()) return nullptr;
    return attachedAnim->model()->body(attachedBodyId);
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
            rotationOf(r, a->poseGlobal);
            r.setInverseOrthogonal(r);
            multiplyOnLeft(result, r);
        }
        if (t) {
            rotationOf(r, t->poseGlobal);
            multiplyOnLeft(result, r);
        }
    }
    const bool stop = (a == t && placementMode == 2) || !t || placementMode != 1 || !attachedAnim;
    const BaAnimMapping* mapping = stop ? nullptr : attachedAnim->mapping();
    const BaUnlockedBodyMap* map = mapping ? mapping->bodyMap(t->id()) : nullptr;
    const BaFrame* frame = map && attachedAnim->hasMotion() ? attachedAnim->currentMotionFrame(false) : nullptr;
    if (frame) {
        BtCoordSystem m;
        BagBodyMapCoordSystemAt(m, frame, BaReadOnlyBodyMapWrapper(map, &mapping->held));
        rotationOf(r, m);
        r.setInverseOrthogonal(r);
        multiplyOnLeft(result, r);
    }
    cs = result;
}
