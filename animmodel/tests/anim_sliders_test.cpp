// Slider maps, texture frames driven by system variables, and vertex effects at a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/texture_registry.h"
#include "modeldata/material.h"
#include "scene/body_element.h"
#include "scene/material.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace {

// The messages are walked from the newest through older(), and each is put at the front, so the
// result runs oldest first, each tagged E: for an error and W: otherwise.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out.insert(out.begin(), std::string(m->isError() ? "E:" : "W:") + m->text().c_str());
    return out;
}


// Builds one blend-effect map: the name of a slider group and pairs of (slider name, system
// variable id).
BaBlendEffectMap effectMap(const char* group, std::initializer_list<std::pair<const char*, int>> sliders) {
    BaBlendEffectMap m;
    m.sliderGroup = group;
    for (const auto& s : sliders) m.sliders.push_back(BaBlendSliderMap{BtStr(s.first), s.second});
    return m;
}

// Messages are cleared in both SetUp and TearDown so each test compares only its own. The Face
// group holds blink, jaw and smile at indices 0, 1 and 2, and the model is set before any test
// sets a mapping.
struct Sliders : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    BagSliderGroup* face = nullptr;
    BagAnim anim;
    void SetUp() override {
        BtGlobalMessages.clear();
        face = addSliderGroup(*model, "Face", {"blink", "jaw", "smile"});
        anim.setModel(model.get());
    }
    void TearDown() override { BtGlobalMessages.clear(); }
};

}  // namespace

TEST_F(Sliders, FaceGroupMapsByName) {
    mapping->blendEffectMaps.push_back(effectMap("Face", {{"smile", 12}, {"blink", 13}}));
    anim.setMapping(mapping.get());
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(anim.sliderGroupMaps.count, 1);
    const BagSliderGroupMap& m = anim.sliderGroupMaps.data[0];
    EXPECT_EQ(m.group, face);
    ASSERT_EQ(m.entries.count, 2);
    // Entries keep the mapping's order: smile resolves to slider 2 on variable 12, and blink to
    // slider 0 on variable 13.
    EXPECT_EQ(m.entries.data[0].sliderIndex, 2);
    EXPECT_EQ(m.entries.data[0].sysVarId, 12);
    EXPECT_EQ(m.entries.data[1].sliderIndex, 0);
    EXPECT_EQ(m.entries.data[1].sysVarId, 13);

    BaFrame frame(1, 13);
    // The frame holds 0.5 + i at index i. Variable 12 is read at valueAt(11), so variable ids
    // count from 1: smile gets 11.5, blink gets 12.5, and the unmapped jaw keeps 0.
    for (int i = 0; i < 13; ++i) frame.data[i] = 0.5f + i;
    anim.applySliders(&frame);
    EXPECT_EQ(face->sliders.data[2].value, frame.valueAt(11));
    EXPECT_EQ(face->sliders.data[0].value, frame.valueAt(12));
    EXPECT_EQ(face->sliders.data[1].value, 0.0f);
    // With no frame, every mapped slider is set to 0.
    anim.applySliders(nullptr);
    EXPECT_EQ(face->sliders.data[2].value, 0.0f);
    EXPECT_EQ(face->sliders.data[0].value, 0.0f);
    // A variable beyond a short frame reads 0.
    face->sliders.data[0].value = 7.0f;
    // A frame of 12 values ends before variable 13, so blink is set to 0 instead of keeping 7.
    BaFrame shortFrame(1, 12);
    anim.applySliders(&shortFrame);
    EXPECT_EQ(face->sliders.data[0].value, 0.0f);
}

// The slider maps are set up against the model's groups of the moment; a group the model
// drops afterwards (a reset, a reload) is freed and must not be written through them.
TEST_F(Sliders, AGroupTheModelDropsAfterSetUpIsNotWritten) {
    struct Row {
        const char* what;
        void (*drop)(BagModel&);
    };
    const Row rows[] = {
        {"groups deleted and the list emptied",
         [](BagModel& m) {
             for (int i = 0; i < m.sliderGroups.count; ++i) delete m.sliderGroups.data[i];
             m.sliderGroups.setCount(0);
         }},
        {"the group replaced by another",
         [](BagModel& m) {
             delete m.sliderGroups.data[0];
             m.sliderGroups.setCount(0);
             addSliderGroup(m, "Face", {"blink", "jaw", "smile"});
         }},
    };
    // Each row sets up a fresh animation against the current group, then lets the row drop that
    // group behind its back.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BagAnim fresh;
        fresh.setModel(model.get());
        mapping->blendEffectMaps.assign(1, effectMap("Face", {{"smile", 12}}));
        fresh.setMapping(mapping.get());
        row.drop(*model);
        BaFrame frame(1, 13);
        for (int i = 0; i < 13; ++i) frame.data[i] = 0.5f + i;
        // Nothing is written into the freed group (the sanitizer and valgrind runs show a
        // write there); a new group at the same address may be driven, within its sliders.
        fresh.applySliders(&frame);
        fresh.applyFrame(&frame);
        fresh.setMapping(mapping.get());
        fresh.applySliders(&frame);
        // After the new set-up, smile in each group the model holds must carry variable 12, that
        // is 11.5. In the first row the list is empty and nothing is checked.
        for (int g = 0; g < model->sliderGroups.count; ++g)
            EXPECT_EQ(model->sliderGroups.data[g]->sliders.data[2].value, frame.valueAt(11));
        // Adds a Face group back so the next row has one to set up against; face is updated to
        // point at it.
        face = addSliderGroup(*model, "Face", {"blink", "jaw", "smile"});
    }
}

// The group's sliders are public: a mapping set up after an edit through them maps the names
// as they stand, and warns of each one that is gone.
TEST_F(Sliders, SlidersEditedThroughTheGroupMapByTheirNames) {
    struct Row {
        const char* edit;
        void (*apply)(BagSliderGroup&);
        std::vector<int> positions;  // of smile, blink, wink in that order, where found
        std::vector<std::string> warned;
    };
    // Worked rows against blink, jaw, smile. Renaming smile to wink gives blink 0 and wink 2, with
    // smile warned. Appending wink gives smile 2, blink 0 and wink 3. A second smile at index 3
    // leaves the first, index 2, mapped. Renaming blink and emptying order still finds smile at 2,
    // so names are matched on the sliders themselves.
    const Row rows[] = {
        {"smile renamed wink",
         [](BagSliderGroup& g) { g.sliders.data[2].name = "wink"; },
         {0, 2},
         {"W:The mapping specifies slider smile, which doesn't exist in the model."}},
        {"wink appended",
         [](BagSliderGroup& g) {
             BagSlider s;
             s.name = "wink";
             g.sliders.append(s);
         },
         {2, 0, 3},
         {}},
        {"a second smile appended: the first is mapped",
         [](BagSliderGroup& g) {
             BagSlider s;
             s.name = "smile";
             g.sliders.append(s);
         },
         {2, 0},
         {"W:The mapping specifies slider wink, which doesn't exist in the model."}},
        {"blink renamed and the index emptied",
         [](BagSliderGroup& g) {
             g.sliders.data[0].name = "zz";
             g.order.setCount(0);
         },
         {2},
         {"W:The mapping specifies slider blink, which doesn't exist in the model.",
          "W:The mapping specifies slider wink, which doesn't exist in the model."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.edit);
        BtGlobalMessages.clear();
        // Each row first restores the group to blink, jaw, smile through setSliders, since the
        // previous row edited it.
        BagSliderGroup* g = model->sliderGroups.data[0];
        g->sliders.setCount(0);
        BtDArray<BagSlider> list;
        for (const char* name : {"blink", "jaw", "smile"}) {
            BagSlider s;
            s.name = name;
            list.append(s);
        }
        g->setSliders(list);
        row.apply(*g);
        BagAnim fresh;
        fresh.setModel(model.get());
        mapping->blendEffectMaps.assign(1, effectMap("Face", {{"smile", 12}, {"blink", 13}, {"wink", 14}}));
        fresh.setMapping(mapping.get());
        // Only warnings are expected, one for each missing name in mapping order, and the set-up
        // still yields one map.
        EXPECT_EQ(messages(), row.warned);
        ASSERT_EQ(fresh.sliderGroupMaps.count, 1);
        const BagSliderGroupMap& m = fresh.sliderGroupMaps.data[0];
        std::vector<int> positions;
        for (int i = 0; i < m.entries.count; ++i) positions.push_back(m.entries.data[i].sliderIndex);
        EXPECT_EQ(positions, row.positions);
    }
}

TEST_F(Sliders, MissingSliderIsAWarning) {
    // A missing slider name is only a warning: the map is kept with the two names that resolve.
    mapping->blendEffectMaps.push_back(effectMap("Face", {{"smile", 12}, {"frown", 14}, {"blink", 13}}));
    anim.setMapping(mapping.get());
    EXPECT_EQ(messages(),
              std::vector<std::string>{"W:The mapping specifies slider frown, which doesn't exist in the model."});
    ASSERT_EQ(anim.sliderGroupMaps.count, 1);
    EXPECT_EQ(anim.sliderGroupMaps.data[0].entries.count, 2);
}

// One missing group fails the whole set-up with two errors, and no map is kept even for Face,
// which exists.
TEST_F(Sliders, MissingGroupLeavesNoSliderMaps) {
    mapping->blendEffectMaps.push_back(effectMap("Face", {{"smile", 12}}));
    mapping->blendEffectMaps.push_back(effectMap("Body", {{"breath", 3}}));
    anim.setMapping(mapping.get());
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"E:The mapping specifies a slider group that doesn't exist in the model.",
                                        "E:Unable to set up sliders."}));
    EXPECT_EQ(anim.sliderGroupMaps.count, 0);
}

// An error logged before the set-up is left in the list unchanged and does not stop it: both maps
// are built.
TEST_F(Sliders, AnOlderErrorDoesNotStopTheSetUp) {
    BtError("Something earlier went wrong.");
    mapping->blendEffectMaps.push_back(effectMap("Face", {{"smile", 12}}));
    mapping->blendEffectMaps.push_back(effectMap("Face", {}));
    anim.setMapping(mapping.get());
    EXPECT_EQ(messages(), std::vector<std::string>{"E:Something earlier went wrong."});
    ASSERT_EQ(anim.sliderGroupMaps.count, 2);
    // A group without sliders: the group and no entries.
    EXPECT_EQ(anim.sliderGroupMaps.data[1].group, face);
    EXPECT_EQ(anim.sliderGroupMaps.data[1].entries.count, 0);
}

TEST_F(Sliders, NoBlendEffectMapsLeavesTheSlidersAlone) {
    // Without blend-effect maps no maps are built, and applying a frame leaves jaw at the value it
    // already held.
    face->sliders.data[1].value = 0.25f;
    anim.setMapping(mapping.get());
    EXPECT_EQ(anim.sliderGroupMaps.count, 0);
    BaFrame frame(1, 20);
    anim.applySliders(&frame);
    EXPECT_EQ(face->sliders.data[1].value, 0.25f);
    // Without a model nothing is set up.
    BagAnim bare;
    // Without a model, setMapping builds no maps and logs nothing, even though the mapping now
    // names Face.
    mapping->blendEffectMaps.push_back(effectMap("Face", {{"smile", 12}}));
    bare.setMapping(mapping.get());
    EXPECT_EQ(bare.sliderGroupMaps.count, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Sliders, ApplyFrameDrivesSlidersAndBlendShapes) {
    // jaw is driven by variable 2, read at valueAt(1).
    mapping->blendEffectMaps.push_back(effectMap("Face", {{"jaw", 2}}));
    anim.setMapping(mapping.get());
    auto motion = makeMotion(4);
    anim.setMotion(motion.get());
    // Frame 3 selects frames.data[2], the third frame of the four-frame motion, and motionFrame(2)
    // below selects data[1].
    anim.setFrame(3);
    anim.applyCurrentSliders();
    EXPECT_EQ(face->sliders.data[1].value, motion->frames.data[2]->valueAt(1));
    anim.applyFrame(anim.motionFrame(2));
    EXPECT_EQ(face->sliders.data[1].value, motion->frames.data[1]->valueAt(1));
}

// The model's sliders edited through their public list after the group was built: the
// mapping finds them by their names as they stand, and a frame drives them.
TEST(SlidersEditedByHand, MappingDrivesThem) {
    // Each case edits the group's public slider list after it was built and then maps names onto
    // it: -1 means the name must be warned and left undriven.
    struct Case {
        const char* edit;
        void (*apply)(BagSliderGroup&);
        std::vector<std::pair<const char*, int>> mapped;  // name, expected slider index (-1: missing)
    } cases[] = {
        {"rename",
         [](BagSliderGroup& g) { g.sliders.data[0].name = "zzz"; },
         {{"zzz", 0}, {"smile", 2}, {"blink", -1}}},
        {"rename to the end of the order",
         [](BagSliderGroup& g) { g.sliders.data[2].name = "aaa"; },
         {{"aaa", 2}, {"jaw", 1}}},
        {"append",
         [](BagSliderGroup& g) {
             BagSlider extra;
             extra.index = 3;
             extra.name = "brow";
             g.sliders.append(extra);
         },
         {{"brow", 3}, {"jaw", 1}, {"smile", 2}}},
        {"remove by hand",
         [](BagSliderGroup& g) { removeByHand(g.sliders, 0); },
         {{"smile", 1}, {"jaw", 0}, {"blink", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        BtGlobalMessages.clear();
        std::unique_ptr<BagModel> model = makeModel();
        std::unique_ptr<BaAnimMapping> mapping = makeMapping();
        BagSliderGroup* face = addSliderGroup(*model, "Face", {"blink", "jaw", "smile"});
        BagAnim anim;
        anim.setModel(model.get());
        c.apply(*face);
        BaBlendEffectMap map;
        map.sliderGroup = "Face";
        std::vector<std::string> expected;
        // Variables are numbered from 1 in mapping order. After the loop, variable is one past the
        // last id, and it is used as the frame's size so every mapped variable fits. For three
        // names, the frame holds 4 values, 10 to 13, and variable k reads 10 + k - 1.
        int variable = 1;
        for (const auto& [name, index] : c.mapped) {
            map.sliders.push_back(BaBlendSliderMap{BtStr(name), variable++});
            if (index < 0)
                expected.push_back(std::string("W:The mapping specifies slider ") + name +
                                   ", which doesn't exist in the model.");
        }
        mapping->blendEffectMaps.push_back(map);
        anim.setMapping(mapping.get());
        EXPECT_EQ(messages(), expected);
        ASSERT_EQ(anim.sliderGroupMaps.count, 1);
        BaFrame frame(1, variable);
        for (int i = 0; i < variable; ++i) frame.data[i] = 10.0f + i;
        anim.applySliders(&frame);
        // Runs the same numbering again so each name is checked against the variable it was given.
        variable = 1;
        for (const auto& [name, index] : c.mapped) {
            if (index >= 0) {
                EXPECT_EQ(face->sliders.data[index].value, frame.valueAt(variable - 1)) << name;
            }
            ++variable;
        }
    }
    // This test has no fixture, so it clears the messages it logged itself.
    BtGlobalMessages.clear();
}

namespace {

// Each test loads a three-frame texture sequence from the test data into a freshly cleared
// registry, puts it on a new material, and drives the material's frame with system variable 2.
struct TextureFrames : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    BgTexture* sequence = nullptr;
    BagMaterial* material = nullptr;
    BagAnim anim;
    void SetUp() override {
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
        const std::string path = std::string(VARNEL_TEST_DATA_DIR) + "/seq/walk%N.png";
        sequence = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), BgTextureRegistry::Plane);
        ASSERT_NE(sequence, nullptr);
        ASSERT_EQ(sequence->frames.count, 3);
        material = model->material(model->addMaterial(BaMaterial()));
        material->textures.append(sequence);
        mapping->materialTextureIndexMaps.append(BaMaterialTextureIndexMap{material->id, 2});
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
    }
    void TearDown() override {
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
    }
    // The index of the frame the material shows (-1 for none); the texture's own frame is
    // the material's only while no animation chose one for it.
    int shown() const {
        const BgTexture* leaf = material->shownTexture(0);
        for (int i = 0; i < sequence->frames.count; ++i)
            if (sequence->frames.data[i] == leaf) return i;
        return -1;
    }
    // Sets only data[1], variable 2, in a three-value frame, applies it, and reports the frame
    // index the material shows.
    int shownFor(float value) {
        BaFrame frame(1, 3);
        frame.data[1] = value;
        anim.applyTextureFrames(&frame);
        return shown();
    }
};

}  // namespace

TEST_F(TextureFrames, VariableSelectsTheFrame) {
    struct Case {
        float value;
        int frame;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases fit the 1-based frame number being the whole part of the value, held within 1..3.
    // For example, 3.7 gives frame 3 (index 2), 0.9 gives index 0, and 7 or infinity give index 2.
    // NaN gives the first frame.
    const Case cases[] = {{2.0f, 1}, {0.0f, 0}, {3.7f, 2},  {-3.0f, 0},  {0.9f, 0},
                          {7.0f, 2}, {nan, 0},  {1e30f, 2}, {-1e30f, 0}, {std::numeric_limits<float>::infinity(), 2}};
    for (const Case& c : cases) EXPECT_EQ(shownFor(c.value), c.frame) << c.value;
}

TEST_F(TextureFrames, AVariableBeyondTheFrameChangesNothing) {
    shownFor(3.0f);
    // A one-value frame has no variable 2, and a null frame has no values, so the frame chosen by
    // 3.0 (index 2) stays.
    BaFrame shortFrame(1, 1);
    anim.applyTextureFrames(&shortFrame);
    EXPECT_EQ(shown(), 2);
    anim.applyTextureFrames(nullptr);
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(sequence->currentFrame, 0) << "the texture's own frame is not the animation's";
    // A material id the model does not have is skipped.
    mapping->materialTextureIndexMaps.append(BaMaterialTextureIndexMap{99, 1});
    EXPECT_EQ(shownFor(1.0f), 0);
}

// Drawing applies a material only when it is not the current one: a texture frame changed
// while the material stays current is bound when the next element is drawn with it.
class TextureFramesGL : public BgGLTest {
protected:
    // GL state is released only when a context was created; the registry is cleared either way.
    void TearDown() override {
        if (gl) {
            BagMaterial::releaseCurrent();
            BgTextureRegistry::unbindAll();
        }
        BgTextureRegistry::clear();
        BgGLTest::TearDown();
    }
};

TEST_F(TextureFramesGL, AFrameChangedUnderTheCurrentMaterialIsBoundAtTheNextDraw) {
    BgTextureRegistry::clear();
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    const std::string path = std::string(VARNEL_TEST_DATA_DIR) + "/seq/walk%N.png";
    BgTexture* sequence = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), BgTextureRegistry::Plane);
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->frames.count, 3);
    BagMaterial* material = model->material(model->addMaterial(BaMaterial()));
    material->textures.append(sequence);
    mapping->materialTextureIndexMaps.append(BaMaterialTextureIndexMap{material->id, 2});
    material->buildDisplayList();
    BagAnim anim;
    anim.setModel(model.get());
    anim.setMapping(mapping.get());
    BaFrame frame(1, 3);
    // The first pass makes the material current, so later passes apply nothing anew; the expected
    // binding must then come from the frame change alone. Value v selects frames.data[v - 1].
    for (float shown : {1.0f, 3.0f, 2.0f}) {
        frame.data[1] = shown;
        anim.applyTextureFrames(&frame);
        BagApplyUnlessCurrent(material);
        BgTexture* leaf = sequence->frames.data[int(shown) - 1];
        EXPECT_EQ(BgTextureRegistry::boundTexture(0), leaf) << shown;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, leaf->glName) << shown;
    }
    // The whole sequence of binds and queries must leave no GL error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace slider_map_edits {

// The slider maps are public and so are the groups they were resolved against: entries,
// the group pointer and the group's sliders edited by hand after the set-up are driven
// within the sliders the group holds at that moment, and nothing else is written.
TEST_F(Sliders, MapsAndGroupsEditedAfterTheSetUpStayInsideTheSliders) {
    struct Row {
        const char* what;
        void (*edit)(BagAnim&, BagSliderGroup&, BagSliderGroup& foreign);
        // With the frame set to 1 + i, variable 12 is valueAt(11) = 12, which is the value in the
        // unedited row.
        float smile;  // the value "smile" then holds (NaN: unchanged from 0)
    };
    const Row rows[] = {
        {"as set up", [](BagAnim&, BagSliderGroup&, BagSliderGroup&) {}, 12.0f},
        {"sliders cut", [](BagAnim&, BagSliderGroup& g, BagSliderGroup&) { g.sliders.setCount(1); }, 0.0f},
        {"index raised",
         [](BagAnim& a, BagSliderGroup&, BagSliderGroup&) {
             a.sliderGroupMaps.data[0].entries.data[0].sliderIndex = 99;
         },
         0.0f},
        {"index negative",
         [](BagAnim& a, BagSliderGroup&, BagSliderGroup&) {
             a.sliderGroupMaps.data[0].entries.data[0].sliderIndex = -5;
         },
         0.0f},
        {"variable past the frame",
         [](BagAnim& a, BagSliderGroup&, BagSliderGroup&) {
             a.sliderGroupMaps.data[0].entries.data[0].sysVarId = 1 << 30;
         },
         0.0f},
        {"variable zero",
         [](BagAnim& a, BagSliderGroup&, BagSliderGroup&) { a.sliderGroupMaps.data[0].entries.data[0].sysVarId = 0; },
         0.0f},
        {"group dropped from the map",
         [](BagAnim& a, BagSliderGroup&, BagSliderGroup&) { a.sliderGroupMaps.data[0].group = nullptr; }, 0.0f},
        {"a group the model does not hold",
         [](BagAnim& a, BagSliderGroup&, BagSliderGroup& foreign) { a.sliderGroupMaps.data[0].group = &foreign; },
         0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BagAnim fresh;
        fresh.setModel(model.get());
        mapping->blendEffectMaps.assign(1, effectMap("Face", {{"smile", 12}}));
        fresh.setMapping(mapping.get());
        ASSERT_EQ(fresh.sliderGroupMaps.count, 1);
        // Every slider starts from 0, so a zero afterwards means that nothing was written.
        for (int i = 0; i < face->sliders.count; ++i) face->sliders.data[i].value = 0.0f;
        // A one-slider group outside the model, which must still hold 0 after the frame is
        // applied.
        BagSliderGroup foreign;
        BtDArray<BagSlider> one;
        one.append(BagSlider());
        foreign.setSliders(one);
        row.edit(fresh, *face, foreign);
        BaFrame frame(1, 13);
        for (int i = 0; i < 13; ++i) frame.data[i] = 1.0f + i;
        fresh.applySliders(&frame);
        // When the row has cut the sliders to one, there is no smile to check.
        if (face->sliders.count > 2) {
            EXPECT_EQ(face->sliders.data[2].value, row.smile);
        }
        EXPECT_EQ(foreign.sliders.data[0].value, 0.0f);
        // Restores blink, jaw and smile with their indices so the next row starts from the same
        // group.
        face->setSliders([] {
            BtDArray<BagSlider> list;
            int i = 0;
            for (const char* s : {"blink", "jaw", "smile"}) {
                BagSlider slider;
                slider.index = i++;
                slider.name = s;
                list.append(slider);
            }
            return list;
        }());
    }
}

}  // namespace slider_map_edits
