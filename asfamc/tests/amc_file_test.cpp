// Whole AMC files: real takes and fixtures loaded, saved and read back, compressed names,
// the first sample alone, truncated texts, and saves that fail without touching the target.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "asfamc/amc_conform.h"
#include "asfamc/amc_file.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/file.h"

using asftest::AsfTest;
using asftest::dataPath;
using asftest::fileText;
using asftest::Posted;
using asftest::Scratch;

namespace {

using Strings = std::vector<std::string>;

Strings texts(const BtMessageList& list) {
    Strings t;
    for (BtMessage* m = list.head(); m; m = m->older()) t.insert(t.begin(), m->text().c_str());
    return t;
}

Strings load(BaAMCMotion& m, const std::string& path, float drop = 0) {
    Posted p;
    BaAMCLoad(m, path.c_str(), drop);
    return p.texts();
}

Strings save(const BaAMCMotion& m, const std::string& path) {
    BtMessageList messages;
    BaAMCSave(m, path.c_str(), messages);
    return texts(messages);
}

// Same numbers, group counts and values (types, texts, names and bits of every number).
void expectSameSamples(const BaAMCMotion& a, const BaAMCMotion& b) {
    ASSERT_EQ(a.samples.count, b.samples.count);
    ASSERT_EQ(a.groupNames.names, b.groupNames.names);
    for (int i = 0; i < a.samples.count; ++i) {
        const BaAMCSample& x = a.samples.data[i];
        const BaAMCSample& y = b.samples.data[i];
        ASSERT_EQ(x.number, y.number);
        ASSERT_EQ(x.timecodes.size(), y.timecodes.size()) << x.number;
        for (size_t t = 0; t < x.timecodes.size(); ++t) {
            // A fraction of 0 is written as none, as the text form has it.
            BaAMCTimecodeValue u = x.timecodes[t], v = y.timecodes[t];
            if (u.fraction <= 0) u.fraction = -1;
            if (v.fraction <= 0) v.fraction = -1;
            ASSERT_EQ(u, v) << x.number;
        }
        ASSERT_EQ(x.meta, y.meta) << x.number;
        ASSERT_EQ(x.groups.count, y.groups.count) << x.number;
        for (int g = 0; g < x.groups.count; ++g) {
            const BtDArray<BaAMCChannelValue>& u = x.groups.data[g].values;
            const BtDArray<BaAMCChannelValue>& v = y.groups.data[g].values;
            ASSERT_EQ(u.count, v.count) << x.number;
            for (int k = 0; k < u.count; ++k) {
                ASSERT_TRUE(u.data[k] == v.data[k]) << "sample " << x.number << " group " << g << " value " << k;
                ASSERT_EQ(std::signbit(u.data[k].value), std::signbit(v.data[k].value));
            }
        }
    }
}

void expectShape(const BaAMCMotion& m, int samples, int groups, int values) {
    ASSERT_EQ(m.samples.count, samples);
    for (int i = 0; i < m.samples.count; ++i) {
        const BaAMCSample& s = m.samples.data[i];
        ASSERT_EQ(s.groups.count, groups);
        int n = 0;
        for (int g = 0; g < s.groups.count; ++g) n += s.groups.data[g].values.count;
        ASSERT_EQ(n, values) << s.number;
    }
}

}  // namespace

class AmcFile : public AsfTest {};

TEST_F(AmcFile, RealTakesRoundTrip) {
    struct Case {
        const char* asf;
        const char* amc;
        int samples;
    } cases[] = {{"01.asf", "01_01.amc.gz", 2751}, {"11.asf", "11_01.amc", 597}};
    Scratch dir;
    for (const Case& c : cases) {
        BaAMCMotion m;
        ASSERT_EQ(load(m, dataPath(c.amc)), Strings{}) << c.amc;
        expectShape(m, c.samples, 29, 62);
        for (const char* name : {"once.amc", "once.amc.gz"}) {
            ASSERT_EQ(save(m, dir.path(name)), Strings{}) << name;
            BaAMCMotion back;
            ASSERT_EQ(load(back, dir.path(name)), Strings{}) << name;
            expectSameSamples(m, back);
            ASSERT_EQ(save(back, dir.path("twice.amc")), Strings{});
            EXPECT_EQ(fileText(dir.path("twice.amc")), fileText(dir.path("once.amc"))) << c.amc << " " << name;
        }

        BaASFSkeleton skeleton;
        skeleton.load(dataPath(c.asf).c_str());
        ASSERT_FALSE(BtHasGlobalError());
        Posted p;
        BaAMCConformToASF(m, skeleton);
        EXPECT_EQ(p.texts(), Strings{}) << c.amc;
        for (int i = 0; i < m.samples.count; ++i)
            for (int g = 0; g < m.samples.data[i].groups.count; ++g) {
                const BtDArray<BaAMCChannelValue>& v = m.samples.data[i].groups.data[g].values;
                for (int k = 0; k < v.count; ++k) ASSERT_EQ(v.data[k].type, BaAMCChannelValue::Float);
            }
        ASSERT_TRUE(m.effectiveUnits);
    }
}

TEST_F(AmcFile, FixturesLoadAndRoundTrip) {
    struct Case {
        const char* name;
        int samples;
        int groups;
        int values;
        Strings messages;
    } cases[] = {
        {"small11.amc", 3, 2, 8, {}},
        {"noeol11.amc", 2, 2, 8, {}},
        {"tc21.amc", 3, 2, 9, {}},
        {"good22.amc", 2, 2, 10, {}},
    };
    Scratch dir;
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAMCMotion m;
        EXPECT_EQ(load(m, dataPath(c.name)), c.messages) << c.name;
        expectShape(m, c.samples, c.groups, c.values);
        EXPECT_EQ(save(m, dir.path(c.name)), Strings{}) << c.name;
        BaAMCMotion back;
        EXPECT_EQ(load(back, dir.path(c.name)), Strings{}) << c.name;
        expectSameSamples(m, back);
    }
    // The 2.1 fixture's special values survive.
    BaAMCMotion m;
    load(m, dataPath("tc21.amc"));
    const BaAMCSample& s = m.samples.data[1];
    EXPECT_EQ(s.groups.data[0].values.count, 6);  // continued line
    EXPECT_EQ(s.groups.data[1].values.data[1].text, "x\\\"y");
    EXPECT_EQ(s.meta.getTag(BtStr("note")), "hello");
    EXPECT_EQ(m.samples.data[0].meta.getTag(BtStr("scene")), "a b");
    EXPECT_TRUE(m.samples.data[2].timecodes[0].unknown);
    EXPECT_EQ(m.samples.data[2].timecodes[1].fraction, 0.5f);
    // By channel, the escaped string of the embedded reference's attribute.
    BaAMCMotion c;
    load(c, dataPath("good22.amc"));
    EXPECT_EQ(c.samples.data[0].groups.data[1].values.data[3].text, "a \"b\" \\");
}

// A take converted to version 1.1 for an older program: the version 1.1 text holds the
// samples' values, the rate, the data format, the angle unit and the :asf-scale sections.
// Every other part of the header, and the samples' timecodes, are named once written, by the
// file save and the stream writer alike; the values read back as they were. A take read
// from a version 1.1 file and saved again loses nothing and says nothing.
TEST_F(AmcFile, ConversionToVersion11NamesWhatItLeavesOut) {
    Scratch dir;
    const std::string tc =
        "The output holds no parts of an AMC header beyond version 1.1: 2 timecode specifications and the "
        "timecodes of 3 samples of the input are left out.";
    const std::string full =
        "The output holds no parts of an AMC header beyond version 1.1: the name, the documentation, the :asf "
        "path, the embedded reference skeleton, the sample offset, the frame range, the mass and length units, 3 "
        "timecode specifications, 2 :scale entries, 2 :rotate-offset entries, 2 :translate-offset entries, 9 "
        "constants and 1 constant overrides of the input are left out.";
    const struct {
        const char* name;
        std::string warning;
    } cases[] = {{"tc21.amc", tc}, {"full21.amc", full}, {"small11.amc", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaAMCMotion m;
        ASSERT_EQ(load(m, dataPath(c.name)), Strings{});
        m.version = 1.1f;
        const Strings expected = c.warning.empty() ? Strings{} : Strings{c.warning};
        EXPECT_EQ(save(m, dir.path("old.amc")), expected);
        BtMessageList messages;
        std::ostringstream out;
        m.write(out, messages);
        EXPECT_EQ(texts(messages), expected);
        EXPECT_EQ(out.str(), fileText(dir.path("old.amc")));
        BaAMCMotion back;
        ASSERT_EQ(load(back, dir.path("old.amc")), Strings{});
        ASSERT_EQ(back.samples.count, m.samples.count);
        for (int i = 0; i < m.samples.count; ++i) EXPECT_TRUE(back.samples.data[i].timecodes.empty());
    }
}

// A file its embedded reference refuses is a failed read: an editor's take loaded before
// stays whole, header and samples, and an empty motion stays empty.
TEST_F(AmcFile, ReferenceMissingChannel) {
    BaAMCMotion take, m, empty;
    ASSERT_EQ(load(take, dataPath("bychannel22.amc")), Strings{});
    ASSERT_EQ(load(m, dataPath("bychannel22.amc")), Strings{});
    for (BaAMCMotion* into : {&m, &empty}) {
        BtGlobalMessages.clear();
        Strings t = load(*into, dataPath("missing22.amc"));
        EXPECT_EQ(t, (Strings{"The ASF-REFERENCE specifies more channels for \"spine\" than exist in the amc for sample 2.",
                              "Unable to read \"" + dataPath("missing22.amc") + "\"."}));
        EXPECT_TRUE(BtHasGlobalError());
    }
    expectSameSamples(m, take);
    EXPECT_TRUE(m.equals(take));
    EXPECT_NE(m.referenceSkeleton, nullptr);
    EXPECT_EQ(empty.samples.count, 0);
    EXPECT_EQ(empty.groupNames.names.size(), 0u);
}

TEST_F(AmcFile, EveryPrefixReadsOrFailsCleanly) {
    for (const char* name : {"tc21.amc", "small11.amc", "good22.amc"}) {
        std::string text = fileText(dataPath(name));
        for (size_t n = 0; n <= text.size(); ++n) {
            BtGlobalMessages.clear();
            BaAMCMotion m;
            std::istringstream in(text.substr(0, n));
            m.read(in, BtStr(VARNEL_TEST_DATA_DIR), 0, 0.0f);
            if (BtHasGlobalError()) continue;
            // What was accepted writes and reads back.
            BtMessageList messages;
            std::ostringstream out;
            m.write(out, messages);
            if (BtHasError(messages)) continue;
            BaAMCMotion back;
            std::istringstream again(out.str());
            back.read(again, BtStr(VARNEL_TEST_DATA_DIR), 0, 0.0f);
            ASSERT_FALSE(BtHasGlobalError()) << name << " prefix " << n;
            expectSameSamples(m, back);
        }
    }
}

// A last line without its line end stands: the text reads as it does with one, the
// number line of a last sample without groups included, whether samples are dropped or not.
TEST_F(AmcFile, LastLineWithoutLineEndStands) {
    const char* texts[] = {
        ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2\n2\nroot 3 4\n3\n",
        ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2\n2\nroot 3 4\n",
        ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2\n2\nroot 3 4\n3\nroot 5 6\n4\n",
        ":version 2.1\n:timecode-specification\n  ltc 30\n:samples\n1 01:00:00:00\nroot 1\n2 01:00:00:01\n",
    };
    for (const char* text : texts) {
        const std::string withEnd(text);
        const std::string withoutEnd = withEnd.substr(0, withEnd.size() - 1);
        for (float drop : {0.0f, 0.5f}) {
            BaAMCMotion a, b;
            std::istringstream inA(withEnd), inB(withoutEnd);
            Posted p;
            a.read(inA, BtStr("/"), 0, drop);
            b.read(inB, BtStr("/"), 0, drop);
            ASSERT_EQ(p.texts(), Strings{}) << text;
            ASSERT_GT(a.samples.count, 0) << text;
            expectSameSamples(a, b);
        }
    }
}

// The loaders given a path that the motion or header itself holds (which the read
// replaces) report it as they would a separate copy.
TEST_F(AmcFile, PathHeldByTheMotionItself) {
    Scratch dir;
    const std::string badSample = dir.path("bad_sample.amc");
    std::ofstream(badSample) << ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1\n0\n";
    BaAMCMotion m;
    m.name = badSample.c_str();
    Strings got = load(m, m.name.c_str());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "Unable to read \"" + badSample + "\".");
    const std::string badFirst = dir.path("bad_first.amc");
    std::ofstream(badFirst) << ":FULLY-SPECIFIED\n:DEGREES\n0\nroot 1\n";
    BaAMCMotion f;
    f.name = badFirst.c_str();
    Posted p;
    BaAMCLoadFirstSample(f, f.name.c_str());
    ASSERT_FALSE(p.texts().empty());
    EXPECT_EQ(p.texts().back(), "Unable to read '" + badFirst + "'.");

    const std::string badHeader = dir.path("bad_header.amc");
    std::ofstream(badHeader) << ":version 2.1\n:unknown\n";
    BaAMCHeader h;
    h.name = badHeader.c_str();
    Posted q;
    EXPECT_FALSE(BaAMCLoadHeader(h.name.c_str(), &h, false));
    ASSERT_FALSE(q.texts().empty());
    EXPECT_EQ(q.texts().back(), "Unable to read \"" + badHeader + "\".");
}

TEST_F(AmcFile, FirstSampleAndMissingFiles) {
    BaAMCMotion m;
    EXPECT_EQ(load(m, dataPath("small11.amc")), Strings{});
    Posted p;
    BaAMCMotion first;
    BaAMCLoadFirstSample(first, dataPath("01_01.amc.gz").c_str());
    EXPECT_EQ(p.texts(), Strings{});
    expectShape(first, 1, 29, 62);

    std::string missing = dataPath("no_such.amc");
    Strings t = load(m, missing);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(m.samples.count, 3);  // untouched
    BtGlobalMessages.clear();
    Posted q;
    BaAMCLoadFirstSample(first, missing.c_str());
    EXPECT_EQ(q.texts().back(), "Unable to open '" + missing + "'.");
}

// A path that the writability check refuses ends the save with the check's reasons;
// "Unable to create" is for a stream that does not open although the path looked writable.
TEST_F(AmcFile, UnwritablePathsNameTheirReason) {
    Scratch dir;
    BaAMCMotion good;
    ASSERT_EQ(load(good, dataPath("small11.amc")), Strings{});
    const std::string refused[] = {dir.path("no/such/dir/m.amc"), dir.dir()};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        BtMessageList check;
        ASSERT_FALSE(BtCheckWritable(path.c_str(), check));
        EXPECT_EQ(save(good, path), texts(check));
    }
    const std::string link = dir.path("link.amc");
    ASSERT_EQ(symlink(dir.path("gone/m.amc").c_str(), link.c_str()), 0);
    BtMessageList check;
    ASSERT_TRUE(BtCheckWritable(link.c_str(), check));
    Strings t = save(good, link);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), "Unable to create \"" + link + "\".");
    EXPECT_NE(access(dir.path("gone").c_str(), F_OK), 0);
}

TEST_F(AmcFile, FailedSavesLeaveTargetIntact) {
    Scratch dir;
    const std::string target = dir.path("keep.amc");
    BaAMCMotion good;
    ASSERT_EQ(load(good, dataPath("small11.amc")), Strings{});
    ASSERT_EQ(save(good, target), Strings{});
    const std::string before = fileText(target);

    BaAMCMotion nan = good;
    nan.samples.data[2].groups.data[1].values.data[0].value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(save(nan, target),
              (Strings{"Bone \"hip\" has an invalid floating point value.", "Invalid floating point value in sample 3.",
                       "The AMC data one or more invalid floating point values, save aborted.  The existing file \"" +
                           target + "\" has not be overwritten."}));
    EXPECT_EQ(save(nan, dir.path("new.amc")).back(),
              "The AMC data has one or more invalid floating point values, save aborted.");
    EXPECT_NE(access(dir.path("new.amc").c_str(), F_OK), 0);

    BaAMCMotion fewer = good;
    fewer.samples.data[2].setGroupCount(1);
    // Refused before the file is opened; the save then names the file, as after any failed write.
    EXPECT_EQ(save(fewer, target),
              (Strings{"The number of skeleton nodes in sample 3 differs from the number of skeleton nodes in previous "
                       "samples.",
                       "Unable to write \"" + target + "\"."}));
    EXPECT_EQ(fileText(target), before);

    // Writing a motion with differing counts is refused before anything is written.
    BtMessageList messages;
    std::ostringstream out;
    fewer.write(out, messages);
    EXPECT_EQ(
        texts(messages).back(),
        "The number of skeleton nodes in sample 3 differs from the number of skeleton nodes in previous samples.");
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.fail());

    {
        // A directory that may not be written; as root the save runs in a child that has
        // given up its rights, since root may write anywhere.
        const std::string locked = dir.path("locked");
        mkdir(locked.c_str(), 0755);
        ASSERT_EQ(save(good, locked + "/m.amc"), Strings{});
        const std::string lockedBefore = fileText(locked + "/m.amc");
        chmod(locked.c_str(), 0555);
        chmod(dir.dir().c_str(), 0755);
        BaAMCMotion other = good;
        other.samples.data[0].number = 10;
        if (geteuid() != 0) {
            EXPECT_FALSE(save(other, locked + "/m.amc").empty());
        } else {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
                _exit(save(other, locked + "/m.amc").empty() ? 1 : 0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        chmod(locked.c_str(), 0755);
        EXPECT_EQ(fileText(locked + "/m.amc"), lockedBefore);
    }

    // A compressor that is killed leaves the old compressed file in place.
    const std::string gz = dir.path("keep.amc.gz");
    ASSERT_EQ(save(good, gz), Strings{});
    const std::string gzBefore = fileText(gz);
    const std::string bin = dir.path("bin");
    mkdir(bin.c_str(), 0755);
    {
        std::ofstream script(bin + "/gzip");
        script << "#!/bin/sh\nkill -9 $$\n";
    }
    chmod((bin + "/gzip").c_str(), 0755);
    const char* saved = std::getenv("PATH");
    const std::string savedPath = saved ? saved : "";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    Strings t = save(good, gz);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), "Unable to write \"" + gz + "\".");
    EXPECT_EQ(fileText(gz), gzBefore);
}
