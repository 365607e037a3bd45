// The animation operations as a caller holding the library's own types writes them: loads
// into a record that holds data, saves to targets that cannot be written, the camera
// values through a camera mapping, and resampling through a record.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/anim_record.h"
#include "animation/animation_bundle.h"
#include "animation/body_scaling.h"
#include "animation/camera_model.h"
#include "animation/tests/anim_test_util.h"
#include "mapping/anim_mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace interfaces_test {

std::unique_ptr<BaAnimData> CameraComposition(int subAnimations) {
    auto anim = std::make_unique<BaAnimData>();
    anim->setModelFile("[camera]");
    anim->setMappingFile("[camera]");
    for (int i = 0; i < subAnimations; ++i) {
        BaAnimData* sub = anim->addSubAnimation();
        sub->setModelFile("[camera]");
        sub->setMappingFile("[camera]");
    }
    return anim;
}

std::string MappingText(const BaAnimMapping* m) {
    if (!m) return "none";
    std::ostringstream out;
    BaMappingWrite(*m, out);
    return out.str();
}

// A record loaded again: the same as a fresh record loaded once (the data of the first
// load stay with the caller, as the record never deletes them itself).
TEST(Interfaces, RecordLoadedAgain) {
    BtGlobalMessages.clear();
    const std::unique_ptr<BaAnimData> twoSubs = CameraComposition(2);
    const std::unique_ptr<BaAnimData> oneSub = CameraComposition(1);
    BaAnimRecord fresh;
    ASSERT_TRUE(fresh.load(*oneSub, true, true, nullptr, nullptr));
    BaAnimRecord again;
    ASSERT_TRUE(again.load(*twoSubs, true, true, nullptr, nullptr));
    BaAnimRecord firstLoad = again;  // holds the first load's data, to free them
    ASSERT_TRUE(again.load(*oneSub, true, true, nullptr, nullptr));
    EXPECT_EQ(animtest::messages(), std::vector<std::string>{});
    EXPECT_EQ(again.children.size(), fresh.children.size());
    EXPECT_EQ(MappingText(again.mapping), MappingText(fresh.mapping));
    EXPECT_NE(again.mapping, firstLoad.mapping);
    EXPECT_EQ(again.frameRate, fresh.frameRate);
    firstLoad.freeData();
    again.freeData();
    fresh.freeData();
}

// Saves whose target cannot be written answer failure with a message and leave nothing.
class InterfacesSaves : public animtest::AnimTest {};

TEST_F(InterfacesSaves, ToUnwritableTargets) {
    const std::string target = at("missing/dir/out");

    BaAnimData anim;
    anim.setModelFile("model.md");
    EXPECT_FALSE(anim.save(target.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();

    BaBodyScalingSet set;
    BaBodyScaling s;
    s.bodyId = 1;
    set.add(s);
    EXPECT_FALSE(set.save(target.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();

    BaModelData camera;
    BaMakeStandardCameraModel(camera);
    BaMDModel model;
    model.setFromModelData(camera, true);
    BaMapping mapping;
    BaMakeStandardCameraMapping(mapping, 5);
    BaMotion motion;
    BaMakeStandardCameraMotion(motion, 1, 2);
    BaWriteAnimationBundle(BtStr(target.c_str()), model, mapping, motion, set);
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();
    EXPECT_FALSE(std::filesystem::exists(at("missing")));
}

// The camera values written through a camera mapping read back the same, for both kinds
// of camera; the basic camera has no image offset or scale.
TEST(Interfaces, CameraValuesThroughTheMapping) {
    for (bool basic : {false, true}) {
        SCOPED_TRACE(basic ? "basic" : "standard");
        BaMapping mapping;
        BaMakeCameraMapping(mapping, basic, 5);
        BaFrame frame(1, mapping.numSysVars);
        BaCameraSetPose(frame, mapping, BtPoint(1, 2, 3), BtPoint(0.1f, 0.2f, 0.3f));
        BaCameraSetFilmBack(frame, mapping, 20.0f, 10.0f);
        BaCameraSetFocalLength(frame, mapping, 50.0f);
        BaCameraSetImageOffset(frame, mapping, 0.5f, 0.25f);
        BaCameraSetImageScale(frame, mapping, 2.0f, 3.0f);
        float x = 0, y = 0, length = 0;
        BaCameraFilmBack(frame, mapping, x, y);
        EXPECT_EQ(x, 20.0f);
        EXPECT_EQ(y, 10.0f);
        BaCameraFocalLength(frame, mapping, length);
        EXPECT_EQ(length, 50.0f);
        BaCameraImageOffset(frame, mapping, x, y);
        EXPECT_EQ(x, basic ? 0.0f : 0.5f);
        EXPECT_EQ(y, basic ? 0.0f : 0.25f);
        BaCameraImageScale(frame, mapping, x, y);
        EXPECT_EQ(x, basic ? 1.0f : 2.0f);
        EXPECT_EQ(y, basic ? 1.0f : 3.0f);
        EXPECT_EQ(BaIsBasicCameraMapping(&mapping), basic);
        EXPECT_EQ(BaIsStandardCameraMapping(&mapping), !basic);
        ASSERT_NE(BaCameraPoseBodyMap(mapping), nullptr);
    }
}

// Resampling through a record: each form once, the record's motion left as it was, the
// callback given the record.
TEST(Interfaces, RecordResampling) {
    BaMapping plain;
    BaAnimMapping mapping(plain);
    BaMotion motion(1, 0);
    for (int id = 1; id <= 10; ++id) {
        BaFrame f(id, 1);
        f.data[0].value = float(id);
        motion.appendFrame(f);
    }
    const BaMotion before(motion);
    BaAnimRecord record;
    record.mapping = &mapping;
    record.motion = &motion;
    struct Seen {
        const BaAnimRecord* record = nullptr;
        int calls = 0;
    } seen;
    auto callback = [](BaAnimRecord* r, BaMotion*, void* data, int) {
        auto* s = static_cast<Seen*>(data);
        s->record = r;
        ++s->calls;
        return true;
    };
    BaMotion out;
    EXPECT_TRUE(record.resampleRange(3, 5, 5, out, nullptr, callback, &seen));
    EXPECT_EQ(out.numFrames(), 12);
    EXPECT_EQ(seen.record, &record);
    EXPECT_GT(seen.calls, 0);
    EXPECT_TRUE(record.stretchRange(3, 5, out, nullptr, callback, 5.0f, &seen));
    EXPECT_EQ(out.numFrames(), 12);
    EXPECT_TRUE(record.resampleRangeEased(1, 10, 10, out, callback, 1.0f, 1.0f, &seen));
    EXPECT_EQ(out.numFrames(), 10);
    EXPECT_TRUE(record.resampleRangeEased(1, 10, out, callback, 1.0f, 1.0f, &seen));
    EXPECT_EQ(out.numFrames(), 10);
    EXPECT_TRUE(motion == before);
    record.mapping = nullptr;
    record.motion = nullptr;
    BtGlobalMessages.clear();
}

// A stream renamed through the public array and then given again by an entry: the entry
// replaces the renamed stream, as it replaces any stream of its name.
TEST(Interfaces, TimecodeStreamRenamedThroughTheField) {
    BtGlobalMessages.clear();
    for (bool wholeBody : {false, true}) {
        SCOPED_TRACE(wholeBody ? "readBody" : "readEntry");
        BaAnimData anim;
        animtest::readText(anim, "TIMECODE_STREAM {\n  NAME: master\n  FRAMES_PER_SECOND: 25\n}\n"
                                 "TIMECODE_STREAM {\n  NAME: video\n  FRAMES_PER_SECOND: 30\n}\n");
        // One more stream given entry by entry, as callers do.
        anim.readEntry("TIMECODE_STREAM", "\n  NAME: audio\n  FRAMES_PER_SECOND: 48\n", false);
        ASSERT_EQ(anim.timecodeStreams.count, 3);
        anim.timecodeStreams.data[1].name = BtStr("film");
        if (wholeBody) {
            std::istringstream in("TIMECODE_STREAM {\n  NAME: film\n  FRAMES_PER_SECOND: 24\n}\n");
            anim.readBody(in);
        } else {
            anim.readEntry("TIMECODE_STREAM", "\n  NAME: film\n  FRAMES_PER_SECOND: 24\n", false);
        }
        EXPECT_EQ(animtest::messages(), std::vector<std::string>{});
        ASSERT_EQ(anim.timecodeStreams.count, 3);
        EXPECT_EQ(std::string(anim.timecodeStreams.data[1].name.c_str()), "film");
        EXPECT_EQ(anim.timecodeStreams.data[1].framesPerSecond, 24.0f);
    }
}

}  // namespace interfaces_test
