// The drawing and GL-resource operations of the animated model in their simplest form: nothing
// is drawn and no GL resource is made. The drawing sources replace these.
#include "animmodel/anim.h"

void BagAnim::draw(bool) {}
void BagAnim::createGLResources(bool) {}
void BagAnim::deleteGLResources(bool) {}
bool BagAnim::setAlphaOverride(bool, bool, float alpha) {
    alphaOverrideValue = alpha;
    return false;
}
bool BagAnim::hasMaterialAlphaOverride(bool) const {
    return false;
}
bool BagAnim::clearAlphaOverride(bool, bool) {
    alphaOverrideValue = -1.0f;
    return false;
}
void BagAnim::setFrameAndDraw(bool, int frame) {
    *currentFrame = frame;
}
void BagAnim::drawAttachedDrawables(bool) {}
bool BagAnim::drawBody(BagBody*, const BagDrawParams*, BtCoordSystem*) {
    return false;
}
void BagAnim::drawBodyDrawables(BagBody*, const BagDrawParams*, bool) {}
void BagAnim::drawAtFrame(bool, bool, bool, bool) {}
