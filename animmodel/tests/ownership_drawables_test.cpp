// Who holds the drawables and child animations of an animated model, and what each holder
// sees when one of them ends, moves to another animation or is removed by a stale id. The
// sequences end by destroying every object, so that a list left holding a freed drawable
// shows under valgrind and the sanitizer build.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace {

struct OwnMarker : BagDrawable {
    void draw(bool) override {}
};

// A drawable whose attach keeps its own record and never tells the base where it hangs.
struct SilentAttachMarker : BagDrawable {
    int attachCalls = 0;
    void draw(bool) override {}
    void attach(BagAnim*, BagBody*) override { ++attachCalls; }
};

// How many entries of every list of the animation (and of its records) name the object.
int entriesNaming(const BagAnim& anim, const void* p) {
    int n = 0;
    auto count = [&](const auto& list) {
        for (BtDLListNode* node = list.head; node; node = node->next)
            if (!node->deleted && static_cast<const void*>(*static_cast<void**>(node->data)) == p) ++n;
    };
    count(anim.drawables);
    count(anim.lateDrawables);
    count(anim.attachedDrawables);
    for (int i = 0; i < anim.bodyRecords.count; ++i) {
        count(anim.bodyRecords.data[i].drawables);
        count(anim.bodyRecords.data[i].attachedDrawables);
        count(anim.bodyRecords.data[i].childAnimations);
    }
    return n;
}

bool childrenName(const BagAnim& anim, const BagAnim* c) {
    for (const BagAnim* k : anim.children)
        if (k == c) return true;
    return false;
}

using DrawableAdd = std::function<void(BagAnim&, BagDrawable*)>;

struct NamedAdd {
    const char* name;
    DrawableAdd add;
};

const NamedAdd kDrawableAdds[] = {
    {"drawables", [](BagAnim& a, BagDrawable* d) { a.addDrawable(d); }},
    {"late", [](BagAnim& a, BagDrawable* d) { a.addLateDrawable(d); }},
    {"attached", [](BagAnim& a, BagDrawable* d) { a.addAttachedDrawable(d); }},
    {"body", [](BagAnim& a, BagDrawable* d) { a.addBodyDrawable(kHead, d); }},
    {"body attached", [](BagAnim& a, BagDrawable* d) { a.addBodyAttachedDrawable(kSpine, d); }},
};

struct OwnershipAnims : ::testing::Test {
    std::unique_ptr<BagModel> model;
    std::unique_ptr<BagAnim> a;
    std::unique_ptr<BagAnim> b;
    // Fresh animations on a fresh model: the loops below call it once per case.
    void SetUp() override {
        BtGlobalMessages.clear();
        a.reset();
        b.reset();
        model = makeModel();
        a = std::make_unique<BagAnim>();
        b = std::make_unique<BagAnim>();
        a->setModel(model.get());
        b->setModel(model.get());
    }
    void TearDown() override { BtGlobalMessages.clear(); }
};

}  // namespace

// A drawable added to a second animation leaves every list of the first; destroying it
// before or after the first animation, and then the second, reads nothing freed.
TEST_F(OwnershipAnims, DrawableHangsOnOneAnimationAtATime) {
    for (const NamedAdd& first : kDrawableAdds) {
        for (const NamedAdd& second : kDrawableAdds) {
            for (bool destroyFirstAnimFirst : {false, true}) {
                SCOPED_TRACE(std::string(first.name) + " then " + second.name);
                SetUp();
                auto* d = new OwnMarker;
                d->name = "marker";
                first.add(*a, d);
                first.add(*a, d);  // twice in the first: both entries go
                second.add(*b, d);
                EXPECT_EQ(entriesNaming(*a, d), 0);
                EXPECT_EQ(entriesNaming(*b, d), 1);
                EXPECT_EQ(d->attachedAnim, b.get());
                std::ostringstream listing;
                a->printDrawables(listing);
                EXPECT_EQ(listing.str(), "  There are no drawables on this animation.\n");
                if (destroyFirstAnimFirst) a.reset();
                delete d;
                EXPECT_EQ(entriesNaming(*b, d), 0);
                b.reset();
                a.reset();
            }
        }
    }
}

// Removed from the second animation and then destroyed, it leaves nothing in the first.
TEST_F(OwnershipAnims, DrawableRemovedFromTheSecondAnimationThenDestroyed) {
    auto* d = new OwnMarker;
    a->addLateDrawable(d);
    b->addDrawable(d);
    b->removeDrawable(d);
    EXPECT_EQ(d->attachedAnim, nullptr);
    delete d;
    EXPECT_EQ(entriesNaming(*a, d), 0);
    a.reset();
}

// Where the drawable hangs is the animation's own record: a drawable whose attachment was
// cleared or changed by hand, or whose attach never records it, still leaves the lists that
// hold it when it is destroyed or added elsewhere.
TEST_F(OwnershipAnims, DrawableFoundAgainWhateverItsAttachmentSays) {
    const std::function<void(BagDrawable*, BagAnim*)> edits[] = {
        [](BagDrawable* d, BagAnim*) { d->detach(); },
        [](BagDrawable* d, BagAnim*) { d->attachedAnim = nullptr; },
        [](BagDrawable* d, BagAnim* other) { d->attachedAnim = other; },
    };
    for (const auto& edit : edits) {
        SetUp();
        BagAnim other;
        auto* d = new OwnMarker;
        a->addDrawable(d);
        a->addBodyAttachedDrawable(kHead, d);
        edit(d, &other);
        delete d;
        EXPECT_EQ(entriesNaming(*a, d), 0);
    }
    SetUp();
    auto* s = new SilentAttachMarker;
    a->addDrawable(s);
    b->addLateDrawable(s);
    EXPECT_EQ(s->attachCalls, 2);
    EXPECT_EQ(entriesNaming(*a, s), 0);
    delete s;
    EXPECT_EQ(entriesNaming(*b, s), 0);
    a.reset();
    b.reset();
}

// A child animation of one animation is refused by another's drawable lists (moveTo moves
// it); a child animation that hung elsewhere as a plain drawable leaves those lists.
TEST_F(OwnershipAnims, ChildAnimationIsListedByItsParentAlone) {
    for (int body : {-1, int(kHead)}) {
        for (const NamedAdd& add : kDrawableAdds) {
            SCOPED_TRACE(add.name);
            SetUp();
            auto* c = new BagAnim;
            ASSERT_TRUE(a->addChild(c, -1, body));
            add.add(*b, c);
            EXPECT_TRUE(BtHasError(BtGlobalMessages));
            EXPECT_EQ(BtStr(BtGlobalMessages.head()->text()),
                      BtStr("Unable to add drawable: the drawable is a child animation of another animation."));
            EXPECT_EQ(entriesNaming(*b, c), 0);
            EXPECT_EQ(c->parent, a.get());
            EXPECT_EQ(c->attachedAnim, a.get());
            delete c;
            EXPECT_EQ(entriesNaming(*a, c), 0);
            EXPECT_TRUE(a->children.empty());
            b.reset();
            a.reset();
        }
    }
    for (const NamedAdd& add : kDrawableAdds) {
        for (int body : {-1, int(kHead)}) {
            SCOPED_TRACE(add.name);
            SetUp();
            auto* c = new BagAnim;
            add.add(*b, c);
            ASSERT_TRUE(a->addChild(c, -1, body));
            EXPECT_EQ(entriesNaming(*b, c), 0);
            EXPECT_EQ(entriesNaming(*a, c), body == -1 ? 1 : 2);
            delete c;
            EXPECT_EQ(entriesNaming(*a, c), 0);
            b.reset();
            a.reset();
        }
    }
}

// A child removed by a body id that is not the one it hangs on leaves every list of its old
// parent, so that it can hang elsewhere and both can end in either order.
TEST_F(OwnershipAnims, ChildRemovedByAnotherBodyId) {
    struct Case {
        const char* name;
        int hungOn;  // -1: on the whole animation
        std::function<void(BagAnim&, BagAnim*)> remove;
    };
    const Case cases[] = {
        {"renumbered body, old id", kProp,
         [](BagAnim& p, BagAnim* c) {
             p.changeBodyId(kProp, 16);
             p.removeChildFromBody(kProp, c);
         }},
        {"another body", kHead, [](BagAnim& p, BagAnim* c) { p.removeChildFromBody(kSpine, c); }},
        {"a body, child on the whole", -1, [](BagAnim& p, BagAnim* c) { p.removeChildFromBody(kHead, c); }},
        {"an id without a body", kHead, [](BagAnim& p, BagAnim* c) { p.removeChildFromBody(77, c); }},
    };
    for (const Case& k : cases) {
        for (bool parentEndsFirst : {false, true}) {
            SCOPED_TRACE(k.name);
            SetUp();
            auto* c = new BagAnim;
            ASSERT_TRUE(a->addChild(c, -1, k.hungOn));
            k.remove(*a, c);
            EXPECT_EQ(entriesNaming(*a, c), 0);
            EXPECT_FALSE(childrenName(*a, c));
            EXPECT_EQ(c->parent, nullptr);
            EXPECT_EQ(c->parentBody, nullptr);
            EXPECT_EQ(c->attachedAnim, nullptr);
            EXPECT_EQ(c->attachedBodyId, -1);
            EXPECT_TRUE(b->appendChild(c));
            if (parentEndsFirst) {
                a.reset();
                delete c;
            } else {
                delete c;
                a.reset();
            }
            EXPECT_TRUE(b->children.empty());
        }
    }
}

// removeChild follows the lists, not the public fields: a child listed by hand leaves
// `children`, and one whose parentBody or attachedBodyId was edited by hand leaves the list
// it really hangs in.
TEST_F(OwnershipAnims, ChildRemovedAfterItsFieldsWereEditedByHand) {
    struct Case {
        const char* name;
        int hungOn;  // -2: pushed into `children` by hand only
        std::function<void(BagAnim&, BagAnim*)> edit;
    };
    const Case cases[] = {
        {"listed by hand, parent unset", -2, [](BagAnim& p, BagAnim* c) { p.children.push_back(c); }},
        {"on the whole, parentBody set", -1, [](BagAnim& p, BagAnim* c) { c->parentBody = p.model()->body(kHead); }},
        {"on a body, parentBody cleared", kHead, [](BagAnim&, BagAnim* c) { c->parentBody = nullptr; }},
        {"on a body, attachedBodyId changed", kHead, [](BagAnim&, BagAnim* c) { c->attachedBodyId = kSpine; }},
        {"on a body, attachedBodyId cleared", kHead, [](BagAnim&, BagAnim* c) { c->attachedBodyId = -1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        auto* c = new BagAnim;
        if (k.hungOn != -2) {
            ASSERT_TRUE(a->addChild(c, -1, k.hungOn));
        }
        k.edit(*a, c);
        a->removeChild(c);
        EXPECT_EQ(entriesNaming(*a, c), 0);
        EXPECT_FALSE(childrenName(*a, c));
        EXPECT_EQ(c->parent, nullptr);
        EXPECT_EQ(c->attachedAnim, nullptr);
        EXPECT_TRUE(b->appendChild(c));
        a.reset();
        delete c;
    }
}

// A child listed by hand under a second animation keeps its real parent when that second
// animation lets go of it.
TEST_F(OwnershipAnims, ChildListedByHandElsewhereKeepsItsParent) {
    BagAnim c;
    ASSERT_TRUE(a->appendChildToBody(kHead, &c));
    b->children.push_back(&c);
    b->removeChild(&c);
    EXPECT_TRUE(b->children.empty());
    EXPECT_EQ(c.parent, a.get());
    EXPECT_EQ(c.parentBody, model->body(kHead));
    EXPECT_EQ(entriesNaming(*a, &c), 2);
    a->removeChild(&c);
    EXPECT_EQ(entriesNaming(*a, &c), 0);
}

// moveTo after the body the child hangs on was renumbered takes it out of that body's record.
TEST_F(OwnershipAnims, ChildMovedAfterItsBodyWasRenumbered) {
    auto* c = new BagAnim;
    ASSERT_TRUE(a->appendChildToBody(kProp, c));
    a->changeBodyId(kProp, 16);
    c->parentBody = nullptr;  // and the field cleared by hand
    ASSERT_TRUE(c->moveTo(b.get(), kHead, -1));
    EXPECT_EQ(entriesNaming(*a, c), 0);
    EXPECT_EQ(entriesNaming(*b, c), 2);
    a.reset();
    delete c;
    EXPECT_EQ(entriesNaming(*b, c), 0);
    EXPECT_TRUE(b->children.empty());
}

// The records own their list cells, not what is listed: a body that goes away detaches what
// hung on it, and a drawable still listed in another pass of the same animation stays
// attached there until it is destroyed.
TEST_F(OwnershipAnims, RecordsThatEndLeaveTheirDrawablesAlive) {
    auto* onlyOnBody = new OwnMarker;
    auto* alsoLate = new OwnMarker;
    auto* c = new BagAnim;
    ASSERT_TRUE(a->addBodyDrawable(kProp, onlyOnBody));
    ASSERT_TRUE(a->addBodyAttachedDrawable(kProp, alsoLate));
    a->addLateDrawable(alsoLate);
    ASSERT_TRUE(a->appendChildToBody(kProp, c));
    a->removeBody(kProp);
    EXPECT_EQ(onlyOnBody->attachedAnim, nullptr);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(c->attachedAnim, nullptr);
    EXPECT_EQ(alsoLate->attachedAnim, a.get());
    EXPECT_EQ(entriesNaming(*a, alsoLate), 1);
    // Now free to hang elsewhere.
    b->addDrawable(onlyOnBody);
    EXPECT_EQ(entriesNaming(*a, onlyOnBody), 0);
    delete alsoLate;
    EXPECT_EQ(a->lateDrawables.count, 0);
    a->updateBodies();
    a.reset();
    delete onlyOnBody;
    delete c;
    EXPECT_EQ(b->drawables.count, 0);
}

// The target body is the caller's, and so is the drawable: an animation that ends leaves the
// drawable detached with its target, so that it still aims at that body on its own.
TEST_F(OwnershipAnims, DrawableOutlivesItsAnimationWithItsTarget) {
    auto otherModel = makeModel();
    BagBody* target = otherModel->body(kHead);
    target->poseGlobal.setDiagonal(1.0f);
    target->poseGlobal.m[0][0] = 0.0f;  // a quarter turn about z
    target->poseGlobal.m[0][1] = 1.0f;
    target->poseGlobal.m[1][0] = -1.0f;
    target->poseGlobal.m[1][1] = 0.0f;
    target->poseGlobal.m[3][0] = 5.0f;  // an origin that must not reach the result
    OwnMarker d;
    d.setTargetBody(target);
    ASSERT_TRUE(a->addBodyDrawable(kSpine, &d));
    a.reset();
    EXPECT_EQ(d.attachedAnim, nullptr);
    EXPECT_EQ(d.attachedBody(), nullptr);
    EXPECT_EQ(d.targetBody, target);
    BtCoordSystem cs;
    d.place(cs);
    BtCoordSystem want = target->poseGlobal;
    want.m[3][0] = 0.0f;
    EXPECT_TRUE(near(cs, want));
}

namespace {

// A root that frees the children it hears were removed, with their partners: two riders
// owned together, both freed when either goes.
struct FreeingRoot : BagAnim {
    std::vector<std::pair<BagAnim*, BagAnim*>> pairs;
    int heard = 0;
    void forwardToParent(BagAnim* child, int, int, void*, void*) override {
        ++heard;
        for (auto& p : pairs) {
            if (p.first != child && p.second != child) continue;
            delete p.first;
            delete p.second;
            p = {nullptr, nullptr};
        }
    }
};

}  // namespace

// A body that goes away lets go of the children on it and tells the root, which may free
// them (and others) at once: nothing freed is read afterwards, whichever way the records go.
TEST(OwnershipChildren, ChildrenFreedWhileTheirBodyGoes) {
    const std::function<void(FreeingRoot&, BagModel*)> ends[] = {
        [](FreeingRoot& r, BagModel*) { r.removeBody(kProp); },
        [](FreeingRoot& r, BagModel*) { r.updateBodies(); },
        [](FreeingRoot& r, BagModel* other) { r.setModel(other); },
    };
    for (const auto& end : ends) {
        auto model = makeModel();
        auto other = makeModel();
        FreeingRoot root;
        root.setModel(model.get());
        auto* c1 = new BagAnim;
        auto* c2 = new BagAnim;
        OwnMarker marker;
        ASSERT_TRUE(root.appendChildToBody(kProp, c1));
        ASSERT_TRUE(root.appendChildToBody(kProp, c2));
        ASSERT_TRUE(root.addBodyDrawable(kProp, &marker));
        root.pairs.push_back({c1, c2});
        end(root, other.get());
        EXPECT_EQ(root.heard, 1);  // the second was freed with the first, and left the list
        EXPECT_TRUE(root.children.empty());
        EXPECT_EQ(marker.attachedAnim, nullptr);
        EXPECT_EQ(entriesNaming(root, &marker), 0);
    }
}

// Lists emptied by hand before their animation ends leave the drawable's record of where it
// hung pointing at an animation that is gone: it is never followed then.
TEST_F(OwnershipAnims, DrawableOutlivesAnAnimationWhoseListsWereEmptiedByHand) {
    for (bool addedElsewhere : {false, true}) {
        SetUp();
        auto* d = new OwnMarker;
        a->addDrawable(d);
        a->addBodyDrawable(kHead, d);
        a->drawables.clear();
        a->bodyData(kHead).drawables.clear();
        a.reset();
        if (addedElsewhere) {
            b->addLateDrawable(d);
            EXPECT_EQ(entriesNaming(*b, d), 1);
        }
        delete d;
        EXPECT_EQ(entriesNaming(*b, d), 0);
    }
}
