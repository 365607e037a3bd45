// Drawing of body elements and render batches into the test context, pixels and GL state
// read back: a quad smooth, flat and outlined, strips with swap flags (directly and batched),
// billboards, a polygon group against its polygons, bones and lines.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"
#include "modeldata/material.h"
#include "scene/bone.h"
#include "scene/line.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/render_element.h"
#include "scene/tests/element_support.h"
#include "scene/tests/gl_drawing_support.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex_index_map.h"

namespace {

using scenetest::Pixel;
using scenetest::VertexPool;

class ElementDrawing : public scenetest::GLDrawingTest {
protected:
    static std::vector<unsigned char> frame() {
        std::vector<unsigned char> out(
            static_cast<std::size_t>(BgTestGLContext::kWidth * BgTestGLContext::kHeight * 4));
        glReadPixels(0, 0, BgTestGLContext::kWidth, BgTestGLContext::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // A directional light along +z; unit normals facing it are lit fully.
    static void light() {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const float position[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
    }
    static bool lit(const Pixel& p) { return p[0] > 100; }
    // The body's arrays for the elements, bound as the body binds them.
    struct Arrays {
        BagVertexIndexMap map;
        BtArray<float> positions, normals, coords;
        explicit Arrays(const std::vector<Bag_BodyElement*>& elements) {
            scenetest::fillIndexMap(map, elements.data(), static_cast<int>(elements.size()));
            map.fillArrays(positions, normals, coords);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, positions.data);
            glNormalPointer(GL_FLOAT, 0, normals.data);
        }
        ~Arrays() {
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
    };
};

TEST_F(ElementDrawing, QuadSmoothFlatAndOutlined) {
    VertexPool pool;
    auto quad =
        scenetest::polygonOf(pool.ring({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}));
    for (int i = 0; i < 4; ++i) quad->vertices[i]->setNormal(BtPoint(1, 0, 0));  // edge-on to the light
    light();
    quad->drawFlat();
    EXPECT_TRUE(lit(at(0, 0)));  // the face normal faces the light
    clear();
    quad->drawSmooth();
    EXPECT_FALSE(lit(at(0, 0)));  // the vertex normals do not
    EXPECT_GT(at(0, 0)[0], 0);    // but the polygon is there, in ambient light
    clear();
    quad->drawOutline();
    EXPECT_EQ(at(0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(0, 0.5f - 1.0f / BgTestGLContext::kHeight), (Pixel{255, 255, 255, 255}));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(BagMaterial::current, nullptr);
    // drawUntextured of a plain polygon is its drawSmooth.
    clear();
    light();
    quad->drawUntextured();
    EXPECT_FALSE(lit(at(0, 0)));
}

TEST_F(ElementDrawing, StripWithSwapsShowsItsTriangles) {
    VertexPool pool;
    // A fan about vertex 1: only the swap at vertex 3 keeps it for the third triangle, which
    // a plain strip would draw as the flat (2, 3, 4).
    auto vertices = pool.ring({{-0.8f, -0.5f, 0}, {0, 0.8f, 0}, {-0.4f, -0.5f, 0}, {0, -0.5f, 0}, {0.4f, -0.5f, 0}});
    for (BagVertex* v : vertices) v->setNormal(BtPoint(0, 0, 1));
    auto mesh = scenetest::stripOf(vertices, {0, 0, 0, 1, 0});
    BagTexturedTMesh textured(*mesh);
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}};
    textured.setTextureCoords(coords, 5);
    const float lastX = 0.4f / 3, lastY = -0.2f / 3;     // inside (3, 1, 4)
    const float firstX = -1.2f / 3, firstY = -0.2f / 3;  // inside (0, 1, 2)
    glColor3f(1, 1, 1);
    auto check = [&](const char* what, auto draw) {
        clear();
        draw();
        EXPECT_EQ(at(lastX, lastY)[0], 255) << what;
        EXPECT_EQ(at(firstX, firstY)[0], 255) << what;
        EXPECT_EQ(at(0.6f, -0.4f)[0], 0) << what;
    };
    check("smooth", [&] { mesh->drawSmooth(); });
    check("flat", [&] { mesh->drawFlat(); });
    check("outline", [&] { mesh->drawOutline(); });
    check("textured", [&] { textured.drawSmooth(); });
    check("textured flat", [&] { textured.drawFlat(); });
    Arrays arrays({mesh.get()});
    BagTMeshRenderElement batch(mesh.get(), 0);
    batch.build(arrays.map);
    check("batch", [&] { batch.drawSmooth(true); });
    check("batch flat", [&] { batch.drawFlat(); });
}

// Reversed, an element shows its other side: with back faces culled, it is drawn from the
// side it was hidden from, lit there by a light behind the viewer (its normals turned with
// its faces), and hidden from the side it was seen from. Strips of every count from 3 to 8,
// plain and textured, drawn directly and from their batches; a strip with a swap flag; a
// polygon and a textured one.
TEST_F(ElementDrawing, ReversedElementsShowTheirOtherSideLit) {
    VertexPool pool;
    std::vector<std::unique_ptr<Bag_BodyElement>> elements;
    std::vector<BagVertex*> zig;
    // Wound counter-clockwise as seen from +z: the front faces the viewer.
    for (int i = 0; i < 8; ++i) zig.push_back(pool.at(-0.85f + 0.24f * static_cast<float>(i), i % 2 ? -0.4f : 0.4f, 0));
    for (int n = 3; n <= 8; ++n) {
        const std::vector<BagVertex*> ring(zig.begin(), zig.begin() + n);
        elements.push_back(scenetest::stripOf(ring));
        auto textured = std::make_unique<BagTexturedTMesh>(*scenetest::stripOf(ring));
        std::vector<BagTexCoord> coords(static_cast<std::size_t>(n), BagTexCoord{0.5f, 0.5f});
        textured->setTextureCoords(coords.data(), n);
        elements.push_back(std::move(textured));
    }
    // A fan about vertex 1 through the flag at vertex 3, wound clockwise.
    elements.push_back(scenetest::stripOf(
        pool.ring({{-0.8f, -0.5f, 0}, {0, 0.8f, 0}, {-0.4f, -0.5f, 0}, {0, -0.5f, 0}, {0.4f, -0.5f, 0}}), {0, 0, 0, 1, 0}));
    auto pentagon = pool.ring({{-0.5f, -0.5f, 0}, {0.4f, -0.6f, 0}, {0.6f, 0.1f, 0}, {0, 0.6f, 0}, {-0.6f, 0.2f, 0}});
    elements.push_back(scenetest::polygonOf(pentagon));
    auto texturedPolygon = std::make_unique<BagTexturedPolygon>(*scenetest::polygonOf(pentagon));
    std::vector<BagTexCoord> pentagonCoords(5, BagTexCoord{0.5f, 0.5f});
    texturedPolygon->setTextureCoords(pentagonCoords.data(), 5);
    elements.push_back(std::move(texturedPolygon));

    light();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_MODELVIEW);
    // The pixel at (x, y) of the element seen from the front (+z) or from behind (turned
    // half round about y, which takes x to -x).
    auto seen = [&](Bag_BodyElement& e, bool batched, bool behind, float x, float y) {
        clear();
        glPushMatrix();
        if (behind) glRotatef(180, 0, 1, 0);
        if (batched) {
            auto* mesh = static_cast<BagTMesh*>(&e);
            Arrays arrays({mesh});
            BagTMeshRenderElement batch(mesh, 0);
            batch.build(arrays.map);
            batch.drawFlat();
        } else {
            e.drawFlat();
        }
        glPopMatrix();
        return at(behind ? -x : x, y);
    };
    for (auto& owned : elements) {
        Bag_BodyElement& e = *owned;
        int count = 0;
        BagElementVertexPointers(e, count);
        SCOPED_TRACE(testing::Message() << "kind " << e.kind << ", " << count << " vertices");
        // A point inside each triangle (or the polygon).
        std::vector<std::pair<float, float>> inside;
        if (e.kind == Bag_BodyElement::TMesh || e.kind == Bag_BodyElement::TexturedTMesh) {
            const auto& m = static_cast<const BagTMesh&>(e);
            m.forEachTriangle([&](int i, int a, int b) {
                inside.emplace_back((m.vertices[a]->x + m.vertices[b]->x + m.vertices[i]->x) / 3,
                                    (m.vertices[a]->y + m.vertices[b]->y + m.vertices[i]->y) / 3);
            });
        } else {
            inside.emplace_back(-0.02f, -0.05f);
        }
        const bool isStrip = e.kind == Bag_BodyElement::TMesh || e.kind == Bag_BodyElement::TexturedTMesh;
        std::vector<bool> fromFront;
        for (const auto& [x, y] : inside) {
            const bool front = lit(seen(e, false, false, x, y));
            EXPECT_NE(front, lit(seen(e, false, true, x, y)));
            fromFront.push_back(front);
        }
        e.reverse();
        for (bool batched : {false, true}) {
            if (batched && !isStrip) continue;
            for (std::size_t k = 0; k < inside.size(); ++k) {
                const auto [x, y] = inside[k];
                EXPECT_TRUE(lit(seen(e, batched, fromFront[k], x, y))) << "triangle " << k << (batched ? ", batched" : "");
                EXPECT_EQ(seen(e, batched, !fromFront[k], x, y)[0], 0) << "triangle " << k << (batched ? ", batched" : "");
            }
        }
    }
}

TEST_F(ElementDrawing, BillboardFacesTheViewer) {
    VertexPool pool;
    BagTexturedPolygon polygon(
        *scenetest::polygonOf(pool.ring({{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-0.3f, 0.3f, 0}})));
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    polygon.setTextureCoords(coords, 4);
    polygon.billboard = 1;
    glColor3f(1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(90, 0, 1, 0);  // the polygon is seen edge-on
    float before[16], after[16];
    BgGetModelviewMatrix(before);
    polygon.drawSmooth();
    EXPECT_EQ(at(0.2f, 0.1f)[0], 255);
    BgGetModelviewMatrix(after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(BgGetPushDepth(0), 0);
    clear();
    polygon.drawUntextured();
    EXPECT_EQ(at(0.2f, 0.1f)[0], 0);
    // Without billboard, drawn in place as well.
    clear();
    polygon.billboard = 0;
    polygon.drawSmooth();
    EXPECT_EQ(at(0.2f, 0.1f)[0], 0);
}

TEST_F(ElementDrawing, TexturedElementsWithoutCoordinatesDrawUntextured) {
    VertexPool pool;
    auto ring = pool.ring({{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-0.3f, 0.3f, 0}});
    BagTexturedPolygon polygon(*scenetest::polygonOf(ring));
    polygon.billboard = 1;
    auto mesh = scenetest::stripOf({ring[0], ring[1], ring[3], ring[2]});
    BagTexturedTMesh strip(*mesh);
    glColor3f(1, 1, 1);
    for (Bag_BodyElement* e : {static_cast<Bag_BodyElement*>(&polygon), static_cast<Bag_BodyElement*>(&strip)}) {
        clear();
        e->drawSmooth();
        EXPECT_EQ(at(0.2f, 0.1f)[0], 255) << e->kind;
        clear();
        e->drawFlat();
        EXPECT_EQ(at(0.2f, 0.1f)[0], 255) << e->kind;
        e->reverse();
    }
}

TEST_F(ElementDrawing, BillboardKeepsItsCentreInPlace) {
    VertexPool pool;
    // A small polygon off the axis: turned about its own centre, it stays where it was.
    BagTexturedPolygon polygon(
        *scenetest::polygonOf(pool.ring({{0.4f, 0.3f, 0}, {0.6f, 0.3f, 0}, {0.6f, 0.5f, 0}, {0.4f, 0.5f, 0}})));
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    polygon.setTextureCoords(coords, 4);
    polygon.billboard = 1;
    glColor3f(1, 1, 1);
    glRotatef(60, 0, 1, 0);
    polygon.drawSmooth();
    // The centre (0.5, 0.4, 0) turned by 60° about y lies at x = 0.25; facing the viewer the
    // polygon spans 0.15 to 0.35 there, where turned with the view it would span 0.2 to 0.3.
    EXPECT_EQ(at(0.17f, 0.4f)[0], 255);
    EXPECT_EQ(at(0.33f, 0.4f)[0], 255);
    EXPECT_EQ(at(0.38f, 0.4f)[0], 0);
}

TEST_F(ElementDrawing, PolygonGroupDrawsTheSamePixelsAsItsPolygons) {
    VertexPool pool;
    auto pentagon = scenetest::polygonOf(
        pool.ring({{-0.9f, -0.6f, 0}, {-0.2f, -0.7f, 0}, {0, 0, 0}, {-0.4f, 0.7f, 0}, {-0.95f, 0.2f, 0}}));
    auto quad = scenetest::polygonOf(pool.ring({{0.1f, -0.5f, 0}, {0.8f, -0.6f, 0}, {0.9f, 0.4f, 0}, {0.2f, 0.6f, 0}}));
    // Normals leaning different ways, so that smooth shading varies across each polygon.
    const BtPoint leans[] = {{0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {0, 0, 1}, {-0.6f, 0, 0.8f}, {0, -0.6f, 0.8f}};
    for (int i = 0; i < 5; ++i) pentagon->vertices[i]->setNormal(leans[i]);
    for (int i = 0; i < 4; ++i) quad->vertices[i]->setNormal(leans[4 - i]);
    light();
    glShadeModel(GL_SMOOTH);
    pentagon->drawSmooth();
    quad->drawSmooth();
    auto single = frame();
    clear();
    Arrays arrays({pentagon.get(), quad.get()});
    BagPolyGroupRenderElement group(0);
    BagPolygon* run[] = {pentagon.get(), quad.get()};
    group.build(arrays.map, run, 2);
    group.drawSmooth(false);
    auto batched = frame();
    int differing = 0, covered = 0;
    for (std::size_t i = 0; i < single.size(); i += 4) {
        covered += single[i] > 0 ? 1 : 0;
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(single[i + c] - batched[i + c]) > 2) ++differing;
    }
    EXPECT_GT(covered, 10000);
    EXPECT_EQ(differing, 0);

    // Flat: each triangle in its face normal, with the normal array off.
    clear();
    pentagon->drawFlat();
    quad->drawFlat();
    single = frame();
    clear();
    glDisableClientState(GL_NORMAL_ARRAY);
    group.drawFlat();
    batched = frame();
    differing = 0;
    for (std::size_t i = 0; i < single.size(); ++i)
        if (std::abs(single[i] - batched[i]) > 2) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(ElementDrawing, BoneColourAgainstMaterials) {
    auto material = [](float r, float g, float b) {
        auto m = std::make_unique<BagMaterial>();
        m->addDiffuseAttr();
        auto* d = static_cast<Ba_MatRGBAttr*>(m->findAttr(Ba_MatAttr::Diffuse));
        d->red = r, d->green = g, d->blue = b;
        m->compileDisplayList();
        return m;
    };
    auto own = material(0.1f, 0.1f, 0.1f);
    auto passed = material(0.2f, 0.4f, 0.6f);
    auto face = material(0.3f, 0.3f, 0.3f);
    BtArray<BagMaterial*> faces(6, face.get());
    BagBone bone(BtPoint(0, 0, 0), BtPoint(0, 0.5f, 0));
    bone.material = own.get();
    bone.rebuildGeometry();
    auto diffuseRed = [] {
        float d[4];
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, d);
        return d[0];
    };
    auto currentRed = [] {
        float c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        return c[0];
    };
    struct Case {
        const char* name;
        bool colour;
        BagMaterial* passed;
        const BtArray<BagMaterial*>* faces;
        BagMaterial* current;  // the material applied last
        float diffuseRed;      // -1: not looked at
    };
    const Case cases[] = {
        {"colour alone", true, nullptr, nullptr, nullptr, -1},
        {"colour after the passed material", true, passed.get(), &faces, nullptr, 0.2f},
        {"passed material", false, passed.get(), &faces, passed.get(), 0.2f},
        {"face materials", false, nullptr, &faces, face.get(), 0.3f},
        {"own material", false, nullptr, nullptr, own.get(), 0.1f},
    };
    for (const Case& c : cases) {
        BagMaterial::releaseCurrent();
        if (c.colour)
            bone.colour.set(0x0000ff);
        else
            bone.colour.setNull();
        glColor4f(0, 0, 0, 1);
        bone.draw(c.faces, c.passed);
        EXPECT_EQ(BagMaterial::current, c.current) << c.name;
        if (c.colour) {
            EXPECT_EQ(currentRed(), 1.0f) << c.name;
        }
        if (c.diffuseRed >= 0) {
            EXPECT_NEAR(diffuseRed(), c.diffuseRed, 1e-6f) << c.name;
        }
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY)) << c.name;
    }
    // The bone's own draw calls: smooth is flat, outline keeps the polygon mode outside.
    BagMaterial::releaseCurrent();
    bone.colour.setNull();
    bone.drawOutline();
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(BagMaterial::current, own.get());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    own->deleteDisplayList();
    passed->deleteDisplayList();
    face->deleteDisplayList();
}

TEST_F(ElementDrawing, BonePixels) {
    BagBone bone(BtPoint(0, -0.5f, 0), BtPoint(0, 0.5f, 0));
    bone.rebuildGeometry();
    bone.colour.set(0x00ff00);
    bone.drawSmooth();
    EXPECT_EQ(at(0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(0.3f, 0), (Pixel{0, 0, 0, 0}));
}

// The triangle count is public beside the bone's index array: raised by hand, drawing
// still shows the prism and reads no index that was not built.
TEST_F(ElementDrawing, BoneWithItsTriangleCountRaisedByHand) {
    for (int extra : {1, 1000, 1 << 20}) {
        SCOPED_TRACE(extra);
        clear();
        BagBone bone(BtPoint(0, -0.5f, 0), BtPoint(0, 0.5f, 0));
        bone.rebuildGeometry();
        bone.colour.set(0x00ff00);
        bone.arrays.triangleCount += extra;
        bone.drawSmooth();
        EXPECT_EQ(at(0, 0), (Pixel{0, 255, 0, 255}));
        EXPECT_EQ(at(0.3f, 0), (Pixel{0, 0, 0, 0}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ElementDrawing, LineWidthIsSetBySmoothDrawingOnly) {
    VertexPool pool;
    BagLine line;
    line.setVertices(scenetest::toArray(pool.ring({{-0.5f, 0, 0}, {0.5f, 0, 0}})));
    line.width = 5;
    float width = 0;
    line.drawFlat();
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    line.drawOutline();
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    line.drawSmooth();
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 5.0f);
    EXPECT_EQ(at(0, 2.0f / BgTestGLContext::kHeight)[0], 255);  // two pixels off the line's centre
    BagLine copy(line);
    EXPECT_EQ(copy.width, 1);
    EXPECT_EQ(copy.vertexCount(), 2);
}

}  // namespace

// A billboard drawn by a caller deep in the matrix stack (beyond GL's own modelview stack) or
// with the projection as the current matrix mode: it faces the viewer, and the caller's
// matrices, mode and push depths are as they were.
TEST_F(ElementDrawing, BillboardUnderTheCallersMatrixState) {
    struct Case {
        const char* name;
        int pushes;
        int mode;  // the caller's current matrix mode
    } cases[] = {{"deep stack", 40, 0}, {"projection current", 0, 1}, {"both", 40, 1}};
    VertexPool pool;
    BagTexturedPolygon polygon(
        *scenetest::polygonOf(pool.ring({{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-0.3f, 0.3f, 0}})));
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    polygon.setTextureCoords(coords, 4);
    polygon.billboard = 1;
    glColor3f(1, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        BgSetMatrixMode(0);
        glLoadIdentity();
        glRotatef(90, 0, 1, 0);  // the polygon is seen edge-on
        for (int i = 0; i < c.pushes; ++i) BgPushMatrix();
        BgSetMatrixMode(c.mode);
        float modelview[16], projection[16], after[16];
        BgGetModelviewMatrix(modelview);
        BgGetProjectionMatrix(projection);
        polygon.drawSmooth();
        EXPECT_EQ(at(0.2f, 0.1f)[0], 255);
        EXPECT_EQ(BgGetMatrixMode(), c.mode);
        BgGetModelviewMatrix(after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], modelview[i]) << i;
        BgGetProjectionMatrix(after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], projection[i]) << i;
        EXPECT_EQ(BgGetPushDepth(0), c.pushes);
        EXPECT_EQ(BgGetPushDepth(1), 0);
        BgSetMatrixMode(0);
        for (int i = 0; i < c.pushes; ++i) BgPopMatrix();
        glLoadIdentity();
    }
}
