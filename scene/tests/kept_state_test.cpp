// What the scene keeps from one call to the next, against changes a caller makes between the
// calls: the bodies a deferred rebuild waits for, a body's index of the elements it holds,
// and the frames a material chose, the files it took for its textures and those its failed
// loads looked at. No freed read, no element held twice.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include "gl/tests/support/test_files.h"
#include "gl/texture_2d.h"
#include "gl/texture_key.h"
#include "gl/texture_registry.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/body_element.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/tests/gl_drawing_support.h"
#include "scene/line.h"
#include "scene/polygon.h"
#include "toolkit/message_list.h"

namespace kept_state_test {

class KeptState : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A body with one triangle of vertices of its own.
std::unique_ptr<BagBody> TriangleBody() {
    auto body = std::make_unique<BagBody>();
    body->bodyName = "b";
    BagVertex* corners[3];
    for (int i = 0; i < 3; ++i) {
        corners[i] = new BagVertex();
        corners[i]->set(static_cast<float>(i % 2), static_cast<float>(i / 2), 0.0f);
        body->vertices.append(corners[i]);
    }
    auto* triangle = new BagPolygon();
    triangle->setVertices(corners, 3);
    body->addElement(triangle);
    return body;
}

// A deferred rebuild holds the bodies it waits for until deferral is switched off; each row
// deletes or adds bodies meanwhile.
TEST_F(KeptState, DeferredRebuildLeavesOutBodiesDeletedWhileTheyWait) {
    struct Row {
        const char* what;
        std::function<void(std::vector<std::unique_ptr<BagBody>>&, BagRenderRebuildContext&)> change;
        int rebuilt;  // bodies left with vertex arrays
    };
    const Row rows[] = {
        {"nothing changed", [](auto&, auto&) {}, 3},
        {"a waiting body deleted", [](auto& bodies, auto&) { bodies[1].reset(); }, 2},
        {"every waiting body deleted",
         [](auto& bodies, auto&) {
             for (auto& b : bodies) b.reset();
         },
         0},
        {"a waiting body deleted and a new one noted in its place",
         [](auto& bodies, auto& context) {
             bodies[0].reset();
             bodies[0] = TriangleBody();
             context.noteBody(bodies[0].get());
         },
         3},
        {"a waiting body deleted and a new one made, not noted",
         [](auto& bodies, auto&) {
             bodies[2].reset();
             bodies[2] = TriangleBody();
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::unique_ptr<BagBody>> bodies;
        for (int i = 0; i < 3; ++i) bodies.push_back(TriangleBody());
        BagRenderRebuildContext context;
        context.setDeferred(true);
        for (auto& b : bodies) EXPECT_TRUE(context.noteBody(b.get()));
        row.change(bodies, context);
        context.setDeferred(false);
        EXPECT_EQ(context.waitingCount(), 0);
        int rebuilt = 0;
        for (auto& b : bodies)
            if (b && b->vertexPositions) ++rebuilt;
        EXPECT_EQ(rebuilt, row.rebuilt);
    }
}

// A body indexes the elements it holds on the first addElement of an element that some body
// held before. Each row changes the list between that call and the next addElement; the
// body then holds each element once (deleted once with it) and refuses one it holds. (An
// element written by hand into a slot of the list and then added as well is not seen: the
// index is checked against the list's block and count only, so that taking many elements
// stays linear.)
TEST_F(KeptState, HeldElementIndexAcrossChangesOfTheList) {
    struct Row {
        const char* what;
        // Changes `to` (whose index is built) and gives the element to add next.
        std::function<Bag_BodyElement*(BagBody& to, BagBody& from)> change;
        bool taken;
    };
    const Row rows[] = {
        {"an element another body held", [](BagBody&, BagBody& from) {
             Bag_BodyElement* e = from.elements.data[0];
             from.elements.data[0] = nullptr;
             from.usedElementCount = 0;
             return e;
         }, true},
        {"an element of the list taken out by hand, then added",
         [](BagBody& to, BagBody&) {
             Bag_BodyElement* e = to.elements.data[0];
             to.elements.data[0] = nullptr;
             return e;
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto to = TriangleBody();
        to->addElement(new BagLine());
        auto from = TriangleBody();
        // Adding an element it holds builds the index (and is refused).
        to->addElement(to->elements.data[0]);
        BtGlobalMessages.clear();
        const int before = to->usedElementCount;
        Bag_BodyElement* next = row.change(*to, *from);
        to->addElement(next);
        int after = 0;
        for (int i = 0; i < to->usedElementCount; ++i) after += to->elements.data[i] == next;
        EXPECT_EQ(after, 1);
        EXPECT_EQ(to->usedElementCount, row.taken ? before + 1 : before);
        EXPECT_EQ(BtGlobalMessages.hasMessages(), !row.taken);
    }
}

// An element written by hand into a slot of a list whose index was built, and then added as
// well, is listed twice (the index cannot see it). The body's removals take out every copy
// and delete it once, and so does the body's own end.
TEST_F(KeptState, ElementListedTwiceByHandIsDeletedOnce) {
    struct Row {
        const char* what;
        std::function<void(BagBody& to, Bag_BodyElement* twice)> end;
    };
    const Row rows[] = {
        {"the body deleted", [](BagBody&, Bag_BodyElement*) {}},
        {"releaseGeometry", [](BagBody& to, Bag_BodyElement*) { to.releaseGeometry(); }},
        {"removeAllElements", [](BagBody& to, Bag_BodyElement*) { to.removeAllElements(); }},
        {"removeAllElementsExceptBones", [](BagBody& to, Bag_BodyElement*) { to.removeAllElementsExceptBones(); }},
        {"removeElement",
         [](BagBody& to, Bag_BodyElement* twice) {
             EXPECT_TRUE(to.removeElement(twice));
             for (int i = 0; i < to.usedElementCount; ++i) EXPECT_NE(to.elements.data[i], twice) << i;
             for (const BtDArray<Bag_BodyElement*>* list : {&to.transparentElements, &to.opaqueElements})
                 for (int i = 0; i < list->count; ++i) EXPECT_NE(list->data[i], twice) << i;
         }},
        {"removeElements",
         [](BagBody& to, Bag_BodyElement* twice) {
             BtDArray<Bag_BodyElement*> gone;
             gone.append(twice);
             EXPECT_TRUE(to.removeElements(gone));
             for (int i = 0; i < to.usedElementCount; ++i) EXPECT_NE(to.elements.data[i], twice) << i;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto from = TriangleBody();
        auto* e = new BagLine();
        from->addElement(e);
        // Taken out of `from` by hand.
        from->elements.data[1] = nullptr;
        from->usedElementCount = 1;
        auto to = TriangleBody();
        to->addElement(new BagLine());
        // A refused add builds the index.
        to->addElement(to->elements.data[0]);
        BtGlobalMessages.clear();
        delete to->elements.data[1];
        to->elements.data[1] = e;
        to->addElement(e);
        to->classifyElements();
        row.end(*to, e);
        to.reset();  // under valgrind or the sanitizer: no second delete
    }
}

// The material whose state GL holds (BagMaterial::current) is kept from one draw to the next,
// and an element whose material is current does not apply it again. Each row changes the
// current material between two draws; the second draw leaves GL as a fresh apply would.
// A material keeps, for each position of its public texture list, the frame chosen for it
// and the files it took (as read, or at its updateTextureTimes): each holds for the texture it
// was kept for while that texture stays at the position, whatever else a caller changes, and
// lapses when another texture takes the position, which then answers for itself.
TEST_F(KeptState, FrameChoicesAndTakenFilesFollowTheTexturesListedBetweenCalls) {
    struct Sequences {
        BgTexture2d walk, run, pictures[5];
        Sequences() {
            for (int i = 0; i < 3; ++i) walk.frames.append(&pictures[i]);
            for (int i = 3; i < 5; ++i) run.frames.append(&pictures[i]);
        }
    };
    struct Row {
        const char* what;
        std::function<void(BagMaterial&, Sequences&)> change;
        int shown;  // the picture bound for position 0; -1 none
    };
    const Row rows[] = {
        {"nothing changed", [](BagMaterial&, Sequences&) {}, 2},
        {"the texture's own frame set", [](BagMaterial&, Sequences& s) { s.walk.setCurrentFrame(1); }, 2},
        {"another texture put at the position", [](BagMaterial& m, Sequences& s) { m.textures.data[0] = &s.run; }, 3},
        {"the texture removed: the next one moves up",
         [](BagMaterial& m, Sequences&) { m.removeTexture(m.textures.data[0]); }, 3},
        {"the list emptied and the texture listed again",
         [](BagMaterial& m, Sequences& s) {
             m.textures.setCount(0);
             m.textures.append(&s.walk);
         },
         2},
        {"the frames cut to two: the last one", [](BagMaterial&, Sequences& s) { s.walk.frames.setCount(2); }, 1},
        {"the frames emptied: the texture itself", [](BagMaterial&, Sequences& s) { s.walk.frames.setCount(0); }, -2},
        {"the choice taken back", [](BagMaterial& m, Sequences&) { m.chooseTextureFrame(0, 0); }, 0},
        {"a position outside the list chosen",
         [](BagMaterial& m, Sequences&) {
             m.chooseTextureFrame(2, 1);
             m.chooseTextureFrame(-1, 1);
         },
         2},
        {"the frame shown leads back to the texture, which shows it next",
         [](BagMaterial&, Sequences& s) { s.walk.frames.data[2] = &s.walk; }, 0},
        {"the frames lead round in a ring: nothing is shown",
         [](BagMaterial&, Sequences& s) { s.walk.frames.data[2] = s.walk.frames.data[0] = &s.walk; }, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Sequences s;
        BagMaterial m;
        m.addTexture(&s.walk);
        m.addTexture(&s.run);
        m.chooseTextureFrame(0, 3);
        row.change(m, s);
        const BgTexture* shown = m.shownTexture(0);
        int index = shown == &s.walk ? -2 : -1;
        for (int i = 0; i < 5; ++i)
            if (shown == &s.pictures[i]) index = i;
        EXPECT_EQ(index, row.shown);
        // A copy shows what its source shows; the texture's own frame is never the choice.
        const BagMaterial copy(m);
        EXPECT_EQ(copy.shownTexture(0), shown);
        EXPECT_LE(s.walk.currentFrame, 1);
        EXPECT_EQ(s.run.currentFrame, 0);
    }

    BgTestScratchDir dir;
    auto picture = [&](const char* name, int width) {
        std::ofstream out(dir.file(name), std::ios::binary);
        out << "P6\n" << width << " 1\n255\n" << std::string(3 * width, 'a');
    };
    struct FileRow {
        const char* what;
        std::function<void(BagMaterial& m, BagMaterial& other, BgTexture* x, BgTexture* y)> change;
        bool changed;
    };
    const FileRow fileRows[] = {
        {"nothing changed", [](BagMaterial&, BagMaterial&, BgTexture*, BgTexture*) {}, false},
        {"x re-saved", [&](BagMaterial&, BagMaterial&, BgTexture*, BgTexture*) { picture("x.ppm", 3); }, true},
        {"x re-saved and taken by the material",
         [&](BagMaterial& m, BagMaterial&, BgTexture*, BgTexture*) {
             picture("x.ppm", 3);
             m.updateTextureTimes();
         },
         false},
        {"x re-saved and taken by another material and by the texture",
         [&](BagMaterial&, BagMaterial& other, BgTexture* x, BgTexture*) {
             picture("x.ppm", 3);
             other.updateTextureTimes();
             x->refreshFileTime();
         },
         true},
        {"x re-saved and put back by hand after y took its place",
         [&](BagMaterial& m, BagMaterial&, BgTexture* x, BgTexture* y) {
             picture("x.ppm", 3);
             m.textures.data[0] = y;
             m.textures.data[0] = x;
         },
         true},
        {"y alone put at x's position by hand, re-saved and taken by the texture",
         [&](BagMaterial& m, BagMaterial&, BgTexture*, BgTexture* y) {
             m.textures.data[0] = y;
             m.textures.setCount(1);
             picture("y.ppm", 3);
             y->refreshFileTime();
         },
         false},
        {"x removed, y re-saved: y moved up with what the material took",
         [&](BagMaterial& m, BagMaterial&, BgTexture* x, BgTexture* y) {
             m.removeTexture(x);
             picture("y.ppm", 3);
             y->refreshFileTime();
         },
         true},
    };
    for (const FileRow& row : fileRows) {
        SCOPED_TRACE(row.what);
        BgTextureRegistry::clear();
        picture("x.ppm", 2);
        picture("y.ppm", 2);
        BgTexture* x = BgTextureRegistry::getTexture(BgTextureKey::asGiven(dir.file("x.ppm").c_str(), nullptr), 0);
        BgTexture* y = BgTextureRegistry::getTexture(BgTextureKey::asGiven(dir.file("y.ppm").c_str(), nullptr), 0);
        ASSERT_TRUE(x && y);
        BagMaterial m, other;
        m.addTexture(x);
        m.addTexture(y);
        other.addTexture(x);
        row.change(m, other, x, y);
        EXPECT_EQ(m.texturesHaveChanged(), row.changed);
        // A copy took what its source took.
        EXPECT_EQ(BagMaterial(m).texturesHaveChanged(), row.changed);
    }

    // An entry whose image z.ppm was not there when it was loaded: the material watches the
    // files its load looked at while an entry without texture holds those names.
    const FileRow missedRows[] = {
        {"nothing changed", [](BagMaterial&, BagMaterial&, BgTexture*, BgTexture*) {}, false},
        {"z made", [&](BagMaterial&, BagMaterial&, BgTexture*, BgTexture*) { picture("z.ppm", 2); }, true},
        {"z made and taken by the material",
         [&](BagMaterial& m, BagMaterial&, BgTexture*, BgTexture*) {
             picture("z.ppm", 2);
             m.updateTextureTimes();
         },
         false},
        {"z made, the entry dropped by hand",
         [&](BagMaterial& m, BagMaterial&, BgTexture*, BgTexture*) {
             picture("z.ppm", 2);
             m.textureEntries.setCount(1);
         },
         false},
        {"z made, the entry given another name by hand",
         [&](BagMaterial& m, BagMaterial&, BgTexture*, BgTexture*) {
             picture("z.ppm", 2);
             m.textureEntries.data[1].name = "elsewhere.ppm";
         },
         false},
        {"z made, the textures cleared",
         [&](BagMaterial& m, BagMaterial&, BgTexture*, BgTexture*) {
             picture("z.ppm", 2);
             m.clearTextures();
         },
         false},
    };
    for (const FileRow& row : missedRows) {
        SCOPED_TRACE(row.what);
        BgTextureRegistry::clear();
        unlink(dir.file("z.ppm").c_str());
        picture("x.ppm", 2);
        BaTexture xEntry, zEntry;
        xEntry.fileName = dir.file("x.ppm").c_str();
        zEntry.fileName = dir.file("z.ppm").c_str();
        BagMaterial m, other;
        ASSERT_TRUE(m.loadTexture(xEntry));
        EXPECT_FALSE(m.loadTexture(zEntry));
        BtGlobalMessages.clear();
        ASSERT_EQ(m.textureEntries.count, 2);
        row.change(m, other, nullptr, nullptr);
        EXPECT_EQ(m.texturesHaveChanged(), row.changed);
        EXPECT_EQ(BagMaterial(m).texturesHaveChanged(), row.changed);
    }
    BgTextureRegistry::clear();
}

class KeptStateGL : public scenetest::GLDrawingTest {};

struct GLMaterialState {
    bool lighting;
    float diffuse[4];
    float color[4];
};

GLMaterialState ReadMaterialState() {
    GLMaterialState s{};
    s.lighting = glIsEnabled(GL_LIGHTING);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, s.diffuse);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    return s;
}

TEST_F(KeptStateGL, CurrentMaterialFollowsChangesBetweenDraws) {
    struct Row {
        const char* what;
        std::function<void(BagMaterial&)> change;
    };
    const Row rows[] = {
        {"nothing changed", [](BagMaterial&) {}},
        {"the colour changed and the list compiled again",
         [](BagMaterial& m) {
             m.setColor(0.0f, 1.0f, 0.0f, 1.0f);
             m.compileDisplayList();
         }},
        {"a flat colour set through the field", [](BagMaterial& m) { m.flatColor.set(0x000000FF); }},
        {"a flat colour set and the list compiled again",
         [](BagMaterial& m) {
             m.flatColor.set(0x0000FF00);
             m.compileDisplayList();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BagMaterial m;
        m.setColor(1.0f, 0.0f, 0.0f, 1.0f);
        m.buildDisplayList();
        BagApplyUnlessCurrent(&m);
        ASSERT_EQ(BagMaterial::current, &m);
        row.change(m);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        BagApplyUnlessCurrent(&m);
        const GLMaterialState kept = ReadMaterialState();
        BagMaterial::releaseCurrent();
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        m.apply();
        const GLMaterialState fresh = ReadMaterialState();
        EXPECT_EQ(kept.lighting, fresh.lighting);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(kept.diffuse[i], fresh.diffuse[i]) << i;
            EXPECT_FLOAT_EQ(kept.color[i], fresh.color[i]) << i;
        }
        BagMaterial::releaseCurrent();
    }
}

// The body tree's draw hands each body to the pose and post-draw callbacks. A callback that
// removes bodies from the model (the one handed, its parent, one still to be drawn) leaves
// a walk that reads nothing freed, hands out no removed body, ends, and leaves the matrix
// stack as it found it.
// torso 1 - arm 2 - hand 3, and leg 4, under the reference body; a triangle on the hand.
bool ReadTree(BagModel& model) {
#define kFrame "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
    const std::string text =
        "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n"
        "BODY {\n  NAME: torso\n  ID: 1\n" kFrame "  PARENT_NAME: GLOBAL\n}\n"
        "BODY {\n  NAME: arm\n  ID: 2\n" kFrame "  PARENT_NAME: torso\n}\n"
        "BODY {\n  NAME: hand\n  ID: 3\n" kFrame "  PARENT_NAME: arm\n}\n"
        "BODY {\n  NAME: leg\n  ID: 4\n" kFrame "  PARENT_NAME: GLOBAL\n}\n"
        "VERTICES {\n  NAME: hand_v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n"
        "GEOMETRY {\n  BODY: hand\n  VERTICES: hand_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
#undef kFrame
    std::istringstream in(text);
    return model.read(in, BtStr("."));
}

struct DrawEdit {
    BagModel* model = nullptr;
    int when = -1;  // the id of the body handed when the removal happens
    std::vector<int> remove;
    bool inPostDraw = false;
    std::vector<int> handed;
};

void RemoveNow(DrawEdit& edit, int id) {
    edit.handed.push_back(id);
    if (id != edit.when) return;
    for (int r : edit.remove) edit.model->removeBody(r);
    edit.when = -1;
}

bool PoseRemoves(BagBody* body, const BagDrawParams*, BtCoordSystem*, void* data) {
    auto& edit = *static_cast<DrawEdit*>(data);
    if (!edit.inPostDraw) RemoveNow(edit, body->id());
    return true;
}

void PostDrawRemoves(BagBody* body, const BagDrawParams*, bool, void* data) {
    auto& edit = *static_cast<DrawEdit*>(data);
    if (edit.inPostDraw) RemoveNow(edit, body->id());
}

TEST_F(KeptStateGL, DrawWithCallbacksThatRemoveBodies) {
    struct Row {
        const char* what;
        int when;
        std::vector<int> remove;
        bool inPostDraw;
    };
    const Row rows[] = {
        {"nothing removed", -1, {}, false},
        {"the leaf handed removed", 3, {3}, false},
        {"the body handed removed, with a child", 2, {2}, false},
        {"the parent of the body handed removed", 3, {2}, false},
        {"the body handed and its parent removed", 3, {3, 2}, false},
        {"a body still to be drawn removed", 2, {4}, false},
        {"every body removed", 1, {3, 2, 4, 1}, false},
        {"the body handed removed after it was drawn", 2, {2}, true},
        {"every body removed after the first was drawn", 1, {1, 2, 3, 4}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BagModel model;
        ASSERT_TRUE(ReadTree(model));
        DrawEdit edit;
        edit.model = &model;
        edit.when = row.when;
        edit.remove = row.remove;
        edit.inPostDraw = row.inPostDraw;
        BagDrawParams params;
        params.poseCallback = PoseRemoves;
        params.poseUserData = &edit;
        params.postDrawCallback = PostDrawRemoves;
        params.postDrawUserData = &edit;
        GLint depth = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        model.body(0)->draw(params, true);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(after, depth);
        // Each body is handed once at most, and none after its removal.
        std::vector<int> seen = edit.handed;
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        EXPECT_LE(edit.handed.size(), 5u);
        BtGlobalMessages.clear();
    }
}

// The vertex walk over a body tree hands each vertex to a visitor that may remove bodies.
TEST_F(KeptState, VertexWalkWithAVisitorThatRemovesBodies) {
    struct Row {
        const char* what;
        std::vector<int> remove;  // at the first vertex
        int visits;
    };
    const Row rows[] = {
        {"nothing removed", {}, 3},
        {"the body visited removed", {3}, 1},
        {"the parent of the body visited removed", {2}, 3},
        {"a body waiting removed", {4}, 3},
        {"every body removed", {3, 2, 4, 1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BagModel model;
        ASSERT_TRUE(ReadTree(model));
        struct Visitor {
            BagModel* model;
            const std::vector<int>* remove;
            int visits = 0;
            void vertex(BagVertex*) {
                if (visits++ == 0)
                    for (int id : *remove) model->removeBody(id);
            }
        } visitor{&model, &row.remove};
        model.visitVertices(visitor);
        EXPECT_EQ(visitor.visits, row.visits);
        BtGlobalMessages.clear();
    }
}

}  // namespace kept_state_test
