// The animation-wide alpha override and the values it is given: a NaN alpha is refused as
// every material refuses it, so that the animation never reports an override in force that
// nothing applies, and an override set before stays as it was, over the whole tree.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

#include "animmodel/tests/take_test_util.h"
#include "animmodel/anim_draw.h"
#include "modeldata/material.h"
#include "scene/material.h"

namespace alpha_override_values {

using namespace taketest;

TEST(AlphaOverrideValues, NaNIsRefusedAndKeepsWhatWasSet) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Take root(MakeModel({{1, 0}}), nullptr, nullptr);
    Take child(MakeModel({{1, 0}}), nullptr, nullptr);
    ASSERT_TRUE(root->appendChild(child.anim.get()));
    BagMaterial override;
    root->setOverrideMaterial(&override, true);

    // Nothing set before: nothing set after.
    EXPECT_FALSE(root->setAlphaOverride(false, true, nan));
    EXPECT_FALSE(root->hasAlphaOverride());
    EXPECT_FALSE(child->hasAlphaOverride());
    EXPECT_EQ(root->alphaOverride(), -1.0f);
    EXPECT_FALSE(root->reapplyAlphaOverride(false, true));
    EXPECT_FALSE(root->hasMaterialAlphaOverride(true));

    // An override in force stays, on the animation and on its materials.
    ASSERT_TRUE(root->setAlphaOverride(false, true, 0.5f));
    EXPECT_FALSE(root->setAlphaOverride(false, true, nan));
    for (const Take* t : {&root, &child}) {
        EXPECT_TRUE((*t)->hasAlphaOverride());
        EXPECT_EQ((*t)->alphaOverride(), 0.5f);
    }
    ASSERT_TRUE(override.alphaOverride.isSet());
    EXPECT_EQ(override.alphaOverride.get(), 0.5f);
    EXPECT_FALSE(root->reapplyAlphaOverride(false, true)) << "nothing to change";

    root->setOverrideMaterial(nullptr, true);
    root->removeChild(child.anim.get());
}

// A material or a model shared by several animations (an override material given to a tree
// or to several characters, the process-wide highlight materials, a model drawn by an
// animation and its copy): the clear of one animation, or the reapply of an unset one, gives
// the shared target the alpha of another live animation that still holds an override on it
// (the one applied last), and clears it only when none does.
TEST(AlphaOverrideValues, AClearGivesASharedTargetTheAlphaAnotherAnimationStillHolds) {
    struct Scene {
        BagMaterial over, highlight;
        Take a{MakeModel({{1, 0}}), nullptr, nullptr};
        Take b{MakeModel({{1, 0}}), nullptr, nullptr};
        Take c{MakeModel({{1, 0}}), nullptr, nullptr};
        Scene() {
            for (Take* t : {&a, &b, &c}) (*t)->setOverrideMaterial(&over, false);
        }
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> act;
        float over;       // -1: the override material carries no alpha override
        float highlight;  // the same for the primary highlight material
    };
    const Case cases[] = {
        {"a tree's reapply: the unset child keeps the parent's",
         [](Scene& s) {
             ASSERT_TRUE(s.a->appendChild(s.b.anim.get()));
             s.a->setAlphaOverride(false, false, 0.5f);
             s.a->reapplyAlphaOverride(false, true);
             EXPECT_EQ(s.a->alphaOverride(), 0.5f);
             s.a->removeChild(s.b.anim.get());
         },
         0.5f, 0.5f},
        {"a tree: the child's clear keeps the parent's",
         [](Scene& s) {
             ASSERT_TRUE(s.a->appendChild(s.b.anim.get()));
             s.a->setAlphaOverride(false, false, 0.5f);
             s.b->clearAlphaOverride(false, false);
             s.a->removeChild(s.b.anim.get());
         },
         0.5f, 0.5f},
        {"one character faded, another's fade cleared",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.b->setAlphaOverride(false, false, 0.25f);
             EXPECT_TRUE(s.b->clearAlphaOverride(false, false));
         },
         0.5f, 0.5f},
        {"the same alpha given back is no change",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.b->setAlphaOverride(false, false, 0.5f);
             EXPECT_FALSE(s.b->clearAlphaOverride(false, false));
         },
         0.5f, 0.5f},
        {"the one applied last of several",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.b->setAlphaOverride(false, false, 0.25f);
             s.c->setAlphaOverride(false, false, 0.75f);
             s.a->reapplyAlphaOverride(false, false);  // a reapply applies again
             s.c->clearAlphaOverride(false, false);
         },
         0.5f, 0.5f},
        {"all cleared",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.b->setAlphaOverride(false, false, 0.25f);
             s.b->clearAlphaOverride(false, false);
             s.a->clearAlphaOverride(false, false);
         },
         -1.0f, -1.0f},
        {"an animation that ended holds nothing",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.a.anim.reset();
             s.b->clearAlphaOverride(false, false);
         },
         -1.0f, -1.0f},
        {"an override cleared by hand holds nothing",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.a->alphaOverrideValue = -1.0f;
             s.b->clearAlphaOverride(false, false);
         },
         -1.0f, -1.0f},
        {"an animation given another override material keeps only the highlight",
         [](Scene& s) {
             s.a->setAlphaOverride(false, false, 0.5f);
             s.a->renderSettings.material = nullptr;
             s.b->clearAlphaOverride(false, false);
         },
         -1.0f, 0.5f},
    };
    BagAnimHighlightSettings& h = BagAnimHighlight();
    const BagAnimHighlightSettings saved = h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        h.primaryMaterial = &s.highlight;
        c.act(s);
        for (auto [m, want] : {std::pair{&s.over, c.over}, std::pair{&s.highlight, c.highlight}}) {
            if (want < 0.0f) {
                EXPECT_TRUE(m->alphaOverride.isUnset());
            } else {
                EXPECT_TRUE(m->alphaOverride.isSet() && m->alphaOverride.get() == want)
                    << (m == &s.over ? "override" : "highlight") << " material";
            }
        }
        h = saved;
    }
}

// An override material replaced while a fade is in force: the new material carries the fade
// the animation reports, and the old one is cleared, or keeps the fade of another animation
// that still draws with it; replaced back, the state is as before.
TEST(AlphaOverrideValues, AnOverrideMaterialReplacedCarriesTheFadeInForce) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "the old material shared" : "the old material alone");
        BagMaterial first, second;
        Take a(MakeModel({{1, 0}}), nullptr, nullptr);
        Take b(MakeModel({{1, 0}}), nullptr, nullptr);
        a->setOverrideMaterial(&first, false);
        if (shared) {
            b->setOverrideMaterial(&first, false);
            b->setAlphaOverride(false, false, 0.25f);
        }
        a->setAlphaOverride(false, false, 0.5f);
        a->setOverrideMaterial(&second, false);
        EXPECT_TRUE(second.alphaOverride.isSet() && second.alphaOverride.get() == 0.5f);
        if (shared) {
            EXPECT_TRUE(first.alphaOverride.isSet() && first.alphaOverride.get() == 0.25f);
        } else {
            EXPECT_TRUE(first.alphaOverride.isUnset());
        }
        EXPECT_TRUE(a->hasMaterialAlphaOverride(false));
        a->setOverrideMaterial(&first, false);
        EXPECT_TRUE(first.alphaOverride.isSet() && first.alphaOverride.get() == 0.5f);
        EXPECT_TRUE(second.alphaOverride.isUnset());
        a->clearAlphaOverride(false, false);
        if (shared) {
            EXPECT_TRUE(first.alphaOverride.isSet() && first.alphaOverride.get() == 0.25f);
        } else {
            EXPECT_TRUE(first.alphaOverride.isUnset());
        }
    }
}

// A copy draws its original's model: the copy's clear leaves the model's materials with the
// original's alpha, the original's own clear then clears them.
TEST(AlphaOverrideValues, AClearOfACopyKeepsTheOriginalsAlphaOnTheModel) {
    Take a(MakeModel({{1, 0}}), nullptr, nullptr);
    const int id = a.model->addMaterial(BaMaterial());
    BagMaterial* m = a.model->material(id);
    ASSERT_NE(m, nullptr);
    BagAnim copy(*a.anim);
    ASSERT_EQ(copy.model(), a.model.get());
    a->setAlphaOverride(false, false, 0.5f);
    copy.setAlphaOverride(false, false, 0.25f);
    EXPECT_TRUE(copy.clearAlphaOverride(false, false));
    ASSERT_TRUE(m->alphaOverride.isSet());
    EXPECT_EQ(m->alphaOverride.get(), 0.5f);
    EXPECT_FALSE(copy.hasAlphaOverride());
    EXPECT_TRUE(a->clearAlphaOverride(false, false));
    EXPECT_TRUE(m->alphaOverride.isUnset());
    EXPECT_FALSE(a->hasMaterialAlphaOverride(false));
}

}  // namespace alpha_override_values
