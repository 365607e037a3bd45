// Operations of the animation composition, body scaling sets and range resampling handed
// memory their own object holds give what the same call gives with a separate copy; run
// under the asan build.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/anim_file.h"
#include "animation/body_scaling.h"
#include "animation/camera_model.h"
#include "animation/record_resample.h"
#include "animation/tests/anim_test_util.h"
#include "mapping/tests/own_memory_rows.h"
#include "mapping/anim_mapping.h"
#include "mapping/frame.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"
#include "toolkit/string_stream.h"

namespace own_memory_test {

using ownrows::Itself;
using ownrows::Row;
using ownrows::RunRows;

// Fixture with three file paths, a name, two tags and two timecode streams. OTHER's value equals
// USER_NOTE's key, so rows can pass one tag's value where a key is expected. modified is cleared
// after the setters.
std::unique_ptr<BaAnimData> MakeAnim() {
    auto anim = std::make_unique<BaAnimData>();
    anim->setModelFile("model.md");
    anim->setMappingFile("model.map");
    anim->setMotionFile("take.mot");
    anim->setName(BtStr("walker"));
    anim->setTagValue(BtStr("USER_NOTE"), BtStr("MODEL"));
    anim->setTagValue(BtStr("OTHER"), BtStr("USER_NOTE"));
    anim->setWavefrontObjUnits("cm");
    BtDArray<BtTimecodeStream> streams;
    streams.setCount(2);
    streams.data[0].name = BtStr("audio");
    streams.data[1].name = BtStr("video");
    anim->setTimecodeStreams(streams);
    anim->modified = false;
    return anim;
}

// Compares both the written text and equals(); either one alone could miss a difference the other
// sees.
void SameAnim(const BaAnimData& a, const BaAnimData& b) {
    EXPECT_EQ(animtest::written(a), animtest::written(b));
    EXPECT_TRUE(a.equals(b, true, true, true, false, true));
}

TEST(OwnMemory, AnimData) {
    // In each row the first lambda hands the object values that live in its own memory, and the
    // second hands the same values taken from a separate object s. The two results must agree.
    std::vector<Row<BaAnimData>> rows = {
        {"operator=", [](BaAnimData& a) { a = Itself(a); }, [](BaAnimData& a, BaAnimData& s) { a = s; }},
        {"copyValuesTo(self)", [](BaAnimData& a) { a.copyValuesTo(a); },
         [](BaAnimData& a, BaAnimData& s) { s.copyValuesTo(a); }},
        {"setModelFile(own path)", [](BaAnimData& a) { a.setModelFile(a.motionFile.name.c_str()); },
         [](BaAnimData& a, BaAnimData& s) { a.setModelFile(s.motionFile.name.c_str()); }},
        {"setModelFile(its own path)", [](BaAnimData& a) { a.setModelFile(a.modelFile.name.c_str()); },
         [](BaAnimData& a, BaAnimData& s) { a.setModelFile(s.modelFile.name.c_str()); }},
        {"setMappingFile(its own path)", [](BaAnimData& a) { a.setMappingFile(a.mappingFile.name.c_str()); },
         [](BaAnimData& a, BaAnimData& s) { a.setMappingFile(s.mappingFile.name.c_str()); }},
        {"setMotionFile(its own path)", [](BaAnimData& a) { a.setMotionFile(a.motionFile.name.c_str()); },
         [](BaAnimData& a, BaAnimData& s) { a.setMotionFile(s.motionFile.name.c_str()); }},
        {"setName(own name)",
         [](BaAnimData& a) { a.setName(a.findTag(BtStr("NAME"))->value()); },
         [](BaAnimData& a, BaAnimData& s) { a.setName(s.findTag(BtStr("NAME"))->value()); }},
        {"setTagValue(own key, own value)",
         [](BaAnimData& a) { a.setTagValue(a.findTag(BtStr("USER_NOTE"))->key(), a.findTag(BtStr("OTHER"))->value()); },
         [](BaAnimData& a, BaAnimData& s) {
             a.setTagValue(s.findTag(BtStr("USER_NOTE"))->key(), s.findTag(BtStr("OTHER"))->value());
         }},
        {"setTagValue(own value as key)",
         [](BaAnimData& a) { a.setTagValue(a.findTag(BtStr("OTHER"))->value(), BtStr("x")); },
         [](BaAnimData& a, BaAnimData& s) { a.setTagValue(s.findTag(BtStr("OTHER"))->value(), BtStr("x")); }},
        {"removeTag(own key)", [](BaAnimData& a) { a.removeTag(a.findTag(BtStr("USER_NOTE"))->key()); },
         [](BaAnimData& a, BaAnimData& s) { a.removeTag(s.findTag(BtStr("USER_NOTE"))->key()); }},
        {"setWavefrontObjUnits(own text)",
         [](BaAnimData& a) { a.setWavefrontObjUnits(a.findTag(BtStr("WAVEFRONT_OBJ_UNITS"))->value().c_str()); },
         [](BaAnimData& a, BaAnimData& s) {
             a.setWavefrontObjUnits(s.findTag(BtStr("WAVEFRONT_OBJ_UNITS"))->value().c_str());
         }},
        {"setWavefrontObj(own path)", [](BaAnimData& a) { a.setWavefrontObj(a.modelFile.name.c_str()); },
         [](BaAnimData& a, BaAnimData& s) { a.setWavefrontObj(s.modelFile.name.c_str()); }},
        {"setTimecodeStreams(own)", [](BaAnimData& a) { a.setTimecodeStreams(a.timecodeStreams); },
         [](BaAnimData& a, BaAnimData& s) { a.setTimecodeStreams(s.timecodeStreams); }},
        {"timecodeStream(own name)",
         [](BaAnimData& a) { a.timecodeStream(a.timecodeStreams.data[1].name)->name = BtStr("film"); },
         [](BaAnimData& a, BaAnimData& s) { a.timecodeStream(s.timecodeStreams.data[1].name)->name = BtStr("film"); }},
    };
    RunRows(rows, MakeAnim, SameAnim);
}

// The readers handed a string stream over a text their own object holds (a BtISStream
// reads its caller's text in place): the read empties or renames the object before the
// stream is used up.
const std::string kOwnPad(64, ' ');  // no string keeps the text in its own record
// The entries of an animation without its header lines. kAnimFile below puts the header in front
// for read(), while readBody takes this text as it is.
const std::string kAnimBody =
    "MODEL: models/body.mdl\nMAPPING: models/body.map\nMOTION: motions/walk.mot\nFRAME_RATE: 29.97\n"
    "NAME: runner\nNOTES {\nfirst line\n}\nTIMECODE_STREAM {\n  NAME: master\n  FRAMES_PER_SECOND: 25\n}\n"
    "USER_NOTE: kept\n" +
    kOwnPad;
const std::string kAnimFile = "Zan Animation File\nv1.00\n" + kAnimBody;

TEST(OwnMemory, AnimDataReadsFromAStreamOverItsOwnText) {
    // Stores the whole file text in USER_NOTE and the body text in OTHER, so a stream over either
    // tag reads text that the read itself replaces.
    auto make = [] {
        auto anim = MakeAnim();
        anim->setTagValue(BtStr("USER_NOTE"), BtStr(kAnimFile.c_str()));
        anim->setTagValue(BtStr("OTHER"), BtStr(kAnimBody.c_str()));
        anim->modified = false;
        return anim;
    };
    // Returns a raw pointer into the tag's stored value, which lives only as long as the object
    // keeps that tag.
    auto tag = [](BaAnimData& a, const char* key) { return a.findTag(BtStr(key))->value().c_str(); };
    std::vector<Row<BaAnimData>> rows = {
        {"read(stream over one of its tag values)",
         [tag](BaAnimData& a) {
             // The stream reads in place from a's own tag, which read() replaces while the stream
             // is still in use.
             BtISStream in(tag(a, "USER_NOTE"));
             a.read(in);
         },
         [tag](BaAnimData& a, BaAnimData& s) {
             // The same text read from s, which the read into a leaves untouched.
             BtISStream in(tag(s, "USER_NOTE"));
             a.read(in);
         }},
        {"readBody(stream over one of its tag values)",
         [tag](BaAnimData& a) {
             BtISStream in(tag(a, "OTHER"));
             a.readBody(in);
         },
         [tag](BaAnimData& a, BaAnimData& s) {
             BtISStream in(tag(s, "OTHER"));
             a.readBody(in);
         }},
    };
    RunRows(rows, make, SameAnim);

    const std::string skinText =
        "PATH: skins/body.obj\nNAME: body\nLINK: root\nNAME_FILTER {\n  REPLACE_PREFIX: \"L_\"\n"
        "  WITH_PREFIX: \"left_\"\n}\n" +
        kOwnPad;
    // The skin's name holds the whole skin text, and that text gives a NAME entry that
    // BaAnimReadSkin writes back into the same name.
    auto makeSkin = [&skinText] {
        auto skin = std::make_unique<BaASFSkin>();
        skin->name = skinText.c_str();
        return skin;
    };
    std::vector<Row<BaASFSkin>> skinRows = {
        {"BaAnimReadSkin(stream over the skin's own name)",
         [](BaASFSkin& skin) {
             BtISStream in(skin.name.c_str());
             BaAnimReadSkin(in, skin);
         },
         [](BaASFSkin& skin, BaASFSkin& s) {
             BtISStream in(s.name.c_str());
             BaAnimReadSkin(in, skin);
         }},
    };
    // Compares name, path and withPrefix one by one, so a failure shows which field differs, and
    // then the whole skin with ==.
    RunRows(skinRows, makeSkin, [](const BaASFSkin& a, const BaASFSkin& b) {
        EXPECT_EQ(std::string(a.name.c_str()), std::string(b.name.c_str()));
        EXPECT_EQ(std::string(a.path.name.c_str()), std::string(b.path.name.c_str()));
        EXPECT_EQ(std::string(a.withPrefix.c_str()), std::string(b.withPrefix.c_str()));
        return a == b;
    });
}

// Two scalings, for bodies 1 and 3, with x scales 1.5+1 = 2.5 and 1.5+3 = 4.5 and children 2 and
// 4, plus an include arms.scl at offset 10.
std::unique_ptr<BaBodyScalingSet> MakeScalings() {
    auto set = std::make_unique<BaBodyScalingSet>();
    for (int id : {1, 3}) {
        BaBodyScaling s;
        s.bodyId = id;
        s.scaling = BtPoint(1.5f + float(id), 1.0f, 2.0f);
        s.childBodyIds.append(id + 1);
        set->add(s);
    }
    set->addInclude(BtStr("arms.scl"), 10);
    return set;
}

// Written text and operator== must both agree.
void SameScalings(const BaBodyScalingSet& a, const BaBodyScalingSet& b) {
    std::ostringstream wa, wb;
    a.write(wa);
    b.write(wb);
    EXPECT_EQ(wa.str(), wb.str());
    EXPECT_TRUE(a == b);
}

TEST(OwnMemory, BodyScalingSet) {
    std::vector<Row<BaBodyScalingSet>> rows = {
        {"operator=", [](BaBodyScalingSet& s) { s = Itself(s); }, [](BaBodyScalingSet& s, BaBodyScalingSet& o) { s = o; }},
        {"add(own element)", [](BaBodyScalingSet& s) {
             // own is a reference to an element the set stores, so add receives part of the set it
             // is changing.
             BaBodyScaling& own = *s.scaling(3);
             own.bodyId = 7;  // its slot stays 3: the copy is stored under 7
             s.add(own);
         },
         [](BaBodyScalingSet& s, BaBodyScalingSet& o) {
             // The separate form first changes s's slot-3 scaling the same way, so both sets start
             // the add from equal content.
             BaBodyScaling& other = *o.scaling(3);
             other.bodyId = 7;
             s.scaling(3)->bodyId = 7;
             s.add(other);
         }},
        {"addInclude(own name)", [](BaBodyScalingSet& s) { s.addInclude(s.includes[0].fileName, 2); },
         [](BaBodyScalingSet& s, BaBodyScalingSet& o) { s.addInclude(o.includes[0].fileName, 2); }},
        {"combine(self, other)",
         [](BaBodyScalingSet& s) { s.combine(s, *MakeScalings(), 5); },
         [](BaBodyScalingSet& s, BaBodyScalingSet& o) { s.combine(o, *MakeScalings(), 5); }},
        {"combine(other, self)",
         [](BaBodyScalingSet& s) { s.combine(*MakeScalings(), s, 5); },
         [](BaBodyScalingSet& s, BaBodyScalingSet& o) { s.combine(*MakeScalings(), o, 5); }},
        {"combine(self, self)", [](BaBodyScalingSet& s) { s.combine(s, s, -1); },
         [](BaBodyScalingSet& s, BaBodyScalingSet& o) { s.combine(o, *MakeScalings(), -1); }},
    };
    RunRows(rows, MakeScalings, SameScalings);
}

// A read handed a string stream over an include's file name (a BtISStream reads its
// caller's text in place), which the read's clearing frees before the stream is used up.
TEST(OwnMemory, BodyScalingSetReadsFromAStreamOverItsOwnText) {
    // A scaling file with one INCLUDE entry (legs.scl, offset 20), padded with 64 spaces.
    const std::string text = "Zan Graphic Scaling File\nv1.00\n0 0 4\n0\n1 0 0\n0 1 0\n0 0 1\n2 1 1\n0\n0 4\n0 12 0\n"
                             "INCLUDE {\n  FILE_NAME: legs.scl\n  BODY_ID_OFFSET: 20\n}\n" +
                             std::string(64, ' ');
    auto make = [&text] {
        auto set = MakeScalings();
        // The first include's name becomes the whole file text, which the stream below reads.
        set->includes[0].fileName = text.c_str();
        return set;
    };
    std::vector<Row<BaBodyScalingSet>> rows = {
        {"read(stream over an include's file name)",
         [](BaBodyScalingSet& s) {
             BtISStream in(s.includes[0].fileName.c_str());
             s.read(in, false);
         },
         [](BaBodyScalingSet& s, BaBodyScalingSet& o) {
             BtISStream in(o.includes[0].fileName.c_str());
             s.read(in, false);
         }},
    };
    RunRows(rows, make, SameScalings);
}

// Resampling into the motion that is read: as into a separate motion.
TEST(OwnMemory, RangeResamplerIntoItsOwnMotion) {
    // Five frames with ids 1 to 5 on one sys var, with values id squared: 1, 4, 9, 16, 25. The
    // uneven steps make a wrongly read source frame show in the output.
    auto make = [] {
        auto m = std::make_unique<BaMotion>(1, 0);
        for (int id = 1; id <= 5; ++id) {
            BaFrame f(id, 1);
            f.data[0].value = float(id * id);
            m->appendFrame(f);
        }
        return m;
    };
    const std::unique_ptr<BaMotion> base = make();
    BaMapping plain;
    const BaAnimMapping mapping(plain);
    struct Case {
        const char* name;
        std::function<bool(const BaRangeResampler&, BaMotion&)> run;
    } cases[] = {
        {"resampleRange", [](const BaRangeResampler& r, BaMotion& out) { return r.resampleRange(1, 5, 9, out, nullptr); }},
        {"stretchRange", [](const BaRangeResampler& r, BaMotion& out) { return r.stretchRange(1, 5, out, nullptr, 8.0f); }},
        {"resampleRangeEased(count)",
         [](const BaRangeResampler& r, BaMotion& out) { return r.resampleRangeEased(1, 5, 7, out, 0.5f, 1.0f); }},
        {"resampleRangeEased", [](const BaRangeResampler& r, BaMotion& out) {
             return r.resampleRangeEased(1, 5, out, 0.5f, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BaMotion> own = make();
        // The resampler reads from *own and writes into *own, so its source changes while it is
        // being read.
        const bool ownOk = c.run(BaRangeResampler(own.get(), &mapping, nullptr, nullptr, nullptr), *own);
        std::unique_ptr<BaMotion> source = make();
        BaMotion out;
        // The separate form reads from a fresh copy and writes into a distinct motion, which gives
        // the expected result.
        const bool copyOk = c.run(BaRangeResampler(source.get(), &mapping, nullptr, nullptr, nullptr), out);
        EXPECT_EQ(ownOk, copyOk);
        // The success flags and the resulting motions must match.
        EXPECT_TRUE(*own == out);
        // Messages are cleared per case so that any reports from one resampler call do not carry
        // into the next.
        BtGlobalMessages.clear();
    }
}

// A camera pair read into values of the frame it reads: the first output is the frame's
// value of the second, which must still be read as it was.
TEST(OwnMemory, CameraPairsIntoTheFramesOwnValues) {
    BaMapping mapping;
    BaMakeStandardCameraMapping(mapping, BtRotationOrderZYX);
    struct Case {
        const char* name;
        int bodyId;
        // Each case names the body whose tx and ty sys vars hold the pair that the getter reads.
        void (*get)(const BaFrame&, const BaMapping&, float&, float&);
    } cases[] = {
        {"BaCameraFilmBack", 2, BaCameraFilmBack},
        {"BaCameraImageOffset", 4, BaCameraImageOffset},
        {"BaCameraImageScale", 5, BaCameraImageScale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaUnlockedBodyMap* map = mapping.bodyMap(c.bodyId);
        ASSERT_NE(map, nullptr);
        // Sys-var ids index the frame from 1, hence the data[id - 1] accesses below. An id of 0 or
        // less would leave no slot, so those are rejected first.
        const int tx = map->txSysVarId(), ty = map->tySysVarId();
        ASSERT_GT(tx, 0);
        ASSERT_GT(ty, 0);
        BaFrame frame(1, mapping.numSysVars);
        // Gives every slot a distinct value, 10 + index, so it is clear which sys var a result
        // came from.
        for (int i = 0; i < frame.count; ++i) frame.data[i].value = 10.0f + float(i);
        const BaFrame separate(frame);
        float x = 0.0f, y = 0.0f;
        // Reading from an untouched copy gives the expected pair.
        c.get(separate, mapping, x, y);
        // Its x lands on the y value and its y on the x value.
        c.get(frame, mapping, frame.data[ty - 1].value, frame.data[tx - 1].value);
        EXPECT_EQ(frame.data[ty - 1].value, x);
        EXPECT_EQ(frame.data[tx - 1].value, y);
    }
}

}  // namespace own_memory_test
