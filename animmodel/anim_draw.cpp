// Drawing an animated model with fixed-function GL: one pass of one animation (its model
// posed at the current motion frame under its placement, with per-body overrides, highlights
// and the drawables hung on it), the attached-drawables pass, and the walks that run a pass
// over a tree of animations. Every pass leaves the matrix stacks as it found them.
#include "animmodel/anim_draw.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animmodel/anim_tree_walk.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "mapping/body_map_view.h"
#include "scene/body.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/picker.h"

BagAnimHighlightSettings& BagAnimHighlight() {
    static BagAnimHighlightSettings settings;
    return settings;
}

void BagMultBodyMapMatrix(const BaFrame* frame, const BaReadOnlyBodyMapWrapper& map) {
    BtCoordSystem cs;
    BagBodyMapCoordSystemAt(cs, frame, map);
    BgMultMatrix(&cs.m[0][0]);
}

void BagMultBodyMapMatrix(const BaFrame* frame, const BaUnlockedBodyMap* bodyMap) {
    BagMultBodyMapMatrix(frame, BaReadOnlyBodyMapWrapper(bodyMap, nullptr));
}

bool BagAnimDrawBodyCallback(BagBody* body, const BagDrawParams* params, BtCoordSystem* out, void* anim) {
    if (out) return static_cast<BagAnim*>(anim)->drawBody(body, params, *out);
    BtCoordSystem scratch;
    return static_cast<BagAnim*>(anim)->drawBody(body, params, scratch);
}

void BagAnimDrawBodyDrawablesCallback(BagBody* body, const BagDrawParams* params, bool hasChildren, void* anim) {
    static_cast<BagAnim*>(anim)->drawBodyDrawables(body, params, hasChildren);
}

namespace {

bool picking() {
    return BagPicker::instance().isActive();
}

// Not hidden and, while a pick is in progress, pickable.
bool drawnNow(const BagDrawable* d, bool pick) {
    return d && !d->hidden && (!pick || d->isPickable());
}

template <class T>
bool listHolds(const BtList<T>& list, const T& item) {
    for (BtListIterator<T> it(list); it; ++it)
        if (*it == item) return true;
    return false;
}

// Whether the drawable is an animation that plays the model, or has one below it that does.
bool PlaysModel(const BagDrawable* d, const BagModel* model) {
    const auto* anim = dynamic_cast<const BagAnim*>(d);
    if (!anim || !model) return false;
    bool plays = false;
    animwalk::preOrder(anim, [&](const BagAnim* a) {
        plays = a->model() == model;
        return plays ? animwalk::Step::Stop : animwalk::Step::Descend;
    });
    return plays;
}

// Poses the animation's model at its own current frame, as its model pass does. Several
// animations may pose one model: what is read from the pose is read right after this, before
// any other animation of the model is drawn.
void PoseAtCurrentFrame(BagAnim& a) {
    const BaFrame* frame = a.mapping() && a.hasMotion() ? a.currentMotionFrame(false) : nullptr;
    a.poseBodies(a.model()->body(0), frame);
}

// The model's pose, slider values and texture frames as the animation's model pass set them.
void RestoreOwnFrame(BagAnim& a) {
    PoseAtCurrentFrame(a);
    const BaFrame* frame = a.mapping() && a.hasMotion() ? a.currentMotionFrame(false) : nullptr;
    a.applySliders(frame);
    if (frame) a.applyTextureFrames(frame);
}

// Draws the drawables of an animation's list that are drawn now; notLast tells each whether
// another entry follows, and the last entry gets lastNotLast. A draw may take the list away
// (a drawable that gives the animation another model rebuilds the body records, and their
// lists with them) or delete the animation that holds it (owner then says so). The entries
// listed at the start are drawn while the animation lives and the list, found afresh by
// listOf before each one, still lists them (the lists are short, so the look-up per entry
// costs little). restoreState: the animation's culling and shading are set again after
// each draw, and so is its own pose (with its sliders and texture frames) after a child
// animation that plays the same model, here or below it, has posed that model at its own
// frame: the bodies and drawables still to come read the model's pose.
template <class ListOf>
void drawRecordList(ListOf listOf, bool lastNotLast, BagAnim* restoreState, const animwalk::LiveWatch& owner) {
    std::vector<BagDrawable*> listed;
    if (!owner.alive()) return;
    if (const BtList<BagDrawable*>* list = listOf()) {
        listed.reserve(static_cast<std::size_t>(list->count));
        for (BtListIterator<BagDrawable*> it(*list); it; ++it) listed.push_back(*it);
    }
    const bool pick = picking();
    for (std::size_t k = 0; k < listed.size(); ++k) {
        if (!owner.alive()) return;
        const BtList<BagDrawable*>* list = listOf();
        if (!list) return;
        BagDrawable* d = listed[k];
        if (!listHolds(*list, d) || !drawnNow(d, pick)) continue;
        // Asked before the draw, which may end the drawable.
        const bool posesModel = restoreState && PlaysModel(d, restoreState->model());
        d->draw(k + 1 < listed.size() ? true : lastNotLast);
        if (restoreState && owner.alive()) {
            BgSetBackFaceCulling(restoreState->cullingNow);
            BgSetFlatShading(restoreState->shadeModel != 0);
            if (posesModel && restoreState->model()) RestoreOwnFrame(*restoreState);
        }
    }
}

// A list the animation holds itself (its drawables, late or attached drawables).
void drawList(const BtList<BagDrawable*>& list, bool lastNotLast, const animwalk::LiveWatch& owner) {
    drawRecordList([&list]() { return &list; }, lastNotLast, nullptr, owner);
}

// Runs a drawing step with drawDrawables switched off, and restores it unless the step
// deleted the animation.
template <class F>
void withoutDrawables(BagAnim& anim, F f) {
    animwalk::LiveWatch watch(&anim);
    const bool saved = anim.drawDrawables;
    anim.drawDrawables = false;
    f();
    if (watch.alive()) anim.drawDrawables = saved;
}

// The body callbacks of one pass of an animation: the model goes on drawing its bodies after
// a body's drawable deleted the animation, and the callbacks then leave the bodies alone.
struct PassCallbacks {
    BagAnim* anim;
    const animwalk::LiveWatch* watch;
};

bool PassPoseCallback(BagBody* body, const BagDrawParams* params, BtCoordSystem* out, void* pass) {
    const auto* p = static_cast<const PassCallbacks*>(pass);
    return p->watch->alive() && BagAnimDrawBodyCallback(body, params, out, p->anim);
}

void PassPostDrawCallback(BagBody* body, const BagDrawParams* params, bool hasChildren, void* pass) {
    const auto* p = static_cast<const PassCallbacks*>(pass);
    if (p->watch->alive()) BagAnimDrawBodyDrawablesCallback(body, params, hasChildren, p->anim);
}

// Whether the animation's model has something for the transparent pass, with its bodies'
// passes brought up to date first: a material they draw with may have changed its
// transparency through another holder (an override material several animations share).
bool modelHasTransparency(const BagAnim& anim) {
    BagModel* model = anim.model();
    if (!model) return false;
    model->followMaterialTransparency();
    return model->hasTransparency();
}

void multPlacement(const BagAnim& anim) {
    BgMultMatrix(&anim.placement.m[0][0]);
}

enum class TreePass { Opaque, HiddenBodies, Overlay, Transparent };

// One pass over an animation and its visible children, with an explicit stack, so that a deep
// tree of animations cannot exhaust the call stack. Each animation draws its part, then its
// placement applies to its children: a child under a parent body is drawn under that body's
// posed frame, the others in the parent's frame, each pushing unless it is the last. The GL
// calls come in the same order as a walk that recursed.
// Whether each animation of the tree has transparent content itself or below it, in one pass
// over the tree (asking each animation would search its subtree again for every ancestor).
std::unordered_map<const BagAnim*, bool> TransparentSubtrees(const BagAnim& root) {
    std::vector<std::pair<const BagAnim*, int>> nodes{{&root, -1}};  // parents before children
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const BagAnim* c : nodes[i].first->children)
            if (c) nodes.push_back({c, static_cast<int>(i)});
    std::vector<char> has(nodes.size(), 0);
    std::unordered_map<const BagAnim*, bool> result;
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const BagAnim& a = *nodes[i].first;
        if (modelHasTransparency(a) || a.lateDrawables.count > 0) has[i] = 1;
        if (has[i] && nodes[i].second >= 0) has[static_cast<std::size_t>(nodes[i].second)] = 1;
        result[&a] = has[i] != 0;
    }
    return result;
}

struct DrawStep {
    enum Kind { Visit, PushBody, Pop };
    DrawStep(Kind k, BagAnim* a, bool p, const BagBody* b = nullptr,
             const BtCoordSystem& g = BtCoordSystem::identity)
        : kind(k), anim(a), push(p), body(b), global(g) {}
    Kind kind;
    BagAnim* anim;  // null once the animation is destroyed during the walk
    bool push;
    // PushBody: the parent body the child hung on when its parent was visited, and that
    // body's global in the parent's pose then.
    const BagBody* body;
    BtCoordSystem global;
};

// Enters a draw walk among the walks that ~BagAnim tells about a destroyed animation: a
// drawable's draw may delete an animation of the tree, whose steps then do nothing but keep
// the matrix stack balanced.
class DrawWalkRegistration {
public:
    explicit DrawWalkRegistration(std::vector<DrawStep>& stack) {
        m_walk.stack = &stack;
        m_walk.forget = &forget;
        m_walk.outer = animwalk::activeWalks();
        animwalk::activeWalks() = &m_walk;
    }
    ~DrawWalkRegistration() { animwalk::activeWalks() = m_walk.outer; }
    DrawWalkRegistration(const DrawWalkRegistration&) = delete;
    DrawWalkRegistration& operator=(const DrawWalkRegistration&) = delete;
    void visiting(const BagAnim* anim) { m_walk.current = anim; }
    bool visitedAlive() const { return m_walk.current != nullptr; }

private:
    static void forget(void* stack, const BagAnim* anim) {
        for (DrawStep& step : *static_cast<std::vector<DrawStep>*>(stack))
            if (step.anim == anim) step.anim = nullptr;
    }
    animwalk::ActiveWalk m_walk;
};

void DrawTreeWalk(BagAnim& root, bool pushMatrix, TreePass pass) {
    std::unordered_map<const BagAnim*, bool> transparent;
    if (pass == TreePass::Transparent) transparent = TransparentSubtrees(root);
    using Step = DrawStep;
    std::vector<Step> stack{{Step::Visit, &root, pushMatrix}};
    DrawWalkRegistration registration(stack);
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (step.kind == Step::Pop) {
            BgPopMatrix();
            continue;
        }
        if (step.kind == Step::PushBody) {
            BgPushMatrix();  // its pop follows the child's visit, drawn or not
            // The global remembered at the parent's visit: siblings drawn since then may have
            // posed the same model for themselves. A child hung elsewhere since then is drawn
            // in its parent's frame, as one whose body has gone.
            if (step.anim && step.body && step.anim->liveParentBody() == step.body)
                BgMultMatrix(&step.global.m[0][0]);
            continue;
        }
        if (!step.anim) continue;  // destroyed by an earlier draw of this walk
        BagAnim& a = *step.anim;
        if (step.push) {
            BgPushMatrix();
            stack.push_back({Step::Pop, &a, false});  // after the whole subtree
        }
        registration.visiting(&a);
        switch (pass) {
            case TreePass::Opaque:
                withoutDrawables(a, [&] { a.drawAtFrame(true, false, false, false); });
                break;
            case TreePass::HiddenBodies:
                if (a.hiddenBodyCount() > 0) a.drawAtFrame(true, true, false, true);
                break;
            case TreePass::Overlay:
                a.drawAtFrame(true, false, true, false);
                break;
            case TreePass::Transparent:
                if (!transparent[&a]) continue;
                a.drawAtFrame(true, true, false, false);
                break;
        }
        if (!registration.visitedAlive()) continue;  // its own draw destroyed it
        multPlacement(a);
        if (pass == TreePass::Transparent) {
            const animwalk::LiveWatch watch(&a);
            drawList(a.lateDrawables, true, watch);
            if (!registration.visitedAlive()) continue;
        }
        // Children hung on a body stand on this animation's own pose at its own frame: posed
        // once here, their bodies' globals are kept before any of them is drawn. Without a
        // current pose (its model pass is skipped) there is nowhere to hang them, and they are
        // not drawn, as in the animation's own draw.
        bool hungOnBodies = false;
        for (const BagAnim* c : a.children) hungOnBodies |= c && !c->hidden && c->liveParentBody();
        const bool posed = hungOnBodies && animwalk::hasCurrentPose(a);
        // The opaque pass has just posed the model in its model pass (it poses whenever a child
        // hangs on a body), with no drawable drawn since: the pose stands.
        const bool modelPassPosed = pass == TreePass::Opaque && !a.overlay && (a.pickable || !picking());
        if (posed && !modelPassPosed) PoseAtCurrentFrame(a);
        int last = -1;
        for (int i = 0; i < static_cast<int>(a.children.size()); ++i)
            if (a.children[i] && !a.children[i]->hidden) last = i;
        for (int i = last; i >= 0; --i) {
            BagAnim* c = a.children[i];
            if (!c || c->hidden) continue;
            if (const BagBody* body = c->liveParentBody()) {
                if (!posed) continue;
                stack.push_back({Step::Pop, c, false});
                stack.push_back({Step::Visit, c, false});
                stack.push_back({Step::PushBody, c, false, body, body->poseGlobal});
            } else {
                stack.push_back({Step::Visit, c, i != last});
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- entry points

void BagAnim::draw(bool notLast) {
    buildOverrideMaterialList();
    drawAtFrame(notLast, false, false, false);
}

void BagAnim::setFrameAndDraw(bool notLast, int frame) {
    buildOverrideMaterialList();
    *currentFrame = frame;
    drawAtFrame(notLast, false, false, false);
}

void BagAnim::drawOpaquePass(bool notLast) {
    drawAtFrame(notLast, false, false, false);
}

void BagAnim::drawTransparentPass(bool notLast) {
    drawAtFrame(notLast, true, false, false);
}

void BagAnim::drawHiddenPass(bool notLast) {
    if (hiddenBodyCount() > 0) drawAtFrame(notLast, true, false, true);
}

void BagAnim::drawOpaquePassWithoutDrawables(bool notLast) {
    withoutDrawables(*this, [&] { drawOpaquePass(notLast); });
}

void BagAnim::setFrameNumberAndDraw(bool notLast, int frame) {
    *currentFrame = frame;
    drawOpaquePass(notLast);
}

// ---------------------------------------------------------------- one pass

void BagAnim::drawAtFrame(bool pushMatrix, bool transparentPass, bool overlayPass, bool hiddenPass) {
    BagPicker& picker = BagPicker::instance();
    const bool pick = picker.isActive();
    if (!pickable && pick) return;
    // Every pass: the opaque pass must not leave out a body that went transparent either.
    if (animModel) animModel->followMaterialTransparency();
    if (transparentPass && !hiddenPass && !(animModel && animModel->hasTransparency())) return;
    if (defaultColoursDirty) {
        buildDefaultColourLists();
        defaultColoursDirty = false;
    }
    // A drawable's draw may delete this animation: from then on only the stacks are restored.
    const animwalk::LiveWatch self(this);
    const bool offsetDepth = depthOffset;
    auto finish = [&] {
        if (offsetDepth) {
            BgSetMatrixMode(1);
            BgPopMatrix();
            BgSetMatrixMode(0);
        }
        if (pushMatrix) BgPopMatrix();
        picker.animStack.remove(picker.animStack.firstNode());
    };
    picker.animStack.prepend(this);
    if (offsetDepth) {
        BgSetMatrixMode(1);
        BgPushMatrix();
        BtCoordSystem projection;
        BgGetMatrix(&projection.m[0][0]);
        BgApplyDepthOffset(projection, 1);
        BgLoadMatrix(&projection.m[0][0]);
        BgSetMatrixMode(0);
    }
    if (pushMatrix) BgPushMatrix();
    multPlacement(*this);

    // No transform of an earlier pose may stand in for this one: the motion may have changed.
    dropPoseScratch();
    const bool modelShown = !allBodiesHidden || hiddenPass || hasHighlightedBodies() || hasBodyAttachedAnims();
    if (overlayPass == overlay && modelShown) {
        const bool frameReady = hasMotion() ? *currentFrame > 0 && currentMotionFrame(false) : animModel != nullptr;
        if (frameReady && animModel) {
            const BaFrame* frame = animMapping && hasMotion() ? currentMotionFrame(false) : nullptr;
            if (needsPose(true) || hasBodyAttachedAnims() || (renderSettings.drawMode != 2 && drawElements)) {
                // drawBody takes each body's transform from here while the frame stays the
                // current one.
                openPoseScratch(frame);
                poseBodies(animModel->body(0), frame);
            }
            applySliders(frame);
            if (frame) applyTextureFrames(frame);
            PassCallbacks callbacks{this, &self};
            BagDrawParams params;
            params.poseCallback = PassPoseCallback;
            params.poseUserData = &callbacks;
            params.postDrawCallback = PassPostDrawCallback;
            params.postDrawUserData = &callbacks;
            params.transparentPass = transparentPass;
            params.seeThroughPass = hiddenPass;
            params.updateNormals = renderSettings.recomputeNormals;
            params.seeThroughAxes = hiddenAxes;
            params.unusedFlag = extraDrawFlag;
            params.boneFaceMaterials =
                useDefaultColours && defaultColourMaterials.count == 8 ? &defaultColourMaterials : nullptr;
            cullingNow = hiddenPass ? true : renderSettings.backFaceCulling;
            BgSetBackFaceCulling(cullingNow);
            BgSetFlatShading(shadeModel != 0);
            animModel->draw(params);
            if (!self.alive()) return finish();
        }
    }
    dropPoseScratch();

    if (drawDrawables && !transparentPass && !overlayPass) {
        picker.animStack.prepend(nullptr);
        drawList(drawables, false, self);
        picker.animStack.remove(picker.animStack.firstNode());
    }
    finish();
}

bool BagAnim::drawBody(BagBody* body, const BagDrawParams* params, BtCoordSystem& out) {
    if (!body) return false;
    const BagAnimBodyData_t* record = findBodyData(body->id());
    // The animation's settings, overridden by the body's record where it says so.
    int drawMode = renderSettings.drawMode;
    bool wireframe = renderSettings.wireframe, vertexEffects = renderSettings.vertexEffects;
    bool bonesLater = renderSettings.bonesLater;
    const BtOptional<int>* colour = &renderSettings.colorOverride;
    BagMaterial* material = renderSettings.material;
    if (record) {
        const BagAnimRenderSettings& o = record->renderOverride;
        if (o.overrideDrawMode) drawMode = o.drawMode;
        if (o.overrideFlags) {
            wireframe = o.wireframe;
            vertexEffects = o.vertexEffects;
            bonesLater = o.bonesLater;
        }
        if (o.colorOverride.isSet()) colour = &o.colorOverride;
        if (o.material) material = o.material;
    }

    bool materialHighlight = false;
    if (record && record->highlighted && !picking()) {
        const BagAnimHighlightSettings& h = BagAnimHighlight();
        if (h.mode == 0) {
            body->colouredBox = true;
            body->boxColour = record->primary ? h.primaryColour : h.otherColour;
        } else if (BagMaterial* m = record->primary ? h.primaryMaterial : h.otherMaterial) {
            // Without a highlight material there is nothing to show the highlight with: the
            // body keeps its own overrides rather than losing them to an empty one.
            body->setMaterialOverride(m, true, params && params->seeThroughPass);
            materialHighlight = true;
        }
    }
    if (!vertexEffects) body->effectsDisabled = true;
    body->axisLength = axisSize;
    if (record && record->hidden) body->seeThrough = true;
    if (record && record->showAxes) body->axesMode = axisLabels ? 2 : 1;

    if (body->id() != 0) {
        if (drawMode == 1) body->flatShading = true;
        if (drawMode == 2) body->drawAsBox = true;
        if (wireframe) body->wireframe = true;
        if (!materialHighlight) {
            // Each branch also clears the other override: one left from an earlier draw would
            // win over this draw's choice, and a material pointer left on the body would
            // outlive the caller's reason to keep the material.
            if (colour->isSet()) {
                // Setting the override reclassifies the body's elements: only on a change.
                if (body->colourOverride.isUnset() || body->colourOverride.get() != colour->get())
                    body->setColorOverride(colour->get());
                body->clearMaterialOverride(false);
            } else if (material) {
                body->clearColorOverride();
                body->setMaterialOverride(material, !useDefaultColours, false);
            } else {
                body->clearColorOverride();
                body->clearMaterialOverride(false);
            }
        }
        if (drawElements) body->drawElements = true;
        if (drawBones) body->drawBones = true;
        if (bonesLater) body->bonesPickOnly = true;
    }

    if (!animMapping || !hasMotion()) return false;
    // The pass's transform stands in only while its frame is still the current one.
    const BaFrame* frame = currentMotionFrame(false);
    const int state = poseScratchState(body->id(), frame);
    bool moved;
    if (state == 2) {
        out = poseTransforms[static_cast<std::size_t>(body->id())];
        moved = true;
    } else if (state == 1) {
        moved = false;  // posed in this pass without a body map
    } else {
        moved = bodyMotionTransform(out, body, frame);
    }
    if (moved) BgMultMatrix(&out.m[0][0]);
    return moved;
}

void BagAnim::drawBodyDrawables(BagBody* body, const BagDrawParams*, bool hasChildren) {
    if (!drawDrawables || !body) return;
    const int bodyId = body->id();
    const BagAnimBodyData_t* record = findBodyData(bodyId);
    if (!record || record->drawables.count == 0) return;
    const animwalk::LiveWatch self(this);
    drawRecordList(
        [this, bodyId]() -> const BtList<BagDrawable*>* {
            const BagAnimBodyData_t* r = findBodyData(bodyId);
            return r ? &r->drawables : nullptr;
        },
        hasChildren, this, self);
    // A drawable may have edited the frame the pass was posed at: the bodies drawn after it
    // read the frame as it is now.
    if (self.alive()) dropPoseScratch();
}

bool BagAnim::posedByHungChild(int bodyId) const {
    const BagAnimBodyData_t* record = findBodyData(bodyId);
    if (!record) return false;
    for (BtListIterator<BagAnim*> it(record->childAnimations); it; ++it)
        if (PlaysModel(*it, animModel)) return true;
    return false;
}

// ---------------------------------------------------------------- attached drawables

namespace {

bool NeedsOwnPose(const BagAnim& a) {
    for (BtListIterator<BagDrawable*> it(a.attachedDrawables); it; ++it)
        if (*it && !(*it)->hidden) return true;
    if (a.renderSettings.bonesLater && a.model()) return true;
    for (int i = 0; i < a.bodyRecords.count; ++i)
        for (BtListIterator<BagDrawable*> it(a.bodyRecords.data[i].attachedDrawables); it; ++it)
            if (*it && !(*it)->hidden) return true;
    return false;
}

}  // namespace

bool BagAnim::needsPose(bool recursive) const {
    bool any = false;
    animwalk::preOrder(this, [&](const BagAnim* a) {
        any = NeedsOwnPose(*a);
        return any ? animwalk::Step::Stop : recursive ? animwalk::Step::Descend : animwalk::Step::Skip;
    });
    return any;
}

bool BagAnim::hasTransparentContent() const {
    bool any = false;
    animwalk::preOrder(this, [&](const BagAnim* a) {
        any = modelHasTransparency(*a) || a->lateDrawables.count > 0;
        return any ? animwalk::Step::Stop : animwalk::Step::Descend;
    });
    return any;
}

void BagAnim::drawAttachedDrawables(bool pushMatrix) {
    if (!needsPose(true)) return;
    // A drawable's draw, here or in a child, may delete this animation: from then on only the
    // stacks are restored.
    const animwalk::LiveWatch self(this);
    if (pushMatrix) BgPushMatrix();
    multPlacement(*this);
    // A child's drawables may take children out of the list or destroy them.
    const std::vector<BagAnim*> listed = children;
    for (BagAnim* c : listed) {
        if (!self.alive()) break;
        if (c && std::find(children.begin(), children.end(), c) != children.end() && !c->hidden && !c->liveParentBody())
            c->drawAttachedDrawables(true);
    }
    if (!self.alive()) {
        if (pushMatrix) BgPopMatrix();
        return;
    }

    BagPicker& picker = BagPicker::instance();
    picker.animStack.prepend(nullptr);  // what these drawables register is not the model's
    auto finish = [&] {
        picker.animStack.remove(picker.animStack.firstNode());
        if (pushMatrix) BgPopMatrix();
    };
    drawList(attachedDrawables, false, self);
    if (!self.alive()) return finish();
    const BaFrame* frame = currentMotionFrame(false);
    if (animModel && !(hasMotion() && !frame)) {
        poseBodies(animModel->body(0), frame);
        const BtArray<BagMaterial*>* faceMaterials =
            useDefaultColours && defaultColourMaterials.count == 8 ? &defaultColourMaterials : nullptr;
        const bool bonesLater = drawBones && renderSettings.bonesLater;
        // The globals of the bodies drawn on are kept now, in this animation's pose: a child
        // hung on an earlier body may pose the same model at its own frame.
        std::unordered_map<int, BtCoordSystem> posedGlobals;
        for (int i = 0; i < bodyRecords.count; ++i) {
            const BagAnimBodyData_t& r = bodyRecords.data[i];
            if (r.childAnimations.count == 0 && r.attachedDrawables.count == 0 && !bonesLater) continue;
            if (const BagBody* body = animModel->body(r.bodyId)) posedGlobals[r.bodyId] = body->poseGlobal;
        }
        // The records are found afresh after every draw: a drawable that gives the
        // animation another model rebuilds them (and frees the lists being walked).
        for (int i = 0; i < bodyRecords.count; ++i) {
            const int bodyId = bodyRecords.data[i].bodyId;
            {
                const BagAnimBodyData_t& r = bodyRecords.data[i];
                if (r.childAnimations.count == 0 && r.attachedDrawables.count == 0 && !bonesLater) continue;
            }
            BagBody* body = animModel ? animModel->body(bodyId) : nullptr;
            if (!body) continue;
            // A body a drawable has given the records since (a model changed under the walk)
            // takes this animation's pose again.
            auto kept = posedGlobals.find(bodyId);
            if (kept == posedGlobals.end()) {
                poseBodies(animModel->body(0), frame);
                kept = posedGlobals.emplace(bodyId, body->poseGlobal).first;
            }
            BgPushMatrix();
            BgMultMatrix(&kept->second.m[0][0]);
            std::vector<BagAnim*> kids;
            for (BtListIterator<BagAnim*> it(bodyRecords.data[i].childAnimations); it; ++it)
                if (*it) kids.push_back(*it);
            for (BagAnim* kid : kids) {
                if (!self.alive()) break;
                const BagAnimBodyData_t* now = findBodyData(bodyId);
                // A hidden child is not drawn wherever it hangs, nor is anything hung on it.
                if (now && listHolds(now->childAnimations, kid) && !kid->hidden) kid->drawAttachedDrawables(true);
            }
            // The drawables below place themselves from the model's pose, which a child of the
            // same model may just have changed.
            if (self.alive() && animModel && posedByHungChild(bodyId)) poseBodies(animModel->body(0), frame);
            drawRecordList(
                [this, bodyId]() -> const BtList<BagDrawable*>* {
                    const BagAnimBodyData_t* now = findBodyData(bodyId);
                    return now ? &now->attachedDrawables : nullptr;
                },
                false, nullptr, self);
            if (!self.alive()) {
                BgPopMatrix();
                return finish();
            }
            const BagAnimBodyData_t* now = findBodyData(bodyId);
            if (!now || !animModel || animModel->body(bodyId) != body) {
                BgPopMatrix();
                continue;
            }
            const BagAnimBodyData_t& r = *now;
            if (!r.hidden && bonesLater) {
                const BagAnimHighlightSettings& h = BagAnimHighlight();
                BagMaterial* highlight =
                    r.highlighted && h.mode == 1 ? (r.primary ? h.primaryMaterial : h.otherMaterial) : nullptr;
                const bool wasBox = body->drawAsBox, wasFlat = body->flatShading;
                body->drawAsBox = renderSettings.drawMode == 2;
                body->flatShading = renderSettings.drawMode == 1;
                // Drawn lit in the body's posed global, which carries its scales: with unit
                // normals, as the body's own draw does.
                const int callerNormals = BgUseUnitNormals();
                body->drawBonesOf(true, false, faceMaterials, renderSettings.wireframe, highlight);
                BgRestoreNormalScaling(callerNormals);
                body->drawAsBox = wasBox;
                body->flatShading = wasFlat;
            }
            BgPopMatrix();
        }
    }
    finish();
}

// ---------------------------------------------------------------- tree walks

void BagAnim::drawOpaqueTree(bool pushMatrix) {
    DrawTreeWalk(*this, pushMatrix, TreePass::Opaque);
}

void BagAnim::drawHiddenBodiesTree(bool pushMatrix) {
    DrawTreeWalk(*this, pushMatrix, TreePass::HiddenBodies);
}

void BagAnim::drawOverlayTree(bool pushMatrix) {
    DrawTreeWalk(*this, pushMatrix, TreePass::Overlay);
}

void BagAnim::drawTransparentTree(bool pushMatrix) {
    DrawTreeWalk(*this, pushMatrix, TreePass::Transparent);
}
