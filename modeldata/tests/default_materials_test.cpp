// Tests of the bone material and the default material in both model forms.
#include "modeldata/default_materials.h"

#include <gtest/gtest.h>

#include <vector>

#include "modeldata/bone_material.h"
#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

// kind, then red, green, blue (colours) or the single value in the first place.
struct Attr {
    // Attribute kind as stored on the Ba_MatAttr, compared as a plain number against the tables
    // below.
    int kind;
    float a, b, c;
};

// Flattens the material's attributes in list order. A kind at or below Ba_MatAttr::Specular is
// read as an RGB attribute into a, b and c. Any other kind is read as a single float into a, with
// b and c left at zero. The casts trust the kind alone, so every kind up to Specular must really
// be a Ba_MatRGBAttr.
std::vector<Attr> attributes(const BaMaterial& m) {
    std::vector<Attr> out;
    for (BtListIterator<Ba_MatAttr*> it(m.attributes); it; ++it) {
        const Ba_MatAttr* attr = *it;
        if (attr->kind <= Ba_MatAttr::Specular) {
            const auto* rgb = static_cast<const Ba_MatRGBAttr*>(attr);
            out.push_back({attr->kind, rgb->red, rgb->green, rgb->blue});
        } else {
            out.push_back({attr->kind, static_cast<const Ba_MatFAttr*>(attr)->value, 0, 0});
        }
    }
    return out;
}

// Compares `want` with the attributes starting at `offset`. The list must also hold exactly offset
// + want.size() entries, so a missing or extra attribute fails. For example, offset 1 with the six
// rows of kBone needs seven attributes.
void expectSet(const BaMaterial& m, const std::vector<Attr>& want, size_t offset = 0) {
    std::vector<Attr> got = attributes(m);
    // ASSERT stops the test here, so the loop below never indexes past `got`.
    ASSERT_EQ(got.size(), offset + want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Streaming `i` names the failing row of `want` in the failure output.
        EXPECT_EQ(got[offset + i].kind, want[i].kind) << i;
        EXPECT_FLOAT_EQ(got[offset + i].a, want[i].a) << i;
        EXPECT_FLOAT_EQ(got[offset + i].b, want[i].b) << i;
        EXPECT_FLOAT_EQ(got[offset + i].c, want[i].c) << i;
    }
}

// Kinds 0 to 5 in order: the first four rows carry three components, the last two a single value
// in the first place, as attributes() lays them out.
const std::vector<Attr> kBone = {{0, 0, 0, 0}, {1, 0.7f, 0.7f, 0.7f}, {2, 0.7f, 0.7f, 0.7f},
                                 {3, 0, 0, 0}, {4, 30, 0, 0},         {5, 1, 0, 0}};
// The same numbers that DescriptionMaterial checks on the description form (ambient
// 0.1402/0.1429/0.1429, diffuse 0.5, specular 0.1959, shininess 60, alpha 1), so both model forms
// share one default.
const std::vector<Attr> kDefault = {{0, 0, 0, 0},          {1, 0.1402f, 0.1429f, 0.1429f},
                                    {2, 0.5f, 0.5f, 0.5f}, {3, 0.1959f, 0.1959f, 0.1959f},
                                    {4, 60, 0, 0},         {5, 1, 0, 0}};

class DefaultMaterialsTest : public ::testing::Test {
protected:
    // BtGlobalMessages is global, so it is cleared on both sides to keep one test's messages out
    // of the next.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(DefaultMaterialsTest, Names) {
    EXPECT_EQ(BaDefaultMaterialName(), "default_material");
    EXPECT_EQ(BaBoneMaterialName(), "bone_material");
}

TEST_F(DefaultMaterialsTest, ModelDataGetsTheBoneMaterial) {
    BaModelData md;
    md.addBoneMaterial(5);
    ASSERT_EQ(md.materials.count, 1);
    const BaMaterial* m = md.findMaterial(5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "bone_material");
    expectSet(*m, kBone);
    EXPECT_FALSE(m->transparent);
}

// Two calls with the same id give two materials: nothing checks for an existing id or name.
TEST_F(DefaultMaterialsTest, DefaultMaterialIsAddedEveryTime) {
    BaModelData md;
    md.addDefaultMaterial(2);
    md.addDefaultMaterial(2);
    ASSERT_EQ(md.materials.count, 2);
    for (BtListIterator<BaMaterial*> it(md.materials); it; ++it) {
        EXPECT_EQ((*it)->id, 2);
        EXPECT_EQ((*it)->name, "default_material");
        expectSet(**it, kDefault);
    }
}

// Starts from a material that already has an alpha attribute and a texture. setBoneDefaults must
// append its six attributes behind them (offset 1), set id and name, and leave version and
// textures alone.
TEST_F(DefaultMaterialsTest, SetsAppendBehindExistingAttributesAndKeepTextures) {
    BaMaterial m;
    m.version = 1.3f;
    m.addAlphaAttr()->value = 0.5f;
    BaTexture t;
    t.fileName = "wood.rgb";
    m.textures.append(t);
    m.setBoneDefaults(9);
    EXPECT_EQ(m.id, 9);
    EXPECT_EQ(m.name, "bone_material");
    EXPECT_FLOAT_EQ(m.version, 1.3f);
    ASSERT_EQ(m.textures.count, 1);
    expectSet(m, kBone, 1);
    // The alpha that was there first keeps its value at index 0.
    EXPECT_FLOAT_EQ(attributes(m)[0].a, 0.5f);

    BaMaterial d;
    d.setDefaults(3);
    EXPECT_EQ(d.id, 3);
    EXPECT_EQ(d.name, "default_material");
    expectSet(d, kDefault);
}

// In the description form, setDefaults overwrites the name and every colour, including a diffuse
// set beforehand, but keeps the texture list.
TEST_F(DefaultMaterialsTest, DescriptionMaterial) {
    BaMDMaterial m;
    m.name = "old";
    m.diffuse.set(BtPoint(0.1f, 0.2f, 0.3f));
    BaMDTexture t;
    t.name = "skin.rgb";
    m.textures.append(t);
    m.setDefaults();
    EXPECT_EQ(m.name, "default_material");
    ASSERT_EQ(m.textures.count, 1);
    EXPECT_EQ(m.textures.data[0].name, "skin.rgb");
    ASSERT_TRUE(m.emission.isSet() && m.ambient.isSet() && m.diffuse.isSet() && m.specular.isSet());
    ASSERT_TRUE(m.shininess.isSet() && m.alpha.isSet());
    EXPECT_FLOAT_EQ(m.emission.get().x, 0.0f);
    EXPECT_FLOAT_EQ(m.ambient.get().x, 0.1402f);
    EXPECT_FLOAT_EQ(m.ambient.get().y, 0.1429f);
    EXPECT_FLOAT_EQ(m.ambient.get().z, 0.1429f);
    EXPECT_FLOAT_EQ(m.diffuse.get().y, 0.5f);
    EXPECT_FLOAT_EQ(m.specular.get().z, 0.1959f);
    EXPECT_FLOAT_EQ(m.shininess.get(), 60.0f);
    EXPECT_FLOAT_EQ(m.alpha.get(), 1.0f);

    // A material added to the model starts with no textures and is found by its default name.
    BaMDModel model;
    model.addDefaultMaterial();
    ASSERT_EQ(model.materials.count, 1);
    const BaMDMaterial* added = model.findMaterial(BtStr("default_material"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->textures.count, 0);
    EXPECT_FLOAT_EQ(added->shininess.get(), 60.0f);
}

}  // namespace
