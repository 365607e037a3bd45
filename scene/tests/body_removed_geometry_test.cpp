// What a scene body keeps about its geometry after parts of it are deleted or replaced:
// render entries and shadow data never name a freed element, converted elements take the
// old ones' places in the pass lists, and the weld shares the vertices that wait in the
// body's vertex set. Also the ranges of effect evaluation, a null material override and a
// rest frame asked for a body without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "modeldata/polygon.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "scene/body.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/render_element.h"
#include "scene/tests/gl_drawing_support.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"

namespace body_removed_geometry {

// New body vertices at the points, in order.
BtArray<BagVertex*> bodyVertices(BagBody& body, std::initializer_list<BtPoint> points) {
    BtArray<BagVertex*> ring;
    for (const BtPoint& p : points) {
        auto* v = new BagVertex();
        v->set(p.x, p.y, p.z);
        body.vertices.append(v);
        ring.append(v);
    }
    return ring;
}

BagPolygon* addTriangle(BagBody& body, float x, BagMaterial* material, bool withEffect) {
    BtArray<BagVertex*> ring = bodyVertices(body, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    if (withEffect) ring.data[0]->addEffect(new BagVertexFlexEffect(0.5f));
    auto* p = new BagPolygon();
    p->setVertices(ring);
    p->material = material;
    body.addElement(p);
    return p;
}

BagTMesh* addStrip(BagBody& body, float x, BagMaterial* material) {
    BtArray<BagVertex*> list = bodyVertices(body, {{x, 0, 1}, {x + 1, 0, 1}, {x, 1, 1}, {x + 1, 1, 1}});
    auto* m = new BagTMesh();
    m->setVertices(list, BtArray<int>());
    m->material = material;
    body.addElement(m);
    return m;
}

// Whether some render entry of the body names the element (drawn by itself or as a strip).
bool entryNames(const BagBody& body, const Bag_BodyElement* e) {
    for (int i = 0; i < body.renderElements.count; ++i) {
        const BagRenderEntry& r = body.renderElements.data[i];
        if (r.element() == e) return true;
        if (const Bag_BodyRenderElement* b = r.batch()) {
            if (b->kind == Bag_BodyRenderElement::Basic && static_cast<const BagBasicRenderElement*>(b)->element == e)
                return true;
            if (b->kind == Bag_BodyRenderElement::TMesh &&
                static_cast<const Bag_BodyElement*>(static_cast<const BagTMeshRenderElement*>(b)->mesh) == e)
                return true;
        }
    }
    return false;
}

bool listHolds(const BtArray<Bag_BodyElement*>& list, const Bag_BodyElement* e) {
    for (int i = 0; i < list.count; ++i)
        if (list.data[i] == e) return true;
    return false;
}

// A body with a plain polygon (batched), a polygon with a skin weight (drawn by itself) and a
// strip, classified and batched, with shadow data built.
struct BatchedBody {
    BagMaterial material;
    BagBody body;
    BagPolygon* plain;
    BagPolygon* skinned;
    BagTMesh* strip;

    BatchedBody() {
        body.bodyId = 1;
        plain = addTriangle(body, 0, &material, false);
        skinned = addTriangle(body, 2, &material, true);
        strip = addStrip(body, 4, &material);
        body.rebuildEffectVertices();
        body.recomputeNormals();
        body.classifyElements();
        body.buildShadows();
    }
};

TEST(BodyRemovedGeometry, NoRenderEntryOrShadowNamesADeletedElement) {
    struct Case {
        const char* name;
        // Deletes or replaces elements of the body; returns the elements deleted.
        std::vector<const Bag_BodyElement*> (*remove)(BatchedBody&);
    };
    const Case cases[] = {
        {"removeElement of the skinned polygon",
         [](BatchedBody& b) -> std::vector<const Bag_BodyElement*> {
             EXPECT_TRUE(b.body.removeElement(b.skinned));
             return {b.skinned};
         }},
        {"removeElement of the strip",
         [](BatchedBody& b) -> std::vector<const Bag_BodyElement*> {
             EXPECT_TRUE(b.body.removeElement(b.strip));
             return {b.strip};
         }},
        {"removeElements of both",
         [](BatchedBody& b) -> std::vector<const Bag_BodyElement*> {
             BtArray<Bag_BodyElement*> list;
             list.append(b.skinned);
             list.append(b.strip);
             b.body.removeElements(list);
             return {b.skinned, b.strip};
         }},
        {"convertToTextured of the skinned polygon",
         [](BatchedBody& b) -> std::vector<const Bag_BodyElement*> {
             b.body.convertToTextured(1);
             return {b.skinned};
         }},
        {"convertToTextured of the strip",
         [](BatchedBody& b) -> std::vector<const Bag_BodyElement*> {
             b.body.convertToTextured(2);
             return {b.strip};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchedBody b;
        ASSERT_TRUE(entryNames(b.body, b.skinned));
        ASSERT_TRUE(entryNames(b.body, b.strip));
        ASSERT_NE(b.body.shadows, nullptr);
        const std::vector<const Bag_BodyElement*> gone = c.remove(b);
        for (const Bag_BodyElement* e : gone) {
            EXPECT_FALSE(entryNames(b.body, e));
            EXPECT_FALSE(listHolds(b.body.opaqueElements, e));
            EXPECT_FALSE(listHolds(b.body.transparentElements, e));
        }
        // The shadow data pointed into the deleted element: it goes until built again.
        EXPECT_EQ(b.body.shadows, nullptr);
        // The rebuild the caller makes brings every remaining element back into the batches.
        b.body.classifyElements();
        EXPECT_EQ(b.body.opaqueElements.count, b.body.usedElementCount);
    }
}

TEST(BodyRemovedGeometry, ConvertedElementTakesTheOldPlaceInThePassLists) {
    BatchedBody b;
    Bag_BodyElement* made = b.body.convertToTextured(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, Bag_BodyElement::TexturedPolygon);
    EXPECT_TRUE(listHolds(b.body.opaqueElements, made));
    EXPECT_EQ(b.body.opaqueElements.count, 3);
}

TEST(BodyRemovedGeometry, WeldTakesTheShadowDataWithTheDuplicates) {
    BagBody body;
    body.bodyId = 1;
    addTriangle(body, 0, nullptr, false);
    addTriangle(body, 0, nullptr, false);
    body.recomputeNormals();
    body.buildShadows();
    body.weldCoincidentVertices();
    EXPECT_EQ(body.vertices.count, 3);
    EXPECT_EQ(body.shadows, nullptr);
}

class BodyRemovedGeometryDrawing : public scenetest::GLDrawingTest {};

TEST_F(BodyRemovedGeometryDrawing, DrawAfterRemovalBeforeTheRefreshReadsNothingFreed) {
    BatchedBody b;
    b.body.drawElements = true;
    ASSERT_TRUE(b.body.removeElement(b.skinned));
    ASSERT_TRUE(b.body.removeElement(b.strip));
    b.body.drawSingle();  // valgrind: no read of the deleted elements
    b.body.drawElements = true;
    b.body.refreshGeometry();
    b.body.drawSingle();
    SUCCEED();
}

TEST(BodyRemovedGeometry, WeldSharesTheVerticesWaitingInTheVertexSet) {
    BagBody body;
    body.bodyId = 2;
    body.storedParentId = 1;
    addTriangle(body, 0, nullptr, false);
    // A second polygon through the factory: its vertices wait in the body's vertex set.
    BaPolygon p;
    p.numVertices = 3;
    p.vertices.setCount(3);
    p.vertices.data[0].set(0, 0, 0);
    p.vertices.data[1].set(1, 0, 0);
    p.vertices.data[2].set(0, 0, 1);
    const BtArray<BagSliderGroup*> groups;
    BagPolygon* made = body.createPolygon(p, nullptr, groups);
    made->vertices[0]->addEffect(new BagVertexFlexEffect(1.0f));
    ASSERT_EQ(body.vertexSet.count, 3);

    body.weldCoincidentVertices();
    body.commitVertexSet();  // nothing waits any more: commits nothing a second time

    EXPECT_EQ(body.vertexSet.count, 0);
    ASSERT_EQ(body.vertices.count, 4);
    for (int i = 0; i < body.usedElementCount; ++i) {
        const auto* e = static_cast<const Bag_VertexListElement*>(body.elements.data[i]);
        for (int k = 0; k < e->vertexCount(); ++k) {
            bool held = false;
            for (int j = 0; j < body.vertices.count; ++j) held = held || body.vertices.data[j] == e->vertices[k];
            EXPECT_TRUE(held) << "element " << i << " corner " << k;
        }
    }
    // The shared origin averages the two weights (1 and none): 0.5 towards the parent.
    const BagVertex* origin = body.elements.data[0] ? static_cast<BagPolygon*>(body.elements.data[0])->vertices[0]
                                                     : nullptr;
    ASSERT_NE(origin, nullptr);
    ASSERT_EQ(origin->effects.count, 1);
    EXPECT_FLOAT_EQ(static_cast<const BagVertexFlexEffect*>(origin->effects.data[0])->weight, 0.5f);
    EXPECT_EQ(body.effectVertices.count, 1);
}

// Two factory-made triangles meeting along a seam whose vertices differ in skin weight:
// the factories keep both vertices of each seam position (they share by position and
// effects), and a weld right after them leaves one vertex per position with the averaged
// weight, as it does after a commit.
TEST(BodyRemovedGeometry, WeldRightAfterTheFactoriesMergesSeamsOfOtherWeights) {
    auto triangle = [](float seamWeight, float x) {
        BaPolygon p;
        p.numVertices = 3;
        p.vertices.setCount(3);
        p.vertices.data[0].set(0, 0, 0);
        p.vertices.data[1].set(0, 1, 0);
        p.vertices.data[2].set(x, 0, 0);
        for (int i = 0; i < 2; ++i) p.vertices.data[i].addEffect(new BaVertexFlexEffect(seamWeight));
        return p;
    };
    std::vector<BagVertex*> welded[2];
    std::vector<float> weights[2];
    for (int commitFirst = 0; commitFirst < 2; ++commitFirst) {
        SCOPED_TRACE(commitFirst ? "committed first" : "right after the factories");
        BagBody body;
        body.bodyId = 2;
        body.storedParentId = 1;
        const BtArray<BagSliderGroup*> groups;
        body.createPolygon(triangle(1.0f, 1), nullptr, groups);
        body.createPolygon(triangle(0.5f, -1), nullptr, groups);
        ASSERT_EQ(body.vertexSet.count, 6);  // the seam kept twice: the weights differ
        if (commitFirst) body.commitVertexSet();
        body.weldCoincidentVertices();
        EXPECT_EQ(body.vertexSet.count, 0);
        ASSERT_EQ(body.vertices.count, 4);
        for (int i = 0; i < body.vertices.count; ++i) {
            const BagVertex* v = body.vertices.data[i];
            for (int j = 0; j < i; ++j) EXPECT_NE(body.vertices.data[j], v);
            float w = 0.0f;
            for (int k = 0; k < v->effects.count; ++k)
                if (v->effects.data[k]->kind == Ba_VertexEffect::Flex)
                    w += static_cast<const BagVertexFlexEffect*>(v->effects.data[k])->weight;
            weights[commitFirst].push_back(w);
        }
        for (int i = 0; i < body.usedElementCount; ++i) {
            const auto* e = static_cast<const Bag_VertexListElement*>(body.elements.data[i]);
            for (int k = 0; k < e->vertexCount(); ++k) {
                bool held = false;
                for (int j = 0; j < body.vertices.count; ++j) held = held || body.vertices.data[j] == e->vertices[k];
                EXPECT_TRUE(held) << "element " << i << " corner " << k;
            }
        }
        EXPECT_EQ(body.effectVertices.count, 2);
    }
    EXPECT_EQ(weights[0], weights[1]);
    EXPECT_EQ(std::count(weights[0].begin(), weights[0].end(), 0.75f), 2);
}

// Moving the waiting vertices keeps the vertex set sorted: a factory called afterwards
// shares a moved vertex's place, and the commit lists the vertices in ascending order.
// A transform that puts two vertices in one place shares them as the factories do.
TEST(BodyRemovedGeometry, MovedVertexSetStaysSorted) {
    auto polygon = [](std::initializer_list<BtPoint> corners) {
        BaPolygon p;
        p.numVertices = static_cast<int>(corners.size());
        p.vertices.setCount(p.numVertices);
        int i = 0;
        for (const BtPoint& c : corners) p.vertices.data[i++].set(c.x, c.y, c.z);
        return p;
    };
    BtCoordSystem turn;  // a half turn about y: the z order reverses
    turn.setDiagonal(1.0f);
    turn.rotateLocalY(3.14159265f);
    turn.setOrigin(BtPoint(0, 0, 0));
    BtCoordSystem flatten;  // onto the plane z = 0: the first and third corners meet
    flatten.setDiagonal(1.0f);
    flatten.m[2][2] = 0.0f;
    struct Case {
        const char* name;
        const BtCoordSystem* m;
        int vertices;  // after the second polygon and the commit
    };
    const Case cases[] = {{"turned", &turn, 5}, {"flattened", &flatten, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BagBody body;
        body.bodyId = 1;
        const BtArray<BagSliderGroup*> groups;
        BagPolygon* first = body.createPolygon(polygon({{0, 0, 1}, {1, 0, 2}, {0, 0, 3}, {1, 1, 1}}), nullptr, groups);
        ASSERT_NE(first, nullptr);
        body.transformVertexSet(*c.m);
        // A triangle through two moved corners, (0, 0, 1) and (1, 0, 2) where m put them.
        BtPoint a, b;
        BtTransformPoint(&a, BtPoint(0, 0, 1), *c.m);
        BtTransformPoint(&b, BtPoint(1, 0, 2), *c.m);
        BagPolygon* second = body.createPolygon(polygon({a, b, {5, 5, 5}}), nullptr, groups);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->vertices[0], first->vertices[0]);
        EXPECT_EQ(second->vertices[1], first->vertices[1]);
        body.commitVertexSet();
        ASSERT_EQ(body.vertices.count, c.vertices);
        for (int i = 1; i < body.vertices.count; ++i)
            EXPECT_LT(BagCompareVertexPositions(body.vertices.data[i - 1], body.vertices.data[i]), 0) << i;
        for (int i = 0; i < body.usedElementCount; ++i) {
            const auto* e = static_cast<const Bag_VertexListElement*>(body.elements.data[i]);
            for (int k = 0; k < e->vertexCount(); ++k) {
                bool held = false;
                for (int j = 0; j < body.vertices.count; ++j) held = held || body.vertices.data[j] == e->vertices[k];
                EXPECT_TRUE(held) << "element " << i << " corner " << k;
            }
        }
    }
}

// A weld of a posed body merges by rest position and keeps the rest state: the pose held
// at the time does not become the rest shape.
TEST(BodyRemovedGeometry, WeldOfAPosedBodyKeepsItsRestShape) {
    BagBody body;
    body.bodyId = 2;
    body.storedParentId = 1;
    addTriangle(body, 0, nullptr, true);  // corner (0, 0, 0) weighted 0.5 to the parent
    addTriangle(body, 0, nullptr, false);
    body.commitVertexSet();
    body.rebuildEffectVertices();
    BtCoordSystem moved;
    moved.setDiagonal(1.0f);
    moved.setOrigin(BtPoint(-0.5f, 0, 0));
    body.applyVertexEffects(&moved);  // the weighted corner posed to (0.25, 0, 0)
    ASSERT_FLOAT_EQ(body.effectVertices.data[0].vertex->x, 0.25f);
    body.weldCoincidentVertices();
    ASSERT_EQ(body.vertices.count, 3);
    body.resetEffectVertices();
    std::vector<BtPoint> rest;
    for (int i = 0; i < body.vertices.count; ++i) rest.push_back(*body.vertices.data[i]);
    std::sort(rest.begin(), rest.end(), [](const BtPoint& a, const BtPoint& b) { return a.x + 2 * a.y < b.x + 2 * b.y; });
    const BtPoint want[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(rest[static_cast<size_t>(i)].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(rest[static_cast<size_t>(i)].y, want[i].y) << i;
    }
}

TEST(BodyRemovedGeometry, EffectRangesEndAtTheRecords) {
    // Two records, each with a flex weight 1; the frame's origin at (5, 0, 0) moves an
    // evaluated record by -5 in x.
    struct Case {
        int start, count;
        bool first, second;  // which records the range covers
    };
    const Case cases[] = {
        {0, INT_MAX, true, true},   {1, INT_MAX, false, true}, {-1, 2, true, false},
        {INT_MAX, INT_MAX, false, false}, {-5, INT_MAX, true, true}, {INT_MIN, INT_MIN, false, false},
        {0, 1, true, false},        {1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        BagBody body;
        body.bodyId = 1;
        BtArray<BagVertex*> v = bodyVertices(body, {{1, 0, 0}, {2, 0, 0}});
        for (int i = 0; i < 2; ++i) v.data[i]->addEffect(new BagVertexFlexEffect(1.0f));
        body.rebuildEffectVertices();
        BtCoordSystem frame;
        frame.setDiagonal(1.0f);
        frame.m[3][0] = 5.0f;

        body.applyVertexEffects(c.start, c.count, &frame);
        EXPECT_FLOAT_EQ(v.data[0]->x, c.first ? -4.0f : 1.0f);
        EXPECT_FLOAT_EQ(v.data[1]->x, c.second ? -3.0f : 2.0f);

        body.applyVertexEffects(&frame);
        body.resetEffectVertices(c.start, c.count);
        EXPECT_FLOAT_EQ(v.data[0]->x, c.first ? 1.0f : -4.0f);
        EXPECT_FLOAT_EQ(v.data[1]->x, c.second ? 2.0f : -3.0f);
    }
}

TEST(BodyRemovedGeometry, NullMaterialOverrideClearsTheOverride) {
    BagBody body;
    body.bodyId = 1;
    BagMaterial own;
    BagMaterial glass;
    glass.transparent = true;
    glass.setAlphaOverride(0.5f);
    addTriangle(body, 0, &own, false);
    body.addBone(BagBone());
    body.classifyElements();
    body.setMaterialOverride(&glass, true, false);
    ASSERT_EQ(body.transparentElements.count, 1);

    body.setMaterialOverride(nullptr, true, false);
    EXPECT_EQ(body.overrideMaterial, nullptr);
    EXPECT_EQ(body.bones.data[0].overrideMaterial, nullptr);
    EXPECT_EQ(body.transparentElements.count, 0);
    EXPECT_EQ(body.opaqueElements.count, 1);
}

TEST(BodyRemovedGeometry, RestFrameOfABodyOutsideTheFramesLeavesThePoint) {
    BtArray<BtCoordSystem> frames(2);
    for (int i = 0; i < frames.count; ++i) frames.data[i].setDiagonal(1.0f);
    frames.data[1].m[3][0] = 10.0f;
    struct Case {
        int id;
        float x;
    };
    const Case cases[] = {{1, 11.0f}, {0, 1.0f}, {2, 1.0f}, {5, 1.0f}, {-1, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BagBody body;
        body.bodyId = c.id;
        BtPoint p(1, 2, 3);
        BagModel::transformByRestFrame(p, frames, &body);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, 2.0f);
    }
}

}  // namespace body_removed_geometry
