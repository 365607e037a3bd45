// The animation file writer given codes that no word or entry of the file stands for
// (a units code, an audio timecode rate, a kind, a skin's length unit, a drop-frame
// state): it refuses them with an error, a failed stream and no file, where leaving them
// out would read back as something else. The codes at the ends of each range are written
// and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/tests/anim_test_util.h"
#include "toolkit/message_list.h"

namespace anim_writer_codes {

// Every case starts from this ASF animation with only its file named, and then changes one code
// through its setter, so that whether the result is refused or read back turns on that one code.
BaAnimData Asf() {
    BaAnimData anim;
    anim.kind = BaAnimData::KindAsf;
    anim.asfFile.name = "a.asf";
    return anim;
}

// The skin's path, name and link are filled and fixed, so the skin cases differ only in the units
// code: 0 and 6 read back, while 7 and -1 are refused with the TYPE message.
BaASFSkin Skin(int unitCode) {
    BaASFSkin skin;
    skin.path.name = "s.obj";
    skin.name = "s";
    skin.link = "root";
    skin.units.code = unitCode;
    return skin;
}

// The name and rate are fixed, so the drop-frame cases differ only in this value: -1 and 1 are
// written, while 2 and -2 are refused with the value quoted in the message.
BtTimecodeStream Stream(int dropFrame) {
    BtTimecodeStream stream;
    stream.name = "video";
    stream.framesPerSecond = 25.0f;
    stream.dropFrame = dropFrame;
    return stream;
}

// what labels the SCOPED_TRACE output, and set changes the base animation from Asf().
struct Case {
    const char* what;
    std::function<void(BaAnimData&)> set;
    std::vector<std::string> messages;  // newest first; none: written and read back
};

// The entry's own message stands above the reason.
const std::vector<std::string> kSkinUnits = {"Unable to write SKIN_UNITS entry.", "Invalid value for SKIN_UNITS."};

// The fixture's dir() gives the directory where save() is tried for each refused case.
class AnimWriterCodes : public animtest::AnimTest {};

TEST_F(AnimWriterCodes, RefusedOrReadBack) {
    // Each range is probed just past both ends and at both ends. SKIN_UNITS reads back at 0 and 2
    // and is refused at -1 and 3, and 5 is also refused for HTR. The audio rate reads back at 0
    // and 9 and is refused at -1, 10 and 11. A kind of 4 is refused even inside a sub-animation.
    const Case cases[] = {
        {"SKIN_UNITS -1 (ASF)", [](BaAnimData& a) { a.skinUnits = -1; }, kSkinUnits},
        {"SKIN_UNITS 3 (ASF)", [](BaAnimData& a) { a.skinUnits = 3; }, kSkinUnits},
        {"SKIN_UNITS 5 (HTR)",
         [](BaAnimData& a) {
             // The HTR case switches the kind and names its own HTR file, replacing the ASF base
             // for this case.
             a.kind = BaAnimData::KindHtr;
             a.htrFile.name = "h.htr";
             a.skinUnits = 5;
         },
         kSkinUnits},
        {"SKIN_UNITS 2 (ASF)", [](BaAnimData& a) { a.skinUnits = 2; }, {}},
        {"SKIN_UNITS 0 (ASF)", [](BaAnimData& a) { a.skinUnits = 0; }, {}},
        {"audio rate 10 (reserved)",
         [](BaAnimData& a) {
             a.audio.file.name = "a.wav";
             a.audio.timecodeRate = BtTimecodeRateReserved;
         },
         {"Invalid value for TIMECODE_RATE in AUDIO section."}},
        {"audio rate 11",
         [](BaAnimData& a) {
             a.audio.file.name = "a.wav";
             a.audio.timecodeRate = BtTimecodeRateNone;
         },
         {"Invalid value for TIMECODE_RATE in AUDIO section."}},
        {"audio rate -1",
         [](BaAnimData& a) {
             a.audio.file.name = "a.wav";
             a.audio.timecodeRate = -1;
         },
         {"Invalid value for TIMECODE_RATE in AUDIO section."}},
        {"audio rate 0",
         [](BaAnimData& a) {
             a.audio.file.name = "a.wav";
             a.audio.timecodeRate = BtTimecodeRate23_976;
         },
         {}},
        {"audio rate 9",
         [](BaAnimData& a) {
             a.audio.file.name = "a.wav";
             a.audio.timecodeRate = BtTimecodeRate60;
         },
         {}},
        {"kind -1", [](BaAnimData& a) { a.kind = BaAnimData::KindUndecided; }, {"Invalid animation kind -1."}},
        {"kind 4", [](BaAnimData& a) { a.kind = 4; }, {"Invalid animation kind 4."}},
        {"kind 4 inside", [](BaAnimData& a) { a.addSubAnimation()->kind = 4; }, {"Invalid animation kind 4."}},
        {"skin unit 7", [](BaAnimData& a) { a.additionalSkins.push_back(Skin(7)); }, {"Invalid value for TYPE."}},
        {"skin unit -1", [](BaAnimData& a) { a.additionalSkins.push_back(Skin(-1)); }, {"Invalid value for TYPE."}},
        {"skin unit 6", [](BaAnimData& a) { a.additionalSkins.push_back(Skin(6)); }, {}},
        {"skin unit 0", [](BaAnimData& a) { a.additionalSkins.push_back(Skin(0)); }, {}},
        {"drop frame 2", [](BaAnimData& a) { a.timecodeStreams.append(Stream(2)); },
         {"Invalid value \"2\" for DROP_FRAME."}},
        {"drop frame -2", [](BaAnimData& a) { a.timecodeStreams.append(Stream(-2)); },
         {"Invalid value \"-2\" for DROP_FRAME."}},
        {"drop frame -1", [](BaAnimData& a) { a.timecodeStreams.append(Stream(-1)); }, {}},
        {"drop frame 1", [](BaAnimData& a) { a.timecodeStreams.append(Stream(1)); }, {}},
    };
    // The same path is reused by every case; it is removed before each one, so the existence check
    // after a refused save reflects only that case.
    const std::string path = dir() + "/codes.anim";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages are cleared so that animtest::messages() compares only what this case's write
        // produced.
        BtGlobalMessages.clear();
        std::filesystem::remove(path);
        BaAnimData anim = Asf();
        c.set(anim);
        std::ostringstream out;
        // The animation is written to memory first, so a refusal can be checked on the stream
        // itself before the file route is tried.
        anim.write(out);
        // A refusal must fail the stream, leave not even a partial header in it, and give exactly
        // the expected messages, newest first.
        if (!c.messages.empty()) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(animtest::messages(), c.messages);
            // The write's messages are cleared so that save() starts on an empty list; it must
            // return false and create no file at the path.
            BtGlobalMessages.clear();
            EXPECT_FALSE(anim.save(path.c_str()));
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        // ASSERT returns from the whole test, so a write that fails here also ends the cases that
        // follow it.
        ASSERT_FALSE(out.fail());
        ASSERT_TRUE(animtest::messages().empty());
        BaAnimData back;
        std::istringstream in(out.str());
        // The written text is read back; reading must add no message, and on a mismatch the text
        // is printed so the differing entry can be seen.
        back.read(in);
        EXPECT_TRUE(animtest::messages().empty());
        EXPECT_TRUE(back.equals(anim, true, true, true, false, false)) << out.str();
        // The extra skins are also compared directly, element by element.
        EXPECT_EQ(back.additionalSkins, anim.additionalSkins);
    }
}

}  // namespace anim_writer_codes
