// Who owns what around the range finders and the slider maps: a finder holds nothing and
// answers from the animation as it is at each call; the slider maps belong to the animation
// and point into the model's groups, which the model owns.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/motion.h"
#include "scene/slider_group.h"
#include "toolkit/message_list.h"

using namespace animtest;


// One finder kept across edits of the motion and of the tree: every search reads the
// animation as it is then, and an animation that ended is no longer searched.
TEST(OwnershipFinders, AFinderKeptAcrossEditsAnswersFromTheTreeAsItIs) {
    auto model = makeModel();
    auto mapping = makeMapping();
    auto motion = makeMotion({3, 5, 9});
    BagAnim anim;
    anim.setModel(model.get());
    anim.setMapping(mapping.get());
    anim.setMotion(motion.get());
    BagDefaultRangeFinder finder;
    EXPECT_EQ(finder.nearestFrame(&anim, 4, 0), 5);

    motion->deleteFrame(5, false);
    EXPECT_EQ(finder.nextFrame(&anim, 3), 9);
    EXPECT_EQ(finder.nearestFrame(&anim, 4, 0), 3);
    {
        auto child = std::make_unique<BagAnim>();
        auto childMotion = makeMotion(4);
        child->setModel(model.get());
        child->setMapping(mapping.get());
        child->setMotion(childMotion.get());
        anim.appendChild(child.get());
        child->setFrameOffset(10);
        EXPECT_EQ(finder.lastFrameInTree(&anim), 14);
        childMotion->deleteFrame(4, false);
        EXPECT_EQ(finder.lastFrameInTree(&anim), 13);
        // The child ends before its motion: it takes itself out of the tree.
    }
    EXPECT_EQ(finder.lastFrameInTree(&anim), 9);
    std::map<BagAnim*, std::pair<int, int>> ranges;
    finder.frameRangesInTree(ranges, &anim);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[&anim], std::make_pair(3, 9));

    anim.setMotion(nullptr);
    EXPECT_EQ(finder.lastFrame(&anim), -1);
    EXPECT_EQ(finder.firstFrameInTree(&anim), -1);
}

// The slider maps point into the model's groups without owning them. A group the model
// dropped and freed is never written through a map, whether the maps are few (a plain look
// over the groups) or many (the groups sorted for the call); a model set in place of another
// rebuilds the maps, so the old one may end.
TEST(OwnershipSliders, AGroupTheModelDroppedIsNeverWrittenThroughAMap) {
    for (int extraGroups : {0, 40}) {
        SCOPED_TRACE(extraGroups);
        BtGlobalMessages.clear();
        auto model = makeModel();
        auto mapping = makeMapping();
        BagSliderGroup* face = addSliderGroup(*model, "Face", {"blink", "jaw", "smile"});
        BaBlendEffectMap faceMap;
        faceMap.sliderGroup = "Face";
        faceMap.sliders.push_back(BaBlendSliderMap{BtStr("smile"), 2});
        mapping->blendEffectMaps.push_back(faceMap);
        std::vector<BagSliderGroup*> others;
        for (int i = 0; i < extraGroups; ++i) {
            const std::string name = "G" + std::to_string(i);
            others.push_back(addSliderGroup(*model, name.c_str(), {"s"}));
            BaBlendEffectMap m;
            m.sliderGroup = name.c_str();
            m.sliders.push_back(BaBlendSliderMap{BtStr("s"), 3});
            mapping->blendEffectMaps.push_back(m);
        }
        BagAnim anim;
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        ASSERT_EQ(anim.sliderGroupMaps.count, 1 + extraGroups);
        BaFrame frame(1, kFixtureVars);
        frame.data[1] = 7.0f;
        frame.data[2] = 4.0f;
        anim.applySliders(&frame);
        EXPECT_EQ(face->sliders.data[2].value, 7.0f);
        for (BagSliderGroup* g : others) EXPECT_EQ(g->sliders.data[0].value, 4.0f);

        // Dropped by hand and freed: the other groups are still driven.
        removeByHand(model->sliderGroups, 0);
        delete face;
        frame.data[2] = 5.0f;
        anim.applySliders(&frame);
        anim.applyCurrentSliders();
        for (BagSliderGroup* g : others) EXPECT_EQ(g->sliders.data[0].value, 0.0f);
        anim.applySliders(&frame);
        for (BagSliderGroup* g : others) EXPECT_EQ(g->sliders.data[0].value, 5.0f);

        auto other = makeModel();
        anim.setModel(other.get());
        EXPECT_EQ(anim.sliderGroupMaps.count, 0);
        model.reset();
        anim.applySliders(&frame);
        anim.setModel(nullptr);
    }
    BtGlobalMessages.clear();
}
