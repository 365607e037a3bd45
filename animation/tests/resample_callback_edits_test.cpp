// Resampling a record's frame range while its progress callback, which is handed the record,
// replaces the record's motion or mapping (freeing the old one, as setMapping does): the
// operation stops with an error and reads nothing freed.
#include <gtest/gtest.h>

#include <functional>

#include "animation/anim_record.h"
#include "animation/camera_model.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "toolkit/message_list.h"

namespace resample_callback_edits {

// Replaces what the record holds on the first call, then lets the operation go on.
struct Edit {
    const char* name;
    std::function<void(BaAnimRecord&)> run;
    bool done = false;
};

bool Replace(BaAnimRecord* record, BaMotion*, void* data, int) {
    auto* edit = static_cast<Edit*>(data);
    if (!edit->done) {
        edit->done = true;
        edit->run(*record);
    }
    return true;
}

BaAnimMapping* CameraMapping() {
    return new BaAnimMapping(BaMakeStandardCameraAnimMapping(5));
}

struct Op {
    const char* name;
    std::function<bool(BaAnimRecord&, BaMotion& out, Edit&)> run;
};

TEST(ResampleCallbackEdits, ReplacedMotionOrMappingStopsTheOperation) {
    const Op ops[] = {
        {"resampleRange", [](BaAnimRecord& r, BaMotion& out,
                             Edit& e) { return r.resampleRange(3, 5, 5, out, nullptr, Replace, &e); }},
        {"stretchRange", [](BaAnimRecord& r, BaMotion& out,
                            Edit& e) { return r.stretchRange(3, 5, out, nullptr, Replace, 5.0f, &e); }},
        {"resampleRangeEased", [](BaAnimRecord& r, BaMotion& out,
                                  Edit& e) { return r.resampleRangeEased(3, 5, 5, out, Replace, 1.0f, 1.0f, &e); }},
        // Output into the record's own motion: the callback frees the output itself.
        {"resampleRange into the motion", [](BaAnimRecord& r, BaMotion&,
                                             Edit& e) { return r.resampleRange(3, 5, 5, *r.motion, nullptr, Replace, &e); }},
    };
    const std::function<void(BaAnimRecord&)> edits[] = {
        [](BaAnimRecord& r) {
            BaMotion* old = r.motion;
            r.motion = new BaMotion(13, 2);
            delete old;
        },
        [](BaAnimRecord& r) {
            BaAnimMapping* old = r.mapping;
            r.setMapping(CameraMapping());
            delete old;  // the record does not own what setMapping replaces
        },
        [](BaAnimRecord& r) {
            delete r.motion;
            r.motion = nullptr;
        },
    };
    for (const Op& op : ops) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(op.name) + ", edit " + std::to_string(k));
            BtGlobalMessages.clear();
            BaAnimRecord record;
            record.mapping = CameraMapping();
            record.motion = new BaMotion(13, 10);
            Edit edit{"", edits[k]};
            BaMotion out;
            EXPECT_FALSE(op.run(record, out, edit));
            EXPECT_TRUE(edit.done);
            EXPECT_TRUE(BtHasError(BtGlobalMessages));
            record.freeData();
        }
    }
    BtGlobalMessages.clear();
}

// The same callback that leaves the record alone lets the operation finish.
TEST(ResampleCallbackEdits, UntouchedRecordFinishes) {
    BaAnimRecord record;
    record.mapping = CameraMapping();
    record.motion = new BaMotion(13, 10);
    Edit edit{"", [](BaAnimRecord&) {}};
    BaMotion out;
    EXPECT_TRUE(record.resampleRange(3, 5, 5, out, nullptr, Replace, &edit));
    EXPECT_EQ(out.numFrames(), 12);
    record.freeData();
}

}  // namespace resample_callback_edits
