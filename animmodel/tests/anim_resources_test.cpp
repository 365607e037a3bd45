// GL resources of animated models: display lists made and deleted over a tree, the eight
// default colours and their recolouring by the override material, and the alpha override.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim_draw.h"
#include "animmodel/anim_resources.h"
#include "animmodel/tests/anim_draw_support.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/material.h"

namespace {

using animtest::AnimGLTest;
using animtest::QuadScene;

constexpr int kPalette[8][3] = {{0, 66, 159},   {86, 108, 127},  {172, 190, 74}, {206, 121, 73},
                                {112, 71, 190}, {143, 114, 160}, {79, 230, 250}, {74, 178, 98}};

// The diffuse colour a material's display list sets.
std::array<float, 4> diffuseOf(BagMaterial& m) {
    glCallList(static_cast<GLuint>(m.displayList));
    std::array<float, 4> c{};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, c.data());
    return c;
}

BagMaterial* makeMaterial(float r, float g, float b) {
    auto* m = new BagMaterial();
    auto* d = static_cast<BaMatDiffuseAttr*>(m->addDiffuseAttr());
    d->red = r, d->green = g, d->blue = b;
    return m;
}

class AnimResources : public AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        s = animtest::makeQuadScene(false);
    }
    void TearDown() override {
        // The tests' highlight materials are gone by now.
        BagAnimHighlight() = BagAnimHighlightSettings();
        s.anim->renderSettings.material = nullptr;
        s.anim->deleteGLResources(true);
        s.anim.reset();
        AnimGLTest::TearDown();
    }
    QuadScene s;
};

TEST_F(AnimResources, ListsMadeAndDeletedOverTheTree) {
    QuadScene child = animtest::makeQuadScene(false);
    ASSERT_TRUE(s.anim->appendChild(child.anim.get()));
    BagMaterial primary, other, override;
    BagAnimHighlight().primaryMaterial = &primary;
    BagAnimHighlight().otherMaterial = &other;
    s.anim->renderSettings.material = &override;
    EXPECT_FALSE(s.anim->defaultColoursHaveDisplayLists());
    s.anim->createGLResources(true);
    for (BagAnim* a : {s.anim.get(), child.anim.get()}) {
        EXPECT_TRUE(a->defaultColoursHaveDisplayLists());
        EXPECT_GT(a->model()->material(1)->displayList, 0);
        EXPECT_TRUE(glIsList(static_cast<GLuint>(a->model()->material(2)->displayList)));
        for (int i = 0; i < 8; ++i) EXPECT_GT(a->defaultColourMaterials.data[i]->displayList, 0);
    }
    EXPECT_GT(primary.displayList, 0);
    EXPECT_GT(other.displayList, 0);
    EXPECT_GT(override.displayList, 0);

    // A second creation leaves existing lists alone, but the default colours are rebuilt.
    const int modelList = s.model->material(1)->displayList;
    const int overrideList = override.displayList;
    s.anim->defaultColourMaterials.data[0]->setColor(1, 1, 1, 1);
    s.anim->createGLResources(false);
    EXPECT_EQ(s.model->material(1)->displayList, modelList);
    EXPECT_EQ(override.displayList, overrideList);
    EXPECT_NEAR(diffuseOf(*s.anim->defaultColourMaterials.data[0])[0], 1.0f, 1e-4);

    const GLuint list = static_cast<GLuint>(s.model->material(1)->displayList);
    s.anim->deleteGLResources(true);
    EXPECT_FALSE(glIsList(list));
    for (BagAnim* a : {s.anim.get(), child.anim.get()}) {
        EXPECT_FALSE(a->defaultColoursHaveDisplayLists());
        EXPECT_EQ(a->model()->material(1)->displayList, 0);
    }
    EXPECT_EQ(primary.displayList, 0);
    EXPECT_EQ(other.displayList, 0);
    EXPECT_EQ(override.displayList, 0);
    s.anim->renderSettings.material = nullptr;
    s.anim->removeChild(child.anim.get());
}

TEST_F(AnimResources, PaletteAndOverrideMaterialColour) {
    ASSERT_EQ(s.anim->defaultColourMaterials.count, 8);
    EXPECT_TRUE(s.anim->defaultColoursDirty);
    s.anim->createGLResources(false);
    for (int i = 0; i < 8; ++i) {
        const std::array<float, 4> c = diffuseOf(*s.anim->defaultColourMaterials.data[i]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], kPalette[i][k] / 255.0f, 1e-4) << i << " " << k;
    }

    // The override material's diffuse colour is mixed into the palette at the default alpha.
    BagMaterial* white = makeMaterial(1, 1, 1);
    BtFColor colour;
    BagOverrideMaterialColour(colour, s.anim->renderSettings);
    EXPECT_EQ(colour.red, 1.0f) << "no override material: white";
    s.anim->setOverrideMaterial(white, false);
    EXPECT_TRUE(s.anim->defaultColoursDirty);
    // The same colour again changes nothing, but the rebuild is still owed.
    s.anim->setDefaultColourOverride(BtFColor(1, 1, 1), 0.5f);
    EXPECT_TRUE(s.anim->defaultColoursDirty);
    s.anim->drawOpaquePass(true);  // rebuilds the dirty lists
    EXPECT_FALSE(s.anim->defaultColoursDirty);
    for (int i = 0; i < 8; ++i) {
        const std::array<float, 4> c = diffuseOf(*s.anim->defaultColourMaterials.data[i]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], 0.5f * kPalette[i][k] / 255.0f + 0.5f, 1e-4) << i;
    }
    // The bodies drew with it, and replacing it clears their overrides first.
    EXPECT_EQ(s.model->body(1)->overrideMaterial, white);
    BagMaterial* black = makeMaterial(0, 0, 0);
    s.anim->setOverrideMaterial(black, false);
    EXPECT_EQ(s.model->body(1)->overrideMaterial, nullptr);

    // Null restores the palette.
    s.anim->setOverrideMaterial(nullptr, false);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.anim->defaultColourMaterials.data[i]->colorWeight, 0.0f);
        EXPECT_EQ(s.anim->defaultColourMaterials.data[i]->color.red, 0.0f);
    }
    s.anim->drawOpaquePass(true);
    EXPECT_NEAR(diffuseOf(*s.anim->defaultColourMaterials.data[3])[0], 206 / 255.0f, 1e-4);
    delete white;
    delete black;
}

TEST_F(AnimResources, ForgetMaterial) {
    QuadScene child = animtest::makeQuadScene(false);
    ASSERT_TRUE(s.anim->appendChild(child.anim.get()));
    BagMaterial* m = makeMaterial(0, 1, 0);
    s.anim->setOverrideMaterial(m, true);
    s.anim->findBodyRenderSettings(1)->material = m;
    child.anim->findBodyRenderSettings(2)->material = m;
    s.model->body(1)->setMaterialOverride(m, true, true);
    s.anim->forgetMaterial(m, true);
    EXPECT_EQ(s.anim->renderSettings.material, nullptr);
    EXPECT_EQ(child.anim->renderSettings.material, nullptr);
    EXPECT_EQ(s.anim->findBodyRenderSettings(1)->material, nullptr);
    EXPECT_EQ(child.anim->findBodyRenderSettings(2)->material, nullptr);
    EXPECT_EQ(s.model->body(1)->overrideMaterial, nullptr);
    delete m;
    s.anim->removeChild(child.anim.get());
}

TEST_F(AnimResources, AlphaOverrideBlendsAndClears) {
    BagMaterial override;
    BagMaterial highlight;
    s.anim->renderSettings.material = &override;
    BagAnimHighlight().primaryMaterial = &highlight;
    EXPECT_FALSE(s.anim->hasAlphaOverride());
    EXPECT_EQ(s.anim->alphaOverride(), -1.0f);

    // The model's materials take an alpha while they have no display list.
    EXPECT_TRUE(s.anim->setAlphaOverride(false, false, 0.5f));
    EXPECT_FALSE(s.anim->setAlphaOverride(false, false, 0.5f)) << "the same alpha twice";
    EXPECT_TRUE(s.anim->hasAlphaOverride());
    EXPECT_TRUE(s.anim->hasMaterialAlphaOverride(false));
    EXPECT_TRUE(override.alphaOverride.isSet());
    EXPECT_TRUE(highlight.alphaOverride.isSet());
    EXPECT_TRUE(s.anim->defaultColourMaterials.data[5]->alphaOverride.isSet());
    s.anim->renderSettings.material = nullptr;  // drawn with its own materials
    s.anim->createGLResources(false);
    s.anim->drawOpaquePass(true);
    EXPECT_TRUE(isBlack(at(-0.5f, 0.4f))) << "the red quad is transparent now";
    s.anim->drawTransparentPass(true);
    EXPECT_NEAR(at(-0.5f, 0.4f)[0], 128, 8);

    // Clearing, with the lists rebuilt, makes the model opaque again. The default colours
    // keep the alpha last set, and that alone is no material alpha override.
    s.anim->renderSettings.material = &override;
    s.anim->deleteGLResources(false);
    EXPECT_TRUE(s.anim->clearAlphaOverride(false, false));
    EXPECT_FALSE(s.anim->hasAlphaOverride());
    EXPECT_EQ(s.anim->alphaOverride(), -1.0f);
    EXPECT_TRUE(override.alphaOverride.isUnset());
    EXPECT_TRUE(highlight.alphaOverride.isUnset());
    for (int i = 0; i < 8; ++i) {
        const BagMaterial* m = s.anim->defaultColourMaterials.data[i];
        ASSERT_TRUE(m->alphaOverride.isSet()) << i;
        EXPECT_EQ(m->alphaOverride.get(), 0.5f) << i;
    }
    EXPECT_FALSE(s.anim->hasMaterialAlphaOverride(true));
    EXPECT_FALSE(s.anim->clearAlphaOverride(false, false));
    // Reapplied with no alpha in force, they still keep it.
    s.anim->reapplyAlphaOverride(false, false);
    EXPECT_TRUE(s.anim->defaultColourMaterials.data[0]->alphaOverride.isSet());
    s.anim->renderSettings.material = nullptr;
    s.anim->createGLResources(false);
    clear();
    s.anim->drawOpaquePass(true);
    EXPECT_TRUE(isRed(at(-0.5f, 0.4f)));
}

// Made again, the default colours are the objects the override material, the bodies, the
// body records and child animations still point at: back to the table's colours, with the
// colour and alpha overrides in force kept and their display lists owed.
TEST_F(AnimResources, DefaultColoursMadeAgainKeepWhatPointsAtThemAndTheOverrides) {
    QuadScene child = animtest::makeQuadScene(false);
    ASSERT_TRUE(s.anim->appendChild(child.anim.get()));
    BtDArray<BagMaterial*>& palette = s.anim->defaultColourMaterials;
    BagMaterial* slot2 = palette.data[2];
    s.anim->setOverrideMaterial(slot2, true);
    s.anim->findBodyRenderSettings(1)->material = palette.data[5];
    EXPECT_TRUE(s.anim->setAlphaOverride(false, false, 0.25f));
    s.anim->createGLResources(false);
    s.anim->drawOpaquePass(true);
    ASSERT_EQ(s.model->body(1)->overrideMaterial, palette.data[5]) << "the body record's material";
    // A caller's own edit of a palette colour, undone by making them again.
    static_cast<BaMatDiffuseAttr*>(palette.data[3]->findAttr(Ba_MatAttr::Diffuse))->red = 0.0f;

    s.anim->createDefaultColourMaterials();
    ASSERT_EQ(palette.count, 8);
    EXPECT_EQ(palette.data[2], slot2);
    EXPECT_TRUE(s.anim->defaultColoursDirty);
    for (BagMaterial* m : {s.anim->renderSettings.material, child.anim->renderSettings.material,
                           s.anim->findBodyRenderSettings(1)->material, s.model->body(1)->overrideMaterial}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->tag, BagMaterial::kLiveTag);
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        BagMaterial* m = palette.data[i];
        const auto* diffuse = dynamic_cast<const BaMatDiffuseAttr*>(m->findAttr(Ba_MatAttr::Diffuse));
        ASSERT_NE(diffuse, nullptr);
        EXPECT_EQ(diffuse->red, kPalette[i][0] / 255.0f);
        EXPECT_EQ(diffuse->green, kPalette[i][1] / 255.0f);
        ASSERT_TRUE(m->alphaOverride.isSet());
        EXPECT_EQ(m->alphaOverride.get(), 0.25f);
        EXPECT_EQ(m->colorWeight, s.anim->renderSettings.defaultColourAlpha);
        EXPECT_EQ(m->color.green, kPalette[2][1] / 255.0f);
    }
    EXPECT_FALSE(s.anim->reapplyAlphaOverride(false, false)) << "the alpha was kept";
    s.anim->drawOpaquePass(true);
    EXPECT_FALSE(s.anim->defaultColoursDirty);
    EXPECT_NEAR(diffuseOf(*palette.data[3])[0], 0.5f * 206 / 255.0f + 0.5f * 172 / 255.0f, 1e-4);
    s.anim->setOverrideMaterial(nullptr, true);
    s.anim->removeChild(child.anim.get());
}

TEST_F(AnimResources, AlphaOverTheTreeAndReapplied) {
    QuadScene child = animtest::makeQuadScene(false);
    ASSERT_TRUE(s.anim->appendChild(child.anim.get()));
    EXPECT_TRUE(s.anim->setAlphaOverride(false, true, 0.25f));
    EXPECT_EQ(child.anim->alphaOverride(), 0.25f);
    EXPECT_TRUE(child.model->material(1)->transparent);
    EXPECT_TRUE(child.model->hasTransparency()) << "the child's model sorted afresh";
    EXPECT_FALSE(s.anim->reapplyAlphaOverride(false, true)) << "nothing changes";
    child.model->material(1)->clearAlphaOverride();
    EXPECT_TRUE(s.anim->reapplyAlphaOverride(false, true)) << "the child changed, the root did not";
    // The answer is the last animation's: the root changing while the child does not is false.
    s.model->material(1)->clearAlphaOverride();
    EXPECT_FALSE(s.anim->reapplyAlphaOverride(false, true)) << "the root changed, the last (the child) did not";
    EXPECT_TRUE(s.model->material(1)->alphaOverride.isSet()) << "the root's alpha is back all the same";
    EXPECT_TRUE(child.model->material(1)->alphaOverride.isSet());
    EXPECT_TRUE(s.anim->hasMaterialAlphaOverride(true));
    EXPECT_TRUE(s.anim->clearAlphaOverride(false, true));
    EXPECT_FALSE(child.anim->hasAlphaOverride());
    EXPECT_FALSE(s.anim->hasMaterialAlphaOverride(true));
    s.anim->removeChild(child.anim.get());
}

// Two characters dressed in one override material, each fading and clearing in turn, with
// their GL resources made again around each change: both are drawn at every step, opaque or
// at the shared material's alpha, whichever character changed the material. The second
// character is drawn at frame 2, its quads where the first one's are not.
TEST_F(AnimResources, ASharedOverrideMaterialChangedThroughOneCharacterKeepsBothDrawn) {
    BagMaterial shared;
    shared.addEmissionAttr();
    static_cast<BaMatEmissionAttr*>(shared.findAttr(Ba_MatAttr::Emission))->green = 1.0f;
    shared.addDiffuseAttr();
    QuadScene c = animtest::makeQuadScene(false);
    c.anim->setFrame(2);
    BagAnim* a = s.anim.get();
    BagAnim* other = c.anim.get();
    a->setOverrideMaterial(&shared, false);
    other->setOverrideMaterial(&shared, false);
    // The quads of each character, above and below the middle.
    const struct {
        const char* name;
        float x, y;
    } quads[] = {{"first, above", -0.5f, 0.4f},
                 {"first, below", 0.5f, -0.4f},
                 {"second, above", 0.5f, 0.4f},
                 {"second, below", -0.5f, -0.4f}};
    struct Step {
        const char* what;
        BagAnim* anim;
        bool fade;
        int green;  // of every quad, over the black background
    };
    const Step steps[] = {{"as given", nullptr, false, 255},
                          {"the first fades", a, true, 128},
                          {"the second fades", other, true, 128},
                          {"the first clears", a, false, 128},
                          {"the second clears", other, false, 255},
                          {"the second fades alone", other, true, 128},
                          {"the second clears again", other, false, 255}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (BagAnim* x : {a, other}) x->deleteGLResources(false);
        if (step.anim && step.fade) step.anim->setAlphaOverride(false, false, 0.5f);
        if (step.anim && !step.fade) step.anim->clearAlphaOverride(false, false);
        for (BagAnim* x : {a, other}) x->createGLResources(false);
        // A frame of a viewer: every character's opaque pass, then every transparent one,
        // drawn twice so that a pass that only the first frame put right shows too.
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame == 0 ? "first frame" : "second frame");
            clear();
            for (BagAnim* x : {a, other}) x->drawOpaquePass(true);
            for (BagAnim* x : {a, other}) x->drawTransparentPass(true);
            for (const auto& q : quads) {
                const animtest::Pixel p = at(q.x, q.y);
                EXPECT_NEAR(p[1], step.green, 8) << q.name;
                EXPECT_LT(p[0], 40) << q.name;
            }
        }
    }
    a->setOverrideMaterial(nullptr, false);
    other->setOverrideMaterial(nullptr, false);
    other->deleteGLResources(false);
    shared.deleteDisplayList();
}

// Logs the tree-wide operations it receives, with their recursive flag; hands them on to
// BagAnim unless told not to.
class ResourceLog : public BagAnim {
public:
    void createGLResources(bool recursive) override {
        log.push_back(recursive ? "create+" : "create");
        if (handOn) BagAnim::createGLResources(recursive);
    }
    void deleteGLResources(bool recursive) override {
        log.push_back(recursive ? "delete+" : "delete");
        if (handOn) BagAnim::deleteGLResources(recursive);
    }
    bool setAlphaOverride(bool flag, bool recursive, float alpha) override {
        log.push_back(recursive ? "alpha+" : "alpha");
        return handOn && BagAnim::setAlphaOverride(flag, recursive, alpha);
    }
    bool clearAlphaOverride(bool flag, bool recursive) override {
        log.push_back(recursive ? "clear+" : "clear");
        return handOn && BagAnim::clearAlphaOverride(flag, recursive);
    }
    bool hasMaterialAlphaOverride(bool recursive) const override {
        log.push_back(recursive ? "has+" : "has");
        return answer || (handOn && BagAnim::hasMaterialAlphaOverride(recursive));
    }
    mutable std::vector<std::string> log;
    bool handOn = true;
    bool answer = false;
};

// Without models and highlight materials these operations make no GL call.
TEST(AnimResourcesTree, EachDescendantsOwnOperationRunsOnce) {
    BagAnimHighlight() = BagAnimHighlightSettings();
    ResourceLog root, a, b, c;
    ASSERT_TRUE(root.appendChild(&a));
    ASSERT_TRUE(a.appendChild(&b));
    ASSERT_TRUE(root.appendChild(&c));
    auto logs = [&] {
        std::vector<std::vector<std::string>> all;
        for (ResourceLog* x : {&root, &a, &b, &c}) all.push_back(x->log), x->log.clear();
        return all;
    };
    using Logs = std::vector<std::vector<std::string>>;

    root.createGLResources(true);
    root.deleteGLResources(true);
    EXPECT_TRUE(root.setAlphaOverride(false, true, 0.5f) == false) << "no materials to change";
    EXPECT_EQ(b.alphaOverride(), 0.5f);
    EXPECT_FALSE(root.hasMaterialAlphaOverride(true));
    root.clearAlphaOverride(false, true);
    EXPECT_EQ(b.alphaOverride(), -1.0f);
    const std::vector<std::string> each = {"create+", "delete+", "alpha+", "has+", "clear+"};
    EXPECT_EQ(logs(), (Logs{each, each, each, each}));

    // Not recursive: the children hear nothing.
    root.createGLResources(false);
    EXPECT_EQ(logs(), (Logs{{"create"}, {}, {}, {}}));

    // An override that does not hand on keeps its children out; an answer ends the question.
    a.handOn = false;
    root.setAlphaOverride(false, true, 0.25f);
    EXPECT_EQ(b.alphaOverride(), -1.0f);
    EXPECT_EQ(c.alphaOverride(), 0.25f);
    a.handOn = true;
    a.answer = true;
    EXPECT_TRUE(root.hasMaterialAlphaOverride(true));
    EXPECT_EQ(logs(), (Logs{{"alpha+", "has+"}, {"alpha+", "has+"}, {}, {"alpha+"}}));

    a.removeChild(&b);
    root.removeChild(&c);
    root.removeChild(&a);
}

TEST(AnimResourcesTree, AHundredThousandDeepChain) {
    BagAnimHighlight() = BagAnimHighlightSettings();
    constexpr int n = 100000;
    std::vector<std::unique_ptr<ResourceLog>> anims;
    for (int k = 0; k < n; ++k) anims.push_back(std::make_unique<ResourceLog>());
    for (int k = 1; k < n; ++k) {
        anims[k - 1]->children.push_back(anims[k].get());
        anims[k]->parent = anims[k - 1].get();
    }
    anims.front()->createGLResources(true);
    anims.front()->setAlphaOverride(false, true, 0.5f);
    EXPECT_FALSE(anims.front()->hasMaterialAlphaOverride(true));
    int wrong = 0;
    for (const auto& a : anims) wrong += a->log != std::vector<std::string>{"create+", "alpha+", "has+"};
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(anims.back()->alphaOverride(), 0.5f);
    for (int k = n - 1; k > 0; --k) {
        anims[k - 1]->children.clear();
        anims[k]->parent = nullptr;
    }
    while (!anims.empty()) anims.pop_back();
}

}  // namespace
