// The links of a tree of animated models: children on the animation and on bodies, moving,
// removing, the drawable lists, and lifetimes in either order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace {

// An unnamed drawable that draws nothing. It is used only as an entry the lists can hold and
// report back through attachedAnim.
struct Marker : BagDrawable {
    void draw(bool) override {}
};

// Compares addresses as void*, so one helper counts animations and drawables in any list. Repeats
// are counted, so an answer of 1 means listed exactly once.
template <class T>
int countIn(const BtList<T>& list, const void* p) {
    int n = 0;
    for (BtListIterator<T> it(list); it; ++it)
        if (static_cast<const void*>(*it) == p) ++n;
    return n;
}

// Messages are cleared before and after each test, so BtHasError sees only what that test caused.
// parent runs at frame 10 so child frames can be checked against it.
struct TreeLinks : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    BagAnim parent;
    void SetUp() override {
        BtGlobalMessages.clear();
        parent.setModel(model.get());
        parent.setFrame(10);
    }
    void TearDown() override { BtGlobalMessages.clear(); }
};

}  // namespace

// A child on a body goes into parent.children and into that body's record, as both a child
// animation and a drawable. It stays out of the whole animation's drawables, so the parent draws
// it once, through the body.
TEST_F(TreeLinks, ChildOnABody) {
    BagAnim child;
    child.frameOffset = 4;
    ASSERT_TRUE(parent.appendChildToBody(kHead, &child));
    EXPECT_EQ(parent.children.size(), 1u);
    EXPECT_EQ(countIn(parent.findBodyData(kHead)->childAnimations, &child), 1);
    EXPECT_EQ(countIn(parent.findBodyData(kHead)->drawables, &child), 1);
    EXPECT_EQ(countIn(parent.drawables, &child), 0);
    EXPECT_EQ(child.parent, &parent);
    EXPECT_EQ(child.parentBody, model->body(kHead));
    EXPECT_EQ(child.attachedAnim, &parent);
    EXPECT_EQ(child.attachedBodyId, kHead);
    // The child's frame is the parent's 10 less its offset of 4.
    EXPECT_EQ(child.frameNumber(), 6);
    EXPECT_EQ(child.childPosition(), 0);
    EXPECT_EQ(parent.bodyAttachedAnimCount(), 1);
    // Removal clears every link the append made, on both sides; a childPosition of -1 means no
    // parent.
    parent.removeChildFromBody(kHead, &child);
    EXPECT_TRUE(parent.children.empty());
    EXPECT_EQ(parent.findBodyData(kHead)->childAnimations.count, 0);
    EXPECT_EQ(parent.findBodyData(kHead)->drawables.count, 0);
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.attachedAnim, nullptr);
    EXPECT_EQ(child.childPosition(), -1);
}

TEST_F(TreeLinks, ChildrenOnTheWholeAnimationInOrder) {
    BagAnim a, b, c;
    ASSERT_TRUE(parent.appendChild(&a));
    ASSERT_TRUE(parent.appendChild(&b));
    // Inserting at 1 puts c between a and b, giving a, c, b.
    ASSERT_TRUE(parent.insertChild(&c, 1));
    ASSERT_EQ(parent.children.size(), 3u);
    EXPECT_EQ(parent.children[1], &c);
    EXPECT_EQ(c.childPosition(), 1);
    EXPECT_EQ(countIn(parent.drawables, &c), 1);
    // With no offset, c takes the parent's frame of 10 when it is added.
    EXPECT_EQ(c.frameNumber(), 10);
    // A far offset does not wrap the new child's frame round.
    BagAnim far;
    far.frameOffset = INT32_MIN;
    ASSERT_TRUE(parent.appendChild(&far));
    // 10 - INT32_MIN does not fit in an int, so the frame is held at INT32_MAX.
    EXPECT_EQ(far.frameNumber(), INT32_MAX);
    parent.removeChild(&far);
    parent.removeChild(&c);
    EXPECT_EQ(parent.children.size(), 2u);
    EXPECT_EQ(countIn(parent.drawables, &c), 0);
    // A child listed twice in children goes with both entries.
    parent.children.push_back(&a);
    // eraseChild takes out every entry for a, here two, leaving only b, and clears a's parent.
    parent.eraseChild(&a);
    EXPECT_EQ(parent.children.size(), 1u);
    EXPECT_EQ(a.parent, nullptr);
    parent.removeDrawable(&a);
    parent.removeChild(&b);
}

// Each refused add must post an error and leave the target's children as they were. The checks
// after the loop show that the refused animations keep their old parents.
TEST_F(TreeLinks, AddChildRefusesWhatWouldBreakTheTree) {
    BagAnim child, grandchild, other;
    ASSERT_TRUE(parent.appendChild(&child));
    ASSERT_TRUE(child.appendChild(&grandchild));
    struct Case {
        BagAnim* to;
        BagAnim* what;
        int body;
    };
    // The last case offers child to other while child already hangs on parent.
    const Case cases[] = {
        {&parent, &parent, -1},      // itself
        {&grandchild, &parent, -1},  // an ancestor
        {&other, &grandchild, -1},   // already has a parent
        {&parent, &other, 77},       // not a body of the model
        {&other, &child, -1},
    };
    for (const Case& c : cases) {
        // The child count is taken per case, since the targets differ in how many children they
        // already have.
        const size_t before = c.to->children.size();
        BtGlobalMessages.clear();
        EXPECT_FALSE(c.to->addChild(c.what, -1, c.body));
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(c.to->children.size(), before);
    }
    EXPECT_EQ(other.parent, nullptr);
    EXPECT_EQ(grandchild.parent, &child);
    child.removeChild(&grandchild);
    parent.removeChild(&child);
}

TEST_F(TreeLinks, MoveTo) {
    BagAnim child, grandchild, other;
    // other shares the model, so it has kHead but no body 99.
    other.setModel(model.get());
    ASSERT_TRUE(parent.appendChildToBody(kSpine, &child));
    ASSERT_TRUE(child.appendChild(&grandchild));
    // Into its own subtree: refused before anything is unlinked.
    EXPECT_FALSE(child.moveTo(&grandchild, -1, -1));
    EXPECT_FALSE(child.moveTo(&child, -1, -1));
    EXPECT_FALSE(child.moveTo(&other, 99, -1));
    // After the three refusals, child still hangs on parent's spine and is listed there once.
    EXPECT_EQ(child.parent, &parent);
    EXPECT_EQ(countIn(parent.findBodyData(kSpine)->drawables, &child), 1);
    // The move takes child out of every list on parent's spine and hangs it on other's head at
    // position 0. grandchild goes along, still under child.
    ASSERT_TRUE(child.moveTo(&other, kHead, 0));
    EXPECT_TRUE(parent.children.empty());
    EXPECT_EQ(parent.findBodyData(kSpine)->drawables.count, 0);
    EXPECT_EQ(parent.findBodyData(kSpine)->childAnimations.count, 0);
    EXPECT_EQ(child.parent, &other);
    EXPECT_EQ(child.attachedBodyId, kHead);
    EXPECT_EQ(grandchild.parent, &child);
    // Moving back with -1 as the body puts child on the whole animation, so it appears in
    // parent.drawables.
    ASSERT_TRUE(child.moveTo(&parent, -1, -1));
    EXPECT_EQ(countIn(parent.drawables, &child), 1);
    EXPECT_TRUE(other.children.empty());
    child.removeChild(&grandchild);
    parent.removeChild(&child);
}

// m is in two of parent's lists; attachedAnim is cleared only when m leaves the last of them.
TEST_F(TreeLinks, DrawableLists) {
    Marker m;
    parent.addDrawable(&m);
    parent.addLateDrawable(&m);
    EXPECT_EQ(m.attachedAnim, &parent);
    parent.removeDrawable(&m);
    // Still in the late list: it stays attached, so that it can leave that list when destroyed.
    EXPECT_EQ(m.attachedAnim, &parent);
    parent.removeLateDrawable(&m);
    EXPECT_EQ(m.attachedAnim, nullptr);
    // Removing what a list does not hold changes nothing.
    Marker other;
    // other is only in the attached list. Removing m from that list, or other from the drawables
    // list, changes neither the count nor other's attachment.
    parent.addAttachedDrawable(&other);
    parent.removeAttachedDrawable(&m);
    parent.removeDrawable(&other);
    EXPECT_EQ(parent.attachedDrawables.count, 1);
    EXPECT_EQ(other.attachedAnim, &parent);
    parent.removeAttachedDrawable(&other);
    EXPECT_EQ(parent.attachedDrawables.count, 0);

    // A body-attached drawable also records the body it hangs on.
    EXPECT_TRUE(parent.addBodyAttachedDrawable(kHead, &m));
    EXPECT_EQ(m.attachedBodyId, kHead);
    // Body 99 is not in the model, so the add returns false and other stays unattached.
    EXPECT_FALSE(parent.addBodyDrawable(99, &other));
    EXPECT_EQ(other.attachedAnim, nullptr);
    // m is still in the head's attached list, so it stays attached until the second removal.
    parent.removeBodyDrawable(kHead, &m);
    EXPECT_EQ(m.attachedAnim, &parent);
    parent.removeBodyAttachedDrawable(kHead, &m);
    EXPECT_EQ(m.attachedAnim, nullptr);
}

TEST_F(TreeLinks, DrawableListsRefuseTheAnimationAndItsAncestors) {
    // Listed, the animation itself or one above it would draw itself without end; a child
    // (drawn twice, but no cycle) is taken.
    BagAnim child, grandchild;
    child.setModel(model.get());
    ASSERT_TRUE(parent.appendChild(&child));
    ASSERT_TRUE(child.appendChild(&grandchild));
    // Sums every drawable list of the animation and of each body record, so any add that got
    // through would change the total.
    auto listed = [&](BagAnim& a) {
        int n = a.drawables.count + a.lateDrawables.count + a.attachedDrawables.count;
        for (int i = 0; i < a.bodyRecords.count; ++i)
            n += a.bodyRecords.data[i].drawables.count + a.bodyRecords.data[i].attachedDrawables.count;
        return n;
    };
    // Offered in turn: the animation itself, then its parent.
    for (BagAnim* refused : {&child, &parent}) {
        const int before = listed(child);
        const std::vector<std::function<bool()>> adds = {
            [&] {
                child.addDrawable(refused);
                return true;
            },
            [&] {
                child.addLateDrawable(refused);
                return true;
            },
            [&] {
                child.addAttachedDrawable(refused);
                return true;
            },
            [&] { return child.addBodyDrawable(kHead, refused); },
            [&] { return child.addBodyAttachedDrawable(kHead, refused); },
        };
        for (size_t i = 0; i < adds.size(); ++i) {
            BtGlobalMessages.clear();
            const bool answer = adds[i]();
            EXPECT_TRUE(BtHasError(BtGlobalMessages)) << i;
            // The first three lambdas return true whatever happens, so only the two body adds give
            // an answer worth checking.
            if (i >= 3) {
                EXPECT_FALSE(answer) << i;
            }
        }
        EXPECT_EQ(listed(child), before);
    }
    // Refused adds must not attach parent to anything, nor move child off the parent it hangs on.
    EXPECT_EQ(parent.attachedAnim, nullptr);
    EXPECT_EQ(child.attachedAnim, &parent) << "still hung on its parent";
    BtGlobalMessages.clear();
    // grandchild is below child, so late-drawing it closes no loop; it is taken without any
    // message.
    child.addLateDrawable(&grandchild);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(child.lateDrawables.count, 1);
    child.removeLateDrawable(&grandchild);
    child.removeChild(&grandchild);
    parent.removeChild(&child);
}

// Two or three animations that would draw each other through their drawable lists, their
// children or both: the add that closes the loop is refused with an error and changes nothing
// (a later draw would never end); adds that close no loop are taken.
TEST(AnimTree, AddsThatWouldMakeAnAnimationDrawItselfAreRefused) {
    // Three animations on one model, so each has the head, spine and pelvis bodies the cases use.
    struct Trio {
        std::unique_ptr<BagModel> model = makeModel();
        BagAnim p, q, r;
        Trio() {
            for (BagAnim* a : {&p, &q, &r}) a->setModel(model.get());
        }
    };
    // setUp builds links that close no loop. close makes the one add under test and returns
    // whether it was taken; refused says whether it should close a loop.
    struct Case {
        const char* name;
        std::function<void(Trio&)> setUp;
        std::function<bool(Trio&)> close;  // whether the add was taken
        bool refused;
    };
    // Checks the setUp adds that return an answer.
    auto ok = [](bool b) { EXPECT_TRUE(b); };
    // In the refused cases the add completes a loop such as p to q and back to p. In the last two
    // cases an animation is reached from two places, but nothing leads back to the animation that
    // draws it.
    const Case cases[] = {
        {"p draws q, q draws p", [](Trio& t) { t.p.addDrawable(&t.q); },
         [](Trio& t) {
             t.q.addDrawable(&t.p);
             return t.q.hasDrawable(&t.p);
         },
         true},
        {"p draws q, p becomes q's child", [](Trio& t) { t.p.addDrawable(&t.q); },
         [](Trio& t) { return t.q.appendChild(&t.p); }, true},
        {"p's body draws q, q's body draws p", [](Trio& t) { EXPECT_TRUE(t.p.addBodyDrawable(kHead, &t.q)); },
         [](Trio& t) { return t.q.addBodyDrawable(kSpine, &t.p); }, true},
        {"p has child q, q draws r late, r's attached list takes p",
         [ok](Trio& t) {
             ok(t.p.appendChild(&t.q));
             t.q.addLateDrawable(&t.r);
         },
         [](Trio& t) {
             // r drawing p would close p, q, r, p through a child link, a late list and an
             // attached list.
             t.r.addAttachedDrawable(&t.p);
             return countIn(t.r.attachedDrawables, &t.p) > 0;
         },
         true},
        {"p has q on a body, q's body draws r, p moves under r",
         [ok](Trio& t) {
             // q's pelvis draws r, so moving p under r would close p, q, r, p.
             ok(t.p.appendChildToBody(kHead, &t.q));
             ok(t.q.addBodyAttachedDrawable(kPelvis, &t.r));
         },
         [](Trio& t) { return t.p.moveTo(&t.r, -1, -1); }, true},
        {"no loop: p draws q and r, q takes r from p",
         [](Trio& t) {
             t.p.addDrawable(&t.q);
             t.p.addDrawable(&t.r);
         },
         [](Trio& t) {
             // r is already in p's list. q taking it too means r is drawn twice, but r leads back
             // to neither p nor q.
             t.q.addLateDrawable(&t.r);
             return t.q.hasLateDrawable(&t.r);
         },
         false},
        {"no loop: q draws r, p takes q as a child", [](Trio& t) { t.q.addDrawable(&t.r); },
         [](Trio& t) { return t.p.appendChild(&t.q); }, false},
    };
    // Counts every list an add could change, children and body child animations included, so a
    // refusal is shown to leave all three animations untouched.
    auto lists = [](const BagAnim& a) {
        int n = a.drawables.count + a.lateDrawables.count + a.attachedDrawables.count +
                static_cast<int>(a.children.size());
        for (int i = 0; i < a.bodyRecords.count; ++i)
            n += a.bodyRecords.data[i].drawables.count + a.bodyRecords.data[i].attachedDrawables.count +
                 a.bodyRecords.data[i].childAnimations.count;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        Trio t;
        c.setUp(t);
        // If setUp itself posted an error, the check on the add under test would mean nothing, so
        // the case stops there.
        ASSERT_FALSE(BtHasError(BtGlobalMessages));
        const int before[3] = {lists(t.p), lists(t.q), lists(t.r)};
        // Parents are saved too, since a refused move or append must not unhook anything.
        BagAnim* const parents[3] = {t.p.parent, t.q.parent, t.r.parent};
        const bool answer = c.close(t);
        EXPECT_EQ(BtHasError(BtGlobalMessages), c.refused);
        if (c.refused) {
            EXPECT_FALSE(answer);
            EXPECT_EQ(lists(t.p), before[0]);
            EXPECT_EQ(lists(t.q), before[1]);
            EXPECT_EQ(lists(t.r), before[2]);
            EXPECT_EQ(t.p.parent, parents[0]);
            EXPECT_EQ(t.q.parent, parents[1]);
            EXPECT_EQ(t.r.parent, parents[2]);
        } else {
            EXPECT_TRUE(answer);
        }
        BtGlobalMessages.clear();
    }
}

// A chain of 100 000 animations hung from the top down: the check of each add costs about
// the shorter of its two walks (here the new leaf's), not a walk up the whole chain per link,
// and the loop that an add through the deepest one would close is still seen.
TEST(AnimTree, HangingAHundredThousandDeepChainFromTheTopDown) {
    constexpr int n = 100000;
    BtGlobalMessages.clear();
    std::vector<std::unique_ptr<BagAnim>> anims;
    for (int k = 0; k < n; ++k) anims.push_back(std::make_unique<BagAnim>());
    // Each append hangs anims[k] under anims[k-1]; the failing index is printed with the
    // assertion.
    for (int k = 1; k < n; ++k) ASSERT_TRUE(anims[k - 1]->appendChild(anims[k].get())) << k;
    BagAnim& top = *anims.front();
    BagAnim& bottom = *anims.back();
    // top is 99 999 levels above bottom, so having bottom draw it would close a loop; the refusal
    // leaves the late list empty.
    bottom.addLateDrawable(&top);
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(bottom.lateDrawables.count, 0);
    BtGlobalMessages.clear();
    BagAnim leaf;
    // A new animation outside the chain closes nothing and is taken.
    bottom.addLateDrawable(&leaf);
    EXPECT_EQ(bottom.lateDrawables.count, 1);
    bottom.removeLateDrawable(&leaf);
    // Unhooked from the top down, so that no news of a removal travels up the chain.
    for (int k = 1; k < n; ++k) anims[k - 1]->removeChild(anims[k].get());
    BtGlobalMessages.clear();
}

TEST_F(TreeLinks, DrawableQueriesAnswerPerList) {
    Marker whole, late, onBody, nowhere;
    EXPECT_FALSE(parent.hasDrawable(&whole));
    EXPECT_FALSE(parent.hasLateDrawable(&whole));
    EXPECT_FALSE(parent.bodyHasDrawable(kHead, &whole));
    parent.addDrawable(&whole);
    parent.addLateDrawable(&late);
    ASSERT_TRUE(parent.addBodyDrawable(kHead, &onBody));
    parent.addAttachedDrawable(&nowhere);  // a list none of the queries looks at

    // Each query looks at its own list only.
    const BgDrawable* all[] = {&whole, &late, &onBody, &nowhere};
    const bool inDrawables[] = {true, false, false, false};
    const bool inLate[] = {false, true, false, false};
    const bool onHead[] = {false, false, true, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parent.hasDrawable(all[i]), inDrawables[i]);
        EXPECT_EQ(parent.hasLateDrawable(all[i]), inLate[i]);
        EXPECT_EQ(parent.bodyHasDrawable(kHead, all[i]), onHead[i]);
        EXPECT_FALSE(parent.bodyHasDrawable(kSpine, all[i]));
    }
    EXPECT_FALSE(parent.bodyHasDrawable(99, &onBody));  // no such body
    EXPECT_FALSE(parent.hasDrawable(nullptr));

    // A child hung on a body is a drawable of that body, one on the whole animation of it.
    BagAnim onHeadChild, wholeChild;
    ASSERT_TRUE(parent.appendChildToBody(kHead, &onHeadChild));
    ASSERT_TRUE(parent.appendChild(&wholeChild));
    // onHeadChild counts as a drawable of the head but not of the whole animation; wholeChild is
    // the reverse.
    EXPECT_TRUE(parent.bodyHasDrawable(kHead, &onHeadChild));
    EXPECT_FALSE(parent.hasDrawable(&onHeadChild));
    EXPECT_TRUE(parent.hasDrawable(&wholeChild));

    // After each removal, the matching query turns false.
    parent.removeDrawable(&whole);
    parent.removeLateDrawable(&late);
    parent.removeBodyDrawable(kHead, &onBody);
    EXPECT_FALSE(parent.hasDrawable(&whole));
    EXPECT_FALSE(parent.hasLateDrawable(&late));
    EXPECT_FALSE(parent.bodyHasDrawable(kHead, &onBody));
    parent.removeAttachedDrawable(&nowhere);
    parent.removeChildFromBody(kHead, &onHeadChild);
    parent.removeChild(&wholeChild);
}

TEST_F(TreeLinks, ChildAnimationsOfBodies) {
    BagAnim none;
    BtArray<BagAnim*> out;
    BtArray<int> ids;
    out.append(&none);  // what the arrays held before goes
    ids.append(7);
    parent.bodyChildAnimations(out, ids);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(ids.count, 0);
    // With no children on bodies, and for a body the model lacks, the per-body list is empty.
    EXPECT_EQ(parent.childAnimationsOfBody(kHead).count, 0);
    EXPECT_EQ(parent.childAnimationsOfBody(99).count, 0);

    BagAnim a, b, c, whole;
    ASSERT_TRUE(parent.appendChildToBody(kHead, &a));
    ASSERT_TRUE(parent.appendChildToBody(kSpine, &b));
    ASSERT_TRUE(parent.appendChildToBody(kHead, &c));
    ASSERT_TRUE(parent.appendChild(&whole));  // on no body: in neither answer

    // Children of one body come back in the order they were appended: a, then c.
    BtList<BagAnim*> onHead = parent.childAnimationsOfBody(kHead);
    std::vector<BagAnim*> headList;
    for (BtListIterator<BagAnim*> it(onHead); it; ++it) headList.push_back(*it);
    EXPECT_EQ(headList, (std::vector<BagAnim*>{&a, &c}));
    EXPECT_EQ(parent.childAnimationsOfBody(kSpine).count, 1);

    // Record by record (ascending body id), each record's children in order.
    parent.bodyChildAnimations(out, ids);
    ASSERT_EQ(out.count, 3);
    ASSERT_EQ(ids.count, 3);
    // The spine record comes before the head record, so b leads, then a and c, and ids pairs each
    // one with its body.
    EXPECT_EQ(std::vector<BagAnim*>(out.data, out.data + 3), (std::vector<BagAnim*>{&b, &a, &c}));
    EXPECT_EQ(std::vector<int>(ids.data, ids.data + 3), (std::vector<int>{kSpine, kHead, kHead}));

    parent.removeChildFromBody(kHead, &a);
    parent.removeChildFromBody(kHead, &c);
    parent.removeChildFromBody(kSpine, &b);
    parent.removeChild(&whole);
    // With every child removed, the arrays come back empty.
    parent.bodyChildAnimations(out, ids);
    EXPECT_EQ(out.count, 0);
}

// m sits in four lists when it goes out of scope, and its destruction takes it out of each one.
TEST_F(TreeLinks, DrawableDestroyedFirstLeavesTheLists) {
    {
        Marker m;
        parent.addDrawable(&m);
        parent.addLateDrawable(&m);
        parent.addBodyDrawable(kSpine, &m);
        parent.addBodyAttachedDrawable(kSpine, &m);
    }
    EXPECT_EQ(parent.drawables.count, 0);
    EXPECT_EQ(parent.lateDrawables.count, 0);
    EXPECT_EQ(parent.findBodyData(kSpine)->drawables.count, 0);
    EXPECT_EQ(parent.findBodyData(kSpine)->attachedDrawables.count, 0);
    {
        // Both children are destroyed at the brace while still hung, one on the whole animation
        // and one on the head, and they leave every list.
        BagAnim child;
        BagAnim onBody;
        ASSERT_TRUE(parent.appendChild(&child));
        ASSERT_TRUE(parent.appendChildToBody(kHead, &onBody));
    }
    EXPECT_TRUE(parent.children.empty());
    EXPECT_EQ(parent.drawables.count, 0);
    EXPECT_EQ(parent.findBodyData(kHead)->childAnimations.count, 0);
    EXPECT_EQ(parent.findBodyData(kHead)->drawables.count, 0);
}

// root is destroyed while child hangs on its head, with bodies hidden by child itself and by root.
// Destruction detaches child and m, and child ends with no hidden body.
TEST_F(TreeLinks, ParentDestroyedFirstShowsAndDetachesItsChildren) {
    auto childModel = makeModel();
    BagAnim child;
    child.setModel(childModel.get());
    Marker m;
    {
        auto root = std::make_unique<BagAnim>();
        root->setModel(model.get());
        ASSERT_TRUE(root->appendChildToBody(kHead, &child));
        root->addBodyDrawable(kSpine, &m);
        child.hideAllBodiesBut(kPelvis);
        root->hideBodyAndUpdate(kHead);
    }
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.parentBody, nullptr);
    EXPECT_EQ(child.attachedAnim, nullptr);
    EXPECT_EQ(m.attachedAnim, nullptr);
    EXPECT_EQ(child.hiddenBodyCount(), 0);
    EXPECT_FALSE(child.allBodiesHidden);
    // The child lives on as a root.
    child.setFrame(3);
    // With no parent left, the frame read back is the frame set, with no offset from above.
    EXPECT_EQ(child.frameNumber(), 3);
}

// The copy takes child's pickable and holdMode settings but none of its links, so parent still has
// only the original.
TEST_F(TreeLinks, ACopyStartsOutsideAnyTree) {
    BagAnim child;
    child.pickable = false;
    child.holdMode = 1;
    ASSERT_TRUE(parent.appendChildToBody(kHead, &child));
    BagAnim copy(child);
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_EQ(copy.parentBody, nullptr);
    EXPECT_EQ(copy.attachedAnim, nullptr);
    EXPECT_EQ(copy.attachedBodyId, -1);
    EXPECT_FALSE(copy.pickable);
    EXPECT_EQ(copy.holdMode, 1);
    EXPECT_EQ(parent.children.size(), 1u);
    parent.removeChildFromBody(kHead, &child);
}

// removeBody takes kProp out of the model and the animation's records. It also unhooks the child
// and the drawable that hung on it, leaving parent with no children.
TEST_F(TreeLinks, RemovingABodyUnhooksWhatHungOnIt) {
    BagAnim child;
    Marker m;
    ASSERT_TRUE(parent.appendChildToBody(kProp, &child));
    ASSERT_TRUE(parent.addBodyAttachedDrawable(kProp, &m));
    parent.removeBody(kProp);
    EXPECT_EQ(model->body(kProp), nullptr);
    EXPECT_EQ(parent.findBodyData(kProp), nullptr);
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.parentBody, nullptr);
    EXPECT_EQ(m.attachedAnim, nullptr);
    EXPECT_TRUE(parent.children.empty());
}

namespace {

// Records each child whose removal reaches it through forwardToParent; the other arguments are
// ignored.
struct Listener : BagAnim {
    std::vector<BagAnim*> removed;
    void forwardToParent(BagAnim* child, int, int, void*, void*) override { removed.push_back(child); }
};

}  // namespace

// leaf leaves middle, not root, yet root hears of it, so the news passes up through middle.
// Removing middle itself adds a second entry.
TEST(AnimTree, RemovalNewsTravelsToTheRoot) {
    Listener root;
    BagAnim middle, leaf;
    ASSERT_TRUE(root.appendChild(&middle));
    ASSERT_TRUE(middle.appendChild(&leaf));
    middle.removeChild(&leaf);
    ASSERT_EQ(root.removed.size(), 1u);
    EXPECT_EQ(root.removed[0], &leaf);
    root.removeChild(&middle);
    EXPECT_EQ(root.removed.size(), 2u);
}

// grandchild is hung before child joins parent. parent's false axisLabels still reaches both, so
// the setting goes through the whole subtree on append.
TEST(AnimTree, AxisLabelsFollowTheNewParent) {
    BagAnim parent, child, grandchild;
    ASSERT_TRUE(child.appendChild(&grandchild));
    parent.axisLabels = false;
    ASSERT_TRUE(parent.appendChild(&child));
    EXPECT_FALSE(child.axisLabels);
    EXPECT_FALSE(grandchild.axisLabels);
    child.removeChild(&grandchild);
    parent.removeChild(&child);
}
