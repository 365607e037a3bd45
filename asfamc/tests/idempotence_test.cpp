// Reads into objects that already hold data give what they give into fresh objects, and the
// operations that set or conform a value, applied to their own result, change nothing and
// say nothing new.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_conform.h"
#include "asfamc/amc_const_text.h"
#include "asfamc/amc_header.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/amc_motion.h"
#include "asfamc/amc_reference.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_tokenizer.h"
#include "asfamc/asf_unit_readers.h"
#include "asfamc/tests/asf_test_util.h"

namespace idempotence_test {

// Adds nothing to asftest::AsfTest, so each test here runs with that base's set-up and tear-down
// unchanged.
class Idempotence : public asftest::AsfTest {};

// The text the reads take last: one bone a with a single rx DOF under the root, in inches and
// degrees. Anything left over from kOtherSkeleton shows up as a difference from the fresh read.
const char* const kSkeleton =
    ":version 2.1\n:name s\n:units\n  mass kg\n  length in\n  angle deg\n:root\n  axis xyz\n  order tx ty tz rx ry rz\n"
    ":bonedata\n  begin\n    id 1\n    name a\n    direction 1 0 0\n    length 1\n    axis 0 0 0 xyz\n"
    "    dof rx\n    limits (-inf inf)\n  end\n:hierarchy\n  begin\n    root a\n  end\n";

// Differs from kSkeleton in every section and adds documentation, a second bone and a skin. A
// second read of kSkeleton must drop all of these to match a fresh read.
const char* const kOtherSkeleton =
    ":version 2.2\n:name other\n:documentation\n  text\n:units\n  mass kg\n  length mm\n  angle rad\n"
    ":root\n  axis zyx\n  order rx\n:bonedata\n  begin\n    id 4\n    name q\n    direction 0 1 0\n    length 3\n"
    "    axis 0 0 0 xyz\n  end\n  begin\n    id 5\n    name r\n    direction 0 1 0\n    length 3\n"
    "    axis 0 0 0 xyz\n  end\n:hierarchy\n  begin\n    root q\n    q r\n  end\n"
    ":skin\n  begin\n    name k\n    link q\n    path \"k.obj\"\n  end\n";

// Two fully specified samples with one timecode stream t. The motion and header rows read it last.
const char* const kMotion =
    ":version 2.1\n:name one\n:samples-per-second 30\n:units\n  length in\n  angle deg\n"
    ":timecode-specification\n  t 30 root\n:fully-specified\n:samples\n"
    "1 01:00:00:01\nroot 1 2 3 4 5 6\na 7\n2 01:00:00:02\nroot 1 2 3 4 5 6\na 8\n";

// Fills sections that kMotion lacks: documentation, scale, offsets, constants, an asf-scale
// record, two timecode streams, a meta line and by-channel samples with a subframe timecode. Each
// of these must be gone once kMotion is read on top.
const char* const kOtherMotion =
    ":version 2.2\n:name two\n:documentation\n  doc\n:scale 2\n:translate-offset 1 2 3\n"
    ":rotate-offset 0.1 0.2 0.3 zyx\n:const\n  k 1 a\n:asf-scale 2 root\n  begin\n    name a\n"
    "    factor 3\n  end\n:timecode-specification\n  u 25 a\n  w unknown root\n"
    ":fully-specified-by-channel\n:samples\n"
    "5 01:00:00:01.5 --:--:--:--\n#meta m v\nroot tx=1 ty=2\nb rx=3\nc rx=4\n";

// The object's written text followed by each message its write collected, so a stale message makes
// two objects differ as much as a stale field does.
template <class T>
std::string text(const T& object) {
    std::ostringstream out;
    BtMessageList messages;
    object.write(out, messages);
    std::string t = out.str();
    // Walks from the head through older(), adding each message after a "| " separator.
    for (BtMessage* m = messages.head(); m; m = m->older()) t += std::string("| ") + m->text().c_str();
    return t;
}

// Skeleton overload, because the skeleton's write takes no message list.
std::string text(const BaASFSkeleton& s) {
    std::ostringstream out;
    s.write(out);
    return out.str();
}

// Reads t into m with "/dir" as the base directory and returns the texts that asftest::Posted
// gathered while p lived. The rows compare only how many there are.
std::vector<std::string> readInto(BaAMCMotion& m, const char* t) {
    asftest::Posted p;
    std::istringstream in(t);
    m.read(in, BtStr("/dir"), 0, 0.0f);
    return p.texts();
}

// Header counterpart of the motion read. It takes the same "/dir" base and returns the messages
// the same way.
std::vector<std::string> readInto(BaAMCHeader& h, const char* t) {
    asftest::Posted p;
    std::istringstream in(t);
    h.read(in, BtStr("/dir"), true);
    return p.texts();
}

// Each row: what a read into a fresh object gives, and the same read into one that holds
// another object's data, as the object's text and the messages of the read.
struct Row {
    // Shown with a failing expectation, so the row that broke can be told apart.
    const char* what;
    // With false the object starts fresh; with true it first takes other data. Both calls must
    // return the same string.
    std::function<std::string(bool full)> run;
};

TEST_F(Idempotence, ReadsIntoFullObjects) {
    std::vector<Row> rows = {
        {"motion read",
         [](bool full) {
             BaAMCMotion m;
             // The messages of this first read are thrown away; only the count from the second
             // read enters the result.
             if (full) readInto(m, kOtherMotion);
             const std::vector<std::string> posted = readInto(m, kMotion);
             // A leftover message changes the leading count, and a leftover field changes the
             // written text.
             return std::to_string(posted.size()) + "|" + text(m);
         }},
        {"motion read of the other text",
         [](bool full) {
             BaAMCMotion m;
             if (full) readInto(m, kMotion);
             std::vector<std::string> posted = readInto(m, kOtherMotion);
             // The table size is compared as well. If the table kept a from kMotion next to root,
             // b and c from kOtherMotion, it would count 4 against a fresh 3.
             return std::to_string(posted.size()) + "|" + text(m) + "|" + std::to_string(m.groupNames.count());
         }},
        {"header read",
         [](bool full) {
             BaAMCHeader h;
             if (full) readInto(h, kOtherMotion);
             std::vector<std::string> posted = readInto(h, kMotion);
             return std::to_string(posted.size()) + "|" + text(h);
         }},
        {"skeleton read",
         [](bool full) {
             BaASFSkeleton s;
             // A skeleton that already holds kOtherSkeleton's bones, skin and documentation before
             // kSkeleton is read into it.
             if (full) asftest::readText(s, kOtherSkeleton);
             std::vector<std::string> posted = asftest::readText(s, kSkeleton);
             // The skin count is added because a skin left over from kOtherSkeleton must also be
             // gone.
             return std::to_string(posted.size()) + "|" + text(s) + "|" + std::to_string(s.skins.size());
         }},
        {"timecode streams",
         [](bool full) {
             std::vector<BaAMCTimecodeSpec> specs;
             // Two default specs already in the vector. The read must leave only the specs it
             // reads, or the written list grows by two entries.
             if (full) specs.resize(2);
             // Two spec lines, the second with an unknown rate, ended by the ":next" section
             // keyword.
             std::istringstream in("  t 30 root a\n  u unknown\n:next\n");
             BaAMCReadTimecodeSpecs(in, specs);
             std::string t;
             for (const BaAMCTimecodeSpec& s : specs) {
                 std::ostringstream out;
                 BaAMCWriteTimecodeSpec(s, out);
                 t += out.str() + ";";
             }
             return t;
         }},
        {"a sample",
         [](bool full) {
             BaAMCMotion m;
             readInto(m, kMotion);
             BaAMCMotion other;
             readInto(other, kOtherMotion);
             BaAMCSample s;
             // Takes kOtherMotion's first sample, which carries a meta line and by-channel groups.
             // The read into it must drop both, and the meta flag is compared.
             if (full) s = other.samples.data[0];
             std::istringstream in("3 01:00:00:03\nroot 1 2 3 4 5 6\na 9\n");
             bool adjusted = false;
             asftest::Posted p;
             // The read uses m's own group table. The adjusted flag is only an output here and is
             // not compared.
             s.read(in, m, m.groupNames, &adjusted);
             // Appended so that the written motion shows the sample exactly as it was read.
             m.samples.append(s);
             return std::to_string(p.texts().size()) + "|" + std::to_string(s.meta ? 1 : 0) + "|" + text(m);
         }},
        {"a group's values",
         [](bool full) {
             BaAMCMotion m;
             readInto(m, kOtherMotion);
             // The root group of kOtherMotion's first sample, holding the named values tx=1 and
             // ty=2. Only the fresh run empties it before the read.
             BaAMCDOFGroup g = m.samples.data[0].groups.data[0];
             if (!full) g.values.clear();
             // A default header is enough to read the two plain numbers below.
             BaAMCHeader plain;
             std::istringstream in("1 2.5\n");
             g.readValues(in, plain);
             std::string t;
             for (int i = 0; i < g.values.count; ++i) {
                 std::ostringstream out;
                 g.values.data[i].write(out);
                 // Each value's name follows its text, so names left over from "tx=1 ty=2" would
                 // show in the full run.
                 t += out.str() + (g.values.data[i].name.isNull() ? "" : g.values.data[i].name.c_str()) + ";";
             }
             return t;
         }},
        {"documentation",
         [](bool full) {
             BtStr doc;
             // Two lines already held. The read must replace them, not append to them.
             if (full) doc = "held\nbefore";
             // Two lines with a blank line between them, ended by ":next".
             std::istringstream in("  one\n\n  two\n:next\n");
             BaASFTokenizer tok(in);
             // Set by hand, because this stream has no :version line for the tokenizer to take it
             // from.
             tok.version = 2.1f;
             BaASFReadDocumentation(tok, doc);
             return std::string(doc.c_str());
         }},
    };
    for (const Row& r : rows) {
        // The fresh run goes first; its messages are cleared before the full run so that run
        // starts from an empty global list.
        const std::string fresh = r.run(false);
        BtGlobalMessages.clear();
        EXPECT_EQ(r.run(true), fresh) << r.what;
        BtGlobalMessages.clear();
    }
}

// Setters and conforming operations applied twice: the second changes nothing, answers
// that nothing changed where it answers, and posts nothing.
TEST_F(Idempotence, OperationsOnTheirOwnResult) {
    // One setter or conforming operation. Each op runs twice on the same motion.
    struct Op {
        const char* what;
        std::function<bool(BaAMCMotion&)> run;  // true: the header changed
        bool answers;                           // whether `run` tells a change
    };
    // The first entry at 2.5 and the second at 1.0 test both a changed and a default global scale.
    const std::vector<Op> ops = {
        {"global scale", [](BaAMCMotion& m) { return m.setGlobalScale(2.5f); }, true},
        {"global scale back to 1", [](BaAMCMotion& m) { return m.setGlobalScale(1.0f); }, true},
        {"global translate offset", [](BaAMCMotion& m) { return m.setGlobalTranslateOffset(BtPoint(1, 2, 3)); }, true},
        {"global rotate offset in its own order",
         [](BaAMCMotion& m) {
             BtArray<int> order(3, 0);
             order.data[0] = 3, order.data[1] = 2, order.data[2] = 1;
             // The same angles and order on both runs. The second run must report that nothing
             // changed.
             return m.setGlobalRotateOffset(BtPoint(0.5f, 0.25f, 0.125f), order);
         },
         true},
        {"global rotate offset in another order",
         [](BaAMCMotion& m) {
             BtArray<int> order(3, 0);
             order.data[0] = 1, order.data[1] = 2, order.data[2] = 3;
             // Same angles with the order 1, 2, 3. This checks that repeating a change in a
             // different order also settles after one run.
             return m.setGlobalRotateOffset(BtPoint(0.5f, 0.25f, 0.125f), order);
         },
         true},
        {"unnamed scale section removed", [](BaAMCMotion& m) { return m.removeASFScaleSet(BtStr()) && false; },
         false},
        {"conform to the skeleton",
         [](BaAMCMotion& m) {
             // Conforms against the skeleton attached in the loop's set-up. There is no answer, so
             // the lambda returns false.
             BaAMCConformToASF(m, *m.asfSkeleton);
             return false;
         },
         false},
        {"values to the skeleton's types",
         [](BaAMCMotion& m) {
             BaAMCConvertValuesToASFTypes(m, *m.asfSkeleton);
             return false;
         },
         false},
        {"group names set again",
         [](BaAMCMotion& m) {
             m.setGroupNames(std::vector<BtStr>{BtStr("root"), BtStr("a"), BtStr("b")});
             return false;
         },
         false},
        {"drop-frame flags fixed to their streams",
         [](BaAMCMotion& m) {
             // Both runs start by setting the first stream's flags by hand. The row requires the
             // second run to report neither a change nor a changed name.
             m.timecodeSpecs.front().dropFrameUnknown = false;
             m.timecodeSpecs.front().dropFrame = true;
             std::set<BtStr> changed;
             const bool any = BaAMCFixTimecodeDropFrame(m, changed);
             // A change counts if the call returns true or puts any name into the changed set.
             return any || !changed.empty();
         },
         true},
        {"subframes kept",
         [](BaAMCMotion& m) {
             BtArray<BtStr> none;
             // An empty list of streams whose subframes are kept.
             m.keepSubframes(none);
             return false;
         },
         false},
    };
    for (const Op& op : ops) {
        // A new motion for each op, so no op sees what an earlier op did.
        BaAMCMotion m;
        readInto(m, kOtherMotion);
        BaASFSkeleton s;
        asftest::readText(s, kSkeleton);
        // The skeleton is attached and effective units are built from it and the motion before any
        // op runs, because the conforming ops dereference m.asfSkeleton.
        m.setASFSkeleton(s);
        m.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>(s, m);
        // Clears the messages posted during set-up, so the second run's Posted sees only what that
        // run posts.
        BtGlobalMessages.clear();
        // The first run's answer is ignored; only the state it leaves is used.
        op.run(m);
        const std::string once = text(m);
        asftest::Posted p;
        const bool changed = op.run(m);
        // The answer is checked only for ops that give one.
        EXPECT_FALSE(op.answers && changed) << op.what;
        EXPECT_EQ(text(m), once) << op.what;
        EXPECT_EQ(p.texts(), std::vector<std::string>{}) << op.what;
        BtGlobalMessages.clear();
    }
}

}  // namespace idempotence_test
