// Operations that complete, compact or normalize, applied to their own result, change
// nothing and say nothing new; reads into an object that already holds data give what they
// give into a fresh one.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/motion_timecode.h"
#include "mapping/tests/mapping_test_util.h"

namespace idempotence_test {

using maptest::AppendDofs;
using maptest::TakeMessages;

// Puts the variable count ahead of the written mapping, so two mappings that write the same text
// but count their variables differently still compare unequal.
std::string Text(const BaMapping& m) {
    std::ostringstream out;
    BaMappingWrite(m, out);
    return std::to_string(m.numSysVars) + "\n" + out.str();
}

// Flattens a motion into one line per frame (id, tags, master fraction, values), then one
// key=value line per property, headed by the variable count and file kind; two motions with the
// same text agree on each of these.
std::string Text(const BaMotion& m) {
    std::ostringstream out;
    for (int i = 0; i < m.frames.count; ++i) {
        const BaFrame& f = *m.frames.data[i];
        out << f.frameId << ' ' << f.tags.toString(true).c_str() << ' ' << f.masterFraction << ':';
        for (int k = 0; k < f.count; ++k) out << ' ' << f.data[k].value;
        out << '\n';
    }
    for (const auto& [k, v] : m.properties) out << k.c_str() << '=' << v.c_str() << '\n';
    return std::to_string(m.numSysVars) + " " + std::to_string(m.fileKind) + "\n" + out.str();
}

// Ids go in out of order and with gaps (1, 4, 2, 6), and the third map has no dofs. The used
// variables are 3, 7 and 12, with 7 named three times: by body 1's ty, by body 6's tz and by the
// smile slider. The rz:0 entry names variable 0, which the later expected identity {1, 2, 3} does
// not count as a used variable.
BaMapping MakeMapping() {
    BaMapping m;
    const char* dofs[] = {"tx:3 ty:7 rz:0", "rx:12", "", "tz:7"};
    int ids[] = {1, 4, 2, 6};
    for (int i = 0; i < 4; ++i) {
        BaUnlockedBodyMap map;
        map.bodyId = ids[i];
        AppendDofs(map, dofs[i]);
        map.completeDofs();
        m.addBodyMap(map);
    }
    m.blendEffectMaps.push_back({BtStr("face"), {{BtStr("smile"), 7}}});
    m.countSysVars();
    return m;
}

// A row applies an operation to an object twice: the second time changes nothing and
// posts nothing.
template <class T>
struct TwiceRow {
    const char* name;
    // Called once per row, so each row starts from its own fresh object.
    std::function<T()> make;
    std::function<void(T&)> op;
};

// For each row: build, apply once, snapshot the text, apply again and compare. Messages from the
// first application are dropped; only the second must post none.
template <class T>
void RunTwice(const std::vector<TwiceRow<T>>& rows) {
    for (const TwiceRow<T>& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops messages left over from earlier rows or tests, so they are not charged to this
        // row's first application.
        TakeMessages();
        T object = row.make();
        row.op(object);
        TakeMessages();
        // The snapshot is taken after the first application, so operations that change a fresh
        // object on their first call still pass.
        const std::string once = Text(object);
        row.op(object);
        EXPECT_EQ(Text(object), once);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    }
}

TEST(MappingIdempotence, MappingOperations) {
    RunTwice<BaMapping>({
        {"compactSysVars", MakeMapping, [](BaMapping& m) { m.compactSysVars(); }},
        {"countSysVars", MakeMapping, [](BaMapping& m) { m.countSysVars(); }},
        {"removeLockedBodyMaps", MakeMapping, [](BaMapping& m) { m.removeLockedBodyMaps(); }},
        {"completeDofs of every map", MakeMapping,
         [](BaMapping& m) {
             // Each map completes its own dofs; maps are reached through the mapping's list.
             for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) (*it)->completeDofs();
         }},
        {"clearIncludes", MakeMapping, [](BaMapping& m) { m.clearIncludes(); }},
    });
    // A compacted mapping compacts to the identity.
    BaMapping m = MakeMapping();
    m.compactSysVars();
    // After the first compaction the used variables 3, 7 and 12 have become 1, 2 and 3, so the
    // second compaction maps each id to itself.
    BtDArray<int> old = m.compactSysVars();
    EXPECT_EQ(std::vector<int>(old.data, old.data + old.count), (std::vector<int>{1, 2, 3}));
}

BaMotion MakeMotion() {
    BaMotion m;
    std::ifstream in("data/small.txt", std::ios::binary);
    // EXPECT_TRUE records a failed read without stopping, so the row still runs on whatever was
    // read. The path is relative to the working directory.
    EXPECT_TRUE(m.read(in));
    return m;
}

TEST(MappingIdempotence, MotionOperations) {
    RunTwice<BaMotion>({
        {"sortFrames", MakeMotion, [](BaMotion& m) { m.sortFrames(); }},
        {"setNumSysVars", MakeMotion, [](BaMotion& m) { m.setNumSysVars(4); }},
        {"estimateAllTimecodeFractions", MakeMotion, [](BaMotion& m) { m.estimateAllTimecodeFractions(); }},
        {"estimateTimecodeFractions(audio)", MakeMotion,
         [](BaMotion& m) { m.estimateTimecodeFractions(BtStr("audio")); }},
        {"restripe timecode", MakeMotion,
         [](BaMotion& m) {
             BtMessageList list;
             // The restripe must succeed and post nothing to its own list, besides whatever
             // messages RunTwice takes afterwards.
             EXPECT_TRUE(BaMotionRestripeTimecode(m, -1, list, 30.0f, 0.0f));
             EXPECT_EQ(list.head(), nullptr);
         }},
        {"removeTag", MakeMotion, [](BaMotion& m) { m.removeTag(BtStr("scene")); }},
        {"removeFrameRate", MakeMotion, [](BaMotion& m) { m.removeFrameRate(); }},
    });
}

// Reads into an object that holds data: the same as into a fresh object.
struct LoadRow {
    const char* name;
    // Called with false for an empty object and with true for one filled beforehand; the two
    // returned texts must match.
    std::function<std::string(bool full)> run;  // the object's text after the read
};

TEST(MappingIdempotence, ReadsIntoFullObjects) {
    const std::vector<LoadRow> rows = {
        {"BaMappingRead",
         [](bool full) {
             BaMapping m;
             // The prefilled mapping must leave no trace in the result of reading the golden file.
             if (full) m = MakeMapping();
             std::ifstream in("data/golden.map", std::ios::binary);
             BaMappingRead(m, in, false);
             return Text(m);
         }},
        {"BaMappingRead twice",
         [](bool full) {
             BaMapping m;
             // When full, the second read goes into the mapping the first read filled.
             for (int i = 0; i < (full ? 2 : 1); ++i) {
                 std::ifstream in("data/golden.map", std::ios::binary);
                 BaMappingRead(m, in, false);
             }
             return Text(m);
         }},
        {"BaUnlockedBodyMapRead",
         [](bool full) {
             BaUnlockedBodyMap map;
             if (full) {
                 map.bodyId = 9;
                 AppendDofs(map, "tx:1 rz:2");
                 map.scaleXSysVarId = 4;
                 // The scale variable and the attribute are set beside the record's own contents.
                 // Because the returned text includes the scale, a full read must leave
                 // scaleXSysVarId where a fresh read does.
                 map.appendAttribute(BaBodyMapAttribute(BtStr("w"), 3, 1));
             }
             std::istringstream in("3\n1 2 3 6 5 4\n1\n2\n0\n-3 0.5 4 1 5 -0.25 \n6\n0\n");
             EXPECT_TRUE(BaUnlockedBodyMapRead(map, in));
             std::ostringstream out;
             BaUnlockedBodyMapWrite(out, map);
             // The attributes are no part of the record: they stay.
             return out.str() + " scale " + std::to_string(map.scaleXSysVarId) + " attributes " +
                    std::to_string(map.attributes.count - (full ? 1 : 0));
         }},
        {"BaMotion::read (text)",
         [](bool full) {
             BaMotion m;
             if (full) {
                 // The earlier state is a different file's frames, an extra property and the
                 // binary file kind. The later text read must replace the frames and the kind, and
                 // drop the extra property, for the texts to match.
                 std::ifstream in("data/two_frames.txt", std::ios::binary);
                 EXPECT_TRUE(m.read(in));
                 m.setProperty(BtStr("Extra"), BtStr("1"));
                 m.fileKind = BaMotion::kBinaryFile;
             }
             std::ifstream in("data/small.txt", std::ios::binary);
             EXPECT_TRUE(m.read(in));
             return Text(m);
         }},
        {"BaMotion::read (binary)",
         [](bool full) {
             BaMotion m;
             // Filled from the text form of the same motion, then read again from its binary form.
             if (full) m = MakeMotion();
             std::ifstream in("data/small.bin", std::ios::binary);
             EXPECT_TRUE(m.read(in));
             return Text(m);
         }},
        {"BaMotionReadPrediction",
         [](bool full) {
             BaMotion m;
             if (full) {
                 m = MakeMotion();
                 // The properties stay (the read starts with clear, which keeps them), and a
                 // prediction file has none of its own.
                 m.properties.clear();
             }
             std::ifstream in("data/prediction.txt", std::ios::binary);
             EXPECT_TRUE(BaMotionReadPrediction(m, in));
             return Text(m);
         }},
        {"BaFrame::readText",
         [](bool full) {
             BaFrame f;
             if (full) {
                 // Values, id and master timecode; the tags and the fraction are kept by
                 // the read's first step (the frame's clear) and not given here.
                 f = BaFrame(4, 6);
                 // BaFrame(4, 6) holds six values where the record gives two, so the read must
                 // also shrink the value array.
                 f.masterTimecode = BtPackedTimecode(5);
             }
             std::istringstream in(" Results for frame 2    01:00:00:00\n    Value      #   Description\n    0.5       1  \n    1e-05     2  \n");
             EXPECT_TRUE(f.readText(in, 2));
             // Wrapped in a one-frame motion only to reuse the motion Text. The trailing tc or -
             // checks that a full read and a fresh read agree on whether a master timecode is set.
             BaMotion m;
             m.appendFrame(f);
             m.numSysVars = 2;
             return Text(m) + (f.masterTimecode.isSet() ? "tc" : "-");
         }},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        TakeMessages();
        const std::string fresh = row.run(false);
        // The fresh run's messages become the yardstick, so a read that warns must warn the same
        // way into a full object.
        const std::vector<std::string> freshMessages = TakeMessages();
        EXPECT_EQ(row.run(true), fresh);
        EXPECT_EQ(TakeMessages(), freshMessages);
    }
}

}  // namespace idempotence_test
