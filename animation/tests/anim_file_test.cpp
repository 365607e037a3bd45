/*
 * Tests the animation composition reader and writer, driving BaAnimData through text, streams and
 * files on disk and checking each outcome against the global message list, newest message first.
 * Most cases build a composition or a body of text, then go through the fixture helpers: readText
 * to read, written to write, fileText to load a file and messages to collect what was posted.
 * Round trips write a composition, read the text into a fresh BaAnimData and compare fields, tags
 * or equals(). The sub-animation tests write files, a symbolic link and a FIFO, then call read()
 * followed by loadSubAnimationFiles(). BtGlobalMessages is cleared before each case that compares
 * messages, because messages from earlier reads stay on the list.
 */
#include "animation/anim_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tests/anim_test_util.h"
#include "toolkit/point.h"

using animtest::fileText;
using animtest::messages;
using animtest::readText;
using animtest::writeFile;
using animtest::written;

namespace {

// Adds nothing to AnimTest; each test gets that fixture's setup, and at() is used as it stands to
// name its files.
class AnimFile : public animtest::AnimTest {};

const std::string kData = VARNEL_TEST_DATA_DIR;
// Outermost message of every header failure in HeaderTable, so it is always the first entry of
// those expected lists, above the specific reason.
const char kInvalid[] = "File is not a valid animation file.";

// Each case is a header alone; a case with no expected messages must be accepted silently, and any
// other case must give exactly the listed chain.
TEST_F(AnimFile, HeaderTable) {
    // 18 characters of identifier plus 62 x's makes 80; the 80-character line is refused as
    // unreadable while its 79-character prefix below is accepted, so the limit lies between the
    // two.
    std::string longId = "Zan Animation File" + std::string(62, 'x');  // 80 characters
    struct Case {
        std::string text;
        // Newest first: kInvalid, posted last, leads, and the specific reason such as the version
        // message follows it.
        std::vector<std::string> messages;  // newest first; empty: accepted
    } cases[] = {
        {"Zan Animation File made by hand\nv1.00\n", {}},
        {"Zan Animation File\nv1\n", {}},
        {"Zan Animation File\nv1.0\n", {}},
        {"Zan Animation File\n  v1.00 and a comment\n", {}},
        {"Zan Animation File\nv1.01\n",
         {kInvalid, "Unsupported datafile version 1.01. Application supports version 1.00."}},
        {"Zan Animation File\nv2.0\n",
         {kInvalid, "Unsupported datafile version 2.00. Application supports version 1.00."}},
        {"Zan Animation File\nv0.9\n",
         {kInvalid, "Unsupported datafile version 0.90. Application supports version 1.00."}},
        {longId + "\nv1.00\n", {kInvalid, "Unable to read from file."}},
        {longId.substr(0, 79) + "\nv1.00\n", {}},
        {"", {kInvalid, "Unable to read from file."}},
        {"Zan Graphic Mapping File\nv1.00\n", {kInvalid, "Invalid datafile type."}},
        {"Zan Animation File\n", {kInvalid, "Unable to read version identifier."}},
        {"Zan Animation File\nx1.00\n", {kInvalid, "Version identifier not found."}},
        {"Zan Animation File\nvx\n", {kInvalid, "Unable to read datafile version number."}},
    };
    // Each case reads into a fresh composition, so no state carries over from the case before.
    for (const Case& c : cases) {
        // Cleared per case because messages accumulate and the comparison is against the whole
        // list.
        BtGlobalMessages.clear();
        BaAnimData anim;
        // With false the text is read as given, so each case supplies its own header line (or
        // none, as the empty case does).
        readText(anim, c.text, false);
        // Streaming the case text names the failing case in the output.
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
    // The header reader on its own: "v1.0" must give true and set the version to 1.0, matching the
    // "v1.00" form the table accepts.
    std::istringstream in("Zan Animation File\nv1.0\n");
    float version = 0.0f;
    EXPECT_TRUE(BaAnimReadHeader(in, &version));
    EXPECT_EQ(version, 1.0f);
}

// A file with a header and nothing else must leave a composition indistinguishable from a new one:
// no messages, native kind, unmodified, empty, and written back as the header alone.
TEST_F(AnimFile, HeaderOnlyFileGivesACleanEmptyComposition) {
    std::string path = at("empty.anim");
    writeFile(path, animtest::kHeader);
    BaAnimData anim;
    // Set before the read so that the null model file afterwards shows read discards what the
    // object held, not just that the file named no model.
    anim.setModelFile("before.mdl");
    anim.read(path.c_str());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(anim.kind, BaAnimData::KindNative);
    EXPECT_FALSE(anim.isModified());
    EXPECT_TRUE(anim.isEmpty());
    EXPECT_TRUE(anim.modelFile.name.isNull());
    // Only the default timecode stream remains after reading a file that declares none.
    EXPECT_TRUE(anim.hasOnlyDefaultTimecodeStream());
    EXPECT_EQ(written(anim), animtest::kHeader);
}

// One composition body per case, with the messages it gives (newest first).
struct BodyCase {
    // Label streamed with a failing comparison so the output names the case.
    const char* what;
    std::string body;
    // Newest first, as in HeaderTable: outer context messages lead and the inner reason comes
    // last.
    std::vector<std::string> messages;
};

// Runs each body in a fresh composition with a cleared message list, so a case sees only its own
// messages.
void runBodyCases(const std::vector<BodyCase>& cases) {
    for (const BodyCase& c : cases) {
        BtGlobalMessages.clear();
        BaAnimData anim;
        // Called without false, unlike HeaderTable, so the bodies here carry no header line of
        // their own.
        readText(anim, c.body);
        // The whole list must match, which checks both the count and the order of the nested
        // context messages.
        EXPECT_EQ(messages(), c.messages) << c.what;
    }
}

// Each entry the reader refuses posts a chain whose first message names the section it was in and
// whose last names the reason; a deeper section adds one context message per level.
TEST_F(AnimFile, EntryMessages) {
    // Kept in a variable because the same text is expected both for a top-level conflict and,
    // under its own context message, for one inside an inline sub-animation.
    const char* mixing = "Invalid mixing of ASF, Halvo, HTR, or BVH elements.";
    // The conflict is reported whichever of the two entries comes first, as the two BVH cases
    // below check.
    const char* bvh = "BVH animations can not have SKIN_UNITS set to SkeletonUnits.";
    // Worked examples from the table: "tiny factor" posts four messages, one per section from
    // ADDITIONAL_SKINS down to UNITS and then the reason; 3000000000 is above the 32-bit int
    // maximum of 2147483647 and so refused; "12.5" and "1e3" are refused as FRAME_OFFSET even
    // though 1e3 is the whole number 1000, because only the plain integer text is accepted; and
    // "FILENAME " with a blank before the colon is kept as a keyword of its own and refused.
    runBodyCases({
        {"asf then model", "ASF: a.asf\nMODEL: m.mdl\n", {mixing}},
        {"model then asf", "MODEL: m.mdl\nASF: a.asf\n", {mixing}},
        {"amc then notes", "AMC: a.amc\nNOTES: n\n", {mixing}},
        {"bvh then skeleton units", "BVH: a.bvh\nSKIN_UNITS: SkeletonUnits\n", {bvh}},
        {"skeleton units then bvh", "SKIN_UNITS: SkeletonUnits\nBVH: a.bvh\n", {bvh}},
        {"bad skin units", "SKIN_UNITS: Feet\n", {"Invalid value for SKIN_UNITS."}},
        {"skeleton linear units", "LINEAR_UNITS: SkeletonUnits\n", {"Invalid value for LINEAR_UNITS."}},
        {"bad linear units", "LINEAR_UNITS: Yards\n", {"Invalid value for LINEAR_UNITS."}},
        {"frame rate", "FRAME_RATE: fast\n", {"Invalid value \"fast\" for FRAME_RATE."}},
        {"frame rate beyond float", "FRAME_RATE: 1e300\n", {"Invalid value \"1e300\" for FRAME_RATE."}},
        {"frame rate nan", "FRAME_RATE: nan\n", {"Invalid value \"nan\" for FRAME_RATE."}},
        {"replace flag",
         "REPLACE_TRANSFORMS_WITH_AMC_VALUES: maybe\n",
         {"Invalid value for REPLACE_TRANSFORMS_WITH_AMC_VALUES.", "Invalid boolean value."}},
        {"audio filename blank",
         "AUDIO {\n  FILENAME : a.wav\n}\n",
         {"Invalid keyword \"FILENAME \" in AUDIO section."}},
        {"audio offset", "AUDIO {\n  OFFSET: soon\n}\n", {"Invalid value for OFFSET in AUDIO section."}},
        {"audio enabled",
         "AUDIO {\n  ENABLED: perhaps\n}\n",
         {"Invalid value for ENABLED in AUDIO section.", "Invalid boolean value."}},
        {"audio rate",
         "AUDIO {\n  TIMECODE_RATE: 26\n}\n",
         {"Invalid value for TIMECODE_RATE in AUDIO section.", "Unsupported timecode rate."}},
        {"audio word", "AUDIO {\n  VOLUME\n}\n", {"Invalid keyword \"VOLUME\" in AUDIO section."}},
        {"stream without name",
         "TIMECODE_STREAM {\n  FRAMES_PER_SECOND: 25\n}\n",
         {"Unable to read TIMECODE_STREAM section.", "No NAME specified."}},
        {"stream rate",
         "TIMECODE_STREAM {\n  NAME: v\n  FRAMES_PER_SECOND: quick\n}\n",
         {"Unable to read TIMECODE_STREAM section.", "Invalid value \"quick\" for FRAMES_PER_SECOND."}},
        {"stream drop frame",
         "TIMECODE_STREAM {\n  NAME: v\n  DROP_FRAME: often\n}\n",
         {"Unable to read TIMECODE_STREAM section.", "Invalid value \"often\" for DROP_FRAME."}},
        {"skin without link",
         "ADDITIONAL_SKINS {\n  SKIN {\n    PATH: s.obj\n    NAME: s\n  }\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "No LINK specified."}},
        {"skin without name",
         "ADDITIONAL_SKINS {\n  SKIN {\n    PATH: s.obj\n  }\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "No NAME specified."}},
        {"skin without path",
         "ADDITIONAL_SKINS {\n  SKIN {\n    LINK: root\n  }\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "No PATH specified."}},
        {"tiny factor",
         "ADDITIONAL_SKINS {\nSKIN {\nPATH: s\nNAME: s\nLINK: l\nUNITS {\nFACTOR: 0.00005\n}\n}\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "Unable to read UNITS section.",
          "Invalid value for FACTOR."}},
        {"factor word",
         "ADDITIONAL_SKINS {\nSKIN {\nUNITS {\nFACTOR: big\n}\n}\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "Unable to read UNITS section.",
          "Unable to read value for FACTOR.", "Invalid floating point value."}},
        {"unit type",
         "ADDITIONAL_SKINS {\nSKIN {\nUNITS {\nTYPE: MM\n}\n}\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "Unable to read UNITS section.",
          "Invalid value for TYPE."}},
        {"operation",
         "ADDITIONAL_SKINS {\nSKIN {\nUNITS {\nOPERATION: ADD\n}\n}\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.", "Unable to read UNITS section.",
          "Invalid value for OPERATION."}},
        {"filter quote",
         "ADDITIONAL_SKINS {\nSKIN {\nNAME_FILTER {\nWITH_SUFFIX: x\n}\n}\n}\n",
         {"Unable to read ADDITIONAL_SKINS section.", "Unable to read SKIN section.",
          "Unable to read NAME_FILTER section.", "Unable to read value for WITH_SUFFIX.", "'\"' expected."}},
        {"tag without name",
         ": lonely\n",
         {"Unable to read user defined data.", "Expecting tag name before ':' character."}},
        {"inline sub-animation",
         "ANIMATION {\n  MODEL: m\n  ASF: a\n}\n",
         {"Unable to read inlined sub animation.", mixing}},
        {"placement", "SCALE: 1 -1 1\n", {"Animation SCALE components must be greater than zero."}},
        // A frame offset is a whole number of frames: any other text would play at 0.
        {"frame offset beyond int", "FRAME_OFFSET: 3000000000\n", {"Invalid value \"3000000000\" for FRAME_OFFSET."}},
        {"frame offset with a fraction", "FRAME_OFFSET: 12.5\n", {"Invalid value \"12.5\" for FRAME_OFFSET."}},
        {"frame offset with a note after it",
         "FRAME_OFFSET: 12 # from the audio\n",
         {"Invalid value \"12 # from the audio\" for FRAME_OFFSET."}},
        {"frame offset of an inline sub-animation",
         "ANIMATION {\n  FRAME_OFFSET: 1e3\n}\n",
         {"Unable to read inlined sub animation.", "Invalid value \"1e3\" for FRAME_OFFSET."}},
        {"syntax", "MODEL m.mdl\n", {"No ':' or '{' following tag 'MODEL m.mdl'."}},
        {"unclosed block", "AUDIO {\n  ENABLED: true\n", {"Hit end of file without reading '}' for tag AUDIO"}},
    });
}

// Entries that are accepted without messages but changed on the way in: compressed suffixes, skin
// indices and the audio offset.
TEST_F(AnimFile, AcceptedEntries) {
    BaAnimData anim;
    // Suffixes are treated per entry: MODEL loses ".gz" and MOTION loses ".Z", while MAPPING keeps
    // its ".gz", as the checks below show.
    readText(anim,
             "MODEL: m.mdl.gz\nMAPPING: m.map.gz\nMOTION: take.mot.Z\n"
             "ENABLED_SKINS: 0 2 x -1 5\nAUDIO {\n  OFFSET: 12\n}\n");
    EXPECT_TRUE(messages().empty());
    EXPECT_STREQ(anim.modelFile.name.c_str(), "m.mdl");
    EXPECT_STREQ(anim.mappingFile.name.c_str(), "m.map.gz");
    EXPECT_STREQ(anim.motionFile.name.c_str(), "take.mot");
    // The flag records that the entry was present, separately from the list it produced.
    EXPECT_TRUE(anim.enabledSkinsGiven);
    // Worked example: "0 2 x -1 5" keeps 0, 2 and 5; the word and the negative index are dropped
    // without a message.
    EXPECT_EQ(anim.enabledSkins, std::vector<int>({0, 2, 5}));
    // An OFFSET inside AUDIO becomes the composition's frame offset.
    EXPECT_EQ(anim.frameOffset(), 12);
    std::string text = written(anim);
    // The offset is written back as a top-level FRAME_OFFSET line rather than inside AUDIO.
    EXPECT_NE(text.find("\nFRAME_OFFSET: 12\n"), std::string::npos);
    EXPECT_EQ(text.find("OFFSET: 12\n}"), std::string::npos);
    // With the offset moved out and no other audio setting, no AUDIO block is written at all.
    EXPECT_EQ(text.find("AUDIO"), std::string::npos);

    // A body and the kind the reader must settle on after reading it.
    struct KindCase {
        const char* body;
        int kind;
    } kinds[] = {
        {"HTR: a.htr\nMODEL: m.mdl\n", BaAnimData::KindHtr},
        {"HTR: a.htr\nNOTES: n\n", BaAnimData::KindNative},
        {"EMGMAP: e\nAMC: a.amc\n", BaAnimData::KindNative},  // AMC refused: EMG data is native
        {"FRAME_RATE: 24\nAMC: a.amc.gz\n", BaAnimData::KindAsf},
        {"MODEL:\nASF: a.asf\n", BaAnimData::KindAsf},  // an empty MODEL decides nothing
        {"PARENT_BODY: hips\n", BaAnimData::KindNative},
    };
    // Kind follows from the entries and their order: HTR with MODEL gives KindHtr, HTR with NOTES
    // stays native, EMGMAP before AMC keeps native, FRAME_RATE does not stop AMC from making it
    // ASF, and an empty MODEL does not block a later ASF.
    for (const KindCase& c : kinds) {
        BaAnimData a;
        readText(a, c.body);
        // The body is streamed so a failure names the text that gave the wrong kind.
        EXPECT_EQ(a.kind, c.kind) << c.body;
    }
}

// Two streams, one with bodies and an undetermined drop-frame, plus an ASF composition with one
// skin and an unknown entry in the skins section that is passed over.
TEST_F(AnimFile, TimecodeStreamsAndSkins) {
    BaAnimData anim;
    readText(anim,
             "TIMECODE_STREAM {\n  NAME: master\n  FRAMES_PER_SECOND: 25\n}\n"
             "TIMECODE_STREAM {\n  NAME: vid eo\n  BODIES: head  hips\n  DROP_FRAME: unknown\n}\n"
             "ASF: a.asf\n"
             "ADDITIONAL_SKINS {\n  SKIN {\n    PATH: s.obj\n    NAME: s\n    LINK: root\n  }\n  OTHER: x\n}\n");
    // No messages despite "OTHER: x" inside ADDITIONAL_SKINS and the blank inside "vid eo".
    EXPECT_TRUE(messages().empty());
    // Two streams: the reader adds the named ones and nothing else here.
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    EXPECT_EQ(anim.timecodeStreams.data[0].framesPerSecond, 25.0f);
    // Read without a drop-frame entry: undetermined, as a new stream starts.
    EXPECT_EQ(anim.timecodeStreams.data[0].dropFrame, -1);
    // The name was read from "vid eo" but is found under "video", so the blank is not kept in the
    // stream name.
    const BtTimecodeStream* video = anim.timecodeStream(BtStr("video"));
    ASSERT_NE(video, nullptr);
    // "head  hips" with two blanks still gives two bodies, not an empty one between them.
    EXPECT_EQ(video->bodies.count, 2);
    // No FRAMES_PER_SECOND entry in this stream, so its rate stays 0.
    EXPECT_EQ(video->framesPerSecond, 0.0f);
    ASSERT_EQ(anim.additionalSkins.size(), 1u);
    // A skin with no UNITS section carries factor 1, the true flag and code 2.
    EXPECT_EQ(anim.additionalSkins[0].units, (BaASFUnit{1.0f, true, 2}));
    std::string text = written(anim);
    // The master stream's undetermined drop-frame value of -1 is written as DROP_FRAME: unknown,
    // which is how it was read.
    EXPECT_NE(text.find("TIMECODE_STREAM {\n  NAME: master\n  FRAMES_PER_SECOND: 25\n  DROP_FRAME: unknown\n}\n"),
              std::string::npos)
        << text;
}

// TIMECODE_STREAM entries handed to readEntry directly, without a file around them: the
// lookup by name sees the streams the composition holds, whatever happened to them before.
TEST_F(AnimFile, TimecodeStreamEntriesReadDirectly) {
    // Builds the inside of a TIMECODE_STREAM block, without braces, as readEntry takes it.
    auto streamEntry = [](const std::string& name, const char* fps) {
        return "NAME: " + name + "\nFRAMES_PER_SECOND: " + fps + "\n";
    };
    BaAnimData anim;
    // The entry is applied directly, with no header and no file around it.
    anim.readEntry("TIMECODE_STREAM", streamEntry("master", "25").c_str(), false);
    ASSERT_TRUE(messages().empty()) << messages().front();
    // One stream: the master entry lands on a single slot rather than being added beside a second
    // one.
    ASSERT_EQ(anim.timecodeStreams.count, 1);
    ASSERT_NE(anim.timecodeStream(BtStr("master")), nullptr);
    EXPECT_EQ(anim.timecodeStream(BtStr("master"))->framesPerSecond, 25.0f);

    // Many distinct streams, then the array is emptied by clear and by the stream setter:
    // each next entry lands on the streams that are there now.
    constexpr int n = 2000;
    // 2000 new names after master give 2001 streams, each appended.
    for (int i = 0; i < n; ++i) anim.readEntry("TIMECODE_STREAM", streamEntry("s" + std::to_string(i), "24").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, n + 1);
    // s1500 sits at index 1501, since master holds 0 and s0 holds 1; an entry for an existing name
    // updates that slot, so the count stays 2001.
    anim.readEntry("TIMECODE_STREAM", streamEntry("s1500", "48").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, n + 1);
    EXPECT_EQ(anim.timecodeStreams.data[1501].framesPerSecond, 48.0f);

    // Drops the 2000 added streams; only the default stream is left.
    anim.clear();
    // Before clear, s1999 was at index 2000; now the entry must append it at index 1, so a lookup
    // kept from before clear would point past the end.
    anim.readEntry("TIMECODE_STREAM", streamEntry("s" + std::to_string(n - 1), "60").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    // The default stream is untouched by the new entry at index 1.
    EXPECT_EQ(anim.timecodeStreams.data[0], BaAnimData::defaultTimecodeStream());
    EXPECT_EQ(anim.timecodeStreams.data[1].framesPerSecond, 60.0f);
    // The count stays 2, so the master entry updates the default stream at index 0 in place; that
    // stream answers to the name master.
    anim.readEntry("TIMECODE_STREAM", streamEntry("master", "50").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    EXPECT_EQ(anim.timecodeStream(BtStr("master"))->framesPerSecond, 50.0f);

    BtDArray<BtTimecodeStream> streams;
    BtTimecodeStream other;
    other.name = "other";
    streams.append(other);
    // After the setter the array holds two streams with "other" at index 1, and the entry below
    // updates that slot rather than adding a third.
    anim.setTimecodeStreams(streams);
    anim.readEntry("TIMECODE_STREAM", streamEntry("other", "30").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    EXPECT_EQ(anim.timecodeStreams.data[1].framesPerSecond, 30.0f);

    // A copy takes the streams of its source; its own entries find them.
    BaAnimData copy;
    // This stream is in the copy before the assignment below, which must replace it.
    copy.readEntry("TIMECODE_STREAM", streamEntry("x", "24").c_str(), false);
    // After assignment the copy holds anim's two streams; its own "x" stream from before is gone.
    copy = anim;
    // Updates the "other" slot at index 1 taken from the source.
    copy.readEntry("TIMECODE_STREAM", streamEntry("other", "25").c_str(), false);
    // "x" is appended as new, giving 3, because the stream read before the assignment no longer
    // exists.
    copy.readEntry("TIMECODE_STREAM", streamEntry("x", "25").c_str(), false);
    ASSERT_EQ(copy.timecodeStreams.count, 3);
    EXPECT_EQ(copy.timecodeStreams.data[1].framesPerSecond, 25.0f);

    // The array emptied and refilled from outside: the index follows its new count, and a
    // slot that no longer holds the name it was indexed under is not taken for it.
    anim.timecodeStreams.clear();
    anim.readEntry("TIMECODE_STREAM", streamEntry("other", "29.97").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, 1);
    EXPECT_EQ(anim.timecodeStreams.data[0].framesPerSecond, 29.97f);
    // Refilled from outside so that index 0 now holds "first", the slot where "other" was before.
    anim.timecodeStreams.clear();
    BtTimecodeStream first;
    first.name = "first";
    anim.timecodeStreams.append(first);
    // The entry must see that slot 0 no longer holds "other" and append at index 1; otherwise
    // "first" would get this rate.
    anim.readEntry("TIMECODE_STREAM", streamEntry("other", "23.976").c_str(), false);
    ASSERT_EQ(anim.timecodeStreams.count, 2);
    // "first" keeps rate 0, which shows the entry did not overwrite it.
    EXPECT_EQ(anim.timecodeStreams.data[0].framesPerSecond, 0.0f);
    EXPECT_EQ(anim.timecodeStreams.data[1].framesPerSecond, 23.976f);
    // No case in this test posts a message, however the array was changed before the entry.
    EXPECT_TRUE(messages().empty()) << messages().front();
}

// Stream and body names end in characters that mean something to a block: the written
// file still reads back to the same streams.
TEST_F(AnimFile, TimecodeStreamNamesThatEndInBlockCharactersReadBack) {
    // Names ending in "{" or "\\" would open a block or continue a line if written bare; the third
    // has "{" followed by "#" in its middle.
    const char* const names[] = {"open{", "back\\", "mid{#dle"};
    for (const char* name : names) {
        BtGlobalMessages.clear();
        BaAnimData anim;
        anim.setModelFile("m.mdl");
        // Emptied so only the stream under test affects what is written.
        anim.additionalSkins.clear();
        BtTimecodeStream stream;
        stream.name = name;
        // The stream lists its own name and a second body ending in a backslash, so both kinds of
        // awkward ending appear as bodies too.
        stream.bodies.append(BtStr(name));
        stream.bodies.append(BtStr("tail\\"));
        anim.timecodeStreams.append(stream);
        std::string text = written(anim);
        // The writer may refuse a name rather than write text that reads back differently; only
        // the "{#" name is allowed to take this path.
        if (!messages().empty()) {
            // Refused by the writer rather than written so that it reads differently.
            EXPECT_STREQ(name, "mid{#dle") << messages().front();
            continue;
        }
        BaAnimData back;
        // The written text starts with the header, and readText without false adds its own, so the
        // header is cut off first.
        readText(back, text.substr(std::strlen(animtest::kHeader)));
        // A read that posts anything means the written form was not read back as written.
        ASSERT_TRUE(messages().empty()) << name << ": " << messages().front() << "\n" << text;
        const BtTimecodeStream* s = back.timecodeStream(BtStr(name));
        ASSERT_NE(s, nullptr) << text;
        ASSERT_EQ(s->bodies.count, 2) << text;
        EXPECT_STREQ(s->bodies.data[0].c_str(), name);
        EXPECT_STREQ(s->bodies.data[1].c_str(), "tail\\");
    }
}

// Inline sub-animations nested two deep are written back nested, with two more blanks of indent
// per level.
TEST_F(AnimFile, NestedInlineAnimationsAreWrittenNested) {
    BaAnimData anim;
    readText(anim, "ANIMATION {\n  MODEL: a.mdl\n  ANIMATION {\n    MODEL: b.mdl\n  }\n}\n");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(written(anim), std::string(animtest::kHeader) +
                                 "ANIMATION {\n  MODEL: a.mdl\n  ANIMATION {\n    MODEL: b.mdl\n  }\n}\n");
    // Three: the top composition and its two nested inline sub-animations.
    EXPECT_EQ(anim.countAnimations(), 3);
}

// 70 nested inline blocks exceed the 64-level limit; the read must stop with a message rather than
// keep descending.
TEST_F(AnimFile, InlineNestingHasAnEnd) {
    std::string body;
    for (int i = 0; i < 70; ++i) body += "ANIMATION {\n";
    body += "MODEL: deep.mdl\n";
    for (int i = 0; i < 70; ++i) body += "}\n";
    BaAnimData anim;
    readText(anim, body);
    std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    // The outermost context comes first, newest, and the depth reason last.
    EXPECT_EQ(m.front(), "Unable to read inlined sub animation.");
    EXPECT_EQ(m.back(), "Inlined sub animations are nested deeper than 64 levels.");
    // The nesting that failed leaves no partly read sub-animation behind.
    EXPECT_TRUE(anim.subAnimations.empty());
}

// Reads the fixture, writes it back byte for byte, and reads the written text back to
// an equal composition.
void goldenRoundTrip(const std::string& name, const std::string& scratch) {
    // Names the fixture in every failure inside this helper, since it runs once per golden file.
    SCOPED_TRACE(name);
    BtGlobalMessages.clear();
    std::string path = kData + "/" + name;
    BaAnimData anim;
    anim.read(path.c_str());
    // A golden file must read without any message and leave the composition unmodified.
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_FALSE(anim.isModified());
    std::string original = fileText(path);
    // Byte for byte: the fixtures are kept exactly in the form the writer produces.
    EXPECT_EQ(written(anim), original);

    // save() must give the same bytes on disk as the in-memory write.
    ASSERT_TRUE(anim.save(scratch.c_str()));
    EXPECT_EQ(fileText(scratch), original);
    BaAnimData back;
    back.read(scratch.c_str());
    EXPECT_TRUE(messages().empty());
    // The read-back composition must match under the flag set given to equals() here.
    EXPECT_TRUE(back.equals(anim, true, true, true, false, true));
}

// A path that is a text of the composition itself reads as a separate copy would.
TEST_F(AnimFile, ReadGivenItsOwnPaths) {
    // a.anim names b.anim both as its model and as its sub-animation, so strings held inside the
    // composition name a file that can be read.
    writeFile(at("a.anim"), std::string(animtest::kHeader) + "MODEL: " + at("b.anim") + "\nANIMATION: " +
                                at("b.anim") + "\n");
    writeFile(at("b.anim"), std::string(animtest::kHeader) + "MAPPING: b.map\n");
    BaAnimData anim;
    anim.read(at("a.anim").c_str());
    ASSERT_TRUE(messages().empty());
    // The argument is a string owned by the composition that the read itself replaces; the read
    // must behave as if given a separate copy and take b.anim's MAPPING.
    anim.read(anim.modelFile.name.c_str());
    EXPECT_TRUE(messages().empty());
    EXPECT_STREQ(anim.mappingFile.name.c_str(), "b.map");
    anim.read(at("a.anim").c_str());
    // Same with the sub-animation's own path: the read discards the sub-animation that holds this
    // string, yet must still read b.anim and leave no sub-animations.
    anim.read(anim.subAnimations[0]->ownPath.c_str());
    EXPECT_TRUE(messages().empty());
    EXPECT_STREQ(anim.mappingFile.name.c_str(), "b.map");
    EXPECT_TRUE(anim.subAnimations.empty());
}

// Unlike clear(), a read keeps nothing of the file read before it: no skins, no REPLACE
// flags, no audio switches, no kind.
TEST_F(AnimFile, SecondReadKeepsNothingOfTheFirstFile) {
    // asf_skins.anim sets skins and flags that native_full.anim does not, so the second read shows
    // whether any of them remain.
    BaAnimData anim;
    anim.read((kData + "/asf_skins.anim").c_str());
    ASSERT_TRUE(messages().empty());
    ASSERT_EQ(anim.additionalSkins.size(), 2u);
    anim.read((kData + "/native_full.anim").c_str());
    ASSERT_TRUE(messages().empty());
    // The kind returns to native, not kept from the ASF file read before.
    EXPECT_EQ(anim.kind, BaAnimData::KindNative);
    EXPECT_TRUE(anim.additionalSkins.empty());
    EXPECT_FALSE(anim.enabledSkinsGiven);
    EXPECT_TRUE(anim.enabledSkins.empty());
    EXPECT_FALSE(anim.replaceTransformsWithAmcValues);
    EXPECT_FALSE(anim.replaceFrameOffsetWithAmcValue);
    // native_full.anim sets audio as disabled itself, so this checks the second file's value was
    // taken.
    EXPECT_FALSE(anim.audio.enabled) << "set by the second file";

    // Reading the ASF file again shows the audio switches as that file leaves them, not as
    // native_full.anim set them.
    anim.read((kData + "/asf_skins.anim").c_str());
    ASSERT_TRUE(messages().empty());
    EXPECT_TRUE(anim.audio.enabled);
    EXPECT_EQ(anim.audio.timecodeRate, BtTimecodeRate29_97);
    // No audio file name carries over from the earlier reads.
    EXPECT_TRUE(anim.audio.file.name.isNull());

    // A file refused at its header leaves the defaults too.
    writeFile(at("bad.anim"), "Zan Graphic Mapping File\nv1.00\n");
    // A file refused at the header still resets what the read before it set.
    anim.read(at("bad.anim").c_str());
    // The header failure's outer message is newest.
    EXPECT_EQ(messages().front(), kInvalid);
    EXPECT_EQ(anim.kind, BaAnimData::KindNative);
    EXPECT_TRUE(anim.additionalSkins.empty());
    EXPECT_FALSE(anim.enabledSkinsGiven);
    EXPECT_FALSE(anim.replaceTransformsWithAmcValues);
}

TEST_F(AnimFile, GoldenFiles) {
    // Each golden file is round-tripped into its own scratch file.
    goldenRoundTrip("native_full.anim", at("native.anim"));
    goldenRoundTrip("asf_skins.anim", at("asf.anim"));

    BaAnimData anim;
    anim.read((kData + "/asf_skins.anim").c_str());
    ASSERT_EQ(anim.additionalSkins.size(), 2u);
    // The first skin of the fixture, whose units and filter texts are checked against the
    // fixture's escaped values.
    const BaASFSkin& body = anim.additionalSkins[0];
    // Worked units of the fixture's first skin: factor 2.5, the false flag and code 1.
    EXPECT_EQ(body.units, (BaASFUnit{2.5f, false, 1}));
    // The fixture's escaped text reads back as a quote, q and a backslash.
    EXPECT_STREQ(body.replaceSuffix.c_str(), "\"q\\");
    EXPECT_STREQ(body.withSuffix.c_str(), "a\\b\"c");
    EXPECT_TRUE(anim.replaceTransformsWithAmcValues);
    EXPECT_TRUE(anim.replaceFrameOffsetWithAmcValue);
    // FRAME_RATE is present in this fixture, so the optional value must be set.
    ASSERT_TRUE(anim.frameRateValue.isSet());
    EXPECT_EQ(anim.frameRateValue.get(), 120.0f);

    BaAnimData native;
    native.read((kData + "/native_full.anim").c_str());
    BtPoint t;
    native.translation(t);
    // Translation components compared together so a failure shows all three.
    EXPECT_EQ(std::vector<float>({t.x, t.y, t.z}), std::vector<float>({1.5f, 0, -3}));
    EXPECT_STREQ(native.notes.c_str(), "First line of the notes\nsecond line\n");
    EXPECT_EQ(native.subAnimations.size(), 2u);
    // The second sub-animation names a relative path, kept as written in the file.
    EXPECT_STREQ(native.subAnimations[1]->ownPath.c_str(), "sub/other.anim");
    EXPECT_FALSE(native.audio.enabled);
    EXPECT_EQ(native.audio.timecodeRate, BtTimecodeRate25);
}

// Notes are written and read twice; the first read may change them, but a second cycle must give
// back exactly what the first read gave.
TEST_F(AnimFile, NotesAndFiltersSurviveSaveAndReadCycles) {
    struct Case {
        const char* notes;
        // A first read may add a final line end or drop one, depending on the form the writer
        // chose for the notes.
        const char* afterRead;  // what a first read gives back
    } cases[] = {
        {"plain\n", "plain\n"},
        {"no line end", "no line end\n"},
        {"first\n}\nlast\n", "first\n}\nlast"},
        {"open {\nclose\n", "open {\nclose"},
        {"# hash\n", "# hash"},
        // A last backslash goes into the value form, which gives it back as it was.
        {"ends in a backslash\\", "ends in a backslash\\"},
        {"mid\\\nline\n", "mid\\\nline"},
        // Not fit for a block (a closing brace line): written as a continued value, whose
        // last backslash must not take the next line in.
        {"first\\\n} brace\\\nlast\\", "first\\\n} brace\\\nlast\\"},
        {"", ""},
    };
    // Each case starts with a cleared message list and fresh compositions.
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAnimData anim;
        anim.notes = c.notes;
        anim.setModelFile("m.mdl");
        // Emptied so only the notes and model affect the written text.
        anim.additionalSkins.clear();
        BaAnimData first;
        // The NAME entry appended after the notes must still be read as an entry, which shows the
        // notes end where they should and do not swallow it.
        std::istringstream in(written(anim) + "NAME: after the notes\n");
        first.read(in);
        ASSERT_TRUE(messages().empty()) << c.notes << ": " << messages().front();
        // Worked example: "no line end" comes back as "no line end\n", while "# hash\n" loses its
        // final line end in the form that keeps the hash.
        EXPECT_STREQ(first.notes.c_str(), c.afterRead) << c.notes;
        // The entry after the notes was read as a name, not taken into the notes.
        EXPECT_STREQ(first.name().c_str(), "after the notes");
        BaAnimData second;
        std::istringstream again(written(first));
        second.read(again);
        // The second cycle must be stable: whatever the first read gave is kept exactly.
        EXPECT_STREQ(second.notes.c_str(), first.notes.c_str()) << c.notes;
    }

    // Filter texts with quotes and backslashes, and texts given empty, read back as they were.
    const char* texts[] = {"\\", "\"", "\\\"", "a\\\\b", "\"\\\"", ""};
    for (const char* text : texts) {
        BaAnimData anim;
        anim.kind = BaAnimData::KindAsf;
        anim.asfFile.name = "a.asf";
        BaASFSkin skin;
        skin.path.name = "s.obj";
        skin.name = "s";
        skin.link = "root";
        skin.units.code = 3;
        // The same text goes into two filter fields, so each quoted field is checked in the same
        // round trip.
        skin.replacePrefix = text;
        skin.withSuffix = text;
        anim.additionalSkins.push_back(skin);
        BaAnimData back;
        std::istringstream in(written(anim));
        back.read(in);
        ASSERT_EQ(back.additionalSkins.size(), 1u) << text;
        // The whole skin must compare equal, filter texts and units included.
        EXPECT_EQ(back.additionalSkins[0], skin) << text;
    }
}

// Values with no line that reads back stop the write with a message; a default value is left out
// with no line at all.
TEST_F(AnimFile, WriterLeavesOutWhatWouldNotReadBack) {
    BaAnimData anim;
    anim.kind = BaAnimData::KindBvh;
    anim.bvhFile.name = "a.bvh";
    // 9 matches no units word, so the writer has no line for it.
    anim.skinUnits = 9;  // no word for it
    anim.linearUnits = 1;
    anim.audio.file.name = "a.wav";
    anim.audio.timecodeRate = 11;  // no rate
    anim.frameRateValue = 0.1f;
    // A code without a word, or a rate without a name, has no line that reads back: the
    // writer refuses it rather than leave it out.
    EXPECT_EQ(written(anim), "");
    // Newest first: the entry's context, then the reason.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to write SKIN_UNITS entry.", "Invalid value for SKIN_UNITS."}));
    BtGlobalMessages.clear();
    // With skin units cleared, the next refusal is the audio timecode rate 11.
    anim.skinUnits.setNull();
    EXPECT_EQ(written(anim), "");
    EXPECT_EQ(messages(), std::vector<std::string>{"Invalid value for TIMECODE_RATE in AUDIO section."});
    BtGlobalMessages.clear();
    // Once set to the default rate, AUDIO is written with no TIMECODE_RATE line.
    anim.audio.timecodeRate = BtTimecodeRate29_97;  // the default: no line
    // Worked output: linear units 1 becomes Centimeters and 0.1 is written as given; the AUDIO
    // block holds only the file name and the enabled switch.
    EXPECT_EQ(written(anim), std::string(animtest::kHeader) +
                                 "BVH: a.bvh\nLINEAR_UNITS: Centimeters\nFRAME_RATE: 0.1\n"
                                 "AUDIO {\n  FILENAME: a.wav\n  ENABLED: true\n}\n");

    // A skin left with unit code 0 writes UNITS with only OPERATION and FACTOR.
    BaASFSkin skin;  // unit code 0: no TYPE line
    skin.path.name = "p";
    skin.name = "n";
    skin.link = "l";
    std::ostringstream out;
    // Indent level 1 gives two blanks before SKIN, and each inner level adds two more, as the
    // expected text shows.
    BaAnimWriteSkin(out, skin, 1);
    EXPECT_EQ(out.str(),
              "  SKIN {\n    PATH: p\n    NAME: n\n    LINK: l\n    UNITS {\n"
              "      OPERATION: MULTIPLY_BY\n      FACTOR: 1\n    }\n  }\n");
}

// Values inside an inline sub-animation that could close or open a block or run onto a new line
// must read back unchanged.
TEST_F(AnimFile, AwkwardValuesReadBackInsideBlocks) {
    // Inside an inline sub-animation a value that ends in "{" would open a block, a body
    // named "}" would close one, and the audio block takes one line per entry.
    BaAnimData anim;
    BaAnimData* sub = anim.addSubAnimation();
    // A value ending in "{" would open a block if written bare.
    sub->parentBodyName = "hand {";
    // A line end inside a path needs a written form that continues the value.
    sub->setModelFile("two\nlines.mdl");
    sub->audio.file.name = "voice\ntrack.wav";
    sub->audio.enabled = false;
    BtTimecodeStream stream;
    stream.name = "video";
    stream.framesPerSecond = 25.0f;
    // 0 is a determined drop-frame value, unlike -1, so it must come back as 0.
    stream.dropFrame = 0;
    // A body named "}" would close the stream's block if written bare.
    stream.bodies.append(BtStr("}"));
    // A leading "#" must not make the body a comment.
    stream.bodies.append(BtStr("#hips"));
    stream.bodies.append(BtStr("arm{"));
    sub->timecodeStreams.append(stream);
    sub->notes = "a\n}\n";
    BaAnimData back;
    std::istringstream in(written(anim));
    back.read(in);
    // The written text is streamed on failure so the written form can be seen.
    ASSERT_TRUE(messages().empty()) << written(anim);
    ASSERT_EQ(back.subAnimations.size(), 1u);
    const BaAnimData& b = *back.subAnimations[0];
    EXPECT_STREQ(b.parentBodyName.c_str(), "hand {");
    EXPECT_STREQ(b.modelFile.name.c_str(), "two\nlines.mdl");
    EXPECT_STREQ(b.audio.file.name.c_str(), "voice\ntrack.wav");
    EXPECT_FALSE(b.audio.enabled);
    ASSERT_NE(b.timecodeStream(BtStr("video")), nullptr);
    // The whole stream, rate, drop frame and all three bodies, must compare equal.
    EXPECT_EQ(*b.timecodeStream(BtStr("video")), stream);
    // The brace line stays in the notes, which lose their last line end in the value form.
    EXPECT_STREQ(b.notes.c_str(), "a\n}");
}

// What the reader would refuse or give back changed is refused before anything is written:
// the stream fails, nothing reaches it and the reason is posted.
TEST_F(AnimFile, WriterRefusesWhatWouldNotReadBack) {
    // Makes a composition ASF, the kind that skin and enabled-skin entries belong to.
    auto asf = [](BaAnimData& a) {
        a.kind = BaAnimData::KindAsf;
        a.asfFile.name = "a.asf";
    };
    // Returns a reference into additionalSkins, which stays valid because nothing else is pushed
    // before the case uses it.
    auto skin = [&](BaAnimData& a) -> BaASFSkin& {
        asf(a);
        BaASFSkin s;
        s.path.name = "s.obj";
        s.name = "s";
        s.link = "root";
        a.additionalSkins.push_back(s);
        return a.additionalSkins.back();
    };
    // A null body adds a stream with no bodies.
    auto stream = [](BaAnimData& a, const char* name, const char* body) {
        BtTimecodeStream s;
        s.name = BtStr(name);
        if (body) s.bodies.append(BtStr(body));
        a.timecodeStreams.append(s);
    };
    struct Case {
        const char* what;
        std::function<void(BaAnimData&)> set;
        const char* message;
        // Posted after the reason, so it is newest and goes first in the expected list.
        const char* entryMessage = nullptr;  // the entry's own, posted after the reason
    } cases[] = {
        {"LINEAR_UNITS of no unit",
         [](BaAnimData& a) {
             // SkeletonUnits is refused for LINEAR_UNITS, as the reader also refuses it.
             a.kind = BaAnimData::KindBvh;
             a.bvhFile.name = "a.bvh";
             a.linearUnits = BaAnimData::SkeletonUnits;
         },
         "Invalid value for LINEAR_UNITS."},
        {"BVH in skeleton units",
         [](BaAnimData& a) {
             a.kind = BaAnimData::KindBvh;
             a.bvhFile.name = "a.bvh";
             a.skinUnits = int(BaAnimData::SkeletonUnits);
         },
         "BVH animations can not have SKIN_UNITS set to SkeletonUnits."},
        {"negative skin index",
         [&](BaAnimData& a) {
             asf(a);
             a.enabledSkinsGiven = true;
             // The reader drops a negative index silently, but the writer refuses -2 rather than
             // write an index the reader would lose.
             a.enabledSkins = {0, -2};
         },
         "Invalid skin index -2 for ENABLED_SKINS."},
        {"skin factor too small", [&](BaAnimData& a) { skin(a).units.factor = 0.00005f; }, "Invalid value for FACTOR."},
        {"skin factor not a number", [&](BaAnimData& a) { skin(a).units.factor = std::nanf(""); },
         "Invalid value for FACTOR."},
        {"skin without link", [&](BaAnimData& a) { skin(a).link = BtStr(); }, "No LINK specified."},
        {"filter text with a line end", [&](BaAnimData& a) { skin(a).withPrefix = "a\nb"; },
         "The name filter text \"a\nb\" cannot be written so that it reads back."},
        {"stream without name", [&](BaAnimData& a) { stream(a, "", nullptr); },
         "The timecode stream name \"\" is not one word."},
        {"stream name with a blank", [&](BaAnimData& a) { stream(a, "vi deo", nullptr); },
         "The timecode stream name \"vi deo\" is not one word."},
        {"two streams of a name",
         [&](BaAnimData& a) {
             stream(a, "video", nullptr);
             stream(a, "video", nullptr);
         },
         "Two timecode streams are named \"video\"."},
        {"body name with a blank", [&](BaAnimData& a) { stream(a, "video", "left arm"); },
         "The body name \"left arm\" of timecode stream \"video\" is not one word."},
        {"lines after a line end", [](BaAnimData& a) { a.parentBodyName = "\nhand"; },
         "The text \"\nhand\" cannot be written so that it reads back."},
        {"carriage return in a path", [](BaAnimData& a) { a.setModelFile("a\rb.mdl"); },
         "The text \"a\rb.mdl\" cannot be written so that it reads back.", "Unable to write model."},
        {"carriage return in the notes", [](BaAnimData& a) { a.notes = "a\rb\n"; },
         "The text \"a\rb\" cannot be written so that it reads back."},
        {"notes starting with blanks", [](BaAnimData& a) { a.notes = "  indented\nnext\n"; },
         "The text \"  indented\nnext\" cannot be written so that it reads back."},
        {"tag of line ends", [](BaAnimData& a) { a.tags.setValue(BtStr("T_NOTE"), BtStr("\n\n")); },
         "The value of \"T_NOTE\" cannot be written so that it reads back."},
        {"tag with an empty line", [](BaAnimData& a) { a.tags.setValue(BtStr("T_NOTE"), BtStr("a\n\nb")); },
         "The value of \"T_NOTE\" cannot be written so that it reads back."},
    };
    // Each case is run twice, once on the top composition and once on an inline sub-animation, and
    // must give the same messages either way.
    for (const Case& c : cases) {
        for (bool inline_ : {false, true}) {
            BtGlobalMessages.clear();
            BaAnimData anim;
            // For the inline run the value goes into a sub-animation, so the refusal must come
            // from inside the nested write.
            c.set(inline_ ? *anim.addSubAnimation() : anim);
            std::ostringstream out;
            anim.write(out);
            // The stream is failed, not left good with a partial text.
            EXPECT_TRUE(out.fail()) << c.what;
            // Nothing reaches the stream: the refusal comes before any output, even the header.
            EXPECT_EQ(out.str(), "") << c.what;
            std::vector<std::string> want{c.message};
            // Only the carriage-return path case has an entry message, which leads the list.
            if (c.entryMessage) want.insert(want.begin(), c.entryMessage);
            EXPECT_EQ(messages(), want) << c.what;
        }
    }
    // Leaves the list empty for the fixture's teardown.
    BtGlobalMessages.clear();
}

// Values that need a form of their own read back as they were.
TEST_F(AnimFile, AudioNamesAndNotesReadBackInTheirForms) {
    // Audio names ending in "{" or "\\", or holding "{" before a blank, need a form that reads
    // back inside the audio block.
    for (const char* name : {"open{", "back\\", "a{ b"}) {
        BaAnimData anim;
        anim.audio.file.name = name;
        anim.audio.enabled = false;
        BaAnimData back;
        std::istringstream in(written(anim));
        back.read(in);
        EXPECT_TRUE(messages().empty()) << name << ": " << written(anim);
        EXPECT_STREQ(back.audio.file.name.c_str(), name);
        // The disabled switch written after the name must still be read, so the name did not
        // swallow the next line.
        EXPECT_FALSE(back.audio.enabled) << name;
    }
    // Notes with an empty line, an indented line, or a lone backslash.
    for (const char* notes : {"a\n\nb\n", "x\n\tindented\n", "\\"}) {
        BaAnimData anim;
        anim.notes = notes;
        BaAnimData back;
        std::istringstream in(written(anim));
        back.read(in);
        EXPECT_TRUE(messages().empty()) << notes << ": " << written(anim);
        std::string want(notes);
        while (!want.empty() && want.back() == '\n') want.pop_back();
        EXPECT_EQ(std::string(back.notes.c_str()), want) << notes;
    }
}

TEST_F(AnimFile, EveryPrefixOfAFileIsHandled) {
    // A CR LF pair is added so the prefixes also end inside a line-end pair.
    std::string text = fileText(kData + "/native_full.anim") + "\r\n";
    // Every length from 0 to the whole text, so every cut point is read.
    for (size_t n = 0; n <= text.size(); ++n) {
        BtGlobalMessages.clear();
        BaAnimData anim;
        std::istringstream in(text.substr(0, n));
        anim.read(in);
        // The reader may fail on a cut, but the kind must stay one of the values from -1 to 3.
        EXPECT_TRUE(anim.kind >= -1 && anim.kind <= 3);
    }
    // CR LF line ends read as LF ones.
    std::string crlf;
    // Every LF becomes CR LF, giving the same fixture with other line ends.
    for (char c : fileText(kData + "/asf_skins.anim")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    BtGlobalMessages.clear();
    BaAnimData a, b;
    std::istringstream in(crlf);
    a.read(in);
    EXPECT_TRUE(messages().empty());
    b.read((kData + "/asf_skins.anim").c_str());
    // The CR LF text must read to a composition equal to the file read from disk.
    EXPECT_TRUE(a.equals(b, true, true, true, true, false));
}

// A failed read does not clear the modified flag, whether the file is invalid or missing.
TEST_F(AnimFile, ReadFailureLeavesTheCompositionModified) {
    std::string path = at("bad.anim");
    writeFile(path, std::string(animtest::kHeader) + "MODEL: m\nASF: a\n");
    BaAnimData anim;
    // Set first so a read that cleared it on failure would be seen.
    anim.setModified(true);
    anim.read(path.c_str());
    EXPECT_TRUE(anim.isModified());
    BtGlobalMessages.clear();
    // A missing file posts a message and leaves the flag as it was.
    anim.read(at("missing.anim").c_str());
    EXPECT_FALSE(messages().empty());
    EXPECT_TRUE(anim.isModified());
}

// A failed save must leave the existing file as it was and the composition still modified.
TEST_F(AnimFile, SaveReplacesOnlyACompleteFile) {
    BaAnimData anim;
    anim.setModelFile("m.mdl");
    std::string path = at("out.anim");
    writeFile(path, "old");
    ASSERT_TRUE(anim.save(BtStr(path.c_str())));
    // A save that went through clears the modified flag.
    EXPECT_FALSE(anim.isModified());
    EXPECT_EQ(fileText(path), std::string(animtest::kHeader) + "MODEL: m.mdl\n");

    // Marks the composition modified again, so the failed saves below can show they leave the flag
    // set.
    anim.setMappingFile("m.map");
    std::string missing = at("no/such/dir/out.anim");
    EXPECT_FALSE(anim.save(missing.c_str()));
    // The const char* overload quotes the path in single quotes.
    EXPECT_EQ(messages().front(), "Unable to create '" + missing + "'.");
    EXPECT_TRUE(anim.isModified());
    BtGlobalMessages.clear();
    EXPECT_FALSE(anim.save(BtStr(missing.c_str())));
    // The BtStr overload quotes it in double quotes; both fail the same way.
    EXPECT_EQ(messages().front(), "Unable to create \"" + missing + "\".");
    // The earlier saved file is untouched by the two failed saves.
    EXPECT_EQ(fileText(path), std::string(animtest::kHeader) + "MODEL: m.mdl\n");
}

TEST_F(AnimFile, SubAnimationFiles) {
    // a.anim names itself under another spelling and through a link, and b.anim.
    writeFile(at("a.anim"), std::string(animtest::kHeader) + "MODEL: a.mdl\nANIMATION: " + at("./a.anim") +
                                "\nANIMATION: " + at("link.anim") + "\nANIMATION: " + at("b.anim") + "\n");
    writeFile(at("b.anim"),
              std::string(animtest::kHeader) + "MODEL: b.mdl\nANIMATION {\n  ANIMATION: " + at("a.anim") + "\n}\n");
    // link.anim is a symbolic link to a.anim, so the cycle check must see through the link as well
    // as through "./".
    ASSERT_EQ(symlink(at("a.anim").c_str(), at("link.anim").c_str()), 0);

    BaAnimData anim;
    anim.read(at("a.anim").c_str());
    ASSERT_TRUE(messages().empty());
    // read() leaves the own path unset, so a.anim is not in the chain at first: its "./a.anim"
    // entry is read once, and there the file refuses itself.
    anim.loadSubAnimationFiles();
    // Read through read(), a has no own path: its first two entries read it once more,
    // and there the file refuses itself.
    std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    // Every message is a warning with the "W:" prefix, so no error is raised.
    for (const std::string& text : m) EXPECT_EQ(text.rfind("W:Cannot add animation ", 0), 0u) << text;
    // Warnings alone do not count as a global error.
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_FALSE(anim.isModified());
    ASSERT_EQ(anim.subAnimations.size(), 3u);
    // The first sub-animation is a.anim read once more, so it carries a.mdl.
    EXPECT_STREQ(anim.subAnimations[0]->modelFile.name.c_str(), "a.mdl");
    EXPECT_STREQ(anim.subAnimations[0]->ownPath.c_str(), at("./a.anim").c_str());
    const BaAnimData& b = *anim.subAnimations[2];
    EXPECT_STREQ(b.modelFile.name.c_str(), "b.mdl");

    // With its own path set, the file is part of the chain from the start.
    BtGlobalMessages.clear();
    BaAnimData own;
    own.read(at("a.anim").c_str());
    // With the own path set, a.anim is in the chain from the start, so every reference back to it
    // is refused.
    own.ownPath = at("a.anim").c_str();
    own.loadSubAnimationFiles();
    // Newest first: the reference inside b.anim's inline block is refused last, after link.anim
    // and then "./a.anim".
    EXPECT_EQ(messages(), std::vector<std::string>({
                              "W:Cannot add animation " + at("a.anim") + " as a sub-animation of itself.",
                              "W:Cannot add animation " + at("link.anim") + " as a sub-animation of itself.",
                              "W:Cannot add animation " + at("./a.anim") + " as a sub-animation of itself.",
                          }));
    // The refused sub-animation is not read, so it has no model file.
    EXPECT_TRUE(own.subAnimations[0]->modelFile.name.isNull());
    // b.anim is not a cycle and is read normally.
    EXPECT_STREQ(own.subAnimations[2]->modelFile.name.c_str(), "b.mdl");

    // A sub-animation refused as a cycle is not read, but its own load still runs and
    // leaves it clean, as every sub-animation of a load that went through.
    BtGlobalMessages.clear();
    BaAnimData marked;
    marked.read(at("a.anim").c_str());
    marked.ownPath = at("a.anim").c_str();
    // Each sub-animation is marked modified so the load must be seen to clear the flag.
    for (auto& sub : marked.subAnimations) sub->setModified(true);
    // Refused sub-animations still run their own load, which clears their flag as a load that went
    // through does.
    marked.loadSubAnimationFiles();
    EXPECT_FALSE(BtHasGlobalError());
    for (size_t i = 0; i < marked.subAnimations.size(); ++i)
        EXPECT_FALSE(marked.subAnimations[i]->isModified()) << marked.subAnimations[i]->ownPath.c_str();
    EXPECT_FALSE(marked.isModified());
}

TEST_F(AnimFile, SubAnimationErrorsAndDeepChains) {
    // The top file names a sub-animation file that does not exist.
    writeFile(at("top.anim"), std::string(animtest::kHeader) + "ANIMATION: " + at("gone.anim") + "\n");
    BaAnimData anim;
    anim.read(at("top.anim").c_str());
    // Set so the failed load can be seen to leave it set.
    anim.setModified(true);
    anim.loadSubAnimationFiles();
    // A missing sub-animation file is an error, not a warning.
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_TRUE(anim.isModified());

    // A name of a pipe or a directory is refused before anything waits on it.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    writeFile(at("pipes.anim"), std::string(animtest::kHeader) + "ANIMATION: " + at("pipe") + "\n");
    BtGlobalMessages.clear();
    BaAnimData piped;
    piped.read(at("pipes.anim").c_str());
    piped.loadSubAnimationFiles();
    // Exactly one message, naming the path and the reason.
    EXPECT_EQ(messages(), std::vector<std::string>({"Sub-animation \"" + at("pipe") + "\" is not a regular file."}));

    // A chain of 70 distinct files.
    for (int i = 0; i < 70; ++i)
        writeFile(at("c" + std::to_string(i) + ".anim"),
                  std::string(animtest::kHeader) + "ANIMATION: " + at("c" + std::to_string(i + 1) + ".anim") + "\n");
    // The last file of the chain has no entries, so the chain of c0 through c70 is 71 files.
    writeFile(at("c70.anim"), animtest::kHeader);
    BtGlobalMessages.clear();
    BaAnimData chain;
    chain.read(at("c0.anim").c_str());
    chain.loadSubAnimationFiles();
    std::vector<std::string> m = messages();
    // One message only: the load stops at the limit instead of posting once per level.
    ASSERT_EQ(m.size(), 1u);
    // The message names c65.anim, the file at which the chain first goes beyond 64 levels.
    EXPECT_EQ(m[0], "Sub-animation files are nested deeper than 64 levels at \"" + at("c65.anim") + "\".");
}

// A sub-animation file that fails to read leaves its sub-animation naming the file, at any
// depth: the editor that shows the error and saves the top file after another edit writes
// the link again, not what was read before the error.
TEST_F(AnimFile, SubAnimationFileThatFailsKeepsItsLink) {
    writeFile(at("good.anim"), std::string(animtest::kHeader) + "MODEL: /data/g.mdl\n");
    // A MODEL and an ASF entry together make this file fail to read.
    writeFile(at("bad.anim"), std::string(animtest::kHeader) + "MODEL: /data/m.mdl\nASF: /data/s.asf\n");
    struct Case {
        const char* name;
        std::string top;
    };
    // The failing file is named at the top level in one case and inside an inline sub-animation in
    // the other, to show depth does not matter.
    const Case cases[] = {
        {"named by the top file",
         "MODEL: top.mdl\nANIMATION: " + at("good.anim") + "\nANIMATION: " + at("bad.anim") + "\n"},
        {"named inside an inline sub-animation",
         "MODEL: top.mdl\nANIMATION {\n  ANIMATION: " + at("bad.anim") + "\n}\nANIMATION: " + at("good.anim") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        // top.anim is rewritten per case, since a save in the previous case replaced it.
        writeFile(at("top.anim"), std::string(animtest::kHeader) + c.top);
        BaAnimData anim;
        anim.read(at("top.anim").c_str());
        ASSERT_TRUE(messages().empty());
        anim.loadSubAnimationFiles();
        ASSERT_FALSE(messages().empty());
        // The mixing error from bad.anim is the newest message after the load.
        EXPECT_EQ(messages().front(), "Invalid mixing of ASF, Halvo, HTR, or BVH elements.");

        // Saved with the read's error still shown: the save judges only its own.
        anim.setName("edited");
        // The save succeeds although the read's error is still on the list.
        ASSERT_TRUE(anim.save(at("top.anim").c_str()));
        // The save adds no message of its own, so the read's error is still newest.
        EXPECT_EQ(messages().front(), "Invalid mixing of ASF, Halvo, HTR, or BVH elements.");
        BtGlobalMessages.clear();
        const std::string text = fileText(at("top.anim"));
        // The link to the failing file is written again as a sub-animation line.
        EXPECT_NE(text.find("ANIMATION: " + at("bad.anim") + "\n"), std::string::npos) << text;
        // Nothing read from the failing file, such as its model, is written into the top file.
        EXPECT_EQ(text.find("/data/m.mdl"), std::string::npos) << text;

        // Read again once the file is mended, the link gives the file's content.
        writeFile(at("bad.anim"), std::string(animtest::kHeader) + "MODEL: /data/m.mdl\n");
        BaAnimData again;
        again.read(at("top.anim").c_str());
        again.loadSubAnimationFiles();
        // Read through the link, the mended file gives no message.
        EXPECT_TRUE(messages().empty());
        // Restored, because the next case needs bad.anim to fail again.
        writeFile(at("bad.anim"), std::string(animtest::kHeader) + "MODEL: /data/m.mdl\nASF: /data/s.asf\n");
    }
}

// Tags with indexed keys and empty blocks come back from a save as they were read: at the
// top level the n-th node of a key is written under its indexed key; a tree whose index
// inside a block would not read back is refused.
TEST_F(AnimFile, IndexedAndEmptyTagsReadBack) {
    struct Case {
        const char* name;
        std::string body;                                         // read from a file
        std::vector<std::pair<const char*, const char*>> values;  // set through the composition
        std::vector<std::pair<const char*, const char*>> expect;  // path, value after save and read
    };
    // Worked examples: "K1: a" reads as key "K", so K1 is the first node of K, and "K2: b" as
    // "K2"; inside a block a repeated "K" becomes "K" and "K2".
    const std::vector<Case> cases = {
        {"indexed leaves from a file", "K1: a\nK2: b\n", {}, {{"K", "a"}, {"K2", "b"}}},
        {"second of a key alone", "", {{"NAME2", "walk"}}, {{"NAME2", "walk"}}},
        {"empty block", "E {\n}\nF: 1\n", {}, {{"F", "1"}}},
        {"block and leaf of one key", "K {\n  X: 1\n}\nK2: b\n", {}, {{"K.X", "1"}, {"K2", "b"}}},
        {"keys ending in digits", "B0: z\nK1000: y\nK12 {\n  K2: x\n}\n", {}, {{"B0", "z"}, {"K1000", "y"}}},
        {"repeated keys inside a block", "BLK {\n  K: a\n  K: b\n}\n", {}, {{"BLK.K", "a"}, {"BLK.K2", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaAnimData anim;
        readText(anim, c.body);
        ASSERT_TRUE(messages().empty());
        // Values set through the composition are added on top of what was read.
        for (const auto& [path, value] : c.values) anim.setTagValue(BtStr(path), BtStr(value));
        const std::string text = written(anim);
        // The writer must accept every case here without a message.
        ASSERT_TRUE(messages().empty()) << text;
        BaAnimData back;
        // With false, the written text, which carries its header, is read as it stands.
        readText(back, text, false);
        ASSERT_TRUE(messages().empty()) << text;
        // The whole tag tree must be equal, not just the listed paths.
        EXPECT_TRUE(back.tags == anim.tags) << text;
        for (const auto& [path, value] : c.expect) {
            const BtTagNode* node = back.tags.find(BtStr(path));
            ASSERT_NE(node, nullptr) << path << "\n" << text;
            // Each listed path holds the expected value after the round trip.
            EXPECT_STREQ(node->value().c_str(), value) << path;
        }
    }
    // The empty block is there after the round trip.
    BaAnimData empty;
    // An empty block alone, with no leaf beside it.
    readText(empty, "E {\n}\n");
    BaAnimData emptyBack;
    readText(emptyBack, written(empty), false);
    // The empty block survives as the only child of the tag tree.
    ASSERT_EQ(emptyBack.tags.childCount(), 1);
    EXPECT_STREQ(emptyBack.tags.children()[0].key().c_str(), "E");

    // No written form gives these back: refused with an error, nothing written.
    struct Refused {
        const char* name;
        std::function<void(BaAnimData&)> set;
        const char* message;
    };
    // Trees with no written form that reads back: one is refused with a message, the other is
    // shown to be written after all.
    const std::vector<Refused> refused = {
        {"second of a key inside a block", [](BaAnimData& a) { a.tags.setValue(BtStr("BLK.K2"), BtStr("b")); },
         "The key \"K\" cannot be written so that it reads back."},
        {"leaf key read as an index",
         [](BaAnimData& a) {
             // K1001 and K10012 lie beyond the index range, so they are written as keys as they
             // stand and read back as themselves.
             a.tags.findOrCreate(BtStr("K1001"));
             a.tags.setValue(BtStr("K1001"), BtStr("v"));
             a.tags.setValue(BtStr("K10012"), BtStr("w"));
         },
         nullptr},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        BtGlobalMessages.clear();
        BaAnimData anim;
        r.set(anim);
        std::ostringstream out;
        anim.write(out);
        // A null message marks the case that is expected to be written and read back.
        if (!r.message) {
            // Keys beyond the index range are keys as they stand, and read back so.
            ASSERT_TRUE(out.good());
            BaAnimData back;
            readText(back, out.str(), false);
            EXPECT_TRUE(back.tags == anim.tags) << out.str();
            continue;
        }
        // Refused: the stream is failed and nothing reaches it.
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        // Exactly the one message, with no entry context around it.
        EXPECT_EQ(messages(), std::vector<std::string>({r.message}));
    }
}

// The placement tags are parsed when the file is read, and a read fails on one it cannot
// parse: the writer refuses such a tag with the reader's message, nothing written.
TEST_F(AnimFile, PlacementTagsTheReaderRefusesAreNotWritten) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"TRANSLATION", "1 x 3", "Invalid value \"1 x 3\" for TRANSLATION."},
        {"ROTATION", "a", "Invalid value \"a\" for ROTATION."},
        {"SCALE", "1 0 1", "Animation SCALE components must be greater than zero."},
        {"FRAME_OFFSET", "12.5", "Invalid value \"12.5\" for FRAME_OFFSET."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        BtGlobalMessages.clear();
        BaAnimData anim;
        // Through the public tree, as a caller may edit it (setTagValue refuses these).
        anim.tags.setValue(BtStr(c.key), BtStr(c.value));
        std::ostringstream out;
        anim.write(out);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        const std::vector<std::string> refused = messages();
        ASSERT_FALSE(refused.empty());
        // The newest message must be the reader's message for the same text.
        EXPECT_EQ(refused.front(), c.message);
        // The reader refuses the same text with the same messages.
        BtGlobalMessages.clear();
        BaAnimData back;
        readText(back, std::string(c.key) + ": " + c.value + "\n");
        // The whole message list must match what the writer posted when refusing.
        EXPECT_EQ(messages(), refused);
    }
}

// Name filter texts holding a "{" before a "#" would open a nested block inside the skin's
// block and swallow what follows: refused, nothing written.
TEST_F(AnimFile, NameFilterTextsThatOpenABlockAreRefused) {
    // Each text has "{" before "#", with a blank, with nothing, or with a tab between them.
    for (const char* text : {"x{ #y", "{#", "a{\t#b"}) {
        SCOPED_TRACE(text);
        BtGlobalMessages.clear();
        BaAnimData anim;
        anim.kind = BaAnimData::KindAsf;
        anim.asfFile.name = "a.asf";
        BaASFSkin skin;
        skin.path.name = "s.obj";
        skin.name = "skin";
        skin.link = "root";
        skin.replacePrefix = text;
        anim.additionalSkins.push_back(skin);
        std::ostringstream out;
        anim.write(out);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        // Refused with an error, so the global error flag is set.
        EXPECT_TRUE(BtHasGlobalError());
    }
}

// A value the writer refuses ends the write there: the entries after it (the next inline
// sub-animation, the enabled skins after a refused skin) post nothing, so the newest message
// names the entry that failed. The save fails and leaves the old file.
TEST_F(AnimFile, RefusedEntryIsTheNewestMessage) {
    auto streamNamed = [](const char* name) {
        BtTimecodeStream s;
        s.name = name;
        return s;
    };
    // Adds an ASF sub-animation; as a later entry it must post nothing once an earlier one was
    // refused.
    auto asfSub = [](BaAnimData& top) {
        BaAnimData& sub = *top.addSubAnimation();
        sub.kind = BaAnimData::KindAsf;
        sub.asfFile.name = "s.asf";
    };
    // The native counterpart of asfSub, checking the same for a native sub-animation after the
    // refusal.
    auto nativeSub = [](BaAnimData& top) { top.addSubAnimation()->setModelFile("n.mdl"); };
    struct Case {
        const char* name;
        std::function<void(BaAnimData&)> build;
        std::string newest;
    };
    const Case cases[] = {
        {"stream name of two words, then an ASF sub-animation",
         [&](BaAnimData& top) {
             BaAnimData& bad = *top.addSubAnimation();
             bad.setModelFile("m.mdl");
             bad.timecodeStreams.append(streamNamed("cam 1"));
             asfSub(top);
         },
         "The timecode stream name \"cam 1\" is not one word."},
        {"stream name of two words, then a native sub-animation",
         [&](BaAnimData& top) {
             BaAnimData& bad = *top.addSubAnimation();
             bad.setModelFile("m.mdl");
             bad.timecodeStreams.append(streamNamed("cam 1"));
             nativeSub(top);
         },
         "The timecode stream name \"cam 1\" is not one word."},
        {"frame rate that is not finite, deeper, then an ASF sub-animation",
         [&](BaAnimData& top) {
             BaAnimData& outer = *top.addSubAnimation();
             outer.setModelFile("o.mdl");
             BaAnimData& bad = *outer.addSubAnimation();
             bad.setModelFile("m.mdl");
             // A NaN frame rate two levels deep must stop the write before either ASF
             // sub-animation after it.
             bad.frameRateValue = std::numeric_limits<float>::quiet_NaN();
             asfSub(outer);
             asfSub(top);
         },
         "A number to be written is not finite."},
        {"skin without link, then the enabled skins",
         [&](BaAnimData& top) {
             BaAnimData& bad = *top.addSubAnimation();
             bad.kind = BaAnimData::KindAsf;
             bad.asfFile.name = "s.asf";
             BaASFSkin skin;
             skin.path.name = "s.obj";
             skin.name = "skin";
             // A skin with no link, followed by enabled skins that refer to it.
             bad.additionalSkins.push_back(skin);
             bad.enabledSkinsGiven = true;
             bad.enabledSkins = {0};
         },
         "No LINK specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaAnimData top;
        top.setModelFile("top.mdl");
        c.build(top);
        const std::string path = at("top.anim");
        writeFile(path, "old");
        // The save fails on the refusal.
        EXPECT_FALSE(top.save(path.c_str()));
        ASSERT_FALSE(messages().empty());
        // The newest message names the refused entry, not any entry after it.
        EXPECT_EQ(messages().front(), c.newest);
        // The old file stays as it was.
        EXPECT_EQ(fileText(path), "old");
    }
}

// A stream that takes a given number of characters and then fails.
class FailingAfter : public std::streambuf {
public:
    // room is how many characters are accepted before the stream fails.
    explicit FailingAfter(size_t room) : m_room(room) {}
    // Every character accepted, so a test can compare it with a prefix of the full text.
    std::string taken;

protected:
    // No put area is set, so every character comes through overflow one at a time.
    int_type overflow(int_type c) override {
        // A call with eof is only a flush request; it succeeds and takes no character.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        // Once room characters are taken, returning eof fails the write, which makes the ostream
        // set its error state.
        if (taken.size() >= m_room) return traits_type::eof();
        // Kept before returning success, so taken holds exactly what was accepted.
        taken.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    size_t m_room;
};

// When the stream fails during the write, the message names the entry it failed on; the
// text is composed whole first, so a refused value still writes nothing.
TEST_F(AnimFile, StreamFailuresNameTheEntry) {
    BaAnimData anim;
    anim.modelFile.name = "m.mdl";
    anim.mappingFile.name = "m.map";
    anim.motionFile.name = "m.mot";
    anim.setTagValue(BtStr("NAME"), BtStr("walk"));
    const std::string whole = written(anim);
    ASSERT_TRUE(messages().empty());
    // The length of the header text; a failure inside it is reported as the header.
    const size_t header = std::string(animtest::kHeader).size();
    // The offset where "MAPPING" starts, which is just past the end of the MODEL line.
    const size_t model = whole.find("MAPPING");
    // The offset where "MOTION" starts, just past the end of the MAPPING line.
    const size_t mapping = whole.find("MOTION");
    struct Case {
        size_t room;
        const char* message;
    };
    // Worked bounds: room header-1 ends one character short of the header, room header lets it
    // through and fails on the model line, and whole.size()-1 loses only the last character, which
    // gets the general message.
    const Case cases[] = {
        {0, "Unable to write header version."},
        {header - 1, "Unable to write header version."},
        {header, "Unable to write model."},
        {model - 1, "Unable to write model."},
        {model, "Unable to write mapping."},
        {mapping, "Unable to write motion."},
        {whole.size() - 1, "Unable to write the animation file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        BtGlobalMessages.clear();
        FailingAfter buffer(c.room);
        std::ostream out(&buffer);
        // The text is composed whole before writing, so each case fails at exactly its room.
        anim.write(out);
        EXPECT_TRUE(out.fail());
        // Exactly one message per case, naming the entry the failure fell in.
        EXPECT_EQ(messages(), std::vector<std::string>({c.message}));
        // What reached the stream is the prefix of the full text up to room.
        EXPECT_EQ(buffer.taken, whole.substr(0, c.room));
    }
    BtGlobalMessages.clear();
    // Room for exactly the whole text: one more character would be needed to fail, so the write
    // goes through.
    FailingAfter room(whole.size());
    std::ostream fits(&room);
    anim.write(fits);
    EXPECT_TRUE(fits.good());
    // A write that fits posts nothing.
    EXPECT_TRUE(messages().empty());
}

TEST_F(AnimFile, SmallPiecesOfTheFormat) {
    // Trailing blanks are accepted; Centimeters gives 1, Inches 2 and SkeletonUnits 0, matching
    // the unit codes used above.
    EXPECT_EQ(BaAnimParseUnits("Centimeters  ", BtStr("SKIN_UNITS")), 1);
    EXPECT_EQ(BaAnimParseUnits("Inches", BtStr("SKIN_UNITS")), 2);
    EXPECT_EQ(BaAnimParseUnits("SkeletonUnits", BtStr("SKIN_UNITS")), 0);
    EXPECT_TRUE(messages().empty());
    // Lowercase is refused: 0 comes back together with a message.
    EXPECT_EQ(BaAnimParseUnits("inches", BtStr("LINEAR_UNITS")), 0);
    EXPECT_EQ(messages(), std::vector<std::string>({"Invalid value for LINEAR_UNITS."}));

    struct FloatCase {
        float value;
        const char* text;
    } floats[] = {{29.97f, "29.97"}, {120.0f, "120"},          {0.1f, "0.1"}, {0.123456791f, "0.123456791"},
                  {1e-7f, "1e-07"},  {16777216.0f, "16777216"}};
    for (const FloatCase& f : floats) {
        std::ostringstream out;
        BaAnimWriteFloat(out, f.value);
        EXPECT_EQ(out.str(), f.text);
    }
    // One stream for the small writers, so the expected text shows their output side by side.
    std::ostringstream out;
    BaAnimWriteUnits(out, 0);
    BaAnimWriteUnits(out, 3);
    BaAnimWritePath(out, BtStr("p/q"));
    // Indent 2 gives four blanks, two per level.
    BaAnimWriteIndent(out, 2);
    EXPECT_EQ(out.str(), "SkeletonUnits\np/q\n    ");

    // A refused value posts its error and fails the stream, and so does the composition
    // writer that meets it.
    BtGlobalMessages.clear();
    std::ostringstream infinite;
    // Infinity is not finite, so it is refused with a message and the stream is failed.
    BaAnimWriteFloat(infinite, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(infinite.fail());
    EXPECT_EQ(messages(), std::vector<std::string>({"A number to be written is not finite."}));
    BtGlobalMessages.clear();
    std::ostringstream blanks;
    // A path with a leading blank is refused as one message.
    BaAnimWritePath(blanks, BtStr(" lead"));
    EXPECT_TRUE(blanks.fail());
    EXPECT_EQ(messages().size(), 1u);
    BtGlobalMessages.clear();
    BaAnimData anim;
    // A leading blank in the parent body name fails the whole composition write.
    anim.parentBodyName = " hips";
    std::ostringstream whole;
    anim.write(whole);
    EXPECT_TRUE(whole.fail());
    EXPECT_TRUE(BtHasGlobalError());

    // A tag keyed like an entry of the file would read back as that entry: refused with an
    // error, leaf or block, and nothing written.
    struct TableTag {
        const char* key;
        bool block;
    };
    // A tag keyed like an entry of the file, as a leaf or as a block, would read back as that
    // entry, so each one is refused.
    for (const TableTag& t :
         {TableTag{"MODEL", false}, TableTag{"AUDIO", false}, TableTag{"ANIMATION", true}, TableTag{"AUDIO", true}}) {
        SCOPED_TRACE(t.key);
        BtGlobalMessages.clear();
        BaAnimData tagged;
        // A NAME tag that would be written by itself, so the refusal must also stop this earlier
        // line.
        tagged.setTagValue(BtStr("NAME"), BtStr("walk"));
        if (t.block)
            tagged.tags.setValue(BtStr(t.key) + ".inner", BtStr("x"));
        else
            tagged.setTagValue(BtStr(t.key), BtStr("m.mdl"));
        std::ostringstream out;
        tagged.write(out);
        EXPECT_TRUE(out.fail());
        // Nothing is written, not even the NAME tag before it.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(messages(), std::vector<std::string>({std::string("The tag \"") + t.key +
                                                        "\" cannot be written: the animation file reads it as an "
                                                        "entry of its own."}));
    }
}

}  // namespace
