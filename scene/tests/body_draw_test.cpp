// Drawing scene bodies into the test context, pixels and GL state read back: the opaque and
// transparent passes, colour overrides, boxes, skipped subtrees and their settings, restored
// client state, axes measured in feedback mode, the reference matrix against GL's own
// product, and a long chain.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"
#include "scene/body.h"
#include "scene/body_draw.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/tests/gl_drawing_support.h"
#include "scene/textured_polygon.h"
#include "scene/vertex.h"

namespace {

using scenetest::Pixel;

class BodyDrawing : public scenetest::GLDrawingTest {
protected:
    static bool drawn(float x, float y) {
        Pixel p = at(x, y);
        return p[0] + p[1] + p[2] > 0;
    }
};

// An unlit material drawn in one flat colour, transparent when alpha < 1.
std::unique_ptr<BagMaterial> flatMaterial(int rgb, float alpha = 1.0f) {
    auto m = std::make_unique<BagMaterial>();
    m->flatColor.set(rgb);
    if (alpha < 1.0f) m->setAlphaOverride(alpha);
    m->transparent = m->computeTransparency();
    return m;
}

// A quad from x0 to x1 (y -0.5 to 0.5, z 0) of new body vertices.
BagPolygon* addQuad(BagBody& body, float x0, float x1, BagMaterial* material, bool textured = false) {
    BtArray<BagVertex*> ring;
    const float corners[4][2] = {{x0, -0.5f}, {x1, -0.5f}, {x1, 0.5f}, {x0, 0.5f}};
    for (const auto& c : corners) {
        auto* v = new BagVertex();
        v->set(c[0], c[1], 0);
        body.vertices.append(v);
        ring.append(v);
    }
    BagPolygon* p = textured ? new BagTexturedPolygon() : new BagPolygon();
    p->setVertices(ring);
    if (textured) {
        const BagTexCoord pairs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        static_cast<BagTexturedPolygon*>(p)->setTextureCoords(pairs, 4);
    }
    p->material = material;
    body.addElement(p);
    return p;
}

void prepare(BagBody& body) {
    body.recomputeNormals();
    body.updateDominantMaterial();
    body.updateTransparency();
}

void show(BagBody& body) {
    body.drawElements = true;
    for (int i = 0; i < body.children.count; ++i) show(*body.children.data[i]);
}

BagDrawParams pass(bool transparent) {
    BagDrawParams p;
    p.transparentPass = transparent;
    return p;
}

TEST_F(BodyDrawing, OpaqueAndTransparentQuadsInTheirPasses) {
    auto red = flatMaterial(0x0000FF);
    auto glass = flatMaterial(0x00FF00, 0.5f);
    BagBody body;
    addQuad(body, -0.9f, -0.1f, red.get());
    addQuad(body, 0.1f, 0.9f, glass.get());
    prepare(body);
    ASSERT_EQ(body.transparentElements.count, 1);
    show(body);
    body.draw(pass(false), true);
    EXPECT_EQ(at(-0.5f, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_FALSE(drawn(0.5f, 0));
    clear();
    show(body);
    body.draw(pass(true), true);
    EXPECT_FALSE(drawn(-0.5f, 0));
    EXPECT_EQ(at(0.5f, 0)[1], 255);
}

// The counts in use beside the body's public batch list and a batch's index list may be
// edited by hand: drawing stays inside what was built and still shows it.
TEST_F(BodyDrawing, CountsEditedByHandDrawOnlyWhatWasBuilt) {
    struct Case {
        const char* edit;
        int extraBatches;  // added to renderElementCount
        int extraIndices;  // added to the first batch's used indices
    } cases[] = {
        {"batch count raised", 5, 0},
        {"index count raised", 0, 300},
        {"both raised", 1000, 3000},
    };
    auto red = flatMaterial(0x0000FF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        clear();
        BagBody body;
        addQuad(body, -0.9f, -0.1f, red.get());
        prepare(body);
        ASSERT_GT(body.renderElementCount, 0);
        auto* batch = dynamic_cast<BagPolyGroupRenderElement*>(body.renderElements.data[0].batch());
        ASSERT_NE(batch, nullptr);
        body.renderElementCount += c.extraBatches;
        batch->triangles.used += c.extraIndices;
        show(body);
        body.draw(pass(false), true);
        EXPECT_EQ(at(-0.5f, 0), (Pixel{255, 0, 0, 255}));
        EXPECT_FALSE(drawn(0.5f, 0));
    }
}

TEST_F(BodyDrawing, ColourOverrideAlpha) {
    auto red = flatMaterial(0x0000FF);
    BagBody body;
    addQuad(body, -0.5f, 0.5f, red.get());
    prepare(body);
    body.setColorOverride(static_cast<int>(0xFF00FF00u));
    show(body);
    body.draw(pass(false), true);
    EXPECT_EQ(at(0, 0), (Pixel{0, 255, 0, 255}));
    clear();
    body.setColorOverride(static_cast<int>(0x8000FF00u));
    body.updateTransparency();
    show(body);
    body.draw(pass(false), true);
    EXPECT_FALSE(drawn(0, 0));  // not in the opaque pass
}

// A see-through override leaves every element to the transparent pass (the opaque pass
// draws none of them, and under a colour override all are classified opaque): that pass
// enters the body and its ancestors and draws them, blended in the override's alpha. The
// animated model sets the override while drawing, after the tree's transparency update.
TEST_F(BodyDrawing, SeeThroughOverridesDrawnInTheTransparentPass) {
    auto red = flatMaterial(0x0000FF);
    // See-through by its texture flag at alpha 1: the elements under it stay classified opaque.
    auto textureFlagged = flatMaterial(0x00FF00);
    textureFlagged->textureTransparency = true;
    textureFlagged->transparent = textureFlagged->computeTransparency();
    ASSERT_TRUE(textureFlagged->transparent);
    struct Case {
        const char* name;
        unsigned colour;  // 0: a material override instead
        bool setAfterUpdate;
        bool flat;
        bool inOpaquePass;
        Pixel transparentPixel;  // blended onto black; {0, 0, 0, 0}: nothing drawn there
    } cases[] = {
        {"colour alpha 128", 0x80FF0000u, false, false, false, {0, 0, 128, 64}},
        {"colour alpha 128 set after the update", 0x80FF0000u, true, false, false, {0, 0, 128, 64}},
        {"colour alpha 128, flat", 0x80FF0000u, true, true, false, {0, 0, 128, 64}},
        {"colour alpha 255", 0xFFFF0000u, true, false, true, {0, 0, 0, 0}},
        {"see-through material override", 0, true, false, false, {0, 255, 0, 255}},
    };
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BagBody root, child;
        child.parentBody = &root;
        root.children.append(&child);
        addQuad(child, -0.5f, 0.5f, red.get());
        prepare(child);
        auto setOverride = [&] {
            if (c.colour)
                child.setColorOverride(static_cast<int>(c.colour));
            else
                child.setMaterialOverride(textureFlagged.get(), true, false);
        };
        if (!c.setAfterUpdate) setOverride();
        root.updateTransparency();
        if (c.setAfterUpdate) setOverride();
        EXPECT_EQ(root.subtreeHasTransparency, !c.inOpaquePass);
        auto drawPass = [&](bool transparent) {
            clear();
            show(root);
            child.flatShading = c.flat;
            root.draw(pass(transparent), true);
            return at(0, 0);
        };
        EXPECT_EQ(drawPass(false)[2] > 0, c.inOpaquePass);
        const Pixel p = drawPass(true);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k], c.transparentPixel[k], 2) << k;
        // Without the override the body is opaque again and the flags say so.
        if (c.colour)
            child.clearColorOverride();
        else
            child.clearMaterialOverride(false);
        EXPECT_FALSE(child.subtreeHasTransparency);
        EXPECT_FALSE(root.subtreeHasTransparency);
        EXPECT_EQ(drawPass(false), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(drawPass(true), (Pixel{0, 0, 0, 0}));
        root.children.clear();
    }
}

// Back to front under a view that turns and scales: an element far out, whose key the view
// makes not a number, goes first and leaves the others in their order.
TEST_F(BodyDrawing, DepthSortWithAKeyThatIsNotANumber) {
    BagBody body;
    const float centres[4][2] = {{0, -3}, {3e38f, -3e38f}, {0, -1}, {0, -2}};  // x, z of each quad
    BtArray<Bag_BodyElement*> list;
    for (const auto& c : centres) {
        BtArray<BagVertex*> ring;
        for (const float dx : {-0.5f, 0.5f}) {
            auto* v = new BagVertex();
            v->set(c[0] + dx, 0, c[1]);
            body.vertices.append(v);
            ring.append(v);
        }
        auto* v = new BagVertex();
        v->set(c[0], 1, c[1]);
        body.vertices.append(v);
        ring.append(v);
        auto* p = new BagPolygon();
        p->setVertices(ring);
        body.addElement(p);
        list.append(p);
    }
    BgPushMatrix();
    BgLoadIdentity();
    BgScale(2, 2, 2);
    BgRotateY(0.7853982f);
    BtCoordSystem view;
    BgGetModelviewMatrix(&view.m[0][0]);
    auto key = [&](const Bag_BodyElement* e) {
        BtPoint eye;
        BtTransformPoint(
            &eye, BtPoint((e->minX() + e->maxX()) / 2, (e->minY() + e->maxY()) / 2, (e->minZ() + e->maxZ()) / 2), view);
        return eye.z;
    };
    ASSERT_TRUE(std::isnan(key(list.data[1])));
    BagSortByDepth(list);
    BgPopMatrix();
    EXPECT_TRUE(std::isnan(key(list.data[0])));
    EXPECT_LT(key(list.data[1]), key(list.data[2]));
    EXPECT_LT(key(list.data[2]), key(list.data[3]));
}

// Setting see-through overrides on many siblings and clearing them again, in each order,
// gives back every subtree flag: the parent's falls with the last one cleared.
TEST(BodyOverrideFlags, ManySiblingsSetAndClearedGiveTheFlagsBack) {
    constexpr int kSiblings = 300;
    BagBody root, parent;
    parent.parentBody = &root;
    root.children.append(&parent);
    std::vector<std::unique_ptr<BagBody>> kids;
    for (int i = 0; i < kSiblings; ++i) {
        kids.push_back(std::make_unique<BagBody>());
        addQuad(*kids.back(), 0, 1, nullptr);
        kids.back()->parentBody = &parent;
        parent.children.append(kids.back().get());
    }
    root.updateTransparency();
    ASSERT_FALSE(root.subtreeHasTransparency);
    const struct {
        const char* name;
        std::function<int(int)> at;
    } orders[] = {
        {"in order", [](int i) { return i; }},
        {"reversed", [](int i) { return kSiblings - 1 - i; }},
        {"scattered", [](int i) { return (i * 7) % kSiblings; }},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        for (int i = 0; i < kSiblings; ++i) {
            kids[static_cast<std::size_t>(order.at(i))]->setColorOverride(static_cast<int>(0x80ff0000u));
            ASSERT_TRUE(root.subtreeHasTransparency);
        }
        for (int i = 0; i < kSiblings; ++i) {
            EXPECT_TRUE(parent.subtreeHasTransparency) << i;
            kids[static_cast<std::size_t>(order.at(i))]->clearColorOverride();
        }
        EXPECT_FALSE(parent.subtreeHasTransparency);
        EXPECT_FALSE(root.subtreeHasTransparency);
    }
    parent.children.clear();
    root.children.clear();
}

TEST_F(BodyDrawing, BoxOfATransparentDominantMaterial) {
    auto glass = flatMaterial(0x00FF00, 0.5f);
    BagBody body;
    addQuad(body, -0.5f, 0.5f, glass.get());
    prepare(body);
    ASSERT_EQ(body.dominantMaterial, glass.get());
    auto drawBox = [&](bool transparent) {
        clear();
        show(body);
        body.drawAsBox = true;
        body.draw(pass(transparent), true);
        return drawn(0, 0);
    };
    EXPECT_FALSE(drawBox(false));
    EXPECT_TRUE(drawBox(true));
    EXPECT_TRUE(glass->texturesEnabled);  // restored around the box
    body.setColorOverride(static_cast<int>(0xFFFF0000u));
    body.subtreeHasTransparency = true;  // still entered in the transparent pass
    EXPECT_TRUE(drawBox(false));
    EXPECT_EQ(at(0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_FALSE(drawBox(true));
}

TEST_F(BodyDrawing, SettingsResetAndSkippedSubtreesKeepThem) {
    auto red = flatMaterial(0x0000FF);
    BagBody root, child;
    child.parentBody = &root;
    root.children.append(&child);
    addQuad(child, -0.5f, 0.5f, red.get());
    prepare(child);
    root.updateTransparency();
    ASSERT_FALSE(root.subtreeHasTransparency);
    auto mark = [](BagBody& b) {
        b.drawElements = b.wireframe = b.drawBones = b.colouredBox = b.drawAsBox = true;
        b.axesMode = 2;
        b.pickable = false;
    };
    auto atRest = [](const BagBody& b) {
        return !b.drawElements && !b.wireframe && !b.drawBones && !b.colouredBox && !b.drawAsBox && !b.flatShading &&
               !b.seeThrough && !b.bonesPickOnly && b.axesMode == 0 && b.pickable;
    };
    mark(root), mark(child);
    root.draw(pass(true), true);  // nothing transparent: not entered
    EXPECT_TRUE(child.drawElements && child.axesMode == 2 && !child.pickable);
    EXPECT_FALSE(drawn(0, 0));
    root.draw(pass(false), true);
    EXPECT_TRUE(atRest(root));
    EXPECT_TRUE(atRest(child));
    EXPECT_EQ(BgGetPolygonMode(), 2);
    child.children.clear();
    root.children.clear();
}

TEST_F(BodyDrawing, ClientStateRestored) {
    auto red = flatMaterial(0x0000FF);
    auto textured = flatMaterial(0x00FF00);
    BagBody body;
    addQuad(body, -0.9f, -0.1f, red.get());
    addQuad(body, 0.1f, 0.9f, textured.get(), true);
    prepare(body);
    ASSERT_NE(body.vertexTexCoords, nullptr);
    for (bool flat : {false, true}) {
        for (bool wire : {false, true}) {
            clear();
            show(body);
            body.flatShading = flat;
            body.wireframe = wire;
            body.draw(pass(false), true);
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
            GLint unit = 0;
            glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
            EXPECT_EQ(unit, GL_TEXTURE0);
            EXPECT_EQ(BgGetPolygonMode(), 2);
            if (!wire) {
                EXPECT_TRUE(drawn(-0.5f, 0)) << flat;
                EXPECT_TRUE(drawn(0.5f, 0)) << flat;
            }
        }
    }
}

// The largest |coordinate| along one axis of the vertices drawn, in feedback mode, with an
// orthographic view of -20 to 20.
float extentAlong(int axis, const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-20, 20, -20, 20, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Tokens, then vertices of 3 floats in window coordinates.
    float best = 0;
    const float size[2] = {static_cast<float>(BgTestGLContext::kWidth), static_cast<float>(BgTestGLContext::kHeight)};
    for (GLint i = 0; i < n;) {
        const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
        int vertices = 0;
        if (token == GL_POLYGON_TOKEN)
            vertices = static_cast<int>(buffer[static_cast<std::size_t>(i++)]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            vertices = 2;
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN)
            vertices = 1;
        else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        for (int v = 0; v < vertices; ++v, i += 3) {
            if (axis > 1) continue;
            const float w = buffer[static_cast<std::size_t>(i + axis)];
            best = std::max(best, std::fabs((w / size[axis] * 2 - 1) * 20));
        }
    }
    return best;
}

TEST_F(BodyDrawing, AxesLengths) {
    BagBody body;
    body.bodyId = 3;
    // Bounds x -1 to 3, y 2 to 5, z -4 to 4: d = min(1, 5, 4) = 1, arrows 9 long.
    addQuad(body, -1, 3, nullptr);
    body.minX = -1, body.maxX = 3, body.minY = 2, body.maxY = 5, body.minZ = -4, body.maxZ = 4;
    body.boundsValid = true;
    EXPECT_NEAR(extentAlong(0, [&] { body.drawAxes(false); }), 9.0f, 0.05f);
    BagBody reference;
    reference.bodyId = 0;
    reference.axisLength = 50;  // the reference body's axes ignore it
    EXPECT_NEAR(extentAlong(0, [&] { reference.drawAxes(false); }), 10.0f, 0.05f);
    EXPECT_NEAR(extentAlong(1, [&] { reference.drawAxes(false); }), 10.0f, 0.05f);
}

// Labelled axes draw their letters in a plain colour, which turns lighting off: the axis
// material is applied again for the next arrow and for the geometry after the axes.
TEST_F(BodyDrawing, LabelledAxesLeaveNoStaleCurrentMaterial) {
    BagMaterial m;
    m.buildDisplayList();
    BtArray<BagMaterial*> materials;
    for (int i = 0; i < 3; ++i) materials.append(&m);
    for (bool labels : {false, true}) {
        SCOPED_TRACE(labels);
        BagMaterial::current = nullptr;
        BagDrawFixedAxes(labels, &materials, 100.0f);
        BagApplyUnlessCurrent(&m);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    }
    BagMaterial::current = nullptr;
    m.deleteDisplayList();
}

TEST_F(BodyDrawing, ReferenceMatrixMatchesGLsProduct) {
    BtCoordSystem d, m;
    d.setDiagonal(1.0f);
    d.m[0][0] = 0, d.m[0][1] = 1, d.m[1][0] = -1, d.m[1][1] = 0;
    d.setOrigin(BtPoint(1, 2, 3));
    m.setDiagonal(2.0f);
    m.m[3][3] = 1;
    m.setOrigin(BtPoint(0, -4, 7));
    BtCoordSystem gl;
    BgPushMatrix();
    BgLoadMatrix(&m.m[0][0]);
    BgMultMatrix(&d.m[0][0]);
    BgGetMatrix(&gl.m[0][0]);
    BgPopMatrix();
    BagBody body;
    body.drawMatrix = d;
    body.applyReferenceMatrix(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(body.drawMatrix.m[r][c], gl.m[r][c], 1e-5);
}

TEST_F(BodyDrawing, LongChainDrawn) {
    constexpr int kBodies = 100000;
    std::vector<std::unique_ptr<BagBody>> chain;
    chain.reserve(kBodies);
    for (int i = 0; i < kBodies; ++i) {
        chain.push_back(std::make_unique<BagBody>());
        chain.back()->bodyId = i;
        if (i > 0) {
            chain[static_cast<std::size_t>(i)]->parentBody = chain[static_cast<std::size_t>(i - 1)].get();
            chain[static_cast<std::size_t>(i - 1)]->children.append(chain.back().get());
        }
    }
    auto red = flatMaterial(0x0000FF);
    BagBody& last = *chain.back();
    addQuad(last, -0.5f, 0.5f, red.get());
    prepare(last);
    chain.front()->updateTransparency();
    for (auto& b : chain) b->drawElements = true;
    chain.front()->draw(pass(false), true);
    EXPECT_TRUE(drawn(0, 0));
    EXPECT_FALSE(last.drawElements);
    EXPECT_EQ(BgGetPushDepth(0), 0);
}

}  // namespace

// A caller may come with client arrays of its own switched on (a texture coordinate array on
// unit 0, a normal array) and another client texture unit active: the body's coordinates go
// to unit 0, its batches draw as without the caller's arrays, and the caller's unit is active
// again afterwards with its own coordinate pointer.
TEST_F(BodyDrawing, CallersClientUnitAndArrays) {
    auto red = flatMaterial(0x0000FF);
    BagBody body;
    addQuad(body, -0.9f, -0.1f, red.get());
    addQuad(body, 0.1f, 0.9f, red.get(), true);
    prepare(body);
    ASSERT_NE(body.vertexTexCoords, nullptr);
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        clear();
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        show(body);
        body.flatShading = flat;
        body.draw(pass(false), true);
        EXPECT_EQ(at(-0.5f, 0), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(at(0.5f, 0), (Pixel{255, 0, 0, 255}));
        GLint unit = 0;
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
        EXPECT_EQ(unit, GL_TEXTURE1);
        GLvoid* pointer = nullptr;
        glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
        EXPECT_EQ(pointer, nullptr) << "unit 1 keeps the caller's coordinates";
        // The caller's arrays come back as the caller left them.
        glClientActiveTexture(GL_TEXTURE0);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
}

// A material override set and cleared again on a body of opaque and translucent elements:
// while set, every element is in the pass of the override; cleared, each is back in its own.
TEST_F(BodyDrawing, MaterialOverrideSetAndClearedOnAMixedBody) {
    struct Case {
        const char* name;
        float overrideAlpha;
        int opaqueWhileSet, transparentWhileSet;
    } cases[] = {
        {"translucent override", 0.5f, 0, 2},
        {"opaque override", 1.0f, 2, 0},
    };
    auto red = flatMaterial(0x0000FF);
    auto glass = flatMaterial(0x00FF00, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto over = flatMaterial(0xFF0000, c.overrideAlpha);
        BagBody body;
        addQuad(body, -0.9f, -0.1f, red.get());
        addQuad(body, 0.1f, 0.9f, glass.get());
        prepare(body);
        ASSERT_EQ(body.opaqueElements.count, 1);
        ASSERT_EQ(body.transparentElements.count, 1);
        body.setMaterialOverride(over.get(), false, false);
        EXPECT_EQ(body.opaqueElements.count, c.opaqueWhileSet);
        EXPECT_EQ(body.transparentElements.count, c.transparentWhileSet);
        body.clearMaterialOverride(false);
        EXPECT_EQ(body.opaqueElements.count, 1);
        EXPECT_EQ(body.transparentElements.count, 1);
        show(body);
        body.draw(pass(false), true);
        EXPECT_EQ(at(-0.5f, 0), (Pixel{255, 0, 0, 255}));
        EXPECT_FALSE(drawn(0.5f, 0));
    }
}
