// Queries over trees of animations: drawable listings, frames across the tree, range
// searches, tree questions, common ancestors and the bodies of interest.
#include "animmodel/anim_tree_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "animmodel/anim_set.h"
#include "animmodel/tests/anim_support.h"
#include "scene/body.h"

using namespace animtest;

namespace {

// A named drawable whose draw does nothing; its name is what printDrawables writes for it.
struct Marker : BagDrawable {
    explicit Marker(const char* n) { name = n; }
    void draw(bool) override {}
};

// Copies a BtList into a std::vector in iteration order, so gtest can compare whole lists at once
// and print both sides on failure.
template <class T>
std::vector<T> toVector(const BtList<T>& list) {
    std::vector<T> out;
    for (BtListIterator<T> it(list); it; ++it) out.push_back(*it);
    return out;
}

// Turns each animation and body entry into a pair, keeping the list's order, so a whole chain can
// be checked with one EXPECT_EQ.
std::vector<std::pair<BagAnim*, BagBody*>> pairs(const BtList<BagAnimBody_t>& list) {
    std::vector<std::pair<BagAnim*, BagBody*>> out;
    for (BtListIterator<BagAnimBody_t> it(list); it; ++it) out.emplace_back(it->animation, it->body);
    return out;
}

// Reduces a list of bodies to their ids in list order, for comparison with the k-named body
// constants.
std::vector<int> ids(const BtList<BagBody*>& list) {
    std::vector<int> out;
    for (BagBody* b : toVector(list)) out.push_back(b->id());
    return out;
}

// Three animations share one mapping. Root plays frames 3, 5 and 9. a plays frames 2 and 4,
// shifted by an offset of 10. b has a model but no mapping or motion, and several of the questions
// below rely on that.
struct AnimTreeQueries : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BagModel> model2 = makeModel();
    std::unique_ptr<BagModel> model3 = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion({3, 5, 9});
    std::unique_ptr<BaMotion> motion2 = makeMotion({2, 4});
    BagAnim root, a, b;  // a under the spine of root, b under the head
    void SetUp() override {
        root.setModel(model.get());
        root.setMapping(mapping.get());
        root.setMotion(motion.get());
        a.setModel(model2.get());
        a.setMapping(mapping.get());
        a.setMotion(motion2.get());
        // With an offset of 10, a's frame f is root's frame f + 10, so a's motion frames 2 and 4
        // sit at root frames 12 and 14.
        a.setFrameOffset(10);
        b.setModel(model3.get());
        ASSERT_TRUE(root.appendChildToBody(kSpine, &a));
        ASSERT_TRUE(root.appendChildToBody(kHead, &b));
    }
    // Unlinks whichever of a and b a test left attached, looking up the body each one hangs on, so
    // no link outlives the test.
    void TearDown() override {
        for (BagAnim* c : {&a, &b})
            if (c->parent) root.removeChildFromBody(c->parentBody->id(), c);
    }
};

}  // namespace

// With no drawables the animation prints one line saying so. With drawables it prints a heading,
// then each name indented four spaces, in the order they were added.
TEST(AnimDrawables, PrintDrawables) {
    BagAnim anim;
    std::ostringstream none;
    anim.printDrawables(none);
    EXPECT_EQ(none.str(), "  There are no drawables on this animation.\n");
    Marker m1("first"), m2("second");
    anim.addDrawable(&m1);
    anim.addDrawable(&m2);
    std::ostringstream two;
    anim.printDrawables(two);
    EXPECT_EQ(two.str(),
              "  The list of drawables on this animation are:\n"
              "    first\n"
              "    second\n");
    anim.removeDrawable(&m1);
    anim.removeDrawable(&m2);
}

TEST_F(AnimTreeQueries, FramesAcrossTheTree) {
    // A descendant's frame is the given frame less the offsets on the way down: 17 - 10 = 7 for a,
    // while b, with no offset, keeps 17. An animation outside the tree gives -1.
    EXPECT_EQ(root.frameInDescendantTree(&root, 7), 7);
    EXPECT_EQ(root.frameInDescendantTree(&a, 17), 7);
    EXPECT_EQ(root.frameInDescendantTree(&b, 17), 17);
    BagAnim stranger;
    EXPECT_EQ(root.frameInDescendantTree(&stranger, 17), -1);
    // A far offset does not wrap the frame round.
    const int offset = a.frameOffset;
    // 17 - INT32_MIN does not fit in an int, so the answer is held at INT32_MAX; likewise -17 -
    // INT32_MAX is held at INT32_MIN.
    a.frameOffset = INT32_MIN;
    EXPECT_EQ(root.frameInDescendantTree(&a, 17), INT32_MAX);
    a.frameOffset = INT32_MAX;
    EXPECT_EQ(root.frameInDescendantTree(&a, -17), INT32_MIN);
    a.frameOffset = offset;
    // Float frames follow the same rule: 2.5 in a is 2.5 + 10 = 12.5 in root and back again, and
    // b, with no offset, reads that 12.5 unchanged.
    EXPECT_FLOAT_EQ(BagAnim::frameInAncestor(&root, &a, 2.5f), 12.5f);
    EXPECT_FLOAT_EQ(BagAnim::frameInDescendant(&root, &a, 12.5f), 2.5f);
    EXPECT_FLOAT_EQ(BagAnim::convertFrame(&root, &a, 2.5f, &b), 12.5f);
}

TEST_F(AnimTreeQueries, RangeSearches) {
    // Root's own motion frames are 3, 5 and 9, so frame 4 is one away from both 3 and 5.
    EXPECT_EQ(root.nearestFrameWithData(4), 5) << "a tie goes to the next frame";
    EXPECT_EQ(root.nearestFrameWithData(4, 1), 3);
    // The tree's frames join root's 3, 5 and 9 with a's 2 and 4 shifted by 10, giving 3, 5, 9, 12
    // and 14.
    EXPECT_EQ(root.treeFirstFrame(), 3);
    EXPECT_EQ(root.treeLastFrame(), 14) << "the child's frame 4 is the root's 14";
    EXPECT_TRUE(root.treeHasFrames());
    EXPECT_TRUE(root.treeHasFrameAt(12));
    EXPECT_FALSE(root.treeHasFrameAt(13));
    // Two steps of data frames from 5 pass 9 and land on 12. The frame before 12 is 9. From 11 the
    // nearest is 12, one away, rather than 9, two away.
    EXPECT_EQ(root.stepFramesWithData(5, 2), 12);
    EXPECT_EQ(root.treePreviousFrameWithData(12), 9);
    EXPECT_EQ(root.treeNearestFrameWithData(11), 12);
    EXPECT_TRUE(root.treeHasFrameIn(10, 12));
    EXPECT_FALSE(root.treeHasFrameIn(10, 11));
    // Of the five tree frames, 5, 9 and 12 lie within 4 to 12, both ends counted.
    EXPECT_EQ(root.treeFrameCountIn(1, 100), 5);
    EXPECT_EQ(root.treeFrameCountIn(4, 12), 3);
    EXPECT_EQ(root.treeFrameCountIn(12, 4), 0) << "first after last";
    BagAnim empty;
    EXPECT_FALSE(empty.treeHasFrames());
    EXPECT_EQ(empty.treeFrameCountIn(1, 10), 0);
}

TEST_F(AnimTreeQueries, TreeQuestions) {
    // Root has a mapping and a motion; b has neither, so it alone has no pose data.
    EXPECT_TRUE(root.treeHasPoseData());
    EXPECT_FALSE(b.treeHasPoseData());
    EXPECT_FALSE(root.treeHasElements());
    EXPECT_FALSE(root.treeHasLights());
    EXPECT_FALSE(root.treeHasOverlay());
    b.overlay = true;
    EXPECT_TRUE(root.treeHasOverlay());
    EXPECT_TRUE(root.materialsAreValid(true));
    EXPECT_FALSE(root.isEmptyTree());
    BagAnim bare;
    EXPECT_TRUE(bare.isEmptyTree());
    // The head of model3 is reached through b, which hangs under root but not under a.
    EXPECT_TRUE(root.treeContainsBody(model3->body(kHead)));
    EXPECT_FALSE(a.treeContainsBody(model3->body(kHead)));
    EXPECT_TRUE(root.hasChildOnBody());
    EXPECT_FALSE(a.hasChildOnBody());
    // Without the flag only root's direct children are counted; with it, deeper under a counts
    // too, giving 3.
    EXPECT_EQ(root.treeChildCount(false), 2);
    BagAnim deeper;
    ASSERT_TRUE(a.appendChild(&deeper));
    EXPECT_EQ(root.treeChildCount(true), 3);
    BtList<BagAnim*> all;
    root.collectDescendants(all);
    EXPECT_EQ(toVector(all), (std::vector<BagAnim*>{&a, &deeper, &b})) << "each child, then its own";
    EXPECT_FALSE(root.chainHasCurrentPoses(&deeper)) << "deeper has no model";
    a.removeChild(&deeper);
    root.setFrame(13);  // a at its frame 3: no motion frame
    EXPECT_FALSE(root.chainHasCurrentPoses(&a));
    // Frame 14 is a's frame 4, one of its motion frames, so the chain from root to a now has
    // poses.
    root.setFrame(14);
    EXPECT_TRUE(root.chainHasCurrentPoses(&a));
}

TEST_F(AnimTreeQueries, CommonAncestors) {
    BagAnim a2, other;
    ASSERT_TRUE(root.appendChildToBody(kSpine, &a2));
    // The chain runs from the top down: an empty first entry, then each ancestor with the body the
    // next link hangs on, and last a itself with no body.
    BtList<BagAnimBody_t> chain;
    BagAnimChain(chain, &a);
    const std::vector<std::pair<BagAnim*, BagBody*>> want = {
        {nullptr, nullptr}, {&root, model->body(kSpine)}, {&a, nullptr}};
    EXPECT_EQ(pairs(chain), want);

    BagAnimBody_t out;
    // a and a2 both hang on root's spine, so the shared ancestor comes with that body. For a and b
    // the body is null, and with an animation outside the tree there is no ancestor at all.
    BagCommonAncestor(out, &a, &a2);
    EXPECT_EQ(out.animation, &root);
    EXPECT_EQ(out.body, model->body(kSpine)) << "both under the spine";
    BagCommonAncestor(out, &a, &b);
    EXPECT_EQ(out.animation, &root);
    EXPECT_EQ(out.body, nullptr) << "under different bodies";
    BagCommonAncestor(out, &a, &other);
    EXPECT_EQ(out.animation, nullptr);
    EXPECT_EQ(out.body, nullptr);

    BtList<BagAnim*> list;
    list.append(&a);
    // A one-item list gives the item itself. Adding a2 and b moves the answer up to root, with no
    // body because they hang on different bodies.
    BagCommonAncestorOfList(out, list);
    EXPECT_EQ(out.animation, &a);
    list.append(&a2);
    list.append(&b);
    BagCommonAncestorOfList(out, list);
    EXPECT_EQ(out.animation, &root);
    EXPECT_EQ(out.body, nullptr);
    BagAnimSet set{&b, &a2};
    BagCommonAncestorOfSet(out, set);
    EXPECT_EQ(out.animation, &root);
    // TearDown only handles a and b, so a2 is unlinked here.
    root.removeChildFromBody(kSpine, &a2);
}

TEST_F(AnimTreeQueries, BodiesOfInterest) {
    // The chain runs from the given body up to the top body. The pelvis's descendant bodies come
    // in the order spine, head, scaled.
    EXPECT_EQ(ids(root.bodyChain(model->body(kHead))), (std::vector<int>{kHead, kSpine, kPelvis}));
    EXPECT_EQ(ids(root.descendantBodies(model->body(kPelvis))), (std::vector<int>{kSpine, kHead, kScaled}));
    EXPECT_TRUE(root.isBodyMovable(model->body(kSpine)));
    EXPECT_FALSE(root.isBodyMovable(model->body(kStatic)));
    // b's model has the bodies, but b has no mapping, so none of them counts as movable.
    EXPECT_FALSE(b.isBodyMovable(model3->body(kSpine))) << "no mapping";
    BtList<BagBody*> movable;
    // The static body is not movable, but its prop child is; the call finds the prop and returns
    // true.
    EXPECT_TRUE(root.collectMovableDescendants(model->body(kStatic), movable, false));
    EXPECT_EQ(ids(movable), (std::vector<int>{kProp}));
    // The static branch is no root: its movable prop is.
    EXPECT_EQ(ids(root.rootBodies(false)), (std::vector<int>{kPelvis, kProp}));
    // With the flag set, the hidden pelvis is skipped and its child spine takes its place. The
    // prop, off the static branch, stays.
    root.hideBodyAndUpdate(kPelvis);
    EXPECT_EQ(ids(root.rootBodies(true)), (std::vector<int>{kSpine, kProp}));
    // Without a mapping the roots change: the pelvis and the static body come back, and the prop
    // is no longer listed.
    EXPECT_EQ(ids(b.rootBodies(false)), (std::vector<int>{kPelvis, kStatic})) << "without mapping";
}

TEST_F(AnimTreeQueries, MatchingBodies) {
    // Each case is a filter and the ids of root's bodies expected to match it. The five flags are
    // set one at a time; the empty filter sets none.
    struct Case {
        const char* name;
        BagBodyFilter filter;
        std::vector<int> root;
    };
    const std::vector<Case> cases = {
        {"everything", {}, {kPelvis, kStatic}},
        {"children only", {true, false, false, false, false}, {kPelvis, kStatic}},
        {"movable", {false, true, false, false, false}, {kPelvis, kProp}},
        {"all translations", {false, false, true, false, false}, {kPelvis}},
        {"all rotations", {false, false, false, true, false}, {kPelvis}},
        {"visible", {false, false, false, false, true}, {kStatic}},
    };
    // The pelvis is hidden first, so only the static body passes the visible filter.
    root.hideBodyAndUpdate(kPelvis);
    for (const Case& c : cases) {
        BagAnimBodySet set;
        // With descent off only root's own bodies are collected, which is why a must have no entry
        // in the set.
        root.collectMatchingBodiesInTree(set, c.filter, false);
        std::vector<int> got;
        for (BagBody* body : set[&root]) got.push_back(body->id());
        std::sort(got.begin(), got.end());  // the set holds bodies by address
        if (c.root.empty()) got.clear();
        EXPECT_EQ(got, c.root) << c.name;
        EXPECT_EQ(set.count(&a), 0u) << c.name;
    }
    bool descend = true;
    // Body 0 is refused even by the empty filter.
    EXPECT_FALSE(root.bodyMatchesFilter(model->body(0), {}, descend)) << "body 0 never";
    BagAnimBodySet set;
    root.collectMatchingBodiesInTree(set, {false, true, false, false, false}, true);
    // With descent on, root's pelvis and prop and two bodies of a fill the set. b adds none
    // because it has no mapping.
    EXPECT_EQ(BagAnimBodySetCount(set), 2 + 2) << "the child with the mapping too; b has none";
}
