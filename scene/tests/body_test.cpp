// Scene bodies without GL: defaults and queries, frames of the tree, geometry from a
// description (checked indices, shared vertices, skin weights), effect evaluation, the weld,
// normals and bounds, removal, batches and grouping, transparency of texels, and long chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl/image_file.h"
#include "gl/texture_2d.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_vertices.h"
#include "scene/body.h"
#include "scene/body_effects.h"
#include "scene/body_geometry.h"
#include "scene/body_hierarchy.h"
#include "scene/body_render.h"
#include "scene/line.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/render_element.h"
#include "scene/shadow_data.h"
#include "scene/slider_group.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "toolkit/message_list.h"
#include "toolkit/polygon_geometry.h"

namespace {

// Sets every diagonal entry of a default-constructed system to 1. The other frame helpers start
// from this, so they only change the entries they name.
BtCoordSystem identity() {
    BtCoordSystem m;
    m.setDiagonal(1.0f);
    return m;
}

// The origin lands in row 3 of m. Later tests read it from there directly, as in
// restGlobal.m[3][1] for the long chain.
BtCoordSystem translation(float x, float y, float z) {
    BtCoordSystem m = identity();
    m.setOrigin(BtPoint(x, y, z));
    return m;
}

// A frame turned about z by 90 degrees and moved.
BtCoordSystem turned(float x, float y, float z) {
    BtCoordSystem m = identity();
    // Rows hold the images of the axes: x goes to (0, 1, 0) and y to (-1, 0, 0). Rows 2 and 3 stay
    // as identity gave them until the origin is set.
    m.m[0][0] = 0, m.m[0][1] = 1;
    m.m[1][0] = -1, m.m[1][1] = 0;
    m.setOrigin(BtPoint(x, y, z));
    return m;
}

// Compares all sixteen entries with a tolerance of 1e-5. On failure it prints the row and column,
// so a single wrong entry can be found in a product.
void expectNear(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5) << r << "," << c;
}

// Checks each coordinate within 1e-5. Normals are checked with it too, since they are points with
// the same x, y, z members.
void expectPoint(const BtPoint& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5);
    EXPECT_NEAR(p.y, y, 1e-5);
    EXPECT_NEAR(p.z, z, 1e-5);
}

// Bodies owned by the test, linked as the model links them.
struct Tree : BagBodyOwner {
    // Each body sits behind its own unique_ptr, so the raw pointers handed out by add stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<BagBody>> bodies;

    // Links a child in all three ways the model does: the parent pointer, the stored parent id and
    // the parent's children list. Tests that build loops by hand set only the pointer.
    BagBody* add(int id, const char* name, BagBody* parent = nullptr) {
        bodies.push_back(std::make_unique<BagBody>());
        BagBody* b = bodies.back().get();
        b->bodyId = id;
        b->bodyName = name;
        b->owner = this;
        if (parent) {
            b->parentBody = parent;
            b->storedParentId = parent->id();
            parent->children.append(b);
        }
        return b;
    }
    // Called by the bodies through their owner. Flex2 effects and the frame walks use it to find
    // another body by id.
    BagBody* bodyWithId(int id) const override {
        for (const auto& b : bodies)
            if (b->id() == id) return b.get();
        return nullptr;
    }
};

// A polygon of new body vertices at the points, added to the body.
// New vertices of the body at the points, in order.
template <class Points>
BtArray<BagVertex*> newVertices(BagBody& body, const Points& points) {
    // Templated on the container so both initializer lists and vectors of points work. The
    // vertices go onto the body's vertex list and into the returned ring in the same order, which
    // is the polygon's corner order.
    BtArray<BagVertex*> ring;
    for (const BtPoint& p : points) {
        auto* v = new BagVertex();
        v->set(p.x, p.y, p.z);
        body.vertices.append(v);
        ring.append(v);
    }
    return ring;
}

// With the default null material the polygon counts as an element without material.
// MaterialsCollectedAndDominant and the grouping tests rely on that.
BagPolygon* addPolygon(BagBody& body, std::initializer_list<BtPoint> points, BagMaterial* material = nullptr) {
    BtArray<BagVertex*> ring = newVertices(body, points);
    auto* polygon = new BagPolygon();
    polygon->setVertices(ring);
    polygon->material = material;
    body.addElement(polygon);
    return polygon;
}

// Takes the head of the global list as the newest message, and an empty string when there is none.
// Tests compare it with the exact text the readers emit.
std::string newestMessage() {
    return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : "";
}

// Clears the global message list before and after each test. A message left by one test can then
// never satisfy a message check in another.
class SceneBody : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// ---------------------------------------------------------------- the body

TEST_F(SceneBody, DefaultsAndGenericBody) {
    Tree t;
    BagBody fresh;
    // A fresh body has no id or parent (both -1), no children, scale 1 and bounds not yet valid.
    EXPECT_EQ(fresh.id(), -1);
    EXPECT_EQ(fresh.parentId(), -1);
    EXPECT_EQ(fresh.childCount(), 0);
    EXPECT_EQ(fresh.scale(), 1.0f);
    EXPECT_FALSE(fresh.boundsValid);
    EXPECT_EQ(fresh.kind, Bag_ModelComponent::BodyKind);
    // With nothing set, the base system reads back as the identity.
    BtCoordSystem base;
    fresh.baseCoordSystem(base);
    expectNear(base, identity());

    BagBody* root = t.add(4, "root");
    BagBody* arm = t.add(5, "arm", root);
    arm->storedParentId = 99;  // the pointer wins
    // parentId() follows the parentBody pointer, so the 99 written into storedParentId is not what
    // it reports.
    EXPECT_EQ(arm->parentId(), 4);
    // hasChild looks only at direct children's ids. The root's own id 4 is therefore not a child
    // of itself.
    EXPECT_TRUE(root->hasChild(5));
    EXPECT_FALSE(root->hasChild(4));
    // findDescendant returns the body with that id below the root, or nullptr when none exists.
    EXPECT_EQ(root->findDescendant(5), arm);
    EXPECT_EQ(root->findDescendant(6), nullptr);
}

TEST_F(SceneBody, PrintBounds) {
    BagBody b;
    b.bodyName = "arm";
    b.bodyId = 3;
    b.minX = 0, b.maxX = 1, b.minY = 2, b.maxY = 3, b.minZ = 4, b.maxZ = 5;
    b.boundsValid = true;
    std::ostringstream out;
    b.printBounds(out);
    // The bounds print as axis pairs (min then max for x, then y, then z), not as a min triple
    // followed by a max triple.
    EXPECT_EQ(out.str(), "arm (3): 0 1, 2 3, 4 5\n");
}

TEST_F(SceneBody, MaterialsCollectedAndDominant) {
    BagMaterial a, b;
    BagBody body;
    BagBone bone;
    bone.material = &b;
    // The bone carries material b before any polygon is added, so b is the first material the
    // collection meets.
    body.bones.append(bone);
    addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, &b);
    addPolygon(body, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, &a);
    addPolygon(body, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, &b);
    addPolygon(body, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, &a);
    BtArray<BagMaterial*> list;
    // Each distinct material is listed once: b appears on the bone and two polygons, a on two
    // polygons, and the list has two entries.
    body.collectMaterials(list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.data[0], &b);  // the bone's place
    EXPECT_EQ(list.data[1], &a);
    body.updateDominantMaterial();
    EXPECT_EQ(body.dominantMaterial, &b);  // B, A, B, A: a tie goes to the first seen
    EXPECT_TRUE(body.usesMaterial(&a));
    // Starts at -1 so the later check can tell that the search wrote the element kind.
    int kind = -1;
    // All four polygons carry a material, so no element without one is found.
    EXPECT_FALSE(body.findElementWithoutMaterial(&kind));
    addPolygon(body, {{0, 0, 4}, {1, 0, 4}, {0, 1, 4}});
    // The fifth polygon has the default null material. The search finds it and reports its kind.
    EXPECT_TRUE(body.findElementWithoutMaterial(&kind));
    EXPECT_EQ(kind, Bag_BodyElement::Polygon);
    EXPECT_FALSE(body.elementsAreValid());  // an element without material
}

// ---------------------------------------------------------------- frames

TEST_F(SceneBody, GlobalSystemsParentFirstAndThroughLoops) {
    Tree t;
    // Body 0 is the reference system. The walk treats the global system of its children as if body
    // 0 contributed nothing (see GlobalSystemsThroughTheTree).
    BagBody* zero = t.add(0, "ReferenceSystemZero");
    BagBody* a = t.add(1, "a", zero);
    a->base = turned(1, 2, 3);
    // A body scale of 2 is applied as a local scale on a's base, so it shows in every system
    // computed below a.
    a->bodyScale = 2.0f;
    BagBody* b = t.add(2, "b", a);
    b->base = turned(0.5f, -1, 2);
    // Row 3 holds the origin, so this moves b's origin from y -1 to y 5 after turned() set it.
    b->base.m[3][1] = 5;

    // From the parent's system: a child of body 0 gets the walk's very numbers, a deeper
    // body the same product up to rounding.
    BtCoordSystem ga, gb, walked;
    BagBodyChildGlobalCoordSystem(a, BtCoordSystem::identity, ga);
    BagBodyGlobalCoordSystem(a, walked);
    // The comparison is exact, entry for entry. Passing identity as the parent of a child of body
    // 0 must reproduce the walk without even rounding differences.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ga.m[r][c], walked.m[r][c]) << r << c;
    BagBodyChildGlobalCoordSystem(b, ga, gb);
    BagBodyGlobalCoordSystem(b, walked);
    expectNear(gb, walked);

    // A loop of parents (c under d, d under e, e under d) ends once each body on it is taken.
    BagBody* c = t.add(3, "c");
    BagBody* d = t.add(4, "d");
    BagBody* e = t.add(5, "e");
    c->base = translation(1, 0, 0);
    d->base = translation(0, 2, 0);
    e->base = translation(0, 0, 3);
    // c hangs under d and d under e, while e points back at d. The walk must stop when it meets a
    // body it has already taken.
    c->parentBody = d;
    d->parentBody = e;
    e->parentBody = d;
    BagBodyGlobalCoordSystem(c, walked);
    // Each base on the loop enters once: c's (1, 0, 0), d's (0, 2, 0) and e's (0, 0, 3) sum to (1,
    // 2, 3).
    expectNear(walked, translation(1, 2, 3));
    e->parentBody = e;  // a body its own parent
    BagBodyGlobalCoordSystem(e, walked);
    // With e as its own parent, only its own base (0, 0, 3) enters.
    expectNear(walked, translation(0, 0, 3));
    // Removes the parent links made by hand, which were never entered in any children list.
    c->parentBody = d->parentBody = e->parentBody = nullptr;
}

TEST_F(SceneBody, GlobalSystemsThroughTheTree) {
    Tree t;
    BagBody* zero = t.add(0, "ReferenceSystemZero");
    zero->base = translation(100, 0, 0);  // never enters
    BagBody* a = t.add(1, "a", zero);
    a->base = turned(1, 2, 3);
    a->bodyScale = 2.0f;
    BagBody* b = t.add(2, "b", a);
    b->base = translation(0, 5, 0);

    BtCoordSystem out;
    BagBodyGlobalCoordSystem(zero, out);
    // Body 0's global system is the identity although its base is translation(100, 0, 0).
    expectNear(out, identity());
    BagBodyGlobalCoordSystem(a, out);
    BtCoordSystem expectA = a->base;
    expectA.scaleLocal(2, 2, 2);
    expectNear(out, expectA);  // diag(2)·B
    BagBodyGlobalCoordSystem(b, out);
    BtCoordSystem expectB;
    // The child's base comes first in the product, the parent's global second. The long chain test
    // shows the same order adding up translations.
    expectB.setProduct(b->base, expectA);
    expectNear(out, expectB);  // K·diag(2)·B

    // A detached body stops at its missing parent instead of following it.
    BagBody* lone = t.add(7, "lone");
    lone->base = translation(1, 1, 1);
    BagBodyGlobalCoordSystem(lone, out);
    // lone has no parent pointer, so its global system is only its own base.
    expectNear(out, lone->base);

    zero->base = identity();
    // updateGlobal walks from the root and stores each descendant's rest global. It must run
    // before reading restGlobal below.
    zero->updateGlobal();
    expectNear(b->restGlobal, expectB);
    // The owner was set by Tree::add. Lookups of other bodies by id depend on it.
    EXPECT_EQ(b->owner, &t);
    // The rest pose through the posed systems.
    zero->updatePoseGlobal(identity());
    a->updatePoseGlobal(identity());
    b->updatePoseGlobal(identity());
    expectNear(b->poseGlobal, b->restGlobal);
}

// The frame helpers handed, as their output, a system on the path they read: the result is
// the one a separate output gets.
TEST_F(SceneBody, FrameOutputsThatAreInputsGiveWhatASeparateOutputGets) {
    struct Case {
        // Labels the row in SCOPED_TRACE output.
        const char* name;
        // Writes the result into `out`, which the row may have aimed at a body's own system.
        void (*call)(BagBody* a, BagBody* h, BtCoordSystem& out);
        // Picks the system, owned by a body or the static parentGlobal, that the aliased run
        // passes as the output.
        BtCoordSystem& (*aliased)(BagBody* a, BagBody* h);
    };
    // Static so that the captureless lambdas below, stored as plain function pointers, can reach
    // it.
    static BtCoordSystem parentGlobal;
    const Case cases[] = {
        {"global into the body's base",
         [](BagBody*, BagBody* h, BtCoordSystem& out) { BagBodyGlobalCoordSystem(h, out); },
         [](BagBody*, BagBody* h) -> BtCoordSystem& { return h->base; }},
        {"global into the parent's base",
         [](BagBody*, BagBody* h, BtCoordSystem& out) { BagBodyGlobalCoordSystem(h, out); },
         [](BagBody* a, BagBody*) -> BtCoordSystem& { return a->base; }},
        {"child global into the parent's global",
         [](BagBody*, BagBody* h, BtCoordSystem& out) { BagBodyChildGlobalCoordSystem(h, parentGlobal, out); },
         [](BagBody*, BagBody*) -> BtCoordSystem& { return parentGlobal; }},
        {"child global into the body's base",
         [](BagBody*, BagBody* h, BtCoordSystem& out) { BagBodyChildGlobalCoordSystem(h, parentGlobal, out); },
         [](BagBody*, BagBody* h) -> BtCoordSystem& { return h->base; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtCoordSystem results[2];
        // A fresh tree for each run, so a base overwritten by the aliased run never feeds into the
        // separate run.
        for (int aliased = 0; aliased < 2; ++aliased) {
            Tree t;
            BagBody* zero = t.add(0, "ReferenceSystemZero");
            BagBody* a = t.add(1, "a", zero);
            a->base = turned(1, 2, 3);
            a->bodyScale = 1.5f;
            BagBody* h = t.add(2, "h", a);
            h->base = turned(0.5f, -1, 2);
            // Gives the x axis a z component and h a scale of 0.8. No entry of the result can then
            // come out right by symmetry if the output is written too early.
            h->base.m[0][2] = 0.3f;
            h->bodyScale = 0.8f;
            // Computes a's global as the parent input for the child-global cases. It is recomputed
            // in each run because one case overwrites it.
            BagBodyGlobalCoordSystem(a, parentGlobal);
            if (aliased) {
                BtCoordSystem& target = c.aliased(a, h);
                c.call(a, h, target);
                results[1] = target;
            } else {
                c.call(a, h, results[0]);
            }
        }
        // The aliased result must match the one written into a separate array, within rounding.
        expectNear(results[1], results[0]);
    }

    // The body operations that take a system of the body itself.
    Tree t;
    BagBody* zero = t.add(0, "ReferenceSystemZero");
    BagBody* a = t.add(1, "a", zero);
    a->base = turned(1, 2, 3);
    a->drawMatrix = turned(0, 1, 0);
    a->poseGlobal = turned(2, 0, 0);
    // Keeps the pose as it was, since the call below writes into the same field it reads.
    BtCoordSystem copy = a->poseGlobal;
    BtCoordSystem expected;
    expected.setProduct(copy, a->base);
    // With no parent the expected posed system is the old pose times a's base, as built in
    // expected above.
    a->parentBody = nullptr;
    // updatePoseGlobal returns the system it stored. Here that system is both its input and its
    // output.
    expectNear(a->updatePoseGlobal(a->poseGlobal), expected);
    copy = a->drawMatrix;
    // Applying drawMatrix to itself must give the square of its old value.
    expected.setProduct(copy, copy);
    a->applyReferenceMatrix(a->drawMatrix);
    expectNear(a->drawMatrix, expected);
    // applyReferenceMatrix writes the same product into base as into drawMatrix, as
    // ApplyReferenceMatrixIsDrawMatrixTimesM also checks.
    expectNear(a->base, expected);
}

TEST_F(SceneBody, TreeTestsAndPaths) {
    Tree t;
    BagBody* zero = t.add(0, "zero");
    BagBody* a = t.add(1, "a", zero);
    BagBody* b = t.add(2, "b", a);
    BagBody* c = t.add(3, "c", a);
    BagBody* other = t.add(9, "other");
    // b is a child of a, so b is a descendant of a and a an ancestor of b.
    EXPECT_TRUE(BagBodyIsDescendant(b, a));
    EXPECT_TRUE(BagBodyIsAncestor(a, b));
    // The check reports false for zero although zero is b's grandparent. The root path below still
    // starts at zero.
    EXPECT_FALSE(BagBodyIsDescendant(b, zero));
    // A body is not its own descendant.
    EXPECT_FALSE(BagBodyIsDescendant(b, b));
    EXPECT_FALSE(BagBodyIsDescendant(zero, a));
    BtArray<const BaGenericBody*> path;
    // The path runs from the root to the body itself, so b's path is zero, a, b.
    BagBodyRootPath(path, b);
    ASSERT_EQ(path.count, 3);
    EXPECT_EQ(path.data[0], zero);
    EXPECT_EQ(path.data[2], b);
    EXPECT_EQ(BagBodyCommonAncestor(b, c), a);
    // When one body is an ancestor of the other, that ancestor is the answer.
    EXPECT_EQ(BagBodyCommonAncestor(a, b), a);
    // b and other have no shared root, so there is no common ancestor.
    EXPECT_EQ(BagBodyCommonAncestor(b, other), nullptr);
    BtArray<const BaGenericBody*> list;
    list.append(b), list.append(c), list.append(a);
    const BaGenericBody* out = nullptr;
    // The list form also writes its answer into out.
    EXPECT_EQ(BagBodyCommonAncestorOfList(out, list), a);
    EXPECT_EQ(out, a);

    // The linked-list forms: the path replaces what the list held.
    BtList<const BaGenericBody*> linked;
    linked.append(other);
    // The list held other before the call; after it, the list holds only c's three-body path.
    BagBodyRootPath(linked, c);
    ASSERT_EQ(linked.count, 3);
    std::vector<const BaGenericBody*> walked;
    for (BtListIterator<const BaGenericBody*> it(linked); it; ++it) walked.push_back(*it);
    EXPECT_EQ(walked, (std::vector<const BaGenericBody*>{zero, a, c}));
    BtList<const BaGenericBody*> bodies;
    bodies.append(c), bodies.append(b);
    EXPECT_EQ(BagBodyCommonAncestorOfList(out, bodies), a);
    EXPECT_EQ(out, a);
    bodies.append(other);
    // Adding a body from another tree removes any common ancestor. out is reset to nullptr too.
    EXPECT_EQ(BagBodyCommonAncestorOfList(out, bodies), nullptr);
    EXPECT_EQ(out, nullptr);
    BtList<const BaGenericBody*> one;
    one.append(other);
    // A single-body list answers with that body.
    EXPECT_EQ(BagBodyCommonAncestorOfList(out, one), other);
    BtList<const BaGenericBody*> none;
    // An empty list gives nullptr.
    EXPECT_EQ(BagBodyCommonAncestorOfList(out, none), nullptr);
}

TEST_F(SceneBody, RemovingChildrenById) {
    Tree t;
    BagBody* p = t.add(1, "p");
    p->base = translation(5, 0, 0);
    BagBody* c1 = t.add(2, "c1", p);
    BagBody* keep = t.add(3, "keep", p);
    // c2 reuses id 2, so removal by id must take both children, not just the first match.
    BagBody* c2 = t.add(2, "c2", p);
    c1->base = translation(0, 1, 0);
    p->updateGlobal();
    // No child has id 8, so nothing changes.
    p->removeChildrenWithId(8);
    EXPECT_EQ(p->childCount(), 3);
    p->removeChildrenWithId(2);
    ASSERT_EQ(p->childCount(), 1);
    EXPECT_EQ(p->child(0), keep);
    // Each removed child loses its parent pointer, and parentId() reports -1 again.
    for (BagBody* gone : {c1, c2}) {
        EXPECT_EQ(gone->parent(), nullptr);
        EXPECT_EQ(gone->parentId(), -1);
    }
    // Before removal c1's rest global was translation(5, 1, 0), under p. After it, c1 stands alone
    // and its rest global is just its base, (0, 1, 0).
    expectNear(c1->restGlobal, c1->base);
}

TEST_F(SceneBody, ApplyReferenceMatrixIsDrawMatrixTimesM) {
    BagBody b;
    b.drawMatrix = turned(1, 0, 0);
    const BtCoordSystem m = translation(0, 3, 0);
    // The reference matrix multiplies drawMatrix from the right, and the result goes into base as
    // well.
    b.applyReferenceMatrix(m);
    BtCoordSystem expect;
    expect.setProduct(turned(1, 0, 0), m);
    expectNear(b.drawMatrix, expect);
    expectNear(b.base, expect);
}

// ---------------------------------------------------------------- geometry from a description

struct Description {
    // The vertex set the groups index into. It also holds the flex and blend effect records.
    BaMDVertices set;
    // Holds raw pointers to the groups in creation order; the build reads them in that order.
    BtDoubleLinkedList groups;
    BtDArray<BaTextureCoords> coords;
    // Keeps the groups alive, since the linked list does not own them.
    std::vector<std::unique_ptr<BaMDMaterialGroup>> owned;

    BaMDMaterialGroup& group(const char* material) {
        owned.push_back(std::make_unique<BaMDMaterialGroup>());
        owned.back()->material = material;
        groups.append(owned.back().get());
        return *owned.back();
    }
    // Coordinates are appended in order and indexed from 1 by the groups. Index 0 is rejected in
    // BadIndicesFailWithTheReadersMessages.
    void points(std::initializer_list<BtPoint> list) {
        for (const BtPoint& p : list) set.coordinates.append(p);
    }
};

// Copies the values into a vector because the index list's append takes a pointer and a count.
void append(BaMDIndexList<int>& list, std::initializer_list<int> values) {
    std::vector<int> v(values);
    list.append(v.data(), static_cast<int>(v.size()));
}

TEST_F(SceneBody, DescriptionPolygonsStripsAndLines) {
    Description d;
    d.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}});
    BagMaterial m;
    m.name = "m";
    BaMDMaterialGroup& g = d.group("m");
    append(g.polygons, {1, 2, 3, 4, 1});     // the closing repetition goes
    append(g.polygons, {1, 1, 1, 2, 2});     // two vertices left: dropped
    append(g.triangleStrips, {1, 2, 2, 3});  // a strip keeps its list
    // A two-index line from coordinate 1 to coordinate 5.
    append(g.lines, {1, 5});
    g.lineWidth = 3;
    // The bone is given no material of its own; after the build it carries the group's material.
    g.bones.append(BaMDBone{BtPoint(0, 0, 0), BtPoint(0, 1, 0)});
    BagBody body;
    BtArray<BagMaterial*> materials;
    materials.append(&m);
    // The arguments are the groups, vertex set, texture pairs, bodies, materials and slider
    // groups. Material "m" is found by name in the materials list.
    ASSERT_TRUE(body.buildFromDescription(d.groups, &d.set, d.coords, {}, materials, {}));
    // Three elements: the quad, the strip and the line. The second polygon, left with only two
    // distinct vertices, is gone.
    ASSERT_EQ(body.usedElementCount, 3);
    const auto* polygon = static_cast<BagPolygon*>(body.elements.data[0]);
    EXPECT_EQ(polygon->vertexCount(), 4);
    EXPECT_EQ(polygon->material, &m);
    const auto* strip = static_cast<BagTMesh*>(body.elements.data[1]);
    ASSERT_EQ(strip->kind, Bag_BodyElement::TMesh);
    EXPECT_EQ(strip->vertexCount(), 4);
    // The repeated index 2 in the strip maps to one shared vertex object, not two equal ones.
    EXPECT_EQ(strip->vertices[1], strip->vertices[2]);
    const auto* line = static_cast<BagLine*>(body.elements.data[2]);
    EXPECT_EQ(line->width, 3);
    // Within one group each coordinate becomes one vertex. Coordinates 1 to 4 are shared by the
    // quad and strip, and 5 comes from the line: five in all.
    EXPECT_EQ(body.vertices.count, 5);
    ASSERT_EQ(body.bones.count, 1);
    EXPECT_EQ(body.bones.data[0].material, &m);
}

TEST_F(SceneBody, RepeatedVerticesOfAList) {
    // The list a, b, b, b, c, a has a run of three b's and closes on its first vertex.
    BagVertex a, b, c;
    a.set(0, 0, 0), b.set(1, 0, 0), c.set(0, 1, 0);
    BtArray<BagVertex*> list;
    for (BagVertex* v : {&a, &b, &b, &b, &c, &a}) list.append(v);
    BtArray<BaTextureCoords> pairs;
    for (int i = 0; i < 6; ++i) pairs.append(BaTextureCoords(static_cast<float>(i), 0));
    // Runs collapse to their first entry and the closing repetition of a goes. The pairs follow
    // the same removals.
    EXPECT_TRUE(BagRemoveRepeatedVertices(list, &pairs));
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.data[2], &c);
    EXPECT_EQ(pairs.count, 3);
    // The surviving pairs are those of positions 0, 1 and 4, so the third pair's u is 4.
    EXPECT_EQ(pairs.data[2].u, 4.0f);
    BtArray<BagVertex*> empty;
    // An empty list, with no pair list to follow, gives false.
    EXPECT_FALSE(BagRemoveRepeatedVertices(empty, nullptr));
}

TEST_F(SceneBody, BadIndicesFailWithTheReadersMessages) {
    struct Case {
        const char* name;
        void (*fill)(BaMDMaterialGroup&);
        const char* message;
    };
    const Case cases[] = {
        {"polygon",
         [](BaMDMaterialGroup& g) {
             // Only three coordinates exist, so index 9 is out of range.
             append(g.polygons, {1, 2, 9});
         },
         "A POLYGON references a vertex (9) that does not exist."},
        {"strip",
         [](BaMDMaterialGroup& g) {
             // Indices start at 1, so 0 is out of range just as a large one is.
             append(g.triangleStrips, {0, 1, 2});
         },
         "A TRIANGLE_STRIP references a vertex (0) that does not exist."},
        {"line",
         [](BaMDMaterialGroup& g) {
             // Negative indices are rejected with the value as given.
             append(g.lines, {1, -4});
         },
         "A LINE references a vertex (-4) that does not exist."},
        {"textured vertex",
         [](BaMDMaterialGroup& g) {
             // Each entry is a vertex index followed by a texture-pair index. Vertex 7 is out of
             // range while pair 1 is valid.
             const BaMDTVertexIndex e[3] = {{1, 1}, {2, 1}, {7, 1}};
             g.texturedPolygons.append(e, 3);
         },
         "A TEXTURED_POLYGON references a vertex (7) that does not exist."},
        {"pair",
         [](BaMDMaterialGroup& g) {
             // Only one texture pair exists, so pair index 2 fails with the pair message instead
             // of a vertex message.
             const BaMDTVertexIndex e[3] = {{1, 1}, {2, 1}, {3, 2}};
             g.texturedTriangleStrips.append(e, 3);
         },
         "Invalid texture coordinate index."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        Description d;
        d.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        d.coords.append(BaTextureCoords(0, 0));
        // A valid group comes before the bad one. The checks below show that none of its geometry
        // survives the failed build.
        BaMDMaterialGroup& good = d.group("m");
        append(good.polygons, {1, 2, 3});
        c.fill(d.group("m"));
        BagBody body;
        // Message text and return value must both match what the model readers report.
        EXPECT_FALSE(body.buildFromDescription(d.groups, &d.set, d.coords, {}, {}, {}));
        EXPECT_EQ(newestMessage(), c.message);
        EXPECT_EQ(body.usedElementCount, 0);  // nothing built
        EXPECT_EQ(body.vertices.count, 0);
    }
    // Without a vertex set every index is out of range.
    BtGlobalMessages.clear();
    Description d;
    append(d.group("m").polygons, {1, 2, 3});
    BagBody body;
    // With no vertex set at all, the first index read, 1, is already out of range.
    EXPECT_FALSE(body.buildFromDescription(d.groups, nullptr, d.coords, {}, {}, {}));
    EXPECT_EQ(newestMessage(), "A POLYGON references a vertex (1) that does not exist.");
}

TEST_F(SceneBody, DescriptionEffectsPerGroup) {
    Tree t;
    BagBody* parent = t.add(1, "hip");
    BagBody* other = t.add(7, "chest");
    BagBody* body = t.add(2, "leg", parent);
    Description d;
    d.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    append(d.group("a").polygons, {1, 2, 3});
    append(d.group("b").polygons, {1, 3, 4});
    // Adds one flex record naming a body and a single (weight, coordinate index) pair.
    auto flex = [&](const char* name, int vertex, float weight) {
        BaMDFlexVEffects f;
        f.body = name;
        f.weights.append(BaMDFlexVEffects::Weight{weight, vertex});
        d.set.effects.addFlex(f);
    };
    flex("hip", 1, 0.5f);      // the parent: flex
    flex("chest", 2, 0.25f);   // another body: flex2
    flex("nobody", 3, 0.75f);  // no such body: flex
    flex("hip", 4, 0.0f);      // weight 0: nothing
    BaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderName = "smile";
    // A blend offset of (1, 0, 0) on coordinate 1, driven by slider "smile" of group "face".
    blend.vectors.append(BaMDBlendVEffects::Vector{BtPoint(1, 0, 0), 1});
    d.set.effects.addBlend(blend);
    BagSliderGroup face;
    face.name = "face";
    BtArray<BagSlider> sliders(1);
    sliders.data[0].name = "smile";
    // The group has a single slider named "smile", so a match must report index 0.
    face.setSliders(sliders);
    BtArray<BagSliderGroup*> groups;
    groups.append(&face);
    BtArray<BagBody*> bodies;
    // The bodies list lets the build resolve names: "hip" as leg's parent and "chest" as body 7.
    for (BagBody* b : {parent, other, body}) bodies.append(b);

    ASSERT_TRUE(body->buildFromDescription(d.groups, &d.set, d.coords, bodies, {}, groups));
    // Coordinate 1 is used by both groups: two vertices, each with its effects.
    ASSERT_EQ(body->vertices.count, 6);
    int atOrigin = 0;
    for (int i = 0; i < body->vertices.count; ++i) {
        BagVertex* v = body->vertices.data[i];
        if (*v == BtPoint(0, 0, 0)) {
            ++atOrigin;
            // The origin vertex gets the hip flex first and the blend second, in that order.
            ASSERT_EQ(v->effects.count, 2);
            EXPECT_EQ(v->effects.data[0]->kind, Ba_VertexEffect::Flex);
            EXPECT_EQ(v->effects.data[1]->kind, Ba_VertexEffect::Blend);
            const auto* b = static_cast<const BagVertexBlendEffect*>(v->effects.data[1]);
            EXPECT_EQ(b->group, &face);
            EXPECT_EQ(b->sliderIndex, 0);
        } else if (*v == BtPoint(1, 0, 0)) {
            ASSERT_EQ(v->effects.count, 1);
            ASSERT_EQ(v->effects.data[0]->kind, Ba_VertexEffect::Flex2);
            // A flex towards a non-parent body becomes a flex2 holding that body's id, 7 for
            // chest.
            EXPECT_EQ(static_cast<const BagVertexFlex2Effect*>(v->effects.data[0])->body, 7);
        } else if (*v == BtPoint(0, 1, 0)) {
            // An unknown body name, "nobody", still produces a plain flex.
            ASSERT_EQ(v->effects.count, 1);
            EXPECT_EQ(v->effects.data[0]->kind, Ba_VertexEffect::Flex);
        } else {
            // Coordinate 4 had only a weight of 0, which adds no effect.
            EXPECT_EQ(v->effects.count, 0);
        }
    }
    EXPECT_EQ(atOrigin, 2);
}

TEST_F(SceneBody, ElementListGrowsInSteps) {
    BagBody body;
    // 501 elements push the list past its first capacity.
    for (int i = 0; i < 501; ++i) body.addElement(new BagLine());
    // The storage grows in whole steps, here to 1000 slots for 501 elements.
    EXPECT_EQ(body.elements.count, 1000);
    EXPECT_EQ(body.usedElementCount, 501);
    // Slots past the used count are null.
    EXPECT_EQ(body.elements.data[501], nullptr);
}

// A body refuses an element it holds already (it would delete it twice); an element taken
// out of its list by hand may be added again. Run under the address sanitizer.
TEST_F(SceneBody, AnElementTheBodyHoldsIsRefused) {
    struct Case {
        const char* name;
        // Returns an element the body already holds, taken from its element list, a conversion or
        // its bone array.
        Bag_BodyElement* (*pick)(BagBody& body);
    };
    const Case cases[] = {
        {"first element", [](BagBody& b) { return b.elements.data[0]; }},
        {"last element", [](BagBody& b) { return b.elements.data[b.usedElementCount - 1]; }},
        {"converted element", [](BagBody& b) { return b.convertToTextured(1); }},
        {"bone of the bone list", [](BagBody& b) -> Bag_BodyElement* { return &b.bones.data[1]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        auto body = std::make_unique<BagBody>();
        body->bodyName = "hand";
        // Four triangles and then two bones, so the element list holds four polygons and the bone
        // array two bones.
        for (int i = 0; i < 4; ++i) addPolygon(*body, {{float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}});
        for (int i = 0; i < 2; ++i) body->addBone(BagBone(BtPoint(0, 0, 0), BtPoint(float(i) + 1, 0, 0)));
        Bag_BodyElement* held = c.pick(*body);
        // Adding an element the body already holds must leave the count at 4 and raise an error
        // message.
        body->addElement(held);
        EXPECT_EQ(body->usedElementCount, 4);
        EXPECT_EQ(newestMessage(), "Body \"hand\" already holds the element added to it.");
        EXPECT_TRUE(BtGlobalMessages.head()->isError());
        body.reset();  // each element deleted once
    }

    BtGlobalMessages.clear();
    BagBody body;
    BagPolygon* p = addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Clears the slot and count by hand, so the body no longer lists the polygon.
    body.elements.data[0] = nullptr;  // taken out by hand
    body.usedElementCount = 0;
    // The polygon is accepted again, with no message, once it is out of the list.
    body.addElement(p);
    EXPECT_EQ(body.usedElementCount, 1);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    // A copy is a new element.
    auto* copy = new BagPolygon(*p);
    body.addElement(copy);
    EXPECT_EQ(body.usedElementCount, 2);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(SceneBody, ConvertAndCommit) {
    BagBody body;
    addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Replaces element 0 with a textured polygon and returns the new element.
    Bag_BodyElement* made = body.convertToTextured(0);
    ASSERT_EQ(made->kind, Bag_BodyElement::TexturedPolygon);
    BtDArray<BaTextureCoords> pairs;
    // Collects one texture pair for each corner of the converted triangle: three.
    body.collectTextureCoords(pairs);
    EXPECT_EQ(pairs.count, 3);

    BagBody other;
    BagLine line;
    EXPECT_EQ(other.adoptElement(&line, 0, -1, nullptr), nullptr);  // lines are not copied
    EXPECT_EQ(other.usedElementCount, 0);
    // A textured polygon is copied into other; the plain line above was refused.
    Bag_BodyElement* copy = other.adoptElement(body.elements.data[0], 0, -1, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, Bag_BodyElement::TexturedPolygon);
    // The copy's vertices wait in the vertex set until the commit moves them onto the vertex list.
    other.commitVertexSet();
    ASSERT_EQ(other.vertices.count, 3);
    EXPECT_LE(other.vertices.data[0]->z, other.vertices.data[2]->z);
}

// The committed set follows the vertices already listed, in the set's order, and the effect
// vertices are those of the whole list with effects, in list order, resting where they are
// (NaN and -0 kept to the bit); a null entry of the list is passed over.
TEST_F(SceneBody, CommitListsEffectVerticesOfTheWholeList) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BagBody body;
    // Two vertices are already listed before the commit; the second carries an effect and a -0 and
    // NaN normal.
    BtArray<BagVertex*> listed = newVertices(body, std::vector<BtPoint>{{5, 0, 0}, {6, 0, 0}});
    listed.data[1]->addEffect(new BagVertexFlexEffect(0.5f));
    listed.data[1]->normal.set(-0.0f, nan, 1);
    // A null entry in the list, which the effect scan must pass over.
    body.vertices.append(nullptr);
    std::vector<BagVertex*> added;
    for (int i = 0; i < 6; ++i) {
        auto* v = new BagVertex();
        // x runs from 5 down to 0, with a NaN y at i = 2 and a -0 z at i = 3. These values must
        // survive bit for bit.
        v->set(static_cast<float>(5 - i), i == 2 ? nan : 0.0f, i == 3 ? -0.0f : 1.0f);
        v->normal.set(0, static_cast<float>(i), -0.0f);
        // Effects go on i = 0, 2 and 4.
        if (i % 2 == 0) v->addEffect(new BagVertexFlexEffect(0.25f));
        // Every vertex is distinct under the shared-vertex comparison, so each insert returns the
        // vertex it was given.
        ASSERT_EQ(body.vertexSet.findOrInsert(v, BagCompareSharedVertices), v);
        added.push_back(v);
    }
    std::vector<BagVertex*> setOrder;
    // The set's own order is read before the commit, since the commit empties the set.
    BtSortedSetIterator it;
    it.begin(&body.vertexSet);
    while (void* v = it.next()) setOrder.push_back(static_cast<BagVertex*>(v));
    body.commitVertexSet();
    EXPECT_EQ(body.vertexSet.count, 0);
    // Two listed, one null and six committed: 9 entries.
    ASSERT_EQ(body.vertices.count, 9);
    EXPECT_EQ(body.vertices.data[0], listed.data[0]);
    EXPECT_EQ(body.vertices.data[1], listed.data[1]);
    EXPECT_EQ(body.vertices.data[2], nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(body.vertices.data[3 + i], setOrder[static_cast<std::size_t>(i)]);
    std::vector<const BagVertex*> moving;
    for (int i = 0; i < body.vertices.count; ++i)
        if (body.vertices.data[i] && body.vertices.data[i]->hasEffects()) moving.push_back(body.vertices.data[i]);
    ASSERT_EQ(body.effectVertices.count, static_cast<int>(moving.size()));
    // The second listed vertex plus the set's vertices with i = 0, 2 and 4: four vertices with
    // effects.
    ASSERT_EQ(moving.size(), 4u);
    // Compares raw bits, because EXPECT_EQ on floats fails for NaN and cannot tell -0 from +0.
    auto bitsOf = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (int i = 0; i < body.effectVertices.count; ++i) {
        const BagBody_EffectVertex& r = body.effectVertices.data[i];
        const BagVertex* v = moving[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.vertex, v);
        // The rest values are wherever each vertex stood at the commit.
        const float want[] = {v->x, v->y, v->z, v->normal.x, v->normal.y, v->normal.z};
        const float got[] = {r.restPosition[0], r.restPosition[1], r.restPosition[2],
                             r.restNormal[0],   r.restNormal[1],   r.restNormal[2]};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(bitsOf(got[k]), bitsOf(want[k])) << i << " " << k;
    }
}

// ---------------------------------------------------------------- vertex effects

struct EffectBody {
    // One vertex at (1, 0, 0) with normal (0, 0, 1) carrying one effect.
    BagBody body;
    BagVertex* v;
    explicit EffectBody(Bag_VertexEffect* e) {
        v = new BagVertex();
        v->set(1, 0, 0);
        v->normal.set(0, 0, 1);
        v->addEffect(e);
        body.vertices.append(v);
        // Records the vertex's rest position and normal. The effect pass computes from those
        // records.
        body.rebuildEffectVertices();
    }
};

TEST_F(SceneBody, BlendIsNotCumulative) {
    BagSliderGroup g;
    BtArray<BagSlider> sliders(1);
    // A slider value of 0.5 scales the blend offset to half.
    sliders.data[0].value = 0.5f;
    g.setSliders(sliders);
    BaVertexBlendEffect source(BtPoint(1, 0, 0), BtStr("g"), BtStr("s"));
    auto* e = new BagVertexBlendEffect(source, {});
    e->group = &g;
    e->sliderIndex = 0;
    EffectBody b(e);
    b.body.applyVertexEffects(nullptr);
    // Applying twice still gives 1 + 0.5 × 1 = 1.5, because each pass starts from the rest
    // position, not the current one.
    b.body.applyVertexEffects(nullptr);
    expectPoint(*b.v, 1.5f, 0, 0);
    b.body.effectsDisabled = true;
    g.sliders.data[0].value = 1.0f;
    // With effects disabled, a slider value of 1 would give 2. The vertex keeps the 1.5 of the
    // last pass.
    b.body.applyVertexEffects(nullptr);
    expectPoint(*b.v, 1.5f, 0, 0);  // untouched, not even reset
}

TEST_F(SceneBody, FlexTowardsTheFrame) {
    EffectBody half(new BagVertexFlexEffect(0.5f));
    const BtCoordSystem moved = translation(2, 0, 0);
    // In the moved frame the vertex sits at x = 1 - 2 = -1. Weight 0.5 goes half way from 1 to -1,
    // giving 0.
    half.body.applyVertexEffects(&moved);
    expectPoint(*half.v, 0.0f, 0, 0);  // moved by (-1, 0, 0)
    EffectBody whole(new BagVertexFlexEffect(1.0f));
    const BtCoordSystem still = identity();
    // A weight of 1 under the identity frame leaves both position and normal where they rest.
    whole.body.applyVertexEffects(&still);
    expectPoint(*whole.v, 1, 0, 0);
    expectPoint(whole.v->normal, 0, 0, 1);
}

TEST_F(SceneBody, Flex2FollowsTheOtherBody) {
    Tree t;
    BagBody* other = t.add(7, "other");
    BagBody* body = t.add(2, "body");
    auto* v = new BagVertex();
    v->set(1, 0, 0);
    // Weight 1 towards body 7, so the vertex follows that body fully.
    v->addEffect(new BagVertexFlex2Effect(1.0f, 7));
    v->addEffect(new BagVertexFlex2Effect(1.0f, 8));  // no such body: moves nothing
    body->vertices.append(v);
    body->rebuildEffectVertices();
    // Both bodies are roots with identity poses, so neither moves anything yet.
    for (BagBody* b : {other, body}) {
        b->updateGlobal();
        b->updatePoseGlobal(identity());
    }
    body->applyVertexEffects(nullptr);
    expectPoint(*v, 1, 0, 0);
    // other is posed 3 up in y. A full-weight flex2 carries the vertex from (1, 0, 0) to (1, 3,
    // 0).
    other->updatePoseGlobal(translation(0, 3, 0));
    body->applyVertexEffects(nullptr);
    expectPoint(*v, 1, 3, 0);
    body->owner = nullptr;  // without owner the pass has nothing to read
    // The pass still starts from rest, so the vertex returns to (1, 0, 0).
    body->applyVertexEffects(nullptr);
    expectPoint(*v, 1, 0, 0);
}

// Skin weights under frames that carry a scale: hips at the top with arm at (1, 0, 0) and other
// at (0, 1, 0); arm's vertices weigh towards other, which is turned 90 degrees about x.
struct ScaledSkin {
    // Members are initialised in declaration order: t first, then the bodies added to it. The
    // order of these fields matters.
    Tree t;
    BagBody* hips = t.add(1, "hips");
    BagBody* arm = t.add(2, "arm", hips);
    BagBody* other = t.add(3, "other", hips);
    std::vector<BagVertex*> vertices;

    explicit ScaledSkin(const std::vector<float>& weights) {
        arm->base = translation(1, 0, 0);
        other->base = translation(0, 1, 0);
        for (float w : weights) {
            auto* v = new BagVertex();
            // Vertices sit at (0.5, 0.25 × i, 0.2) in arm's frame, one per weight, each with
            // normal (0, 0, 1).
            v->set(0.5f, 0.25f * static_cast<float>(vertices.size()), 0.2f);
            v->normal.set(0, 0, 1);
            // Each vertex weighs towards body 3, other, with its own weight.
            v->addEffect(new BagVertexFlex2Effect(w, 3));
            arm->vertices.append(v);
            vertices.push_back(v);
        }
        // Records rest positions and normals before any frame is posed.
        arm->rebuildEffectVertices();
    }
    void pose() {
        // Fills the rest globals from hips down. The carry and the effect pass both read them.
        hips->updateGlobal();
        BtCoordSystem aboutX = identity();  // (0, 0, 1) turns to (0, -1, 0)
        aboutX.m[1][1] = 0, aboutX.m[1][2] = 1;
        aboutX.m[2][1] = -1, aboutX.m[2][2] = 0;
        hips->updatePoseGlobal(identity());
        arm->updatePoseGlobal(identity());
        // Only other is posed away from rest, so all motion comes from the flex2 weights.
        other->updatePoseGlobal(aboutX);
        const BtCoordSystem still = identity();
        // The identity is the frame any plain flex would use; here only flex2 effects act.
        arm->applyVertexEffects(&still);
    }
    // Where the rest point of arm lies when it keeps its place relative to other: through
    // the world at rest, other's rest frame and other's pose, back into arm's posed frame.
    BtCoordSystem carry() const {
        // Row-vector order: arm's rest global, into other's rest frame, out through other's pose,
        // then back into arm's posed frame.
        BtCoordSystem intoOther, intoArm, c;
        intoOther.setInverse(other->restGlobal);
        intoArm.setInverse(arm->poseGlobal);
        c.setProduct(arm->restGlobal, intoOther);
        c.setProduct(c, other->poseGlobal);
        c.setProduct(c, intoArm);
        return c;
    }
};

// The carried normal, found as the normal of the carried surface: two directions in the
// rest surface carried as point differences, crossed, at the rest normal's length.
BtPoint surfaceNormal(const BtCoordSystem& carry, const BtPoint& at, const BtPoint& n) {
    auto moved = [&](const BtPoint& d) {
        BtPoint a, b;
        // Carries the point and the point plus d, then returns their difference. Translation
        // cancels; rotation, scale and shear stay.
        BtTransformPoint(&a, at, carry);
        BtTransformPoint(&b, at + d, carry);
        return b - a;
    };
    BtPoint c(moved(BtPoint(1, 0, 0)), moved(BtPoint(0, 1, 0)));  // n = (0, 0, 1) = x × y
    // Scales the cross product to the rest normal's length, so a unit normal stays unit.
    return c * (n.length() / c.length());
}

TEST_F(SceneBody, Flex2NormalsUnderScaledFrames) {
    // The report's rig: a top-level scale of 2 gave (0, -16, 0) and (0, -8, 0.5).
    for (float s : {1.0f, 1.25f, 2.0f}) {
        ScaledSkin k({1.0f, 0.5f, 0.4f});
        k.hips->bodyScale = s;
        // Under every top-level scale the normals must match the unscaled answer.
        k.pose();
        const std::string what = "scale " + std::to_string(s);
        // Weight 1 turns the normal fully: aboutX takes (0, 0, 1) to (0, -1, 0).
        expectPoint(k.vertices[0]->normal, 0, -1, 0);
        // Weight 0.5 blends linearly: (0, 0, 1) + ((0, -1, 0) - (0, 0, 1)) × 0.5 = (0, -0.5, 0.5).
        // It is not renormalised.
        expectPoint(k.vertices[1]->normal, 0, -0.5f, 0.5f);
        // Weight 0.4 gives (0, -0.4, 0.6) by the same blend.
        expectPoint(k.vertices[2]->normal, 0, -0.4f, 0.6f);
        EXPECT_NEAR(k.vertices[0]->normal.length(), 1.0f, 1e-5f) << what;
    }
}

TEST_F(SceneBody, Flex2FollowsTheOtherBodyUnderEveryScale) {
    struct Case {
        const char* what;
        float hipsScale, otherScale, armScale;
        BtPoint hipsAxes;  // the hips' base axes scaled (unevenly: arm's frame is sheared)
    };
    const Case cases[] = {
        {"unscaled", 1, 1, 1, BtPoint(1, 1, 1)},
        {"top level 1.25", 1.25f, 1, 1, BtPoint(1, 1, 1)},
        {"top level 2", 2, 1, 1, BtPoint(1, 1, 1)},
        {"other chain scaled apart", 1, 0.5f, 1, BtPoint(1, 1, 1)},
        {"own scale", 1.25f, 1, 2, BtPoint(1, 1, 1)},
        {"hips base scaled unevenly", 1, 1, 1, BtPoint(1, 2, 0.5f)},
    };
    for (const Case& c : cases) {
        // One full weight and one partial weight, so both the end point and the blend are checked.
        ScaledSkin k({1.0f, 0.4f});
        k.hips->bodyScale = c.hipsScale;
        k.other->bodyScale = c.otherScale;
        k.arm->bodyScale = c.armScale;
        // Scales the hips' base axes by the case's factors. Uneven factors shear the frames below.
        k.hips->base.scaleLocal(c.hipsAxes.x, c.hipsAxes.y, c.hipsAxes.z);
        BtCoordSystem turnedArm = turned(1, 0, 0);  // turned on the scaled hips: sheared
        k.arm->base = turnedArm;
        k.pose();
        // The expected motion is recomputed from the posed bodies in each case, not written out.
        const BtCoordSystem carry = k.carry();
        for (size_t i = 0; i < k.vertices.size(); ++i) {
            const BagBody_EffectVertex& rec = k.arm->effectVertices.data[i];
            // The rest position recorded by rebuildEffectVertices, which is where the carry
            // starts.
            const BtPoint rest(rec.restPosition[0], rec.restPosition[1], rec.restPosition[2]);
            const BtPoint n(0, 0, 1);
            const float w = static_cast<const BagVertexFlex2Effect*>(k.vertices[i]->effects.data[0])->weight;
            BtPoint p;
            BtTransformPoint(&p, rest, carry);
            // The expected position blends linearly from rest to the carried point by the weight.
            const BtPoint wantPosition = rest + (p - rest) * w;
            // The expected normal blends the same way, towards the normal of the carried surface.
            const BtPoint wantNormal = n + (surfaceNormal(carry, rest, n) - n) * w;
            const BagVertex& v = *k.vertices[i];
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(v[a], wantPosition[a], 1e-4f) << c.what << " vertex " << i << " axis " << a;
                EXPECT_NEAR(v.normal[a], wantNormal[a], 1e-4f) << c.what << " vertex " << i << " axis " << a;
            }
        }
    }
}

TEST_F(SceneBody, FlexUnderAScaledFrame) {
    // A flex frame that scales by 2 and moves by (2, 0, 0): the vertex goes back through its
    // inverse, and its normal keeps its length.
    EffectBody whole(new BagVertexFlexEffect(1.0f));
    BtCoordSystem scaled = translation(2, 0, 0);
    scaled.scaleLocal(2, 2, 2);
    whole.body.applyVertexEffects(&scaled);
    expectPoint(*whole.v, -0.5f, 0, 0);
    expectPoint(whole.v->normal, 0, 0, 1);
    EffectBody half(new BagVertexFlexEffect(0.5f));
    // Origin (2, 0, 0), so the vertex at (1, 0, 0) sits at (-1, 0, 0) relative to it.
    BtCoordSystem uneven = turned(2, 0, 0);
    uneven.scaleLocal(1, 3, 1);  // axes (0, 1, 0), (-3, 0, 0), (0, 0, 1)
    half.body.applyVertexEffects(&uneven);
    // (1, 0, 0) is (0, 1/3, 0) in the frame: half way there.
    expectPoint(*half.v, 0.5f, 1.0f / 6.0f, 0);
    expectPoint(half.v->normal, 0, 0, 1);
}

TEST_F(SceneBody, FrameCoordinates) {
    BtCoordSystem f = identity();
    f.m[0][0] = 2;  // a scaled axis
    f.setOrigin(BtPoint(1, 1, 1));
    BtPoint p(5, 1, 3);
    // Relative to the origin p is (4, 0, 2). The x axis has length 2, which halves x: (2, 0, 2).
    BagToFrameCoords(p, f);
    expectPoint(p, 2, 0, 2);
}

TEST_F(SceneBody, WeldAveragesWeightsAndKeepsOtherVertices) {
    Tree t;
    BagBody* zero = t.add(0, "zero");
    BagBody* body = t.add(2, "b", zero);
    auto vertex = [&](float x, std::initializer_list<Bag_VertexEffect*> effects) {
        auto* v = new BagVertex();
        v->set(x, 0, 0);
        for (Bag_VertexEffect* e : effects) v->addEffect(e);
        body->vertices.append(v);
        return v;
    };
    // a1 and a2 coincide at the origin, with flex2 weights 0.2 and 0.4 towards body 7 and flex
    // weights 1.0 and 0.5.
    BagVertex* a1 = vertex(0, {new BagVertexFlex2Effect(0.2f, 7), new BagVertexFlexEffect(1.0f)});
    BagVertex* a2 = vertex(0, {new BagVertexFlex2Effect(0.4f, 7), new BagVertexFlexEffect(0.5f)});
    BagVertex* b = vertex(1, {});
    BagVertex* c = vertex(0.5f, {});
    // lineOnly sits apart at x = 9, used only by the line, with its own flex weight of 0.3.
    BagVertex* lineOnly = vertex(9, {new BagVertexFlexEffect(0.3f)});
    BagVertex* ring1[3] = {a1, b, c};
    // The second ring reuses b and c, so only a1 and a2 are coincident.
    BagVertex* ring2[3] = {a2, c, b};
    for (BagVertex** ring : {ring1, ring2}) {
        auto* p = new BagPolygon();
        p->setVertices(ring, 3);
        body->addElement(p);
    }
    auto* line = new BagLine();
    BagVertex* linePoints[2] = {a2, lineOnly};
    // The line uses a2, which the weld must redirect to the vertex it keeps.
    line->vertices.assign(linePoints, 2);
    body->addElement(line);

    body->weldCoincidentVertices();
    ASSERT_EQ(body->vertices.count, 4);  // a1 (a2 welded into it), c, b, and the line's own
    BagVertex* kept = static_cast<BagPolygon*>(body->elements.data[1])->vertices[0];
    EXPECT_EQ(kept, static_cast<BagPolygon*>(body->elements.data[0])->vertices[0]);
    EXPECT_EQ(line->vertices[0], kept);  // the line follows the weld
    // A vertex that coincides with none other keeps its place in the line, with its own effect.
    EXPECT_EQ(line->vertices[1], lineOnly);
    bool sawLineVertex = false;
    for (int i = 0; i < body->vertices.count; ++i) sawLineVertex |= body->vertices.data[i] == lineOnly;
    EXPECT_TRUE(sawLineVertex);
    EXPECT_EQ(lineOnly->effects.count, 1);
    // Weights towards the reference body (the parent, id 0) survive: (1.0 + 0.5) / 2.
    float flex = -1, flex2 = -1;
    for (int i = 0; i < kept->effects.count; ++i) {
        const Bag_VertexEffect* e = kept->effects.data[i];
        if (e->kind == Ba_VertexEffect::Flex) flex = static_cast<const BagVertexFlexEffect*>(e)->weight;
        if (e->kind == Ba_VertexEffect::Flex2) {
            EXPECT_EQ(static_cast<const BagVertexFlex2Effect*>(e)->body, 7);
            flex2 = static_cast<const BagVertexFlex2Effect*>(e)->weight;
        }
    }
    EXPECT_NEAR(flex, 0.75f, 1e-6);
    // The flex2 weights towards body 7 average too: (0.2 + 0.4) / 2 = 0.3.
    EXPECT_NEAR(flex2, 0.3f, 1e-6);
    // After the weld two vertices carry effects: the kept one and lineOnly.
    EXPECT_EQ(body->effectVertices.count, 2);
}

// ---------------------------------------------------------------- normals, bounds, removal

// The bone bounds written into the body's own bounds, as a caller may keep them: the
// result is the one separate outputs get.
TEST_F(SceneBody, BoneBoundsIntoTheBodysOwnBounds) {
    for (const bool withElement : {true, false}) {
        SCOPED_TRACE(withElement ? "with an element" : "bones only");
        float separate[6];
        float own[6];
        for (int aliased = 0; aliased < 2; ++aliased) {
            BagBody body;
            // A bone along x from 0.15 to 0.85 at y = z = 0.5.
            BagBone bone(BtPoint(0.15f, 0.5f, 0.5f), BtPoint(0.85f, 0.5f, 0.5f));
            // Fills the bone's box, which the body's bounds read.
            bone.rebuildGeometry();
            body.addBone(bone);
            if (withElement) addPolygon(body, {{2, 2, 2}, {3, 2, 2}, {2, 3, 2}});
            // Fills the body's bound fields first, so the aliased run passes fields that already
            // hold values.
            body.computeBounds();
            if (aliased) {
                body.boneBounds(body.minX, body.maxX, body.minY, body.maxY, body.minZ, body.maxZ, 0.15f, 0);
                const float got[6] = {body.minX, body.maxX, body.minY, body.maxY, body.minZ, body.maxZ};
                std::copy(got, got + 6, own);
                // After the aliased call, the body's extent is still positive.
                EXPECT_GT(body.maxExtent(), 0.0f);
            } else {
                float* o = separate;
                body.boneBounds(o[0], o[1], o[2], o[3], o[4], o[5], 0.15f, 0);
            }
        }
        // The two runs must agree exactly, field for field.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(own[i], separate[i]) << i;
        // Min x stays below max x in the separate run.
        EXPECT_LT(separate[0], separate[1]);
    }
}

TEST_F(SceneBody, Bounds) {
    BagBody empty;
    // A body with no elements and no bones gets a default box from -1 to 1.
    empty.computeBounds();
    EXPECT_EQ(empty.minX, -1.0f);
    EXPECT_EQ(empty.maxZ, 1.0f);

    BagBody boned;
    BagBone bone(BtPoint(0.15f, 0.5f, 0.5f), BtPoint(0.85f, 0.5f, 0.5f));
    bone.rebuildGeometry();
    boned.addBone(bone);
    const BagBone& b = boned.bones.data[0];
    // Bone-only bounds pad the bone's box by 0.06 on each side.
    EXPECT_FLOAT_EQ(boned.minX, b.minX() - 0.06f);
    EXPECT_FLOAT_EQ(boned.maxX, b.maxX() + 0.06f);
    // A bone whose box is x 0 to 1 gives -0.06 to 1.06.
    boned.bones.data[0].bounds[0] = 0.0f;
    boned.bones.data[0].bounds[3] = 1.0f;
    boned.computeBounds();
    EXPECT_FLOAT_EQ(boned.minX, -0.06f);
    EXPECT_FLOAT_EQ(boned.maxX, 1.06f);
    // Elements hide the bones.
    addPolygon(boned, {{2, 2, 2}, {3, 2, 2}, {2, 3, 2}});
    boned.computeBounds();
    // Only the polygon counts now: x from 2 and y up to 3.
    EXPECT_EQ(boned.minX, 2.0f);
    EXPECT_EQ(boned.maxY, 3.0f);
}

TEST_F(SceneBody, NormalsFromZeroEveryTime) {
    BagBody body;
    addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // A load never marks the normals computed; stale values must not leak into the sum.
    for (int i = 0; i < body.vertices.count; ++i) body.vertices.data[i]->normal.set(5, 0, 0);
    body.accumulateVertexNormals();
    // The counter-clockwise quad in z = 0 gives (0, 0, 1) at each corner, with no trace of the
    // preset (5, 0, 0).
    expectPoint(body.vertices.data[0]->normal, 0, 0, 1);
    body.recomputeNormals();
    // A second recompute gives the same unit normal, and the computed flag reads 1.
    body.recomputeNormals();
    expectPoint(body.vertices.data[2]->normal, 0, 0, 1);
    EXPECT_EQ(body.normalsComputed, 1);
    BagBody none;
    // A body with no elements leaves the flag at 0.
    none.recomputeNormals();
    EXPECT_EQ(none.normalsComputed, 0);
    body.vertices.data[0]->normal.set(0, 0, 0);
    // A zero normal stays zero when normalised rather than being divided by its zero length.
    body.normalizeVertexNormals();
    expectPoint(body.vertices.data[0]->normal, 0, 0, 0);
}

TEST_F(SceneBody, ShadowFacesFollowRecomputedStripNormals) {
    // The shadow data is built once and reads the strip's own normals; a draw that updates
    // normals recomputes them every frame, and the faces must still read them afterwards.
    BagBody body;
    // Corners in strip order give two triangles: (0,0)-(1,0)-(0,1) and (1,0)-(0,1)-(1,1).
    const std::vector<BtPoint> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    BtArray<BagVertex*> corners = newVertices(body, points);
    auto* strip = new BagTMesh();
    // An empty index array makes the strip use its vertices in the order given.
    strip->setVertices(corners, BtArray<int>());
    body.addElement(strip);
    body.buildShadows();
    ASSERT_EQ(body.shadows->faces.size(), 2u);
    // Face f reads the strip normal at index f + 2, the slot of the triangle's last vertex.
    const float before = strip->normals[2].z;
    ASSERT_NE(before, 0.0f);
    // Mirrored in x, the strip turns over: the recomputed normals point the other way.
    for (int i = 0; i < corners.count; ++i) corners.data[i]->x = -corners.data[i]->x;
    body.recomputeNormals();
    for (int f = 0; f < 2; ++f) {
        const BtPoint* normal = body.shadows->faces[static_cast<std::size_t>(f)].fixedNormal;
        // Each face holds a pointer into the strip's normal array, not a copy. That is why the
        // recomputed values reach it.
        ASSERT_EQ(normal, &strip->normals[f + 2]);
        // Mirroring in x reverses each triangle's winding, so z changes sign.
        EXPECT_FLOAT_EQ(normal->z, -before);
    }
}

TEST_F(SceneBody, RemovingElementsAndUnusedVertices) {
    BagBody body;
    BagPolygon* quad = addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    BagPolygon* tri = addPolygon(body, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
    // One of the triangle's corners carries an effect, so the body has one effect vertex.
    tri->vertices[0]->addEffect(new BagVertexFlexEffect(1.0f));
    BtArray<BagVertex*> linePoints;
    for (int i = 0; i < 2; ++i) {
        auto* v = new BagVertex();
        v->set(9, static_cast<float>(i), 0);
        body.vertices.append(v);
        linePoints.append(v);
    }
    auto* line = new BagLine();
    line->setVertices(linePoints);
    body.addElement(line);
    // A unit normal set by hand. It must survive removal because the body never computed normals.
    for (int i = 0; i < body.vertices.count; ++i) body.vertices.data[i]->normal.set(0, 0.6f, 0.8f);
    body.rebuildEffectVertices();
    // Fills the opaque and transparent lists, which the removals below must keep in step.
    body.classifyElements();

    BagPolygon stranger;
    // An element the body does not hold gives false and leaves the count alone.
    EXPECT_FALSE(body.removeElement(&stranger));
    EXPECT_EQ(body.usedElementCount, 3);
    EXPECT_TRUE(body.removeElement(tri));
    EXPECT_EQ(body.usedElementCount, 2);
    body.removeUnusedVertices();
    // Four quad vertices, three triangle vertices and two line vertices made nine; dropping the
    // triangle's three leaves six.
    EXPECT_EQ(body.vertices.count, 6);  // the quad's four and the line's two
    // The only vertex with an effect went with the triangle.
    EXPECT_EQ(body.effectVertices.count, 0);
    // Normals stay as they were when the body never computed them.
    for (int i = 0; i < body.vertices.count; ++i) expectPoint(body.vertices.data[i]->normal, 0, 0.6f, 0.8f);

    BtArray<Bag_BodyElement*> gone;
    gone.append(quad);
    body.removeElements(gone);
    EXPECT_EQ(body.usedElementCount, 1);
    // After the quad goes, the line is the only element and sits in slot 0.
    EXPECT_EQ(body.elements.data[0], line);
    EXPECT_EQ(body.opaqueElements.count, 1);
}

// ---------------------------------------------------------------- batches and transparency

struct MaterialSet {
    BagMaterial a, b, c;
    // Names make the dominant-material line of the summary test readable.
    MaterialSet() { a.name = "A", b.name = "B", c.name = "C"; }
};

TEST_F(SceneBody, BatchesFollowRunsAndGroupingJoinsThem) {
    MaterialSet m;
    BagBody body;
    for (BagMaterial* mat : {&m.a, &m.a, &m.b, &m.a}) {
        // Each triangle sits at its own height, 0 to 3, with its own new vertices.
        const float z = static_cast<float>(body.usedElementCount);
        addPolygon(body, {{0, 0, z}, {1, 0, z}, {0, 1, z}}, mat);
    }
    body.classifyElements();
    // Materials A, A, B, A form three runs: A A, B, A.
    EXPECT_EQ(body.renderElementCount, 3);
    ASSERT_NE(body.vertexPositions, nullptr);
    // The same runs batched from a list by hand, after the batches already there, with the
    // table the list gives (the same keys as the table filled in place).
    BtArray<Bag_BodyElement*> list(body.usedElementCount);
    for (int i = 0; i < list.count; ++i) list.data[i] = body.elements.data[i];
    const BagVertexIndexMap table = BagBuildVertexTable(list);
    BagVertexIndexMap filled;
    BagBuildVertexTable(body.elements.data, body.usedElementCount, filled);
    // Four triangles with three new vertices each give twelve keys.
    ASSERT_EQ(table.count(), 12);  // four triangles of distinct corners
    ASSERT_EQ(table.count(), filled.count());
    for (int i = 0; i < table.count(); ++i) {
        const BagVertexKey& k = table.keys()[static_cast<std::size_t>(i)];
        EXPECT_EQ(k.vertex, filled.keys()[static_cast<std::size_t>(i)].vertex) << i;
        // find returns the position of each key in the table built from the list.
        EXPECT_EQ(table.find(k), i);
    }
    // The three batches built from the list are appended after the three already there. With true
    // as the second argument each reports transparent() 1.
    body.appendRenderElements(list, true, table);
    ASSERT_EQ(body.renderElementCount, 6);
    ASSERT_EQ(body.renderElements.count, 6);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(body.renderElements.data[i].kind(), Bag_BodyRenderElement::PolyGroup) << i;
        EXPECT_EQ(body.renderElements.data[i].transparent(), 1) << i;
    }
    BagRenderRebuildContext context;
    body.groupElementsByMaterial(context);
    // Grouping rebuilds the batches from the sorted elements: A A A and B, two runs.
    EXPECT_EQ(body.renderElementCount, 2);
}

TEST_F(SceneBody, GroupingIsStableAndLinear) {
    MaterialSet m;
    BagBody body;
    std::vector<Bag_BodyElement*> made;
    for (BagMaterial* mat : {&m.a, &m.b, &m.c, &m.a, &m.b, static_cast<BagMaterial*>(nullptr)})
        made.push_back(addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, mat));
    BagRenderRebuildContext context;
    body.groupElementsByMaterial(context);
    // Materials keep the order they first appear in (A, B, C, then none). Elements of one material
    // keep their order.
    const std::vector<Bag_BodyElement*> expect = {made[0], made[3], made[1], made[4], made[2], made[5]};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(body.elements.data[i], expect[static_cast<std::size_t>(i)]) << i;
    // Polygons without material form a run of their own.
    EXPECT_EQ(body.renderElementCount, 4);
}

// The one-material note taken while summing normals answers as the sort's own look would,
// missing elements counting as elements without material.
TEST_F(SceneBody, OneMaterialNotedWithTheNormals) {
    MaterialSet m;
    struct Case {
        // Each entry adds one triangle; null adds it without material.
        std::vector<BagMaterial*> materials;  // null: no material
        std::vector<int> missing;             // positions then left empty
        // Whether the elements left hold one material only, with missing ones counted as having
        // none.
        bool one;
    };
    const Case cases[] = {
        {{&m.a, &m.a, &m.a}, {}, true}, {{&m.a, &m.a, &m.b}, {}, false},          {{nullptr, nullptr}, {}, true},
        {{nullptr, &m.a}, {}, false},   {{nullptr, nullptr, nullptr}, {1}, true}, {{&m.a, &m.a, &m.a}, {2}, false},
        {{&m.a, &m.a}, {0}, false},     {{nullptr, nullptr}, {0}, true},          {{}, {}, true},
    };
    for (const Case& c : cases) {
        BagBody body;
        for (BagMaterial* mat : c.materials) addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, mat);
        for (int i : c.missing) {
            delete body.elements.data[i];
            body.elements.data[i] = nullptr;
        }
        // Starts opposite to the expected answer, so the check proves the call wrote it.
        bool one = !c.one;
        body.accumulateVertexNormals(one);
        EXPECT_EQ(one, c.one) << c.materials.size() << " " << c.missing.size();
        // The sort given the note leaves the same order as the one that looks for itself.
        std::vector<Bag_BodyElement*> before(body.elements.data, body.elements.data + body.usedElementCount);
        body.sortElementsByMaterial(one);
        std::vector<Bag_BodyElement*> noted(body.elements.data, body.elements.data + body.usedElementCount);
        for (int i = 0; i < body.usedElementCount; ++i) body.elements.data[i] = before[static_cast<std::size_t>(i)];
        body.sortElementsByMaterial();
        EXPECT_EQ(std::vector<Bag_BodyElement*>(body.elements.data, body.elements.data + body.usedElementCount), noted);
    }
}

TEST_F(SceneBody, DeferredContextRebuildsOnce) {
    BagBody body;
    addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    BagRenderRebuildContext context;
    context.setDeferred(true);
    // Classifying and refreshing while deferred both queue the body, once in total.
    body.classifyElements(context);
    body.refreshGeometry(context);
    EXPECT_EQ(body.renderElementCount, 0);
    EXPECT_EQ(context.waitingCount(), 1);
    context.setDeferred(false);
    // Switching deferral off rebuilds the waiting body into its single batch.
    EXPECT_EQ(body.renderElementCount, 1);
    EXPECT_EQ(context.waitingCount(), 0);
}

// Deferral begun again while it is on (a caller's bracket already open) keeps the bodies
// that wait: each is still rebuilt, once, when deferral ends.
TEST_F(SceneBody, DeferralBegunAgainKeepsTheWaitingBodies) {
    BagBody body;
    addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    BagRenderRebuildContext context;
    context.setDeferred(true);
    body.classifyElements(context);
    ASSERT_EQ(context.waitingCount(), 1);
    context.setDeferred(true);
    EXPECT_TRUE(context.isDeferred());
    EXPECT_EQ(context.waitingCount(), 1);
    EXPECT_EQ(body.renderElementCount, 0);
    context.setDeferred(false);
    EXPECT_EQ(body.renderElementCount, 1);
    EXPECT_EQ(context.waitingCount(), 0);
}

// A transparent material of alpha 0.5.
void makeGlass(BagMaterial& glass) {
    // Gives the material an alpha attribute, marks it transparent and sets the alpha value to 0.5.
    glass.addAlphaAttr();
    glass.transparent = true;
    static_cast<BaMatAlphaAttr*>(glass.findAttr(Ba_MatAttr::Alpha))->value = 0.5f;
}

// Polygons that count their deletions.
int removalTestDeletions = 0;
struct RemovalTestPolygon : BagPolygon {
    ~RemovalTestPolygon() override { ++removalTestDeletions; }
};

// A body's own element lists handed to removeElements: the elements they held go, each
// deleted once, as they would for a separate copy of the list.
TEST_F(SceneBody, RemovingTheElementsOfItsOwnLists) {
    BagMaterial glass;
    makeGlass(glass);
    enum Own { Elements, Transparent, Opaque };
    struct {
        Own list;
        // Odd k uses glass, so two polygons are transparent and two opaque.
        int gone;  // of two opaque and two transparent polygons
    } cases[] = {{Elements, 4}, {Transparent, 2}, {Opaque, 2}};
    for (const auto& c : cases) {
        BagBody body;
        for (int k = 0; k < 4; ++k) {
            const float z = static_cast<float>(k);
            auto* p = new RemovalTestPolygon();
            const std::initializer_list<BtPoint> corners{{0, 0, z}, {1, 0, z}, {0, 1, z}};
            p->setVertices(newVertices(body, corners));
            p->material = k % 2 ? &glass : nullptr;
            body.addElement(p);
        }
        body.classifyElements();
        ASSERT_EQ(body.transparentElements.count, 2);
        ASSERT_EQ(body.opaqueElements.count, 2);
        removalTestDeletions = 0;
        // A reference to one of the body's own lists, which the removal changes while reading it.
        const BtArray<Bag_BodyElement*>& own =
            c.list == Elements ? body.elements : c.list == Transparent ? body.transparentElements : body.opaqueElements;
        EXPECT_TRUE(body.removeElements(own));
        EXPECT_EQ(removalTestDeletions, c.gone) << c.list;
        EXPECT_EQ(body.usedElementCount, 4 - c.gone) << c.list;
        for (int i = 0; i < body.usedElementCount; ++i) {
            ASSERT_NE(body.elements.data[i], nullptr);
            // Whatever remains is glass exactly when the opaque list was removed.
            EXPECT_EQ(body.elements.data[i]->material == &glass, c.list == Opaque) << c.list;
        }
    }
}

// The load's one walk over the elements (material tally, textured transparency, bounds,
// classification, and the vertex table of the batches) leaves a body as the separate steps
// do, bit for bit, on a body that mixes every path: two materials, a transparent one, a quad,
// a vertex with effects, a strip, a line, a missing element, ±0 and NaN normals. With a
// deferred context the batches wait, and are the same once it is switched off.
TEST_F(SceneBody, SummaryWalkEqualsTheSeparateSteps) {
    MaterialSet m;
    BagMaterial glass;
    makeGlass(glass);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto make = [&](BagBody& body) {
        addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, &m.a);
        addPolygon(body, {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}}, &m.a);
        // z runs 2, -2, 2, so this glass triangle reaches below the others in z.
        addPolygon(body, {{0, 0, 2}, {1, 0, -2}, {0, 1, 2}}, &glass);
        BagPolygon* moving = addPolygon(body, {{3, 0, 0}, {4, 0, 0}, {3, 1, 0}}, &m.b);
        moving->vertices[1]->addEffect(new BagVertexFlexEffect(0.5f));
        // The corner (-1, -1, -1) sets the minimum on every axis.
        addPolygon(body, {{-1, -1, -1}, {5, 0, 0}, {0, 5, 0}}, &m.b);
        BtArray<BagVertex*> ring = newVertices(body, std::vector<BtPoint>{{0, 0, 3}, {0, 1, 3}, {1, 0, 3}, {1, 1, 3}});
        auto* strip = new BagTMesh();
        strip->setVertices(ring, BtArray<int>());
        strip->material = &m.a;
        body.addElement(strip);
        auto* line = new BagLine();
        line->setVertices(newVertices(body, std::vector<BtPoint>{{7, 7, 7}, {8, 8, 8}}));
        body.addElement(line);
        // A null slot, which every step must skip in the same way.
        body.addElement(nullptr);
        addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, &m.a);
        body.updateElementNormals();
        body.computeVertexNormals();
        // Overwrites the computed normals with -0 and NaN, so the bit comparison shows they pass
        // through unchanged.
        body.vertices.data[0]->normal = BtPoint(-0.0f, 0.0f, 1.0f);
        body.vertices.data[1]->normal = BtPoint(nan, 0.0f, 0.0f);
    };
    // Raw bits as text, so NaN matches NaN and -0 differs from +0 in the compared strings.
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return std::to_string(u);
    };
    auto describe = [&](const BagBody& body) {
        // Gives the element's slot, or "?" for an element the body does not list.
        auto indexOf = [&](const Bag_BodyElement* e) {
            for (int i = 0; i < body.usedElementCount; ++i)
                if (body.elements.data[i] == e) return std::to_string(i);
            return std::string("?");
        };
        std::string s = "dominant " + std::string(body.dominantMaterial ? body.dominantMaterial->name.c_str() : "-");
        for (float f : {body.minX, body.maxX, body.minY, body.maxY, body.minZ, body.maxZ}) s += " " + bits(f);
        s += "\nopaque";
        for (int i = 0; i < body.opaqueElements.count; ++i) s += " " + indexOf(body.opaqueElements.data[i]);
        s += "\ntransparent";
        for (int i = 0; i < body.transparentElements.count; ++i) s += " " + indexOf(body.transparentElements.data[i]);
        int entries = 0;
        for (int r = 0; r < body.renderElementCount; ++r) {
            const BagRenderEntry& entry = body.renderElements.data[r];
            s += "\n" + std::to_string(entry.kind()) + " " + std::to_string(entry.transparent());
            if (entry.element()) s += " element " + indexOf(entry.element());
            const Bag_BodyRenderElement* batch = entry.batch();
            if (batch &&
                (batch->kind == Bag_BodyRenderElement::PolyGroup || batch->kind == Bag_BodyRenderElement::TPolyGroup)) {
                auto* g = static_cast<const BagPolyGroupRenderElement*>(batch);
                for (int t = 0; t < g->triangles.handedOut(); ++t) {
                    for (int k = 0; k < 3; ++k) {
                        const int index = g->triangles.index(t, k);
                        // Tracks the highest vertex-array index used, which bounds the arrays read
                        // below.
                        entries = std::max(entries, index + 1);
                        s += " " + std::to_string(index);
                    }
                    const BtPoint& f = g->faceNormals.data[t];
                    s += " (" + bits(f.x) + " " + bits(f.y) + " " + bits(f.z) + ")";
                }
            }
            if (batch && batch->kind == Bag_BodyRenderElement::TMesh) {
                auto* strip = static_cast<const BagTMeshRenderElement*>(batch);
                for (int i = 0; i < strip->count; ++i) {
                    entries = std::max({entries, strip->smoothIndices[i] + 1, strip->flatIndices[i] + 1});
                    s += " " + std::to_string(strip->smoothIndices[i]) + "/" + std::to_string(strip->flatIndices[i]);
                }
            }
        }
        s += "\narrays";
        // Three floats per entry in both the position and the normal arrays.
        for (int i = 0; i < 3 * entries; ++i)
            s += " " + bits(body.vertexPositions[i]) + "/" + bits(body.vertexNormals[i]);
        return s;
    };

    BagBody separate;
    make(separate);
    separate.updateDominantMaterial();
    separate.updateTexturedTransparency();
    separate.computeBounds();
    separate.classifyElements();
    const std::string expected = describe(separate);
    // At least one render entry refers to a single element, not a batch.
    EXPECT_NE(expected.find(" element "), std::string::npos);
    // The glass triangle at slot 2 is the one transparent element.
    EXPECT_NE(expected.find("transparent 2"), std::string::npos);

    BagBody walked;
    make(walked);
    BagRenderRebuildContext context;
    // One walk does the dominant material, transparency, bounds, classification and batching.
    walked.summarizeElements(context, true);
    EXPECT_EQ(describe(walked), expected);

    BagBody waiting;
    make(waiting);
    BagRenderRebuildContext deferred;
    deferred.setDeferred(true);
    waiting.summarizeElements(deferred, true);
    // While deferred, no batches exist yet and the body waits once.
    EXPECT_EQ(waiting.renderElementCount, 0);
    EXPECT_EQ(deferred.waitingCount(), 1);
    deferred.setDeferred(false);
    EXPECT_EQ(describe(waiting), expected);
}

TEST_F(SceneBody, ColourOverrideMakesEverythingOpaque) {
    BagMaterial glass;
    makeGlass(glass);
    BagBody body;
    addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, &glass);
    body.classifyElements();
    EXPECT_EQ(body.transparentElements.count, 1);
    // While the override is set, the glass triangle is listed opaque.
    body.setColorOverride(0xFF0000FF);
    EXPECT_EQ(body.transparentElements.count, 0);
    EXPECT_EQ(body.opaqueElements.count, 1);
    body.clearColorOverride();
    // Clearing the override restores the transparent classification.
    EXPECT_EQ(body.transparentElements.count, 1);
}

TEST_F(SceneBody, OpaquePassFollowsTheElementListOnlyWhenClassified) {
    BagMaterial glass;
    makeGlass(glass);
    BagBody body;
    Bag_BodyElement* a = addPolygon(body, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Bag_BodyElement* b = addPolygon(body, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    body.classifyElements();
    ASSERT_EQ(body.opaqueElements.count, 2);
    EXPECT_EQ(body.opaqueElements.data[0], a);
    EXPECT_EQ(body.opaqueElements.data[1], b);
    // An element added later joins the pass only when the body is classified again.
    Bag_BodyElement* c = addPolygon(body, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
    ASSERT_EQ(body.opaqueElements.count, 2);
    EXPECT_EQ(body.opaqueElements.data[1], b);
    body.classifyElements();
    EXPECT_EQ(body.opaqueElements.count, 3);
    // A removal leaves the pass in step with the list, as it does a list of its own.
    EXPECT_TRUE(body.removeElement(a));
    ASSERT_EQ(body.opaqueElements.count, 2);
    // The last element fills the slot a left, so the pass reads c then b.
    EXPECT_EQ(body.opaqueElements.data[0], c);
    EXPECT_EQ(body.opaqueElements.data[1], b);
    // A transparent element in the middle: the opaque ones around it, in order.
    Bag_BodyElement* d = addPolygon(body, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, &glass);
    Bag_BodyElement* e = addPolygon(body, {{0, 0, 4}, {1, 0, 4}, {0, 1, 4}});
    body.classifyElements();
    ASSERT_EQ(body.opaqueElements.count, 3);
    EXPECT_EQ(body.opaqueElements.count, 3);
    // Elements now run c, b, d, e. The opaque pass skips d and keeps e third.
    EXPECT_EQ(body.opaqueElements.data[2], e);
    ASSERT_EQ(body.transparentElements.count, 1);
    EXPECT_EQ(body.transparentElements.data[0], d);
}

// A 4 × 4 plane texture, opaque but for the texels given.
struct Texture {
    BgTexture2d t;
    Texture(std::initializer_list<std::pair<int, int>> see) {
        // A 4 × 4 image with four bytes per texel.
        t.allocatePixels(4, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) BgImageFile::setAlpha(t.pixels, 4, 4, 4, x, y, 255);
        // Alpha 254 on the given texels, which these tests expect to count as see-through.
        for (auto [x, y] : see) BgImageFile::setAlpha(t.pixels, 4, 4, 4, x, y, 254);
        // The texture is marked transparent only when some texel was given.
        // HugeCoordinatesFinishFast relies on this for its opaque case.
        t.transparent = see.size() > 0;
    }
};

struct TexturedBody {
    BagMaterial material;
    BagBody body;
    explicit TexturedBody(BgTexture* texture) {
        // The material must show texture transparency and be marked transparent before texels are
        // looked at.
        material.addTexture(texture);
        material.textureTransparency = true;
        material.transparent = true;
    }
    BagTexturedPolygon* add(std::initializer_list<BagTexCoord> pairs) {
        std::vector<BtPoint> points;
        // Vertices sit at (u, v, 0), so each polygon's shape in space matches its shape in the
        // texture.
        for (const BagTexCoord& c : pairs) points.emplace_back(c.u, c.v, 0);
        BtArray<BagVertex*> ring = newVertices(body, points);
        auto* p = new BagTexturedPolygon();
        p->setVertices(ring);
        std::vector<BagTexCoord> c(pairs);
        // The texture pairs are set in corner order, one per vertex.
        p->setTextureCoords(c.data(), static_cast<int>(c.size()));
        p->material = &material;
        body.addElement(p);
        return p;
    }
};

TEST_F(SceneBody, TransparentTexelsUnderThePolygon) {
    // A triangle over texel space (0,0)-(4,0)-(0,4): texel (0,0) lies inside, (3,3) outside
    // but inside the box.
    struct Case {
        const char* name;
        std::pair<int, int> texel;
        std::initializer_list<BagTexCoord> pairs;
        bool transparent;
    };
    const Case cases[] = {
        {"inside", {0, 0}, {{0, 0}, {1, 0}, {0, 1}}, true},
        {"outside the polygon, inside its box", {3, 3}, {{0, 0}, {1, 0}, {0, 1}}, false},
        {"wrapped coordinates", {0, 0}, {{1, 1}, {2, 1}, {1, 2}}, true},
        {"negative wrap", {3, 3}, {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}}, true},
        // Texel space (0,0)-(12,0)-(0,1): three images wide, over the first row only.
        {"thin and tiled, over opaque texels", {0, 3}, {{0, 0}, {3, 0}, {0, 0.25f}}, false},
        {"thin and tiled, over a transparent texel", {1, 0}, {{0, 0}, {3, 0}, {0, 0.25f}}, true},
        {"a line three images wide covers no texel", {0, 0}, {{0, 0}, {3, 0}, {1, 0}}, false},
        // Thin bands along the diagonal of a 2x2 and a 3x3 tiling: in texel space |x - y| is
        // below 0.5 (0.75), so only the diagonal texels (0,0) to (3,3) lie under them.
        {"diagonal band tiled twice, off the diagonal",
         {3, 0},
         {{0.125f, 0}, {2, 1.875f}, {1.875f, 2}, {0, 0.125f}},
         false},
        {"diagonal band tiled twice, on the diagonal",
         {2, 2},
         {{0.125f, 0}, {2, 1.875f}, {1.875f, 2}, {0, 0.125f}},
         true},
        {"diagonal band tiled three times, off the diagonal",
         {1, 0},
         {{0.1875f, 0}, {3, 2.8125f}, {2.8125f, 3}, {0, 0.1875f}},
         false},
        {"diagonal band tiled three times, on the diagonal",
         {1, 1},
         {{0.1875f, 0}, {3, 2.8125f}, {2.8125f, 3}, {0, 0.1875f}},
         true},
        // A band tiled three times from an offset that is not a whole image.
        {"offset band tiled three times, off it",
         {0, 2},
         {{-0.5f, 0}, {2.5f, 0}, {2.5f, 0.25f}, {-0.5f, 0.25f}},
         false},
        {"offset band tiled three times, under it",
         {3, 0},
         {{-0.5f, 0}, {2.5f, 0}, {2.5f, 0.25f}, {-0.5f, 0.25f}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh texture with only its one see-through texel.
        Texture tex({c.texel});
        TexturedBody b(&tex.t);
        BagTexturedPolygon* p = b.add(c.pairs);
        // Looks for see-through texels under each textured polygon before classifying.
        b.body.updateTexturedTransparency();
        EXPECT_EQ(p->hasTransparentTexels, c.transparent);
        b.body.classifyElements();
        EXPECT_EQ(b.body.transparentElements.count, c.transparent ? 1 : 0);
    }
}

// Against a test of every texel centre of the box, wrapped into the image: random triangles
// and quads (convex or not) tiled up to four times, over a texture with one see-through texel.
TEST_F(SceneBody, TransparentTexelsAgreeWithATestOfEveryTexel) {
    std::uint32_t seed = 12345;
    // A linear congruential step. The top 24 bits of the seed give a fraction in [0, 1), scaled
    // into [lo, hi).
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        // The % 4 keeps the texel index in range if rounding ever gives exactly 4.
        const int tx = static_cast<int>(next(0, 4)) % 4, ty = static_cast<int>(next(0, 4)) % 4;
        Texture tex({{tx, ty}});
        TexturedBody b(&tex.t);
        // Odd rounds draw quads, even rounds triangles.
        const int n = round % 2 ? 4 : 3;
        // A base from -2 to 2 plus offsets up to 3.5 lets coordinates run from -2 to 5.5, crossing
        // image edges in both directions.
        const float base[2] = {next(-2, 2), next(-2, 2)};
        std::vector<BagTexCoord> pairs;
        for (int i = 0; i < n; ++i) pairs.push_back({base[0] + next(0, 3.5f), base[1] + next(0, 3.5f)});
        BagTexturedPolygon* p = nullptr;
        if (n == 3)
            p = b.add({pairs[0], pairs[1], pairs[2]});
        else
            p = b.add({pairs[0], pairs[1], pairs[2], pairs[3]});
        b.body.updateTexturedTransparency();
        BtArray<BtPoint2D> corners(n);
        float uMin = 1e9f, uMax = -1e9f, vMin = 1e9f, vMax = -1e9f;
        for (int i = 0; i < n; ++i) {
            corners.data[i] =
                BtPoint2D(pairs[static_cast<std::size_t>(i)].u * 4, pairs[static_cast<std::size_t>(i)].v * 4);
            uMin = std::min(uMin, corners.data[i].x), uMax = std::max(uMax, corners.data[i].x);
            vMin = std::min(vMin, corners.data[i].y), vMax = std::max(vMax, corners.data[i].y);
        }
        bool expected = false;
        for (int y = static_cast<int>(std::floor(vMin)); y < static_cast<int>(std::ceil(vMax)) && !expected; ++y)
            for (int x = static_cast<int>(std::floor(uMin)); x < static_cast<int>(std::ceil(uMax)); ++x)
                if (((x % 4) + 4) % 4 == tx && ((y % 4) + 4) % 4 == ty &&
                    BtPointInPolygon(corners, BtPoint2D(static_cast<float>(x + 0.5), static_cast<float>(y + 0.5)))) {
                    expected = true;
                    break;
                }
        found += expected;
        EXPECT_EQ(p->hasTransparentTexels, expected) << "round " << round;
    }
    // Both outcomes must be common, so the random cases test both answers.
    EXPECT_GT(found, 40);
    EXPECT_LT(found, 360);
}

TEST_F(SceneBody, HugeCoordinatesFinishFast) {
    const float values[] = {1e30f, -1e20f, 3e9f, INFINITY, NAN};
    for (float huge : values) {
        for (bool anyTransparent : {false, true}) {
            Texture tex(anyTransparent ? std::initializer_list<std::pair<int, int>>{{2, 1}}
                                       : std::initializer_list<std::pair<int, int>>{});
            TexturedBody b(&tex.t);
            // A triangle whose u coordinate runs out to the huge value in the texture direction.
            BagTexturedPolygon* p = b.add({{0, 0}, {huge, 0}, {0, 0.5f}});
            BagTexturedPolygon* narrow = b.add({{huge, huge}, {huge, huge}, {huge, huge}});
            const auto start = std::chrono::steady_clock::now();
            b.body.updateTexturedTransparency();
            // Finishing within two seconds means the search cannot visit each texel of the huge
            // box.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            EXPECT_EQ(p->hasTransparentTexels, anyTransparent) << huge;
            (void)narrow;  // a degenerate box far away: finishes, whatever it finds
        }
    }
}

TEST_F(SceneBody, PartlyTransparentStripStaysWhole) {
    Texture tex({{0, 0}});
    TexturedBody b(&tex.t);
    // Four triangles along u: only the first lies over texel column 0.
    BtArray<BagVertex*> list;
    std::vector<BagTexCoord> pairs;
    for (int i = 0; i < 6; ++i) {
        auto* v = new BagVertex();
        // A zigzag of six vertices, giving four triangles along x.
        v->set(static_cast<float>(i / 2), static_cast<float>(i % 2), 0);
        b.body.vertices.append(v);
        list.append(v);
        // Texture u steps 0.25 per pair, one texel column each, with v at 0 or 0.25 in row 0.
        pairs.push_back({static_cast<float>(i / 2) * 0.25f, static_cast<float>(i % 2) * 0.25f});
    }
    auto* strip = new BagTexturedTMesh();
    strip->setVertices(list, BtArray<int>());
    strip->setTextureCoords(pairs.data(), 6);
    strip->material = &b.material;
    b.body.addElement(strip);
    const int vertexCount = b.body.vertices.count;
    b.body.updateTexturedTransparency();
    EXPECT_EQ(b.body.usedElementCount, 1);
    EXPECT_EQ(b.body.elements.data[0], strip);
    // Nothing is split off or added: one element and the same vertices.
    EXPECT_EQ(b.body.vertices.count, vertexCount);
    EXPECT_GT(strip->transparentTriangles, 0);
    // Some triangles but not all are marked transparent.
    EXPECT_LT(strip->transparentTriangles, 4);
    b.body.classifyElements();
    ASSERT_EQ(b.body.transparentElements.count, 1);
    // The strip as a whole goes to the transparent list.
    EXPECT_EQ(b.body.transparentElements.data[0], strip);
}

// A sequence holds no image of its own: the texels under the polygon are those of its frames,
// every one of them, since each material, model copy and animation holding the sequence may
// show another frame while the body is drawn in one pass for all. A frame that is itself a
// sequence shows its own current frame, as a bind does.
TEST_F(SceneBody, TransparentTexelsOfEveryFrameOfASequence) {
    Texture opaque({}), seeThrough({{0, 0}}), elsewhere({{3, 3}});
    // A sequence inside a sequence, whose own current frame selects an opaque or a see-through
    // image.
    BgTexture2d nested;
    nested.frames.append(&opaque.t);
    nested.frames.append(&seeThrough.t);
    nested.transparent = true;
    struct Case {
        const char* name;
        std::vector<BgTexture*> frames;
        int currentFrame;
        int nestedFrame;
        bool transparent;
    } cases[] = {
        {"a see-through frame after an opaque one", {&opaque.t, &seeThrough.t}, 0, 0, true},
        {"a see-through frame, the sequence at it", {&opaque.t, &seeThrough.t}, 1, 0, true},
        {"a see-through frame first", {&seeThrough.t, &opaque.t}, 1, 0, true},
        {"every frame opaque", {&opaque.t, &opaque.t}, 0, 0, false},
        {"a frame see-through only outside the polygon", {&opaque.t, &elsewhere.t}, 0, 0, false},
        {"a nested sequence at its see-through frame", {&opaque.t, &nested}, 0, 1, true},
        {"a nested sequence at its opaque frame", {&opaque.t, &nested}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BgTexture2d sequence;
        for (BgTexture* f : c.frames) sequence.frames.append(f);
        sequence.currentFrame = c.currentFrame;
        // Set in each case, because nested is shared by the last two cases.
        nested.currentFrame = c.nestedFrame;
        sequence.transparent = true;
        TexturedBody b(&sequence);
        // Over texel (0, 0) of a 4 x 4 image, not over (3, 3).
        BagTexturedPolygon* p = b.add({{0, 0}, {0.5f, 0}, {0, 0.5f}});
        b.body.updateTexturedTransparency();
        EXPECT_EQ(p->hasTransparentTexels, c.transparent);
        b.body.classifyElements();
        EXPECT_EQ(b.body.transparentElements.count, c.transparent ? 1 : 0);
        // Leaves sequence without frames when it is destroyed. The frame objects live in the
        // Texture values declared before the loop.
        sequence.frames.setCount(0);
    }
    // The same for nested, whose frames also belong to those Texture values.
    nested.frames.setCount(0);
}

// ---------------------------------------------------------------- long chains

TEST_F(SceneBody, LongChainWithoutRecursion) {
    constexpr int kBodies = 100000;
    Tree t;
    // Reserves room for all 100000 entries so the vector does not grow step by step during the
    // build.
    t.bodies.reserve(kBodies);
    BagBody* parent = t.add(0, "zero");
    for (int i = 1; i < kBodies; ++i) {
        parent = t.add(i, "link", parent);
        // Each link moves 1 up in y from its parent.
        parent->base = translation(0, 1, 0);
    }
    BagBody* root = t.bodies.front().get();
    BagBody* last = parent;
    addPolygon(*last, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    BagMaterial m;
    static_cast<BagPolygon*>(last->elements.data[0])->material = &m;
    root->updateGlobal();
    // The rest globals add up down the chain: 99999 links of 1 in y.
    EXPECT_FLOAT_EQ(last->restGlobal.m[3][1], static_cast<float>(kBodies - 1));
    root->updateTransparency();
    // The single material is opaque, so no transparency is found anywhere under the root.
    EXPECT_FALSE(root->subtreeHasTransparency);
    EXPECT_TRUE(root->isValid());
    EXPECT_EQ(root->findDescendant(kBodies - 1), last);
    // Asks every descendant, through a member pointer, whether any bone is transparent.
    EXPECT_FALSE(root->anyInDescendants(&BagBody::anyBoneTransparent));
    struct Count {
        int n = 0;
        // visitVertices calls vertex once for each vertex in the tree.
        void vertex(BagVertex*) { ++n; }
    } count;
    root->visitVertices(count);
    // Only the last body holds vertices, the triangle's three.
    EXPECT_EQ(count.n, 3);
}

}  // namespace
