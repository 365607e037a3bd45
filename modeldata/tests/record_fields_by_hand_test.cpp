// Record fields set by hand: a body table filled by hand and then assigned from itself, and
// material and light attributes whose kind was set to one their class does not hold.
#include <gtest/gtest.h>

#include <sstream>

#include "modeldata/body_table.h"
#include "modeldata/light.h"
#include "modeldata/material.h"
#include "toolkit/message_list.h"

namespace md_fields_by_hand {

class RecordFieldsByHand : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

BaBodyObj* node(int id, int parentId, const char* name) {
    auto* b = new BaBodyObj;
    b->setId(id);
    b->setParentId(parentId);
    b->setName(name);
    return b;
}

TEST_F(RecordFieldsByHand, BodyTableAssignedFromItselfCountsEntriesSetByHand) {
    BtDArray<BaBodyObj*> source;
    source.append(node(0, -1, "root"));
    source.append(node(1, 0, "arm"));
    BaBodyObjTable table(source);
    for (int i = 0; i < source.count; ++i) delete source.data[i];
    ASSERT_EQ(table.numBodies, 2);

    table.append(node(2, 1, "hand"));
    ASSERT_TRUE(table.assign(table));
    EXPECT_EQ(table.numBodies, 3);
    ASSERT_EQ(table.data[1]->childCount(), 1);
    EXPECT_EQ(table.data[1]->child(0), table.data[2]);
}

// The writer refuses an attribute whose kind names values its class does not hold, rather
// than write values it never held or leave it out; nothing is written.
TEST_F(RecordFieldsByHand, AttributeOfAKindItsClassDoesNotHoldIsNotWritten) {
    struct Case {
        const char* what;
        bool (*write)(std::ostream&);
    };
    const Case cases[] = {
        {"colour of a material as shininess",
         [](std::ostream& out) {
             BaMaterial m;
             m.name = "skin";
             m.addDiffuseAttr()->red = 0.7f;
             (*BtListIterator<Ba_MatAttr*>(m.attributes))->kind = Ba_MatAttr::Shininess;
             return m.write(out);
         }},
        {"alpha of a material as emission",
         [](std::ostream& out) {
             BaMaterial m;
             m.name = "skin";
             m.addAlphaAttr()->value = 0.5f;
             (*BtListIterator<Ba_MatAttr*>(m.attributes))->kind = Ba_MatAttr::Emission;
             return m.write(out);
         }},
        {"colour of a light as position",
         [](std::ostream& out) {
             BaLight l;
             l.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.5f, 0.5f, 0.5f));
             (*BtListIterator<Ba_LightAttr*>(l.attributes))->kind = Ba_LightAttr::Position;
             return l.write(out);
         }},
        {"spot light of a light as spot direction",
         [](std::ostream& out) {
             BaLight l;
             l.addAttribute(BaLightSpotLightAttr(2, 30));
             (*BtListIterator<Ba_LightAttr*>(l.attributes))->kind = Ba_LightAttr::SpotDirection;
             return l.write(out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(c.write(out));
        EXPECT_TRUE(out.fail());
        EXPECT_TRUE(out.str().empty());
        EXPECT_TRUE(BtHasGlobalError());
    }

    // A kind of the same shape is written as that kind and reads back as it.
    BtGlobalMessages.clear();
    BaMaterial m;
    m.name = "skin";
    m.version = 1.1f;
    m.addDiffuseAttr()->red = 0.7f;
    (*BtListIterator<Ba_MatAttr*>(m.attributes))->kind = Ba_MatAttr::Emission;
    std::ostringstream out;
    ASSERT_TRUE(m.write(out));
    BaMaterial back;
    back.version = 1.1f;
    std::istringstream in(out.str().substr(1));
    ASSERT_TRUE(back.read(in));
    EXPECT_TRUE(back == m);
}

}  // namespace md_fields_by_hand
