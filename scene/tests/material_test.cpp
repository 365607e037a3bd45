// Scene materials: compiled GL state read back after glCallList, transparency rules,
// current material, texture entries kept through failures and written back exactly, and
// the same stored entries with and without a GL context.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/tests/support/test_files.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/texture.h"
#include "gl/texture_registry.h"
#include "modeldata/material.h"
#include "modeldata/md_records.h"
#include "scene/material.h"
#include "scene/tests/scene_images_support.h"
#include "toolkit/message_list.h"

namespace {

using Vec4 = std::array<float, 4>;

Vec4 materialParam(GLenum what) {
    // Fills with -9 so that a component GL did not write is visible in the comparison.
    Vec4 v{-9, -9, -9, -9};
    glGetMaterialfv(GL_FRONT, what, v.data());
    return v;
}

void expectNear(const Vec4& actual, const Vec4& expected, const char* what) {
    // Tolerance is 1e-5 per component. The label and index name the failing component.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

// Compiles, calls the list and reads the material state back.
struct Compiled {
    Vec4 emission, ambient, diffuse, specular;
    float shininess;
};
// Compiles the list and executes it with glCallList, so the values read back are the ones the list
// itself sets. Shininess is a single float and is read separately.
Compiled compileAndRead(BagMaterial& m) {
    m.compileDisplayList();
    glCallList(static_cast<GLuint>(m.displayList));
    Compiled c{materialParam(GL_EMISSION), materialParam(GL_AMBIENT), materialParam(GL_DIFFUSE),
               materialParam(GL_SPECULAR), 0.0f};
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &c.shininess);
    return c;
}

std::string messages() {
    // The list is walked from head toward older messages, and each text is prepended. The result
    // therefore reads oldest first. For example, a newest warning "B" with an older warning "A"
    // gives "W:A|W:B".
    std::string out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out = std::string(m->isError() ? "E:" : "W:") + m->text().c_str() + (out.empty() ? "" : "|") + out;
    return out;
}

// Texture entries as one text, for whole-list comparisons.
std::string entries(const BaMDMaterial& m, const std::string& dir = "") {
    std::string out;
    for (int i = 0; i < m.textures.count; ++i) {
        const BaMDTexture& t = m.textures.data[i];
        std::string name = t.name.isNull() ? "(null)" : t.name.c_str();
        std::string alpha = t.alphaOverrideImage.isNull() ? "(null)" : t.alphaOverrideImage.c_str();
        if (!dir.empty()) {
            // rfind(dir, 0) == 0 is a prefix test. The scratch directory becomes "DIR" so that
            // expected strings don't depend on where the directory was created.
            if (name.rfind(dir, 0) == 0) name = "DIR" + name.substr(dir.size());
            if (alpha.rfind(dir, 0) == 0) alpha = "DIR" + alpha.substr(dir.size());
        }
        out += name + "," + alpha + "," + std::to_string(t.type) + "," + std::to_string(t.unit) + ";";
    }
    return out;
}

BaMDTexture mdTexture(const std::string& name, int type, int unit, const std::string& alpha = "") {
    BaMDTexture t;
    t.name = name.c_str();
    // An empty alpha leaves alphaOverrideImage unset, so entries prints it as "(null)".
    if (!alpha.empty()) t.alphaOverrideImage = alpha.c_str();
    t.type = type;
    t.unit = unit;
    return t;
}

// Six one-colour faces of a cube named base.ppm.
void writeCube(const BgTestScratchDir& dir, const std::string& base) {
    // The faces are named base plus _r, _l, _u, _d, _f or _b, with .ppm. Each is a 4 x 4 image of
    // one colour.
    for (const char* face : {"_r", "_l", "_u", "_d", "_f", "_b"})
        ASSERT_TRUE(scenetest::writeImage(dir.file(base + face + ".ppm"), 4, 4, 0x336699));
}

class SceneMaterial : public ::testing::Test {
protected:
    // Messages are cleared before and after each test, and the current material is reset without
    // touching GL, since these tests have no context.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override {
        BtGlobalMessages.clear();
        BagMaterial::current = nullptr;
    }
};

class SceneMaterialGL : public BgGLTest {
protected:
    void TearDown() override {
        // GL state is cleaned up only when a context was created: the current material, bound
        // textures and GL_TEXTURE_2D.
        if (gl) {
            BagMaterial::releaseCurrent();
            BgTextureRegistry::unbindAll();
            glDisable(GL_TEXTURE_2D);
        }
        BgGLTest::TearDown();
    }
    // A scratch directory for each test, for the images it writes.
    BgTestScratchDir dir;
};

}  // namespace

// ---- Without GL ----

TEST_F(SceneMaterial, DefaultAndModelDescriptionConstruction) {
    // A default-built material has no attributes, no textures and no flat colour, is not
    // transparent and has textures enabled.
    BagMaterial fresh;
    EXPECT_EQ(fresh.kind, 0);
    EXPECT_EQ(fresh.tag, BagMaterial::kLiveTag);
    EXPECT_EQ(fresh.id, 0);
    EXPECT_TRUE(fresh.name.isNull());
    EXPECT_TRUE(fresh.texturesEnabled);
    EXPECT_FALSE(fresh.transparent);
    EXPECT_TRUE(fresh.flatColor.isUnset());

    BaMDMaterial md;
    md.name = "skin";
    md.specular.set(BtPoint(0.1f, 0.2f, 0.3f));
    md.emission.set(BtPoint(0.4f, 0.5f, 0.6f));
    md.alpha.set(0.5f);
    md.shininess.set(12.0f);
    // The second argument becomes the id. Only the fields set in the description become
    // attributes.
    BagMaterial m(md, 7);
    EXPECT_EQ(m.id, 7);
    EXPECT_TRUE(m.name == "skin");
    // Emission, ambient, diffuse, specular, shininess, alpha: the set ones in this order.
    std::vector<int> kinds;
    for (BtListIterator<Ba_MatAttr*> it(m.attributes); !it.atEnd(); ++it) kinds.push_back((*it)->kind);
    EXPECT_EQ(kinds,
              (std::vector<int>{Ba_MatAttr::Emission, Ba_MatAttr::Specular, Ba_MatAttr::Shininess, Ba_MatAttr::Alpha}));
    // The alpha of 0.5 alone makes the material transparent.
    EXPECT_TRUE(m.transparent);

    BaMDMaterial back;
    // Storing back sets exactly the fields that were set. Ambient and diffuse stay unset rather
    // than being written as defaults.
    m.storeTo(back);
    EXPECT_TRUE(back.name == "skin");
    EXPECT_TRUE(back.emission.isSet() && back.specular.isSet() && back.alpha.isSet() && back.shininess.isSet());
    EXPECT_TRUE(back.ambient.isUnset() && back.diffuse.isUnset());
    EXPECT_EQ(back.emission.get(), BtPoint(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(back.alpha.get(), 0.5f);
}

TEST_F(SceneMaterial, TransparencyRules) {
    struct Case {
        std::vector<float> alphas;  // alpha attributes in order
        bool override;
        float overrideValue;
        bool expected;
    } cases[] = {
        {{}, false, 0, false},           {{0.3f, 0.6f}, false, 0, true},  // the first alpha attribute decides
        {{1.0f, 0.3f}, false, 0, false}, {{0.5f}, true, 1.0f, false},     // an opaque override wins
        {{1.0f}, true, 0.4f, true},      {{}, true, 0.99f, true},        {{}, true, 1.5f, false},
    };
    // Worked cases. With no alpha and no override, the material is opaque. {0.3, 0.6} is
    // transparent from 0.3, and {1.0, 0.3} is opaque from 1.0. An override of 1.0 over 0.5 is
    // opaque, and 0.4 over 1.0 is transparent. With no attributes, an override of 0.99 is
    // transparent and 1.5 is opaque.
    for (const Case& c : cases) {
        BagMaterial m;
        // addAlphaAttr returns the new attribute through its base type. The cast lets the test set
        // its value.
        for (float a : c.alphas) static_cast<BaMatAlphaAttr*>(m.addAlphaAttr())->value = a;
        if (c.override) m.setAlphaOverride(c.overrideValue);
        EXPECT_EQ(m.computeTransparency(), c.expected) << c.alphas.size() << " " << c.overrideValue;
    }

    BagMaterial m;
    BaMatAlphaAttr half(0.5f);
    m.setAttribute(half);
    EXPECT_TRUE(m.transparent);
    EXPECT_TRUE(m.setAlphaOverride(1.0f));
    EXPECT_FALSE(m.transparent);
    EXPECT_FALSE(m.setAlphaOverride(1.0f));
    // clearAlphaOverride returns true only when an override was there. Clearing it brings back the
    // attribute's 0.5 and with it transparency.
    EXPECT_TRUE(m.clearAlphaOverride());
    EXPECT_TRUE(m.transparent);
    EXPECT_FALSE(m.clearAlphaOverride());
    BaMatAlphaAttr opaque(1.0f);
    m.setAttribute(opaque);  // assigns to the first alpha attribute
    // The opaque alpha was assigned into the existing attribute, so the count stays at one and
    // transparency follows the new value.
    EXPECT_EQ(m.attributes.count, 1);
    EXPECT_FALSE(m.transparent);
    m.clearAttributes();
    EXPECT_EQ(m.attributes.count, 0);
}

// The material's own attributes given back to it: copies of them are appended once, as for
// a separate list; an attribute it holds set again leaves it as it was.
TEST_F(SceneMaterial, OwnAttributesGivenBack) {
    BagMaterial m;
    static_cast<BaMatAlphaAttr*>(m.addAlphaAttr())->value = 0.25f;
    m.addDiffuseAttr();
    // Two attributes given back to their own material give four. The loop below checks kinds,
    // order and that each pointer is distinct, so the additions are copies, not the same objects
    // added again.
    m.addAttributes(m.attributes);
    ASSERT_EQ(m.attributes.count, 4);
    std::vector<int> kinds;
    std::vector<const Ba_MatAttr*> distinct;
    for (BtListIterator<Ba_MatAttr*> it(m.attributes); it; ++it) {
        kinds.push_back((*it)->kind);
        EXPECT_EQ(std::find(distinct.begin(), distinct.end(), *it), distinct.end());
        distinct.push_back(*it);
    }
    EXPECT_EQ(kinds, (std::vector<int>{Ba_MatAttr::Alpha, Ba_MatAttr::Diffuse, Ba_MatAttr::Alpha, Ba_MatAttr::Diffuse}));
    EXPECT_TRUE(m.transparent);

    // The alpha attribute the material already holds is set again. The count stays at four and the
    // value stays 0.25.
    m.setAttribute(*m.findAttr(Ba_MatAttr::Alpha));
    EXPECT_EQ(m.attributes.count, 4);
    EXPECT_EQ(static_cast<BaMatAlphaAttr*>(m.findAttr(Ba_MatAttr::Alpha))->value, 0.25f);
}

TEST_F(SceneMaterial, SetColorReportsChanges) {
    BagMaterial m;
    // A weight of zero has no effect, so nothing is stored (red stays 0) and false is returned.
    EXPECT_FALSE(m.setColor(1, 0, 0, 0));
    EXPECT_EQ(m.color.red, 0.0f);
    EXPECT_TRUE(m.setColor(1, 0, 0, 0.5f));
    EXPECT_FALSE(m.setColor(1, 0, 0, 0.5f));
    // A change to a single component with the same weight still counts as a change.
    EXPECT_TRUE(m.setColor(1, 1, 0, 0.5f));
    EXPECT_TRUE(m.setColor(1, 1, 0, 0.0f));  // back to no effect
    EXPECT_EQ(m.colorWeight, 0.0f);
}

TEST_F(SceneMaterial, ContrastingDiffuse) {
    // The expected contrast of a 0.2, 0.7, 0.5 diffuse is pure red. The returned material is owned
    // by the caller and deleted at the end.
    BagMaterial m;
    m.name = "base";
    m.addDiffuseAttr();
    auto* d = static_cast<BaMatDiffuseAttr*>(m.findAttr(Ba_MatAttr::Diffuse));
    d->red = 0.2f;
    d->green = 0.7f;
    d->blue = 0.5f;
    BagMaterial* c = BagMaterial::createContrasting(m, 9, "contrast");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, 9);
    EXPECT_TRUE(c->name == "contrast");
    const auto* cd = dynamic_cast<const Ba_MatRGBAttr*>(c->findAttr(Ba_MatAttr::Diffuse));
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->red, 1.0f);
    EXPECT_EQ(cd->green, 0.0f);
    EXPECT_EQ(cd->blue, 0.0f);
    delete c;
}

TEST_F(SceneMaterial, MissingImageBecomesWarningsAndTheEntryIsKept) {
    BgTestScratchDir dir;
    BaMDMaterial md;
    md.name = "m";
    md.textures.append(mdTexture(dir.file("missing.ppm"), 0, 2, dir.file("mask.ppm")));
    // The image is missing, so no texture is made, yet only warnings are raised. The newest
    // message, at the head, is "Could not read texture."
    BagMaterial m(md, 1);
    EXPECT_EQ(m.textures.count, 0);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    std::string text = messages();
    EXPECT_EQ(text.find("E:"), std::string::npos) << text;
    EXPECT_NE(text.find("W:File does not exist."), std::string::npos) << text;
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "Could not read texture.");

    BaMDMaterial back;
    m.storeTo(back);
    // The failed entry is still stored, with its alpha image, type and unit, so writing back loses
    // nothing.
    EXPECT_EQ(entries(back, dir.path()), "DIR/missing.ppm,DIR/mask.ppm,0,2;");
}

TEST_F(SceneMaterial, AnErrorPendingBeforeTheLoadStaysAnError) {
    BgTestScratchDir dir;
    // The error is raised before the load. The walk below goes to the oldest message to check that
    // the load's own handling left it an error.
    BtError("Earlier failure.");
    BaTexture t;
    t.fileName = dir.file("nothing.ppm").c_str();
    BagMaterial m;
    EXPECT_FALSE(m.loadTexture(t));
    const BtMessage* oldest = BtGlobalMessages.head();
    while (oldest->older()) oldest = oldest->older();
    EXPECT_TRUE(oldest->isError());
    EXPECT_STREQ(oldest->text().c_str(), "Earlier failure.");
    // The load fails, yet its entry is recorded in textureEntries.
    EXPECT_EQ(m.textureEntries.count, 1);
}

TEST_F(SceneMaterial, ModelDataRoundTripKeepsEveryEntry) {
    BgTestScratchDir dir;
    ASSERT_TRUE(scenetest::writeImage(dir.file("a.ppm"), 2, 2, 0xFF0000));
    ASSERT_TRUE(scenetest::writeImage(dir.file("mask.ppm"), 2, 2, 0x808080));
    BaMaterial md;
    md.id = 3;
    md.name = "wood";
    md.addAmbientAttr()->red = 0.25f;
    static_cast<BaMatAlphaAttr*>(md.addAlphaAttr())->value = 0.75f;
    md.transparent = true;
    const struct {
        std::string file, alpha;
        int type, unit;
    } given[] = {
        {dir.file("a.ppm"), dir.file("mask.ppm"), 0, 1},
        {dir.file("a.ppm"), "", 1, -1},
        {dir.file("gone.ppm"), "", 0, 3},  // fails with a warning, still written back
        {dir.file("a.ppm"), "", 0, 4},     // a second entry of a shared texture keeps its unit
    };
    // Four entries. The gone.ppm one fails with a warning, so the material holds three textures,
    // while storeTo still writes back all four entries.
    for (const auto& g : given) {
        BaTexture t;
        t.fileName = g.file.c_str();
        if (!g.alpha.empty()) t.alphaOverrideImage = g.alpha.c_str();
        t.type = g.type;
        t.unit = g.unit;
        md.textures.append(t);
    }
    BagMaterial m(md);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(m.textures.count, 3);
    EXPECT_TRUE(m.transparent);

    BaMaterial back;
    m.storeTo(back);
    EXPECT_EQ(back.id, 3);
    EXPECT_TRUE(back.name == "wood");
    // Equality of the material records covers attributes and the transparent flag. Textures are
    // compared one by one below.
    EXPECT_TRUE(back == md);  // attributes and transparent flag
    EXPECT_TRUE(back.transparent);
    ASSERT_EQ(back.textures.count, md.textures.count);
    for (int i = 0; i < md.textures.count; ++i) EXPECT_TRUE(back.textures.data[i] == md.textures.data[i]) << i;

    // The same through the description form.
    BaMDMaterial mdBack;
    m.storeTo(mdBack);
    EXPECT_EQ(entries(mdBack, dir.path()),
              "DIR/a.ppm,DIR/mask.ppm,0,1;DIR/a.ppm,(null),1,-1;DIR/gone.ppm,(null),0,3;DIR/a.ppm,(null),0,4;");
    // Rebuilding from the stored description and storing again gives the same entries, so a second
    // round trip is stable.
    BagMaterial fromDescription(mdBack, 3);
    BaMDMaterial again;
    fromDescription.storeTo(again);
    EXPECT_EQ(entries(again), entries(mdBack));

    // A copy keeps entries and shares the textures.
    BagMaterial copy(m);
    // A copy holds the same texture pointers, not new textures, and stores the same entries.
    EXPECT_EQ(copy.textures.count, 3);
    EXPECT_EQ(copy.textures.data[0], m.textures.data[0]);
    BaMDMaterial copied;
    copy.storeTo(copied);
    EXPECT_EQ(entries(copied), entries(mdBack));
}

TEST_F(SceneMaterial, AddedAndRemovedTextures) {
    BgTestScratchDir dir;
    ASSERT_TRUE(scenetest::writeImage(dir.file("p.ppm"), 2, 2, 0x00FF00));
    ASSERT_TRUE(scenetest::writeImage(dir.file("q.ppm"), 2, 2, 0x0000FF, 100));
    BaMDMaterial md;
    md.name = "m";
    md.textures.append(mdTexture(dir.file("p.ppm"), 0, 0));
    md.textures.append(mdTexture(dir.file("nope.ppm"), 0, 1));
    BagMaterial m(md, 1);
    ASSERT_EQ(m.textures.count, 1);
    // Only p.ppm loaded, so the sole texture is p's. The failed nope.ppm entry is still kept for
    // storing.
    BgTexture* p = m.textures.data[0];

    BgTexture* q = BgTextureRegistry::getTexture(BgTextureKey(dir.file("q.ppm").c_str()), 0);
    ASSERT_NE(q, nullptr);
    q->name = "label_q";
    q->unit = 3;
    // q is made through the registry and named by hand. Adding it makes textureTransparency and
    // transparent true, as the next two checks show.
    m.addTexture(q);
    EXPECT_TRUE(m.textureTransparency);
    EXPECT_TRUE(m.transparent);
    // With textures disabled, texture transparency no longer counts, so the material is opaque
    // again.
    m.setTexturesEnabled(false);
    EXPECT_FALSE(m.transparent);
    m.setTexturesEnabled(true);
    BaMDMaterial stored;
    m.storeTo(stored);
    // The added texture is stored under its own name and unit, after the entries that came from
    // the description, including the failed one.
    EXPECT_EQ(entries(stored, dir.path()), "DIR/p.ppm,(null),0,0;DIR/nope.ppm,(null),0,1;label_q,(null),0,3;");

    // Removing p drops its entry. The failed entry and q's remain, in order.
    m.removeTexture(p);
    BaMDMaterial afterRemove;
    m.storeTo(afterRemove);
    EXPECT_EQ(entries(afterRemove, dir.path()), "DIR/nope.ppm,(null),0,1;label_q,(null),0,3;");
    int before = m.textures.count;
    m.removeTexture(p);  // absent: unchanged
    EXPECT_EQ(m.textures.count, before);
    // Removing the only texture that had made the material transparent clears both flags.
    m.removeTexture(q);
    EXPECT_FALSE(m.textureTransparency);
    EXPECT_FALSE(m.transparent);

    m.addTexture(q);
    // clearTextures empties the stored entries too, so nothing is written back.
    m.clearTextures();
    EXPECT_EQ(m.textures.count, 0);
    EXPECT_FALSE(m.transparent);
    BaMDMaterial cleared;
    m.storeTo(cleared);
    EXPECT_EQ(entries(cleared), "");
}

// `textures` is the material's list: what a caller removes from it or appends to it by hand
// is left out of, or written into, both stored forms, in the list's order, with the names
// as read; the entry of an image that failed to load keeps its place among them.
TEST_F(SceneMaterial, StoredTexturesFollowTheField) {
    BgTestScratchDir dir;
    ASSERT_TRUE(scenetest::writeImage(dir.file("p.ppm"), 2, 2, 0x00FF00));
    ASSERT_TRUE(scenetest::writeImage(dir.file("r.ppm"), 2, 2, 0xFF0000));
    ASSERT_TRUE(scenetest::writeImage(dir.file("q.ppm"), 2, 2, 0x0000FF));
    // One registry texture, named label_q with unit 3, serves as the texture that the AppendOne
    // case adds by hand.
    BgTexture* q = BgTextureRegistry::getTexture(BgTextureKey(dir.file("q.ppm").c_str()), 0);
    ASSERT_NE(q, nullptr);
    q->name = "label_q";
    q->unit = 3;
    enum Edit { None, RemoveFirst, AppendOne, Reverse, FirstTwice, Empty };
    const struct {
        Edit edit;
        const char* stored;
    } cases[] = {
        {None, "DIR/p.ppm,(null),0,0;DIR/nope.ppm,(null),0,1;DIR/r.ppm,(null),0,2;"},
        {RemoveFirst, "DIR/nope.ppm,(null),0,1;DIR/r.ppm,(null),0,2;"},
        {AppendOne, "DIR/p.ppm,(null),0,0;DIR/nope.ppm,(null),0,1;DIR/r.ppm,(null),0,2;label_q,(null),0,3;"},
        {Reverse, "DIR/nope.ppm,(null),0,1;DIR/r.ppm,(null),0,2;DIR/p.ppm,(null),0,0;"},
        {FirstTwice, "DIR/p.ppm,(null),0,0;DIR/nope.ppm,(null),0,1;DIR/r.ppm,(null),0,2;DIR/p.ppm,(null),0,0;"},
        {Empty, "DIR/nope.ppm,(null),0,1;"},
    };
    // Worked case. Reverse swaps p and r in the field, and the stored order becomes nope, r, p. So
    // the field's order decides, while the failed nope entry keeps its place first. Empty leaves
    // only the nope entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        BaMDMaterial md;
        md.name = "m";
        md.textures.append(mdTexture(dir.file("p.ppm"), 0, 0));
        md.textures.append(mdTexture(dir.file("nope.ppm"), 0, 1));
        md.textures.append(mdTexture(dir.file("r.ppm"), 0, 2));
        BagMaterial m(md, 1);
        // nope.ppm fails, so the field holds only p and r, at positions 0 and 1.
        ASSERT_EQ(m.textures.count, 2);
        BgTexture* p = m.textures.data[0];
        BgTexture* r = m.textures.data[1];
        switch (c.edit) {
            case None:
                break;
            case RemoveFirst:
                // The list is edited directly, not through removeTexture. Storing must follow the
                // field as it now stands.
                m.textures.data[0] = r;
                m.textures.setCount(1);
                break;
            case AppendOne:
                m.textures.append(q);
                break;
            case Reverse:
                m.textures.data[0] = r;
                m.textures.data[1] = p;
                break;
            case FirstTwice:
                m.textures.append(p);
                break;
            case Empty:
                m.textures.setCount(0);
                break;
        }
        BaMDMaterial stored;
        m.storeTo(stored);
        EXPECT_EQ(entries(stored, dir.path()), c.stored);
        // The model-data form writes the same entries.
        BaMaterial data;
        m.storeTo(data);
        BaMDMaterial viaData;
        // The model-data entries are copied field by field into description entries, so both forms
        // are checked against the same expected string.
        for (int i = 0; i < data.textures.count; ++i) {
            const BaTexture& t = data.textures.data[i];
            BaMDTexture e;
            e.name = t.fileName;
            e.alphaOverrideImage = t.alphaOverrideImage;
            e.type = t.type;
            e.unit = t.unit;
            viaData.textures.append(e);
        }
        EXPECT_EQ(entries(viaData, dir.path()), c.stored);
    }
}

// ---- Under GL ----

TEST_F(SceneMaterialGL, DefaultsWhenNoAttributes) {
    BagMaterial m;
    // With no attributes, the compiled list enables lighting and leaves the fixed-function
    // defaults: ambient 0.2, diffuse 0.8, emission and specular black, shininess 0.
    Compiled c = compileAndRead(m);
    EXPECT_GT(m.displayList, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    expectNear(c.emission, {0, 0, 0, 1}, "emission");
    expectNear(c.ambient, {0.2f, 0.2f, 0.2f, 1}, "ambient");
    expectNear(c.diffuse, {0.8f, 0.8f, 0.8f, 1}, "diffuse");
    expectNear(c.specular, {0, 0, 0, 1}, "specular");
    EXPECT_EQ(c.shininess, 0.0f);
}

TEST_F(SceneMaterialGL, AttributesCompileLastOfEachKind) {
    BagMaterial m;
    // Only the fields set here change. The other components keep their default values.
    auto* e = static_cast<BaMatEmissionAttr*>(m.addEmissionAttr());
    e->red = 0.1f;
    auto* s = static_cast<BaMatSpecularAttr*>(m.addSpecularAttr());
    s->blue = 0.9f;
    static_cast<BaMatAlphaAttr*>(m.addAlphaAttr())->value = 0.3f;
    static_cast<BaMatAlphaAttr*>(m.addAlphaAttr())->value = 0.6f;
    m.addAttributes(BaOwnedList<Ba_MatAttr>());  // recomputes transparency
    Compiled c = compileAndRead(m);
    expectNear(c.emission, {0.1f, 0, 0, 1}, "emission");
    expectNear(c.specular, {0, 0, 0.9f, 1}, "specular");
    // Two alphas, 0.3 then 0.6. The compiled diffuse alpha is 0.6, the last one, while transparent
    // comes from 0.3, the first.
    expectNear(c.diffuse, {0.8f, 0.8f, 0.8f, 0.6f}, "diffuse");  // the last alpha
    EXPECT_TRUE(m.transparent);                                  // from the first

    struct {
        float given, compiled;
    } shininess[] = {{200.0f, 128.0f}, {-3.0f, 0.0f}, {NAN, 0.0f}, {64.0f, 64.0f}};
    // Shininess is clamped to GL's range of 0 to 128. For example, 200 compiles as 128, -3 and NaN
    // as 0, and 64 is kept.
    for (const auto& sc : shininess) {
        BagMaterial sm;
        static_cast<BaMatShininessAttr*>(sm.addShininessAttr())->value = sc.given;
        EXPECT_EQ(compileAndRead(sm).shininess, sc.compiled) << sc.given;
    }
}

TEST_F(SceneMaterialGL, OverrideAndBlendColour) {
    BagMaterial m;
    static_cast<BaMatAlphaAttr*>(m.addAlphaAttr())->value = 0.5f;
    m.setAlphaOverride(1.0f);
    EXPECT_FALSE(m.transparent);
    // The override replaces the attribute's 0.5 in the compiled diffuse alpha, first with 1.0,
    // then with 0.4.
    EXPECT_NEAR(compileAndRead(m).diffuse[3], 1.0f, 1e-6f);
    m.setAlphaOverride(0.4f);
    EXPECT_NEAR(compileAndRead(m).diffuse[3], 0.4f, 1e-6f);

    BagMaterial blend;
    blend.setColor(0, 0, 1, 0.5f);
    // The blend mixes the default diffuse of 0.8 with the given colour at weight 0.5. Red and
    // green give 0.8 * 0.5 + 0 * 0.5 = 0.4, and blue gives 0.8 * 0.5 + 1 * 0.5 = 0.9.
    expectNear(compileAndRead(blend).diffuse, {0.4f, 0.4f, 0.9f, 1}, "blended diffuse");
}

TEST_F(SceneMaterialGL, ApplyMakesCurrentAndReleaseUndoes) {
    auto* m = new BagMaterial();
    m->buildDisplayList();
    glDisable(GL_LIGHTING);
    m->apply();
    EXPECT_EQ(BagMaterial::current, m);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    BagMaterial::releaseCurrent();
    EXPECT_EQ(BagMaterial::current, nullptr);
    // Releasing the current material turns lighting off again.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    BagMaterial::releaseCurrent();  // nothing current: nothing happens

    m->apply();
    const int list = m->displayList;
    delete m;  // the current material's destruction releases it and its list
    EXPECT_EQ(BagMaterial::current, nullptr);
    EXPECT_FALSE(glIsList(static_cast<GLuint>(list)));
}

TEST_F(SceneMaterialGL, FlatColourDrawsUnlit) {
    BagMaterial m;
    // The low byte is red. The colour is read back as red 0x99, green 0x66 and blue 0x33, drawn
    // with lighting off.
    m.flatColor.set(0x00336699);
    m.compileDisplayList();
    EXPECT_GT(m.displayList, 0);
    glEnable(GL_LIGHTING);
    m.apply();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // A flat-colour material does not become current when applied.
    EXPECT_EQ(BagMaterial::current, nullptr);
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    m.setAlphaOverride(0.5f);
    m.apply();
    glGetFloatv(GL_CURRENT_COLOR, c);
    // An override of 0.5 gives an alpha of 128 / 255, the nearest byte step to 127.5.
    EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);

    // The copy carries the flat colour and rebuilds the list it had.
    BagMaterial copy(m);
    EXPECT_TRUE(copy.flatColor == 0x00336699);
    // The copy builds a list of its own, so deleting either material leaves the other's list
    // alone.
    EXPECT_GT(copy.displayList, 0);
    EXPECT_NE(copy.displayList, m.displayList);
}

TEST_F(SceneMaterialGL, SixTexturesGetUnitsAndFiveAreBound) {
    BagMaterial m;
    std::vector<BgTexture*> made;
    // Six textures are loaded in order. The checks after building show they get units 0 to 5.
    for (int i = 0; i < 6; ++i) {
        std::string path = dir.file("t" + std::to_string(i) + ".ppm");
        ASSERT_TRUE(scenetest::writeImage(path, 2, 2, 0x101010u * static_cast<unsigned>(i + 1)));
        BaTexture t;
        t.fileName = path.c_str();
        ASSERT_TRUE(m.loadTexture(t));
    }
    m.buildDisplayList();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.textures.data[i]->unit, i);
        EXPECT_TRUE(m.textures.data[i]->hasGLTexture());
    }
    m.apply();
    // apply binds only units 0 to 4. The sixth texture keeps its unit but is not bound.
    for (int unit = 0; unit < 5; ++unit) EXPECT_EQ(BgTextureRegistry::boundTexture(unit), m.textures.data[unit]);
    // The stored entries keep the units they were given (unset here), not the drawing units.
    BaMDMaterial stored;
    m.storeTo(stored);
    // Stored units stay -1, the unit the entries were given, not the drawing units assigned while
    // building.
    for (int i = 0; i < stored.textures.count; ++i) EXPECT_EQ(stored.textures.data[i].unit, -1);

    m.setTexturesEnabled(false);
    // With textures disabled, binding leaves unit 0 empty.
    m.bindTextures();
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), nullptr);
}

// A model whose one image is a decal in one material and a sphere map in another: each
// material draws with a texture of its own kind, whichever material was built first.
TEST_F(SceneMaterialGL, OneImageAsDecalAndAsSphereMapInTwoMaterials) {
    // 6 x 4: the decal keeps its size, the sphere map goes to GL as 4 x 4.
    const std::string image = dir.file("chrome.ppm");
    ASSERT_TRUE(scenetest::writeImage(image, 6, 4, 0x3366CCu));
    // Both build orders are run. The registry is cleared first in each pass, so the second pass
    // does not start with textures from the first.
    for (bool sphereFirst : {true, false}) {
        SCOPED_TRACE(sphereFirst ? "sphere map first" : "decal first");
        BgTextureRegistry::clear();
        BaMDMaterial trimMd, decalMd;
        trimMd.name = "trim";
        trimMd.textures.append(mdTexture(image, 1, 0));
        decalMd.name = "decal";
        decalMd.textures.append(mdTexture(image, 0, 0));
        BagMaterial* first = new BagMaterial(sphereFirst ? trimMd : decalMd, 1);
        BagMaterial* second = new BagMaterial(sphereFirst ? decalMd : trimMd, 2);
        BagMaterial& trim = sphereFirst ? *first : *second;
        BagMaterial& decal = sphereFirst ? *second : *first;
        EXPECT_EQ(messages(), "");
        ASSERT_EQ(trim.textures.count, 1);
        ASSERT_EQ(decal.textures.count, 1);
        // The same file gives two distinct textures, one for each kind.
        EXPECT_NE(trim.textures.data[0], decal.textures.data[0]);
        trim.buildDisplayList();
        decal.buildDisplayList();

        decal.apply();
        GLint bound = 0, width = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(bound, decal.textures.data[0]->glName);
        // The decal keeps the 6 x 4 image's width of 6, and sphere-map texture generation is off.
        EXPECT_EQ(width, 6);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));

        trim.apply();
        GLint mode = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(bound, trim.textures.data[0]->glName);
        // The sphere map is bound at width 4, with GL_S generation on in sphere-map mode.
        EXPECT_EQ(width, 4);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_EQ(mode, GL_SPHERE_MAP);
        BagMaterial::releaseCurrent();
        delete first;
        delete second;
        // The registry still holds both textures; a clear deletes them with their GL names.
        EXPECT_EQ(BgTextureRegistry::count(), 2);
        BgTextureRegistry::clear();
        EXPECT_EQ(BgTextureRegistry::count(), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Two materials hold one texture at different positions: each binds it on its own unit,
// whichever was compiled last; the frame shown of a sequence goes on its material's unit too.
TEST_F(SceneMaterialGL, ASharedTextureIsBoundOnEachMaterialsOwnUnit) {
    // The test needs at least two texture units, since the shared texture is bound on unit 1 for
    // material b.
    ASSERT_GE(BgGLExtensions::maxTextureUnits(), 2);
    const std::string shared = dir.file("shared.ppm"), other = dir.file("other.ppm");
    ASSERT_TRUE(scenetest::writeImage(shared, 2, 2, 0x204060u));
    ASSERT_TRUE(scenetest::writeImage(other, 2, 2, 0x604020u));
    ASSERT_EQ(mkdir(dir.file("seq").c_str(), 0700), 0);
    ASSERT_TRUE(scenetest::writeImage(dir.file("seq/f1.ppm"), 2, 2, 0x111111u));
    ASSERT_TRUE(scenetest::writeImage(dir.file("seq/f2.ppm"), 2, 2, 0x222222u));
    BaMDMaterial aMd, bMd;
    aMd.name = "a";
    aMd.textures.append(mdTexture(shared, 0, -1));
    aMd.textures.append(mdTexture(dir.file("seq/f%N.ppm"), 0, -1));
    bMd.name = "b";
    bMd.textures.append(mdTexture(other, 0, -1));
    bMd.textures.append(mdTexture(shared, 0, -1));
    BagMaterial a(aMd, 1), b(bMd, 2);
    EXPECT_EQ(messages(), "");
    ASSERT_EQ(a.textures.count, 2);
    ASSERT_EQ(b.textures.count, 2);
    // The shared image is one registry texture, at position 0 in a and position 1 in b.
    ASSERT_EQ(a.textures.data[0], b.textures.data[1]);
    a.buildDisplayList();
    b.buildDisplayList();
    BgTexture* sequence = a.textures.data[1];
    ASSERT_EQ(sequence->frames.count, 2);
    sequence->setCurrentFrame(1);

    a.apply();
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), a.textures.data[0]);
    EXPECT_EQ(BgTextureRegistry::boundTexture(1), sequence->frames.data[1]);
    // The active unit is switched so that the binding of each unit can be read. It ends on unit 0.
    BgGLExtensions::setActiveTexture(1);
    GLint onUnit1 = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onUnit1);
    BgGLExtensions::setActiveTexture(0);
    GLint onUnit0 = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onUnit0);
    EXPECT_EQ(onUnit0, a.textures.data[0]->glName);
    EXPECT_EQ(onUnit1, sequence->frames.data[1]->glName);

    b.apply();
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), b.textures.data[0]);
    // After b is applied, the shared texture is bound on unit 1, b's position for it, even though
    // a had it on unit 0.
    EXPECT_EQ(BgTextureRegistry::boundTexture(1), b.textures.data[1]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Run by CubeEntryStoresTheSameWithoutAContext in a process of its own without DISPLAY:
// builds the material of the directory given in SCENE_TEST_DIR and writes its stored
// entries into child.txt there.
TEST(SceneMaterialNoContextChild, DISABLED_StoreEntries) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    const char* where = std::getenv("SCENE_TEST_DIR");
    ASSERT_NE(where, nullptr);
    std::string d = where;
    BaMDMaterial md;
    md.name = "env";
    md.textures.append(mdTexture(d + "/sky.ppm", 2, 1));
    md.textures.append(mdTexture(d + "/base.ppm", 0, 0, d + "/mask.ppm"));
    BtGlobalMessages.clear();
    BagMaterial m(md, 1);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    // Without a context, the cube entry gives a warning that cube mapping is unsupported, followed
    // by a read failure, and no error.
    EXPECT_NE(messages().find("W:System does not support cube mapping|W:Could not read texture."), std::string::npos);
    BaMDMaterial back;
    m.storeTo(back);
    // The entries are written with the directory replaced by DIR, so the parent can compare the
    // text with its own.
    std::ofstream(d + "/child.txt") << entries(back, d);
    BtGlobalMessages.clear();
}

TEST_F(SceneMaterialGL, CubeEntryStoresTheSameWithoutAContext) {
    writeCube(dir, "sky");
    ASSERT_TRUE(scenetest::writeImage(dir.file("base.ppm"), 2, 2, 0xFFFFFF));
    ASSERT_TRUE(scenetest::writeImage(dir.file("mask.ppm"), 2, 2, 0x404040));
    BaMDMaterial md;
    md.name = "env";
    md.textures.append(mdTexture(dir.file("sky.ppm"), 2, 1));
    md.textures.append(mdTexture(dir.file("base.ppm"), 0, 0, dir.file("mask.ppm")));
    BagMaterial m(md, 1);
    EXPECT_EQ(messages(), "");
    ASSERT_EQ(m.textures.count, 2);
    // With a context, the sky entry loads as a texture of kind 2, from the six faces written by
    // writeCube.
    EXPECT_EQ(m.textures.data[0]->kind(), 2);
    BaMDMaterial back;
    m.storeTo(back);
    const std::string withContext = entries(back, dir.path());
    EXPECT_EQ(withContext, "DIR/sky.ppm,(null),2,1;DIR/base.ppm,DIR/mask.ppm,0,0;");

    // The child must succeed, and its stored entries must equal the ones stored with a context,
    // even though its cube entry failed to load.
    EXPECT_EQ(BgRunTestsWithoutDisplay("SceneMaterialNoContextChild.DISABLED_*", {"SCENE_TEST_DIR=" + dir.path()}), 0);
    std::ifstream in(dir.file("child.txt"));
    std::stringstream child;
    child << in.rdbuf();
    EXPECT_EQ(child.str(), withContext);
}
