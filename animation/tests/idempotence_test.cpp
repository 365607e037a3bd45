// Conforming a motion or mapping to the camera and building camera objects, applied to
// their own result, change nothing and say nothing new; reads into objects that already
// hold data give what they give into fresh ones.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/body_scaling.h"
#include "animation/camera_model.h"
#include "animation/tests/anim_test_util.h"
#include "mapping/anim_mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace idempotence_test {

// Streams the motion and then appends its sys-var count, so the count is always part of the
// comparison. Two motions give equal text only when both the streamed form and numSysVars match.
std::string Text(const BaMotion& m) {
    std::ostringstream out;
    out << m << "numSysVars " << m.numSysVars << '\n';
    return out.str();
}

// The count line comes before the written mapping, so a second camera call that leaves the map
// text alone but changes numSysVars still makes the texts differ.
std::string Text(const BaMapping& m) {
    std::ostringstream out;
    BaMappingWrite(m, out);
    return std::to_string(m.numSysVars) + "\n" + out.str();
}

// Builds a one-line summary in the form "count: name/parentId ..." followed by the material and
// vertex counts. Null body slots still count in the leading number but add no entry. For example,
// three slots with slot 1 null give "3:" and two name/parent pairs.
std::string Text(const BaModelData& model) {
    std::string s = std::to_string(model.bodies.count) + ":";
    for (int i = 0; i < model.bodies.count; ++i)
        if (const BaBody* b = model.bodies.data[i]) s += std::string(" ") + b->name().c_str() + "/" + std::to_string(b->parentId());
    return s + " materials " + std::to_string(model.materials.count) + " vertices " + std::to_string(model.numVertices());
}

// Describes one case. name labels the trace, make builds the starting state on a default object,
// and op is the operation that must change nothing when run a second time.
template <class T>
struct TwiceRow {
    const char* name;
    std::function<void(T&)> make;
    std::function<void(T&)> op;
};

// Builds each row's object fresh and applies op once to reach the fixed point. It records that
// text, applies op again, and expects the same text with no new messages.
template <class T>
void RunTwice(const std::vector<TwiceRow<T>>& rows) {
    for (const TwiceRow<T>& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        T object;
        row.make(object);
        row.op(object);
        // Clearing here discards whatever make and the first op reported, so the check below sees
        // only the second op's messages.
        BtGlobalMessages.clear();
        const std::string once = Text(object);
        row.op(object);
        EXPECT_EQ(Text(object), once);
        EXPECT_EQ(animtest::messages(), std::vector<std::string>{});
    }
}

TEST(AnimationIdempotence, CameraOperations) {
    // A generic lambda, so the one "do nothing" maker serves both the BaMotion and the BaModelData
    // rows.
    auto nothing = [](auto&) {};
    RunTwice<BaMotion>({
        {"BaFitMotionToStandardCamera of an empty motion", nothing, [](BaMotion& m) { BaFitMotionToStandardCamera(m); }},
        {"BaFitMotionToStandardCamera of a short motion",
         [](BaMotion& m) {
             // This is "short" by its sys-var count (3), not by frames: it holds a single frame
             // with id 1 and every value 2.0.
             m.setNumSysVars(3);
             BaFrame f(1, 3);
             f.setAllValues(2.0f);
             m.appendFrame(f);
         },
         [](BaMotion& m) { BaFitMotionToStandardCamera(m); }},
        {"BaFitMotionToStandardCamera of a long motion",
         [](BaMotion& m) {
             // Like the short case, this holds one frame. It has 30 sys vars, frame id 4 and every
             // value 3.0, so the two cases differ in width rather than length.
             m.setNumSysVars(30);
             BaFrame f(4, 30);
             f.setAllValues(3.0f);
             m.appendFrame(f);
         },
         [](BaMotion& m) { BaFitMotionToStandardCamera(m); }},
        {"BaMakeStandardCameraMotion", nothing, [](BaMotion& m) { BaMakeStandardCameraMotion(m, 1, 3); }},
    });
    // The camera mappings are added to the mapping given (a second call adds the maps
    // again), as the model is built into fresh model data: the model is the one to check.
    RunTwice<BaModelData>({
        {"BaMakeStandardCameraModel", nothing, [](BaModelData& m) { BaMakeStandardCameraModel(m); }},
        {"BaMakeBasicCameraModel", nothing, [](BaModelData& m) { BaMakeBasicCameraModel(m); }},
        {"BaMakeStandardCameraModel over a basic one", [](BaModelData& m) { BaMakeBasicCameraModel(m); },
         [](BaModelData& m) { BaMakeStandardCameraModel(m); }},
    });
}

// A standard camera mapping set into an animation mapping twice: the same as once.
TEST(AnimationIdempotence, SetStandardCameraMappingTwice) {
    // Both animation mappings wrap the same empty mapping. once gets one call and twice gets two,
    // and the second call must leave twice's text equal to once's and still recognised as a
    // standard camera mapping.
    BaMapping plain;
    BaAnimMapping once(plain), twice(plain);
    BaSetStandardCameraMapping(once, 1);
    BaSetStandardCameraMapping(twice, 1);
    BaSetStandardCameraMapping(twice, 1);
    EXPECT_EQ(Text(twice), Text(once));
    EXPECT_TRUE(BaIsStandardCameraAnimMapping(&twice));
}

// Camera attributes added to a map that has them: the same as once.
TEST(AnimationIdempotence, CameraAttributesTwice) {
    // Only the attribute count is compared: a second call must add no attributes.
    BaUnlockedBodyMap once, twice;
    BaAddCameraAttributes(once);
    BaAddCameraAttributes(twice);
    BaAddCameraAttributes(twice);
    EXPECT_EQ(twice.attributes.count, once.attributes.count);
}

// run(false) reads into a fresh object and run(true) first fills the object with other data. Both
// return the object's text, which must match.
struct LoadRow {
    const char* name;
    std::function<std::string(bool full)> run;
};

TEST(AnimationIdempotence, ReadsIntoFullObjects) {
    const std::vector<LoadRow> rows = {
        {"BaAnimData::read",
         [](bool full) {
             BaAnimData anim;
             // The full case first loads a different file and adds an EXTRA tag, so the read below
             // must drop that content, tag included, to match the fresh read.
             if (full) {
                 std::ifstream in("data/asf_skins.anim", std::ios::binary);
                 anim.read(in);
                 anim.setTagValue(BtStr("EXTRA"), BtStr("1"));
             }
             std::ifstream in("data/native_full.anim", std::ios::binary);
             anim.read(in);
             return animtest::written(anim);
         }},
        {"BaAnimData::read twice",
         [](bool full) {
             BaAnimData anim;
             // The full case reads the same file twice, so a second read must replace what the
             // first read added rather than append to it.
             for (int i = 0; i < (full ? 2 : 1); ++i) {
                 std::ifstream in("data/notes_braces.anim", std::ios::binary);
                 anim.read(in);
             }
             return animtest::written(anim);
         }},
        {"BaBodyScalingSet::read",
         [](bool full) {
             BaBodyScalingSet set;
             // The full case gives the set a scaling for body 9, an include x.scl with offset 3
             // and recordCount 5, and the read must reset all of these.
             if (full) {
                 BaBodyScaling s;
                 s.bodyId = 9;
                 set.add(s);
                 set.addInclude(BtStr("x.scl"), 3);
                 set.recordCount = 5;
             }
             std::ifstream in("data/two_bodies.scl", std::ios::binary);
             // Both the fresh read and the read over data must report success.
             EXPECT_TRUE(set.read(in, false));
             std::ostringstream out;
             set.write(out);
             // recordCount is appended so a leftover count also shows up in the comparison.
             return out.str() + " records " + std::to_string(set.recordCount);
         }},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        const std::string fresh = row.run(false);
        // The fresh run's messages are the reference: the run over a full object must report
        // exactly these, no more and no fewer.
        const std::vector<std::string> freshMessages = animtest::messages();
        BtGlobalMessages.clear();
        EXPECT_EQ(row.run(true), fresh);
        EXPECT_EQ(animtest::messages(), freshMessages);
        // Cleared after each row so the next row, and any later test, starts with no messages.
        BtGlobalMessages.clear();
    }
}

}  // namespace idempotence_test
