// The composition's index of timecode streams by name against streams edited by hand between
// entries: a stream read again by name replaces the one that now has that name, whatever the
// caller renamed, added, removed or reordered since the index was built, and is never added
// twice.
#include <gtest/gtest.h>

#include <functional>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"

namespace stream_index_edits {

BtTimecodeStream named(const char* name, float fps) {
    BtTimecodeStream s;
    s.name = name;
    s.framesPerSecond = fps;
    return s;
}

int countNamed(const BaAnimData& a, const char* name) {
    int n = 0;
    for (int i = 0; i < a.timecodeStreams.count; ++i) n += a.timecodeStreams.data[i].name == name;
    return n;
}

TEST(StreamIndexEdits, AStreamReadByNameReplacesTheOneThatHasThatNameNow) {
    struct Case {
        const char* name;
        std::function<void(BaAnimData&)> edit;
        const char* readName;  // the stream the second entry names
    };
    const Case cases[] = {
        {"renamed", [](BaAnimData& a) { a.timecodeStreams.data[1].name = "film"; }, "film"},
        {"renamed away, name read again", [](BaAnimData& a) { a.timecodeStreams.data[1].name = "film"; }, "video"},
        {"appended", [](BaAnimData& a) { a.timecodeStreams.append(named("audio", 48)); }, "audio"},
        {"reordered", [](BaAnimData& a) {
             a.timecodeStreams.append(named("audio", 48));
             BtTimecodeStream t = a.timecodeStreams.data[1];
             a.timecodeStreams.data[1] = a.timecodeStreams.data[2];
             a.timecodeStreams.data[2] = t;
         }, "video"},
        {"emptied", [](BaAnimData& a) { a.timecodeStreams.clear(); }, "video"},
        {"cut to the master", [](BaAnimData& a) { a.timecodeStreams.setCount(1); }, "video"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtGlobalMessages.clear();
        BaAnimData a;
        a.readEntry("TIMECODE_STREAM", "NAME: video\nFRAMES_PER_SECOND: 25\n", false);
        ASSERT_EQ(countNamed(a, "video"), 1);
        k.edit(a);
        const int before = a.timecodeStreams.count;
        const bool had = countNamed(a, k.readName) == 1;
        const std::string text = std::string("NAME: ") + k.readName + "\nFRAMES_PER_SECOND: 50\n";
        a.readEntry("TIMECODE_STREAM", text.c_str(), false);
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(countNamed(a, k.readName), 1);
        EXPECT_EQ(a.timecodeStreams.count, before + (had ? 0 : 1));
        const BtTimecodeStream* s = a.timecodeStream(BtStr(k.readName));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->framesPerSecond, 50.0f);
    }
    BtGlobalMessages.clear();
}

}  // namespace stream_index_edits
