// Bridges between description records and model-data elements: BODY records from bodies,
// effect clones on vertices, and duplicate vertices in polygons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace {

// Clearing the global message list before and after each test keeps one test's messages out of
// another's checks, such as the single-warning check in DuplicateVerticesWarnOnce.
class MDElements : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A small body tree, drawn:
//   ReferenceSystemZero (0)
//   ├── upper body (1)
//   │   ├── left arm (2)
//   │   │   └── left hand (4)
//   │   └── head (3)
//   └── prop (5)
struct Tree {
    // The vector owns every body, and a body's index in it equals its id, because add looks up a
    // parent by indexing with parentId. Raw pointers given to parents stay valid only while the
    // Tree lives.
    std::vector<std::unique_ptr<BaBodyObj>> bodies;

    BaBodyObj* add(int id, int parentId, const char* name) {
        auto b = std::make_unique<BaBodyObj>();
        b->setId(id);
        b->setParentId(parentId);
        b->setName(name);
        BtCoordSystem frame = BtCoordSystem::identity;
        // The x translation is set to the id, so a record's translation shows which body it came
        // from: body 2 gives 2.0.
        frame.m[3][0] = static_cast<float>(id);
        b->setBaseCoordSystem(frame);
        BaBodyObj* raw = b.get();
        // A parentId of -1 marks the root. Any other parent must already have been added, or the
        // index would be out of range.
        if (parentId >= 0) {
            BaBodyObj* parent = bodies[static_cast<size_t>(parentId)].get();
            raw->setParent(parent);
            parent->addChild(raw);
        }
        bodies.push_back(std::move(b));
        return raw;
    }

    Tree() {
        add(0, -1, "ReferenceSystemZero");
        add(1, 0, "upper body");
        add(2, 1, "left arm");
        add(3, 1, "head");
        add(4, 2, "left hand");
        add(5, 0, "prop");
    }
};

TEST_F(MDElements, BodyRecordFromABody) {
    Tree tree;
    BaMDModel m;
    int index = -1;
    // This is the model's first record, so index is 0. Blanks in the names come back as
    // underscores: "left arm" becomes "left_arm".
    BaMDBody* arm = m.addBody(*tree.bodies[2], &index);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(arm->name.c_str(), "left_arm");
    EXPECT_STREQ(arm->parentName.c_str(), "upper_body");
    ASSERT_TRUE(arm->id.isSet());
    EXPECT_EQ(arm->id.get(), 2);
    EXPECT_FLOAT_EQ(arm->coordSystem.translation[0], 2.0f);
    EXPECT_EQ(arm->coordSystem.rotationOrder.data[0], 3);

    // The parent of upper body is the root object, yet its record names GLOBAL as the parent.
    BaMDBody* upper = m.addBody(*tree.bodies[1]);
    EXPECT_STREQ(upper->parentName.c_str(), "GLOBAL");

    // The root has no parent object: its record is the reference body's, ID 0 under
    // GLOBAL, as the readers take it.
    BaMDBody* root = m.addBody(*tree.bodies[0]);
    EXPECT_STREQ(root->parentName.c_str(), "GLOBAL");
    // The root record was the third one added, so the reference body index is 2.
    EXPECT_EQ(m.referenceBodyIndex(), 2);
}

// The tree from the root reads back as the same tree: the root's record describes body 0
// and is no second body of id 0.
TEST_F(MDElements, BodyTreeFromTheRootReadsBack) {
    Tree tree;
    BaMDModel m;
    m.addBodyTree(*tree.bodies[0]);
    // Clearing here means the error check below covers only toModelData.
    BtGlobalMessages.clear();
    BaModelData data;
    m.toModelData(data);
    EXPECT_FALSE(BtHasGlobalError());
    BtGlobalMessages.clear();
    std::vector<std::string> bodies;
    for (int i = 0; i < data.bodies.count; ++i)
        if (const BaBody* b = data.bodies.data[i])
            bodies.push_back(std::to_string(b->id()) + " " + b->name().c_str() + " " + std::to_string(b->parentId()));
    // Each entry is "id name parentId". The root keeps -1, and there is only one body with id 0.
    EXPECT_EQ(bodies, (std::vector<std::string>{"0 ReferenceSystemZero -1", "1 upper_body 0", "2 left_arm 1",
                                                "3 head 1", "4 left_hand 2", "5 prop 0"}));
}

TEST_F(MDElements, BodyTreeParentsBeforeChildren) {
    Tree tree;
    BaMDModel m;
    m.addBodyTree(*tree.bodies[1]);
    std::vector<std::string> names;
    for (int i = 0; i < m.bodies.count; ++i) names.push_back(m.bodies.data[i]->name.c_str());
    // The order is depth first from the given body. Each parent comes before its children, so
    // left_hand follows left_arm and comes before head.
    EXPECT_EQ(names, (std::vector<std::string>{"upper_body", "left_arm", "left_hand", "head"}));
    EXPECT_STREQ(m.findBody(BtStr("left_hand"))->parentName.c_str(), "left_arm");
}

TEST_F(MDElements, BodyTreeOfADeepChain) {
    Tree tree;
    BaBodyObj* parent = tree.bodies[5].get();
    // Fifty thousand links hang in one chain under prop. The expected count is 6 + 50000 = 50006,
    // and the last id is 6 + 49999 = 50005.
    for (int i = 0; i < 50000; ++i) {
        auto b = std::make_unique<BaBodyObj>();
        b->setId(6 + i);
        b->setParentId(parent->id());
        b->setName("link");
        b->setParent(parent);
        parent->addChild(b.get());
        parent = b.get();
        tree.bodies.push_back(std::move(b));
    }
    BaMDModel m;
    m.addBodyTree(*tree.bodies[0]);
    EXPECT_EQ(m.bodies.count, 50006);
    EXPECT_EQ(m.bodies.data[m.bodies.count - 1]->id.get(), 50005);
}

TEST_F(MDElements, EffectClonesOnAVertex) {
    BtDoubleLinkedList prototypes;
    BaVertexFlexEffect flex(0.25f);
    BaVertexFlex2Effect flex2(0.5f, 7);
    prototypes.append(&flex);
    prototypes.append(&flex2);
    BaVertex v(1, 2, 3);
    // Each call appends one clone per prototype, in list order. Two calls over two prototypes give
    // 4 effects, and indices 2 and 3 hold the second call's clones.
    BaMDAddEffectClones(v, prototypes);
    BaMDAddEffectClones(v, prototypes);
    ASSERT_EQ(v.effects.count, 4);
    // The vertex holds copies and not the prototypes, which are local objects here.
    EXPECT_NE(v.effects.data[0], &flex);
    auto* second = dynamic_cast<BaVertexFlex2Effect*>(v.effects.data[3]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bodyId, 7);
    EXPECT_FLOAT_EQ(static_cast<BaVertexFlexEffect*>(v.effects.data[2])->weight, 0.25f);
}

TEST_F(MDElements, DuplicateVerticesWarnOnce) {
    BtDArray<BaVertex> vertices;
    vertices.append(BaVertex(0, 0, 0));
    vertices.append(BaVertex(0, 0, 0));
    vertices.append(BaVertex(1, 0, 0));
    vertices.append(BaVertex(1, 0, 0));
    vertices.append(BaVertex(0, 1, 0));
    BtDArray<BaTextureCoords> coords;
    for (int i = 0; i < 5; ++i) coords.append(BaTextureCoords(float(i), 0));
    // The repeated points (0,0,0) and (1,0,0) each lose one copy, so 5 vertices become 3. The
    // texture coordinates are trimmed in step with them.
    EXPECT_TRUE(BaMDRemoveDuplicateVertices(vertices, &coords));
    EXPECT_EQ(vertices.count, 3);
    EXPECT_EQ(coords.count, 3);
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_TRUE(BtGlobalMessages.head()->isWarning());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "Duplicate vertex coordinates in polygon removed.");
    // Two removals still leave only one message.
    EXPECT_FALSE(BtGlobalMessages.head()->hasOlder());

    BtGlobalMessages.clear();
    // With no duplicates left, the call returns false and adds no message. The coordinates
    // argument may be omitted.
    EXPECT_FALSE(BaMDRemoveDuplicateVertices(vertices));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

}  // namespace
