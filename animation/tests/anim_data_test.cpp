/*
 * Exercises BaAnimData one behaviour per test: fresh defaults, what counts as empty for each kind,
 * client notification, placement and frame-offset tags, the Wavefront object tag, timecode
 * streams, copying, clearing, comparison and the skin unit scale. Most tests are tables run in a
 * loop, with a fresh composition per case, so no case sees another's state. Reported texts are
 * read with messages() and compared after BtGlobalMessages is cleared, so each check sees only the
 * messages of the call under test. RecordingClient and tagText turn notifications and tag contents
 * into strings, so the expectations compare whole sequences and values.
 */
#include "animation/anim_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tests/anim_test_util.h"
#include "toolkit/point.h"

using animtest::messages;

namespace {

// Every test runs in the shared animtest fixture; tables that check messages clear
// BtGlobalMessages per case, because messages gather on one global list.
class AnimData : public animtest::AnimTest {};

// Records the calls it gets as "modified", "clean" and "destroyed".
struct RecordingClient : BaAnimData::Client {
    // The calls are kept in order, so a test can compare the whole sequence, not just the last
    // call.
    std::vector<std::string> calls;
    void destroyed(BaAnimData*) override { calls.push_back("destroyed"); }
    void modified(BaAnimData*) override { calls.push_back("modified"); }
    void clean(BaAnimData*) override { calls.push_back("clean"); }
};

// Collapses three states into one comparable string: "(none)" when no tag matches the key,
// "(block)" when the node has a null value, and the node's text otherwise.
std::string tagText(const BaAnimData& anim, const char* key) {
    const BtTagNode* node = anim.findTag(BtStr(key));
    if (!node) return "(none)";
    return node->value().isNull() ? "(block)" : node->value().c_str();
}

// A new composition is alive, of the native kind and clean. It has a single "master" stream at 30
// frames per second with no drop frame, uses inches, and has audio enabled at the 29.97 rate.
TEST_F(AnimData, FreshCompositionDefaults) {
    BaAnimData anim;
    EXPECT_EQ(anim.tag, BaAnimData::kAlive);
    EXPECT_EQ(anim.kind, BaAnimData::KindNative);
    EXPECT_FALSE(anim.isModified());
    EXPECT_TRUE(anim.isEmpty());
    EXPECT_TRUE(anim.hasOnlyDefaultTimecodeStream());
    ASSERT_EQ(anim.timecodeStreams.count, 1);
    EXPECT_STREQ(anim.timecodeStreams.data[0].name.c_str(), "master");
    EXPECT_EQ(anim.timecodeStreams.data[0].framesPerSecond, 30.0f);
    EXPECT_EQ(anim.timecodeStreams.data[0].dropFrame, 0);
    EXPECT_EQ(anim.linearUnits, BaAnimData::Inches);
    EXPECT_TRUE(anim.audio.enabled);
    EXPECT_STREQ(BtTimecodeRateName(anim.audio.timecodeRate).c_str(), "29.97");
    EXPECT_TRUE(anim.ownPath.isNull());
    EXPECT_TRUE(anim.parentBodyName.isNull());
    EXPECT_TRUE(anim.subAnimations.empty());
    // countAnimations counts the composition itself, so it is 1 with no sub-animations.
    EXPECT_EQ(anim.countAnimations(), 1);

    // The placement getters give their defaults without a word.
    BtPoint t(9, 9, 9), r(9, 9, 9), s(9, 9, 9);
    // The points start at 9, so a getter that left its output untouched would fail; the defaults
    // are zero translation and rotation and unit scale.
    anim.translation(t);
    anim.rotation(r);
    anim.scale(s);
    EXPECT_EQ(std::vector<float>({t.x, t.y, t.z, r.x, r.y, r.z, s.x, s.y, s.z}),
              std::vector<float>({0, 0, 0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(anim.frameOffset(), 0);
    EXPECT_TRUE(anim.name().isNull());
    // Missing placement tags are not invalid, so reading the defaults reports nothing.
    EXPECT_TRUE(messages().empty());
}

// Model, frame rate, EMG data, audio offset and file, and any tag make a composition non-empty. An
// ASF file counts only under kind 1, not under kind 0. A model file does not count under kind 1.
// Notes, the parent body and sub-animations never count.
TEST_F(AnimData, IsEmptyLooksOnlyAtSourcesOfTheKind) {
    struct Case {
        const char* what;
        void (*change)(BaAnimData&);
        bool empty;
    } cases[] = {
        {"model", [](BaAnimData& a) { a.setModelFile("m.mdl"); }, false},
        {"frame rate", [](BaAnimData& a) { a.frameRateValue = 24.0f; }, false},
        {"emg data", [](BaAnimData& a) { a.emgDataFile.name = "e"; }, false},
        {"audio offset", [](BaAnimData& a) { a.audio.offset = 3; }, false},
        {"audio file", [](BaAnimData& a) { a.audio.file.name = "a.wav"; }, false},
        {"a tag", [](BaAnimData& a) { a.setName(BtStr("walk")); }, false},
        {"asf of kind 1",
         [](BaAnimData& a) {
             a.kind = 1;
             a.asfFile.name = "s.asf";
         },
         false},
        {"asf of kind 0", [](BaAnimData& a) { a.asfFile.name = "s.asf"; }, true},
        {"model of kind 1",
         [](BaAnimData& a) {
             // The name is set directly rather than through setModelFile; under kind 1 the
             // composition still reports empty.
             a.kind = 1;
             a.modelFile.name = "m";
         },
         true},
        {"skin of kind 3",
         [](BaAnimData& a) {
             a.kind = 3;
             a.skinFile.name = "s.obj";
         },
         false},
        {"notes", [](BaAnimData& a) { a.notes = "n"; }, true},
        {"parent body", [](BaAnimData& a) { a.parentBodyName = "hips"; }, true},
        {"sub-animation", [](BaAnimData& a) { a.addSubAnimation()->setModelFile("x"); }, true},
    };
    // Each case starts from a new composition, so only its own change decides isEmpty.
    for (const Case& c : cases) {
        BaAnimData anim;
        c.change(anim);
        EXPECT_EQ(anim.isEmpty(), c.empty) << c.what;
    }
}

// Clients hear a call only when the combined modified state (the own flag together with the audio
// flag) changes, and not on every setter.
TEST_F(AnimData, ClientsHearOnlyChangesOfTheCombinedState) {
    RecordingClient a, b;
    {
        BaAnimData anim;
        anim.addClient(&a);
        anim.addClient(&b);
        EXPECT_TRUE(anim.hasClient(&a));

        anim.setModelFile("m.mdl");
        anim.modelFile.mtime = 42;
        anim.setModelFile("m.mdl");  // the same text: no call, the time is forgotten all the same
        EXPECT_EQ(anim.modelFile.mtime, 0);
        EXPECT_EQ(a.calls, std::vector<std::string>({"modified"}));
        EXPECT_EQ(b.calls, std::vector<std::string>({"modified"}));
        EXPECT_STREQ(anim.modelFile.name.c_str(), "m.mdl");

        // Going from modified to clean sends "clean" to each registered client.
        anim.setModified(false);
        EXPECT_EQ(a.calls, std::vector<std::string>({"modified", "clean"}));

        // Already modified through the audio flag: setting the own flag says nothing new.
        anim.audio.modified = true;
        anim.setModified(true);
        EXPECT_EQ(a.calls.size(), 2u);
        // Clearing resets the own flag and the audio flag together. The combined state went from
        // modified (through audio) to clean, so a second "clean" is heard.
        anim.setModified(false);
        EXPECT_FALSE(anim.audio.modified);
        EXPECT_FALSE(anim.modified);
        EXPECT_EQ(a.calls, std::vector<std::string>({"modified", "clean", "clean"}));

        // Once b is removed, only a remains to hear the destruction at the end of the scope.
        anim.removeClient(&b);
        EXPECT_FALSE(anim.hasClient(&b));
        anim.removeClient(&b);  // absent: nothing
    }
    // The destructor sends "destroyed" to the clients still registered; b's last call stays the
    // "clean" it heard before it left.
    EXPECT_EQ(a.calls.back(), "destroyed");
    EXPECT_EQ(b.calls.back(), "clean");
}

// setMotionFile writes to the file field chosen by the kind: kind 0 uses motionFile, 1 amcFile, 2
// htrFile and 3 bvhFile. Kind 7 falls to htrFile.
TEST_F(AnimData, MotionSourceFollowsTheKind) {
    struct Case {
        int kind;
        BtPath BaAnimData::*path;
    } cases[] = {
        {0, &BaAnimData::motionFile}, {1, &BaAnimData::amcFile}, {2, &BaAnimData::htrFile},
        {3, &BaAnimData::bvhFile},    {7, &BaAnimData::htrFile},
    };
    for (const Case& c : cases) {
        BaAnimData anim;
        anim.kind = c.kind;
        anim.setMotionFile("take1");
        // The member pointer checks which field received the text, and motionSourceFile must read
        // it back from that same field.
        EXPECT_STREQ((anim.*c.path).name.c_str(), "take1") << c.kind;
        EXPECT_STREQ(anim.motionSourceFile().c_str(), "take1");
    }
}

// checkKindMixing returns true and posts exactly one message when the element clashes with the
// kind or with files already named. Otherwise it returns false and posts nothing. Kind -1 is the
// state the case names call reading: a single element is accepted alone but clashes after the
// other has been named.
TEST_F(AnimData, KindMixingTable) {
    struct Case {
        const char* what;
        int kind;
        const char* asf;
        const char* model;
        int element;
        bool mixing;
    } cases[] = {
        {"asf into fresh native", 0, nullptr, nullptr, 1, true},
        {"asf while reading", -1, nullptr, nullptr, 1, false},
        {"asf while reading after a model", -1, nullptr, "m", 1, true},
        {"htr into native", 0, nullptr, nullptr, 2, false},
        {"bvh into asf", 1, "s.asf", nullptr, 3, false},
        {"model after asf", -1, "s.asf", nullptr, 0, true},
        {"model into kind 1", 1, nullptr, nullptr, 0, true},
        {"model into native", 0, nullptr, nullptr, 0, false},
        {"unknown element into kind 1", 1, nullptr, nullptr, 9, true},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAnimData anim;
        anim.kind = c.kind;
        // Only the kind and the two names are set, directly and without setters, so each case
        // controls exactly the state it describes.
        anim.asfFile.name = c.asf;
        anim.modelFile.name = c.model;
        EXPECT_EQ(anim.checkKindMixing(c.element), c.mixing) << c.what;
        if (c.mixing)
            EXPECT_EQ(messages(), std::vector<std::string>({"Invalid mixing of ASF, Halvo, HTR, or BVH elements."}));
        else
            EXPECT_TRUE(messages().empty()) << c.what;
    }
}

// Every case starts from SCALE "2 2 2" and a clean composition. The value 1 1 1 removes the tag
// and counts as a change. Setting 2 2 2 again is no change. The float nearest 0.1 is written with
// nine significant digits as 0.100000001.
TEST_F(AnimData, SetScaleTable) {
    struct Case {
        BtPoint p;
        const char* tag;
        bool modified;
        std::vector<std::string> messages;
    } cases[] = {
        {BtPoint(1, 1, 1), "(none)", true, {}},
        {BtPoint(2, 2, 2), "2 2 2", false, {}},
        {BtPoint(0.1f, 1, 1), "0.100000001 1 1", true, {}},
        // Refused: the tag stays and, since nothing changed, the composition stays clean.
        {BtPoint(0, 1, 1), "2 2 2", false, {"Animation SCALE components must be greater than zero."}},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAnimData anim;
        anim.setTagValue(BtStr("SCALE"), BtStr("2 2 2"));
        // The flag is reset after the setup write, so isModified reflects setScale alone.
        anim.setModified(false);
        anim.setScale(c.p);
        EXPECT_EQ(tagText(anim, "SCALE"), c.tag);
        EXPECT_EQ(anim.isModified(), c.modified) << c.tag;
        EXPECT_EQ(messages(), c.messages);
    }
}

// With too few components the getter falls back to the default and reports the general message,
// then the component error. Trailing text after three numbers is reported, but the three numbers
// are still returned.
TEST_F(AnimData, InvalidPlacementTags) {
    BaAnimData anim;
    anim.tags.setValue(BtStr("SCALE"), BtStr("1 2"));
    anim.tags.setValue(BtStr("TRANSLATION"), BtStr("1 2 3 x"));
    BtPoint s, t;
    anim.scale(s);
    EXPECT_EQ(std::vector<float>({s.x, s.y, s.z}), std::vector<float>({1, 1, 1}));
    std::vector<std::string> m = messages();
    // Only the first two messages are checked, so any further ones do not fail the test.
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], "Invalid value \"1 2\" for SCALE.");
    EXPECT_EQ(m[1], "Invalid Z component");

    BtGlobalMessages.clear();
    anim.translation(t);
    EXPECT_EQ(std::vector<float>({t.x, t.y, t.z}), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(messages(), std::vector<std::string>({"Invalid value \"1 2 3 x\" for TRANSLATION."}));

    // A placement written as a block holds no text: invalid, shown as the empty text.
    BtGlobalMessages.clear();
    // ROTATION becomes a block with a child X, so its own value is null; the getter reports it as
    // the empty text and returns zeros.
    anim.tags.addChild(BtStr("ROTATION"))->setValue(BtStr("X"), BtStr("1"));
    BtPoint r(5, 5, 5);
    anim.rotation(r);
    EXPECT_EQ(std::vector<float>({r.x, r.y, r.z}), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(messages(), std::vector<std::string>({"Invalid value \"\" for ROTATION."}));

    // setTagValue refuses an invalid placement and keeps what was there.
    BtGlobalMessages.clear();
    anim.setModified(false);
    // The refusal keeps the old text even though that text is itself invalid, and leaves the
    // composition clean.
    anim.setTagValue(BtStr("TRANSLATION"), BtStr("4 5"));
    EXPECT_EQ(tagText(anim, "TRANSLATION"), "1 2 3 x");
    EXPECT_FALSE(anim.isModified());
    EXPECT_EQ(messages().front(), "Invalid value \"4 5\" for TRANSLATION.");
}

// Setting offset 0 on a composition without the tag writes nothing and is no change. A nonzero
// offset writes the tag. Returning to 0 removes it, and that counts as a change. An unreadable tag
// text reads as 0.
TEST_F(AnimData, FrameOffsetSteps) {
    RecordingClient client;
    BaAnimData anim;
    anim.addClient(&client);
    anim.setFrameOffset(0);
    EXPECT_EQ(tagText(anim, "FRAME_OFFSET"), "(none)");
    EXPECT_FALSE(anim.isModified());
    anim.setFrameOffset(12);
    EXPECT_EQ(tagText(anim, "FRAME_OFFSET"), "12");
    EXPECT_EQ(anim.frameOffset(), 12);
    EXPECT_TRUE(anim.isModified());
    anim.setModified(false);
    anim.setFrameOffset(0);
    EXPECT_EQ(tagText(anim, "FRAME_OFFSET"), "(none)");
    EXPECT_TRUE(anim.isModified());
    // The first setFrameOffset(0) sent nothing, so the log starts with the change to 12.
    EXPECT_EQ(client.calls, std::vector<std::string>({"modified", "clean", "modified"}));
    anim.tags.setValue(BtStr("FRAME_OFFSET"), BtStr("x"));
    EXPECT_EQ(anim.frameOffset(), 0);
}

TEST_F(AnimData, LongFormattedTagIsNotCut) {
    BaAnimData anim;
    std::string longText(3000, 'n');
    // The formatted result, 3000 characters plus "-7", must come back whole.
    anim.setTagValueFormatted(BtStr("NOTE.LONG"), "%s-%d", longText.c_str(), 7);
    EXPECT_EQ(tagText(anim, "NOTE.LONG"), longText + "-7");
}

TEST_F(AnimData, WavefrontObjFollowsItsTag) {
    // The variable is set so the tag's path can be expanded. It is removed at the end of the test
    // so it does not reach other tests.
    setenv("VARNEL_ANIM_TEST_DIR", "/data/objs", 1);
    BaAnimData anim;
    anim.setTagValue(BtStr("WAVEFRONT_OBJ"), BtStr("$VARNEL_ANIM_TEST_DIR/body.obj"));
    // The file field holds the path with the environment variable expanded.
    EXPECT_STREQ(anim.wavefrontObjFile.name.c_str(), "/data/objs/body.obj");
    EXPECT_TRUE(anim.isModified());
    anim.setModified(false);
    // A null path removes both the expanded path and the tag, and the removal is a change.
    anim.setWavefrontObj(nullptr);
    EXPECT_TRUE(anim.wavefrontObjFile.name.isNull());
    EXPECT_EQ(tagText(anim, "WAVEFRONT_OBJ"), "(none)");
    EXPECT_TRUE(anim.isModified());
    // The units are kept apart from the path; null clears them.
    anim.setWavefrontObjUnits("cm");
    EXPECT_STREQ(anim.wavefrontObjUnits().c_str(), "cm");
    anim.setWavefrontObjUnits(nullptr);
    EXPECT_TRUE(anim.wavefrontObjUnits().isNull());
    unsetenv("VARNEL_ANIM_TEST_DIR");
}

// Index 1 and leading dots still name the top-level placement tag. Each such write of an invalid
// value is refused with an error, adds no tag and leaves the composition clean.
TEST_F(AnimData, PlacementIsCheckedWhateverPathNamesIt) {
    // Another path to a placement tag is refused as the tag itself is: the getter and a
    // load would otherwise meet a value the setter let through.
    const char* keys[] = {"TRANSLATION", "TRANSLATION1", ".TRANSLATION", "..ROTATION", "SCALE1"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        BtGlobalMessages.clear();
        BaAnimData anim;
        anim.setTagValue(BtStr(key), BtStr("1 2 x"));
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_TRUE(anim.tags.children().empty());
        EXPECT_FALSE(anim.isModified());
    }
    // Keys that name other tags are not placements.
    BtGlobalMessages.clear();
    BaAnimData anim;
    // These keys are stored without a placement check and produce no error.
    anim.setTagValue(BtStr("TRANSLATION2"), BtStr("any text"));
    anim.setTagValue(BtStr("NOTE.TRANSLATION"), BtStr("any text"));
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(anim.tags.countAt(BtStr("TRANSLATION")), 2);
}

// Removing the tag through any alias, or emptying it, clears the path; a new value replaces it.
// Removing an unrelated tag keeps both the path and the tag.
TEST_F(AnimData, WavefrontObjGoesWithItsTagWhateverPathNamesIt) {
    // The tag and its expanded path go together: a removal through any path that names the
    // tag leaves neither, and a save and read gives back the same composition.
    struct Case {
        const char* what;
        void (*edit)(BaAnimData&);
        const char* path;  // the expanded path afterwards; null for none
    } cases[] = {
        {"removeTag", [](BaAnimData& a) { a.removeTag(BtStr("WAVEFRONT_OBJ")); }, nullptr},
        {"removeTag with a leading dot", [](BaAnimData& a) { a.removeTag(BtStr(".WAVEFRONT_OBJ")); }, nullptr},
        {"removeTag with index 1", [](BaAnimData& a) { a.removeTag(BtStr("WAVEFRONT_OBJ1")); }, nullptr},
        {"empty value with index 1", [](BaAnimData& a) { a.setTagValue(BtStr("WAVEFRONT_OBJ1"), BtStr("")); },
         nullptr},
        {"new value with index 1", [](BaAnimData& a) { a.setTagValue(BtStr("WAVEFRONT_OBJ1"), BtStr("/b/c.obj")); },
         "/b/c.obj"},
        {"another tag removed", [](BaAnimData& a) { a.removeTag(BtStr("NAME")); }, "/a/body.obj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaAnimData anim;
        anim.setName(BtStr("walker"));
        anim.setWavefrontObj("/a/body.obj");
        c.edit(anim);
        if (c.path) {
            EXPECT_STREQ(anim.wavefrontObjFile.name.c_str(), c.path);
            EXPECT_EQ(tagText(anim, "WAVEFRONT_OBJ"), c.path);
        } else {
            EXPECT_TRUE(anim.wavefrontObjFile.name.isNull());
            EXPECT_EQ(tagText(anim, "WAVEFRONT_OBJ"), "(none)");
        }
        std::stringstream text;
        anim.write(text);
        BaAnimData back;
        back.read(text);
        // Judged by EqualsTable, these flags compare sub-animations and tags, but not the own
        // path, file times or the modified flag.
        EXPECT_TRUE(back.equals(anim, true, false, true, false, false));
    }
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
}

// Builds a stream from a name, a rate and a drop-frame value; its other fields keep their
// defaults.
BtTimecodeStream stream(const char* name, float fps, int drop) {
    BtTimecodeStream s;
    s.name = name;
    s.framesPerSecond = fps;
    s.dropFrame = drop;
    return s;
}

// The master is given second and ends up first. It takes the given bodies, rate, drop frame, value
// and hasValue, but its flag stays the composition's own. The video stream follows it.
TEST_F(AnimData, MasterStreamTakesTheGivenValuesButNotItsLastFlag) {
    BaAnimData anim;
    BtDArray<BtTimecodeStream> streams;
    streams.append(stream("video", 29.97f, 1));
    streams.append(stream("master", 25.0f, 0));
    streams.data[1].bodies.append(BtStr("hips"));
    streams.data[1].value = 0.25f;
    streams.data[1].hasValue = 1;
    streams.data[1].flag = 1;
    anim.setTimecodeStreams(streams);
    EXPECT_TRUE(anim.isModified());
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    const BtTimecodeStream& master = anim.timecodeStreams.data[0];
    EXPECT_EQ(master.name, BtStr("master"));
    ASSERT_EQ(master.bodies.count, 1);
    EXPECT_EQ(master.bodies.data[0], BtStr("hips"));
    EXPECT_EQ(master.framesPerSecond, 25.0f);
    EXPECT_EQ(master.dropFrame, 0);
    EXPECT_EQ(master.value, 0.25f);
    EXPECT_EQ(master.hasValue, 1);
    EXPECT_EQ(master.flag, 0);  // the composition's own
    EXPECT_EQ(anim.timecodeStreams.data[1].name, BtStr("video"));

    // The composition's own streams given back change nothing, its master's flag included.
    anim.timecodeStreams.data[0].flag = 1;
    anim.setModified(false);
    // Handing back the composition's own array is recognised as no change, so the master's flag of
    // 1 survives.
    anim.setTimecodeStreams(anim.timecodeStreams);
    EXPECT_FALSE(anim.isModified());
    EXPECT_EQ(anim.timecodeStreams.data[0].flag, 1);
}

TEST_F(AnimData, TimecodeStreams) {
    BaAnimData anim;
    // An empty array changes nothing and keeps the default master.
    anim.setTimecodeStreams(BtDArray<BtTimecodeStream>());
    EXPECT_FALSE(anim.isModified());
    EXPECT_TRUE(anim.hasOnlyDefaultTimecodeStream());

    BtDArray<BtTimecodeStream> streams;
    streams.append(stream("master", 25.0f, 0));
    // A master at 25 frames per second differs from the default, so the call is a change and the
    // streams are no longer only the default.
    anim.setTimecodeStreams(streams);
    EXPECT_TRUE(anim.isModified());
    ASSERT_EQ(anim.timecodeStreams.count, 1);
    EXPECT_EQ(anim.timecodeStreams.data[0].framesPerSecond, 25.0f);
    EXPECT_FALSE(anim.hasOnlyDefaultTimecodeStream());

    anim.setModified(false);
    anim.setTimecodeStreams(anim.timecodeStreams);  // the same: nothing
    EXPECT_FALSE(anim.isModified());

    streams.append(stream("video", 29.97f, 1));
    anim.setTimecodeStreams(streams);
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    // Without the master entry the result is the default master and the video stream.
    BtDArray<BtTimecodeStream> videoOnly;
    videoOnly.append(stream("video", 29.97f, 1));
    // After the reset and append, the state equals the default master plus video, which is exactly
    // what videoOnly yields, so setting videoOnly is no change.
    anim.resetTimecodeStreams();
    anim.timecodeStreams.append(stream("video", 29.97f, 1));
    anim.setModified(false);
    anim.setTimecodeStreams(videoOnly);
    EXPECT_FALSE(anim.isModified());
    // This array carries a 25 frames per second master, which differs from the current one, so the
    // call is a change.
    anim.setTimecodeStreams(streams);
    EXPECT_TRUE(anim.isModified());
    ASSERT_NE(anim.timecodeStream(BtStr("video")), nullptr);
    EXPECT_EQ(anim.timecodeStream(BtStr("video"))->dropFrame, 1);
    EXPECT_EQ(anim.timecodeStream(BtStr("none")), nullptr);

    // The call sets value and hasValue on the master and returns true. Once the streams are
    // cleared there is no master, and it returns false.
    EXPECT_TRUE(anim.setMasterTimecodeValues(true, 0.5f));
    EXPECT_EQ(anim.timecodeStream(BtStr("master"))->value, 0.5f);
    EXPECT_EQ(anim.timecodeStream(BtStr("master"))->hasValue, 1);
    anim.timecodeStreams.clear();
    EXPECT_FALSE(anim.setMasterTimecodeValues(true, 1.0f));
}

TEST_F(AnimData, CopiesAndClear) {
    RecordingClient client;
    BaAnimData source;
    source.addClient(&client);
    source.setModelFile("m.mdl");
    source.setScale(BtPoint(2, 2, 2));
    source.replaceTransformsWithAmcValues = true;
    source.additionalSkins.push_back(BaASFSkin());
    source.enabledSkinsGiven = true;
    source.enabledSkins = {1, 2};
    source.audio.enabled = false;
    source.audio.timecodeRate = BtTimecodeRate25;
    BaAnimData* sub = source.addSubAnimation();
    sub->addSubAnimation()->setMappingFile("inner.map");

    source = source;  // itself: nothing
    EXPECT_EQ(source.countAnimations(), 3);

    // The copy is deep and keeps its audioModifiedFlag pointing at its own audio flag. It takes no
    // clients, is marked modified, and compares equal on all five flags.
    BaAnimData copy(source);
    EXPECT_EQ(copy.audioModifiedFlag, &copy.audio.modified);
    EXPECT_TRUE(copy.clients.empty());
    EXPECT_TRUE(copy.isModified());
    EXPECT_TRUE(copy.equals(source, true, true, true, true, true));
    EXPECT_NE(copy.subAnimations[0].get(), source.subAnimations[0].get());

    // Assigning a part of itself: the part is copied before the old content goes.
    BaAnimData tree(source);
    // The tree had three levels of composition. Assigning its sub-animation leaves that
    // sub-animation and its inner child, so the count is 2, and the inner mapping file survives.
    tree = *tree.subAnimations[0];
    EXPECT_EQ(tree.countAnimations(), 2);
    EXPECT_STREQ(tree.subAnimations[0]->mappingFile.name.c_str(), "inner.map");

    // clear empties the sources, tags and sub-animations but keeps the kind, the REPLACE
    // flags, the skins, the audio switches, the modified state and the clients.
    source.kind = BaAnimData::KindHtr;
    source.replaceFrameOffsetWithAmcValue = true;
    source.audio.file.name = "a.wav";
    source.audio.offset = 12;
    client.calls.clear();
    // The source was modified before clear and stays modified, so the combined state does not
    // change and the client gets no call.
    source.clear();
    EXPECT_TRUE(source.isModified());
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(source.hasClient(&client));
    EXPECT_TRUE(source.modelFile.name.isNull());
    EXPECT_TRUE(source.subAnimations.empty());
    EXPECT_EQ(tagText(source, "SCALE"), "(none)");
    EXPECT_TRUE(source.audio.file.name.isNull());
    // The audio offset goes back to unset, not to zero.
    EXPECT_TRUE(source.audio.offset.isUnset());
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(source.kind, BaAnimData::KindHtr);
    EXPECT_TRUE(source.replaceTransformsWithAmcValues);
    EXPECT_TRUE(source.replaceFrameOffsetWithAmcValue);
    EXPECT_EQ(source.additionalSkins.size(), 1u);
    EXPECT_TRUE(source.enabledSkinsGiven);
    EXPECT_EQ(source.enabledSkins, (std::vector<int>{1, 2}));
    EXPECT_FALSE(source.audio.enabled);
    EXPECT_EQ(source.audio.timecodeRate, BtTimecodeRate25);
}

// The fourth flag decides whether file times are compared. A model file time differs only when
// times are compared, but the audio file time makes the compositions differ either way.
TEST_F(AnimData, EqualsTable) {
    struct Case {
        const char* what;
        void (*change)(BaAnimData&);
        bool withTimes;     // equal when file times are compared
        bool withoutTimes;  // equal when they are not
    } cases[] = {
        {"model time", [](BaAnimData& a) { a.modelFile.mtime = 5; }, false, true},
        {"audio time", [](BaAnimData& a) { a.audio.file.mtime = 5; }, false, false},
        {"model text", [](BaAnimData& a) { a.modelFile.name = "other.mdl"; }, false, false},
        // The REPLACE flags and the additional skins are never compared; the enabled skins are.
        {"replace transforms", [](BaAnimData& a) { a.replaceTransformsWithAmcValues = true; }, true, true},
        {"replace frame offset", [](BaAnimData& a) { a.replaceFrameOffsetWithAmcValue = true; }, true, true},
        {"skins", [](BaAnimData& a) { a.additionalSkins.push_back(BaASFSkin()); }, true, true},
        {"enabled skins", [](BaAnimData& a) { a.enabledSkins.push_back(0); }, false, false},
        {"enabled skins given", [](BaAnimData& a) { a.enabledSkinsGiven = true; }, false, false},
        {"frame rate", [](BaAnimData& a) { a.frameRateValue = 30.0f; }, false, false},
        {"timecode", [](BaAnimData& a) { a.timecodeStreams.data[0].framesPerSecond = 24; }, false, false},
    };
    for (const Case& c : cases) {
        BaAnimData a, b;
        a.setModelFile("m.mdl");
        b.setModelFile("m.mdl");
        a.audio.file.name = b.audio.file.name = "a.wav";
        c.change(b);
        EXPECT_EQ(a.equals(b, true, true, true, true, false), c.withTimes) << c.what;
        EXPECT_EQ(a.equals(b, true, true, true, false, false), c.withoutTimes) << c.what;
    }

    BaAnimData a, b;
    b.ownPath = "b.anim";
    // The second flag compares the own path.
    EXPECT_FALSE(a.equals(b, false, true, false, false, false));
    EXPECT_TRUE(a.equals(b, false, false, false, false, false));
    b.ownPath.setNull();
    b.setName(BtStr("walk"));
    // The third flag compares the tags; the name is stored as a tag.
    EXPECT_FALSE(a.equals(b, false, false, true, false, false));
    EXPECT_TRUE(a.equals(b, false, false, false, false, false));
    b.tags.clear();
    b.modified = true;
    // The fifth flag compares the own modified flag.
    EXPECT_FALSE(a.equals(b, false, false, false, false, true));
    EXPECT_TRUE(a.equals(b, false, false, false, false, false));
    b.modified = false;
    b.audio.modified = true;  // the audio-modified flag is never compared
    EXPECT_TRUE(a.equals(b, false, false, false, false, true));
    b.audio.modified = false;
    b.addSubAnimation();
    // The first flag compares sub-animations.
    EXPECT_FALSE(a.equals(b, true, false, false, false, false));
    EXPECT_TRUE(a.equals(b, false, false, false, false, false));
}

// Values copied from a composition into one that holds it: the same as from a separate
// copy, though clearing the target deletes the source.
TEST_F(AnimData, CopyValuesIntoTheCompositionThatHoldsIt) {
    BaAnimData anim;
    anim.setModelFile("top.mdl");
    BaAnimData* sub = anim.addSubAnimation();
    sub->setModelFile("sub.mdl");
    sub->setName(BtStr("walk"));
    sub->notes = "sub notes";
    sub->addSubAnimation()->setModelFile("deep.mdl");
    const BaAnimData separate(*sub);

    // The grandchild's values are copied into the top composition, and clearing the top deletes
    // the grandchild along the way. The values still arrive, and no sub-animations remain, because
    // sub-animations are not values.
    anim.subAnimations[0]->subAnimations[0]->copyValuesTo(anim);
    EXPECT_STREQ(anim.modelFile.name.c_str(), "deep.mdl");
    EXPECT_TRUE(anim.subAnimations.empty());

    BaAnimData again;
    // The sub-animation is made equal to separate and then copied into its holder. The result
    // equals separate when sub-animations are left out of the comparison, notes included.
    again.addSubAnimation()->operator=(separate);
    again.subAnimations[0]->copyValuesTo(again);
    EXPECT_TRUE(again.equals(separate, false, true, true, true, true));
    EXPECT_STREQ(again.notes.c_str(), "sub notes");
    EXPECT_TRUE(again.subAnimations.empty()) << "sub-animations are not values";
}

TEST_F(AnimData, TagOperationsGivenTextsOfTheirOwnTree) {
    BaAnimData anim;
    anim.setTagValue(BtStr("A"), BtStr("one"));
    anim.setTagValue(BtStr("B.C"), BtStr("two"));
    // B's only child's value becomes A's value, then B goes by its own key.
    anim.setTagValue(anim.tags.children()[0].key(), anim.tags.children()[1].children()[0].value());
    EXPECT_EQ(tagText(anim, "A"), "two");
    // B is removed by a key taken from B's own node.
    anim.removeTag(anim.tags.children()[1].key());
    EXPECT_EQ(tagText(anim, "B"), "(none)");
    ASSERT_EQ(anim.tags.childCount(), 1);
    // A block keyed and filled from the tree: a new child, whatever the tree does meanwhile.
    anim.storeUserTag(anim.tags.children()[0].key(), anim.tags.children()[0].value() + ": x\n", false);
    ASSERT_EQ(anim.tags.childCount(), 2);
    EXPECT_STREQ(anim.tags.children()[1].key().c_str(), "A");
    EXPECT_TRUE(messages().empty());
}

TEST_F(AnimData, CountAnimations) {
    BaAnimData anim;
    anim.addSubAnimation()->addSubAnimation();
    anim.addSubAnimation();
    // The count is the root, two sub-animations and one grandchild: 4.
    EXPECT_EQ(anim.countAnimations(), 4);
}

// Under kinds 1 and 2, unset or skeleton units give 1 divided by the skeleton unit, so 0.45 gives
// 2.2222223 and 0.5 gives 2. Centimeters give 1/2.54 = 0.39370078 under every kind shown. Inches,
// unknown units and kinds 0, 3 and 9 give 1. A zero, negative, NaN or infinite skeleton unit also
// gives 1.
TEST_F(AnimData, SkinUnitScaleTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int unset = -1;
    struct Case {
        int kind;
        int units;
        float skeleton;
        float scale;
    } cases[] = {
        {1, unset, 0.45f, 2.2222223f},
        {1, BaAnimData::SkeletonUnits, 0.45f, 2.2222223f},
        {1, BaAnimData::Centimeters, 0.45f, 0.39370078f},
        {1, BaAnimData::Inches, 0.45f, 1.0f},
        {1, 7, 0.45f, 1.0f},
        {2, unset, 0.5f, 2.0f},
        {2, BaAnimData::Centimeters, 0.5f, 0.39370078f},
        {3, unset, 0.5f, 1.0f},
        {3, BaAnimData::SkeletonUnits, 0.5f, 1.0f},
        {3, BaAnimData::Centimeters, 0.5f, 0.39370078f},
        {0, unset, 0.5f, 1.0f},
        {9, unset, 0.5f, 1.0f},
        // A skeleton unit that means nothing gives no scaling at all.
        {1, unset, 0.0f, 1.0f},
        {1, unset, -2.0f, 1.0f},
        {1, unset, nan, 1.0f},
        {2, unset, std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const Case& c : cases) {
        BaAnimData anim;
        anim.kind = c.kind;
        // A units value of -1 in the table leaves skinUnits at whatever the composition starts
        // with.
        if (c.units != unset) anim.skinUnits = c.units;
        // The comparison is exact float equality, so the computed scale must equal the float of
        // each literal.
        EXPECT_EQ(anim.skinUnitScale(c.skeleton), c.scale) << c.kind << " " << c.units << " " << c.skeleton;
    }
}

}  // namespace
