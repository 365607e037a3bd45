// Operations handed what their own object holds (a name of one of its entries, one of its
// lists, one of its elements): each row runs the call once on the object's own memory and
// once on a separate copy of the argument, and the two objects must end the same. Run under
// the sanitizer build, a row that reads freed memory fails there as well.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_asf_scale.h"
#include "asfamc/amc_conform.h"
#include "asfamc/amc_const_text.h"
#include "asfamc/amc_header.h"
#include "asfamc/amc_motion.h"
#include "asfamc/amc_reference.h"
#include "asfamc/asf_const.h"
#include "asfamc/asf_dof_names.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tests/twin_table.h"

namespace own_memory_test {

// Adds nothing to asftest::AsfTest.
class OwnMemory : public asftest::AsfTest {};

// A version 2.1 header with two entries in every named list and two constants.
BaAMCHeader header() {
    BaAMCHeader h;
    h.version = 2.1f;
    // Both units get the same values. No row changes them, so they match in both objects of a row.
    h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
    h.effectiveUnits->length = {1, true, 2};
    h.effectiveUnits->angle = {1, true, 2};
    // One entry per name in each list, so a call by the first entry's name leaves b and the global
    // entries.
    for (const char* n : {"a", "b"}) {
        BaAMCTimecodeSpec t;
        t.name = n;
        t.bones = {BtStr(n)};
        h.timecodeSpecs.push_back(t);
        h.scales.push_back({2.0f, BtStr(n)});
        BaAMCTranslateOffset o;
        o.name = n;
        o.offset = BtPoint(1, 2, 3);
        h.translateOffsets.push_back(o);
        BaAMCRotateOffset r;
        r.name = n;
        r.angles = BtPoint(0.1f, 0.2f, 0.3f);
        h.rotateOffsets.push_back(r);
        BaAMCASFScaleSet set;
        set.name = n;
        set.factor = 2;
        // Record names join the set's name and a letter: "ax" and "ay" in set a, "bx" and "by" in
        // set b.
        for (const char* b : {"x", "y"}) {
            BaAMCASFScale rec;
            rec.name = BtStr((std::string(n) + b).c_str());
            rec.operations.push_back(new BaAMCASFScale::UniformFactor(2));
            set.scales.push_back(rec);
        }
        h.asfScales.push_back(set);
        // Each name also gets a string constant on bone "bone" with the value "v". Rows cast it
        // back to BaAMCStrConstant.
        h.constants.push_back(new BaAMCStrConstant(BtStr(n), BtStr("bone"), BtStr("v")));
    }
    // The global entries, which the setters change.
    BaAMCTranslateOffset g;
    // No name is set, so this is the global entry. It is pushed last, so back() reaches it.
    g.offset = BtPoint(4, 5, 6);
    h.translateOffsets.push_back(g);
    BaAMCRotateOffset r;
    r.angles = BtPoint(0.4f, 0.5f, 0.6f);
    // Elements 0 and 2 of the order are set; element 1 keeps its default.
    r.order.data[0] = 3;
    r.order.data[2] = 1;
    h.rotateOffsets.push_back(r);
    return h;
}

BaAMCMotion motion() {
    BaAMCMotion m;
    // Replaces only the header part of the motion with a fresh header().
    static_cast<BaAMCHeader&>(m) = header();
    // Two groups, root and a, which each appended sample takes.
    m.setGroupNames(std::vector<BtStr>{BtStr("root"), BtStr("a")});
    for (int n = 1; n <= 3; ++n) {
        BaAMCSample* s = m.appendSample(n);
        // Each group of each sample gets two values.
        for (int g = 0; g < s->groups.count; ++g) s->groups.data[g].values.setCount(2);
        BaAMCTimecodeValue t;
        t.fraction = 0.5f;
        // Two timecode values with fraction 0.5, one for each of the streams a and b.
        s->timecodes = {t, t};
    }
    return m;
}

// A whole skeleton text that sets what a read replaces: name, units, documentation, a root,
// a bone and a skin entry relative to the base folder.
const char* const kSkeletonText =
    ":version 2.1\n:name own\n:units\n  mass kg\n  length cm\n  angle deg\n:documentation\n"
    "  read from its own text\n:root\n  axis xyz\n  order tx ty tz\n:bonedata\n  begin\n    id 1\n"
    "    name own_a\n    direction 1 0 0\n    length 2\n    axis 0 0 0 xyz\n  end\n"
    ":hierarchy\n  begin\n    root own_a\n  end\n:skin\n  begin\n    name body\n"
    "    path \"skins/body.obj\"\n  end\n";

// A whole AMC text whose header and samples replace what a motion held.
const char* const kAmcText =
    "# taken from its own text\n:version 2.1\n:name own\n:documentation\n  read from its own text\n"
    ":const\n  radius 2.5 hips \"left hand\"\n:samples\n1\nhips 1 2 3\nhand 4\n2\nhips 5 6 7\nhand 8\n";

// Bones a and b, with b a child of a and a with one rx DOF.
BaASFSkeleton skeleton() {
    BaASFSkeleton s;
    asftest::readText(s,
                      ":version 2.1\n:name s\n:units\n  mass kg\n  length in\n  angle deg\n:root\n  axis xyz\n"
                      "  order tx ty tz rx ry rz\n"
                      ":bonedata\n  begin\n    id 1\n    name a\n    direction 1 0 0\n    length 1\n"
                      "    axis 0 0 0 xyz\n    dof rx\n  end\n  begin\n    id 2\n    name b\n"
                      "    direction 1 0 0\n    length 1\n    axis 0 0 0 xyz\n  end\n"
                      ":hierarchy\n  begin\n    root a\n    a b\n  end\n");
    // If the read fails, the EXPECT records it and an empty bone is pushed, so bones[0] still
    // exists for the rows.
    EXPECT_EQ(s.bones.size(), 2u);
    if (s.bones.empty()) s.bones.push_back(std::make_unique<BaASFBone>());
    // Bone a gets one constant and one attribute for the rows that add them again or copy them
    // onto themselves.
    auto k = std::make_unique<BaASFStrConst>();
    k->name = "k";
    k->value = "v";
    s.bones[0]->constants.push_back(std::move(k));
    auto attr = std::make_unique<BaASFAttr>();
    attr->name = "w";
    s.bones[0]->attributes.push_back(std::move(attr));
    // A skin the writer takes (a path and a length unit), so that the compared text is the
    // whole written skeleton rather than the empty text of a refused one.
    auto skin = std::make_unique<BaASFSkin>();
    skin->name = "skin";
    skin->path.name = "/base/skin.obj";
    // Only the number the test gives the skin's unit; it is not explained further.
    skin->units.code = 4;
    s.skins.push_back(std::move(skin));
    // The whole skeleton must write, so the rows compare full texts.
    EXPECT_NE(asftest::writeText(s), "");
    return s;
}

// What a header holds, as text: equal texts mean equal headers for these rows.
std::string text(const BaAMCHeader& h) {
    std::ostringstream out;
    BtMessageList messages;
    h.write(out, messages);
    std::string t = out.str();
    for (BtMessage* m = messages.head(); m; m = m->older()) t += std::string("| ") + m->text().c_str();
    // Adds the last translate offset and last rotate angles, where the setters write. An empty
    // list adds a zero point.
    for (const BtPoint& p : {h.translateOffsets.empty() ? BtPoint() : h.translateOffsets.back().offset,
                             h.rotateOffsets.empty() ? BtPoint() : h.rotateOffsets.back().angles})
        t += " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    return t;
}

std::string text(const BaAMCMotion& m) {
    std::ostringstream out;
    BtMessageList messages;
    m.write(out, messages);
    std::string t = out.str();
    for (BtMessage* x = messages.head(); x; x = x->older()) t += std::string("| ") + x->text().c_str();
    // Each name in the table with the index find gives for it, so a table whose look-up no longer
    // matches its names shows.
    for (const BtStr& n : m.groupNames.names) t += std::string(" ") + n.c_str() + "@" + std::to_string(m.groupNames.find(n.c_str()));
    for (int i = 0; i < m.samples.count; ++i) {
        const BaAMCSample& s = m.samples.data[i];
        // "+" when the sample points at this motion's own table, "-" when it points anywhere else.
        t += " s" + std::to_string(s.number) + (s.groupNames == &m.groupNames ? "+" : "-");
        for (int g = 0; g < s.groups.count; ++g) {
            const BtStr* n = BaAMCGroupName(s, g);
            t += std::string(" ") + (n ? n->c_str() : "<none>");
        }
        for (const BaAMCTimecodeValue& v : s.timecodes) t += " " + std::to_string(v.fraction);
    }
    return t;
}

// Adds each bone's constant and attribute counts and attribute names, the skin names and the skin
// paths, so lists the writer may leave out are compared too.
std::string text(const BaASFSkeleton& s) {
    std::ostringstream out;
    s.write(out);
    std::string t = out.str();
    for (const auto& b : s.bones) {
        t += std::string(" ") + b->name.c_str() + ":" + std::to_string(b->constants.size()) + "," +
             std::to_string(b->attributes.size());
        for (const auto& a : b->attributes) t += std::string(" ") + (a ? a->name.c_str() : "<null>");
    }
    for (const auto& k : s.skins) t += std::string(" skin ") + (k ? k->name.c_str() : "<null>");
    for (const BtPath& p : s.skinPaths) t += std::string(" path ") + p.name.c_str();
    return t;
}

// A row: the call on the object's own memory and on a copy of the argument, and the
// object's state afterwards as text.
template <class T>
struct Row {
    // Shown with a failing expectation.
    const char* what;
    // Called twice to make two equal objects.
    std::function<T()> make;
    // Passes the call an argument taken from the object itself.
    std::function<void(T&)> own;
    // Makes the same call with a separate copy of that argument.
    std::function<void(T&)> copied;
};

template <class T>
void runRows(const std::vector<Row<T>>& rows) {
    for (const Row<T>& r : rows) {
        T a = r.make();
        T b = r.make();
        asftest::Posted pa;
        r.own(a);
        // The messages from a are taken before b is touched, so b's messages cannot enter them.
        const std::vector<std::string> ownMessages = pa.texts();
        asftest::Posted pb;
        r.copied(b);
        const std::vector<std::string> copyMessages = pb.texts();
        EXPECT_EQ(ownMessages, copyMessages) << r.what;
        EXPECT_EQ(text(a), text(b)) << r.what;
        // Cleared so the next row starts with an empty global list.
        BtGlobalMessages.clear();
    }
}

template <class T>
T copyOf(const T& v) {
    return v;
}

// Records enough to grow a section's vector, then numbers and a line that the reader
// refuses, each with the keyword in its message.
const char* const kGrowingScaleText =
    "  begin\n    name z1\n    factor 3\n  end\n  begin\n    name z2\n    factor 3\n  end\n"
    "  begin\n    name z3\n    factor 3\n  end\n  begin\n    name z4\n    factor 3\n  end\n"
    "  begin\n    name z5\n    factor x\n  end\n";

TEST_F(OwnMemory, HeaderOperationsOnTheirOwnEntries) {
    using H = BaAMCHeader;
    using asftest::at;
    // Each row removes or sets by a name or value that lives in the entry the call changes.
    std::vector<Row<H>> rows = {
        {"removeTimecodeSpec by the timecode stream's own name", header,
         [](H& h) { h.removeTimecodeSpec(h.timecodeSpecs.front().name); },
         [](H& h) { h.removeTimecodeSpec(copyOf(h.timecodeSpecs.front().name)); }},
        {"removeScale by the entry's own name", header, [](H& h) { h.removeScale(h.scales.front().name); },
         [](H& h) { h.removeScale(copyOf(h.scales.front().name)); }},
        {"removeTranslateOffset by the entry's own name", header,
         [](H& h) { h.removeTranslateOffset(h.translateOffsets.front().name); },
         [](H& h) { h.removeTranslateOffset(copyOf(h.translateOffsets.front().name)); }},
        {"removeRotateOffset by the entry's own name", header,
         [](H& h) { h.removeRotateOffset(h.rotateOffsets.front().name); },
         [](H& h) { h.removeRotateOffset(copyOf(h.rotateOffsets.front().name)); }},
        {"removeASFScaleSet by the section's own name", header,
         [](H& h) { h.removeASFScaleSet(h.asfScales.front().name); },
         [](H& h) { h.removeASFScaleSet(copyOf(h.asfScales.front().name)); }},
        {"setGlobalTranslateOffset from the global entry's own offset", header,
         [](H& h) { h.setGlobalTranslateOffset(h.translateOffsets.back().offset); },
         [](H& h) { h.setGlobalTranslateOffset(copyOf(h.translateOffsets.back().offset)); }},
        {"setGlobalTranslateOffset from another entry's offset", header,
         [](H& h) { h.setGlobalTranslateOffset(h.translateOffsets.front().offset); },
         [](H& h) { h.setGlobalTranslateOffset(copyOf(h.translateOffsets.front().offset)); }},
        {"setGlobalRotateOffset: angles of the global entry", header,
         [](H& h) { h.setGlobalRotateOffset(h.rotateOffsets.back().angles, at(h.rotateOffsets, 0).order); },
         [](H& h) { h.setGlobalRotateOffset(copyOf(h.rotateOffsets.back().angles), at(h.rotateOffsets, 0).order); }},
        {"setGlobalRotateOffset: order of the global entry", header,
         [](H& h) { h.setGlobalRotateOffset(at(h.rotateOffsets, 0).angles, h.rotateOffsets.back().order); },
         [](H& h) { h.setGlobalRotateOffset(at(h.rotateOffsets, 0).angles, copyOf(h.rotateOffsets.back().order)); }},
        {"setGlobalRotateOffset: zero angles remove the entry that holds the order", header,
         [](H& h) {
             // Copies the global entry, gives it zero angles and the name "zero", then passes
             // those angles with the order of entry 2. Entry 2 is the global entry, after a and b.
             h.rotateOffsets.push_back(h.rotateOffsets.back());
             h.rotateOffsets.back().angles = BtPoint(0, 0, 0);
             h.rotateOffsets.back().name = "zero";
             h.setGlobalRotateOffset(h.rotateOffsets.back().angles, at(h.rotateOffsets, 2).order);
         },
         [](H& h) {
             h.rotateOffsets.push_back(h.rotateOffsets.back());
             h.rotateOffsets.back().angles = BtPoint(0, 0, 0);
             h.rotateOffsets.back().name = "zero";
             // Both arguments are copied before the call, so the removal cannot reach them.
             h.setGlobalRotateOffset(copyOf(h.rotateOffsets.back().angles), copyOf(at(h.rotateOffsets, 2).order));
         }},
        {"setASFSkeleton from the header's own skeleton", header,
         [](H& h) {
             // A fresh skeleton first, then the held one passed back to both setters. asfPath
             // takes a name from a bone of the held skeleton.
             h.setASFSkeleton(skeleton());
             h.setASFSkeleton(*h.asfSkeleton);
             h.setReferenceSkeleton(*h.asfSkeleton);
             h.asfPath = h.asfSkeleton->bones.front()->name;
         },
         [](H& h) {
             h.setASFSkeleton(skeleton());
             h.setASFSkeleton(copyOf(*h.asfSkeleton));
             h.setReferenceSkeleton(copyOf(*h.asfSkeleton));
             h.asfPath = h.asfSkeleton->bones.front()->name;
         }},
        {"setReferenceSkeleton from its own skeleton", header,
         [](H& h) {
             // Same pattern for the reference skeleton alone.
             h.setReferenceSkeleton(skeleton());
             h.setReferenceSkeleton(*h.referenceSkeleton);
         },
         [](H& h) {
             h.setReferenceSkeleton(skeleton());
             h.setReferenceSkeleton(copyOf(*h.referenceSkeleton));
         }},
        {"BaAMCSetConstant: name, text and bone of the constant it replaces", header,
         [](H& h) {
             // The first call passes the constant's own name, value and bone, with kind 0.
             BaAMCConstant* c = h.constants.front();
             // The cast holds because header() makes every constant a BaAMCStrConstant.
             BaAMCSetConstant(h.constants, c->name, static_cast<BaAMCStrConstant*>(c)->value, c->bone, 0);
             c = h.constants.front();
             BaAMCSetConstant(h.constants, c->name, BtStr(), c->bone, 4);  // another kind: replaced
         },
         [](H& h) {
             // The same two calls, with the name, value and bone copied before each one.
             BaAMCConstant* c = h.constants.front();
             BaAMCSetConstant(h.constants, copyOf(c->name), copyOf(static_cast<BaAMCStrConstant*>(c)->value),
                              copyOf(c->bone), 0);
             c = h.constants.front();
             BaAMCSetConstant(h.constants, copyOf(c->name), BtStr(), copyOf(c->bone), 4);
         }},
        {"BaAMCReadASFScale keyword is the section's own name", header,
         [](H& h) {
             std::istringstream in("  begin\n    name z\n    factor 3\n  end\n");
             // The keyword is the name of the set the read fills.
             BaAMCReadASFScale(in, h.asfScales.front().name, h.asfScales.front());
         },
         [](H& h) {
             std::istringstream in("  begin\n    name z\n    factor 3\n  end\n");
             BaAMCReadASFScale(in, copyOf(h.asfScales.front().name), h.asfScales.front());
         }},
        {"BaAMCReadASFScale keyword is a record's name in the set it fills", header,
         [](H& h) {
             std::istringstream in(kGrowingScaleText);
             // The keyword is the name of a record in the very set the five records are appended
             // to.
             BaAMCReadASFScale(in, h.asfScales.front().scales.front().name, h.asfScales.front());
         },
         [](H& h) {
             std::istringstream in(kGrowingScaleText);
             BaAMCReadASFScale(in, copyOf(h.asfScales.front().scales.front().name), h.asfScales.front());
         }},
    };
    // Runs each header row on two fresh headers.
    runRows(rows);
}

TEST_F(OwnMemory, ScaleSectionRemovesByARecordsOwnName) {
    // Set a, with the records "ax" and "ay".
    BaAMCASFScaleSet own = header().asfScales.front();
    BaAMCASFScaleSet other = own;
    EXPECT_TRUE(own.remove(own.scales.front().name));  // the name shifts while records move up
    EXPECT_TRUE(other.remove(copyOf(other.scales.front().name)));
    ASSERT_EQ(own.scales.size(), 1u);
    // Both sets must keep the same single record.
    EXPECT_TRUE(own.scales == other.scales);
    // Finding by the remaining record's own name gives that record's own address.
    EXPECT_EQ(own.find(own.scales.front().name), &own.scales.front());
}

// The motion with three timecode streams at 30 frames a second, each sample holding one
// value (so reading three moves them to a new block); the sample text's later values lie
// beyond the rate, which the reader adjusts.
BaAMCMotion timedMotion() {
    BaAMCMotion m = motion();
    BaAMCTimecodeSpec third;
    // A third stream with no bones, so the sample text's three timecodes each have a stream.
    third.name = "c";
    m.timecodeSpecs.push_back(third);
    for (BaAMCTimecodeSpec& t : m.timecodeSpecs) {
        // Every stream is made known at 30 frames a second with a known drop-frame flag.
        t.rateUnknown = false;
        t.rate = 30;
        t.dropFrameUnknown = false;
    }
    for (int i = 0; i < m.samples.count; ++i) {
        // One value per sample, and shrink_to_fit leaves room for exactly one.
        m.samples.data[i].timecodes = {BaAMCTimecodeValue()};
        m.samples.data[i].timecodes.shrink_to_fit();
    }
    return m;
}
// Three timecodes, two of them past 30 frames.
const char* const kTimedSampleText = "1 00:00:01:10 00:00:01:45 00:00:01:50\nroot 1 2\na 3 4\n";

TEST_F(OwnMemory, MotionOperationsOnTheirOwnLists) {
    using M = BaAMCMotion;
    // Each row passes a list, name or element of the motion back to it.
    std::vector<Row<M>> rows = {
        {"setSamples with the motion's own samples", motion, [](M& m) { m.setSamples(m.samples); },
         [](M& m) { m.setSamples(copyOf(m.samples)); }},
        {"setGroupNames with the motion's own names", motion, [](M& m) { m.setGroupNames(m.groupNames.names); },
         [](M& m) { m.setGroupNames(copyOf(m.groupNames.names)); }},
        {"group name table: a name added from the table", motion,
         [](M& m) { m.groupNames.add(m.groupNames.names.front()); },
         [](M& m) { m.groupNames.add(copyOf(m.groupNames.names.front())); }},
        {"clearSubframes by a timecode stream's own name", motion,
         [](M& m) { m.clearSubframes(m.timecodeSpecs.back().name); },
         [](M& m) { m.clearSubframes(copyOf(m.timecodeSpecs.back().name)); }},
        {"keepSubframes given the names of the timecode streams", motion,
         [](M& m) {
             // The keep list holds the first stream's name, so the other stream's subframes are
             // cleared.
             BtArray<BtStr> keep;
             keep.append(m.timecodeSpecs.front().name);
             m.keepSubframes(keep);
         },
         [](M& m) {
             BtArray<BtStr> keep;
             keep.append(copyOf(m.timecodeSpecs.front().name));
             m.keepSubframes(keep);
         }},
        {"a sample's groups set from its own groups", motion,
         [](M& m) { m.samples.data[0].setGroups(m.samples.data[0].groups); },
         [](M& m) { m.samples.data[0].setGroups(copyOf(m.samples.data[0].groups)); }},
        {"a sample's groups set from another sample of the motion", motion,
         [](M& m) { m.samples.data[0].setGroups(m.samples.data[1].groups); },
         [](M& m) { m.samples.data[0].setGroups(copyOf(m.samples.data[1].groups)); }},
        {"a sample attached to the motion's table again", motion,
         [](M& m) { m.samples.data[1].attachNames(m.groupNames); },
         [](M& m) {
             // A separate table with the same names gives the same group names.
             m.samples.data[1].attachNames(m.groupNames);
         }},
        {"a sample assigned from itself through the array", motion,
         [](M& m) { m.samples.data[0] = m.samples.data[0]; },
         [](M& m) { m.samples.data[0] = copyOf(m.samples.data[0]); }},
        {"conform against the header's own skeleton", motion,
         [](M& m) {
             // The conform reads the skeleton the motion holds.
             m.setASFSkeleton(skeleton());
             BaAMCConformToASF(m, *m.asfSkeleton);
         },
         [](M& m) {
             m.setASFSkeleton(skeleton());
             BaAMCConformToASF(m, copyOf(*m.asfSkeleton));
         }},
        {"reference check against the header's own reference skeleton", motion,
         [](M& m) {
             // The reference check reads the motion's own reference skeleton.
             m.setReferenceSkeleton(skeleton());
             BaAMCCheckReference(m, *m.referenceSkeleton, true);
         },
         [](M& m) {
             m.setReferenceSkeleton(skeleton());
             BaAMCCheckReference(m, copyOf(*m.referenceSkeleton), true);
         }},
        {"a sample read with its adjusted flag inside its own timecodes", timedMotion,
         [](M& m) {
             // The adjusted flag points into the sample's own timecodes, which the read of three
             // values may move.
             BaAMCSample& s = m.samples.data[0];
             std::istringstream in(kTimedSampleText);
             s.read(in, m, m.groupNames, &s.timecodes.front().dropFrame, INT_MIN, nullptr);
         },
         [](M& m) {
             BaAMCSample& s = m.samples.data[0];
             // A separate flag, so the read writes nothing into the timecodes through it.
             bool flag = s.timecodes.front().dropFrame;
             std::istringstream in(kTimedSampleText);
             s.read(in, m, m.groupNames, &flag, INT_MIN, nullptr);
         }},
        {"read with the directory the motion holds", motion,
         [](M& m) {
             // The directory passed to the read is the field the read sets.
             m.baseDirectory = "/some/dir";
             std::istringstream in(":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2\n");
             m.read(in, m.baseDirectory, 0, 0.0f);
         },
         [](M& m) {
             m.baseDirectory = "/some/dir";
             std::istringstream in(":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2\n");
             m.read(in, copyOf(m.baseDirectory), 0, 0.0f);
         }},
    };
    runRows(rows);
}

TEST_F(OwnMemory, SkeletonOperationsOnTheirOwnNodes) {
    using S = BaASFSkeleton;
    // Each row hands the skeleton one of its own nodes, skins or lists.
    std::vector<Row<S>> rows = {
        {"appendBoneCopy of one of its bones", skeleton, [](S& s) { s.appendBoneCopy(*s.bones.front()); },
         [](S& s) { s.appendBoneCopy(copyOf(*s.bones.front())); }},
        {"addSkin of one of its skins", skeleton, [](S& s) { s.addSkin(*s.skins.front()); },
         [](S& s) { s.addSkin(copyOf(*s.skins.front())); }},
        {"a node's constant added again", skeleton,
         [](S& s) { s.bones.front()->addConst(*s.bones.front()->constants.front()); },
         [](S& s) {
             // The constant is cloned through its virtual clone(), and the unique_ptr frees the
             // clone after the call.
             std::unique_ptr<BaASFConst> c(s.bones.front()->constants.front()->clone());
             s.bones.front()->addConst(*c);
         }},
        {"a node's attribute added again", skeleton,
         [](S& s) { s.bones.front()->addAttr(*s.bones.front()->attributes.front()); },
         [](S& s) { s.bones.front()->addAttr(copyOf(*s.bones.front()->attributes.front())); }},
        {"a node's constants copied onto themselves", skeleton,
         [](S& s) { BaASFCopyConstList(s.bones.front()->constants, s.bones.front()->constants); },
         [](S& s) {
             // Goes through a separate list, so the target and source are never the same list.
             BaASFConstList copy;
             BaASFCopyConstList(copy, s.bones.front()->constants);
             BaASFCopyConstList(s.bones.front()->constants, copy);
         }},
        {"a node's attributes appended to themselves", skeleton,
         [](S& s) { BaASFCopyAttrList(s.bones.front()->attributes, s.bones.front()->attributes); },
         [](S& s) {
             // The attribute list goes through a separate copy the same way.
             BaASFAttrList copy;
             BaASFCopyAttrList(copy, s.bones.front()->attributes);
             BaASFCopyAttrList(s.bones.front()->attributes, copy);
         }},
        {"a node assigned from another node of the skeleton", skeleton,
         [](S& s) { *s.bones.back() = *s.bones.front(); },
         [](S& s) { *s.bones.back() = copyOf(*s.bones.front()); }},
        {"skins appended to themselves", skeleton, [](S& s) { BaASFCopySkinList(s.skins, s.skins); },
         [](S& s) {
             // The skin list goes through a separate copy the same way.
             std::vector<std::unique_ptr<BaASFSkin>> copy;
             BaASFCopySkinList(copy, s.skins);
             BaASFCopySkinList(s.skins, copy);
         }},
        {"skin paths set from its own path names", skeleton,
         [](S& s) {
             // One skin path, then a list of that path's name and the skeleton's name, passed to
             // the setter that replaces skinPaths.
             s.skinPaths.resize(1);
             s.skinPaths[0].name = "/base/a.obj";
             BtArray<BtStr> names;
             names.append(s.skinPaths.front().name);
             names.append(s.name);
             s.setSkinPaths(names);
         },
         [](S& s) {
             s.skinPaths.resize(1);
             s.skinPaths[0].name = "/base/a.obj";
             BtArray<BtStr> names;
             names.append(copyOf(s.skinPaths.front().name));
             names.append(copyOf(s.name));
             s.setSkinPaths(names);
         }},
        // A stream over a text the skeleton holds reads it in place: the read must not free
        // it while it is still read.
        {"read from a stream over its own documentation", skeleton,
         [](S& s) {
             s.documentation = kSkeletonText;
             BtISStream in(s.documentation.c_str());
             s.read(in, BtStr("/base"));
         },
         [](S& s) {
             s.documentation = kSkeletonText;
             const std::string copy = s.documentation.c_str();
             BtISStream in(copy.c_str());
             s.read(in, BtStr("/base"));
         }},
        {"read from a stream over a bone's name, with a root's name as the folder", skeleton,
         [](S& s) {
             // The stream reads a bone's name, and the folder is a root's name. The read replaces
             // both.
             s.bones[0]->name = kSkeletonText;
             s.roots[0]->name = "/base";
             BtISStream in(s.bones[0]->name.c_str());
             s.read(in, s.roots[0]->name);
         },
         [](S& s) {
             s.bones[0]->name = kSkeletonText;
             s.roots[0]->name = "/base";
             const std::string copy = s.bones[0]->name.c_str();
             BtISStream in(copy.c_str());
             // A literal folder equal to the root's name.
             s.read(in, BtStr("/base"));
         }},
        {"read with its own name as the folder", skeleton,
         [](S& s) {
             // The folder is the skeleton's name, which the read replaces with "n".
             s.name = "/folder";
             std::istringstream in(":version 1.1\n:name n\n:root\n");
             s.read(in, s.name);
         },
         [](S& s) {
             s.name = "/folder";
             std::istringstream in(":version 1.1\n:name n\n:root\n");
             s.read(in, copyOf(s.name));
         }},
    };
    // Runs each skeleton row on two fresh skeletons.
    runRows(rows);

    // Look-ups by a name the skeleton holds, compared with the same look-up by a copy.
    BaASFSkeleton s = skeleton();
    // Whether b has a as an ancestor, asked by the held names and by copies of them.
    EXPECT_EQ(s.hasAncestor(s.bones.back()->name, s.bones.front()->name),
              s.hasAncestor(copyOf(s.bones.back()->name), copyOf(s.bones.front()->name)));
    std::vector<BaASFBone*> a, b;
    s.collectRootChildren(s.roots.front()->name, a);
    s.collectRootChildren(copyOf(s.roots.front()->name), b);
    EXPECT_EQ(a, b);
    a.clear();
    b.clear();
    // The copy's c_str stays valid until the end of the full expression, so the call still reads a
    // live string.
    s.collectBonesWithParent(a, s.bones.front()->name.c_str());
    s.collectBonesWithParent(b, copyOf(s.bones.front()->name).c_str());
    EXPECT_EQ(a, b);
    // Looking up the skin by its own name and by a copy must find the same skin.
    EXPECT_EQ(s.findSkin(s.skins.front()->name), s.findSkin(copyOf(s.skins.front()->name)));
}

// The codes of a DOF list's entries, read through as a range of ints (a hand-made view, which
// clang 14 accepts where it cannot compile the standard library's transform view).
struct CodesOf {
    // Not owned. It must outlive the view and be the list whose codes are read.
    const std::vector<BaASFDof>* entries;
    struct Iterator {
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        const BaASFDof* at = nullptr;
        // Yields each entry's code, read through the pointer at the moment it is dereferenced.
        int operator*() const { return at->code; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at;
            return before;
        }
        // Compares the entry pointers only.
        bool operator==(const Iterator&) const = default;
    };
    // Begin and end are taken from the vector when the call asks for them, so a call that changes
    // the vector while reading is run on its own memory.
    Iterator begin() const { return {entries->data()}; }
    Iterator end() const { return {entries->data() + entries->size()}; }
};

// Assignments, merges and reads handed the whole object or a list it holds.
TEST_F(OwnMemory, WholeObjectsAndTheirListsHandedBack) {
    using H = BaAMCHeader;
    using M = BaAMCMotion;
    using S = BaASFSkeleton;
    // Deep copies through each constant's clone(). drop deletes them after the call, so the row
    // owns the clones.
    auto clones = [](const std::vector<BaAMCConstant*>& v) {
        std::vector<BaAMCConstant*> c;
        for (const BaAMCConstant* k : v) c.push_back(k->clone());
        return c;
    };
    auto drop = [](std::vector<BaAMCConstant*>& v) {
        for (BaAMCConstant* k : v) delete k;
    };
    // Two samples that hold only root values.
    const char* amc = ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 1 2\n2\nroot 3 4\n";
    std::vector<Row<H>> headers = {
        {"header assigned from itself", header,
         [](H& h) {
             // Assignment through a const reference to the same header.
             const H& same = h;
             h = same;
         },
         [](H& h) { h = copyOf(h); }},
        {"mergeConstants with its own constants, replacing", header,
         [](H& h) { h.mergeConstants(h.constants, true); },
         [&](H& h) {
             // The merge gets separate constants with the same content as the header's own.
             std::vector<BaAMCConstant*> c = clones(h.constants);
             h.mergeConstants(c, true);
             drop(c);
         }},
        {"mergeConstants with its own constants, keeping", header,
         [](H& h) { h.mergeConstants(h.constants, false); },
         [&](H& h) {
             std::vector<BaAMCConstant*> c = clones(h.constants);
             h.mergeConstants(c, false);
             drop(c);
         }},
        {"replaceBoneConstants with its own constants and bone", header,
         [](H& h) { h.replaceBoneConstants(h.constants, h.constants.front()->bone); },
         [&](H& h) {
             std::vector<BaAMCConstant*> c = clones(h.constants);
             h.replaceBoneConstants(c, copyOf(h.constants.front()->bone));
             drop(c);
         }},
        {"header read with the directory it holds", header,
         [](H& h) {
             // The directory passed to the read is the field the read sets.
             h.baseDirectory = "/some/dir";
             std::istringstream in(":ASF-FILE a.asf\n:DEGREES\n");
             h.read(in, h.baseDirectory, true);
         },
         [](H& h) {
             h.baseDirectory = "/some/dir";
             std::istringstream in(":ASF-FILE a.asf\n:DEGREES\n");
             h.read(in, copyOf(h.baseDirectory), true);
         }},
        {"BaAMCReadHeader with the directory the header holds", header,
         [](H& h) {
             h.baseDirectory = "/some/dir";
             std::istringstream in(":ASF-FILE a.asf\n:DEGREES\n");
             // The free function takes the header by pointer with the same directory argument.
             BaAMCReadHeader(in, &h, h.baseDirectory, true);
         },
         [](H& h) {
             h.baseDirectory = "/some/dir";
             std::istringstream in(":ASF-FILE a.asf\n:DEGREES\n");
             BaAMCReadHeader(in, &h, copyOf(h.baseDirectory), true);
         }},
        // A stream over a text the header holds reads it in place: the read must not free
        // it while it is still read.
        {"header read from a stream over its own documentation", header,
         [](H& h) {
             // The stream reads the header's own documentation, which the read replaces.
             h.documentation = kAmcText;
             BtISStream in(h.documentation.c_str());
             h.read(in, BtStr("/some/dir"), true);
         },
         [](H& h) {
             h.documentation = kAmcText;
             const std::string copy = h.documentation.c_str();
             BtISStream in(copy.c_str());
             h.read(in, BtStr("/some/dir"), true);
         }},
        {"BaAMCReadHeader from a stream over a constant's text", header,
         [](H& h) {
             // The stream reads the first constant's value, a constant the read replaces.
             static_cast<BaAMCStrConstant*>(h.constants.front())->value = kAmcText;
             BtISStream in(static_cast<BaAMCStrConstant*>(h.constants.front())->value.c_str());
             BaAMCReadHeader(in, &h, BtStr("/some/dir"), true);
         },
         [](H& h) {
             static_cast<BaAMCStrConstant*>(h.constants.front())->value = kAmcText;
             const std::string copy = static_cast<BaAMCStrConstant*>(h.constants.front())->value.c_str();
             BtISStream in(copy.c_str());
             BaAMCReadHeader(in, &h, BtStr("/some/dir"), true);
         }},
    };
    runRows(headers);

    std::vector<Row<M>> motions = {
        {"motion assigned from itself", motion,
         [](M& m) {
             // Assignment through a const reference to the same motion.
             const M& same = m;
             m = same;
         },
         [](M& m) { m = copyOf(m); }},
        {"setGroupNames with a list of the motion's own names", motion,
         [](M& m) {
             // A BtList that holds the names themselves, not copies made with copyOf.
             BtList<BtStr> l;
             for (const BtStr& n : m.groupNames.names) l.append(n);
             m.setGroupNames(l);
         },
         [](M& m) {
             BtList<BtStr> l;
             for (const BtStr& n : m.groupNames.names) l.append(copyOf(n));
             m.setGroupNames(l);
         }},
        {"setGroupNames with an array of the motion's own names", motion,
         [](M& m) {
             // The same check with a BtArray.
             BtArray<BtStr> a;
             for (const BtStr& n : m.groupNames.names) a.append(n);
             m.setGroupNames(a);
         },
         [](M& m) {
             BtArray<BtStr> a;
             for (const BtStr& n : m.groupNames.names) a.append(copyOf(n));
             m.setGroupNames(a);
         }},
        {"name table set from its own names", motion, [](M& m) { m.groupNames.set(m.groupNames.names); },
         [](M& m) { m.groupNames.set(copyOf(m.groupNames.names)); }},
        {"name table set from a list of its own names", motion,
         [](M& m) {
             // Sets the name table directly from a list of its own names.
             BtList<BtStr> l;
             for (const BtStr& n : m.groupNames.names) l.append(n);
             m.groupNames.set(l);
         },
         [](M& m) {
             BtList<BtStr> l;
             for (const BtStr& n : m.groupNames.names) l.append(copyOf(n));
             m.groupNames.set(l);
         }},
        {"a sample's groups set from a vector of its own groups", motion,
         [](M& m) {
             BaAMCSample& s = m.samples.data[0];
             // Both sides build a separate vector from the groups, so only the vector overload is
             // run here.
             s.setGroups(std::vector<BaAMCDOFGroup>(s.groups.data, s.groups.data + s.groups.count));
         },
         [](M& m) {
             BaAMCSample& s = m.samples.data[0];
             s.setGroups(std::vector<BaAMCDOFGroup>(s.groups.data, s.groups.data + s.groups.count));
         }},
        {"a sample's groups set from a list of another sample's groups", motion,
         [](M& m) {
             // The list holds sample 1's groups, and sample 0 is set from it.
             BtList<BaAMCDOFGroup> l;
             for (int g = 0; g < m.samples.data[1].groups.count; ++g) l.append(m.samples.data[1].groups.data[g]);
             m.samples.data[0].setGroups(l);
         },
         [](M& m) {
             BtList<BaAMCDOFGroup> l;
             for (int g = 0; g < m.samples.data[1].groups.count; ++g)
                 l.append(copyOf(m.samples.data[1].groups.data[g]));
             m.samples.data[0].setGroups(l);
         }},
        {"read of every sample with the directory the motion holds", motion,
         [amc](M& m) {
             // The three-argument read, over both samples.
             m.baseDirectory = "/some/dir";
             std::istringstream in(amc);
             m.read(in, m.baseDirectory, 0.0f);
         },
         [amc](M& m) {
             m.baseDirectory = "/some/dir";
             std::istringstream in(amc);
             m.read(in, copyOf(m.baseDirectory), 0.0f);
         }},
        {"read from a stream over its own documentation", motion,
         [](M& m) {
             // The stream reads the motion's own documentation, which the read replaces.
             m.documentation = kAmcText;
             BtISStream in(m.documentation.c_str());
             m.read(in, BtStr("/some/dir"), 0.0f);
         },
         [](M& m) {
             m.documentation = kAmcText;
             const std::string copy = m.documentation.c_str();
             BtISStream in(copy.c_str());
             m.read(in, BtStr("/some/dir"), 0.0f);
         }},
        {"readFirstSample from a stream over a group's name", motion,
         [](M& m) {
             // The first group name becomes a whole AMC text, and the stream reads that name.
             m.groupNames.names[0] = kAmcText;
             BtISStream in(m.groupNames.names[0].c_str());
             m.readFirstSample(in, BtStr("/some/dir"));
         },
         [](M& m) {
             m.groupNames.names[0] = kAmcText;
             const std::string copy = m.groupNames.names[0].c_str();
             BtISStream in(copy.c_str());
             m.readFirstSample(in, BtStr("/some/dir"));
         }},
        {"readFirstSample with the directory the motion holds", motion,
         [amc](M& m) {
             // readFirstSample with the directory the motion holds.
             m.baseDirectory = "/some/dir";
             std::istringstream in(amc);
             m.readFirstSample(in, m.baseDirectory);
         },
         [amc](M& m) {
             m.baseDirectory = "/some/dir";
             std::istringstream in(amc);
             m.readFirstSample(in, copyOf(m.baseDirectory));
         }},
        {"values converted against the header's own skeleton", motion,
         [](M& m) {
             // Converts the values against the skeleton the motion holds.
             m.setASFSkeleton(skeleton());
             BaAMCConvertValuesToASFTypes(m, *m.asfSkeleton);
         },
         [](M& m) {
             m.setASFSkeleton(skeleton());
             BaAMCConvertValuesToASFTypes(m, copyOf(*m.asfSkeleton));
         }},
    };
    runRows(motions);

    std::vector<Row<S>> skeletons = {
        {"skeleton assigned from itself", skeleton,
         [](S& s) {
             // Assignment through a const reference to the same skeleton.
             const S& same = s;
             s = same;
         },
         [](S& s) { s = copyOf(s); }},
        // Bone copies keep their links into the skeleton they came from, here the one assigned to.
        {"skeleton assigned from a skeleton whose bones link into it", skeleton,
         [](S& s) {
             // edited copies s's header, roots and bones. Its bone copies link into s, the
             // skeleton it is then assigned to.
             S edited;
             static_cast<BaASFHeader&>(edited) = s;
             for (const auto& r : s.roots) edited.roots.push_back(std::make_unique<BaASFRoot>(*r));
             for (const auto& b : s.bones) edited.appendBoneCopy(*b);
             s = edited;
         },
         [](S& s) {
             // separate is copied first, so edited's links point into separate and not into s.
             const S separate = s;
             S edited;
             static_cast<BaASFHeader&>(edited) = separate;
             for (const auto& r : separate.roots) edited.roots.push_back(std::make_unique<BaASFRoot>(*r));
             for (const auto& b : separate.bones) edited.appendBoneCopy(*b);
             s = edited;
         }},
        {"a bone's DOF entries set from its own entries", skeleton,
         [](S& s) { s.bones.front()->dofs.setEntries(s.bones.front()->dofs.entries); },
         [](S& s) { s.bones.front()->dofs.setEntries(copyOf(s.bones.front()->dofs.entries)); }},
        {"a bone's DOF codes set from a view of its own entries", skeleton,
         [](S& s) {
             // Adds ry to bone a's rx, then sets and adds codes read through a view of the same
             // entries the calls change.
             BaASFDofList& d = s.bones.front()->dofs;
             d.addDof(BaASFDofRY);
             d.setDofs(CodesOf{&d.entries});
             d.addDofs(CodesOf{&d.entries});
         },
         [](S& s) {
             BaASFDofList& d = s.bones.front()->dofs;
             d.addDof(BaASFDofRY);
             // The codes are copied into a vector before either call.
             std::vector<int> codes;
             for (const BaASFDof& e : d.entries) codes.push_back(e.code);
             d.setDofs(codes);
             d.addDofs(codes);
         }},
    };
    // Runs each skeleton row on two fresh skeletons.
    runRows(skeletons);
}

// Values of the scale records and frames, as text.
std::string shownScale(const BaAMCASFScale& s) {
    // Starts from the identity, so the matrix is the record's own combined operations.
    BtMatrix3x3 m = BtMatrix3x3::identity;
    s.combinedMatrix(m);
    std::string t = std::string(s.name.c_str()) + " " + std::to_string(s.compensation) + " " +
                    std::to_string(s.operations.size());
    for (const auto& row : m.m)
        for (float v : row) t += " " + std::to_string(v);
    return t;
}

// Every entry of the frame's matrix, in row order.
std::string shownFrame(const BtCoordSystem& c) {
    std::string t;
    for (const auto& row : c.m)
        for (float v : row) t += " " + std::to_string(v);
    return t;
}

TEST_F(OwnMemory, RecordsAndFramesHandedTheirOwnParts) {
    // Three operations, so the middle one can be removed by pointer.
    auto record = [] {
        BaAMCASFScale r;
        r.name = "r";
        r.operations.push_back(new BaAMCASFScale::UniformFactor(2));
        r.operations.push_back(new BaAMCASFScale::Direction(0, 1, 0));
        r.operations.push_back(new BaAMCASFScale::UniformFactor(3));
        return r;
    };
    // A bone under a parent of some length, so that the frame turns the bone's offset.
    BaASFBone parent;
    parent.direction = BtPoint(1, 0, 0);
    parent.length = 2;
    // Captures parent by reference. parent outlives every row that uses the bone.
    auto bone = [&parent] {
        BaASFBone b;
        b.axisAngles = {0.1f, 0.2f, 0.3f};
        // Axis order 1, 2, 3.
        for (int i = 0; i < 3; ++i) b.axisOrder.data[i] = i + 1;
        b.parentBone = &parent;
        return b;
    };
    // Swaps the x and y rows with a sign, and puts 5 in m[3][0], so both rotation and translation
    // enter the result.
    auto frame = [] {
        BtCoordSystem f = BtCoordSystem::identity;
        f.m[0][0] = 0;
        f.m[0][1] = 1;
        f.m[1][0] = -1;
        f.m[1][1] = 0;
        f.m[3][0] = 5;
        return f;
    };
    // Each entry gives a name and two functions that return text: the first works on the object's
    // own parts, the second on copies.
    twintable::Run({
        {"scale record assigned from itself",
         [&] {
             BaAMCASFScale r = record();
             const BaAMCASFScale& same = r;
             r = same;
             return shownScale(r);
         },
         [&] {
             BaAMCASFScale r = record();
             r = copyOf(r);
             return shownScale(r);
         }},
        {"rotate offset assigned from itself",
         [&] {
             BaAMCRotateOffset o;
             o.name = "o";
             o.order.append(2);  // lengthened by hand: the copy takes three
             const BaAMCRotateOffset& same = o;
             o = same;
             // The name, the order's count and its third element.
             return std::string(o.name.c_str()) + " " + std::to_string(o.order.count) + std::to_string(o.order.data[2]);
         },
         [&] {
             BaAMCRotateOffset o;
             o.name = "o";
             o.order.append(2);
             o = copyOf(o);
             return std::string(o.name.c_str()) + " " + std::to_string(o.order.count) + std::to_string(o.order.data[2]);
         }},
        {"removeOperation given an element of the record's own list",
         [&] {
             BaAMCASFScale r = record();
             // The element passed is the pointer the call removes from the list.
             r.removeOperation(r.operations[1]);
             return shownScale(r);
         },
         [&] {
             BaAMCASFScale r = record();
             BaAMCASFScale::ScaleOperation* op = r.operations[1];
             r.removeOperation(op);
             return shownScale(r) + (op ? " kept" : "");
         }},
        {"removeOperations given the record's own list",
         [&] {
             BaAMCASFScale r = record();
             // The copied side passes a separate vector that holds the same operation pointers.
             r.removeOperations(r.operations);
             return shownScale(r);
         },
         [&] {
             BaAMCASFScale r = record();
             std::vector<BaAMCASFScale::ScaleOperation*> ops = r.operations;
             r.removeOperations(ops);
             return shownScale(r);
         }},
        {"BaASFBoneFrames with the relative output as the frame",
         [&] {
             BtCoordSystem local, f = frame();
             // f is both the input frame and the relative output.
             BaASFBoneFrames(local, f, bone(), f);
             return shownFrame(local) + " |" + shownFrame(f);
         },
         [&] {
             BtCoordSystem local, relative;
             BaASFBoneFrames(local, relative, bone(), frame());
             return shownFrame(local) + " |" + shownFrame(relative);
         }},
        {"BaASFBoneFrames with the local output as the frame",
         [&] {
             BtCoordSystem relative, f = frame();
             // f is both the input frame and the local output.
             BaASFBoneFrames(f, relative, bone(), f);
             return shownFrame(f) + " |" + shownFrame(relative);
         },
         [&] {
             BtCoordSystem local, relative;
             BaASFBoneFrames(local, relative, bone(), frame());
             return shownFrame(local) + " |" + shownFrame(relative);
         }},
        {"constants of a list copied onto the same list",
         [] {
             // A list of raw pointers copied onto itself. deleteAll frees what it holds.
             BtList<BaASFConst*> l;
             auto* k = new BaASFStrConst;
             k->name = "k";
             k->value = "v";
             l.append(k);
             BaASFCopyConstList(l, l);
             std::string t = std::to_string(l.count);
             for (BtListIterator<BaASFConst*> it(l); it; ++it) t += std::string(" ") + (*it)->name.c_str();
             l.deleteAll();
             return t;
         },
         [] {
             // The copy goes through a second list, and both lists are freed.
             BtList<BaASFConst*> l, copy;
             auto* k = new BaASFStrConst;
             k->name = "k";
             k->value = "v";
             l.append(k);
             BaASFCopyConstList(copy, l);
             BaASFCopyConstList(l, copy);
             std::string t = std::to_string(l.count);
             for (BtListIterator<BaASFConst*> it(l); it; ++it) t += std::string(" ") + (*it)->name.c_str();
             l.deleteAll();
             copy.deleteAll();
             return t;
         }},
    });
}

}  // namespace own_memory_test

namespace own_memory_test {

// The header's setters copy the skeleton they are given before the one they hold goes, so a
// skeleton whose bone copies link into the held one is copied with its links found by name.
TEST_F(OwnMemory, HeaderSkeletonSetFromACopyLinkingIntoIt) {
    using Setter = void (BaAMCHeader::*)(const BaASFSkeleton&);
    // Each setter is paired with the member pointer to the skeleton it holds.
    const std::pair<Setter, std::unique_ptr<BaASFSkeleton> BaAMCHeader::*> setters[] = {
        {&BaAMCHeader::setASFSkeleton, &BaAMCHeader::asfSkeleton},
        {&BaAMCHeader::setReferenceSkeleton, &BaAMCHeader::referenceSkeleton}};
    for (const auto& [set, held] : setters) {
        BaAMCHeader h;
        (h.*set)(skeleton());
        // old refers into the held skeleton, which the next setter call replaces.
        const BaASFSkeleton& old = *(h.*held);
        BaASFSkeleton edited;
        // edited's header, roots and bone copies come from old, so its bones link into the
        // skeleton being replaced.
        static_cast<BaASFHeader&>(edited) = old;
        for (const auto& r : old.roots) edited.roots.push_back(std::make_unique<BaASFRoot>(*r));
        for (const auto& b : old.bones) edited.appendBoneCopy(*b);
        (h.*set)(edited);
        const BaASFSkeleton& now = *(h.*held);
        ASSERT_EQ(now.bones.size(), 2u);
        // Every link of the held skeleton must point into itself: b's parent is a, a's first child
        // is b, and a's root is the held root.
        EXPECT_EQ(now.bones[1]->parentBone, now.bones[0].get());
        EXPECT_EQ(now.bones[0]->firstChild, now.bones[1].get());
        EXPECT_EQ(now.bones[0]->root, now.roots[0].get());
    }
}

}  // namespace own_memory_test
