// Render settings, hiding and highlighting over a tree of animations.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_set.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/motion.h"
#include "scene/body.h"
#include "scene/material.h"

using namespace animtest;

namespace {

// Three animations, each on a model of its own: child is linked directly under root, and grand is
// linked to child through child's body kSpine, so recursive calls must cross both kinds of link.
struct AnimTreeSettings : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BagModel> childModel = makeModel();
    std::unique_ptr<BagModel> grandModel = makeModel();
    BagAnim root, child, grand;
    // ASSERT_TRUE inside SetUp ends the test before its body runs if either link fails.
    void SetUp() override {
        root.setModel(model.get());
        child.setModel(childModel.get());
        grand.setModel(grandModel.get());
        ASSERT_TRUE(root.appendChild(&child));
        ASSERT_TRUE(child.appendChildToBody(kSpine, &grand));
    }
    // Removes the links in the reverse order of SetUp, grandchild first, before the members are
    // destroyed in reverse declaration order.
    void TearDown() override {
        child.removeChildFromBody(kSpine, &grand);
        root.removeChild(&child);
    }
};

}  // namespace

// Each case sets one field on root through its setter, passing the recursion flag, and reads the
// same field back from any animation through the getter.
TEST_F(AnimTreeSettings, RecursiveSettersReachTheTreeOnRequest) {
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        std::function<bool(const BagAnim&)> get;
    };
    const std::vector<Case> cases = {
        {"wireframe", [&](bool r) { root.setWireframe(true, r); },
         [](const BagAnim& a) { return a.renderSettings.wireframe; }},
        {"recompute normals", [&](bool r) { root.setRecomputeNormals(true, r); },
         [](const BagAnim& a) { return a.renderSettings.recomputeNormals; }},
        {"culling", [&](bool r) { root.setBackFaceCulling(true, r); },
         [](const BagAnim& a) { return a.renderSettings.backFaceCulling; }},
        {"bones later", [&](bool r) { root.setBonesLater(true, r); },
         [](const BagAnim& a) { return a.renderSettings.bonesLater; }},
        {"bones", [&](bool r) { root.setDrawBones(true, r); }, [](const BagAnim& a) { return a.drawBones; }},
        {"extra", [&](bool r) { root.setExtraDrawFlag(true, r); }, [](const BagAnim& a) { return a.extraDrawFlag; }},
        {"shade", [&](bool r) { root.setShadeModel(1, r); }, [](const BagAnim& a) { return a.shadeModel == 1; }},
        {"draw mode", [&](bool r) { root.setDrawMode(2, r); },
         [](const BagAnim& a) { return a.renderSettings.drawMode == 2; }},
        {"no elements", [&](bool r) { root.setDrawElements(false, r); },
         [](const BagAnim& a) { return !a.drawElements; }},
        {"no effects", [&](bool r) { root.setVertexEffects(false, r); },
         [](const BagAnim& a) { return !a.renderSettings.vertexEffects; }},
    };
    // Each case touches a different field, so running them in turn on one fixture leaves every
    // field at its default until its own case. The call without recursion must change root only;
    // the recursive call must reach child, and grand through child's body.
    for (const Case& c : cases) {
        c.set(false);
        EXPECT_TRUE(c.get(root)) << c.name;
        EXPECT_FALSE(c.get(child)) << c.name << ": not without recursion";
        c.set(true);
        EXPECT_TRUE(c.get(child)) << c.name;
        EXPECT_TRUE(c.get(grand)) << c.name;
    }
    // These always reach the tree.
    root.setAxisSize(42.0f);
    root.setAxisLabels(false);
    root.setHiddenAxes(true);
    EXPECT_EQ(grand.axisSize, 42.0f);
    EXPECT_FALSE(grand.axisLabels);
    EXPECT_TRUE(grand.hiddenAxes);

    // The recursive setRenderSettings copies the whole block, so the colour override and the draw
    // mode reach grand together.
    BagAnimRenderSettings s;
    s.colorOverride.set(0x123456);
    s.drawMode = 1;
    root.setRenderSettings(s, true);
    EXPECT_EQ(grand.renderSettings.colorOverride.get(), 0x123456);
    EXPECT_EQ(grand.renderSettings.drawMode, 1);
}

// forEachChild hands a setter's value to every child with the recursive flag set, whether
// the setter takes it by value or by const reference; the animation itself is left alone.
TEST_F(AnimTreeSettings, ForEachChildTakesAValueForAConstReferenceSetter) {
    // forEachChild is called on root, so root keeps its defaults (draw mode 0, shade model 0, no
    // wireframe) while child and grand receive every value.
    BagAnimRenderSettings s;
    s.drawMode = 2;
    s.colorOverride.set(0x654321);
    root.forEachChild(&BagAnim::setRenderSettings, s);
    root.forEachChild(&BagAnim::setShadeModel, 1);
    root.forEachChild(&BagAnim::setWireframe, true);
    EXPECT_EQ(root.renderSettings.drawMode, 0);
    EXPECT_EQ(root.shadeModel, 0);
    EXPECT_FALSE(root.renderSettings.wireframe);
    for (const BagAnim* a : {&child, &grand}) {
        EXPECT_EQ(a->renderSettings.drawMode, 2);
        EXPECT_EQ(a->renderSettings.colorOverride.get(), 0x654321);
        EXPECT_EQ(a->shadeModel, 1);
        EXPECT_TRUE(a->renderSettings.wireframe);
    }
    // The value may be a child's own block: every child ends with that block's value.
    grand.renderSettings.drawMode = 1;
    child.forEachChild(&BagAnim::setRenderSettings, grand.renderSettings);
    EXPECT_EQ(grand.renderSettings.drawMode, 1);
}

// An animation with no model still takes the flag through the recursive call.
TEST_F(AnimTreeSettings, VertexEffectsWithoutModelOnlySwitch) {
    BagAnim bare;
    bare.setVertexEffects(false, true);
    EXPECT_FALSE(bare.renderSettings.vertexEffects);
}

// The per-body block is set at kPelvis with recursion, so the test expects it on kPelvis, kSpine,
// kHead and kScaled, and the default draw mode of 0 on body 0, kStatic and kProp.
TEST_F(AnimTreeSettings, BodyRenderSettingsDownTheBodyTree) {
    BagAnimRenderSettings s;
    s.overrideDrawMode = true;
    s.drawMode = 2;
    s.colorOverride.set(7);
    BagMaterial m;
    s.material = &m;
    root.setBodyRenderSettings(kPelvis, s, true);
    for (int id : {kPelvis, kSpine, kHead, kScaled}) EXPECT_EQ(root.findBodyRenderSettings(id)->drawMode, 2) << id;
    for (int id : {0, int(kStatic), int(kProp)}) EXPECT_EQ(root.findBodyRenderSettings(id)->drawMode, 0) << id;
    // Per-body settings belong to each animation, so root's recursive body call leaves child's
    // table alone.
    EXPECT_EQ(child.findBodyRenderSettings(kSpine)->drawMode, 0) << "child animations are not touched";
    // Setting kStatic without recursion leaves kProp at draw mode 0.
    root.setBodyRenderSettings(kStatic, s, false);
    EXPECT_EQ(root.findBodyRenderSettings(kProp)->drawMode, 0);

    // child receives its own override at kHead, so the recursive clear has something to clear in
    // both animations.
    child.setBodyRenderSettings(kHead, s, false);
    // The clear resets the draw-mode flag and the colour override but keeps the material pointer,
    // as the loop below checks for root and child.
    root.clearBodyOverrides(true);
    for (BagAnim* a : {&root, &child}) {
        const BagAnimRenderSettings* r = a->findBodyRenderSettings(kHead);
        EXPECT_FALSE(r->overrideDrawMode);
        EXPECT_TRUE(r->colorOverride.isUnset());
        EXPECT_EQ(r->material, &m) << "the override material stays";
    }
}

// The test expects 6 bodies with axes out of the model's bodies: every body except body 0, in
// grand as well as in root.
TEST_F(AnimTreeSettings, AxesNeverOnBodyZero) {
    root.showAllAxes(true);
    EXPECT_FALSE(root.findBodyData(0)->showAxes);
    EXPECT_TRUE(root.findBodyData(kHead)->showAxes);
    EXPECT_TRUE(grand.findBodyData(kProp)->showAxes);
    EXPECT_FALSE(grand.findBodyData(0)->showAxes);
    EXPECT_EQ(grand.showAxesCount(), 6);
}

TEST_F(AnimTreeSettings, HidingAndShowingOverTheTree) {
    root.hideAllBodies(true);
    EXPECT_TRUE(root.allBodiesHidden);
    EXPECT_TRUE(grand.allBodiesHidden);
    // 21 is 3 animations × 7 bodies each.
    EXPECT_EQ(root.hiddenBodyCountInTree(), 21);
    // Only root is shown again, so the non-recursive query finds nothing hidden while the
    // recursive one still finds child's and grand's bodies.
    root.showAllBodies(false);
    EXPECT_FALSE(root.hasHiddenBodies(false));
    EXPECT_TRUE(root.hasHiddenBodies(true));

    BtList<BagBody*> some;
    some.append(model->body(kHead));
    some.append(model->body(kPelvis));
    // some lists kHead before kPelvis, yet the first id reported is kPelvis.
    root.hideBodies(some);
    BtList<int> ids;
    root.hiddenBodyIds(ids);
    ASSERT_EQ(ids.count, 2);
    BtListIterator<int> it(ids);
    EXPECT_EQ(*it, kPelvis) << "in record order";
    root.showBodies(some);
    EXPECT_EQ(root.hiddenBodyCount(), 0);
    // Hiding every body through the list form keeps the flag current.
    BtList<BagBody*> all;
    // The list holds ids 0 through kProp; the test expects it to set allBodiesHidden, as
    // hideAllBodies does.
    for (int id = 0; id <= kProp; ++id) all.append(model->body(id));
    root.hideBodies(all);
    EXPECT_TRUE(root.allBodiesHidden);
}

TEST_F(AnimTreeSettings, HighlightQueries) {
    // Before anything is highlighted, both overloads reset their outputs to nullptr and 0, even
    // though the body and the sequence were given other starting values.
    EXPECT_EQ(root.firstPrimaryBody(), nullptr);
    BagBody* latest = model->body(1);
    std::int64_t sequence = 99;
    root.latestHighlightedBody(latest, sequence);
    EXPECT_EQ(latest, nullptr);
    EXPECT_EQ(sequence, 0);
    int narrow = 99;
    root.latestHighlightedBody(latest, narrow);
    EXPECT_EQ(latest, nullptr);
    EXPECT_EQ(narrow, 0);

    // Highlighted in the order head, spine, prop, so prop carries the latest sequence; kSpine is
    // then made primary.
    root.highlightBody(kHead);
    root.highlightBody(kSpine);
    root.highlightBody(kProp);
    root.setPrimary(kSpine);
    EXPECT_EQ(root.firstPrimaryBody(), model->body(kSpine));
    EXPECT_TRUE(root.hasPrimaryBody());
    root.latestHighlightedBody(latest, sequence);
    EXPECT_EQ(latest, model->body(kProp));
    EXPECT_EQ(sequence, root.findBodyData(kProp)->highlightSequence);
    BagBody* latestAsInt = nullptr;
    root.latestHighlightedBody(latestAsInt, narrow);
    EXPECT_EQ(latestAsInt, model->body(kProp));
    // The int overload reports the same sequence narrowed with static_cast.
    EXPECT_EQ(narrow, static_cast<int>(root.bodyData(kProp).highlightSequence));
    // Sequences past 32 bits still order.
    root.findBodyData(kHead)->highlightSequence = (std::int64_t(1) << 40);
    root.latestHighlightedBody(latest, sequence);
    EXPECT_EQ(latest, model->body(kHead));
    EXPECT_EQ(sequence, std::int64_t(1) << 40);

    // head now holds the highest sequence, yet spine is first and prop is last, so this list is
    // not ordered by highlight sequence.
    BtDArray<BagBody*> bodies;
    root.highlightedBodies(bodies);
    ASSERT_EQ(bodies.count, 3);
    EXPECT_EQ(bodies.data[0], model->body(kSpine));
    EXPECT_EQ(bodies.data[2], model->body(kProp));
}

TEST_F(AnimTreeSettings, VisibleBodies) {
    root.drawBones = true;  // the fixture's bodies have neither elements nor bones
    root.highlightBody(kHead);
    // kHead is both highlighted and hidden.
    root.hideBodyAndUpdate(kHead);
    BtDArray<BagAnimBody_t> visible;
    // The same array is reused below and its count drops from 2 to 1, so each call replaces its
    // contents rather than appending to them.
    root.visibleBodies(visible, true);
    ASSERT_EQ(visible.count, 1) << "a highlighted hidden body is still visible";
    EXPECT_EQ(visible.data[0].animation, &root);
    EXPECT_EQ(visible.data[0].body, model->body(kHead));

    grand.highlightBody(kSpine);
    root.visibleBodies(visible, true);
    EXPECT_EQ(visible.count, 2);
    // child is hidden as a whole, which removes grand's highlighted spine from the result as well.
    child.hidden = true;
    root.visibleBodies(visible, true);
    EXPECT_EQ(visible.count, 1) << "a hidden animation hides its children too";
    child.hidden = false;
    // With recursion off only root is searched, which gives just its head.
    root.visibleBodies(visible, false);
    EXPECT_EQ(visible.count, 1);
}

TEST(AnimTreeWalks, AHundredThousandDeepTreeOfAnimations) {
    // A chain of animations, linked directly (adding a child checks its ancestors): the walks
    // over it must not recurse.
    constexpr int n = 100000;
    std::unique_ptr<BagModel> model = makeModel();
    std::vector<std::unique_ptr<BagAnim>> anims;
    for (int k = 0; k < n; ++k) {
        anims.push_back(std::make_unique<BagAnim>());
        // Every link below the root adds an offset of 1, so the deepest of n animations sits n - 1
        // frames below root. At root frame n + 5 = 100005 that is frame 6, and the middle
        // animation at index n/2 is at 100005 - 50000 = 50005.
        anims.back()->frameOffset = k == 0 ? 0 : 1;
    }
    for (int k = 1; k < n; ++k) {
        anims[k - 1]->children.push_back(anims[k].get());
        anims[k]->parent = anims[k - 1].get();
    }
    BagAnim& root = *anims.front();
    BagAnim& deepest = *anims.back();
    deepest.setModel(model.get());

    root.setFrame(n + 5);
    EXPECT_EQ(deepest.frameNumber(), 6);
    EXPECT_EQ(anims[n / 2]->frameNumber(), n / 2 + 5);
    // Raising the offset of the second animation to n puts the deepest one before its frames; the
    // test expects its frame number to be -1.
    anims[1]->setFrameOffset(n);
    EXPECT_EQ(deepest.frameNumber(), -1);

    root.setWireframe(true, true);
    root.setDrawMode(2, true);
    root.setAxisSize(3.0f);
    root.showAllAxes(true);
    EXPECT_TRUE(deepest.renderSettings.wireframe);
    EXPECT_EQ(deepest.renderSettings.drawMode, 2);
    EXPECT_EQ(deepest.axisSize, 3.0f);
    // 6 is the 7 bodies of the model minus body 0; only the deepest animation has a model.
    EXPECT_EQ(deepest.showAxesCount(), 6) << "every body but body 0";
    BagAnimRenderSettings s;
    s.castShadow = false;
    root.setRenderSettings(s, true);
    EXPECT_FALSE(deepest.renderSettings.castShadow);
    root.clearBodyOverrides(true);
    root.setVertexEffects(false, true);
    EXPECT_FALSE(deepest.renderSettings.vertexEffects);

    root.hideAllBodies(true);
    EXPECT_TRUE(deepest.allBodiesHidden);
    EXPECT_EQ(deepest.hiddenBodyCount(), 7);
    EXPECT_TRUE(root.hasHiddenBodies(true));
    // Only the deepest animation has a model, so the tree holds 7 hidden bodies in all.
    EXPECT_EQ(root.hiddenBodyCountInTree(), 7);
    root.showAllBodies(true);
    EXPECT_FALSE(deepest.allBodiesHidden);
    EXPECT_EQ(deepest.hiddenBodyCount(), 0);
    EXPECT_FALSE(root.hasHiddenBodies(true));

    // The queries and collections over the tree.
    EXPECT_FALSE(root.needsPose(true));
    EXPECT_FALSE(root.hasTransparentContent());
    EXPECT_TRUE(root.materialsAreValid(true));
    root.enableLights();
    deepest.highlightBody(kHead);
    BtList<BagAnimBody_t> visible;
    root.collectVisibleBodies(visible, true);
    bool headVisible = false;
    for (BtListIterator<BagAnimBody_t> it(visible); it; ++it)
        headVisible = headVisible || (it->animation == &deepest && it->body == model->body(kHead));
    EXPECT_TRUE(headVisible);
    BtList<BagBody*> rootBodies;
    BtList<BagAnim*> rootAnims;
    // With a model but no mapping, the root bodies are the children of body 0, as in the root
    // tests.
    root.collectRootBodiesInTree(rootBodies, rootAnims, false);
    EXPECT_EQ(rootBodies.count, model->body(0)->childCount());
    EXPECT_TRUE(root.treeHasRootBodies());
    BagAnim* firstAnim = nullptr;
    BagBody* firstBody = nullptr;
    // The deepest animation is the only one with a model, so it is where the first root body is
    // found.
    root.firstRootBodyInTree(firstAnim, firstBody);
    EXPECT_EQ(firstAnim, &deepest);
    BagAnimBodySet matching;
    root.collectMatchingBodiesInTree(matching, BagBodyFilter{}, true);
    EXPECT_EQ(BagAnimBodySetCount(matching), model->body(0)->childCount());
    BagMaterial material;
    root.setOverrideMaterial(&material, true);
    EXPECT_EQ(deepest.renderSettings.material, &material);
    root.forgetMaterial(&material, true);
    EXPECT_EQ(deepest.renderSettings.material, nullptr);
    // No animation has a motion yet, so this walks the whole chain with nothing to edit.
    root.transformMovableRootsInTree(BtCoordSystem::identity, 1, 2);
    // Only the deepest animation has an override material, so the alpha queries walk down
    // to it (the default colours keep their alpha when cleared and do not count).
    deepest.setOverrideMaterial(&material, false);
    EXPECT_TRUE(root.setAlphaOverride(false, true, 0.5f));
    EXPECT_EQ(deepest.alphaOverride(), 0.5f);
    EXPECT_TRUE(root.hasMaterialAlphaOverride(true));
    // The alpha already equals 0.5, so reapplying it changes nothing and returns false.
    EXPECT_FALSE(root.reapplyAlphaOverride(false, true)) << "nothing left to change";
    EXPECT_TRUE(root.clearAlphaOverride(false, true));
    EXPECT_FALSE(deepest.hasAlphaOverride());
    EXPECT_FALSE(root.hasMaterialAlphaOverride(true));
    root.forgetMaterial(&material, true);

    // Edits of the tree's motions reach the deepest animation in its own numbering.
    std::unique_ptr<BaMotion> motion = makeMotion({1, 2, 3, 4});
    deepest.setMotion(motion.get());
    EXPECT_EQ(root.treeLowestFrame(), 1);
    EXPECT_EQ(anims[n - 2]->treeLowestFrame(), 1);
    // Converts the deepest animation's frame 2 into root's numbering through the summed offsets,
    // so the copy below lands on that frame.
    const int f = BagAnim::frameInAncestor(&root, &deepest, 2);
    BtList<BagAnimSpliceInfo> infos;
    EXPECT_TRUE(root.copyMotionRange(f, f + 1, f + 1, nullptr, nullptr, nullptr, &infos));
    // The single splice record names the deepest animation and reports the frame in its own
    // numbering, 2.
    ASSERT_EQ(infos.count, 1);
    BtListIterator<BagAnimSpliceInfo> info(infos);
    EXPECT_EQ(info->first, &deepest);
    EXPECT_EQ(info->firstFrom, 2);
    deepest.setMotion(nullptr);

    // Clears the hand-made links before the unique_ptrs destroy the animations, first to last.
    for (auto& a : anims) {
        a->children.clear();
        a->parent = nullptr;
    }
}
