// What the scene model's body table, root matrix, materials and drawing give back and leave
// alone, on every rig of the shared table that a scene model holds: bodies found by name stay
// the same bodies, where they were, across adds, removals, inserted parents and id changes;
// an edit and its inverse give back the whole model; a draw leaves the caller's GL state (a
// matrix already pushed included) as it found it; and an earlier error on the global list is
// neither judged nor joined by anything.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gl/tests/support/test_gl_context.h"
#include "modeldata/material.h"
#include "modeldata/muscle.h"
#include "scene/body_element.h"
#include "scene/light.h"
#include "scene/line.h"
#include "scene/model.h"
#include "scene/picker.h"
#include "scene/tests/model_support.h"
#include "scene/tests/rig_support.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

using scenerig::globalVertices;
using scenerig::RigIds;
using testrigs::Rig;

constexpr float kTolerance = 2e-4f;

// The tree as ids: each body's parent id and its children's ids in order, by name.
std::map<std::string, std::vector<int>> treeByName(const BagModel& m) {
    std::map<std::string, std::vector<int>> out;
    for (int i = 0; i < m.bodies.count; ++i) {
        const BagBody* b = m.bodies.data[i];
        if (!b) continue;
        std::vector<int> row{b->parentId(), b->storedParentId};
        for (int c = 0; c < b->children.count; ++c) row.push_back(b->children.data[c]->id());
        out[b->bodyName.c_str()] = row;
    }
    return out;
}

void expectSameVertices(const BagBody& b, const std::vector<BtPoint>& before, const std::string& what) {
    std::string why;
    EXPECT_TRUE(scenerig::samePoints(globalVertices(b), before, kTolerance, why))
        << what << ": " << b.bodyName.c_str() << ": " << why;
}

void expectSameSystem(const BtCoordSystem& a, const BtCoordSystem& b, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], kTolerance) << what << " " << i << "," << j;
}

// The only message on the list is the caller's own earlier error.
void expectOnlyEarlier(const std::string& what) {
    ASSERT_NE(BtGlobalMessages.head(), nullptr) << what;
    EXPECT_EQ(BtGlobalMessages.head()->text(), BtStr("earlier")) << what;
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr) << what;
}

// A model summary without the lines of empty material slots.
std::string withoutEmptySlots(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (!(line.rfind("material ", 0) == 0 && line.find(" - id 0 ") != std::string::npos)) out += line;
        start = end;
    }
    return out;
}

class ModelRoundTrips : public ::testing::TestWithParam<Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        // Skin weights towards the parents, so that id changes and new parents have
        // weights to carry.
        ASSERT_TRUE(scenerig::buildRigModel(model, GetParam(), ids, 0.5f));
        for (const char* name : {"pelvis", "thigh", "shin", "other"}) held[name] = model.findBody(name);
        for (auto& [name, body] : held) {
            ASSERT_NE(body, nullptr) << name;
            vertices[name] = globalVertices(*body);
        }
        summary = scenetest::modelSummary(model);
        tree = treeByName(model);
        BtError("earlier");
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    // Every held body is still found by its name and by its id, where it was.
    void expectHeldBodiesKept(const std::string& what) {
        for (auto& [name, body] : held) {
            EXPECT_EQ(model.findBody(name.c_str()), body) << what << ": " << name;
            EXPECT_EQ(model.body(body->id()), body) << what << ": " << name;
            expectSameVertices(*body, vertices[name], what);
        }
    }

    BagModel model;
    RigIds ids;
    std::map<std::string, BagBody*> held;
    std::map<std::string, std::vector<BtPoint>> vertices;
    std::string summary;
    std::map<std::string, std::vector<int>> tree;
};

// A body given a new id and then its old one: the same bodies, tree, weights and table.
TEST_P(ModelRoundTrips, BodyIdChangedAndBackGivesTheModelBack) {
    BagBody* thigh = held["thigh"];
    const int old = thigh->id();
    const int tableSize = model.bodies.count;
    // A muscle over the body and its child, and one over two others.
    auto muscleIds = [&](int k) {
        std::vector<int> out;
        int n = 0;
        for (BtListIterator<BaMuscle*> it(model.muscles); it; ++it, ++n)
            if (n == k)
                for (BtListIterator<int> b((*it)->bodyIds); b; ++b) out.push_back(*b);
        return out;
    };
    for (std::vector<int> span : {std::vector<int>{old, held["shin"]->id(), old},
                                  std::vector<int>{held["pelvis"]->id(), held["other"]->id()}}) {
        auto* muscle = new BaMuscle();
        for (int id : span) muscle->bodyIds.append(id);
        model.muscles.append(muscle);
    }
    const std::vector<int> spans[2] = {muscleIds(0), muscleIds(1)};
    ASSERT_TRUE(model.changeBodyId(old, 150));
    EXPECT_EQ(muscleIds(0), (std::vector<int>{150, held["shin"]->id(), 150}));
    EXPECT_EQ(muscleIds(1), spans[1]);
    EXPECT_EQ(thigh->id(), 150);
    EXPECT_EQ(held["shin"]->parentId(), 150);
    EXPECT_EQ(held["shin"]->storedParentId, 150);
    expectHeldBodiesKept("under the new id");
    ASSERT_TRUE(model.changeBodyId(150, old));
    expectHeldBodiesKept("back under the old id");
    EXPECT_EQ(muscleIds(0), spans[0]);
    EXPECT_EQ(muscleIds(1), spans[1]);
    EXPECT_EQ(model.bodies.count, tableSize);
    EXPECT_EQ(treeByName(model), tree);
    EXPECT_EQ(scenetest::modelSummary(model), summary);
    expectOnlyEarlier("id changes");
}

// A body added and removed again, on a turned body and on the reference body, leaves the
// table, tree and weights as they were, and the bodies held from finds where they were.
TEST_P(ModelRoundTrips, AddedBodyRemovedGivesTheModelBack) {
    const int tableSize = model.bodies.count;
    for (BagBody* parent : {held["pelvis"], held["shin"], model.body(0)}) {
        const int id = model.unusedBodyId();
        BagBody* added = model.createBody(parent, id);
        ASSERT_NE(added, nullptr);
        expectSameSystem(added->restGlobal, parent->restGlobal, "a new body sits on its parent");
        expectHeldBodiesKept("with a body added");
        ASSERT_TRUE(model.removeBody(id));
        expectHeldBodiesKept("with the body removed");
        EXPECT_EQ(model.bodies.count, tableSize);
        EXPECT_EQ(treeByName(model), tree);
        EXPECT_EQ(scenetest::modelSummary(model), summary);
    }
    // A body created far out grows the table; its removal trims it back.
    ASSERT_NE(model.createBody(held["thigh"], 300), nullptr);
    EXPECT_EQ(model.bodies.count, 301);
    ASSERT_TRUE(model.removeBody(300));
    EXPECT_EQ(model.bodies.count, tableSize);
    expectOnlyEarlier("adds and removals");
}

// A parent inserted above a body and removed again keeps every vertex where it was and
// the tree as it was.
TEST_P(ModelRoundTrips, InsertedParentRemovedKeepsEveryVertex) {
    const int id = model.unusedBodyId();
    BagBody* inserted = model.insertParentBody(held["thigh"], id);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(held["thigh"]->parentBody, inserted);
    EXPECT_EQ(inserted->parentBody, held["pelvis"]);
    expectHeldBodiesKept("under the inserted parent");
    ASSERT_TRUE(model.removeBody(id));
    expectHeldBodiesKept("with the inserted parent removed");
    EXPECT_EQ(treeByName(model), tree);
    expectOnlyEarlier("inserted parent");
}

// A matrix applied to the reference body, then its inverse, gives back every body's
// systems.
TEST_P(ModelRoundTrips, RootMatrixAndItsInverseGiveBackEveryGlobal) {
    std::vector<BtCoordSystem> before;
    for (int i = 0; i < model.bodies.count; ++i)
        before.push_back(model.bodies.data[i] ? model.bodies.data[i]->restGlobal : BtCoordSystem::identity);
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalY(0.6f);
    m.rotateLocalX(-0.3f);
    m.setOrigin(BtPoint(2, -1, 4));
    BtCoordSystem inverse;
    inverse.setInverse(m);
    model.applyMatrixToRoot(m);
    model.applyMatrixToRoot(inverse);
    for (int i = 0; i < model.bodies.count; ++i)
        if (model.bodies.data[i])
            expectSameSystem(model.bodies.data[i]->restGlobal, before[static_cast<size_t>(i)],
                             model.bodies.data[i]->bodyName.c_str());
    expectSameSystem(model.body(0)->drawMatrix, BtCoordSystem::identity, "root drawing matrix");
    expectHeldBodiesKept("after the matrix and its inverse");
}

// Materials found by id stay the same materials while others are added and removed; an
// alpha override set and cleared gives back each material's own alpha.
TEST_P(ModelRoundTrips, MaterialsHeldAcrossAddsAndRemovals) {
    BaMaterial spare;
    spare.name = "spare";
    spare.attributes.append(new BaMatDiffuseAttr(0.2f, 0.4f, 0.6f));
    std::vector<BagMaterial*> heldMaterials;
    for (int i = 1; i <= model.materials.count; ++i) heldMaterials.push_back(model.material(i));
    std::vector<int> added;
    for (int k = 0; k < 40; ++k) added.push_back(model.addMaterial(spare));
    for (int id : added) EXPECT_TRUE(model.removeMaterial(id));
    for (size_t i = 0; i < heldMaterials.size(); ++i)
        EXPECT_EQ(model.material(static_cast<int>(i) + 1), heldMaterials[i]);
    EXPECT_EQ(model.addMaterial(spare), added.front()) << "the first empty slot is used again";
    EXPECT_TRUE(model.removeMaterial(added.front()));
    EXPECT_TRUE(model.setAlphaOverride(0.3f));
    EXPECT_TRUE(model.clearAlphaOverride());
    EXPECT_FALSE(model.hasAlphaOverride());
    // Removed materials leave their slots empty (ids never move); all else is as it was.
    EXPECT_EQ(model.numMaterials(), static_cast<int>(heldMaterials.size()));
    EXPECT_EQ(withoutEmptySlots(scenetest::modelSummary(model)), summary);
    EXPECT_TRUE(model.materialsAreValid());
    EXPECT_TRUE(model.isValid());
    expectOnlyEarlier("materials");
}

// A trim of a weighted body: an element removed, the vertices no element uses dropped,
// normals and render data made again. The elements held from before are the ones left,
// every list of the body names only live elements and vertices, the vertices left stay
// where they were, and a save and reload gives the same bodies.
TEST_P(ModelRoundTrips, TrimmedBodyKeepsWhatIsLeft) {
    BagBody* thigh = held["thigh"];
    ASSERT_GE(thigh->usedElementCount, 2);
    Bag_BodyElement* gone = thigh->elements.data[0];
    Bag_BodyElement* kept = thigh->elements.data[1];
    int keptCount = 0;
    BagVertex* const* keptVertices = BagElementVertexPointers(*kept, keptCount);
    ASSERT_NE(keptVertices, nullptr);
    std::vector<BtPoint> keptGlobal;
    for (int i = 0; i < keptCount; ++i) keptGlobal.push_back(scenerig::globalPoint(*thigh, *keptVertices[i]));
    ASSERT_TRUE(thigh->removeElement(gone));
    EXPECT_FALSE(thigh->removeElement(gone)) << "removed once";
    thigh->removeUnusedVertices();
    thigh->recomputeNormals();
    thigh->refreshGeometry();
    EXPECT_EQ(thigh->usedElementCount, 1);
    EXPECT_EQ(thigh->elements.data[0], kept);
    EXPECT_EQ(thigh->vertices.count, keptCount);
    std::set<const BagVertex*> live(thigh->vertices.data, thigh->vertices.data + thigh->vertices.count);
    keptVertices = BagElementVertexPointers(*kept, keptCount);
    for (int i = 0; i < keptCount; ++i) {
        EXPECT_TRUE(live.count(keptVertices[i])) << i;
        const BtPoint p = scenerig::globalPoint(*thigh, *keptVertices[i]);
        EXPECT_NEAR(p.x, keptGlobal[static_cast<size_t>(i)].x, kTolerance);
        EXPECT_NEAR(p.y, keptGlobal[static_cast<size_t>(i)].y, kTolerance);
        EXPECT_NEAR(p.z, keptGlobal[static_cast<size_t>(i)].z, kTolerance);
    }
    for (int i = 0; i < thigh->effectVertices.count; ++i)
        EXPECT_TRUE(live.count(thigh->effectVertices.data[i].vertex)) << i;
    for (const auto* list : {&thigh->transparentElements, &thigh->opaqueElements})
        for (int i = 0; i < list->count; ++i) EXPECT_EQ(list->data[i], kept);
    EXPECT_TRUE(model.isValid());
    held.erase("thigh");
    expectHeldBodiesKept("the other bodies after the trim");

    std::ostringstream saved;
    ASSERT_TRUE(model.write(saved));
    BagModel reloaded;
    std::istringstream in(saved.str());
    ASSERT_TRUE(reloaded.read(in, BtStr(".")));
    const BagBody* again = reloaded.findBody("thigh");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->usedElementCount, 1);
    EXPECT_EQ(again->vertices.count, keptCount);
    EXPECT_EQ(again->effectVertices.count, thigh->effectVertices.count);
    expectOnlyEarlier("trim, save and reload");
}

INSTANTIATE_TEST_SUITE_P(RigTable, ModelRoundTrips, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

// Every body of a model of many bodies given a new id, one after the other, as a renumbering
// does it: the weights follow their bodies.
TEST(ModelManyBodies, RenumberingEveryBodyKeepsTheWeights) {
    BtGlobalMessages.clear();
    BagModel model;
    model.reset();
    constexpr int kBodies = 200;
    for (int b = 1; b <= kBodies; ++b) {
        BagBody* parent = b > 1 && b % 10 != 1 ? model.body(b - 1) : model.body(0);
        BagBody* body = model.createBody(parent, b);
        for (int v = 0; v < 500; ++v) body->vertices.append(new BagVertex());
    }
    // One weighted vertex: half on its parent (body 12), a quarter on body 7.
    BagVertex* weighted = model.body(13)->vertices.data[0];
    weighted->effects.append(new BagVertexFlexEffect(0.5f));
    weighted->effects.append(new BagVertexFlex2Effect(0.25f, 7));
    BtError("earlier");
    for (int b = 1; b <= kBodies; ++b) ASSERT_TRUE(model.changeBodyId(b, b + 1000));
    std::map<int, float> weights;
    weighted->flexWeights(weights, 1013, model.body(1013)->parentId());
    EXPECT_EQ(weights, (std::map<int, float>{{1007, 0.25f}, {1012, 0.5f}, {1013, 0.25f}}));
    EXPECT_TRUE(model.checkFlex2References());
    for (int b = 1; b <= kBodies; ++b) EXPECT_EQ(model.body(b + 1000)->vertices.count, 500);
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr);
    BtGlobalMessages.clear();
}

// ---------------------------------------------------------------- drawing

// The GL state a caller set up before a draw.
struct GLState {
    std::array<float, 16> modelview{};
    std::array<float, 16> projection{};
    int modelviewDepth = 0;
    int matrixMode = 0;
    std::array<int, 2> polygonMode{};
    float lineWidth = 0;
    std::array<bool, 6> enabled{};
    unsigned char depthMask = 0;
    // Client arrays: vertex, normal, colour, texture coordinates on units 0 and 1; the
    // client unit; the vertex and colour pointers.
    std::array<bool, 5> arrays{};
    int clientUnit = 0;
    std::array<void*, 2> pointers{};

    static GLState now() {
        GLState s;
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_POLYGON_MODE, s.polygonMode.data());
        glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
        const GLenum caps[6] = {GL_CULL_FACE,  GL_TEXTURE_2D, GL_BLEND,
                                GL_DEPTH_TEST, GL_NORMALIZE,  GL_POLYGON_OFFSET_FILL};
        for (int i = 0; i < 6; ++i) s.enabled[static_cast<size_t>(i)] = glIsEnabled(caps[i]) == GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &s.clientUnit);
        s.arrays[0] = glIsEnabled(GL_VERTEX_ARRAY) == GL_TRUE;
        s.arrays[1] = glIsEnabled(GL_NORMAL_ARRAY) == GL_TRUE;
        s.arrays[2] = glIsEnabled(GL_COLOR_ARRAY) == GL_TRUE;
        for (int u = 0; u < 2; ++u) {
            glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
            s.arrays[static_cast<size_t>(3 + u)] = glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
        }
        glClientActiveTexture(static_cast<GLenum>(s.clientUnit));
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &s.pointers[0]);
        glGetPointerv(GL_COLOR_ARRAY_POINTER, &s.pointers[1]);
        return s;
    }
    bool operator==(const GLState&) const = default;
};

// The caller's GL state saved around each test.
class SavedGLState : public BgGLTest {
protected:
    void SetUp() override {
        BgGLTest::SetUp();
        BtGlobalMessages.clear();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    }
    void TearDown() override {
        BagMaterial::releaseCurrent();
        glPopClientAttrib();
        glPopAttrib();
        BtGlobalMessages.clear();
        BgGLTest::TearDown();
    }
};

class ModelDrawingBrackets : public SavedGLState, public ::testing::WithParamInterface<Rig> {};
class ModelLights : public SavedGLState {};

// Every pass of a draw, with each body drawn another way, leaves the caller's matrices
// (one already pushed, a turned view loaded) and modes as it found them.
TEST_P(ModelDrawingBrackets, DrawLeavesTheCallersStateAlone) {
    BagModel model;
    RigIds ids;
    ASSERT_TRUE(scenerig::buildRigModel(model, GetParam(), ids, 0.5f));
    // A wide line among the other body's elements (a line draws with its own width).
    BagBody* other = model.body(ids.other);
    auto* line = new BagLine();
    BtDArray<BagVertex*> ends;
    ends.append(other->vertices.data[0]);
    ends.append(other->vertices.data[1]);
    line->setVertices(ends);
    line->material = other->elements.data[0]->material;
    line->width = 4;
    other->addElement(line);
    model.updateTransparency();
    BtError("earlier");
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(30, 0, 1, 0);
    glTranslatef(0.5f, -0.25f, 0.1f);
    glDepthMask(GL_TRUE);
    model.prepareDrawing();
    // The caller's own modes: filled, a wireframe view with wide lines, front and back drawn
    // apart;
    // and the caller's own client arrays, enabled over a buffer of its own (long enough that
    // an array read at the body's indexes stays inside it), with client unit 1 selected.
    struct Modes {
        GLenum front, back;
        float lineWidth;
        bool arrays;
    };
    std::vector<float> callerBuffer(4096, 0.5f);
    for (const Modes& caller : {Modes{GL_FILL, GL_FILL, 1.0f, false}, Modes{GL_LINE, GL_LINE, 3.0f, false},
                                Modes{GL_POINT, GL_LINE, 2.0f, false}, Modes{GL_FILL, GL_FILL, 1.0f, true}}) {
        glPolygonMode(GL_FRONT, caller.front);
        glPolygonMode(GL_BACK, caller.back);
        glLineWidth(caller.lineWidth);
        if (caller.arrays) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, callerBuffer.data());
            glColorPointer(4, GL_FLOAT, 0, callerBuffer.data());
            glClientActiveTexture(GL_TEXTURE1);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, callerBuffer.data());
        }
        const GLState before = GLState::now();
        for (bool transparent : {false, true}) {
            for (bool seeThrough : {false, true}) {
                // Rounds that shift the settings from body to body, so that each body is drawn
                // in each way in each pass.
                for (int round = 0; round < 12; ++round) {
                    int k = round;
                    for (int i = 0; i < model.bodies.count; ++i) {
                        BagBody* b = model.bodies.data[i];
                        if (!b) continue;
                        b->drawElements = true;
                        b->drawBones = true;
                        b->wireframe = k % 3 == 1;
                        b->flatShading = k % 3 == 2;
                        b->drawAsBox = k % 4 == 3;
                        b->colouredBox = k % 2 == 0;
                        b->axesMode = k % 3;
                        b->seeThrough = k % 4 == 1;
                        ++k;
                    }
                    BagDrawParams params;
                    params.transparentPass = transparent;
                    params.seeThroughPass = seeThrough;
                    params.seeThroughAxes = true;
                    model.draw(params);
                    const GLState after = GLState::now();
                    EXPECT_TRUE(after == before)
                        << "caller's line width " << caller.lineWidth << ", pass transparent " << transparent
                        << ", see-through " << seeThrough << ", round " << round << ": polygon modes "
                        << after.polygonMode[0] << " " << after.polygonMode[1] << ", line width " << after.lineWidth
                        << ", caller's arrays " << caller.arrays << ": vertex array " << after.arrays[0]
                        << ", client unit " << after.clientUnit;
                }
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            }
        }
    }
    glPopMatrix();
    model.deleteDisplayLists();
    expectOnlyEarlier("drawing");
}

// A pick at the middle of a body's quad, as a viewer seen from the front makes it, hits that
// body wherever the rig puts it, before and after the body's id changes and another body is
// removed.
TEST_P(ModelDrawingBrackets, PickHitsTheBodyUnderThePoint) {
    BagModel model;
    RigIds ids;
    ASSERT_TRUE(scenerig::buildRigModel(model, GetParam(), ids, 0.5f));
    BagBody* thigh = model.findBody("thigh");
    // The view: every vertex of the model inside, seen along -z.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int i = 1; i < model.bodies.count; ++i)
        if (model.bodies.data[i])
            for (const BtPoint& p : globalVertices(*model.bodies.data[i])) {
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
            }
    const float cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const float half = std::max(hi[0] - lo[0], hi[1] - lo[1]) * 0.6f + 1.0f;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(cx - half * 4 / 3, cx + half * 4 / 3, cy - half, cy + half, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    model.prepareDrawing();
    // The quad's middle in the window.
    const Bag_BodyElement* quad = nullptr;
    for (int i = 0; i < thigh->usedElementCount; ++i) {
        int n = 0;
        if (BagElementVertexPointers(*thigh->elements.data[i], n) && n == 4) quad = thigh->elements.data[i];
    }
    ASSERT_NE(quad, nullptr);
    int n = 0;
    BagVertex* const* corners = BagElementVertexPointers(*quad, n);
    BtPoint middle(0, 0, 0);
    for (int i = 0; i < n; ++i) middle = middle + *corners[i];
    middle = (1.0f / static_cast<float>(n)) * middle;
    const BtPoint g = scenerig::globalPoint(*thigh, middle);
    const float wx = (g.x - (cx - half * 4 / 3)) / (half * 8 / 3) * BgTestGLContext::kWidth;
    const float wy = (g.y - (cy - half)) / (2 * half) * BgTestGLContext::kHeight;
    auto picked = [&] {
        BagPicker& picker = BagPicker::instance();
        picker.begin(wx, wy);
        for (int i = 0; i < model.bodies.count; ++i)
            if (model.bodies.data[i]) model.bodies.data[i]->drawElements = true;
        model.draw();
        picker.end();
        bool hit = false;
        const BtArray<BagPickAnimBody> hits = picker.hits();
        for (int i = 0; i < hits.count; ++i) hit |= hits.data[i].body == thigh;
        return hit;
    };
    EXPECT_TRUE(picked()) << "at " << wx << ", " << wy;
    ASSERT_TRUE(model.changeBodyId(thigh->id(), 77));
    ASSERT_TRUE(model.removeBody(ids.other));
    EXPECT_TRUE(picked()) << "after the id change and the removal";
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    model.deleteDisplayLists();
}

// Lights turned on and off between draws: the units the model enables are those of the
// lights on now, and no light turned off or moved to another unit goes on shining; the
// caller's own light (on a unit none of the model's lights took) stays on.
TEST_F(ModelLights, LightsTurnedOffStopShining) {
    BagModel model;
    model.reset();
    std::vector<BagLight*> lights;
    for (int i = 0; i < 3; ++i) {
        lights.push_back(new BagLight());
        lights.back()->id = i + 1;
        model.lights.append(lights.back());
    }
    glEnable(GL_LIGHT5);  // the caller's own
    BtError("earlier");
    struct Step {
        std::array<bool, 3> on;
        std::array<bool, 7> units;  // GL_LIGHT0 .. GL_LIGHT6 enabled afterwards
    };
    const Step steps[] = {
        {{true, true, true}, {true, true, true, false, false, true, false}},
        {{false, true, true}, {true, true, false, false, false, true, false}},
        {{false, false, true}, {true, false, false, false, false, true, false}},
        {{false, false, false}, {false, false, false, false, false, true, false}},
        {{true, false, true}, {true, true, false, false, false, true, false}},
    };
    int n = 0;
    for (const Step& step : steps) {
        for (int i = 0; i < 3; ++i) lights[static_cast<size_t>(i)]->on = step.on[static_cast<size_t>(i)];
        model.prepareDrawing();
        for (int unit = 0; unit < 7; ++unit)
            EXPECT_EQ(glIsEnabled(static_cast<GLenum>(GL_LIGHT0 + unit)) == GL_TRUE,
                      step.units[static_cast<size_t>(unit)])
                << "step " << n << ", unit " << unit;
        ++n;
    }
    // A light taken out of the list stops shining too.
    model.lights.clear();
    for (BagLight* light : lights) delete light;
    model.prepareDrawing();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));

    // Two models drawn one after the other share the units from 0: once the second model's
    // light is off, the first model's lights shine on from the next frame.
    BagModel first, second;
    first.reset();
    second.reset();
    BagLight* secondLight = nullptr;
    for (BagModel* m : {&first, &first, &second}) {
        auto* light = new BagLight();
        light->on = true;
        m->lights.append(light);
        secondLight = light;
    }
    auto frame = [&] {
        first.prepareDrawing();
        second.prepareDrawing();
    };
    frame();
    secondLight->on = false;
    frame();
    frame();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    expectOnlyEarlier("lights");
}

INSTANTIATE_TEST_SUITE_P(RigTable, ModelDrawingBrackets, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
